// The option sections of the input file ([OPTIONS], [TIMES], [REPORT],
// [ENERGY], [REACTIONS]), the defaults, the pump-curve fits, the adjustments
// after reading, the unit factors and the conversion to internal units,
// checked against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "aquora2.h"
#include "project.h"
#include "support/inp_fixture.h"

using aq_test::Opened;
using aq_test::ScopedOpen;
using aq_test::open_input;

namespace {

// J1 .. J4 junctions, R1 a reservoir, T1 a tank, C1 a one-point curve,
// PAT1 a pattern, PU1 a pump.
const std::string base_net =
    "[JUNCTIONS]\nJ1 100 10\nJ2 90 5\nJ3 80 0\nJ4 70 2\n"
    "[RESERVOIRS]\nR1 200\n"
    "[TANKS]\nT1 150 5 0 20 40\n"
    "[PIPES]\nP1 R1 J1 1000 12 100\nP2 J1 J2 1000 8 100\nP3 J2 J3 500 8 100\nP5 J2 T1 500 8 100\n"
    "[PUMPS]\nPU1 J3 J4 HEAD C1\n"
    "[PATTERNS]\nPAT1 1 1.2\n"
    "[CURVES]\nC1 100 50\n";

// The accessors below read the one global project, so they show whatever the latest open left
// there. A test has to open its input before using them, and the references they return belong to
// that project.
aq::Project &project() { return aq::the_project(); }
// Options are seen here after the adjustments and the unit conversion, so a value may differ from
// the one typed in the input: ACCURACY 0.5 reads back as 0.1.
const aq::Options &opt() { return aq::the_project().opt; }
using aq_test::stored_link;
using aq_test::stored_node;
using aq_test::stored_pump;
using aq_test::stored_tank;
// Looked up by ID rather than by index, so adding objects to an input does not shift what a test
// checks. The records hold internal units: feet, cfs and seconds.
const aq::NodeRec &node(const char *id) { return stored_node(id); }
const aq::LinkRec &link(const char *id) { return stored_link(id); }
const aq::TankRec &tank(const char *id) { return stored_tank(id); }
const aq::PumpRec &pump(const char *id) { return stored_pump(id); }
// Takes the aq::F_ constants. The cast turns the signed constant into the container's index type,
// as in factor() below.
const aq::FieldRec &field(int i) { return project().rpt_opt.fields[static_cast<size_t>(i)]; }
// A factor is user units per internal unit: a value as read is divided by it to be stored. With
// U_DIAM at 12, a 12 in pipe becomes 1 ft. Returning double widens factors held as float without
// changing them, which the exact comparisons further down depend on.
double factor(int i) { return project().units.factor[static_cast<size_t>(i)]; }

// A pump's head gain at an internal flow: -(h0 + r q^n).
double gain(const aq::PumpRec &p, double q) { return -(p.h0 + p.r * std::pow(q, p.n)); }

// One rejected input. The text in lines may span several input lines, for rules that depend on a
// combination of options. The echo is the text expected directly below the message in the report;
// it is empty where the message names the object itself instead of repeating the line.
struct BadLine {
    const char *lines;
    const char *message;
    const char *echo;
};

// Appends the bad lines to a valid network, so the error can be put down to them. The project is
// closed before the checks because a failed ASSERT returns from this function at once and would
// otherwise leave it open for the next case. The result r is a separate object and is still
// readable after the close.
void expect_error(const BadLine &c) {
    SCOPED_TRACE(c.lines);
    Opened r = open_input(base_net + c.lines + "\n");
    AQclose();
    // The open returns the general input error 200 whatever the cause; the specific code, such as
    // 201 or 213, appears in the message text.
    EXPECT_EQ(r.code, 200);
    // The echo is looked up relative to the message, so the message must be found first. On
    // failure the first reported error is printed, and the caller's loop goes on with the next
    // case.
    ASSERT_TRUE(r.has(c.message)) << "first error: " << (r.errors().empty() ? "none" : r.errors()[0]);
    EXPECT_EQ(r.line_after(c.message), c.echo);
}

// The messages are compared as text, so spelling and section names matter: the section typed as
// [REACTIONS] is reported as [Reaction]. Broadly, 201 stands for an unrecognised keyword or a
// missing part, and 213 for a recognised option whose value is refused.
constexpr const char *syntax_options = "Input Error 201: syntax error in following line of [Options] section:";
constexpr const char *value_options = "Input Error 213: illegal option value in [Options] section:";
constexpr const char *syntax_times = "Input Error 201: syntax error in following line of [Times] section:";
constexpr const char *value_times = "Input Error 213: illegal option value in [Times] section:";
constexpr const char *syntax_report = "Input Error 201: syntax error in following line of [Report] section:";
constexpr const char *syntax_energy = "Input Error 201: syntax error in following line of [Energy] section:";
constexpr const char *value_energy = "Input Error 213: illegal option value in [Energy] section:";
constexpr const char *syntax_reaction = "Input Error 201: syntax error in following line of [Reaction] section:";
constexpr const char *value_reaction = "Input Error 213: illegal option value in [Reaction] section:";

}  // namespace

