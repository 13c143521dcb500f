/*
 * Turns scattered junction values into contour bands or lines in pixels. GatherContourSamples
 * picks the samples, SetContourGridExtent lays out a regular grid, and InterpolateContourGrid
 * fills it; the extent must be set first, because the interpolation uses the grid's size and
 * steps. ContourGridShapes then derives the levels from the legend, splits each cell into two
 * triangles and lets ContourTriangle pass the shapes to a sink. The neighbour search keeps its
 * result in two file-wide arrays, so two interpolations must not run at the same time.
 */
#include "Ucontour.h"

#include "Umap.h"
#include "Uoutput.h"

#include <algorithm>
#include <cmath>

TContourOptions DefaultContourOptions;

// Colours here hold red in the lowest byte and blue in the highest, so Red is 0x0000FF and Blue is
// 0xFF0000.
const std::array<TNamedColor, 16> ContourColorNames = {{
    {"Black", 0x000000},  {"Maroon", 0x000080}, {"Green", 0x008000},   {"Olive", 0x008080},
    {"Navy", 0x800000},   {"Purple", 0x800080}, {"Teal", 0x808000},    {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0x0000FF},    {"Lime", 0x00FF00},    {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00},   {"White", 0xFFFFFF},
}};

int ContourColorIndex(TColor color)
{
    for (std::size_t i = 0; i < ContourColorNames.size(); ++i)
        if (ContourColorNames[i].Color == color)
            return static_cast<int>(i);
    return -1;
}

namespace {

constexpr float FAR_AWAY = 1.0e20f;
// Added to the highest break, this puts the closing level of the open top band above any ordinary
// grid value.
constexpr double TOP_STEP = 1.0e20;

// The neighbour search's scratch list: squared distances and sample
// numbers of the nearest samples found so far, nearest first.
constexpr int NEIGHBOUR_ROOM = 20;
std::array<float, NEIGHBOUR_ROOM> neighbourDistance;
std::array<int, NEIGHBOUR_ROOM> neighbourSample;

// Leaves the count nearest samples in the scratch arrays, sorted by squared distance. count must
// lie between 1 and NEIGHBOUR_ROOM; places that find no sample keep the number -1.
void FindNeighbours(float x, float y, const std::vector<TContourSample>& samples, int count)
{
    for (int i = 0; i < count; ++i) {
        neighbourDistance[static_cast<std::size_t>(i)] = FAR_AWAY;
        neighbourSample[static_cast<std::size_t>(i)] = -1;
    }
    // The distance a sample must beat to enter the list. It stays at FAR_AWAY until the list is
    // full, then shrinks with the worst entry kept.
    float bound = FAR_AWAY;
    for (int k = 0; k < static_cast<int>(samples.size()); ++k) {
        const TContourSample& s = samples[static_cast<std::size_t>(k)];
        const float dx2 = (x - s.X) * (x - s.X);
        // The x part alone often rules a sample out, which saves working out the y part.
        if (dx2 >= bound)
            continue;
        const float d2 = dx2 + (y - s.Y) * (y - s.Y);
        if (d2 >= bound)
            continue;
        int at = 0;
        // With 1, 4, 9 in the list, a new distance of 2 goes to place 1; the list becomes 1, 2, 4
        // and the bound drops to 4.
        while (at < count && neighbourDistance[static_cast<std::size_t>(at)] < d2)
            ++at;
        // Moves entries from the end backwards; going forwards would copy the same entry over all
        // the rest.
        for (int j = count - 1; j > at; --j) {
            neighbourDistance[static_cast<std::size_t>(j)] = neighbourDistance[static_cast<std::size_t>(j - 1)];
            neighbourSample[static_cast<std::size_t>(j)] = neighbourSample[static_cast<std::size_t>(j - 1)];
        }
        neighbourDistance[static_cast<std::size_t>(at)] = d2;
        neighbourSample[static_cast<std::size_t>(at)] = k;
        bound = neighbourDistance[static_cast<std::size_t>(count - 1)];
    }
}

// The point at level t on the edge from u to v.
QPoint EdgePoint(QPoint u, float vu, QPoint v, float vv, double t)
{
    // Equal end values would divide by zero below.
    if (vv == vu)
        return v;
    double f = (t - vu) / (double(vv) - vu);
    // A level above the far end lands on that end, which is how the top band closes at the highest
    // corner. There is no lower limit: callers pass no level below the value at u.
    if (f > 1.0)
        f = 1.0;
    return {u.x() + RoundInt(static_cast<long double>((v.x() - u.x()) * f)),
            u.y() + RoundInt(static_cast<long double>((v.y() - u.y()) * f))};
}

} // namespace

