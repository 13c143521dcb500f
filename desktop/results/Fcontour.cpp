/*
 * Turns scattered node values into a banded picture of the map area with the network's links drawn
 * on top, and shows, copies and prints it. Work falls into three levels: RecomputeContour gathers
 * samples and fills Grid, RedrawContour turns Grid into the pixels of map_.MapBitmap, and
 * paintEvent only copies those pixels to the window. A change of data needs the first level, a
 * change of size, colours or legend only the second. Screen links are written straight into the
 * bitmap, while metafile copies and printing go through PaintVector, which reuses the scale and
 * origin left in map_ by the last redraw.
 */
#include "Fcontour.h"

#include "Dcontour.h"
#include "Dlegend.h"
#include "Udialogs.h"
#include "Umapoutput.h"
#include "Uoutput.h"
#include "Xprinter.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPicture>
#include <QSaveFile>
#include <QSvgGenerator>

#include <cmath>

namespace {

// Clips the segment to the rectangle [0, w) x [0, h) (Liang-Barsky); false
// when nothing of it is inside.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, int w, int h)
{
    // t0 and t1 bound the visible part of the segment as fractions of its length. With w = 100, a
    // line from (-10, 5) to (10, 5) gives t = -10 / -20 = 0.5 at the left edge, so it is cut to
    // run from (0, 5) to (10, 5).
    double t0 = 0.0, t1 = 1.0;
    const double dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0, w - 1 - x0, y0, h - 1 - y0};
    for (int i = 0; i < 4; ++i) {
        // A zero p means the segment runs parallel to this edge: it is either wholly outside or
        // not limited by the edge at all. This also keeps the division below from dividing by
        // zero, even for a segment of no length.
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0) {
            if (t > t1)
                return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0)
                return false;
            t1 = std::min(t1, t);
        }
    }
    // The new start is held aside because the new end must still be computed from the old x0 and
    // y0.
    const double ax = x0 + t0 * dx, ay = y0 + t0 * dy;
    x1 = x0 + t1 * dx;
    y1 = y0 + t1 * dy;
    x0 = ax;
    y0 = ay;
    return true;
}

// A line of the width straight into the picture: as many one-pixel lines,
// side by side across its run. The picture's pixels are written directly,
// so that a network of 100,000 links costs milliseconds at any width.
void DrawWideLine(QImage& image, QPoint a, QPoint b, int width, QRgb color)
{
    // Copies of a steep line are shifted in x and those of a flat one in y, so that they lie side
    // by side instead of along each other.
    const bool steep = std::abs(b.y() - a.y()) > std::abs(b.x() - a.x());
    // Integer division centres odd widths and puts the extra line of an even width on the positive
    // side: width 3 gives k = -1, 0, 1 and width 2 gives k = 0, 1. Width 0 draws nothing.
    const int first = -(width - 1) / 2;
    const int w = image.width(), h = image.height();
    for (int k = first; k < first + width; ++k) {
        double x0 = a.x() + (steep ? k : 0), y0 = a.y() + (steep ? 0 : k);
        double x1 = b.x() + (steep ? k : 0), y1 = b.y() + (steep ? 0 : k);
        if (!ClipSegment(x0, y0, x1, y1, w, h))
            continue;
        int ix = static_cast<int>(std::lround(x0)), iy = static_cast<int>(std::lround(y0));
        const int ex = static_cast<int>(std::lround(x1)), ey = static_cast<int>(std::lround(y1));
        const int dx = std::abs(ex - ix), dy = -std::abs(ey - iy);
        const int sx = ix < ex ? 1 : -1, sy = iy < ey ? 1 : -1;
        // Bresenham's method, with dy kept negative so that one error term serves all directions.
        // From (0, 0) to (3, 1) err starts at 2 and the pixels are (0, 0), (1, 0), (2, 1), (3, 1).
        int err = dx + dy;
        for (;;) {
            // The write below goes to raw memory and assumes four bytes a pixel, which
            // PaintLinkPixels ensures before it calls here.
            if (ix >= 0 && iy >= 0 && ix < w && iy < h)
                reinterpret_cast<QRgb*>(image.scanLine(iy))[ix] = color;
            if (ix == ex && iy == ey)
                break;
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                ix += sx;
            }
            if (e2 <= dx) {
                err += dx;
                iy += sy;
            }
        }
    }
}

} // namespace

