// The toolkit's query and update functions on the open network.
#include <cmath>
#include <cstring>

#include "aquora2.h"
#include "errors.h"
#include "project.h"
#include "report.h"
#include "text_format.h"

using namespace aq;

namespace {

void copy_id(char *out, std::string_view id) {
    if (!out) return;
    size_t n = std::min(id.size(), static_cast<size_t>(ID_MAX));
    std::memcpy(out, id.data(), n);
    out[n] = '\0';
}

bool valid_node(const Project &p, int index) { return index >= 1 && index <= p.net.node_count; }
bool valid_link(const Project &p, int index) { return index >= 1 && index <= p.net.link_count; }
bool valid_pattern(const Project &p, int index) {
    return index >= 1 && index <= p.net.pattern_count &&
           static_cast<size_t>(index) < p.net.patterns.size();
}

// The query and update functions whose machinery is not built yet check the
// open project and refuse the call.
int not_available(const Project &p) { return p.flags.open ? ERR_PARAM_CODE : ERR_NO_NETWORK; }

}  // namespace

extern "C" {

int AQversion(int *version) {
    if (version) *version = 20008;
    return 0;
}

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
    if (trace_node && p.opt.quality_type == QUAL_TRACE) *trace_node = p.opt.trace_node;
    return 0;
}

int AQoptionvalue(int code, float *value) {
    Project &p = the_project();
    if (value) *value = 0.0f;
    if (!p.flags.open) return ERR_NO_NETWORK;
    float v = 0.0f;
    switch (code) {
    case opTrials: v = static_cast<float>(p.opt.max_trials); break;
    case opAccuracy: v = p.opt.accuracy; break;
    case opTolerance: v = static_cast<float>(p.opt.quality_tol * p.units.factor[U_QUALITY]); break;
    case opEmitterExpon:
        v = p.opt.emitter_expon_inv > 0.0f ? 1.0f / p.opt.emitter_expon_inv : 0.0f;
        break;
    case opDemandMult: v = p.opt.demand_mult; break;
    default: return ERR_PARAM_CODE;
    }
    if (value) *value = v;
    return 0;
}

int AQputoption(int, float) { return not_available(the_project()); }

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
    case tpRuleStep: v = 0; break;
    case tpStatistic: v = o.statistic; break;
    case tpPeriods: v = 0; break;
    default: return ERR_PARAM_CODE;
    }
    if (value) *value = v;
    return 0;
}

int AQputtimevalue(int, int) { return not_available(the_project()); }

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
    if (s == NO_VALUE) {
        s = is_open(c.status) ? 1.0f : 0.0f;
    } else if (c.link > 0) {
        uint8_t type = p.net.links[static_cast<size_t>(c.link)].type;
        if (type == LT_PRV || type == LT_PSV || type == LT_PBV)
            s = static_cast<float>(s * p.units.factor[U_PRESSURE]);
        else if (type == LT_FCV)
            s = static_cast<float>(s * p.units.factor[U_FLOW]);
    }
    if (setting) *setting = s;
    float lv = 0.0f;
    if (c.kind == CK_TIMER || c.kind == CK_TIME_OF_DAY) {
        lv = static_cast<float>(c.time);
    } else if (c.node > 0) {
        float elev = p.net.nodes[static_cast<size_t>(c.node)].elevation;
        double factor = p.net.is_junction(c.node) ? p.units.factor[U_PRESSURE] : p.units.factor[U_ELEV];
        lv = static_cast<float>((c.grade - elev) * factor);
    }
    if (level) *level = lv;
    return 0;
}

int AQputcontrol(int, int, int, float, int, float) { return not_available(the_project()); }

int AQnodepos(const char *id, int *index) {
    Project &p = the_project();
    if (index) *index = 0;
    if (!p.flags.open) return ERR_NO_NETWORK;
    int i = find_node(p, id ? id : "");
    if (i == 0) return ERR_UNDEF_NODE;
    if (index) *index = i;
    return 0;
}

int AQnodename(int index, char *id) {
    Project &p = the_project();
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
    if (!p.net.is_junction(index))
        k = p.net.tanks[static_cast<size_t>(p.net.tank_of(index))].area == 0.0f ? nkReservoir : nkTank;
    if (kind) *kind = k;
    return 0;
}

int AQnodevalue(int index, int, float *value) {
    Project &p = the_project();
    if (value) *value = 0.0f;
    if (!p.flags.open) return ERR_NO_NETWORK;
    if (!valid_node(p, index)) return ERR_UNDEF_NODE;
    return ERR_PARAM_CODE;
}

int AQputnodevalue(int index, int, float) {
    Project &p = the_project();
    if (!p.flags.open) return ERR_NO_NETWORK;
    if (!valid_node(p, index)) return ERR_UNDEF_NODE;
    return ERR_PARAM_CODE;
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

int AQlinkvalue(int index, int, float *value) {
    Project &p = the_project();
    if (value) *value = 0.0f;
    if (!p.flags.open) return ERR_NO_NETWORK;
    if (!valid_link(p, index)) return ERR_UNDEF_LINK;
    return ERR_PARAM_CODE;
}

int AQputlinkvalue(int index, int, float) {
    Project &p = the_project();
    if (!p.flags.open) return ERR_NO_NETWORK;
    if (!valid_link(p, index)) return ERR_UNDEF_LINK;
    return ERR_PARAM_CODE;
}

int AQpatternpos(const char *id, int *index) {
    Project &p = the_project();
    if (index) *index = 0;
    if (!p.flags.open) return ERR_NO_NETWORK;
    std::string_view want = id ? id : "";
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
    if (period < 1 || static_cast<size_t>(period) > factors.size()) return ERR_PARAM_CODE;
    if (value) *value = factors[static_cast<size_t>(period - 1)];
    return 0;
}

int AQputpattern(int, const float *, int) { return not_available(the_project()); }
int AQputpatternfactor(int, int, float) { return not_available(the_project()); }
int AQputqualkind(int, const char *, const char *, const char *) {
    return not_available(the_project());
}

int AQstatuslevel(int level) {
    if (level < 0 || level > 2) return ERR_NUMERIC;
    the_project().rpt_opt.status_level = level;
    return 0;
}

int AQreportoption(const char *) { return not_available(the_project()); }
int AQclearreportopts(void) { return not_available(the_project()); }

int AQreportline(const char *line) {
    CLocaleScope locale;
    Project &p = the_project();
    if (!p.flags.open) return ERR_NO_NETWORK;
    rpt_line(p, line ? line : "");
    return 0;
}

int AQwritereport(void) {
    Project &p = the_project();
    if (!p.flags.open) return ERR_NO_NETWORK;
    if (!p.flags.output_saved) return ERR_NO_RESULTS;
    return ERR_NO_RESULTS;
}

int AQerrortext(int code, char *text, int max_length) {
    std::string t = error_text(code);
    if (text && max_length > 0) {
        size_t n = std::min(t.size(), static_cast<size_t>(max_length));
        std::memcpy(text, t.data(), n);
        text[n] = '\0';
    }
    return t.empty() ? ERR_PARAM_CODE : 0;
}

int AQwriteinput(const char *) { return not_available(the_project()); }
int AQaddreservoir(const char *, float, int *index) {
    if (index) *index = 0;
    return not_available(the_project());
}
int AQaddpipe(const char *, int, int, float, float, float) { return not_available(the_project()); }
int AQsetdaypattern(const char *) { return not_available(the_project()); }

}  // extern "C"
