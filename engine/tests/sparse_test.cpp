// Tests of the junction-head solver: the minimum-degree ordering against a
// literal, slow implementation of the elimination rule, hand-traced small
// networks, and the numeric factorisation against dense elimination.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "project.h"
#include "sparse.h"
#include "support/topology.h"

namespace aq {
namespace {

using aq_test::Topology;

// Two routes build the elimination structure of the same small network: sparse_setup fills the
// SparseState inside a Project, and slow_setup builds a Structure with the same numbering.
// expect_same_structure compares the two array by array on generated networks, and hand-written
// cases fix the expected numbers independently of both. The numeric tests need a finished setup
// first, because make_system places its values through node_row and link_coef. sparse_solve then
// works in place on those values, and its answers are checked against dense routines that know
// nothing of the ordering. Nodes, links, rows and slots count from 1 throughout, with junctions
// numbered before tanks.
std::unique_ptr<Project> make_project(const Topology &t) { return aq_test::project_of(t); }

// The check on sparse_setup does not end the test, so the project is returned even after a
// failure. A test that has to stop there calls make_project and asserts on sparse_setup itself.
std::unique_ptr<Project> set_up(const Topology &t) {
    auto p = make_project(t);
    EXPECT_EQ(sparse_setup(*p), 0);
    return p;
}

// ---------------------------------------------------------------------------
// The elimination rule written out step by step with linked adjacency
// lists, a full scan for the minimum degree and a linear search for existing
// connections. Slow, but easy to check line by line against the rule.

struct Structure {
    // node_order maps an elimination position to a node and node_row maps the node back to its
    // position. link_coef gives the coefficient slot of a link. Element 0 of these arrays is a
    // filler that keeps the indices 1-based.
    std::vector<int> node_order, node_row, link_coef;
    int coef_count = 0;
    // Column c holds the entries from col_start[c] up to but not including col_start[c + 1],
    // strictly below the diagonal. row_index gives the row of an entry and entry_coef the slot its
    // value lives in.
    std::vector<int> col_start, row_index, entry_coef;
    std::vector<std::vector<std::pair<int, int>>> lists;  // per node: (neighbour, link), in list order
};

// Works in five stages: build the adjacency lists with parallel links merged, eliminate junctions
// one at a time while adding fill-ins, invert the order, lay out the columns, and finally rebuild
// the plain link lists. The lists used for elimination gain fill-in entries on the way, which is
// why the last stage starts from the links again.
Structure slow_setup(const Topology &t) {
    const int nn = t.nodes(), nj = t.junctions, nl = static_cast<int>(t.links.size());
    struct Entry {
        int neighbour, coef, next;
    };
    // Entry 0 is a dummy, so index 0 can serve as the end-of-list mark in both head and next.
    std::vector<Entry> pool(1, Entry{0, 0, 0});
    std::vector<int> head(nn + 1, 0);
    // Puts the new entry at the front, so a walk from head meets the newest entry first. The
    // numbering of fill-ins depends on this order.
    auto push = [&](int node, int neighbour, int coef) {
        pool.push_back(Entry{neighbour, coef, head[node]});
        head[node] = static_cast<int>(pool.size()) - 1;
    };
    Structure s;
    s.link_coef.assign(nl + 1, 0);
    // A link that repeats an existing pair, in either direction, takes over the slot of the first
    // link. With links 1-2, 2-1, 1-2, the second finds entry 1 in the list of node 2 and the third
    // finds node 2 behind a placeholder in the list of node 1, so all three get slot 1.
    for (int k = 1; k <= nl; ++k) {
        int i = t.links[k - 1].first, j = t.links[k - 1].second;
        int found = 0;
        for (int e = head[i]; e != 0; e = pool[e].next)
            if (pool[e].neighbour == j) {
                found = e;
                break;
            }
        s.link_coef[k] = found ? pool[found].coef : k;
        // A repeated link is entered with neighbour 0, a placeholder that matches no real node in
        // the search above.
        push(i, found ? 0 : j, k);
        push(j, found ? 0 : i, k);
    }
    // Unlinks the placeholders so that parallel links count once in a degree. The pointer refers
    // to the field that leads to the current entry and stays put after a removal, so several
    // placeholders in a row are all dropped. It may point into pool, which therefore must not grow
    // during this loop.
    for (int i = 1; i <= nn; ++i) {
        int *link = &head[i];
        while (*link != 0) {
            if (pool[*link].neighbour == 0)
                *link = pool[*link].next;
            else
                link = &pool[*link].next;
        }
    }
    // A junction's degree includes its tank neighbours, but the tanks themselves keep degree 0.
    // The elimination below reads a degree of 0 as a node that takes no part.
    std::vector<int> degree(nn + 1, 0);
    for (int i = 1; i <= nj; ++i)
        for (int e = head[i]; e != 0; e = pool[e].next) ++degree[i];
    // Fill-ins are numbered from nl + 1. Slots of repeated links and of links to tanks stay
    // counted although no column entry refers to them.
    s.coef_count = nl;
    s.node_order.resize(nn + 1);
    s.node_row.resize(nn + 1);
    for (int i = 0; i <= nn; ++i) s.node_order[i] = s.node_row[i] = i;
    auto connected = [&](int a, int b) {
        for (int e = head[a]; e != 0; e = pool[e].next)
            if (pool[e].neighbour == b) return true;
        return false;
    };
    for (int k = 1; k <= nj; ++k) {
        // The search starts from degree nj at the last position and accepts only strictly smaller
        // degrees. Ties therefore go to the earliest position, and if no remaining degree is below
        // nj the last position is chosen. With two junctions of degree 3 each, neither is below 2,
        // so position 2 goes first.
        int best_value = nj, best_position = nj;
        for (int pos = k; pos <= nj; ++pos) {
            if (degree[s.node_order[pos]] < best_value) {
                best_value = degree[s.node_order[pos]];
                best_position = pos;
            }
        }
        int m = best_position, q = s.node_order[m];
        // Joins the remaining neighbours of q pairwise. New entries go to the front of the lists
        // of a and b, not of q, and entries are addressed by index, so growing pool does not
        // disturb this walk.
        for (int e = head[q]; e != 0; e = pool[e].next) {
            int a = pool[e].neighbour;
            // Skips tanks and junctions already eliminated; both have degree 0.
            if (degree[a] <= 0) continue;
            --degree[a];
            // Starting after e visits each pair once. In the cycle 1-2, 2-3, 3-4, 4-1 the list of
            // junction 1 is 4, 2, so a is 4 and b is 2, and their missing connection becomes slot
            // 5.
            for (int f = pool[e].next; f != 0; f = pool[f].next) {
                int b = pool[f].neighbour;
                if (degree[b] <= 0 || connected(a, b)) continue;
                ++s.coef_count;
                push(a, b, s.coef_count);
                push(b, a, s.coef_count);
                ++degree[a];
                ++degree[b];
            }
        }
        // The node that stood at position k moves to m, so later ties are decided by these
        // shuffled positions and not by node numbers.
        std::swap(s.node_order[m], s.node_order[k]);
        // Marks q as eliminated even when tank links kept its degree above 0.
        degree[q] = 0;
    }
    // The inverse is built only once all swaps are done. Tanks were not moved and keep their own
    // number as row.
    for (int k = 1; k <= nj; ++k) s.node_row[s.node_order[k]] = k;

    // Columns in list order, then sorted by transposing twice.
    std::vector<int> col_start(nj + 2, 0), rows(1, 0), coefs(1, 0);
    col_start[1] = 1;
    // Keeps neighbours in later rows only, which stores each symmetric pair once, in the column
    // eliminated first. Rows beyond nj are tanks and have no place in the matrix.
    for (int i = 1; i <= nj; ++i) {
        int stored = 0;
        for (int e = head[s.node_order[i]]; e != 0; e = pool[e].next) {
            int r = s.node_row[pool[e].neighbour];
            if (r > i && r <= nj) {
                rows.push_back(r);
                coefs.push_back(pool[e].coef);
                ++stored;
            }
        }
        col_start[i + 1] = col_start[i] + stored;
    }
    int total = col_start[nj + 1] - 1;
    std::vector<int> row_start(nj + 2, 0), t_col(total + 1), t_coef(total + 1);
    // Counts the entries of each row first; the next block turns the counts into start positions.
    // Counts of 2, 0, 3 for rows 1 to 3 become starts 1, 3, 3, with the end at 6.
    for (int p = 1; p <= total; ++p) ++row_start[rows[p]];
    {
        int at = 1;
        for (int r = 1; r <= nj; ++r) {
            int c = row_start[r];
            row_start[r] = at;
            at += c;
        }
        row_start[nj + 1] = at;
    }
    {
        // Visiting columns in ascending order leaves the column numbers ascending within each row.
        // The cursor is a copy because row_start is read again in the second transpose.
        std::vector<int> cursor(row_start);
        for (int c = 1; c <= nj; ++c)
            for (int p = col_start[c]; p < col_start[c + 1]; ++p) {
                int at = cursor[rows[p]]++;
                t_col[at] = c;
                t_coef[at] = coefs[p];
            }
    }
    s.col_start = col_start;
    s.row_index.assign(total + 1, 0);
    s.entry_coef.assign(total + 1, 0);
    {
        // Visiting rows in ascending order now leaves the rows ascending within each column. The
        // number of entries per column has not changed, so the existing col_start still fits.
        std::vector<int> cursor(col_start);
        for (int r = 1; r <= nj; ++r)
            for (int p = row_start[r]; p < row_start[r + 1]; ++p) {
                int at = cursor[t_col[p]]++;
                s.row_index[at] = r;
                s.entry_coef[at] = t_coef[p];
            }
    }

    // The surviving lists: every link at both ends, newest first.
    std::fill(head.begin(), head.end(), 0);
    // In these lists the coef field holds the link number, not the slot, and parallel links appear
    // separately under their real neighbour.
    pool.assign(1, Entry{0, 0, 0});
    for (int k = 1; k <= nl; ++k) {
        push(t.links[k - 1].first, t.links[k - 1].second, k);
        push(t.links[k - 1].second, t.links[k - 1].first, k);
    }
    s.lists.resize(nn + 1);
    for (int i = 1; i <= nn; ++i)
        for (int e = head[i]; e != 0; e = pool[e].next)
            s.lists[i].emplace_back(pool[e].neighbour, pool[e].coef);
    return s;
}

// Follows the solver's list from adj_head through next until index 0 and returns it in the form of
// Structure::lists.
std::vector<std::pair<int, int>> list_of(const SparseState &s, int node) {
    std::vector<std::pair<int, int>> out;
    for (int e = s.adj_head[node]; e != 0; e = s.adj_pool[e].next)
        out.emplace_back(s.adj_pool[e].neighbour, s.adj_pool[e].coef);
    return out;
}

// Limits a comparison to the leading n elements, so a longer array is judged only by its used
// part. The minimum keeps the range valid if the array is shorter, and the comparison then fails
// on size.
std::vector<int> head_of(const std::vector<int> &v, size_t n) {
    return std::vector<int>(v.begin(), v.begin() + std::min(n, v.size()));
}

// The order is compared first because rows, slots and columns all follow from it, so the first
// failure reported is the one nearest the cause. A failed assertion leaves only this function; a
// caller that wants to stop has to ask HasFatalFailure.
void expect_same_structure(const Topology &t, const std::string &label) {
    SCOPED_TRACE(label);
    Structure want = slow_setup(t);
    auto p = set_up(t);
    const SparseState &s = p->sparse;
    const int nj = t.junctions;
    ASSERT_EQ(s.node_order, want.node_order);
    ASSERT_EQ(s.node_row, want.node_row);
    ASSERT_EQ(s.link_coef, want.link_coef);
    ASSERT_EQ(s.coef_count, want.coef_count);
    ASSERT_EQ(s.col_start, want.col_start);
    // The end of the last column equals the number of stored entries plus one, which covers the
    // unused element 0 as well.
    size_t stored = static_cast<size_t>(want.col_start[nj + 1]);
    ASSERT_EQ(head_of(s.row_index, stored), want.row_index);
    ASSERT_EQ(head_of(s.entry_coef, stored), want.entry_coef);
    for (int i = 1; i <= t.nodes(); ++i) ASSERT_EQ(list_of(s, i), want.lists[i]) << "node " << i;
}

// ---------------------------------------------------------------------------
// Random topologies of several kinds.

enum class Shape { sparse, dense, grid, tank_heavy };

// Fixes the node counts, draws the junction links for the shape, then adds tank links, lone
// junctions and parallel links, and shuffles. Every draw comes from the caller's generator, so one
// more or one fewer draw changes all later networks of the same test.
Topology random_topology(std::mt19937 &rng, Shape shape) {
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
    Topology t;
    switch (shape) {
    case Shape::sparse: t.junctions = uniform(1, 150); t.tanks = uniform(0, 4); break;
    case Shape::dense: t.junctions = uniform(1, 14); t.tanks = uniform(0, 3); break;
    case Shape::grid: t.junctions = uniform(2, 12) * uniform(2, 12); t.tanks = uniform(1, 3); break;
    case Shape::tank_heavy: t.junctions = uniform(1, 10); t.tanks = uniform(4, 12); break;
    }
    const int nj = t.junctions, nn = t.nodes();
    // Drops links from a node to itself and flips about half of the rest, so that parallel links
    // also meet in opposite directions.
    auto add = [&](int a, int b) {
        if (a == b) return;
        if (chance(0.5)) std::swap(a, b);
        t.links.emplace_back(a, b);
    };
    auto any_node = [&] { return uniform(1, nn); };
    auto any_junction = [&] { return uniform(1, nj); };
    switch (shape) {
    case Shape::sparse:
        for (int i = 2; i <= nj; ++i)
            if (!chance(0.05)) add(uniform(std::max(1, i - 20), i - 1), i);  // a forest
        for (int e = uniform(0, nj / 3 + 1); e > 0; --e) add(any_junction(), any_junction());
        break;
    case Shape::dense:
        for (int a = 1; a <= nj; ++a)
            for (int b = a + 1; b <= nj; ++b)
                if (chance(0.6)) add(a, b);
        break;
    case Shape::grid: {
        // The width is drawn independently of the junction count, so the last row may be
        // incomplete. Six junctions with width 4 give the rows 1-2-3-4 and 5-6, joined by 1-5 and
        // 2-6; a width of at least nj gives a plain chain.
        int side = uniform(2, 12);
        for (int i = 1; i <= nj; ++i) {
            if (i % side != 0 && i + 1 <= nj) add(i, i + 1);
            if (i + side <= nj) add(i, i + side);
        }
        break;
    }
    case Shape::tank_heavy:
        for (int a = 1; a <= nj; ++a)
            for (int b = a + 1; b <= nj; ++b)
                if (chance(0.4)) add(a, b);
        for (int a = 1; a <= nj; ++a)
            for (int tk = nj + 1; tk <= nn; ++tk)
                if (chance(0.7)) add(a, tk);
        break;
    }
    // Tanks and reservoirs, some junctions joined only to a tank, links
    // between tanks, then parallel groups (either direction, some triples).
    for (int tk = nj + 1; tk <= nn; ++tk) {
        // The same junction can be drawn twice, which gives parallel links to a tank. The next
        // line may draw the tank itself, and add then ignores it.
        for (int e = uniform(1, 3); e > 0; --e) add(tk, any_junction());
        if (chance(0.3)) add(tk, any_node());
    }
    // Needs a tank to attach to. All links of the chosen junction are removed before the new one
    // is added, and a later round may cut off another junction or the same one again.
    if (t.tanks > 0 && nj > 1 && chance(0.5)) {
        for (int e = uniform(1, 3); e > 0; --e) {
            int lone = any_junction();
            std::erase_if(t.links, [&](const std::pair<int, int> &l) {
                return l.first == lone || l.second == lone;
            });
            add(lone, uniform(nj + 1, nn));
        }
    }
    // The count is taken before duplicates are added, so copies are drawn from the original links
    // only. Ten links give three rounds and at most six copies; with none, the loop is skipped
    // because there would be no valid index to draw.
    size_t plain = t.links.size();
    for (size_t e = 0; plain > 0 && e < plain / 4 + 1; ++e) {
        auto l = t.links[uniform(0, static_cast<int>(plain) - 1)];
        add(l.first, l.second);
        if (chance(0.3)) add(l.second, l.first);
    }
    // Link numbers decide which of several parallel links owns the slot and in what order
    // neighbours are met, so the shuffle varies both.
    std::shuffle(t.links.begin(), t.links.end(), rng);
    return t;
}

TEST(SparseOrdering, MatchesTheStepByStepRuleOnRandomNetworks) {
    std::mt19937 rng(20240611);
    const std::pair<Shape, const char *> shapes[] = {
        {Shape::sparse, "sparse"}, {Shape::dense, "dense"},
        {Shape::grid, "grid"}, {Shape::tank_heavy, "tank-heavy"}};
    for (const auto &[shape, name] : shapes) {
        for (int trial = 0; trial < 150; ++trial) {
            Topology t = random_topology(rng, shape);
            expect_same_structure(t, std::string(name) + " #" + std::to_string(trial));
            // Stops at the first network that differs, since the assertions inside the helper do
            // not end this loop.
            if (HasFatalFailure()) return;
        }
    }
}

TEST(SparseOrdering, MatchesTheStepByStepRuleOnLargerNetworks) {
    // A 40 x 40 grid, a long tree with local loops and a tree with long
    // loops: large fill-ins and many ties between equal degrees.
    std::mt19937 rng(7);
    std::vector<std::pair<std::string, Topology>> cases;
    {
        Topology t;
        t.junctions = 1600;
        t.tanks = 2;
        const int side = 40;
        // The two tanks hang on opposite corners of the grid, at junctions 1 and 1600.
        t.links.emplace_back(1601, 1);
        for (int i = 1; i <= 1600; ++i) {
            if (i % side != 0) t.links.emplace_back(i, i + 1);
            if (i + side <= 1600) t.links.emplace_back(i + side, i);
        }
        t.links.emplace_back(1600, 1602);
        cases.emplace_back("grid 40x40", t);
    }
    for (int loops : {1, 1000}) {
        Topology t;
        t.junctions = 2000;
        t.tanks = 1;
        t.links.emplace_back(2001, 1);
        for (int i = 2; i <= 2000; ++i)
            t.links.emplace_back(std::uniform_int_distribution<int>(std::max(1, i - 30), i - 1)(rng), i);
        for (int e = 0; e < 200; ++e) {
            int a = std::uniform_int_distribution<int>(1, 2000)(rng);
            // The offset is a multiple of 3: at most 3 junctions away for the first network, up to
            // 3000 for the second. The clamp brings targets outside the network back to junction 1
            // or 2000, and a link that would then join a junction to itself is left out.
            int b = std::clamp(a + std::uniform_int_distribution<int>(-loops, loops)(rng) * 3, 1, 2000);
            if (a != b) t.links.emplace_back(a, b);
        }
        cases.emplace_back("tree with loops of span " + std::to_string(loops), t);
    }
    // Dense graphs: degrees far above 64, many of them equal.
    for (int nj : {90, 160}) {
        Topology t;
        t.junctions = nj;
        t.tanks = 3;
        for (int a = 1; a <= nj; ++a)
            for (int b = a + 1; b <= nj; ++b)
                if (std::uniform_int_distribution<int>(0, 9)(rng) < 6) t.links.emplace_back(a, b);
        for (int a = 1; a <= nj; a += 7) t.links.emplace_back(a, nj + 1 + a % 3);
        cases.emplace_back("dense graph of " + std::to_string(nj), t);
    }
    for (const auto &[name, t] : cases) expect_same_structure(t, name);
}

// ---------------------------------------------------------------------------
// Hand-traced networks.

// Links written "a-b c-d ...", links numbered from 1 in that order.
Topology topology(int junctions, int tanks, const std::string &links) {
    Topology t{junctions, tanks, {}};
    std::istringstream in(links);
    int a = 0, b = 0;
    char dash = 0;
    while (in >> a >> dash >> b) t.links.emplace_back(a, b);
    return t;
}

// Columns written "row:slot row:slot | row:slot | ..." from column 1 on.
std::vector<std::vector<std::pair<int, int>>> columns(const std::string &text) {
    // One column exists from the start and each bar opens another, so nj columns take nj - 1 bars.
    // The text "2:1 | 3:4 |" means three columns with the last one empty, and an empty text is the
    // single empty column of a one-junction network.
    std::vector<std::vector<std::pair<int, int>>> out(1);
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        if (word == "|") {
            out.emplace_back();
            continue;
        }
        size_t colon = word.find(':');
        out.back().emplace_back(std::stoi(word.substr(0, colon)), std::stoi(word.substr(colon + 1)));
    }
    return out;
}

std::vector<int> numbers(const std::string &text) {
    std::vector<int> out;
    std::istringstream in(text);
    int v = 0;
    while (in >> v) out.push_back(v);
    return out;
}

struct HandCase {
    const char *name;
    Topology topology;
    std::string link_coef;   // links 1 .. n
    std::string node_order;  // positions 1 .. junctions
    int coef_count;
    std::string columns;
};

// As an example, take links 1-3, 2-4, 2-5, 3-4 with tanks 4 and 5. The degrees are 1, 2, 2, so
// junction 1 goes first and junction 3 drops to 1. It now precedes junction 2, which gives the
// order 1 3 2. Junction 3 is therefore row 2, and column 1 reads "2:1".
std::vector<HandCase> hand_cases() {
    return {
        {"parallel links share the first link's slot; a tank pair adds nothing",
         topology(3, 2, "1-2 2-1 1-2 2-3 3-4 4-3 4-5"), "1 1 1 4 5 5 7", "1 2 3", 7,
         "2:1 | 3:4 |"},
        {"junction joined only to a tank has degree 1 and an empty column",
         topology(3, 1, "1-3 2-4 3-4"), "1 2 3", "1 2 3", 3, "3:1 | |"},
        {"parallel links to a tank count once in the degree",
         topology(3, 1, "1-3 2-4 4-2 3-4"), "1 2 2 4", "1 2 3", 4, "3:1 | |"},
        {"a junction with two tank links ranks after the junction linked to one",
         topology(3, 2, "1-3 2-4 2-5 3-4"), "1 2 3 4", "1 3 2", 4, "2:1 | |"},
        {"a chain is eliminated in index order",
         topology(5, 1, "1-2 2-3 3-4 4-5 5-6"), "1 2 3 4 5", "1 2 3 4 5", 5,
         "2:1 | 3:2 | 4:3 | 5:4 |"},
        {"single junction with two links takes the last position",
         topology(1, 2, "2-1 1-3"), "1 2", "1", 2, ""},
        {"when no degree is below the junction count the last position goes first",
         topology(2, 4, "1-2 1-3 1-4 2-5 2-6"), "1 2 3 4 5", "2 1", 5, "2:1 |"},
        {"a four-cycle gets one fill-in between the first junction's neighbours",
         topology(4, 0, "1-2 2-3 3-4 4-1"), "1 2 3 4", "1 2 3 4", 5,
         "2:1 4:4 | 3:2 4:5 | 4:3 |"},
        {"fill-ins are numbered newest neighbour first; high degrees take the last position",
         topology(4, 3, "1-2 1-3 1-4 2-5 2-6 2-7 3-5 3-6 3-7 4-5 4-6 4-7"),
         "1 2 3 4 5 6 7 8 9 10 11 12", "1 4 2 3", 15, "2:3 3:1 4:2 | 3:14 4:13 | 4:15 |"},
    };
}

TEST(SparseOrdering, HandTracedNetworks) {
    for (const HandCase &c : hand_cases()) {
        SCOPED_TRACE(c.name);
        auto p = set_up(c.topology);
        const SparseState &s = p->sparse;
        const int nj = c.topology.junctions;
        EXPECT_EQ(std::vector<int>(s.link_coef.begin() + 1, s.link_coef.end()), numbers(c.link_coef));
        EXPECT_EQ(std::vector<int>(s.node_order.begin() + 1, s.node_order.begin() + 1 + nj),
                  numbers(c.node_order));
        for (int k = 1; k <= nj; ++k) EXPECT_EQ(s.node_row[s.node_order[k]], k);
        for (int i = nj + 1; i <= c.topology.nodes(); ++i) {
            EXPECT_EQ(s.node_order[i], i);
            EXPECT_EQ(s.node_row[i], i);
        }
        EXPECT_EQ(s.coef_count, c.coef_count);
        // The sizes are asserted, not just expected, because the loop below indexes both arrays by
        // column.
        ASSERT_EQ(static_cast<int>(s.col_start.size()), nj + 2);
        const auto want = columns(c.columns);
        ASSERT_EQ(static_cast<int>(want.size()), nj);
        EXPECT_EQ(s.col_start[1], 1);
        for (int j = 1; j <= nj; ++j) {
            std::vector<std::pair<int, int>> col;
            for (int q = s.col_start[j]; q < s.col_start[j + 1]; ++q)
                col.emplace_back(s.row_index[q], s.entry_coef[q]);
            EXPECT_EQ(col, want[j - 1]) << "column " << j;
        }
    }
}

TEST(SparseOrdering, LinkListsHoldEveryLinkNewestFirst) {
    // Links: 1 J1-J2, 2 J2-J1 (parallel), 3 J2-T3, 4 J1-J2 (parallel).
    auto p = set_up({2, 1, {{1, 2}, {2, 1}, {2, 3}, {1, 2}}});
    const SparseState &s = p->sparse;
    using L = std::vector<std::pair<int, int>>;
    // Links 1, 2 and 4 share a slot in the matrix, yet each keeps its own number here.
    EXPECT_EQ(list_of(s, 1), (L{{2, 4}, {2, 2}, {2, 1}}));
    EXPECT_EQ(list_of(s, 2), (L{{1, 4}, {3, 3}, {1, 2}, {1, 1}}));
    EXPECT_EQ(list_of(s, 3), (L{{2, 3}}));
}

// Covers no nodes at all, tanks without junctions, and junctions without links. A link between two
// tanks still counts in coef_count although it stores nothing.
TEST(SparseOrdering, EmptyAndJunctionFreeNetworks) {
    for (const Topology &t : {Topology{0, 0, {}}, Topology{0, 2, {{1, 2}}}, Topology{3, 0, {}}}) {
        auto p = set_up(t);
        const SparseState &s = p->sparse;
        EXPECT_EQ(s.coef_count, static_cast<int>(t.links.size()));
        EXPECT_EQ(s.col_start[t.junctions + 1], 1);  // nothing stored
        for (int i = 1; i <= t.nodes(); ++i) EXPECT_EQ(s.node_row[s.node_order[i]], i);
    }
}

TEST(SparseOrdering, LinksTheReaderRefusesDoNotBreakSetup) {
    // A link from a node to itself and links to nodes outside the network
    // never reach the solver (the reader stops on them), but setup must
    // still produce a consistent structure.
    auto p = make_project({3, 1, {{1, 2}, {2, 2}, {2, 3}, {0, 3}, {3, 9}, {3, 4}}});
    ASSERT_EQ(sparse_setup(*p), 0);
    const SparseState &s = p->sparse;
    EXPECT_EQ(s.link_coef[2], 2);
    // The refused links keep their slot numbers and cause no fill-in, so the count equals the six
    // links given.
    EXPECT_EQ(s.coef_count, 6);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(s.node_row[s.node_order[k]], k);
    EXPECT_EQ(s.col_start[4] - 1, 2);  // J1-J2 and J2-J3 only
    sparse_release(p->sparse);
    EXPECT_TRUE(p->sparse.node_order.empty());
    EXPECT_TRUE(p->sparse.adj_pool.empty());
}

// ---------------------------------------------------------------------------
// Numeric factorisation and solution.

using Dense = std::vector<std::vector<double>>;

// Gaussian elimination with partial pivoting; a is overwritten.
std::vector<double> dense_solve(Dense a, std::vector<double> b) {
    const size_t n = b.size();
    for (size_t c = 0; c < n; ++c) {
        size_t piv = c;
        for (size_t r = c + 1; r < n; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[piv][c])) piv = r;
        std::swap(a[c], a[piv]);
        std::swap(b[c], b[piv]);
        for (size_t r = c + 1; r < n; ++r) {
            double f = a[r][c] / a[c][c];
            if (f == 0.0) continue;
            for (size_t k = c; k < n; ++k) a[r][k] -= f * a[c][k];
            b[r] -= f * b[c];
        }
    }
    std::vector<double> x(n);
    // The decrement sits in the condition so that the unsigned index still reaches row 0 and the
    // loop then ends.
    for (size_t c = n; c-- > 0;) {
        double v = b[c];
        for (size_t k = c + 1; k < n; ++k) v -= a[c][k] * x[k];
        x[c] = v / a[c][c];
    }
    return x;
}