void VisitSamplePositions(int junctionCount, const std::function<bool(int position)>& take)
{
    if (CONTOUR_NEIGHBOURS >= junctionCount)
        return;
    // The stride is chosen so that the first pass crosses the whole network without reaching the
    // sample limit. Later passes start at n / 2, n / 3 and so on, and make up for refused
    // positions: with n = 4 they begin with 4, 8, 12, then 2, 6, 10, then 1, 5, 9.
    const int n = junctionCount / CONTOUR_MAX_SAMPLES + 1;
    int held = 0;
    for (int i = 1; i <= n && held < CONTOUR_MAX_SAMPLES; ++i)
        for (int p = n / i; p < junctionCount && held < CONTOUR_MAX_SAMPLES; p += n)
            if (take(p))
                ++held;
}

// Returns an empty list when the results cannot be read, which InterpolateContourGrid then
// refuses. For a computed variable the whole node column is read once and indexed by each node's
// result slot.
std::vector<TContourSample> GatherContourSamples(int variable, int period)
{
    std::vector<TContourSample> samples;
    const int count = ProjectNet.Count(ocJunction);
    const bool computed = IsResultVariable(1, variable);
    std::vector<float> column;
    if (computed) {
        const int r = NodeResultsVariable(variable, ocJunction);
        if (r < 0 || !ResultsOpen() || period < 0 || period >= Output.PeriodCount)
            return samples;
        column.resize(static_cast<std::size_t>(Output.NodeCount));
        if (!ReadNodeColumn(r, period, column.data()))
            return samples;
    }
    samples.reserve(CONTOUR_MAX_SAMPLES);
    VisitSamplePositions(count, [&](int position) {
        // Positions count from 1, the network's nodes from 0.
        const TNode* node = ProjectNet.NodeAt(ocJunction, position - 1);
        if (!node->HasCoords())
            return false;
        float value = NO_VALUE;
        if (computed) {
            const int z = node->ResultSlot;
            if (z >= 0 && z < static_cast<int>(column.size()))
                value = column[static_cast<std::size_t>(z)];
        } else {
            value = ReadNodeResult(variable, period, ocJunction, position - 1);
        }
        // A refused position does not count towards the sample limit, so another junction can take
        // its place.
        if (value == NO_VALUE || !std::isfinite(value))
            return false;
        samples.push_back({node->X, node->Y, value});
        return true;
    });
    return samples;
}

void SetContourGridExtent(TContourGrid& grid, const TMapExtent& extent)
{
    grid.Cols = CONTOUR_GRID_COLS;
    grid.Rows = CONTOUR_GRID_ROWS;
    grid.MinX = static_cast<float>(extent.MinX);
    grid.MinY = static_cast<float>(extent.MinY);
    // Cols points bound Cols - 1 steps, which puts the last column on MaxX; the rows work the same
    // way.
    grid.StepX = static_cast<float>((extent.MaxX - extent.MinX) / (grid.Cols - 1));
    grid.StepY = static_cast<float>((extent.MaxY - extent.MinY) / (grid.Rows - 1));
}

