// Sparse symmetric positive-definite solver for the junction heads:
// minimum-degree ordering with symbolic fill-in, column-compressed factor
// structure (symbolic phase, once when hydraulics open) and a left-looking
// Cholesky factorisation with forward and back substitution (numeric phase,
// every trial).
#pragma once

#include <cstdint>
#include <vector>

namespace aq {

struct Project;

// One adjacency entry of a node: the node at the other end and the
// coefficient slot (after setup: the link index) of the connection.
struct AdjEntry {
    int neighbour = 0;
    int coef = 0;
    int next = 0;  // index of the next entry of the same node's list, 0 ends it
};

struct SparseState {
    // Adjacency lists of all links, kept after setup for the connectivity
    // check: adj_head[i] is the first entry of node i in adj_pool (0 = none).
    std::vector<int> adj_head;
    std::vector<AdjEntry> adj_pool;  // entry 0 unused

    std::vector<int> node_order;  // node placed at matrix position k
    std::vector<int> node_row;    // matrix row of node i
    std::vector<int> link_coef;   // off-diagonal slot of link k
    int coef_count = 0;
    std::vector<int> col_start;   // junction count + 2
    std::vector<int> row_index;   // coef_count + 2
    std::vector<int> entry_coef;  // coef_count + 2
    bool ready = false;
};

// Builds the ordering and the factor structure from the network's links.
// Returns 0 or 101.
int sparse_setup(Project &p);

// Factorises the matrix held in diag (by row), offdiag (by slot) and solves
// for rhs in place. Returns 0, the matrix position of a non-positive pivot,
// or -101 when no working memory is available.
int sparse_solve(const SparseState &s, int n, double *diag, double *offdiag, double *rhs);

void sparse_release(SparseState &s);

}  // namespace aq
