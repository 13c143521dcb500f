// The paged text report: whole reports of small networks compared line by
// line with texts worked out by hand (banner, summary, status log, page
// headers, table headings, units, precisions, limits, statistics, energy),
// a day of a pumped network with every field checked for being well formed
// (pages, headings, rows against the results file), the secondary report
// file, and report files that cannot be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "aquora2.h"
#include "project.h"
#include "report_tables.h"
#include "support/inp_fixture.h"
#include "support/results_reader.h"

namespace {

using aq_test::read_results;
using aq_test::ResultsFile;

const std::string DAY = std::string(AQ_FIXTURES) + "/eps_day.inp";

std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Removes the files named in it when the test ends.
struct TempFiles {
    std::deque<std::string> names;
    const std::string &add(const std::string &name) {
        names.push_back(name);
        return names.back();
    }
    const std::string &write(const std::string &text, const std::string &suffix = ".inp") {
        const std::string &path = add(aq_test::temp_file(suffix));
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    ~TempFiles() {
        for (const std::string &n : names) std::remove(n.c_str());
    }
};

struct RunOutput {
    int code = 0;
    std::string input;    // input file name
    std::string report;   // the report text
    std::string results;  // results file name
};

// A whole run of an input text through AQrunall.
RunOutput run_text(const std::string &text, TempFiles &files) {
    RunOutput run;
    run.input = files.write(text);
    const std::string &report = files.add(aq_test::temp_file(".rpt"));
    run.results = files.add(aq_test::temp_file(".out"));
    run.code = AQrunall(run.input.c_str(), report.c_str(), run.results.c_str(), nullptr);
    run.report = read_text(report);
    return run;
}

// The physical lines of a text: split at every line feed, so that a text
// ending in a line feed ends with an empty line.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// An expected line is literal text, except that "{n}" stands for a whole
// number and "{date}" for the date and time text ("Www Mmm dd hh:mm:ss yyyy").
bool line_matches(const std::string &expected, const std::string &actual) {
    if (expected.find('{') == std::string::npos) return expected == actual;
    std::string pattern;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected.compare(i, 3, "{n}") == 0) {
            pattern += "[0-9]+";
            i += 2;
        } else if (expected.compare(i, 6, "{date}") == 0) {
            pattern += "(Sun|Mon|Tue|Wed|Thu|Fri|Sat) [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}";
            i += 5;
        } else {
            char c = expected[i];
            if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
            pattern += c;
        }
    }
    return std::regex_match(actual, std::regex(pattern));
}

// Compares the lines of `actual` from its line `from` on with `expected`.
void expect_lines(const std::vector<std::string> &actual, size_t from, const std::vector<std::string> &expected,
                  const std::string &whole) {
    ASSERT_EQ(actual.size() - from, expected.size()) << whole;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(line_matches(expected[i], actual[from + i]))
            << "line " << from + i + 1 << "\n  expected: [" << expected[i] << "]\n  actual:   ["
            << actual[from + i] << "]";
}