// Pairs with the tests of accepted values below, which mark the other side of the limits: RQTOL 1
// fails but 0.5 passes, and TOLERANCE -0.1 fails but 0 passes. ACCURACY 0 is refused, while a tiny
// positive accuracy is raised to the lower limit.
TEST(OptionErrors, BadOptionLinesGiveTheirCodeMessageAndEcho) {
    // Some rows need context. Under PDA the required pressure must exceed the minimum by enough,
    // so 30 against 30 and 20 against 25 fail, and a gap of 0.05 is too small. The line echoed is
    // the last pressure line, even when DEMAND MODEL PDA comes after it. PUMP P1 fails like the
    // unknown PX because P1 is a pipe. DURATION 1e9 is in hours, or 3.6e12 seconds, far beyond the
    // 32-bit seconds field.
    const BadLine cases[] = {
        {"[OPTIONS]\nUNITS GALLONS", syntax_options, "UNITS GALLONS"},
        {"[OPTIONS]\nPRESSURE BAR", syntax_options, "PRESSURE BAR"},
        {"[OPTIONS]\nHEADLOSS MANNING", syntax_options, "HEADLOSS MANNING"},
        {"[OPTIONS]\nHYDRAULICS KEEP hyd.bin", syntax_options, "HYDRAULICS KEEP hyd.bin"},
        {"[OPTIONS]\nUNBALANCED MAYBE", syntax_options, "UNBALANCED MAYBE"},
        {"[OPTIONS]\nCOLOR blue", syntax_options, "COLOR blue"},
        {"[OPTIONS]\nACCURACY 0", value_options, "ACCURACY 0"},
        {"[OPTIONS]\nACCURACY fine", value_options, "ACCURACY fine"},
        {"[OPTIONS]\nRQTOL 1", value_options, "RQTOL 1"},
        {"[OPTIONS]\nTOLERANCE -0.1", value_options, "TOLERANCE -0.1"},
        {"[OPTIONS]\nDIFFUSIVITY -1", value_options, "DIFFUSIVITY -1"},
        {"[OPTIONS]\nVISCOSITY 0", value_options, "VISCOSITY 0"},
        {"[OPTIONS]\nSPECIFIC GRAVITY 0", value_options, "SPECIFIC GRAVITY 0"},
        {"[OPTIONS]\nTRIALS many", value_options, "TRIALS many"},
        {"[OPTIONS]\nHTOL 0", value_options, "HTOL 0"},
        {"[OPTIONS]\nQTOL -1", value_options, "QTOL -1"},
        {"[OPTIONS]\nCHECKFREQ 0", value_options, "CHECKFREQ 0"},
        {"[OPTIONS]\nMAXCHECK 0", value_options, "MAXCHECK 0"},
        {"[OPTIONS]\nEMITTER EXPONENT 0", value_options, "EMITTER EXPONENT 0"},
        {"[OPTIONS]\nDEMAND MULTIPLIER -1", value_options, "DEMAND MULTIPLIER -1"},
        {"[OPTIONS]\nDEMAND MODEL LEAKY", value_options, "DEMAND MODEL LEAKY"},
        {"[OPTIONS]\nDEMAND MODEL PDA\nREQUIRED PRESSURE 0.05", value_options, "REQUIRED PRESSURE 0.05"},
        {"[OPTIONS]\nMINIMUM PRESSURE 20\nDEMAND MODEL PDA", value_options, "MINIMUM PRESSURE 20"},
        {"[OPTIONS]\nDEMAND MODEL PDA\nPRESSURE EXPONENT 2\nREQUIRED PRESSURE 0", value_options,
         "REQUIRED PRESSURE 0"},
        {"[OPTIONS]\nDEMAND MODEL PDA\nREQUIRED PRESSURE 30\nMINIMUM PRESSURE 30", value_options,
         "MINIMUM PRESSURE 30"},
        {"[OPTIONS]\nDEMAND MODEL PDA\nMINIMUM PRESSURE 25\nREQUIRED PRESSURE 20", value_options,
         "REQUIRED PRESSURE 20"},
        {"[OPTIONS]\nMINIMUM PRESSURE -1", value_options, "MINIMUM PRESSURE -1"},
        {"[OPTIONS]\nREQUIRED PRESSURE high", value_options, "REQUIRED PRESSURE high"},
        {"[OPTIONS]\nPRESSURE EXPONENT -0.5", value_options, "PRESSURE EXPONENT -0.5"},
        {"[OPTIONS]\nPRESSURE EXPONENT 0", value_options, "PRESSURE EXPONENT 0"},
        {"[OPTIONS]\nQUALITY TRACE J9", "Input Error 212: trace node  J9 is undefined.", ""},
        {"[OPTIONS]\nQUALITY TRACE", "Input Error 212: trace node   is undefined.", ""},
        {"[TIMES]\nDURATION", syntax_times, "DURATION"},
        {"[TIMES]\nDURATION long", value_times, "DURATION long"},
        {"[TIMES]\nDURATION 5 WEEKS", value_times, "DURATION 5 WEEKS"},
        {"[TIMES]\nPATTERN EVERY 1", syntax_times, "PATTERN EVERY 1"},
        {"[TIMES]\nREPORT EVERY 1", syntax_times, "REPORT EVERY 1"},
        {"[TIMES]\nSTATISTIC MEDIAN", syntax_times, "STATISTIC MEDIAN"},
        {"[TIMES]\nLUNCH 12", syntax_times, "LUNCH 12"},
        {"[TIMES]\nHYDRAULIC TIMESTEP -1", value_times, "HYDRAULIC TIMESTEP -1"},
        {"[TIMES]\nPATTERN START -2", value_times, "PATTERN START -2"},
        {"[TIMES]\nDURATION 1e9", value_times, "DURATION 1e9"},
        {"[REPORT]\nPAGESIZE", syntax_report, "PAGESIZE"},
        {"[REPORT]\nPAGESIZE 300", "Input Error 213: illegal option value in [Report] section:", "PAGESIZE 300"},
        {"[REPORT]\nNODES J1 J9", "Input Error 208: Report specified for undefined Node .", ""},
        {"[REPORT]\nLINKS P9", "Input Error 210: Report specified for undefined Link .", ""},
        {"[REPORT]\nPressure PRECISION x", syntax_report, "Pressure PRECISION x"},
        {"[REPORT]\nPressure MAYBE", syntax_report, "Pressure MAYBE"},
        {"[REPORT]\nPressure ROUND 2", syntax_report, "Pressure ROUND 2"},
        {"[REPORT]\nCOLOR YES", syntax_report, "COLOR YES"},
        {"[ENERGY]\nGLOBAL PRICE", syntax_energy, "GLOBAL PRICE"},
        {"[ENERGY]\nGLOBAL PRICE cheap", value_energy, "GLOBAL PRICE cheap"},
        {"[ENERGY]\nGLOBAL PATTERN NOPAT", value_energy, "GLOBAL PATTERN NOPAT"},
        {"[ENERGY]\nGLOBAL EFFIC 0", value_energy, "GLOBAL EFFIC 0"},
        {"[ENERGY]\nGLOBAL COLOR 1", syntax_energy, "GLOBAL COLOR 1"},
        {"[ENERGY]\nDEMAND CHARGE x", value_energy, "DEMAND CHARGE x"},
        {"[ENERGY]\nPUMP P1 PRICE 1", "Input Error 216: Energy data specified for undefined Pump P1.", ""},
        {"[ENERGY]\nPUMP PX PRICE 1", "Input Error 216: Energy data specified for undefined Pump PX.", ""},
        {"[ENERGY]\nPUMP PU1 PRICE x", "Input Error 217: invalid Energy data for Pump PU1.", ""},
        {"[ENERGY]\nPUMP PU1 PATTERN NOPAT", "Input Error 217: invalid Energy data for Pump PU1.", ""},
        {"[ENERGY]\nPUMP PU1 EFFIC NOCURVE", "Input Error 217: invalid Energy data for Pump PU1.", ""},
        {"[ENERGY]\nPUMP PU1 PRICE", syntax_energy, "PUMP PU1 PRICE"},
        {"[ENERGY]\nPUMP PU1 COLOR red", syntax_energy, "PUMP PU1 COLOR red"},
        {"[ENERGY]\nSOLAR PANEL 1", syntax_energy, "SOLAR PANEL 1"},
        {"[REACTIONS]\nORDER BULK x", value_reaction, "ORDER BULK x"},
        {"[REACTIONS]\nORDER WALL 2", value_reaction, "ORDER WALL 2"},
        {"[REACTIONS]\nORDER PIPE 1", value_reaction, "ORDER PIPE 1"},
        {"[REACTIONS]\nROUGHNESS CORRELATION x", value_reaction, "ROUGHNESS CORRELATION x"},
        {"[REACTIONS]\nLIMITING POTENTIAL x", value_reaction, "LIMITING POTENTIAL x"},
        {"[REACTIONS]\nGLOBAL BULK x", value_reaction, "GLOBAL BULK x"},
        {"[REACTIONS]\nGLOBAL PIPE 1", syntax_reaction, "GLOBAL PIPE 1"},
        {"[REACTIONS]\nTANK T1 x", "Input Error 209: illegal Reaction value for Node T1.", ""},
        {"[REACTIONS]\nBULK P1 x", "Input Error 211: illegal Reaction value for Link P1.", ""},
        {"[REACTIONS]\nWALL P1 P2 x", "Input Error 211: illegal Reaction value for Link P1.", ""},
        {"[REACTIONS]\nRATE P1 1", syntax_reaction, "RATE P1 1"},
    };
    // Each row gets an open and a close of its own, so an error from one row cannot show up in the
    // report of the next.
    for (const BadLine &c : cases) expect_error(c);
}

// Pins the values a minimal input ends up with after the adjustments. The derived steps depend on
// other defaults, so changing one default can move several expectations.
TEST(Defaults, AFileWithoutOptionsOrTimesGetsTheDefaults) {
    ScopedOpen o(base_net);
    // ASSERT rather than EXPECT: after a failed open the project state below would mean nothing,
    // so the test stops here.
    ASSERT_EQ(o.result.code, 0);
    const aq::Options &op = opt();
    EXPECT_EQ(op.flow_units, aq::FU_GPM);
    EXPECT_EQ(op.pressure_units, aq::PU_PSI);
    EXPECT_EQ(op.unit_system, aq::US);
    EXPECT_EQ(op.formula, aq::HW);
    // The exponent belongs to the head-loss formula: 1.852 for Hazen-Williams, while the
    // Darcy-Weisbach test below expects 2.
    EXPECT_FLOAT_EQ(op.headloss_expon, 1.852f);
    EXPECT_EQ(op.max_trials, 40);
    EXPECT_FLOAT_EQ(op.accuracy, 0.001f);
    // -1 means stop when the system stays unbalanced, the same value as UNBALANCED STOP. CONTINUE
    // without a number gives 0, so 0 cannot serve as the "stop" marker.
    EXPECT_EQ(op.extra_trials, -1);
    EXPECT_EQ(op.check_freq, 2);
    EXPECT_EQ(op.max_check, 10);
    EXPECT_FLOAT_EQ(op.head_tol, 0.0005f);
    EXPECT_FLOAT_EQ(op.flow_tol, 0.001f);
    EXPECT_FLOAT_EQ(op.rq_min, 1e-7f);
    // The reciprocal of the emitter exponent is stored. The usual exponent 0.5 in q = k p^0.5
    // becomes 2, the power of q when head is written as a function of flow.
    EXPECT_FLOAT_EQ(op.emitter_expon_inv, 2.0f);
    EXPECT_FLOAT_EQ(op.viscosity, 1.1e-5f);
    EXPECT_FLOAT_EQ(op.diffusivity, 1.3e-8f);
    EXPECT_FLOAT_EQ(op.pump_efficiency, 75.0f);
    EXPECT_EQ(op.duration, 0);
    EXPECT_EQ(op.hyd_step, 3600);
    EXPECT_EQ(op.pattern_step, 3600);
    EXPECT_EQ(op.report_step, 3600);
    // With no step given, the quality step is a tenth of the hydraulic step: 3600 / 10 = 360. The
    // rule step follows the same rule.
    EXPECT_EQ(op.qual_step, 360);
    EXPECT_EQ(op.rule_step, 360);
    EXPECT_EQ(op.quality_type, aq::QUAL_NONE);
    EXPECT_EQ(op.hyd_file_mode, aq::HYD_SCRATCH);
    EXPECT_EQ(op.statistic, aq::STAT_NONE);
    const aq::ReportOptions &ro = project().rpt_opt;
    EXPECT_EQ(ro.page_size, 0);
    EXPECT_EQ(ro.status_level, 0);
    EXPECT_TRUE(ro.summary);
    EXPECT_TRUE(ro.messages);
    EXPECT_FALSE(ro.energy);
    EXPECT_EQ(ro.node_list, aq::LIST_NONE);
    EXPECT_EQ(ro.link_list, aq::LIST_NONE);
}

