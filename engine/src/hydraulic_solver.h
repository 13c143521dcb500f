// One steady hydraulic solution by the gradient method, and the link status
// and setting operations used by controls, rules and the toolkit.
#pragma once

#include <cstdint>
#include <vector>

namespace aq {

struct Project;

// Work arrays of the solver, allocated while hydraulics are open.
struct HydSolver {
    std::vector<double> diag_coef;
    std::vector<double> offdiag_coef;
    std::vector<double> rhs;
    std::vector<float> emitter_flow;
    std::vector<float> inv_gradient;
    std::vector<float> flow_correction;
    std::vector<float> node_imbalance;
    std::vector<uint8_t> prev_status;  // one slot per link, then one per tank
};

int hyd_alloc_matrix(Project &p);
void hyd_free_matrix(Project &p);
int hyd_solve(Project &p, int &trials, float &relative_change);

// Flow resistance of a pipe from its length, diameter and roughness.
void link_resistance(Project &p, int link);
void init_link_flow(Project &p, int link, uint8_t status, float setting);
void apply_link_status(Project &p, int link, int value, uint8_t &status, float &setting);
void apply_link_setting(Project &p, int link, float value, uint8_t &status, float &setting);

}  // namespace aq
