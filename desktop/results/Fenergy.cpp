/*
 * Builds the energy figures of the pumps as ready-made text and shows, copies and prints that text
 * as a table or a bar chart. BuildEnergyReport reads the results into a TEnergyReport; the table,
 * the bars, the copied text and the printed table are then all derived from the copy kept in
 * report_. UpdateEnergyReport is the refresh path, and its order matters: FillEnergyTable replaces
 * report_, which FillEnergyChart then reads. The constructor registers this refresh as a results
 * view and the destructor removes it. ShowEnergyReport relies on the file-level instance pointer
 * to reuse an open window.
 */
#include "Fenergy.h"

#include "ChartDlg.h"
#include "Dgrouped.h"
#include "Udialogs.h"
#include "Uinifile.h"
#include "Umapoutput.h"
#include "Uoutput.h"
#include "Uutils.h"
#include "Xprinter.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QHeaderView>
#include <QMdiArea>
#include <QPainter>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Does not own the window: the constructor sets it and the destructor clears it, so it is null
// once the window is gone.
TEnergyForm* instance = nullptr;

// Figure cells look the same selected or not: black text on their colour.
class TPlainSelection : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Only the drawing state of this cell is changed; the row stays selected in the view.
        option->state &= ~QStyle::State_Selected;
    }
};

// The two arrays run in parallel, one entry per column. Entry 0 is the pump name, and entries 1 to
// 6 follow the order of the six values that ReadPumpEnergy delivers. Entry 3 of the bottom line is
// only a default, as BuildEnergyReport sets it by the unit system.
const std::array<const char*, 7> HeadTop = {" ", "Percent", "Average", "Kw-hr", "Average", "Peak", "Cost"};
const std::array<const char*, 7> HeadBottom = {" Pump", "Utilization", "Efficiency", "/Mgal", "Kwatts",
                                               "Kwatts", "/day"};
constexpr int FirstColumnWidth = 112;
constexpr int ColumnWidth = 72;

// Two decimals at seven significant digits, scientific beyond.
QString Figure(float value) { return ResultValueText(value, 2); }

}  // namespace

// Rows keeps a fixed order that the chart and the printout index into: the pumps first, then the
// two cost rows. With 3 pumps there are 5 rows, the total at index 3 and the demand charge at
// index 4, so PumpRows is also the index of the first cost row.
TEnergyReport BuildEnergyReport()
{
    TEnergyReport report;
    for (int c = 0; c < 7; ++c) {
        report.HeadTop[c] = HeadTop[c];
        report.HeadBottom[c] = HeadBottom[c];
    }
    report.HeadBottom[3] = UnitBase == ubSI ? "/m3" : "/Mgal";
    const int pumps = ProjectNet.Count(ocPump);
    report.PumpRows = pumps;
    report.Rows.reserve(static_cast<std::size_t>(pumps) + 2);
    // Summed from the values as read, not from the rounded cells, so the total can differ in the
    // last digit from the sum of the costs displayed.
    double total = 0.0;
    for (int i = 0; i < pumps; ++i) {
        std::array<QString, 7> row;
        row[0] = ProjectNet.IdAt(ocPump, i);
        // A negative slot means the pump has no place in the results. It is tested first so that
        // the reader is not called with it.
        const int z = ProjectNet.LinkAt(ocPump, i)->ResultSlot;
        std::array<float, 6> values{};
        float following = 0.0f;
        if (z < 0 || !ReadPumpEnergy(z, values, following)) {
            for (int c = 1; c < 7; ++c) row[c] = "#N/A";
        } else {
            // Column c shows values[c - 1], so the cost in column 6 is values[5], the one added to
            // the total. A pump marked "#N/A" adds nothing.
            for (int c = 1; c < 7; ++c) row[c] = Figure(values[c - 1]);
            total += values[5];
        }
        report.Rows.push_back(row);
    }
    // The demand charge is the value after the last energy record of the
    // file, whatever became of the project's pump list since the run.
    const float charge = ResultsOpen() ? ReadDemandCharge() : 0.0f;
    // Only cells 0 and 6 of these rows are filled. The others stay empty strings, which the table
    // and the copied text take as they are.
    std::array<QString, 7> totalRow, chargeRow;
    totalRow[0] = "Total Cost";
    totalRow[6] = Figure(static_cast<float>(total));
    chargeRow[0] = "Demand Charge";
    chargeRow[6] = Figure(charge);
    report.Rows.push_back(totalRow);
    report.Rows.push_back(chargeRow);
    return report;
}

