// Ugraphdata: what a graph shows, headless.
//
// A graph is asked for with a TGraphRequest (the selection window builds it)
// and drawn from a TGraphData: its window caption, chart title, axis titles
// and series of points, worked out here from the project model and the
// results reader. The graph window only turns a TGraphData into a chart;
// after a run it asks for the data again and keeps its titles. The rules of
// the selection window that need no widget (what each graph type enables,
// the checks on "OK") live here too, so that they read as one table.
//
// Variables are rows of NodeVarTable and LinkVarTable; periods are 0-based.
// Values that are no number (missing results, NaN in the file) are never
// plotted. Everything runs on the user-interface thread.
#ifndef UGRAPHDATA_H
#define UGRAPHDATA_H

#include <QPointF>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

enum TGraphKind : int {
    gkTimeSeries = 0,
    gkProfile = 1,
    gkContour = 2,
    gkFrequency = 3,
    gkSystemFlow = 4,
    gkReaction = 5
};

// Object kinds of a request.
constexpr int GRAPH_NODES = 3, GRAPH_LINKS = 4;      // time series
constexpr int GRAPH_PROFILE_NODES = 1;               // profile and contour
constexpr int FREQUENCY_NODES = 0, FREQUENCY_LINKS = 3;

struct TGraphRequest {
    int GraphKind = gkTimeSeries;
    int ObjectKind = GRAPH_NODES;
    int Variable = 0;  // 0 for system flow and reactions
    int Period = 0;
    QStringList Items;
};

// Whether a request plots links (time series and frequency of links).
bool RequestIsLinks(const TGraphRequest& request);

// ------------------------------------------------------------------------
// The selection window's rules.

// What choosing a graph type does to the other controls.
struct TGraphTypeEffects {
    bool PeriodShown;       // "Time Period"
    bool ParameterEnabled;  // "Parameter"
    bool ObjectTypeEnabled; // "Object Type"
    bool ForceNodes;        // the object type becomes "Nodes"
    bool ItemsEnabled;      // "Items to Graph" and its buttons
    bool ClearItems;        // the items are removed
    bool ProfileFiles;      // "Load..." and "Save..." shown
};
TGraphTypeEffects GraphTypeEffects(int graphKind);

// The variables of the "Parameter" list: nodes 1..7 (1..3 without results),
// links 1..11 (1..5 without results).
int GraphParameterCount(bool links, bool results);

// The checks of "OK" in order: "No parameter was selected", "No items to
// graph", "Too many items to graph", "No results available to graph"; empty
// when the request may go.
QString CheckGraphSelection(int graphKind, bool parameterChosen, int itemCount, bool results);

// ------------------------------------------------------------------------
// Titles.

// The caption of a node (link) variable as the browser lists it: the
// quality variable is named after the quality parameter ("Chemical",
// "Age", "Trace N1").
QString GraphVariableCaption(bool links, int variable);
// The caption, then " (" units ")" when the variable has units.
QString VariableAxisTitle(bool links, int variable);
// " at " and the period's time text for a computed result of a run with
// more than one period; else empty.
QString PeriodSuffix(bool links, int variable, int period);

// The reporting time of a period in hours.
double PeriodHours(int period);

struct TGraphTitles {
    QString Caption;   // the window's
    QString Title;     // the chart's
    QString BottomAxis;
    QString LeftAxis;
    bool LegendShown = false;
};
TGraphTitles GraphTitles(const TGraphRequest& request);

// ------------------------------------------------------------------------
// Data.

struct TGraphSeries {
    QString Title;
    std::vector<QPointF> Points;
    // Profile: the node ID of each point.
    QStringList PointLabels;
};

struct TPieSlice {
    QString Label;
    double Value;
    unsigned Color;  // a TColor
};

struct TGraphData {
    // Line series (the profile's one area series; the frequency's one).
    std::vector<TGraphSeries> Series;
    // Time series of one item: the "Observed" points (empty: none).
    bool HasObserved = false;
    TGraphSeries Observed;
    // Reactions: the chart's title, its slices and its footer.
    QString PieTitle;
    std::vector<TPieSlice> Slices;
    QString Footer;
};

// The data of a request from the model and the results. False when the
// results cannot be read (the reader has then told the user, naming the
// file); a missing object or value only leaves its series empty.
bool BuildGraphData(const TGraphRequest& request, TGraphData& data);

// The four reaction totals divided into kg/day.
double ReactionDivisor();

// "Data (Text)" of a graph: the project title, the caption, a header (not
// for the reactions) and one line per point of every series.
QString GraphDataText(const TGraphRequest& request, const TGraphTitles& titles, const TGraphData& data);

#endif
