// Writes the open network back as an input file, in the project's units.
#include "input_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <string>

#include "errors.h"
#include "input_frame.h"
#include "project.h"
#include "text_format.h"

namespace aq {

namespace {

// Used to get a tank's diameter back from its stored area.
constexpr double INV_PI = 0.31830988614222802726;
constexpr double INV_MINOR_LOSS = 39.729837107667856352;  // 1 / 0.02517

// The word tables from here down to the link statuses are indexed directly by enumerator or option
// values with no range check, so their order must follow those values. A value added to one of the
// enumerations needs its word at the same place here.
const char *const flow_unit_words[] = {"CFS", "GPM", "MGD", "IMGD", "AFD",
                                       "LPS", "LPM", "MLD", "CMH", "CMD"};
const char *const pressure_words[] = {"PSI", "KPA", "METERS"};
const char *const formula_words[] = {"H-W", "D-W", "C-M"};
const char *const statistic_words[] = {"NONE", "AVERAGE", "MINIMUM", "MAXIMUM", "RANGE"};
const char *const source_words[] = {"CONCEN", "MASS", "SETPOINT", "FLOWPACED"};
const char *const mix_words[] = {"MIXED", "2COMP", "FIFO", "LIFO"};
// Only the valve words are printed by this writer, in the type column under [VALVES]. The entries
// before them keep the index equal to the link type.
const char *const link_type_words[] = {"CV", "Pipe", "Pump", "PRV", "PSV", "PBV", "FCV", "TCV", "GPV"};
const char *const status_words[] = {
    "closed because cannot deliver head", "temporarily closed", "closed", "open", "active",
    "open but exceeds maximum flow", "open but cannot deliver flow",
    "open but cannot deliver pressure", "filling", "emptying"};
// Indexed by the clamped status level in write_report, and by 0 or 1 for the plain yes/no options.
const char *const yes_no_full[] = {"NO", "YES", "FULL"};

// Output stream and unit conversion shared by the section writers. It borrows both the project and
// the FILE, so write_input must keep them alive and close the stream itself.
class Writer {
public:
    Writer(const Project &p, FILE *f) : p_(p), f_(f) {}

    // A short write only sets a flag that is never cleared, so the section writers need no error
    // checks and write_input tests it once at the end. Because stdio buffers the data, a full disk
    // may show up only at the later flush.
    void put(const std::string &text) {
        if (std::fwrite(text.data(), 1, text.size(), f_) != text.size()) failed_ = true;
    }
    bool failed() const { return failed_; }

    // Stored values are multiplied by this factor to give the project's units.
    double factor(int k) const { return p_.units.factor[static_cast<size_t>(k)]; }
    // The index is not checked. The pointer refers to the record's own ID, so it lasts only as
    // long as the node list stays unchanged.
    const char *node_id(int i) const { return p_.net.nodes[static_cast<size_t>(i)].id.data(); }
    const char *link_id(int k) const { return p_.net.links[static_cast<size_t>(k)].id.data(); }
    const char *pattern_id(int i) const {
        // An index outside the list gives an empty ID instead of a read past the end. Index 0 is
        // accepted here, while curve_id starts at 1.
        if (i < 0 || static_cast<size_t>(i) >= p_.net.patterns.size()) return "";
        return p_.net.patterns[static_cast<size_t>(i)].id.data();
    }
    const char *curve_id(int i) const {
        if (i < 1 || static_cast<size_t>(i) >= p_.net.curves.size()) return "";
        return p_.net.curves[static_cast<size_t>(i)].id.data();
    }

