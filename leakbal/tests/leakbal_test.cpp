// The leak-balance procedure, headless: number input, the length allocation
// against a hand-computed table, the calibrated network run again through
// the engine (leak share from the engine's leak analysis and from the
// emitter law by hand), the network changes it writes (every demand category
// replaced or counted, the file's patterns kept behind the day pattern, the
// day run in hourly steps), and the failures:
// missing or unreadable input, nothing to spread, unsolvable hydraulics, an
// unreachable target, plus the command line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "LeakBalance.h"
#include "NetworkEdits.h"
#include "aquora2.h"

namespace {

using leakbal::Outcome;

// A fresh directory per test, removed at the end.
class TempDir {
public:
    TempDir() {
        std::string pattern = ::testing::TempDir() + "leakbal_XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data())) path_ = buffer.data();
    }
    ~TempDir() {
        if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
    }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void write_file(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}
bool exists(const std::string &path) { return std::ifstream(path).good(); }
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
std::string example(const char *name) { return read_file(std::string(AQ_EXAMPLES) + "/" + name); }

leakbal::Files files_in(const TempDir &dir) {
    return leakbal::Files{dir.file("in.inp"), dir.file("in.rpt"), dir.file("out.inp")};
}

leakbal::Settings settings(float consumption, float diameter, float leak_percent) {
    leakbal::Settings s;
    s.consumption = consumption;
    s.diameter = diameter;
    s.leak_percent = leak_percent;
    return s;
}

int node_index(const std::string &id) {
    int i = 0;
    AQnodepos(id.c_str(), &i);
    return i;
}
float node_value(int i, int code) {
    float v = 0.0f;
    AQnodevalue(i, code, &v);
    return v;
}

// Keeps a network open through the toolkit for the length of a scope.
struct Opened {
    int code;
    Opened(const std::string &input, const std::string &report)
        : code(AQopen(input.c_str(), report.c_str(), "")) {}
    ~Opened() {
        AQcloseH();
        AQclose();
    }
};

// The engine's leak run (AQcalcfuga) over a network file's own run: the
// leak share (%) and the mean consumption.
struct LeakRun {
    double percent = 0.0;
    double consumption = 0.0;
};
LeakRun engine_leak_run(const std::string &input, const std::string &report) {
    Opened o(input, report);
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(AQopenH(), 0);
    float fraction = 0.0f, consumption = 0.0f;
    EXPECT_LE(AQcalcfuga(&fraction, &consumption), 100);
    return {fraction * 100.0, consumption};
}
double engine_leak_percent(const std::string &input, const std::string &report) {
    return engine_leak_run(input, report).percent;
}

// The same share by hand: at every solved time the emitter outflow from
// q = C p^x at the pressures the toolkit shows, and the demand from the
// base demands times their pattern's factor for the hour; each solution
// weighted by the step after it.
double hand_leak_percent(const std::string &input, const std::string &report) {
    Opened o(input, report);
    EXPECT_EQ(o.code, 0);
    int nodes = 0, pattern_step = 0;
    float exponent = 0.0f;
    AQobjcount(cntNodes, &nodes);
    AQtimevalue(tpPatternStep, &pattern_step);
    AQoptionvalue(opEmitterExpon, &exponent);
    EXPECT_EQ(AQopenH(), 0);
    EXPECT_EQ(AQinitH(0), 0);
    double leak_volume = 0.0, demand_volume = 0.0, last_leak = 0.0, last_demand = 0.0, elapsed = 0.0;
    int t = 0, step = 0;
    do {
        EXPECT_LE(AQrunH(&t), 100);
        last_leak = last_demand = 0.0;
        for (int j = 1; j <= nodes; ++j) {
            int kind = -1;
            AQnodekind(j, &kind);
            if (kind != nkJunction) continue;
            double p = node_value(j, npPressure);
            if (p > 0.0) last_leak += node_value(j, npEmitter) * std::pow(p, exponent);
            int pattern = static_cast<int>(node_value(j, npPattern));
            int size = 0;
            float factor = 1.0f;
            if (pattern > 0 && AQpatternsize(pattern, &size) == 0 && size > 0)
                AQpatternfactor(pattern, (t / pattern_step) % size + 1, &factor);
            last_demand += node_value(j, npBaseDemand) * factor;
        }
        EXPECT_LE(AQnextH(&step), 100);
        leak_volume += step * last_leak;
        demand_volume += step * last_demand;
        elapsed += step;
    } while (step > 0 && elapsed < 1e7);
    double leak = elapsed > 0 ? leak_volume / elapsed : last_leak;
    double demand = elapsed > 0 ? demand_volume / elapsed : last_demand;
    return 100.0 * leak / (leak + demand);
}

// ---------------------------------------------------------------------------
// Input boxes.

struct NumberCase {
    const char *text;
    bool valid;
    float value;
};

TEST(NumberInput, AcceptsDecimalNumbersWithAPointOnly) {
    const NumberCase cases[] = {
        {"2", true, 2.0f},       {" 2.5 ", true, 2.5f},  {"+3", true, 3.0f},   {"-1", true, -1.0f},
        {"1e2", true, 100.0f},   {".5", true, 0.5f},     {"abc", false, 0},    {"2,5", false, 0},
        {"", false, 0},          {"   ", false, 0},      {"1.5x", false, 0},   {"nan", false, 0},
        {"inf", false, 0},       {"1e999", false, 0},    {"++1", false, 0},    {"4 0", false, 0},
    };
    for (const NumberCase &c : cases) {
        std::optional<float> v = leakbal::parse_number(c.text);
        EXPECT_EQ(v.has_value(), c.valid) << '"' << c.text << '"';
        if (v && c.valid) {
            EXPECT_FLOAT_EQ(*v, c.value) << c.text;
        }
    }
}

TEST(NumberInput, FormatsFiveSignificantDigits) {
    const std::pair<double, const char *> cases[] = {
        {40.0, "40"},
        {2.0, "2"},
        {39.987654, "39.988"},
        {0.000123456, "0.00012346"},
        {123456.0, "1.2346e+05"},
    };
    for (const auto &[value, text] : cases) EXPECT_EQ(leakbal::format_number(value), text) << value;
}

struct SettingsCase {
    const char *consumption, *diameter, *leak;
    const char *message_part;  // empty: accepted
};

TEST(NumberInput, RefusesBoxesThatAreNotUsableNumbers) {
    const SettingsCase cases[] = {
        {"0", "2", "40", ""},
        {"12.5", "0.8", "0", ""},
        {"abc", "2", "40", "Consumo medio: \"abc\" no es un número"},
        {"10", "dos", "40", "Diámetro inicial de tubos para fugas: \"dos\" no es un número"},
        {"10", "2", "40%", "Fugas: \"40%\" no es un número"},
        {"10", "2", "", "Fugas: \"\" no es un número"},
        {"10,5", "2", "40", "use \".\" como separador decimal"},
        {"-1", "2", "40", "Consumo medio: debe ser 0 o mayor"},
        {"10", "0", "40", "debe ser mayor que 0"},
        {"10", "2", "100", "menor que 100"},
        {"10", "2", "-5", "Fugas: debe ser"},
    };
    for (const SettingsCase &c : cases) {
        leakbal::Settings s;
        std::string message = leakbal::read_settings(c.consumption, c.diameter, c.leak, s);
        if (*c.message_part == '\0') EXPECT_EQ(message, "") << c.consumption;
        else EXPECT_NE(message.find(c.message_part), std::string::npos) << message;
    }
    leakbal::Settings s;
    ASSERT_EQ(leakbal::read_settings(" 12.5", "0.8 ", "33", s), "");
    EXPECT_FLOAT_EQ(s.consumption, 12.5f);
    EXPECT_FLOAT_EQ(s.diameter, 0.8f);
    EXPECT_FLOAT_EQ(s.leak_percent, 33.0f);
}

// ---------------------------------------------------------------------------
// Length allocation.

// Pipes between junctions, from and to reservoirs, to a tank, a pump from a
// reservoir, a PRV between junctions and a TCV from a reservoir.
constexpr const char *kAllocationNetwork = R"([JUNCTIONS]
 A  10  1
 B  12  2
 C   8  0.5
 D   9  1.5
[RESERVOIRS]
 R  60
 S  55
[TANKS]
 T  40  3  0  6  10  0
[PIPES]
 P1  R  A  300  150  100
 P2  A  B  400  100  100
 P3  B  T  250  100  100
 P4  B  C  100  100  100
 P5  D  A   60  100  100
 P6  C  S  500  100  100
 P7  R  T  700  100  100
[PUMPS]
 PU  S  D  HEAD  K
[VALVES]
 V1  C  D  100  PRV  30
 V2  S  D  100  TCV  2
[CURVES]
 K  10  20
[OPTIONS]
 UNITS LPS
[END]
)";

TEST(LengthAllocation, MatchesTheHandTable) {
    TempDir dir;
    write_file(dir.file("in.inp"), kAllocationNetwork);
    Opened o(dir.file("in.inp"), dir.file("in.rpt"));
    ASSERT_EQ(o.code, 0);
    leakbal::LengthAllocation a = leakbal::allocate_lengths();
    // A: all of P1 (from R) 300 + half P2 200 + half P5 30 = 530
    // B: half P2 200 + all of P3 (to T) 250 + half P4 50 = 500
    // C: half P4 50 + all of P6 (to S) 500 = 550
    // D: half P5 30 + the pump's length 0; the valves give nothing = 30
    const std::pair<const char *, float> table[] = {{"A", 530.0f}, {"B", 500.0f}, {"C", 550.0f}, {"D", 30.0f}};
    for (const auto &[id, length] : table) EXPECT_FLOAT_EQ(a.node_length[node_index(id)], length) << id;
    for (const char *id : {"R", "S", "T"}) EXPECT_EQ(a.node_length[node_index(id)], 0.0f) << id;
    EXPECT_EQ(a.junctions, 4);
    EXPECT_DOUBLE_EQ(a.total_length, 1610.0);
    EXPECT_NEAR(a.total_base_demand, 5.0, 1e-6);

    // Supply links and the sign that makes flow into the junctions positive;
    // P7 joins two fixed-head nodes and appears with both signs.
    auto link = [](const char *id) {
        int k = 0;
        AQlinkpos(id, &k);
        return k;
    };
    std::vector<std::pair<int, int>> found;
    for (const leakbal::SupplyLink &s : a.supply_links) found.push_back({s.link, s.sign});
    std::vector<std::pair<int, int>> expected = {{link("P1"), +1}, {link("P3"), -1}, {link("P6"), -1},
                                                 {link("P7"), -1}, {link("P7"), +1}, {link("PU"), +1},
                                                 {link("V2"), +1}};
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

TEST(LengthAllocation, TakesAnyNumberOfSupplyLinks) {
    // 150 junctions in a row, each fed by its own reservoir.
    std::ostringstream text;
    text << "[JUNCTIONS]\n";
    for (int i = 1; i <= 150; ++i) text << " J" << i << " 0 0.1\n";
    text << "[RESERVOIRS]\n";
    for (int i = 1; i <= 150; ++i) text << " R" << i << " 30\n";
    text << "[PIPES]\n";
    for (int i = 1; i <= 150; ++i) text << " F" << i << " R" << i << " J" << i << " 1000 50 100\n";
    for (int i = 1; i < 150; ++i) text << " P" << i << " J" << i << " J" << i + 1 << " 100 50 100\n";
    text << "[OPTIONS]\n UNITS LPS\n[END]\n";
    TempDir dir;
    write_file(dir.file("in.inp"), text.str());
    {
        Opened o(dir.file("in.inp"), dir.file("in.rpt"));
        ASSERT_EQ(o.code, 0);
        EXPECT_EQ(leakbal::allocate_lengths().supply_links.size(), 150u);
    }
    leakbal::Result r = leakbal::calibrate(settings(15.0f, 1.0f, 20.0f), files_in(dir));
    ASSERT_EQ(r.outcome, Outcome::Reached) << r.message;
    EXPECT_NEAR(engine_leak_percent(dir.file("out.inp"), dir.file("check.rpt")), 20.0, 0.1);
}

// ---------------------------------------------------------------------------
// Calibration of an example network.

// Pipe length served by each junction of the example town, from its [PIPES]
// (the pump from the lake has no length, the PRV takes none): J1 half of P1;
// J2 half of P1 and P2 and all of P4 to the tank; and so on. Total 17200 ft.
const std::pair<const char *, double> kTownLengths[] = {
    {"J1", 1500}, {"J2", 4250}, {"J3", 3150}, {"J4", 2100},
    {"J5", 2000}, {"J6", 1400}, {"J7", 1300}, {"J8", 1500},
};

TEST(Calibration, ExampleNetworkReachesTheTargetWhenRunAgain) {
    TempDir dir;
    write_file(dir.file("in.inp"), example("town.inp"));
    std::vector<std::pair<float, float>> shown;
    leakbal::Result r = leakbal::calibrate(settings(680.0f, 2.0f, 25.0f), files_in(dir),
                                           [&](float leak, float d) { shown.push_back({leak, d}); });
    ASSERT_EQ(r.outcome, Outcome::Reached) << r.message;
    EXPECT_TRUE(r.output_written);
    EXPECT_EQ(r.message, "");
    EXPECT_NEAR(r.leak_percent, 25.0, 0.1);
    EXPECT_TRUE(exists(dir.file("in.rpt")));

    // The boxes showed the first balance at D0, then the passes, the first
    // of them at D0 + 2, the last the result.
    ASSERT_EQ(shown.size(), static_cast<size_t>(r.passes) + 1);
    EXPECT_EQ(shown[0].second, 2.0f);
    EXPECT_EQ(shown[1].second, 4.0f);
    EXPECT_EQ(shown.back().first, r.leak_percent);
    EXPECT_EQ(shown.back().second, r.diameter);

    // The written network, run again: the leak share by the engine's leak
    // analysis and by hand from the emitter law.
    EXPECT_NEAR(engine_leak_percent(dir.file("out.inp"), dir.file("check.rpt")), 25.0, 0.1);
    EXPECT_NEAR(hand_leak_percent(dir.file("out.inp"), dir.file("check.rpt")), 25.0, 0.1);

    // Demands, pattern, emitters, times and options as the procedure sets them.
    Opened o(dir.file("out.inp"), dir.file("check.rpt"));
    ASSERT_EQ(o.code, 0);
    char id[32] = {};
    AQpatternname(1, id);
    EXPECT_STREQ(id, "PDIA");
    // The file's own pattern DAY stays, after the day pattern.
    int count = 0, size = 0, day_index = 0;
    AQobjcount(cntPatterns, &count);
    AQpatternsize(1, &size);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(size, 24);
    EXPECT_EQ(AQpatternpos("DAY", &day_index), 0);
    EXPECT_EQ(day_index, 2);
    const float day[24] = {0.5, 0.5, 0.5, 0.5, 0.5, 0.7, 0.9, 1.1, 1.3, 1.5, 1.5, 1.5,
                           1.5, 1.5, 1.4, 1.4, 1.3, 1.2, 1.1, 1.0, 0.9, 0.8, 0.6, 0.5};
    for (int h = 1; h <= 24; ++h) {
        float m = 0.0f;
        AQpatternfactor(1, h, &m);
        EXPECT_FLOAT_EQ(m, day[h - 1]) << h;
    }
    const std::pair<int, int> times[] = {{tpDuration, 86400}, {tpHydStep, 3600}, {tpPatternStep, 3600},
                                         {tpReportStep, 3600}, {tpReportStart, 0}};
    for (const auto &[code, value] : times) {
        int v = -1;
        AQtimevalue(code, &v);
        EXPECT_EQ(v, value) << code;
    }
    float trials = 0.0f, exponent = 0.0f;
    AQoptionvalue(opTrials, &trials);
    AQoptionvalue(opEmitterExpon, &exponent);
    EXPECT_EQ(trials, 1000.0f);
    EXPECT_FLOAT_EQ(exponent, 0.5f);
    // Base demand = length share x 680 gpm; emitter = 0.004919879 d^2 with
    // d^2 = 8 junctions x D^2 x length share, D the diameter found.
    const double d2 = static_cast<double>(r.diameter) * r.diameter;
    for (const auto &[junction, length] : kTownLengths) {
        int j = node_index(junction);
        double share = length / 17200.0;
        EXPECT_NEAR(node_value(j, npBaseDemand), share * 680.0, 1e-4) << junction;
        EXPECT_EQ(node_value(j, npPattern), 1.0f) << junction;
        EXPECT_NEAR(node_value(j, npEmitter), 0.004919879 * 8.0 * d2 * share, 1e-4) << junction;
    }
}

TEST(Calibration, KeepsAPatternOneThatIsAlreadyPdia) {
    // Two junctions on a gravity main, with pattern 1 named PDIA of three
    // factors and a second pattern.
    constexpr const char *text = R"([JUNCTIONS]
 A  10  1  PDIA
 B  12  1  OTHER
[RESERVOIRS]
 R  60
[PIPES]
 P1  R  A  800  150  100
 P2  A  B  600  100  100
[PATTERNS]
 PDIA   0.5  1.0  2.0
 OTHER  1.0  3.0
[OPTIONS]
 UNITS LPS
 PRESSURE METERS
[END]
)";
    TempDir dir;
    write_file(dir.file("in.inp"), text);
    leakbal::Result r = leakbal::calibrate(settings(4.0f, 1.0f, 30.0f), files_in(dir));
    ASSERT_EQ(r.outcome, Outcome::Reached) << r.message;
    Opened o(dir.file("out.inp"), dir.file("check.rpt"));
    ASSERT_EQ(o.code, 0);
    int index = 0, size = 0;
    ASSERT_EQ(AQpatternpos("PDIA", &index), 0);
    EXPECT_EQ(index, 1);
    AQpatternsize(1, &size);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(AQpatternpos("OTHER", &index), 0);
    AQcloseH();
    AQclose();
    // Its own pattern drives the balance: the share still holds when run again.
    EXPECT_NEAR(engine_leak_percent(dir.file("out.inp"), dir.file("check.rpt")), 30.0, 0.1);
}

// Consumption 0: the file's own demands, pattern, emitters, times and options.
constexpr const char *kOwnDemands = R"([JUNCTIONS]
 A  10  2.0  P
 B  15  1.0  P
 C   5  1.5  P
[RESERVOIRS]
 R  50
[PIPES]
 P1  R  A  500  150  100
 P2  A  B  400  100  100
 P3  A  C  300  100  100
[EMITTERS]
 A  0.10
 B  0.20
 C  0.05
[PATTERNS]
 P  0.8  1.2
[TIMES]
 DURATION  6:00
 HYDRAULIC TIMESTEP  1:00
 PATTERN TIMESTEP  2:00
[OPTIONS]
 UNITS LPS
 PRESSURE METERS
 EMITTER EXPONENT 0.6
[END]
)";

