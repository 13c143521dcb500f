// The network component sections of the input file: the error each bad
// line gives (code, message and echo line), what good lines store, the
// checks after reading, and the example networks.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "aquora2.h"
#include "input_sections.h"
#include "project.h"
#include "support/inp_fixture.h"

using aq_test::Opened;
using aq_test::ScopedOpen;
using aq_test::open_input;

namespace {

// A network that opens without error. J1 .. J4 are junctions, R1 a
// reservoir, T1 a tank, P4 a check-valve pipe; PAT1 and C1 exist.
const std::string base_net =
    "[JUNCTIONS]\n"
    "J1 100 10\nJ2 90 5\nJ3 80 0\nJ4 70 2\n"
    "[RESERVOIRS]\nR1 200\n"
    "[TANKS]\nT1 150 5 0 20 40\n"
    "[PIPES]\n"
    "P1 R1 J1 1000 12 100\nP2 J1 J2 1000 8 100\nP3 J2 J3 500 8 100\n"
    "P4 J3 J4 500 8 100 CV\nP5 J2 T1 500 8 100\n"
    "[PATTERNS]\nPAT1 1 1.2\n"
    "[CURVES]\nC1 100 50\n";

// The project lives in one place behind the AQ calls, so the tests read it directly to see what an
// open stored. AQclose empties its nodes, links, tanks, patterns and curves, so whatever these
// accessors return has to be read while the network is still open.
aq::Project &project() { return aq::the_project(); }
using aq_test::stored_link;
using aq_test::stored_node;
using aq_test::stored_pump;
using aq_test::stored_tank;
// These four look a record up by its ID in the open project and return a reference, not a copy.
// The fields come in the units the project stores, such as ft and cfs, rather than the units of
// the input line.
const aq::NodeRec &node(const char *id) { return stored_node(id); }
const aq::LinkRec &link(const char *id) { return stored_link(id); }
const aq::TankRec &tank(const char *id) { return stored_tank(id); }
const aq::PumpRec &pump(const char *id) { return stored_pump(id); }

// One faulty input together with the report it must cause. The lines carry their own section
// header because the base network ends inside [CURVES]; a case that needs a helper, such as a GPV
// before its [STATUS] line, puts it in the same string ahead of the faulty line.
struct BadLine {
    const char *lines;    // appended to the base network
    const char *message;  // the reader's message
    const char *echo;     // the line after it: the input line, or empty
};

// Opens the base network with the case's lines added and compares code, message and the following
// line. The project is closed before the first check, because a failing ASSERT returns from here
// at once and would otherwise leave it open for the next case.
void expect_error(const BadLine &c) {
    SCOPED_TRACE(c.lines);
    Opened r = open_input(base_net + c.lines + "\n");
    AQclose();
    // The open call returns the summary code 200 whatever the line error was; the specific code,
    // 201 or 215 for instance, appears only in the report text.
    EXPECT_EQ(r.code, 200);
    // The message must be there before the line after it means anything, hence ASSERT. It ends
    // only this function, so the loop in the calling test goes on to the remaining cases.
    ASSERT_TRUE(r.has(c.message)) << "first error: " << (r.errors().empty() ? "none" : r.errors()[0]);
    EXPECT_EQ(r.line_after(c.message), c.echo);
    EXPECT_TRUE(r.has("Input Error 200: one or more errors in input file."));
}

}  // namespace

// Syntax errors (201) give the section and echo the line, while the other node errors name the ID
// and echo nothing. An echo of "" therefore demands an empty line after the message and is not a
// check left out.
TEST(SectionErrors, BadNodeLinesGiveTheirCodeMessageAndEcho) {
    // Several pairs pin down which code wins. A tank naming an undefined volume curve gets 202,
    // not the 206 that pumps and valves get. Tank J2 is a duplicate because junctions and tanks
    // share one set of IDs. An emitter on reservoir R1 gives 209, but one on the unknown J9 gives
    // 203. The mixing fractions 1.5 and -0.2 are both refused, so the fraction has to lie within 0
    // to 1.
    const BadLine cases[] = {
        {"[JUNCTIONS]\nJ5", "Input Error 201: syntax error in following line of [Junction] section:", "J5"},
        {"[JUNCTIONS]\nJ5 abc", "Input Error 202: Junction J5 contains illegal numeric value.", ""},
        {"[JUNCTIONS]\nJ5 10 1x", "Input Error 202: Junction J5 contains illegal numeric value.", ""},
        {"[JUNCTIONS]\nJ5 10 5 NOPAT", "Input Error 205: Junction J5 refers to undefined time pattern.", ""},
        {"[JUNCTIONS]\nJ1 10", "Input Error 215: Junction J1 is a duplicate ID.", ""},
        {"[RESERVOIRS]\nR2", "Input Error 201: syntax error in following line of [Reservoir] section:", "R2"},
        {"[RESERVOIRS]\nR2 100 NOPAT", "Input Error 205: Reservoir R2 refers to undefined time pattern.", ""},
        {"[RESERVOIRS]\nR2 high", "Input Error 202: Reservoir R2 contains illegal numeric value.", ""},
        {"[TANKS]\nT2 100 5 0", "Input Error 201: syntax error in following line of [Tank] section:", "T2 100 5 0"},
        {"[TANKS]\nT2 100 5 0 20", "Input Error 201: syntax error in following line of [Tank] section:",
         "T2 100 5 0 20"},
        {"[TANKS]\nT2 100 5 0 20 -1", "Input Error 202: Tank T2 contains illegal numeric value.", ""},
        {"[TANKS]\nT2 100 5 x 20 30", "Input Error 202: Tank T2 contains illegal numeric value.", ""},
        {"[TANKS]\nT2 100 5 0 20 30 v", "Input Error 202: Tank T2 contains illegal numeric value.", ""},
        {"[TANKS]\nT2 100 5 0 20 30 0 NOCURVE", "Input Error 202: Tank T2 contains illegal numeric value.", ""},
        {"[TANKS]\nT2 100 5 0 20 30 0 C1 MAYBE",
         "Input Error 201: syntax error in following line of [Tank] section:", "T2 100 5 0 20 30 0 C1 MAYBE"},
        {"[TANKS]\nT2 100 5 0 20 30 0 NOCURVE NO", "Input Error 202: Tank T2 contains illegal numeric value.", ""},
        {"[TANKS]\nJ2 100", "Input Error 215: Tank J2 is a duplicate ID.", ""},
        {"[EMITTERS]\nJ1", "Input Error 201: syntax error in following line of [Emitter] section:", "J1"},
        {"[EMITTERS]\nJ9 1", "Input Error 203: Emitter J9 refers to undefined node.", ""},
        {"[EMITTERS]\nR1 1", "Input Error 209: illegal Emitter value for Node R1.", ""},
        {"[EMITTERS]\nJ1 -0.5", "Input Error 202: Emitter J1 contains illegal numeric value.", ""},
        {"[QUALITY]\nJ1 clean", "Input Error 209: illegal Quality value for Node J1.", ""},
        {"[QUALITY]\nJ1 J3 clean", "Input Error 209: illegal Quality value for Node J1.", ""},
        {"[MIXING]\nT1 BLENDED", "Input Error 201: syntax error in following line of [Mixing] section:",
         "T1 BLENDED"},
        {"[MIXING]\nT1 2COMP half", "Input Error 209: illegal Mixing value for Node T1.", ""},
        {"[MIXING]\nT1 2COMP 1.5", "Input Error 209: illegal Mixing value for Node T1.", ""},
        {"[MIXING]\nT1 2COMP -0.2", "Input Error 209: illegal Mixing value for Node T1.", ""},
    };
    // Each case is opened on a fresh copy of the base network, so a case can reuse an ID such as
    // J5 or T2 and the order of the table does not matter.
    for (const BadLine &c : cases) expect_error(c);
}

