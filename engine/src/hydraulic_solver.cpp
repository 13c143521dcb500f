// The gradient (Newton-Raphson) method on the link head-loss laws. Each trial
// linearises every link around its flow (P = dq/dh, Y = flow correction),
// assembles the symmetric system for the junction heads, solves it with the
// sparse Cholesky solver and corrects the flows from the new heads. Between
// trials the status of check valves, pumps, regulating valves, links at full
// or empty tanks and pressure-switch controls is re-evaluated.
#include "hydraulic_solver.h"
#include "thread_count.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <new>

#include "errors.h"
#include "project.h"
#include "report.h"
#include "report_hydraulics.h"
#include "sparse.h"
#include "text_format.h"

namespace aq {

namespace {

constexpr float CLOSED_FLOW = 1.0e-6f;        // flow of a closed link
constexpr double BIG_COEF = 1.0e8;            // coefficient that pins a head
constexpr double CLOSED_GRADIENT = 1.0e-8;    // P of a closed link
constexpr float FITTING_RESISTANCE = 1.0e-6f; // resistance of pumps and valves
constexpr double MIN_EMITTER_COEF = 1.0e-6;
constexpr double MIN_CURVE_FLOW = 1.0e-6;     // smallest pump and GPV flow
constexpr double CONST_POWER_MAX_HEAD = 1.0e10;
constexpr int STATUS_FULL = 2;

size_t at(int i) { return static_cast<size_t>(i); }

bool full_report(const Project &p) { return p.rpt_opt.status_level >= STATUS_FULL; }

double sign_of(double x) { return x < 0.0 ? -1.0 : 1.0; }

bool is_valve(uint8_t type) { return type >= LT_PRV; }

PumpRec &pump_of(Project &p, const LinkRec &l) {
    return p.net.pumps[static_cast<size_t>(std::lround(l.diameter))];
}

bool valid_curve(const Project &p, long index) { return index >= 1 && index <= p.net.curve_count; }

// ---------------------------------------------------------------------------
// Link coefficients: each stores P and Y of link k.

void set_coeffs(Project &p, int k, double P, double Y) {
    p.hyd.inv_gradient[at(k)] = static_cast<float>(P);
    p.hyd.flow_correction[at(k)] = static_cast<float>(Y);
}

// Darcy-Weisbach friction factor of a pipe at its current flow.
double dw_friction(const Project &p, int k) {
    const LinkRec &l = p.net.links[at(k)];
    if (l.type > LT_PIPE) return 1.0;
    double q = std::fabs(p.state.link_flow[at(k)]);
    double d = l.diameter;
    double s = p.opt.viscosity * d;
    double w = q / s;  // Reynolds number x pi/4
    double e = l.roughness;
    if (w >= 3141.59265359) {  // turbulent: Swamee-Jain form of Colebrook
        double y1 = 4.61841319859 / std::pow(w, 0.9);
        double y2 = e / (3.7 * d) + y1;
        double y3 = -0.8685889638 * std::log(y2);
        return 1.0 / (y3 * y3);
    }
    if (w > 1570.79632679) {  // transition: cubic between laminar and turbulent
        double y2 = e / (3.7 * d) + 0.00328895476345;
        double y3 = -0.8685889638 * std::log(y2);
        double fa = 1.0 / (y3 * y3);
        double fb = (2.0 + (-0.00514214965799) / (y2 * y3)) * fa;
        double r = w * 0.0006366197723695659;
        double x1 = 7.0 * fa - fb;
        double x2 = 0.128 - 17.0 * fa + 2.5 * fb;
        double x3 = -0.128 + 13.0 * fa - 2.0 * fb;
        double x4 = r * (0.032 - 3.0 * fa + 0.5 * fb);
        return x1 + r * (x2 + r * (x3 + x4));
    }
    if (w > 6.283185307) return 50.2654824574 * s / q;  // laminar: 64/Re
    return 8.0;
}

// Head-loss law of a pipe near zero flow. The power laws have no gradient
// at zero flow, so the Newton step P = 1/gradient grows without bound there
// and turns the round-off of large heads into flows that come and go from
// trial to trial. Below the flow at which the law loses LOW_FLOW_HEAD the law
// is replaced by the odd cubic a q + c q^3 that meets it there with the same
// head loss and gradient: P and Y are continuous across that flow, and a
// pipe at zero flow is a plain linear resistance a.
constexpr double LOW_FLOW_HEAD = 1.0e-6;  // ft

// Head loss h and gradient g of r |q|^n + m q^2 at flow q > 0. Single
// precision suffices for the power: P and Y are kept in single precision.
void power_law(double r, double n, double m, double q, double &h, double &g) {
    double hf = r * std::pow(static_cast<float>(q), static_cast<float>(n));
    h = hf + m * q * q;
    g = n * hf / q + 2.0 * m * q;
}

// The flow qt at which r |q|^n + m q^2 loses LOW_FLOW_HEAD, with the
// gradient gt there. qr is the flow at which the friction term alone loses
// it. One of the two terms alone, or a square law, gives qt in closed form;
// both terms of a Hazen-Williams law take Newton steps from the flow of the
// larger term alone, above qt on the convex law.
void low_flow_limit(double r, double n, double m, double qr, double &qt, double &gt) {
    const double h = LOW_FLOW_HEAD;
    if (m <= 0.0 || r <= 0.0 || n == 2.0) {
        qt = n == 2.0 || r <= 0.0 ? std::sqrt(h / (r + m)) : qr;
        gt = (r <= 0.0 ? 2.0 : n) * h / qt;
        return;
    }
    qt = std::min(qr, std::sqrt(h / m));
    double ht = 0.0;
    for (int i = 0; i < 8; ++i) {
        power_law(r, n, m, qt, ht, gt);
        double step = (ht - h) / gt;
        qt -= step;
        if (std::fabs(step) <= 1e-6 * qt) break;
    }
    power_law(r, n, m, qt, ht, gt);
}

// P and Y of the law r |q|^n + m q^2 at flow Q below the low-flow limit:
// the cubic a q + c q^3 with the law's head loss and gradient at that limit.
void low_flow_coeffs(Project &p, int k, double Q, double r, double n, double m, double qr) {
    double q = std::fabs(Q);
    double qt, gt;
    low_flow_limit(r, n, m, qr, qt, gt);
    const double ht = LOW_FLOW_HEAD;
    double c = (gt - ht / qt) / (2.0 * qt * qt);
    double a = (3.0 * ht / qt - gt) / 2.0;
    double h = (a + c * q * q) * q;
    double P = 1.0 / (a + 3.0 * c * q * q);
    set_coeffs(p, k, P, sign_of(Q) * h * P);
}

// P and Y of the law r |q|^n + m q^2 at flow Q; qr as for low_flow_limit.
void law_coeffs(Project &p, int k, double Q, double r, double n, double m, double qr) {
    double q = std::fabs(Q);
    double h = 0.0, g = 0.0;
    if (q > 0.0) power_law(r, n, m, q, h, g);
    if (h >= LOW_FLOW_HEAD) {
        double P = 1.0 / g;
        set_coeffs(p, k, P, sign_of(Q) * h * P);
        return;
    }
    low_flow_coeffs(p, k, Q, r, n, m, qr);
}

// A Hazen-Williams pipe: the flow of its friction term at the low-flow head
// changes only with the pipe itself (link_resistance clears it), so it is
// kept per link; below it a pipe without minor loss needs no power at all.
void hw_coeffs(Project &p, int k, double Q, double r, double n, double m) {
    float &cached = p.hyd.low_flow_q[at(k)];
    if (!(cached > 0.0f)) cached = std::pow(static_cast<float>(LOW_FLOW_HEAD / r), static_cast<float>(1.0 / n));
    const double qr = cached;
    const double q = std::fabs(Q);
    if (m <= 0.0 && q < qr) {
        const double iq = 1.0 / qr;
        const double a = 0.5 * (3.0 - n) * LOW_FLOW_HEAD * iq;
        const double c = 0.5 * (n - 1.0) * LOW_FLOW_HEAD * iq * iq * iq;
        double h = (a + c * q * q) * q;
        double P = 1.0 / (a + 3.0 * c * q * q);
        set_coeffs(p, k, P, sign_of(Q) * h * P);
        return;
    }
    // Single precision suffices for the power: P and Y are kept in single
    // precision.
    double hf = r * std::pow(static_cast<float>(q), static_cast<float>(n));
    double hm = m * q * q;
    if (hf + hm >= LOW_FLOW_HEAD) {
        double pq = Q / (n * hf + 2.0 * hm);  // P with the sign of the flow
        set_coeffs(p, k, std::fabs(pq), pq * (hf + hm));
        return;
    }
    low_flow_coeffs(p, k, Q, r, n, m, qr);
}

// A pipe (or a valve treated as one) with minor-loss coefficient m.
void pipe_coeffs(Project &p, int k, double m) {
    double Q = p.state.link_flow[at(k)];
    if (!is_open(p.state.link_status[at(k)])) {
        set_coeffs(p, k, CLOSED_GRADIENT, Q);
        return;
    }
    const Options &o = p.opt;
    double r = p.net.links[at(k)].resistance;
    // The friction factor of Darcy-Weisbach is taken at the current flow:
    // r1 q^2.
    double r1 = o.formula == DW ? dw_friction(p, k) * r + m : r + m;
    if (!(r1 > 0.0)) {  // no resistance at all: a short circuit
        set_coeffs(p, k, 1.0 / o.rq_min, Q);
        return;
    }
    if (o.formula == DW) {
        law_coeffs(p, k, Q, r1, 2.0, 0.0, 0.0);
        return;
    }
    if (o.headloss_expon != 2.0f && r > 0.0) {
        hw_coeffs(p, k, Q, r, o.headloss_expon, m);
        return;
    }
    law_coeffs(p, k, Q, r, o.headloss_expon, m, 0.0);
}

// Segment of a data curve (user units) at flow q (internal units): the
// straight line head = h0 + r q in internal units.
void curve_segment(const Project &p, int curve, double q, double &h0, double &r) {
    const CurveRec &c = p.net.curves[at(curve)];
    double flow_factor = p.units.factor[U_FLOW];
    double head_factor = p.units.factor[U_HEAD];
    size_t n = std::min(c.x.size(), c.y.size());
    if (n < 2) {  // a single point: a constant head
        h0 = n == 1 ? c.y[0] / head_factor : 0.0;
        r = 0.0;
        return;
    }
    q *= flow_factor;
    size_t k2 = 0;
    while (k2 < n && c.x[k2] < q) ++k2;
    if (k2 == 0) k2 = 1;
    if (k2 == n) k2 = n - 1;
    size_t k1 = k2 - 1;
    double slope = (c.y[k2] - c.y[k1]) / (c.x[k2] - c.x[k1]);
    h0 = (c.y[k1] - slope * c.x[k1]) / head_factor;
    r = slope * flow_factor / head_factor;
}

void pump_coeffs(Project &p, int k) {
    const LinkRec &l = p.net.links[at(k)];
    double K = p.state.link_setting[at(k)];
    if (!is_open(p.state.link_status[at(k)]) || K == 0.0) {
        pipe_coeffs(p, k, 0.0);
        return;
    }
    PumpRec &pump = pump_of(p, l);
    double Q = p.state.link_flow[at(k)];
    double q = std::max(std::fabs(Q), MIN_CURVE_FLOW);
    if (pump.curve_kind == PC_CUSTOM && valid_curve(p, pump.head_curve)) {
        double h0, r;
        curve_segment(p, pump.head_curve, q / K, h0, r);
        pump.h0 = static_cast<float>(-h0);
        pump.r = static_cast<float>(-r);
        pump.n = 1.0f;
    }
    double h0 = K * K * pump.h0;
    double n = pump.n;
    double r = pump.r * std::pow(K, 2.0 - n);
    if (n != 1.0) r = n * r * std::pow(q, n - 1.0);
    double P = 1.0 / std::max(r, static_cast<double>(p.opt.rq_min));
    set_coeffs(p, k, P, Q / n + P * h0);
}

void pbv_coeffs(Project &p, int k) {
    const LinkRec &l = p.net.links[at(k)];
    float setting = p.state.link_setting[at(k)];
    double Q = p.state.link_flow[at(k)];
    // A closed valve, one without a setting and one whose open-valve loss
    // already exceeds the setting are plain fittings.
    if (setting == NO_VALUE || setting == 0.0f || !is_open(p.state.link_status[at(k)]) ||
        l.minor_loss * Q * Q > setting) {
        pipe_coeffs(p, k, l.minor_loss);
        return;
    }
    set_coeffs(p, k, BIG_COEF, setting * BIG_COEF);
}

void tcv_coeffs(Project &p, int k) {
    const LinkRec &l = p.net.links[at(k)];
    float setting = p.state.link_setting[at(k)];
    double m = l.minor_loss;
    if (setting != NO_VALUE) {
        double d = l.diameter;
        m = 0.02517 * setting / (d * d * d * d);
    }
    pipe_coeffs(p, k, m);
}

void gpv_coeffs(Project &p, int k) {
    const LinkRec &l = p.net.links[at(k)];
    long curve = std::lround(p.state.link_setting[at(k)]);
    if (!is_open(p.state.link_status[at(k)]) || !valid_curve(p, curve)) {
        pipe_coeffs(p, k, l.minor_loss);
        return;
    }
    double Q = p.state.link_flow[at(k)];
    double q = std::max(std::fabs(Q), MIN_CURVE_FLOW);
    double h0, r;
    curve_segment(p, static_cast<int>(curve), q, h0, r);
    double P = 1.0 / std::max(r, static_cast<double>(p.opt.rq_min));
    set_coeffs(p, k, P, P * h0 + Q);
}

// ---------------------------------------------------------------------------
// Assembly of the linear system. The diagonal and the right-hand side are
// summed by node index, where the links of a well-numbered network touch
// nearby entries, and then gathered into matrix-row order for the solver.

bool regulating(uint8_t type) { return type == LT_PRV || type == LT_PSV || type == LT_FCV; }

// P and Y of an open Hazen-Williams pipe with resistance r > 0, the common
// case of the loop below, as hw_coeffs gives them; false (nothing stored
// but the low-flow limit) for the cases that pipe_coeffs handles otherwise:
// a closed pipe, no resistance, or a flow in the transition below the
// low-flow limit with a minor loss.
inline bool open_hw_pipe_coeffs(double Q, uint8_t status, double r, double m, double n, float &low_flow_q, float &P,
                                float &Y) {
    if (!is_open(status) || !(r + m > 0.0) || !(r > 0.0)) return false;
    if (!(low_flow_q > 0.0f))
        low_flow_q = std::pow(static_cast<float>(LOW_FLOW_HEAD / r), static_cast<float>(1.0 / n));
    const double qr = low_flow_q;
    const double q = std::fabs(Q);
    if (m <= 0.0 && q < qr) {
        const double iq = 1.0 / qr;
        const double a = 0.5 * (3.0 - n) * LOW_FLOW_HEAD * iq;
        const double c = 0.5 * (n - 1.0) * LOW_FLOW_HEAD * iq * iq * iq;
        double h = (a + c * q * q) * q;
        double p = 1.0 / (a + 3.0 * c * q * q);
        P = static_cast<float>(p);
        Y = static_cast<float>(sign_of(Q) * h * p);
        return true;
    }
    double hf = r * std::pow(static_cast<float>(q), static_cast<float>(n));
    double hm = m * q * q;
    if (!(hf + hm >= LOW_FLOW_HEAD)) return false;
    double pq = Q / (n * hf + 2.0 * hm);  // P with the sign of the flow
    P = static_cast<float>(std::fabs(pq));
    Y = static_cast<float>(pq * (hf + hm));
    return true;
}

// P and Y of link k, of every kind but a regulating valve with a setting
// (PRV, PSV, FCV: those come with the valve coefficients; false).
inline bool link_coeffs(Project &p, const LinkRec &l, int k, const float *flow, const uint8_t *status,
                        const float *setting, float *inv_gradient, float *flow_correction, float *low_flow_q,
                        bool hazen_williams, double n) {
    switch (l.type) {
    case LT_CV:
    case LT_PIPE:
        if (!hazen_williams || !open_hw_pipe_coeffs(flow[k], status[k], l.resistance, l.minor_loss, n, low_flow_q[k],
                                                    inv_gradient[k], flow_correction[k]))
            pipe_coeffs(p, k, l.minor_loss);
        return true;
    case LT_PUMP: pump_coeffs(p, k); return true;
    case LT_PBV: pbv_coeffs(p, k); return true;
    case LT_TCV: tcv_coeffs(p, k); return true;
    case LT_GPV: gpv_coeffs(p, k); return true;
    default:
        if (setting[k] != NO_VALUE) return false;
        pipe_coeffs(p, k, l.minor_loss);
        return true;
    }
}

// P and Y of links [first, last) of every kind but the regulating valves
// with a setting (those come with the valve coefficients), and the
// off-diagonal entry of each link that has its slot to itself. What each
// link needs is its own flow, status, setting and records, and what it
// stores is its own, so that ranges of links may be worked on at the same
// time.
void coefficients_of_links(Project &p, int first, int last) {
    const LinkRec *links = p.net.links.data();
    const uint8_t *shared = p.hyd.shared_slot.data();
    const int *coef_slot = p.sparse.link_coef.data();
    double *offdiag = p.hyd.offdiag_coef.data();
    const float *flow = p.state.link_flow.data();
    const uint8_t *status = p.state.link_status.data();
    const float *setting = p.state.link_setting.data();
    float *inv_gradient = p.hyd.inv_gradient.data();
    float *flow_correction = p.hyd.flow_correction.data();
    float *low_flow_q = p.hyd.low_flow_q.data();
    const bool hazen_williams = p.opt.formula != DW && p.opt.headloss_expon != 2.0f;
    const double n = p.opt.headloss_expon;
    for (int k = first; k < last; ++k) {
        const LinkRec &l = links[k];
        if (!link_coeffs(p, l, k, flow, status, setting, inv_gradient, flow_correction, low_flow_q, hazen_williams,
                         n))
            continue;
        // A slot of this link alone (already cleared) takes its P here.
        if (!shared[k]) offdiag[coef_slot[k]] -= static_cast<double>(inv_gradient[k]);
    }
}

// Flags of each entry of the link lists for the sums by node.
constexpr uint8_t ENTRY_AT_START = 1;    // the node is the link's start node
constexpr uint8_t ENTRY_REGULATING = 2;  // the link is a PRV, PSV or FCV

// The links' shares of the diagonal, the right-hand side and the imbalance
// of nodes [first, last), from zero. Each node takes its links in link
// order (its list of links backwards) and each share in the order of one
// pass over the links, so that every entry gets the same sums as from that
// pass, and ranges of nodes may be summed at the same time.
void node_sums(Project &p, int first, int last) {
    HydSolver &h = p.hyd;
    const State &st = p.state;
    const SparseState &sp = p.sparse;
    const int nj = p.net.junction_count;
    const float *flow = st.link_flow.data();
    const float *setting = st.link_setting.data();
    const double *head = st.node_head.data();
    const float *inv_gradient = h.inv_gradient.data();
    const float *flow_correction = h.flow_correction.data();
    float *imbalance = h.node_imbalance.data();
    double *diag = h.diag_coef.data();
    double *rhs = h.rhs.data();
    const int *adj_head = sp.adj_head.data();
    const AdjEntry *adj_pool = sp.adj_pool.data();
    const uint8_t *flags = h.adj_flags.data();
    for (int i = first; i < last; ++i) {
        float imb = 0.0f;
        double d = 0.0, r = 0.0;
        const bool junction = i <= nj;
        const int list_start = i > 0 ? adj_head[i] : 0;
        int list_last = list_start;  // the list's entries are consecutive
        if (list_start)
            while (adj_pool[list_last].next != 0) ++list_last;
        for (int e = list_start ? list_last : -1; list_start && e >= list_start; --e) {
            const AdjEntry &entry = adj_pool[e];
            const int k = entry.coef, j = entry.neighbour;
            const uint8_t f = flags[e];
            if ((f & ENTRY_REGULATING) && setting[k] != NO_VALUE) continue;
            const float q = flow[k];
            const double P = inv_gradient[k];
            const double Y = flow_correction[k];
            if (f & ENTRY_AT_START) {  // i = a, j = b
                imb -= q;
                if (junction) {
                    d += P;
                    r += Y;
                }
                if (j > nj) r += P * head[j];
            } else {  // j = a, i = b
                imb += q;
                if (j > nj) r += P * head[j];
                if (junction) {
                    d += P;
                    r -= Y;
                }
            }
        }
        imbalance[i] = imb;
        diag[i] = d;
        rhs[i] = r;
    }
}

// What the sums with worker threads need: the links whose off-diagonal slot
// also serves another link (parallel links), summed after the others in
// link order; and for the sums by node, the flags of the entries of the
// lists of links. The sums by node are used only when each node's list lies
// in consecutive entries from its newest link down, and every link has two
// different end nodes in the lists.
void prepare_threaded_sums(Project &p) {
    HydSolver &h = p.hyd;
    const Network &net = p.net;
    const SparseState &sp = p.sparse;
    const size_t links = at(net.link_count) + 1;
    const size_t nodes = at(net.node_count) + 1;
    h.shared_slot.assign(links, 0);
    h.shared_slot_links.clear();
    h.sums_by_node = sp.adj_head.size() >= nodes && sp.link_coef.size() >= links;
    if (!h.sums_by_node) return;
    std::vector<uint8_t> users(h.offdiag_coef.size(), 0);
    for (size_t k = 1; k < links; ++k) {
        uint8_t &u = users[at(sp.link_coef[k])];
        if (u < 2) ++u;
    }
    for (size_t k = 1; k < links; ++k) {
        if (users[at(sp.link_coef[k])] < 2) continue;
        h.shared_slot[k] = 1;
        h.shared_slot_links.push_back(static_cast<int>(k));
    }
    h.adj_flags.assign(sp.adj_pool.size(), 0);
    size_t entries = 0;
    for (size_t i = 1; i < nodes; ++i) {
        int e = sp.adj_head[i];
        int expected = e, last_link = 0;
        for (; e != 0; e = sp.adj_pool[at(e)].next) {
            const AdjEntry &entry = sp.adj_pool[at(e)];
            const LinkRec &l = net.links[at(entry.coef)];
            const bool ordered = e == expected && (last_link == 0 || entry.coef < last_link);
            if (!ordered || l.start_node == l.end_node) h.sums_by_node = false;
            last_link = entry.coef;
            expected = e + 1;
            h.adj_flags[at(e)] = static_cast<uint8_t>((l.start_node == static_cast<int>(i) ? ENTRY_AT_START : 0) |
                                                      (regulating(l.type) ? ENTRY_REGULATING : 0));
            ++entries;
        }
    }
    if (entries != 2 * (links - 1)) h.sums_by_node = false;
    if (!h.sums_by_node) h.adj_flags = {};
}

// The solver's worker threads for a network of this size, or none.
WorkerPool *workers(Project &p) {
    HydSolver &h = p.hyd;
    if (p.net.link_count < THREADED_LINK_COUNT) return nullptr;
    if (!h.workers_checked) {
        h.workers_checked = true;
        int n = engine_thread_count();
        if (n > 1) {
            try {
                h.workers = std::make_unique<WorkerPool>(n);
                h.flow_change.assign(at(p.net.link_count) + 1, 0.0);
                h.new_status.assign(at(p.net.link_count) + 1, 0);
                h.emitter_flag.assign(at(p.net.junction_count) + 1, 0);
                const Network &net = p.net;
                h.fixed_head_links.clear();
                for (int k = 1; k <= net.link_count; ++k) {
                    const LinkRec &l = net.links[at(k)];
                    if (!net.is_junction(l.start_node) || !net.is_junction(l.end_node)) h.fixed_head_links.push_back(k);
                }
                prepare_threaded_sums(p);
            } catch (const std::exception &) {
                h.workers.reset();
                h.flow_change = {};
                h.new_status = {};
                h.emitter_flag = {};
                h.fixed_head_links = {};
                h.shared_slot = {};
                h.shared_slot_links = {};
                h.adj_flags = {};
            }
        }
    }
    return h.workers && h.workers->size() > 1 ? h.workers.get() : nullptr;
}

// Each link's P and Y, and its share of the matrix, the right-hand side and
// the imbalances, summed in link order from zero. With worker threads the
// coefficients (with the off-diagonal entries) are made range by range of
// links at the same time, and then the sums of each node range by range of
// nodes; the arithmetic and the order of every sum are the same either way.
void link_coefficients(Project &p) {
    Network &net = p.net;
    HydSolver &h = p.hyd;
    const SparseState &sp = p.sparse;
    const State &st = p.state;
    const int nj = net.junction_count;
    const int link_count = net.link_count;
    WorkerPool *pool = workers(p);
    if (pool && h.sums_by_node) {
        double *offdiag = h.offdiag_coef.data();
        pool->run(0, static_cast<int>(h.offdiag_coef.size()),
                  [offdiag](int first, int last) { std::fill(offdiag + first, offdiag + last, 0.0); });
        pool->run(1, link_count + 1, [&p](int first, int last) { coefficients_of_links(p, first, last); });
        for (int k : h.shared_slot_links) {
            const LinkRec &l = net.links[at(k)];
            if (regulating(l.type) && st.link_setting[at(k)] != NO_VALUE) continue;
            offdiag[sp.link_coef[at(k)]] -= static_cast<double>(h.inv_gradient[at(k)]);
        }
        pool->run(0, net.node_count + 1, [&p](int first, int last) { node_sums(p, first, last); });
        return;
    }
    std::fill(h.diag_coef.begin(), h.diag_coef.end(), 0.0);
    std::fill(h.offdiag_coef.begin(), h.offdiag_coef.end(), 0.0);
    std::fill(h.rhs.begin(), h.rhs.end(), 0.0);
    std::fill_n(h.node_imbalance.begin(), at(net.node_count) + 1, 0.0f);
    // The arrays are taken once: the loop stores floats and doubles, which
    // the compiler could not otherwise tell apart from the tables.
    const LinkRec *links = net.links.data();
    const float *flow = st.link_flow.data();
    const uint8_t *status = st.link_status.data();
    const float *setting = st.link_setting.data();
    const double *head = st.node_head.data();
    const int *coef_slot = sp.link_coef.data();
    float *inv_gradient = h.inv_gradient.data();
    float *flow_correction = h.flow_correction.data();
    float *low_flow_q = h.low_flow_q.data();
    float *imbalance = h.node_imbalance.data();
    double *diag = h.diag_coef.data();
    double *rhs = h.rhs.data();
    double *offdiag = h.offdiag_coef.data();
    const bool hazen_williams = p.opt.formula != DW && p.opt.headloss_expon != 2.0f;
    const double n = p.opt.headloss_expon;
    for (int k = 1; k <= link_count; ++k) {
        const LinkRec &l = links[k];
        if (!link_coeffs(p, l, k, flow, status, setting, inv_gradient, flow_correction, low_flow_q, hazen_williams,
                         n))
            continue;
        int a = l.start_node, b = l.end_node;
        float q = flow[k];
        imbalance[a] -= q;
        imbalance[b] += q;
        double P = inv_gradient[k];
        double Y = flow_correction[k];
        offdiag[coef_slot[k]] -= P;
        if (a <= nj) {
            diag[a] += P;
            rhs[a] += Y;
        } else {
            rhs[b] += P * head[a];
        }
        if (b <= nj) {
            diag[b] += P;
            rhs[b] -= Y;
        } else {
            rhs[a] += P * head[b];
        }
    }
}

// An emitter discharges to the atmosphere and never takes water in: one
// whose flow is 0 is shut (the junction is below or at its elevation) and
// adds nothing to the junction's equation.
void emitter_coefficients(Project &p) {
    const Network &net = p.net;
    HydSolver &h = p.hyd;
    double x = p.opt.emitter_expon_inv;
    double rq_min = p.opt.rq_min;
    for (int i : h.emitters) {
        double q = h.emitter_flow[at(i)];
        if (q <= 0.0 || (h.cut_off_count > 0 && h.cut_off[at(i)])) continue;
        const NodeRec &node = net.nodes[at(i)];
        double ke = std::max(MIN_EMITTER_COEF, static_cast<double>(node.emitter_coeff));
        double z = ke * std::pow(q, x);
        double grad = x * ke * std::pow(q, x - 1.0);  // x z / q
        double P = grad < rq_min ? 1.0 / rq_min : 1.0 / grad;
        h.diag_coef[at(i)] += P;
        h.rhs[at(i)] += z * P + P * node.elevation;
        h.node_imbalance[at(i)] -= static_cast<float>(q);
    }
}

// ---------------------------------------------------------------------------
// Pressure-driven demands. A junction asked for D delivers d at pressure
// p = pmin + (preq - pmin) (d/D)^(1/e): the demand law read as the pressure
// an outflow needs, as an emitter's law is, so that its Newton terms enter
// the junction's equation the same way and convergence stays quadratic.
// The demand of each trial comes from the Newton step of the law
// linearised at the last one, within these bounds:
// - at its full demand, while its pressure is at least preq, a junction
//   takes D as a fixed outflow (no terms), and a step from the law past D
//   stops at D;
// - a step that would take water in shuts the junction: it delivers nothing
//   and adds no terms until its pressure exceeds pmin, when it opens again
//   at the demand its law gives for that pressure. That demand is above the
//   solution (the junction has been drawing nothing), and Newton steps on
//   the law (convex for exponents up to 1) descend to the solution from
//   there instead of cycling between shut and open;
// - below a small share s0 of D, where the gradient of the law with an
//   exponent below 1 vanishes, the law is the odd cubic that meets it at
//   s0 D with the same pressure and gradient (the pipes' low-flow law again;
//   a straight line for exponents below 1/3, where no such cubic is
//   increasing), so that a junction that delivers next to nothing converges
//   as fast as the others. Exponents of 1 and above keep their law.

// s0: the low-demand law departs from the law only within s0^(1/e)
// (preq - pmin) of pmin, 1e-4 of the range for the usual exponent 0.5.
constexpr double LOW_DEMAND_SHARE = 0.01;

bool pressure_driven(const Project &p) { return p.opt.demand_model == DM_PDA; }

// Demand delivered at a pressure by a junction asked for D > 0.
double law_demand(const Options &o, double D, double pressure) {
    if (pressure <= o.min_pressure) return 0.0;
    if (pressure >= o.req_pressure) return D;
    double x = (pressure - o.min_pressure) / (o.req_pressure - o.min_pressure);
    return D * std::pow(x, static_cast<double>(o.pressure_expon));
}

// The law below s0 as h(t), t = s/s0 in [0, 1), with h(1) = 1 and h'(1) = n:
// its value and gradient.
void low_demand_law(double n, double t, double &h, double &dh) {
    if (n > 1.0 && n < 3.0) {
        const double a = 0.5 * (3.0 - n), c = 0.5 * (n - 1.0);
        h = (a + c * t * t) * t;
        dh = a + 3.0 * c * t * t;
        return;
    }
    h = t;
    dh = 1.0;
}

// Pressure g that the law needs for delivering 0 <= d <= D of D > 0, and
// its gradient dg/dd.
void demand_law(const Options &o, double D, double d, double &g, double &grad) {
    const double range = static_cast<double>(o.req_pressure) - o.min_pressure;
    const double s = d / D;
    const double n = 1.0 / o.pressure_expon;
    if (s < LOW_DEMAND_SHARE && n > 1.0) {
        const double scale = range * std::pow(LOW_DEMAND_SHARE, n);
        double h, dh;
        low_demand_law(n, s / LOW_DEMAND_SHARE, h, dh);
        g = o.min_pressure + scale * h;
        grad = scale * dh / (LOW_DEMAND_SHARE * D);
        return;
    }
    const double power = n == 2.0 ? s * s : std::pow(s, n);  // the orifice law is the usual one
    g = o.min_pressure + range * power;
    grad = range * n * power / d;  // range n s^(n-1) / D
}

bool cut_off_junction(const HydSolver &h, int i) { return h.cut_off_count > 0 && h.cut_off[at(i)]; }

// The junctions whose demand depends on their pressure in this solution,
// each starting from the share it delivered in the last one.
void gather_pressure_junctions(Project &p) {
    HydSolver &h = p.hyd;
    h.pressure_junctions.clear();
    h.pressure_junctions.reserve(at(p.net.junction_count));  // once: the capacity stays
    for (int i = 1; i <= p.net.junction_count; ++i) {
        const float D = p.state.node_demand[at(i)];
        h.full_demand[at(i)] = D;
        h.delivered_demand[at(i)] = D;
        if (!(D > 0.0f)) continue;  // an inflow or no demand stays fixed
        h.pressure_junctions.push_back({i, p.net.nodes[at(i)].elevation, 0.0, 0.0});
        h.delivered_demand[at(i)] = h.demand_shut[at(i)] ? 0.0f : D * h.delivered_fraction[at(i)];
    }
}

void pressure_demand_coefficients(Project &p) {
    HydSolver &h = p.hyd;
    const Options &o = p.opt;
    const double most = 1.0 / o.rq_min;
    for (HydSolver::PressureJunction &j : h.pressure_junctions) {
        const size_t i = at(j.node);
        j.gradient = 0.0;
        j.head = 0.0;
        if (h.demand_shut[i] || cut_off_junction(h, j.node)) continue;
        const double D = h.full_demand[i], d = h.delivered_demand[i];
        if (d >= D && p.state.node_head[i] - j.elevation >= o.req_pressure) continue;  // full
        double g, grad;
        demand_law(o, D, d, g, grad);
        const double P = grad * most < 1.0 ? most : 1.0 / grad;
        j.gradient = P;
        j.head = g + j.elevation;
        h.diag_coef[i] += P;
        h.rhs[i] += P * j.head;
    }
}

// New delivered demand of a pressure-driven junction from its new head: the
// Newton step of its linearised law.
double new_delivered_demand(Project &p, const HydSolver::PressureJunction &j) {
    HydSolver &h = p.hyd;
    const size_t i = at(j.node);
    if (cut_off_junction(h, j.node)) return 0.0;
    const double head = p.state.node_head[i];
    if (h.demand_shut[i]) {
        if (!(head - j.elevation > p.opt.min_pressure + p.opt.head_tol)) return 0.0;
        h.demand_shut[i] = 0;
        return law_demand(p.opt, h.full_demand[i], head - j.elevation);
    }
    const double D = h.full_demand[i];
    double next = h.delivered_demand[i] + j.gradient * (head - j.head);
    if (next > D) next = D;
    if (next >= 0.0) return next;
    h.demand_shut[i] = 1;
    return 0.0;
}

// At the end of a solution: the delivered demands become the junctions'
// demands. A junction at or above the required pressure delivers its full
// demand, also when the last step left it short by less than the accuracy.
void settle_pressure_demands(Project &p) {
    HydSolver &h = p.hyd;
    for (const HydSolver::PressureJunction &j : h.pressure_junctions) {
        const int i = j.node;
        if (cut_off_junction(h, i)) {
            h.delivered_demand[at(i)] = 0.0f;
            continue;
        }
        if (p.state.node_head[at(i)] - j.elevation >= p.opt.req_pressure)
            h.delivered_demand[at(i)] = h.full_demand[at(i)];
        const float d = h.delivered_demand[at(i)];
        h.delivered_fraction[at(i)] = d / h.full_demand[at(i)];
        p.state.node_demand[at(i)] = d;
    }
}

// A cut-off junction asks for no demand; a faint tie to its elevation keeps
// its equation regular even where no link at all joins it to the rest.
// Under PDA a junction takes what it delivers in this trial.
void demand_coefficients(Project &p, int first, int last) {
    HydSolver &h = p.hyd;
    const bool any_cut_off = h.cut_off_count > 0;
    const std::vector<float> &demand = pressure_driven(p) ? h.delivered_demand : p.state.node_demand;
    for (int i = first; i < last; ++i) {
        if (any_cut_off && h.cut_off[at(i)]) {
            h.diag_coef[at(i)] += CLOSED_GRADIENT;
            h.rhs[at(i)] += CLOSED_GRADIENT * p.net.nodes[at(i)].elevation + h.node_imbalance[at(i)];
            continue;
        }
        h.node_imbalance[at(i)] -= demand[at(i)];
        h.rhs[at(i)] += h.node_imbalance[at(i)];
    }
}

// Each junction on its own: ranges of junctions at the same time with
// worker threads.
void demand_coefficients(Project &p) {
    const int nj = p.net.junction_count;
    if (WorkerPool *pool = workers(p))
        pool->run(1, nj + 1, [&p](int first, int last) { demand_coefficients(p, first, last); });
    else
        demand_coefficients(p, 1, nj + 1);
}

void valve_coefficients(Project &p) {
    Network &net = p.net;
    HydSolver &h = p.hyd;
    const SparseState &sp = p.sparse;
    State &st = p.state;
    int nj = net.junction_count;
    for (int v = 1; v <= net.valve_count; ++v) {
        int k = net.valves[at(v)];
        const LinkRec &l = net.links[at(k)];
        if (!regulating(l.type)) continue;
        float setting = st.link_setting[at(k)];
        if (setting == NO_VALUE) continue;
        int a = l.start_node, b = l.end_node;
        size_t ra = at(a), rb = at(b);
        double Q = st.link_flow[at(k)];
        bool active = st.link_status[at(k)] == LS_ACTIVE;
        if (active && l.type == LT_PRV) {
            double hset = setting + net.nodes[at(b)].elevation;
            float imb = h.node_imbalance[at(b)];
            set_coeffs(p, k, 0.0, Q + imb);
            h.rhs[rb] += hset * BIG_COEF;
            h.diag_coef[rb] += BIG_COEF;
            if (imb < 0.0f) h.rhs[ra] += imb;
        } else if (active && l.type == LT_PSV) {
            double hset = setting + net.nodes[at(a)].elevation;
            float imb = h.node_imbalance[at(a)];
            set_coeffs(p, k, 0.0, Q - imb);
            h.rhs[ra] += hset * BIG_COEF;
            h.diag_coef[ra] += BIG_COEF;
            if (imb > 0.0f) h.rhs[rb] += imb;
        } else if (active && l.type == LT_FCV) {
            h.node_imbalance[at(a)] -= setting;
            h.rhs[ra] -= setting;
            h.node_imbalance[at(b)] += setting;
            h.rhs[rb] += setting;
            set_coeffs(p, k, 0.0, Q - setting);
        } else {
            pipe_coeffs(p, k, l.minor_loss);
            double P = h.inv_gradient[at(k)];
            double Y = h.flow_correction[at(k)];
            h.offdiag_coef[at(sp.link_coef[at(k)])] -= P;
            // An end at a tank adds its fixed head to the other end's equation.
            if (a <= nj) {
                h.diag_coef[ra] += P;
                h.rhs[ra] += Y - Q;
            } else {
                h.rhs[rb] += P * st.node_head[at(a)];
            }
            if (b <= nj) {
                h.diag_coef[rb] += P;
                h.rhs[rb] -= Y - Q;
            } else {
                h.rhs[ra] += P * st.node_head[at(b)];
            }
        }
    }
}

// Every link's P and Y is made anew in each trial (link_coefficients or
// valve_coefficients), so they need no clearing.
void assemble(Project &p) {
    HydSolver &h = p.hyd;
    link_coefficients(p);
    emitter_coefficients(p);
    if (pressure_driven(p)) pressure_demand_coefficients(p);
    demand_coefficients(p);
    valve_coefficients(p);
    // Node order to matrix-row order.
    const int *order = p.sparse.node_order.data();
    int nj = p.net.junction_count;
    WorkerPool *pool = workers(p);
    for (std::vector<double> *v : {&h.diag_coef, &h.rhs}) {
        const double *by_node = v->data();
        double *by_row = h.row_scratch.data();
        auto gather = [by_node, by_row, order](int first, int last) {
            for (int r = first; r < last; ++r) by_row[r] = by_node[order[r]];
        };
        if (pool)
            pool->run(1, nj + 1, gather);
        else
            gather(1, nj + 1);
        v->swap(h.row_scratch);
    }
}

// ---------------------------------------------------------------------------
// Flow update.

// New outflow of the emitter at junction i from the junction's new head.
// A discharging emitter follows its Newton step and shuts when that step
// would take water in; a shut one opens again, at the outflow its law gives,
// once the junction's pressure head exceeds the head tolerance.
double new_emitter_flow(const Project &p, int i) {
    const NodeRec &node = p.net.nodes[at(i)];
    double x = p.opt.emitter_expon_inv;
    double ke = std::max(MIN_EMITTER_COEF, static_cast<double>(node.emitter_coeff));
    if (p.hyd.cut_off_count > 0 && p.hyd.cut_off[at(i)]) return 0.0;
    double e = p.hyd.emitter_flow[at(i)];
    double pressure = p.state.node_head[at(i)] - node.elevation;
    if (e <= 0.0) return pressure > p.opt.head_tol ? std::pow(pressure / ke, 1.0 / x) : 0.0;
    double grad = x * ke * std::pow(e, x - 1.0);
    double P = grad < p.opt.rq_min ? 1.0 / p.opt.rq_min : 1.0 / grad;
    double next = e - (e / x - P * pressure);
    return next > 0.0 ? next : 0.0;
}

bool constant_power_pump(Project &p, const LinkRec &l) {
    return l.type == LT_PUMP && pump_of(p, l).curve_kind == PC_CONST_POWER;
}

// New flows of links [first, last) from the new heads, each link's change
// kept in flow_change: each link needs only its own coefficients and the
// heads at its ends, so that ranges of links may be worked on at the same
// time.
// The new flow of link k from the heads; returns the change made.
inline double flow_step(Project &p, const LinkRec &l, int k, const double *head, float *flow,
                        const float *inv_gradient, const float *flow_correction) {
    double dh = head[l.start_node] - head[l.end_node];
    double Q = flow[k];
    double dq = flow_correction[k] - inv_gradient[k] * dh;
    // A constant-power pump must not turn its flow around.
    if (dq > Q && constant_power_pump(p, l)) dq = Q / 2.0;
    flow[k] = static_cast<float>(Q - dq);
    return dq;
}

void correct_flows(Project &p, int first, int last) {
    const LinkRec *links = p.net.links.data();
    const double *head = p.state.node_head.data();
    float *flow = p.state.link_flow.data();
    const float *inv_gradient = p.hyd.inv_gradient.data();
    const float *flow_correction = p.hyd.flow_correction.data();
    double *change = p.hyd.flow_change.data();
    for (int k = first; k < last; ++k)
        change[k] = flow_step(p, links[k], k, head, flow, inv_gradient, flow_correction);
}

// Corrects every flow from the new heads; returns the relative flow change.
// With worker threads the new flows are made range by range at the same
// time, and the sums follow in link order.
double update_flows(Project &p) {
    Network &net = p.net;
    State &st = p.state;
    HydSolver &h = p.hyd;
    int nj = net.junction_count;
    for (int i = nj + 1; i <= net.node_count; ++i) st.node_demand[at(i)] = 0.0f;
    double qsum = 0.0, dqsum = 0.0;
    WorkerPool *pool = workers(p);
    if (pool && h.flow_change.size() >= at(net.link_count) + 1) {
        pool->run(1, net.link_count + 1, [&p](int first, int last) { correct_flows(p, first, last); });
        // Each of the two sums in link order on a thread of its own.
        const float *flow = st.link_flow.data();
        const double *change = h.flow_change.data();
        const int link_count = net.link_count;
        pool->run_tasks(2, [&](int task) {
            double sum = 0.0;
            if (task == 0) {
                for (int k = 1; k <= link_count; ++k) sum += std::fabs(flow[k]);
                qsum = sum;
            } else {
                for (int k = 1; k <= link_count; ++k) sum += std::fabs(change[k]);
                dqsum = sum;
            }
        });
        for (int k : h.fixed_head_links) {
            const LinkRec &l = net.links[at(k)];
            float q = st.link_flow[at(k)];
            if (l.start_node > nj) st.node_demand[at(l.start_node)] -= q;
            if (l.end_node > nj) st.node_demand[at(l.end_node)] += q;
        }
    } else {
        const double *head = st.node_head.data();
        float *flow = st.link_flow.data();
        for (int k = 1; k <= net.link_count; ++k) {
            const LinkRec &l = net.links[at(k)];
            int a = l.start_node, b = l.end_node;
            double dq = flow_step(p, l, k, head, flow, h.inv_gradient.data(), h.flow_correction.data());
            float q = flow[k];
            qsum += std::fabs(q);
            dqsum += std::fabs(dq);
            if (a > nj) st.node_demand[at(a)] -= q;
            if (b > nj) st.node_demand[at(b)] += q;
        }
    }
    for (int i : h.emitters) {
        float e = static_cast<float>(new_emitter_flow(p, i));
        dqsum += std::fabs(static_cast<double>(h.emitter_flow[at(i)]) - e);
        h.emitter_flow[at(i)] = e;
        qsum += e;
    }
    for (const HydSolver::PressureJunction &j : h.pressure_junctions) {
        float d = static_cast<float>(new_delivered_demand(p, j));
        float &was = h.delivered_demand[at(j.node)];
        dqsum += std::fabs(static_cast<double>(was) - d);
        was = d;
        qsum += d;
    }
    return qsum > p.opt.accuracy ? dqsum / qsum : dqsum;
}

// ---------------------------------------------------------------------------
// Status checks. Heads enter them in single precision.

float head_of(const Project &p, int node) { return static_cast<float>(p.state.node_head[at(node)]); }

uint8_t prv_status(const Project &p, int k, uint8_t s, float hset, float h1, float h2) {
    const Options &o = p.opt;
    float q = p.state.link_flow[at(k)];
    float hm = p.net.links[at(k)].minor_loss * q * q;
    switch (s) {
    case LS_ACTIVE:
        if (q < -o.flow_tol) return LS_CLOSED;
        if (h1 < hset + hm - o.head_tol) return LS_OPEN;
        return LS_ACTIVE;
    case LS_OPEN:
        if (q < -o.flow_tol) return LS_CLOSED;
        if (h1 > hset + hm + o.head_tol) return LS_ACTIVE;
        return LS_OPEN;
    case LS_CLOSED:
        if (h1 > h2 + o.head_tol && h1 < hset - o.head_tol) return LS_OPEN;
        if (h1 > h2 + o.head_tol && h2 < hset - o.head_tol) return LS_ACTIVE;
        return LS_CLOSED;
    case LS_NO_PRESSURE:
        if (q < -o.flow_tol) return LS_CLOSED;
        return s;
    default: return s;
    }
}

uint8_t psv_status(const Project &p, int k, uint8_t s, float hset, float h1, float h2) {
    const Options &o = p.opt;
    float q = p.state.link_flow[at(k)];
    float hm = p.net.links[at(k)].minor_loss * q * q;
    switch (s) {
    case LS_ACTIVE:
        if (q < -o.flow_tol) return LS_CLOSED;
        if (h2 + hm > hset + o.head_tol) return LS_OPEN;
        return LS_ACTIVE;
    case LS_OPEN:
        if (q < -o.flow_tol) return LS_CLOSED;
        if (h2 + hm < hset - o.head_tol) return LS_ACTIVE;
        return LS_OPEN;
    case LS_CLOSED:
        if (h1 > h2 + o.head_tol && h2 > hset + o.head_tol) return LS_OPEN;
        if (h1 > h2 + o.head_tol && h1 > hset + o.head_tol) return LS_ACTIVE;
        return LS_CLOSED;
    case LS_NO_PRESSURE:
        if (q < -o.flow_tol) return LS_CLOSED;
        return s;
    default: return s;
    }
}

// Changes the status of a link, logging it on a full report.
void change_status(Project &p, int k, uint8_t status) {
    uint8_t old = p.state.link_status[at(k)];
    p.state.link_status[at(k)] = status;
    if (full_report(p)) rpt_status_change(p, k, old, status);
}

bool check_valve_statuses(Project &p) {
    const Network &net = p.net;
    const State &st = p.state;
    bool change = false;
    for (int v = 1; v <= net.valve_count; ++v) {
        int k = net.valves[at(v)];
        const LinkRec &l = net.links[at(k)];
        if (l.type != LT_PRV && l.type != LT_PSV) continue;
        float setting = st.link_setting[at(k)];
        if (setting == NO_VALUE) continue;
        uint8_t s = st.link_status[at(k)];
        if (is_open(s) && std::fabs(st.link_flow[at(k)]) < p.opt.flow_tol) continue;
        float h1 = head_of(p, l.start_node), h2 = head_of(p, l.end_node);
        uint8_t now;
        if (l.type == LT_PRV)
            now = prv_status(p, k, s, net.nodes[at(l.end_node)].elevation + setting, h1, h2);
        else
            now = psv_status(p, k, s, net.nodes[at(l.start_node)].elevation + setting, h1, h2);
        if (now != s) {
            change_status(p, k, now);
            change = true;
        }
    }
    return change;
}

uint8_t cv_status(const Project &p, uint8_t s, float dh, float q) {
    const Options &o = p.opt;
    if (std::fabs(dh) > o.head_tol) {
        if (dh < -o.head_tol) return LS_CLOSED;
        if (q < -o.flow_tol) return LS_CLOSED;
        return LS_OPEN;
    }
    if (q < -o.flow_tol) return LS_CLOSED;
    return s;
}

// dh is the head gain across the pump.
uint8_t pump_status(Project &p, int k, float dh) {
    const LinkRec &l = p.net.links[at(k)];
    const PumpRec &pump = pump_of(p, l);
    float speed = p.state.link_setting[at(k)];
    double hmax = pump.curve_kind == PC_CONST_POWER ? CONST_POWER_MAX_HEAD
                                                    : static_cast<double>(speed) * speed * pump.shutoff_head;
    if (dh > hmax + p.opt.head_tol) return LS_CLOSED_NO_HEAD;
    if (p.state.link_flow[at(k)] > speed * pump.max_flow + p.opt.flow_tol) return LS_OVER_MAX_FLOW;
    return LS_OPEN;
}

uint8_t fcv_status(const Project &p, int k, uint8_t s, float h1, float h2) {
    if (h1 - h2 < -p.opt.head_tol) return LS_NO_FLOW;
    if (s == LS_NO_FLOW && p.state.link_flow[at(k)] >= p.state.link_setting[at(k)]) return LS_ACTIVE;
    return s;
}

// Status of link k as seen from its end node `tank`, a tank: a full tank
// closes a link that would fill it, an empty tank one that would drain it.
uint8_t tank_end_status(Project &p, int k, uint8_t s, int tank) {
    const Network &net = p.net;
    const LinkRec &l = net.links[at(k)];
    const TankRec &t = net.tanks[at(net.tank_of(tank))];
    if (t.area == 0.0f || !is_open(s)) return s;
    int other = l.start_node == tank ? l.end_node : l.start_node;
    // Flow and head difference taken from the tank towards the other end.
    float q = l.start_node == tank ? p.state.link_flow[at(k)] : -p.state.link_flow[at(k)];
    float ht = head_of(p, tank);
    float h = ht - head_of(p, other);
    const float htol = p.opt.head_tol;
    if (ht >= t.max_head - htol) {
        if (l.type == LT_PUMP) {
            if (l.end_node == tank) s = LS_TEMP_CLOSED;
        } else if (cv_status(p, LS_OPEN, h, q) == LS_CLOSED) {
            s = LS_TEMP_CLOSED;
        }
    }
    if (is_open(s) && ht <= t.min_head + htol) {
        if (l.type == LT_PUMP) {
            if (l.start_node == tank) s = LS_TEMP_CLOSED;
        } else if (cv_status(p, LS_OPEN, h, q) == LS_OPEN) {
            s = LS_TEMP_CLOSED;
        }
    }
    return s;
}

// Links at a full tank may not fill it, links at an empty tank may not drain
// it, whatever is at their other end: each end that is a tank is checked.
uint8_t tank_status(Project &p, int k, uint8_t s) {
    const Network &net = p.net;
    const LinkRec &l = net.links[at(k)];
    if (!net.is_junction(l.start_node)) s = tank_end_status(p, k, s, l.start_node);
    if (!net.is_junction(l.end_node)) s = tank_end_status(p, k, s, l.end_node);
    return s;
}

// Flow at which a pump's head curve (user units, heads falling with flow)
// delivers the given head, clamped to the curve's flow range.
double curve_flow_at_head(const CurveRec &c, double head) {
    size_t n = std::min(c.x.size(), c.y.size());
    if (n == 0) return 0.0;
    if (head >= c.y[0]) return c.x[0];
    for (size_t i = 1; i < n; ++i) {
        if (head >= c.y[i]) {
            double dy = c.y[i - 1] - c.y[i];
            if (dy <= 0.0) return c.x[i];
            return c.x[i - 1] + (c.y[i - 1] - head) / dy * (c.x[i] - c.x[i - 1]);
        }
    }
    return c.x[n - 1];
}

// Re-estimates the flow of a link that has just opened from its head loss dh.
void set_flow_from_headloss(Project &p, int k, float dh) {
    const LinkRec &l = p.net.links[at(k)];
    const Options &o = p.opt;
    double q;
    if (l.type <= LT_PIPE) {
        double r = l.resistance;
        double adh = std::fabs(dh);
        if (o.formula == DW) {
            double e = p.state.link_setting[at(k)];
            q = -std::log(e * 0.27027027027 / l.diameter) * std::sqrt(adh * 0.75444936513 / r);
        } else {
            q = std::pow(adh / r, 1.0 / o.headloss_expon);
        }
        if (dh < 0.0f) q = -q;
    } else if (l.type == LT_PUMP) {
        const PumpRec &pump = pump_of(p, l);
        double speed = p.state.link_setting[at(k)];
        double gain = -dh;
        if (pump.curve_kind == PC_CUSTOM && valid_curve(p, pump.head_curve)) {
            double head = gain * p.units.factor[U_HEAD] / (speed * speed);
            q = curve_flow_at_head(p.net.curves[at(pump.head_curve)], head) * speed / p.units.factor[U_FLOW];
        } else {
            double h0 = -speed * speed * pump.h0;  // shutoff head at this speed
            double r = std::fabs(pump.r * std::pow(speed, 2.0 - pump.n));
            q = std::pow(std::fabs(h0 - gain) / r, 1.0 / pump.n);
        }
    } else {
        return;
    }
    // A smooth pipe, a zero-length pipe or a stopped pump has no estimate;
    // the current flow stays.
    if (std::isfinite(q)) p.state.link_flow[at(k)] = static_cast<float>(q);
}

// New status of link k from the heads at its ends (dh = h1 - h2), as
// check_link_statuses takes it: reads only, so that links may be looked at
// at the same time.
uint8_t new_link_status(Project &p, int k, float h1, float h2) {
    const Network &net = p.net;
    const State &st = p.state;
    const LinkRec &l = net.links[at(k)];
    const float dh = h1 - h2;
    const uint8_t old = st.link_status[at(k)];
    uint8_t s = old;
    if (s == LS_CLOSED_NO_HEAD || s == LS_TEMP_CLOSED) s = LS_OPEN;
    if (l.type == LT_CV) s = cv_status(p, s, dh, st.link_flow[at(k)]);
    if (l.type == LT_PUMP && s >= LS_OPEN) s = pump_status(p, k, -dh);
    if (l.type == LT_FCV && st.link_setting[at(k)] != NO_VALUE) s = fcv_status(p, k, old, h1, h2);
    if (!net.is_junction(l.start_node) || !net.is_junction(l.end_node)) s = tank_status(p, k, s);
    return s;
}

// Gives link k its new status s (which differs from its status), logging
// the change, with a new flow.
void take_link_status(Project &p, int k, uint8_t s) {
    const LinkRec &l = p.net.links[at(k)];
    float h1 = head_of(p, l.start_node), h2 = head_of(p, l.end_node);
    change_status(p, k, s);
    if (!is_open(s))
        p.state.link_flow[at(k)] = CLOSED_FLOW;
    else
        set_flow_from_headloss(p, k, h1 - h2);
}

// With worker threads the new statuses are found range by range at the
// same time, and the changes are made in link order afterwards.
bool check_link_statuses(Project &p) {
    Network &net = p.net;
    State &st = p.state;
    HydSolver &h = p.hyd;
    bool change = false;
    WorkerPool *pool = workers(p);
    if (pool && h.new_status.size() >= at(net.link_count) + 1) {
        uint8_t *found = h.new_status.data();
        pool->run(1, net.link_count + 1, [&p, found](int first, int last) {
            const LinkRec *links = p.net.links.data();
            for (int k = first; k < last; ++k)
                found[k] = new_link_status(p, k, head_of(p, links[k].start_node), head_of(p, links[k].end_node));
        });
        const uint8_t *status = st.link_status.data();
        for (int k = 1; k <= net.link_count; ++k) {
            if (found[k] == status[k]) continue;
            change = true;
            take_link_status(p, k, found[k]);
        }
        return change;
    }
    for (int k = 1; k <= net.link_count; ++k) {
        const LinkRec &l = net.links[at(k)];
        uint8_t s = new_link_status(p, k, head_of(p, l.start_node), head_of(p, l.end_node));
        if (s == st.link_status[at(k)]) continue;
        change = true;
        take_link_status(p, k, s);
    }
    return change;
}

bool check_pressure_switches(Project &p) {
    Network &net = p.net;
    State &st = p.state;
    bool change = false;
    for (int c = 1; c <= net.control_count; ++c) {
        const ControlRec &ctl = net.controls[at(c)];
        int k = ctl.link;
        if (k <= 0 || !net.is_junction(ctl.node)) continue;
        float head = head_of(p, ctl.node);
        bool fire = (ctl.kind == CK_LOW_LEVEL && head <= ctl.grade + p.opt.head_tol) ||
                    (ctl.kind == CK_HI_LEVEL && head >= ctl.grade - p.opt.head_tol);
        if (!fire) continue;
        const LinkRec &l = net.links[at(k)];
        uint8_t &status = st.link_status[at(k)];
        float &setting = st.link_setting[at(k)];
        bool changes;
        if (l.type == LT_PUMP)
            changes = setting != ctl.setting;
        else if (is_valve(l.type))
            changes = setting != ctl.setting || (setting == NO_VALUE && status != ctl.status);
        else
            changes = status != ctl.status;
        if (!changes) continue;
        uint8_t old = status;
        status = ctl.status;
        if (l.type == LT_PUMP || is_valve(l.type)) setting = ctl.setting;
        if (full_report(p)) rpt_status_change(p, k, old, status);
        if (status != old) init_link_flow(p, k, status, setting);
        change = true;
    }
    return change;
}

// Takes an active regulating valve at node n out of regulation when the
// matrix became ill-conditioned there.
bool fix_bad_valve(Project &p, int n) {
    const Network &net = p.net;
    for (int v = 1; v <= net.valve_count; ++v) {
        int k = net.valves[at(v)];
        const LinkRec &l = net.links[at(k)];
        if (l.start_node != n && l.end_node != n) continue;
        if (!regulating(l.type) || p.state.link_status[at(k)] != LS_ACTIVE) return false;
        if (full_report(p))
            rpt_line(p, format_text("%7s: Valve %s caused ill-conditioning",
                                    clock_text(p.steps.current_time).c_str(), l.id.data()));
        p.state.link_status[at(k)] = l.type == LT_FCV ? LS_NO_FLOW : LS_NO_PRESSURE;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Supply check. A junction that no fixed head reaches through links that
// carry head (open, and not a regulating valve that is active) has no
// solution for its demand: its equation holds only the 1.0e-8 gradients of
// closed links, which would route the demand through them at absurd heads.
// Such a junction is cut off: it delivers nothing and stands at its
// elevation until a link reaches it again. The ends of an active flow
// control valve need a fixed head on both sides likewise.

bool carries_head(const Project &p, int k) {
    uint8_t s = p.state.link_status[at(k)];
    if (!is_open(s)) return false;
    if (s != LS_ACTIVE) return true;
    return !(regulating(p.net.links[at(k)].type) && p.state.link_setting[at(k)] != NO_VALUE);
}

// What the traversal of mark_supplied depends on, per link: whether it
// carries head, and whether it is an active pressure valve that holds the
// head of its controlled end. Refreshes the stored copy and tells whether
// any link differs from the last traversal.
bool supply_links_changed(Project &p) {
    HydSolver &h = p.hyd;
    const Network &net = p.net;
    const size_t links = at(net.link_count) + 1;
    bool unknown = !h.supply_known || h.supply_links.size() != links || h.supply_marks.size() != h.node_mark.size();
    if (unknown) h.supply_links.assign(links, 0);
    const uint8_t *status = p.state.link_status.data();
    const float *setting = p.state.link_setting.data();
    const LinkRec *l = net.links.data();
    uint8_t *stored = h.supply_links.data();
    uint8_t differ = 0;
    for (size_t k = 1; k < links; ++k) {
        uint8_t now = 0;
        uint8_t s = status[k];
        if (is_open(s)) {
            now = 1;
            if (s == LS_ACTIVE && regulating(l[k].type) && setting[k] != NO_VALUE)
                now = l[k].type == LT_FCV ? 0 : 2;
        }
        differ |= static_cast<uint8_t>(now ^ stored[k]);
        stored[k] = now;
    }
    return unknown || differ != 0;
}

// Marks the nodes whose heads are held by a fixed head; returns false when
// the adjacency lists are not available. The traversal is made again only
// when a link's part in it changed since the last one.
bool mark_supplied(Project &p) {
    const Network &net = p.net;
    const SparseState &sp = p.sparse;
    HydSolver &h = p.hyd;
    if (sp.adj_head.size() < at(net.node_count) + 1 || h.node_mark.size() < at(net.node_count) + 1)
        return false;
    if (!supply_links_changed(p)) {
        std::copy(h.supply_marks.begin(), h.supply_marks.end(), h.node_mark.begin());
        return true;
    }
    std::fill(h.node_mark.begin(), h.node_mark.end(), 0);
    int tail = 0;
    auto seed = [&](int i) {
        if (h.node_mark[at(i)]) return;
        h.node_mark[at(i)] = 1;
        h.node_queue[at(tail++)] = i;
    };
    for (int i = net.junction_count + 1; i <= net.node_count; ++i) seed(i);
    for (int v = 1; v <= net.valve_count; ++v) {
        int k = net.valves[at(v)];
        const LinkRec &l = net.links[at(k)];
        if (p.state.link_status[at(k)] != LS_ACTIVE || p.state.link_setting[at(k)] == NO_VALUE) continue;
        if (l.type == LT_PRV) seed(l.end_node);
        if (l.type == LT_PSV) seed(l.start_node);
    }
    for (int head = 0; head < tail; ++head) {
        int i = h.node_queue[at(head)];
        for (int e = sp.adj_head[at(i)]; e != 0; e = sp.adj_pool[at(e)].next) {
            const AdjEntry &entry = sp.adj_pool[at(e)];
            if (h.node_mark[at(entry.neighbour)] || !carries_head(p, entry.coef)) continue;
            seed(entry.neighbour);
        }
    }
    h.supply_marks.assign(h.node_mark.begin(), h.node_mark.end());
    h.supply_known = true;
    return true;
}

bool stranded_fcv(const Project &p, int k) {
    const LinkRec &l = p.net.links[at(k)];
    return l.type == LT_FCV && p.state.link_status[at(k)] == LS_ACTIVE &&
           p.state.link_setting[at(k)] != NO_VALUE &&
           (!p.hyd.node_mark[at(l.start_node)] || !p.hyd.node_mark[at(l.end_node)]);
}

// An active flow control valve with an end that no fixed head reaches
// cannot deliver its flow there: it becomes a plain open valve, as when
// the matrix is singular next to it. After mark_supplied; returns true when
// any changed.
bool release_stranded_fcvs(Project &p) {
    bool change = false;
    for (int v = 1; v <= p.net.valve_count; ++v) {
        int k = p.net.valves[at(v)];
        if (!stranded_fcv(p, k)) continue;
        if (full_report(p))
            rpt_line(p, format_text("%7s: Valve %s caused ill-conditioning",
                                    clock_text(p.steps.current_time).c_str(), p.net.links[at(k)].id.data()));
        p.state.link_status[at(k)] = LS_NO_FLOW;
        change = true;
    }
    return change;
}

// Whether every junction reaches a tank or reservoir through the links of the
// network, whatever their status (computed once when the arrays are made).
bool all_junctions_reach_fixed_heads(Project &p) {
    const Network &net = p.net;
    const SparseState &sp = p.sparse;
    HydSolver &h = p.hyd;
    if (sp.adj_head.size() < at(net.node_count) + 1) return false;
    std::fill(h.node_mark.begin(), h.node_mark.end(), 0);
    int tail = 0;
    for (int i = net.junction_count + 1; i <= net.node_count; ++i) {
        h.node_mark[at(i)] = 1;
        h.node_queue[at(tail++)] = i;
    }
    for (int head = 0; head < tail; ++head) {
        int i = h.node_queue[at(head)];
        for (int e = sp.adj_head[at(i)]; e != 0; e = sp.adj_pool[at(e)].next) {
            int j = sp.adj_pool[at(e)].neighbour;
            if (h.node_mark[at(j)]) continue;
            h.node_mark[at(j)] = 1;
            h.node_queue[at(tail++)] = j;
        }
    }
    return tail == net.node_count;
}

// With every link open, no regulating valve active and every junction
// joined to a fixed head, every junction is supplied.
bool surely_supplied(const Project &p) {
    if (!p.hyd.graph_reaches_fixed_heads) return false;
    const std::vector<uint8_t> &status = p.state.link_status;
    for (int k = 1; k <= p.net.link_count; ++k)
        if (!is_open(status[at(k)]) || status[at(k)] == LS_ACTIVE) return false;
    return true;
}

// Finds the cut-off junctions for the current statuses, releasing active
// flow control valves left without a fixed head when `release` is set.
// Returns true when the set of cut-off junctions or a valve status changed.
bool update_cut_off(Project &p, bool release) {
    HydSolver &h = p.hyd;
    const int nj = p.net.junction_count;
    if (surely_supplied(p) || !mark_supplied(p)) {
        h.supplied_junctions = nj;
        if (h.cut_off_count == 0) return false;
        std::fill(h.cut_off.begin(), h.cut_off.end(), 0);
        h.cut_off_count = 0;
        return true;
    }
    bool change = release && release_stranded_fcvs(p);
    if (change) mark_supplied(p);
    // Group the unmarked junctions into zones joined by links that carry
    // head; a zone with a demand or an emitter drains.
    const Network &net = p.net;
    const SparseState &sp = p.sparse;
    int count = 0, supplied = 0;
    for (int i = 1; i <= nj; ++i) {
        if (!h.node_mark[at(i)]) continue;
        ++supplied;
        if (h.cut_off[at(i)]) change = true;
        h.cut_off[at(i)] = 0;
    }
    h.supplied_junctions = supplied;
    for (int start = 1; start <= nj; ++start) {
        if (h.node_mark[at(start)]) continue;
        int tail = 0;
        bool drains = false;
        h.node_mark[at(start)] = 1;
        h.node_queue[at(tail++)] = start;
        for (int head = 0; head < tail; ++head) {
            int i = h.node_queue[at(head)];
            drains = drains || p.state.node_demand[at(i)] != 0.0f || net.nodes[at(i)].emitter_coeff != 0.0f;
            for (int e = sp.adj_head[at(i)]; e != 0; e = sp.adj_pool[at(e)].next) {
                const AdjEntry &entry = sp.adj_pool[at(e)];
                if (h.node_mark[at(entry.neighbour)] || !carries_head(p, entry.coef)) continue;
                h.node_mark[at(entry.neighbour)] = 1;
                h.node_queue[at(tail++)] = entry.neighbour;
            }
        }
        // A zone without demand keeps its water: it is solved as it is.
        uint8_t cut = drains ? 1 : 0;
        for (int q = 0; q < tail; ++q) {
            int i = h.node_queue[at(q)];
            if (h.cut_off[at(i)] != cut) change = true;
            h.cut_off[at(i)] = cut;
            count += cut;
        }
    }
    h.cut_off_count = count;
    return change;
}

// When no fixed head reaches any junction, the first cut-off junction with
// a demand, else 0: the network has no supply at all.
int unsupplied_demand(const Project &p) {
    const int nj = p.net.junction_count;
    if (p.hyd.supplied_junctions > 0 || p.hyd.cut_off_count == 0) return 0;
    for (int i = 1; i <= nj; ++i)
        if (p.hyd.cut_off[at(i)] && p.state.node_demand[at(i)] != 0.0f) return i;
    return 0;
}

// Cut-off junctions deliver nothing and stand at their elevation.
void settle_cut_off(Project &p) {
    HydSolver &h = p.hyd;
    for (int i = 1; i <= p.net.junction_count; ++i) {
        if (!h.cut_off[at(i)]) {
            h.withheld_demand[at(i)] = 0.0f;
            continue;
        }
        h.withheld_demand[at(i)] = p.state.node_demand[at(i)];
        p.state.node_demand[at(i)] = 0.0f;
        h.emitter_flow[at(i)] = 0.0f;
        p.state.node_head[at(i)] = p.net.nodes[at(i)].elevation;
    }
}

// Position of the first junction row whose solved head is not a finite
// number, or 0.
int first_bad_row(Project &p) {
    const double *x = p.hyd.rhs.data();
    auto first_bad = [x](int first, int last) {
        for (int r = first; r < last; ++r)
            if (!std::isfinite(x[r])) return r;
        return 0;
    };
    const int nj = p.net.junction_count;
    WorkerPool *pool = workers(p);
    if (!pool) return first_bad(1, nj + 1);
    std::atomic<int> found{nj + 1};
    pool->run(1, nj + 1, [&](int first, int last) {
        int r = first_bad(first, std::min(last, found.load(std::memory_order_relaxed)));
        if (r == 0) return;
        int was = found.load();
        while (r < was && !found.compare_exchange_weak(was, r)) {
        }
    });
    return found.load() <= nj ? found.load() : 0;
}

// The junctions with an emitter, in order. With worker threads the node
// records are looked at range by range at the same time.
void gather_emitters(Project &p) {
    HydSolver &h = p.hyd;
    const int nj = p.net.junction_count;
    const NodeRec *nodes = p.net.nodes.data();
    h.emitters.clear();
    WorkerPool *pool = workers(p);
    if (!pool || h.emitter_flag.size() < at(nj) + 1) {
        for (int i = 1; i <= nj; ++i)
            if (nodes[i].emitter_coeff != 0.0f) h.emitters.push_back(i);
        return;
    }
    uint8_t *flag = h.emitter_flag.data();
    pool->run(1, nj + 1, [nodes, flag](int first, int last) {
        for (int i = first; i < last; ++i) flag[i] = nodes[i].emitter_coeff != 0.0f;
    });
    for (int i = 1; i <= nj; ++i)
        if (flag[i]) h.emitters.push_back(i);
}

// The solved heads, from matrix-row order to the junctions.
void copy_heads(Project &p) {
    double *head = p.state.node_head.data();
    const double *x = p.hyd.rhs.data();
    const int *row = p.sparse.node_row.data();
    auto copy = [head, x, row](int first, int last) {
        for (int i = first; i < last; ++i) head[i] = x[row[i]];
    };
    const int nj = p.net.junction_count;
    if (WorkerPool *pool = workers(p))
        pool->run(1, nj + 1, copy);
    else
        copy(1, nj + 1);
}

bool matrix_ready(const Project &p) {
    const Network &n = p.net;
    const SparseState &s = p.sparse;
    const HydSolver &h = p.hyd;
    size_t nodes = at(n.node_count) + 1, links = at(n.link_count) + 1;
    return s.node_row.size() >= nodes && s.node_order.size() >= nodes && s.link_coef.size() >= links &&
           h.diag_coef.size() >= nodes && h.rhs.size() >= nodes &&
           h.offdiag_coef.size() >= at(s.coef_count) + 1 && h.inv_gradient.size() >= links &&
           h.flow_correction.size() >= links && h.node_imbalance.size() >= nodes &&
           h.emitter_flow.size() >= nodes && h.row_scratch.size() >= nodes && h.cut_off.size() >= nodes &&
           h.withheld_demand.size() >= nodes && h.low_flow_q.size() >= links &&
           h.full_demand.size() >= nodes && h.delivered_demand.size() >= nodes &&
           h.delivered_fraction.size() >= nodes && h.demand_shut.size() >= nodes;
}

}  // namespace

// ---------------------------------------------------------------------------

int hyd_alloc_matrix(Project &p) {
    const Network &n = p.net;
    HydSolver &h = p.hyd;
    size_t nodes = at(n.node_count) + 1, links = at(n.link_count) + 1;
    try {
        h.diag_coef.assign(nodes, 0.0);
        h.offdiag_coef.assign(at(p.sparse.coef_count) + 1, 0.0);
        h.rhs.assign(nodes, 0.0);
        h.emitter_flow.assign(nodes, 0.0f);
        h.inv_gradient.assign(links, 0.0f);
        h.flow_correction.assign(links, 0.0f);
        h.node_imbalance.assign(std::max(nodes, links), 0.0f);
        h.prev_status.assign(links + at(n.tank_count), 0);
        h.row_scratch.assign(nodes, 0.0);
        h.emitters.clear();
        h.emitters.reserve(at(n.junction_count));
        h.node_queue.assign(nodes, 0);
        h.node_mark.assign(nodes, 0);
        h.cut_off.assign(nodes, 0);
        h.withheld_demand.assign(nodes, 0.0f);
        h.cut_off_count = 0;
        h.low_flow_q.assign(links, 0.0f);
        h.pressure_junctions.clear();
        h.full_demand.assign(nodes, 0.0f);
        h.delivered_demand.assign(nodes, 0.0f);
        h.delivered_fraction.assign(nodes, 1.0f);
        h.demand_shut.assign(nodes, 0);
        h.supply_known = false;
        h.connectivity.known = false;
        h.workers_checked = false;  // the threads' scratch follows the structure
    } catch (const std::bad_alloc &) {
        hyd_free_matrix(p);
        return ERR_MEMORY;
    }
    h.graph_reaches_fixed_heads = all_junctions_reach_fixed_heads(p);
    return 0;
}

void hyd_free_matrix(Project &p) { p.hyd = HydSolver{}; }

int hyd_solve(Project &p, int &trials, float &relative_change) {
    const Options &o = p.opt;
    Network &net = p.net;
    HydSolver &h = p.hyd;
    trials = 0;
    relative_change = 0.0f;
    if (!matrix_ready(p)) return ERR_HYD_NOT_INIT;

    int nj = net.junction_count;
    gather_emitters(p);
    h.pressure_junctions.clear();
    if (pressure_driven(p)) gather_pressure_junctions(p);
    int next_check = o.check_freq;
    bool armed = true;
    if (full_report(p)) rpt_trial(p, 0, 0.0f);
    int limit = o.max_trials + (o.extra_trials > 0 ? o.extra_trials : 0);

    // A zone cut off in the last solution is found again for the statuses
    // this one starts from; every solution checks its supply once its
    // statuses have settled.
    if (h.cut_off_count > 0) update_cut_off(p, false);
    int err = 0;       // < 0 no memory, > 0 a matrix position that failed
    int bad_node = 0;  // the node to name when the equations cannot be solved
    bool checked_supply = false;
    trials = 1;
    while (trials <= limit) {
        assemble(p);
        if (h.workers) h.workers->rest();  // the factorisation is long, and may have threads of its own
        err = sparse_solve(p.sparse, nj, h.diag_coef.data(), h.offdiag_coef.data(), h.rhs.data());
        if (err == 0) err = first_bad_row(p);
        if (err < 0) break;
        if (err > 0) {
            bad_node = p.sparse.node_order[at(err)];
            if (fix_bad_valve(p, bad_node)) continue;  // the same trial again
            break;
        }
        copy_heads(p);
        relative_change = static_cast<float>(update_flows(p));
        if (full_report(p)) rpt_trial(p, trials, relative_change);

        bool valve_change = check_valve_statuses(p);
        if (!armed) {
            armed = true;
        } else if (relative_change <= o.accuracy) {
            if (trials > o.max_trials) break;
            bool changed = valve_change || check_link_statuses(p) || check_pressure_switches(p);
            if (!changed) {
                // Converged: the supply must be the one solved for.
                checked_supply = true;
                if (!update_cut_off(p, true)) break;
                checked_supply = false;
            }
            armed = false;
            next_check = trials + o.check_freq;
        }
        if (trials <= o.max_check && trials == next_check) {
            check_link_statuses(p);
            next_check += o.check_freq;
        }
        ++trials;
    }
    if (err == 0 && !checked_supply) update_cut_off(p, true);

    int code = 0;
    if (err < 0) {
        code = ERR_MEMORY;
    } else if (err > 0) {
        rpt_ill_conditioned(p, bad_node);
        code = ERR_HYD_SOLVE;
    } else if (int node = unsupplied_demand(p); node > 0) {
        // No tank or reservoir reaches any junction: there is no supply.
        rpt_ill_conditioned(p, node);
        code = ERR_HYD_SOLVE;
    }
    settle_cut_off(p);
    settle_pressure_demands(p);
    h.last_trials = trials;
    for (int i = 1; i <= nj; ++i) p.state.node_demand[at(i)] += h.emitter_flow[at(i)];
    return code;
}

float demand_deficit(const Project &p, int i) {
    const HydSolver &h = p.hyd;
    if (!p.net.is_junction(i) || at(i) >= h.cut_off.size() || at(i) >= h.delivered_demand.size()) return 0.0f;
    if (cut_off_junction(h, i)) return std::max(0.0f, h.withheld_demand[at(i)]);
    if (!pressure_driven(p)) return 0.0f;
    return std::max(0.0f, h.full_demand[at(i)] - h.delivered_demand[at(i)]);
}

int deficient_junctions(const Project &p) {
    int count = 0;
    for (int i = 1; i <= p.net.junction_count; ++i)
        if (demand_deficit(p, i) > 0.0f) ++count;
    return count;
}

void hyd_reset_demands(Project &p) {
    std::fill(p.hyd.delivered_fraction.begin(), p.hyd.delivered_fraction.end(), 1.0f);
    std::fill(p.hyd.demand_shut.begin(), p.hyd.demand_shut.end(), 0);
}

int hyd_report_cut_off(Project &p) {
    HydSolver &h = p.hyd;
    if (h.cut_off_count == 0) return 0;
    const int nj = p.net.junction_count;
    std::vector<float> &demand = p.state.node_demand;
    bool asked = false;
    for (int i = 1; i <= nj; ++i) {
        if (!h.cut_off[at(i)] || h.withheld_demand[at(i)] == 0.0f) continue;
        std::swap(demand[at(i)], h.withheld_demand[at(i)]);
        asked = true;
    }
    if (!asked) return 0;
    int count = check_connectivity(p);
    for (int i = 1; i <= nj; ++i)
        if (h.cut_off[at(i)] && demand[at(i)] != 0.0f) std::swap(demand[at(i)], h.withheld_demand[at(i)]);
    return std::max(count, 1);
}

void link_resistance(Project &p, int k) {
    ResistancePowers powers;
    link_resistance(p, k, powers);
}

void link_resistance(Project &p, int k, ResistancePowers &powers) {
    LinkRec &l = p.net.links[at(k)];
    if (at(k) < p.hyd.low_flow_q.size()) p.hyd.low_flow_q[at(k)] = 0.0f;
    l.resistance = FITTING_RESISTANCE;
    if (l.type > LT_PIPE) return;
    double e = l.roughness, d = l.diameter, len = l.length;
    switch (p.opt.formula) {
    case DW: {
        double area = PI * d * d / 4.0;
        l.resistance = static_cast<float>(len / 2.0 / 32.2 / d / (area * area));
        break;
    }
    case CM: {
        double c = 4.0 * e / (1.49 * PI * d * d);
        l.resistance = static_cast<float>(c * c * std::pow(d / 4.0, -1.333) * len);
        break;
    }
    default:
        // The exponent is fixed while a project is open, so equal bits of
        // the argument give equal bits of the power.
        const uint64_t e_bits = std::bit_cast<uint64_t>(e), d_bits = std::bit_cast<uint64_t>(d);
        if (!powers.has_roughness || powers.roughness_bits != e_bits) {
            powers.roughness_power = std::pow(e, p.opt.headloss_expon);
            powers.roughness_bits = e_bits;
            powers.has_roughness = true;
        }
        if (!powers.has_diameter || powers.diameter_bits != d_bits) {
            powers.diameter_power = std::pow(d, 4.871);
            powers.diameter_bits = d_bits;
            powers.has_diameter = true;
        }
        l.resistance = static_cast<float>(4.727 * len / powers.roughness_power / powers.diameter_power);
        break;
    }
}

void init_link_flow(Project &p, int k, uint8_t status, float setting) {
    const LinkRec &l = p.net.links[at(k)];
    float &q = p.state.link_flow[at(k)];
    if (!is_open(status))
        q = CLOSED_FLOW;
    else if (l.type == LT_PUMP)
        q = setting * pump_of(p, l).design_flow;
    else
        q = static_cast<float>(PI * l.diameter * l.diameter / 4.0);
}

void apply_link_status(Project &p, int k, int value, uint8_t &status, float &setting) {
    const LinkRec &l = p.net.links[at(k)];
    bool fixed_valve = is_valve(l.type) && l.type != LT_GPV;
    if (value == 1) {
        if (l.type == LT_PUMP) setting = 1.0f;
        if (fixed_valve) setting = NO_VALUE;
        if (!is_open(status)) init_link_flow(p, k, LS_OPEN, setting);
        status = LS_OPEN;
    } else if (value == 0) {
        if (l.type == LT_PUMP) setting = 0.0f;
        if (fixed_valve) setting = NO_VALUE;
        if (is_open(status)) init_link_flow(p, k, LS_CLOSED, setting);
        status = LS_CLOSED;
    }
}

void apply_link_setting(Project &p, int k, float value, uint8_t &status, float &setting) {
    const LinkRec &l = p.net.links[at(k)];
    switch (l.type) {
    case LT_PUMP:
        setting = value;
        if (value > 0.0f && !is_open(status)) {
            status = LS_OPEN;
            init_link_flow(p, k, LS_OPEN, value);
        } else if (value == 0.0f && is_open(status)) {
            status = LS_CLOSED;
            init_link_flow(p, k, LS_CLOSED, value);
        }
        break;
    case LT_FCV:
        if (!is_open(status)) init_link_flow(p, k, LS_OPEN, value);
        setting = value;
        status = LS_ACTIVE;
        break;
    default:
        if (setting == NO_VALUE && !is_open(status)) {
            init_link_flow(p, k, LS_OPEN, value);
            status = LS_OPEN;
        }
        setting = value;
        break;
    }
}

}  // namespace aq
