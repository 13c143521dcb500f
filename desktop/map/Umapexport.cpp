/*
 * Takes the map out of its window as a vector picture, an SVG file, a table of node values, a
 * clipboard copy or a printed page. MapMetafile is the shared painter: the SVG, the metafile copy
 * and the print all run it on a different paint device. It draws at the map's current viewport and
 * scale, so printing changes these on the live map for a while and then puts them back. Only the
 * text table bypasses the canvas and reads the project's nodes directly.
 */
#include "Umapexport.h"

#include "Uglobals.h"
#include "Umap.h"
#include "Umapcanvas.h"
#include "Umapresults.h"
#include "Uutils.h"
#include "Xprinter.h"
#include "Ucopyable.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPainter>
#include <QPicture>
#include <QScreen>
#include <QSvgGenerator>

#include <charconv>

namespace {

// The scale, colours, title and frame of the node (kind 0) or link legend.
bool LegendOf(int kind, TLegendScale& scale, const std::array<TColor, CLASS_COLORS>*& colors,
              QString& title, bool& framed)
{
    const bool node = kind == TMapCanvas::lkNode;
    const int v = node ? NodeViewVariable : LinkViewVariable;
    // Zero or less means that no variable is shown. On false the output arguments stay untouched,
    // so the caller must not draw with them.
    if (v <= 0 || v >= (node ? static_cast<int>(NodeScales.size()) : static_cast<int>(LinkScales.size())))
        return false;
    scale = node ? NodeScales[v] : LinkScales[v];
    scale.ObjectKind = node ? 1 : 2;
    scale.Variable = v;
    colors = node ? &NodeClassColors : &LinkClassColors;
    framed = node ? NodeLegendFramed : LinkLegendFramed;
    title = VariableCaption(scale.ObjectKind, v);
    return true;
}

}  // namespace

// Paints in the order background, network, legends, so that the legends end up on top. The
// painter's state is saved and restored around the clip.
void MapMetafile(TMapCanvas& canvas, QPainter& painter)
{
    TMap& map = canvas.Map;
    const int vw = map.ViewportWidth, vh = map.ViewportHeight;
    painter.save();
    painter.setClipRect(QRect(0, 0, vw, vh));
    if (MapBackdrop.Shown) {
        painter.fillRect(QRect(0, 0, vw, vh), ToQColor(map.BackColor()));
        // A bitmap rendered for another viewport size is left out, so after a viewport change
        // RenderBackdrop has to run before this.
        if (map.HasBackdropImage() && map.BackdropBitmap.size() == QSize(vw, vh))
            painter.drawImage(QPoint(0, 0), map.BackdropBitmap);
    }
    map.PaintNetwork(painter);

    const double cw = std::max(canvas.width(), 1), ch = std::max(canvas.height(), 1);
    // Legends move with the viewport but keep their pixel size. With a canvas 800 wide and a
    // viewport 1600 wide, fx is 1, so a panel at left 100 shifts by 100 to 200.
    const double fx = vw / cw - 1.0, fy = vh / ch - 1.0;
    for (int kind = TMapCanvas::lkNode; kind <= TMapCanvas::lkTime; ++kind) {
        const QWidget* panel = canvas.LegendPanel(kind);
        // isHidden reports only an explicit hide, so the panels of a canvas that is not on screen
        // itself are still drawn.
        if (!panel || panel->isHidden()) continue;
        QRect r = panel->geometry();
        r.translate(RoundInt(r.left() * fx), RoundInt(r.top() * fy));
        if (kind == TMapCanvas::lkTime) {
            PaintTimeCaption(r, painter, map.BackColor(), canvas.TimeCaption());
            continue;
        }
        TLegendScale scale;
        const std::array<TColor, CLASS_COLORS>* colors = nullptr;
        QString title;
        bool framed = true;
        if (LegendOf(kind, scale, colors, title, framed))
            PaintLegend(r, painter, map.BackColor(), *colors, scale, title, framed);
    }
    painter.restore();
}

QByteArray MapSvg(TMapCanvas& canvas)
{
    const TMap& map = canvas.Map;
    const QSize size(std::max(map.ViewportWidth, 1), std::max(map.ViewportHeight, 1));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    // With the view box equal to the size, one SVG unit is one viewport pixel.
    svg.setViewBox(QRect(QPoint(0, 0), size));
    // The picture keeps the screen's size: pixels of the screen's density.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        svg.setResolution(static_cast<int>(std::lround(screen->logicalDotsPerInch())));
    svg.setTitle("Network Map");
    {
        // The painter's scope must close before the buffer is read, because the generator writes
        // the document out when painting ends.
        QPainter painter(&svg);
        MapMetafile(canvas, painter);
    }
    return buffer.data();
}

bool SaveMapSvg(TMapCanvas& canvas, const QString& fileName, QString* errorText)
{
    return ReplaceFileContents(fileName, MapSvg(canvas), false, errorText);
}