// Link lines follow the node pattern: 201 echoes the line, the others name the link. Link IDs are
// shared between the kinds of link as node IDs are, so a valve called P2 collides with the pipe P2
// of the base network.
TEST(SectionErrors, BadLinkLinesGiveTheirCodeMessageAndEcho) {
    // For pumps the count of bare numbers matters. Three or four are refused with 202, whereas two
    // or five are accepted as a form and give 206 when no usable curve comes out of them. For
    // valves, reservoir R1 counts as a tank in error 219. In [STATUS] the check-valve pipe P4
    // cannot be set at all, and a GPV takes no number, since its setting is a curve.
    const BadLine cases[] = {
        {"[PIPES]\nP6 J1 J2 100 8", "Input Error 201: syntax error in following line of [Pipe] section:",
         "P6 J1 J2 100 8"},
        {"[PIPES]\nP6 J1 J9 100 8 100", "Input Error 203: Pipe P6 refers to undefined node.", ""},
        {"[PIPES]\nP6 J9 J1 100 8 100", "Input Error 203: Pipe P6 refers to undefined node.", ""},
        {"[PIPES]\nP6 J1 J1 100 8 100", "Input Error 222: Pipe P6 has same start and end nodes.", ""},
        {"[PIPES]\nP6 J1 J2 0 8 100", "Input Error 202: Pipe P6 contains illegal numeric value.", ""},
        {"[PIPES]\nP6 J1 J2 100 -8 100", "Input Error 202: Pipe P6 contains illegal numeric value.", ""},
        {"[PIPES]\nP6 J1 J2 100 8 0", "Input Error 202: Pipe P6 contains illegal numeric value.", ""},
        {"[PIPES]\nP6 J1 J2 100 8 100 SHUT", "Input Error 202: Pipe P6 contains illegal numeric value.", ""},
        {"[PIPES]\nP6 J1 J2 100 8 100 -1", "Input Error 202: Pipe P6 contains illegal numeric value.", ""},
        {"[PIPES]\nP6 J1 J2 100 8 100 0 SHUT", "Input Error 202: Pipe P6 contains illegal numeric value.", ""},
        {"[PIPES]\nP6 J1 J2 100 8 100 CV OPEN", "Input Error 202: Pipe P6 contains illegal numeric value.", ""},
        {"[PIPES]\nP1 J1 J2 100 8 100", "Input Error 215: Pipe P1 is a duplicate ID.", ""},
        {"[PUMPS]\nPU1 J1 J2", "Input Error 201: syntax error in following line of [Pump] section:", "PU1 J1 J2"},
        {"[PUMPS]\nPU1 J1 J9 HEAD C1", "Input Error 203: Pump PU1 refers to undefined node.", ""},
        {"[PUMPS]\nPU1 J1 J1 HEAD C1", "Input Error 222: Pump PU1 has same start and end nodes.", ""},
        {"[PUMPS]\nPU1 J1 J2 0", "Input Error 202: Pump PU1 contains illegal numeric value.", ""},
        {"[PUMPS]\nPU1 J1 J2 10 20 30", "Input Error 202: Pump PU1 contains illegal numeric value.", ""},
        {"[PUMPS]\nPU1 J1 J2 10 20 30 40", "Input Error 202: Pump PU1 contains illegal numeric value.", ""},
        {"[PUMPS]\nPU1 J1 J2 10 x", "Input Error 202: Pump PU1 contains illegal numeric value.", ""},
        {"[PUMPS]\nPU1 J1 J2 -50 100", "Input Error 206: Pump PU1 refers to undefined curve.", ""},
        {"[PUMPS]\nPU1 J1 J2 100 80 1000 90 2000", "Input Error 206: Pump PU1 refers to undefined curve.", ""},
        {"[PUMPS]\nPU1 J1 J2 HEAD NOCURVE", "Input Error 206: Pump PU1 refers to undefined curve.", ""},
        {"[PUMPS]\nPU1 J1 J2 HEAD C1 PATTERN NOPAT", "Input Error 205: Pump PU1 refers to undefined time pattern.",
         ""},
        {"[PUMPS]\nPU1 J1 J2 HEAD C1 SPEED -1", "Input Error 202: Pump PU1 contains illegal numeric value.", ""},
        {"[PUMPS]\nPU1 J1 J2 POWER 0", "Input Error 202: Pump PU1 contains illegal numeric value.", ""},
        {"[PUMPS]\nPU1 J1 J2 POWER none", "Input Error 202: Pump PU1 contains illegal numeric value.", ""},
        {"[PUMPS]\nPU1 J1 J2 HEAD C1 COLOR red",
         "Input Error 201: syntax error in following line of [Pump] section:", "PU1 J1 J2 HEAD C1 COLOR red"},
        {"[VALVES]\nV1 J1 J2 8 PRV", "Input Error 201: syntax error in following line of [Valve] section:",
         "V1 J1 J2 8 PRV"},
        {"[VALVES]\nV1 J1 J9 8 PRV 40", "Input Error 203: Valve V1 refers to undefined node.", ""},
        {"[VALVES]\nV1 J2 J2 8 PRV 40", "Input Error 222: Valve V1 has same start and end nodes.", ""},
        {"[VALVES]\nV1 J1 J2 8 XRV 40", "Input Error 201: syntax error in following line of [Valve] section:",
         "V1 J1 J2 8 XRV 40"},
        {"[VALVES]\nV1 J1 J2 0 PRV 40", "Input Error 202: Valve V1 contains illegal numeric value.", ""},
        {"[VALVES]\nV1 J1 J2 8 PRV high", "Input Error 202: Valve V1 contains illegal numeric value.", ""},
        {"[VALVES]\nV1 J1 J2 8 PRV 40 x", "Input Error 202: Valve V1 contains illegal numeric value.", ""},
        {"[VALVES]\nV1 J1 J2 8 GPV NOCURVE", "Input Error 206: Valve V1 refers to undefined curve.", ""},
        {"[VALVES]\nV1 J1 T1 8 PRV 40", "Input Error 219: Valve V1 illegally connected to a tank.", ""},
        {"[VALVES]\nV1 R1 J1 8 FCV 40", "Input Error 219: Valve V1 illegally connected to a tank.", ""},
        {"[VALVES]\nV1 J1 J2 8 PRV 40\nV2 J3 J2 8 PRV 40",
         "Input Error 220: Valve V2 illegally connected to another valve.", ""},
        {"[VALVES]\nP2 J1 J2 8 TCV 4", "Input Error 215: Valve P2 is a duplicate ID.", ""},
        {"[STATUS]\nP1", "Input Error 201: syntax error in following line of [Status] section:", "P1"},
        {"[STATUS]\nP1 -1", "Input Error 211: illegal Status value for Link P1.", ""},
        {"[STATUS]\nP1 SHUT", "Input Error 211: illegal Status value for Link P1.", ""},
        {"[STATUS]\nP4 OPEN", "Input Error 211: illegal Status value for Link P4.", ""},
        {"[VALVES]\nGV J3 J4 8 GPV C1\n[STATUS]\nGV 5", "Input Error 211: illegal Status value for Link GV.", ""},
    };
    for (const BadLine &c : cases) expect_error(c);
}

