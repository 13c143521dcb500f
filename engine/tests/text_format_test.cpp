// Number formatting of the report tables: append_fixed must give exactly the
// characters of the C library's "%*.*f" for every double, including the
// halfway cases (which printf rounds to even on the exact binary value),
// signed zeros, values that round to zero, the ends of the double range,
// infinities and NaNs. The reference is snprintf itself, in the "C" numeric
// locale, over a table of chosen values and a sweep of random ones.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "text_format.h"

namespace {

std::string printf_fixed(double v, int width, int decimals) {
    char text[512];
    std::snprintf(text, sizeof text, "%*.*f", width, decimals, v);
    return text;
}

std::string ours(double v, int width, int decimals) {
    std::string out = "|";  // appends must keep what was there
    aq::append_fixed(out, v, width, decimals);
    return out.substr(1);
}

TEST(AppendFixed, MatchesPrintfOnHalfwayAndEdgeValues) {
    aq::CLocaleScope c_numbers;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> values = {
        0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.125, 0.375, -0.125, 1.005, 2.675, 0.045, 1.0e-3, -1.0e-3,
        -0.004999, 0.005, 0.015, 0.025, 123456.785, 9.995, 99.995, -99.995, 999999.5, 1.0 / 3.0,
        -2.0 / 3.0, 1.0e-300, std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::min(), 1.0e10, -1.0e10, 1.0e15, 123456789012.345, 9.999999999e17,
        1.0e18, 1.0e22, 1.0e300, std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
        inf, -inf, nan, -nan, static_cast<double>(3.14159274f), static_cast<double>(-1.0e10f),
        static_cast<double>(0.1f), 4503599627370495.5, 4503599627370496.0, 9007199254740993.0};
    for (double v : values)
        for (int decimals : {0, 1, 2, 3, 4, 6, 8, 9, 12})
            for (int width : {0, 1, 10, 15})
                EXPECT_EQ(ours(v, width, decimals), printf_fixed(v, width, decimals))
                    << "value " << std::hexfloat << v << " decimals " << decimals << " width " << width;
}

TEST(AppendFixed, MatchesPrintfOnRandomDoublesOfEveryScale) {
    aq::CLocaleScope c_numbers;
    std::mt19937_64 random(20261222);
    std::uniform_int_distribution<int> exponent(-40, 70);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    for (int i = 0; i < 20000; ++i) {
        const double v = std::ldexp(mantissa(random), exponent(random));
        // Values from floats, as the results file holds them, and values
        // exactly halfway at the printed precision.
        const double from_float = static_cast<double>(static_cast<float>(v));
        const double halfway = (std::floor(v * 100.0) + 0.5) / 100.0;
        for (double x : {v, from_float, halfway})
            for (int decimals : {0, 2, 3, 4})
                ASSERT_EQ(ours(x, 10, decimals), printf_fixed(x, 10, decimals))
                    << "value " << std::hexfloat << x << " decimals " << decimals;
    }
}

TEST(AppendFixed, NegativeDecimalsPrintNone) {
    EXPECT_EQ(ours(12.75, 10, -1), printf_fixed(12.75, 10, 0));
}

TEST(AppendAligned, PadsShortTextsAndKeepsLongOnes) {
    struct Case {
        const char *text;
        int width;
        const char *right, *left;
    };
    const Case cases[] = {{"open", 10, "      open", "open      "},
                          {"", 3, "   ", "   "},
                          {"exactly15chars_", 15, "exactly15chars_", "exactly15chars_"},
                          {"longer than the width", 5, "longer than the width", "longer than the width"},
                          {"x", 0, "x", "x"}};
    for (const Case &c : cases) {
        std::string right, left;
        aq::append_right(right, c.text, c.width);
        aq::append_left(left, c.text, c.width);
        EXPECT_EQ(right, c.right) << c.text;
        EXPECT_EQ(left, c.left) << c.text;
        char expect[64];
        std::snprintf(expect, sizeof expect, "%*s", c.width, c.text);
        EXPECT_EQ(right, expect);
        std::snprintf(expect, sizeof expect, "%-*s", c.width, c.text);
        EXPECT_EQ(left, expect);
    }
}

}  // namespace
