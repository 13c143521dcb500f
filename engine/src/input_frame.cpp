#include "input_frame.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "errors.h"
#include "input_options.h"
#include "input_sections.h"
#include "report.h"
#include "rules.h"
#include "text_format.h"

namespace aq {

namespace {

// Leading characters by which a header is recognised; the position in this
// table is the section code. "[LEAK" (leakage data written by other editors)
// is recognised after "[END" and skipped like the map sections.
constexpr const char *section_prefixes[] = {
    "[TITL", "[JUNC", "[RESE", "[TANK", "[PIPE", "[PUMP", "[VALV", "[CONT",
    "[RULE", "[DEMA", "[SOUR", "[EMIT", "[PATT", "[CURV", "[QUAL", "[STAT",
    "[ROUG", "[ENER", "[REAC", "[MIXI", "[REPO", "[TIME", "[OPTI", "[COOR",
    "[VERT", "[LABE", "[BACK", "[TAGS", "[END", "[LEAK", nullptr};
constexpr int S_LEAKAGE = S_END + 1;

constexpr const char *component_names[] = {
    "", "Junction", "Reservoir", "Tank", "Pipe", "Pump", "Valve", "Control",
    "Rule", "Demand for Node", "Source", "Emitter", "Pattern", "Curve",
    "Quality", "Status", "Roughness", "Energy", "Reaction", "Mixing", "Report",
    "Times", "Options"};

bool is_ignored(int section) {
    return section == S_ROUGHNESS || (section >= S_COORDINATES && section <= S_TAGS) ||
           section == S_LEAKAGE;
}

// Reads the input file line by line, at most LINE_MAX_CHARS characters at a
// time: the rest of a longer line stays in the stream and is read as the
// next line. The file is read in large blocks and each line found in the
// block with memchr; memory stays bounded whatever the file holds.
class LineSource {
public:
    explicit LineSource(FILE *f) : file_(f), block_(BLOCK) {}

    // False at the end of the file. `ended` tells whether the line's end
    // (or the end of the file) was reached, so false for a cut line.
    // The line is a view into the block read, valid until the next call.
    bool next(std::string_view &line, bool &ended) {
        // A line, the character after its longest cut and one more.
        constexpr size_t LOOK = LINE_MAX_CHARS + 2;
        if (end_ - pos_ < LOOK && !at_eof_) refill();
        const size_t avail = end_ - pos_;
        if (avail == 0) return false;
        const char *at = block_.data() + pos_;
        const size_t scan = std::min(avail, LINE_MAX_CHARS + 1);
        if (const void *nl = std::memchr(at, '\n', scan)) {
            const size_t n = static_cast<size_t>(static_cast<const char *>(nl) - at);
            pos_ += n + 1;
            ended = true;
            return finish(line, at, n, true);
        }
        if (avail <= LINE_MAX_CHARS) {  // the last line of the file, without a line end
            pos_ = end_;
            ended = true;
            return finish(line, at, avail, true);
        }
        // Longer than a line: cut after LINE_MAX_CHARS characters, unless
        // what follows is only the line end "\r\n" (or "\r" at the end of the
        // file), so that a line of exactly LINE_MAX_CHARS characters is not
        // too long.
        if (at[LINE_MAX_CHARS] == '\r' && (avail == LINE_MAX_CHARS + 1 || at[LINE_MAX_CHARS + 1] == '\n')) {
            pos_ += std::min(avail, LINE_MAX_CHARS + 2);
            ended = true;
            return finish(line, at, LINE_MAX_CHARS, true);
        }
        pos_ += LINE_MAX_CHARS;
        ended = false;
        return finish(line, at, LINE_MAX_CHARS, false);
    }

private:
    static constexpr size_t BLOCK = size_t{1} << 20;

