#include "Umaptools.h"

#include "Umapcanvas.h"

#include <QMouseEvent>
#include <QPainter>

TMapMouseTool::~TMapMouseTool() = default;

QCursor TPlaceholderTool::Cursor() const
{
    switch (tag_) {
    case tag::AddJunction:
    case tag::AddReservoir:
    case tag::AddTank:
    case tag::AddPipe:
    case tag::AddPump:
    case tag::AddValve:
    case tag::Region:
        return Qt::CrossCursor;
    case tag::AddLabel:
        return Qt::IBeamCursor;
    default:
        return Qt::ArrowCursor;
    }
}

// ------------------------------------------------------------------------
// Pan.

QCursor TPanTool::Cursor() const
{
    return dragging_ ? Qt::ClosedHandCursor : Qt::OpenHandCursor;
}

void TPanTool::Press(const QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton) return;
    dragging_ = true;
    last_ = event.position().toPoint();
    total_ = QPoint();
    startOriginX_ = canvas_.Map.OriginX;
    startOriginY_ = canvas_.Map.OriginY;
    canvas_.setCursor(Cursor());
}

void TPanTool::Move(const QMouseEvent& event)
{
    if (!dragging_) return;
    const QPoint p = event.position().toPoint();
    const QPoint d = p - last_;
    if (d.isNull()) return;
    last_ = p;
    total_ += d;
    canvas_.Map.PanBy(d.x(), d.y());
    // Aligning keeps the backdrop where it is on the screen.
    if (aligning_)
        canvas_.Map.PaintPanFrame(0, 0);
    else
        canvas_.Map.PaintPanFrame(total_.x(), total_.y());
    canvas_.ShowFrame();
}

void TPanTool::Release(const QMouseEvent& event)
{
    if (!dragging_ || event.button() != Qt::LeftButton) return;
    dragging_ = false;
    canvas_.setCursor(Cursor());
    if (aligning_) {
        canvas_.FinishAlignment(startOriginX_, startOriginY_);
        return;
    }
    canvas_.ViewChanged();
}

// ------------------------------------------------------------------------
// Zoom.

QCursor TZoomInTool::Cursor() const
{
    return Qt::CrossCursor;
}

void TZoomInTool::Press(const QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton) return;
    boxing_ = true;
    start_ = end_ = event.position().toPoint();
}

void TZoomInTool::Move(const QMouseEvent& event)
{
    if (!boxing_) return;
    end_ = event.position().toPoint();
    canvas_.update();
}

void TZoomInTool::Release(const QMouseEvent& event)
{
    if (!boxing_ || event.button() != Qt::LeftButton) return;
    boxing_ = false;
    end_ = event.position().toPoint();
    if (!canvas_.CanZoomIn()) {
        canvas_.update();
        return;
    }
    canvas_.Map.ZoomIn(TRect{start_.x(), start_.y(), end_.x(), end_.y()});
    canvas_.ViewChanged();
}

void TZoomInTool::PaintOverlay(QPainter& painter) const
{
    if (!boxing_ || start_ == end_) return;
    painter.setPen(QPen(Qt::gray, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(start_, end_).normalized());
}

QCursor TZoomOutTool::Cursor() const
{
    return Qt::CrossCursor;
}

void TZoomOutTool::Release(const QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton) return;
    if (canvas_.Map.ZoomOut(event.position().toPoint())) canvas_.ViewChanged();
}
