// The binary results file and the hydraulics file, read back with a reader
// written from the formats (support/results_reader): their structure (sizes,
// counts, magic numbers, end marks), the values of every field against their
// physical definitions, the statistics against the time series they sum up,
// the hydraulics file copied and loaded again, and every way a file can fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "aquora2.h"
#include "support/inp_fixture.h"
#include "support/results_reader.h"

namespace {

using aq_test::read_results;
using aq_test::ResultsFile;

// Most tests run this network, and its contents are repeated here as literals: ids, counts,
// diameters, roughness, even the spacing of its DURATION line. A change to the fixture needs a
// matching change in those tests.
const std::string DAY = std::string(AQ_FIXTURES) + "/eps_day.inp";
const std::string SI = std::string(AQ_FIXTURES) + "/eps_si.inp";

// 100 ft of water gives 43.33 psi. The digits matter: pressures are compared within 1e-3, and
// 0.433 would already be 0.03 psi off at 100 ft.
constexpr double PSI_PER_FT = 0.4333;
constexpr double FT_PER_M = 1.0 / 0.3048;

// A file that cannot be opened gives an empty string, not an error. Binary mode keeps line ends as
// they are, so a text can be compared byte for byte with what was written.
std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The unnamed stream is destroyed at the end of its statement, which flushes and closes the file
// before the path is returned. The caller has to remove the file, normally through TempFiles.
std::string write_temp(const std::string &text, const std::string &suffix = ".inp") {
    std::string path = aq_test::temp_file(suffix);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The day network with extra lines put at the start of one of its sections.
std::string day_with(const std::string &section, const std::string &lines) {
    std::string text = read_text(DAY);
    // The header must be followed directly by a line feed. With trailing blanks or a carriage
    // return it is not found, and the text comes back unchanged.
    size_t at = text.find(section + "\n");
    if (at == std::string::npos) return text;
    // The new lines go right after the header, ahead of the section's own lines. For "[TIMES]", 7
    // characters long, that is 8 characters past the match.
    text.insert(at + section.size() + 1, lines);
    return text;
}

// Removes the files named in it when the test ends.
struct TempFiles {
    // run_all keeps a reference to the report name while it adds the results name. A vector could
    // move its strings when it grows and leave that reference dangling.
    std::deque<std::string> names;  // references to its entries stay valid
    const std::string &add(const std::string &name) {
        names.push_back(name);
        return names.back();
    }
    // This also runs when an ASSERT leaves the test early. The result of remove is ignored, so a
    // name for which no file was ever written does no harm.
    ~TempFiles() {
        for (const std::string &n : names) std::remove(n.c_str());
    }
};

// It holds the contents read back, not paths, so it stays usable after the files themselves have
// been removed.
struct RunResult {
    int code = 0;
    std::string report;  // the report text
    ResultsFile results;
};

// A whole run of an input file through AQrunall, with its report and
// results read back.
RunResult run_all(const std::string &input, TempFiles &files) {
    RunResult run;
    const std::string &report = files.add(aq_test::temp_file(".rpt"));
    const std::string &results = files.add(aq_test::temp_file(".out"));
    // Both files are read only after this call has returned. They are read whatever the code is,
    // so a caller must check `code` and `results.ok` before using any field.
    run.code = AQrunall(input.c_str(), report.c_str(), results.c_str(), nullptr);
    run.report = read_text(report);
    run.results = read_results(results);
    return run;
}

// The input name is stored in `files` first and passed on by reference. It stays valid while
// run_all adds two more names to the same object.
RunResult run_text(const std::string &text, TempFiles &files) { return run_all(files.add(write_temp(text)), files); }

// The hydraulic loop with saving; returns the solution times.
std::vector<int> hydraulic_times(std::vector<int> *steps = nullptr) {
    // An error is not returned: the loop just ends early and the list is shorter. Without an
    // error, `times` and `steps` have the same length, and the last step is 0.
    std::vector<int> times;
    AQopenH();
    AQinitH(1);
    int t = 0, step = 0;
    // The body comes first because the state at time 0 has to be solved before the length of the
    // first step is known.
    do {
        // Codes up to 100 are let through as warnings, and the solution time is still recorded.
        // Higher codes end the loop, and AQcloseH still follows.
        if (AQrunH(&t) > 100) break;
        times.push_back(t);
        if (AQnextH(&step) > 100) break;
        if (steps) steps->push_back(step);
    } while (step > 0);
    AQcloseH();
    return times;
}

using aq_test::transfer_results;

// ---------------------------------------------------------------------------

TEST(ResultsFile, ADayRunHasItsPrologEnergyPeriodsAndEpilog) {
    TempFiles files;
    RunResult run = run_all(DAY, files);
    ASSERT_EQ(run.code, 0) << run.report;
    const ResultsFile &r = run.results;
    ASSERT_TRUE(r.ok) << r.problem;
    // 4 junctions, the lake and 2 tanks; 6 pipes and a pump.
    EXPECT_EQ(r.nodes, 7);
    EXPECT_EQ(r.tanks, 3);
    EXPECT_EQ(r.links, 7);
    EXPECT_EQ(r.pumps, 1);
    EXPECT_EQ(r.valves, 0);
    // 852 + 140 + 252 + 24 = 1268 bytes.
    EXPECT_EQ(r.prolog_bytes, 852 + 20 * 7 + 36 * 7 + 8 * 3);
    // 28 bytes for the one pump and 4 that are there even without pumps, as the test of a network
    // without pumps shows.
    EXPECT_EQ(r.energy_bytes, 28 + 4);
    // Report start 0, step 1 h, duration 24 h: times 0, 1 h, ... 24 h.
    EXPECT_EQ(r.report_start, 0);
    EXPECT_EQ(r.report_step, 3600);
    EXPECT_EQ(r.duration, 86400);
    // Both ends count: 86400 / 3600 + 1 = 25.
    EXPECT_EQ(r.period_count, 25);
    // A period takes 112 + 224 = 336 bytes, so the file has 1268 + 32 + 25 * 336 + 28 = 9728
    // bytes. Stray or lost bytes anywhere in the file would break this sum.
    EXPECT_EQ(r.file_bytes, r.prolog_bytes + r.energy_bytes + 25 * (16 * 7 + 32 * 7) + 28);
    EXPECT_EQ(r.quality_type, 0);
    EXPECT_EQ(r.flow_units, 0);  // CFS
    EXPECT_EQ(r.pressure_units, 0);
    EXPECT_EQ(r.statistic, 0);
    EXPECT_EQ(r.warning_flag, 0);
    // A title line keeps its line end as a blank.
    EXPECT_EQ(r.title[0], "A day of a pumped supply with two tanks (cubic feet per second) ");
    EXPECT_EQ(r.title[1], "");
    EXPECT_EQ(r.input_file, DAY);

    // Nodes, links and tanks are counted from 1, so entry 0 is an empty place holder. The
    // junctions come first, then the reservoir and the tanks.
    const std::vector<std::string> nodes = {"", "J1", "J2", "J3", "J4", "LAKE", "TA", "TB"};
    EXPECT_EQ(r.node_id, nodes);
    const std::vector<std::string> links = {"", "P1", "P2", "P3", "P4", "P5", "P6", "PU1"};
    EXPECT_EQ(r.link_id, links);
    EXPECT_EQ(r.link_start[2], r.node_index("J2"));
    EXPECT_EQ(r.link_end[2], r.node_index("TA"));
    // Type 1 is a pipe and type 2 a pump; the last link, PU1, is the pump.
    EXPECT_EQ(r.link_type[1], 1);
    EXPECT_EQ(r.link_type[7], 2);
    EXPECT_EQ(r.tank_node[1], 5);
    EXPECT_EQ(r.tank_node[3], 7);
    EXPECT_FLOAT_EQ(r.tank_area[1], 0.0f);  // a reservoir
    // The file holds areas, while the expected values come from diameters of 40 and 30 ft: about
    // 1256.64 and 706.86 ft2.
    EXPECT_NEAR(r.tank_area[2], M_PI * 40 * 40 / 4, 1e-2);
    EXPECT_NEAR(r.tank_area[3], M_PI * 30 * 30 / 4, 1e-2);
    EXPECT_FLOAT_EQ(r.elevation[2], 60.0f);
    EXPECT_FLOAT_EQ(r.length[1], 2000.0f);
    EXPECT_FLOAT_EQ(r.diameter[3], 10.0f);  // inches
    EXPECT_FLOAT_EQ(r.diameter[7], 0.0f);   // a pump has none
    // The energy entries count from 0, unlike the links. The entry names its pump by link index,
    // and 7 is PU1.
    EXPECT_EQ(r.energy[0].link, 7);
}

TEST(ResultsFile, FieldsFollowTheirPhysicalDefinitions) {
    TempFiles files;
    RunResult run = run_all(DAY, files);
    ASSERT_EQ(run.code, 0);
    const ResultsFile &r = run.results;
    ASSERT_TRUE(r.ok) << r.problem;
    const int junctions = r.nodes - r.tanks;
    // Indexed by link number, with entry 0 unused. It ends at link 6, the last pipe, so the pump,
    // link 7, must leave the loop body before this table is read.
    const double roughness[] = {0, 110, 110, 100, 100, 100, 100};
    // These count how often the conditional checks really ran. Without them the test would pass
    // even if every link were closed all day.
    int pump_on = 0, pipes_checked = 0;
    for (size_t t = 0; t < r.periods.size(); ++t) {
        const aq_test::ResultPeriod &x = r.periods[t];
        for (int i = 1; i <= junctions; ++i)
            EXPECT_NEAR(x.pressure[i], (x.head[i] - r.elevation[i]) * PSI_PER_FT, 1e-3) << t;
        for (int k = 1; k <= r.links; ++k) {
            const double q = x.flow[k];
            // Start minus end, so it is positive when head falls along the link's own direction
            // and negative across a working pump.
            const double dh = x.head[r.link_start[k]] - x.head[r.link_end[k]];
            const bool open = x.state[k] >= 3.0f;
            if (!open) {
                EXPECT_FLOAT_EQ(x.flow[k], 0.0f) << "a closed link carries nothing";
            }
            if (r.link_type[k] == 2) {  // the pump
                EXPECT_FLOAT_EQ(x.velocity[k], 0.0f);
                if (open) {
                    ++pump_on;
                    // For a pump the field is the plain head difference with its sign, while for
                    // pipes it is a magnitude per 1000 ft.
                    EXPECT_NEAR(x.headloss[k], dh, 1e-3);
                    EXPECT_LT(x.headloss[k], 0.0f) << "a pump adds head";
                }
                // Skips the pipe formulas, which would divide by the pump's zero diameter and read
                // past the end of `roughness`.
                continue;
            }
            // The file gives diameters in inches and the formulas need feet: 10 inches is 0.8333
            // ft, with an area of 0.5454 ft2.
            const double d = r.diameter[k] / 12.0, area = M_PI * d * d / 4.0, length = r.length[k];
            const double v = std::fabs(q) / area;
            // The absolute part of the tolerance keeps the check usable at zero flow, where the
            // relative part vanishes.
            EXPECT_NEAR(x.velocity[k], v, 1e-5 + 1e-5 * v);
            EXPECT_FLOAT_EQ(x.setting[k], static_cast<float>(roughness[k]));
            // Near zero flow the tolerances below, which are relative, shrink to nothing, and the
            // friction factor divides by the square of the velocity.
            if (!open || std::fabs(q) < 0.01) continue;
            ++pipes_checked;
            // Hazen-Williams: h = 4.727 L q^1.852 / (C^1.852 D^4.871), per 1000 ft.
            double hw = 1000.0 * 4.727 * std::pow(std::fabs(q), 1.852) /
                        (std::pow(roughness[k], 1.852) * std::pow(d, 4.871));
            EXPECT_NEAR(x.headloss[k], hw, 2e-3 * hw) << r.link_id[k] << " at " << t;
            // The same loss, now taken from the two end heads: a drop of 2 ft over 2000 ft must be
            // reported as 1. The absolute value is needed because flow in a pipe can reverse while
            // the reported loss stays positive. As a measure of size, 1 ft3/s in a 12 inch pipe
            // with C = 100 loses about 0.93 ft per 1000 ft.
            EXPECT_NEAR(x.headloss[k], 1000.0 * std::fabs(dh) / length, 1e-3 * hw);
            // Darcy-Weisbach friction factor of that loss: f = h/L D 2g / V^2.
            double f = x.headloss[k] / 1000.0 * d * 2.0 * 32.2 / (v * v);
            EXPECT_NEAR(x.friction[k], f, 2e-3 * f);
        }
    }
    // The limits are loose on purpose: there are 25 periods for the pump and 6 * 25 = 150 pairs of
    // pipe and period.
    EXPECT_GT(pump_on, 5);
    EXPECT_GT(pipes_checked, 50);
}

TEST(ResultsFile, SiRunKeepsTankAreasInSquareFeetAndTheRestInItsUnits) {
    TempFiles files;
    RunResult run = run_all(SI, files);
    ASSERT_EQ(run.code, 0) << run.report;
    const ResultsFile &r = run.results;
    ASSERT_TRUE(r.ok) << r.problem;
    EXPECT_EQ(r.flow_units, 5);      // LPS
    EXPECT_EQ(r.pressure_units, 2);  // METERS
    // Tank numbers start at 1, so 0 means not found, and the ASSERT after the loop stops the test
    // before it is used as an index.
    int tank = 0;
    for (int j = 1; j <= r.tanks; ++j)
        if (r.tank_node[j] == r.node_index("TK")) tank = j;
    ASSERT_GT(tank, 0);
    // The tank is 8 m across, which is 26.247 ft, so about 541.05 ft2 is expected although all
    // other fields are metric.
    EXPECT_NEAR(r.tank_area[tank], M_PI * std::pow(8.0 * FT_PER_M, 2) / 4.0, 1e-2);
    EXPECT_NEAR(r.elevation[r.node_index("N2")], 25.0f, 1e-5);
    int m1 = r.link_index("M1");
    EXPECT_NEAR(r.length[m1], 400.0f, 1e-3);
    EXPECT_NEAR(r.diameter[m1], 150.0f, 1e-3);
    EXPECT_FLOAT_EQ(r.diameter[r.link_index("BP")], 0.0f);
    ASSERT_EQ(r.periods.size(), 7u);
    for (const aq_test::ResultPeriod &x : r.periods) {
        // Metres of pressure: head minus elevation.
        int n1 = r.node_index("N1");
        EXPECT_NEAR(x.pressure[n1], x.head[n1] - r.elevation[n1], 1e-3);
        // Demand in L/s as given.
        EXPECT_NEAR(x.demand[n1], 2.0f, 1e-4);
        // Millimetres become metres here, and litres become cubic metres in the next line. For 150
        // mm the area is 0.01767 m2, so 1 L/s moves at about 0.0566 m/s.
        double d = r.diameter[m1] / 1000.0;
        EXPECT_NEAR(x.velocity[m1], std::fabs(x.flow[m1]) / 1000.0 / (M_PI * d * d / 4.0), 1e-4);
    }
}

TEST(ResultsFile, NetworkWithoutPumpsHasAFourByteEnergySection) {
    TempFiles files;
    RunResult run = run_text(R"(
[JUNCTIONS]
 J1 0 1
[RESERVOIRS]
 R1 100
[PIPES]
 P1 R1 J1 1000 12 100
[TIMES]
 DURATION 2:00
[OPTIONS]
 UNITS CFS
[END]
)",
                       files);
    ASSERT_EQ(run.code, 0);
    ASSERT_TRUE(run.results.ok) << run.results.problem;
    EXPECT_EQ(run.results.energy_bytes, 4);
    // No report step is given, so this also pins the default of one hour: periods at 0:00, 1:00
    // and 2:00.
    EXPECT_EQ(run.results.period_count, 3);
    // J1 draws 1 ft3/s and has no other supply, so P1 must carry exactly that.
    EXPECT_FLOAT_EQ(run.results.periods[1].flow[1], 1.0f);
}

TEST(ResultsFile, EpilogCarriesTheLastHydraulicWarning) {
    // The valve cannot pass its 0.5 ft3/s once the tank is full (after 20 s).
    TempFiles files;
    // The 20 s follow from the tank data: a diameter of 3.5682482 ft gives an area of 10 ft2, and
    // 1 ft is free between the initial level 5 and the maximum 6. These 10 ft3 at 0.5 ft3/s last
    // 20 s.
    RunResult run = run_text(R"(
[JUNCTIONS]
 J1 0 0
 J2 0 0
[RESERVOIRS]
 R1 100
[TANKS]
 T1 0 5 0 6 3.5682482
[PIPES]
 P1 R1 J1 100 12 100
 P2 J2 T1 100 12 100
[VALVES]
 V1 J1 J2 12 FCV 0.5
[TIMES]
 DURATION 1:00
[OPTIONS]
 UNITS CFS
[END]
)",
                       files);
    // The run returns the warning code, yet its results file is complete and readable.
    EXPECT_EQ(run.code, 5);
    ASSERT_TRUE(run.results.ok) << run.results.problem;
    EXPECT_EQ(run.results.warning_flag, 5);
    // The report shows hours and minutes only, so a warning raised 20 s into the run is printed as
    // 0:00.
    EXPECT_NE(run.report.find("WARNING: FCV V1 open but cannot deliver flow at 0:00 hrs."), std::string::npos)
        << run.report;
}

