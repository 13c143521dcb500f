// Symbolic phase (sparse_setup) and numeric phase (sparse_solve) of the
// junction-head solver.
//
// Ordering. Junctions are eliminated one at a time by minimum degree. The
// degree of a junction is the number of distinct junctions it is still
// connected to in the elimination graph (original connections plus fill-ins)
// plus the number of distinct tanks and reservoirs it is linked to. The
// junction with the smallest degree goes next; among equal degrees the one at
// the lowest current matrix position. When no degree is below the junction
// count, the junction at the last position goes. The chosen junction swaps
// positions with the one at the current step's position. Eliminating a
// junction connects its remaining neighbours pairwise; each new connection
// gets the next coefficient slot, in the order "neighbours by newest
// connection first, each paired with the neighbours after it".
//
// The candidates wait in a queue ordered by (degree, position), so a step
// costs a few queue updates instead of a scan of every remaining junction.
// The elimination graph keeps for each junction the list of its junction
// neighbours in order of connection age (oldest first); a marker per
// junction answers "already connected" in constant time, and a step whose
// neighbours already form a clique (the common case late in the ordering)
// is recognised without looking at their lists at all.
//
// Factorisation. Left-looking column Cholesky on the stored lower triangle:
// the columns that modify column j are chained by the row of their next
// unused entry, and their contributions gather in a dense accumulator. The
// factor is built in a private array in structure order, so that each
// column's values are contiguous, and copied back to the caller's
// coefficient slots at the end.
//
// Meshed networks, whose factor lies mostly in wide supernodes (runs of
// columns with nested rows), are factorised supernode by supernode instead:
// each is gathered into a dense block, updated by the earlier supernodes
// whose rows meet it and factorised densely. Same order, same structure,
// same result up to round-off; the dense inner loops run at several times
// the speed of the column loop, which is bound by memory traffic there.
#include "sparse.h"
#include "thread_count.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "errors.h"
#include "project.h"

namespace aq {
namespace {

// A connection in the elimination graph: the junction at the other end and
// the coefficient slot of the connection.
struct Neighbour {
    int node;
    int coef;
};

// Everything the ordering keeps per junction, together so that a visit to
// a junction touches one cache line.
struct Junction {
    int degree = 0;
    int position = 0;  // current matrix position; during step k, active = above k
    int mark = 0;      // last junction whose neighbours were marked with it
    int step = 0;      // last step at which this junction was a neighbour of the eliminated one
    int clique = 0;    // step whose neighbour set is the newest clique holding this junction
    int len = 0, cap = 0;  // list length and room in the pool
    uint32_t begin = 0;    // list start in the pool
};

// The junctions waiting for elimination, ordered by (degree, position).
// Degrees below 64 have one bucket each: a bitmap over positions with a
// summary bitmap of its non-zero words, so that the lowest position in a
// bucket is found with a few word tests. Larger degrees share an indexed
// 4-ary heap.
class JunctionQueue {
public:
    explicit JunctionQueue(int n) : n_(n), slot_(n + 1, -1) {}

    void add(int node, int degree, int position) {
        if (degree < SMALL) {
            Bucket &b = bucket(degree);
            size_t w = static_cast<size_t>(position) >> 6;
            if (b.words[w] == 0) b.summary[w >> 6] |= uint64_t{1} << (w & 63);
            b.words[w] |= uint64_t{1} << (position & 63);
            if (b.count++ == 0) nonempty_ |= uint64_t{1} << degree;
        } else {
            heap_.push_back({key(degree, position), node});
            slot_[node] = static_cast<int>(heap_.size()) - 1;
            sift_up(slot_[node]);
        }
    }

    void remove(int node, int degree, int position) {
        if (degree < SMALL) {
            Bucket &b = small_[degree];
            size_t w = static_cast<size_t>(position) >> 6;
            b.words[w] &= ~(uint64_t{1} << (position & 63));
            if (b.words[w] == 0) b.summary[w >> 6] &= ~(uint64_t{1} << (w & 63));
            if (--b.count == 0) nonempty_ &= ~(uint64_t{1} << degree);
        } else {
            int i = slot_[node];
            slot_[node] = -1;
            Item last = heap_.back();
            heap_.pop_back();
            if (i == static_cast<int>(heap_.size())) return;
            heap_[i] = last;
            slot_[last.node] = i;
            if (i > 0 && last.key < heap_[(i - 1) / 4].key) {
                sift_up(i);
            } else {
                sift_down(i);
            }
        }
    }