// The hooks are shared by all contour windows and stay empty until set, so each use tests its hook
// first.
std::function<QString()> TContourForm::TimeCaptionHook;
std::function<void(int, QWidget*)> TContourForm::HelpHook;
std::function<int()> TContourForm::NodeLegendHeightHook;

// The legend box beside the picture: right button edits the plot's legend,
// a double click hides the panel.
class TContourLegendPanel : public QWidget {
public:
    explicit TContourLegendPanel(TContourForm* form) : QWidget(form), form_(form) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        PaintLegend(rect(), painter, form_->Options.PlotBackColor, form_->ContourColors, form_->ContourLegend,
                    form_->LegendTitle(), form_->ContourLegendFramed);
    }
    // The panel accepts the press, so a right click here does not also reach the form and open the
    // contour options.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::RightButton && form_->EditContourLegend())
            form_->RedrawContour();
    }
    void mouseDoubleClickEvent(QMouseEvent*) override { form_->ToggleLegend(); }

private:
    // Not owned: the form is the panel's parent and deletes it.
    TContourForm* form_;
};

TContourForm::TContourForm(QWidget* parent) : QWidget(parent)
{
    setObjectName("ContourForm");
    setWindowTitle("Contour Plot");
    setAttribute(Qt::WA_DeleteOnClose);
    // Qt will not clear the background for this window, so paintEvent has to cover the whole of
    // it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    map_.Dimensions = FittableExtent(MapExtent);
    map_.Options = DisplaySettings;
    Options = DefaultContourOptions;
    ContourLegend = NodeScales[1];
    ContourColors = NodeClassColors;
    // The panel must exist before any resize event arrives, because RedrawContour asks it whether
    // it is shown and moves it.
    legend_ = new TContourLegendPanel(this);
    legend_->setObjectName("ContourLegend");
    legend_->resize(CONTOUR_LEGEND_WIDTH, 120);
    resize(500, 400);
    FitClientToExtent();
    legend_->move(width() - CONTOUR_LEGEND_WIDTH, 0);
    legend_->show();
    viewId_ = RegisterResultsView([this] { RecomputeContour(); });
}

TContourForm::~TContourForm()
{
    Contoured = false;
    // The registered callback captures this form, so it must be withdrawn before the form is gone.
    UnregisterResultsView(viewId_);
}

QWidget* TContourForm::LegendPanel() const { return legend_; }

// isHidden tells only whether the panel itself was hidden. isVisible would also be false while the
// form is not yet on screen, and the first redraws would leave no room for the legend.
bool TContourForm::LegendShown() const { return !legend_->isHidden(); }

QString TContourForm::LegendTitle() const { return GraphVariableCaption(false, PlotVariable); }

void TContourForm::FitClientToExtent()
{
    const TMapExtent& e = map_.Dimensions;
    // Shrinks one side so that the area left of the legend has the extent's proportions. At 500 x
    // 400 that area is 400 x 400: an extent twice as wide as high gives a window of 500 x 200, one
    // half as wide as high gives 300 x 400.
    const double a = double((e.MaxX - e.MinX) / (e.MaxY - e.MinY));
    const int w = width() - CONTOUR_LEGEND_WIDTH, h = height();
    if (h > 0 && w > 0 && double(w) / h > a)
        fittedSize_ = QSize(RoundInt(h * a) + CONTOUR_LEGEND_WIDTH, h);
    else
        fittedSize_ = QSize(width(), std::max(1, RoundInt(w / a)));
    resize(fittedSize_);
}