// A control has no ID, so the message leaves the ID's place empty and the line is echoed for every
// code, not just for 201. The two blanks after "Control" in the expected texts are that empty
// place and must stay.
TEST(SectionErrors, BadControlLinesEchoTheLineAndNameNoId) {
    // The time cases show that being a number is not enough: 1e300 is well formed and still
    // refused as a syntax error, as is 13 PM. A clock time of 26 without a suffix is accepted
    // elsewhere in these tests and wraps to 2 AM. A number for the GPV is answered with 206,
    // because its setting would have to be a curve.
    const BadLine cases[] = {
        {"[CONTROLS]\nLINK P1 OPEN AT TIME", "Input Error 201: syntax error in following line of [Control] section:",
         "LINK P1 OPEN AT TIME"},
        {"[CONTROLS]\nLINK P9 OPEN AT TIME 5", "Input Error 204: Control  refers to undefined link.",
         "LINK P9 OPEN AT TIME 5"},
        {"[CONTROLS]\nLINK P4 OPEN AT TIME 5", "Input Error 207: Control  attempts to control a CV.",
         "LINK P4 OPEN AT TIME 5"},
        {"[CONTROLS]\nLINK P1 -1 AT TIME 5", "Input Error 202: Control  contains illegal numeric value.",
         "LINK P1 -1 AT TIME 5"},
        {"[CONTROLS]\nLINK P1 HALF AT TIME 5", "Input Error 202: Control  contains illegal numeric value.",
         "LINK P1 HALF AT TIME 5"},
        {"[VALVES]\nGV J3 J4 8 GPV C1\n[CONTROLS]\nLINK GV 10 AT TIME 5",
         "Input Error 206: Control  refers to undefined curve.", "LINK GV 10 AT TIME 5"},
        {"[CONTROLS]\nLINK P1 OPEN IF NODE J1 BELOW",
         "Input Error 201: syntax error in following line of [Control] section:", "LINK P1 OPEN IF NODE J1 BELOW"},
        {"[CONTROLS]\nLINK P1 OPEN IF NODE J9 BELOW 10", "Input Error 203: Control  refers to undefined node.",
         "LINK P1 OPEN IF NODE J9 BELOW 10"},
        {"[CONTROLS]\nLINK P1 OPEN IF NODE J1 UNDER 10",
         "Input Error 201: syntax error in following line of [Control] section:",
         "LINK P1 OPEN IF NODE J1 UNDER 10"},
        {"[CONTROLS]\nLINK P1 OPEN IF NODE J1 BELOW low", "Input Error 202: Control  contains illegal numeric value.",
         "LINK P1 OPEN IF NODE J1 BELOW low"},
        {"[CONTROLS]\nLINK P1 OPEN AT TIME noon",
         "Input Error 201: syntax error in following line of [Control] section:", "LINK P1 OPEN AT TIME noon"},
        {"[CONTROLS]\nLINK P1 OPEN AT CLOCKTIME 13 PM",
         "Input Error 201: syntax error in following line of [Control] section:",
         "LINK P1 OPEN AT CLOCKTIME 13 PM"},
        {"[CONTROLS]\nLINK P1 OPEN AT TIME 1e300",
         "Input Error 201: syntax error in following line of [Control] section:", "LINK P1 OPEN AT TIME 1e300"},
    };
    for (const BadLine &c : cases) expect_error(c);
}

// The section name in demand messages is itself "Demand for Node", so the ID simply follows it,
// and with MULTIPLY the keyword stands where the ID would. Unknown nodes differ by section:
// [DEMANDS] gives 208, also for the reservoir R1, while [SOURCES] gives 203.
TEST(SectionErrors, BadDemandSourcePatternAndCurveLines) {
    // "J1 MASS" fails with 202 and not 201: with only two tokens the second is taken as the
    // strength, so the keyword is read as a bad number. A pattern line needs at least one
    // multiplier after its ID, and a curve line needs a complete pair.
    const BadLine cases[] = {
        {"[DEMANDS]\nJ1", "Input Error 201: syntax error in following line of [Demand for Node] section:", "J1"},
        {"[DEMANDS]\nJ1 lots", "Input Error 202: Demand for Node J1 contains illegal numeric value.", ""},
        {"[DEMANDS]\nMULTIPLY 0", "Input Error 202: Demand for Node MULTIPLY contains illegal numeric value.", ""},
        {"[DEMANDS]\nJ9 10", "Input Error 208: Demand for Node specified for undefined Node J9.", ""},
        {"[DEMANDS]\nR1 10", "Input Error 208: Demand for Node specified for undefined Node R1.", ""},
        {"[DEMANDS]\nJ1 10 NOPAT", "Input Error 205: Demand for Node J1 refers to undefined time pattern.", ""},
        {"[SOURCES]\nJ1", "Input Error 201: syntax error in following line of [Source] section:", "J1"},
        {"[SOURCES]\nJ9 1", "Input Error 203: Source J9 refers to undefined node.", ""},
        {"[SOURCES]\nJ1 MASS", "Input Error 202: Source J1 contains illegal numeric value.", ""},
        {"[SOURCES]\nJ1 strong", "Input Error 202: Source J1 contains illegal numeric value.", ""},
        {"[SOURCES]\nJ1 MASS 10 NOPAT", "Input Error 205: Source J1 refers to undefined time pattern.", ""},
        {"[PATTERNS]\nPAT2", "Input Error 201: syntax error in following line of [Pattern] section:", "PAT2"},
        {"[PATTERNS]\nPAT2 1 x", "Input Error 202: Pattern PAT2 contains illegal numeric value.", ""},
        {"[CURVES]\nC2 1", "Input Error 201: syntax error in following line of [Curve] section:", "C2 1"},
        {"[CURVES]\nC2 1 x", "Input Error 202: Curve C2 contains illegal numeric value.", ""},
    };
    for (const BadLine &c : cases) expect_error(c);
}

// Each line here is acceptable by itself; the fault shows only when the finished network is
// checked, for example once a tank's levels can be compared with its curve. That is why the
// summary line follows the message directly, with neither an echo nor an empty line between them.
TEST(SectionErrors, ChecksAfterReadingWriteOneLineAndFailWith200) {
    struct Case {
        const char *lines;
        const char *message;
    };
    // The tank cases break one limit each: start level 25 above the maximum 20, start level 5
    // below the minimum 10, a volume curve starting at 1 above the minimum 0, and one ending at 10
    // below the maximum 20. P9 joins T2 to the network so that the levels are all that is wrong.
    // The curves for error 227 have a head that rises again, 100 to 110 in one and 90 to 95 in the
    // other.
    const Case cases[] = {
        {"[TANKS]\nT2 100 25 0 20 30\n[PIPES]\nP9 J4 T2 100 8 100",
         "Input Error 225: invalid lower/upper levels for Tank T2."},
        {"[TANKS]\nT2 100 5 10 20 30\n[PIPES]\nP9 J4 T2 100 8 100",
         "Input Error 225: invalid lower/upper levels for Tank T2."},
        {"[TANKS]\nT2 100 5 0 20 30 0 VC\n[CURVES]\nVC 1 0\nVC 30 1000\n[PIPES]\nP9 J4 T2 100 8 100",
         "Input Error 225: invalid lower/upper levels for Tank T2."},
        {"[TANKS]\nT2 100 5 0 20 30 0 VC\n[CURVES]\nVC 0 0\nVC 10 1000\n[PIPES]\nP9 J4 T2 100 8 100",
         "Input Error 225: invalid lower/upper levels for Tank T2."},
        {"[PUMPS]\nPU1 J3 J4 SPEED 1", "Input Error 226: no head curve supplied for Pump PU1."},
        {"[PUMPS]\nPU1 J3 J4 HEAD C3\n[CURVES]\nC3 0 100\nC3 10 110\nC3 20 50\nC3 30 20",
         "Input Error 227: invalid head curve for Pump PU1."},
        {"[PUMPS]\nPU1 J3 J4 HEAD C3\n[CURVES]\nC3 0 100\nC3 10 90\nC3 20 95",
         "Input Error 227: invalid head curve for Pump PU1."},
        {"[CURVES]\nC3 0 1\nC3 10 2\nC3 10 3", "Input Error 230: Curve C3 has nonincreasing x-values."},
        {"[CURVES]\nC3 0 1\nC3 1e10 2", "Input Error 230: Curve C3 has nonincreasing x-values."},
    };
    // This does not use expect_error, because the line after the message is the summary itself and
    // not an echo or an empty line.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        Opened r = open_input(base_net + c.lines + "\n");
        AQclose();
        EXPECT_EQ(r.code, 200);
        EXPECT_TRUE(r.has(c.message));
        EXPECT_EQ(r.line_after(c.message), "Input Error 200: one or more errors in input file.");
    }
}

