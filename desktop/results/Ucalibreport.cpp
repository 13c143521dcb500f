/*
 * Compares measured values with the computed ones and turns them into report lines, plot points
 * and bars of means. BuildCalibReport makes one pass over the data lines, holding the sums of the
 * current location group; a new location closes the old group and loads its own computed history.
 * Each accepted observation is paired with an interpolated computed value and added to the group's
 * sums. A closed group yields its line and bar and feeds both the network sums and the
 * correlation. The two text functions only format finished figures.
 */
#include "Ucalibreport.h"

#include "Dcalib1.h"
#include "Uglobals.h"
#include "Uutils.h"

#include <QHash>

#include <charconv>
#include <cmath>

const unsigned CalibSeriesColors[15] = {
    0x000000, 0xFF0000, 0x800080, 0x00FF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0x808080,
    0x008000, 0x800000, 0xFFFF00, 0x008080, 0xC0C0C0, 0x000080, 0x808000,
};

namespace {

// Running sums of one location group or of the whole network, kept in single
// precision like the values they add up.
struct TSums {
    float Count = 0;
    float Observed = 0;
    float Computed = 0;
    float AbsError = 0;
    float SqError = 0;

    void Add(float obs, float sim)
    {
        // The sign of the error is lost in both sums below, so over- and underestimates do not
        // cancel each other.
        const float e = sim - obs;
        Count += 1;
        Observed += obs;
        Computed += sim;
        AbsError += std::fabs(e);
        SqError += e * e;
    }
    // Merges sums, not means, so in the network figures every observation weighs the same whatever
    // the size of its group.
    void Add(const TSums& other)
    {
        Count += other.Count;
        Observed += other.Observed;
        Computed += other.Computed;
        AbsError += other.AbsError;
        SqError += other.SqError;
    }
};

// Sums over the groups' means: x observed, y computed.
struct TCorrelation {
    float N = 0, X = 0, Y = 0, X2 = 0, Y2 = 0, XY = 0;

