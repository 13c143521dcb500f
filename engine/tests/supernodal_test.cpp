// The blocked (supernodal) factorisation of meshed networks: on grids and
// meshes where the factor lies mostly in wide supernodes, the solution and
// the factor left in the coefficient arrays must agree with the column by
// column factorisation of the same structure to round-off, the solution must
// satisfy the matrix, and the first pivot that is not positive must be found
// at the same position. Branched networks keep the column factorisation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include <fstream>
#include <string>

#include "aquora2.h"
#include "project.h"
#include "sparse.h"
#include "support/inp_fixture.h"
#include "support/topology.h"

namespace aq {
namespace {

using Mesh = aq_test::Topology;

// A rows x cols grid of junctions with diagonals in some cells (when
// `diagonals`), a few long links and one tank at a corner.
Mesh grid(int rows, int cols, bool diagonals, std::mt19937 &rng) {
    Mesh m;
    m.junctions = rows * cols;
    m.tanks = 1;
    auto at = [&](int r, int c) { return r * cols + c + 1; };
    std::bernoulli_distribution coin(0.3);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            if (c + 1 < cols) m.links.push_back({at(r, c), at(r, c + 1)});
            if (r + 1 < rows) m.links.push_back({at(r, c), at(r + 1, c)});
            if (diagonals && r + 1 < rows && c + 1 < cols && coin(rng)) m.links.push_back({at(r, c), at(r + 1, c + 1)});
        }
    std::uniform_int_distribution<int> any(1, m.junctions);
    for (int k = 0; k < rows / 4; ++k) {
        int a = any(rng), b = any(rng);
        if (a != b) m.links.push_back({a, b});
    }
    m.links.push_back({1, m.junctions + 1});
    return m;
}

std::unique_ptr<Project> set_up(const Mesh &m) {
    auto p = aq_test::project_of(m);
    EXPECT_EQ(sparse_setup(*p), 0);
    return p;
}

// A positive definite conductance matrix on the structure, by row and
// slot, with a right-hand side; also kept as (row, column, value) entries
// of the lower triangle for residuals.
struct System {
    std::vector<double> diag, offdiag, rhs;
    std::vector<std::pair<std::pair<int, int>, double>> lower;  // rows, off-diagonal
};

System make_system(const Mesh &m, const SparseState &s, std::mt19937 &rng) {
    std::uniform_real_distribution<double> weight(0.5, 2.0), extra(0.01, 0.1), value(-10.0, 10.0);
    const int nj = m.junctions;
    System sys;
    sys.diag.assign(nj + 1, 0.0);
    sys.rhs.assign(nj + 1, 0.0);
    sys.offdiag.assign(s.coef_count + 1, 0.0);
    for (size_t k = 0; k < m.links.size(); ++k) {
        const int a = m.links[k].first, b = m.links[k].second;
        const double w = weight(rng);
        if (a <= nj) sys.diag[s.node_row[a]] += w;
        if (b <= nj) sys.diag[s.node_row[b]] += w;
        if (a <= nj && b <= nj) {
            sys.offdiag[s.link_coef[k + 1]] -= w;
            sys.lower.push_back({{s.node_row[a], s.node_row[b]}, -w});
        }
    }
    for (int r = 1; r <= nj; ++r) {
        sys.diag[r] += extra(rng);
        sys.rhs[r] = value(rng);
    }
    return sys;
}

struct Solved {
    int code = 0;
    System sys;
};

Solved solve(const SparseState &s, int n, System sys) {
    Solved out;
    out.code = sparse_solve(s, n, sys.diag.data(), sys.offdiag.data(), sys.rhs.data());
    out.sys = std::move(sys);
    return out;
}

TEST(Supernodes, MeshesAreFactorisedInBlocksAndAgreeWithTheColumnFactorisation) {
    std::mt19937 rng(2026);
    struct Case {
        int rows, cols;
        bool diagonals;
    } cases[] = {{70, 70, false}, {50, 100, true}, {100, 100, false}, {75, 75, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " x " << c.cols << (c.diagonals ? " with diagonals" : ""));
        const Mesh m = grid(c.rows, c.cols, c.diagonals, rng);
        auto p = set_up(m);
        SparseState &s = p->sparse;
        ASSERT_TRUE(s.use_supernodes);
        const int nj = m.junctions;
        const System sys = make_system(m, s, rng);

        const Solved blocked = solve(s, nj, sys);
        s.use_supernodes = false;
        const Solved columns = solve(s, nj, sys);
        s.use_supernodes = true;
        ASSERT_EQ(blocked.code, 0);
        ASSERT_EQ(columns.code, 0);

        double scale = 0.0;
        for (int r = 1; r <= nj; ++r) scale = std::max(scale, std::fabs(columns.sys.rhs[r]));
        for (int r = 1; r <= nj; ++r)
            ASSERT_NEAR(blocked.sys.rhs[r], columns.sys.rhs[r], 1e-10 * scale) << "row " << r;
        // The factor itself, pivots and every stored entry.
        for (int r = 1; r <= nj; ++r)
            ASSERT_NEAR(blocked.sys.diag[r], columns.sys.diag[r], 1e-12 * std::fabs(columns.sys.diag[r]));
        for (int q = 1; q < s.col_start[nj + 1]; ++q) {
            const int slot = s.entry_coef[q];
            ASSERT_NEAR(blocked.sys.offdiag[slot], columns.sys.offdiag[slot], 1e-11) << "entry " << q;
        }
        // The solution satisfies the matrix: A x = b row by row.
        std::vector<double> residual(nj + 1, 0.0);
        for (int r = 1; r <= nj; ++r) residual[r] = sys.diag[r] * blocked.sys.rhs[r] - sys.rhs[r];
        for (const auto &[rc, v] : sys.lower) {
            residual[rc.first] += v * blocked.sys.rhs[rc.second];
            residual[rc.second] += v * blocked.sys.rhs[rc.first];
        }
        for (int r = 1; r <= nj; ++r) ASSERT_NEAR(residual[r], 0.0, 1e-9 * std::max(1.0, scale)) << "row " << r;
    }
}

TEST(Supernodes, FirstFailingPivotIsFoundWhereTheColumnFactorisationFindsIt) {
    std::mt19937 rng(77);
    const Mesh m = grid(70, 70, false, rng);
    auto p = set_up(m);
    SparseState &s = p->sparse;
    ASSERT_TRUE(s.use_supernodes);
    const int nj = m.junctions;
    int failed = 0;
    for (int trial = 0; trial < 30; ++trial) {
        System sys = make_system(m, s, rng);
        // Spoil one diagonal by much more than it holds, at positions
        // spread over the whole order (early columns and the dense end).
        const int row = std::uniform_int_distribution<int>(1, nj)(rng);
        sys.diag[row] -= trial % 3 == 0 ? 1.0e6 : 20.0;
        if (trial % 5 == 0) sys.diag[row] = std::nan("");
        const Solved blocked = solve(s, nj, sys);
        s.use_supernodes = false;
        const Solved columns = solve(s, nj, sys);
        s.use_supernodes = true;
        EXPECT_EQ(blocked.code, columns.code) << "trial " << trial << " row " << row;
        failed += columns.code > 0;
        // A failed call leaves nothing behind: a sound matrix solves next.
        const System good = make_system(m, s, rng);
        const Solved again = solve(s, nj, good);
        s.use_supernodes = false;
        const Solved reference = solve(s, nj, good);
        s.use_supernodes = true;
        ASSERT_EQ(again.code, 0);
        for (int r = 1; r <= nj; ++r)
            ASSERT_NEAR(again.sys.rhs[r], reference.sys.rhs[r], 1e-9 * std::max(1.0, std::fabs(reference.sys.rhs[r])));
    }
    EXPECT_GT(failed, 20);
}

bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(Supernodes, EveryThreadCountGivesTheBitsOfOneThread) {
    std::mt19937 rng(404);
    for (bool diagonals : {false, true}) {
        SCOPED_TRACE(diagonals ? "with diagonals" : "plain");
        const Mesh m = grid(90, 90, diagonals, rng);
        auto p = set_up(m);
        SparseState &s = p->sparse;
        ASSERT_TRUE(s.use_supernodes);
        const int nj = m.junctions;
        const System sys = make_system(m, s, rng);
        plan_block_split(s, 1);
        ASSERT_EQ(s.block_split.threads, 0);
        const Solved one = solve(s, nj, sys);
        ASSERT_EQ(one.code, 0);
        for (int threads : {2, 3, 8, 11}) {
            SCOPED_TRACE(threads);
            plan_block_split(s, threads);
            ASSERT_EQ(s.block_split.threads, threads);
            const Solved many = solve(s, nj, sys);
            ASSERT_EQ(many.code, 0);
            EXPECT_TRUE(same_bits(many.sys.rhs, one.sys.rhs));
            EXPECT_TRUE(same_bits(many.sys.diag, one.sys.diag));
            EXPECT_TRUE(same_bits(many.sys.offdiag, one.sys.offdiag));
        }
    }
}

TEST(Supernodes, FirstFailingPivotOnThreadsIsTheOneOfOneThread) {
    std::mt19937 rng(91);
    const Mesh m = grid(80, 80, false, rng);
    auto p = set_up(m);
    SparseState &s = p->sparse;
    const int nj = m.junctions;
    plan_block_split(s, 4);
    ASSERT_EQ(s.block_split.threads, 4);
    int failed = 0;
    for (int trial = 0; trial < 24; ++trial) {
        SCOPED_TRACE(trial);
        System sys = make_system(m, s, rng);
        // One to three spoilt pivots anywhere: early columns in the
        // subtrees and the dense separators above the cut.
        for (int k = 0; k <= trial % 3; ++k) {
            const int row = std::uniform_int_distribution<int>(k == 0 ? nj - 400 : 1, nj)(rng);
            sys.diag[row] -= k == 1 ? 1.0e6 : 50.0;
            if (trial % 7 == 0) sys.diag[row] = std::nan("");
        }
        const Solved many = solve(s, nj, sys);
        plan_block_split(s, 1);
        const Solved one = solve(s, nj, sys);
        EXPECT_EQ(many.code, one.code);
        failed += one.code > 0;
        // A failed call leaves nothing behind: a sound matrix solves next.
        const System good = make_system(m, s, rng);
        const Solved reference = solve(s, nj, good);
        plan_block_split(s, 4);
        const Solved again = solve(s, nj, good);
        ASSERT_EQ(again.code, 0);
        EXPECT_TRUE(same_bits(again.sys.rhs, reference.sys.rhs));
    }
    EXPECT_GT(failed, 16);
}

TEST(Supernodes, BranchedNetworksKeepTheColumnFactorisation) {
    // A tree with a few loops: supernodes stay narrow.
    std::mt19937 rng(3);
    Mesh m;
    m.junctions = 5000;
    m.tanks = 1;
    for (int i = 2; i <= m.junctions; ++i)
        m.links.push_back({std::uniform_int_distribution<int>(std::max(1, i - 40), i - 1)(rng), i});
    for (int k = 0; k < 300; ++k) {
        int a = std::uniform_int_distribution<int>(1, m.junctions - 5)(rng);
        m.links.push_back({a, a + 3});
    }
    m.links.push_back({1, m.junctions + 1});
    auto p = set_up(m);
    EXPECT_FALSE(p->sparse.use_supernodes);
}

// A meshed network of 70 x 70 junctions with demands, fed by a reservoir
// at one corner and a tank at the other, solved over a day. Each linear
// solve agrees to round-off (above); through the Newton trials, whose flows
// are 4-byte floats, a difference in the last bit of a head can move a flow
// by one float step, so the heads of each period agree to 1e-6 relative
// (a thousandth of a foot on these heads), over the same time steps.
TEST(Supernodes, HeadsOfADayOnAMeshAgreeWithTheColumnFactorisation) {
    const int side = 70;
    std::string text = "[JUNCTIONS]\n";
    auto id = [&](int r, int c) { return "J" + std::to_string(r * side + c + 1); };
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            text += id(r, c) + " " + std::to_string(100 + (r * 7 + c * 3) % 20) + " " +
                    std::to_string(0.5 + ((r * 13 + c * 5) % 10) / 10.0) + "\n";
    text += "[RESERVOIRS]\nR1 260\n[TANKS]\nT1 230 20 2 40 80\n[PIPES]\n";
    int k = 0;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            if (c + 1 < side) text += "P" + std::to_string(++k) + " " + id(r, c) + " " + id(r, c + 1) + " 300 8 100\n";
            if (r + 1 < side) text += "P" + std::to_string(++k) + " " + id(r, c) + " " + id(r + 1, c) + " 300 8 100\n";
        }
    text += "PR R1 " + id(0, 0) + " 100 24 120\nPT T1 " + id(side - 1, side - 1) + " 100 16 120\n";
    text += "[PATTERNS]\n1 0.6 0.8 1.2 1.4 1.0 0.7\n[TIMES]\nDURATION 24:00\nHYDRAULIC TIMESTEP 4:00\n"
            "PATTERN TIMESTEP 4:00\n[OPTIONS]\nUNITS GPM\n[END]\n";
    const std::string inp = aq_test::temp_file("_mesh.inp"), rpt = aq_test::temp_file("_mesh.rpt");
    std::ofstream(inp) << text;

