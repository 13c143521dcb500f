// Parsers of the option sections ([OPTIONS], [TIMES], [REPORT], [ENERGY],
// [REACTIONS]), the defaults, the pump-curve fitting, the adjustments after
// reading, the unit factors and the conversion to internal units.
#pragma once

namespace aq {

struct Project;
struct InputReader;

int parse_option(Project &p, InputReader &r);
int parse_time(Project &p, InputReader &r);
int parse_report(Project &p, InputReader &r);
int parse_energy(Project &p, InputReader &r);
int parse_reaction(Project &p, InputReader &r);

// Every option, time, report and unit default, set before the reading pass.
void set_defaults(Project &p);
// The report defaults alone (also used by the toolkit).
void set_report_defaults(Project &p);

// Classifies and fits the pump head curves (0, or 200 after a 226 or 227
// message).
int fit_pump_curves(Project &p);

// Adjustments once the whole file has been read.
void adjust_data(Project &p);
// Unit factors and field units for the options read.
void init_units(Project &p);
// Every stored value from user units to internal units.
void convert_units(Project &p);

}  // namespace aq
