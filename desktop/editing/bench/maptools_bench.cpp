// Figures of the tools that act on the whole network from the map: a group
// edit of 100,000 junctions inside a region, the query classes of 1,000,000
// nodes, and a find among 1,000,000 nodes with its neighbour list.
//
//   desktop_maptools_bench [benchmark options]
#include "Dfind.h"
#include "Dquery.h"
#include "Fbrowser.h"
#include "Udialogs.h"
#include "Ugroupedit.h"
#include "Umap.h"
#include "Umapcanvas.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include <benchmark/benchmark.h>

namespace {

// n junctions on a square grid of spacing 1 and one pipe to the right of
// each; the map fitted to it.
void BuildGrid(int n)
{
    ProjectNet.ClearProject();
    LoadBuiltInDefaults();
    const int side = static_cast<int>(std::ceil(std::sqrt(double(n))));
    for (int i = 0; i < n; ++i) {
        auto node = NewNodeObject(ocJunction);
        node->X = float(i % side);
        node->Y = float(i / side);
        node->PropValues[slot::JuncElev] = QString::number(i % 200);
        ProjectNet.AddObject(ocJunction, QString("J%1").arg(i), std::move(node));
    }
    for (int i = 0; i + 1 < n; ++i) {
        auto link = NewLinkObject(ocPipe);
        link->FromNode = ProjectNet.NodeAt(ocJunction, i);
        link->ToNode = ProjectNet.NodeAt(ocJunction, i + 1);
        ProjectNet.AddObject(ocPipe, QString("P%1").arg(i), std::move(link));
    }
    MapExtent.MinX = 0;
    MapExtent.MinY = 0;
    MapExtent.MaxX = side;
    MapExtent.MaxY = side;
}

void BM_GroupEdit(benchmark::State& state)
{
    BuildGrid(100000);
    TMap map;
    map.SetViewport({0, 0, 1000, 1000});
    map.FitExtent(MapExtent);
    const QPolygon region({QPoint(-5, -5), QPoint(1005, -5), QPoint(1005, 1005), QPoint(-5, 1005)});
    TGroupEditRequest request;
    request.Slot = slot::JuncElev;
    request.Action = gaMultiply;
    request.Value = "1.01";
    request.Condition.FilterColumn = slot::JuncElev;
    request.Condition.Comparison = 2;
    request.Condition.Operand = "-1";
    int n = 0;
    for (auto _ : state)
        n = ApplyGroupEditToModel(request, region, [&map](const TNode& node) { return map.NodePixel(node); });
    state.counters["junctions"] = n;
}
BENCHMARK(BM_GroupEdit)->Unit(benchmark::kMillisecond);

void BM_QueryMillionNodes(benchmark::State& state)
{
    BuildGrid(1000000);
    QWidget main;
    TQueryForm query(&main, nullptr);
    query.ShowQuery();
    query.VariableBox()->setCurrentIndex(0);  // Elevation
    query.RelationBox()->setCurrentIndex(2);
    query.ValueBox()->setText("100");
    for (auto _ : state) query.BtnSubmitClick();
    state.counters["matches"] = query.Matches();
    query.CloseQuery();
}
BENCHMARK(BM_QueryMillionNodes)->Unit(benchmark::kMillisecond);

// The look-up and the neighbour list; the map shows the whole grid, so no
// found node moves the view.
void BM_FindInMillionNodes(benchmark::State& state)
{
    BuildGrid(1000000);
    QWidget main;
    TMapCanvas canvas;
    canvas.resize(800, 800);
    canvas.show();
    QApplication::processEvents();
    canvas.RefreshMapView();
    TFindForm finder(&main, &canvas);
    finder.SetChoice(0);
    // The map's index of the links at each node is built at its first use.
    finder.IdBox()->setText("J1");
    finder.BtnFindClick();
    int k = 0, moved = 0;
    for (auto _ : state) {
        const long double x = canvas.Map.OriginX;
        // Nodes in the middle of the grid, well inside the view.
        const int row = 400 + (k * 7919) % 200, column = 400 + (k * 104729) % 200;
        ++k;
        finder.IdBox()->setText(QString("j%1").arg(row * 1000 + column));
        finder.BtnFindClick();
        if (canvas.Map.OriginX != x) ++moved;
    }
    state.counters["listed"] = finder.List()->count();
    state.counters["moved"] = moved;
}
BENCHMARK(BM_FindInMillionNodes)->Unit(benchmark::kMillisecond);

// The look-up and the neighbour list alone, without a map.
void BM_FindWithoutMap(benchmark::State& state)
{
    BuildGrid(1000000);
    QWidget main;
    TFindForm finder(&main, nullptr);
    finder.SetChoice(0);
    int k = 0;
    for (auto _ : state) {
        finder.IdBox()->setText(QString("j%1").arg((k++ * 7919) % 1000000));
        finder.BtnFindClick();
    }
    state.counters["listed"] = finder.List()->count();
}
BENCHMARK(BM_FindWithoutMap)->Unit(benchmark::kMillisecond);

// A found node outside the view: the view moves and the map of a million
// nodes is drawn again.
void BM_FindAndMoveTheView(benchmark::State& state)
{
    BuildGrid(1000000);
    QWidget main;
    TMapCanvas canvas(&main);
    canvas.resize(800, 800);
    main.show();
    QApplication::processEvents();
    canvas.RefreshMapView();
    for (int i = 0; i < 6; ++i) canvas.Map.ZoomIn({0, 0, 0, 0});
    canvas.ViewChanged();
    TFindForm finder(&main, &canvas);
    finder.SetChoice(0);
    finder.IdBox()->setText("J1");
    finder.BtnFindClick();
    int k = 0;
    for (auto _ : state) {
        finder.IdBox()->setText(k++ % 2 ? "J0" : "J999999");
        finder.BtnFindClick();
    }
}
BENCHMARK(BM_FindAndMoveTheView)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TScriptedDialogs dialogs;
    SetDialogs(&dialogs);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    SetDialogs(nullptr);
    return 0;
}
