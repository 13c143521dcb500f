// Reading and changing the open network through the toolkit, in the
// project's units, and appending objects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "aquora2.h"
#include "support/inp_fixture.h"
#include "project.h"

namespace {

// The tests rely on the order of these lines. J1 to J4 get node indices 1 to 4, R1 comes before T1
// among the tanks, and the two controls are numbered 1 and 2. J1 has the only source, J2 the only
// emitter and P3 the check valve, so each refusal below has an object that provokes it. Moving or
// adding a line can shift an index used in a test.
const char *const town_gpm = R"([TITLE]
Toolkit test network
[JUNCTIONS]
J1 100 50 P1
J2 90 25
J3 95 0
J4 80 10
[RESERVOIRS]
R1 200
[TANKS]
T1 150 10 5 25 40
[PIPES]
P1 R1 J1 1000 12 100
P2 J1 J2 800 10 120 0.5
P3 J2 J3 500 8 100 CV
P4 J4 T1 500 8 100
[PUMPS]
U1 J2 J3 HEAD C1
[VALVES]
V1 J3 J4 8 PRV 40
[CURVES]
C1 1000 80
[PATTERNS]
P1 1 1.2 0.8
[EMITTERS]
J2 2.0
[SOURCES]
J1 CONCEN 1.5
[CONTROLS]
LINK P2 CLOSED AT TIME 6
LINK V1 30 IF NODE T1 BELOW 8
[OPTIONS]
UNITS GPM
PRESSURE PSI
)";

// Each test writes its network to a temporary file and opens it as the toolkit's single global
// project. The helpers look objects up by id and record a failed call as a test failure, so a test
// can use their results directly in expressions. The project is closed after each test, whatever
// its outcome.
class Toolkit : public ::testing::Test {
protected:
    // The temporary stream is destroyed at the end of its statement, so the text is flushed and
    // the file closed before AQopen reads it. A failed ASSERT leaves only this helper, not the
    // test that called it, and prints the report to show why the input was rejected.
    void open(const char *text) {
        inp_ = aq_test::temp_file(".inp");
        rpt_ = aq_test::temp_file(".rpt");
        std::ofstream(inp_) << text;
        ASSERT_EQ(AQopen(inp_.c_str(), rpt_.c_str(), ""), 0) << report();
    }
    // GoogleTest runs this even after a fatal failure in the body, so an open project doesn't leak
    // into the next test.
    void TearDown() override { AQclose(); }

    std::string report() const {
        std::ifstream f(rpt_);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    // A failed lookup is not fatal: it is recorded with the id and the test goes on with whatever
    // index is in i.
    int node(const char *id) {
        int i = 0;
        EXPECT_EQ(AQnodepos(id, &i), 0) << id;
        return i;
    }
    int link(const char *id) {
        int i = 0;
        EXPECT_EQ(AQlinkpos(id, &i), 0) << id;
        return i;
    }
    // Starting from -1 keeps a getter that writes nothing from passing as a plausible 0.
    float node_value(const char *id, int code) {
        float v = -1.0f;
        EXPECT_EQ(AQnodevalue(node(id), code, &v), 0) << id << " code " << code;
        return v;
    }
    float link_value(const char *id, int code) {
        float v = -1.0f;
        EXPECT_EQ(AQlinkvalue(link(id), code, &v), 0) << id << " code " << code;
        return v;
    }

    // Kept as members because report() reads the report file again after open() has returned.
    std::string inp_, rpt_;
};

}  // namespace

