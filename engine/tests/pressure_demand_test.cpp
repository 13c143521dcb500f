// Pressure-driven demands: a junction asked for D delivers
// D ((p - pmin) / (preq - pmin))^e between the minimum and the required
// pressure, nothing below, D above. Checked against the root of head loss
// plus pressure law found by bisection here, against continuity and the law
// itself at every junction of every period, against a fire flow that a
// demand-driven run cannot deliver, and through the reader, the writer, the
// report and the toolkit.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "aquora2.h"
#include "project.h"
#include "support/inp_fixture.h"
#include "support/results_reader.h"

namespace {

using aq::Project;
using aq::the_project;
using aq_test::link_value;
using aq_test::node_index;
using aq_test::node_value;

constexpr double PSI_PER_FT = 0.4333;  // water, specific gravity 1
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

std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int count_containing(const std::vector<std::string> &lines, const std::string &text) {
    int n = 0;
    for (const std::string &l : lines)
        if (l.find(text) != std::string::npos) ++n;
    return n;
}

// An input text opened with a report file kept for reading.
struct OpenRun {
    std::string report;
    int code = -1;
    explicit OpenRun(const std::string &text) {
        report = aq_test::temp_file(".rpt");
        code = AQopen(write_temp(text).c_str(), report.c_str(), "");
    }
    ~OpenRun() {
        AQclose();
        std::remove(report.c_str());
    }
    // Closes the project and reads its report.
    std::vector<std::string> closed_report() {
        AQclose();
        return read_lines(report);
    }
    OpenRun(const OpenRun &) = delete;
    OpenRun &operator=(const OpenRun &) = delete;
};

// Every hydraulic solution of the open project; `at_each_time` sees each one.
// Returns the codes of AQrunH.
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
    } while (step > 0 && codes.size() < 10000);
    AQcloseH();
    return codes;
}

// The pressure law, in any one pressure unit.
double law(double full, double pressure, double pmin, double preq, double e) {
    if (pressure <= pmin) return 0.0;
    if (pressure >= preq) return full;
    return full * std::pow((pressure - pmin) / (preq - pmin), e);
}

// Hazen-Williams head loss (ft) of a pipe for a flow in gpm.
double hw_loss(double gpm, double length_ft, double diameter_in, double c) {
    double q = gpm / GPM_PER_CFS;
    double d = diameter_in / 12.0;
    return 4.727 * length_ft * std::pow(q, 1.852) / (std::pow(c, 1.852) * std::pow(d, 4.871));
}

// ---------------------------------------------------------------------------
// One junction fed from a reservoir through one pipe (1000 ft, 6 in, C 100).
// Its pressure p (psi) solves p = (H - z - h(d(p))) x 0.4333 with d the law;
// the left side falls as p rises, so bisection finds the one root.

struct SingleCase {
    const char *name;
    double pmin, preq, e;       // psi, psi, -
    double head, elevation;     // ft
    double demand;              // gpm
    double emitter = 0.0;       // gpm at 1 psi; the emitter passes emitter sqrt(p)
};

// Emitter outflow (gpm) at a pressure (psi).
double emitter_flow(const SingleCase &c, double p) { return p > 0.0 ? c.emitter * std::sqrt(p) : 0.0; }

void single_root(const SingleCase &c, double &pressure, double &delivered) {
    auto residual = [&](double p) {
        double d = law(c.demand, p, c.pmin, c.preq, c.e) + emitter_flow(c, p);
        return (c.head - c.elevation - hw_loss(d, 1000.0, 6.0, 100.0)) * PSI_PER_FT - p;
    };
    double most = c.demand + emitter_flow(c, (c.head - c.elevation) * PSI_PER_FT);
    double lo = (c.head - c.elevation - hw_loss(most, 1000.0, 6.0, 100.0)) * PSI_PER_FT;
    double hi = (c.head - c.elevation) * PSI_PER_FT;
    for (int i = 0; i < 200; ++i) {
        double mid = 0.5 * (lo + hi);
        (residual(mid) > 0.0 ? lo : hi) = mid;
    }
    pressure = 0.5 * (lo + hi);
    delivered = law(c.demand, pressure, c.pmin, c.preq, c.e);
}

std::string single_network(const SingleCase &c) {
    std::ostringstream s;
    s << "[JUNCTIONS]\n J1 " << c.elevation << " " << c.demand << "\n";
    if (c.emitter > 0.0) s << "[EMITTERS]\n J1 " << c.emitter << "\n";
    s << "[RESERVOIRS]\n R1 " << c.head
      << "\n[PIPES]\n P1 R1 J1 1000 6 100\n[OPTIONS]\n UNITS GPM\n DEMAND MODEL PDA\n MINIMUM PRESSURE "
      << c.pmin << "\n REQUIRED PRESSURE " << c.preq << "\n PRESSURE EXPONENT " << c.e << "\n[END]\n";
    return s.str();
}