TEST(Calibration, WithoutConsumptionKeepsTheFilesOwnData) {
    TempDir dir;
    write_file(dir.file("in.inp"), kOwnDemands);
    leakbal::Result r = leakbal::calibrate(settings(0.0f, 2.0f, 15.0f), files_in(dir));
    ASSERT_EQ(r.outcome, Outcome::Reached) << r.message;
    EXPECT_NEAR(engine_leak_percent(dir.file("out.inp"), dir.file("check.rpt")), 15.0, 0.1);
    EXPECT_NEAR(hand_leak_percent(dir.file("out.inp"), dir.file("check.rpt")), 15.0, 0.1);

    Opened o(dir.file("out.inp"), dir.file("check.rpt"));
    ASSERT_EQ(o.code, 0);
    const std::pair<const char *, float> demands[] = {{"A", 2.0f}, {"B", 1.0f}, {"C", 1.5f}};
    for (const auto &[id, base] : demands) EXPECT_NEAR(node_value(node_index(id), npBaseDemand), base, 1e-5);
    int duration = 0, pattern_step = 0;
    AQtimevalue(tpDuration, &duration);
    AQtimevalue(tpPatternStep, &pattern_step);
    EXPECT_EQ(duration, 6 * 3600);
    EXPECT_EQ(pattern_step, 7200);
    float exponent = 0.0f;
    AQoptionvalue(opEmitterExpon, &exponent);
    EXPECT_NEAR(exponent, 0.6f, 1e-6);
    char id[32] = {};
    AQpatternname(1, id);
    EXPECT_STREQ(id, "P");
    // Every emitter scaled by the same diameter ratio: the ratios between
    // the coefficients stay 0.1 : 0.2 : 0.05.
    double a = node_value(node_index("A"), npEmitter);
    EXPECT_NEAR(node_value(node_index("B"), npEmitter) / a, 2.0, 1e-3);
    EXPECT_NEAR(node_value(node_index("C"), npEmitter) / a, 0.5, 1e-3);
}