// The chemical and the duration are both needed here. Without a duration the quality analysis is
// dropped and its report field switched off, and the fifth flag below would not hold.
TEST(Defaults, ReportFieldsHaveTheirNamesPrecisionsAndSwitches) {
    ScopedOpen o(base_net + "[OPTIONS]\nQUALITY CHEM\n[TIMES]\nDURATION 2\n");
    ASSERT_EQ(o.result.code, 0);
    // Indexed by field number, so the order must match the aq::F_ constants. "Quality" occurs
    // twice, for nodes at index 4 and for links at index 10. The trailing fields have empty names.
    const char *names[] = {"Elevation", "Demand", "Head", "Pressure", "Quality", "Length", "Diameter",
                           "Flow", "Velocity", "Headloss", "Quality", "State", "Setting", "Reaction",
                           "F-Factor", "", "", "", "", "", ""};
    // Parallel to names. Both tables hold 21 entries and are read up to FIELD_COUNT, so a new
    // field needs an entry in each.
    const bool enabled[] = {false, true, true, true, true, false, false, true, true, true, false,
                            false, false, false, false, false, false, false, false, false, false};
    for (int i = 0; i < aq::FIELD_COUNT; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(field(i).name.data(), names[i]);
        EXPECT_EQ(field(i).enabled != 0, enabled[i]);
        EXPECT_EQ(field(i).precision, i == aq::F_FRICTION ? 3 : 2);
        // Unset limits are crossed, the lower at +BIG and the upper at -BIG, so they cannot be
        // mistaken for limits given by the user. BELOW and ABOVE lines in [REPORT] replace them
        // with real numbers.
        EXPECT_EQ(field(i).lower_limit, aq::BIG);
        EXPECT_EQ(field(i).upper_limit, -aq::BIG);
    }
}

// Covers input written for programs with more features. The pressure-demand settings are still
// checked for legal values, as the error table shows; here they are legal and the model is DDA.
// UNITS NONE stands under [BACKDROP] and must not be taken for the flow unit.
TEST(Options, KeywordsOfOtherEditorsAreAcceptedAndIgnored) {
    ScopedOpen o(base_net +
                 "[OPTIONS]\nDAMPLIMIT 0\nHEADERROR 0.01\nFLOWCHANGE 0.001\nMINIMUM PRESSURE 5\n"
                 "REQUIRED PRESSURE 20\nPRESSURE EXPONENT 0.5\nDEMAND MODEL DDA\nDEMAND MODEL\n"
                 "PRESSURE KPA\nDEMAND MULTIPLIER 1.5\n"
                 "[LEAKAGE]\nP1 1 2\n[TAGS]\nNODE J1 old\n[ROUGHNESS]\nP1 1\n"
                 "[COORDINATES]\nJ1 0 0\n[VERTICES]\nP1 1 1\n[LABELS]\n0 0 \"Town\"\n[BACKDROP]\nUNITS NONE\n");
    // On failure the first error is printed, since with this many sections the code alone would
    // not tell which line was refused.
    ASSERT_EQ(o.result.code, 0) << (o.result.errors().empty() ? "" : o.result.errors()[0]);
    // The multiplier is the last option line, so this also shows that reading went on normally
    // after the ignored keywords and after the DEMAND MODEL line without a value.
    EXPECT_FLOAT_EQ(opt().demand_mult, 1.5f);
    EXPECT_EQ(opt().pressure_units, aq::PU_PSI);  // US units keep psi
    EXPECT_FLOAT_EQ(opt().emitter_expon_inv, 2.0f);
    EXPECT_EQ(opt().max_trials, 40);
}

// The flow unit decides the unit system, and the system then limits the pressure unit. US flow
// units give psi whatever PRESSURE says. SI flow units give metres unless kPa is asked for, so LPS
// with PRESSURE PSI ends up in metres.
TEST(Options, UnitKeywordsChooseTheUnitSystem) {
    struct Case {
        const char *lines;
        int flow, pressure, system;
    };
    // UNITS SI is shorthand for litres per second. The lpm row shows that keywords and values are
    // matched without regard to case.
    const Case cases[] = {
        {"UNITS CFS", aq::FU_CFS, aq::PU_PSI, aq::US},
        {"UNITS MGD", aq::FU_MGD, aq::PU_PSI, aq::US},
        {"UNITS IMGD", aq::FU_IMGD, aq::PU_PSI, aq::US},
        {"UNITS AFD\nPRESSURE KPA", aq::FU_AFD, aq::PU_PSI, aq::US},
        {"UNITS SI", aq::FU_LPS, aq::PU_METERS, aq::SI},
        {"UNITS LPS\nPRESSURE PSI", aq::FU_LPS, aq::PU_METERS, aq::SI},
        {"UNITS lpm\nPRESSURE kpa", aq::FU_LPM, aq::PU_KPA, aq::SI},
        {"UNITS MLD\nPRESSURE METERS", aq::FU_MLD, aq::PU_METERS, aq::SI},
        {"UNITS CMH", aq::FU_CMH, aq::PU_METERS, aq::SI},
        {"UNITS CMD", aq::FU_CMD, aq::PU_METERS, aq::SI},
        {"UNITS", aq::FU_GPM, aq::PU_PSI, aq::US},  // no value: ignored
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        ScopedOpen o(base_net + "[OPTIONS]\n" + c.lines + "\n");
        // Inside a test body a failed ASSERT ends the whole test, so the remaining rows are not
        // run. The trace above names the row that stopped it.
        ASSERT_EQ(o.result.code, 0);
        EXPECT_EQ(opt().flow_units, c.flow);
        EXPECT_EQ(opt().pressure_units, c.pressure);
        EXPECT_EQ(opt().unit_system, c.system);
    }
}

// Flow and demand share one factor and one label. The other labels and factors depend on the unit
// system alone, which is why they are checked with a two-way choice instead of table columns.
TEST(Options, FlowFactorsAndFieldUnitsOfEveryFlowUnit) {
    struct Case {
        const char *units;
        float flow;
        const char *label;
    };
    // Each number is how many of the unit make one cubic foot per second: 448.831 gpm or 28.317
    // L/s.
    const Case cases[] = {{"CFS", 1.0f, "cfs"},      {"GPM", 448.831f, "gpm"}, {"MGD", 0.64632f, "mgd"},
                          {"IMGD", 0.5382f, "Imgd"}, {"AFD", 1.9837f, "a-f/d"}, {"LPS", 28.317f, "L/s"},
                          {"LPM", 1699.0f, "Lpm"},   {"MLD", 2.4466f, "ML/d"}, {"CMH", 101.94f, "m3/h"},
                          {"CMD", 2446.6f, "m3/d"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.units);
        ScopedOpen o(base_net + "[OPTIONS]\nUNITS " + c.units + "\n");
        ASSERT_EQ(o.result.code, 0);
        // An exact comparison of a double with a widened float. It holds because the factor has
        // float precision; the double 448.831 would not be equal to 448.831f.
        EXPECT_EQ(factor(aq::U_FLOW), c.flow);
        EXPECT_EQ(factor(aq::U_DEMAND), c.flow);
        EXPECT_STREQ(field(aq::F_FLOW).units.data(), c.label);
        EXPECT_STREQ(field(aq::F_DEMAND).units.data(), c.label);
        // Taken from the opened project, so the expectations below follow the unit system that the
        // flow keyword selected.
        bool si = opt().unit_system == aq::SI;
        EXPECT_STREQ(field(aq::F_HEAD).units.data(), si ? "m" : "ft");
        EXPECT_STREQ(field(aq::F_DIAM).units.data(), si ? "mm" : "in");
        EXPECT_STREQ(field(aq::F_VELOCITY).units.data(), si ? "m/s" : "fps");
        EXPECT_STREQ(field(aq::F_HEADLOSS).units.data(), si ? "/1000m" : "/1000ft");
        EXPECT_STREQ(field(aq::F_POWER).units.data(), si ? "kw" : "hp");
        EXPECT_STREQ(field(aq::F_PRESSURE).units.data(), si ? "m" : "psi");
        // Diameters are held in feet and shown in millimetres or inches: 1 ft is 304.8 mm or 12
        // in.
        EXPECT_EQ(factor(aq::U_DIAM), si ? 304.8f : 12.0f);
        EXPECT_EQ(factor(aq::U_POWER), si ? 0.7457f : 1.0f);
        // Cubic metres per cubic foot, about 0.0283. The product is formed in float on purpose,
        // since the comparison is exact and a product formed in double could differ in the last
        // bits.
        EXPECT_EQ(factor(aq::U_VOLUME), si ? 0.3048f * 0.3048f * 0.3048f : 1.0f);
    }
}

