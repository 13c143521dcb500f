// The leak analysis of a whole run: the emitter outflow integrated by hand
// from the emitter law q = C p^x at the pressures of every solved time, the
// consumption from the base demands and pattern factors, mass conservation
// against the supply, the single solution of a run without duration, and the
// state a run leaves behind for the quality pass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "aquora2.h"
#include "leak_analysis.h"
#include "project.h"
#include "support/inp_fixture.h"

namespace {

// Three junctions with emitters below a reservoir, and a tank that fills
// over the run. Litres per second and metres of pressure: an emitter of
// coefficient C passes C p^0.5 L/s at p metres. The hydraulic step of 45 min
// is cut at every hourly pattern and report time, so the steps are uneven
// (45, 15, 30, 30, 15, 45 ... min).
constexpr const char *kNetwork = R"([JUNCTIONS]
 J1  10  5
 J2  20  3  P
 J3   5  0
[RESERVOIRS]
 R   60
[TANKS]
 T   40  5  0  10  20  0
[PIPES]
 P1  R   J1  500  200  100
 P2  J1  J2  400  150  100
 P3  J2  J3  300  100  100
 P4  J2  T   200  150  100
[EMITTERS]
 J1  0.5
 J2  0.8
 J3  1.2
[PATTERNS]
 P   1.0  1.5  0.5  1.2
[TIMES]
 DURATION            5:00
 HYDRAULIC TIMESTEP  0:45
 PATTERN TIMESTEP    1:00
 REPORT TIMESTEP     1:00
[OPTIONS]
 UNITS     LPS
 PRESSURE  METERS
 HEADLOSS  H-W
 ACCURACY  0.00001
 EMITTER EXPONENT 0.5
[END]
)";

struct Emitter {
    const char *node;
    double coefficient;  // L/s at 1 m
};
const std::vector<Emitter> kEmitters = {{"J1", 0.5}, {"J2", 0.8}, {"J3", 1.2}};

// Mean demand over the 5 hours: J1 5 L/s throughout, J2 3 L/s times the
// factors 1.0, 1.5, 0.5, 1.2 and again 1.0 of the five hours:
// (5 x 5 + 3 x 5.2) / 5 = 8.12 L/s.
constexpr double kMeanDemand = 8.12;

std::string with(std::string text, const std::string &from, const std::string &to) {
    size_t at = text.find(from);
    if (at == std::string::npos) ADD_FAILURE() << "fixture has no " << from;
    else text.replace(at, from.size(), to);
    return text;
}

using aq_test::link_index;
using aq_test::link_value;
using aq_test::node_index;
using aq_test::node_value;

// What a plain run shows through the getters, integrated by hand: each
// solution holds over the step that follows it.
struct HandTotals {
    double leak = 0.0;    // mean emitter outflow from C p^x at each solution
    double supply = 0.0;  // mean reservoir outflow less tank inflow
    double elapsed = 0.0;
    std::vector<int> steps;
    int last_code = 0;
};

HandTotals hand_run() {
    HandTotals h;
    EXPECT_EQ(AQopenH(), 0);
    EXPECT_EQ(AQinitH(0), 0);
    double leak_volume = 0.0, supply_volume = 0.0, last_leak = 0.0, last_supply = 0.0;
    int t = 0, step = 0;
    do {
        h.last_code = AQrunH(&t);
        if (h.last_code > 100) break;
        last_leak = 0.0;
        for (const Emitter &e : kEmitters) {
            double pressure = node_value(e.node, npPressure);
            if (pressure > 0.0) last_leak += e.coefficient * std::sqrt(pressure);
        }
        last_supply = link_value("P1", lpFlow) - link_value("P4", lpFlow);
        EXPECT_LE(AQnextH(&step), 100);
        h.steps.push_back(step);
        leak_volume += step * last_leak;
        supply_volume += step * last_supply;
        h.elapsed += step;
    } while (step > 0 && h.steps.size() < 1000);
    h.leak = h.elapsed > 0 ? leak_volume / h.elapsed : last_leak;
    h.supply = h.elapsed > 0 ? supply_volume / h.elapsed : last_supply;
    AQcloseH();
    return h;
}

struct LeakResult {
    int code = -1;
    float fraction = -1.0f, consumption = -1.0f;
};

// The leak analysis as the toolkit entry runs it, on freshly opened
// hydraulics (so that it starts from the same initial flows as hand_run).
LeakResult leak_run() {
    LeakResult r;
    EXPECT_EQ(AQopenH(), 0);
    r.code = aq::calc_leak(aq::the_project(), r.fraction, r.consumption);
    return r;
}

