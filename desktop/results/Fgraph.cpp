/*
 * Shows one graph request as a Qt chart, keeps it in step with the results, and copies and prints
 * it. After construction the chart is empty until CreateGraph fetches titles and data and
 * BuildChart makes the series, axes and look. FillSeries is shared by building and refreshing: it
 * puts the points of data_ into the existing series objects, so a refresh keeps the chart's
 * structure. Profile labels and the pie's footer are plain text items laid over the chart, so they
 * are positioned again whenever the plot area, the window size or the options change.
 */
#include "Fgraph.h"

#include "ChartDlg.h"
#include "ComboColor.h"
#include "Umapoutput.h"
#include "Uutils.h"
#include "Xprinter.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QGraphicsSimpleTextItem>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QPicture>
#include <QPieLegendMarker>
#include <QPieSeries>
#include <QPieSlice>
#include <QScatterSeries>
#include <QValueAxis>
#include <QCursor>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Lines use look slots 0 to 4, so the observed points do not share a slot with a line.
constexpr int OBSERVED_SLOT = 5;

QList<QPointF> PointList(const std::vector<QPointF>& points)
{
    return QList<QPointF>(points.begin(), points.end());
}

} // namespace

QString TGraphForm::CursorText(const QString& series, QPointF point) const
{
    // Profile and frequency graphs have plain numbers on the X axis. The others have hours, turned
    // into whole seconds for formatting: 1.5 becomes 5400. Rounding rather than cutting keeps a
    // value just below a full second from losing it.
    const QString x = request_.GraphKind == gkProfile || request_.GraphKind == gkFrequency
                          ? QString::number(point.x(), 'f', 2)
                          : SecondsToText(static_cast<qint64>(std::lround(point.x() * 3600.0))).trimmed() + " Hrs";
    // All five texts go into one arg call, which replaces the places in a single pass, so a
    // percent sign in a series name or title is not taken for a place.
    return QString("%1\n%2: %3\n%4: %5")
        .arg(series, titles_.BottomAxis, x, titles_.LeftAxis, QString::number(point.y(), 'f', 2));
}