// Position (1-based) of the first non-positive pivot of a dense Cholesky
// factorisation of a, or 0.
int dense_first_bad_pivot(Dense a) {
    const size_t n = a.size();
    for (size_t j = 0; j < n; ++j) {
        double d = a[j][j];
        for (size_t k = 0; k < j; ++k) d -= a[j][k] * a[j][k];
        if (d <= 0.0) return static_cast<int>(j) + 1;
        a[j][j] = std::sqrt(d);
        for (size_t i = j + 1; i < n; ++i) {
            double v = a[i][j];
            for (size_t k = 0; k < j; ++k) v -= a[i][k] * a[j][k];
            a[i][j] = v / a[j][j];
        }
    }
    return 0;
}

// A symmetric matrix on the network's junctions, held both densely (by
// junction, 0-based) and in the solver's arrays (by row and slot).
struct System {
    // The dense form is the reference and the arrays are what the solver overwrites. Any change to
    // one must be made to the other, or the comparison loses its meaning.
    Dense dense;                 // junction i-1, junction j-1
    std::vector<double> b;       // by junction
    std::vector<double> diag, offdiag, rhs;
};

// Conductance-like matrix: every link of weight w adds w to the diagonal of
// its junction ends and -w between two junctions; each junction gets an
// extra positive diagonal term, so the matrix is positive definite.
System make_system(const Topology &t, const SparseState &s, std::mt19937 &rng) {
    std::uniform_real_distribution<double> weight(0.5, 2.0), extra(0.01, 1.0), value(-10.0, 10.0);
    const int nj = t.junctions;
    System sys;
    sys.dense.assign(nj, std::vector<double>(nj, 0.0));
    sys.b.resize(nj);
    sys.diag.assign(nj + 1, 0.0);
    sys.rhs.assign(nj + 1, 0.0);
    sys.offdiag.assign(s.coef_count + 1, 0.0);
    for (size_t k = 0; k < t.links.size(); ++k) {
        int a = t.links[k].first, c = t.links[k].second;
        double w = weight(rng);
        bool ja = a <= nj, jc = c <= nj;
        if (ja) {
            sys.dense[a - 1][a - 1] += w;
            sys.diag[s.node_row[a]] += w;
        }
        if (jc) {
            sys.dense[c - 1][c - 1] += w;
            sys.diag[s.node_row[c]] += w;
        }
        if (ja && jc) {
            sys.dense[a - 1][c - 1] -= w;
            sys.dense[c - 1][a - 1] -= w;
            // Parallel links add up in their common slot: weights 0.5, 1 and 2 leave -3.5 there.
            // Slots of fill-ins start at 0 and receive their values during the factorisation.
            sys.offdiag[s.link_coef[k + 1]] -= w;
        }
    }
    for (int i = 1; i <= nj; ++i) {
        double e = extra(rng);
        sys.dense[i - 1][i - 1] += e;
        sys.diag[s.node_row[i]] += e;
        sys.b[i - 1] = value(rng);
        sys.rhs[s.node_row[i]] = sys.b[i - 1];
    }
    return sys;
}

