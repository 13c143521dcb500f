/*
 * Runs an extended-period simulation by alternating network solutions with moves of the tanks.
 * hyd_run sets demands, reservoir heads and pump speeds for the current clock, applies the simple
 * controls and calls the solver; hyd_next then picks a step, moves the tank volumes over it, adds
 * pump energy and advances the clock. The two share the Project's state arrays and its HydSteps
 * record, which carries the clock, the halt flag and the pump samples. Nodes, links, tanks and
 * pumps are indexed from 1, and a tank entry with zero area is treated as a reservoir.
 */
#include "hydraulic_steps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "errors.h"
#include "hydraulic_solver.h"
#include "hydraulics_file.h"
#include "input_sections.h"
#include "project.h"
#include "report_hydraulics.h"
#include "report_steps.h"
#include "rules.h"
#include "sparse.h"

namespace aq {

namespace {

constexpr int32_t SECONDS_PER_DAY = 86400;
// Flow given to closed links at the start, and the limit below which a tank's net inflow counts as
// no movement when a step is chosen.
constexpr float TINY_FLOW = 1.0e-6f;

// Falls back to one hour for a zero or negative option, so callers can divide by the result.
int32_t pattern_step(const Project &p) { return p.opt.pattern_step > 0 ? p.opt.pattern_step : 3600; }

// Pattern period of time t.
int32_t pattern_period(const Project &p, int32_t t) {
    // The sum is taken in 64 bits so that a late time plus the pattern offset cannot overflow.
    // With a 3600 s step and a pattern start of 3600, time 7300 gives 10900 / 3600, which is
    // period 3.
    int64_t now = static_cast<int64_t>(t) + p.opt.pattern_start;
    return static_cast<int32_t>(std::max<int64_t>(now, 0) / pattern_step(p));
}

// Factor of a pattern for a period (1.0 for a missing or empty pattern).
float pattern_factor(const Project &p, int pattern, int32_t period) {
    const std::vector<PatternRec> &patterns = p.net.patterns;
    if (pattern < 0 || static_cast<size_t>(pattern) >= patterns.size()) return 1.0f;
    const std::vector<float> &f = patterns[static_cast<size_t>(pattern)].factors;
    if (f.empty()) return 1.0f;
    // Patterns repeat when the run outlasts them: period 26 of a 24-factor pattern uses factor 2.
    // The period must not be negative, which pattern_period ensures by clamping at 0.
    return f[static_cast<size_t>(period) % f.size()];
}

// Returns null for a tank without a usable curve: curve index 0 means none, and an index out of
// range or a curve without points counts the same. tank_volume and tank_head then treat the tank
// as a cylinder.
const CurveRec *volume_curve(const Project &p, const TankRec &t) {
    if (t.volume_curve <= 0 || static_cast<size_t>(t.volume_curve) >= p.net.curves.size())
        return nullptr;
    const CurveRec &c = p.net.curves[static_cast<size_t>(t.volume_curve)];
    return c.x.empty() ? nullptr : &c;
}

// Pump record of a pump link (its index is kept in the link's diameter).
const PumpRec *pump_of(const Project &p, int link) {
    const Network &n = p.net;
    // The stored index is trusted only if that pump record points back to the same link; otherwise
    // the records are searched one by one.
    long j = std::lround(n.links[static_cast<size_t>(link)].diameter);
    if (j >= 1 && j <= n.pump_count && n.pumps[static_cast<size_t>(j)].link == link)
        return &n.pumps[static_cast<size_t>(j)];
    for (int i = 1; i <= n.pump_count; ++i)
        if (n.pumps[static_cast<size_t>(i)].link == link) return &n.pumps[static_cast<size_t>(i)];
    return nullptr;
}

// Demands, reservoir heads and pump speeds for the current time.
void update_demands(Project &p) {
    Network &n = p.net;
    State &s = p.state;
    const int32_t period = pattern_period(p, p.steps.current_time);
    double system_demand = 0.0;
    for (int i = 1; i <= n.junction_count; ++i) {
        double sum = 0.0;
        for (const DemandRec &d : n.nodes[static_cast<size_t>(i)].demands) {
            double term = static_cast<double>(d.base) * pattern_factor(p, d.pattern, period) *
                          p.opt.demand_mult;
            // Negative terms are inflows: they lower the junction's own demand but not the system
            // total. Terms of 3 and -1 give a node demand of 2 and add 3 to the system demand.
            if (term > 0.0) system_demand += term;
            sum += term;
        }
        s.node_demand[static_cast<size_t>(i)] = static_cast<float>(sum);
    }
    p.steps.system_demand = static_cast<float>(system_demand);
    for (int t = 1; t <= n.tank_count; ++t) {
        const TankRec &tank = n.tanks[static_cast<size_t>(t)];
        // A reservoir's patterned head is computed from the node elevation, not from the last
        // head, so the factors do not compound from one time to the next.
        if (tank.area == 0.0f && tank.pattern > 0) {
            const NodeRec &node = n.nodes[static_cast<size_t>(tank.node)];
            s.node_head[static_cast<size_t>(tank.node)] =
                static_cast<double>(node.elevation) * pattern_factor(p, tank.pattern, period);
        }
    }
    for (int j = 1; j <= n.pump_count; ++j) {
        const PumpRec &pump = n.pumps[static_cast<size_t>(j)];
        // Pumps without a speed pattern keep the setting that earlier controls or rules gave them.
        if (pump.speed_pattern <= 0) continue;
        size_t k = static_cast<size_t>(pump.link);
        apply_link_setting(p, pump.link, pattern_factor(p, pump.speed_pattern, period),
                           s.link_status[k], s.link_setting[k]);
    }
}

// Whether a level control on tank or reservoir node `node` holds now.
bool level_control_holds(const Project &p, const ControlRec &c) {
    const Network &n = p.net;
    const State &s = p.state;
    // Controls on junctions are not decided here; tank_of is called only for a node above the
    // junction range.
    if (c.node <= n.junction_count || c.node > n.node_count) return false;
    int t = n.tank_of(c.node);
    double head = s.node_head[static_cast<size_t>(c.node)];
    if (n.tanks[static_cast<size_t>(t)].area == 0.0f) {
        // A reservoir has no volume: its head is compared with the level.
        return c.kind == CK_LOW_LEVEL ? head <= c.grade : head >= c.grade;
    }
    double now = tank_volume(p, t, head);
    // Levels are compared as volumes so that the one-second margin can be added directly. The
    // margin is needed because steps are whole seconds: a tank at volume 1000 losing 3 per second
    // towards 501 gets 166 s, not 166.33, and stops at 502, which still counts as reached. The
    // demand read here is from the previous solution, as update_demands writes junctions alone.
    double set = tank_volume(p, t, c.grade);
    // The volume the tank gains or loses in one second.
    double tol = std::fabs(s.node_demand[static_cast<size_t>(c.node)]);
    return c.kind == CK_LOW_LEVEL ? now <= set + tol : now >= set - tol;
}

// Simple controls on tanks and time, applied before each solution.
void apply_controls(Project &p) {
    Network &n = p.net;
    State &s = p.state;
    const int32_t now = p.steps.current_time;
    // Controls run in index order on the live link state, so when two that fire at the same time
    // set one link, the later one wins.
    for (int i = 1; i <= n.control_count; ++i) {
        const ControlRec &c = n.controls[static_cast<size_t>(i)];
        if (c.link <= 0 || c.link > n.link_count) continue;
        bool fire = false;
        switch (c.kind) {
        case CK_LOW_LEVEL:
        case CK_HI_LEVEL: fire = level_control_holds(p, c); break;
        case CK_TIMER: fire = c.time == now; break;
        case CK_TIME_OF_DAY:
            // The clock time is taken modulo one day, so the control fires again each day, but
            // only when a solution falls exactly on its second. hyd_step_length shortens steps to
            // make that happen.
            fire = (static_cast<int64_t>(now) + p.opt.start_clock) % SECONDS_PER_DAY == c.time;
            break;
        default: break;
        }
        if (!fire) continue;
        size_t k = static_cast<size_t>(c.link);
        const LinkRec &l = n.links[k];
        // The detailed link states are reduced to open or closed so that they can be compared with
        // the status the control asks for.
        uint8_t s1 = is_open(s.link_status[k]) ? LS_OPEN : LS_CLOSED;
        uint8_t s2 = c.status;
        float k1 = s.link_setting[k];
        // A pipe has no setting to control, so it keeps its own and only its status can change.
        float k2 = l.type > LT_PIPE ? c.setting : k1;
        if (s1 == s2 && k1 == k2) continue;
        s.link_status[k] = s2;
        s.link_setting[k] = k2;
        if (p.rpt_opt.status_level > 0) rpt_control_action(p, c.link, i);
        // A new flow estimate is needed only when the link opens or closes; after a mere change of
        // setting the present flow remains the better starting point.
        if (s1 != s2) init_link_flow(p, c.link, s2, k2);
    }
}

// Seconds (rounded half away from zero) to move a volume v at flow q, or 0
// when that is not a time within the step.
int32_t seconds_for(double v, double q, int32_t step) {
    // Volume and flow carry the same sign when the tank moves towards its target, so filling and
    // emptying both give a positive time. A volume of -10 at a flow of -4 gives 2.5 s, rounded to
    // 3.
    double t = v / q;
    // The negated test also rejects the NaN of 0 / 0, which a plain t <= 0 would let through to
    // the rounding.
    if (!(t > 0.0) || t >= step) return 0;
    return static_cast<int32_t>(std::lround(t));
}

// Takes t as the new step if it lies strictly inside the present one. A zero or negative t means
// no event, so a step that starts at 1 s or more never shrinks to 0.
int32_t shorten(int32_t step, int64_t t) { return t > 0 && t < step ? static_cast<int32_t>(t) : step; }

// Moves every tank over dt seconds at its current net inflow.
void update_tanks(Project &p, int32_t dt) {
    Network &n = p.net;
    State &s = p.state;
    for (int t = 1; t <= n.tank_count; ++t) {
        TankRec &tank = n.tanks[static_cast<size_t>(t)];
        // Reservoirs have no volume to move; their heads are set by hyd_init and update_demands.
        if (tank.area == 0.0f) continue;
        size_t node = static_cast<size_t>(tank.node);
        double v = tank.volume + static_cast<double>(dt) * s.node_demand[node];
        // The volume is held between the tank's limits, because the flow is assumed constant over
        // the step and can carry it past full or empty.
        v = std::min(v, static_cast<double>(tank.max_volume));
        v = std::max(v, static_cast<double>(tank.min_volume));
        tank.volume = static_cast<float>(v);
        // The head is derived from the stored float volume rather than the double, so that the two
        // stay consistent.
        s.node_head[node] = tank_head(p, t, tank.volume);
    }
}

// Rule stepping: moves the tanks one rule step at a time over the step and
// evaluates the rules after each move; the step ends at the first rule
// action. Returns the step actually taken.
int32_t step_with_rules(Project &p, int32_t step) {
    HydSteps &h = p.steps;
    const int32_t tnow = h.current_time;
    const int64_t tmax = static_cast<int64_t>(tnow) + step;
    // A rule step below one second (a hydraulic step under 10 s) checks the
    // rules every second.
    const int32_t rule_step = std::max<int32_t>(p.opt.rule_step, 1);
    int32_t dt = std::min(rule_step, step);
    // The first move ends on a multiple of the rule step, and later ones keep to those multiples.
    // From time 100 with a rule step of 360 and a step of 1000, the moves are 260, 360, 360 and 20
    // s.
    int32_t dt1 = std::min(rule_step - tnow % rule_step, step);
    if (dt1 == 0) dt1 = dt;
    while (true) {
        h.current_time += dt1;
        update_tanks(p, dt1);
        // The tanks have already moved to this moment, so stopping here leaves them matching the
        // shortened step that is returned.
        if (rules_check(p, dt1) > 0) break;
        dt = static_cast<int32_t>(std::min<int64_t>(dt, tmax - h.current_time));
        dt1 = dt;
        if (dt <= 0) break;
    }
    int32_t taken = h.current_time - tnow;
    // The clock was moved only for the rule checks. hyd_next still needs the starting time for
    // energy prices and advances the clock itself.
    h.current_time = tnow;
    return taken;
}

// The next step, with the tanks moved to its end.
int32_t take_step(Project &p) {
    // The length must be fixed before the tanks move, since it depends on their present volumes
    // and inflows.
    int32_t step = hyd_step_length(p);
    if (p.net.rule_count > 0) return step_with_rules(p, step);
    update_tanks(p, step);
    return step;
}

}  // namespace

// Power, efficiency and flow of every open pump in the current solution;
// they hold over the step that follows it.
void sample_pumps(Project &p) {
    const Network &n = p.net;
    const State &s = p.state;
    HydSteps &h = p.steps;
    // Slot 0 is unused, so that samples share the pumps' numbering from 1.
    h.pump_samples.resize(static_cast<size_t>(n.pump_count) + 1);
    for (int j = 1; j <= n.pump_count; ++j) {
        const PumpRec &pump = n.pumps[static_cast<size_t>(j)];
        PumpSample &sample = h.pump_samples[static_cast<size_t>(j)];
        size_t k = static_cast<size_t>(pump.link);
        sample.on = pump.link > 0 && pump.link <= n.link_count && is_open(s.link_status[k]);
        if (!sample.on) continue;
        // The lower bound keeps accumulate_energy from dividing by zero for an open pump without
        // flow.
        sample.flow = std::max(1.0e-6, std::fabs(static_cast<double>(s.link_flow[k])));
        pump_power(p, pump.link, sample.power, sample.efficiency);
    }
}

// Pump energy over a step of hstep seconds from the current time, at the
// powers sampled from the solution that starts it.
void accumulate_energy(Project &p, int32_t hstep) {
    Network &n = p.net;
    HydSteps &h = p.steps;
    double dt;
    // A run of duration 0 has no step, so its single solution counts as one hour of operation.
    // Otherwise a step that starts at or after the end adds nothing.
    if (p.opt.duration == 0) dt = 1.0;
    else if (h.current_time < p.opt.duration) dt = hstep / 3600.0;
    else dt = 0.0;
    if (dt == 0.0) return;
    const int32_t period = pattern_period(p, h.current_time);
    const double c0 = p.opt.energy_price;
    const double f0 = p.opt.price_pattern > 0 ? pattern_factor(p, p.opt.price_pattern, period) : 1.0;
    double total = 0.0;
    for (int j = 1; j <= n.pump_count && static_cast<size_t>(j) < h.pump_samples.size(); ++j) {
        PumpRec &pump = n.pumps[static_cast<size_t>(j)];
        const PumpSample &sample = h.pump_samples[static_cast<size_t>(j)];
        if (!sample.on) continue;
        // Price and price pattern fall back to the global options separately: a pump with its own
        // price but no pattern still follows the global price pattern.
        double price = pump.price > 0.0f ? pump.price : c0;
        price *= pump.price_pattern > 0 ? pattern_factor(p, pump.price_pattern, period) : f0;
        const double power = sample.power;
        total += power;
        std::array<float, 6> &e = pump.energy;
        // The slots hold hours on line, efficiency times hours, power per unit flow times hours,
        // kilowatt-hours, peak kilowatts and cost. The second and third are time-weighted sums
        // that need dividing by the hours to give averages. A pump at 10 kW for 1800 s at a price
        // of 0.1 adds 0.5 hours, 5 kWh and 0.5 of cost.
        e[0] = static_cast<float>(e[0] + dt);
        e[1] = static_cast<float>(e[1] + sample.efficiency * dt);
        e[2] = static_cast<float>(e[2] + power / sample.flow * dt);
        e[3] = static_cast<float>(e[3] + power * dt);
        e[4] = std::max(e[4], sample.power);
        e[5] = static_cast<float>(e[5] + price * power * dt);
    }
    // The peak is of the pumps' combined power in one step, which can be lower than the sum of
    // their separate peaks.
    h.peak_power = std::max(h.peak_power, static_cast<float>(total));
}

namespace {

// First reporting time after time 0: reporting times are the report start
// plus whole report steps.
int32_t first_report_time(const Project &p) {
    const int32_t step = std::max<int32_t>(p.opt.report_step, 1);
    int64_t t = p.opt.report_start;
    // A start at or before 0 is moved on by whole report steps until it is positive. With a step
    // of 3600, a start of 0 gives 3600 and a start of -5000 gives 2200.
    if (t <= 0) t += (-t / step + 1) * static_cast<int64_t>(step);
    return static_cast<int32_t>(std::min<int64_t>(t, INT32_MAX));
}

// The solver's work arrays must cover every link and tank slot used here.
void check_work_arrays(Project &p) {
    const Network &n = p.net;
    // Tanks have their status slots after the links, at link_count + tank, so both counts are
    // needed, plus the unused slot 0.
    size_t status_slots = static_cast<size_t>(n.link_count + n.tank_count) + 1;
    if (p.hyd.prev_status.size() < status_slots) p.hyd.prev_status.resize(status_slots, 0);
    size_t nodes = static_cast<size_t>(n.node_count) + 1;
    if (p.hyd.emitter_flow.size() < nodes) p.hyd.emitter_flow.resize(nodes, 0.0f);
}

}  // namespace

// Without a curve the volume grows linearly from the minimum level: with a minimum volume of 100
// at head 50 and an area of 20, head 53 gives 160. Curves are kept in the user's units, so depth
// is converted on the way in and volume on the way out.
float tank_volume(const Project &p, int tank, double h) {
    const TankRec &t = p.net.tanks[static_cast<size_t>(tank)];
    if (const CurveRec *c = volume_curve(p, t)) {
        double elevation = p.net.nodes[static_cast<size_t>(t.node)].elevation;
        double depth = (h - elevation) * p.units.factor[U_HEAD];
        return static_cast<float>(curve_interp(c->x, c->y, static_cast<float>(depth)) /
                                  p.units.factor[U_VOLUME]);
    }
    return static_cast<float>(t.min_volume + (h - t.min_head) * t.area);
}

// Inverse of tank_volume. It reads the same curve with the axes swapped, or divides by the area,
// so a change to one function must be mirrored in the other.
double tank_head(const Project &p, int tank, double v) {
    const TankRec &t = p.net.tanks[static_cast<size_t>(tank)];
    if (const CurveRec *c = volume_curve(p, t)) {
        double elevation = p.net.nodes[static_cast<size_t>(t.node)].elevation;
        double depth = curve_interp(c->y, c->x, static_cast<float>(v * p.units.factor[U_VOLUME]));
        return elevation + depth / p.units.factor[U_HEAD];
    }
    // Guards the division below; a reservoir has the same head at whatever volume is passed.
    if (t.area == 0.0f) return t.min_head;
    return t.min_head + (v - t.min_volume) / t.area;
}

void pump_power(const Project &p, int link, float &power, float &efficiency) {
    const Network &n = p.net;
    const State &s = p.state;
    const LinkRec &l = n.links[static_cast<size_t>(link)];
    double q = std::fabs(static_cast<double>(s.link_flow[static_cast<size_t>(link)]));
    double dh = std::fabs(s.node_head[static_cast<size_t>(l.start_node)] -
                          s.node_head[static_cast<size_t>(l.end_node)]);
    double e = 1.0;
    if (l.type == LT_PUMP) {
        e = p.opt.pump_efficiency;
        const PumpRec *pump = pump_of(p, link);
        if (pump && pump->eff_curve > 0 && static_cast<size_t>(pump->eff_curve) < n.curves.size()) {
            const CurveRec &c = n.curves[static_cast<size_t>(pump->eff_curve)];
            if (!c.x.empty())
                e = curve_interp(c.x, c.y, static_cast<float>(q * p.units.factor[U_FLOW]));
        }
        // Efficiency is a percentage up to here. Clamping it to 1 .. 100 keeps a curve that starts
        // at zero from causing a division by zero; a reading of 75 ends as 0.75.
        e = std::min(e, 100.0);
        e = std::max(e, 1.0);
        e /= 100.0;
    }
    // Water horsepower (ft x cfs x 62.4 lb/ft3 / 550) in kW, over the efficiency.
    power = static_cast<float>(dh * q * p.opt.specific_gravity * 0.11345586566825505 / e * 0.7457);
    efficiency = static_cast<float>(e);
}

int hyd_open(Project &p) {
    // Set-up stops at the first stage that fails, and that stage's code is what the caller
    // receives.
    int code = sparse_setup(p);
    if (code == 0) code = hyd_alloc_matrix(p);
    if (code == 0) check_work_arrays(p);
    const Network &n = p.net;
    for (int k = 1; k <= n.link_count; ++k) {
        const LinkRec &l = n.links[static_cast<size_t>(k)];
        init_link_flow(p, k, l.initial_status, l.roughness);
    }
    return code;
}

void hyd_init(Project &p, int init_flows) {
    Network &n = p.net;
    State &s = p.state;
    check_work_arrays(p);
    for (int t = 1; t <= n.tank_count; ++t) {
        TankRec &tank = n.tanks[static_cast<size_t>(t)];
        tank.volume = tank.initial_volume;
        s.node_head[static_cast<size_t>(tank.node)] = tank.initial_head;
        s.node_demand[static_cast<size_t>(tank.node)] = 0.0f;
        // Every tank starts as temporarily closed in the status history kept after the links.
        p.hyd.prev_status[static_cast<size_t>(n.link_count + t)] = LS_TEMP_CLOSED;
    }
    std::fill(p.hyd.emitter_flow.begin(), p.hyd.emitter_flow.end(), 0.0f);
    // Junctions with an emitter start from a flow of 1, so that the first solution does not begin
    // at zero flow.
    for (int i = 1; i <= n.junction_count; ++i)
        if (n.nodes[static_cast<size_t>(i)].emitter_coeff > 0.0f)
            p.hyd.emitter_flow[static_cast<size_t>(i)] = 1.0f;
    hyd_reset_demands(p);
    for (int k = 1; k <= n.link_count; ++k) {
        const LinkRec &l = n.links[static_cast<size_t>(k)];
        size_t kk = static_cast<size_t>(k);
        uint8_t status = l.initial_status;
        float setting = l.roughness;
        // Regulating valves start open and find their state in the solution.
        if ((l.type == LT_PRV || l.type == LT_PSV) && setting != NO_VALUE) status = LS_OPEN;
        s.link_status[kk] = status;
        s.link_setting[kk] = setting;
        // Closed links get a tiny flow instead of zero. An open link keeps its flow from an
        // earlier run as the starting estimate, unless that flow is negligible or the caller asks
        // for fresh ones.
        if (!is_open(status)) s.link_flow[kk] = TINY_FLOW;
        else if (std::fabs(s.link_flow[kk]) <= TINY_FLOW || init_flows > 0)
            init_link_flow(p, k, status, setting);
        p.hyd.prev_status[kk] = status;
    }
    for (int j = 1; j <= n.pump_count; ++j) n.pumps[static_cast<size_t>(j)].energy.fill(0.0f);
    HydSteps &h = p.steps;
    h.peak_power = 0.0f;
    h.energy_final = false;
    h.demand_cost = 0.0f;
    // Steps saved from here on overwrite the file from its first record.
    if (p.flags.save_steps) hydfile_rewind(p);
    h.halt_flag = false;
    h.current_time = 0;
    h.last_step = 0;
    h.next_report_time = first_report_time(p);
}

int hyd_run(Project &p, int32_t &time) {
    HydSteps &h = p.steps;
    time = h.current_time;
    // Patterns come before controls, so a control that fires now overrides the speed a pattern has
    // just given the pump.
    update_demands(p);
    apply_controls(p);
    int trials = 0;
    float change = 0.0f;
    int code = hyd_solve(p, trials, change);
    if (code) return code;
    if (p.rpt_opt.status_level > 0) rpt_hyd_status(p, trials, change);
    // The run is not cut off here: hyd_next sees the flag, still saves this solution and then ends
    // the run.
    if (change > p.opt.accuracy && p.opt.extra_trials == -1) h.halt_flag = true;
    int disconnected = hyd_report_cut_off(p);
    code = rpt_hyd_warnings(p, trials, change);
    // Disconnected nodes are reported as a warning only if nothing else was, so they do not hide
    // another code.
    if (code == 0 && disconnected > 0) {
        code = WARN_DISCONNECTED;
        p.flags.warning_flag = code;
    }
    return code;
}

int hyd_next(Project &p, int32_t &step) {
    HydSteps &h = p.steps;
    const int32_t duration = p.opt.duration;
    int code = 0;
    // The solution is saved before anything moves, because take_step changes tank heads and rules
    // may change links. A failed write sets the code but the step is still completed.
    if (p.flags.save_steps && hydfile_write_step(p, h.current_time)) code = ERR_SAVE_RESULTS;
    // Jumping to the end makes the tests below treat the run as finished, so the step stays 0.
    if (h.halt_flag) h.current_time = duration;
    step = 0;
    const bool running = h.current_time < duration;
    // Sampling must come before take_step: pump power depends on the heads at the pump's ends,
    // which may be tanks about to move.
    if (running || duration == 0) sample_pumps(p);
    if (running) step = take_step(p);
    if (p.flags.save_steps && hydfile_write_steplen(p, step)) code = ERR_SAVE_RESULTS;
    // Energy is added before the clock advances, since both the price period and the end-of-run
    // test use the time at which the step starts.
    if (duration == 0) accumulate_energy(p, 0);
    else if (running) accumulate_energy(p, step);
    if (h.current_time < duration) {
        h.current_time += step;
        // hyd_step_length does not step past the reporting time, so moving it on by a single
        // report step is enough.
        if (h.current_time >= h.next_report_time)
            h.next_report_time += std::max<int32_t>(p.opt.report_step, 1);
    } else {
        h.current_time += 1;  // past the end: the run is over
    }
    h.last_step = step;
    return code;
}

// Releases the solver structures set up by hyd_open, which must be called again before another
// solution.
void hyd_close(Project &p) {
    sparse_release(p.sparse);
    hyd_free_matrix(p);
}

int32_t hyd_step_length(Project &p) {
    const Network &n = p.net;
    const State &s = p.state;
    const HydSteps &h = p.steps;
    const int64_t now = h.current_time;
    // The step begins at one second or more and is only ever replaced by a shorter positive time,
    // so the result is at least 1.
    int32_t step = std::max<int32_t>(p.opt.hyd_step, 1);

    // The next change of the pattern period.
    const int64_t pstep = pattern_step(p);
    const int64_t pattern_now = now + p.opt.pattern_start;
    // Time left in the current pattern period: at 5400 s with a 3600 s pattern step it is 2 x 3600
    // - 5400 = 1800 s.
    step = shorten(step, (pattern_now / pstep + 1) * pstep - pattern_now);

    // The next reporting time.
    step = shorten(step, static_cast<int64_t>(h.next_report_time) - now);

    // A tank becoming full or empty.
    for (int t = 1; t <= n.tank_count; ++t) {
        const TankRec &tank = n.tanks[static_cast<size_t>(t)];
        if (tank.area == 0.0f) continue;
        size_t node = static_cast<size_t>(tank.node);
        double q = s.node_demand[node];
        double head = s.node_head[node];
        if (std::fabs(q) <= TINY_FLOW) continue;
        double v;
        // The volume left is positive for a filling tank and negative for an emptying one,
        // matching the sign of the flow. A tank already at the limit it moves towards sets no
        // time.
        if (q > 0.0 && head < tank.max_head) v = static_cast<double>(tank.max_volume) - tank.volume;
        else if (q < 0.0 && head > tank.min_head) v = static_cast<double>(tank.min_volume) - tank.volume;
        else continue;
        // A tank less than half a second from full or empty would be rounded
        // to no time at all and then overrun (and lose water) for a whole
        // step: it gets one second instead.
        double to_limit = v / q;
        int32_t dt = seconds_for(v, q, step);
        if (dt == 0 && to_limit > 0.0 && to_limit < 0.5) dt = 1;
        step = shorten(step, dt);
    }

    // A control that would act within the step.
    for (int i = 1; i <= n.control_count; ++i) {
        const ControlRec &c = n.controls[static_cast<size_t>(i)];
        if (c.link <= 0 || c.link > n.link_count) continue;
        int64_t t = 0;
        switch (c.kind) {
        case CK_LOW_LEVEL:
        case CK_HI_LEVEL: {
            if (c.node <= n.junction_count || c.node > n.node_count) continue;
            int tk = n.tank_of(c.node);
            const TankRec &tank = n.tanks[static_cast<size_t>(tk)];
            if (tank.area == 0.0f) continue;
            double q = s.node_demand[static_cast<size_t>(c.node)];
            if (std::fabs(q) <= TINY_FLOW) continue;
            double head = s.node_head[static_cast<size_t>(c.node)];
            // Counts a level only while the tank is moving towards it; one already passed or
            // moving away cannot trigger within the step.
            if ((head < c.grade && c.kind == CK_HI_LEVEL && q > 0.0) ||
                (head > c.grade && c.kind == CK_LOW_LEVEL && q < 0.0))
                t = seconds_for(static_cast<double>(tank_volume(p, tk, c.grade)) - tank.volume, q, step);
            break;
        }
        case CK_TIMER:
            if (c.time > now) t = c.time - now;
            break;
        case CK_TIME_OF_DAY: {
            int64_t t1 = (now + p.opt.start_clock) % SECONDS_PER_DAY;
            int64_t t2 = c.time;
            // A time of day already past belongs to tomorrow: at 82800 with a control at 3600, the
            // wait is 86400 - 82800 + 3600 = 7200 s.
            t = t2 >= t1 ? t2 - t1 : SECONDS_PER_DAY - t1 + t2;
            break;
        }
        default: break;
        }
        if (!(t > 0 && t < step)) continue;
        size_t k = static_cast<size_t>(c.link);
        // A control that would leave the link as it is does not shorten the step, which spares a
        // needless solution.
        bool changes = (n.links[k].type > LT_PIPE && s.link_setting[k] != c.setting) ||
                       s.link_status[k] != c.status;
        if (changes) step = static_cast<int32_t>(t);
    }
    return step;
}

}  // namespace aq
