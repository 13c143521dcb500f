// Map speed on generated square grids: N junctions 10 units apart with pipes
// between neighbours (about 2N links), coloured by elevation, drawn at
// 1920 x 1080. Run with QT_QPA_PLATFORM=offscreen.
#include "Uglobals.h"
#include "Umap.h"
#include "Umapresults.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Node count of the grid now in ProjectNet, or -1 before the first build. Google Benchmark may
// call one function several times while it looks for an iteration count, and this keeps those
// calls from rebuilding the network.
int builtSize = -1;

// The resident memory of the process in megabytes.
double ResidentMB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return 0;
    // The value is in kB: "VmRSS:   2048 kB" loses its six-character label, is trimmed to "2048
    // kB", and its first word gives 2.0.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Builds the grid network of about n nodes into ProjectNet (once per size).
void BuildGrid(int n)
{
    if (builtSize == n) return;
    ResetProjectModel();
    // Rounded up, so the last row may be short: 1000 nodes give side 32, with 31 full rows and 8
    // nodes in the last.
    const int side = static_cast<int>(std::ceil(std::sqrt(double(n))));
    // Plain pointers for joining the pipes; each is taken before the node itself is moved into
    // ProjectNet.
    std::vector<TNode*> nodes(n);
    for (int i = 0; i < n; ++i) {
        auto node = NewNodeObject(ocJunction);
        const QString id = QString("J%1").arg(i);
        node->ID = id;
        node->X = (i % side) * 10.0f;
        node->Y = (i / side) * 10.0f;
        node->PropValues[slot::JuncElev] = QString::number(i % 120);
        nodes[i] = node.get();
        ProjectNet.AddObject(ocJunction, id, std::move(node));
    }
    int k = 0;
    auto link = [&](int a, int b) {
        auto pipe = NewLinkObject(ocPipe);
        pipe->FromNode = nodes[a];
        pipe->ToNode = nodes[b];
        ProjectNet.AddObject(ocPipe, QString("P%1").arg(k++), std::move(pipe));
    };
    for (int i = 0; i < n; ++i) {
        // No pipe runs from a row's end to the next row's start, nor past the last node. With side
        // 32, node 31 gets no right neighbour but is still joined to node 63 below.
        if ((i + 1) % side != 0 && i + 1 < n) link(i, i + 1);
        if (i + side < n) link(i, i + side);
    }
    MapExtent = TMapExtent();
    // The coordinate of the last column, not the number of columns: side 32 ends at 310.
    MapExtent.MaxX = MapExtent.MaxY = (side - 1) * 10.0;
    NodeViewVariable = 1;
    LinkViewVariable = 2;  // diameter
    RefreshNodeClasses();
    RefreshLinkClasses();
    builtSize = n;
}

void FullView(TMap& map)
{
    map.Options = DisplaySettings;
    map.SetViewport(TRect{0, 0, 1920, 1080});
    map.FitExtent(MapExtent);
}

void BM_PaintAll(benchmark::State& state)
{
    BuildGrid(static_cast<int>(state.range(0)));
    TMap map;
    FullView(map);
    for (auto _ : state) map.PaintAll();
    state.counters["links"] = ProjectNet.Count(ocPipe);
}

// A pan frame draws the links' outlines at the map's link width (args:
// nodes, link width).
void BM_PanFrame(benchmark::State& state)
{
    BuildGrid(static_cast<int>(state.range(0)));
    TMap map;
    FullView(map);
    // Must follow FullView, which replaces all the options.
    map.Options.LinkWidth = static_cast<int>(state.range(1));
    map.PaintAll();
    int step = 0;
    for (auto _ : state) {
        // The steps alternate between -3 and 3, so the view returns after every second frame and
        // never drifts off the grid, however many iterations run.
        const int d = (step++ % 2) ? 3 : -3;
        map.PanBy(d, d);
        map.PaintPanFrame(d, d);
    }
}

void BM_RepaintNeighbourhood(benchmark::State& state)
{
    BuildGrid(static_cast<int>(state.range(0)));
    TMap map;
    FullView(map);
    // Three zoom steps in, as when editing.
    for (int i = 0; i < 3; ++i) map.ZoomIn(TRect{960, 540, 960, 540});
    map.PaintAll();
    // The node in the middle of the grid, in the middle of the view.
    const int side = static_cast<int>(std::ceil(std::sqrt(double(ProjectNet.Count(ocJunction)))));
    // Row side / 2, column side / 2: for 100000 nodes side is 317, so this is node 158 * 317 + 158
    // = 50244.
    const int middle = (side / 2) * side + side / 2;
    const QPoint p = map.NodePixel(ocJunction, middle);
    // Once the error is set, the timed loop below runs no iterations.
    if (!map.Viewport.Contains(p.x(), p.y())) state.SkipWithError("the node is not in view");
    map.NeighbourhoodBounds(ocJunction, middle, false);  // builds the index
    for (auto _ : state) {
        const TRect r = map.NeighbourhoodBounds(ocJunction, middle, false);
        map.PaintRect(r.Grown(30, 30, 10, 10));
    }
}