std::array<QString, 6> EnergyChartItems(const TEnergyReport& report)
{
    // The order is that of table columns 1 to 6 and of the radio button ids 0 to 5. Only item 2
    // depends on the report: under SI units it reads "Kw-hr/m3".
    return {"Utilization", "Efficiency", "Kw-hr" + report.HeadBottom[3], "Average Kw", "Peak Kw", "Cost/day"};
}

std::vector<TEnergyBar> EnergyBars(const TEnergyReport& report, int item)
{
    std::vector<TEnergyBar> bars;
    // Item 2 reads column 3. Items -1 and 6 give k = 0 and k = 7, outside the figure columns, and
    // return no bars.
    const int k = item + 1;
    if (k < 1 || k > 6) return bars;
    // Stopping at PumpRows keeps the total and the demand charge out of the chart.
    for (int i = 0; i < report.PumpRows; ++i) {
        const auto& row = report.Rows[static_cast<std::size_t>(i)];
        float utilisation = 0.0f, value = 0.0f;
        // The numbers are read back from the table's text, so a bar has the rounded value the
        // table shows. A utilisation that rounds to "0.00" reads as zero and its pump gets no bar.
        TextToSingle(row[1], utilisation);
        if (utilisation > 0.0f && TextToSingle(row[k], value)) bars.push_back({row[0], value});
    }
    return bars;
}

QString EnergyCopyText(const TEnergyReport& report, const QString& title, const QString& caption)
{
    auto line = [](const std::array<QString, 7>& cells) {
        QStringList fields;
        // leftJustified pads but does not cut: a cell longer than 16 characters is kept whole and
        // the tab still separates it from the next.
        for (const QString& cell : cells) fields << cell.leftJustified(16, ' ');
        return fields.join('\t') + "\n";
    };
    QString text = title + "\n" + caption + "\n" + " \n";
    text += line(report.HeadTop);
    text += line(report.HeadBottom);
    for (const auto& row : report.Rows) text += line(row);
    return text;
}

// ------------------------------------------------------------------------
// Window

TEnergyForm::TEnergyForm(QWidget* parent) : QWidget(parent)
{
    // Taken over without a check, so keeping to one window is up to the caller; ShowEnergyReport
    // asks Instance() first.
    instance = this;
    setWindowTitle("Energy Report");
    setProperty("HelpContext", 268);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pages_ = new QTabWidget(this);
    layout->addWidget(pages_);

    grid_ = new QTableWidget(0, 7);
    grid_->setObjectName("StringGrid1");
    grid_->verticalHeader()->hide();
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setItemDelegate(new TPlainSelection(grid_));
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid_->horizontalHeader()->setDefaultSectionSize(ColumnWidth);
    // Two heading lines: the default row height and one more font height.
    grid_->horizontalHeader()->setFixedHeight(grid_->verticalHeader()->defaultSectionSize()
                                              + grid_->fontMetrics().height());
    // Comes after the default section size, since this column departs from it.
    grid_->setColumnWidth(0, FirstColumnWidth);
    // The base colour shows through in the name column, whose cells get no background of their
    // own; the figure cells are given one in FillEnergyTable.
    QPalette palette = grid_->palette();
    palette.setColor(QPalette::Base, QApplication::palette().color(QPalette::Button));
    grid_->setPalette(palette);
    pages_->addTab(grid_, "Table");

    auto* chartPage = new QWidget;
    auto* row = new QHBoxLayout(chartPage);
    auto* itemsBox = new QWidget;
    auto* itemsLayout = new QVBoxLayout(itemsBox);
    items_ = new QButtonGroup(this);
    // report_ is still empty here, so the names come from a report built just for them.
    // FillEnergyTable renews the one name that depends on the units.
    const std::array<QString, 6> names = EnergyChartItems(BuildEnergyReport());
    for (int k = 0; k < 6; ++k) {
        auto* button = new QRadioButton(names[k]);
        // The button id is the item index, which ChartItem returns and EnergyBars takes.
        items_->addButton(button, k);
        itemsLayout->addWidget(button);
    }
    itemsLayout->addStretch();
    row->addWidget(itemsBox);
    chart_ = new QChart;
    chart_->legend()->hide();
    // This one series lives as long as the chart, which owns it; FillEnergyChart only exchanges
    // its bar set.
    series_ = new QBarSeries;
    chart_->addSeries(series_);
    chartView_ = new QChartView(chart_);
    chartView_->setObjectName("Chart1");
    chartView_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(chartView_, &QWidget::customContextMenuRequested, this, &TEnergyForm::EditChart);
    row->addWidget(chartView_, 1);
    pages_->addTab(chartPage, "Chart");
    items_->button(2)->setChecked(true);
    connect(items_, &QButtonGroup::idClicked, this, [this] { FillEnergyChart(); });
    pages_->setCurrentIndex(0);
    // Registered after the widgets are made, because the callback fills them. The form is still
    // blank at this point and needs UpdateEnergyReport to show anything.
    viewId_ = RegisterResultsView([this] { UpdateEnergyReport(); });
    resize(560, 320);
}

