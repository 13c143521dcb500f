// The input file frame: tokens, keywords, numbers, times, section headers,
// long lines, the error messages with their echo lines and the 10-error stop.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "aquora2.h"
#include "support/inp_fixture.h"
#include "input_frame.h"
#include "project.h"
#include "text_format.h"

using namespace aq;

namespace {

// Tokenizes one line and copies each view into its own string, since a string_view owns no
// characters and the result has to outlive the text it was cut from.
std::vector<std::string> tokens_of(const std::string &line) {
    std::vector<std::string_view> views;
    tokenize_line(line, views);
    return {views.begin(), views.end()};
}

// Opens an input text through the toolkit and keeps the report's lines.
struct OpenResult {
    // What AQopen returned: 0 after a clean open, 200 when the input held errors that were
    // reported one by one, or the specific code when the open was refused for another reason.
    int code = 0;
    std::vector<std::string> report;  // every line of the report file
    std::string text;                 // the whole report

    // The report lines after the banner, up to the final error message.
    bool has_line(const std::string &line) const {
        // Compares whole lines, so an expected line must carry the report's two-blank indentation
        // and any trailing blank, as in "  Test network ".
        for (const auto &l : report)
            if (l == line) return true;
        return false;
    }
    // Searching backwards from position 0 can match at the start of the line and nowhere else,
    // which makes rfind a starts-with test. It suits lines whose tail varies, such as an ID or a
    // time.
    int count_prefix(const std::string &prefix) const {
        int n = 0;
        for (const auto &l : report)
            if (l.rfind(prefix, 0) == 0) n++;
        return n;
    }
};

std::string temp_path(const std::string &name) { return aq_test::temp_file("_" + name); }

// Writes the input to a file, opens it and reads the report back. With keep_open the project stays
// open for toolkit queries and the_project(), and the caller must then call AQclose itself. The
// report is in that case read before the close, so tests that check report lines use the default.
OpenResult open_text(const std::string &input, bool keep_open = false) {
    std::string inp = temp_path("net.inp"), rpt = temp_path("net.rpt");
    {
        // Binary mode passes CR, LF and NUL bytes through unchanged. The enclosing block closes
        // the stream, so the text is flushed to disk before AQopen reads it.
        std::ofstream f(inp, std::ios::binary);
        f << input;
    }
    OpenResult r;
    r.code = AQopen(inp.c_str(), rpt.c_str(), "");
    // Runs after a failed open as well, and before the report is read, so that lines written on
    // closing are included.
    if (!keep_open) AQclose();
    std::ifstream f(rpt, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    r.text = ss.str();
    std::string line;
    // Empty report lines are kept as empty strings, while the newline that ends the last line adds
    // no extra entry. The exact report comparison relies on both.
    std::istringstream lines(r.text);
    while (std::getline(lines, line)) r.report.push_back(line);
    return r;
}

// A network that opens without error, to which test lines are added.
const std::string minimal_net =
    "[JUNCTIONS]\nJ1 10 1\nJ2 12 1\n"
    "[RESERVOIRS]\nR1 100\n"
    "[PIPES]\nP1 R1 J1 1000 12 100\nP2 J1 J2 1000 12 100\n";

}  // namespace

// Blanks, tabs and line ends separate tokens, and a semicolon starts a comment. A quote groups
// characters when it begins a token: a"b" keeps its quotes as one token, whereas "a"b ends at the
// closing quote and b becomes the next token. A pair of quotes with nothing between them still
// yields an empty token.
TEST(Tokenizer, SplitsLinesIntoTokens) {
    struct Case {
        std::string line;
        std::vector<std::string> tokens;
    } cases[] = {
        {"J1 100 5", {"J1", "100", "5"}},
        {"  J1\t100\r\n", {"J1", "100"}},
        {"J1 100 ; a comment", {"J1", "100"}},
        {"; only a comment", {}},
        {"", {}},
        {"\"Main Street\" 10", {"Main Street", "10"}},
        // The comment is cut first, also inside a quoted ID.
        {"\"Main ;Street\" 10", {"Main "}},
        {"\"\" x", {"", "x"}},
        {"\"unterminated id", {"unterminated id"}},
        {"a\"b\" c", {"a\"b\"", "c"}},
        {"\"a\"b", {"a", "b"}},
    };
    for (const auto &c : cases) EXPECT_EQ(tokens_of(c.line), c.tokens) << c.line;
}

TEST(Tokenizer, TakesAtMostFortyTokens) {
    std::string line;
    // Makes t0 to t44. The first forty are kept, so the last one is t39 and the other five are
    // dropped.
    for (int i = 0; i < 45; ++i) line += "t" + std::to_string(i) + " ";
    auto t = tokens_of(line);
    ASSERT_EQ(t.size(), 40u);
    EXPECT_EQ(t.back(), "t39");
}

// The token has to begin with the whole keyword: "Patterns" matches PATT, but "PAT" is too short.
// Leading blanks in the token are skipped, and an empty keyword matches any token here, while an
// empty token does not match "A".
TEST(Keywords, MatchByLeadingCharactersIgnoringCase) {
    struct Case {
        const char *token, *keyword;
        bool match;
    } cases[] = {
        {"PATTERN", "PATT", true}, {"Patterns", "PATT", true}, {"patt", "PATT", true},
        {"PAT", "PATT", false},    {"XPATT", "PATT", false},   {"  junc", "JUNC", true},
        {"[junctions]", "[JUNC", true}, {"anything", "", false}, {"", "A", false},
        {"H-W", "H-W", true},      {"h-w", "H-W", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(match_keyword(c.token, c.keyword), c.match) << c.token << " / " << c.keyword;

    // The null pointer ends the table. The result is the zero-based position, so "psv" gives 1,
    // and -1 means not found.
    const char *const table[] = {"PRV", "PSV", "PBV", nullptr};
    EXPECT_EQ(find_keyword("psv", table), 1);
    EXPECT_EQ(find_keyword("GPV", table), -1);
}

// The entire token must be a plain decimal number. Hexadecimal, inf, nan, a decimal comma and a
// blank on either side are refused, even though C library conversions such as strtod accept
// several of these.
TEST(Numbers, AcceptOnlyWholeDecimalTokens) {
    struct Case {
        const char *token;
        bool ok;
        double value;
    } cases[] = {
        {"1", true, 1.0},       {"-2.5", true, -2.5},     {"+3", true, 3.0},
        {".5", true, 0.5},      {"5.", true, 5.0},        {"1e3", true, 1000.0},
        {"1.5E-2", true, 0.015}, {"-0", true, 0.0},       {"", false, 0},
        {"abc", false, 0},      {"1x", false, 0},         {"1e", false, 0},
        {"inf", false, 0},      {"nan", false, 0},        {"-inf", false, 0},
        {"0x10", false, 0},     {"--1", false, 0},        {"+-1", false, 0},
        {"1,5", false, 0},      {" 1", false, 0},         {"1 ", false, 0},
    };
    for (const auto &c : cases) {
        // Set afresh for each case to a value that no row expects, so a call that reports success
        // without storing a result is caught.
        double v = -99.0;
        EXPECT_EQ(parse_number(c.token, v), c.ok) << c.token;
        // In the rejected rows the value column is a filler and is not compared.
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.token;
        }
    }
    // The float overload also checks the range: the largest float is about 3.4028e38, so 3.4e38
    // just fits and 1e39 does not.
    float f = 0.0f;
    EXPECT_FALSE(parse_number("1e39", f)) << "beyond the float range";
    EXPECT_TRUE(parse_number("3.4e38", f));
}

// These conversions take the longest numeric start and ignore what follows, with 0 when there is
// none. An exponent without digits is left out, so "1e" gives 1, and an integer that is too large
// is held at the int maximum.
TEST(Numbers, LeadingConversionsIgnoreTheRest) {
    EXPECT_EQ(leading_int("12abc"), 12);
    EXPECT_EQ(leading_int("-7"), -7);
    EXPECT_EQ(leading_int("x1"), 0);
    EXPECT_EQ(leading_int("99999999999999"), 2147483647);
    EXPECT_DOUBLE_EQ(leading_number("50hp"), 50.0);
    EXPECT_DOUBLE_EQ(leading_number("2.5e1x"), 25.0);
    EXPECT_DOUBLE_EQ(leading_number("1e"), 1.0);
    EXPECT_DOUBLE_EQ(leading_number("kw"), 0.0);
}

TEST(Numbers, AreReadWithAPointUnderADecimalCommaLocale) {
    const char *old = std::setlocale(LC_ALL, nullptr);
    // Copied because a later setlocale call may overwrite the string that old points to.
    std::string saved = old ? old : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
    double v = 0.0;
    EXPECT_TRUE(parse_number("1.25", v));
    EXPECT_DOUBLE_EQ(v, 1.25);
    EXPECT_FALSE(parse_number("1,25", v));
    EXPECT_DOUBLE_EQ(parse_hours("1:30", ""), 1.5);
    {
        // The block ends this scope before open_text runs, so the file below is opened with the
        // German locale set by the test.
        CLocaleScope scope;
        EXPECT_EQ(format_text("%.2f", 1.5), "1.50");
    }
    auto r = open_text("[JUNCTIONS]\nJ1 10.5\nJ2 12.25 1.5\n[RESERVOIRS]\nR1 100.75\n"
                       "[PIPES]\nP1 R1 J1 1000 12 100\nP2 J1 J2 1000 12 100\n",
                       true);
    EXPECT_EQ(r.code, 0) << r.text;
    if (r.code == 0) {
        // J1 is node 1, and R1 follows the two junctions as node 3. The fractions matter: a reader
        // that stopped at the point would give 10 and 100.
        EXPECT_FLOAT_EQ(the_project().net.nodes[1].elevation, 10.5f);
        EXPECT_FLOAT_EQ(the_project().net.nodes[3].elevation, 100.75f);
    }
    AQclose();
    // The checks after the locale change are EXPECTs rather than ASSERTs, so a failure still
    // reaches this line and later tests get their locale back.
    std::setlocale(LC_ALL, saved.c_str());
}

// A result of -1 marks an invalid time. "7:30" PM is 7.5 + 12 = 19.5, 12 AM is 0, and 13 is
// refused with either AM or PM. "1:30:36" is 1 + 30/60 + 36/3600 = 1.51. A fourth field is
// accepted but adds nothing, a fifth is an error, and a clock time cannot be combined with MIN.
TEST(Times, ParseHoursWithUnitsAndClockTimes) {
    struct Case {
        const char *time, *units;
        double hours;
    } cases[] = {
        {"7:30", "PM", 19.5}, {"12", "AM", 0.0},   {"12:30", "AM", 0.5}, {"12", "PM", 12.0},
        {"13", "PM", -1.0},   {"13", "AM", -1.0},  {"90", "MIN", 1.5},   {"2", "DAY", 48.0},
        {"1:30:36", "", 1.51}, {"24", "", 24.0},   {"24:00", "", 24.0},  {"3600", "SEC", 1.0},
        {"5", "hours", 5.0},  {"1:30", "MIN", -1.0}, {"abc", "", -1.0},  {"1:xx", "", -1.0},
        {"1:2:3:4", "", 1.0 + 2 / 60.0 + 3 / 3600.0}, {"1:2:3:4:5", "", -1.0},
        {"5", "FOO", -1.0},   {"10", "am", 10.0},  {"", "", -1.0},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(parse_hours(c.time, c.units), c.hours, 1e-9) << c.time << " " << c.units;
}

// A section may appear more than once and in any letter case. The lines under [ROUGHNESS],
// [COORDINATES] and the sections after it must raise no error, and [END] stops reading before the
// text that follows it.
TEST(Sections, HeadersMatchByTheirLeadingCharacters) {
    auto r = open_text("[junctions]\nJ1 10\n[Junction]\nJ2 10\n[RESERVOIRS]\nR1 100\n"
                       "[PIPES]\nP1 R1 J1 100 10 100\nP2 J1 J2 100 10 100\n"
                       "[ROUGHNESS]\nthis line is skipped\n[COORDINATES]\nJ1 1 2 3 4 5\n"
                       "[VERTICES]\nP1 anything\n[LABELS]\n1 2 \"x\"\n[BACKDROP]\nDIMENSIONS 0 0 1 1\n"
                       "[TAGS]\nNODE J1 tag\n[END]\nthis is never read\n",
                       true);
    EXPECT_EQ(r.code, 0) << r.text;
    int n = 0;
    AQobjcount(cntNodes, &n);
    // J1, J2 and R1. The J1 line under [COORDINATES] adds no node.
    EXPECT_EQ(n, 3);
    AQclose();
}

TEST(Sections, ALineBeforeAnyHeaderIsASyntaxErrorWithAnEmptySectionName) {
    // The rest of the input is valid, so the error comes from the first line alone.
    auto r = open_text("J1 10\n" + minimal_net);
    EXPECT_EQ(r.code, 200);
    EXPECT_TRUE(r.has_line("  Input Error 201: syntax error in following line of [] section:")) << r.text;
    EXPECT_TRUE(r.has_line("  J1 10")) << r.text;
    EXPECT_TRUE(r.has_line("  Input Error 200: one or more errors in input file.")) << r.text;
}

TEST(Sections, AnUnknownHeaderStopsReadingThere) {
    auto r = open_text(minimal_net + "[FOO]\n[JUNCTIONS]\nJ1 10\nJ1 10\n");
    EXPECT_EQ(r.code, 200);
    // The message names the section in force when the header was met, here the [PIPES] section
    // that ends minimal_net.
    EXPECT_TRUE(r.has_line("  Input Error 201: syntax error in following line of [Pipe] section:"))
        << r.text;
    EXPECT_TRUE(r.has_line("  [FOO]"));
    // The duplicate junctions after the header are never read.
    EXPECT_EQ(r.count_prefix("  Input Error 215"), 0) << r.text;
}

TEST(Sections, AnUnknownHeaderInTheCountingPassKeepsTheSection) {
    // [FOO] stops the reading pass, but while counting, the junction after it
    // still counts as a junction; reading fails cleanly either way.
    auto r = open_text("[JUNCTIONS]\nJ1 10\n[FOO]\nJ2 10\n[RESERVOIRS]\nR1 100\n");
    // Code 200 rather than 224 shows that counting went on past [FOO] and found the reservoir.
    EXPECT_EQ(r.code, 200);
}

TEST(ReadingPass, StopsAtTheTenthError) {
    std::string lines = "[JUNCTIONS]\n";
    for (int i = 0; i < 15; ++i) lines += "J" + std::to_string(i) + " abc\n";
    // The reservoir is needed although reading stops before it: without a source the open would
    // end with 224 instead.
    auto r = open_text(lines + "[RESERVOIRS]\nR1 100\n");
    EXPECT_EQ(r.code, 200);
    // J0 to J9 make up the ten errors. The closing 200 message is written in addition to them.
    EXPECT_EQ(r.count_prefix("  Input Error 202: Junction J"), 10) << r.text;
    EXPECT_TRUE(r.has_line("  Input Error 202: Junction J9 contains illegal numeric value."));
    EXPECT_FALSE(r.has_line("  Input Error 202: Junction J10 contains illegal numeric value."));
    EXPECT_TRUE(r.has_line("  Input Error 200: one or more errors in input file."));
}

TEST(ReadingPass, ErrorsOutsideControlsEchoAnEmptyLine) {
    auto r = open_text(minimal_net + "[JUNCTIONS]\nJ3 abc\n");
    EXPECT_EQ(r.code, 200);
    // Message, then the empty echo line "  ".
    for (size_t i = 0; i + 1 < r.report.size(); ++i) {
        if (r.report[i] == "  Input Error 202: Junction J3 contains illegal numeric value.") {
            EXPECT_EQ(r.report[i + 1], "  ");
            return;
        }
    }
    // Reached when the expected message is missing from the report, since finding it returns from
    // the loop.
    ADD_FAILURE() << r.text;
}

TEST(ReadingPass, ALongLineIsReportedAndItsRestReadAsTheNextLine) {
    // 254 characters are one line; the rest of a longer line is the next line.
    std::string exact = "J3 10 " + std::string(248 - 1, ' ') + "1";
    // 6 characters, 247 blanks and the final "1" make 254, the longest line that is taken whole.
    ASSERT_EQ(exact.size(), 254u);
    // 5 + 260 + 5 = 270 characters. The first 254 hold J4 and blanks, and the remaining 16 are 11
    // blanks and "J5 20", which then read as a junction line of their own.
    std::string longer = "J4 10" + std::string(260, ' ') + "J5 20";
    auto r = open_text(minimal_net + "[JUNCTIONS]\n" + exact + "\n" + longer +
                       "\n[PIPES]\nP3 J2 J3 10 10 100\nP4 J2 J4 10 10 100\nP5 J2 J5 10 10 100\n");
    EXPECT_EQ(r.code, 200);
    EXPECT_EQ(r.count_prefix("  Input Error 214"), 1) << r.text;
    EXPECT_TRUE(r.has_line(
        "  Input Error 214: following line of [Junction] section contains too many characters:"));
    // The echo is the first piece with its trailing blanks, behind the usual two-blank
    // indentation.
    EXPECT_TRUE(r.has_line("  " + longer.substr(0, 254)));
    // J5 was read from the rest of the line: no undefined-node error for P5.
    EXPECT_EQ(r.count_prefix("  Input Error 203"), 0) << r.text;
}

TEST(ReadingPass, VeryLongLinesAndNulBytesNeverOverrun) {
    // The NUL is added as a one-character string because a NUL inside a literal would end the text
    // at that point. The 10000 characters give 39 full pieces, far more than the five needed to
    // reach the error limit.
    std::string garbage = "[JUNCTIONS]\n" + std::string(10000, 'x') + "\nJ9 1" + std::string(1, '\0') +
                          "junk after nul\n";
    auto r = open_text(garbage + minimal_net);
    EXPECT_EQ(r.code, 200);
    // Each 254-character piece is one line with two errors (214, then the
    // junction line itself), so five pieces reach the tenth error.
    EXPECT_EQ(r.count_prefix("  Input Error 214"), 5) << r.text;
}

TEST(ReadingPass, QuotedIdsWithBlanksAreOneToken) {
    auto r = open_text("[JUNCTIONS]\n\"Main Street\" 10\n[RESERVOIRS]\nR1 100\n"
                       "[PIPES]\nP1 R1 \"Main Street\" 100 10 100\n",
                       true);
    ASSERT_EQ(r.code, 0) << r.text;
    int index = 0;
    // The ID is looked up without its quotes, which are not part of the token.
    EXPECT_EQ(AQnodepos("Main Street", &index), 0);
    EXPECT_EQ(index, 1);
    AQclose();
}

TEST(ReadingPass, LongIdsAreCutToFifteenCharacters) {
    auto r = open_text("[JUNCTIONS]\nJunction_number_one 10\n[RESERVOIRS]\nR1 100\n"
                       "[PIPES]\nP1 R1 Junction_number_one 100 10 100\n",
                       true);
    ASSERT_EQ(r.code, 0) << r.text;
    // Room for fifteen characters and the terminating NUL.
    char id[16];
    AQnodename(1, id);
    EXPECT_STREQ(id, "Junction_number");
    int index = 0;
    // The uncut name still finds the node, so lookup and the pipe's node reference accept the long
    // form.
    EXPECT_EQ(AQnodepos("Junction_number_one", &index), 0);
    EXPECT_EQ(index, 1);
    AQclose();

    // Both names shorten to "Junction_number" and therefore collide. The message shows the ID as
    // it was written in the file.
    auto dup = open_text("[JUNCTIONS]\nJunction_number_one 10\nJunction_number_two 10\n"
                         "[RESERVOIRS]\nR1 100\n[PIPES]\nP1 R1 Junction_number_one 100 10 100\n");
    EXPECT_EQ(dup.code, 200);
    EXPECT_TRUE(dup.has_line("  Input Error 215: Junction Junction_number_two is a duplicate ID."))
        << dup.text;
}

TEST(ReadingPass, TitleKeepsItsFirstThreeLines) {
    auto r = open_text("[TITLE]\nfirst line\n\n  second ; with a comment\nthird\nfourth\nfifth\n" +
                           minimal_net,
                       true);
    ASSERT_EQ(r.code, 0) << r.text;
    const Network &n = the_project().net;
    // The blank line takes none of the three places. Leading blanks and the text after a semicolon
    // are kept, unlike in other sections, and each stored line ends in a blank.
    EXPECT_EQ(n.title[0], "first line ");
    EXPECT_EQ(n.title[1], "  second ; with a comment ");
    EXPECT_EQ(n.title[2], "third ");
    AQclose();
}

TEST(ReadingPass, WithoutPatternsThereIsStillPatternZeroAndACountOfOne) {
    auto r = open_text(minimal_net, true);
    ASSERT_EQ(r.code, 0) << r.text;
    int n = 0;
    AQobjcount(cntPatterns, &n);
    EXPECT_EQ(n, 1);
    const Network &net = the_project().net;
    // An ASSERT, because indexing an empty vector below would be undefined behaviour.
    ASSERT_GE(net.patterns.size(), 1u);
    EXPECT_STREQ(net.patterns[0].id.data(), "0");
    ASSERT_EQ(net.patterns[0].factors.size(), 1u);
    EXPECT_EQ(net.patterns[0].factors[0], 1.0f);
    AQclose();
}

TEST(ReadingPass, AMissingEndHeaderIsFine) {
    auto r = open_text(minimal_net);
    // Also confirms that minimal_net opens without error, which the tests that append lines to it
    // depend on.
    EXPECT_EQ(r.code, 0) << r.text;
}

TEST(NetworkChecks, NoJunctionsOrNoSourcesAreRefusedBeforeReading) {
    // An empty file lacks both junctions and sources. The node check comes first, so the code is
    // 223 and not 224.
    auto empty = open_text("");
    EXPECT_EQ(empty.code, 223);
    EXPECT_TRUE(empty.has_line("  Input Error 223: not enough nodes in network")) << empty.text;
    auto no_tank = open_text("[JUNCTIONS]\nJ1 10\n[PIPES]\n");
    EXPECT_EQ(no_tank.code, 224);
    EXPECT_TRUE(no_tank.has_line("  Input Error 224: no tanks or reservoirs in network."));
}

TEST(NetworkChecks, UnconnectedJunctionsAreListedUpToTen) {
    std::string lines = minimal_net + "[JUNCTIONS]\n";
    // U1 to U12 have no pipe. Ten are listed in input order, and U11 and U12 are left out.
    for (int i = 1; i <= 12; ++i) lines += "U" + std::to_string(i) + " 10\n";
    auto r = open_text(lines);
    EXPECT_EQ(r.code, 200);
    EXPECT_EQ(r.count_prefix("  Input Error 233"), 10) << r.text;
    EXPECT_TRUE(r.has_line("  Input Error 233: Node U1 is unconnected."));
    EXPECT_TRUE(r.has_line("  Input Error 233: Node U10 is unconnected."));
    EXPECT_FALSE(r.has_line("  Input Error 233: Node U11 is unconnected."));
}

// Shows both echo forms in one report: the duplicate junction is followed by an empty echo line,
// the bad control by its own text. The control message has two blanks where an ID would stand.
TEST(Report, AFileWithErrorsWritesTheExactReportLines) {
    auto r = open_text("[JUNCTIONS]\nJ1 10\nJ1 12\n[RESERVOIRS]\nR1 100\n[PIPES]\nP1 R1 J1 1 1 1\n"
                       "[CONTROLS]\nLINK P9 OPEN AT TIME 1\n");
    EXPECT_EQ(r.code, 200);
    ASSERT_GE(r.report.size(), 2u);
    EXPECT_EQ(r.report[0].rfind("  Page 1                                    ", 0), 0u);
    // The rest of the report, line by line after the banner's page line.
    std::vector<std::string> expected = {
        "",
        "  ******************************************************************",
        "  *                           A Q U O R A                          *",
        "  *                   Hydraulic and Water Quality                  *",
        "  *                   Analysis for Pipe Networks                   *",
        "  *                           Version 2.0                          *",
        "  ******************************************************************",
        "  ",
        "  Input Error 215: Junction J1 is a duplicate ID.",
        "  ",
        "  Input Error 204: Control  refers to undefined link.",
        "  LINK P9 OPEN AT TIME 1",
        "  Input Error 200: one or more errors in input file.",
    };
    // Skips the page line, of which the check above compares just the start. The size check before
    // it keeps begin() + 1 valid.
    std::vector<std::string> actual(r.report.begin() + 1, r.report.end());
    EXPECT_EQ(actual, expected) << r.text;
}

TEST(Open, FileNamesMustDifferAndOpen) {
    std::string inp = temp_path("names.inp");
    { std::ofstream(inp) << minimal_net; }
    // The names differ in letter case alone and count as the same file.
    EXPECT_EQ(AQopen(inp.c_str(), "A.rpt", "a.RPT"), 301);
    AQclose();
    EXPECT_EQ(AQopen(inp.c_str(), "", ""), 301) << "two empty names are equal";
    AQclose();
    // Here the report path is usable, and in the 303 case below the input is, so each code has a
    // single cause.
    EXPECT_EQ(AQopen("/nonexistent/dir/x.inp", temp_path("x.rpt").c_str(), ""), 302);
    AQclose();
    EXPECT_EQ(AQopen(inp.c_str(), "/nonexistent/dir/x.rpt", ""), 303);
    AQclose();
}

TEST(Open, ASuccessfulOpenWritesTheSummaryAndTheStartTime) {
    auto r = open_text("[TITLE]\nTest network\n" + minimal_net);
    ASSERT_EQ(r.code, 0) << r.text;
    // The title appears with the trailing blank it is stored with.
    EXPECT_TRUE(r.has_line("  Test network ")) << r.text;
    EXPECT_TRUE(r.has_line("      Number of Junctions................ 2"));
    EXPECT_TRUE(r.has_line("      Number of Reservoirs............... 1"));
    // Matched by prefix because the rest of the line changes from run to run.
    EXPECT_EQ(r.count_prefix("  Analysis begun "), 1);
    EXPECT_EQ(r.count_prefix("  Analysis ended "), 1);
}
