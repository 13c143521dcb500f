// The open project: every table, option, state array and file of the engine
// lives in one Project value. The toolkit functions reach it through
// the_project(); internal modules take it (or the part they need) as their
// first argument, so that nothing else in the engine is global.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors.h"
#include "id_index.h"
#include "hydraulic_solver.h"
#include "hydraulic_steps.h"
#include "quality.h"
#include "rules.h"
#include "sparse.h"

namespace aq {

// A number that was not given; also a valve setting meaning "fixed status".
constexpr float NO_VALUE = -1.0e10f;
// Stands for "unbounded".
constexpr float BIG = 1.0e10f;
constexpr int TITLE_LINES = 3;
constexpr int TITLE_MAX = 79;
constexpr double PI = 3.141592654;

Id make_id(std::string_view text);  // cuts text to 15 characters
inline std::string_view id_view(const Id &id) { return std::string_view(id.data()); }

enum LinkType : uint8_t {
    LT_CV = 0, LT_PIPE = 1, LT_PUMP = 2, LT_PRV = 3, LT_PSV = 4,
    LT_PBV = 5, LT_FCV = 6, LT_TCV = 7, LT_GPV = 8
};

enum LinkStatus : uint8_t {
    LS_CLOSED_NO_HEAD = 0, LS_TEMP_CLOSED = 1, LS_CLOSED = 2, LS_OPEN = 3,
    LS_ACTIVE = 4, LS_OVER_MAX_FLOW = 5, LS_NO_FLOW = 6, LS_NO_PRESSURE = 7,
    LS_FILLING = 8, LS_EMPTYING = 9
};
inline bool is_open(uint8_t status) { return status > LS_CLOSED; }

enum SourceKind : uint8_t { SK_CONCEN = 0, SK_MASS = 1, SK_SETPOINT = 2, SK_FLOWPACED = 3 };
enum ControlKind : uint8_t { CK_LOW_LEVEL = 0, CK_HI_LEVEL = 1, CK_TIMER = 2, CK_TIME_OF_DAY = 3 };
enum MixModel : uint8_t { MIX_MIXED = 0, MIX_2COMP = 1, MIX_FIFO = 2, MIX_LIFO = 3 };
enum PumpCurveKind : int { PC_CONST_POWER = 0, PC_POWER_FUNC = 1, PC_CUSTOM = 2, PC_UNCLASSIFIED = 3 };
enum FlowUnits : int {
    FU_CFS = 0, FU_GPM, FU_MGD, FU_IMGD, FU_AFD, FU_LPS, FU_LPM, FU_MLD, FU_CMH, FU_CMD
};
enum PressureUnits : int { PU_PSI = 0, PU_KPA = 1, PU_METERS = 2 };
enum UnitSystem : int { US = 0, SI = 1 };
enum HeadlossFormula : int { HW = 0, DW = 1, CM = 2 };
enum QualityType : int { QUAL_NONE = 0, QUAL_CHEM = 1, QUAL_AGE = 2, QUAL_TRACE = 3 };
enum Statistic : int { STAT_NONE = 0, STAT_AVERAGE, STAT_MINIMUM, STAT_MAXIMUM, STAT_RANGE };
enum HydFileMode : int { HYD_USE = 0, HYD_SAVE = 1, HYD_SCRATCH = 2 };
enum ListMode : int { LIST_NONE = 0, LIST_ALL = 1, LIST_SELECTED = 2 };
enum DemandModel : int { DM_DDA = 0, DM_PDA = 1 };

// Indices into Units::factor (internal value x factor = value in user units).
enum UnitIndex : int {
    U_ELEV = 0, U_DEMAND = 1, U_HEAD = 2, U_PRESSURE = 3, U_QUALITY = 4, U_LENGTH = 5,
    U_DIAM = 6, U_FLOW = 7, U_VELOCITY = 8, U_HEADLOSS = 9, U_LINKQUAL = 10,
    U_REACTRATE = 13, U_FRICTION = 14, U_POWER = 15, U_TIME = 16, U_VOLUME = 17,
    UNIT_COUNT = 18
};

// Report field codes.
enum FieldCode : int {
    F_ELEV = 0, F_DEMAND, F_HEAD, F_PRESSURE, F_QUALITY, F_LENGTH, F_DIAM, F_FLOW,
    F_VELOCITY, F_HEADLOSS, F_LINKQUAL, F_STATUS, F_SETTING, F_REACTRATE, F_FRICTION,
    F_POWER = 15, F_TIME = 16, FIELD_COUNT = 21
};

struct DemandRec {
    float base = 0.0f;  // cfs
    int pattern = 0;    // 0 = none until defaults are applied
};

// A pointer kept in plain bytes, so that a record holding it needs no
// 8-byte alignment (and no padding for it) on 64-bit hosts.
template <class T>
class PackedPointer {
public:
    T *get() const {
        T *pointer;
        std::memcpy(&pointer, bytes_, sizeof pointer);
        return pointer;
    }
    void set(T *pointer) { std::memcpy(bytes_, &pointer, sizeof pointer); }

private:
    unsigned char bytes_[sizeof(T *)];
};

// The demand categories of a junction. Nearly every junction has one, which
// is kept in the record itself; only a junction with two or more keeps them
// all in an array on the heap, whose capacity follows from the count (4, then
// the next power of two). Iteration, front() and back() work as on a vector;
// the list takes 12 bytes of a node record.
class DemandList {
public:
    using iterator = DemandRec *;
    using const_iterator = const DemandRec *;
    using reverse_iterator = std::reverse_iterator<DemandRec *>;
    using const_reverse_iterator = std::reverse_iterator<const DemandRec *>;

