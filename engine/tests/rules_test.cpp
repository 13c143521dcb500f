// Rule-based controls: the [RULES] reader with its error messages, the
// evaluation of premises, priorities and actions, and rules acting during
// extended-period runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "aquora2.h"
#include "input_frame.h"
#include "project.h"
#include "rules.h"
#include "support/inp_fixture.h"

using namespace aq;

namespace {

// Unit factors of a network in GPM and psi (US customary).
constexpr double GPM_PER_CFS = 448.831;
// Pressure premises are written in psi while heads are kept in feet, so a junction with head 50 ft
// at elevation 10 ft compares as 40 x 0.4333 = 17.332 psi.
constexpr double PSI_PER_FT = 0.4333;

// Row of PU1 in the 1-based link table. It has to match the position of PU1 in the links array of
// TestNet and the PU1 enumerator further down; the pump table points back to the link through it.
constexpr int PU1_LINK = 2;

// A network built directly in the tables, without the section readers:
//   nodes  J1, J2 (junctions), T1 (tank, area 100 ft2), R1 (reservoir)
//   links  P1, P2 (pipes), PU1 (pump), V1 (PRV), CV1 (CV), G1 (GPV), F1 (FCV)
// Flows are in GPM and pressures in psi at the boundary.
struct TestNet {
    // Must stay declared before p, because members are initialized in declaration order and p is
    // bound to the object owned here. The unique_ptr also makes a TestNet impossible to copy, so p
    // cannot end up referring to another network's project.
    std::unique_ptr<Project> owner = std::make_unique<Project>();
    Project &p = *owner;
    // Owned by TestNet and lent to the project through p.report.file; the destructor closes it.
    FILE *report = nullptr;

    // Fills the tables with 1-based rows: each vector is one longer than its count and row 0 is
    // left blank. Counts, ids, types and the initial state have to agree with one another, since
    // no section reader checks or derives them here.
    TestNet() {
        Network &n = p.net;
        // The two junctions come first and the tank and reservoir after them, which is what
        // junction_count = 2 and tank_count = 2 describe: nodes 1 and 2 are junctions, nodes 3 and
        // 4 are tank rows.
        struct NodeDef {
            const char *id;
            float elevation;
        } nodes[] = {{"J1", 10.0f}, {"J2", 20.0f}, {"T1", 100.0f}, {"R1", 200.0f}};
        // The ends are 1-based node numbers, so PU1 with 4 and 1 pumps from R1 to J1. The order of
        // the entries fixes the link numbers used by the enumerators P1 to P2, by the valve table
        // and by the state vectors below.
        struct LinkDef {
            const char *id;
            uint8_t type;
            int from, to;
        } links[] = {{"P1", LT_PIPE, 1, 2}, {"PU1", LT_PUMP, 4, 1}, {"V1", LT_PRV, 2, 3},
                     {"CV1", LT_CV, 1, 3},  {"G1", LT_GPV, 1, 2},   {"F1", LT_FCV, 2, 1},
                     {"P2", LT_PIPE, 3, 2}};
        n.max_nodes = n.node_count = 4;
        n.junction_count = 2;
        n.max_tanks = n.tank_count = 2;
        n.max_links = n.link_count = 7;
        n.nodes.assign(5, NodeRec{});
        n.links.assign(8, LinkRec{});
        n.tanks.assign(3, TankRec{});
        for (int i = 1; i <= 4; ++i) {
            n.nodes[i].id = make_id(nodes[i - 1].id);
            n.nodes[i].elevation = nodes[i - 1].elevation;
            // The rule reader finds objects by name, so ids have to be registered as well as
            // stored in the row. A nonzero result, for a name entered twice for instance, would
            // show up here and not as a puzzling undefined node later.
            EXPECT_EQ(add_node_id(p, i), 0);
        }
        for (int k = 1; k <= 7; ++k) {
            LinkRec &l = n.links[k];
            l.id = make_id(links[k - 1].id);
            l.type = links[k - 1].type;
            l.start_node = links[k - 1].from;
            l.end_node = links[k - 1].to;
            EXPECT_EQ(add_link_id(p, k), 0);
        }
        n.max_pumps = n.pump_count = 1;
        n.pumps.assign(2, PumpRec{});
        n.pumps[1].link = PU1_LINK;
        n.pumps[1].design_flow = 1.0f;
        n.links[PU1_LINK].diameter = 1.0f;  // a pump's row in the pump table
        n.max_valves = n.valve_count = 3;
        // Valve rows 1 to 3 point at links 3 (V1), 5 (G1) and 6 (F1); the leading 0 fills the
        // unused row.
        n.valves = {0, 3, 5, 6};
        // P1, P2 and CV1: the check valve link is counted with the pipes.
        n.pipe_count = 3;
        // The figures agree with each other and with the heads below: the level is 110 - 100 = 10
        // ft, which over 100 ft2 gives the volume of 1000 ft3, and the full depth of 120 - 100 =
        // 20 ft gives 2000 ft3. Change one and the filling and draining times expected by the
        // tests change too.
        TankRec &t = n.tanks[1];
        t.node = 3;
        t.area = 100.0f;
        t.min_head = 100.0f;
        t.max_head = 120.0f;
        t.min_volume = 0.0f;
        t.max_volume = 2000.0f;
        t.volume = 1000.0f;
        n.tanks[2].node = 4;  // area 0: a reservoir

        // A factor of 1 leaves heads, levels and relative speeds as they are. Demand, flow and
        // pressure get real factors, so a comparison or an action that skipped its conversion
        // would give a visibly different number.
        p.units.factor.fill(1.0);
        p.units.factor[U_DEMAND] = GPM_PER_CFS;
        p.units.factor[U_FLOW] = GPM_PER_CFS;
        p.units.factor[U_PRESSURE] = PSI_PER_FT;

        State &s = p.state;
        // Heads in feet by node number, entry 0 unused: J1 50, J2 60, T1 110, R1 200. Pressures
        // and levels in the premises follow by subtracting the elevations set above.
        s.node_head = {0.0, 50.0, 60.0, 110.0, 200.0};
        s.node_demand.assign(5, 0.0f);
        s.node_quality.assign(5, 0.0f);
        s.link_flow.assign(8, 1.0f);
        // Links start open unless changed below, so a rule that closes P1 makes a real change and
        // is counted as one action. Many tests use this as the sign that the premises held.
        s.link_status.assign(8, LS_OPEN);
        s.link_setting.assign(8, 0.0f);
        s.link_setting[1] = 100.0f;     // pipe roughness
        s.link_setting[2] = 1.0f;       // pump speed
        s.link_setting[3] = NO_VALUE;   // PRV without a setting
        s.link_status[3] = LS_ACTIVE;
        s.link_setting[6] = 0.5f;       // FCV, cfs
        s.link_status[6] = LS_ACTIVE;
        p.hyd.prev_status.assign(8 + 3, LS_OPEN);

        // A real stream is needed because the messages are written through a FILE pointer;
        // report_lines() reads them back from the same stream.
        report = std::tmpfile();
        p.report.file = report;
        // Logging of rule actions is off by default. Tests that look for log lines raise this to 1
        // before they call check().
        p.rpt_opt.status_level = 0;
        // rules_count_line() adds to this number during read(), so it has to start from zero.
        n.max_rules = 0;
    }
    // The body runs before the members are destroyed, so the project lets go of the stream before
    // the Project itself is deleted and is not left holding a closed file.
    ~TestNet() {
        if (report) std::fclose(report);
        p.report.file = nullptr;
    }

    // Reads [RULES] lines as the reading pass does: counts them first, then
    // parses them; returns the result of every line.
    std::vector<int> read(const std::string &text) {
        // The lines are kept in a vector because they are gone through twice. The tokens are
        // string_views, so the text behind them has to stay in place while they are used: it is
        // held by this vector in the first pass and by r.buffer in the second.
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        std::vector<std::string_view> tokens;
        for (const std::string &line : lines)
            if (tokenize_line(line, tokens) > 0) rules_count_line(p, tokens[0]);
        // Has to come between the passes: the number of rules is known once the first pass is
        // done, and the second pass needs the table to put the rules in.
        EXPECT_EQ(rules_alloc(p), 0);
        std::vector<int> results;
        // One reader serves the whole text, with its section set by hand since no [RULES] heading
        // is read here.
        InputReader r;
        r.section = S_RULES;
        for (const std::string &line : lines) {
            r.line = line;
            r.buffer = line;
            // A line without words gives no entry, so positions in the returned vector count
            // non-empty lines. The failing_line numbers of the malformed cases rely on this.
            if (tokenize_line(r.buffer, r.tokens) == 0) continue;
            results.push_back(rules_parse_line(p, r));
        }
        return results;
    }

    // Every report line written so far, without the "  " that starts them.
    std::vector<std::string> report_lines() {
        // C streams need a flush or a repositioning between writing and reading, hence the flush
        // and rewind here. Reading from the start gives the whole report at each call, not just
        // what was added since the last one.
        std::fflush(report);
        std::rewind(report);
        std::string text;
        char buf[4096];
        size_t got;
        while ((got = std::fread(buf, 1, sizeof buf, report)) > 0) text.append(buf, got);
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            if (line.empty()) continue;  // each report line starts with "\n"
            // rfind with position 0 is a test for a prefix. Exactly two blanks are cut and further
            // ones stay, which is why log lines are expected as "   1:30: Pump ..." with three
            // blanks still in front.
            lines.push_back(line.rfind("  ", 0) == 0 ? line.substr(2) : line);
        }
        // Goes back to the end so that messages written after this call are appended and the
        // stream can change from reading to writing.
        std::fseek(report, 0, SEEK_END);
        return lines;
    }