TEST(Options, NumericOptionsAndTheirBounds) {
    ScopedOpen o(base_net +
                 "[OPTIONS]\nACCURACY 0.5\nTRIALS 25.9\nCHECKFREQ 3\nMAXCHECK 7.5\nHTOL 0.001\nQTOL 0.01\n"
                 "RQTOL 0.5\nTOLERANCE 0\nSPECIFIC GRAVITY 1.1\nEMITTER EXPONENT 0.8\n"
                 "UNBALANCED CONTINUE 5\nPATTERN PAT1\nMAP town.map\nVERIFY x\nSEGMENTS 100\n"
                 "HYDRAULICS SAVE hyd.bin\n");
    ASSERT_EQ(o.result.code, 0);
    const aq::Options &op = opt();
    // The value 0.5 is legal but above the upper limit, so it is lowered to 0.1 without an error.
    EXPECT_FLOAT_EQ(op.accuracy, 0.1f);
    EXPECT_EQ(op.max_trials, 25);
    EXPECT_EQ(op.check_freq, 3);
    EXPECT_EQ(op.max_check, 7);
    EXPECT_FLOAT_EQ(op.head_tol, 0.001f);
    EXPECT_FLOAT_EQ(op.flow_tol, 0.01f);
    EXPECT_FLOAT_EQ(op.rq_min, 0.5f);
    EXPECT_EQ(op.quality_tol, 0.0f);
    EXPECT_FLOAT_EQ(op.specific_gravity, 1.1f);
    // Stored as the reciprocal: 1 / 0.8 = 1.25.
    EXPECT_FLOAT_EQ(op.emitter_expon_inv, 1.25f);
    EXPECT_EQ(op.extra_trials, 5);
    // PAT1 is the first pattern in the input and gets index 1, not 0.
    EXPECT_EQ(op.default_pattern, 1);
    // J1 names no pattern of its own, so its demand takes the default one. This has to happen
    // after reading, because [JUNCTIONS] comes before [OPTIONS] in this input.
    EXPECT_EQ(node("J1").demands[0].pattern, 1);
    EXPECT_EQ(op.map_file_name, "town.map");
    EXPECT_EQ(op.hyd_file_mode, aq::HYD_SAVE);
    EXPECT_EQ(op.hyd_file_name, "hyd.bin");
    // The pressure factor carries the specific gravity.
    EXPECT_NEAR(factor(aq::U_PRESSURE), 0.4333 * 1.1, 1e-7);
}

TEST(Options, AccuracyIsKeptBetweenItsLimits) {
    struct Case {
        const char *value;
        float stored;
    };
    // One value above the range, one below it, one inside and one exactly on the upper limit. The
    // stored accuracy lies between 1e-5 and 0.1.
    const Case cases[] = {{"0.5", 0.1f}, {"0.000001", 1e-5f}, {"0.01", 0.01f}, {"0.1", 0.1f}};
    for (const Case &c : cases) {
        ScopedOpen o(base_net + "[OPTIONS]\nACCURACY " + c.value + "\n");
        ASSERT_EQ(o.result.code, 0);
        EXPECT_FLOAT_EQ(opt().accuracy, c.stored) << c.value;
    }
}

// The blocks give each open its own scope, so one input is finished with before the next is
// opened. The first three set a duration because quality analysis is dropped without one.
TEST(Options, UnbalancedAndQualityChoices) {
    {
        ScopedOpen o(base_net + "[OPTIONS]\nUNBALANCED CONTINUE\nQUALITY Chlorine ug/L\n[TIMES]\nDURATION 1\n");
        ASSERT_EQ(o.result.code, 0);
        // CONTINUE without a number allows 0 extra trials, which differs from the -1 of STOP.
        // CONTINUE 5 in the numeric test gives 5.
        EXPECT_EQ(opt().extra_trials, 0);
        EXPECT_EQ(opt().quality_type, aq::QUAL_CHEM);
        // A word that is not one of the quality keywords is taken as the name of a chemical. Name
        // and units keep the case in which they were typed.
        EXPECT_EQ(opt().chem_name, "Chlorine");
        EXPECT_EQ(opt().chem_units, "ug/L");
        EXPECT_STREQ(field(aq::F_QUALITY).units.data(), "ug/L");
        EXPECT_STREQ(field(aq::F_REACTRATE).units.data(), "ug/L/day");
        // Concentrations are held per cubic foot. One cubic foot is 28.317 L, so the factor is 1 /
        // 28.317 = 0.0353145.
        EXPECT_FLOAT_EQ(factor(aq::U_QUALITY), 0.035314474f);
        EXPECT_FLOAT_EQ(factor(aq::U_LINKQUAL), 0.035314474f);
        EXPECT_FLOAT_EQ(factor(aq::U_REACTRATE), 0.035314474f);
    }
    {
        ScopedOpen o(base_net + "[OPTIONS]\nUNBALANCED STOP\nQUALITY AGE\n[TIMES]\nDURATION 1\n");
        ASSERT_EQ(o.result.code, 0);
        EXPECT_EQ(opt().extra_trials, -1);
        EXPECT_EQ(opt().quality_type, aq::QUAL_AGE);
        EXPECT_EQ(opt().chem_name, "AGE");
        EXPECT_EQ(opt().chem_units, "hrs");
        EXPECT_STREQ(field(aq::F_QUALITY).units.data(), "hrs");
        // Ages need no conversion here, so the factor is plain 1.
        EXPECT_EQ(factor(aq::U_QUALITY), 1.0);
    }
    {
        ScopedOpen o(base_net + "[OPTIONS]\nQUALITY TRACE R1\n[TIMES]\nDURATION 1\n");
        ASSERT_EQ(o.result.code, 0);
        EXPECT_EQ(opt().quality_type, aq::QUAL_TRACE);
        // The node is stored as an index, resolved from its ID. The expected index is looked up
        // rather than written as a number, so it does not depend on how nodes are numbered.
        EXPECT_EQ(opt().trace_node, aq::find_node(project(), "R1"));
        EXPECT_EQ(opt().chem_name, "% from");
        // For a trace the two texts change their role: the name holds "% from" and the units hold
        // the ID of the source node. The field label checked below is taken from the first of
        // them.
        EXPECT_EQ(opt().chem_units, "R1");
        EXPECT_STREQ(field(aq::F_QUALITY).units.data(), "% from");
    }
    {
        // Without a duration there is no quality analysis and no quality field.
        ScopedOpen o(base_net + "[OPTIONS]\nQUALITY CHEMICAL mg/L\n[REPORT]\nQuality YES\n");
        ASSERT_EQ(o.result.code, 0);
        EXPECT_EQ(opt().quality_type, aq::QUAL_NONE);
        // The [REPORT] line asked for the field, but the adjustment after reading has the last
        // word and clears the switch again.
        EXPECT_EQ(field(aq::F_QUALITY).enabled, 0);
    }
}