bool InterpolateContourGrid(const std::vector<TContourSample>& samples, const TMapExtent& extent,
                            TContourGrid& grid)
{
    if (static_cast<int>(samples.size()) < CONTOUR_NEIGHBOURS)
        return false;
    // Both axes are divided by the longer side, so the proportions and the order of the distances
    // stay as they were, while squared distances stay small against FAR_AWAY. An extent without
    // size is left unscaled.
    const float span = static_cast<float>(std::max(extent.MaxY - extent.MinY, extent.MaxX - extent.MinX));
    const float s = span > 0.0f ? 1.0f / span : 1.0f;
    const float minX = static_cast<float>(extent.MinX), minY = static_cast<float>(extent.MinY);
    // Works on a copy, so the caller's samples keep their map coordinates.
    std::vector<TContourSample> unit(samples);
    for (TContourSample& u : unit) {
        u.X = (u.X - minX) * s;
        u.Y = (u.Y - minY) * s;
    }
    const float stepX = grid.StepX * s, stepY = grid.StepY * s;
    for (int row = 1; row <= grid.Rows; ++row) {
        const float y = static_cast<float>(row - 1) * stepY;
        for (int col = 1; col <= grid.Cols; ++col) {
            const float x = static_cast<float>(col - 1) * stepX;
            FindNeighbours(x, y, unit, CONTOUR_NEIGHBOURS);
            float value = unit[static_cast<std::size_t>(neighbourSample[0])].Value;
            // A grid point right on a sample takes that sample's value; its weight would need a
            // division by zero.
            if (neighbourDistance[0] > 0.0f) {
                // Weights 1 / d^4 in double: a sample very near the point
                // must not overflow them.
                double sum = 0.0, weights = 0.0;
                for (int j = 0; j < CONTOUR_NEIGHBOURS; ++j) {
                    const double inverse = 1.0 / neighbourDistance[static_cast<std::size_t>(j)];
                    // The stored distances are already squared, so one more squaring gives the
                    // fourth power. With only two neighbours at squared distances 1 and 4 and
                    // values 10 and 27, the weights are 1 and 1/16 and the result is 11.
                    const double w = inverse * inverse;
                    sum += w * unit[static_cast<std::size_t>(neighbourSample[static_cast<std::size_t>(j)])].Value;
                    weights += w;
                }
                value = static_cast<float>(sum / weights);
            }
            grid.At(col, row) = value;
        }
    }
    return true;
}

// Gives k + 1 intervals for k breaks, and none at all without breaks. Level j of an interval lies
// at Base + j * Step, so the last level of each interval but the top one is the break that ends
// it. Filled bands for breaks 10, 20, 30 get bases 0, 10, 20, 30, the first three with step 10.
TContourLevels ContourLevels(const TLegendScale& legend, int style, int linesPerLevel, float lowestValue)
{
    TContourLevels levels;
    const int k = std::clamp(legend.BreakCount, 0, MAX_BREAKS);
    levels.PerInterval = style == 1 ? std::max(linesPerLevel, 1) : 1;
    const double n = levels.PerInterval;
    auto b = [&legend](int i) { return static_cast<double>(legend.Breaks[static_cast<std::size_t>(i - 1)]); };
    for (int p = 1; p <= k + 1 && k > 0; ++p) {
        double base = 0.0, step = 0.0;
        if (p == 1) {
            if (k == 1) {
                // One break gives no spacing to extend downwards, so the interval starts at zero,
                // or at the lowest grid value if that is negative.
                base = std::min(0.0, static_cast<double>(lowestValue));
            } else {
                base = 2.0 * b(1) - b(2);
                // Breaks 5 and 20 would extend down to -10; with a positive first break the
                // interval starts at 0 instead.
                if (base < 0.0 && b(1) > 0.0)
                    base = 0.0;
            }
            // Keeps the first step from going negative, because ContourTriangle expects levels
            // that do not fall.
            base = std::min(base, b(1));
            step = (b(1) - base) / n;
        } else if (p <= k) {
            base = b(p - 1);
            step = (b(p) - b(p - 1)) / n;
        } else {
            base = b(k);
            // In line style the top levels all repeat the highest break, so that line is sent
            // again in the top colour.
            step = style == 1 ? 0.0 : TOP_STEP;
        }
        levels.Base.push_back(base);
        levels.Step.push_back(step);
    }
    return levels;
}

