/*
 * Shows how computed results compare with measured calibration data, as a statistics text, a
 * correlation plot and a chart of means. SetCalibVariable() stores the variable and calls
 * UpdateCalibReport(), which reads the calibration file, has BuildCalibReport() work out figures_
 * and then refills the memo and both charts. Copying and printing draw on figures_ and the chart
 * on the shown page, so they match what is displayed. The window registers itself as a results
 * view, and that callback repeats the update with the same variable.
 */
#include "Fcalib.h"

#include "Dcalib1.h"
#include "Dcalib2.h"
#include "Fbrowser.h"
#include "Udialogs.h"
#include "Uinifile.h"
#include "Uglobals.h"
#include "Umapoutput.h"
#include "Uoutput.h"
#include "Xprinter.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFileInfo>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QPicture>
#include <QPlainTextEdit>
#include <QScatterSeries>
#include <QTabWidget>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Takes the colour as 0xRRGGBB: 0xFF8000 gives red 255, green 128 and blue 0.
QColor Rgb(unsigned rgb)
{
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// A cross of pen width 2 in the series' colour, the locations' pointer.
QImage CrossMarker(const QColor& color)
{
    // The side of 11 pixels equals the marker size set in BuildCharts(); change the two together.
    // The background is transparent so that overlapping crosses stay visible.
    QImage image(11, 11, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 2));
    p.drawLine(QPointF(1.5, 1.5), QPointF(9.5, 9.5));
    p.drawLine(QPointF(1.5, 9.5), QPointF(9.5, 1.5));
    return image;
}

// Green bars with a white diagonal cross, the observed means.
QBrush ObservedBrush()
{
    // The diagonals run from corner to corner of the tile, so they join up into a lattice where
    // the brush repeats it.
    QPixmap tile(8, 8);
    tile.fill(QColor(0x00, 0x80, 0x00));
    QPainter p(&tile);
    p.setPen(QPen(Qt::white, 1));
    p.drawLine(0, 0, 7, 7);
    p.drawLine(0, 7, 7, 0);
    return QBrush(tile);
}

// The view takes ownership of the chart, so correlation_ and means_ live as long as their views.
QChartView* NewChartView(QChart* chart, QWidget* parent)
{
    auto* view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    return view;
}

} // namespace

TCalibReportForm::TCalibReportForm(const QString& projectDir, QWidget* parent)
    : QWidget(parent), projectDir_(projectDir)
{
    setObjectName("CalibReportForm");
    // Closing the window destroys it, which is also what ends its registration as a results view.
    setAttribute(Qt::WA_DeleteOnClose);

    pages_ = new QTabWidget(this);
    pages_->setObjectName("PageControl1");

    memo_ = new QPlainTextEdit;
    memo_->setObjectName("Memo1");
    memo_->setReadOnly(true);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont fixed("Courier New", 10);
    fixed.setStyleHint(QFont::Monospace);
    memo_->setFont(fixed);
    // The order of the tabs is fixed by use: ShownChartView(), CopyFixedToText() and
    // CopyTextOfShownPage() go by the indexes 0, 1 and 2.
    pages_->addTab(memo_, "Statistics");

    correlation_ = new QChart;
    correlationView_ = NewChartView(correlation_, nullptr);
    correlationView_->setObjectName("Chart1");
    pages_->addTab(correlationView_, "Correlation Plot");

    means_ = new QChart;
    means_->legend()->setAlignment(Qt::AlignBottom);
    meansView_ = NewChartView(means_, nullptr);
    meansView_->setObjectName("Chart2");
    pages_->addTab(meansView_, "Mean Comparisons");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages_);
    resize(560, 420);

    // Registered last, since the callback fills the memo and charts made above. The pages stay
    // empty until SetCalibVariable() or that callback runs.
    viewId_ = RegisterResultsView([this] { UpdateCalibReport(); });
}

TCalibReportForm::~TCalibReportForm()
{
    // The callback holds a bare pointer to this window and must not outlast it.
    UnregisterResultsView(viewId_);
}

QString TCalibReportForm::VariableName() const
{
    // Family 1 means nodes and anything else links. Node row 7 takes its caption from the quality
    // setting instead of the table.
    if (family_ == 1)
        return row_ == 7 ? QualityVariableCaption() : QString::fromUtf8(NodeVarTable[row_].Caption);
    return QString::fromUtf8(LinkVarTable[row_].Caption);
}

