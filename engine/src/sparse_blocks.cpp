// The blocked factorisation of meshed networks, on one thread or several.
//
// Supernode J (columns f .. l, width w, below them the m rows S_J) is held
// as a dense column-major block of ld = w + m rows while it is built: its
// columns from their diagonals down. Every earlier supernode K with rows in
// f .. l subtracts the products of its rows (a dense rank update), in the
// order in which the chain of J lists them; the block is then factorised
// densely, left-looking in its columns, so that the first pivot that is not
// positive is still the first found in column order.
//
// Every entry of an update is the sum over K's columns, in column order, of
// the products of two of K's values, subtracted from J's entry in the order
// of the K: how the rows and columns are grouped for the vector lanes does
// not change a bit of it. So the work can be shared between threads in two
// ways without changing a result: the subtrees of the supernodes'
// elimination tree are independent (a supernode is only updated by its
// descendants), and within a large supernode near the root each thread can
// take the updates of its own share of J's columns. The order of the K for
// each J follows from the structure alone; it is recorded once for the
// threads, while one thread follows the chains as they form.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "sparse.h"

namespace aq {

namespace {

// Two doubles handled as one (the compiler's vector extension; plain SSE2
// on x86-64), loaded from any address.
typedef double Lanes __attribute__((vector_size(16)));
inline Lanes load_lanes(const double *p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

struct Super {
    int f = 0, l = 0, w = 0;  // first and last column, width
    int sj = 0, m = 0;        // S_J in row_index, and its row count
    int ld = 0;               // rows of the block: w + m
};

inline Super super_of(const SparseState &s, int J) {
    Super g;
    g.f = s.super_start[J];
    g.l = s.super_start[J + 1] - 1;
    g.w = g.l - g.f + 1;
    g.sj = s.col_start[g.l];
    g.m = s.col_start[g.l + 1] - g.sj;
    g.ld = g.w + g.m;
    return g;
}

// J's columns from diag and lval into the block.
void load_block(const SparseState &s, const Super &J, const double *diag, const double *lval, double *block) {
    for (int c = 0; c < J.w; ++c) {
        double *col = block + static_cast<size_t>(c) * J.ld;
        const int j = J.f + c;
        col[c] = diag[j];
        const double *v = lval + s.col_start[j];
        for (int i = c + 1; i < J.ld; ++i) col[i] = v[i - c - 1];
    }
}

// The factorised block back into diag and lval.
void store_block(const SparseState &s, const Super &J, const double *block, double *diag, double *lval) {
    for (int c = 0; c < J.w; ++c) {
        const double *col = block + static_cast<size_t>(c) * J.ld;
        const int j = J.f + c;
        diag[j] = col[c];
        double *v = lval + s.col_start[j];
        for (int i = c + 1; i < J.ld; ++i) v[i - c - 1] = col[i];
    }
}

// The rows of K that reach J: K's rows first .. mk - 1, of which first ..
// last - 1 lie in J's columns. Sets the place of each in J's block (its
// column for the first ones, w + its position in S_J for the others) and
// the address of K's value in row `first` of each of K's columns.
struct Reach {
    int rows = 0, columns = 0, wk = 0;
};

Reach reach_of(const SparseState &s, const Super &J, int K, int first, int last, const double *lval, int *place,
               const double **cols, int part = 0, int parts = 1, const int *row_place = nullptr) {
    const int *col_start = s.col_start.data();
    const int *row_index = s.row_index.data();
    const int fk = s.super_start[K], lk = s.super_start[K + 1] - 1;
    const int sk = col_start[lk], mk = col_start[lk + 1] - sk;
    Reach r;
    r.wk = lk - fk + 1;
    r.rows = mk - first;
    r.columns = last - first;
    for (int u = 0; u < r.wk; ++u) cols[u] = lval + col_start[fk + u] + (lk - fk - u) + first;
    bool mine = parts <= 1;
    for (int t = 0; t < r.columns; ++t) {
        place[t] = row_index[sk + first + t] - J.f;
        mine = mine || (place[t] / 2) % parts == part;
    }
    if (!mine) {
        r.columns = 0;  // none of this part's columns: nothing to do
        return r;
    }
    // K's rows below J's columns lie among S_J (the structure nests): their
    // places come from the map of J's rows when there is one, else from a
    // merge (both lists ascending).
    if (row_place) {
        for (int t = r.columns; t < r.rows; ++t) place[t] = row_place[row_index[sk + first + t]];
        return r;
    }
    int q = J.sj;
    for (int t = r.columns; t < r.rows; ++t) {
        const int row = row_index[sk + first + t];
        while (row_index[q] != row) ++q;
        place[t] = J.w + (q - J.sj);
    }
    return r;
}

// Subtracts K's update from J's block: for each of J's columns that K
// meets (K's row t), the products of K's rows t .. rows - 1 with row t.
// With parts > 1 only the columns of this part: J's columns are dealt out
// to the parts two at a time (columns 2q and 2q + 1 to part q % parts),
// the same for every K, so that each column has one owner.
void update_block(const Super &J, const Reach &k, const int *place, const double *const *cols, double *block,
                  int part, int parts) {
    const int rows = k.rows, wk = k.wk;
    const size_t ld = static_cast<size_t>(J.ld);
    // Rows from .. to - 1 of K against K's row t, into J's column place[t]:
    // eight rows at a time in pairs of lanes, then two, then one.
    auto one_column = [&](int t, int from, int to) {
        double *col = block + static_cast<size_t>(place[t]) * ld;
        int r = from;
        for (; r + 8 <= to; r += 8) {
            Lanes a0 = {0.0, 0.0}, a1 = a0, a2 = a0, a3 = a0;
            for (int u = 0; u < wk; ++u) {
                const double *g = cols[u] + r;
                const Lanes xx = {cols[u][t], cols[u][t]};
                a0 += load_lanes(g) * xx;
                a1 += load_lanes(g + 2) * xx;
                a2 += load_lanes(g + 4) * xx;
                a3 += load_lanes(g + 6) * xx;
            }
            col[place[r]] -= a0[0];
            col[place[r + 1]] -= a0[1];
            col[place[r + 2]] -= a1[0];
            col[place[r + 3]] -= a1[1];
            col[place[r + 4]] -= a2[0];
            col[place[r + 5]] -= a2[1];
            col[place[r + 6]] -= a3[0];
            col[place[r + 7]] -= a3[1];
        }
        for (; r + 2 <= to; r += 2) {
            Lanes a0 = {0.0, 0.0};
            for (int u = 0; u < wk; ++u) {
                const Lanes xx = {cols[u][t], cols[u][t]};
                a0 += load_lanes(cols[u] + r) * xx;
            }
            col[place[r]] -= a0[0];
            col[place[r + 1]] -= a0[1];
        }
        for (; r < to; ++r) {
            double sum = 0.0;
            for (int u = 0; u < wk; ++u) sum += cols[u][r] * cols[u][t];
            col[place[r]] -= sum;
        }
    };
    // Two of J's columns at a time: the rows below both go through one pass
    // over K's columns for the two of them.
    auto two_columns = [&](int ta, int tb) {
        double *c0 = block + static_cast<size_t>(place[ta]) * ld;
        double *c1 = block + static_cast<size_t>(place[tb]) * ld;
        int r = tb;
        for (; r + 8 <= rows; r += 8) {
            Lanes a0 = {0.0, 0.0}, a1 = a0, a2 = a0, a3 = a0, b0 = a0, b1 = a0, b2 = a0, b3 = a0;
            for (int u = 0; u < wk; ++u) {
                const double *g = cols[u] + r;
                const Lanes x0 = {cols[u][ta], cols[u][ta]}, x1 = {cols[u][tb], cols[u][tb]};
                const Lanes g0 = load_lanes(g), g1 = load_lanes(g + 2), g2 = load_lanes(g + 4), g3 = load_lanes(g + 6);
                a0 += g0 * x0;
                a1 += g1 * x0;
                a2 += g2 * x0;
                a3 += g3 * x0;
                b0 += g0 * x1;
                b1 += g1 * x1;
                b2 += g2 * x1;
                b3 += g3 * x1;
            }
            const int *at = place + r;
            c0[at[0]] -= a0[0], c0[at[1]] -= a0[1], c0[at[2]] -= a1[0], c0[at[3]] -= a1[1];
            c0[at[4]] -= a2[0], c0[at[5]] -= a2[1], c0[at[6]] -= a3[0], c0[at[7]] -= a3[1];
            c1[at[0]] -= b0[0], c1[at[1]] -= b0[1], c1[at[2]] -= b1[0], c1[at[3]] -= b1[1];
            c1[at[4]] -= b2[0], c1[at[5]] -= b2[1], c1[at[6]] -= b3[0], c1[at[7]] -= b3[1];
        }
        one_column(ta, ta, tb);  // rows of column ta above column tb's
        one_column(ta, r, rows);
        one_column(tb, r, rows);
    };
    if (parts <= 1) {
        int t = 0;
        for (; t + 2 <= k.columns; t += 2) two_columns(t, t + 1);
        if (t < k.columns) one_column(t, t, rows);
        return;
    }
    int pending = -1;
    for (int t = 0; t < k.columns; ++t) {
        if ((place[t] / 2) % parts != part) continue;
        if (pending < 0) {
            pending = t;
        } else {
            two_columns(pending, t);
            pending = -1;
        }
    }
    if (pending >= 0) one_column(pending, pending, rows);
}

// The dense factorisation in two steps: factor_triangle does rows 0 .. w - 1
// of every column (the pivots, checked in column order), factor_panel the
// rows below for rows from .. to - 1. Every entry goes through the same
// operations whichever rows a call takes, so the rows below can be shared
// out.
int factor_triangle(const Super &J, double *block) {
    const size_t ld = static_cast<size_t>(J.ld);
    const int w = J.w;
    for (int c = 0; c < w; ++c) {
        double *col = block + static_cast<size_t>(c) * ld;
        int e = 0;
        for (; e + 4 <= c; e += 4) {
            const double *p0 = block + static_cast<size_t>(e) * ld, *p1 = p0 + ld, *p2 = p1 + ld, *p3 = p2 + ld;
            const double x0 = p0[c], x1 = p1[c], x2 = p2[c], x3 = p3[c];
            for (int i = c; i < w; ++i) col[i] -= (p0[i] * x0 + p1[i] * x1) + (p2[i] * x2 + p3[i] * x3);
        }
        for (; e < c; ++e) {
            const double *p0 = block + static_cast<size_t>(e) * ld;
            const double x0 = p0[c];
            for (int i = c; i < w; ++i) col[i] -= p0[i] * x0;
        }
        const double d = col[c];
        if (!(d > 0.0) || d == HUGE_VAL) return J.f + c;
        const double pivot = std::sqrt(d);
        col[c] = pivot;
        for (int i = c + 1; i < w; ++i) col[i] /= pivot;
    }
    return 0;
}

void factor_panel(const Super &J, double *block, int from, int to) {
    const size_t ld = static_cast<size_t>(J.ld);
    for (int c = 0; c < J.w; ++c) {
        double *col = block + static_cast<size_t>(c) * ld;
        int e = 0;
        for (; e + 4 <= c; e += 4) {
            const double *p0 = block + static_cast<size_t>(e) * ld, *p1 = p0 + ld, *p2 = p1 + ld, *p3 = p2 + ld;
            const double x0 = p0[c], x1 = p1[c], x2 = p2[c], x3 = p3[c];
            const Lanes y0 = {x0, x0}, y1 = {x1, x1}, y2 = {x2, x2}, y3 = {x3, x3};
            int i = from;
            for (; i + 2 <= to; i += 2) {
                const Lanes v = load_lanes(col + i) - ((load_lanes(p0 + i) * y0 + load_lanes(p1 + i) * y1) +
                                                       (load_lanes(p2 + i) * y2 + load_lanes(p3 + i) * y3));
                std::memcpy(col + i, &v, sizeof v);
            }
            for (; i < to; ++i) col[i] -= (p0[i] * x0 + p1[i] * x1) + (p2[i] * x2 + p3[i] * x3);
        }
        for (; e < c; ++e) {
            const double *p0 = block + static_cast<size_t>(e) * ld;
            const double x0 = p0[c];
            for (int i = from; i < to; ++i) col[i] -= p0[i] * x0;
        }
        const double pivot = col[c];
        for (int i = from; i < to; ++i) col[i] /= pivot;
    }
}

// Dense factorisation of the block, left-looking: each column takes the
// updates of the columns before it, four at a time, then its pivot, in
// column order; the triangle first, then the rows below it. Returns 0 or
// the matrix position of the first pivot that is not positive or not a
// finite number.
int factor_block(const Super &J, double *block) {
    if (int bad = factor_triangle(J, block)) return bad;
    factor_panel(J, block, J.w, J.ld);
    return 0;
}

// store_block for the rows from .. to - 1 of the block (the triangle's
// rows with the pivots when from is 0).
void store_rows(const SparseState &s, const Super &J, const double *block, double *diag, double *lval, int from,
                int to) {
    for (int c = 0; c < J.w; ++c) {
        const double *col = block + static_cast<size_t>(c) * J.ld;
        const int j = J.f + c;
        if (from <= c && c < to) diag[j] = col[c];
        double *v = lval + s.col_start[j];
        for (int i = std::max(from, c + 1); i < to; ++i) v[i - c - 1] = col[i];
    }
}

// Rows of K within J's columns, from K's next unused row `first`.
inline int last_row_in(const SparseState &s, const Super &J, int K, int first) {
    const int lk = s.super_start[K + 1] - 1;
    const int sk = s.col_start[lk], mk = s.col_start[lk + 1] - sk;
    int last = first;
    while (last < mk && s.row_index[sk + last] <= J.l) ++last;
    return last;
}

// A barrier for the threads of one factorisation; a thread that waits
// long gives its core away.
class SpinBarrier {
public:
    explicit SpinBarrier(int threads) : threads_(threads) {}
    void wait() {
        const int phase = phase_.load(std::memory_order_acquire);
        if (arrived_.fetch_add(1, std::memory_order_acq_rel) == threads_ - 1) {
            arrived_.store(0, std::memory_order_relaxed);
            phase_.fetch_add(1, std::memory_order_release);
            return;
        }
        for (int spins = 0; phase_.load(std::memory_order_acquire) == phase; ++spins)
            if (spins > 2000) std::this_thread::yield();
    }

private:
    const int threads_;
    std::atomic<int> arrived_{0};
    std::atomic<int> phase_{0};
};

}  // namespace

int factor_supernodes(const SparseState &s, double *diag, double *lval) {
    const int supers = static_cast<int>(s.super_start.size()) - 1;
    double *block = s.block.data();
    int *next = s.super_next.data();
    int *at_row = s.super_row.data();  // position in S_K of K's next unused row
    // Places of J's rows S_J by row, then room for a descendant's places.
    int *row_place = s.row_place.data();
    int *place = row_place + (s.row_place.size() - s.block.size() / std::max(1, s.widest));
    const double *cols[SUPERNODE_MAX_WIDTH];
    // The chain of the supernodes that update J starts at head[J] and
    // continues through next (-1 ends it); the column chains' array serves
    // as the heads, having room for one per column.
    int *head = s.chain_first.data();
    std::fill(head, head + supers + 1, -1);
    for (int J = 0; J < supers; ++J) {
        const Super g = super_of(s, J);
        load_block(s, g, diag, lval, block);
        for (int t = 0; t < g.m; ++t) row_place[s.row_index[g.sj + t]] = g.w + t;
        for (int K = head[J]; K != -1;) {
            const int after = next[K];
            const int first = at_row[K];
            const int last = last_row_in(s, g, K, first);
            const Reach k = reach_of(s, g, K, first, last, lval, place, cols, 0, 1, row_place);
            update_block(g, k, place, cols, block, 0, 1);
            at_row[K] = last;
            const int lk = s.super_start[K + 1] - 1, sk = s.col_start[lk];
            if (last < s.col_start[lk + 1] - sk) {
                const int T = s.column_super[s.row_index[sk + last]];
                next[K] = head[T];
                head[T] = K;
            }
            K = after;
        }
        if (int bad = factor_block(g, block)) return bad;
        store_block(s, g, block, diag, lval);
        if (g.m > 0) {
            at_row[J] = 0;
            const int T = s.column_super[s.row_index[g.sj]];
            next[J] = head[T];
            head[T] = J;
        }
    }
    return 0;
}

void plan_block_split(SparseState &s, int threads) {
    BlockSplit &split = s.block_split;
    split = BlockSplit{};
    threads = std::min(threads, BLOCK_SPLIT_MAX_THREADS);
    if (threads < 2 || !s.use_supernodes) return;
    const int supers = static_cast<int>(s.super_start.size()) - 1;
    if (supers < 2) return;

    // The chains on the structure alone: which supernodes reach J, from
    // which of their rows, in chain order.
    std::vector<int> head(supers, -1), next(supers, -1), at_row(supers, 0), count(supers + 1, 0);
    std::vector<double> work(supers, 0.0);
    std::vector<int> visit_super, visit_first, visit_last;
    for (int J = 0; J < supers; ++J) {
        const Super g = super_of(s, J);
        work[J] += 0.5 * g.w * static_cast<double>(g.w) * g.ld + g.w;
        for (int K = head[J]; K != -1;) {
            const int after = next[K];
            const int first = at_row[K];
            const int last = last_row_in(s, g, K, first);
            visit_super.push_back(K);
            visit_first.push_back(first);
            visit_last.push_back(last);
            ++count[J];
            const int lk = s.super_start[K + 1] - 1, sk = s.col_start[lk], mk = s.col_start[lk + 1] - sk;
            const int wk = lk - s.super_start[K] + 1;
            work[J] += static_cast<double>(wk) * (mk - first) * (last - first);
            at_row[K] = last;
            if (last < mk) {
                const int T = s.column_super[s.row_index[sk + last]];
                next[K] = head[T];
                head[T] = K;
            }
            K = after;
        }
        if (g.m > 0) {
            at_row[J] = 0;
            const int T = s.column_super[s.row_index[g.sj]];
            next[J] = head[T];
            head[T] = J;
        }
    }
    split.visit_start.assign(supers + 1, 0);
    for (int J = 0; J < supers; ++J) split.visit_start[J + 1] = split.visit_start[J] + count[J];
    split.visit_super = std::move(visit_super);
    split.visit_first = std::move(visit_first);
    split.visit_last = std::move(visit_last);

    // Subtrees of bounded work for the threads, as for the columns.
    std::vector<int> parent(supers, -1);
    for (int J = 0; J < supers; ++J) {
        const Super g = super_of(s, J);
        if (g.m > 0) parent[J] = s.column_super[s.row_index[g.sj]];
    }
    list_groups(cut_forest(parent, work, 0, threads), 0, threads, split.group_start, split.supers);
    // Room: a block and row places for each group's largest supernode, and
    // one block for those above the cut, which all threads share.
    split.block_room.assign(threads + 1, 0);
    split.place_room = 0;
    for (int g = 0; g <= threads; ++g)
        for (int c = split.group_start[g]; c < split.group_start[g + 1]; ++c) {
            const Super J = super_of(s, split.supers[c]);
            split.block_room[g] = std::max(split.block_room[g], static_cast<size_t>(J.ld) * J.w);
            split.place_room = std::max(split.place_room, static_cast<size_t>(J.ld));
        }
    split.threads = threads;
}

int factor_supernodes_split(const SparseState &s, double *diag, double *lval) {
    const BlockSplit &split = s.block_split;
    const int threads = split.threads;
    // Each thread's own block for its subtrees; those above the cut are
    // built in the block of the one-thread factorisation, large enough for
    // any supernode.
    std::vector<std::vector<double>> blocks(threads);
    for (int g = 0; g < threads; ++g) blocks[g].assign(split.block_room[g], 0.0);
    std::vector<std::vector<int>> places(threads, std::vector<int>(split.place_room + 1));
    std::vector<int> first_bad(threads, 0);
    int bad = 0;  // the result, set by thread 0 between barriers
    SpinBarrier barrier(threads);
    const int first_top = split.group_start[threads], last_top = split.group_start[threads + 1];
    double *shared = s.block.data();

    auto run = [&](int p) {
        int *place = places[p].data();
        const double *cols[SUPERNODE_MAX_WIDTH];
        // The subtrees of this thread, each supernode whole.
        double *block = blocks[p].data();
        for (int c = split.group_start[p]; c < split.group_start[p + 1]; ++c) {
            const int J = split.supers[c];
            const Super g = super_of(s, J);
            load_block(s, g, diag, lval, block);
            for (int v = split.visit_start[J]; v < split.visit_start[J + 1]; ++v) {
                const Reach k = reach_of(s, g, split.visit_super[v], split.visit_first[v], split.visit_last[v],
                                         lval, place, cols);
                update_block(g, k, place, cols, block, 0, 1);
            }
            if (int b = factor_block(g, block)) {
                first_bad[p] = b;
                break;
            }
            store_block(s, g, block, diag, lval);
        }
        barrier.wait();
        if (p == 0) {
            // The first failing pivot of a subtree is the first of all its
            // columns; the supernodes above the cut before it still count.
            for (int b : first_bad)
                if (b != 0 && (bad == 0 || b < bad)) bad = b;
        }
        // Above the cut: every thread takes the updates of its share of each
        // supernode's columns; thread 0 then factorises the block.
        for (int c = first_top; c < last_top; ++c) {
            const int J = split.supers[c];
            const Super g = super_of(s, J);
            if (p == 0) load_block(s, g, diag, lval, shared);
            barrier.wait();
            if (bad != 0 && g.f > bad) break;  // the same for all: bad is settled
            if (2 * p < g.w) {
                for (int v = split.visit_start[J]; v < split.visit_start[J + 1]; ++v) {
                    const Reach k = reach_of(s, g, split.visit_super[v], split.visit_first[v], split.visit_last[v],
                                             lval, place, cols, p, threads);
                    if (k.columns > 0) update_block(g, k, place, cols, shared, p, threads);
                }
            }
            barrier.wait();
            if (p == 0) {
                if (int b = factor_triangle(g, shared)) {
                    if (bad == 0 || b < bad) bad = b;
                } else {
                    store_rows(s, g, shared, diag, lval, 0, g.w);
                }
            }
            barrier.wait();
            if (bad != 0 && bad <= g.l) break;
            // The rows below the triangle, in shares of whole lane pairs.
            const int pairs = (g.m + 1) / 2;
            const int from = g.w + 2 * static_cast<int>(static_cast<long long>(pairs) * p / threads);
            const int to = std::min(g.ld, g.w + 2 * static_cast<int>(static_cast<long long>(pairs) * (p + 1) / threads));
            if (from < to) {
                factor_panel(g, shared, from, to);
                store_rows(s, g, shared, diag, lval, from, to);
            }
            barrier.wait();
        }
    };
    // The threads meet at barriers, so they start together or not at all.
    std::atomic<int> go{0};
    auto worker = [&](int p) {
        int state;
        while ((state = go.load(std::memory_order_acquire)) == 0) std::this_thread::yield();
        if (state > 0) run(p);
    };
    {
        std::vector<std::jthread> workers;
        try {
            workers.reserve(threads - 1);
            for (int p = 1; p < threads; ++p) workers.emplace_back(worker, p);
        } catch (const std::system_error &) {
            go.store(-1, std::memory_order_release);
            workers.clear();
            return factor_supernodes(s, diag, lval);
        }
        go.store(1, std::memory_order_release);
        run(0);
    }
    return bad;
}

}  // namespace aq