bool TContourForm::SetupContour(const TGraphRequest& request)
{
    PlotVariable = request.Variable;
    PlotPeriod = request.Period;
    VariableCaption = GraphVariableCaption(false, PlotVariable);
    setWindowTitle("Contour Plot - " + VariableCaption + PeriodSuffix(false, PlotVariable, PlotPeriod));
    // A variable outside the table keeps the scale already held; only its kind and variable number
    // are replaced below. Any earlier edits to the legend of a valid variable are lost here, as
    // are edited colours.
    if (PlotVariable >= 0 && PlotVariable < NODE_VARIABLES)
        ContourLegend = NodeScales[static_cast<std::size_t>(PlotVariable)];
    ContourLegend.ObjectKind = 1;
    ContourLegend.Variable = PlotVariable;
    ContourColors = NodeClassColors;
    // A missing hook or a height of 0 falls back to the legend's own height, but to no less than
    // 60 pixels.
    const int mapLegend = NodeLegendHeightHook ? NodeLegendHeightHook() : 0;
    const QSize box = LegendSize(ContourLegend, LegendTitle());
    legend_->resize(CONTOUR_LEGEND_WIDTH, mapLegend > 0 ? mapLegend : std::max(box.height(), 60));
    // The grid's extent is set before RecomputeContour interpolates into it.
    SetContourGridExtent(Grid, map_.Dimensions);
    RecomputeContour();
    if (!Contoured) {
        ShowInfo("Too few nodes to contour.");
        return false;
    }
    return true;
}

void TContourForm::RecomputeContour()
{
    // Cleared first, so that too few samples or a failed interpolation leaves a picture with links
    // but without the previous bands.
    Contoured = false;
    {
        const std::vector<TContourSample> samples = GatherContourSamples(PlotVariable, PlotPeriod);
        if (static_cast<int>(samples.size()) >= CONTOUR_NEIGHBOURS) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            Contoured = InterpolateContourGrid(samples, map_.Dimensions, Grid);
            QGuiApplication::restoreOverrideCursor();
        }
    }
    RedrawContour();
}

void TContourForm::RedrawContour()
{
    const TMapExtent& e = map_.Dimensions;
    const int w = std::max(1, width() - (LegendShown() ? CONTOUR_LEGEND_WIDTH : 0));
    const int h = std::max(1, height());
    const long double dx = e.MaxX - e.MinX, dy = e.MaxY - e.MinY;
    // The smaller ratio lets the whole extent fit undistorted. An extent of 1000 x 500 in a 400 x
    // 400 area gives min(0.8, 0.4) = 0.4 and a picture of 400 x 200.
    const long double scale = std::min(h / dy, w / dx);
    const int pw = std::max(1, RoundInt(dx * scale)), ph = std::max(1, RoundInt(dy * scale));
    map_.SetViewport({0, 0, pw, ph});
    map_.Scale = scale;
    map_.OriginX = e.MinX;
    map_.OriginY = e.MinY;
    map_.MapBitmap.fill(ToQColor(Options.PlotBackColor));
    // The painter's block closes before the links are drawn, since PaintLinkPixels writes to the
    // same image directly and may replace it.
    if (Contoured) {
        QPainter painter(&map_.MapBitmap);
        PaintContours(painter);
    }
    PaintLinkPixels(Options.NetworkLinkSize, Options.NetworkForeColor);
    // The legend follows the picture's right edge, which can lie well inside the window's.
    legend_->move(pw, 0);
    legend_->update();
    update();
}

void TContourForm::PaintContours(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    ContourGridShapes(
        Grid, ContourLegend, Options,
        [this](float x, float y) { return QPoint(map_.WorldToPixelX(x), map_.WorldToPixelY(y)); },
        [this, &painter](const TContourShape& s) {
            // A negative index stands for black; any other must be below CLASS_COLORS.
            const QColor color = s.ColorIndex < 0 ? QColor(Qt::black)
                                                  : ToQColor(ContourColors[static_cast<std::size_t>(s.ColorIndex)]);
            if (s.ShapeKind == TContourShape::Fill) {
                // The outline has the fill's colour, so the polygon's edge pixels are covered too
                // and neighbouring bands meet.
                painter.setPen(QPen(color, 1));
                painter.setBrush(color);
                painter.drawPolygon(s.Points.data(), static_cast<int>(s.Points.size()));
            } else {
                painter.setPen(QPen(color, s.Width));
                painter.drawLine(s.Points[0], s.Points[1]);
            }
        });
}