TGraphForm::TGraphForm(const TGraphRequest& request, QWidget* parent) : QWidget(parent), request_(request)
{
    setObjectName("GraphForm");
    // Closing deletes the form, and with it the results view registration is removed by the
    // destructor.
    setAttribute(Qt::WA_DeleteOnClose);
    chart_ = new QChart;
    chart_->setAnimationOptions(QChart::NoAnimation);
    view_ = new QChartView(chart_, this);
    view_->setRenderHint(QPainter::Antialiasing, false);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view_, &QWidget::customContextMenuRequested, this, [this] { ShowOptions(); });
    // The text items do not follow the plot area by themselves, so each change of it places them
    // again. This can happen before the chart is built, and both methods then return early.
    connect(chart_, &QChart::plotAreaChanged, this, [this] {
        PlaceLabels();
        PlaceFooter();
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    resize(480, 360);
    // A graph whose data can no longer be built after a run closes its own window.
    viewId_ = RegisterResultsView([this] {
        if (!RefreshGraph())
            close();
    });
}

TGraphForm::~TGraphForm() { UnregisterResultsView(viewId_); }

bool TGraphForm::CreateGraph()
{
    titles_ = GraphTitles(request_);
    if (!BuildGraphData(request_, data_))
        return false;
    setWindowTitle(titles_.Caption);
    BuildChart();
    return true;
}

bool TGraphForm::RefreshGraph()
{
    if (!BuildGraphData(request_, data_))
        return false;
    // The order counts: the points are replaced first, the axes are fitted to them, and the labels
    // come last because their positions depend on the axis ranges.
    FillSeries();
    FitChartAxes(*chart_);
    PlaceLabels();
    return true;
}

void TGraphForm::BuildChart()
{
    // The look is collected while the series are made, one entry per series in the order they are
    // added to the chart, and applied once at the end.
    TChartLook look;
    LookFromGraphOptions(GraphOptions, look);
    look.Title = request_.GraphKind == gkReaction ? data_.PieTitle : titles_.Title;
    look.LegendVisible = titles_.LegendShown || request_.GraphKind == gkReaction;
    // The pie needs no axes, so this branch finishes the chart on its own and returns.
    if (request_.GraphKind == gkReaction) {
        look.BackColor = Qt::white;
        pie_ = new QPieSeries;
        chart_->addSeries(pie_);
        look.Series.push_back({});
        look.Series.back().IsPie = true;
        footer_ = new QGraphicsSimpleTextItem(chart_);
        QFont font = look.Axes[0].TitleFont;
        font.setPointSize(10);
        footer_->setFont(font);
        FillSeries();
        ApplyChartLook(*chart_, look);
        chart_->legend()->setVisible(true);
        PlaceFooter();
        return;
    }
    auto* x = new QValueAxis;
    auto* y = new QValueAxis;
    chart_->addAxis(x, Qt::AlignBottom);
    chart_->addAxis(y, Qt::AlignLeft);
    look.Axes[0].Title = titles_.BottomAxis;
    look.Axes[1].Title = titles_.LeftAxis;
    // Adds a series with its look entry. The series must be in the chart before an axis can be
    // attached. The new entry is the last in look.Series, and the callers below adjust it there.
    auto attach = [&](QAbstractSeries* s, int slot, const QString& title) {
        chart_->addSeries(s);
        // A read-out of the series, time and value under the cursor.
        if (auto* xy = qobject_cast<QXYSeries*>(s))
            connect(xy, &QXYSeries::hovered, this, [this, xy](const QPointF& point, bool inside) {
                if (inside)
                    QToolTip::showText(QCursor::pos(), CursorText(xy->name(), point), view_);
                else
                    QToolTip::hideText();
            });
        s->attachAxis(x);
        s->attachAxis(y);
        SetSeriesSlot(*s, slot);
        TChartSeriesLook sl = SeriesLookOfSlot(GraphOptions, slot);
        sl.Title = title;
        look.Series.push_back(sl);
    };
    for (std::size_t i = 0; i < data_.Series.size(); ++i) {
        auto* line = new QLineSeries;
        lines_.push_back(line);
        if (request_.GraphKind == gkProfile) {
            // Only the area joins the chart, with the line as its upper edge. The line is still
            // kept in lines_, so FillSeries can replace the profile's points as it does for any
            // other graph.
            auto* area = new QAreaSeries(line);
            attach(area, 0, data_.Series[i].Title);
            TChartSeriesLook& sl = look.Series.back();
            sl.LineColor = ColorOfTColor(GraphOptions.AreaFillColor);
        } else {
            // Lines past the fifth share slot 4: the seventh, with i = 6, gets the same look as
            // the fifth.
            attach(line, static_cast<int>(std::min<std::size_t>(i, OBSERVED_SLOT - 1)), data_.Series[i].Title);
            // A run of one period gives one value: a line of one point
            // shows nothing, so the point itself is drawn.
            if (data_.Series[i].Points.size() == 1)
                look.Series.back().PointVisible = true;
        }
    }
    // The series is made even when there are no observed points yet, so that a later refresh can
    // fill it; until then its legend entry is hidden.
    if (data_.HasObserved) {
        observed_ = new QScatterSeries;
        attach(observed_, OBSERVED_SLOT, data_.Observed.Title);
        TChartSeriesLook& sl = look.Series.back();
        sl.PointVisible = true;
    }
    FillSeries();
    ApplyChartLook(*chart_, look);
    // Repeats the hiding done in FillSeries, now that the look has been applied to the legend.
    if (observed_ && data_.Observed.Points.empty())
        for (QLegendMarker* marker : chart_->legend()->markers(observed_))
            marker->setVisible(false);
}

void TGraphForm::FillSeries()
{
    // The number of lines was settled by BuildChart, so both limits are needed in case new data
    // brings a different number of series.
    for (std::size_t i = 0; i < lines_.size() && i < data_.Series.size(); ++i)
        lines_[i]->replace(PointList(data_.Series[i].Points));
    if (observed_) {
        observed_->replace(PointList(data_.Observed.Points));
        for (QLegendMarker* marker : chart_->legend()->markers(observed_))
            marker->setVisible(!data_.Observed.Points.empty());
    }
    if (request_.GraphKind == gkProfile) {
        // Deleting an item also takes it out of the scene. The labels are made anew because their
        // number and texts can change with the data; PlaceLabels puts them in position afterwards.
        for (QGraphicsSimpleTextItem* label : labels_)
            delete label;
        labels_.clear();
        if (!data_.Series.empty())
            for (const QString& id : data_.Series[0].PointLabels) {
                auto* label = new QGraphicsSimpleTextItem(id, chart_);
                label->setZValue(10);
                labels_.push_back(label);
            }
    }
    if (pie_) {
        // Deletes the old slices, so no pointer to a slice may be kept across a refill.
        pie_->clear();
        for (const TPieSlice& s : data_.Slices) {
            auto* slice = pie_->append(s.Label, s.Value);
            slice->setColor(ColorOfTColor(static_cast<TColor>(s.Color)));
            slice->setLabelVisible(true);
        }
        // The percentages need the sum of all slices, hence a second pass over them. Values 30 and
        // 10 get "75.0%" and "25.0%" after their labels; a sum of zero gives "0.0%" instead of a
        // division by zero.
        const double sum = pie_->sum();
        for (QPieSlice* slice : pie_->slices())
            slice->setLabel(QString("%1 %2%").arg(slice->label(),
                                                   QString::number(sum != 0.0 ? 100.0 * slice->value() / sum : 0.0, 'f', 1)));
        // The legend lists the values, the marks the labels and percents.
        for (QLegendMarker* marker : chart_->legend()->markers(pie_))
            if (auto* slice = qobject_cast<QPieLegendMarker*>(marker))
                marker->setLabel(QString::number(slice->slice()->value(), 'f', 1));
        if (footer_)
            footer_->setText(data_.Footer);
        PlaceFooter();
    }
}

void TGraphForm::PlaceLabels()
{
    if (request_.GraphKind != gkProfile || lines_.empty() || data_.Series.empty())
        return;
    const std::vector<QPointF>& points = data_.Series[0].Points;
    // The mapping goes through the area series, since the line itself was not added to the chart.
    QAbstractSeries* area = chart_->series().isEmpty() ? nullptr : chart_->series().first();
    for (std::size_t k = 0; k < labels_.size() && k < points.size(); ++k) {
        const QPointF at = chart_->mapToPosition(points[k], area);
        const QRectF box = labels_[k]->boundingRect();
        // Centres the label over its point with a gap of 4 pixels. A label 20 wide and 12 high for
        // a point at (100, 50) is placed at (90, 34).
        labels_[k]->setPos(at.x() - box.width() / 2, at.y() - box.height() - 4);
    }
}

void TGraphForm::PlaceFooter()
{
    // Only the pie has a footer; for the other graphs this does nothing.
    if (!footer_)
        return;
    const QRectF box = footer_->boundingRect();
    const QRectF whole = chart_->boundingRect();
    // Centred across the whole chart, ending 6 pixels above its lower edge.
    footer_->setPos(whole.center().x() - box.width() / 2, whole.bottom() - box.height() - 6);
}

void TGraphForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceLabels();
    PlaceFooter();
}

