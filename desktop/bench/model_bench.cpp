// Import and export speed of the desktop model on generated networks:
// - grid: N junctions in a square grid with pipes between neighbours, a
//   reservoir, coordinates and a demand pattern, in UTF-8 and, with an
//   accented letter in every ID, in Windows-1252;
// - generated: the branched networks of the engine's gen_network.
#include "Uexport.h"
#include "Uglobals.h"
#include "Uimport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

QString GridNetwork(int n, const QString& prefix = "J") {
    const int side = static_cast<int>(std::ceil(std::sqrt(double(n))));
    QString text;
    QTextStream out(&text);
    out << "[JUNCTIONS]\n";
    const QString& j = prefix;
    for (int i = 0; i < n; ++i) out << " " << j << i << " " << (100 + i % 7) << " 1.5 PAT\n";
    out << "[RESERVOIRS]\n R1 200\n[PIPES]\n P0 R1 " << j << "0 100 300 100\n";
    for (int i = 0; i < n; ++i) {
        if ((i + 1) % side != 0 && i + 1 < n)
            out << " H" << i << " " << j << i << " " << j << i + 1 << " 100 200 100\n";
        if (i + side < n) out << " V" << i << " " << j << i << " " << j << i + side << " 100 200 100\n";
    }
    out << "[PATTERNS]\n PAT 0.5 1 1.5 1\n[COORDINATES]\n";
    for (int i = 0; i < n; ++i)
        out << " " << j << i << " " << (i % side) * 10.0 << " " << (i / side) * 10.0 << "\n";
    out << "[END]\n";
    out.flush();
    return text;
}

void WriteFile(const QString& name, const QString& text, bool windows1252 = false) {
    QFile f(name);
    if (f.open(QIODevice::WriteOnly)) f.write(windows1252 ? text.toLatin1() : text.toUtf8());
}

// The file of a benchmark: range(0) junctions, range(1) the kind (0 grid,
// 1 grid in Windows-1252, 2 gen_network's branched network).
bool MakeNetwork(const benchmark::State& state, const QString& file) {
    const int n = static_cast<int>(state.range(0));
    switch (state.range(1)) {
        case 0: WriteFile(file, GridNetwork(n)); return true;
        case 1: WriteFile(file, GridNetwork(n, QString::fromUtf8("Ñ")), true); return true;
        default:
            return QProcess::execute(AQ_GEN_NETWORK, {QString::number(n), file, "tree"}) == 0;
    }
}

void BM_ImportNetwork(benchmark::State& state) {
    QTemporaryDir dir;
    const QString file = dir.filePath("grid.inp");
    if (!MakeNetwork(state, file)) state.SkipWithError("no network");
    for (auto _ : state) {
        ResetProjectModel();
        if (LoadNetworkFile(file) != imSuccess) state.SkipWithError("import failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    ResetProjectModel();
}

void BM_ExportNetwork(benchmark::State& state) {
    QTemporaryDir dir;
    const QString file = dir.filePath("grid.inp");
    if (!MakeNetwork(state, file)) state.SkipWithError("no network");
    ResetProjectModel();
    LoadNetworkFile(file);
    for (auto _ : state)
        if (!WriteNetworkFile(dir.filePath("out.inp"), true)) state.SkipWithError("export failed");
    state.SetItemsProcessed(state.iterations() * state.range(0));
    ResetProjectModel();
}

// Look-up of a node by ID in a model of range(0) junctions: constant time,
// whatever the size.
void BM_LookupNode(benchmark::State& state) {
    QTemporaryDir dir;
    const QString file = dir.filePath("grid.inp");
    const int n = static_cast<int>(state.range(0));
    WriteFile(file, GridNetwork(n));
    ResetProjectModel();
    LoadNetworkFile(file);
    int i = 0, category = 0, index = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ProjectNet.LookupNode(QStringLiteral("j%1").arg(i), category, index));
        i = (i + 7919) % n;
    }
    ResetProjectModel();
}

}  // namespace

// Arguments: junctions, kind (0 grid, 1 grid in Windows-1252, 2 branched).
BENCHMARK(BM_ImportNetwork)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1, 2}})
    ->ArgNames({"junctions", "kind"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportNetwork)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1, 2}})
    ->ArgNames({"junctions", "kind"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupNode)->Arg(1000)->Arg(100000)->ArgNames({"junctions"});
