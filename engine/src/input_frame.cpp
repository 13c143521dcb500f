#include "input_frame.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "errors.h"
#include "hydraulics_file.h"
#include "input_bulk.h"
#include "input_options.h"
#include "input_sections.h"
#include "report.h"
#include "rules.h"
#include "text_format.h"
#include "thread_count.h"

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

// The data lines of one section between two headers (or a range's start
// or end) that the counting pass found in a range of a block.
struct CountedRun {
    const char *begin = nullptr, *end = nullptr;  // the lines after the header
    const char *header = nullptr;  // the header line's start; null for a range's first run
    int code = -1;                 // the header's section code (-1 unrecognised)
    int64_t lines = 0;             // data lines
};

void count_range(const char *begin, const char *end, bool final, std::vector<CountedRun> &runs) {
    LineCursor cursor(begin, end, final);
    runs.push_back(CountedRun{begin, nullptr, nullptr, -1, 0});
    std::string_view line;
    bool ended = true;
    while (cursor.next(line, ended)) {
        std::string_view first;
        if (!first_token(line, first)) continue;
        if (first.starts_with(';')) continue;
        if (first.starts_with('[')) {
            runs.back().end = line.data();
            runs.push_back(CountedRun{cursor.position(), nullptr, line.data(), find_section(first), 0});
            continue;
        }
        runs.back().lines++;
    }
    runs.back().end = end;
}

// What the counting pass keeps for the reading pass: each block's header
// lines (offsets of their starts in the block).
using BlockHeaders = std::vector<std::vector<size_t>>;

class Counter {
public:
    Counter(Project &p, InputReader &r) : p_(p), r_(r) {}

    // Adds the lines of one run; false once "[END" is reached.
    bool add(const CountedRun &run, const char *base, bool final, std::vector<size_t> &headers) {
        if (run.header) {
            headers.push_back(static_cast<size_t>(run.header - base));
            if (run.code == S_END) return false;
            if (run.code >= 0) section_ = run.code;
        }
        Network &n = p_.net;
        switch (section_) {
        case S_JUNCTIONS: add_to(n.max_junctions, run.lines); break;
        case S_RESERVOIRS:
        case S_TANKS: add_to(n.max_tanks, run.lines); break;
        case S_PIPES: add_to(n.max_pipes, run.lines); break;
        case S_PUMPS: add_to(n.max_pumps, run.lines); break;
        case S_VALVES: add_to(n.max_valves, run.lines); break;
        case S_CONTROLS: add_to(n.max_controls, run.lines); break;
        case S_RULES:
        case S_PATTERNS:
        case S_CURVES:
            if (run.lines > 0) return named_lines(run.begin, run.end, final);
            break;
        default: break;
        }
        return true;
    }

    int error = 0;

private:
    // Adds a run's lines to a count; more objects than an int counts are
    // more than the tables can hold.
    void add_to(int &count, int64_t lines) {
        if (lines > std::numeric_limits<int>::max() - count) {
            error = ERR_MEMORY;
            count = std::numeric_limits<int>::max();
        } else {
            count += static_cast<int>(lines);
        }
    }

    // Rule, pattern and curve lines are counted by their first tokens.
    bool named_lines(const char *begin, const char *end, bool final) {
        auto pattern_id = [&](int i) { return id_view(r_.patterns[static_cast<size_t>(i - 1)].id); };
        auto curve_id = [&](int i) { return id_view(r_.curves[static_cast<size_t>(i)].id); };
        LineCursor cursor(begin, end, final);
        std::string_view line;
        bool ended = true;
        while (cursor.next(line, ended)) {
            std::string_view first;
            if (!first_token(line, first) || first.starts_with(';')) continue;
            if (section_ == S_RULES) {
                rules_count_line(p_, first);
            } else if (section_ == S_PATTERNS) {
                Id id = make_id(first);
                if (r_.pattern_index.find(id_view(id), pattern_id) == 0) {
                    r_.patterns.push_back(PatternEntry{id, {}});
                    if (!r_.pattern_index.insert(id_view(r_.patterns.back().id),
                                                 static_cast<int>(r_.patterns.size()), pattern_id)) {
                        error = ERR_MEMORY;
                        return false;
                    }
                }
            } else {
                Id id = make_id(first);
                if (r_.curve_index.find(id_view(id), curve_id) == 0) {
                    r_.curves.push_back(CurveEntry{id, {}, {}});
                    if (!r_.curve_index.insert(id_view(r_.curves.back().id),
                                               static_cast<int>(r_.curves.size() - 1), curve_id)) {
                        error = ERR_MEMORY;
                        return false;
                    }
                }
            }
        }
        return true;
    }

