// The hydraulic solver's per-link work on several threads: a network large
// enough to use them gives the same results file, hydraulics file and
// report, byte for byte, with one thread and with several.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "aquora2.h"
#include "hyd_threads.h"
#include "thread_count.h"
#include "support/inp_fixture.h"

namespace {

std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A branched network of n junctions (each joined to junction i / 2, the
// first to the reservoir through a pump), with loops, parallel pipes, a
// closed pipe, check valves, emitters, a pressure-reducing and a
// flow-control valve, two tanks and a 24-hour demand pattern: every kind of
// link coefficient and both ends of the sums.
std::string branched_network(int n) {
    std::ostringstream s;
    s << "[JUNCTIONS]\n";
    for (int i = 1; i <= n; ++i)
        s << " J" << i << "  " << (i % 37) << "  " << 0.02 + 0.001 * (i % 11) << "  DAY\n";
    s << "\n[RESERVOIRS]\n R  250\n\n[TANKS]\n T1  60  20  2  40  80\n T2  55  15  2  40  60\n\n";
    s << "[PIPES]\n";
    auto depth = [](int i) {
        int d = 0;
        while (i > 1) i /= 2, ++d;
        return d;
    };
    for (int i = 2; i <= n; ++i) {
        if (i == 12 || i == 13) continue;  // the valves below
        double diameter = std::max(4.0, 30.0 - 1.8 * depth(i));
        s << " P" << i << "  J" << i / 2 << "  J" << i << "  " << 200 + (i % 7) * 50 << "  " << diameter << "  "
          << 90 + (i % 5) * 10 << "  " << (i % 9 == 0 ? 0.5 : 0.0) << (i % 101 == 0 ? "  CV" : "") << "\n";
    }
    for (int i = 3; i + 40 <= n; i += 97) s << " L" << i << "  J" << i << "  J" << i + 40 << "  800  6  100\n";
    for (int i = 50; i <= n; i += 211) s << " D" << i << "  J" << i / 2 << "  J" << i << "  300  4  110\n";
    s << " X1  J" << n / 3 << "  J" << n / 3 + 1 << "  100  6  100  0  CLOSED\n";
    s << " PT1  J" << n / 2 << "  T1  500  12  110\n PT2  J" << n / 4 << "  T2  500  12  110\n\n";
    s << "[PUMPS]\n PU1  R  J1  HEAD C1\n\n[CURVES]\n C1  60  200\n\n";
    s << "[VALVES]\n V12  J6  J12  8  PRV  60  0\n V13  J6  J13  8  FCV  0.5  0\n\n";
    s << "[EMITTERS]\n";
    for (int i = 7; i <= n; i += 503) s << " J" << i << "  0.01\n";
    s << "\n[PATTERNS]\n DAY  0.5 0.4 0.4 0.5 0.7 1.0 1.3 1.5 1.4 1.2 1.1 1.1\n";
    s << " DAY  1.2 1.1 1.0 1.0 1.1 1.3 1.6 1.5 1.2 0.9 0.7 0.6\n\n";
    s << "[TIMES]\n DURATION 6:00\n\n[REPORT]\n STATUS FULL\n\n";
    s << "[OPTIONS]\n UNITS CFS\n UNBALANCED CONTINUE 10\n[END]\n";
    return s.str();
}

struct RunFiles {
    int code = 0;
    std::string report, results, hydraulics;
};

// The report without the lines that carry the clock.
std::string without_clock(const std::string &report) {
    std::istringstream in(report);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        if (line.find("Analysis begun") != std::string::npos || line.find("Analysis ended") != std::string::npos ||
            line.rfind("  Page ", 0) == 0)
            continue;
        out += line + "\n";
    }
    return out;
}

class SolverThreads : public ::testing::Test {
protected:
    void SetUp() override {
        input_ = aq_test::temp_file(".inp");
        report_ = aq_test::temp_file(".rpt");
        results_ = aq_test::temp_file(".out");
        hydraulics_ = aq_test::temp_file(".hyd");
        std::string text = branched_network(24000);
        text.insert(text.find("[OPTIONS]") + 10, " HYDRAULICS SAVE " + hydraulics_ + "\n");
        std::ofstream(input_, std::ios::binary) << text;
    }
    void TearDown() override {
        unsetenv("AQ_THREADS");
        for (const std::string &f : {input_, report_, results_, hydraulics_}) std::remove(f.c_str());
    }

