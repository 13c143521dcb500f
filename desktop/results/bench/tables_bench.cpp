// Figures of result tables on a generated results file (by default 100,000
// nodes, 150,000 links and 3 periods, written once without the engine and
// kept): a nodes table of four columns under two filters built, the same
// table sorted, a million-row table built (the heap it holds), the table
// window shown, and the copy text of 100,000 rows.
//
//   tables_bench [benchmark options]
//   AQ_TABLES_BENCH_NODES: the network's nodes (the million-row case uses
//   ten times as many); AQ_TABLES_BENCH_DIR: where the files are kept
#include "Ftable.h"
#include "Udialogs.h"
#include "Uoutput.h"
#include "Utable.h"
#include "results_file_builder.h"

#include <QApplication>
#include <QTableView>
#include <QDir>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <malloc.h>

namespace {

int EnvInt(const char* name, int fallback)
{
    bool ok = false;
    const int n = qgetenv(name).toInt(&ok);
    return ok && n > 0 ? n : fallback;
}

float Value(int p, int f, int i)
{
    switch (f) {
    case 0: return float(i % 13) * 0.5f;                     // demand
    case 1: return 100.0f + float(i % 101);                  // head
    case 2: return float((i * 7919) % 97) + 0.1f * float(p);  // pressure, shuffled
    default: return float(f);
    }
}

// A network of n nodes (the last ten reservoirs) and 1.5 n pipes, and its
// results file.
bool Prepare(int nodes, QString& file)
{
    const int storage = 10, links = nodes + nodes / 2, periods = 3;
    const QString dir = qEnvironmentVariable("AQ_TABLES_BENCH_DIR", QDir::tempPath());
    file = QDir(dir).filePath(QString("aq-tables-bench-%1.out").arg(nodes));
    TResultsFileContents s;
    s.Nodes = nodes;
    s.Storage = storage;
    s.Links = links;
    s.Periods = periods;
    s.Duration = 3600 * (periods - 1);
    s.Value = Value;
    const qint64 size = 852 + 20LL * nodes + 36LL * links + 8LL * storage + 4 +
                        qint64(periods) * (16LL * nodes + 32LL * links) + 28;
    if (QFileInfo(file).size() != size && !WriteResultsFileTo(file, s)) return false;
    DetachResults();
    ProjectNet.ClearProject();
    LoadBuiltInDefaults();
    std::vector<TNode*> all;
    all.reserve(static_cast<std::size_t>(nodes));
    for (int i = 0; i < nodes; ++i) {
        const int c = i < nodes - storage ? ocJunction : ocReservoir;
        auto node = NewNodeObject(c);
        node->PropValues[slot::JuncElev] = QString::number(i % 500);
        ProjectNet.AddObject(c, QString("N%1").arg(i), std::move(node));
        all.push_back(ProjectNet.NodeAt(c, ProjectNet.Count(c) - 1));
    }
    for (int i = 0; i < links; ++i) {
        auto link = NewLinkObject(ocPipe);
        link->FromNode = all[static_cast<std::size_t>(i % nodes)];
        link->ToNode = all[static_cast<std::size_t>((i * 7 + 1) % nodes)];
        ProjectNet.AddObject(ocPipe, QString("L%1").arg(i), std::move(link));
    }
    if (CheckResultsFile(file) != lrSuccess) return false;
    ResultsAvailable = true;
    return AttachResults();
}

// Elevation, Demand, Head, Pressure; Pressure below 60 and Head above 120.
TTableOptions FourColumnsTwoFilters(int sortColumn)
{
    TTableOptions o;
    o.TableKind = tkNodes;
    o.ShownPeriod = 1;
    for (int v : {1, 4, 5, 6}) o.NodeColumns[v - 1] = true;
    o.Conditions[0] = {6, cmpBelow, "60"};
    o.Conditions[1] = {5, cmpAbove, "120"};
    o.ConditionLines = QStringList({"Pressure Below 60", "Head Above 120"});
    o.SortColumn = sortColumn;
    return o;
}

// Bytes in use on the heap.
double HeapBytes() { return double(mallinfo2().uordblks); }

int Nodes() { return EnvInt("AQ_TABLES_BENCH_NODES", 100000); }

void BM_BuildFilteredTable(benchmark::State& state)
{
    QString file;
    if (!Prepare(Nodes(), file)) state.SkipWithError("cannot prepare");
    TTableData data;
    for (auto _ : state) {
        data.Build(FourColumnsTwoFilters(0));
        benchmark::DoNotOptimize(data.RowCount());
    }
    state.counters["rows"] = data.RowCount();
}
BENCHMARK(BM_BuildFilteredTable)->Unit(benchmark::kMillisecond);

void BM_BuildSortedTable(benchmark::State& state)
{
    QString file;
    if (!Prepare(Nodes(), file)) state.SkipWithError("cannot prepare");
    TTableData data;
    TTableOptions o = FourColumnsTwoFilters(6);
    o.Conditions.fill(TFilter{});
    o.ConditionLines.clear();
    for (auto _ : state) {
        data.Build(o);
        benchmark::DoNotOptimize(data.RowCount());
    }
    state.counters["rows"] = data.RowCount();
}
BENCHMARK(BM_BuildSortedTable)->Unit(benchmark::kMillisecond);

void BM_MillionRowTable(benchmark::State& state)
{
    QString file;
    if (!Prepare(10 * Nodes(), file)) state.SkipWithError("cannot prepare");
    TTableOptions o = FourColumnsTwoFilters(0);
    o.Conditions.fill(TFilter{});
    o.ConditionLines.clear();
    for (auto _ : state) {
        const double before = HeapBytes();
        TTableData data;
        data.Build(o);
        // The texts of the rows shown on a screen.
        for (int r = 0; r < 40; ++r) benchmark::DoNotOptimize(data.CellText(r, 3));
        state.counters["rows"] = data.RowCount();
        state.counters["MB"] = (HeapBytes() - before) / 1048576.0;
    }
}
BENCHMARK(BM_MillionRowTable)->Unit(benchmark::kMillisecond)->Iterations(3);

// The window: the table built, the grid laid out and painted once.
void BM_TableWindow(benchmark::State& state)
{
    QString file;
    if (!Prepare(Nodes(), file)) state.SkipWithError("cannot prepare");
    for (auto _ : state) {
        TTableForm form(FourColumnsTwoFilters(0));
        form.resize(800, 600);
        form.show();
        benchmark::DoNotOptimize(form.Grid()->grab().size());
        state.counters["rows"] = form.Model()->rowCount();
    }
}
BENCHMARK(BM_TableWindow)->Unit(benchmark::kMillisecond);

void BM_CopyText(benchmark::State& state)
{
    QString file;
    if (!Prepare(Nodes(), file)) state.SkipWithError("cannot prepare");
    TTableData data;
    TTableOptions o = FourColumnsTwoFilters(0);
    o.Conditions.fill(TFilter{});
    o.ConditionLines.clear();
    data.Build(o);
    for (auto _ : state) benchmark::DoNotOptimize(data.CopyText("Bench", {}).size());
    state.counters["rows"] = data.RowCount();
}
BENCHMARK(BM_CopyText)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TScriptedDialogs dialogs;
    SetDialogs(&dialogs);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    DetachResults();
    SetDialogs(nullptr);
    return 0;
}
