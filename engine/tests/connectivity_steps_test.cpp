// The connectivity check of the report over a run of several hydraulic
// steps: the junctions cut off, and the link that cuts them off, are named
// at every step while they stay cut off and at no other, also when the
// check reuses its last traversal because nothing it depends on changed.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "aquora2.h"
#include "support/inp_fixture.h"

namespace {

std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The report's warning lines of a whole run of an input text, without the
// report's left margin.
std::vector<std::string> warnings_of_run(const std::string &text, int &code) {
    const std::string input = aq_test::temp_file(".inp");
    const std::string report = aq_test::temp_file(".rpt");
    const std::string results = aq_test::temp_file(".out");
    std::ofstream(input, std::ios::binary) << text;
    code = AQrunall(input.c_str(), report.c_str(), results.c_str(), nullptr);
    std::vector<std::string> warnings;
    std::istringstream lines(read_text(report));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  ", 0) == 0) line.erase(0, 2);
        if (line.rfind("WARNING", 0) == 0) warnings.push_back(line);
    }
    for (const std::string &f : {input, report, results}) std::remove(f.c_str());
    return warnings;
}

struct StepsCase {
    const char *name;
    const char *network;
    std::vector<std::string> warnings;
};

void PrintTo(const StepsCase &c, std::ostream *os) { *os << c.name; }

class ConnectivitySteps : public ::testing::TestWithParam<StepsCase> {};

TEST_P(ConnectivitySteps, NamesTheCutOffJunctionsAtEachStep) {
    const StepsCase &c = GetParam();
    int code = 0;
    std::vector<std::string> warnings = warnings_of_run(c.network, code);
    EXPECT_LT(code, 100);
    EXPECT_EQ(warnings, c.warnings);
}

// R feeds J1, J1 feeds J4 (at 200 ft, above R's 100 ft head: a negative
// pressure at every step, so that the check runs at every step) and the
// chain J2, J3 through P2. P2 closes at 1:00 and opens at 3:00: J2 and J3
// are cut off at 1:00 and 2:00 (the traversal of 1:00 serves 2:00), and
// the walk from J3 meets the supplied J1 through P2.
const char *const CLOSE_AND_REOPEN = R"([JUNCTIONS]
 J1  0    0.1
 J2  0    0.1
 J3  0    0.1
 J4  200  0.01

[RESERVOIRS]
 R  100

[PIPES]
 P1  R   J1  1000  12  100
 P2  J1  J2  1000  12  100
 P3  J2  J3  1000  12  100
 P4  J1  J4  1000  12  100

[CONTROLS]
 LINK P2 CLOSED AT TIME 1
 LINK P2 OPEN AT TIME 3

[TIMES]
 DURATION 4:00

[OPTIONS]
 UNITS CFS
[END]
)";

// J5 joins J1 through the check valve CV5, which passes water only from J5
// to J1. At 0:00 and 2:00 J5 puts water in (a negative demand): it is a
// source, and the valve is open. At 1:00 it draws water: the valve closes,
// nothing reaches J5, and the walk from J5 meets J1 through CV5. J1 lies
// above R's head: a negative pressure at every step.
const char *const SOURCE_COMES_AND_GOES = R"([JUNCTIONS]
 J1  200  0.1
 J5  0    0.1  SWAP

[RESERVOIRS]
 R  100

[PIPES]
 P1   R   J1  1000  12  100
 CV5  J5  J1  1000  12  100  0  CV

[PATTERNS]
 SWAP  -1  1  -1

[TIMES]
 DURATION 2:00

[OPTIONS]
 UNITS CFS
[END]
)";

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectivitySteps,
    ::testing::Values(
        StepsCase{"CloseAndReopen",
                  CLOSE_AND_REOPEN,
                  {
                      "WARNING: Negative pressures at 0:00 hrs.",
                      "WARNING: Node J2 disconnected at 1:00 hrs",
                      "WARNING: Node J3 disconnected at 1:00 hrs",
                      "WARNING: System disconnected because of Link P2",
                      "WARNING: Negative pressures at 1:00 hrs.",
                      "WARNING: Node J2 disconnected at 2:00 hrs",
                      "WARNING: Node J3 disconnected at 2:00 hrs",
                      "WARNING: System disconnected because of Link P2",
                      "WARNING: Negative pressures at 2:00 hrs.",
                      "WARNING: Negative pressures at 3:00 hrs.",
                      "WARNING: Negative pressures at 4:00 hrs.",
                  }},
        StepsCase{"SourceComesAndGoes",
                  SOURCE_COMES_AND_GOES,
                  {
                      "WARNING: Negative pressures at 0:00 hrs.",
                      "WARNING: Node J5 disconnected at 1:00 hrs",
                      "WARNING: System disconnected because of Link CV5",
                      "WARNING: Negative pressures at 1:00 hrs.",
                      "WARNING: Negative pressures at 2:00 hrs.",
                  }}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
