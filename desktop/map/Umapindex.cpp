/*
 * Finds the nodes and links near a world rectangle, and the links of a node, from arrays prepared
 * in one call. Build numbers the nodes, lists their links, lays a grid over them and enters
 * objects in its cells; both tables are filled by counting first and placing second. Query gathers
 * the cells a rectangle meets plus the entries kept apart, drops repeats and sorts the rest for
 * painting. NodeMoved and LinkMoved leave the grid as built and record new boxes through SetExtra,
 * so Build must come first.
 */
#include "Umapindex.h"

#include "Uglobals.h"

#include <algorithm>
#include <cmath>

namespace {

// Links whose box spans more cells than this are kept apart and tested by
// their box on every query.
constexpr long long MAX_LINK_CELLS = 64;

// The painting order of the categories: pipes, pumps, valves, junctions,
// reservoirs, tanks.
int PaintRank(int category) { return category >= ocPipe ? category - ocPipe : category + 3; }

}  // namespace

void TMapIndex::Clear()
{
    *this = TMapIndex();
}

// Compares list sizes only, so moved objects still match. built_ is tested first because counts_
// is empty until Build.
bool TMapIndex::Matches(const TNetwork& net) const
{
    if (!built_) return false;
    for (int c = ocJunction; c <= ocLabel; ++c)
        if (counts_[c] != net.Count(c)) return false;
    return true;
}

// Fails, with the outputs unset, when an end is missing or has no coordinates, so callers must
// test the result before using the box. Ends (0, 0) and (10, 5) with a vertex at (4, 9) give 0, 0,
// 10, 9.
bool TMapIndex::LinkBox(const TLink& link, double& x0, double& y0, double& x1, double& y1) const
{
    if (!link.FromNode || !link.ToNode || !link.FromNode->HasCoords() || !link.ToNode->HasCoords())
        return false;
    x0 = x1 = link.FromNode->X;
    y0 = y1 = link.FromNode->Y;
    auto add = [&](double x, double y) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    };
    add(link.ToNode->X, link.ToNode->Y);
    for (const TMapVertex* v = link.Vertices; v; v = v->Next) add(v->X, v->Y);
    return true;
}

void TMapIndex::CellRange(double x0, double y0, double x1, double y1, int& c0, int& r0, int& c1,
                          int& r1) const
{
    // A point that is no number (a view without a scale yet) counts as the
    // first cell rather than an undefined conversion.
    auto column = [&](double x) {
        // Clamping before the cast keeps far points in the border cells: with an origin of 0, a
        // cell width of 10 and 5 columns, 27 falls in column 2, -3 in 0 and 50, the right edge
        // itself, in 4.
        const double c = std::floor((x - gridX0_) / cellW_);
        return std::isnan(c) ? 0 : static_cast<int>(std::clamp(c, 0.0, double(columns_ - 1)));
    };
    auto row = [&](double y) {
        const double r = std::floor((y - gridY0_) / cellH_);
        return std::isnan(r) ? 0 : static_cast<int>(std::clamp(r, 0.0, double(rows_ - 1)));
    };
    c0 = column(x0);
    c1 = column(x1);
    r0 = row(y0);
    r1 = row(y1);
}