    Project &p_;
    InputReader &r_;
    int section_ = S_NONE;
};

// Counts a block's lines in ranges of about a megabyte, on the helper
// threads when there are some; the counts are then added up in the order
// of the file.
std::vector<std::vector<CountedRun>> count_block(InputReader &r, std::string_view text, bool final) {
    const char *begin = text.data(), *end = begin + text.size();
    const std::vector<const char *> bounds = split_lines(begin, end, PARALLEL_BYTES);
    const size_t count = bounds.size() - 1;
    std::vector<std::vector<CountedRun>> runs(count);
    auto count_one = [&](size_t c) { count_range(bounds[c], bounds[c + 1], final && c + 1 == count, runs[c]); };
    InputWorkers *workers = count > 1 ? input_workers(r, text.size()) : nullptr;
    if (!workers) {
        for (size_t c = 0; c < count; ++c) count_one(c);
        return runs;
    }
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t c; (c = next.fetch_add(1)) < count;) count_one(c);
    };
    workers->start([&](int) { work(); });
    workers->finish(work);
    return runs;
}

int count_pass(Project &p, InputReader &r, TextBlocks &blocks, BlockHeaders &headers) {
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
        if (!r.pattern_index.insert("0", 1, pattern_id)) return ERR_MEMORY;

        Counter counter(p, r);
        bool going = true;
        while (going && blocks.next()) {
            const std::string_view text = blocks.text();
            headers.emplace_back();
            for (const std::vector<CountedRun> &range : count_block(r, text, blocks.final())) {
                for (const CountedRun &run : range) {
                    going = counter.add(run, text.data(), blocks.final() && run.end == text.data() + text.size(),
                                        headers.back());
                    if (!going) break;
                }
                if (!going) break;
            }
        }
        if (counter.error) return counter.error;
    } catch (const std::bad_alloc &) {
        return ERR_MEMORY;
    }
    const int64_t nodes = int64_t{n.max_junctions} + n.max_tanks;
    const int64_t links = int64_t{n.max_pipes} + n.max_pumps + n.max_valves;
    if (nodes > std::numeric_limits<int>::max() || links > std::numeric_limits<int>::max()) return ERR_MEMORY;
    n.max_nodes = static_cast<int>(nodes);
    n.max_links = static_cast<int>(links);
    n.max_patterns = std::max(1, static_cast<int>(r.patterns.size()) - 1);
    n.max_curves = static_cast<int>(r.curves.size()) - 1;
    if (n.max_junctions < 1) return ERR_TOO_FEW_NODES;
    if (n.max_tanks < 1) return ERR_NO_TANKS;
    return 0;
}

// The lines of [begin, end), all in the current section unless a header
// among them changes it.
bool read_lines(Project &p, InputReader &r, const char *begin, const char *end, bool final) {
    if (begin == end) return true;
    if (r.section == S_JUNCTIONS) return read_junction_lines(p, r, begin, end, final);
    if (r.section == S_PIPES) return read_pipe_lines(p, r, begin, end, final);
    LineCursor cursor(begin, end, final);
    std::string_view line;
    bool ended = true;
    if (is_ignored(r.section)) {
        // Only a cut line (error 214) or a header needs the line reader.
        while (cursor.next(line, ended)) {
            std::string_view first;
            if (ended && !(first_token(line, first) && first.starts_with('['))) continue;
            if (!read_line(p, r, line, ended)) return false;
        }
        return true;
    }
    while (cursor.next(line, ended))
        if (!read_line(p, r, line, ended)) return false;
    return true;
}