void TCalibReportForm::SetCalibVariable(int family, int row)
{
    family_ = family;
    row_ = row;
    UpdateCalibReport();
}

// Lets the user pick another variable for this window. When there is none to pick or the dialog is
// cancelled, it returns false and the report stays as it is.
bool TCalibReportForm::ChooseCalibOptions()
{
    TCalibOptionsForm form(projectDir_, this);
    if (!form.HasVariables() || Dialogs().Exec(&form, "calib-options") != 1)
        return false;
    int family = 0, row = 0;
    form.GetCalibChoice(family, row);
    SetCalibVariable(family, row);
    return true;
}

// Works out everything afresh for the current variable. Without results or a readable place for
// the file it still runs to the end with no lines and no history, so figures of an earlier state
// do not linger.
void TCalibReportForm::UpdateCalibReport()
{
    const QString name = VariableName();
    setWindowTitle("Calibration Report - " + name);

    // The file arrays hold only the variables that can be calibrated, so the table row is shifted:
    // node row 4 and link row 6 are both element 0, and node row 7 is element 3. Lower rows would
    // index before the array.
    const TCalibData& data =
        family_ == 1 ? CalibNodeFiles[row_ - 4] : CalibLinkFiles[row_ - 6];
    const QString file = CalibFileLocation(data.CalibPath, projectDir_);
    QStringList lines;
    TCalibHistoryReader history;
    TCalibPeriods periods;
    if (ResultsAvailable && ResultsOpen() && !data.CalibPath.isEmpty() && QFileInfo::exists(file)) {
        ReadCalibLines(file, lines);
        periods = {Output.PeriodCount, Output.ReportStart, Output.ReportStep, Output.Duration};
        const int variable = (family_ == 1 ? NodeVarTable[row_] : LinkVarTable[row_]).OriginSlot[0];
        const bool node = family_ == 1;
        // Finds a location's whole time series by its ID. It gives false for an unknown ID, an
        // object without a result slot or a failed read. It refers to the local periods, so it
        // must not be kept beyond this call.
        history = [node, variable, &periods](const QString& id, float* values) {
            int category = 0, index = 0;
            int slot = -1;
            if (node) {
                if (!ProjectNet.LookupNode(id, category, index))
                    return false;
                slot = ProjectNet.NodeAt(category, index)->ResultSlot;
            } else {
                if (!ProjectNet.LookupLink(id, category, index))
                    return false;
                slot = ProjectNet.LinkAt(category, index)->ResultSlot;
            }
            // The last period is inclusive, so the caller's buffer needs room for PeriodCount
            // values.
            return slot >= 0
                && (node ? ReadNodeHistory(slot, variable, 0, periods.PeriodCount - 1, values)
                         : ReadLinkHistory(slot, variable, 0, periods.PeriodCount - 1, values));
        };
    }
    // Kept as a member because copying and printing use these figures later without reading the
    // file again.
    figures_ = BuildCalibReport(name, lines, data.CalibSites, periods, history,
                                family_ == 2 && row_ == 6);
    memo_->setPlainText(figures_.Lines.join('\n'));
    BuildCharts();
}

