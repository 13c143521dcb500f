// Steady hydraulic solutions checked against physics: continuity at every
// junction, the textbook head-loss laws at every open pipe, closed-form
// solutions of small networks, and the behaviour of pumps, valves, emitters,
// status checks and bad networks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "aquora2.h"
#include "hydraulic_solver.h"
#include "project.h"
#include "report_hydraulics.h"
#include "support/inp_fixture.h"
#include "support/net_builder.h"

namespace aq {
namespace {

using test::NetBuilder;
using test::ReportCapture;

constexpr double G = 32.2;          // ft/s2
constexpr double NU = 1.1e-5;       // ft2/s, water at 20 C
constexpr double GPM_PER_CFS = 448.831;
constexpr double PSI_PER_FT = 0.4333;

double area_of(double d) { return M_PI * d * d / 4.0; }

// --- Head-loss laws, written from their textbook forms (ft, cfs). ---------

// Hazen-Williams in US units: h = 4.727 L q^1.852 / (C^1.852 D^4.871).
double hazen_williams(double L, double D, double C, double q) {
    return 4.727 * L * std::pow(q, 1.852) / (std::pow(C, 1.852) * std::pow(D, 4.871));
}

// Friction factor: 64/Re for laminar flow, Swamee-Jain for turbulent flow.
double friction_laminar(double re) { return 64.0 / re; }
double friction_swamee_jain(double re, double eps, double D) {
    double t = std::log10(eps / (3.7 * D) + 5.74 / std::pow(re, 0.9));
    return 0.25 / (t * t);
}

double reynolds(double D, double q) { return q / area_of(D) * D / NU; }

// Darcy-Weisbach h = f L/D V^2/2g.
double darcy_weisbach(double L, double D, double eps, double q, double f_override = 0.0) {
    double v = q / area_of(D);
    double re = reynolds(D, q);
    double f = f_override > 0.0 ? f_override : re < 2000.0 ? friction_laminar(re) : friction_swamee_jain(re, eps, D);
    return f * L / D * v * v / (2.0 * G);
}

// Chezy-Manning h = L (n V / 1.49)^2 / R^(4/3), hydraulic radius R = D/4.
double chezy_manning(double L, double D, double n, double q) {
    double v = q / area_of(D);
    double s = n * v / 1.49;
    return L * s * s / std::pow(D / 4.0, 4.0 / 3.0);
}

double minor_loss(double K, double D, double q) {
    double v = q / area_of(D);
    return K * v * v / (2.0 * G);
}

double friction_loss(int formula, double L, double D, double rough, double q) {
    switch (formula) {
    case DW: return darcy_weisbach(L, D, rough, q);
    case CM: return chezy_manning(L, D, rough, q);
    default: return hazen_williams(L, D, rough, q);
    }
}

// Root of a function that changes sign on [lo, hi].
double bisect(const std::function<double(double)> &f, double lo, double hi) {
    double flo = f(lo);
    for (int i = 0; i < 200; ++i) {
        double mid = 0.5 * (lo + hi);
        double fm = f(mid);
        if ((fm < 0) == (flo < 0)) {
            lo = mid;
            flo = fm;
        } else {
            hi = mid;
        }
    }
    return 0.5 * (lo + hi);
}

void expect_finite_heads(const Project &p) {
    for (int i = 1; i <= p.net.node_count; ++i)
        EXPECT_TRUE(std::isfinite(p.state.node_head[static_cast<size_t>(i)])) << "node " << i;
    for (int k = 1; k <= p.net.link_count; ++k)
        EXPECT_TRUE(std::isfinite(p.state.link_flow[static_cast<size_t>(k)])) << "link " << k;
}

// Continuity at every junction (the demand after a solution includes the
// emitter outflow) and finite heads everywhere.
void expect_continuity(const Project &p) {
    const Network &n = p.net;
    std::vector<double> net_in(static_cast<size_t>(n.node_count) + 1, 0.0);
    for (int k = 1; k <= n.link_count; ++k) {
        const LinkRec &l = n.links[static_cast<size_t>(k)];
        double q = p.state.link_flow[static_cast<size_t>(k)];
        net_in[static_cast<size_t>(l.start_node)] -= q;
        net_in[static_cast<size_t>(l.end_node)] += q;
    }
    for (int i = 1; i <= n.node_count; ++i)
        ASSERT_TRUE(std::isfinite(p.state.node_head[static_cast<size_t>(i)])) << "node " << i;
    for (int i = 1; i <= n.junction_count; ++i) {
        double out = p.state.node_demand[static_cast<size_t>(i)];
        EXPECT_NEAR(net_in[static_cast<size_t>(i)], out, p.opt.flow_tol)
            << "continuity at " << n.nodes[static_cast<size_t>(i)].id.data();
    }
}

// Every open pipe's head loss against the formula at its flow, plus the
// minor loss K V^2/2g (K recovered from the stored 0.02517 K / D^4). With
// flow_tol > 0 a pipe whose flow is within flow_tol of the flow the formula
// gives at its head loss passes too (flows too small for the convergence
// test to resolve).
void expect_pipe_laws(const Project &p, double rel_tol, double abs_tol, double flow_tol = 0.0) {
    const Network &n = p.net;
    for (int k = 1; k <= n.link_count; ++k) {
        const LinkRec &l = n.links[static_cast<size_t>(k)];
        if (l.type > LT_PIPE || !is_open(p.state.link_status[static_cast<size_t>(k)])) continue;
        double q = p.state.link_flow[static_cast<size_t>(k)];
        double aq = std::fabs(q);
        if (p.opt.formula == DW) {
            double re = reynolds(l.diameter, aq);
            if (re > 1990.0 && re < 4010.0) continue;  // transition: checked separately
        }
        double D = l.diameter;
        double K = l.minor_loss * D * D * D * D / 0.02517;
        auto loss = [&](double x) { return friction_loss(p.opt.formula, l.length, D, l.roughness, x) + minor_loss(K, D, x); };
        double expected = q < 0 ? -loss(aq) : loss(aq);
        double dh = p.state.node_head[static_cast<size_t>(l.start_node)] -
                    p.state.node_head[static_cast<size_t>(l.end_node)];
        double tol = rel_tol * std::fabs(expected) + abs_tol;
        if (flow_tol > 0.0 && std::fabs(dh - expected) > tol) {
            double hi = 1.0;
            while (loss(hi) < std::fabs(dh)) hi *= 2.0;
            double q_law = bisect([&](double x) { return loss(x) - std::fabs(dh); }, 0.0, hi);
            if (dh < 0) q_law = -q_law;
            EXPECT_NEAR(q, q_law, flow_tol) << "flow of " << l.id.data() << " at head loss " << dh;
            continue;
        }
        EXPECT_NEAR(dh, expected, tol) << "head loss of " << l.id.data();
    }
}

// --- Fixture ---------------------------------------------------------------

struct Result {
    int code = -1;
    int trials = 0;
    float change = 0.0f;
};

class Hydraulics : public ::testing::Test {
protected:
    Hydraulics() : p_(std::make_unique<Project>()), b_(*p_) {}

    Project &p() { return *p_; }
    NetBuilder &b() { return b_; }

    void build() { ASSERT_EQ(b_.build(), 0); }

    Result solve() {
        Result r;
        r.code = hyd_solve(*p_, r.trials, r.change);
        return r;
    }

    // Solves and requires a balanced solution within the trial limit.
    ::testing::AssertionResult converge() {
        Result r = solve();
        if (r.code != 0) return ::testing::AssertionFailure() << "code " << r.code;
        if (r.trials > p_->opt.max_trials || r.change > p_->opt.accuracy)
            return ::testing::AssertionFailure() << "unbalanced after " << r.trials << " trials, change " << r.change;
        return ::testing::AssertionSuccess();
    }