class SingleJunction : public ::testing::TestWithParam<SingleCase> {};

TEST_P(SingleJunction, DeliversTheRootOfHeadLossAndPressureLaw) {
    const SingleCase &c = GetParam();
    double pressure = 0.0, delivered = 0.0;
    single_root(c, pressure, delivered);
    OpenRun run(single_network(c));
    ASSERT_EQ(run.code, 0);
    std::vector<int> codes = run_hydraulics([&](int) {
        // The demand field carries the delivered demand and the emitter's
        // outflow; the deficit is the demand's alone.
        EXPECT_NEAR(node_value("J1", npPressure), pressure, 0.01);
        EXPECT_NEAR(node_value("J1", npDemand), delivered + emitter_flow(c, pressure), 1e-3 * c.demand);
        EXPECT_NEAR(node_value("J1", npDemandDeficit), c.demand - delivered, 1e-3 * c.demand);
        // The reservoir feeds exactly what the junction takes.
        EXPECT_NEAR(link_value("P1", lpFlow), node_value("J1", npDemand), 1e-4 * c.demand);
    });
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_LT(codes[0], 100);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SingleJunction,
    ::testing::Values(
        // Between the two pressures, for the orifice exponent and others.
        SingleCase{"OrificeLaw", 0.0, 60.0, 0.5, 100.0, 0.0, 500.0},
        SingleCase{"OrificeLawAboveAMinimum", 10.0, 40.0, 0.5, 100.0, 0.0, 500.0},
        SingleCase{"LinearLaw", 0.0, 60.0, 1.0, 100.0, 0.0, 500.0},
        SingleCase{"SteepLaw", 0.0, 50.0, 0.25, 150.0, 20.0, 800.0},
        SingleCase{"FlatLaw", 5.0, 25.0, 2.0, 80.0, 10.0, 600.0},
        SingleCase{"ElevatedJunction", 15.0, 35.0, 0.5, 180.0, 90.0, 400.0},
        SingleCase{"ExponentAboveOne", 0.0, 30.0, 1.5, 90.0, 0.0, 700.0},
        // The full demand reaches the junction above the required pressure.
        SingleCase{"FullDemandAboveRequired", 0.0, 20.0, 0.5, 200.0, 0.0, 300.0},
        SingleCase{"FullDemandJustAboveRequired", 0.0, 40.0, 0.5, 100.0, 0.0, 200.0},
        // Even without flow the pressure stays below the minimum: nothing.
        SingleCase{"BelowTheMinimumDeliversNothing", 20.0, 40.0, 0.5, 50.0, 10.0, 500.0},
        // A demand that would pull the pressure below the minimum is cut
        // to what the head above the minimum can carry.
        SingleCase{"JustAboveTheMinimum", 20.0, 40.0, 0.5, 50.0, 0.0, 500.0},
        // An emitter at the junction takes its share of the head as well.
        SingleCase{"WithAnEmitter", 0.0, 60.0, 0.5, 100.0, 0.0, 500.0, 30.0},
        SingleCase{"WithAnEmitterJustAboveTheMinimum", 25.0, 40.0, 0.5, 80.0, 10.0, 300.0, 20.0}),
    [](const auto &info) { return std::string(info.param.name); });

// The delivered demand is what the results file and the report carry.
TEST(SingleJunction, ResultsFileAndReportCarryTheDeliveredDemand) {
    const SingleCase c{"", 0.0, 60.0, 0.5, 100.0, 0.0, 500.0};
    double pressure = 0.0, delivered = 0.0;
    single_root(c, pressure, delivered);
    std::string text = single_network(c);
    text.insert(text.find("[END]"), "[REPORT]\n NODES ALL\n");
    std::string input = write_temp(text);
    std::string report = aq_test::temp_file(".rpt");
    std::string results = aq_test::temp_file(".out");
    ASSERT_LT(AQrunall(input.c_str(), report.c_str(), results.c_str(), nullptr), 100);
    aq_test::ResultsFile f = aq_test::read_results(results);
    ASSERT_TRUE(f.ok) << f.problem;
    ASSERT_EQ(f.periods.size(), 1u);
    int j = f.node_index("J1"), r = f.node_index("R1");
    EXPECT_NEAR(f.periods[0].demand[static_cast<size_t>(j)], delivered, 0.5);
    EXPECT_NEAR(f.periods[0].demand[static_cast<size_t>(r)], -delivered, 0.5);
    EXPECT_NEAR(f.periods[0].pressure[static_cast<size_t>(j)], pressure, 0.01);
    // "J1  <demand>  <head>  <pressure>" in the node table.
    double shown = 0.0;
    for (const std::string &l : read_lines(report))
        if (std::sscanf(l.c_str(), " J1 %lf", &shown) == 1) break;
    EXPECT_NEAR(shown, delivered, 0.006);
    std::remove(report.c_str());
    std::remove(results.c_str());
}