    DemandList() : single_{} {}
    DemandList(const DemandList &other) : single_{}, count_(other.count_) {
        if (count_ <= 1) {
            single_ = other.single_;
        } else {
            DemandRec *m = new DemandRec[capacity_for(count_)];
            std::copy(other.begin(), other.end(), m);
            many_.set(m);
        }
    }
    DemandList(DemandList &&other) noexcept : single_{}, count_(other.count_) {
        take_storage(other);
    }
    ~DemandList() { release(); }
    DemandList &operator=(const DemandList &other) {
        if (this != &other) *this = DemandList(other);
        return *this;
    }
    DemandList &operator=(DemandList &&other) noexcept {
        if (this != &other) {
            release();
            count_ = other.count_;
            take_storage(other);
        }
        return *this;
    }

    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }
    DemandRec *begin() { return count_ <= 1 ? &single_ : many_.get(); }
    DemandRec *end() { return begin() + count_; }
    const DemandRec *begin() const { return count_ <= 1 ? &single_ : many_.get(); }
    const DemandRec *end() const { return begin() + count_; }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
    DemandRec &front() { return *begin(); }
    DemandRec &back() { return end()[-1]; }
    const DemandRec &front() const { return *begin(); }
    const DemandRec &back() const { return end()[-1]; }
    DemandRec &operator[](size_t i) { return begin()[i]; }
    const DemandRec &operator[](size_t i) const { return begin()[i]; }

    // Adds a category before all others (it becomes front()).
    void push_front(const DemandRec &d) {
        if (count_ == 0) {
            single_ = d;
        } else {
            DemandRec *m = make_room();
            std::copy_backward(m, m + count_, m + count_ + 1);
            m[0] = d;
        }
        ++count_;
    }
    // Adds a category after all others (it becomes back()).
    void push_back(const DemandRec &d) {
        if (count_ == 0) {
            single_ = d;
        } else {
            make_room()[count_] = d;
        }
        ++count_;
    }
    void clear() {
        release();
        count_ = 0;
        single_ = DemandRec{};
    }

private:
    static uint32_t capacity_for(uint32_t count) { return count <= 4 ? 4 : std::bit_ceil(count); }

    void release() {
        if (count_ > 1) delete[] many_.get();
    }

    // Takes over the other list's one category or heap array (whichever its
    // count says the storage holds) and leaves that list empty.
    void take_storage(DemandList &other) {
        std::memcpy(static_cast<void *>(&single_), static_cast<const void *>(&other.single_), sizeof single_);
        other.count_ = 0;
        other.single_ = DemandRec{};
    }