    int node(const char *id) { return find_node(*p_, id); }
    int link(const char *id) { return find_link(*p_, id); }
    double head(const char *id) { return p_->state.node_head[static_cast<size_t>(node(id))]; }
    double flow(const char *id) { return p_->state.link_flow[static_cast<size_t>(link(id))]; }
    uint8_t status(const char *id) { return p_->state.link_status[static_cast<size_t>(link(id))]; }

    void expect_continuity() { aq::expect_continuity(*p_); }
    void expect_pipe_laws(double rel_tol = 1e-4, double abs_tol = 1e-5) {
        aq::expect_pipe_laws(*p_, rel_tol, abs_tol);
    }
    void expect_physics(double rel_tol = 1e-4, double abs_tol = 1e-5) {
        expect_continuity();
        expect_pipe_laws(rel_tol, abs_tol);
    }

    std::unique_ptr<Project> p_;
    NetBuilder b_;
};

// --- One pipe from a reservoir to a demand: closed form -------------------

struct OnePipeCase {
    const char *name;
    int formula;
    double roughness;
    double minor_k;
    double rel_tol;
};

class OnePipe : public Hydraulics, public ::testing::WithParamInterface<OnePipeCase> {};

TEST_P(OnePipe, HeadIsReservoirHeadMinusTheLossAtTheDemand) {
    const OnePipeCase &c = GetParam();
    const double L = 1000.0, D = 1.0, demand = 2.0, H = 100.0;
    b().formula(c.formula);
    b().reservoir("R", H);
    b().junction("J", 10.0, demand);
    b().pipe("P", "R", "J", L, D, c.roughness, c.minor_k);
    build();
    Result r = solve();
    ASSERT_EQ(r.code, 0);
    EXPECT_LE(r.trials, p().opt.max_trials);
    EXPECT_LE(r.change, p().opt.accuracy);
    double loss = friction_loss(c.formula, L, D, c.roughness, demand) + minor_loss(c.minor_k, D, demand);
    EXPECT_NEAR(head("J"), H - loss, c.rel_tol * loss);
    EXPECT_NEAR(flow("P"), demand, 1e-6);
    // The reservoir delivers the demand.
    EXPECT_NEAR(p().state.node_demand[static_cast<size_t>(node("R"))], -demand, 1e-6);
    expect_physics(c.rel_tol);
}

INSTANTIATE_TEST_SUITE_P(Formulas, OnePipe,
                         // Chezy-Manning takes the 4/3 power of the hydraulic
                         // radius as 1.333, 0.05% off for a 1 ft pipe.
                         ::testing::Values(OnePipeCase{"HazenWilliams", HW, 100.0, 0.0, 1e-4},
                                           OnePipeCase{"HazenWilliamsMinorLoss", HW, 120.0, 8.0, 1e-4},
                                           OnePipeCase{"DarcyWeisbach", DW, 0.00085, 0.0, 1e-4},
                                           OnePipeCase{"DarcyWeisbachMinorLoss", DW, 0.0005, 5.0, 1e-4},
                                           OnePipeCase{"ChezyManning", CM, 0.012, 0.0, 1e-3},
                                           OnePipeCase{"ChezyManningMinorLoss", CM, 0.013, 3.0, 1e-3}),
                         [](const auto &info) { return std::string(info.param.name); });

// --- Darcy-Weisbach friction across its flow regimes ------------------------

struct RegimeCase {
    const char *name;
    double reynolds;
    double friction;  // 0: laminar 64/Re or Swamee-Jain by Re
    double rel_tol;
};

class DarcyRegimes : public Hydraulics, public ::testing::WithParamInterface<RegimeCase> {};

TEST_P(DarcyRegimes, HeadLossFollowsTheFrictionFactorOfTheRegime) {
    const RegimeCase &c = GetParam();
    const double L = 1000.0, D = 0.5, eps = 0.0005;
    double q = c.reynolds * NU * area_of(D) / D;
    b().formula(DW);
    b().reservoir("R", 100.0);
    b().junction("J", 0.0, q);
    b().pipe("P", "R", "J", L, D, eps);
    build();
    ASSERT_TRUE(converge());
    double expected = darcy_weisbach(L, D, eps, q, c.friction);
    EXPECT_NEAR(100.0 - head("J"), expected, c.rel_tol * expected);
}

INSTANTIATE_TEST_SUITE_P(
    Regimes, DarcyRegimes,
    ::testing::Values(
        // Re below 8: the factor is held at 8 (64/Re would give 16 at Re 4).
        RegimeCase{"CreepingFlow", 4.0, 8.0, 1e-4},
        RegimeCase{"Laminar", 1000.0, 0.0, 1e-4},
        // The transition joins the laminar law at Re 2000 and the turbulent
        // law at Re 4000.
        RegimeCase{"TransitionStartsOnLaminar", 2000.2, 64.0 / 2000.0, 1e-3},
        RegimeCase{"TransitionEndsOnTurbulent", 3999.5, 0.0, 2e-3},
        // It leaves the laminar law with the laminar slope: at Re 2100 it is
        // still within 1% of 64/Re, where a straight line to the turbulent
        // value would be 6% off.
        RegimeCase{"TransitionLeavesLaminarWithItsSlope", 2100.0, 64.0 / 2100.0, 1e-2},
        RegimeCase{"TurbulentAtFourThousand", 4000.0, 0.0, 1e-3},
        RegimeCase{"Turbulent", 2.0e5, 0.0, 1e-4}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Parallel pipes ------------------------------------------------------------

TEST_F(Hydraulics, ParallelPipesShareTheHeadLossAndSplitTheFlowByResistance) {
    const double demand = 3.0;
    b().reservoir("R", 150.0);
    b().junction("J1", 0.0);
    b().junction("J2", 0.0, demand);
    b().pipe("P0", "R", "J1", 500.0, 1.5, 120.0);
    b().pipe("PA", "J1", "J2", 2000.0, 1.0, 100.0);
    b().pipe("PB", "J1", "J2", 1500.0, 0.75, 130.0);
    build();
    ASSERT_TRUE(converge());
    // Equal losses: RA qa^1.852 = RB qb^1.852, qa + qb = demand.
    double ra = hazen_williams(2000.0, 1.0, 100.0, 1.0);
    double rb = hazen_williams(1500.0, 0.75, 130.0, 1.0);
    double qa = demand / (1.0 + std::pow(ra / rb, 1.0 / 1.852));
    EXPECT_NEAR(flow("PA"), qa, 1e-3 * qa);
    EXPECT_NEAR(flow("PB"), demand - qa, 1e-3 * qa);
    EXPECT_NEAR(head("J1") - head("J2"), hazen_williams(2000.0, 1.0, 100.0, qa), 1e-3);
    expect_physics(2e-3, 1e-4);
}

// --- A looped network under every formula ---------------------------------------

class LoopedGrid : public Hydraulics, public ::testing::WithParamInterface<int> {};

TEST_P(LoopedGrid, ContinuityAndPipeLawsHoldEverywhere) {
    int formula = GetParam();
    const int side = 6;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> demand(0.05, 0.4), elev(0.0, 30.0);
    const double diameters[] = {0.5, 0.67, 0.83, 1.0};
    std::uniform_int_distribution<int> pick(0, 3);
    double rough = formula == HW ? 110.0 : formula == DW ? 0.0008 : 0.012;
    b().formula(formula);
    b().options().accuracy = 1e-6f;
    auto id = [](int r, int c) { return "J" + std::to_string(r) + "_" + std::to_string(c); };
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) b().junction(id(r, c), elev(rng), demand(rng));
    b().reservoir("R", 250.0);
    b().tank("T", 120.0, 15.0, 0.0, 30.0, 40.0);
    int n = 0;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            if (c + 1 < side) {
                ++n;
                double d = diameters[pick(rng)];
                b().pipe("P" + std::to_string(n), id(r, c), id(r, c + 1), 800.0, d, rough, n % 5 == 0 ? 2.0 : 0.0);
            }
            if (r + 1 < side) {
                ++n;
                double d = diameters[pick(rng)];
                b().pipe("P" + std::to_string(n), id(r, c), id(r + 1, c), 800.0, d, rough);
            }
        }
    b().pipe("RP", "R", id(0, 0), 300.0, 1.5, rough);
    b().pipe("TP", "T", id(side - 1, side - 1), 300.0, 1.0, rough);
    build();
    ASSERT_TRUE(converge());
    expect_physics(formula == CM ? 1e-3 : 1e-4, 1e-4);
    // The fixed-head nodes supply the whole demand.
    double supply = -p().state.node_demand[static_cast<size_t>(node("R"))] -
                    p().state.node_demand[static_cast<size_t>(node("T"))];
    double total = 0.0;
    for (int i = 1; i <= p().net.junction_count; ++i) total += p().state.node_demand[static_cast<size_t>(i)];
    EXPECT_NEAR(supply, total, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Formulas, LoopedGrid, ::testing::Values(HW, DW, CM), [](const auto &info) {
    return std::string(info.param == HW ? "HazenWilliams" : info.param == DW ? "DarcyWeisbach" : "ChezyManning");
});

// --- Pumps -------------------------------------------------------------------------

// Reservoir at 100 ft, pump, junction, 2000 ft of 1 ft pipe into a tank at 150 ft.
TEST_F(Hydraulics, PowerFunctionPumpRunsWhereItsCurveMeetsTheSystemCurve) {
    const double shutoff = 120.0, r = 6.0, n = 2.0;
    b().reservoir("R", 100.0);
    b().junction("J", 0.0);
    b().tank("T", 140.0, 10.0, 0.0, 20.0, 50.0);
    b().pump("PU", "R", "J", shutoff, r, n);
    b().pipe("P", "J", "T", 2000.0, 1.0, 100.0);
    build();
    ASSERT_TRUE(converge());
    double q = bisect(
        [&](double x) { return shutoff - r * std::pow(x, n) - (50.0 + hazen_williams(2000.0, 1.0, 100.0, x)); }, 0.0,
        std::pow(shutoff / r, 1.0 / n));
    EXPECT_NEAR(flow("PU"), q, 1e-3 * q);
    EXPECT_NEAR(head("J") - 100.0, shutoff - r * q * q, 1e-2);
    EXPECT_EQ(status("PU"), LS_OPEN);
    // The tank takes the pumped flow.
    EXPECT_NEAR(p().state.node_demand[static_cast<size_t>(node("T"))], q, 1e-3 * q);
    expect_physics(1e-3, 1e-4);
}

TEST_F(Hydraulics, ConstantPowerPumpDeliversItsPowerAsHeadTimesFlow) {
    const double hp = 20.0;
    b().reservoir("R", 100.0);
    b().junction("J", 0.0);
    b().reservoir("T", 180.0);
    b().pump_power("PU", "R", "J", hp);
    b().pipe("P", "J", "T", 1000.0, 1.0, 100.0);
    build();
    ASSERT_TRUE(converge());
    // Water power = gamma Q H / 550 hp with gamma = 62.4 lb/ft3.
    double q = bisect([&](double x) { return hp * 550.0 / (62.4 * x) - (80.0 + hazen_williams(1000.0, 1.0, 100.0, x)); },
                      1e-3, 10.0);
    EXPECT_NEAR(flow("PU"), q, 2e-3 * q);
    EXPECT_NEAR((head("J") - 100.0) * flow("PU") * 62.4 / 550.0, hp, 0.05);
    expect_physics(1e-3, 1e-4);
}

// A constant-power pump whose linearised correction would turn its flow
// around has its flow halved instead.
TEST_F(Hydraulics, ConstantPowerPumpHalvesItsFlowRatherThanReversingIt) {
    b().reservoir("R", 0.0);
    b().junction("J", 0.0);
    b().reservoir("T", 500.0);
    b().pump_power("PU", "R", "J", 1.0);
    b().pipe("P", "J", "T", 100.0, 1.0, 100.0);
    build();
    ASSERT_FLOAT_EQ(flow("PU"), 1.0f);  // design flow 1 at speed 1
    b().options().max_trials = 1;
    Result r = solve();
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.trials, 2);
    EXPECT_FLOAT_EQ(flow("PU"), 0.5f);
    // Left to converge it settles at gain x flow = 8.814 x power, flow > 0.
    b().options().max_trials = 100;
    ASSERT_TRUE(converge());
    EXPECT_GT(flow("PU"), 0.0);
    double q = bisect([&](double x) { return 8.814 / x - (500.0 + hazen_williams(100.0, 1.0, 100.0, x)); }, 1e-4, 1.0);
    EXPECT_NEAR(flow("PU"), q, 2e-3 * q);
}

// A custom head curve in SI units (L/s against m), read piecewise linearly.
TEST_F(Hydraulics, CustomCurvePumpFollowsItsCurveInUserUnits) {
    const double m = 0.3048, lps = 28.317;
    std::vector<float> qx = {0.0f, 40.0f, 80.0f, 120.0f}, hy = {50.0f, 46.0f, 36.0f, 15.0f};
    auto curve_head = [&](double q_lps) {  // metres
        size_t k = 1;
        while (k < qx.size() - 1 && qx[k] < q_lps) ++k;
        double s = (hy[k] - hy[k - 1]) / (qx[k] - qx[k - 1]);
        return hy[k - 1] + s * (q_lps - qx[k - 1]);
    };
    b().flow_units(FU_LPS);
    b().curve("C1", qx, hy);
    b().reservoir("R", 10.0 / m);
    b().junction("J", 0.0);
    b().reservoir("T", 40.0 / m);
    b().pump_curve("PU", "R", "J", "C1");
    b().pipe("P", "J", "T", 1500.0, 1.0, 120.0);
    build();
    ASSERT_TRUE(converge());
    double q = bisect(
        [&](double x) { return curve_head(x * lps) / m - (30.0 / m + hazen_williams(1500.0, 1.0, 120.0, x)); }, 0.0,
        120.0 / lps);
    EXPECT_NEAR(flow("PU"), q, 1e-3 * q);
    EXPECT_NEAR((head("J") - 10.0 / m) * m, curve_head(q * lps), 1e-2);
    expect_physics(1e-3, 1e-4);
}

TEST_F(Hydraulics, PumpThatCannotReachTheDownstreamHeadIsClosed) {
    b().reservoir("R", 0.0);
    b().junction("J", 0.0);
    b().reservoir("T", 200.0);
    b().pump("PU", "R", "J", 100.0, 10.0, 2.0);
    b().pipe("P", "J", "T", 1000.0, 1.0, 100.0);
    build();
    ASSERT_TRUE(converge());
    EXPECT_EQ(status("PU"), LS_CLOSED_NO_HEAD);
    EXPECT_LT(std::fabs(flow("PU")), 1e-5);
    EXPECT_NEAR(head("J"), 200.0, 1e-3);
}

// --- Valves --------------------------------------------------------------------------

TEST_F(Hydraulics, PrvHoldsItsDownstreamPressure) {
    b().reservoir("R", 300.0);
    b().junction("J1", 0.0);
    b().junction("J2", 10.0);
    b().junction("J3", 0.0, 1.0);
    b().pipe("P1", "R", "J1", 1000.0, 1.0, 100.0);
    b().valve("V", LT_PRV, "J1", "J2", 1.0, 100.0);
    b().pipe("P2", "J2", "J3", 1000.0, 1.0, 100.0);
    build();
    ASSERT_TRUE(converge());
    EXPECT_EQ(status("V"), LS_ACTIVE);
    EXPECT_NEAR(head("J2"), 110.0, 1e-3);
    EXPECT_NEAR(flow("V"), 1.0, 1e-4);
    EXPECT_NEAR(head("J1"), 300.0 - hazen_williams(1000.0, 1.0, 100.0, 1.0), 1e-3);
    EXPECT_NEAR(head("J3"), 110.0 - hazen_williams(1000.0, 1.0, 100.0, 1.0), 1e-3);
    expect_physics(1e-3, 1e-4);
}

TEST_F(Hydraulics, PrvWithTooLittleUpstreamHeadStaysOpen) {
    b().reservoir("R", 80.0);
    b().junction("J1", 0.0);
    b().junction("J2", 0.0, 1.0);
    b().pipe("P1", "R", "J1", 1000.0, 1.0, 100.0);
    b().valve("V", LT_PRV, "J1", "J2", 1.0, 100.0);
    build();
    ASSERT_TRUE(converge());
    EXPECT_EQ(status("V"), LS_OPEN);
    EXPECT_LT(head("J2"), 100.0);
    EXPECT_NEAR(head("J1") - head("J2"), 0.0, 1e-3);
    expect_physics(1e-3, 1e-4);
}

TEST_F(Hydraulics, PsvHoldsItsUpstreamPressure) {
    b().reservoir("R", 300.0);
    b().junction("J1", 0.0);
    b().junction("J2", 0.0);
    b().reservoir("R2", 100.0);
    b().pipe("P1", "R", "J1", 5000.0, 0.5, 100.0);
    b().valve("V", LT_PSV, "J1", "J2", 1.0, 200.0);
    b().pipe("P2", "J2", "R2", 1000.0, 1.0, 100.0);
    build();
    ASSERT_TRUE(converge());
    EXPECT_EQ(status("V"), LS_ACTIVE);
    EXPECT_NEAR(head("J1"), 200.0, 1e-3);
    // The 100 ft left between the reservoir and the valve drive the flow.
    double q = std::pow(100.0 / hazen_williams(5000.0, 0.5, 100.0, 1.0), 1.0 / 1.852);
    EXPECT_NEAR(flow("V"), q, 1e-3 * q);
    EXPECT_NEAR(head("J2"), 100.0 + hazen_williams(1000.0, 1.0, 100.0, q), 1e-3);
    expect_physics(1e-3, 1e-4);
}

TEST_F(Hydraulics, FcvHoldsItsFlow) {
    b().reservoir("R", 300.0);
    b().junction("J1", 0.0);
    b().junction("J2", 0.0);
    b().reservoir("R2", 100.0);
    b().pipe("P1", "R", "J1", 1000.0, 1.0, 100.0);
    b().valve("V", LT_FCV, "J1", "J2", 1.0, 1.5);
    b().pipe("P2", "J2", "R2", 1000.0, 1.0, 100.0);
    build();
    ASSERT_TRUE(converge());
    EXPECT_EQ(status("V"), LS_ACTIVE);
    EXPECT_NEAR(flow("V"), 1.5, 1e-5);
    EXPECT_NEAR(head("J1"), 300.0 - hazen_williams(1000.0, 1.0, 100.0, 1.5), 1e-3);
    EXPECT_NEAR(head("J2"), 100.0 + hazen_williams(1000.0, 1.0, 100.0, 1.5), 1e-3);
    expect_physics(1e-3, 1e-4);
}

TEST_F(Hydraulics, FcvWhoseUpstreamHeadIsTooLowCannotDeliverFlow) {
    b().reservoir("R", 100.0);
    b().junction("J1", 0.0);
    b().junction("J2", 0.0);
    b().reservoir("R2", 150.0);
    b().pipe("P1", "R", "J1", 1000.0, 1.0, 100.0);
    b().valve("V", LT_FCV, "J1", "J2", 1.0, 1.5);
    b().pipe("P2", "J2", "R2", 1000.0, 1.0, 100.0);
    build();
    ASSERT_TRUE(converge());
    EXPECT_EQ(status("V"), LS_NO_FLOW);
    expect_continuity();
}

// A regulating valve joined straight to a reservoir: open (its setting out
// of reach) it passes the reservoir's head; active it holds its setting.
struct ValveAtReservoirCase {
    const char *name;
    int type;
    double setting;
    uint8_t status;
    double head;  // expected junction head
};

class ValveAtReservoir : public Hydraulics, public ::testing::WithParamInterface<ValveAtReservoirCase> {};

TEST_P(ValveAtReservoir, JunctionHeadFollowsTheValve) {
    const ValveAtReservoirCase &c = GetParam();
    b().reservoir("R", 150.0);
    b().junction("J", 0.0, 1.0);
    b().junction("J2", 0.0, 0.0);
    b().valve("V", c.type, "R", "J", 1.0, c.setting);
    b().pipe("P", "J", "J2", 1000.0, 1.0, 100.0);
    build();
    ASSERT_TRUE(converge());
    EXPECT_EQ(status("V"), c.status);
    EXPECT_NEAR(head("J"), c.head, 1e-3);
    EXPECT_NEAR(flow("V"), 1.0, 1e-4);
    expect_continuity();
}

INSTANTIATE_TEST_SUITE_P(Valves, ValveAtReservoir,
                         ::testing::Values(ValveAtReservoirCase{"PrvOutOfReach", LT_PRV, 200.0, LS_OPEN, 150.0},
                                           ValveAtReservoirCase{"PrvRegulating", LT_PRV, 60.0, LS_ACTIVE, 60.0},
                                           ValveAtReservoirCase{"FixedOpenFcv", LT_FCV, NO_VALUE, LS_OPEN, 150.0}),
                         [](const auto &info) { return std::string(info.param.name); });

struct HeadDropCase {
    const char *name;
    int type;
    double setting;
    double minor_k;
    double drop;    // expected head drop across the valve at 2 cfs...
    double drop_k;  // ...or, when above 0, K V^2/2g with this K
};

class HeadDropValve : public Hydraulics, public ::testing::WithParamInterface<HeadDropCase> {};

TEST_P(HeadDropValve, DropAcrossTheValveAtAFixedFlow) {
    const HeadDropCase &c = GetParam();
    const double demand = 2.0, D = 0.8;
    double drop = c.drop_k > 0.0 ? minor_loss(c.drop_k, D, demand) : c.drop;
    if (c.type == LT_GPV) {
        // Head loss (ft) against flow (cfs).
        b().curve("HL", {0.0f, 1.0f, 3.0f, 6.0f}, {0.0f, 10.0f, 20.0f, 50.0f});
    }
    b().reservoir("R", 300.0);
    b().junction("J1", 0.0);
    b().junction("J2", 0.0);
    b().junction("J3", 0.0, demand);
    b().pipe("P1", "R", "J1", 1000.0, 1.0, 100.0);
    b().valve("V", c.type, "J1", "J2", D, c.setting, c.minor_k);
    b().pipe("P2", "J2", "J3", 1000.0, 1.0, 100.0);
    build();
    ASSERT_TRUE(converge());
    EXPECT_NEAR(flow("V"), demand, 1e-5);
    // The stored minor-loss coefficient uses 0.02517 for 8/(pi^2 g) = 0.025173.
    EXPECT_NEAR(head("J1") - head("J2"), drop, 3e-4 * drop + 1e-4);
    expect_physics(1e-3, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Valves, HeadDropValve,
    ::testing::Values(
        // A PBV forces its setting as the head drop...
        HeadDropCase{"PbvHoldsItsDrop", LT_PBV, 40.0, 0.0, 40.0, 0.0},
        // ...unless the open valve's own minor loss is larger: K V^2/2g.
        HeadDropCase{"PbvWithLargerMinorLossActsAsOpenValve", LT_PBV, 40.0, 400.0, 0.0, 400.0},
        // A TCV's setting is its loss coefficient K: K V^2/2g.
        HeadDropCase{"TcvLossCoefficient", LT_TCV, 50.0, 0.0, 0.0, 50.0},
        // A GPV reads its drop from its head-loss curve: 10 + (2-1) x 5.
        HeadDropCase{"GpvHeadLossCurve", LT_GPV, 1.0, 0.0, 15.0, 0.0}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Check valves, tanks ----------------------------------------------------------

TEST_F(Hydraulics, CheckValveUnderReverseHeadClosesAndCarriesNoFlow) {
    b().reservoir("R1", 100.0);
    b().reservoir("R2", 150.0);
    b().junction("J", 0.0, 1.0);
    b().check_valve_pipe("CV", "R1", "J", 1000.0, 1.0, 100.0);
    b().pipe("P2", "R2", "J", 1000.0, 1.0, 100.0);
    build();
    ASSERT_TRUE(converge());
    EXPECT_EQ(status("CV"), LS_CLOSED);
    EXPECT_LT(std::fabs(flow("CV")), 1e-5);
    EXPECT_NEAR(head("J"), 150.0 - hazen_williams(1000.0, 1.0, 100.0, 1.0), 1e-3);
    expect_physics(1e-3, 1e-4);
}

TEST_F(Hydraulics, CheckValveWithForwardHeadStaysOpen) {
    b().reservoir("R1", 150.0);
    b().junction("J", 0.0, 1.0);
    b().check_valve_pipe("CV", "R1", "J", 1000.0, 1.0, 100.0);
    build();
    ASSERT_TRUE(converge());
    EXPECT_EQ(status("CV"), LS_OPEN);
    EXPECT_NEAR(flow("CV"), 1.0, 1e-5);
}

TEST_F(Hydraulics, LinkThatWouldOverfillAFullTankIsTemporarilyClosed) {
    b().reservoir("R", 200.0);
    b().junction("J", 0.0, 0.5);
    b().tank("T", 130.0, 20.0, 0.0, 20.0, 30.0);  // full: level at its maximum
    b().pipe("P1", "R", "J", 1000.0, 1.0, 100.0);
    b().pipe("P2", "J", "T", 1000.0, 1.0, 100.0);
    build();
    ASSERT_TRUE(converge());
    EXPECT_EQ(status("P2"), LS_TEMP_CLOSED);
    EXPECT_NEAR(head("J"), 200.0 - hazen_williams(1000.0, 1.0, 100.0, 0.5), 1e-3);
    expect_physics(1e-3, 1e-4);
}

TEST_F(Hydraulics, LinkThatWouldDrainAnEmptyTankIsTemporarilyClosed) {
    b().reservoir("R", 100.0);
    b().junction("J", 0.0, 0.5);
    b().tank("T", 130.0, 0.0, 0.0, 20.0, 30.0);  // empty
    b().pipe("P1", "R", "J", 1000.0, 1.0, 100.0);
    b().pipe("P2", "T", "J", 1000.0, 1.0, 100.0);
    build();
    ASSERT_TRUE(converge());
    EXPECT_EQ(status("P2"), LS_TEMP_CLOSED);
    EXPECT_NEAR(head("J"), 100.0 - hazen_williams(1000.0, 1.0, 100.0, 0.5), 1e-3);
}

TEST_F(Hydraulics, PumpFeedingAFullTankIsTemporarilyClosed) {
    b().reservoir("R", 100.0);
    b().junction("J", 0.0, 0.2);
    b().tank("T", 120.0, 20.0, 0.0, 20.0, 30.0);
    b().pipe("P1", "R", "J", 500.0, 1.0, 100.0);
    b().pump("PU", "J", "T", 120.0, 5.0, 2.0);
    build();
    ASSERT_TRUE(converge());
    EXPECT_EQ(status("PU"), LS_TEMP_CLOSED);
    EXPECT_NEAR(head("J"), 100.0 - hazen_williams(500.0, 1.0, 100.0, 0.2), 1e-3);
}

// --- Emitters -------------------------------------------------------------------------

TEST_F(Hydraulics, EmitterDischargesKTimesSqrtPressureAndAddsToTheDemand) {
    const double k_gpm = 30.0, demand = 0.5, elev = 20.0;
    b().flow_units(FU_GPM);
    b().reservoir("R", 120.0);
    b().junction("J", elev, demand, b().emitter_coefficient(k_gpm));
    b().pipe("P", "R", "J", 1000.0, 1.0, 100.0);
    build();
    ASSERT_TRUE(converge());
    double psi = (head("J") - elev) * PSI_PER_FT;
    double emitted = p().hyd.emitter_flow[static_cast<size_t>(node("J"))];
    EXPECT_NEAR(emitted * GPM_PER_CFS, k_gpm * std::sqrt(psi), 1e-3 * k_gpm * std::sqrt(psi));
    // Reported demand = demand + emitter outflow, which the pipe carries.
    EXPECT_NEAR(p().state.node_demand[static_cast<size_t>(node("J"))], demand + emitted, 1e-6);
    EXPECT_NEAR(flow("P"), demand + emitted, 1e-4);
    // Closed form: the pipe delivers demand + k sqrt(psi) at the junction head.
    double h = bisect(
        [&](double x) {
            double q = demand + k_gpm * std::sqrt((x - elev) * PSI_PER_FT) / GPM_PER_CFS;
            return 120.0 - x - hazen_williams(1000.0, 1.0, 100.0, q);
        },
        elev, 120.0);
    EXPECT_NEAR(head("J"), h, 1e-2);
    expect_physics(1e-3, 1e-4);
}

TEST_F(Hydraulics, EmitterWithZeroStartingFlowStillSolves) {
    b().flow_units(FU_GPM);
    b().reservoir("R", 100.0);
    b().junction("J", 0.0, 0.5, b().emitter_coefficient(20.0));
    b().pipe("P", "R", "J", 1000.0, 1.0, 100.0);
    build();
    p().hyd.emitter_flow[static_cast<size_t>(node("J"))] = 0.0f;  // as when set during a run
    ASSERT_TRUE(converge());
    double emitted = p().hyd.emitter_flow[static_cast<size_t>(node("J"))];
    EXPECT_NEAR(emitted * GPM_PER_CFS, 20.0 * std::sqrt(head("J") * PSI_PER_FT), 0.05);
}

// --- Pressure switches ----------------------------------------------------------------

// Reservoir R feeds J1 through P1 and J2 through P3; P2 joins J1 to J2. A
// control closes P2 when J1 falls below 90 ft.
void pressure_switch_network(NetBuilder &b, bool with_control) {
    b.reservoir("R", 100.0);
    b.junction("J1", 0.0, 0.5);
    b.junction("J2", 0.0, 2.0);
    b.pipe("P1", "R", "J1", 1000.0, 0.5, 100.0);
    b.pipe("P2", "J1", "J2", 500.0, 1.0, 100.0);
    b.pipe("P3", "R", "J2", 3000.0, 0.75, 100.0);
    if (with_control) b.control("P2", "J1", CK_LOW_LEVEL, 90.0, LS_CLOSED);
}

TEST_F(Hydraulics, PressureSwitchClosesAPipeWhenTheJunctionHeadFallsBelowItsGrade) {
    {
        Project plain;
        NetBuilder nb(plain);
        pressure_switch_network(nb, false);
        ASSERT_EQ(nb.build(), 0);
        int trials;
        float change;
        ASSERT_EQ(hyd_solve(plain, trials, change), 0);
        ASSERT_LT(plain.state.node_head[static_cast<size_t>(find_node(plain, "J1"))], 90.0);
    }
    pressure_switch_network(b(), true);
    build();
    p().rpt_opt.status_level = 2;
    ReportCapture report(p());
    ASSERT_TRUE(converge());
    EXPECT_EQ(status("P2"), LS_CLOSED);
    EXPECT_NEAR(head("J1"), 100.0 - hazen_williams(1000.0, 0.5, 100.0, 0.5), 1e-3);
    EXPECT_GT(head("J1"), 90.0);
    expect_physics(1e-3, 1e-4);
    auto lines = report.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "         Pipe P2 switched from open to closed"), lines.end())
        << report.text();
}

// --- Trials and convergence ---------------------------------------------------------

// A check valve carrying reverse flow is only closed by the status checks
// made when the solution converges.
void reverse_cv_network(NetBuilder &b) {
    b.reservoir("R1", 100.0);
    b.reservoir("R2", 150.0);
    b.junction("J1", 0.0, 0.5);
    b.junction("J2", 0.0, 0.5);
    b.check_valve_pipe("CV", "R1", "J1", 1000.0, 1.0, 100.0);
    b.pipe("P2", "R2", "J2", 1000.0, 1.0, 100.0);
    b.pipe("P3", "J1", "J2", 800.0, 0.8, 100.0);
    b.options().check_freq = 100;  // no periodic checks
}

TEST_F(Hydraulics, AccuracyReachedDuringExtraTrialsEndsAtOnceWithoutStatusChecks) {
    reverse_cv_network(b());
    b().options().max_trials = 2;
    b().options().extra_trials = 30;
    build();
    p().rpt_opt.status_level = 2;
    ReportCapture report(p());
    Result r = solve();
    ASSERT_EQ(r.code, 0);
    EXPECT_GT(r.trials, 2);
    EXPECT_LE(r.trials, 32);
    EXPECT_LE(r.change, p().opt.accuracy);
    // No status check ran, so the check valve still carries reverse flow.
    EXPECT_EQ(status("CV"), LS_OPEN);
    EXPECT_LT(flow("CV"), 0.0);
    // The last logged trial is the first to reach the accuracy.
    auto lines = report.lines();
    int logged = 0;
    for (const std::string &l : lines) {
        float change;
        int trial;
        if (std::sscanf(l.c_str(), " Trial %d: relative flow change = %f", &trial, &change) == 2) {
            EXPECT_EQ(trial, ++logged);
            if (trial < r.trials) {
                EXPECT_GT(change, p().opt.accuracy) << trial;
            }
        }
    }
    EXPECT_EQ(logged, r.trials);
}

TEST_F(Hydraulics, StatusChangeAtConvergenceForcesFurtherTrials) {
    reverse_cv_network(b());
    build();
    Result r = solve();
    ASSERT_EQ(r.code, 0);
    EXPECT_LE(r.trials, p().opt.max_trials);
    EXPECT_EQ(status("CV"), LS_CLOSED);
    expect_physics(1e-3, 1e-4);
}

TEST_F(Hydraulics, RunningOutOfTrialsReturnsLimitPlusOne) {
    reverse_cv_network(b());
    b().options().max_trials = 2;
    b().options().extra_trials = -1;
    build();
    Result r = solve();
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.trials, 3);
    EXPECT_GT(r.change, p().opt.accuracy);
}

TEST_F(Hydraulics, FullReportLogsTheTrials) {
    b().reservoir("R", 100.0);
    b().junction("J", 0.0, 1.0);
    b().pipe("P", "R", "J", 1000.0, 1.0, 100.0);
    build();
    p().rpt_opt.status_level = 2;
    p().steps.current_time = 3 * 3600 + 30 * 60;
    ReportCapture report(p());
    Result r = solve();
    ASSERT_EQ(r.code, 0);
    auto lines = report.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "   3:30: Balancing the network:");
    EXPECT_EQ(lines[1].rfind("         Trial  1: relative flow change = ", 0), 0u) << lines[1];
    EXPECT_EQ(lines.size(), static_cast<size_t>(1 + r.trials));
}

TEST_F(Hydraulics, NormalReportLogsNothingWhileSolving) {
    b().reservoir("R", 100.0);
    b().junction("J", 0.0, 1.0);
    b().pipe("P", "R", "J", 1000.0, 1.0, 100.0);
    build();
    p().rpt_opt.status_level = 1;
    ReportCapture report(p());
    ASSERT_TRUE(converge());
    EXPECT_EQ(report.text(), "");
}

// --- Closed links and tiny flows ----------------------------------------------------

TEST_F(Hydraulics, ClosedPipeIsAOneInAHundredMillionConductance) {
    b().reservoir("R1", 100.0);
    b().reservoir("R2", 200.0);
    b().junction("J", 0.0, 1.0);
    b().pipe("P1", "R1", "J", 1000.0, 1.0, 100.0);
    b().pipe("P2", "R2", "J", 1000.0, 1.0, 100.0);
    build();
    int k = link("P2");
    uint8_t &s = p().state.link_status[static_cast<size_t>(k)];
    float &setting = p().state.link_setting[static_cast<size_t>(k)];
    apply_link_status(p(), k, 0, s, setting);
    EXPECT_EQ(s, LS_CLOSED);
    EXPECT_FLOAT_EQ(flow("P2"), 1.0e-6f);
    ASSERT_TRUE(converge());
    EXPECT_FLOAT_EQ(p().hyd.inv_gradient[static_cast<size_t>(k)], 1.0e-8f);
    // Flow through the closed pipe = 1e-8 x head difference.
    EXPECT_NEAR(flow("P2"), 1.0e-8 * (200.0 - head("J")), 1e-12);
    EXPECT_NEAR(head("J"), 100.0 - hazen_williams(1000.0, 1.0, 100.0, 1.0), 1e-3);
}

// Newton's P = dq/dh and Y of a pipe are smooth in the flow all the way down
// to zero: from 1e-12 to 1 cfs in steps of 1 %, neither jumps by more than
// a few steps' worth (the friction factor of Darcy-Weisbach changes fastest
// between laminar and turbulent flow), and at zero flow P is finite.
TEST_F(Hydraulics, PipeGradientIsContinuousDownToZeroFlow) {
    for (int formula : {HW, DW}) {
        Project q;
        NetBuilder nb(q);
        nb.formula(formula);
        nb.reservoir("R", 100.0);
        nb.junction("J1", 0.0, 1.0);
        nb.junction("J2", 0.0, 0.0);
        nb.pipe("P1", "R", "J1", 1000.0, 1.0, formula == DW ? 0.0005 : 100.0);
        nb.pipe("P2", "J1", "J2", 1000.0, 1.0, formula == DW ? 0.0005 : 100.0);
        ASSERT_EQ(nb.build(), 0);
        size_t k = static_cast<size_t>(find_link(q, "P2"));
        q.opt.max_trials = 1;
        auto coeffs = [&](double flow, double &P, double &Y) {
            q.state.link_flow[k] = static_cast<float>(flow);
            int trials;
            float change;
            hyd_solve(q, trials, change);
            P = q.hyd.inv_gradient[k];
            Y = q.hyd.flow_correction[k];
        };
        double P0, Y0;
        coeffs(0.0, P0, Y0);
        EXPECT_TRUE(std::isfinite(P0) && P0 > 0.0) << P0;
        EXPECT_EQ(Y0, 0.0);
        double prev_P = 0, prev_ratio = 0;
        for (double flow = 1e-12; flow < 1.0; flow *= 1.01) {
            double P, Y;
            coeffs(flow, P, Y);
            double ratio = Y / flow;  // 1/n for a power law, 1 for a linear one
            if (prev_P > 0) {
                EXPECT_NEAR(P / prev_P, 1.0, 0.05) << "formula " << formula << " flow " << flow;
                EXPECT_NEAR(ratio, prev_ratio, 0.05) << "formula " << formula << " flow " << flow;
            }
            EXPECT_LE(P, P0 * 1.0001) << "P largest at zero flow, formula " << formula;
            prev_P = P;
            prev_ratio = ratio;
        }
    }
}

// --- Ill-conditioning and bad networks -------------------------------------------

// Res - P0 - J0 - FCV - J1 - PRV - J2 - P2 - J3 - P3 - R2: with both valves
// active J1 has no path to a fixed head and its pivot vanishes.
TEST_F(Hydraulics, IllConditioningNextToAnActivePrvTakesItOutOfRegulation) {
    b().reservoir("R", 300.0);
    b().junction("J0", 0.0);
    b().junction("J1", 0.0);
    b().junction("J2", 0.0);
    b().junction("J3", 0.0, 0.5);
    b().reservoir("R2", 30.0);
    b().pipe("P0", "R", "J0", 1000.0, 1.0, 100.0);
    b().valve("PRV", LT_PRV, "J1", "J2", 1.0, 50.0);
    b().valve("FCV", LT_FCV, "J0", "J1", 1.0, 1.0);
    b().pipe("P2", "J2", "J3", 1000.0, 1.0, 100.0);
    b().pipe("P3", "J3", "R2", 1000.0, 1.0, 100.0);
    build();
    p().state.link_status[static_cast<size_t>(link("PRV"))] = LS_ACTIVE;
    p().rpt_opt.status_level = 2;
    ReportCapture report(p());
    Result r = solve();
    ASSERT_EQ(r.code, 0);
    EXPECT_LE(r.change, p().opt.accuracy);
    EXPECT_EQ(status("PRV"), LS_NO_PRESSURE);
    EXPECT_EQ(status("FCV"), LS_ACTIVE);
    EXPECT_NEAR(flow("FCV"), 1.0, 1e-4);
    EXPECT_NEAR(flow("P3"), 0.5, 1e-3);
    expect_physics(1e-3, 1e-4);
    // The repeated trial is not counted: trials are logged 1, 2, ... without
    // a gap, with the valve message before the first.
    auto lines = report.lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "   0:00: Valve PRV caused ill-conditioning");
    int logged = 0;
    for (const std::string &l : lines) {
        int trial;
        float change;
        if (std::sscanf(l.c_str(), " Trial %d: relative flow change = %f", &trial, &change) == 2) {
            EXPECT_EQ(trial, ++logged);
        }
    }
    EXPECT_EQ(logged, r.trials);
}


