/*
 * Turns a set of table options into a list of row numbers, and later into the text or number of
 * whichever cell is asked for. Build copies the options, lists the ticked columns and passes to
 * the network or the series builder, which first reads the result columns it needs into buffers_
 * and then tests the rows against them. The cell, label and heading methods work from what the
 * last Build left, so changed options show only after another Build. Input properties are not
 * buffered but read again at each request. The free functions supply the filter test, variable
 * names, default ticks and page split.
 */
#include "Utable.h"

#include "Uoutput.h"
#include "Uutils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

// Indexed by the values of TComparison, so the order here must stay that of cmpBelow, cmpEqual and
// cmpAbove.
const std::array<const char*, 3> ComparisonNames = {"Below", "Equal To", "Above"};

namespace {

// This text also takes part in filters, where it is compared as a string, so changing it changes
// which rows pass.
const char* const NotAvailable = "#N/A";
// The label prefixes of the six object categories.
const std::array<const char*, 6> RowPrefixes = {"Junc ", "Resvr ", "Tank ", "Pipe ", "Pump ", "Valve "};
// Link variable "Status" shows its code's name.
constexpr int STATUS_VARIABLE = 12;
// Sorting puts objects without a value last.
constexpr float SORT_NO_VALUE = 1.0e10f;

// `order` is negative, zero or positive, as a three-way comparison gives it. An unknown comparison
// code passes nothing, so a filter that carries one empties the table.
bool Compare(int comparison, int order)
{
    switch (comparison) {
    case cmpBelow: return order < 0;
    case cmpEqual: return order == 0;
    case cmpAbove: return order > 0;
    default: return false;
    }
}

// Categories are numbered in two runs of three, nodes from ocJunction and links from ocPipe. Rows
// keep only the offset within a run, and this start is added back when a row is read.
int FirstCategory(bool nodes) { return nodes ? ocJunction : ocPipe; }

// The offset (0 to 2) takes the top two bits and the index the lower 30, so an index must stay
// below 2^30. Offset 1 with index 5 packs to 0x40000005. RowCategory, RowIndex and the sort unpack
// the same layout and must change with it.
std::uint32_t PackRow(int relCategory, int index)
{
    return (static_cast<std::uint32_t>(relCategory) << 30) | static_cast<std::uint32_t>(index);
}

int Decimals(bool nodes, int variable)
{
    if (nodes) return NodeVarUnits[variable].Decimals;
    // Link variables from LINK_UNIT_ENTRIES on have no entry in the unit table; they get two
    // decimals here and an empty unit text in Units.
    return variable < LINK_UNIT_ENTRIES ? LinkVarUnits[variable].Decimals : 2;
}

QString Units(bool nodes, int variable)
{
    if (nodes) return NodeVarUnits[variable].UnitsText;
    return variable < LINK_UNIT_ENTRIES ? LinkVarUnits[variable].UnitsText : QString();
}

int ResultSlotOf(int category, int index)
{
    return IsNodeCategory(category) ? ProjectNet.NodeAt(category, index)->ResultSlot
                                    : ProjectNet.LinkAt(category, index)->ResultSlot;
}

// The number a result's display text reads as (ResultValueText: seven
// significant digits, then the variable's decimals), made without a string.
float DisplayedNumber(float value, int decimals)
{
    // The value is rounded twice, just as the text is, so that a filter agrees with what the user
    // sees. With two decimals, 12.3456 becomes "12.3456" at seven digits and then "12.35", so an
    // "Equal To" filter on 12.35 keeps the row.
    char buffer[64];
    auto general = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                 std::chars_format::general, 7);
    double rounded = 0.0;
    std::from_chars(buffer, general.ptr, rounded);
    // From ten million up, seven significant digits leave no fraction to round. Returning here
    // also bounds the length of the fixed text below, which has to fit in the buffer.
    if (std::fabs(rounded) >= 1.0e7) return static_cast<float>(rounded);
    auto fixed = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed,
                               std::clamp(decimals, 0, 6));
    float shown = 0.0f;
    std::from_chars(buffer, fixed.ptr, shown);
    return shown;
}

}  // namespace

int TTableOptions::FilterCount() const
{
    // Counting stops at the first unused entry, so filters placed after a gap are ignored.
    int n = 0;
    while (n < MAX_FILTERS && Conditions[n].FilterColumn >= 0) ++n;
    return n;
}

