/*
 * Shows the network map in a widget and turns mouse and key events into edits, selections and view
 * changes. Map draws into a bitmap; paintEvent copies the exposed part of it and lays the inverted
 * highlight, the region outline and the tool's overlay on top. Mouse events go to the current tool
 * inside RunTool, and a tool change asked for meanwhile is carried out afterwards by
 * ApplyPendingTool. A change of origin or scale must be followed by ViewChanged, a change of the
 * model by RefreshMapView. Three child panels show the legends, and two timers drive the blinking
 * highlight and the hover hint.
 */
#include "Umapcanvas.h"

#include "Dlegend.h"
#include "Fovmap.h"
#include "Udialogs.h"
#include "Umaptools.h"

#include "Uinifile.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace {

// Indexed by a panel's kind, the same index that serves panels_, legendShown_ and places_, so the
// order here must match the lk constants.
const std::array<const char*, 3> PanelNames = {"NodeLegend", "LinkLegend", "TimeLegend"};

// One legend panel: painted by PaintLegend (or the time caption), dragged
// with the left button, edited with the right one, hidden by a double click.
class TLegendPanel : public QWidget {
public:
    // The canvas is also the Qt parent: it deletes the panel, so canvas_ stays valid for as long
    // as the panel lives.
    TLegendPanel(TMapCanvas* canvas, int kind) : QWidget(canvas), canvas_(canvas), kind_(kind)
    {
        setObjectName(PanelNames[kind]);
        setCursor(Qt::ArrowCursor);
    }

    // The scale, colours, title and frame of a node or link legend.
    bool Legend(TLegendScale& scale, const std::array<TColor, CLASS_COLORS>*& colors, QString& title,
                bool& framed) const
    {
        const int v = kind_ == TMapCanvas::lkNode ? NodeViewVariable : LinkViewVariable;
        if (kind_ == TMapCanvas::lkNode) {
            // Variable 0 or less means that nothing is viewed, and there is then no legend; the
            // upper bound keeps the index inside the table.
            if (v <= 0 || v >= static_cast<int>(NodeScales.size())) return false;
            scale = NodeScales[v];
            colors = &NodeClassColors;
            framed = NodeLegendFramed;
            // Set on the caller's copy, so the stored scale stays as it was. The code is 1 for
            // nodes and 2 for links, as in EditLegendOf.
            scale.ObjectKind = 1;
        } else {
            if (v <= 0 || v >= static_cast<int>(LinkScales.size())) return false;
            scale = LinkScales[v];
            colors = &LinkClassColors;
            framed = LinkLegendFramed;
            scale.ObjectKind = 2;
        }
        scale.Variable = v;
        title = VariableCaption(scale.ObjectKind, v);
        return true;
    }

    QSize NeededSize() const
    {
        if (kind_ == TMapCanvas::lkTime) {
            const QFontMetrics fm(TimeFont());
            // The caption gets 8 pixels of margin left and right and 4 above and below: a text 100
            // wide and 20 high needs a panel of 116 by 28.
            return QSize(fm.horizontalAdvance(canvas_->TimeCaption()) + 16, fm.height() + 8);
        }
        TLegendScale scale;
        const std::array<TColor, CLASS_COLORS>* colors = nullptr;
        QString title;
        bool framed = true;
        // Without a legend to measure, a small non-empty size is returned; UpdateLegends asks for
        // the size of visible panels, PlaceLegends also for that of the node legend when it may be
        // hidden.
        if (!Legend(scale, colors, title, framed)) return QSize(10, 10);
        return LegendSize(scale, title);
    }

    static QFont TimeFont() { return MapFont("Arial", 12, true); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (kind_ == TMapCanvas::lkTime) {
            p.fillRect(rect(), Qt::black);
            p.setPen(QColor(0, 255, 0));
            p.setFont(TimeFont());
            p.drawText(rect(), Qt::AlignCenter, canvas_->TimeCaption());
            return;
        }
        TLegendScale scale;
        const std::array<TColor, CLASS_COLORS>* colors = nullptr;
        QString title;
        bool framed = true;
        if (Legend(scale, colors, title, framed))
            PaintLegend(rect(), p, canvas_->Map.BackColor(), *colors, scale, title, framed);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            // The point of the panel that was taken hold of, in the panel's own coordinates;
            // mouseMoveEvent keeps this point under the cursor.
            grab_ = event->position().toPoint();
            dragging_ = true;
        } else if (event->button() == Qt::RightButton && kind_ != TMapCanvas::lkTime) {
            canvas_->EditLegendOf(kind_);
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!dragging_) return;
        // With the panel at (50, 40), held at (5, 5) and the cursor now at (15, 8) inside it, the
        // parent point is (65, 48) and the new corner (60, 43).
        QPoint to = mapToParent(event->position().toPoint()) - grab_;
        // A panel wider than the canvas would give std::clamp an upper bound below the lower one,
        // which is undefined; max(0, ...) pins it to the left edge instead.
        to.setX(std::clamp(to.x(), 0, std::max(0, canvas_->width() - width())));
        to.setY(std::clamp(to.y(), 0, std::max(0, canvas_->height() - height())));
        move(to);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (!dragging_ || event->button() != Qt::LeftButton) return;
        dragging_ = false;
        // Places are stored as fractions of the canvas size, so they survive a resize; the lower
        // limit of 1 avoids a division by zero.
        const double w = std::max(canvas_->width(), 1), h = std::max(canvas_->height(), 1);
        // The time legend is remembered by its right edge, so a longer caption grows to the left.
        // On a canvas 800 wide, a panel 100 wide at x 600 is stored as 700 / 800 = 0.875.
        const double x = kind_ == TMapCanvas::lkTime ? pos().x() + width() : pos().x();
        canvas_->SetLegendPlace(kind_, QPointF(x / w, pos().y() / h));
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) return;
        // The release that ends the double click then finds no drag and stores no place.
        dragging_ = false;
        canvas_->ShowLegend(kind_, false);
    }

private:
    TMapCanvas* canvas_;
    int kind_;
    QPoint grab_;
    bool dragging_ = false;
};

// The cast holds because panels_ is filled in the canvas constructor with TLegendPanel objects and
// nothing else.
TLegendPanel* Panel(QWidget* w)
{
    return static_cast<TLegendPanel*>(w);
}

// Every canvas alive: the colour preset redraws them all.
std::vector<TMapCanvas*> liveCanvases;

}  // namespace

