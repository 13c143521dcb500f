// Fmap: the "Network Map" window, one of the two permanent children of the
// main window.
//
// For now the window is an empty canvas: the commands the main window sends
// it (clear, redraw, choose a tool) are accepted and do nothing yet. The map
// model lives in Umap; the drawing and the map tools come with the map
// canvas.
#ifndef FMAP_H
#define FMAP_H

#include <QWidget>

// The map tools the main window selects; the tool bar buttons and the
// "Select ..." commands name them.
enum class TMapTool { Select, Vertex, Region, Pan, ZoomIn, ZoomOut, AddJunction, AddReservoir,
                      AddTank, AddPipe, AddPump, AddValve, AddLabel };

class TMapForm : public QWidget {
    Q_OBJECT
public:
    explicit TMapForm(QWidget* parent = nullptr);

    // Forgets everything drawn from the previous project.
    void ClearMap();
    // Redraws the map from the model (after the options, the data or the
    // view changed).
    void RefreshMapView();
    void SetTool(TMapTool tool);
    TMapTool Tool() const { return tool_; }
    // Whether the map holds a selection region (enables "Group Edit...").
    bool HasRegion() const { return false; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TMapTool tool_ = TMapTool::Select;
};

#endif