bool FilterPasses(const QString& text, int comparison, const QString& operand)
{
    float a = 0.0f, b = 0.0f;
    // Numbers are tried first so that "9" is below "10" and "9.50" equals "9.5"; as texts both
    // would come out otherwise.
    if (TextToSingle(text, a) && TextToSingle(operand, b))
        return Compare(comparison, a < b ? -1 : (a > b ? 1 : 0));
    const int order = QString::compare(text, operand, Qt::CaseSensitive);
    return Compare(comparison, order);
}

bool TableVariableIsResult(bool nodes, int variable)
{
    // The range is tested before the table is indexed, so 0, negative and too large numbers simply
    // answer false. The builders rely on this for filter columns.
    if (nodes) return variable > 0 && variable < NODE_VARIABLES && NodeVarTable[variable].Origin == voResult;
    return variable > 0 && variable < LINK_VARIABLES && LinkVarTable[variable].Origin == voResult;
}

void DefaultTableColumns(TTableOptions& options, bool resultsAvailable)
{
    // A variable is ticked when its kind matches what is available: results with results, inputs
    // without. Variables count from 1 and the ticks from 0, hence v - 1.
    for (int v = 1; v <= TABLE_NODE_COLUMNS; ++v)
        options.NodeColumns[v - 1] = TableVariableIsResult(true, v) == resultsAvailable;
    for (int v = 1; v <= TABLE_LINK_COLUMNS; ++v)
        options.LinkColumns[v - 1] = TableVariableIsResult(false, v) == resultsAvailable;
}

QString TableVariableName(bool nodes, int variable, const QString& qualityCaption)
{
    // Variable 7 of nodes and 11 of links are the quality variables. An empty caption falls back
    // to the name in the variable table.
    const bool quality = nodes ? variable == 7 : variable == 11;
    if (quality && !qualityCaption.isEmpty()) return qualityCaption;
    return nodes ? NodeVarTable[variable].Caption : LinkVarTable[variable].Caption;
}

// ------------------------------------------------------------------------
// Building

void TTableData::Build(const TTableOptions& options, const QString& qualityCaption)
{
    options_ = options;
    quality_ = qualityCaption;
    columns_.clear();
    rows_.clear();
    // Cleared so that a series whose object is not found does not keep the object of the previous
    // build.
    seriesCategory_ = seriesIndex_ = -1;
    const bool nodes = options_.IsNodeTable();
    const int n = nodes ? TABLE_NODE_COLUMNS : TABLE_LINK_COLUMNS;
    for (int v = 1; v <= n; ++v)
        if (nodes ? options_.NodeColumns[v - 1] : options_.LinkColumns[v - 1]) columns_.push_back(v);
    // One buffer for each variable number, with slot 0 unused, so that buffers_[v] needs no
    // offset. Emptying them all is what makes the builders read again.
    buffers_.assign(n + 1, {});
    if (options_.IsNetworkTable())
        BuildNetworkRows();
    else if (options_.TableKind == tkNodeSeries || options_.TableKind == tkLinkSeries)
        BuildSeriesRows();
}

