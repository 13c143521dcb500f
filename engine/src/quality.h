// The second pass of a run: it replays the saved hydraulic steps in time
// order, writes one block of results per reporting period to the results
// file, and (when a quality analysis is asked for) moves a constituent
// through the network between the hydraulic times.
#pragma once

#include <cstdint>
#include <vector>

#include "results_file.h"

namespace aq {

struct Project;

// State of the quality pass.
struct QualState {
    int32_t quality_time = 0;      // quality clock
    int32_t hyd_time = 0;          // time of the next hydraulic record to load
    int32_t next_report_time = 0;  // next reporting time of the pass
    bool hyd_ended = false;        // the last hydraulic record has been loaded

    // Reacted and added mass since the report start (quality units x ft3).
    double mass_bulk = 0.0, mass_wall = 0.0, mass_tank = 0.0, mass_source = 0.0;
    // Average reaction rate of each link over the last step (per day); empty
    // when no reactions are modelled.
    std::vector<float> link_react_rate;

    OutFile out;  // the results file writer; outlives the pass for the report
};

// Opens the pass: 0, 101, or 120 for a quality analysis (transport of a
// constituent is not available in this engine yet).
int qual_open(Project &p);
// Resets the clocks and node qualities and rewinds the hydraulics file to its
// first record: 0 or 307.
int qual_init(Project &p);
// At a hydraulic time, loads the next hydraulic record (and writes a result
// period when it is a reporting time): 0, 307 or 308.
int qual_run(Project &p, int32_t &time);
// Moves to the next hydraulic time; a step of 0 ends the pass and finishes
// the results file when results are saved: 0, 101, 307 or 308.
int qual_next(Project &p, int32_t &step);
// Moves by one quality time step at most: 0, 101, 307 or 308.
int qual_step(Project &p, int32_t &time_left);
void qual_close(Project &p);

// Volume-weighted average quality of a link (0 without a quality analysis).
float link_avg_quality(const Project &p, int link);
// Reaction rate of a link over the last step (0 without reactions).
float link_reaction_rate(const Project &p, int link);

}  // namespace aq