// A number of ordinary size is a multiple of the default, and a very small one is the value
// itself. VISCOSITY 2 gives 2 x 1.1e-5 = 2.2e-5 ft2/s, while 0.00001 is stored unchanged in US
// units.
TEST(Options, ViscosityAndDiffusivityRelativeOrAbsolute) {
    struct Case {
        const char *lines;
        double viscosity, diffusivity;  // ft2/s
    };
    // In SI units an absolute value is in m2/s and is divided by 0.09290304 m2 per ft2, so 1e-6
    // becomes about 1.076e-5 ft2/s. A multiple needs no such step, because the default is already
    // in ft2/s, as the last row shows.
    const Case cases[] = {
        {"VISCOSITY 2\nDIFFUSIVITY 0.5", 2.2e-5, 0.65e-8},
        {"VISCOSITY 0.00001\nDIFFUSIVITY 0.00000001", 1e-5, 1e-8},  // US: absolute ft2/s
        {"UNITS LPS\nVISCOSITY 0.000001\nDIFFUSIVITY 0.000000001", 1e-6 / 0.09290304, 1e-9 / 0.09290304},
        {"UNITS LPS\nVISCOSITY 1.0", 1.1e-5, 1.3e-8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        ScopedOpen o(base_net + "[OPTIONS]\n" + c.lines + "\n");
        ASSERT_EQ(o.result.code, 0);
        // The tolerance is scaled to the expected value. A fixed 1e-6 would be about a tenth of
        // the viscosity and larger than the whole diffusivity.
        EXPECT_NEAR(opt().viscosity, c.viscosity, c.viscosity * 1e-6);
        EXPECT_NEAR(opt().diffusivity, c.diffusivity, c.diffusivity * 1e-6);
    }
}

// A bare number is in hours, a colon form is hours, minutes and seconds, and a unit word overrides
// the hours. The values are stored as whole seconds.
TEST(Times, TimeValuesInTheirForms) {
    struct Case {
        const char *line;
        // A pointer to the member of Options that the line sets, so one loop can check different
        // fields.
        int32_t aq::Options::*field;
        int32_t seconds;
    };
    // 0.7 h must give exactly 2520 s although 0.7 has no exact binary form, so cutting off a
    // product just below it would lose a second. 1:30:36 is 3600 + 1800 + 36 = 5436 s. 7:30 PM is
    // 19.5 h or 70200 s, 12 AM is 0, and a clock time of 30 h wraps round the day to 6 h. A
    // negative duration is stored as it stands, whereas a negative time step is an error. The
    // steps are chosen so that the later adjustments leave them alone.
    const Case cases[] = {
        {"DURATION 24", &aq::Options::duration, 86400},
        {"DURATION 24:00", &aq::Options::duration, 86400},
        {"DURATION 1 DAY", &aq::Options::duration, 86400},
        {"DURATION 90 MIN", &aq::Options::duration, 5400},
        {"DURATION 0.7", &aq::Options::duration, 2520},
        {"DURATION -5", &aq::Options::duration, -18000},
        {"HYDRAULIC TIMESTEP 0:30", &aq::Options::hyd_step, 1800},
        {"QUALITY TIMESTEP 0:05", &aq::Options::qual_step, 300},
        {"RULE TIMESTEP 30 SEC", &aq::Options::rule_step, 30},
        {"PATTERN TIMESTEP 2", &aq::Options::pattern_step, 7200},
        {"PATTERN START 1:30:36", &aq::Options::pattern_start, 5436},
        {"REPORT TIMESTEP 2:00", &aq::Options::report_step, 7200},
        {"START CLOCKTIME 7:30 PM", &aq::Options::start_clock, 70200},
        {"START CLOCKTIME 12 AM", &aq::Options::start_clock, 0},
        {"START CLOCKTIME 30", &aq::Options::start_clock, 21600},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // Where the case is itself a DURATION line, the keyword occurs twice and the later line
        // wins: 0.7 gives 2520 s, not the 172800 s of the first line.
        ScopedOpen o(base_net + "[TIMES]\nDURATION 48\n" + c.line + "\n");
        ASSERT_EQ(o.result.code, 0);
        EXPECT_EQ(opt().*c.field, c.seconds);
    }
}

// The steps depend on one another, so the order of the adjustments matters. The hydraulic step may
// not exceed the pattern or report step, and the quality and rule steps are derived from or
// limited by the hydraulic step.
TEST(Times, StepsAreAdjustedAfterReading) {
    {
        ScopedOpen o(base_net + "[TIMES]\nDURATION 24\nHYDRAULIC TIMESTEP 2:00\nREPORT TIMESTEP 1:00\n");
        ASSERT_EQ(o.result.code, 0);
        // Two hours were asked for, but the report step of one hour lowers it to 3600 s.
        EXPECT_EQ(opt().hyd_step, 3600);
        // A tenth of the lowered hydraulic step. Derived before the lowering it would have been
        // 7200 / 10 = 720.
        EXPECT_EQ(opt().qual_step, 360);
        EXPECT_EQ(opt().rule_step, 360);
        // Times are held in seconds. This one-day run is reported in hours, while the two-hour run
        // below is reported in minutes.
        EXPECT_FLOAT_EQ(factor(aq::U_TIME), 1.0f / 3600.0f);
        EXPECT_STREQ(field(aq::F_TIME).units.data(), "hrs");
    }
    {
        ScopedOpen o(base_net +
                     "[TIMES]\nDURATION 2\nHYDRAULIC TIMESTEP 0\nPATTERN TIMESTEP 0:20\nREPORT TIMESTEP 0\n"
                     "QUALITY TIMESTEP 1:00\nREPORT START 5\n");
        ASSERT_EQ(o.result.code, 0);
        EXPECT_EQ(opt().pattern_step, 1200);
        EXPECT_EQ(opt().report_step, 1200);  // the pattern step
        // Limited by the pattern and report steps, both 1200 s by now. The zero report step has to
        // be replaced before it takes part in this limit.
        EXPECT_EQ(opt().hyd_step, 1200);
        EXPECT_EQ(opt().qual_step, 1200);    // lowered to the hydraulic step
        // The start at 5 h is 18000 s and the run lasts 7200 s, so reporting is moved back to the
        // beginning.
        EXPECT_EQ(opt().report_start, 0);    // later than the duration
        EXPECT_FLOAT_EQ(factor(aq::U_TIME), 1.0f / 60.0f);
        EXPECT_STREQ(field(aq::F_TIME).units.data(), "min");
    }
    {
        // Derived steps stay at least one second.
        ScopedOpen o(base_net + "[TIMES]\nDURATION 1\nHYDRAULIC TIMESTEP 5 SEC\n");
        ASSERT_EQ(o.result.code, 0);
        EXPECT_EQ(opt().hyd_step, 5);
        // A tenth of 5 s is less than a second and would come out as 0 in whole seconds; a zero
        // step could not advance the time.
        EXPECT_EQ(opt().qual_step, 1);
        EXPECT_EQ(opt().rule_step, 1);
    }
}

TEST(Times, StatisticKeywords) {
    struct Case {
        const char *value;
        int code;
    };
    // NO and NONE both switch the statistic off. An unknown word such as MEDIAN is a syntax error
    // in the table of bad lines.
    const Case cases[] = {{"NONE", aq::STAT_NONE},       {"NO", aq::STAT_NONE},
                          {"AVERAGED", aq::STAT_AVERAGE}, {"MINIMUM", aq::STAT_MINIMUM},
                          {"MAXIMUM", aq::STAT_MAXIMUM}, {"RANGE", aq::STAT_RANGE}};
    for (const Case &c : cases) {
        ScopedOpen o(base_net + "[TIMES]\nSTATISTIC " + c.value + "\n");
        ASSERT_EQ(o.result.code, 0);
        EXPECT_EQ(opt().statistic, c.code) << c.value;
    }
}

// The values differ from the defaults where possible, so a line that had no effect shows up:
// SUMMARY is on by default, ENERGY off, Elevation off and Demand on.
TEST(Report, ReportSettingsListsAndFields) {
    ScopedOpen o(base_net +
                 "[OPTIONS]\nQUALITY CHEM\n[TIMES]\nDURATION 1\n"
                 "[REPORT]\nPAGESIZE 55.7\nSTATUS FULL\nSUMMARY NO\nENERGY YES\nMESSAGES MAYBE\n"
                 "NODES J1 J3\nNODES T1\nLINKS ALL\nFILE out.rpt\n"
                 "Elevation YES\nDemand NO\nPressure BELOW 20\nPressure ABOVE 80\nFlow PRECISION 2.5\n"
                 "Velocity PRECISION -1.5\nHeadloss PRECISION 4\nHead PRECISION 1\nQuality YES\n");
    ASSERT_EQ(o.result.code, 0);
    const aq::ReportOptions &ro = project().rpt_opt;
    // The fraction is cut off, 55.7 to 55. Field precisions below are rounded instead, so the two
    // numbers must not share one conversion.
    EXPECT_EQ(ro.page_size, 55);
    EXPECT_EQ(ro.status_level, 2);
    EXPECT_FALSE(ro.summary);
    EXPECT_TRUE(ro.energy);
    EXPECT_TRUE(ro.messages);  // an unknown value changes nothing
    // The two NODES lines add up: J1 and J3 from the first and T1 from the second are selected
    // together. The choice itself is kept as a flag on the nodes, and this mode tells that the
    // flags are to be used.
    EXPECT_EQ(ro.node_list, aq::LIST_SELECTED);
    EXPECT_EQ(node("J1").report_flag, 1);
    EXPECT_EQ(node("J2").report_flag, 0);
    EXPECT_EQ(node("J3").report_flag, 1);
    EXPECT_EQ(node("T1").report_flag, 1);
    EXPECT_EQ(ro.link_list, aq::LIST_ALL);
    EXPECT_EQ(ro.file_name, "out.rpt");
    EXPECT_EQ(field(aq::F_ELEV).enabled, 1);
    EXPECT_EQ(field(aq::F_DEMAND).enabled, 0);
    // BELOW sets the lower limit and ABOVE the upper one, replacing the crossed starting values.
    // Both lines act on the same field without undoing each other.
    EXPECT_FLOAT_EQ(field(aq::F_PRESSURE).lower_limit, 20.0f);
    EXPECT_FLOAT_EQ(field(aq::F_PRESSURE).upper_limit, 80.0f);
    EXPECT_EQ(field(aq::F_FLOW).precision, 3);       // halves away from zero
    // -1.5 becomes -2; rounding halves upward would give -1.
    EXPECT_EQ(field(aq::F_VELOCITY).precision, -2);
    // "Headloss" names the head-loss field, not the head field it begins with.
    EXPECT_EQ(field(aq::F_HEADLOSS).precision, 4);
    EXPECT_EQ(field(aq::F_HEAD).precision, 1);
    // "Quality" names the node quality field; the link quality field stays off.
    EXPECT_EQ(field(aq::F_QUALITY).enabled, 1);
    EXPECT_EQ(field(aq::F_LINKQUAL).enabled, 0);
}

// Global settings go into the options and the settings of one pump into its record, so a pump can
// differ from the rest: 0.2 for PU1 against 0.15 in general.
TEST(Energy, GlobalAndPumpEnergyData) {
    ScopedOpen o(base_net +
                 "[CURVES]\nEFF 100 70\n"
                 "[ENERGY]\nGLOBAL PRICE 0.15\nGLOBAL PATTERN PAT1\nGLOBAL EFFIC 80\nDEMAND CHARGE 12\n"
                 "PUMP PU1 PRICE 0.2\nPUMP PU1 PATTERN PAT1\nPUMP PU1 EFFIC EFF\n");
    ASSERT_EQ(o.result.code, 0);
    EXPECT_FLOAT_EQ(opt().energy_price, 0.15f);
    EXPECT_EQ(opt().price_pattern, 1);
    // Kept as a percentage, 80 rather than 0.8, like the default of 75.
    EXPECT_FLOAT_EQ(opt().pump_efficiency, 80.0f);
    EXPECT_FLOAT_EQ(opt().demand_charge, 12.0f);
    EXPECT_FLOAT_EQ(pump("PU1").price, 0.2f);
    EXPECT_EQ(pump("PU1").price_pattern, 1);
    // Curves are numbered from 1 in the order read. C1 of the base network is the first, so EFF is
    // the second, even though it comes from another [CURVES] section.
    EXPECT_EQ(pump("PU1").eff_curve, 2);
}

TEST(Reactions, OrdersCoefficientsAndRanges) {
    ScopedOpen o(base_net +
                 "[TANKS]\nT2 150 5 0 20 40\n[PIPES]\nP6 J4 T2 100 8 100\n"
                 "[OPTIONS]\nQUALITY CHEM\n[TIMES]\nDURATION 1\n"
                 "[REACTIONS]\nORDER BULK 2\nORDER WALL 0\nORDER TANK 1.5\nGLOBAL BULK -0.864\n"
                 "GLOBAL WALL -1.728\nLIMITING POTENTIAL 0.035314474\n"
                 "BULK P1 -8.64\nWALL P2 -0.864\nBULK P2 P3 -4.32\nBULK PU1 -1\nTANK T1 -0.432\n"
                 "TANK R1 T1 -0.0864\nBULK P9 1\nTANK J1 1\nORDER\n");
    // The input must open without error although BULK P9 names no link, TANK J1 names a junction
    // and the last ORDER has no arguments.
    ASSERT_EQ(o.result.code, 0);
    EXPECT_FLOAT_EQ(opt().bulk_order, 2.0f);
    EXPECT_FLOAT_EQ(opt().wall_order, 0.0f);
    EXPECT_FLOAT_EQ(opt().tank_order, 1.5f);
    // Per day to per second.
    EXPECT_NEAR(opt().global_bulk, -1e-5, 1e-12);
    EXPECT_NEAR(opt().global_wall, -2e-5, 1e-11);
    EXPECT_NEAR(opt().limiting_potential, 1.0, 1e-6);  // mg/L to internal units
    // Set by its own line, -8.64 / 86400 = -1e-4, so the global -1e-5 does not apply to P1.
    EXPECT_NEAR(link("P1").bulk_coeff, -1e-4, 1e-11);
    EXPECT_NEAR(link("P1").wall_coeff, -2e-5, 1e-11);  // the global one
    EXPECT_NEAR(link("P2").wall_coeff, -1e-5, 1e-12);
    EXPECT_NEAR(link("P2").bulk_coeff, -5e-5, 1e-11);  // range P2 .. P3
    EXPECT_NEAR(link("P3").bulk_coeff, -5e-5, 1e-11);
    EXPECT_NEAR(link("P5").bulk_coeff, -1e-5, 1e-12);  // outside the range: the global one
    // The range R1 .. T1 selects the reservoir and T1 but not T2.
    EXPECT_NEAR(tank("T1").bulk_coeff, -1e-6, 1e-13);
    // -0.0864 / 86400 = -1e-6. The range line comes after TANK T1 -0.432, so T1 has lost its first
    // value of -5e-6 and agrees with R1.
    EXPECT_NEAR(tank("R1").bulk_coeff, -1e-6, 1e-13);
    // No line covers T2, so it takes the global bulk coefficient, -0.864 per day.
    EXPECT_NEAR(tank("T2").bulk_coeff, -1e-5, 1e-12);
}

// The correlation R gives pipes a wall coefficient that depends on their roughness, and the
// relation changes with the head-loss formula: R / e for H-W, R / |ln(e/d)| for D-W and R e for
// C-M.
TEST(Reactions, WallCoefficientsFromTheRoughnessCorrelation) {
    struct Case {
        const char *formula;
        double expected_per_day;  // for roughness e and diameter d as read
    };
    // P1: roughness 100 (D-W: 100 millifeet), diameter 12 in; R = -2.
    const Case cases[] = {
        {"H-W", -2.0 / 100.0},
        {"D-W", -2.0 / std::fabs(std::log(100.0 / 12.0))},
        {"C-M", -2.0 * 100.0},
    };
    // Per day, the expected values for P1 are -0.02 for H-W, about -2 / 2.120 = -0.943 for D-W and
    // -200 for C-M. The absolute value of the logarithm keeps the sign of R whichever of roughness
    // and diameter is larger.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.formula);
        ScopedOpen o(base_net + "[OPTIONS]\nHEADLOSS " + c.formula +
                     "\n[REACTIONS]\nROUGHNESS CORRELATION -2\nWALL P2 -1\n");
        ASSERT_EQ(o.result.code, 0);
        EXPECT_NEAR(link("P1").wall_coeff, c.expected_per_day / 86400.0, 1e-6 * std::fabs(c.expected_per_day));
        // P2 has its own WALL line, and the correlation must not replace a coefficient that was
        // given.
        EXPECT_NEAR(link("P2").wall_coeff, -1.0 / 86400.0, 1e-12);  // given: kept
    }
}

