/*
 * Turns mouse and key events on the map into selections, drags, sketches, pans and zooms, one tool
 * class per kind of work. A press typically stores the starting state, moves update it and
 * repaint, and the release commits the result or hands it to a hook in EditHooks. Unfinished work
 * such as rubber bands and outlines lives in the tool and is drawn by PaintOverlay over the
 * finished picture. Tools that change existing objects call EditStarting before the first change,
 * then repaint the old and new bounds together.
 */
#include "Umaptools.h"

#include "Umapcanvas.h"

#include <QMouseEvent>
#include <QPainter>

TMapMouseTool::~TMapMouseTool() = default;

namespace {

std::function<bool(int, bool, QCursor&)> cursorSource;

}  // namespace

void SetMapCursors(std::function<bool(int toolTag, bool active, QCursor& cursor)> source)
{
    cursorSource = std::move(source);
}

QCursor TMapMouseTool::Cursor() const
{
    const int t = Tag();
    const bool active = Active();
    QCursor cursor;
    // An installed source decides first; when it is absent or returns false, the built-in shapes
    // below apply, and links and panning change theirs while Active is true.
    if (cursorSource && cursorSource(t, active, cursor)) return cursor;
    switch (t) {
    case tag::AddLabel: return Qt::IBeamCursor;
    case tag::Pan: return active ? Qt::ClosedHandCursor : Qt::OpenHandCursor;
    case tag::Vertex: return Qt::PointingHandCursor;
    case tag::Select: return Qt::ArrowCursor;
    case tag::AddPipe:
    case tag::AddPump:
    case tag::AddValve: return active ? Qt::PointingHandCursor : Qt::CrossCursor;
    default: return Qt::CrossCursor;
    }
}

namespace {

// A drag moves its object only once this many milliseconds have passed
// since the press: a quick click never shifts anything.
constexpr quint64 DragDelay = 100;

// Sketch points: a link's start, its vertices and its end node take at most
// this many; a region's corners with the first one twice at most 99, the
// closing point making 100.
constexpr size_t MaxSketchPoints = 100;

TRect Square(const QPoint& c, int h)
{
    // The side is 2h + 1, so the centre pixel lies exactly in the middle: h = 3 around (10, 10)
    // gives 7 to 14.
    return TRect{c.x() - h, c.y() - h, c.x() + h + 1, c.y() + h + 1};
}

// Rubber bands invert what they cross, so drawing them over the picture
// never hides it.
void InvertingPen(QPainter& painter)
{
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
}

}  // namespace

// ------------------------------------------------------------------------
// Select.

void TSelectTool::Deactivate()
{
    // The label itself changes only in Release, so dropping the drag needs no more than erasing
    // its outline.
    if (dragKind_ == ocLabel && moved_) canvas_.update();
    dragKind_ = dragIndex_ = -1;
}

// A press drags only the object that is already selected, and only inside its highlight; elsewhere
// it selects what is under it or clears the selection. So the first press on an object picks it
// and the next one can move it.
void TSelectTool::Press(const QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton) return;
    const QPoint p = event.position().toPoint();
    const int kind = canvas_.SelectedKind(), index = canvas_.SelectedIndex();
    const bool draggable = (IsNodeCategory(kind) || kind == ocLabel) && index >= 0 && index < ProjectNet.Count(kind);
    if (draggable && canvas_.HighlightRect().Contains(p.x(), p.y())) {
        canvas_.HideFlyover();
        dragKind_ = kind;
        dragIndex_ = index;
        pressTime_ = event.timestamp();
        pressPoint_ = p;
        moved_ = false;
        if (kind == ocLabel) {
            labelRect_ = canvas_.Map.ObjectBounds(kind, index);
            labelShift_ = QPoint();
        } else {
            const TNode* node = ProjectNet.NodeAt(kind, index);
            // Kept as the stored floats, so that a Shift drag can put back the exact coordinate
            // instead of one rounded through pixels.
            startX_ = node->X;
            startY_ = node->Y;
        }
        return;
    }
    if (canvas_.HitTest(p.x(), p.y()))
        canvas_.PickObject(canvas_.HitKind, canvas_.HitIndex);
    else
        canvas_.ClearSelection();
}