    // The smallest degree and, among those, the lowest position; every
    // waiting junction is at position `from` or above.
    std::pair<int, int> smallest(int from) const {
        if (nonempty_ != 0) {
            int degree = std::countr_zero(nonempty_);
            const Bucket &b = small_[degree];
            size_t sw = (static_cast<size_t>(from) >> 6) >> 6;
            while (b.summary[sw] == 0) ++sw;
            size_t w = (sw << 6) + std::countr_zero(b.summary[sw]);
            return {degree, static_cast<int>((w << 6) + std::countr_zero(b.words[w]))};
        }
        uint64_t k = heap_[0].key;
        return {static_cast<int>(k >> 32), static_cast<int>(k & 0xffffffffu)};
    }

private:
    static constexpr int SMALL = 64;
    struct Bucket {
        std::vector<uint64_t> words, summary;
        int count = 0;
    };
    struct Item {
        uint64_t key;
        int node;
    };

    static uint64_t key(int degree, int position) {
        return (static_cast<uint64_t>(degree) << 32) | static_cast<uint32_t>(position);
    }

    Bucket &bucket(int degree) {
        Bucket &b = small_[degree];
        if (b.words.empty()) {
            size_t words = (static_cast<size_t>(n_) >> 6) + 1;
            b.words.assign(words, 0);
            b.summary.assign((words >> 6) + 1, 0);
        }
        return b;
    }

    void place(int i, const Item &item) {
        heap_[i] = item;
        slot_[item.node] = i;
    }

    void sift_up(int i) {
        Item item = heap_[i];
        while (i > 0) {
            int parent = (i - 1) / 4;
            if (heap_[parent].key <= item.key) break;
            place(i, heap_[parent]);
            i = parent;
        }
        place(i, item);
    }

    void sift_down(int i) {
        Item item = heap_[i];
        const int size = static_cast<int>(heap_.size());
        for (;;) {
            int first = 4 * i + 1;
            if (first >= size) break;
            int last = std::min(first + 4, size);
            int best = first;
            for (int c = first + 1; c < last; ++c)
                if (heap_[c].key < heap_[best].key) best = c;
            if (heap_[best].key >= item.key) break;
            place(i, heap_[best]);
            i = best;
        }
        place(i, item);
    }

    int n_;
    std::array<Bucket, SMALL> small_;
    uint64_t nonempty_ = 0;
    std::vector<Item> heap_;
    std::vector<int> slot_;
};

// A growing array of trivially copyable values that enlarges with
// realloc: large blocks are then moved by remapping pages, not copied.
template <class T>
class GrowingArray {
public:
    GrowingArray() = default;
    GrowingArray(const GrowingArray &) = delete;
    GrowingArray &operator=(const GrowingArray &) = delete;
    ~GrowingArray() { std::free(data_); }

    T *data() { return data_; }
    T &operator[](size_t i) { return data_[i]; }
    size_t size() const { return size_; }
    size_t capacity() const { return cap_; }

    void reserve(size_t cap) {
        if (cap <= cap_) return;
        void *grown = std::realloc(data_, cap * sizeof(T));
        if (grown == nullptr) throw std::bad_alloc();
        data_ = static_cast<T *>(grown);
        cap_ = cap;
    }
    void resize(size_t size) {
        reserve(size);
        size_ = size;
    }
    void push_back(const T &v) {
        if (size_ == cap_) reserve(std::max<size_t>(1024, cap_ + cap_ / 2));
        data_[size_++] = v;
    }

private:
    T *data_ = nullptr;
    size_t size_ = 0, cap_ = 0;
};

// Per-junction lists of active junction neighbours in one pool. Each list
// segment is preceded by a header entry {owner, room}. A list that outgrows
// its room moves to the end of the pool with twice the room; when the pool
// is full, the lists in use are slid down over the abandoned segments and
// the pool grows if less than half of it is free.
class EliminationGraph {
public:
    // Reserves room for each junction's initial connections (j[a].cap).
    explicit EliminationGraph(std::vector<Junction> &junctions) : j_(junctions) {
        size_t total = 0;
        for (size_t a = 1; a < j_.size(); ++a) total += j_[a].cap + 1;
        pool_.resize(total + total / 2 + 1024);
        size_t at = 0;
        for (size_t a = 1; a < j_.size(); ++a) {
            pool_[at] = {static_cast<int>(a), j_[a].cap};
            j_[a].begin = checked(at + 1);
            j_[a].len = 0;
            at += j_[a].cap + 1;
        }
        used_ = at;
    }