// Earlier valve a (nodes k1 -> k2) against a new valve t (j1 -> j2).
TEST(ValveConnections, PressureAndFlowValvesMayNotShareTheNodesTheyControl) {
    // Both strings have a fixed layout, three letters of valve type, one blank, then the two node
    // IDs, since the loop cuts them at positions 3 and 4. A longer type name would break the input
    // lines built from them.
    struct Case {
        const char *earlier;
        const char *later;
        bool refused;
    };
    // The table follows from which node a valve holds: a PRV its downstream node, a PSV its
    // upstream node. "PSV J1 J2" then "PRV J3 J1" is refused because both hold J1, while "PSV J1
    // J2" then "PRV J2 J3" passes because they hold J1 and J3. Two PRVs or two PSVs in series are
    // refused as well. An FCV conflicts with a PSV that starts where it ends and with a PRV that
    // ends where it starts. The TCV cases pass.
    const Case cases[] = {
        {"PRV J1 J2", "PRV J3 J2", true},   // same downstream node
        {"PRV J1 J2", "PRV J2 J3", true},   // in series
        {"PRV J1 J2", "PRV J3 J1", true},   // in series, the other way
        {"PRV J1 J2", "PRV J1 J3", false},  // same upstream node
        {"PSV J1 J2", "PSV J1 J3", true},   // same upstream node
        {"PSV J1 J2", "PSV J3 J1", true},
        {"PSV J1 J2", "PSV J2 J3", true},
        {"PSV J1 J2", "PSV J3 J2", false},  // same downstream node
        {"PSV J1 J2", "PRV J3 J1", true},
        {"PSV J1 J2", "PRV J2 J3", false},
        {"PRV J1 J2", "PSV J2 J3", true},
        {"PRV J1 J2", "PSV J3 J1", false},
        {"FCV J1 J2", "PSV J2 J3", true},
        {"FCV J1 J2", "PRV J3 J1", true},
        {"FCV J1 J2", "PRV J2 J3", false},
        {"FCV J1 J2", "FCV J3 J2", false},
        {"TCV J1 J2", "PRV J3 J2", false},
        {"PRV J1 J2", "TCV J3 J2", false},
    };
    for (const Case &c : cases) {
        std::string a(c.earlier), t(c.later);
        SCOPED_TRACE(a + " then " + t);
        // Rearranges the case into an input line: "PRV J3 J2" becomes "VT J3 J2 8 PRV 40", with
        // diameter 8 and setting 40 the same throughout, so only type and nodes vary.
        std::string va = "VA " + a.substr(4) + " 8 " + a.substr(0, 3) + " 40\n";
        std::string vt = "VT " + t.substr(4) + " 8 " + t.substr(0, 3) + " 40\n";
        Opened r = open_input(base_net + "[VALVES]\n" + va + vt);
        AQclose();
        EXPECT_EQ(r.code, c.refused ? 200 : 0);
        // Compared with the flag instead of only expected when refused, so an accepted pair must
        // also leave the report free of this message. The error names VT, the valve read second.
        EXPECT_EQ(r.has("Input Error 220: Valve VT illegally connected to another valve."), c.refused);
    }
}

// Passing and failing input share the same long text. The first open shows that the 300 valves
// raise nothing themselves, so the error of the second open can only come from the line for WX.
TEST(ValveConnections, ManyValvesOnOneNodeAreCheckedAgainstEachOther) {
    // 300 TCVs and FCVs fanning out of one node pass; a PRV whose downstream
    // node is the upstream node of an earlier FCV among them is refused.
    std::string text = base_net + "[JUNCTIONS]\n";
    for (int i = 0; i < 300; ++i) text += "K" + std::to_string(i) + " 50\n";
    text += "[VALVES]\n";
    // Even numbers become FCVs and odd ones TCVs, all with J1 upstream.
    for (int i = 0; i < 300; ++i)
        text += "W" + std::to_string(i) + " J1 K" + std::to_string(i) + " 8 " + (i % 2 ? "TCV" : "FCV") + " 1\n";
    Opened ok = open_input(text);
    AQclose();
    EXPECT_EQ(ok.code, 0);
    // WX runs from K7 to J1, so its downstream node J1 is the upstream node of W0, W2 and the
    // other FCVs. The valve already on K7 is W7, a TCV, and is not the reason for the refusal.
    Opened bad = open_input(text + "WX K7 J1 8 PRV 30\n");
    AQclose();
    EXPECT_EQ(bad.code, 200);
    EXPECT_TRUE(bad.has("Input Error 220: Valve WX illegally connected to another valve."));
}

// A demand on the junction line is provisional. The first [DEMANDS] line for that junction
// replaces it and later lines add categories, so A ends with one category, B with two, and C,
// which has no [DEMANDS] line, keeps its own.
TEST(NodeSections, JunctionDemandsReplaceThenAddCategories) {
    ScopedOpen o(
        "[JUNCTIONS]\nA 10\nB 10 10\nC 10 3 PAT1\n[RESERVOIRS]\nR 50\n"
        "[PIPES]\nP1 R A 100 8 100\nP2 A B 100 8 100\nP3 B C 100 8 100\n"
        "[PATTERNS]\nPAT1 1\nPAT2 2\n"
        "[DEMANDS]\nA 7 PAT2\nB 4\nB 6 PAT2\n");
    ASSERT_EQ(o.result.code, 0);
    // A: its own line gave no demand; the [DEMANDS] line takes the place of
    // the zero category of that line, so no empty category is left behind
    // (the toolkit's base demand of A is 7, not 0).
    const auto &a = node("A").demands;
    ASSERT_EQ(a.size(), 1u);
    // Demands are stored in cfs, so the test multiplies by 448.831 to get back the GPM of the
    // input: 7 GPM is held as about 0.0156.
    EXPECT_FLOAT_EQ(a[0].base * 448.831f, 7.0f);
    EXPECT_EQ(a[0].pattern, 2);
    // B: demand 10 on its line, then 4 and 6: the 4 replaces the 10.
    const auto &b = node("B").demands;
    ASSERT_EQ(b.size(), 2u);
    // The newest category stands at the front, so B's 6 comes before its 4 although the file gives
    // them the other way round.
    EXPECT_NEAR(b[0].base * 448.831, 6.0, 1e-5);
    EXPECT_NEAR(b[1].base * 448.831, 4.0, 1e-5);
    EXPECT_EQ(b[0].pattern, 2);
    // A category without a pattern takes the default pattern ID "1", which
    // does not exist here, so pattern 0.
    EXPECT_EQ(b[1].pattern, 0);
    const auto &c = node("C").demands;
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].pattern, 1);
    // The demand markers of the reading pass do not outlive it.
    EXPECT_EQ(project().state.node_demand[static_cast<size_t>(aq::find_node(project(), "B"))], 0.0f);
}

TEST(NodeSections, ManyDemandCategoriesKeepTheirOrder) {
    // Junctions with one, two and forty categories, the lists interleaved
    // in [DEMANDS]: each list holds its own categories, newest first, the
    // last one read at the front. Demands in GPM, 448.831 GPM per cfs.
    std::string text = "[JUNCTIONS]\nA 10 1\nB 10\nC 10 2\n[RESERVOIRS]\nR 50\n"
                       "[PIPES]\nP1 R A 100 8 100\nP2 A B 100 8 100\nP3 B C 100 8 100\n"
                       "[PATTERNS]\nPAT1 1\nPAT2 2\n[DEMANDS]\n";
    // Odd lines take PAT1 and even ones PAT2, so a category that ended up in the wrong place would
    // show in its pattern as well as in its amount. C's line comes after B's twentieth, which
    // breaks B's run of lines in two.
    for (int i = 1; i <= 40; ++i) {
        text += "B " + std::to_string(i) + (i % 2 ? " PAT1\n" : " PAT2\n");
        if (i == 20) text += "C 5 PAT1\n";
    }
    ScopedOpen o(text);
    ASSERT_EQ(o.result.code, 0);
    const auto &a = node("A").demands;
    ASSERT_EQ(a.size(), 1u);
    EXPECT_NEAR(a.front().base * 448.831, 1.0, 1e-5);
    // With a single category the front and the back must be the same element; comparing addresses
    // catches a list whose ends have come apart.
    EXPECT_EQ(&a.front(), &a.back());
    const auto &b = node("B").demands;
    ASSERT_EQ(b.size(), 40u);
    for (size_t k = 0; k < b.size(); ++k) {
        const int read = 40 - static_cast<int>(k);  // the k-th from the front was read as number `read`
        // The tolerance grows with the value because the stored demand is a float: 0.004 for 40
        // GPM, 0.0001 for 1 GPM.
        EXPECT_NEAR(b[k].base * 448.831, read, 1e-4 * read) << k;
        EXPECT_EQ(b[k].pattern, read % 2 ? 1 : 2) << k;
    }
    int expected = 1;  // from the back: the order of reading
    for (auto it = b.rbegin(); it != b.rend(); ++it, ++expected) EXPECT_NEAR(it->base * 448.831, expected, 1e-4 * expected);
    // Starting at 1 and counting once per element, the value 41 proves that the backward walk
    // visited all 40 categories and did not stop early.
    EXPECT_EQ(expected, 41);
    // C's own category is replaced by its first [DEMANDS] line.
    const auto &c = node("C").demands;
    ASSERT_EQ(c.size(), 1u);
    EXPECT_NEAR(c.back().base * 448.831, 5.0, 1e-5);
    EXPECT_EQ(c.back().pattern, 1);
}