// ---------------------------------------------------------------------------
// A looped town on a day: a reservoir, a tank and eight junctions on a
// demand pattern, with a required pressure the peak hours cannot reach.

const char *town_day = R"([JUNCTIONS]
 J1  40  150  DAY
 J2  55  200  DAY
 J3  60  250  DAY
 J4  70  100  DAY
 J5  65  300  DAY
 J6  80  200  DAY
 J7  50  -60
 J8  75  180  DAY
[RESERVOIRS]
 R1  220
[TANKS]
 T1  175  10  2  25  60
[PIPES]
 P1  R1  J1  3000  10  100
 P2  J1  J2  1500  8   100
 P3  J2  J3  1500  6   100
 P4  J3  J4  1500  6   100
 P5  J4  J5  1500  6   100
 P6  J5  J6  1500  4   100
 P7  J6  J1  2000  6   100
 P8  J2  J5  2000  4   100
 P9  J3  J7  1000  4   100
 P10 J7  J8  1000  4   100
 P11 J8  J6  1500  3   100
 P12 J4  T1  1000  8   100
[PATTERNS]
 DAY  0.5 0.5 0.5 0.6 0.8 1.2 1.6 1.9 2.0 1.8 1.5 1.3
 DAY  1.2 1.1 1.1 1.2 1.5 1.9 2.1 1.8 1.3 0.9 0.7 0.6
[TIMES]
 DURATION 24:00
 HYDRAULIC TIMESTEP 1:00
[OPTIONS]
 UNITS GPM
 DEMAND MODEL PDA
 MINIMUM PRESSURE 5
 REQUIRED PRESSURE 40
 PRESSURE EXPONENT 0.5
[REPORT]
 STATUS FULL
[END]
)";

const double day_factors[] = {0.5, 0.5, 0.5, 0.6, 0.8, 1.2, 1.6, 1.9, 2.0, 1.8, 1.5, 1.3,
                              1.2, 1.1, 1.1, 1.2, 1.5, 1.9, 2.1, 1.8, 1.3, 0.9, 0.7, 0.6};

// Net inflow of every node from the link flows of the open project (cfs).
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

TEST(TownDay, EveryJunctionBalancesOnItsPressureLawInEveryPeriod) {
    OpenRun run(town_day);
    ASSERT_EQ(run.code, 0);
    Project &p = the_project();
    const char *ids[] = {"J1", "J2", "J3", "J4", "J5", "J6", "J7", "J8"};
    const double base[] = {150, 200, 250, 100, 300, 200, -60, 180};
    int periods = 0, deficient_periods = 0;
    std::vector<int> codes = run_hydraulics([&](int t) {
        if (t % 3600 != 0) return;  // a tank step between the hours
        ++periods;
        double factor = day_factors[(t / 3600) % 24];
        std::vector<double> in = node_inflows(p);
        double delivered_sum = 0.0;
        bool deficient = false;
        for (int j = 0; j < 8; ++j) {
            SCOPED_TRACE(std::string(ids[j]) + " at " + std::to_string(t / 3600) + ":00");
            int i = node_index(ids[j]);
            double full = base[j] < 0 ? base[j] : base[j] * factor;
            double demand = node_value(ids[j], npDemand);
            double pressure = node_value(ids[j], npPressure);
            // Continuity with the delivered demand.
            EXPECT_NEAR(in[static_cast<size_t>(i)] * GPM_PER_CFS, demand, 0.01 + 1e-4 * std::fabs(demand));
            // The inflow stays fixed; every other junction is on its law.
            double expected = full < 0 ? full : law(full, pressure, 5.0, 40.0, 0.5);
            EXPECT_NEAR(demand, expected, 2e-3 * std::fabs(full));
            EXPECT_NEAR(node_value(ids[j], npDemandDeficit), full - demand, 2e-3 * std::fabs(full));
            // At the required pressure and above nothing is missing at all.
            if (pressure >= 40.0f) {
                EXPECT_EQ(node_value(ids[j], npDemandDeficit), 0.0f);
            }
            EXPECT_GE(pressure, 5.0 - 0.01);
            delivered_sum += demand;
            deficient = deficient || demand < full - 1e-3 * std::fabs(full);
        }
        deficient_periods += deficient ? 1 : 0;
        // Reservoir and tank together supply what the junctions deliver.
        double supplied = -(node_value("R1", npDemand) + node_value("T1", npDemand));
        EXPECT_NEAR(supplied, delivered_sum, 0.05) << "at " << t;
    });
    for (int code : codes) EXPECT_LT(code, 100);
    EXPECT_EQ(periods, 25);
    // The peak hours are short of pressure, the night is not.
    EXPECT_GT(deficient_periods, 0);
    EXPECT_LT(deficient_periods, periods);

    // Each deficient period has its warning, and the full status log names
    // each deficient junction.
    std::vector<std::string> lines = run.closed_report();
    int warned = count_containing(lines, " deficient at ");
    EXPECT_GE(warned, deficient_periods);
    EXPECT_GT(count_containing(lines, ": Junction J6 is deficient: "), 0);
    EXPECT_EQ(count_containing(lines, ": Junction J7 is deficient"), 0);  // an inflow is never short
}

