// Extended-period hydraulics: demands from patterns, tanks, simple controls,
// time steps and pump energy. One run is hyd_open, hyd_init, then pairs of
// hyd_run and hyd_next until the step returned is 0, then hyd_close.
#pragma once

#include <cstdint>
#include <vector>

#include "hydraulics_file.h"

namespace aq {

struct Project;

// A pump as the solution of a time found it: the energy of the step that
// follows is accumulated from these figures.
struct PumpSample {
    bool on = false;
    double flow = 0.0;  // cfs, at least 1e-6
    float power = 0.0f;  // kW
    float efficiency = 1.0f;
};

// The simulation clock and the run's running totals.
struct HydSteps {
    int32_t current_time = 0;      // time of the current solution (s)
    int32_t last_step = 0;         // length of the step last taken (s)
    int32_t next_report_time = 0;  // next reporting time
    bool halt_flag = false;        // an unbalanced solution stops the run
    float system_demand = 0.0f;    // sum of the positive junction demands
    float peak_power = 0.0f;       // largest total pump power of a step (kW)

    // Set once the results file has turned the pump accumulators into the
    // energy figures; cleared by hyd_init.
    bool energy_final = false;
    float demand_cost = 0.0f;  // peak power x demand price, with the figures

    HydFile file;  // the hydraulics file's position and scratch space
    std::vector<PumpSample> pump_samples;  // indexed by pump, from 1
};

// Builds the solver's structures and gives every link its initial flow.
// Returns 0 or 101.
int hyd_open(Project &p);
// Resets tanks, links, emitters, pump energy and the clock; init_flows > 0
// starts every open link from its initial flow estimate.
void hyd_init(Project &p, int init_flows);
// Solves the network at the current time. Returns 0, 101, 110 or the code of
// the last warning found (1 .. 6).
int hyd_run(Project &p, int32_t &time);
// Saves the step when steps are saved, chooses the next step, moves the tanks
// and the clock over it and accumulates pump energy. step = 0 ends the run.
// Returns 0 or 308.
int hyd_next(Project &p, int32_t &step);
void hyd_close(Project &p);

// Length of the next hydraulic step from the current state (the hydraulic
// step shortened to the next pattern change, report time, tank filling or
// emptying and control action), without moving the tanks.
int32_t hyd_step_length(Project &p);

// Pump energy, as hyd_next takes it: sample_pumps records the pumps of the
// current solution, accumulate_energy adds their energy over the step of
// hstep seconds from the current time. The replay of a hydraulics file in use
// mode calls them too, so that its energy figures are those of the run that
// saved it.
void sample_pumps(Project &p);
void accumulate_energy(Project &p, int32_t hstep);

// Tank volume at head h, and head at volume v (tank index from 1).
float tank_volume(const Project &p, int tank, double h);
double tank_head(const Project &p, int tank, double v);

// Power (kW) and efficiency (fraction) of link k at its current flow and
// head difference.
void pump_power(const Project &p, int link, float &power, float &efficiency);

}  // namespace aq
