/*
 * Applies edits from the property editor and the map to the project model and keeps the undo and
 * redo history. ShowProperties picks the edited object and BuildPropertyView gives its rows;
 * ValidateProperty then checks a typed value, stores it and records the change. Map edits are
 * bracketed by BeginShapeEdit and EndShapeEdit, which record the shape before and after. History
 * records address objects by category and index, so deletions clear the history. Repainting and
 * notifications go through the hooks, some with a fallback when a hook is empty.
 */
#include "Uinput.h"

#include "Dlabel.h"
#include "Udialogs.h"
#include "Fbrowser.h"
#include "Fmap.h"
#include "Fproped.h"
#include "Umap.h"
#include "Umapcanvas.h"
#include "Umapresults.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <unordered_set>

// The object that ValidateProperty works on, -1 for none. ShowProperties sets the pair, and so
// does Replay before it repeats a row edit.
int EditedKind = -1;
int EditedIndex = -1;
QString ErrorText;

namespace {

TInputHooks hooks;

// One step of the history, in two forms. A property edit has a row and two texts and is replayed
// through ValidateProperty; a map edit has row -1 and two functions. Replay tells them apart by
// whether UndoMap is set.
struct TEditRecord {
    int Kind;
    int Index;
    int Row;
    QString OldValue;
    QString NewValue;
    // A map edit (a move, new vertices, a reversed or added object) puts
    // itself back and does itself again by these instead.
    std::function<void()> UndoMap;
    std::function<void()> RedoMap;
};
// A new edit is pushed here and empties redoStack; Replay moves a record from one stack to the
// other.
std::vector<TEditRecord> undoStack;
std::vector<TEditRecord> redoStack;
// True while Replay repeats an edit. ValidateProperty, EndShapeEdit and RecordAdded then record
// nothing, since Replay itself puts the record on the other stack.
bool replaying = false;

// The result rows of a link type: link variables 6 to 12, without 7 for
// pumps and without 9 and 10 for pumps and valves.
std::vector<int> LinkResultVariables(int kind)
{
    std::vector<int> vars;
    // Gives seven variables for a pipe, four for a pump and five for a valve. BuildPropertyView
    // subtracts this count to find the data rows, so the list must match the result rows in the
    // property tables.
    for (int v = 6; v <= 12; ++v) {
        if (kind == ocPump && v == 7)
            continue;
        if (kind != ocPipe && (v == 9 || v == 10))
            continue;
        vars.push_back(v);
    }
    return vars;
}

// Indexed by a label's MeterKind: 0, 1 or 2.
const char* const MeterTypeNames[] = {"None", "Node", "Link"};

QString CoordText(float value)
{
    return value == NO_VALUE ? QString() : FloatText(value);
}

// The property tables differ in length, hence the template. Rows already in the vector are
// replaced, not extended.
template <std::size_t N>
void AppendRows(std::vector<TPropRecord>& rows, const std::array<TPropRecord, N>& table)
{
    rows.assign(table.begin(), table.end());
}

// With a hook installed the flags are left to the hook. Without one, open results become stale
// only when the edit can affect them; label edits pass false.
void DataChanged(bool resultsAffected)
{
    if (hooks.DataChanged) {
        hooks.DataChanged(resultsAffected);
        return;
    }
    ProjectModified = true;
    if (ResultsAvailable && resultsAffected)
        ResultsStale = true;
}

void RedrawMap()
{
    if (hooks.RedrawMap)
        hooks.RedrawMap();
}

// Falls back to redrawing the whole map when no hook can repaint a single object.
void RepaintObject(int kind, int index)
{
    if (hooks.RepaintObject)
        hooks.RepaintObject(kind, index);
    else
        RedrawMap();
}

void GeometryChanged()
{
    if (hooks.MapGeometryChanged)
        hooks.MapGeometryChanged();
}

// An object moved, took other ends or another size on the map: what it
// covered before is drawn again as well, so the map is redrawn.
void ShapeChanged()
{
    GeometryChanged();
    RedrawMap();
}

// Needed when an edit changed other rows than the typed one, or changed the object from outside
// the editor.
void RefreshEditor()
{
    if (hooks.RefreshEditor)
        hooks.RefreshEditor();
    else
        ShowProperties(EditedKind, EditedIndex);
}

QString NotANumber(const QString& text)
{
    return "'" + text + "' is not a valid number.";
}

bool OptionalNumber(const QString& text)
{
    return text.trimmed().isEmpty() || IsNumberText(text);
}

// The colour class of one node or link after its property in a slot
// changed, when the map shows that property; true when it was recomputed.
bool RecolourObject(int kind, int index, int dataSlot)
{
    // Nodes and links read different variable tables. The slot column is indexed by the category
    // itself for nodes, but from ocPipe for links.
    if (IsNodeCategory(kind)) {
        const int v = ShownNodeVariable();
        if (v <= 0 || NodeVarTable[v].Origin != voProperty || NodeVarTable[v].OriginSlot[kind] != dataSlot)
            return false;
        TNode* node = ProjectNet.NodeAt(kind, index);
        float value = 0.0f;
        TextToSingle(node->PropValues[dataSlot], value);  // a non-number counts as 0
        node->ColorClass = ClassifyNodeValue(value);
        return true;
    }
    const int v = ShownLinkVariable();
    if (v <= 0 || LinkVarTable[v].Origin != voProperty || LinkVarTable[v].OriginSlot[kind - ocPipe] != dataSlot)
        return false;
    TLink* link = ProjectNet.LinkAt(kind, index);
    // A pipe's text comes from PipeCoefficientText rather than straight from its slot, the same
    // source ColourNewLink uses.
    const QString text = kind == ocPipe ? PipeCoefficientText(*link, v) : link->PropValues[dataSlot];
    float value = 0.0f;
    // Unlike a node, a link whose text is no number gets class -1 instead of the class of 0.
    link->ColorClass = TextToSingle(text, value) ? ClassifyLinkValue(value) : -1;
    return true;
}

// ------------------------------------------------------------------------
// Checks by row

bool ValidateRename(int kind, int index, QString& value, QString& error)
{
    // Copied before SetText replaces it, because the trace node test below still needs the old ID.
    const QString oldId = ProjectNet.IdAt(kind, index);
    if (!CheckRenameId(kind, index, value, error))
        return false;
    ProjectNet.CategoryLists[kind].SetText(index, value);
    if (IsNodeCategory(kind)) {
        // The trace node option names its node by text, so it must follow the rename or it would
        // point to an ID that is gone.
        QString& trace = ProjectNet.Options.PropValues[opt::TraceNode];
        if (!trace.trimmed().isEmpty() && trace.trimmed().compare(oldId, Qt::CaseInsensitive) == 0)
            trace = value;
    }
    if (hooks.ItemRenamed)
        hooks.ItemRenamed(kind, index);
    if (hooks.EditorCaption)
        hooks.EditorCaption(QString(CategoryNames[kind]) + " " + value);
    if ((IsNodeCategory(kind) && DisplaySettings.ShowNodeIDs)
        || (IsLinkCategory(kind) && DisplaySettings.ShowLinkIDs))
        RedrawMap();  // the old ID's text goes too
    return true;
}

// Writes the coordinate itself, because rows 1 and 2 have no data slot for ApplyObjectRow to fill.
// Pipes attached to the node are measured again when AutoLength is on.
bool ValidateNodeCoord(int kind, int index, int row, const QString& value, QString& error)
{
    float v = 0.0f;
    if (value.trimmed().isEmpty() || !TextToSingle(value, v)) {
        error = NotANumber(value);
        return false;
    }
    TNode* node = ProjectNet.NodeAt(kind, index);
    (row == 1 ? node->X : node->Y) = v;
    ShapeChanged();  // its old and new neighbourhoods
    if (AutoLength)
        UpdateAttachedLengths(node);
    return true;
}

// Gives a link another end node: row 1 is the start, row 2 the end. Both checks come before the
// first write, so a refused value leaves the link as it was.
bool ValidateReconnect(int kind, int index, int row, QString& value, QString& error)
{
    int c = -1, i = -1;
    if (!ProjectNet.LookupNode(value, c, i)) {
        error = "There is no node named " + value;
        return false;
    }
    TLink* link = ProjectNet.LinkAt(kind, index);
    TNode* node = ProjectNet.NodeAt(c, i);
    // The end that stays. Choosing the same node for both ends is refused.
    TNode* other = row == 1 ? link->ToNode : link->FromNode;
    if (node == other) {
        error = "Node cannot be connected to itself.";
        return false;
    }
    // The caller shows and records this text, so typing "n1" for a node named "N1" leaves "N1" in
    // the row and in the history.
    value = ProjectNet.IdAt(c, i);  // as the node spells it
    (row == 1 ? link->FromNode : link->ToNode) = node;
    ShapeChanged();
    // An empty length means that an end has no coordinates; the pipe then keeps the length it had.
    // Otherwise a second row has changed, so the editor is refreshed.
    if (kind == ocPipe && AutoLength) {
        const QString length = PipeLengthFromMap(*link);
        if (!length.isEmpty()) {
            link->PropValues[slot::PipeLength] = length;
            RefreshEditor();
        }
    }
    return true;
}

// Row 0 is the ID and rows 1 and 2 the coordinates; these are stored by their own checks. For
// later rows this function only tests the text, and ApplyObjectRow stores it. Rows not named in
// the switch accept whatever text they get.
bool ValidateNodeRow(int kind, int index, int row, QString& value, QString& error)
{
    if (row == 0)
        return ValidateRename(kind, index, value, error);
    if (row == 1 || row == 2)
        return ValidateNodeCoord(kind, index, row, value, error);
    switch (kind) {
    case ocJunction:
        // IsNumberText rows must hold a number, while OptionalNumber rows may also be blank.
        // Neither check sets an error text, so the caller sees false with an empty message.
        if (row == 5 || row == 6)
            return IsNumberText(value);
        if (row == 10)
            return OptionalNumber(value);
        break;
    case ocReservoir:
        if (row == 5)
            return IsNumberText(value);
        if (row == 7)
            return OptionalNumber(value);
        break;
    case ocTank:
        if (row >= 5 && row <= 9)
            return IsNumberText(value);
        if (row == 10 || row == 13 || row == 14 || row == 15)
            return OptionalNumber(value);
        break;
    }
    return true;
}

// Works like ValidateNodeRow, except that rows 1 and 2 are the link's end nodes.
bool ValidateLinkRow(int kind, int index, int row, QString& value, QString& error)
{
    if (row == 0)
        return ValidateRename(kind, index, value, error);
    if (row == 1 || row == 2)
        return ValidateReconnect(kind, index, row, value, error);
    switch (kind) {
    case ocPipe:
        if (row >= 5 && row <= 8)
            return IsNumberText(value);
        if (row == 10 || row == 11)
            return OptionalNumber(value);
        break;
    case ocPump:
        if (row == 6 || row == 7 || row == 11)
            return OptionalNumber(value);
        break;
    case ocValve:
        if (row == 5 || row == 8)
            return IsNumberText(value);
        break;
    }
    return true;
}

// After a node or link row passed its check.
void ApplyObjectRow(int kind, int index, int row, const QString& value)
{
    DataChanged(true);
    // The ID and the coordinates or end nodes were already stored by their checks; only the
    // notification was still due.
    if (row < PROP_ROW_OFFSET)
        return;
    // Data rows follow the leading rows, so the slot is the row less the offset. A slot beyond the
    // object's list is ignored.
    const int dataSlot = row - PROP_ROW_OFFSET;
    QStringList& values = IsNodeCategory(kind) ? ProjectNet.NodeAt(kind, index)->PropValues
                                               : ProjectNet.LinkAt(kind, index)->PropValues;
    if (dataSlot >= values.size())
        return;
    values[dataSlot] = value;
    if (kind == ocPipe && row == 9) {
        RepaintObject(kind, index);  // the check-valve symbol
        return;
    }
    // The object is repainted only if the map currently shows the changed property and its colour
    // class was worked out again.
    if (RecolourObject(kind, index, dataSlot))
        RepaintObject(kind, index);
    // Rows 6 and 7 are the base demand and its pattern, which the first demand category repeats.
    if (kind == ocJunction && (row == 6 || row == 7))
        SyncFirstDemand(*ProjectNet.JuncAt(index));
    if (kind == ocJunction && row == 9)
        RepaintObject(kind, index);  // the emitter symbol
}

// Checks and stores in one step, as labels have their own fields and not property slots. Each
// handled row that passes ends in the data notification below the switch; a refused value returns
// before anything is stored.
bool ValidateLabelRow(int index, int row, QString& value, QString& error)
{
    TMapLabel* label = ProjectNet.LabelAt(index);
    switch (row) {
    case 0:
        // The text is written between double quotes in the input file.
        if (value.isEmpty() || value.contains('"'))
            return false;
        ProjectNet.CategoryLists[ocLabel].SetText(index, value);
        ShapeChanged();
        if (hooks.ItemRenamed)
            hooks.ItemRenamed(ocLabel, index);
        break;
    case 1:
    case 2: {
        float v = 0.0f;
        if (value.trimmed().isEmpty() || !TextToSingle(value, v)) {
            error = NotANumber(value);
            return false;
        }
        (row == 1 ? label->X : label->Y) = v;
        ShapeChanged();
        break;
    }
    case 3:
        // An empty text frees the label from its anchor node.
        if (value.isEmpty()) {
            label->AnchorNode = nullptr;
        } else {
            int c = -1, i = -1;
            if (!ProjectNet.LookupNode(value, c, i)) {
                error = "There is no node named " + value;
                return false;
            }
            label->AnchorNode = ProjectNet.NodeAt(c, i);
            value = ProjectNet.IdAt(c, i);
        }
        ShapeChanged();
        break;
    case 4: {
        // Text other than "Node" or "Link" counts as "None", and the value is rewritten to the
        // table's spelling. Typing "node" gives kind 1 and "Node".
        int kind = 0;
        if (value.compare("Node", Qt::CaseInsensitive) == 0)
            kind = 1;
        else if (value.compare("Link", Qt::CaseInsensitive) == 0)
            kind = 2;
        value = MeterTypeNames[kind];
        if (kind != label->MeterKind) {
            label->MeterKind = kind;
            ShapeChanged();
        }
        break;
    }
    case 5:
        // The target is looked up according to the meter kind: among nodes for 1, among links for
        // 2. For kind 0 the text is kept unchecked, and an empty text clears the target.
        if (!value.isEmpty()) {
            int c = -1, i = -1;
            if (label->MeterKind == 1) {
                if (!ProjectNet.LookupNode(value, c, i)) {
                    error = "There is no node named " + value;
                    return false;
                }
                value = ProjectNet.IdAt(c, i);
            } else if (label->MeterKind == 2) {
                if (!ProjectNet.LookupLink(value, c, i)) {
                    error = "There is no link named " + value;
                    return false;
                }
                value = ProjectNet.IdAt(c, i);
            }
        }
        label->MeterTarget = value;
        ShapeChanged();
        break;
    // Other rows pass without a change to the label and so without a notification.
    default:
        return true;
    }
    // Labels play no part in the calculation, so open results stay valid.
    DataChanged(false);
    return true;
}

// Gives the quality scales the default breaks of the new parameter. Node scale 7 and link scale 11
// are left alone while results are open.
void ResetQualityBreaks(TQualParam param)
{
    const auto& breaks = QualBreaksTable[param].DefaultBreaks;
    NodeScales[3].Breaks = breaks;
    if (!ResultsAvailable) {
        NodeScales[7].Breaks = breaks;
        LinkScales[11].Breaks = breaks;
    }
}

bool ValidateOptionRow(int group, int row, QString& value)
{
    if (group < 0 || group >= static_cast<int>(OptionGroupFirstSlot.size()))
        return true;
    // A group's rows lie in consecutive option slots, so the group's first slot plus the row is
    // the place to store the value.
    const int optionSlot = OptionGroupFirstSlot[group] + row;
    if (optionSlot < 0 || optionSlot >= OPTION_SLOTS)
        return true;
    // Clearing an option brings its default back. The caller gets the default text too, so the
    // history records what was really stored.
    if (value.isEmpty())
        value = DefaultOptions[optionSlot];
    // The time options form one run of slots. A text that TextToHours reads as negative is refused
    // before the old value is overwritten.
    if (optionSlot >= opt::Duration && optionSlot <= opt::RptStart && TextToHours(value) < 0)
        return false;
    QStringList& options = ProjectNet.Options.PropValues;
    const QString old = options[optionSlot];
    options[optionSlot] = value;
    DataChanged(true);
    switch (optionSlot) {
    case opt::FlowUnits:
        UpdateUnits();
        UpdateMapExtentUnits(MapExtent);
        if (hooks.RefreshLegends)
            hooks.RefreshLegends();
        break;
    case opt::Headloss:
        UpdateUnits();
        break;
    case opt::QualParam: {
        UpdateQualParam();
        const TQualParam before = QualParamOf(old);
        const TQualParam after = QualParamOf(value);
        // Compares parameters, not texts. Going from "Chlorine" to "Fluoride" stays at qpChemical,
        // so the legend breaks are kept; going to "Age" resets them.
        if (before != after) {
            if (hooks.QualityVariablesRenamed)
                hooks.QualityVariablesRenamed();
            ResetQualityBreaks(after);
            if (hooks.RefreshLegends)
                hooks.RefreshLegends();
            // Node variable 3 uses the scale that was just reset, so a map showing it needs new
            // classes before the redraw.
            if (NodeViewVariable == 3) {
                RefreshNodeClasses();
                RedrawMap();
            }
        }
        break;
    }
    case opt::TraceNode:
        if (hooks.QualityVariablesRenamed)
            hooks.QualityVariablesRenamed();
        break;
    case opt::MassUnits:
        UpdateQualParam();
        break;
    // The roughness correction changes what link variable 5 shows, so classes are worked out again
    // only while the map shows it.
    case opt::RoughCorr:
        if (LinkViewVariable == 5) {
            RefreshLinkClasses();
            RedrawMap();
        }
        break;
    }
    return true;
}

} // namespace