TEnergyForm::~TEnergyForm()
{
    // The registered callback holds this form's pointer, so it has to go before the form does.
    UnregisterResultsView(viewId_);
    // Leaves the pointer alone if another form has since taken it over.
    if (instance == this) instance = nullptr;
}

TEnergyForm* TEnergyForm::Instance() { return instance; }

void TEnergyForm::UpdateEnergyReport()
{
    FillEnergyTable();
    FillEnergyChart();
}

void TEnergyForm::FillEnergyTable()
{
    report_ = BuildEnergyReport();
    // The unit system may have changed since the buttons were made, and item 2 carries the unit.
    items_->button(2)->setText(EnergyChartItems(report_)[2]);
    QStringList headings;
    for (int c = 0; c < 7; ++c) headings << report_.HeadTop[c] + "\n" + report_.HeadBottom[c];
    // This call creates the header items; before it, horizontalHeaderItem(0) in the next line
    // would be null.
    grid_->setHorizontalHeaderLabels(headings);
    grid_->horizontalHeaderItem(0)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid_->setRowCount(static_cast<int>(report_.Rows.size()));
    const QBrush figureBack = QApplication::palette().brush(QPalette::ToolTipBase);
    for (int r = 0; r < grid_->rowCount(); ++r)
        for (int c = 0; c < 7; ++c) {
            // The table takes ownership in setItem and deletes the item that was in the cell, so a
            // refill does not leak.
            auto* item = new QTableWidgetItem(report_.Rows[static_cast<std::size_t>(r)][c]);
            if (c == 0) {
                item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
            } else {
                item->setTextAlignment(Qt::AlignRight | Qt::AlignTop);
                item->setBackground(figureBack);
            }
            // Fixed to black to go with the cells' own colours, whatever the palette's text colour
            // is.
            item->setForeground(Qt::black);
            grid_->setItem(r, c, item);
        }
    if (grid_->rowCount() > 0) grid_->selectRow(0);
    grid_->viewport()->update();
}

