// Sparse symmetric positive-definite solver for the junction heads:
// minimum-degree ordering with symbolic fill-in, column-compressed factor
// structure (symbolic phase, once when hydraulics open) and a left-looking
// Cholesky factorisation with forward and back substitution (numeric phase,
// every trial).
//
// Indexing: nodes, links, matrix positions and coefficient slots are 1-based;
// element 0 of every array is unused. Matrix positions 1 .. junction count
// hold the junctions in elimination order.
#pragma once

#include <cstdint>
#include <vector>

namespace aq {

struct Project;

// One entry of a node's link list: the node at the other end of the link,
// the link's index and the next entry of the same node's list (0 ends it).
struct AdjEntry {
    int neighbour = 0;
    int coef = 0;
    int next = 0;
};

constexpr int SUPERNODE_MAX_WIDTH = 128;

struct SparseState {
    // Every link at every node, kept after setup for the connectivity check:
    // adj_head[i] is the first entry of node i's list in adj_pool (0 = no
    // links), newest (highest link index) first. A link appears at both of
    // its end nodes; parallel links each have their own entry. Each node's
    // entries lie next to each other in the pool.
    std::vector<int> adj_head;       // node count + 1
    std::vector<AdjEntry> adj_pool;  // 2 x link count + 1, entry 0 unused

    std::vector<int> node_order;  // node placed at matrix position k
    std::vector<int> node_row;    // matrix row of node i (tanks: their own index)
    std::vector<int> link_coef;   // off-diagonal slot of link k
    int coef_count = 0;           // links + fill-ins
    std::vector<int> col_start;   // junction count + 2; col_start[1] = 1
    std::vector<int> row_index;   // stored entries + 2, rows ascending per column
    std::vector<int> entry_coef;  // stored entries + 2, slot of each entry

    // Work space of sparse_solve, sized by sparse_setup and reused by every
    // call so that no trial allocates. Only scratch: nothing in it carries
    // over from one call to the next.
    mutable std::vector<double> factor;     // factor values by stored entry
    mutable std::vector<double> col_accum;  // junction count + 1
    mutable std::vector<int> chain_next;    // junction count + 1
    mutable std::vector<int> chain_first;   // junction count + 1
    mutable bool accum_dirty = true;        // col_accum may hold values

    // Supernodes: runs of consecutive columns whose structures nest (each
    // column's rows are the next column and that column's rows), at most
    // SUPERNODE_MAX_WIDTH wide. When most of the factor lies in wide ones
    // (meshed networks), the numeric factorisation works on them as dense
    // blocks; otherwise (branched networks) column by column.
    bool use_supernodes = false;
    std::vector<int> super_start;  // first column of each supernode, then n + 1
    std::vector<int> column_super; // supernode of each column
    mutable std::vector<double> block;    // one supernode, dense
    mutable std::vector<double> gathered; // one descendant's rows, dense
    mutable std::vector<int> row_place;   // place of a row in the supernode being built
    mutable std::vector<int> super_next;  // chains of supernodes by their next row
    mutable std::vector<int> super_row;   // position of that row in a supernode's rows

    bool ready = false;
};

// Builds the ordering and the factor structure from the network's links
// (node count, junction count, link count, each link's end nodes).
// Returns 0 or 101 (ERR_MEMORY).
int sparse_setup(Project &p);

// Factorises the matrix held in diag (by row), offdiag (by slot) and solves
// for rhs in place; afterwards diag and offdiag hold the Cholesky factor and
// rhs the solution by row. n is the junction count. Returns 0, the matrix
// position of the first pivot that is not positive (or not a finite
// number), or -101 when no working memory is available (also when the
// structure was not set up for n junctions).
int sparse_solve(const SparseState &s, int n, double *diag, double *offdiag, double *rhs);

void sparse_release(SparseState &s);

}  // namespace aq