    // The heap array with room for one more category, all categories in it.
    DemandRec *make_room() {
        if (count_ == 1) {
            DemandRec *m = new DemandRec[capacity_for(2)];
            m[0] = single_;
            many_.set(m);
            return m;
        }
        DemandRec *m = many_.get();
        if (count_ < capacity_for(count_)) return m;
        DemandRec *larger = new DemandRec[capacity_for(count_ + 1)];
        std::copy(m, m + count_, larger);
        delete[] m;
        many_.set(larger);
        return larger;
    }

    union {
        DemandRec single_;               // the only category while count_ <= 1
        PackedPointer<DemandRec> many_;  // all categories once there are two or more
    };
    static_assert(sizeof(DemandRec) >= sizeof(PackedPointer<DemandRec>), "one storage for either");
    uint32_t count_ = 0;
};

struct SourceRec {
    float strength = 0.0f;
    int pattern = 0;
    float mass_rate = 0.0f;
    uint8_t kind = SK_CONCEN;
};

// A node's water quality source, if it has one. Few nodes have a source, so
// it lives on the heap and a node record holds only its address; it reads
// like a std::optional<SourceRec>.
class OptionalSource {
public:
    OptionalSource() { rec_.set(nullptr); }
    OptionalSource(const OptionalSource &other) {
        rec_.set(other.has_value() ? new SourceRec(*other) : nullptr);
    }
    OptionalSource(OptionalSource &&other) noexcept {
        rec_.set(other.rec_.get());
        other.rec_.set(nullptr);
    }
    ~OptionalSource() { delete rec_.get(); }
    OptionalSource &operator=(const OptionalSource &other) {
        if (this != &other) *this = OptionalSource(other);
        return *this;
    }
    OptionalSource &operator=(OptionalSource &&other) noexcept {
        if (this != &other) {
            delete rec_.get();
            rec_.set(other.rec_.get());
            other.rec_.set(nullptr);
        }
        return *this;
    }
    OptionalSource &operator=(const SourceRec &source) {
        if (SourceRec *r = rec_.get()) *r = source;
        else rec_.set(new SourceRec(source));
        return *this;
    }
    OptionalSource &operator=(std::nullopt_t) {
        reset();
        return *this;
    }
    void reset() {
        delete rec_.get();
        rec_.set(nullptr);
    }

    bool has_value() const { return rec_.get() != nullptr; }
    explicit operator bool() const { return has_value(); }
    SourceRec &operator*() { return *rec_.get(); }
    const SourceRec &operator*() const { return *rec_.get(); }
    SourceRec *operator->() { return rec_.get(); }
    const SourceRec *operator->() const { return rec_.get(); }

private:
    PackedPointer<SourceRec> rec_;
};

// 52 bytes on 64-bit hosts: every member is 4-byte aligned at most.
struct NodeRec {
    Id id{};
    float elevation = 0.0f;
    float initial_quality = 0.0f;
    float emitter_coeff = 0.0f;
    // Demand categories, newest first: demands.front() is the head of the list,
    // demands.back() the category read first from the input file.
    DemandList demands;
    OptionalSource source;
    uint8_t report_flag = 0;
};
static_assert(sizeof(void *) != 8 || sizeof(NodeRec) == 52, "a node record takes 52 bytes");

struct LinkRec {
    Id id{};
    int start_node = 0;
    int end_node = 0;
    float diameter = 0.0f;    // ft; for a pump: its index in the pump table
    float length = 0.0f;      // ft
    float roughness = 0.0f;   // pipe: roughness; pump: speed; valve: setting; GPV: curve index
    float minor_loss = 0.0f;  // 0.02517 K / D^4; constant-power pump: its power as read
    float bulk_coeff = NO_VALUE;
    float wall_coeff = NO_VALUE;
    float resistance = 0.0f;
    uint8_t type = LT_PIPE;
    uint8_t initial_status = LS_OPEN;
    uint8_t report_flag = 0;
};