TMapCanvas::TMapCanvas(QWidget* parent) : QWidget(parent)
{
    setObjectName("MapCanvas");
    // Qt does not clear the background before painting, which avoids flicker; paintEvent must
    // therefore cover the whole exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves must arrive with no button down too: the coordinates display and the hover hint depend
    // on them.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    Map.Options = DisplaySettings;
    for (int k = 0; k < 3; ++k) {
        panels_[k] = new TLegendPanel(this, k);
        panels_[k]->hide();
    }
    // The mouse and key handlers use tool_ without a null check, so a tool has to exist from the
    // start.
    tool_ = std::make_unique<TSelectTool>(*this);
    // The canvas filters its own events, so that eventFilter sees a key before keyPressEvent does.
    installEventFilter(this);
    blinkTimer_ = new QTimer(this);
    // The highlight is shown for half a second and hidden for half a second, a full cycle of one
    // second.
    blinkTimer_->setInterval(500);
    connect(blinkTimer_, &QTimer::timeout, this, &TMapCanvas::BlinkTick);
    flyoverTimer_ = new QTimer(this);
    flyoverTimer_->setInterval(500);
    connect(flyoverTimer_, &QTimer::timeout, this, &TMapCanvas::FlyoverTick);
    flyoverTimer_->start();
    flyover_ = new QLabel(this);
    flyover_->setObjectName("FlyOver");
    flyover_->setAutoFillBackground(true);
    QPalette tip = flyover_->palette();
    tip.setColor(QPalette::Window, tip.color(QPalette::ToolTipBase));
    tip.setColor(QPalette::WindowText, tip.color(QPalette::ToolTipText));
    flyover_->setPalette(tip);
    flyover_->setFrameShape(QFrame::Box);
    flyover_->hide();
    liveCanvases.push_back(this);
    // One hook serves all canvases by walking the list, so setting it again for a second canvas
    // changes nothing. The last canvas to be destroyed takes it away.
    SetColorSchemeHook([] {
        for (TMapCanvas* canvas : liveCanvases) canvas->ApplyColorScheme();
    });
}

TMapCanvas::~TMapCanvas()
{
    // Once off the list, a canvas that is being destroyed is no longer reached by a change of
    // colour scheme.
    liveCanvases.erase(std::remove(liveCanvases.begin(), liveCanvases.end(), this), liveCanvases.end());
    if (liveCanvases.empty()) SetColorSchemeHook(nullptr);
}

// ------------------------------------------------------------------------
// The view.

void TMapCanvas::SyncWithModel()
{
    // Map works on its own copy of the settings, so a change in DisplaySettings reaches the
    // drawing at the next sync.
    Map.Options = DisplaySettings;
    // The derived fields follow the units and the project's unit system.
    UpdateMapExtentUnits(MapExtent);
    const TMapExtent e = FittableExtent(MapExtent);
    // The view is fitted again only when the extent differs from the one last fitted. An ordinary
    // redraw therefore keeps the user's zoom and pan.
    if (!fitted_ || e.MinX != fitMinX_ || e.MinY != fitMinY_ || e.MaxX != fitMaxX_ || e.MaxY != fitMaxY_) {
        // A new view: the region's pixels mean other places now.
        ClearRegion();
        Map.FitExtent(MapExtent);
        fitMinX_ = e.MinX;
        fitMinY_ = e.MinY;
        fitMaxX_ = e.MaxX;
        fitMaxY_ = e.MaxY;
        fitted_ = true;
        ZoomPercent = Map.UpdateZoomPercent();
        emit ZoomChanged(ZoomText());
    }
    if (MapBackdrop.ImageFile != backdropFile_) {
        // Remembered before the load is tried, so that a file that cannot be read is not tried
        // again at every redraw.
        backdropFile_ = MapBackdrop.ImageFile;
        if (backdropFile_.isEmpty())
            Map.ClearBackdropImage();
        else if (Map.LoadBackdropImage())
            Map.RenderBackdrop();
    }
}

// For changes of the model: objects added, moved or deleted. When only the look or the view has
// changed, Redraw is enough and keeps the index.
void TMapCanvas::RefreshMapView()
{
    // The model may have changed in any way: the index is built again when
    // next needed.
    Map.InvalidateIndex();
    Redraw();
}

void TMapCanvas::Redraw()
{
    // Must come before PaintAll, which draws with the options and the fitted view that are set
    // here.
    SyncWithModel();
    Map.PaintAll();
    UpdateLegends();
    update();
}

// Copies the existing bitmap to the screen again without redrawing any object, for changes that
// concern just the overlays.
void TMapCanvas::ShowFrame()
{
    update();
}

void TMapCanvas::RepaintObject(int kind, int index)
{
    RepaintRect(Map.ObjectBounds(kind, index));
}

void TMapCanvas::RepaintRect(const TRect& rect)
{
    // Widened so that whatever is drawn a little outside the bounds is redone too, then clipped to
    // the viewport. An object out of view gives an empty rectangle and costs nothing, but the
    // overview is not told either.
    const TRect r = rect.Grown(30, 30, 10, 10).Intersected(Map.Viewport);
    if (r.IsEmpty()) return;
    Map.PaintRect(r);
    update(FillRect(r));
    OverviewNetworkChanged(this);
}

void TMapCanvas::ClearMap()
{
    // The tool goes first, so that it is deactivated while the old selection, region and extent
    // still stand.
    SetTool(tag::Select);
    ClearSelection();
    ClearRegion();
    HideFlyover();
    MapBackdrop = TMapBackDrop();
    MapExtent = TMapExtent();
    Map.ClearBackdropImage();
    backdropFile_.clear();
    Map.InvalidateIndex();
    // Makes SyncWithModel fit the view again even when the new extent has the same numbers as the
    // old one.
    fitted_ = false;
    RefreshMapView();
    OverviewNewProject(this);
}

void TMapCanvas::FullExtent()
{
    // ViewChanged follows the fit because it reads the new zoom, and the tool is reset last.
    Map.FitExtent(MapExtent);
    ViewChanged();
    SetTool(tag::Select);
    emit ToolChanged(tag::Select);
}

QString TMapCanvas::ZoomText() const
{
    return QString::number(Map.CurrentZoomPercent()) + "%";
}

// To be called after any change of Map's origin or scale. It brings the zoom display, the tool,
// the backdrop and the overview into line with the new view.
void TMapCanvas::ViewChanged()
{
    // The region was drawn in pixels of the old view: it would now cover
    // other objects than the ones drawn round.
    ClearRegion();
    ZoomPercent = Map.UpdateZoomPercent();
    emit ZoomChanged(ZoomText());
    const int t = ToolTag();
    // A zoom tool that has reached its limit has nothing left to do, so the canvas falls back to
    // selecting and tells its listeners.
    if ((t == tag::ZoomIn && !Map.CanZoomIn()) || (t == tag::ZoomOut && !Map.CanZoomOut())) {
        SetTool(tag::Select);
        emit ToolChanged(tag::Select);
    }
    // Rendered for the new origin and scale before Redraw paints the map.
    if (MapBackdrop.Shown && Map.HasBackdropImage()) Map.RenderBackdrop();
    Redraw();
    OverviewViewChanged(this);
}

