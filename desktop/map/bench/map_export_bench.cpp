// Map export speed on a generated network of 100,000 junctions and 150,000
// pipes with one vertex each, shown on a 1920 x 1080 map canvas: the DXF
// file, the SVG picture, the node table, the overview picture at 400 x 400,
// one frame move over the overview's cached picture, and "OK" in Map
// Options (with the number of full redraws it causes). Run with
// QT_QPA_PLATFORM=offscreen.
#include "Dmap.h"
#include "Fovmap.h"
#include "Udialogs.h"
#include "Udxf.h"
#include "Uglobals.h"
#include "Umapcanvas.h"
#include "Umapexport.h"

#include <QApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

constexpr int NODES = 100000;
constexpr int LINKS = 150000;

void BuildNetwork()
{
    // The network lives in the global project, so a second call has to return before
    // ResetProjectModel wipes what the canvas is showing.
    static bool built = false;
    if (built) return;
    built = true;
    ResetProjectModel();
    // The root of 100,000 is 316.2, so side is 317: node 317 starts the second row at (0, 10), and
    // the last of the 316 rows is partly filled.
    const int side = static_cast<int>(std::ceil(std::sqrt(double(NODES))));
    std::vector<TNode*> nodes(NODES);
    for (int i = 0; i < NODES; ++i) {
        auto node = NewNodeObject(ocJunction);
        const QString id = QString("J%1").arg(i);
        node->ID = id;
        node->X = (i % side) * 10.0f;
        node->Y = (i / side) * 10.0f;
        node->PropValues[slot::JuncElev] = QString::number(i % 120);
        nodes[i] = node.get();
        ProjectNet.AddObject(ocJunction, id, std::move(node));
    }
    // Each node to its right neighbour, then every other one to the node
    // above, until there are LINKS pipes; each bends once.
    int k = 0;
    auto link = [&](int a, int b) {
        auto pipe = NewLinkObject(ocPipe);
        pipe->FromNode = nodes[a];
        pipe->ToNode = nodes[b];
        // The added 1.5 takes the bend off the straight line: between (0, 0) and (10, 0) it lies
        // at (6.5, 1.5).
        pipe->AddVertex((nodes[a]->X + nodes[b]->X) / 2 + 1.5f, (nodes[a]->Y + nodes[b]->Y) / 2 + 1.5f);
        ProjectNet.AddObject(ocPipe, QString("P%1").arg(k++), std::move(pipe));
    };
    // The last node of a row is skipped, or a pipe would run back across the map: i = 316 would
    // join (3160, 0) to (0, 10).
    for (int i = 0; i + 1 < NODES && k < LINKS; ++i)
        if ((i + 1) % side != 0) link(i, i + 1);
    for (int i = 0; i + side < NODES && k < LINKS; i += 2) link(i, i + side);
    MapExtent = TMapExtent();
    MapExtent.MaxX = MapExtent.MaxY = (side - 1) * 10.0;
    NodeViewVariable = 1;
    LinkViewVariable = 2;
    RefreshNodeClasses();
    RefreshLinkClasses();
}

struct TScene {
    TMapCanvas canvas;
    // Declared after canvas so that it is destroyed first; it is built with a pointer to canvas.
    std::unique_ptr<TOVMapForm> overview;
    TScene()
    {
        BuildNetwork();
        canvas.resize(1920, 1080);
        canvas.show();
        canvas.RefreshMapView();
    }
};

TScene& Scene()
{
    // Made at the first call, which comes from a benchmark body and so after main has its
    // QApplication; Qt allows no widget before that.
    static TScene scene;
    return scene;
}

void BM_WriteDxfFile(benchmark::State& state)
{
    TScene& s = Scene();
    QTemporaryDir dir;
    const QString name = dir.filePath("map.dxf");
    for (auto _ : state) {
        QString error;
        if (!WriteDxfFile(s.canvas.Map, name, djFilledCircles, &error)) state.SkipWithError("not written");
    }
    state.counters["MB"] = QFileInfo(name).size() / 1048576.0;
}
BENCHMARK(BM_WriteDxfFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MapSvg(benchmark::State& state)
{
    TScene& s = Scene();
    qint64 bytes = 0;
    for (auto _ : state) bytes = MapSvg(s.canvas).size();
    state.counters["MB"] = bytes / 1048576.0;
}
BENCHMARK(BM_MapSvg)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MapDataText(benchmark::State& state)
{
    // Called for its effect alone: MapDataText takes no argument, so the network must be in the
    // global project first.
    Scene();
    for (auto _ : state) benchmark::DoNotOptimize(MapDataText());
}
BENCHMARK(BM_MapDataText)->Unit(benchmark::kMillisecond)->Iterations(5);

TOVMapForm& Overview()
{
    TScene& s = Scene();
    if (!s.overview) {
        s.overview = std::make_unique<TOVMapForm>(&s.canvas);
        s.overview->resize(400, 400);
        s.overview->show();
        // Handles the events that show has queued, so that they are not charged to the timed loop.
        QApplication::processEvents();
    }
    return *s.overview;
}

void BM_RedrawOverview(benchmark::State& state)
{
    TOVMapForm& overview = Overview();
    for (auto _ : state) overview.RedrawOverview();
}
BENCHMARK(BM_RedrawOverview)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_OverviewFrameMove(benchmark::State& state)
{
    TScene& s = Scene();
    TOVMapForm& overview = Overview();
    // The rectangle is a sixth of the canvas each way, 320 x 180 of 1920 x 1080. ViewFrame is read
    // after the zoom, so the press below lands in the middle of the new frame.
    s.canvas.Map.ZoomIn(TRect{800, 400, 1120, 580});
    s.canvas.ViewChanged();
    const TRect f = overview.ViewFrame;
    const QPointF start((f.Left + f.Right) / 2.0, (f.Top + f.Bottom) / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, start, start, Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(&overview, &press);
    int step = 0;
    for (auto _ : state) {
        // step runs 0, 1, 2, so the pointer goes to -1, +1, -1 pixels from the start: each pass is
        // a real move, and 200 of them do not drift.
        const QPointF at = start + QPointF((step++ % 2) ? 1 : -1, 0);
        QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&overview, &move);
        // repaint paints at once, while update would leave the painting to the event loop, outside
        // the timed pass.
        overview.repaint();
    }
    // The drag is ended and the zoom undone, because other benchmarks share this canvas.
    QMouseEvent release(QEvent::MouseButtonRelease, start, start, Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(&overview, &release);
    s.canvas.FullExtent();
}
BENCHMARK(BM_OverviewFrameMove)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_MapOptionsOk(benchmark::State& state)
{
    TScene& s = Scene();
    TScriptedDialogs dialogs;
    SetDialogs(&dialogs);
    int paints = 0;
    for (auto _ : state) {
        dialogs.DialogActions.push_back([](QObject*) { return 1; });
        const int before = s.canvas.Map.FullPaints;
        ShowMapOptions(s.canvas);
        paints = s.canvas.Map.FullPaints - before;
    }
    // dialogs is a local object, so the global pointer to it must be dropped before the function
    // returns.
    SetDialogs(nullptr);
    state.counters["full_redraws"] = paints;
}
BENCHMARK(BM_MapOptionsOk)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    // Set before the application object is made, since Qt picks its platform plugin there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