struct BadNetworkCase {
    const char *name;
    std::function<void(NetBuilder &)> make;
    const char *node;  // named in the ill-conditioning line
};

class BadNetwork : public Hydraulics, public ::testing::WithParamInterface<BadNetworkCase> {};

TEST_P(BadNetwork, EndsWith110AndTheIllConditioningLine) {
    const BadNetworkCase &c = GetParam();
    c.make(b());
    build();
    ReportCapture report(p());
    Result r = solve();
    EXPECT_EQ(r.code, ERR_HYD_SOLVE);
    EXPECT_LE(r.trials, p().opt.max_trials + 1);
    expect_finite_heads(p());
    auto lines = report.lines();
    std::string expected = std::string("   0:00: System ill-conditioned at node ") + c.node;
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << report.text();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadNetwork,
    ::testing::Values(
        BadNetworkCase{"AllSourcesClosed",
                       [](NetBuilder &b) {
                           b.reservoir("R", 100.0);
                           b.junction("J1", 0.0, 1.0);
                           b.junction("J2", 0.0, 0.5);
                           b.pipe("P1", "R", "J1", 1000.0, 1.0, 100.0, 0.0, LS_CLOSED);
                           b.pipe("P2", "J1", "J2", 1000.0, 1.0, 100.0);
                       },
                       "J1"},
        BadNetworkCase{"JunctionWithoutLinks",
                       [](NetBuilder &b) {
                           b.reservoir("R", 100.0);
                           b.junction("J1", 0.0, 1.0);
                           b.junction("J2", 0.0, 0.0);
                           b.pipe("P1", "R", "J1", 1000.0, 1.0, 100.0);
                       },
                       "J2"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Hydraulics, DisconnectedJunctionIsNamedWithTheLinkThatCutsItOff) {
    b().reservoir("R", 100.0);
    b().junction("J1", 0.0, 1.0);
    b().junction("J2", 0.0, 0.5);
    b().pipe("P1", "R", "J1", 1000.0, 1.0, 100.0);
    b().pipe("P2", "J1", "J2", 1000.0, 1.0, 100.0, 0.0, LS_CLOSED);
    build();
    ReportCapture report(p());
    EXPECT_EQ(solve().code, 0);
    EXPECT_EQ(hyd_report_cut_off(p()), 1);
    auto lines = report.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "WARNING: Node J2 disconnected at 0:00 hrs"), lines.end())
        << report.text();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "WARNING: System disconnected because of Link P2"), lines.end())
        << report.text();
    expect_finite_heads(p());
}