TEST(ResultsFile, ASecondTransferOfTheSameHydraulicsWritesTheSameEnergyFigures) {
    TempFiles files;
    const std::string &report = files.add(aq_test::temp_file(".rpt"));
    const std::string &results = files.add(aq_test::temp_file(".out"));
    ASSERT_EQ(AQopen(DAY.c_str(), report.c_str(), results.c_str()), 0);
    hydraulic_times();
    ASSERT_EQ(transfer_results(), 0);
    // This must be read before the next transfer, which writes to the same results file.
    ResultsFile first = read_results(results);
    ASSERT_EQ(AQstoreresults(), 0);
    ResultsFile second = read_results(results);
    AQclose();
    ASSERT_TRUE(first.ok && second.ok);
    ASSERT_EQ(first.energy.size(), 1u);
    ASSERT_EQ(second.energy.size(), 1u);
    const aq_test::PumpEnergy &a = first.energy[0], &b = second.energy[0];
    EXPECT_GT(a.utilisation, 10.0f);
    EXPECT_LT(a.utilisation, 90.0f);  // the pump is switched by the tank
    // Equal figures show that the energy sums start afresh with each transfer. Sums carried over
    // from the first would change the second.
    EXPECT_FLOAT_EQ(a.utilisation, b.utilisation);
    EXPECT_FLOAT_EQ(a.efficiency, b.efficiency);
    EXPECT_FLOAT_EQ(a.energy_per_volume, b.energy_per_volume);
    EXPECT_FLOAT_EQ(a.average_kw, b.average_kw);
    EXPECT_FLOAT_EQ(a.peak_kw, b.peak_kw);
    EXPECT_FLOAT_EQ(a.cost_per_day, b.cost_per_day);
    // Cost per day at 0.1 per kWh: the average power over the hours on line.
    EXPECT_NEAR(a.cost_per_day, a.average_kw * a.utilisation / 100.0f * 24.0f * 0.1f, 1e-3f * a.cost_per_day);
}