// Index of the first line equal to `line`, or the line count.
size_t find_line(const std::vector<std::string> &lines, const std::string &line) {
    return static_cast<size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

std::string dashes(int n) { return "  " + std::string(static_cast<size_t>(n), '-'); }

const std::vector<std::string> BANNER = {
    "  ******************************************************************",
    "  *                           A Q U O R A                          *",
    "  *                   Hydraulic and Water Quality                  *",
    "  *                   Analysis for Pipe Networks                   *",
    "  *                           Version 2.0                          *",
    "  ******************************************************************",
    "  ",
};

std::vector<std::string> join(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (auto &part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// --- A steady network: every line of the report ---------------------------

// A reservoir at 100 ft feeds J1 through a 1000 ft, 12 in, C 100 pipe, and a
// PRV set to 20 psi feeds J2, which draws 448.831 gpm = 1 cfs.
//   Pipe loss 4.727 L q^1.852 / (C^1.852 D^4.871) = 4727 / 100^1.852
//     = 0.93451 ft, so J1 is at 99.06549 ft: pressure 49.06549 x 0.4333
//     = 21.26 psi, head 99.1 with one decimal.
//   J2 is held at 40 + 20 / 0.4333 = 86.15740 ft (86.2), pressure 20.00; the
//     valve loses 99.06549 - 86.15740 = 12.91 ft.
//   Velocity 1 cfs / (pi/4 1 ft^2) = 1.2732 fps with four decimals; the
//     friction factor 39.725 x 0.93451 x 1^5 / 1000 / 1^2 = 0.037.
//   The reservoir supplies the 448.83 gpm: its demand is -448.83.
const char *const STEADY = R"([TITLE]
Report layout check

[JUNCTIONS]
 J1  50  0
 J2  40  448.831

[RESERVOIRS]
 R  100

[PIPES]
 P1  R  J1  1000  12  100

[VALVES]
 V1  J1  J2  12  PRV  20

[REPORT]
 STATUS YES
 NODES ALL
 LINKS ALL
 Elevation YES
 Head PRECISION 1
 Length YES
 Diameter YES
 Velocity PRECISION 4
 State YES
 Setting YES
 F-Factor YES

[END]
)";

TEST(ReportGolden, SteadyNetworkWritesEveryLineAsWorkedOut) {
    TempFiles files;
    RunOutput run = run_text(STEADY, files);
    ASSERT_EQ(run.code, 0) << run.report;
    std::vector<std::string> expected = join({
        {"  Page 1                                    {date}", ""},
        BANNER,
        {
            // The title line keeps the blank that replaced its line feed.
            "  Report layout check ",
            "   ",
            "      Input Data File ................... " + run.input,
            "      Number of Junctions................ 2",
            "      Number of Reservoirs............... 1",
            "      Number of Tanks ................... 0",
            "      Number of Pipes ................... 1",
            "      Number of Pumps ................... 0",
            "      Number of Valves .................. 1",
            "      Headloss Formula .................. Hazen-Williams",
            "      Hydraulic Timestep ................ 1.00 hrs",
            "      Hydraulic Accuracy ................ 0.001000",
            "      Maximum Trials .................... 40",
            "      Quality Analysis .................. None",
            "      Specific Gravity .................. 1.00",
            "      Relative Kinematic Viscosity ...... 1.00",
            "      Relative Chemical Diffusivity ..... 1.00",
            "      Demand Multiplier ................. 1.00",
            "      Total Duration .................... 0.00 hrs",
            "      Reporting Criteria:",
            "         All Nodes",
            "         All Links",
            "   ",
            "  Analysis begun {date}",
            "",
            "   ",
            "  Hydraulic Status:",
            dashes(71),
            "     0:00: Balanced after {n} trials",
            "     0:00: Reservoir R is emptying",
            // The PRV starts open and is found active.
            "     0:00: PRV V1 active",
            "   ",
            "   ",
            "  Node Results:",
            dashes(56),
            "                  Elevation    Demand      Head  Pressure",
            "  Node                   ft       gpm        ft       psi",
            dashes(56),
            "  J1                  50.00      0.00      99.1     21.26",
            "  J2                  40.00    448.83      86.2     20.00",
            "  R                  100.00   -448.83     100.0      0.00  Reservoir",
            "   ",
            "   ",
            "  Link Results:",
            dashes(96),
            "                     Length  Diameter      Flow  Velocity  Headloss     State   Setting  F-Factor",
            "  Link                   ft        in       gpm       fps   /1000ft                              ",
            dashes(96),
            "  P1                1000.00     12.00    448.83    1.2732      0.93      open    100.00     0.037",
            "  V1                   0.00     12.00    448.83    1.2732     12.91    active     20.00     0.000  PRV",
            "   ",
            "  Analysis ended {date}",
            "",
        },
    });
    expect_lines(lines_of(run.report), 0, expected, run.report);
    // Without a page size the report has no page breaks.
    EXPECT_EQ(run.report.find('\f'), std::string::npos);
}

// --- A one-hour run: status log, limits, timed tables ----------------------

// R (200 ft) -> P0 -> J0 -> FCV V1 (1 cfs) -> J1 -> P1 -> tank T; the tank
// feeds J2 (0.1 cfs) through the equal pipes P2 and P3; a timer closes P3 at
// 1:00. Every pipe is 1000 ft, 12 in, C 100.
//   The FCV holds 1 cfs: P0 and P1 lose 0.93451 ft each and run at
//     1.27 fps. The tank (67.70275 ft across: 3600 ft2) takes 1 - 0.1 =
//     0.9 cfs and rises 0.9 ft in the hour, from 110.00 to 110.90 ft; its
//     pressure is 10 x 0.4333 = 4.33 and 10.9 x 0.4333 = 4.72 psi.
//   J1 = tank + 0.93451: 110.93 ft, 13.40 psi at 0:00; 111.83 ft, 13.79 psi
//     at 1:00. J0 = 200 - 0.93451 = 199.07 ft, so the FCV loses 88.13 ft,
//     then 87.23 ft.
//   P2 and P3 carry 0.05 cfs each (0.06 fps, 0.00364 ft per 1000 ft); after
//     P3 closes, P2 carries 0.1 cfs (0.13 fps, 0.01314 ft per 1000 ft).
//   J0 (199.07 - 150 = 49.07 ft, 21.26 psi) and J2 (about 57.7 ft, 25 psi)
//     are above the 20 psi limit and are left out.
const char *const HOUR = R"([TITLE]
Status and limits check

[JUNCTIONS]
 J0  150   0
 J1  80    0
 J2  52.3  0.1

[RESERVOIRS]
 R  200

[TANKS]
 T  100  10  0  30  67.70275  0

[PIPES]
 P0  R   J0  1000  12  100
 P1  J1  T   1000  12  100
 P2  T   J2  1000  12  100
 P3  T   J2  1000  12  100

[VALVES]
 V1  J0  J1  12  FCV  1

[CONTROLS]
 LINK P3 CLOSED AT TIME 1

[TIMES]
 DURATION 1:00

[REPORT]
 STATUS YES
 NODES ALL
 LINKS ALL
 Pressure BELOW 20
 State YES

[OPTIONS]
 UNITS CFS

[END]
)";

TEST(ReportGolden, HourRunLogsStatusAndHonoursTheLimits) {
    TempFiles files;
    RunOutput run = run_text(HOUR, files);
    ASSERT_EQ(run.code, 0) << run.report;
    std::vector<std::string> lines = lines_of(run.report);
    size_t from = find_line(lines, "      Total Duration .................... 1.00 hrs");
    ASSERT_LT(from, lines.size()) << run.report;
    const std::vector<std::string> node_head = {
        dashes(46),
        "                     Demand      Head  Pressure",
        "  Node                  cfs        ft       psi",
        dashes(46),
    };
    const std::vector<std::string> link_head = {
        dashes(56),
        "                       Flow  Velocity  Headloss     State",
        "  Link                  cfs       fps   /1000ft          ",
        dashes(56),
    };
    std::vector<std::string> expected = join({
        {
            "      Total Duration .................... 1.00 hrs",
            "      Reporting Criteria:",
            "         All Nodes",
            "         with Pressure below 20.00 psi",
            "         All Links",
            "   ",
            "  Analysis begun {date}",
            "",
            "   ",
            "  Hydraulic Status:",
            dashes(71),
            "     0:00: Balanced after {n} trials",
            "     0:00: Reservoir R is emptying",
            "     0:00: Tank T is filling at 10.00 ft",
            "   ",
            "     1:00: Pipe P3 changed by timer control",
            "     1:00: Balanced after {n} trials",
            "     1:00: Pipe P3 changed from open to closed",
            "   ",
            "   ",
            "  Node Results at 0:00 hrs:",
        },
        node_head,
        {
            "  J1                   0.00    110.93     13.40",
            "  R                   -1.00    200.00      0.00  Reservoir",
            "  T                    0.90    110.00      4.33  Tank",
            "   ",
            "   ",
            "  Link Results at 0:00 hrs:",
        },
        link_head,
        {
            "  P0                   1.00      1.27      0.93      open",
            "  P1                   1.00      1.27      0.93      open",
            "  P2                   0.05      0.06      0.00      open",
            "  P3                   0.05      0.06      0.00      open",
            "  V1                   1.00      1.27     88.13    active  FCV",
            "   ",
            "   ",
            "  Node Results at 1:00 hrs:",
        },
        node_head,
        {
            "  J1                   0.00    111.83     13.79",
            "  R                   -1.00    200.00      0.00  Reservoir",
            "  T                    0.90    110.90      4.72  Tank",
            "   ",
            "   ",
            "  Link Results at 1:00 hrs:",
        },
        link_head,
        {
            "  P0                   1.00      1.27      0.93      open",
            "  P1                   1.00      1.27      0.93      open",
            "  P2                   0.10      0.13      0.01      open",
            "  P3                   0.00      0.00      0.00    closed",
            "  V1                   1.00      1.27     87.23    active  FCV",
            "   ",
            "  Analysis ended {date}",
            "",
        },
    });
    expect_lines(lines, from, expected, run.report);
}

std::string hour_with(const std::string &report_lines) {
    std::string text = HOUR;
    text.insert(text.find("[OPTIONS]"), "[REPORT]\n" + report_lines + "\n");
    return text;
}

// The maximum of the two periods: J1 111.83 ft and 13.79 psi, the tank 0.90
// cfs, 110.90 ft, 4.72 psi; the FCV's larger loss 88.13 ft; P2's 0.10 cfs;
// P3's 0.05 cfs, below the flow limit of 0.08. A link open in one of the two
// periods, and the active FCV, count as open.
TEST(ReportGolden, MaximumStatisticWritesOneTableOfEach) {
    TempFiles files;
    std::string text = hour_with(" Flow ABOVE 0.08");
    text.insert(text.find("[OPTIONS]"), "[TIMES]\n STATISTIC MAXIMUM\n\n");
    RunOutput run = run_text(text, files);
    ASSERT_EQ(run.code, 0) << run.report;
    std::vector<std::string> lines = lines_of(run.report);
    size_t from = find_line(lines, "         All Links");
    ASSERT_LT(from, lines.size()) << run.report;
    std::vector<std::string> expected = {
        "         All Links",
        "         with Flow above 0.08 cfs",
        "   ",
        "  Analysis begun {date}",
        "",
        "   ",
        "  Hydraulic Status:",
        dashes(71),
        "     0:00: Balanced after {n} trials",
        "     0:00: Reservoir R is emptying",
        "     0:00: Tank T is filling at 10.00 ft",
        "   ",
        "     1:00: Pipe P3 changed by timer control",
        "     1:00: Balanced after {n} trials",
        "     1:00: Pipe P3 changed from open to closed",
        "   ",
        "   ",
        "  MAXIMUM Node Results:",
        dashes(46),
        "                     Demand      Head  Pressure",
        "  Node                  cfs        ft       psi",
        dashes(46),
        "  J1                   0.00    111.83     13.79",
        "  R                   -1.00    200.00      0.00  Reservoir",
        "  T                    0.90    110.90      4.72  Tank",
        "   ",
        "   ",
        "  MAXIMUM Link Results:",
        dashes(56),
        "                       Flow  Velocity  Headloss     State",
        "  Link                  cfs       fps   /1000ft          ",
        dashes(56),
        "  P0                   1.00      1.27      0.93      open",
        "  P1                   1.00      1.27      0.93      open",
        "  P2                   0.10      0.13      0.01      open",
        "  V1                   1.00      1.27     88.13      open  FCV",
        "   ",
        "  Analysis ended {date}",
        "",
    };
    expect_lines(lines, from, expected, run.report);
}

struct StatisticCase {
    const char *keyword;
    const char *node_title;
    const char *link_title;
};

class StatisticTitle : public ::testing::TestWithParam<StatisticCase> {};

TEST_P(StatisticTitle, NamesTheStatisticOnce) {
    const StatisticCase &c = GetParam();
    TempFiles files;
    std::string text = HOUR;
    text.insert(text.find("[OPTIONS]"), std::string("[TIMES]\n STATISTIC ") + c.keyword + "\n\n");
    RunOutput run = run_text(text, files);
    ASSERT_EQ(run.code, 0) << run.report;
    std::vector<std::string> lines = lines_of(run.report);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("  ") + c.node_title), 1) << run.report;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("  ") + c.link_title), 1) << run.report;
    EXPECT_EQ(run.report.find("Results at"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, StatisticTitle,
                         ::testing::Values(StatisticCase{"AVERAGE", "AVERAGE Node Results:", "AVERAGE Link Results:"},
                                           StatisticCase{"MINIMUM", "MINIMUM Node Results:", "MINIMUM Link Results:"},
                                           StatisticCase{"MAXIMUM", "MAXIMUM Node Results:", "MAXIMUM Link Results:"},
                                           StatisticCase{"RANGE", "DIFFERENTIAL Node Results:",
                                                         "DIFFERENTIAL Link Results:"}),
                         [](const ::testing::TestParamInfo<StatisticCase> &info) {
                             return std::string(info.param.keyword);
                         });

// The rows of the first table after the line `title` (up to its " " line).
std::vector<std::string> rows_after(const std::vector<std::string> &lines, const std::string &title) {
    std::vector<std::string> rows;
    size_t i = find_line(lines, title);
    for (i += 5; i < lines.size() && lines[i] != "   "; ++i) rows.push_back(lines[i]);
    return rows;
}

// Selected nodes and links, a precision of 0 and one that is negative (no
// decimals), and an elevation limit, which the table applies although the
// summary names only the limits of demand to quality.
TEST(ReportTables, SelectedObjectsPrecisionsAndLimits) {
    TempFiles files;
    RunOutput run = run_text(hour_with(" NODES J1 T J0\n LINKS V1 P2\n Head PRECISION 0\n Flow PRECISION -3\n"
                                 " Elevation ABOVE 90\n"),
                       files);
    ASSERT_EQ(run.code, 0) << run.report;
    std::vector<std::string> lines = lines_of(run.report);
    EXPECT_NE(find_line(lines, "         Selected Nodes"), lines.size()) << run.report;
    EXPECT_NE(find_line(lines, "         Selected Links"), lines.size()) << run.report;
    EXPECT_EQ(run.report.find("with Elevation"), std::string::npos);
    // J1 (80 ft) is below the elevation limit, J0 above the pressure limit.
    EXPECT_EQ(rows_after(lines, "  Node Results at 1:00 hrs:"),
              (std::vector<std::string>{"  T                    0.90       111      4.72  Tank"}));
    EXPECT_EQ(rows_after(lines, "  Link Results at 1:00 hrs:"),
              (std::vector<std::string>{"  P2                      0      0.13      0.01      open",
                                        "  V1                      1      1.27     87.23    active  FCV"}));
}

TEST(ReportTables, NothingWithoutObjectsOrFields) {
    TempFiles files;
    for (const char *lines : {" NODES NONE\n LINKS NONE\n",
                              " NODES ALL\n LINKS ALL\n Demand NO\n Head NO\n Pressure NO\n Flow NO\n"
                              " Velocity NO\n Headloss NO\n State NO\n"}) {
        SCOPED_TRACE(lines);
        RunOutput run = run_text(hour_with(lines), files);
        ASSERT_EQ(run.code, 0) << run.report;
        EXPECT_EQ(run.report.find("Results"), std::string::npos) << run.report;
        EXPECT_NE(run.report.find("  Analysis ended"), std::string::npos);
    }
}

// --- Pages ------------------------------------------------------------------

// A chain of 13 junctions without demand from a reservoir at 100 ft; the
// junction Ji stands at 4 i + 3 ft, so its pressure is (97 - 4 i) x 0.4333
// psi: 40.30, 38.56, ..., 19.50. With 20 lines a page the banner ends on line
// 9 and "Analysis begun" takes line 10: ten lines are left, fewer than a
// table may start with, so they are filled with blank lines and the table
// starts on page 2 (its blank on line 4, the title on 5, the heading on 6 to
// 9, rows on 10 to 20). J12 finds the page full: the table goes on under a
// "(continued)" heading on page 3.
std::string chain_network() {
    std::ostringstream s;
    s << "[TITLE]\nPaging check\n\n[JUNCTIONS]\n";
    for (int i = 1; i <= 13; ++i) s << " J" << i << " " << 4 * i + 3 << " 0\n";
    s << "\n[RESERVOIRS]\n R 100\n\n[PIPES]\n P1 R J1 1000 12 100\n";
    for (int i = 2; i <= 13; ++i) s << " P" << i << " J" << i - 1 << " J" << i << " 1000 12 100\n";
    s << "\n[REPORT]\n PAGESIZE 20\n SUMMARY NO\n NODES ALL\n Elevation YES\n Demand NO\n Head NO\n"
         " Flow NO\n Velocity NO\n Headloss NO\n\n[END]\n";
    return s.str();
}

TEST(ReportGolden, FullPagesGetBlankFillAPageHeaderAndAContinuedHeading) {
    TempFiles files;
    RunOutput run = run_text(chain_network(), files);
    ASSERT_EQ(run.code, 0) << run.report;
    // "%60.60s" of the title "Paging check " (13 characters).
    const std::string title = std::string(47, ' ') + "Paging check ";
    const std::vector<std::string> heading = {
        dashes(36),
        "                  Elevation  Pressure",
        "  Node                   ft       psi",
        dashes(36),
    };
    std::vector<std::string> expected = join({
        {"  Page 1                                    {date}", ""},
        BANNER,
        {"  Analysis begun {date}", ""},
        std::vector<std::string>(10, "  "),
        {"\f", "  Page 2    " + title, "", "   ", "  Node Results:"},
        heading,
        {
            "  J1                   7.00     40.30",
            "  J2                  11.00     38.56",
            "  J3                  15.00     36.83",
            "  J4                  19.00     35.10",
            "  J5                  23.00     33.36",
            "  J6                  27.00     31.63",
            "  J7                  31.00     29.90",
            "  J8                  35.00     28.16",
            "  J9                  39.00     26.43",
            "  J10                 43.00     24.70",
            "  J11                 47.00     22.96",
        },
        {"\f", "  Page 3    " + title, "", "   ", "  Node Results: (continued)"},
        heading,
        {
            "  J12                 51.00     21.23",
            "  J13                 55.00     19.50",
            "  R                  100.00      0.00  Reservoir",
            "   ",
            "  Analysis ended {date}",
            "",
        },
    });
    expect_lines(lines_of(run.report), 0, expected, run.report);
}

// --- Energy -----------------------------------------------------------------

// A pump lifts 1 cfs from a reservoir to a junction; its one-point curve
// passes through (1 cfs, 50 ft), so it adds exactly 50 ft. One steady
// solution counts as one hour on line at 75 % efficiency:
//   power = 50 ft x 1 cfs / 8.814 / 0.75 x 0.7457 = 5.64 kW;
//   energy per volume = 5.64027 kWh for each cfs-hour, that is for 3600 ft3
//     = 0.026930 Mgal: 209.44 kWh/Mgal;
//   cost per day = 0.1 x 5.64027 x 24 = 13.54; demand charge 2 x 5.64027 =
//     11.28; total 24.82.
// The pump's table row has no velocity and a head loss of -50 ft.
const char *const PUMPED = R"([TITLE]
Energy check

[JUNCTIONS]
 J1  100  1

[RESERVOIRS]
 R  100

[PUMPS]
 PU1  R  J1  HEAD C1

[CURVES]
 C1  1  50

[ENERGY]
 GLOBAL EFFIC 75
 GLOBAL PRICE 0.1
 DEMAND CHARGE 2

[REPORT]
 ENERGY YES
 LINKS ALL
 SUMMARY NO

[OPTIONS]
 UNITS CFS

[END]
)";

