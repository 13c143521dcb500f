// Figures of the results reader on a large generated results file (by
// default 100,000 nodes, 150,000 links and 168 periods, about 1.1 GB, made
// once without the engine and kept): attaching, one value, a history, a
// period step of the map, and opening a status report of a million lines.
//
//   results_bench [benchmark options]
//   AQ_RESULTS_BENCH_NODES, _LINKS, _PERIODS: the file's size
//   AQ_RESULTS_BENCH_DIR: where the file is kept (default: the system's
//   temporary folder)
#include "Fstatus.h"
#include "Udialogs.h"
#include "Umap.h"
#include "Umapoutput.h"
#include "Uoutput.h"
#include "results_file_builder.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

namespace {

int EnvInt(const char* name, int fallback)
{
    // Unset, unreadable, zero and negative values all give the fallback, so the sizes taken from
    // the environment are at least 1.
    const QByteArray v = qgetenv(name);
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok && n > 0 ? n : fallback;
}

// Filled by Prepare before any benchmark runs and only read afterwards. Storage and pumps are
// fixed counts included in Nodes and Links, not added to them.
struct TBenchData {
    int Nodes = 0, Links = 0, Periods = 0, Storage = 10, Pumps = 10;
    QString File, Report;
};
TBenchData data;

float Value(int p, int f, int i)
{
    switch (f) {
    // Node 100 in period 25 gets 3 + 0.1 x 1 = 3.1.
    case 2: return float(i % 97) + 0.1f * float(p % 24);     // pressure
    // A third of the links carry a negative sign, and which third moves with each period, so a
    // period step has directions to change. Link 10 in period 2 gives -0.10, since 12 divides by
    // 3.
    case 4: return ((i + p) % 3 == 0 ? -1.0f : 1.0f) * float(i % 50) * 0.01f;  // flow
    case 5: return float(i % 7) * 0.25f;                      // velocity
    default: return float(f);
    }
}

void BuildProject()
{
    ProjectNet.ClearProject();
    LoadBuiltInDefaults();
    std::vector<TNode*> nodes;
    nodes.reserve(data.Nodes);
    for (int i = 0; i < data.Nodes; ++i) {
        // Junctions come first and reservoirs last, as pipes come before pumps below, with the
        // same counts that Prepare writes to the file.
        const int c = i < data.Nodes - data.Storage ? ocJunction : ocReservoir;
        ProjectNet.AddObject(c, QString("N%1").arg(i), NewNodeObject(c));
        // AddObject takes over the object, so its pointer is read back as the last of its
        // category. The list keeps the overall node order, which the link ends below are picked
        // from.
        nodes.push_back(ProjectNet.NodeAt(c, ProjectNet.Count(c) - 1));
    }
    for (int i = 0; i < data.Links; ++i) {
        const int c = i < data.Links - data.Pumps ? ocPipe : ocPump;
        auto link = NewLinkObject(c);
        link->FromNode = nodes[i % data.Nodes];
        // With an even number of nodes, as by default, 6i + 1 is never a multiple of it, so no
        // link ends at the node it starts from.
        link->ToNode = nodes[(i * 7 + 1) % data.Nodes];
        ProjectNet.AddObject(c, QString("L%1").arg(i), std::move(link));
    }
}

bool Prepare()
{
    data.Nodes = EnvInt("AQ_RESULTS_BENCH_NODES", 100000);
    data.Links = EnvInt("AQ_RESULTS_BENCH_LINKS", 150000);
    data.Periods = EnvInt("AQ_RESULTS_BENCH_PERIODS", 168);
    const QString dir = qEnvironmentVariable("AQ_RESULTS_BENCH_DIR", QDir::tempPath());
    data.File = QDir(dir).filePath(QString("aq-bench-%1-%2-%3.out").arg(data.Nodes).arg(data.Links).arg(data.Periods));
    data.Report = QDir(dir).filePath("aq-bench-status.rpt");
    TResultsFileContents s;
    s.Nodes = data.Nodes;
    s.Storage = data.Storage;
    s.Links = data.Links;
    s.Pumps = data.Pumps;
    s.Periods = data.Periods;
    // Periods are an hour apart and the first is at time zero, so 168 periods last 167 hours, or
    // 601,200 seconds.
    s.Duration = 3600 * (data.Periods - 1);
    s.Value = Value;
    // The exact size expected, 1,082,601,244 bytes by default, decides whether the kept file can
    // be reused. The arithmetic is 64-bit because twice the default periods would already pass the
    // range of an int.
    const qint64 size = 852 + 20LL * s.Nodes + 36LL * s.Links + 8LL * s.Storage + 28LL * s.Pumps + 4 +
                        qint64(s.Periods) * (16LL * s.Nodes + 32LL * s.Links) + 28;
    if (QFileInfo(data.File).size() != size) {
        std::fprintf(stderr, "results_bench: writing %s (%.2f GB)\n", qPrintable(data.File), size / 1e9);
        if (!WriteResultsFileTo(data.File, s)) return false;
    }
    // The report's text depends on none of the settings, so one that exists is reused whatever the
    // sizes are.
    if (!QFileInfo::exists(data.Report)) {
        QFile f(data.Report);
        if (!f.open(QIODevice::WriteOnly)) return false;
        QByteArray bytes;
        for (int i = 0; i < 1000000; ++i) bytes += "  Line " + QByteArray::number(i) + " of the status report\n";
        f.write(bytes);
    }
    BuildProject();
    return true;
}

bool Attach()
{
    // The check is part of every attach, so BM_AttachResults times both together.
    if (CheckResultsFile(data.File) != lrSuccess) return false;
    ResultsAvailable = true;
    return AttachResults();
}

void BM_AttachResults(benchmark::State& state)
{
    for (auto _ : state) {
        if (!Attach()) state.SkipWithError("cannot attach");
        // Detaching is needed before the next attach but is kept out of the figure.
        state.PauseTiming();
        DetachResults();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AttachResults)->Unit(benchmark::kMillisecond);

void BM_OneValue(benchmark::State& state)
{
    if (!Attach()) state.SkipWithError("cannot attach");
    // A fixed seed gives the same sequence of reads in every run, which keeps the figures
    // comparable.
    std::mt19937 rng(1);
    const int pressure = 6;
    for (auto _ : state) {
        // The index counts within the junctions, so the storage nodes at the end are left out of
        // the range.
        const int p = int(rng() % data.Periods), i = int(rng() % (data.Nodes - data.Storage));
        benchmark::DoNotOptimize(ReadNodeResult(pressure, p, ocJunction, i));
    }
    DetachResults();
}
BENCHMARK(BM_OneValue)->Unit(benchmark::kMicrosecond);

void BM_History(benchmark::State& state)
{
    if (!Attach()) state.SkipWithError("cannot attach");
    std::vector<float> history(data.Periods);
    std::mt19937 rng(2);
    for (auto _ : state) {
        // Here the index runs over all nodes, storage included, unlike in BM_OneValue.
        const int z = int(rng() % data.Nodes);
        benchmark::DoNotOptimize(ReadNodeHistory(z, 3, 0, data.Periods - 1, history.data()));
    }
    DetachResults();
}
BENCHMARK(BM_History)->Unit(benchmark::kMillisecond);

// Directions, node and link classes (Pressure, Flow) of the next period; no
// drawing.
void BM_PeriodStep(benchmark::State& state)
{
    if (!Attach()) state.SkipWithError("cannot attach");
    NodeViewVariable = PressureVariable();
    LinkViewVariable = FlowVariable();
    int p = 0;
    for (auto _ : state) {
        // Starts with period 1 and wraps from the last period to 0, so each iteration is a real
        // change when there are two or more periods.
        p = (p + 1) % data.Periods;
        ChangeResultsPeriod(p);
    }
    // Capacity is counted rather than size, because it is what the vectors really hold. The limit
    // beside it is 4 bytes per node and 5 per link: 1,150,000 by default.
    const double heap = double(Output.NodeMapValues.capacity() * 4 + Output.LinkMapValues.capacity() * 4 +
                               Output.LinkFlowDirection.capacity());
    state.counters["reader_heap_bytes"] = heap;
    state.counters["limit_4N_5L"] = 4.0 * data.Nodes + 5.0 * data.Links;
    DetachResults();
}
BENCHMARK(BM_PeriodStep)->Unit(benchmark::kMillisecond);

void BM_StatusReportMillionLines(benchmark::State& state)
{
    TStatusForm form;
    form.resize(600, 400);
    form.show();
    for (auto _ : state) {
        form.RefreshStatusReport(data.Report);
        // Events left waiting by the refresh are handled inside the loop, so their cost is part of
        // the figure.
        QApplication::processEvents();
        benchmark::DoNotOptimize(form.Lines()->LineCount());
    }
}
BENCHMARK(BM_StatusReportMillionLines)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt is shown only the program's name, which leaves the options to the benchmark library.
    // QApplication keeps a reference to this count, so it has to live as long as the application.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    TScriptedDialogs dialogs;
    SetDialogs(&dialogs);
    InstallOutputMapResults();
    benchmark::Initialize(&argc, argv);
    // Prepare has to succeed before the benchmarks run, since they take the sizes and file names
    // from data.
    if (!Prepare()) {
        std::fprintf(stderr, "results_bench: cannot write the results file\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SetMapResults(nullptr);
    SetDialogs(nullptr);
    return 0;
}