TInputHooks& InputHooks()
{
    return hooks;
}

// Blank text is refused here before TextToSingle sees it; rows that allow a blank use
// OptionalNumber.
bool IsNumberText(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    float v = 0.0f;
    return TextToSingle(t, v);
}

TQualParam QualParamOf(const QString& text)
{
    const QString t = text.trimmed();
    // The position in this list is cast to TQualParam, so the names must stay in the order of the
    // enumeration. Text that matches none is taken as the name of a chemical.
    const char* const names[] = {"None", "Chemical", "Trace", "Age"};
    for (int i = 0; i < 4; ++i)
        if (t.compare(names[i], Qt::CaseInsensitive) == 0)
            return static_cast<TQualParam>(i);
    return qpChemical;
}

bool CheckRenameId(int kind, int index, const QString& id, QString& message)
{
    message.clear();
    // Either character would break the ID's line in the input file. This is tested before
    // CheckNewId does the remaining checks.
    if (id.contains(';') || id.contains('"')) {
        message = InvalidPropertyValueText;
        return false;
    }
    return CheckNewId(kind, index, id, message);
}

// Fills rows, caption and values for one object; false for an index outside its category. Rows and
// Values run in parallel, so values must be added in the order of the property table.
// ValidateProperty also uses the view to learn a row's edit style and old value.
bool BuildPropertyView(int kind, int index, TPropertyView& view)
{
    view = TPropertyView();
    if (kind < 0 || kind >= CATEGORY_COUNT || index < 0 || index >= ProjectNet.Count(kind))
        return false;
    const bool results = ResultsAvailable;
    if (IsNodeCategory(kind)) {
        const TNode* node = ProjectNet.NodeAt(kind, index);
        if (kind == ocJunction)
            AppendRows(view.Rows, JunctionProps);
        else if (kind == ocReservoir)
            AppendRows(view.Rows, ReservoirProps);
        else
            AppendRows(view.Rows, TankProps);
        view.Caption = QString(CategoryNames[kind]) + " " + ProjectNet.IdAt(kind, index);
        view.Values << ProjectNet.IdAt(kind, index) << CoordText(node->X) << CoordText(node->Y);
        const int resultRows = 4;
        // What remains between the leading rows and the four result rows are data slots. For a
        // table of 20 rows and an offset of 3 this gives 20 - 3 - 4 = 13.
        const int dataRows = static_cast<int>(view.Rows.size()) - PROP_ROW_OFFSET - resultRows;
        // value() returns an empty text for a slot beyond the list, so Values still gets an entry
        // for the row.
        for (int s = 0; s < dataRows; ++s)
            view.Values << node->PropValues.value(s);
        // Node variables 4 to 7 fill the four result rows; without results they stay blank, which
        // keeps the row count the same.
        for (int v = 4; v <= 7; ++v)
            view.Values << (results ? MapResults().NodeValueText(v, ViewPeriod, kind, index) : QString());
        return true;
    }
    if (IsLinkCategory(kind)) {
        const TLink* link = ProjectNet.LinkAt(kind, index);
        if (kind == ocPipe)
            AppendRows(view.Rows, PipeProps);
        else if (kind == ocPump)
            AppendRows(view.Rows, PumpProps);
        else
            AppendRows(view.Rows, ValveProps);
        view.Caption = QString(CategoryNames[kind]) + " " + ProjectNet.IdAt(kind, index);
        view.Values << ProjectNet.IdAt(kind, index) << (link->FromNode ? link->FromNode->ID : QString())
                    << (link->ToNode ? link->ToNode->ID : QString());
        const std::vector<int> vars = LinkResultVariables(kind);
        // The number of result rows depends on the link type, so it is taken from the variable
        // list.
        const int dataRows =
            static_cast<int>(view.Rows.size()) - PROP_ROW_OFFSET - static_cast<int>(vars.size());
        for (int s = 0; s < dataRows; ++s)
            view.Values << link->PropValues.value(s);
        for (int v : vars)
            view.Values << (results ? MapResults().LinkValueText(v, ViewPeriod, kind, index) : QString());
        return true;
    }
    if (kind == ocLabel) {
        const TMapLabel* label = ProjectNet.LabelAt(index);
        AppendRows(view.Rows, LabelProps);
        view.Caption = "Label Editor";
        view.Values << ProjectNet.IdAt(kind, index) << CoordText(label->X) << CoordText(label->Y)
                    << (label->AnchorNode ? label->AnchorNode->ID : QString())
                    << MeterTypeNames[std::clamp(label->MeterKind, 0, 2)] << label->MeterTarget
                    << label->FontFace;
        return true;
    }
    if (kind == ocOption) {
        if (index >= static_cast<int>(OptionGroupFirstSlot.size()))
            return false;
        switch (index) {
        case ogHydraulics: AppendRows(view.Rows, HydraulicProps); break;
        case ogQuality: AppendRows(view.Rows, QualityProps); break;
        case ogReactions: AppendRows(view.Rows, ReactionProps); break;
        case ogTimes: AppendRows(view.Rows, TimeProps); break;
        default: AppendRows(view.Rows, EnergyProps); break;
        }
        view.Caption = ProjectNet.IdAt(ocOption, index) + " Options";
        if (index == ogTimes)
            view.ValueHeading = "Hrs:Min";
        const int first = OptionGroupFirstSlot[index];
        for (int r = 0; r < static_cast<int>(view.Rows.size()); ++r)
            view.Values << ProjectNet.Options.PropValues.value(first + r);
        return true;
    }
    return false;
}