TEST(ReportGolden, EnergyTableOfAPumpAtItsDesignPoint) {
    TempFiles files;
    RunOutput run = run_text(PUMPED, files);
    ASSERT_EQ(run.code, 0) << run.report;
    std::vector<std::string> lines = lines_of(run.report);
    size_t from = static_cast<size_t>(
        std::find_if(lines.begin(), lines.end(),
                     [](const std::string &l) { return l.rfind("  Analysis begun", 0) == 0; }) -
        lines.begin());
    ASSERT_LT(from, lines.size()) << run.report;
    std::vector<std::string> expected = {
        "  Analysis begun {date}",
        "",
        "   ",
        "   ",
        "  Energy Usage:",
        dashes(64),
        "             Usage   Avg.     Kw-hr      Avg.      Peak      Cost",
        "  Pump      Factor Effic.     /Mgal        Kw        Kw      /day",
        dashes(64),
        "  PU1       100.00  75.00    209.44      5.64      5.64     13.54",
        dashes(64),
        "                                         Demand Charge:     11.28",
        "                                         Total Cost:        24.82",
        "   ",
        "   ",
        "  Link Results:",
        dashes(46),
        "                       Flow  Velocity  Headloss",
        "  Link                  cfs       fps   /1000ft",
        dashes(46),
        "  PU1                  1.00      0.00    -50.00  Pump",
        "   ",
        "  Analysis ended {date}",
        "",
    };
    expect_lines(lines, from, expected, run.report);
}