struct TankRec {
    int node = 0;
    float area = 0.0f;  // ft^2; 0 for a reservoir
    float min_head = 0.0f, max_head = 0.0f, initial_head = 0.0f;  // ft (levels while reading)
    float min_volume = 0.0f, max_volume = 0.0f, initial_volume = 0.0f;  // ft^3
    float bulk_coeff = NO_VALUE;
    float volume = 0.0f;
    float quality = 0.0f;
    int pattern = 0;
    int volume_curve = 0;
    uint8_t mix_model = MIX_MIXED;
    float mix_volume = 1.0f;  // the mixing fraction until unit conversion
};

struct PumpRec {
    int link = 0;
    int curve_kind = PC_UNCLASSIFIED;
    float design_flow = 0.0f;
    float max_flow = 0.0f;
    float shutoff_head = 0.0f;
    float h0 = 0.0f, r = 0.0f, n = 0.0f;  // head loss = h0 + r q^n
    int head_curve = 0;
    int eff_curve = 0;
    int speed_pattern = 0;
    int price_pattern = 0;
    float price = 0.0f;
    std::array<float, 6> energy{};
};

struct PatternRec {
    Id id{};
    std::vector<float> factors;
};

struct CurveRec {
    Id id{};
    int kind = -1;
    std::vector<float> x, y;
};

struct ControlRec {
    int link = 0;    // 0 disables the control
    int node = 0;    // 0 for time controls
    int32_t time = 0;
    float grade = 0.0f;
    float setting = NO_VALUE;
    uint8_t status = LS_OPEN;
    uint8_t kind = CK_TIMER;
};

struct FieldRec {
    std::array<char, 16> name{};
    std::array<char, 16> units{};
    uint8_t enabled = 0;
    int precision = 2;
    float lower_limit = BIG;    // only values not above it are reported
    float upper_limit = -BIG;   // only values not below it are reported
};

// The network tables. Every table is indexed from 1; row 0 holds no object,
// except in the pattern table where pattern 0 is the built-in flat pattern.
struct Network {
    std::vector<NodeRec> nodes;
    std::vector<LinkRec> links;
    std::vector<TankRec> tanks;
    std::vector<PumpRec> pumps;
    std::vector<int> valves;  // link index of each valve
    std::vector<PatternRec> patterns;
    std::vector<CurveRec> curves;
    std::vector<ControlRec> controls;

    int node_count = 0, junction_count = 0, tank_count = 0;
    int link_count = 0, pipe_count = 0, pump_count = 0, valve_count = 0;
    int control_count = 0, rule_count = 0, pattern_count = 0, curve_count = 0;

    // Maxima found by the counting pass of the input reader.
    int max_junctions = 0, max_tanks = 0, max_nodes = 0;
    int max_pipes = 0, max_pumps = 0, max_valves = 0, max_links = 0;
    int max_controls = 0, max_rules = 0, max_patterns = 0, max_curves = 0;

    IdIndex node_index_table;
    IdIndex link_index_table;

    std::array<std::string, TITLE_LINES> title;

    bool is_junction(int node) const { return node >= 1 && node <= junction_count; }
    int tank_of(int node) const { return node - junction_count; }
};

// Analysis options and time settings (the input file's [OPTIONS], [TIMES],
// [ENERGY] and [REACTIONS] values).
struct Options {
    int flow_units = FU_GPM;
    int pressure_units = PU_PSI;
    int unit_system = US;
    int formula = HW;
    int quality_type = QUAL_NONE;
    std::string chem_name = "Chemical";
    std::string chem_units = "mg/L";
    int trace_node = 0;
    int hyd_file_mode = HYD_SCRATCH;
    std::string hyd_file_name;
    std::string map_file_name;
    std::string default_pattern_id = "1";
    int default_pattern = 0;