// ------------------------------------------------------------------------
// Tools.

template <typename F> void TMapCanvas::RunTool(F&& f)
{
    // A tool's handler may call SetTool, which replaces the very tool that is running. The counter
    // tells SetTool to park the old tool in retired_ rather than destroy it under its own running
    // method.
    ++inTool_;
    f();
    // Calls can nest, so the parked tools are released only when the outermost one has returned.
    if (--inTool_ == 0) retired_.clear();
}

void TMapCanvas::SetTool(int toolTag, bool aligning)
{
    // A direct choice of a tool overrides a change that was requested but not yet carried out.
    pendingTool_ = -1;
    // Asked now, because after the switch the old tool can no longer be recognised.
    const bool wasVertex = VertexTool() != nullptr;
    if (tool_) tool_->Deactivate();
    // The move leaves tool_ null until the switch below fills it. ToolTag and VertexTool, which
    // may be called in between through ClearSelection, both allow for that.
    if (inTool_ > 0 && tool_) retired_.push_back(std::move(tool_));
    // Leaving vertex mode: the highlight goes back to the selected link.
    if (wasVertex) update();
    if (toolTag < tag::Select || toolTag == tag::Region) ClearSelection();
    if (toolTag != tag::Select) ClearRegion();
    if (toolTag != tag::Select) HideFlyover();
    switch (toolTag) {
    case tag::Pan: tool_ = std::make_unique<TPanTool>(*this, aligning); break;
    case tag::ZoomIn:
        // The explicit unique_ptr gives both branches of the conditional one type. When no further
        // zoom is possible the select tool is used, so a caller should ask ToolTag for what it
        // really got.
        tool_ = Map.CanZoomIn() ? std::unique_ptr<TMapMouseTool>(std::make_unique<TZoomInTool>(*this))
                                : std::make_unique<TSelectTool>(*this);
        break;
    case tag::ZoomOut:
        tool_ = Map.CanZoomOut() ? std::unique_ptr<TMapMouseTool>(std::make_unique<TZoomOutTool>(*this))
                                 : std::make_unique<TSelectTool>(*this);
        break;
    case tag::AddJunction:
    case tag::AddReservoir:
    case tag::AddTank:
        tool_ = std::make_unique<TAddNodeTool>(*this, toolTag);
        break;
    case tag::AddPipe:
    case tag::AddPump:
    case tag::AddValve:
        tool_ = std::make_unique<TAddLinkTool>(*this, toolTag);
        break;
    case tag::AddLabel: tool_ = std::make_unique<TAddLabelTool>(*this); break;
    case tag::Region: tool_ = std::make_unique<TRegionTool>(*this); break;
    case tag::Vertex:
        // Vertex editing works on the selected link; with no valid link selected the canvas goes
        // back to the select tool.
        if (LinkSelected())
            tool_ = std::make_unique<TVertexTool>(*this, selectedKind_, selectedIndex_);
        else
            tool_ = std::make_unique<TSelectTool>(*this);
        break;
    default: tool_ = std::make_unique<TSelectTool>(*this); break;
    }
    // Called after tool_ is set, so a tool that asks the canvas for the current tool while
    // activating finds itself.
    tool_->Activate();
    setCursor(tool_->Cursor());
    update();
    // What the new tool needs to be seen.
    if (toolTag == tag::AddJunction && !DisplaySettings.ShowJunctions) {
        ShowInfo("Restoring display of junctions on the map.");
        DisplaySettings.ShowJunctions = true;
        Redraw();
    } else if (toolTag == tag::AddLabel &&
               (!DisplaySettings.ShowLabels || Map.CurrentZoomPercent() < DisplaySettings.LabelMinZoom)) {
        ShowInfo("Restoring display of labels on the map.");
        DisplaySettings.ShowLabels = true;
        // Makes the present zoom the least one at which labels show: with a minimum of 150 and a
        // zoom of 100, the minimum becomes 100.
        DisplaySettings.LabelMinZoom = Map.CurrentZoomPercent();
        Redraw();
    }
    // Comes last because blinking depends on the new tool: it is off in vertex mode.
    RestartBlink();
}

// Lets a tool ask for its own replacement from inside a handler. Nothing happens until
// ApplyPendingTool runs after the handler has returned, and a second request replaces the first.
void TMapCanvas::RequestTool(int toolTag)
{
    pendingTool_ = toolTag;
}

void TMapCanvas::ApplyPendingTool()
{
    if (pendingTool_ < 0) return;
    const int t = pendingTool_;
    pendingTool_ = -1;
    SetTool(t);
    // Reports the tool in use, not the one requested, since SetTool may have fallen back to the
    // select tool.
    emit ToolChanged(ToolTag());
}

TVertexTool* TMapCanvas::VertexTool() const
{
    return dynamic_cast<TVertexTool*>(tool_.get());
}

int TMapCanvas::ToolTag() const
{
    return tool_ ? tool_->Tag() : tag::Select;
}

// ------------------------------------------------------------------------
// Legends.

void TMapCanvas::ShowLegend(int kind, bool shown)
{
    // Holds the user's wish only. UpdateLegends combines it with whether there is anything to
    // show.
    legendShown_[kind] = shown;
    UpdateLegends();
    emit LegendsChanged();
}

void TMapCanvas::SetTimeCaption(const QString& caption)
{
    timeCaption_ = caption;
    UpdateLegends();
}

void TMapCanvas::SetLegendPlace(int kind, const QPointF& place)
{
    places_[kind] = place;
    // Once placed by hand, the link legend no longer follows the node legend's height.
    if (kind == lkLink) linkPlaceDefault_ = false;
}

void TMapCanvas::UpdateLegends()
{
    // Whether each legend has content, apart from the user's wish. A legend hidden during a query
    // therefore returns by itself when the query ends.
    const bool has[3] = {NodeViewVariable > 0 && !QueryActive, LinkViewVariable > 0 && !QueryActive,
                         !timeCaption_.isEmpty()};
    for (int k = 0; k < 3; ++k) {
        QWidget* panel = panels_[k];
        const bool visible = legendShown_[k] && has[k];
        if (visible) {
            // Sized before PlaceLegends runs, which needs the width and height to keep the panel
            // inside the canvas.
            panel->resize(Panel(panel)->NeededSize());
            panel->update();
        }
        panel->setVisible(visible);
    }
    PlaceLegends();
}