// Values given in US units (GPM, psi) are stored in ft, cfs and s.
TEST(UnitConversion, GpmAndPsi) {
    // The units stand in the last section, after the values they govern, so the conversion has to
    // wait until the whole input is read. The numbers are chosen to come out round: 448.831 gpm is
    // 1 cfs and 43.33 psi is 100 ft.
    ScopedOpen o(
        "[JUNCTIONS]\nJ1 100 448.831\nJ2 50 0\nJ3 60 0\n[RESERVOIRS]\nR1 300\n"
        "[TANKS]\nT1 200 10 5 30 20 0\n"
        "[PIPES]\nP1 R1 J1 1000 12 130 2\nP2 J1 J2 500 6 130\nP3 J2 T1 800 8 130\nP4 J2 J3 100 6 130\n"
        "[VALVES]\nV1 J3 J1 6 PRV 43.33\nV2 J2 J3 6 FCV 448.831\n"
        "[EMITTERS]\nJ2 1.0\n"
        "[CONTROLS]\nLINK P2 CLOSED IF NODE J1 BELOW 43.33\nLINK P3 CLOSED IF NODE T1 ABOVE 25\n"
        "LINK V1 21.665 AT TIME 1\n"
        "[OPTIONS]\nUNITS GPM\nPRESSURE PSI\n");
    ASSERT_EQ(o.result.code, 0);
    EXPECT_FLOAT_EQ(node("J1").elevation, 100.0f);
    EXPECT_NEAR(node("J1").demands[0].base, 1.0, 1e-6);
    // 0.4333 psi for one foot of water. Compared at double precision, so the pressure factor must
    // not be shortened to float as the flow factors are.
    EXPECT_DOUBLE_EQ(factor(aq::U_PRESSURE), 0.4333);
    // The emitter: q = k p^0.5 in gpm and psi. At p = 43.33 psi (100 ft)
    // q = 6.5826 gpm; the internal form gives head = c q^2 in ft and cfs.
    double q = std::sqrt(43.33) / 448.831;
    EXPECT_NEAR(node("J2").emitter_coeff * q * q, 100.0, 1e-3);
    const aq::TankRec &t = tank("T1");
    // Tank levels are read relative to the bottom but stored as heads: elevation 200 plus level 10
    // gives 210, and the limits follow in the same way.
    EXPECT_FLOAT_EQ(t.initial_head, 210.0f);
    EXPECT_FLOAT_EQ(t.min_head, 205.0f);
    EXPECT_FLOAT_EQ(t.max_head, 230.0f);
    const double area = 3.141592654 * 100.0;  // 20 ft diameter
    EXPECT_NEAR(t.area, area, 1e-3);
    // The input gives 0 as the minimum volume, so the volume below the minimum level is worked out
    // from the cylinder: 5 ft x 314.16 ft2 = 1570.8 ft3.
    EXPECT_NEAR(t.min_volume, 5 * area, 1e-2);
    EXPECT_NEAR(t.initial_volume, 10 * area, 1e-2);
    EXPECT_NEAR(t.max_volume, 30 * area, 1e-2);
    EXPECT_FLOAT_EQ(link("P1").diameter, 1.0f);      // 12 in
    EXPECT_FLOAT_EQ(link("P1").length, 1000.0f);
    EXPECT_FLOAT_EQ(link("P1").roughness, 130.0f);   // H-W: no units
    // The loss coefficient 2 is turned into the factor of q^2, which is 0.02517 K / d^4. At a
    // diameter of 1 ft the last term drops out, which leaves 0.05034.
    EXPECT_NEAR(link("P1").minor_loss, 0.02517 * 2, 1e-8);
    EXPECT_FLOAT_EQ(link("P2").diameter, 0.5f);
    // Valves have no roughness; the field carries the setting, converted according to the valve
    // type: a head for the PRV here and a flow for the FCV on the next line.
    EXPECT_NEAR(link("V1").roughness, 100.0, 1e-3);  // 43.33 psi
    EXPECT_NEAR(link("V2").roughness, 1.0, 1e-6);    // 448.831 gpm
    // Controls are numbered from 1, so this points at the first real one, and c[0] to c[2] are the
    // three control lines in input order.
    const aq::ControlRec *c = &project().net.controls[1];
    EXPECT_NEAR(c[0].grade, 200.0, 1e-3);  // 100 ft of pressure above elevation 100
    EXPECT_NEAR(c[1].grade, 225.0, 1e-4);  // 25 ft of level above elevation 200
    // The setting is converted like that of the valve it acts on: V1 is a PRV, so 21.665 / 0.4333
    // = 50 ft.
    EXPECT_NEAR(c[2].setting, 50.0, 1e-3);
}

