// Reading large files on several threads: the tables, the messages with
// their echo lines, and the network written back out are the same as when
// the reader runs alone (AQ_THREADS=1), also when errors are spread over
// many lines and the tenth one stops the reading; and the reader's blocks
// give exactly the lines that a line-by-line reading gives.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <new>
#include <thread>
#include <vector>

#include "aquora2.h"
#include "input_text.h"
#include "input_workers.h"
#include "support/inp_fixture.h"

namespace {

constexpr int JUNCTIONS = 80000;  // well above a megabyte of text per section

// Junction lines as written below, so that a test can replace one.
std::string junction_line(int i) {
    return "J" + std::to_string(i) + " " + std::to_string(i % 97) + "." + std::to_string(i % 4 * 25) + " " +
           std::to_string(i % 7) + ".5";
}
std::string pipe_line(int i) {
    const std::string from = i == 1 ? "R1" : "J" + std::to_string(i / 2);
    return "P" + std::to_string(i) + " " + from + " J" + std::to_string(i) + " " + std::to_string(100 + i % 50) +
           " " + std::to_string(6 + i % 3 * 2) + " 110";
}

// A branched network J1..Jn fed by reservoir R1 (Ji hangs below J(i/2)),
// with coordinates for every node, a pattern and a few demand lines; `edit`
// may change the junction and pipe lines.
template <class Edit>
std::string network(Edit edit) {
    std::vector<std::string> junctions, pipes;
    for (int i = 1; i <= JUNCTIONS; ++i) {
        junctions.push_back(junction_line(i));
        pipes.push_back(pipe_line(i));
    }
    edit(junctions, pipes);
    std::string text = "[TITLE]\nbranched network read on several threads\n\n[JUNCTIONS]\n;ID Elev Demand\n";
    for (const std::string &line : junctions) text += line + "\n";
    text += "\n[RESERVOIRS]\nR1 120\n\n[PIPES]\n";
    for (const std::string &line : pipes) text += line + "\n";
    text += "\n[PATTERNS]\nDay 1.0 1.2 0.8\nDay 0.9\n\n[DEMANDS]\nJ17 2.5 Day\nJ17 1.0\n\n[COORDINATES]\n";
    for (int i = 1; i <= JUNCTIONS; ++i) text += "J" + std::to_string(i) + " " + std::to_string(i) + " 7\n";
    text += "\n[OPTIONS]\nUnits LPS\nPattern Day\n\n[END]\n";
    return text;
}
std::string network() {
    return network([](std::vector<std::string> &, std::vector<std::string> &) {});
}

struct Read {
    int code = 0;
    std::vector<std::string> report;  // without the clock times and the file's name
    std::string written;              // the network written back, when it opened
};

Read read_with_threads(const std::string &text, const char *threads) {
    setenv("AQ_THREADS", threads, 1);
    aq_test::Opened opened = aq_test::open_input(text);
    Read r;
    r.code = opened.code;
    for (const std::string &line : opened.lines) {
        const bool varies = line.rfind("Page ", 0) == 0 || line.rfind("Analysis begun", 0) == 0 ||
                            line.find("Input Data File") != std::string::npos;
        if (!varies) r.report.push_back(line);
    }
    if (opened.code <= 100) {
        const std::string out = aq_test::temp_file("_threads_out.inp");
        EXPECT_EQ(AQwriteinput(out.c_str()), 0);
        std::ifstream f(out, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        r.written = ss.str();
        std::remove(out.c_str());
    }
    AQclose();
    unsetenv("AQ_THREADS");
    return r;
}

void expect_same_reading(const std::string &text) {
    const Read alone = read_with_threads(text, "1");
    for (const char *threads : {"3", "8"}) {
        SCOPED_TRACE(std::string("AQ_THREADS=") + threads);
        const Read shared = read_with_threads(text, threads);
        EXPECT_EQ(shared.code, alone.code);
        EXPECT_EQ(shared.report, alone.report);
        EXPECT_TRUE(shared.written == alone.written) << "the written networks differ";
    }
}

TEST(ThreadedReading, AValidNetworkIsReadAsOnOneThread) {
    const std::string text = network();
    expect_same_reading(text);

    setenv("AQ_THREADS", "8", 1);
    aq_test::ScopedOpen open(text);
    unsetenv("AQ_THREADS");
    ASSERT_EQ(open.result.code, 0);
    int nodes = 0, links = 0;
    AQobjcount(cntNodes, &nodes);
    AQobjcount(cntLinks, &links);
    EXPECT_EQ(nodes, JUNCTIONS + 1);
    EXPECT_EQ(links, JUNCTIONS);
    // Rows in the order of the file, with their values and end nodes.
    EXPECT_EQ(aq_test::node_index("J1"), 1);
    EXPECT_EQ(aq_test::node_index("J54321"), 54321);
    EXPECT_EQ(aq_test::link_index("P54321"), 54321);
    EXPECT_NEAR(aq_test::node_value("J54321", npElevation), 54321 % 97 + 0.25, 1e-4);
    EXPECT_NEAR(aq_test::node_value("J54321", npBaseDemand), 54321 % 7 + 0.5, 1e-5);
    EXPECT_NEAR(aq_test::link_value("P54321", lpLength), 100 + 54321 % 50, 1e-3);
    int from = 0, to = 0;
    AQlinkends(aq_test::link_index("P54321"), &from, &to);
    EXPECT_EQ(from, aq_test::node_index("J27160"));
    EXPECT_EQ(to, aq_test::node_index("J54321"));
    AQlinkends(aq_test::link_index("P1"), &from, &to);
    EXPECT_EQ(from, aq_test::node_index("R1"));
}

// Errors at lines far apart, in several ranges and batches of the reading:
// each is reported for its line, in the order of the file, whatever the
// threads.
TEST(ThreadedReading, ErrorsSpreadOverTheFileAreReportedInTheOrderOfTheLines) {
    const std::string text = network([](std::vector<std::string> &j, std::vector<std::string> &p) {
        j[60000 - 1] += std::string(300, ' ');                         // longer than a line
        j[40000 - 1] = "J40000 x1 2";                                   // not a number
        j.insert(j.begin() + 30000, "J777 5 1");                        // a second J777
        p[79000 - 1] = "P79000 J39500 J79000 100 -3 110";               // diameter below zero
        p.insert(p.begin() + 70000, "P5 J35000 J70001 100 10 110");     // a second P5
        p[45678 - 1] = "P45678 J9 J9 100 10 110";                       // one node at both ends
        p[123 - 1] = "P123 J61 NOPE 100 10 110";                        // undefined end node
    });
    const Read alone = read_with_threads(text, "1");
    EXPECT_EQ(alone.code, 200);
    std::vector<std::string> errors;
    for (const std::string &line : alone.report)
        if (line.rfind("Input Error", 0) == 0) errors.push_back(line);
    const std::vector<std::string> expected = {
        "Input Error 215: Junction J777 is a duplicate ID.",
        "Input Error 202: Junction J40000 contains illegal numeric value.",
        "Input Error 214: following line of [Junction] section contains too many characters:",
        "Input Error 203: Pipe P123 refers to undefined node.",
        "Input Error 222: Pipe P45678 has same start and end nodes.",
        "Input Error 215: Pipe P5 is a duplicate ID.",
        "Input Error 202: Pipe P79000 contains illegal numeric value.",
        "Input Error 200: one or more errors in input file.",
    };
    EXPECT_EQ(errors, expected);
    expect_same_reading(text);
}

// Fifteen bad pipe lines: the tenth error ends the reading, and the five
// after it are never reported.
TEST(ThreadedReading, TheTenthErrorStopsTheReadingOnEveryThreadCount) {
    const std::string text = network([](std::vector<std::string> &, std::vector<std::string> &p) {
        for (int e = 1; e <= 15; ++e) {
            const int i = e * 5000;
            p[static_cast<size_t>(i - 1)] = "P" + std::to_string(i) + " J1 J" + std::to_string(i) + " 100 10 zero";
        }
    });
    const Read alone = read_with_threads(text, "1");
    EXPECT_EQ(alone.code, 200);
    std::vector<std::string> errors;
    for (const std::string &line : alone.report)
        if (line.rfind("Input Error", 0) == 0) errors.push_back(line);
    ASSERT_EQ(errors.size(), 11u);  // and the closing 200
    EXPECT_EQ(errors.front(), "Input Error 202: Pipe P5000 contains illegal numeric value.");
    EXPECT_EQ(errors[9], "Input Error 202: Pipe P50000 contains illegal numeric value.");
    EXPECT_EQ(errors[10], "Input Error 200: one or more errors in input file.");
    expect_same_reading(text);
}

// Junction and pipe lines of every form, plain or not, take the values
// their tokens give: quoted IDs, comments after the data, tabs, control
// characters inside a token, more tokens than a line uses.
TEST(ThreadedReading, JunctionAndPipeLinesOfEveryFormAreTokenizedAlike) {
    std::string many = "P5 J2 J5 100 10 110 0.5 CLOSED";
    for (int i = 0; i < 40; ++i) many += " x";
    const std::string text = "[JUNCTIONS]\n"
                             "\"J 1\" 11 1.5\n"
                             "J2 12 2;3\n"
                             "J3\t13\t3\n"
                             "J\x01" "4 14 4\n"
                             "J5 15 \"5\"\n"
                             "[RESERVOIRS]\nR1 100\n"
                             "[PIPES]\n"
                             "P1 R1 \"J 1\" 100 10 110\n"
                             "P2 \"J 1\" J2 200 10 110 ;open\n"
                             "P3 J2 J3 300 10 110 CV\n"
                             "P4 J3 J\x01" "4 400 10 110\n" +
                             many + "\n[END]\n";
    aq_test::ScopedOpen open(text);
    ASSERT_EQ(open.result.code, 0) << open.result.errors().size();
    EXPECT_NEAR(aq_test::node_value("J 1", npBaseDemand), 1.5, 1e-6);
    EXPECT_NEAR(aq_test::node_value("J2", npBaseDemand), 2.0, 1e-6);
    EXPECT_NEAR(aq_test::node_value("J3", npElevation), 13.0, 1e-5);
    EXPECT_NEAR(aq_test::node_value("J\x01" "4", npElevation), 14.0, 1e-5);
    EXPECT_NEAR(aq_test::node_value("J5", npBaseDemand), 5.0, 1e-6);
    int from = 0, to = 0;
    AQlinkends(aq_test::link_index("P2"), &from, &to);
    EXPECT_EQ(from, aq_test::node_index("J 1"));
    EXPECT_EQ(to, aq_test::node_index("J2"));
    int kind = -1;
    AQlinkkind(aq_test::link_index("P3"), &kind);
    EXPECT_EQ(kind, 0);  // a check-valve pipe
    AQlinkends(aq_test::link_index("P4"), &from, &to);
    EXPECT_EQ(to, aq_test::node_index("J\x01" "4"));
    EXPECT_EQ(aq_test::stored_link("P5").initial_status, aq::LS_CLOSED);
    EXPECT_NEAR(aq_test::link_value("P5", lpMinorLoss), 0.5, 1e-6);
}

// The lines of a file as a plain reading finds them: at most 254 characters
// a line (the rest read as the next line), a line of exactly 254 before
// "\r\n" whole, one "\r" dropped before its line feed, the text of a line
// ending at a NUL byte.
std::vector<std::pair<std::string, bool>> lines_one_by_one(const std::string &text) {
    std::vector<std::pair<std::string, bool>> lines;
    size_t at = 0;
    while (at < text.size()) {
        std::string line;
        bool ended = true;
        size_t i = at;
        while (i < text.size() && text[i] != '\n' && line.size() < 254) line += text[i++];
        if (i < text.size() && text[i] == '\n') {
            ++i;
        } else if (line.size() == 254 && i < text.size()) {
            if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] == '\n')) i = std::min(text.size(), i + 2);
            else ended = false;
        }
        if (ended && !line.empty() && line.back() == '\r') line.pop_back();
        const size_t nul = line.find('\0');
        if (nul != std::string::npos) line.resize(nul);
        lines.emplace_back(line, ended);
        at = i;
    }
    return lines;
}

