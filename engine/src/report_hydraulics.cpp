#include "report_hydraulics.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "hydraulic_solver.h"
#include "project.h"
#include "report.h"
#include "text_format.h"

namespace aq {

namespace {

const char *const STATUS_WORDS[] = {
    "closed because cannot deliver head",
    "temporarily closed",
    "closed",
    "open",
    "active",
    "open but exceeds maximum flow",
    "open but cannot deliver flow",
    "open but cannot deliver pressure",
    "filling",
    "emptying",
};

const char *const LINK_TYPE_WORDS[] = {"CV", "Pipe", "Pump", "PRV", "PSV", "PBV", "FCV", "TCV", "GPV"};

// Only the start-to-end direction of these links carries water.
bool one_way(uint8_t type) { return type == LT_CV || type == LT_PRV || type == LT_PSV; }

// Status as the change lines report it: active, open or closed.
uint8_t reduced_status(uint8_t s) {
    if (s == LS_ACTIVE) return LS_ACTIVE;
    return is_open(s) ? LS_OPEN : LS_CLOSED;
}

std::string clock_now(const Project &p) { return clock_text(p.steps.current_time); }

const char *node_id(const Project &p, int node) {
    return p.net.nodes[static_cast<size_t>(node)].id.data();
}

const char *link_id(const Project &p, int link) {
    return p.net.links[static_cast<size_t>(link)].id.data();
}

bool adjacency_ready(const Project &p) {
    return p.sparse.adj_head.size() >= static_cast<size_t>(p.net.node_count) + 1;
}

// Depth-first walk from a cut-off junction until a node that is supplied is
// met; returns the link that leads to it, or 0.
int cutting_link(const Project &p, int start, const std::vector<uint8_t> &supplied) {
    const SparseState &s = p.sparse;
    std::vector<uint8_t> visited(static_cast<size_t>(p.net.node_count) + 1, 0);
    std::vector<std::pair<int, int>> stack;  // (node, next adjacency entry to look at)
    visited[static_cast<size_t>(start)] = 1;
    stack.emplace_back(start, s.adj_head[static_cast<size_t>(start)]);
    while (!stack.empty()) {
        int entry = stack.back().second;
        if (entry == 0) {
            stack.pop_back();
            continue;
        }
        const AdjEntry &e = s.adj_pool[static_cast<size_t>(entry)];
        stack.back().second = e.next;
        size_t j = static_cast<size_t>(e.neighbour);
        if (supplied[j]) return e.coef;
        if (!visited[j]) {
            visited[j] = 1;
            stack.emplace_back(e.neighbour, s.adj_head[j]);
        }
    }
    return 0;
}

}  // namespace

const char *status_text(int status) {
    if (status < 0 || status > LS_EMPTYING) return "";
    return STATUS_WORDS[status];
}

const char *link_type_text(int type) {
    if (type < 0 || type > LT_GPV) return "";
    return LINK_TYPE_WORDS[type];
}

const char *node_type_text(const Project &p, int node) {
    if (p.net.is_junction(node)) return "Junction";
    if (p.net.tanks[static_cast<size_t>(p.net.tank_of(node))].area == 0.0f) return "Reservoir";
    return "Tank";
}

void rpt_trial(Project &p, int trial, float change) {
    if (trial == 0)
        rpt_line(p, format_text("%7s: Balancing the network:", clock_now(p).c_str()));
    else
        rpt_line(p, format_text("         Trial %2d: relative flow change = %-.6f", trial, change));
}

void rpt_status_change(Project &p, int link, uint8_t old_status, uint8_t new_status) {
    const LinkRec &l = p.net.links[static_cast<size_t>(link)];
    if (old_status == new_status) {
        double setting = p.state.link_setting[static_cast<size_t>(link)];
        switch (l.type) {
        case LT_PRV:
        case LT_PSV:
        case LT_PBV: setting *= p.units.factor[U_PRESSURE]; break;
        case LT_FCV: setting *= p.units.factor[U_FLOW]; break;
        default: break;
        }
        rpt_line(p, format_text("         %s %s setting changed to %-.2f", link_type_text(l.type),
                                l.id.data(), setting));
        return;
    }
    uint8_t from = reduced_status(old_status), to = reduced_status(new_status);
    if (from == to) return;
    rpt_line(p, format_text("         %s %s switched from %s to %s", link_type_text(l.type), l.id.data(),
                            status_text(from), status_text(to)));
}

void rpt_hyd_status(Project &p, int trials, float change) {
    const Network &n = p.net;
    std::vector<uint8_t> &prev = p.hyd.prev_status;
    std::string clock = clock_now(p);
    if (trials > 0) {
        if (change > p.opt.accuracy)
            rpt_line(p, format_text("%7s: Unbalanced after %-d trials (flow change = %-.6f)", clock.c_str(),
                                    trials, change));
        else
            rpt_line(p, format_text("%7s: Balanced after %-d trials", clock.c_str(), trials));
    }
    size_t slots = static_cast<size_t>(n.link_count) + static_cast<size_t>(n.tank_count) + 1;
    if (prev.size() >= slots) {
        for (int t = 1; t <= n.tank_count; ++t) {
            const TankRec &tank = n.tanks[static_cast<size_t>(t)];
            int node = n.junction_count + t;
            float inflow = p.state.node_demand[static_cast<size_t>(node)];
            uint8_t state = std::fabs(inflow) < 0.001f ? LS_CLOSED : inflow > 0.0f ? LS_FILLING : LS_EMPTYING;
            uint8_t &slot = prev[static_cast<size_t>(n.link_count + t)];
            if (state == slot) continue;
            if (tank.area > 0.0f) {
                double level = (p.state.node_head[static_cast<size_t>(node)] -
                                n.nodes[static_cast<size_t>(node)].elevation) *
                               p.units.factor[U_HEAD];
                rpt_line(p, format_text("%7s: Tank %s is %s at %-.2f %s", clock.c_str(), node_id(p, node),
                                        status_text(state), level, p.rpt_opt.fields[F_HEAD].units.data()));
            } else {
                rpt_line(p, format_text("%7s: Reservoir %s is %s", clock.c_str(), node_id(p, node),
                                        status_text(state)));
            }
            slot = state;
        }
        if (p.rpt_opt.status_level >= 2 && p.opt.demand_model == DM_PDA) rpt_deficient_junctions(p);
        for (int k = 1; k <= n.link_count; ++k) {
            uint8_t now = p.state.link_status[static_cast<size_t>(k)];
            uint8_t &slot = prev[static_cast<size_t>(k)];
            if (now == slot) continue;
            const LinkRec &l = n.links[static_cast<size_t>(k)];
            if (p.steps.current_time == 0)
                rpt_line(p, format_text("%7s: %s %s %s", clock.c_str(), link_type_text(l.type), l.id.data(),
                                        status_text(now)));
            else
                rpt_line(p, format_text("%7s: %s %s changed from %s to %s", clock.c_str(),
                                        link_type_text(l.type), l.id.data(), status_text(slot),
                                        status_text(now)));
            slot = now;
        }
    }
    rpt_line(p, " ");
}

void rpt_deficient_junctions(Project &p) {
    const Network &n = p.net;
    const std::string clock = clock_now(p);
    const double f = p.units.factor[U_DEMAND];
    const char *units = p.rpt_opt.fields[F_DEMAND].units.data();
    for (int i = 1; i <= n.junction_count; ++i) {
        float deficit = demand_deficit(p, i);
        if (!(deficit > 0.0f)) continue;
        double full = p.hyd.full_demand[static_cast<size_t>(i)];
        // The demand field's decimals, more for a demand too small to show.
        int decimals = std::clamp(p.rpt_opt.fields[F_DEMAND].precision, 0, 6);
        while (decimals < 6 && full * f < 10.0 * std::pow(10.0, -decimals)) ++decimals;
        rpt_line(p, format_text("%7s: Junction %s is deficient: %-.*f of %-.*f %s delivered", clock.c_str(),
                                node_id(p, i), decimals, (full - deficit) * f, decimals, full * f, units));
    }
}

void rpt_ill_conditioned(Project &p, int node) {
    if (p.rpt_opt.messages)
        rpt_line(p, format_text("%7s: System ill-conditioned at node %s", clock_now(p).c_str(), node_id(p, node)));
    rpt_hyd_status(p, 0, 0.0f);
    check_connectivity(p);
}

int check_connectivity(Project &p) {
    const Network &n = p.net;
    if (!adjacency_ready(p)) return 0;
    const SparseState &s = p.sparse;
    size_t nodes = static_cast<size_t>(n.node_count) + 1;

    // Sources: every tank and reservoir, and junctions with a negative demand.
    std::vector<uint8_t> supplied(nodes, 0);
    std::vector<int> list;
    list.reserve(nodes);
    for (int i = 1; i <= n.node_count; ++i) {
        if (!n.is_junction(i) || p.state.node_demand[static_cast<size_t>(i)] < 0.0f) {
            supplied[static_cast<size_t>(i)] = 1;
            list.push_back(i);
        }
    }
    // Breadth first through open links; one-way links only downstream.
    for (size_t head = 0; head < list.size(); ++head) {
        int i = list[head];
        for (int e = s.adj_head[static_cast<size_t>(i)]; e != 0; e = s.adj_pool[static_cast<size_t>(e)].next) {
            const AdjEntry &entry = s.adj_pool[static_cast<size_t>(e)];
            size_t j = static_cast<size_t>(entry.neighbour);
            if (supplied[j]) continue;
            size_t k = static_cast<size_t>(entry.coef);
            if (!is_open(p.state.link_status[k])) continue;
            const LinkRec &l = n.links[k];
            if (one_way(l.type) && l.start_node != i) continue;
            supplied[j] = 1;
            list.push_back(entry.neighbour);
        }
    }

    int count = 0, last = 0;
    std::string clock = clock_now(p);
    for (int i = 1; i <= n.junction_count; ++i) {
        if (supplied[static_cast<size_t>(i)] || p.state.node_demand[static_cast<size_t>(i)] == 0.0f) continue;
        ++count;
        last = i;
        if (count <= 10 && p.rpt_opt.messages)
            rpt_line(p, format_text("WARNING: Node %s disconnected at %s hrs", node_id(p, i), clock.c_str()));
    }
    if (count > 0 && p.rpt_opt.messages) {
        if (count > 10)
            rpt_line(p, format_text("WARNING: %d additional nodes disconnected at %s hrs", count - 10,
                                    clock.c_str()));
        int link = cutting_link(p, last, supplied);
        if (link > 0)
            rpt_line(p, format_text("WARNING: System disconnected because of Link %s", link_id(p, link)));
    }
    return count;
}

}  // namespace aq