TEST(Calibration, ZeroDurationUsesTheSingleSolution) {
    std::string text = kOwnDemands;
    text.replace(text.find(" DURATION  6:00\n"), 16, "");
    TempDir dir;
    write_file(dir.file("in.inp"), text);
    {
        // One balance: the one solution at time 0, factor 0.8 of pattern P:
        // consumption (2 + 1 + 1.5) x 0.8 = 3.6 L/s, the leak what the
        // emitters let out at that solution by hand.
        Opened o(dir.file("in.inp"), dir.file("in.rpt"));
        ASSERT_EQ(o.code, 0);
        leakbal::LengthAllocation a = leakbal::allocate_lengths();
        ASSERT_EQ(AQopenH(), 0);
        leakbal::Balance b = leakbal::leak_balance();
        ASSERT_EQ(b.code, 0);
        double leak = 0.0;
        for (const char *id : {"A", "B", "C"}) {
            int j = node_index(id);
            leak += node_value(j, npEmitter) * std::pow(node_value(j, npPressure), 0.6);
        }
        EXPECT_NEAR(b.consumed, 3.6, 1e-5);
        EXPECT_NEAR(b.leak_flow, leak, 1e-3 * leak);
        EXPECT_NEAR(b.leak_fraction, leak / (leak + 3.6), 1e-4);
    }
    leakbal::Result r = leakbal::calibrate(settings(0.0f, 2.0f, 15.0f), files_in(dir));
    ASSERT_EQ(r.outcome, Outcome::Reached) << r.message;
    EXPECT_TRUE(std::isfinite(r.leak_percent));
    EXPECT_NEAR(engine_leak_percent(dir.file("out.inp"), dir.file("check.rpt")), 15.0, 0.1);
}