QStringList MapDataText()
{
    QStringList lines;
    // An unset or out-of-range view variable becomes 0, which leaves the last column's heading
    // empty.
    const int variable = NodeViewVariable > 0 && NodeViewVariable < NODE_VARIABLES ? NodeViewVariable : 0;
    lines.append("Node \tX \tY \t" + (variable > 0 ? VariableCaption(1, variable) : QString()));
    auto coordinate = [](float v, QString& line) {
        if (v == NO_VALUE || !std::isfinite(v)) {
            line += "-10000000000";
            return;
        }
        char digits[64];
        // The float overload gives the shortest digits that read back to the same float,
        // independent of locale: 0.1f becomes 0.1, where widening to double first would give
        // 0.10000000149011612. Fixed notation of a float fits in the 64 characters.
        const auto r = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed);
        line += QLatin1String(digits, static_cast<int>(r.ptr - digits));
    };
    TMapResults& results = MapResults();
    for (int c = ocJunction; c <= ocTank; ++c)
        for (int i = 0, n = ProjectNet.Count(c); i < n; ++i) {
            const TNode* node = ProjectNet.NodeAt(c, i);
            QString line;
            line.reserve(64);
            line += ProjectNet.IdAt(c, i);
            line += '\t';
            coordinate(node->X, line);
            line += '\t';
            coordinate(node->Y, line);
            line += '\t';
            line += results.NodeValueText(variable, ViewPeriod, c, i);
            lines.append(std::move(line));
        }
    return lines;
}

void CopyMap(TMapCanvas& canvas, const TCopyChoice& choice)
{
    switch (choice.Format) {
    case TCopyFormat::Text:
        CopyText(choice, MapDataText().join('\n') + '\n');
        break;
    case TCopyFormat::Metafile: {
        const TMap& map = canvas.Map;
        // The picture is drawn through a callback that holds the canvas by reference, so it must
        // run before the canvas goes away.
        CopyPicture(choice, QSize(std::max(map.ViewportWidth, 1), std::max(map.ViewportHeight, 1)),
                    [&canvas](QPainter& p) { MapMetafile(canvas, p); });
        break;
    }
    default: {
        // The client area as the user sees it, legends included.
        const QPixmap shown = canvas.grab();
        CopyPicture(choice, shown.size(), [&shown](QPainter& p) { p.drawPixmap(0, 0, shown); });
        break;
    }
    }
}

void MapPrintRect(double printableWidth, double printableHeight, int clientWidth, int clientHeight,
                  double& width, double& height)
{
    // Fits the client's shape into the printable area. For 6.5 by 9 and a client of 800 by 600, r
    // is 0.75 and 9 / 0.75 = 12 exceeds 6.5, so the width limits: 6.5 by 4.875. A client of 400 by
    // 1000 gives r 2.5 and 3.6, so the height limits: 3.6 by 9.
    const double r = static_cast<double>(std::max(clientHeight, 1)) / std::max(clientWidth, 1);
    if (printableHeight / r > printableWidth) {
        width = printableWidth;
        height = r * width;
    } else {
        height = printableHeight;
        width = height / r;
    }
}

void PrintMap(TMapCanvas& canvas, TPrintControl& printer, int destination)
{
    // The override cursor needs a GUI application, and the same flag guards the restore so that
    // the two calls stay paired.
    const bool cursor = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    if (cursor) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    printer.SetDestination(destination);
    printer.BeginJob();
    printer.SetFont("Times New Roman", 11);
    const double printableWidth = printer.PageWidthInches() - printer.LeftMargin() - printer.RightMargin();
    const double printableHeight =
        printer.PageHeightInches() - printer.CurrentY() - printer.BottomMargin() - 0.25;
    // At least 1, since both are used in ratios and cw is a divisor below.
    const int cw = std::max(canvas.width(), 1), ch = std::max(canvas.height(), 1);
    double width = 0, height = 0;
    MapPrintRect(printableWidth, printableHeight, cw, ch, width, height);
    const double left = printer.LeftMargin() + (printableWidth - width) / 2;
    const double top = printer.CurrentY();

    TMap& map = canvas.Map;
    const TRect viewport = map.Viewport;
    const long double scale = map.Scale;
    const int background = map.Options.BackgroundIndex;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchX() : 96.0;
    // Page pixels per canvas pixel. A width of 6.5 inches at 96 dpi over 800 canvas pixels gives
    // 624 / 800 = 0.78, so vw is 624 and the map's scale shrinks by the same factor.
    const double k = width * dpi / cw;
    const TPageGeometry& page = printer.Geometry();
    const int vw = std::min(RoundInt(cw * k), page.PageWidth);
    const int vh = std::min(RoundInt(ch * k), page.PageHeight);
    if (width > 0 && height > 0 && vw > 0 && vh > 0) {
        // From here the canvas's own map is altered; whatever is changed must be put back below,
        // or the window would keep the print's view.
        map.SetViewport(TRect{0, 0, vw, vh});
        map.Scale = scale * k;
        map.Options.BackgroundIndex = 1;
        // Rendered again for the print viewport, since MapMetafile skips a bitmap of any other
        // size.
        if (MapBackdrop.Shown && map.HasBackdropImage()) map.RenderBackdrop();
        QPicture picture;
        {
            // The painter must end before the recorded picture is replayed.
            QPainter p(&picture);
            MapMetafile(canvas, p);
        }
        // Frames the whole viewport instead of just the drawn parts, so that stretching keeps the
        // map's position and proportions.
        picture.setBoundingRect(QRect(0, 0, vw, vh));
        // The edges go in as top, left, bottom, right, in inches.
        printer.StretchPicture(picture, top, left, top + height, left + width);
        // The view as it was.
        map.SetViewport(viewport);
        map.Scale = scale;
        map.Options.BackgroundIndex = background;
        if (MapBackdrop.Shown && map.HasBackdropImage()) map.RenderBackdrop();
        // The screen picture is rebuilt only after viewport, scale, background and backdrop are
        // all back.
        map.PaintAll();
        canvas.update();
    }
    printer.EndJob();
    if (cursor) QGuiApplication::restoreOverrideCursor();
}
