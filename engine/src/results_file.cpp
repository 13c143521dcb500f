#include "results_file.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "errors.h"
#include "hydraulics_file.h"
#include "project.h"
#include "quality.h"

namespace aq {

namespace {

void console(const std::string &text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

bool same_name(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// A fixed-length text field: the text cut to size - 1 bytes, NUL-padded.
void put_text(std::vector<unsigned char> &b, std::string_view text, size_t size) {
    size_t n = std::min(text.size(), size - 1);
    size_t nul = text.find('\0');
    if (nul != std::string_view::npos) n = std::min(n, nul);
    b.insert(b.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
    b.insert(b.end(), size - n, 0);
}

double factor(const Project &p, int index) { return p.units.factor[static_cast<size_t>(index)]; }

// Writes the buffer and empties it; false on a short write.
bool flush_bytes(FILE *f, std::vector<unsigned char> &b) {
    bool ok = write_bytes(f, b);
    b.clear();
    return ok;
}

// The prolog's per-object arrays go out through a buffer of this size at
// most, so that their encoding never holds a whole array of the network.
constexpr size_t PROLOG_PIECE = 64 * 1024;

// Writes the buffer once it holds a piece; false on a short write.
bool spill_bytes(FILE *f, std::vector<unsigned char> &b) {
    return b.size() < PROLOG_PIECE || flush_bytes(f, b);
}

int write_prolog(Project &p) {
    const Network &n = p.net;
    const Options &o = p.opt;
    FILE *f = p.files.results;
    std::vector<unsigned char> &b = p.qual.out.bytes;
    b.clear();
    for (int32_t v : {FILE_MAGIC, FILE_VERSION, n.node_count, n.tank_count, n.link_count,
                      n.pump_count, n.valve_count, o.quality_type,
                      o.quality_type == QUAL_TRACE ? o.trace_node : 0, o.flow_units,
                      o.pressure_units, o.statistic, o.report_start, o.report_step, o.duration})
        put_int(b, v);
    for (const std::string &line : n.title) put_text(b, line, 80);
    put_text(b, p.files.input_name, 260);
    put_text(b, p.rpt_opt.file_name, 260);
    put_text(b, o.chem_name, 16);
    put_text(b, p.rpt_opt.fields[F_QUALITY].units.data(), 16);
    if (!flush_bytes(f, b)) return ERR_SAVE_RESULTS;

    // The IDs, a piece of 64 kB at a time; the numbers as blocks of 4-byte
    // values made in pieces.
    auto ids = [&](int count, auto id) {
        for (int i = 1; i <= count; ++i) {
            put_text(b, id_view(id(i)), 16);
            if (!spill_bytes(f, b)) return false;
        }
        return flush_bytes(f, b);
    };
    const size_t nodes = static_cast<size_t>(std::max(n.node_count, 0));
    const size_t links = static_cast<size_t>(std::max(n.link_count, 0));
    const size_t tanks = static_cast<size_t>(std::max(n.tank_count, 0));
    const double elev = factor(p, U_ELEV), diam = factor(p, U_DIAM);
    const bool ok =
        ids(n.node_count, [&](int i) -> const Id & { return n.nodes[i].id; }) &&
        ids(n.link_count, [&](int k) -> const Id & { return n.links[k].id; }) &&
        write_ints_made(f, links, [&](size_t k) { return n.links[k + 1].start_node; }) &&
        write_ints_made(f, links, [&](size_t k) { return n.links[k + 1].end_node; }) &&
        write_ints_made(f, links, [&](size_t k) { return static_cast<int32_t>(n.links[k + 1].type); }) &&
        write_ints_made(f, tanks, [&](size_t t) { return n.tanks[t + 1].node; }) &&
        write_floats_made(f, tanks, [&](size_t t) { return n.tanks[t + 1].area; }) &&
        write_floats_made(f, nodes, [&](size_t i) { return static_cast<float>(n.nodes[i + 1].elevation * elev); }) &&
        write_floats_made(f, links, [&](size_t k) { return static_cast<float>(n.links[k + 1].length * elev); }) &&
        write_floats_made(f, links, [&](size_t k) {
            const LinkRec &l = n.links[k + 1];
            return l.type == LT_PUMP ? 0.0f : static_cast<float>(l.diameter * diam);
        });
    return ok ? 0 : ERR_SAVE_RESULTS;
}

// Turns the pump accumulators of the hydraulic run into the six energy
// figures (once per run: the figures replace the accumulators). Hydraulics
// from a file in use mode were never run here, so their accumulators are
// first filled from the file's steps; a file that cannot be read to its end
// leaves them at 0 and fails the quality pass at the same record (307,
// reported there), so no results come of it.
void finish_energy(Project &p) {
    HydSteps &s = p.steps;
    if (s.energy_final) return;
    if (p.opt.hyd_file_mode == HYD_USE) hydfile_pump_energy(p);
    const double d = p.opt.duration / 3600.0;
    const double per_volume = p.opt.unit_system == SI
                                  ? 0.03531447540346788 * (1.0 / 3600.0) * 1000.0
                                  : 0.0022280100973417613 * (1.0 / 60.0) * 1000000.0;
    for (int j = 1; j <= p.net.pump_count; ++j) {
        std::array<float, 6> &a = p.net.pumps[j].energy;
        double use, eff, kw_per_flow, avg_kw, peak = a[4], cost;
        if (d != 0.0) {
            double h = a[0];
            use = h / d;
            eff = h > 0.0 ? a[1] / h : 0.0;
            kw_per_flow = h > 0.0 ? a[2] / h : 0.0;
            avg_kw = h > 0.0 ? a[3] / h : 0.0;
            cost = a[5] * 24.0 / d;
        } else {
            use = a[0];
            eff = a[1];
            kw_per_flow = a[2];
            avg_kw = a[3];
            cost = a[5] * 24.0;
        }
        a = {static_cast<float>(use * 100.0), static_cast<float>(eff * 100.0),
             static_cast<float>(kw_per_flow * per_volume), static_cast<float>(avg_kw),
             static_cast<float>(peak), static_cast<float>(cost)};
    }
    s.demand_cost = s.peak_power * p.opt.demand_charge;
    s.energy_final = true;
}

int write_energy(Project &p) {
    finish_energy(p);
    std::vector<unsigned char> &b = p.qual.out.bytes;
    b.clear();
    for (int j = 1; j <= p.net.pump_count; ++j) {
        const PumpRec &pump = p.net.pumps[j];
        put_int(b, pump.link);
        for (float v : pump.energy) put_float(b, v);
    }
    put_float(b, p.steps.demand_cost);
    return flush_bytes(p.files.results, b) ? 0 : ERR_SAVE_RESULTS;
}

float link_setting_value(const Project &p, int k) {
    float s = p.state.link_setting[k];
    if (s == NO_VALUE) return 0.0f;
    switch (p.net.links[k].type) {
    case LT_PRV: case LT_PSV: case LT_PBV: return static_cast<float>(s * factor(p, U_PRESSURE));
    case LT_FCV: return static_cast<float>(s * factor(p, U_FLOW));
    case LT_GPV: return 0.0f;
    default: return s;
    }
}

// A diameter to the 5th power, from the cache when that diameter was seen.
double diameter_5(OutFile &out, float diameter) {
    const uint32_t bits = std::bit_cast<uint32_t>(diameter);
    OutFile::PowerEntry &e = out.diameter_5[(bits ^ (bits >> 8) ^ (bits >> 16)) & 255u];
    if (!e.used || e.bits != bits) {
        e.value = std::pow(static_cast<double>(diameter), 5.0);
        e.bits = bits;
        e.used = true;
    }
    return e.value;
}

// The values of the four node fields for nodes first .. first + count - 1,
// field f at piece[f * stride + i].
void node_values(const Project &p, int first, int count, float *piece, size_t stride) {
    const Network &n = p.net;
    const State &s = p.state;
    const double demand = factor(p, U_DEMAND), head = factor(p, U_HEAD);
    const double pressure = factor(p, U_PRESSURE), quality = factor(p, U_QUALITY);
    float *out_demand = piece, *out_head = piece + stride;
    float *out_pressure = piece + 2 * stride, *out_quality = piece + 3 * stride;
    for (int j = 0; j < count; ++j) {
        const int i = first + j;
        out_demand[j] = static_cast<float>(s.node_demand[i] * demand);
        out_head[j] = static_cast<float>(s.node_head[i] * head);
        out_pressure[j] = static_cast<float>((s.node_head[i] - n.nodes[i].elevation) * pressure);
        out_quality[j] = static_cast<float>(s.node_quality[i] * quality);
    }
}

// Links ahead of the one being done whose end heads are fetched early.
constexpr int PREFETCH_AHEAD = 16;

// The values of the eight link fields for links first .. first + count - 1,
// each as the field's definition gives it, field f at
// piece[f * stride + i].
void link_values(Project &p, int first, int count, float *piece, size_t stride) {
    const Network &n = p.net;
    const State &s = p.state;
    const double flow_f = factor(p, U_FLOW), velocity_f = factor(p, U_VELOCITY);
    const double headloss_f = factor(p, U_HEADLOSS), quality_f = factor(p, U_LINKQUAL);
    const double reaction_f = factor(p, U_REACTRATE);
    float *out[LINK_RESULT_FIELDS];
    for (int f = 0; f < LINK_RESULT_FIELDS; ++f) out[f] = piece + static_cast<size_t>(f) * stride;
    for (int j = 0; j < count; ++j) {
        const int k = first + j;
        // The heads at the ends of a link further on are asked for now:
        // their nodes lie anywhere in the head array.
        if (k + PREFETCH_AHEAD <= n.link_count) {
            const LinkRec &ahead = n.links[k + PREFETCH_AHEAD];
            __builtin_prefetch(&s.node_head[ahead.start_node]);
            __builtin_prefetch(&s.node_head[ahead.end_node]);
        }
        const LinkRec &l = n.links[k];
        const float flow = s.link_flow[k];
        const double dh = s.node_head[l.start_node] - s.node_head[l.end_node];
        const bool pipe = l.type == LT_CV || l.type == LT_PIPE;

        out[0][j] = static_cast<float>(flow * flow_f);

        double velocity = 0.0;
        if (l.type != LT_PUMP && l.diameter > 0.0f)
            velocity = std::fabs(flow) / (PI * l.diameter * l.diameter / 4.0) * velocity_f;
        out[1][j] = static_cast<float>(velocity);

        double headloss = 0.0;
        if (is_open(s.link_status[k])) {
            if (pipe) headloss = l.length > 0.0f ? 1000.0 * std::fabs(dh) / l.length : 0.0;
            else if (l.type == LT_PUMP) headloss = dh * headloss_f;
            else headloss = std::fabs(dh) * headloss_f;
        }
        out[2][j] = static_cast<float>(headloss);

        out[3][j] = static_cast<float>(link_avg_quality(p, k) * quality_f);
        out[4][j] = static_cast<float>(s.link_status[k]);
        out[5][j] = link_setting_value(p, k);
        out[6][j] = static_cast<float>(link_reaction_rate(p, k) * reaction_f);

        const double q = flow;
        double friction = 0.0;
        if (pipe && std::fabs(q) > 1.0e-6 && l.length > 0.0f) {
            const double d5 = diameter_5(p.qual.out, l.diameter);
            friction = 39.725 * std::fabs(dh) * d5 / l.length / (q * q);
        }
        out[7][j] = static_cast<float>(friction);
    }
}

// Writes the fields of one class of objects (nodes or links) of a period
// that starts at `start`: each field is one contiguous block of `count`
// values in the file, made and written a piece of objects at a time, so that
// each object is visited once per period and no array of the whole network
// is copied. `values(first, m, piece, stride)` makes a piece. False on a short write
// or a failed seek.
template <class Values>
bool write_fields(FILE *f, int64_t start, int fields, int count, std::vector<float> &piece, Values values) {
    const size_t stride = piece.size() / LINK_RESULT_FIELDS;  // room for each field's piece
    int64_t position = -1;  // where the file stands, when known
    for (int first = 1; first <= count; first += static_cast<int>(stride)) {
        const int m = std::min(static_cast<int>(stride), count - first + 1);
        values(first, m, piece.data(), stride);
        for (int field = 0; field < fields; ++field) {
            const int64_t at = start + (static_cast<int64_t>(field) * count + (first - 1)) * 4;
            if (at != position && !file_seek(f, at)) return false;
            if (!write_le32(f, piece.data() + static_cast<size_t>(field) * stride, static_cast<size_t>(m)))
                return false;
            position = at + static_cast<int64_t>(m) * 4;
        }
    }
    return true;
}

// Writes v[1 .. count] as one block.
bool write_floats(FILE *f, const std::vector<float> &v, int count) {
    return write_le32(f, v.data() + 1, static_cast<size_t>(count));
}

// Reads count values into v[1 .. count].
bool read_floats(FILE *f, std::vector<float> &v, int count) {
    v.resize(static_cast<size_t>(count) + 1);
    return read_le32(f, v.data() + 1, static_cast<size_t>(count));
}

// The statistic of one class of fields (nodes or links), computed from the
// periods in the statistics file and written as one period to the results
// file. `first` is the file position of the class's first field within a
// period, `fields` its number of fields and `base` the index of its first
// field in file order.
int write_statistic(Project &p, int64_t first, int base, int fields, int count) {
    OutFile &out = p.qual.out;
    FILE *stats = out.stats.get();
    const int periods = out.period_count;
    const int64_t period_size = period_bytes(p.net.node_count, p.net.link_count);
    const int stat = p.opt.statistic;
    std::vector<double> sum, low, high;
    std::vector<float> v, result;
    try {
        sum.assign(static_cast<size_t>(count) + 1, 0.0);
        low.assign(static_cast<size_t>(count) + 1, BIG);
        high.assign(static_cast<size_t>(count) + 1, -BIG);
        result.assign(static_cast<size_t>(count) + 1, 0.0f);
    } catch (const std::bad_alloc &) {
        return ERR_MEMORY;
    }
    for (int field = 0; field < fields; ++field) {
        const int code = base + field;  // 0 .. 11
        std::fill(sum.begin(), sum.end(), 0.0);
        std::fill(low.begin(), low.end(), BIG);
        std::fill(high.begin(), high.end(), -BIG);
        for (int t = 0; t < periods; ++t) {
            int64_t at = first + static_cast<int64_t>(field) * count * 4 + t * period_size;
            if (!file_seek(stats, at) || !read_floats(stats, v, count))
                return ERR_SAVE_RESULTS;
            for (int i = 1; i <= count; ++i) {
                double x = v[i];
                if (code == 4) x = std::fabs(x);                  // flow: magnitude
                if (code == 8) x = x >= 3.0 ? 1.0 : 0.0;          // state: open (3 and above) or not
                sum[i] += x;
                low[i] = std::min(low[i], x);
                high[i] = std::max(high[i], x);
            }
        }
        for (int i = 1; i <= count; ++i) {
            double r;
            switch (stat) {
            case STAT_AVERAGE: r = sum[i] / periods; break;
            case STAT_MINIMUM: r = low[i]; break;
            case STAT_MAXIMUM: r = high[i]; break;
            default: r = high[i] - low[i]; break;
            }
            if (code == 8) r = r >= 0.5 ? 3.0 : 2.0;  // open : closed
            result[i] = static_cast<float>(r);
        }
        if (!write_floats(p.files.results, result, count)) return ERR_SAVE_RESULTS;
        // The report writer tabulates the statistic from the engine's arrays.
        State &s = p.state;
        switch (code) {
        case 0:
            for (int i = 1; i <= count; ++i)
                s.node_demand[i] = static_cast<float>(result[i] / factor(p, U_DEMAND));
            break;
        case 1:
            for (int i = 1; i <= count; ++i) s.node_head[i] = result[i] / factor(p, U_HEAD);
            break;
        case 3:
            for (int i = 1; i <= count; ++i)
                s.node_quality[i] = static_cast<float>(result[i] / factor(p, U_QUALITY));
            break;
        case 4:
            for (int i = 1; i <= count; ++i)
                s.link_flow[i] = static_cast<float>(result[i] / factor(p, U_FLOW));
            break;
        default: break;
        }
    }
    return 0;
}

}  // namespace

void out_close_stats(Project &p) { p.qual.out.stats.reset(); }

int out_open(Project &p) {
    OutFile &out = p.qual.out;
    FILE *&f = p.files.results;
    if (f) std::fclose(f);
    f = nullptr;
    out_close_stats(p);
    out.period_count = 0;
    out.finished = false;
    const std::string &name = p.files.results_name;
    if (name.empty()) {
        f = std::tmpfile();
        if (!f) {
            console("\n    Cannot open temporary output file");
            return ERR_OPEN_RESULTS;
        }
    } else {
        // The results must not overwrite the hydraulics they are made from.
        bool clash = p.opt.hyd_file_mode != HYD_SCRATCH && same_name(name, p.opt.hyd_file_name);
        if (!clash) f = std::fopen(name.c_str(), "w+b");
        if (!f) {
            console("\n    Cannot open output file " + name);
            return ERR_OPEN_RESULTS;
        }
    }
    int code = 0;
    try {
        code = write_prolog(p);
        out.energy_offset = file_tell(f);
        if (!code) code = write_energy(p);
        out.periods_offset = file_tell(f);
    } catch (const std::bad_alloc &) {
        return ERR_MEMORY;
    }
    if (code) return code;
    if (p.opt.statistic != STAT_NONE) {
        out.stats.reset(std::tmpfile());
        if (!out.stats) return ERR_OPEN_RESULTS;
    }
    return 0;
}

int out_write_period(Project &p) {
    OutFile &out = p.qual.out;
    FILE *dest = out.stats ? out.stats.get() : p.files.results;
    if (!dest) return ERR_SAVE_RESULTS;
    const Network &n = p.net;
    const int64_t size = period_bytes(n.node_count, n.link_count);
    const int64_t start = (out.stats ? 0 : out.periods_offset) + out.period_count * size;
    try {
        const size_t largest = static_cast<size_t>(std::min(std::max(n.node_count, n.link_count), RESULT_PIECE));
        out.values.resize(static_cast<size_t>(LINK_RESULT_FIELDS) * largest);
    } catch (const std::bad_alloc &) {
        return ERR_MEMORY;
    }
    const bool ok =
        write_fields(dest, start, NODE_RESULT_FIELDS, n.node_count, out.values,
                     [&](int first, int m, float *piece, size_t stride) { node_values(p, first, m, piece, stride); }) &&
        write_fields(dest, start + 16 * static_cast<int64_t>(n.node_count), LINK_RESULT_FIELDS, n.link_count,
                     out.values,
                     [&](int first, int m, float *piece, size_t stride) { link_values(p, first, m, piece, stride); }) &&
        file_seek(dest, start + size);
    if (!ok) return ERR_SAVE_RESULTS;
    out.period_count++;
    return 0;
}

int out_finish(Project &p) {
    OutFile &out = p.qual.out;
    if (out.finished) return 0;
    out.finished = true;
    const Network &n = p.net;
    int code = 0;
    if (p.opt.statistic != STAT_NONE && out.stats) {
        if (out.period_count > 0) {
            try {
                code = write_statistic(p, 0, 0, NODE_RESULT_FIELDS, n.node_count);
                if (!code)
                    code = write_statistic(p, 16 * static_cast<int64_t>(n.node_count), NODE_RESULT_FIELDS,
                                           LINK_RESULT_FIELDS, n.link_count);
            } catch (const std::bad_alloc &) {
                code = ERR_MEMORY;
            }
            if (!code) out.period_count = 1;
        }
        out_close_stats(p);
    }
    FILE *f = p.files.results;
    if (!f || code > 100) return code;
    const QualState &q = p.qual;
    const double hours = p.opt.duration > 0 ? p.opt.duration / 3600.0 : 1.0;
    std::vector<unsigned char> &b = out.bytes;
    b.clear();
    for (double mass : {q.mass_bulk, q.mass_wall, q.mass_tank, q.mass_source})
        put_float(b, static_cast<float>(mass / hours));
    put_int(b, out.period_count);
    put_int(b, p.flags.warning_flag);
    put_int(b, FILE_MAGIC);
    if (!flush_bytes(f, b) || std::fflush(f) != 0) return ERR_SAVE_RESULTS;
    return 0;
}

int out_read_period(Project &p, int period,
                    std::array<std::vector<float>, NODE_RESULT_FIELDS + LINK_RESULT_FIELDS> &fields) {
    OutFile &out = p.qual.out;
    FILE *f = p.files.results;
    if (!f || period < 1 || period > out.period_count) return ERR_NO_RESULTS;
    const Network &n = p.net;
    int64_t at = out.periods_offset + (period - 1) * period_bytes(n.node_count, n.link_count);
    if (!file_seek(f, at)) return ERR_READ_HYD;
    try {
        for (int field = 0; field < NODE_RESULT_FIELDS + LINK_RESULT_FIELDS; ++field) {
            int count = field < NODE_RESULT_FIELDS ? n.node_count : n.link_count;
            if (!read_floats(f, fields[static_cast<size_t>(field)], count))
                return ERR_READ_HYD;
        }
    } catch (const std::bad_alloc &) {
        return ERR_MEMORY;
    }
    return 0;
}

}  // namespace aq