TEST(Calibration, SupplyThroughAValveFromAReservoirIsCounted) {
    constexpr const char *text = R"([JUNCTIONS]
 A  10  0
 B  12  0
[RESERVOIRS]
 R  60
[PIPES]
 P1  A  B  600  100  100
[VALVES]
 V1  R  A  150  TCV  1
[OPTIONS]
 UNITS LPS
 PRESSURE METERS
[END]
)";
    TempDir dir;
    write_file(dir.file("in.inp"), text);
    leakbal::Result r = leakbal::calibrate(settings(3.0f, 1.0f, 20.0f), files_in(dir));
    ASSERT_EQ(r.outcome, Outcome::Reached) << r.message;
    EXPECT_NEAR(engine_leak_percent(dir.file("out.inp"), dir.file("check.rpt")), 20.0, 0.1);
}

TEST(Calibration, StopsAtThePassBoundWithAMessage) {
    TempDir dir;
    write_file(dir.file("in.inp"), example("town.inp"));
    leakbal::Result r = leakbal::calibrate(settings(680.0f, 2.0f, 25.0f), files_in(dir), {}, 1);
    EXPECT_EQ(r.outcome, Outcome::PassLimit);
    EXPECT_EQ(r.passes, 1);
    EXPECT_EQ(r.diameter, 4.0f);
    EXPECT_NE(r.message.find("1 pasadas"), std::string::npos) << r.message;
    // The network of the last pass is still written.
    EXPECT_TRUE(r.output_written);
    EXPECT_TRUE(exists(dir.file("out.inp")));
}

