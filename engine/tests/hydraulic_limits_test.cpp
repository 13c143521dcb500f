// The hydraulics at the limits real networks reach, checked against
// conservation and hand calculations: tanks that are full or empty whatever
// feeds them, junctions cut off from every fixed head, emitters above the
// hydraulic grade line, and tight accuracies on networks with high heads and
// many pipes without flow.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "aquora2.h"
#include "hydraulic_solver.h"
#include "project.h"
#include "support/inp_fixture.h"
#include "support/net_builder.h"

namespace {

using aq::Project;
using aq::the_project;
using aq_test::link_value;
using aq_test::node_value;

constexpr double GPM_PER_CFS = 448.831;

std::string write_temp(const std::string &text) {
    std::string path = aq_test::temp_file(".inp");
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::vector<std::string> read_lines(const std::string &path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

bool has_line(const std::vector<std::string> &lines, const std::string &text) {
    for (const std::string &l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

// Opens an input file with a report; the report path is kept.
struct Opened {
    std::string report;
    int code = -1;
};
Opened open_file(const std::string &input) {
    Opened o;
    o.report = aq_test::temp_file(".rpt");
    o.code = AQopen(input.c_str(), o.report.c_str(), "");
    return o;
}

// Runs the hydraulics through the toolkit; `at_each_time` sees every
// solution before its step is taken. Returns every code of AQrunH.
std::vector<int> run_hydraulics(const std::function<void(int)> &at_each_time) {
    std::vector<int> codes;
    EXPECT_EQ(AQopenH(), 0);
    EXPECT_EQ(AQinitH(0), 0);
    int t = 0, step = 0;
    do {
        int code = AQrunH(&t);
        codes.push_back(code);
        if (code > 100) break;
        at_each_time(t);
        if (AQnextH(&step) > 100) break;
    } while (step > 0 && codes.size() < 100000);
    AQcloseH();
    return codes;
}

// Net inflow of every node from the link flows of the open project.
std::vector<double> node_inflows(const Project &p) {
    std::vector<double> in(static_cast<size_t>(p.net.node_count) + 1, 0.0);
    for (int k = 1; k <= p.net.link_count; ++k) {
        const aq::LinkRec &l = p.net.links[static_cast<size_t>(k)];
        double q = p.state.link_flow[static_cast<size_t>(k)];
        in[static_cast<size_t>(l.start_node)] -= q;
        in[static_cast<size_t>(l.end_node)] += q;
    }
    return in;
}

// Continuity at every junction: inflow = delivered demand (with emitters).
void expect_continuity(const Project &p, const std::string &where) {
    std::vector<double> in = node_inflows(p);
    for (int i = 1; i <= p.net.junction_count; ++i) {
        double out = p.state.node_demand[static_cast<size_t>(i)];
        ASSERT_NEAR(in[static_cast<size_t>(i)], out, 1e-5 + 1e-4 * std::fabs(out))
            << where << ": continuity at " << p.net.nodes[static_cast<size_t>(i)].id.data();
    }
}

// ---------------------------------------------------------------------------
// Full and empty tanks: over every step, the volume change of each tank is
// the integral of its net inflow (the solution of a step holds over it).

struct TankCase {
    const char *name;
    const char *network;
    std::vector<std::pair<const char *, double>> tanks;  // ID, diameter (ft)
    int32_t full_by;  // a time (s) by which some tank must have stopped at its top
};

class FullTank : public ::testing::TestWithParam<TankCase> {};

TEST_P(FullTank, VolumeChangeIsTheIntegralOfTheInflowOverEveryStep) {
    const TankCase &c = GetParam();
    Opened o = open_file(write_temp(c.network));
    ASSERT_EQ(o.code, 0);
    Project &p = the_project();
    std::map<std::string, double> last_volume, last_inflow;
    int last_time = -1;
    bool stopped_full = false;
    std::vector<int> codes = run_hydraulics([&](int t) {
        for (const auto &[id, diameter] : c.tanks) {
            int n = aq_test::node_index(id);
            double level = node_value(id, npHead) - node_value(id, npElevation);
            double volume = M_PI * diameter * diameter / 4.0 * level;
            double inflow = p.state.node_demand[static_cast<size_t>(n)];  // ft3/s
            if (last_time >= 0) {
                double expected = last_inflow[id] * (t - last_time);
                // A tank reaching its top within a step is stopped within a second.
                EXPECT_NEAR(volume - last_volume[id], expected, 1e-3 * std::fabs(expected) + std::fabs(last_inflow[id]) + 0.01)
                    << c.name << " tank " << id << " over the step ending at " << t;
            }
            const aq::TankRec &tank = p.net.tanks[static_cast<size_t>(p.net.tank_of(n))];
            if (t <= c.full_by && p.state.node_head[static_cast<size_t>(n)] >= tank.max_head - 1e-3 &&
                std::fabs(inflow) < 1e-5)
                stopped_full = true;
            last_volume[id] = volume;
            last_inflow[id] = inflow;
        }
        last_time = t;
    });
    AQclose();
    for (int code : codes) EXPECT_LT(code, 100);
    EXPECT_EQ(last_time, 16 * 3600);
    EXPECT_TRUE(stopped_full) << c.name << ": no tank stopped at its top";
}

// A reservoir at 130 ft feeds a tank whose top is at 129 ft; a tank drains
// into a second one that fills to its top first; a pipe drawn from the tank
// to the reservoir (the tank at its start node). A junction on a pipe of its
// own makes each a network.
INSTANTIATE_TEST_SUITE_P(
    Cases, FullTank,
    ::testing::Values(
        TankCase{"ReservoirIntoTank", R"([JUNCTIONS]
 J  90  10
[RESERVOIRS]
 R  130
[TANKS]
 T  100  5  0  29  40
[PIPES]
 P  R  T  1000  8  100
 PJ R  J  1000  8  100
[TIMES]
 DURATION 16:00
[OPTIONS]
 UNITS GPM
[END]
)",
                 {{"T", 40.0}},
                 16 * 3600},
        TankCase{"TankIntoTank", R"([JUNCTIONS]
 J  90  10
[RESERVOIRS]
 R  130
[TANKS]
 T1  150  40  0  40  60
 T2  100  5   0  30  30
[PIPES]
 P  T1  T2  1000  8  100
 PJ R  J  1000  8  100
[TIMES]
 DURATION 16:00
[OPTIONS]
 UNITS GPM
[END]
)",
                 {{"T1", 60.0}, {"T2", 30.0}},
                 16 * 3600},
        TankCase{"TankAtTheStartNode", R"([JUNCTIONS]
 J  90  10
[RESERVOIRS]
 R  130
[TANKS]
 T  100  5  0  29  40
[PIPES]
 P  T  R  1000  8  100
 PJ R  J  1000  8  100
[TIMES]
 DURATION 16:00
[OPTIONS]
 UNITS GPM
[END]
)",
                 {{"T", 40.0}},
                 16 * 3600}),
    [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Junctions cut off from every fixed head.

struct ZoneCase {
    const char *name;
    std::function<void(aq::test::NetBuilder &)> make;
    std::vector<const char *> cut_off;
    double supplied_demand;  // cfs, the demand of the junctions still served
};

class CutOffZone : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(CutOffZone, DeliversNothingAndStandsAtItsElevation) {
    const ZoneCase &c = GetParam();
    Project p;
    aq::test::NetBuilder b(p);
    c.make(b);
    ASSERT_EQ(b.build(), 0);
    int trials;
    float change;
    ASSERT_EQ(aq::hyd_solve(p, trials, change), 0);
    EXPECT_LE(change, p.opt.accuracy);
    expect_continuity(p, c.name);
    for (const char *id : c.cut_off) {
        size_t i = static_cast<size_t>(aq::find_node(p, id));
        EXPECT_EQ(p.state.node_demand[i], 0.0f) << id;
        EXPECT_EQ(p.state.node_head[i], p.net.nodes[i].elevation) << id;
    }
    // The source delivers exactly the demand of the junctions it reaches.
    EXPECT_NEAR(p.state.link_flow[static_cast<size_t>(aq::find_link(p, "P1"))], c.supplied_demand, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CutOffZone,
    ::testing::Values(
        ZoneCase{"JunctionBehindClosedPipe",
                 [](aq::test::NetBuilder &b) {
                     b.reservoir("R", 100.0);
                     b.junction("J1", 10.0, 1.0);
                     b.junction("J2", 20.0, 0.5);
                     b.pipe("P1", "R", "J1", 1000.0, 1.0, 100.0);
                     b.pipe("P2", "J1", "J2", 1000.0, 1.0, 100.0, 0.0, aq::LS_CLOSED);
                 },
                 {"J2"},
                 1.0},
        ZoneCase{"LoopedZoneWithAnEmitter",
                 [](aq::test::NetBuilder &b) {
                     b.reservoir("R", 100.0);
                     b.junction("J1", 0.0, 1.0);
                     b.junction("J2", 5.0, 0.0);
                     b.junction("J3", 6.0, 0.2);
                     b.junction("J4", 7.0, 0.0, 0.01);
                     b.pipe("P1", "R", "J1", 1000.0, 1.0, 100.0);
                     b.pipe("P2", "J1", "J2", 1000.0, 1.0, 100.0, 0.0, aq::LS_CLOSED);
                     b.pipe("P3", "J2", "J3", 1000.0, 1.0, 100.0);
                     b.pipe("P4", "J3", "J4", 1000.0, 1.0, 100.0);
                     b.pipe("P5", "J4", "J2", 1000.0, 1.0, 100.0);
                 },
                 {"J2", "J3", "J4"},
                 1.0}),
    [](const auto &info) { return std::string(info.param.name); });

// A valve closed by a timer for maintenance isolates three junctions from
// 10:00 to 12:00 of a day. The run goes on, the report names them, they
// deliver nothing only while cut off, and every junction balances.
TEST(CutOff, TimerClosedValveIsolatesAZoneForTwoHours) {
    const char *network = R"([JUNCTIONS]
 J1  10  50
 J2  12  40  D
 V1  15  0
 Z1  20  30  D
 Z2  22  20
 Z3  18  25  D
[RESERVOIRS]
 R  150
[PIPES]
 P1  R   J1  2000  12  110
 P2  J1  J2  1500  10  110
 P3  J2  V1  500   8   110
 P5  Z1  Z2  800   6   110
 P6  Z2  Z3  800   6   110
 P7  Z3  Z1  800   6   110
[VALVES]
 TV  V1  Z1  8  TCV  0
[PATTERNS]
 D  0.6 0.8 1.2 1.4 1.0 0.7
[CONTROLS]
 LINK TV CLOSED AT TIME 10
 LINK TV OPEN AT TIME 12
[TIMES]
 DURATION 24:00
 HYDRAULIC TIMESTEP 1:00
 PATTERN TIMESTEP 4:00
[REPORT]
 STATUS YES
[OPTIONS]
 UNITS GPM
[END]
)";
    Opened o = open_file(write_temp(network));
    ASSERT_EQ(o.code, 0);
    Project &p = the_project();
    const double pattern[] = {0.6, 0.8, 1.2, 1.4, 1.0, 0.7};
    const std::map<std::string, std::pair<double, bool>> zone = {
        {"Z1", {30.0, true}}, {"Z2", {20.0, false}}, {"Z3", {25.0, true}}};
    int solved = 0;
    std::vector<int> codes = run_hydraulics([&](int t) {
        ++solved;
        std::string where = "time " + std::to_string(t);
        expect_continuity(p, where);
        bool isolated = t >= 10 * 3600 && t < 12 * 3600;
        double factor = pattern[(t / (4 * 3600)) % 6];
        for (const auto &[id, base] : zone) {
            double asked = base.first * (base.second ? factor : 1.0);
            float delivered = node_value(id.c_str(), npDemand);
            EXPECT_NEAR(delivered, isolated ? 0.0 : asked, 1e-3) << id << " " << where;
            if (isolated) {
                EXPECT_NEAR(node_value(id.c_str(), npPressure), 0.0f, 1e-4) << id << " " << where;
            } else {
                EXPECT_GT(node_value(id.c_str(), npPressure), 10.0f) << id << " " << where;
            }
        }
        // The reservoir delivers exactly what the junctions receive.
        double served = 0;
        for (int i = 1; i <= p.net.junction_count; ++i) served += p.state.node_demand[static_cast<size_t>(i)];
        EXPECT_NEAR(link_value("P1", lpFlow), served * GPM_PER_CFS, 1e-2) << where;
    });
    AQclose();
    EXPECT_EQ(solved, 25);
    for (size_t i = 0; i < codes.size(); ++i) {
        bool isolated = i >= 10 && i < 12;
        EXPECT_EQ(codes[i], isolated ? aq::WARN_DISCONNECTED : 0) << "hour " << i;
    }
    std::vector<std::string> report = read_lines(o.report);
    EXPECT_TRUE(has_line(report, "WARNING: Node Z1 disconnected at 10:00 hrs"));
    EXPECT_TRUE(has_line(report, "WARNING: Node Z3 disconnected at 11:00 hrs"));
    EXPECT_TRUE(has_line(report, "WARNING: System disconnected because of Link TV"));
    EXPECT_FALSE(has_line(report, "disconnected at 12:00 hrs"));
    EXPECT_FALSE(has_line(report, "Error 110"));
    std::remove(o.report.c_str());
}

// With every source shut off there is no supply at all: a clear error that
// names a junction, never a run of zeros.
TEST(CutOff, NetworkWithoutAnySupplyIsAnError) {
    Project p;
    aq::test::NetBuilder b(p);
    b.reservoir("R", 100.0);
    b.tank("T", 50.0, 10.0, 0.0, 20.0, 30.0);
    b.junction("J1", 0.0, 1.0);
    b.junction("J2", 0.0, 0.5);
    b.pipe("P1", "R", "J1", 1000.0, 1.0, 100.0, 0.0, aq::LS_CLOSED);
    b.pipe("P2", "J1", "J2", 1000.0, 1.0, 100.0);
    b.pipe("P3", "T", "J2", 1000.0, 1.0, 100.0, 0.0, aq::LS_CLOSED);
    ASSERT_EQ(b.build(), 0);
    aq::test::ReportCapture report(p);
    int trials;
    float change;
    EXPECT_EQ(aq::hyd_solve(p, trials, change), aq::ERR_HYD_SOLVE);
    std::vector<std::string> lines = report.lines();
    EXPECT_TRUE(has_line(lines, "System ill-conditioned at node J1")) << report.text();
    EXPECT_TRUE(has_line(lines, "WARNING: Node J1 disconnected at 0:00 hrs")) << report.text();
}

// ---------------------------------------------------------------------------
// Emitters discharge, never take water in.

// J2 lies 20 ft above the reservoir's head with an emitter and a demand of
// 0.1 cfs; J3, beside it, has neither demand nor emitter. The emitter passes
// nothing, the pipe carries the demand alone, the head at J2 is the
// reservoir's less the pipe loss of 0.1 cfs, and the negative pressure is
// reported.
TEST(Emitter, AboveTheHydraulicGradeLinePassesNothing) {
    const char *network = R"([JUNCTIONS]
 J1  50  0
 J2  120 44.8831
 J3  125 0
[RESERVOIRS]
 R  100
[PIPES]
 P1  R   J1  1000  12  100
 P2  J1  J2  1000  12  100
 P3  J2  J3  100   6   100
[EMITTERS]
 J2  5.0
[OPTIONS]
 UNITS GPM
[REPORT]
 STATUS YES
[END]
)";
    Opened o = open_file(write_temp(network));
    ASSERT_EQ(o.code, 0);
    Project &p = the_project();
    double emitted = -1.0;
    std::vector<int> codes = run_hydraulics([&](int) {
        emitted = p.hyd.emitter_flow[static_cast<size_t>(aq_test::node_index("J2"))];
        expect_continuity(p, "steady");
    });
    float flow = link_value("P2", lpFlow);
    float pressure = node_value("J2", npPressure);
    float head = node_value("J2", npHead);
    AQclose();
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0], aq::WARN_PRESSURES);
    EXPECT_EQ(emitted, 0.0);
    EXPECT_NEAR(flow, 44.8831, 1e-3);
    // Hazen-Williams loss of 0.1 cfs in two 1000 ft pipes of 1 ft, C 100.
    double loss = 2.0 * 4.727 * 1000.0 / std::pow(100.0, 1.852) * std::pow(0.1, 1.852);
    EXPECT_NEAR(head, 100.0 - loss, 1e-3);
    EXPECT_LT(pressure, -8.0f);
    EXPECT_TRUE(has_line(read_lines(o.report), "WARNING: Negative pressures at 0:00 hrs."));
    std::remove(o.report.c_str());
}

// A junction without demand or emitter above the grade line is reported too.
TEST(Emitter, NegativePressureWithoutDemandIsReported) {
    const char *network = R"([JUNCTIONS]
 J1  50  10
 J2  130 0
[RESERVOIRS]
 R  100
[PIPES]
 P1  R   J1  1000  12  100
 P2  J1  J2  1000  12  100
[OPTIONS]
 UNITS GPM
[END]
)";
    Opened o = open_file(write_temp(network));
    ASSERT_EQ(o.code, 0);
    std::vector<int> codes = run_hydraulics([](int) {});
    AQclose();
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0], aq::WARN_PRESSURES);
    EXPECT_TRUE(has_line(read_lines(o.report), "WARNING: Negative pressures at 0:00 hrs."));
    std::remove(o.report.c_str());
}