// The default pattern is found by its ID "1", not by its position. P0 is read first and gets index
// 1, the pattern called "1" gets index 2, so A, which names none, must end with 2 and B, which
// names P0, with 1.
TEST(NodeSections, DefaultPatternIsGivenToDemandsWithoutOne) {
    ScopedOpen o(
        "[JUNCTIONS]\nA 10 5\nB 10 5 P0\n[RESERVOIRS]\nR 50\n"
        "[PIPES]\nP1 R A 100 8 100\nP2 A B 100 8 100\n"
        "[PATTERNS]\nP0 2\n1 0.5 1.5\n");
    ASSERT_EQ(o.result.code, 0);
    EXPECT_EQ(project().opt.default_pattern, 2);  // the pattern with ID "1"
    EXPECT_EQ(node("A").demands[0].pattern, 2);
    EXPECT_EQ(node("B").demands[0].pattern, 1);
}

// Levels on a tank line are relative to its elevation, but the record holds heads and volumes. The
// seven lines cover a plain cylinder, diameter 0, a given minimum volume, a volume curve, and the
// forms with "*" or an overflow flag.
TEST(NodeSections, TankAndReservoirLinesFillTheTankRecord) {
    ScopedOpen o(
        "[JUNCTIONS]\nJ 0\n[RESERVOIRS]\nR 50 HP\n"
        "[TANKS]\nT 100 10 5 30 20\nT0 100 10 5 30 0\nTV 100 10 5 30 20 1000\n"
        "TC 100 5 2 18 1 0 VC\nTO 100 10 5 30 20 0 * NO\nTX 100 10 5 18 20 0 VC YES\n"
        "[PIPES]\nP1 R J 100 8 100\nP2 J T 100 8 100\nP3 J T0 100 8 100\nP4 J TV 100 8 100\n"
        "P5 J TC 100 8 100\nP6 J TO 100 8 100\nP7 J TX 100 8 100\n"
        "[PATTERNS]\nHP 1 1.1\n[CURVES]\nVC 0 0\nVC 10 1000\nVC 20 3000\n");
    ASSERT_EQ(o.result.code, 0);
    const double area = 3.141592654 * 20 * 20 / 4;  // ft2
    const aq::TankRec &r = tank("R");
    // Reservoirs and tanks share one record type, and an area of 0 marks the reservoir. Its
    // optional second value is a head pattern, HP here, which has index 1.
    EXPECT_EQ(r.area, 0.0f);
    EXPECT_EQ(r.pattern, 1);
    EXPECT_FLOAT_EQ(r.initial_head, 50.0f);
    const aq::TankRec &t = tank("T");
    EXPECT_NEAR(t.area, area, 1e-3);
    // Elevation 100 plus the levels 10, 5 and 30 gives the heads 110, 105 and 130.
    EXPECT_FLOAT_EQ(t.initial_head, 110.0f);
    EXPECT_FLOAT_EQ(t.min_head, 105.0f);
    EXPECT_FLOAT_EQ(t.max_head, 130.0f);
    // A diameter of 20 ft gives an area of about 314.16 ft2, so the volume at the minimum level 5
    // is about 1570.8 ft3, measured from the tank's bottom.
    EXPECT_NEAR(t.min_volume, 5 * area, 1e-2);
    EXPECT_NEAR(t.initial_volume, 10 * area, 1e-2);
    EXPECT_NEAR(t.max_volume, 30 * area, 1e-2);
    EXPECT_EQ(t.mix_model, aq::MIX_MIXED);
    // Without a [MIXING] line a tank is fully mixed, and its mixing volume is the whole maximum
    // volume.
    EXPECT_FLOAT_EQ(t.mix_volume, t.max_volume);
    // A tank line with diameter 0 makes a reservoir.
    EXPECT_EQ(tank("T0").area, 0.0f);
    // A minimum volume replaces the cylinder's volume below the minimum level.
    const aq::TankRec &tv = tank("TV");
    // The given 1000 ft3 counts as the volume at level 5. From there the cylinder goes on: 5 ft
    // more to the start level 10 and 25 ft more to the maximum 30, each foot adding 314.16 ft3.
    EXPECT_NEAR(tv.min_volume, 1000, 1e-3);
    EXPECT_NEAR(tv.initial_volume, 1000 + 5 * area, 1e-2);
    EXPECT_NEAR(tv.max_volume, 1000 + 25 * area, 1e-2);
    // A volume curve gives the volumes at the levels and a cross-section of
    // (3000 - 0) / (20 - 0) = 150 ft2 (the curve is in ft and ft3).
    const aq::TankRec &tc = tank("TC");
    EXPECT_EQ(tc.volume_curve, 1);
    // Volumes are interpolated on the curve (0, 0), (10, 1000), (20, 3000): level 2 gives 200,
    // level 5 gives 500, and level 18 gives 1000 plus 0.8 of the next 2000, or 2600. The diameter
    // of 1 on the line has no effect on them.
    EXPECT_NEAR(tc.min_volume, 200, 1e-3);
    EXPECT_NEAR(tc.initial_volume, 500, 1e-3);
    EXPECT_NEAR(tc.max_volume, 1000 + 0.8 * 2000, 1e-3);
    EXPECT_NEAR(tc.area, 150, 1e-3);
    // The overflow flag of other editors is read and not used; "*" is no curve.
    EXPECT_EQ(tank("TO").volume_curve, 0);
    EXPECT_NEAR(tank("TO").area, area, 1e-3);
    EXPECT_EQ(tank("TX").volume_curve, 1);
}

// Unknown nodes are tolerated in [QUALITY] and [MIXING], where J9 appears here without an error,
// unlike in [EMITTERS] and [SOURCES]. The expected code 0 depends on that.
TEST(NodeSections, SourcesEmittersQualityAndMixing) {
    ScopedOpen o(base_net +
                 "[SOURCES]\nJ1 5\nJ2 MASS 20 PAT1\nJ2 SETPOINT 2\nR1 FLOWPACED 0.5\n"
                 "[EMITTERS]\nJ3 0.5\n"
                 "[QUALITY]\nJ9 3\nJ4 0.25\nT1 1.5\n"
                 "[MIXING]\nT1 2COMP 0\nR1 FIFO\nJ1 LIFO\nJ9 MIXED\n"
                 "[OPTIONS]\nQUALITY AGE\n[TIMES]\nDURATION 1\n");
    ASSERT_EQ(o.result.code, 0);
    ASSERT_TRUE(node("J1").source.has_value());
    EXPECT_EQ(node("J1").source->kind, aq::SK_CONCEN);
    EXPECT_EQ(node("J1").source->strength, 5.0f);
    // A later source line replaces the earlier one.
    EXPECT_EQ(node("J2").source->kind, aq::SK_SETPOINT);
    EXPECT_EQ(node("J2").source->strength, 2.0f);
    // The whole source record is replaced, not only kind and strength: PAT1 from the earlier MASS
    // line is gone and the pattern is back to 0.
    EXPECT_EQ(node("J2").source->pattern, 0);
    EXPECT_EQ(node("R1").source->kind, aq::SK_FLOWPACED);
    EXPECT_FALSE(node("J3").source.has_value());
    EXPECT_GT(node("J3").emitter_coeff, 0.0f);
    EXPECT_EQ(node("J1").emitter_coeff, 0.0f);
    EXPECT_FLOAT_EQ(node("J4").initial_quality, 0.25f);  // age: factor 1
    EXPECT_FLOAT_EQ(tank("T1").quality, 1.5f);
    // 2COMP with fraction 0 takes the whole tank; a reservoir's and a
    // junction's lines change nothing.
    EXPECT_EQ(tank("T1").mix_model, aq::MIX_2COMP);
    EXPECT_FLOAT_EQ(tank("T1").mix_volume, tank("T1").max_volume);
    EXPECT_EQ(tank("R1").mix_model, aq::MIX_MIXED);
}