TEST(Calibration, ALeakThatDoesNotFollowTheDiameterEndsTheCalibration) {
    // Consumption 0 and no emitters in the file: there is no leak to scale.
    std::string text = kOwnDemands;
    const std::string emitters = "[EMITTERS]\n A  0.10\n B  0.20\n C  0.05\n";
    text.replace(text.find(emitters), emitters.size(), "");
    TempDir dir;
    write_file(dir.file("in.inp"), text);
    leakbal::Result r = leakbal::calibrate(settings(0.0f, 2.0f, 15.0f), files_in(dir));
    EXPECT_EQ(r.outcome, Outcome::Unreachable);
    EXPECT_EQ(r.passes, 1);
    EXPECT_NEAR(r.leak_percent, 0.0, 1e-3);
    EXPECT_NE(r.message.find("las fugas ya no cambian con el diámetro"), std::string::npos) << r.message;
    EXPECT_TRUE(r.output_written);
}

TEST(Calibration, ATargetBeyondWhatThePipesCanCarryEnds) {
    // Nearly all of the supply as leak: the pipes limit the leak long before.
    TempDir dir;
    write_file(dir.file("in.inp"), read_file(LEAKBAL_FIXTURES "/valley.inp"));
    leakbal::Result r = leakbal::calibrate(settings(6.0f, 1.5f, 99.9f), files_in(dir));
    EXPECT_NE(r.outcome, Outcome::Reached);
    EXPECT_TRUE(r.outcome == Outcome::Unreachable || r.outcome == Outcome::PassLimit);
    EXPECT_LE(r.passes, leakbal::MAX_PASSES);
    EXPECT_TRUE(std::isfinite(r.diameter));
    EXPECT_TRUE(std::isfinite(r.leak_percent));
    EXPECT_FALSE(r.message.empty());
    EXPECT_TRUE(r.output_written);
}

// ---------------------------------------------------------------------------
// Junctions with several demand categories.

// Five junctions fed from a reservoir, each with two demand categories on
// their own patterns (the [DEMANDS] lines replace the junction lines'
// demands), and the file's steps at five minutes. Bases 1st + 2nd category:
// 0.5 + 1.0, 0.8 + 0.4, 0.3 + 0.6, 0.6 + 0.6, 0.4 + 0.2 L/s, so 2.6 on PA
// and 2.8 on PB.
constexpr const char *kCategories = R"([JUNCTIONS]
 A  20  9
 B  18  9
 C  15  9
 D  12  9
 E  10  9
[RESERVOIRS]
 R  80
[PIPES]
 P1  R  A  500  200  110
 P2  A  B  400  150  110
 P3  B  C  300  150  110
 P4  A  D  450  150  110
 P5  D  E  350  100  110
 P6  C  E  600  100  110
[DEMANDS]
 A  0.5  PA
 A  1.0  PB
 B  0.8  PA
 B  0.4  PB
 C  0.3  PA
 C  0.6  PB
 D  0.6  PA
 D  0.6  PB
 E  0.4  PA
 E  0.2  PB
[PATTERNS]
 PA  0.5  1.5
 PB  0.4  0.8  1.5
[TIMES]
 DURATION  24:00
 HYDRAULIC TIMESTEP  0:05
 PATTERN TIMESTEP  0:05
 REPORT TIMESTEP  0:05
[OPTIONS]
 UNITS LPS
 PRESSURE METERS
[END]
)";

// Mean of the day pattern over a day of hourly periods: 24.2 / 24.
constexpr double kDayMean = 24.2 / 24.0;

