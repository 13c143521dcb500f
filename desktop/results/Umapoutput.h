// Umapoutput: the results reader seen by the map and by the views that show
// results.
//
// TOutputMapResults serves the map's TMapResults calls from Uoutput: a
// column goes through the reader's NodeMapValues / LinkMapValues (read only
// when the variable or the period changed), the flow directions through
// LinkFlowDirection. Beside it: the colour classes of the shown variables
// (the map's rule, and class -1 for a value that is not a finite number),
// the period change of the time controls, and the one registry of results
// views that every run and every period change refreshes.
#ifndef UMAPOUTPUT_H
#define UMAPOUTPUT_H

#include "Umapresults.h"
#include "Uoutput.h"

#include <functional>
#include <vector>

class TOutputMapResults : public TMapResults {
public:
    bool NodeValues(int variable, int period, std::vector<float>& values) override;
    bool LinkValues(int variable, int period, std::vector<float>& values) override;
    QString NodeValueText(int variable, int period, int category, int index) override;
    QString LinkValueText(int variable, int period, int category, int index) override;
    bool FlowDirections(int period, std::vector<unsigned char>& directions) override;
};

// Installs the reader as the map's results (once, at start) and tells the
// map that the results changed (after every attach and detach).
void InstallOutputMapResults();
void OutputMapResultsChanged();

// The map's RefreshNodeClasses and RefreshLinkClasses, then class -1 for
// every object whose result is not a finite number.
void RefreshResultClasses();

// A new period from the time list or the animation: ViewPeriod, the flow
// directions, both class refreshes, the query hook and the registered views.
// No redraw (the caller repaints the map). False for a period without
// results.
bool ChangeResultsPeriod(int period);

// Re-evaluates the map query at a new period (the query window sets it).
void SetPeriodQueryHook(std::function<void()> hook);

// The browser's time controls: filled with the summary of every new run's
// results, reset whenever results are closed. The browser installs them;
// without them nothing happens.
struct TTimeControls {
    std::function<void(const TResultsSummary&)> Fill;
    std::function<void()> Reset;
};
void SetTimeControls(TTimeControls controls);
void FillTimeControls(const TResultsSummary& summary);
void ResetTimeControls();

// Results views: each registers a refresh, called after every run, and a
// period change, called with the new period.
int RegisterResultsView(std::function<void()> refresh,
                        std::function<void(int period)> periodChanged = {});
void UnregisterResultsView(int id);
void RefreshResultsViews();
int ResultsViewCount();

#endif