    Neighbour *list(int a) { return pool_.data() + j_[a].begin; }

    void append(int a, Neighbour e) {
        Junction &ja = j_[a];
        if (ja.len == ja.cap) relocate(a, std::max(4, 2 * ja.cap));
        pool_[ja.begin + ja.len++] = e;
    }

private:
    // Pool offsets are 32-bit; a larger pool counts as out of memory.
    static uint32_t checked(size_t offset) {
        if (offset > UINT32_MAX) throw std::bad_alloc();
        return static_cast<uint32_t>(offset);
    }

    void relocate(int a, int room) {
        if (used_ + room + 1 > pool_.size()) collect(room + 1);
        Junction &ja = j_[a];
        pool_[used_] = {a, room};
        std::copy(list(a), list(a) + ja.len, pool_.data() + used_ + 1);
        ja.begin = checked(used_ + 1);
        ja.cap = room;
        used_ += room + 1;
    }

    void collect(size_t room) {
        size_t at = 0;
        for (size_t p = 0; p < used_;) {
            int owner = pool_[p].node;
            size_t segment = p + 1, cap = static_cast<size_t>(pool_[p].coef);
            Junction &jo = j_[owner];
            if (jo.begin == segment && jo.len > 0) {
                pool_[at] = {owner, jo.len};
                std::copy(pool_.data() + segment, pool_.data() + segment + jo.len, pool_.data() + at + 1);
                jo.begin = checked(at + 1);
                jo.cap = jo.len;
                at += jo.len + 1;
            }
            p = segment + cap;
        }
        used_ = at;
        if (2 * (used_ + room) + 1024 > pool_.size()) pool_.resize(2 * (used_ + room) + 1024);
    }