// A hidden or missing editor leaves EditedKind and EditedIndex as they were, so the edited object
// changes only when the editor really shows another one.
void ShowProperties(int kind, int index)
{
    TPropEditForm* form = PropEditForm();
    if (!form || !form->isVisible())
        return;
    EditedKind = kind;
    EditedIndex = index;
    form->ShowRows(kind, index);
}

// Checks a value for one row of the edited object and, if it passes, stores it and records the
// step. The value may come back altered: an ID in the node's own spelling, or an option's default.
// False means the value was refused, perhaps with an empty error text.
bool ValidateProperty(int row, QString& value, QString& errorText)
{
    errorText.clear();
    ErrorText.clear();
    const int kind = EditedKind;
    const int index = EditedIndex;
    if (kind < 0 || kind >= CATEGORY_COUNT || index < 0 || index >= ProjectNet.Count(kind))
        return false;
    // Only the editable rows take values (result rows and dialog rows are
    // never typed into).
    TPropertyView before;
    // Built before anything is written, because the old value for the history is read from this
    // view.
    if (!BuildPropertyView(kind, index, before) || row < 0 || row >= static_cast<int>(before.Rows.size()))
        return false;
    const unsigned char style = before.Rows[row].EditStyle;
    if (style == ekReadOnly || style == ekDialog)
        return false;
    const QString oldValue = before.Values.value(row);
    bool valid = true;
    if (IsNodeCategory(kind) || IsLinkCategory(kind)) {
        valid = IsNodeCategory(kind) ? ValidateNodeRow(kind, index, row, value, errorText)
                                     : ValidateLinkRow(kind, index, row, value, errorText);
        // The row checks run first; only a value that passes reaches the data slots.
        if (valid)
            ApplyObjectRow(kind, index, row, value);
    } else if (kind == ocLabel) {
        valid = ValidateLabelRow(index, row, value, errorText);
    } else if (kind == ocOption) {
        valid = ValidateOptionRow(index, row, value);
    }
    if (!valid)
        ErrorText = errorText;
    else if (!replaying && oldValue != value) {
        // Compared and recorded after the check, so a typed text that ends up equal to the old
        // value adds no step. A new step makes the undone ones unreachable, hence the cleared redo
        // stack.
        undoStack.push_back({kind, index, row, oldValue, value});
        redoStack.clear();
    }
    return valid;
}