TEST(ReportTables, EnergyUnitsFollowTheUnitSystem) {
    TempFiles files;
    for (const auto &[units, heading] :
         {std::pair<std::string, std::string>{"CFS", "  Pump      Factor Effic.     /Mgal        Kw        Kw      /day"},
          {"LPS", "  Pump      Factor Effic.       /m3        Kw        Kw      /day"}}) {
        std::string text = PUMPED;
        text.replace(text.find("UNITS CFS"), 9, "UNITS " + units);
        RunOutput run = run_text(text, files);
        ASSERT_EQ(run.code, 0) << run.report;
        std::vector<std::string> lines = lines_of(run.report);
        EXPECT_NE(find_line(lines, heading), lines.size()) << run.report;
    }
}

// --- Warnings in the status log ---------------------------------------------

// A reservoir at 100 ft feeds J1 (elevation 90) through 1000 ft of 6 in pipe,
// C 100. J1 draws 0.2 cfs, five times as much at 20:00 and at 22:00.
//   Loss 4.727 L q^1.852 / (C^1.852 D^4.871): at 0.2 cfs 27.33 x 0.2^1.852
//   = 1.39 ft, J1 at 98.6 ft (8.6 ft of pressure); at 1 cfs
//   4727 / (5058.2 x 0.5^4.871) = 27.33 ft, J1 at 72.7 ft, 17.3 ft below
//   its elevation: negative pressure at 20:00 and 22:00 only.
const char *const LOW_AT_NIGHT = R"([JUNCTIONS]
 J1  90  0.2  EVE

