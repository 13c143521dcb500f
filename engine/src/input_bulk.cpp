#include "input_bulk.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "input_frame.h"
#include "project.h"

namespace aq {

namespace {

// Text is prepared in ranges of about this many bytes, sixteen ranges per
// thread at a time (a batch), so that the threads seldom wait for each
// other between the steps of a batch.
constexpr size_t RANGE_BYTES = size_t{64} << 10;
constexpr size_t RANGES_PER_THREAD = 16;
// Slots are prefetched this many keys ahead of their insert.
constexpr size_t AHEAD = 16;

struct JunctionLine {
    const char *text = nullptr;
    uint16_t length = 0;
    bool ended = true;
    bool plain = false;  // the fields below hold the line's values
    uint32_t hash = 0;
    Id id{};
    float elevation = 0.0f, demand = 0.0f;
    int pattern = 0;
};

struct PipeLine {
    const char *text = nullptr;
    uint16_t length = 0;
    bool ended = true;
    bool plain = false;
    uint8_t type = LT_PIPE, status = LS_OPEN;
    uint32_t hash = 0;
    Id id{};
    int start_node = 0, end_node = 0;
    float length_ft = 0.0f, diameter = 0.0f, roughness = 0.0f, minor_loss = 0.0f;
};

// The tokens of a line as tokenize_line finds them: how many (at most
// MAX_TOKENS) and the first eight, all that the junction and pipe lines
// use. A line without a double quote or ";" is split here in one pass over
// its characters; any other line by tokenize_line.
class LineTokens {
public:
    static constexpr size_t KEPT = 8;

    size_t size() const { return count_; }
    std::string_view operator[](size_t i) const { return kept_[i]; }

    size_t split(std::string_view line) {
        enum : uint8_t { TOKEN = 0, SEPARATOR = 1, QUOTE_OR_COMMENT = 2 };
        static constexpr auto CLASS = [] {
            std::array<uint8_t, 256> t{};
            t[' '] = t['\t'] = t['\n'] = t['\r'] = SEPARATOR;
            t['"'] = t[';'] = QUOTE_OR_COMMENT;
            return t;
        }();
        count_ = 0;
        const char *p = line.data(), *end = p + line.size();
        while (p < end) {
            uint8_t c = CLASS[static_cast<unsigned char>(*p)];
            if (c == SEPARATOR) {
                ++p;
                continue;
            }
            if (c == QUOTE_OR_COMMENT) return split_all(line);
            const char *start = p;
            do ++p;
            while (p < end && CLASS[static_cast<unsigned char>(*p)] == TOKEN);
            if (count_ < KEPT) kept_[count_] = std::string_view(start, static_cast<size_t>(p - start));
            if (++count_ == MAX_TOKENS) break;
        }
        return count_;
    }

private:
    size_t split_all(std::string_view line) {
        count_ = tokenize_line(line, all_);
        for (size_t i = 0; i < count_ && i < KEPT; ++i) kept_[i] = all_[i];
        return count_;
    }