// ------------------------------------------------------------------------
// Undo and redo

namespace {

// Takes the last record off one stack, carries it out and puts it on the other. Undo and redo
// differ only in which stacks are passed and which half of the record is used.
bool Replay(std::vector<TEditRecord>& from, std::vector<TEditRecord>& to, bool undo, QString& errorText)
{
    errorText.clear();
    if (from.empty())
        return false;
    // Copied, since pop_back destroys the original. A property edit that then fails goes on
    // neither stack.
    TEditRecord record = from.back();
    from.pop_back();
    if (record.UndoMap) {
        replaying = true;
        (undo ? record.UndoMap : record.RedoMap)();
        replaying = false;
        to.push_back(record);
        return true;
    }
    if (record.Index >= ProjectNet.Count(record.Kind))
        return false;
    // ValidateProperty works on the edited object, so the record's object must take that place
    // first.
    EditedKind = record.Kind;
    EditedIndex = record.Index;
    // A copy, because the check may rewrite the text and the record must keep its own.
    QString value = undo ? record.OldValue : record.NewValue;
    replaying = true;
    const bool ok = ValidateProperty(record.Row, value, errorText);
    replaying = false;
    if (ok)
        to.push_back(record);
    else if (errorText.isEmpty())
        errorText = InvalidPropertyValueText;
    RefreshEditor();
    return ok;
}

} // namespace

bool CanUndoEdit()
{
    return !undoStack.empty();
}

bool CanRedoEdit()
{
    return !redoStack.empty();
}

bool UndoEdit(QString& errorText)
{
    return Replay(undoStack, redoStack, true, errorText);
}

bool RedoEdit(QString& errorText)
{
    return Replay(redoStack, undoStack, false, errorText);
}

// Records find their objects by index. After a deletion the same index may mean another object, so
// both stacks have to go.
void ClearEditHistory()
{
    undoStack.clear();
    redoStack.clear();
}

// ------------------------------------------------------------------------
// New objects

