/*
 * Turns the token lines of the network sections into project records: nodes, tanks, links,
 * controls, demands, sources, patterns and curves. The line parsers return 0 or an error code and
 * find the objects a line names by ID. Pattern factors and curve points gather in the reader's
 * lists first; build_patterns and build_curves then move them into the network. check_tank_levels
 * needs the finished curves, so it runs after build_curves. Levels, lengths and flows keep the
 * units of the file here, and some record fields hold another quantity than their name says, such
 * as a diameter in a tank's area.
 */
#include "input_sections.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "errors.h"
#include "input_frame.h"
#include "input_options.h"
#include "project.h"
#include "report.h"
#include "text_format.h"

namespace aq {

namespace {

// The position in this list is added to LT_PRV to give the link type, so the order must match the
// order of the LT_ constants from LT_PRV on.
constexpr const char *valve_types[] = {"PRV", "PSV", "PBV", "FCV", "TCV", "GPV", nullptr};
// The position is stored directly as the source kind, so the order must match the SK_ constants.
constexpr const char *source_kinds[] = {"CONCEN", "MASS", "SETPOINT", "FLOWPACED", nullptr};
// The position is stored directly as the tank's mixing model and compared with MIX_2COMP, so the
// order must match the MIX_ constants.
constexpr const char *mix_models[] = {"MIXED", "2COMP", "FIFO", "LIFO", nullptr};

// Kinds of valve end recorded per node for the valve connection check.
enum ValveEnd : uint8_t {
    // One bit for each kind, so that a node's byte can hold several at once: a node that starts a
    // PRV and ends a PSV holds 1 + 8 = 9.
    PRV_START = 1, PRV_END = 2, PSV_START = 4, PSV_END = 8, FCV_START = 16, FCV_END = 32
};

// Compares with the capacity, not with junction_count: tank rows start after the last possible
// junction row, so the answer does not change while junctions are still being read.
bool is_tank_node(const Network &n, int node) { return node > n.max_junctions; }

// Narrows a double to a float; values beyond the float range become
// infinities rather than undefined conversions.
float to_float(double v) {
    // A NaN fails both comparisons and passes through the cast as a NaN.
    constexpr double most = std::numeric_limits<float>::max();
    if (v > most) return std::numeric_limits<float>::infinity();
    if (v < -most) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

// Junctions sit in rows 1 .. junction_count and tanks in rows
// max_junctions + 1 .. max_junctions + tank_count; calls f for each.
template <class F>
void for_each_node(Network &n, F f) {
    for (int i = 1; i <= n.junction_count; ++i) f(i);
    for (int t = 1; t <= n.tank_count; ++t) f(n.max_junctions + t);
}

// Looks up the two end nodes of a link line (tokens 1 and 2).
int end_nodes(const Project &p, const InputReader &r, int &j1, int &j2) {
    j1 = find_node(p, r.tokens[1]);
    j2 = find_node(p, r.tokens[2]);
    // This test has to come before the one for equal ends: two unknown IDs both give row 0 and
    // would otherwise be reported as a link with the same node at both ends.
    if (j1 == 0 || j2 == 0) return ERR_UNDEF_NODE;
    if (j1 == j2) return ERR_SAME_ENDS;
    return 0;
}

// Creates link row link_count + 1 with the ID of token 0.
int new_link(Project &p, const InputReader &r, int &index) {
    Network &n = p.net;
    // Row 0 is unused, so link_count is also the index of the last filled row and max_links the
    // highest index allowed.
    if (n.link_count >= n.max_links) return ERR_INPUT;
    index = n.link_count + 1;
    LinkRec &link = n.links[static_cast<size_t>(index)];
    link = LinkRec{};
    link.id = make_id(r.tokens[0]);
    // The count goes up only once the ID is accepted. After a refused ID the next link line clears
    // and fills the same row again.
    if (int code = add_link_id(p, index)) return code;
    n.link_count++;
    return 0;
}

// Creates node row `index` with the ID of token 0.
int new_node(Project &p, const InputReader &r, int index) {
    // Leaves the counts to the caller, which raises them only after this returns 0; a refused ID
    // therefore leaves the row to be used by the next line of its kind.
    NodeRec &node = p.net.nodes[static_cast<size_t>(index)];
    node = NodeRec{};
    node.id = make_id(r.tokens[0]);
    return add_node_id(p, index);
}

// Passes the token through make_id first, so that both sides are compared in the form in which IDs
// are stored.
bool same_id(const Id &stored, std::string_view token) { return id_view(stored) == id_view(make_id(token)); }

// Takes the next junction row, registers the ID and then checks the fields. A line with a bad
// field still keeps its row and its place in the counts, so the ID is already taken when the error
// code is returned.
int read_junction(Project &p, InputReader &r) {
    Network &n = p.net;
    if (n.junction_count >= n.max_junctions) return ERR_INPUT;
    int index = n.junction_count + 1;
    if (int code = new_node(p, r, index)) return code;
    n.junction_count++;
    n.node_count++;

    size_t ntok = r.ntok();
    if (ntok < 2) return ERR_SYNTAX;
    float elevation = 0.0f, demand = 0.0f;
    if (!parse_number(r.tokens[1], elevation)) return ERR_NUMERIC;
    if (ntok > 2 && !parse_number(r.tokens[2], demand)) return ERR_NUMERIC;
    int pattern = 0;
    if (ntok > 3) {
        // Pattern lookups report a missing entry with a negative number, since 0 is a valid
        // pattern entry. Curve lookups differ: there 0 means not found.
        pattern = find_pattern_entry(r, r.tokens[3]);
        if (pattern < 0) return ERR_UNDEF_PATTERN;
    }
    NodeRec &node = n.nodes[static_cast<size_t>(index)];
    node.elevation = elevation;
    // A category is added even when the line gives no demand (0 with pattern 0), so read_demand
    // finds one to replace.
    node.demands.push_front(DemandRec{demand, pattern});
    // Any mark but NO_VALUE tells read_demand that the first [DEMANDS] line
    // of this junction takes the place of the category of its line, with or
    // without a demand there: [DEMANDS] lines give the whole list, as the
    // input writer writes it.
    p.state.node_demand[static_cast<size_t>(index)] = 0.0f;
    return 0;
}

// The 8th field of a tank line (token 7) names its volume curve; a 9th
// field (token 8), the overflow flag written by other editors, must be YES
// or NO and is not used. With the flag present, "*" stands for no curve.
int tank_curve_fields(const InputReader &r, int &curve) {
    size_t ntok = r.ntok();
    curve = 0;
    if (ntok < 8) return 0;
    std::string_view name = r.tokens[7];
    if (ntok >= 9) {
        std::string_view flag = r.tokens[8];
        // The length tests admit only the complete words, whatever match_keyword accepts beyond
        // them.
        bool yes_no = (flag.size() == 3 && match_keyword(flag, "YES")) ||
                      (flag.size() == 2 && match_keyword(flag, "NO"));
        if (!yes_no) return ERR_SYNTAX;
        if (name == "*") return 0;
    }
    curve = find_curve_entry(r, name);
    return curve == 0 ? ERR_NUMERIC : 0;
}

// Reads both tanks and reservoirs, told apart by the number of tokens: 2 or 3 (ID, elevation and
// perhaps a pattern) give a reservoir, 6 or more a tank with levels and a diameter. A reservoir
// keeps area 0, which is how later steps recognise it.
int read_tank(Project &p, InputReader &r) {
    Network &n = p.net;
    if (n.tank_count >= n.max_tanks) return ERR_INPUT;
    int tank = n.tank_count + 1;
    // With max_junctions 100, the third tank gets tank row 3 and node row 103.
    int index = n.max_junctions + tank;
    if (int code = new_node(p, r, index)) return code;
    n.tank_count++;
    n.node_count++;
    TankRec &t = n.tanks[static_cast<size_t>(tank)];
    t = TankRec{};
    t.node = index;

    size_t ntok = r.ntok();
    if (ntok < 2) return ERR_SYNTAX;
    float elevation = 0.0f;
    if (!parse_number(r.tokens[1], elevation)) return ERR_NUMERIC;
    // Four or five tokens are too many for a reservoir and too few for a tank, which needs all
    // three levels and the diameter.
    if (ntok == 4 || ntok == 5) return ERR_SYNTAX;
    float init_level = 0.0f, min_level = 0.0f, max_level = 0.0f, diameter = 0.0f, min_volume = 0.0f;
    int pattern = 0, curve = 0;
    if (ntok >= 6) {
        if (!parse_number(r.tokens[2], init_level) || !parse_number(r.tokens[3], min_level) ||
            !parse_number(r.tokens[4], max_level) || !parse_number(r.tokens[5], diameter) ||
            diameter < 0.0f)
            return ERR_NUMERIC;
        if (ntok >= 7 && !parse_number(r.tokens[6], min_volume)) return ERR_NUMERIC;
        if (int code = tank_curve_fields(r, curve)) return code;
    } else if (ntok == 3) {
        pattern = find_pattern_entry(r, r.tokens[2]);
        if (pattern < 0) return ERR_UNDEF_PATTERN;
    }

    n.nodes[static_cast<size_t>(index)].elevation = elevation;
    // The head fields receive levels measured from the tank bottom, not heads; the elevation is
    // not added here.
    t.initial_head = init_level;
    t.min_head = min_level;
    t.max_head = max_level;
    // Holds the diameter, not an area. check_tank_levels keeps to this and stores an equivalent
    // diameter when the tank has a volume curve.
    t.area = diameter;
    t.pattern = pattern;
    t.volume_curve = curve;
    t.bulk_coeff = NO_VALUE;
    t.mix_model = MIX_MIXED;
    t.mix_volume = 1.0f;
    // Volumes of a cylinder, on top of the volume below the minimum level. Diameter 10 with levels
    // 2 (minimum), 5 (initial) and 8 (maximum) gives area 78.54, minimum volume 157.08, initial 3
    // x 78.54 + 157.08 = 392.7 and maximum 628.3. A given minimum volume of 100 replaces the
    // 157.08 and makes the initial volume 335.6. For a tank with a volume curve, check_tank_levels
    // replaces all three.
    double area = PI * diameter * diameter / 4.0;
    double vmin = area * min_level;
    if (min_volume > 0.0f) vmin = min_volume;
    t.min_volume = to_float(vmin);
    t.initial_volume = to_float((init_level - min_level) * area + vmin);
    t.max_volume = to_float((max_level - min_level) * area + vmin);
    return 0;
}

}  // namespace

// Adding the demand category allocates memory; a failure there becomes an error code here instead
// of an exception passing through the reader.
int parse_junction(Project &p, InputReader &r) {
    try {
        return read_junction(p, r);
    } catch (const std::bad_alloc &) {
        return ERR_MEMORY;
    }
}

int parse_tank(Project &p, InputReader &r) { return read_tank(p, r); }

// Registers the link before checking its fields, then writes them to the record only when all of
// them are valid. A faulty line thus leaves a default record that still owns its ID.
int parse_pipe(Project &p, InputReader &r) {
    Network &n = p.net;
    int index = 0;
    if (int code = new_link(p, r, index)) return code;
    n.pipe_count++;
    LinkRec &link = n.links[static_cast<size_t>(index)];

    size_t ntok = r.ntok();
    if (ntok < 6) return ERR_SYNTAX;
    int j1 = 0, j2 = 0;
    if (int code = end_nodes(p, r, j1, j2)) return code;
    float length = 0.0f, diameter = 0.0f, roughness = 0.0f, minor_loss = 0.0f;
    if (!parse_number(r.tokens[3], length) || length <= 0.0f ||
        !parse_number(r.tokens[4], diameter) || diameter <= 0.0f ||
        !parse_number(r.tokens[5], roughness) || roughness <= 0.0f)
        return ERR_NUMERIC;
    uint8_t type = LT_PIPE;
    uint8_t status = LS_OPEN;
    // With seven tokens the last may be a status word or the minor loss, so the words are tried
    // first and anything else must be a number. With eight or more the places are fixed: minor
    // loss, then status.
    if (ntok == 7) {
        std::string_view t = r.tokens[6];
        // A check valve is a link type of its own, not a status; its initial status stays open.
        if (match_keyword(t, "CV")) type = LT_CV;
        else if (match_keyword(t, "CLOSED")) status = LS_CLOSED;
        else if (match_keyword(t, "OPEN")) status = LS_OPEN;
        else if (!parse_number(t, minor_loss)) return ERR_NUMERIC;
    } else if (ntok >= 8) {
        if (!parse_number(r.tokens[6], minor_loss)) return ERR_NUMERIC;
        std::string_view t = r.tokens[7];
        if (match_keyword(t, "CV")) type = LT_CV;
        else if (match_keyword(t, "CLOSED")) status = LS_CLOSED;
        else if (match_keyword(t, "OPEN")) status = LS_OPEN;
        else return ERR_NUMERIC;
    }
    // Checked once for both layouts; the default of 0 passes.
    if (minor_loss < 0.0f) return ERR_NUMERIC;

    link.start_node = j1;
    link.end_node = j2;
    link.diameter = diameter;
    link.length = length;
    link.roughness = roughness;
    link.minor_loss = minor_loss;
    // NO_VALUE marks the reaction coefficients as not given for this pipe, which sets them apart
    // from a given 0.
    link.bulk_coeff = NO_VALUE;
    link.wall_coeff = NO_VALUE;
    link.type = type;
    link.initial_status = status;
    link.report_flag = 0;
    return 0;
}

// Fills a link record and a pump record that point at each other. The curve kind stays
// unclassified unless the line itself gives a power or curve points; a HEAD curve is only noted by
// number here, to be classified by fit_pump_curves.
int parse_pump(Project &p, InputReader &r) {
    Network &n = p.net;
    if (n.pump_count >= n.max_pumps) return ERR_INPUT;
    int index = 0;
    if (int code = new_link(p, r, index)) return code;
    int pump_index = ++n.pump_count;
    PumpRec &pump = n.pumps[static_cast<size_t>(pump_index)];
    pump = PumpRec{};
    pump.link = index;
    pump.curve_kind = PC_UNCLASSIFIED;
    LinkRec &link = n.links[static_cast<size_t>(index)];
    link.type = LT_PUMP;

    size_t ntok = r.ntok();
    if (ntok < 4) return ERR_SYNTAX;
    int j1 = 0, j2 = 0;
    if (int code = end_nodes(p, r, j1, j2)) return code;
    link.start_node = j1;
    link.end_node = j2;
    // Not a diameter: for a pump this field holds its row in the pump table, the way back from the
    // link to its PumpRec.
    link.diameter = static_cast<float>(pump_index);
    link.length = 0.0f;
    // For a pump this field is the relative speed. The SPEED keyword here, or a later status line,
    // can replace the 1.
    link.roughness = 1.0f;
    link.minor_loss = 0.0f;
    link.bulk_coeff = 0.0f;
    link.wall_coeff = 0.0f;
    link.initial_status = LS_OPEN;
    link.report_flag = 0;

    float y = 0.0f;
    // Whether the fourth token is a number decides between the two forms of the line.
    if (parse_number(r.tokens[3], y)) {
        // Numeric form: a power, one design point, or three points.
        size_t count = ntok - 3;
        for (size_t i = 0; i < count; ++i)
            if (!parse_number(r.tokens[3 + i], r.values[i])) return ERR_NUMERIC;
        const float *v = r.values;
        if (count == 1) {
            if (v[0] <= 0.0f) return ERR_NUMERIC;
            pump.curve_kind = PC_CONST_POWER;
            // The minor loss field carries the power of a constant-power pump, here and in the
            // keyword form.
            link.minor_loss = v[0];
            return 0;
        }
        // Three or four numbers cannot be split into a design point or into a shutoff head
        // followed by two points.
        if (count == 3 || count == 4) return ERR_NUMERIC;
        // A single design point is widened to three: shutoff at 4/3 of the design head, and zero
        // head at twice the design flow. Head 100 at flow 50 gives (0, 133.334), (50, 100) and
        // (100, 0) as flow and head. Five numbers are the shutoff head, then head and flow of two
        // points.
        bool fitted = count == 2
            ? set_pump_curve(pump, 1.33334 * v[0], v[0], v[1], 0.0, 2.0 * v[1])
            : set_pump_curve(pump, v[0], v[1], v[2], v[3], v[4]);
        if (!fitted) return ERR_UNDEF_CURVE;
        pump.curve_kind = PC_POWER_FUNC;
        return 0;
    }

    // Keyword form: (keyword, value) pairs; a lone keyword at the end is not read.
    for (size_t m = 4; m < ntok; m += 2) {
        std::string_view keyword = r.tokens[m - 1];
        std::string_view value = r.tokens[m];
        if (match_keyword(keyword, "POWE")) {
            double power = leading_number(value);
            // Written as a negated comparison so that a NaN is refused too; the upper bound is
            // tested before the value is narrowed to a float.
            if (!(power > 0.0) || power > BIG) return ERR_NUMERIC;
            pump.curve_kind = PC_CONST_POWER;
            link.minor_loss = static_cast<float>(power);
        } else if (match_keyword(keyword, "HEAD")) {
            int curve = find_curve_entry(r, value);
            if (curve == 0) return ERR_UNDEF_CURVE;
            pump.head_curve = curve;
        } else if (match_keyword(keyword, "PATT")) {
            int pattern = find_pattern_entry(r, value);
            if (pattern < 0) return ERR_UNDEF_PATTERN;
            pump.speed_pattern = pattern;
        } else if (match_keyword(keyword, "SPEE")) {
            if (!parse_number(value, y) || y < 0.0f) return ERR_NUMERIC;
            link.roughness = y;
        } else {
            return ERR_SYNTAX;
        }
    }
    return 0;
}

// Stores a valve as a link plus an entry in the valve table that holds the link's row. The opening
// or pressure setting goes into the link's roughness field, and the end nodes are tested against
// the valves read before it.
int parse_valve(Project &p, InputReader &r) {
    Network &n = p.net;
    if (n.valve_count >= n.max_valves) return ERR_INPUT;
    int index = 0;
    if (int code = new_link(p, r, index)) return code;
    n.valve_count++;
    n.valves[static_cast<size_t>(n.valve_count)] = index;
    LinkRec &link = n.links[static_cast<size_t>(index)];

    size_t ntok = r.ntok();
    if (ntok < 6) return ERR_SYNTAX;
    int j1 = 0, j2 = 0;
    if (int code = end_nodes(p, r, j1, j2)) return code;
    int kind = find_keyword(r.tokens[4], valve_types);
    if (kind < 0) return ERR_SYNTAX;
    uint8_t type = static_cast<uint8_t>(LT_PRV + kind);
    float diameter = 0.0f;
    if (!parse_number(r.tokens[3], diameter) || diameter <= 0.0f) return ERR_NUMERIC;
    float setting = 0.0f;
    uint8_t status = LS_ACTIVE;
    if (type == LT_GPV) {
        int curve = find_curve_entry(r, r.tokens[5]);
        if (curve == 0) return ERR_UNDEF_CURVE;
        // The setting of a GPV is the number of its head-loss curve. parse_control and
        // apply_status rely on this and leave the number in place when they open or close the
        // valve.
        setting = static_cast<float>(curve);
        status = LS_OPEN;
    } else if (!parse_number(r.tokens[5], setting)) {
        return ERR_NUMERIC;
    }
    float minor_loss = 0.0f;
    if (ntok >= 7 && !parse_number(r.tokens[6], minor_loss)) return ERR_NUMERIC;
    // These three types may not touch a tank or reservoir at either end; the other valve types
    // may.
    if ((type == LT_PRV || type == LT_PSV || type == LT_FCV) &&
        (is_tank_node(n, j1) || is_tank_node(n, j2)))
        return ERR_TANK_CONNECT;

    // Against every valve read before: the kinds of valve end already at
    // each node answer the check without a pass over the valves.
    if (r.valve_ends.empty()) r.valve_ends.assign(n.nodes.size(), 0);
    // end_nodes has refused equal ends, so these are two different bytes.
    uint8_t &at1 = r.valve_ends[static_cast<size_t>(j1)];
    uint8_t &at2 = r.valve_ends[static_cast<size_t>(j2)];
    // Marks are set only after the test passes, so a refused valve does not affect later ones.
    // After a PRV from A to B, a PRV from B to C fails (in series, A to B ends at its start), one
    // from C to B fails (shared downstream node), and one from A to C passes.
    if (type == LT_PRV) {
        if ((at2 & (PRV_END | PRV_START | PSV_START | FCV_START)) || (at1 & PRV_END))
            return ERR_VALVE_CONNECT;
        at1 |= PRV_START;
        // The mirror image of the PRV rule: PSVs may not share an upstream node or stand in
        // series, and a PSV may not start where a PRV or an FCV ends.
        at2 |= PRV_END;
    } else if (type == LT_PSV) {
        if ((at1 & (PSV_START | PSV_END | PRV_END | FCV_END)) || (at2 & PSV_START))
            return ERR_VALVE_CONNECT;
        at1 |= PSV_START;
        at2 |= PSV_END;
    } else if (type == LT_FCV) {
        at1 |= FCV_START;
        at2 |= FCV_END;
    }

    link.start_node = j1;
    link.end_node = j2;
    link.diameter = diameter;
    link.length = 0.0f;
    link.roughness = setting;
    link.minor_loss = minor_loss;
    link.bulk_coeff = 0.0f;
    link.wall_coeff = 0.0f;
    link.type = type;
    link.initial_status = status;
    link.report_flag = 0;
    return 0;
}

// Checks the whole line before taking a control row, so a faulty line uses none. The action in
// token 2 gives status and setting; the condition from token 4 on gives either a time or a node
// with a level.
int parse_control(Project &p, InputReader &r) {
    Network &n = p.net;
    size_t ntok = r.ntok();
    if (ntok < 6) return ERR_SYNTAX;
    int k = find_link(p, r.tokens[1]);
    if (k == 0) return ERR_UNDEF_LINK;
    const LinkRec &link = n.links[static_cast<size_t>(k)];
    if (link.type == LT_CV) return ERR_CONTROL_CV;

    uint8_t status = LS_ACTIVE;
    // NO_VALUE means that the action gave only a status. The test further down uses it to leave
    // the status of a pipe that was opened or closed by keyword alone.
    float setting = NO_VALUE;
    std::string_view action = r.tokens[2];
    if (match_keyword(action, "OPEN")) {
        // For a pump, OPEN means speed 1 and CLOSED speed 0. A GPV keeps its curve number as
        // setting.
        status = LS_OPEN;
        if (link.type == LT_PUMP) setting = 1.0f;
        if (link.type == LT_GPV) setting = link.roughness;
    } else if (match_keyword(action, "CLOSED")) {
        status = LS_CLOSED;
        if (link.type == LT_PUMP) setting = 0.0f;
        if (link.type == LT_GPV) setting = link.roughness;
    } else if (link.type == LT_GPV) {
        return ERR_UNDEF_CURVE;
    } else if (!parse_number(action, setting)) {
        return ERR_NUMERIC;
    }
    // For pipes and pumps the setting decides the status, so the two cannot disagree: a pump set
    // to 0.8 is open, one set to 0 is closed.
    if ((link.type == LT_PIPE || link.type == LT_PUMP) && setting != NO_VALUE) {
        if (setting < 0.0f) return ERR_NUMERIC;
        status = setting != 0.0f ? LS_OPEN : LS_CLOSED;
    }

    uint8_t kind = CK_TIMER;
    int node = 0;
    float grade = 0.0f;
    if (match_keyword(r.tokens[4], "TIME")) {
        kind = CK_TIMER;
    } else if (match_keyword(r.tokens[4], "CLOCKTIME")) {
        kind = CK_TIME_OF_DAY;
    } else {
        if (ntok < 8) return ERR_SYNTAX;
        node = find_node(p, r.tokens[5]);
        if (node == 0) return ERR_UNDEF_NODE;
        if (match_keyword(r.tokens[6], "BELOW")) kind = CK_LOW_LEVEL;
        else if (match_keyword(r.tokens[6], "ABOVE")) kind = CK_HI_LEVEL;
        else return ERR_SYNTAX;
        if (!parse_number(r.tokens[7], grade)) return ERR_NUMERIC;
    }
    int32_t time = 0;
    if (kind == CK_TIMER || kind == CK_TIME_OF_DAY) {
        double hours = 0.0;
        if (ntok == 6) hours = parse_hours(r.tokens[5], "");
        else if (ntok == 7) hours = parse_hours(r.tokens[5], r.tokens[6]);
        if (hours < 0.0 || !hours_to_seconds(hours, time)) return ERR_SYNTAX;
        // Wraps a clock time into one day: 25 hours are 90000 s, which becomes 3600 s, 1 AM.
        if (kind == CK_TIME_OF_DAY) time %= 86400;
    }

    if (n.control_count >= n.max_controls) return ERR_INPUT;
    ControlRec &c = n.controls[static_cast<size_t>(++n.control_count)];
    c.link = k;
    c.node = node;
    c.kind = kind;
    c.status = status;
    c.setting = setting;
    c.grade = grade;
    c.time = time;
    return 0;
}

namespace {

int read_demand(Project &p, InputReader &r) {
    Network &n = p.net;
    size_t ntok = r.ntok();
    if (ntok < 2) return ERR_SYNTAX;
    float demand = 0.0f;
    if (!parse_number(r.tokens[1], demand)) return ERR_NUMERIC;
    // Tested before any node lookup, so a token that matches this keyword sets the global
    // multiplier and is not taken as a junction ID.
    if (match_keyword(r.tokens[0], "MULT")) {
        if (demand <= 0.0f) return ERR_NUMERIC;
        p.opt.demand_mult = demand;
        return 0;
    }
    int j = find_node(p, r.tokens[0]);
    if (j == 0 || is_tank_node(n, j)) return ERR_NODE_SPEC;
    int pattern = 0;
    if (ntok > 2) {
        pattern = find_pattern_entry(r, r.tokens[2]);
        if (pattern < 0) return ERR_UNDEF_PATTERN;
    }
    // The first [DEMANDS] line of a junction replaces the category of its
    // junction line; every other line adds a category at the head.
    NodeRec &node = n.nodes[static_cast<size_t>(j)];
    // Set by read_junction to show that the category at the head still comes from the junction
    // line. Demand lines A, B and C for one junction replace that category with A and then leave
    // the list as C, B, A.
    float &marker = p.state.node_demand[static_cast<size_t>(j)];
    if (marker != NO_VALUE && !node.demands.empty()) {
        node.demands.front() = DemandRec{demand, pattern};
        marker = NO_VALUE;
    } else {
        node.demands.push_front(DemandRec{demand, pattern});
    }
    return 0;
}

// Appends the line's factors to its pattern, so one pattern can run over several lines. The entry
// of the previous line is remembered because such lines usually follow each other, which saves a
// lookup per line.
int read_pattern(InputReader &r) {
    if (r.ntok() < 2) return ERR_SYNTAX;
    int entry = r.last_pattern;
    if (entry < 0 || !same_id(r.patterns[static_cast<size_t>(entry)].id, r.tokens[0])) {
        entry = find_pattern_entry(r, r.tokens[0]);
        if (entry < 0) return ERR_UNDEF_PATTERN;
        r.last_pattern = entry;
    }
    std::vector<float> &factors = r.patterns[static_cast<size_t>(entry)].factors;
    for (size_t i = 1; i < r.ntok(); ++i) {
        float y = 0.0f;
        if (!parse_number(r.tokens[i], y)) return ERR_NUMERIC;
        factors.push_back(y);
    }
    return 0;
}

// Adds one point per line and remembers the last curve as read_pattern does. Entry 0 stands for no
// curve, so a remembered entry has to be at least 1.
int read_curve(InputReader &r) {
    if (r.ntok() < 3) return ERR_SYNTAX;
    int entry = r.last_curve;
    if (entry < 1 || !same_id(r.curves[static_cast<size_t>(entry)].id, r.tokens[0])) {
        entry = find_curve_entry(r, r.tokens[0]);
        if (entry == 0) return ERR_UNDEF_CURVE;
        r.last_curve = entry;
    }
    float x = 0.0f, y = 0.0f;
    // Both numbers are read before either is stored, which keeps the x and y lists the same
    // length.
    if (!parse_number(r.tokens[1], x) || !parse_number(r.tokens[2], y)) return ERR_NUMERIC;
    CurveEntry &c = r.curves[static_cast<size_t>(entry)];
    c.x.push_back(x);
    c.y.push_back(y);
    return 0;
}

}  // namespace

int parse_demand(Project &p, InputReader &r) {
    try {
        return read_demand(p, r);
    } catch (const std::bad_alloc &) {
        return ERR_MEMORY;
    }
}

// The kind keyword is optional and shifts the fields after it: "12.5 PAT1" has its strength at
// token 1, "MASS 12.5 PAT1" at token 2. Without a keyword the kind is a concentration. A later
// line for the same node replaces the source.
int parse_source(Project &p, InputReader &r) {
    size_t ntok = r.ntok();
    if (ntok < 2) return ERR_SYNTAX;
    int j = find_node(p, r.tokens[0]);
    if (j == 0) return ERR_UNDEF_NODE;
    size_t at = 1;
    uint8_t kind = SK_CONCEN;
    int keyword = find_keyword(r.tokens[1], source_kinds);
    if (keyword >= 0) {
        kind = static_cast<uint8_t>(keyword);
        at = 2;
    }
    float strength = 0.0f;
    if (at >= ntok || !parse_number(r.tokens[at], strength)) return ERR_NUMERIC;
    int pattern = 0;
    if (at + 1 < ntok) {
        pattern = find_pattern_entry(r, r.tokens[at + 1]);
        if (pattern < 0) return ERR_UNDEF_PATTERN;
    }
    SourceRec source;
    source.strength = strength;
    source.pattern = pattern;
    source.kind = kind;
    p.net.nodes[static_cast<size_t>(j)].source = source;
    return 0;
}

int parse_emitter(Project &p, InputReader &r) {
    if (r.ntok() < 2) return ERR_SYNTAX;
    int j = find_node(p, r.tokens[0]);
    if (j == 0) return ERR_UNDEF_NODE;
    if (is_tank_node(p.net, j)) return ERR_NODE_VALUE;
    float k = 0.0f;
    if (!parse_number(r.tokens[1], k) || k < 0.0f) return ERR_NUMERIC;
    p.net.nodes[static_cast<size_t>(j)].emitter_coeff = k;
    return 0;
}

int parse_pattern(Project &, InputReader &r) {
    try {
        return read_pattern(r);
    } catch (const std::bad_alloc &) {
        return ERR_MEMORY;
    }
}

int parse_curve(Project &, InputReader &r) {
    try {
        return read_curve(r);
    } catch (const std::bad_alloc &) {
        return ERR_MEMORY;
    }
}

// Two tokens set one node; three or more set all nodes in the ID range of the first two, with the
// value in the third. An unknown single node is ignored and not treated as an error.
int parse_quality(Project &p, InputReader &r) {
    Network &n = p.net;
    if (n.node_count == 0) return ERR_NODE_SPEC;
    size_t ntok = r.ntok();
    if (ntok < 2) return 0;
    float c0 = 0.0f;
    if (ntok == 2) {
        int j = find_node(p, r.tokens[0]);
        if (j == 0) return 0;
        if (!parse_number(r.tokens[1], c0)) return ERR_NODE_VALUE;
        n.nodes[static_cast<size_t>(j)].initial_quality = c0;
        return 0;
    }
    if (!parse_number(r.tokens[2], c0)) return ERR_NODE_VALUE;
    IdRange range = id_range(r.tokens[0], r.tokens[1]);
    for_each_node(n, [&](int j) {
        NodeRec &node = n.nodes[static_cast<size_t>(j)];
        if (range.contains(id_view(node.id))) node.initial_quality = c0;
    });
    return 0;
}

namespace {

// A [STATUS] value: a keyword status, or a setting (status active).
struct StatusValue {
    bool is_setting = false;
    uint8_t status = LS_OPEN;
    float setting = 0.0f;
};

// Writes the status into the fields that suit the link type. Check valves are left untouched, and
// a setting has no effect on a pipe or GPV, which protects the curve number in the GPV's
// roughness.
void apply_status(LinkRec &link, const StatusValue &v) {
    switch (link.type) {
    case LT_CV:
        break;
    case LT_PIPE:
    case LT_GPV:
        if (!v.is_setting) link.initial_status = v.status;
        break;
    case LT_PUMP:
        if (v.is_setting) {
            link.roughness = v.setting;
            link.initial_status = v.setting != 0.0f ? LS_OPEN : LS_CLOSED;
        } else if (v.status == LS_OPEN) {
            link.roughness = 1.0f;
            link.initial_status = LS_OPEN;
        } else {
            // Closing by keyword keeps the pump's speed, unlike a setting of 0, which also stores
            // speed 0.
            link.initial_status = LS_CLOSED;
        }
        break;
    default:  // PRV, PSV, PBV, FCV, TCV
        if (v.is_setting) {
            link.roughness = v.setting;
            link.initial_status = LS_ACTIVE;
        } else {
            // A fixed open or closed status takes away the valve's setting; NO_VALUE records that
            // there is none.
            link.roughness = NO_VALUE;
            link.initial_status = v.status;
        }
        break;
    }
}

}  // namespace

// The last token is the status or setting, and the tokens before it name one link or an ID range.
// A single check valve, or a single GPV given a setting, is an error; within a range apply_status
// passes over them, so that one such link does not reject the whole line.
int parse_status(Project &p, InputReader &r) {
    Network &n = p.net;
    if (n.link_count == 0) return ERR_LINK_SPEC;
    size_t ntok = r.ntok();
    if (ntok < 2) return ERR_SYNTAX;
    std::string_view last = r.tokens[ntok - 1];
    StatusValue v;
    if (match_keyword(last, "OPEN")) {
        v.status = LS_OPEN;
    } else if (match_keyword(last, "CLOSED")) {
        v.status = LS_CLOSED;
    } else {
        if (!parse_number(last, v.setting) || v.setting < 0.0f) return ERR_LINK_VALUE;
        v.is_setting = true;
        v.status = LS_ACTIVE;
    }
    if (ntok == 2) {
        int k = find_link(p, r.tokens[0]);
        if (k == 0) return 0;
        LinkRec &link = n.links[static_cast<size_t>(k)];
        if (link.type == LT_CV) return ERR_LINK_VALUE;
        if (link.type == LT_GPV && v.is_setting) return ERR_LINK_VALUE;
        apply_status(link, v);
        return 0;
    }
    IdRange range = id_range(r.tokens[0], r.tokens[1]);
    for (int k = 1; k <= n.link_count; ++k) {
        LinkRec &link = n.links[static_cast<size_t>(k)];
        if (range.contains(id_view(link.id))) apply_status(link, v);
    }
    return 0;
}

// Lines for unknown nodes, junctions and reservoirs are accepted without effect. Reservoirs are
// recognised by area 0, so the tank's own line must have been read before.
int parse_mixing(Project &p, InputReader &r) {
    Network &n = p.net;
    if (n.node_count == 0) return ERR_NODE_SPEC;
    size_t ntok = r.ntok();
    if (ntok < 2) return 0;
    int j = find_node(p, r.tokens[0]);
    if (j == 0 || !is_tank_node(n, j)) return 0;
    int model = find_keyword(r.tokens[1], mix_models);
    if (model < 0) return ERR_SYNTAX;
    float fraction = 1.0f;
    if (model == MIX_2COMP && ntok >= 3) {
        if (!parse_number(r.tokens[2], fraction)) return ERR_NODE_VALUE;
        // The mixing zone is a share of the tank's volume.
        if (fraction < 0.0f || fraction > 1.0f) return ERR_NODE_VALUE;
        // A zone of zero size is taken as the whole tank.
        if (fraction == 0.0f) fraction = 1.0f;
    }
    // Node rows of tanks follow max_junctions: with a capacity of 100, node 103 is tank row 3.
    TankRec &t = n.tanks[static_cast<size_t>(j - n.max_junctions)];
    if (t.area == 0.0f) return 0;  // a reservoir
    t.mix_model = static_cast<uint8_t>(model);
    t.mix_volume = fraction;
    return 0;
}

// Moves the factors from the reader into the network and resolves the default pattern by ID. One
// row more than pattern_count is made, since row 0 is the pattern used when none is named.
int build_patterns(Project &p, InputReader &r) {
    Network &n = p.net;
    try {
        n.patterns.assign(static_cast<size_t>(n.pattern_count) + 1, PatternRec{});
        size_t entries = std::min(r.patterns.size(), n.patterns.size());
        for (size_t i = 0; i < entries; ++i) {
            // The ID is copied while the factors are moved, so the reader's entry keeps its ID for
            // the lookup of the default pattern below.
            n.patterns[i].id = r.patterns[i].id;
            n.patterns[i].factors = std::move(r.patterns[i].factors);
        }
        // A pattern without factors gets a single 1, which leaves demands unchanged and means that
        // no pattern is empty.
        for (PatternRec &pattern : n.patterns)
            if (pattern.factors.empty()) pattern.factors.push_back(1.0f);
    } catch (const std::bad_alloc &) {
        return ERR_MEMORY;
    }
    int entry = find_pattern_entry(r, p.opt.default_pattern_id);
    // A default pattern that was not found, or that lies outside the network's rows, falls back to
    // row 0.
    p.opt.default_pattern = (entry > 0 && entry <= n.pattern_count) ? entry : 0;
    return 0;
}

// Moves each curve into the network and checks its x values. The first bad curve is reported and
// ends the pass; the curves after it are then not filled.
int build_curves(Project &p, InputReader &r) {
    Network &n = p.net;
    try {
        n.curves.assign(static_cast<size_t>(n.curve_count) + 1, CurveRec{});
        for (int i = 1; i <= n.curve_count && static_cast<size_t>(i) < r.curves.size(); ++i) {
            CurveEntry &e = r.curves[static_cast<size_t>(i)];
            CurveRec &c = n.curves[static_cast<size_t>(i)];
            c.id = e.id;
            c.x = std::move(e.x);
            c.y = std::move(e.y);
            // A curve needs at least one point, x values below BIG, and each x greater than the
            // one before: 0, 5, 5 is refused. curve_interp searches for its segment on the
            // strength of this order.
            bool bad = c.x.empty();
            for (size_t j = 0; j < c.x.size() && !bad; ++j)
                bad = c.x[j] >= BIG || (j > 0 && c.x[j] <= c.x[j - 1]);
            if (bad) {
                rpt_line(p, format_text(check_error_format(ERR_CURVE_X), c.id.data()));
                return ERR_INPUT;
            }
        }
    } catch (const std::bad_alloc &) {
        return ERR_MEMORY;
    }
    return 0;
}

// Reports each tank with impossible levels before returning, so one run lists them all. For tanks
// with a volume curve it also replaces the cylinder volumes from read_tank with values from the
// curve.
int check_tank_levels(Project &p) {
    Network &n = p.net;
    int result = 0;
    for (int i = 1; i <= n.tank_count; ++i) {
        TankRec &t = n.tanks[static_cast<size_t>(i)];
        if (t.area == 0.0f) continue;
        bool invalid = t.initial_head > t.max_head || t.min_head > t.max_head ||
                       t.initial_head < t.min_head;
        const CurveRec *curve = nullptr;
        double slope = 0.0;
        if (!invalid && t.volume_curve > 0) {
            curve = &n.curves[static_cast<size_t>(t.volume_curve)];
            const std::vector<float> &x = curve->x, &y = curve->y;
            // The curve must cover the full range of levels, because curve_interp holds the end
            // values and does not extend the curve. front and back are valid since build_curves
            // refuses an empty curve.
            invalid = t.min_head < x.front() || t.max_head > x.back();
            // A volume curve must rise over a span of levels to give the
            // tank a cross-section.
            if (!invalid) {
                if (x.size() < 2) invalid = true;
                else slope = (static_cast<double>(y.back()) - y.front()) / (static_cast<double>(x.back()) - x.front());
                // Catches a flat or falling curve, and a NaN as well.
                if (!(slope > 0.0)) invalid = true;
            }
        }
        if (invalid) {
            rpt_line(p, format_text(check_error_format(ERR_TANK_LEVELS),
                                    n.nodes[static_cast<size_t>(t.node)].id.data()));
            result = ERR_INPUT;
            continue;
        }
        if (curve) {
            t.min_volume = curve_interp(curve->x, curve->y, t.min_head);
            t.max_volume = curve_interp(curve->x, curve->y, t.max_head);
            t.initial_volume = curve_interp(curve->x, curve->y, t.initial_head);
            // Stores the diameter of a cylinder with the curve's average cross-section, as the
            // area field holds a diameter at this stage. A curve from level 0, volume 0 to level
            // 10, volume 785.4 has slope 78.54, so the diameter is 10.
            t.area = to_float(std::sqrt(4.0 * slope / PI));
        }
    }
    return result;
}

// Linear interpolation that holds the end values outside the range and gives 0 for an empty curve.
// With x = 0, 10, 20 and y = 0, 100, 150, the value 15 stops the scan at i = 2 and gives 100 +
// 5/10 x 50 = 125. A single point is answered by the two end tests, so the scan has at least two
// points.
float curve_interp(const std::vector<float> &x, const std::vector<float> &y, float value) {
    size_t count = std::min(x.size(), y.size());
    if (count == 0) return 0.0f;
    if (!(value > x[0])) return y[0];  // also for a NaN value
    if (value > x[count - 1]) return y[count - 1];
    // The segment ends at the first point at or beyond the value. A plain
    // scan: curves are short, and the hydraulic code also looks up volume
    // curves the other way round (y as abscissa).
    size_t i = 1;
    while (i < count - 1 && x[i] < value) ++i;
    double dx = static_cast<double>(x[i]) - x[i - 1];
    // Avoids dividing by a vanishing step, which can occur when volumes serve as abscissa, since
    // only the x values of a curve are checked for strict order.
    if (dx < 1.0e-6) return y[i];
    double v = y[i - 1] + (value - static_cast<double>(x[i - 1])) / dx * (static_cast<double>(y[i]) - y[i - 1]);
    return static_cast<float>(v);
}

// The range is numeric only when both ends yield a positive integer; otherwise IDs are compared as
// text.
IdRange id_range(std::string_view first, std::string_view last) {
    IdRange range;
    range.first = first;
    range.last = last;
    range.low = leading_int(first);
    range.high = leading_int(last);
    range.numeric = range.low > 0 && range.high > 0;
    return range;
}

// Both ends are included. From 5 to 20 the ID 7 matches as a number, though as text "7" sorts
// after "20". In a text range from "A" to "C", "B10" matches but "C1" does not, as it sorts after
// "C".
bool IdRange::contains(std::string_view id) const {
    if (numeric) {
        int v = leading_int(id);
        return v >= low && v <= high;
    }
    return id.compare(first) >= 0 && id.compare(last) <= 0;
}

}  // namespace aq