    uint8_t status(int k) const { return p.state.link_status[k]; }
    float setting(int k) const { return p.state.link_setting[k]; }
    // Evaluates the rules once for the step of dt seconds that ends at now, and returns how many
    // actions changed something. The clock has to be set first, because time premises and log
    // lines take the time from the project while dt just gives the length of the interval.
    int check(int32_t now, int32_t dt) {
        p.steps.current_time = now;
        return rules_check(p, dt);
    }
};

// Row numbers in the order of the arrays in TestNet's constructor. Inserting a node or link there
// without renumbering here would make the tests look at the wrong row.
enum : int { J1 = 1, J2 = 2, T1 = 3, R1 = 4 };
enum : int { P1 = 1, PU1 = 2, V1 = 3, CV1 = 4, G1 = 5, F1 = 6, P2 = 7 };

}  // namespace

// ---------------------------------------------------------------------------
// Reading the [RULES] section

TEST(RuleReader, EveryMalformedRuleGivesItsMessageAndEchoLine) {
    // Each case holds one faulty line, and the order of the groups follows the error numbers. The
    // lines before the fault have to be correct, since reading stops at the first error and a slip
    // there would give another message.
    struct Case {
        const char *text;       // the section's lines
        // Counted from 0, so in "RULE R1\nIF TANK T1 LEVEL\n" the faulty second line has number 1.
        size_t failing_line;    // index among the non-empty lines
        const char *message;
        const char *echo;
    } cases[] = {
        // 201: wrong word counts, unknown words, variables not allowed
        {"RULE R1\nIF TANK T1 LEVEL\n", 1,
         "Input Error 201: syntax error in following line of Rule R1:", "IF TANK T1 LEVEL"},
        {"RULE R1\nIF TANK T1 LEVEL > 5 FT X\n", 1,
         "Input Error 201: syntax error in following line of Rule R1:", "IF TANK T1 LEVEL > 5 FT X"},
        {"RULE R1\nIF THING T1 LEVEL > 5\n", 1,
         "Input Error 201: syntax error in following line of Rule R1:", "IF THING T1 LEVEL > 5"},
        {"RULE R1\nIF TANK T1 COLOUR > 5\n", 1,
         "Input Error 201: syntax error in following line of Rule R1:", "IF TANK T1 COLOUR > 5"},
        {"RULE R1\nIF JUNCTION J1 FLOW > 5\n", 1,
         "Input Error 201: syntax error in following line of Rule R1:", "IF JUNCTION J1 FLOW > 5"},
        {"RULE R1\nIF JUNCTION J1 FILLTIME > 5\n", 1,
         "Input Error 201: syntax error in following line of Rule R1:",
         "IF JUNCTION J1 FILLTIME > 5"},
        {"RULE R1\nIF NODE J2 DRAINTIME > 5\n", 1,
         "Input Error 201: syntax error in following line of Rule R1:", "IF NODE J2 DRAINTIME > 5"},
        {"RULE R1\nIF PIPE P1 PRESSURE > 5\n", 1,
         "Input Error 201: syntax error in following line of Rule R1:", "IF PIPE P1 PRESSURE > 5"},
        {"RULE R1\nIF LINK PU1 POWER > 5\n", 1,
         "Input Error 201: syntax error in following line of Rule R1:", "IF LINK PU1 POWER > 5"},
        {"RULE R1\nIF SYSTEM HEAD > 5\n", 1,
         "Input Error 201: syntax error in following line of Rule R1:", "IF SYSTEM HEAD > 5"},
        {"RULE R1\nIF TANK T1 LEVEL ~ 5\n", 1,
         "Input Error 201: syntax error in following line of Rule R1:", "IF TANK T1 LEVEL ~ 5"},
        {"RULE R1\nIF SYSTEM TIME AT 5\n", 1,
         "Input Error 201: syntax error in following line of Rule R1:", "IF SYSTEM TIME AT 5"},
        {"RULE R1\nWHEN TANK T1 LEVEL > 5\n", 1,
         "Input Error 201: syntax error in following line of Rule R1:", "WHEN TANK T1 LEVEL > 5"},
        {"RULE R1\nIF TANK T1 LEVEL > 5\nTHEN PUMP PU1 STATUS OPEN\n", 2,
         "Input Error 201: syntax error in following line of Rule R1:", "THEN PUMP PU1 STATUS OPEN"},
        {"RULE R1\nIF TANK T1 LEVEL > 5\nTHEN PUMP PU1 STATUS IS OPEN NOW\n", 2,
         "Input Error 201: syntax error in following line of Rule R1:",
         "THEN PUMP PU1 STATUS IS OPEN NOW"},
        {"FOO BAR\n", 0, "Input Error 201: syntax error in following line of [RULES] section:",
         "FOO BAR"},
        // 202: numbers and times
        {"RULE R1\nIF TANK T1 LEVEL > high\n", 1,
         "Input Error 202: illegal numeric value in following line of Rule R1:",
         "IF TANK T1 LEVEL > high"},
        {"RULE R1\nIF TANK T1 LEVEL ABOVE\n", 1,  // five words: the relation is the value
         "Input Error 202: illegal numeric value in following line of Rule R1:",
         "IF TANK T1 LEVEL ABOVE"},
        {"RULE R1\nIF SYSTEM TIME = -1\n", 1,
         "Input Error 202: illegal numeric value in following line of Rule R1:",
         "IF SYSTEM TIME = -1"},
        {"RULE R1\nIF SYSTEM CLOCKTIME = 13 PM\n", 1,
         "Input Error 202: illegal numeric value in following line of Rule R1:",
         "IF SYSTEM CLOCKTIME = 13 PM"},
        {"RULE R1\nIF SYSTEM TIME = 5 WEEKS\n", 1,
         "Input Error 202: illegal numeric value in following line of Rule R1:",
         "IF SYSTEM TIME = 5 WEEKS"},
        {"RULE R1\nIF SYSTEM TIME > 1e9\n", 1,  // beyond the 32-bit clock
         "Input Error 202: illegal numeric value in following line of Rule R1:",
         "IF SYSTEM TIME > 1e9"},
        {"RULE R1\nIF SYSTEM TIME > 1\nTHEN PUMP PU1 SETTING IS -1\n", 2,
         "Input Error 202: illegal numeric value in following line of Rule R1:",
         "THEN PUMP PU1 SETTING IS -1"},
        {"RULE R1\nIF SYSTEM TIME > 1\nTHEN PUMP PU1 SETTING IS fast\n", 2,
         "Input Error 202: illegal numeric value in following line of Rule R1:",
         "THEN PUMP PU1 SETTING IS fast"},
        {"RULE R1\nIF SYSTEM TIME > 1\nTHEN VALVE G1 SETTING IS 2\n", 2,
         "Input Error 202: illegal numeric value in following line of Rule R1:",
         "THEN VALVE G1 SETTING IS 2"},
        {"RULE R1\nIF SYSTEM TIME > 1\nTHEN PUMP PU1 STATUS IS OPEN\nPRIORITY high\n", 3,
         "Input Error 202: illegal numeric value in following line of Rule R1:", "PRIORITY high"},
        {"RULE R1\nIF SYSTEM TIME > 1\nTHEN PUMP PU1 STATUS IS OPEN\nPRIORITY\n", 3,
         "Input Error 202: illegal numeric value in following line of Rule R1:", "PRIORITY"},
        // 203, 204, 207: references
        {"RULE R1\nIF JUNCTION JX PRESSURE > 5\n", 1,
         "Input Error 203: undefined node in following line of Rule R1:",
         "IF JUNCTION JX PRESSURE > 5"},
        {"RULE R1\nIF LINK LX FLOW > 5\n", 1,
         "Input Error 204: undefined link in following line of Rule R1:", "IF LINK LX FLOW > 5"},
        {"RULE R1\nIF LINK P1 FLOW > 5\nTHEN LINK LX STATUS IS OPEN\n", 2,
         "Input Error 204: undefined link in following line of Rule R1:",
         "THEN LINK LX STATUS IS OPEN"},
        {"RULE R1\nIF LINK P1 FLOW > 5\nTHEN LINK CV1 STATUS IS OPEN\n", 2,
         "Input Error 207: attempt to control a CV in following line of Rule R1:",
         "THEN LINK CV1 STATUS IS OPEN"},
        // 221: clauses out of place
        {"IF TANK T1 LEVEL > 5\n", 0,
         "Input Error 221: mis-placed clause in following line of [RULES] section:",
         "IF TANK T1 LEVEL > 5"},
        {"RULE R1\nTHEN PUMP PU1 STATUS IS OPEN\n", 1,
         "Input Error 221: mis-placed clause in following line of Rule R1:",
         "THEN PUMP PU1 STATUS IS OPEN"},
        {"RULE R1\nAND TANK T1 LEVEL > 5\n", 1,
         "Input Error 221: mis-placed clause in following line of Rule R1:", "AND TANK T1 LEVEL > 5"},
        {"RULE R1\nIF TANK T1 LEVEL > 5\nIF TANK T1 LEVEL < 9\n", 2,
         "Input Error 221: mis-placed clause in following line of Rule R1:", "IF TANK T1 LEVEL < 9"},
        {"RULE R1\nIF TANK T1 LEVEL > 5\nELSE PUMP PU1 STATUS IS OPEN\n", 2,
         "Input Error 221: mis-placed clause in following line of Rule R1:",
         "ELSE PUMP PU1 STATUS IS OPEN"},
        {"RULE R1\nIF TANK T1 LEVEL > 5\nPRIORITY 2\n", 2,
         "Input Error 221: mis-placed clause in following line of Rule R1:", "PRIORITY 2"},
        {"RULE R1\nIF TANK T1 LEVEL > 5\nTHEN PUMP PU1 STATUS IS OPEN\nOR TANK T1 LEVEL > 9\n", 3,
         "Input Error 221: mis-placed clause in following line of Rule R1:",
         "OR TANK T1 LEVEL > 9"},
        {"RULE R1\nIF TANK T1 LEVEL > 5\nTHEN PUMP PU1 STATUS IS OPEN\n"
         "ELSE PUMP PU1 STATUS IS CLOSED\nELSE PIPE P1 STATUS IS CLOSED\n", 4,
         "Input Error 221: mis-placed clause in following line of Rule R1:",
         "ELSE PIPE P1 STATUS IS CLOSED"},
        {"RULE R1\nIF TANK T1 LEVEL > 5\nTHEN PUMP PU1 STATUS IS OPEN\nPRIORITY 1\n"
         "AND PIPE P1 STATUS IS OPEN\n", 4,
         "Input Error 221: mis-placed clause in following line of Rule R1:",
         "AND PIPE P1 STATUS IS OPEN"},
        // The message names the rule being read, cut to 15 characters, and
        // the echo joins the words with single blanks.
        {"RULE First\nIF TANK T1 LEVEL > 5\nTHEN PUMP PU1 STATUS IS OPEN\n"
         "RULE ABCDEFGHIJKLMNOPQ\nIF   TANK\tT1 LEVEL >  x ; comment\n", 4,
         "Input Error 202: illegal numeric value in following line of Rule ABCDEFGHIJKLMNO:",
         "IF TANK T1 LEVEL > x"},
    };
    for (const Case &c : cases) {
        // A fresh network per case is needed because an error makes the reader skip what follows,
        // and because the report must hold the lines of this case alone.
        TestNet net;
        std::vector<int> results = net.read(c.text);
        // Exactly one line may return ERR_INPUT; those before it are accepted and those after it,
        // if there are some, return 0.
        for (size_t i = 0; i < results.size(); ++i)
            EXPECT_EQ(results[i], i == c.failing_line ? ERR_INPUT : 0) << c.text << "line " << i;
        std::vector<std::string> lines = net.report_lines();
        // An assertion and not an expectation, since the two elements are indexed next. The count
        // also shows that one fault gives one message and one echo line, without follow-up
        // messages.
        ASSERT_EQ(lines.size(), 2u) << c.text;
        EXPECT_EQ(lines[0], c.message) << c.text;
        EXPECT_EQ(lines[1], c.echo) << c.text;
    }
}