void TTableData::BuildNetworkRows()
{
    const bool nodes = options_.IsNodeTable();
    const int period = options_.ShownPeriod;
    // Every result variable that a column, a filter or the sort needs is read
    // once for the whole period.
    std::vector<int> needed = columns_;
    const int filters = options_.FilterCount();
    for (int f = 0; f < filters; ++f) needed.push_back(options_.Conditions[f].FilterColumn);
    if (options_.SortColumn > 0) needed.push_back(options_.SortColumn);
    const int first = FirstCategory(nodes);
    for (int v : needed) {
        if (v <= 0 || v >= static_cast<int>(buffers_.size()) || !TableVariableIsResult(nodes, v)) continue;
        auto& buffer = buffers_[v];
        // A filled buffer means the variable was already read, for instance as a column that is
        // also a filter, so duplicates in `needed` cost no second read.
        if (!buffer.empty() || !ResultsOpen()) continue;
        const int r = nodes ? NodeResultsVariable(v, first) : LinkResultsVariable(v, first);
        const int count = nodes ? Output.NodeCount : Output.LinkCount;
        buffer.resize(static_cast<std::size_t>(std::max(count, 0)));
        const bool ok = r > 0 && count > 0 &&
                        (nodes ? ReadNodeColumn(r, period, buffer.data()) : ReadLinkColumn(r, period, buffer.data()));
        // An empty buffer makes ObjectCellValue answer NO_VALUE for each object, so a failed read
        // shows as "#N/A" and not as zeros.
        if (!ok) buffer.clear();
    }

    // A numeric filter on a result compares the number its text shows; any
    // other filter compares the text itself.
    struct TPrepared {
        bool Numeric = false;
        float Operand = 0.0f;
    };
    std::array<TPrepared, MAX_FILTERS> prepared{};
    for (int f = 0; f < filters; ++f) {
        const TFilter& filter = options_.Conditions[f];
        const int v = filter.FilterColumn;
        // Link status is left out because its cell shows a name and not its code; the filter must
        // compare that name. TextToSingle also fills in the operand, which is thus parsed once and
        // not for each row.
        prepared[f].Numeric = TableVariableIsResult(nodes, v) && !(!nodes && v == STATUS_VARIABLE) &&
                              TextToSingle(filter.Operand, prepared[f].Operand);
    }
    auto passes = [&](int category, int index, int f) {
        const TFilter& filter = options_.Conditions[f];
        if (prepared[f].Numeric) {
            const float v = ObjectCellValue(category, index, filter.FilterColumn, period, -1);
            if (v != NO_VALUE) {
                const float shown = DisplayedNumber(v, Decimals(nodes, filter.FilterColumn));
                const float b = prepared[f].Operand;
                return Compare(filter.Comparison, shown < b ? -1 : (shown > b ? 1 : 0));
            }
        }
        // Reached by input properties, status, operands that are no number, and results without a
        // value. In the last case "#N/A" is compared as text, so it passes "Below 20" because '#'
        // sorts before '2'.
        return FilterPasses(ObjectCellText(category, index, filter.FilterColumn, period, -1), filter.Comparison,
                            filter.Operand);
    };
    std::size_t total = 0;
    for (int c = 0; c < 3; ++c) total += static_cast<std::size_t>(ProjectNet.Count(first + c));
    rows_.reserve(total);
    for (int c = 0; c < 3; ++c) {
        const int category = first + c;
        const int count = ProjectNet.Count(category);
        for (int i = 0; i < count; ++i) {
            bool keep = true;
            // Filters are joined by "and"; the first one that fails ends the test for this object.
            for (int f = 0; f < filters && keep; ++f) keep = passes(category, i, f);
            if (keep) rows_.push_back(PackRow(c, i));
        }
    }

    // Sorting: ascending by the sort variable's value, objects without one
    // last; outputs only while results are open.
    const int sortVar = options_.SortColumn;
    if (sortVar <= 0 || rows_.size() < 2) return;
    if (TableVariableIsResult(nodes, sortVar) && !ResultsOpen()) return;
    std::vector<float> keys(rows_.size());
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        const int category = first + static_cast<int>(rows_[r] >> 30);
        const int index = static_cast<int>(rows_[r] & 0x3FFFFFFFu);
        const float v = ObjectCellValue(category, index, sortVar, period, -1);
        keys[r] = v == NO_VALUE ? SORT_NO_VALUE : v;
    }
    std::vector<std::uint32_t> order(rows_.size());
    std::iota(order.begin(), order.end(), 0u);
    // The sort is stable, so objects with equal keys, including those without a value, stay in
    // category and index order. Positions are sorted instead of rows because the keys are looked
    // up by original position.
    std::stable_sort(order.begin(), order.end(), [&keys](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    std::vector<std::uint32_t> sorted(rows_.size());
    for (std::size_t r = 0; r < order.size(); ++r) sorted[r] = rows_[order[r]];
    rows_.swap(sorted);
}

void TTableData::BuildSeriesRows()
{
    const bool nodes = options_.IsNodeTable();
    int category = -1, index = -1;
    const bool found = nodes ? ProjectNet.LookupNode(options_.SeriesObject, category, index)
                             : ProjectNet.LookupLink(options_.SeriesObject, category, index);
    if (!found) return;
    seriesCategory_ = category;
    seriesIndex_ = index;
    // With no results open there are no periods and so no rows, even when only input properties
    // are ticked.
    const int periods = ResultsOpen() ? Output.PeriodCount : 0;
    const int z = ResultSlotOf(category, index);
    std::vector<int> needed = columns_;
    const int filters = options_.FilterCount();
    for (int f = 0; f < filters; ++f) needed.push_back(options_.Conditions[f].FilterColumn);
    for (int v : needed) {
        if (v <= 0 || v >= static_cast<int>(buffers_.size()) || !TableVariableIsResult(nodes, v)) continue;
        auto& buffer = buffers_[v];
        if (!buffer.empty() || periods <= 0) continue;
        const int r = nodes ? NodeResultsVariable(v, category) : LinkResultsVariable(v, category);
        buffer.resize(static_cast<std::size_t>(periods));
        const bool ok = r > 0 && (nodes ? ReadNodeHistory(z, r, 0, periods - 1, buffer.data())
                                        : ReadLinkHistory(z, r, 0, periods - 1, buffer.data()));
        // Unlike a network column, a failed history is filled with NO_VALUE: the cells still show
        // "#N/A", and a second mention of the variable finds the buffer filled and does not read
        // again.
        if (!ok) buffer.assign(static_cast<std::size_t>(periods), NO_VALUE);
    }
    for (int p = 0; p < periods; ++p) {
        bool keep = true;
        for (int f = 0; f < filters && keep; ++f) {
            const TFilter& filter = options_.Conditions[f];
            keep = FilterPasses(ObjectCellText(category, index, filter.FilterColumn, p, -1), filter.Comparison,
                                filter.Operand);
        }
        if (keep) rows_.push_back(static_cast<std::uint32_t>(p));
    }
}

// ------------------------------------------------------------------------
// Cells

float TTableData::ObjectCellValue(int category, int index, int variable, int period, int) const
{
    const bool nodes = options_.IsNodeTable();
    if (!TableVariableIsResult(nodes, variable))
        return nodes ? ReadNodeResult(variable, period, category, index)
                     : ReadLinkResult(variable, period, category, index);
    if (variable >= static_cast<int>(buffers_.size())) return NO_VALUE;
    const std::vector<float>& buffer = buffers_[variable];
    // Network tables hold the period by result slot, series by period.
    const int at = options_.IsNetworkTable() ? ResultSlotOf(category, index) : period;
    if (at < 0 || at >= static_cast<int>(buffer.size())) return NO_VALUE;
    const float v = buffer[static_cast<std::size_t>(at)];
    // Infinities and NaN count as no value, which also keeps NaN out of the result sort keys,
    // where it would break the ordering std::stable_sort requires.
    return std::isfinite(v) ? v : NO_VALUE;
}

QString TTableData::ObjectCellText(int category, int index, int variable, int period, int column) const
{
    const bool nodes = options_.IsNodeTable();
    if (!TableVariableIsResult(nodes, variable))
        return nodes ? NodeResultText(variable, period, category, index)
                     : LinkResultText(variable, period, category, index);
    const float v = ObjectCellValue(category, index, variable, period, column);
    // Tested before NO_VALUE, so a missing status also goes to LinkStatusText and does not become
    // "#N/A" here.
    if (!nodes && variable == STATUS_VARIABLE) return LinkStatusText(v);
    if (v == NO_VALUE) return NotAvailable;
    return ResultValueText(v, Decimals(nodes, variable));
}

int TTableData::RowCategory(int row) const
{
    if (!options_.IsNetworkTable() || row < 0 || row >= RowCount()) return -1;
    return FirstCategory(options_.IsNodeTable()) + static_cast<int>(rows_[row] >> 30);
}

int TTableData::RowIndex(int row) const
{
    if (!options_.IsNetworkTable() || row < 0 || row >= RowCount()) return -1;
    return static_cast<int>(rows_[row] & 0x3FFFFFFFu);
}

bool TTableData::RowObjectExists(int row) const
{
    // Rows hold positions from the last build, so they are checked against the present count
    // before the model is asked for the object.
    if (!options_.IsNetworkTable()) return seriesCategory_ < 0 || seriesIndex_ < ProjectNet.Count(seriesCategory_);
    const int category = RowCategory(row);
    return category >= 0 && RowIndex(row) < ProjectNet.Count(category);
}

QString TTableData::CellText(int row, int column) const
{
    if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount() || !RowObjectExists(row)) return {};
    if (options_.IsNetworkTable())
        return ObjectCellText(RowCategory(row), RowIndex(row), columns_[column], options_.ShownPeriod, column);
    return ObjectCellText(seriesCategory_, seriesIndex_, columns_[column], static_cast<int>(rows_[row]), column);
}