void TEnergyForm::FillEnergyChart()
{
    const int item = ChartItem();
    const std::array<QString, 6> names = EnergyChartItems(report_);
    chart_->setTitle(names[static_cast<std::size_t>(item)]);
    // Deletes the previous bar set along with its bars, so the set made below is the only one.
    series_->clear();
    // The axes are made anew on each fill. removeAxis hands ownership back to the caller, hence
    // the delete; axes() returns a list by value, so removing inside the loop is sound.
    for (QAbstractAxis* axis : chart_->axes()) {
        chart_->removeAxis(axis);
        delete axis;
    }
    bars_ = EnergyBars(report_, item);
    auto* set = new QBarSet(names[static_cast<std::size_t>(item)]);
    set->setColor(Qt::red);
    set->setBorderColor(Qt::red);
    QStringList labels;
    double top = 0.0;
    for (const TEnergyBar& bar : bars_) {
        *set << bar.Value;
        labels << bar.Label;
        top = std::max(top, bar.Value);
    }
    series_->append(set);
    series_->setLabelsVisible(false);
    auto* x = new QBarCategoryAxis;
    x->append(labels);
    x->setTitleText("Pump");
    x->setLabelsAngle(-90);
    x->setMinorGridLineVisible(false);
    auto* y = new QValueAxis;
    // Leaves a tenth of headroom: a highest bar of 50 gives an axis from 0 to 55. Without bars, or
    // with none above zero, the range is 0 to 1, so that it does not collapse to nothing.
    y->setRange(0.0, top > 0.0 ? top * 1.1 : 1.0);
    y->setMinorTickCount(0);
    QFont title = x->titleFont();
    title.setBold(Preferences.BoldFonts);
    x->setTitleFont(title);
    y->setTitleFont(title);
    x->setLabelsFont(title);
    y->setLabelsFont(title);
    // Both axes must belong to the chart before the series can be attached to them.
    chart_->addAxis(x, Qt::AlignBottom);
    chart_->addAxis(y, Qt::AlignLeft);
    series_->attachAxis(x);
    series_->attachAxis(y);
}

void TEnergyForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        ShowToolHelp(268, this);
        return;
    }
    // Other keys go to the base class, which lets them travel on to the parent widget.
    QWidget::keyPressEvent(event);
}

void TEnergyForm::EditChart() { EditChartOptions(*chart_, false, this); }

bool TEnergyForm::TablePageShown() const { return pages_->currentIndex() == 0; }

void TEnergyForm::ShowPage(int page) { pages_->setCurrentIndex(page); }

void TEnergyForm::ChooseChartItem(int item)
{
    // setChecked does not raise idClicked, so the chart is filled explicitly below. An item
    // without a button leaves the choice as it was.
    if (QAbstractButton* button = items_->button(item)) button->setChecked(true);
    FillEnergyChart();
}

// checkedId is -1 when no button is checked; that becomes item 0, so the result can index the item
// names.
int TEnergyForm::ChartItem() const { return std::max(items_->checkedId(), 0); }

QString TEnergyForm::CopyText() const
{
    return EnergyCopyText(report_, ProjectNet.Options.Title, windowTitle());
}

void TEnergyForm::CopyTo(const TCopyChoice& choice)
{
    // The global CopyText needs its "::" because the member of the same name hides it.
    if (choice.Format == TCopyFormat::Text) {
        ::CopyText(choice, CopyText());
        return;
    }
    // A view without an area would give an empty picture, so a fixed size stands in.
    const QSize size = chartView_->size().isEmpty() ? QSize(640, 400) : chartView_->size();
    CopyPicture(choice, size, [this, size](QPainter& painter) {
        chart_->scene()->render(&painter, QRectF(QPointF(0, 0), size), chart_->sceneBoundingRect());
    });
}