// If both ends of a range are integers, IDs are compared as numbers; otherwise their bytes are
// compared. In byte order "2" comes after "11" and the range 2 to 11 would be empty. As numbers it
// takes 2, 5, 10 and 11 but not 12x, which is no integer. B to C takes B, Bz and C.
TEST(NodeSections, QualityRangesSelectByIntegerOrByteOrder) {
    std::string text = "[JUNCTIONS]\n";
    const char *ids[] = {"1", "2", "5", "10", "11", "12x", "A", "B", "Bz", "C", "D"};
    for (const char *id : ids) text += std::string(id) + " 0\n";
    text += "[RESERVOIRS]\nR 50\n[PIPES]\n";
    std::string prev = "R";
    int k = 0;
    // Chains the junctions one after another, beginning at R, so that each one is connected to the
    // source whatever its ID.
    for (const char *id : ids) {
        text += "L" + std::to_string(++k) + " " + prev + " " + id + " 100 8 100\n";
        prev = id;
    }
    text += "[OPTIONS]\nQUALITY AGE\n[TIMES]\nDURATION 1\n[QUALITY]\n2 11 0.5\nB C 0.75\n";
    ScopedOpen o(text);
    ASSERT_EQ(o.result.code, 0);
    struct Expect {
        const char *id;
        float quality;
    };
    const Expect expected[] = {{"1", 0}, {"2", 0.5f}, {"5", 0.5f}, {"10", 0.5f}, {"11", 0.5f},
                               {"12x", 0}, {"A", 0}, {"B", 0.75f}, {"Bz", 0.75f}, {"C", 0.75f},
                               {"D", 0}, {"R", 0}};
    for (const Expect &e : expected) EXPECT_FLOAT_EQ(node(e.id).initial_quality, e.quality) << e.id;
}

// Numeric order matters here too: in byte order "2" to "9" come after "10", so the range would
// reach only 1 and 10. [QUALITY] stands before [OPTIONS] this time, the reverse of the test above,
// so the result must not depend on the order of the sections.
TEST(NodeSections, QualityRangeOneToTenSetsTheIntegerIds) {
    std::string text = "[JUNCTIONS]\n";
    for (int i = 1; i <= 12; ++i) text += std::to_string(i) + " 0\n";
    text += "[RESERVOIRS]\nR 50\n[PIPES]\nL0 R 1 100 8 100\n";
    // Stops at 11 because each pass links junction i to i + 1, and 12 is the last junction.
    for (int i = 1; i < 12; ++i)
        text += "L" + std::to_string(i) + " " + std::to_string(i) + " " + std::to_string(i + 1) + " 100 8 100\n";
    text += "[QUALITY]\n1 10 0.5\n[OPTIONS]\nQUALITY AGE\n[TIMES]\nDURATION 1\n";
    ScopedOpen o(text);
    ASSERT_EQ(o.result.code, 0);
    for (int i = 1; i <= 12; ++i)
        EXPECT_FLOAT_EQ(node(std::to_string(i).c_str()).initial_quality, i <= 10 ? 0.5f : 0.0f) << i;
}

// The seventh token may be a minor loss or a status word, in upper or lower case, and after a
// number the eighth may be the status. Tokens beyond the eighth are ignored, as on Q5, yet a
// status word in seventh place must be the last token: "CV OPEN" is refused in the table of bad
// links.
TEST(LinkSections, PipeStatusKeywordsAndMinorLoss) {
    ScopedOpen o(base_net +
                 "[PIPES]\nQ1 J1 J3 100 12 100 cv\nQ2 J1 J3 100 12 100 CLOSED\nQ3 J1 J3 100 12 100 2\n"
                 "Q4 J1 J3 100 12 100 3 Open\nQ5 J1 J3 100 12 100 0 CV extra tokens\n");
    ASSERT_EQ(o.result.code, 0);
    EXPECT_EQ(link("Q1").type, aq::LT_CV);
    EXPECT_EQ(link("Q2").type, aq::LT_PIPE);
    EXPECT_EQ(link("Q2").initial_status, aq::LS_CLOSED);
    // Minor loss 0.02517 K / D^4 with D = 1 ft.
    EXPECT_NEAR(link("Q3").minor_loss, 0.02517 * 2, 1e-7);
    EXPECT_NEAR(link("Q4").minor_loss, 0.02517 * 3, 1e-7);
    EXPECT_EQ(link("Q4").initial_status, aq::LS_OPEN);
    EXPECT_EQ(link("Q5").type, aq::LT_CV);
    // Five pipes come from the base network and five from the lines added here; a CV pipe counts
    // as a pipe.
    EXPECT_EQ(project().net.pipe_count, 10);
    EXPECT_EQ(project().net.link_count, 10);
    EXPECT_EQ(link("Q1").bulk_coeff, 0.0f);  // the global coefficient 0
}

// One pump for each form: a named curve with keywords, constant power, two bare numbers, and a
// keyword that lacks its value. Pump records reuse the link fields, so the speed is found in
// roughness and a constant power in minor_loss.
TEST(LinkSections, PumpLineFormsAndKeywords) {
    ScopedOpen o(base_net +
                 "[PUMPS]\nPA J3 J4 HEAD C1 SPEED 1.2 PATTERN PAT1\nPB J3 J4 POWER 50hp\n"
                 "PC J3 J4 50 100\nPD J3 J4 HEAD C1 SPEED\n");
    ASSERT_EQ(o.result.code, 0);
    const aq::Network &n = project().net;
    EXPECT_EQ(n.pump_count, 4);
    EXPECT_EQ(n.link_count, 9);
    EXPECT_EQ(link("PA").type, aq::LT_PUMP);
    EXPECT_FLOAT_EQ(link("PA").roughness, 1.2f);
    EXPECT_EQ(pump("PA").speed_pattern, 1);
    EXPECT_EQ(pump("PA").head_curve, 1);
    // The pump record points back to its link by index, and this must agree with the lookup by ID,
    // since the two records are stored apart.
    EXPECT_EQ(pump("PA").link, aq::find_link(project(), "PA"));
    EXPECT_EQ(pump("PB").curve_kind, aq::PC_CONST_POWER);
    // The power is read up to the first character that does not fit, so "50hp" gives 50. "none"
    // has no number to begin with and is refused, and an elevation or demand such as "1x" gets no
    // such leniency.
    EXPECT_FLOAT_EQ(link("PB").minor_loss, 50.0f);  // the power as read, lenient
    EXPECT_EQ(pump("PC").curve_kind, aq::PC_POWER_FUNC);
    // The two numbers on the line define the pump's curve themselves, so no [CURVES] entry is
    // referred to and the index stays 0.
    EXPECT_EQ(pump("PC").head_curve, 0);
    // A lone keyword at the end of the line is not read.
    EXPECT_FLOAT_EQ(link("PD").roughness, 1.0f);
}

// The setting of a valve is kept in roughness, and its meaning depends on the type: a head for PRV
// and PBV, a flow for FCV, a bare coefficient for TCV and a curve index for GPV. Only the heads
// and flows are converted.
TEST(LinkSections, ValveLinesStoreTheirSettings) {
    ScopedOpen o(base_net +
                 "[VALVES]\nVR J1 J2 8 PRV 43.33\nVF J2 J3 6 FCV 448.831 1.5\nVT J3 J4 6 TCV 2.5\n"
                 "VG J1 J4 6 GPV C1\nVB J1 J3 6 PBV 4.333\n");
    ASSERT_EQ(o.result.code, 0);
    const aq::Network &n = project().net;
    EXPECT_EQ(n.valve_count, 5);
    // Valve numbering starts at 1, so the first valve read is valves[1], not valves[0].
    EXPECT_EQ(n.valves[1], aq::find_link(project(), "VR"));
    EXPECT_EQ(link("VR").type, aq::LT_PRV);
    EXPECT_EQ(link("VR").initial_status, aq::LS_ACTIVE);
    EXPECT_NEAR(link("VR").roughness, 100.0, 1e-4);  // 43.33 psi = 100 ft
    EXPECT_NEAR(link("VF").roughness, 1.0, 1e-6);    // 448.831 gpm = 1 cfs
    // A diameter of 6 in is 0.5 ft, and 0.5 to the fourth power is 0.0625, so the loss is 0.02517
    // * 1.5 / 0.0625, about 0.604.
    EXPECT_NEAR(link("VF").minor_loss, 0.02517 * 1.5 / std::pow(0.5, 4), 1e-6);
    EXPECT_FLOAT_EQ(link("VT").roughness, 2.5f);     // loss coefficient: not converted
    EXPECT_EQ(link("VG").type, aq::LT_GPV);
    EXPECT_FLOAT_EQ(link("VG").roughness, 1.0f);     // curve index
    // A GPV starts open, whereas the PRV above starts active.
    EXPECT_EQ(link("VG").initial_status, aq::LS_OPEN);
    EXPECT_NEAR(link("VB").roughness, 10.0, 1e-4);
    EXPECT_NEAR(link("VB").diameter, 0.5, 1e-7);
    EXPECT_EQ(link("VB").length, 0.0f);
}