    std::string_view kept_[KEPT];
    size_t count_ = 0;
    std::vector<std::string_view> all_;
};

// A line's text and tokens, as the reading pass takes them; false for a
// line that the pass skips (no token, or a comment).
template <class Item>
bool take_line(LineCursor &cursor, LineTokens &tokens, std::vector<Item> &items, bool &more) {
    std::string_view line;
    bool ended = true;
    more = cursor.next(line, ended);
    if (!more) return false;
    if (tokens.split(line) == 0 || tokens[0].starts_with(';')) return false;
    Item &item = items.emplace_back();
    item.text = line.data();
    item.length = static_cast<uint16_t>(line.size());
    item.ended = ended;
    // A cut line and a header go to the line reader.
    return ended && !tokens[0].starts_with('[');
}

// The ID of a token as make_id stores it, and its hash: a line's text holds
// no NUL byte, so the ID is the token's first 15 characters.
uint32_t token_id(std::string_view token, Id &id) {
    const size_t n = std::min(token.size(), static_cast<size_t>(ID_MAX));
    id = Id{};
    std::memcpy(id.data(), token.data(), n);
    return IdIndex::hash(std::string_view(token.data(), n));
}

void prepare_junctions(const InputReader &r, const char *begin, const char *end, bool final,
                       std::vector<JunctionLine> &items) {
    LineCursor cursor(begin, end, final);
    LineTokens tokens;
    for (bool more = true; more;) {
        if (!take_line(cursor, tokens, items, more)) continue;
        JunctionLine &j = items.back();
        const size_t ntok = tokens.size();
        if (ntok < 2) continue;
        float elevation = 0.0f, demand = 0.0f;
        if (!parse_number(tokens[1], elevation)) continue;
        if (ntok > 2 && !parse_number(tokens[2], demand)) continue;
        int pattern = 0;
        if (ntok > 3) {
            pattern = find_pattern_entry(r, tokens[3]);
            if (pattern < 0) continue;
        }
        j.hash = token_id(tokens[0], j.id);
        j.elevation = elevation;
        j.demand = demand;
        j.pattern = pattern;
        j.plain = true;
    }
}

// The pipe's type or status keyword, as the pipe parser reads it.
bool pipe_keyword(std::string_view t, uint8_t &type, uint8_t &status) {
    if (match_keyword(t, "CV")) type = LT_CV;
    else if (match_keyword(t, "CLOSED")) status = LS_CLOSED;
    else if (match_keyword(t, "OPEN")) status = LS_OPEN;
    else return false;
    return true;
}

// A node ID as the node table keys it: at most 15 characters (a line's
// text holds no NUL byte).
std::string_view node_key(std::string_view token) { return token.substr(0, std::min(token.size(), size_t{ID_MAX})); }

void prepare_pipes(const Project &p, const char *begin, const char *end, bool final, std::vector<PipeLine> &items) {
    LineCursor cursor(begin, end, final);
    LineTokens tokens;
    // The end nodes are looked up after the whole range is read, in two
    // sweeps (the slots, fetched some lines ahead, giving the candidate
    // nodes, whose IDs are fetched; then the compare), so that the memory
    // reads of many lines overlap.
    struct Ends {
        size_t item;
        std::string_view key[2];
        uint32_t hash[2];
        int candidate[2];
    };
    std::vector<Ends> ends;
    const IdIndex &index = p.net.node_index_table;
    const auto &nodes = p.net.nodes;
    for (bool more = true; more;) {
        if (!take_line(cursor, tokens, items, more)) continue;
        PipeLine &k = items.back();
        const size_t ntok = tokens.size();
        if (ntok < 6) continue;
        float length = 0.0f, diameter = 0.0f, roughness = 0.0f, minor_loss = 0.0f;
        if (!parse_number(tokens[3], length) || length <= 0.0f || !parse_number(tokens[4], diameter) ||
            diameter <= 0.0f || !parse_number(tokens[5], roughness) || roughness <= 0.0f)
            continue;
        uint8_t type = LT_PIPE, status = LS_OPEN;
        if (ntok == 7) {
            if (!pipe_keyword(tokens[6], type, status) && !parse_number(tokens[6], minor_loss)) continue;
        } else if (ntok >= 8) {
            if (!parse_number(tokens[6], minor_loss) || !pipe_keyword(tokens[7], type, status)) continue;
        }
        if (minor_loss < 0.0f) continue;
        Ends &e = ends.emplace_back();
        e.item = items.size() - 1;
        for (int s = 0; s < 2; ++s) {
            e.key[s] = node_key(tokens[1 + static_cast<size_t>(s)]);
            e.hash[s] = IdIndex::hash(e.key[s]);
        }
        k.hash = token_id(tokens[0], k.id);
        k.length_ft = length;
        k.diameter = diameter;
        k.roughness = roughness;
        k.minor_loss = minor_loss;
        k.type = type;
        k.status = status;
    }
    for (size_t i = 0; i < ends.size(); ++i) {
        if (i + AHEAD < ends.size()) {
            index.prefetch(ends[i + AHEAD].hash[0]);
            index.prefetch(ends[i + AHEAD].hash[1]);
        }
        Ends &e = ends[i];
        for (int s = 0; s < 2; ++s) {
            e.candidate[s] = index.first_candidate(e.hash[s]);
#if defined(__GNUC__) || defined(__clang__)
            if (e.candidate[s] > 0) __builtin_prefetch(nodes[static_cast<size_t>(e.candidate[s])].id.data());
#endif
        }
    }
    auto id_of = [&](int i) -> const Id & { return nodes[static_cast<size_t>(i)].id; };
    for (const Ends &e : ends) {
        int j[2];
        for (int s = 0; s < 2; ++s) {
            const int c = e.candidate[s];
            j[s] = c > 0 && key_equal(nodes[static_cast<size_t>(c)].id, e.key[s]) ? c
                                                                               : index.find_hashed(e.key[s], e.hash[s], id_of);
        }
        if (j[0] == 0 || j[1] == 0 || j[0] == j[1]) continue;
        PipeLine &k = items[e.item];
        k.start_node = j[0];
        k.end_node = j[1];
        k.plain = true;
    }
}

// The prepared lines of a batch: the ranges' items one after the other,
// and for each range the positions of its plain items by the sub-table
// their keys go to.
template <class Item>
struct Batch {
    struct Range {
        std::vector<Item> items;
        std::vector<uint32_t> by_part[IdIndex::PARTS];
    };
    std::vector<Range> ranges;
    std::vector<size_t> first;  // index of each range's first item, then the count