TEST_F(Toolkit, GettersReturnTheValuesAsGivenInTheFile) {
    open(town_gpm);
    struct Case {
        const char *node;
        int code;
        float value;
    } node_cases[] = {
        {"J1", npElevation, 100.0f}, {"J1", npBaseDemand, 50.0f}, {"J1", npPattern, 1.0f},
        {"J2", npEmitter, 2.0f},     {"J1", npSourceQual, 1.5f},  {"J1", npSourceType, 0.0f},
        {"T1", npTankLevel, 10.0f},  {"T1", npElevation, 150.0f}, {"R1", npTankLevel, 0.0f},
        {"J3", npEmitter, 0.0f},
    };
    // The tolerance is relative above 1 and absolute below it: 1000 ft may differ by 0.1, an
    // emitter of 0 by 0.0001.
    for (const auto &c : node_cases)
        EXPECT_NEAR(node_value(c.node, c.code), c.value, 1e-4 * std::max(1.0f, std::fabs(c.value)))
            << c.node << " code " << c.code;

    // The initial setting depends on the link: for pipe P2 it is the roughness, 120, and for valve
    // V1 the pressure setting, 40. P2 still reads as open initially, although a control closes it
    // at hour 6. Pump U1 gives 0 for diameter and minor loss instead of an error.
    struct LinkCase {
        const char *link;
        int code;
        float value;
    } link_cases[] = {
        {"P1", lpDiameter, 12.0f},   {"P1", lpLength, 1000.0f},  {"P1", lpRoughness, 100.0f},
        {"P2", lpMinorLoss, 0.5f},   {"P2", lpInitStatus, 1.0f}, {"U1", lpMinorLoss, 0.0f},
        {"U1", lpDiameter, 0.0f},    {"V1", lpInitSetting, 40.0f}, {"V1", lpDiameter, 8.0f},
        {"P2", lpInitSetting, 120.0f},
    };
    for (const auto &c : link_cases)
        EXPECT_NEAR(link_value(c.link, c.code), c.value, 1e-4 * std::max(1.0f, std::fabs(c.value)))
            << c.link << " code " << c.code;

    int kind = -1, l = 0, n = 0;
    float setting = -1, level = -1;
    // Control 2 is the level control on V1, so it fills in the node and the level. Control 1 is
    // read next into the same variables, where the level is a time in seconds: 6 h gives 21600.
    ASSERT_EQ(AQcontrolinfo(2, &kind, &l, &setting, &n, &level), 0);
    EXPECT_EQ(kind, ckLowLevel);
    EXPECT_EQ(l, link("V1"));
    EXPECT_EQ(n, node("T1"));
    EXPECT_NEAR(setting, 30.0f, 1e-4);
    EXPECT_NEAR(level, 8.0f, 1e-4);
    ASSERT_EQ(AQcontrolinfo(1, &kind, &l, &setting, &n, &level), 0);
    EXPECT_EQ(kind, ckTimer);
    EXPECT_EQ(setting, 0.0f) << "a closing control without a setting reads as 0";
    EXPECT_EQ(level, 21600.0f);
}

