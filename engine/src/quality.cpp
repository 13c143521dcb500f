#include "quality.h"

#include "errors.h"
#include "project.h"

namespace aq {

int qual_open(Project &) { return ERR_QUAL_NOT_INIT; }
void qual_init(Project &) {}
int qual_run(Project &, int32_t &time) {
    time = 0;
    return ERR_QUAL_NOT_INIT;
}
int qual_next(Project &, int32_t &step) {
    step = 0;
    return ERR_QUAL_NOT_INIT;
}
int qual_step(Project &, int32_t &time_left) {
    time_left = 0;
    return ERR_QUAL_NOT_INIT;
}
void qual_close(Project &) {}

}  // namespace aq
