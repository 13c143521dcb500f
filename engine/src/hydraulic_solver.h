// One steady hydraulic solution by the gradient method, and the link status
// and setting operations used by controls, rules and the toolkit.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "hyd_threads.h"

namespace aq {

struct Project;

// Work arrays of the solver, allocated while hydraulics are open
// (hyd_alloc_matrix .. hyd_free_matrix). Nothing is allocated per trial.
struct HydSolver {
    std::vector<double> diag_coef;     // by matrix row
    std::vector<double> offdiag_coef;  // by coefficient slot
    std::vector<double> rhs;           // by matrix row; the heads after a solve
    std::vector<double> row_scratch;   // node count + 1: reordering by row
    std::vector<float> emitter_flow;   // outflow of each junction's emitter
    std::vector<float> inv_gradient;   // P of each link: dq/dh
    std::vector<float> flow_correction;  // Y of each link
    // Net inflow imbalance of each junction during assembly; also lent out as
    // scratch space (max(node count, link count) + 1 entries).
    std::vector<float> node_imbalance;
    std::vector<uint8_t> prev_status;  // one slot per link, then one per tank

    // Junctions with an emitter, gathered at the start of each solution
    // (capacity: the junction count).
    std::vector<int> emitters;

    // Scratch of the supply check at the end of a solution (node count + 1).
    std::vector<int> node_queue;
    std::vector<uint8_t> node_mark;
    // Every junction is joined to a tank or reservoir when all links are open.
    bool graph_reaches_fixed_heads = false;

    // Junctions that no tank or reservoir reaches through links that carry
    // head in the current solution (node count + 1; 1 = cut off), and their
    // count. A cut-off junction delivers no demand and has head = elevation;
    // withheld_demand keeps the demand it was asked for.
    std::vector<uint8_t> cut_off;
    std::vector<float> withheld_demand;
    int cut_off_count = 0;
    int supplied_junctions = 0;  // junctions a fixed head reaches

    // Per link: the flow at which a Hazen-Williams pipe's friction alone
    // loses the head of its low-flow law; 0 until first needed.
    std::vector<float> low_flow_q;

    // Pressure-driven demands. full_demand is the demand each junction was
    // asked for in this solution and delivered_demand the part it delivers
    // (the solver's iterate, then the solution), delivered_fraction their
    // ratio in the last solution, the starting point of the next one
    // (node count + 1 each).
    std::vector<float> full_demand;
    std::vector<float> delivered_demand;
    std::vector<float> delivered_fraction;
    // 1 for a junction shut in the last trial: it would have taken water in
    // below its minimum pressure, and delivers nothing until its pressure
    // exceeds the minimum again.
    std::vector<uint8_t> demand_shut;
    // The junctions whose demand depends on their pressure in this solution
    // (a positive demand under PDA), in junction order, each with the Newton
    // terms of its law in the current trial: P = dd/dH and the head its law
    // needs for the delivered demand (0 and 0 while it takes no part).
    struct PressureJunction {
        int node = 0;
        float elevation = 0.0f;
        double gradient = 0.0;
        double head = 0.0;
    };
    std::vector<PressureJunction> pressure_junctions;

    int last_trials = 0;  // trials of the last solution, as hyd_solve returned them

    // The supply check's last traversal (the nodes a fixed head reaches, in
    // node_mark) and what it was made for: per link 1 when it carried head,
    // plus 2 when it was an active pressure valve whose controlled end acts
    // as a fixed head. Reused while those stay the same.
    std::vector<uint8_t> supply_links;   // link count + 1
    std::vector<uint8_t> supply_marks;   // node count + 1
    bool supply_known = false;