// The calls run while the table is being built, from top to bottom, and the loop afterwards only
// compares the codes. A row therefore sees the changes made by the rows above it. V1's setting is
// the one change here that is expected to succeed, and no later row reads it.
TEST_F(Toolkit, CodesOutOfRangeAreRefusedAndChangeNothing) {
    open(town_gpm);
    int count = 0;
    float v = 0.0f;
    char text[128];
    struct Case {
        const char *what;
        int code, expected;
    } cases[] = {
        {"objcount kind 6", AQobjcount(6, &count), 251},
        {"tank level of a junction", AQnodevalue(node("J1"), npTankLevel, &v), 251},
        {"source quality without a source", AQnodevalue(node("J2"), npSourceQual, &v), 240},
        {"source pattern cannot be read", AQnodevalue(node("J1"), npSourcePat, &v), 251},
        {"node code 15", AQnodevalue(node("J1"), 15, &v), 251},
        {"set node code 9", AQputnodevalue(node("J1"), npDemand, 1.0f), 251},
        {"node index 0", AQnodevalue(0, npElevation, &v), 203},
        {"link index past the end", AQlinkvalue(99, lpDiameter, &v), 204},
        {"minor loss 0", AQputlinkvalue(link("P2"), lpMinorLoss, 0.0f), 202},
        {"status of a CV", AQputlinkvalue(link("P3"), lpStatus, 1.0f), 207},
        {"status 2", AQputlinkvalue(link("P1"), lpStatus, 2.0f), 251},
        {"negative diameter", AQputlinkvalue(link("P1"), lpDiameter, -1.0f), 202},
        {"GPV-style setting of a PRV is fine", AQputlinkvalue(link("V1"), lpInitSetting, 35.0f), 0},
        {"hydraulic step 0", AQputtimevalue(tpHydStep, 0), 202},
        {"time code 9 cannot be set", AQputtimevalue(tpPeriods, 1), 251},
        {"accuracy 0.2", AQputoption(opAccuracy, 0.2f), 202},
        {"option code 9", AQputoption(9, 1.0f), 251},
        {"pattern period 4 of 3", AQpatternfactor(1, 4, &v), 251},
        {"pattern 2 does not exist", AQpatternsize(2, &count), 205},
        {"pattern index above the count", AQputnodevalue(node("J1"), npPattern, 2.0f), 205},
        {"emitter on a tank", AQputnodevalue(node("T1"), npEmitter, 1.0f), 203},
        {"control 3 does not exist", AQputcontrol(3, ckTimer, 1, 1, 0, 0), 241},
        {"control on a CV", AQputcontrol(1, ckTimer, link("P3"), 1, 0, 0), 207},
        {"error text 999", AQerrortext(999, text, 100), 251},
        {"quality kind 4", AQputqualkind(4, "", "", ""), 251},
        {"trace node unknown", AQputqualkind(qkTrace, "", "", "nowhere"), 203},
        {"report option too long", AQreportoption(std::string(300, 'x').c_str()), 250},
        {"report option unknown", AQreportoption("BOGUS YES"), 250},
    };
    for (const auto &c : cases) EXPECT_EQ(c.code, c.expected) << c.what;

    // The refused minor loss of 0 and the refused pattern 2 must leave the values from the file in
    // place.
    EXPECT_NEAR(link_value("P2", lpMinorLoss), 0.5f, 1e-5);
    EXPECT_NEAR(node_value("J1", npPattern), 1.0f, 0.0f);
    EXPECT_EQ(AQerrortext(3, text, 100), 0);
    EXPECT_STREQ(text, "WARNING: System disconnected.");
    EXPECT_EQ(AQerrortext(203, text, 100), 0);
    EXPECT_STREQ(text, "Input Error 203: function call  refers to undefined node.");
    // The length counts characters without the terminating zero: 10 gives the ten characters of
    // "File Error", so the buffer needs at least 11 bytes.
    EXPECT_EQ(AQerrortext(302, text, 10), 0);
    EXPECT_STREQ(text, "File Error");
}