// ---------------------------------------------------------------------------
// Pipes without resistance.

// A pipe of zero length joins two junctions without a loss under each
// head-loss formula: the heads agree and the flow is the demand beyond it.
TEST(ZeroLengthPipe, CarriesTheDemandWithoutALoss) {
    for (int formula : {aq::HW, aq::DW, aq::CM}) {
        SCOPED_TRACE("formula " + std::to_string(formula));
        Project p;
        aq::test::NetBuilder b(p);
        b.formula(formula);
        const double rough = formula == aq::DW ? 0.0005 : formula == aq::CM ? 0.012 : 100.0;
        b.reservoir("R", 100.0);
        b.junction("J1", 0.0, 0.5);
        b.junction("J2", 0.0, 0.7);
        b.pipe("P1", "R", "J1", 1000.0, 1.0, rough);
        b.pipe("P0", "J1", "J2", 0.0, 1.0, rough);
        ASSERT_EQ(b.build(), 0);
        int trials;
        float change;
        ASSERT_EQ(aq::hyd_solve(p, trials, change), 0);
        EXPECT_LE(change, p.opt.accuracy);
        double h1 = p.state.node_head[static_cast<size_t>(aq::find_node(p, "J1"))];
        double h2 = p.state.node_head[static_cast<size_t>(aq::find_node(p, "J2"))];
        ASSERT_TRUE(std::isfinite(h1) && std::isfinite(h2));
        EXPECT_NEAR(h1, h2, 1e-5);
        EXPECT_NEAR(p.state.link_flow[static_cast<size_t>(aq::find_link(p, "P0"))], 0.7, 1e-5);
        EXPECT_NEAR(p.state.link_flow[static_cast<size_t>(aq::find_link(p, "P1"))], 1.2, 1e-5);
    }
}

