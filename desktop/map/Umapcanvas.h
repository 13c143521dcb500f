// Umapcanvas: the widget that shows the network map.
//
// TMapCanvas owns one TMap, shows its MapBitmap, and draws the current
// tool's overlay (the zoom box) over it without touching the picture. It
// holds the current mouse tool (Umaptools) and forwards mouse and key events
// to it, keeps the view in step with the model (a changed map extent is
// fitted, a changed backdrop file loaded, the display settings copied in on
// every refresh), carries the node, link and time legend panels, and says
// what the status bar shows (coordinates, zoom) through signals. The map
// window (Fmap) wraps it; tests drive it directly.
#ifndef UMAPCANVAS_H
#define UMAPCANVAS_H

#include "Umap.h"
#include "Umapedit.h"

#include <QPolygon>
#include <QWidget>

#include <array>
#include <memory>

class QLabel;
class QMenu;
class QTimer;
class TMapMouseTool;
class TVertexTool;

class TMapCanvas : public QWidget {
    Q_OBJECT
public:
    explicit TMapCanvas(QWidget* parent = nullptr);
    ~TMapCanvas() override;

    TMap Map;

    // Paints everything again from the model and shows it.
    void RefreshMapView();
    // Partial repaints: the object's bounds, or a rectangle grown by 30
    // pixels to the left and top and 10 to the right and bottom.
    void RepaintObject(int kind, int index);
    void RepaintRect(const TRect& rect);
    // For a new project: the select tool, the default backdrop and extent,
    // fitted and repainted.
    void ClearMap();
    // "Full Extent": fit, repaint, back to "Select Object".
    void FullExtent();
    // After the view moved or zoomed: the zoom level, the tools that the
    // limits disable, the backdrop, the picture.
    void ViewChanged();
    bool CanZoomIn() const { return Map.CanZoomIn(); }
    bool CanZoomOut() const { return Map.CanZoomOut(); }
    // Shows MapBitmap as it is now (after a tool painted into it).
    void ShowFrame();

    // The browser's current object, shown with its pixels inverted: the
    // square of half-size max(5, NodeRadius + 1) around a node, max(5,
    // LinkWidth + 1) around the middle of a link's middle segment, or a
    // label's bounds. The highlight is an overlay on the shown picture.
    void SelectObject(int kind, int index);
    void ClearSelection();
    // The highlighted rectangle; empty when nothing is selected or the
    // object has no place on the map.
    TRect HighlightRect() const;

    int SelectedKind() const { return selectedKind_; }
    int SelectedIndex() const { return selectedIndex_; }
    // Whether the selected object is a link ("Select Vertex" needs one).
    bool LinkSelected() const;
    // Makes an object the browser's current object (through the hooks),
    // which selects it here; without a hook it is selected here alone.
    void PickObject(int kind, int index);

    // What the editing tools ask of the model and the windows.
    TMapEditHooks EditHooks;

    // The object under a pixel: tanks, reservoirs, junctions within
    // NodeRadius pixels (in both directions), then labels by their bounds,
    // then pipes, pumps and valves within 5 pixels of a segment; the first
    // hit of each list order wins. Found through the spatial index. False
    // (HitKind and HitIndex -1) on a miss.
    bool HitTest(int x, int y, bool nodesOnly = false);
    int HitKind = -1, HitIndex = -1;

    // The tool of a tool bar tag (tags of Umaptools); SetTool(tag::Pan) with
    // aligning starts a backdrop alignment. Tags below 7 and the region tag
    // hide the selection highlight, "Add Junction" and "Add Label" bring
    // hidden junctions and labels back (saying so), "Select Vertex" edits the
    // selected link's vertices (and falls back to "Select Object" without
    // one). Every tool but "Select Object" clears the region.
    void SetTool(int toolTag, bool aligning = false);
    int ToolTag() const;
    TMapMouseTool* Tool() const { return tool_.get(); }
    // A tool that ends itself asks for another one; the change happens once
    // the event that the tool is handling is done, and ToolChanged says so.
    void RequestTool(int toolTag);
    // The vertex tool while vertex mode runs, else none.
    TVertexTool* VertexTool() const;

    // The selection region: a closed polygon in pixels (its first point
    // repeated at its end), kept until the tool changes or the view moves.
    bool HasRegion() const { return !region_.isEmpty(); }
    const QPolygon& RegionPolygon() const { return region_; }
    void SetRegion(const QPolygon& polygon);
    void ClearRegion();
    // "Select All": the whole window as the region.
    void SelectAll();
    // Asks "Are you sure that you want to delete all objects in the selected
    // region?" and deletes every node whose pixel point lies inside the
    // region (non-zero winding), with its links, in one batch. True when
    // something was deleted.
    bool DeleteRegionObjects();

    // The object menu's commands on the selected object.
    void CopyProperties();
    void PasteProperties();
    void ReverseLink();

