// Shared pieces of the sparse solver benchmarks: synthetic networks loaded
// into a project, a positive-definite matrix on the network graph and the
// memory held by the solver structures.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "project.h"
#include "sparse.h"
#include "synthetic_network.h"

namespace aq::bench {

// Networks of the benchmarks, built once per (shape, size) and kept.
inline const synthetic::Network &network(synthetic::Shape shape, int n) {
    static std::map<std::pair<int, int>, synthetic::Network> cache;
    auto key = std::make_pair(static_cast<int>(shape), n);
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(key, synthetic::make_network(shape, n, 12345u)).first;
    return it->second;
}

// A project holding only what the sparse solver reads: counts and link ends.
inline std::unique_ptr<Project> project_for(const synthetic::Network &net) {
    auto p = std::make_unique<Project>();
    p->net.junction_count = net.junctions;
    p->net.tank_count = 1;
    p->net.node_count = net.junctions + 1;
    p->net.link_count = static_cast<int>(net.pipes.size());
    p->net.links.resize(net.pipes.size() + 1);
    for (size_t k = 0; k < net.pipes.size(); ++k) {
        p->net.links[k + 1].start_node = net.pipes[k].from;
        p->net.links[k + 1].end_node = net.pipes[k].to;
    }
    return p;
}

// The test matrix: every pipe of conductance w (random, 0.5 .. 2) adds w to
// the diagonal of its junction ends and -w between two junctions; every
// junction gets an extra 0.01 .. 0.1 on its diagonal. Natural numbering.
struct TestMatrix {
    std::vector<double> link_weight;  // by link, [0] unused
    std::vector<double> diag;         // by junction, [0] unused
    std::vector<double> rhs;          // by junction, [0] unused
};

inline TestMatrix test_matrix(const synthetic::Network &net) {
    std::mt19937_64 rng(777);
    std::uniform_real_distribution<double> weight(0.5, 2.0), extra(0.01, 0.1), value(-1.0, 1.0);
    TestMatrix m;
    const int n = net.junctions;
    m.link_weight.assign(net.pipes.size() + 1, 0.0);
    m.diag.assign(n + 1, 0.0);
    m.rhs.assign(n + 1, 0.0);
    for (size_t k = 0; k < net.pipes.size(); ++k) {
        double w = weight(rng);
        m.link_weight[k + 1] = w;
        if (net.pipes[k].from <= n) m.diag[net.pipes[k].from] += w;
        if (net.pipes[k].to <= n) m.diag[net.pipes[k].to] += w;
    }
    for (int i = 1; i <= n; ++i) {
        m.diag[i] += extra(rng);
        m.rhs[i] = value(rng);
    }
    return m;
}

// The matrix in the solver's arrays: diag and rhs by row, offdiag by slot.
struct SolverArrays {
    std::vector<double> diag, offdiag, rhs;
};

inline SolverArrays solver_arrays(const synthetic::Network &net, const TestMatrix &m, const SparseState &s) {
    const int n = net.junctions;
    SolverArrays a;
    a.diag.assign(n + 1, 0.0);
    a.rhs.assign(n + 1, 0.0);
    a.offdiag.assign(s.coef_count + 1, 0.0);
    for (int i = 1; i <= n; ++i) {
        a.diag[s.node_row[i]] = m.diag[i];
        a.rhs[s.node_row[i]] = m.rhs[i];
    }
    for (size_t k = 0; k < net.pipes.size(); ++k)
        if (net.pipes[k].from <= n && net.pipes[k].to <= n) a.offdiag[s.link_coef[k + 1]] -= m.link_weight[k + 1];
    return a;
}

template <class T>
size_t bytes_of(const std::vector<T> &v) {
    return v.capacity() * sizeof(T);
}

// Bytes held by the solver's own structures between setup and release.
inline size_t sparse_bytes(const SparseState &s) {
    return bytes_of(s.adj_head) + bytes_of(s.adj_pool) + bytes_of(s.node_order) + bytes_of(s.node_row) +
           bytes_of(s.link_coef) + bytes_of(s.col_start) + bytes_of(s.row_index) + bytes_of(s.entry_coef) +
           bytes_of(s.factor) + bytes_of(s.col_accum) + bytes_of(s.chain_next) + bytes_of(s.chain_first) +
           bytes_of(s.super_start) + bytes_of(s.column_super) + bytes_of(s.block) + bytes_of(s.row_place) +
           bytes_of(s.super_next) + bytes_of(s.super_row) + bytes_of(s.split.update_start) +
           bytes_of(s.split.update_first) + bytes_of(s.split.update_end) + bytes_of(s.split.group_start) +
           bytes_of(s.split.columns) + bytes_of(s.split.above_cut) + bytes_of(s.split.top_row_start) +
           bytes_of(s.split.top_entry) + bytes_of(s.split.top_entry_column) + bytes_of(s.block_split.visit_start) +
           bytes_of(s.block_split.visit_super) + bytes_of(s.block_split.visit_first) +
           bytes_of(s.block_split.visit_last) + bytes_of(s.block_split.group_start) +
           bytes_of(s.block_split.supers) + bytes_of(s.block_split.block_room);
}

// Benchmark arguments: shape (0 grid, 1 tree) and junction count.
inline void network_sizes(benchmark::internal::Benchmark *b, int largest) {
    for (int shape : {0, 1})
        for (int n : {10000, 31623, 100000, 316228, 1000000})
            if (n <= largest) b->Args({shape, n});
    b->ArgNames({"tree", "junctions"});
}

inline synthetic::Shape shape_arg(const benchmark::State &state) {
    return state.range(0) == 0 ? synthetic::Shape::grid : synthetic::Shape::tree;
}

}  // namespace aq::bench
