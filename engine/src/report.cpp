/*
 * Builds the text report line by line and sends it to the report file held in the project. Banner,
 * summary, time stamps and error messages pass through rpt_line, which counts lines and starts new
 * pages; it hands finished text to write_raw, the one place that touches the file. The page and
 * line counters live in the project's report state, and rpt_banner sets their starting values, so
 * it has to run before other lines if paging is to count from the top of page 1.
 */
#include "report.h"

#include <cstdio>
#include <ctime>

#include "errors.h"
#include "project.h"
#include "text_format.h"

namespace aq {

namespace {

// Without an open file the text is dropped silently. A short write only raises write_failed, and
// nothing here clears it, so one failure stays on record while later lines are still tried.
void write_raw(Project &p, std::string_view text) {
    FILE *f = p.report.file;
    if (!f) return;
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size()) p.report.write_failed = true;
}

const char *formula_name(int formula) {
    switch (formula) {
    case DW: return "Darcy-Weisbach";
    case CM: return "Chezy-Manning";
    default: return "Hazen-Williams";
    }
}

// Covers the fields from first to last inclusive, so it relies on the order of the field
// constants. A lower limit at BIG or an upper limit at -BIG counts as not set and gives no line; a
// field with both limits set gives two.
void limit_lines(Project &p, int first, int last) {
    for (int i = first; i <= last; ++i) {
        const FieldRec &f = p.rpt_opt.fields[static_cast<size_t>(i)];
        if (f.lower_limit < BIG)
            rpt_line(p, format_text("       with %s below %-.2f %s", f.name.data(), f.lower_limit,
                                    f.units.data()));
        if (f.upper_limit > -BIG)
            rpt_line(p, format_text("       with %s above %-.2f %s", f.name.data(), f.upper_limit,
                                    f.units.data()));
    }
}

}  // namespace

// Leftover seconds are dropped and hours do not wrap at a day: 5430 gives 1:30 and 90000 gives
// 25:00.
std::string clock_text(int32_t seconds) {
    int32_t hours = seconds / 3600;
    int32_t minutes = (seconds % 3600) / 60;
    return format_text("%01d:%02d", hours, minutes);
}

std::string date_text() {
    static const char *const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // "Www Mmm dd hh:mm:ss yyyy\n" with English names whatever the locale.
    return format_text("%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", days[local.tm_wday % 7], months[local.tm_mon % 12],
                       local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, 1900 + local.tm_year);
}

void rpt_line(Project &p, std::string_view text) {
    ReportState &r = p.report;
    if (!r.file) return;
    // A page size of 0 turns paging off. The test comes before the line is written, so with a page
    // size of 50 and the count at 50 the new line becomes the first one under the next page's
    // heading.
    if (r.report_on && p.rpt_opt.page_size > 0 && r.line_number == p.rpt_opt.page_size) {
        r.page_number++;
        // The heading must go through write_raw: calling rpt_line here, with the count still at
        // the page size, would recurse without end. The title is cut or padded to 60 characters.
        write_raw(p, format_text("\n\f\n  Page %-d    %60.60s\n", r.page_number,
                                 p.net.title[0].c_str()));
        r.line_number = 3;
    }
    // One write per line: the line's lead and its text are put together in a
    // buffer that is kept from line to line.
    thread_local std::string line;
    // The newline leads the text, so a line is ended only by whatever is written after it.
    line.assign("\n  ");
    line.append(text);
    write_raw(p, line);
    r.line_number++;
}

void rpt_banner(Project &p) {
    static const char *const banner[] = {
        "******************************************************************",
        "*                           A Q U O R A                          *",
        "*                   Hydraulic and Water Quality                  *",
        "*                   Analysis for Pipe Networks                   *",
        "*                           Version 2.0                          *",
        "******************************************************************",
    };
    ReportState &r = p.report;
    // The stamp keeps the newline that date_text puts at its end, which closes the page line
    // below.
    r.date_stamp = date_text();
    r.page_number = 1;
    // Set before the banner goes out, so that its six lines and the blank one are counted too,
    // leaving the count at 9 when no page break falls among them.
    r.line_number = 2;
    write_raw(p, "  Page 1                                    " + r.date_stamp);
    for (const char *line : banner) rpt_line(p, line);
    rpt_line(p, "");
}