void TMapIndex::Build(const TNetwork& net)
{
    Clear();
    counts_.resize(ocLabel + 1);
    for (int c = ocJunction; c <= ocLabel; ++c) counts_[c] = net.Count(c);
    for (int c = ocJunction; c <= ocValve; ++c) seen_[c].assign(counts_[c], 0);

    // Node numbers and the world bounds of the nodes.
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool any = false;
    int nodes = 0;
    for (int c = ocJunction; c <= ocTank; ++c) nodes += counts_[c];
    nodeNumber_.reserve(nodes);
    nodeRef_.reserve(nodes);
    for (int c = ocJunction; c <= ocTank; ++c)
        for (int i = 0; i < counts_[c]; ++i) {
            const TNode* node = net.NodeAt(c, i);
            nodeNumber_.emplace(node, static_cast<int>(nodeRef_.size()));
            nodeRef_.emplace_back(c, i);
            // A node without coordinates is numbered all the same, because links attach to it; it
            // just stays out of the bounds and the grid.
            if (!node->HasCoords()) continue;
            if (!any) {
                minX = maxX = node->X;
                minY = maxY = node->Y;
                any = true;
            }
            minX = std::min(minX, double(node->X));
            maxX = std::max(maxX, double(node->X));
            minY = std::min(minY, double(node->Y));
            maxY = std::max(maxY, double(node->Y));
        }

    // Attached links.
    auto numberOf = [&](const TNode* node) {
        const auto it = node ? nodeNumber_.find(node) : nodeNumber_.end();
        return it == nodeNumber_.end() ? -1 : it->second;
    };
    // Counts go one place up so that the running sum turns them into starts: nodes with 1, 2 and 1
    // links give 0, 1, 2, 1 and then 0, 1, 3, 4, and the second node's links lie at 1 and 2.
    adjacencyStart_.assign(nodes + 1, 0);
    int links = 0;
    for (int c = ocPipe; c <= ocValve; ++c) {
        links += counts_[c];
        for (int i = 0; i < counts_[c]; ++i) {
            const TLink* link = net.LinkAt(c, i);
            const int a = numberOf(link->FromNode), b = numberOf(link->ToNode);
            if (a >= 0) ++adjacencyStart_[a + 1];
            // A link from a node to itself is listed once.
            if (b >= 0 && b != a) ++adjacencyStart_[b + 1];
        }
    }
    for (int n = 0; n < nodes; ++n) adjacencyStart_[n + 1] += adjacencyStart_[n];
    adjacency_.resize(adjacencyStart_[nodes]);
    std::vector<int> fill(adjacencyStart_.begin(), adjacencyStart_.end() - 1);
    for (int c = ocPipe; c <= ocValve; ++c)
        for (int i = 0; i < counts_[c]; ++i) {
            const TLink* link = net.LinkAt(c, i);
            const int a = numberOf(link->FromNode), b = numberOf(link->ToNode);
            if (a >= 0) adjacency_[fill[a]++] = {c, i};
            if (b >= 0 && b != a) adjacency_[fill[b]++] = {c, i};
        }

    // The grid: about two objects per cell.
    const double spanX = any ? std::max(maxX - minX, 1e-9) : 1.0;
    const double spanY = any ? std::max(maxY - minY, 1e-9) : 1.0;
    // 100 nodes and 100 links ask for 100 cells; bounds of 400 by 100 have an aspect of 4, giving
    // 20 columns and 5 rows, so that the cells come out about square.
    const double cells = std::max(1.0, (nodes + links) / 2.0);
    const double aspect = std::clamp(spanX / spanY, 1e-3, 1e3);
    columns_ = static_cast<int>(std::clamp(std::ceil(std::sqrt(cells * aspect)), 1.0, 8192.0));
    rows_ = static_cast<int>(std::clamp(std::ceil(cells / columns_), 1.0, 8192.0));
    gridX0_ = minX;
    gridY0_ = minY;
    cellW_ = spanX / columns_;
    cellH_ = spanY / rows_;
    if (!(cellW_ > 0)) cellW_ = 1;
    if (!(cellH_ > 0)) cellH_ = 1;

    // Two passes: count the entries of each cell, then place them.
    std::vector<int> cellCount(static_cast<size_t>(columns_) * rows_ + 1, 0);
    auto forEachObject = [&](auto&& visit) {
        for (int c = ocPipe; c <= ocValve; ++c)
            for (int i = 0; i < counts_[c]; ++i) {
                double x0, y0, x1, y1;
                if (LinkBox(*net.LinkAt(c, i), x0, y0, x1, y1)) visit(TRef{c, i}, x0, y0, x1, y1);
            }
        for (int c = ocJunction; c <= ocTank; ++c)
            for (int i = 0; i < counts_[c]; ++i) {
                const TNode* node = net.NodeAt(c, i);
                if (node->HasCoords()) visit(TRef{c, i}, node->X, node->Y, node->X, node->Y);
            }
    };
    forEachObject([&](const TRef& ref, double x0, double y0, double x1, double y1) {
        int c0, r0, c1, r1;
        CellRange(x0, y0, x1, y1, c0, r0, c1, r1);
        // A box of 8 by 8 cells still goes into the grid; 9 by 8 is 72 cells and goes to extra_.
        if (static_cast<long long>(c1 - c0 + 1) * (r1 - r0 + 1) > MAX_LINK_CELLS) {
            SetExtra(ref, {x0, y0, x1, y1});
            return;
        }
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) ++cellCount[static_cast<size_t>(r) * columns_ + c + 1];
    });
    for (size_t k = 1; k < cellCount.size(); ++k) cellCount[k] += cellCount[k - 1];
    cellStart_ = cellCount;
    cellItems_.resize(cellStart_.back());
    std::vector<int> next(cellStart_.begin(), cellStart_.end() - 1);
    forEachObject([&](const TRef& ref, double x0, double y0, double x1, double y1) {
        int c0, r0, c1, r1;
        CellRange(x0, y0, x1, y1, c0, r0, c1, r1);
        // The same test as in the first pass: a link skipped there has no room counted here, and
        // placing it would run into the next cell's entries.
        if (static_cast<long long>(c1 - c0 + 1) * (r1 - r0 + 1) > MAX_LINK_CELLS) return;
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                cellItems_[next[static_cast<size_t>(r) * columns_ + c]++] = ref;
    });
    built_ = true;
}

