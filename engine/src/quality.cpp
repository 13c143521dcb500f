// The quality pass: its clocks, the replay of the hydraulics file, and the
// set-up of the transport at each hydraulic time. The transport itself is in
// quality_transport.cpp.
#include "quality.h"

#include <algorithm>
#include <new>

#include "errors.h"
#include "hydraulics_file.h"
#include "project.h"
#include "quality_transport.h"
#include "results_file.h"

namespace aq {

namespace {

constexpr float TRACE_FULL = 100.0f;  // percent

bool has_quality(const Project &p) { return p.opt.quality_type != QUAL_NONE; }

void release_transport(Project &p) {
    QualState &q = p.qual;
    q.pool.release();
    for (auto *v : {&q.first_seg, &q.last_seg}) {
        v->clear();
        v->shrink_to_fit();
    }
    for (auto *v : {&q.vol_in, &q.mass_in, &q.decay_factor, &q.decay_mean}) {
        v->clear();
        v->shrink_to_fit();
    }
    for (auto *v : {&q.source_incr, &q.wall_coef, &q.order_flow, &q.link_react_rate}) {
        v->clear();
        v->shrink_to_fit();
    }
    for (auto *v : {&q.flow_dir, &q.node_has_source}) {
        v->clear();
        v->shrink_to_fit();
    }
    q.decay_dt = -1;
    for (auto *v : {&q.node_link_start, &q.node_links, &q.node_order, &q.block_start, &q.node_position,
                    &q.route_in_start, &q.route_in, &q.route_out_start, &q.route_out}) {
        v->clear();
        v->shrink_to_fit();
    }
    q.order_stale = true;
    q.transport_sized = false;
}

// The transport's arrays, sized for the network. A pass without a quality
// analysis only transfers results and needs none of them; they are made when
// a pass that has one opens, starts or loads its first record (the quality
// kind can be set while a pass is open). Returns 0 or 101.
int alloc_transport(Project &p) {
    QualState &q = p.qual;
    if (q.transport_sized) return 0;
    const Network &n = p.net;
    const size_t nodes = static_cast<size_t>(n.node_count) + 1;
    const size_t links = static_cast<size_t>(n.link_count) + 1;
    const size_t chains = links + static_cast<size_t>(n.tank_count);
    try {
        q.first_seg.assign(chains, 0);
        q.last_seg.assign(chains, 0);
        q.flow_dir.assign(chains, '+');
        q.vol_in.assign(nodes, 0.0);
        q.mass_in.assign(nodes, 0.0);
        q.source_incr.assign(nodes, 0.0f);
        q.wall_coef.assign(links, 0.0f);
        q.decay_factor.assign(links, 1.0);
        q.decay_mean.assign(links, 1.0);
        q.link_react_rate.assign(links, 0.0f);
        // The links at each node, counted, then placed.
        q.node_link_start.assign(nodes + 1, 0);
        q.node_links.assign(2 * (links - 1), 0);
        for (int k = 1; k <= n.link_count; ++k) {
            const LinkRec &l = n.links[static_cast<size_t>(k)];
            ++q.node_link_start[static_cast<size_t>(l.start_node) + 1];
            ++q.node_link_start[static_cast<size_t>(l.end_node) + 1];
        }
        for (size_t i = 1; i < q.node_link_start.size(); ++i) q.node_link_start[i] += q.node_link_start[i - 1];
        std::vector<int32_t> next(q.node_link_start.begin(), q.node_link_start.end() - 1);
        for (int k = 1; k <= n.link_count; ++k) {
            const LinkRec &l = n.links[static_cast<size_t>(k)];
            q.node_links[static_cast<size_t>(next[static_cast<size_t>(l.start_node)]++)] = k;
            q.node_links[static_cast<size_t>(next[static_cast<size_t>(l.end_node)]++)] = k;
        }
        q.node_order.reserve(nodes);
        q.route_in.reserve(links);
        q.route_out.reserve(links);
        q.route_in_start.reserve(nodes + 1);
        q.route_out_start.reserve(nodes + 1);
        q.order_flow.reserve(links);
        q.order_stale = true;
    } catch (const std::bad_alloc &) {
        release_transport(p);
        return ERR_MEMORY;
    }
    q.transport_sized = true;
    return 0;
}

// Reads the next hydraulic record into the hydraulic state and, at a
// reporting time, writes it as a result period; then prepares the transport
// for the flows of the new period. The record must continue the clock of the
// records before it; a file that ends early or breaks the sequence is 307.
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
    if (has_quality(p) && q.quality_time < p.opt.duration) {
        if (int sized = alloc_transport(p)) return sized;
        if (q.react_flag && p.opt.quality_type != QUAL_AGE) wall_coeffs(p);
        if (q.quality_time == 0) init_segments(p);
        else reverse_segments(p);
        if (q.out_of_memory && code == 0) code = ERR_MEMORY;
    }
    q.hyd_time = time + step;
    if (step == 0) q.hyd_ended = true;
    return code;
}

// Moves the constituent over `span` seconds: 0, or 101 when the segments
// ran out.
int transport(Project &p, int32_t span) {
    if (!has_quality(p)) return 0;
    if (int sized = alloc_transport(p)) return sized;
    qual_transport(p, span);
    return p.qual.out_of_memory ? ERR_MEMORY : 0;
}

// The end of the pass: the results file gets its statistic and epilog.
int finish(Project &p) { return p.flags.save_steps ? out_finish(p) : 0; }

}  // namespace