    void Add(float x, float y)
    {
        N += 1;
        X += x;
        Y += y;
        X2 += x * x;
        Y2 += y * y;
        XY += x * y;
    }
    // The correlation coefficient from the sums. Means (1,2), (2,4), (3,6) give a = (42 - 36) *
    // (168 - 144) = 144 and (84 - 72) / 12 = 1. A product that is not positive gives 0, which
    // keeps the root and the division defined.
    double R() const
    {
        const double n = N;
        const double a = (n * X2 - double(X) * X) * (n * Y2 - double(Y) * Y);
        return a > 0 ? (n * XY - double(X) * Y) / std::sqrt(a) : 0.0;
    }
};

// Needs s.Count above zero, since it divides by it; both callers check that first. The means go
// back to the caller so that the bars and the correlation use the same figures as the printed
// line.
QString StatisticsLine(const QString& label, const TSums& s, float& meanObs, float& meanSim)
{
    meanObs = s.Observed / s.Count;
    meanSim = s.Computed / s.Count;
    const float meanError = s.AbsError / s.Count;
    const float rmsError = std::sqrt(s.SqError / s.Count);
    // The columns of "  %-14s%3.0f%9.2f%9.2f%8.3f%8.3f"; a figure that
    // fills its column keeps a blank before it, so that no two run together.
    QString line = "  " + label.leftJustified(14);
    auto field = [&line](const QString& text, int width) {
        // A mean of 123456.78 already takes all nine places, so a blank goes in first and the rest
        // of the line moves one place to the right.
        if (text.size() >= width && !line.endsWith(' ')) line += ' ';
        line += text.rightJustified(width);
    };
    field(QString::asprintf("%.0f", double(s.Count)), 3);
    field(QString::asprintf("%.2f", double(meanObs)), 9);
    field(QString::asprintf("%.2f", double(meanSim)), 9);
    field(QString::asprintf("%.3f", double(meanError)), 8);
    field(QString::asprintf("%.3f", double(rmsError)), 8);
    return line;
}

const char* const DashLine = "  ---------------------------------------------------";

// The shortest text that reads back as the same single-precision value.
QString SingleText(double value)
{
    char buffer[32];
    // The cast to float matters: as a double, 0.1f would be written with all the digits of its
    // wider form. to_chars adds no terminating zero, so the length comes from result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, float(value));
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

bool IsValue(float v)
{
    return std::isfinite(v) && v != NO_VALUE;
}

} // namespace

QStringList CalibReportHeading(const QString& name)
{
    // The column heads end where StatisticsLine ends its fields, Num at character 19 and the
    // others 9, 9, 8 and 8 further on; change both together.
    return {" Calibration Statistics for " + name, QString(),
            "                Num      Obs     Comp    Mean     RMS",
            "  Location      Obs     Mean     Mean   Error   Error", DashLine};
}

bool InterpolateCalibValue(const TCalibPeriods& periods, const float* values, double hours,
                           double& computed)
{
    if (periods.PeriodCount <= 0)
        return false;
    if (periods.PeriodCount == 1) {
        // With a single period the time is not looked at. The value is stored before it is
        // checked, so callers must go by the return value.
        computed = values[0];
        return IsValue(values[0]);
    }
    // Rounding to whole seconds keeps a time that falls a hair below a period's start from being
    // put into the period before it.
    const long long s = std::llround(hours * 3600.0);
    if (s < periods.ReportStart || s > periods.Duration || periods.ReportStep <= 0)
        return false;
    const long long k = (s - periods.ReportStart) / periods.ReportStep;
    // A time exactly on the last period is refused too, as it has no following value: 25 hourly
    // periods from 0 give k = 24 for hour 24, and k + 1 is 25.
    if (k < 0 || k + 1 >= periods.PeriodCount)
        return false;
    const float v0 = values[k];
    const float v1 = values[k + 1];
    if (!IsValue(v0) || !IsValue(v1))
        return false;
    const double t0 = double(periods.ReportStart) + double(k) * periods.ReportStep;
    // With hourly periods from 0, 1.5 hours is s = 5400, k = 1 and t0 = 3600; values 10 and 14
    // then give 10 + 0.5 * 4 = 12.
    computed = v0 + (double(s) - t0) / periods.ReportStep * (double(v1) - v0);
    return true;
}

TCalibReportFigures BuildCalibReport(const QString& name, const QStringList& lines,
                                     const QStringList& sites, const TCalibPeriods& periods,
                                     const TCalibHistoryReader& history, bool magnitudes)
{
    TCalibReportFigures report;
    report.Lines = CalibReportHeading(name);
    if (!history || periods.PeriodCount <= 0)
        return report;

    // The selection of each location, looked up without regard to case.
    QHash<QString, bool> selected;
    selected.reserve(sites.size());
    for (const QString& site : sites) {
        // The last '=' splits the entry, so an ID may itself contain one. An entry without '='
        // counts as not selected, and a repeated ID takes its last setting.
        const qsizetype eq = site.lastIndexOf('=');
        const QString id = eq < 0 ? site : site.left(eq);
        selected.insert(id.toCaseFolded(), eq >= 0 && site.mid(eq + 1) == "1");
    }

    std::vector<float> values(periods.PeriodCount);
    TSums network, group;
    TCorrelation correlation;
    QString current;
    bool taking = false;
    int nextColor = 0;

    // Reads current and group by reference, so it must run before either is replaced, and only for
    // a group that has observations.
    auto finishGroup = [&] {
        network.Add(group);
        float meanObs = 0, meanSim = 0;
        report.Lines.append(StatisticsLine(current, group, meanObs, meanSim));
        correlation.Add(meanObs, meanSim);
        report.Bars.push_back({current, meanSim, meanObs});
    };

    for (const QString& line : lines) {
        const QStringList tokens = CalibLineTokens(line);
        QString location, time, value;
        if (tokens.size() == 3) {
            location = tokens[0];
            time = tokens[1];
            value = tokens[2];
        } else if (tokens.size() == 2) {
            // A line of two tokens continues the current group. Before any location was named,
            // current is empty and taking is false, so such a line is dropped.
            location = current;
            time = tokens[0];
            value = tokens[1];
        } else {
            continue;
        }

        if (location != current) {
            if (group.Count > 0)
                finishGroup();
            current = location;
            group = TSums();
            taking = false;
            if (selected.value(location.toCaseFolded(), false)) {
                // The series is added before the history is read: a selected location without
                // results keeps an empty series and still uses up a colour.
                report.Series.push_back({location, CalibSeriesColors[nextColor], {}});
                nextColor = (nextColor + 1) % 15;
                if (history(location, values.data())) {
                    // Absolute values are taken before interpolating, so halfway between 10 and
                    // -10 the result is 10, not 0. The missing-value marker is left alone so that
                    // it can still be recognised.
                    if (magnitudes) {
                        for (float& v : values)
                            if (IsValue(v)) v = std::fabs(v);
                    }
                    // While taking is true, values holds this location's history and the last
                    // series is its own; the points added below rely on both.
                    taking = true;
                }
            }
        }
        if (!taking)
            continue;

        const double hours = TextToHours(time);
        if (hours < 0)
            continue;
        bool ok = false;
        const float obs = value.toFloat(&ok);
        if (!ok || !std::isfinite(obs))
            continue;
        // A time without computed value is skipped; a computed value below
        // zero (a pressure in a zone under suction) still counts.
        double computed = 0;
        if (!InterpolateCalibValue(periods, values.data(), hours, computed))
            continue;
        const float sim = float(computed);
        report.Series.back().Points.push_back({obs, sim});
        group.Add(obs, sim);
    }
    // No further line closes the last group, so it is closed here, before the network sums are
    // used.
    if (group.Count > 0)
        finishGroup();

    if (network.Count > 0) {
        float meanObs = 0, meanSim = 0;
        report.Lines.append(DashLine);
        report.Lines.append(StatisticsLine("Network", network, meanObs, meanSim));
        report.Lines.append(QString());
        report.Lines.append("  Correlation Between Means: "
                            + QString::asprintf("%.3f", correlation.R()));
    } else {
        report.Lines.append(QString());
        report.Lines.append(" *** No observed data during simulation period. ***");
    }

    // The line of perfect agreement spans the points with a tenth to spare.
    bool any = false;
    double lo = 0, hi = 0;
    for (const TCalibSeries& series : report.Series) {
        for (const TCalibPoint& p : series.Points) {
            const double a = std::min(p.Observed, p.Computed);
            const double b = std::max(p.Observed, p.Computed);
            lo = any ? std::min(lo, a) : a;
            hi = any ? std::max(hi, b) : b;
            any = true;
        }
    }
    if (any) {
        // Points between 20 and 70 give d = 5 and a line from 15 to 75. If all values are equal,
        // Low and High coincide.
        const double d = (hi - lo) * 0.1;
        report.HasAgreementLine = true;
        report.Low = lo - d;
        report.High = hi + d;
    }
    return report;
}

QStringList CalibCorrelationText(const TCalibReportFigures& figures, const QString& name)
{
    QStringList text{"Correlation Plot for " + name, "Location\tObserved\tComputed"};
    for (const TCalibSeries& series : figures.Series) {
        for (const TCalibPoint& p : series.Points)
            text.append(series.Location + '\t' + SingleText(p.Observed) + '\t'
                        + SingleText(p.Computed));
    }
    return text;
}

QStringList CalibMeansText(const TCalibReportFigures& figures, const QString& name)
{
    // Computed comes before observed here, the reverse of the correlation text; headings and
    // values must stay in step.
    QStringList text{"Comparison of Mean Values for " + name, "Location\tComputed\tObserved"};
    for (const TCalibBar& bar : figures.Bars)
        text.append(bar.Location + '\t' + SingleText(bar.Computed) + '\t' + SingleText(bar.Observed));
    return text;
}
