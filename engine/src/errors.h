// Error and warning codes of the engine, and their texts.
#pragma once

#include <string>

namespace aq {

enum Warning : int {
    WARN_UNBALANCED = 1,
    WARN_UNSTABLE = 2,
    WARN_DISCONNECTED = 3,
    WARN_PUMPS = 4,
    WARN_VALVES = 5,
    WARN_PRESSURES = 6,
};

enum ErrorCode : int {
    ERR_MEMORY = 101,
    ERR_NO_NETWORK = 102,
    ERR_HYD_NOT_INIT = 103,
    ERR_NO_HYDRAULICS = 104,
    ERR_QUAL_NOT_INIT = 105,
    ERR_NO_RESULTS = 106,
    ERR_HYD_EXTERNAL = 107,
    ERR_HYD_FILE_ACTIVE = 108,
    ERR_TIME_PARAM = 109,
    ERR_HYD_SOLVE = 110,
    ERR_QUAL_SOLVE = 120,

    ERR_INPUT = 200,
    ERR_SYNTAX = 201,
    ERR_NUMERIC = 202,
    ERR_UNDEF_NODE = 203,
    ERR_UNDEF_LINK = 204,
    ERR_UNDEF_PATTERN = 205,
    ERR_UNDEF_CURVE = 206,
    ERR_CONTROL_CV = 207,
    ERR_NODE_SPEC = 208,
    ERR_NODE_VALUE = 209,
    ERR_LINK_SPEC = 210,
    ERR_LINK_VALUE = 211,
    ERR_TRACE_NODE = 212,
    ERR_OPTION_VALUE = 213,
    ERR_LINE_TOO_LONG = 214,
    ERR_DUPLICATE_ID = 215,
    ERR_PUMP_UNDEF = 216,
    ERR_PUMP_DATA = 217,
    ERR_TANK_CONNECT = 219,
    ERR_VALVE_CONNECT = 220,
    ERR_MISPLACED_CLAUSE = 221,  // a rule clause where it does not belong
    ERR_SAME_ENDS = 222,
    ERR_TOO_FEW_NODES = 223,
    ERR_NO_TANKS = 224,
    ERR_TANK_LEVELS = 225,
    ERR_NO_PUMP_CURVE = 226,
    ERR_BAD_PUMP_CURVE = 227,
    ERR_CURVE_X = 230,
    ERR_UNCONNECTED = 233,
    ERR_UNDEF_SOURCE = 240,
    ERR_UNDEF_CONTROL = 241,
    ERR_FORMAT = 250,
    ERR_PARAM_CODE = 251,

    ERR_SAME_FILES = 301,
    ERR_OPEN_INPUT = 302,
    ERR_OPEN_REPORT = 303,
    ERR_OPEN_RESULTS = 304,
    ERR_OPEN_HYD = 305,
    ERR_HYD_MISMATCH = 306,
    ERR_READ_HYD = 307,
    ERR_SAVE_RESULTS = 308,
    ERR_SAVE_REPORT = 309,
};

// The error-text formatter of the toolkit: warnings 1..6 give their warning
// texts; the listed error codes give their texts with the placeholders of
// 202..207, 240 and 241 filled with "function call" and an empty text; any
// other code gives an empty text.
std::string error_text(int code);

// The report's formatter: the same texts for errors, but none for warnings,
// whose lines the status log has already written at the time they arose.
std::string report_error_text(int code);

// The message format of an input error found while reading a section line
// (codes 201..222, with "%s" placeholders), or nullptr when the reader has
// no text for the code.
const char *input_error_format(int code);

// The one-line messages of the whole-network checks (225, 226, 227, 230,
// 233), each with one "%s" for an ID.
const char *check_error_format(int code);

}  // namespace aq
