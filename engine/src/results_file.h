// The binary results file read by the desktop program.
#pragma once

namespace aq {

struct Project;

// Opens the results file and writes its prolog. Returns 0 or 304.
int results_open(Project &p);

}  // namespace aq
