// Fovmap: the "Overview Map", a small tool window over the main window that
// shows the whole network at full extent with a red frame around the part
// that the map window shows. Dragging the frame moves the map's view.
//
// The window has its own TMap (background row 5: white, silver links; no
// labels; no node symbols) drawn from the model into its picture by
// RedrawOverview; painting copies that picture and draws the frame on top,
// so moving the frame never redraws the network. The map canvas tells the
// one overview of the program about its changes through the Overview...
// hooks below (a zoom or pan moves the frame, a backdrop change redraws, an
// edit makes the picture stale, a new project fits and hides it). Closing
// the window only hides it.
#ifndef FOVMAP_H
#define FOVMAP_H

#include "Umap.h"

#include <QWidget>

class TMapCanvas;

class TOVMapForm : public QWidget {
    Q_OBJECT
public:
    // The overview of the canvas's map; a tool window of the parent.
    explicit TOVMapForm(TMapCanvas* canvas, QWidget* parent = nullptr);
    ~TOVMapForm() override;

    TMap OVMap;
    // The map window's visible area in overview pixels, or (-1, -1, -1, -1)
    // at full extent.
    TRect ViewFrame{-1, -1, -1, -1};
    // The network changed since the picture was drawn.
    bool OverviewStale = false;

    TMapCanvas* Canvas() const { return canvas_; }
    // Paints the picture: background, the backdrop when shown, every link
    // one pixel wide (black over a backdrop, else silver); then the frame.
    void RedrawOverview();
    // The viewport to the client area, the map extent fitted, redrawn.
    void FitOverview();
    // The frame from the map's view; none at ZoomDepth 0.
    void UpdateOverviewFrame();
    // While the frame is dragged: where it is now.
    bool Dragging() const { return dragging_; }
    TRect DragFrame() const { return dragFrame_; }

signals:
    // The window was closed (the main window unchecks its menu item).
    void Closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool ExtentChanged() const;
    // Moves the map's view so that its lower-left corner is at the frame's.
    void MoveMapTo(const TRect& frame);

    TMapCanvas* canvas_;
    QString backdropFile_;
    long double fitMinX_ = 0, fitMinY_ = 0, fitMaxX_ = 0, fitMaxY_ = 0;
    bool dragging_ = false;
    TRect dragFrame_;
    QPoint last_;
};

// The program's overview map, or null.
TOVMapForm* OverviewMap();

// Hooks of the map canvas; each does nothing unless the overview shows
// that canvas's map.
void OverviewViewChanged(const TMapCanvas* canvas);     // zoom, pan, resize
void OverviewBackdropChanged(const TMapCanvas* canvas); // shown, hidden, aligned
void OverviewNetworkChanged(const TMapCanvas* canvas);  // objects repainted
void OverviewNewProject(const TMapCanvas* canvas);      // fitted and hidden

#endif
