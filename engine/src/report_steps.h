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

// The final report of the saved results: the energy table (when asked for)
// and the node and link tables, in the report file, or in the secondary
// report file named by the report options (with its own banner and summary)
// unless that names a file of the project (input, report, results or named
// hydraulics file: the tables then go to the report). Returns 0; 303 when the
// secondary file cannot be opened; 101, 106 or a read error from the
// tables; 309 when a write to the report failed (reported here instead when
// another error is returned).
int rpt_write_report(Project &p);

}  // namespace aq
