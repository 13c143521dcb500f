/*
 * Shows a results table in a grid, with its summary lines below when filters are set. RefreshTable
 * is the centre: it builds the table data from the options, resets the model that reads them and
 * then adapts titles, widths and summary. It runs on construction, after the options change and
 * whenever the registered results view is called. The model holds only a reference to the window's
 * data, so the window must keep that alive longer than the grid. Copying and printing read the
 * same data and not the grid's cells.
 */
#include "Ftable.h"

#include "Dtable.h"
#include "Fbrowser.h"
#include "Udialogs.h"
#include "Umapoutput.h"
#include "Uoutput.h"
#include "Xprinter.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QPalette>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int ColumnWidth = 80;       // pixels, every value column and a series' label column
constexpr int LabelCharacters = 21;   // a network table's label column, in average characters

// Headings separate their lines with a carriage return, which Print splits on; the header view
// needs a line feed to break them.
QString HeadingLines(const QString& heading)
{
    QString text = heading;
    text.replace('\r', '\n');
    return text;
}
}  // namespace

// ------------------------------------------------------------------------
// Model

TTableModel::TTableModel(const TTableData& data, QObject* parent) : QAbstractTableModel(parent), data_(data) {}

// The data have been rebuilt behind the model's reference by the time this is called; the reset
// makes the view ask for counts and cells again.
void TTableModel::Reload()
{
    beginResetModel();
    endResetModel();
}

int TTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : data_.RowCount(); }

int TTableModel::columnCount(const QModelIndex& parent) const
{
    // One more than the data have, for the row labels in column 0. A table has no child rows,
    // hence 0 for a valid parent.
    return parent.isValid() ? 0 : data_.ColumnCount() + 1;
}

QVariant TTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    if (index.column() == 0) {
        // The row label.
        if (role == Qt::DisplayRole) return data_.RowLabel(index.row());
        if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        return {};
    }
    switch (role) {
    // View column 1 is value column 0, so one is taken off.
    case Qt::DisplayRole: return data_.CellText(index.row(), index.column() - 1);
    case Qt::TextAlignmentRole: return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::BackgroundRole: return QApplication::palette().brush(QPalette::ToolTipBase);
    case Qt::ForegroundRole: return QApplication::palette().brush(QPalette::ToolTipText);
    default: return {};
    }
}

QVariant TTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The same shift turns section 0 into -1, the index under which the data keep the heading of
    // the label column.
    if (orientation != Qt::Horizontal) return {};
    // Column 0, the labels' heading, is left-aligned; the others centred.
    if (role == Qt::DisplayRole) return HeadingLines(data_.Heading(section - 1));
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(section == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    return {};
}

// ------------------------------------------------------------------------
// Window

TTableForm::TTableForm(const TTableOptions& options, QWidget* parent) : QWidget(parent), options_(options)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    grid_ = new QTableView(this);
    grid_->setObjectName("Grid");
    // Takes a reference to data_, which is still unbuilt here; RefreshTable fills it at the end of
    // the constructor.
    model_ = new TTableModel(data_, this);
    grid_->setModel(model_);
    grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setWordWrap(true);
    grid_->setStyleSheet("QTableView::item { padding-right: 2px; padding-left: 2px; }");
    // Column 0 holds the row labels; the view's own row header is not used.
    QHeaderView* rows = grid_->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(grid_->fontMetrics().height() + 4);
    rows->hide();
    QHeaderView* columns = grid_->horizontalHeader();
    columns->setDefaultSectionSize(ColumnWidth);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    // Room for two lines of heading, the number that Print sets as well.
    columns->setFixedHeight(2 * grid_->fontMetrics().height() + 8);
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right click opens the options directly instead of a menu.
    connect(grid_, &QWidget::customContextMenuRequested, this, [this] { EditOptions(); });
    connect(grid_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        // Clicks on values keep the grid's ordinary selection; only a label selects the row and
        // makes its object current in the browser.
        if (index.column() != 0) return;
        grid_->selectRow(index.row());
        RowLabelClicked(index.row());
    });
    connect(columns, &QHeaderView::sectionClicked, this, [this](int section) {
        if (section == 0) grid_->selectAll();
    });
    // A click on a row label selects its row, on the label column's
    // heading the whole table.
    layout->addWidget(grid_, 1);
    summary_ = new QListWidget(this);
    summary_->setObjectName("Summary");
    summary_->setMaximumHeight(4 * summary_->fontMetrics().height() + 8);
    layout->addWidget(summary_);
    // The callback captures this window, so the id is kept for the destructor to unregister it.
    viewId_ = RegisterResultsView([this] { RefreshTable(); });
    RefreshTable();
    resize(480, 360);
}