// These steps build on each other in one open project. Values are mostly read back in user units,
// and a few fields are also checked inside the project, where feet and cubic feet per second are
// used.
TEST_F(Toolkit, SettersConvertFromTheUsersUnits) {
    open(town_gpm);
    ASSERT_EQ(AQputnodevalue(node("J1"), npElevation, 110.0f), 0);
    EXPECT_NEAR(node_value("J1", npElevation), 110.0f, 1e-4);

    // A tank moved by 10 ft keeps its levels.
    ASSERT_EQ(AQputnodevalue(node("T1"), npElevation, 160.0f), 0);
    // The level is measured from the tank's bottom, so it stays at 10 ft when the elevation goes
    // from 150 to 160 ft.
    EXPECT_NEAR(node_value("T1", npTankLevel), 10.0f, 1e-4);

    // Levels outside 5..25 ft are refused; inside, the initial volume follows.
    EXPECT_EQ(AQputnodevalue(node("T1"), npTankLevel, 30.0f), 202);
    EXPECT_NEAR(node_value("T1", npTankLevel), 10.0f, 1e-4);
    ASSERT_EQ(AQputnodevalue(node("T1"), npTankLevel, 20.0f), 0);
    // Reservoirs share this array with the tanks and it is indexed from 1: R1 is entry 1 and T1
    // entry 2.
    const aq::TankRec &t = aq::the_project().net.tanks[2];
    // A diameter of 40 ft gives about 1256.6 square feet, so a level of 20 ft holds about 25133
    // cubic feet.
    double area = 3.141592654 / 4 * 40.0 * 40.0;
    EXPECT_NEAR(t.initial_volume, 20.0 * area, 0.5);  // min volume 5 area + (20 - 5) area

    // A new diameter keeps the minor loss coefficient K.
    ASSERT_EQ(AQputlinkvalue(link("P2"), lpDiameter, 12.0f), 0);
    EXPECT_NEAR(link_value("P2", lpDiameter), 12.0f, 1e-4);
    EXPECT_NEAR(link_value("P2", lpMinorLoss), 0.5f, 1e-4);

    // Changing the emitter exponent keeps the emitter coefficient in user units.
    ASSERT_EQ(AQputoption(opEmitterExpon, 1.0f), 0);
    EXPECT_NEAR(node_value("J2", npEmitter), 2.0f, 1e-4);
    float expon = 0.0f;
    AQoptionvalue(opEmitterExpon, &expon);
    EXPECT_NEAR(expon, 1.0f, 1e-6);

    // In GPM and psi, an emitter of 3 gpm/psi^0.5 is (448.831^2 / 0.4333) / 3^2 internally.
    ASSERT_EQ(AQputoption(opEmitterExpon, 0.5f), 0);
    // The exponent has to be back at 0.5 before this call, because the internal coefficient
    // depends on it and the step above left it at 1.
    ASSERT_EQ(AQputnodevalue(node("J3"), npEmitter, 3.0f), 0);
    // The emitter law q = C p^0.5 is turned round to give head from flow: p = (q / C)^2. With q
    // converted from cfs to gpm and p from psi to feet, the factor on the squared flow is
    // 448.831^2 / 0.4333 / 9, about 51658. A larger user coefficient therefore gives a smaller
    // internal one.
    double expected = (448.831 * 448.831 / 0.4333) / 9.0;
    EXPECT_NEAR(aq::the_project().net.nodes[3].emitter_coeff, expected, expected * 1e-5);

    ASSERT_EQ(AQputlinkvalue(link("V1"), lpInitSetting, 35.0f), 0);
    EXPECT_NEAR(link_value("V1", lpInitSetting), 35.0f, 1e-4);
    // A valve keeps its setting in the roughness field, and for a PRV it is a head in feet: 35 psi
    // becomes about 80.8 ft.
    EXPECT_NEAR(aq::the_project().net.links[link("V1")].roughness, 35.0 / 0.4333, 1e-3);

    // This overwrites the first control in place. For a timer the level is in seconds and the node
    // is 0, since no node takes part.
    ASSERT_EQ(AQputcontrol(1, ckTimer, link("P2"), 1.0f, 0, 5 * 3600.0f), 0);
    int kind, l, n;
    float setting, level;
    AQcontrolinfo(1, &kind, &l, &setting, &n, &level);
    EXPECT_EQ(level, 18000.0f);
    EXPECT_EQ(setting, 1.0f);
    // 30 h is 108000 s; less one day of 86400 s, 21600 s remain, which is 6 h.
    ASSERT_EQ(AQputcontrol(1, ckTimeOfDay, link("P2"), 0.0f, 0, 30 * 3600.0f), 0);
    AQcontrolinfo(1, &kind, &l, &setting, &n, &level);
    EXPECT_EQ(level, 6 * 3600.0f) << "a time of day wraps at midnight";
}

TEST_F(Toolkit, TimeStepsKeepTheirOrder) {
    open(town_gpm);
    // The network has no [TIMES] section, so the duration is set first; the report start is
    // checked against it further down.
    ASSERT_EQ(AQputtimevalue(tpDuration, 24 * 3600), 0);
    ASSERT_EQ(AQputtimevalue(tpReportStep, 1800), 0);
    int v = 0;
    AQtimevalue(tpHydStep, &v);
    EXPECT_EQ(v, 1800) << "the hydraulic step is lowered to the report step";
    // A step that is too long is not an error: the call returns 0 and stores 1800 instead of 7200,
    // so callers must read the value back to learn what was kept.
    ASSERT_EQ(AQputtimevalue(tpHydStep, 7200), 0);
    AQtimevalue(tpHydStep, &v);
    EXPECT_EQ(v, 1800) << "and never exceeds it";
    // A report start past the 24 h duration is refused when it is set directly. Below, shortening
    // the duration to 1800 s under a start of 3600 s succeeds and moves the start to 0.
    EXPECT_EQ(AQputtimevalue(tpReportStart, 25 * 3600), 202);
    ASSERT_EQ(AQputtimevalue(tpReportStart, 3600), 0);
    ASSERT_EQ(AQputtimevalue(tpDuration, 1800), 0);
    AQtimevalue(tpReportStart, &v);
    EXPECT_EQ(v, 0) << "a report start beyond the duration is reset";
}