TEST(RuleReader, AfterAnErrorTheRestOfTheSectionIsSkipped) {
    TestNet net;
    std::vector<int> results = net.read(
        "RULE A\nIF TANK T1 LEVEL > 5\nTHEN PUMP PU1 STATUS IS CLOSED\n"
        "RULE B\nIF TANK TX LEVEL > 5\nTHEN PUMP PU1 STATUS IS OPEN\n"
        "RULE C\nIF TANK T1 LEVEL > 5\nTHEN PIPE P1 STATUS IS CLOSED\n"
        "RULE D\nIF TANK T1 LEVEL >\n");
    // Positions 0 to 2 are rule A, 3 to 5 rule B, 6 to 8 rule C and 9 to 10 rule D. The failure is
    // at position 4, the IF line of rule B. The last line of rule D lacks a value, yet gives 0
    // because it is skipped and not parsed.
    std::vector<int> expected = {0, 0, 0, 0, ERR_INPUT, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(results, expected);
    std::vector<std::string> lines = net.report_lines();
    ASSERT_EQ(lines.size(), 2u) << "only the first error is reported";
    EXPECT_EQ(lines[0], "Input Error 203: undefined node in following line of Rule B:");
    // Rule C is correct but is not read.
    EXPECT_EQ(net.p.rules.count(), 2);
    // Rule B is included in the count: its RULE line was accepted and opened a table entry before
    // its premise failed.
    EXPECT_EQ(net.p.net.rule_count, 2);
}

// The words are written in mixed case on purpose, and the relations both as signs and as words:
// IS, NOT, BELOW and ABOVE stand for =, <>, < and >.
TEST(RuleReader, ReadsPremisesWithTheirObjectsRelationsAndValues) {
    TestNet net;
    std::vector<int> results = net.read(
        "Rule Big\n"
        "IF JUNC J1 PRESSURE IS 5\n"
        "AND Tank T1 LEVEL NOT 6.5\n"
        "OR Reservoir R1 HEAD BELOW 7\n"
        "AND NODE T1 FILLTIME ABOVE 8\n"
        "and link PU1 status is closed\n"
        "AND Pipe P1 FLOW <= 9\n"
        "AND VALVE V1 SETTING >= 10\n"
        "AND SYSTEM DEMAND < 11\n"
        "AND SYSTEM TIME > 1:30:36\n"
        "AND SYSTEM CLOCKTIME = 7:30 PM\n"
        "AND SYSTEM TIME <> 90 MIN\n"
        "AND Pump PU1 STATUS = ACTIVE\n"
        "AND NODE R1 DRAINTIME > 12\n"
        "THEN PUMP PU1 STATUS IS OPEN\n");
    for (int code : results) EXPECT_EQ(code, 0);
    ASSERT_EQ(net.p.rules.count(), 1);
    // Rules are numbered from 1 like nodes and links, so the first rule read is in row 1.
    const Rule &rule = net.p.rules.rules[1];
    EXPECT_STREQ(rule.label.data(), "Big");
    // A premise carries either a status word or a number: with a status, value is NO_VALUE; with a
    // number, status is RST_NONE. The IF clause is stored as RL_AND like an AND clause, and system
    // premises have index 0 as they name no object. Numbers stay in the units they were written in
    // (pressure 5 is stored as 5.0), and times become seconds: 90 MIN gives 5400.
    struct Expected {
        int logic, object, index, variable, relation, status;
        float value;
    } expected[] = {
        {RL_AND, RO_NODE, J1, RV_PRESSURE, RR_EQ, RST_NONE, 5.0f},
        {RL_AND, RO_NODE, T1, RV_LEVEL, RR_NE, RST_NONE, 6.5f},
        {RL_OR, RO_NODE, R1, RV_HEAD, RR_LT, RST_NONE, 7.0f},
        {RL_AND, RO_NODE, T1, RV_FILLTIME, RR_GT, RST_NONE, 8.0f},
        {RL_AND, RO_LINK, PU1, RV_STATUS, RR_EQ, RST_CLOSED, NO_VALUE},
        {RL_AND, RO_LINK, P1, RV_FLOW, RR_LE, RST_NONE, 9.0f},
        {RL_AND, RO_LINK, V1, RV_SETTING, RR_GE, RST_NONE, 10.0f},
        {RL_AND, RO_SYSTEM, 0, RV_DEMAND, RR_LT, RST_NONE, 11.0f},
        {RL_AND, RO_SYSTEM, 0, RV_TIME, RR_GT, RST_NONE, 5436.0f},       // 1 h 30 min 36 s
        {RL_AND, RO_SYSTEM, 0, RV_CLOCKTIME, RR_EQ, RST_NONE, 70200.0f}, // 19:30
        {RL_AND, RO_SYSTEM, 0, RV_TIME, RR_NE, RST_NONE, 5400.0f},
        {RL_AND, RO_LINK, PU1, RV_STATUS, RR_EQ, RST_ACTIVE, NO_VALUE},
        {RL_AND, RO_NODE, R1, RV_DRAINTIME, RR_GT, RST_NONE, 12.0f},
    };
    // The sizes have to match before the loop, which indexes both lists with the same i.
    ASSERT_EQ(rule.premises.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const Premise &got = rule.premises[i];
        const Expected &e = expected[i];
        EXPECT_EQ(got.logic, e.logic) << i;
        EXPECT_EQ(got.object, e.object) << i;
        EXPECT_EQ(got.index, e.index) << i;
        EXPECT_EQ(got.variable, e.variable) << i;
        EXPECT_EQ(got.relation, e.relation) << i;
        EXPECT_EQ(got.status, e.status) << i;
        EXPECT_FLOAT_EQ(got.value, e.value) << i;
    }
}

// Covers both action lists of a rule. An AND after THEN adds to the first list and an AND after
// ELSE to the second, so the same word means different things depending on the clause before it.
TEST(RuleReader, ReadsActionsAndPriorities) {
    TestNet net;
    std::vector<int> results = net.read(
        "RULE 1\nIF SYSTEM TIME > 1\n"
        "THEN PUMP PU1 STATUS IS OPEN\n"
        "AND PIPE P1 STATUS IS 0\n"        // a number on a pipe is a status
        "AND PIPE P2 STATUS IS 2.5\n"
        "AND VALVE V1 SETTING IS 43.33\n"
        "ELSE PUMP PU1 SETTING IS 0.75\n"
        "AND VALVE F1 STATUS IS ACTIVE\n"
        "AND VALVE G1 STATUS IS CLOSED\n"
        "PRIORITY 2.5\n"
        "RULE 2\nIF SYSTEM TIME > 1\nTHEN PUMP PU1 STATUS IS CLOSED\n");
    for (int code : results) EXPECT_EQ(code, 0);
    ASSERT_EQ(net.p.rules.count(), 2);
    const Rule &r1 = net.p.rules.rules[1];
    EXPECT_FLOAT_EQ(r1.priority, 2.5f);
    // A rule without a PRIORITY line gets 0, which places it above rules with a negative priority.
    EXPECT_FLOAT_EQ(net.p.rules.rules[2].priority, 0.0f);
    // One of the two values is filled per action: a status action leaves setting at NO_VALUE, a
    // setting action leaves status at ACTION_NO_STATUS. For a pipe a number is turned into a
    // status at reading time, 0 into closed and 2.5 into open.
    struct Expected {
        int link, status;
        float setting;
    };
    // The setting of V1 is still the 43.33 psi that was written; the conversion to feet happens
    // when the action is carried out.
    std::vector<Expected> then_expected = {
        {PU1, RST_OPEN, NO_VALUE}, {P1, RST_CLOSED, NO_VALUE}, {P2, RST_OPEN, NO_VALUE},
        {V1, ACTION_NO_STATUS, 43.33f}};
    std::vector<Expected> else_expected = {
        {PU1, ACTION_NO_STATUS, 0.75f}, {F1, RST_ACTIVE, NO_VALUE}, {G1, RST_CLOSED, NO_VALUE}};
    // ASSERT macros return from the function they stand in, and that function must return void.
    // Inside this lambda a wrong size ends just the one comparison and keeps the loop from
    // indexing past the end.
    auto compare = [](const std::vector<Action> &got, const std::vector<Expected> &want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i].link, want[i].link) << i;
            EXPECT_EQ(got[i].status, want[i].status) << i;
            EXPECT_FLOAT_EQ(got[i].setting, want[i].setting) << i;
        }
    };
    compare(r1.then_actions, then_expected);
    compare(r1.else_actions, else_expected);
    EXPECT_TRUE(net.report_lines().empty());
}

