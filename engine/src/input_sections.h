// Parsers of the input file's network component sections, and the checks
// and table building that follow the reading pass.
#pragma once

#include <string_view>
#include <vector>

namespace aq {

struct Project;
struct InputReader;

// Each parser reads the tokens of one data line and returns 0 or an input
// error code; the reader reports the code with the line.
int parse_junction(Project &p, InputReader &r);
int parse_tank(Project &p, InputReader &r);  // [RESERVOIRS] and [TANKS]
int parse_pipe(Project &p, InputReader &r);
int parse_pump(Project &p, InputReader &r);
int parse_valve(Project &p, InputReader &r);
int parse_control(Project &p, InputReader &r);
int parse_demand(Project &p, InputReader &r);
int parse_source(Project &p, InputReader &r);
int parse_emitter(Project &p, InputReader &r);
int parse_pattern(Project &p, InputReader &r);
int parse_curve(Project &p, InputReader &r);
int parse_quality(Project &p, InputReader &r);
int parse_status(Project &p, InputReader &r);
int parse_mixing(Project &p, InputReader &r);

// After reading: copy the collected patterns and curves into the tables
// (0, 101; 200 after writing the 230 message for a bad curve). The pattern
// table gets rows 0 .. pattern_count; a row without an entry is a flat
// pattern (empty ID, one multiplier 1.0). build_patterns also sets the
// default pattern index of the options.
int build_patterns(Project &p, InputReader &r);
int build_curves(Project &p, InputReader &r);

// Tank levels against their volume curves (0, or 200 after the 225
// messages); sets the volumes and nominal diameter of curve-shaped tanks.
int check_tank_levels(Project &p);

// Piecewise-linear look-up clamped to the first and last ordinate; a
// segment shorter than 1e-6 gives its upper ordinate. 0 for an empty curve.
float curve_interp(const std::vector<float> &x, const std::vector<float> &y, float value);

// The objects a range line of [QUALITY], [STATUS] or [REACTIONS] names:
// when both ends read as positive integers, every ID whose leading integer
// lies between them; otherwise every ID between them in byte order. Both
// ends are inclusive.
struct IdRange {
    bool numeric = false;
    int low = 0, high = 0;
    std::string_view first, last;

    bool contains(std::string_view id) const;
};
IdRange id_range(std::string_view first, std::string_view last);

}  // namespace aq
