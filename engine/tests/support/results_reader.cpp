/*
 * Decodes the engine's binary results and hydraulics files into plain structures and checks their
 * layout on the way. Each reader loads the whole file into a Bytes cursor and takes the fields
 * strictly in file order, so one misplaced read shifts everything after it. At the first mismatch
 * it stores a message in problem and returns what was decoded so far; ok becomes true only after
 * the last check.
 */
#include "support/results_reader.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace aq_test {

namespace {

// Opens both kinds of file and also closes the results file.
constexpr int32_t MAGIC = 516114521;

// Sequential little-endian decoding of a byte string.
class Bytes {
public:
    explicit Bytes(std::string data) : data_(std::move(data)) {}
    size_t size() const { return data_.size(); }
    size_t pos() const { return pos_; }
    size_t left() const { return data_.size() - pos_; }
    bool failed() const { return failed_; }

    int32_t i32() {
        // A short read sets the failure flag for good and moves to the end, so later reads of
        // values fail too and yield 0. Callers can therefore decode a whole section and test
        // failed() once.
        if (left() < 4) {
            failed_ = true;
            pos_ = data_.size();
            return 0;
        }
        const auto *b = reinterpret_cast<const unsigned char *>(data_.data() + pos_);
        pos_ += 4;
        // Assembled byte by byte, so the result does not depend on the host's byte order: 01 02 00
        // 00 gives 513. The top byte is cast first because shifting it as an int could reach the
        // sign bit.
        uint32_t u = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
        return static_cast<int32_t>(u);
    }
    float f32() {
        uint32_t u = static_cast<uint32_t>(i32());
        float f;
        // Copies the bit pattern; a numeric conversion would change the value.
        std::memcpy(&f, &u, 4);
        return f;
    }
    std::string text(size_t n) {
        if (left() < n) {
            failed_ = true;
            pos_ = data_.size();
            return {};
        }
        // The cursor passes the full field width even when the text ends earlier at a zero byte. A
        // field without one is returned whole.
        std::string field = data_.substr(pos_, n);
        pos_ += n;
        return field.substr(0, field.find('\0'));
    }
    std::vector<float> floats(int count) {
        // Slot 0 is an unused zero, so the arrays are indexed by the engine's 1-based node and
        // link numbers.
        std::vector<float> v(static_cast<size_t>(count) + 1, 0.0f);
        for (int i = 1; i <= count; ++i) v[static_cast<size_t>(i)] = f32();
        return v;
    }
    std::vector<int32_t> ints(int count) {
        std::vector<int32_t> v(static_cast<size_t>(count) + 1, 0);
        for (int i = 1; i <= count; ++i) v[static_cast<size_t>(i)] = i32();
        return v;
    }
    unsigned char byte() {
        if (left() < 1) {
            failed_ = true;
            return 0;
        }
        return static_cast<unsigned char>(data_[pos_++]);
    }

private:
    std::string data_;
    size_t pos_ = 0;
    bool failed_ = false;
};

bool slurp(const std::string &path, std::string &out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Limits the counts before they size arrays and drive loops, so a damaged header is rejected
// instead of causing a huge allocation.
bool plausible_count(int32_t n) { return n >= 0 && n < 50000000; }

}  // namespace

int ResultsFile::node_index(const std::string &id) const {
    // Starts at 1 because slot 0 is a placeholder, which leaves 0 free to mean not found.
    for (size_t i = 1; i < node_id.size(); ++i)
        if (node_id[i] == id) return static_cast<int>(i);
    return 0;
}

int ResultsFile::link_index(const std::string &id) const {
    for (size_t i = 1; i < link_id.size(); ++i)
        if (link_id[i] == id) return static_cast<int>(i);
    return 0;
}

ResultsFile read_results(const std::string &path) {
    ResultsFile r;
    std::string data;
    if (!slurp(path, data)) {
        r.problem = "cannot read " + path;
        return r;
    }
    r.file_bytes = static_cast<int64_t>(data.size());
    Bytes b(std::move(data));

    r.magic = b.i32();
    r.version = b.i32();
    r.nodes = b.i32();
    r.tanks = b.i32();
    r.links = b.i32();
    r.pumps = b.i32();
    r.valves = b.i32();
    if (b.failed() || r.magic != MAGIC || r.version != 200 || !plausible_count(r.nodes) ||
        !plausible_count(r.tanks) || !plausible_count(r.links) || !plausible_count(r.pumps)) {
        r.problem = "bad start of prolog";
        return r;
    }
    r.quality_type = b.i32();
    r.trace_node = b.i32();
    r.flow_units = b.i32();
    r.pressure_units = b.i32();
    r.statistic = b.i32();
    r.report_start = b.i32();
    r.report_step = b.i32();
    r.duration = b.i32();
    for (std::string &t : r.title) t = b.text(80);
    r.input_file = b.text(260);
    r.report_file = b.text(260);
    r.chem_name = b.text(16);
    r.quality_units = b.text(16);
    r.node_id.assign(1, "");
    for (int i = 1; i <= r.nodes; ++i) r.node_id.push_back(b.text(16));
    r.link_id.assign(1, "");
    for (int k = 1; k <= r.links; ++k) r.link_id.push_back(b.text(16));
    r.link_start = b.ints(r.links);
    r.link_end = b.ints(r.links);
    r.link_type = b.ints(r.links);
    r.tank_node = b.ints(r.tanks);
    r.tank_area = b.floats(r.tanks);
    r.elevation = b.floats(r.nodes);
    r.length = b.floats(r.links);
    r.diameter = b.floats(r.links);
    r.prolog_bytes = static_cast<int64_t>(b.pos());
    if (b.failed()) {
        r.problem = "file ends inside the prolog";
        return r;
    }
    // The fixed part is 15 integers (60), the title (240), two file names (520) and two 16-byte
    // names (32), 852 in all. A node adds an ID and an elevation, a link an ID and five values, a
    // tank two values. With 3 nodes, 2 links and 1 tank that is 852 + 60 + 72 + 8 = 992 bytes.
    int64_t expected_prolog = 852 + 20LL * r.nodes + 36LL * r.links + 8LL * r.tanks;
    if (r.prolog_bytes != expected_prolog) {
        r.problem = "prolog size does not follow 852 + 20N + 36L + 8T";
        return r;
    }

    for (int j = 0; j < r.pumps; ++j) {
        PumpEnergy e;
        e.link = b.i32();
        e.utilisation = b.f32();
        e.efficiency = b.f32();
        e.energy_per_volume = b.f32();
        e.average_kw = b.f32();
        e.peak_kw = b.f32();
        e.cost_per_day = b.f32();
        r.energy.push_back(e);
    }
    r.demand_charge = b.f32();
    r.energy_bytes = static_cast<int64_t>(b.pos()) - r.prolog_bytes;
    // Each pump takes a link index and six floats, 28 bytes, and the demand charge adds 4: two
    // pumps make 60.
    if (b.failed() || r.energy_bytes != 28LL * r.pumps + 4) {
        r.problem = "energy section is not 28P + 4 bytes";
        return r;
    }

    // The periods fill the file up to the 28-byte epilog.
    const int64_t period_size = 16LL * r.nodes + 32LL * r.links;
    // A period holds 4 values per node and 8 per link, so 3 nodes and 2 links take 48 + 64 = 112
    // bytes, and 336 bytes before the epilog are 3 periods. An empty network has size 0 and must
    // not be used as a divisor.
    int64_t rest = static_cast<int64_t>(b.left()) - 28;
    if (rest < 0 || (period_size > 0 && rest % period_size != 0)) {
        r.problem = "periods do not fill the space before the epilog";
        return r;
    }
    int64_t present = period_size > 0 ? rest / period_size : 0;
    for (int64_t t = 0; t < present; ++t) {
        ResultPeriod period;
        period.demand = b.floats(r.nodes);
        period.head = b.floats(r.nodes);
        period.pressure = b.floats(r.nodes);
        period.quality = b.floats(r.nodes);
        period.flow = b.floats(r.links);
        period.velocity = b.floats(r.links);
        period.headloss = b.floats(r.links);
        period.link_quality = b.floats(r.links);
        period.state = b.floats(r.links);
        period.setting = b.floats(r.links);
        period.reaction = b.floats(r.links);
        period.friction = b.floats(r.links);
        r.periods.push_back(std::move(period));
    }
    r.bulk_rate = b.f32();
    r.wall_rate = b.f32();
    r.tank_rate = b.f32();
    r.source_rate = b.f32();
    r.period_count = b.i32();
    r.warning_flag = b.i32();
    r.end_magic = b.i32();
    if (b.failed() || b.left() != 0) {
        r.problem = "bad epilog";
        return r;
    }
    if (r.end_magic != MAGIC) {
        r.problem = "epilog magic number";
        return r;
    }
    // The number of periods was worked out from the file size, so this compares it with the count
    // the writer recorded.
    if (r.period_count != present) {
        r.problem = "epilog period count differs from the periods present";
        return r;
    }
    r.ok = true;
    return r;
}

HydraulicsFile read_hydraulics(const std::string &path) {
    HydraulicsFile h;
    std::string data;
    if (!slurp(path, data)) {
        h.problem = "cannot read " + path;
        return h;
    }
    h.file_bytes = static_cast<int64_t>(data.size());
    Bytes b(std::move(data));
    h.magic = b.i32();
    h.version = b.i32();
    h.nodes = b.i32();
    h.links = b.i32();
    h.tanks = b.i32();
    h.pumps = b.i32();
    h.valves = b.i32();
    h.duration = b.i32();
    if (b.failed() || h.magic != MAGIC || h.version != 200 || !plausible_count(h.nodes) ||
        !plausible_count(h.links)) {
        h.problem = "bad header";
        return h;
    }
    // The header gives no record count, so records are read until one has a next step of 0. With 3
    // nodes and 2 links each takes 8 + 24 + 24 = 56 bytes.
    while (true) {
        HydStep s;
        s.time = b.i32();
        s.demand = b.floats(h.nodes);
        s.head = b.floats(h.nodes);
        s.flow = b.floats(h.links);
        s.status = b.floats(h.links);
        s.setting = b.floats(h.links);
        s.next_step = b.i32();
        // Must come before the test of next_step: a failed read also yields 0 and would pass for
        // the last record.
        if (b.failed()) {
            h.problem = "file ends inside a step record";
            return h;
        }
        h.steps.push_back(std::move(s));
        if (h.steps.back().next_step == 0) break;
    }
    h.end_byte = b.byte() == 26 && !b.failed();
    if (!h.end_byte || b.left() != 0) {
        h.problem = "no end byte after the last record, or bytes after it";
        return h;
    }
    h.ok = true;
    return h;
}

}  // namespace aq_test
