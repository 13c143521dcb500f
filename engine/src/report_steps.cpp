#include "report_steps.h"

#include <string>

#include "project.h"
#include "report.h"
#include "report_hydraulics.h"
#include "text_format.h"

namespace aq {

namespace {

const char *link_id(const Project &p, int link) { return p.net.links[static_cast<size_t>(link)].id.data(); }
const char *node_id(const Project &p, int node) { return p.net.nodes[static_cast<size_t>(node)].id.data(); }

void warn(Project &p, const std::string &text) {
    if (p.rpt_opt.messages) rpt_line(p, text);
}

}  // namespace

void rpt_control_action(Project &p, int link, int control) {
    const ControlRec &c = p.net.controls[static_cast<size_t>(control)];
    const LinkRec &l = p.net.links[static_cast<size_t>(link)];
    std::string clock = clock_text(p.steps.current_time);
    if (c.kind == CK_LOW_LEVEL || c.kind == CK_HI_LEVEL) {
        rpt_line(p, format_text("%7s: %s %s changed by %s %s control", clock.c_str(),
                                link_type_text(l.type), link_id(p, link), node_type_text(p, c.node),
                                node_id(p, c.node)));
    } else {
        rpt_line(p, format_text("%7s: %s %s changed by timer control", clock.c_str(),
                                link_type_text(l.type), link_id(p, link)));
    }
}

int rpt_hyd_warnings(Project &p, int trials, float change) {
    const Network &n = p.net;
    const State &s = p.state;
    const std::string clock = clock_text(p.steps.current_time);
    int code = 0;
    if (trials > p.opt.max_trials && change <= p.opt.accuracy) {
        warn(p, format_text("WARNING: Maximum trials exceeded at %s hrs. System may be unstable.",
                            clock.c_str()));
        code = WARN_UNSTABLE;
    }
    for (int i = 1; i <= n.junction_count; ++i) {
        if (s.node_head[static_cast<size_t>(i)] < n.nodes[static_cast<size_t>(i)].elevation &&
            s.node_demand[static_cast<size_t>(i)] > 0.0f) {
            warn(p, format_text("WARNING: Negative pressures at %s hrs.", clock.c_str()));
            code = WARN_PRESSURES;
            break;
        }
    }
    for (int v = 1; v <= n.valve_count; ++v) {
        int k = n.valves[static_cast<size_t>(v)];
        if (k < 1 || k > n.link_count) continue;
        uint8_t status = s.link_status[static_cast<size_t>(k)];
        if (status == LS_NO_FLOW || status == LS_NO_PRESSURE) {
            warn(p, format_text("WARNING: %s %s %s at %s hrs.", link_type_text(n.links[static_cast<size_t>(k)].type),
                                link_id(p, k), status_text(status), clock.c_str()));
            code = WARN_VALVES;
        }
    }
    for (int j = 1; j <= n.pump_count; ++j) {
        int k = n.pumps[static_cast<size_t>(j)].link;
        if (k < 1 || k > n.link_count) continue;
        uint8_t status = s.link_status[static_cast<size_t>(k)];
        if (status == LS_CLOSED_NO_HEAD || status == LS_OVER_MAX_FLOW) {
            warn(p, format_text("WARNING: Pump %s %s at %s hrs.", link_id(p, k), status_text(status),
                                clock.c_str()));
            code = WARN_PUMPS;
        }
    }
    if (trials > p.opt.max_trials && change > p.opt.accuracy) {
        std::string text = format_text("WARNING: System unbalanced at %s hrs.", clock.c_str());
        if (p.opt.extra_trials == -1) text += " EXECUTION HALTED.";
        warn(p, text);
        code = WARN_UNBALANCED;
    }
    if (code > 0) {
        check_connectivity(p);
        p.flags.warning_flag = code;
    }
    return code;
}

void rpt_status_start(Project &p) {
    ReportState &r = p.report;
    int page = p.rpt_opt.page_size;
    // A heading with fewer than 11 lines left under it starts a new page.
    if (r.report_on && page > 0 && page - r.line_number < 11)
        while (r.line_number < page) rpt_line(p, "");
    rpt_line(p, " ");
    rpt_line(p, "Hydraulic Status:");
    rpt_line(p, std::string(71, '-'));
}

int rpt_write_report(Project &p) {
    if (!p.files.results || !p.flags.output_saved) return ERR_NO_RESULTS;
    return 0;
}

}  // namespace aq