[RESERVOIRS]
 R  100

[PIPES]
 P1  R  J1  1000  6  100

[PATTERNS]
 EVE  1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 5 1 5 1

[TIMES]
 DURATION 23:00

[REPORT]
 STATUS YES
 SUMMARY NO

[OPTIONS]
 UNITS CFS
[END]
)";

// Each warning is one line of the log, written at its time; the run's code
// and the results file's warning flag are still the warning's, and the
// toolkit still has the warning texts.
TEST(StatusLog, WritesEachWarningOnceAtItsTime) {
    TempFiles files;
    RunOutput run = run_text(LOW_AT_NIGHT, files);
    EXPECT_EQ(run.code, 6) << run.report;
    std::vector<std::string> warnings;
    for (const std::string &line : lines_of(run.report))
        if (line.find("WARNING") != std::string::npos) warnings.push_back(line);
    const std::vector<std::string> expected = {
        "  WARNING: Negative pressures at 20:00 hrs.",
        "  WARNING: Negative pressures at 22:00 hrs.",
    };
    EXPECT_EQ(warnings, expected) << run.report;
    // The warning follows the status lines of its time, and the next time
    // comes straight after it.
    std::vector<std::string> lines = lines_of(run.report);
    size_t at = find_line(lines, expected[0]);
    ASSERT_TRUE(at >= 2 && at + 1 < lines.size()) << run.report;
    const std::vector<std::string> around = {
        "    20:00: Balanced after {n} trials",
        "   ",
        "  WARNING: Negative pressures at 20:00 hrs.",
        "    21:00: Balanced after {n} trials",
    };
    for (size_t i = 0; i < around.size(); ++i)
        EXPECT_TRUE(line_matches(around[i], lines[at - 2 + i])) << around[i] << "\n" << run.report;
    ResultsFile results = read_results(run.results);
    ASSERT_TRUE(results.ok) << results.problem;
    EXPECT_EQ(results.warning_flag, 6);

    const char *const texts[] = {
        "WARNING: System hydraulically unbalanced.", "WARNING: System may be hydraulically unstable.",
        "WARNING: System disconnected.",            "WARNING: Pumps cannot deliver enough flow or head.",
        "WARNING: Valves cannot deliver enough flow.", "WARNING: System has negative pressures.",
    };
    for (int code = 1; code <= 6; ++code) {
        char text[80] = {};
        EXPECT_EQ(AQerrortext(code, text, 79), 0) << code;
        EXPECT_STREQ(text, texts[code - 1]) << code;
    }
}

// --- Quality columns --------------------------------------------------------

struct QualityCase {
    const char *option;
    const char *name;   // the column heading, ten characters wide
    const char *units;
};

class QualityColumn : public ::testing::TestWithParam<QualityCase> {};

// The quality column is headed by the chemical's name and units; the table
// heading is written into a scratch file in place of the report.
TEST_P(QualityColumn, IsHeadedByTheConstituent) {
    const QualityCase &c = GetParam();
    std::string text = HOUR;
    text.insert(text.find("[OPTIONS]"), std::string("[OPTIONS]\n QUALITY ") + c.option + "\n\n");
    aq_test::ScopedOpen opened(text);
    ASSERT_EQ(opened.result.code, 0);
    aq::Project &p = aq::the_project();
    ASSERT_TRUE(p.rpt_opt.fields[aq::F_QUALITY].enabled);
    FILE *scratch = std::tmpfile();
    ASSERT_NE(scratch, nullptr);
    FILE *report = p.report.file;
    p.report.file = scratch;
    aq::rpt_table_header(p, aq::TABLE_NODES, false, 3600);
    p.report.file = report;
    std::rewind(scratch);
    std::string written;
    for (int ch; (ch = std::fgetc(scratch)) != EOF;) written += static_cast<char>(ch);
    std::fclose(scratch);
    expect_lines(lines_of(written), 0,
                 {"", "   ", "  Node Results at 1:00 hrs:", dashes(56),
                  std::string("                     Demand      Head  Pressure") + c.name,
                  std::string("  Node                  cfs        ft       psi") + c.units, dashes(56)},
                 written);
}

INSTANTIATE_TEST_SUITE_P(Cases, QualityColumn,
                         ::testing::Values(QualityCase{"Chlorine mg/L", "  Chlorine", "      mg/L"},
                                           QualityCase{"AGE", "       AGE", "       hrs"},
                                           QualityCase{"TRACE R", "    % from", "         R"}),
                         [](const ::testing::TestParamInfo<QualityCase> &info) {
                             std::string option = info.param.option;
                             return option.substr(0, option.find(' '));
                         });

// --- A day with every field -------------------------------------------------

// The day network with a report section added.
std::string day_with_report(const std::string &report_lines) {
    std::string text = read_text(DAY);
    size_t end = text.rfind("[END]");
    if (end == std::string::npos) end = text.size();
    return text.substr(0, end) + "[REPORT]\n" + report_lines + "\n[END]\n";
}

const char *const EVERY_FIELD =
    " STATUS FULL\n ENERGY YES\n NODES ALL\n LINKS ALL\n Elevation YES\n Demand YES\n Head YES\n"
    " Pressure YES\n Length YES\n Diameter YES\n Flow YES\n Velocity YES\n Headloss YES\n State YES\n"
    " Setting YES\n Reaction YES\n F-Factor PRECISION 4\n";

