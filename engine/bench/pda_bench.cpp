// Pressure-driven demands against demand-driven ones.
//
// BM_DemandModelSteady: one steady solution (hyd_solve from the initial
// flows) of the 100,000-junction town-shaped network (a branched lattice
// with local loops; also 10,000 junctions, small enough for callgrind)
// under DDA and under PDA, the required pressure set at the pressure a
// fifth of the junctions do not reach under DDA, the demands at a tenth of
// the synthetic networks' 1,000 GPM (which keeps the pressures of a town,
// 40 to 105 psi, from a reservoir at 250 ft).
// BM_DemandModelRatio gives the PDA/DDA time ratio of those runs; under
// load take the minima of --benchmark_repetitions=7 instead.
//
// BM_FireFlowTrials: every network in ../shared/networks over its whole
// run, the required pressure set at what a tenth of the junctions do not
// reach at the start, with a fire flow at the junction of median pressure
// that pushes a fifth of the junctions below it under DDA: the mean trials
// per solution under DDA and under PDA, and their ratio. An unbalanced DDA
// solution halts the DDA run (the file's UNBALANCED option), so the two
// runs may count different numbers of solutions.
//
//   build/engine/bench/engine_bench --benchmark_filter='DemandModel|FireFlow'
#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cmath>
#include <dirent.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "aquora2.h"
#include "hydraulic_solver.h"
#include "hydraulic_steps.h"
#include "sparse_bench.h"

#include "support/net_builder.h"

