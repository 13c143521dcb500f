/*
 * Builds a named editor dialog from the project model and hands it to the caller, who owns it. The
 * name picks the branch, ChooseObject settles which object to show, and the form then takes its
 * texts from ProjectNet. Controls and rules belong to the whole project, so they skip the choice
 * of an object.
 */
#include "Ueditwindows.h"

#include "Dcontrol.h"
#include "Dcurve.h"
#include "Ddemand.h"
#include "Dpattern.h"
#include "Dsource.h"
#include "Uglobals.h"

const QStringList EditorWindowNames = {"pattern", "curve", "controls", "rules", "demands", "source"};

namespace {

// The selected object when it is of one of the categories, else the first
// object of the first of them that has one.
bool ChooseObject(std::initializer_list<int> categories, int& category, int& index)
{
    // The caller's selection stands when its category is in the list and its index is in range;
    // otherwise both arguments are overwritten below.
    for (int c : categories)
        if (c == category && index >= 0 && index < ProjectNet.Count(c))
            return true;
    // List order is the preference. With {ocJunction, ocReservoir, ocTank}, no junctions and two
    // reservoirs, the result is reservoir 0.
    for (int c : categories)
        if (ProjectNet.Count(c) > 0) {
            category = c;
            index = 0;
            return true;
        }
    return false;
}

} // namespace

std::unique_ptr<QDialog> EditorWindow(const QString& name, int category, int index, QString& error)
{
    // Both names share one form class; the flag picks the rule text or the simple controls. Empty
    // text still gives a form, not an error.
    if (name == "controls" || name == "rules") {
        const bool rules = name == "rules";
        auto form = std::make_unique<TControlsForm>(rules);
        form->SetLines(rules ? ProjectNet.RuleText : ProjectNet.SimpleControlText);
        return form;
    }
    if (name == "pattern") {
        if (!ChooseObject({ocPattern}, category, index)) {
            error = "the project has no pattern";
            return nullptr;
        }
        // The index is in range here because ChooseObject returned true.
        const TPattern* pattern = ProjectNet.PatternAt(index);
        auto form = std::make_unique<TPatternForm>();
        form->SetData(ProjectNet.IdAt(ocPattern, index), pattern->Comment, pattern->Factors);
        return form;
    }
    if (name == "curve") {
        if (!ChooseObject({ocCurve}, category, index)) {
            error = "the project has no curve";
            return nullptr;
        }
        const TCurve* curve = ProjectNet.CurveAt(index);
        auto form = std::make_unique<TCurveForm>();
        form->SetData(ProjectNet.IdAt(ocCurve, index), curve->Comment, curve->CurveKind,
                      curve->XValues, curve->YValues);
        return form;
    }
    if (name == "demands") {
        if (!ChooseObject({ocJunction}, category, index)) {
            error = "the project has no junction";
            return nullptr;
        }
        auto form = std::make_unique<TDemandsForm>(ProjectNet.IdAt(ocJunction, index));
        form->SetRows(DemandRows(*ProjectNet.JuncAt(index)));
        return form;
    }
    if (name == "source") {
        if (!ChooseObject({ocJunction, ocReservoir, ocTank}, category, index)) {
            error = "the project has no node";
            return nullptr;
        }
        const TNode* node = ProjectNet.NodeAt(category, index);
        // The three source texts lie in consecutive slots whose start depends on the node
        // category, so it is looked up for the category ChooseObject settled on.
        const int first = SourceQualSlot(category);
        auto form = std::make_unique<TSourceForm>(ProjectNet.IdAt(category, index));
        form->SetData(node->PropValues[first], node->PropValues[first + 1],
                      node->PropValues[first + 2]);
        return form;
    }
    // The error text is written on failure only, so callers should test the returned pointer, not
    // the text.
    error = "no editor named " + name;
    return nullptr;
}