TEST(UnitConversion, LpsAndMetersWithDarcyWeisbach) {
    // The same network as in the GPM test, written in metres, millimetres and L/s: 30.48 m is 100
    // ft and 28.317 L/s is 1 cfs. Most results must therefore agree with that test, which shows
    // errors in a single unit system.
    ScopedOpen o(
        "[JUNCTIONS]\nJ1 30.48 28.317\nJ2 15.24 0\nJ3 18.288 0\n[RESERVOIRS]\nR1 91.44\n"
        "[TANKS]\nT1 60.96 3.048 1.524 9.144 6.096 0\n"
        "[PIPES]\nP1 R1 J1 304.8 304.8 0.3048 2\nP2 J1 J2 152.4 152.4 1.524\nP3 J2 T1 100 200 0.1\n"
        "P4 J2 J3 100 150 0.1\n"
        "[VALVES]\nV1 J3 J1 152.4 PRV 30.48\nV2 J2 J3 152.4 FCV 28.317\n"
        "[EMITTERS]\nJ2 1.0\n"
        "[CONTROLS]\nLINK P2 CLOSED IF NODE J1 BELOW 30.48\nLINK P3 CLOSED IF NODE T1 ABOVE 7.62\n"
        "[OPTIONS]\nUNITS LPS\nPRESSURE METERS\nHEADLOSS D-W\n");
    ASSERT_EQ(o.result.code, 0);
    EXPECT_NEAR(node("J1").elevation, 100.0, 1e-4);  // 30.48 m
    EXPECT_NEAR(node("J1").demands[0].base, 1.0, 1e-6);  // 28.317 L/s
    // The pressure factor is held to double precision, the elevation factor on the next line only
    // to float precision, hence the different tolerances for the same 0.3048.
    EXPECT_NEAR(factor(aq::U_PRESSURE), 0.3048, 1e-15);
    EXPECT_NEAR(factor(aq::U_ELEV), 0.3048, 1e-7);
    // q = k p^0.5 in L/s and m: at p = 30.48 m (100 ft), q = 5.5209 L/s.
    double q = std::sqrt(30.48) / 28.317;
    EXPECT_NEAR(node("J2").emitter_coeff * q * q, 100.0, 1e-3);
    const aq::TankRec &t = tank("T1");
    EXPECT_NEAR(t.initial_head, 210.0, 1e-4);  // 10 ft above 200 ft
    EXPECT_NEAR(t.min_head, 205.0, 1e-4);
    EXPECT_NEAR(t.max_head, 230.0, 1e-4);
    const double area = 3.141592654 * 100.0;  // 6.096 m = 20 ft diameter
    EXPECT_NEAR(t.area, area, 1e-3);
    // 3.1416 x 3.048^2 x 1.524 m3 below the minimum level = 1570.8 ft3.
    EXPECT_NEAR(t.min_volume, 5 * area, 1e-2);
    EXPECT_NEAR(t.initial_volume, 10 * area, 1e-2);
    EXPECT_NEAR(t.max_volume, 30 * area, 2e-2);
    EXPECT_NEAR(link("P1").diameter, 1.0, 1e-6);      // 304.8 mm
    EXPECT_NEAR(link("P1").length, 1000.0, 1e-3);     // 304.8 m
    // With Darcy-Weisbach the roughness is a length in millimetres and must be converted, unlike
    // the Hazen-Williams number, which is stored as read.
    EXPECT_NEAR(link("P1").roughness, 0.001, 1e-9);   // 0.3048 mm
    EXPECT_NEAR(link("P2").roughness, 0.005, 1e-9);   // 1.524 mm
    EXPECT_NEAR(link("P1").minor_loss, 0.02517 * 2, 1e-7);
    EXPECT_NEAR(link("V1").diameter, 0.5, 1e-7);
    EXPECT_NEAR(link("V1").roughness, 100.0, 1e-3);   // 30.48 m
    EXPECT_NEAR(link("V2").roughness, 1.0, 1e-6);     // 28.317 L/s
    const aq::ControlRec *c = &project().net.controls[1];
    // 30.48 m of pressure on top of the elevation of 30.48 m is 100 + 100 ft. A control on a
    // junction is stored as a total head, so the elevation has to be added.
    EXPECT_NEAR(c[0].grade, 200.0, 1e-3);
    // 7.62 m of level is 25 ft, added to the tank elevation of 200 ft.
    EXPECT_NEAR(c[1].grade, 225.0, 1e-3);
    EXPECT_FLOAT_EQ(opt().headloss_expon, 2.0f);
}

TEST(UnitConversion, CmhAndKpa) {
    // Again the same network, now with 101.94 m3/h as 1 cfs. Lengths are in metres but pressures
    // in kPa, so this input fails if elevations and pressures are converted by one common factor.
    ScopedOpen o(
        "[JUNCTIONS]\nJ1 30.48 101.94\nJ2 15.24 0\nJ3 18.288 0\n[RESERVOIRS]\nR1 91.44\n"
        "[TANKS]\nT1 60.96 3.048 1.524 9.144 6.096 0\n"
        "[PIPES]\nP1 R1 J1 304.8 304.8 0.3048\nP2 J1 J2 100 150 0.1\nP3 J2 T1 100 200 0.1\n"
        "P4 J2 J3 100 150 0.1\n"
        "[VALVES]\nV1 J3 J1 152.4 PSV 298.76035\n"
        "[EMITTERS]\nJ2 1.0\n"
        "[CONTROLS]\nLINK P2 CLOSED IF NODE J1 BELOW 298.76035\n"
        "[OPTIONS]\nUNITS CMH\nPRESSURE KPA\nHEADLOSS D-W\n");
    ASSERT_EQ(o.result.code, 0);
    EXPECT_EQ(opt().pressure_units, aq::PU_KPA);
    EXPECT_STREQ(field(aq::F_PRESSURE).units.data(), "kPa");
    // 0.4333 psi per foot times 6.895 kPa per psi gives 2.9876035 kPa per foot. A pressure of
    // 298.76035 kPa is therefore 100 ft.
    EXPECT_NEAR(factor(aq::U_PRESSURE), 2.9876035, 1e-15);
    EXPECT_NEAR(node("J1").demands[0].base, 1.0, 1e-6);  // 101.94 m3/h
    // q = k p^0.5 in m3/h and kPa: at 298.76 kPa (100 ft), q = 17.285 m3/h.
    double q = std::sqrt(298.76035) / 101.94;
    EXPECT_NEAR(node("J2").emitter_coeff * q * q, 100.0, 1e-3);
    // A PSV setting is a pressure and is converted like that of a PRV.
    EXPECT_NEAR(link("V1").roughness, 100.0, 1e-3);
    EXPECT_NEAR(link("P1").roughness, 0.001, 1e-9);
    EXPECT_NEAR(link("P1").diameter, 1.0, 1e-6);
    EXPECT_NEAR(tank("T1").area, 3.141592654 * 100.0, 1e-3);
    EXPECT_NEAR(tank("T1").max_volume, 30 * 3.141592654 * 100.0, 2e-2);
    // The two parts use different factors: 298.76035 / 2.9876035 = 100 ft of pressure and 30.48 /
    // 0.3048 = 100 ft of elevation.
    EXPECT_NEAR(project().net.controls[1].grade, 200.0, 1e-3);
}

TEST(UnitConversion, SpecificGravityScalesPressures) {
    // The factor becomes 0.4333 x 1.1 = 0.47663 psi per foot, so 47.663 psi is 100 ft. If the
    // specific gravity were left out, the setting would come out as 110 ft.
    ScopedOpen o(base_net + "[VALVES]\nV1 J3 J1 6 PRV 47.663\n[OPTIONS]\nSPECIFIC GRAVITY 1.1\n");
    ASSERT_EQ(o.result.code, 0);
    // 100 ft of a liquid 1.1 times as dense as water is 47.663 psi.
    EXPECT_NEAR(link("V1").roughness, 100.0, 1e-3);
}

TEST(UnitConversion, TankWithAVolumeCurveInSiUnits) {
    // The curve is in m and m3: 0 m -> 0 m3, 4 m -> 100 m3; a cross-section
    // of 25 m2 = 269.098 ft2.
    ScopedOpen o(
        "[JUNCTIONS]\nJ 0 0\n[TANKS]\nT 10 1 0.5 3 1 0 VC\n[PIPES]\nP J T 100 100 0.1\n"
        "[CURVES]\nVC 0 0\nVC 4 100\n[OPTIONS]\nUNITS LPS\nHEADLOSS D-W\n");
    ASSERT_EQ(o.result.code, 0);
    // With a volume curve the area comes from the curve's slope, not from the diameter: the 1 m
    // typed for T would give only 0.785 m2 instead of 25 m2.
    const aq::TankRec &t = tank("T");
    double m3 = 1.0 / (0.3048 * 0.3048 * 0.3048);
    EXPECT_NEAR(t.area, 25.0 / (0.3048 * 0.3048), 1e-3);
    // The volumes are interpolated on the curve at the three levels: 0.5 m gives 12.5 m3, 1 m
    // gives 25 and 3 m gives 75. They are converted to ft3 afterwards, one m3 being about 35.31
    // ft3.
    EXPECT_NEAR(t.min_volume, 12.5 * m3, 1e-2);
    EXPECT_NEAR(t.initial_volume, 25.0 * m3, 1e-2);
    EXPECT_NEAR(t.max_volume, 75.0 * m3, 1e-2);
    EXPECT_NEAR(t.min_head, (10 + 0.5) / 0.3048, 1e-4);
}

