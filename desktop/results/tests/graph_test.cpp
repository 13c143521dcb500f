// What the graphs plot: titles, time series with observed points, profiles,
// frequency and system-flow data, reaction rates and the copied text, from
// hand-built results files and a run of the example town; the profile and
// observed-data files.
#include "Dcalib1.h"
#include "Fsimul.h"
#include "Udialogs.h"
#include "Ugraphdata.h"
#include "Ugraphfiles.h"
#include "Uimport.h"
#include "Uinifile.h"
#include "Umap.h"
#include "Uoutput.h"
#include "desktop_test_support.h"
#include "results_file_builder.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

#include <unistd.h>

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr int Elevation = 1, Pressure = 6, Flow = 6, Diameter = 2;

// Junctions N1 (0,0), N2 (3,4), N3 (6,8) and the tank N4 (no coordinates);
// pipes L1 N1-N2, L2 N2-N3, L3 N3-N4. Elevations 10, 20, 30, 40.
void BuildProject()
{
    NewProject();
    ResetMapDisplayDefaults();
    const float xy[4][2] = {{0, 0}, {3, 4}, {6, 8}, {NO_VALUE, NO_VALUE}};
    for (int i = 0; i < 4; ++i) {
        const int category = i < 3 ? ocJunction : ocTank;
        auto node = NewNodeObject(category);
        node->X = xy[i][0];
        node->Y = xy[i][1];
        node->PropValues[slot::JuncElev] = QString::number(10 * (i + 1));
        ProjectNet.AddObject(category, "N" + QString::number(i + 1), std::move(node));
    }
    for (int i = 0; i < 3; ++i) {
        auto pipe = NewLinkObject(ocPipe);
        pipe->FromNode = ProjectNet.NodeAt(i < 2 ? ocJunction : ocJunction, i);
        pipe->ToNode = i < 2 ? ProjectNet.NodeAt(ocJunction, i + 1) : ProjectNet.NodeAt(ocTank, 0);
        pipe->PropValues[slot::PipeDiam] = QString::number(6 * (i + 1));
        ProjectNet.AddObject(ocPipe, "L" + QString::number(i + 1), std::move(pipe));
    }
    ProjectNet.Options.Title = "Test network";
    UpdateUnits();
    MapExtent.UnitsKind = 1;
}

// Three periods an hour apart from 0:00. Pressure of node i at period p:
// 10 i + p, N2's at period 1 NaN. Flows of pipe i: -3, 1, NaN, then
// doubled at period 1. Demands: N1..N3 consume 1, 2, 3 + p; the tank takes
// 0.5.
TResultsFileContents Contents()
{
    TResultsFileContents s;
    s.Nodes = 4;
    s.Storage = 1;
    s.Links = 3;
    s.Periods = 3;
    s.Duration = 7200;
    s.Value = [](int p, int f, int i) -> float {
        if (f == 2) return (i == 1 && p == 1) ? NaN : 10.0f * (i + 1) + p;
        if (f == 0) return i < 3 ? (i == 2 ? 3.0f + p : i + 1.0f) : 0.5f;
        if (f == 4) {
            const float flows[3] = {-3, 1, NaN};
            return flows[i] * (p == 1 ? 2 : 1);
        }
        return 0.0f;
    };
    s.Reactions[0] = 41666.668f * 2;
    s.Reactions[1] = 41666.668f * 1;
    s.Reactions[2] = 41666.668f * 1;
    s.Reactions[3] = 41666.668f * 7;
    return s;
}

TGraphRequest Request(int kind, int objectKind, int variable, QStringList items = {}, int period = 0)
{
    TGraphRequest r;
    r.GraphKind = kind;
    r.ObjectKind = objectKind;
    r.Variable = variable;
    r.Items = items;
    r.Period = period;
    return r;
}

std::vector<QPointF> Points(std::initializer_list<std::pair<double, double>> list)
{
    std::vector<QPointF> points;
    for (auto [x, y] : list) points.emplace_back(x, y);
    return points;
}

}  // namespace

class GraphTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    TScriptedDialogs dialogs_;

    void Attach(const TResultsFileContents& contents, const QString& name = "graph.out")
    {
        DetachResults();
        const QString file = dir_.filePath(name);
        QVERIFY(WriteResultsFileTo(file, contents));
        QCOMPARE(int(CheckResultsFile(file)), int(lrSuccess));
        ResultsAvailable = true;
        QVERIFY(AttachResults());
        SetOutputUnits();
    }