// ---------------------------------------------------------------------------
// Tight accuracy.

// A 10 x 10 grid of junctions at 7,200 ft, 10 gpm each, fed by two
// reservoirs at opposite corners, with three zero-demand two-pipe dead ends
// at every grid junction (300 in all). Roughness: Hazen-Williams C 100,
// Darcy-Weisbach 0.01 ft, Manning 0.012.
struct GridCase {
    const char *name;
    const char *accuracy;
    const char *formula;
    const char *roughness;
};

std::string high_grid(const GridCase &grid) {
    const std::string rough = grid.roughness;
    std::ostringstream s;
    s << "[TITLE]\nHigh grid with dead ends\n\n[JUNCTIONS]\n";
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c) {
            s << " G" << r << "_" << c << "  " << 7200 + 0.5 * (r + c) << "  10\n";
            for (int d = 0; d < 3; ++d)
                s << " D" << r << "_" << c << "_" << d << "a  7200  0\n D" << r << "_" << c << "_" << d
                  << "b  7201  0\n";
        }
    s << "\n[RESERVOIRS]\n R1  7350\n R2  7345\n\n[PIPES]\n";
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c) {
            std::string g = "G" + std::to_string(r) + "_" + std::to_string(c);
            if (c < 9) s << " H" << r << "_" << c << "  " << g << "  G" << r << "_" << c + 1 << "  1000  8  " << rough << "\n";
            if (r < 9) s << " V" << r << "_" << c << "  " << g << "  G" << r + 1 << "_" << c << "  1000  8  " << rough << "\n";
            for (int d = 0; d < 3; ++d) {
                std::string e = "D" + std::to_string(r) + "_" + std::to_string(c) + "_" + std::to_string(d);
                s << " E" << r << "_" << c << "_" << d << "a  " << g << "  " << e << "a  300  6  " << rough << "\n";
                s << " E" << r << "_" << c << "_" << d << "b  " << e << "a  " << e << "b  300  4  " << rough << "\n";
            }
        }
    s << " S1  R1  G0_0  500  16  " << rough << "\n S2  R2  G9_9  500  16  " << rough << "\n";
    s << "\n[OPTIONS]\n UNITS GPM\n HEADLOSS " << grid.formula << "\n ACCURACY " << grid.accuracy << "\n TRIALS 40\n";
    s << "\n[REPORT]\n STATUS YES\n\n[END]\n";
    return s.str();
}

