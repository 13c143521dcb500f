// Umapindex: where the map finds objects without walking the network.
//
// TMapIndex is built from ProjectNet on demand by the map: a uniform grid over
// the world bounds of the nodes, each cell listing the nodes in it and the
// links whose bounding box meets it, and the links attached to each node.
// Partial repaints ask the grid for the objects near a rectangle and the
// neighbourhood of a node asks for its links; both cost in proportion to what
// they find, not to the network's size. The index does not follow edits by
// itself: the map forgets it (TMap::InvalidateIndex) after objects are added
// or deleted, and enters a moved node again (NodeMoved). A query may return
// objects that have moved away since; callers test the real bounds.
#ifndef UMAPINDEX_H
#define UMAPINDEX_H

#include <array>
#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

class TNetwork;
class TNode;
class TLink;

class TMapIndex {
public:
    // A category and an index in its list.
    using TRef = std::pair<int, int>;

    void Build(const TNetwork& net);
    // False until built, and after the network's list sizes changed.
    bool Matches(const TNetwork& net) const;
    void Clear();

    // The links attached to the node.
    void AttachedLinks(const TNode* node, std::vector<TRef>& out) const;
    // Nodes and links whose world bounds may meet the world rectangle, each
    // once, links first (pipes, pumps, valves) then nodes (junctions,
    // reservoirs, tanks), each in list order: the painting order.
    void Query(double x0, double y0, double x1, double y1, std::vector<TRef>& out) const;
    // Enters a node and its links again after the node moved.
    void NodeMoved(const TNetwork& net, int category, int index);
    // Enters a link again after its vertices changed.
    void LinkMoved(const TNetwork& net, int category, int index);

private:
    void CellRange(double x0, double y0, double x1, double y1, int& c0, int& r0, int& c1,
                   int& r1) const;
    bool LinkBox(const TLink& link, double& x0, double& y0, double& x1, double& y1) const;

    bool built_ = false;
    std::vector<int> counts_;  // list sizes of categories 0..6 when built

    // Node number (over junctions, reservoirs, tanks) of each node.
    std::unordered_map<const TNode*, int> nodeNumber_;
    std::vector<TRef> nodeRef_;
    // Attached links of node number n: adjacency_[adjacencyStart_[n] ..
    // adjacencyStart_[n + 1]).
    std::vector<int> adjacencyStart_;
    std::vector<TRef> adjacency_;

    // The grid: cell (c, r) holds cellItems_[cellStart_[k] .. cellStart_[k+1])
    // with k = r * columns_ + c.
    double gridX0_ = 0, gridY0_ = 0, cellW_ = 1, cellH_ = 1;
    int columns_ = 1, rows_ = 1;
    std::vector<int> cellStart_;
    std::vector<TRef> cellItems_;
    // Objects entered again after moves, and objects outside the grid; an
    // object moved again takes its earlier entry (extraSlot_), so a long
    // drag keeps the list as short as the objects it touched.
    std::vector<std::pair<TRef, std::array<double, 4>>> extra_;
    std::unordered_map<long long, std::size_t> extraSlot_;
    void SetExtra(const TRef& ref, const std::array<double, 4>& box);

    mutable std::vector<unsigned> seen_[6];
    mutable unsigned stamp_ = 0;
};

#endif
