/*
 * Moves a look between a live QChart, a TChartLook value and the graph preferences. ReadChartLook
 * and ApplyChartLook are the two directions for the chart; settings for which Qt has no matching
 * attribute, such as automatic scaling or the point style number, are kept as dynamic properties
 * on the chart's objects. EditChartOptions joins the parts: read, edit in the form, apply and, if
 * asked, store in the global GraphOptions. Series are matched by position, so their order must not
 * change between reading and applying.
 */
#include "ChartDlg.h"

#include "CDForm.h"
#include "ComboColor.h"
#include "Udialogs.h"

#include <QAbstractSeries>
#include <QAreaSeries>
#include <QChart>
#include <QLegend>
#include <QLineSeries>
#include <QPieSeries>
#include <QScatterSeries>
#include <QValueAxis>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// Dynamic properties are found by name alone, so writers and readers share these constants; a
// misspelt name would simply read as an invalid value.
const char* const SlotProperty = "seriesSlot";
const char* const AutoScaleProperty = "autoScale";

// Gives the first value axis in the direction, or null when there is none, as in a chart with only
// category axes. Callers check for null and skip the axis.
QValueAxis* AxisOf(QChart& chart, int axis)
{
    const QList<QAbstractAxis*> axes = chart.axes(axis == 0 ? Qt::Horizontal : Qt::Vertical);
    for (QAbstractAxis* a : axes)
        if (auto* v = qobject_cast<QValueAxis*>(a))
            return v;
    return nullptr;
}

Qt::PenStyle PenStyleOf(int style)
{
    switch (style) {
    case 1: return Qt::DashLine;
    case 2: return Qt::DotLine;
    case 3: return Qt::DashDotLine;
    case 4: return Qt::DashDotDotLine;
    default: return Qt::SolidLine;
    }
}

// Reverses PenStyleOf for the numbers 0 to 4. A pen style outside that set, such as a custom dash
// pattern, reads as solid.
int StyleOfPen(Qt::PenStyle style)
{
    switch (style) {
    case Qt::DashLine: return 1;
    case Qt::DotLine: return 2;
    case Qt::DashDotLine: return 3;
    case Qt::DashDotDotLine: return 4;
    default: return 0;
    }
}

// Qt has fewer shapes here than there are style numbers, so several share one: 3 draws the same
// triangle as 2, 8 the same circle as 1, and 4 and 5 fall back to the rectangle. The number cannot
// be recovered from the shape, which is why ApplyChartLook also stores it as a property.
QScatterSeries::MarkerShape ShapeOf(int style)
{
    switch (style) {
    case 1: case 8: return QScatterSeries::MarkerShapeCircle;
    case 2: case 3: return QScatterSeries::MarkerShapeTriangle;
    case 6: return QScatterSeries::MarkerShapeStar;
    case 7: return QScatterSeries::MarkerShapeRotatedRectangle;
    default: return QScatterSeries::MarkerShapeRectangle;
    }
}

QFont FontOf(const QString& name, int size, bool bold)
{
    QFont font(name, size);
    font.setBold(bold);
    return font;
}