float TTableData::CellValue(int row, int column) const
{
    if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount() || !RowObjectExists(row))
        return NO_VALUE;
    if (options_.IsNetworkTable())
        return ObjectCellValue(RowCategory(row), RowIndex(row), columns_[column], options_.ShownPeriod, column);
    return ObjectCellValue(seriesCategory_, seriesIndex_, columns_[column], static_cast<int>(rows_[row]), column);
}

QString TTableData::RowLabel(int row) const
{
    if (row < 0 || row >= RowCount() || !RowObjectExists(row)) return {};
    if (options_.IsNetworkTable()) {
        const int category = RowCategory(row);
        return QString(RowPrefixes[category]) + ProjectNet.IdAt(category, RowIndex(row));
    }
    // Computed in 64 bits so that a late period times the step cannot overflow an int. A start of
    // 3600 s and a step of 5400 s put period 1 at 9000 s, or 150 minutes, labelled "2:30 ".
    const long long seconds = static_cast<long long>(Output.ReportStart) +
                              static_cast<long long>(rows_[row]) * Output.ReportStep;
    const long long minutes = seconds / 60;
    return QString::asprintf("%lld:%.2lld ", minutes / 60, minutes % 60);
}

QString TTableData::Caption() const
{
    switch (options_.TableKind) {
    case tkNodes:
    case tkLinks: {
        QString caption = options_.TableKind == tkNodes ? "Network Table - Nodes" : "Network Table - Links";
        // The period is named only when there is more than one to tell apart.
        if (ResultsAvailable && ResultsOpen() && Output.PeriodCount > 1)
            caption += " at " + PeriodLabel(options_.ShownPeriod);
        return caption;
    }
    case tkNodeSeries: return "Time Series Table - Node " + options_.SeriesObject;
    case tkLinkSeries: return "Time Series Table - Link " + options_.SeriesObject;
    default: return {};
    }
}