void TMapCanvas::PlaceLegends()
{
    const double w = std::max(width(), 1), h = std::max(height(), 1);
    // Until the user moves it, the link legend stands just below the node
    // legend, whatever the window's height.
    if (linkPlaceDefault_ && panels_[lkLink]->isVisible())
        places_[lkLink].setY((Panel(panels_[lkNode])->NeededSize().height() + 1) / h);
    for (int k = 0; k < 3; ++k) {
        QWidget* panel = panels_[k];
        // A negative y means that no place is set, and the panel stays where it is.
        if (places_[k].y() < 0) continue;
        int x = static_cast<int>(std::lround(places_[k].x() * w));
        const int y = static_cast<int>(std::lround(places_[k].y() * h));
        // The stored place is the right edge: 0.875 on a canvas 800 wide gives 700, and a panel
        // 100 wide goes to x 600.
        if (k == lkTime) x -= panel->width();
        panel->move(std::clamp(x, 0, std::max(0, width() - panel->width())),
                    std::clamp(y, 0, std::max(0, height() - panel->height())));
    }
}

bool TMapCanvas::EditLegendOf(int kind)
{
    const bool node = kind == lkNode;
    const int v = node ? NodeViewVariable : LinkViewVariable;
    if (v <= 0 || v >= (node ? static_cast<int>(NodeScales.size()) : static_cast<int>(LinkScales.size())))
        return false;
    // The dialog works on a copy of the scale, which is written back only after it has been
    // accepted.
    TLegendScale scale = node ? NodeScales[v] : LinkScales[v];
    scale.ObjectKind = node ? 1 : 2;
    scale.Variable = v;
    auto& colors = node ? NodeClassColors : LinkClassColors;
    bool& framed = node ? NodeLegendFramed : LinkLegendFramed;
    // At the top-left corner of the main window's client area.
    QPoint corner = window()->mapToGlobal(QPoint(0, 0));
    if (auto* main = qobject_cast<QMainWindow*>(window()); main && main->centralWidget())
        corner = main->centralWidget()->mapToGlobal(QPoint(0, 0));
    if (!EditLegend(scale, ViewPeriod, colors, framed, this, &corner)) return false;
    (node ? NodeScales[v] : LinkScales[v]) = scale;
    // The classes are brought up to date with the new scale before the map is redrawn.
    if (node)
        RefreshNodeClasses();
    else
        RefreshLinkClasses();
    RefreshMapView();
    MarkModified();
    return true;
}

// ------------------------------------------------------------------------
// Backdrop.

void TMapCanvas::MarkModified()
{
    ProjectModified = true;
    emit ProjectModifiedByMap();
}

bool TMapCanvas::LoadBackdrop(const QString& fileName)
{
    MapBackdrop.ImageFile = fileName;
    MapBackdrop.ShiftX = 0;
    MapBackdrop.ShiftY = 0;
    MapBackdrop.Shown = true;
    // Recorded here so that SyncWithModel, reached through RefreshMapView, sees no change of file
    // and does not load the image a second time.
    backdropFile_ = fileName;
    QString failure;
    if (!QFileInfo(fileName).isFile()) {
        failure = "Could not find backdrop file " + fileName;
    } else {
        // An override cursor needs a GUI application. The same test guards the restore below, so
        // that the two calls stay paired.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        const bool loaded = Map.LoadBackdropImage();
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::restoreOverrideCursor();
        if (!loaded) failure = "Could not read backdrop file " + fileName;
    }
    // A failure leaves no backdrop at all: the previous one was already replaced above. That
    // changes the project too, hence the modified mark.
    if (!failure.isEmpty()) {
        ShowError(failure);
        MapBackdrop = TMapBackDrop();
        backdropFile_.clear();
        Map.ClearBackdropImage();
        MarkModified();
        RefreshMapView();
        return false;
    }
    Map.RenderBackdrop();
    MarkModified();
    RefreshMapView();
    OverviewBackdropChanged(this);
    return true;
}

void TMapCanvas::UnloadBackdrop()
{
    MapBackdrop = TMapBackDrop();
    backdropFile_.clear();
    Map.ClearBackdropImage();
    MarkModified();
    RefreshMapView();
    OverviewBackdropChanged(this);
}

void TMapCanvas::ShowBackdrop(bool shown)
{
    MapBackdrop.Shown = shown;
    // An image already in memory is used again; the file is read only when there is none. Hiding
    // keeps the image.
    if (shown && (Map.HasBackdropImage() || Map.LoadBackdropImage())) Map.RenderBackdrop();
    MarkModified();
    RefreshMapView();
    OverviewBackdropChanged(this);
}

void TMapCanvas::AlignBackdrop()
{
    // The user has to see the backdrop to line it up with the network.
    if (!MapBackdrop.Shown) ShowBackdrop(true);
    SetTool(tag::Pan, true);
}

void TMapCanvas::FinishAlignment(long double startOriginX, long double startOriginY)
{
    // The distance panned during the alignment becomes the backdrop's shift, with the opposite
    // sign for Y. If the origin goes from (100, 50) to (90, 60), ShiftX and ShiftY both fall by
    // 10.
    MapBackdrop.ShiftX += Map.OriginX - startOriginX;
    MapBackdrop.ShiftY -= Map.OriginY - startOriginY;
    MarkModified();
    if (Map.HasBackdropImage()) Map.RenderBackdrop();
    RefreshMapView();
    OverviewBackdropChanged(this);
    SetTool(tag::Select);
    emit ToolChanged(tag::Select);
}

void TMapCanvas::ApplyColorScheme()
{
    // Read before Options is replaced, or the comparison below would find no difference.
    const TColor before = Map.BackColor();
    Map.Options = DisplaySettings;
    if (Map.BackColor() != before && Map.HasBackdropImage()) Map.RenderBackdrop();
    RefreshMapView();
}

// ------------------------------------------------------------------------
// Events.

QString TMapCanvas::CoordinatesText(const QPoint& pixel) const
{
    // The extent sets the number of decimals: with 2, the point (12.5, 3) reads "X,Y: 12.50,
    // 3.00".
    const int decimals = MapExtent.CoordDecimals;
    return "  X,Y: " + QString::number(static_cast<double>(Map.PixelToWorldX(pixel.x())), 'f', decimals) +
           ", " + QString::number(static_cast<double>(Map.PixelToWorldY(pixel.y())), 'f', decimals);
}

