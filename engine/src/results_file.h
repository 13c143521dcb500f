// The binary results file read by the desktop program and by the report
// writer: prolog (counts, options, IDs, network data), energy section, one
// block of node and link results per reporting period, and an epilog with the
// reaction totals, the period count, the warning flag and the magic number.
//
// Periods are written to the file as the quality pass reaches each reporting
// time, so no more than one period is ever held in memory. When a statistic
// (average, minimum, maximum, range) is asked for, the periods go to a
// temporary file instead and the statistic is computed from it, field by
// field, at the end.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace aq {

struct Project;

constexpr int NODE_RESULT_FIELDS = 4;   // demand, head, pressure, quality
constexpr int LINK_RESULT_FIELDS = 8;   // flow, velocity, headloss, quality, state,
                                        // setting, reaction, friction factor
constexpr int64_t PROLOG_FIXED_BYTES = 852;
// A period's values are made and written for this many objects at a time.
constexpr int RESULT_PIECE = 65536;

struct FileCloser {
    void operator()(FILE *f) const {
        if (f) std::fclose(f);
    }
};

// Writer state of the results file (the file itself is Files::results).
struct OutFile {
    int64_t energy_offset = 0;   // start of the energy section
    int64_t periods_offset = 0;  // start of the first result period
    int period_count = 0;        // periods written (1 after a statistic)
    bool finished = false;       // the epilog has been written
    std::unique_ptr<FILE, FileCloser> stats;  // periods awaiting the statistic
    // The values of every field of a period for a piece of up to
    // RESULT_PIECE objects, field by field.
    std::vector<float> values;
    // Diameters to the 5th power (friction factor) by the diameter's bits:
    // a network has few distinct diameters, so the power is taken about
    // once per diameter instead of once per link and period.
    struct PowerEntry {
        uint32_t bits = 0;
        bool used = false;
        double value = 0.0;
    };
    std::array<PowerEntry, 256> diameter_5{};
    std::vector<unsigned char> bytes;
};

// Size of the prolog for N nodes, L links and T tanks and reservoirs.
inline int64_t prolog_bytes(int64_t nodes, int64_t links, int64_t tanks) {
    return PROLOG_FIXED_BYTES + 20 * nodes + 36 * links + 8 * tanks;
}
inline int64_t period_bytes(int64_t nodes, int64_t links) { return 16 * nodes + 32 * links; }

// Opens the results file (the named file, or a temporary one when no name was
// given), writes the prolog and the energy section, and opens the statistics
// file when a statistic is asked for. Returns 0, 304 or 308.
int out_open(Project &p);

// Writes the results of the current hydraulic state as one period: 0 or 308.
int out_write_period(Project &p);

// Computes the statistic (if any) and writes the epilog. Returns 0, 101 or
// 308. Writes nothing when called a second time.
int out_finish(Project &p);

// Reads period `period` (from 1) back from the results file into twelve
// arrays indexed from 1 (fields in file order). Returns 0, 106 when there is
// no results file or no such period, 101, or 307 on a short read.
int out_read_period(Project &p, int period,
                    std::array<std::vector<float>, NODE_RESULT_FIELDS + LINK_RESULT_FIELDS> &fields);

// Closes the statistics file.
void out_close_stats(Project &p);

}  // namespace aq