    size_t size() const { return first.back(); }
    const Item &at(size_t i) const {
        const size_t k = static_cast<size_t>(std::upper_bound(first.begin(), first.end(), i) - first.begin()) - 1;
        return ranges[k].items[i - first[k]];
    }
    // Calls f(i, item) for the items i in [begin, end).
    template <class F>
    void each(size_t begin, size_t end, F f) const {
        if (begin >= end) return;
        size_t k = static_cast<size_t>(std::upper_bound(first.begin(), first.end(), begin) - first.begin()) - 1;
        for (size_t i = begin; i < end; ++k) {
            const std::vector<Item> &items = ranges[k].items;
            for (size_t j = i - first[k]; j < items.size() && i < end; ++j, ++i) f(i, items[j]);
        }
    }
};

// Runs f(begin, end) over [0, count), on the helpers and the caller's
// thread when there are helpers.
template <class F>
void in_pieces(InputWorkers *workers, size_t count, F f) {
    if (workers) workers->for_pieces(count, f);
    else if (count > 0) f(size_t{0}, count);
}

// The rows of the junctions of a [JUNCTIONS] section.
struct JunctionRows {
    static constexpr int SECTION = S_JUNCTIONS;
    Project &p;

    IdIndex &index() const { return p.net.node_index_table; }
    int count() const { return p.net.junction_count; }
    int room() const { return p.net.max_junctions - p.net.junction_count; }
    const Id &id(int i) const { return p.net.nodes[static_cast<size_t>(i)].id; }
    void write(int index, const JunctionLine &j) const {
        NodeRec &node = p.net.nodes[static_cast<size_t>(index)];
        node = NodeRec{};
        node.id = j.id;
        node.elevation = j.elevation;
        node.demands.push_front(DemandRec{j.demand, j.pattern});
        // Any mark but NO_VALUE: the first [DEMANDS] line of the junction
        // replaces the category of its junction line.
        p.state.node_demand[static_cast<size_t>(index)] = 0.0f;
    }
    void added(int rows) const {
        p.net.junction_count += rows;
        p.net.node_count += rows;
    }
};

// The rows of the pipes of a [PIPES] section.
struct PipeRows {
    static constexpr int SECTION = S_PIPES;
    Project &p;

