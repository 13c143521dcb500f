// Figures of the graphs and the contour plot on generated networks and
// results files (made without the engine, kept in the temporary folder):
//   - system flow over 100,000 nodes and 168 periods (one column read per
//     period);
//   - a frequency plot of 1,000,000 pipes, its series filled by one
//     replace();
//   - a profile of 10,000 IDs on the 100,000 nodes (IDs looked up in the
//     model's index);
//   - recomputing and redrawing a contour plot of 100,000 junctions (and
//     as many pipes) at 1000 x 800 pixels.
//
//   graph_bench [benchmark options]
//   AQ_GRAPH_BENCH_DIR: where the files are kept (default: the temporary
//   folder)
#include "Fcontour.h"
#include "Udialogs.h"
#include "Ugraphdata.h"
#include "Umap.h"
#include "Umapoutput.h"
#include "Uoutput.h"
#include "results_file_builder.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineSeries>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

namespace {

// The node count includes the reservoirs, so the model gets 99,995 junctions and 5 reservoirs.
// FLOW_LINKS sizes only the link columns of the results file; the drawn network gets NETWORK_NODES
// pipes.
constexpr int NETWORK_NODES = 100000, RESERVOIRS = 5, FLOW_PERIODS = 168, FLOW_LINKS = 100;
constexpr int FREQUENCY_PIPES = 1000000, FREQUENCY_JUNCTIONS = 1001;

QString Dir()
{
    // An empty variable counts the same as an unset one.
    const QByteArray d = qgetenv("AQ_GRAPH_BENCH_DIR");
    return d.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(d);
}

// The file once: rewritten only when missing or of another size.
QString EnsureFile(const QString& name, const TResultsFileContents& contents, qint64 size)
{
    const QString file = QDir(Dir()).filePath(name);
    // Size is the only test for reuse. After a change to a Value function that leaves the size the
    // same, the old file has to be deleted by hand or the old numbers are measured.
    if (QFileInfo(file).size() != size) {
        std::fprintf(stderr, "graph_bench: writing %s\n", qPrintable(file));
        WriteResultsFileTo(file, contents);
    }
    return file;
}

// Junctions J1.. on a square grid, the reservoirs last; pipes in a chain
// over the junctions.
void BuildNetwork(int junctions, int reservoirs, int pipes)
{
    ProjectNet.ClearProject();
    LoadBuiltInDefaults();
    ResetMapDisplayDefaults();
    // The side is rounded down and raised by one so that the square holds every node: 99,995
    // junctions give 316 + 1 = 317, and 317 x 317 = 100,489 places also take the 5 reservoirs.
    const int side = static_cast<int>(std::sqrt(double(junctions))) + 1;
    for (int i = 0; i < junctions + reservoirs; ++i) {
        const int category = i < junctions ? ocJunction : ocReservoir;
        auto node = NewNodeObject(category);
        node->X = float(i % side) * 10.0f;
        node->Y = float(i / side) * 10.0f;
        // Numbers run on from the junctions to the reservoirs, so the first reservoir after J99995
        // is R99996.
        ProjectNet.AddObject(category, (i < junctions ? "J" : "R") + QString::number(i + 1), std::move(node));
    }
    for (int i = 0; i < pipes; ++i) {
        auto pipe = NewLinkObject(ocPipe);
        // Both ends wrap around the junctions, so there may be more pipes than junctions: of
        // 99,995 junctions, pipe index 99,994 joins the last to the first, and index 99,995 joins
        // the first two again.
        pipe->FromNode = ProjectNet.NodeAt(ocJunction, i % junctions);
        pipe->ToNode = ProjectNet.NodeAt(ocJunction, (i + 1) % junctions);
        ProjectNet.AddObject(ocPipe, "P" + QString::number(i + 1), std::move(pipe));
    }
    // The extent is set by hand to cover the grid: with a side of 317 the largest coordinate is
    // 3160 and the extent reaches 3170.
    MapExtent.MinX = MapExtent.MinY = 0;
    MapExtent.MaxX = MapExtent.MaxY = float(side) * 10.0f;
}

bool AttachFile(const QString& file)
{
    // The previous file is let go first, and the flag is set only once the new file has passed its
    // check, so a failed check leaves nothing attached.
    DetachResults();
    if (CheckResultsFile(file) != lrSuccess) return false;
    ResultsAvailable = true;
    return AttachResults();
}

// 100,000 nodes, 168 periods: demands that change with the node and the
// period, the reservoirs supplying; pressures for the profile and contour.
bool UseFlowNetwork()
{
    // Google Benchmark may call a benchmark function several times while it settles the iteration
    // count, and four benchmarks share this network, so it is built once.
    // BM_FrequencyOfAMillionPipes replaces the model without clearing this flag and therefore has
    // to stay registered after those four.
    static bool built = false;
    if (!built) {
        BuildNetwork(NETWORK_NODES - RESERVOIRS, RESERVOIRS, NETWORK_NODES);
        built = true;
    }
    TResultsFileContents s;
    s.Nodes = NETWORK_NODES;
    s.Storage = RESERVOIRS;
    s.Links = FLOW_LINKS;
    s.Periods = FLOW_PERIODS;
    s.Duration = 3600 * (FLOW_PERIODS - 1);
    // Field 0 is demand and field 2 pressure. Node 10 in period 3 demands 13 % 7 = 6; node 100 in
    // period 50 has pressure 30 + 3 + 50 = 83.
    s.Value = [](int p, int f, int i) -> float {
        if (f == 0) return i >= NETWORK_NODES - RESERVOIRS ? -1000.0f : float((i + p) % 7);
        if (f == 2) return 30.0f + float(i % 97) + p;
        return 1.0f;
    };
    // The fixed parts are measured by building a file of no periods in memory, and the periods are
    // added by arithmetic: 4 x (400,000 + 800) = 1,603,200 bytes each. This gives the expected
    // size without generating the whole file.
    const qint64 size = ResultsFileBytes([] { TResultsFileContents t; t.Nodes = NETWORK_NODES; t.Storage = RESERVOIRS;
        t.Links = FLOW_LINKS; t.Periods = 0; return t; }()).size() + qint64(FLOW_PERIODS) * 4 * (4LL * NETWORK_NODES + 8LL * FLOW_LINKS);
    // Being static, the file is checked or written once per process; later calls only attach it
    // again.
    static const QString file = EnsureFile("aq_graph_bench_flow.out", s, size);
    return AttachFile(file);
}

void BM_SystemFlow(benchmark::State& state)
{
    if (!UseFlowNetwork()) {
        state.SkipWithError("no results file");
        return;
    }
    TGraphRequest request;
    request.GraphKind = gkSystemFlow;
    TGraphData data;
    for (auto _ : state) {
        if (!BuildGraphData(request, data)) state.SkipWithError("not read");
        benchmark::DoNotOptimize(data.Series[0].Points.data());
    }
    state.counters["periods"] = double(data.Series[0].Points.size());
}
BENCHMARK(BM_SystemFlow)->Unit(benchmark::kMillisecond);

void BM_Profile10000Ids(benchmark::State& state)
{
    if (!UseFlowNetwork()) {
        state.SkipWithError("no results file");
        return;
    }
    TGraphRequest request;
    request.GraphKind = gkProfile;
    request.ObjectKind = GRAPH_PROFILE_NODES;
    request.Variable = 6;  // pressure
    request.Period = 100;
    // The IDs run j1, j10, j19 up to j89992, all within the 99,995 junctions. They have a small j
    // where the model has J, so finding them depends on a lookup that ignores letter case.
    for (int i = 0; i < 10000; ++i) request.Items << "j" + QString::number(i * 9 + 1);
    TGraphData data;
    for (auto _ : state) {
        if (!BuildGraphData(request, data)) state.SkipWithError("not read");
        benchmark::DoNotOptimize(data.Series[0].Points.data());
    }
    state.counters["points"] = double(data.Series[0].Points.size());
}
BENCHMARK(BM_Profile10000Ids)->Unit(benchmark::kMillisecond);

void BM_ContourRecomputeAndRedraw(benchmark::State& state)
{
    if (!UseFlowNetwork()) {
        state.SkipWithError("no results file");
        return;
    }
    TGraphRequest request;
    request.GraphKind = gkContour;
    request.Variable = 6;
    request.Period = 50;
    TContourForm form;
    // The legend's width is added so that 1000 pixels are left for the plot; the counters at the
    // end report the bitmap's real size.
    form.resize(1000 + CONTOUR_LEGEND_WIDTH, 800);
    if (!form.SetupContour(request)) {
        state.SkipWithError("not contoured");
        return;
    }
    form.resize(1000 + CONTOUR_LEGEND_WIDTH, 800);
    for (auto _ : state) {
        form.RecomputeContour();
        benchmark::DoNotOptimize(form.PlotMap().MapBitmap.constBits());
    }
    state.counters["width"] = form.PlotMap().MapBitmap.width();
    state.counters["height"] = form.PlotMap().MapBitmap.height();
}
BENCHMARK(BM_ContourRecomputeAndRedraw)->Unit(benchmark::kMillisecond);

// The picture alone (bands and 100,000 links of width 2).
void BM_ContourRedraw(benchmark::State& state)
{
    if (!UseFlowNetwork()) {
        state.SkipWithError("no results file");
        return;
    }
    TGraphRequest request;
    request.GraphKind = gkContour;
    request.Variable = 6;
    request.Period = 50;
    TContourForm form;
    form.resize(1000 + CONTOUR_LEGEND_WIDTH, 800);
    if (!form.SetupContour(request)) {
        state.SkipWithError("not contoured");
        return;
    }
    // The request and the form are those of BM_ContourRecomputeAndRedraw, so the difference
    // between the two times is what recomputing adds.
    for (auto _ : state) {
        form.RedrawContour();
        benchmark::DoNotOptimize(form.PlotMap().MapBitmap.constBits());
    }
}
BENCHMARK(BM_ContourRedraw)->Unit(benchmark::kMillisecond);

void BM_FrequencyOfAMillionPipes(benchmark::State& state)
{
    BuildNetwork(FREQUENCY_JUNCTIONS, 0, FREQUENCY_PIPES);
    TResultsFileContents s;
    s.Nodes = FREQUENCY_JUNCTIONS;
    s.Links = FREQUENCY_PIPES;
    s.Periods = 1;
    s.Value = [](int, int f, int i) -> float { return f == 4 ? float((i * 7919) % 10007) - 5000.0f : 0.0f; };
    const qint64 size = ResultsFileBytes([] { TResultsFileContents t; t.Nodes = FREQUENCY_JUNCTIONS;
        t.Links = FREQUENCY_PIPES; t.Periods = 0; return t; }()).size() + 4 * (4LL * FREQUENCY_JUNCTIONS + 8LL * FREQUENCY_PIPES);
    const QString file = EnsureFile("aq_graph_bench_frequency.out", s, size);
    if (!AttachFile(file)) {
        state.SkipWithError("no results file");
        return;
    }
    TGraphRequest request;
    request.GraphKind = gkFrequency;
    request.ObjectKind = FREQUENCY_LINKS;
    // The same number 6 stands for pressure in the node requests above; its meaning depends on the
    // kind of object asked for.
    request.Variable = 6;  // flow
    TGraphData data;
    QLineSeries series;
    for (auto _ : state) {
        if (!BuildGraphData(request, data)) state.SkipWithError("not read");
        const std::vector<QPointF>& points = data.Series[0].Points;
        // The copy into a QList is timed along with replace(), which hands over all points in one
        // call. The series belongs to no chart, so no painting is measured.
        series.replace(QList<QPointF>(points.begin(), points.end()));
    }
    state.counters["points"] = double(series.count());
    DetachResults();
}
BENCHMARK(BM_FrequencyOfAMillionPipes)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Qt chooses its platform plugin while QApplication is constructed, so this has to come first.
    // Offscreen lets the bench run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TScriptedDialogs dialogs;
    SetDialogs(&dialogs);
    InstallOutputMapResults();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DetachResults();
    // The dialogs object is local to main, so the pointer to it is withdrawn before it goes out of
    // scope.
    SetDialogs(nullptr);
    return 0;
}