void TContourForm::PaintLinkPixels(int width, TColor color)
{
    QImage& image = map_.MapBitmap;
    // DrawWideLine stores whole QRgb values, so any other format is converted first. The colour is
    // opaque, which suits both accepted formats.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    const QRgb rgb = ToQColor(color).rgb();
    for (int c = ocPipe; c <= ocValve; ++c)
        for (int i = 0, n = ProjectNet.Count(c); i < n; ++i) {
            const TLink* link = ProjectNet.LinkAt(c, i);
            // A link lacking an end node or its coordinates has no place on the map. PaintLinks
            // applies the same test, so screen and vector output show the same links.
            if (!link->FromNode || !link->ToNode || !link->FromNode->HasCoords() || !link->ToNode->HasCoords())
                continue;
            QPoint from = map_.NodePixel(*link->FromNode);
            for (const TMapVertex* v = link->Vertices; v; v = v->Next) {
                const QPoint to(map_.WorldToPixelX(v->X), map_.WorldToPixelY(v->Y));
                DrawWideLine(image, from, to, width, rgb);
                from = to;
            }
            // Closes the run from the last vertex, or draws the whole link when it has no
            // vertices.
            DrawWideLine(image, from, map_.NodePixel(*link->ToNode), width, rgb);
        }
}

// The counterpart of PaintLinkPixels for painters that record a drawing, where there are no pixels
// to write: each link becomes a single polyline.
void TContourForm::PaintLinks(QPainter& painter, int width, TColor color)
{
    painter.setPen(QPen(ToQColor(color), width));
    for (int c = ocPipe; c <= ocValve; ++c)
        for (int i = 0, n = ProjectNet.Count(c); i < n; ++i) {
            const TLink* link = ProjectNet.LinkAt(c, i);
            if (!link->FromNode || !link->ToNode || !link->FromNode->HasCoords() || !link->ToNode->HasCoords())
                continue;
            QPolygon line;
            line << map_.NodePixel(*link->FromNode);
            for (const TMapVertex* v = link->Vertices; v; v = v->Next)
                line << QPoint(map_.WorldToPixelX(v->X), map_.WorldToPixelY(v->Y));
            line << map_.NodePixel(*link->ToNode);
            painter.drawPolyline(line);
        }
}

void TContourForm::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ToQColor(Options.PlotBackColor));
    painter.drawImage(0, 0, map_.MapBitmap);
}

void TContourForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The grid covers the map's extent and does not depend on the window's size, so it is not
    // interpolated again.
    RedrawContour();
}

void TContourForm::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton)
        ShowContourOptions();
}

bool TContourForm::EditContourLegend()
{
    // Changes only the legend's settings; the redraw is left to the caller.
    return EditLegend(ContourLegend, PlotPeriod, ContourColors, ContourLegendFramed, this);
}

void TContourForm::ToggleLegend()
{
    legend_->setVisible(legend_->isHidden());
    // The picture has to be scaled anew, since hiding the legend frees its 100 pixels of width and
    // showing it takes them back.
    RedrawContour();
}

bool TContourForm::ShowContourOptions()
{
    TContourOptionsForm form(Options, LegendShown(), this);
    // Legend edits take effect at once and remain even if the options dialog is then cancelled.
    form.OnModifyLegend = [this] {
        if (EditContourLegend())
            RedrawContour();
    };
    form.OnHelp = [&form] {
        if (HelpHook)
            HelpHook(TContourOptionsForm::HelpContext, &form);
    };
    if (Dialogs().Exec(&form, "contour-options") != 1)
        return false;
    bool shown = LegendShown();
    form.Apply(Options, shown);
    // Visibility is set before the redraw, which reads it to find the width left for the picture.
    legend_->setVisible(shown);
    RedrawContour();
    return true;
}

