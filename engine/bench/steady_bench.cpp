// One full steady hydraulic solution (hyd_solve from the initial flows, all
// trials and status checks) on the synthetic grids and branched networks of
// 10,000 to 200,000 junctions, with the memory held by the open network and
// its solver. BM_SteadyGrowth, run after the solutions, reports the growth
// exponent of the solution time from 10,000 to 200,000 junctions.
//
//   build/engine/bench/engine_bench --benchmark_filter='BM_Steady'
#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <iterator>
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "hydraulic_solver.h"
#include "sparse_bench.h"

#include "support/net_builder.h"

namespace aq::bench {
namespace {

constexpr int STEADY_SIZES[] = {10000, 31623, 100000, 200000};

size_t heap_in_use() {
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// The synthetic network in a project, ready to solve: pipes of 500 ft with
// a Hazen-Williams C of 110, demands from GPM, diameters from inches.
std::unique_ptr<Project> steady_project(const synthetic::Network &net) {
    auto p = std::make_unique<Project>();
    test::NetBuilder b(*p);
    b.flow_units(FU_GPM);
    for (int i = 1; i <= net.junctions; ++i)
        b.junction("J" + std::to_string(i), net.elevation[static_cast<size_t>(i - 1)],
                   net.demand[static_cast<size_t>(i - 1)] / 448.831);
    b.reservoir("R", 150.0);
    auto name = [&](int node) { return node == net.reservoir() ? std::string("R") : "J" + std::to_string(node); };
    for (size_t k = 0; k < net.pipes.size(); ++k) {
        const synthetic::Pipe &pipe = net.pipes[k];
        b.pipe("P" + std::to_string(k + 1), name(pipe.from), name(pipe.to), 500.0, pipe.diameter / 12.0, 110.0);
    }
    if (b.build() != 0) return nullptr;
    return p;
}

// Back to the starting state: initial statuses, settings and flows.
void reset_links(Project &p) {
    for (int k = 1; k <= p.net.link_count; ++k) {
        const LinkRec &l = p.net.links[static_cast<size_t>(k)];
        p.state.link_status[static_cast<size_t>(k)] = l.initial_status;
        p.state.link_setting[static_cast<size_t>(k)] = l.roughness;
        init_link_flow(p, k, l.initial_status, l.roughness);
    }
}

std::map<std::pair<int, int>, double> &solve_seconds() {
    static std::map<std::pair<int, int>, double> times;  // (shape, junctions) -> s per solution
    return times;
}

void BM_SteadySolve(benchmark::State &state) {
    const int shape = static_cast<int>(state.range(0));
    const int n = static_cast<int>(state.range(1));
    const synthetic::Network &net = network(shape_arg(state), n);
    size_t before = heap_in_use();
    std::unique_ptr<Project> p = steady_project(net);
    if (!p) {
        state.SkipWithError("network build failed");
        return;
    }
    size_t held = heap_in_use() - before;
    int trials = 0;
    float change = 0.0f;
    double total = 0.0;
    for (auto _ : state) {
        reset_links(*p);
        auto t0 = std::chrono::steady_clock::now();
        int err = hyd_solve(*p, trials, change);
        auto t1 = std::chrono::steady_clock::now();
        if (err != 0) {
            state.SkipWithError("hyd_solve failed");
            break;
        }
        double s = std::chrono::duration<double>(t1 - t0).count();
        total += s;
        state.SetIterationTime(s);
    }
    if (state.iterations() > 0) solve_seconds()[{shape, n}] = total / static_cast<double>(state.iterations());
    const double objects = p->net.node_count + static_cast<double>(p->net.link_count);
    state.counters["trials"] = trials;
    state.counters["relerr"] = change;
    state.counters["links"] = p->net.link_count;
    state.counters["us_per_trial_per_1k_junctions"] =
        trials > 0 ? 1e6 * total / static_cast<double>(state.iterations()) / trials / (n / 1000.0) : 0.0;
    // Heap held by the open network: tables, ID index, state, sparse
    // structure and solver arrays, per node plus link.
    state.counters["heap_B_per_obj"] = static_cast<double>(held) / objects;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = usage.ru_maxrss / 1024.0;
}
BENCHMARK(BM_SteadySolve)
    ->Apply([](benchmark::internal::Benchmark *b) {
        for (int shape : {0, 1})
            for (int n : STEADY_SIZES) b->Args({shape, n});
        b->ArgNames({"tree", "junctions"});
    })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Exponent k of time ~ junctions^k between the smallest and largest size,
// from the BM_SteadySolve runs of this program.
void BM_SteadyGrowth(benchmark::State &state) {
    for (auto _ : state) {
    }
    const auto &t = solve_seconds();
    const int lo = STEADY_SIZES[0], hi = STEADY_SIZES[std::size(STEADY_SIZES) - 1];
    for (int shape : {0, 1}) {
        auto a = t.find({shape, lo}), b = t.find({shape, hi});
        if (a == t.end() || b == t.end()) continue;
        state.counters[shape == 0 ? "exponent_grid" : "exponent_tree"] =
            std::log(b->second / a->second) / std::log(static_cast<double>(hi) / lo);
    }
}
BENCHMARK(BM_SteadyGrowth)->Iterations(1);

}  // namespace
}  // namespace aq::bench
