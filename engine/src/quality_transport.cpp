// Lagrangian transport of one constituent: pipe segments, node mixing, the
// four tank mixing models, sources, and bulk, wall and tank reactions.
//
// Units: volumes ft3, flows cfs, times s. Chemical qualities are held in
// mass per ft3 (the user's mass per litre times 28.317), so that volume x
// quality is a mass; age in hours; trace in percent.
#include "quality_transport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "project.h"
#include "quality.h"

namespace aq {

// ---------------------------------------------------------------------------
// Segment pool

int32_t SegmentPool::take(float volume, float quality) {
    int32_t s = free_;
    if (s != 0) {
        free_ = (*this)[s].upstream;
    } else {
        if (next_ > std::numeric_limits<int32_t>::max()) return 0;
        size_t block = static_cast<size_t>(next_ >> BLOCK_BITS);
        if (block >= blocks_.size()) {
            try {
                std::unique_ptr<Segment[]> fresh(new Segment[BLOCK_SIZE]);
                blocks_.push_back(std::move(fresh));
            } catch (const std::bad_alloc &) {
                return 0;
            }
        }
        s = static_cast<int32_t>(next_++);
    }
    (*this)[s] = Segment{volume, quality, 0};
    peak_ = std::max(peak_, ++in_use_);
    return s;
}

void SegmentPool::give(int32_t s) {
    (*this)[s].upstream = free_;
    free_ = s;
    --in_use_;
}

void SegmentPool::reset() {
    next_ = 1;
    free_ = 0;
    in_use_ = 0;
    peak_ = 0;
}

void SegmentPool::release() {
    blocks_.clear();
    blocks_.shrink_to_fit();
    reset();
}

// ---------------------------------------------------------------------------

namespace {

constexpr double QUARTER_PI = 0.785398;
constexpr double SECONDS_PER_HOUR = 3600.0;
constexpr double SECONDS_PER_DAY = 86400.0;
constexpr double TRACE_FULL = 100.0;  // percent

double sgn(double x) { return x >= 0.0 ? 1.0 : -1.0; }

bool is_pipe(const LinkRec &l) { return l.type == LT_CV || l.type == LT_PIPE; }

double link_volume(const LinkRec &l) {
    return QUARTER_PI * static_cast<double>(l.length) * l.diameter * l.diameter;
}

// Reaction coefficients (per second) of a link; only pipes react.
double link_bulk(const LinkRec &l) { return is_pipe(l) && l.bulk_coeff != NO_VALUE ? l.bulk_coeff : 0.0; }
double link_wall(const LinkRec &l) { return is_pipe(l) && l.wall_coeff != NO_VALUE ? l.wall_coeff : 0.0; }
double tank_bulk(const TankRec &t) { return t.bulk_coeff != NO_VALUE ? t.bulk_coeff : 0.0; }

size_t tank_slot(const Project &p, int tank) { return static_cast<size_t>(p.net.link_count + tank); }

int upstream_node(const Project &p, int k) {
    const LinkRec &l = p.net.links[static_cast<size_t>(k)];
    return p.qual.flow_dir[static_cast<size_t>(k)] == '+' ? l.start_node : l.end_node;
}

int downstream_node(const Project &p, int k) {
    const LinkRec &l = p.net.links[static_cast<size_t>(k)];
    return p.qual.flow_dir[static_cast<size_t>(k)] == '+' ? l.end_node : l.start_node;
}

// Appends a segment at the `last_seg` end of a chain.
void add_segment(QualState &q, size_t slot, double volume, double quality) {
    int32_t s = q.pool.take(static_cast<float>(volume), static_cast<float>(quality));
    if (s == 0) {
        q.out_of_memory = true;
        return;
    }
    if (q.first_seg[slot] == 0) q.first_seg[slot] = s;
    if (q.last_seg[slot] != 0) q.pool[q.last_seg[slot]].upstream = s;
    q.last_seg[slot] = s;
}

// Adds volume v of quality c to a segment whose quality is within the
// tolerance of c: the segment takes the mixture's quality, so that no mass
// is lost or gained however often water is merged.
void merge_into(Segment &seg, double v, double c) {
    const double volume = static_cast<double>(seg.volume) + v;
    if (volume > 0.0) seg.quality = static_cast<float>((static_cast<double>(seg.quality) * seg.volume + c * v) / volume);
    seg.volume = static_cast<float>(volume);
}

void free_chain(QualState &q, size_t slot) {
    int32_t s = q.first_seg[slot];
    while (s != 0) {
        int32_t next = q.pool[s].upstream;
        q.pool.give(s);
        s = next;
    }
    q.first_seg[slot] = q.last_seg[slot] = 0;
}

// Takes volume v from the `first_seg` end of a chain; the last segment gives
// all that is still asked for. Adds the volume and mass taken to vsum, msum.
void withdraw_first(QualState &q, size_t slot, double v, double &vsum, double &msum) {
    while (v > 0.0 && q.first_seg[slot] != 0) {
        int32_t s = q.first_seg[slot];
        Segment &seg = q.pool[s];
        double vs = std::min<double>(seg.volume, v);
        if (s == q.last_seg[slot]) vs = v;
        vsum += vs;
        msum += vs * seg.quality;
        v -= vs;
        if (v >= 0.0 && vs >= seg.volume) {
            q.first_seg[slot] = seg.upstream;
            q.pool.give(s);
            if (q.first_seg[slot] == 0) q.last_seg[slot] = 0;
        } else {
            seg.volume = static_cast<float>(seg.volume - vs);
        }
    }
}

bool counting(const Project &p) { return p.qual.piece_time >= p.opt.report_start; }

// ---------------------------------------------------------------------------
// Reactions

// Rate of a bulk reaction of the given order (mass per ft3 per second,
// before the order's unit factor).
double bulk_rate(const Project &p, double c, double kb, double order) {
    const double limit = p.opt.limiting_potential;
    double potential;
    if (order == 0.0) {
        potential = 1.0;
    } else if (order < 0.0) {  // Michaelis-Menten
        double c1 = limit + sgn(kb) * c;
        if (std::fabs(c1) < 1.0e-6) c1 = sgn(c1) * 1.0e-6;
        potential = c / c1;
    } else {
        double driving = limit == 0.0 ? c : std::max(0.0, sgn(kb) * (limit - c));
        if (order == 1.0) potential = driving;
        else if (order == 2.0) potential = driving * c;
        else potential = driving * std::pow(std::max(0.0, c), order - 1.0);
    }
    return kb * std::max(0.0, potential);
}

// Rate of the wall reaction in a pipe of diameter d: kw is the pipe's wall
// coefficient, kf its effective coefficient (first order) or its mass
// transfer coefficient (zero order).
double wall_rate(const Project &p, double c, double d, double kw, double kf) {
    if (kw == 0.0 || d == 0.0) return 0.0;
    if (p.opt.wall_order != 0.0f) return c * kf;
    const double ef = p.units.factor[U_ELEV];
    double a = kw * ef * ef;        // per ft2 of wall
    double b = sgn(kw) * c * kf;    // what mass transfer can bring to the wall
    return (std::fabs(a) > std::fabs(b) ? b : a) * 4.0 / d;
}

// The effective wall coefficient of link k at its current flow.
double pipe_wall_coef(const Project &p, int k) {
    const LinkRec &l = p.net.links[static_cast<size_t>(k)];
    const QualState &q = p.qual;
    const double d = l.diameter, kw = link_wall(l), ef = p.units.factor[U_ELEV];
    const bool zero_order = p.opt.wall_order == 0.0f;
    if (d <= 0.0) return 0.0;
    if (q.schmidt == 0.0f) return zero_order ? BIG : 4.0 / d * kw / ef;
    const double visc = p.opt.viscosity;
    const double re = std::fabs(p.state.link_flow[static_cast<size_t>(k)]) / (QUARTER_PI * d * d) * d / visc;
    double sh;
    if (re < 1.0) {
        sh = 2.0;
    } else if (re >= 2300.0) {
        sh = 0.0149 * std::pow(re, 0.88) * std::pow(static_cast<double>(q.schmidt), 0.333);
    } else {
        double y = l.length > 0.0f ? d / l.length * re * q.schmidt : 0.0;
        sh = 3.65 + 0.0668 * y / (1.0 + 0.04 * std::pow(y, 0.667));
    }
    const double kf = sh * p.opt.diffusivity / d;
    if (zero_order) return kf;
    const double kwf = kw / ef;
    return 4.0 / d * kwf * kf / (kf + std::fabs(kwf));
}

double pipe_react(Project &p, int k, double c, double v, double dt) {
    QualState &q = p.qual;
    if (p.opt.quality_type == QUAL_AGE) return c + dt / SECONDS_PER_HOUR;
    const LinkRec &l = p.net.links[static_cast<size_t>(k)];
    double rb = bulk_rate(p, c, link_bulk(l), p.opt.bulk_order) * q.bulk_factor * dt;
    double rw = wall_rate(p, c, l.diameter, link_wall(l), q.wall_coef[static_cast<size_t>(k)]) * dt;
    if (counting(p)) {
        q.mass_bulk += std::fabs(rb) * v;
        q.mass_wall += std::fabs(rw) * v;
    }
    return std::max(0.0, c + rb + rw);
}

double tank_react(Project &p, double c, double v, double kb, double dt) {
    QualState &q = p.qual;
    if (!q.react_flag) return c;
    if (p.opt.quality_type == QUAL_AGE) return c + dt / SECONDS_PER_HOUR;
    double r = bulk_rate(p, c, kb, p.opt.tank_order) * q.tank_factor * dt;
    if (counting(p)) q.mass_tank += std::fabs(r) * v;
    return std::max(0.0, c + r);
}

// The first-order decay of every link over a step of dt seconds, made when
// the step length or the hydraulic period changes.
void decay_factors(Project &p, int32_t dt) {
    QualState &q = p.qual;
    const Network &n = p.net;
    for (int k = 1; k <= n.link_count; ++k) {
        const size_t kk = static_cast<size_t>(k);
        const LinkRec &l = n.links[kk];
        const double kb = link_bulk(l) * q.bulk_factor * dt;
        const double kw = l.diameter != 0.0f && link_wall(l) != 0.0 ? q.wall_coef[kk] * dt : 0.0;
        const double k_dt = kb + kw;
        const double growth = std::expm1(k_dt);
        q.decay_factor[kk] = 1.0 + growth;
        // The mean concentration over the step is c (exp(k dt) - 1) / (k dt).
        q.decay_mean[kk] = k_dt != 0.0 ? growth / k_dt : 1.0;
    }
    q.decay_dt = dt;
}

void react_segments(Project &p, int32_t dt) {
    QualState &q = p.qual;
    const Network &n = p.net;
    const bool chemical = p.opt.quality_type == QUAL_CHEM;
    const bool count = counting(p);
    // First-order bulk and wall reactions without a limit, the usual case,
    // change every segment of a pipe by the same factor, exp(k dt): the
    // exact decay over the step, whatever its length.
    const bool first_order = chemical && p.opt.bulk_order == 1.0f && p.opt.wall_order != 0.0f &&
                             p.opt.limiting_potential == 0.0f;
    if (first_order && q.decay_dt != dt) decay_factors(p, dt);
    const double per_day = SECONDS_PER_DAY / dt;
    for (int k = 1; k <= n.link_count; ++k) {
        const size_t kk = static_cast<size_t>(k);
        const LinkRec &l = n.links[kk];
        if (l.length == 0.0f) continue;
        double changed = 0.0, volume = 0.0;
        if (first_order) {
            const double factor = q.decay_factor[kk];
            if (factor == 1.0) {
                q.link_react_rate[kk] = 0.0f;
                continue;
            }
            double held = 0.0;
            for (int32_t s = q.first_seg[kk]; s != 0; s = q.pool[s].upstream) {
                Segment &seg = q.pool[s];
                const double c = seg.quality, v = seg.volume;
                seg.quality = static_cast<float>(c * factor);
                held += c * v;
                changed += std::fabs(seg.quality - c) * v;
                volume += v;
            }
            if (count) {
                const double kb = link_bulk(l) * q.bulk_factor * dt;
                const double kw = l.diameter != 0.0f && link_wall(l) != 0.0 ? q.wall_coef[kk] * dt : 0.0;
                q.mass_bulk += held * q.decay_mean[kk] * std::fabs(kb);
                q.mass_wall += held * q.decay_mean[kk] * std::fabs(kw);
            }
        } else {
            for (int32_t s = q.first_seg[kk]; s != 0; s = q.pool[s].upstream) {
                Segment &seg = q.pool[s];
                const double c = seg.quality;
                seg.quality = static_cast<float>(pipe_react(p, k, c, seg.volume, dt));
                if (chemical) {
                    changed += std::fabs(seg.quality - c) * seg.volume;
                    volume += seg.volume;
                }
            }
        }
        if (chemical) q.link_react_rate[kk] = volume > 0.0 ? static_cast<float>(changed / volume * per_day) : 0.0f;
    }
}

// ---------------------------------------------------------------------------
// Tanks

void tank_mix_complete(Project &p, int t, double dt, double qnet, double vin, double cin) {
    TankRec &tank = p.net.tanks[static_cast<size_t>(t)];
    double v = tank.volume;
    double c = tank.quality;
    // The step's inflow mixes with the contents and the outflow leaves at the
    // mixed quality: the tank keeps its mass, and its quality stays between
    // the qualities it mixes however large the inflow is.
    if (v > 0.0) {
        double reacted = tank_react(p, c, v, tank_bulk(tank), dt);
        c = (reacted * v + cin * vin) / (v + vin);
    } else {
        c = cin;
    }
    tank.quality = static_cast<float>(c);
    tank.volume = static_cast<float>(std::max(0.0, v + qnet * dt));
}

// Two compartments: the inflow enters the mixing zone (`last_seg`), which
// fills first; once full, the surplus moves on into the stagnant zone
// (`first_seg`); when the tank drains, the stagnant zone empties first,
// through the mixing zone.
void tank_mix_two_comp(Project &p, int t, double dt, double qnet, double vin, double cin) {
    QualState &q = p.qual;
    TankRec &tank = p.net.tanks[static_cast<size_t>(t)];
    size_t slot = tank_slot(p, t);
    int32_t i1 = q.last_seg[slot], i2 = q.first_seg[slot];
    if (i1 == 0 || i2 == 0 || i1 == i2) return;
    Segment &z1 = q.pool[i1];
    Segment &z2 = q.pool[i2];
    const double kb = tank_bulk(tank);
    const double vmix = tank.mix_volume;
    const double qin = vin / dt;
    double v1 = z1.volume, c1 = z1.quality, v2 = z2.volume, c2 = z2.quality;
    tank.volume = static_cast<float>(std::max(0.0, tank.volume + qnet * dt));

    if (std::fabs(qnet) < 1.0e-6) {
        // The contents are only exchanged: inflow through the mixing zone.
        double r1 = tank_react(p, c1, v1, kb, dt);
        c1 = v1 + vin > 0.0 ? (r1 * v1 + cin * vin) / (v1 + vin) : cin;
        c2 = tank_react(p, c2, v2, kb, dt);
    } else if (qnet > 0.0) {
        if (v2 <= 0.0) {
            // The mixing zone fills until it is full (time tf).
            double tf = std::clamp((vmix - v1) / qnet, 0.0, dt);
            double r1 = tank_react(p, c1, v1, kb, tf);
            double vi = qin * tf;
            c1 = v1 + vi > 0.0 ? std::max(0.0, (r1 * v1 + cin * vi) / (v1 + vi)) : cin;
            v1 += qnet * tf;
            c2 = 0.0;
            v2 = 0.0;
            dt -= tf;
        }
        if (dt > 0.0) {
            // The surplus flows on into the stagnant zone at the mixed quality.
            double r1 = tank_react(p, c1, v1, kb, dt);
            double vi = qin * dt;
            c1 = v1 + vi > 0.0 ? std::max(0.0, (r1 * v1 + cin * vi) / (v1 + vi)) : cin;
            double moved = qnet * dt;
            if (v2 <= 0.0) {
                c2 = c1;
            } else {
                double r2 = tank_react(p, c2, v2, kb, dt);
                c2 = std::max(0.0, (r2 * v2 + c1 * moved) / (v2 + moved));
            }
            v2 += moved;
        }
    } else if (v1 > 0.0) {
        if (v2 > 0.0) {
            // The stagnant zone empties into the mixing zone (time te).
            double te = std::min(v2 / -qnet, dt);
            double r1 = tank_react(p, c1, v1, kb, te);
            double r2 = tank_react(p, c2, v2, kb, te);
            double vi = qin * te, moved = -qnet * te;
            c1 = std::max(0.0, (r1 * v1 + cin * vi + r2 * moved) / (v1 + vi + moved));
            c2 = r2;
            v2 = te < dt ? 0.0 : std::max(0.0, v2 - moved);
            dt -= te;
        }
        if (dt > 0.0) {
            // Then the mixing zone drains.
            double r1 = tank_react(p, c1, v1, kb, dt);
            double vi = qin * dt;
            c1 = v1 + vi > 0.0 ? std::max(0.0, (r1 * v1 + cin * vi) / (v1 + vi)) : cin;
            v1 = std::max(0.0, v1 + qnet * dt);
            c2 = 0.0;
        }
    }
    z1.volume = static_cast<float>(v1);
    z1.quality = static_cast<float>(c1);
    z2.volume = static_cast<float>(v2);
    z2.quality = static_cast<float>(c2);
    tank.quality = z1.quality;
}

// First in, first out: water leaves at `first_seg` and enters at
// `last_seg`, as in a pipe.
void tank_mix_fifo(Project &p, int t, double dt, double qnet, double vin, double cin) {
    QualState &q = p.qual;
    TankRec &tank = p.net.tanks[static_cast<size_t>(t)];
    size_t slot = tank_slot(p, t);
    const double kb = tank_bulk(tank);
    if (q.react_flag)
        for (int32_t s = q.first_seg[slot]; s != 0; s = q.pool[s].upstream)
            q.pool[s].quality = static_cast<float>(tank_react(p, q.pool[s].quality, q.pool[s].volume, kb, dt));
    const double vnet = qnet * dt;
    const double vout = vin - vnet;
    tank.volume = static_cast<float>(std::max(0.0, tank.volume + vnet));
    double vsum = 0.0, msum = 0.0;
    withdraw_first(q, slot, vout, vsum, msum);
    if (vsum > 0.0) tank.quality = static_cast<float>(msum / vsum);
    else if (q.first_seg[slot] != 0) tank.quality = q.pool[q.first_seg[slot]].quality;
    if (vin > 0.0) {
        int32_t last = q.last_seg[slot];
        if (last != 0 && std::fabs(q.pool[last].quality - cin) < p.opt.quality_tol)
            merge_into(q.pool[last], vin, cin);
        else
            add_segment(q, slot, vin, cin);
    }
}

// Last in, first out: water enters and leaves at the top (`last_seg`);
// `upstream` leads down the stack.
void tank_mix_lifo(Project &p, int t, double dt, double qnet, double vin, double cin) {
    QualState &q = p.qual;
    TankRec &tank = p.net.tanks[static_cast<size_t>(t)];
    size_t slot = tank_slot(p, t);
    const double kb = tank_bulk(tank);
    if (q.react_flag)
        for (int32_t s = q.last_seg[slot]; s != 0; s = q.pool[s].upstream)
            q.pool[s].quality = static_cast<float>(tank_react(p, q.pool[s].quality, q.pool[s].volume, kb, dt));
    const double vnet = qnet * dt;
    tank.volume = static_cast<float>(std::max(0.0, tank.volume + vnet));
    if (q.last_seg[slot] != 0) tank.quality = q.pool[q.last_seg[slot]].quality;
    if (vnet > 0.0) {
        int32_t top = q.last_seg[slot];
        if (top != 0 && std::fabs(q.pool[top].quality - cin) >= p.opt.quality_tol) {
            int32_t s = q.pool.take(static_cast<float>(vnet), static_cast<float>(cin));
            if (s == 0) {
                q.out_of_memory = true;
                return;
            }
            q.pool[s].upstream = top;
            q.last_seg[slot] = s;
        } else if (top != 0) {
            merge_into(q.pool[top], vnet, cin);
        } else {
            add_segment(q, slot, vnet, cin);
        }
        if (q.last_seg[slot] != 0) tank.quality = q.pool[q.last_seg[slot]].quality;
    } else if (vnet < 0.0) {
        double v = -vnet, vsum = 0.0, msum = 0.0;
        while (v > 0.0 && q.last_seg[slot] != 0) {
            int32_t s = q.last_seg[slot];
            Segment &seg = q.pool[s];
            double vs = std::min<double>(seg.volume, v);
            if (s == q.first_seg[slot]) vs = v;  // the bottom gives what is still asked
            vsum += vs;
            msum += vs * seg.quality;
            v -= vs;
            if (v >= 0.0 && vs >= seg.volume) {
                q.last_seg[slot] = seg.upstream;
                q.pool.give(s);
                if (q.last_seg[slot] == 0) q.first_seg[slot] = 0;
            } else {
                seg.volume = static_cast<float>(seg.volume - vs);
            }
        }
        // What leaves is the water taken from the stack with the inflow.
        if (vsum + vin > 0.0) tank.quality = static_cast<float>((msum + cin * vin) / (vsum + vin));
    }
}

// Mixes what reached the node of tank t (a reservoir keeps its quality and
// takes in whatever reaches it).
void mix_tank(Project &p, int t, double dt) {
    QualState &q = p.qual;
    TankRec &tank = p.net.tanks[static_cast<size_t>(t)];
    const size_t node = static_cast<size_t>(tank.node);
    if (tank.area == 0.0f) {
        p.state.node_quality[node] = tank.quality;
        if (counting(p)) q.mass_outflow += q.mass_in[node];
        return;
    }
    const double qnet = p.state.node_demand[node];
    const double vin = q.vol_in[node];
    const double cin = vin > 0.0 ? q.mass_in[node] / vin : 0.0;
    switch (tank.mix_model) {
    case MIX_2COMP: tank_mix_two_comp(p, t, dt, qnet, vin, cin); break;
    case MIX_FIFO: tank_mix_fifo(p, t, dt, qnet, vin, cin); break;
    case MIX_LIFO: tank_mix_lifo(p, t, dt, qnet, vin, cin); break;
    default: tank_mix_complete(p, t, dt, qnet, vin, cin); break;
    }
    p.state.node_quality[node] = tank.quality;
}

// ---------------------------------------------------------------------------
// Nodes and sources

// Strength of a source at the current quality time: mass per second for a
// mass booster, otherwise a quality.
double source_strength(const Project &p, const SourceRec &src) {
    double s = src.kind == SK_MASS ? src.strength / 60.0 : src.strength / p.units.factor[U_QUALITY];
    const std::vector<PatternRec> &patterns = p.net.patterns;
    if (src.pattern > 0 && static_cast<size_t>(src.pattern) < patterns.size()) {
        const std::vector<float> &f = patterns[static_cast<size_t>(src.pattern)].factors;
        if (!f.empty()) {
            int64_t step = std::max<int32_t>(p.opt.pattern_step, 1);
            int64_t now = std::max<int64_t>(0, static_cast<int64_t>(p.qual.piece_time) + p.opt.pattern_start);
            s *= f[static_cast<size_t>((now / step) % static_cast<int64_t>(f.size()))];
        }
    }
    return s;
}

// The mean quality of the segment ends next to junction i, for a junction
// that receives no water in the step (its own quality when no link has a
// segment).
float mean_of_segment_ends(const Project &p, size_t i) {
    const QualState &q = p.qual;
    double sum = 0.0;
    int ends = 0;
    for (int32_t at = q.node_link_start[i]; at < q.node_link_start[i + 1]; ++at) {
        const int k = q.node_links[static_cast<size_t>(at)];
        const size_t kk = static_cast<size_t>(k);
        if (q.first_seg[kk] == 0) continue;
        const bool downstream = static_cast<size_t>(downstream_node(p, k)) == i;
        // A link with both ends at i counts both.
        if (downstream) {
            sum += q.pool[q.first_seg[kk]].quality;
            ++ends;
        }
        if (static_cast<size_t>(upstream_node(p, k)) == i) {
            sum += q.pool[q.last_seg[kk]].quality;
            ++ends;
        }
    }
    return ends > 0 ? static_cast<float>(sum / ends) : p.state.node_quality[i];
}

// The mass node i's source adds to the water leaving it in the step, as a
// quality increment of that water (chemical only).
void add_source(Project &p, size_t i, double dt) {
    QualState &q = p.qual;
    Network &n = p.net;
    State &st = p.state;
    NodeRec &node = n.nodes[i];
    if (!node.source || node.source->strength == 0.0f) return;
    SourceRec &src = *node.source;
    const bool junction = n.is_junction(static_cast<int>(i));
    const double demand = st.node_demand[i];
    const double volout = junction ? q.vol_in[i] : q.vol_in[i] - demand * dt;
    if (volout / dt <= 1.0e-5) return;
    const double s = source_strength(p, src);
    double mass = 0.0;
    switch (src.kind) {
    case SK_CONCEN:
        if (demand < 0.0) {
            mass = -demand * s * dt;
            if (!junction) st.node_quality[i] = 0.0f;  // the source replaces what leaves
        }
        break;
    case SK_MASS: mass = s * dt; break;
    case SK_SETPOINT:
        if (s > st.node_quality[i]) mass = volout * (s - st.node_quality[i]);
        break;
    case SK_FLOWPACED: mass = volout * s; break;
    default: break;
    }
    q.source_incr[i] = static_cast<float>(mass / volout);
    src.mass_rate = static_cast<float>(src.mass_rate + mass);
    if (counting(p)) q.mass_source += mass;
}

void finish_source_nodes(Project &p, int32_t span) {
    Network &n = p.net;
    State &st = p.state;
    for (int i = 1; i <= n.node_count; ++i) {
        size_t ii = static_cast<size_t>(i);
        NodeRec &node = n.nodes[ii];
        if (!node.source) continue;
        st.node_quality[ii] = static_cast<float>(st.node_quality[ii] + p.qual.source_incr[ii]);
        if (!n.is_junction(i)) {
            const TankRec &tank = n.tanks[static_cast<size_t>(n.tank_of(i))];
            if (tank.area != 0.0f) st.node_quality[ii] = tank.quality;
        }
        node.source->mass_rate = static_cast<float>(node.source->mass_rate / span);
    }
}

// ---------------------------------------------------------------------------
// Routing the water through the nodes in flow order

// Orders the nodes so that each comes after every node that sends it water
// through a link with flow. Where the flows form loops (a pump lifting water
// round a ring), the nodes of each loop, a strongly connected part of the
// flow graph (found by Tarjan's method, without recursion), are kept
// together as one block, in the order in which a search along the flows
// first reaches them; a block is routed in sub-steps (route_nodes). Each
// node's links with flow in and out are listed in the same order.
void order_nodes(Project &p) {
    QualState &q = p.qual;
    const Network &n = p.net;
    const std::vector<float> &flow = p.state.link_flow;
    const size_t nodes = static_cast<size_t>(n.node_count);
    // The upstream and downstream node of each link with flow between two
    // nodes (0, 0 for the others).
    std::vector<int32_t> from(static_cast<size_t>(n.link_count) + 1, 0), to(from.size(), 0);
    for (int k = 1; k <= n.link_count; ++k) {
        const int u = upstream_node(p, k), w = downstream_node(p, k);
        if (flow[static_cast<size_t>(k)] == 0.0f || u == w) continue;
        from[static_cast<size_t>(k)] = u;
        to[static_cast<size_t>(k)] = w;
    }
    // Whether link k carries water out of node i to another node.
    auto leaves = [&](int k, size_t i) { return static_cast<size_t>(from[static_cast<size_t>(k)]) == i; };
    auto downstream = [&](int k) { return static_cast<size_t>(to[static_cast<size_t>(k)]); };
    std::vector<int32_t> found(nodes + 1, -1), low(nodes + 1, 0), stack;
    std::vector<char> on_stack(nodes + 1, 0);
    struct Visit {
        int32_t node, next_link;
    };
    std::vector<Visit> path;
    // The blocks as they are completed: downstream blocks first.
    std::vector<int32_t> &order = q.node_order;
    std::vector<int32_t> &block_start = q.block_start;
    order.clear();
    block_start.clear();
    int32_t counter = 0;
    auto reach = [&](size_t i) {
        found[i] = low[i] = counter++;
        stack.push_back(static_cast<int32_t>(i));
        on_stack[i] = 1;
        path.push_back(Visit{static_cast<int32_t>(i), q.node_link_start[i]});
    };
    for (size_t root = 1; root <= nodes; ++root) {
        if (found[root] >= 0) continue;
        reach(root);
        while (!path.empty()) {
            const size_t i = static_cast<size_t>(path.back().node);
            if (path.back().next_link < q.node_link_start[i + 1]) {
                const int k = q.node_links[static_cast<size_t>(path.back().next_link++)];
                if (!leaves(k, i)) continue;
                const size_t w = downstream(k);
                if (found[w] < 0) reach(w);
                else if (on_stack[w]) low[i] = std::min(low[i], found[w]);
                continue;
            }
            path.pop_back();
            if (!path.empty()) {
                const size_t u = static_cast<size_t>(path.back().node);
                low[u] = std::min(low[u], low[i]);
            }
            if (low[i] != found[i]) continue;
            // i heads a block: the nodes above it on the stack.
            block_start.push_back(static_cast<int32_t>(order.size()));
            int32_t w;
            do {
                w = stack.back();
                stack.pop_back();
                on_stack[static_cast<size_t>(w)] = 0;
                order.push_back(w);
            } while (static_cast<size_t>(w) != i);
        }
    }
    // The blocks in flow order, each as soon as every block upstream of it
    // is placed, taken in the order of their first nodes (Kahn's method on
    // the blocks): a network numbered along its flows is then walked close to
    // the order of its tables. Within a block, the order of discovery.
    const size_t blocks = block_start.size();
    std::vector<int32_t> &block_of = low;  // reused: the block of each node
    for (size_t b = 0; b < blocks; ++b) {
        const size_t to = b + 1 < blocks ? static_cast<size_t>(block_start[b + 1]) : order.size();
        for (size_t at = static_cast<size_t>(block_start[b]); at < to; ++at)
            block_of[static_cast<size_t>(order[at])] = static_cast<int32_t>(b);
    }
    std::vector<int32_t> upstream_blocks(blocks, 0);
    for (int k = 1; k <= n.link_count; ++k) {
        const size_t u = static_cast<size_t>(from[static_cast<size_t>(k)]), w = downstream(k);
        if (u != 0 && block_of[u] != block_of[w]) ++upstream_blocks[static_cast<size_t>(block_of[w])];
    }
    std::vector<int32_t> ready;  // blocks whose upstream blocks are all placed
    ready.reserve(blocks);
    for (size_t i = 1; i <= nodes; ++i) {
        const size_t b = static_cast<size_t>(block_of[i]);
        if (upstream_blocks[b] == 0) {
            upstream_blocks[b] = -1;
            ready.push_back(static_cast<int32_t>(b));
        }
    }
    std::vector<int32_t> by_flow;
    by_flow.reserve(nodes);
    std::vector<int32_t> starts;
    starts.reserve(blocks + 1);
    for (size_t head = 0; head < ready.size(); ++head) {
        const size_t b = static_cast<size_t>(ready[head]);
        const size_t from = static_cast<size_t>(block_start[b]);
        const size_t to = b + 1 < blocks ? static_cast<size_t>(block_start[b + 1]) : order.size();
        const size_t first = by_flow.size();
        starts.push_back(static_cast<int32_t>(first));
        by_flow.insert(by_flow.end(), order.begin() + static_cast<std::ptrdiff_t>(from),
                       order.begin() + static_cast<std::ptrdiff_t>(to));
        if (to - from > 1)
            std::sort(by_flow.begin() + static_cast<std::ptrdiff_t>(first), by_flow.end(),
                      [&](int32_t x, int32_t y) { return found[static_cast<size_t>(x)] < found[static_cast<size_t>(y)]; });
        for (size_t at = first; at < by_flow.size(); ++at) {
            const size_t i = static_cast<size_t>(by_flow[at]);
            for (int32_t l = q.node_link_start[i]; l < q.node_link_start[i + 1]; ++l) {
                const int k = q.node_links[static_cast<size_t>(l)];
                if (!leaves(k, i)) continue;
                const size_t c = static_cast<size_t>(block_of[downstream(k)]);
                if (c != b && upstream_blocks[c] > 0 && --upstream_blocks[c] == 0) {
                    upstream_blocks[c] = -1;
                    ready.push_back(static_cast<int32_t>(c));
                }
            }
        }
    }
    starts.push_back(static_cast<int32_t>(by_flow.size()));
    order.swap(by_flow);
    block_start.swap(starts);
    q.node_position.assign(nodes + 1, 0);
    for (size_t at = 0; at < order.size(); ++at) q.node_position[static_cast<size_t>(order[at])] = static_cast<int32_t>(at);

    // The links of each node in that order.
    q.route_in.clear();
    q.route_out.clear();
    q.route_in_start.clear();
    q.route_out_start.clear();
    for (int32_t node : order) {
        const size_t i = static_cast<size_t>(node);
        q.route_in_start.push_back(static_cast<int32_t>(q.route_in.size()));
        q.route_out_start.push_back(static_cast<int32_t>(q.route_out.size()));
        for (int32_t at = q.node_link_start[i]; at < q.node_link_start[i + 1]; ++at) {
            const int k = q.node_links[static_cast<size_t>(at)];
            // Links without flow and links from a node to itself are left out.
            if (from[static_cast<size_t>(k)] == 0) continue;
            (downstream(k) == i ? q.route_in : q.route_out).push_back(k);
        }
    }
    q.route_in_start.push_back(static_cast<int32_t>(q.route_in.size()));
    q.route_out_start.push_back(static_cast<int32_t>(q.route_out.size()));
    q.node_has_source.assign(nodes + 1, 0);
    for (size_t i = 1; i <= nodes; ++i) q.node_has_source[i] = n.nodes[i].source.has_value();
    q.order_flow.assign(flow.begin(), flow.end());
    q.order_stale = false;
}

// Moves one quality step's flow of link k out of its downstream end into
// node i.
void take_from_link(Project &p, int k, size_t i, double dt) {
    QualState &q = p.qual;
    const size_t kk = static_cast<size_t>(k);
    const double v = std::fabs(static_cast<double>(p.state.link_flow[kk])) * dt;
    if (!(v > 0.0)) return;
    double vsum = 0.0, msum = 0.0;
    withdraw_first(q, kk, v, vsum, msum);
    if (vsum < v) {
        // A link without segments (of no volume) passes on its upstream
        // node's water.
        msum += (v - vsum) * p.state.node_quality[static_cast<size_t>(upstream_node(p, k))];
        vsum = v;
    }
    q.vol_in[i] += vsum;
    q.mass_in[i] += msum;
}

// Sends one quality step's flow of link k, at quality c, into its upstream
// end.
void release_to_link(Project &p, int k, double c, double dt) {
    QualState &q = p.qual;
    const size_t kk = static_cast<size_t>(k);
    const double v = std::fabs(static_cast<double>(p.state.link_flow[kk])) * dt;
    if (!(v > 0.0)) return;
    const int32_t last = q.last_seg[kk];
    if (last != 0) {
        if (std::fabs(q.pool[last].quality - c) < p.opt.quality_tol)
            merge_into(q.pool[last], v, c);
        else
            add_segment(q, kk, v, c);
    } else {
        // An empty link is filled.
        add_segment(q, kk, link_volume(p.net.links[kk]), c);
    }
}

// One quality step of the node at position `at` of the flow order: the node
// takes in the water its links deliver, mixes it, adds its source's mass,
// and sends the mixture on into its outgoing links, which its downstream
// nodes then draw from in the same step.
inline void route_node(Project &p, size_t at, double dt) {
    QualState &q = p.qual;
    Network &n = p.net;
    State &s = p.state;
    const size_t i = static_cast<size_t>(q.node_order[at]);
    q.vol_in[i] = 0.0;
    q.mass_in[i] = 0.0;
    q.source_incr[i] = 0.0f;
    for (int32_t r = q.route_in_start[at]; r < q.route_in_start[at + 1]; ++r)
        take_from_link(p, q.route_in[static_cast<size_t>(r)], i, dt);

    const bool junction = n.is_junction(static_cast<int>(i));
    const double demand = s.node_demand[i];
    if (junction) {
        // Water entering from outside (a negative demand) brings no mass.
        if (demand < 0.0) q.vol_in[i] -= demand * dt;
        s.node_quality[i] = q.vol_in[i] > 0.0 ? static_cast<float>(q.mass_in[i] / q.vol_in[i])
                                              : mean_of_segment_ends(p, i);
    } else {
        mix_tank(p, n.tank_of(static_cast<int>(i)), dt);
    }
    if (p.opt.quality_type == QUAL_TRACE && static_cast<int>(i) == p.opt.trace_node)
        s.node_quality[i] = static_cast<float>(TRACE_FULL);

    const bool count = counting(p);
    if (p.opt.quality_type == QUAL_CHEM) {
        if (q.node_has_source[i]) add_source(p, i, dt);
        if (count && !junction && n.tanks[static_cast<size_t>(n.tank_of(static_cast<int>(i)))].area == 0.0f) {
            // What a reservoir sends into the network.
            const double volout = q.vol_in[i] - demand * dt;
            if (volout > 0.0) q.mass_source += volout * s.node_quality[i];
        }
    }
    const double c = static_cast<double>(s.node_quality[i]) + q.source_incr[i];
    if (count && junction && demand > 0.0) q.mass_outflow += demand * dt * c;
    for (int32_t r = q.route_out_start[at]; r < q.route_out_start[at + 1]; ++r)
        release_to_link(p, q.route_out[static_cast<size_t>(r)], c, dt);
}

// Sub-steps of a loop of flows. Inside a block a node draws from the links
// that come from nodes after it (the links back) before those nodes have
// released the sub-step's water into them; it takes enough sub-steps that no
// such link passes more than its volume in one, so that the water drawn is
// there, however often the water goes round in a step. Links of no volume
// do not count. The count is bounded, as is the work of a block per step
// (a few times that of one step of the whole network); beyond the bounds a
// link back may run dry, and passes on its upstream node's water.
constexpr double MAX_LOOP_SUBSTEPS = 1000.0;
constexpr double LOOP_WORK_PER_NODE = 4.0;
constexpr double MIN_LOOP_WORK = 10000.0;

int loop_substeps(const Project &p, size_t block, double dt) {
    const QualState &q = p.qual;
    double most = 1.0;
    for (int32_t at = q.block_start[block]; at < q.block_start[block + 1]; ++at)
        for (int32_t r = q.route_in_start[static_cast<size_t>(at)]; r < q.route_in_start[static_cast<size_t>(at) + 1]; ++r) {
            const int k = q.route_in[static_cast<size_t>(r)];
            if (q.node_position[static_cast<size_t>(upstream_node(p, k))] < at) continue;
            const double volume = link_volume(p.net.links[static_cast<size_t>(k)]);
            if (volume > 0.0)
                most = std::max(most, std::fabs(static_cast<double>(p.state.link_flow[static_cast<size_t>(k)])) * dt / volume);
        }
    const double size = q.block_start[block + 1] - q.block_start[block];
    const double work = std::max(MIN_LOOP_WORK, LOOP_WORK_PER_NODE * p.net.node_count);
    return static_cast<int>(std::max(1.0, std::ceil(std::min({most, MAX_LOOP_SUBSTEPS, std::floor(work / size)}))));
}

// One quality step of every node, block by block in flow order.
void route_nodes(Project &p, double dt) {
    QualState &q = p.qual;
    const size_t blocks = q.block_start.size() - 1;
    if (blocks == q.node_order.size()) {
        // No loops: every node once.
        for (size_t at = 0; at < blocks && !q.out_of_memory; ++at) route_node(p, at, dt);
        return;
    }
    for (size_t b = 0; b < blocks && !q.out_of_memory; ++b) {
        const size_t from = static_cast<size_t>(q.block_start[b]), to = static_cast<size_t>(q.block_start[b + 1]);
        if (to - from == 1) {
            route_node(p, from, dt);
            continue;
        }
        const int steps = loop_substeps(p, b, dt);
        for (int sub = 0; sub < steps && !q.out_of_memory; ++sub)
            for (size_t at = from; at < to; ++at) route_node(p, at, dt / steps);
    }
}

}  // namespace

// ---------------------------------------------------------------------------

float order_factor(float order) {
    double n = std::max(0.0f, order);
    if (n == 1.0) return 1.0f;
    return static_cast<float>(1.0 / std::pow(28.317, n - 1.0));
}

bool needs_reactions(const Project &p) {
    const Network &n = p.net;
    switch (p.opt.quality_type) {
    case QUAL_AGE: return true;
    case QUAL_CHEM: break;
    default: return false;
    }
    for (int k = 1; k <= n.link_count; ++k) {
        const LinkRec &l = n.links[static_cast<size_t>(k)];
        if (link_bulk(l) != 0.0 || link_wall(l) != 0.0) return true;
    }
    for (int t = 1; t <= n.tank_count; ++t)
        if (tank_bulk(n.tanks[static_cast<size_t>(t)]) != 0.0) return true;
    return false;
}

void init_segments(Project &p) {
    QualState &q = p.qual;
    Network &n = p.net;
    for (int k = 1; k <= n.link_count; ++k) {
        size_t kk = static_cast<size_t>(k);
        q.flow_dir[kk] = p.state.link_flow[kk] >= 0.0f ? '+' : '-';
        free_chain(q, kk);
        int w = downstream_node(p, k);
        double c = n.is_junction(w) ? p.state.node_quality[static_cast<size_t>(w)]
                                    : n.tanks[static_cast<size_t>(n.tank_of(w))].quality;
        add_segment(q, kk, link_volume(n.links[kk]), c);
    }
    q.order_stale = true;
    for (int t = 1; t <= n.tank_count; ++t) {
        const TankRec &tank = n.tanks[static_cast<size_t>(t)];
        if (tank.area == 0.0f || tank.mix_model == MIX_MIXED) continue;
        size_t slot = tank_slot(p, t);
        free_chain(q, slot);
        const double v = tank.volume, c = tank.quality;
        if (tank.mix_model == MIX_2COMP) {
            double stagnant = std::max(0.0, v - tank.mix_volume);
            add_segment(q, slot, stagnant, c);
            add_segment(q, slot, v - stagnant, c);
        } else {
            add_segment(q, slot, v, c);
        }
    }
}

void reverse_segments(Project &p) {
    QualState &q = p.qual;
    for (int k = 1; k <= p.net.link_count; ++k) {
        size_t kk = static_cast<size_t>(k);
        float flow = p.state.link_flow[kk];
        if (flow == 0.0f) continue;
        char dir = flow > 0.0f ? '+' : '-';
        if (dir == q.flow_dir[kk]) continue;
        int32_t previous = 0, s = q.first_seg[kk];
        while (s != 0) {
            int32_t next = q.pool[s].upstream;
            q.pool[s].upstream = previous;
            previous = s;
            s = next;
        }
        std::swap(q.first_seg[kk], q.last_seg[kk]);
        q.flow_dir[kk] = dir;
        q.order_stale = true;
    }
}

void wall_coeffs(Project &p) {
    QualState &q = p.qual;
    for (int k = 1; k <= p.net.link_count; ++k) {
        size_t kk = static_cast<size_t>(k);
        const LinkRec &l = p.net.links[kk];
        q.wall_coef[kk] = link_wall(l) == 0.0 ? 0.0f : static_cast<float>(pipe_wall_coef(p, k));
        q.link_react_rate[kk] = 0.0f;
    }
    q.decay_dt = -1;
}

void qual_transport(Project &p, int32_t span) {
    QualState &q = p.qual;
    Network &n = p.net;
    if (p.opt.quality_type == QUAL_NONE || span <= 0) return;
    const bool chemical = p.opt.quality_type == QUAL_CHEM;
    if (chemical)
        for (int i = 1; i <= n.node_count; ++i)
            if (n.nodes[static_cast<size_t>(i)].source) n.nodes[static_cast<size_t>(i)].source->mass_rate = 0.0f;
    // The flow order of the nodes, made again whenever the flows it was made
    // for have changed.
    const std::vector<float> &flow = p.state.link_flow;
    if (q.order_stale || q.order_flow.size() != flow.size() ||
        !std::equal(flow.begin(), flow.end(), q.order_flow.begin()))
        order_nodes(p);
    // Pieces of equal length (to the second), none longer than the quality
    // step.
    const int64_t qstep = std::max<int32_t>(p.opt.qual_step, 1);
    const int64_t pieces = (span + qstep - 1) / qstep;
    for (int64_t i = 0; i < pieces && !q.out_of_memory; ++i) {
        const int32_t done = static_cast<int32_t>(span * i / pieces);
        const int32_t dt = static_cast<int32_t>(span * (i + 1) / pieces) - done;
        q.piece_time = q.quality_time + done;
        if (q.react_flag) react_segments(p, dt);
        route_nodes(p, dt);
    }
    if (chemical) finish_source_nodes(p, span);
}

}  // namespace aq