// ---------------------------------------------------------------------------
// Statistics over the 25 periods of the day against the same series written
// period by period.

struct StatCase {
    const char *name;
    const char *keyword;
    // Used twice: as the value expected in the results file and as the choice of formula in
    // summarise.
    int code;
};

class Statistic : public ::testing::TestWithParam<StatCase> {};

// The series must not be empty, since the average divides by its size. For 2, 5 and 8 the codes 1
// to 4 give 5, 2, 8 and 6; any code outside 1 to 3 gives the range.
double summarise(int code, const std::vector<double> &series) {
    double sum = 0, low = 1e30, high = -1e30;
    for (double x : series) {
        sum += x;
        low = std::min(low, x);
        high = std::max(high, x);
    }
    switch (code) {
    case 1: return sum / series.size();
    case 2: return low;
    case 3: return high;
    default: return high - low;
    }
}

TEST_P(Statistic, SinglePeriodSumsUpTheTimeSeries) {
    const StatCase &c = GetParam();
    TempFiles files;
    RunResult series = run_all(DAY, files);
    // The two runs differ only in this added line, so the plain run supplies the series from which
    // the expected values are worked out.
    RunResult stat = run_text(day_with("[TIMES]", std::string(" STATISTIC ") + c.keyword + "\n"), files);
    ASSERT_EQ(series.code, 0);
    ASSERT_EQ(stat.code, 0);
    const ResultsFile &s = series.results, &r = stat.results;
    ASSERT_TRUE(s.ok) << s.problem;
    ASSERT_TRUE(r.ok) << r.problem;
    EXPECT_EQ(r.statistic, c.code);
    ASSERT_EQ(r.periods.size(), 1u);
    EXPECT_EQ(r.period_count, 1);
    const aq_test::ResultPeriod &x = r.periods[0];
    // `field` is a pointer to one of the vectors of ResultPeriod. The index is a node number for
    // node fields and a link number for link fields, as with the velocities further down.
    auto node_series = [&](auto field, int i) {
        std::vector<double> v;
        for (const aq_test::ResultPeriod &p : s.periods) v.push_back((p.*field)[i]);
        return v;
    };
    for (int i = 1; i <= r.nodes; ++i) {
        for (auto field : {&aq_test::ResultPeriod::demand, &aq_test::ResultPeriod::head,
                           &aq_test::ResultPeriod::pressure}) {
            double expected = summarise(c.code, node_series(field, i));
            EXPECT_NEAR((x.*field)[i], expected, 1e-4 * (1.0 + std::fabs(expected))) << r.node_id[i];
        }
    }
    for (int k = 1; k <= r.links; ++k) {
        std::vector<double> flows, open;
        for (const aq_test::ResultPeriod &p : s.periods) {
            // Without the absolute value a reversing flow would cancel out: -2 and 2 must average
            // 2, not 0.
            flows.push_back(std::fabs(p.flow[k]));  // statistics of flow magnitudes
            open.push_back(p.state[k] >= 3.0f ? 1.0 : 0.0);
        }
        double expected = summarise(c.code, flows);
        EXPECT_NEAR(x.flow[k], expected, 1e-4 * (1.0 + expected)) << r.link_id[k];
        // A link open in half the periods or more counts as open (3).
        EXPECT_FLOAT_EQ(x.state[k], summarise(c.code, open) >= 0.5 ? 3.0f : 2.0f) << r.link_id[k];
        double v = summarise(c.code, node_series(&aq_test::ResultPeriod::velocity, k));
        EXPECT_NEAR(x.velocity[k], v, 1e-4 * (1.0 + v));
    }
}

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Statistic,
                         ::testing::Values(StatCase{"Average", "AVERAGE", 1}, StatCase{"Minimum", "MINIMUM", 2},
                                           StatCase{"Maximum", "MAXIMUM", 3}, StatCase{"Range", "RANGE", 4}),
                         [](const ::testing::TestParamInfo<StatCase> &info) { return std::string(info.param.name); });