TEST(SparseSolve, SolutionsAgreeWithDenseEliminationAndFactorReproducesTheMatrix) {
    std::mt19937 rng(99);
    for (Shape shape : {Shape::sparse, Shape::dense, Shape::grid, Shape::tank_heavy}) {
        for (int trial = 0; trial < 40; ++trial) {
            Topology t = random_topology(rng, shape);
            auto p = set_up(t);
            const SparseState &s = p->sparse;
            const int nj = t.junctions;
            System sys = make_system(t, s, rng);
            // On return rhs holds the solution by row, and diag and offdiag hold the factor. The
            // original values survive only in sys.dense and sys.b.
            ASSERT_EQ(sparse_solve(s, nj, sys.diag.data(), sys.offdiag.data(), sys.rhs.data()), 0);

            std::vector<double> x = dense_solve(sys.dense, sys.b);
            // Starting at 1 keeps the tolerance from shrinking towards zero when all solution
            // values are small.
            double scale = 1.0;
            for (double v : x) scale = std::max(scale, std::fabs(v));
            for (int i = 1; i <= nj; ++i) {
                ASSERT_NEAR(sys.rhs[s.node_row[i]], x[i - 1], 1e-9 * scale) << "junction " << i;
            }
            // Residual of the sparse solution in the original numbering.
            for (int i = 0; i < nj; ++i) {
                // This check does not use the dense solution, so it would also expose an error
                // shared by both results. Its tolerance is ten times wider because each residual
                // sums several products.
                double r = -sys.b[i];
                for (int j = 0; j < nj; ++j) r += sys.dense[i][j] * sys.rhs[s.node_row[j + 1]];
                ASSERT_NEAR(r, 0.0, 1e-9 * scale * 10);
            }
            // The factor left in diag and offdiag: L L^T = P A P^T.
            Dense lower(nj, std::vector<double>(nj, 0.0));
            // Positions without a stored entry stay 0, so a missing fill-in shows up as a wrong
            // product below.
            for (int j = 1; j <= nj; ++j) {
                lower[j - 1][j - 1] = sys.diag[j];
                for (int q = s.col_start[j]; q < s.col_start[j + 1]; ++q)
                    lower[s.row_index[q] - 1][j - 1] = sys.offdiag[s.entry_coef[q]];
            }
            for (int r = 0; r < nj; ++r)
                for (int c = 0; c <= r; ++c) {
                    double v = 0.0;
                    for (int k = 0; k <= c; ++k) v += lower[r][k] * lower[c][k];
                    // Rows of the factor are elimination positions, so node_order leads back to
                    // the junctions of the dense matrix.
                    double want = sys.dense[s.node_order[r + 1] - 1][s.node_order[c + 1] - 1];
                    ASSERT_NEAR(v, want, 1e-10 * std::max(1.0, std::fabs(want)))
                        << "position " << r + 1 << "," << c + 1;
                }
        }
    }
}

