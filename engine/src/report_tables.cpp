/*
 * Writes the energy table and, for each saved period, the node and link result tables.
 * rpt_result_tables reads one period at a time into per-field arrays; the table functions then
 * convert, filter and format each object into a row, reusing one text buffer. Before a row is
 * written the page is checked, so that a new page begins with a heading marked as continued.
 * Values are placed by their F_ field number, so the result fields must stay consecutive from
 * F_DEMAND and from F_FLOW.
 */
#include "report_tables.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "errors.h"
#include "project.h"
#include "report.h"
#include "report_hydraulics.h"
#include "results_file.h"
#include "text_format.h"

namespace aq {

namespace {

constexpr int STATUS_RULE = 71;  // dashes under the status heading
constexpr int ENERGY_RULE = 64;  // width of the energy table
constexpr int ID_WIDTH = 15;     // the ID column of the result tables
constexpr int VALUE_WIDTH = 10;  // every value column

using PeriodFields = std::array<std::vector<float>, NODE_RESULT_FIELDS + LINK_RESULT_FIELDS>;

// True when the next line would start a new page.
bool page_full(const Project &p) {
    const ReportState &r = p.report;
    // A page size of zero or less turns paging off.
    return r.file && r.report_on && p.rpt_opt.page_size > 0 && r.line_number == p.rpt_opt.page_size;
}

// Blank lines to the end of the page when too few are left for a table.
void fill_short_page(Project &p) {
    const ReportState &r = p.report;
    const int page = p.rpt_opt.page_size;
    // The loop below ends only because rpt_line advances line_number, so it must not be entered
    // while no report is being written.
    if (!r.file || !r.report_on || page <= 0 || page - r.line_number >= TABLE_MIN_LINES) return;
    while (r.line_number < page) rpt_line(p, "");
}

// Decimals of a field; a negative precision prints none.
int decimals(const FieldRec &f) { return std::max(f.precision, 0); }

struct Column {
    int field;
    std::string name, units;
};

// The enabled fields among first..last; a quality column is headed by the
// chemical's name and units.
std::vector<Column> columns(const Project &p, int first, int last) {
    std::vector<Column> out;
    for (int i = first; i <= last; ++i) {
        const FieldRec &f = p.rpt_opt.fields[static_cast<size_t>(i)];
        if (!f.enabled) continue;
        if (i == F_QUALITY || i == F_LINKQUAL)
            out.push_back({i, p.opt.chem_name, p.opt.chem_units});
        else
            out.push_back({i, f.name.data(), f.units.data()});
    }
    return out;
}

bool any_enabled(const Project &p, int first, int last) {
    for (int i = first; i <= last; ++i)
        if (p.rpt_opt.fields[static_cast<size_t>(i)].enabled) return true;
    return false;
}

std::string results_title(const Project &p, const char *objects, int32_t time) {
    static const char *const statistic_words[] = {"", "AVERAGE", "MINIMUM", "MAXIMUM", "DIFFERENTIAL"};
    const int statistic = p.opt.statistic;
    // A statistic takes the place of the clock time in the title. Without one, the time appears
    // only when the run has a duration. The empty first word stands for STAT_NONE, which this test
    // keeps out.
    if (statistic > STAT_NONE && statistic <= STAT_RANGE)
        return format_text("%s %s Results:", statistic_words[statistic], objects);
    if (p.opt.duration > 0)
        return format_text("%s Results at %s hrs:", objects, clock_text(time).c_str());
    return format_text("%s Results:", objects);
}

void results_header(Project &p, const char *objects, int first, int last, bool continued, int32_t time) {
    std::string title = results_title(p, objects, time);
    if (continued) title += " (continued)";
    const std::vector<Column> cols = columns(p, first, last);
    // Two heading lines grow side by side: the ID column is blank above the field names and holds
    // the object word in the line of units.
    std::string names = format_text("%*s", ID_WIDTH, "");
    std::string units = format_text("%-*s", ID_WIDTH, objects);
    for (const Column &c : cols) {
        names += format_text("%*s", VALUE_WIDTH, c.name.c_str());
        units += format_text("%*s", VALUE_WIDTH, c.units.c_str());
    }
    // One dash more than the columns are wide: four value columns give 15 + 40 + 1 = 56.
    const std::string rule(static_cast<size_t>(ID_WIDTH + VALUE_WIDTH * static_cast<int>(cols.size()) + 1), '-');
    rpt_line(p, title);
    rpt_line(p, rule);
    rpt_line(p, names);
    rpt_line(p, units);
    rpt_line(p, rule);
}

// Only values not above a field's below limit and not below its above
// limit are reported.
bool within_limits(const Project &p, const double *values, int first, int last) {
    for (int i = first; i <= last; ++i) {
        const FieldRec &f = p.rpt_opt.fields[static_cast<size_t>(i)];
        const double v = values[i];
        // lower_limit acts as the greatest value allowed and upper_limit as the least: with 50 and
        // 20 in them, values from 20 to 50 pass and 60 drops the row. Disabled fields are tested
        // too, so a row can be dropped over a column that is not printed.
        if (v > f.lower_limit || v < f.upper_limit) return false;
    }
    return true;
}

// The text of one table row, built in place: its buffer only grows, so
// after the first rows a row costs no allocation and no clearing.
class RowText {
public:
    // Only the length is reset. Old bytes stay in the buffer, and view never reaches past what was
    // written since.
    void clear() { size_ = 0; }
    void text(std::string_view t) { size_ += copy_to(room(t.size()), t); }
    // Pads with blanks up to width but never cuts: a 3-character ID in a column of 15 gets 12
    // blanks, while a longer text pushes the later columns to the right.
    void left(std::string_view t, int width) {
        const size_t w = static_cast<size_t>(std::max(width, 0));
        char *at = room(std::max(w, t.size()));
        size_t n = copy_to(at, t);
        if (n < w) std::memset(at + n, ' ', w - n), n = w;
        size_ += n;
    }
    void right(std::string_view t, int width) {
        const size_t w = static_cast<size_t>(std::max(width, 0));
        char *at = room(std::max(w, t.size()));
        const size_t pad = t.size() < w ? w - t.size() : 0;
        std::memset(at, ' ', pad);
        size_ += pad + copy_to(at + pad, t);
    }
    void fixed(double v, int width, int decimals) {
        // put_fixed is used only up to FIXED_MAX_DECIMALS; a larger precision takes the slower way
        // through a formatted string.
        if (decimals > FIXED_MAX_DECIMALS) {
            text(format_text("%*.*f", width, decimals, v));
            return;
        }
        // Room is reserved before the length is known; put_fixed then writes in place and its
        // result is the number of characters added.
        char *at = room(static_cast<size_t>(std::max(width, 0)) + FIXED_MAX_CHARS);
        size_ += put_fixed(at, v, width, decimals);
    }
    // Points into the buffer, so it must be used before the next write to the row, which may move
    // or overwrite the text.
    std::string_view view() const { return {buffer_.data(), size_}; }

private:
    static size_t copy_to(char *at, std::string_view t) {
        // An empty view may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!t.empty()) std::memcpy(at, t.data(), t.size());
        return t.size();
    }
    // Returns the write position with at least n bytes behind it and leaves size_ alone; the
    // caller adds what it wrote. Growth at least doubles the buffer: with 15 bytes full and 10
    // more wanted, it becomes max(30, 25) = 30. The pointer holds only until the next call.
    char *room(size_t n) {
        if (size_ + n > buffer_.size()) buffer_.resize(std::max(2 * buffer_.size(), size_ + n));
        return buffer_.data() + size_;
    }
    std::string buffer_;
    size_t size_ = 0;
};

// A table row, made in `row`: the ID, then each enabled field of first..last.
void result_row(RowText &row, const Project &p, const char *id, const double *values, int first, int last) {
    row.clear();
    row.left(id, ID_WIDTH);
    for (int i = first; i <= last; ++i) {
        const FieldRec &f = p.rpt_opt.fields[static_cast<size_t>(i)];
        if (!f.enabled) continue;
        if (i == F_STATUS) {
            const double v = values[i];
            // The detailed codes shrink to three words. Everything up to LS_CLOSED prints as
            // closed, an exact LS_ACTIVE as active, and the rest as open, including a value
            // between codes such as 3.5.
            const int word = v <= double{LS_CLOSED} ? LS_CLOSED : v == double{LS_ACTIVE} ? LS_ACTIVE : LS_OPEN;
            row.right(status_text(word), VALUE_WIDTH);
        } else {
            row.fixed(values[i], VALUE_WIDTH, decimals(f));
        }
    }
}

void node_table(Project &p, const PeriodFields &period, int32_t time) {
    const Network &n = p.net;
    const double elevation_factor = p.units.factor[U_ELEV];
    const bool all = p.rpt_opt.node_list == LIST_ALL;
    rpt_table_header(p, TABLE_NODES, false, time);
    double values[F_QUALITY + 1];
    RowText row;
    for (int i = 1; i <= n.node_count; ++i) {
        const NodeRec &node = n.nodes[static_cast<size_t>(i)];
        if (!all && !node.report_flag) continue;
        values[F_ELEV] = node.elevation * elevation_factor;
        // All result fields are copied, enabled or not, because within_limits looks at each of
        // them.
        for (int f = 0; f < NODE_RESULT_FIELDS; ++f)
            values[F_DEMAND + f] = period[static_cast<size_t>(f)][static_cast<size_t>(i)];
        if (!within_limits(p, values, F_ELEV, F_QUALITY)) continue;
        result_row(row, p, node.id.data(), values, F_ELEV, F_QUALITY);
        if (!n.is_junction(i)) {
            row.text("  ");
            row.text(node_type_text(p, i));
        }
        // Checked after the filters and just before the row is written, so a continued heading
        // appears only when a row follows it.
        if (page_full(p)) rpt_table_header(p, TABLE_NODES, true, time);
        rpt_line(p, row.view());
    }
    rpt_line(p, " ");
}

void link_table(Project &p, const PeriodFields &period, int32_t time) {
    const Network &n = p.net;
    const double length_factor = p.units.factor[U_LENGTH];
    const double diameter_factor = p.units.factor[U_DIAM];
    const bool all = p.rpt_opt.link_list == LIST_ALL;
    rpt_table_header(p, TABLE_LINKS, false, time);
    double values[F_FRICTION + 1];
    RowText row;
    for (int k = 1; k <= n.link_count; ++k) {
        const LinkRec &link = n.links[static_cast<size_t>(k)];
        if (!all && !link.report_flag) continue;
        values[F_LENGTH] = link.length * length_factor;
        // A pump's diameter field holds its pump number, not a size.
        values[F_DIAM] = link.type == LT_PUMP ? 0.0 : link.diameter * diameter_factor;
        // In period the link arrays come after the node arrays, hence the offset.
        for (int f = 0; f < LINK_RESULT_FIELDS; ++f)
            values[F_FLOW + f] = period[static_cast<size_t>(NODE_RESULT_FIELDS + f)][static_cast<size_t>(k)];
        // The limits are tested from F_DIAM on, while the row starts at F_LENGTH: a length is
        // printed but takes no part in the filter.
        if (!within_limits(p, values, F_DIAM, F_FRICTION)) continue;
        result_row(row, p, link.id.data(), values, F_LENGTH, F_FRICTION);
        // Check valves and plain pipes carry no type word; pumps and valves with higher codes do.
        if (link.type > LT_PIPE) {
            row.text("  ");
            row.text(link_type_text(link.type));
        }
        if (page_full(p)) rpt_table_header(p, TABLE_LINKS, true, time);
        rpt_line(p, row.view());
    }
    rpt_line(p, " ");
}

}  // namespace

void rpt_table_header(Project &p, ReportTable table, bool continued, int32_t time) {
    // Done before the first heading line, so that a table does not begin at the foot of a page
    // with too little room for it.
    fill_short_page(p);
    rpt_line(p, " ");
    const char *more = continued ? " (continued)" : "";
    switch (table) {
    case TABLE_STATUS:
        rpt_line(p, std::string("Hydraulic Status:") + more);
        rpt_line(p, std::string(STATUS_RULE, '-'));
        break;
    case TABLE_ENERGY:
        rpt_line(p, std::string("Energy Usage:") + more);
        rpt_line(p, std::string(ENERGY_RULE, '-'));
        rpt_line(p, "           Usage   Avg.     Kw-hr      Avg.      Peak      Cost");
        rpt_line(p, format_text("Pump      Factor Effic.     %s        Kw        Kw      /day",
                                p.opt.unit_system == SI ? "  /m3" : "/Mgal"));
        rpt_line(p, std::string(ENERGY_RULE, '-'));
        break;
    case TABLE_NODES: results_header(p, "Node", F_ELEV, F_QUALITY, continued, time); break;
    case TABLE_LINKS: results_header(p, "Link", F_LENGTH, F_FRICTION, continued, time); break;
    }
}

void rpt_energy_table(Project &p) {
    const Network &n = p.net;
    if (n.pump_count <= 0) return;
    rpt_line(p, " ");
    rpt_table_header(p, TABLE_ENERGY, false);
    double total = 0.0;
    for (int j = 1; j <= n.pump_count; ++j) {
        const PumpRec &pump = n.pumps[static_cast<size_t>(j)];
        const std::array<float, 6> &e = pump.energy;
        // A pump whose link number is out of range still gets its row, with a blank ID.
        const char *id = pump.link >= 1 && pump.link <= n.link_count
                             ? n.links[static_cast<size_t>(pump.link)].id.data()
                             : "";
        if (page_full(p)) rpt_table_header(p, TABLE_ENERGY, true);
        rpt_line(p, format_text("%-8s  %6.2f %6.2f %9.2f %9.2f %9.2f %9.2f", id, e[0], e[1], e[2], e[3], e[4],
                                e[5]));
        // The six values follow the order of the heading's columns, so the last is the cost per
        // day, the only one that is totalled.
        total += e[5];
    }
    // One charge for the whole system, added after the pump rows: pump costs of 12.50 and a charge
    // of 3.00 give a total of 15.50.
    const double charge = p.steps.demand_cost;
    rpt_line(p, std::string(ENERGY_RULE, '-'));
    rpt_line(p, format_text("%38s Demand Charge: %9.2f", "", charge));
    rpt_line(p, format_text("%38s Total Cost:    %9.2f", "", total + charge));
    rpt_line(p, " ");
}

int rpt_result_tables(Project &p) {
    if (!p.files.results) return ERR_NO_RESULTS;
    const bool nodes = p.rpt_opt.node_list != LIST_NONE && any_enabled(p, F_ELEV, F_QUALITY);
    const bool links = p.rpt_opt.link_list != LIST_NONE && any_enabled(p, F_LENGTH, F_FRICTION);
    // Leaves before any period is read when neither table would be printed.
    if (!nodes && !links) return 0;
    PeriodFields period;
    const int periods = p.qual.out.period_count;
    // The first period stands at report_start, and each later one is a report_step further: with
    // 3600 and 1800, period 3 is at 7200. The sum is kept in 64 bits and capped at INT32_MAX for
    // the clock, so a long run cannot overflow it.
    int64_t time = p.opt.report_start;
    for (int t = 1; t <= periods; ++t) {
        int code = out_read_period(p, t, period);
        // A read error ends the report here; the tables of earlier periods have already been
        // written.
        if (code) return code;
        const int32_t clock = static_cast<int32_t>(std::min<int64_t>(time, INT32_MAX));
        if (nodes) node_table(p, period, clock);
        if (links) link_table(p, period, clock);
        time += p.opt.report_step;
    }
    return 0;
}

}  // namespace aq
