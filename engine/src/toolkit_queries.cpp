// The toolkit's query and update functions on the open network.
#include <cmath>
#include <cstring>

#include "aquora2.h"
#include "errors.h"
#include "input_writer.h"
#include "project.h"
#include "report.h"
#include "report_steps.h"
#include "text_format.h"
#include "toolkit_values.h"

using namespace aq;

namespace {

// The caller's buffer needs ID_MAX + 1 characters: a longer id is cut to its first ID_MAX and the
// terminator then lands at out[ID_MAX]. A null buffer is accepted and nothing is written.
void copy_id(char *out, std::string_view id) {
    if (!out) return;
    size_t n = std::min(id.size(), static_cast<size_t>(ID_MAX));
    std::memcpy(out, id.data(), n);
    out[n] = '\0';
}

// Indices count from 1 and are used directly as array positions, so slot 0 is never a valid object
// and no caller subtracts one. This check must come before each array access.
bool valid_node(const Project &p, int index) { return index >= 1 && index <= p.net.node_count; }
bool valid_link(const Project &p, int index) { return index >= 1 && index <= p.net.link_count; }
// Both the count and the vector's real size must admit the index. With a count of 3 the vector
// needs 4 entries, slot 0 included, before index 3 passes.
bool valid_pattern(const Project &p, int index) {
    return index >= 1 && index <= p.net.pattern_count &&
           static_cast<size_t>(index) < p.net.patterns.size();
}


}  // namespace