void TCalibReportForm::BuildCharts()
{
    const QString name = VariableName();
    const bool bold = Preferences.BoldFonts;

    // The same chart object serves every update, so the earlier series and axes come off first;
    // otherwise each refresh would add to them.
    correlation_->removeAllSeries();
    for (QAbstractAxis* axis : correlation_->axes())
        correlation_->removeAxis(axis);
    correlation_->setTitle("Correlation Plot for " + name);
    auto* x = new QValueAxis;
    auto* y = new QValueAxis;
    x->setTitleText("Observed");
    y->setTitleText("Computed");
    for (QValueAxis* axis : {x, y}) {
        axis->setGridLineVisible(false);
        QFont font = axis->titleFont();
        font.setBold(bold);
        axis->setTitleFont(font);
        axis->setLabelsFont(font);
    }
    correlation_->addAxis(x, Qt::AlignBottom);
    correlation_->addAxis(y, Qt::AlignLeft);
    // The range shown when there is no agreement line to give one.
    double lo = 0, hi = 1;
    // Beyond the 15 colours the locations share them: one series a colour,
    // titled by its locations, keeps the chart quick with thousands of
    // locations (a series each makes the chart's layout grow with the square
    // of their number, and the legend could not tell them apart anyway).
    struct TGroup {
        QStringList Names;
        unsigned Color = 0;
        QList<QPointF> Points;
    };
    const std::size_t colors = std::size(CalibSeriesColors);
    // With 20 locations and 15 colours there are 15 groups; locations 0 and 15 share the first,
    // and groups 5 to 14 hold one each.
    std::vector<TGroup> groups(std::min(figures_.Series.size(), colors));
    for (std::size_t k = 0; k < figures_.Series.size(); ++k) {
        const TCalibSeries& s = figures_.Series[k];
        TGroup& g = groups[k % colors];
        g.Names.append(s.Location);
        // Each location overwrites the group's colour, which relies on the colours in figures_
        // repeating in the same cycle as the groups.
        g.Color = s.Color;
        for (const TCalibPoint& p : s.Points)
            g.Points.append(QPointF(p.Observed, p.Computed));
    }
    QList<QAbstractSeries*> added;
    for (const TGroup& g : groups) {
        auto* series = new QScatterSeries;
        series->setName(g.Names.size() <= 3 ? g.Names.join(", ")
                                            : g.Names.mid(0, 3).join(", ") + ", \u2026");
        const QColor color = Rgb(g.Color);
        series->setColor(color);
        series->setBorderColor(color);
        series->setMarkerSize(11);
        series->setLightMarker(CrossMarker(color));
        series->replace(g.Points);
        correlation_->addSeries(series);
        added.append(series);
    }
    // A series can be attached to an axis only once both belong to the chart, hence the separate
    // pass after adding.
    for (QAbstractSeries* series : added) {
        series->attachAxis(x);
        series->attachAxis(y);
    }
    // Points on the line from (Low, Low) to (High, High) have equal observed and computed values.
    // Its legend marker is hidden because the line is not a location.
    if (figures_.HasAgreementLine) {
        lo = figures_.Low;
        hi = figures_.High;
        auto* line = new QLineSeries;
        line->setPen(QPen(Qt::black, 1));
        line->append(lo, lo);
        line->append(hi, hi);
        correlation_->addSeries(line);
        line->attachAxis(x);
        line->attachAxis(y);
        for (QLegendMarker* marker : correlation_->legend()->markers(line))
            marker->setVisible(false);
    }
    // Both axes get the same range and the same rounding, so that equal values lie on the diagonal
    // of the plot.
    x->setRange(lo, hi);
    y->setRange(lo, hi);
    x->applyNiceNumbers();
    y->applyNiceNumbers();
    // Shared colours tell no location apart, and fifteen lists of names
    // find no room: the legend shows only while each location has its own.
    correlation_->legend()->setVisible(figures_.Series.size() <= colors);

    means_->removeAllSeries();
    for (QAbstractAxis* axis : means_->axes())
        means_->removeAxis(axis);
    means_->setTitle("Comparison of Mean Values for " + name);
    auto* computed = new QBarSet("Computed");
    computed->setColor(QColor(0xFF, 0x00, 0x00));
    auto* observed = new QBarSet("Observed");
    observed->setBrush(ObservedBrush());
    QStringList labels;
    QList<qreal> computedValues, observedValues;
    // Starting from 0 keeps the bars' base line in range, whether the means are positive or
    // negative.
    double top = 0, bottom = 0;
    // Values and labels are appended in one pass, so position i in all three lists is the same
    // location.
    for (const TCalibBar& bar : figures_.Bars) {
        computedValues.append(bar.Computed);
        observedValues.append(bar.Observed);
        labels.append(bar.Location);
        top = std::max({top, bar.Computed, bar.Observed});
        bottom = std::min({bottom, bar.Computed, bar.Observed});
    }
    computed->append(computedValues);
    observed->append(observedValues);
    auto* bars = new QBarSeries;
    bars->append(computed);
    bars->append(observed);
    bars->setLabelsVisible(false);
    means_->addSeries(bars);
    auto* categories = new QBarCategoryAxis;
    categories->append(labels);
    categories->setTitleText("Location");
    auto* values = new QValueAxis;
    // Leaves 5 percent above the tallest bar: means of 2 and 4 give 0 to 4.2 before rounding. With
    // no bars, or only zeros, the range is 0 to 1, as an axis needs some extent.
    values->setRange(bottom, top > bottom ? top * 1.05 : bottom + 1);
    values->applyNiceNumbers();
    // The two axes are of different classes, so the list has to name their common base; a bare
    // braced list would not compile here.
    for (QAbstractAxis* axis : std::initializer_list<QAbstractAxis*>{categories, values}) {
        QFont font = axis->titleFont();
        font.setBold(bold);
        axis->setTitleFont(font);
        axis->setLabelsFont(font);
    }
    means_->addAxis(categories, Qt::AlignBottom);
    means_->addAxis(values, Qt::AlignLeft);
    bars->attachAxis(categories);
    bars->attachAxis(values);
    means_->legend()->setVisible(true);
}

