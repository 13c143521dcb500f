// Map editing speed on generated square grids: N junctions 10 units apart
// with pipes between neighbours (about 2N links) on a 1920 x 1080 canvas.
// The hit test of a click, one step of a node drag (moved node, its links
// and the repaint of the old and new neighbourhood), and the batch deletion
// of the nodes inside a region with their links. Run with
// QT_QPA_PLATFORM=offscreen.
#include "Uglobals.h"
#include "Uinput.h"
#include "Umap.h"
#include "Umapcanvas.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

int builtSize = -1;

void BuildGrid(int n)
{
    if (builtSize == n) return;
    ResetProjectModel();
    const int side = static_cast<int>(std::ceil(std::sqrt(double(n))));
    std::vector<TNode*> nodes(n);
    for (int i = 0; i < n; ++i) {
        auto node = NewNodeObject(ocJunction);
        const QString id = QString("J%1").arg(i);
        node->X = (i % side) * 10.0f;
        node->Y = (i / side) * 10.0f;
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
        if ((i + 1) % side != 0 && i + 1 < n) link(i, i + 1);
        if (i + side < n) link(i, i + side);
    }
    MapExtent = TMapExtent();
    MapExtent.MinX = MapExtent.MinY = 0;
    MapExtent.MaxX = MapExtent.MaxY = side * 10.0;
    DisplaySettings = TMapDisplaySettings();
    builtSize = n;
}

std::unique_ptr<TMapCanvas> MakeCanvas()
{
    auto canvas = std::make_unique<TMapCanvas>();
    canvas->resize(1920, 1080);
    canvas->show();
    canvas->RefreshMapView();
    canvas->BlinkTimer()->stop();
    canvas->FlyoverTimer()->stop();
    return canvas;
}

// Clicks at random pixels of the map, some on objects, most beside them.
void BM_HitTest(benchmark::State& state)
{
    BuildGrid(static_cast<int>(state.range(0)));
    auto canvas = MakeCanvas();
    std::mt19937 random(7);
    std::uniform_int_distribution<int> x(0, 1919), y(0, 1079);
    canvas->HitTest(1, 1);  // the index is built here, once
    int hits = 0;
    for (auto _ : state) {
        hits += canvas->HitTest(x(random), y(random));
        benchmark::DoNotOptimize(hits);
    }
    state.counters["links"] = ProjectNet.Count(ocPipe);
    state.counters["hit share"] = double(hits) / state.iterations();
}

// The same among map labels: a grid of 10,000 nodes with a label beside
// every node.
void BM_HitTestWithLabels(benchmark::State& state)
{
    builtSize = -1;
    BuildGrid(10000);
    for (int i = 0; i < state.range(0); ++i) {
        auto label = std::make_unique<TMapLabel>();
        const TNode* node = ProjectNet.NodeAt(ocJunction, i % 10000);
        label->X = node->X + 2;
        label->Y = node->Y + 2;
        ProjectNet.AddObject(ocLabel, QString("L%1").arg(i), std::move(label));
    }
    auto canvas = MakeCanvas();
    std::mt19937 random(7);
    std::uniform_int_distribution<int> x(0, 1919), y(0, 1079);
    canvas->HitTest(1, 1);
    int hits = 0;
    for (auto _ : state) {
        hits += canvas->HitTest(x(random), y(random));
        benchmark::DoNotOptimize(hits);
    }
    state.counters["labels"] = ProjectNet.Count(ocLabel);
    builtSize = -1;
}

// One mouse move of a node drag, at full extent (where the grid's nodes
// stand 3.4 pixels apart, so the repainted neighbourhood holds thousands
// of objects) and zoomed in by clicks on the node (each doubling the
// scale); the node goes back and forth between two points a few pixels
// apart.
void BM_DragStep(benchmark::State& state)
{
    BuildGrid(static_cast<int>(state.range(0)));
    auto canvas = MakeCanvas();
    const int middle = ProjectNet.Count(ocJunction) / 2;
    for (int depth = 0; depth < state.range(1); ++depth) {
        const QPoint p = canvas->Map.NodePixel(ocJunction, middle);
        canvas->Map.ZoomIn(TRect{p.x(), p.y(), p.x(), p.y()});
        canvas->ViewChanged();
    }
    const QPoint start = canvas->Map.NodePixel(ocJunction, middle);
    canvas->SelectObject(ocJunction, middle);
    quint64 time = 1000;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(start), canvas->mapToGlobal(QPointF(start)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    press.setTimestamp(time);
    QApplication::sendEvent(canvas.get(), &press);
    time += 200;
    bool there = false;
    for (auto _ : state) {
        const QPoint to = start + (there ? QPoint(0, 0) : QPoint(6, 4));
        there = !there;
        QMouseEvent move(QEvent::MouseMove, QPointF(to), canvas->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        move.setTimestamp(++time);
        QApplication::sendEvent(canvas.get(), &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(start), canvas->mapToGlobal(QPointF(start)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    release.setTimestamp(++time);
    QApplication::sendEvent(canvas.get(), &release);
    state.counters["nodes"] = ProjectNet.Count(ocJunction);
    state.counters["zoom %"] = canvas->Map.CurrentZoomPercent();
}

// The nodes in the left half of the grid deleted in one batch with their
// links (the network is built again outside the timing).
void BM_DeleteRegionNodes(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        builtSize = -1;
        BuildGrid(n);
        CurrentIndex.fill(-1);
        const int side = static_cast<int>(std::ceil(std::sqrt(double(n))));
        std::vector<std::pair<int, int>> inside;
        for (int i = 0; i < n; ++i)
            if (i % side < side / 2) inside.emplace_back(ocJunction, i);
        state.ResumeTiming();
        const int deleted = DeleteNodeSet(inside);
        benchmark::DoNotOptimize(deleted);
        state.counters["deleted nodes"] = double(inside.size());
        state.counters["deleted objects"] = deleted;
    }
}

// The same nodes deleted one at a time, as the browser's Delete does for
// one object, from the end of the list: each deletion walks every link.
void BM_DeleteNodesOneByOne(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        builtSize = -1;
        BuildGrid(n);
        CurrentIndex.fill(-1);
        const int side = static_cast<int>(std::ceil(std::sqrt(double(n))));
        std::vector<int> inside;
        for (int i = n - 1; i >= 0; --i)
            if (i % side < side / 2) inside.push_back(i);
        state.ResumeTiming();
        for (int i : inside) DeleteMapObject(ocJunction, i);
        state.counters["deleted nodes"] = double(inside.size());
    }
}

}  // namespace

BENCHMARK(BM_HitTest)->Arg(500000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HitTestWithLabels)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragStep)->Args({100000, 0})->Args({100000, 2})->Args({100000, 4})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteRegionNodes)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DeleteNodesOneByOne)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