TEST(RuleReader, CountsRuleLinesInTheFirstPass) {
    TestNet net;
    // The first three words are counted: case does not matter, and a longer word that begins with
    // RULE, such as Rules, counts as well. The shortened RUL does not, nor do the clause words.
    for (const char *first : {"RULE", "rule", "Rules", "IF", "THEN", "RUL"})
        rules_count_line(net.p, first);
    EXPECT_EQ(net.p.net.max_rules, 3);
}

// ---------------------------------------------------------------------------
// Evaluating rules

// Initial state of TestNet: J1 pressure (50 - 10) ft = 17.332 psi, J2 (60 -
// 20) ft = 17.332 psi, T1 level 10 ft, P1 flow 1 cfs = 448.831 GPM.
TEST(RuleCheck, AndOrPremisesCombineInWrittenOrder) {
    // The pressure is 17.332 psi, far enough from both limits that the comparison tolerance of
    // 0.001 plays no part here.
    const char *T = "JUNCTION J1 PRESSURE > 17";  // true
    const char *F = "JUNCTION J1 PRESSURE > 18";  // false
    struct Case {
        // Pairs of the clause word and the premise, turned into one line each in this order.
        std::vector<std::pair<const char *, const char *>> premises;
        bool holds;
    } cases[] = {
        {{{"IF", T}}, true},
        {{{"IF", F}}, false},
        {{{"IF", F}, {"OR", T}}, true},
        {{{"IF", T}, {"OR", F}}, true},
        {{{"IF", F}, {"OR", F}}, false},
        {{{"IF", T}, {"AND", T}}, true},
        {{{"IF", T}, {"AND", F}}, false},
        {{{"IF", F}, {"AND", T}}, false},
        // An AND after a false result ends the test, whatever follows.
        {{{"IF", F}, {"AND", T}, {"OR", T}}, false},
        {{{"IF", F}, {"OR", T}, {"AND", T}}, true},
        {{{"IF", T}, {"OR", F}, {"AND", F}}, false},
        {{{"IF", T}, {"AND", F}, {"OR", T}}, true},
    };
    // Premises are taken from left to right without precedence. T, AND F, OR T: the result is
    // true, so the AND is evaluated and makes it false, and the OR then brings it back to true. F,
    // AND T, OR T differs: the result is already false when the AND is reached, so the test ends
    // there and the OR is not looked at.
    for (const Case &c : cases) {
        TestNet net;
        std::string text = "RULE R\n";
        for (const auto &[word, premise] : c.premises) text += std::string(word) + " " + premise + "\n";
        text += "THEN PIPE P1 STATUS IS CLOSED\n";
        net.read(text);
        // The rule has no ELSE part, so failing premises give no action at all, and the count
        // alone tells whether they held.
        EXPECT_EQ(net.check(60, 60), c.holds ? 1 : 0) << text;
        EXPECT_EQ(is_open(net.status(P1)), !c.holds) << text;
    }
}

TEST(RuleCheck, PremisesCompareValuesInUserUnitsWithTolerance) {
    // J1: head 50 ft, elevation 10 ft -> pressure 40 ft = 17.332 psi.
    // T1: head 110, elevation 100 -> level 10 ft; net inflow 0.5 cfs into
    // 1000 of 2000 ft3 -> fills in 2000 s. P1 flow -1 cfs -> 448.831 GPM.
    struct Case {
        const char *premise;
        bool holds;
    } cases[] = {
        {"JUNCTION J1 PRESSURE = 17.332", true},
        {"JUNCTION J1 PRESSURE = 17.3335", false},
        {"JUNCTION J1 PRESSURE <> 17.3325", false},
        {"JUNCTION J1 PRESSURE <> 17.334", true},
        {"JUNCTION J1 PRESSURE < 17.3325", false},  // below needs 0.001 of margin
        {"JUNCTION J1 PRESSURE < 17.334", true},
        {"JUNCTION J1 PRESSURE <= 17.3315", true},
        {"JUNCTION J1 PRESSURE <= 17.33", false},
        {"JUNCTION J1 PRESSURE > 17.3315", false},
        {"JUNCTION J1 PRESSURE > 17.33", true},
        {"JUNCTION J1 PRESSURE >= 17.3325", true},
        {"JUNCTION J1 PRESSURE >= 17.334", false},
        {"JUNCTION J1 HEAD = 50", true},
        {"JUNCTION J1 GRADE = 50", true},
        {"JUNCTION J1 LEVEL = 40", true},
        {"TANK T1 LEVEL = 10", true},
        {"TANK T1 LEVEL ABOVE 9.9", true},
        {"TANK T1 LEVEL BELOW 10", false},
        {"JUNCTION J2 DEMAND = 44.8831", true},  // 0.1 cfs in GPM
        {"TANK T1 FILLTIME = 2000", true},
        {"TANK T1 DRAINTIME > 0", false},       // a filling tank does not drain
        {"RESERVOIR R1 FILLTIME > 0", false},    // no area
        {"PIPE P1 FLOW = 448.831", true},       // the flow's size, whatever its sign
        {"VALVE F1 SETTING = 224.4155", true},  // FCV 0.5 cfs in GPM
        {"PUMP PU1 SETTING = 1", true},
        {"VALVE V1 SETTING <> 5", false},       // a valve without a setting
        {"VALVE V1 SETTING = 5", false},
        {"LINK PU1 STATUS IS OPEN", true},
        {"LINK PU1 STATUS IS CLOSED", false},
        {"LINK PU1 STATUS NOT CLOSED", true},
        {"LINK V1 STATUS IS ACTIVE", true},
        {"LINK V1 STATUS IS OPEN", false},
        {"LINK P2 STATUS IS CLOSED", true},     // "temporarily closed" counts as closed
        {"LINK PU1 STATUS > 1", false},
        {"JUNCTION J1 PRESSURE IS OPEN", false},  // a node has no status
        {"SYSTEM DEMAND = 89.7662", true},      // 0.2 cfs in GPM
        {"SYSTEM DEMAND > 89.8", false},
    };
    for (const Case &c : cases) {
        TestNet net;
        // The negative flow shows that FLOW premises compare the size of the flow and ignore its
        // direction.
        net.p.state.link_flow[P1] = -1.0f;
        // A second kind of closed status, which a premise asking for CLOSED has to accept too.
        net.p.state.link_status[P2] = LS_TEMP_CLOSED;
        net.p.state.node_demand[J2] = 0.1f;
        // For a tank the demand is its net inflow, so a positive value fills it: (2000 - 1000) ft3
        // / 0.5 cfs = 2000 s.
        net.p.state.node_demand[T1] = 0.5f;
        // Set separately from the node demands and different from that of J2, so the SYSTEM DEMAND
        // cases show which of the two is read: 0.2 x 448.831 = 89.7662 GPM.
        net.p.steps.system_demand = 0.2f;
        std::string text = std::string("RULE R\nIF ") + c.premise + "\nTHEN PIPE P1 STATUS IS CLOSED\n";
        std::vector<int> results = net.read(text);
        // A premise that was not accepted would leave the network without a usable rule and give 0
        // actions, just like a premise that is false. Checking the codes first keeps the two
        // apart.
        for (int code : results) ASSERT_EQ(code, 0) << text;
        EXPECT_EQ(net.check(60, 60), c.holds ? 1 : 0) << c.premise;
    }
}