class LeakAnalysis : public ::testing::Test {
protected:
    void open(const std::string &text) {
        opened_ = aq_test::open_input(text);
        ASSERT_EQ(opened_.code, 0);
    }
    void TearDown() override { AQclose(); }
    aq_test::Opened opened_;
};

TEST_F(LeakAnalysis, LeakIsTheEmitterLawIntegratedOverTheSolvedSteps) {
    open(kNetwork);
    HandTotals hand = hand_run();
    ASSERT_EQ(hand.last_code, 0);
    // Uneven steps: the weighting by step length matters.
    ASSERT_GE(hand.steps.size(), 8u);
    EXPECT_EQ(hand.steps[0], 2700);
    EXPECT_EQ(hand.steps[1], 900);
    EXPECT_EQ(hand.elapsed, 18000.0);

    LeakResult r = leak_run();
    ASSERT_EQ(r.code, 0);
    EXPECT_NEAR(r.consumption, kMeanDemand, 1e-4);
    double leak = r.fraction * r.consumption / (1.0 - r.fraction);
    EXPECT_NEAR(leak, hand.leak, 1e-4 * hand.leak);
    EXPECT_NEAR(r.fraction, hand.leak / (hand.leak + kMeanDemand), 1e-5);
    // Mass balance: what the reservoir gives beyond the tank's share is
    // consumed or leaked.
    EXPECT_NEAR(leak + r.consumption, hand.supply, 1e-3 * hand.supply);
}

TEST_F(LeakAnalysis, ZeroDurationUsesTheSingleSolution) {
    open(with(kNetwork, " DURATION            5:00", " DURATION            0"));
    HandTotals hand = hand_run();
    ASSERT_EQ(hand.steps, std::vector<int>{0});
    LeakResult r = leak_run();
    ASSERT_EQ(r.code, 0);
    // Hour 0: 5 + 3 x 1.0.
    EXPECT_NEAR(r.consumption, 8.0, 1e-4);
    EXPECT_GT(hand.leak, 0.0);
    EXPECT_NEAR(r.fraction, hand.leak / (hand.leak + 8.0), 1e-5);
}

TEST_F(LeakAnalysis, NoEmittersGiveNoLeak) {
    open(with(kNetwork, " J1  0.5\n J2  0.8\n J3  1.2\n", ""));
    LeakResult r = leak_run();
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.fraction, 0.0f);
    EXPECT_NEAR(r.consumption, kMeanDemand, 1e-4);
}

TEST_F(LeakAnalysis, NoDemandAndNoEmittersDividesNothingByZero) {
    std::string text = with(kNetwork, " J1  0.5\n J2  0.8\n J3  1.2\n", "");
    text = with(text, " J1  10  5\n J2  20  3  P", " J1  10  0\n J2  20  0  P");
    open(text);
    LeakResult r = leak_run();
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.fraction, 0.0f);
    EXPECT_EQ(r.consumption, 0.0f);
}

TEST_F(LeakAnalysis, AnEmitterUnderNegativePressureTakesNoWaterIn) {
    // J4 lies above the reservoir: its pressure is negative, so its emitter
    // passes nothing and the junction delivers just its demand.
    std::string text = with(kNetwork, " J3   5  0\n", " J3   5  0\n J4  80  0.01\n");
    text = with(text, " P4  J2  T ", " P5  J1  J4  100  100  100\n P4  J2  T ");
    text = with(text, " J3  1.2\n", " J3  1.2\n J4  0.7\n");
    open(text);
    HandTotals hand = hand_run();  // counts only the three positive pressures
    EXPECT_LT(node_value("J4", npPressure), 0.0f);
    EXPECT_NEAR(node_value("J4", npDemand), 0.01f, 1e-6);
    LeakResult r = leak_run();
    EXPECT_EQ(r.code, aq::WARN_PRESSURES);
    double consumption = kMeanDemand + 0.01;
    EXPECT_NEAR(r.consumption, consumption, 1e-4);
    EXPECT_NEAR(r.fraction, hand.leak / (hand.leak + consumption), 1e-5);
}