    int max_trials = 40;
    int extra_trials = -1;  // -1: stop when unbalanced
    float accuracy = 0.001f;
    float head_tol = 0.0005f;
    float flow_tol = 0.001f;
    float rq_min = 1.0e-7f;
    int check_freq = 2;
    int max_check = 10;
    float quality_tol = NO_VALUE;
    float specific_gravity = 1.0f;
    float viscosity = NO_VALUE;
    float diffusivity = NO_VALUE;
    float demand_mult = 1.0f;
    float emitter_expon_inv = 2.0f;  // stored inverse of the emitter exponent
    float headloss_expon = 1.852f;

    // Demand model. Under PDA a junction delivers its full demand D at the
    // required pressure and above, nothing at the minimum pressure and
    // below, and D ((p - pmin) / (preq - pmin))^exponent between. The two
    // pressures are in the project's pressure units while the file is read,
    // feet of head once it is converted.
    int demand_model = DM_DDA;
    float min_pressure = 0.0f;
    float req_pressure = 0.1f;
    float pressure_expon = 0.5f;

    float bulk_order = 1.0f, wall_order = 1.0f, tank_order = 1.0f;
    float global_bulk = 0.0f, global_wall = 0.0f;
    float limiting_potential = 0.0f;
    float roughness_corr = 0.0f;

    float energy_price = 0.0f;
    int price_pattern = 0;
    float pump_efficiency = 75.0f;
    float demand_charge = 0.0f;

    int32_t duration = 0;
    int32_t hyd_step = 3600;
    int32_t qual_step = 0;
    int32_t pattern_step = 3600;
    int32_t pattern_start = 0;
    int32_t report_step = 3600;
    int32_t report_start = 0;
    int32_t rule_step = 0;
    int32_t start_clock = 0;
    int statistic = STAT_NONE;
};

struct Units {
    std::array<double, UNIT_COUNT> factor{};
};

// [REPORT] section settings.
struct ReportOptions {
    int page_size = 0;
    int status_level = 0;  // 0 none, 1 normal, 2 full
    bool summary = true;
    bool messages = true;
    bool energy = false;
    int node_list = LIST_NONE;
    int link_list = LIST_NONE;
    std::string file_name;  // secondary report file
    std::array<FieldRec, FIELD_COUNT> fields{};
};

// The report writer's own state.
struct ReportState {
    FILE *file = nullptr;
    bool to_stdout = false;  // report sent to the standard output
    bool report_on = true;   // the report-output flag
    int line_number = 0;
    int page_number = 0;
    std::string date_stamp;
    bool write_failed = false;
};

struct Files {
    std::string input_name, report_name, results_name;
    FILE *input = nullptr;
    FILE *hydraulics = nullptr;
    FILE *results = nullptr;
};

struct Flags {
    bool open = false;
    bool hyd_open = false;
    bool hyd_saved = false;
    bool qual_open = false;
    bool output_saved = false;
    bool save_steps = false;
    int warning_flag = 0;
};

// Computed state, one row per node or link (filled by the solvers, read by
// the getters and writers). Heads are doubles; everything else is float.
struct State {
    std::vector<double> node_head;
    std::vector<float> node_demand;
    std::vector<float> node_quality;
    std::vector<float> link_flow;
    std::vector<float> link_setting;
    std::vector<uint8_t> link_status;
};

struct Project {
    Network net;
    Options opt;
    Units units;
    ReportOptions rpt_opt;
    ReportState report;
    Files files;
    Flags flags;
    State state;
    SparseState sparse;
    HydSolver hyd;
    HydSteps steps;
    RuleSet rules;
    QualState qual;
};

// The one open project of this process.
Project &the_project();

// Frees every table and resets the project to its closed, empty state;
// open files are closed.
void free_project(Project &p);

// Sizes the network tables for the counts found by the counting pass and
// resets every counter. Returns 0 or ERR_MEMORY.
int alloc_network(Project &p);

// Index of a node or link ID (cut to 15 characters first), or 0.
int find_node(const Project &p, std::string_view id);
int find_link(const Project &p, std::string_view id);

// Adds the ID stored in row `index` to the lookup. Returns 0, ERR_DUPLICATE_ID
// when the ID is already present (nothing is added) or ERR_MEMORY.
int add_node_id(Project &p, int index);
int add_link_id(Project &p, int index);

}  // namespace aq
