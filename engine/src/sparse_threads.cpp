// The column factorisation of a branched network on several threads.
//
// The left-looking column factorisation takes, for each column j, the
// contributions of the earlier columns k with an entry in row j, in the
// order in which the chain of row j lists them. That order follows from the
// structure alone (a column joins the chain of its next row when the column
// is finished or when the row before is done, newest first), so it is
// recorded once, and each column then takes its contributions in exactly
// that order: the same operations on the same values in the same order as
// the one-thread factorisation, hence the same bits.
//
// Column j needs only the columns of its subtree in the elimination tree
// (the parent of a column is the row of its first entry). The tree is cut
// into subtrees of bounded work, handed to the threads by size; each thread
// finishes its subtrees in ascending column order, and the columns above the
// cut follow on one thread once all are done.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

#include "sparse.h"

namespace aq {

namespace {

// Longer columns (meshed networks) keep the chained factorisation: the
// contributions are matched to the column's rows by a merge.
constexpr double SPLIT_MAX_ENTRIES_PER_COLUMN = 6.0;
// More threads than this only wait for each other.
constexpr int SPLIT_MAX_THREADS = 16;

// Finishes column j: the contributions in recorded order, the pivot, the
// column's values (from the caller's slots, back to them and to lval).
// acc holds room for the longest column. Returns false for a pivot that is
// not positive or not a finite number.
inline bool finish_column(const SparseState &s, int j, double *__restrict diag, double *__restrict offdiag,
                          double *__restrict lval, double *__restrict acc) {
    const int *__restrict col_start = s.col_start.data();
    const int *__restrict row_index = s.row_index.data();
    const ColumnSplit &split = s.split;
    const int b = col_start[j], e = col_start[j + 1];
    for (int q = b; q < e; ++q) acc[q - b] = 0.0;
    double sum = 0.0;
    for (int u = split.update_start[j]; u < split.update_start[j + 1]; ++u) {
        const int f = split.update_first[u], end = split.update_end[u];
        const double l = lval[f];
        sum += l * l;
        int q = b;
        for (int i = f + 1; i < end; ++i) {
            const int r = row_index[i];
            while (row_index[q] != r) ++q;
            acc[q - b] += lval[i] * l;
        }
    }
    const double d = diag[j] - sum;
    if (!(d > 0.0) || d == HUGE_VAL) return false;
    const double pivot = std::sqrt(d);
    diag[j] = pivot;
    const int *__restrict entry_coef = s.entry_coef.data();
    for (int q = b; q < e; ++q) {
        double &slot = offdiag[entry_coef[q]];
        const double v = (slot - acc[q - b]) / pivot;
        slot = v;
        lval[q] = v;
    }
    return true;
}

}  // namespace

namespace {

// Runs work(g) for g = 0 .. threads - 1, each on a thread of its own (the
// first on the calling thread).
template <class Work>
void on_threads(int threads, const Work &work) {
    std::vector<std::jthread> workers;
    try {
        workers.reserve(threads - 1);
        for (int g = 1; g < threads; ++g) workers.emplace_back(work, g);
    } catch (const std::system_error &) {
        // No more threads to be had: the rest run here.
        for (int g = 1 + static_cast<int>(workers.size()); g < threads; ++g) work(g);
    }
    work(0);
}

}  // namespace

void split_range(int threads, int first, int last, const std::function<void(int, int)> &work) {
    on_threads(threads, [&](int g) {
        const long long span = static_cast<long long>(last) - first;
        work(first + static_cast<int>(span * g / threads), first + static_cast<int>(span * (g + 1) / threads));
    });
}

std::vector<int> cut_forest(const std::vector<int> &parent, const std::vector<double> &work, int first,
                            int threads) {
    const int size = static_cast<int>(parent.size());
    std::vector<double> subtree(work);
    double total = 0.0;
    for (int i = first; i < size; ++i) {
        if (parent[i] >= first)
            subtree[parent[i]] += subtree[i];
        else
            total += subtree[i];
    }
    const double limit = total / (threads * 8.0);
    // Subtree roots: within the limit, under a parent above it (or none).
    std::vector<int> roots;
    for (int i = first; i < size; ++i)
        if (subtree[i] <= limit && (parent[i] < first || subtree[parent[i]] > limit)) roots.push_back(i);
    std::stable_sort(roots.begin(), roots.end(), [&](int a, int b) { return subtree[a] > subtree[b]; });
    std::vector<double> load(threads, 0.0);
    std::vector<int> group(size, -1);
    for (int root : roots) {
        const int g = static_cast<int>(std::min_element(load.begin(), load.end()) - load.begin());
        load[g] += subtree[root];
        group[root] = g;
    }
    // Below the roots every node takes its parent's group.
    for (int i = size - 1; i >= first; --i)
        if (group[i] < 0 && parent[i] >= first && subtree[i] <= limit) group[i] = group[parent[i]];
    return group;
}

void list_groups(const std::vector<int> &group, int first, int threads, std::vector<int> &start,
                 std::vector<int> &members) {
    const int size = static_cast<int>(group.size());
    auto slot = [&](int i) { return group[i] < 0 ? threads : group[i]; };
    start.assign(threads + 2, 0);
    for (int i = first; i < size; ++i) ++start[slot(i) + 1];
    for (int g = 0; g <= threads; ++g) start[g + 1] += start[g];
    members.assign(size - first, 0);
    std::vector<int> place(start.begin(), start.end() - 1);
    for (int i = first; i < size; ++i) members[place[slot(i)]++] = i;
}

namespace {

// Deals out the n columns by group[j] (0 .. threads - 1, or -1 above the
// cut; every column that adds to a row must share its group or be above the
// cut).
void plan_substitution(SubstitutionSplit &plan, const SparseState &s, int n, int threads,
                       const std::vector<int> &group) {
    const int *col_start = s.col_start.data();
    const int *row_index = s.row_index.data();
    list_groups(group, 1, threads, plan.group_start, plan.columns);
    // The forward substitution of a row above the cut takes its terms from
    // columns of several threads: it is done row by row once they are all
    // done, from the row's entries in ascending column order.
    plan.above_cut.assign(n + 1, 0);
    for (int j = 1; j <= n; ++j) plan.above_cut[j] = group[j] < 0;
    const int first_top = plan.group_start[threads], tops = plan.group_start[threads + 1] - first_top;
    std::vector<int> top_place(n + 1, -1);
    for (int t = 0; t < tops; ++t) top_place[plan.columns[first_top + t]] = t;
    plan.top_row_start.assign(tops + 1, 0);
    for (int k = 1; k <= n; ++k)
        for (int i = col_start[k]; i < col_start[k + 1]; ++i)
            if (top_place[row_index[i]] >= 0) ++plan.top_row_start[top_place[row_index[i]] + 1];
    for (int t = 0; t < tops; ++t) plan.top_row_start[t + 1] += plan.top_row_start[t];
    plan.top_entry.assign(plan.top_row_start[tops], 0);
    plan.top_entry_column.assign(plan.top_row_start[tops], 0);
    std::vector<int> fill(plan.top_row_start.begin(), plan.top_row_start.end() - 1);
    for (int k = 1; k <= n; ++k)
        for (int i = col_start[k]; i < col_start[k + 1]; ++i)
            if (int t = top_place[row_index[i]]; t >= 0) {
                plan.top_entry[fill[t]] = i;
                plan.top_entry_column[fill[t]++] = k;
            }
    plan.threads = threads;
}

// Forward substitution of the rows above the cut, row by row in ascending
// order, each from its terms in ascending column order.
void forward_above_cut(const SubstitutionSplit &plan, const double *diag, const double *lval, double *rhs, int c) {
    const int first_top = plan.group_start[plan.threads];
    const int j = plan.columns[c];
    double b = rhs[j];
    const int t = c - first_top;
    for (int e = plan.top_row_start[t]; e < plan.top_row_start[t + 1]; ++e)
        b -= lval[plan.top_entry[e]] * rhs[plan.top_entry_column[e]];
    rhs[j] = b / diag[j];
}

inline void back_column(const SparseState &s, const double *diag, const double *lval, double *rhs, int j) {
    double t = 0.0;
    for (int i = s.col_start[j]; i < s.col_start[j + 1]; ++i) t += lval[i] * rhs[s.row_index[i]];
    rhs[j] = (rhs[j] - t) / diag[j];
}

// Back substitution with the factor in diag and lval (entry order) on the
// threads of plan: the same bits as on one thread.
void back_split(const SparseState &s, const SubstitutionSplit &plan, const double *diag, const double *lval,
                double *rhs) {
    const int threads = plan.threads;
    for (int c = plan.group_start[threads + 1] - 1; c >= plan.group_start[threads]; --c)
        back_column(s, diag, lval, rhs, plan.columns[c]);
    on_threads(threads, [&](int g) {
        for (int c = plan.group_start[g + 1] - 1; c >= plan.group_start[g]; --c)
            back_column(s, diag, lval, rhs, plan.columns[c]);
    });
}

}  // namespace

void plan_column_split(SparseState &s, int n, int threads) {
    ColumnSplit &split = s.split;
    split = ColumnSplit{};
    threads = std::min(threads, SPLIT_MAX_THREADS);
    if (threads < 2 || n < 2 || s.use_supernodes) return;
    const int *col_start = s.col_start.data();
    const int *row_index = s.row_index.data();
    const int stored = col_start[n + 1] - 1;
    if (stored > SPLIT_MAX_ENTRIES_PER_COLUMN * n) return;

    // The chains of the column factorisation, run on the structure alone:
    // which entry of which column reaches row j, in chain order.
    std::vector<int> chain_next(n + 1, 0), chain_first(n + 1, 0);
    std::vector<int> count(n + 2, 0);
    std::vector<int> visit_first, visit_end;
    visit_first.reserve(stored);
    visit_end.reserve(stored);
    for (int j = 1; j <= n; ++j) {
        for (int k = chain_next[j]; k != 0;) {
            const int successor = chain_next[k];
            const int f = chain_first[k], end = col_start[k + 1];
            visit_first.push_back(f);
            visit_end.push_back(end);
            ++count[j];
            if (f + 1 < end) {
                chain_first[k] = f + 1;
                const int r = row_index[f + 1];
                chain_next[k] = chain_next[r];
                chain_next[r] = k;
            }
            k = successor;
        }
        const int b = col_start[j], e = col_start[j + 1];
        if (b < e) {
            chain_first[j] = b;
            const int r = row_index[b];
            chain_next[j] = chain_next[r];
            chain_next[r] = j;
        }
    }
    // Visits come out row by row, so they are already grouped by row.
    split.update_start.assign(n + 2, 0);
    split.update_start[1] = 0;
    for (int j = 1; j <= n; ++j) split.update_start[j + 1] = split.update_start[j] + count[j];
    // Each contribution must land on rows of column j (the structure of a
    // Cholesky factor nests); a structure that does not keeps one thread.
    for (int j = 1; j <= n; ++j) {
        const int b = col_start[j], e = col_start[j + 1];
        for (int u = split.update_start[j]; u < split.update_start[j + 1]; ++u) {
            int q = b;
            for (int i = visit_first[u] + 1; i < visit_end[u]; ++i) {
                while (q < e && row_index[q] != row_index[i]) ++q;
                if (q == e) {
                    split = ColumnSplit{};
                    return;
                }
            }
        }
    }
    split.update_first = std::move(visit_first);
    split.update_end = std::move(visit_end);

    // The elimination tree (a column's parent is the row of its first
    // entry; 0: none), each column weighing its entries and contributions,
    // plus one.
    std::vector<int> parent(n + 1, 0);
    std::vector<double> work(n + 1, 0.0);
    for (int j = 1; j <= n; ++j) {
        const int b = col_start[j], e = col_start[j + 1];
        parent[j] = b < e ? row_index[b] : 0;
        split.widest = std::max(split.widest, e - b);
        work[j] = 1.0 + (e - b) + count[j];
    }
    plan_substitution(split, s, n, threads, cut_forest(parent, work, 1, threads));
    split.threads = threads;
}

int solve_columns_split(const SparseState &s, double *__restrict diag, double *__restrict offdiag,
                        double *__restrict rhs, double *__restrict lval) {
    const ColumnSplit &split = s.split;
    const int threads = split.threads;
    const int *__restrict col_start = s.col_start.data();
    const int *__restrict row_index = s.row_index.data();
    const uint8_t *__restrict above_cut = split.above_cut.data();
    const size_t room = static_cast<size_t>(split.widest) + 1;
    std::vector<int> first_bad(threads, 0);
    std::vector<double> accumulators(room * (threads + 1));

    // The subtrees: factor, and the forward substitution of every row
    // below the cut (all its terms come from its own subtree).
    on_threads(threads, [&](int g) {
        double *acc = accumulators.data() + room * g;
        for (int c = split.group_start[g]; c < split.group_start[g + 1]; ++c) {
            const int j = split.columns[c];
            if (!finish_column(s, j, diag, offdiag, lval, acc)) {
                first_bad[g] = j;
                return;
            }
            const double x = rhs[j] / diag[j];
            rhs[j] = x;
            for (int i = col_start[j]; i < col_start[j + 1]; ++i)
                if (!above_cut[row_index[i]]) rhs[row_index[i]] -= lval[i] * x;
        }
    });
    // The first failing column of a subtree is the first of all its
    // columns; the columns above the cut that come before it still count.
    int bad = 0;
    for (int j : first_bad)
        if (j != 0 && (bad == 0 || j < bad)) bad = j;
    const int first_top = split.group_start[threads], last_top = split.group_start[threads + 1];
    double *acc = accumulators.data() + room * threads;
    for (int c = first_top; c < last_top; ++c) {
        const int j = split.columns[c];
        if (bad != 0 && j > bad) break;
        if (!finish_column(s, j, diag, offdiag, lval, acc)) return j;
        forward_above_cut(split, diag, lval, rhs, c);
    }
    if (bad != 0) return bad;
    back_split(s, split, diag, lval, rhs);
    return 0;
}

}  // namespace aq