namespace {

// Gives a node its colour class for the variable on the map. It stays -1 when that variable is not
// a property or has no slot for this category.
void ColourNewNode(int kind, int index)
{
    TNode* node = ProjectNet.NodeAt(kind, index);
    node->ColorClass = -1;
    const int v = NodeViewVariable;
    if (v > 0 && v < NODE_VARIABLES && NodeVarTable[v].Origin == voProperty) {
        const int s = NodeVarTable[v].OriginSlot[kind];
        if (s >= 0) {
            float value = 0.0f;
            TextToSingle(node->PropValues.value(s), value);
            node->ColorClass = ClassifyNodeValue(value);
        }
    }
}

void ColourNewLink(int kind, int index)
{
    TLink* link = ProjectNet.LinkAt(kind, index);
    link->ColorClass = -1;
    const int v = LinkViewVariable;
    if (v > 0 && v < LINK_VARIABLES && LinkVarTable[v].Origin == voProperty) {
        const int s = LinkVarTable[v].OriginSlot[kind - ocPipe];
        if (s >= 0) {
            const QString text = kind == ocPipe ? PipeCoefficientText(*link, v) : link->PropValues.value(s);
            float value = 0.0f;
            // A text that is no number leaves the class at -1, as in RecolourObject.
            if (TextToSingle(text, value))
                link->ColorClass = ClassifyLinkValue(value);
        }
    }
}

// Declared early because Added needs it, while its body needs TShape and PutShape's helpers from
// further down.
void RecordAdded(int kind, int index);

// Last step of an addition: records it, draws it and tells the program. Categories after ocLabel,
// such as patterns and curves, have no place on the map and skip the drawing.
void Added(int kind, int index)
{
    RecordAdded(kind, index);
    if (kind <= ocLabel) {
        GeometryChanged();
        RepaintObject(kind, index);
    }
    if (hooks.ObjectAdded)
        hooks.ObjectAdded(kind, index);
}

} // namespace

// Returns the new index within the category, or -1 when the category is not a node kind.
int AddNode(int kind, float x, float y)
{
    if (!IsNodeCategory(kind))
        return -1;
    std::unique_ptr<TNode> node = NewNodeObject(kind);
    node->X = x;
    node->Y = y;
    node->ResultSlot = -1;
    const QString id = ProjectNet.MakeNextId(kind);
    const int index = ProjectNet.AddObject(kind, id, std::move(node));
    ColourNewNode(kind, index);
    Added(kind, index);
    return index;
}

// Adds a link between two nodes and returns its index, or -1 for a category that is no link kind.
// The points become its vertices: pixels converted by the map when one is given, otherwise taken
// as world coordinates.
int AddLink(int kind, TNode* from, TNode* to, const std::vector<QPoint>& points, const TMap* map)
{
    if (!IsLinkCategory(kind))
        return -1;
    std::unique_ptr<TLink> link = NewLinkObject(kind);
    link->FromNode = from;
    link->ToNode = to;
    link->ResultSlot = -1;
    for (const QPoint& p : points) {
        if (map)
            link->AddVertex(static_cast<float>(map->PixelToWorldX(p.x())),
                            static_cast<float>(map->PixelToWorldY(p.y())));
        else
            link->AddVertex(static_cast<float>(p.x()), static_cast<float>(p.y()));
    }
    // Measured after the vertices are in, since they count towards the length. Without coordinates
    // at both ends the new pipe keeps the length it was created with.
    if (kind == ocPipe && AutoLength) {
        const QString length = PipeLengthFromMap(*link);
        if (!length.isEmpty())
            link->PropValues[slot::PipeLength] = length;
    }
    const QString id = ProjectNet.MakeNextId(kind);
    const int index = ProjectNet.AddObject(kind, id, std::move(link));
    ColourNewLink(kind, index);
    Added(kind, index);
    return index;
}

// A label's text takes the place of an ID in its category list, so no ID is generated.
int AddLabel(const QString& text, float x, float y)
{
    auto label = std::make_unique<TMapLabel>();
    label->X = x;
    label->Y = y;
    const int index = ProjectNet.AddObject(ocLabel, text, std::move(label));
    Added(ocLabel, index);
    return index;
}

int AddPattern()
{
    const QString id = ProjectNet.MakeNextId(ocPattern);
    const int index = ProjectNet.AddObject(ocPattern, id, std::make_unique<TPattern>());
    Added(ocPattern, index);
    return index;
}

int AddCurve()
{
    const QString id = ProjectNet.MakeNextId(ocCurve);
    const int index = ProjectNet.AddObject(ocCurve, id, std::make_unique<TCurve>());
    Added(ocCurve, index);
    return index;
}

// ------------------------------------------------------------------------
// Lengths and demands

QString PipeLengthFromMap(const TLink& pipe)
{
    if (!pipe.FromNode || !pipe.ToNode || !pipe.FromNode->HasCoords() || !pipe.ToNode->HasCoords())
        return QString();
    // Map units of kind 2 are degrees and need a scale for each direction before the distance is
    // taken.
    const bool degrees = MapExtent.UnitsKind == 2;
    long double total = 0.0L;
    long double x0 = pipe.FromNode->X, y0 = pipe.FromNode->Y;
    // Adds the distance from the last point to the given one and makes that the new last point, so
    // the calls must follow the pipe from start to end.
    auto segment = [&](long double x1, long double y1) {
        long double dx = x1 - x0, dy = y1 - y0;
        if (degrees) {
            dx *= MapExtent.LongitudeDegreeLength;
            dy *= MapExtent.DegreeLength;
        }
        total += std::sqrt(dx * dx + dy * dy);
        x0 = x1;
        y0 = y1;
    };
    for (const TMapVertex* v = pipe.Vertices; v; v = v->Next)
        segment(v->X, v->Y);
    segment(pipe.ToNode->X, pipe.ToNode->Y);
    // Ends at (0, 0) and (3, 4) without vertices, not in degrees and with a length factor of 1,
    // give the square root of 9 + 16 and the text "5.00".
    return QString::number(static_cast<double>(total * MapExtent.LengthFactor), 'f', 2);
}

// Searches the pipes once for those that start or end at the node. A pipe whose other end lacks
// coordinates keeps its length.
void UpdateAttachedLengths(const TNode* node)
{
    if (!node)
        return;
    for (int i = 0; i < ProjectNet.Count(ocPipe); ++i) {
        TLink* pipe = ProjectNet.LinkAt(ocPipe, i);
        if (pipe->FromNode != node && pipe->ToNode != node)
            continue;
        const QString length = PipeLengthFromMap(*pipe);
        if (!length.isEmpty())
            pipe->PropValues[slot::PipeLength] = length;
    }
}

// With one entry or none there is no separate list to keep in step.
void SyncFirstDemand(TJunc& junc)
{
    if (junc.DemandList.size() > 1)
        UpdateFirstDemandCategory(junc);
}

// ------------------------------------------------------------------------
// Deleting map objects