    // The connectivity check of the report, likewise: its traversal from the
    // sources through open links and the junctions it then found cut off,
    // with what they were found for.
    struct Connectivity {
        bool known = false;
        std::vector<uint8_t> link_open;    // link count + 1: 1 = open, + 2 when one way
        std::vector<uint8_t> demand_kind;  // junction count + 1: 0 none, 1 draws, 2 supplies
        std::vector<uint8_t> supplied;     // node count + 1: reached from a source
        std::vector<int> named;            // the first ten junctions cut off
        int count = 0;                     // junctions cut off
        int last = 0;                      // the last of them
        int cutting_link = -1;             // the link that cuts them off; -1 until looked for
        std::vector<uint8_t> visited;      // scratch of the search for that link (node count + 1)
    } connectivity;

    // Worker threads for the per-link work of large networks, made when
    // first needed (none below the size threshold, none unless AQ_THREADS
    // asks for them).
    std::unique_ptr<WorkerPool> workers;
    bool workers_checked = false;
    // Scratch of the flow update with worker threads: each link's flow
    // change (link count + 1), and the links with a tank or reservoir end.
    std::vector<double> flow_change;
    std::vector<int> fixed_head_links;
    // The assembly with worker threads: per link 1 when its off-diagonal
    // slot also serves another link, those links in order, whether the
    // sums are made node by node, and the flags of the link lists' entries.
    std::vector<uint8_t> shared_slot;
    std::vector<uint8_t> adj_flags;  // per entry of the lists: at the start node, a regulating valve
    std::vector<uint8_t> new_status;    // the status check's findings (link count + 1)
    std::vector<uint8_t> emitter_flag;  // junctions with an emitter (junction count + 1)
    std::vector<int> shared_slot_links;
    bool sums_by_node = false;
};

// Allocates the work arrays, zero-filled, once sparse_setup has sized the
// matrix. Returns 0 or 101.
int hyd_alloc_matrix(Project &p);
void hyd_free_matrix(Project &p);

// Solves the network for the current demands, fixed heads, statuses and
// settings. Returns 0, 101 (no memory), 103 (matrix not allocated) or 110
// (the equations cannot be solved). trials is the number of trials used
// (limit + 1 when the limit was reached) and relative_change the last
// relative flow change.
// A junction that no tank or reservoir reaches is cut off: when its zone
// has a demand or an emitter, it delivers nothing and its head is its
// elevation; 110 only when no junction at all is reached.
int hyd_solve(Project &p, int &trials, float &relative_change);

// After hyd_solve: the part of junction i's demand that it did not deliver
// (full demand minus delivered demand, in cfs): what a pressure-driven
// junction lacks below its required pressure, or the whole demand of a
// junction that is cut off. 0 for tanks and before any solution.
float demand_deficit(const Project &p, int i);
// After hyd_solve under PDA: the number of junctions with a deficit.
int deficient_junctions(const Project &p);

// Starts the next solution of pressure-driven demands from the full demand.
void hyd_reset_demands(Project &p);

// After hyd_solve: writes the report's "disconnected" warning lines for the
// cut-off junctions that were asked for a demand. Returns their count.
int hyd_report_cut_off(Project &p);

// Flow resistance of a pipe from its length, diameter and roughness; pumps
// and valves get 1.0e-6.
void link_resistance(Project &p, int link);

// The last powers link_resistance computed, so that a run of pipes of the
// same diameter or roughness (most of a network's pipes) takes the power
// once: the same argument gives the same bits.
struct ResistancePowers {
    uint64_t roughness_bits = 0, diameter_bits = 0;
    double roughness_power = 0.0, diameter_power = 0.0;
    bool has_roughness = false, has_diameter = false;
};
void link_resistance(Project &p, int link, ResistancePowers &powers);
// Initial flow of a link for the given status and setting.
void init_link_flow(Project &p, int link, uint8_t status, float setting);
// Opens (value 1) or closes (value 0) a link, adjusting its setting.
void apply_link_status(Project &p, int link, int value, uint8_t &status, float &setting);
// Gives a link a new setting (pump speed, valve setting, pipe roughness).
void apply_link_setting(Project &p, int link, float value, uint8_t &status, float &setting);

}  // namespace aq