TEST_F(Hydraulics, WithoutMessagesTheIllConditioningLineIsNotWritten) {
    b().reservoir("R", 100.0);
    b().junction("J1", 0.0, 1.0);
    b().pipe("P1", "R", "J1", 1000.0, 1.0, 100.0, 0.0, LS_CLOSED);
    build();
    p().rpt_opt.messages = false;
    ReportCapture report(p());
    EXPECT_EQ(solve().code, ERR_HYD_SOLVE);
    EXPECT_EQ(report.text().find("ill-conditioned"), std::string::npos);
    EXPECT_EQ(report.text().find("WARNING"), std::string::npos);
}

// A zone cut off without demand is no fault: its heads follow the closed
// links and it carries no flow.
TEST_F(Hydraulics, ZoneWithoutDemandBehindAClosedPipeSolves) {
    b().reservoir("R", 100.0);
    b().junction("J1", 0.0, 1.0);
    b().junction("J2", 0.0, 0.0);
    b().junction("J3", 0.0, 0.0);
    b().pipe("P1", "R", "J1", 1000.0, 1.0, 100.0);
    b().pipe("P2", "J1", "J2", 1000.0, 1.0, 100.0, 0.0, LS_CLOSED);
    b().pipe("P3", "J2", "J3", 1000.0, 1.0, 100.0);
    build();
    ASSERT_TRUE(converge());
    // Only the 1e-8 conductance of the closed pipe holds the zone's heads, so
    // they are known to rounding against the 1e7 gradient of the idle pipe:
    // near the source, never absurd.
    EXPECT_NEAR(head("J2"), head("J1"), 50.0);
    EXPECT_NEAR(head("J3"), head("J2"), 1e-3);
    EXPECT_LT(std::fabs(flow("P3")), 1e-6);
    EXPECT_LT(std::fabs(flow("P2")), 1e-6);
    expect_continuity();
}