bool TGraphForm::ShowOptions()
{
    if (!EditChartOptions(*chart_, true, this))
        return false;
    // Changed fonts, titles or axis ranges can move the points on the screen, so the labels are
    // placed again.
    PlaceLabels();
    return true;
}

QString TGraphForm::DataText() const { return GraphDataText(request_, titles_, data_); }

void TGraphForm::PaintChart(QPainter& painter, QSize size)
{
    const QSize old = view_->size();
    // The view is resized only for the drawing, so the chart lays itself out at the wanted size,
    // and gets its old size back below.
    if (size != old)
        view_->resize(size);
    // The cast is needed because QGraphicsView has a render of its own, with other parameters,
    // that hides the one of QWidget.
    static_cast<QWidget*>(view_)->render(&painter, QPoint(), QRegion(0, 0, size.width(), size.height()),
                                         QWidget::DrawChildren);
    if (size != old)
        view_->resize(old);
}

void TGraphForm::CopyTo(const TCopyChoice& choice)
{
    if (choice.Format == TCopyFormat::Text) {
        CopyText(choice, DataText());
        return;
    }
    const QSize size = view_->size();
    CopyPicture(choice, size, [this, size](QPainter& painter) { PaintChart(painter, size); });
}

void TGraphForm::Print(TPrintControl& printer, int destination)
{
    printer.SetDestination(destination);
    printer.BeginJob();
    const QSize size = view_->size();
    // A QPicture records the drawing steps rather than pixels, so stretching it on the page does
    // not coarsen lines and text.
    QPicture picture;
    {
        // The inner block ends the painter, which completes the recording before the picture is
        // used.
        QPainter painter(&picture);
        PaintChart(painter, size);
    }
    // The chart fitted into the printable part of the page, keeping its
    // shape.
    const double left = printer.LeftMargin();
    const double top = printer.CurrentY();
    const double width = printer.PageWidthInches() - printer.LeftMargin() - printer.RightMargin();
    const double height = printer.BottomLimit() - top;
    // Guards the division by the view's width and a page without room. The job is ended in either
    // case, only without a chart.
    if (width > 0 && height > 0 && size.width() > 0 && size.height() > 0) {
        // Fits the width first, then the height if needed. A 480 by 360 view has r = 0.75: on 6.5
        // inches it would be 4.875 high, and with only 3 inches left it becomes 3 high and 4 wide,
        // starting 1.25 inches in from the margin.
        const double r = double(size.height()) / size.width();
        double w = width, h = width * r;
        if (h > height) {
            h = height;
            w = height / r;
        }
        const double x = left + (width - w) / 2;
        printer.StretchPicture(picture, top, x, top + h, x + w);
    }
    printer.EndJob();
}