// Gives null on the statistics page, which callers take as the sign to work with text.
QChartView* TCalibReportForm::ShownChartView() const
{
    switch (pages_->currentIndex()) {
    case 1: return correlationView_;
    case 2: return meansView_;
    default: return nullptr;
    }
}

bool TCalibReportForm::CopyFixedToText() const
{
    return pages_->currentIndex() == 0;
}

QString TCalibReportForm::CopyTextOfShownPage() const
{
    // The project title leads, then the lines for the shown page, made from figures_ and not from
    // the widgets.
    QStringList text{ProjectNet.Options.Title};
    switch (pages_->currentIndex()) {
    case 1: text += CalibCorrelationText(figures_, VariableName()); break;
    case 2: text += CalibMeansText(figures_, VariableName()); break;
    default: text += figures_.Lines; break;
    }
    return text.join('\n') + '\n';
}

void TCalibReportForm::CopyTo(const TCopyChoice& choice)
{
    QChartView* view = ShownChartView();
    // The statistics page has no picture, so it is copied as text whatever format was chosen.
    if (choice.Format == TCopyFormat::Text || !view) {
        CopyText(choice, CopyTextOfShownPage());
        return;
    }
    CopyPicture(choice, view->size(), [view](QPainter& painter) { view->render(&painter); });
}

// Destination and title are set before the job begins, and every path reaches EndJob(), even when
// there is no room to draw the chart.
void TCalibReportForm::Print(TPrintControl& printer, int destination)
{
    printer.SetDestination(destination);
    printer.SetJobTitle(windowTitle());
    printer.BeginJob();
    QChartView* view = ShownChartView();
    if (!view) {
        // Every memo line in the memo's font.
        const QFont font = memo_->font();
        // A font sized in pixels reports a point size of -1; 10 points are used then.
        printer.SetFont(font.family(), font.pointSize() > 0 ? font.pointSize() : 10,
                        font.bold() ? fsBold : 0);
        for (const QString& line : figures_.Lines)
            printer.PrintLine(line);
    } else {
        // The chart fitted into the page less margins, centred across it.
        QPicture picture;
        QPainter painter(&picture);
        view->render(&painter);
        // The recording must be ended before the picture is played back on the printer.
        painter.end();
        const double width = printer.PageWidthInches() - printer.LeftMargin() - printer.RightMargin();
        const double height = printer.BottomLimit() - printer.CurrentY();
        const QSize size = view->size();
        // The scale divides by the view's size, so an empty view is skipped, as is a page with no
        // space left.
        if (width > 0 && height > 0 && size.width() > 0 && size.height() > 0) {
            // The smaller ratio keeps the proportions and fits both ways: a 560 by 420 view in 6.5
            // by 9 inches scales by 6.5 / 560 and comes out 6.5 by about 4.9.
            const double scale = std::min(width / size.width(), height / size.height());
            const double w = size.width() * scale;
            const double h = size.height() * scale;
            const double left = printer.LeftMargin() + (width - w) / 2;
            const double top = printer.CurrentY();
            printer.StretchPicture(picture, top, left, top + h, left + w);
        }
    }
    printer.EndJob();
}

// Asks for the variable before making a window, so cancelling leaves nothing behind and returns
// null. The new report comes back filled but not yet shown; showing it is up to the caller, and it
// deletes itself when closed.
TCalibReportForm* NewCalibReport(const QString& projectDir, QWidget* parent)
{
    TCalibOptionsForm form(projectDir, parent);
    if (!form.HasVariables()) {
        ShowInfo("No calibration data has been registered for this project.");
        return nullptr;
    }
    if (Dialogs().Exec(&form, "calib-options") != 1)
        return nullptr;
    int family = 0, row = 0;
    form.GetCalibChoice(family, row);
    auto* report = new TCalibReportForm(projectDir, parent);
    report->SetCalibVariable(family, row);
    return report;
}
