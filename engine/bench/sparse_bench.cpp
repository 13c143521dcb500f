// Benchmarks of the sparse solver: ordering with symbolic factorisation, and
// one numeric factorisation with solve, on synthetic grids and branched
// networks of 10,000 to 1,000,000 junctions.
#include "sparse_bench.h"

#include <sys/resource.h>

#include <algorithm>

namespace aq::bench {
namespace {

// Called after sparse_setup in both benchmarks, since its counters describe the structure that
// setup leaves in s. The per-object figures divide by nodes plus links: a 10,000-junction grid has
// 19,800 lattice pipes and the reservoir's pipe, so 10,000 + 1 + 19,801 = 29,802 objects.
void set_network_counters(benchmark::State &state, const synthetic::Network &net, const SparseState &s) {
    const double objects = net.junctions + 1.0 + net.pipes.size();  // nodes + links
    // The last column start is one past the final entry in 1-based numbering, hence the minus 1.
    // The empty test is needed because back() on an empty vector is undefined.
    const int stored = s.col_start.empty() ? 0 : s.col_start.back() - 1;
    state.counters["links"] = static_cast<double>(net.pipes.size());
    state.counters["factor_entries"] = stored;
    state.counters["fill_ins"] = s.coef_count - static_cast<double>(net.pipes.size());
    state.counters["blocked"] = s.use_supernodes ? 1.0 : 0.0;  // supernodal factorisation
    state.counters["sparse_B_per_obj"] = static_cast<double>(sparse_bytes(s)) / objects;
    // The matrix arrays that the hydraulic solver sizes from this structure.
    state.counters["matrix_B_per_obj"] = 8.0 * (s.coef_count + 1 + 2.0 * (net.junctions + 1)) / objects;
}

void BM_SparseSetup(benchmark::State &state) {
    const synthetic::Network &net = network(shape_arg(state), static_cast<int>(state.range(1)));
    auto p = project_for(net);
    for (auto _ : state) {
        int err = sparse_setup(*p);
        if (err != 0) state.SkipWithError("sparse_setup failed");
        benchmark::DoNotOptimize(p->sparse.col_start.data());
    }
    set_network_counters(state, net, p->sparse);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in kilobytes. It is the peak of the whole process, so a larger
    // benchmark run earlier also shows up in this figure.
    state.counters["peak_rss_MB"] = usage.ru_maxrss / 1024.0;
}
BENCHMARK(BM_SparseSetup)->Apply([](benchmark::internal::Benchmark *b) { network_sizes(b, 1000000); })
    ->Unit(benchmark::kMillisecond);

void BM_SparseFactorSolve(benchmark::State &state) {
    const synthetic::Network &net = network(shape_arg(state), static_cast<int>(state.range(1)));
    auto p = project_for(net);
    if (sparse_setup(*p) != 0) {
        state.SkipWithError("sparse_setup failed");
        return;
    }
    const SparseState &s = p->sparse;
    // Needs the finished setup, because the values are placed through its node_row and link_coef
    // maps.
    const SolverArrays input = solver_arrays(net, test_matrix(net), s);
    SolverArrays work = input;
    const int n = net.junctions;
    for (auto _ : state) {
        // The solve gets writable pointers into work, so each iteration restores the same matrix
        // and right-hand side first, outside the measured time. The sizes already match, so the
        // copies allocate nothing.
        state.PauseTiming();
        std::copy(input.diag.begin(), input.diag.end(), work.diag.begin());
        std::copy(input.offdiag.begin(), input.offdiag.end(), work.offdiag.begin());
        std::copy(input.rhs.begin(), input.rhs.end(), work.rhs.begin());
        state.ResumeTiming();
        int err = sparse_solve(s, n, work.diag.data(), work.offdiag.data(), work.rhs.data());
        if (err != 0) state.SkipWithError("sparse_solve failed");
        benchmark::DoNotOptimize(work.rhs.data());
    }
    set_network_counters(state, net, s);
}
BENCHMARK(BM_SparseFactorSolve)->Apply([](benchmark::internal::Benchmark *b) { network_sizes(b, 1000000); })
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace aq::bench