// Every axis set to scale itself takes the range of its series' points,
// rounded to nice numbers.
void FitAutoAxes(QChart& chart)
{
    for (int axis = 0; axis < 2; ++axis) {
        QValueAxis* a = AxisOf(chart, axis);
        // A missing property reads as false here, so an axis is left alone until ApplyChartLook or
        // other code has marked it automatic.
        if (!a || !a->property(AutoScaleProperty).value<bool>())
            continue;
        double lo = 0.0, hi = 0.0;
        bool any = false;
        for (QAbstractSeries* s : chart.series()) {
            auto* xy = qobject_cast<QXYSeries*>(s);
            // An area series is not a QXYSeries; its upper line supplies the points. The axis
            // check below still asks the area itself, since the axes are attached to it and not to
            // its boundary line.
            if (auto* area = qobject_cast<QAreaSeries*>(s))
                xy = area->upperSeries();
            if (!xy || !s->attachedAxes().contains(a))
                continue;
            for (const QPointF& p : xy->points()) {
                const double v = axis == 0 ? p.x() : p.y();
                // One NaN or infinite point would otherwise spoil the minimum and maximum for the
                // whole axis.
                if (!std::isfinite(v))
                    continue;
                // The first finite value sets both ends, so the initial 0.0 does not pull the
                // range towards zero.
                lo = any ? std::min(lo, v) : v;
                hi = any ? std::max(hi, v) : v;
                any = true;
            }
        }
        // With no usable points the axis shows 0 to 1.
        if (!any) {
            lo = 0.0;
            hi = 1.0;
        } else if (hi == lo) {
            // A single value would give a range of no width, so it is widened by a tenth on each
            // side: 50 gives 45 to 55, and 0 gives -1 to 1.
            const double d = lo == 0.0 ? 1.0 : std::fabs(lo) * 0.1;
            lo -= d;
            hi += d;
        }
        a->setRange(lo, hi);
        // This rounds the limits set just above and picks a matching tick count, so it has to
        // follow setRange.
        a->applyNiceNumbers();
    }
}

} // namespace

void SetSeriesSlot(QAbstractSeries& series, int slot) { series.setProperty(SlotProperty, slot); }

void FitChartAxes(QChart& chart) { FitAutoAxes(chart); }

TChartLook ReadChartLook(QChart& chart)
{
    TChartLook look;
    look.PanelColor = chart.backgroundBrush().color();
    look.BackColor = chart.plotAreaBackgroundBrush().color();
    look.View3D = chart.property("view3D").value<bool>();
    // A chart that never had a look applied has no such property and gets 25, the same default as
    // in TChartLook.
    look.Percent3D = chart.property("percent3D").isValid() ? chart.property("percent3D").toInt() : 25;
    look.Title = chart.title();
    look.TitleFont = chart.titleFont();
    look.TitleColor = chart.titleBrush().color();
    for (int axis = 0; axis < 2; ++axis) {
        TChartAxisLook& a = look.Axes[static_cast<std::size_t>(axis)];
        if (QValueAxis* v = AxisOf(chart, axis)) {
            a.Title = v->titleText();
            a.TitleFont = v->titleFont();
            // Without the property the axis counts as automatic. Applying the look then stores
            // true, and from there on FitAutoAxes takes the axis over.
            a.AutoScale = !v->property(AutoScaleProperty).isValid() || v->property(AutoScaleProperty).toBool();
            a.Minimum = v->min();
            a.Maximum = v->max();
            // Only dynamic ticks have an interval chosen by the user; fixed ticks are reported as
            // 0, the mark for automatic.
            a.Increment = v->tickType() == QValueAxis::TicksDynamic ? v->tickInterval() : 0.0;
            a.GridStyle = !v->isGridLineVisible() ? gsNone
                          : v->gridLinePen().style() == Qt::SolidLine ? gsSolid : gsDotted;
        }
    }
    QLegend* legend = chart.legend();
    const Qt::Alignment align = legend->alignment();
    // The alignment is a set of flags, so each side is tested as a bit; right is the result when
    // none of the others is set.
    look.LegendPosition = align & Qt::AlignLeft ? 0 : align & Qt::AlignTop ? 2 : align & Qt::AlignBottom ? 3 : 1;
    look.LegendColor = legend->color();
    look.LegendFramed = legend->isBackgroundVisible();
    look.LegendVisible = legend->isVisible();
    look.LegendWidth = legend->property("symbolWidth").isValid() ? legend->property("symbolWidth").toInt() : 60;
    for (QAbstractSeries* s : chart.series()) {
        TChartSeriesLook sl;
        sl.Title = s->name();
        // A pie has only its title and the flag; the style fields keep their defaults.
        if (qobject_cast<QPieSeries*>(s)) {
            sl.IsPie = true;
        } else if (auto* scatter = qobject_cast<QScatterSeries*>(s)) {
            sl.PointVisible = true;
            sl.PointColor = scatter->color();
            // The marker size is a full width and PointSize is half of it: 6 reads as 3, and
            // ApplyChartLook doubles it again.
            sl.PointSize = static_cast<int>(scatter->markerSize() / 2);
            sl.PointStyle = scatter->property("pointStyle").toInt();
            sl.LineColor = scatter->color();
        } else if (auto* xy = qobject_cast<QXYSeries*>(s)) {
            const QPen pen = xy->pen();
            sl.LineStyle = StyleOfPen(pen.style());
            sl.LineColor = pen.color();
            sl.LineWidth = pen.width();
            sl.PointVisible = xy->pointsVisible();
            sl.PointStyle = xy->property("pointStyle").toInt();
            sl.PointColor = pen.color();
        } else if (auto* area = qobject_cast<QAreaSeries*>(s)) {
            const QPen pen = area->pen();
            sl.LineStyle = StyleOfPen(pen.style());
            // For an area the line colour means the fill, and the outline's colour is reported as
            // the point colour.
            sl.LineColor = area->brush().color();
            sl.LineWidth = pen.width();
            sl.PointVisible = area->pointsVisible();
            sl.PointColor = pen.color();
        }
        look.Series.push_back(sl);
    }
    return look;
}