// What a [STATUS] line does depends on the link. For a pump a number is its speed, and 0 closes
// it; for a valve a number is a new setting and makes it active. P9 does not exist and is passed
// over without an error. The last line, with two IDs, is a range.
TEST(LinkSections, StatusLinesAndRanges) {
    ScopedOpen o(base_net +
                 "[PUMPS]\nPU1 J3 J4 HEAD C1\nPU2 J3 J4 HEAD C1\nPU3 J3 J4 HEAD C1\n"
                 "[VALVES]\nVR J1 J3 8 PRV 40\nVS J2 J4 8 TCV 3\nVG J1 J4 6 GPV C1\n"
                 "[STATUS]\nP2 CLOSED\nP9 OPEN\nPU1 0\nPU2 1.5\nPU3 CLOSED\nVR OPEN\nVS 4\nVG CLOSED\n"
                 "P1 P4 CLOSED\n");
    ASSERT_EQ(o.result.code, 0);
    EXPECT_EQ(link("P2").initial_status, aq::LS_CLOSED);
    // The range P1 .. P4 closes P1, P2 and P3 but leaves the CV P4; P5 lies
    // outside it.
    EXPECT_EQ(link("P1").initial_status, aq::LS_CLOSED);
    EXPECT_EQ(link("P3").initial_status, aq::LS_CLOSED);
    EXPECT_EQ(link("P4").initial_status, aq::LS_OPEN);
    EXPECT_EQ(link("P5").initial_status, aq::LS_OPEN);
    EXPECT_EQ(link("PU1").initial_status, aq::LS_CLOSED);
    EXPECT_FLOAT_EQ(link("PU1").roughness, 0.0f);
    // PU2 stays open although the range line comes later: the IDs are not integers, so bytes are
    // compared, and "PU2" sorts after "P4" because U follows 4.
    EXPECT_EQ(link("PU2").initial_status, aq::LS_OPEN);
    EXPECT_FLOAT_EQ(link("PU2").roughness, 1.5f);
    EXPECT_EQ(link("PU3").initial_status, aq::LS_CLOSED);
    // A keyword status fixes a valve: its setting becomes NO_VALUE.
    EXPECT_EQ(link("VR").initial_status, aq::LS_OPEN);
    EXPECT_EQ(link("VR").roughness, aq::NO_VALUE);
    EXPECT_EQ(link("VS").initial_status, aq::LS_ACTIVE);
    EXPECT_FLOAT_EQ(link("VS").roughness, 4.0f);
    EXPECT_EQ(link("VG").initial_status, aq::LS_CLOSED);
    // Unlike the PRV, a GPV closed by keyword keeps its roughness, which holds the index of its
    // curve.
    EXPECT_FLOAT_EQ(link("VG").roughness, 1.0f);
}

// Controls are checked in the order of their lines. Levels become heads and times become seconds.
// The setting depends on the link: a pump gets 0 or 1 for CLOSED or OPEN, while a pipe such as P2
// gets NO_VALUE.
TEST(LinkSections, ControlsStoreLinkNodeKindTimeAndThreshold) {
    ScopedOpen o(base_net +
                 "[PUMPS]\nPU1 J3 J4 HEAD C1\n[VALVES]\nVR J1 J3 8 PRV 40\n"
                 "[CONTROLS]\n"
                 "LINK PU1 CLOSED IF NODE T1 ABOVE 18\n"
                 "LINK PU1 OPEN IF NODE J2 BELOW 43.33\n"
                 "LINK P2 CLOSED AT TIME 6.5\n"
                 "LINK P2 OPEN AT CLOCKTIME 26\n"
                 "LINK P3 CLOSED AT CLOCKTIME 7:30 PM\n"
                 "LINK VR 21.665 AT TIME 2 HOURS extra\n"
                 "LINK P3 0.5 AT TIME 1 HOURS\n"
                 "LINK PU1 0 AT TIME 90 MIN\n");
    ASSERT_EQ(o.result.code, 0);
    const aq::Network &n = project().net;
    ASSERT_EQ(n.control_count, 8);
    // Controls are numbered from 1; taking the address of the first lets c[0] to c[7] match the
    // eight lines in order.
    const aq::ControlRec *c = &n.controls[1];
    EXPECT_EQ(c[0].link, aq::find_link(project(), "PU1"));
    EXPECT_EQ(c[0].kind, aq::CK_HI_LEVEL);
    EXPECT_EQ(c[0].status, aq::LS_CLOSED);
    EXPECT_EQ(c[0].setting, 0.0f);
    EXPECT_FLOAT_EQ(c[0].grade, 168.0f);  // tank level 18 ft above elevation 150
    EXPECT_EQ(c[1].kind, aq::CK_LOW_LEVEL);
    EXPECT_EQ(c[1].status, aq::LS_OPEN);
    EXPECT_EQ(c[1].setting, 1.0f);
    // J2 has elevation 90, and the pressure of 43.33 psi adds 100 ft, so the threshold is a head
    // of 190.
    EXPECT_NEAR(c[1].grade, 90 + 100, 1e-3);  // 43.33 psi is 100 ft of head
    EXPECT_EQ(c[2].kind, aq::CK_TIMER);
    EXPECT_EQ(c[2].node, 0);
    // A time without a unit is in hours: 6.5 * 3600 = 23400. Time controls watch no node, so their
    // node index is 0.
    EXPECT_EQ(c[2].time, 23400);
    EXPECT_EQ(c[2].setting, aq::NO_VALUE);
    EXPECT_EQ(c[3].kind, aq::CK_TIME_OF_DAY);
    EXPECT_EQ(c[3].time, 7200);  // 26 hours is 2 AM
    // 7:30 PM is 19.5 hours after midnight, and 19.5 * 3600 = 70200.
    EXPECT_EQ(c[4].time, 70200);
    // A valve setting: status active, converted like the valve's setting;
    // with eight or more tokens a time control's time is 0.
    EXPECT_EQ(c[5].status, aq::LS_ACTIVE);
    // 21.665 psi is half of 43.33 psi and so 50 ft of head.
    EXPECT_NEAR(c[5].setting, 50.0, 1e-4);
    EXPECT_EQ(c[5].time, 0);
    EXPECT_EQ(c[6].status, aq::LS_OPEN);
    // This line has seven tokens, one fewer than the valve's, so its time is read: 1 hour, 3600
    // seconds. For a pipe a number other than 0 simply means open.
    EXPECT_EQ(c[6].time, 3600);
    EXPECT_EQ(c[7].status, aq::LS_CLOSED);
    // 90 minutes are 5400 seconds; the speed 0 given for the pump is what makes the status closed.
    EXPECT_EQ(c[7].time, 5400);
}