TEST(RuleCheck, DrainTimeOfAnEmptyingTank) {
    // 1000 ft3 above the minimum of 0, draining at 0.25 cfs: 4000 s.
    TestNet net;
    // A negative net inflow empties the tank. The time is taken to the minimum volume: (1000 - 0)
    // ft3 / 0.25 cfs = 4000 s, which the two limits of rule R enclose within half a second.
    net.p.state.node_demand[T1] = -0.25f;
    net.read("RULE R\nIF TANK T1 DRAINTIME < 4000.5\nAND TANK T1 DRAINTIME > 3999.5\n"
             "AND TANK T1 FILLTIME > 0\nTHEN PIPE P1 STATUS IS CLOSED\n"
             "RULE S\nIF TANK T1 DRAINTIME < 4000.5\nTHEN PIPE P2 STATUS IS CLOSED\n");
    // The one action comes from rule S. It shows that the DRAINTIME premise holds by itself, so
    // rule R can have failed on nothing but its FILLTIME premise.
    EXPECT_EQ(net.check(60, 60), 1);
    EXPECT_TRUE(is_open(net.status(P1))) << "a draining tank has no filling time";
    EXPECT_FALSE(is_open(net.status(P2)));
}

TEST(RuleCheck, TimePremisesCompareTheIntervalOfTheRuleStep) {
    // Each check covers the rule step (now - dt, now].
    struct Case {
        const char *premise;
        // In seconds; now is counted from the start of the run, and start_clock is the time of day
        // at which the run starts.
        int32_t now, dt, start_clock;
        bool holds;
    } cases[] = {
        {"SYSTEM TIME = 2", 7200, 60, 0, true},
        {"SYSTEM TIME = 2", 7199, 60, 0, false},
        {"SYSTEM TIME = 2", 7259, 60, 0, true},
        {"SYSTEM TIME = 2", 7260, 60, 0, false},  // the interval starts after 7200
        {"SYSTEM TIME <> 2", 7260, 60, 0, true},
        {"SYSTEM TIME = 2:00:30", 7260, 60, 0, true},
        {"SYSTEM TIME > 2", 7201, 60, 0, true},
        {"SYSTEM TIME > 2", 7200, 60, 0, false},
        {"SYSTEM TIME >= 2", 7200, 60, 0, true},
        {"SYSTEM TIME < 2", 7199, 60, 0, true},
        {"SYSTEM TIME < 2", 7200, 60, 0, false},
        {"SYSTEM TIME <= 2", 7200, 60, 0, true},
        {"SYSTEM TIME = 120 MIN", 7200, 60, 0, true},
        {"SYSTEM TIME = 1 DAY", 86400, 3600, 0, true},
        // Clock times add the start clock time and wrap at midnight.
        {"SYSTEM CLOCKTIME = 6 AM", 3600, 60, 5 * 3600, true},
        {"SYSTEM CLOCKTIME = 6 AM", 3660, 60, 5 * 3600, false},
        {"SYSTEM CLOCKTIME = 6:00 AM", 86400 + 3600, 600, 5 * 3600, true},
        {"SYSTEM CLOCKTIME = 6 PM", 3600, 60, 17 * 3600, true},
        {"SYSTEM CLOCKTIME > 6 AM", 7200, 60, 5 * 3600, true},
        {"SYSTEM CLOCKTIME < 6 AM", 7200, 60, 5 * 3600, false},
        // A rule step from 23:59:30 to 0:00:30 holds midnight ...
        {"SYSTEM CLOCKTIME = 12 AM", 90, 60, 86400 - 60, true},
        {"SYSTEM CLOCKTIME = 0:00:10", 90, 60, 86400 - 60, true},
        {"SYSTEM CLOCKTIME = 11:59:40 PM", 90, 60, 86400 - 60, true},
        // ... but not times outside it.
        {"SYSTEM CLOCKTIME = 0:01", 90, 60, 86400 - 60, false},
        {"SYSTEM CLOCKTIME = 11:59 PM", 90, 60, 86400 - 60, false},
        {"SYSTEM CLOCKTIME <> 12 AM", 90, 60, 86400 - 60, false},
        // An eight-hour step from 23:00 to 7:00 of the next day holds 6 AM.
        {"SYSTEM CLOCKTIME = 6 AM", 86400 + 7 * 3600, 8 * 3600, 0, true},
        {"SYSTEM CLOCKTIME = 11:30 PM", 86400 + 7 * 3600, 8 * 3600, 0, true},
        {"SYSTEM CLOCKTIME = 8 AM", 86400 + 7 * 3600, 8 * 3600, 0, false},
        {"SYSTEM CLOCKTIME = 10 PM", 86400 + 7 * 3600, 8 * 3600, 0, false},
        // A six-hour step from 23:50 to 5:50 does not.
        {"SYSTEM CLOCKTIME = 6 AM", 86400, 6 * 3600, 5 * 3600 + 3000, false},
    };
    // Equality asks whether the interval holds the given time, the other relations look at its
    // end. For TIME = 2 (7200 s) and a step of 60 s, now = 7259 covers 7199 to 7259 and holds it,
    // while now = 7260 begins just after 7200 and does not. For a clock time the start is added:
    // 3600 s into a run from 5 AM gives 18000 + 3600 = 21600 s, which is 6 AM.
    for (const Case &c : cases) {
        TestNet net;
        // Midnight example: 90 s after a start at 86340 s the clock reads 86430 - 86400 = 30 s,
        // and the step of 60 s began at 86370 s of the day before. The end of the interval is then
        // smaller than its beginning, and a test that ignored the wrap would miss 12 AM.
        net.p.opt.start_clock = c.start_clock;
        std::string text = std::string("RULE R\nIF ") + c.premise + "\nTHEN PIPE P1 STATUS IS CLOSED\n";
        for (int code : net.read(text)) ASSERT_EQ(code, 0) << text;
        EXPECT_EQ(net.check(c.now, c.dt), c.holds ? 1 : 0)
            << c.premise << " at " << c.now << " over " << c.dt;
    }
}

TEST(RuleCheck, ElseActionsTakeEffectWhenThePremisesFail) {
    TestNet net;
    net.read("RULE R\nIF TANK T1 LEVEL > 15\n"
             "THEN PUMP PU1 STATUS IS CLOSED\n"
             "ELSE PIPE P1 STATUS IS CLOSED\nAND PIPE P2 STATUS IS CLOSED\n"
             "RULE S\nIF TANK T1 LEVEL > 15\nTHEN PUMP PU1 SETTING IS 0.5\n");
    // Level 10 ft is not above 15, so both actions of R's ELSE part run, and each of the two links
    // it closes counts once.
    EXPECT_EQ(net.check(60, 60), 2);
    EXPECT_TRUE(is_open(net.status(PU1)));
    EXPECT_FLOAT_EQ(net.setting(PU1), 1.0f) << "rule S has no else part";
    EXPECT_FALSE(is_open(net.status(P1)));
    EXPECT_FALSE(is_open(net.status(P2)));

    // 116 - 100 = 16 ft is above 15, so the premises of both rules now hold. The count of 1 also
    // shows that P1 and P2 are not opened again: taking the THEN part does not undo what the ELSE
    // part did before.
    net.p.state.node_head[T1] = 116.0;  // level 16 ft
    EXPECT_EQ(net.check(120, 60), 1) << "then part of R; S's speed loses to R (same priority)";
    EXPECT_FALSE(is_open(net.status(PU1)));
}

// Both rules hold at the same time and want different things from PU1, one closing it and the
// other setting its speed, so the state of the pump afterwards tells which rule won.
TEST(RuleCheck, PrioritiesDecideBetweenRulesActingOnOneLink) {
    const char *close = "THEN PUMP PU1 STATUS IS CLOSED\n";
    const char *speed = "THEN PUMP PU1 SETTING IS 0.6\n";
    struct Case {
        // The pair "-1" and "" checks that a missing priority counts as 0 and beats a negative
        // one; 2.5 against 2.4 checks that the fractions are compared and not cut off.
        const char *first_priority, *second_priority;  // "" for none
        bool second_wins;
    } cases[] = {
        {"", "", false},  // equal priorities: the lower index wins
        {"1", "1", false},
        {"", "1", true},
        {"1", "2", true},
        {"2", "1", false},
        {"-1", "", true},
        {"2.5", "2.4", false},
    };
    for (const Case &c : cases) {
        TestNet net;
        std::string text = std::string("RULE A\nIF SYSTEM TIME >= 0\n") + close;
        // An empty string has the terminating zero as its first character, so the test is false
        // and no PRIORITY line is written.
        if (*c.first_priority) text += std::string("PRIORITY ") + c.first_priority + "\n";
        text += std::string("RULE B\nIF SYSTEM TIME >= 0\n") + speed;
        if (*c.second_priority) text += std::string("PRIORITY ") + c.second_priority + "\n";
        for (int code : net.read(text)) ASSERT_EQ(code, 0) << text;
        // One action and not two: the losing action is dropped before it touches the link, so it
        // is neither carried out nor counted.
        EXPECT_EQ(net.check(60, 60), 1) << text;
        if (c.second_wins) {
            EXPECT_TRUE(is_open(net.status(PU1))) << text;
            EXPECT_FLOAT_EQ(net.setting(PU1), 0.6f) << text;
        } else {
            EXPECT_FALSE(is_open(net.status(PU1))) << text;
        }
    }
}

TEST(RuleCheck, TheLastActionWrittenForALinkIsTheOneTaken) {
    TestNet net;
    net.read("RULE R\nIF SYSTEM TIME >= 0\n"
             "THEN PUMP PU1 SETTING IS 0.5\nAND PIPE P1 STATUS IS CLOSED\n"
             "AND PUMP PU1 SETTING IS 0.8\n");
    // Two links, two actions: the speed of 0.5 is replaced by 0.8 and not applied first. Within
    // one rule the later action for a link wins, whereas between rules of equal priority the
    // earlier rule does.
    EXPECT_EQ(net.check(60, 60), 2);
    EXPECT_FLOAT_EQ(net.setting(PU1), 0.8f);
}