void DeleteMapObject(int kind, int index)
{
    if (kind < ocJunction || kind > ocLabel || index < 0 || index >= ProjectNet.Count(kind))
        return;
    // Copied now because labels refer to the object by ID text, ignoring letter case.
    const QString id = ProjectNet.IdAt(kind, index);
    // Labels metering the object become plain labels.
    if (kind != ocLabel) {
        const int meterKind = IsNodeCategory(kind) ? 1 : 2;
        for (int i = 0; i < ProjectNet.Count(ocLabel); ++i) {
            TMapLabel* label = ProjectNet.LabelAt(i);
            if (label->MeterKind == meterKind && label->MeterTarget.compare(id, Qt::CaseInsensitive) == 0) {
                label->MeterKind = 0;
                label->MeterTarget.clear();
            }
        }
    }
    // A node takes its links with it, last ones first so that the indexes
    // met later stay valid.
    if (IsNodeCategory(kind)) {
        const TNode* node = ProjectNet.NodeAt(kind, index);
        for (int c = ocPipe; c <= ocValve; ++c) {
            // Links before the current one shift it down. With current 5 and links 2 and 4
            // removed, the new index is 5 - 2 = 3; if 2 and 5 go, 5 - 1 = 4 is the link that
            // followed the old current one.
            const int current = CurrentIndex[c];
            int removedBefore = 0;
            for (int i = ProjectNet.Count(c) - 1; i >= 0; --i) {
                const TLink* link = ProjectNet.LinkAt(c, i);
                if (link->FromNode != node && link->ToNode != node)
                    continue;
                if (i < current)
                    ++removedBefore;
                // Labels metering the link become plain too.
                const QString linkId = ProjectNet.IdAt(c, i);
                for (int l = 0; l < ProjectNet.Count(ocLabel); ++l) {
                    TMapLabel* label = ProjectNet.LabelAt(l);
                    if (label->MeterKind == 2 && label->MeterTarget.compare(linkId, Qt::CaseInsensitive) == 0) {
                        label->MeterKind = 0;
                        label->MeterTarget.clear();
                    }
                }
                ProjectNet.DeleteObjectAt(c, i);
            }
            // The current link of the category stays the same object when it
            // survived, else the one that took its place.
            const int count = ProjectNet.Count(c);
            const int next = count == 0 ? -1 : std::clamp(current - removedBefore, 0, count - 1);
            CurrentIndex[c] = current < 0 ? -1 : next;
        }
    }
    // The node goes after its links, which were found by comparing their end pointers with it.
    ProjectNet.DeleteObjectAt(kind, index);
    ClearEditHistory();
    GeometryChanged();
}

// ------------------------------------------------------------------------
// Map editing

namespace {

// Where an object stands on the map: a node's or label's point, a link's
// ends, vertices and (for a pipe) length. Map edits are kept on the history
// as the shape before and after.
struct TShape {
    int Kind = -1, Index = -1;
    float X = 0, Y = 0;
    QString From, To;  // end node IDs
    std::vector<std::pair<float, float>> Vertices;
    QString Length;
    // A node's attached pipes and their lengths (which AutoLength changes
    // with the node's place).
    std::vector<std::pair<int, QString>> PipeLengths;
};

// Reads an object's present shape from the model; fields that do not apply to its kind stay at
// their defaults, so two shapes of one kind can be compared whole.
TShape TakeShape(int kind, int index)
{
    TShape shape;
    shape.Kind = kind;
    shape.Index = index;
    if (IsNodeCategory(kind)) {
        const TNode* node = ProjectNet.NodeAt(kind, index);
        shape.X = node->X;
        shape.Y = node->Y;
        // Without AutoLength a move leaves pipe lengths alone, so there is nothing to restore.
        if (AutoLength)
            for (int i = 0; i < ProjectNet.Count(ocPipe); ++i) {
                const TLink* pipe = ProjectNet.LinkAt(ocPipe, i);
                if (pipe->FromNode == node || pipe->ToNode == node)
                    shape.PipeLengths.emplace_back(i, pipe->PropValues[slot::PipeLength]);
            }
    } else if (kind == ocLabel) {
        const TMapLabel* label = ProjectNet.LabelAt(index);
        shape.X = label->X;
        shape.Y = label->Y;
    } else if (IsLinkCategory(kind)) {
        const TLink* link = ProjectNet.LinkAt(kind, index);
        // Ends are kept as IDs, not pointers, because undo and redo can delete a node and create
        // it anew at another address.
        shape.From = link->FromNode ? link->FromNode->ID : QString();
        shape.To = link->ToNode ? link->ToNode->ID : QString();
        for (const TMapVertex* v = link->Vertices; v; v = v->Next)
            shape.Vertices.emplace_back(v->X, v->Y);
        if (kind == ocPipe)
            shape.Length = link->PropValues[slot::PipeLength];
    }
    return shape;
}

// Coordinates are compared exactly; even a tiny move counts as a change and gets its own history
// step.
bool SameShape(const TShape& a, const TShape& b)
{
    return a.X == b.X && a.Y == b.Y && a.From == b.From && a.To == b.To && a.Vertices == b.Vertices &&
           a.Length == b.Length && a.PipeLengths == b.PipeLengths;
}

TNode* NodeById(const QString& id)
{
    int c = -1, i = -1;
    return ProjectNet.LookupNode(id, c, i) ? ProjectNet.NodeAt(c, i) : nullptr;
}

// Puts a recorded shape back into the model and redraws. It serves undo with the earlier shape and
// redo with the later one. An index past the end of its list does nothing.
void PutShape(const TShape& shape)
{
    if (shape.Kind < ocJunction || shape.Kind > ocLabel || shape.Index >= ProjectNet.Count(shape.Kind))
        return;
    if (IsNodeCategory(shape.Kind)) {
        TNode* node = ProjectNet.NodeAt(shape.Kind, shape.Index);
        node->X = shape.X;
        node->Y = shape.Y;
        // The lengths the pipes had, not new map lengths.
        for (const auto& [i, length] : shape.PipeLengths)
            if (i < ProjectNet.Count(ocPipe))
                ProjectNet.LinkAt(ocPipe, i)->PropValues[slot::PipeLength] = length;
    } else if (shape.Kind == ocLabel) {
        TMapLabel* label = ProjectNet.LabelAt(shape.Index);
        label->X = shape.X;
        label->Y = shape.Y;
    } else {
        TLink* link = ProjectNet.LinkAt(shape.Kind, shape.Index);
        // An end whose ID is no longer found keeps its present node.
        if (TNode* from = NodeById(shape.From))
            link->FromNode = from;
        if (TNode* to = NodeById(shape.To))
            link->ToNode = to;
        // Cleared first, since AddVertex would otherwise add to the present ones.
        link->ClearVertices();
        for (const auto& [x, y] : shape.Vertices)
            link->AddVertex(x, y);
        if (shape.Kind == ocPipe)
            link->PropValues[slot::PipeLength] = shape.Length;
    }
    ShapeChanged();
    // A label move or a node move without recorded pipe lengths leaves open results valid.
    DataChanged(IsLinkCategory(shape.Kind) || !shape.PipeLengths.empty());
    if (EditedKind == shape.Kind && EditedIndex == shape.Index)
        RefreshEditor();
}

// Room for one edit at a time: a further BeginShapeEdit replaces an edit that was never ended.
TShape pendingShape;

// The shape of the object an edit is about to change.
void BeginShapeEdit(int kind, int index)
{
    pendingShape = TakeShape(kind, index);
}

// Keeps the edit begun last on the history when it changed something.
void EndShapeEdit(int kind, int index)
{
    // Only the object the edit began with can end it; during a replay nothing is recorded.
    if (pendingShape.Kind != kind || pendingShape.Index != index || replaying)
        return;
    const TShape before = pendingShape;
    const TShape after = TakeShape(kind, index);
    // Emptied so that a second end without a new beginning records nothing.
    pendingShape = TShape();
    if (SameShape(before, after))
        return;
    // Both functions hold their own copy of a shape, so the record does not depend on pendingShape
    // or on the object itself.
    undoStack.push_back({kind, index, -1, {}, {}, [before] { PutShape(before); }, [after] { PutShape(after); }});
    redoStack.clear();
}

// The Data slots that "Copy" takes of each node and link category.
std::pair<int, int> CopiedSlots(int kind)
{
    // First and last slot, both included. Copy and paste treat what lies between as one run, so
    // the order of the slots matters. The default {0, -1} is an empty run.
    switch (kind) {
    case ocJunction: return {slot::JuncElev, slot::JuncInitQual};
    case ocReservoir: return {slot::ResHead, slot::ResInitQual};
    case ocTank: return {slot::TankElev, slot::TankInitQual};
    case ocPipe: return {slot::PipeDiam, slot::PipeKwall};
    case ocPump: return {slot::PumpCurve, slot::PumpPricePat};
    case ocValve: return {slot::ValveDiam, slot::ValveStatus};
    default: return {0, -1};
    }
}

QStringList& SlotsOf(int kind, int index)
{
    return IsNodeCategory(kind) ? ProjectNet.NodeAt(kind, index)->PropValues
                                : ProjectNet.LinkAt(kind, index)->PropValues;
}

// Accepts map objects only: nodes, links and labels.
bool ValidObject(int kind, int index)
{
    return kind >= ocJunction && kind <= ocLabel && index >= 0 && index < ProjectNet.Count(kind);
}

void RefreshEditorOf(int kind, int index)
{
    if (EditedKind == kind && EditedIndex == index)
        RefreshEditor();
}

} // namespace