    // A whole run with AQ_THREADS set to `threads`.
    RunFiles run(const char *threads) {
        setenv("AQ_THREADS", threads, 1);
        RunFiles r;
        r.code = AQrunall(input_.c_str(), report_.c_str(), results_.c_str(), nullptr);
        r.report = without_clock(read_text(report_));
        r.results = read_text(results_);
        r.hydraulics = read_text(hydraulics_);
        return r;
    }

    std::string input_, report_, results_, hydraulics_;
};

TEST_F(SolverThreads, SeveralThreadsGiveTheFilesOfOne) {
    RunFiles one = run("1");
    ASSERT_LT(one.code, 100);
    ASSERT_GT(one.results.size(), 24000u * 4 * 7);  // seven periods of every node at least
    ASSERT_FALSE(one.hydraulics.empty());
    ASSERT_NE(one.report.find("Balanced after"), std::string::npos);
    for (const char *threads : {"2", "3", "8"}) {
        RunFiles many = run(threads);
        EXPECT_EQ(many.code, one.code) << threads;
        EXPECT_TRUE(many.results == one.results) << "results file differs with AQ_THREADS=" << threads;
        EXPECT_TRUE(many.hydraulics == one.hydraulics) << "hydraulics file differs with AQ_THREADS=" << threads;
        EXPECT_EQ(many.report, one.report) << threads;
    }
}

TEST(EngineThreadCount, OneUnlessTheEnvironmentAsksForMore) {
    struct Case {
        const char *value;
        int expected;  // 0: the machine's count, at most 8
    };
    const Case cases[] = {{"1", 1},    {"3", 3},  {"8", 8},  {"64", 64}, {"100", 64}, {"0", 1},
                          {"two", 1},  {"4x", 1}, {"", 1},   {"-2", 1},  {"auto", 0}};
    unsigned hardware = std::thread::hardware_concurrency();
    const int machine = std::clamp(static_cast<int>(hardware), 1, 8);
    for (const Case &c : cases) {
        setenv("AQ_THREADS", c.value, 1);
        EXPECT_EQ(aq::engine_thread_count(), c.expected ? c.expected : machine) << "[" << c.value << "]";
    }
    unsetenv("AQ_THREADS");
    EXPECT_EQ(aq::engine_thread_count(), 1);
}

// Every piece of a range, and every task, is taken once, whatever the
// number of threads.
TEST(WorkerPoolTasks, CoverARangeOnce) {
    for (int threads : {1, 2, 5, 8}) {
        aq::WorkerPool pool(threads);
        for (int n : {0, 1, 100, 2047, 2048, 100000}) {
            std::vector<int> seen(static_cast<size_t>(n) + 3, 0);
            for (int round = 0; round < 3; ++round)
                pool.run(3, n + 3, [&seen](int begin, int end) {
                    for (int i = begin; i < end; ++i) ++seen[static_cast<size_t>(i)];
                });
            for (int i = 0; i < n + 3; ++i)
                ASSERT_EQ(seen[static_cast<size_t>(i)], i < 3 ? 0 : 3) << threads << " " << n << " " << i;
        }
        for (int count : {1, 2, 7, 40}) {
            std::vector<int> runs(static_cast<size_t>(count), 0);
            pool.run_tasks(count, [&runs](int task) { ++runs[static_cast<size_t>(task)]; });
            EXPECT_EQ(runs, std::vector<int>(static_cast<size_t>(count), 1)) << threads << " " << count;
        }
    }
}

// Tasks of different sizes in quick succession: a worker late out of one
// task must never take a chunk of the next (it ran that chunk twice and
// left the caller waiting for a count it had passed).
TEST(WorkerPoolTasks, TasksInQuickSuccessionRunEachPieceOnce) {
    aq::WorkerPool pool(8);
    std::vector<int> seen(1 << 16, 0);
    unsigned seed = 1;
    long wrong = 0;
    for (int task = 0; task < 60000 && wrong == 0; ++task) {
        seed = seed * 1103515245u + 12345u;
        const int kind = static_cast<int>((seed >> 16) % 3);
        int n = 2;
        if (kind == 0) {
            pool.run_tasks(2, [&seen](int t) { ++seen[static_cast<size_t>(t)]; });
        } else {
            n = kind == 1 ? 2048 + static_cast<int>((seed >> 20) % 4096) : 40000 + static_cast<int>((seed >> 8) % 20000);
            pool.run(0, n, [&seen](int begin, int end) {
                for (int i = begin; i < end; ++i) ++seen[static_cast<size_t>(i)];
            });
        }
        for (int i = 0; i < n; ++i) {
            wrong += seen[static_cast<size_t>(i)] != 1;
            seen[static_cast<size_t>(i)] = 0;
        }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
