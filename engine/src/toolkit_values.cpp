/*
 * Moves single values between the caller's units and the internal ones held in a Project, and
 * builds or replaces a few whole objects. Internal values are multiplied by an entry of
 * p.units.factor on the way out and divided by it on the way in, with small helpers for settings,
 * roughness and emitters, whose meaning depends on link type or options. Writers test their input
 * before storing it, then refresh what is derived from it, such as link resistance, tank volume or
 * the current head. Objects are numbered from 1 in vectors, so an object is appended at count + 1,
 * and the count rises only once it is registered. Time settings are refused while a hydraulic or
 * quality run is open.
 */
#include "toolkit_values.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "aquora2.h"
#include "errors.h"
#include "hydraulic_solver.h"
#include "hydraulic_steps.h"
#include "input_frame.h"
#include "input_options.h"
#include "input_sections.h"
#include "project.h"

namespace aq {

namespace {

// Links the user's loss coefficient K to the stored one: stored = MINOR_LOSS * K / d^4, with d the
// internal diameter. The stored value therefore depends on the diameter and must be rescaled when
// that changes.
constexpr double MINOR_LOSS = 0.02517;

// User value = internal value * factor, and internal value = user value / factor. With a factor of
// 0.5, an internal 10 is shown as 5, and a user's 5 is stored as 10.
double factor(const Project &p, int k) { return p.units.factor[static_cast<size_t>(k)]; }

// Decides what LinkRec::roughness means: for these two types it is a roughness, while for other
// links the same field holds the initial setting.
bool is_pipe(uint8_t type) { return type == LT_CV || type == LT_PIPE; }
bool is_pressure_valve(uint8_t type) { return type == LT_PRV || type == LT_PSV || type == LT_PBV; }

// A setting of a valve or pump from internal units to the user's, and back.
double setting_to_user(const Project &p, uint8_t type, double s) {
    // Settings of the remaining types, pumps among them, carry no unit here and pass through
    // unchanged.
    if (is_pressure_valve(type)) return s * factor(p, U_PRESSURE);
    if (type == LT_FCV) return s * factor(p, U_FLOW);
    return s;
}
double setting_from_user(const Project &p, uint8_t type, double s) {
    if (is_pressure_valve(type)) return s / factor(p, U_PRESSURE);
    if (type == LT_FCV) return s / factor(p, U_FLOW);
    return s;
}

double roughness_to_user(const Project &p, const LinkRec &l) {
    // Only under DW is roughness a length, and the user sees it in thousandths of the elevation
    // unit: with a factor of 0.3, a stored 0.001 reads as 0.3. Under the other formulas it is a
    // plain number.
    if (p.opt.formula == DW) return l.roughness * factor(p, U_ELEV) * 1000.0;
    return l.roughness;
}

// The emitter coefficient in user units, and back.
double emitter_to_user(const Project &p, double k, double qexp) {
    // A stored 0 means no emitter. It is answered before the formula, which would otherwise divide
    // by zero; the inverse below does the same for a user value of 0.
    if (k <= 0.0) return 0.0;
    return factor(p, U_FLOW) / std::pow(factor(p, U_PRESSURE) * k, 1.0 / qexp);
}
double emitter_from_user(const Project &p, double value, double qexp) {
    if (value <= 0.0) return 0.0;
    // The stored form is a resistance, so a larger user coefficient gives a smaller number. With
    // both factors 1 and qexp 2, a user value of 0.5 becomes (1 / 0.5)^2 = 4, and emitter_to_user
    // gives back 1 / 4^(1/2) = 0.5. Both directions must use the same qexp.
    return std::pow(factor(p, U_FLOW) / value, qexp) / factor(p, U_PRESSURE);
}

// Halves round away from zero: 1.5 gives 2 and -0.4 gives 0. Codes and indexes arrive as floats,
// so range checks are made on the rounded number.
int rounded(float v) { return static_cast<int>(std::lround(v)); }

// Creates a source with default fields when the node has none, so setting one field leaves the
// other two at their defaults. Callers must finish their checks first, because this call already
// changes the node.
void set_source_field(NodeRec &node, int code, float value) {
    if (!node.source) node.source = SourceRec{};
    if (code == npSourceQual) node.source->strength = value;
    else if (code == npSourcePat) node.source->pattern = rounded(value);
    else node.source->kind = static_cast<uint8_t>(rounded(value));
}

}  // namespace

// The index is used unchecked, so callers must pass 1 to node_count. The result is written only on
// success, so after an error the caller's value is as it was.
int get_node_value(const Project &p, int index, int code, float &value) {
    const Network &n = p.net;
    const NodeRec &node = n.nodes[static_cast<size_t>(index)];
    bool junction = n.is_junction(index);
    // Null for a junction, so tank may only be followed where junction is false.
    const TankRec *tank = junction ? nullptr : &n.tanks[static_cast<size_t>(n.tank_of(index))];
    double v = 0.0;
    switch (code) {
    case npElevation: v = node.elevation * factor(p, U_ELEV); break;
    case npBaseDemand:
        // Of several demands only the last is read, the same one set_node_value changes. A
        // junction without demands, or a tank, reads as 0.
        if (junction && !node.demands.empty()) v = node.demands.back().base * factor(p, U_DEMAND);
        break;
    case npPattern:
        if (junction) v = node.demands.empty() ? 0 : node.demands.back().pattern;
        else v = tank->pattern;
        break;
    case npEmitter: v = emitter_to_user(p, node.emitter_coeff, p.opt.emitter_expon_inv); break;
    case npInitQual: v = node.initial_quality * factor(p, U_QUALITY); break;
    case npSourceQual:
        // A missing source is an error rather than 0, so it can be told apart from a source of
        // strength 0.
        if (!node.source) return ERR_UNDEF_SOURCE;
        v = node.source->strength;
        break;
    case npSourceType:
        if (!node.source) return ERR_UNDEF_SOURCE;
        v = node.source->kind;
        break;
    case npTankLevel:
        if (junction) return ERR_PARAM_CODE;
        // Levels are heights above the node's elevation, whereas tanks store absolute heads: head
        // 120 on elevation 100 is level 20 before conversion.
        v = (tank->initial_head - node.elevation) * factor(p, U_ELEV);
        break;
    case npDemand: v = p.state.node_demand[static_cast<size_t>(index)] * factor(p, U_DEMAND); break;
    case npHead: v = p.state.node_head[static_cast<size_t>(index)] * factor(p, U_HEAD); break;
    case npPressure:
        v = (p.state.node_head[static_cast<size_t>(index)] - node.elevation) * factor(p, U_PRESSURE);
        break;
    case npQuality: v = p.state.node_quality[static_cast<size_t>(index)] * factor(p, U_QUALITY); break;
    case npSourceMass:
        if (!node.source) return ERR_UNDEF_SOURCE;
        v = node.source->mass_rate * 60.0;
        break;
    case npDemandDeficit: v = demand_deficit(p, index) * factor(p, U_DEMAND); break;
    default: return ERR_PARAM_CODE;  // npSourcePat cannot be read
    }
    value = static_cast<float>(v);
    return 0;
}

// The index must already lie in 1 to node_count. Each case returns by itself, after its checks and
// before other fields are touched.
int set_node_value(Project &p, int index, int code, float value) {
    Network &n = p.net;
    NodeRec &node = n.nodes[static_cast<size_t>(index)];
    bool junction = n.is_junction(index);
    TankRec *tank = junction ? nullptr : &n.tanks[static_cast<size_t>(n.tank_of(index))];
    switch (code) {
    case npElevation: {
        float elev = static_cast<float>(value / factor(p, U_ELEV));
        // A tank's heads are absolute, so they move with the bottom and its levels stay the same:
        // raising the elevation from 100 to 110 turns an initial head of 120 into 130, still level
        // 20. The change must be taken before node.elevation is overwritten. The computed head of
        // a junction is left alone.
        if (tank) {
            float change = elev - node.elevation;
            tank->initial_head += change;
            tank->min_head += change;
            tank->max_head += change;
            p.state.node_head[static_cast<size_t>(index)] += change;
        }
        node.elevation = elev;
        return 0;
    }
    case npBaseDemand:
        // Nothing is created here: for a tank or a junction without demands the value is ignored
        // and 0 is returned.
        if (junction && !node.demands.empty())
            node.demands.back().base = static_cast<float>(value / factor(p, U_DEMAND));
        return 0;
    case npPattern: {
        int pat = rounded(value);
        // 0 is accepted and stands for no pattern; the highest valid index is pattern_count
        // itself.
        if (pat < 0 || pat > n.pattern_count) return ERR_UNDEF_PATTERN;
        if (junction) {
            if (!node.demands.empty()) node.demands.back().pattern = pat;
        } else {
            tank->pattern = pat;
        }
        return 0;
    }
    case npEmitter:
        if (!junction) return ERR_UNDEF_NODE;
        if (value < 0.0f) return ERR_NUMERIC;
        node.emitter_coeff = static_cast<float>(emitter_from_user(p, value, p.opt.emitter_expon_inv));
        return 0;
    case npInitQual:
        if (value < 0.0f) return ERR_NUMERIC;
        node.initial_quality = static_cast<float>(value / factor(p, U_QUALITY));
        // Keeps the tank's current quality equal to its new initial quality.
        if (tank) tank->quality = node.initial_quality;
        return 0;
    case npSourceQual:
        if (value < 0.0f) return ERR_NUMERIC;
        set_source_field(node, code, value);
        return 0;
    case npSourcePat:
        if (value < 0.0f) return ERR_NUMERIC;
        // The range is tested before set_source_field, which could otherwise add a source to the
        // node for a refused pattern.
        if (rounded(value) > n.pattern_count) return ERR_UNDEF_PATTERN;
        set_source_field(node, code, value);
        return 0;
    case npSourceType:
        if (value < 0.0f) return ERR_NUMERIC;
        if (rounded(value) > SK_FLOWPACED) return ERR_PARAM_CODE;
        set_source_field(node, code, value);
        return 0;
    case npTankLevel: {
        if (junction) return ERR_PARAM_CODE;
        double level = value / factor(p, U_ELEV);
        // Zero area marks a reservoir, as add_reservoir builds it. It has no level range, so the
        // value is taken as its absolute head and the elevation and all heads are set to it.
        if (tank->area == 0.0f) {
            node.elevation = static_cast<float>(level);
            tank->initial_head = tank->min_head = tank->max_head = node.elevation;
            p.state.node_head[static_cast<size_t>(index)] = node.elevation;
            return 0;
        }
        double head = level + node.elevation;
        // The bounds are stored as heads, so the level is raised by the elevation before
        // comparing. With elevation 100 and heads limited to 105 and 130, levels 5 to 30 are
        // accepted, both ends included.
        if (head > tank->max_head || head < tank->min_head) return ERR_NUMERIC;
        tank->initial_head = static_cast<float>(head);
        // The volume is derived from the head and has to follow it, as does the current head
        // below.
        tank->initial_volume = tank_volume(p, n.tank_of(index), head);
        p.state.node_head[static_cast<size_t>(index)] = head;
        return 0;
    }
    default: return ERR_PARAM_CODE;
    }
}

// The index must be in 1 to link_count. A quantity that does not apply to the link type, such as
// the diameter of a pump, reads as 0 without an error.
int get_link_value(const Project &p, int index, int code, float &value) {
    const LinkRec &l = p.net.links[static_cast<size_t>(index)];
    size_t k = static_cast<size_t>(index);
    double d = l.diameter;
    double v = 0.0;
    switch (code) {
    case lpDiameter:
        if (l.type != LT_PUMP) v = d * factor(p, U_DIAM);
        break;
    case lpLength: v = l.length * factor(p, U_ELEV); break;
    case lpRoughness:
        if (is_pipe(l.type)) v = roughness_to_user(p, l);
        break;
    case lpMinorLoss:
        // Undoes the stored scaling: K = 2 at d = 2 is kept as 0.02517 * 2 / 16, and multiplying
        // by 16 and dividing by 0.02517 returns 2.
        if (l.type != LT_PUMP) v = l.minor_loss * d * d * d * d / MINOR_LOSS;
        break;
    case lpInitStatus: v = is_open(l.initial_status) ? 1.0 : 0.0; break;
    case lpInitSetting:
        if (is_pipe(l.type)) v = roughness_to_user(p, l);
        else if (l.roughness != NO_VALUE) v = setting_to_user(p, l.type, l.roughness);
        break;
    // Coefficients are kept per second and shown per day, hence the 86400 seconds.
    case lpBulkCoeff: v = l.bulk_coeff * 86400.0; break;
    case lpWallCoeff: v = l.wall_coeff * 86400.0; break;
    case lpFlow:
        if (is_open(p.state.link_status[k])) v = p.state.link_flow[k] * factor(p, U_FLOW);
        break;
    case lpVelocity:
        if (l.type != LT_PUMP && is_open(l.initial_status) && d > 0.0)
            v = std::fabs(p.state.link_flow[k]) / (PI / 4.0 * d * d) * factor(p, U_VELOCITY);
        break;
    case lpHeadloss:
        if (is_open(l.initial_status)) {
            double h = p.state.node_head[static_cast<size_t>(l.start_node)] -
                       p.state.node_head[static_cast<size_t>(l.end_node)];
            // A pump keeps the sign of start head minus end head, so lifting from 100 to 150 reads
            // as -50. For other links the flow direction is dropped and the same heads give 50.
            if (l.type != LT_PUMP) h = std::fabs(h);
            v = h * factor(p, U_HEADLOSS);
        }
        break;
    case lpStatus: v = is_open(p.state.link_status[k]) ? 1.0 : 0.0; break;
    case lpSetting:
        if (is_pipe(l.type)) v = roughness_to_user(p, l);
        else if (p.state.link_setting[k] != NO_VALUE) v = setting_to_user(p, l.type, p.state.link_setting[k]);
        break;
    case lpEnergy: {
        float power = 0.0f, efficiency = 0.0f;
        // pump_power also delivers an efficiency, which is not part of this value.
        pump_power(p, index, power, efficiency);
        v = power;
        break;
    }
    default: return ERR_PARAM_CODE;
    }
    value = static_cast<float>(v);
    return 0;
}

int set_link_value(Project &p, int index, int code, float value) {
    LinkRec &l = p.net.links[static_cast<size_t>(index)];
    size_t k = static_cast<size_t>(index);
    switch (code) {
    case lpDiameter: {
        // A property the link type lacks is ignored with a return of 0, before the value is even
        // checked.
        if (l.type == LT_PUMP) return 0;
        if (value <= 0.0f) return ERR_NUMERIC;
        double d_new = value / factor(p, U_DIAM);
        double ratio = l.diameter / d_new;
        // Keeps the user's K unchanged while the diameter changes. Going from d = 1 to d = 2 gives
        // ratio 0.5, so the stored loss shrinks to 1/16, and d^4 = 16 restores the same K on
        // reading. The old diameter is needed for this, so it is replaced only afterwards.
        l.minor_loss = static_cast<float>(l.minor_loss * ratio * ratio * ratio * ratio);
        l.diameter = static_cast<float>(d_new);
        // Takes just the link's index, so the new diameter has to be stored before this call.
        link_resistance(p, index);
        return 0;
    }
    case lpLength:
        if (!is_pipe(l.type)) return 0;
        if (value <= 0.0f) return ERR_NUMERIC;
        l.length = static_cast<float>(value / factor(p, U_ELEV));
        link_resistance(p, index);
        return 0;
    case lpRoughness:
        if (!is_pipe(l.type)) return 0;
        if (value <= 0.0f) return ERR_NUMERIC;
        // The inverse of roughness_to_user: only DW roughness has a unit to remove.
        l.roughness = p.opt.formula == DW ? static_cast<float>(value / (factor(p, U_ELEV) * 1000.0)) : value;
        link_resistance(p, index);
        return 0;
    case lpMinorLoss: {
        if (l.type == LT_PUMP) return 0;
        if (value <= 0.0f) return ERR_NUMERIC;
        double d = l.diameter;
        l.minor_loss = static_cast<float>(MINOR_LOSS * value / (d * d * d * d));
        return 0;
    }
    case lpInitStatus:
    case lpStatus: {
        // The status of this type cannot be set by the user, which set_control enforces with the
        // same error.
        if (l.type == LT_CV) return ERR_CONTROL_CV;
        int v = rounded(value);
        if (v != 0 && v != 1) return ERR_PARAM_CODE;
        // One routine serves both codes: the initial pair lives in the link record, with roughness
        // as the setting of a link that is not a pipe, and the current pair in p.state. Changing
        // one pair does not pass the other.
        if (code == lpInitStatus)
            apply_link_status(p, index, v, l.initial_status, l.roughness);
        else
            apply_link_status(p, index, v, p.state.link_status[k], p.state.link_setting[k]);
        return 0;
    }
    case lpInitSetting:
    case lpSetting: {
        if (value < 0.0f) return ERR_NUMERIC;
        // A pipe's setting is its roughness, so both setting codes change the same field and its
        // resistance. The stricter rule of that case applies too: 0 passes the check above but is
        // refused there.
        if (is_pipe(l.type)) return set_link_value(p, index, lpRoughness, value);
        if (l.type == LT_GPV) return ERR_NUMERIC;
        float s = static_cast<float>(setting_from_user(p, l.type, value));
        if (code == lpInitSetting)
            apply_link_setting(p, index, s, l.initial_status, l.roughness);
        else
            apply_link_setting(p, index, s, p.state.link_status[k], p.state.link_setting[k]);
        return 0;
    }
    case lpBulkCoeff:
        if (is_pipe(l.type)) l.bulk_coeff = static_cast<float>(value / 86400.0);
        return 0;
    case lpWallCoeff:
        if (is_pipe(l.type)) l.wall_coeff = static_cast<float>(value / 86400.0);
        return 0;
    default: return ERR_PARAM_CODE;
    }
}

// The steps are tied together, so a request may be stored smaller than asked, and changing one
// step may lower another. The order of calls matters: lowering a step never raises the others
// again later.
int set_time_value(Project &p, int code, int value) {
    if (code < tpDuration || code > tpStatistic) return ERR_PARAM_CODE;
    // A run in progress relies on these times, so they are frozen while either solver is open.
    if (p.flags.hyd_open || p.flags.qual_open) return ERR_TIME_PARAM;
    if (value < 0) return ERR_NUMERIC;
    Options &o = p.opt;
    switch (code) {
    case tpDuration:
        o.duration = value;
        // A report start beyond the new end would leave nothing to report, so it falls back to 0.
        if (o.report_start > o.duration) o.report_start = 0;
        break;
    case tpHydStep:
        if (value == 0) return ERR_NUMERIC;
        // The hydraulic step may not exceed the pattern or report step: asking for 7200 with a
        // pattern step of 3600 and a report step of 1800 stores 1800. The quality step is then cut
        // to fit.
        o.hyd_step = std::min<int32_t>({value, o.pattern_step, o.report_step});
        o.qual_step = std::min(o.qual_step, o.hyd_step);
        break;
    case tpQualStep:
        if (value == 0) return ERR_NUMERIC;
        o.qual_step = std::min(value, o.hyd_step);
        break;
    case tpPatternStep:
        if (value == 0) return ERR_NUMERIC;
        o.pattern_step = value;
        o.hyd_step = std::min(o.hyd_step, value);
        break;
    case tpPatternStart: o.pattern_start = value; break;
    case tpReportStep:
        if (value == 0) return ERR_NUMERIC;
        o.report_step = value;
        o.hyd_step = std::min(o.hyd_step, value);
        break;
    case tpReportStart:
        // Tested against the present duration, so when both are to grow the duration must be set
        // first.
        if (value > o.duration) return ERR_NUMERIC;
        o.report_start = value;
        break;
    case tpRuleStep:
        if (value == 0) return ERR_NUMERIC;
        o.rule_step = std::min(value, o.hyd_step);
        break;
    case tpStatistic:
        if (value > STAT_RANGE) return ERR_NUMERIC;
        o.statistic = value;
        break;
    }
    return 0;
}

int set_option_value(Project &p, int code, float value) {
    Options &o = p.opt;
    switch (code) {
    case opTrials:
        if (value < 1.0f) return ERR_NUMERIC;
        // The fraction is cut off, not rounded: 40.9 gives 40 trials.
        o.max_trials = static_cast<int>(value);
        return 0;
    case opAccuracy:
        if (value < 1.0e-5f || value > 0.1f) return ERR_NUMERIC;
        o.accuracy = value;
        return 0;
    case opTolerance:
        if (value < 0.0f) return ERR_NUMERIC;
        o.quality_tol = static_cast<float>(value / factor(p, U_QUALITY));
        return 0;
    case opEmitterExpon: {
        if (value <= 0.0f) return ERR_NUMERIC;
        // Stored emitter coefficients depend on the exponent, so each is taken back to its user
        // value with the old one and stored again with the new. With unit factors, a user value of
        // 0.5 is stored as 4 at exponent 0.5 (inverse 2) and as 2 at exponent 1 (inverse 1).
        // Without this step the users' coefficients would change silently.
        double old_q = o.emitter_expon_inv;
        double new_q = 1.0 / value;
        for (int i = 1; i <= p.net.junction_count; ++i) {
            NodeRec &node = p.net.nodes[static_cast<size_t>(i)];
            double user = emitter_to_user(p, node.emitter_coeff, old_q);
            node.emitter_coeff = static_cast<float>(emitter_from_user(p, user, new_q));
        }
        o.emitter_expon_inv = static_cast<float>(new_q);
        return 0;
    }
    case opDemandMult:
        if (value <= 0.0f) return ERR_NUMERIC;
        o.demand_mult = value;
        return 0;
    case opDemandModel:
        if (value != static_cast<float>(dmDDA) && value != static_cast<float>(dmPDA)) return ERR_NUMERIC;
        // Under DDA a file may hold pressures too close for the law.
        if (value == static_cast<float>(dmPDA) &&
            !pressure_range_ok(demand_option_value(p, opMinPressure), demand_option_value(p, opReqPressure)))
            return ERR_NUMERIC;
        o.demand_model = value == static_cast<float>(dmPDA) ? DM_PDA : DM_DDA;
        return 0;
    case opMinPressure:
    case opReqPressure: {
        // Under PDA the pair must stay apart by the smallest range, so
        // raising both takes the required pressure first, lowering both the
        // minimum. Under DDA the values have no use yet and are not checked
        // against each other (PDA is refused until they are apart).
        if (!(value >= 0.0f) || !std::isfinite(value)) return ERR_NUMERIC;
        // The pair is built in user units with the new value in place and tested before the option
        // is written, so a refused value leaves the old pair standing.
        float pmin = demand_option_value(p, opMinPressure);
        float preq = demand_option_value(p, opReqPressure);
        (code == opMinPressure ? pmin : preq) = value;
        if (o.demand_model == DM_PDA && !pressure_range_ok(pmin, preq)) return ERR_NUMERIC;
        float &field = code == opMinPressure ? o.min_pressure : o.req_pressure;
        field = static_cast<float>(value / factor(p, U_PRESSURE));
        return 0;
    }
    case opPressureExpon:
        // Written as a negated comparison so that NaN, for which every ordering test is false, is
        // refused as well.
        if (!(value > 0.0f) || !std::isfinite(value)) return ERR_NUMERIC;
        o.pressure_expon = value;
        return 0;
    default: return ERR_PARAM_CODE;
    }
}

float demand_option_value(const Project &p, int code) {
    const Options &o = p.opt;
    switch (code) {
    case opDemandModel: return static_cast<float>(o.demand_model == DM_PDA ? dmPDA : dmDDA);
    case opMinPressure: return static_cast<float>(o.min_pressure * factor(p, U_PRESSURE));
    case opReqPressure: return static_cast<float>(o.req_pressure * factor(p, U_PRESSURE));
    case opPressureExpon: return o.pressure_expon;
    // Other codes give 0 and no error, so callers must pass one of the four handled above.
    default: return 0.0f;
    }
}

// Replaces an existing control; it cannot add one, since the index must lie within control_count.
int set_control(Project &p, int index, int kind, int link, float setting, int node, float level) {
    Network &n = p.net;
    if (index < 1 || index > n.control_count) return ERR_UNDEF_CONTROL;
    ControlRec &c = n.controls[static_cast<size_t>(index)];
    // Link 0 detaches the control and skips the remaining checks. Its other fields and the control
    // count stay as they are.
    if (link == 0) {
        c.link = 0;
        return 0;
    }
    if (link < 0 || link > n.link_count) return ERR_UNDEF_LINK;
    const LinkRec &l = n.links[static_cast<size_t>(link)];
    if (l.type == LT_CV) return ERR_CONTROL_CV;
    if (kind < CK_LOW_LEVEL || kind > CK_TIME_OF_DAY) return ERR_PARAM_CODE;
    bool level_control = kind == CK_LOW_LEVEL || kind == CK_HI_LEVEL;
    if (level_control && (node < 1 || node > n.node_count)) return ERR_UNDEF_NODE;
    // Time controls have no node, so whatever the caller passed is dropped.
    if (!level_control) node = 0;
    if (setting < 0.0f || level < 0.0f) return ERR_NUMERIC;

    uint8_t status = LS_ACTIVE;
    float s = setting;
    // For pipes and pumps a nonzero setting also means open: a pump given 0.5 is stored as open
    // with setting 0.5, and 0 closes it.
    if (l.type == LT_PIPE || l.type == LT_PUMP) {
        status = setting != 0.0f ? LS_OPEN : LS_CLOSED;
    } else if (l.type == LT_GPV) {
        if (setting == 0.0f) status = LS_CLOSED;
        else if (setting == 1.0f) status = LS_OPEN;
        else return ERR_NUMERIC;
        // Here the given number only selects closed or open; the setting stored is the link's own,
        // kept in roughness.
        s = l.roughness;
    } else {
        s = static_cast<float>(setting_from_user(p, l.type, setting));
    }
    // The new record is assembled apart and copied over the old one in a single step at the end.
    ControlRec updated;
    updated.link = link;
    updated.node = node;
    updated.kind = static_cast<uint8_t>(kind);
    updated.status = status;
    updated.setting = s;
    if (level_control) {
        double elev = n.nodes[static_cast<size_t>(node)].elevation;
        // The trigger is a pressure at a junction and a level at a tank, but both are stored as an
        // absolute head. With a factor of 0.5, a level of 20 on elevation 100 becomes 20 / 0.5 +
        // 100 = 140.
        double f = n.is_junction(node) ? factor(p, U_PRESSURE) : factor(p, U_ELEV);
        updated.grade = static_cast<float>(level / f + elev);
    } else {
        int32_t t = static_cast<int32_t>(std::lround(level));
        // A time of day wraps within 86400 seconds, so 90000 becomes 3600; an elapsed time is kept
        // whole.
        updated.time = kind == CK_TIME_OF_DAY ? t % 86400 : t;
    }
    c = updated;
    return 0;
}

int set_pattern(Project &p, int index, const float *factors, int count) {
    if (index < 1 || index > p.net.pattern_count) return ERR_UNDEF_PATTERN;
    if (count < 1 || !factors) return ERR_NUMERIC;
    try {
        // The factors are copied and the pattern takes the new length, so the caller keeps
        // ownership of its array.
        p.net.patterns[static_cast<size_t>(index)].factors.assign(factors, factors + count);
    } catch (const std::bad_alloc &) {
        return ERR_MEMORY;
    }
    return 0;
}

// Sets the conversion factor that later quality values are divided by when stored, so choose the
// kind before setting node qualities or the quality tolerance.
int set_quality_kind(Project &p, int kind, std::string_view chem_name, std::string_view chem_units,
                     std::string_view trace_node) {
    if (kind < QUAL_NONE || kind > QUAL_TRACE) return ERR_PARAM_CODE;
    Options &o = p.opt;
    auto &fields = p.rpt_opt.fields;
    auto set_units = [&](int field, std::string_view text) {
        auto &u = fields[static_cast<size_t>(field)].units;
        // Clearing first and copying at most size - 1 characters keeps a closing NUL; a longer
        // text is cut.
        u.fill('\0');
        std::memcpy(u.data(), text.data(), std::min(text.size(), u.size() - 1));
    };
    int trace = 0;
    if (kind == QUAL_TRACE) {
        // The node is looked up before any option changes, so an unknown name leaves the earlier
        // kind in force.
        trace = find_node(p, trace_node);
        if (trace == 0) return ERR_UNDEF_NODE;
    }
    o.quality_type = kind;
    double qfactor = 1.0;
    if (kind == QUAL_CHEM) {
        o.chem_name = std::string(chem_name.substr(0, ID_MAX));
        o.chem_units = std::string(chem_units.substr(0, ID_MAX));
        set_units(F_QUALITY, o.chem_units);
        set_units(F_REACTRATE, o.chem_units + "/day");
        qfactor = 0.035314474;
    } else if (kind == QUAL_TRACE) {
        o.trace_node = trace;
        o.chem_name = "% from";
        o.chem_units = id_view(p.net.nodes[static_cast<size_t>(trace)].id);
        set_units(F_QUALITY, "% from");
    } else if (kind == QUAL_AGE) {
        o.chem_name = "AGE";
        o.chem_units = "hrs";
        set_units(F_QUALITY, "hrs");
    }
    // Written for every kind, so a factor left by chemical quality is reset to 1 when another kind
    // is chosen.
    p.units.factor[U_QUALITY] = p.units.factor[U_LINKQUAL] = p.units.factor[U_REACTRATE] = qfactor;
    return 0;
}

// Passes the text to the input file's own report parser, as if it had been read from that section.
// Lines of 256 characters or more, lines without tokens and parser errors all come back as
// ERR_FORMAT.
int apply_report_option(Project &p, std::string_view line) {
    if (line.size() >= 256) return ERR_FORMAT;
    InputReader r;
    r.section = S_REPORT;
    r.buffer = std::string(line);
    r.line = r.buffer;
    tokenize_line(r.line, r.tokens);
    if (r.tokens.empty()) return ERR_FORMAT;
    return parse_report(p, r) == 0 ? 0 : ERR_FORMAT;
}

void clear_report_options(Project &p) {
    set_report_defaults(p);
    // The report options do not cover the marks on single nodes and links, so these are cleared
    // one by one, starting at 1 because slot 0 holds no object.
    for (int i = 1; i <= p.net.node_count; ++i) p.net.nodes[static_cast<size_t>(i)].report_flag = 0;
    for (int k = 1; k <= p.net.link_count; ++k) p.net.links[static_cast<size_t>(k)].report_flag = 0;
}

int add_reservoir(Project &p, std::string_view id, float elevation, int &index) {
    Network &n = p.net;
    if (find_node(p, id) != 0) return ERR_DUPLICATE_ID;
    try {
        // Slot 0 stays unused, so with 10 nodes the new one goes to slot 11 and the vectors need
        // 12 entries. They grow only if no spare slot is there.
        size_t i = static_cast<size_t>(n.node_count) + 1;
        size_t t = static_cast<size_t>(n.tank_count) + 1;
        if (n.nodes.size() <= i) n.nodes.resize(i + 1);
        if (n.tanks.size() <= t) n.tanks.resize(t + 1);
        for (auto *v : {&p.state.node_demand, &p.state.node_quality})
            if (v->size() <= i) v->resize(i + 1, 0.0f);
        if (p.state.node_head.size() <= i) p.state.node_head.resize(i + 1, 0.0);
        NodeRec node;
        node.id = make_id(id);
        node.elevation = static_cast<float>(elevation / factor(p, U_ELEV));
        n.nodes[i] = node;
        // On failure the counts have not risen yet, so the filled slot lies outside the network
        // and the next append overwrites it.
        if (int code = add_node_id(p, static_cast<int>(i)); code != 0) return code;
        TankRec tank;
        tank.node = static_cast<int>(i);
        // Zero area together with equal initial, lowest and highest heads is what makes this tank
        // a reservoir; set_node_value tests the area for that.
        tank.area = 0.0f;
        tank.initial_head = tank.min_head = tank.max_head = node.elevation;
        tank.bulk_coeff = NO_VALUE;
        tank.mix_model = MIX_MIXED;
        tank.mix_volume = 1.0f;
        n.tanks[t] = tank;
        p.state.node_head[i] = node.elevation;
        n.node_count++;
        n.tank_count++;
        n.max_nodes = std::max(n.max_nodes, n.node_count);
        n.max_tanks = std::max(n.max_tanks, n.tank_count);
        index = static_cast<int>(i);
    } catch (const std::bad_alloc &) {
        return ERR_MEMORY;
    }
    return 0;
}

// Appends a link of fixed type and near-zero length between two different existing nodes. As in
// add_reservoir, storage is grown and the id registered before the counts rise.
int add_pipe(Project &p, std::string_view id, int start_node, int end_node, float minor_loss,
             float diameter, float roughness) {
    Network &n = p.net;
    if (find_link(p, id) != 0) return ERR_DUPLICATE_ID;
    if (start_node < 1 || start_node > n.node_count || end_node < 1 || end_node > n.node_count)
        return ERR_UNDEF_NODE;
    if (start_node == end_node) return ERR_SAME_ENDS;
    if (diameter <= 0.0f) return ERR_NUMERIC;
    try {
        size_t k = static_cast<size_t>(n.link_count) + 1;
        if (n.links.size() <= k) n.links.resize(k + 1);
        for (auto *v : {&p.state.link_flow, &p.state.link_setting})
            if (v->size() <= k) v->resize(k + 1, 0.0f);
        if (p.state.link_status.size() <= k) p.state.link_status.resize(k + 1, 0);
        LinkRec l;
        l.id = make_id(id);
        l.start_node = start_node;
        l.end_node = end_node;
        // A small length instead of zero: 0.001 in the user's unit.
        l.length = static_cast<float>(0.001 / factor(p, U_LENGTH));
        l.diameter = static_cast<float>(diameter / factor(p, U_DIAM));
        l.roughness = roughness;
        double d = l.diameter;
        // Uses the converted diameter, because the stored loss is defined on internal units.
        l.minor_loss = static_cast<float>(MINOR_LOSS * minor_loss / (d * d * d * d));
        // Reaction coefficients as the reader defaults them, so that a
        // quality run sees no unset values.
        l.bulk_coeff = p.opt.global_bulk;
        l.wall_coeff = p.opt.global_wall;
        // With this type is_pipe holds, so roughness is read as such, while later status changes
        // and controls on the link are refused with ERR_CONTROL_CV.
        l.type = LT_CV;
        l.initial_status = LS_OPEN;
        n.links[k] = l;
        if (int code = add_link_id(p, static_cast<int>(k)); code != 0) return code;
        n.link_count++;
        n.pipe_count++;
        n.max_links = std::max(n.max_links, n.link_count);
        n.max_pipes = std::max(n.max_pipes, n.pipe_count);
        // Comes last because it finds the link by index and needs the finished record in its slot.
        link_resistance(p, static_cast<int>(k));
    } catch (const std::bad_alloc &) {
        return ERR_MEMORY;
    }
    return 0;
}

// Throws away all patterns and leaves two slots: 0, the constant one, and 1, the new pattern,
// which also becomes the default.
int set_day_pattern(Project &p, std::string_view id) {
    // The 24 factors add up to 24.2, a mean of about 1.008, so average demand stays close to the
    // base value.
    static const float day[24] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.7f, 0.9f, 1.1f,
                                  1.3f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.4f, 1.4f,
                                  1.3f, 1.2f, 1.1f, 1.0f, 0.9f, 0.8f, 0.6f, 0.5f};
    Network &n = p.net;
    try {
        if (n.patterns.empty()) n.patterns.resize(1);
        n.patterns.resize(2);
        n.patterns[0].id = make_id("0");
        if (n.patterns[0].factors.empty()) n.patterns[0].factors.assign(1, 1.0f);
        n.patterns[1].id = make_id(id);
        n.patterns[1].factors.assign(day, day + 24);
    } catch (const std::bad_alloc &) {
        return ERR_MEMORY;
    }
    // Patterns beyond the new one are gone: what referred to them now has no
    // pattern.
    auto keep = [](int &pattern) {
        if (pattern > 1) pattern = 0;
    };
    for (int i = 1; i <= n.node_count; ++i) {
        NodeRec &node = n.nodes[static_cast<size_t>(i)];
        for (DemandRec &d : node.demands) keep(d.pattern);
        if (node.source) keep(node.source->pattern);
    }
    for (int t = 1; t <= n.tank_count; ++t) keep(n.tanks[static_cast<size_t>(t)].pattern);
    for (int i = 1; i <= n.pump_count; ++i) {
        keep(n.pumps[static_cast<size_t>(i)].speed_pattern);
        keep(n.pumps[static_cast<size_t>(i)].price_pattern);
    }
    keep(p.opt.price_pattern);
    p.opt.default_pattern = 1;
    p.opt.default_pattern_id = std::string(id_view(n.patterns[1].id));
    n.pattern_count = 1;
    return 0;
}

}  // namespace aq