TEST(ThreadedReading, BlocksOfTheFileEndWhereLinesBegin) {
    // Long lines, a line of several blocks without a line feed, "\r\n" line
    // ends, lines of exactly 254 characters and NUL bytes, spread so that
    // they meet the ends of 64 KiB blocks at many offsets.
    std::string text;
    for (int i = 0; i < 4000; ++i) {
        text += std::string(static_cast<size_t>(i * 37 % 600), static_cast<char>('a' + i % 26));
        if (i % 11 == 0) text += '\0';
        text += i % 3 == 0 ? "\r\n" : "\n";
        if (i % 13 == 0) text += std::string(254, 'x') + "\r\n";
        if (i == 1500) text += std::string(200000, 'y');  // no line feed for three blocks
    }
    text += "last line without a line end";
    const std::string path = aq_test::temp_file("_blocks.txt");
    {
        std::ofstream f(path, std::ios::binary);
        f << text;
    }
    const auto expected = lines_one_by_one(text);
    FILE *file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    aq::TextBlocks blocks(file, 65536, 65536);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "first pass" : "second pass");
        std::vector<std::pair<std::string, bool>> found;
        int count = 0;
        while (blocks.next()) {
            ++count;
            const std::string_view block = blocks.text();
            // Split as the reader splits a block among its threads.
            const auto bounds = aq::split_lines(block.data(), block.data() + block.size(), 5000);
            for (size_t r = 0; r + 1 < bounds.size(); ++r) {
                aq::LineCursor cursor(bounds[r], bounds[r + 1], blocks.final() && r + 2 == bounds.size());
                std::string_view line;
                bool ended = true;
                while (cursor.next(line, ended)) found.emplace_back(std::string(line), ended);
            }
        }
        EXPECT_GT(count, 20);
        ASSERT_EQ(found.size(), expected.size());
        for (size_t i = 0; i < found.size(); ++i) {
            ASSERT_EQ(found[i], expected[i]) << "line " << i;
        }
        blocks.rewind();
    }
    std::fclose(file);
    std::remove(path.c_str());
}

}  // namespace

