// Extended-period hydraulics: demands from patterns, tanks, simple controls,
// time steps and pump energy.
#pragma once

#include <cstdint>

namespace aq {

struct Project;

int hyd_open(Project &p);
void hyd_init(Project &p, int init_flows);
int hyd_run(Project &p, int32_t &time);
int hyd_next(Project &p, int32_t &step);
void hyd_close(Project &p);

}  // namespace aq
