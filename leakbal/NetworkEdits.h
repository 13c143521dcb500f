// Changes to the open network that leakbal needs and the toolkit cannot
// make: the toolkit reaches only the last demand category of a junction,
// and AQsetdaypattern keeps no pattern but the new one, so that every other
// pattern reference of the file would be lost. These functions work on the
// engine's tables directly (the program links the engine's code) and are
// meant between AQopen and AQopenH; everything else in leakbal goes through
// the toolkit.
#pragma once

#include <string>

namespace leakbal {

// The 24 hourly multipliers of the built-in day pattern.
extern const float DAY_PATTERN[24];

// Sum of the base demands of all demand categories of junction j, in the
// network's flow units (0 for a node that is not a junction).
double junction_base_demand(int junction);

// Junction j's whole demand becomes one category: base (network flow units)
// on the given pattern index. Returns the toolkit's codes (203 for a node
// that is not a junction, 205 for a pattern that does not exist).
int set_single_demand(int junction, float base, int pattern);

// Makes the pattern named id pattern 1, keeping every other pattern and
// every reference to one, the default pattern's included:
// - a pattern 1 already named id stays as it is;
// - a later pattern named id moves to the front with its own multipliers;
// - otherwise a new pattern id with the 24 day multipliers is put in front.
// The patterns in front of the moved or new one move up by one, and so do
// the demands, sources, reservoirs, pumps and prices that use them.
// Returns 0, 102 with no network open, 101 when memory fails.
int install_day_pattern(const std::string &id);

}  // namespace leakbal