void ApplyChartLook(QChart& chart, const TChartLook& look)
{
    chart.setBackgroundBrush(look.PanelColor);
    chart.setPlotAreaBackgroundBrush(look.BackColor);
    chart.setPlotAreaBackgroundVisible(true);
    // Charts are drawn flat; the 3-D setting is kept for the preferences.
    chart.setProperty("view3D", look.View3D);
    chart.setProperty("percent3D", look.Percent3D);
    chart.setTitle(look.Title);
    chart.setTitleFont(look.TitleFont);
    chart.setTitleBrush(look.TitleColor);
    for (int axis = 0; axis < 2; ++axis) {
        const TChartAxisLook& a = look.Axes[static_cast<std::size_t>(axis)];
        QValueAxis* v = AxisOf(chart, axis);
        if (!v)
            continue;
        v->setTitleText(a.Title);
        v->setTitleFont(a.TitleFont);
        v->setLabelsFont(a.TitleFont);
        // Stored before the call to FitAutoAxes at the end, which reads this flag to decide which
        // axes to fit.
        v->setProperty(AutoScaleProperty, a.AutoScale);
        // Limits that are equal or reversed are ignored and the axis keeps the range it had.
        if (!a.AutoScale && a.Maximum > a.Minimum)
            v->setRange(a.Minimum, a.Maximum);
        if (a.Increment > 0.0 && !a.AutoScale) {
            v->setTickType(QValueAxis::TicksDynamic);
            // Ticks are counted from the minimum: a minimum of 5 with an increment of 10 puts them
            // at 5, 15, 25.
            v->setTickAnchor(a.Minimum);
            v->setTickInterval(a.Increment);
        } else {
            // Also undoes an earlier fixed increment, so that ReadChartLook reports 0 again and an
            // automatic axis gets its tick count from applyNiceNumbers.
            v->setTickType(QValueAxis::TicksFixed);
        }
        v->setGridLineVisible(a.GridStyle != gsNone);
        QPen grid = v->gridLinePen();
        grid.setStyle(a.GridStyle == gsSolid ? Qt::SolidLine : Qt::DotLine);
        grid.setColor(Qt::gray);
        grid.setWidth(1);
        v->setGridLinePen(grid);
    }
    QLegend* legend = chart.legend();
    const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignTop, Qt::AlignBottom};
    legend->setAlignment(aligns[std::clamp(look.LegendPosition, 0, 3)]);
    // Beside the plot the legend takes the room of its entries, not a
    // share of the chart.
    const bool beside = look.LegendPosition == 0 || look.LegendPosition == 1;
    // The large value lifts the 180 limit again when the legend moves from the side to the top or
    // bottom.
    legend->setMaximumWidth(beside ? 180 : QWIDGETSIZE_MAX);
    legend->setColor(look.LegendColor);
    legend->setBackgroundVisible(look.LegendFramed);
    legend->setBorderColor(Qt::black);
    legend->setVisible(look.LegendVisible);
    legend->setProperty("symbolWidth", look.LegendWidth);
    const QList<QAbstractSeries*> series = chart.series();
    // Both lengths are checked, so surplus series keep their style and surplus entries are
    // ignored.
    for (int i = 0; i < series.size() && i < static_cast<int>(look.Series.size()); ++i) {
        const TChartSeriesLook& sl = look.Series[static_cast<std::size_t>(i)];
        QAbstractSeries* s = series[i];
        s->setName(sl.Title);
        // As in ReadChartLook, scatter comes before the general QXYSeries test. A pie matches no
        // branch and takes only its name.
        if (auto* scatter = qobject_cast<QScatterSeries*>(s)) {
            scatter->setMarkerShape(ShapeOf(sl.PointStyle));
            // The lower limit of 2 keeps a marker visible even when PointSize is 0 or negative.
            scatter->setMarkerSize(std::max(2, 2 * sl.PointSize));
            scatter->setColor(sl.PointColor);
            scatter->setBorderColor(sl.PointColor);
            scatter->setProperty("pointStyle", sl.PointStyle);
        } else if (auto* xy = qobject_cast<QXYSeries*>(s)) {
            QPen pen(sl.LineColor, sl.LineWidth, PenStyleOf(sl.LineStyle));
            xy->setPen(pen);
            xy->setPointsVisible(sl.PointVisible);
            // The line itself shows no marker shape; the number is only carried along so that
            // reading the look returns it.
            xy->setProperty("pointStyle", sl.PointStyle);
        } else if (auto* area = qobject_cast<QAreaSeries*>(s)) {
            area->setBrush(sl.LineColor);
            area->setPen(QPen(Qt::black, sl.LineWidth, PenStyleOf(sl.LineStyle)));
            area->setPointsVisible(sl.PointVisible);
        }
    }
    // Comes last because it needs the scaling flags and tick types set above.
    FitAutoAxes(chart);
}