void TSelectTool::DragNodeTo(const QPoint& p, Qt::KeyboardModifiers modifiers)
{
    TMap& map = canvas_.Map;
    TNode* node = ProjectNet.NodeAt(dragKind_, dragIndex_);
    // With Shift the node keeps to the line through its start along which
    // the mouse went further, at exactly its start's coordinate.
    bool keepX = false, keepY = false;
    if (modifiers & Qt::ShiftModifier) {
        // From a press at (100, 100) to (130, 110) the mouse went 30 across and 10 down, so Y is
        // kept; a tie keeps Y too.
        const QPoint d = p - pressPoint_;
        (std::abs(d.x()) >= std::abs(d.y()) ? keepY : keepX) = true;
    }
    // Read before the coordinates change, because the old place must be repainted as well and
    // can't be worked out afterwards.
    const TRect before = map.NeighbourhoodBounds(dragKind_, dragIndex_, false);
    node->X = keepX ? startX_ : static_cast<float>(map.PixelToWorldX(p.x()));
    node->Y = keepY ? startY_ : static_cast<float>(map.PixelToWorldY(p.y()));
    // The index must know the new place before the repaint, which asks it for the objects near the
    // rectangle.
    map.NodeMoved(dragKind_, dragIndex_);
    canvas_.RepaintRect(before.United(map.NeighbourhoodBounds(dragKind_, dragIndex_, false)));
    // Move comes here for each mouse step, so the signal goes out only when the project first
    // becomes modified.
    if (!ProjectModified) {
        ProjectModified = true;
        emit canvas_.ProjectModifiedByMap();
    }
}

void TSelectTool::Move(const QMouseEvent& event)
{
    if (dragKind_ < 0) return;
    if (!(event.buttons() & Qt::LeftButton) || event.timestamp() - pressTime_ <= DragDelay) return;
    // The object may have gone from the list during the drag; then the drag is dropped rather than
    // reading past the end.
    if (dragIndex_ >= ProjectNet.Count(dragKind_)) {
        dragKind_ = dragIndex_ = -1;
        return;
    }
    const QPoint p = event.position().toPoint();
    // Told once per drag, while the node still has its old coordinates. A label isn't changed
    // until Release, which makes the call itself.
    if (!moved_ && dragKind_ != ocLabel && canvas_.EditHooks.EditStarting)
        canvas_.EditHooks.EditStarting(dragKind_, dragIndex_);
    moved_ = true;
    if (dragKind_ == ocLabel) {
        // The outline is an overlay: only where it was and where it goes
        // is shown again.
        const QRect before = FillRect(labelRect_).translated(labelShift_);
        // Measured from the press each time, not added up, so the outline can't drift from the
        // mouse.
        labelShift_ = p - pressPoint_;
        canvas_.update(before.united(FillRect(labelRect_).translated(labelShift_)).adjusted(-1, -1, 1, 1));
        return;
    }
    DragNodeTo(p, event.modifiers());
}

