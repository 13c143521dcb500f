// Hydraulics file records much longer than the pieces in which they are
// written and read: a network of over 6,000 nodes and links whose pumps
// come last, so that their flows, statuses and end heads lie deep in each
// step record. A run that uses the saved file must give the same results
// file as the run that saved it (every period and the energy section that
// is replayed from the file's pump words), and the energy must follow the
// pumps' physics: with the two pumps sharing the only demand, each carries
// half of it at the head of its curve.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <deque>
#include <fstream>
#include <string>

#include "aquora2.h"
#include "support/inp_fixture.h"
#include "support/results_reader.h"

namespace {

using aq_test::read_results;
using aq_test::ResultsFile;

constexpr int CHAIN = 3200;  // junctions of the dead-end chain

// Reservoir R (100 ft) feeds junction J1 (elevation 0, demand 1 cfs) through
// two equal pumps with the head curve h = 60 - 10 q^2; a chain of CHAIN
// junctions without demand hangs from J1, and its pipes come before the
// pumps in the file, so the pumps are the last links.
std::string network(const std::string &hydraulics) {
    std::string text = "[TITLE]\nLong records\n[JUNCTIONS]\n";
    for (int i = 1; i <= CHAIN; ++i) text += " C" + std::to_string(i) + " 0 0\n";
    text += " J1 0 1\n[RESERVOIRS]\n R 100\n[PIPES]\n";
    for (int i = 1; i <= CHAIN; ++i)
        text += " P" + std::to_string(i) + " " + (i == 1 ? std::string("J1") : "C" + std::to_string(i - 1)) + " C" +
                std::to_string(i) + " 100 6 100\n";
    text += "[PUMPS]\n PU1 R J1 HEAD HC\n PU2 R J1 HEAD HC\n"
            "[CURVES]\n HC 0 60\n HC 1 50\n HC 2 20\n"
            "[ENERGY]\n GLOBAL EFFIC 75\n GLOBAL PRICE 0.1\n"
            "[TIMES]\n DURATION 6:00\n HYDRAULIC TIMESTEP 1:00\n REPORT TIMESTEP 1:00\n"
            "[REPORT]\n ENERGY YES\n"
            "[OPTIONS]\n UNITS CFS\n ACCURACY 0.00001\n " +
            hydraulics + "\n[END]\n";
    return text;
}

struct Files {
    std::deque<std::string> names;
    const std::string &add(const std::string &suffix) {
        names.push_back(aq_test::temp_file(suffix));
        return names.back();
    }
    ~Files() {
        for (const std::string &n : names) std::remove(n.c_str());
    }
};

ResultsFile run(const std::string &text, Files &files) {
    const std::string &input = files.add(".inp");
    std::ofstream(input, std::ios::binary) << text;
    const std::string &report = files.add(".rpt");
    const std::string &results = files.add(".out");
    EXPECT_LE(AQrunall(input.c_str(), report.c_str(), results.c_str(), nullptr), 100);
    return read_results(results);
}

TEST(LargeRecords, ARunFromTheSavedFileGivesTheSameResultsAndEnergy) {
    Files files;
    const std::string &hyd = files.add(".hyd");
    const ResultsFile saved = run(network("HYDRAULICS SAVE " + hyd), files);
    const ResultsFile used = run(network("HYDRAULICS USE " + hyd), files);
    ASSERT_TRUE(saved.ok) << saved.problem;
    ASSERT_TRUE(used.ok) << used.problem;
    ASSERT_EQ(saved.nodes, CHAIN + 2);
    ASSERT_EQ(saved.links, CHAIN + 2);

    // Each pump runs every hour and carries half of J1's 1 cfs at the head
    // of its curve, 60 - 10 (0.5)^2 = 57.5 ft, at 75 % efficiency.
    ASSERT_EQ(saved.energy.size(), 2u);
    const double kw = 0.5 * 57.5 * 62.4 / 550.0 * 0.7457 / 0.75;
    for (const auto &e : saved.energy) {
        EXPECT_NEAR(e.utilisation, 100.0, 1e-3);
        EXPECT_NEAR(e.average_kw, kw, 1e-3 * kw);
        EXPECT_NEAR(e.peak_kw, kw, 1e-3 * kw);
    }
    ASSERT_EQ(used.energy.size(), saved.energy.size());
    for (size_t j = 0; j < saved.energy.size(); ++j) {
        EXPECT_EQ(used.energy[j].link, saved.energy[j].link);
        EXPECT_EQ(used.energy[j].utilisation, saved.energy[j].utilisation);
        EXPECT_EQ(used.energy[j].efficiency, saved.energy[j].efficiency);
        EXPECT_EQ(used.energy[j].energy_per_volume, saved.energy[j].energy_per_volume);
        EXPECT_EQ(used.energy[j].average_kw, saved.energy[j].average_kw);
        EXPECT_EQ(used.energy[j].peak_kw, saved.energy[j].peak_kw);
        EXPECT_EQ(used.energy[j].cost_per_day, saved.energy[j].cost_per_day);
    }
    EXPECT_EQ(used.demand_charge, saved.demand_charge);

    ASSERT_EQ(used.periods.size(), saved.periods.size());
    ASSERT_EQ(saved.periods.size(), 7u);
    for (size_t t = 0; t < saved.periods.size(); ++t) {
        const auto &a = saved.periods[t], &b = used.periods[t];
        EXPECT_EQ(a.head, b.head) << "period " << t;
        EXPECT_EQ(a.demand, b.demand) << "period " << t;
        EXPECT_EQ(a.flow, b.flow) << "period " << t;
        EXPECT_EQ(a.state, b.state) << "period " << t;
        EXPECT_EQ(a.setting, b.setting) << "period " << t;
        // Mass balance: the pumps (the last two links) deliver J1's demand.
        const size_t pu1 = static_cast<size_t>(CHAIN) + 1;
        EXPECT_NEAR(a.flow[pu1] + a.flow[pu1 + 1], 1.0, 1e-4) << "period " << t;
        // The dead-end chain stands at J1's head.
        EXPECT_NEAR(a.head[static_cast<size_t>(CHAIN)], a.head[static_cast<size_t>(CHAIN) + 1], 1e-3);
    }
}

}  // namespace
