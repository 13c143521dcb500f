// Pump energy of a run whose hydraulics come from a saved hydraulics file
// (HYDRAULICS USE, or a file loaded through the toolkit): the energy section
// of the results file and the energy table of the report hold the figures of
// the run that saved the file, and both agree with the energy worked out by
// hand from the pump curve, the efficiency and the prices.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <locale>
#include <tuple>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "aquora2.h"
#include "support/inp_fixture.h"
#include "support/results_reader.h"

namespace {

using aq_test::PumpEnergy;
using aq_test::read_results;
using aq_test::ResultsFile;

// Two equal pumps lift water from reservoir R (head 100 ft) straight into
// junction J1 (elevation 0), the only place the water goes, so the pumps
// carry exactly J1's demand: 1 cfs times the hour's factor of pattern DEM.
// They share it equally while both run; PU2 is stopped from 6:00 to 12:00.
// The head curve through (0, 60), (1, 50), (2, 20) ft is the power curve
// h = 60 - 10 q^2 (exponent ln 4 / ln 2 = 2). PU1 has the efficiency curve
// e = 40 + 20 q percent, PU2 the global 75 %. Energy costs 0.1 per kWh, PU2's
// 0.2, both twice as much from 12:00 (pattern PR); the demand charge is 5 per
// kW of peak total power.
const char *const TWO_PUMPS = R"([TITLE]
Two pumps filling a junction

[JUNCTIONS]
 J1  0  1  DEM

[RESERVOIRS]
 R  100

[PUMPS]
 PU1  R  J1  HEAD HC
 PU2  R  J1  HEAD HC

[CURVES]
 HC  0  60
 HC  1  50
 HC  2  20
 EC  0  40
 EC  2  80

[PATTERNS]
 DEM  1.0 1.0 1.0 1.0 1.0 1.0  0.8 0.8 0.8 0.8 0.8 0.8
 DEM  1.2 1.2 1.2 1.2 1.2 1.2  0.6 0.6 0.6 0.6 0.6 0.6
 PR   1 1 1 1 1 1 1 1 1 1 1 1  2 2 2 2 2 2 2 2 2 2 2 2

[CONTROLS]
 LINK PU2 CLOSED AT TIME 6
 LINK PU2 OPEN AT TIME 12

[ENERGY]
 GLOBAL EFFIC 75
 GLOBAL PRICE 0.1
 GLOBAL PATTERN PR
 PUMP PU1 EFFIC EC
 PUMP PU2 PRICE 0.2
 DEMAND CHARGE 5

[TIMES]
 DURATION 24:00
 HYDRAULIC TIMESTEP 1:00
 PATTERN TIMESTEP 1:00
 REPORT TIMESTEP 1:00

[REPORT]
 ENERGY YES
 SUMMARY NO

[OPTIONS]
 UNITS CFS
 ACCURACY 0.00001
{HYDRAULICS}
[END]
)";

std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string with_line(std::string text, const std::string &key, const std::string &line) {
    text.replace(text.find(key), key.size(), line);
    return text;
}