// ---------------------------------------------------------------------------
// A fire flow at the far corner of a grid fed through one long main: the
// demand-driven run draws the pressure far below zero; the pressure-driven
// run keeps every pressure at or above the minimum and delivers less.

std::string fire_grid(const char *model) {
    std::ostringstream s;
    s << "[JUNCTIONS]\n";
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            s << " G" << r << c << " " << 20 + 5 * (r + c) << " " << (r == 3 && c == 3 ? 2500 : 40) << "\n";
    s << "[RESERVOIRS]\n R1 200\n[PIPES]\n MAIN R1 G00 5000 10 100\n";
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            if (c < 3) s << " H" << r << c << " G" << r << c << " G" << r << c + 1 << " 800 6 100\n";
            if (r < 3) s << " V" << r << c << " G" << r << c << " G" << r + 1 << c << " 800 6 100\n";
        }
    s << "[OPTIONS]\n UNITS GPM\n DEMAND MODEL " << model
      << "\n MINIMUM PRESSURE 0\n REQUIRED PRESSURE 20\n PRESSURE EXPONENT 0.5\n[REPORT]\n STATUS FULL\n[END]\n";
    return s.str();
}

std::vector<std::string> grid_ids() {
    std::vector<std::string> ids;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) ids.push_back("G" + std::to_string(r) + std::to_string(c));
    return ids;
}

// The trial count of the single balance line in a report, and the relative
// flow changes of the trials before it.
int balanced_trials(const std::vector<std::string> &lines, std::vector<double> *changes = nullptr) {
    int trials = 0;
    for (const std::string &l : lines) {
        int n = 0;
        double change = 0.0;
        if (changes && std::sscanf(l.c_str(), " Trial %d: relative flow change = %lf", &n, &change) == 2)
            changes->push_back(change);
        if (std::sscanf(l.c_str(), " 0:00: Balanced after %d trials", &trials) == 1) break;
    }
    return trials;
}

