// The same matrices as BM_SparseFactorSolve, factorised and solved by
// SuiteSparse CHOLMOD with its own ordering (and, for reference, forced to a
// simplicial factor, and given our elimination order). Built into
// sparse_compare_bench only, so the two solvers run side by side; the
// engine itself never links CHOLMOD.
#include <cholmod.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "sparse_bench.h"

namespace aq::bench {
namespace {

// How CHOLMOD is made to factorise: by its own choice of ordering and factor type, with the factor
// type fixed to simplicial, or with the engine's elimination order imposed.
enum class Variant { own_ordering, simplicial, our_ordering };

// The test matrix as a CHOLMOD lower triangle, 0-based natural numbering.
cholmod_sparse *cholmod_matrix(const synthetic::Network &net, const TestMatrix &m, cholmod_common *c) {
    // Room for the worst case: n diagonal entries and one entry for each pipe. Pipes to the
    // reservoir add none, so fewer may be used. The stype of -1 marks the matrix as symmetric with
    // its lower triangle stored.
    const int n = net.junctions;
    size_t most = n + net.pipes.size();
    cholmod_triplet *t = cholmod_allocate_triplet(n, n, most, -1, CHOLMOD_REAL, c);
    auto *ti = static_cast<int *>(t->i);
    auto *tj = static_cast<int *>(t->j);
    auto *tx = static_cast<double *>(t->x);
    size_t at = 0;
    for (int i = 1; i <= n; ++i) {
        ti[at] = tj[at] = i - 1;
        tx[at++] = m.diag[i];
    }
    for (size_t k = 0; k < net.pipes.size(); ++k) {
        int a = net.pipes[k].from, b = net.pipes[k].to;
        // Nodes numbered above n are not unknowns of the system, so such a pipe has no
        // off-diagonal entry.
        if (a > n || b > n) continue;
        // The larger node number becomes the row, which keeps the entry in the lower triangle
        // whichever way the pipe runs: a pipe from 3 to 8 and one from 8 to 3 both land at row 7,
        // column 2.
        ti[at] = std::max(a, b) - 1;
        tj[at] = std::min(a, b) - 1;
        tx[at++] = -m.link_weight[k + 1];
    }
    t->nnz = at;
    cholmod_sparse *a = cholmod_triplet_to_sparse(t, at, c);  // sums parallel pipes
    cholmod_free_triplet(&t, c);
    return a;
}

void run_cholmod(benchmark::State &state, Variant variant) {
    const synthetic::Network &net = network(shape_arg(state), static_cast<int>(state.range(1)));
    const int n = net.junctions;
    const TestMatrix m = test_matrix(net);

    // Our solution, to check that both solvers agree.
    auto p = project_for(net);
    if (sparse_setup(*p) != 0) {
        state.SkipWithError("sparse_setup failed");
        return;
    }
    SolverArrays ours = solver_arrays(net, m, p->sparse);
    // The solution replaces the right-hand side in ours.rhs, which the comparison after the timing
    // loop reads.
    if (sparse_solve(p->sparse, n, ours.diag.data(), ours.offdiag.data(), ours.rhs.data()) != 0) {
        state.SkipWithError("sparse_solve failed");
        return;
    }

    // The returns above come before cholmod_start, so they leave nothing of CHOLMOD's to release.
    cholmod_common c;
    cholmod_start(&c);
    cholmod_sparse *a = cholmod_matrix(net, m, &c);
    cholmod_factor *l = nullptr;
    if (variant == Variant::our_ordering) {
        std::vector<int> perm(n);
        // Both index and value change from 1-based to 0-based: node_order[1] = 7 gives perm[0] =
        // 6.
        for (int k = 0; k < n; ++k) perm[k] = p->sparse.node_order[k + 1] - 1;
        // With a single method, CHOLMOD tries the given permutation alone and cannot pick another
        // ordering.
        c.nmethods = 1;
        c.method[0].ordering = CHOLMOD_GIVEN;
        l = cholmod_analyze_p(a, perm.data(), nullptr, 0, &c);
    } else {
        if (variant == Variant::simplicial) c.supernodal = CHOLMOD_SIMPLICIAL;
        l = cholmod_analyze(a, &c);
    }
    // The analysis leaves these figures for the ordering it selected; lnz counts the diagonal too.
    const double flops = c.fl, lnz = c.lnz;
    const int ordering = c.method[c.selected].ordering;
    cholmod_dense *b = cholmod_zeros(n, 1, CHOLMOD_REAL, &c);
    auto *bx = static_cast<double *>(b->x);
    for (int i = 1; i <= n; ++i) bx[i - 1] = m.rhs[i];
    // Null at first, so the first cholmod_solve2 allocates them and later iterations reuse the
    // same memory.
    cholmod_dense *x = nullptr, *y = nullptr, *e = nullptr;

    for (auto _ : state) {
        // Only the numeric factorisation and the solve are timed; the symbolic analysis was done
        // once, before the loop.
        cholmod_factorize(a, l, &c);
        cholmod_solve2(CHOLMOD_A, l, b, nullptr, &x, nullptr, &y, &e, &c);
        benchmark::DoNotOptimize(x->x);
    }
    if (c.status != CHOLMOD_OK) state.SkipWithError("CHOLMOD failed");

    double worst = 0.0;
    const auto *xx = static_cast<const double *>(x->x);
    // Largest absolute difference over the junctions. CHOLMOD undoes its permutation, so node i is
    // at xx[i - 1], while our solution is in elimination order and needs node_row.
    for (int i = 1; i <= n; ++i)
        worst = std::max(worst, std::fabs(xx[i - 1] - ours.rhs[p->sparse.node_row[i]]));
    state.counters["factor_entries"] = lnz - n;  // below the diagonal, as ours
    state.counters["flops"] = flops;
    state.counters["supernodal"] = l->is_super;
    state.counters["ordering"] = ordering;  // 0 given, 2 AMD, 3 METIS, 4 NESDIS
    state.counters["max_diff_vs_ours"] = worst;

    cholmod_free_dense(&x, &c);
    cholmod_free_dense(&y, &c);
    cholmod_free_dense(&e, &c);
    cholmod_free_dense(&b, &c);
    cholmod_free_factor(&l, &c);
    cholmod_free_sparse(&a, &c);
    // Comes last, because the calls that free the objects above still use c.
    cholmod_finish(&c);
}

void BM_CholmodFactorSolve(benchmark::State &state) { run_cholmod(state, Variant::own_ordering); }
void BM_CholmodSimplicialFactorSolve(benchmark::State &state) { run_cholmod(state, Variant::simplicial); }
void BM_CholmodOurOrderFactorSolve(benchmark::State &state) { run_cholmod(state, Variant::our_ordering); }

// One shared list of cases, so the three variants run on the same networks.
auto sizes = [](benchmark::internal::Benchmark *b) { network_sizes(b, 1000000); };
BENCHMARK(BM_CholmodFactorSolve)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CholmodSimplicialFactorSolve)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CholmodOurOrderFactorSolve)->Apply(sizes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace aq::bench
