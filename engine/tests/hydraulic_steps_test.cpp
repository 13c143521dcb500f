// Extended-period hydraulics checked against hand calculations and
// conservation: the choice of each time step (patterns, reports, tanks
// filling and emptying, controls, rules), controls firing at the times they
// must, demands and heads from patterns, tank volumes against the integral of
// their inflows, junction continuity in every reporting period, pump energy,
// and the order in which the run functions may be called.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "aquora2.h"
#include "hydraulic_steps.h"
#include "project.h"
#include "support/inp_fixture.h"
#include "support/net_builder.h"
#include "support/results_reader.h"

namespace {

using aq::Project;

std::string write_temp(const std::string &text, const std::string &suffix = ".inp") {
    std::string path = aq_test::temp_file(suffix);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opens an input file with a report in a temporary file (its name is kept
// so that the report can be read and removed).
std::string last_report;
int open_input(const std::string &input, const std::string &results = "") {
    last_report = aq_test::temp_file(".rpt");
    return AQopen(input.c_str(), last_report.c_str(), results.c_str());
}

using aq_test::link_index;
using aq_test::link_value;
using aq_test::node_index;
using aq_test::node_value;
float level(const char *tank) { return node_value(tank, npHead) - node_value(tank, npElevation); }

// One hydraulic run through the toolkit; `at_each_time` sees the solution of
// every time before the step is taken.
struct HydRun {
    std::vector<int32_t> times, steps;
    std::vector<int> codes;
    int last_code = 0;
};

HydRun run_hydraulics(int init_flag, const std::function<void(int32_t)> &at_each_time = {}) {
    HydRun run;
    EXPECT_EQ(AQopenH(), 0);
    EXPECT_EQ(AQinitH(init_flag), 0);
    int t = 0, step = 0;
    do {
        int code = AQrunH(&t);
        run.codes.push_back(code);
        run.times.push_back(t);
        if (code > 100) {
            run.last_code = code;
            break;
        }
        if (at_each_time) at_each_time(t);
        code = AQnextH(&step);
        run.steps.push_back(step);
        if (code > 100) {
            run.last_code = code;
            break;
        }
    } while (step > 0 && run.times.size() < 100000);
    AQcloseH();
    return run;
}

using aq_test::transfer_results;

// ---------------------------------------------------------------------------
// The step chosen from a given state (no solution involved).

struct StepCase {
    const char *name;
    // Sets the tank's volume and net inflow (ft3, cfs) and the clock options.
    std::function<void(Project &, int tank)> setup;
    int32_t expected;
};

class StepLength : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepLength, IsTheHydraulicStepShortenedToTheFirstEvent) {
    auto owner = std::make_unique<Project>();
    Project &p = *owner;
    aq::test::NetBuilder b(p);
    b.reservoir("R", 100.0);
    b.junction("J", 0.0);
    // Cylinder of 4 ft diameter from level 0 to 20 ft.
    b.tank("T", 0.0, 5.0, 0.0, 20.0, 4.0);
    b.pipe("P1", "R", "J", 1000.0, 1.0, 100.0);
    b.pipe("P2", "J", "T", 1000.0, 1.0, 100.0);
    ASSERT_EQ(b.build(), 0);
    p.opt.duration = 86400;
    p.opt.hyd_step = p.opt.pattern_step = p.opt.report_step = 3600;
    p.steps.current_time = 0;
    p.steps.next_report_time = 3600;
    int node = aq::find_node(p, "T");
    int tank = p.net.tank_of(node);
    p.state.node_demand[node] = 0.0f;
    GetParam().setup(p, tank);
    p.state.node_head[node] = aq::tank_head(p, tank, p.net.tanks[tank].volume);
    EXPECT_EQ(aq::hyd_step_length(p), GetParam().expected);
}

aq::TankRec &the_tank(Project &p) { return p.net.tanks[p.net.tank_of(aq::find_node(p, "T"))]; }
void tank_state(Project &p, double volume, double inflow) {
    the_tank(p).volume = static_cast<float>(volume);
    p.state.node_demand[the_tank(p).node] = static_cast<float>(inflow);
}
double full(Project &p) { return the_tank(p).max_volume; }
double empty(Project &p) { return the_tank(p).min_volume; }

INSTANTIATE_TEST_SUITE_P(
    Cases, StepLength,
    ::testing::Values(
        // 10 ft3 left at 0.5 ft3/s: 20 s.
        StepCase{"FillingTank", [](Project &p, int) { tank_state(p, full(p) - 10.0, 0.5); }, 20},
        // 30 ft3 above the bottom at 0.25 ft3/s out: 120 s.
        StepCase{"EmptyingTank", [](Project &p, int) { tank_state(p, empty(p) + 30.0, -0.25); }, 120},
        // 3.125 ft3 at 0.25 ft3/s (both exact in binary): 12.5 s, rounded
        // away from zero.
        StepCase{"FillTimeRoundsHalfUp",
                 [](Project &p, int) {
                     the_tank(p).max_volume = 6.125f;
                     tank_state(p, 3.0, 0.25);
                 },
                 13},
        // An inflow of 1e-6 ft3/s or less does not count.
        StepCase{"StillTank", [](Project &p, int) { tank_state(p, full(p) - 1.0e-4, 5.0e-7); }, 3600},
        // A full tank that is still fed does not shorten the step.
        StepCase{"FullTank", [](Project &p, int) { tank_state(p, full(p), 0.5); }, 3600},
        // Less than half a second from full: one second, not a whole step.
        StepCase{"AlmostFullTank", [](Project &p, int) { tank_state(p, full(p) - 0.1, 0.5); }, 1},
        // A pattern step of 15 min ends the step at the next quarter hour.
        StepCase{"ShortPatternStep",
                 [](Project &p, int) {
                     tank_state(p, 100.0, 0.0);
                     p.opt.pattern_step = 900;
                     p.steps.current_time = 1000;
                 },
                 800},
        // Pattern periods counted from a pattern start of 0:30 change at
        // 0:30, 1:30 ...; the first step ends at 0:30.
        StepCase{"PatternStart",
                 [](Project &p, int) {
                     tank_state(p, 100.0, 0.0);
                     p.opt.pattern_start = 1800;
                 },
                 1800},
        StepCase{"ReportTime",
                 [](Project &p, int) {
                     tank_state(p, 100.0, 0.0);
                     p.steps.current_time = 1000;
                     p.steps.next_report_time = 2500;
                 },
                 1500}),
    [](const ::testing::TestParamInfo<StepCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Level controls judged before a solution.

struct LevelCase {
    const char *name;
    const char *node;  // the control's node
    int kind;
    double grade;      // head, ft
    double tank_level, tank_inflow, reservoir_head;
    bool fires;
};

class LevelControl : public ::testing::TestWithParam<LevelCase> {};

TEST_P(LevelControl, FiresWhenTheLevelIsReachedWithinOneSecondOfFlow) {
    const LevelCase &c = GetParam();
    auto owner = std::make_unique<Project>();
    Project &p = *owner;
    aq::test::NetBuilder b(p);
    b.reservoir("R", 100.0);
    b.junction("J", 0.0);
    b.tank("T", 0.0, 5.0, 0.0, 20.0, 4.0);  // 12.566 ft2
    b.pipe("P1", "R", "J", 1000.0, 1.0, 100.0);
    b.pipe("P2", "J", "T", 1000.0, 1.0, 100.0);
    b.control("P1", c.node, c.kind, c.grade, aq::LS_CLOSED);
    ASSERT_EQ(b.build(), 0);
    int t = aq::find_node(p, "T"), r = aq::find_node(p, "R");
    aq::TankRec &tank = p.net.tanks[p.net.tank_of(t)];
    p.state.node_head[t] = c.tank_level;
    tank.volume = aq::tank_volume(p, p.net.tank_of(t), c.tank_level);
    p.state.node_demand[t] = static_cast<float>(c.tank_inflow);
    p.state.node_head[r] = c.reservoir_head;
    int32_t time = 0;
    aq::hyd_run(p, time);
    EXPECT_EQ(aq::is_open(p.state.link_status[aq::find_link(p, "P1")]), !c.fires);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LevelControl,
    ::testing::Values(
        // 0.02 ft below 8 ft is 0.25 ft3, less than the 0.5 ft3 of one second.
        LevelCase{"TankWithinOneSecond", "T", aq::CK_HI_LEVEL, 8.0, 7.98, 0.5, 100.0, true},
        // 0.1 ft below is 1.26 ft3, more than two seconds away.
        LevelCase{"TankSecondsAway", "T", aq::CK_HI_LEVEL, 8.0, 7.9, 0.5, 100.0, false},
        LevelCase{"TankBelowLowLevel", "T", aq::CK_LOW_LEVEL, 8.0, 7.0, -0.5, 100.0, true},
        LevelCase{"TankAboveLowLevel", "T", aq::CK_LOW_LEVEL, 8.0, 9.0, -0.5, 100.0, false},
        // A reservoir has no volume: its head is compared with the level.
        LevelCase{"ReservoirAboveLowLevel", "R", aq::CK_LOW_LEVEL, 90.0, 5.0, 0.0, 100.0, false},
        LevelCase{"ReservoirBelowLowLevel", "R", aq::CK_LOW_LEVEL, 90.0, 5.0, 0.0, 85.0, true}),
    [](const ::testing::TestParamInfo<LevelCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Controls and rules firing at their times, over short runs of small
// networks. Feed network: a reservoir, a flow control valve passing exactly
// 0.5 ft3/s, and a tank of 10 ft2 cross-section (diameter sqrt(40/pi) ft),
// so that the tank rises 0.05 ft per second.

const char *const FEED_NETWORK = R"(
[JUNCTIONS]
 J1 0 0
 J2 0 %J2DEMAND%
[RESERVOIRS]
 R1 100
[TANKS]
 T1 0 5 0 %MAXLEVEL% 3.5682482
[PIPES]
 P1 R1 J1 100 12 100
 P2 J2 T1 100 12 100
[VALVES]
 V1 J1 J2 12 FCV 0.5
[OPTIONS]
 UNITS CFS
)";

// Supply network: a reservoir and a large tank sharing a junction's demand
// of 1 ft3/s; the tank level moves by less than 2 ft in an hour.
const char *const SUPPLY_NETWORK = R"(
[JUNCTIONS]
 J1 0 1
[RESERVOIRS]
 R1 100
[TANKS]
 T1 0 50 0 90 100
[PIPES]
 P1 R1 J1 1000 12 100
 P2 J1 T1 1000 12 100
[OPTIONS]
 UNITS CFS
)";

std::string replace_all(std::string s, const std::string &from, const std::string &to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

struct LinkAt {
    int32_t time;
    const char *link;
    float open;  // lpStatus: 1 open, 0 closed
};

struct ControlCase {
    const char *name;
    std::string input;
    std::vector<int32_t> first_times;  // the first solution times of the run
    std::vector<LinkAt> states;
    std::vector<int32_t> absent_times;  // times at which no solution may fall
};

std::string feed(const std::string &extra, const char *max_level = "20", const char *j2_demand = "0") {
    std::string net = replace_all(FEED_NETWORK, "%MAXLEVEL%", max_level);
    return replace_all(net, "%J2DEMAND%", j2_demand) + extra + "\n[END]\n";
}
std::string supply(const std::string &extra) { return std::string(SUPPLY_NETWORK) + extra + "\n[END]\n"; }

class ControlTiming : public ::testing::TestWithParam<ControlCase> {};

TEST_P(ControlTiming, ActsAtTheHandComputedTime) {
    const ControlCase &c = GetParam();
    std::string input = write_temp(c.input);
    std::string report = aq_test::temp_file(".rpt");
    ASSERT_EQ(AQopen(input.c_str(), report.c_str(), ""), 0) << read_text(report);
    std::map<std::pair<int32_t, std::string>, float> seen;
    HydRun run = run_hydraulics(1, [&](int32_t t) {
        for (const LinkAt &s : c.states) seen[{t, s.link}] = link_value(s.link, lpStatus);
    });
    AQclose();
    EXPECT_EQ(run.last_code, 0);
    ASSERT_GE(run.times.size(), c.first_times.size());
    for (size_t i = 0; i < c.first_times.size(); ++i) EXPECT_EQ(run.times[i], c.first_times[i]) << i;
    for (const LinkAt &s : c.states) {
        auto it = seen.find({s.time, s.link});
        ASSERT_NE(it, seen.end()) << "no solution at " << s.time;
        EXPECT_EQ(it->second, s.open) << s.link << " at " << s.time;
    }
    for (int32_t t : c.absent_times)
        EXPECT_EQ(std::count(run.times.begin(), run.times.end(), t), 0) << t;
    std::remove(input.c_str());
    std::remove(report.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ControlTiming,
    ::testing::Values(
        // 10 ft3 below the top at 0.5 ft3/s: full after 20 s, when the pipe
        // into the tank is closed.
        ControlCase{"TankReachesItsTop", feed("[TIMES]\n DURATION 1:00\n", "6"), {0, 20},
                    {{0, "P2", 1}, {20, "P2", 0}}, {}},
        // From level 5 to 8: 30 ft3, 60 s.
        ControlCase{"HighLevelControl",
                    feed("[CONTROLS]\n LINK V1 CLOSED IF NODE T1 ABOVE 8\n[TIMES]\n DURATION 1:00\n"),
                    {0, 60, 3600}, {{0, "V1", 1}, {60, "V1", 0}}, {}},
        // The valve starts closed and the tank feeds 0.25 ft3/s to J2: from
        // level 5 to 3 is 20 ft3, 80 s.
        ControlCase{"LowLevelControl",
                    feed("[STATUS]\n V1 CLOSED\n[CONTROLS]\n LINK V1 OPEN IF NODE T1 BELOW 3\n"
                         "[TIMES]\n DURATION 1:00\n",
                         "20", "0.25"),
                    {0, 80}, {{0, "V1", 0}, {80, "V1", 1}}, {}},
        ControlCase{"TimerControl", supply("[CONTROLS]\n LINK P1 CLOSED AT TIME 2.5\n[TIMES]\n DURATION 4:00\n"),
                    {0, 3600, 7200, 9000, 10800}, {{7200, "P1", 1}, {9000, "P1", 0}, {10800, "P1", 0}},
                    {}},
        // Starting at 6 AM, 8:15 AM is 2 h 15 min into the run.
        ControlCase{"ClockTimeControl",
                    supply("[CONTROLS]\n LINK P1 CLOSED AT CLOCKTIME 8:15 AM\n"
                           "[TIMES]\n DURATION 4:00\n START CLOCKTIME 6 AM\n"),
                    {0, 3600, 7200, 8100, 10800}, {{7200, "P1", 1}, {8100, "P1", 0}}, {}},
        // Starting at 10 PM, 1:30 AM of the next day is 3 h 30 min in.
        ControlCase{"ClockTimeAfterMidnight",
                    supply("[CONTROLS]\n LINK P1 CLOSED AT CLOCKTIME 1:30 AM\n"
                           "[TIMES]\n DURATION 5:00\n START CLOCKTIME 10 PM\n"),
                    {0, 3600, 7200, 10800, 12600, 14400}, {{10800, "P1", 1}, {12600, "P1", 0}}, {}},
        // A clock-time control due at the start acts at once and does not
        // shorten the first step.
        ControlCase{"ClockTimeAtTheStart",
                    supply("[CONTROLS]\n LINK P1 CLOSED AT CLOCKTIME 6 AM\n"
                           "[TIMES]\n DURATION 3:00\n START CLOCKTIME 6 AM\n"),
                    {0, 3600, 7200, 10800}, {{0, "P1", 0}, {3600, "P1", 0}}, {}},
        // Opening an open pipe changes nothing and never shortens a step.
        ControlCase{"ControlWithoutEffect",
                    supply("[CONTROLS]\n LINK P1 OPEN AT TIME 1.5\n[TIMES]\n DURATION 3:00\n"),
                    {0, 3600, 7200, 10800}, {{7200, "P1", 1}}, {5400}},
        // Rules checked every 25 s: the level passes 7 ft at 40 s, and the
        // check at 50 s (level 7.5) closes the valve and ends the step.
        ControlCase{"RuleStepEndsAtTheFirstAction",
                    feed("[RULES]\nRULE 1\nIF TANK T1 LEVEL ABOVE 7\nTHEN LINK V1 STATUS IS CLOSED\n"
                         "[TIMES]\n DURATION 1:00\n RULE TIMESTEP 0:00:25\n"),
                    {0, 50}, {{0, "V1", 1}, {50, "V1", 0}}, {}},
        // A 5 s hydraulic step leaves a rule step of 0 s, checked every
        // second instead: the level passes 7.02 ft at 40.4 s, the rule acts
        // at 41 s.
        ControlCase{"RuleStepBelowOneSecond",
                    feed("[RULES]\nRULE 1\nIF TANK T1 LEVEL ABOVE 7.02\nTHEN LINK V1 STATUS IS CLOSED\n"
                         "[TIMES]\n DURATION 0:01\n HYDRAULIC TIMESTEP 0:00:05\n"),
                    {0, 5, 10, 15, 20, 25, 30, 35, 40, 41}, {{40, "V1", 1}, {41, "V1", 0}}, {}}),
    [](const ::testing::TestParamInfo<ControlCase> &info) { return std::string(info.param.name); });

TEST(ControlTiming, TankLevelAtTheControlTimeIsTheControlLevel) {
    std::string input = write_temp(feed("[CONTROLS]\n LINK V1 CLOSED IF NODE T1 ABOVE 8\n[TIMES]\n DURATION 1:00\n"));
    ASSERT_EQ(open_input(input), 0);
    std::map<int32_t, float> levels;
    run_hydraulics(1, [&](int32_t t) { levels[t] = level("T1"); });
    AQclose();
    EXPECT_NEAR(levels.at(0), 5.0f, 1e-4);
    // 0.5 ft3/s for 60 s over 10 ft2, within the flow accuracy.
    EXPECT_NEAR(levels.at(60), 8.0f, 0.01);
    // The closed valve holds the level afterwards.
    EXPECT_NEAR(levels.at(3600), levels.at(60), 0.01);
    std::remove(input.c_str());
}

// ---------------------------------------------------------------------------
// Demands and reservoir heads follow their patterns.

TEST(Patterns, DemandsAndReservoirHeadsFollowTheirPatternPeriods) {
    std::string input = write_temp(R"(
[JUNCTIONS]
 J1 0 2 DEM
[RESERVOIRS]
 R1 100 HEADS
[PIPES]
 P1 R1 J1 1000 12 100
[PATTERNS]
 DEM 0.5 1.0 1.5
 HEADS 1.0 1.1
[TIMES]
 DURATION 5:00
 PATTERN START 1:00
[OPTIONS]
 UNITS CFS
 DEMAND MULTIPLIER 2
[END]
)");
    ASSERT_EQ(open_input(input), 0);
    std::map<int32_t, std::pair<float, float>> seen;
    run_hydraulics(1, [&](int32_t t) { seen[t] = {node_value("J1", npDemand), node_value("R1", npHead)}; });
    AQclose();
    // Hour h uses period h + 1 (the pattern starts at 1:00).
    const double dem[] = {0.5, 1.0, 1.5};
    const double heads[] = {1.0, 1.1};
    ASSERT_EQ(seen.size(), 6u);
    for (int h = 0; h <= 5; ++h) {
        int period = h + 1;
        EXPECT_NEAR(seen[h * 3600].first, 2.0 * dem[period % 3] * 2.0, 1e-5) << h;
        EXPECT_NEAR(seen[h * 3600].second, 100.0 * heads[period % 2], 1e-4) << h;
    }
    std::remove(input.c_str());
}

// ---------------------------------------------------------------------------
// A day with two tanks: volumes against the integral of the inflows, junction
// continuity in every period, and the periods at their times.

struct Cylinder {
    const char *id;
    double diameter, min_level;
    const char *inlet;  // the one pipe at the tank, ending at it
};

TEST(DayRun, TankVolumesFollowTheIntegralOfTheirInflows) {
    const std::string input = std::string(AQ_FIXTURES) + "/eps_day.inp";
    ASSERT_EQ(open_input(input), 0);
    const Cylinder tanks[] = {{"TA", 40.0, 2.0, "P2"}, {"TB", 30.0, 1.0, "P4"}};
    std::map<std::string, double> start_volume, integral, largest_flow;
    std::map<std::string, std::vector<std::pair<double, double>>> track;  // (volume change, integral)
    int32_t previous = -1;
    std::map<std::string, float> previous_flow;
    auto volume = [&](const Cylinder &c) { return M_PI * c.diameter * c.diameter / 4.0 * (level(c.id) - c.min_level); };
    HydRun run = run_hydraulics(1, [&](int32_t t) {
        for (const Cylinder &c : tanks) {
            if (previous < 0) start_volume[c.id] = volume(c);
            else integral[c.id] += previous_flow[c.id] * (t - previous);
            track[c.id].push_back({volume(c) - start_volume[c.id], integral[c.id]});
            previous_flow[c.id] = link_value(c.inlet, lpFlow);  // ft3/s into the tank
            largest_flow[c.id] = std::max(largest_flow[c.id], std::fabs(double(previous_flow[c.id])));
        }
        previous = t;
    });
    AQclose();
    ASSERT_EQ(run.last_code, 0);
    ASSERT_EQ(run.times.back(), 86400);
    for (const Cylinder &c : tanks) {
        // A tank that reaches its top or bottom is stopped within a second.
        const double tolerance = 2.0 * largest_flow[c.id] + 1e-3;
        double moved = 0;
        for (const auto &[change, flowed] : track[c.id]) {
            EXPECT_NEAR(change, flowed, tolerance) << c.id;
            moved = std::max(moved, std::fabs(change));
        }
        EXPECT_GT(moved, 1000.0) << c.id << " should move over the day";
    }
}

class DayBalance : public ::testing::TestWithParam<std::string> {};

TEST_P(DayBalance, EveryJunctionBalancesInEveryReportingPeriod) {
    const std::string input = GetParam();
    const std::string results = aq_test::temp_file(".out");
    ASSERT_EQ(open_input(input, results), 0) << read_text(last_report);
    // The hydraulics alone: no constituent is followed.
    ASSERT_EQ(AQputqualkind(qkNone, "", "", ""), 0);
    std::map<int32_t, std::vector<float>> heads;  // hydraulic heads at the whole hours
    int nodes = 0;
    AQobjcount(cntNodes, &nodes);
    HydRun run = run_hydraulics(1, [&](int32_t t) {
        if (t % 3600 != 0) return;
        std::vector<float> h(static_cast<size_t>(nodes) + 1);
        for (int i = 1; i <= nodes; ++i) AQnodevalue(i, npHead, &h[static_cast<size_t>(i)]);
        heads[t] = h;
    });
    ASSERT_EQ(run.last_code, 0);
    ASSERT_EQ(transfer_results(), 0);
    AQclose();

    aq_test::ResultsFile r = aq_test::read_results(results);
    ASSERT_TRUE(r.ok) << r.problem;
    ASSERT_EQ(r.periods.size(), 25u);
    ASSERT_EQ(heads.size(), 25u);
    for (size_t t = 0; t < r.periods.size(); ++t) {
        const aq_test::ResultPeriod &period = r.periods[t];
        // Each period holds the hydraulics of its own time.
        for (int i = 1; i <= r.nodes; ++i)
            EXPECT_NEAR(period.head[i], heads[static_cast<int32_t>(t) * 3600][i], 1e-3) << t << " " << i;
        std::vector<double> net(static_cast<size_t>(r.nodes) + 1, 0.0);
        double largest = 0;
        for (int k = 1; k <= r.links; ++k) {
            net[r.link_start[k]] -= period.flow[k];
            net[r.link_end[k]] += period.flow[k];
            largest = std::max(largest, std::fabs(double(period.flow[k])));
        }
        int junctions = r.nodes - r.tanks;
        for (int i = 1; i <= junctions; ++i)
            EXPECT_NEAR(net[i], period.demand[i], 1e-4 * largest + 1e-5) << "period " << t << " node " << r.node_id[i];
        // A tank's demand is its net inflow.
        for (int j = 1; j <= r.tanks; ++j) {
            int n = r.tank_node[j];
            EXPECT_NEAR(net[n], period.demand[n], 1e-4 * largest + 1e-5) << "period " << t << " tank " << j;
        }
    }
    std::remove(results.c_str());
}

// Our day network, and the bundled town (a pumping station, a tank switched
// by level controls, a pipe closed by clock time and a PRV).
INSTANTIATE_TEST_SUITE_P(Networks, DayBalance,
                         ::testing::Values(std::string(AQ_FIXTURES) + "/eps_day.inp",
                                           std::string(AQ_EXAMPLES) + "/town.inp"),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             return info.index == 0 ? std::string("TwoTanks") : std::string("Town");
                         });

// ---------------------------------------------------------------------------
// Pump energy against the power of lifting water: P = rho g Q H / efficiency.

constexpr double LB_PER_FT3 = 62.4;   // weight of water
constexpr double FT_LB_PER_S_PER_HP = 550.0;
constexpr double KW_PER_HP = 0.7457;

double lifting_kw(double q_cfs, double lift_ft, double efficiency) {
    return q_cfs * lift_ft * LB_PER_FT3 / FT_LB_PER_S_PER_HP * KW_PER_HP / efficiency;
}

const char *const PUMPED_PAIR = R"(
[JUNCTIONS]
 J1 0 0
[RESERVOIRS]
 LOW %LOW%
 HIGH %HIGH%
[PIPES]
 P1 J1 HIGH %LENGTH% %DIAM% 120
[PUMPS]
 PU1 LOW J1 HEAD C1
[CURVES]
 C1 %FLOW% %HEAD%
[PATTERNS]
 PRICE 1 2
[ENERGY]
 GLOBAL EFFIC 80
 GLOBAL PRICE 0.1
 GLOBAL PATTERN PRICE
 DEMAND CHARGE 5
[TIMES]
 DURATION %DURATION%
[OPTIONS]
 UNITS %UNITS%
[END]
)";

struct EnergyCase {
    const char *name;
    const char *units, *flow, *head, *duration;
    const char *low, *high, *length, *diameter;
    double cfs_per_unit, ft_per_unit;  // of the flow and head units
    bool si;
};

class PumpEnergy : public ::testing::TestWithParam<EnergyCase> {};

TEST_P(PumpEnergy, FiguresAreThoseOfLiftingTheFlow) {
    const EnergyCase &c = GetParam();
    std::string text = replace_all(PUMPED_PAIR, "%UNITS%", c.units);
    text = replace_all(text, "%FLOW%", c.flow);
    text = replace_all(text, "%HEAD%", c.head);
    text = replace_all(text, "%DURATION%", c.duration);
    text = replace_all(text, "%LOW%", c.low);
    text = replace_all(text, "%HIGH%", c.high);
    text = replace_all(text, "%LENGTH%", c.length);
    text = replace_all(text, "%DIAM%", c.diameter);
    std::string input = write_temp(text);
    std::string results = aq_test::temp_file(".out");
    last_report = aq_test::temp_file(".rpt");
    ASSERT_EQ(AQrunall(input.c_str(), last_report.c_str(), results.c_str(), nullptr), 0);
    aq_test::ResultsFile r = aq_test::read_results(results);
    ASSERT_TRUE(r.ok) << r.problem;
    ASSERT_EQ(r.energy.size(), 1u);
    const aq_test::ResultPeriod &first = r.periods.front();
    int pump = r.link_index("PU1");
    double q = first.flow[pump] * c.cfs_per_unit;
    double lift = -first.headloss[pump] * c.ft_per_unit;  // a pump's head loss is minus its gain
    ASSERT_GT(q, 0.1);
    // At least the rise between the reservoirs.
    ASSERT_GT(lift, (r.periods.front().head[r.node_index("HIGH")] - r.periods.front().head[r.node_index("LOW")]) *
                        c.ft_per_unit);
    double kw = lifting_kw(q, lift, 0.80);
    const aq_test::PumpEnergy &e = r.energy[0];
    EXPECT_EQ(e.link, pump);
    EXPECT_NEAR(e.utilisation, 100.0, 1e-3);
    EXPECT_NEAR(e.efficiency, 80.0, 1e-3);
    EXPECT_NEAR(e.average_kw, kw, 1e-3 * kw);
    EXPECT_NEAR(e.peak_kw, kw, 1e-3 * kw);
    // Energy per volume: kWh per million gallons, or per cubic metre.
    double volume_per_hour = c.si ? q * 3600.0 * 0.3048 * 0.3048 * 0.3048 : q * 3600.0 * 7.48052 / 1.0e6;
    EXPECT_NEAR(e.energy_per_volume, kw / volume_per_hour, 2e-3 * kw / volume_per_hour);
    // Prices alternate 0.1 and 0.2 per kWh hour by hour.
    bool one_hour = std::string(c.duration) == "0";
    double cost = one_hour ? kw * 0.1 * 24.0 : kw * (12 * 0.1 + 12 * 0.2);
    EXPECT_NEAR(e.cost_per_day, cost, 1e-3 * cost);
    EXPECT_NEAR(r.demand_charge, kw * 5.0, 5e-3 * kw);
    std::remove(input.c_str());
    std::remove(results.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PumpEnergy,
    ::testing::Values(
        EnergyCase{"UsUnitsOverADay", "CFS", "2", "80", "24:00", "100", "150", "1000", "12", 1.0, 1.0, false},
        EnergyCase{"SiUnitsOverADay", "LPS", "60", "25", "24:00", "30", "45", "300", "300", 1.0 / 28.317,
                   1.0 / 0.3048, true},
        // A run of duration 0 counts one hour of pumping.
        EnergyCase{"DurationZero", "CFS", "2", "80", "0", "100", "150", "1000", "12", 1.0, 1.0, false}),
    [](const ::testing::TestParamInfo<EnergyCase> &info) { return std::string(info.param.name); });

TEST(DurationZero, OneSolutionAndAStepOfZero) {
    std::string text = PUMPED_PAIR;
    for (auto [from, to] : {std::pair{"%UNITS%", "CFS"}, {"%FLOW%", "2"}, {"%HEAD%", "80"}, {"%DURATION%", "0"},
                            {"%LOW%", "100"}, {"%HIGH%", "150"}, {"%LENGTH%", "1000"}, {"%DIAM%", "12"}})
        text = replace_all(text, from, to);
    std::string input = write_temp(text);
    ASSERT_EQ(open_input(input), 0);
    HydRun run = run_hydraulics(1);
    AQclose();
    EXPECT_EQ(run.times, std::vector<int32_t>{0});
    EXPECT_EQ(run.steps, std::vector<int32_t>{0});
    std::remove(input.c_str());
}

// ---------------------------------------------------------------------------
// Warnings and the end of an unbalanced run.

TEST(Warnings, UnbalancedSolutionWithStopHaltsTheRun) {
    std::string input = write_temp(supply("[TIMES]\n DURATION 5:00\n[OPTIONS]\n TRIALS 1\n UNBALANCED STOP\n"));
    std::string report = aq_test::temp_file(".rpt");
    ASSERT_EQ(AQopen(input.c_str(), report.c_str(), ""), 0);
    HydRun run = run_hydraulics(1);
    AQclose();
    EXPECT_EQ(run.codes, std::vector<int>{1});
    EXPECT_EQ(run.steps, std::vector<int32_t>{0});
    std::string text = read_text(report);
    EXPECT_NE(text.find("WARNING: System unbalanced at 0:00 hrs. EXECUTION HALTED."), std::string::npos) << text;
    std::remove(input.c_str());
    std::remove(report.c_str());
}

TEST(Warnings, NegativePressureAndPumpWithoutHeadAreReportedWithTheirCodes) {
    // The pump's shutoff head (133 ft) cannot lift water 200 ft.
    std::string input = write_temp(R"(
[JUNCTIONS]
 J1 0 0
 J2 200 1
[RESERVOIRS]
 LOW 0
 HIGH 200
[PIPES]
 P1 J1 HIGH 1000 12 120
 P2 HIGH J2 10000 4 100
[PUMPS]
 PU1 LOW J1 HEAD C1
[CURVES]
 C1 2 100
[OPTIONS]
 UNITS CFS
[END]
)");
    std::string report = aq_test::temp_file(".rpt");
    ASSERT_EQ(AQopen(input.c_str(), report.c_str(), ""), 0);
    HydRun run = run_hydraulics(1);
    AQclose();
    // The pump warning comes after the pressure warning; its code is kept.
    EXPECT_EQ(run.codes, std::vector<int>{4});
    std::string text = read_text(report);
    size_t pressure = text.find("WARNING: Negative pressures at 0:00 hrs.");
    size_t pump = text.find("WARNING: Pump PU1 closed because cannot deliver head at 0:00 hrs.");
    EXPECT_NE(pressure, std::string::npos) << text;
    EXPECT_NE(pump, std::string::npos) << text;
    EXPECT_LT(pressure, pump);
    std::remove(input.c_str());
    std::remove(report.c_str());
}

// ---------------------------------------------------------------------------
// The order in which the run functions may be called.

struct OrderCase {
    const char *name;
    std::function<int()> calls;  // runs on an open project; returns the code checked
    int expected;
};

class CallOrder : public ::testing::TestWithParam<OrderCase> {};

int run_loop_without_saving() {
    AQopenH();
    AQinitH(10);
    int t = 0, step = 0;
    do {
        AQrunH(&t);
        AQnextH(&step);
    } while (step > 0);
    AQcloseH();
    return 0;
}

TEST_P(CallOrder, OutOfOrderCallsAreRefused) {
    std::string input = write_temp(supply("[TIMES]\n DURATION 2:00\n"));
    ASSERT_EQ(open_input(input), 0);
    EXPECT_EQ(GetParam().calls(), GetParam().expected);
    AQclose();
    std::remove(input.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CallOrder,
    ::testing::Values(
        OrderCase{"RunBeforeOpenH", [] { int t; return AQrunH(&t); }, 103},
        OrderCase{"NextBeforeOpenH", [] { int s; return AQnextH(&s); }, 103},
        OrderCase{"InitBeforeOpenH", [] { return AQinitH(1); }, 103},
        OrderCase{"OpenQBeforeHydraulics", [] { return AQopenQ(); }, 104},
        OrderCase{"RunQBeforeOpenQ", [] { int t; return AQrunQ(&t); }, 105},
        OrderCase{"InitQBeforeOpenQ", [] { return AQinitQ(1); }, 105},
        OrderCase{"CopyBeforeHydraulics", [] { return AQcopyhydfile("unused.hyd"); }, 104},
        OrderCase{"StoreBeforeHydraulics", [] { return AQstoreresults(); }, 104},
        OrderCase{"OpenQAfterUnsavedRun", [] { run_loop_without_saving(); return AQopenQ(); }, 104},
        OrderCase{"LoadWhileHydraulicsOpen", [] { AQopenH(); return AQloadhydfile("unused.hyd"); }, 108},
        OrderCase{"ReportBeforeResults", [] { return AQwritereport(); }, 106},
        OrderCase{"ReportAfterUnsavedQuality",
                  [] {
                      AQopenH();
                      AQinitH(1);
                      int t = 0, step = 0;
                      do {
                          AQrunH(&t);
                          AQnextH(&step);
                      } while (step > 0);
                      AQcloseH();
                      AQopenQ();
                      AQinitQ(0);
                      do {
                          AQrunQ(&t);
                          AQnextQ(&step);
                      } while (step > 0);
                      AQcloseQ();
                      return AQwritereport();
                  },
                  106},
        OrderCase{"ReportAfterSavedResults",
                  [] {
                      run_hydraulics(1);
                      transfer_results();
                      return AQwritereport();
                  },
                  0}),
    [](const ::testing::TestParamInfo<OrderCase> &info) { return std::string(info.param.name); });

TEST(CallOrder, ClosedProjectRefusesEveryRunFunction) {
    AQclose();
    int t = 0;
    EXPECT_EQ(AQopenH(), 102);
    EXPECT_EQ(AQcloseH(), 102);
    EXPECT_EQ(AQopenQ(), 102);
    EXPECT_EQ(AQcloseQ(), 102);
    EXPECT_EQ(AQrunH(&t), 103);
    EXPECT_EQ(AQloadhydfile("unused.hyd"), 102);
    EXPECT_EQ(AQwritereport(), 102);
}

TEST(CallOrder, HydraulicsFromAFileCannotBeRecomputed) {
    // Save a run's hydraulics, then open the network with that file in use.
    std::string hyd = aq_test::temp_file(".hyd");
    std::string input = write_temp(supply("[TIMES]\n DURATION 2:00\n[OPTIONS]\n HYDRAULICS SAVE " + hyd + "\n"));
    last_report = aq_test::temp_file(".rpt");
    ASSERT_EQ(AQrunall(input.c_str(), last_report.c_str(), "", nullptr), 0);
    std::string use = write_temp(supply("[TIMES]\n DURATION 2:00\n[OPTIONS]\n HYDRAULICS USE " + hyd + "\n"));
    ASSERT_EQ(open_input(use), 0);
    EXPECT_EQ(AQopenH(), 107);
    EXPECT_EQ(transfer_results(), 0);
    AQclose();
    for (const std::string &f : {hyd, input, use}) std::remove(f.c_str());
}

}  // namespace
