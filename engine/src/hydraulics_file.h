// The hydraulics file: the saved results of every hydraulic step.
#pragma once

namespace aq {

struct Project;

// Opens the hydraulics file for saving (scratch or named). Returns 0 or 305.
int hydfile_open_save(Project &p);
// Opens a hydraulics file in use mode and checks it against the network.
// Returns 0, 305, 306 or 307.
int hydfile_open_use(Project &p);

}  // namespace aq
