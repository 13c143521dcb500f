/*
 * Connects the results reader with the map, the time controls and the registered result views. The
 * map asks the one TOutputMapResults object for columns, texts and flow directions, which it takes
 * from the shared Output state. ChangeResultsPeriod carries a new period through the flow
 * directions, the classes, the query hook and then the views. The hooks and controls are optional:
 * an empty function is skipped.
 */
#include "Umapoutput.h"

#include "Umap.h"
#include "Uoutput.h"

#include <cmath>
#include <map>

namespace {

TOutputMapResults outputResults;
std::function<void()> queryHook;
TTimeControls timeControls;

struct TView {
    std::function<void()> Refresh;
    std::function<void(int)> PeriodChanged;
};
std::map<int, TView> views;
int nextViewId = 1;

// Takes the first type's slot for the whole column. A variable that is no result gives -1, which
// ReadNodeColumn and ReadLinkColumn refuse.
int ResultsVariableOf(const TNodeVariable& v)
{
    return v.Origin == voResult ? v.OriginSlot[0] : -1;
}

}  // namespace

bool TOutputMapResults::NodeValues(int variable, int period, std::vector<float>& values)
{
    if (variable <= 0 || variable >= NODE_VARIABLES) return false;
    const float* column = NodeMapColumn(ResultsVariableOf(NodeVarTable[variable]), period);
    if (!column) return false;
    // Copied, because the reader's buffer is overwritten when another variable or period is asked
    // for.
    values.assign(column, column + Output.NodeCount);
    return true;
}

bool TOutputMapResults::LinkValues(int variable, int period, std::vector<float>& values)
{
    if (variable <= 0 || variable >= LINK_VARIABLES) return false;
    const float* column = LinkMapColumn(ResultsVariableOf(LinkVarTable[variable]), period);
    if (!column) return false;
    values.assign(column, column + Output.LinkCount);
    return true;
}

QString TOutputMapResults::NodeValueText(int variable, int period, int category, int index)
{
    return NodeResultText(variable, period, category, index);
}

QString TOutputMapResults::LinkValueText(int variable, int period, int category, int index)
{
    return LinkResultText(variable, period, category, index);
}

bool TOutputMapResults::FlowDirections(int period, std::vector<unsigned char>& directions)
{
    // FlowPeriod names the period the directions were made for, so a repeated request costs no
    // read.
    if (Output.FlowPeriod != period && !ReadFlowDirections(period)) return false;
    directions = Output.LinkFlowDirection;
    return true;
}

void InstallOutputMapResults() { SetMapResults(&outputResults); }

void OutputMapResultsChanged() { MapResultsChanged(); }

void RefreshResultClasses()
{
    RefreshNodeClasses();
    RefreshLinkClasses();
}

bool ChangeResultsPeriod(int period)
{
    if (!ResultsOpen() || period < 0 || period >= Output.PeriodCount) return false;
    ViewPeriod = period;
    // The return value is not needed: after a failed read the directions are all fdNone and the
    // period change goes on.
    ReadFlowDirections(period);
    RefreshResultClasses();
    if (queryHook) queryHook();
    for (auto& [id, view] : views)
        if (view.PeriodChanged) view.PeriodChanged(period);
    return true;
}

void SetTimeControls(TTimeControls controls) { timeControls = std::move(controls); }

void FillTimeControls(const TResultsSummary& summary)
{
    if (timeControls.Fill) timeControls.Fill(summary);
}

void ResetTimeControls()
{
    if (timeControls.Reset) timeControls.Reset();
}

void SetPeriodQueryHook(std::function<void()> hook) { queryHook = std::move(hook); }

int RegisterResultsView(std::function<void()> refresh, std::function<void(int)> periodChanged)
{
    // Numbers are not reused, so an old id cannot remove a later view.
    const int id = nextViewId++;
    views[id] = {std::move(refresh), std::move(periodChanged)};
    return id;
}

void UnregisterResultsView(int id) { views.erase(id); }

void RefreshResultsViews()
{
    // A view may unregister itself while refreshing.
    std::vector<std::function<void()>> refreshes;
    for (auto& [id, view] : views)
        if (view.Refresh) refreshes.push_back(view.Refresh);
    // Copies are called, so a callback that erases its own entry does not destroy the function
    // that is running.
    for (auto& refresh : refreshes) refresh();
}

int ResultsViewCount() { return static_cast<int>(views.size()); }