TEST(DemandCategories, AConsumptionReplacesEveryCategoryAndTheEngineAgrees) {
    for (float target : {5.0f, 20.0f, 40.0f}) {
        TempDir dir;
        write_file(dir.file("in.inp"), kCategories);
        leakbal::Result r = leakbal::calibrate(settings(12.0f, 1.0f, target), files_in(dir));
        ASSERT_EQ(r.outcome, Outcome::Reached) << target << ": " << r.message;
        EXPECT_NEAR(r.leak_percent, target, 0.1);
        // The engine's leak run on the written network: the same share, and
        // only the given consumption on the day pattern (no category left
        // behind beside it).
        LeakRun run = engine_leak_run(dir.file("out.inp"), dir.file("check.rpt"));
        EXPECT_NEAR(run.percent, r.leak_percent, 0.1) << target;
        EXPECT_NEAR(run.consumption, 12.0 * kDayMean, 1e-3) << target;
    }
}

TEST(DemandCategories, WithoutConsumptionEveryCategoryIsConsumption) {
    TempDir dir;
    // The junction lines without demand, as written networks have them: all
    // the demand is in the [DEMANDS] lines, beside a category of 0 each.
    std::string text = kCategories;
    for (size_t at = text.find("  9\n"); at != std::string::npos; at = text.find("  9\n", at))
        text.erase(at, 3);
    text.replace(text.find("[END]"), 5, "[EMITTERS]\n A 0.1\n B 0.1\n C 0.1\n D 0.1\n E 0.1\n[END]");
    write_file(dir.file("in.inp"), text);
    leakbal::Result r = leakbal::calibrate(settings(0.0f, 1.0f, 20.0f), files_in(dir));
    ASSERT_EQ(r.outcome, Outcome::Reached) << r.message;
    // The file's own five-minute day: 288 periods, so PA averages
    // (0.5 + 1.5) / 2 = 1 and PB (0.4 + 0.8 + 1.5) / 3 = 0.9; the
    // consumption is 2.6 x 1 + 2.8 x 0.9 = 5.12 L/s.
    LeakRun run = engine_leak_run(dir.file("out.inp"), dir.file("check.rpt"));
    EXPECT_NEAR(run.consumption, 5.12, 1e-3);
    EXPECT_NEAR(run.percent, r.leak_percent, 0.1);
    EXPECT_NEAR(run.percent, 20.0, 0.1);
}

TEST(DemandCategories, TheCalibrationRunsADayInHourSteps) {
    TempDir dir;
    write_file(dir.file("in.inp"), kCategories);
    leakbal::Result r = leakbal::calibrate(settings(12.0f, 1.0f, 20.0f), files_in(dir));
    ASSERT_EQ(r.outcome, Outcome::Reached) << r.message;
    Opened o(dir.file("out.inp"), dir.file("check.rpt"));
    ASSERT_EQ(o.code, 0);
    for (int code : {tpHydStep, tpPatternStep, tpReportStep}) {
        int v = 0;
        AQtimevalue(code, &v);
        EXPECT_EQ(v, 3600) << code;
    }
    // No tank and no control: a solution at every hour from 0:00 to 24:00.
    ASSERT_EQ(AQopenH(), 0);
    ASSERT_EQ(AQinitH(0), 0);
    std::vector<int> times;
    int t = 0, step = 0;
    do {
        ASSERT_LE(AQrunH(&t), 100);
        times.push_back(t);
        ASSERT_LE(AQnextH(&step), 100);
    } while (step > 0 && times.size() < 1000);
    std::vector<int> hours;
    for (int h = 0; h <= 24; ++h) hours.push_back(h * 3600);
    EXPECT_EQ(times, hours);
}

// ---------------------------------------------------------------------------
// Patterns kept through the day pattern.

// Demands on patterns 1, 2 and 3 (J2 on two of them, J4 on none), the
// upper reservoir's head on pattern 3 and the pump's speed on pattern 2;
// THIRD is the third pattern's ID.
std::string patterns_network(const std::string &third) {
    std::string text = R"([JUNCTIONS]
 J1  12  2.0  PA
 J2  10  1.5  PB
 J3  15  1.0  THIRD
 J4  11  0.8
[RESERVOIRS]
 R1  70  THIRD
 R2  20
[PIPES]
 P1  R1  J1  600  200  110
 P2  J1  J2  400  150  110
 P3  J2  J3  300  100  110
 P4  J1  J3  500  100  110
 P5  J3  J4  200  100  110
[PUMPS]
 PU  R2  J2  HEAD  K
[CURVES]
 K  5  45
[DEMANDS]
 J2  1.5  PB
 J2  0.5  THIRD
[PATTERNS]
 PA     0.5  1.0  1.5  1.0
 PB     1.0  0.0  1.0
 THIRD  0.9  1.0  1.1  1.05  0.95  1.0
[TIMES]
 DURATION  24:00
 HYDRAULIC TIMESTEP  1:00
 PATTERN TIMESTEP  1:00
[OPTIONS]
 UNITS LPS
 PRESSURE METERS
[END]
)";
    for (size_t at = text.find("THIRD"); at != std::string::npos; at = text.find("THIRD", at + third.size()))
        text.replace(at, 5, third);
    return text;
}