void BM_RefreshNodeClassesProperty(benchmark::State& state)
{
    BuildGrid(static_cast<int>(state.range(0)));
    // Set here as well because BuildGrid returns early for a grid it already holds and then leaves
    // the variable as it was.
    NodeViewVariable = 1;
    for (auto _ : state) RefreshNodeClasses();
}

// Pressures of every node from one bulk read.
class TGridResults : public TMapResults {
public:
    std::vector<float> Values;
    bool NodeValues(int, int, std::vector<float>& values) override
    {
        // The whole vector is copied at each call, whatever the two arguments are, so that copy is
        // part of the measured time when a refresh reads the results.
        values = Values;
        return true;
    }
};

void BM_RefreshNodeClassesResult(benchmark::State& state)
{
    BuildGrid(static_cast<int>(state.range(0)));
    TGridResults results;
    const int n = ProjectNet.Count(ocJunction);
    results.Values.resize(n);
    for (int i = 0; i < n; ++i) {
        results.Values[i] = float(i % 30);
        // Ties node i to Values[i], the slot filled just above.
        ProjectNet.NodeAt(ocJunction, i)->ResultSlot = i;
    }
    SetMapResults(&results);
    ResultsAvailable = true;
    NodeViewVariable = PressureVariable();
    for (auto _ : state) RefreshNodeClasses();
    NodeViewVariable = 1;
    ResultsAvailable = false;
    // The results object is local, so its pointer must be withdrawn before the function returns.
    SetMapResults(nullptr);
}

void BM_BackdropZoomStep(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    const QString file = dir.filePath("backdrop.jpg");
    {
        // At side 10000 this takes about 381 MB. The enclosing block frees it before the memory
        // baseline is read.
        QImage picture(side, side, QImage::Format_RGB32);
        for (int y = 0; y < side; ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < side; ++x) row[x] = qRgb(x * 255 / side, y * 255 / side, (x ^ y) & 255);
        }
        QImageWriter writer(file);
        writer.setQuality(50);
        if (!writer.write(picture)) {
            state.SkipWithError("cannot write the picture");
            return;
        }
    }
    BuildGrid(1000);
    MapBackdrop.ImageFile = file;
    MapBackdrop.Shown = true;
    // Read after the grid is built and before the picture is loaded, so the network is not counted
    // in MB_held.
    const double before = ResidentMB();
    TMap map;
    FullView(map);
    if (!map.LoadBackdropImage()) {
        state.SkipWithError("cannot load the picture");
        return;
    }
    map.RenderBackdrop();
    map.PaintAll();
    // The decoded picture and the two viewport pictures, nothing more.
    state.counters["MB_held"] = ResidentMB() - before;
    // Four bytes a pixel: for side 10000, 381.5 MB of picture plus 15.8 MB for two viewport
    // bitmaps, about 397 MB.
    state.counters["MB_picture_and_bitmaps"] =
        (double(side) * side * 4 + 2.0 * 1920 * 1080 * 4) / 1048576.0;
    for (auto _ : state) {
        // One zoom step in and one out, each rendered.
        map.ZoomIn(TRect{900, 500, 900, 500});
        map.RenderBackdrop();
        map.ZoomOut(QPoint(960, 540));
        map.RenderBackdrop();
    }
    // Each iteration renders twice, so five iterations report 10 steps.
    state.counters["steps"] = benchmark::Counter(2.0 * state.iterations());
    MapBackdrop = TMapBackDrop();
}

void BM_BackdropDeepZoom(benchmark::State& state)
{
    // A small picture at the deepest zoom: the placement is millions of
    // pixels wide, the work stays that of the viewport.
    QTemporaryDir dir;
    const QString file = dir.filePath("small.png");
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    picture.save(file);
    BuildGrid(1000);
    MapBackdrop.ImageFile = file;
    MapBackdrop.Shown = true;
    TMap map;
    FullView(map);
    map.LoadBackdropImage();
    while (map.CanZoomIn()) map.ZoomIn(TRect{960, 540, 962, 542});
    // Loading and zooming are done by now; only the rendering is timed.
    for (auto _ : state) map.RenderBackdrop();
    state.counters["zoom%"] = map.CurrentZoomPercent();
    // MapBackdrop is global and its file is deleted with dir, so the setting must not outlive this
    // function.
    MapBackdrop = TMapBackDrop();
}

}  // namespace

BENCHMARK(BM_PaintAll)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanFrame)->Args({100000, 1})->Args({100000, 2})->Args({100000, 3})
    ->Unit(benchmark::kMillisecond);
// Uses the same 100000-node grid as the pan frames before it, so in registration order it is not
// built again.
BENCHMARK(BM_RepaintNeighbourhood)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshNodeClassesProperty)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshNodeClassesResult)->Arg(1000000)->Unit(benchmark::kMillisecond);
// A fixed count keeps the library from repeating the costly picture setup while it searches for
// one.
BENCHMARK(BM_BackdropZoomStep)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BackdropDeepZoom)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Must come before the application object, which picks its platform plugin when constructed. A
    // value already set in the environment is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
