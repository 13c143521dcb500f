// Leak analysis: the share of the water delivered to the junctions that
// leaves through their emitters over a whole extended-period run.
#pragma once

namespace aq {

struct Project;

// Runs the whole extended-period hydraulics with every step saved to the
// hydraulics file, as initialising with saving and stepping to the end do
// (afterwards the hydraulics are saved and the quality pass can read them),
// and integrates over the run:
//   leak        = mean over time of the summed emitter outflow of the junctions,
//   consumption = mean over time of the summed junction demand,
// both in the project's flow units. Each solution holds over the step that
// follows it; a run without elapsed time (duration 0, or a run halted at its
// first solution) takes its single solution. Negative emitter flows (inflow
// under negative pressure) and net negative junction demands (inflows) are
// not counted. leak_fraction = leak / (leak + consumption), 0 when that sum
// is 0 (no emitters and no demand).
//
// Needs the hydraulic solver open (103 otherwise). Returns an error above
// 100 (the two results are then 0), otherwise the run's warning flag.
int calc_leak(Project &p, float &leak_fraction, float &consumption);

}  // namespace aq