namespace aq::bench {
namespace {

constexpr int TOWN_JUNCTIONS = 100000;
constexpr double DEMAND_SCALE = 0.1;

std::unique_ptr<Project> town_project(const synthetic::Network &net) {
    auto p = std::make_unique<Project>();
    test::NetBuilder b(*p);
    b.flow_units(FU_GPM);
    for (int i = 1; i <= net.junctions; ++i)
        b.junction("J" + std::to_string(i), net.elevation[static_cast<size_t>(i - 1)],
                   DEMAND_SCALE * net.demand[static_cast<size_t>(i - 1)] / 448.831);
    b.reservoir("R", 250.0);
    auto name = [&](int node) { return node == net.reservoir() ? std::string("R") : "J" + std::to_string(node); };
    for (size_t k = 0; k < net.pipes.size(); ++k) {
        const synthetic::Pipe &pipe = net.pipes[k];
        b.pipe("P" + std::to_string(k + 1), name(pipe.from), name(pipe.to), 500.0, pipe.diameter / 12.0, 110.0);
    }
    if (b.build() != 0) return nullptr;
    return p;
}

void reset_links(Project &p) {
    for (int k = 1; k <= p.net.link_count; ++k) {
        const LinkRec &l = p.net.links[static_cast<size_t>(k)];
        p.state.link_status[static_cast<size_t>(k)] = l.initial_status;
        p.state.link_setting[static_cast<size_t>(k)] = l.roughness;
        init_link_flow(p, k, l.initial_status, l.roughness);
    }
}

// The pressure head (ft) that a fifth of the junctions do not reach in the
// current solution.
double fifth_pressure(const Project &p) {
    std::vector<double> heads;
    for (int i = 1; i <= p.net.junction_count; ++i)
        heads.push_back(p.state.node_head[static_cast<size_t>(i)] - p.net.nodes[static_cast<size_t>(i)].elevation);
    std::nth_element(heads.begin(), heads.begin() + heads.size() / 5, heads.end());
    return heads[heads.size() / 5];
}

void set_pda(Project &p, double required_head) {
    p.opt.demand_model = DM_PDA;
    p.opt.min_pressure = 0.0f;
    p.opt.req_pressure = static_cast<float>(std::max(required_head, 1.0));
    p.opt.pressure_expon = 0.5f;
    hyd_reset_demands(p);
}

std::map<int, double> &town_seconds() {
    static std::map<int, double> t;  // model -> s per solution
    return t;
}

void BM_DemandModelSteady(benchmark::State &state) {
    const int model = static_cast<int>(state.range(0));
    const int junctions = static_cast<int>(state.range(1));
    const synthetic::Network &net = network(synthetic::Shape::tree, junctions);
    std::unique_ptr<Project> p = town_project(net);
    if (!p) {
        state.SkipWithError("network build failed");
        return;
    }
    int trials = 0;
    float change = 0.0f;
    std::vector<float> demand(p->state.node_demand);
    if (model == DM_PDA) {
        if (hyd_solve(*p, trials, change) != 0) {
            state.SkipWithError("DDA solution failed");
            return;
        }
        set_pda(*p, fifth_pressure(*p));
    }
    double total = 0.0;
    for (auto _ : state) {
        reset_links(*p);
        hyd_reset_demands(*p);
        p->state.node_demand = demand;
        auto t0 = std::chrono::steady_clock::now();
        int err = hyd_solve(*p, trials, change);
        auto t1 = std::chrono::steady_clock::now();
        if (err != 0) {
            state.SkipWithError("hyd_solve failed");
            break;
        }
        double s = std::chrono::duration<double>(t1 - t0).count();
        total += s;
        state.SetIterationTime(s);
    }
    if (state.iterations() > 0 && junctions == TOWN_JUNCTIONS)
        town_seconds()[model] = total / static_cast<double>(state.iterations());
    state.counters["trials"] = trials;
    state.counters["relerr"] = change;
    if (model == DM_PDA) {
        int deficient = deficient_junctions(*p);
        state.counters["deficient_share"] = static_cast<double>(deficient) / p->net.junction_count;
    }
}
BENCHMARK(BM_DemandModelSteady)
    ->ArgsProduct({{DM_DDA, DM_PDA}, {10000, TOWN_JUNCTIONS}})
    ->ArgNames({"pda", "junctions"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_DemandModelRatio(benchmark::State &state) {
    for (auto _ : state) {
    }
    const auto &t = town_seconds();
    auto dda = t.find(DM_DDA), pda = t.find(DM_PDA);
    if (dda != t.end() && pda != t.end() && dda->second > 0.0) state.counters["pda_over_dda"] = pda->second / dda->second;
}
BENCHMARK(BM_DemandModelRatio)->Iterations(1);

// ---------------------------------------------------------------------------

std::vector<std::string> shared_networks() {
    std::string file = __FILE__;
    std::string folder = file.substr(0, file.rfind('/')) + "/../../../shared/networks";
    std::vector<std::string> files;
    if (DIR *dir = opendir(folder.c_str())) {
        while (dirent *e = readdir(dir)) {
            std::string name = e->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".inp") == 0) files.push_back(folder + "/" + name);
        }
        closedir(dir);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Trials of every solution of the run of the open project (0 on a failure).
struct RunTrials {
    long total = 0;
    int solutions = 0, most = 0, unbalanced = 0;
    double mean() const { return solutions > 0 ? static_cast<double>(total) / solutions : 0.0; }
};
RunTrials run_trials(Project &p) {
    RunTrials r;
    if (hyd_open(p) != 0) return r;
    hyd_init(p, 1);
    int32_t step = 0;
    do {
        int32_t t = 0;
        int code = hyd_run(p, t);
        if (code > 100) {
            r.total = 0;
            break;
        }
        if (code == WARN_UNBALANCED) ++r.unbalanced;
        r.total += p.hyd.last_trials;
        r.most = std::max(r.most, p.hyd.last_trials);
        ++r.solutions;
        if (hyd_next(p, step) > 100) break;
    } while (step > 0);
    hyd_close(p);
    return r;
}

// Junction pressure heads (ft) of the DDA solution at the start.
std::vector<double> start_pressures(Project &p) {
    int model = p.opt.demand_model;
    p.opt.demand_model = DM_DDA;
    std::vector<double> heads;
    if (hyd_open(p) == 0) {
        hyd_init(p, 1);
        int32_t t = 0;
        hyd_run(p, t);
        for (int i = 1; i <= p.net.junction_count; ++i)
            heads.push_back(p.state.node_head[static_cast<size_t>(i)] - p.net.nodes[static_cast<size_t>(i)].elevation);
        hyd_close(p);
    }
    p.opt.demand_model = model;
    return heads;
}

double share_below(const std::vector<double> &pressures, double required) {
    double n = 0.0;
    for (double x : pressures) n += x < required ? 1.0 : 0.0;
    return pressures.empty() ? 0.0 : n / static_cast<double>(pressures.size());
}

// Sum of the positive junction demands at the start (cfs).
double system_demand(Project &p) {
    hyd_open(p);
    hyd_init(p, 1);
    int32_t t = 0;
    hyd_run(p, t);
    double d = p.steps.system_demand;
    hyd_close(p);
    return d;
}

void BM_FireFlowTrials(benchmark::State &state) {
    const std::vector<std::string> files = shared_networks();
    size_t which = static_cast<size_t>(state.range(0));
    if (which >= files.size()) {
        state.SkipWithError("no such network in ../shared/networks");
        return;
    }
    std::string report = "/tmp/aq_fire_flow_bench.rpt";
    RunTrials dda, pda;
    double deficient_share = 0.0, required = 0.0, required_user = 0.0, fire_flow = 0.0, below_share = 0.0;
    for (auto _ : state) {
        if (AQopen(files[which].c_str(), report.c_str(), "") != 0) {
            state.SkipWithError("the network does not open");
            break;
        }
        Project &p = the_project();
        p.rpt_opt.status_level = 0;
        p.rpt_opt.messages = false;
        // The required pressure: what a tenth of the junctions do not reach
        // at the start without a fire. The fire flow, all day at the
        // junction of median pressure, is found by bisection so that a fifth
        // do not reach it under DDA.
        std::vector<double> start = start_pressures(p);
        std::vector<double> sorted = start;
        std::sort(sorted.begin(), sorted.end());
        required = sorted[sorted.size() / 10];
        int fire = 1;
        for (int i = 1; i <= p.net.junction_count; ++i)
            if (start[static_cast<size_t>(i - 1)] == sorted[sorted.size() / 2]) fire = i;
        DemandList &demands = p.net.nodes[static_cast<size_t>(fire)].demands;
        demands.push_front(DemandRec{0.0f, 0});
        double lo = 0.0, hi = 20.0 * system_demand(p);
        for (int k = 0; k < 30; ++k) {
            demands.front().base = static_cast<float>(0.5 * (lo + hi));
            (share_below(start_pressures(p), required) < 0.2 ? lo : hi) = 0.5 * (lo + hi);
        }
        demands.front().base = static_cast<float>(hi);
        fire_flow = hi * p.units.factor[U_DEMAND];
        below_share = share_below(start_pressures(p), required);
        required_user = required * p.units.factor[U_PRESSURE];

        dda = run_trials(p);
        set_pda(p, required);
        pda = run_trials(p);
        // The share of the junctions short of their demand at the start.
        hyd_open(p);
        hyd_init(p, 1);
        int32_t t = 0;
        hyd_run(p, t);
        deficient_share = static_cast<double>(deficient_junctions(p)) / p.net.junction_count;
        hyd_close(p);
        AQclose();
    }
    std::remove(report.c_str());
    state.SetLabel(files[which].substr(files[which].rfind('/') + 1));
    state.counters["solutions_dda"] = dda.solutions;
    state.counters["solutions_pda"] = pda.solutions;
    state.counters["unbalanced_dda"] = dda.unbalanced;
    state.counters["unbalanced_pda"] = pda.unbalanced;
    state.counters["mean_trials_dda"] = dda.mean();
    state.counters["mean_trials_pda"] = pda.mean();
    state.counters["most_dda"] = dda.most;
    state.counters["most_pda"] = pda.most;
    state.counters["pda_over_dda"] = dda.mean() > 0.0 ? pda.mean() / dda.mean() : 0.0;
    state.counters["deficient_share_at_0"] = deficient_share;
    state.counters["dda_below_preq_at_0"] = below_share;
    state.counters["preq_user"] = required_user;
    state.counters["fire_flow_user"] = fire_flow;
}
BENCHMARK(BM_FireFlowTrials)
    ->Apply([](benchmark::internal::Benchmark *b) {
        size_t n = std::max<size_t>(shared_networks().size(), 1);
        for (size_t i = 0; i < n; ++i) b->Arg(static_cast<int>(i));
        b->ArgName("network");
    })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace aq::bench