void rpt_summary(Project &p) {
    const Network &n = p.net;
    const Options &o = p.opt;
    const Units &u = p.units;
    for (const std::string &t : n.title)
        if (!t.empty()) rpt_line(p, format_text("%-.70s", t.c_str()));
    rpt_line(p, " ");
    rpt_line(p, format_text("    Input Data File ................... %s", p.files.input_name.c_str()));
    int reservoirs = 0;
    // Entries start at index 1. Reservoirs share this array and are told apart by an area of
    // exactly 0, so tank_count includes them: 5 entries with 2 reservoirs are reported as 3 tanks.
    for (int i = 1; i <= n.tank_count; ++i)
        if (n.tanks[static_cast<size_t>(i)].area == 0.0f) reservoirs++;
    rpt_line(p, format_text("    Number of Junctions................ %-d", n.junction_count));
    rpt_line(p, format_text("    Number of Reservoirs............... %-d", reservoirs));
    rpt_line(p, format_text("    Number of Tanks ................... %-d", n.tank_count - reservoirs));
    rpt_line(p, format_text("    Number of Pipes ................... %-d", n.pipe_count));
    rpt_line(p, format_text("    Number of Pumps ................... %-d", n.pump_count));
    rpt_line(p, format_text("    Number of Valves .................. %-d", n.valve_count));
    rpt_line(p, format_text("    Headloss Formula .................. %s", formula_name(o.formula)));
    const FieldRec &time_field = p.rpt_opt.fields[F_TIME];
    rpt_line(p, format_text("    Hydraulic Timestep ................ %-.2f %s",
                            o.hyd_step * u.factor[U_TIME], time_field.units.data()));
    rpt_line(p, format_text("    Hydraulic Accuracy ................ %-.6f", o.accuracy));
    rpt_line(p, format_text("    Maximum Trials .................... %-d", o.max_trials));
    // A run of zero duration is reported as having no quality analysis, even when a quality type
    // is chosen.
    bool quality = o.quality_type != QUAL_NONE && o.duration > 0;
    if (!quality)
        rpt_line(p, "    Quality Analysis .................. None");
    else if (o.quality_type == QUAL_CHEM)
        rpt_line(p, format_text("    Quality Analysis .................. %s", o.chem_name.c_str()));
    else if (o.quality_type == QUAL_TRACE)
        rpt_line(p, format_text("    Quality Analysis .................. Trace From Node %s",
                                n.nodes[static_cast<size_t>(o.trace_node)].id.data()));
    else
        rpt_line(p, "    Quality Analysis .................. Age");
    if (quality) {
        rpt_line(p, format_text("    Water Quality Time Step ........... %-.2f min", o.qual_step / 60.0));
        rpt_line(p, format_text("    Water Quality Tolerance ........... %-.2f %s",
                                o.quality_tol * u.factor[U_QUALITY],
                                p.rpt_opt.fields[F_QUALITY].units.data()));
    }
    rpt_line(p, format_text("    Specific Gravity .................. %-.2f", o.specific_gravity));
    // The factor turns the stored value into a ratio: 0.000011 prints as 1.00.
    rpt_line(p, format_text("    Relative Kinematic Viscosity ...... %-.2f", o.viscosity * 90909.0909));
    rpt_line(p, format_text("    Relative Chemical Diffusivity ..... %-.2f",
                            o.diffusivity * 76923076.923));
    rpt_line(p, format_text("    Demand Multiplier ................. %-.2f", o.demand_mult));
    rpt_line(p, format_text("    Total Duration .................... %-.2f %s",
                            o.duration * u.factor[U_TIME], time_field.units.data()));
    if (p.report.report_on) {
        rpt_line(p, "    Reporting Criteria:");
        static const char *const node_modes[] = {"       No Nodes", "       All Nodes",
                                                 "       Selected Nodes"};
        static const char *const link_modes[] = {"       No Links", "       All Links",
                                                 "       Selected Links"};
        // The list mode is used directly as an index, so it must be 0, 1 or 2, in the order of the
        // texts above.
        rpt_line(p, node_modes[p.rpt_opt.node_list]);
        limit_lines(p, F_DEMAND, F_QUALITY);
        rpt_line(p, link_modes[p.rpt_opt.link_list]);
        limit_lines(p, F_DIAM, F_HEADLOSS);
    }
    rpt_line(p, " ");
}

// The format must hold exactly one %s and no other conversion, since the date text is the sole
// argument.
void rpt_time_stamp(Project &p, const char *format) {
    rpt_line(p, format_text(format, date_text().c_str()));
}

void report_error(Project &p, int code) {
    std::string text = report_error_text(code);
    // This code skips both the report file and the messages option, and is flushed so that it
    // shows at once.
    if (code == ERR_SAVE_REPORT) {
        std::fputs(("\n  " + text).c_str(), stdout);
        std::fflush(stdout);
        return;
    }
    // A warning has no text here: its line, with the time, is in the log.
    if (text.empty()) return;
    if (p.report.file && p.rpt_opt.messages) rpt_line(p, text);
}

}  // namespace aq
