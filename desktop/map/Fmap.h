// Fmap: the "Network Map" window, one of the two permanent children of the
// main window.
//
// The window is a thin frame around the map canvas (Umapcanvas), which
// draws the network, runs the view tools and carries the legends. The main
// window sends it the project's life cycle (clear, redraw), the chosen tool
// and the view commands, and shows the coordinates and the zoom it reports.
// Closing the window only minimises it.
#ifndef FMAP_H
#define FMAP_H

#include "Umap.h"
#include "Uprintable.h"

#include <QPolygon>
#include <QWidget>

class QKeyEvent;
class TMapCanvas;

// The map tools the main window selects; the tool bar buttons and the
// "Select ..." commands name them.
enum class TMapTool { Select, Vertex, Region, Pan, ZoomIn, ZoomOut, AddJunction, AddReservoir,
                      AddTank, AddPipe, AddPump, AddValve, AddLabel };

// The tool bar tag of a tool, and back (a tag of no tool gives Select).
int MapToolTag(TMapTool tool);
TMapTool MapToolOfTag(int toolTag);

class TMapForm : public QWidget, public TPrintable, public TCopyable {
    Q_OBJECT
public:
    explicit TMapForm(QWidget* parent = nullptr);

    // Forgets everything drawn from the previous project.
    void ClearMap();
    // Redraws the map from the model (after the options, the data or the
    // view changed).
    void RefreshMapView();
    void SetTool(TMapTool tool);
    TMapTool Tool() const;
    // The selection region (enables "Group Edit..."): a closed polygon in
    // the map's pixels, its first point repeated at its end; empty when
    // there is none. Drawing it again, choosing another tool or moving the
    // view replaces or clears it (RegionChanged).
    bool HasRegion() const;
    QPolygon RegionPolygon() const;
    // "Select All": the whole window becomes the region.
    void SelectAll();
    // Deletes the nodes inside the region with their links, after asking.
    bool DeleteRegionObjects();
    // The object selected on the map, and whether it is a link ("Select
    // Vertex").
    int SelectedKind() const;
    int SelectedIndex() const;
    bool LinkSelected() const;
    // The object menu's "Copy" and "Paste" of the selected object.
    void CopyProperties();
    void PasteProperties();

    TMapCanvas* Canvas() const { return canvas_; }
    TMap& Map();
    // Partial repaints of one object and of a rectangle (grown 30 pixels
    // left and top, 10 right and bottom).
    void RepaintObject(int kind, int index);
    void RepaintRect(const TRect& rect);
    // The shown node and link variables and the period: classes, picture and
    // legends follow.
    void SetViewVariables(int nodeVariable, int linkVariable, int period);
    // "Full Extent".
    void FullExtent();

    // "&Print", "Print Pre&view" and "&Copy To..." of the map (Umapexport).
    void Print(TPrintControl& printer, int destination) override;
    void CopyTo(const TCopyChoice& choice) override;

signals:
    void CoordinatesChanged(const QString& text);
    void ZoomChanged(const QString& text);
    // The map went back to a tool on its own.
    void ToolChanged(TMapTool tool);
    // Legend shown or hidden from the map (a double click on it).
    void LegendsChanged();
    // The map changed the project (backdrop, legend).
    void MapModified();
    void RegionChanged();
    // A key the map does not use (the Property Editor takes it).
    void KeyNotUsed(const QKeyEvent& event);

private:
    TMapCanvas* canvas_ = nullptr;
};

#endif
