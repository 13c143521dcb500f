#include "hydraulic_steps.h"

#include "errors.h"
#include "project.h"

namespace aq {

// The time-stepping solver is not built yet; opening hydraulics reports that
// they cannot be initialised.
int hyd_open(Project &) { return ERR_HYD_NOT_INIT; }
void hyd_init(Project &, int) {}
int hyd_run(Project &, int32_t &time) {
    time = 0;
    return ERR_HYD_NOT_INIT;
}
int hyd_next(Project &, int32_t &step) {
    step = 0;
    return ERR_HYD_NOT_INIT;
}
void hyd_close(Project &) {}

}  // namespace aq