void TSelectTool::Release(const QMouseEvent& event)
{
    if (dragKind_ < 0 || event.button() != Qt::LeftButton) return;
    // The drag ends before the hooks and PickObject run, so these find no drag in progress.
    const int kind = dragKind_, index = dragIndex_;
    const bool moved = moved_;
    dragKind_ = dragIndex_ = -1;
    if (!moved || index >= ProjectNet.Count(kind)) return;
    TMap& map = canvas_.Map;
    if (kind == ocLabel) {
        TMapLabel* label = ProjectNet.LabelAt(index);
        const TRect before = map.ObjectBounds(ocLabel, index);
        if (canvas_.EditHooks.EditStarting) canvas_.EditHooks.EditStarting(ocLabel, index);
        const int left = labelRect_.Left + labelShift_.x(), top = labelRect_.Top + labelShift_.y();
        const TNode* anchor = label->AnchorNode;
        if (anchor && anchor->HasCoords() && map.ZoomDepth > 0) {
            // Anchored labels keep their offset from the node in full-extent
            // pixels.
            const QPoint a = map.NodePixel(*anchor);
            // With a scale of 2, an anchor at pixel (100, 100) and the label dropped at (120, 90),
            // X is 10 more than the anchor's and Y 5 more. Y is subtracted because pixels count
            // downwards and world Y upwards.
            label->X = static_cast<float>(anchor->X + (left - a.x()) / map.ZoomScales[0]);
            label->Y = static_cast<float>(anchor->Y - (top - a.y()) / map.ZoomScales[0]);
        } else {
            label->X = static_cast<float>(map.PixelToWorldX(left));
            label->Y = static_cast<float>(map.PixelToWorldY(top));
        }
        canvas_.RepaintRect(before.United(map.ObjectBounds(ocLabel, index)));
        canvas_.update();
        ProjectModified = true;
        emit canvas_.ProjectModifiedByMap();
        if (canvas_.EditHooks.LabelMoved) canvas_.EditHooks.LabelMoved(index);
    } else if (canvas_.EditHooks.NodeMoved) {
        // A node already has its new coordinates from DragNodeTo, so only the hook is left to
        // tell.
        canvas_.EditHooks.NodeMoved(kind, index);
    }
    // The browser's current object again: the Property Editor shows the
    // new place.
    canvas_.PickObject(kind, index);
}

void TSelectTool::DoubleClick(const QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton) return;
    // The presses of the double click may have begun a drag; it must not go on behind the editor.
    dragKind_ = dragIndex_ = -1;
    const QPoint p = event.position().toPoint();
    if (!canvas_.HitTest(p.x(), p.y())) return;
    if (canvas_.HitKind != canvas_.SelectedKind() || canvas_.HitIndex != canvas_.SelectedIndex())
        canvas_.PickObject(canvas_.HitKind, canvas_.HitIndex);
    if (canvas_.EditHooks.EditObject) canvas_.EditHooks.EditObject();
}

bool TSelectTool::RightPress(const QMouseEvent& event)
{
    const QPoint p = event.position().toPoint();
    if (!canvas_.HitTest(p.x(), p.y())) return false;
    canvas_.PickObject(canvas_.HitKind, canvas_.HitIndex);
    canvas_.ShowObjectMenu(p);
    return true;
}

void TSelectTool::PaintOverlay(QPainter& painter) const
{
    if (dragKind_ != ocLabel || !moved_) return;
    painter.save();
    InvertingPen(painter);
    const QRect r = FillRect(labelRect_).translated(labelShift_);
    // A one-pixel pen draws the right and bottom sides one pixel beyond the rectangle, so it is
    // made smaller by one to keep the outline on the label's own edge.
    painter.drawRect(r.adjusted(0, 0, -1, -1));
    painter.restore();
}

// ------------------------------------------------------------------------
// Vertices.

TVertexTool::TVertexTool(TMapCanvas& canvas, int linkKind, int linkIndex)
    : TMapMouseTool(canvas), kind_(linkKind), index_(linkIndex)
{
}

// Looked up again at each use and null when the numbers no longer fit the list, so callers must
// test it.
TLink* TVertexTool::Link() const
{
    if (!IsLinkCategory(kind_) || index_ < 0 || index_ >= ProjectNet.Count(kind_)) return nullptr;
    return ProjectNet.LinkAt(kind_, index_);
}

// Forgets the remembered vertex when the link no longer has it. Go through this before reading
// active_, which may point to a vertex that has been removed.
TMapVertex* TVertexTool::ActiveVertex() const
{
    const TLink* link = Link();
    if (active_ && (!link || VertexPosition(*link, active_) < 0)) active_ = nullptr;
    return active_;
}

void TVertexTool::Activate()
{
    if (TLink* link = Link()) active_ = link->Vertices;
    canvas_.update();
}

void TVertexTool::Deactivate()
{
    dragging_ = false;
    active_ = nullptr;
    canvas_.update();
}

QPoint TVertexTool::VertexPixel(const TMapVertex* v) const
{
    return QPoint(canvas_.Map.WorldToPixelX(v->X), canvas_.Map.WorldToPixelY(v->Y));
}

