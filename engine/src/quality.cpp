#include "quality.h"

#include <algorithm>

#include "errors.h"
#include "hydraulics_file.h"
#include "project.h"
#include "results_file.h"

namespace aq {

namespace {

// Reads the next hydraulic record into the hydraulic state and, at a
// reporting time, writes it as a result period. The record must continue the
// clock of the records before it; a file that ends early or breaks the
// sequence is 307.
int load_hydraulics(Project &p) {
    QualState &q = p.qual;
    int32_t time = 0, step = 0;
    if (!hydfile_read_step(p, time) || !hydfile_read_steplen(p, step)) return ERR_READ_HYD;
    if (time != q.hyd_time) return ERR_READ_HYD;
    p.steps.current_time = time;
    int code = 0;
    if (time >= q.next_report_time) {
        if (p.flags.save_steps) code = out_write_period(p);
        q.next_report_time += std::max<int32_t>(p.opt.report_step, 1);
    }
    // The quality set-up of a new hydraulic period (wall coefficients,
    // segment orientation) belongs here once a constituent is transported.
    q.hyd_time = time + step;
    if (step == 0) q.hyd_ended = true;
    return code;
}

// Moves the constituent over `span` seconds; with no quality analysis there
// is nothing to move.
int transport(Project &p, int32_t /*span*/) {
    if (p.opt.quality_type == QUAL_NONE) return 0;
    return ERR_QUAL_SOLVE;
}

// The end of the pass: the results file gets its statistic and epilog.
int finish(Project &p) { return p.flags.save_steps ? out_finish(p) : 0; }

}  // namespace

int qual_open(Project &p) {
    // Transport, mixing and reactions are not part of this engine yet; a run
    // asking for them is refused rather than given unchanged initial
    // qualities as results.
    if (p.opt.quality_type != QUAL_NONE) return ERR_QUAL_SOLVE;
    QualState &q = p.qual;
    q.quality_time = q.hyd_time = q.next_report_time = 0;
    q.hyd_ended = false;
    q.link_react_rate.clear();
    return 0;
}

int qual_init(Project &p) {
    Network &n = p.net;
    QualState &q = p.qual;
    for (int i = 1; i <= n.node_count; ++i) p.state.node_quality[i] = n.nodes[i].initial_quality;
    for (int t = 1; t <= n.tank_count; ++t) {
        TankRec &tank = n.tanks[t];
        tank.quality = n.nodes[tank.node].initial_quality;
        tank.volume = tank.initial_volume;
    }
    for (int i = 1; i <= n.node_count; ++i)
        if (n.nodes[i].source) n.nodes[i].source->mass_rate = 0.0f;
    q.mass_bulk = q.mass_wall = q.mass_tank = q.mass_source = 0.0;
    q.quality_time = 0;
    q.hyd_time = 0;
    q.hyd_ended = false;
    q.next_report_time = p.opt.report_start;
    q.out.period_count = 0;
    return hydfile_rewind(p);
}

int qual_run(Project &p, int32_t &time) {
    QualState &q = p.qual;
    time = q.quality_time;
    if (q.quality_time == q.hyd_time && !q.hyd_ended) return load_hydraulics(p);
    return 0;
}

int qual_next(Project &p, int32_t &step) {
    QualState &q = p.qual;
    step = 0;
    int32_t h = q.hyd_time - q.quality_time;
    if (h < 0) return ERR_READ_HYD;
    if (h > 0) {
        int code = transport(p, h);
        if (code) return code;
    }
    step = h;
    q.quality_time += h;
    if (step == 0) return finish(p);
    return 0;
}

int qual_step(Project &p, int32_t &time_left) {
    QualState &q = p.qual;
    time_left = 0;
    const int32_t qstep = p.opt.qual_step > 0 ? p.opt.qual_step : std::max<int32_t>(p.opt.hyd_step, 1);
    int32_t t = qstep;
    int code = 0;
    while (t > 0) {
        int32_t dt = t;
        int32_t h = q.hyd_time - q.quality_time;
        if (h < 0) return ERR_READ_HYD;
        if (h < dt) {
            dt = h;
            if (dt > 0) code = transport(p, dt);
            if (code) return code;
            q.quality_time += dt;
            if (q.hyd_ended) break;  // nothing left to load
            int32_t now = 0;
            code = qual_run(p, now);
            if (code) return code;
        } else {
            code = transport(p, dt);
            if (code) return code;
            q.quality_time += dt;
        }
        t -= dt;
    }
    if (q.hyd_ended && q.quality_time >= q.hyd_time) return finish(p);
    time_left = std::max<int32_t>(std::max(p.opt.duration, q.hyd_time) - q.quality_time, 1);
    return 0;
}

void qual_close(Project &p) {
    out_close_stats(p);
    p.qual.link_react_rate.clear();
}

// Without a constituent in the pipes there is no link quality.
float link_avg_quality(const Project &, int) { return 0.0f; }

float link_reaction_rate(const Project &p, int link) {
    const std::vector<float> &r = p.qual.link_react_rate;
    return static_cast<size_t>(link) < r.size() ? r[static_cast<size_t>(link)] : 0.0f;
}

}  // namespace aq