// Removes the files named in it when the test ends.
struct TempFiles {
    std::deque<std::string> names;
    const std::string &add(const std::string &suffix) {
        names.push_back(aq_test::temp_file(suffix));
        return names.back();
    }
    const std::string &write(const std::string &text) {
        const std::string &path = add(".inp");
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    ~TempFiles() {
        for (const std::string &n : names) std::remove(n.c_str());
    }
};

// --- The energy by hand ------------------------------------------------------

struct Figures {
    std::vector<PumpEnergy> pumps;
    double demand_charge = 0;
};

double head_gain(double q) { return 60.0 - 10.0 * q * q; }

// Hydraulic horsepower q h (62.4 lb/ft3) / 550, in kW, over the efficiency.
double kilowatts(double q, double h, double efficiency) { return q * h * 62.4 / 550.0 * 0.7457 / efficiency; }

// kWh per million gallons from kW per cfs: a million gallons at 1 cfs
// (448.831 gpm) takes 1e6 / 448.831 / 60 hours.
constexpr double HOURS_PER_MGAL_AT_1_CFS = 1.0e6 / 448.831 / 60.0;

// The figures of a run of `hours` hourly steps (0 = a steady run, which
// counts as one hour) with every demand multiplied by `multiplier`.
Figures hand_figures(int hours, double multiplier) {
    const double demand[4] = {1.0, 0.8, 1.2, 0.6};
    struct Sum {
        double on = 0, eff = 0, kw_per_q = 0, kwh = 0, peak = 0, cost = 0;
    } sum[2];
    double peak_total = 0;
    const int steps = std::max(hours, 1);
    for (int t = 0; t < steps; ++t) {
        const double total = demand[t / 6] * multiplier;
        const bool second_on = t < 6 || t >= 12;
        const double q = second_on ? total / 2 : total;
        const double h = head_gain(q);
        const double price_factor = t >= 12 ? 2.0 : 1.0;
        const double efficiency[2] = {(40.0 + 20.0 * q) / 100.0, 0.75};
        const double price[2] = {0.1, 0.2};
        double power_now = 0;
        for (int j = 0; j < 2; ++j) {
            if (j == 1 && !second_on) continue;
            const double kw = kilowatts(q, h, efficiency[j]);
            Sum &s = sum[j];
            s.on += 1;
            s.eff += efficiency[j];
            s.kw_per_q += kw / q;
            s.kwh += kw;
            s.peak = std::max(s.peak, kw);
            s.cost += price[j] * price_factor * kw;
            power_now += kw;
        }
        peak_total = std::max(peak_total, power_now);
    }
    Figures f;
    for (int j = 0; j < 2; ++j) {
        const Sum &s = sum[j];
        PumpEnergy e;
        e.link = j + 1;
        const double d = hours > 0 ? hours : 1.0;
        e.utilisation = static_cast<float>(100.0 * s.on / d);
        e.efficiency = static_cast<float>(100.0 * s.eff / s.on);
        e.energy_per_volume = static_cast<float>(s.kw_per_q / s.on * HOURS_PER_MGAL_AT_1_CFS);
        e.average_kw = static_cast<float>(s.kwh / s.on);
        e.peak_kw = static_cast<float>(s.peak);
        e.cost_per_day = static_cast<float>(s.cost * 24.0 / d);
        f.pumps.push_back(e);
    }
    f.demand_charge = peak_total * 5.0;
    return f;
}

void expect_near_relative(double expected, double actual, double relative, const std::string &what) {
    EXPECT_NEAR(actual, expected, relative * std::max(1.0, std::fabs(expected))) << what;
}

void expect_figures(const Figures &expected, const ResultsFile &r, double relative, const std::string &what) {
    ASSERT_TRUE(r.ok) << what << ": " << r.problem;
    ASSERT_EQ(r.energy.size(), expected.pumps.size()) << what;
    for (size_t j = 0; j < expected.pumps.size(); ++j) {
        const PumpEnergy &e = expected.pumps[j], &a = r.energy[j];
        const std::string pump = what + " pump " + std::to_string(j + 1);
        EXPECT_EQ(a.link, e.link) << pump;
        expect_near_relative(e.utilisation, a.utilisation, relative, pump + " utilisation");
        expect_near_relative(e.efficiency, a.efficiency, relative, pump + " efficiency");
        expect_near_relative(e.energy_per_volume, a.energy_per_volume, relative, pump + " kWh/Mgal");
        expect_near_relative(e.average_kw, a.average_kw, relative, pump + " average kW");
        expect_near_relative(e.peak_kw, a.peak_kw, relative, pump + " peak kW");
        expect_near_relative(e.cost_per_day, a.cost_per_day, relative, pump + " cost per day");
    }
    expect_near_relative(expected.demand_charge, r.demand_charge, relative, what + " demand charge");
}

// The lines of the report's energy table, from its heading to the total cost.
std::vector<std::string> energy_table(const std::string &report) {
    std::vector<std::string> lines, table;
    std::istringstream in(report);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    auto from = std::find(lines.begin(), lines.end(), "  Energy Usage:");
    for (auto it = from; it != lines.end(); ++it) {
        table.push_back(*it);
        if (it->find("Total Cost:") != std::string::npos) break;
    }
    return table;
}

struct RunOutput {
    int code = 0;
    std::string report;
    ResultsFile results;
};

RunOutput run_all(const std::string &text, TempFiles &files) {
    const std::string &input = files.write(text);
    const std::string &report = files.add(".rpt");
    const std::string &results = files.add(".out");
    RunOutput run;
    run.code = AQrunall(input.c_str(), report.c_str(), results.c_str(), nullptr);
    run.report = read_text(report);
    run.results = read_results(results);
    return run;
}

// A saving run and a run that uses its file, of the same network.
struct SaveAndUse {
    RunOutput save, use;
};

SaveAndUse save_and_use(const std::string &network, TempFiles &files) {
    const std::string &hyd = files.add(".hyd");
    SaveAndUse out;
    out.save = run_all(with_line(network, "{HYDRAULICS}", " HYDRAULICS SAVE " + hyd), files);
    out.use = run_all(with_line(network, "{HYDRAULICS}", " HYDRAULICS USE " + hyd), files);
    return out;
}

std::string with_duration(const std::string &duration) {
    return with_line(TWO_PUMPS, "DURATION 24:00", "DURATION " + duration);
}

// Runs a scope under the decimal-comma locale de_DE.UTF-8 when asked and
// installed; the files must still have decimal points.
class DecimalComma {
public:
    explicit DecimalComma(bool on) {
        const char *old = std::setlocale(LC_ALL, nullptr);
        saved_ = old ? old : "C";
        if (on) std::setlocale(LC_ALL, "de_DE.UTF-8");
    }
    ~DecimalComma() { std::setlocale(LC_ALL, saved_.c_str()); }
    DecimalComma(const DecimalComma &) = delete;
    DecimalComma &operator=(const DecimalComma &) = delete;

private:
    std::string saved_;
};

// The numbers of an energy table row after the pump ID, read with points.
std::vector<float> row_numbers(const std::string &row) {
    std::istringstream in(row);
    in.imbue(std::locale::classic());
    std::string id;
    in >> id;
    std::vector<float> v;
    for (float x; in >> x;) v.push_back(x);
    return v;
}

}  // namespace