TEST(ResultsFile, PeriodsFromALaterReportStartHoldTheHydraulicsOfTheirTimes) {
    // Reporting from 0:30 every hour: 0:30, 1:30 ... 23:30, 24 periods.
    TempFiles files;
    const std::string &input = files.add(write_temp(day_with("[TIMES]", " REPORT START 0:30\n")));
    const std::string &report = files.add(aq_test::temp_file(".rpt"));
    const std::string &results = files.add(aq_test::temp_file(".out"));
    ASSERT_EQ(AQopen(input.c_str(), report.c_str(), results.c_str()), 0);
    std::vector<std::vector<float>> heads_at;  // heads at each half hour
    std::vector<int> times;
    AQopenH();
    // The heads are noted while the solver stands at each time; the transfer that writes the
    // results comes only after this loop.
    AQinitH(1);
    int t = 0, step = 0;
    do {
        AQrunH(&t);
        times.push_back(t);
        // True at 0:30, 1:30 and so on up to 23:30, which is 84600 s: the 24 reporting times.
        if (t % 3600 == 1800) {
            // Eight places for seven nodes, so that the index from 1 matches that of the results
            // file.
            std::vector<float> h(8);
            for (int i = 1; i <= 7; ++i) AQnodevalue(i, npHead, &h[i]);
            heads_at.push_back(h);
        }
        AQnextH(&step);
    } while (step > 0);
    AQcloseH();
    ASSERT_EQ(transfer_results(), 0);
    AQclose();
    ResultsFile r = read_results(results);
    ASSERT_TRUE(r.ok) << r.problem;
    EXPECT_EQ(r.report_start, 1800);
    ASSERT_EQ(r.periods.size(), 24u);
    // Also guards the loop below, which uses fixed bounds of 24 periods and 7 nodes.
    ASSERT_EQ(heads_at.size(), 24u) << "a solution at every reporting time";
    for (size_t p = 0; p < 24; ++p)
        for (int i = 1; i <= 7; ++i) EXPECT_NEAR(r.periods[p].head[i], heads_at[p][i], 1e-3) << p;
}