int read_pass(Project &p, InputReader &r, TextBlocks &blocks, const BlockHeaders &headers) {
    blocks.rewind();
    p.net.pattern_count = p.net.max_patterns;
    p.net.curve_count = p.net.max_curves;
    r.section = S_NONE;
    r.error_count = 0;
    r.last_pattern = r.last_curve = -1;

    static const std::vector<size_t> none;
    for (size_t b = 0; blocks.next(); ++b) {
        const std::string_view text = blocks.text();
        const char *base = text.data(), *end = base + text.size();
        const std::vector<size_t> &at = b < headers.size() ? headers[b] : none;
        // The lines before each header, then the header line itself.
        const char *from = base;
        bool going = true;
        for (size_t h = 0; going && h <= at.size(); ++h) {
            const char *header = h < at.size() ? base + at[h] : end;
            if (header < from || header > end) return ERR_OPEN_INPUT;  // the file changed under the reader
            going = read_lines(p, r, from, header, blocks.final() && header == end);
            if (!going || header == end) break;
            const char *after = h + 1 < at.size() ? base + at[h + 1] : end;
            if (after < header || after > end) after = end;
            LineCursor cursor(header, after, blocks.final() && after == end);
            std::string_view line;
            bool ended = true;
            if (cursor.next(line, ended)) going = read_line(p, r, line, ended);
            from = cursor.position();
        }
        if (!going) break;
    }
    return r.error_count > 0 ? ERR_INPUT : 0;
}

