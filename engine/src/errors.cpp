/*
 * Turns numeric result codes into message text by scanning constant tables, one for each kind of
 * caller. Two functions return finished strings, with the warnings tried before the errors and an
 * empty string for a code that has no entry. The other two hand out raw format strings, or null,
 * and leave the substitution to the caller. A code may stand in more than one table, so the
 * function called decides which wording is found.
 */
#include "errors.h"

#include <cstdio>

#include "text_format.h"

namespace aq {

namespace {

// One table row. The text may hold %s placeholders, and their number and meaning depend on the
// table, so a row can't be moved to another table without checking how that table's texts are
// filled in.
struct CodeText {
    int code;
    const char *text;
};

constexpr CodeText warning_texts[] = {
    {WARN_UNBALANCED, "WARNING: System hydraulically unbalanced."},
    {WARN_UNSTABLE, "WARNING: System may be hydraulically unstable."},
    {WARN_DISCONNECTED, "WARNING: System disconnected."},
    {WARN_PUMPS, "WARNING: Pumps cannot deliver enough flow or head."},
    {WARN_VALVES, "WARNING: Valves cannot deliver enough flow."},
    {WARN_PRESSURES, "WARNING: System has negative pressures."},
};

// Texts of the toolkit's error formatter.
constexpr CodeText error_texts[] = {
    {ERR_MEMORY, "System Error 101: insufficient memory available."},
    {ERR_NO_NETWORK, "System Error 102: no network data available."},
    {ERR_HYD_NOT_INIT, "System Error 103: hydraulics not initialized."},
    {ERR_NO_HYDRAULICS, "System Error 104: no hydraulics for water quality analysis."},
    {ERR_QUAL_NOT_INIT, "System Error 105: water quality not initialized."},
    {ERR_NO_RESULTS, "System Error 106: no results saved to report on."},
    {ERR_HYD_EXTERNAL, "System Error 107: hydraulics supplied from external file."},
    {ERR_HYD_FILE_ACTIVE,
     "System Error 108: cannot use external file while hydraulics solver is active."},
    {ERR_TIME_PARAM, "System Error 109: cannot change time parameter when solver is active."},
    {ERR_HYD_SOLVE, "System Error 110: cannot solve network hydraulic equations."},
    {ERR_QUAL_SOLVE, "System Error 120: cannot solve water quality transport equations."},
    {ERR_INPUT, "Input Error 200: one or more errors in input file."},
    {ERR_NUMERIC, "Input Error 202: %s %s contains illegal numeric value."},
    {ERR_UNDEF_NODE, "Input Error 203: %s %s refers to undefined node."},
    {ERR_UNDEF_LINK, "Input Error 204: %s %s refers to undefined link."},
    {ERR_UNDEF_PATTERN, "Input Error 205: %s %s refers to undefined time pattern."},
    {ERR_CONTROL_CV, "Input Error 207: %s %s attempts to control a CV."},
    {ERR_TOO_FEW_NODES, "Input Error 223: not enough nodes in network"},
    {ERR_NO_TANKS, "Input Error 224: no tanks or reservoirs in network."},
    {ERR_UNDEF_SOURCE, "Input Error 240: %s %s refers to undefined source."},
    {ERR_UNDEF_CONTROL, "Input Error 241: %s %s refers to undefined control."},
    {ERR_FORMAT, "Input Error 250: function call contains invalid format."},
    {ERR_PARAM_CODE, "Input Error 251: function call contains invalid parameter code."},
    {ERR_SAME_FILES, "File Error 301: identical file names."},
    {ERR_OPEN_INPUT, "File Error 302: cannot open input file."},
    {ERR_OPEN_REPORT, "File Error 303: cannot open report file."},
    {ERR_OPEN_RESULTS, "File Error 304: cannot open binary output file."},
    {ERR_OPEN_HYD, "File Error 305: cannot open hydraulics file."},
    {ERR_HYD_MISMATCH, "File Error 306: hydraulics file does not match network data."},
    {ERR_READ_HYD, "File Error 307: cannot read hydraulics file."},
    {ERR_SAVE_RESULTS, "File Error 308: cannot save results to file."},
    {ERR_SAVE_REPORT, "File Error 309: cannot save results to report file."},
};

// Texts of the input reader's section errors.
constexpr CodeText input_error_texts[] = {
    {ERR_SYNTAX, "Input Error 201: syntax error in following line of [%s] section:"},
    {ERR_NUMERIC, "Input Error 202: %s %s contains illegal numeric value."},
    {ERR_UNDEF_NODE, "Input Error 203: %s %s refers to undefined node."},
    {ERR_UNDEF_LINK, "Input Error 204: %s %s refers to undefined link."},
    {ERR_UNDEF_PATTERN, "Input Error 205: %s %s refers to undefined time pattern."},
    {ERR_UNDEF_CURVE, "Input Error 206: %s %s refers to undefined curve."},
    {ERR_CONTROL_CV, "Input Error 207: %s %s attempts to control a CV."},
    {ERR_NODE_SPEC, "Input Error 208: %s specified for undefined Node %s."},
    {ERR_NODE_VALUE, "Input Error 209: illegal %s value for Node %s."},
    {ERR_LINK_SPEC, "Input Error 210: %s specified for undefined Link %s."},
    {ERR_LINK_VALUE, "Input Error 211: illegal %s value for Link %s."},
    {ERR_TRACE_NODE, "Input Error 212: trace node %.0s %s is undefined."},
    {ERR_OPTION_VALUE, "Input Error 213: illegal option value in [%s] section:"},
    {ERR_LINE_TOO_LONG,
     "Input Error 214: following line of [%s] section contains too many characters:"},
    {ERR_DUPLICATE_ID, "Input Error 215: %s %s is a duplicate ID."},
    {ERR_PUMP_UNDEF, "Input Error 216: %s data specified for undefined Pump %s."},
    {ERR_PUMP_DATA, "Input Error 217: invalid %s data for Pump %s."},
    {ERR_TANK_CONNECT, "Input Error 219: %s %s illegally connected to a tank."},
    {ERR_VALVE_CONNECT, "Input Error 220: %s %s illegally connected to another valve."},
    {ERR_SAME_ENDS, "Input Error 222: %s %s has same start and end nodes."},
};

// Every format here takes exactly one string, the ID of the object at fault. A new row has to keep
// to that, or a caller that passes one argument would no longer match it.
constexpr CodeText check_error_texts[] = {
    {ERR_TANK_LEVELS, "Input Error 225: invalid lower/upper levels for Tank %s."},
    {ERR_NO_PUMP_CURVE, "Input Error 226: no head curve supplied for Pump %s."},
    {ERR_BAD_PUMP_CURVE, "Input Error 227: invalid head curve for Pump %s."},
    {ERR_CURVE_X, "Input Error 230: Curve %s has nonincreasing x-values."},
    {ERR_UNCONNECTED, "Input Error 233: Node %s is unconnected."},
};

// Taking the array by reference lets the compiler deduce N, so the tables need no end marker and
// may grow freely. The scan is linear and the first match wins, so a second row with the same code
// in one table would never be reached.
template <size_t N>
const char *lookup(const CodeText (&table)[N], int code) {
    for (const CodeText &entry : table)
        if (entry.code == code) return entry.text;
    // Null means the code is not in this table, which is an ordinary outcome: error_text relies on
    // it to move on from the warnings to the errors.
    return nullptr;
}

}  // namespace

std::string report_error_text(int code) {
    const char *text = lookup(error_texts, code);
    // Stops here so that a null format never reaches format_text. Codes listed only in the input
    // reader's table, such as ERR_SYNTAX, also end up here and give an empty string.
    if (!text) return {};
    // The rows with placeholders all have two, an object kind and an ID. The fixed words fill the
    // first and the second stays empty, so code 202 reads "function call" where the input reader
    // would name the object. Rows without placeholders have no use for either argument.
    return format_text(text, "function call", "");
}

std::string error_text(int code) {
    // Warning texts have no placeholders, so they are returned as they stand, without a pass
    // through the formatter.
    if (const char *w = lookup(warning_texts, code)) return w;
    return report_error_text(code);
}

// The caller must supply the strings the format expects: one for the rows that name a section, two
// for the others. The order varies too, as ERR_NODE_SPEC takes the specified item first and the
// node second. In ERR_TRACE_NODE, %.0s consumes the first string but prints none of it, so that
// row still takes two. The result is null for a code not in the table and must be tested before
// formatting.
const char *input_error_format(int code) { return lookup(input_error_texts, code); }

// The pointer refers to a string literal, so it stays valid for the whole run and must not be
// freed. It is null when the code has no row in this table.
const char *check_error_format(int code) { return lookup(check_error_texts, code); }

}  // namespace aq
