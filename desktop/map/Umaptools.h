// Umaptools: the mouse modes of the map canvas.
//
// Each mode is one small TMapMouseTool: it receives the canvas's mouse and
// key events in pixel coordinates, changes the view or the model through the
// canvas, and may draw an overlay (the zoom box) over the shown picture. The
// canvas holds the current tool; switching is one call (TMapCanvas::SetTool
// with the tool bar tag). Tools that end on their own ("Full Extent", the
// end of a backdrop alignment, a zoom at its limit) hand back to "Select
// Object" through the canvas.
#ifndef UMAPTOOLS_H
#define UMAPTOOLS_H

#include "Umap.h"

#include <QCursor>

#include <functional>
#include <QPoint>

#include <vector>

class QKeyEvent;
class QMouseEvent;
class QPainter;
class TMapCanvas;

// Tool bar tags of the map tools.
namespace tag {
constexpr int AddJunction = 0, AddReservoir = 1, AddTank = 2, AddPipe = 3, AddPump = 4,
              AddValve = 5, AddLabel = 6, Select = 11, Region = 12, Pan = 13, ZoomIn = 14,
              ZoomOut = 15, FullExtent = 16, Vertex = 17;
}

// The program's own map cursors: given a tool bar tag and whether the
// tool's drag or sketch is under way, the source sets the cursor and returns
// true; without a source (or when it returns false) Qt's cursors stand in.
void SetMapCursors(std::function<bool(int toolTag, bool active, QCursor& cursor)> source);

class TMapMouseTool {
public:
    enum TKind { tkSelect, tkPan, tkZoom, tkEdit };

    explicit TMapMouseTool(TMapCanvas& canvas) : canvas_(canvas) {}
    virtual ~TMapMouseTool();
    TMapMouseTool(const TMapMouseTool&) = delete;
    TMapMouseTool& operator=(const TMapMouseTool&) = delete;

    virtual int Tag() const = 0;
    virtual TKind Kind() const = 0;
    // The tool's cursor: the program's map cursor when it gave one
    // (SetMapCursors), else Qt's nearest. Active: a drag or a sketch is
    // under way (the fist while panning, the pencil while drawing a link).
    QCursor Cursor() const;
    virtual bool Active() const { return false; }
    virtual void Activate() {}
    // Ends whatever the tool was doing (a drag, a box).
    virtual void Deactivate() {}
    virtual void Press(const QMouseEvent&) {}
    virtual void Move(const QMouseEvent&) {}
    virtual void Release(const QMouseEvent&) {}
    virtual void DoubleClick(const QMouseEvent&) {}
    // A press of the right button; false leaves it to the canvas, which
    // opens the map menu.
    virtual bool RightPress(const QMouseEvent&) { return false; }
    // True when the key was used.
    virtual bool Key(const QKeyEvent&) { return false; }
    // Drawn over the shown picture, never into it.
    virtual void PaintOverlay(QPainter&) const {}

protected:
    TMapCanvas& canvas_;
};

// "Select Object": a press selects what HitTest finds (the browser's
// current object) or clears the map's selection; a press inside the
// highlight of a selected node or label starts a drag, which moves the
// object only once more than 100 ms have passed since the press (a node
// moves with each step, a label shows a dotted outline and lands on
// release). With Shift a node keeps to the horizontal or the vertical
// through where it started. A double click on the selected object opens its
// properties.
class TSelectTool : public TMapMouseTool {
public:
    using TMapMouseTool::TMapMouseTool;
    int Tag() const override { return tag::Select; }
    TKind Kind() const override { return tkSelect; }
    void Deactivate() override;
    void Press(const QMouseEvent& event) override;
    void Move(const QMouseEvent& event) override;
    void Release(const QMouseEvent& event) override;
    void DoubleClick(const QMouseEvent& event) override;
    // Over an object: it becomes current and the object menu opens.
    bool RightPress(const QMouseEvent& event) override;
    void PaintOverlay(QPainter& painter) const override;
    bool Dragging() const { return dragKind_ >= 0; }

private:
    void DragNodeTo(const QPoint& p, Qt::KeyboardModifiers modifiers);

    int dragKind_ = -1, dragIndex_ = -1;
    quint64 pressTime_ = 0;
    QPoint pressPoint_;
    bool moved_ = false;
    float startX_ = 0, startY_ = 0;  // the node's place at the press
    TRect labelRect_;                 // the label's rectangle at the press
    QPoint labelShift_;               // the outline's movement so far
};

// "Select Vertex": the vertices of one link, framed, the active one
// highlighted. A press on the active vertex drags it (after 100 ms), on
// another vertex of the link selects it, on another link edits that link's
// vertices instead. Insert adds a vertex, Delete removes the active one.
class TVertexTool : public TMapMouseTool {
public:
    TVertexTool(TMapCanvas& canvas, int linkKind, int linkIndex);
    int Tag() const override { return tag::Vertex; }
    TKind Kind() const override { return tkEdit; }
    void Activate() override;
    void Deactivate() override;
    void Press(const QMouseEvent& event) override;
    void Move(const QMouseEvent& event) override;
    void Release(const QMouseEvent& event) override;
    bool Key(const QKeyEvent& event) override;
    // The vertex menu.
    bool RightPress(const QMouseEvent& event) override;
    void PaintOverlay(QPainter& painter) const override;

