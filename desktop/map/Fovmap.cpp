/*
 * Draws a small picture of the network and lets its frame steer the map window's view. FitOverview
 * sets OVMap's viewport and scale and records the extent used, RedrawOverview paints the picture
 * into MapBitmap, and UpdateOverviewFrame turns the canvas's view into ViewFrame. Mouse handling
 * runs the other way: a moved frame goes through MoveMapTo, which writes the origin of the
 * canvas's map and calls ViewChanged. The canvas is not owned and must stay valid while the
 * overview is in use.
 */
#include "Fovmap.h"

#include "Uglobals.h"
#include "Umapcanvas.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// Set by the constructor and cleared by the destructor; of two overviews, the one built last is
// the one the hooks reach.
TOVMapForm* theOverview = nullptr;

int Round(long double v)
{
    // Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int>(std::nearbyint(static_cast<double>(v)));
}

}  // namespace

TOVMapForm* OverviewMap()
{
    return theOverview;
}

TOVMapForm::TOVMapForm(TMapCanvas* canvas, QWidget* parent)
    : QWidget(parent, Qt::Tool), canvas_(canvas)
{
    setWindowTitle("Overview Map");
    setObjectName("OverviewMap");
    setMinimumSize(100, 100);
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(200, 200);
    theOverview = this;
    FitOverview();
}

TOVMapForm::~TOVMapForm()
{
    if (theOverview == this) theOverview = nullptr;
}

bool TOVMapForm::ExtentChanged() const
{
    const TMapExtent e = FittableExtent(MapExtent);
    return e.MinX != fitMinX_ || e.MinY != fitMinY_ || e.MaxX != fitMaxX_ || e.MaxY != fitMaxY_;
}

void TOVMapForm::FitOverview()
{
    OVMap.SetViewport(TRect{0, 0, std::max(width(), 1), std::max(height(), 1)});
    const TMapExtent e = FittableExtent(MapExtent);
    // These must be stored before RedrawOverview runs; otherwise ExtentChanged would stay true
    // after a change and the two methods would call each other without end.
    fitMinX_ = e.MinX;
    fitMinY_ = e.MinY;
    fitMaxX_ = e.MaxX;
    fitMaxY_ = e.MaxY;
    OVMap.FitExtent(MapExtent);
    RedrawOverview();
}

void TOVMapForm::RedrawOverview()
{
    if (ExtentChanged()) {
        FitOverview();  // redraws
        return;
    }
    OVMap.Options = DisplaySettings;
    OVMap.Options.BackgroundIndex = 5;
    OVMap.Options.ShowLabels = false;
    OVMap.Options.NodeRadius = 0;
    OVMap.FillBackground();
    const bool backdrop = MapBackdrop.Shown && !MapBackdrop.ImageFile.isEmpty();
    if (backdrop) {
        if (MapBackdrop.ImageFile != backdropFile_ || !OVMap.HasBackdropImage()) {
            backdropFile_ = MapBackdrop.ImageFile;
            OVMap.LoadBackdropImage();
        }
        if (OVMap.HasBackdropImage() && OVMap.RenderBackdrop()) {
            // The inner block ends this painter before the links are painted, as an image takes
            // one active painter at a time.
            QPainter p(&OVMap.MapBitmap);
            p.drawImage(QPoint(0, 0), OVMap.BackdropBitmap);
        }
    }
    OVMap.PaintLinkOutlines(1, backdrop && OVMap.HasBackdropImage() ? clBlack : PlainObjectColors[5]);
    UpdateOverviewFrame();
    OverviewStale = false;
}

void TOVMapForm::UpdateOverviewFrame()
{
    const TMap& map = canvas_->Map;
    if (map.ZoomDepth == 0) {
        ViewFrame = TRect{-1, -1, -1, -1};
    } else {
        // The map's origin in single precision, as are the sums with the
        // viewport's world size.
        const float originX = static_cast<float>(map.OriginX);
        const float originY = static_cast<float>(map.OriginY);
        const long double s = map.Scale;
        const float topY = originY + static_cast<float>(map.ViewportHeight / s);
        const float rightX = originX + static_cast<float>(map.ViewportWidth / s);
        const long double ox = OVMap.OriginX, oy = OVMap.OriginY, os = OVMap.Scale;
        const int L = OVMap.ViewportLeft, B = OVMap.ViewportBottom;
        // World Y grows upward and pixel Y downward, hence the subtraction from B. With ox = oy =
        // 0, os = 0.2, L = 10 and B = 190, a view from (100, 100) to (300, 250) gives Left 30, Top
        // 140, Right 70 and Bottom 170.
        ViewFrame.Left = Round((originX - ox) * os + L);
        ViewFrame.Top = Round(B - (topY - oy) * os);
        ViewFrame.Right = Round((rightX - ox) * os + L);
        ViewFrame.Bottom = Round(B - (originY - oy) * os);
    }
    update();
}