// An FCV feeding a dead end whose demand differs from its setting cannot
// hold its flow; the solution must still end cleanly.
TEST_F(Hydraulics, FcvIntoADeadEndNeverProducesNaN) {
    b().reservoir("R", 200.0);
    b().junction("J0", 0.0);
    b().junction("J1", 0.0, 2.0);
    b().junction("J2", 0.0, 0.0);
    b().pipe("P0", "R", "J0", 1000.0, 1.0, 100.0);
    b().valve("FCV", LT_FCV, "J0", "J1", 1.0, 1.0);
    b().pipe("P2", "J1", "J2", 1000.0, 1.0, 100.0, 0.0, LS_CLOSED);
    build();
    Result r = solve();
    EXPECT_TRUE(r.code == 0 || r.code == ERR_HYD_SOLVE) << r.code;
    EXPECT_LE(r.trials, p().opt.max_trials + 1);
    expect_finite_heads(p());
    if (r.code == 0) {
        EXPECT_NE(status("FCV"), LS_ACTIVE);
        expect_continuity();
    }
}

TEST_F(Hydraulics, TwelveDisconnectedJunctionsAreListedTenAtATime) {
    b().reservoir("R", 100.0);
    b().junction("J0", 0.0, 1.0);
    b().pipe("P0", "R", "J0", 1000.0, 1.0, 100.0);
    std::string prev = "J0";
    for (int i = 1; i <= 12; ++i) {
        std::string j = "D" + std::to_string(i);
        b().junction(j, 0.0, 0.1);
        b().pipe("Q" + std::to_string(i), prev, j, 100.0, 1.0, 100.0, 0.0, i == 1 ? LS_CLOSED : LS_OPEN);
        prev = j;
    }
    build();
    ReportCapture report(p());
    EXPECT_EQ(solve().code, 0);
    EXPECT_EQ(hyd_report_cut_off(p()), 12);
    int node_lines = 0, additional = 0, link_lines = 0;
    for (const std::string &l : report.lines()) {
        if (l.rfind("WARNING: Node D", 0) == 0) ++node_lines;
        if (l == "WARNING: 2 additional nodes disconnected at 0:00 hrs") ++additional;
        if (l == "WARNING: System disconnected because of Link Q1") ++link_lines;
    }
    EXPECT_EQ(node_lines, 10);
    EXPECT_EQ(additional, 1);
    EXPECT_EQ(link_lines, 1);
}

