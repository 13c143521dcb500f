// Writing the open network back as an input file: exact formats, and a file
// that reads back to the same network.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <clocale>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "aquora2.h"
#include "support/inp_fixture.h"
#include "project.h"

using namespace aq;

namespace {

// Binary mode returns the bytes as they lie on disk, which the exact-format tests compare. A file
// that cannot be opened gives an empty string instead of an error, so a report that was never
// written just leaves the failure message blank.
std::string read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string tmp(const std::string &name) { return aq_test::temp_file("_" + name); }

// What must survive a write and a read, copied out of the open project.
struct Snapshot {
    Network net;
    Options opt;
};

// Returns copies, not references: the_project() hands out the open project, and round_trip closes
// it and opens another before the two states are compared. Call it while a project is open.
Snapshot snapshot() {
    const Project &p = the_project();
    return Snapshot{p.net, p.opt};
}

// Relative closeness for values written with a fixed number of decimals.
void expect_close(double a, double b, double decimals, const std::string &what) {
    // Half a unit of the last decimal written, plus a part that grows with the value before the
    // write. An elevation of 100 with 2 decimals may differ by 0.005 + 0.001 = 0.006; for a value
    // of 0 just the 0.005 remains.
    double tol = 0.5 * std::pow(10.0, -decimals) + 1e-5 * std::fabs(a);
    EXPECT_NEAR(a, b, tol) << what;
}

// The snapshot a is the state before the write and b the one read back, and the tolerances are
// taken from a. A failing ASSERT leaves this function but not its caller, which goes on after the
// call.
void compare(const Snapshot &a, const Snapshot &b, const std::string &name) {
    const Network &x = a.net, &y = b.net;
    // Counts of nodes, links and controls are asserted, not merely expected, because the loops
    // below index both networks with the counts of x. Records are numbered from 1, so element 0 is
    // not compared.
    ASSERT_EQ(x.node_count, y.node_count) << name;
    ASSERT_EQ(x.junction_count, y.junction_count) << name;
    ASSERT_EQ(x.link_count, y.link_count) << name;
    ASSERT_EQ(x.pump_count, y.pump_count) << name;
    ASSERT_EQ(x.valve_count, y.valve_count) << name;
    ASSERT_EQ(x.control_count, y.control_count) << name;
    EXPECT_EQ(x.pattern_count, y.pattern_count) << name;
    EXPECT_EQ(x.curve_count, y.curve_count) << name;
    for (int i = 1; i <= x.node_count; ++i) {
        const NodeRec &n = x.nodes[static_cast<size_t>(i)], &m = y.nodes[static_cast<size_t>(i)];
        std::string what = name + " node " + n.id.data();
        EXPECT_STREQ(n.id.data(), m.id.data()) << what;
        expect_close(n.elevation, m.elevation, 2, what + " elevation");
        EXPECT_EQ(n.source.has_value(), m.source.has_value()) << what;
        // Junctions take the node numbers 1 to junction_count, so demands and emitters are
        // compared for that range and not for the nodes after it.
        if (i <= x.junction_count) {
            // The same demand categories in the same order.
            ASSERT_EQ(n.demands.size(), m.demands.size()) << what;
            for (size_t j = 0; j < n.demands.size(); ++j) {
                expect_close(n.demands[j].base, m.demands[j].base, 5, what + " demand");
                EXPECT_EQ(n.demands[j].pattern, m.demands[j].pattern) << what;
            }
            expect_close(n.emitter_coeff, m.emitter_coeff, 3, what + " emitter");
        }
    }
    for (int t = 1; t <= x.tank_count; ++t) {
        const TankRec &u = x.tanks[static_cast<size_t>(t)], &v = y.tanks[static_cast<size_t>(t)];
        std::string what = name + " tank " + std::to_string(t);
        // The loosest bound used here: one decimal means that an area of 1000 may differ by 0.05 +
        // 0.01 = 0.06.
        expect_close(u.area, v.area, 1, what + " area");
        expect_close(u.initial_head, v.initial_head, 2, what + " initial head");
        expect_close(u.min_head, v.min_head, 2, what);
        expect_close(u.max_head, v.max_head, 2, what);
        EXPECT_EQ(u.pattern, v.pattern) << what;
        EXPECT_EQ(u.volume_curve, v.volume_curve) << what;
        EXPECT_EQ(u.mix_model, v.mix_model) << what;
    }
    for (int k = 1; k <= x.link_count; ++k) {
        const LinkRec &l = x.links[static_cast<size_t>(k)], &m = y.links[static_cast<size_t>(k)];
        std::string what = name + " link " + l.id.data();
        EXPECT_STREQ(l.id.data(), m.id.data()) << what;
        EXPECT_EQ(l.type, m.type) << what;
        EXPECT_EQ(l.start_node, m.start_node) << what;
        EXPECT_EQ(l.end_node, m.end_node) << what;
        EXPECT_EQ(l.initial_status, m.initial_status) << what;
        // For a pump the comparison ends with its ID, type, end nodes and initial status; the
        // fields below are not compared for it.
        if (l.type == LT_PUMP) continue;
        expect_close(l.diameter, m.diameter, 3, what + " diameter");
        // This relies on the order of the link type constants: types up to LT_PIPE are compared as
        // pipes. For the others the roughness field holds the setting, and NO_VALUE there means
        // there is no number to compare.
        if (l.type <= LT_PIPE) {
            expect_close(l.length, m.length, 3, what + " length");
            expect_close(l.roughness, m.roughness, 4, what + " roughness");
        } else if (l.roughness != NO_VALUE) {
            expect_close(l.roughness, m.roughness, 2, what + " setting");
        }
        expect_close(l.minor_loss, m.minor_loss, 3, what + " minor loss");
    }
    for (int c = 1; c <= x.control_count; ++c) {
        const ControlRec &u = x.controls[static_cast<size_t>(c)], &v = y.controls[static_cast<size_t>(c)];
        EXPECT_EQ(u.link, v.link) << name;
        EXPECT_EQ(u.node, v.node) << name;
        EXPECT_EQ(u.kind, v.kind) << name;
        EXPECT_EQ(u.status, v.status) << name;
        // The bound is inclusive, so a control time may move by up to 60 and still pass, whereas
        // the duration and time steps further down must match exactly.
        EXPECT_NEAR(u.time, v.time, 60) << name;
        expect_close(u.grade, v.grade, 3, name + " control grade");
    }
    for (int i = 1; i <= x.pattern_count; ++i) {
        const auto &f = x.patterns[static_cast<size_t>(i)].factors, &g = y.patterns[static_cast<size_t>(i)].factors;
        ASSERT_EQ(f.size(), g.size()) << name;
        for (size_t j = 0; j < f.size(); ++j) expect_close(f[j], g[j], 4, name + " pattern");
    }
    const Options &o = a.opt, &q = b.opt;
    EXPECT_EQ(o.flow_units, q.flow_units) << name;
    EXPECT_EQ(o.pressure_units, q.pressure_units) << name;
    EXPECT_EQ(o.formula, q.formula) << name;
    EXPECT_EQ(o.quality_type, q.quality_type) << name;
    EXPECT_EQ(o.max_trials, q.max_trials) << name;
    // EXPECT_FLOAT_EQ accepts a difference of at most 4 units in the last place, so accuracy and
    // demand multiplier must survive the text form almost bit for bit, unlike the values checked
    // with expect_close.
    EXPECT_FLOAT_EQ(o.accuracy, q.accuracy) << name;
    EXPECT_FLOAT_EQ(o.demand_mult, q.demand_mult) << name;
    EXPECT_EQ(o.duration, q.duration) << name;
    EXPECT_EQ(o.hyd_step, q.hyd_step) << name;
    EXPECT_EQ(o.qual_step, q.qual_step) << name;
    EXPECT_EQ(o.pattern_step, q.pattern_step) << name;
    EXPECT_EQ(o.report_step, q.report_step) << name;
    EXPECT_EQ(o.start_clock, q.start_clock) << name;
}

// Opens the source, writes it, then opens the written file and compares the two states. The first
// project is closed before the second is opened, since the calls work on a single current project.
// Any nonzero code from opening stops the trip, and the report text is added to the message.
void round_trip(const std::string &source, const std::string &name) {
    std::string rpt = tmp("rt.rpt"), out = tmp("rt_out.inp"), rpt2 = tmp("rt2.rpt");
    ASSERT_EQ(AQopen(source.c_str(), rpt.c_str(), ""), 0) << name << "\n" << read_file(rpt);
    // Taken before the write, so that a change made to the open project by the writer itself could
    // not slip into the reference state.
    Snapshot before = snapshot();
    ASSERT_EQ(AQwriteinput(out.c_str()), 0) << name;
    AQclose();
    ASSERT_EQ(AQopen(out.c_str(), rpt2.c_str(), ""), 0) << name << "\n" << read_file(rpt2);
    Snapshot after = snapshot();
    AQclose();
    compare(before, after, name);
}


}  // namespace