void TMapIndex::AttachedLinks(const TNode* node, std::vector<TRef>& out) const
{
    out.clear();
    const auto it = nodeNumber_.find(node);
    if (it == nodeNumber_.end()) return;
    out.assign(adjacency_.begin() + adjacencyStart_[it->second],
               adjacency_.begin() + adjacencyStart_[it->second + 1]);
}

void TMapIndex::Query(double x0, double y0, double x1, double y1, std::vector<TRef>& out) const
{
    out.clear();
    if (!built_) return;
    // A mark equal to stamp_ means already taken in this query, which saves clearing the marks
    // each time. When the counter wraps to 0, old marks could match again, so they are cleared and
    // counting restarts at 1.
    if (++stamp_ == 0) {
        for (auto& s : seen_) std::fill(s.begin(), s.end(), 0);
        stamp_ = 1;
    }
    auto take = [&](const TRef& ref) {
        unsigned& mark = seen_[ref.first][ref.second];
        if (mark == stamp_) return;
        mark = stamp_;
        out.push_back(ref);
    };
    int c0, r0, c1, r1;
    CellRange(x0, y0, x1, y1, c0, r0, c1, r1);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            const size_t k = static_cast<size_t>(r) * columns_ + c;
            for (int j = cellStart_[k]; j < cellStart_[k + 1]; ++j) take(cellItems_[j]);
        }
    // The boxes kept apart are tested exactly, touching edges included, whereas a cell gives up
    // all it holds, even objects outside the rectangle.
    for (const auto& [ref, box] : extra_)
        if (box[0] <= x1 && x0 <= box[2] && box[1] <= y1 && y0 <= box[3]) take(ref);
    std::sort(out.begin(), out.end(), [](const TRef& a, const TRef& b) {
        const int ra = PaintRank(a.first), rb = PaintRank(b.first);
        return ra != rb ? ra < rb : a.second < b.second;
    });
}

void TMapIndex::SetExtra(const TRef& ref, const std::array<double, 4>& box)
{
    // The category fills the upper 32 bits and the index the lower, so category 3, index 5 becomes
    // 12884901893 and no two objects share a key.
    const long long key = (static_cast<long long>(ref.first) << 32) | static_cast<unsigned>(ref.second);
    const auto [it, added] = extraSlot_.try_emplace(key, extra_.size());
    if (added)
        extra_.push_back({ref, box});
    else
        extra_[it->second].second = box;
}

// The cell entry at the old place stays, so a query there still returns the node; the entry in
// extra_ makes it found at the new place too. The attached links follow because their boxes depend
// on the node.
void TMapIndex::NodeMoved(const TNetwork& net, int category, int index)
{
    if (!built_) return;
    const TNode* node = net.NodeAt(category, index);
    if (node->HasCoords()) SetExtra({category, index}, {node->X, node->Y, node->X, node->Y});
    std::vector<TRef> links;
    AttachedLinks(node, links);
    for (const TRef& ref : links) {
        double x0, y0, x1, y1;
        if (LinkBox(*net.LinkAt(ref.first, ref.second), x0, y0, x1, y1)) SetExtra(ref, {x0, y0, x1, y1});
    }
}

void TMapIndex::LinkMoved(const TNetwork& net, int category, int index)
{
    if (!built_) return;
    double x0, y0, x1, y1;
    if (LinkBox(*net.LinkAt(category, index), x0, y0, x1, y1)) SetExtra({category, index}, {x0, y0, x1, y1});
}