TEST(RuleCheck, ActionsChangeStatusesAndSettingsInInternalUnits) {
    TestNet net;
    // Closed beforehand because it would otherwise be open already, and opening it would not count
    // as a change.
    net.p.state.link_status[P2] = LS_CLOSED;
    net.read("RULE R\nIF SYSTEM TIME >= 0\n"
             "THEN PIPE P1 STATUS IS 0\n"        // closes
             "AND PIPE P2 STATUS IS 7\n"         // opens
             "AND VALVE V1 SETTING IS 43.33\n"   // psi -> 100 ft
             "AND VALVE F1 SETTING IS 448.831\n" // GPM -> 1 cfs
             "AND PUMP PU1 SETTING IS 1.2\n");   // relative speed
    // Five different links, so no action displaces another. The conversions are 43.33 / 0.4333 =
    // 100 ft for the PRV and 448.831 / 448.831 = 1 cfs for the FCV, while a pump speed has no unit
    // and is stored as written.
    EXPECT_EQ(net.check(60, 60), 5);
    EXPECT_FALSE(is_open(net.status(P1)));
    EXPECT_TRUE(is_open(net.status(P2)));
    EXPECT_NEAR(net.setting(V1), 100.0f, 1e-3);
    EXPECT_NEAR(net.setting(F1), 1.0f, 1e-5);
    EXPECT_FLOAT_EQ(net.setting(PU1), 1.2f);
    // The same actions again change nothing and are not counted.
    EXPECT_EQ(net.check(120, 60), 0);
}

TEST(RuleCheck, ActionsThatChangeNothingAreNotCounted) {
    TestNet net;
    // Logging is switched on so that the empty report below proves something: an action that
    // changed nothing must neither be counted nor leave a line.
    net.p.rpt_opt.status_level = 1;
    net.read("RULE R\nIF SYSTEM TIME >= 0\n"
             "THEN PUMP PU1 STATUS IS OPEN\n"
             "AND PIPE P1 STATUS IS OPEN\n"
             "AND VALVE V1 STATUS IS ACTIVE\n"      // an active status alone does nothing
             "AND PUMP PU1 SETTING IS 1.0005\n");   // within 0.001 of the speed
    EXPECT_EQ(net.check(60, 60), 0);
    EXPECT_TRUE(net.report_lines().empty());
}

TEST(RuleCheck, ANumericSpeedOfZeroStopsAPumpAndAPositiveOneStartsIt) {
    TestNet net;
    net.read("RULE Stop\nIF SYSTEM TIME < 1:00\nTHEN PUMP PU1 SETTING IS 0\n"
             "RULE Go\nIF SYSTEM TIME >= 1:00\nTHEN PUMP PU1 SETTING IS 0.9\n");
    // At 60 s rule Stop holds. A speed of 0 is taken as an order to close the pump, not just as a
    // number to store.
    EXPECT_EQ(net.check(60, 60), 1);
    EXPECT_FALSE(is_open(net.status(PU1)));
    // At 3600 s Stop no longer holds and Go does. Starting the pump and giving it the speed 0.9
    // count as one action, since both come from the same line of the rule.
    EXPECT_EQ(net.check(3600, 60), 1);
    EXPECT_TRUE(is_open(net.status(PU1)));
    EXPECT_FLOAT_EQ(net.setting(PU1), 0.9f);
}

TEST(RuleCheck, LogsEachActionTakenWhenTheStatusReportIsOn) {
    TestNet net;
    net.p.rpt_opt.status_level = 1;
    net.read("RULE Night\nIF SYSTEM TIME >= 1:30\n"
             "THEN PUMP PU1 STATUS IS CLOSED\nAND PIPE P1 STATUS IS CLOSED\n"
             "AND VALVE V1 SETTING IS 10\n");
    // 5400 s is 1:30, the first moment at which the premise holds and the time that is printed in
    // the log.
    EXPECT_EQ(net.check(5400, 60), 3);
    std::vector<std::string> lines = net.report_lines();
    // In the order written.
    std::vector<std::string> expected = {"   1:30: Pump PU1 changed by rule Night",
                                         "   1:30: Pipe P1 changed by rule Night",
                                         "   1:30: PRV V1 changed by rule Night"};
    EXPECT_EQ(lines, expected);

    // The same kind of rule with status_level left at 0: the action is carried out and counted but
    // writes nothing.
    TestNet quiet;
    quiet.read("RULE Night\nIF SYSTEM TIME >= 1:30\nTHEN PUMP PU1 STATUS IS CLOSED\n");
    EXPECT_EQ(quiet.check(5400, 60), 1);
    EXPECT_TRUE(quiet.report_lines().empty());
}

TEST(RuleCheck, ANetworkWithoutRulesTakesNoAction) {
    TestNet net;
    // Goes through the counting and allocation steps with no rule at all, so check() works on an
    // empty table and not on one that was never set up.
    net.read("");
    EXPECT_EQ(net.check(60, 60), 0);
}

// ---------------------------------------------------------------------------
// Rules in input files

namespace {

// A network that reads without error, to which [RULES] lines are added.
const std::string small_net =
    "[JUNCTIONS]\nJ1 0\nJ2 50 1\n"
    "[RESERVOIRS]\nR1 120\n"
    "[TANKS]\nT1 100 10 0 20 60\n"
    "[PIPES]\nP1 R1 J1 1000 8 100\nP2 J1 T1 1000 8 100\nP3 T1 J2 1000 12 100\n";

}  // namespace

TEST(RuleInput, AnErrorInTheRulesFailsTheReadWithItsMessage) {
    // Both rules name something undefined, JX in R1 and PX in R2. Only the first may be reported.
    aq_test::ScopedOpen open(small_net +
                             "[RULES]\nRULE R1\nIF JUNCTION JX PRESSURE > 5\n"
                             "THEN PIPE P1 STATUS IS CLOSED\n"
                             "RULE R2\nIF TANK T1 LEVEL > 5\nTHEN PIPE PX STATUS IS CLOSED\n");
    EXPECT_EQ(open.result.code, ERR_INPUT);
    const char *message = "Input Error 203: undefined node in following line of Rule R1:";
    EXPECT_TRUE(open.result.has(message));
    EXPECT_EQ(open.result.line_after(message), "IF JUNCTION JX PRESSURE > 5");
    std::vector<std::string> errors = open.result.errors();
    // The rule's own message and the reader's summary; rule R2 is not read.
    ASSERT_GE(errors.size(), 1u);
    EXPECT_EQ(errors[0], message);
    // Messages about rule R2 would mean that reading went on after the failure in R1.
    for (const std::string &e : errors) EXPECT_EQ(e.find("Rule R2"), std::string::npos) << e;
}

TEST(RuleInput, RulesNamingLinksOfALaterSectionAreUndefined) {
    // Objects are known once their section has been read.
    aq_test::ScopedOpen open("[JUNCTIONS]\nJ1 0\n[RESERVOIRS]\nR1 120\n"
                             "[RULES]\nRULE Early\nIF SYSTEM TIME > 1\nTHEN PIPE P1 STATUS IS CLOSED\n"
                             "[PIPES]\nP1 R1 J1 1000 8 100\n");
    EXPECT_EQ(open.result.code, ERR_INPUT);
    // The IF line names no link and is accepted; the THEN line is the first to look up P1, which
    // has no entry yet because [PIPES] comes after [RULES] in the file.
    EXPECT_EQ(open.result.line_after("Input Error 204: undefined link in following line of Rule Early:"),
              "THEN PIPE P1 STATUS IS CLOSED");
}

TEST(RuleInput, ACorrectSectionIsReadIntoTheRuleTable) {
    // The comment line and the empty line inside the section must neither end a rule nor count as
    // one.
    aq_test::ScopedOpen open(small_net +
                             "[RULES]\n; two rules\nRULE R1\nIF TANK T1 LEVEL > 5\n"
                             "THEN PIPE P1 STATUS IS CLOSED\n\n"
                             "RULE R2\nIF SYSTEM CLOCKTIME >= 6 AM\nTHEN PIPE P2 STATUS IS CLOSED\n"
                             "PRIORITY 3\n");
    ASSERT_EQ(open.result.code, 0);
    const RuleSet &rs = the_project().rules;
    ASSERT_EQ(rs.count(), 2);
    EXPECT_EQ(the_project().net.rule_count, 2);
    EXPECT_STREQ(rs.rules[2].label.data(), "R2");
    EXPECT_FLOAT_EQ(rs.rules[2].priority, 3.0f);
    ASSERT_EQ(rs.rules[2].premises.size(), 1u);
    // 6 AM is stored as seconds after midnight: 6 x 3600 = 21600.
    EXPECT_FLOAT_EQ(rs.rules[2].premises[0].value, 21600.0f);
}

// ---------------------------------------------------------------------------
// Rules acting during extended-period runs

namespace {

// The state of a run after each hydraulic solution.
struct Solution {
    int32_t time = 0;
    // The three vectors follow the order of the link and tank names given to run_file(), so index
    // 0 is the first name in the call.
    std::vector<bool> open;        // per watched link
    std::vector<double> level;     // per watched tank, ft above its bottom
    std::vector<double> flow;      // per watched link, in the file's flow units
};

struct RunLog {
    int code = 0;
    std::vector<Solution> solutions;
    std::vector<std::string> report;  // report lines without their two leading blanks