// --- Link status and setting operations -------------------------------------------

TEST_F(Hydraulics, LinkStatusAndSettingOperations) {
    b().reservoir("R", 100.0);
    b().junction("J1", 0.0, 0.5);
    b().junction("J2", 0.0, 0.5);
    b().pipe("P", "R", "J1", 1000.0, 1.0, 100.0);
    b().pump("PU", "J1", "J2", 50.0, 1.0, 2.0);
    b().valve("V", LT_FCV, "J1", "J2", 1.0, 1.0);
    build();
    State &s = p().state;
    auto st = [&](const char *id) -> uint8_t & { return s.link_status[static_cast<size_t>(link(id))]; };
    auto set = [&](const char *id) -> float & { return s.link_setting[static_cast<size_t>(link(id))]; };
    const PumpRec &pump = p().net.pumps[1];

    // Closing a pump stops it; opening restarts it at full speed and design flow.
    apply_link_status(p(), link("PU"), 0, st("PU"), set("PU"));
    EXPECT_EQ(st("PU"), LS_CLOSED);
    EXPECT_EQ(set("PU"), 0.0f);
    EXPECT_FLOAT_EQ(flow("PU"), 1e-6f);
    apply_link_status(p(), link("PU"), 1, st("PU"), set("PU"));
    EXPECT_EQ(st("PU"), LS_OPEN);
    EXPECT_EQ(set("PU"), 1.0f);
    EXPECT_FLOAT_EQ(flow("PU"), pump.design_flow);
    // A speed of 0 closes it, a positive speed reopens it at that speed.
    apply_link_setting(p(), link("PU"), 0.0f, st("PU"), set("PU"));
    EXPECT_EQ(st("PU"), LS_CLOSED);
    apply_link_setting(p(), link("PU"), 0.8f, st("PU"), set("PU"));
    EXPECT_EQ(st("PU"), LS_OPEN);
    EXPECT_FLOAT_EQ(flow("PU"), 0.8f * pump.design_flow);

    // A valve opened or closed by status loses its setting...
    apply_link_status(p(), link("V"), 0, st("V"), set("V"));
    EXPECT_EQ(st("V"), LS_CLOSED);
    EXPECT_EQ(set("V"), NO_VALUE);
    // ...and an FCV given a setting regulates again, at 1 ft/s to start.
    apply_link_setting(p(), link("V"), 0.7f, st("V"), set("V"));
    EXPECT_EQ(st("V"), LS_ACTIVE);
    EXPECT_EQ(set("V"), 0.7f);
    EXPECT_FLOAT_EQ(flow("V"), static_cast<float>(PI / 4.0));

    // Values other than 0 and 1 change nothing.
    apply_link_status(p(), link("P"), 5, st("P"), set("P"));
    EXPECT_EQ(st("P"), LS_OPEN);
}