    auto heads_of_a_day = [&](bool blocked) {
        std::vector<std::vector<double>> heads;
        EXPECT_EQ(AQopen(inp.c_str(), rpt.c_str(), ""), 0);
        EXPECT_EQ(AQopenH(), 0);
        Project &p = the_project();
        EXPECT_TRUE(p.sparse.use_supernodes);
        p.sparse.use_supernodes = blocked;
        EXPECT_EQ(AQinitH(0), 0);
        int step = 0;
        do {
            int time = 0;
            EXPECT_LE(AQrunH(&time), 100);
            heads.emplace_back(p.state.node_head.begin() + 1, p.state.node_head.begin() + 1 + p.net.node_count);
            EXPECT_EQ(AQnextH(&step), 0);
        } while (step > 0);
        AQcloseH();
        AQclose();
        return heads;
    };
    const auto blocked = heads_of_a_day(true);
    const auto columns = heads_of_a_day(false);
    ASSERT_EQ(blocked.size(), columns.size());
    ASSERT_GE(blocked.size(), 7u);
    for (size_t t = 0; t < blocked.size(); ++t)
        for (size_t i = 0; i < blocked[t].size(); ++i)
            ASSERT_NEAR(blocked[t][i], columns[t][i], 1e-6 * std::fabs(columns[t][i])) << "period " << t << " node " << i + 1;
}

}  // namespace
}  // namespace aq
