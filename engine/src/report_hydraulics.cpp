/*
 * Turns solver state into report text: trial lines, status changes, tank filling, short deliveries
 * and junctions that no source reaches. The status report compares current states with the ones
 * kept in prev_status and stores each new one after printing it, so a later call writes only
 * differences. The connectivity check works in stages: it refreshes cached link and demand bytes,
 * repeats the breadth-first trace only if they call for it, recounts the cut-off junctions, and
 * looks for the link to name only when a warning is written. Nodes, links and tanks are numbered
 * from 1, with the tanks after the junctions in node order.
 */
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

// The position of a word is its status code, so the order must follow the LS_ codes. status_text
// checks against LS_EMPTYING, not against the length of this array, so a new code needs a word
// here too.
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

// Indexed by link type code up to LT_GPV, so the order must follow the LT_ codes.
const char *const LINK_TYPE_WORDS[] = {"CV", "Pipe", "Pump", "PRV", "PSV", "PBV", "FCV", "TCV", "GPV"};

// Only the start-to-end direction of these links carries water.
bool one_way(uint8_t type) { return type == LT_CV || type == LT_PRV || type == LT_PSV; }

// Status as the change lines report it: active, open or closed.
uint8_t reduced_status(uint8_t s) {
    // Tested before is_open, so that active keeps its own word whatever is_open answers for it.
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

// The list heads are indexed by node number from 1, hence the extra entry. The connectivity check
// does not walk the network until this holds.
bool adjacency_ready(const Project &p) {
    return p.sparse.adj_head.size() >= static_cast<size_t>(p.net.node_count) + 1;
}

// Depth-first walk from a cut-off junction until a node that is supplied is
// met; returns the link that leads to it, or 0. Only the nodes it reaches
// are visited (and cleared again afterwards).
int cutting_link(const Project &p, int start, const std::vector<uint8_t> &supplied,
                 std::vector<uint8_t> &visited) {
    const SparseState &s = p.sparse;
    // Only newly added entries are set to zero here. The older ones must already be zero, which
    // the loop at the end ensures by clearing each node this call marked, also after the break.
    visited.resize(static_cast<size_t>(p.net.node_count) + 1, 0);
    std::vector<int> seen;
    std::vector<std::pair<int, int>> stack;  // (node, next adjacency entry to look at)
    // Marks a node at the moment it is pushed, so no node enters the stack twice even when loops
    // lead back to it.
    auto visit = [&](int node) {
        visited[static_cast<size_t>(node)] = 1;
        seen.push_back(node);
        stack.emplace_back(node, s.adj_head[static_cast<size_t>(node)]);
    };
    visit(start);
    int link = 0;
    while (!stack.empty()) {
        int entry = stack.back().second;
        // Entry 0 ends an adjacency list: the node has no more neighbours and the walk backs up to
        // the node below it.
        if (entry == 0) {
            stack.pop_back();
            continue;
        }
        const AdjEntry &e = s.adj_pool[static_cast<size_t>(entry)];
        // The position is moved on before visit is called, because visit may reallocate the stack,
        // and the walk must resume here at the next neighbour.
        stack.back().second = e.next;
        size_t j = static_cast<size_t>(e.neighbour);
        // The walk crosses links whatever their status and enters only unsupplied nodes. A
        // supplied neighbour therefore means that the trace could not pass this link: it is
        // closed, or it is one-way towards the supplied side.
        if (supplied[j]) {
            link = e.coef;
            break;
        }
        if (!visited[j]) visit(e.neighbour);
    }
    for (int node : seen) visited[static_cast<size_t>(node)] = 0;
    return link;
}

// Bits of the connectivity check's record of a link.
constexpr uint8_t LINK_OPEN = 1;
constexpr uint8_t LINK_ONE_WAY = 2;  // passed only from its start node to its end node

// What the traversal depends on: the open links and the junctions that
// supply water (negative demand); what the count depends on besides: the
// junctions that draw any. Refreshes the stored copies and tells whether
// the traversal, or only the count, must be made again (1 and 2 bits).
int connectivity_changes(Project &p) {
    const Network &n = p.net;
    HydSolver::Connectivity &c = p.hyd.connectivity;
    const size_t links = static_cast<size_t>(n.link_count) + 1;
    const size_t junctions = static_cast<size_t>(n.junction_count) + 1;
    int changes = 0;
    // The sizes are checked as well as the flag, so a network with other counts starts a fresh
    // record. One-way bits are derived from the link types only in this branch; later passes just
    // carry them along.
    if (!c.known || c.link_open.size() != links || c.demand_kind.size() != junctions ||
        c.supplied.size() != static_cast<size_t>(n.node_count) + 1) {
        c.link_open.assign(links, 0);
        for (size_t k = 1; k < links; ++k)
            if (one_way(n.links[k].type)) c.link_open[k] = LINK_ONE_WAY;
        c.demand_kind.assign(junctions, 0);
        // Both bits, because nothing stored can be reused.
        changes = 3;
    }
    const uint8_t *status = p.state.link_status.data();
    uint8_t *open = c.link_open.data();
    uint8_t differ = 0;
    for (size_t k = 1; k < links; ++k) {
        uint8_t now = is_open(status[k]) ? LINK_OPEN : 0;
        // Differences are gathered with OR so that the loop still refreshes every link. For a
        // one-way link stored as open (3) and now closed, now is 0, (0 ^ 3) & 1 gives 1, and the
        // stored byte becomes 2.
        differ |= static_cast<uint8_t>((now ^ open[k]) & LINK_OPEN);
        open[k] = static_cast<uint8_t>((open[k] & LINK_ONE_WAY) | now);
    }
    if (differ) changes |= 1;
    const float *demand = p.state.node_demand.data();
    uint8_t *kind = c.demand_kind.data();
    uint8_t sources = 0, drawing = 0;
    for (size_t i = 1; i < junctions; ++i) {
        float d = demand[i];
        // 2 supplies water, 1 draws it, 0 does neither.
        uint8_t now = d < 0.0f ? 2 : d == 0.0f ? 0 : 1;
        uint8_t was = kind[i];
        // Only a move into or out of kind 2 alters the starting points of the trace. A junction
        // going from 1 to 0 sets drawing alone, so the result is 2 and the old trace is kept; one
        // going from 0 to 2 sets both, which gives 3.
        sources |= static_cast<uint8_t>((now == 2) != (was == 2));
        drawing |= static_cast<uint8_t>(now != was);
        kind[i] = now;
    }
    if (sources) changes |= 1;
    if (drawing) changes |= 2;
    return changes;
}

// Breadth first from every tank, reservoir and supplying junction through
// open links; one-way links only downstream.
void trace_supplied(const Project &p, HydSolver::Connectivity &c) {
    const Network &n = p.net;
    const SparseState &s = p.sparse;
    const size_t nodes = static_cast<size_t>(n.node_count) + 1;
    std::vector<uint8_t> &supplied = c.supplied;
    supplied.assign(nodes, 0);
    std::vector<int> list;
    list.reserve(nodes);
    for (int i = 1; i <= n.node_count; ++i) {
        if (!n.is_junction(i) || c.demand_kind[static_cast<size_t>(i)] == 2) {
            supplied[static_cast<size_t>(i)] = 1;
            list.push_back(i);
        }
    }
    // The list doubles as the queue: nodes are appended while head moves along it. A node is
    // marked as supplied when it is appended, so it enters once and the loop ends.
    for (size_t head = 0; head < list.size(); ++head) {
        int i = list[head];
        for (int e = s.adj_head[static_cast<size_t>(i)]; e != 0; e = s.adj_pool[static_cast<size_t>(e)].next) {
            const AdjEntry &entry = s.adj_pool[static_cast<size_t>(e)];
            size_t j = static_cast<size_t>(entry.neighbour);
            if (supplied[j]) continue;
            size_t k = static_cast<size_t>(entry.coef);
            const uint8_t link = c.link_open[k];
            if (!(link & LINK_OPEN)) continue;
            if ((link & LINK_ONE_WAY) && n.links[k].start_node != i) continue;
            supplied[j] = 1;
            list.push_back(entry.neighbour);
        }
    }
}

}  // namespace

