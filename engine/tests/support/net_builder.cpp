/*
 * Turns a network described call by call into filled engine tables ready for a hydraulic solve,
 * and captures the report text a project writes. The adding methods only queue records, with the
 * names of nodes, links and curves still as text. build() then sizes the tables, numbers the
 * nodes, resolves the names and sets the starting state, stopping at the first error. Unit factors
 * are read when emitter_coefficient() is called and when build() converts pump curves, so
 * flow_units() has to come before both. ReportCapture works apart from the builder and redirects
 * the project's report for as long as it lives.
 */
#include "net_builder.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "hydraulic_solver.h"
#include "sparse.h"

namespace aq::test {

namespace {

// User flow units per cfs, indexed by the flow unit code; FLOW_LABELS must keep the same order.
// For example, 2 cfs is 2 x 448.831 = 897.662 gpm.
constexpr double FLOW_FACTORS[] = {1.0,    448.831, 0.64632, 0.5382, 1.9837,
                                   28.317, 1699.0,  2.4466,  101.94, 2446.6};
const char *const FLOW_LABELS[] = {"cfs", "gpm", "mgd", "Imgd", "a-f/d", "L/s", "Lpm", "ML/d", "m3/h", "m3/d"};

void set_field_units(FieldRec &f, const char *units) {
    // Clearing first and copying at most size - 1 characters keeps the label terminated and leaves
    // no tail of a longer earlier one.
    f.units.fill('\0');
    std::strncpy(f.units.data(), units, f.units.size() - 1);
}

// Gives the factor m in head loss = m q^2, with d in ft and q in cfs. K = 2 and d = 0.5 give
// 0.02517 x 2 / 0.0625 = 0.805. Without a positive K the result is 0 and the diameter is not used,
// so it may then be zero.
double minor_coefficient(double k, double d) { return k > 0.0 ? 0.02517 * k / (d * d * d * d) : 0.0; }

}  // namespace

NetBuilder::NetBuilder(Project &p) : p_(p) {
    // The options are reset before anything else, because formula() and flow_units() below write
    // into them and flow_units() reads the specific gravity.
    p_.opt = Options{};
    p_.opt.viscosity = 1.1e-5f;
    p_.opt.diffusivity = 1.3e-8f;
    p_.opt.emitter_expon_inv = 2.0f;
    p_.opt.max_trials = 40;
    p_.opt.extra_trials = -1;
    p_.rpt_opt.messages = true;
    p_.rpt_opt.status_level = 0;
    formula(HW);
    flow_units(FU_CFS);
}

NetBuilder &NetBuilder::formula(int f) {
    p_.opt.formula = f;
    p_.opt.headloss_expon = f == HW ? 1.852f : 2.0f;
    return *this;
}

NetBuilder &NetBuilder::flow_units(int units) {
    Options &o = p_.opt;
    o.flow_units = units;
    // Relies on the unit codes being ordered with all US units before FU_LPS.
    bool si = units >= FU_LPS;
    o.unit_system = si ? SI : US;
    o.pressure_units = si ? PU_METERS : PU_PSI;
    double sg = o.specific_gravity;
    double flow = FLOW_FACTORS[units];
    double length = si ? 0.3048 : 1.0;
    auto &f = p_.units.factor;
    // Each factor turns an internal value into a user value by multiplication; quantities not set
    // below keep 1.
    f.fill(1.0);
    f[U_ELEV] = length;
    f[U_DEMAND] = flow;
    f[U_HEAD] = length;
    // The specific gravity is folded in now, so a later change through options() needs another
    // flow_units() call. At a gravity of 1, 10 ft of head is 4.333 psi.
    f[U_PRESSURE] = si ? 0.3048 * sg : 0.4333 * sg;
    f[U_LENGTH] = length;
    f[U_DIAM] = si ? 304.8 : 12.0;
    f[U_FLOW] = flow;
    f[U_VELOCITY] = length;
    f[U_HEADLOSS] = length;
    f[U_POWER] = si ? 0.7457 : 1.0;
    f[U_TIME] = 1.0 / 3600.0;
    f[U_VOLUME] = si ? 0.3048 * 0.3048 * 0.3048 : 1.0;
    auto &fields = p_.rpt_opt.fields;
    set_field_units(fields[F_ELEV], si ? "m" : "ft");
    set_field_units(fields[F_HEAD], si ? "m" : "ft");
    set_field_units(fields[F_PRESSURE], si ? "m" : "psi");
    set_field_units(fields[F_DEMAND], FLOW_LABELS[units]);
    set_field_units(fields[F_FLOW], FLOW_LABELS[units]);
    return *this;
}

void NetBuilder::junction(const std::string &id, double elevation, double demand, double emitter) {
    PendingNode n;
    n.id = id;
    n.elevation = elevation;
    n.demand = demand;
    n.emitter = emitter;
    junctions_.push_back(n);
}

void NetBuilder::reservoir(const std::string &id, double head) {
    PendingNode n;
    n.id = id;
    n.junction = false;
    // A reservoir is a tank record with a fixed head: the area stays 0 and the limits coincide, so
    // build() gives it zero volumes.
    n.elevation = n.head = n.min_head = n.max_head = head;
    tanks_.push_back(n);
}

void NetBuilder::tank(const std::string &id, double elevation, double level, double min_level,
                      double max_level, double diameter) {
    PendingNode n;
    n.id = id;
    n.junction = false;
    n.elevation = elevation;
    // Levels become absolute heads here: elevation 100 with level 10 is stored as head 110. The
    // limits are shifted in the same way.
    n.head = elevation + level;
    n.min_head = elevation + min_level;
    n.max_head = elevation + max_level;
    n.area = PI * diameter * diameter / 4.0;
    tanks_.push_back(n);
}

void NetBuilder::add_link(PendingLink l) { links_.push_back(std::move(l)); }

void NetBuilder::pipe(const std::string &id, const std::string &from, const std::string &to, double length,
                      double diameter, double roughness, double minor_k, uint8_t status) {
    PendingLink l;
    l.id = id;
    l.from = from;
    l.to = to;
    l.rec.type = LT_PIPE;
    l.rec.length = static_cast<float>(length);
    l.rec.diameter = static_cast<float>(diameter);
    l.rec.roughness = static_cast<float>(roughness);
    l.rec.minor_loss = static_cast<float>(minor_coefficient(minor_k, diameter));
    l.rec.initial_status = status;
    add_link(std::move(l));
}

void NetBuilder::check_valve_pipe(const std::string &id, const std::string &from, const std::string &to,
                                  double length, double diameter, double roughness, double minor_k) {
    pipe(id, from, to, length, diameter, roughness, minor_k);
    // Changes the link that pipe() has just queued, so nothing may be added between the two steps.
    links_.back().rec.type = LT_CV;
}

void NetBuilder::pump(const std::string &id, const std::string &from, const std::string &to, double shutoff,
                      double r, double n) {
    PendingLink l;
    l.id = id;
    l.from = from;
    l.to = to;
    l.is_pump = true;
    l.rec.type = LT_PUMP;
    // For pumps and valves this field carries the initial setting, which build() copies into the
    // link's state.
    l.rec.roughness = 1.0f;
    l.pump.curve_kind = PC_POWER_FUNC;
    // Stored as a head loss from start to end node, so the gain appears with a minus sign.
    l.pump.h0 = static_cast<float>(-shutoff);
    l.pump.r = static_cast<float>(r);
    l.pump.n = static_cast<float>(n);
    l.pump.shutoff_head = static_cast<float>(shutoff);
    // The flow at which the gain falls to zero, from shutoff = r q^n. With shutoff 100, r 25 and n
    // 2 it is (100 / 25)^(1/2) = 2 cfs, and the design flow is 1 cfs. r must be positive and n
    // must not be zero.
    l.pump.max_flow = static_cast<float>(std::pow(shutoff / r, 1.0 / n));
    l.pump.design_flow = l.pump.max_flow / 2.0f;
    add_link(std::move(l));
}

void NetBuilder::pump_power(const std::string &id, const std::string &from, const std::string &to,
                            double power) {
    PendingLink l;
    l.id = id;
    l.from = from;
    l.to = to;
    l.is_pump = true;
    l.rec.type = LT_PUMP;
    l.rec.roughness = 1.0f;
    l.rec.minor_loss = static_cast<float>(power);
    l.pump.curve_kind = PC_CONST_POWER;
    l.pump.h0 = 0.0f;
    // With exponent -1 the power-function form becomes a loss of -8.814 x power / q: 10 hp at 2
    // cfs lifts the water 44.07 ft. Such a pump has no finite shutoff head or largest flow, hence
    // BIG for both below.
    l.pump.r = static_cast<float>(-8.814 * power);
    l.pump.n = -1.0f;
    l.pump.design_flow = 1.0f;
    l.pump.max_flow = BIG;
    l.pump.shutoff_head = BIG;
    add_link(std::move(l));
}

void NetBuilder::pump_curve(const std::string &id, const std::string &from, const std::string &to,
                            const std::string &curve) {
    PendingLink l;
    l.id = id;
    l.from = from;
    l.to = to;
    l.is_pump = true;
    l.rec.type = LT_PUMP;
    l.rec.roughness = 1.0f;
    l.pump.curve_kind = PC_CUSTOM;
    // Only the name is kept. build() looks it up, so the curve may be added after the pump.
    l.curve = curve;
    add_link(std::move(l));
}

void NetBuilder::valve(const std::string &id, int type, const std::string &from, const std::string &to,
                       double diameter, double setting, double minor_k, uint8_t status) {
    PendingLink l;
    l.id = id;
    l.from = from;
    l.to = to;
    l.rec.type = static_cast<uint8_t>(type);
    l.rec.diameter = static_cast<float>(diameter);
    l.rec.roughness = static_cast<float>(setting);
    l.rec.minor_loss = static_cast<float>(minor_coefficient(minor_k, diameter));
    // A valve without a setting has a fixed status, open unless closed.
    uint8_t fixed = status == LS_ACTIVE ? static_cast<uint8_t>(LS_OPEN) : status;
    l.rec.initial_status = setting == NO_VALUE ? fixed : status;
    add_link(std::move(l));
}

int NetBuilder::curve(const std::string &id, const std::vector<float> &x, const std::vector<float> &y) {
    CurveRec c;
    c.id = make_id(id);
    c.x = x;
    c.y = y;
    curves_.push_back(std::move(c));
    // The size after adding is the 1-based index, since build() leaves row 0 of the curve table
    // empty. The first curve is 1.
    return static_cast<int>(curves_.size());
}

void NetBuilder::control(const std::string &link, const std::string &node, int kind, double grade,
                         uint8_t status, float setting) {
    ControlRec c;
    c.kind = static_cast<uint8_t>(kind);
    c.grade = static_cast<float>(grade);
    c.status = status;
    c.setting = setting;
    controls_.push_back(c);
    // Runs parallel to controls_: entry c holds the link and node names of control c, which
    // build() resolves.
    control_names_.emplace_back(link, node);
}

double NetBuilder::emitter_coefficient(double user_k) const {
    double q = p_.opt.emitter_expon_inv;
    double f = p_.units.factor[U_FLOW];
    double pf = p_.units.factor[U_PRESSURE];
    // Solves the user's emitter law for head in internal units. With Q = f x q and p = pf x h, the
    // law p = (Q / K)^e gives h = f^e / (pf K^e) x q^e. In cfs and psi with gravity 1, K = 2 and e
    // = 2 this is 1 / 0.4333 / 4 = 0.577. user_k must be positive.
    return std::pow(f, q) / pf / std::pow(user_k, q);
}

int NetBuilder::build() {
    Network &n = p_.net;
    // Starts from an empty network, so rows and counts of an earlier build do not carry over.
    n = Network{};
    int nj = static_cast<int>(junctions_.size());
    int nt = static_cast<int>(tanks_.size());
    int nl = static_cast<int>(links_.size());
    int pumps = 0, valves = 0;
    // Counts pumps by their flag and valves by type; what remains, check valves included, counts
    // as pipes. The sizes must be set before alloc_network() is called.
    for (const PendingLink &l : links_) {
        if (l.is_pump) ++pumps;
        else if (l.rec.type >= LT_PRV) ++valves;
    }
    n.max_junctions = nj;
    n.max_tanks = nt;
    n.max_nodes = nj + nt;
    n.max_links = nl;
    n.max_pipes = nl - pumps - valves;
    n.max_pumps = pumps;
    n.max_valves = valves;
    n.max_controls = static_cast<int>(controls_.size());
    n.max_curves = static_cast<int>(curves_.size());
    int code = alloc_network(p_);
    if (code) return code;

    n.patterns.assign(1, PatternRec{make_id("0"), {1.0f}});
    // Row 0 is a placeholder that puts each curve at the index curve() returned.
    n.curves.assign(1, CurveRec{});
    for (const CurveRec &c : curves_) n.curves.push_back(c);
    n.curve_count = static_cast<int>(curves_.size());

    // Fills one node row and registers its ID, which the link and control lookups below depend on.
    // Only junctions receive a demand and an emitter.
    auto place_node = [&](const PendingNode &pn, int index) {
        NodeRec &node = n.nodes[static_cast<size_t>(index)];
        node.id = make_id(pn.id);
        node.elevation = static_cast<float>(pn.elevation);
        if (pn.junction) {
            node.demands.push_back(DemandRec{static_cast<float>(pn.demand), 0});
            node.emitter_coeff = static_cast<float>(pn.emitter);
        }
        return add_node_id(p_, index);
    };
    for (int i = 0; i < nj; ++i) {
        if ((code = place_node(junctions_[static_cast<size_t>(i)], i + 1))) return code;
    }
    for (int t = 0; t < nt; ++t) {
        const PendingNode &pn = tanks_[static_cast<size_t>(t)];
        // Tanks follow the junctions: with 3 junctions the first tank is node 4 and tank row 1.
        int index = nj + t + 1;
        if ((code = place_node(pn, index))) return code;
        TankRec &tank = n.tanks[static_cast<size_t>(t + 1)];
        tank.node = index;
        tank.area = static_cast<float>(pn.area);
        tank.initial_head = static_cast<float>(pn.head);
        tank.min_head = static_cast<float>(pn.min_head);
        tank.max_head = static_cast<float>(pn.max_head);
        tank.min_volume = 0.0f;
        // Volumes are measured from the minimum level, not from the bottom. Head 110, minimum head
        // 102 and area 314.16 give 8 x 314.16 = 2513 cubic ft.
        tank.initial_volume = static_cast<float>((pn.head - pn.min_head) * pn.area);
        tank.max_volume = static_cast<float>((pn.max_head - pn.min_head) * pn.area);
        tank.volume = tank.initial_volume;
    }
    n.junction_count = nj;
    n.tank_count = nt;
    n.node_count = nj + nt;

    for (int k = 1; k <= nl; ++k) {
        const PendingLink &pl = links_[static_cast<size_t>(k - 1)];
        LinkRec &l = n.links[static_cast<size_t>(k)];
        // Copies the whole queued record first; the ID and node indices set below would be lost if
        // the copy came after them.
        l = pl.rec;
        l.id = make_id(pl.id);
        l.start_node = find_node(p_, pl.from);
        l.end_node = find_node(p_, pl.to);
        // find_node() gives 0 for an unknown name, which is why real rows start at 1.
        if (l.start_node == 0 || l.end_node == 0) return ERR_UNDEF_NODE;
        if ((code = add_link_id(p_, k))) return code;
        if (pl.is_pump) {
            PumpRec pump = pl.pump;
            pump.link = k;
            if (pump.curve_kind == PC_CUSTOM) {
                int c = 0;
                // The search does not stop at a match, so among curves with the same ID the last
                // one added is used.
                for (int i = 1; i <= n.curve_count; ++i)
                    if (id_view(n.curves[static_cast<size_t>(i)].id) == pl.curve) c = i;
                if (c == 0) return ERR_UNDEF_CURVE;
                const CurveRec &cv = n.curves[static_cast<size_t>(c)];
                pump.head_curve = c;
                // The first point supplies the shutoff head and the last point the largest flow,
                // so the curve needs at least one point and flows in rising order. Dividing by the
                // factors converts user units to internal ones: flows from 0 to 897.662 gpm give a
                // maximum of 2 cfs and a design flow of 1 cfs.
                pump.shutoff_head = static_cast<float>(cv.y.front() / p_.units.factor[U_HEAD]);
                pump.max_flow = static_cast<float>(cv.x.back() / p_.units.factor[U_FLOW]);
                pump.design_flow =
                    static_cast<float>((cv.x.front() + cv.x.back()) / 2.0 / p_.units.factor[U_FLOW]);
            }
            n.pumps[static_cast<size_t>(++n.pump_count)] = pump;
            // A pump has no diameter, so the field holds its row in the pump table instead.
            l.diameter = static_cast<float>(n.pump_count);
        } else if (l.type >= LT_PRV) {
            n.valves[static_cast<size_t>(++n.valve_count)] = k;
        } else {
            ++n.pipe_count;
        }
    }
    n.link_count = nl;

    for (size_t c = 0; c < controls_.size(); ++c) {
        ControlRec ctl = controls_[c];
        ctl.link = find_link(p_, control_names_[c].first);
        ctl.node = find_node(p_, control_names_[c].second);
        if (ctl.link == 0) return ERR_UNDEF_LINK;
        if (ctl.node == 0) return ERR_UNDEF_NODE;
        n.controls[c + 1] = ctl;
    }
    n.control_count = static_cast<int>(controls_.size());

    for (int k = 1; k <= nl; ++k) link_resistance(p_, k);

    // Opening the hydraulics.
    if ((code = sparse_setup(p_))) return code;
    if ((code = hyd_alloc_matrix(p_))) return code;

    // Initial state, as at the start of a run.
    State &s = p_.state;
    p_.steps.current_time = 0;
    for (int i = 1; i <= nj; ++i) {
        const PendingNode &pn = junctions_[static_cast<size_t>(i - 1)];
        s.node_demand[static_cast<size_t>(i)] = static_cast<float>(pn.demand);
        s.node_head[static_cast<size_t>(i)] = pn.elevation;
        // Emitters begin with a flow of 1 cfs rather than zero.
        if (pn.emitter > 0.0) p_.hyd.emitter_flow[static_cast<size_t>(i)] = 1.0f;
    }
    for (int t = 1; t <= nt; ++t) {
        const TankRec &tank = n.tanks[static_cast<size_t>(t)];
        s.node_head[static_cast<size_t>(tank.node)] = tank.initial_head;
        s.node_demand[static_cast<size_t>(tank.node)] = 0.0f;
        // prev_status holds the links first and then the tanks: with 4 links, tank 2 uses slot 6.
        p_.hyd.prev_status[static_cast<size_t>(nl + t)] = LS_TEMP_CLOSED;
    }
    for (int k = 1; k <= nl; ++k) {
        const LinkRec &l = n.links[static_cast<size_t>(k)];
        uint8_t status = l.initial_status;
        float setting = l.roughness;
        // Pressure valves with a setting start open instead of active. Those with NO_VALUE keep
        // the fixed status chosen in valve().
        if ((l.type == LT_PRV || l.type == LT_PSV) && setting != NO_VALUE) status = LS_OPEN;
        s.link_status[static_cast<size_t>(k)] = status;
        s.link_setting[static_cast<size_t>(k)] = setting;
        init_link_flow(p_, k, status, setting);
        // Recorded from the same adjusted status, so current and previous status agree at the
        // start.
        p_.hyd.prev_status[static_cast<size_t>(k)] = status;
    }
    return 0;
}

ReportCapture::ReportCapture(Project &p) : p_(p), file_(std::tmpfile()) {
    p_.report.file = file_;
    p_.report.to_stdout = false;
    p_.report.line_number = 0;
    p_.rpt_opt.page_size = 0;
}

ReportCapture::~ReportCapture() {
    // Detaches only its own file, leaving alone any other that was installed meanwhile, and does
    // so before closing so the project keeps no closed handle.
    if (p_.report.file == file_) p_.report.file = nullptr;
    if (file_) std::fclose(file_);
}

std::string ReportCapture::text() const {
    std::string out;
    if (!file_) return out;
    std::fflush(file_);
    // The position is at the end after writing, so it equals the length of the report so far.
    long end = std::ftell(file_);
    std::rewind(file_);
    out.resize(static_cast<size_t>(end));
    size_t got = std::fread(out.data(), 1, out.size(), file_);
    out.resize(got);
    // Returns to the end so that later report lines are appended. C also requires a repositioning
    // between reading and writing the same stream.
    std::fseek(file_, 0, SEEK_END);
    return out;
}

std::vector<std::string> ReportCapture::lines() const {
    std::vector<std::string> out;
    std::string all = text();
    size_t start = 0;
    // The final piece may lack a newline; end is then the text size, start moves past it and the
    // loop stops. A text ending in a newline yields one last empty piece, which is dropped.
    while (start <= all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(start, end - start);
        if (line.rfind("  ", 0) == 0) line.erase(0, 2);
        if (!line.empty()) out.push_back(line);
        start = end + 1;
    }
    return out;
}

}  // namespace aq::test