// Pump curves: gain = a + b q^m through the given points. Stored as the
// head loss h0 + r q^n = -(gain) in ft and cfs.
TEST(PumpCurves, OnePointCurveIsFittedThroughThreePoints) {
    // PA uses the short form, head 50 and then flow 100, while PB names a curve, whose points list
    // the flow first. Both describe the same pump and must give the same fit.
    ScopedOpen o(base_net + "[PUMPS]\nPA J3 J4 50 100\nPB J3 J4 HEAD CB\n[CURVES]\nCB 100 50\n");
    ASSERT_EQ(o.result.code, 0);
    const double F = 448.831;
    for (const char *id : {"PA", "PB"}) {
        SCOPED_TRACE(id);
        const aq::PumpRec &p = pump(id);
        EXPECT_EQ(p.curve_kind, aq::PC_POWER_FUNC);
        // Points (0, 66.667), (100, 50), (200, 0): a = 66.667;
        // m = ln(66.667 / 16.667) / ln 2 = 1.99998; b = -16.667 / 100^m.
        EXPECT_NEAR(p.h0, -66.667, 1e-3);
        // The two added points are a shutoff head of 4/3 of the design head and zero head at twice
        // the design flow. These ratios put the exponent very near 2 for one-point curves.
        EXPECT_NEAR(p.n, 2.0, 1e-4);
        // The coefficient for flows in gpm, about -0.0016667. Since q in gpm is F times q in cfs,
        // the stored one is larger by F^n, roughly 336, and has the opposite sign because a loss
        // is stored.
        double b_user = -16.667 / std::pow(100.0, p.n);
        EXPECT_NEAR(p.r, -b_user * std::pow(F, p.n), 1e-3 * std::fabs(b_user * std::pow(F, p.n)));
        EXPECT_NEAR(gain(p, 0.0), 66.667, 1e-3);
        EXPECT_NEAR(gain(p, 100 / F), 50.0, 1e-3);
        // The curve is steepest at this end, so the rounding of r and n shows most here and the
        // tolerance is twice as wide.
        EXPECT_NEAR(gain(p, 200 / F), 0.0, 2e-3);
        EXPECT_NEAR(p.design_flow, 100 / F, 1e-6);
        EXPECT_NEAR(p.max_flow, 200 / F, 1e-5);
        EXPECT_NEAR(p.shutoff_head, 66.667, 1e-3);
    }
}

TEST(PumpCurves, ThreePointCurveFromZeroFlow) {
    ScopedOpen o(base_net +
                 "[PUMPS]\nPA J3 J4 HEAD CA\nPB J3 J4 100 80 1000 40 2000 99\n"
                 "[CURVES]\nCA 0 100\nCA 1000 80\nCA 2000 40\n");
    ASSERT_EQ(o.result.code, 0);
    const double F = 448.831;
    for (const char *id : {"PA", "PB"}) {
        SCOPED_TRACE(id);
        // PB gives its points directly: shutoff head 100, then 80 at 1000 and 40 at 2000. The
        // sixth number, 99, must not change the fit, so both pumps are held to the same values.
        const aq::PumpRec &p = pump(id);
        EXPECT_EQ(p.curve_kind, aq::PC_POWER_FUNC);
        // h0 - h1 = 20, h0 - h2 = 60: m = ln 3 / ln 2 = 1.5849625;
        // b = -20 / 1000^1.5849625 = -3.51679e-4.
        EXPECT_NEAR(p.n, 1.5849625, 1e-6);
        EXPECT_NEAR(p.h0, -100.0, 1e-4);
        // The factor F^n converts the coefficient from gpm to cfs and gives about 5.62. The
        // tolerance is relative, one part in 10000.
        EXPECT_NEAR(p.r, 3.51679e-4 * std::pow(F, 1.5849625), 1e-4 * 3.51679e-4 * std::pow(F, 1.5849625));
        EXPECT_NEAR(gain(p, 1000 / F), 80.0, 1e-3);
        EXPECT_NEAR(gain(p, 2000 / F), 40.0, 1e-3);
        // The middle point of the curve is the design point.
        EXPECT_NEAR(p.design_flow, 1000 / F, 1e-6);
        // Zero head at q = 1000 x 5^(1/m) = 2762.2 gpm.
        EXPECT_NEAR(p.max_flow * F, 1000 * std::pow(5.0, 1 / 1.5849625), 0.05);
        EXPECT_NEAR(p.shutoff_head, 100.0, 1e-4);
    }
}

// A power function is fitted to one point, or to three points that start at zero flow. Here PA has
// four points and PB starts at 500, so both keep their curves as given.
TEST(PumpCurves, OtherCurvesAreCustom) {
    ScopedOpen o(base_net +
                 "[PUMPS]\nPA J3 J4 HEAD CA\nPB J3 J4 HEAD CB\n"
                 "[CURVES]\nCA 500 90\nCA 1000 80\nCA 1500 60\nCA 2000 30\n"
                 "CB 500 90\nCB 1000 80\nCB 1500 60\n");
    ASSERT_EQ(o.result.code, 0);
    const double F = 448.831;
    const aq::PumpRec &a = pump("PA");
    EXPECT_EQ(a.curve_kind, aq::PC_CUSTOM);
    // A custom curve is not extended: the largest flow is that of its last point.
    EXPECT_NEAR(a.max_flow, 2000 / F, 1e-5);
    // Halfway between the first and last flows of the curve, (500 + 2000) / 2 = 1250 gpm.
    EXPECT_NEAR(a.design_flow, 1250 / F, 1e-5);
    // The head of the first point stands in for the shutoff head, although that point lies at a
    // flow of 500.
    EXPECT_FLOAT_EQ(a.shutoff_head, 90.0f);
    // Three points whose first flow is not 0.
    EXPECT_EQ(pump("PB").curve_kind, aq::PC_CUSTOM);
    // The curve itself stays in the user's units.
    EXPECT_FLOAT_EQ(project().net.curves[static_cast<size_t>(a.head_curve)].x.back(), 2000.0f);
}

TEST(PumpCurves, ConstantPowerPumps) {
    {
        // A single number after the nodes is the short form of POWER, so both pumps must end up
        // the same.
        ScopedOpen o(base_net + "[PUMPS]\nPA J3 J4 POWER 50\nPB J3 J4 50\n");
        ASSERT_EQ(o.result.code, 0);
        for (const char *id : {"PA", "PB"}) {
            const aq::PumpRec &p = pump(id);
            EXPECT_EQ(p.curve_kind, aq::PC_CONST_POWER);
            EXPECT_EQ(p.h0, 0.0f);
            // At constant power the head gain is 8.814 hp / q, with 8.814 = 550 / 62.4 in ft lb/s
            // per hp and lb per ft3. With h0 = 0 and n = -1 the common form h0 + r q^n covers this
            // case too: 50 hp gives 440.7 ft at 1 cfs.
            EXPECT_NEAR(p.r, -8.814 * 50, 1e-3);
            EXPECT_EQ(p.n, -1.0f);
            EXPECT_EQ(p.design_flow, 1.0f);
            // The gain falls towards zero but does not reach it, and it has no bound near zero
            // flow. Neither a largest flow nor a shutoff head exists, so BIG stands for both.
            EXPECT_EQ(p.max_flow, aq::BIG);
            EXPECT_EQ(p.shutoff_head, aq::BIG);
            EXPECT_FLOAT_EQ(link(id).minor_loss, 50.0f);  // the power as read
        }
    }
    {
        // 37.285 kW is 50 hp.
        ScopedOpen o(base_net + "[PUMPS]\nPA J3 J4 POWER 37.285\n[OPTIONS]\nUNITS LPS\n");
        ASSERT_EQ(o.result.code, 0);
        // The power is converted to horsepower before r is formed: 37.285 / 0.7457 = 50.
        EXPECT_NEAR(pump("PA").r, -8.814 * 50, 1e-2);
    }
}

TEST(PumpCurves, SiHeadCurveInMetresAndLitres) {
    // 30.48 m, 24.384 m, 12.192 m are 100, 80, 40 ft.
    ScopedOpen o(base_net + "[PUMPS]\nPA J3 J4 HEAD CS\n[CURVES]\nCS 0 30.48\nCS 10 24.384\nCS 20 12.192\n"
                            "[OPTIONS]\nUNITS LPS\n");
    // Both axes need converting here, the head by 0.3048 and the flow by 28.317, whereas a US
    // curve has its heads in feet already.
    ASSERT_EQ(o.result.code, 0);
    const aq::PumpRec &p = pump("PA");
    EXPECT_NEAR(gain(p, 0.0), 100.0, 1e-3);
    // The flow passed in is in cfs, so 10 L/s is about 0.353. Passing the given points in feet
    // shows that the fit and its conversion agree, without relying on h0, r and n one by one.
    EXPECT_NEAR(gain(p, 10 / 28.317), 80.0, 1e-3);
    EXPECT_NEAR(gain(p, 20 / 28.317), 40.0, 1e-3);
    EXPECT_NEAR(p.shutoff_head, 100.0, 1e-3);
}
