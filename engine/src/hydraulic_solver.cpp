#include "hydraulic_solver.h"

#include "errors.h"
#include "project.h"

namespace aq {

int hyd_alloc_matrix(Project &) { return 0; }
void hyd_free_matrix(Project &p) { p.hyd = HydSolver{}; }
int hyd_solve(Project &, int &trials, float &relative_change) {
    trials = 0;
    relative_change = 0.0f;
    return ERR_HYD_SOLVE;
}
void link_resistance(Project &, int) {}
void init_link_flow(Project &, int, uint8_t, float) {}
void apply_link_status(Project &, int, int, uint8_t &, float &) {}
void apply_link_setting(Project &, int, float, uint8_t &, float &) {}

}  // namespace aq