TEST_F(Toolkit, QualityKindSetsNamesUnitsAndFactors) {
    open(town_gpm);
    ASSERT_EQ(AQputqualkind(qkChem, "Chlorine", "mg/L", ""), 0);
    // This refers to the global project itself, so it also shows the effect of the second
    // AQputqualkind call below.
    const aq::Project &p = aq::the_project();
    EXPECT_STREQ(p.rpt_opt.fields[aq::F_QUALITY].units.data(), "mg/L");
    // The reaction rate's unit is derived from the concentration unit by adding "/day".
    EXPECT_STREQ(p.rpt_opt.fields[aq::F_REACTRATE].units.data(), "mg/L/day");
    EXPECT_NEAR(p.units.factor[aq::U_QUALITY], 0.035314474, 1e-12);
    ASSERT_EQ(AQputqualkind(qkTrace, "", "", "R1"), 0);
    int kind = 0, trace = 0;
    AQqualkind(&kind, &trace);
    EXPECT_EQ(kind, qkTrace);
    EXPECT_EQ(trace, node("R1"));
    // When tracing, the units text holds the id of the traced node, and the factor returns to 1 so
    // that no conversion left from the chemical applies.
    EXPECT_EQ(p.opt.chem_units, "R1");
    EXPECT_EQ(p.units.factor[aq::U_QUALITY], 1.0);
}

TEST_F(Toolkit, AppendedObjectsJoinTheNetwork) {
    open(town_gpm);
    int before = 0, index = 0;
    AQobjcount(cntNodes, &before);
    ASSERT_EQ(AQaddreservoir("R2", 300.0f, &index), 0);
    // The file has six nodes, so the new reservoir gets index 7; appending leaves the existing
    // indices alone.
    EXPECT_EQ(index, before + 1);
    int kind = -1;
    AQnodekind(index, &kind);
    EXPECT_EQ(kind, nkReservoir);
    EXPECT_NEAR(node_value("R2", npElevation), 300.0f, 1e-4);
    EXPECT_EQ(AQaddreservoir("R2", 1.0f, &index), 215);
    int tanks = 0;
    AQobjcount(cntTanks, &tanks);
    // Reservoirs count as tanks here: R1, T1 and the new R2.
    EXPECT_EQ(tanks, 3);

    int links = 0;
    AQobjcount(cntLinks, &links);
    // The call takes no length. After the two nodes come the minor loss, the diameter and the
    // roughness, and the checks below show that the pipe becomes a check valve 0.001 ft long.
    ASSERT_EQ(AQaddpipe("NP", node("J1"), node("R2"), 0.5f, 12.0f, 100.0f), 0);
    int k = link("NP");
    EXPECT_EQ(k, links + 1);
    AQlinkkind(k, &kind);
    EXPECT_EQ(kind, lkCV);
    EXPECT_NEAR(link_value("NP", lpDiameter), 12.0f, 1e-4);
    EXPECT_NEAR(link_value("NP", lpLength), 0.001f, 1e-7);
    EXPECT_NEAR(link_value("NP", lpMinorLoss), 0.5f, 1e-4);
    // The first call repeats an id and the second names a node that doesn't exist. Both must fail
    // before anything is stored, so the link count stays at 7.
    EXPECT_EQ(AQaddpipe("NP", 1, 2, 0, 12, 100), 215);
    EXPECT_EQ(AQaddpipe("NQ", 1, 999, 0, 12, 100), 203);
    AQobjcount(cntLinks, &links);
    EXPECT_EQ(links, k) << "failed appends add nothing";
}

TEST_F(Toolkit, TheDayPatternReplacesThePatterns) {
    open(town_gpm);
    ASSERT_EQ(AQsetdaypattern("DAY"), 0);
    int n = 0;
    AQobjcount(cntPatterns, &n);
    EXPECT_EQ(n, 1);
    float f = 0.0f;
    // Periods count from 1, so 24 is the last one. The factors 0.5 and 1.5 are exact in binary,
    // which is why they can be compared for equality.
    ASSERT_EQ(AQpatternfactor(1, 24, &f), 0);
    EXPECT_EQ(f, 0.5f);
    ASSERT_EQ(AQpatternfactor(1, 10, &f), 0);
    EXPECT_EQ(f, 1.5f);
    int size = 0;
    AQpatternsize(1, &size);
    EXPECT_EQ(size, 24);
    char id[16];
    AQpatternname(1, id);
    EXPECT_STREQ(id, "DAY");
}