    int LinkKind() const { return kind_; }
    int LinkIndex() const { return index_; }
    TLink* Link() const;
    // The active vertex, while it is still one of the link's (an undo may
    // have given the link other vertices).
    TMapVertex* ActiveVertex() const;
    void SetActiveVertex(TMapVertex* vertex);
    // "Add Vertex" and "Delete Vertex".
    void AddVertex();
    void DeleteVertex();
    // The active vertex's highlight square (empty without one).
    TRect ActiveRect() const;

private:
    void Reshaped(const TRect& before);
    QPoint VertexPixel(const TMapVertex* v) const;

    int kind_, index_;
    mutable TMapVertex* active_ = nullptr;
    bool dragging_ = false, moved_ = false;
    quint64 pressTime_ = 0;
};

// "Select Region": each press adds a corner (the first one twice, so the
// rubber band starts there), at most 99 points; Enter or the right button
// closes the polygon, which becomes the map's region; Esc cancels.
class TRegionTool : public TMapMouseTool {
public:
    using TMapMouseTool::TMapMouseTool;
    int Tag() const override { return tag::Region; }
    TKind Kind() const override { return tkEdit; }
    void Deactivate() override { points_.clear(); }
    void Press(const QMouseEvent& event) override;
    // Closes a polygon being drawn.
    bool RightPress(const QMouseEvent& event) override;
    void Move(const QMouseEvent& event) override;
    bool Key(const QKeyEvent& event) override;
    void PaintOverlay(QPainter& painter) const override;
    const std::vector<QPoint>& Points() const { return points_; }

private:
    void Close();
    std::vector<QPoint> points_;
    QPoint mouse_;
};

// "Add Junction", "Add Reservoir", "Add Tank": a click adds the node at its
// world point.
class TAddNodeTool : public TMapMouseTool {
public:
    TAddNodeTool(TMapCanvas& canvas, int toolTag) : TMapMouseTool(canvas), tag_(toolTag) {}
    int Tag() const override { return tag_; }
    TKind Kind() const override { return tkEdit; }
    void Release(const QMouseEvent& event) override;

private:
    int tag_;
};

// "Add Pipe", "Add Pump", "Add Valve": the first click must hit a node (it is
// highlighted and the cursor becomes the pencil); further clicks add
// vertices (up to 100 points in all) until one hits a node, which ends the
// link there; a link back to its start node is not made. The right button
// or Esc cancels.
class TAddLinkTool : public TMapMouseTool {
public:
    TAddLinkTool(TMapCanvas& canvas, int toolTag) : TMapMouseTool(canvas), tag_(toolTag) {}
    int Tag() const override { return tag_; }
    TKind Kind() const override { return tkEdit; }
    void Deactivate() override;
    void Move(const QMouseEvent& event) override;
    void Release(const QMouseEvent& event) override;
    bool Key(const QKeyEvent& event) override;
    // Cancels a link being drawn.
    bool RightPress(const QMouseEvent& event) override;
    void PaintOverlay(QPainter& painter) const override;
    bool Drawing() const { return start_ != nullptr; }
    bool Active() const override { return Drawing(); }
    const std::vector<QPoint>& Points() const { return points_; }

private:
    void Cancel();
    int tag_;
    TNode* start_ = nullptr;
    std::vector<QPoint> points_;  // the start node's pixel point, then the vertices
    QPoint mouse_;
};

// "Add Label": a click opens the label entry box there.
class TAddLabelTool : public TMapMouseTool {
public:
    using TMapMouseTool::TMapMouseTool;
    int Tag() const override { return tag::AddLabel; }
    TKind Kind() const override { return tkEdit; }
    void Release(const QMouseEvent& event) override;
};

// "Pan": dragging moves the view; while dragging only the link outlines are
// drawn over the shifted backdrop, and the whole map on release. With
// Aligning the backdrop stays fixed on the screen instead, and on release it
// is shifted by the view's movement.
class TPanTool : public TMapMouseTool {
public:
    TPanTool(TMapCanvas& canvas, bool aligning) : TMapMouseTool(canvas), aligning_(aligning) {}
    int Tag() const override { return tag::Pan; }
    TKind Kind() const override { return tkPan; }
    void Deactivate() override { dragging_ = false; }
    void Press(const QMouseEvent& event) override;
    void Move(const QMouseEvent& event) override;
    void Release(const QMouseEvent& event) override;
    bool Aligning() const { return aligning_; }
    bool Dragging() const { return dragging_; }
    bool Active() const override { return dragging_; }

private:
    bool aligning_;
    bool dragging_ = false;
    QPoint last_;
    QPoint total_;
    long double startOriginX_ = 0, startOriginY_ = 0;
};

// "Zoom In": a dotted box drawn with the mouse, or a click (twice the scale
// about it).
class TZoomInTool : public TMapMouseTool {
public:
    using TMapMouseTool::TMapMouseTool;
    int Tag() const override { return tag::ZoomIn; }
    TKind Kind() const override { return tkZoom; }
    void Deactivate() override { boxing_ = false; }
    void Press(const QMouseEvent& event) override;
    void Move(const QMouseEvent& event) override;
    void Release(const QMouseEvent& event) override;
    void PaintOverlay(QPainter& painter) const override;
    bool Boxing() const { return boxing_; }

private:
    bool boxing_ = false;
    QPoint start_, end_;
};

// "Zoom Out": one depth out, centred on the click.
class TZoomOutTool : public TMapMouseTool {
public:
    using TMapMouseTool::TMapMouseTool;
    int Tag() const override { return tag::ZoomOut; }
    TKind Kind() const override { return tkZoom; }
    void Release(const QMouseEvent& event) override;
};

#endif