std::string trim(const std::string &s) {
    size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

std::vector<std::string> words(const std::string &s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// One report text line with where it stands: its page and the number of
// lines already on that page when it was written (the page counter).
struct Placed {
    std::string text;  // without the two-blank margin
    int page = 1;
    int before = 0;
};

// Splits a report into its text lines and checks the page frame: page 1
// starts with "  Page 1", every later page with a form feed line and its
// "  Page n" header naming the title; a page is broken exactly when it is
// full, and no line is written on a full page.
std::vector<Placed> place_lines(const std::string &report, int page_size, const std::string &title) {
    std::vector<std::string> lines = lines_of(report);
    std::vector<Placed> out;
    EXPECT_EQ(lines[0].rfind("  Page 1    ", 0), 0u);
    EXPECT_EQ(lines[1], "");
    int page = 1, counter = 2;
    for (size_t i = 2; i < lines.size(); ++i) {
        const std::string &l = lines[i];
        if (l == "\f") {
            ++page;
            char header[128];
            std::snprintf(header, sizeof header, "  Page %d    %60.60s", page, title.c_str());
            EXPECT_EQ(lines[i + 1], header);
            EXPECT_EQ(lines[i + 2], "");
            EXPECT_EQ(counter, page_size) << "page " << page - 1 << " was broken before it was full";
            counter = 3;
            i += 2;
            continue;
        }
        if (i + 1 == lines.size() && l.empty()) break;
        EXPECT_EQ(l.rfind("  ", 0), 0u) << "line " << i + 1 << " [" << l << "]";
        if (page_size > 0) {
            EXPECT_LT(counter, page_size) << "line " << i + 1 << " on a full page";
        }
        out.push_back({l.size() >= 2 ? l.substr(2) : l, page, counter});
        ++counter;
        // The date text ends in a line feed of its own.
        if (l.rfind("  Analysis begun ", 0) == 0 || l.rfind("  Analysis ended ", 0) == 0) {
            ++i;
            if (i < lines.size()) {
                EXPECT_EQ(lines[i], "");
            }
        }
    }
    return out;
}

class FullDay : public ::testing::TestWithParam<int> {};

TEST_P(FullDay, ReportIsWellFormed) {
    const int page_size = GetParam();
    TempFiles files;
    std::string report_lines = EVERY_FIELD;
    if (page_size > 0) report_lines += " PAGESIZE " + std::to_string(page_size) + "\n";
    RunOutput run = run_text(day_with_report(report_lines), files);
    ASSERT_LE(run.code, 6) << run.report;
    ResultsFile results = read_results(run.results);
    ASSERT_TRUE(results.ok) << results.problem;
    ASSERT_EQ(results.periods.size(), 25u);

    if (page_size == 0) {
        EXPECT_EQ(run.report.find('\f'), std::string::npos);
    }
    const std::string title = "A day of a pumped supply with two tanks (cubic feet per second) ";
    std::vector<Placed> lines = place_lines(run.report, page_size, title);
    ASSERT_FALSE(lines.empty());
    if (page_size > 0) {
        EXPECT_GT(lines.back().page, 3);
    }

    auto is_rule = [](const std::string &s, size_t n) { return s == std::string(n, '-'); };
    const std::vector<std::string> node_names = {"Elevation", "Demand", "Head", "Pressure"};
    const std::vector<std::string> node_units = {"Node", "ft", "cfs", "ft", "psi"};
    const std::vector<std::string> link_names = {"Length", "Diameter", "Flow", "Velocity", "Headloss",
                                                 "State", "Setting", "Reaction", "F-Factor"};
    const std::vector<std::string> link_units = {"Link", "ft", "in", "cfs", "fps", "/1000ft"};
    const std::vector<std::string> node_ids = {"J1", "J2", "J3", "J4", "LAKE", "TA", "TB"};
    const std::vector<std::string> link_ids = {"P1", "P2", "P3", "P4", "P5", "P6", "PU1"};

    int status_headings = 0, energy_headings = 0, continued_headings = 0, trial_lines = 0;
    int node_period = -1, link_period = -1;
    std::vector<std::string> node_rows, link_rows;
    // Checks the rows of one period's table against the results file.
    auto check_node_rows = [&](int period) {
        ASSERT_EQ(node_rows.size(), node_ids.size()) << "node table of period " << period;
        const aq_test::ResultPeriod &r = results.periods[static_cast<size_t>(period)];
        for (size_t i = 0; i < node_rows.size(); ++i) {
            const std::string &row = node_rows[i];
            int n = static_cast<int>(i) + 1;
            EXPECT_EQ(trim(row.substr(0, 15)), node_ids[i]);
            ASSERT_GE(row.size(), 55u);
            const double expected[] = {results.elevation[n], r.demand[n], r.head[n], r.pressure[n]};
            for (int f = 0; f < 4; ++f)
                EXPECT_NEAR(std::stod(row.substr(15 + 10 * f, 10)), expected[f], 0.0051) << row;
            std::string suffix = row.substr(55);
            EXPECT_EQ(suffix, i < 4 ? "" : i == 4 ? "  Reservoir" : "  Tank") << row;
        }
        node_rows.clear();
    };
    auto check_link_rows = [&](int period) {
        ASSERT_EQ(link_rows.size(), link_ids.size()) << "link table of period " << period;
        const aq_test::ResultPeriod &r = results.periods[static_cast<size_t>(period)];
        for (size_t i = 0; i < link_rows.size(); ++i) {
            const std::string &row = link_rows[i];
            int k = static_cast<int>(i) + 1;
            EXPECT_EQ(trim(row.substr(0, 15)), link_ids[i]);
            ASSERT_GE(row.size(), 105u);
            const double expected[] = {results.length[k], results.diameter[k], r.flow[k], r.velocity[k],
                                       r.headloss[k]};
            for (int f = 0; f < 5; ++f)
                EXPECT_NEAR(std::stod(row.substr(15 + 10 * f, 10)), expected[f], 0.0051) << row;
            std::string state = trim(row.substr(65, 10));
            EXPECT_EQ(state, r.state[k] <= 2 ? "closed" : r.state[k] == 4 ? "active" : "open") << row;
            EXPECT_NEAR(std::stod(row.substr(75, 10)), r.setting[k], 0.0051) << row;
            EXPECT_NEAR(std::stod(row.substr(85, 10)), r.reaction[k], 0.0051) << row;
            // F-Factor with four decimals.
            std::string friction = row.substr(95, 10);
            EXPECT_EQ(friction.size() - friction.find('.') - 1, 4u) << row;
            EXPECT_NEAR(std::stod(friction), r.friction[k], 0.000051) << row;
            EXPECT_EQ(row.substr(105), i == 6 ? "  Pump" : "") << row;
        }
        link_rows.clear();
    };

    std::vector<std::string> *rows = nullptr;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Placed &l = lines[i];
        const std::string &t = l.text;
        bool continued = t.size() > 12 && t.substr(t.size() - 12) == " (continued)";
        std::string bare = continued ? t.substr(0, t.size() - 12) : t;
        bool heading = bare == "Hydraulic Status:" || bare == "Energy Usage:" ||
                       bare.rfind("Node Results", 0) == 0 || bare.rfind("Link Results", 0) == 0;
        if (heading) {
            ASSERT_GE(i, 1u);
            if (continued) ++continued_headings;
            const Placed &blank = lines[i - 1];
            EXPECT_EQ(blank.text, " ") << t;
            if (page_size > 0) {
                // A heading starts with enough lines left, or at the top of
                // a page; a continued one only at the top of a page.
                if (continued) {
                    EXPECT_EQ(blank.before, 3) << t << " on page " << l.page;
                } else {
                    EXPECT_TRUE(page_size - blank.before >= aq::TABLE_MIN_LINES || blank.before == 3)
                        << t << " on page " << l.page << " after line " << blank.before;
                }
            }
        }
        if (bare == "Hydraulic Status:") {
            ++status_headings;
            EXPECT_FALSE(continued);
            EXPECT_TRUE(is_rule(lines[i + 1].text, 71));
            rows = nullptr;
            continue;
        }
        if (bare == "Energy Usage:") {
            ++energy_headings;
            EXPECT_TRUE(is_rule(lines[i + 1].text, 64));
            EXPECT_TRUE(is_rule(lines[i + 4].text, 64));
            // One pump: its row, the rule and the costs.
            const std::string &row = lines[i + 5].text;
            EXPECT_EQ(row.substr(0, 10), "PU1       ");
            std::vector<std::string> v = words(row.substr(10));
            ASSERT_EQ(v.size(), 6u) << row;
            ASSERT_EQ(results.energy.size(), 1u);
            const aq_test::PumpEnergy &e = results.energy[0];
            const double values[] = {e.utilisation, e.efficiency, e.energy_per_volume, e.average_kw, e.peak_kw,
                                     e.cost_per_day};
            for (int f = 0; f < 6; ++f) EXPECT_NEAR(std::stod(v[static_cast<size_t>(f)]), values[f], 0.0051) << row;
            EXPECT_TRUE(is_rule(lines[i + 6].text, 64));
            std::vector<std::string> charge = words(lines[i + 7].text), total = words(lines[i + 8].text);
            ASSERT_EQ(charge.size(), 3u);
            ASSERT_EQ(total.size(), 3u);
            EXPECT_EQ(lines[i + 7].text.substr(0, 39), std::string(38, ' ') + " ");
            EXPECT_NEAR(std::stod(charge[2]), results.demand_charge, 0.0051);
            EXPECT_NEAR(std::stod(total[2]), std::stod(v[5]) + std::stod(charge[2]), 0.0101);
            rows = nullptr;
            continue;
        }
        bool node_table = bare.rfind("Node Results at ", 0) == 0, link_table = bare.rfind("Link Results at ", 0) == 0;
        if (node_table || link_table) {
            // The period named by the title, in order.
            std::string clock = bare.substr(16, bare.size() - 16 - 5);
            int hour = std::stoi(clock.substr(0, clock.find(':')));
            EXPECT_EQ(clock.substr(clock.find(':')), ":00") << t;
            EXPECT_EQ(bare.substr(bare.size() - 5), " hrs:") << t;
            int &period = node_table ? node_period : link_period;
            if (!continued) {
                if (node_table && node_period >= 0) check_node_rows(node_period);
                if (link_table && link_period >= 0) check_link_rows(link_period);
                EXPECT_EQ(hour, period + 1) << t;
                period = hour;
            } else {
                EXPECT_EQ(hour, period) << t;
            }
            const std::vector<std::string> &names = node_table ? node_names : link_names;
            const std::vector<std::string> &units = node_table ? node_units : link_units;
            size_t width = 15 + 10 * names.size();
            EXPECT_TRUE(is_rule(lines[i + 1].text, width + 1)) << lines[i + 1].text;
            EXPECT_EQ(lines[i + 2].text.size(), width);
            EXPECT_EQ(words(lines[i + 2].text), names);
            EXPECT_EQ(lines[i + 3].text.size(), width);
            EXPECT_EQ(words(lines[i + 3].text), units);
            EXPECT_TRUE(is_rule(lines[i + 4].text, width + 1));
            rows = node_table ? &node_rows : &link_rows;
            i += 4;
            continue;
        }
        if (t.rfind("         Trial ", 0) == 0) ++trial_lines;
        if (rows) {
            if (t == " ") {
                rows = nullptr;
                continue;
            }
            rows->push_back(t);
        }
    }
    if (node_period >= 0) check_node_rows(node_period);
    if (link_period >= 0) check_link_rows(link_period);
    EXPECT_EQ(status_headings, 1);
    EXPECT_EQ(energy_headings, 1);
    EXPECT_EQ(node_period, 24);
    EXPECT_EQ(link_period, 24);
    EXPECT_GT(trial_lines, 0);
    // Fifteen lines a page hold six rows of a table: the rest go on under a
    // continued heading.
    if (page_size == 15) {
        EXPECT_EQ(continued_headings, 2 * 25);
    }
}

INSTANTIATE_TEST_SUITE_P(PageSizes, FullDay, ::testing::Values(0, 15, 23, 60),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return "Lines" + std::to_string(info.param);
                         });

