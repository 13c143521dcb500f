// Water quality: transport, mixing, reactions, sources, age and trace,
// checked against physics: the mass balance of whole runs, analytical
// solutions of reactions in plug flow, travel times, flow shares, and the
// exact solutions of the tank mixing models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "aquora2.h"
#include "project.h"
#include "quality.h"
#include "quality_transport.h"
#include "support/inp_fixture.h"
#include "support/net_builder.h"
#include "support/results_reader.h"

namespace {

using aq::Project;

constexpr double SECONDS_PER_DAY = 86400.0;
constexpr double CFS_PER_GPM = 1.0 / 448.831;
constexpr double LITRES_PER_FT3 = 28.3168;
constexpr double LITRES_PER_GALLON = 3.78541;

std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string example(const std::string &name) { return read_text(std::string(AQ_EXAMPLES) + "/" + name); }

// The text with `lines` put at the start of `section` (a new section before
// [END] when the text has none).
std::string with_lines(std::string text, const std::string &section, const std::string &lines) {
    size_t at = text.find(section + "\n");
    if (at == std::string::npos) {
        size_t end = text.find("[END]");
        if (end == std::string::npos) end = text.size();
        text.insert(end, section + "\n" + lines + "\n");
    } else {
        text.insert(at + section.size() + 1, lines);
    }
    return text;
}

std::string replaced(std::string text, const std::string &from, const std::string &to) {
    size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Removes its files when the test ends.
struct TempFiles {
    std::vector<std::string> names;
    std::string add(const std::string &suffix) {
        names.push_back(aq_test::temp_file(suffix));
        return names.back();
    }
    ~TempFiles() {
        for (const std::string &n : names) std::remove(n.c_str());
    }
};

// A whole run of an input text driven through the toolkit: the hydraulics
// with their steps saved, then the quality pass with AQrunQ / AQnextQ. The
// quality pass stays open until the run is destroyed, so that its state can
// be examined.
class QualityRun {
public:
    explicit QualityRun(const std::string &text) {
        input_ = files_.add(".inp");
        report_ = files_.add(".rpt");
        results_ = files_.add(".out");
        std::ofstream(input_, std::ios::binary) << text;
        code = AQopen(input_.c_str(), report_.c_str(), results_.c_str());
        if (code) return;
        code = AQfullhyd();
        if (code > 100) return;
        code = AQopenQ();
        if (code) return;
        code = AQinitQ(1);
    }
    ~QualityRun() {
        AQcloseQ();
        AQclose();
    }
    QualityRun(const QualityRun &) = delete;
    QualityRun &operator=(const QualityRun &) = delete;

    // Runs the quality pass to its end; `at_hydraulic_time` is called after
    // each AQrunQ with the time it returned.
    bool run(const std::function<void(int)> &at_hydraulic_time = {}) {
        if (code > 100) return false;
        int t = 0, step = 0;
        do {
            code = AQrunQ(&t);
            if (code > 100) return false;
            if (at_hydraulic_time) at_hydraulic_time(t);
            code = AQnextQ(&step);
            if (code > 100) return false;
        } while (step > 0);
        return true;
    }

    Project &p() { return aq::the_project(); }
    int node(const std::string &id) const { return aq::find_node(aq::the_project(), id); }
    int link(const std::string &id) const { return aq::find_link(aq::the_project(), id); }
    // Node quality in the project's units.
    double quality(const std::string &id) const {
        float v = -1.0f;
        AQnodevalue(node(id), npQuality, &v);
        return v;
    }
    // The results file, finished at the end of the run.
    aq_test::ResultsFile results() const { return aq_test::read_results(results_); }

    int code = 0;

private:
    TempFiles files_;
    std::string input_, report_, results_;
};

// ---------------------------------------------------------------------------
// Mass balance of whole runs: what the sources put in and what the network
// held at the start equals what left with the demands, what it holds at the
// end and what reacted. The source and reaction totals are those of the
// results file's epilog (rates per hour times the hours of the run).

struct BalanceCase {
    const char *name;
    std::function<std::string()> text;
    double growth_sign;   // -1 when the reactions remove mass, +1 when they add it
    const char *source;   // the reservoir with a concentration source ("" for none)
    double strength;      // its mg/L
};

class MassBalance : public ::testing::TestWithParam<BalanceCase> {};

TEST_P(MassBalance, SourcesAndStorageEqualOutflowStorageAndReactions) {
    const std::string text = GetParam().text();
    if (text.empty()) GTEST_SKIP() << "network not present";
    QualityRun run(text);
    ASSERT_EQ(run.code, 0);
    Project &p = run.p();
    ASSERT_EQ(p.opt.quality_type, aq::QUAL_CHEM);
    ASSERT_EQ(p.opt.report_start, 0);
    double stored_start = -1.0, stored_end = -1.0;
    int t0 = -1;
    ASSERT_TRUE(run.run([&](int t) {
        if (t == 0 && t0 < 0) {
            t0 = 0;
            stored_start = aq::stored_mass(p);
        }
    }));
    stored_end = aq::stored_mass(p);
    const double outflow = p.qual.mass_outflow;
    aq_test::ResultsFile r = run.results();
    ASSERT_TRUE(r.ok) << r.problem;
    const double hours = r.duration / 3600.0;
    const double source = r.source_rate * hours;
    const double reacted = (r.bulk_rate + r.wall_rate + r.tank_rate) * hours;
    ASSERT_GT(source + reacted, 0.0);
    if (*GetParam().source) {
        // The source total against the reservoir's outflow in the saved
        // hydraulic steps.
        TempFiles files;
        const std::string hyd = files.add(".hyd");
        ASSERT_EQ(AQcopyhydfile(hyd.c_str()), 0);
        aq_test::HydraulicsFile h = aq_test::read_hydraulics(hyd);
        ASSERT_TRUE(h.ok) << h.problem;
        const size_t node = static_cast<size_t>(run.node(GetParam().source));
        double volume = 0.0;
        for (const aq_test::HydStep &step : h.steps) volume += std::max(0.0f, -step.demand[node]) * step.next_step;
        EXPECT_NEAR(source, volume * GetParam().strength * LITRES_PER_FT3, 1e-4 * source);
    }
    const double in = stored_start + source + (GetParam().growth_sign > 0 ? reacted : 0.0);
    const double out = outflow + stored_end + (GetParam().growth_sign < 0 ? reacted : 0.0);
    EXPECT_NEAR(out / in, 1.0, 0.01);
}

std::string hillside_chlorine() {
    std::string text = replaced(example("hillside_si.inp"), " QUALITY           AGE", " QUALITY  Chlorine mg/L");
    text = with_lines(text, "[SOURCES]", " SPRING CONCEN 1.0\n");
    return with_lines(text, "[REACTIONS]", " GLOBAL BULK -0.6\n GLOBAL WALL -0.3\n TANK BTANK -0.2\n");
}

std::string rules_chlorine(const std::string &t1_model, const std::string &t2_model) {
    std::string text = with_lines(example("rules_demo.inp"), "[OPTIONS]", " QUALITY Chlorine mg/L\n");
    text = with_lines(text, "[SOURCES]", " R1 CONCEN 1.0\n");
    text = with_lines(text, "[MIXING]", " T1 " + t1_model + "\n T2 " + t2_model + "\n");
    return with_lines(text, "[REACTIONS]", " GLOBAL BULK -0.5\n GLOBAL WALL -0.2\n");
}

std::string town_with(const std::string &mixing) { return with_lines(example("town.inp"), "[MIXING]", mixing); }

// Two loops of kilometre mains joined through pipes of 2.5 to 6 m, which
// pass many times their volume in one 5-minute quality step.
std::string short_and_long_pipes() { return read_text(std::string(AQ_FIXTURES) + "/short_long_loops.inp"); }

// The published Richmond network (pipes from a few metres to kilometres,
// six small tanks that fill and empty, seven pumps) at its own 5-minute
// quality step, with chlorine fed at its reservoir and decaying in the bulk
// water and at the walls. Empty when the network is not present.
std::string richmond_chlorine() {
    std::string text = read_text(std::string(AQ_SHARED_NETWORKS) + "/richmond.inp");
    if (text.empty()) return text;
    text = replaced(text, "None mg/L", "Chlorine mg/L");
    text = with_lines(text, "[SOURCES]", " O CONCEN 1.0\n");
    // After the network's own reaction sections, which set no decay.
    return replaced(text, "[END]", "[REACTIONS]\n GLOBAL BULK -0.5\n GLOBAL WALL -0.1\n[END]");
}

INSTANTIATE_TEST_SUITE_P(
    Examples, MassBalance,
    ::testing::Values(
        BalanceCase{"Town", [] { return example("town.inp"); }, -1.0, "LAKE", 1.2},
        BalanceCase{"TownTwoCompartments", [] { return town_with(" HILL 2COMP 0.4\n"); }, -1.0, "LAKE", 1.2},
        BalanceCase{"TownFifo", [] { return town_with(" HILL FIFO\n"); }, -1.0, "LAKE", 1.2},
        BalanceCase{"TownLifo", [] { return town_with(" HILL LIFO\n"); }, -1.0, "LAKE", 1.2},
        BalanceCase{"HillsideChlorine", hillside_chlorine, -1.0, "SPRING", 1.0},
        BalanceCase{"RulesMixedLifo", [] { return rules_chlorine("MIXED", "LIFO"); }, -1.0, "R1", 1.0},
        BalanceCase{"RulesFifoTwoCompartments", [] { return rules_chlorine("FIFO", "2COMP 0.5"); }, -1.0, "R1",
                    1.0},
        BalanceCase{"ShortAndLongPipesInLoops", short_and_long_pipes, -1.0, "R", 1.0},
        BalanceCase{"Richmond", richmond_chlorine, -1.0, "O", 1.0}),
    [](const ::testing::TestParamInfo<BalanceCase> &info) { return std::string(info.param.name); });

// The hillside village with its age analysis turned into a chemical that
// grows by one unit an hour in every pipe and tank (a zero-order reaction):
// such a chemical is the age of the water.
std::string hillside_as_growth() {
    std::string text = replaced(example("hillside_si.inp"), " QUALITY           AGE", " QUALITY  Elapsed hrs");
    return with_lines(text, "[REACTIONS]", " ORDER BULK 0\n ORDER TANK 0\n GLOBAL BULK 24\n");
}

INSTANTIATE_TEST_SUITE_P(AgeAsGrowth, MassBalance,
                         ::testing::Values(BalanceCase{"Hillside", hillside_as_growth, +1.0, "", 0.0}),
                         [](const ::testing::TestParamInfo<BalanceCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(WaterAge, EqualsAChemicalGrowingOneUnitAnHourInEveryPeriod) {
    aq_test::ResultsFile age, growth;
    {
        QualityRun run(example("hillside_si.inp"));
        ASSERT_EQ(run.code, 0);
        ASSERT_EQ(run.p().opt.quality_type, aq::QUAL_AGE);
        ASSERT_TRUE(run.run());
        age = run.results();
    }
    {
        QualityRun run(hillside_as_growth());
        ASSERT_EQ(run.code, 0);
        ASSERT_TRUE(run.run());
        growth = run.results();
    }
    ASSERT_TRUE(age.ok) << age.problem;
    ASSERT_TRUE(growth.ok) << growth.problem;
    ASSERT_EQ(age.periods.size(), 49u);
    ASSERT_EQ(growth.periods.size(), age.periods.size());
    double oldest = 0.0;
    for (size_t t = 0; t < age.periods.size(); ++t) {
        for (int i = 1; i <= age.nodes; ++i) {
            const double a = age.periods[t].quality[static_cast<size_t>(i)];
            EXPECT_NEAR(growth.periods[t].quality[static_cast<size_t>(i)], a, 1e-3 + 1e-4 * a)
                << "hour " << t << " node " << age.node_id[static_cast<size_t>(i)];
            oldest = std::max(oldest, a);
        }
        for (int k = 1; k <= age.links; ++k) {
            const double a = age.periods[t].link_quality[static_cast<size_t>(k)];
            EXPECT_NEAR(growth.periods[t].link_quality[static_cast<size_t>(k)], a, 1e-3 + 1e-4 * a)
                << "hour " << t << " link " << age.link_id[static_cast<size_t>(k)];
        }
    }
    EXPECT_GT(oldest, 5.0) << "water ages in the village's pipes and tank";
    // Age reports no reaction rates.
    for (const aq_test::ResultPeriod &period : age.periods)
        for (int k = 1; k <= age.links; ++k) EXPECT_EQ(period.reaction[static_cast<size_t>(k)], 0.0f);
}

// ---------------------------------------------------------------------------
// One pipe in plug flow: reservoir R, 1000 ft of 12-inch pipe, junction J
// drawing 200 gpm, so that the water takes V / Q = 785.398 ft3 / 0.445598
// cfs = 1762.6 s from R to J. Every released parcel is its own segment
// (TOLERANCE 0) and the quality step is 5 s.

constexpr double PIPE_FLOW_CFS = 200.0 * CFS_PER_GPM;
constexpr double PIPE_VOLUME = 0.785398 * 1000.0;
constexpr double PIPE_TRAVEL_S = PIPE_VOLUME / PIPE_FLOW_CFS;
constexpr double PIPE_TRAVEL_DAYS = PIPE_TRAVEL_S / SECONDS_PER_DAY;

std::string one_pipe(const std::string &quality_option, const std::string &reactions,
                     const std::string &options = "", const std::string &r_quality = "1.0") {
    return "[JUNCTIONS]\n J 0 200\n[RESERVOIRS]\n R 100\n[PIPES]\n P R J 1000 12 100\n"
           "[QUALITY]\n R " + r_quality + "\n"
           "[REACTIONS]\n" + reactions +
           "[TIMES]\n DURATION 2:00\n HYDRAULIC TIMESTEP 1:00\n QUALITY TIMESTEP 5 SEC\n"
           "[OPTIONS]\n UNITS GPM\n QUALITY " + quality_option + "\n TOLERANCE 0\n" + options + "[END]\n";
}

// The mass transfer coefficient (ft/s) of the pipe's turbulent flow from the
// Sherwood number 0.0149 Re^0.88 Sc^(1/3), with the water's kinematic
// viscosity 1.1e-5 ft2/s and the chlorine's diffusivity 1.3e-8 ft2/s.
double pipe_mass_transfer() {
    const double d = 1.0, velocity = PIPE_FLOW_CFS / (0.785398 * d * d);
    const double re = velocity * d / 1.1e-5, sc = 1.1e-5 / 1.3e-8;
    return 0.0149 * std::pow(re, 0.88) * std::pow(sc, 0.333) * 1.3e-8 / d;
}

// Michaelis-Menten growth dc/dt = kb c / (CL + c), integrated:
// CL ln(c / c0) + c - c0 = kb t, solved for c by bisection.
double michaelis_menten(double c0, double limit, double kb, double t) {
    double lo = c0, hi = c0 + kb * t;
    for (int i = 0; i < 200; ++i) {
        double c = (lo + hi) / 2.0;
        (limit * std::log(c / c0) + c - c0 < kb * t ? lo : hi) = c;
    }
    return (lo + hi) / 2.0;
}

struct DecayCase {
    const char *name;
    std::string reactions;
    std::string options;
    std::function<double()> expected;  // mg/L at J
};

class PlugFlowReaction : public ::testing::TestWithParam<DecayCase> {};

TEST_P(PlugFlowReaction, ReachesTheAnalyticalConcentrationAtTheOutlet) {
    const DecayCase &c = GetParam();
    QualityRun run(one_pipe("Chlorine mg/L", c.reactions, c.options));
    ASSERT_EQ(run.code, 0);
    ASSERT_TRUE(run.run());
    ASSERT_NEAR(run.p().state.link_flow[static_cast<size_t>(run.link("P"))], PIPE_FLOW_CFS, 1e-5);
    const double expected = c.expected();
    EXPECT_NEAR(run.quality("J"), expected, 3e-3 * expected);
    EXPECT_NEAR(run.quality("R"), 1.0, 1e-6) << "the reservoir keeps its quality";
}

const double T_D = PIPE_TRAVEL_DAYS;

INSTANTIATE_TEST_SUITE_P(
    Orders, PlugFlowReaction,
    ::testing::Values(
        DecayCase{"FirstOrderBulk", " GLOBAL BULK -24\n", "", [] { return std::exp(-24.0 * T_D); }},
        // Without diffusion the wall reacts at its own rate, 4 kw / D per day.
        DecayCase{"FirstOrderWallWithoutMassTransfer", " GLOBAL WALL -2\n", " DIFFUSIVITY 0\n",
                  [] { return std::exp(-8.0 * T_D); }},
        DecayCase{"BulkAndWallAddUp", " GLOBAL BULK -12\n GLOBAL WALL -2\n", " DIFFUSIVITY 0\n",
                  [] { return std::exp(-20.0 * T_D); }},
        // Mass transfer to the wall in series with the wall reaction:
        // 4/D kw kf / (kf + |kw|).
        DecayCase{"FirstOrderWallLimitedByMassTransfer", " GLOBAL WALL -2\n", "",
                  [] {
                      const double kw = 2.0 / SECONDS_PER_DAY, kf = pipe_mass_transfer();
                      return std::exp(-4.0 * kw * kf / (kf + kw) * PIPE_TRAVEL_S);
                  }},
        DecayCase{"ZeroOrderBulk", " ORDER BULK 0\n GLOBAL BULK -10\n", "", [] { return 1.0 - 10.0 * T_D; }},
        DecayCase{"SecondOrderBulk", " ORDER BULK 2\n GLOBAL BULK -24\n", "",
                  [] { return 1.0 / (1.0 + 24.0 * T_D); }},
        DecayCase{"FirstOrderDecayToALimit", " LIMITING POTENTIAL 0.4\n GLOBAL BULK -24\n", "",
                  [] { return 0.4 + 0.6 * std::exp(-24.0 * T_D); }},
        DecayCase{"FirstOrderGrowthToALimit", " LIMITING POTENTIAL 1.5\n GLOBAL BULK 24\n", "",
                  [] { return 1.5 - 0.5 * std::exp(-24.0 * T_D); }},
        DecayCase{"MichaelisMentenGrowth", " ORDER BULK -1\n LIMITING POTENTIAL 0.5\n GLOBAL BULK 12\n", "",
                  [] { return michaelis_menten(1.0, 0.5, 12.0, T_D); }},
        // A zero-order wall reaction of 200 mg/ft2/day; without diffusion it
        // runs at 4/D x 200 mg/ft3/day, 28.317 mg/ft3 being 1 mg/L.
        DecayCase{"ZeroOrderWall", " ORDER WALL 0\n GLOBAL WALL -200\n", " DIFFUSIVITY 0\n",
                  [] { return 1.0 - 4.0 * 200.0 / LITRES_PER_FT3 * T_D; }},
        // With diffusion, mass transfer (kf c = 7e-4 mg/ft2/s) cannot bring
        // that much (2.3e-3) to the wall: the rate is kf c, first order.
        DecayCase{"ZeroOrderWallLimitedByMassTransfer", " ORDER WALL 0\n GLOBAL WALL -200\n", "",
                  [] { return std::exp(-4.0 * pipe_mass_transfer() * PIPE_TRAVEL_S); }}),
    [](const ::testing::TestParamInfo<DecayCase> &info) { return std::string(info.param.name); });

// Wall reactions in other pipes and units: a laminar flow's mass transfer,
// and SI coefficients (m/day; mg/m2/day for the zero order).
struct WallCase {
    const char *name;
    std::string text;
    std::function<double()> expected;  // mg/L at J
};

class WallReaction : public ::testing::TestWithParam<WallCase> {};

TEST_P(WallReaction, ReachesTheAnalyticalConcentrationAtTheOutlet) {
    QualityRun run(GetParam().text);
    ASSERT_EQ(run.code, 0);
    ASSERT_TRUE(run.run());
    const double expected = GetParam().expected();
    EXPECT_NEAR(run.quality("J"), expected, 3e-3 * expected);
}

// 100 ft of 2-inch pipe at 1 gpm: Reynolds number 1548, laminar.
const std::string LAMINAR =
    "[JUNCTIONS]\n J 0 1\n[RESERVOIRS]\n R 100\n[PIPES]\n P R J 100 2 100\n[QUALITY]\n R 1.0\n"
    "[REACTIONS]\n GLOBAL WALL -2\n"
    "[TIMES]\n DURATION 2:00\n HYDRAULIC TIMESTEP 1:00\n QUALITY TIMESTEP 5 SEC\n"
    "[OPTIONS]\n UNITS GPM\n QUALITY Chlorine mg/L\n TOLERANCE 0\n[END]\n";

double laminar_expected() {
    const double d = 2.0 / 12.0, length = 100.0, q = 1.0 * CFS_PER_GPM;
    const double area = 0.785398 * d * d, travel = area * length / q;
    const double re = q / area * d / 1.1e-5, sc = 1.1e-5 / 1.3e-8;
    EXPECT_LT(re, 2300.0);
    // Graetz-type Sherwood number of developing laminar flow.
    const double y = d / length * re * sc;
    const double sh = 3.65 + 0.0668 * y / (1.0 + 0.04 * std::pow(y, 0.667));
    const double kf = sh * 1.3e-8 / d, kw = 2.0 / SECONDS_PER_DAY;
    return std::exp(-4.0 / d * kw * kf / (kf + kw) * travel);
}

// 300 m of 300 mm pipe at 10 L/s: 21.21 m3, 2120.6 s.
std::string si_pipe(const std::string &reactions) {
    return "[JUNCTIONS]\n J 0 10\n[RESERVOIRS]\n R 50\n[PIPES]\n P R J 300 300 0.1\n[QUALITY]\n R 1.0\n"
           "[REACTIONS]\n" + reactions +
           "[TIMES]\n DURATION 2:00\n HYDRAULIC TIMESTEP 1:00\n QUALITY TIMESTEP 5 SEC\n"
           "[OPTIONS]\n UNITS LPS\n HEADLOSS D-W\n QUALITY Chlorine mg/L\n TOLERANCE 0\n DIFFUSIVITY 0\n[END]\n";
}
const double SI_TRAVEL_DAYS = 0.785398 * 0.3 * 0.3 * 300.0 / 0.010 / SECONDS_PER_DAY;

INSTANTIATE_TEST_SUITE_P(
    Pipes, WallReaction,
    ::testing::Values(WallCase{"FirstOrderInLaminarFlow", LAMINAR, laminar_expected},
                      // 4 kw / D = 4 x 0.6 / 0.3 = 8 per day.
                      WallCase{"FirstOrderInMetres", si_pipe(" GLOBAL WALL -0.6\n"),
                               [] { return std::exp(-8.0 * SI_TRAVEL_DAYS); }},
                      // 4 kw / D = 4 x 1000 / 0.3 mg/m3/day = 13.33 mg/L/day.
                      WallCase{"ZeroOrderInMetres", si_pipe(" ORDER WALL 0\n GLOBAL WALL -1000\n"),
                               [] { return 1.0 - 4.0 * 1000.0 / 0.3 / 1000.0 * SI_TRAVEL_DAYS; }}),
    [](const ::testing::TestParamInfo<WallCase> &info) { return std::string(info.param.name); });

TEST(PlugFlowReaction, ReactionsOfAPipeOverridingTheGlobalOnes) {
    // The pipe's own coefficient replaces the global one.
    QualityRun run(one_pipe("Chlorine mg/L", " GLOBAL BULK -1\n BULK P -24\n"));
    ASSERT_EQ(run.code, 0);
    ASSERT_TRUE(run.run());
    EXPECT_NEAR(run.quality("J"), std::exp(-24.0 * T_D), 3e-3);
}

TEST(PlugFlowReaction, ReportedReactionRateIsTheDecayOfTheWaterInThePipe) {
    // First order: the rate at each point is |kb| c, so the pipe's mean rate
    // is |kb| times its mean quality (mg/L/day).
    QualityRun run(one_pipe("Chlorine mg/L", " GLOBAL BULK -24\n"));
    ASSERT_EQ(run.code, 0);
    ASSERT_TRUE(run.run());
    aq_test::ResultsFile r = run.results();
    ASSERT_TRUE(r.ok) << r.problem;
    ASSERT_EQ(r.periods.size(), 3u);
    const aq_test::ResultPeriod &last = r.periods.back();
    const int k = r.link_index("P");
    // Mean quality of the pipe at steady state: the mean of c0 e^(kb t) over
    // the travel time.
    const double kt = 24.0 * T_D;
    const double mean = (1.0 - std::exp(-kt)) / kt;
    EXPECT_NEAR(last.link_quality[static_cast<size_t>(k)], mean, 3e-3);
    EXPECT_NEAR(last.reaction[static_cast<size_t>(k)], 24.0 * last.link_quality[static_cast<size_t>(k)], 0.05);
    EXPECT_NEAR(last.quality[static_cast<size_t>(r.node_index("J"))], std::exp(-kt), 3e-3);
    // At the start nothing has reacted, and before any water is placed in
    // the pipe its quality is the mean of its ends (1 and 0).
    EXPECT_EQ(r.periods.front().reaction[static_cast<size_t>(k)], 0.0f);
    EXPECT_FLOAT_EQ(r.periods.front().link_quality[static_cast<size_t>(k)], 0.5f);
}

// Reacted mass from the report start on: at steady state the pipe loses
// Q c0 (1 - e^(kb T)) every second.
struct ReportStartCase {
    const char *name;
    int report_start_h;
    double counted_s;  // steady seconds counted
};

class ReactionTotals : public ::testing::TestWithParam<ReportStartCase> {};

TEST_P(ReactionTotals, CountOnlyFromTheReportStart) {
    const ReportStartCase &c = GetParam();
    std::string text = one_pipe("Chlorine mg/L", " GLOBAL BULK -24\n");
    text = replaced(text, " DURATION 2:00\n",
                    " DURATION 2:00\n REPORT START " + std::to_string(c.report_start_h) + ":00\n");
    QualityRun run(text);
    ASSERT_EQ(run.code, 0);
    ASSERT_EQ(run.p().opt.report_start, c.report_start_h * 3600);
    ASSERT_TRUE(run.run());
    aq_test::ResultsFile r = run.results();
    ASSERT_TRUE(r.ok) << r.problem;
    const double c0 = LITRES_PER_FT3;  // 1 mg/L in mg/ft3
    const double steady = PIPE_FLOW_CFS * c0 * (1.0 - std::exp(-24.0 * T_D));  // mg/s
    // Rates in the epilog are totals over the run's 2 hours.
    EXPECT_NEAR(r.bulk_rate * 2.0, steady * c.counted_s, 3e-3 * steady * c.counted_s + 1e-3);
    EXPECT_EQ(r.wall_rate, 0.0f);
    EXPECT_EQ(r.tank_rate, 0.0f);
    // What the reservoir sent in: Q c0 every second counted.
    EXPECT_NEAR(r.source_rate * 2.0, PIPE_FLOW_CFS * c0 * c.counted_s, 1e-4 * PIPE_FLOW_CFS * c0 * 7200.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReactionTotals,
                         ::testing::Values(ReportStartCase{"FromTheSecondHour", 1, 3600.0},
                                           ReportStartCase{"AtTheEnd", 2, 0.0}),
                         [](const ::testing::TestParamInfo<ReportStartCase> &info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// Water age and source trace

TEST(WaterAge, OfAPipeEqualsItsTravelTime) {
    QualityRun run(one_pipe("AGE", "", "", "0"));
    ASSERT_EQ(run.code, 0);
    ASSERT_TRUE(run.run());
    EXPECT_NEAR(run.quality("J"), PIPE_TRAVEL_S / 3600.0, 2.0 * 5.0 / 3600.0);
    EXPECT_NEAR(run.quality("R"), 0.0, 1e-9) << "water leaves the reservoir new";
    // The pipe holds water of every age from 0 to its travel time.
    EXPECT_NEAR(aq::link_avg_quality(run.p(), run.link("P")), PIPE_TRAVEL_S / 3600.0 / 2.0, 5.0 / 3600.0);
}

TEST(WaterAge, AddsUpAlongPipesInSeries) {
    // 1000 ft of 12-inch pipe at 200 gpm, then 500 ft of 8-inch pipe at 100
    // gpm (J1 takes the other 100 gpm).
    const std::string text =
        "[JUNCTIONS]\n J1 0 100\n J2 0 100\n[RESERVOIRS]\n R 100\n"
        "[PIPES]\n P1 R J1 1000 12 100\n P2 J1 J2 500 8 100\n"
        "[TIMES]\n DURATION 3:00\n HYDRAULIC TIMESTEP 1:00\n QUALITY TIMESTEP 5 SEC\n"
        "[OPTIONS]\n QUALITY AGE\n TOLERANCE 0\n[END]\n";
    QualityRun run(text);
    ASSERT_EQ(run.code, 0);
    ASSERT_TRUE(run.run());
    const double t1 = PIPE_VOLUME / PIPE_FLOW_CFS;
    const double t2 = 0.785398 * 500.0 * (8.0 / 12.0) * (8.0 / 12.0) / (100.0 * CFS_PER_GPM);
    EXPECT_NEAR(run.quality("J1"), t1 / 3600.0, 2.0 * 5.0 / 3600.0);
    EXPECT_NEAR(run.quality("J2"), (t1 + t2) / 3600.0, 3.0 * 5.0 / 3600.0);
}

class StillTankAge : public ::testing::TestWithParam<std::string> {};

TEST_P(StillTankAge, GrowsByTheElapsedTimeInEveryModel) {
    // A tank beside a junction without demand: nothing moves, everything
    // ages by exactly the two hours of the run.
    const std::string text =
        "[JUNCTIONS]\n J 0 0\n[TANKS]\n T 0 10 0 20 30\n[PIPES]\n P T J 100 6 100\n"
        "[QUALITY]\n J 3\n T 3\n[MIXING]\n T " + GetParam() + "\n"
        "[TIMES]\n DURATION 2:00\n HYDRAULIC TIMESTEP 1:00\n QUALITY TIMESTEP 0:07\n"
        "[OPTIONS]\n QUALITY AGE\n[END]\n";
    QualityRun run(text);
    ASSERT_EQ(run.code, 0);
    ASSERT_TRUE(run.run());
    EXPECT_NEAR(run.quality("T"), 5.0, 1e-5);
    EXPECT_NEAR(run.quality("J"), 5.0, 1e-5);
    EXPECT_NEAR(aq::link_avg_quality(run.p(), run.link("P")), 5.0, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Models, StillTankAge, ::testing::Values("MIXED", "2COMP 0.4", "FIFO", "LIFO"),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             return info.param.substr(0, info.param.find(' ')) == "2COMP"
                                        ? std::string("TwoCompartments")
                                        : info.param;
                         });

// Two reservoirs, each feeding its own branch; the branches meet at J5.
const char *TWO_SOURCES =
    "[JUNCTIONS]\n J1 0 100\n J2 0 100\n J3 0 100\n J4 0 100\n J5 0 150\n"
    "[RESERVOIRS]\n R1 100\n R2 100\n"
    "[PIPES]\n P1 R1 J1 1000 12 100\n P2 J1 J2 1000 10 100\n P3 J2 J5 1000 8 100\n"
    " P4 R2 J3 1000 12 100\n P5 J3 J4 1000 10 100\n P6 J4 J5 1000 6 100\n"
    "[TIMES]\n DURATION 12:00\n HYDRAULIC TIMESTEP 1:00\n"
    "[OPTIONS]\n QUALITY TRACE R1\n[END]\n";

TEST(SourceTrace, IsAllOfTheWaterBelowTheSourceAndNoneElsewhere) {
    QualityRun run(TWO_SOURCES);
    ASSERT_EQ(run.code, 0);
    ASSERT_TRUE(run.run());
    Project &p = run.p();
    EXPECT_NEAR(run.quality("R1"), 100.0, 1e-6) << "the trace node always reports 100";
    EXPECT_NEAR(run.quality("J1"), 100.0, 1e-4);
    EXPECT_NEAR(run.quality("J2"), 100.0, 1e-4);
    EXPECT_NEAR(run.quality("R2"), 0.0, 1e-6);
    EXPECT_NEAR(run.quality("J3"), 0.0, 1e-4);
    EXPECT_NEAR(run.quality("J4"), 0.0, 1e-4);
    // Where they meet, the share of the flow that came from R1.
    const double q3 = p.state.link_flow[static_cast<size_t>(run.link("P3"))];
    const double q6 = p.state.link_flow[static_cast<size_t>(run.link("P6"))];
    ASSERT_GT(q3, 0.0);
    ASSERT_GT(q6, 0.0);
    EXPECT_NEAR(run.quality("J5"), 100.0 * q3 / (q3 + q6), 0.01);
    aq_test::ResultsFile r = run.results();
    ASSERT_TRUE(r.ok) << r.problem;
    EXPECT_EQ(r.quality_type, 3);
    EXPECT_EQ(r.trace_node, r.node_index("R1"));
    EXPECT_EQ(r.chem_name, "% from");
}

TEST(SourceTrace, ReachesEveryNodeOfANetworkWithOneSource) {
    std::string text = replaced(TWO_SOURCES, " R1 100\n R2 100\n", " R1 100\n");
    text = replaced(text, " P4 R2 J3 1000 12 100\n", " P4 J1 J3 1000 12 100\n");
    QualityRun run(text);
    ASSERT_EQ(run.code, 0);
    ASSERT_TRUE(run.run());
    for (const char *id : {"J1", "J2", "J3", "J4", "J5"}) EXPECT_NEAR(run.quality(id), 100.0, 1e-3) << id;
}

// ---------------------------------------------------------------------------
// Sources at junction J1 between reservoir R (0.5 mg/L) and junction J2:
// 200 gpm arrive at J1, which takes 100 gpm and passes 100 gpm to J2.

struct SourceCase {
    const char *name;
    std::string source;    // the [SOURCES] line
    double j1_demand_gpm;  // J1's demand (negative: water entering there)
    double j2_demand_gpm;
    double expected_j2;    // mg/L
    double mass_rate;      // mg/min reported for the source
};

class Sources : public ::testing::TestWithParam<SourceCase> {};

TEST_P(Sources, SetTheQualityOfTheWaterLeavingTheirNode) {
    const SourceCase &c = GetParam();
    const std::string text =
        "[JUNCTIONS]\n J1 0 " + std::to_string(c.j1_demand_gpm) + "\n J2 0 " + std::to_string(c.j2_demand_gpm) +
        "\n[RESERVOIRS]\n R 100\n[PIPES]\n P1 R J1 1000 12 100\n P2 J1 J2 1000 12 100\n"
        "[QUALITY]\n R 0.5\n[SOURCES]\n" + c.source + "\n"
        "[TIMES]\n DURATION 4:00\n HYDRAULIC TIMESTEP 1:00\n QUALITY TIMESTEP 0:01\n"
        "[OPTIONS]\n QUALITY Chlorine mg/L\n[END]\n";
    QualityRun run(text);
    ASSERT_EQ(run.code, 0);
    ASSERT_TRUE(run.run());
    EXPECT_NEAR(run.quality("J2"), c.expected_j2, 1e-4);
    EXPECT_NEAR(run.quality("J1"), c.expected_j2, 1e-4) << "a source node reports what leaves it";
    const int source_node = run.node(c.source.substr(1, c.source.find(' ', 1) - 1));
    float mass = -1.0f;
    ASSERT_EQ(AQnodevalue(source_node, npSourceMass, &mass), 0);
    EXPECT_NEAR(mass, c.mass_rate, 1e-4 * c.mass_rate + 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Sources,
    ::testing::Values(
        // 60 mg/min into 200 gpm.
        SourceCase{"MassBooster", " J1 MASS 60", 100, 100, 0.5 + 60.0 / (200.0 * LITRES_PER_GALLON), 60.0},
        SourceCase{"SetpointAboveTheInflow", " J1 SETPOINT 0.8", 100, 100, 0.8,
                   (0.8 - 0.5) * 200.0 * LITRES_PER_GALLON},
        SourceCase{"SetpointBelowTheInflow", " J1 SETPOINT 0.3", 100, 100, 0.5, 0.0},
        SourceCase{"FlowPaced", " J1 FLOWPACED 0.25", 100, 100, 0.75, 0.25 * 200.0 * LITRES_PER_GALLON},
        // 100 gpm of 2 mg/L enter at J1 and mix with 200 gpm of 0.5 mg/L.
        SourceCase{"ConcentrationOfAnInflow", " J1 CONCEN 2.0", -100, 300, (200 * 0.5 + 100 * 2.0) / 300.0,
                   2.0 * 100.0 * LITRES_PER_GALLON},
        SourceCase{"ConcentrationWithoutAnInflow", " J1 CONCEN 2.0", 100, 100, 0.5, 0.0},
        SourceCase{"ConcentrationAtTheReservoir", " R CONCEN 1.2", 100, 100, 1.2, 1.2 * 200.0 * LITRES_PER_GALLON}),
    [](const ::testing::TestParamInfo<SourceCase> &info) { return std::string(info.param.name); });

TEST(Sources, FollowTheirPattern) {
    // The reservoir's strength doubles in the second hour; J1 is 0.49 hours
    // downstream.
    const std::string text =
        "[JUNCTIONS]\n J1 0 200\n[RESERVOIRS]\n R 100\n[PIPES]\n P1 R J1 1000 12 100\n"
        "[PATTERNS]\n SP 1 2\n[SOURCES]\n R CONCEN 1.0 SP\n"
        "[TIMES]\n DURATION 2:00\n HYDRAULIC TIMESTEP 1:00\n QUALITY TIMESTEP 0:01\n"
        "[OPTIONS]\n QUALITY Chlorine mg/L\n[END]\n";
    std::vector<double> j1;
    QualityRun run(text);
    ASSERT_EQ(run.code, 0);
    ASSERT_TRUE(run.run([&](int) { j1.push_back(run.quality("J1")); }));
    ASSERT_EQ(j1.size(), 3u);  // 0, 1 and 2 hours
    EXPECT_NEAR(j1[1], 1.0, 1e-4);
    EXPECT_NEAR(j1[2], 2.0, 1e-4);
    EXPECT_NEAR(run.quality("R"), 2.0, 1e-4);
}

// ---------------------------------------------------------------------------
// The transport driven directly on networks built in the tables, with the
// flows and demands set by the test; qualities in the internal units of
// the builder (the quality factor is 1).

class Drive {
public:
    Drive() : p(aq::the_project()) {
        aq::free_project(p);
        builder.reset(new aq::test::NetBuilder(p));
    }
    ~Drive() {
        aq::qual_close(p);
        aq::free_project(p);
    }
    Drive(const Drive &) = delete;
    Drive &operator=(const Drive &) = delete;

    aq::test::NetBuilder &b() { return *builder; }

    // Builds the network and opens the quality pass at time 0 (there is no
    // hydraulics file: the test supplies the hydraulic state).
    void start(int quality_type, int32_t quality_step, float tolerance = 0.01f,
               const std::vector<std::pair<std::string, float>> &initial = {}) {
        ASSERT_EQ(b().build(), 0);
        for (const auto &[id, c] : initial) {
            int i = aq::find_node(p, id);
            ASSERT_GT(i, 0) << id;
            p.net.nodes[static_cast<size_t>(i)].initial_quality = c;
        }
        p.opt.quality_type = quality_type;
        p.opt.qual_step = quality_step;
        p.opt.quality_tol = tolerance;
        p.opt.duration = 1000000;
        ASSERT_EQ(aq::qual_open(p), 0);
        aq::qual_init(p);  // 307: no hydraulics file to rewind
    }
    void flow(const std::string &link, double q) { p.state.link_flow[static_cast<size_t>(aq::find_link(p, link))] = static_cast<float>(q); }
    void demand(const std::string &node, double d) {
        p.state.node_demand[static_cast<size_t>(aq::find_node(p, node))] = static_cast<float>(d);
    }
    void segments() { aq::init_segments(p); }
    void advance(int32_t span) {
        aq::qual_transport(p, span);
        p.qual.quality_time += span;
    }
    int link(const std::string &id) { return aq::find_link(p, id); }
    int node(const std::string &id) { return aq::find_node(p, id); }
    float quality(const std::string &node_id) { return p.state.node_quality[static_cast<size_t>(node(node_id))]; }
    aq::TankRec &tank(int t) { return p.net.tanks[static_cast<size_t>(t)]; }
    // The segments of a chain from its first_seg on.
    std::vector<aq::Segment> chain(size_t slot) {
        std::vector<aq::Segment> out;
        for (int32_t s = p.qual.first_seg[slot]; s != 0; s = p.qual.pool[s].upstream) out.push_back(p.qual.pool[s]);
        return out;
    }
    void set_first_quality(const std::string &link_id, float c) {
        p.qual.pool[p.qual.first_seg[static_cast<size_t>(link(link_id))]].quality = c;
    }

    Project &p;

private:
    std::unique_ptr<aq::test::NetBuilder> builder;
};

// A reservoir R of quality 1 feeds tank T (10 ft across, 5 ft of water,
// 392.7 ft3, quality 0) through a 1 ft3 pipe P1; T feeds junction J through
// P2. Flows: qin into the tank, qout out of it. The reservoir is tank 1 of
// the tables, T tank 2.
struct TankRig {
    Drive d;
    static constexpr double AREA = 3.141592654 * 25.0;
    static constexpr double V0 = AREA * 5.0;

    TankRig(uint8_t model, float mix_fraction, double qin, double qout, double level = 5.0) {
        d.b().reservoir("R", 100.0);
        d.b().tank("T", 0.0, level, 0.0, 20.0, 10.0);
        d.b().junction("J", 0.0);
        d.b().pipe("P1", "R", "T", 1.0 / 0.785398, 1.0, 100.0);
        d.b().pipe("P2", "T", "J", 1.0 / 0.785398, 1.0, 100.0);
        d.start(aq::QUAL_CHEM, 10, 0.01f, {{"R", 1.0f}});
        tank().mix_model = model;
        tank().mix_volume = mix_fraction * tank().max_volume;
        set_flows(qin, qout);
        d.segments();
        // The feed pipe carries the reservoir's water from the start.
        d.set_first_quality("P1", 1.0f);
    }
    void set_flows(double qin, double qout) {
        d.flow("P1", qin);
        d.flow("P2", qout);
        d.demand("R", -qin);
        d.demand("T", qin - qout);
        d.demand("J", qout);
    }
    aq::TankRec &tank() { return d.tank(2); }
    size_t slot() const { return static_cast<size_t>(d.p.net.link_count + 2); }
};

TEST(TankMixing, CompleteMixFillingHoldsAllTheInflowMass) {
    TankRig rig(aq::MIX_MIXED, 1.0f, 0.1, 0.0);
    rig.d.advance(3600);
    const double vin = 0.1 * 3600.0;
    EXPECT_NEAR(rig.tank().volume, TankRig::V0 + vin, 1e-2);
    EXPECT_NEAR(rig.d.quality("T"), vin / (TankRig::V0 + vin), 1e-5);
}

TEST(TankMixing, CompleteMixThroughFlowApproachesTheInflowExponentially) {
    TankRig rig(aq::MIX_MIXED, 1.0f, 0.1, 0.1);
    rig.d.advance(3600);
    EXPECT_NEAR(rig.tank().volume, TankRig::V0, 1e-3);
    EXPECT_NEAR(rig.d.quality("T"), 1.0 - std::exp(-0.1 * 3600.0 / TankRig::V0), 1e-3);
}

TEST(TankMixing, CompleteMixOfAnAlmostEmptyTankStaysBetweenItsInflows) {
    // 0.5 ft3 of water at 0 receives 1 ft3 of water at 1 in a step, and
    // more goes out: what leaves is a mixture, never more than the inflow.
    TankRig rig(aq::MIX_MIXED, 1.0f, 0.1, 0.15, 0.5 / TankRig::AREA);
    rig.d.advance(10);
    EXPECT_NEAR(rig.d.quality("T"), 1.0 / 1.5, 1e-5);
    EXPECT_GE(rig.tank().volume, 0.0f);
}

TEST(TankMixing, FirstInFirstOutSendsTheOldWaterFirst) {
    TankRig rig(aq::MIX_FIFO, 1.0f, 0.1, 0.1);
    const double turnover = TankRig::V0 / 0.1;  // 3927 s
    rig.d.advance(3600);
    EXPECT_NEAR(rig.d.quality("T"), 0.0, 1e-6) << "the first water is still leaving";
    rig.d.advance(static_cast<int32_t>(turnover) + 60 - 3600);
    EXPECT_NEAR(rig.d.quality("T"), 1.0, 1e-6) << "then the inflow itself";
    EXPECT_NEAR(rig.tank().volume, TankRig::V0, 1e-3);
}

TEST(TankMixing, LastInFirstOutSendsTheNewWaterFirst) {
    TankRig rig(aq::MIX_LIFO, 1.0f, 0.1, 0.0);
    rig.d.advance(3600);  // 360 ft3 of water at 1 on top of 392.7 ft3 at 0
    EXPECT_NEAR(rig.tank().volume, TankRig::V0 + 360.0, 1e-2);
    rig.set_flows(0.0, 0.1);
    rig.d.advance(1800);
    EXPECT_NEAR(rig.d.quality("T"), 1.0, 1e-6);
    rig.d.advance(2400);  // 420 ft3 drained: below the new water
    EXPECT_NEAR(rig.d.quality("T"), 0.0, 1e-6);
    EXPECT_NEAR(rig.tank().volume, TankRig::V0 - 60.0, 1e-2);
}

TEST(TankMixing, TwoCompartmentsFillTheMixingZoneFirst) {
    // 2 ft of water (157.1 ft3) and a mixing zone of 30 % of 1570.8 ft3.
    TankRig rig(aq::MIX_2COMP, 0.3f, 0.1, 0.0, 2.0);
    const double v0 = TankRig::AREA * 2.0, vmix = 0.3 * TankRig::AREA * 20.0;
    std::vector<aq::Segment> zones = rig.d.chain(rig.slot());
    ASSERT_EQ(zones.size(), 2u);
    EXPECT_NEAR(zones[0].volume, 0.0, 1e-6) << "no stagnant water yet";
    EXPECT_NEAR(zones[1].volume, v0, 1e-3);

    // The mixing zone alone takes the inflow until it is full (3141.6 s).
    rig.d.advance(1800);
    EXPECT_NEAR(rig.d.quality("T"), 180.0 / (v0 + 180.0), 1e-5);
    const double tf = (vmix - v0) / 0.1;
    rig.d.advance(static_cast<int32_t>(tf + 3600.0) - 1800);
    zones = rig.d.chain(rig.slot());
    const double elapsed = std::floor(tf + 3600.0);
    EXPECT_NEAR(zones[1].volume, vmix, 1e-2);
    EXPECT_NEAR(zones[0].volume, 0.1 * elapsed - (vmix - v0), 1e-2);
    // Then it is a full, completely mixed volume with 0.1 cfs through it.
    const double at_full = (vmix - v0) / vmix;
    EXPECT_NEAR(rig.d.quality("T"), 1.0 - (1.0 - at_full) * std::exp(-0.1 * (elapsed - tf) / vmix), 2e-3);
    // The zones hold all that came in.
    EXPECT_NEAR(zones[0].volume * zones[0].quality + zones[1].volume * zones[1].quality, 0.1 * elapsed, 1e-2);

    // Draining: the stagnant zone empties first, through the mixing zone.
    const float stagnant = zones[0].volume, c2 = zones[0].quality, c1 = zones[1].quality;
    rig.set_flows(0.0, 0.1);
    rig.d.advance(600);
    zones = rig.d.chain(rig.slot());
    EXPECT_NEAR(zones[1].volume, vmix, 1e-2);
    EXPECT_NEAR(zones[0].volume, stagnant - 60.0, 1e-2);
    EXPECT_NEAR(rig.d.quality("T"), c2 + (c1 - c2) * std::exp(-0.1 * 600.0 / vmix), 2e-3);
}

TEST(Transport, ReversedFlowSendsBackTheWaterThatCameLast) {
    // Two reservoirs joined by a 100 ft3 pipe holding water at 0; R1 is at 1.
    Drive d;
    d.b().reservoir("R1", 100.0);
    d.b().reservoir("R2", 100.0);
    d.b().pipe("P", "R1", "R2", 100.0 / 0.785398, 1.0, 100.0);
    d.start(aq::QUAL_CHEM, 10, 0.01f, {{"R1", 1.0f}});
    d.flow("P", 0.1);
    d.segments();
    d.advance(500);  // 50 ft3 of R1's water enter
    EXPECT_NEAR(d.p.qual.mass_outflow, 0.0, 1e-9) << "R2 received the pipe's old water";
    EXPECT_NEAR(aq::link_avg_quality(d.p, d.link("P")), 0.5, 1e-5);
    d.flow("P", -0.1);
    aq::reverse_segments(d.p);
    d.advance(200);  // 20 ft3 flow back into R1: its own water
    EXPECT_NEAR(d.p.qual.mass_outflow, 20.0, 1e-4);
    EXPECT_NEAR(aq::link_avg_quality(d.p, d.link("P")), 0.3, 1e-5);
    std::vector<aq::Segment> segs = d.chain(static_cast<size_t>(d.link("P")));
    ASSERT_FALSE(segs.empty());
    EXPECT_NEAR(segs.front().quality, 1.0, 1e-6) << "R1's water is now at the downstream end";
    EXPECT_NEAR(segs.back().quality, 0.0, 1e-6) << "R2's water enters upstream";
}

// R -> P (volume 100 ft3) -> J, with J's initial quality 0.5.
struct PipeRig {
    Drive d;
    PipeRig(float r_quality, double pipe_volume, double q, float tolerance = 0.01f) {
        d.b().reservoir("R", 100.0);
        d.b().junction("J", 0.0);
        d.b().pipe("P", "R", "J", pipe_volume / 0.785398, 1.0, 100.0);
        d.start(aq::QUAL_CHEM, 60, tolerance, {{"R", r_quality}, {"J", 0.5f}});
        d.flow("P", q);
        d.demand("R", -q);
        d.demand("J", q);
        d.segments();
    }
};

TEST(Transport, WaterWithinTheToleranceMergesIntoTheLastSegmentWithItsMass) {
    // 0.6 ft3 at 0.505 join the last segment (0.5): one segment of the
    // pipe's 100 ft3 that holds the mass of both.
    PipeRig rig(0.505f, 100.0, 0.01);
    rig.d.advance(60);
    std::vector<aq::Segment> segs = rig.d.chain(static_cast<size_t>(rig.d.link("P")));
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_NEAR(segs[0].volume, 100.0, 1e-4);
    EXPECT_NEAR(segs[0].quality * segs[0].volume, 99.4 * 0.5 + 0.6 * 0.505, 1e-4);
}

TEST(Transport, WaterBeyondTheToleranceStartsANewSegment) {
    PipeRig rig(0.52f, 100.0, 0.01);
    rig.d.advance(60);
    std::vector<aq::Segment> segs = rig.d.chain(static_cast<size_t>(rig.d.link("P")));
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_FLOAT_EQ(segs[0].quality, 0.5f);
    EXPECT_NEAR(segs[0].volume, 99.4, 1e-4);
    EXPECT_FLOAT_EQ(segs[1].quality, 0.52f);
    EXPECT_NEAR(segs[1].volume, 0.6, 1e-5);
}

TEST(Transport, APipeSmallerThanAStepsFlowPassesItsOwnWaterAndThenTheNew) {
    // 1 ft3 of pipe, 6 ft3 a step: the first step delivers the pipe's own
    // 1 ft3 (0.5) and 5 ft3 of the reservoir's water (1.0), the next only the
    // reservoir's.
    PipeRig rig(1.0f, 1.0, 0.1);
    rig.d.advance(60);
    EXPECT_NEAR(rig.d.quality("J"), (1.0 * 0.5 + 5.0 * 1.0) / 6.0, 1e-6);
    rig.d.advance(60);
    EXPECT_NEAR(rig.d.quality("J"), 1.0, 1e-6);
    // The pipe holds its own volume of the reservoir's water.
    EXPECT_NEAR(aq::stored_mass(rig.d.p), 1.0, 1e-5);
    EXPECT_NEAR(aq::link_avg_quality(rig.d.p, rig.d.link("P")), 1.0, 1e-6);
}

TEST(Transport, ANodeWithoutInflowTakesTheMeanOfTheSegmentEndsBesideIt) {
    Drive d;
    d.b().reservoir("R1", 100.0);
    d.b().reservoir("R2", 100.0);
    d.b().junction("J", 0.0);
    d.b().pipe("P1", "R1", "J", 100.0, 1.0, 100.0);
    d.b().pipe("P2", "J", "R2", 100.0, 1.0, 100.0);
    d.start(aq::QUAL_CHEM, 60);
    d.flow("P1", 0.0);
    d.flow("P2", 0.0);
    d.segments();  // no flow anywhere
    d.set_first_quality("P1", 0.2f);
    d.set_first_quality("P2", 0.6f);
    d.advance(60);
    EXPECT_NEAR(d.quality("J"), 0.4, 1e-6);
}

TEST(Transport, FreedSegmentsAreTakenAgain) {
    // Steady plug flow with a new segment every step: the pipe holds about
    // travel time / step segments, however long the run.
    PipeRig rig(1.0f, 100.0, 0.01, 0.0f);
    rig.d.set_first_quality("P", 0.0f);
    rig.d.advance(20000);  // two travel times
    const int64_t after_two = rig.d.p.qual.pool.peak();
    rig.d.advance(200000);
    EXPECT_LE(rig.d.p.qual.pool.peak(), after_two + 2);
    EXPECT_LE(rig.d.p.qual.pool.in_use(), 10000 / 60 + 3);
    EXPECT_GE(rig.d.p.qual.pool.in_use(), 10000 / 60 - 1);
}

// ---------------------------------------------------------------------------
// The pass as a whole

TEST(QualityPass, OneQualityStepAtATimeGivesTheSameResults) {
    const std::string text = one_pipe("Chlorine mg/L", " GLOBAL BULK -24\n");
    double by_period = 0.0, by_step = 0.0;
    {
        QualityRun run(text);
        ASSERT_EQ(run.code, 0);
        ASSERT_TRUE(run.run());
        by_period = run.quality("J");
    }
    {
        QualityRun run(text);
        ASSERT_EQ(run.code, 0);
        int t = 0, left = 0, calls = 0;
        ASSERT_EQ(AQrunQ(&t), 0);
        do {
            ASSERT_EQ(AQqualstep(&left), 0);
            ++calls;
        } while (left > 0 && calls < 100000);
        EXPECT_EQ(calls, 7200 / 5);
        by_step = run.quality("J");
        aq_test::ResultsFile r = run.results();
        ASSERT_TRUE(r.ok) << r.problem;
        EXPECT_EQ(r.periods.size(), 3u);
    }
    EXPECT_NEAR(by_step, by_period, 1e-6);
    EXPECT_NEAR(by_period, std::exp(-24.0 * T_D), 3e-3);
}

TEST(QualityPass, TheTownRunsToTheEndFromTheCommandLineEntryPoint) {
    TempFiles files;
    const std::string report = files.add(".rpt"), results = files.add(".out");
    const std::string town = std::string(AQ_EXAMPLES) + "/town.inp";
    ASSERT_EQ(AQrunall(town.c_str(), report.c_str(), results.c_str(), nullptr), 0);
    aq_test::ResultsFile r = aq_test::read_results(results);
    ASSERT_TRUE(r.ok) << r.problem;
    EXPECT_EQ(r.quality_type, 1);
    EXPECT_EQ(r.chem_name, "Chlorine");
    EXPECT_EQ(r.quality_units, "mg/L");
    ASSERT_EQ(r.periods.size(), 25u);
    const int lake = r.node_index("LAKE"), j1 = r.node_index("J1");
    const aq_test::ResultPeriod &noon = r.periods[12];
    EXPECT_NEAR(noon.quality[static_cast<size_t>(lake)], 1.2, 1e-5) << "the lake's source";
    for (int i = 1; i <= r.nodes; ++i) {
        EXPECT_GE(noon.quality[static_cast<size_t>(i)], 0.0f);
        EXPECT_LE(noon.quality[static_cast<size_t>(i)], 1.2f + 1e-5f) << "chlorine only decays";
    }
    EXPECT_GT(noon.quality[static_cast<size_t>(j1)], 1.0f);
    EXPECT_GT(r.bulk_rate, 0.0f);
    EXPECT_GT(r.wall_rate, 0.0f);
    EXPECT_GT(r.tank_rate, 0.0f);
    EXPECT_GT(r.source_rate, r.bulk_rate + r.wall_rate + r.tank_rate);
    for (int k = 1; k <= r.links; ++k) {
        if (r.link_type[static_cast<size_t>(k)] == 1 && noon.flow[static_cast<size_t>(k)] != 0.0f) {
            EXPECT_GT(noon.reaction[static_cast<size_t>(k)], 0.0f) << r.link_id[static_cast<size_t>(k)];
        }
    }
}

// ---------------------------------------------------------------------------
// A quality run needs saved hydraulics

class MissingHydraulics : public ::testing::TestWithParam<std::pair<const char *, std::function<int()>>> {};

TEST_P(MissingHydraulics, AreRefusedWith104) {
    aq_test::ScopedOpen o(one_pipe("Chlorine mg/L", " GLOBAL BULK -1\n"));
    ASSERT_EQ(o.result.code, 0);
    EXPECT_EQ(GetParam().second(), 104);
    int t = 0;
    EXPECT_EQ(AQrunQ(&t), 105) << "and the pass stays closed";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MissingHydraulics,
    ::testing::Values(
        std::make_pair("NoHydraulicRun", std::function<int()>([] { return AQopenQ(); })),
        std::make_pair("WholeRun", std::function<int()>([] { return AQfullqual(); })),
        std::make_pair("FileThatDoesNotExist",
                       std::function<int()>([] {
                           if (AQloadhydfile("/nonexistent/dir/none.hyd") != 305) return -1;
                           return AQopenQ();
                       })),
        std::make_pair("HydraulicsNotSaved",
                       std::function<int()>([] {
                           AQopenH();
                           AQinitH(0);
                           int t = 0, step = 0;
                           do {
                               AQrunH(&t);
                               AQnextH(&step);
                           } while (step > 0);
                           AQcloseH();
                           return AQopenQ();
                       })),
        std::make_pair("HydraulicRunStoppedEarly", std::function<int()>([] {
                           AQopenH();
                           AQinitH(1);
                           int t = 0, step = 0;
                           AQrunH(&t);
                           AQnextH(&step);
                           AQcloseH();
                           return AQopenQ();
                       }))),
    [](const ::testing::TestParamInfo<std::pair<const char *, std::function<int()>>> &info) {
        return std::string(info.param.first);
    });

TEST(MissingHydraulics, AFileThatEndsEarlyStopsThePassWith307) {
    TempFiles files;
    const std::string hyd = files.add(".hyd"), cut = files.add(".hyd");
    const std::string text = one_pipe("Chlorine mg/L", " GLOBAL BULK -1\n");
    {
        QualityRun run(text);
        ASSERT_EQ(run.code, 0);
        ASSERT_EQ(AQcopyhydfile(hyd.c_str()), 0);
    }
    // Header and the first record only.
    std::string bytes = read_text(hyd);
    ASSERT_GT(bytes.size(), 100u);
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, 32 + 4 + 4 * (2 * 2 + 3 * 1) + 4);
    const std::string input = files.add(".inp");
    std::ofstream(input, std::ios::binary) << replaced(text, "[OPTIONS]\n", "[OPTIONS]\n HYDRAULICS USE " + cut + "\n");
    const std::string report = files.add(".rpt");
    ASSERT_EQ(AQopen(input.c_str(), report.c_str(), ""), 0);
    EXPECT_EQ(AQfullqual(), 307);
    AQclose();
}

}  // namespace