TEST_F(LeakAnalysis, LeavesTheHydraulicsSavedForTheQualityPass) {
    open(kNetwork);
    HandTotals hand = hand_run();
    LeakResult r = leak_run();
    ASSERT_EQ(r.code, 0);
    aq::Project &p = aq::the_project();
    EXPECT_TRUE(p.flags.hyd_saved);
    EXPECT_TRUE(p.flags.save_steps);
    EXPECT_TRUE(p.flags.hyd_open);
    ASSERT_EQ(AQcloseH(), 0);
    // The quality pass reads back every saved step.
    ASSERT_EQ(AQopenQ(), 0);
    ASSERT_EQ(AQinitQ(0), 0);
    std::vector<int> steps;
    int t = 0, step = 0;
    do {
        ASSERT_EQ(AQrunQ(&t), 0);
        ASSERT_EQ(AQnextQ(&step), 0);
        steps.push_back(step);
    } while (step > 0 && steps.size() < 1000);
    EXPECT_EQ(steps, hand.steps);
    AQcloseQ();
}

TEST_F(LeakAnalysis, ACutOffJunctionDeliversNothingAndTheRunGoesOn) {
    // J5, without an emitter, hangs on a closed pipe and asks for 2 L/s: it
    // gets none, so the consumption is that of the other junctions.
    std::string text = with(kNetwork, " J3   5  0\n", " J3   5  0\n J5   5  2\n");
    text = with(text, " P4  J2  T ", " P5  J3  J5  300  100  100  0  CLOSED\n P4  J2  T ");
    open(text);
    HandTotals hand = hand_run();
    LeakResult r = leak_run();
    EXPECT_EQ(r.code, aq::WARN_DISCONNECTED);
    EXPECT_NEAR(r.consumption, kMeanDemand, 1e-4);
    EXPECT_NEAR(r.fraction, hand.leak / (hand.leak + kMeanDemand), 1e-5);
    EXPECT_TRUE(aq::the_project().flags.hyd_saved);
}

TEST_F(LeakAnalysis, ANetworkWithoutSupplyIsAnErrorWithNothingSaved) {
    // The reservoir and the tank are both shut off from the junctions.
    std::string text = with(kNetwork, " P1  R   J1  500  200  100\n", " P1  R   J1  500  200  100  0  CLOSED\n");
    text = with(text, " P4  J2  T   200  150  100\n", " P4  J2  T   200  150  100  0  CLOSED\n");
    open(text);
    LeakResult r = leak_run();
    EXPECT_EQ(r.code, 110);
    EXPECT_EQ(r.fraction, 0.0f);
    EXPECT_EQ(r.consumption, 0.0f);
    EXPECT_FALSE(aq::the_project().flags.hyd_saved);
    AQcloseH();
    EXPECT_EQ(AQopenQ(), 104);
}

TEST_F(LeakAnalysis, ReturnsTheLastWarningOfTheRun) {
    // One trial cannot balance the network; the run goes on unbalanced.
    open(with(kNetwork, " ACCURACY  0.00001\n", " ACCURACY  0.00001\n TRIALS 1\n UNBALANCED CONTINUE\n"));
    LeakResult r = leak_run();
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(aq::the_project().flags.warning_flag, 1);
    EXPECT_TRUE(aq::the_project().flags.hyd_saved);
    EXPECT_NEAR(r.consumption, kMeanDemand, 1e-4);
}

TEST_F(LeakAnalysis, ToolkitEntryRunsTheAnalysis) {
    open(kNetwork);
    HandTotals hand = hand_run();
    ASSERT_EQ(AQopenH(), 0);
    float fraction = -1.0f, consumption = -1.0f;
    ASSERT_EQ(AQcalcfuga(&fraction, &consumption), 0);
    EXPECT_NEAR(consumption, kMeanDemand, 1e-4);
    EXPECT_NEAR(fraction, hand.leak / (hand.leak + kMeanDemand), 1e-5);
    ASSERT_EQ(AQcloseH(), 0);
    EXPECT_EQ(AQopenQ(), 0);
}

TEST_F(LeakAnalysis, NeedsOpenHydraulics) {
    open(kNetwork);
    float fraction = -1.0f, consumption = -1.0f;
    EXPECT_EQ(aq::calc_leak(aq::the_project(), fraction, consumption), 103);
    EXPECT_EQ(fraction, 0.0f);
    EXPECT_EQ(consumption, 0.0f);
    EXPECT_EQ(AQcalcfuga(&fraction, &consumption), 103);
    AQclose();
    EXPECT_EQ(AQcalcfuga(&fraction, &consumption), 102);
}

}  // namespace