    void refill() {
        std::memmove(block_.data(), block_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
        while (end_ < block_.size() && !at_eof_) {
            size_t got = std::fread(block_.data() + end_, 1, block_.size() - end_, file_);
            end_ += got;
            if (got == 0) at_eof_ = true;
        }
        find_nul();
    }

    // The first NUL byte from the read position on, searched once per block
    // and again only after a line has passed it.
    void find_nul() {
        const void *nul = std::memchr(block_.data() + pos_, '\0', end_ - pos_);
        nul_ = nul ? static_cast<size_t>(static_cast<const char *>(nul) - block_.data()) : end_;
    }

    // The text of a line ends at an embedded NUL byte; a line that ended
    // loses one carriage return at its end. Called after the read position
    // has passed the line.
    bool finish(std::string_view &line, const char *text, size_t n, bool ended) {
        if (ended && n > 0 && text[n - 1] == '\r') --n;
        const size_t start = static_cast<size_t>(text - block_.data());
        if (nul_ < start + n) n = nul_ - start;
        line = std::string_view(text, n);
        if (nul_ < pos_) find_nul();
        return true;
    }

    FILE *file_;
    std::vector<char> block_;
    size_t pos_ = 0, end_ = 0;
    size_t nul_ = 0;  // index of the first NUL byte at or after pos_, or end_
    bool at_eof_ = false;
};

int parse_data_line(Project &p, InputReader &r) {
    switch (r.section) {
    case S_JUNCTIONS: return parse_junction(p, r);
    case S_RESERVOIRS:
    case S_TANKS: return parse_tank(p, r);
    case S_PIPES: return parse_pipe(p, r);
    case S_PUMPS: return parse_pump(p, r);
    case S_VALVES: return parse_valve(p, r);
    case S_CONTROLS: return parse_control(p, r);
    case S_RULES: return rules_parse_line(p, r);
    case S_DEMANDS: return parse_demand(p, r);
    case S_SOURCES: return parse_source(p, r);
    case S_EMITTERS: return parse_emitter(p, r);
    case S_PATTERNS: return parse_pattern(p, r);
    case S_CURVES: return parse_curve(p, r);
    case S_QUALITY: return parse_quality(p, r);
    case S_STATUS: return parse_status(p, r);
    case S_ENERGY: return parse_energy(p, r);
    case S_REACTIONS: return parse_reaction(p, r);
    case S_MIXING: return parse_mixing(p, r);
    case S_REPORT: return parse_report(p, r);
    case S_TIMES: return parse_time(p, r);
    case S_OPTIONS: return parse_option(p, r);
    default: return ERR_SYNTAX;  // before any header
    }
}

void add_title_line(Project &p, const InputReader &r, bool ended) {
    for (std::string &t : p.net.title) {
        if (!t.empty()) continue;
        std::string text(r.line);
        if (ended) text.push_back(' ');  // the line feed at its end becomes a blank
        if (text.size() > TITLE_MAX) text.resize(TITLE_MAX);
        t = text;
        return;
    }
}

// The first token of a line as tokenize_line finds it; false when the line
// has none.
bool first_token(std::string_view line, std::string_view &first) {
    const char *p = line.data();
    const char *end = p + line.size();
    // A ";" ends the line's text wherever it stands, also inside the token.
    while (p < end && static_cast<unsigned char>(*p) <= ' ' && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
        ++p;
    if (p == end || *p == ';') return false;
    const char *start = p;
    if (*p == '"') {
        start = ++p;
        while (p < end && *p != '"' && *p != '\n' && *p != '\r' && *p != ';') ++p;
    } else {
        while (p < end && *p != ';' &&
               !(static_cast<unsigned char>(*p) <= ' ' && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')))
            ++p;
    }
    first = std::string_view(start, static_cast<size_t>(p - start));
    return true;
}

int count_pass(Project &p, InputReader &r) {
    Network &n = p.net;
    n.max_junctions = n.max_tanks = n.max_pipes = n.max_pumps = n.max_valves = 0;
    n.max_controls = n.max_rules = n.max_patterns = n.max_curves = 0;
    try {
        r.patterns.clear();
        r.curves.clear();
        r.pattern_index.clear();
        r.curve_index.clear();
        r.patterns.push_back(PatternEntry{make_id("0"), {}});
        r.curves.push_back(CurveEntry{});
        auto pattern_id = [&](int i) { return id_view(r.patterns[static_cast<size_t>(i - 1)].id); };
        auto curve_id = [&](int i) { return id_view(r.curves[static_cast<size_t>(i)].id); };
        if (!r.pattern_index.insert("0", 1, pattern_id)) return ERR_MEMORY;

        LineSource source(r.file);
        std::string_view line;
        bool ended = true;
        int section = S_NONE;
        while (source.next(line, ended)) {
            std::string_view first;
            if (!first_token(line, first)) continue;
            if (first.starts_with(';')) continue;
            if (first.starts_with('[')) {
                int code = find_section(first);
                if (code == S_END) break;
                if (code >= 0) section = code;
                continue;
            }
            switch (section) {
            case S_JUNCTIONS: n.max_junctions++; break;
            case S_RESERVOIRS:
            case S_TANKS: n.max_tanks++; break;
            case S_PIPES: n.max_pipes++; break;
            case S_PUMPS: n.max_pumps++; break;
            case S_VALVES: n.max_valves++; break;
            case S_CONTROLS: n.max_controls++; break;
            case S_RULES: rules_count_line(p, first); break;
            case S_PATTERNS: {
                Id id = make_id(first);
                if (r.pattern_index.find(id_view(id), pattern_id) == 0) {
                    r.patterns.push_back(PatternEntry{id, {}});
                    if (!r.pattern_index.insert(id_view(r.patterns.back().id),
                                                static_cast<int>(r.patterns.size()), pattern_id))
                        return ERR_MEMORY;
                }
                break;
            }
            case S_CURVES: {
                Id id = make_id(first);
                if (r.curve_index.find(id_view(id), curve_id) == 0) {
                    r.curves.push_back(CurveEntry{id, {}, {}});
                    if (!r.curve_index.insert(id_view(r.curves.back().id),
                                              static_cast<int>(r.curves.size() - 1), curve_id))
                        return ERR_MEMORY;
                }
                break;
            }
            default: break;
            }
        }
    } catch (const std::bad_alloc &) {
        return ERR_MEMORY;
    }
    n.max_nodes = n.max_junctions + n.max_tanks;
    n.max_links = n.max_pipes + n.max_pumps + n.max_valves;
    n.max_patterns = std::max(1, static_cast<int>(r.patterns.size()) - 1);
    n.max_curves = static_cast<int>(r.curves.size()) - 1;
    if (n.max_junctions < 1) return ERR_TOO_FEW_NODES;
    if (n.max_tanks < 1) return ERR_NO_TANKS;
    return 0;
}

int read_pass(Project &p, InputReader &r) {
    std::rewind(r.file);
    p.net.pattern_count = p.net.max_patterns;
    p.net.curve_count = p.net.max_curves;
    r.section = S_NONE;
    r.error_count = 0;
    r.last_pattern = r.last_curve = -1;

    LineSource source(r.file);
    bool ended = true;
    while (source.next(r.line, ended)) {
        if (tokenize_line(r.line, r.tokens) == 0) continue;
        if (r.tokens[0].starts_with(';')) continue;
        if (!ended) {
            report_input_error(p, r, ERR_LINE_TOO_LONG);
            r.error_count++;
        }
        if (r.tokens[0].starts_with('[')) {
            int code = find_section(r.tokens[0]);
            if (code < 0) {
                report_input_error(p, r, ERR_SYNTAX);
                r.error_count++;
                break;
            }
            if (code == S_END) break;
            r.section = code;
            continue;
        }
        if (r.section == S_TITLE) {
            add_title_line(p, r, ended);
        } else if (!is_ignored(r.section)) {
            int code = parse_data_line(p, r);
            if (code != 0) {
                report_input_error(p, r, code);
                r.error_count++;
            }
        }
        if (r.error_count >= 10) break;
    }
    return r.error_count > 0 ? ERR_INPUT : 0;
}

// Every junction must be reached by at least one link.
int check_unconnected(Project &p) {
    const Network &n = p.net;
    std::vector<int> links_at(static_cast<size_t>(n.node_count) + 1, 0);
    for (int k = 1; k <= n.link_count; ++k) {
        const LinkRec &l = n.links[static_cast<size_t>(k)];
        links_at[static_cast<size_t>(l.start_node)]++;
        links_at[static_cast<size_t>(l.end_node)]++;
    }
    int found = 0;
    for (int i = 1; i <= n.junction_count && found < 10; ++i) {
        if (links_at[static_cast<size_t>(i)] > 0) continue;
        rpt_line(p, format_text(check_error_format(ERR_UNCONNECTED),
                                n.nodes[static_cast<size_t>(i)].id.data()));
        found++;
    }
    return found > 0 ? ERR_INPUT : 0;
}

}  // namespace

namespace {

// Blank, tab, line feed and carriage return separate tokens; ";" begins a
// comment; every other character belongs to a token.
enum CharClass : uint8_t { C_TOKEN = 0, C_SEPARATOR = 1, C_COMMENT = 2 };
constexpr std::array<uint8_t, 256> CHAR_CLASS = [] {
    std::array<uint8_t, 256> t{};
    t[' '] = t['\t'] = t['\n'] = t['\r'] = C_SEPARATOR;
    t[';'] = C_COMMENT;
    return t;
}();

constexpr double EXACT_POWERS_OF_TEN[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common form of a number in an input file, [-]digits[.digits] with at
// most 15 digits: the digits make an exact integer and 10^decimals is exact,
// so one division rounds exactly as a full conversion would. False for any
// other form, which then goes to the full conversion.
bool plain_decimal(std::string_view t, double &value) {
    const char *p = t.data(), *end = p + t.size();
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    if (end - p > 16) return false;  // more than 15 digits and a point
    uint64_t m = 0;
    const char *first = p;
    for (unsigned d; p < end && (d = static_cast<unsigned>(*p - '0')) <= 9; ++p) m = m * 10 + d;
    ptrdiff_t digits = p - first, decimals = 0;
    if (p < end && *p == '.') {
        const char *point = ++p;
        for (unsigned d; p < end && (d = static_cast<unsigned>(*p - '0')) <= 9; ++p) m = m * 10 + d;
        decimals = p - point;
        digits += decimals;
    }
    if (p != end || digits == 0 || digits > 15) return false;
    double v = static_cast<double>(m);
    if (decimals > 0) v /= EXACT_POWERS_OF_TEN[decimals];
    value = negative ? -v : v;
    return true;
}

}  // namespace

int find_section(std::string_view header) { return find_keyword(header, section_prefixes); }

const char *component_name(int section) {
    if (section < 0 || section > S_OPTIONS) return "";
    return component_names[section];
}

namespace {

// The end of the token that starts at p: the first separator or ";", or
// `end`. Eight characters at a time: a byte below "!" or equal to ";" stops
// the word scan, and the character found there decides.
const char *token_end(const char *p, const char *end) {
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t ONES = 0x0101010101010101ull, HIGHS = 0x8080808080808080ull;
        while (end - p >= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            const uint64_t semi = w ^ (ONES * ';');
            // The lowest flagged byte is a true one; only bytes above it can
            // be flagged falsely by a borrow.
            const uint64_t m = ((w - ONES * '!') & ~w & HIGHS) | ((semi - ONES) & ~semi & HIGHS);
            if (m == 0) {
                p += 8;
                continue;
            }
            p += std::countr_zero(m) / 8;
            if (CHAR_CLASS[static_cast<unsigned char>(*p)] != C_TOKEN) return p;
            ++p;  // a control character other than a separator belongs to the token
        }
    }
    while (p < end && CHAR_CLASS[static_cast<unsigned char>(*p)] == C_TOKEN) ++p;
    return p;
}

}  // namespace

size_t tokenize_line(std::string_view line, std::vector<std::string_view> &tokens) {
    tokens.clear();
    const char *p = line.data();
    const char *end = p + line.size();
    auto char_class = [](char c) { return CHAR_CLASS[static_cast<unsigned char>(c)]; };
    while (p < end && tokens.size() < MAX_TOKENS) {
        const uint8_t c = char_class(*p);
        if (c == C_COMMENT) break;
        if (c == C_SEPARATOR) {
            ++p;
            continue;
        }
        if (*p == '"') {
            const char *start = ++p;
            while (p < end && *p != '"' && *p != '\n' && *p != '\r' && *p != ';') ++p;
            tokens.emplace_back(start, static_cast<size_t>(p - start));
            if (p < end && *p == ';') break;
            ++p;  // past the closing quote
            continue;
        }
        const char *start = p;
        p = token_end(p, end);
        tokens.emplace_back(start, static_cast<size_t>(p - start));
    }
    return tokens.size();
}

bool match_keyword(std::string_view token, std::string_view keyword) {
    if (keyword.empty()) return false;
    size_t start = token.find_first_not_of(' ');
    if (start == std::string_view::npos) return false;
    token.remove_prefix(start);
    if (token.size() < keyword.size()) return false;
    auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
    for (size_t i = 0; i < keyword.size(); ++i)
        if (upper(token[i]) != upper(keyword[i])) return false;
    return true;
}

int find_keyword(std::string_view token, const char *const *keywords) {
    for (int i = 0; keywords[i] != nullptr; ++i)
        if (match_keyword(token, keywords[i])) return i;
    return -1;
}

bool parse_number(std::string_view token, double &value) {
    std::string_view t = token;
    // from_chars takes no leading "+", and would take "inf" and "nan".
    if (t.size() >= 2 && t[0] == '+' && t[1] != '-' && t[1] != '+') t.remove_prefix(1);
    size_t first_digit = (!t.empty() && t[0] == '-') ? 1 : 0;
    if (first_digit >= t.size()) return false;
    char c = t[first_digit];
    if (!(c >= '0' && c <= '9') && c != '.') return false;
    if (plain_decimal(t, value)) return true;
    double v = 0.0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    if (ec != std::errc() || end != t.data() + t.size()) return false;
    value = v;
    return true;
}

bool parse_number(std::string_view token, float &value) {
    double v = 0.0;
    if (!parse_number(token, v)) return false;
    if (std::fabs(v) > std::numeric_limits<float>::max()) return false;
    value = static_cast<float>(v);
    return true;
}

int leading_int(std::string_view token) {
    size_t i = 0;
    while (i < token.size() && (token[i] == ' ' || token[i] == '\t')) ++i;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
    long long v = 0;
    while (i < token.size() && token[i] >= '0' && token[i] <= '9') {
        v = v * 10 + (token[i++] - '0');
        if (v > std::numeric_limits<int>::max()) return negative ? std::numeric_limits<int>::min()
                                                                 : std::numeric_limits<int>::max();
    }
    return static_cast<int>(negative ? -v : v);
}

double leading_number(std::string_view token) {
    size_t i = 0;
    while (i < token.size() && (token[i] == ' ' || token[i] == '\t')) ++i;
    size_t start = i;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    size_t digits = 0;
    while (i < token.size() && token[i] >= '0' && token[i] <= '9') ++i, ++digits;
    if (i < token.size() && token[i] == '.') {
        ++i;
        while (i < token.size() && token[i] >= '0' && token[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return 0.0;
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        size_t j = i + 1;
        if (j < token.size() && (token[j] == '+' || token[j] == '-')) ++j;
        if (j < token.size() && token[j] >= '0' && token[j] <= '9') {
            while (j < token.size() && token[j] >= '0' && token[j] <= '9') ++j;
            i = j;
        }
    }
    double v = 0.0;
    if (!parse_number(token.substr(start, i - start), v)) return 0.0;
    return v;
}

double parse_hours(std::string_view time, std::string_view units) {
    double parts[3] = {0.0, 0.0, 0.0};
    int count = 0;
    size_t pos = 0;
    while (true) {
        size_t colon = time.find(':', pos);
        std::string_view part = time.substr(pos, colon == std::string_view::npos ? colon : colon - pos);
        if (count == 4) return -1.0;  // more than four parts
        double v = 0.0;
        if (!parse_number(part, v)) return -1.0;
        if (count < 3) parts[count] = v;
        count++;
        if (colon == std::string_view::npos) break;
        pos = colon + 1;
    }
    double value = 0.0;
    if (count == 1) {
        value = parts[0];
        if (units.empty()) return value;
        if (match_keyword(units, "SEC")) return value / 3600.0;
        if (match_keyword(units, "MIN")) return value / 60.0;
        if (match_keyword(units, "HOU")) return value;
        if (match_keyword(units, "DAY")) return 24.0 * value;
    } else {
        value = parts[0] + parts[1] / 60.0 + parts[2] / 3600.0;
        if (units.empty()) return value;
    }
    if (match_keyword(units, "AM")) {
        if (value >= 13.0) return -1.0;
        if (value >= 12.0) return value - 12.0;
        return value;
    }
    if (match_keyword(units, "PM")) {
        if (value >= 13.0) return -1.0;
        if (value >= 12.0) return value;
        return value + 12.0;
    }
    return -1.0;
}

int find_pattern_entry(const InputReader &r, std::string_view id) {
    auto pattern_id = [&](int i) { return id_view(r.patterns[static_cast<size_t>(i - 1)].id); };
    return r.pattern_index.find(id_view(make_id(id)), pattern_id) - 1;
}

int find_curve_entry(const InputReader &r, std::string_view id) {
    auto curve_id = [&](int i) { return id_view(r.curves[static_cast<size_t>(i)].id); };
    return r.curve_index.find(id_view(make_id(id)), curve_id);
}

void report_input_error(Project &p, const InputReader &r, int code) {
    const char *format = input_error_format(code);
    if (!format) return;
    std::string id;
    bool no_id = r.section == S_CONTROLS || r.section == S_REPORT || code == ERR_OPTION_VALUE ||
                 code == ERR_LINE_TOO_LONG;
    if (!no_id) {
        size_t which = (r.section == S_ENERGY) ? 1 : 0;
        if (which < r.tokens.size()) id = std::string(r.tokens[which]);
    }
    rpt_line(p, format_text(format, component_name(r.section), id.c_str()));
    bool echo = code == ERR_SYNTAX || code == ERR_OPTION_VALUE || code == ERR_LINE_TOO_LONG ||
                r.section == S_CONTROLS;
    rpt_line(p, echo ? std::string(r.line) : std::string());
}

int read_input(Project &p) {
    InputReader r;
    r.file = p.files.input;
    r.tokens.reserve(MAX_TOKENS);

    int code = count_pass(p, r);
    if (code) return code;
    code = alloc_network(p);
    if (code) return code;
    code = rules_alloc(p);
    if (code) return code;
    set_defaults(p);
    code = read_pass(p, r);
    if (code) return code;
    if ((code = check_demand_model(p, r)) != 0) return code;

    if ((code = check_unconnected(p)) != 0) return code;
    if ((code = build_patterns(p, r)) != 0) return code;
    if ((code = build_curves(p, r)) != 0) return code;
    if ((code = fit_pump_curves(p)) != 0) return code;
    adjust_data(p);
    init_units(p);
    if ((code = check_tank_levels(p)) != 0) return code;
    convert_units(p);
    return 0;
}

}  // namespace aq