// --- Status report lines ------------------------------------------------------------

TEST_F(Hydraulics, StatusChangeLinesReduceStatusesAndScaleSettings) {
    b().flow_units(FU_GPM);
    b().reservoir("R", 100.0);
    b().junction("J1", 0.0, 0.5);
    b().junction("J2", 0.0, 0.5);
    b().pipe("P", "R", "J1", 1000.0, 1.0, 100.0);
    b().valve("V", LT_PRV, "J1", "J2", 1.0, 60.0);
    b().valve("F", LT_FCV, "J1", "J2", 1.0, 1.0);
    build();
    ReportCapture report(p());
    rpt_status_change(p(), link("P"), LS_OPEN, LS_CLOSED);
    rpt_status_change(p(), link("P"), LS_OPEN, LS_NO_FLOW);  // both open: nothing
    rpt_status_change(p(), link("V"), LS_OPEN, LS_ACTIVE);
    rpt_status_change(p(), link("V"), LS_ACTIVE, LS_ACTIVE);  // a setting change
    rpt_status_change(p(), link("F"), LS_ACTIVE, LS_ACTIVE);
    std::vector<std::string> expected = {
        "         Pipe P switched from open to closed",
        "         PRV V switched from open to active",
        "         PRV V setting changed to 26.00",  // 60 ft x 0.4333 psi/ft
        "         FCV F setting changed to 448.83",  // 1 cfs in gpm
    };
    EXPECT_EQ(report.lines(), expected);
}

