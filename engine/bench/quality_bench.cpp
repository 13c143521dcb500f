// The water-quality pass: a 7-day chlorine run with a 5-minute quality step
// on a generated branched network (gen_network N FILE tree) with a daily
// demand pattern, a tank and a first-order bulk and wall decay. The
// hydraulics are solved and saved once, before the timing; each iteration
// replays them through the quality pass (transport, mixing, reactions, the
// results file with its 169 periods). Counters: the most segments in use at
// once, the segments at the end, the seconds of the hydraulic run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "aquora2.h"
#include "bench_support.h"
#include "project.h"

namespace {

namespace fs = std::filesystem;

// The generated network with the sections of a week of chlorine decay.
std::string chlorine_week(long junctions) {
    std::string generated = aq::bench::generated_network(junctions, "tree", "aq_quality_bench_base");
    if (generated.empty()) return {};
    fs::path base = generated;
    fs::path file = fs::temp_directory_path() / ("aq_quality_bench_" + std::to_string(getpid()) + "_" + std::to_string(junctions) + ".inp");
    std::ifstream in(base);
    std::stringstream text;
    text << in.rdbuf();
    std::string net = text.str();
    // Everything before the generator's [OPTIONS]; ours follow.
    net = net.substr(0, net.find("[OPTIONS]"));
    const long mid = junctions / 2;
    net += "[TANKS]\n T1 110 20 2 35 60\n"
           "[PIPES]\n PT1 J" + std::to_string(mid) + " T1 500 12 110\n"
           "[PATTERNS]\n 1 0.5 0.45 0.4 0.4 0.45 0.6 0.9 1.3 1.5 1.4 1.3 1.2\n"
           " 1 1.1 1.05 1.0 1.05 1.15 1.35 1.5 1.4 1.2 0.95 0.75 0.6\n"
           "[QUALITY]\n T1 0.5\n"
           "[SOURCES]\n R1 CONCEN 1.0\n"
           "[REACTIONS]\n ORDER BULK 1\n GLOBAL BULK -0.5\n GLOBAL WALL -0.1\n"
           "[TIMES]\n DURATION 168:00\n HYDRAULIC TIMESTEP 1:00\n QUALITY TIMESTEP 0:05\n"
           " PATTERN TIMESTEP 1:00\n REPORT TIMESTEP 1:00\n"
           "[OPTIONS]\n UNITS GPM\n HEADLOSS H-W\n QUALITY Chlorine mg/L\n[END]\n";
    std::ofstream(file) << net;
    fs::remove(base);
    return file.string();
}

using aq::bench::QuietStdout;

void BM_ChlorineWeek(benchmark::State &state) {
    const long junctions = state.range(0);
    const std::string input = chlorine_week(junctions);
    if (input.empty()) {
        state.SkipWithError("gen_network failed");
        return;
    }
    const std::string report = input + ".rpt", results = input + ".out";
    int64_t peak = 0, at_end = 0;
    double hydraulic_s = 0.0;
    int code = 0;
    {
        QuietStdout quiet;
        code = AQopen(input.c_str(), report.c_str(), results.c_str());
        auto start = std::chrono::steady_clock::now();
        if (code == 0) code = AQfullhyd();
        hydraulic_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (auto _ : state) {
            if (code > 100) break;
            code = AQopenQ();
            if (code == 0) code = AQinitQ(1);
            int t = 0, step = 0;
            while (code <= 100) {
                code = AQrunQ(&t);
                if (code > 100) break;
                code = AQnextQ(&step);
                if (step == 0) break;
            }
            const aq::QualState &q = aq::the_project().qual;
            peak = q.pool.peak();
            at_end = q.pool.in_use();
            AQcloseQ();
        }
        AQclose();
    }
    if (code > 100) state.SkipWithError(("the run failed with code " + std::to_string(code)).c_str());
    state.counters["peak_segments"] = static_cast<double>(peak);
    state.counters["segments_at_end"] = static_cast<double>(at_end);
    state.counters["hydraulics_s"] = hydraulic_s;
    fs::remove(input);
    fs::remove(report);
    fs::remove(results);
}

BENCHMARK(BM_ChlorineWeek)->Arg(10000)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3);

}  // namespace