TEST(FireFlow, PressureDrivenRunDeliversWhatThePressureAllows) {
    double dda_min_pressure = 1e9, dda_total = 0.0;
    int dda_trials = 0;
    {
        OpenRun run(fire_grid("DDA"));
        ASSERT_EQ(run.code, 0);
        run_hydraulics([&](int) {
            for (const std::string &id : grid_ids()) {
                dda_min_pressure = std::min<double>(dda_min_pressure, node_value(id.c_str(), npPressure));
                dda_total += node_value(id.c_str(), npDemand);
                EXPECT_EQ(node_value(id.c_str(), npDemandDeficit), 0.0f);
            }
        });
        std::vector<std::string> lines = run.closed_report();
        dda_trials = balanced_trials(lines);
        EXPECT_EQ(count_containing(lines, "deficient"), 0);
    }
    ASSERT_LT(dda_min_pressure, -20.0) << "the fire flow should be beyond this grid";

    OpenRun run(fire_grid("PDA"));
    ASSERT_EQ(run.code, 0);
    double total = 0.0;
    int deficient = 0;
    std::vector<int> codes = run_hydraulics([&](int) {
        std::vector<double> in = node_inflows(the_project());
        for (const std::string &id : grid_ids()) {
            SCOPED_TRACE(id);
            double pressure = node_value(id.c_str(), npPressure);
            double demand = node_value(id.c_str(), npDemand);
            double full = id == "G33" ? 2500.0 : 40.0;
            EXPECT_GE(pressure, 0.0 - 0.01);
            EXPECT_NEAR(demand, law(full, pressure, 0.0, 20.0, 0.5), 2e-3 * full);
            EXPECT_NEAR(in[static_cast<size_t>(node_index(id.c_str()))] * GPM_PER_CFS, demand, 0.01);
            total += demand;
            if (node_value(id.c_str(), npDemandDeficit) > 0.0f) ++deficient;
        }
        EXPECT_GT(node_value("G33", npDemandDeficit), 1000.0f);
    });
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_LT(codes[0], 100);
    EXPECT_LT(total, dda_total - 1000.0);
    EXPECT_NEAR(-node_value("R1", npDemand), total, 0.05);

    std::vector<std::string> lines = run.closed_report();
    std::string warning = deficient == 1 ? "WARNING: 1 junction deficient at 0:00 hrs."
                                         : "WARNING: " + std::to_string(deficient) + " junctions deficient at 0:00 hrs.";
    EXPECT_EQ(count_containing(lines, warning), 1) << warning;
    EXPECT_EQ(count_containing(lines, " is deficient: "), deficient);
    EXPECT_EQ(count_containing(lines, "Negative pressures"), 0);

    // Newton steps on the pressure law converge as those of the pipes do:
    // a handful of trials more than the demand-driven run at most, and the
    // last steps square the change.
    std::vector<double> changes;
    int trials = balanced_trials(lines, &changes);
    ASSERT_GE(trials, 2);
    EXPECT_LE(trials, dda_trials + 4);
    ASSERT_GE(changes.size(), 2u);
    double last = changes.back(), before = changes[changes.size() - 2];
    EXPECT_LE(last, std::max(10.0 * before * before, 1e-6)) << "last " << last << " after " << before;
}

// ---------------------------------------------------------------------------
// An overloaded town of 400 junctions on hilly ground, looped, fed from one
// corner: under every law, including the near-step law of the default
// pressures (0 and 0.1 psi), the run balances, every junction delivers what
// its law gives at its pressure, none takes water in, and each balances.

struct LawCase {
    const char *name;
    double pmin, preq, e;
};

std::string hilly_town(const LawCase &c) {
    std::ostringstream s;
    s << "[JUNCTIONS]\n";
    for (int r = 0; r < 20; ++r)
        for (int k = 0; k < 20; ++k) s << " N" << r << "_" << k << " " << 8 * ((r * 7 + k * 3) % 11) << " 30\n";
    s << "[RESERVOIRS]\n R1 260\n[PIPES]\n MAIN R1 N0_0 2000 16 110\n";
    for (int r = 0; r < 20; ++r)
        for (int k = 0; k < 20; ++k) {
            if (k < 19) s << " H" << r << "_" << k << " N" << r << "_" << k << " N" << r << "_" << k + 1 << " 600 6 100\n";
            if (r < 19 && (k % 3 == 0 || r % 4 == 0))
                s << " V" << r << "_" << k << " N" << r << "_" << k << " N" << r + 1 << "_" << k << " 600 6 100\n";
        }
    s << "[OPTIONS]\n UNITS GPM\n DEMAND MODEL PDA\n MINIMUM PRESSURE " << c.pmin << "\n REQUIRED PRESSURE " << c.preq
      << "\n PRESSURE EXPONENT " << c.e << "\n[END]\n";
    return s.str();
}

class HillyTown : public ::testing::TestWithParam<LawCase> {};

