// Import and export speed of the desktop model on generated grid networks:
// N junctions in a square grid with pipes between neighbours, a reservoir,
// coordinates, and a demand pattern.
#include "Uexport.h"
#include "Uglobals.h"
#include "Uimport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

QString GridNetwork(int n) {
    const int side = static_cast<int>(std::ceil(std::sqrt(double(n))));
    QString text;
    QTextStream out(&text);
    out << "[JUNCTIONS]\n";
    for (int i = 0; i < n; ++i) out << " J" << i << " " << (100 + i % 7) << " 1.5 PAT\n";
    out << "[RESERVOIRS]\n R1 200\n[PIPES]\n P0 R1 J0 100 300 100\n";
    for (int i = 0; i < n; ++i) {
        if ((i + 1) % side != 0 && i + 1 < n) out << " H" << i << " J" << i << " J" << i + 1 << " 100 200 100\n";
        if (i + side < n) out << " V" << i << " J" << i << " J" << i + side << " 100 200 100\n";
    }
    out << "[PATTERNS]\n PAT 0.5 1 1.5 1\n[COORDINATES]\n";
    for (int i = 0; i < n; ++i) out << " J" << i << " " << (i % side) * 10.0 << " " << (i / side) * 10.0 << "\n";
    out << "[END]\n";
    out.flush();
    return text;
}

void WriteFile(const QString& name, const QString& text) {
    QFile f(name);
    if (f.open(QIODevice::WriteOnly)) f.write(text.toUtf8());
}

void BM_ImportNetwork(benchmark::State& state) {
    QTemporaryDir dir;
    const QString file = dir.filePath("grid.inp");
    WriteFile(file, GridNetwork(static_cast<int>(state.range(0))));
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
    WriteFile(file, GridNetwork(static_cast<int>(state.range(0))));
    ResetProjectModel();
    LoadNetworkFile(file);
    for (auto _ : state)
        if (!WriteNetworkFile(dir.filePath("out.inp"), true)) state.SkipWithError("export failed");
    state.SetItemsProcessed(state.iterations() * state.range(0));
    ResetProjectModel();
}

}  // namespace

BENCHMARK(BM_ImportNetwork)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportNetwork)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