int qual_open(Project &p) {
    QualState &q = p.qual;
    q.quality_time = q.hyd_time = q.next_report_time = 0;
    q.hyd_ended = false;
    q.out_of_memory = false;
    release_transport(p);
    return has_quality(p) ? alloc_transport(p) : 0;
}

int qual_init(Project &p) {
    Network &n = p.net;
    QualState &q = p.qual;
    if (has_quality(p)) {
        if (int sized = alloc_transport(p)) return sized;
    }
    for (int i = 1; i <= n.node_count; ++i) p.state.node_quality[i] = n.nodes[i].initial_quality;
    for (int t = 1; t <= n.tank_count; ++t) {
        TankRec &tank = n.tanks[t];
        tank.quality = n.nodes[tank.node].initial_quality;
        tank.volume = tank.initial_volume;
    }
    for (int i = 1; i <= n.node_count; ++i)
        if (n.nodes[i].source) n.nodes[i].source->mass_rate = 0.0f;

    q.bulk_factor = q.tank_factor = 1.0f;
    q.react_flag = false;
    q.schmidt = 0.0f;
    q.out_of_memory = false;
    if (has_quality(p)) {
        if (p.opt.quality_type == QUAL_TRACE && p.opt.trace_node > 0)
            p.state.node_quality[static_cast<size_t>(p.opt.trace_node)] = TRACE_FULL;
        q.schmidt = p.opt.diffusivity > 0.0f ? p.opt.viscosity / p.opt.diffusivity : 0.0f;
        q.bulk_factor = order_factor(p.opt.bulk_order);
        q.tank_factor = order_factor(p.opt.tank_order);
        q.react_flag = needs_reactions(p);
    }
    q.pool.reset();
    std::fill(q.first_seg.begin(), q.first_seg.end(), 0);
    std::fill(q.last_seg.begin(), q.last_seg.end(), 0);
    std::fill(q.link_react_rate.begin(), q.link_react_rate.end(), 0.0f);
    std::fill(q.wall_coef.begin(), q.wall_coef.end(), 0.0f);
    q.decay_dt = -1;
    q.order_stale = true;

    q.mass_bulk = q.mass_wall = q.mass_tank = q.mass_source = 0.0;
    q.mass_outflow = 0.0;
    q.quality_time = 0;
    q.hyd_time = 0;
    q.piece_time = 0;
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
    while (t > 0) {
        int32_t h = q.hyd_time - q.quality_time;
        if (h < 0) return ERR_READ_HYD;
        int32_t dt = std::min(t, h);
        if (dt > 0) {
            int code = transport(p, dt);
            if (code) return code;
            q.quality_time += dt;
            t -= dt;
        }
        // At a hydraulic time its record is loaded (and a reporting period
        // written) at once, also when the step ends there.
        if (q.quality_time == q.hyd_time) {
            if (q.hyd_ended) break;
            int32_t now = 0;
            int code = qual_run(p, now);
            if (code) return code;
        }
    }
    if (q.hyd_ended && q.quality_time >= q.hyd_time) return finish(p);
    time_left = std::max<int32_t>(p.opt.duration - q.quality_time, 1);
    return 0;
}

void qual_close(Project &p) {
    out_close_stats(p);
    release_transport(p);
}

float link_avg_quality(const Project &p, int link) {
    const QualState &q = p.qual;
    if (!has_quality(p) || link < 1 || link > p.net.link_count) return 0.0f;
    double volume = 0.0, mass = 0.0;
    if (static_cast<size_t>(link) < q.first_seg.size()) {
        for (int32_t s = q.first_seg[static_cast<size_t>(link)]; s != 0; s = q.pool[s].upstream) {
            volume += q.pool[s].volume;
            mass += static_cast<double>(q.pool[s].volume) * q.pool[s].quality;
        }
    }
    if (volume > 0.0) return static_cast<float>(mass / volume);
    const LinkRec &l = p.net.links[static_cast<size_t>(link)];
    return static_cast<float>((static_cast<double>(p.state.node_quality[static_cast<size_t>(l.start_node)]) +
                               p.state.node_quality[static_cast<size_t>(l.end_node)]) /
                              2.0);
}

float link_reaction_rate(const Project &p, int link) {
    const std::vector<float> &r = p.qual.link_react_rate;
    return static_cast<size_t>(link) < r.size() ? r[static_cast<size_t>(link)] : 0.0f;
}

double stored_mass(const Project &p) {
    const QualState &q = p.qual;
    const Network &n = p.net;
    double mass = 0.0;
    // A chain is walked from its `first_seg`, a last-in first-out stack from
    // its top.
    auto chain_mass = [&](size_t slot, bool from_top = false) {
        double m = 0.0;
        for (int32_t s = from_top ? q.last_seg[slot] : q.first_seg[slot]; s != 0; s = q.pool[s].upstream)
            m += static_cast<double>(q.pool[s].volume) * q.pool[s].quality;
        return m;
    };
    if (q.first_seg.size() < static_cast<size_t>(n.link_count + n.tank_count) + 1) return 0.0;
    for (int k = 1; k <= n.link_count; ++k)
        mass += chain_mass(static_cast<size_t>(k));
    for (int t = 1; t <= n.tank_count; ++t) {
        const TankRec &tank = n.tanks[static_cast<size_t>(t)];
        if (tank.area == 0.0f) continue;
        if (tank.mix_model == MIX_MIXED) mass += static_cast<double>(tank.volume) * tank.quality;
        else mass += chain_mass(static_cast<size_t>(n.link_count + t), tank.mix_model == MIX_LIFO);
    }
    return mass;
}

}  // namespace aq
