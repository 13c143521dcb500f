// Report lines of the time stepping: control actions, the warnings of each
// hydraulic time, the start of the status report, and the final report of
// the saved results.
#pragma once

namespace aq {

struct Project;

// "%7s: %s %s changed by ..." for simple control `control` acting on `link`.
void rpt_control_action(Project &p, int link, int control);

// Writes the warnings of the current solution (when messages are on) and
// returns the code of the last one found: maximum trials exceeded (2),
// negative pressures (6), valves (5), pumps (4), unbalanced (1). A warning
// also runs the connectivity check and becomes the project's warning flag.
int rpt_hyd_warnings(Project &p, int trials, float change);

// The "Hydraulic Status:" heading that starts the status report of a run.
void rpt_status_start(Project &p);

// The final tables of the saved results. Returns 0, or 106 when no results
// were saved.
int rpt_write_report(Project &p);

}  // namespace aq
