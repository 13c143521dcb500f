// Reading an input file: AQopen + AQclose of generated grid and branched networks, which
// counts, reads, checks and converts the whole file. The files are written by
// the gen_network program that is built beside this benchmark. The
// complexity fit over the sizes shows whether reading stays linear.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "aquora2.h"
#include "bench_support.h"

namespace {

namespace fs = std::filesystem;

// range(1): 0 a grid, 1 a branched network.
std::string generated_network(long junctions, bool branched) {
    return aq::bench::generated_network(junctions, branched ? "tree" : "grid", "aq_read_bench");
}

using aq::bench::QuietStdout;

void BM_ReadInput(benchmark::State &state) {
    long junctions = state.range(0);
    std::string input = generated_network(junctions, state.range(1) != 0);
    if (input.empty()) {
        state.SkipWithError("gen_network failed");
        return;
    }
    std::string report = input + ".rpt";
    {
        QuietStdout quiet;
        for (auto _ : state) {
            int code = AQopen(input.c_str(), report.c_str(), "");
            AQclose();
            if (code != 0) {
                state.SkipWithError("the generated network did not open");
                break;
            }
        }
    }
    state.SetComplexityN(junctions);
    state.SetItemsProcessed(state.iterations() * junctions);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(input)));
    fs::remove(input);
    fs::remove(report);
}

BENCHMARK(BM_ReadInput)
    ->Args({10000, 0})
    ->Args({30000, 0})
    ->Args({100000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Branched networks up to utility scale (a 60 MB file at 1,000,000 junctions).
BENCHMARK(BM_ReadInput)
    ->Args({100000, 1})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
