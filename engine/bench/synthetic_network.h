// Synthetic water networks for the benchmarks and for gen_network.
//
// Junctions are numbered 1 .. n, the reservoir is node n + 1 and feeds
// junction 1. Two shapes:
// - grid: a square lattice of pipes, row by row (about 2 links per junction);
// - tree: a branched network with local loops, the layout of a typical
//   distribution system: a random spanning tree of a square lattice, numbered
//   in the order the network grows from the reservoir, plus loops made by
//   closing 15 % of the remaining lattice edges (about 1.15 links per
//   junction).
// Demands, elevations and diameters are random; the demands are scaled so
// that the total stays near 1,000 GPM whatever the size.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace aq::synthetic {

struct Pipe {
    int from = 0, to = 0;  // node numbers
    double diameter = 0;   // inches
};

struct Network {
    int junctions = 0;              // the reservoir is node junctions + 1
    std::vector<double> elevation;  // ft, junction i at [i - 1]
    std::vector<double> demand;     // GPM, junction i at [i - 1]
    std::vector<Pipe> pipes;        // the reservoir's pipe first
    int reservoir() const { return junctions + 1; }
};

enum class Shape { grid, tree };

inline const char *shape_name(Shape s) { return s == Shape::grid ? "grid" : "tree"; }

namespace detail {

inline int find_root(std::vector<int> &parent, int x) {
    while (parent[x] != x) {
        parent[x] = parent[parent[x]];
        x = parent[x];
    }
    return x;
}

// Lattice edges (cell a, cell b), cells 0-based row by row, of the first n
// cells of a lattice `side` cells wide.
inline std::vector<std::pair<int, int>> lattice_edges(int n, int side) {
    std::vector<std::pair<int, int>> edges;
    edges.reserve(2 * static_cast<size_t>(n));
    for (int c = 0; c < n; ++c) {
        if ((c + 1) % side != 0 && c + 1 < n) edges.emplace_back(c, c + 1);
        if (c + side < n) edges.emplace_back(c, c + side);
    }
    return edges;
}

}  // namespace detail

inline Network make_network(Shape shape, int n, unsigned seed) {
    n = std::max(n, 1);
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double diameters[] = {4, 6, 8, 10, 12};
    std::uniform_int_distribution<int> pick(0, 4);
    const double demand_scale = std::min(1.0, 1000.0 / n);

    Network net;
    net.junctions = n;
    net.elevation.resize(n);
    net.demand.resize(n);
    for (int i = 0; i < n; ++i) {
        net.elevation[i] = 20.0 * unit(rng);
        net.demand[i] = 2.0 * demand_scale * unit(rng);
    }
    net.pipes.push_back({net.reservoir(), 1, 24});
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    std::vector<std::pair<int, int>> edges = detail::lattice_edges(n, side);

    if (shape == Shape::grid) {
        for (const auto &[a, b] : edges) net.pipes.push_back({a + 1, b + 1, diameters[pick(rng)]});
        return net;
    }

    // Random spanning tree (Kruskal on random edge weights), then loops.
    std::shuffle(edges.begin(), edges.end(), rng);
    std::vector<int> parent(n);
    std::iota(parent.begin(), parent.end(), 0);
    std::vector<std::pair<int, int>> tree, spare;
    tree.reserve(n);
    for (const auto &e : edges) {
        int ra = detail::find_root(parent, e.first), rb = detail::find_root(parent, e.second);
        if (ra != rb) {
            parent[ra] = rb;
            tree.push_back(e);
        } else {
            spare.push_back(e);
        }
    }
    // Number the cells in breadth-first order from cell 0 (fed by the
    // reservoir) along the tree.
    std::vector<int> start(n + 1, 0), other(2 * tree.size());
    for (const auto &[a, b] : tree) {
        ++start[a + 1];
        ++start[b + 1];
    }
    for (int c = 0; c < n; ++c) start[c + 1] += start[c];
    {
        std::vector<int> at(start.begin(), start.end() - 1);
        for (const auto &[a, b] : tree) {
            other[at[a]++] = b;
            other[at[b]++] = a;
        }
    }
    std::vector<int> number(n, 0), queue;
    queue.reserve(n);
    queue.push_back(0);
    number[0] = 1;
    for (size_t h = 0; h < queue.size(); ++h) {
        int c = queue[h];
        for (int e = start[c]; e < start[c + 1]; ++e) {
            int d = other[e];
            if (number[d] == 0) {
                number[d] = static_cast<int>(queue.size()) + 1;
                queue.push_back(d);
            }
        }
    }
    // Pipes in the order the junctions were numbered: each junction's pipe
    // to its parent, then the loops.
    std::vector<std::pair<int, int>> pipes;
    pipes.reserve(tree.size() + spare.size());
    for (const auto &[a, b] : tree) {
        int na = number[a], nb = number[b];
        pipes.emplace_back(std::min(na, nb), std::max(na, nb));
    }
    std::sort(pipes.begin(), pipes.end(),
              [](const auto &x, const auto &y) { return x.second < y.second; });
    size_t loops = std::min(spare.size(), static_cast<size_t>(0.15 * n));
    for (size_t e = 0; e < loops; ++e) pipes.emplace_back(number[spare[e].first], number[spare[e].second]);
    for (const auto &[a, b] : pipes) net.pipes.push_back({a, b, diameters[pick(rng)]});
    return net;
}

}  // namespace aq::synthetic
