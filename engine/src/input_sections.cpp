#include "input_sections.h"

#include "errors.h"
#include "input_frame.h"
#include "project.h"

namespace aq {

int parse_junction(Project &, InputReader &) { return ERR_SYNTAX; }
int parse_tank(Project &, InputReader &) { return ERR_SYNTAX; }
int parse_pipe(Project &, InputReader &) { return ERR_SYNTAX; }
int parse_pump(Project &, InputReader &) { return ERR_SYNTAX; }
int parse_valve(Project &, InputReader &) { return ERR_SYNTAX; }
int parse_control(Project &, InputReader &) { return ERR_SYNTAX; }
int parse_demand(Project &, InputReader &) { return ERR_SYNTAX; }
int parse_source(Project &, InputReader &) { return ERR_SYNTAX; }
int parse_emitter(Project &, InputReader &) { return ERR_SYNTAX; }
int parse_pattern(Project &, InputReader &) { return ERR_SYNTAX; }
int parse_curve(Project &, InputReader &) { return ERR_SYNTAX; }
int parse_quality(Project &, InputReader &) { return ERR_SYNTAX; }
int parse_status(Project &, InputReader &) { return ERR_SYNTAX; }
int parse_mixing(Project &, InputReader &) { return ERR_SYNTAX; }
int build_patterns(Project &, InputReader &) { return 0; }
int build_curves(Project &, InputReader &) { return 0; }
int check_tank_levels(Project &) { return 0; }
float curve_interp(const std::vector<float> &, const std::vector<float> &, float) { return 0.0f; }

}  // namespace aq