    // A valve or control setting in user units.
    double user_setting(uint8_t type, float setting) const {
        // The settings of PRV, PSV and PBV are pressures and that of an FCV is a flow. Any other
        // type passes through unchanged, which is also how a pump speed in a control comes out
        // right.
        if (type == LT_PRV || type == LT_PSV || type == LT_PBV) return setting * factor(U_PRESSURE);
        if (type == LT_FCV) return setting * factor(U_FLOW);
        return setting;
    }

private:
    const Project &p_;
    FILE *f_;
    bool failed_ = false;
};

// A title line as it stood in the file: the reader turned the line feed at
// its end into a blank, which the line feed written here stands for again.
std::string title_line(const std::string &title) {
    // Only one blank is removed, so a title that ended in two blanks in memory keeps the other.
    if (title.ends_with(' ')) return title.substr(0, title.size() - 1);
    return title;
}

// Times keep whole minutes, and their seconds when there are any, so that a
// written file reads back to the same times.
std::string time_text(int32_t t) {
    // 5400 s becomes 1:30, while 3661 s has a second left over and becomes 1:01:01.
    if (t % 60 != 0 && t > 0)
        return format_text("%01d:%02d:%02d", t / 3600, (t % 3600) / 60, t % 60);
    return format_text("%01d:%02d", t / 3600, (t % 3600) / 60);
}

// Junctions come from the node list. Reservoirs and tanks share the tank list, which is gone
// through twice and split by area. The record lists are numbered from 1, so the loops start there
// and include the count.
void write_nodes(const Project &p, Writer &w) {
    const Network &n = p.net;
    w.put("\n\n[JUNCTIONS]");
    for (int i = 1; i <= n.junction_count; ++i) {
        const NodeRec &node = n.nodes[static_cast<size_t>(i)];
        // The elevation alone: every demand goes under [DEMANDS].
        w.put(format_text("\n %-15s %12.2f", w.node_id(i), node.elevation * w.factor(U_ELEV)));
    }

    w.put("\n\n[RESERVOIRS]");
    for (int t = 1; t <= n.tank_count; ++t) {
        const TankRec &tank = n.tanks[static_cast<size_t>(t)];
        // An area of exactly zero marks a reservoir. The [TANKS] loop makes the opposite test, so
        // each record lands in exactly one of the two sections.
        if (tank.area != 0.0f) continue;
        std::string s1 = format_text(" %-15s %12.2f", w.node_id(tank.node),
                                     n.nodes[static_cast<size_t>(tank.node)].elevation * w.factor(U_ELEV));
        // Pattern numbers start at 1; anything lower means no pattern, and the column stays empty.
        std::string s2 = tank.pattern >= 1 ? format_text(" %-15s", w.pattern_id(tank.pattern)) : "";
        w.put(format_text("\n%s %s", s1.c_str(), s2.c_str()));
    }

    w.put("\n\n[TANKS]");
    for (int t = 1; t <= n.tank_count; ++t) {
        const TankRec &tank = n.tanks[static_cast<size_t>(t)];
        if (tank.area == 0.0f) continue;
        double elev = n.nodes[static_cast<size_t>(tank.node)].elevation;
        double ucf = w.factor(U_ELEV);
        // Tank levels are stored as heads, so the elevation is taken off first: elevation 100 and
        // initial head 110 give level 10. The diameter follows from the area as sqrt(4 * area /
        // pi), so an area of 78.54 gives 10. The volume needs the length factor three times.
        std::string s1 = format_text(
            " %-15s %12.2f %12.2f %12.2f %12.2f %12.2f %12.2f", w.node_id(tank.node), elev * ucf,
            (tank.initial_head - elev) * ucf, (tank.min_head - elev) * ucf, (tank.max_head - elev) * ucf,
            std::sqrt(4.0 * tank.area * INV_PI) * ucf, tank.min_volume * ucf * ucf * ucf);
        std::string s2 = tank.volume_curve > 0 ? format_text("%-15s", w.curve_id(tank.volume_curve)) : "";
        w.put(format_text("\n%s %s", s1.c_str(), s2.c_str()));
    }
}

// Pipes are found by scanning all links, while pumps and valves go through their own lists, which
// lead back to the link record. Some link fields change meaning with the type: roughness holds a
// pump's speed or a valve's setting, and minor_loss holds the power of a constant-power pump.
void write_links(const Project &p, Writer &w) {
    const Network &n = p.net;
    w.put("\n\n[PIPES]");
    for (int k = 1; k <= n.link_count; ++k) {
        const LinkRec &l = n.links[static_cast<size_t>(k)];
        // Relies on the type order: check valves and pipes come first, pumps and valves after
        // them.
        if (l.type > LT_PIPE) continue;
        double d = l.diameter;
        double roughness = l.roughness;
        // Only the D-W roughness is a length and needs converting, and it is written in
        // thousandths of the elevation unit: a stored 0.00085 with factor 1 becomes 0.85. The
        // other formulas' coefficients are written as stored.
        if (p.opt.formula == DW) roughness *= w.factor(U_ELEV) * 1000.0;
        // The stored coefficient has 0.02517 / d^4 multiplied in, and this takes it out again.
        // With d = 2 and a stored 0.00314625, the result is 0.00314625 * 16 / 0.02517 = 2. The
        // stored diameter must be used here, not the converted one.
        double km = l.minor_loss * d * d * d * d * INV_MINOR_LOSS;
        std::string s1 = format_text(" %-15s %-15s %-15s %10.4f %10.4f %10.4f %10.4f", l.id.data(),
                                     w.node_id(l.start_node), w.node_id(l.end_node),
                                     l.length * w.factor(U_LENGTH), d * w.factor(U_DIAM), roughness, km);
        // The last column holds a single word, and CV takes precedence over the initial status.
        const char *s2 = l.type == LT_CV ? "CV" : (l.initial_status == LS_CLOSED ? "CLOSED" : "");
        w.put(format_text("\n%s %s", s1.c_str(), s2));
    }

    w.put("\n\n[PUMPS]");
    for (int i = 1; i <= n.pump_count; ++i) {
        const PumpRec &pump = n.pumps[static_cast<size_t>(i)];
        const LinkRec &l = n.links[static_cast<size_t>(pump.link)];
        std::string s = format_text(" %-15s %-15s %-15s", l.id.data(), w.node_id(l.start_node),
                                    w.node_id(l.end_node));
        // The power is read from the link's minor_loss field and written without conversion.
        if (pump.curve_kind == PC_CONST_POWER) {
            s += format_text("  POWER %.2f", l.minor_loss);
        } else if (pump.head_curve > 0) {
            s += format_text("  HEAD %s", w.curve_id(pump.head_curve));
        } else {
            // A fitted curve from the numeric form: shutoff head, design point
            // and maximum flow.
            double hcf = w.factor(U_HEAD), qcf = w.factor(U_FLOW);
            // The pump curve is stored with its sign reversed, as h0 + r * q^n. With h0 = -100, r
            // = 0.01, n = 2 and a design flow of 50 this gives -(-100 + 25) = 75.
            double design_head = -(pump.h0 + pump.r * std::pow(pump.design_flow, pump.n));
            w.put(format_text("\n%s %12.2f %12.2f %12.2f          0.0 %12.2f", s.c_str(),
                              pump.shutoff_head * hcf, design_head * hcf, pump.design_flow * qcf,
                              pump.max_flow * qcf));
            // The numeric form ends the line here, without a SPEED keyword. The speed of such a
            // pump is written under [STATUS] by write_demands_and_status, unless the pump starts
            // closed.
            continue;
        }
        if (pump.speed_pattern > 0) s += format_text("   PATTERN  %s", w.pattern_id(pump.speed_pattern));
        // For a pump the roughness field is its relative speed, and 1 is left out.
        if (l.roughness != 1.0f) s += format_text("  SPEED %.2f", l.roughness);
        w.put("\n" + s);
    }

    w.put("\n\n[VALVES]");
    for (int i = 1; i <= n.valve_count; ++i) {
        // The valve list holds link numbers, not records of its own.
        const LinkRec &l = n.links[static_cast<size_t>(n.valves[static_cast<size_t>(i)])];
        double d = l.diameter;
        double km = l.minor_loss * d * d * d * d * INV_MINOR_LOSS;
        std::string s1 = format_text(" %-15s %-15s %-15s %12.2f %5s", l.id.data(), w.node_id(l.start_node),
                                     w.node_id(l.end_node), d * w.factor(U_DIAM), link_type_words[l.type]);
        std::string s2;
        // A GPV keeps the number of its head loss curve in the float setting field, so it is
        // rounded back to an integer before use as an index.
        int curve = static_cast<int>(std::lround(l.roughness));
        if (l.type == LT_GPV && curve >= 1) {
            s2 = format_text("%-15s %12.2f", w.curve_id(curve), km);
        } else {
            // NO_VALUE means the valve has a fixed status instead of a setting. A zero is written
            // so that the minor loss stays in its column, and the status itself follows under
            // [STATUS].
            double setting = l.roughness == NO_VALUE ? 0.0 : w.user_setting(l.type, l.roughness);
            s2 = format_text("%12.2f %12.2f", setting, km);
        }
        w.put(format_text("\n%s %s", s1.c_str(), s2.c_str()));
    }
}

void write_demands_and_status(const Project &p, Writer &w) {
    const Network &n = p.net;
    w.put("\n\n[DEMANDS]");
    for (int i = 1; i <= n.junction_count; ++i) {
        const auto &demands = n.nodes[static_cast<size_t>(i)].demands;
        // Oldest first: the reader puts each category it reads at the head of
        // the list, so that reading the file builds the same list again.
        for (auto it = demands.rbegin(); it != demands.rend(); ++it) {
            const DemandRec &d = *it;
            // Base demands are stored without the demand multiplier, which is
            // written under [OPTIONS] and applied again when the file is run.
            std::string s1 = format_text(" %-15s %8.5f", w.node_id(i), d.base * w.factor(U_DEMAND));
            // Categories without a pattern of their own end after the base demand.
            std::string s2 = d.pattern >= 1 ? format_text("   %s", w.pattern_id(d.pattern)) : "";
            w.put(format_text("\n%s %s", s1.c_str(), s2.c_str()));
        }
    }

    w.put("\n\n[EMITTERS]");
    double qexp = p.opt.emitter_expon_inv;
    for (int i = 1; i <= n.junction_count; ++i) {
        double k = n.nodes[static_cast<size_t>(i)].emitter_coeff;
        // Zero means no emitter, and skipping it also avoids a division by zero below.
        if (k == 0.0) continue;
        // Inverts the stored form, in which the coefficient is raised to the inverse exponent and
        // applies to flow, not pressure. With both factors 1, qexp = 2 and k = 0.25, the written
        // coefficient is 1 / 0.25^0.5 = 2.
        double user = w.factor(U_FLOW) / std::pow(w.factor(U_PRESSURE) * k, 1.0 / qexp);
        w.put(format_text("\n %-15s %8.5f", w.node_id(i), user));
    }

    w.put("\n\n[STATUS]");
    for (int k = 1; k <= n.link_count; ++k) {
        const LinkRec &l = n.links[static_cast<size_t>(k)];
        if (l.type >= LT_PRV) {
            // A valve with a setting is already fully described under [VALVES]. Only valves fixed
            // open or closed get a line here.
            if (l.roughness != NO_VALUE) continue;
            if (l.initial_status == LS_OPEN)
                w.put(format_text("\n %-15s %s", l.id.data(), "open"));
            else if (l.initial_status == LS_CLOSED)
                w.put(format_text("\n%-15s %s", l.id.data(), "closed"));
        } else if (l.initial_status == LS_CLOSED) {
            // Covers pipes, check valves and pumps alike; those that start open need no line.
            w.put(format_text("\n %-15s %s", l.id.data(), "closed"));
        } else if (l.type == LT_PUMP) {
            // A pump's link record keeps the pump's number in its diameter field, stored as a
            // float and therefore rounded back.
            const PumpRec &pump = n.pumps[static_cast<size_t>(std::lround(l.diameter))];
            // These are the pumps written in numeric form under [PUMPS]. The others carry their
            // speed there after SPEED, so writing it here too would repeat it.
            if (pump.head_curve == 0 && pump.curve_kind != PC_CONST_POWER && l.roughness != 1.0f)
                w.put(format_text("\n %-15s %-.2f", l.id.data(), l.roughness));
        }
    }
}

void write_patterns_curves_controls(const Project &p, Writer &w) {
    const Network &n = p.net;
    w.put("\n\n[PATTERNS]");
    for (int i = 1; i <= n.pattern_count && static_cast<size_t>(i) < n.patterns.size(); ++i) {
        const PatternRec &pat = n.patterns[static_cast<size_t>(i)];
        // The flat pattern that stands in when a file has no patterns has no
        // ID and cannot be written.
        if (pat.id[0] == '\0') continue;
        for (size_t j = 0; j < pat.factors.size(); ++j) {
            // Six factors go on a line, and each new line repeats the ID: 8 factors give one line
            // of 6 and one of 2.
            if (j % 6 == 0) w.put(format_text("\n %-15s", pat.id.data()));
            w.put(format_text(" %12.4f", pat.factors[j]));
        }
    }

    w.put("\n\n[CURVES]");
    for (int i = 1; i <= n.curve_count && static_cast<size_t>(i) < n.curves.size(); ++i) {
        const CurveRec &c = n.curves[static_cast<size_t>(i)];
        // Each point takes a line of its own with the ID repeated. If the two lists differ in
        // length, the shorter one decides.
        for (size_t j = 0; j < c.x.size() && j < c.y.size(); ++j)
            w.put(format_text("\n %-15s %12.4f %12.4f", c.id.data(), c.x[j], c.y[j]));
    }

    w.put("\n\n[CONTROLS]");
    for (int i = 1; i <= n.control_count; ++i) {
        const ControlRec &c = n.controls[static_cast<size_t>(i)];
        // A control without a link has nothing to act on, and its number would not lead to a link
        // record.
        if (c.link < 1) continue;
        const LinkRec &l = n.links[static_cast<size_t>(c.link)];
        // A control carries either a setting or a status. The setting wins when there is one,
        // converted according to the type of the controlled link.
        std::string s = c.setting != NO_VALUE
                            ? format_text(" LINK %s %.4f", l.id.data(), w.user_setting(l.type, c.setting))
                            : format_text(" LINK %s %s ", l.id.data(), status_words[c.status]);
        switch (c.kind) {
        case CK_LOW_LEVEL:
        case CK_HI_LEVEL: {
            double elev = n.nodes[static_cast<size_t>(c.node)].elevation;
            // The trigger is stored as a head, so the elevation comes off below. The remainder is
            // a pressure at a junction and a level at a tank. With elevation 100 and grade 150, a
            // pressure factor of 0.5 gives 25 at a junction, and a head factor of 1 gives 50 at a
            // tank.
            double f = n.is_junction(c.node) ? w.factor(U_PRESSURE) : w.factor(U_HEAD);
            w.put(format_text("\n%s IF NODE %s %s %.4f", s.c_str(), w.node_id(c.node),
                              c.kind == CK_LOW_LEVEL ? "BELOW" : "ABOVE", (c.grade - elev) * f));
            break;
        }
        case CK_TIMER:
            // Seconds into the run are written as decimal hours: 5400 becomes 1.50.
            w.put(format_text("\n%s AT %s %.2f HOURS", s.c_str(), "TIME", c.time / 3600.0));
            break;
        default:
            // Time of day, held in seconds and written as hours and minutes: 5400 becomes 1:30.
            w.put(format_text("\n%s AT %s %s", s.c_str(), "CLOCKTIME",
                              format_text("%01d:%02d", c.time / 3600, (c.time % 3600) / 60).c_str()));
            break;
        }
    }
}

void write_quality(const Project &p, Writer &w) {
    const Network &n = p.net;
    w.put("\n\n[QUALITY]");
    // Counts all nodes, so tanks and reservoirs are covered as well as junctions.
    for (int i = 1; i <= n.node_count; ++i) {
        float q = n.nodes[static_cast<size_t>(i)].initial_quality;
        if (q != 0.0f) w.put(format_text("\n %-15s %12.3f", w.node_id(i), q * w.factor(U_QUALITY)));
    }

    w.put("\n\n[SOURCES]");
    for (int i = 1; i <= n.node_count; ++i) {
        const auto &src = n.nodes[static_cast<size_t>(i)].source;
        // Most of the loop's work applies only to nodes that own a source record; the others are
        // passed over before it is read.
        if (!src) continue;
        std::string s1 = format_text(" %-15s %-8s %12.2f", w.node_id(i), source_words[src->kind], src->strength);
        std::string s2 = src->pattern > 0 ? format_text("%s", w.pattern_id(src->pattern)) : "";
        w.put(format_text("\n%s %s", s1.c_str(), s2.c_str()));
    }

    w.put("\n\n[MIXING]");
    for (int t = 1; t <= n.tank_count; ++t) {
        const TankRec &tank = n.tanks[static_cast<size_t>(t)];
        if (tank.area == 0.0f) continue;
        // The mixing zone is stored as a volume and written as a share of the full tank: 250 of
        // 1000 gives 0.2500. A tank without a maximum volume gets 1, which avoids dividing by
        // zero.
        double fraction = tank.max_volume > 0.0f ? tank.mix_volume / tank.max_volume : 1.0;
        w.put(format_text("\n %-15s %-8s %12.4f", w.node_id(tank.node), mix_words[tank.mix_model], fraction));
    }

    const Options &o = p.opt;
    w.put("\n\n[REACTIONS]");
    w.put(format_text("\n ORDER  BULK            %-.2f", o.bulk_order));
    w.put(format_text("\n ORDER  WALL            %-.0f", o.wall_order));
    w.put(format_text("\n ORDER  TANK            %-.2f", o.tank_order));
    // Rate coefficients are held per second and written per day, hence the 86400 here and in the
    // lines below: -0.00001 becomes -0.8640.
    w.put(format_text("\n GLOBAL BULK            %-.4f", o.global_bulk * 86400.0));
    w.put(format_text("\n GLOBAL WALL            %-.4f", o.global_wall * 86400.0));
    if (o.limiting_potential > 0.0f)
        w.put(format_text("\n LIMITING POTENTIAL     %-.4f", o.limiting_potential));
    // Both NO_VALUE and zero mean that no correlation is in use.
    if (o.roughness_corr != NO_VALUE && o.roughness_corr != 0.0f)
        w.put(format_text("\n ROUGHNESS CORRELATION  %-.4f", o.roughness_corr));
    for (int k = 1; k <= n.link_count; ++k) {
        const LinkRec &l = n.links[static_cast<size_t>(k)];
        if (l.type > LT_PIPE) continue;
        // Only coefficients that differ from the global one get a line. The comparison is made on
        // stored values, before scaling, so rounding in the output plays no part.
        if (l.bulk_coeff != o.global_bulk)
            w.put(format_text("\n BULK   %-15s %-.4f", l.id.data(), l.bulk_coeff * 86400.0));
        if (l.wall_coeff != o.global_wall)
            w.put(format_text("\n WALL   %-15s %-.4f", l.id.data(), l.wall_coeff * 86400.0));
    }
    for (int t = 1; t <= n.tank_count; ++t) {
        const TankRec &tank = n.tanks[static_cast<size_t>(t)];
        // Reservoirs are left out by their zero area.
        if (tank.area != 0.0f && tank.bulk_coeff != o.global_bulk)
            w.put(format_text("\n TANK   %-15s %-.4f", w.node_id(tank.node), tank.bulk_coeff * 86400.0));
    }
}

void write_energy_times_options(const Project &p, Writer &w) {
    const Network &n = p.net;
    const Options &o = p.opt;
    w.put("\n\n[ENERGY]");
    if (o.energy_price != 0.0f) w.put(format_text("\n GLOBAL PRICE        %-.4f", o.energy_price));
    if (o.price_pattern > 0) w.put(format_text("\n GLOBAL PATTERN      %s", w.pattern_id(o.price_pattern)));
    w.put(format_text("\n GLOBAL EFFIC        %-.2f", o.pump_efficiency));
    w.put(format_text("\n DEMAND CHARGE       %-.4f", o.demand_charge));
    for (int i = 1; i <= n.pump_count; ++i) {
        const PumpRec &pump = n.pumps[static_cast<size_t>(i)];
        const char *id = w.link_id(pump.link);
        // The lines for single pumps appear only where a pump has a value of its own, that is, one
        // above zero.
        if (pump.price > 0.0f) w.put(format_text("\n PUMP %-15s PRICE   %-.4f", id, pump.price));
        if (pump.price_pattern > 0)
            w.put(format_text("\n PUMP %-15s PATTERN %s", id, w.pattern_id(pump.price_pattern)));
        if (pump.eff_curve > 0) w.put(format_text("\n PUMP %-15s EFFIC   %s", id, w.curve_id(pump.eff_curve)));
    }

    w.put("\n\n[TIMES]");
    // Each entry is a complete format string with its time. time_text supplies one string, so
    // every format must hold exactly one %s.
    const std::pair<const char *, int32_t> times[] = {
        {"\n DURATION            %s", o.duration},       {"\n HYDRAULIC TIMESTEP  %s", o.hyd_step},
        {"\n QUALITY TIMESTEP    %s", o.qual_step},      {"\n REPORT TIMESTEP     %s", o.report_step},
        {"\n REPORT START        %s", o.report_start},   {"\n PATTERN TIMESTEP    %s", o.pattern_step},
        {"\n PATTERN START       %s", o.pattern_start},  {"\n RULE TIMESTEP       %s", o.rule_step},
        {"\n START CLOCKTIME     %s", o.start_clock},
    };
    for (const auto &[format, t] : times) w.put(format_text(format, time_text(t).c_str()));
    w.put(format_text("\n STATISTIC           %s", statistic_words[o.statistic]));

    w.put("\n\n[OPTIONS]");
    w.put(format_text("\n UNITS               %s", flow_unit_words[o.flow_units]));
    w.put(format_text("\n PRESSURE            %s", pressure_words[o.pressure_units]));
    w.put(format_text("\n HEADLOSS            %s", formula_words[o.formula]));
    // A default pattern number with no pattern behind it is left out, since there would be no ID
    // to name.
    if (o.default_pattern >= 1 && o.default_pattern <= n.pattern_count)
        w.put(format_text("\n PATTERN             %s", w.pattern_id(o.default_pattern)));
    if (o.hyd_file_mode == HYD_USE)
        w.put(format_text("\n HYDRAULICS USE      %s", o.hyd_file_name.c_str()));
    else if (o.hyd_file_mode == HYD_SAVE)
        w.put(format_text("\n HYDRAULICS SAVE     %s", o.hyd_file_name.c_str()));
    // -1 stops the run when it stays unbalanced, and zero or more is the number of extra trials.
    // Lower values write no line.
    if (o.extra_trials == -1)
        w.put("\n UNBALANCED          STOP");
    else if (o.extra_trials >= 0)
        w.put(format_text("\n UNBALANCED          CONTINUE %d", o.extra_trials));
    switch (o.quality_type) {
    case QUAL_CHEM:
        w.put(format_text("\n QUALITY             %s %s", o.chem_name.c_str(), o.chem_units.c_str()));
        break;
    case QUAL_TRACE:
        w.put(format_text("\n QUALITY             TRACE %-15s", w.node_id(o.trace_node)));
        break;
    case QUAL_AGE: w.put("\n QUALITY             AGE"); break;
    default: w.put("\n QUALITY             NONE"); break;
    }
    w.put(format_text("\n DEMAND MULTIPLIER   %-.2f", o.demand_mult));
    // The options hold the inverse of the exponent, so a stored 2 is written as 0.50.
    w.put(format_text("\n EMITTER EXPONENT    %-.2f", 1.0 / o.emitter_expon_inv));
    // The pressure limits and exponent are written only for pressure-driven demand; otherwise
    // neither they nor the model are mentioned.
    if (o.demand_model == DM_PDA) {
        w.put("\n DEMAND MODEL        PDA");
        w.put(format_text("\n MINIMUM PRESSURE    %-.4f", o.min_pressure * w.factor(U_PRESSURE)));
        w.put(format_text("\n REQUIRED PRESSURE   %-.4f", o.req_pressure * w.factor(U_PRESSURE)));
        w.put(format_text("\n PRESSURE EXPONENT   %-.4f", o.pressure_expon));
    }
    w.put(format_text("\n VISCOSITY           %-.4f", o.viscosity * 90909.09090909091145));
    w.put(format_text("\n DIFFUSIVITY         %-.4f", o.diffusivity * 76923076.92307691951));
    w.put(format_text("\n SPECIFIC GRAVITY    %-.4f", o.specific_gravity));
    w.put(format_text("\n TRIALS              %-d", o.max_trials));
    w.put(format_text("\n ACCURACY            %-.8f", o.accuracy));
    w.put(format_text("\n TOLERANCE           %-.8f", o.quality_tol * w.factor(U_QUALITY)));
}

void write_report(const Project &p, Writer &w) {
    const Network &n = p.net;
    const ReportOptions &r = p.rpt_opt;
    w.put("\n\n[REPORT]");
    w.put(format_text("\n PAGESIZE            %d", r.page_size));
    // The level is clamped because the table has three words: a level of 5 is written as FULL.
    w.put(format_text("\n STATUS              %s", yes_no_full[std::clamp(r.status_level, 0, 2)]));
    w.put(format_text("\n SUMMARY             %s", yes_no_full[r.summary ? 1 : 0]));
    w.put(format_text("\n ENERGY              %s", yes_no_full[r.energy ? 1 : 0]));
    // Shared by the node and link lists. The callers pass in how to test a record's report flag
    // and how to get its ID, and both are called with numbers starting at 1.
    auto write_list = [&](int mode, const char *word, int count, auto flagged, auto id) {
        if (mode == LIST_NONE) {
            w.put(format_text("\n %-20sNONE", word));
        } else if (mode == LIST_ALL) {
            w.put(format_text("\n %-20sALL", word));
        } else {
            int on_line = 0;
            for (int i = 1; i <= count; ++i) {
                if (!flagged(i)) continue;
                // The count runs on over the whole list, so the keyword starts a new line after
                // every fifth ID: 7 flagged records give lines of 5 and 2. If none is flagged,
                // nothing is written.
                if (on_line % 5 == 0) w.put(format_text("\n %-20s", word));
                w.put(format_text("%s ", id(i)));
                on_line++;
            }
        }
    };
    write_list(r.node_list, "NODES", n.node_count,
               [&](int i) { return n.nodes[static_cast<size_t>(i)].report_flag != 0; },
               [&](int i) { return w.node_id(i); });
    write_list(r.link_list, "LINKS", n.link_count,
               [&](int k) { return n.links[static_cast<size_t>(k)].report_flag != 0; },
               [&](int k) { return w.link_id(k); });
    for (const FieldRec &f : r.fields) {
        if (f.enabled) w.put(format_text("\n %-20sPRECISION %d", f.name.data(), f.precision));
        // An unset lower limit is at BIG and an unset upper limit at -BIG, the reverse of what one
        // might expect, so these tests let through only limits that were set.
        if (f.lower_limit < BIG) w.put(format_text("\n %-20sBELOW %.4f", f.name.data(), f.lower_limit));
        if (f.upper_limit > -BIG) w.put(format_text("\n %-20sABOVE %.4f", f.name.data(), f.upper_limit));
    }
    w.put("\n");
}

// Copies the [RULES] section and the map sections from the input file.
void copy_uninterpreted_sections(const Project &p, Writer &w) {
    // These sections are taken from the text of the input file itself. Without an open input
    // stream they are left out.
    FILE *in = p.files.input;
    if (!in) return;
    // Moves the project's own stream, although the project is const here. Its position is not
    // restored afterwards.
    std::rewind(in);
    // The map sections are taken as a range, so the section codes from S_COORDINATES to S_TAGS
    // must stay consecutive and hold nothing else.
    auto copied = [](int s) { return s == S_RULES || (s >= S_COORDINATES && s <= S_TAGS); };
    int section = S_NONE;
    std::string line;
    // The views do not own their characters, so they may be used only while the line's text is
    // alive, within one turn of the loop.
    std::vector<std::string_view> tokens;
    int c;
    while (true) {
        // Lines of at most 254 characters, each with its own line end.
        line.clear();
        while ((c = std::getc(in)) != EOF) {
            line.push_back(static_cast<char>(c));
            if (c == '\n' || line.size() >= LINE_MAX_CHARS) break;
        }
        // A blank line still holds its line feed, so an empty string means the end of the file.
        if (line.empty()) break;
        std::string text = line.substr(0, line.find('\0'));
        // Blank lines and whole-line comments are dropped, even within the copied sections.
        if (tokenize_line(text, tokens) == 0 || tokens[0].starts_with(';')) continue;
        if (tokens[0].starts_with('[')) {
            int code = find_section(tokens[0]);
            if (code == S_END) break;
            // An unknown heading leaves the current section in force, so the lines after it are
            // handled as part of that section.
            if (code < 0) continue;
            section = code;
            if (copied(section)) w.put(format_text("\n%s\n", std::string(tokens[0]).c_str()));
            continue;
        }
        // The text goes out as it was read, with its spacing and its own line end, so none is
        // added.
        if (copied(section)) w.put(text);
    }
}

}  // namespace

int write_input(Project &p, const std::string &file_name) {
    if (!p.flags.open) return ERR_NO_NETWORK;
    // Write beside the target and move it into place only when complete, so a
    // failed write leaves no partial file behind.
    std::string temp = file_name + ".aqXXXXXX";
    // mkstemp replaces the X characters in the string itself, so temp then holds the real name
    // needed for the rename or removal.
    int fd = mkstemp(temp.data());
    if (fd < 0) return ERR_NO_NETWORK;
    // The mask can be read only by setting it, so the second call puts it back at once.
    mode_t mask = umask(0);
    umask(mask);
    // mkstemp makes the file readable by its owner only. This gives it the rights of an ordinarily
    // created file: a mask of 022 gives 0644.
    fchmod(fd, 0666 & ~mask);
    FILE *f = fdopen(fd, "w");
    if (!f) {
        // Without a stream the descriptor still belongs to this function. Once fdopen succeeds,
        // fclose closes both.
        close(fd);
        std::remove(temp.c_str());
        return ERR_NO_NETWORK;
    }
    Writer w(p, f);
    w.put("[TITLE]");
    for (const std::string &t : p.net.title)
        if (!t.empty()) w.put("\n" + title_line(t));
    write_nodes(p, w);
    write_links(p, w);
    write_demands_and_status(p, w);
    write_patterns_curves_controls(p, w);
    write_quality(p, w);
    write_energy_times_options(p, w);
    write_report(p, w);
    // The target has not been touched yet, so this also works when the network is written over the
    // very file it was read from.
    copy_uninterpreted_sections(p, w);
    w.put("\n\n[END]");
    // The order matters: stdio's buffer must reach the system before fsync can put it on disk, and
    // both come before the rename.
    bool ok = !w.failed() && std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    // fclose stands first so that it runs even after an earlier failure. It can also report a
    // write error of its own.
    ok = (std::fclose(f) == 0) && ok;
    // The rename is tried only after a complete write. If either fails, the temporary file is
    // removed and an existing target keeps its old contents.
    if (!ok || std::rename(temp.c_str(), file_name.c_str()) != 0) {
        std::remove(temp.c_str());
        return ERR_NO_NETWORK;
    }
    return 0;
}

}  // namespace aq
