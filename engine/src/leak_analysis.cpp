/*
 * Runs the hydraulics from start to end and averages over time what leaves the junctions through
 * emitters and as demand. start_saved_run opens the hydraulics file and initialises the solver;
 * calc_leak then alternates hyd_run and hyd_next, weighting the flows of each solution by the step
 * that follows it. Codes up to 100 are warnings and let the run go on, while higher ones end it.
 */
#include "leak_analysis.h"

#include <algorithm>
#include <cstdint>

#include "errors.h"
#include "hydraulic_steps.h"
#include "hydraulics_file.h"
#include "project.h"
#include "report.h"
#include "report_steps.h"

namespace aq {

namespace {

// Emitter outflow and demand of the junctions in the current solution (cfs).
// After a solution a junction's node_demand holds its demand plus its
// emitter outflow.
struct JunctionFlows {
    double leak = 0.0;
    double demand = 0.0;
};

JunctionFlows junction_flows(const Project &p) {
    JunctionFlows f;
    const std::vector<float> &emitter = p.hyd.emitter_flow;
    const std::vector<float> &total = p.state.node_demand;
    for (int i = 1; i <= p.net.junction_count; ++i) {
        size_t k = static_cast<size_t>(i);
        // Junctions beyond the end of the emitter list count as having no emitter flow.
        double e = k < emitter.size() ? emitter[k] : 0.0;
        double d = static_cast<double>(total[k]) - e;
        f.leak += std::max(e, 0.0);
        f.demand += std::max(d, 0.0);
    }
    return f;
}

// Starts a run with its steps saved. Returns 0 or the file error.
int start_saved_run(Project &p) {
    p.flags.hyd_saved = false;
    p.flags.warning_flag = 0;
    // Saving is switched on only once the file has opened, so a failed open leaves it off.
    p.flags.save_steps = false;
    int code = hydfile_open(p);
    if (code) {
        report_error(p, code);
        return code;
    }
    p.flags.save_steps = true;
    hyd_init(p, 0);
    if (p.rpt_opt.status_level > 0) rpt_status_start(p);
    return 0;
}

}  // namespace

int calc_leak(Project &p, float &leak_fraction, float &consumption) {
    leak_fraction = 0.0f;
    consumption = 0.0f;
    if (!p.flags.hyd_open) return ERR_HYD_NOT_INIT;
    int code = start_saved_run(p);
    if (code) return code;

    double leak_volume = 0.0, demand_volume = 0.0, elapsed = 0.0;
    JunctionFlows last;
    while (true) {
        int32_t time = 0;
        code = hyd_run(p, time);
        if (code) report_error(p, code);
        if (code > 100) break;
        // Taken before hyd_next moves the run on, while the state still belongs to this solution.
        last = junction_flows(p);
        int32_t step = 0;
        int next = hyd_next(p, step);
        // Hydraulics whose file could not be written are not saved.
        if (step == 0 && next <= 100) p.flags.hyd_saved = true;
        if (next) {
            report_error(p, next);
            code = next;
        }
        leak_volume += static_cast<double>(step) * last.leak;
        demand_volume += static_cast<double>(step) * last.demand;
        elapsed += step;
        if (step == 0 || code > 100) break;
    }
    if (code > 100) return code;

    double leak = last.leak, demand = last.demand;
    // Flows of 2 for 3600 s and 4 for 7200 s average 36000 / 10800 = 3.33.
    if (elapsed > 0.0) {
        leak = leak_volume / elapsed;
        demand = demand_volume / elapsed;
    }
    const double flow_factor = p.units.factor[U_FLOW];
    leak *= flow_factor;
    demand *= flow_factor;
    consumption = static_cast<float>(demand);
    if (leak + demand > 0.0) leak_fraction = static_cast<float>(leak / (leak + demand));
    return p.flags.warning_flag;
}

}  // namespace aq