// The day, and a steady run (duration 0, counted as one hour of energy),
// each also under a decimal-comma locale.
class SavedHydraulicsEnergy : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(SavedHydraulicsEnergy, EqualsTheSavingRunAndTheHandCalculation) {
    const auto [hours, decimal_comma] = GetParam();
    DecimalComma locale(decimal_comma);
    TempFiles files;
    SaveAndUse runs = save_and_use(with_duration(std::to_string(hours) + ":00"), files);
    ASSERT_EQ(runs.save.code, 0) << runs.save.report;
    ASSERT_EQ(runs.use.code, 0) << runs.use.report;
    const Figures hand = hand_figures(hours, 1.0);
    expect_figures(hand, runs.save.results, 1e-4, "saving run");
    expect_figures(hand, runs.use.results, 1e-4, "run using the file");

    // The two energy sections agree to the float heads the file keeps.
    ASSERT_EQ(runs.use.results.energy.size(), runs.save.results.energy.size());
    for (size_t j = 0; j < runs.save.results.energy.size(); ++j) {
        const PumpEnergy &a = runs.save.results.energy[j], &b = runs.use.results.energy[j];
        EXPECT_FLOAT_EQ(a.utilisation, b.utilisation);
        EXPECT_NEAR(a.efficiency, b.efficiency, 1e-5 * a.efficiency);
        EXPECT_NEAR(a.energy_per_volume, b.energy_per_volume, 1e-5 * a.energy_per_volume);
        EXPECT_NEAR(a.average_kw, b.average_kw, 1e-5 * a.average_kw);
        EXPECT_NEAR(a.peak_kw, b.peak_kw, 1e-5 * a.peak_kw);
        EXPECT_NEAR(a.cost_per_day, b.cost_per_day, 1e-5 * a.cost_per_day);
    }