TChartSeriesLook SeriesLookOfSlot(const TGraphOptions& o, int slot)
{
    // A slot outside the arrays uses the nearest end, so -1 takes slot 0. Title and IsPie are not
    // part of the preferences and keep their defaults.
    const std::size_t i = static_cast<std::size_t>(std::clamp(slot, 0, GRAPH_SERIES - 1));
    TChartSeriesLook s;
    s.LineStyle = o.LineStyle[i];
    s.LineColor = ColorOfTColor(o.LineColor[i]);
    s.LineWidth = o.LineWidth[i];
    s.PointVisible = o.PointVisible[i];
    s.PointStyle = o.PointStyle[i];
    s.PointColor = ColorOfTColor(o.PointColor[i]);
    s.PointSize = o.PointSize[i];
    return s;
}

// Overwrites only what the preferences hold. Titles, axis scales and the series list stay as the
// caller set them; series styles come from SeriesLookOfSlot.
void LookFromGraphOptions(const TGraphOptions& o, TChartLook& look)
{
    look.PanelColor = ColorOfTColor(o.PanelColor);
    look.BackColor = ColorOfTColor(o.BackColor);
    look.View3D = o.View3D;
    look.Percent3D = o.Percent3D;
    look.TitleFont = FontOf(o.TitleFontName, o.TitleFontSize, o.TitleFontBold);
    look.TitleColor = ColorOfTColor(o.TitleFontColor);
    for (std::size_t a = 0; a < 2; ++a) {
        // The preferences hold one axis font, which goes to both axes, while the grid style is
        // kept for each axis.
        look.Axes[a].TitleFont = FontOf(o.AxisFontName, o.AxisFontSize, o.AxisFontBold);
        look.Axes[a].GridStyle = o.AxisGridStyle[a];
    }
    look.LegendPosition = o.LegendPosition;
    look.LegendColor = ColorOfTColor(o.LegendColor);
    look.LegendFramed = o.LegendFramed;
    look.LegendVisible = o.LegendVisible;
    look.LegendWidth = o.LegendWidth;
}

