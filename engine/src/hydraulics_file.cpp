#include "hydraulics_file.h"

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

void put_int(std::vector<unsigned char> &out, int32_t value) {
    uint32_t u = static_cast<uint32_t>(value);
    out.push_back(static_cast<unsigned char>(u & 0xFFu));
    out.push_back(static_cast<unsigned char>((u >> 8) & 0xFFu));
    out.push_back(static_cast<unsigned char>((u >> 16) & 0xFFu));
    out.push_back(static_cast<unsigned char>((u >> 24) & 0xFFu));
}

void put_float(std::vector<unsigned char> &out, float value) {
    put_int(out, static_cast<int32_t>(std::bit_cast<uint32_t>(value)));
}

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
    return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && !std::ferror(f);
}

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

int64_t file_tell(FILE *f) { return static_cast<int64_t>(ftello(f)); }

bool file_seek(FILE *f, int64_t offset) {
    return f && fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
}

namespace {

// The six counts and the duration that tie a hydraulics file to a network.
std::vector<int32_t> header_fields(const Project &p) {
    const Network &n = p.net;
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
    if (!read_bytes(p.files.hydraulics, b, HYD_HEADER_BYTES)) return ERR_HYD_MISMATCH;
    std::vector<int32_t> expected = header_fields(p);
    for (size_t i = 0; i < expected.size(); ++i)
        if (get_int(b.data() + 4 * i) != expected[i]) return ERR_HYD_MISMATCH;
    return 0;
}

void put_floats(std::vector<unsigned char> &b, const float *values, int count) {
    for (int i = 1; i <= count; ++i) put_float(b, values[i]);
}

}  // namespace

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
        if (same_file_name(o.hyd_file_name, names.input_name) ||
            same_file_name(o.hyd_file_name, names.report_name) ||
            same_file_name(o.hyd_file_name, names.results_name))
            return ERR_OPEN_HYD;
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
    p.steps.file.first_record = file_tell(f);
    return 0;
}

int hydfile_rewind(Project &p) {
    if (!file_seek(p.files.hydraulics, p.steps.file.first_record)) return ERR_READ_HYD;
    return 0;
}

int hydfile_write_step(Project &p, int32_t time) {
    const Network &n = p.net;
    const State &s = p.state;
    std::vector<unsigned char> &b = p.steps.file.buffer;
    size_t nn = static_cast<size_t>(n.node_count), nl = static_cast<size_t>(n.link_count);
    b.clear();
    try {
        b.reserve(4 * (1 + 2 * nn + 3 * nl));
    } catch (const std::bad_alloc &) {
        return ERR_MEMORY;
    }
    put_int(b, time);
    put_floats(b, s.node_demand.data(), n.node_count);
    for (int i = 1; i <= n.node_count; ++i) put_float(b, static_cast<float>(s.node_head[i]));
    for (int k = 1; k <= n.link_count; ++k)
        put_float(b, is_open(s.link_status[k]) ? s.link_flow[k] : 0.0f);
    for (int k = 1; k <= n.link_count; ++k) put_float(b, static_cast<float>(s.link_status[k]));
    put_floats(b, s.link_setting.data(), n.link_count);
    return write_bytes(p.files.hydraulics, b) ? 0 : ERR_SAVE_RESULTS;
}

int hydfile_write_steplen(Project &p, int32_t step) {
    std::vector<unsigned char> &b = p.steps.file.buffer;
    b.clear();
    put_int(b, step);
    if (step == 0) b.push_back(HYD_FILE_END);
    if (!write_bytes(p.files.hydraulics, b)) return ERR_SAVE_RESULTS;
    // The end of the run: make sure that every step reached the file.
    if (step == 0 && std::fflush(p.files.hydraulics) != 0) return ERR_SAVE_RESULTS;
    return 0;
}

bool hydfile_read_step(Project &p, int32_t &time) {
    const Network &n = p.net;
    State &s = p.state;
    std::vector<unsigned char> &b = p.steps.file.buffer;
    size_t nn = static_cast<size_t>(n.node_count), nl = static_cast<size_t>(n.link_count);
    if (!read_bytes(p.files.hydraulics, b, 4 * (1 + 2 * nn + 3 * nl))) return false;
    const unsigned char *in = b.data();
    time = get_int(in);
    if (time < 0) return false;
    in += 4;
    for (int i = 1; i <= n.node_count; ++i, in += 4) s.node_demand[i] = get_float(in);
    for (int i = 1; i <= n.node_count; ++i, in += 4) s.node_head[i] = get_float(in);
    for (int k = 1; k <= n.link_count; ++k, in += 4) s.link_flow[k] = get_float(in);
    for (int k = 1; k <= n.link_count; ++k, in += 4) {
        float code = get_float(in);
        // Only the codes 0 .. 9 are link states; anything else is a damaged file.
        if (!(code >= 0.0f && code < 10.0f)) return false;
        s.link_status[k] = static_cast<uint8_t>(code);
    }
    for (int k = 1; k <= n.link_count; ++k, in += 4) s.link_setting[k] = get_float(in);
    return true;
}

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
bool read_pump_record(Project &p, int32_t &time, int32_t &step) {
    const Network &n = p.net;
    State &s = p.state;
    std::vector<unsigned char> &b = p.steps.file.buffer;
    const size_t nn = static_cast<size_t>(n.node_count), nl = static_cast<size_t>(n.link_count);
    if (!read_bytes(p.files.hydraulics, b, 4 * (2 + 2 * nn + 3 * nl))) return false;
    auto word = [&](size_t i) { return b.data() + 4 * i; };
    time = get_int(word(0));
    step = get_int(word(1 + 2 * nn + 3 * nl));
    if (time < 0 || step < 0) return false;
    for (int j = 1; j <= n.pump_count; ++j) {
        const int k = n.pumps[static_cast<size_t>(j)].link;
        if (k < 1 || k > n.link_count) continue;
        const size_t kk = static_cast<size_t>(k);
        float code = get_float(word(2 * nn + nl + kk));
        if (!(code >= 0.0f && code < 10.0f)) return false;
        s.link_status[kk] = static_cast<uint8_t>(code);
        s.link_flow[kk] = get_float(word(2 * nn + kk));
        for (int node : {n.links[kk].start_node, n.links[kk].end_node})
            s.node_head[static_cast<size_t>(node)] = get_float(word(nn + static_cast<size_t>(node)));
    }
    return true;
}

}  // namespace

int hydfile_pump_energy(Project &p) {
    HydSteps &h = p.steps;
    clear_pump_energy(p);
    if (p.net.pump_count == 0) return 0;
    if (hydfile_rewind(p)) return ERR_READ_HYD;
    const int32_t duration = p.opt.duration;
    const int32_t now = h.current_time;
    int code = 0;
    for (;;) {
        int32_t time = 0, step = 0;
        if (!read_pump_record(p, time, step)) {
            code = ERR_READ_HYD;
            break;
        }
        // As hyd_next: energy over the step that follows each solution, one
        // hour of it for a run of duration 0.
        h.current_time = time;
        if (time < duration || duration == 0) {
            sample_pumps(p);
            accumulate_energy(p, step);
        }
        if (step == 0) break;
    }
    h.current_time = now;
    if (hydfile_rewind(p) && code == 0) code = ERR_READ_HYD;
    if (code) clear_pump_energy(p);
    return code;
}

}  // namespace aq
