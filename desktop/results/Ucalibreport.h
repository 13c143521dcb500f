// Ucalibreport: the figures of a calibration report, without a window.
//
// A calibration data file (Dcalib1) lists measured values of one variable by
// location and elapsed time. The report compares them with the computed
// values of the last run: per location group the number of observations,
// the means, the mean absolute and the root-mean-square error, the same over
// all of them, and the correlation between the groups' means. What comes
// out is what the report window shows: the statistics lines, one point
// series per selected location (observed, computed) and the bars of the
// means. The computed values come in through a callback, so the figures can
// be checked against hand-made results.
#ifndef UCALIBREPORT_H
#define UCALIBREPORT_H

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// Reporting periods of the results: period k ends at ReportStart + k *
// ReportStep seconds.
struct TCalibPeriods {
    int PeriodCount = 0;
    int ReportStart = 0;
    int ReportStep = 0;
    int Duration = 0;
};

// Reads the computed values of a location at every period into `values`
// (PeriodCount entries); false when the location is not in the network or
// has no results.
using TCalibHistoryReader = std::function<bool(const QString& id, float* values)>;

struct TCalibPoint {
    double Observed = 0;
    double Computed = 0;
};

// The observations of one selected location group on the correlation plot.
struct TCalibSeries {
    QString Location;
    unsigned Color = 0;  // 0xRRGGBB
    std::vector<TCalibPoint> Points;
};

// One pair of bars of the mean comparisons.
struct TCalibBar {
    QString Location;
    double Computed = 0;
    double Observed = 0;
};

struct TCalibReportFigures {
    QStringList Lines;  // the "Statistics" page
    std::vector<TCalibSeries> Series;
    std::vector<TCalibBar> Bars;
    // The line of perfect agreement from (Low, Low) to (High, High), drawn
    // only when some point exists.
    bool HasAgreementLine = false;
    double Low = 0;
    double High = 0;
};

// The 15 colours the locations' series take in turn.
extern const unsigned CalibSeriesColors[15];

// The five heading lines for the variable's name.
QStringList CalibReportHeading(const QString& name);

// The whole report. `lines` are the calibration file's lines (empty when it
// could not be read), `sites` the variable's location list ("ID=1"
// selected). `magnitudes` compares by absolute values (link flows).
// Without results pass an empty reader: the heading alone comes back.
TCalibReportFigures BuildCalibReport(const QString& name, const QStringList& lines,
                                     const QStringList& sites, const TCalibPeriods& periods,
                                     const TCalibHistoryReader& history, bool magnitudes);

// The computed value at `hours` by linear interpolation between reporting
// periods; false when the time has no following period (or lies outside the
// run). A single-period run has one value for every time.
bool InterpolateCalibValue(const TCalibPeriods& periods, const float* values, double hours,
                           double& computed);

// The "Data (Text)" copy of the two chart pages, after the project title.
QStringList CalibCorrelationText(const TCalibReportFigures& figures, const QString& name);
QStringList CalibMeansText(const TCalibReportFigures& figures, const QString& name);

#endif