TEST(Patterns, PatternsRunOverLinesAndMissingRowsAreFlat) {
    {
        // PAT1 starts in the base network and goes on after a line for PX, so its multipliers must
        // be collected by ID and not by neighbouring lines.
        ScopedOpen o(base_net + "[PATTERNS]\nPAT1 1.4\nPX 2 3\nPAT1 1.6\n0 0.5\n");
        ASSERT_EQ(o.result.code, 0);
        const aq::Network &n = project().net;
        // Pattern 0 is not counted, not even when the file gives it a line; only PAT1 and PX make
        // up the 2.
        ASSERT_EQ(n.pattern_count, 2);
        // A line with ID "0" gives pattern 0 its multipliers.
        EXPECT_EQ(n.patterns[0].factors, std::vector<float>{0.5f});
        EXPECT_STREQ(n.patterns[0].id.data(), "0");
        EXPECT_EQ(n.patterns[1].factors, (std::vector<float>{1.0f, 1.2f, 1.4f, 1.6f}));
        EXPECT_EQ(n.patterns[2].factors, (std::vector<float>{2.0f, 3.0f}));
    }
    {
        // No [PATTERNS] section: pattern 0 and one flat row.
        ScopedOpen o("[JUNCTIONS]\nJ 0 1\n[RESERVOIRS]\nR 10\n[PIPES]\nP R J 10 8 100\n");
        ASSERT_EQ(o.result.code, 0);
        const aq::Network &n = project().net;
        EXPECT_EQ(n.pattern_count, 1);
        // Two rows, pattern 0 and the flat one, although the count is 1. Code that walks the
        // patterns by index therefore runs from 0 to the count inclusive.
        ASSERT_EQ(n.patterns.size(), 2u);
        EXPECT_STREQ(n.patterns[0].id.data(), "0");
        EXPECT_EQ(n.patterns[0].factors, std::vector<float>{1.0f});
        EXPECT_EQ(n.patterns[1].factors, std::vector<float>{1.0f});
        // The flat row does not become the default pattern: without a pattern whose ID is "1" the
        // default stays 0, and so does the pattern of J's demand.
        EXPECT_EQ(project().opt.default_pattern, 0);
        EXPECT_EQ(node("J").demands[0].pattern, 0);
    }
}

// Points are appended to the curve with the same ID, also across separate [CURVES] sections. C1
// keeps index 1 from the base network although CV2 comes first in the added text.
TEST(Curves, CurvesKeepTheirPointsInFileOrder) {
    ScopedOpen o(base_net + "[CURVES]\nCV2 0 10\nC1 200 40\nCV2 5 20\n");
    ASSERT_EQ(o.result.code, 0);
    const aq::Network &n = project().net;
    ASSERT_EQ(n.curve_count, 2);
    EXPECT_STREQ(n.curves[1].id.data(), "C1");
    EXPECT_EQ(n.curves[1].x, (std::vector<float>{100, 200}));
    EXPECT_EQ(n.curves[1].y, (std::vector<float>{50, 40}));
    EXPECT_EQ(n.curves[2].x, (std::vector<float>{0, 5}));
}

TEST(Curves, InterpolationIsLinearAndClamped) {
    // As floats 20.0000001 and 20 are the same number, so the third segment has no length and the
    // curve jumps from 15 to 100 there.
    const std::vector<float> x = {0, 10, 20, 20.0000001f, 40};
    const std::vector<float> y = {5, 25, 15, 100, 0};
    struct Case {
        float at, expected;
    };
    // Below the first point and above the last the end ordinates are returned: 5 at -5 and 0 at
    // 45. At 30, halfway from (20, 100) to (40, 0), the result is 50, which shows that the part
    // after the jump starts from 100 and not from 15.
    const Case cases[] = {{-5, 5}, {0, 5}, {5, 15}, {10, 25}, {15, 20}, {30, 50}, {40, 0}, {45, 0}};
    for (const Case &c : cases) EXPECT_FLOAT_EQ(aq::curve_interp(x, y, c.at), c.expected) << c.at;
    // A segment shorter than 1e-6 gives its upper ordinate.
    const std::vector<float> sx = {0, 1, 1.0000005f};
    const std::vector<float> sy = {0, 10, 20};
    EXPECT_FLOAT_EQ(aq::curve_interp(sx, sy, 1.0000003f), 20.0f);
    EXPECT_FLOAT_EQ(aq::curve_interp({}, {}, 3.0f), 0.0f);
    // NaN compares false with everything, so the result depends on how the comparisons are
    // written. The first ordinate is expected, and NaN must not be passed on.
    EXPECT_FLOAT_EQ(aq::curve_interp(x, y, std::nanf("")), 5.0f);
}

// Three states follow one another: after a failed open the counts cannot be asked for, after the
// close the containers are empty, and a new open works as if nothing had gone before.
TEST(ReadLifecycle, AFailedOpenLeavesNothingUsableAndCloseFreesAll) {
    Opened bad = open_input(base_net + "[PIPES]\nP9 J1 J9 100 8 100\n");
    EXPECT_EQ(bad.code, 200);
    // Starts at -1 so that the 0 expected below proves the failing call wrote to the argument as
    // well as returning 102.
    int count = -1;
    EXPECT_EQ(AQobjcount(cntNodes, &count), 102);
    EXPECT_EQ(count, 0);
    AQclose();
    const aq::Project &p = project();
    EXPECT_TRUE(p.net.nodes.empty());
    EXPECT_TRUE(p.net.links.empty());
    EXPECT_TRUE(p.net.tanks.empty());
    EXPECT_TRUE(p.net.patterns.empty());
    EXPECT_TRUE(p.net.curves.empty());
    EXPECT_TRUE(p.state.node_demand.empty());
    EXPECT_EQ(p.net.node_index_table.size(), 0u);
    EXPECT_EQ(p.net.link_count, 0);
    // The next open starts from nothing.
    ScopedOpen good(base_net);
    EXPECT_EQ(good.result.code, 0);
    EXPECT_EQ(AQobjcount(cntNodes, &count), 0);
    // Four junctions, one reservoir and one tank; nothing is left over from the failed open.
    EXPECT_EQ(count, 6);
}

// Reading gives up after ten errors. Twelve bad pipes, each with the undefined node J9, go past
// that limit, so a reader without it would report 13 errors rather than 11.
TEST(ReadLifecycle, TenErrorsStopReading) {
    std::string text = base_net + "[PIPES]\n";
    for (int i = 0; i < 12; ++i) text += "X" + std::to_string(i) + " J1 J9 100 8 100\n";
    Opened r = open_input(text);
    AQclose();
    EXPECT_EQ(r.code, 200);
    EXPECT_EQ(r.errors().size(), 11u);  // ten line errors and the closing 200
}

// Takes whatever .inp files are in the examples directory, so a new example is covered without a
// change here.
TEST(ExampleNetworks, EveryExampleOpensWithoutError) {
    int opened = 0;
    for (const auto &entry : std::filesystem::directory_iterator(AQ_EXAMPLES)) {
        if (entry.path().extension() != ".inp") continue;
        SCOPED_TRACE(entry.path().string());
        Opened r = aq_test::open_file(entry.path().string());
        AQclose();
        EXPECT_EQ(r.code, 0) << (r.errors().empty() ? "" : r.errors()[0]);
        opened++;
    }
    // Without this bound an empty directory would let the test pass without having opened
    // anything.
    EXPECT_GE(opened, 2);
}

// Spot checks of one example, enough to notice a section that was skipped or misread. The project
// has to stay open until the last check, since the records are read from it directly.
TEST(ExampleNetworks, TownHasItsParts) {
    Opened r = aq_test::open_file(std::string(AQ_EXAMPLES) + "/town.inp");
    ASSERT_EQ(r.code, 0);
    const aq::Network &n = project().net;
    EXPECT_EQ(n.junction_count, 8);
    EXPECT_EQ(n.tank_count, 2);
    EXPECT_EQ(pump("PU1").curve_kind, aq::PC_POWER_FUNC);  // three points from flow 0
    EXPECT_EQ(link("V1").type, aq::LT_PRV);
    // Goes from the demand to its pattern by index, so this checks the reference as well as the
    // length of 24 multipliers.
    EXPECT_EQ(n.patterns[static_cast<size_t>(node("J2").demands[0].pattern)].factors.size(), 24u);
    EXPECT_GE(n.control_count, 2);
    EXPECT_EQ(project().opt.quality_type, aq::QUAL_CHEM);
    EXPECT_TRUE(node("LAKE").source.has_value());
    AQclose();
}

TEST(ExampleNetworks, RichmondOpensWithoutError) {
    std::string path = std::string(AQ_SHARED_NETWORKS) + "/richmond.inp";
    // This network is optional: without the file the test is reported as skipped and not as
    // failed, and GTEST_SKIP leaves the test before anything is opened.
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " not present";
    Opened r = aq_test::open_file(path);
    AQclose();
    EXPECT_EQ(r.code, 0) << (r.errors().empty() ? "" : r.errors()[0]);
}
