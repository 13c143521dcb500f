// The compact parts of a node record: the demand categories (one kept in the
// record, two or more on the heap) and the quality source (on the heap, when
// there is one). Lists of every length across the heap array's growth steps
// must hold the categories in order through copies and moves; a source must
// be copied as a value, not shared; and records moved by the node table's
// growth must keep both.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "aquora2.h"
#include "project.h"
#include "support/inp_fixture.h"

namespace {

using aq::DemandList;
using aq::DemandRec;
using aq::OptionalSource;
using aq::SourceRec;

std::vector<std::pair<float, int>> contents(const DemandList &list) {
    std::vector<std::pair<float, int>> v;
    for (const DemandRec &d : list) v.emplace_back(d.base, d.pattern);
    return v;
}

// Builds a list of n categories, even ones added at the back and odd ones at
// the front, alongside a vector holding what the list must hold.
DemandList build(int n, std::vector<std::pair<float, int>> &expected) {
    DemandList list;
    expected.clear();
    for (int i = 0; i < n; ++i) {
        DemandRec d{static_cast<float>(i) + 0.5f, i + 1};
        if (i % 2 == 0) {
            list.push_back(d);
            expected.emplace_back(d.base, d.pattern);
        } else {
            list.push_front(d);
            expected.insert(expected.begin(), {d.base, d.pattern});
        }
    }
    return list;
}

TEST(DemandList, HoldsEveryLengthInOrderThroughCopiesAndMoves) {
    // 0 and 1 live in the record; 2 .. 4 in the first heap array; 5, 9 and
    // 17 each take a larger one.
    for (int n : {0, 1, 2, 3, 4, 5, 8, 9, 16, 17, 40}) {
        SCOPED_TRACE("categories: " + std::to_string(n));
        std::vector<std::pair<float, int>> expected;
        DemandList list = build(n, expected);
        ASSERT_EQ(list.size(), static_cast<size_t>(n));
        EXPECT_EQ(list.empty(), n == 0);
        EXPECT_EQ(contents(list), expected);
        if (n > 0) {
            EXPECT_EQ(list.front().base, expected.front().first);
            EXPECT_EQ(list.back().pattern, expected.back().second);
        }

        DemandList copy(list);
        EXPECT_EQ(contents(copy), expected);
        if (n > 0) {
            copy[0].base = -1.0f;  // the copy has storage of its own
            EXPECT_EQ(list[0].base, expected[0].first);
        }

        DemandList moved(std::move(list));
        EXPECT_EQ(contents(moved), expected);
        EXPECT_TRUE(list.empty());

        DemandList assigned = build(3, expected);
        std::vector<std::pair<float, int>> moved_expected = contents(moved);
        assigned = moved;
        EXPECT_EQ(contents(assigned), moved_expected);
        assigned = std::move(moved);
        EXPECT_EQ(contents(assigned), moved_expected);
        EXPECT_TRUE(moved.empty());
        const DemandList &same = assigned;
        assigned = same;
        EXPECT_EQ(contents(assigned), moved_expected);

        // An emptied list takes categories again from the start.
        assigned.clear();
        EXPECT_TRUE(assigned.empty());
        assigned.push_back({7.0f, 3});
        assigned.push_back({8.0f, 4});
        EXPECT_EQ(contents(assigned), (std::vector<std::pair<float, int>>{{7.0f, 3}, {8.0f, 4}}));
    }
}

TEST(OptionalSource, IsAValueThatCopiesAndMovesWithItsRecord) {
    OptionalSource none;
    EXPECT_FALSE(none);
    EXPECT_FALSE(none.has_value());

    OptionalSource a;
    a = SourceRec{2.5f, 3, 0.0f, aq::SK_SETPOINT};
    ASSERT_TRUE(a.has_value());
    OptionalSource b(a);
    b->strength = 9.0f;
    EXPECT_EQ(a->strength, 2.5f);
    EXPECT_EQ((*b).pattern, 3);

    OptionalSource c(std::move(b));
    EXPECT_FALSE(b.has_value());
    EXPECT_EQ(c->strength, 9.0f);
    EXPECT_EQ(c->kind, aq::SK_SETPOINT);

    c = a;
    EXPECT_EQ(c->strength, 2.5f);
    c = none;
    EXPECT_FALSE(c);
    a = SourceRec{};  // overwrites the record it has
    EXPECT_EQ(a->strength, 0.0f);
    a = std::nullopt;
    EXPECT_FALSE(a);
    b = SourceRec{1.0f, 0, 0.0f, aq::SK_MASS};
    b.reset();
    EXPECT_FALSE(b);
}

// A junction with three demand categories and a source, then many
// reservoirs added through the toolkit: the node table grows (its records
// move) several times, and the junction still has what it was read with.
TEST(NodeRecords, KeepDemandsAndSourceWhileTheNodeTableGrows) {
    aq_test::ScopedOpen open(
        "[JUNCTIONS]\n J1 10 1.5 PA\n J2 20 0\n"
        "[RESERVOIRS]\n R1 100\n"
        "[PIPES]\n P1 R1 J1 100 8 100\n P2 J1 J2 100 8 100\n"
        "[PATTERNS]\n PA 1 2\n PB 3 4\n"
        "[DEMANDS]\n J1 2.0 PA\n J1 3.0 PB\n J1 4.0\n"
        "[SOURCES]\n J1 MASS 12.5 PB\n"
        "[OPTIONS]\n UNITS CFS\n"
        "[END]\n");
    ASSERT_EQ(open.result.code, 0);
    const aq::NodeRec before = aq_test::stored_node("J1");
    ASSERT_EQ(before.demands.size(), 3u);
    ASSERT_TRUE(before.source.has_value());
    for (int i = 0; i < 300; ++i) {
        int index = 0;
        ASSERT_EQ(AQaddreservoir(("RX" + std::to_string(i)).c_str(), 50.0f, &index), 0);
    }
    const aq::NodeRec &after = aq_test::stored_node("J1");
    ASSERT_EQ(after.demands.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(after.demands[k].base, before.demands[k].base);
        EXPECT_EQ(after.demands[k].pattern, before.demands[k].pattern);
    }
    ASSERT_TRUE(after.source.has_value());
    EXPECT_EQ(after.source->kind, aq::SK_MASS);
    EXPECT_EQ(after.source->strength, 12.5f);
    EXPECT_EQ(after.source->pattern, before.source->pattern);
    EXPECT_FALSE(aq_test::stored_node("J2").source.has_value());
}

}  // namespace
