/*
 * Builds a bare project from a topology; links move from the topology's base 0 to the project's
 * base 1, so one extra entry leaves slot 0 unused.
 */
#include "support/topology.h"

namespace aq_test {

std::unique_ptr<aq::Project> project_of(const Topology &t) {
    auto p = std::make_unique<aq::Project>();
    p->net.node_count = t.nodes();
    p->net.junction_count = t.junctions;
    p->net.tank_count = t.tanks;
    p->net.link_count = static_cast<int>(t.links.size());
    p->net.links.resize(t.links.size() + 1);
    for (size_t k = 0; k < t.links.size(); ++k) {
        p->net.links[k + 1].start_node = t.links[k].first;
        p->net.links[k + 1].end_node = t.links[k].second;
    }
    return p;
}

}  // namespace aq_test