    IdIndex &index() const { return p.net.link_index_table; }
    int count() const { return p.net.link_count; }
    int room() const { return p.net.max_links - p.net.link_count; }
    const Id &id(int i) const { return p.net.links[static_cast<size_t>(i)].id; }
    void write(int index, const PipeLine &k) const {
        LinkRec &link = p.net.links[static_cast<size_t>(index)];
        link = LinkRec{};
        link.id = k.id;
        link.start_node = k.start_node;
        link.end_node = k.end_node;
        link.diameter = k.diameter;
        link.length = k.length_ft;
        link.roughness = k.roughness;
        link.minor_loss = k.minor_loss;
        link.bulk_coeff = NO_VALUE;
        link.wall_coeff = NO_VALUE;
        link.type = k.type;
        link.initial_status = k.status;
        link.report_flag = 0;
    }
    void added(int rows) const {
        p.net.link_count += rows;
        p.net.pipe_count += rows;
    }
};

// Adds the keys of the batch's first `plain` items, which are all plain
// lines, as rows count + 1, count + 2, ... Each thread fills the sub-tables
// of its own; a key found already present ends the run there, and the keys
// added after it are taken back. Returns how many were added: the keys of
// the items before the first duplicate.
template <class Item, class Rows>
size_t add_keys(const Rows &rows, const Batch<Item> &batch, size_t plain, InputWorkers *workers) {
    IdIndex &index = rows.index();
    const int base = rows.count();
    auto id_of = [&](int i) -> const Id & {
        return i > base ? batch.at(static_cast<size_t>(i - base - 1)).id : rows.id(i);
    };
    std::atomic<size_t> stop{plain};
    std::atomic<bool> no_memory{false};
    std::vector<std::pair<size_t, size_t>> added[IdIndex::PARTS];  // (slot, item) in the order added
    const size_t threads = workers ? static_cast<size_t>(workers->helpers()) + 1 : 1;
    auto fill = [&](size_t thread) {
        for (size_t part = thread; part < IdIndex::PARTS; part += threads) {
            const int t = static_cast<int>(part);
            size_t keys = 0;
            for (const auto &range : batch.ranges) keys += range.by_part[part].size();
            if (!index.reserve_part(t, keys)) {
                no_memory.store(true);
                continue;
            }
            std::vector<std::pair<size_t, size_t>> log;
            log.reserve(keys);
            bool going = true;
            for (size_t k = 0; k < batch.ranges.size() && going; ++k) {
                const std::vector<Item> &items = batch.ranges[k].items;
                const std::vector<uint32_t> &mine = batch.ranges[k].by_part[part];
                for (size_t m = 0; m < mine.size(); ++m) {
                    if (m + AHEAD < mine.size()) index.prefetch(items[mine[m + AHEAD]].hash);
                    const size_t i = batch.first[k] + mine[m];
                    if (i >= stop.load(std::memory_order_relaxed)) {
                        going = false;
                        break;
                    }
                    const Item &item = items[mine[m]];
                    size_t slot = 0;
                    if (index.insert_in_part(t, id_view(item.id), item.hash, base + 1 + static_cast<int>(i), id_of,
                                             slot) != 0) {
                        for (size_t seen = stop.load(); i < seen && !stop.compare_exchange_weak(seen, i);) {
                        }
                        going = false;
                        break;
                    }
                    log.emplace_back(slot, i);
                }
            }
            added[part] = std::move(log);
        }
    };
    if (workers) {
        workers->start([&](int helper) { fill(static_cast<size_t>(helper)); });
        workers->finish([&] { fill(threads - 1); });
    } else {
        fill(0);
    }
    const size_t kept = no_memory.load() ? 0 : stop.load();
    for (int part = 0; part < IdIndex::PARTS; ++part) {
        auto &log = added[part];
        for (size_t e = log.size(); e > 0 && log[e - 1].second >= kept; --e) index.undo_in_part(part, log[e - 1].first);
    }
    return kept;
}

// One line as the plain reading of a line would take it: the row added at
// once when the line is plain and its key new, else the line reader.
template <class Item, class Rows>
bool add_one(const Rows &rows, InputReader &r, Project &p, const Item &item) {
    if (item.plain && r.section == Rows::SECTION && rows.room() > 0) {
        const int at = rows.count() + 1;
        if (rows.index().insert_new_hashed(id_view(item.id), item.hash, at, [&](int i) -> const Id & { return rows.id(i); }) == 0) {
            rows.write(at, item);
            rows.added(1);
            return true;
        }
    }
    return read_line(p, r, std::string_view(item.text, item.length), item.ended);
}

// Reads the lines of [begin, end) batch by batch: prepares the batch's
// ranges (in parallel), adds the keys of its leading run of plain lines (in
// parallel, by sub-table), writes their rows (in parallel), and reads the
// rest of the batch line by line in the order of the file.
template <class Item, class Rows, class Prepare>
bool read_bulk(Project &p, InputReader &r, const Rows &rows, const char *begin, const char *end, bool final,
               Prepare prepare) {
    InputWorkers *workers = input_workers(r, static_cast<size_t>(end - begin));
    const size_t threads = workers ? static_cast<size_t>(workers->helpers()) + 1 : 1;
    const std::vector<const char *> bounds = split_lines(begin, end, RANGE_BYTES);
    const size_t count = bounds.size() - 1;
    const size_t per_batch = RANGES_PER_THREAD * threads;
    Batch<Item> batch;
    for (size_t c0 = 0; c0 < count; c0 += per_batch) {
        const size_t c1 = std::min(count, c0 + per_batch);
        // The ranges' vectors are kept from batch to batch, so that their
        // memory is not given back and faulted in again each time.
        batch.ranges.resize(c1 - c0);
        auto prepare_range = [&](size_t k) {
            auto &range = batch.ranges[k];
            range.items.clear();
            for (auto &positions : range.by_part) positions.clear();
            prepare(bounds[c0 + k], bounds[c0 + k + 1], final && c0 + k + 1 == count, range.items);
            for (size_t i = 0; i < range.items.size(); ++i)
                if (range.items[i].plain)
                    range.by_part[IdIndex::part_of(range.items[i].hash)].push_back(static_cast<uint32_t>(i));
        };
        // Each thread takes the next range not yet taken.
        std::atomic<size_t> next{0};
        auto take = [&] {
            for (size_t k; (k = next.fetch_add(1)) < c1 - c0;) prepare_range(k);
        };
        if (workers) {
            workers->start([&](int) { take(); });
            workers->finish(take);
        } else {
            take();
        }
        batch.first.assign(1, 0);
        for (const auto &range : batch.ranges) batch.first.push_back(batch.first.back() + range.items.size());
        const size_t n = batch.size();

        size_t plain = 0;
        if (r.section == Rows::SECTION) {
            const size_t limit = std::min(n, static_cast<size_t>(std::max(0, rows.room())));
            bool all = true;
            batch.each(0, limit, [&](size_t, const Item &item) {
                all = all && item.plain;
                if (all) ++plain;
            });
        }
        if (plain > 0) {
            const size_t kept = add_keys(rows, batch, plain, workers);
            const int base = rows.count();
            in_pieces(workers, kept, [&](size_t b, size_t e) {
                batch.each(b, e, [&](size_t i, const Item &item) { rows.write(base + 1 + static_cast<int>(i), item); });
            });
            rows.added(static_cast<int>(kept));
            plain = kept;
        }
        bool going = true;
        batch.each(plain, n, [&](size_t, const Item &item) {
            if (going) going = add_one(rows, r, p, item);
        });
        if (!going) return false;
    }
    return true;
}

}  // namespace

bool read_junction_lines(Project &p, InputReader &r, const char *begin, const char *end, bool final) {
    return read_bulk<JunctionLine>(p, r, JunctionRows{p}, begin, end, final,
                                   [&](const char *b, const char *e, bool f, std::vector<JunctionLine> &items) {
                                       prepare_junctions(r, b, e, f, items);
                                   });
}

bool read_pipe_lines(Project &p, InputReader &r, const char *begin, const char *end, bool final) {
    return read_bulk<PipeLine>(p, r, PipeRows{p}, begin, end, final,
                               [&](const char *b, const char *e, bool f, std::vector<PipeLine> &items) {
                                   prepare_pipes(p, b, e, f, items);
                               });
}

}  // namespace aq