// What a run of a network file shows at each solved time: the time, every
// node's demand and head, every link's flow.
std::vector<std::vector<double>> hourly_state(const std::string &input, const std::string &report) {
    Opened o(input, report);
    EXPECT_EQ(o.code, 0);
    int nodes = 0, links = 0;
    AQobjcount(cntNodes, &nodes);
    AQobjcount(cntLinks, &links);
    EXPECT_EQ(AQopenH(), 0);
    EXPECT_EQ(AQinitH(0), 0);
    std::vector<std::vector<double>> states;
    int t = 0, step = 0;
    do {
        EXPECT_LE(AQrunH(&t), 100);
        std::vector<double> state{static_cast<double>(t)};
        for (int i = 1; i <= nodes; ++i) {
            state.push_back(node_value(i, npDemand));
            state.push_back(node_value(i, npHead));
        }
        for (int k = 1; k <= links; ++k) {
            float q = 0.0f;
            AQlinkvalue(k, lpFlow, &q);
            state.push_back(q);
        }
        states.push_back(state);
        EXPECT_LE(AQnextH(&step), 100);
    } while (step > 0 && states.size() < 1000);
    return states;
}

void expect_same_states(const std::vector<std::vector<double>> &a, const std::vector<std::vector<double>> &b,
                        const std::string &what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t s = 0; s < a.size(); ++s) {
        ASSERT_EQ(a[s].size(), b[s].size()) << what;
        // The first value that differs at each time is enough to show.
        for (size_t v = 0; v < a[s].size(); ++v) {
            const double tolerance = 1e-3 * std::max(1.0, std::fabs(a[s][v]));
            EXPECT_NEAR(a[s][v], b[s][v], tolerance) << what << ": time " << a[s][0] << ", value " << v;
            if (std::fabs(a[s][v] - b[s][v]) > tolerance) break;
        }
    }
}

TEST(DayPattern, KeepsEveryPatternReferenceThroughTheRenumbering) {
    // The day pattern new in front; or a later pattern of that name moved to
    // the front with its own multipliers.
    for (const std::string third : {"PC", "PDIA"}) {
        TempDir dir;
        write_file(dir.file("in.inp"), patterns_network(third));
        {
            Opened o(dir.file("in.inp"), dir.file("in.rpt"));
            ASSERT_EQ(o.code, 0);
            ASSERT_EQ(leakbal::install_day_pattern("PDIA"), 0);
            ASSERT_EQ(AQwriteinput(dir.file("out.inp").c_str()), 0);
        }
        // Written and read again: the same demands, heads and flows every hour.
        expect_same_states(hourly_state(dir.file("in.inp"), dir.file("a.rpt")),
                           hourly_state(dir.file("out.inp"), dir.file("b.rpt")), third);

        Opened o(dir.file("out.inp"), dir.file("check.rpt"));
        ASSERT_EQ(o.code, 0);
        std::vector<std::string> ids;
        int count = 0;
        AQobjcount(cntPatterns, &count);
        for (int i = 1; i <= count; ++i) {
            char id[32] = {};
            AQpatternname(i, id);
            ids.push_back(id);
        }
        std::vector<std::string> expected = {"PDIA", "PA", "PB", "PC"};
        if (third == "PDIA") expected = {"PDIA", "PA", "PB"};
        EXPECT_EQ(ids, expected);
        int size = 0;
        AQpatternsize(1, &size);
        EXPECT_EQ(size, third == "PDIA" ? 6 : 24) << third;
    }
}

TEST(DayPattern, TheCalibratedNetworkKeepsTheFilesPatterns) {
    // With a consumption every demand is on the day pattern; the reservoir
    // still follows its own pattern in the written network.
    TempDir dir;
    write_file(dir.file("in.inp"), patterns_network("PC"));
    leakbal::Result r = leakbal::calibrate(settings(5.0f, 1.0f, 20.0f), files_in(dir));
    ASSERT_EQ(r.outcome, Outcome::Reached) << r.message;
    EXPECT_NEAR(engine_leak_percent(dir.file("out.inp"), dir.file("check.rpt")), 20.0, 0.1);

    size_t r1 = 0;
    {
        Opened o(dir.file("out.inp"), dir.file("check.rpt"));
        ASSERT_EQ(o.code, 0);
        r1 = static_cast<size_t>(node_index("R1"));
    }
    // 70 m x 0.9, 1.0, 1.1, 1.05, 0.95, 1.0, four times over the day; a
    // state holds the time, then demand and head of each node.
    const double third[6] = {0.9, 1.0, 1.1, 1.05, 0.95, 1.0};
    std::vector<std::vector<double>> states = hourly_state(dir.file("out.inp"), dir.file("check.rpt"));
    ASSERT_EQ(states.size(), 25u);
    for (size_t h = 0; h < states.size(); ++h)
        EXPECT_NEAR(states[h][2 * r1], 70.0 * third[h % 6], 1e-3) << h;
}

// ---------------------------------------------------------------------------
// Failures that write no output.

struct FailureCase {
    const char *name;
    const char *input;  // nullptr: no input file at all
    float consumption;
    Outcome outcome;
    const char *message_part;
};

// Both junctions cut off from the reservoir by closed pipes, with demands
// and nothing to feed them.
constexpr const char *kClosedBranch = R"([JUNCTIONS]
 A  10  1
 B  12  1
[RESERVOIRS]
 R  60
[PIPES]
 P1  R  A  500  150  100  0  CLOSED
 P2  A  B  400  100  100  0  CLOSED
[OPTIONS]
 UNITS LPS
[END]
)";

constexpr const char *kValvesOnly = R"([JUNCTIONS]
 A  10  1
[RESERVOIRS]
 R  60
[VALVES]
 V1  R  A  150  TCV  1
[END]
)";

constexpr const char *kNoDemand = R"([JUNCTIONS]
 A  10  0
[RESERVOIRS]
 R  60
[PIPES]
 P1  R  A  500  150  100
[END]
)";