extern "C" {

int AQversion(int *version) {
    if (version) *version = 20008;
    return 0;
}

// The output is set to 0 before the open check, so a caller that ignores the returned code reads 0
// and not an old value. An unknown kind leaves it at 0 too.
int AQobjcount(int kind, int *count) {
    Project &p = the_project();
    if (count) *count = 0;
    if (!p.flags.open) return ERR_NO_NETWORK;
    int n = 0;
    switch (kind) {
    case cntNodes: n = p.net.node_count; break;
    case cntTanks: n = p.net.tank_count; break;
    case cntLinks: n = p.net.link_count; break;
    case cntPatterns: n = p.net.pattern_count; break;
    case cntCurves: n = p.net.curve_count; break;
    case cntControls: n = p.net.control_count; break;
    default: return ERR_PARAM_CODE;
    }
    if (count) *count = n;
    return 0;
}

int AQflowunitcode(int *code) {
    Project &p = the_project();
    // Here -1, not 0, marks that there is no answer.
    if (code) *code = -1;
    if (!p.flags.open) return ERR_NO_NETWORK;
    if (code) *code = p.opt.flow_units;
    return 0;
}

int AQqualkind(int *kind, int *trace_node) {
    Project &p = the_project();
    if (kind) *kind = 0;
    if (trace_node) *trace_node = 0;
    if (!p.flags.open) return ERR_NO_NETWORK;
    if (kind) *kind = p.opt.quality_type;
    // The node is given only while the quality type is a trace. For other types the output keeps
    // the 0 set above, even if the options still hold a node from earlier.
    if (trace_node && p.opt.quality_type == QUAL_TRACE) *trace_node = p.opt.trace_node;
    return 0;
}

// Values are handed out in the caller's units, from options that may be stored in another form.
// The result is built in a local and copied out only once the code is known to be valid.
int AQoptionvalue(int code, float *value) {
    Project &p = the_project();
    if (value) *value = 0.0f;
    if (!p.flags.open) return ERR_NO_NETWORK;
    float v = 0.0f;
    switch (code) {
    case opTrials: v = static_cast<float>(p.opt.max_trials); break;
    case opAccuracy: v = p.opt.accuracy; break;
    // The tolerance is stored in internal units, so the quality factor brings it back to the
    // user's.
    case opTolerance: v = static_cast<float>(p.opt.quality_tol * p.units.factor[U_QUALITY]); break;
    case opEmitterExpon:
        // The options hold the inverse of the exponent: a stored 2.0 is reported as 0.5. A stored
        // 0 gives 0 and avoids a division by zero.
        v = p.opt.emitter_expon_inv > 0.0f ? 1.0f / p.opt.emitter_expon_inv : 0.0f;
        break;
    case opDemandMult: v = p.opt.demand_mult; break;
    case opDemandModel:
    case opMinPressure:
    case opReqPressure:
    case opPressureExpon: v = demand_option_value(p, code); break;
    default: return ERR_PARAM_CODE;
    }
    if (value) *value = v;
    return 0;
}

// Only the open check is made here. The code and the value go as they are to set_option_value,
// whose result is returned unchanged.
int AQputoption(int code, float value) {
    Project &p = the_project();
    if (!p.flags.open) return ERR_NO_NETWORK;
    return set_option_value(p, code, value);
}

int AQtimevalue(int code, int *value) {
    Project &p = the_project();
    if (value) *value = 0;
    if (!p.flags.open) return ERR_NO_NETWORK;
    const Options &o = p.opt;
    int v = 0;
    switch (code) {
    case tpDuration: v = o.duration; break;
    case tpHydStep: v = o.hyd_step; break;
    case tpQualStep: v = o.qual_step; break;
    case tpPatternStep: v = o.pattern_step; break;
    case tpPatternStart: v = o.pattern_start; break;
    case tpReportStep: v = o.report_step; break;
    case tpReportStart: v = o.report_start; break;
    // No rule step is kept in the options, so this code is accepted and answers 0 instead of an
    // error.
    case tpRuleStep: v = 0; break;
    case tpStatistic: v = o.statistic; break;
    // The one value here that comes from the quality output and not from the options.
    case tpPeriods: v = p.qual.out.period_count; break;
    default: return ERR_PARAM_CODE;
    }
    if (value) *value = v;
    return 0;
}

int AQputtimevalue(int code, int value) {
    Project &p = the_project();
    if (!p.flags.open) return ERR_NO_NETWORK;
    return set_time_value(p, code, value);
}

// Reports a control in the user's units. All five outputs are cleared first and each may be null,
// so a caller can ask for only the parts it needs.
int AQcontrolinfo(int index, int *kind, int *link, float *setting, int *node, float *level) {
    Project &p = the_project();
    if (kind) *kind = 0;
    if (link) *link = 0;
    if (setting) *setting = 0.0f;
    if (node) *node = 0;
    if (level) *level = 0.0f;
    if (!p.flags.open) return ERR_NO_NETWORK;
    if (index < 1 || index > p.net.control_count) return ERR_UNDEF_CONTROL;
    const ControlRec &c = p.net.controls[static_cast<size_t>(index)];
    if (kind) *kind = c.kind;
    if (link) *link = c.link;
    if (node) *node = c.node;
    float s = c.setting;
    // NO_VALUE means the control sets a status and not a number. It is reported as 1 for open and
    // 0 for closed, and must skip the unit conversion below, which would scale that flag.
    if (s == NO_VALUE) {
        s = is_open(c.status) ? 1.0f : 0.0f;
    } else if (c.link > 0) {
        // What the setting measures depends on the link: a pressure for PRV, PSV and PBV, a flow
        // for FCV. For other link types the number goes out as stored.
        uint8_t type = p.net.links[static_cast<size_t>(c.link)].type;
        if (type == LT_PRV || type == LT_PSV || type == LT_PBV)
            s = static_cast<float>(s * p.units.factor[U_PRESSURE]);
        else if (type == LT_FCV)
            s = static_cast<float>(s * p.units.factor[U_FLOW]);
    }
    if (setting) *setting = s;
    float lv = 0.0f;
    // Level has two meanings: for the two time-driven kinds it is the stored time, otherwise it is
    // a height at the control's node. A control with neither reports 0.
    if (c.kind == CK_TIMER || c.kind == CK_TIME_OF_DAY) {
        lv = static_cast<float>(c.time);
    } else if (c.node > 0) {
        float elev = p.net.nodes[static_cast<size_t>(c.node)].elevation;
        // The stored grade is absolute, so the node's elevation is taken off before scaling. A
        // junction's level is given as a pressure, a tank's as a height: grade 120 at elevation
        // 100 leaves 20, times the factor that applies.
        double factor = p.net.is_junction(c.node) ? p.units.factor[U_PRESSURE] : p.units.factor[U_ELEV];
        lv = static_cast<float>((c.grade - elev) * factor);
    }
    if (level) *level = lv;
    return 0;
}

// The index is not checked here, unlike in AQcontrolinfo; it goes to set_control with the other
// arguments.
int AQputcontrol(int index, int kind, int link, float setting, int node, float level) {
    Project &p = the_project();
    if (!p.flags.open) return ERR_NO_NETWORK;
    return set_control(p, index, kind, link, setting, node, level);
}

int AQnodepos(const char *id, int *index) {
    Project &p = the_project();
    if (index) *index = 0;
    if (!p.flags.open) return ERR_NO_NETWORK;
    // A null id is looked up as empty text. find_node gives 0 when there is no match, which cannot
    // clash with a real node as indices start at 1.
    int i = find_node(p, id ? id : "");
    if (i == 0) return ERR_UNDEF_NODE;
    if (index) *index = i;
    return 0;
}

int AQnodename(int index, char *id) {
    Project &p = the_project();
    // Emptied before the checks, so the caller holds a terminated string even when the call fails.
    if (id) id[0] = '\0';
    if (!p.flags.open) return ERR_NO_NETWORK;
    if (!valid_node(p, index)) return ERR_UNDEF_NODE;
    copy_id(id, id_view(p.net.nodes[static_cast<size_t>(index)].id));
    return 0;
}

int AQnodekind(int index, int *kind) {
    Project &p = the_project();
    if (kind) *kind = -1;
    if (!p.flags.open) return ERR_NO_NETWORK;
    if (!valid_node(p, index)) return ERR_UNDEF_NODE;
    int k = nkJunction;
    // Nodes that are not junctions have a record in the tanks array, reached through tank_of. A
    // reservoir is such a record with an area of exactly 0, so changing a tank's area to 0 changes
    // the kind reported here.
    if (!p.net.is_junction(index))
        k = p.net.tanks[static_cast<size_t>(p.net.tank_of(index))].area == 0.0f ? nkReservoir : nkTank;
    if (kind) *kind = k;
    return 0;
}

int AQnodevalue(int index, int code, float *value) {
    Project &p = the_project();
    if (value) *value = 0.0f;
    if (!p.flags.open) return ERR_NO_NETWORK;
    if (!valid_node(p, index)) return ERR_UNDEF_NODE;
    float v = 0.0f;
    int err = get_node_value(p, index, code, v);
    // The value is copied out only on success. When get_node_value refuses the code, the caller
    // sees the 0 set above, whatever was left in v.
    if (value && err == 0) *value = v;
    return err;
}

int AQputnodevalue(int index, int code, float value) {
    Project &p = the_project();
    if (!p.flags.open) return ERR_NO_NETWORK;
    if (!valid_node(p, index)) return ERR_UNDEF_NODE;
    // The node index is checked by this point; judging the code and the value is left to
    // set_node_value.
    return set_node_value(p, index, code, value);
}

int AQlinkpos(const char *id, int *index) {
    Project &p = the_project();
    if (index) *index = 0;
    if (!p.flags.open) return ERR_NO_NETWORK;
    int i = find_link(p, id ? id : "");
    if (i == 0) return ERR_UNDEF_LINK;
    if (index) *index = i;
    return 0;
}

int AQlinkname(int index, char *id) {
    Project &p = the_project();
    if (id) id[0] = '\0';
    if (!p.flags.open) return ERR_NO_NETWORK;
    if (!valid_link(p, index)) return ERR_UNDEF_LINK;
    copy_id(id, id_view(p.net.links[static_cast<size_t>(index)].id));
    return 0;
}

int AQlinkkind(int index, int *kind) {
    Project &p = the_project();
    if (kind) *kind = -1;
    if (!p.flags.open) return ERR_NO_NETWORK;
    if (!valid_link(p, index)) return ERR_UNDEF_LINK;
    // The stored link type is itself the public code, with no mapping between them, so renumbering
    // the types would change what callers receive.
    if (kind) *kind = p.net.links[static_cast<size_t>(index)].type;
    return 0;
}

int AQlinkends(int index, int *start_node, int *end_node) {
    Project &p = the_project();
    if (start_node) *start_node = 0;
    if (end_node) *end_node = 0;
    if (!p.flags.open) return ERR_NO_NETWORK;
    if (!valid_link(p, index)) return ERR_UNDEF_LINK;
    const LinkRec &l = p.net.links[static_cast<size_t>(index)];
    if (start_node) *start_node = l.start_node;
    if (end_node) *end_node = l.end_node;
    return 0;
}

int AQlinkvalue(int index, int code, float *value) {
    Project &p = the_project();
    if (value) *value = 0.0f;
    if (!p.flags.open) return ERR_NO_NETWORK;
    if (!valid_link(p, index)) return ERR_UNDEF_LINK;
    float v = 0.0f;
    // Works as in AQnodevalue: an error code leaves the caller's value at 0.
    int err = get_link_value(p, index, code, v);
    if (value && err == 0) *value = v;
    return err;
}

int AQputlinkvalue(int index, int code, float value) {
    Project &p = the_project();
    if (!p.flags.open) return ERR_NO_NETWORK;
    if (!valid_link(p, index)) return ERR_UNDEF_LINK;
    return set_link_value(p, index, code, value);
}

int AQpatternpos(const char *id, int *index) {
    Project &p = the_project();
    if (index) *index = 0;
    if (!p.flags.open) return ERR_NO_NETWORK;
    std::string_view want = id ? id : "";
    // A linear search from slot 1, bounded as in valid_pattern. The first match wins, and the
    // comparison is exact, so letter case counts.
    for (int i = 1; i <= p.net.pattern_count && static_cast<size_t>(i) < p.net.patterns.size(); ++i) {
        if (id_view(p.net.patterns[static_cast<size_t>(i)].id) == want) {
            if (index) *index = i;
            return 0;
        }
    }
    return ERR_UNDEF_PATTERN;
}

int AQpatternname(int index, char *id) {
    Project &p = the_project();
    if (id) id[0] = '\0';
    if (!p.flags.open) return ERR_NO_NETWORK;
    if (!valid_pattern(p, index)) return ERR_UNDEF_PATTERN;
    copy_id(id, id_view(p.net.patterns[static_cast<size_t>(index)].id));
    return 0;
}

// Unlike the queries above, this one does not clear its output first: on an error the size keeps
// its old value, so the caller must look at the returned code.
int AQpatternsize(int index, int *size) {
    Project &p = the_project();
    if (!p.flags.open) return ERR_NO_NETWORK;
    if (!valid_pattern(p, index)) return ERR_UNDEF_PATTERN;
    if (size) *size = static_cast<int>(p.net.patterns[static_cast<size_t>(index)].factors.size());
    return 0;
}

int AQpatternfactor(int index, int period, float *value) {
    Project &p = the_project();
    if (!p.flags.open) return ERR_NO_NETWORK;
    if (!valid_pattern(p, index)) return ERR_UNDEF_PATTERN;
    const auto &factors = p.net.patterns[static_cast<size_t>(index)].factors;
    // Periods count from 1 while the vector starts at 0. With 24 factors, period 1 reads
    // factors[0] and period 24 reads factors[23]; period 25 is an error and does not wrap round to
    // the start. The output is left untouched on errors.
    if (period < 1 || static_cast<size_t>(period) > factors.size()) return ERR_PARAM_CODE;
    if (value) *value = factors[static_cast<size_t>(period - 1)];
    return 0;
}

int AQputpattern(int index, const float *factors, int count) {
    Project &p = the_project();
    if (!p.flags.open) return ERR_NO_NETWORK;
    return set_pattern(p, index, factors, count);
}

// Changes one factor in place and never lengthens the pattern; AQputpattern is the call that takes
// a whole new set of factors.
int AQputpatternfactor(int index, int period, float value) {
    Project &p = the_project();
    if (!p.flags.open) return ERR_NO_NETWORK;
    if (!valid_pattern(p, index)) return ERR_UNDEF_PATTERN;
    auto &factors = p.net.patterns[static_cast<size_t>(index)].factors;
    if (period < 1 || static_cast<size_t>(period) > factors.size()) return ERR_PARAM_CODE;
    factors[static_cast<size_t>(period - 1)] = value;
    return 0;
}

int AQputqualkind(int kind, const char *chem_name, const char *chem_units, const char *trace_node) {
    Project &p = the_project();
    if (!p.flags.open) return ERR_NO_NETWORK;
    // Null texts become empty ones, so callers may pass null for the arguments their quality kind
    // does not use.
    return set_quality_kind(p, kind, chem_name ? chem_name : "", chem_units ? chem_units : "",
                            trace_node ? trace_node : "");
}

// The level is a setting of the project's report options and needs no open network. Values outside
// 0 to 2 are refused and leave the old level in place.
int AQstatuslevel(int level) {
    if (level < 0 || level > 2) return ERR_NUMERIC;
    the_project().rpt_opt.status_level = level;
    return 0;
}

int AQreportoption(const char *line) {
    // Held before any work, so numbers in the line are read with a "." whatever the program's
    // locale. The destructor restores the thread's earlier locale on every return path.
    CLocaleScope locale;
    Project &p = the_project();
    if (!p.flags.open) return ERR_NO_NETWORK;
    return apply_report_option(p, line ? line : "");
}

int AQclearreportopts(void) {
    Project &p = the_project();
    if (!p.flags.open) return ERR_NO_NETWORK;
    clear_report_options(p);
    return 0;
}

int AQreportline(const char *line) {
    CLocaleScope locale;
    Project &p = the_project();
    if (!p.flags.open) return ERR_NO_NETWORK;
    rpt_line(p, line ? line : "");
    return 0;
}

int AQwritereport(void) {
    CLocaleScope locale;
    Project &p = the_project();
    if (!p.flags.open) return ERR_NO_NETWORK;
    // A report needs saved results, so an open network alone is not enough.
    if (!p.flags.output_saved) return ERR_NO_RESULTS;
    int code = rpt_write_report(p);
    // A failure is passed to report_error as well as returned to the caller.
    if (code) report_error(p, code);
    return code;
}

int AQerrortext(int code, char *text, int max_length) {
    std::string t = error_text(code);
    if (text && max_length > 0) {
        size_t n = std::min(t.size(), static_cast<size_t>(max_length));
        std::memcpy(text, t.data(), n);
        text[n] = '\0';
    }
    // A code without a text is reported as an error, though the caller's buffer has already been
    // given an empty string. With a null buffer the call just tests whether a code has a text.
    return t.empty() ? ERR_PARAM_CODE : 0;
}

int AQwriteinput(const char *file_name) {
    CLocaleScope locale;
    return write_input(the_project(), file_name ? file_name : "");
}
// The appending functions work on a network between AQopen and AQopenH: the
// solvers' structures are built when they open and know nothing of objects
// added later.
int AQaddreservoir(const char *id, float elevation, int *index) {
    Project &p = the_project();
    if (index) *index = 0;
    if (!p.flags.open) return ERR_NO_NETWORK;
    // Either solver being open blocks the change, and both cases return the same code.
    if (p.flags.hyd_open || p.flags.qual_open) return ERR_HYD_FILE_ACTIVE;
    int i = 0;
    int code = add_reservoir(p, id ? id : "", elevation, i);
    // The new index is passed on only on success; otherwise the caller's index stays 0.
    if (code == 0 && index) *index = i;
    return code;
}

// Gives back no index, unlike AQaddreservoir. The end nodes are not checked here but handed to
// add_pipe with the rest.
int AQaddpipe(const char *id, int start_node, int end_node, float minor_loss, float diameter,
              float roughness) {
    Project &p = the_project();
    if (!p.flags.open) return ERR_NO_NETWORK;
    if (p.flags.hyd_open || p.flags.qual_open) return ERR_HYD_FILE_ACTIVE;
    return add_pipe(p, id ? id : "", start_node, end_node, minor_loss, diameter, roughness);
}

int AQsetdaypattern(const char *id) {
    Project &p = the_project();
    if (!p.flags.open) return ERR_NO_NETWORK;
    // The same restriction as for the appending calls: the pattern can be set only while both
    // solvers are closed.
    if (p.flags.hyd_open || p.flags.qual_open) return ERR_HYD_FILE_ACTIVE;
    return set_day_pattern(p, id ? id : "");
}

}  // extern "C"
