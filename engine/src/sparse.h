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

#include <cstddef>
#include <cstdint>
#include <functional>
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

// Columns dealt out to threads for the forward and back substitution: the
// columns of group g at columns[group_start[g] .. group_start[g + 1] - 1]
// (ascending; every column that adds to a row of the group belongs to it),
// then those above the cut (group `threads`). The forward substitution of a
// row above the cut takes the entries top_entry/top_entry_column
// [top_row_start[t] .. top_row_start[t + 1] - 1] (position and column,
// columns ascending), t counting those rows.
struct SubstitutionSplit {
    int threads = 0;  // 0: not cut, one thread
    std::vector<int> group_start;
    std::vector<int> columns;
    std::vector<uint8_t> above_cut;  // by column
    std::vector<int> top_row_start;
    std::vector<int> top_entry;
    std::vector<int> top_entry_column;
};

// The column factorisation of a branched network cut for several threads
// (sparse_threads.cpp). Column j takes the contributions
// update_first/update_end[update_start[j] .. update_start[j + 1] - 1] (the
// entry of the contributing column in row j and that column's end), in the
// order of the one-thread factorisation; the groups are subtrees of the
// elimination tree.
struct ColumnSplit : SubstitutionSplit {
    int widest = 0;  // most entries in one column
    std::vector<int> update_start;
    std::vector<int> update_first;
    std::vector<int> update_end;
};

// Below this many junctions one thread is quicker than starting others.
constexpr int SPLIT_MIN_COLUMNS = 50000;

// The blocked factorisation of a meshed network cut for several threads
// (sparse_blocks.cpp). Supernode J takes the updates of the supernodes
// visit_super[v] from their row visit_first[v] (rows before visit_last[v]
// within J's columns), v = visit_start[J] .. visit_start[J + 1] - 1, in the
// order of the one-thread factorisation. supers lists group g's supernodes
// at group_start[g] .. group_start[g + 1] - 1 (ascending), and then those
// above the cut (group `threads`), which all threads work on together.
struct BlockSplit {
    int threads = 0;  // 0: one thread
    std::vector<int> visit_start;
    std::vector<int> visit_super;
    std::vector<int> visit_first;
    std::vector<int> visit_last;
    std::vector<int> group_start;
    std::vector<int> supers;
    std::vector<std::size_t> block_room;  // doubles of the largest block per group, then above the cut
    std::size_t place_room = 0;           // most rows of one block
};

// More threads than this only wait for each other at the barriers.
constexpr int BLOCK_SPLIT_MAX_THREADS = 16;

// Smaller factors take the blocked factorisation on one thread.
constexpr int BLOCK_SPLIT_MIN_ENTRIES = 2000000;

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
    int widest = 0;                       // columns of the widest supernode
    mutable std::vector<double> block;    // one supernode, dense (largest rows x widest)
    mutable std::vector<int> row_place;   // place of a row in the supernode being built, then one descendant's
    mutable std::vector<int> super_next;  // chains of supernodes by their next row
    mutable std::vector<int> super_row;   // position of that row in a supernode's rows

    ColumnSplit split;
    BlockSplit block_split;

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

// Cuts the column factorisation of n junctions for `threads` threads (fewer
// than 2, a blocked factorisation or long columns leave it on one thread).
// Throws std::bad_alloc.
void plan_column_split(SparseState &s, int n, int threads);

// Factorisation and both substitutions on the threads of s.split, taking
// each column's values from offdiag and leaving the factor in diag, offdiag
// and lval (entry order) and the solution in rhs: the same values, bit for
// bit, as on one thread. Returns 0 or the position of the first pivot that
// is not positive or not a finite number. Throws std::bad_alloc.
int solve_columns_split(const SparseState &s, double *diag, double *offdiag, double *rhs, double *lval);

// The blocked factorisation of the values in diag and lval (entry order), in
// place, on one thread, or on the threads of s.block_split (the same bits).
// Returns 0 or the position of the first pivot that is not positive or not
// a finite number; the split one throws std::bad_alloc.
int factor_supernodes(const SparseState &s, double *diag, double *lval);
void plan_block_split(SparseState &s, int threads);

// Groups for `threads` threads of the forest of nodes first .. size - 1 of
// parent (a parent below `first` means none; a parent comes after its
// children), each node weighing work[i]: whole subtrees of at most
// 1/(8 x threads) of the total work, the heaviest first to the least loaded
// thread; -1 for the nodes above the cut.
std::vector<int> cut_forest(const std::vector<int> &parent, const std::vector<double> &work, int first,
                            int threads);

// The nodes first .. size - 1 of each group, ascending, at
// members[start[g] .. start[g + 1] - 1]; those of group -1 last.
void list_groups(const std::vector<int> &group, int first, int threads, std::vector<int> &start,
                 std::vector<int> &members);

// Calls work(begin, end) on `threads` contiguous shares of [first, last).
void split_range(int threads, int first, int last, const std::function<void(int, int)> &work);
int factor_supernodes_split(const SparseState &s, double *diag, double *lval);

}  // namespace aq
