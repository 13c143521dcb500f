// The frame of the network input file: lines, tokens, section headers,
// keywords, numbers and times, the two reading passes and the input error
// messages. The section parsers (input_sections, input_options, rules) take
// one tokenized line at a time from an InputReader.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "id_index.h"
#include "input_text.h"
#include "input_workers.h"
#include "project.h"

namespace aq {

enum SectionCode : int {
    S_NONE = -1,
    S_TITLE = 0, S_JUNCTIONS, S_RESERVOIRS, S_TANKS, S_PIPES, S_PUMPS, S_VALVES,
    S_CONTROLS, S_RULES, S_DEMANDS, S_SOURCES, S_EMITTERS, S_PATTERNS, S_CURVES,
    S_QUALITY, S_STATUS, S_ROUGHNESS, S_ENERGY, S_REACTIONS, S_MIXING, S_REPORT,
    S_TIMES, S_OPTIONS, S_COORDINATES, S_VERTICES, S_LABELS, S_BACKDROP, S_TAGS,
    S_END, SECTION_COUNT
};

constexpr size_t MAX_TOKENS = 40;

// Section code of a header token ("[JUNCTIONS]", "[junc" ...), or -1 when
// the header is not recognised.
int find_section(std::string_view header);
// Name of the component a section describes ("Junction"), used in messages.
const char *component_name(int section);

// A pattern or curve being collected while the file is read.
struct PatternEntry {
    Id id{};
    std::vector<float> factors;
};
struct CurveEntry {
    Id id{};
    std::vector<float> x, y;
};

// Everything the reader holds while it runs; it exists only inside read_input.
struct InputReader {
    FILE *file = nullptr;
    int section = S_NONE;
    int error_count = 0;

    // The current line as read (without its line end); it and the tokens
    // point into the reader's block and are valid while the line is parsed.
    std::string_view line;
    std::string buffer;  // holds a line given as text (not read from a file)
    std::vector<std::string_view> tokens;
    float values[MAX_TOKENS] = {};  // numeric values of one line (pump parser)

    // Pattern entries numbered from 0 (entry 0 is pattern "0"); curve entries
    // numbered from 1 (entry 0 unused).
    std::vector<PatternEntry> patterns;
    std::vector<CurveEntry> curves;
    IdIndex pattern_index;  // stores entry index + 1
    IdIndex curve_index;
    int last_pattern = -1;  // entry used by the previous [PATTERNS] line
    int last_curve = -1;    // entry used by the previous [CURVES] line
    // Per node, the kinds of valve end already read (the valve connection
    // check of the [VALVES] parser); sized when the first valve is read.
    std::vector<uint8_t> valve_ends;
    // The last [OPTIONS] line that gave the minimum or required pressure,
    // echoed when the two turn out too close.
    std::string pressure_line;

    // Helper threads for large files, made when first needed.
    std::unique_ptr<InputWorkers> workers;
    bool workers_checked = false;

    size_t ntok() const { return tokens.size(); }
};

// Text of at least this many bytes is read with the helper threads.
constexpr size_t PARALLEL_BYTES = size_t{1} << 20;
// The reader's helper threads for a range of `bytes`, or null when the range
// is short or the reader runs alone (unless AQ_THREADS asks for threads).
InputWorkers *input_workers(InputReader &r, size_t bytes);

// alloc_network with the large tables filled on the helpers (when given).
int alloc_network(Project &p, InputWorkers *workers);

// Reads one line of the reading pass as the line reader gives it (`ended`
// false for a line cut after LINE_MAX_CHARS characters). False when reading
// stops at this line.
bool read_line(Project &p, InputReader &r, std::string_view line, bool ended);

// Splits a line into at most 40 tokens; text after the first ";" is a
// comment; a token opened by a double quote runs to the next double quote.
size_t tokenize_line(std::string_view line, std::vector<std::string_view> &tokens);

// True when the token, after any leading blanks, begins with the keyword,
// letters compared without regard to case. An empty keyword matches nothing.
bool match_keyword(std::string_view token, std::string_view keyword);

// Index of the first keyword of a null-terminated table that the token
// matches, or -1.
int find_keyword(std::string_view token, const char *const *keywords);

// True when the whole token is a decimal number (optional sign, digits,
// decimal point, exponent). Independent of the process locale.
bool parse_number(std::string_view token, float &value);
bool parse_number(std::string_view token, double &value);

// Leading-number conversions that ignore whatever follows the number
// (0 when the token does not start with one).
int leading_int(std::string_view token);
double leading_number(std::string_view token);

// A time in hours from a time token and an optional units token, or -1.
double parse_hours(std::string_view time, std::string_view units);

// Pattern entry index of an ID (0 for "0"), or -1 when not in the list.
int find_pattern_entry(const InputReader &r, std::string_view id);
// Curve entry index of an ID (1..), or 0 when not in the list.
int find_curve_entry(const InputReader &r, std::string_view id);

// Reads the open input file into the project's tables. Returns 0 or an error
// code (200, 223, 224, 101).
int read_input(Project &p);

// Writes the message and echo line of an input error found in a line.
void report_input_error(Project &p, const InputReader &r, int code);

}  // namespace aq