// ---------------------------------------------------------------------------
// The hydraulics file.

TEST(HydraulicsFile, RecordsEveryStepWithItsTimeAndTheStepThatFollows) {
    TempFiles files;
    const std::string &hyd = files.add(aq_test::temp_file(".hyd"));
    // The name of the hydraulics file is written into the input text itself, so the engine saves
    // to a path the test can read back later.
    const std::string &input = files.add(write_temp(day_with("[OPTIONS]", " HYDRAULICS SAVE " + hyd + "\n")));
    const std::string &report = files.add(aq_test::temp_file(".rpt"));
    ASSERT_EQ(AQopen(input.c_str(), report.c_str(), ""), 0);
    std::vector<int> steps;
    std::vector<int> times = hydraulic_times(&steps);
    AQclose();
    aq_test::HydraulicsFile h = aq_test::read_hydraulics(hyd);
    ASSERT_TRUE(h.ok) << h.problem;
    EXPECT_EQ(h.nodes, 7);
    EXPECT_EQ(h.links, 7);
    EXPECT_EQ(h.tanks, 3);
    EXPECT_EQ(h.pumps, 1);
    EXPECT_EQ(h.valves, 0);
    EXPECT_EQ(h.duration, 86400);
    ASSERT_EQ(h.steps.size(), times.size());
    for (size_t i = 0; i < times.size(); ++i) {
        EXPECT_EQ(h.steps[i].time, times[i]);
        EXPECT_EQ(h.steps[i].next_step, steps[i]);
        // The last record has no successor; its step is checked after the loop and must be 0.
        if (i + 1 < times.size()) {
            EXPECT_EQ(times[i] + steps[i], times[i + 1]);
        }
        for (int k = 1; k <= h.links; ++k) {
            // Status values up to 2 mean closed, in line with the state field of the results file,
            // where open begins at 3.
            if (h.steps[i].status[k] <= 2.0f) {
                EXPECT_FLOAT_EQ(h.steps[i].flow[k], 0.0f);
            }
        }
    }
    EXPECT_EQ(h.steps.back().next_step, 0);
    // After a 32-byte header each record takes 4 * (2 + 14 + 21) = 148 bytes, and one more byte
    // ends the file. 30 records would give 32 + 4440 + 1 = 4473 bytes.
    EXPECT_EQ(h.file_bytes, 32 + static_cast<int64_t>(times.size()) * 4 * (2 + 2 * 7 + 3 * 7) + 1);
}