TEST(SparseSolve, HandSolvedChain) {
    // J1 - J2 - J3 with J3 linked to a tank; unit conductances and a tank
    // head folded into the right-hand side: heads 10 everywhere when the
    // demands are 0 and the tank is at 10.
    Topology t{3, 1, {{1, 2}, {2, 3}, {3, 4}}};
    auto p = set_up(t);
    const SparseState &s = p->sparse;
    std::vector<double> diag(4, 0.0), off(s.coef_count + 1, 0.0), rhs(4, 0.0);
    // Each diagonal counts the links at its junction: one at J1, two at J2 and J3. The tank
    // contributes 1 x 10 to the right-hand side of J3, and with all heads at 10 that row gives 2 x
    // 10 - 10 = 10.
    diag[s.node_row[1]] = 1;
    diag[s.node_row[2]] = 2;
    diag[s.node_row[3]] = 2;
    off[s.link_coef[1]] = -1;
    off[s.link_coef[2]] = -1;
    rhs[s.node_row[3]] = 10;
    ASSERT_EQ(sparse_solve(s, 3, diag.data(), off.data(), rhs.data()), 0);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(rhs[s.node_row[i]], 10.0, 1e-12);
}

TEST(SparseSolve, NonPositivePivotReturnsItsPosition) {
    struct PivotCase {
        const char *name;
        double d1, d2, d3;
        int expected;
    };
    // Chain J1 - J2 - J3 with unit off-diagonals, eliminated in index order:
    // pivots d1, d2 - 1/d1, d3 - 1/(d2 - 1/d1).
    const PivotCase cases[] = {
        {"zero second pivot", 1.0, 1.0, 3.0, 2},
        {"negative first pivot", -1.0, 3.0, 3.0, 1},
        {"zero first pivot", 0.0, 3.0, 3.0, 1},
        {"negative last pivot", 1.0, 2.0, 0.5, 3},
        {"positive definite", 2.0, 2.0, 2.0, 0},
        // A value that is not a finite number never yields a solution.
        {"not-a-number first diagonal", std::nan(""), 3.0, 3.0, 1},
        {"infinite second diagonal", 1.0, HUGE_VAL, 3.0, 2},
    };
    Topology t{3, 0, {{1, 2}, {2, 3}}};
    auto p = set_up(t);
    const SparseState &s = p->sparse;
    // The expected positions below hold only for this order, so the test stops if it differs.
    ASSERT_EQ(std::vector<int>(s.node_order.begin() + 1, s.node_order.end()), (std::vector<int>{1, 2, 3}));
    for (const PivotCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The arrays are built anew for each case because the solver changes them in place. With
        // no parallel links, slots 1 and 2 are simply links 1 and 2.
        std::vector<double> diag{0, c.d1, c.d2, c.d3}, off(s.coef_count + 1, 0.0), rhs(4, 1.0);
        off[1] = off[2] = -1.0;
        EXPECT_EQ(sparse_solve(s, 3, diag.data(), off.data(), rhs.data()), c.expected);
    }
}