// A plain TEST without the fixture, because no network may be open. The first AQclose makes sure
// of that whatever ran before. AQversion works without a project, and AQstatuslevel(3) reports its
// bad argument as 202 rather than 102.
TEST(ToolkitClosed, EveryQueryNeedsAnOpenProject) {
    AQclose();
    int i = 0;
    float v = 0.0f;
    char id[16];
    EXPECT_EQ(AQobjcount(cntNodes, &i), 102);
    EXPECT_EQ(AQnodevalue(1, npElevation, &v), 102);
    EXPECT_EQ(AQputlinkvalue(1, lpDiameter, 1.0f), 102);
    EXPECT_EQ(AQnodename(1, id), 102);
    EXPECT_EQ(AQaddreservoir("R", 1.0f, &i), 102);
    EXPECT_EQ(AQsetdaypattern("D"), 102);
    EXPECT_EQ(AQwriteinput("x.inp"), 102);
    EXPECT_EQ(AQversion(&i), 0);
    EXPECT_EQ(i, 20008);
    EXPECT_EQ(AQstatuslevel(3), 202);
}

// Every node and link parameter code, read and set, with the code it gives.
TEST_F(Toolkit, EveryParameterCodeGivesItsCode) {
    // No solver is opened in this test, so computed quantities such as flow, head and pressure
    // must be readable before any run, and setting them gives 251.
    open(town_gpm);
    struct NodeCase {
        const char *node;
        int code;
        int get, set;  // expected codes; set with the value 1
    } nodes[] = {
        {"J1", npElevation, 0, 0},   {"J1", npBaseDemand, 0, 0}, {"J1", npPattern, 0, 0},
        {"J1", npEmitter, 0, 0},     {"J1", npInitQual, 0, 0},   {"J1", npSourceQual, 0, 0},
        {"J1", npSourcePat, 251, 0}, {"J1", npSourceType, 0, 0}, {"J1", npTankLevel, 251, 251},
        {"T1", npTankLevel, 0, 202}, {"J1", npDemand, 0, 251},   {"J1", npHead, 0, 251},
        {"J1", npPressure, 0, 251},  {"J1", npQuality, 0, 251},  {"J1", npSourceMass, 0, 251},
        {"J2", npSourceMass, 240, 251}, {"J1", npDemandDeficit, 0, 251}, {"J1", 15, 251, 251},
        {"J1", -1, 251, 251},
        {"R1", npEmitter, 0, 203},   {"R1", npTankLevel, 0, 0},
    };
    // Each row is read before it is set, and the sets accumulate. The value 1 decides some
    // results: it is a valid pattern index, but as a level for T1 it lies below the minimum of 5
    // ft and gives 202.
    for (const auto &c : nodes) {
        float v = 0.0f;
        EXPECT_EQ(AQnodevalue(node(c.node), c.code, &v), c.get) << c.node << " get " << c.code;
        EXPECT_EQ(AQputnodevalue(node(c.node), c.code, 1.0f), c.set) << c.node << " set " << c.code;
    }
    // As a status, 1 means open. P1 accepts it, while the check valve P3 refuses any change of
    // status with 207.
    struct LinkCase {
        const char *link;
        int code;
        int get, set;
    } links[] = {
        {"P1", lpDiameter, 0, 0},    {"P1", lpLength, 0, 0},      {"P1", lpRoughness, 0, 0},
        {"P1", lpMinorLoss, 0, 0},   {"P1", lpInitStatus, 0, 0},  {"P1", lpInitSetting, 0, 0},
        {"P1", lpBulkCoeff, 0, 0},   {"P1", lpWallCoeff, 0, 0},   {"P1", lpFlow, 0, 251},
        {"P1", lpVelocity, 0, 251},  {"P1", lpHeadloss, 0, 251},  {"P1", lpStatus, 0, 0},
        {"P1", lpSetting, 0, 0},     {"U1", lpEnergy, 0, 251},    {"P1", 14, 251, 251},
        {"P3", lpInitStatus, 0, 207}, {"V1", lpSetting, 0, 0},    {"V1", lpStatus, 0, 0},
    };
    for (const auto &c : links) {
        float v = 0.0f;
        EXPECT_EQ(AQlinkvalue(link(c.link), c.code, &v), c.get) << c.link << " get " << c.code;
        EXPECT_EQ(AQputlinkvalue(link(c.link), c.code, 1.0f), c.set) << c.link << " set " << c.code;
    }
    // The duration comes first on purpose: once it is 1 s, the later report start of 1 s does not
    // lie beyond the end and is accepted.
    struct TimeCase {
        int code, get, set;
    } times[] = {
        {tpDuration, 0, 0},    {tpHydStep, 0, 0},     {tpQualStep, 0, 0},   {tpPatternStep, 0, 0},
        {tpPatternStart, 0, 0}, {tpReportStep, 0, 0}, {tpReportStart, 0, 0}, {tpRuleStep, 0, 0},
        {tpStatistic, 0, 0},   {tpPeriods, 0, 251},   {10, 251, 251},       {-1, 251, 251},
    };
    for (const auto &c : times) {
        int v = 0;
        EXPECT_EQ(AQtimevalue(c.code, &v), c.get) << "time get " << c.code;
        EXPECT_EQ(AQputtimevalue(c.code, 1), c.set) << "time set " << c.code;
    }
    // The loop relies on the option codes being consecutive; code 9, tried just after it, is
    // refused.
    for (int code = opTrials; code <= opPressureExpon; ++code) {
        float v = 0.0f;
        EXPECT_EQ(AQoptionvalue(code, &v), 0) << code;
    }
    float v = 0.0f;
    EXPECT_EQ(AQoptionvalue(9, &v), 251);
    EXPECT_EQ(AQputoption(opTrials, 0.5f), 202);
    EXPECT_EQ(AQputoption(opTolerance, -1.0f), 202);
    EXPECT_EQ(AQputoption(opEmitterExpon, 0.0f), 202);
    EXPECT_EQ(AQputoption(opDemandMult, 0.0f), 202);
    EXPECT_EQ(AQputtimevalue(tpDuration, -1), 202);
    EXPECT_EQ(AQputtimevalue(tpStatistic, 5), 202);
}

