/*
 * Turns graph requests into child windows of the main window. The reaction command, the selection
 * window's requests and the screenshot graphs all end in OpenGraphWindow, which builds a contour
 * or graph form, deletes it if its set-up fails, and otherwise adds it to the main window and
 * makes it active. The handlers and hooks capture the main form by reference, so it must outlive
 * them.
 */
#include "Ugraphcommands.h"

#include "CDForm.h"
#include "ChartDlg.h"
#include "Dcontour.h"
#include "Dgraph.h"
#include "Fcontour.h"
#include "Fgraph.h"
#include "Fmain.h"
#include "Fmap.h"
#include "Uhelp.h"
#include "Umapcanvas.h"

#include <QChart>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

// Keeps to one selection window: an open one, found through Instance(), is brought forward instead
// of building a second.
void ShowGraphSelection(TMainForm& form)
{
    if (TGraphSelectForm* open = TGraphSelectForm::Instance()) {
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    auto* select = new TGraphSelectForm(&form);
    select->ProjectFileName = form.FileName();
    select->OnRequest = [&form](const TGraphRequest& request) { OpenGraphWindow(form, request); };
    select->show();
}

// A variable by its caption: a node variable 1..7, else a link variable
// 1..11; false when none has it.
bool FindVariable(const QString& caption, bool& links, int& variable)
{
    // Index 0 is skipped, since it stands for no variable. Node captions are tried first, so a
    // caption found in both lists gives the node variable.
    for (int v = 1; v < NODE_VARIABLES; ++v)
        if (caption.compare(GraphVariableCaption(false, v), Qt::CaseInsensitive) == 0) {
            links = false;
            variable = v;
            return true;
        }
    for (int v = 1; v <= 11; ++v)
        if (caption.compare(GraphVariableCaption(true, v), Qt::CaseInsensitive) == 0) {
            links = true;
            variable = v;
            return true;
        }
    return false;
}

} // namespace

void ConnectGraphCommands(TMainForm& form)
{
    using C = TCommand;
    form.SetCommandHandler(C::ReportGraph, [&form] { ShowGraphSelection(form); });
    form.SetCommandHandler(C::ReportReaction, [&form] {
        TGraphRequest request;
        request.GraphKind = gkReaction;
        request.ObjectKind = 0;
        OpenGraphWindow(form, request);
    });
    // The hooks are static members of TContourForm, so they serve every contour plot, and a later
    // call for another form replaces them. The caption and legend hooks look up the map when
    // called, and give an empty caption or height 0 while there is no map or no legend panel.
    TContourForm::TimeCaptionHook = [&form] {
        return form.MapForm() ? form.MapForm()->Canvas()->TimeCaption() : QString();
    };
    TContourForm::HelpHook = [](int context, QWidget* parent) { ShowHelpContext(context, parent); };
    TContourForm::NodeLegendHeightHook = [&form] {
        const TMapForm* map = form.MapForm();
        const QWidget* panel = map ? map->Canvas()->LegendPanel(TMapCanvas::lkNode) : nullptr;
        return panel ? panel->height() : 0;
    };
}

// Returns the form itself, not the sub-window around it; null means that nothing was added to the
// main window.
QWidget* OpenGraphWindow(TMainForm& form, const TGraphRequest& request)
{
    if (request.GraphKind == gkContour) {
        auto* contour = new TContourForm;
        if (!contour->SetupContour(request)) {
            delete contour;
            return nullptr;
        }
        const QSize client = contour->sizeHint();
        QMdiSubWindow* window = form.AddChildWindow(contour, TWindowKind::Contour);
        // Window size minus contour size is the frame's share. A 300 by 200 window around a 290 by
        // 170 plot has 10 by 30 of frame, so a hint of 400 by 300 gives a window of 410 by 330.
        window->resize(window->size() - contour->size() + client);
        form.MdiArea()->setActiveSubWindow(window);
        return contour;
    }
    auto* graph = new TGraphForm(request);
    if (!graph->CreateGraph()) {
        delete graph;
        return nullptr;
    }
    QMdiSubWindow* window = form.AddChildWindow(graph, TWindowKind::Graph);
    window->resize(520, 400);
    form.MdiArea()->setActiveSubWindow(window);
    return graph;
}