TRect TVertexTool::ActiveRect() const
{
    if (!ActiveVertex()) return {};
    return Square(VertexPixel(active_), LinkHighlightSize(canvas_.Map.Options));
}

void TVertexTool::SetActiveVertex(TMapVertex* vertex)
{
    active_ = vertex;
    canvas_.update();
}

// Common end of adding and deleting. The before rectangle must hold the bounds from ahead of the
// change, and the index learns the new shape before the repaint asks it.
void TVertexTool::Reshaped(const TRect& before)
{
    canvas_.Map.LinkMoved(kind_, index_);
    canvas_.RepaintRect(before.United(canvas_.Map.ObjectBounds(kind_, index_)));
    canvas_.update();
    ProjectModified = true;
    emit canvas_.ProjectModifiedByMap();
    if (canvas_.EditHooks.LinkReshaped) canvas_.EditHooks.LinkReshaped(kind_, index_);
}

void TVertexTool::AddVertex()
{
    TLink* link = Link();
    if (!link) return;
    const TRect before = canvas_.Map.ObjectBounds(kind_, index_);
    if (canvas_.EditHooks.EditStarting) canvas_.EditHooks.EditStarting(kind_, index_);
    if (TMapVertex* v = InsertVertex(*link, ActiveVertex())) {
        active_ = v;
        Reshaped(before);
    }
}

void TVertexTool::DeleteVertex()
{
    TLink* link = Link();
    if (!link || !ActiveVertex()) return;
    const TRect before = canvas_.Map.ObjectBounds(kind_, index_);
    if (canvas_.EditHooks.EditStarting) canvas_.EditHooks.EditStarting(kind_, index_);
    // The removed vertex must not be touched again, so active_ takes what RemoveVertex returns in
    // its place.
    active_ = RemoveVertex(*link, active_);
    Reshaped(before);
}

void TVertexTool::Press(const QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton) return;
    TLink* link = Link();
    if (!link) return;
    const QPoint p = event.position().toPoint();
    // Tested first so that the active vertex can be dragged even where another vertex lies under
    // the same pixel; pressing any other vertex only makes it active.
    if (ActiveVertex() && ActiveRect().Contains(p.x(), p.y())) {
        dragging_ = true;
        moved_ = false;
        pressTime_ = event.timestamp();
        return;
    }
    for (TMapVertex* v = link->Vertices; v; v = v->Next)
        if (VertexHit(VertexPixel(v), p, canvas_.Map.Options)) {
            SetActiveVertex(v);
            return;
        }
    // Another link: its vertices are edited instead.
    if (canvas_.HitTest(p.x(), p.y()) && IsLinkCategory(canvas_.HitKind) &&
        (canvas_.HitKind != kind_ || canvas_.HitIndex != index_)) {
        canvas_.PickObject(canvas_.HitKind, canvas_.HitIndex);
        kind_ = canvas_.HitKind;
        index_ = canvas_.HitIndex;
        Activate();
    }
}

void TVertexTool::Move(const QMouseEvent& event)
{
    if (!dragging_ || !ActiveVertex() || !(event.buttons() & Qt::LeftButton)) return;
    if (event.timestamp() - pressTime_ <= DragDelay) return;
    const QPoint p = event.position().toPoint();
    if (!moved_ && canvas_.EditHooks.EditStarting) canvas_.EditHooks.EditStarting(kind_, index_);
    // The active vertex's square can reach beyond the link's own bounds, so it is added to what is
    // repainted.
    const TRect before = canvas_.Map.ObjectBounds(kind_, index_).United(ActiveRect());
    active_->X = static_cast<float>(canvas_.Map.PixelToWorldX(p.x()));
    active_->Y = static_cast<float>(canvas_.Map.PixelToWorldY(p.y()));
    moved_ = true;
    canvas_.Map.LinkMoved(kind_, index_);
    canvas_.RepaintRect(before.United(canvas_.Map.ObjectBounds(kind_, index_)));
    canvas_.update();
    // Only the flag is set during the drag; the signal and LinkReshaped wait for Release.
    ProjectModified = true;
}