// Values that follow from a solution, checked against the physics rather
// than against the solver: continuity, the pipe's area and the heads.
TEST_F(Toolkit, RunValuesFollowFromTheSolution) {
    // There is no [OPTIONS] section, so the factors 448.831 and 0.4333 below also rest on GPM and
    // psi being the defaults.
    open("[JUNCTIONS]\nJ1 100 300\n[RESERVOIRS]\nR1 200\n[PIPES]\nP1 R1 J1 2000 8 100\n");
    ASSERT_EQ(AQopenH(), 0);
    ASSERT_EQ(AQinitH(0), 0);
    int t = 0;
    // Codes such as 3 are warnings, so requiring 0 also rules out a solution reached with a
    // warning.
    ASSERT_EQ(AQrunH(&t), 0);
    float q = link_value("P1", lpFlow);
    EXPECT_NEAR(q, node_value("J1", npDemand), 0.05f);
    // The 8 inch pipe has about 0.349 square feet; 300 gpm is about 0.668 cfs, which gives a
    // velocity near 1.91 ft/s.
    double area_ft2 = 3.141592654 / 4 * (8.0 / 12) * (8.0 / 12);
    EXPECT_NEAR(link_value("P1", lpVelocity), q / 448.831 / area_ft2, 1e-3);
    // The head loss is the total over the pipe, not a loss per unit of length, so it equals the
    // drop from the reservoir's 200 ft.
    EXPECT_NEAR(link_value("P1", lpHeadloss), 200.0f - node_value("J1", npHead), 1e-3);
    EXPECT_NEAR(node_value("J1", npPressure), (node_value("J1", npHead) - 100.0f) * 0.4333f, 1e-3);
    EXPECT_NEAR(node_value("R1", npHead), 200.0f, 1e-4);
    EXPECT_EQ(link_value("P1", lpStatus), 1.0f);
    AQcloseH();
}
