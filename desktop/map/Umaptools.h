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
#include <QPoint>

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

class TMapMouseTool {
public:
    enum TKind { tkSelect, tkPan, tkZoom, tkEdit };

    explicit TMapMouseTool(TMapCanvas& canvas) : canvas_(canvas) {}
    virtual ~TMapMouseTool();
    TMapMouseTool(const TMapMouseTool&) = delete;
    TMapMouseTool& operator=(const TMapMouseTool&) = delete;

    virtual int Tag() const = 0;
    virtual TKind Kind() const = 0;
    virtual QCursor Cursor() const { return Qt::ArrowCursor; }
    virtual void Activate() {}
    // Ends whatever the tool was doing (a drag, a box).
    virtual void Deactivate() {}
    virtual void Press(const QMouseEvent&) {}
    virtual void Move(const QMouseEvent&) {}
    virtual void Release(const QMouseEvent&) {}
    virtual void DoubleClick(const QMouseEvent&) {}
    // True when the key was used.
    virtual bool Key(const QKeyEvent&) { return false; }
    // Drawn over the shown picture, never into it.
    virtual void PaintOverlay(QPainter&) const {}

protected:
    TMapCanvas& canvas_;
};

// "Select Object": the tool the others return to. Selection and dragging
// belong to the editing tools; here it only keeps the arrow.
class TSelectTool : public TMapMouseTool {
public:
    using TMapMouseTool::TMapMouseTool;
    int Tag() const override { return tag::Select; }
    TKind Kind() const override { return tkSelect; }
};

// The editing modes that this canvas does not handle itself keep their tag
// and cursor so that the tool bar shows them.
class TPlaceholderTool : public TMapMouseTool {
public:
    TPlaceholderTool(TMapCanvas& canvas, int toolTag) : TMapMouseTool(canvas), tag_(toolTag) {}
    int Tag() const override { return tag_; }
    TKind Kind() const override { return tkEdit; }
    QCursor Cursor() const override;

private:
    int tag_;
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
    QCursor Cursor() const override;
    void Deactivate() override { dragging_ = false; }
    void Press(const QMouseEvent& event) override;
    void Move(const QMouseEvent& event) override;
    void Release(const QMouseEvent& event) override;
    bool Aligning() const { return aligning_; }
    bool Dragging() const { return dragging_; }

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
    QCursor Cursor() const override;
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
    QCursor Cursor() const override;
    void Release(const QMouseEvent& event) override;
};

#endif