    // The highlight blinks (inverted and back every 500 ms, with the
    // blinking preference, not in vertex mode); the fly-over hint shows the
    // object under the mouse every 500 ms (with its preference, "Select
    // Object", no drag). The ticks are public so that they can be driven.
    QTimer* BlinkTimer() const { return blinkTimer_; }
    QTimer* FlyoverTimer() const { return flyoverTimer_; }
    void BlinkTick();
    void FlyoverTick();
    bool HighlightInverted() const { return !blinkOff_; }
    QLabel* FlyoverPanel() const { return flyover_; }
    void HideFlyover();
    // Stops the blinking with the highlight shown (for a still picture).
    void HoldHighlight();

    // Legend panels.
    enum TLegendKind { lkNode = 0, lkLink = 1, lkTime = 2 };
    QWidget* LegendPanel(int kind) const { return panels_[kind]; }
    // The legend menu's choice; the panel shows when its kind has something
    // to show (a variable and no query; a time caption).
    void ShowLegend(int kind, bool shown);
    bool LegendShown(int kind) const { return legendShown_[kind]; }
    void SetTimeCaption(const QString& caption);
    const QString& TimeCaption() const { return timeCaption_; }
    void PlaceLegends();
    void UpdateLegends();
    // The Legend Editor for the shown node or link variable; true when the
    // legend changed (classes, picture and legend are refreshed then).
    bool EditLegendOf(int kind);
    // Legend positions as fractions of the client size (the time legend by
    // its right edge).
    QPointF LegendPlace(int kind) const { return places_[kind]; }
    void SetLegendPlace(int kind, const QPointF& place);

    // Backdrop commands. LoadBackdrop reports a missing or unreadable file
    // ("Could not find backdrop file " / "Could not read backdrop file " +
    // name) and then returns the backdrop to its defaults.
    bool LoadBackdrop(const QString& fileName);
    void UnloadBackdrop();
    void ShowBackdrop(bool shown);
    void AlignBackdrop();

    // "  X,Y: x, y" of a pixel, with the extent's decimals.
    QString CoordinatesText(const QPoint& pixel) const;
    QString ZoomText() const;

    // The tool's view of a finished alignment drag.
    void FinishAlignment(long double startOriginX, long double startOriginY);

    // The map menu of a right click on the map: "Node Legend", "Link
    // Legend", "Time Legend", "Backdrop", "Options". Shown at the point
    // (canvas coordinates) and returned.
    QMenu* ShowMapMenu(const QPoint& at);
    // The object menu ("Copy", "Paste", "Delete", "Reverse", "Vertices",
    // "Properties") for the selected object, and the vertex menu ("Add
    // Vertex", "Delete Vertex", "Quit Editing").
    QMenu* ShowObjectMenu(const QPoint& at);
    QMenu* ShowVertexMenu(const QPoint& at);

signals:
    void CoordinatesChanged(const QString& text);
    void ZoomChanged(const QString& text);
    // The canvas changed the tool on its own (to "Select Object").
    void ToolChanged(int toolTag);
    void LegendsChanged();
    // The canvas changed the project (backdrop, legends).
    void ProjectModifiedByMap();
    // "Options" of the map menu.
    void MapOptionsRequested();
    // A key that neither the tool nor the view uses (it goes on to the
    // Property Editor).
    void UnusedKey(const QKeyEvent& event);
    // A region was drawn or cleared.
    void RegionChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool MapKey(QKeyEvent& event);
    void ApplyPendingTool();
    void RestartBlink();
    // Paints everything again with the index kept.
    void Redraw();
    void SyncWithModel();
    void ApplyColorScheme();
    void MarkModified();

    std::unique_ptr<TMapMouseTool> tool_;
    // A tool replaced while one of its own handlers runs (a double click
    // opening the properties selects "Select Object" again) lives until the
    // event is done.
    std::vector<std::unique_ptr<TMapMouseTool>> retired_;
    int inTool_ = 0;
    template <typename F> void RunTool(F&& f);
    bool fitted_ = false;
    long double fitMinX_ = 0, fitMinY_ = 0, fitMaxX_ = 0, fitMaxY_ = 0;
    QString backdropFile_;
    std::array<QWidget*, 3> panels_{};
    std::array<bool, 3> legendShown_ = {true, true, true};
    std::array<QPointF, 3> places_ = {QPointF(0, 0), QPointF(0, -1), QPointF(1, 0)};
    QString timeCaption_;
    bool linkPlaceDefault_ = true;
    QMenu* mapMenu_ = nullptr;
    int selectedKind_ = -1;
    int selectedIndex_ = -1;
    TRect shownHighlight_;
    QPolygon region_;
    int pendingTool_ = -1;
    QTimer* blinkTimer_ = nullptr;
    QTimer* flyoverTimer_ = nullptr;
    bool blinkOff_ = false;
    QLabel* flyover_ = nullptr;
    QPoint lastMouse_{-1, -1};
    int flyKind_ = -1, flyIndex_ = -1;
    QMenu* objectMenu_ = nullptr;
    QMenu* vertexMenu_ = nullptr;
};

#endif
