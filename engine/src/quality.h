// The second pass of a run: it replays the saved hydraulic steps in time
// order, writes one block of results per reporting period to the results
// file, and (when a quality analysis is asked for) moves a constituent
// through the network between the hydraulic times: a chemical that reacts in
// the bulk water, at the pipe walls and in the tanks, the age of the water,
// or the share of water coming from a trace node.
//
// Each pipe holds a chain of contiguous water segments, oldest (downstream)
// first. Every quality step the segments react; then the nodes are taken in
// flow order: each takes in the water its links deliver, mixes it (a tank
// by its mixing model), adds its source's mass, and sends the mixture into
// the upstream ends of its outgoing links, so that water can cross several
// short links in one step (quality_transport.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "results_file.h"

namespace aq {

struct Project;

// A parcel of water in a pipe or a tank. `upstream` is the neighbouring
// segment towards the newer water (in a last-in first-out tank: the segment
// below), 0 for none.
struct Segment {
    float volume;     // ft3
    float quality;    // internal quality units
    int32_t upstream;
};
static_assert(sizeof(Segment) == 12, "segments are packed into 12 bytes");

// The segments of a run, handed out from blocks that never move (a
// segment's index stays valid while new blocks are added). Freed segments go
// to a free list and are taken again before any new one. Index 0 is "none".
// Reset makes every segment free again and keeps the blocks for the next
// run; release returns them.
class SegmentPool {
public:
    // A new segment, or 0 when no memory can be had.
    int32_t take(float volume, float quality);
    void give(int32_t s);
    void reset();
    void release();

    Segment &operator[](int32_t s) { return blocks_[static_cast<size_t>(s) >> BLOCK_BITS][s & BLOCK_MASK]; }
    const Segment &operator[](int32_t s) const {
        return blocks_[static_cast<size_t>(s) >> BLOCK_BITS][s & BLOCK_MASK];
    }

    int64_t in_use() const { return in_use_; }
    // Most segments in use at once since the pool was created.
    int64_t peak() const { return peak_; }

private:
    static constexpr int BLOCK_BITS = 12;  // 4096 segments, 48 kB per block
    static constexpr int32_t BLOCK_SIZE = int32_t{1} << BLOCK_BITS;
    static constexpr int32_t BLOCK_MASK = BLOCK_SIZE - 1;

    std::vector<std::unique_ptr<Segment[]>> blocks_;
    int64_t next_ = 1;     // next never-used index (0 is "none")
    int32_t free_ = 0;     // head of the free list
    int64_t in_use_ = 0;
    int64_t peak_ = 0;
};

// State of the quality pass.
struct QualState {
    int32_t quality_time = 0;      // quality clock
    int32_t hyd_time = 0;          // time of the next hydraulic record to load
    int32_t next_report_time = 0;  // next reporting time of the pass
    bool hyd_ended = false;        // the last hydraulic record has been loaded

    // Segment chains: per link (from 1) its downstream-most and upstream-most
    // segment; per tank, slot link count + tank index (see the mixing
    // models). flow_dir is '+' when a link's chain is ordered for flow from
    // its start node to its end node, '-' otherwise.
    SegmentPool pool;
    std::vector<int32_t> first_seg, last_seg;
    std::vector<char> flow_dir;

    // Volume and mass reaching each node during the current quality step.
    std::vector<double> vol_in, mass_in;
    // Quality a node's source adds to the water leaving it in the step
    // (before the sources: the mean quality of the segment ends at the node).
    std::vector<float> source_incr;
    // The links at each node: node_links[node_link_start[i] ..
    // node_link_start[i + 1] - 1] (built when the pass opens).
    std::vector<int32_t> node_link_start, node_links;
    // Flow order of the nodes for the current flows: every node comes after
    // the nodes that send it water (where the flows form no loop), so that
    // one quality step carries water through as many short links as it
    // passes in that time. For the node at position n, its links with flow
    // into it are route_in[route_in_start[n] .. route_in_start[n + 1] - 1],
    // those with flow out of it likewise in route_out.
    // Nodes on a loop of flows form one block of the order: block b is
    // node_order[block_start[b] .. block_start[b + 1] - 1]. Every other node
    // is a block of its own. node_position is each node's place in the order.
    std::vector<int32_t> node_order, block_start, node_position;
    std::vector<int32_t> route_in_start, route_in, route_out_start, route_out;
    std::vector<char> node_has_source;  // per node, made with the order
    // The link flows the order was made for; the order is made again when
    // they change or a chain is turned.
    std::vector<float> order_flow;
    bool order_stale = true;
    // The transport's arrays are sized (only while a pass with a quality
    // analysis is open).
    bool transport_sized = false;
    // Effective wall reaction coefficient of each link for the current
    // hydraulic period.
    std::vector<float> wall_coef;
    // First-order decay of each link over one quality step of decay_dt
    // seconds: the factor exp(k dt) and the mean concentration over the step
    // as a share of the first (decay_dt -1: to be made again).
    std::vector<double> decay_factor, decay_mean;
    int32_t decay_dt = -1;
    // Average reaction rate of each link over the last step (per day).
    std::vector<float> link_react_rate;

    float bulk_factor = 1.0f, tank_factor = 1.0f;  // unit factors of the reaction orders
    float schmidt = 0.0f;       // viscosity / diffusivity, 0 without diffusivity
    bool react_flag = false;    // reactions (or ageing) are computed
    bool out_of_memory = false; // a segment could not be had
    int32_t piece_time = 0;     // start of the quality step being computed

    // Reacted and added mass since the report start (quality units x ft3).
    double mass_bulk = 0.0, mass_wall = 0.0, mass_tank = 0.0, mass_source = 0.0;
    // Mass that left the network since the report start: with the demands
    // of the junctions and into reservoirs.
    double mass_outflow = 0.0;

    OutFile out;  // the results file writer; outlives the pass for the report
};

// Opens the pass; with a quality analysis, sizes the transport's arrays.
// Returns 0 or 101.
int qual_open(Project &p);
// Resets the clocks, node and tank qualities, reaction factors, segments and
// totals and rewinds the hydraulics file to its first record: 0, 101 or 307.
int qual_init(Project &p);
// At a hydraulic time, loads the next hydraulic record (and writes a result
// period when it is a reporting time): 0, 101, 307 or 308.
int qual_run(Project &p, int32_t &time);
// Moves to the next hydraulic time; a step of 0 ends the pass and finishes
// the results file when results are saved: 0, 101, 307 or 308.
int qual_next(Project &p, int32_t &step);
// Moves by one quality time step at most: 0, 101, 307 or 308.
int qual_step(Project &p, int32_t &time_left);
void qual_close(Project &p);

// Volume-weighted average quality of a link (0 without a quality analysis).
float link_avg_quality(const Project &p, int link);
// Reaction rate of a link over the last step (0 without reactions).
float link_reaction_rate(const Project &p, int link);

// Mass held by the water of the network: every link's segments and every
// tank's contents (quality units x ft3).
double stored_mass(const Project &p);

}  // namespace aq