    // Times at which a watched link is found open (true) or closed (false)
    // after having been the other way at the previous solution.
    std::vector<std::pair<int32_t, bool>> changes(size_t link) const {
        std::vector<std::pair<int32_t, bool>> out;
        for (size_t i = 1; i < solutions.size(); ++i)
            if (solutions[i].open[link] != solutions[i - 1].open[link])
                out.emplace_back(solutions[i].time, solutions[i].open[link]);
        return out;
    }
    // Finds a solution at exactly t, without interpolation, and gives a null pointer if there is
    // none; callers assert on it before use. The pointer refers into solutions, so it lasts as
    // long as this RunLog and is lost if the vector grows.
    const Solution *at(int32_t t) const {
        for (const Solution &s : solutions)
            if (s.time == t) return &s;
        return nullptr;
    }
    std::vector<std::string> lines_with(const std::string &part) const {
        std::vector<std::string> out;
        for (const std::string &l : report)
            if (l.find(part) != std::string::npos) out.push_back(l);
        return out;
    }
};

// Runs a file through the public calls in their required order: open, open and initialize the
// hydraulics, then solve and advance in turn, and close. A failed step skips those after it and
// leaves its code in run.code, but the closing calls are made in either case.
RunLog run_file(const std::string &path, const std::vector<std::string> &links,
             const std::vector<std::string> &tanks) {
    RunLog run;
    std::string rpt = aq_test::temp_file(".rpt");
    run.code = AQopen(path.c_str(), rpt.c_str(), "");
    if (run.code == 0) run.code = AQopenH();
    if (run.code == 0) run.code = AQinitH(0);
    std::vector<int> link_index, tank_index;
    for (const std::string &id : links) link_index.push_back(find_link(the_project(), id));
    for (const std::string &id : tanks) tank_index.push_back(find_node(the_project(), id));
    // Any positive value will do to enter the loop. AQnextH() then stores the length of the next
    // step, and 0 ends the run.
    int step = 1;
    while (run.code == 0 && step > 0) {
        int t = 0;
        int code = AQrunH(&t);
        // Codes up to 100 do not stop the run and are not kept; higher ones end it before a
        // solution is recorded.
        if (code > 100) {
            run.code = code;
            break;
        }
        // Read after the network is solved and before AQnextH() moves the clock and the tanks on,
        // so that status, flow and level belong to the time t.
        const Project &p = the_project();
        Solution s;
        s.time = t;
        // A name that was not found still gets an entry, closed and with zero flow, so the
        // positions keep matching the list of names.
        for (int k : link_index) {
            s.open.push_back(k > 0 && is_open(p.state.link_status[k]));
            s.flow.push_back(k > 0 ? p.state.link_flow[k] * p.units.factor[U_FLOW] : 0.0);
        }
        for (int n : tank_index)
            s.level.push_back(n > 0 ? p.state.node_head[n] - p.net.nodes[n].elevation : 0.0);
        run.solutions.push_back(s);
        code = AQnextH(&step);
        if (code > 100) run.code = code;
        // Keeps a step that stops advancing from hanging the tests. The code stays as it was, so
        // such a run shows up by its solutions and not by an error.
        if (run.solutions.size() > 100000) break;  // a run that never ends
    }
    AQcloseH();
    AQclose();
    // The report is read after AQclose(), when its buffered lines have reached the file.
    std::ifstream f(rpt);
    for (std::string line; std::getline(f, line);)
        if (!line.empty()) run.report.push_back(line.rfind("  ", 0) == 0 ? line.substr(2) : line);
    return run;
}

RunLog run_text(const std::string &text, const std::vector<std::string> &links,
             const std::vector<std::string> &tanks) {
    std::string inp = aq_test::temp_file(".inp");
    {
        // The inner block closes the stream, and so writes the whole text to disk, before
        // run_file() opens the same path. Binary mode keeps the line ends as they are in the
        // string on every platform.
        std::ofstream f(inp, std::ios::binary);
        f << text;
    }
    return run_file(inp, links, tanks);
}

// Used for the hand-computed tank areas: a diameter of 20 ft gives 100 pi = 314.159 ft2.
constexpr double PI_VALUE = 3.141592654;

// A tank T1 (diameter 20 ft, levels 0..20, starting at 10) supplies a
// demand of 0.25 cfs; a pump behind an FCV set to 0.75 cfs refills it. The
// rules start the pump below 6 ft and stop it above 14 ft.
const std::string pump_cycle_net =
    "[OPTIONS]\nUNITS CFS\n"
    "[JUNCTIONS]\nJ1 0\nJ2 0\nJ3 50 0.25\n"
    "[RESERVOIRS]\nR1 100\n"
    "[TANKS]\nT1 100 10 0 20 20\n"
    "[PIPES]\nP1 J2 T1 100 12 130\nP2 T1 J3 100 12 130\n"
    "[PUMPS]\nPU1 R1 J1 HEAD C1\n"
    "[CURVES]\nC1 1 60\n"
    "[VALVES]\nV1 J1 J2 12 FCV 0.75\n"
    "[STATUS]\nPU1 CLOSED\nV1 CLOSED\n"
    "[RULES]\n"
    "RULE Start\nIF TANK T1 LEVEL BELOW 6\nTHEN PUMP PU1 STATUS IS OPEN\nAND VALVE V1 SETTING IS 0.75\n"
    "RULE Stop\nIF TANK T1 LEVEL ABOVE 14\nTHEN PUMP PU1 STATUS IS CLOSED\n"
    "AND VALVE V1 STATUS IS CLOSED\n"
    "[TIMES]\nDURATION 12\nHYDRAULIC TIMESTEP 1:00\nRULE TIMESTEP 0:05\n"
    "[REPORT]\nSTATUS YES\n";

}  // namespace

TEST(RuleRun, APumpCyclesBetweenTheTankLevelsOfItsRules) {
    RunLog run = run_text(pump_cycle_net, {"PU1", "V1"}, {"T1"});
    ASSERT_EQ(run.code, 0);
    // Area 100 pi = 314.159 ft2. Draining at 0.25 cfs the level falls
    // 7.9577e-4 ft/s and passes 6 - 0.001 ft after 4.001 ft, at 5027.8 s; the
    // rules are checked every 300 s, so the pump starts at 5100 s at
    // 10 - 5100 x 0.25 / A = 5.94155 ft. Filling at 0.75 - 0.25 = 0.5 cfs the
    // level rises 1.59155e-3 ft/s and passes 14.001 ft after 5063.9 s: the
    // pump stops at the check of 10200 s, at 5.94155 + 5100 x 0.5 / A =
    // 14.05845 ft. Falling from there to 5.999 ft takes 10128 s: it starts
    // again at 20400 s, and the cycle of 15300 s repeats.
    const double area = PI_VALUE * 100.0;
    const double low = 10.0 - 5100.0 * 0.25 / area;
    const double high = low + 5100.0 * 0.5 / area;
    // Times of the first two switches, then the same shifted by 15300 s and by 30600 s. The next
    // start would be at 51000 s, after the end of the run at 43200 s.
    std::vector<std::pair<int32_t, bool>> expected = {
        {5100, true}, {10200, false}, {20400, true}, {25500, false}, {35700, true}, {40800, false}};
    EXPECT_EQ(run.changes(0), expected);
    EXPECT_EQ(run.changes(1), expected) << "the FCV follows the pump";
    for (const auto &[t, on] : expected) {
        const Solution *s = run.at(t);
        ASSERT_NE(s, nullptr) << t;
        // The level at a switch is the one reached at the rule check, a little beyond the limit in
        // the rule: 5.94155 ft for the limit of 6 and 14.05845 ft for 14.
        EXPECT_NEAR(s->level[0], on ? low : high, 1e-3) << t;
        if (on) {
            EXPECT_NEAR(s->flow[0], 0.75, 1e-3) << "pump flow held by the FCV at " << t;
        }
    }
    // Every solution has the level of the hand-computed history.
    for (const Solution &s : run.solutions) {
        double level;
        if (s.time < 5100) {
            level = 10.0 - s.time * 0.25 / area;
        } else {
            // For 7:00, 25200 s: (25200 - 5100) % 15300 = 4800 s into the cycle, which is within
            // the filling part of 5100 s, so the level is 5.94155 + 4800 x 0.5 / 314.159 = 13.581
            // ft.
            int32_t t = (s.time - 5100) % 15300;  // time into the cycle
            level = t <= 5100 ? low + t * 0.5 / area : high - (t - 5100) * 0.25 / area;
        }
        EXPECT_NEAR(s.level[0], level, 2e-3) << s.time;
    }
    std::vector<std::string> logged = run.lines_with("changed by rule");
    // Guards the four indexed lines below; the exact number is checked at the end, so a wrong
    // total still lets the first lines be compared.
    ASSERT_GE(logged.size(), 4u);
    EXPECT_EQ(logged[0], "   1:25: Pump PU1 changed by rule Start");
    EXPECT_EQ(logged[1], "   1:25: FCV V1 changed by rule Start");
    EXPECT_EQ(logged[2], "   2:50: Pump PU1 changed by rule Stop");
    EXPECT_EQ(logged[3], "   2:50: FCV V1 changed by rule Stop");
    // Six switches with two lines each, one for the pump and one for the valve. Checks at which
    // the rules change nothing add no lines, though the premise of Start, for example, still holds
    // for a while after the pump has started.
    EXPECT_EQ(logged.size(), 12u);
}