void TMapCanvas::resizeEvent(QResizeEvent*)
{
    // A resize fits the extent again: the region's pixels no longer mean
    // what they meant.
    ClearRegion();
    // The viewport must be set first, because the fit is worked out for its size. Fitting again
    // means that a resize gives up the user's zoom and pan.
    Map.SetViewport(TRect{0, 0, width(), height()});
    if (fitted_) Map.FitExtent(MapExtent);
    ZoomPercent = Map.UpdateZoomPercent();
    emit ZoomChanged(ZoomText());
    PlaceLegends();
    if (MapBackdrop.Shown && Map.HasBackdropImage()) Map.RenderBackdrop();
    // Before the first sync there is no fitted view, so nothing is drawn yet.
    if (fitted_) Redraw();
    OverviewViewChanged(this);
}

void TMapCanvas::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const QRect r = event->rect();
    p.drawImage(r, Map.MapBitmap, r);
    // In vertex mode the vertex tool draws its own frames and highlight.
    shownHighlight_ = VertexTool() ? TRect() : HighlightRect();
    // The rectangle is remembered in shownHighlight_, so SelectObject and BlinkTick can repaint
    // exactly what is on the screen, even if the object has since moved or gone.
    if (!shownHighlight_.IsEmpty() && !blinkOff_) {
        const QRect h = FillRect(shownHighlight_).intersected(Map.MapBitmap.rect());
        if (!h.isEmpty()) {
            QImage under = Map.MapBitmap.copy(h);
            // Inverts a copy taken from the bitmap, not from the screen, so painting the same area
            // twice gives the same result instead of undoing itself.
            under.invertPixels();
            p.drawImage(h.topLeft(), under);
        }
    }
    if (region_.size() > 1) {
        p.save();
        // This mode inverts the pixels beneath, which keeps the outline visible on any map colour.
        // Save and restore keep the mode away from the tool's overlay.
        p.setCompositionMode(QPainter::RasterOp_NotDestination);
        p.setPen(QPen(Qt::white, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(region_);
        p.restore();
    }
    if (tool_) tool_->PaintOverlay(p);
}

void TMapCanvas::SelectObject(int kind, int index)
{
    const TRect before = shownHighlight_;
    selectedKind_ = kind;
    selectedIndex_ = index;
    // The old highlight is erased from the remembered rectangle, since the old object may no
    // longer exist to be measured.
    if (!before.IsEmpty()) update(FillRect(before));
    const TRect now = HighlightRect();
    if (!now.IsEmpty()) update(FillRect(now));
    RestartBlink();
}

void TMapCanvas::ClearSelection()
{
    // The index -1 fails the range test in HighlightRect and LinkSelected, so nothing is
    // highlighted.
    SelectObject(-1, -1);
}

bool TMapCanvas::LinkSelected() const
{
    // The index is checked against the present count, because objects may have been deleted since
    // the selection was made.
    return IsLinkCategory(selectedKind_) && selectedIndex_ >= 0 && selectedIndex_ < ProjectNet.Count(selectedKind_);
}

void TMapCanvas::PickObject(int kind, int index)
{
    // When the hook is set, it takes the whole job, and the canvas does not change its own
    // selection here.
    if (EditHooks.SelectObject)
        EditHooks.SelectObject(kind, index);
    else
        SelectObject(kind, index);
}

TRect TMapCanvas::HighlightRect() const
{
    const int kind = selectedKind_;
    const int index = selectedIndex_;
    if (kind < ocJunction || kind > ocLabel || index < 0 || index >= ProjectNet.Count(kind)) return {};
    // Right and bottom lie one past the last pixel: centre (100, 50) and half size 4 give 96 to
    // 105 and 46 to 55, a square of 9 by 9.
    auto square = [](const QPoint& c, int h) { return TRect{c.x() - h, c.y() - h, c.x() + h + 1, c.y() + h + 1}; };
    if (IsNodeCategory(kind)) {
        const TNode* node = ProjectNet.NodeAt(kind, index);
        if (!node->HasCoords()) return {};
        return square(Map.NodePixel(*node), NodeHighlightSize(DisplaySettings));
    }
    if (IsLinkCategory(kind)) {
        const TLink* link = ProjectNet.LinkAt(kind, index);
        if (!link->FromNode || !link->ToNode || !link->FromNode->HasCoords() || !link->ToNode->HasCoords())
            return {};
        // A link is marked by a square in the middle of its middle segment: ends at (10, 20) and
        // (30, 40) put it at (20, 30).
        QPoint a, b;
        Map.MidSegment(*link, a, b);
        const QPoint mid(RoundInt((a.x() + b.x()) / 2.0L), RoundInt((a.y() + b.y()) / 2.0L));
        return square(mid, LinkHighlightSize(DisplaySettings));
    }
    return Map.ObjectBounds(kind, index);
}

// ------------------------------------------------------------------------
// Hit test.

bool TMapCanvas::HitTest(int x, int y, bool nodesOnly)
{
    // Both results stay at -1 when nothing is hit. Callers read them right after the call, since
    // the next test overwrites them.
    HitKind = HitIndex = -1;
    const int radius = Map.Options.NodeRadius;
    constexpr int LinkTolerance = 5;
    // The search box covers the larger of the two reaches and one pixel more: with a radius of 3,
    // max(3, 5) + 1 = 6 pixels to each side.
    const int m = std::max(radius, LinkTolerance) + 1;
    std::vector<std::pair<int, int>> near;
    Map.ObjectsNear(TRect{x - m, y - m, x + m + 1, y + m + 1}, near);

    // Nodes: tanks, then reservoirs, then junctions, each in list order.
    auto nodeRank = [](int c) { return c == ocTank ? 0 : c == ocReservoir ? 1 : 2; };
    // Rank 3 is worse than any real rank, so the first node within reach is taken.
    int bestRank = 3, bestIndex = -1, bestKind = -1;
    for (const auto& [c, i] : near) {
        if (!IsNodeCategory(c)) continue;
        const int rank = nodeRank(c);
        // Lower rank wins, then lower index, whatever order the index delivers. A tank within
        // reach thus beats a junction that lies nearer to the cursor.
        if (rank > bestRank || (rank == bestRank && i > bestIndex)) continue;
        const QPoint p = Map.NodePixel(c, i);
        // Taken in 64 bits, because a node far outside the view can have pixel coordinates whose
        // difference would overflow an int.
        if (std::abs(static_cast<long long>(x) - p.x()) <= radius &&
            std::abs(static_cast<long long>(y) - p.y()) <= radius) {
            bestRank = rank;
            bestIndex = i;
            bestKind = c;
        }
    }
    if (bestKind >= 0) {
        HitKind = bestKind;
        HitIndex = bestIndex;
        return true;
    }
    if (nodesOnly) return false;

    // Labels, in list order. A label lies right of and below its corner, at
    // most a few font sizes high and a few per character wide: only the
    // labels whose corner is that close have their text measured.
    for (int i = 0, n = ProjectNet.Count(ocLabel); i < n; ++i) {
        const TMapLabel* label = ProjectNet.LabelAt(i);
        if (label->X == NO_VALUE || label->Y == NO_VALUE) continue;
        const QPoint corner = Map.LabelPosition(*label);
        // A generous estimate: 10 points give em = 28, so a text of 5 characters is measured only
        // if the cursor is within 84 pixels below and 196 to the right of the corner.
        const long long em = std::max(label->FontPoints, 1) * 2LL + 8;
        const long long dx = static_cast<long long>(x) - corner.x(), dy = static_cast<long long>(y) - corner.y();
        const long long wide = std::max<long long>(ProjectNet.IdAt(ocLabel, i).size(), label->MeterReading.size());
        if (dx < 0 || dy < 0 || dy > 3 * em || dx > (wide + 2) * em) continue;
        if (Map.ObjectBounds(ocLabel, i).Contains(x, y)) {
            HitKind = ocLabel;
            HitIndex = i;
            return true;
        }
    }

    // Pipes, pumps, valves in list order (the index gives them so).
    const QPoint p(x, y);
    for (const auto& [c, i] : near) {
        if (!IsLinkCategory(c)) continue;
        const TLink* link = ProjectNet.LinkAt(c, i);
        if (!link->FromNode || !link->ToNode || !link->FromNode->HasCoords() || !link->ToNode->HasCoords())
            continue;
        QPoint a = Map.NodePixel(*link->FromNode);
        bool hit = false;
        // Walks from the start node through the vertices. The last piece, to the end node, is
        // tested after the loop, and it is the whole link when there are no vertices.
        for (const TMapVertex* v = link->Vertices; v && !hit; v = v->Next) {
            const QPoint b(Map.WorldToPixelX(v->X), Map.WorldToPixelY(v->Y));
            hit = SegmentHit(a, b, p, LinkTolerance);
            a = b;
        }
        if (!hit) hit = SegmentHit(a, Map.NodePixel(*link->ToNode), p, LinkTolerance);
        if (hit) {
            HitKind = c;
            HitIndex = i;
            return true;
        }
    }
    return false;
}

// ------------------------------------------------------------------------
// Region.

void TMapCanvas::SetRegion(const QPolygon& polygon)
{
    // Both the old and the new outline are repainted, with one pixel more on each side for the
    // pen.
    if (!region_.isEmpty()) update(region_.boundingRect().adjusted(-1, -1, 1, 1));
    region_ = polygon;
    if (!region_.isEmpty()) update(region_.boundingRect().adjusted(-1, -1, 1, 1));
    emit RegionChanged();
}

void TMapCanvas::ClearRegion()
{
    // Leaves early so that RegionChanged is not sent when there was no region.
    if (region_.isEmpty()) return;
    SetRegion(QPolygon());
}

void TMapCanvas::SelectAll()
{
    SetTool(tag::Select);
    const int w = width(), h = height();
    // The region is in pixels of the present view, so nodes that lie outside the window are not
    // taken in.
    SetRegion(QPolygon({QPoint(1, 1), QPoint(1, h - 1), QPoint(w - 1, h - 1), QPoint(w - 1, 0), QPoint(1, 1)}));
}

bool TMapCanvas::DeleteRegionObjects()
{
    if (region_.isEmpty()) return false;
    if (!Confirm("Are you sure that you want to delete all objects in the selected region?", mbNo))
        return false;
    // The nodes near the region's box, then the exact test.
    const QRect box = region_.boundingRect();
    std::vector<std::pair<int, int>> near;
    Map.ObjectsNear(FromQRect(box).Grown(1, 1, 1, 1), near);
    std::vector<std::pair<int, int>> inside;
    for (const auto& [c, i] : near) {
        if (!IsNodeCategory(c)) continue;
        const TNode* node = ProjectNet.NodeAt(c, i);
        // Only nodes are collected; links are not tested themselves. With the winding rule, the
        // part where an outline overlaps itself in the same direction still counts as inside.
        if (node->HasCoords() && region_.containsPoint(Map.NodePixel(*node), Qt::WindingFill))
            inside.emplace_back(c, i);
    }
    const int deleted = inside.empty() || !EditHooks.DeleteNodes ? 0 : EditHooks.DeleteNodes(inside);
    // With no node inside, no hook set or nothing deleted, the region stays and the caller learns
    // that nothing happened.
    if (deleted == 0) return false;
    // Deleting shortens the lists, so the selected index may now point past the end.
    if (selectedKind_ >= 0 && selectedIndex_ >= ProjectNet.Count(selectedKind_)) ClearSelection();
    ClearRegion();
    if (EditHooks.ObjectsDeleted) EditHooks.ObjectsDeleted();
    RefreshMapView();
    return true;
}

// ------------------------------------------------------------------------
// Object menu commands.

void TMapCanvas::CopyProperties()
{
    if (selectedKind_ < 0 || selectedIndex_ < 0 || selectedIndex_ >= ProjectNet.Count(selectedKind_)) return;
    if (EditHooks.CopyProperties) EditHooks.CopyProperties(selectedKind_, selectedIndex_);
}

void TMapCanvas::PasteProperties()
{
    if (selectedKind_ < 0 || selectedIndex_ < 0 || selectedIndex_ >= ProjectNet.Count(selectedKind_)) return;
    // Properties can be pasted only onto an object of the category they were copied from.
    if (ProjectNet.CopyBuffer.ItemCategory != selectedKind_) return;
    // Measured before the paste, which may change the object's size on the map. The union of both
    // bounds wipes out the old drawing as well.
    const TRect before = Map.ObjectBounds(selectedKind_, selectedIndex_);
    if (EditHooks.PasteProperties && EditHooks.PasteProperties(selectedKind_, selectedIndex_))
        RepaintRect(before.United(Map.ObjectBounds(selectedKind_, selectedIndex_)));
}

void TMapCanvas::ReverseLink()
{
    if (!LinkSelected()) return;
    if (EditHooks.ReverseLink) EditHooks.ReverseLink(selectedKind_, selectedIndex_);
    RepaintObject(selectedKind_, selectedIndex_);
    // Selecting the same link again repaints its highlight and starts the blink with the highlight
    // shown.
    SelectObject(selectedKind_, selectedIndex_);
}

// ------------------------------------------------------------------------
// Blinking and fly-over hints.

void TMapCanvas::RestartBlink()
{
    blinkOff_ = false;
    // Starting a running timer begins its interval anew, so a fresh highlight stays visible for a
    // full half second.
    if (!HighlightRect().IsEmpty() && Preferences.Blinking && !VertexTool())
        blinkTimer_->start();
    else
        blinkTimer_->stop();
}

// Shows the highlight steadily, until the next RestartBlink.
void TMapCanvas::HoldHighlight()
{
    blinkTimer_->stop();
    blinkOff_ = false;
    update();
}

void TMapCanvas::BlinkTick()
{
    if (!Preferences.Blinking || VertexTool() || shownHighlight_.IsEmpty()) {
        blinkOff_ = false;
        return;
    }
    blinkOff_ = !blinkOff_;
    // Only the highlight's pixels change.
    update(FillRect(shownHighlight_));
}

void TMapCanvas::HideFlyover()
{
    flyover_->hide();
    // Forgetting the object lets the hint appear again, with fresh text, when the mouse returns to
    // it.
    flyKind_ = flyIndex_ = -1;
}

void TMapCanvas::FlyoverTick()
{
    const auto* select = dynamic_cast<const TSelectTool*>(tool_.get());
    // The order matters: HitTest runs only after the cheap tests have passed, and it sets the
    // HitKind that the last test reads. Labels get no hint.
    if (!Preferences.FlyOvers || !select || select->Dragging() || !rect().contains(lastMouse_) ||
        !HitTest(lastMouse_.x(), lastMouse_.y()) || HitKind == ocLabel) {
        HideFlyover();
        return;
    }
    // A hint already shown for this object is left alone: it does not follow the mouse.
    if (HitKind == flyKind_ && HitIndex == flyIndex_ && flyover_->isVisible()) return;
    flyKind_ = HitKind;
    flyIndex_ = HitIndex;
    QString text = MapObjectCaption(HitKind, HitIndex);
    const int variable = IsNodeCategory(HitKind) ? NodeViewVariable : LinkViewVariable;
    if (variable > 0) text += "\n " + MapObjectValueText(HitKind, HitIndex) + " ";
    flyover_->setText(text);
    const QFontMetrics fm(flyover_->font());
    int w = 0;
    // The box is as wide as the widest line and as high as all lines: two lines of 16 pixels and a
    // frame of 1 make 34.
    for (const QString& line : text.split('\n')) w = std::max(w, fm.horizontalAdvance(line));
    flyover_->resize(w + 2 + 2 * flyover_->frameWidth(),
                     fm.height() * (text.count('\n') + 1) + 2 * flyover_->frameWidth());
    // Placed 20 pixels below the cursor so that the pointer does not hide it, then moved as needed
    // to stay inside the canvas.
    int x = lastMouse_.x(), y = lastMouse_.y() + 20;
    x = std::clamp(x, 0, std::max(0, width() - flyover_->width()));
    y = std::clamp(y, 0, std::max(0, height() - flyover_->height()));
    flyover_->move(x, y);
    flyover_->show();
    flyover_->raise();
}

// ------------------------------------------------------------------------
// Mouse and keys.

void TMapCanvas::mousePressEvent(QMouseEvent* event)
{
    // The editing and arrow keys reach the map only while it has the focus.
    setFocus();
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        // The tool first (cancel a link, close a region, the vertex or the
        // object menu), else the map menu.
        bool used = false;
        RunTool([&] { used = tool_->RightPress(*event); });
        if (!used) ShowMapMenu(p);
        ApplyPendingTool();
        return;
    }
    RunTool([&] { tool_->Press(*event); });
    ApplyPendingTool();
}