    // The report's energy tables are the same, line for line, and hold the
    // hand figures to their two decimals.
    std::vector<std::string> saved = energy_table(runs.save.report), used = energy_table(runs.use.report);
    ASSERT_EQ(saved.size(), 10u) << runs.save.report;
    EXPECT_EQ(used, saved) << runs.use.report;
    for (size_t j = 0; j < hand.pumps.size(); ++j) {
        const std::string &row = used[5 + j];
        const std::vector<float> v = row_numbers(row);
        ASSERT_EQ(v.size(), 6u) << row;
        const PumpEnergy &e = hand.pumps[j];
        const float expected[6] = {e.utilisation, e.efficiency, e.energy_per_volume,
                                   e.average_kw,  e.peak_kw,    e.cost_per_day};
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(v[i], expected[i], 0.0051 + 1e-5 * expected[i]) << row;
    }
}

INSTANTIATE_TEST_SUITE_P(Durations, SavedHydraulicsEnergy,
                         ::testing::Combine(::testing::Values(24, 0), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>> &info) {
                             const int hours = std::get<0>(info.param);
                             std::string name = hours == 0 ? std::string("Steady") : "Hours" + std::to_string(hours);
                             return name + (std::get<1>(info.param) ? "DecimalComma" : "");
                         });

// A file loaded through the toolkit after the project ran hydraulics of its
// own (at half the demand) gives the energy of the file, not of that run.
TEST(SavedHydraulicsEnergy, ALoadedFileReplacesTheEnergyOfAnEarlierRun) {
    TempFiles files;
    const std::string &hyd = files.add(".hyd");
    RunOutput saving = run_all(with_line(TWO_PUMPS, "{HYDRAULICS}", " HYDRAULICS SAVE " + hyd), files);
    ASSERT_EQ(saving.code, 0) << saving.report;

    const std::string &input = files.write(with_line(TWO_PUMPS, "{HYDRAULICS}", " DEMAND MULTIPLIER 0.5"));
    const std::string &report = files.add(".rpt");
    const std::string &own = files.add(".out");
    ASSERT_EQ(AQopen(input.c_str(), report.c_str(), own.c_str()), 0);
    ASSERT_EQ(AQfullhyd(), 0);
    ASSERT_EQ(aq_test::transfer_results(), 0);
    ResultsFile half = read_results(own);
    ASSERT_EQ(AQloadhydfile(hyd.c_str()), 0);
    ASSERT_EQ(AQfullqual(), 0);
    AQclose();
    // The transfer of the loaded file wrote the project's results file anew.
    ResultsFile from_file = read_results(own);
    expect_figures(hand_figures(24, 0.5), half, 1e-4, "own run at half demand");
    expect_figures(hand_figures(24, 1.0), from_file, 1e-4, "loaded file");
}

// A damaged file in use mode still ends the run with error 307 in the report,
// and no energy figures come of it.
TEST(SavedHydraulicsEnergy, AFileCutShortIsError307) {
    TempFiles files;
    const std::string &hyd = files.add(".hyd");
    RunOutput saving = run_all(with_line(TWO_PUMPS, "{HYDRAULICS}", " HYDRAULICS SAVE " + hyd), files);
    ASSERT_EQ(saving.code, 0) << saving.report;
    std::string bytes = read_text(hyd);
    std::ofstream(hyd, std::ios::binary) << bytes.substr(0, bytes.size() * 2 / 3);
    RunOutput use = run_all(with_line(TWO_PUMPS, "{HYDRAULICS}", " HYDRAULICS USE " + hyd), files);
    EXPECT_EQ(use.code, 307);
    EXPECT_NE(use.report.find("File Error 307: cannot read hydraulics file."), std::string::npos) << use.report;
}