TEST(SparseSolve, FirstFailingPivotOfRandomIndefiniteMatrices) {
    std::mt19937 rng(5);
    int failures = 0;
    for (int trial = 0; trial < 60; ++trial) {
        Topology t = random_topology(rng, trial % 2 ? Shape::grid : Shape::sparse);
        auto p = set_up(t);
        const SparseState &s = p->sparse;
        const int nj = t.junctions;
        System sys = make_system(t, s, rng);
        int spoiled = std::uniform_int_distribution<int>(1, nj)(rng);
        double cut = std::uniform_real_distribution<double>(0.0, 6.0)(rng);
        // The same amount is taken from both forms. A small cut can leave the matrix positive
        // definite, in which case 0 is the expected result and a normal solution is tested.
        sys.dense[spoiled - 1][spoiled - 1] -= cut;
        sys.diag[s.node_row[spoiled]] -= cut;
        // The solver reports an elimination position, not a junction, so the dense factorisation
        // has to run in the same order to fail at the same place.
        Dense permuted(nj, std::vector<double>(nj));
        for (int r = 0; r < nj; ++r)
            for (int c = 0; c < nj; ++c)
                permuted[r][c] = sys.dense[s.node_order[r + 1] - 1][s.node_order[c + 1] - 1];
        int expected = dense_first_bad_pivot(permuted);
        failures += expected > 0;
        EXPECT_EQ(sparse_solve(s, nj, sys.diag.data(), sys.offdiag.data(), sys.rhs.data()), expected)
            << "trial " << trial;

        // A failed call leaves nothing behind: a sound matrix on the same
        // structure solves correctly next.
        System good = make_system(t, s, rng);
        ASSERT_EQ(sparse_solve(s, nj, good.diag.data(), good.offdiag.data(), good.rhs.data()), 0);
        std::vector<double> x = dense_solve(good.dense, good.b);
        double scale = 1.0;
        for (double v : x) scale = std::max(scale, std::fabs(v));
        for (int i = 1; i <= nj; ++i) ASSERT_NEAR(good.rhs[s.node_row[i]], x[i - 1], 1e-9 * scale);
    }
    EXPECT_GT(failures, 10);  // the cases did exercise the failure path
}

TEST(SparseSolve, WithoutAStructureReportsNoWorkingMemory) {
    SparseState empty;
    std::vector<double> diag(4, 1.0), off(4, 0.0), rhs(4, 1.0);
    // A default-constructed state, a row count that does not match the structure and a released
    // state all give the same code. The value arrays have four elements, so the call with 5 rows
    // must be refused before it touches them.
    EXPECT_EQ(sparse_solve(empty, 3, diag.data(), off.data(), rhs.data()), -101);

    auto p = set_up({3, 1, {{1, 2}, {2, 3}, {3, 4}}});
    EXPECT_EQ(sparse_solve(p->sparse, 5, diag.data(), off.data(), rhs.data()), -101);
    sparse_release(p->sparse);
    EXPECT_EQ(sparse_solve(p->sparse, 3, diag.data(), off.data(), rhs.data()), -101);
}

}  // namespace
}  // namespace aq