class TightAccuracy : public ::testing::TestWithParam<GridCase> {};

TEST_P(TightAccuracy, HighGridWithDeadEndsBalancesWithinFortyTrials) {
    Opened o = open_file(write_temp(high_grid(GetParam())));
    SCOPED_TRACE(GetParam().name);
    ASSERT_EQ(o.code, 0);
    Project &p = the_project();
    double dead_end_flow = 0.0, supplied = 0.0;
    std::vector<int> codes = run_hydraulics([&](int) {
        expect_continuity(p, "steady");
        for (int k = 1; k <= p.net.link_count; ++k)
            if (p.net.links[static_cast<size_t>(k)].id.data()[0] == 'E')
                dead_end_flow = std::max(dead_end_flow, std::fabs(double(p.state.link_flow[static_cast<size_t>(k)])));
        supplied = link_value("S1", lpFlow) + link_value("S2", lpFlow);
    });
    AQclose();
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0], 0);
    int trials = 0;
    for (const std::string &l : read_lines(o.report))
        if (std::sscanf(l.c_str(), " 0:00: Balanced after %d trials", &trials) == 1) break;
    EXPECT_GE(trials, 1) << "no balanced solution";
    EXPECT_LE(trials, 40);
    // Zero-flow pipes stay at zero flow to round-off; the supply is the demand.
    EXPECT_LT(dead_end_flow, 1e-7);
    EXPECT_NEAR(supplied, 1000.0, 1e-3);
    std::remove(o.report.c_str());
}

