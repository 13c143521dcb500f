// The transfer of a day's results: the second pass of a run without a
// quality analysis, which reads the 25 hourly hydraulic records back and
// writes the results file (prolog, 25 periods, epilog). The generated
// branched network (gen_network N FILE tree) with a daily demand pattern and
// a tank is solved and saved once, before the timing; each iteration is one
// AQfullqual into a fresh results file. Counter: bytes of the results file
// per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "aquora2.h"
#include "bench_support.h"

namespace {

namespace fs = std::filesystem;

std::string branched_day(long junctions) {
    std::string generated = aq::bench::generated_network(junctions, "tree", "aq_transfer_bench_base");
    if (generated.empty()) return {};
    fs::path file = fs::temp_directory_path() /
                    ("aq_transfer_bench_" + std::to_string(getpid()) + "_" + std::to_string(junctions) + ".inp");
    std::ifstream in(generated);
    std::stringstream text;
    text << in.rdbuf();
    std::string net = text.str();
    net = net.substr(0, net.find("[OPTIONS]"));
    net += "[TANKS]\n T1 110 20 2 35 60\n"
           "[PIPES]\n PT1 J" + std::to_string(junctions / 2) + " T1 500 12 110\n"
           "[PATTERNS]\n 1 0.5 0.45 0.4 0.4 0.45 0.6 0.9 1.3 1.5 1.4 1.3 1.2\n"
           " 1 1.1 1.05 1.0 1.05 1.15 1.35 1.5 1.4 1.2 0.95 0.75 0.6\n"
           "[TIMES]\n DURATION 24:00\n HYDRAULIC TIMESTEP 1:00\n PATTERN TIMESTEP 1:00\n REPORT TIMESTEP 1:00\n"
           "[OPTIONS]\n UNITS GPM\n HEADLOSS H-W\n[END]\n";
    std::ofstream(file) << net;
    fs::remove(generated);
    return file.string();
}

using aq::bench::QuietStdout;

void BM_ResultsTransfer(benchmark::State &state) {
    const long junctions = state.range(0);
    const std::string input = branched_day(junctions);
    if (input.empty()) {
        state.SkipWithError("gen_network failed");
        return;
    }
    const std::string report = input + ".rpt", results = input + ".out";
    int code = 0;
    int64_t bytes = 0;
    {
        QuietStdout quiet;
        code = AQopen(input.c_str(), report.c_str(), results.c_str());
        if (code == 0) code = AQfullhyd();
        for (auto _ : state) {
            if (code > 100) break;
            state.PauseTiming();
            std::remove(results.c_str());  // a fresh file, as a first run writes it
            state.ResumeTiming();
            code = AQfullqual();
        }
        bytes = static_cast<int64_t>(fs::exists(results) ? fs::file_size(results) : 0);
        AQclose();
    }
    if (code > 100) state.SkipWithError("the run failed");
    state.SetBytesProcessed(bytes * static_cast<int64_t>(state.iterations()));
    for (const std::string &f : {input, report, results}) std::remove(f.c_str());
}

BENCHMARK(BM_ResultsTransfer)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