void TVertexTool::Release(const QMouseEvent& event)
{
    if (!dragging_ || event.button() != Qt::LeftButton) return;
    dragging_ = false;
    // A press that never got past the delay changed nothing and isn't reported.
    if (!moved_) return;
    emit canvas_.ProjectModifiedByMap();
    if (canvas_.EditHooks.LinkReshaped) canvas_.EditHooks.LinkReshaped(kind_, index_);
}

bool TVertexTool::Key(const QKeyEvent& event)
{
    if (event.key() == Qt::Key_Insert) {
        AddVertex();
        return true;
    }
    if (event.key() == Qt::Key_Delete) {
        DeleteVertex();
        return true;
    }
    return false;
}

bool TVertexTool::RightPress(const QMouseEvent& event)
{
    canvas_.ShowVertexMenu(event.position().toPoint());
    return true;
}

void TVertexTool::PaintOverlay(QPainter& painter) const
{
    const TLink* link = Link();
    if (!link) return;
    const int h = LinkHighlightSize(canvas_.Map.Options);
    painter.save();
    painter.setPen(ToQColor(canvas_.Map.ForeColor()));
    painter.setBrush(Qt::NoBrush);
    for (const TMapVertex* v = link->Vertices; v; v = v->Next)
        painter.drawRect(ShapeRect(Square(VertexPixel(v), h)));
    painter.restore();
    const TRect active = ActiveRect();
    if (active.IsEmpty()) return;
    // Cut to the bitmap, so that the copy below holds only real map pixels and no blank ones from
    // outside the image.
    const QRect r = FillRect(active).intersected(canvas_.Map.MapBitmap.rect());
    if (r.isEmpty()) return;
    QImage under = canvas_.Map.MapBitmap.copy(r);
    under.invertPixels();
    painter.drawImage(r.topLeft(), under);
}

// ------------------------------------------------------------------------
// Region.

bool TRegionTool::RightPress(const QMouseEvent&)
{
    if (points_.empty()) return false;
    Close();
    return true;
}

void TRegionTool::Press(const QMouseEvent& event)
{
    const QPoint p = event.position().toPoint();
    if (event.button() != Qt::LeftButton) return;
    // The first corner goes in twice. Clicks at A, B and C give A, A, B, C, and Close skips the
    // first entry and returns to it at the end: A, B, C, A.
    if (points_.empty()) points_.push_back(p);  // the rubber band starts here
    if (points_.size() < MaxSketchPoints - 1) points_.push_back(p);
    mouse_ = p;
    canvas_.update();
}

void TRegionTool::Move(const QMouseEvent& event)
{
    if (points_.empty()) return;
    mouse_ = event.position().toPoint();
    canvas_.update();
}

// Needs a started sketch, since it reads the first point; both callers check for one. points_ is
// emptied before the tool changes, so nothing of the sketch is left to draw.
void TRegionTool::Close()
{
    QPolygon polygon;
    for (size_t i = 1; i < points_.size(); ++i) polygon << points_[i];
    polygon << points_.front();
    points_.clear();
    canvas_.RequestTool(tag::Select);
    canvas_.SetRegion(polygon);
}

bool TRegionTool::Key(const QKeyEvent& event)
{
    if (points_.empty()) return false;
    if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) {
        Close();
        return true;
    }
    if (event.key() == Qt::Key_Escape) {
        // Escape drops the sketch but keeps the tool, whereas Close goes back to Select.
        points_.clear();
        canvas_.update();
        return true;
    }
    return false;
}

void TRegionTool::PaintOverlay(QPainter& painter) const
{
    if (points_.empty()) return;
    painter.save();
    InvertingPen(painter);
    QPolygon line;
    for (size_t i = 1; i < points_.size(); ++i) line << points_[i];
    line << mouse_;
    painter.drawPolyline(line);
    painter.restore();
}

// ------------------------------------------------------------------------
// Adding objects.