TEST_F(Hydraulics, StatusReportNamesTanksAndLinksThatChanged) {
    b().reservoir("R", 200.0);
    b().junction("J", 0.0, 0.5);
    b().tank("T", 100.0, 10.0, 0.0, 20.0, 40.0);
    b().pipe("P1", "R", "J", 1000.0, 1.0, 100.0);
    b().pipe("P2", "J", "T", 1000.0, 1.0, 100.0);
    b().pipe("P3", "R", "T", 1000.0, 1.0, 100.0, 0.0, LS_CLOSED);
    build();
    Result r = solve();
    ASSERT_EQ(r.code, 0);
    p().state.link_status[static_cast<size_t>(link("P3"))] = LS_OPEN;
    p().steps.current_time = 7200;
    ReportCapture report(p());
    rpt_hyd_status(p(), r.trials, r.change);
    std::vector<std::string> expected = {
        "   2:00: Balanced after " + std::to_string(r.trials) + " trials",
        "   2:00: Reservoir R is emptying",
        "   2:00: Tank T is filling at 10.00 ft",
        "   2:00: Pipe P3 changed from closed to open",
        " ",
    };
    EXPECT_EQ(report.lines(), expected);
    // Reported once: a second report has only the balance line.
    ReportCapture again(p());
    rpt_hyd_status(p(), r.trials, r.change);
    EXPECT_EQ(again.lines().size(), 2u);
}

// --- A published network -------------------------------------------------------------

// Richmond (866 junctions, 7 pumps, 6 tanks, a valve; L/s, Hazen-Williams):
// every solution of its day conserves mass at every junction and follows
// the Hazen-Williams law in every open pipe.
TEST(PublishedNetwork, RichmondSolutionsConserveMassAndFollowThePipeLaw) {
    std::string input = std::string(AQ_SHARED_NETWORKS) + "/richmond.inp";
    if (FILE *f = std::fopen(input.c_str(), "r"))
        std::fclose(f);
    else
        GTEST_SKIP() << "no " << input;
    std::string report = aq_test::temp_file(".rpt");
    ASSERT_EQ(AQopen(input.c_str(), report.c_str(), ""), 0);
    ASSERT_EQ(AQopenH(), 0);
    ASSERT_EQ(AQinitH(0), 0);
    // Tighter than the file's 0.001; its stiffest links (1 m pipes half a
    // metre long) keep the relative change near 2.5e-5 by rounding alone.
    Project &p = the_project();
    p.opt.accuracy = 1e-4f;
    int solutions = 0, step = 0;
    do {
        int time = 0;
        int code = AQrunH(&time);
        ASSERT_LT(code, 100) << "at " << time;
        ++solutions;
        SCOPED_TRACE("time " + std::to_string(time));
        expect_continuity(p);
        expect_pipe_laws(p, 1e-3, 1e-3, p.opt.flow_tol);
        ASSERT_EQ(AQnextH(&step), 0);
    } while (step > 0);
    EXPECT_GT(solutions, 24);
    AQcloseH();
    AQclose();
    std::remove(report.c_str());
}

}  // namespace
}  // namespace aq
