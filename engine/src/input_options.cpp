/*
 * Turns tokenized lines of the option, time, report, energy and reaction sections into project
 * settings, then completes them and converts the network to feet, cubic feet per second and
 * seconds. set_defaults supplies the starting values, and the parsers overwrite them line by line,
 * still in the user's units, returning 0 or an error code. The later steps build on each other:
 * fit_pump_curves and check_demand_model need user units, adjust_data settles the unit system and
 * fills gaps, init_units derives factors from that, and convert_units applies them in place. Long
 * loops in adjust_data and convert_units are split over helper threads when given.
 */
#include "input_options.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "errors.h"
#include "hydraulic_solver.h"
#include "input_frame.h"
#include "input_sections.h"
#include "project.h"
#include "report.h"
#include "text_format.h"

namespace aq {

namespace {

// Runs f(first, last) over the rows 1 .. count: in pieces on the helpers
// when there are some, else at once.
template <class F>
void in_ranges(InputWorkers *workers, int count, F f) {
    // Leaves early for an empty table, and keeps a negative count from turning into a huge size_t
    // below.
    if (count < 1) return;
    if (!workers) {
        f(1, count);
        return;
    }
    // Pieces are half-open and counted from 0, while f takes inclusive rows counted from 1: with
    // 10 rows, the piece 0 to 5 becomes rows 1 to 5 and the piece 5 to 10 becomes rows 6 to 10.
    // Pieces may run at the same time, so f must write nothing that another range also touches.
    workers->for_pieces(static_cast<size_t>(count), [&](size_t begin, size_t end) {
        f(static_cast<int>(begin) + 1, static_cast<int>(end));
    });
}

// Longer file names are cut to this many characters by cut() instead of being rejected.
constexpr size_t FILE_NAME_MAX = 259;

// Narrows a double to a float; values beyond the float range become
// infinities rather than undefined conversions.
float to_float(double v) {
    // A NaN fails both comparisons below and stays a NaN through the cast, so callers that must
    // not store one have to test for it themselves.
    constexpr double most = std::numeric_limits<float>::max();
    if (v > most) return std::numeric_limits<float>::infinity();
    if (v < -most) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

// Flow units: user units per cfs, by flow units code, and their labels.
constexpr float flow_factors[] = {1.0f, 448.831f, 0.64632f, 0.5382f, 1.9837f,
                                  28.317f, 1699.0f, 2.4466f, 101.94f, 2446.6f};
// Both tables are indexed by the FU_ code, so their order must follow the codes: entry 1 pairs
// 448.831 with "gpm". The SI units come last, which lets adjust_data recognise them by a code of
// FU_LPS or more.
constexpr const char *flow_labels[] = {"cfs", "gpm", "mgd", "Imgd", "a-f/d",
                                       "L/s", "Lpm", "ML/d", "m3/h", "m3/d"};

// UNITS option keywords and the flow units code of each.
constexpr const char *flow_keywords[] = {"CFS", "GPM", "AFD", "MGD", "IMGD", "LPS",
                                         "LPM", "CMH", "CMD", "MLD", "SI", nullptr};
// Runs parallel to flow_keywords, whose order differs from that of the codes. The last entry makes
// "SI" another word for litres per second.
constexpr int flow_codes[] = {FU_CFS, FU_GPM, FU_AFD, FU_MGD, FU_IMGD, FU_LPS,
                              FU_LPM, FU_CMH, FU_CMD, FU_MLD, FU_LPS};

// parse_option stores the index found here directly as pressure_units, so the order must stay that
// of the PU_ codes.
constexpr const char *pressure_keywords[] = {"PSI", "KPA", "METERS", nullptr};
// The index is stored directly as the formula code, so the order here must match the HW, DW and
// remaining formula codes.
constexpr const char *formula_keywords[] = {"H-W", "D-W", "C-M", nullptr};
// quality_option switches on these positions as plain numbers; moving an entry means changing its
// case labels too.
constexpr const char *quality_keywords[] = {"NONE", "CHEM", "AGE", "TRACE", nullptr};
// Parallel to statistic_codes. Both "NONE" and "NO" lead to STAT_NONE, and an added keyword needs
// a code at the same position.
constexpr const char *statistic_keywords[] = {"NONE", "NO", "AVERAGE", "MINIMUM", "MAXIMUM",
                                              "RANGE", nullptr};
constexpr int statistic_codes[] = {STAT_NONE, STAT_NONE, STAT_AVERAGE, STAT_MINIMUM,
                                   STAT_MAXIMUM, STAT_RANGE};

// Indexed by field code. The empty names can't be reached from the input, because an empty keyword
// matches nothing. "Quality" stands here twice, and find_field returns the first of the two.
constexpr const char *field_names[FIELD_COUNT] = {
    "Elevation", "Demand", "Head", "Pressure", "Quality", "Length", "Diameter",
    "Flow", "Velocity", "Headloss", "Quality", "State", "Setting", "Reaction",
    "F-Factor", "", "", "", "", "", ""};

constexpr double PER_DAY = 1.0 / 86400.0;  // per day to per second
constexpr double MINOR_LOSS = 0.02517;     // K to 0.02517 K / D^4 (D in ft)

// Copies into a fixed character field, cutting the text to N - 1 characters so that the closing
// zero always fits. The zero has to be written here, as a string_view need not end in one.
template <size_t N>
void set_text(std::array<char, N> &field, std::string_view text) {
    size_t n = std::min(text.size(), N - 1);
    std::memcpy(field.data(), text.data(), n);
    field[n] = '\0';
}

std::string cut(std::string_view text, size_t max) {
    return std::string(text.substr(0, std::min(text.size(), max)));
}

// A count option's value truncated to an int.
int truncated(float v) {
    // The largest int has no exact float and rounds up to 2147483648, which is already outside the
    // int range. Testing with >= therefore catches that value too, before the cast would be
    // undefined.
    if (v >= static_cast<float>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(v);
}

// match_keyword accepts any token that begins with the keyword; equal lengths narrow that to the
// whole word.
bool is_keyword(std::string_view token, std::string_view keyword) {
    return token.size() == keyword.size() && match_keyword(token, keyword);
}

// The demand model and the three values of its pressure law: "DEMAND MODEL
// DDA|PDA", "MINIMUM PRESSURE p", "REQUIRED PRESSURE p" and "PRESSURE
// EXPONENT e" (pressures not below 0, an exponent above 0; a line without
// its value is ignored). They are kept under DDA too, where they have no
// effect; whether the two pressures are far enough apart is checked once
// the whole file is read. Returns -1 when the line is none of these.
int demand_model_option(Project &p, InputReader &r) {
    Options &o = p.opt;
    const auto &t = r.tokens;
    // Index of the last token, so n >= 2 means that t[2] exists.
    size_t n = r.ntok() - 1;
    if (n < 1) return -1;
    enum { MODEL, MINIMUM, REQUIRED, EXPONENT } which;
    // Both words must match. "DEMAND MULTIPLIER 1.5" and "PRESSURE PSI" therefore return -1 here
    // and reach the single-word tests of parse_option.
    if (match_keyword(t[0], "DEMA") && match_keyword(t[1], "MODEL")) which = MODEL;
    else if (match_keyword(t[0], "MINI") && match_keyword(t[1], "PRES")) which = MINIMUM;
    else if (match_keyword(t[0], "REQU") && match_keyword(t[1], "PRES")) which = REQUIRED;
    else if (match_keyword(t[0], "PRES") && match_keyword(t[1], "EXPO")) which = EXPONENT;
    else return -1;
    if (n < 2) return 0;  // no value: ignored
    if (which == MODEL) {
        if (match_keyword(t[2], "DDA")) o.demand_model = DM_DDA;
        else if (match_keyword(t[2], "PDA")) o.demand_model = DM_PDA;
        else return ERR_OPTION_VALUE;
        return 0;
    }
    float y = 0.0f;
    // The finite test matters because a stored infinity or NaN would later go through the pressure
    // check and the unit conversion.
    if (!parse_number(t[2], y) || !std::isfinite(y)) return ERR_OPTION_VALUE;
    if (which == EXPONENT) {
        if (y <= 0.0f) return ERR_OPTION_VALUE;
        o.pressure_expon = y;
        return 0;
    }
    if (y < 0.0f) return ERR_OPTION_VALUE;
    (which == MINIMUM ? o.min_pressure : o.req_pressure) = y;
    // The line's own text is valid only while it is being parsed, so a copy is kept for
    // check_demand_model, which runs after the file is read. The later of the two pressure lines
    // wins.
    r.pressure_line = std::string(r.line);
    return 0;
}

// Keywords written by other network editors, recognised and ignored.
// Returns -1 when the line is none of these, else its result.
int foreign_option(const InputReader &r) {
    const auto &t = r.tokens;
    if (match_keyword(t[0], "DAMPLIMIT") || match_keyword(t[0], "HEADERROR") ||
        match_keyword(t[0], "FLOWCHANGE"))
        return 0;
    return -1;
}

int quality_option(Project &p, InputReader &r) {
    Options &o = p.opt;
    const auto &t = r.tokens;
    size_t n = r.ntok() - 1;
    // Gives 1 for CHEM and -1 for a word not in the table; both end in the default case, which
    // takes the word itself as the chemical's name.
    int kind = find_keyword(t[1], quality_keywords);
    switch (kind) {
    case 0:
        o.quality_type = QUAL_NONE;
        break;
    case 2:
        o.quality_type = QUAL_AGE;
        o.chem_name = "AGE";
        o.chem_units = "hrs";
        break;
    case 3: {
        o.quality_type = QUAL_TRACE;
        // Index 0 stands for no node, so a missing ID and an unknown one fail in the same way.
        int j = n >= 2 ? find_node(p, t[2]) : 0;
        if (j == 0) {
            // The message names the token given (token 0 is the message's ID).
            r.tokens[0] = n >= 2 ? t[2] : std::string_view();
            return ERR_TRACE_NODE;
        }
        o.trace_node = j;
        o.chem_name = "% from";
        // The units text of a trace run is the ID of the traced node, which completes the name "%
        // from".
        o.chem_units = std::string(id_view(p.net.nodes[static_cast<size_t>(j)].id));
        break;
    }
    default:  // CHEM, or a chemical's name
        o.quality_type = QUAL_CHEM;
        o.chem_name = cut(t[1], ID_MAX);
        if (n >= 2) o.chem_units = cut(t[2], ID_MAX);
        break;
    }
    return 0;
}

// The numeric options: the value is token 1, or token 2 for the two-word
// keywords. Returns -1 when the keyword is none of them.
int numeric_option(Project &p, const InputReader &r) {
    Options &o = p.opt;
    const auto &t = r.tokens;
    size_t n = r.ntok() - 1;
    // The enumerators must keep the order of the keyword table, since the index from find_keyword
    // is compared with them directly.
    enum { TOLER, DIFF, VISC, SPEC, TRIAL, ACCU, HTOL, QTOL, RQTOL, CHECKFREQ, MAXCHECK, EMIT, DEMA };
    static const char *const keywords[] = {"TOLER", "DIFF", "VISC", "SPEC", "TRIAL",
                                           "ACCU", "HTOL", "QTOL", "RQTOL", "CHECKFREQ",
                                           "MAXCHECK", "EMIT", "DEMA", nullptr};
    int which = find_keyword(t[0], keywords);
    if (which < 0) return -1;
    // These three are written as two words, as in "SPECIFIC GRAVITY 0.98", which puts the value at
    // token 2. "DEMAND MODEL" also begins with DEMA but has been taken by demand_model_option
    // before this runs.
    size_t at = (which == SPEC || which == EMIT || which == DEMA) ? 2 : 1;
    if (n < at) return 0;  // no value: ignored
    float y = 0.0f;
    if (!parse_number(t[at], y)) return ERR_OPTION_VALUE;
    bool at_least_zero = which == TOLER || which == DIFF;
    // Zero is a legal tolerance and a legal diffusivity; the other options must be above zero. For
    // EMIT this also protects the division below.
    if (at_least_zero ? y < 0.0f : y <= 0.0f) return ERR_OPTION_VALUE;
    switch (which) {
    case TOLER: o.quality_tol = y; break;
    case DIFF: o.diffusivity = y; break;
    case VISC: o.viscosity = y; break;
    case SPEC: o.specific_gravity = y; break;
    case TRIAL: o.max_trials = truncated(y); break;
    case ACCU:
        // An accuracy outside 0.00001 to 0.1 is moved to the nearer limit without an error: 0.5 is
        // stored as 0.1.
        if (y < 1.0e-5f) y = 1.0e-5f;
        if (y > 0.1f) y = 0.1f;
        o.accuracy = y;
        break;
    case HTOL: o.head_tol = y; break;
    case QTOL: o.flow_tol = y; break;
    case RQTOL:
        // Together with the test above zero, this keeps the value strictly between 0 and 1.
        if (y >= 1.0f) return ERR_OPTION_VALUE;
        o.rq_min = y;
        break;
    case CHECKFREQ: o.check_freq = truncated(y); break;
    case MAXCHECK: o.max_check = truncated(y); break;
    // Stored inverted, because convert_units needs the power that turns flow back into pressure:
    // an exponent of 0.5 is kept as 2.
    case EMIT: o.emitter_expon_inv = 1.0f / y; break;
    case DEMA: o.demand_mult = y; break;
    }
    return 0;
}

}  // namespace

// Runs after the whole file is read, since the two pressures and the model may come in any order.
// It must come before convert_units, which turns the pressures into heads. Unlike the line
// parsers, it writes its own message and then returns the general input error.
int check_demand_model(Project &p, InputReader &r) {
    const Options &o = p.opt;
    if (o.demand_model != DM_PDA) return 0;
    // The pressures are still in the project's pressure units.
    if (pressure_range_ok(o.min_pressure, o.req_pressure)) return 0;
    // The reader no longer stands on the line at fault, so its section and line are set up again
    // for the message. When neither pressure was given, a fixed text takes the place of the saved
    // line.
    r.section = S_OPTIONS;
    r.line = r.pressure_line.empty() ? std::string_view("REQUIRED PRESSURE") : std::string_view(r.pressure_line);
    r.tokens.clear();
    report_input_error(p, r, ERR_OPTION_VALUE);
    return ERR_INPUT;
}

// Drops fractions of a second toward zero: 1.5 hours give 5400, and 0.0001 hours (0.36 seconds)
// give 0. On failure the caller's value is left untouched.
bool hours_to_seconds(double hours, int32_t &seconds) {
    double s = std::trunc(3600.0 * hours);
    // Written as a negated range test so that a NaN, which fails every comparison, is refused as
    // well. The upper limit is a little over 596523 hours.
    if (!(s >= std::numeric_limits<int32_t>::min() && s <= std::numeric_limits<int32_t>::max()))
        return false;
    seconds = static_cast<int32_t>(s);
    return true;
}

// Handles one option line by trying keywords in a fixed order. The helpers return -1 for "not my
// keyword", which lets the search go on; 0 or an error code ends it. A known keyword without its
// value is mostly ignored, while an unknown keyword is a syntax error.
int parse_option(Project &p, InputReader &r) {
    Options &o = p.opt;
    const auto &t = r.tokens;
    // Needs a line with at least one token; with none, this unsigned subtraction would wrap
    // around.
    size_t n = r.ntok() - 1;

    // Two-word keywords that share a prefix with others ("DEMAND MODEL",
    // "PRESSURE EXPONENT") are told apart first.
    int demand = demand_model_option(p, r);
    if (demand >= 0) return demand;
    int foreign = foreign_option(r);
    if (foreign >= 0) return foreign;

    if (match_keyword(t[0], "UNIT")) {
        if (n < 1) return 0;
        int k = find_keyword(t[1], flow_keywords);
        if (k < 0) return ERR_SYNTAX;
        o.flow_units = flow_codes[k];
        return 0;
    }
    if (match_keyword(t[0], "PRES")) {
        if (n < 1) return 0;
        int k = find_keyword(t[1], pressure_keywords);
        if (k < 0) return ERR_SYNTAX;
        // The choice is provisional: adjust_data replaces it when it doesn't fit the flow units.
        o.pressure_units = k;
        return 0;
    }
    if (match_keyword(t[0], "HEADL")) {
        if (n < 1) return 0;
        int k = find_keyword(t[1], formula_keywords);
        if (k < 0) return ERR_SYNTAX;
        o.formula = k;
        return 0;
    }
    if (match_keyword(t[0], "HYDR")) {
        // Both the mode word and the file name are needed; a line with fewer tokens changes
        // nothing.
        if (n < 2) return 0;
        if (match_keyword(t[1], "USE")) o.hyd_file_mode = HYD_USE;
        else if (match_keyword(t[1], "SAVE")) o.hyd_file_mode = HYD_SAVE;
        else return ERR_SYNTAX;
        o.hyd_file_name = cut(t[2], FILE_NAME_MAX);
        return 0;
    }
    if (match_keyword(t[0], "QUAL")) {
        if (n < 1) return 0;
        return quality_option(p, r);
    }
    if (match_keyword(t[0], "MAP")) {
        if (n >= 1) o.map_file_name = cut(t[1], FILE_NAME_MAX);
        return 0;
    }
    if (match_keyword(t[0], "VERI")) return 0;
    if (match_keyword(t[0], "UNBA")) {
        if (n < 1) return 0;
        // STOP is kept as -1 so that it differs from CONTINUE without a number, which gives 0.
        // "UNBALANCED CONTINUE 10" gives 10.
        if (match_keyword(t[1], "STOP")) o.extra_trials = -1;
        else if (match_keyword(t[1], "CONT")) o.extra_trials = n >= 2 ? leading_int(t[2]) : 0;
        else return ERR_SYNTAX;
        return 0;
    }
    if (match_keyword(t[0], "PATT")) {
        if (n >= 1) o.default_pattern_id = cut(t[1], ID_MAX);
        return 0;
    }
    if (match_keyword(t[0], "SEGM")) return 0;
    int numeric = numeric_option(p, r);
    if (numeric >= 0) return numeric;
    return ERR_SYNTAX;
}

// Reads one line of time settings. The value is taken from the end of the line, so the number of
// keyword words in front doesn't matter. It is converted before the keyword is examined, which
// means a bad time is reported even when the keyword is unknown too.
int parse_time(Project &p, InputReader &r) {
    Options &o = p.opt;
    const auto &t = r.tokens;
    size_t ntok = r.ntok();
    if (ntok < 2) return ERR_SYNTAX;
    std::string_view last = t[ntok - 1];
    if (match_keyword(t[0], "STAT")) {
        int k = find_keyword(last, statistic_keywords);
        if (k < 0) return ERR_SYNTAX;
        o.statistic = statistic_codes[k];
        return 0;
    }
    double hours = 0.0;
    // Three forms are tried in turn: a plain number of hours ("24"), a time in one token ("1:30"),
    // and a time with its units in the last two tokens ("30 MIN"). The plain number must come
    // first, because parse_hours signals failure with -1 and so can't deliver a negative duration.
    if (!parse_number(last, hours)) {
        hours = parse_hours(last, "");
        if (hours < 0.0) {
            hours = parse_hours(t[ntok - 2], last);
            if (hours < 0.0) return ERR_OPTION_VALUE;
        }
    }
    int32_t seconds = 0;
    if (!hours_to_seconds(hours, seconds)) return ERR_OPTION_VALUE;

    // Only the duration may be negative (it then runs no period); a negative
    // time step or start time cannot be simulated.
    auto set = [&](int32_t &field) -> int {
        if (seconds < 0) return ERR_OPTION_VALUE;
        field = seconds;
        return 0;
    };
    if (match_keyword(t[0], "DURA")) {
        o.duration = seconds;
        return 0;
    }
    if (match_keyword(t[0], "HYDR")) return set(o.hyd_step);
    if (match_keyword(t[0], "QUAL")) return set(o.qual_step);
    if (match_keyword(t[0], "RULE")) return set(o.rule_step);
    // The value has been checked by now, but nothing is stored for this keyword.
    if (match_keyword(t[0], "MINI")) return 0;
    if (match_keyword(t[0], "PATT")) {
        if (match_keyword(t[1], "TIME")) return set(o.pattern_step);
        if (match_keyword(t[1], "STAR")) return set(o.pattern_start);
        return ERR_SYNTAX;
    }
    if (match_keyword(t[0], "REPO")) {
        if (match_keyword(t[1], "TIME")) return set(o.report_step);
        if (match_keyword(t[1], "STAR")) return set(o.report_start);
        return ERR_SYNTAX;
    }
    if (match_keyword(t[0], "STAR")) {
        int code = set(o.start_clock);
        // The start is a time of day, so whole days are dropped: 25 hours are 90000 seconds, which
        // become 3600. After a refused value the old clock stays, as set() has not written it.
        o.start_clock %= 86400;
        return code;
    }
    return ERR_SYNTAX;
}

namespace {

// A report field named by the token: a field whose whole name the token is
// wins over the first field whose name the token begins with, so that
// "Headloss" names the head-loss field and not the head field.
int find_field(std::string_view token) {
    // Remembers the first field whose name merely begins the token and returns it only if no whole
    // name turns up. For "Headloss", "Head" is remembered at index 2, but the loop goes on and
    // returns index 9.
    int prefix = -1;
    for (int i = 0; i < FIELD_COUNT; ++i) {
        std::string_view name = field_names[i];
        if (!match_keyword(token, name)) continue;
        if (is_keyword(token, name)) return i;
        if (prefix < 0) prefix = i;
    }
    return prefix;
}

// The -1 for any other word makes the callers in parse_report leave their setting unchanged
// without an error.
int yes_no(std::string_view token) {
    if (match_keyword(token, "NO")) return 0;
    if (match_keyword(token, "YES")) return 1;
    return -1;
}

}  // namespace

// Reads one report line. The general keywords are tried first, and the rest is taken as a field
// name followed by YES, NO, or a limit or precision with its number.
int parse_report(Project &p, InputReader &r) {
    ReportOptions &ro = p.rpt_opt;
    Network &n = p.net;
    const auto &t = r.tokens;
    size_t ntok = r.ntok();
    if (ntok < 2) return ERR_SYNTAX;
    std::string_view last = t[ntok - 1];

    if (match_keyword(t[0], "PAGE")) {
        float y = 0.0f;
        if (!parse_number(last, y) || y < 0.0f || y > 255.0f) return ERR_OPTION_VALUE;
        ro.page_size = static_cast<int>(y);
        return 0;
    }
    if (match_keyword(t[0], "STATUS")) {
        if (match_keyword(last, "NO")) ro.status_level = 0;
        else if (match_keyword(last, "YES")) ro.status_level = 1;
        else if (match_keyword(last, "FULL")) ro.status_level = 2;
        return 0;
    }
    if (match_keyword(t[0], "SUMM")) {
        if (int v = yes_no(last); v >= 0) ro.summary = v == 1;
        return 0;
    }
    if (match_keyword(t[0], "MESS")) {
        if (int v = yes_no(last); v >= 0) ro.messages = v == 1;
        return 0;
    }
    if (match_keyword(t[0], "ENER")) {
        if (int v = yes_no(last); v >= 0) ro.energy = v == 1;
        return 0;
    }
    if (match_keyword(t[0], "NODE")) {
        if (match_keyword(last, "NONE")) ro.node_list = LIST_NONE;
        else if (match_keyword(last, "ALL")) ro.node_list = LIST_ALL;
        else {
            if (n.node_count == 0) return ERR_NODE_SPEC;
            // Flags are only ever added here, so several lines build up one selection. If an ID is
            // unknown, the IDs before it on the line keep their flags, but the list mode is not
            // switched.
            for (size_t i = 1; i < ntok; ++i) {
                int j = find_node(p, t[i]);
                if (j == 0) return ERR_NODE_SPEC;
                n.nodes[static_cast<size_t>(j)].report_flag = 1;
            }
            ro.node_list = LIST_SELECTED;
        }
        return 0;
    }
    if (match_keyword(t[0], "LINK")) {
        if (match_keyword(last, "NONE")) ro.link_list = LIST_NONE;
        else if (match_keyword(last, "ALL")) ro.link_list = LIST_ALL;
        else {
            if (n.link_count == 0) return ERR_LINK_SPEC;
            // Works like the node list above: flags add up over lines, and the mode changes once
            // the whole line is accepted.
            for (size_t i = 1; i < ntok; ++i) {
                int k = find_link(p, t[i]);
                if (k == 0) return ERR_LINK_SPEC;
                n.links[static_cast<size_t>(k)].report_flag = 1;
            }
            ro.link_list = LIST_SELECTED;
        }
        return 0;
    }

    // The first token was none of the general keywords, so it must name a field; FILE is tried
    // only if no field matches.
    int field = find_field(t[0]);
    if (field < 0) {
        if (match_keyword(t[0], "FILE")) {
            ro.file_name = cut(t[1], FILE_NAME_MAX);
            return 0;
        }
        return ERR_SYNTAX;
    }
    FieldRec &f = ro.fields[static_cast<size_t>(field)];
    if (match_keyword(t[1], "YES")) {
        f.enabled = 1;
        return 0;
    }
    if (match_keyword(t[1], "NO")) {
        f.enabled = 0;
        return 0;
    }
    float y = 0.0f;
    if (ntok < 3 || !parse_number(t[2], y)) return ERR_SYNTAX;
    if (match_keyword(t[1], "BELOW")) {
        f.lower_limit = y;
    } else if (match_keyword(t[1], "ABOVE")) {
        f.upper_limit = y;
    } else if (match_keyword(t[1], "PREC")) {
        // Giving a precision also switches the field on; giving a limit does not.
        f.enabled = 1;
        // Rounded to the nearest integer, halves away from zero.
        double rounded = std::round(static_cast<double>(y));
        // Limits the value before the cast, as converting a double beyond the int range is
        // undefined: 1e20 becomes 1000.
        if (rounded > 1000.0) rounded = 1000.0;
        if (rounded < -1000.0) rounded = -1000.0;
        f.precision = static_cast<int>(rounded);
    } else {
        return ERR_SYNTAX;
    }
    return 0;
}

int parse_energy(Project &p, InputReader &r) {
    Options &o = p.opt;
    Network &n = p.net;
    const auto &t = r.tokens;
    size_t ntok = r.ntok();
    if (ntok < 3) return ERR_SYNTAX;
    // Keyword and value are counted from the end, so "GLOBAL PRICE 0.1" and "PUMP P1 PRICE 0.1"
    // are read by the same two variables.
    std::string_view keyword = t[ntok - 2];
    std::string_view value = t[ntok - 1];
    float y = 0.0f;

    if (match_keyword(t[0], "DEMAN")) {
        if (!parse_number(t[2], y)) return ERR_OPTION_VALUE;
        o.demand_charge = y;
        return 0;
    }
    if (match_keyword(t[0], "GLOB")) {
        if (match_keyword(keyword, "PRICE")) {
            if (!parse_number(value, y)) return ERR_OPTION_VALUE;
            o.energy_price = y;
        } else if (match_keyword(keyword, "PATT")) {
            int pattern = find_pattern_entry(r, value);
            // Pattern entries are numbered from 0 and entry 0 is valid, so only a negative index
            // means not found. Curves differ: there 0 is the failure value, as the pump efficiency
            // test below shows.
            if (pattern < 0) return ERR_OPTION_VALUE;
            o.price_pattern = pattern;
        } else if (match_keyword(keyword, "EFFI")) {
            if (!parse_number(value, y) || y <= 0.0f) return ERR_OPTION_VALUE;
            o.pump_efficiency = y;
        } else {
            return ERR_SYNTAX;
        }
        return 0;
    }
    if (match_keyword(t[0], "PUMP")) {
        if (ntok < 4) return ERR_SYNTAX;
        int k = find_link(p, t[1]);
        // The type test must come before the next step, because only a pump link keeps a pump
        // number in its diameter field. For a pipe the same field is a real diameter and would
        // give a meaningless index.
        if (k == 0 || n.links[static_cast<size_t>(k)].type != LT_PUMP) return ERR_PUMP_UNDEF;
        // The pump number is stored as a float, so it is rounded to the nearest integer and not
        // truncated.
        int pump_index = static_cast<int>(std::lround(n.links[static_cast<size_t>(k)].diameter));
        PumpRec &pump = n.pumps[static_cast<size_t>(pump_index)];
        if (match_keyword(keyword, "PRICE")) {
            if (!parse_number(value, y)) return ERR_PUMP_DATA;
            pump.price = y;
        } else if (match_keyword(keyword, "PATT")) {
            int pattern = find_pattern_entry(r, value);
            if (pattern < 0) return ERR_PUMP_DATA;
            pump.price_pattern = pattern;
        } else if (match_keyword(keyword, "EFFI")) {
            int curve = find_curve_entry(r, value);
            if (curve == 0) return ERR_PUMP_DATA;
            pump.eff_curve = curve;
        } else {
            return ERR_SYNTAX;
        }
        return 0;
    }
    return ERR_SYNTAX;
}

// Reads one reaction line. Global settings go to the options; coefficients for one object or a
// range of IDs go straight into the tanks or links already in the tables, so a later line
// overrides an earlier one. Values stay per day here, and convert_units changes them to per
// second.
int parse_reaction(Project &p, InputReader &r) {
    Options &o = p.opt;
    Network &n = p.net;
    auto &t = r.tokens;
    size_t ntok = r.ntok();
    // A short line is ignored here, whereas the energy parser calls it a syntax error.
    if (ntok < 3) return 0;
    std::string_view value = t[ntok - 1];
    float y = 0.0f;

    if (match_keyword(t[0], "ORDER")) {
        if (!parse_number(value, y)) return ERR_OPTION_VALUE;
        if (match_keyword(t[1], "BULK")) o.bulk_order = y;
        else if (match_keyword(t[1], "TANK")) o.tank_order = y;
        else if (match_keyword(t[1], "WALL")) {
            // Wall reactions are accepted as zero or first order only; bulk and tank orders may be
            // any number.
            if (y != 0.0f && y != 1.0f) return ERR_OPTION_VALUE;
            o.wall_order = y;
        } else {
            return ERR_OPTION_VALUE;
        }
        return 0;
    }
    if (match_keyword(t[0], "ROUG")) {
        if (!parse_number(value, y)) return ERR_OPTION_VALUE;
        o.roughness_corr = y;
        return 0;
    }
    if (match_keyword(t[0], "LIMIT")) {
        if (!parse_number(value, y)) return ERR_OPTION_VALUE;
        o.limiting_potential = y;
        return 0;
    }
    if (match_keyword(t[0], "GLOB")) {
        if (!parse_number(value, y)) return ERR_OPTION_VALUE;
        if (match_keyword(t[1], "BULK")) o.global_bulk = y;
        else if (match_keyword(t[1], "WALL")) o.global_wall = y;
        else return ERR_SYNTAX;
        return 0;
    }

    enum { BULK, WALL, TANK };
    int what = match_keyword(t[0], "BULK")   ? BULK
               : match_keyword(t[0], "WALL") ? WALL
               : match_keyword(t[0], "TANK") ? TANK
                                             : -1;
    if (what < 0) return ERR_SYNTAX;
    t[0] = t[1];  // messages name the object
    if (what == TANK) {
        if (!parse_number(value, y)) return ERR_NODE_VALUE;
        // Three tokens name one object; with more, t[1] and t[2] are the two ends of an ID range.
        if (ntok == 3) {
            int j = find_node(p, t[1]);
            // Tanks follow the space kept for max_junctions junctions in the node table: with room
            // for 100 junctions, node 103 is tank 3. A junction's ID, or an unknown ID with index
            // 0, fails the comparison and is ignored.
            if (j > n.max_junctions) n.tanks[static_cast<size_t>(j - n.max_junctions)].bulk_coeff = y;
            return 0;
        }
        IdRange range = id_range(t[1], t[2]);
        for (int i = 1; i <= n.tank_count; ++i) {
            TankRec &tank = n.tanks[static_cast<size_t>(i)];
            if (range.contains(id_view(n.nodes[static_cast<size_t>(tank.node)].id))) tank.bulk_coeff = y;
        }
        return 0;
    }
    if (!parse_number(value, y)) return ERR_LINK_VALUE;
    if (n.link_count == 0) return 0;
    auto set = [&](LinkRec &link) {
        if (what == BULK) link.bulk_coeff = y;
        else link.wall_coeff = y;
    };
    if (ntok == 3) {
        int k = find_link(p, t[1]);
        // An unknown link ID is passed over without an error.
        if (k > 0) set(n.links[static_cast<size_t>(k)]);
        return 0;
    }
    IdRange range = id_range(t[1], t[2]);
    for (int k = 1; k <= n.link_count; ++k) {
        LinkRec &link = n.links[static_cast<size_t>(k)];
        if (range.contains(id_view(link.id))) set(link);
    }
    return 0;
}

// Sets the report options to their starting state and writes the field names. Units texts are left
// for init_units, since they depend on the flow and pressure units that the file chooses.
void set_report_defaults(Project &p) {
    ReportOptions &ro = p.rpt_opt;
    ro.page_size = 0;
    ro.status_level = 0;
    ro.summary = true;
    ro.messages = true;
    ro.energy = false;
    ro.node_list = LIST_NONE;
    ro.link_list = LIST_NONE;
    ro.file_name.clear();
    for (int i = 0; i < FIELD_COUNT; ++i) {
        FieldRec &f = ro.fields[static_cast<size_t>(i)];
        set_text(f.name, field_names[i]);
        f.enabled = 0;
        f.precision = 2;
        // Starting values until a BELOW line replaces the lower limit or an ABOVE line the upper
        // one.
        f.lower_limit = BIG;
        f.upper_limit = -BIG;
    }
    ro.fields[F_FRICTION].precision = 3;
    for (int i : {F_DEMAND, F_HEAD, F_PRESSURE, F_QUALITY, F_FLOW, F_VELOCITY, F_HEADLOSS})
        ro.fields[static_cast<size_t>(i)].enabled = 1;
}

// Resets options, title, report settings and units to their starting values. It has to run before
// any line is parsed, as it overwrites whatever the parsers have stored.
void set_defaults(Project &p) {
    // The option and time defaults are the initial values of Options.
    p.opt = Options{};
    for (std::string &line : p.net.title) line.clear();
    set_report_defaults(p);
    p.units = Units{};
}

// Fits head = a + b * q^m through (0, h0), (q1, h1) and (q2, h2), with b negative. Heads must fall
// and flows must rise by at least 0.000001 from point to point. The outputs may already be changed
// when the result is false.
bool fit_power_curve(double h0, double h1, double q1, double h2, double q2, double &a, double &b,
                     double &m) {
    // The conditions are negated as a whole so that a NaN in any argument also fails; they keep
    // the logarithms and the divisions below defined.
    if (!(h0 >= 1.0e-6 && h0 - h1 >= 1.0e-6 && h1 - h2 >= 1.0e-6 && q1 >= 1.0e-6 &&
          q2 - q1 >= 1.0e-6))
        return false;
    a = h0;
    // Dividing the head drop at q2 by the drop at q1 cancels b and leaves (q2 / q1)^m. For heads
    // 100, 84 and 36 at flows 0, 2 and 4 the drops are 16 and 64, so m = log 4 / log 2 = 2, and
    // then b = -16 / 2^2 = -4.
    m = std::log((h0 - h2) / (h0 - h1)) / std::log(q2 / q1);
    if (!(m > 0.0 && m <= 20.0)) return false;
    b = -(h0 - h1) / std::pow(q1, m);
    // b is negative by construction unless q1^m overflows.
    if (!(b < 0.0) || !std::isfinite(b)) return false;
    return true;
}

bool set_pump_curve(PumpRec &pump, double h0, double h1, double q1, double h2, double q2) {
    double a = 0.0, b = 0.0, m = 0.0;
    if (!fit_power_curve(h0, h1, q1, h2, q2, a, b, m)) return false;
    // The flow at which the fitted head reaches zero. With a = 100, b = -4 and m = 2 it is the
    // square root of 25, which is 5.
    double max_flow = std::pow(-a / b, 1.0 / m);
    if (!std::isfinite(max_flow) || max_flow > BIG) return false;
    // Both coefficients are stored with their sign reversed, so h0 is negative and r positive. The
    // pump is written only from here on, so a failed fit leaves it unchanged.
    pump.h0 = to_float(-a);
    pump.r = to_float(-b);
    pump.n = to_float(m);
    pump.design_flow = to_float(q1);
    pump.max_flow = to_float(max_flow);
    pump.shutoff_head = to_float(h0);
    return true;
}

// Gives every pump its head curve coefficients, in the user's units. The curves must have been
// read, and convert_units must not have run yet. The first pump that fails is reported by its link
// ID and ends the work.
int fit_pump_curves(Project &p) {
    Network &n = p.net;
    for (int i = 1; i <= n.pump_count; ++i) {
        PumpRec &pump = n.pumps[static_cast<size_t>(i)];
        const LinkRec &link = n.links[static_cast<size_t>(pump.link)];
        auto fail = [&](int code) {
            rpt_line(p, format_text(check_error_format(code), link.id.data()));
            return ERR_INPUT;
        };
        if (pump.curve_kind == PC_CONST_POWER) {
            pump.h0 = 0.0f;
            // For a constant power pump, the link's minor_loss field holds the power and not a
            // loss coefficient. The exponent of -1 makes the head gain fall in proportion as the
            // flow grows.
            pump.r = to_float(-8.814 * link.minor_loss);
            pump.n = -1.0f;
            pump.design_flow = 1.0f;
            pump.max_flow = BIG;
            pump.shutoff_head = BIG;
            continue;
        }
        // A pump that already has its kind set was fitted while its line was read and must not be
        // fitted again.
        if (pump.curve_kind != PC_UNCLASSIFIED) continue;  // fitted from its numeric line
        if (pump.head_curve == 0) return fail(ERR_NO_PUMP_CURVE);
        const CurveRec &c = n.curves[static_cast<size_t>(pump.head_curve)];
        const std::vector<float> &x = c.x, &y = c.y;
        // One point, or three points that start at zero flow, are fitted to a power function;
        // other curves are used point by point.
        if (x.size() == 1 || (x.size() == 3 && x[0] == 0.0f)) {
            // A single point is extended to three: a third more head at zero flow, and no head at
            // twice the flow. For 150 at flow 1000 these are 200.001 at 0, 150 at 1000 and 0 at
            // 2000, which gives an exponent very close to 2.
            bool fitted = x.size() == 1
                ? set_pump_curve(pump, 1.33334 * y[0], y[0], x[0], 0.0, 2.0 * x[0])
                : set_pump_curve(pump, y[0], y[1], x[1], y[2], x[2]);
            if (!fitted) return fail(ERR_BAD_PUMP_CURVE);
            pump.curve_kind = PC_POWER_FUNC;
            continue;
        }
        // A custom curve must have strictly falling heads; two equal neighbours are an error too.
        pump.curve_kind = PC_CUSTOM;
        for (size_t j = 1; j < y.size(); ++j)
            if (!(y[j] < y[j - 1])) return fail(ERR_BAD_PUMP_CURVE);
        pump.max_flow = x.back();
        // The middle of the curve's flow range serves as design flow: 0 to 1000 gives 500. The sum
        // is formed in double to avoid float rounding.
        pump.design_flow = static_cast<float>((static_cast<double>(x.front()) + x.back()) / 2.0);
        pump.shutoff_head = y.front();
    }
    return 0;
}

// Fills in what the file left open and makes the settings agree with each other. It runs after
// reading and before init_units, which needs the unit system, pressure units and time steps
// settled here.
void adjust_data(Project &p, InputWorkers *workers) {
    Options &o = p.opt;
    Network &n = p.net;

    // Time steps.
    if (o.pattern_step < 1) o.pattern_step = 3600;
    // The order matters, as each step is limited by those settled before it. With a pattern step
    // of 7200, a report step of 1800 and a hydraulic step of 3600, the hydraulic step drops to
    // 1800, and an unset quality step then becomes 180.
    if (o.report_step == 0) o.report_step = o.pattern_step;
    if (o.hyd_step < 1) o.hyd_step = 3600;
    if (o.hyd_step > o.pattern_step) o.hyd_step = o.pattern_step;
    if (o.hyd_step > o.report_step) o.hyd_step = o.report_step;
    if (o.report_start > o.duration) o.report_start = 0;
    // Without a duration there is no time for quality to develop, so its analysis is switched off;
    // the last line of this function then hides the quality field as well.
    if (o.duration == 0) o.quality_type = QUAL_NONE;
    // Derived steps are at least one second, also for hydraulic steps
    // under ten seconds.
    if (o.qual_step == 0) o.qual_step = std::max(1, o.hyd_step / 10);
    if (o.rule_step == 0) o.rule_step = std::max(1, o.hyd_step / 10);
    if (o.qual_step > o.hyd_step) o.qual_step = o.hyd_step;
    if (o.rule_step > o.hyd_step) o.rule_step = o.hyd_step;
    if (o.quality_tol == NO_VALUE) o.quality_tol = 0.01f;

    // Unit system.
    bool si = o.flow_units >= FU_LPS;
    o.unit_system = si ? SI : US;
    // US flow units force psi. With SI flow units psi is replaced by metres, while a choice of kPa
    // or metres is kept.
    if (!si) o.pressure_units = PU_PSI;
    else if (o.pressure_units == PU_PSI) o.pressure_units = PU_METERS;

    // Viscosity and diffusivity: relative values above the thresholds,
    // absolute values (m2/s in SI) below them.
    constexpr float SQ_FT_PER_SQ_M = 0.09290304f;
    // A viscosity of 1.0 is above the threshold and is taken as a multiple, giving 1.1e-5 ft2/s.
    // In SI, 1e-6 is taken as m2/s, and the division turns it into about 1.08e-5 ft2/s.
    if (o.viscosity == NO_VALUE) o.viscosity = static_cast<float>(1.1e-5);
    else if (o.viscosity > 1.0e-3f) o.viscosity = static_cast<float>(o.viscosity * 1.1e-5);
    else if (si) o.viscosity = o.viscosity / SQ_FT_PER_SQ_M;
    if (o.diffusivity == NO_VALUE) o.diffusivity = static_cast<float>(1.3e-8);
    else if (o.diffusivity > 1.0e-4f) o.diffusivity = static_cast<float>(o.diffusivity * 1.3e-8);
    else if (si) o.diffusivity = o.diffusivity / SQ_FT_PER_SQ_M;

    o.headloss_expon = o.formula == HW ? 1.852f : 2.0f;

    // Reaction coefficients not given take the global ones (wall
    // coefficients from the roughness correlation when there is one).
    in_ranges(workers, n.link_count, [&](int first, int last) {
        for (int k = first; k <= last; ++k) {
            LinkRec &link = n.links[static_cast<size_t>(k)];
            // Pumps and valves have type codes above LT_PIPE and get no reaction coefficients.
            if (link.type > LT_PIPE) continue;
            if (link.bulk_coeff == NO_VALUE) link.bulk_coeff = o.global_bulk;
            // NO_VALUE marks a coefficient the file didn't give; a value of 0 was given on purpose
            // and is kept.
            if (link.wall_coeff != NO_VALUE) continue;
            if (o.roughness_corr == 0.0f) {
                link.wall_coeff = o.global_wall;
                continue;
            }
            double rc = o.roughness_corr;
            double e = link.roughness, d = link.diameter;
            double kw = 0.0;
            // Zero roughness or diameter leaves the coefficient at 0 and keeps the divisions and
            // the logarithm defined. With the H-W formula, a correlation factor of 10 and a
            // roughness of 100 give 0.1.
            if (e > 0.0 && d > 0.0) {
                if (o.formula == HW) kw = rc / e;
                else if (o.formula == DW) kw = rc / std::fabs(std::log(e / d));
                else kw = rc * e;
            }
            if (!std::isfinite(kw)) kw = 0.0;  // roughness equal to the diameter
            link.wall_coeff = to_float(kw);
        }
    });
    for (int i = 1; i <= n.tank_count; ++i) {
        TankRec &t = n.tanks[static_cast<size_t>(i)];
        if (t.bulk_coeff == NO_VALUE) t.bulk_coeff = o.global_bulk;
    }

    // Demands without a pattern take the default pattern; the demand
    // markers of the reading pass are cleared.
    in_ranges(workers, n.junction_count, [&](int first, int last) {
        for (int i = first; i <= last; ++i) {
            for (DemandRec &d : n.nodes[static_cast<size_t>(i)].demands)
                if (d.pattern == 0) d.pattern = o.default_pattern;
            p.state.node_demand[static_cast<size_t>(i)] = 0.0f;
        }
    });

    if (o.quality_type == QUAL_NONE) p.rpt_opt.fields[F_QUALITY].enabled = 0;
}

// Derives the factors, in user units per internal unit, and the units texts of the report. Input
// is divided by these factors in convert_units. unit_system and pressure_units must already be
// final, so adjust_data comes first.
void init_units(Project &p) {
    const Options &o = p.opt;
    Units &u = p.units;
    auto &fields = p.rpt_opt.fields;
    bool si = o.unit_system == SI;
    float flow = flow_factors[o.flow_units];
    float length = si ? 0.3048f : 1.0f;
    double sg = o.specific_gravity;

    u.factor[U_ELEV] = length;
    u.factor[U_DEMAND] = flow;
    u.factor[U_HEAD] = length;
    // Pressure per foot of head, scaled by specific gravity. At a gravity of 1, dividing 20 psi by
    // 0.4333 gives about 46.2 ft.
    if (!si) u.factor[U_PRESSURE] = 0.4333 * sg;
    else if (o.pressure_units == PU_KPA) u.factor[U_PRESSURE] = 2.9876035 * sg;
    else u.factor[U_PRESSURE] = 0.3048 * sg;
    // Concentrations are held per cubic foot, so a chemical's value per litre is divided by
    // 0.0353, which multiplies it by about 28.3. Age and trace percentages need no conversion.
    float quality = o.quality_type == QUAL_CHEM ? 0.035314474f : 1.0f;
    u.factor[U_QUALITY] = quality;
    u.factor[U_LENGTH] = length;
    u.factor[U_DIAM] = si ? 304.8f : 12.0f;
    u.factor[U_FLOW] = flow;
    u.factor[U_VELOCITY] = length;
    u.factor[U_HEADLOSS] = length;
    u.factor[U_LINKQUAL] = quality;
    u.factor[11] = 1.0;  // status and setting carry no factor
    u.factor[12] = 1.0;
    u.factor[U_REACTRATE] = quality;
    u.factor[U_FRICTION] = 1.0f;
    u.factor[U_POWER] = si ? 0.7457f : 1.0f;
    // Times are shown in hours for hydraulic steps of half an hour or more, else in minutes. The
    // factor and the label set further down use the same choice and must agree.
    bool hours = o.hyd_step >= 1800;
    u.factor[U_TIME] = hours ? 1.0f / 3600.0f : 1.0f / 60.0f;
    u.factor[U_VOLUME] = si ? 0.3048f * 0.3048f * 0.3048f : 1.0f;

    const char *len = si ? "m" : "ft";
    set_text(fields[F_ELEV].units, len);
    set_text(fields[F_DEMAND].units, flow_labels[o.flow_units]);
    set_text(fields[F_HEAD].units, len);
    set_text(fields[F_PRESSURE].units, !si ? "psi" : o.pressure_units == PU_KPA ? "kPa" : "m");
    set_text(fields[F_LENGTH].units, len);
    set_text(fields[F_DIAM].units, si ? "mm" : "in");
    set_text(fields[F_FLOW].units, flow_labels[o.flow_units]);
    set_text(fields[F_VELOCITY].units, si ? "m/s" : "fps");
    set_text(fields[F_HEADLOSS].units, si ? "/1000m" : "/1000ft");
    set_text(fields[F_FRICTION].units, "");
    set_text(fields[F_POWER].units, si ? "kw" : "hp");
    set_text(fields[F_TIME].units, hours ? "hrs" : "min");
    switch (o.quality_type) {
    case QUAL_CHEM:
        set_text(fields[F_QUALITY].units, o.chem_units);
        set_text(fields[F_REACTRATE].units, o.chem_units + "/day");
        break;
    case QUAL_AGE:
        set_text(fields[F_QUALITY].units, "hrs");
        set_text(fields[F_REACTRATE].units, "");
        break;
    case QUAL_TRACE:
        set_text(fields[F_QUALITY].units, "% from");
        set_text(fields[F_REACTRATE].units, "");
        break;
    default:
        set_text(fields[F_QUALITY].units, "");
        set_text(fields[F_REACTRATE].units, "");
        break;
    }
}

// Changes the network from user units to internal units in place, so it must run exactly once,
// after init_units and fit_pump_curves. Nodes are converted first, because tank heads and control
// grades add elevations that must already be in feet.
void convert_units(Project &p, InputWorkers *workers) {
    Network &n = p.net;
    Options &o = p.opt;
    const auto &f = p.units.factor;

    // Nodes.
    auto convert_node = [&](NodeRec &node) {
        node.elevation = to_float(node.elevation / f[U_ELEV]);
        node.initial_quality = to_float(node.initial_quality / f[U_QUALITY]);
    };
    double flow = f[U_FLOW];
    // The inverse of the emitter exponent. Flow = K * p^(1/q) is turned around to head =
    // coefficient * flow^q, the form stored below.
    double q = o.emitter_expon_inv;
    in_ranges(workers, n.junction_count, [&](int first, int last) {
        for (int i = first; i <= last; ++i) {
            NodeRec &node = n.nodes[static_cast<size_t>(i)];
            convert_node(node);
            for (DemandRec &d : node.demands) d.base = to_float(d.base / f[U_DEMAND]);
            // Zero means no emitter and stays zero; converting it would divide by zero. In gpm and
            // psi, K = 10 with q = 2 gives 448.831^2 / 0.4333 / 100, about 4649.
            if (node.emitter_coeff > 0.0f)
                node.emitter_coeff =
                    to_float((std::pow(flow, q) / f[U_PRESSURE]) / std::pow(node.emitter_coeff, q));
        }
    });
    for (int i = 1; i <= n.tank_count; ++i) {
        TankRec &t = n.tanks[static_cast<size_t>(i)];
        NodeRec &node = n.nodes[static_cast<size_t>(t.node)];
        convert_node(node);
        // Already in feet, since convert_node has just run. The levels below are heights above the
        // tank bottom, so a bottom at 100 ft and a level of 10 ft give a head of 110 ft.
        double elevation = node.elevation;
        t.initial_head = to_float(t.initial_head / f[U_ELEV] + elevation);
        t.min_head = to_float(t.min_head / f[U_ELEV] + elevation);
        t.max_head = to_float(t.max_head / f[U_ELEV] + elevation);
        // Until now the area field held the tank's diameter; from here on it holds the
        // cross-section. A diameter of 50 ft becomes about 1963.5 square feet.
        double diameter = t.area / f[U_ELEV];
        t.area = to_float(PI * diameter * diameter / 4.0);
        t.min_volume = to_float(t.min_volume / f[U_VOLUME]);
        t.max_volume = to_float(t.max_volume / f[U_VOLUME]);
        t.initial_volume = to_float(t.initial_volume / f[U_VOLUME]);
        t.bulk_coeff = to_float(t.bulk_coeff * PER_DAY);
        // Volume and quality start from the initial values, so they are copied only after those
        // have been converted.
        t.volume = t.initial_volume;
        t.quality = node.initial_quality;
        t.mix_volume = t.max_volume * t.mix_volume;  // the fraction becomes a volume
    }

    // The pressures of the demand law become heads.
    o.min_pressure = to_float(o.min_pressure / f[U_PRESSURE]);
    o.req_pressure = to_float(o.req_pressure / f[U_PRESSURE]);

    // Reaction options.
    o.limiting_potential = to_float(o.limiting_potential / f[U_QUALITY]);
    o.quality_tol = to_float(o.quality_tol / f[U_QUALITY]);
    o.global_bulk = to_float(o.global_bulk * PER_DAY);
    o.global_wall = to_float(o.global_wall * PER_DAY);

    // Links, each followed by its resistance.
    auto minor_loss = [](double k, double d) { return to_float(MINOR_LOSS * k / (d * d * d * d)); };
    // Each link's values depend on that link alone; a range of links on
    // each thread, with its own last powers, gives the same values.
    in_ranges(workers, n.link_count, [&](int first, int last) {
        // Made inside the range function so that each thread has its own; sharing one between
        // ranges would let threads overwrite each other's stored powers.
        ResistancePowers powers;
        for (int k = first; k <= last; ++k) {
            LinkRec &link = n.links[static_cast<size_t>(k)];
            if (link.type <= LT_PIPE) {
                // For the D-W formula, roughness is given in thousandths of a foot or in
                // millimetres, hence the extra 1000: 0.5 in US units becomes 0.0005 ft. Roughness
                // under the other formulas is left as read.
                if (o.formula == DW) link.roughness = to_float(link.roughness / (f[U_ELEV] * 1000.0));
                link.diameter = to_float(link.diameter / f[U_DIAM]);
                link.length = to_float(link.length / f[U_LENGTH]);
                // Needs the diameter in feet, so it must follow the diameter's conversion. K = 2
                // in a 12 inch pipe gives 0.02517 * 2 / 1^4 = 0.05034.
                link.minor_loss = minor_loss(link.minor_loss, link.diameter);
                link.bulk_coeff = to_float(link.bulk_coeff * PER_DAY);
                link.wall_coeff = to_float(link.wall_coeff * PER_DAY);
            } else if (link.type == LT_PUMP) {
                // A pump's diameter field is its pump number, which is why this branch must not
                // scale it.
                PumpRec &pump = n.pumps[static_cast<size_t>(std::lround(link.diameter))];
                if (pump.curve_kind == PC_POWER_FUNC || pump.curve_kind == PC_CUSTOM) {
                    if (pump.curve_kind == PC_POWER_FUNC) {
                        pump.h0 = to_float(pump.h0 / f[U_HEAD]);
                        // The fitted curve takes flow in user units, so r absorbs the flow factor
                        // raised to the curve's exponent. A custom curve has no such coefficients
                        // and needs only its limits converted.
                        pump.r = to_float(pump.r * std::pow(flow, pump.n) / f[U_HEAD]);
                    }
                    pump.design_flow = to_float(pump.design_flow / f[U_FLOW]);
                    pump.max_flow = to_float(pump.max_flow / f[U_FLOW]);
                    pump.shutoff_head = to_float(pump.shutoff_head / f[U_HEAD]);
                } else if (pump.curve_kind == PC_CONST_POWER && o.unit_system == SI) {
                    // Turns kilowatts into horsepower; in US units the power is already in
                    // horsepower.
                    pump.r = to_float(pump.r / f[U_POWER]);
                }
            } else {
                link.diameter = to_float(link.diameter / f[U_DIAM]);
                link.minor_loss = minor_loss(link.minor_loss, link.diameter);
                // A valve keeps its setting in the roughness field. NO_VALUE is a marker and must
                // not be scaled, or later tests for it would fail. The unit depends on the type:
                // pressure for PRV, PSV and PBV, flow for FCV, and other types stay as read.
                if (link.roughness != NO_VALUE) {
                    if (link.type == LT_PRV || link.type == LT_PSV || link.type == LT_PBV)
                        link.roughness = to_float(link.roughness / f[U_PRESSURE]);
                    else if (link.type == LT_FCV)
                        link.roughness = to_float(link.roughness / f[U_FLOW]);
                }
            }
            // Comes last, once the fields of this link have been converted.
            link_resistance(p, k, powers);
        }
    });

    // Controls: level thresholds become heads; valve settings internal units.
    for (int i = 1; i <= n.control_count; ++i) {
        ControlRec &c = n.controls[static_cast<size_t>(i)];
        if (c.link == 0) continue;
        if (c.node > 0) {
            double elevation = n.nodes[static_cast<size_t>(c.node)].elevation;
            // A control on a junction gives a pressure, one on a tank a level above its bottom;
            // either way the node's elevation is added to make it a head. In SI with metres and
            // gravity 1, a pressure of 30 becomes 98.4 ft plus elevation.
            double factor = n.is_junction(c.node) ? f[U_PRESSURE] : f[U_ELEV];
            c.grade = to_float(c.grade / factor + elevation);
        }
        if (c.setting != NO_VALUE) {
            // The setting's unit follows the type of the controlled link, by the same rule as the
            // valve settings above, so that both can be compared directly.
            uint8_t type = n.links[static_cast<size_t>(c.link)].type;
            if (type == LT_PRV || type == LT_PSV || type == LT_PBV)
                c.setting = to_float(c.setting / f[U_PRESSURE]);
            else if (type == LT_FCV)
                c.setting = to_float(c.setting / f[U_FLOW]);
        }
    }
}

}  // namespace aq
