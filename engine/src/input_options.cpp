#include "input_options.h"

#include "errors.h"
#include "input_frame.h"
#include "project.h"

namespace aq {

int parse_option(Project &, InputReader &) { return ERR_SYNTAX; }
int parse_time(Project &, InputReader &) { return ERR_SYNTAX; }
int parse_report(Project &, InputReader &) { return ERR_SYNTAX; }
int parse_energy(Project &, InputReader &) { return ERR_SYNTAX; }
int parse_reaction(Project &, InputReader &) { return ERR_SYNTAX; }
void set_defaults(Project &) {}
void set_report_defaults(Project &) {}
int fit_pump_curves(Project &) { return 0; }
void adjust_data(Project &) {}
void init_units(Project &) {}
void convert_units(Project &) {}

}  // namespace aq
