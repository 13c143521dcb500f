// Networks given only by their topology, for the tests of the sparse solver.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "project.h"

namespace aq_test {

// Junctions 1 .. junctions, then tanks; links[k - 1] joins
// links[k - 1].first to links[k - 1].second.
struct Topology {
    int junctions = 0;
    int tanks = 0;
    std::vector<std::pair<int, int>> links;
    int nodes() const { return junctions + tanks; }
};

// A project holding just those nodes and links (no coordinates, no data).
std::unique_ptr<aq::Project> project_of(const Topology &t);

}  // namespace aq_test
