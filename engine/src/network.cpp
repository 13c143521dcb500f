/*
 * Holds the one process-wide project and manages its network tables from sizing to release.
 * alloc_network sizes the tables from the maxima and empties both ID lookups, so it has to run
 * before rows are filled and their IDs registered with add_node_id or add_link_id. The lookups are
 * given row indices and a callback that reads each ID from its row. free_project closes the files
 * and returns the project to its initial state.
 */
#include <atomic>
#include <cstring>
#include <functional>
#include <new>

#include "input_frame.h"
#include "project.h"
#include "rules.h"

namespace aq {

Project &the_project() {
    static Project project;
    return project;
}

namespace {
// The first 15 characters of a text, up to an embedded NUL, as any C text
// would end there.
std::string_view cut_id(std::string_view text) {
    size_t n = std::min(text.size(), static_cast<size_t>(ID_MAX));
    for (size_t i = 0; i < n; ++i) {
        if (text[i] == '\0') {
            n = i;
            break;
        }
    }
    return text.substr(0, n);
}
}  // namespace

Id make_id(std::string_view text) {
    Id id{};
    const std::string_view cut = cut_id(text);
    // The zero fill above supplies the terminating NUL that id_view depends on. An empty view may
    // have a null data pointer, which memcpy must not be given even for zero bytes.
    if (!cut.empty()) std::memcpy(id.data(), cut.data(), cut.size());
    return id;
}

int find_node(const Project &p, std::string_view id) {
    const auto &nodes = p.net.nodes;
    return p.net.node_index_table.find(cut_id(id), [&](int i) -> const Id & { return nodes[i].id; });
}

int find_link(const Project &p, std::string_view id) {
    const auto &links = p.net.links;
    return p.net.link_index_table.find(cut_id(id), [&](int i) -> const Id & { return links[i].id; });
}

int add_node_id(Project &p, int index) {
    std::string_view id = id_view(p.net.nodes[index].id);
    const auto &nodes = p.net.nodes;
    // The row must already hold its ID. A negative result means memory ran out, 0 that the ID was
    // new, and a positive one that it was already there.
    const int found = p.net.node_index_table.insert_new(id, index, [&](int i) -> const Id & { return nodes[i].id; });
    if (found < 0) return ERR_MEMORY;
    return found == 0 ? 0 : ERR_DUPLICATE_ID;
}

int add_link_id(Project &p, int index) {
    std::string_view id = id_view(p.net.links[index].id);
    const auto &links = p.net.links;
    const int found = p.net.link_index_table.insert_new(id, index, [&](int i) -> const Id & { return links[i].id; });
    if (found < 0) return ERR_MEMORY;
    return found == 0 ? 0 : ERR_DUPLICATE_ID;
}

int alloc_network(Project &p) { return alloc_network(p, nullptr); }

int alloc_network(Project &p, InputWorkers *workers) {
    Network &n = p.net;
    State &s = p.state;
    // One extra row because indices start at 1: with max_nodes = 3 there are 4 rows, and 1 to 3
    // are usable.
    const size_t nn = static_cast<size_t>(n.max_nodes) + 1;
    const size_t nl = static_cast<size_t>(n.max_links) + 1;
    // The large tables are filled on several threads when there are helpers:
    // most of their cost is the first touch of their pages.
    std::atomic<bool> failed{false};
    // Catches bad_alloc inside the job, since an exception leaving a thread's function would end
    // the process. The flag is atomic because several jobs may set it at once.
    auto job = [&failed](auto fill) {
        return std::function<void()>([&failed, fill] {
            try {
                fill();
            } catch (const std::bad_alloc &) {
                failed.store(true);
            }
        });
    };
    const std::vector<std::function<void()>> jobs = {
        job([&] { n.nodes.assign(nn, NodeRec{}); }),
        job([&] { n.links.assign(nl, LinkRec{}); }),
        job([&] {
            s.node_head.assign(nn, 0.0);
            s.link_status.assign(nl, 0);
        }),
        job([&] {
            s.node_demand.assign(nn, 0.0f);
            s.node_quality.assign(nn, 0.0f);
        }),
        job([&] {
            s.link_flow.assign(nl, 0.0f);
            s.link_setting.assign(nl, 0.0f);
        }),
        job([&] {
            n.tanks.assign(static_cast<size_t>(n.max_tanks) + 1, TankRec{});
            n.pumps.assign(static_cast<size_t>(n.max_pumps) + 1, PumpRec{});
            n.valves.assign(static_cast<size_t>(n.max_valves) + 1, 0);
            n.controls.assign(static_cast<size_t>(n.max_controls) + 1, ControlRec{});
        }),
    };
    if (workers) {
        workers->run_each(jobs);
    } else {
        for (const auto &j : jobs) j();
    }
    // Some tables may already have their new size here, while lookups and counters are still
    // untouched.
    if (failed.load()) return ERR_MEMORY;
    n.node_index_table.clear();
    n.link_index_table.clear();
    n.node_count = n.junction_count = n.tank_count = 0;
    n.link_count = n.pipe_count = n.pump_count = n.valve_count = 0;
    n.control_count = n.rule_count = 0;
    return 0;
}

namespace {
void close_file(FILE *&f) {
    if (f) std::fclose(f);
    f = nullptr;
}
}  // namespace

void free_project(Project &p) {
    rules_free(p);
    sparse_release(p.sparse);
    // These are raw handles that no destructor closes, so this must precede the assignment that
    // overwrites them.
    close_file(p.files.input);
    close_file(p.files.hydraulics);
    close_file(p.files.results);
    // Standard output belongs to the process, so it is flushed but left open.
    if (p.report.file && !p.report.to_stdout) std::fclose(p.report.file);
    else if (p.report.file) std::fflush(p.report.file);
    p.report.file = nullptr;
    // A fresh project releases every table and resets every state.
    p = Project{};
}

}  // namespace aq