QMenu* TMapCanvas::ShowObjectMenu(const QPoint& at)
{
    // Built on first use and then kept. The items are addressed by position below, so a new action
    // must not shift Paste (1), Reverse (3) and Vertices (4).
    if (!objectMenu_) {
        objectMenu_ = new QMenu(this);
        objectMenu_->setObjectName("ObjectMenu");
        connect(objectMenu_->addAction("Copy"), &QAction::triggered, this, &TMapCanvas::CopyProperties);
        connect(objectMenu_->addAction("Paste"), &QAction::triggered, this, &TMapCanvas::PasteProperties);
        connect(objectMenu_->addAction("Delete"), &QAction::triggered, this, [this] {
            if (EditHooks.DeleteSelected) EditHooks.DeleteSelected();
        });
        connect(objectMenu_->addAction("Reverse"), &QAction::triggered, this, &TMapCanvas::ReverseLink);
        connect(objectMenu_->addAction("Vertices"), &QAction::triggered, this, [this] {
            SetTool(tag::Vertex);
            emit ToolChanged(ToolTag());
        });
        connect(objectMenu_->addAction("Properties"), &QAction::triggered, this, [this] {
            if (EditHooks.EditObject) EditHooks.EditObject();
        });
    }
    const QList<QAction*> items = objectMenu_->actions();
    const bool link = LinkSelected();
    items[1]->setEnabled(selectedKind_ >= 0 && ProjectNet.CopyBuffer.ItemCategory == selectedKind_);
    items[3]->setVisible(link);
    items[4]->setVisible(link);
    // popup returns at once; the chosen action runs later, after the press has been dealt with.
    objectMenu_->popup(mapToGlobal(at));
    return objectMenu_;
}

