/*
 * Stores the solved steps of a run in a binary file of little-endian 32-bit words, and reads them
 * back into the project state or scans them for pump energy alone. hydfile_open writes or checks a
 * header that ties the file to the network and remembers where the records begin, which is where
 * hydfile_rewind returns. A record is the solution followed by the length of the step after it, so
 * the step and step-length calls must alternate, in writing as in reading. A length of 0 marks the
 * last record. The buffers in p.steps.file are shared scratch space, overwritten from call to
 * call.
 */
#include "hydraulics_file.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "errors.h"
#include "hydraulic_steps.h"
#include "project.h"
#include "text_format.h"

namespace aq {

// Appends the low byte first whatever the host's own order, so 258 becomes 2, 1, 0, 0. The shifts
// work on an unsigned copy, so negative values keep their exact bit pattern.
void put_int(std::vector<unsigned char> &out, int32_t value) {
    uint32_t u = static_cast<uint32_t>(value);
    out.push_back(static_cast<unsigned char>(u & 0xFFu));
    out.push_back(static_cast<unsigned char>((u >> 8) & 0xFFu));
    out.push_back(static_cast<unsigned char>((u >> 16) & 0xFFu));
    out.push_back(static_cast<unsigned char>((u >> 24) & 0xFFu));
}

// Writes the float's bit pattern, not its converted value, so get_float restores exactly the same
// number.
void put_float(std::vector<unsigned char> &out, float value) {
    put_int(out, static_cast<int32_t>(std::bit_cast<uint32_t>(value)));
}

// Needs four readable bytes at the pointer. Each is widened before its shift, because a high byte
// shifted by 24 would not fit a signed int.
int32_t get_int(const unsigned char *in) {
    uint32_t u = static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
                 (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24);
    return static_cast<int32_t>(u);
}

float get_float(const unsigned char *in) {
    return std::bit_cast<float>(static_cast<uint32_t>(get_int(in)));
}

bool write_bytes(FILE *f, const std::vector<unsigned char> &bytes) {
    if (!f) return false;
    if (bytes.empty()) return true;
    // A short write and an error flagged on the stream both count as failure; the flag may also
    // stem from an earlier write.
    return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && !std::ferror(f);
}

// Leaves exactly n bytes in the vector on success. A file that ends early and a failed allocation
// both come back as false, so callers have one failure to handle.
bool read_bytes(FILE *f, std::vector<unsigned char> &bytes, size_t n) {
    if (!f) return false;
    try {
        bytes.resize(n);
    } catch (const std::bad_alloc &) {
        return false;
    }
    if (n == 0) return true;
    return std::fread(bytes.data(), 1, n, f) == n;
}

namespace {

constexpr bool LITTLE_ENDIAN_HOST = std::endian::native == std::endian::little;

// Reverses the four bytes, 0x11223344 becoming 0x44332211. Applying it twice restores the word, so
// one function serves both reading and writing.
uint32_t swap_bytes(uint32_t u) {
    return (u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24);
}

bool write_words(FILE *f, const uint32_t *words, size_t count) {
    if (!f) return false;
    if (count == 0) return true;
    // On a little-endian host memory already has the file's layout and goes out in a single call.
    // Other hosts swap a copy in pieces, because the caller's arrays are live state and must not
    // change.
    if constexpr (LITTLE_ENDIAN_HOST) {
        return std::fwrite(words, 4, count, f) == count && !std::ferror(f);
    } else {
        constexpr size_t PIECE = 4096;
        uint32_t piece[PIECE];
        for (size_t start = 0; start < count; start += PIECE) {
            const size_t n = std::min(PIECE, count - start);
            for (size_t i = 0; i < n; ++i) piece[i] = swap_bytes(words[start + i]);
            if (std::fwrite(piece, 4, n, f) != n || std::ferror(f)) return false;
        }
        return true;
    }
}

}  // namespace

bool write_le32(FILE *f, const float *values, size_t count) {
    // The arrays are written as 4-byte words, so a platform with other sizes has to fail at build
    // time rather than produce a different layout.
    static_assert(sizeof(float) == 4 && sizeof(uint32_t) == 4);
    return write_words(f, reinterpret_cast<const uint32_t *>(static_cast<const void *>(values)), count);
}

bool write_le32(FILE *f, const int32_t *values, size_t count) {
    return write_words(f, reinterpret_cast<const uint32_t *>(static_cast<const void *>(values)), count);
}

// Reads straight into the caller's array and swaps there if needed. After a failure the array may
// be partly overwritten.
bool read_le32(FILE *f, float *values, size_t count) {
    if (!f) return false;
    if (count == 0) return true;
    if (std::fread(values, 4, count, f) != count) return false;
    if constexpr (!LITTLE_ENDIAN_HOST) {
        for (size_t i = 0; i < count; ++i)
            values[i] = std::bit_cast<float>(swap_bytes(std::bit_cast<uint32_t>(values[i])));
    }
    return true;
}

int64_t file_tell(FILE *f) { return static_cast<int64_t>(ftello(f)); }

bool file_seek(FILE *f, int64_t offset) {
    // Offsets go through off_t rather than long, which on some platforms is too narrow for a large
    // file.
    return f && fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
}

namespace {

// The six counts and the duration that tie a hydraulics file to a network.
std::vector<int32_t> header_fields(const Project &p) {
    const Network &n = p.net;
    // Both writing and checking use this list, so its order is part of the file format. The eight
    // values take 32 bytes, which HYD_HEADER_BYTES has to cover.
    return {FILE_MAGIC,   FILE_VERSION,  n.node_count,     n.link_count,
            n.tank_count, n.pump_count,  n.valve_count,    p.opt.duration};
}

int write_header(Project &p) {
    std::vector<unsigned char> &b = p.steps.file.buffer;
    b.clear();
    for (int32_t v : header_fields(p)) put_int(b, v);
    return write_bytes(p.files.hydraulics, b) ? 0 : ERR_SAVE_RESULTS;
}

int check_header(Project &p) {
    std::vector<unsigned char> &b = p.steps.file.buffer;
    // A file too short to hold a header is reported in the same way as one made for a different
    // network.
    if (!read_bytes(p.files.hydraulics, b, HYD_HEADER_BYTES)) return ERR_HYD_MISMATCH;
    std::vector<int32_t> expected = header_fields(p);
    for (size_t i = 0; i < expected.size(); ++i)
        if (get_int(b.data() + 4 * i) != expected[i]) return ERR_HYD_MISMATCH;
    return 0;
}

}  // namespace

// Closes a file left open earlier, then opens one for the chosen mode. On each failure the
// project's file handle is left null, so no later call can use a half-opened file.
int hydfile_open(Project &p) {
    FILE *&f = p.files.hydraulics;
    if (f) {
        std::fclose(f);
        f = nullptr;
    }
    const Options &o = p.opt;
    switch (o.hyd_file_mode) {
    case HYD_USE:
        f = std::fopen(o.hyd_file_name.c_str(), "rb");
        break;
    case HYD_SAVE: {
        // Saving over one of the project's own files would destroy it.
        const Files &names = p.files;
        // The names must be compared before fopen, because opening for writing empties the file at
        // once.
        if (same_file_name(o.hyd_file_name, names.input_name) ||
            same_file_name(o.hyd_file_name, names.report_name) ||
            same_file_name(o.hyd_file_name, names.results_name))
            return ERR_OPEN_HYD;
        // Opened for reading as well, since the saved steps can be read back through the same
        // handle.
        f = std::fopen(o.hyd_file_name.c_str(), "w+b");
        break;
    }
    default:
        // Each saving run gets a fresh scratch file, so that a copy of it
        // holds this run's steps and nothing older.
        f = std::tmpfile();
        break;
    }
    if (!f) return ERR_OPEN_HYD;
    int code = o.hyd_file_mode == HYD_USE ? check_header(p) : write_header(p);
    if (code) {
        std::fclose(f);
        f = nullptr;
        return code;
    }
    // The position just after the header, where both saving and replaying begin.
    p.steps.file.first_record = file_tell(f);
    return 0;
}

int hydfile_rewind(Project &p) {
    if (!file_seek(p.files.hydraulics, p.steps.file.first_record)) return ERR_READ_HYD;
    return 0;
}

// Writes one solution: the time, then node demands, node heads, link flows, link statuses and link
// settings. With 3 nodes and 2 links that is 1 + 2 x 3 + 3 x 2 = 13 words, and the step length
// follows separately. The state arrays are indexed from 1, hence the offsets.
int hydfile_write_step(Project &p, int32_t time) {
    const Network &n = p.net;
    const State &s = p.state;
    FILE *f = p.files.hydraulics;
    const size_t nn = static_cast<size_t>(n.node_count), nl = static_cast<size_t>(n.link_count);
    // The record goes out array by array: the float arrays as they are, the
    // others converted a piece at a time.
    bool ok = write_le32(f, &time, 1) && write_le32(f, s.node_demand.data() + 1, nn) &&
              write_floats_made(f, nn, [&](size_t i) { return static_cast<float>(s.node_head[i + 1]); }) &&
              write_floats_made(f, nl, [&](size_t k) {
                  // A closed link may still carry a tiny flow in memory as a starting value for
                  // the solver; it is saved as zero.
                  return is_open(s.link_status[k + 1]) ? s.link_flow[k + 1] : 0.0f;
              }) &&
              write_floats_made(f, nl, [&](size_t k) { return static_cast<float>(s.link_status[k + 1]); }) &&
              write_le32(f, s.link_setting.data() + 1, nl);
    return ok ? 0 : ERR_SAVE_RESULTS;
}

int hydfile_write_steplen(Project &p, int32_t step) {
    std::vector<unsigned char> &b = p.steps.file.buffer;
    b.clear();
    put_int(b, step);
    // The closing byte comes after the last step length and is not part of any record, so the
    // readers below stop before it.
    if (step == 0) b.push_back(HYD_FILE_END);
    if (!write_bytes(p.files.hydraulics, b)) return ERR_SAVE_RESULTS;
    // The end of the run: make sure that every step reached the file.
    if (step == 0 && std::fflush(p.files.hydraulics) != 0) return ERR_SAVE_RESULTS;
    return 0;
}

// Reads one solution back in the order hydfile_write_step wrote it. It returns false on a short or
// damaged record, by which time some state arrays may already hold new values.
bool hydfile_read_step(Project &p, int32_t &time) {
    const Network &n = p.net;
    State &s = p.state;
    FILE *f = p.files.hydraulics;
    const size_t nn = static_cast<size_t>(n.node_count), nl = static_cast<size_t>(n.link_count);
    float word = 0.0f;
    if (!read_le32(f, &word, 1)) return false;
    // The time was stored as an integer, so its bits are reinterpreted rather than the float
    // converted.
    time = std::bit_cast<int32_t>(word);
    if (time < 0) return false;
    if (!read_le32(f, s.node_demand.data() + 1, nn)) return false;
    // Heads are doubles in memory and the statuses bytes: they pass through
    // the piece buffer.
    std::vector<float> &piece = p.steps.file.piece;
    constexpr size_t PIECE = 4096;
    if (piece.size() < PIECE) piece.resize(PIECE);
    for (size_t start = 0; start < nn; start += PIECE) {
        const size_t m = std::min(PIECE, nn - start);
        if (!read_le32(f, piece.data(), m)) return false;
        for (size_t i = 0; i < m; ++i) s.node_head[start + i + 1] = piece[i];
    }
    if (!read_le32(f, s.link_flow.data() + 1, nl)) return false;
    for (size_t start = 0; start < nl; start += PIECE) {
        const size_t m = std::min(PIECE, nl - start);
        if (!read_le32(f, piece.data(), m)) return false;
        for (size_t i = 0; i < m; ++i) {
            const float code = piece[i];
            // Only the codes 0 .. 9 are link states; anything else is a damaged file.
            if (!(code >= 0.0f && code < 10.0f)) return false;
            s.link_status[start + i + 1] = static_cast<uint8_t>(code);
        }
    }
    return read_le32(f, s.link_setting.data() + 1, nl);
}

// Must follow hydfile_read_step, as the length is the word right after the solution. A negative
// length is treated as damage.
bool hydfile_read_steplen(Project &p, int32_t &step) {
    std::vector<unsigned char> &b = p.steps.file.buffer;
    if (!read_bytes(p.files.hydraulics, b, 4)) return false;
    step = get_int(b.data());
    return step >= 0;
}

namespace {

void clear_pump_energy(Project &p) {
    for (int j = 1; j <= p.net.pump_count; ++j) p.net.pumps[static_cast<size_t>(j)].energy.fill(0.0f);
    p.steps.peak_power = 0.0f;
}

// Reads the next step record with its step length, and of it only what pump
// energy needs: the flow and status of each pump and the heads at its ends.
// The record is read forward a piece at a time; `wanted` lists the words
// to keep (word position within the record, sorted), `into` where each goes.
struct PumpWord {
    size_t word;
    int kind;  // 0 head of node `index`, 1 flow and 2 status of link `index`
    size_t index;
    bool operator<(const PumpWord &o) const { return word < o.word; }
};

bool read_pump_record(Project &p, const std::vector<PumpWord> &wanted, int32_t &time, int32_t &step) {
    const Network &n = p.net;
    State &s = p.state;
    FILE *f = p.files.hydraulics;
    const size_t nn = static_cast<size_t>(n.node_count), nl = static_cast<size_t>(n.link_count);
    // The record's length in words, with one for the time at the start and one for the step length
    // at the end. The remainder is two arrays over the nodes and three over the links.
    const size_t words = 2 + 2 * nn + 3 * nl;
    std::vector<float> &piece = p.steps.file.piece;
    constexpr size_t PIECE = 4096;
    if (piece.size() < PIECE) piece.resize(PIECE);
    size_t next = 0;
    for (size_t start = 0; start < words; start += PIECE) {
        const size_t m = std::min(PIECE, words - start);
        if (!read_le32(f, piece.data(), m)) return false;
        if (start == 0) time = std::bit_cast<int32_t>(piece[0]);
        if (start + m == words) step = std::bit_cast<int32_t>(piece[m - 1]);
        // The position in the wanted list carries over from piece to piece, so a single pass
        // serves the whole record. That works only while the list is sorted by word.
        for (; next < wanted.size() && wanted[next].word < start + m; ++next) {
            const PumpWord &w = wanted[next];
            const float v = piece[w.word - start];
            switch (w.kind) {
            case 0: s.node_head[w.index] = v; break;
            case 1: s.link_flow[w.index] = v; break;
            default:
                // Written as a negated test so that NaN fails too; the value must be known to lie
                // in range before it is cast to a byte.
                if (!(v >= 0.0f && v < 10.0f)) return false;
                s.link_status[w.index] = static_cast<uint8_t>(v);
                break;
            }
        }
    }
    return time >= 0 && step >= 0;
}

std::vector<PumpWord> pump_words(const Project &p) {
    const Network &n = p.net;
    const size_t nn = static_cast<size_t>(n.node_count);
    const size_t nl = static_cast<size_t>(n.link_count);
    std::vector<PumpWord> w;
    for (int j = 1; j <= n.pump_count; ++j) {
        const int k = n.pumps[static_cast<size_t>(j)].link;
        if (k < 1 || k > n.link_count) continue;
        const size_t kk = static_cast<size_t>(k);
        // Word 0 is the time, so an item's number from 1 is also its offset within its array. With
        // 3 nodes and 2 links, the flow of link 2 is word 2 x 3 + 2 = 8, its status word 10 and
        // the head of node 1 word 3 + 1 = 4.
        w.push_back({2 * nn + kk, 1, kk});
        w.push_back({2 * nn + nl + kk, 2, kk});
        for (int node : {n.links[kk].start_node, n.links[kk].end_node})
            w.push_back({nn + static_cast<size_t>(node), 0, static_cast<size_t>(node)});
    }
    // Pumps may share a node, which leaves equal words side by side; read_pump_record handles them
    // one after the other.
    std::sort(w.begin(), w.end());
    return w;
}

}  // namespace

// Rebuilds the pump energy totals from the saved steps. The flows, statuses and end heads of the
// pumps in the project state are overwritten on the way and keep the values of the last record
// read.
int hydfile_pump_energy(Project &p) {
    HydSteps &h = p.steps;
    clear_pump_energy(p);
    if (p.net.pump_count == 0) return 0;
    if (hydfile_rewind(p)) return ERR_READ_HYD;
    const int32_t duration = p.opt.duration;
    // The energy functions read the time from the shared clock, so the clock is borrowed during
    // the replay and put back afterwards.
    const int32_t now = h.current_time;
    int code = 0;
    std::vector<PumpWord> wanted;
    try {
        wanted = pump_words(p);
    } catch (const std::bad_alloc &) {
        return ERR_MEMORY;
    }
    for (;;) {
        int32_t time = 0, step = 0;
        if (!read_pump_record(p, wanted, time, step)) {
            code = ERR_READ_HYD;
            break;
        }
        // As hyd_next: energy over the step that follows each solution, one
        // hour of it for a run of duration 0.
        h.current_time = time;
        // The solution at the end of a run has no step after it and adds no energy.
        if (time < duration || duration == 0) {
            sample_pumps(p);
            accumulate_energy(p, step);
        }
        if (step == 0) break;
    }
    h.current_time = now;
    // Leaves the file at its first record, ready for a replay of the steps.
    if (hydfile_rewind(p) && code == 0) code = ERR_READ_HYD;
    // Totals from a partly read file would look complete, so they are dropped on failure.
    if (code) clear_pump_energy(p);
    return code;
}

}  // namespace aq
