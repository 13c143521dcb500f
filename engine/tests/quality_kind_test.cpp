// A quality pass that only transfers results holds none of the transport's
// arrays; a quality kind given through the toolkit after the pass has opened
// (before it starts, or after it has started) must still be computed. Water
// age is checked against the travel time of the one pipe: a reservoir feeds
// junction J through 1000 ft of 12-inch pipe at 0.5 cfs, so the water
// reaching J is 785.4 ft3 / 0.5 cfs = 1570.8 s = 0.4363 h old.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "aquora2.h"
#include "support/inp_fixture.h"

namespace {

constexpr double TRAVEL_HOURS = 3.14159265358979 / 4.0 * 1000.0 / 0.5 / 3600.0;

const char *NETWORK =
    "[JUNCTIONS]\n J 0 0.5\n"
    "[RESERVOIRS]\n R 100\n"
    "[PIPES]\n P R J 1000 12 100\n"
    "[TIMES]\n DURATION 2:00\n HYDRAULIC TIMESTEP 1:00\n QUALITY TIMESTEP 0:01\n"
    "[OPTIONS]\n UNITS CFS\n"
    "[END]\n";

enum class When { AtOpen, AfterOpen, AfterInit, NotAtAll };

// The age at J at the end of the day, with the kind set at `when`, and the
// code of the first call that failed (0 if none).
struct Outcome {
    int code = 0;
    float age = -1.0f;
};

Outcome run(When when) {
    Outcome out;
    const std::string input = aq_test::temp_file(".inp");
    const std::string report = aq_test::temp_file(".rpt");
    std::ofstream(input, std::ios::binary) << NETWORK;
    int j = 0;
    auto step = [&](int code) {
        if (code > 100 && out.code == 0) out.code = code;
        return code <= 100;
    };
    if (step(AQopen(input.c_str(), report.c_str(), "")) && step(AQfullhyd()) && step(AQnodepos("J", &j))) {
        if (when == When::AtOpen) step(AQputqualkind(qkAge, "", "", ""));
        step(AQopenQ());
        if (when == When::AfterOpen) step(AQputqualkind(qkAge, "", "", ""));
        step(AQinitQ(0));
        if (when == When::AfterInit) step(AQputqualkind(qkAge, "", "", ""));
        int t = 0, dt = 0;
        do {
            if (!step(AQrunQ(&t)) || !step(AQnextQ(&dt))) break;
        } while (dt > 0);
        step(AQnodevalue(j, npQuality, &out.age));
        AQcloseQ();
    }
    AQclose();
    std::remove(input.c_str());
    std::remove(report.c_str());
    return out;
}

TEST(QualityKind, AgeIsComputedWhenTheKindIsGivenBeforeThePassStarts) {
    for (When when : {When::AtOpen, When::AfterOpen}) {
        SCOPED_TRACE(static_cast<int>(when));
        const Outcome o = run(when);
        ASSERT_EQ(o.code, 0);
        EXPECT_NEAR(o.age, TRAVEL_HOURS, 1.0 / 60.0);  // one quality step
    }
    const Outcome none = run(When::NotAtAll);
    ASSERT_EQ(none.code, 0);
    EXPECT_EQ(none.age, 0.0f);
}

// The pass was started as a transfer of results: the kind counts from the
// next start, but the transport it switches on meanwhile must find its
// arrays.
TEST(QualityKind, AKindGivenAfterThePassStartedRunsItToTheEnd) {
    const Outcome o = run(When::AfterInit);
    ASSERT_EQ(o.code, 0);
    EXPECT_GE(o.age, 0.0f);
    EXPECT_LE(o.age, TRAVEL_HOURS + 1.0 / 60.0);
}

}  // namespace