// Running out of memory on a helper, or on the reader's own thread, reaches
// the reader as the exception (it returns error 101), and only after every
// helper has left the job, whose data lives on the reader's stack.
TEST(ThreadedReading, AnExceptionOfAJobReachesTheCallerAfterAllHelpersAreDone) {
    aq::InputWorkers workers(3);
    ASSERT_EQ(workers.helpers(), 3);
    for (size_t thrower : {size_t{0}, size_t{2}, size_t{3}}) {  // helpers 0 and 2, and the caller's piece
        std::vector<int> done(4, 0);
        bool thrown = false;
        try {
            workers.for_numbered_pieces(4, [&](size_t piece, size_t, size_t) {
                if (piece == thrower) throw std::bad_alloc();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                done[piece] = 1;
            });
        } catch (const std::bad_alloc &) {
            thrown = true;
        }
        EXPECT_TRUE(thrown) << thrower;
        for (size_t piece = 0; piece < 4; ++piece) {
            if (piece != thrower) {
                EXPECT_EQ(done[piece], 1) << thrower << " " << piece;
            }
        }
    }
    // The workers serve the next job as before.
    std::vector<int> seen(8, 0);
    workers.for_pieces(8, [&](size_t b, size_t e) {
        for (size_t i = b; i < e; ++i) seen[i] = 1;
    });
    EXPECT_EQ(seen, std::vector<int>(8, 1));
}