    std::vector<Junction> &j_;
    GrowingArray<Neighbour> pool_;
    size_t used_ = 0;
};

// The columns as the ordering produces them: for each step, the node
// numbers and coefficient slots of the eliminated junction's neighbours.
struct RawColumns {
    GrowingArray<int> nodes, coefs;  // entry 0 unused
};

bool valid_node(int node, int node_count) { return node >= 1 && node <= node_count; }

// link_coef[k] = k, or the first earlier link joining the same two nodes.
// Links are bucketed by their lower end node, then each bucket is walked in
// link order with a marker per upper end node.
void find_parallel_links(const Network &net, int node_count, int link_count,
                         std::vector<int> &link_coef) {
    link_coef.assign(link_count + 1, 0);
    std::vector<int> start(node_count + 2, 0);
    for (int k = 1; k <= link_count; ++k) {
        link_coef[k] = k;
        int i = net.links[k].start_node, j = net.links[k].end_node;
        if (valid_node(i, node_count) && valid_node(j, node_count) && i != j)
            ++start[std::min(i, j) + 1];
    }
    for (int u = 1; u <= node_count; ++u) start[u + 1] += start[u];
    std::vector<int> bucket(start[node_count + 1] + 1);
    {
        std::vector<int> fill(start.begin(), start.end());
        for (int k = 1; k <= link_count; ++k) {
            int i = net.links[k].start_node, j = net.links[k].end_node;
            if (valid_node(i, node_count) && valid_node(j, node_count) && i != j)
                bucket[fill[std::min(i, j)]++] = k;
        }
    }
    std::vector<int> seen(node_count + 1, 0), first(node_count + 1, 0);
    for (int u = 1; u <= node_count; ++u) {
        for (int b = start[u]; b < start[u + 1]; ++b) {
            int k = bucket[b];
            int v = std::max(net.links[k].start_node, net.links[k].end_node);
            if (seen[v] != u) {
                seen[v] = u;
                first[v] = k;
            } else {
                link_coef[k] = first[v];
            }
        }
    }
}

// Minimum-degree ordering with symbolic fill-in. Fills node_order, node_row,
// coef_count and col_start; cols receives each column's entries as node
// numbers, unsorted.
void order_junctions(const Network &net, int node_count, int junctions, int link_count,
                     SparseState &s, RawColumns &cols) {
    const int n = junctions;
    // Distinct connections left after parallel links are removed; cap
    // counts the junction-to-junction ones (plus some room).
    std::vector<Junction> j(n + 1);
    for (int k = 1; k <= link_count; ++k) {
        if (s.link_coef[k] != k) continue;
        int a = net.links[k].start_node, b = net.links[k].end_node;
        if (!valid_node(a, node_count) || !valid_node(b, node_count) || a == b) continue;
        bool ja = a <= n, jb = b <= n;
        if (ja && jb) {
            ++j[a].cap;
            ++j[b].cap;
        }
        if (ja) ++j[a].degree;
        if (jb) ++j[b].degree;
    }
    for (int a = 1; a <= n; ++a) {
        j[a].cap += 1;
        j[a].position = a;
    }
    EliminationGraph graph(j);
    for (int k = 1; k <= link_count; ++k) {
        if (s.link_coef[k] != k) continue;
        int a = net.links[k].start_node, b = net.links[k].end_node;
        if (a == b || a < 1 || b < 1 || a > n || b > n) continue;
        graph.append(a, {b, k});
        graph.append(b, {a, k});
    }
    JunctionQueue queue(n);
    for (int a = 1; a <= n; ++a) queue.add(a, j[a].degree, a);

    std::vector<int> &order = s.node_order;
    std::vector<Neighbour> nb;
    s.col_start.assign(n + 2, 0);
    s.col_start[1] = 1;
    cols.nodes.reserve(2 * static_cast<size_t>(link_count) + 2);
    cols.coefs.reserve(2 * static_cast<size_t>(link_count) + 2);
    cols.nodes.push_back(0);
    cols.coefs.push_back(0);
    s.coef_count = link_count;

    // The swap of positions is done first: it does not affect the
    // elimination itself, and afterwards the junctions still waiting are
    // exactly those at positions above k. Lists may still name eliminated
    // junctions; they are skipped, and dropped whenever a list is scanned.
    for (int k = 1; k <= n; ++k) {
        auto [least_degree, least_position] = queue.smallest(k);
        int m = least_degree < n ? least_position : n;
        int q = order[m];
        queue.remove(q, j[q].degree, m);
        int moved = 0;
        if (m != k) {
            moved = order[k];
            queue.remove(moved, j[moved].degree, k);
            order[m] = moved;
            j[moved].position = m;
            order[k] = q;
            j[q].position = k;
        }

        // q's active neighbours, newest connection first.
        nb.clear();
        const Neighbour *ql = graph.list(q);
        for (int t = j[q].len - 1; t >= 0; --t)
            if (j[ql[t].node].position > k) nb.push_back(ql[t]);
        j[q].len = 0;
        const int d = static_cast<int>(nb.size());
        for (const Neighbour &e : nb)
            if (e.node != moved) queue.remove(e.node, j[e.node].degree, j[e.node].position);

        // Column k of the factor holds exactly these neighbours, the clique
        // that this step leaves behind.
        for (const Neighbour &e : nb) {
            cols.nodes.push_back(e.node);
            cols.coefs.push_back(e.coef);
        }
        s.col_start[k + 1] = s.col_start[k] + d;

        // No fill-in when q's neighbours are already pairwise connected.
        // Sufficient test: the newest clique holding q has d + 1 members.
        // Those members are all still active (the first of them to go
        // would have had at least two active neighbours, q among them, and
        // given q a newer clique), so the clique is q and its neighbours.
        bool joined = d <= 1;
        if (!joined && j[q].clique != 0) {
            int c = j[q].clique;
            joined = s.col_start[c + 1] - s.col_start[c] == d + 1;
        }
        if (joined) {
            for (const Neighbour &e : nb) --j[e.node].degree;
        } else {
            for (const Neighbour &e : nb) j[e.node].step = k;
            for (int t = 0; t < d; ++t) {
                int a = nb[t].node;
                Junction &ja = j[a];
                --ja.degree;
                // Drop eliminated junctions from a's list, mark a's other
                // neighbours and count those in q's list. Junctions before
                // a in q's list are joined to a by now, so a needs no
                // fill-in when it is joined to all d - 1 others. A stale
                // mark == a is harmless: active junctions never lose a
                // connection.
                Neighbour *al = graph.list(a);
                int len = ja.len, w = 0, joined_to = 0;
                for (int r = 0; r < len; ++r) {
                    Junction &jc = j[al[r].node];
                    if (jc.position <= k) continue;
                    al[w++] = al[r];
                    jc.mark = a;
                    joined_to += jc.step == k;
                }
                ja.len = w;
                if (joined_to == d - 1) continue;
                for (int u = t + 1; u < d; ++u) {
                    int b = nb[u].node;
                    if (j[b].mark == a) continue;
                    if (s.coef_count == INT_MAX) throw std::bad_alloc();  // too many fill-ins
                    int coef = ++s.coef_count;
                    graph.append(a, {b, coef});
                    graph.append(b, {a, coef});
                    ++j[a].degree;
                    ++j[b].degree;
                }
            }
        }
        for (const Neighbour &e : nb) {
            if (d >= 2) j[e.node].clique = k;
            if (e.node != moved) queue.add(e.node, j[e.node].degree, j[e.node].position);
        }
        if (moved != 0) queue.add(moved, j[moved].degree, m);
    }
    for (int k = 1; k <= n; ++k) s.node_row[order[k]] = k;
}

// Stores the columns with rows in place of node numbers, each column's rows
// ascending and each entry keeping its coefficient slot.
void sort_columns(int junctions, RawColumns &cols, SparseState &s) {
    const size_t stored = cols.nodes.size() - 1;
    s.row_index.assign(stored + 2, 0);
    s.entry_coef.assign(stored + 2, 0);
    std::vector<uint64_t> col;
    for (int j = 1; j <= junctions; ++j) {
        int b = s.col_start[j], e = s.col_start[j + 1];
        if (e - b == 1) {
            s.row_index[b] = s.node_row[cols.nodes[b]];
            s.entry_coef[b] = cols.coefs[b];
            continue;
        }
        col.clear();
        for (int p = b; p < e; ++p)
            col.push_back((static_cast<uint64_t>(s.node_row[cols.nodes[p]]) << 32) |
                          static_cast<uint32_t>(cols.coefs[p]));
        std::sort(col.begin(), col.end());
        for (int p = b; p < e; ++p) {
            s.row_index[p] = static_cast<int>(col[p - b] >> 32);
            s.entry_coef[p] = static_cast<int>(col[p - b] & 0xffffffffu);
        }
    }
}

// Every link at each end node, newest first. Each node's list occupies
// consecutive pool entries.
void build_link_lists(const Network &net, int node_count, int link_count, SparseState &s) {
    std::vector<int> start(node_count + 2, 0);
    for (int k = 1; k <= link_count; ++k) {
        int i = net.links[k].start_node, j = net.links[k].end_node;
        if (!valid_node(i, node_count) || !valid_node(j, node_count)) continue;
        ++start[i + 1];
        ++start[j + 1];
    }
    start[1] = 1;
    for (int i = 1; i <= node_count; ++i) start[i + 1] += start[i];
    s.adj_pool.assign(start[node_count + 1], AdjEntry{});
    s.adj_head.assign(node_count + 1, 0);
    for (int i = 1; i <= node_count; ++i) {
        if (start[i] == start[i + 1]) continue;
        s.adj_head[i] = start[i];
        for (int e = start[i]; e + 1 < start[i + 1]; ++e) s.adj_pool[e].next = e + 1;
    }
    for (int k = link_count; k >= 1; --k) {
        int i = net.links[k].start_node, j = net.links[k].end_node;
        if (!valid_node(i, node_count) || !valid_node(j, node_count)) continue;
        s.adj_pool[start[i]].neighbour = j;
        s.adj_pool[start[i]++].coef = k;
        s.adj_pool[start[j]].neighbour = i;
        s.adj_pool[start[j]++].coef = k;
    }
}

// Supernodes of the column structure, and whether the numeric phase works
// on them: when at least half of the stored entries lie in supernodes of 8
// or more columns.
void find_supernodes(int n, SparseState &s) {
    s.super_start.clear();
    s.column_super.assign(n + 1, 0);
    auto count = [&](int j) { return s.col_start[j + 1] - s.col_start[j]; };
    long long wide_entries = 0;
    int largest_rows = 0, widest = 0;
    for (int f = 1; f <= n;) {
        int l = f;
        while (l < n && l - f + 1 < SUPERNODE_MAX_WIDTH && count(l) == count(l + 1) + 1 &&
               s.row_index[s.col_start[l]] == l + 1)
            ++l;
        const int id = static_cast<int>(s.super_start.size());
        s.super_start.push_back(f);
        for (int j = f; j <= l; ++j) s.column_super[j] = id;
        const int w = l - f + 1;
        if (w >= 8) wide_entries += s.col_start[l + 1] - s.col_start[f];
        largest_rows = std::max(largest_rows, w + count(l));
        widest = std::max(widest, w);
        f = l + 1;
    }
    const int supers = static_cast<int>(s.super_start.size());
    s.super_start.push_back(n + 1);
    const long long stored = s.col_start[n + 1] - 1;
    s.use_supernodes = stored > 0 && 2 * wide_entries >= stored;
    if (!s.use_supernodes) {
        std::vector<int>().swap(s.super_start);
        std::vector<int>().swap(s.column_super);
        return;
    }
    s.block.assign(static_cast<size_t>(largest_rows) * static_cast<size_t>(widest), 0.0);
    s.widest = widest;
    // Row places by row (n + 1), then room for one supernode's row places.
    s.row_place.assign(static_cast<size_t>(n) + 1 + static_cast<size_t>(largest_rows), 0);
    s.super_next.assign(supers + 1, 0);
    s.super_row.assign(supers + 1, 0);
}

void allocate_chains(const SparseState &s, int junctions) {
    s.col_accum.assign(junctions + 1, 0.0);
    s.chain_next.assign(junctions + 1, 0);
    s.chain_first.assign(junctions + 1, 0);
    s.accum_dirty = false;
}

void build_structure(const Network &net, SparseState &s) {
    const int node_count = std::max(0, net.node_count);
    const int junctions = std::clamp(net.junction_count, 0, node_count);
    const int link_count =
        std::clamp(net.link_count, 0, std::max(0, static_cast<int>(net.links.size()) - 1));

    s.node_order.resize(node_count + 1);
    s.node_row.resize(node_count + 1);
    for (int i = 0; i <= node_count; ++i) s.node_order[i] = s.node_row[i] = i;
    find_parallel_links(net, node_count, link_count, s.link_coef);
    {
        RawColumns cols;
        order_junctions(net, node_count, junctions, link_count, s, cols);
        sort_columns(junctions, cols, s);
    }
    find_supernodes(junctions, s);
    build_link_lists(net, node_count, link_count, s);

    int stored = s.col_start[junctions + 1] - 1;
    s.factor.assign(stored + 1, 0.0);
    if (junctions >= SPLIT_MIN_COLUMNS) plan_column_split(s, junctions, engine_thread_count());
    if (stored >= BLOCK_SPLIT_MIN_ENTRIES) plan_block_split(s, engine_thread_count());
    // The chained factorisation's work space; the factorisation on several
    // threads needs none of it.
    if (s.split.threads < 2) allocate_chains(s, junctions);
}

}  // namespace

int sparse_setup(Project &p) {
    SparseState &s = p.sparse;
    sparse_release(s);
    try {
        build_structure(p.net, s);
    } catch (const std::bad_alloc &) {
        sparse_release(s);
        return ERR_MEMORY;
    } catch (const std::length_error &) {
        sparse_release(s);
        return ERR_MEMORY;
    }
    s.ready = true;
    return 0;
}

namespace {

// Left-looking factorisation, column by column, of the values in lval
// (entry order) and diag, in place. chain_next[j] starts the chain of the
// columns whose next unused entry lies in row j; chain_first[k] is that
// entry's position in column k. Returns 0 or the position of the first
// pivot that is not positive or not a finite number.
int factor_columns(const SparseState &s, int n, double *__restrict diag, double *__restrict lval) {
    const int *__restrict col_start = s.col_start.data();
    const int *__restrict row_index = s.row_index.data();
    double *__restrict col_accum = s.col_accum.data();
    int *__restrict chain_next = s.chain_next.data();
    int *__restrict chain_first = s.chain_first.data();
    // A factorisation that ran to its end leaves the accumulator cleared
    // (each column clears what it used); one that stopped at a bad pivot
    // may not. chain_first is always set before it is read.
    if (s.accum_dirty) std::fill(col_accum, col_accum + n + 1, 0.0);
    s.accum_dirty = true;
    std::fill(chain_next, chain_next + n + 1, 0);
    for (int j = 1; j <= n; ++j) {
        double sum = 0.0;
        for (int k = chain_next[j]; k != 0;) {
            int successor = chain_next[k];
            int f = chain_first[k];
            double l = lval[f];
            sum += l * l;
            int end = col_start[k + 1];
            if (f + 1 < end) {
                chain_first[k] = f + 1;
                int r = row_index[f + 1];
                chain_next[k] = chain_next[r];
                chain_next[r] = k;
                for (int i = f + 1; i < end; ++i) col_accum[row_index[i]] += lval[i] * l;
            }
            k = successor;
        }
        // Not positive definite, or a value that is not a finite number
        // reached the matrix: either way this pivot cannot be used.
        double d = diag[j] - sum;
        if (!(d > 0.0) || d == HUGE_VAL) return j;
        double pivot = std::sqrt(d);
        diag[j] = pivot;
        int b = col_start[j], e = col_start[j + 1];
        if (b < e) {
            chain_first[j] = b;
            int r = row_index[b];
            chain_next[j] = chain_next[r];
            chain_next[r] = j;
            for (int i = b; i < e; ++i) {
                int row = row_index[i];
                lval[i] = (lval[i] - col_accum[row]) / pivot;
                col_accum[row] = 0.0;
            }
        }
    }
    s.accum_dirty = false;
    return 0;
}

}  // namespace

int sparse_solve(const SparseState &s, int n, double *diag, double *offdiag, double *rhs) {
    if (n <= 0) return 0;
    if (!s.ready || static_cast<int>(s.col_start.size()) != n + 2 ||
        static_cast<int>(s.factor.size()) < s.col_start[n + 1])
        return -ERR_MEMORY;
    const bool split = !s.use_supernodes && s.split.threads >= 2;
    if (!split && (static_cast<int>(s.col_accum.size()) < n + 1 || static_cast<int>(s.chain_next.size()) < n + 1 ||
                   static_cast<int>(s.chain_first.size()) < n + 1)) {
        try {
            allocate_chains(s, n);
        } catch (const std::bad_alloc &) {
            return -ERR_MEMORY;
        }
    }

    // None of these arrays overlap (the caller's three are its own).
    const int *__restrict col_start = s.col_start.data();
    const int *__restrict row_index = s.row_index.data();
    const int *__restrict entry_coef = s.entry_coef.data();
    double *__restrict lval = s.factor.data();
    const int stored_end = col_start[n + 1];

    // The factor is built in entry order, which keeps each column's values
    // contiguous; it goes back to the caller's slots once complete.
    if (split) {
        // Several threads; each column comes from the slots and goes back
        // to them as it is finished.
        try {
            return solve_columns_split(s, diag, offdiag, rhs, lval);
        } catch (const std::bad_alloc &) {
            return -ERR_MEMORY;
        }
    } else if (s.use_supernodes && s.block_split.threads >= 2) {
        // Blocks on several threads, and the copies shared out. The
        // substitutions stay on one thread: on a meshed network most of the
        // factor lies in the rows above the cut.
        const int threads = s.block_split.threads;
        try {
            split_range(threads, 1, stored_end, [&](int b, int e) {
                for (int p = b; p < e; ++p) lval[p] = offdiag[entry_coef[p]];
            });
            if (int bad = factor_supernodes_split(s, diag, lval)) return bad;
            split_range(threads, 1, stored_end, [&](int b, int e) {
                for (int p = b; p < e; ++p) offdiag[entry_coef[p]] = lval[p];
            });
        } catch (const std::bad_alloc &) {
            return -ERR_MEMORY;
        }
    } else {
        for (int p = 1; p < stored_end; ++p) lval[p] = offdiag[entry_coef[p]];
        int bad = s.use_supernodes ? factor_supernodes(s, diag, lval) : factor_columns(s, n, diag, lval);
        if (bad) return bad;
        for (int p = 1; p < stored_end; ++p) offdiag[entry_coef[p]] = lval[p];
    }

    // Forward substitution with L, then back substitution with L transposed.
    for (int j = 1; j <= n; ++j) {
        double x = rhs[j] / diag[j];
        rhs[j] = x;
        for (int i = col_start[j]; i < col_start[j + 1]; ++i) rhs[row_index[i]] -= lval[i] * x;
    }
    for (int j = n; j >= 1; --j) {
        double t = 0.0;
        for (int i = col_start[j]; i < col_start[j + 1]; ++i) t += lval[i] * rhs[row_index[i]];
        rhs[j] = (rhs[j] - t) / diag[j];
    }
    return 0;
}

void sparse_release(SparseState &s) { s = SparseState{}; }

}  // namespace aq