// Every junction must be reached by at least one link.
int check_unconnected(Project &p, InputWorkers *workers) {
    const Network &n = p.net;
    std::vector<uint8_t> linked(static_cast<size_t>(n.node_count) + 1, 0);
    auto mark = [&](size_t first, size_t last) {
        for (size_t k = first; k < last; ++k) {
            const LinkRec &l = n.links[k];
            // Several threads may mark one node, all with the same value.
            std::atomic_ref<uint8_t>(linked[static_cast<size_t>(l.start_node)]).store(1, std::memory_order_relaxed);
            std::atomic_ref<uint8_t>(linked[static_cast<size_t>(l.end_node)]).store(1, std::memory_order_relaxed);
        }
    };
    const size_t links = static_cast<size_t>(n.link_count);
    if (workers) workers->for_pieces(links, [&](size_t b, size_t e) { mark(b + 1, e + 1); });
    else mark(1, links + 1);
    int found = 0;
    for (int i = 1; i <= n.junction_count && found < 10; ++i) {
        if (linked[static_cast<size_t>(i)]) continue;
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

bool read_line(Project &p, InputReader &r, std::string_view line, bool ended) {
    r.line = line;
    if (tokenize_line(r.line, r.tokens) == 0) return true;
    if (r.tokens[0].starts_with(';')) return true;
    if (!ended) {
        report_input_error(p, r, ERR_LINE_TOO_LONG);
        r.error_count++;
    }
    if (r.tokens[0].starts_with('[')) {
        int code = find_section(r.tokens[0]);
        if (code < 0) {
            report_input_error(p, r, ERR_SYNTAX);
            r.error_count++;
            return false;
        }
        if (code == S_END) return false;
        r.section = code;
        return true;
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
    return r.error_count < 10;
}

InputWorkers *input_workers(InputReader &r, size_t bytes) {
    if (bytes < PARALLEL_BYTES) return nullptr;
    if (!r.workers_checked) {
        r.workers_checked = true;
        const int threads = engine_thread_count();
        if (threads > 1) {
            try {
                r.workers = std::make_unique<InputWorkers>(threads - 1);
            } catch (...) {
                r.workers.reset();
            }
        }
    }
    return r.workers && r.workers->helpers() > 0 ? r.workers.get() : nullptr;
}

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

namespace {

// Without an error reported, every object line the counting pass found made
// its object; fewer means the file changed, or could not be read again,
// between the passes.
bool read_in_full(const Network &n) {
    return n.junction_count == n.max_junctions && n.tank_count == n.max_tanks && n.pipe_count == n.max_pipes &&
           n.pump_count == n.max_pumps && n.valve_count == n.max_valves;
}

int read_file(Project &p) {
    InputReader r;
    r.file = p.files.input;
    r.tokens.reserve(MAX_TOKENS);

    TextBlocks blocks(r.file);
    // A large file is read by the helpers in pieces, each through a stream
    // of its own: faster than one thread, which also faults in every page
    // of the buffer.
    const std::string &name = p.files.input_name;
    blocks.on_read([&](char *data, uint64_t offset, size_t size) -> size_t {
        InputWorkers *workers = name.empty() ? nullptr : input_workers(r, size);
        if (!workers) return 0;
        // Each piece tells how much it read; the bytes read are those up to
        // the first piece that came short.
        const size_t pieces = static_cast<size_t>(workers->helpers()) + 1;
        std::vector<size_t> wanted(pieces, 0), got(pieces, 0);
        workers->for_numbered_pieces(size, [&](size_t i, size_t begin, size_t end) {
            wanted[i] = end - begin;
            FILE *f = std::fopen(name.c_str(), "rb");
            if (!f) return;
            if (file_seek(f, static_cast<int64_t>(offset + begin)))
                got[i] = std::fread(data + begin, 1, end - begin, f);
            std::fclose(f);
        });
        size_t read = 0;
        for (size_t i = 0; i < pieces; ++i) {
            read += got[i];
            if (got[i] < wanted[i]) break;
        }
        return read;
    });
    BlockHeaders headers;
    int code = count_pass(p, r, blocks, headers);
    if (code) return code;
    // Tables of 100,000 objects and more are filled on the helpers.
    const bool large = static_cast<size_t>(p.net.max_nodes) + static_cast<size_t>(p.net.max_links) >= 100000;
    InputWorkers *table_workers = large ? input_workers(r, PARALLEL_BYTES) : nullptr;
    code = alloc_network(p, table_workers);
    if (code) return code;
    if (table_workers) {
        // The ID tables' sub-tables sized for the whole network at once, each
        // on a helper, instead of growing step by step while the file is read.
        Network &n = p.net;
        const size_t nodes = static_cast<size_t>(n.max_nodes) / IdIndex::PARTS + 64;
        const size_t links = static_cast<size_t>(n.max_links) / IdIndex::PARTS + 64;
        table_workers->for_pieces(2 * IdIndex::PARTS, [&](size_t b, size_t e) {
            for (size_t i = b; i < e; ++i) {
                const int part = static_cast<int>(i % IdIndex::PARTS);
                if (i < IdIndex::PARTS) n.node_index_table.reserve_part(part, nodes + nodes / 16);
                else n.link_index_table.reserve_part(part, links + links / 16);
            }
        });
    }
    code = rules_alloc(p);
    if (code) return code;
    set_defaults(p);
    code = read_pass(p, r, blocks, headers);
    if (code) return code;
    if (!read_in_full(p.net)) return ERR_OPEN_INPUT;
    if ((code = check_demand_model(p, r)) != 0) return code;

    if ((code = check_unconnected(p, table_workers)) != 0) return code;
    if ((code = build_patterns(p, r)) != 0) return code;
    if ((code = build_curves(p, r)) != 0) return code;
    if ((code = fit_pump_curves(p)) != 0) return code;
    adjust_data(p, table_workers);
    init_units(p);
    if ((code = check_tank_levels(p)) != 0) return code;
    convert_units(p, table_workers);
    return 0;
}

}  // namespace

int read_input(Project &p) {
    // The tables, batches and helpers' work allocate all through reading.
    try {
        return read_file(p);
    } catch (const std::bad_alloc &) {
        return ERR_MEMORY;
    } catch (const std::length_error &) {
        return ERR_MEMORY;
    }
}

}  // namespace aq
