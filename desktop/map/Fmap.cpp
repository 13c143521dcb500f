/*
 * Wraps the map canvas in a window and gives callers an interface in terms of TMapTool rather than
 * tool bar tags. Calls go down to the canvas, and the canvas's signals come back up through the
 * connections made in the constructor, with tags translated on the way. The window keeps no tool,
 * selection or region of its own; it asks the canvas each time.
 */
#include "Fmap.h"

#include "Umapcanvas.h"
#include "Umapexport.h"
#include "Umaptools.h"

#include <QVBoxLayout>

namespace {

// The tool bar tags in the order of TMapTool.
constexpr int ToolTags[] = {tag::Select,   tag::Vertex,       tag::Region,  tag::Pan,
                            tag::ZoomIn,   tag::ZoomOut,      tag::AddJunction, tag::AddReservoir,
                            tag::AddTank,  tag::AddPipe,      tag::AddPump, tag::AddValve,
                            tag::AddLabel};

}  // namespace

int MapToolTag(TMapTool tool)
{
    // The enum value is the index into ToolTags, so a new tool must be added at the same place in
    // both: Pan is 3, and ToolTags[3] is tag::Pan.
    return ToolTags[static_cast<int>(tool)];
}

TMapTool MapToolOfTag(int toolTag)
{
    for (int i = 0; i < static_cast<int>(std::size(ToolTags)); ++i)
        if (ToolTags[i] == toolTag) return static_cast<TMapTool>(i);
    return TMapTool::Select;
}

TMapForm::TMapForm(QWidget* parent) : QWidget(parent)
{
    setWindowTitle("Network Map");
    setObjectName("MapForm");
    setMinimumSize(100, 100);
    canvas_ = new TMapCanvas(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(canvas_);
    connect(canvas_, &TMapCanvas::CoordinatesChanged, this, &TMapForm::CoordinatesChanged);
    connect(canvas_, &TMapCanvas::ZoomChanged, this, &TMapForm::ZoomChanged);
    connect(canvas_, &TMapCanvas::ToolChanged, this,
            [this](int toolTag) { emit ToolChanged(MapToolOfTag(toolTag)); });
    connect(canvas_, &TMapCanvas::LegendsChanged, this, &TMapForm::LegendsChanged);
    connect(canvas_, &TMapCanvas::ProjectModifiedByMap, this, &TMapForm::MapModified);
    connect(canvas_, &TMapCanvas::UnusedKey, this, &TMapForm::KeyNotUsed);
    connect(canvas_, &TMapCanvas::RegionChanged, this, &TMapForm::RegionChanged);
}

bool TMapForm::HasRegion() const
{
    return canvas_->HasRegion();
}

QPolygon TMapForm::RegionPolygon() const
{
    return canvas_->RegionPolygon();
}

void TMapForm::SelectAll()
{
    // The tool is noted before the canvas selects, so Select is reported only when a different
    // tool was in use.
    const TMapTool before = Tool();
    canvas_->SelectAll();
    if (before != TMapTool::Select) emit ToolChanged(TMapTool::Select);
}

bool TMapForm::DeleteRegionObjects()
{
    return canvas_->DeleteRegionObjects();
}

int TMapForm::SelectedKind() const
{
    return canvas_->SelectedKind();
}

int TMapForm::SelectedIndex() const
{
    return canvas_->SelectedIndex();
}

bool TMapForm::LinkSelected() const
{
    return canvas_->LinkSelected();
}

void TMapForm::CopyProperties()
{
    canvas_->CopyProperties();
}

void TMapForm::PasteProperties()
{
    canvas_->PasteProperties();
}

TMap& TMapForm::Map()
{
    // This is the canvas's own map, not a copy, so the reference is valid only as long as the
    // canvas lives.
    return canvas_->Map;
}

void TMapForm::ClearMap()
{
    canvas_->ClearMap();
}

void TMapForm::RefreshMapView()
{
    canvas_->RefreshMapView();
}

void TMapForm::SetTool(TMapTool tool)
{
    // Tool is read back afterwards because the canvas decides: if ZoomIn is refused, Tool gives
    // Select, and that is what gets signalled.
    canvas_->SetTool(MapToolTag(tool));
    // A zoom tool at its limit, or "Select Vertex" without a selected link,
    // is refused: the map stays with "Select Object" and says so.
    if (Tool() != tool) emit ToolChanged(Tool());
}

TMapTool TMapForm::Tool() const
{
    return MapToolOfTag(canvas_->ToolTag());
}

void TMapForm::RepaintObject(int kind, int index)
{
    canvas_->RepaintObject(kind, index);
}

void TMapForm::RepaintRect(const TRect& rect)
{
    canvas_->RepaintRect(rect);
}

void TMapForm::SetViewVariables(int nodeVariable, int linkVariable, int period)
{
    // The variables and the period are set before the classes are refreshed, and the canvas
    // redraws last, so that the picture shows the new classes.
    NodeViewVariable = nodeVariable;
    LinkViewVariable = linkVariable;
    ViewPeriod = period;
    RefreshNodeClasses();
    RefreshLinkClasses();
    canvas_->RefreshMapView();
}

void TMapForm::FullExtent()
{
    canvas_->FullExtent();
}

void TMapForm::Print(TPrintControl& printer, int destination)
{
    PrintMap(*canvas_, printer, destination);
}

void TMapForm::CopyTo(const TCopyChoice& choice)
{
    CopyMap(*canvas_, choice);
}