void CopyProperties(int kind, int index)
{
    if (!ValidObject(kind, index))
        return;
    TNetClipboard& clip = ProjectNet.CopyBuffer;
    // Starts from an empty clipboard so that nothing of an earlier copy, such as a junction's
    // demand list, stays behind.
    clip = TNetClipboard();
    clip.ItemCategory = kind;
    if (kind == ocLabel) {
        const TMapLabel* label = ProjectNet.LabelAt(index);
        clip.LabelFont = {label->FontFace, label->FontPoints, label->Bold, label->Italic};
        return;
    }
    const auto [first, last] = CopiedSlots(kind);
    const QStringList& values = SlotsOf(kind, index);
    for (int s = first; s <= last && s < values.size(); ++s)
        clip.PropValues << values[s];
    // The demand categories are held outside the property slots and need a copy of their own.
    if (kind == ocJunction)
        clip.DemandList = ProjectNet.JuncAt(index)->DemandList;
}

// Applies the clipboard to an object of the same category; false when the kinds differ or the
// object does not exist. A label takes only the font, so its text, place and meter stay.
bool PasteProperties(int kind, int index)
{
    const TNetClipboard& clip = ProjectNet.CopyBuffer;
    if (!ValidObject(kind, index) || clip.ItemCategory != kind)
        return false;
    if (kind == ocLabel) {
        TMapLabel* label = ProjectNet.LabelAt(index);
        label->FontFace = clip.LabelFont.FaceName;
        label->FontPoints = clip.LabelFont.Points;
        label->Bold = clip.LabelFont.Bold;
        label->Italic = clip.LabelFont.Italic;
        RefreshEditorOf(kind, index);
        DataChanged(false);
        return true;
    }
    const int first = CopiedSlots(kind).first;
    QStringList& values = SlotsOf(kind, index);
    // The clipboard begins at the category's first copied slot, so entry k goes to slot first + k.
    // Both list lengths bound the loop.
    for (int k = 0; k < clip.PropValues.size() && first + k < values.size(); ++k)
        values[first + k] = clip.PropValues[k];
    if (kind == ocJunction)
        ProjectNet.JuncAt(index)->DemandList = clip.DemandList;
    // The pasted values may include the property shown on the map, so the colour class is worked
    // out again.
    if (IsNodeCategory(kind))
        ColourNewNode(kind, index);
    else
        ColourNewLink(kind, index);
    RefreshEditorOf(kind, index);
    DataChanged(true);
    return true;
}

void ReverseLink(int kind, int index)
{
    if (!IsLinkCategory(kind) || !ValidObject(kind, index))
        return;
    BeginShapeEdit(kind, index);
    TLink* link = ProjectNet.LinkAt(kind, index);
    // Ends and vertices must turn together; with only the ends exchanged, the line would run
    // through its vertices in the wrong order.
    link->ReverseEnds();
    link->FlipVertexOrder();
    EndShapeEdit(kind, index);
    DataChanged(true);
    RefreshEditorOf(kind, index);
}

// Deletes several nodes with their attached links and returns how many objects went, links
// included. It marks first and deletes last, so indexes and pointers stay valid while links and
// labels are searched. Invalid or repeated entries are skipped.
int DeleteNodeSet(const std::vector<std::pair<int, int>>& nodes)
{
    std::vector<std::vector<char>> marked(ocLabel + 1);
    std::unordered_set<const TNode*> gone;
    QSet<QString> goneNodeIds, goneLinkIds;
    int deleted = 0;
    for (int c = ocJunction; c <= ocTank; ++c)
        marked[c].assign(ProjectNet.Count(c), 0);
    for (const auto& [c, i] : nodes) {
        if (!IsNodeCategory(c) || i < 0 || i >= ProjectNet.Count(c) || marked[c][i])
            continue;
        marked[c][i] = 1;
        gone.insert(ProjectNet.NodeAt(c, i));
        // Case folding makes the set lookup match labels without regard to letter case, like the
        // comparison in DeleteMapObject.
        goneNodeIds.insert(ProjectNet.IdAt(c, i).toCaseFolded());
        ++deleted;
    }
    if (deleted == 0)
        return 0;
    // One pass over the links.
    for (int c = ocPipe; c <= ocValve; ++c) {
        marked[c].assign(ProjectNet.Count(c), 0);
        for (int i = 0; i < ProjectNet.Count(c); ++i) {
            const TLink* link = ProjectNet.LinkAt(c, i);
            if (!gone.count(link->FromNode) && !gone.count(link->ToNode))
                continue;
            marked[c][i] = 1;
            goneLinkIds.insert(ProjectNet.IdAt(c, i).toCaseFolded());
            ++deleted;
        }
    }
    // One pass over the labels.
    for (int i = 0; i < ProjectNet.Count(ocLabel); ++i) {
        TMapLabel* label = ProjectNet.LabelAt(i);
        // Has to happen before the lists are compacted, while the node pointers still refer to
        // existing objects.
        if (gone.count(label->AnchorNode))
            label->AnchorNode = nullptr;
        const QSet<QString>* ids = label->MeterKind == 1 ? &goneNodeIds : label->MeterKind == 2 ? &goneLinkIds : nullptr;
        if (ids && ids->contains(label->MeterTarget.toCaseFolded())) {
            label->MeterKind = 0;
            label->MeterTarget.clear();
        }
    }
    // Each list compacted once; the current item stays the same object when
    // it survived, else the one that took its place.
    for (int c = ocJunction; c <= ocValve; ++c) {
        const std::vector<char>& m = marked[c];
        const int current = CurrentIndex[c];
        // Counts the deleted items in front of the current one. With current 3 and items 0 and 2
        // marked, the new index is 3 - 2 = 1.
        int before = 0;
        for (int i = 0; i < current && i < static_cast<int>(m.size()); ++i)
            before += m[i];
        ProjectNet.CategoryLists[c].DeleteMarked(m);
        const int count = ProjectNet.Count(c);
        CurrentIndex[c] = current < 0 || count == 0 ? -1 : std::clamp(current - before, 0, count - 1);
    }
    ClearEditHistory();
    GeometryChanged();
    return deleted;
}