INSTANTIATE_TEST_SUITE_P(Cases, TightAccuracy,
                         ::testing::Values(GridCase{"HazenWilliams1e4", "0.0001", "H-W", "100"},
                                           GridCase{"HazenWilliams1e5", "0.00001", "H-W", "100"},
                                           GridCase{"DarcyWeisbach1e5", "0.00001", "D-W", "0.01"},
                                           GridCase{"Manning1e5", "0.00001", "C-M", "0.012"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Every published network balances at an accuracy of 1e-5 in every period
// of its run.
TEST(TightAccuracy, PublishedNetworksBalanceAtOneInAHundredThousand) {
    std::string folder = AQ_SHARED_NETWORKS;
    DIR *dir = opendir(folder.c_str());
    if (!dir) GTEST_SKIP() << "no " << folder;
    std::vector<std::string> files;
    while (dirent *e = readdir(dir)) {
        std::string name = e->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".inp") == 0) files.push_back(folder + "/" + name);
    }
    closedir(dir);
    if (files.empty()) GTEST_SKIP() << "no networks in " << folder;
    for (const std::string &file : files) {
        SCOPED_TRACE(file);
        Opened o = open_file(file);
        ASSERT_EQ(o.code, 0);
        Project &p = the_project();
        p.opt.accuracy = 1e-5f;
        std::vector<int> codes = run_hydraulics([&](int t) { expect_continuity(p, "time " + std::to_string(t)); });
        AQclose();
        for (size_t i = 0; i < codes.size(); ++i) {
            EXPECT_LT(codes[i], 100) << "solution " << i;
            EXPECT_NE(codes[i], aq::WARN_UNBALANCED) << "solution " << i;
            EXPECT_NE(codes[i], aq::WARN_UNSTABLE) << "solution " << i;
        }
        EXPECT_GT(codes.size(), 1u);
        std::remove(o.report.c_str());
    }
}

}  // namespace
