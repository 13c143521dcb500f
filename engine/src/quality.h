// Water quality: transport, mixing and reaction of one constituent.
#pragma once

#include <cstdint>

namespace aq {

struct Project;

int qual_open(Project &p);
void qual_init(Project &p);
int qual_run(Project &p, int32_t &time);
int qual_next(Project &p, int32_t &step);
int qual_step(Project &p, int32_t &time_left);
void qual_close(Project &p);

}  // namespace aq