class Failures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(Failures, GiveAMessageAndNoOutput) {
    const FailureCase &c = GetParam();
    TempDir dir;
    if (c.input) write_file(dir.file("in.inp"), c.input);
    leakbal::Result r = leakbal::calibrate(settings(c.consumption, 2.0f, 30.0f), files_in(dir));
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_NE(r.message.find(c.message_part), std::string::npos) << r.message;
    EXPECT_FALSE(r.output_written);
    EXPECT_FALSE(exists(dir.file("out.inp")));
    // The engine is left closed.
    int count = 0;
    EXPECT_EQ(AQobjcount(cntNodes, &count), 102);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Failures,
    ::testing::Values(
        FailureCase{"MissingInput", nullptr, 10.0f, Outcome::InputUnreadable,
                    "No se puede leer el archivo de entrada"},
        FailureCase{"UnreadableInput", "[JUNCTIONS]\n A ten\n[PIPES]\n X\n", 10.0f, Outcome::InputUnreadable,
                    "in.rpt"},
        FailureCase{"BinaryInput", "\x01\x02\xff\xfe[[[\n\x00\x00", 10.0f, Outcome::InputUnreadable,
                    "No se puede leer"},
        FailureCase{"NoPipeAtAJunction", kValvesOnly, 10.0f, Outcome::NothingToSpread,
                    "no se puede repartir el consumo"},
        FailureCase{"NoConsumptionAnywhere", kNoDemand, 0.0f, Outcome::NothingToSpread,
                    "indique el consumo medio"},
        FailureCase{"UnsolvableHydraulics", kClosedBranch, 0.0f, Outcome::HydraulicsFailed,
                    "System Error 110"}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

TEST(FailureMessages, AnOutputThatCannotBeWrittenIsReported) {
    TempDir dir;
    write_file(dir.file("in.inp"), example("town.inp"));
    leakbal::Files files = files_in(dir);
    files.output = dir.file("no/such/dir/out.inp");
    leakbal::Result r = leakbal::calibrate(settings(680.0f, 2.0f, 25.0f), files);
    EXPECT_EQ(r.outcome, Outcome::OutputFailed);
    EXPECT_FALSE(r.output_written);
    EXPECT_NE(r.message.find("No se puede escribir el archivo de salida " + files.output), std::string::npos)
        << r.message;
    int count = 0;
    EXPECT_EQ(AQobjcount(cntNodes, &count), 102);
}

TEST(FailureMessages, MissingInputNamesTheFile) {
    TempDir dir;
    leakbal::Result r = leakbal::calibrate(settings(10.0f, 2.0f, 30.0f), files_in(dir));
    EXPECT_NE(r.message.find(dir.file("in.inp")), std::string::npos) << r.message;
    EXPECT_NE(r.message.find("302"), std::string::npos) << r.message;
}

// ---------------------------------------------------------------------------
// Command line.

struct CommandLine {
    int status;
    std::string out, err;
};

CommandLine run(const std::vector<std::string> &args) {
    std::ostringstream out, err;
    int status = leakbal::run_command_line(args, out, err);
    return {status, out.str(), err.str()};
}

TEST(CommandLineForm, PrintsTheShareAndDiameterReached) {
    TempDir dir;
    write_file(dir.file("town.inp"), example("town.inp"));
    CommandLine c = run({"--consumption", "680", "--diameter", "2", "--leak", "25",  //
                         "--in", dir.file("town.inp"), "--out", dir.file("calibrated.inp")});
    ASSERT_EQ(c.status, 0) << c.err;
    size_t at = c.out.find("Fugas calculadas: ");
    ASSERT_NE(at, std::string::npos) << c.out;
    double percent = std::atof(c.out.c_str() + at + 18);
    EXPECT_NEAR(percent, 25.0, 0.1);
    EXPECT_NE(c.out.find("Diámetro medio calculado: "), std::string::npos);
    EXPECT_TRUE(exists(dir.file("calibrated.inp")));
    EXPECT_TRUE(exists(dir.file("town.rpt")));  // the report beside the input
    EXPECT_NEAR(engine_leak_percent(dir.file("calibrated.inp"), dir.file("check.rpt")), 25.0, 0.1);
}

TEST(CommandLineForm, RefusesBadArgumentsAndInput) {
    TempDir dir;
    const std::string missing = dir.file("none.inp");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char *err_part;
    };
    const Case cases[] = {
        {{"--consumption", "10", "--diameter", "2"}, 2, "uso: leakbal"},
        {{"--consumption", "abc", "--diameter", "2", "--leak", "40"}, 2, "no es un número"},
        {{"--consumption", "10", "--diameter", "2", "--leak"}, 2, "Falta el valor de --leak"},
        {{"--consumption", "10", "--diameter", "2", "--leak", "40", "--bogus", "1"}, 2, "Opción desconocida"},
        {{"--consumption", "10", "--diameter", "2", "--leak", "40", "--in", missing, "--out", dir.file("o.inp")},
         1, "No se puede leer el archivo de entrada"},
    };
    for (const Case &c : cases) {
        CommandLine r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[1];
        EXPECT_NE(r.err.find(c.err_part), std::string::npos) << r.err;
    }
    EXPECT_FALSE(exists(dir.file("o.inp")));
}

TEST(CommandLineForm, ReportNameFollowsTheInput) {
    EXPECT_EQ(leakbal::report_name_for("in.inp"), "in.rpt");
    EXPECT_EQ(leakbal::report_name_for("/a.b/net"), "/a.b/net.rpt");
    EXPECT_EQ(leakbal::report_name_for("dir/x.rpt"), "dir/x.rpt.rpt");
}

}  // namespace