void StoreLookInGraphOptions(const TChartLook& look, TGraphOptions& o)
{
    // A system colour stays as it was when the look still shows it.
    if (ColorOfTColor(o.PanelColor) != look.PanelColor)
        o.PanelColor = TColorOfColor(look.PanelColor);
    o.BackColor = TColorOfColor(look.BackColor);
    o.View3D = look.View3D;
    o.Percent3D = look.Percent3D;
    o.TitleFontName = look.TitleFont.family();
    o.TitleFontSize = look.TitleFont.pointSize();
    o.TitleFontBold = look.TitleFont.bold();
    o.TitleFontColor = TColorOfColor(look.TitleColor);
    // With room for a single axis font, the horizontal axis supplies it; a different font on the
    // vertical axis stays with the chart.
    o.AxisFontName = look.Axes[0].TitleFont.family();
    o.AxisFontSize = look.Axes[0].TitleFont.pointSize();
    o.AxisFontBold = look.Axes[0].TitleFont.bold();
    for (std::size_t a = 0; a < 2; ++a)
        o.AxisGridStyle[a] = look.Axes[a].GridStyle;
    o.LegendPosition = look.LegendPosition;
    o.LegendColor = TColorOfColor(look.LegendColor);
    o.LegendFramed = look.LegendFramed;
    o.LegendVisible = look.LegendVisible;
    o.LegendWidth = look.LegendWidth;
}

bool EditChartOptions(QChart& chart, bool offerDefault, QWidget* parent)
{
    TChartOptionsForm form(ReadChartLook(chart), offerDefault, parent);
    // Any result but 1, QDialog::Accepted, returns before the chart or the preferences are
    // touched.
    if (Dialogs().Exec(&form, "graph-options") != 1)
        return false;
    const TChartLook look = form.Look();
    ApplyChartLook(chart, look);
    if (form.DefaultChecked()) {
        StoreLookInGraphOptions(look, GraphOptions);
        const QList<QAbstractSeries*> series = chart.series();
        for (int i = 0; i < series.size() && i < static_cast<int>(look.Series.size()); ++i) {
            // Only series marked by SetSeriesSlot write back a style. Pies are left out because
            // their entry holds just default styles, which would overwrite the slot.
            const QVariant slot = series[i]->property(SlotProperty);
            if (!slot.isValid() || look.Series[static_cast<std::size_t>(i)].IsPie)
                continue;
            // The same clamping as in SeriesLookOfSlot, so a style is stored in the slot it would
            // be read from. If two series share a slot, the later one wins.
            const std::size_t k = static_cast<std::size_t>(std::clamp(slot.toInt(), 0, GRAPH_SERIES - 1));
            const TChartSeriesLook& s = look.Series[static_cast<std::size_t>(i)];
            GraphOptions.LineStyle[k] = s.LineStyle;
            GraphOptions.LineColor[k] = TColorOfColor(s.LineColor);
            GraphOptions.LineWidth[k] = s.LineWidth;
            GraphOptions.PointVisible[k] = s.PointVisible;
            GraphOptions.PointStyle[k] = s.PointStyle;
            GraphOptions.PointColor[k] = TColorOfColor(s.PointColor);
            GraphOptions.PointSize[k] = s.PointSize;
        }
    }
    return true;
}
