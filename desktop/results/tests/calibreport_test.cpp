// The figures of the calibration report, against hand-worked examples.
#include "Ucalibreport.h"
#include "Uglobals.h"

#include <QHash>
#include <QtTest>

#include <vector>

namespace {

// Computed values by location, as the results reader would give them.
struct THistories {
    QHash<QString, std::vector<float>> Values;

    TCalibHistoryReader Reader() const
    {
        return [this](const QString& id, float* out) {
            const auto it = Values.find(id);
            if (it == Values.end())
                return false;
            std::copy(it->begin(), it->end(), out);
            return true;
        };
    }
};

TCalibPeriods Hourly(int periods)
{
    return {periods, 0, 3600, (periods - 1) * 3600};
}

QStringList Lines(const char* text)
{
    QStringList lines = QString::fromUtf8(text).split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class TCalibReportTest : public QObject {
    Q_OBJECT
private slots:
    void statistics_and_copies_of_a_hand_worked_example()
    {
        // J1 computed 10, 20, 30 at 0, 1, 2 h; J2 5, 6, 7.
        THistories h;
        h.Values["J1"] = {10, 20, 30};
        h.Values["J2"] = {5, 6, 7};
        // J1: 11 against 10 at 0 h, 14 against 15 at 0:30 (half-way);
        // J2: 20 against 6 at 1 h.
        const TCalibReportFigures r = BuildCalibReport(
            "Pressure", Lines("; hydrant tests\nJ1 0 11\n 0:30 14\nJ2 1 20\n"),
            {"J1=1", "J2=1"}, Hourly(3), h.Reader(), false);
        const QStringList expected{
            " Calibration Statistics for Pressure",
            "",
            "                Num      Obs     Comp    Mean     RMS",
            "  Location      Obs     Mean     Mean   Error   Error",
            "  ---------------------------------------------------",
            "  J1              2    12.50    12.50   1.000   1.000",
            "  J2              1    20.00     6.00  14.000  14.000",
            "  ---------------------------------------------------",
            // 45 / 3, 31 / 3, 16 / 3, sqrt(198 / 3)
            "  Network         3    15.00    10.33   5.333   8.124",
            "",
            // Two means lie on a falling line.
            "  Correlation Between Means: -1.000",
        };
        QCOMPARE(r.Lines, expected);

        QCOMPARE(r.Series.size(), std::size_t(2));
        QCOMPARE(r.Series[0].Color, 0x000000u);
        QCOMPARE(r.Series[1].Color, 0xFF0000u);
        QCOMPARE(CalibCorrelationText(r, "Pressure"),
                 (QStringList{"Correlation Plot for Pressure", "Location\tObserved\tComputed",
                              "J1\t11\t10", "J1\t14\t15", "J2\t20\t6"}));
        QCOMPARE(CalibMeansText(r, "Pressure"),
                 (QStringList{"Comparison of Mean Values for Pressure",
                              "Location\tComputed\tObserved", "J1\t12.5\t12.5", "J2\t6\t20"}));
        // Points span 6 .. 20: the agreement line reaches 1.4 beyond.
        QVERIFY(r.HasAgreementLine);
        QCOMPARE(r.Low, 4.6);
        QCOMPARE(r.High, 21.4);
    }

    void interpolation_between_reporting_periods_data()
    {
        QTest::addColumn<int>("periods");
        QTest::addColumn<double>("hours");
        QTest::addColumn<bool>("used");
        QTest::addColumn<double>("computed");
        // V[k] = 10 k + 3 on 25 hourly periods.
        QTest::newRow("at the start") << 25 << 0.0 << true << 3.0;
        QTest::newRow("half-way between 1 and 2 h") << 25 << 1.5 << true << 18.0;
        QTest::newRow("a quarter past 23 h") << 25 << 23.25 << true << 235.5;
        QTest::newRow("the last reporting time has no following period") << 25 << 24.0 << false << 0.0;
        QTest::newRow("after the run") << 25 << 30.0 << false << 0.0;
        QTest::newRow("one period takes every time") << 1 << 17.0 << true << 3.0;
    }
    void interpolation_between_reporting_periods()
    {
        QFETCH(int, periods);
        QFETCH(double, hours);
        QFETCH(bool, used);
        QFETCH(double, computed);
        std::vector<float> v(periods);
        for (int k = 0; k < periods; ++k) v[k] = 10.0f * k + 3.0f;
        double value = 0;
        QCOMPARE(InterpolateCalibValue(Hourly(periods), v.data(), hours, value), used);
        if (used) QCOMPARE(value, computed);
    }

    void a_report_start_shifts_the_periods()
    {
        // Periods at 2, 3, 4 h: 1 h lies before the report, 2.5 h half-way.
        const TCalibPeriods p{3, 7200, 3600, 4 * 3600};
        const float v[3] = {100, 200, 300};
        double value = 0;
        QVERIFY(!InterpolateCalibValue(p, v, 1.0, value));
        QVERIFY(InterpolateCalibValue(p, v, 2.5, value));
        QCOMPARE(value, 150.0);
    }

    void groups_selection_and_skipped_lines()
    {
        THistories h;
        h.Values["A"] = {1, 1, 1};
        h.Values["B"] = {2, 2, 2};
        h.Values["C"] = {3, 3, 3};
        const char* file =
            "0 99\n"          // no location yet
            "A 0 1\n"
            "B 0 2\n"
            "B 0 2 extra\n"   // four tokens: ignored
            "B -1 2\n"        // negative time
            "B 1 x\n"         // no number
            "a 1 2\n"         // another location: names are case-sensitive here
            "A 1 3\n"         // A again: a group of its own
            "C 0 5\n"         // not selected
            "Gone 0 5\n";     // selected, not in the network
        const TCalibReportFigures r = BuildCalibReport(
            "Head", Lines(file), {"A=1", "B=1", "C=0", "Gone=1"}, Hourly(3), h.Reader(), false);
        // "a" is a group of its own that takes A's selection; this reader knows
        // no "a", so it has no values.
        QStringList locations;
        for (const QString& line : r.Lines.mid(5, r.Lines.size() - 5 - 4))
            locations.append(line.mid(2, 14).trimmed());
        QCOMPARE(locations, (QStringList{"A", "B", "A"}));
        QStringList series;
        for (const TCalibSeries& s : r.Series) series.append(s.Location);
        QCOMPARE(series, (QStringList{"A", "B", "a", "A", "Gone"}));
        QVERIFY(r.Series.back().Points.empty());
        QCOMPARE(r.Bars.size(), std::size_t(3));
        QVERIFY(r.Lines[r.Lines.size() - 3].startsWith("  Network         3"));
    }

    void one_location_correlates_to_zero()
    {
        THistories h;
        h.Values["J"] = {4, 4};
        const TCalibReportFigures r =
            BuildCalibReport("Pressure", Lines("J 0 5\n"), {"J=1"}, Hourly(2), h.Reader(), false);
        QCOMPARE(r.Lines.back(), QString("  Correlation Between Means: 0.000"));
    }

    void flows_compare_by_magnitude_and_negative_values_count()
    {
        THistories h;
        h.Values["P1"] = {-48, -48};
        const TCalibReportFigures flow =
            BuildCalibReport("Flow", Lines("P1 0 50\n"), {"P1=1"}, Hourly(2), h.Reader(), true);
        QCOMPARE(flow.Series[0].Points.size(), std::size_t(1));
        QCOMPARE(flow.Series[0].Points[0].Computed, 48.0);
        QCOMPARE(flow.Lines[5], QString("  P1              1    50.00    48.00   2.000   2.000"));

        // A pressure computed below zero is compared, not dropped.
        h.Values["J1"] = {-3, -3};
        const TCalibReportFigures pressure =
            BuildCalibReport("Pressure", Lines("J1 0 2\n"), {"J1=1"}, Hourly(2), h.Reader(), false);
        QCOMPARE(pressure.Lines[5], QString("  J1              1     2.00    -3.00   5.000   5.000"));
    }

    void wide_figures_stay_apart_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<float>("computed");
        QTest::addColumn<QString>("observed");
        QTest::addColumn<QStringList>("fields");
        // A closed pump measured at 1200 gpm: errors of four digits.
        QTest::newRow("errors of thousands") << "PU1" << 0.0f << "1200"
                                            << QStringList{"PU1", "1", "1200.00", "0.00", "1200.000", "1200.000"};
        // A trunk main's flow in six figures.
        QTest::newRow("means of six figures") << "P1" << 123450.0f << "123456.5"
                                             << QStringList{"P1", "1", "123456.50", "123450.00", "6.500", "6.500"};
        // An ID as long as IDs go.
        QTest::newRow("an ID of 15 characters") << "TRUNKMAIN-00001" << 12.0f << "10"
                                               << QStringList{"TRUNKMAIN-00001", "1", "10.00", "12.00", "2.000", "2.000"};
    }

    void wide_figures_stay_apart()
    {
        // Every figure of a location's line and of the network's stays a
        // word of its own, however wide it grows.
        QFETCH(QString, id);
        QFETCH(float, computed);
        QFETCH(QString, observed);
        QFETCH(QStringList, fields);
        THistories h;
        h.Values[id] = {computed, computed};
        const QByteArray file = (id + " 0 " + observed + "\n").toUtf8();
        const TCalibReportFigures r =
            BuildCalibReport("Flow", Lines(file.constData()), {id + "=1"}, Hourly(2), h.Reader(), true);
        QCOMPARE(r.Lines[5].split(' ', Qt::SkipEmptyParts), fields);
        QStringList network = fields;
        network[0] = "Network";
        QCOMPARE(r.Lines[7].split(' ', Qt::SkipEmptyParts), network);
    }

    void periods_without_a_value_are_skipped()
    {
        THistories h;
        h.Values["J1"] = {NO_VALUE, 5, std::numeric_limits<float>::quiet_NaN()};
        // Magnitudes never turn the missing value into a large one.
        const TCalibReportFigures r = BuildCalibReport(
            "Flow", Lines("J1 0 1\n 0:30 1\n 1:30 1\n"), {"J1=1"}, Hourly(3), h.Reader(), true);
        QVERIFY(r.Series[0].Points.empty());
        QCOMPARE(r.Lines.back(), QString(" *** No observed data during simulation period. ***"));
        QVERIFY(!r.HasAgreementLine);
    }

    void without_results_only_the_heading()
    {
        const TCalibReportFigures r =
            BuildCalibReport("Quality", Lines("J 0 1\n"), {"J=1"}, Hourly(3), {}, false);
        QCOMPARE(r.Lines, CalibReportHeading("Quality"));
        QVERIFY(r.Series.empty());
    }
};

QTEST_GUILESS_MAIN(TCalibReportTest)
#include "calibreport_test.moc"