QString TTableData::Heading(int column) const
{
    const bool nodes = options_.IsNodeTable();
    if (column < 0) {
        if (!options_.IsNetworkTable()) return " Time\r Hours";
        return nodes ? "\r Node ID" : "\r Link ID";
    }
    if (column >= ColumnCount()) return {};
    const int v = columns_[column];
    return TableVariableName(nodes, v, quality_) + "\r" + Units(nodes, v);
}

QString TTableData::SummaryText() const
{
    QString text = QString::number(RowCount()) + " items with";
    for (const QString& line : options_.ConditionLines) text += "\n" + line;
    return text;
}

QString TTableData::CopyText(const QString& title, const std::vector<int>& rows) const
{
    // Pads short texts but does not cut long ones, so an overlong ID shifts its line while the
    // tabs still separate the fields.
    auto field = [](const QString& text, int width) { return text.leftJustified(width, ' '); };
    QString out;
    out += title + "\n";
    out += Caption() + "\n";
    // Each heading holds two lines parted by a CR; pass 0 takes the names and pass 1 the units.
    // The ID heading starts with a CR, so it appears on the second line.
    for (int line = 0; line < 2; ++line) {
        out += field(Heading(-1).section('\r', line, line), 24);
        for (int c = 0; c < ColumnCount(); ++c) out += "\t" + field(Heading(c).section('\r', line, line), 16);
        out += "\n";
    }
    auto writeRow = [&](int r) {
        out += field(RowLabel(r), 24);
        for (int c = 0; c < ColumnCount(); ++c) out += "\t" + field(CellText(r, c), 16);
        out += "\n";
    };
    // An empty list means the whole table, so a caller with nothing selected gets every row.
    if (rows.empty())
        for (int r = 0; r < RowCount(); ++r) writeRow(r);
    else
        for (int r : rows) writeRow(r);
    return out;
}

std::vector<int> TablePageColumns(int labelWidth, const std::vector<int>& columnWidths, int pageWidth)
{
    std::vector<int> starts;
    const int n = static_cast<int>(columnWidths.size());
    int c = 0;
    // With a label of 100, columns of 60, 60 and 60 and a page of 250, the first page reaches 220
    // and a third column would make 280, so the pages start at columns 0 and 2.
    while (c < n) {
        starts.push_back(c);
        int used = labelWidth + columnWidths[c];
        ++c;  // a page holds at least one data column
        while (c < n && used + columnWidths[c] <= pageWidth) used += columnWidths[c++];
    }
    // A table without data columns still gets one page, for its labels.
    if (starts.empty()) starts.push_back(0);
    return starts;
}