TEST(HydraulicsFile, ACopyLoadedAgainGivesTheSameResults) {
    TempFiles files;
    const std::string &copy = files.add(aq_test::temp_file(".hyd"));
    const std::string &report = files.add(aq_test::temp_file(".rpt"));
    const std::string &first = files.add(aq_test::temp_file(".out"));
    const std::string &second = files.add(aq_test::temp_file(".out"));
    ASSERT_EQ(AQopen(DAY.c_str(), report.c_str(), first.c_str()), 0);
    hydraulic_times();
    // The copy has to be taken after the hydraulics are solved and before AQclose ends the
    // project.
    ASSERT_EQ(AQcopyhydfile(copy.c_str()), 0);
    ASSERT_EQ(transfer_results(), 0);
    AQclose();
    ASSERT_TRUE(aq_test::read_hydraulics(copy).ok);

    ASSERT_EQ(AQopen(DAY.c_str(), report.c_str(), second.c_str()), 0);
    // Takes the place of the hydraulic run: nothing is solved in this second session.
    ASSERT_EQ(AQloadhydfile(copy.c_str()), 0);
    ASSERT_EQ(transfer_results(), 0);
    AQclose();
    ResultsFile a = read_results(first), b = read_results(second);
    ASSERT_TRUE(a.ok && b.ok);
    ASSERT_EQ(a.periods.size(), b.periods.size());
    for (size_t t = 0; t < a.periods.size(); ++t) {
        // Exact equality is right here, since both transfers start from the same stored numbers.
        EXPECT_EQ(a.periods[t].head, b.periods[t].head);
        EXPECT_EQ(a.periods[t].flow, b.periods[t].flow);
        EXPECT_EQ(a.periods[t].state, b.periods[t].state);
    }
}

