// ChartDlg: the look of a chart, and the "Graph Options" dialog that edits
// it.
//
// TChartLook is everything the dialog shows: panel and background colours,
// the 3-D setting (kept, charts are drawn flat), the title and its font, both
// axes (scale, increment, grid lines, title and font), the legend and the
// style of each series. ReadChartLook takes it from a chart and
// ApplyChartLook puts it back; the graph preferences (TGraphOptions, kept in
// the "[Graph]" section of the settings file) give a new chart its look and,
// through the dialog's "Default" box, take one back. Graphs offer
// "Default"; the calibration and energy reports open the dialog without it.
#ifndef CHARTDLG_H
#define CHARTDLG_H

#include "Uinifile.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <array>
#include <vector>

class QAbstractSeries;
class QChart;
class QWidget;

// Grid line styles of an axis, and series line and point styles, as the
// preferences number them.
enum TGridStyle : int { gsNone = 0, gsSolid = 1, gsDotted = 2 };

struct TChartAxisLook {
    QString Title;
    QFont TitleFont;
    bool AutoScale = true;
    double Minimum = 0.0, Maximum = 1.0, Increment = 0.0;  // increment 0: automatic
    int GridStyle = gsDotted;
};

struct TChartSeriesLook {
    QString Title;
    bool IsPie = false;
    int LineStyle = 0;  // 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot
    QColor LineColor = Qt::red;
    int LineWidth = 2;
    bool PointVisible = false;
    int PointStyle = 0;  // 0 square, 1 circle, 2 triangle, 3 down triangle, 4 cross,
                         // 5 diagonal cross, 6 star, 7 diamond, 8 small dot
    QColor PointColor = Qt::red;
    int PointSize = 3;
};

struct TChartLook {
    QColor PanelColor;
    QColor BackColor = Qt::white;
    bool View3D = false;
    int Percent3D = 25;
    QString Title;
    QFont TitleFont;
    QColor TitleColor = Qt::blue;
    std::array<TChartAxisLook, 2> Axes;  // horizontal, vertical
    int LegendPosition = 1;  // 0 left, 1 right, 2 top, 3 bottom
    QColor LegendColor = Qt::white;
    bool LegendFramed = true;
    bool LegendVisible = false;
    int LegendWidth = 60;
    std::vector<TChartSeriesLook> Series;
};

// The look of a chart as it stands (the 3-D setting is read from the
// chart's "view3D" and "percent3D" properties, where ApplyChartLook keeps
// it).
TChartLook ReadChartLook(QChart& chart);
void ApplyChartLook(QChart& chart, const TChartLook& look);

// The preferences' part of a look: colours, 3-D, fonts, grids, legend and
// the styles of series slots 0..5 (a chart's i-th line series takes slot i,
// its point series slot 5).
void LookFromGraphOptions(const TGraphOptions& options, TChartLook& look);
void StoreLookInGraphOptions(const TChartLook& look, TGraphOptions& options);
// The preferences' style of a series slot.
TChartSeriesLook SeriesLookOfSlot(const TGraphOptions& options, int slot);

// A series that carries its preferences slot stores its style there when
// "Default" is checked.
void SetSeriesSlot(QAbstractSeries& series, int slot);
// Every axis that scales itself takes the range of its series' points.
void FitChartAxes(QChart& chart);

// Runs "Graph Options" on the chart (named "graph-options" to scripts); on
// OK the chart takes the edited look, and, when the dialog offers "Default"
// and it is checked, so do the graph preferences. True on OK.
bool EditChartOptions(QChart& chart, bool offerDefault, QWidget* parent = nullptr);

#endif