const QStringList GraphScreenshotNames = {"graph-select", "graph-series", "graph-profile", "graph-frequency",
                                          "graph-flow",   "graph-reaction", "graph-options", "contour",
                                          "contour-options"};

// True for each listed name, "graph-select" included; false for a name outside the list.
bool GraphScreenshotNeedsRun(const QString& name) { return GraphScreenshotNames.contains(name); }

QWidget* GraphScreenshotWindow(TMainForm& form, const QString& name, const QString& variable,
                               const QStringList& items, int period, QString& error)
{
    bool links = false;
    int v = 0;
    if (!FindVariable(variable.isEmpty() ? QString("Pressure") : variable, links, v)) {
        error = QString("no variable \"%1\"").arg(variable);
        return nullptr;
    }
    TGraphRequest request;
    request.Variable = v;
    // A negative period counts as the first one: -1 becomes 0.
    request.Period = std::max(period, 0);
    request.Items = items;
    // With no items given, the first pipe or junction serves, by the kind of variable found; in a
    // network without one the list stays empty.
    if (request.Items.isEmpty()) {
        const int category = links ? ocPipe : ocJunction;
        if (ProjectNet.Count(category) > 0)
            request.Items << ProjectNet.IdAt(category, 0);
    }
    if (name == "graph-select") {
        auto* select = new TGraphSelectForm(&form);
        select->ProjectFileName = form.FileName();
        return select;
    }
    if (name == "contour" || name == "contour-options") {
        if (links) {
            error = "a contour plot shows a node variable";
            return nullptr;
        }
        request.GraphKind = gkContour;
        request.ObjectKind = GRAPH_PROFILE_NODES;
        auto* contour = qobject_cast<TContourForm*>(OpenGraphWindow(form, request));
        if (!contour) {
            error = "too few nodes to contour";
            return nullptr;
        }
        if (name == "contour")
            return contour;
        // The contour stays open as a child window, but the caller gets the options form, which is
        // filled from the contour's settings.
        return new TContourOptionsForm(contour->Options, contour->LegendShown(), &form);
    }
    if (name == "graph-profile") {
        request.GraphKind = gkProfile;
        request.ObjectKind = GRAPH_PROFILE_NODES;
        // Tests the caller's items, because request.Items may already hold the default item by
        // now. With none given, the profile takes every junction in index order.
        if (items.isEmpty()) {
            request.Items.clear();
            for (int i = 0; i < ProjectNet.Count(ocJunction); ++i)
                request.Items << ProjectNet.IdAt(ocJunction, i);
        }
    } else if (name == "graph-frequency") {
        request.GraphKind = gkFrequency;
        request.ObjectKind = links ? FREQUENCY_LINKS : FREQUENCY_NODES;
    } else if (name == "graph-flow") {
        request.GraphKind = gkSystemFlow;
        request.ObjectKind = 0;
        request.Variable = 0;
    } else if (name == "graph-reaction") {
        request.GraphKind = gkReaction;
        request.ObjectKind = 0;
        request.Variable = 0;
    } else {
        // Takes "graph-series" and "graph-options", and also a name that is not in the list.
        request.GraphKind = gkTimeSeries;
        request.ObjectKind = links ? GRAPH_LINKS : GRAPH_NODES;
    }
    auto* graph = qobject_cast<TGraphForm*>(OpenGraphWindow(form, request));
    if (!graph) {
        error = "the graph could not be built";
        return nullptr;
    }
    // The graph has to be open by now, because the options form is filled from its chart.
    if (name == "graph-options")
        return new TChartOptionsForm(ReadChartLook(*graph->Chart()), true, &form);
    return graph;
}