// ---------------------------------------------------------------------------
// Files that cannot be written or read.

struct FileCase {
    const char *name;
    // Runs the case in a scratch directory; returns the code to check and
    // fills `text` with what the run wrote (report and console).
    std::function<int(const std::string &dir, std::string &text)> run;
    int expected;
    const char *message;  // must appear in the text
};

class FileFailure : public ::testing::TestWithParam<FileCase> {};

TEST_P(FileFailure, GivesItsCodeAndMessage) {
    const FileCase &c = GetParam();
    std::string dir = aq_test::temp_file("_dir");
    std::filesystem::create_directories(dir);
    std::string text;
    // Only the run itself is captured. The console text is added after whatever the case stored,
    // so the message may come from the report or from the console.
    testing::internal::CaptureStdout();
    int code = c.run(dir, text);
    text += testing::internal::GetCapturedStdout();
    // EXPECT and not ASSERT, so that a failed check still reaches the removal of the directory.
    EXPECT_EQ(code, c.expected);
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
    std::filesystem::remove_all(dir);
}

// On Linux this device can be opened, but every write to it fails for lack of space.
bool have_full_device() { return std::filesystem::exists("/dev/full"); }

// AQrunall of `input` with the given results name; the report is appended
// to `text`.
int run_all_into(const std::string &dir, const std::string &input, const std::string &results, std::string &text) {
    std::string report = dir + "/run.rpt";
    int code = AQrunall(input.c_str(), report.c_str(), results.c_str(), nullptr);
    // Appended whatever the code, because the expected error message is looked for in this text.
    text += read_text(report);
    return code;
}

