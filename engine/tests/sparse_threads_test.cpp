// The column factorisation of branched networks on several threads must give
// the same bits as on one: the factor left in the coefficient arrays and the
// solution, for any number of threads, and the same first failing pivot
// wherever in the elimination tree the bad pivots lie.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "aquora2.h"
#include "project.h"
#include "sparse.h"
#include "support/inp_fixture.h"
#include "support/topology.h"

namespace aq {
namespace {

using Tree = aq_test::Topology;

// Junction i hangs on one of the 40 before it; a few short loops; two tanks.
Tree branched(int junctions, std::mt19937 &rng) {
    Tree t;
    t.junctions = junctions;
    t.tanks = 2;
    for (int i = 2; i <= junctions; ++i)
        t.links.push_back({std::uniform_int_distribution<int>(std::max(1, i - 40), i - 1)(rng), i});
    for (int k = 0; k < junctions / 10; ++k) {
        int a = std::uniform_int_distribution<int>(1, junctions - 5)(rng);
        t.links.push_back({a, a + std::uniform_int_distribution<int>(2, 5)(rng)});
    }
    t.links.push_back({1, junctions + 1});
    t.links.push_back({junctions / 2, junctions + 2});
    return t;
}

std::unique_ptr<Project> set_up(const Tree &t) {
    auto p = aq_test::project_of(t);
    EXPECT_EQ(sparse_setup(*p), 0);
    return p;
}

struct System {
    std::vector<double> diag, offdiag, rhs;
};

// A positive definite conductance matrix on the network, by row and slot.
System make_system(const Tree &t, const SparseState &s, std::mt19937 &rng) {
    std::uniform_real_distribution<double> weight(0.5, 2.0), extra(0.01, 0.1), value(-10.0, 10.0);
    const int nj = t.junctions;
    System sys;
    sys.diag.assign(nj + 1, 0.0);
    sys.rhs.assign(nj + 1, 0.0);
    sys.offdiag.assign(s.coef_count + 1, 0.0);
    for (size_t k = 0; k < t.links.size(); ++k) {
        const int a = t.links[k].first, b = t.links[k].second;
        const double w = weight(rng);
        if (a <= nj) sys.diag[s.node_row[a]] += w;
        if (b <= nj) sys.diag[s.node_row[b]] += w;
        if (a <= nj && b <= nj) sys.offdiag[s.link_coef[k + 1]] -= w;
    }
    for (int r = 1; r <= nj; ++r) {
        sys.diag[r] += extra(rng);
        sys.rhs[r] = value(rng);
    }
    return sys;
}

int solve(const SparseState &s, int n, System &sys) {
    return sparse_solve(s, n, sys.diag.data(), sys.offdiag.data(), sys.rhs.data());
}

bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(SparseThreads, EveryThreadCountGivesTheBitsOfOneThread) {
    std::mt19937 rng(11);
    const Tree t = branched(30000, rng);
    auto p = set_up(t);
    SparseState &s = p->sparse;
    const int nj = t.junctions;
    ASSERT_FALSE(s.use_supernodes);
    const System sys = make_system(t, s, rng);

    plan_column_split(s, nj, 1);
    ASSERT_EQ(s.split.threads, 0);
    System one = sys;
    ASSERT_EQ(solve(s, nj, one), 0);
    for (int threads : {2, 3, 8, 13}) {
        SCOPED_TRACE(threads);
        plan_column_split(s, nj, threads);
        ASSERT_EQ(s.split.threads, threads);
        // The cut leaves real work to each thread and little above it.
        const int above = s.split.group_start[threads + 1] - s.split.group_start[threads];
        EXPECT_LT(above, nj / 5);
        for (int g = 0; g < threads; ++g) EXPECT_GT(s.split.group_start[g + 1], s.split.group_start[g]);
        System many = sys;
        ASSERT_EQ(solve(s, nj, many), 0);
        EXPECT_TRUE(same_bits(many.rhs, one.rhs));
        EXPECT_TRUE(same_bits(many.diag, one.diag));
        EXPECT_TRUE(same_bits(many.offdiag, one.offdiag));
    }
}

TEST(SparseThreads, FirstFailingPivotIsTheOneOfOneThread) {
    std::mt19937 rng(5);
    const Tree t = branched(25000, rng);
    auto p = set_up(t);
    SparseState &s = p->sparse;
    const int nj = t.junctions;
    plan_column_split(s, nj, 4);
    ASSERT_EQ(s.split.threads, 4);
    const std::vector<int> columns = s.split.columns;
    const int first_top = s.split.group_start[4];
    std::uniform_int_distribution<int> below(0, first_top - 1), above(first_top, nj - 1);
    for (int trial = 0; trial < 24; ++trial) {
        SCOPED_TRACE(trial);
        System sys = make_system(t, s, rng);
        // One to three spoilt pivots, in subtrees, above the cut or both.
        const int spoilt = 1 + trial % 3;
        for (int k = 0; k < spoilt; ++k) {
            const int row = columns[(trial + k) % 2 == 0 ? below(rng) : above(rng)];
            sys.diag[row] -= k == 1 ? 1.0e6 : 40.0;
            if (trial % 7 == 0) sys.diag[row] = std::nan("");
        }
        System many = sys;
        const int code = solve(s, nj, many);
        plan_column_split(s, nj, 1);
        System one = sys;
        const int expected = solve(s, nj, one);
        plan_column_split(s, nj, 4);
        EXPECT_EQ(code, expected);
        EXPECT_GT(expected, 0);
        // A failed call leaves nothing behind: a sound matrix solves next.
        System good = make_system(t, s, rng), reference = good;
        ASSERT_EQ(solve(s, nj, good), 0);
        plan_column_split(s, nj, 1);
        ASSERT_EQ(solve(s, nj, reference), 0);
        plan_column_split(s, nj, 4);
        EXPECT_TRUE(same_bits(good.rhs, reference.rhs));
    }
}

TEST(SparseThreads, ARunGivesTheSameFilesOnOneThreadAndOnSeveral) {
    // A generated branched network above the size where threads are used,
    // run through the toolkit for 6 hours with a demand pattern.
    std::mt19937 rng(8);
    const int nj = SPLIT_MIN_COLUMNS + 5000;
    std::string inp = "[JUNCTIONS]\n";
    for (int i = 1; i <= nj; ++i)
        inp += "J" + std::to_string(i) + " " + std::to_string(100 - (i % 37)) + " " +
               std::to_string(0.02 + (i % 11) * 0.01) + " P\n";
    inp += "[RESERVOIRS]\nR 400\n[TANKS]\nT 300 20 0 40 60 0\n[PIPES]\n";
    int k = 0;
    auto pipe = [&](const std::string &a, const std::string &b, double d) {
        inp += "P" + std::to_string(++k) + " " + a + " " + b + " 300 " + std::to_string(d) + " 120 0\n";
    };
    pipe("R", "J1", 48);
    pipe("T", "J" + std::to_string(nj / 2), 24);
    for (int i = 2; i <= nj; ++i) {
        int up = std::uniform_int_distribution<int>(std::max(1, i - 30), i - 1)(rng);
        pipe("J" + std::to_string(up), "J" + std::to_string(i), i < nj / 100 ? 36 : 8);
    }
    inp += "[PATTERNS]\nP 1.0 0.8 0.6 1.2 1.4 1.0\n[TIMES]\nDURATION 6:00\nHYDRAULIC TIMESTEP 1:00\n"
           "PATTERN TIMESTEP 1:00\n[END]\n";
    const std::string input = aq_test::temp_file(".inp");
    std::ofstream(input, std::ios::binary) << inp;
    std::vector<std::string> outputs;
    std::vector<int> codes;
    for (const char *threads : {"1", "6"}) {
        setenv("AQ_THREADS", threads, 1);
        const std::string out = aq_test::temp_file(".out"), rpt = aq_test::temp_file(".rpt");
        codes.push_back(AQrunall(input.c_str(), rpt.c_str(), out.c_str(), nullptr));
        EXPECT_LT(codes.back(), 100) << threads;  // warnings at most
        std::ifstream in(out, std::ios::binary);
        outputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::remove(out.c_str());
        std::remove(rpt.c_str());
    }
    unsetenv("AQ_THREADS");
    std::remove(input.c_str());
    EXPECT_EQ(codes[0], codes[1]);
    ASSERT_GT(outputs[0].size(), 1000u);
    EXPECT_TRUE(outputs[0] == outputs[1]);
}

}  // namespace
}  // namespace aq