// Joins the map canvas, the browser and the editing functions here through their hooks. The hooks
// keep references to both forms, so these must exist for as long as a hook can be called.
void ConnectMapEditing(TMapForm& map, TBrowserForm& browser)
{
    TMapCanvas* canvas = map.Canvas();
    TMapEditHooks& h = canvas->EditHooks;
    h.AddNode = [](int kind, float x, float y) { return AddNode(kind, x, y); };
    h.AddLink = [canvas](int kind, TNode* from, TNode* to, const std::vector<QPoint>& points) {
        return AddLink(kind, from, to, points, &canvas->Map);
    };
    h.AskLabel = [canvas](const QPoint& at, float x, float y) {
        // The label is added from the callback once a text is given; blank text adds nothing.
        AskLabelText(canvas, at, [x, y](const QString& text) {
            if (!text.trimmed().isEmpty())
                AddLabel(text, x, y);
        });
    };
    h.SelectObject = [&browser](int kind, int index) { browser.SetCurrentObject(kind, index); };
    h.EditObject = [&browser] { browser.BtnEditClick(); };
    h.DeleteSelected = [&browser] { browser.BtnDeleteClick(); };
    // Saves the shape before the canvas changes the object; NodeMoved, LinkReshaped and LabelMoved
    // compare with it afterwards.
    h.EditStarting = [](int kind, int index) {
        if (ValidObject(kind, index))
            BeginShapeEdit(kind, index);
    };
    // The overview map draws the network again after a move.
    auto overview = [&browser] {
        if (browser.Hooks.OverviewChanged)
            browser.Hooks.OverviewChanged();
    };
    h.NodeMoved = [overview](int kind, int index) {
        if (!ValidObject(kind, index))
            return;
        // Lengths are updated before EndShapeEdit so that the recorded later shape contains them
        // and redo restores them as well.
        if (AutoLength)
            UpdateAttachedLengths(ProjectNet.NodeAt(kind, index));
        EndShapeEdit(kind, index);
        DataChanged(AutoLength);
        overview();
    };
    h.LinkReshaped = [overview](int kind, int index) {
        if (!ValidObject(kind, index))
            return;
        // Only a pipe with AutoLength on gets a new length, and only then can reshaping affect the
        // results.
        const bool length = kind == ocPipe && AutoLength;
        if (length) {
            TLink* pipe = ProjectNet.LinkAt(kind, index);
            const QString text = PipeLengthFromMap(*pipe);
            if (!text.isEmpty())
                pipe->PropValues[slot::PipeLength] = text;
        }
        EndShapeEdit(kind, index);
        DataChanged(length);
        RefreshEditorOf(kind, index);
        overview();
    };
    h.LabelMoved = [](int index) {
        EndShapeEdit(ocLabel, index);
        DataChanged(false);
        RefreshEditorOf(ocLabel, index);
    };
    h.CopyProperties = [](int kind, int index) { CopyProperties(kind, index); };
    h.PasteProperties = [](int kind, int index) { return PasteProperties(kind, index); };
    h.ReverseLink = [](int kind, int index) { ReverseLink(kind, index); };
    h.DeleteNodes = [](const std::vector<std::pair<int, int>>& nodes) { return DeleteNodeSet(nodes); };
    h.UndoRedo = [](bool redo) {
        QString error;
        // Asked beforehand, so that an empty history stays silent and only a step that really
        // failed shows its error.
        const bool had = redo ? CanRedoEdit() : CanUndoEdit();
        if (had && !(redo ? RedoEdit(error) : UndoEdit(error)) && !error.isEmpty())
            ::ShowError(error);
    };
    h.ObjectsDeleted = [&browser] {
        DataChanged(true);
        const int c = browser.Category();
        if (c >= 0)
            browser.SetCurrentObject(c, CurrentIndex[c]);
        if (browser.Hooks.OverviewChanged)
            browser.Hooks.OverviewChanged();
    };
    browser.Hooks.MapHasRegion = [&map] { return map.HasRegion(); };
    browser.Hooks.DeleteRegionObjects = [&map] { map.DeleteRegionObjects(); };
    browser.Hooks.SelectOnMap = [canvas](int kind, int index) { canvas->SelectObject(kind, index); };
    browser.Hooks.ClearMapSelection = [canvas] { canvas->ClearSelection(); };
    // An undone addition takes the object out of the browser's list again.
    hooks.ObjectRemoved = [&browser](int kind, int index) {
        // After the removal the index may lie past the end: removing item 4 of five leaves a count
        // of 4, and min(4, 3) selects item 3. An emptied list gives -1.
        if (browser.Category() == kind)
            browser.SetCurrentObject(kind, std::min(index, ProjectNet.Count(kind) - 1));
    };
}

namespace {

// An added node, link or label goes again on undo (the last of its list)
// and comes back, the same ID at the same place, on redo.
void RecordAdded(int kind, int index)
{
    // Undo removes the last item of the list, so only an addition at the end can be recorded.
    // During redo this is reached again through Added, and the replaying flag keeps it from
    // recording a second time.
    if (replaying || kind > ocLabel || index != ProjectNet.Count(kind) - 1)
        return;
    const QString id = ProjectNet.IdAt(kind, index);
    const TShape shape = TakeShape(kind, index);
    auto undo = [kind, index] {
        // Does nothing if the object is no longer the last one, since deleting at this index would
        // then hit the wrong place in the list.
        if (index != ProjectNet.Count(kind) - 1)
            return;
        ProjectNet.DeleteObjectAt(kind, index);
        GeometryChanged();
        RedrawMap();
        if (hooks.ObjectRemoved)
            hooks.ObjectRemoved(kind, index);
        DataChanged(kind != ocLabel);
    };
    auto redo = [kind, index, id, shape] {
        // The object must return to its old index, because later records refer to it by that
        // number.
        if (index != ProjectNet.Count(kind))
            return;
        std::unique_ptr<TModelObject> object;
        if (IsNodeCategory(kind)) {
            auto node = NewNodeObject(kind);
            node->X = shape.X;
            node->Y = shape.Y;
            object = std::move(node);
        } else if (IsLinkCategory(kind)) {
            auto link = NewLinkObject(kind);
            // Ends are looked up by ID, as the nodes may have been created anew since. If one is
            // missing, no link is added.
            link->FromNode = NodeById(shape.From);
            link->ToNode = NodeById(shape.To);
            if (!link->FromNode || !link->ToNode)
                return;
            for (const auto& [x, y] : shape.Vertices)
                link->AddVertex(x, y);
            if (kind == ocPipe && !shape.Length.isEmpty())
                link->PropValues[slot::PipeLength] = shape.Length;
            object = std::move(link);
        } else {
            auto label = std::make_unique<TMapLabel>();
            label->X = shape.X;
            label->Y = shape.Y;
            object = std::move(label);
        }
        const int again = ProjectNet.AddObject(kind, id, std::move(object));
        if (IsNodeCategory(kind))
            ColourNewNode(kind, again);
        else if (IsLinkCategory(kind))
            ColourNewLink(kind, again);
        // Draws and announces the object as for a first addition.
        Added(kind, again);
    };
    undoStack.push_back({kind, index, -1, {}, {}, undo, redo});
    redoStack.clear();
}

} // namespace
