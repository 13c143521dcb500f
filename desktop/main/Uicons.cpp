/*
 * Draws the tool bar pictures and the run indicator in code, without image files. ToolIcon asks
 * Draw for a picture; Draw paints one case per command on a transparent square and gives a null
 * pixmap for a command without one, which becomes an empty icon. Shapes are painted back to front,
 * and pen and brush carry over from one call to the next, so the order of calls within a case
 * matters. Since pixmaps are used, the GUI application must exist first.
 */
#include "Uicons.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// The shapes are written in fixed coordinates for a square of 20; only the canvas and the centred
// letters follow S, so changing it alone would not scale the pictures.
constexpr int S = 20;  // picture size

const QColor Ink(40, 40, 40);
const QColor Water(30, 110, 200);
const QColor Paper(250, 250, 245);

QPixmap Blank()
{
    QPixmap pixmap(S, S);
    // A new pixmap has undefined contents, so it must be filled before anything is drawn on it.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

void Page(QPainter& p)
{
    QPainterPath path;
    path.moveTo(4, 2);
    path.lineTo(12, 2);
    // Going from (12, 2) to (16, 6) cuts off the sheet's top right corner.
    path.lineTo(16, 6);
    path.lineTo(16, 18);
    path.lineTo(4, 18);
    path.closeSubpath();
    p.setPen(QPen(Ink, 1));
    p.setBrush(Paper);
    p.drawPath(path);
}

void Magnifier(QPainter& p, bool plus, bool minus)
{
    p.setPen(QPen(Ink, 1.6));
    p.setBrush(Paper);
    // The circle spans 2.5 to 13.5, so its centre is (8, 8), where the two bars below cross. The
    // horizontal bar serves both signs; plus adds the vertical one.
    p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    p.setPen(QPen(Ink, 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 12), QPointF(17.5, 17.5));
    p.setPen(QPen(Ink, 1.4));
    if (plus || minus)
        p.drawLine(QPointF(5, 8), QPointF(11, 8));
    if (plus)
        p.drawLine(QPointF(8, 5), QPointF(8, 11));
}

QPixmap Draw(TCommand command)
{
    using C = TCommand;
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (command) {
    case C::FileNew:
        Page(p);
        break;
    case C::FileOpen:
        p.setPen(QPen(Ink, 1));
        p.setBrush(QColor(235, 200, 90));
        // Half coordinates put a one-pixel pen on pixel centres: with antialiasing, an edge at 2.5
        // fills just column 2, while an edge at 2 would blur over columns 1 and 2. Many thin
        // outlines below rely on this.
        p.drawRect(QRectF(2.5, 6.5, 15, 10));
        p.drawRect(QRectF(2.5, 4.5, 6, 2));
        break;
    case C::FileSave:
        p.setPen(QPen(Ink, 1));
        p.setBrush(QColor(70, 90, 160));
        p.drawRect(QRectF(2.5, 2.5, 15, 15));
        p.setBrush(Paper);
        p.drawRect(QRectF(5.5, 2.5, 9, 6));
        p.drawRect(QRectF(6.5, 12.5, 7, 5));
        break;
    case C::Print:
        p.setPen(QPen(Ink, 1));
        p.setBrush(Paper);
        p.drawRect(QRectF(5.5, 2.5, 9, 6));
        p.setBrush(QColor(160, 160, 160));
        p.drawRect(QRectF(2.5, 8.5, 15, 7));
        // The lower sheet is drawn last, so that from y 13.5 on it covers the body's bottom edge
        // at 15.5.
        p.setBrush(Paper);
        p.drawRect(QRectF(5.5, 13.5, 9, 4));
        break;
    case C::CopyTo:
        p.setPen(QPen(Ink, 1));
        p.setBrush(Paper);
        p.drawRect(QRectF(2.5, 2.5, 9, 11));
        // The second sheet overlaps the first from x 8.5 to 11.5 and hides its lower right corner.
        p.drawRect(QRectF(8.5, 6.5, 9, 11));
        break;
    case C::ToolDelete:
        p.setPen(QPen(QColor(200, 30, 30), 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(5, 5, 15, 15);
        p.drawLine(15, 5, 5, 15);
        break;
    case C::Find:
        Magnifier(p, false, false);
        break;
    case C::RunAnalysis: {
        QPainterPath drop;
        drop.moveTo(10, 2);
        drop.cubicTo(14, 8, 16, 11, 16, 13);
        // The circle in this box has its centre at (10, 13) and radius 6. The arc starts at angle
        // 0, the point (16, 13) where the curve above ends, and the negative sweep runs clockwise
        // through the bottom at (10, 19) to (4, 13), from where the last curve returns to the tip.
        drop.arcTo(QRectF(4, 7, 12, 12), 0, -180);
        drop.cubicTo(4, 11, 6, 8, 10, 2);
        p.setPen(QPen(Ink, 1));
        p.setBrush(Water);
        p.drawPath(drop);
        break;
    }
    case C::Query:
        p.setPen(QPen(Ink, 1));
        p.setBrush(Paper);
        p.drawEllipse(QRectF(2.5, 2.5, 15, 15));
        p.setFont(QFont("Liberation Sans", 10, QFont::Bold));
        p.drawText(QRectF(0, 0, S, S), Qt::AlignCenter, "?");
        break;
    case C::ReportGraph:
        p.setPen(QPen(Ink, 1));
        // y grows downwards, so the axes meet at the bottom left in (3, 17), and the red line
        // rises by going from y 14 to y 4.
        p.drawLine(3, 2, 3, 17);
        p.drawLine(3, 17, 18, 17);
        p.setPen(QPen(QColor(200, 30, 30), 1.6));
        p.drawPolyline(QPolygonF({QPointF(4, 14), QPointF(8, 8), QPointF(12, 11), QPointF(17, 4)}));
        break;
    case C::ReportTable:
        p.setPen(QPen(Ink, 1));
        p.setBrush(Paper);
        p.drawRect(QRectF(2.5, 3.5, 15, 13));
        for (double y : {7.5, 11.5})
            p.drawLine(QPointF(2.5, y), QPointF(17.5, y));
        p.drawLine(QPointF(8.5, 3.5), QPointF(8.5, 16.5));
        break;
    case C::ToolOptions:
        p.setPen(QPen(Ink, 1.2));
        // The lines lie at y 5, 10 and 15, with knobs starting at x 5, 9 and 13. Each knob is
        // drawn after its line, so that its fill covers the line.
        for (int i = 0; i < 3; ++i) {
            const double y = 5 + 5 * i;
            p.drawLine(QPointF(3, y), QPointF(17, y));
            p.setBrush(Paper);
            p.drawRect(QRectF(5 + 4 * i, y - 2, 3, 4));
        }
        break;
    case C::SelectObject: {
        QPainterPath arrow;
        arrow.moveTo(5, 2);
        arrow.lineTo(5, 16);
        arrow.lineTo(8.5, 12.5);
        arrow.lineTo(11, 18);
        arrow.lineTo(13, 17);
        arrow.lineTo(10.5, 11.5);
        arrow.lineTo(15, 11.5);
        arrow.closeSubpath();
        p.setPen(QPen(Ink, 1));
        p.setBrush(Paper);
        p.drawPath(arrow);
        break;
    }
    case C::SelectVertex:
        p.setPen(QPen(Ink, 1.4));
        p.drawPolyline(QPolygonF({QPointF(2, 16), QPointF(10, 5), QPointF(18, 14)}));
        p.setBrush(Ink);
        // The 4 by 4 square is centred on the bend of the line at (10, 5).
        p.drawRect(QRectF(8, 3, 4, 4));
        break;
    case C::SelectRegion:
        p.setPen(QPen(Ink, 1, Qt::DashLine));
        // No brush is set in this case, so the inside of the region stays transparent.
        p.drawPolygon(QPolygonF({QPointF(3, 5), QPointF(14, 2), QPointF(17, 14), QPointF(6, 17)}));
        break;
    case C::Pan:
        p.setPen(QPen(Ink, 1.6));
        p.drawLine(10, 2, 10, 18);
        p.drawLine(2, 10, 18, 10);
        p.setBrush(Ink);
        // The heads are painted over the shafts, with their tips at 1 and 19, one unit beyond the
        // shaft ends.
        p.drawPolygon(QPolygonF({QPointF(10, 1), QPointF(7, 5), QPointF(13, 5)}));
        p.drawPolygon(QPolygonF({QPointF(10, 19), QPointF(7, 15), QPointF(13, 15)}));
        p.drawPolygon(QPolygonF({QPointF(1, 10), QPointF(5, 7), QPointF(5, 13)}));
        p.drawPolygon(QPolygonF({QPointF(19, 10), QPointF(15, 7), QPointF(15, 13)}));
        break;
    case C::ZoomIn:
        Magnifier(p, true, false);
        break;
    case C::ZoomOut:
        Magnifier(p, false, true);
        break;
    case C::FullExtent:
        p.setPen(QPen(Ink, 1));
        p.drawRect(QRectF(2.5, 2.5, 15, 15));
        p.setPen(QPen(Water, 1.6));
        p.drawPolyline(QPolygonF({QPointF(5, 14), QPointF(9, 7), QPointF(15, 10)}));
        break;
    case C::AddJunction:
        p.setPen(QPen(Ink, 1));
        p.setBrush(Water);
        p.drawEllipse(QRectF(6, 6, 8, 8));
        break;
    case C::AddReservoir:
        p.setPen(QPen(Ink, 1));
        p.setBrush(Water);
        p.drawPolygon(QPolygonF({QPointF(2, 6), QPointF(18, 6), QPointF(15, 16), QPointF(5, 16)}));
        break;
    case C::AddTank:
        p.setPen(QPen(Ink, 1));
        p.setBrush(Water);
        p.drawRect(QRectF(5.5, 3.5, 9, 13));
        p.drawLine(QPointF(3, 16.5), QPointF(17, 16.5));
        break;
    case C::AddPipe:
        p.setPen(QPen(Water, 2.4));
        p.drawLine(3, 16, 17, 4);
        p.setPen(QPen(Ink, 1));
        p.setBrush(Ink);
        // Each disc is centred on an end of the pipe: 1.5 + 1.5 = 3 and 14.5 + 1.5 = 16 give (3,
        // 16).
        p.drawEllipse(QRectF(1.5, 14.5, 3, 3));
        p.drawEllipse(QRectF(15.5, 2.5, 3, 3));
        break;
    case C::AddPump:
        p.setPen(QPen(Ink, 1));
        p.setBrush(Water);
        p.drawEllipse(QRectF(4, 4, 12, 12));
        p.setBrush(Paper);
        p.drawPolygon(QPolygonF({QPointF(8, 6.5), QPointF(8, 13.5), QPointF(14, 10)}));
        break;
    case C::AddValve:
        p.setPen(QPen(Ink, 1));
        p.setBrush(Water);
        // The two triangles share the point (10, 10), which makes the bow-tie shape.
        p.drawPolygon(QPolygonF({QPointF(2, 5), QPointF(10, 10), QPointF(2, 15)}));
        p.drawPolygon(QPolygonF({QPointF(18, 5), QPointF(10, 10), QPointF(18, 15)}));
        break;
    case C::AddLabel:
        p.setPen(Ink);
        p.setFont(QFont("Liberation Serif", 13, QFont::Bold));
        p.drawText(QRectF(0, 0, S, S), Qt::AlignCenter, "T");
        break;
    default:
        // The blank pixmap is given up for a null one, so that ToolIcon can tell a command without
        // a picture from a drawn one.
        p.end();
        return {};
    }
    return pixmap;
}

} // namespace

QIcon ToolIcon(TCommand command)
{
    const QPixmap pixmap = Draw(command);
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

// State 0 is grey, 1 green and 2 amber with an exclamation mark. Any other number, such as -1 or
// 3, is drawn as 0, which also keeps the array index in range.
QPixmap RunIndicatorPixmap(int state)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    static const QColor colors[] = {QColor(170, 170, 170), QColor(40, 170, 60), QColor(235, 165, 20)};
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(colors[state >= 0 && state <= 2 ? state : 0]);
    p.drawEllipse(QRectF(2, 2, 12, 12));
    if (state == 2) {
        p.setPen(QPen(Qt::black, 1.6));
        // The stroke from y 4.5 to 9.5 and the dot at 11.8 stay inside the disc, which spans 2 to
        // 14.
        p.drawLine(QPointF(8, 4.5), QPointF(8, 9.5));
        p.drawPoint(QPointF(8, 11.8));
    }
    return pixmap;
}