// --- The secondary report file ----------------------------------------------

TEST(ReportFile, SecondaryFileGetsBannerSummaryAndTables) {
    TempFiles files;
    const std::string &secondary = files.add(aq_test::temp_file(".rpt"));
    RunOutput run = run_text(hour_with(" FILE " + secondary + "\n"), files);
    ASSERT_EQ(run.code, 0) << run.report;
    std::string second = read_text(secondary);
    // The primary report keeps the status log and no table.
    EXPECT_NE(run.report.find("Hydraulic Status:"), std::string::npos);
    EXPECT_EQ(run.report.find("Results"), std::string::npos) << run.report;
    EXPECT_NE(run.report.find("  Analysis ended"), std::string::npos);
    // The secondary one starts with its own banner and summary.
    std::vector<std::string> lines = lines_of(second);
    ASSERT_GT(lines.size(), 12u);
    EXPECT_TRUE(line_matches("  Page 1                                    {date}", lines[0])) << lines[0];
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 9), BANNER);
    EXPECT_EQ(lines[9], "  Status and limits check ");
    EXPECT_NE(find_line(lines, "         with Pressure below 20.00 psi"), lines.size());
    EXPECT_EQ(second.find("Hydraulic Status:"), std::string::npos);
    EXPECT_EQ(rows_after(lines, "  Node Results at 1:00 hrs:"),
              (std::vector<std::string>{"  J1                   0.00    111.83     13.79",
                                        "  R                   -1.00    200.00      0.00  Reservoir",
                                        "  T                    0.90    110.90      4.72  Tank"}));
    EXPECT_EQ(lines.back(), "   ");
}