void TOVMapForm::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(QPoint(0, 0), OVMap.MapBitmap);
    if (ViewFrame != TRect{-1, -1, -1, -1}) {
        // The outline runs along the frame's edges, 3 pixels wide.
        p.setPen(QPen(Qt::red, 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(QPoint(ViewFrame.Left, ViewFrame.Top), QPoint(ViewFrame.Right, ViewFrame.Bottom)));
    }
    if (dragging_) {
        // The focus rectangle: a dotted overlay, drawn anew on every move.
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(QPoint(dragFrame_.Left, dragFrame_.Top),
                         QPoint(dragFrame_.Right - 1, dragFrame_.Bottom - 1)));
    }
}

void TOVMapForm::resizeEvent(QResizeEvent*)
{
    FitOverview();
}

void TOVMapForm::closeEvent(QCloseEvent* event)
{
    // Refusing the event keeps the window object, so the hooks still find it while it is hidden.
    event->ignore();
    hide();
    emit Closed();
}

void TOVMapForm::changeEvent(QEvent* event)
{
    // A network change only sets OverviewStale; the redraw waits until the window is activated or
    // shown, unless something else redraws it first.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && OverviewStale) RedrawOverview();
    QWidget::changeEvent(event);
}

void TOVMapForm::showEvent(QShowEvent* event)
{
    if (OverviewStale || ExtentChanged()) RedrawOverview();
    else UpdateOverviewFrame();
    QWidget::showEvent(event);
}

void TOVMapForm::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    const TRect frame{std::min(ViewFrame.Left, ViewFrame.Right), std::min(ViewFrame.Top, ViewFrame.Bottom),
                      std::max(ViewFrame.Left, ViewFrame.Right), std::max(ViewFrame.Top, ViewFrame.Bottom)};
    if (ViewFrame == TRect{-1, -1, -1, -1} || frame.IsEmpty() || !frame.Contains(at.x(), at.y())) return;
    dragging_ = true;
    dragFrame_ = ViewFrame;
    last_ = at;
    update();
}

void TOVMapForm::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_) return;
    const QPoint at = event->position().toPoint();
    const int dx = at.x() - last_.x(), dy = at.y() - last_.y();
    // Growing the left and top by -dx and -dy and the right and bottom by dx and dy shifts the
    // frame without resizing it: for dx = 5, Left 30 and Right 70 become 35 and 75.
    dragFrame_ = dragFrame_.Grown(-dx, -dy, dx, dy);
    last_ = at;
    update();
}

void TOVMapForm::mouseReleaseEvent(QMouseEvent* event)
{
    if (!dragging_ || event->button() != Qt::LeftButton) return;
    // Takes in the last step of the mouse; it must run while dragging_ is still true, or it would
    // return at once.
    mouseMoveEvent(event);
    dragging_ = false;
    const TRect client{0, 0, width(), height()};
    // A frame dropped wholly outside the window is discarded, and the map's view stays where it
    // was.
    if (dragFrame_.Intersects(client)) {
        ViewFrame = dragFrame_;
        MoveMapTo(dragFrame_);
    }
    update();
}

void TOVMapForm::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click centres the map's view on the point (when zoomed in).
    if (event->button() != Qt::LeftButton || canvas_->Map.ZoomDepth == 0) return;
    const QPoint at = event->position().toPoint();
    const int w = ViewFrame.Right - ViewFrame.Left, h = ViewFrame.Bottom - ViewFrame.Top;
    // The far edges are the near ones plus the full size, so halving an odd size loses no pixel: w
    // = 41 gives at.x() - 20 and at.x() + 21.
    const TRect frame{at.x() - w / 2, at.y() - h / 2, at.x() - w / 2 + w, at.y() - h / 2 + h};
    ViewFrame = frame;
    MoveMapTo(frame);
}

void TOVMapForm::MoveMapTo(const TRect& frame)
{
    TMap& map = canvas_->Map;
    const long double os = OVMap.Scale;
    // The inverse of UpdateOverviewFrame, from Left and Bottom alone. With the numbers there, Left
    // 40 gives (40 - 10) / 0.2 = 150, so one overview pixel moves the map by 5 units.
    map.OriginX = (frame.Left - OVMap.ViewportLeft) / os + OVMap.OriginX;
    map.OriginY = OVMap.OriginY - (frame.Bottom - OVMap.ViewportBottom) / os;
    // The zoom depth and scale stay; the map renders its backdrop and
    // redraws, and the frame follows the view.
    canvas_->ViewChanged();
}

void OverviewViewChanged(const TMapCanvas* canvas)
{
    if (theOverview && theOverview->Canvas() == canvas) theOverview->UpdateOverviewFrame();
}

void OverviewBackdropChanged(const TMapCanvas* canvas)
{
    if (theOverview && theOverview->Canvas() == canvas) theOverview->RedrawOverview();
}

void OverviewNetworkChanged(const TMapCanvas* canvas)
{
    if (theOverview && theOverview->Canvas() == canvas) theOverview->OverviewStale = true;
}

void OverviewNewProject(const TMapCanvas* canvas)
{
    if (!theOverview || theOverview->Canvas() != canvas) return;
    theOverview->FitOverview();
    // hide does not go through closeEvent, so Closed has to be emitted here as well.
    theOverview->hide();
    emit theOverview->Closed();
}