QString TContourForm::DataText() const { return ContourDataText(windowTitle(), VariableCaption, Grid); }

void TContourForm::PaintVector(QPainter& painter)
{
    // All coordinates here are window pixels, so a target must be framed to the form's size, as
    // the callers do.
    painter.fillRect(QRect(QPoint(0, 0), size()), ToQColor(Options.PlotBackColor));
    if (Contoured)
        PaintContours(painter);
    PaintLinks(painter, Options.NetworkLinkSize, Options.NetworkForeColor);
    if (LegendShown())
        PaintLegend(legend_->geometry().translated(2, 0), painter, Options.PlotBackColor, ContourColors,
                    ContourLegend, LegendTitle(), ContourLegendFramed);
}

void TContourForm::CopyTo(const TCopyChoice& choice)
{
    switch (choice.Format) {
    case TCopyFormat::Text:
        CopyText(choice, DataText());
        break;
    case TCopyFormat::Bitmap:
        // Rendering the widget takes in its child panel, so the legend is part of the bitmap when
        // shown.
        CopyPicture(choice, size(), [this](QPainter& painter) { render(&painter); });
        break;
    case TCopyFormat::Metafile:
        if (choice.Destination == TCopyDestination::File)
            WriteVectorFile(choice.FileName);
        else
            CopyPicture(choice, size(), [this](QPainter& painter) { PaintVector(painter); });
        break;
    }
}

bool TContourForm::WriteVectorFile(const QString& fileName)
{
    // At the screen's resolution the picture's size in millimetres is the
    // window's size on the screen.
    QByteArray bytes;
    {
        // The painter and generator must finish before bytes is read, because the SVG is only
        // complete once painting ends; hence the block.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setResolution(logicalDpiX());
        svg.setSize(size());
        svg.setViewBox(QRect(QPoint(0, 0), size()));
        svg.setTitle(windowTitle());
        QPainter painter(&svg);
        PaintVector(painter);
    }
    QSaveFile file(fileName);
    // QSaveFile replaces the target only on commit, so a failed write leaves an existing file as
    // it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        ShowError(CopyFileError(fileName));
        return false;
    }
    return true;
}

void TContourForm::Print(TPrintControl& printer, int destination)
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    printer.SetDestination(destination);
    printer.BeginJob();
    printer.SetFont("Times New Roman", 11);
    const double left = printer.LeftMargin();
    const double top = printer.CurrentY();
    const double width = printer.PageWidthInches() - printer.LeftMargin() - printer.RightMargin();
    // Half an inch is held back below the picture for the caption line.
    const double height = printer.PageHeightInches() - top - printer.BottomMargin() - 0.5;
    if (width > 0 && height > 0 && this->width() > 0) {
        // Fits the window's shape to the page. At 500 x 400, r is 0.8: on 6.5 x 9 inches the width
        // limits and the picture is 6.5 x 5.2. At 400 x 800, r is 2, the height limits and it is
        // 4.5 x 9.
        const double r = double(this->height()) / this->width();
        double w = width, h = width * r;
        if (!(height / r > width)) {
            h = height;
            w = height / r;
        }
        // Recording must end before the picture is played back, so the painter has its own block.
        QPicture picture;
        {
            QPainter painter(&picture);
            PaintVector(painter);
        }
        const double x = left + (width - w) / 2;
        printer.StretchPicture(picture, top, x, top + h, x + w);
        // Moves the print position below the picture, so that the caption does not land on it.
        printer.SetCurrentY(top + h);
        printer.NextLine();
        if (printer.LinesLeft() > 1 && TimeCaptionHook)
            printer.PrintCenter(TimeCaptionHook());
    }
    printer.EndJob();
    QGuiApplication::restoreOverrideCursor();
}