TTableForm::~TTableForm()
{
    // Unregistered first, so that no refresh can reach a window that is being taken apart.
    UnregisterResultsView(viewId_);
    // The grid reads the table data while it goes: it goes first.
    delete grid_;
}

// A series table's labels fit the width of a value column; a network table's need more, measured
// in the grid's font.
int TTableForm::LabelColumnWidth() const
{
    if (!data_.Options().IsNetworkTable()) return ColumnWidth;
    return LabelCharacters * grid_->fontMetrics().averageCharWidth();
}

// With 24 periods the valid ones are 0 to 23, so a shown period of 30 falls back to 0. The check
// needs open results, as the period count has no meaning otherwise.
void TTableForm::RefreshTable()
{
    // A period past the results (after a shorter run) shows the first one.
    if (options_.IsNetworkTable() && ResultsOpen() && options_.ShownPeriod >= Output.PeriodCount)
        options_.ShownPeriod = 0;
    TTableChoices choices = CurrentTableChoices();
    data_.Build(options_, choices.QualityCaption);
    // Must follow Build directly: the column widths below are set for the new column count, which
    // the view learns from this reset.
    model_->Reload();
    setWindowTitle(data_.Caption());
    // Once the window sits inside a container, the container's title follows the table's too.
    if (parentWidget()) parentWidget()->setWindowTitle(data_.Caption());
    grid_->setColumnWidth(0, LabelColumnWidth());
    for (int c = 1; c <= data_.ColumnCount(); ++c) grid_->setColumnWidth(c, ColumnWidth);
    summary_->clear();
    summary_->setVisible(options_.FilterCount() > 0);
    if (options_.FilterCount() > 0) summary_->addItems(data_.SummaryText().split('\n'));
}

bool TTableForm::EditOptions()
{
    TTableOptionsForm dialog(options_, CurrentTableChoices(), false, this);
    // The dialog works on its own options, so anything but an accepted result, 1, leaves the table
    // as it was.
    if (Dialogs().Exec(&dialog, "table-options") != 1) return false;
    options_ = dialog.Options();
    RefreshTable();
    return true;
}

