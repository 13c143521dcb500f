/*
 * Decides whether a pixel hits a link segment or a vertex square, and edits the singly linked
 * vertex list that hangs from a link. The hit tests use whole pixels and change nothing; the list
 * edits use the nodes' own coordinates. Insertion and removal each return a vertex that can be
 * passed back as the active one.
 */
#include "Umapedit.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// Pixel positions are kept within a billion of the origin (the map's
// transform clamps to this as well); the products below then stay well
// inside 64 bits.
constexpr std::int64_t PIXEL_LIMIT = 1000000000;

std::int64_t Clamped(int v)
{
    return std::clamp<std::int64_t>(v, -PIXEL_LIMIT, PIXEL_LIMIT);
}

}  // namespace

bool SegmentHit(const QPoint& a, const QPoint& b, const QPoint& p, int t)
{
    // After clamping, differences reach at most 2e9 and products 4e18, so even the difference of
    // two products, 8e18, fits in a signed 64-bit value.
    const std::int64_t ax = Clamped(a.x()), ay = Clamped(a.y());
    const std::int64_t dx = Clamped(b.x()) - ax, dy = Clamped(b.y()) - ay;
    const std::int64_t px = Clamped(p.x()) - ax, py = Clamped(p.y()) - ay;
    const std::int64_t tol = std::abs(static_cast<std::int64_t>(t));
    const std::int64_t adx = std::abs(dx), ady = std::abs(dy);
    if (adx > 0 && adx > ady) {
        // Signs compared instead of dx * px >= 0: the same test without a
        // product.
        const bool ahead = (dx > 0) == (px >= 0) || px == 0;
        // Scaling the tolerance by adx avoids a division. With A (0,0), B (100,50), P (40,25) and
        // t 5, |50*40 - 100*25| is 500, equal to 100*5, a hit; P (40,26) gives 600 and misses.
        return ahead && std::abs(px) <= adx && std::abs(dy * px - dx * py) <= adx * tol;
    }
    if (ady > 0) {
        // Exact diagonals land here too. The py == 0 term keeps A's own level ahead when dy is
        // negative.
        const bool ahead = (dy > 0) == (py >= 0) || py == 0;
        return ahead && std::abs(py) <= ady && std::abs(dx * py - dy * px) <= ady * tol;
    }
    return false;
}

int NodeHighlightSize(const TMapDisplaySettings& options)
{
    return std::max(5, options.NodeRadius + 1);
}

int LinkHighlightSize(const TMapDisplaySettings& options)
{
    return std::max(5, options.LinkWidth + 1);
}

bool VertexHit(const QPoint& vertex, const QPoint& p, const TMapDisplaySettings& options)
{
    // With LinkWidth 1 the size is 5 and h is 4, so x runs from vertex.x() - 4 to vertex.x() + 3.
    const int h = LinkHighlightSize(options) - 1;
    return p.x() >= vertex.x() - h && p.x() < vertex.x() + h && p.y() >= vertex.y() - h &&
           p.y() < vertex.y() + h;
}

TMapVertex* VertexAt(const TLink& link, int position)
{
    TMapVertex* v = link.Vertices;
    for (int i = 0; v && i < position; ++i) v = v->Next;
    return position < 0 ? nullptr : v;
}

int VertexPosition(const TLink& link, const TMapVertex* vertex)
{
    int i = 0;
    for (const TMapVertex* v = link.Vertices; v; v = v->Next, ++i)
        if (v == vertex) return i;
    return -1;
}

TMapVertex* InsertVertex(TLink& link, TMapVertex* active)
{
    if (!link.FromNode || !link.ToNode) return nullptr;
    if (!active) {
        if (!link.FromNode->HasCoords() || !link.ToNode->HasCoords()) return nullptr;
        auto* v = new TMapVertex{(link.FromNode->X + link.ToNode->X) / 2.0f,
                                 (link.FromNode->Y + link.ToNode->Y) / 2.0f, link.Vertices};
        link.Vertices = v;
        return v;
    }
    float nx, ny;
    if (active->Next) {
        nx = active->Next->X;
        ny = active->Next->Y;
    } else {
        if (!link.ToNode->HasCoords()) return nullptr;
        nx = link.ToNode->X;
        ny = link.ToNode->Y;
    }
    auto* v = new TMapVertex{(active->X + nx) / 2.0f, (active->Y + ny) / 2.0f, active->Next};
    active->Next = v;
    return v;
}

TMapVertex* RemoveVertex(TLink& link, TMapVertex* active)
{
    if (!active) return nullptr;
    TMapVertex* previous = nullptr;
    for (TMapVertex* v = link.Vertices; v; previous = v, v = v->Next) {
        if (v != active) continue;
        if (previous)
            previous->Next = v->Next;
        else
            link.Vertices = v->Next;
        // The active pointer dangles from here on, so the caller must continue with the returned
        // vertex, which is null once the list is empty.
        delete v;
        return previous ? previous : link.Vertices;
    }
    return active;  // not a vertex of this link
}
