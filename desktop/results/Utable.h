// Utable: the contents of a result table, headless.
//
// A table lists either every node or link at one period (a network table)
// or every period of one node or link (a time series). TTableOptions says
// which, with the chosen columns, the sort column and up to ten filters;
// TTableData builds the rows from it: the objects (or periods) that pass
// every filter, sorted when asked, and one float buffer per result column
// read with one column read (network tables) or one history read (time
// series). Cell texts are made only when asked for, so a table of a million
// rows holds no string per cell. Values come from the results reader
// (Uoutput) and the model; nothing here touches a widget.
#ifndef UTABLE_H
#define UTABLE_H

#include "Uglobals.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

constexpr int MAX_FILTERS = 10;
constexpr int TABLE_NODE_COLUMNS = 7;   // node variables 1..7
constexpr int TABLE_LINK_COLUMNS = 12;  // link variables 1..12

enum TTableKind : int {
    tkNone = 0,        // a new table being chosen
    tkNodes = 1,       // every node at a period
    tkLinks = 2,       // every link at a period
    tkNodeSeries = 3,  // every period of a node
    tkLinkSeries = 4   // every period of a link
};

// The relations of a filter and their captions.
enum TComparison : std::uint8_t { cmpBelow = 0, cmpEqual = 1, cmpAbove = 2 };
extern const std::array<const char*, 3> ComparisonNames;  // "Below", "Equal To", "Above"

struct TFilter {
    std::int32_t FilterColumn = -1;  // the variable's number (1..), -1: no filter
    std::uint8_t Comparison = cmpBelow;
    QString Operand;
};

struct TTableOptions {
    int TableKind = tkNone;
    int ShownPeriod = 0;
    QString SeriesObject;
    int SortColumn = 0;  // the sort variable's number, 0 none
    std::array<bool, TABLE_NODE_COLUMNS> NodeColumns{};
    std::array<bool, TABLE_LINK_COLUMNS> LinkColumns{};
    // The filters in order; the first unused one has FilterColumn -1.
    std::array<TFilter, MAX_FILTERS> Conditions;
    QStringList ConditionLines;

    bool IsNodeTable() const { return TableKind == tkNodes || TableKind == tkNodeSeries; }
    bool IsNetworkTable() const { return TableKind == tkNodes || TableKind == tkLinks; }
    int FilterCount() const;
};

// Whether a cell's display text passes a filter: numerically when both
// texts read as numbers, else by an ordinal, case-sensitive comparison of
// the texts (so "#N/A" sorts before any digit).
bool FilterPasses(const QString& text, int comparison, const QString& operand);

// Whether a table variable (node 1..7, link 1..12) is a computed result.
bool TableVariableIsResult(bool nodes, int variable);
// The column ticks a new table starts with: the results when results are
// available, else the input properties.
void DefaultTableColumns(TTableOptions& options, bool resultsAvailable);
// A variable's name as the table shows it; the quality variables take the
// quality caption given (for example the chemical's name).
QString TableVariableName(bool nodes, int variable, const QString& qualityCaption);

// The rows and columns of one table.
class TTableData {
public:
    // Builds the rows (filters, sort) and the column buffers. qualityCaption
    // names the quality column.
    void Build(const TTableOptions& options, const QString& qualityCaption = "Quality");

    const TTableOptions& Options() const { return options_; }
    int RowCount() const { return static_cast<int>(rows_.size()); }
    // Data columns (the label column not counted).
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    int ColumnVariable(int column) const { return columns_[column]; }

    // "Network Table - Nodes at 6:00 Hrs", "Time Series Table - Link P1".
    QString Caption() const;
    // Headings: column -1 is the label column ("\r Node ID", " Time\r Hours"),
    // the others name CR units.
    QString Heading(int column) const;
    // "Junc J1", "Pipe P1", or the period's time "6:00 ".
    QString RowLabel(int row) const;
    // The display text of a cell (the results reader's text).
    QString CellText(int row, int column) const;
    // The numeric value of a cell (NO_VALUE when it has none).
    float CellValue(int row, int column) const;
    // Whether the row's object is still in the project (objects deleted
    // since the last build show empty rows until the next one).
    bool RowObjectExists(int row) const;
    // The object of a network table's row (category, index), or -1.
    int RowCategory(int row) const;
    int RowIndex(int row) const;
    // The series object (category, index), -1 when it is not there.
    int SeriesCategory() const { return seriesCategory_; }
    int SeriesIndex() const { return seriesIndex_; }

    // The filter summary: the row count, " items with", a line break and the
    // filter lines.
    QString SummaryText() const;

    // The text of a copy: the title, the caption, the two heading lines,
    // then the rows given (every row when empty), labels "%-24s", values
    // a tab and "%-16s", lines ended by a line feed.
    QString CopyText(const QString& title, const std::vector<int>& rows) const;

private:
    void BuildNetworkRows();
    void BuildSeriesRows();
    QString ObjectCellText(int category, int index, int variable, int period, int column) const;
    float ObjectCellValue(int category, int index, int variable, int period, int column) const;

    TTableOptions options_;
    QString quality_;
    std::vector<int> columns_;  // variable numbers
    // Network tables: each row packs the category (high 3 bits of the
    // kind's three) and the index; time series: the period.
    std::vector<std::uint32_t> rows_;
    // By variable number: a network table's column of the period (by result
    // slot), a time series' history of its object (by period); empty for
    // input properties.
    std::vector<std::vector<float>> buffers_;
    int seriesCategory_ = -1;
    int seriesIndex_ = -1;
};

// How the columns of a table are spread over pages: the label column on
// every page, then as many data columns as fit the width. Returns the first
// data column of each page.
std::vector<int> TablePageColumns(int labelWidth, const std::vector<int>& columnWidths, int pageWidth);

#endif