QMenu* TMapCanvas::ShowVertexMenu(const QPoint& at)
{
    if (!vertexMenu_) {
        vertexMenu_ = new QMenu(this);
        vertexMenu_->setObjectName("VertexMenu");
        connect(vertexMenu_->addAction("Add Vertex"), &QAction::triggered, this, [this] {
            // The tool is looked up when the action fires, since it may have changed after the
            // menu was opened.
            if (TVertexTool* v = VertexTool()) v->AddVertex();
        });
        connect(vertexMenu_->addAction("Delete Vertex"), &QAction::triggered, this, [this] {
            if (TVertexTool* v = VertexTool()) v->DeleteVertex();
        });
        connect(vertexMenu_->addAction("Quit Editing"), &QAction::triggered, this, [this] {
            SetTool(tag::Select);
            emit ToolChanged(tag::Select);
        });
    }
    const TVertexTool* v = VertexTool();
    vertexMenu_->actions()[1]->setEnabled(v && v->ActiveVertex());
    vertexMenu_->popup(mapToGlobal(at));
    return vertexMenu_;
}

QMenu* TMapCanvas::ShowMapMenu(const QPoint& at)
{
    if (!mapMenu_) {
        mapMenu_ = new QMenu(this);
        mapMenu_->setObjectName("MapMenu");
        const char* const legends[] = {"Node Legend", "Link Legend", "Time Legend"};
        for (int k = 0; k < 3; ++k) {
            QAction* a = mapMenu_->addAction(legends[k]);
            a->setCheckable(true);
            // Connected to triggered, which setChecked does not send, so setting the check marks
            // below does not switch any legend.
            connect(a, &QAction::triggered, this, [this, k](bool on) { ShowLegend(k, on); });
        }
        QAction* backdrop = mapMenu_->addAction("Backdrop");
        backdrop->setCheckable(true);
        connect(backdrop, &QAction::triggered, this, [this](bool on) { ShowBackdrop(on); });
        mapMenu_->addSeparator();
        connect(mapMenu_->addAction("Options"), &QAction::triggered, this, &TMapCanvas::MapOptionsRequested);
    }
    const QList<QAction*> items = mapMenu_->actions();
    const bool enabled[3] = {NodeViewVariable > 0 && !QueryActive, LinkViewVariable > 0 && !QueryActive,
                             ResultsAvailable};
    for (int k = 0; k < 3; ++k) {
        items[k]->setEnabled(enabled[k]);
        items[k]->setChecked(legendShown_[k]);
    }
    items[3]->setEnabled(!MapBackdrop.ImageFile.isEmpty());
    items[3]->setChecked(MapBackdrop.Shown);
    mapMenu_->popup(mapToGlobal(at));
    return mapMenu_;
}

void TMapCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // Kept for FlyoverTick, which runs from a timer and has no mouse event of its own.
    lastMouse_ = p;
    if (Map.Viewport.Contains(p.x(), p.y())) emit CoordinatesChanged(CoordinatesText(p));
    RunTool([&] { tool_->Move(*event); });
    ApplyPendingTool();
}

void TMapCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    RunTool([&] { tool_->Release(*event); });
    ApplyPendingTool();
}

void TMapCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends this event in place of the second press, so a tool gets no Press for it.
    RunTool([&] { tool_->DoubleClick(*event); });
    ApplyPendingTool();
}

void TMapCanvas::leaveEvent(QEvent*)
{
    // A point outside the widget, which stops FlyoverTick from bringing the hint back.
    lastMouse_ = QPoint(-1, -1);
    HideFlyover();
}

void TMapCanvas::wheelEvent(QWheelEvent* event)
{
    // One depth in or out, the point under the cursor staying put.
    const QPoint p = event->position().toPoint();
    const int steps = event->angleDelta().y();
    if (steps == 0) return;
    // Read before the zoom changes the scale; it is the world point that must end up under the
    // cursor again.
    const long double wx = Map.PixelToWorldX(p.x()), wy = Map.PixelToWorldY(p.y());
    if (steps > 0) {
        if (!Map.CanZoomIn()) return;
        // Half the viewport, with the cursor at the same relative place: at x 300 of 800, left is
        // 150 and the width 400, and 150 / 400 equals 300 / 800.
        const int left = p.x() - p.x() / 2, top = p.y() - p.y() / 2;
        Map.ZoomIn(TRect{left, top, left + std::max(Map.ViewportWidth / 2, 1),
                         top + std::max(Map.ViewportHeight / 2, 1)});
    } else {
        if (!Map.ZoomOut(p)) return;
    }
    // Sets the origin so that the remembered point falls on the cursor's pixel: world x 500, 200
    // pixels from the left at scale 2, gives 500 - 100 = 400. World Y grows upwards, so it is
    // measured from the bottom.
    Map.OriginX = wx - (p.x() - Map.ViewportLeft) / Map.Scale;
    Map.OriginY = wy - (Map.ViewportBottom - p.y()) / Map.Scale;
    ViewChanged();
    event->accept();
}

bool TMapCanvas::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != this) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        // The editing keys belong to the map while it has the focus.
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Delete:
        case Qt::Key_Insert:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            // An accepted override makes Qt deliver the key as a plain key press to the map
            // instead of firing a window shortcut with the same key.
            event->accept();
            return true;
        case Qt::Key_Z:
        case Qt::Key_Y:
            if (key->modifiers() & Qt::ControlModifier) {
                event->accept();
                return true;
            }
            break;
        default: break;
        }
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Returning true ends the event here. Keys that MapKey does not use, such as the arrows in
        // select mode when the tool leaves them, go on to keyPressEvent.
        if (MapKey(*key)) {
            ApplyPendingTool();
            return true;
        }
    }
    return false;
}

bool TMapCanvas::MapKey(QKeyEvent& event)
{
    // Undo and redo of edits, in every mode.
    if ((event.modifiers() & Qt::ControlModifier) && (event.key() == Qt::Key_Z || event.key() == Qt::Key_Y)) {
        // Redo is Ctrl+Y or Ctrl+Shift+Z; plain Ctrl+Z is undo.
        const bool redo = event.key() == Qt::Key_Y || (event.modifiers() & Qt::ShiftModifier);
        if (EditHooks.UndoRedo) EditHooks.UndoRedo(redo);
        // An undo may leave the vertex tool without an active vertex; the first vertex of its link
        // is then made active, if it has one.
        if (TVertexTool* v = VertexTool(); v && !v->ActiveVertex() && v->Link()) v->SetActiveVertex(v->Link()->Vertices);
        update();
        return true;
    }
    // In vertex mode only Insert and Delete do something.
    if (VertexTool()) {
        RunTool([&] { tool_->Key(event); });
        // Reports every key as used, so the arrows do not pan the map while vertices are edited.
        return true;
    }
    bool used = false;
    RunTool([&] { used = tool_->Key(event); });
    if (used) return true;
    if (event.key() == Qt::Key_Delete) {
        if ((selectedKind_ >= 0 || HasRegion()) && EditHooks.DeleteSelected) EditHooks.DeleteSelected();
        // Used up even when nothing is selected, so that Delete goes no further.
        return true;
    }
    return false;
}

void TMapCanvas::keyPressEvent(QKeyEvent* event)
{
    // One key press moves the view by a tenth of its size, 80 pixels for a width of 800, and by at
    // least one pixel in a tiny window.
    const int dx = std::max(Map.ViewportWidth / 10, 1), dy = std::max(Map.ViewportHeight / 10, 1);
    switch (event->key()) {
    case Qt::Key_Left: Map.PanBy(dx, 0); break;
    case Qt::Key_Right: Map.PanBy(-dx, 0); break;
    case Qt::Key_Up: Map.PanBy(0, dy); break;
    case Qt::Key_Down: Map.PanBy(0, -dy); break;
    default:
        // Offered to listeners first, then to the base class, which by default passes it on to the
        // parent widget. The view has not changed, so ViewChanged is skipped.
        emit UnusedKey(*event);
        QWidget::keyPressEvent(event);
        return;
    }
    ViewChanged();
}