TEST(RuleRun, TheStepEndsAtTheFirstRuleAction) {
    RunLog run = run_text(pump_cycle_net, {"PU1"}, {"T1"});
    ASSERT_EQ(run.code, 0);
    // Solutions at every hour, and at each rule action.
    std::vector<int32_t> times;
    for (const Solution &s : run.solutions) times.push_back(s.time);
    // The 13 full hours and 6 action times, none of which falls on an hour, so the sorted list has
    // 19 different entries. The rule checks every 300 s that change nothing leave no solution.
    // After an action the run returns to the full hour, from 5100 to 7200 s, and does not count a
    // whole hour from the action.
    std::vector<int32_t> expected;
    for (int32_t t : {5100, 10200, 20400, 25500, 35700, 40800}) expected.push_back(t);
    for (int32_t h = 0; h <= 12; ++h) expected.push_back(h * 3600);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(times, expected);
}

TEST(RuleRun, ASimpleControlActsAfterTheRulesOfTheSameTime) {
    // The rule keeps P1 closed from 1:00 on. The timer control opens it at
    // 2:00, when the hydraulics are solved; the rule closes it again at its
    // next check, 2:05.
    RunLog run = run_text(small_net +
                           "[CONTROLS]\nLINK P1 OPEN AT TIME 2\n"
                           "[RULES]\nRULE Keep\nIF SYSTEM TIME >= 1\nTHEN PIPE P1 STATUS IS CLOSED\n"
                           "[TIMES]\nDURATION 4\nHYDRAULIC TIMESTEP 1:00\nRULE TIMESTEP 0:05\n"
                           "[REPORT]\nSTATUS YES\n[OPTIONS]\nUNITS CFS\n",
                       {"P1"}, {"T1"});
    ASSERT_EQ(run.code, 0);
    std::vector<int32_t> times;
    std::vector<bool> open;
    for (const Solution &s : run.solutions) {
        times.push_back(s.time);
        open.push_back(s.open[0]);
    }
    // The action at 1:00 falls on a full hour and adds no solution of its own, while the one at
    // 2:05 adds 7500 s. P1 is found open at 7200 s because the timer control acts after the rule
    // check that ended at the same time.
    EXPECT_EQ(times, (std::vector<int32_t>{0, 3600, 7200, 7500, 10800, 14400}));
    EXPECT_EQ(open, (std::vector<bool>{true, false, true, false, false, false}));
    std::vector<std::string> logged = run.lines_with("Pipe P1 changed by");
    std::vector<std::string> expected = {"   1:00: Pipe P1 changed by rule Keep",
                                         "   2:00: Pipe P1 changed by timer control",
                                         "   2:05: Pipe P1 changed by rule Keep"};
    EXPECT_EQ(logged, expected);
}

TEST(RuleRun, ClockTimeAndSystemDemandPremises) {
    // Start at 5 AM; J2 draws 100 GPM x (1, 1, 3) by the hour, so the system
    // demand is 300 GPM from 2:00 to 3:00. Rules are checked every 10 min.
    // P4 opens at the check holding 6:30 AM, 1:30 into the run. The demand
    // is updated when the network is solved at 2:00; the next check, 2:10,
    // closes P5; at 3:00 the demand falls back and 3:10 opens P5 again.
    RunLog run = run_text("[OPTIONS]\nUNITS GPM\n"
                       "[JUNCTIONS]\nJ1 0\nJ2 50 100 PAT\n"
                       "[PATTERNS]\nPAT 1 1 3\n"
                       "[RESERVOIRS]\nR1 120\n"
                       "[TANKS]\nT1 100 10 0 20 60\n"
                       "[PIPES]\nP1 R1 J1 1000 8 100\nP2 J1 T1 1000 8 100\nP3 T1 J2 1000 12 100\n"
                       "P4 R1 J1 1000 8 100 CLOSED\nP5 J1 J2 1000 6 100\n"
                       "[RULES]\n"
                       "RULE Morning\nIF SYSTEM CLOCKTIME = 6:30 AM\nTHEN PIPE P4 STATUS IS OPEN\n"
                       "RULE Peak\nIF SYSTEM DEMAND >= 250\nTHEN PIPE P5 STATUS IS CLOSED\n"
                       "ELSE PIPE P5 STATUS IS OPEN\n"
                       "[TIMES]\nDURATION 5\nHYDRAULIC TIMESTEP 1:00\nRULE TIMESTEP 0:10\n"
                       "START CLOCKTIME 5 AM\n",
                       {"P4", "P5"}, {"T1"});
    ASSERT_EQ(run.code, 0);
    // 5400 s after 5 AM is 6:30 AM. The equality holds at that one check, but nothing closes P4
    // again since the rule has no ELSE part, so there is a single change.
    EXPECT_EQ(run.changes(0), (std::vector<std::pair<int32_t, bool>>{{5400, true}}));
    // Peak holds from the check at 2:10 (7800 s) to the one at 3:10 (11400 s). The pattern comes
    // round to its third value again at 5:00, but the run ends there and no later check sees that
    // demand.
    EXPECT_EQ(run.changes(1), (std::vector<std::pair<int32_t, bool>>{{7800, false}, {11400, true}}));
    std::vector<int32_t> times;
    for (const Solution &s : run.solutions) times.push_back(s.time);
    // The six full hours and the three action times. The ELSE part of Peak is taken at other
    // checks as well, but P5 is already open then, so those checks do not cut the step short.
    EXPECT_EQ(times, (std::vector<int32_t>{0, 3600, 5400, 7200, 7800, 10800, 11400, 14400, 18000}));
}

TEST(RuleRun, TheRulesDemoRunsItsPumpAndIrrigationValve) {
    // AQ_EXAMPLES is the directory of the example files, given to the compiler as a string. The
    // expected numbers below depend on the contents of rules_demo.inp, so a change to that file
    // has to be followed here.
    RunLog run = run_file(std::string(AQ_EXAMPLES) + "/rules_demo.inp", {"PU1", "V1", "V2"},
                       {"T1", "T2"});
    ASSERT_EQ(run.code, 0);
    // T1: area 400 pi = 1256.64 ft2, T2: 100 pi = 314.159 ft2; 1 cfs =
    // 448.831 GPM. T1 drains at 150 GPM (2.6595e-4 ft/s) and passes 5.999 ft
    // at 15044 s: the pump starts at the check of 15300 s (4:15), at
    // 5.93098 ft, and fills T1 at 400 - 150 = 250 GPM. At 6 AM V2 opens and
    // takes 200 GPM into T2 (1.41840e-3 ft/s), which passes 15.001 ft at
    // 26536 s: the full-tank rule, of higher priority than the irrigation
    // rule, closes V2 at 26700 s (7:25). T1, at 8.72344 ft at 6:00 and
    // rising at 50 GPM until 7:25 (9.17556 ft), then at 250 GPM, passes
    // 18.001 ft at 46611 s: the pump stops at 46800 s (13:00).
    EXPECT_EQ(run.changes(0), (std::vector<std::pair<int32_t, bool>>{{15300, true}, {46800, false}}));
    EXPECT_EQ(run.changes(1), (std::vector<std::pair<int32_t, bool>>{{15300, true}, {46800, false}}));
    EXPECT_EQ(run.changes(2), (std::vector<std::pair<int32_t, bool>>{{21600, true}, {26700, false}}));
    const double gpm = 448.831;
    const double a1 = PI_VALUE * 400.0, a2 = PI_VALUE * 100.0;
    // Levels at the four switches, each built on the one before as seconds x net GPM / 448.831 /
    // area. The durations are the gaps between switches, such as 21600 - 15300 = 6300 s; the net
    // inflow of 50 GPM while both valves are open is 400 - 150 - 200.
    const double start = 10.0 - 15300 * 150 / gpm / a1;
    const double at6 = start + 6300 * 250 / gpm / a1;
    const double at725 = at6 + 5100 * 50 / gpm / a1;
    const double at13 = at725 + 20100 * 250 / gpm / a1;
    struct Check {
        int32_t t;
        // T2 stays at 8 ft until V2 opens at 6:00, gains 5100 x 200 / 448.831 / 314.159 = 7.234 ft
        // by 7:25, and keeps that level until the last check, as nothing else fills or drains it.
        double t1, t2;
    } checks[] = {{15300, start, 8.0}, {21600, at6, 8.0},
                  {26700, at725, 8.0 + 5100 * 200 / gpm / a2}, {46800, at13, 8.0 + 5100 * 200 / gpm / a2}};
    for (const Check &c : checks) {
        const Solution *s = run.at(c.t);
        ASSERT_NE(s, nullptr) << c.t;
        EXPECT_NEAR(s->level[0], c.t1, 2e-3) << c.t;
        EXPECT_NEAR(s->level[1], c.t2, 2e-3) << c.t;
    }
    // 7:00 lies between the opening of V2 at 6:00 and its closing at 7:25, so the pump and the
    // irrigation valve are both running and both flows can be checked in one solution.
    const Solution *irrigating = run.at(25200);
    ASSERT_NE(irrigating, nullptr);
    EXPECT_NEAR(irrigating->flow[0], 400.0, 0.5);
    EXPECT_NEAR(irrigating->flow[2], 200.0, 0.5);
    // The order matters: lines follow the run in time, and for rules that switch two links the
    // pump comes before its valve. Times are padded to seven characters, so 13:00 has one blank
    // less in front than 4:15.
    std::vector<std::string> expected = {
        "   4:15: Pump PU1 changed by rule PumpOn", "   4:15: FCV V1 changed by rule PumpOn",
        "   6:00: FCV V2 changed by rule Irrigate",  "   7:25: FCV V2 changed by rule T2Full",
        "  13:00: Pump PU1 changed by rule PumpOff", "  13:00: FCV V1 changed by rule PumpOff"};
    EXPECT_EQ(run.lines_with("changed by rule"), expected);
}
