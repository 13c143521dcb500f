// Results of a network with more nodes and links than the writer handles at
// once: a chain of 70,000 junctions fed from one reservoir, each junction
// taking the same demand. By continuity the flow in the k-th pipe is the
// demand of the junctions beyond it, so every value of every field can be
// checked at its own place in the file against the chain's physics and the
// file's own heads, lengths and diameters. Run as a time series of two
// periods (the demands doubled in the second) and as their average.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "aquora2.h"
#include "support/inp_fixture.h"
#include "support/results_reader.h"

namespace {

constexpr int CHAIN = 70000;
constexpr double DEMAND = 0.000001;  // cfs at each junction
constexpr double PI = 3.14159265358979;

std::string chain_network(const std::string &extra) {
    std::string text = "[TITLE]\nLong chain\n[JUNCTIONS]\n";
    for (int i = 1; i <= CHAIN; ++i)
        text += " J" + std::to_string(i) + " " + std::to_string(i % 7) + " 0.000001\n";
    text += "[RESERVOIRS]\n R 400\n[PIPES]\n";
    for (int i = 1; i <= CHAIN; ++i) {
        const std::string from = i == 1 ? "R" : "J" + std::to_string(i - 1);
        // Three lengths and two diameters, so that neighbouring values differ.
        text += " P" + std::to_string(i) + " " + from + " J" + std::to_string(i) + " " +
                std::to_string(50 + 25 * (i % 3)) + " " + (i % 2 ? "10" : "8") + " 120\n";
    }
    text += "[PATTERNS]\n 1 1 2\n"
            "[TIMES]\n DURATION 1:00\n HYDRAULIC TIMESTEP 1:00\n PATTERN TIMESTEP 1:00\n"
            " REPORT TIMESTEP 1:00\n" +
            extra +
            "[OPTIONS]\n UNITS CFS\n HEADLOSS H-W\n ACCURACY 0.0001\n"
            "[END]\n";
    return text;
}

struct ChainRun {
    int code = -1;
    aq_test::ResultsFile results;
    std::string report;
};

ChainRun run_chain(const std::string &extra) {
    const std::string input = aq_test::temp_file(".inp");
    const std::string report = aq_test::temp_file(".rpt");
    const std::string output = aq_test::temp_file(".out");
    std::ofstream(input, std::ios::binary) << chain_network(extra);
    ChainRun run;
    run.code = AQrunall(input.c_str(), report.c_str(), output.c_str(), nullptr);
    run.results = aq_test::read_results(output);
    std::ifstream in(report);
    std::stringstream text;
    text << in.rdbuf();
    run.report = text.str();
    for (const std::string &name : {input, report, output}) std::remove(name.c_str());
    return run;
}

// Every node and link value of one period against the chain whose demands
// are `multiplier` times DEMAND. Stops at the first object that is wrong.
void check_period(const aq_test::ResultsFile &r, const aq_test::ResultPeriod &period, double multiplier) {
    const int reservoir = CHAIN + 1;
    ASSERT_EQ(r.node_id[reservoir], "R");
    for (int i = 1; i <= CHAIN; ++i) {
        const int node = i;
        ASSERT_EQ(r.node_id[node], "J" + std::to_string(i));
        ASSERT_NEAR(period.demand[node], multiplier * DEMAND, 1e-9) << "junction " << i;
        // US units: pressure in psi, 0.4333 psi per foot of water.
        ASSERT_NEAR(period.pressure[node], (period.head[node] - r.elevation[node]) * 0.4333, 1e-4 * period.pressure[node])
            << "junction " << i;
        ASSERT_EQ(period.quality[node], 0.0f) << "junction " << i;
    }
    ASSERT_EQ(period.head[reservoir], 400.0f);
    for (int k = 1; k <= CHAIN; ++k) {
        const int link = k;
        ASSERT_EQ(r.link_id[link], "P" + std::to_string(k));
        // The k-th pipe carries the demands of junctions k .. CHAIN, to
        // within the solver's accuracy on the whole flow.
        const double flow = multiplier * DEMAND * (CHAIN - k + 1);
        ASSERT_NEAR(period.flow[link], flow, 1e-4 * flow + 1e-8 * multiplier * DEMAND * CHAIN) << "pipe " << k;
        const double d = r.diameter[link] / 12.0;  // ft
        ASSERT_NEAR(period.velocity[link], period.flow[link] / (PI * d * d / 4.0), 1e-5 * flow / (d * d))
            << "pipe " << k;
        // Heads are 4-byte floats in the file, good to about 3e-5 ft here.
        const int from = r.link_start[link], to = r.link_end[link];
        const double dh = period.head[from] - period.head[to];
        ASSERT_GE(dh, 0.0) << "pipe " << k;
        ASSERT_NEAR(period.headloss[link], 1000.0 * dh / r.length[link],
                    1e-3 * period.headloss[link] + 1000.0 * 1e-4 / r.length[link])
            << "pipe " << k;
        ASSERT_EQ(period.state[link], 3.0f) << "pipe " << k;
        ASSERT_EQ(period.setting[link], 120.0f) << "pipe " << k;
        ASSERT_EQ(period.link_quality[link], 0.0f) << "pipe " << k;
        ASSERT_EQ(period.reaction[link], 0.0f) << "pipe " << k;
        if (dh > 0.01) {  // where the heads in the file resolve the loss
            const double friction = 39.725 * dh * std::pow(d, 5.0) / r.length[link] / (flow * flow);
            ASSERT_NEAR(period.friction[link], friction, 1e-2 * friction) << "pipe " << k;
        }
    }
}

TEST(LargeResults, EveryValueOfEveryPeriodLiesAtItsPlace) {
    const ChainRun run = run_chain("");
    ASSERT_EQ(run.code, 0);
    const aq_test::ResultsFile &r = run.results;
    ASSERT_TRUE(r.ok) << r.problem;
    ASSERT_EQ(r.nodes, CHAIN + 1);
    ASSERT_EQ(r.links, CHAIN);
    ASSERT_EQ(r.periods.size(), 2u);
    ASSERT_EQ(r.period_count, 2);
    check_period(r, r.periods[0], 1.0);
    check_period(r, r.periods[1], 2.0);
}

TEST(LargeResults, TheAverageOfTheTwoPeriodsLiesAtItsPlace) {
    const ChainRun run = run_chain(" STATISTIC AVERAGE\n");
    ASSERT_EQ(run.code, 0);
    const aq_test::ResultsFile &r = run.results;
    ASSERT_TRUE(r.ok) << r.problem;
    ASSERT_EQ(r.periods.size(), 1u);
    ASSERT_EQ(r.period_count, 1);
    // Flows, velocities and demands average to 1.5 times those of the first
    // period; the other fields are not linear in the demand and are checked
    // only where they must hold exactly.
    const aq_test::ResultPeriod &avg = r.periods[0];
    for (int i = 1; i <= CHAIN; ++i) ASSERT_NEAR(avg.demand[i], 1.5 * DEMAND, 1e-9) << "junction " << i;
    for (int k = 1; k <= CHAIN; ++k) {
        const double flow = 1.5 * DEMAND * (CHAIN - k + 1);
        ASSERT_NEAR(avg.flow[k], flow, 1e-4 * flow + 1e-8 * 1.5 * DEMAND * CHAIN) << "pipe " << k;
        const double d = r.diameter[k] / 12.0;
        ASSERT_NEAR(avg.velocity[k], avg.flow[k] / (PI * d * d / 4.0), 1e-5 * flow / (d * d)) << "pipe " << k;
        ASSERT_EQ(avg.state[k], 3.0f) << "pipe " << k;
        ASSERT_EQ(avg.setting[k], 120.0f) << "pipe " << k;
    }
}

// Files may grow to a little more than the prolog and one and a half
// periods: the second period's write fails part of the way through, and the
// run must say so (308) instead of leaving a results file that lacks it.
TEST(LargeResults, APeriodThatCannotBeWrittenFailsTheRun) {
    const int64_t prolog = 852 + 20 * int64_t{CHAIN + 1} + 36 * int64_t{CHAIN} + 8 + 4;
    const int64_t period = 16 * int64_t{CHAIN + 1} + 32 * int64_t{CHAIN};
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    if (old.rlim_max != RLIM_INFINITY && old.rlim_max < static_cast<rlim_t>(prolog + 2 * period))
        GTEST_SKIP() << "file size limit too low already";
    auto *previous = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
    rlimit low = old;
    low.rlim_cur = static_cast<rlim_t>(prolog + period + period / 2);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
    const ChainRun run = run_chain("");
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(run.code, 308);
    EXPECT_NE(run.report.find("File Error 308: cannot save results to file."), std::string::npos) << run.report;
    EXPECT_FALSE(run.results.ok);
}

}  // namespace