TEST_P(HillyTown, BalancesOnTheLawAtEveryJunction) {
    const LawCase &c = GetParam();
    OpenRun run(hilly_town(c));
    ASSERT_EQ(run.code, 0);
    Project &p = the_project();
    int deficient = 0;
    std::vector<int> codes = run_hydraulics([&](int) {
        std::vector<double> in = node_inflows(p);
        for (int i = 1; i <= p.net.junction_count; ++i) {
            SCOPED_TRACE(p.net.nodes[static_cast<size_t>(i)].id.data());
            float pressure = 0.0f, demand = 0.0f;
            AQnodevalue(i, npPressure, &pressure);
            AQnodevalue(i, npDemand, &demand);
            EXPECT_GE(demand, 0.0f);
            EXPECT_NEAR(in[static_cast<size_t>(i)] * GPM_PER_CFS, demand, 0.01);
            // On the law to the accuracy of the run (0.2 % of the demand);
            // where the law is steep, a pressure within the head tolerance
            // of the band counts as on it.
            double lo = law(30.0, pressure - 0.0005 * PSI_PER_FT, c.pmin, c.preq, c.e);
            double hi = law(30.0, pressure + 0.0005 * PSI_PER_FT, c.pmin, c.preq, c.e);
            EXPECT_GE(demand, lo - 0.06);
            EXPECT_LE(demand, hi + 0.06);
            if (demand < 29.97f) ++deficient;
        }
    });
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0] == 1 || codes[0] == 2, false) << "code " << codes[0];  // unbalanced or unstable
    EXPECT_LT(codes[0], 100);
    // A town this short of water has junctions short of their demand.
    EXPECT_GT(deficient, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, HillyTown,
                         ::testing::Values(LawCase{"DefaultNearStep", 0.0, 0.1, 0.5},
                                           LawCase{"Orifice", 0.0, 20.0, 0.5},
                                           LawCase{"NarrowBandAboveAMinimum", 10.0, 10.1, 1.0},
                                           LawCase{"SteepExponent", 0.0, 40.0, 0.3},
                                           LawCase{"ExponentTwo", 5.0, 30.0, 2.0}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A junction cut off by a closed pipe delivers nothing at pressure 0 under
// PDA, as under DDA, and its whole demand is its deficit.

TEST(CutOff, JunctionBehindAClosedPipeDeliversNothingAtZeroPressure) {
    for (const char *model : {"DDA", "PDA"}) {
        SCOPED_TRACE(model);
        std::string text = std::string("[JUNCTIONS]\n J1 10 100\n J2 20 50\n[RESERVOIRS]\n R1 150\n[PIPES]\n"
                                       " P1 R1 J1 1000 8 100\n P2 J1 J2 1000 6 100 0 CLOSED\n[OPTIONS]\n"
                                       " UNITS GPM\n REQUIRED PRESSURE 30\n DEMAND MODEL ") +
                           model + "\n[END]\n";
        OpenRun run(text);
        ASSERT_EQ(run.code, 0);
        run_hydraulics([&](int) {
            EXPECT_EQ(node_value("J2", npDemand), 0.0f);
            EXPECT_EQ(node_value("J2", npPressure), 0.0f);
            EXPECT_FLOAT_EQ(node_value("J2", npDemandDeficit), 50.0f);
            EXPECT_NEAR(link_value("P1", lpFlow), node_value("J1", npDemand), 1e-3);
        });
        EXPECT_EQ(count_containing(run.closed_report(), "WARNING: Node J2 disconnected at 0:00 hrs"), 1);
    }
}

// ---------------------------------------------------------------------------
// Reading, writing and the toolkit.

const char *si_network = R"([JUNCTIONS]
 J1  10  5
[RESERVOIRS]
 R1  60
[PIPES]
 P1  R1  J1  500  150  100
[OPTIONS]
 UNITS LPS
 PRESSURE KPA
 DEMAND MODEL PDA
 MINIMUM PRESSURE 50
 REQUIRED PRESSURE 250
 PRESSURE EXPONENT 0.6
[END]
)";

struct OptionValues {
    float model, pmin, preq, e;
};

OptionValues options_now() {
    OptionValues v{};
    EXPECT_EQ(AQoptionvalue(opDemandModel, &v.model), 0);
    EXPECT_EQ(AQoptionvalue(opMinPressure, &v.pmin), 0);
    EXPECT_EQ(AQoptionvalue(opReqPressure, &v.preq), 0);
    EXPECT_EQ(AQoptionvalue(opPressureExpon, &v.e), 0);
    return v;
}

TEST(Options, ReadInTheProjectsPressureUnitsAndKeptAsHeads) {
    OpenRun run(si_network);
    ASSERT_EQ(run.code, 0);
    OptionValues v = options_now();
    EXPECT_EQ(v.model, static_cast<float>(dmPDA));
    EXPECT_NEAR(v.pmin, 50.0f, 1e-3);
    EXPECT_NEAR(v.preq, 250.0f, 1e-3);
    EXPECT_FLOAT_EQ(v.e, 0.6f);
    // kPa to feet of water: 1 ft = 2.9876 kPa.
    EXPECT_NEAR(the_project().opt.min_pressure, 50.0 / 2.9876035, 1e-4);
    EXPECT_NEAR(the_project().opt.req_pressure, 250.0 / 2.9876035, 1e-4);
}

TEST(Options, DefaultsAreDemandDrivenWithZeroPointOneAndOneHalf) {
    OpenRun run("[JUNCTIONS]\n J1 10 5\n[RESERVOIRS]\n R1 60\n[PIPES]\n P1 R1 J1 500 6 100\n[END]\n");
    ASSERT_EQ(run.code, 0);
    OptionValues v = options_now();
    EXPECT_EQ(v.model, static_cast<float>(dmDDA));
    EXPECT_EQ(v.pmin, 0.0f);
    EXPECT_NEAR(v.preq, 0.1f, 1e-6);
    EXPECT_FLOAT_EQ(v.e, 0.5f);
}

TEST(Options, PressuresInEitherOrderAndCloseToTheSmallestGapAreAccepted) {
    const char *cases[] = {
        "DEMAND MODEL PDA\n MINIMUM PRESSURE 20\n REQUIRED PRESSURE 40",
        "REQUIRED PRESSURE 40\n MINIMUM PRESSURE 20\n DEMAND MODEL PDA",
        "DEMAND MODEL PDA\n MINIMUM PRESSURE 20\n REQUIRED PRESSURE 20.1",
        "DEMAND MODEL pda\n REQUIRED PRESSURE 0.1",
        // Under DDA the values have no use and are not checked against each other,
        // also when no DEMAND MODEL line chooses it (files of other editors
        // opened before the pressure-driven model existed, and must still).
        "DEMAND MODEL DDA\n MINIMUM PRESSURE 20\n REQUIRED PRESSURE 0",
        "MINIMUM PRESSURE 10\n REQUIRED PRESSURE 30",
        "PRESSURE EXPONENT 0.5\n DEMAND MODEL",
    };
    for (const char *lines : cases) {
        SCOPED_TRACE(lines);
        OpenRun run(std::string("[JUNCTIONS]\n J1 10 5\n[RESERVOIRS]\n R1 60\n[PIPES]\n P1 R1 J1 500 6 100\n"
                            "[OPTIONS]\n ") +
                lines + "\n[END]\n");
        EXPECT_EQ(run.code, 0);
    }
}

TEST(Writer, TheFourOptionsTravelUnderPdaAndNoneUnderDda) {
    std::string written = aq_test::temp_file(".inp");
    OptionValues before{};
    {
        OpenRun run(si_network);
        ASSERT_EQ(run.code, 0);
        before = options_now();
        ASSERT_EQ(AQwriteinput(written.c_str()), 0);
    }
    std::string text = read_text(written);
    EXPECT_NE(text.find("DEMAND MODEL        PDA"), std::string::npos);
    {
        OpenRun run(text);
        ASSERT_EQ(run.code, 0);
        OptionValues after = options_now();
        EXPECT_EQ(after.model, before.model);
        EXPECT_NEAR(after.pmin, before.pmin, 1e-3);
        EXPECT_NEAR(after.preq, before.preq, 1e-3);
        EXPECT_NEAR(after.e, before.e, 1e-4);
        // Back to DDA: the written file has no demand model lines at all.
        ASSERT_EQ(AQputoption(opDemandModel, dmDDA), 0);
        ASSERT_EQ(AQwriteinput(written.c_str()), 0);
    }
    text = read_text(written);
    EXPECT_EQ(text.find("DEMAND MODEL"), std::string::npos);
    EXPECT_EQ(text.find("PRESSURE EXPONENT"), std::string::npos);
    std::remove(written.c_str());
}

TEST(Writer, DecimalCommaLocaleWritesAndReadsPoints) {
    const char *old = std::setlocale(LC_ALL, nullptr);
    std::string saved = old ? old : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
    std::string written = aq_test::temp_file(".inp");
    {
        OpenRun run(si_network);
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(AQwriteinput(written.c_str()), 0);
    }
    std::string text = read_text(written);
    EXPECT_NE(text.find("PRESSURE EXPONENT   0.6000"), std::string::npos);
    {
        OpenRun run(text);
        EXPECT_EQ(run.code, 0);
        OptionValues v = options_now();
        EXPECT_NEAR(v.preq, 250.0f, 1e-3);
        EXPECT_NEAR(v.e, 0.6f, 1e-6);
    }
    std::setlocale(LC_ALL, saved.c_str());
    std::remove(written.c_str());
}

TEST(Toolkit, OptionCodesSetTheModelAndTheLawInProjectUnits) {
    const SingleCase c{"", 10.0, 40.0, 0.5, 100.0, 0.0, 500.0};
    double pressure = 0.0, delivered = 0.0;
    single_root(c, pressure, delivered);
    // The same network as a demand-driven file, turned pressure-driven by
    // the toolkit alone.
    std::string text = single_network(c);
    text.replace(text.find("DEMAND MODEL PDA"), 16, "DEMAND MODEL DDA");
    text.replace(text.find("MINIMUM PRESSURE 10"), 19, "MINIMUM PRESSURE 0");
    text.replace(text.find("REQUIRED PRESSURE 40"), 20, "REQUIRED PRESSURE 0.1");
    OpenRun run(text);
    ASSERT_EQ(run.code, 0);
    run_hydraulics([&](int) { EXPECT_NEAR(node_value("J1", npDemand), 500.0, 1e-3); });

    EXPECT_EQ(AQputoption(opDemandModel, dmPDA), 0);
    EXPECT_EQ(AQputoption(opReqPressure, 40.0f), 0);  // raised first: the gap holds
    EXPECT_EQ(AQputoption(opMinPressure, 10.0f), 0);
    EXPECT_EQ(AQputoption(opPressureExpon, 0.5f), 0);
    OptionValues v = options_now();
    EXPECT_EQ(v.model, static_cast<float>(dmPDA));
    EXPECT_NEAR(v.pmin, 10.0f, 1e-4);
    EXPECT_NEAR(v.preq, 40.0f, 1e-4);
    run_hydraulics([&](int) {
        EXPECT_NEAR(node_value("J1", npPressure), pressure, 0.01);
        EXPECT_NEAR(node_value("J1", npDemand), delivered, 0.5);
        EXPECT_NEAR(node_value("J1", npDemandDeficit), 500.0 - delivered, 0.5);
        EXPECT_EQ(node_value("R1", npDemandDeficit), 0.0f);
    });

    // Refused values change nothing.
    struct Refused {
        int code;
        float value;
    };
    const Refused refused[] = {
        {opDemandModel, 2.0f},   {opDemandModel, -1.0f},  {opDemandModel, 0.5f},
        {opMinPressure, -1.0f},  {opMinPressure, 39.95f}, {opReqPressure, 10.05f},
        {opReqPressure, 5.0f},   {opPressureExpon, 0.0f}, {opPressureExpon, -0.5f},
        {opMinPressure, NAN},    {opPressureExpon, INFINITY},
    };
    for (const Refused &r : refused) {
        SCOPED_TRACE(std::to_string(r.code) + " " + std::to_string(r.value));
        EXPECT_EQ(AQputoption(r.code, r.value), 202);
        OptionValues now = options_now();
        EXPECT_EQ(now.model, v.model);
        EXPECT_EQ(now.pmin, v.pmin);
        EXPECT_EQ(now.preq, v.preq);
        EXPECT_EQ(now.e, v.e);
    }
    float value = 0.0f;
    EXPECT_EQ(AQoptionvalue(9, &value), 251);
    EXPECT_EQ(AQputoption(9, 1.0f), 251);
}

// A demand-driven file may carry pressures the law cannot use; the toolkit
// refuses PDA until they are apart.
TEST(Toolkit, PdaIsRefusedWhilePressuresAreTooClose) {
    OpenRun run("[JUNCTIONS]\n J1 10 5\n[RESERVOIRS]\n R1 60\n[PIPES]\n P1 R1 J1 500 6 100\n[OPTIONS]\n"
                " DEMAND MODEL DDA\n MINIMUM PRESSURE 20\n REQUIRED PRESSURE 0\n[END]\n");
    ASSERT_EQ(run.code, 0);
    EXPECT_EQ(AQputoption(opDemandModel, dmPDA), 202);
    EXPECT_EQ(options_now().model, static_cast<float>(dmDDA));
    // Under DDA the pressures may pass each other on the way.
    EXPECT_EQ(AQputoption(opMinPressure, 35.0f), 0);
    EXPECT_EQ(AQputoption(opReqPressure, 30.0f), 0);
    EXPECT_EQ(AQputoption(opDemandModel, dmPDA), 202);
    EXPECT_EQ(AQputoption(opMinPressure, 20.0f), 0);
    EXPECT_EQ(AQputoption(opDemandModel, dmPDA), 0);
    EXPECT_EQ(options_now().model, static_cast<float>(dmPDA));
    // Under PDA a value that closes the gap is refused and changes nothing.
    EXPECT_EQ(AQputoption(opMinPressure, 29.95f), 202);
    EXPECT_EQ(AQputoption(opReqPressure, 20.0f), 202);
    float value = 0.0f;
    ASSERT_EQ(AQoptionvalue(opMinPressure, &value), 0);
    EXPECT_FLOAT_EQ(value, 20.0f);
    ASSERT_EQ(AQoptionvalue(opReqPressure, &value), 0);
    EXPECT_FLOAT_EQ(value, 30.0f);
}

TEST(Toolkit, NoProjectNoValues) {
    float value = 1.0f;
    EXPECT_EQ(AQoptionvalue(opDemandModel, &value), 102);
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(AQputoption(opMinPressure, 1.0f), 102);
    EXPECT_EQ(AQnodevalue(1, npDemandDeficit, &value), 102);
}

}  // namespace