void TEnergyForm::Print(TPrintControl& printer, int destination)
{
    printer.SetDestination(destination);
    printer.SetJobTitle(windowTitle());
    printer.BeginJob();
    printer.SetFont("Times New Roman", 11);
    const double width = printer.PageWidthInches() - printer.LeftMargin() - printer.RightMargin();
    printer.PrintCenter(windowTitle());
    printer.NextLine();
    printer.NextLine();
    printer.NextLine();
    if (TablePageShown()) {
        // Seven equal columns, none wider than an inch, centred as a block. With 10 inches between
        // the margins the columns are 1 inch and start 1.5 inches in; with 6.5 inches they are
        // about 0.93 inch and fill the width.
        const double column = std::min(width / 7.0, 1.0);
        const double left = printer.LeftMargin() + (width - 7.0 * column) / 2.0;
        printer.BeginTable(7);
        printer.SetTableFont("Times New Roman", 11);
        for (int c = 1; c <= 7; ++c) {
            // The printer counts columns from 1 and the report from 0, hence the c - 1 here and
            // the c + 1 for the cells below.
            printer.SetColumn(c, column, left + (c - 1) * column);
            printer.SetColumnAlignment(c, c == 1 ? jLeft : jCenter);
            printer.SetColumnHeading(c, 1, report_.HeadTop[c - 1].trimmed());
            printer.SetColumnHeading(c, 2, report_.HeadBottom[c - 1].trimmed());
        }
        printer.StartTableRows();
        for (int r = 0; r < report_.PumpRows; ++r) {
            const auto& row = report_.Rows[static_cast<std::size_t>(r)];
            printer.PrintCellLeft(1, row[0]);
            for (int c = 1; c < 7; ++c) printer.PrintCellCenter(c + 1, row[c]);
            printer.EndTableRow(r == report_.PumpRows - 1);
        }
        printer.EndTablePart();
        printer.NextLine();
        // The cost rows form a second table without headings. It repeats the column positions of
        // the first, so the amounts in column 7 stand under the pumps' costs.
        printer.BeginTable(7);
        printer.SetTableFont("Times New Roman", 11);
        for (int c = 1; c <= 7; ++c) {
            printer.SetColumn(c, column, left + (c - 1) * column);
            printer.SetColumnAlignment(c, c == 1 ? jLeft : jCenter);
        }
        printer.StartTableRows();
        // Starts at the first row after the pumps and prints only the two cells that are filled.
        for (std::size_t r = static_cast<std::size_t>(report_.PumpRows); r < report_.Rows.size(); ++r) {
            printer.PrintCellLeft(1, report_.Rows[r][0]);
            printer.PrintCellCenter(7, report_.Rows[r][6]);
            printer.EndTableRow(r + 1 == report_.Rows.size());
        }
        printer.EndTablePart();
    } else {
        // The chart at its shown proportions, as large as the page allows.
        const QSize size = chartView_->size().isEmpty() ? QSize(640, 400) : chartView_->size();
        // Twice the view's size in pixels, for a finer print. The image starts with undefined
        // pixels, so it is filled before the scene is drawn on it.
        QImage image(size * 2, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            // The inner block ends the painter before the image is used.
            QPainter painter(&image);
            chart_->scene()->render(&painter, QRectF(QPointF(0, 0), image.size()), chart_->sceneBoundingRect());
        }
        const double top = printer.CurrentY();
        // At least half an inch, so the height stays positive even when the heading ends near the
        // bottom of the page.
        const double room = std::max(printer.BottomLimit() - top, 0.5);
        const double aspect = double(size.height()) / size.width();
        // Fits the width first, then the height if needed. A 640 by 400 view has aspect 0.625: on
        // 6.5 inches it would be about 4.06 high, and with room for only 3 it becomes 3 high and
        // 4.8 wide.
        double w = width, h = width * aspect;
        if (h > room) {
            h = room;
            w = h / aspect;
        }
        const double x = printer.LeftMargin() + (width - w) / 2.0;
        printer.StretchImage(image, top, x, top + h, x + w);
    }
    printer.EndJob();
}

TEnergyForm* ShowEnergyReport(const std::function<void(QWidget*)>& addWindow)
{
    // Counts the pumps of the results, not those of the project, which may have been edited since
    // the run.
    if (Output.PumpCount == 0) {
        ShowInfo("Cannot generate an Energy Report. Network contains no pumps.");
        return nullptr;
    }
    if (TEnergyForm* form = TEnergyForm::Instance()) {
        // Inside an MDI area the subwindow is what must be shown and raised; otherwise the form is
        // its own frame.
        QWidget* frame = qobject_cast<QMdiSubWindow*>(form->parentWidget()) ? form->parentWidget() : form;
        frame->showNormal();
        frame->raise();
        if (auto* sub = qobject_cast<QMdiSubWindow*>(frame); sub && sub->mdiArea())
            sub->mdiArea()->setActiveSubWindow(sub);
        form->setFocus();
        return form;
    }
    // Made without a parent: addWindow receives the form to place it, and without that function it
    // opens as a window of its own.
    auto* form = new TEnergyForm;
    if (addWindow) addWindow(form);
    else form->show();
    // The constructor leaves the table and chart empty, so a new window needs this first fill;
    // later ones come through the results view.
    form->UpdateEnergyReport();
    return form;
}
