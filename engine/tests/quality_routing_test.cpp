// Water quality does not depend on the quality step: water crosses in one
// step every short pipe and node that it passes in that time, also round a
// loop of flows. Checked against a tank's mass balance worked out by hand,
// against plug-flow decay through pipes of a few feet beside pipes of
// thousands, and against the mass balance and the mixing of a pump ring, at
// quality steps from 5 minutes down to seconds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "aquora2.h"
#include "project.h"
#include "quality.h"
#include "support/inp_fixture.h"

namespace {

constexpr double SECONDS_PER_DAY = 86400.0;
constexpr double CFS_PER_GPM = 1.0 / 448.831;
constexpr double QUARTER_PI = 0.785398;

std::string fixture(const std::string &name) {
    std::ifstream in(std::string(AQ_FIXTURES) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text with the value of a [TIMES] line replaced.
std::string with_quality_step(std::string text, const std::string &step) {
    const std::string key = " QUALITY TIMESTEP";
    size_t at = text.find(key);
    if (at == std::string::npos) return text;
    size_t end = text.find('\n', at);
    return text.replace(at, end - at, key + "    " + step);
}

// A whole run through the toolkit: the hydraulics saved, then the quality
// pass with AQrunQ / AQnextQ, calling `at_hydraulic_time` after each AQrunQ.
// The project stays open until the run is destroyed.
class QualityRun {
public:
    explicit QualityRun(const std::string &text) {
        input_ = aq_test::temp_file(".inp");
        report_ = aq_test::temp_file(".rpt");
        results_ = aq_test::temp_file(".out");
        std::ofstream(input_, std::ios::binary) << text;
        code = AQopen(input_.c_str(), report_.c_str(), results_.c_str());
        if (code == 0) code = AQfullhyd();
        if (code <= 100) code = AQopenQ();
        if (code == 0) code = AQinitQ(0);
    }
    ~QualityRun() {
        AQcloseQ();
        AQclose();
        for (const std::string &f : {input_, report_, results_}) std::remove(f.c_str());
    }
    QualityRun(const QualityRun &) = delete;
    QualityRun &operator=(const QualityRun &) = delete;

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

    aq::Project &p() { return aq::the_project(); }
    int node(const std::string &id) const { return aq::find_node(aq::the_project(), id); }
    int link(const std::string &id) const { return aq::find_link(aq::the_project(), id); }
    // Node quality in the project's units.
    double quality(const std::string &id) const {
        float v = -1.0f;
        AQnodevalue(node(id), npQuality, &v);
        return v;
    }

    int code = 0;

private:
    std::string input_, report_, results_;
};

// ---------------------------------------------------------------------------
// Reservoir R (the trace node) fills a completely mixed tank T through an
// FCV passing 1 cfs and five 10 ft pipes of 12 in (short_pipes_tank.inp);
// nothing leaves the tank. The pipes and the junctions start at 0 % and the
// tank holds V0 = 706.858 ft2 x 5 ft of water at 0 %.
//
// Mass balance of the tank: after t seconds it holds V0 + Q t of water, and
// all that entered is the reservoir's except the Vp = 5 x 7.85398 ft3 that
// stood in the pipes, which the first inflow pushed ahead of it:
//   trace(t) = 100 (Q t - Vp) / (V0 + Q t)         for Q t > Vp.

class TankTrace : public ::testing::TestWithParam<const char *> {};

TEST_P(TankTrace, IsTheTanksMassBalanceThroughShortPipes) {
    QualityRun run(with_quality_step(fixture("short_pipes_tank.inp"), GetParam()));
    ASSERT_EQ(run.code, 0);
    const double q = 448.831 * CFS_PER_GPM;  // the valve's 1 cfs
    const double area = 3.141592654 * 15.0 * 15.0;
    const double v0 = area * 5.0, vp = 5.0 * QUARTER_PI * 10.0;
    const int tank = run.p().net.tank_of(run.node("T"));
    int checked = 0;
    ASSERT_TRUE(run.run([&](int t) {
        ASSERT_NEAR(run.p().state.link_flow[static_cast<size_t>(run.link("V1"))], q, 1e-4) << "the valve holds its flow";
        if (t == 0) return;
        const double volume = v0 + q * t;
        ASSERT_NEAR(run.p().net.tanks[static_cast<size_t>(tank)].volume, volume, 1e-4 * volume);
        const double exact = 100.0 * (q * t - vp) / volume;
        EXPECT_NEAR(run.quality("T"), exact, 0.01 * exact) << "at " << t / 3600 << " h";
        ++checked;
    }));
    EXPECT_EQ(checked, 4);
}

INSTANTIATE_TEST_SUITE_P(QualitySteps, TankTrace, ::testing::Values("0:05", "0:01", "10 SEC"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             std::string name = info.param;
                             return name == "0:05" ? std::string("FiveMinutes")
                                    : name == "0:01" ? std::string("OneMinute") : std::string("TenSeconds");
                         });

// ---------------------------------------------------------------------------
// Plug flow through pipes in series: R (1 mg/L) -> 3000 ft -> J1 -> 10 ft
// -> J2 -> 10 ft -> J3 -> 2000 ft -> J4, all 12 in, 200 gpm drawn at J4
// only. A first-order bulk decay kb turns the reservoir's 1 mg/L into
// exp(kb V / Q) after the volume V upstream of a node. Every released
// parcel keeps its own segment (TOLERANCE 0).

std::string series_pipes(const std::string &quality_step, const std::string &kb_per_day) {
    return "[JUNCTIONS]\n J1 0 0\n J2 0 0\n J3 0 0\n J4 0 200\n[RESERVOIRS]\n R 100\n"
           "[PIPES]\n P1 R J1 3000 12 100\n P2 J1 J2 10 12 100\n P3 J2 J3 10 12 100\n P4 J3 J4 2000 12 100\n"
           "[QUALITY]\n R 1.0\n"
           "[REACTIONS]\n ORDER BULK 1\n GLOBAL BULK " + kb_per_day + "\n"
           "[TIMES]\n DURATION 8:00\n HYDRAULIC TIMESTEP 1:00\n QUALITY TIMESTEP " + quality_step + "\n"
           "[OPTIONS]\n UNITS GPM\n QUALITY Chlorine mg/L\n TOLERANCE 0\n[END]\n";
}

struct SeriesCase {
    const char *name;
    const char *quality_step;
    const char *kb_text;  // per day, as written in the file
    double kb_per_day;
};

class SeriesPlugFlow : public ::testing::TestWithParam<SeriesCase> {};

TEST_P(SeriesPlugFlow, DecaysAsTheTravelTimeToEachNode) {
    const SeriesCase &c = GetParam();
    QualityRun run(series_pipes(c.quality_step, c.kb_text));
    ASSERT_EQ(run.code, 0);
    ASSERT_TRUE(run.run());
    const double q = 200.0 * CFS_PER_GPM;
    ASSERT_NEAR(run.p().state.link_flow[static_cast<size_t>(run.link("P4"))], q, 1e-5);
    struct Node {
        const char *id;
        double feet_upstream;
    };
    for (const Node &n : {Node{"J1", 3000.0}, Node{"J2", 3010.0}, Node{"J3", 3020.0}, Node{"J4", 5020.0}}) {
        const double travel_days = QUARTER_PI * n.feet_upstream / q / SECONDS_PER_DAY;
        EXPECT_NEAR(run.quality(n.id), std::exp(c.kb_per_day * travel_days), 1e-4) << n.id;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SeriesPlugFlow,
    ::testing::Values(SeriesCase{"FiveMinutes", "0:05", "-1", -1.0},
                      SeriesCase{"FiveMinutesFastDecay", "0:05", "-5", -5.0},
                      SeriesCase{"OneMinute", "0:01", "-1", -1.0}, SeriesCase{"FiveSeconds", "5 SEC", "-1", -1.0}),
    [](const ::testing::TestParamInfo<SeriesCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A pump lifts water round a ring of two 10 ft pipes (J1 -> pump -> J2 ->
// P2 -> J3 -> P3 -> J1) at about 1,800 gpm, while R sends 150 gpm into the
// ring through 1000 ft of 12 in pipe; J3 draws 100 gpm and passes 50 gpm on
// through 3000 ft of 8 in pipe to J4. The flows form a loop: the water goes
// round the ring some 80 times in one 5-minute step. Chlorine (1 mg/L
// from R) decays at kb = -1/day.

std::string pump_ring() {
    return "[JUNCTIONS]\n J1 0 0\n J2 0 0\n J3 0 100\n J4 0 50\n[RESERVOIRS]\n R 50\n"
           "[PIPES]\n P0 R J1 1000 12 100\n P2 J2 J3 10 12 100\n P3 J3 J1 10 12 100\n P4 J3 J4 3000 8 100\n"
           "[PUMPS]\n PU J1 J2 HEAD C1\n[CURVES]\n C1 1000 20\n"
           "[SOURCES]\n R CONCEN 1.0\n[REACTIONS]\n ORDER BULK 1\n GLOBAL BULK -1\n"
           "[TIMES]\n DURATION 24:00\n HYDRAULIC TIMESTEP 1:00\n QUALITY TIMESTEP 0:05\n"
           "[OPTIONS]\n UNITS GPM\n QUALITY Chlorine mg/L\n TOLERANCE 0\n[END]\n";
}

TEST(PumpRing, KeepsTheChlorineMassAndMixesTheRing) {
    QualityRun run(pump_ring());
    ASSERT_EQ(run.code, 0);
    aq::Project &p = run.p();
    double stored_start = -1.0;
    ASSERT_TRUE(run.run([&](int t) {
        if (t == 0 && stored_start < 0.0) stored_start = aq::stored_mass(p);
    }));
    const double q0 = 150.0 * CFS_PER_GPM, q4 = 50.0 * CFS_PER_GPM;
    const double ring_flow = p.state.link_flow[static_cast<size_t>(run.link("P3"))];
    ASSERT_GT(ring_flow, 10.0 * q0) << "the pump drives the water round the ring";

    // Source in = delivered + stored + reacted.
    const aq::QualState &q = p.qual;
    const double in = stored_start + q.mass_source;
    const double out = q.mass_outflow + aq::stored_mass(p) + q.mass_bulk + q.mass_wall + q.mass_tank;
    ASSERT_GT(q.mass_source, 0.0);
    EXPECT_NEAR(out / in, 1.0, 0.01);

    // Steady state: plug flow through P0, then the ring of volume Vr turned
    // over so often that it is completely mixed, c = c_in / (1 + |kb| Vr /
    // Q0), then plug flow through P4. J4 receives the ring's water of a
    // whole step; the ring itself follows, within the step, the water that
    // P0 delivers in its parts, which differ by one step's decay.
    const double kb = 1.0 / SECONDS_PER_DAY;
    const double c_in = std::exp(-kb * QUARTER_PI * 1000.0 / q0);
    const double ring = c_in / (1.0 + kb * 2.0 * QUARTER_PI * 10.0 / q0);
    const double p4_volume = QUARTER_PI * 3000.0 * (8.0 / 12.0) * (8.0 / 12.0);
    EXPECT_NEAR(run.quality("J4"), ring * std::exp(-kb * p4_volume / q4), 1e-4);
    EXPECT_NEAR(run.quality("J3"), ring, kb * 300.0);
}

}  // namespace
