/*
 * Turns a graph request into titles and points for a chart or its text listing. BuildGraphData
 * clears the result and hands over to one builder per graph kind; GraphTitles and GraphDataText
 * work beside it from the same request. The builders share one convention: false means a read of
 * the results failed, while an unknown object or unusable value only leaves points out and still
 * returns true. They depend on shared state, namely the project model, the open results file and
 * its counts, so those must not change while a graph is being built.
 */
#include "Ugraphdata.h"

#include "Dcalib1.h"

#include "Ugraphfiles.h"
#include "Umap.h"
#include "Uoutput.h"

#include <algorithm>
#include <cmath>

namespace {

// CheckGraphSelection enforces this limit, so five items pass and six are refused. TimeSeriesData
// plots whatever number it is given.
constexpr int MAX_SERIES_ITEMS = 5;
// Node rows "Demand" .. "Quality" and link rows "Flow" .. "Unit Headloss"
// have calibration files.
constexpr int FIRST_CALIB_NODE_VARIABLE = 4, LAST_CALIB_NODE_VARIABLE = 7;
// The index into the file array is the variable minus the first one, so link variable 7 uses entry
// 1. Moving either bound shifts which entry each variable gets.
constexpr int FIRST_CALIB_LINK_VARIABLE = 6, LAST_CALIB_LINK_VARIABLE = 8;
constexpr int QUALITY_NODE_VARIABLE = 7, QUALITY_LINK_VARIABLE = 11;
constexpr int DEMAND_NODE_VARIABLE = 4;  // its results variable is 1
constexpr int FLOW_LINK_VARIABLE = 6;

// Both tests are needed: NO_VALUE marks a missing value, while NaN compares unequal to NO_VALUE
// and is caught only by isfinite.
bool Usable(float value) { return value != NO_VALUE && std::isfinite(value); }

// The variable-table functions number the kinds 1 for nodes and 2 for links.
int Kind(bool links) { return links ? 2 : 1; }

// This splits the variables in two: computed ones need an open results file and a valid period,
// the others are read from the model and are the same for every period.
bool IsComputed(bool links, int variable) { return IsResultVariable(Kind(links), variable); }

// The registered calibration data of a variable, or none.
const TCalibData* CalibDataOf(bool links, int variable)
{
    if (!links && variable >= FIRST_CALIB_NODE_VARIABLE && variable <= LAST_CALIB_NODE_VARIABLE)
        return &CalibNodeFiles[variable - FIRST_CALIB_NODE_VARIABLE];
    if (links && variable >= FIRST_CALIB_LINK_VARIABLE && variable <= LAST_CALIB_LINK_VARIABLE)
        return &CalibLinkFiles[variable - FIRST_CALIB_LINK_VARIABLE];
    return nullptr;
}

// A site entry may carry more text after an equals sign; only the part before the first one is
// compared, ignoring case. An entry "N1=12" therefore matches the ID "n1".
bool SiteListed(const TCalibData& data, const QString& id)
{
    for (const QString& site : data.CalibSites)
        if (site.section('=', 0, 0).compare(id, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// With no results open this is 0, whatever Output still holds, so callers can test it in place of
// ResultsOpen.
int PeriodCount() { return ResultsOpen() ? Output.PeriodCount : 0; }

// The time series of one object: false only when the results file failed.
bool ObjectHistory(bool links, int variable, int category, int index, TGraphSeries& series)
{
    const int periods = PeriodCount();
    // An input value doesn't vary in time, so it is read once and repeated as a flat line over the
    // reporting periods. The index pair must come from a successful lookup, as it isn't checked
    // here.
    if (!IsComputed(links, variable)) {
        const float value = links ? ReadLinkResult(variable, 0, category, index)
                                  : ReadNodeResult(variable, 0, category, index);
        if (!Usable(value))
            return true;
        // Without results there are no periods, yet the value is still worth showing, so it gets
        // one point at period 0.
        const int n = std::max(periods, 1);
        series.Points.reserve(static_cast<std::size_t>(n));
        for (int p = 0; p < n; ++p)
            series.Points.emplace_back(PeriodHours(p), value);
        return true;
    }
    const int r = links ? LinkResultsVariable(variable, category) : NodeResultsVariable(variable, category);
    const int z = links ? ProjectNet.LinkAt(category, index)->ResultSlot
                        : ProjectNet.NodeAt(category, index)->ResultSlot;
    // Each of these means there is nothing to plot rather than a failed read: the variable doesn't
    // exist for this category, the object has no results slot, no periods exist, or the slot lies
    // outside the file's counts. The series stays empty and the graph still opens.
    if (r < 0 || z < 0 || periods == 0 || z >= (links ? Output.LinkCount : Output.NodeCount))
        return true;
    std::vector<float> values(static_cast<std::size_t>(periods));
    const bool read = links ? ReadLinkHistory(z, r, 0, periods - 1, values.data())
                            : ReadNodeHistory(z, r, 0, periods - 1, values.data());
    if (!read)
        return false;
    series.Points.reserve(values.size());
    // Skipping an unusable period leaves no gap marker: the points on either side become
    // neighbours. Each point carries its own time, so the rest stay in the right place.
    for (int p = 0; p < periods; ++p)
        if (Usable(values[static_cast<std::size_t>(p)]))
            series.Points.emplace_back(PeriodHours(p), values[static_cast<std::size_t>(p)]);
    return true;
}

// Makes one series per requested item, in request order. When a read fails, the series already
// added stay in data, so the caller must go by the return value.
bool TimeSeriesData(const TGraphRequest& request, TGraphData& data)
{
    const bool links = RequestIsLinks(request);
    const bool single = request.Items.size() == 1;
    for (const QString& id : request.Items) {
        TGraphSeries series;
        series.Title = single ? QString("Computed") : QString(links ? "Link " : "Node ") + id;
        int category = -1, index = -1;
        const bool found = links ? ProjectNet.LookupLink(id, category, index)
                                 : ProjectNet.LookupNode(id, category, index);
        // An ID that isn't found skips the read but still adds its titled, empty series, which
        // keeps the series in step with the items.
        if (found && !ObjectHistory(links, request.Variable, category, index, series))
            return false;
        data.Series.push_back(std::move(series));
    }
    // Measured points are offered for a single item only. HasObserved is set even when no points
    // are found; the empty list then says there are none.
    if (single) {
        data.HasObserved = true;
        data.Observed.Title = "Observed";
        const TCalibData* calib = CalibDataOf(links, request.Variable);
        // The site list is checked before the file is read, so an object that isn't listed costs
        // no file access.
        if (calib && !calib->CalibPath.isEmpty() && SiteListed(*calib, request.Items[0]))
            data.Observed.Points =
                ReadObservedPoints(CalibFileLocation(calib->CalibPath, CalibProjectDir()), request.Items[0]);
    }
    return true;
}

// The values of a node variable at a period for nodes looked up one by one:
// a computed result comes from one column read.
class TNodeValues {
public:
    // Prepare must be called before Value; until then a computed variable yields NO_VALUE for
    // every node.
    TNodeValues(int variable, int period) : variable_(variable), period_(period)
    {
        computed_ = IsComputed(false, variable);
    }
    // False when the results file failed.
    bool Prepare()
    {
        // Nothing to read is not a failure. For a computed variable haveColumn_ stays false, and
        // Value then reports every node as missing.
        if (!computed_ || !ResultsOpen() || period_ < 0 || period_ >= Output.PeriodCount)
            return true;
        column_.resize(static_cast<std::size_t>(Output.NodeCount));
        // The column is chosen by the junction's results variable and serves nodes of all
        // categories, each picking its entry by its own slot.
        const int r = NodeResultsVariable(variable_, ocJunction);
        haveColumn_ = r > 0 && ReadNodeColumn(r, period_, column_.data());
        // Only a read that was tried and failed returns false; having no results variable counts
        // as success without a column.
        return r <= 0 || haveColumn_;
    }
    float Value(int category, int index) const
    {
        if (!computed_)
            return ReadNodeResult(variable_, period_, category, index);
        // The category is tested again here because a variable that junctions have may not exist
        // for another kind of node.
        if (!haveColumn_ || NodeResultsVariable(variable_, category) < 0)
            return NO_VALUE;
        const int z = ProjectNet.NodeAt(category, index)->ResultSlot;
        return z >= 0 && z < static_cast<int>(column_.size()) ? column_[static_cast<std::size_t>(z)] : NO_VALUE;
    }

private:
    int variable_, period_;
    bool computed_ = false;
    bool haveColumn_ = false;
    std::vector<float> column_;
};

// Plots the values against the distance along the listed nodes, summed from straight legs between
// their map positions. Nodes at (0,0), (3,4) and (3,10) land at 0, 5 and 11.
bool ProfileData(const TGraphRequest& request, TGraphData& data)
{
    TGraphSeries series;
    series.Title = GraphVariableCaption(false, request.Variable);
    TNodeValues values(request.Variable, request.Period);
    if (!values.Prepare())
        return false;
    bool started = false;
    double distance = 0.0, lastX = 0.0, lastY = 0.0;
    for (const QString& id : request.Items) {
        int category = -1, index = -1;
        if (!ProjectNet.LookupNode(id, category, index))
            continue;
        const TNode* node = ProjectNet.NodeAt(category, index);
        // A node without coordinates drops out entirely, so the next leg runs straight from the
        // last node that had a position.
        if (!node->HasCoords())
            continue;
        // The flag keeps the first node at distance 0; otherwise its leg would be measured from
        // the origin.
        if (started)
            distance += std::hypot(double(node->X) - lastX, double(node->Y) - lastY);
        started = true;
        lastX = node->X;
        lastY = node->Y;
        const float value = values.Value(category, index);
        // This test comes after the distance and position are updated, so a node without a value
        // still adds its leg. If the middle node of 0, 5 and 11 has no value, the last one stays
        // at 11.
        if (!Usable(value))
            continue;
        // Point and label are added together, because GraphDataText pairs them by index.
        series.Points.emplace_back(distance, value);
        series.PointLabels << node->ID;
    }
    data.Series.push_back(std::move(series));
    return true;
}

// Sorts the absolute values of all pipes or all junctions at one period and plots each against the
// share of values ranked before it. Other link and node categories take no part, and the request's
// items are ignored.
bool FrequencyData(const TGraphRequest& request, TGraphData& data)
{
    TGraphSeries series;
    series.Title = "Frequency";
    const bool links = RequestIsLinks(request);
    const int category = links ? ocPipe : ocJunction;
    const int count = ProjectNet.Count(category);
    std::vector<float> values;
    const bool computed = IsComputed(links, request.Variable);
    // Computed values need an open file and a period within it. Without them the result is one
    // empty series, not an error.
    if (computed && (!ResultsOpen() || request.Period < 0 || request.Period >= Output.PeriodCount)) {
        data.Series.push_back(std::move(series));
        return true;
    }
    values.reserve(static_cast<std::size_t>(count));
    if (computed) {
        const int r = links ? LinkResultsVariable(request.Variable, category)
                            : NodeResultsVariable(request.Variable, category);
        // The column holds every link or node of the file, not just this category, so it is sized
        // by the file's count and indexed by slot.
        std::vector<float> column(static_cast<std::size_t>(links ? Output.LinkCount : Output.NodeCount));
        if (r > 0) {
            if (!(links ? ReadLinkColumn(r, request.Period, column.data())
                        : ReadNodeColumn(r, request.Period, column.data())))
                return false;
            for (int i = 0; i < count; ++i) {
                const int z = links ? ProjectNet.LinkAt(category, i)->ResultSlot
                                    : ProjectNet.NodeAt(category, i)->ResultSlot;
                // The sign is dropped, so flows of -3 and 2 rank as 2 and 3, whichever way the
                // links were drawn.
                if (z >= 0 && z < static_cast<int>(column.size()) && Usable(column[static_cast<std::size_t>(z)]))
                    values.push_back(std::fabs(column[static_cast<std::size_t>(z)]));
            }
        }
    } else {
        for (int i = 0; i < count; ++i) {
            const float v = links ? ReadLinkResult(request.Variable, 0, category, i)
                                  : ReadNodeResult(request.Variable, 0, category, i);
            if (Usable(v))
                values.push_back(std::fabs(v));
        }
    }
    std::sort(values.begin(), values.end());
    const double m = static_cast<double>(values.size());
    series.Points.reserve(values.size());
    // The rank counts from 0, so four values get 0, 25, 50 and 75 percent and the largest never
    // reaches 100. With no values the loop doesn't run, and m = 0 is never divided by.
    for (std::size_t k = 0; k < values.size(); ++k)
        series.Points.emplace_back(values[k], 100.0 * static_cast<double>(k) / m);
    data.Series.push_back(std::move(series));
    return true;
}

// Splits the demands of junctions and reservoirs by sign in every period. Both series are added
// only at the end, so a failed read leaves neither in data; without results both are added empty.
bool SystemFlowData(TGraphData& data)
{
    TGraphSeries produced, consumed;
    produced.Title = "Produced";
    consumed.Title = "Consumed";
    const int periods = PeriodCount();
    if (periods > 0) {
        // The results slots of the junctions and reservoirs.
        std::vector<int> slotsOfNodes;
        // The slots are gathered once, as they are the same for all periods; only the column is
        // read again each time, into the same buffer.
        for (int category : {int(ocJunction), int(ocReservoir)})
            for (int i = 0; i < ProjectNet.Count(category); ++i) {
                const int z = ProjectNet.NodeAt(category, i)->ResultSlot;
                if (z >= 0 && z < Output.NodeCount)
                    slotsOfNodes.push_back(z);
            }
        std::vector<float> column(static_cast<std::size_t>(Output.NodeCount));
        const int demand = NodeResultsVariable(DEMAND_NODE_VARIABLE, ocJunction);
        produced.Points.reserve(static_cast<std::size_t>(periods));
        consumed.Points.reserve(static_cast<std::size_t>(periods));
        for (int p = 0; p < periods; ++p) {
            if (!ReadNodeColumn(demand, p, column.data()))
                return false;
            double in = 0.0, out = 0.0;
            for (int z : slotsOfNodes) {
                const float v = column[static_cast<std::size_t>(z)];
                if (!std::isfinite(v))
                    continue;
                // A positive demand is water leaving the network and a negative one is water
                // entering it. Demands of 5, 3 and -8 give 8 consumed and 8 produced.
                if (v > 0.0f)
                    out += v;
                else
                    in -= v;
            }
            produced.Points.emplace_back(PeriodHours(p), in);
            consumed.Points.emplace_back(PeriodHours(p), out);
        }
    }
    data.Series.push_back(std::move(produced));
    data.Series.push_back(std::move(consumed));
    return true;
}

bool ReactionData(TGraphData& data)
{
    std::array<float, 4> totals{};
    // With no results open the totals stay zero, which leads to the "No reactions occurred" footer
    // below.
    if (ResultsOpen() && !ReadReactionTotals(totals))
        return false;
    // A total that is no number is no rate: it gives no slice.
    const double divisor = ReactionDivisor();
    std::array<double, 4> rates{};
    std::array<bool, 4> given{};
    for (std::size_t i = 0; i < 4; ++i) {
        given[i] = std::isfinite(totals[i]);
        // A total that isn't finite counts as 0 here, since a single NaN would spoil the sum
        // tested next.
        rates[i] = given[i] ? totals[i] / divisor : 0.0;
    }
    // The fourth rate is the inflow. It is left out of this test and gets no slice, appearing only
    // in the footer.
    if (rates[0] + rates[1] + rates[2] != 0.0) {
        data.PieTitle = "Average Reaction Rates (kg/day)";
        const char* const labels[] = {"Bulk", "Wall", "Tanks"};
        const unsigned colors[] = {0xFF0000u, 0x0000FFu, 0x008000u};  // blue, red, green
        for (std::size_t i = 0; i < 3; ++i)
            if (given[i])
                data.Slices.push_back({labels[i], rates[i], colors[i]});
        data.Footer = QString::asprintf("Inflow Rate = %.0f", rates[3]);
    } else {
        data.Footer = "No reactions occurred";
    }
    return true;
}

// Pads to 16 characters so that the text columns line up; longer text is kept whole and pushes its
// line to the right.
QString Padded(const QString& text) { return QString::asprintf("%-16s", text.toUtf8().constData()); }

} // namespace

// The same number means different things by graph kind: 3 is nodes for a time series but links for
// a frequency plot. The object kind must therefore be read together with the graph kind.
bool RequestIsLinks(const TGraphRequest& request)
{
    return (request.GraphKind == gkTimeSeries && request.ObjectKind == GRAPH_LINKS)
           || (request.GraphKind == gkFrequency && request.ObjectKind == FREQUENCY_LINKS);
}

// The values fill the struct in its order of declaration. All are bool, so a change of order in
// one place alone would still compile and switch the wrong controls.
TGraphTypeEffects GraphTypeEffects(int graphKind)
{
    //                   period param  objtype force  items  clear  files
    switch (graphKind) {
    case gkProfile:
        return {true, true, false, true, true, false, true};
    case gkContour:
        return {true, true, false, true, false, true, false};
    case gkFrequency:
        return {true, true, true, false, false, true, false};
    case gkSystemFlow:
        return {false, false, false, true, false, true, false};
    // Time series and reactions, and any unknown kind, share this row.
    default:
        return {false, true, true, false, true, false, false};
    }
}

// The list is cut from its end: without results it stops just before the first computed row,
// demand at 4 for nodes or flow at 6 for links.
int GraphParameterCount(bool links, bool results)
{
    if (links)
        return results ? 11 : 5;
    return results ? 7 : 3;
}

// The first check that fails supplies the message, so their order decides what the user sees.
// System flow has no parameter to choose and is judged on results alone; contour and frequency
// need just the parameter.
QString CheckGraphSelection(int graphKind, bool parameterChosen, int itemCount, bool results)
{
    if (graphKind != gkSystemFlow && !parameterChosen)
        return "No parameter was selected";
    if (graphKind == gkTimeSeries && itemCount == 0)
        return "No items to graph";
    if (graphKind == gkTimeSeries && itemCount > MAX_SERIES_ITEMS)
        return "Too many items to graph";
    if (graphKind == gkProfile && itemCount == 0)
        return "No items to graph";
    if (graphKind == gkSystemFlow && !results)
        return "No results available to graph";
    return {};
}

QString GraphVariableCaption(bool links, int variable)
{
    if (variable == (links ? QUALITY_LINK_VARIABLE : QUALITY_NODE_VARIABLE)) {
        const QString param = ProjectNet.Options.PropValues.value(opt::QualParam).trimmed();
        // The parameter's name is used only when quality is being modelled and the option isn't
        // blank; otherwise the plain word "Quality" stands in.
        if (QualParam != qpNone && !param.isEmpty()) {
            if (QualParam == qpTrace)
                return param + " " + ProjectNet.Options.PropValues.value(opt::TraceNode).trimmed();
            return param;
        }
        return "Quality";
    }
    return VariableCaption(Kind(links), variable);
}

QString VariableAxisTitle(bool links, int variable)
{
    QString title = GraphVariableCaption(links, variable);
    const QString units = VariableUnits(Kind(links), variable);
    if (!units.isEmpty())
        title += " (" + units + ")";
    return title;
}

QString PeriodSuffix(bool links, int variable, int period)
{
    if (IsComputed(links, variable) && ResultsOpen() && Output.PeriodCount > 1)
        return " at " + PeriodLabel(period);
    return {};
}

double PeriodHours(int period)
{
    // Start and step are in seconds. A start of 3600 and a step of 1800 put period 3 at (3600 +
    // 5400) / 3600 = 2.5 hours. The period is converted to double first, so the product isn't
    // formed in int.
    return (static_cast<double>(Output.ReportStart) + static_cast<double>(period) * Output.ReportStep) / 3600.0;
}

TGraphTitles GraphTitles(const TGraphRequest& request)
{
    TGraphTitles t;
    const bool links = RequestIsLinks(request);
    const QString caption = GraphVariableCaption(links, request.Variable);
    // This is the default for kinds that plot against time; the profile and frequency cases
    // replace it and the reaction case clears it.
    t.BottomAxis = "Time (hours)";
    switch (request.GraphKind) {
    case gkTimeSeries: {
        QString phrase;
        if (request.Items.size() == 1)
            phrase = QString(links ? "for Link " : "for Node ") + request.Items[0];
        else
            phrase = links ? "for Selected Links" : "for Selected Nodes";
        t.Caption = " Time Series Plot - " + caption + " " + phrase;
        t.Title = caption + " " + phrase;
        t.LeftAxis = VariableAxisTitle(links, request.Variable);
        t.LegendShown = request.Items.size() >= 2;
        break;
    }
    case gkProfile: {
        const QString what = caption + PeriodSuffix(false, request.Variable, request.Period);
        t.Caption = " Profile Plot - " + what;
        t.Title = "Profile of " + what;
        t.BottomAxis = "Distance";
        // Distances come straight from map coordinates, so the axis names the map's unit; for any
        // other unit kind it says just "Distance".
        if (MapExtent.UnitsKind == 0)
            t.BottomAxis += " (feet)";
        else if (MapExtent.UnitsKind == 1)
            t.BottomAxis += " (meters)";
        t.LeftAxis = VariableAxisTitle(false, request.Variable);
        break;
    }
    case gkFrequency: {
        const QString what = caption + PeriodSuffix(links, request.Variable, request.Period);
        t.Caption = " Frequency Plot - " + what;
        t.Title = "Distribution of " + what;
        t.BottomAxis = VariableAxisTitle(links, request.Variable);
        t.LeftAxis = "Percent Less Than";
        break;
    }
    case gkSystemFlow:
        t.Caption = t.Title = " System Flow Balance";
        t.LeftAxis = "Flow (" + VariableUnits(2, FLOW_LINK_VARIABLE) + ")";
        t.LegendShown = true;
        break;
    case gkReaction:
        t.Caption = " Reaction Report";
        t.BottomAxis.clear();
        break;
    default:
        break;
    }
    return t;
}

// The divisor is 1000 times larger for micrograms than for milligrams, so equal masses give equal
// rates. With units that don't contain "ug", a total of 41666.668 becomes 1 kg/day.
double ReactionDivisor()
{
    return ProjectNet.Options.PropValues.value(opt::MassUnits).contains("ug", Qt::CaseInsensitive) ? 41666668.0
                                                                                                    : 41666.668;
}

bool BuildGraphData(const TGraphRequest& request, TGraphData& data)
{
    // Starting from an empty object lets a caller reuse one for a refresh without old series,
    // slices or footer remaining.
    data = TGraphData();
    switch (request.GraphKind) {
    case gkTimeSeries:
        return TimeSeriesData(request, data);
    case gkProfile:
        return ProfileData(request, data);
    case gkFrequency:
        return FrequencyData(request, data);
    case gkSystemFlow:
        return SystemFlowData(data);
    case gkReaction:
        return ReactionData(data);
    // A contour request ends here too and returns false, as no series are built for it.
    default:
        return false;
    }
}

QString GraphDataText(const TGraphRequest& request, const TGraphTitles& titles, const TGraphData& data)
{
    QString text = ProjectNet.Options.Title + '\n' + titles.Caption + '\n';
    auto line = [&text](const QString& title, double x, double y) {
        text += QString::asprintf("%s\t%-16.4f\t%-16.4f\n", Padded(title).toUtf8().constData(), x, y);
    };
    if (request.GraphKind == gkReaction) {
        // Slices have no horizontal value, so their index from 0 fills that column. The reaction
        // listing then ends without a column header.
        for (std::size_t i = 0; i < data.Slices.size(); ++i)
            line(data.Slices[i].Label, static_cast<double>(i), data.Slices[i].Value);
        return text;
    }
    text += QString::asprintf("%s\t%s\t%s\n", Padded("Series").toUtf8().constData(),
                              Padded(titles.BottomAxis).toUtf8().constData(),
                              Padded(titles.LeftAxis).toUtf8().constData());
    std::vector<const TGraphSeries*> series;
    for (const TGraphSeries& s : data.Series)
        series.push_back(&s);
    // Measured points are listed after the computed ones, and only if there are any.
    if (data.HasObserved && !data.Observed.Points.empty())
        series.push_back(&data.Observed);
    for (const TGraphSeries* s : series)
        for (std::size_t k = 0; k < s->Points.size(); ++k) {
            // Profile rows are named by node ID, since all their points belong to one series;
            // other rows repeat the series title. The bounds test falls back to the title if a
            // label is missing.
            const bool labelled = request.GraphKind == gkProfile && static_cast<qsizetype>(k) < s->PointLabels.size();
            line(labelled ? s->PointLabels[static_cast<qsizetype>(k)] : s->Title, s->Points[k].x(), s->Points[k].y());
        }
    return text;
}
