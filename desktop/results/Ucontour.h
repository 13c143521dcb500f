// Ucontour: the contour plot's computation, headless.
//
// A contour plot samples at most 200 junctions with coordinates and a value
// (spread over the junction list by a stride), interpolates them onto a
// 20 x 20 grid over the map extent by inverse distance weighting of the six
// nearest samples, and contours the grid triangle by triangle into filled
// colour bands or coloured lines at the legend's breaks. Each step is a
// function of plain data here; the plot window only paints the polygons and
// lines that the contouring emits. The neighbour search keeps its scratch
// list in this unit, so one interpolation runs at a time (the user-interface
// thread's).
#ifndef UCONTOUR_H
#define UCONTOUR_H

#include "Uglobals.h"

#include <QPoint>
#include <QString>

#include <array>
#include <functional>
#include <vector>

// The look of one plot; DefaultContourOptions is what a new plot starts
// with (kept in memory only, for the run of the program).
struct TContourOptions {
    int ContourStyle = 0;  // 0 filled bands, 1 lines
    TColor NetworkForeColor = 0x000000;
    TColor PlotBackColor = 0xFFFFFF;
    int NetworkLinkSize = 2;   // 1..5
    int LineThickness = 1;     // 1..10
    int LinesPerLevel = 1;     // 1..10
};
extern TContourOptions DefaultContourOptions;

// The sixteen colours the options dialog offers, in its order.
struct TNamedColor {
    const char* Name;
    TColor Color;
};
extern const std::array<TNamedColor, 16> ContourColorNames;
// The position of a colour among them, -1 for another one.
int ContourColorIndex(TColor color);

constexpr int CONTOUR_GRID_COLS = 20;
constexpr int CONTOUR_GRID_ROWS = 20;
constexpr int CONTOUR_GRID_ROOM = 50;
constexpr int CONTOUR_NEIGHBOURS = 6;
constexpr int CONTOUR_MAX_SAMPLES = 200;

struct TContourSample {
    float X = 0.0f, Y = 0.0f, Value = 0.0f;
};

// The junction positions (1-based) that sampling visits, in order, for J
// junctions: with the stride n = J div 200 + 1, pass i = 1..n runs from
// n div i upward in steps of n while below J; `take` says whether the
// junction at a position gave a sample, and visiting stops at 200 samples.
// Nothing is visited when J is at most the neighbour count.
void VisitSamplePositions(int junctionCount, const std::function<bool(int position)>& take);

// The samples of a node variable at a period: junctions with both
// coordinates and a value.
std::vector<TContourSample> GatherContourSamples(int variable, int period);

// The grid: values [col][row], 1-based as the plot numbers them, and where
// it lies. Steps are single precision, as the plot stores them.
struct TContourGrid {
    int Cols = CONTOUR_GRID_COLS;
    int Rows = CONTOUR_GRID_ROWS;
    float MinX = 0.0f, MinY = 0.0f;
    float StepX = 0.0f, StepY = 0.0f;
    std::array<float, CONTOUR_GRID_ROOM * CONTOUR_GRID_ROOM> Values{};

    float& At(int col, int row) { return Values[static_cast<std::size_t>((col - 1) * CONTOUR_GRID_ROOM + row - 1)]; }
    float At(int col, int row) const { return Values[static_cast<std::size_t>((col - 1) * CONTOUR_GRID_ROOM + row - 1)]; }
    float WorldX(int col) const { return MinX + static_cast<float>(col - 1) * StepX; }
    float WorldY(int row) const { return MinY + static_cast<float>(row - 1) * StepY; }
};

// Sets the grid's place and steps from an extent.
void SetContourGridExtent(TContourGrid& grid, const TMapExtent& extent);
// Interpolates the samples (in world units; they are normalised here) onto
// the grid. False, grid untouched, with fewer samples than the neighbour
// count.
bool InterpolateContourGrid(const std::vector<TContourSample>& samples, const TMapExtent& extent,
                            TContourGrid& grid);

// What contouring draws: a filled polygon in a class colour, or a line.
struct TContourShape {
    enum Kind { Fill, Line } ShapeKind = Fill;
    int ColorIndex = 0;  // into the plot's five colours; -1 black
    int Width = 1;       // lines
    std::vector<QPoint> Points;
};
using TContourSink = std::function<void(const TContourShape&)>;

// The levels of a legend: interval p (1 .. BreakCount + 1) has its base and
// step. The first interval's base is 2 b1 - b2, raised to 0 when it is
// negative while b1 is positive; with one break it is the lesser of 0 and
// the lowest grid value (never above b1). The last interval steps 1e20 in
// filled style and 0 in line style.
struct TContourLevels {
    std::vector<double> Base, Step;  // index p - 1
    int PerInterval = 1;
};
TContourLevels ContourLevels(const TLegendScale& legend, int style, int linesPerLevel, float lowestValue);

// One triangle: corners in pixels and their values. With no breaks the
// triangle is filled in colour 0 and has no lines.
void ContourTriangle(const std::array<QPoint, 3>& points, const std::array<float, 3>& values,
                     const TContourLevels& levels, int breakCount, int style, int lineThickness,
                     const TContourSink& sink);

// The whole grid: two triangles per cell, columns outside and rows inside,
// world points turned into pixels by `toPixel`.
void ContourGridShapes(const TContourGrid& grid, const TLegendScale& legend, const TContourOptions& options,
                       const std::function<QPoint(float x, float y)>& toPixel, const TContourSink& sink);

// "Data (Text)" of a plot: title, caption, a blank line, the header and
// every grid point column by column, numbers in up to 15 significant digits.
QString ContourDataText(const QString& caption, const QString& variableCaption, const TContourGrid& grid);

#endif