TEST(InputWriter, ExamplesReadBackToTheSameNetwork) {
    auto files = aq_test::example_networks();
    // Without this check an empty list of examples would make the loop run zero times and the test
    // pass.
    ASSERT_FALSE(files.empty());
    for (const auto &f : files) round_trip(f, f);
}

TEST(InputWriter, APublishedNetworkReadsBackToTheSameNetwork) {
    std::string richmond = std::string(AQ_SHARED_NETWORKS) + "/richmond.inp";
    if (!std::ifstream(richmond)) GTEST_SKIP() << "richmond.inp not present";
    round_trip(richmond, "richmond");
}

TEST(InputWriter, WritesTheExactFormats) {
    std::string inp = tmp("fmt.inp"), rpt = tmp("fmt.rpt"), out = tmp("fmt_out.inp");
    // P2 has CV in the place where P1 has its minor loss, J2 has no demand, PAT has seven factors
    // (one more than fits a line) and DURATION is a bare number, so one small network reaches
    // several branches of the format.
    std::ofstream(inp) << "[TITLE]\nFormats\n[JUNCTIONS]\nJ1 100 50\nJ2 90\n[RESERVOIRS]\nR1 200\n"
                          "[PIPES]\nP1 R1 J1 1000 12 100 0.5\nP2 J1 J2 500 8 110 CV\n"
                          "[PATTERNS]\nPAT 1 2 3 4 5 6 7\n[TIMES]\nDURATION 24\nQUALITY TIMESTEP 0:00:30\n"
                          "[OPTIONS]\nDEMAND MULTIPLIER 2\n";
    ASSERT_EQ(AQopen(inp.c_str(), rpt.c_str(), ""), 0) << read_file(rpt);
    ASSERT_EQ(AQwriteinput(out.c_str()), 0);
    AQclose();
    std::string text = read_file(out);
    // With a start position of 0, rfind can match at the very beginning or not at all, which makes
    // this a "starts with" test. The text runs on to [RESERVOIRS], so it also proves that the
    // junction lines carry no demand.
    EXPECT_EQ(text.rfind("[TITLE]\nFormats\n\n[JUNCTIONS]\n J1                    100.00\n J2                     90.00\n\n[RESERVOIRS]", 0), 0u)
        << text;
    // The blank after 200.00 belongs to the expected format; trimming line ends in the writer
    // would break this match and the [DEMANDS] one below.
    EXPECT_NE(text.find("\n\n[RESERVOIRS]\n R1                    200.00 \n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n P1              R1              J1               1000.0000    12.0000   100.0000     0.5000 \n"),
              std::string::npos)
        << text;
    // The input line gave no minor loss for P2, so a zero is written in that column and CV follows
    // it.
    EXPECT_NE(text.find("\n P2              J1              J2                500.0000     8.0000   110.0000     0.0000 CV"),
              std::string::npos)
        << text;
    // Base demands are written as stored, every one under [DEMANDS]; the
    // multiplier follows under [OPTIONS].
    EXPECT_NE(text.find("\n\n[DEMANDS]\n J1              50.00000 \n J2               0.00000 \n\n[EMITTERS]"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n DEMAND MULTIPLIER   2.00"), std::string::npos) << text;
    // Six multipliers to a line.
    EXPECT_NE(text.find("\n PAT                   1.0000       2.0000       3.0000       4.0000       5.0000       6.0000"
                        "\n PAT                   7.0000"),
              std::string::npos)
        << text;
    // Times keep their seconds.
    EXPECT_NE(text.find("\n QUALITY TIMESTEP    0:00:30"), std::string::npos) << text;
    // The bare 24 of the input was read as hours and comes back in clock form. Seconds are left
    // out here, while the quality step above shows them.
    EXPECT_NE(text.find("\n DURATION            24:00"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\n\n[END]")) << "no final line feed";

    // Reading the written file gives the same demands and quality step.
    ASSERT_EQ(AQopen(out.c_str(), rpt.c_str(), ""), 0) << read_file(rpt);
    float demand = 0.0f;
    AQnodevalue(1, npBaseDemand, &demand);
    // The stored base demand is 50, not 100: the multiplier of 2 is kept apart. Had the product
    // been written, reading the file would apply the multiplier a second time.
    EXPECT_NEAR(demand, 50.0f, 1e-4);
    int step = 0;
    AQtimevalue(tpQualStep, &step);
    // Time values are in seconds, so 0:00:30 reads as 30.
    EXPECT_EQ(step, 30);
    AQclose();
}

TEST(InputWriter, AnUnwritablePathFailsWithoutLeavingAFile) {
    std::string inp = tmp("unw.inp"), rpt = tmp("unw.rpt");
    std::ofstream(inp) << "[JUNCTIONS]\nJ1 100\n[RESERVOIRS]\nR1 200\n[PIPES]\nP1 R1 J1 1000 12 100\n";
    ASSERT_EQ(AQopen(inp.c_str(), rpt.c_str(), ""), 0);
    // The directory does not exist, so the output cannot be created, and the writer must report
    // exactly code 102.
    EXPECT_EQ(AQwriteinput("/nonexistent/dir/out.inp"), 102);
    std::string dir = tmp("readonly_dir");
    // Mode 0555 grants no write permission, but a superuser is not bound by it and may still
    // create the file. That is why the code is not asserted below and the check for a leftover
    // file runs just when the write failed.
    mkdir(dir.c_str(), 0555);
    std::string target = dir + "/out.inp";
    int code = AQwriteinput(target.c_str());
    struct stat st;
    if (code != 0) {
        EXPECT_NE(stat(target.c_str(), &st), 0) << "no partial file";
    }
    AQclose();
}

TEST(InputWriter, RulesAndMapSectionsAreCopied) {
    std::string inp = tmp("copy.inp"), rpt = tmp("copy.rpt"), out = tmp("copy_out.inp");
    std::ofstream(inp) << "[JUNCTIONS]\nJ1 100\n[RESERVOIRS]\nR1 200\n[PIPES]\nP1 R1 J1 1000 12 100\n"
                          "[COORDINATES]\n;comment\nJ1 1.5 2.5\nR1 3 4\n[VERTICES]\nP1 2 3\n[END]\n";
    ASSERT_EQ(AQopen(inp.c_str(), rpt.c_str(), ""), 0);
    ASSERT_EQ(AQwriteinput(out.c_str()), 0);
    AQclose();
    std::string text = read_file(out);
    // The map lines keep their own spacing instead of being set in columns, and the ";comment"
    // line is gone. A blank line closes each of the two sections, which together with the one
    // before [END] gives three line feeds after "P1 2 3".
    EXPECT_NE(text.find("\n[COORDINATES]\nJ1 1.5 2.5\nR1 3 4\n\n[VERTICES]\nP1 2 3\n\n\n[END]"), std::string::npos)
        << text;
}

// --- Demands under [DEMANDS] ------------------------------------------------

namespace {

// A looped network whose junctions get their demands every way the format
// allows: on the junction line only (J1), on the junction line replaced and
// added to under [DEMANDS] (J2), only under [DEMANDS] (J3, three categories),
// and none at all (J4). The multiplier 1.5 applies to every demand.
//   J1: 0.3 cfs flat; J2: 0.2 x DA + 0.1 flat (its line's 0.5 is replaced);
//   J3: 0.1 x DA + 0.2 x DB + 0.05 flat; J4: nothing.
const char *const DEMANDS_EVERY_WAY = R"([TITLE]
Demands every way

[JUNCTIONS]
 J1  20  0.3
 J2  25  0.5  DB
 J3  15
 J4  10

[RESERVOIRS]
 R  120

[PIPES]
 P1  R   J1  800  10  110
 P2  J1  J2  600   8  100
 P3  J2  J3  700   8  100
 P4  J3  J4  500   6  100
 P5  J4  J1  900   6  100

[DEMANDS]
 J2  0.2  DA
 J2  0.1
 J3  0.1  DA
 J3  0.2  DB
 J3  0.05

[PATTERNS]
 DA  0.5 1.0 1.5 2.0
 DB  1.2 0.8

[TIMES]
 DURATION 3:00
 PATTERN TIMESTEP 1:00

[OPTIONS]
 UNITS CFS
 DEMAND MULTIPLIER 1.5
 ACCURACY 0.00001
[END]
)";

// The lines of one section of a written file (header excluded, up to the
// blank line that ends it).
std::vector<std::string> section_lines(const std::string &text, const std::string &header) {
    std::vector<std::string> out;
    // The header must fill a whole line and have a line feed before it, so a section at the very
    // start of the text is not found. The 2 added below skips the line feeds on both sides of the
    // header. A missing section gives an empty list, just like one without lines.
    size_t at = text.find("\n" + header + "\n");
    if (at == std::string::npos) return out;
    std::istringstream in(text.substr(at + header.size() + 2));
    for (std::string line; std::getline(in, line) && !line.empty();) out.push_back(line);
    return out;
}

// Splits at runs of white space, so callers compare the fields without depending on column widths;
// those are pinned in WritesTheExactFormats.
std::vector<std::string> tokens_of(const std::string &line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string t; in >> t;) out.push_back(t);
    return out;
}

// Demand of every junction at every hour of the open project's run, and the
// heads and flows of the solution.
struct Solution {
    // The inner index starts at 0 while the library numbers objects from 1, so node i is found at
    // [hour][i - 1].
    std::vector<std::vector<float>> demand, head, flow;  // [hour][object]
};

// Runs the hydraulics of the open project in the required order: open, initialise, then run and
// next in turn, and close. The checks are EXPECT because ASSERT needs a function that returns
// void.
Solution solve_hours() {
    Solution s;
    int nodes = 0, links = 0;
    AQobjcount(cntNodes, &nodes);
    AQobjcount(cntLinks, &links);
    EXPECT_EQ(AQopenH(), 0);
    EXPECT_EQ(AQinitH(0), 0);
    int t = 0, step = 0;
    // Values are read between AQrunH, which solves the current time, and AQnextH, which moves on.
    // The test stands at the end so that the last period is stored before its step of 0 ends the
    // loop.
    do {
        EXPECT_EQ(AQrunH(&t), 0);
        std::vector<float> d, h, q;
        for (int i = 1; i <= nodes; ++i) {
            float v = 0;
            AQnodevalue(i, npDemand, &v);
            d.push_back(v);
            AQnodevalue(i, npHead, &v);
            h.push_back(v);
        }
        for (int k = 1; k <= links; ++k) {
            float v = 0;
            AQlinkvalue(k, lpFlow, &v);
            q.push_back(v);
        }
        s.demand.push_back(d);
        s.head.push_back(h);
        s.flow.push_back(q);
        EXPECT_EQ(AQnextH(&step), 0);
    } while (step > 0);
    AQcloseH();
    return s;
}

// Sets the decimal-comma locale de_DE.UTF-8 for a scope when it is
// installed; the files written must still have decimal points.
class DecimalComma {
public:
    // The current name is copied into a string first, because a later setlocale call may overwrite
    // the text the pointer refers to. If the German locale is not installed, the second call fails
    // and leaves the locale as it was, so the test still runs.
    DecimalComma() {
        const char *old = std::setlocale(LC_ALL, nullptr);
        saved_ = old ? old : "C";
        std::setlocale(LC_ALL, "de_DE.UTF-8");
    }
    ~DecimalComma() { std::setlocale(LC_ALL, saved_.c_str()); }
    // A copy would restore the locale a second time when destroyed, possibly in the middle of
    // another scope.
    DecimalComma(const DecimalComma &) = delete;
    DecimalComma &operator=(const DecimalComma &) = delete;

private:
    std::string saved_;
};

}  // namespace

TEST(InputWriter, JunctionLinesHoldTheElevationAndEveryDemandIsUnderDemands) {
    // Declared first and so destroyed last: writing, reading and solving all happen under the
    // decimal comma, and the old locale returns even when an ASSERT leaves the test early.
    DecimalComma locale;
    std::string inp = tmp("dem.inp"), rpt = tmp("dem.rpt"), out = tmp("dem_out.inp");
    std::ofstream(inp) << DEMANDS_EVERY_WAY;
    ASSERT_EQ(AQopen(inp.c_str(), rpt.c_str(), ""), 0) << read_file(rpt);
    Snapshot before = snapshot();
    Solution original = solve_hours();
    // The file is written after a full run, so demands computed for the last hour must not replace
    // the base demands in it.
    ASSERT_EQ(AQwriteinput(out.c_str()), 0);
    AQclose();

    std::string text = read_file(out);
    for (const std::string &line : section_lines(text, "[JUNCTIONS]"))
        EXPECT_EQ(tokens_of(line).size(), 2u) << "junction line with more than its ID and elevation: " << line;
    // Every category, oldest first, with its pattern; J4's empty category too.
    std::vector<std::vector<std::string>> demands;
    for (const std::string &line : section_lines(text, "[DEMANDS]")) demands.push_back(tokens_of(line));
    // J1's demand stood on its junction line and J2's 0.5 with DB was replaced, so the first
    // appears here and the second does not.
    const std::vector<std::vector<std::string>> expected = {
        {"J1", "0.30000"}, {"J2", "0.20000", "DA"}, {"J2", "0.10000"},
        {"J3", "0.10000", "DA"}, {"J3", "0.20000", "DB"}, {"J3", "0.05000"}, {"J4", "0.00000"},
    };
    EXPECT_EQ(demands, expected) << text;

    // Read again: the same categories in the same order, the same demands
    // hour by hour (worked out by hand) and the same solution.
    ASSERT_EQ(AQopen(out.c_str(), rpt.c_str(), ""), 0) << read_file(rpt);
    Snapshot after = snapshot();
    compare(before, after, "demands");
    float base = 0;
    // Node 2 is J2. Its base demand is the bare 0.2, without pattern factor or multiplier.
    AQnodevalue(2, npBaseDemand, &base);
    EXPECT_NEAR(base, 0.2f, 1e-6) << "the base demand of J2 is its category read first";
    Solution again = solve_hours();
    AQclose();
    // DB has two factors and repeats every two hours. At hour 3, a is 2.0 and b is 0.8, so J2
    // draws 1.5 x (0.4 + 0.1) = 0.75 and J3 draws 1.5 x (0.2 + 0.16 + 0.05) = 0.615.
    const double da[4] = {0.5, 1.0, 1.5, 2.0}, db[2] = {1.2, 0.8};
    // A duration of 3 hours gives four solutions, at hours 0 to 3. Both sizes are asserted because
    // the loop below indexes by hour.
    ASSERT_EQ(again.demand.size(), 4u);
    ASSERT_EQ(original.demand.size(), 4u);
    for (size_t hour = 0; hour < 4; ++hour) {
        const double a = da[hour % 4], b = db[hour % 2];
        const double by_hand[4] = {1.5 * 0.3, 1.5 * (0.2 * a + 0.1), 1.5 * (0.1 * a + 0.2 * b + 0.05), 0.0};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(again.demand[hour][i], by_hand[i], 1e-6) << "J" << i + 1 << " at hour " << hour;
            EXPECT_NEAR(original.demand[hour][i], by_hand[i], 1e-6) << "J" << i + 1 << " at hour " << hour;
        }
        for (size_t i = 0; i < original.head[hour].size(); ++i)
            EXPECT_NEAR(again.head[hour][i], original.head[hour][i], 1e-4) << "node " << i + 1 << " hour " << hour;
        for (size_t k = 0; k < original.flow[hour].size(); ++k)
            EXPECT_NEAR(again.flow[hour][k], original.flow[hour][k], 1e-5) << "link " << k + 1 << " hour " << hour;
    }
}

// --- Titles ----------------------------------------------------------------

struct TitleCase {
    const char *name;
    const char *lines;    // the [TITLE] section as read, each line ending in "\n"
    // Every kept line starts with its line feed, since the text is joined directly to "[TITLE]";
    // an empty title is therefore an empty string.
    const char *written;  // the [TITLE] section as written back
};

class TitleRoundTrip : public ::testing::TestWithParam<TitleCase> {};

// A title of up to three lines of up to 79 characters is written back byte
// for byte; a fourth line is dropped and a longer line cut to 79 characters,
// as the reader keeps them. A file written and read again writes the very
// same file.
TEST_P(TitleRoundTrip, IsWrittenBackAsItWasRead) {
    const TitleCase &c = GetParam();
    const std::string rest = "[JUNCTIONS]\n J1  100  1\n[RESERVOIRS]\n R  150\n[PIPES]\n P1  R  J1  100  6  100\n[END]\n";
    std::string inp = tmp("title.inp"), rpt = tmp("title.rpt"), first = tmp("title1.inp"), second = tmp("title2.inp");
    std::ofstream(inp, std::ios::binary) << "[TITLE]\n" << c.lines << rest;
    ASSERT_EQ(AQopen(inp.c_str(), rpt.c_str(), ""), 0) << read_file(rpt);
    ASSERT_EQ(AQwriteinput(first.c_str()), 0);
    AQclose();
    std::string text = read_file(first);
    // Cuts the file just before the blank line ahead of [JUNCTIONS]. If that mark is missing, find
    // returns npos and the whole text is compared, which fails and shows it.
    EXPECT_EQ(text.substr(0, text.find("\n\n[JUNCTIONS]")), std::string("[TITLE]") + c.written) << text;

    ASSERT_EQ(AQopen(first.c_str(), rpt.c_str(), ""), 0) << read_file(rpt);
    ASSERT_EQ(AQwriteinput(second.c_str()), 0);
    AQclose();
    EXPECT_EQ(read_file(second), text);
}

// A title line of 81 characters, and the 79 that are kept of it.
const std::string LONG_TITLE = std::string(79, 'x') + "yz\n";
// The letters y and z mark characters 80 and 81, so any trace of them in the result means the cut
// came too late. TitleCase holds bare pointers into these strings, so they must live as long as
// the tests; c_str() of a temporary would dangle.
const std::string LONG_TITLE_KEPT = "\n" + std::string(79, 'x');

// The first field becomes the test's name, so it must be unique and made of letters, digits or
// underscores. WithAComment shows that a semicolon does not start a comment inside a title.
INSTANTIATE_TEST_SUITE_P(
    Titles, TitleRoundTrip,
    ::testing::Values(TitleCase{"Plain", "Main zone model\n", "\nMain zone model"},
                      TitleCase{"TrailingBlanks", "Main zone   \n", "\nMain zone   "},
                      TitleCase{"WithAComment", "Main zone ; draft 2\n", "\nMain zone ; draft 2"},
                      TitleCase{"Empty", "\n", ""},
                      TitleCase{"ThreeLines", "First\n  Second, indented\nThird\n",
                                "\nFirst\n  Second, indented\nThird"},
                      TitleCase{"FourthLineDropped", "One\nTwo\nThree\nFour\n", "\nOne\nTwo\nThree"},
                      TitleCase{"LongLineCut", LONG_TITLE.c_str(), LONG_TITLE_KEPT.c_str()}),
    [](const ::testing::TestParamInfo<TitleCase> &info) { return std::string(info.param.name); });
