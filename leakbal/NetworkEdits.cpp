/*
 * Edits the demand and pattern tables of the engine's one current project in place.
 * install_day_pattern settles the pattern numbers and set_single_demand then points junctions at
 * one of them, so they run in that order. Base demands are stored in the engine's own units, and
 * flow_factor converts them on the way in and out.
 */
#include "NetworkEdits.h"

#include <algorithm>
#include <new>
#include <vector>

#include "errors.h"
#include "project.h"

namespace leakbal {

// The multipliers add up to 24.2, a mean of about 1.008, so the mean demand over a day stays close
// to the base. The header's extern declaration is what makes this const array visible to other
// files.
const float DAY_PATTERN[24] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.7f, 0.9f, 1.1f,
                               1.3f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.4f, 1.4f,
                               1.3f, 1.2f, 1.1f, 1.0f, 0.9f, 0.8f, 0.6f, 0.5f};

namespace {

// Multiply a stored demand by this to get network flow units; divide to store one.
double flow_factor(const aq::Project &p) { return p.units.factor[aq::U_DEMAND]; }

}  // namespace

// Also returns 0 when no network is open. Negative base demands, which are inflows, lower the sum.
double junction_base_demand(int junction) {
    const aq::Project &p = aq::the_project();
    if (!p.flags.open || !p.net.is_junction(junction)) return 0.0;
    double total = 0.0;
    for (const aq::DemandRec &d : p.net.nodes[static_cast<size_t>(junction)].demands) total += d.base;
    return total * flow_factor(p);
}

int set_single_demand(int junction, float base, int pattern) {
    aq::Project &p = aq::the_project();
    if (!p.flags.open) return aq::ERR_NO_NETWORK;
    if (!p.net.is_junction(junction)) return aq::ERR_UNDEF_NODE;
    // Index 0 is accepted, and the upper bound is the current count, so a new pattern must be
    // installed first.
    if (pattern < 0 || pattern > p.net.pattern_count) return aq::ERR_UNDEF_PATTERN;
    aq::DemandRec d;
    d.base = static_cast<float>(base / flow_factor(p));
    d.pattern = pattern;
    try {
        aq::DemandList &demands = p.net.nodes[static_cast<size_t>(junction)].demands;
        demands.clear();
        demands.push_back(d);
    } catch (const std::bad_alloc &) {
        return aq::ERR_MEMORY;
    }
    return 0;
}

int install_day_pattern(const std::string &id) {
    aq::Project &p = aq::the_project();
    if (!p.flags.open) return aq::ERR_NO_NETWORK;
    aq::Network &n = p.net;
    // The count before any insertion; new_index is sized and filled by it even after pattern_count
    // grows.
    const int count = n.pattern_count;
    int found = 0;
    for (int i = 1; i <= count && static_cast<size_t>(i) < n.patterns.size(); ++i)
        if (aq::id_view(n.patterns[static_cast<size_t>(i)].id) == id) {
            found = i;
            break;
        }

    // new_index[old]: where each old pattern goes. The patterns in front of
    // the one that becomes pattern 1 move up by one.
    std::vector<int> new_index;
    try {
        new_index.resize(static_cast<size_t>(count) + 1);
        for (int i = 0; i <= count; ++i) new_index[static_cast<size_t>(i)] = i;
        // Row 0 must exist, because the code below rotates and inserts from row 1 on.
        if (n.patterns.empty()) {
            n.patterns.resize(1);
            n.patterns[0].id = aq::make_id("0");
            n.patterns[0].factors.assign(1, 1.0f);
        }
        if (n.patterns.size() < static_cast<size_t>(count) + 1) n.patterns.resize(static_cast<size_t>(count) + 1);
        if (found > 1) {
            // With patterns A, B, PDIA, C the found index is 3 and the order becomes PDIA, A, B,
            // C: 1 goes to 2, 2 to 3, 3 to 1, and 4 stays.
            std::rotate(n.patterns.begin() + 1, n.patterns.begin() + found, n.patterns.begin() + found + 1);
            for (int i = 1; i < found; ++i) new_index[static_cast<size_t>(i)] = i + 1;
            new_index[static_cast<size_t>(found)] = 1;
        } else if (found == 0) {
            aq::PatternRec day;
            day.id = aq::make_id(id);
            day.factors.assign(DAY_PATTERN, DAY_PATTERN + 24);
            n.patterns.insert(n.patterns.begin() + 1, std::move(day));
            for (int i = 1; i <= count; ++i) new_index[static_cast<size_t>(i)] = i + 1;
            n.pattern_count = count + 1;
            n.max_patterns = std::max(n.max_patterns, n.pattern_count);
        }
    } catch (const std::bad_alloc &) {
        return aq::ERR_MEMORY;
    }

    // Takes an old index, so each reference must pass through exactly once: a second pass would
    // move 1 to 2 and then to 3. Values outside the old table, negatives included, are left alone.
    auto renumber = [&new_index](int &pattern) {
        if (pattern >= 0 && static_cast<size_t>(pattern) < new_index.size())
            pattern = new_index[static_cast<size_t>(pattern)];
    };
    for (int i = 1; i <= n.node_count; ++i) {
        aq::NodeRec &node = n.nodes[static_cast<size_t>(i)];
        for (aq::DemandRec &d : node.demands) renumber(d.pattern);
        if (node.source) renumber(node.source->pattern);
    }
    for (int t = 1; t <= n.tank_count; ++t) renumber(n.tanks[static_cast<size_t>(t)].pattern);
    for (int i = 1; i <= n.pump_count; ++i) {
        renumber(n.pumps[static_cast<size_t>(i)].speed_pattern);
        renumber(n.pumps[static_cast<size_t>(i)].price_pattern);
    }
    renumber(p.opt.price_pattern);
    // The file's default pattern stays the default: a demand written without
    // a pattern is read back on the pattern it had.
    renumber(p.opt.default_pattern);
    return 0;
}

}  // namespace leakbal
