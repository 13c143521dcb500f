// Changes made through the toolkit show in the next run as the physics says,
// and a network written with AQwriteinput runs to the same hydraulics.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "aquora2.h"
#include "support/inp_fixture.h"

namespace {

// Hazen-Williams head loss in ft for a flow in cfs, written out here so the
// check does not depend on the solver's own resistance.
double hw_loss_ft(double q_cfs, double length_ft, double diameter_ft, double c) {
    return 4.727 * length_ft / std::pow(c, 1.852) / std::pow(diameter_ft, 4.871) * std::pow(std::fabs(q_cfs), 1.852);
}

constexpr double GPM_PER_CFS = 448.831;
constexpr double FT_PER_PSI = 1.0 / 0.4333;

// A reservoir at 200 ft feeding one junction through one pipe, in GPM/psi.
const char *const one_pipe = R"([JUNCTIONS]
J1 100 300 P1
[RESERVOIRS]
R1 200
[PIPES]
P1 R1 J1 2000 8 100
[PATTERNS]
P1 1.0 1.5
[TIMES]
DURATION 1
HYDRAULIC TIMESTEP 1
[OPTIONS]
UNITS GPM
ACCURACY 0.00001
)";

class ToolkitRun : public ::testing::Test {
protected:
    void open(const char *text) {
        std::string inp = aq_test::temp_file(".inp"), rpt = aq_test::temp_file(".rpt");
        std::ofstream(inp) << text;
        ASSERT_EQ(AQopen(inp.c_str(), rpt.c_str(), ""), 0);
    }
    void TearDown() override { AQclose(); }

    // Solves the first hydraulic time and returns with the solver open.
    void solve_first() {
        ASSERT_EQ(AQopenH(), 0);
        ASSERT_EQ(AQinitH(0), 0);
        int t = -1;
        ASSERT_LE(AQrunH(&t), 6);
        EXPECT_EQ(t, 0);
    }
    float node(int i, int code) {
        float v = 0;
        EXPECT_EQ(AQnodevalue(i, code, &v), 0);
        return v;
    }
    float link(int k, int code) {
        float v = 0;
        EXPECT_EQ(AQlinkvalue(k, code, &v), 0);
        return v;
    }
    // The pipe's head loss against its flow, and continuity at the junction.
    void check_one_pipe(double diameter_in) {
        double q = link(1, lpFlow);
        double loss = node(2, npHead) - node(1, npHead);
        EXPECT_NEAR(loss, hw_loss_ft(q / GPM_PER_CFS, 2000, diameter_in / 12.0, 100), 0.02);
        EXPECT_NEAR(q, node(1, npDemand), 0.05) << "all the pipe's flow leaves at the junction";
    }
};

}  // namespace

TEST_F(ToolkitRun, AWiderPipeRaisesTheHeadDownstream) {
    open(one_pipe);
    solve_first();
    check_one_pipe(8);
    float head8 = node(1, npHead);
    AQcloseH();

    ASSERT_EQ(AQputlinkvalue(1, lpDiameter, 10.0f), 0);
    solve_first();
    check_one_pipe(10);
    // Same flow, so the loss scales with the diameter to the power -4.871.
    EXPECT_NEAR(200.0 - node(1, npHead), (200.0 - head8) * std::pow(0.8, 4.871), 0.01);
    AQcloseH();
}

TEST_F(ToolkitRun, AnEmitterLeaksByItsLaw) {
    open(one_pipe);
    ASSERT_EQ(AQputnodevalue(1, npEmitter, 10.0f), 0);  // 10 gpm at 1 psi
    solve_first();
    double p = node(1, npPressure);
    double leak = node(1, npDemand) - 300.0;  // the reported demand includes the emitter
    EXPECT_NEAR(leak, 10.0 * std::sqrt(p), 0.05 + 1e-3 * leak);
    check_one_pipe(8);
    // Head and pressure agree with the junction's elevation.
    EXPECT_NEAR(node(1, npHead), 100.0 + p * FT_PER_PSI, 1e-3 * p * FT_PER_PSI);
    AQcloseH();
}

TEST_F(ToolkitRun, APatternFactorScalesTheDemandOfItsPeriod) {
    open(one_pipe);
    ASSERT_EQ(AQputpatternfactor(1, 2, 2.0f), 0);
    ASSERT_EQ(AQopenH(), 0);
    ASSERT_EQ(AQinitH(0), 0);
    int t = 0, step = 0;
    std::vector<float> demands;
    do {
        ASSERT_LE(AQrunH(&t), 6);
        demands.push_back(node(1, npDemand));
        ASSERT_EQ(AQnextH(&step), 0);
    } while (step > 0);
    ASSERT_EQ(demands.size(), 2u);
    EXPECT_NEAR(demands[0], 300.0f, 1e-3);
    EXPECT_NEAR(demands[1], 600.0f, 1e-3);
    AQcloseH();
}

namespace {

struct Step {
    int time;
    std::vector<float> heads, flows;
};

// Every hydraulic step of a run: the time, all heads and all flows.
std::vector<Step> run_hydraulics(const std::string &file) {
    std::vector<Step> steps;
    std::string rpt = aq_test::temp_file(".rpt");
    if (AQopen(file.c_str(), rpt.c_str(), "") != 0) {
        AQclose();
        return steps;
    }
    int nodes = 0, links = 0;
    AQobjcount(cntNodes, &nodes);
    AQobjcount(cntLinks, &links);
    if (AQopenH() == 0 && AQinitH(0) == 0) {
        int t = 0, step = 0;
        do {
            if (AQrunH(&t) > 100) break;
            Step s{t, {}, {}};
            for (int i = 1; i <= nodes; ++i) {
                float v = 0;
                AQnodevalue(i, npHead, &v);
                s.heads.push_back(v);
            }
            for (int k = 1; k <= links; ++k) {
                float v = 0;
                AQlinkvalue(k, lpFlow, &v);
                s.flows.push_back(v);
            }
            steps.push_back(s);
            if (AQnextH(&step) > 100) break;
        } while (step > 0);
        AQcloseH();
    }
    AQclose();
    return steps;
}

}  // namespace

TEST(ToolkitRoundTrip, AWrittenNetworkRunsToTheSameHydraulics) {
    std::vector<std::string> files = aq_test::example_networks();
    ASSERT_FALSE(files.empty());
    for (const std::string &file : files) {
        std::string rpt = aq_test::temp_file(".rpt"), out = aq_test::temp_file(".inp");
        ASSERT_EQ(AQopen(file.c_str(), rpt.c_str(), ""), 0) << file;
        ASSERT_EQ(AQwriteinput(out.c_str()), 0) << file;
        AQclose();
        auto a = run_hydraulics(file), b = run_hydraulics(out);
        ASSERT_FALSE(a.empty()) << file;
        ASSERT_EQ(a.size(), b.size()) << file;
        for (size_t s = 0; s < a.size(); ++s) {
            ASSERT_EQ(a[s].time, b[s].time) << file;
            for (size_t i = 0; i < a[s].heads.size(); ++i)
                EXPECT_NEAR(a[s].heads[i], b[s].heads[i], 0.05 + 1e-4 * std::fabs(a[s].heads[i]))
                    << file << " node " << i + 1 << " at " << a[s].time;
            for (size_t k = 0; k < a[s].flows.size(); ++k)
                EXPECT_NEAR(a[s].flows[k], b[s].flows[k], 0.01 + 2e-3 * std::fabs(a[s].flows[k]))
                    << file << " link " << k + 1 << " at " << a[s].time;
        }
    }
}