// Sorts the corners by value and cuts the triangle at each rising level. Point a lies on the edge
// from lowest to highest corner, b on the two edges that pass through the middle one. Corners 12,
// 18, 27 with breaks 10, 20, 30 skip level 10, fill the part up to 20 in colour 1 and the rest in
// colour 2.
void ContourTriangle(const std::array<QPoint, 3>& points, const std::array<float, 3>& values,
                     const TContourLevels& levels, int breakCount, int style, int lineThickness,
                     const TContourSink& sink)
{
    if (breakCount <= 0 || levels.Base.empty()) {
        sink({TContourShape::Fill, 0, 1, {points[0], points[1], points[2]}});
        return;
    }
    int lo = 0, mid = 1, hi = 2;
    if (values[mid] < values[lo])
        std::swap(lo, mid);
    if (values[hi] < values[lo])
        std::swap(lo, hi);
    if (values[hi] < values[mid])
        std::swap(mid, hi);
    const QPoint pl = points[lo], pm = points[mid], ph = points[hi];
    const float vl = values[lo], vm = values[mid], vh = values[hi];
    const bool filled = style != 1;

    bool previous = false, middleEnclosed = false;
    QPoint a0, b0 = pl;
    const int intervals = static_cast<int>(levels.Base.size());
    for (int p = 1; p <= intervals; ++p) {
        const int color = p - 1;
        for (int j = 1; j <= levels.PerInterval; ++j) {
            const double t = levels.Base[p - 1] + j * levels.Step[p - 1];
            // A level below the lowest corner does not touch the triangle; the first one at or
            // above it starts the first band.
            if (t < vl)
                continue;
            const QPoint a = EdgePoint(pl, vl, ph, vh, t);
            const QPoint b = t > vm ? EdgePoint(pm, vm, ph, vh, t) : EdgePoint(pl, vl, pm, vm, t);
            if (filled) {
                TContourShape band{TContourShape::Fill, color, 1, {}};
                // Below the middle corner a band is a triangle at the low end or a strip between
                // two cuts. The points run around the outline in order, so that it does not cross
                // itself.
                if (t <= vm)
                    band.Points = previous ? std::vector<QPoint>{b0, a0, a, b} : std::vector<QPoint>{pl, a, b};
                else if (!middleEnclosed) {
                    band.Points = previous ? std::vector<QPoint>{b0, a0, a, b, pm}
                                           : std::vector<QPoint>{pl, a, b, pm};
                    // The band that passes the middle corner takes it in as an extra point, once
                    // only; later bands are plain strips again.
                    middleEnclosed = true;
                } else {
                    band.Points = {b0, a0, a, b};
                }
                sink(band);
                // The border at the previous cut follows the band, which would otherwise be drawn
                // over it.
                if (previous)
                    sink({TContourShape::Line, -1, 1, {a0, b0}});
            } else if (t <= vh) {
                // Only the level on the break itself gets the chosen thickness; the lines in
                // between are one pixel wide.
                sink({TContourShape::Line, color, j == levels.PerInterval ? lineThickness : 1, {a, b}});
            }
            // This level already reaches the highest corner, so nothing of the triangle is left.
            if (t >= vh)
                return;
            a0 = a;
            b0 = b;
            previous = true;
        }
    }
}

void ContourGridShapes(const TContourGrid& grid, const TLegendScale& legend, const TContourOptions& options,
                       const std::function<QPoint(float x, float y)>& toPixel, const TContourSink& sink)
{
    float lowest = grid.At(1, 1);
    for (int col = 1; col <= grid.Cols; ++col)
        for (int row = 1; row <= grid.Rows; ++row)
            lowest = std::min(lowest, grid.At(col, row));
    const TContourLevels levels = ContourLevels(legend, options.ContourStyle, options.LinesPerLevel, lowest);
    const int breaks = std::clamp(legend.BreakCount, 0, MAX_BREAKS);
    for (int col = 1; col < grid.Cols; ++col)
        for (int row = 1; row < grid.Rows; ++row) {
            const QPoint p00 = toPixel(grid.WorldX(col), grid.WorldY(row));
            const QPoint p01 = toPixel(grid.WorldX(col), grid.WorldY(row + 1));
            const QPoint p11 = toPixel(grid.WorldX(col + 1), grid.WorldY(row + 1));
            const QPoint p10 = toPixel(grid.WorldX(col + 1), grid.WorldY(row));
            // Both triangles share the diagonal from p00 to p11. Edges are cut from their lower to
            // their higher value, so neighbouring triangles get the same pixel and the contours
            // join.
            ContourTriangle({p00, p01, p11}, {grid.At(col, row), grid.At(col, row + 1), grid.At(col + 1, row + 1)},
                            levels, breaks, options.ContourStyle, options.LineThickness, sink);
            ContourTriangle({p00, p10, p11}, {grid.At(col, row), grid.At(col + 1, row), grid.At(col + 1, row + 1)},
                            levels, breaks, options.ContourStyle, options.LineThickness, sink);
        }
}

QString ContourDataText(const QString& caption, const QString& variableCaption, const TContourGrid& grid)
{
    QString text = ProjectNet.Options.Title + '\n' + caption + "\n \nX \tY \t" + variableCaption + '\n';
    // Grid values are single precision, so 15 digits also show their rounding: 0.1 comes out as
    // 0.100000001490116.
    auto number = [](float v) { return QString::number(static_cast<double>(v), 'g', 15); };
    for (int col = 1; col <= grid.Cols; ++col)
        for (int row = 1; row <= grid.Rows; ++row)
            text += number(grid.WorldX(col)) + '\t' + number(grid.WorldY(row)) + '\t' + number(grid.At(col, row)) + '\n';
    return text;
}