// A code outside the table gives an empty word rather than a null pointer, so the result can go
// straight into a %s.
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
    // A node that is not a junction has a tank record, and an area of exactly zero marks it as a
    // reservoir.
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
    // Equal statuses are the caller's signal that only the setting changed. The stored value is
    // converted to report units by link type; types without a case are printed as stored.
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
    // rpt_ill_conditioned passes 0 trials to get the status changes without a balance line.
    if (trials > 0) {
        if (change > p.opt.accuracy)
            rpt_line(p, format_text("%7s: Unbalanced after %-d trials (flow change = %-.6f)", clock.c_str(),
                                    trials, change));
        else
            rpt_line(p, format_text("%7s: Balanced after %-d trials", clock.c_str(), trials));
    }
    // Links use slots 1 to link_count and tanks the ones after them; slot 0 is unused. With 100
    // links and 2 tanks, 103 slots are needed and the tanks sit at 101 and 102. If prev is
    // shorter, the change lines are skipped.
    size_t slots = static_cast<size_t>(n.link_count) + static_cast<size_t>(n.tank_count) + 1;
    if (prev.size() >= slots) {
        for (int t = 1; t <= n.tank_count; ++t) {
            const TankRec &tank = n.tanks[static_cast<size_t>(t)];
            int node = n.junction_count + t;
            float inflow = p.state.node_demand[static_cast<size_t>(node)];
            // The demand of a tank node is its net inflow, so a positive value fills it. Anything
            // within 0.001 of zero counts as standing still and is recorded as closed.
            uint8_t state = std::fabs(inflow) < 0.001f ? LS_CLOSED : inflow > 0.0f ? LS_FILLING : LS_EMPTYING;
            uint8_t &slot = prev[static_cast<size_t>(n.link_count + t)];
            if (state == slot) continue;
            if (tank.area > 0.0f) {
                // The level is the head above the tank's elevation, converted from internal units.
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
            // At time zero the line gives the present status alone. Later lines also quote the old
            // one from slot, which is why slot is overwritten last.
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
        // Written as a negated test so that a NaN deficit is skipped as well.
        if (!(deficit > 0.0f)) continue;
        // The loop below adds decimals until the full demand shows two significant digits or six
        // decimals are reached. With precision 2 and a converted demand of 0.03, 0.03 < 0.1 raises
        // it to 3, then 0.03 < 0.01 fails, so 0.030 is printed.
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

// The traversal is made again only when a link opened or closed or the
// set of supplying junctions changed since the last one; the lines are the
// same for the same traversal and the same junctions drawing water.
int check_connectivity(Project &p) {
    const Network &n = p.net;
    // Without adjacency lists there is nothing to walk; the 0 returned then means that no check
    // was made, and the stored result stays as it is.
    if (!adjacency_ready(p)) return 0;
    HydSolver::Connectivity &c = p.hyd.connectivity;
    int changes = connectivity_changes(p);
    // connectivity_changes has already overwritten the stored copies, so the trace and the recount
    // must follow in this same call; the next call would no longer see the difference.
    if (changes & 1) trace_supplied(p, c);
    if (changes) {
        c.named.clear();
        c.count = 0;
        c.last = 0;
        // -1 means not looked for yet, 0 that none was found, and a positive value is the link.
        c.cutting_link = -1;
        for (int i = 1; i <= n.junction_count; ++i) {
            if (c.supplied[static_cast<size_t>(i)] || c.demand_kind[static_cast<size_t>(i)] == 0) continue;
            ++c.count;
            c.last = i;
            // Naming stops at ten while the count goes on: 13 cut-off junctions give ten named
            // lines and one line for 3 additional nodes.
            if (c.named.size() < 10) c.named.push_back(i);
        }
        // Set only once the trace and the count are filled in, since it lets later calls reuse
        // them.
        c.known = true;
    }

    if (c.count > 0 && p.rpt_opt.messages) {
        std::string clock = clock_now(p);
        for (int i : c.named)
            rpt_line(p, format_text("WARNING: Node %s disconnected at %s hrs", node_id(p, i), clock.c_str()));
        if (c.count > 10)
            rpt_line(p, format_text("WARNING: %d additional nodes disconnected at %s hrs", c.count - 10,
                                    clock.c_str()));
        // The search starts from the last junction counted and its result is kept, so repeating
        // the warnings for an unchanged network costs no second walk.
        if (c.cutting_link < 0) c.cutting_link = cutting_link(p, c.last, c.supplied, c.visited);
        if (c.cutting_link > 0)
            rpt_line(p, format_text("WARNING: System disconnected because of Link %s", link_id(p, c.cutting_link)));
    }
    return c.count;
}

}  // namespace aq
