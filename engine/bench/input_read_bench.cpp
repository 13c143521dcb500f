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

std::string generated_network(long junctions, bool branched) {
    return aq::bench::generated_network(junctions, branched ? "tree" : "grid", "aq_read_bench");
}

using aq::bench::QuietStdout;

void read_generated(benchmark::State &state, bool branched) {
    long junctions = state.range(0);
    std::string input = generated_network(junctions, branched);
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

void BM_ReadInput(benchmark::State &state) { read_generated(state, false); }
// Branched networks up to utility scale (a 60 MB file at 1,000,000 junctions).
void BM_ReadInputBranched(benchmark::State &state) { read_generated(state, true); }

BENCHMARK(BM_ReadInput)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ReadInputBranched)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