// Returns each row once and in order, however its cells were picked: ranges covering rows 2 to 4
// and 3 to 5 give 2, 3, 4, 5. Sorting comes first because unique removes only neighbouring
// duplicates.
std::vector<int> TTableForm::SelectedRows() const
{
    std::vector<int> rows;
    const QItemSelection selection = grid_->selectionModel()->selection();
    for (const QItemSelectionRange& range : selection)
        for (int r = range.top(); r <= range.bottom(); ++r) rows.push_back(r);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

QString TTableForm::CopyText() const { return data_.CopyText(ProjectNet.Options.Title, SelectedRows()); }

// The leading :: picks the global function; the member of the same name, which makes the text,
// would hide it.
void TTableForm::CopyTo(const TCopyChoice& choice) { ::CopyText(choice, CopyText()); }

// Prints the table in parts, one page set for each group of value columns that fits the width,
// with the row labels repeated in every part. All rows of a part are printed before the next group
// starts.
void TTableForm::Print(TPrintControl& printer, int destination)
{
    // Widths in inches: the label column as 21 characters of the font, the
    // values 0.9 inch each.
    constexpr double LabelInches = 1.75, ValueInches = 0.9;
    printer.SetDestination(destination);
    printer.SetJobTitle(windowTitle());
    printer.BeginJob();
    printer.SetFont("Times New Roman", 11);
    const double left = printer.LeftMargin();
    const double width = printer.PageWidthInches() - printer.LeftMargin() - printer.RightMargin();
    // Widths go to TablePageColumns as whole hundredths of an inch: 175 for the labels, 90 for
    // each value and 650 for a usable width of 6.5 inches.
    std::vector<int> widths(static_cast<std::size_t>(data_.ColumnCount()), static_cast<int>(ValueInches * 100));
    const std::vector<int> pages = TablePageColumns(static_cast<int>(LabelInches * 100), widths,
                                                    static_cast<int>(width * 100));
    for (std::size_t page = 0; page < pages.size(); ++page) {
        if (page > 0) printer.NewPage();
        const int first = pages[page];
        // Each entry is the first value column of its part, so a part ends where the next begins
        // and the last one at the column count.
        const int last = page + 1 < pages.size() ? pages[page + 1] : data_.ColumnCount();
        printer.PrintCenter(data_.Caption());
        printer.NextLine();
        printer.NextLine();
        const int columns = 1 + std::max(last - first, 0);
        // Printer columns count from 1 and the labels take the first, so value column c becomes c
        // - first + 2. The loops below keep to the same limit as this call.
        printer.BeginTable(std::min(columns, MAX_TABLE_COLUMNS));
        printer.SetTableFont("Times New Roman", 11);
        printer.SetColumn(1, LabelInches, left);
        printer.SetColumnAlignment(1, jLeft);
        const QString label = data_.Heading(-1);
        printer.SetColumnHeading(1, 1, label.section('\r', 0, 0).trimmed());
        printer.SetColumnHeading(1, 2, label.section('\r', 1, 1).trimmed());
        for (int c = first; c < last && c - first + 2 <= MAX_TABLE_COLUMNS; ++c) {
            const int k = c - first + 2;
            // The third value column of a part starts 1.75 + 2 * 0.9 = 3.55 inches right of the
            // margin.
            printer.SetColumn(k, ValueInches, left + LabelInches + (c - first) * ValueInches);
            printer.SetColumnAlignment(k, jRight);
            const QString heading = data_.Heading(c);
            printer.SetColumnHeading(k, 1, heading.section('\r', 0, 0));
            printer.SetColumnHeading(k, 2, heading.section('\r', 1, 1));
        }
        printer.StartTableRows();
        const int rows = data_.RowCount();
        for (int r = 0; r < rows; ++r) {
            printer.PrintCellLeft(1, data_.RowLabel(r));
            for (int c = first; c < last && c - first + 2 <= MAX_TABLE_COLUMNS; ++c)
                printer.PrintCellRight(c - first + 2, data_.CellText(r, c));
            // The flag is true on the last row only.
            printer.EndTableRow(r == rows - 1);
        }
        printer.EndTablePart();
    }
    printer.EndJob();
}

void TTableForm::RowLabelClicked(int row)
{
    // A negative category marks a row with no object to show, and without an open browser the
    // click only selects the row.
    const int category = data_.RowCategory(row);
    if (category < 0) return;
    if (TBrowserForm* browser = BrowserForm()) browser->SetCurrentObject(category, data_.RowIndex(row));
}

// Returns nullptr if the selection dialog is not accepted. The new window has no parent at first:
// addWindow takes it over, or else it is shown on its own.
TTableForm* NewTableWindow(QWidget* parent, const std::function<void(QWidget*)>& addWindow)
{
    TTableOptions options;
    TTableOptionsForm dialog(options, CurrentTableChoices(), true, parent);
    if (Dialogs().Exec(&dialog, "table-select") != 1) return nullptr;
    auto* form = new TTableForm(dialog.Options());
    if (addWindow) addWindow(form);
    else form->show();
    // The constructor's refresh ran before there was a parent; this one also gives the title to a
    // container that addWindow may have put around the window.
    form->RefreshTable();
    return form;
}