enum class Clash { Input, Results, Hydraulics };

class SecondaryClash : public ::testing::TestWithParam<Clash> {};

// A secondary report file named as a file of the project sends the tables to
// the report, and the named file keeps what it holds. The input is named in
// capitals: file names are compared without regard to case.
TEST_P(SecondaryClash, SendsTheTablesToTheReportAndSparesTheFile) {
    const Clash clash = GetParam();
    TempFiles files;
    const std::string &input = files.add(aq_test::temp_file(".inp"));
    const std::string &results = files.add(aq_test::temp_file(".out"));
    const std::string &hydraulics = files.add(aq_test::temp_file(".hyd"));
    const std::string &report = files.add(aq_test::temp_file(".rpt"));
    std::string named = clash == Clash::Input ? input : clash == Clash::Results ? results : hydraulics;
    if (clash == Clash::Input)
        std::transform(named.begin(), named.end(), named.begin(), [](unsigned char c) { return std::toupper(c); });
    std::string text = hour_with(" FILE " + named + "\n");
    if (clash == Clash::Hydraulics)
        text.insert(text.find("[OPTIONS]") + 10, " HYDRAULICS SAVE " + hydraulics + "\n");
    std::ofstream(input, std::ios::binary) << text;
    int code = AQrunall(input.c_str(), report.c_str(), results.c_str(), nullptr);
    std::string written = read_text(report);
    ASSERT_EQ(code, 0) << written;
    EXPECT_EQ(rows_after(lines_of(written), "  Node Results at 0:00 hrs:"),
              (std::vector<std::string>{"  J1                   0.00    110.93     13.40",
                                        "  R                   -1.00    200.00      0.00  Reservoir",
                                        "  T                    0.90    110.00      4.33  Tank"}));
    if (clash == Clash::Input) {
        EXPECT_FALSE(std::filesystem::exists(named));
    }
    EXPECT_EQ(read_text(input), text);
    ResultsFile saved = read_results(results);
    EXPECT_TRUE(saved.ok) << saved.problem;
    if (clash == Clash::Hydraulics) {
        EXPECT_TRUE(aq_test::read_hydraulics(hydraulics).ok);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SecondaryClash, ::testing::Values(Clash::Input, Clash::Results, Clash::Hydraulics),
                         [](const ::testing::TestParamInfo<Clash> &info) {
                             return std::string(info.param == Clash::Input     ? "Input"
                                                : info.param == Clash::Results ? "Results"
                                                                               : "Hydraulics");
                         });

TEST(ReportFile, SecondaryThatCannotBeOpenedIsError303) {
    TempFiles files;
    std::string missing = aq_test::temp_file("_none") + "/tables.rpt";
    RunOutput run = run_text(hour_with(" FILE " + missing + "\n"), files);
    EXPECT_EQ(run.code, 303);
    std::vector<std::string> lines = lines_of(run.report);
    EXPECT_NE(find_line(lines, "  File Error 303: cannot open report file."), lines.size()) << run.report;
    EXPECT_EQ(run.report.find("Results"), std::string::npos);
    // The results were saved before the report was asked for.
    EXPECT_TRUE(read_results(run.results).ok);
}

// --- Report files that cannot be written --------------------------------------

bool have_full_device() {
    FILE *f = std::fopen("/dev/full", "w");
    if (!f) return false;
    std::fclose(f);
    return true;
}

struct FullCase {
    const char *name;
    bool primary_full;  // the report itself goes to /dev/full, else the secondary file
};

class FullReport : public ::testing::TestWithParam<FullCase> {};

TEST_P(FullReport, GivesError309OnTheConsoleAndKeepsTheResults) {
    if (!have_full_device()) GTEST_SKIP() << "no /dev/full";
    const FullCase &c = GetParam();
    TempFiles files;
    const std::string input = files.write(read_text(DAY).substr(0, read_text(DAY).rfind("[END]")) +
                                          "[REPORT]\n NODES ALL\n LINKS ALL\n STATUS FULL\n" +
                                          (c.primary_full ? "" : " FILE /dev/full\n") + "\n[END]\n");
    const std::string &report = files.add(aq_test::temp_file(".rpt"));
    const std::string &results = files.add(aq_test::temp_file(".out"));
    testing::internal::CaptureStdout();
    int code = AQrunall(input.c_str(), c.primary_full ? "/dev/full" : report.c_str(), results.c_str(), nullptr);
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 309);
    const std::string message = "\n  File Error 309: cannot save results to report file.";
    size_t at = console.find(message);
    EXPECT_NE(at, std::string::npos) << console;
    EXPECT_EQ(console.find(message, at + 1), std::string::npos) << "reported twice:" << console;
    ResultsFile saved = read_results(results);
    EXPECT_TRUE(saved.ok) << saved.problem;
    EXPECT_EQ(saved.periods.size(), 25u);
    if (!c.primary_full) {
        EXPECT_NE(read_text(report).find("  Analysis ended"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FullReport,
                         ::testing::Values(FullCase{"Report", true}, FullCase{"SecondaryFile", false}),
                         [](const ::testing::TestParamInfo<FullCase> &info) { return std::string(info.param.name); });

// A report written again from the toolkit after a run: the tables a second
// time, and still 106 before any results were saved.
TEST(ReportFile, WriteReportFromTheToolkit) {
    TempFiles files;
    const std::string &input = files.write(HOUR);
    const std::string &report = files.add(aq_test::temp_file(".rpt"));
    ASSERT_EQ(AQopen(input.c_str(), report.c_str(), ""), 0);
    EXPECT_EQ(AQwritereport(), 106);
    ASSERT_EQ(AQfullhyd(), 0);
    ASSERT_EQ(AQfullqual(), 0);
    EXPECT_EQ(AQwritereport(), 0);
    EXPECT_EQ(AQwritereport(), 0);
    AQclose();
    std::vector<std::string> lines = lines_of(read_text(report));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "  Node Results at 1:00 hrs:"), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "  Link Results at 0:00 hrs:"), 2);
}

}  // namespace