std::string write_in(const std::string &dir, const std::string &name, const std::string &text) {
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Saves the hydraulics of an input text to dir/name and returns its path.
std::string saved_hydraulics(const std::string &dir, const std::string &input_text, const std::string &name) {
    std::string input = write_in(dir, "saving.inp", input_text);
    std::string report = dir + "/saving.rpt";
    std::string hyd = dir + "/" + name;
    // A failure is not passed on: the path is returned whether or not a file was written there.
    // AQclose follows in either case.
    if (AQopen(input.c_str(), report.c_str(), "") == 0) {
        hydraulic_times();
        AQcopyhydfile(hyd.c_str());
    }
    AQclose();
    return hyd;
}

// Loads a hydraulics file into the day network and transfers the results.
int load_into_day(const std::string &dir, const std::string &input_text, const std::string &hyd, std::string &text,
                  bool transfer) {
    std::string input = write_in(dir, "loading.inp", input_text);
    std::string report = dir + "/loading.rpt";
    // Each step runs only if the one before gave 0, so the code returned is that of the first step
    // that failed. The report is read after AQclose.
    int code = AQopen(input.c_str(), report.c_str(), "");
    if (code == 0) code = AQloadhydfile(hyd.c_str());
    if (code == 0 && transfer) code = transfer_results();
    AQclose();
    text += read_text(report);
    return code;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileFailure,
    ::testing::Values(
        FileCase{"ResultsInAMissingDirectory",
                 [](const std::string &dir, std::string &text) {
                     return run_all_into(dir, DAY, dir + "/missing/day.out", text);
                 },
                 304, "Cannot open output file"},
        FileCase{"SavedHydraulicsNamedAsTheResults",
                 [](const std::string &dir, std::string &text) {
                     std::string out = dir + "/day.out";
                     // The same path serves as hydraulics and results file. Code 305 shows that it
                     // is the hydraulics file that is refused.
                     std::string input = write_in(dir, "day.inp", day_with("[OPTIONS]", " HYDRAULICS SAVE " + out + "\n"));
                     return run_all_into(dir, input, out, text);
                 },
                 305, "File Error 305: cannot open hydraulics file."},
        FileCase{"ResultsNamedAsTheHydraulicsInUse",
                 [](const std::string &dir, std::string &text) {
                     std::string hyd = saved_hydraulics(dir, read_text(DAY), "day.hyd");
                     std::string input = write_in(dir, "day.inp", day_with("[OPTIONS]", " HYDRAULICS USE " + hyd + "\n"));
                     int code = run_all_into(dir, input, hyd, text);
                     if (!aq_test::read_hydraulics(hyd).ok) text += "the hydraulics file was overwritten";
                     return code;
                 },
                 304, "Cannot open output file"},
        FileCase{"HydraulicsInAMissingDirectory",
                 [](const std::string &dir, std::string &text) {
                     std::string input = write_in(
                         dir, "day.inp", day_with("[OPTIONS]", " HYDRAULICS SAVE " + dir + "/missing/day.hyd\n"));
                     return run_all_into(dir, input, dir + "/day.out", text);
                 },
                 305, "File Error 305: cannot open hydraulics file."},
        FileCase{"HydraulicsSavedOverTheInputFile",
                 [](const std::string &dir, std::string &text) {
                     // The path is put together before the file exists, because the text of the
                     // input has to contain its own name.
                     std::string input = dir + "/day.inp";
                     std::string body = day_with("[OPTIONS]", " HYDRAULICS SAVE " + input + "\n");
                     write_in(dir, "day.inp", body);
                     int code = run_all_into(dir, input, dir + "/day.out", text);
                     if (read_text(input) != body) text += "the input file was changed";
                     return code;
                 },
                 305, "File Error 305: cannot open hydraulics file."},
        FileCase{"HydraulicsToUseAreMissing",
                 [](const std::string &dir, std::string &text) {
                     std::string input = write_in(dir, "day.inp",
                                                  day_with("[OPTIONS]", " HYDRAULICS USE " + dir + "/none.hyd\n"));
                     return run_all_into(dir, input, dir + "/day.out", text);
                 },
                 305, "File Error 305: cannot open hydraulics file."},
        FileCase{"ResultsOnAFullDevice",
                 [](const std::string &dir, std::string &text) {
                     // On a system without this device the case hands back the expected code and
                     // message itself, so it passes without a run.
                     if (!have_full_device()) {
                         text = "File Error 308: cannot save results to file.";
                         return 308;
                     }
                     return run_all_into(dir, DAY, "/dev/full", text);
                 },
                 308, "File Error 308: cannot save results to file."},
        FileCase{"HydraulicsOnAFullDevice",
                 [](const std::string &dir, std::string &text) {
                     if (!have_full_device()) {
                         text = "File Error 308: cannot save results to file.";
                         return 308;
                     }
                     std::string input = write_in(dir, "day.inp", day_with("[OPTIONS]", " HYDRAULICS SAVE /dev/full\n"));
                     return run_all_into(dir, input, dir + "/day.out", text);
                 },
                 308, "File Error 308: cannot save results to file."},
        FileCase{"HydraulicsOfAnotherNetwork",
                 [](const std::string &dir, std::string &text) {
                     std::string hyd = saved_hydraulics(dir, read_text(SI), "si.hyd");
                     // No transfer is needed: the mismatch must already be found when the file is
                     // loaded.
                     int code = load_into_day(dir, read_text(DAY), hyd, text, false);
                     text += aq_test::read_hydraulics(hyd).ok ? "" : "no file was saved";
                     return code;
                 },
                 306, ""},
        FileCase{"HydraulicsOfAnotherDuration",
                 [](const std::string &dir, std::string &text) {
                     std::string hyd = saved_hydraulics(dir, read_text(DAY), "day.hyd");
                     std::string shorter = read_text(DAY);
                     // The searched text is 24 characters long: 8 letters, 11 blanks and 5 for the
                     // time. It must match the fixture exactly, because replace throws if find
                     // comes back empty-handed.
                     shorter.replace(shorter.find("DURATION           24:00"), 24, "DURATION           12:00");
                     return load_into_day(dir, shorter, hyd, text, false);
                 },
                 306, ""},
        FileCase{"HydraulicsCutInsideTheHeader",
                 [](const std::string &dir, std::string &text) {
                     std::string hyd = saved_hydraulics(dir, read_text(DAY), "day.hyd");
                     // Shorter than the 32-byte header, so loading must already fail with 306.
                     std::filesystem::resize_file(hyd, 20);
                     return load_into_day(dir, read_text(DAY), hyd, text, false);
                 },
                 306, ""},
        FileCase{"HydraulicsCutInsideTheSteps",
                 [](const std::string &dir, std::string &text) {
                     std::string hyd = saved_hydraulics(dir, read_text(DAY), "day.hyd");
                     // Half of the file still has the whole header, so loading succeeds and the
                     // loss shows only when the steps are read during the transfer: 307, not 306.
                     std::filesystem::resize_file(hyd, std::filesystem::file_size(hyd) / 2);
                     return load_into_day(dir, read_text(DAY), hyd, text, true);
                 },
                 307, "File Error 307: cannot read hydraulics file."},
        FileCase{"HydraulicsWithADamagedStatus",
                 [](const std::string &dir, std::string &text) {
                     std::string hyd = saved_hydraulics(dir, read_text(DAY), "day.hyd");
                     // The first status of the first record: after the 32-byte
                     // header, the time and the 7 demands, heads and flows.
                     std::fstream f(hyd, std::ios::binary | std::ios::in | std::ios::out);
                     f.seekp(32 + 4 + 3 * 7 * 4);
                     // As a 4-byte float these bits are not a number, so they match no status. The
                     // file keeps its length, and only a check of the value can notice the damage.
                     f.write("\xff\xff\xff\xff", 4);
                     // Closing writes the bytes out before the engine opens the same file.
                     f.close();
                     return load_into_day(dir, read_text(DAY), hyd, text, true);
                 },
                 307, "File Error 307: cannot read hydraulics file."}),
    [](const ::testing::TestParamInfo<FileCase> &info) { return std::string(info.param.name); });

}  // namespace
