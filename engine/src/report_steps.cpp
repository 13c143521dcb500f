#include "report_steps.h"

#include <cstdio>
#include <string>

#include "errors.h"
#include "hydraulic_solver.h"
#include "project.h"
#include "report.h"
#include "report_hydraulics.h"
#include "report_tables.h"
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
    // Every junction: also one with an emitter or without a demand.
    for (int i = 1; i <= n.junction_count; ++i) {
        if (s.node_head[static_cast<size_t>(i)] < n.nodes[static_cast<size_t>(i)].elevation) {
            warn(p, format_text("WARNING: Negative pressures at %s hrs.", clock.c_str()));
            code = WARN_PRESSURES;
            break;
        }
    }
    // Under pressure-driven demands a junction short of its required
    // pressure delivers less than it was asked for: a result, not a fault of
    // the run, so the line sets no warning code.
    if (p.opt.demand_model == DM_PDA) {
        int deficient = deficient_junctions(p);
        if (deficient == 1)
            warn(p, format_text("WARNING: 1 junction deficient at %s hrs.", clock.c_str()));
        else if (deficient > 1)
            warn(p, format_text("WARNING: %d junctions deficient at %s hrs.", deficient, clock.c_str()));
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

void rpt_status_start(Project &p) { rpt_table_header(p, TABLE_STATUS, false); }

namespace {

// Console line, energy table (when asked for) and result tables, written to
// the report file now in use.
int write_tables(Project &p, const std::string &file_name) {
    console_text("\n  o Writing output report to " + file_name);
    if (p.rpt_opt.energy) rpt_energy_table(p);
    return rpt_result_tables(p);
}

// Pushes buffered lines out so that a failed write shows now.
void flush_report(Project &p) {
    FILE *f = p.report.file;
    if (f && (std::fflush(f) != 0 || std::ferror(f))) p.report.write_failed = true;
}

// A secondary report file may not replace a file of the project: the input,
// the report itself, the results or a named hydraulics file.
bool names_a_project_file(const Project &p, const std::string &name) {
    const Files &f = p.files;
    if (same_file_name(name, f.input_name) || same_file_name(name, f.report_name)) return true;
    if (!f.results_name.empty() && same_file_name(name, f.results_name)) return true;
    return p.opt.hyd_file_mode != HYD_SCRATCH && same_file_name(name, p.opt.hyd_file_name);
}

// The tables in the secondary report file, which gets its own banner and
// summary; the primary file and its page counters are restored afterwards.
int write_secondary(Project &p, const std::string &file_name) {
    FILE *f = std::fopen(file_name.c_str(), "wt");
    if (!f) return ERR_OPEN_REPORT;
    ReportState &r = p.report;
    ReportState primary = r;
    r.file = f;
    r.to_stdout = false;
    r.report_on = true;
    rpt_banner(p);
    if (p.rpt_opt.summary) rpt_summary(p);
    int code = write_tables(p, file_name);
    bool failed = r.write_failed || std::fflush(f) != 0 || std::ferror(f);
    if (std::fclose(f) != 0) failed = true;
    r = primary;
    if (failed) r.write_failed = true;
    return code;
}

}  // namespace

int rpt_write_report(Project &p) {
    ReportState &r = p.report;
    const std::string &secondary = p.rpt_opt.file_name;
    const std::string &primary = p.files.report_name;
    r.write_failed = false;
    int code = 0;
    if (secondary.empty() || names_a_project_file(p, secondary)) {
        if (r.report_on && r.file) {
            code = write_tables(p, primary);
            flush_report(p);
        }
    } else {
        code = write_secondary(p, secondary);
    }
    if (!r.write_failed) return code;
    // The caller reports the code it gets; a failed write that comes with
    // another error is reported here.
    if (code == 0) return ERR_SAVE_REPORT;
    report_error(p, ERR_SAVE_REPORT);
    return code;
}

}  // namespace aq
