// Figures of the full report on a generated results file (by default 10,000
// nodes, 15,000 links and 24 periods: about 610,000 table rows), made once
// without the engine and kept: the whole report written to a file, and the
// growth of the process's peak memory while writing it.
//
//   fullreport_bench [benchmark options]
//   AQ_REPORT_BENCH_NODES, _LINKS, _PERIODS: the file's size
//   AQ_REPORT_BENCH_DIR: where the files are kept (default: the system's
//   temporary folder)
//
// To see that each period costs one read per column: run it under
// `strace -c -e trace=pread64` and compare the count with 8 per period.
#include "Udialogs.h"
#include "Uglobals.h"
#include "Uoutput.h"
#include "Ureport.h"
#include "results_file_builder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>

namespace {

int EnvInt(const char* name, int fallback)
{
    bool ok = false;
    const int n = qgetenv(name).toInt(&ok);
    return ok && n > 0 ? n : fallback;
}

struct TBenchData {
    int Nodes = 0, Links = 0, Periods = 0, Storage = 20, Pumps = 10, Valves = 20;
    QString File, Report;
};
TBenchData data;

// Values with every kind of text: negative flows, three-digit heads, zero
// quality, statuses open and closed.
float Value(int p, int f, int i)
{
    switch (f) {
    case 0: return float(i % 13) * 0.37f;                          // demand
    case 1: return 100.0f + float(i % 211) * 0.173f + 0.01f * float(p);  // head
    case 2: return float(i % 97) + 0.1f * float(p % 24);             // pressure
    case 4: return ((i + p) % 3 == 0 ? -1.0f : 1.0f) * float(i % 500) * 0.0731f;  // flow
    case 5: return float(i % 7) * 0.25f;                             // velocity
    case 6: return float(i % 1000) * 0.00913f;                       // unit headloss
    case 8: return (i + p) % 17 == 0 ? 2.0f : 3.0f;                  // status
    default: return 0.0f;
    }
}

void BuildProject()
{
    ProjectNet.ClearProject();
    LoadBuiltInDefaults();
    ProjectNet.Options.Title = "Full report benchmark";
    UpdateUnits();
    SetOutputUnits();
    std::vector<TNode*> nodes;
    nodes.reserve(static_cast<std::size_t>(data.Nodes));
    for (int i = 0; i < data.Nodes; ++i) {
        const int c = i < data.Nodes - data.Storage ? ocJunction : (i % 2 ? ocReservoir : ocTank);
        ProjectNet.AddObject(c, QString("N%1").arg(i), NewNodeObject(c));
        nodes.push_back(ProjectNet.NodeAt(c, ProjectNet.Count(c) - 1));
    }
    for (int i = 0; i < data.Links; ++i) {
        const int c = i < data.Links - data.Pumps - data.Valves ? ocPipe
                      : i < data.Links - data.Valves            ? ocPump
                                                                : ocValve;
        auto link = NewLinkObject(c);
        link->FromNode = nodes[static_cast<std::size_t>(i % data.Nodes)];
        link->ToNode = nodes[static_cast<std::size_t>((i * 7 + 1) % data.Nodes)];
        ProjectNet.AddObject(c, QString("L%1").arg(i), std::move(link));
    }
}

bool Prepare()
{
    data.Nodes = EnvInt("AQ_REPORT_BENCH_NODES", 10000);
    data.Links = EnvInt("AQ_REPORT_BENCH_LINKS", 15000);
    data.Periods = EnvInt("AQ_REPORT_BENCH_PERIODS", 24);
    const QString dir = qEnvironmentVariable("AQ_REPORT_BENCH_DIR", QDir::tempPath());
    data.File = QDir(dir).filePath(
        QString("aq-report-bench-%1-%2-%3.out").arg(data.Nodes).arg(data.Links).arg(data.Periods));
    data.Report = QDir(dir).filePath("aq-report-bench.rpt");
    TResultsFileContents s;
    s.Nodes = data.Nodes;
    s.Storage = data.Storage;
    s.Links = data.Links;
    s.Pumps = data.Pumps;
    s.Valves = data.Valves;
    s.Quality = 1;
    s.FlowUnits = 1;
    s.Periods = data.Periods;
    s.Duration = 3600 * (data.Periods - 1);
    s.Value = Value;
    s.Energy = [](int pump, int k) { return float(pump + k) * 1.5f; };
    s.DemandCharge = 12.0f;
    const qint64 size = 852 + 20LL * s.Nodes + 36LL * s.Links + 8LL * s.Storage + 28LL * s.Pumps + 4 +
                        qint64(s.Periods) * (16LL * s.Nodes + 32LL * s.Links) + 28;
    if (QFileInfo(data.File).size() != size && !WriteResultsFileTo(data.File, s)) return false;
    BuildProject();
    if (CheckResultsFile(data.File) != lrSuccess) return false;
    ResultsAvailable = true;
    return AttachResults();
}

long PeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_FullReport(benchmark::State& state)
{
    TFullReportJob job;
    job.InputFileName = "bench.net";
    job.DateText = "22.12.26 12:00";
    int progress = 0;
    job.Progress = [&progress](int percent) { progress = percent; };
    const long before = PeakKilobytes();
    for (auto _ : state) {
        if (WriteFullReportFile(data.Report, job) != frWritten) state.SkipWithError("report not written");
    }
    const std::int64_t rows = FullReportRows(Output.NodeCount, Output.LinkCount, Output.PeriodCount);
    state.counters["rows"] = double(rows);
    state.counters["rows_per_s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["report_MB"] = double(QFileInfo(data.Report).size()) / 1e6;
    state.counters["peak_growth_kB"] = double(PeakKilobytes() - before);
    state.counters["period_kB"] = double(Output.PeriodBytes) / 1024.0;
    state.counters["last_progress"] = progress;
}
BENCHMARK(BM_FullReport)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    TScriptedDialogs dialogs;
    SetDialogs(&dialogs);
    benchmark::Initialize(&argc, argv);
    if (!Prepare()) {
        std::fprintf(stderr, "fullreport_bench: cannot write or open the results file\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DetachResults();
    QFile::remove(data.Report);
    SetDialogs(nullptr);
    return 0;
}
