// Reading large input files: lines that straddle the reader's blocks, line
// ends of every kind at every position, lines cut at 254 characters where a
// block ends, and numbers read exactly as a full decimal conversion reads
// them (the common short decimals take a shorter road that must agree).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "aquora2.h"
#include "input_frame.h"
#include "support/inp_fixture.h"
#include "text_format.h"

namespace {

struct Opened {
    int code = 0;
    std::string report;
};

// Opens the text; unless kept open, closes it again, so that the report is
// complete when read.
Opened open_text(const std::string &input, bool keep_open = false) {
    const std::string inp = aq_test::temp_file("_reading.inp"), rpt = aq_test::temp_file("_reading.rpt");
    {
        std::ofstream f(inp, std::ios::binary);
        f << input;
    }
    Opened r;
    r.code = AQopen(inp.c_str(), rpt.c_str(), "");
    if (!keep_open) AQclose();
    std::ifstream f(rpt, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    r.report = ss.str();
    return r;
}

// A chain of junctions J1..Jn fed by R1, the elevation of Ji being i / 4,
// with comment lines of growing length between the data lines so that the
// lines fall at every offset of the reader's blocks (over 3 MB of text).
std::string padded_chain(int n, const std::string &eol) {
    std::string text = "[TITLE]" + eol + "chain" + eol + "[JUNCTIONS]" + eol;
    std::string pipes = "[PIPES]" + eol;
    for (int i = 1; i <= n; ++i) {
        text += ";" + std::string(static_cast<size_t>(i % 250), 'c') + eol;
        text += "J" + std::to_string(i) + " " + std::to_string(i / 4.0) + " 1" + eol;
        pipes += "P" + std::to_string(i) + " " + (i == 1 ? std::string("R1") : "J" + std::to_string(i - 1)) +
                 " J" + std::to_string(i) + " 100 10 100" + eol;
    }
    return text + "[RESERVOIRS]" + eol + "R1 500" + eol + pipes + "[END]" + eol;
}

TEST(LargeInput, LinesAcrossBlockBoundariesAreReadWhole) {
    const int n = 25000;
    for (const std::string eol : {"\n", "\r\n"}) {
        Opened r = open_text(padded_chain(n, eol), true);
        ASSERT_EQ(r.code, 0) << r.report;
        int count = 0;
        ASSERT_EQ(AQobjcount(cntNodes, &count), 0);
        EXPECT_EQ(count, n + 1);
        ASSERT_EQ(AQobjcount(cntLinks, &count), 0);
        EXPECT_EQ(count, n);
        for (int i = 1; i <= n; ++i) {
            int index = 0;
            ASSERT_EQ(AQnodepos(("J" + std::to_string(i)).c_str(), &index), 0) << i;
            float elevation = 0.0f;
            ASSERT_EQ(AQnodevalue(index, npElevation, &elevation), 0);
            ASSERT_EQ(elevation, static_cast<float>(i / 4.0)) << "J" << i;
        }
        AQclose();
    }
}

TEST(LargeInput, LongLinesAreCutAlikeWhereverABlockEnds) {
    // Before each test line, a comment that moves it through the end of the
    // first block (1 MiB); each test line is 254 characters of junction
    // line followed by what the case gives.
    struct Case {
        const char *tail;  // after the 254 characters
        int cut_lines;     // "too many characters" errors expected
    } cases[] = {
        {"\n", 0}, {"\r\n", 0}, {"X\n", 1}, {"\rX\n", 1}, {"", 0}, {"\r", 0},
    };
    for (const Case &c : cases) {
        for (size_t shift : {0u, 1u, 2u, 100u, 253u, 254u, 255u, 256u, 300u}) {
            std::string head = "[JUNCTIONS]\nJ1 10\n[RESERVOIRS]\nR1 100\n[PIPES]\nP1 R1 J1 100 10 100\n";
            const size_t block = size_t{1} << 20;
            // Comment lines of 100 characters and blank lines fill the
            // block up to `shift` characters before its end.
            size_t fill = block - head.size() - shift - std::string("[JUNCTIONS]\n").size();
            std::string text = head;
            for (; fill >= 100; fill -= 100) text += ";" + std::string(98, 'c') + "\n";
            text += std::string(fill, '\n');
            text += "[JUNCTIONS]\n";
            std::string line = "J2 10";
            line += std::string(254 - line.size(), ' ');
            text += line + c.tail;
            if (std::string(c.tail).find('\n') != std::string::npos) text += "[PIPES]\nP2 J1 J2 100 10 100\n";
            Opened r = open_text(text);
            size_t errors = 0;
            for (size_t at = r.report.find("Input Error 214"); at != std::string::npos;
                 at = r.report.find("Input Error 214", at + 1))
                ++errors;
            EXPECT_EQ(errors, static_cast<size_t>(c.cut_lines)) << "tail " << c.tail << " shift " << shift;
            if (c.cut_lines == 0 && std::string(c.tail).find('\n') != std::string::npos) {
                EXPECT_EQ(r.code, 0) << "tail " << c.tail << " shift " << shift << r.report;
            }
        }
    }
}

TEST(Numbers, ShortDecimalsReadAsTheFullConversionReadsThem) {
    aq::CLocaleScope c_numbers;
    const std::vector<std::string> texts = {
        "0", "-0", "1", "1.", ".5", "-.5", "0.1", "0.2", "0.3", "2.675", "1.005", "123.456", "-98.7654",
        "000123.4500", "999999999999999", "99999999999999.9", "0.000000000000001", "123456789012345",
        "1234567890123456", "12345678901234567890", "9007199254740993", "0.1234567890123456789",
        "4503599627370497.5", "1e5", "1.5E-3", "3.4028235e38", "0.30000000000000004"};
    for (const std::string &t : texts) {
        double ours = 0.0;
        ASSERT_TRUE(aq::parse_number(t, ours)) << t;
        const double reference = std::strtod(t.c_str(), nullptr);
        EXPECT_EQ(ours, reference) << t;
        EXPECT_EQ(std::signbit(ours), std::signbit(reference)) << t;
    }
    for (const char *bad : {"", "-", ".", "-.", "1.2.3", "12a", "1e", "--1", "+-1", "inf", "nan", " 1", "1 "}) {
        double v = 7.0;
        EXPECT_FALSE(aq::parse_number(bad, v)) << bad;
        EXPECT_EQ(v, 7.0) << bad;
    }
}

}  // namespace