private slots:
    void initTestCase()
    {
        SetDialogs(&dialogs_);
        QVERIFY(UseDecimalCommaLocale());
    }
    void cleanupTestCase()
    {
        DetachResults();
        SetDialogs(nullptr);
    }
    void init()
    {
        BuildProject();
        for (TCalibData& c : CalibNodeFiles) c = {};
        for (TCalibData& c : CalibLinkFiles) c = {};
        ScanAllCalibLocations(QString());
        Attach(Contents());
    }

    void profileFilesRoundTrip()
    {
        // Written: the identifier, then the IDs, UTF-8 with LF.
        const QString file = dir_.filePath("main.pro");
        QString error;
        QVERIFY(WriteProfileFile(file, "Profile for Town", {"N1", "Ä2", "N3"}, error));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("Profile for Town\nN1\n\xc3\x84" "2\nN3\n"));
        QStringList items;
        QVERIFY(ReadProfileFile(file, items, error));
        QCOMPARE(items, (QStringList{"N1", "Ä2", "N3"}));
        // CR LF ends, blank lines and a Windows-1252 byte; a file of one
        // line is that one item.
        QCOMPARE(ParseProfileText("Id\r\n\r\nN1\r\n  \r\n\xc4" "2\r\n"), (QStringList{"N1", "Ä2"}));
        QCOMPARE(ParseProfileText("N7\n"), QStringList{"N7"});
        QVERIFY(ParseProfileText("").isEmpty());
        // Unreadable: an error naming the file, the items untouched.
        items = QStringList{"keep"};
        QVERIFY(!ReadProfileFile(dir_.filePath("none.pro"), items, error));
        QVERIFY(error.contains(dir_.filePath("none.pro")));
        QCOMPARE(items, QStringList{"keep"});
    }

    void observedPointsOfOneLocation()
    {
        // A two-token line before any location, a comment, a location of
        // another ID (exact comparison), a negative time, a value that is
        // no number, a time text, a line of four tokens.
        const QByteArray text = "0 99\n"
                                "; Pressures\n"
                                "N1 0 50.5 ; first\n"
                                "1 51\n"
                                "-1 52\n"
                                "2 abc\n"
                                "2:30 53,5\n"
                                "n1 3 60\n"
                                "4 61\n"
                                "N1\t5\t62\n"
                                "6 63 64 65\n"
                                "7 nan\n";
        QCOMPARE(ParseObservedPoints(text, "N1"), Points({{0, 50.5}, {1, 51}, {5, 62}}));
        QCOMPARE(ParseObservedPoints(text, "n1"), Points({{3, 60}, {4, 61}}));
        // Tokens split at commas too: "2:30 53,5" is three tokens, a
        // location of its own.
        QCOMPARE(ParseObservedPoints(text, "2:30"), Points({{53, 5}}));
        QVERIFY(ReadObservedPoints(dir_.filePath("missing.dat"), "N1").empty());
    }

    void titlesOfEachKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("objectKind");
        QTest::addColumn<int>("variable");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("bottom");
        QTest::addColumn<QString>("left");
        QTest::newRow("one node") << int(gkTimeSeries) << GRAPH_NODES << Pressure << QStringList{"N1"}
                                  << " Time Series Plot - Pressure for Node N1" << "Pressure for Node N1"
                                  << "Time (hours)" << "Pressure (m)";
        QTest::newRow("links") << int(gkTimeSeries) << GRAPH_LINKS << Flow << QStringList{"L1", "L2"}
                               << " Time Series Plot - Flow for Selected Links" << "Flow for Selected Links"
                               << "Time (hours)" << "Flow (LPS)";
        QTest::newRow("profile") << int(gkProfile) << GRAPH_PROFILE_NODES << Pressure << QStringList{"N1"}
                                 << " Profile Plot - Pressure at 1:00 Hrs" << "Profile of Pressure at 1:00 Hrs"
                                 << "Distance (meters)" << "Pressure (m)";
        QTest::newRow("profile of a property") << int(gkProfile) << GRAPH_PROFILE_NODES << Elevation
                                               << QStringList{"N1"} << " Profile Plot - Elevation"
                                               << "Profile of Elevation" << "Distance (meters)" << "Elevation (m)";
        QTest::newRow("frequency") << int(gkFrequency) << FREQUENCY_LINKS << Flow << QStringList{}
                                   << " Frequency Plot - Flow at 1:00 Hrs" << "Distribution of Flow at 1:00 Hrs"
                                   << "Flow (LPS)" << "Percent Less Than";
        QTest::newRow("system flow") << int(gkSystemFlow) << 0 << 0 << QStringList{} << " System Flow Balance"
                                     << " System Flow Balance" << "Time (hours)" << "Flow (LPS)";
    }
    void titlesOfEachKind()
    {
        QFETCH(int, kind);
        QFETCH(int, objectKind);
        QFETCH(int, variable);
        QFETCH(QStringList, items);
        ProjectNet.Options.PropValues[opt::FlowUnits] = "LPS";
        UpdateUnits();
        SetOutputUnits();
        const TGraphTitles t = GraphTitles(Request(kind, objectKind, variable, items, 1));
        QTEST(t.Caption, "caption");
        QTEST(t.Title, "title");
        QTEST(t.BottomAxis, "bottom");
        QTEST(t.LeftAxis, "left");
    }

    void timeSeriesSkipMissingValuesAndRepeatProperties()
    {
        TGraphData data;
        // N2's pressure is NaN at 1:00; N9 does not exist; the elevation of
        // N3 is repeated at every period.
        QVERIFY(BuildGraphData(Request(gkTimeSeries, GRAPH_NODES, Pressure, {"N2", "N9"}), data));
        QCOMPARE(int(data.Series.size()), 2);
        QCOMPARE(data.Series[0].Title, QString("Node N2"));
        QCOMPARE(data.Series[0].Points, Points({{0, 20}, {2, 22}}));
        QVERIFY(data.Series[1].Points.empty());
        QVERIFY(!data.HasObserved);
        QVERIFY(BuildGraphData(Request(gkTimeSeries, GRAPH_NODES, Elevation, {"n3"}), data));
        QCOMPARE(data.Series[0].Title, QString("Computed"));
        QCOMPARE(data.Series[0].Points, Points({{0, 30}, {1, 30}, {2, 30}}));
        QVERIFY(data.HasObserved);
        QVERIFY(data.Observed.Points.empty());
    }

    void observedSeriesFromTheRegisteredFile()
    {
        const QString file = dir_.filePath("pressure.dat");
        QVERIFY(WriteBytesTo(file, "; field data\nN2 0.5 19\n1.5 21.5\nN3 1 1\n"));
        const TGraphRequest request = Request(gkTimeSeries, GRAPH_NODES, Pressure, {"N2"});
        TGraphData data;
        // Registered, but N2 is not among its locations: no points.
        CalibNodeFiles[2] = {file, {"N3=1"}};
        QVERIFY(BuildGraphData(request, data));
        QVERIFY(data.Observed.Points.empty());
        CalibNodeFiles[2].CalibSites << "N2=1";
        QVERIFY(BuildGraphData(request, data));
        QCOMPARE(data.Observed.Points, Points({{0.5, 19}, {1.5, 21.5}}));
        // The head's file is another variable's.
        QVERIFY(BuildGraphData(Request(gkTimeSeries, GRAPH_NODES, Pressure - 1, {"N2"}), data));
        QVERIFY(data.Observed.Points.empty());
        // Links: the flow's file is the first of theirs.
        const QString flows = dir_.filePath("flow.dat");
        QVERIFY(WriteBytesTo(flows, "L1 1 -2.5\n"));
        CalibLinkFiles[0] = {flows, {"l1=1"}};
        QVERIFY(BuildGraphData(Request(gkTimeSeries, GRAPH_LINKS, Flow, {"L1"}), data));
        QCOMPARE(data.Series[0].Points, Points({{0, -3}, {1, -6}, {2, -3}}));
        QCOMPARE(data.Observed.Points, Points({{1, -2.5}}));
        QVERIFY(BuildGraphData(Request(gkTimeSeries, GRAPH_LINKS, Flow + 1, {"L1"}), data));
        QVERIFY(data.Observed.Points.empty());
        // A name stored on another machine: the file of that name in the
        // project's folder, as the scan found it.
        CalibNodeFiles[2].CalibPath = "C:\\Field data\\pressure.dat";
        ScanAllCalibLocations(dir_.path());
        QCOMPARE(CalibNodeFiles[2].CalibSites, QStringList({"N2=1", "N3=1"}));
        QVERIFY(BuildGraphData(request, data));
        QCOMPARE(data.Observed.Points, Points({{0.5, 19}, {1.5, 21.5}}));
        // A file that is gone gives no points, and no error.
        CalibNodeFiles[2].CalibPath = dir_.filePath("gone.dat");
        QVERIFY(BuildGraphData(request, data));
        QVERIFY(data.Observed.Points.empty());
        QVERIFY(dialogs_.Messages.empty());
    }

    void profileWalksTheUsableNodes()
    {
        // N1 (0,0) and N2 (3,4) are 5 apart, N2 and N3 (6,8) too. The tank
        // has no coordinates and the deleted ID no node: both are skipped
        // and the distance goes on from the last usable node. N2's pressure
        // is missing at 1:00: no point, but its place counts.
        ProjectNet.DeleteObjectAt(ocJunction, 1);
        auto node = NewNodeObject(ocJunction);
        node->X = 3;
        node->Y = 4;
        ProjectNet.AddObject(ocJunction, "N5", std::move(node));
        TGraphData data;
        QVERIFY(BuildGraphData(Request(gkProfile, GRAPH_PROFILE_NODES, Elevation, {"N1", "N2", "N4", "N3"}), data));
        QCOMPARE(data.Series[0].Points, Points({{0, 10}, {10, 30}}));
        QCOMPARE(data.Series[0].PointLabels, (QStringList{"N1", "N3"}));
        BuildProject();
        Attach(Contents());
        QVERIFY(BuildGraphData(Request(gkProfile, GRAPH_PROFILE_NODES, Pressure, {"N1", "N4", "N2", "N3"}, 1), data));
        QCOMPARE(data.Series[0].Title, QString("Pressure"));
        QCOMPARE(data.Series[0].Points, Points({{0, 11}, {10, 31}}));
        QCOMPARE(data.Series[0].PointLabels, (QStringList{"N1", "N3"}));
    }

    void frequencyOfAbsoluteValues()
    {
        TGraphData data;
        // Flows -3, 1, NaN: sorted absolute values 1 and 3 at 0 % and 50 %.
        QVERIFY(BuildGraphData(Request(gkFrequency, FREQUENCY_LINKS, Flow, {}, 0), data));
        QCOMPARE(data.Series[0].Title, QString("Frequency"));
        QCOMPARE(data.Series[0].Points, Points({{1, 0}, {3, 50}}));
        // Doubled at 1:00; nothing beyond the last period.
        QVERIFY(BuildGraphData(Request(gkFrequency, FREQUENCY_LINKS, Flow, {}, 1), data));
        QCOMPARE(data.Series[0].Points, Points({{2, 0}, {6, 50}}));
        QVERIFY(BuildGraphData(Request(gkFrequency, FREQUENCY_LINKS, Flow, {}, 3), data));
        QVERIFY(data.Series[0].Points.empty());
        // A property of the pipes: diameters 6, 12, 18.
        QVERIFY(BuildGraphData(Request(gkFrequency, FREQUENCY_LINKS, Diameter, {}, 0), data));
        QCOMPARE(data.Series[0].Points.size(), std::size_t(3));
        QCOMPARE(data.Series[0].Points[2], QPointF(18, 100.0 * 2 / 3));
    }

    void systemFlowBalancesTheTownsTanks()
    {
        // A run of the example town: at every period what the sources give
        // less what the junctions take is what the tanks take in.
        NewProject();
        ResetMapDisplayDefaults();
        QVERIFY(OpenInputFile(QString(AQ_EXAMPLES) + "/town.inp"));
        UpdateUnits();
        TempDir = dir_.path() + "/";
        TRunHost host;
        QCOMPARE(int(RunAnalysisCommand(false, host)), int(lrSuccess));
        QVERIFY(ProjectNet.Count(ocTank) > 0);
        TGraphData data;
        QVERIFY(BuildGraphData(Request(gkSystemFlow, 0, 0), data));
        QCOMPARE(data.Series[0].Title, QString("Produced"));
        QCOMPARE(data.Series[1].Title, QString("Consumed"));
        QCOMPARE(int(data.Series[0].Points.size()), Output.PeriodCount);
        const int demand = 4;
        int filling = 0, draining = 0;
        for (int p = 0; p < Output.PeriodCount; ++p) {
            double tanks = 0;
            for (int i = 0; i < ProjectNet.Count(ocTank); ++i) tanks += ReadNodeResult(demand, p, ocTank, i);
            const double produced = data.Series[0].Points[std::size_t(p)].y();
            const double consumed = data.Series[1].Points[std::size_t(p)].y();
            QVERIFY(produced >= 0 && consumed > 0);
            QVERIFY2(std::fabs(produced - consumed - tanks) <= 1e-3 * consumed,
                     qPrintable(QString("period %1: %2 - %3 != %4").arg(p).arg(produced).arg(consumed).arg(tanks)));
            QCOMPARE(data.Series[0].Points[std::size_t(p)].x(), (Output.ReportStart + p * Output.ReportStep) / 3600.0);
            (tanks > 0 ? filling : draining) += 1;
        }
        // The day both fills and drains the tanks.
        QVERIFY(filling > 0 && draining > 0);
        DetachResults();
        DeleteRunFiles();
    }

    void reactionRatesInKilogramsPerDay()
    {
        TGraphData data;
        QVERIFY(BuildGraphData(Request(gkReaction, 0, 0), data));
        QCOMPARE(data.PieTitle, QString("Average Reaction Rates (kg/day)"));
        QCOMPARE(int(data.Slices.size()), 3);
        QCOMPARE(data.Slices[0].Label, QString("Bulk"));
        QVERIFY(std::fabs(data.Slices[0].Value - 2) < 1e-6);
        QCOMPARE(data.Slices[2].Label, QString("Tanks"));
        QCOMPARE(data.Footer, QString("Inflow Rate = 7"));
        // Micrograms: a thousand times less.
        ProjectNet.Options.PropValues[opt::MassUnits] = "ug/L";
        QVERIFY(BuildGraphData(Request(gkReaction, 0, 0), data));
        QVERIFY(std::fabs(data.Slices[0].Value - 0.002) < 1e-8);
        QCOMPARE(data.Footer, QString("Inflow Rate = 0"));
        // A total that is no number gives no slice.
        ProjectNet.Options.PropValues[opt::MassUnits] = "mg/L";
        TResultsFileContents odd = Contents();
        odd.Reactions[1] = NaN;
        Attach(odd, "odd.out");
        QVERIFY(BuildGraphData(Request(gkReaction, 0, 0), data));
        QCOMPARE(int(data.Slices.size()), 2);
        QCOMPARE(data.Slices[1].Label, QString("Tanks"));
        // No reactions: only the footer.
        TResultsFileContents none = Contents();
        none.Reactions[0] = none.Reactions[1] = none.Reactions[2] = 0;
        Attach(none, "none.out");
        QVERIFY(BuildGraphData(Request(gkReaction, 0, 0), data));
        QVERIFY(data.Slices.empty());
        QVERIFY(data.PieTitle.isEmpty());
        QCOMPARE(data.Footer, QString("No reactions occurred"));
    }

    void copiedTextOfAGraph()
    {
        const TGraphRequest request = Request(gkTimeSeries, GRAPH_NODES, Pressure, {"N2"});
        TGraphData data;
        QVERIFY(BuildGraphData(request, data));
        const QString text = GraphDataText(request, GraphTitles(request), data);
        QCOMPARE(text, QString("Test network\n"
                               " Time Series Plot - Pressure for Node N2\n"
                               "Series          \tTime (hours)    \tPressure (m)    \n"
                               "Computed        \t0.0000          \t20.0000         \n"
                               "Computed        \t2.0000          \t22.0000         \n"));
        // A profile names each point by its node.
        const TGraphRequest profile = Request(gkProfile, GRAPH_PROFILE_NODES, Elevation, {"N1", "N2"});
        QVERIFY(BuildGraphData(profile, data));
        QVERIFY(GraphDataText(profile, GraphTitles(profile), data)
                    .endsWith("N1              \t0.0000          \t10.0000         \n"
                              "N2              \t5.0000          \t20.0000         \n"));
        // The pie has no header.
        const TGraphRequest pie = Request(gkReaction, 0, 0);
        QVERIFY(BuildGraphData(pie, data));
        QCOMPARE(GraphDataText(pie, GraphTitles(pie), data).split('\n').mid(0, 3),
                 (QStringList{"Test network", " Reaction Report", "Bulk            \t0.0000          \t2.0000          "}));
    }

    void aTruncatedResultsFileFailsTheGraph()
    {
        const QString file = dir_.filePath("cut.out");
        Attach(Contents(), "cut.out");
        // The file loses its periods after it was judged.
        QVERIFY(::truncate(QFile::encodeName(file).constData(), 900) == 0);
        dialogs_.Messages.clear();
        TGraphData data;
        QVERIFY(!BuildGraphData(Request(gkTimeSeries, GRAPH_NODES, Pressure, {"N1"}), data));
        QVERIFY(!BuildGraphData(Request(gkSystemFlow, 0, 0), data));
        QVERIFY(!dialogs_.Messages.empty());
        QVERIFY(dialogs_.Messages[0].Text.contains(file));
    }
};

QTEST_MAIN(GraphTest)
#include "graph_test.moc"