void TAddNodeTool::Release(const QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton || !canvas_.EditHooks.AddNode) return;
    const QPoint p = event.position().toPoint();
    // The add tags and the node categories follow the same order, so the distance from AddJunction
    // is the distance from ocJunction.
    canvas_.EditHooks.AddNode(tag_ - tag::AddJunction + ocJunction, static_cast<float>(canvas_.Map.PixelToWorldX(p.x())),
                              static_cast<float>(canvas_.Map.PixelToWorldY(p.y())));
}

void TAddLinkTool::Deactivate()
{
    start_ = nullptr;
    points_.clear();
}

// Unlike Deactivate, this leaves the tool in use, so it also clears the selected start node and
// asks for the cursor again, after start_ is reset.
void TAddLinkTool::Cancel()
{
    start_ = nullptr;
    points_.clear();
    canvas_.ClearSelection();
    canvas_.setCursor(Cursor());
    canvas_.update();
}

bool TAddLinkTool::RightPress(const QMouseEvent&)
{
    if (!start_) return false;
    Cancel();
    return true;
}

void TAddLinkTool::Move(const QMouseEvent& event)
{
    if (!start_) return;
    mouse_ = event.position().toPoint();
    canvas_.update();
}

void TAddLinkTool::Release(const QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton) return;
    const QPoint p = event.position().toPoint();
    const bool onNode = canvas_.HitTest(p.x(), p.y(), true);
    if (!start_) {
        // The first click must hit a node.
        if (!onNode) return;
        start_ = ProjectNet.NodeAt(canvas_.HitKind, canvas_.HitIndex);
        // The sketch starts at the node's own pixel rather than at the click, so the band leaves
        // from the node itself.
        points_ = {canvas_.Map.NodePixel(*start_)};
        mouse_ = p;
        canvas_.SelectObject(canvas_.HitKind, canvas_.HitIndex);
        canvas_.setCursor(Cursor());
        return;
    }
    if (!onNode) {
        // A vertex, while the sketch has room for it and the end node.
        if (points_.size() < MaxSketchPoints - 1) points_.push_back(p);
        canvas_.update();
        return;
    }
    TNode* end = ProjectNet.NodeAt(canvas_.HitKind, canvas_.HitIndex);
    TNode* start = start_;
    // Copied without the start node's pixel, and before Cancel, which empties points_ and start_.
    std::vector<QPoint> vertices(points_.begin() + 1, points_.end());
    Cancel();
    // A click on the start node again ends the sketch without adding a link.
    if (end != start && canvas_.EditHooks.AddLink)
        canvas_.EditHooks.AddLink(tag_ - tag::AddPipe + ocPipe, start, end, vertices);
}

bool TAddLinkTool::Key(const QKeyEvent& event)
{
    if (!start_ || event.key() != Qt::Key_Escape) return false;
    Cancel();
    return true;
}

void TAddLinkTool::PaintOverlay(QPainter& painter) const
{
    if (!start_) return;
    painter.save();
    InvertingPen(painter);
    QPolygon line;
    for (const QPoint& q : points_) line << q;
    line << mouse_;
    painter.drawPolyline(line);
    painter.restore();
}

void TAddLabelTool::Release(const QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton || !canvas_.EditHooks.AskLabel) return;
    const QPoint p = event.position().toPoint();
    canvas_.EditHooks.AskLabel(p, static_cast<float>(canvas_.Map.PixelToWorldX(p.x())),
                               static_cast<float>(canvas_.Map.PixelToWorldY(p.y())));
}

// ------------------------------------------------------------------------
// Pan.

void TPanTool::Press(const QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton) return;
    dragging_ = true;
    last_ = event.position().toPoint();
    total_ = QPoint();
    // The origin before the pan, which FinishAlignment gets when aligning.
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
    // PanBy takes the step since the last event, the frame the whole distance since the press:
    // from (100, 100) by way of (110, 100) to (115, 105), the steps are (10, 0) and (5, 5), the
    // total (15, 5).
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
    // The corners go in the order of the drag, unsorted: from (200, 150) to (100, 80) the first
    // pair is the larger one. A plain click gives a rectangle without size.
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

void TZoomOutTool::Release(const QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton) return;
    if (canvas_.Map.ZoomOut(event.position().toPoint())) canvas_.ViewChanged();
}
