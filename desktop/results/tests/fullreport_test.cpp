// The full report on hand-built results files: a tiny network's report
// byte for byte, the page breaks and continued headers, the energy table,
// the size question, the progress, the demand charge and the file that a
// failed report leaves alone.
#include "Ureport.h"
#include "Udialogs.h"
#include "Uoutput.h"
#include "desktop_test_support.h"
#include "results_file_builder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

// Adds a node and returns a pointer to it, found as the last of its category. The project keeps
// the object; callers use the pointer only to connect links.
TNode* AddNode(int category, const QString& id)
{
    ProjectNet.AddObject(category, id, NewNodeObject(category));
    return ProjectNet.NodeAt(category, ProjectNet.Count(category) - 1);
}

// The pointer is taken before the move, since link is empty once the project owns the object.
// Either end may be null, which demandChargeIsTheFilesWhicheverPumpsHaveResults uses to make a
// pump without results.
TLink* AddLink(int category, const QString& id, TNode* from, TNode* to)
{
    auto link = NewLinkObject(category);
    link->FromNode = from;
    link->ToNode = to;
    TLink* added = link.get();
    ProjectNet.AddObject(category, id, std::move(link));
    return added;
}

// The project's units after a run in litres per second, with a chemical
// in mg/L.
void UseSiUnits()
{
    // The options come first because the two calls below bring the units in line with them. The
    // report's headings, such as LPS, m/s and mg/L, depend on this.
    ProjectNet.Options.PropValues[opt::FlowUnits] = "LPS";
    ProjectNet.Options.PropValues[opt::QualParam] = "Chemical";
    ProjectNet.Options.PropValues[opt::MassUnits] = "mg/L";
    UpdateUnits();
    SetOutputUnits();
}

// Tiny Town: junctions J1, J2, reservoir R1, tank T1; pipes P1 (R1-J1,
// 1000 m, 300 mm) and P2 (J1-J2, 500 m, 200 mm), pump PU1 (J2-T1), valve
// V1 (J1-T1, 150 mm).
void BuildTinyTown()
{
    NewProject();
    ProjectNet.Options.Title = "Tiny Town";
    ProjectNet.Options.Notes = QStringList{"Two junctions, a tank and a pump"};
    // The units belong to the project's options, so they are set after NewProject and not before
    // it.
    UseSiUnits();
    TNode* j1 = AddNode(ocJunction, "J1");
    TNode* j2 = AddNode(ocJunction, "J2");
    TNode* r1 = AddNode(ocReservoir, "R1");
    TNode* t1 = AddNode(ocTank, "T1");
    TLink* p1 = AddLink(ocPipe, "P1", r1, j1);
    // For a pipe, value 2 is the length and value 3 the diameter. For the valve below, value 2 is
    // the diameter, which is why the report shows V1 with 150 under Diameter and #N/A under
    // Length.
    p1->PropValues[2] = "1000";
    p1->PropValues[3] = "300";
    TLink* p2 = AddLink(ocPipe, "P2", j1, j2);
    p2->PropValues[2] = "500";
    p2->PropValues[3] = "200";
    AddLink(ocPump, "PU1", j2, t1);
    TLink* v1 = AddLink(ocValve, "V1", j1, t1);
    v1->PropValues[2] = "150";
}

// Its two hourly periods: node demand, head, pressure, quality; link flow,
// velocity, unit headloss, quality, status.
TResultsFileContents TinyTownResults()
{
    // The counts follow BuildTinyTown: two junctions, a reservoir and a tank are 4 nodes with 2 of
    // them storage, and two pipes, a pump and a valve are 4 links. A test that changes the project
    // has to change these to match.
    TResultsFileContents s;
    s.Nodes = 4;
    s.Storage = 2;
    s.Links = 4;
    s.Pumps = 1;
    s.Valves = 1;
    s.Quality = 1;
    s.FlowUnits = 5;  // LPS
    // One hour and two periods put the results at 0:00 and 1:00, the times in the report's
    // headings.
    s.Duration = 3600;
    s.Periods = 2;
    // Asked for period p, field f and object i. The objects come in the order of the report's
    // rows: J1, J2, R1, T1 and P1, P2, PU1, V1.
    s.Value = [](int p, int f, int i) {
        static const float nodes[2][4][4] = {
            {{2.5f, 95.25f, 45.25f, 0.5f}, {1.25f, 90.125f, 40.125f, 0.25f}, {-3.75f, 100, 0, 1}, {0, 60.5f, 10.5f, 0.75f}},
            {{2, 96, 46, 0.6f}, {1, 91, 41, 0.3f}, {-3, 100, 0, 1}, {0, 61, 11, 0.8f}}};
        // The last number of each link is its status: the report shows 2 as Closed, 3 as Open and
        // 4 as Active. The fourth, the quality, has no column in the report's link table.
        static const float links[2][4][5] = {
            {{3.75f, 0.05305f, 0.125f, 0, 3}, {1.25f, 0.04f, 0.02f, 0, 3}, {1.25f, 0, -25.5f, 0, 3}, {0, 0, 0, 0, 2}},
            {{3, 0.04f, 0.1f, 0, 3}, {1, 0.03f, 0.016f, 0, 3}, {1, 0, -26, 0, 3}, {0.5f, 0.03f, 0.2f, 0, 4}}};
        // Fields 0 to 3 belong to nodes and the link fields start at 4, so f = 8 reads
        // links[p][i][4], the status. Link fields beyond the five given here are written as zero.
        if (f < 4) return nodes[p][i][f];
        return f - 4 < 5 ? links[p][i][f - 4] : 0.0f;
    };
    s.Energy = [](int, int k) {
        static const float record[6] = {75, 68.5f, 0.21f, 12.5f, 15.25f, 30};
        return record[k];
    };
    // The full report adds the charge to its total, 30.00 + 12.50 = 42.50, whereas the total row
    // of the energy report window leaves it out.
    s.DemandCharge = 12.5f;
    return s;
}

// The report by hand: the title page counts as two lines, so the tables
// fill page 1 to line 54, where the second period's node table (11 lines
// of room wanted) starts page 2.
const char* const TinyTownReport =
    "  Page 1                                                  22.12.26 11:30\n"
    "  **********************************************************************\n"
    "  *                             A Q U O R A                            *\n"
    "  *                     Hydraulic and Water Quality                    *\n"
    "  *                     Analysis for Pipe Networks                     *\n"
    "  *                           Version 2.0                              *\n"
    "  **********************************************************************\n"
    "  \n"
    "  Input File: tiny.net\n"
    "  \n"
    "  Tiny Town\n"
    "  Two junctions, a tank and a pump\n"
    "  \n"
    "  Link - Node Table:\n"
    "  ----------------------------------------------------------------------\n"
    "  Link           Start          End                Length  Diameter\n"
    "  ID             Node           Node                    m        mm\n"
    "  ----------------------------------------------------------------------\n"
    "  P1             R1             J1                   1000       300\n"
    "  P2             J1             J2                    500       200\n"
    "  PU1            J2             T1                   #N/A      #N/A Pump\n"
    "  V1             J1             T1                   #N/A       150 Valve\n"
    "  \n"
    "  Energy Usage:\n"
    "  ----------------------------------------------------------------------\n"
    "                    Usage   Avg.     Kw-hr      Avg.      Peak      Cost\n"
    "  Pump             Factor Effic.     /m3        Kw        Kw      /day\n"
    "  ----------------------------------------------------------------------\n"
    "  PU1               75.00  68.50      0.21     12.50     15.25     30.00\n"
    "  ----------------------------------------------------------------------\n"
    "                                                Demand Charge:     12.50\n"
    "                                                Total Cost:        42.50\n"
    "  \n"
    "  Node Results at 0:00 Hrs:\n"
    "  ----------------------------------------------------------------------\n"
    "  Node                Demand      Head  Pressure   Quality\n"
    "  ID                     LPS         m         m      mg/L\n"
    "  ----------------------------------------------------------------------\n"
    "  J1                    2.50     95.25     45.25      0.50\n"
    "  J2                    1.25     90.13     40.13      0.25\n"
    "  R1                   -3.75    100.00      0.00      1.00 Reservoir\n"
    "  T1                    0.00     60.50     10.50      0.75 Tank\n"
    "  \n"
    "  Link Results at 0:00 Hrs:\n"
    "  ----------------------------------------------------------------------\n"
    "  Link                  Flow  VelocityUnit Headloss    Status\n"
    "  ID                     LPS       m/s      m/km\n"
    "  ----------------------------------------------------------------------\n"
    "  P1                    3.75      0.05      0.13      Open\n"
    "  P2                    1.25      0.04      0.02      Open\n"
    "  PU1                   1.25      0.00    -25.50      Open Pump\n"
    "  V1                    0.00      0.00      0.00    Closed Valve\n"
    "  \n"
    "\n"
    "\f\n"
    "  Page 2                                                       Tiny Town\n"
    "  Node Results at 1:00 Hrs:\n"
    "  ----------------------------------------------------------------------\n"
    "  Node                Demand      Head  Pressure   Quality\n"
    "  ID                     LPS         m         m      mg/L\n"
    "  ----------------------------------------------------------------------\n"
    "  J1                    2.00     96.00     46.00      0.60\n"
    "  J2                    1.00     91.00     41.00      0.30\n"
    "  R1                   -3.00    100.00      0.00      1.00 Reservoir\n"
    "  T1                    0.00     61.00     11.00      0.80 Tank\n"
    "  \n"
    "  Link Results at 1:00 Hrs:\n"
    "  ----------------------------------------------------------------------\n"
    "  Link                  Flow  VelocityUnit Headloss    Status\n"
    "  ID                     LPS       m/s      m/km\n"
    "  ----------------------------------------------------------------------\n"
    "  P1                    3.00      0.04      0.10      Open\n"
    "  P2                    1.00      0.03      0.02      Open\n"
    "  PU1                   1.00      0.00    -26.00      Open Pump\n"
    "  V1                    0.50      0.03      0.20    Active Valve\n"
    "  \n";

// The rule under the table titles: 70 dashes after the report's left margin of two blanks.
const char* const Dashes70 = "  ----------------------------------------------------------------------";

// A fixed date text in place of the clock's lets the first line be compared byte for byte.
TFullReportJob TinyJob()
{
    TFullReportJob job;
    job.InputFileName = "tiny.net";
    job.DateText = "22.12.26 11:30";
    return job;
}

// The last line feed is taken off before splitting, so "a\nb\n" gives two lines and not a third,
// empty one. Only one is removed, so an empty line at the end of the report is still seen.
QStringList LinesOf(const QByteArray& bytes)
{
    QString text = QString::fromUtf8(bytes);
    if (text.endsWith('\n')) text.chop(1);
    return text.split('\n');
}

// A file that cannot be opened gives a text of its own, which no test can mistake for an empty
// file.
QByteArray ReadAll(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

}  // namespace

// Most tests build a project, attach a results file made for it and read the report back as lines.
// The tests of the command also script the answers of the dialogs. The project, the attached
// results and the decimals are global, so cleanup undoes what would carry over to the next test.
class FullReportTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    TScriptedDialogs dialogs_;

    // Writes, checks and attaches a results file for the project that is current at the time, so
    // the project has to be built first. A run with warnings is accepted too, and its verdict is
    // kept in LastRunState as after a real run. Any failed step returns false, which the calling
    // test checks.
    bool Attach(const TResultsFileContents& contents, const char* name = "fixture.out")
    {
        const QString file = dir_.filePath(name);
        if (!WriteResultsFileTo(file, contents)) return false;
        const TRunStatus verdict = CheckResultsFile(file);
        if (verdict != lrSuccess && verdict != lrWarning) return false;
        ResultsAvailable = true;
        LastRunState = verdict;
        return AttachResults();
    }

    // Writes the report to memory. On failure the text "<failed>" is returned, so a comparison
    // with an expected report fails and shows why.
    QByteArray Report(const TFullReportJob& job)
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        if (!WriteFullReport(buffer, job)) return "<failed>";
        return buffer.data();
    }

private slots:
    void initTestCase() { SetDialogs(&dialogs_); }
    // The results file lies in dir_, so it is detached before the folder is removed with the test
    // object.
    void cleanupTestCase() { DetachResults(); SetDialogs(nullptr); }
    // Runs after each test, also after a failed one. Answers that a test did not use up are
    // dropped here, as the small case of sizeQuestion leaves its "No" behind and it would
    // otherwise answer a question of a later test.
    void cleanup()
    {
        DetachResults();
        // rowValuesAreTheBrowsersTexts changes the decimals of four variables, and the other tests
        // expect two.
        ResetDecimals();
        dialogs_.Messages.clear();
        dialogs_.FileTitles.clear();
        dialogs_.MessageAnswers.clear();
        dialogs_.FileAnswers.clear();
    }

    void tinyTownByteForByte()
    {
        BuildTinyTown();
        QVERIFY(Attach(TinyTownResults()));
        const QByteArray report = Report(TinyJob());
        // Line by line first, for a readable failure.
        const QStringList got = LinesOf(report), want = LinesOf(TinyTownReport);
        // The loop stops at the shorter of the two lists, so missing or extra lines at the end are
        // caught only by the comparison of the whole report below.
        for (int i = 0; i < std::min(got.size(), want.size()); ++i)
            QCOMPARE(got[i], want[i]);
        QCOMPARE(report, QByteArray(TinyTownReport));
    }

    void onePeriodHasNoTimesAndNoPumpsNoEnergyTable()
    {
        BuildTinyTown();
        // The pump goes from the project and from the file's counts together: 3 links, no pumps.
        // V1 is then the file's third link.
        ProjectNet.CategoryLists[ocPump].Delete(0);
        TResultsFileContents s = TinyTownResults();
        s.Links = 3;
        s.Pumps = 0;
        s.Periods = 1;
        s.Duration = 0;
        QVERIFY(Attach(s));
        const QStringList lines = LinesOf(Report(TinyJob()));
        QVERIFY(lines.contains("  Node Results:"));
        QVERIFY(lines.contains("  Link Results:"));
        // With a single period the titles carry no time, so "Node Results:" stands without "at
        // 0:00 Hrs".
        QVERIFY(!lines.filter(" at ").size());
        QVERIFY(!lines.filter("Energy Usage").size());
        QVERIFY(!lines.filter("Demand Charge").size());
        // The filter minds upper and lower case, so "a pump" in the project's notes does not
        // count, but the word behind a pump's row would.
        QVERIFY(!lines.filter(" Pump").size());
        // One row in the link-node table and one in the link results: the valve stays when the
        // pump is gone.
        QCOMPARE(lines.filter("  V1  ").size(), 2);
    }

    // 60 junctions, no links, one period: 13 lines of title page, 6 of the
    // empty link-node table and 5 of the node table's header leave room for
    // J1 .. J31; J32 follows the break and the continued header.
    void row55BreaksThePageAndContinuesTheTable()
    {
        NewProject();
        ProjectNet.Options.Title = "Long Street";
        UseSiUnits();
        for (int i = 1; i <= 60; ++i) AddNode(ocJunction, QString("J%1").arg(i));
        TResultsFileContents s;
        s.Nodes = 60;
        // Field 2 is the pressure, so each junction's row can be told by its number: J32 is object
        // 31 and shows 30 + 31 = 61.00.
        s.Value = [](int, int f, int i) { return f == 2 ? 30.0f + i : 0.0f; };
        QVERIFY(Attach(s));
        const QStringList lines = LinesOf(Report(TinyJob()));
        const int j31 = static_cast<int>(lines.indexOf(QRegularExpression("^  J31 .*")));
        QVERIFY(j31 > 0);
        // The physical lines of page 1: its heading counts as two.
        QCOMPARE(j31 + 2, REPORT_PAGE_LINES);
        // Nine lines cover the whole break: an empty line, the form feed, the page heading, the
        // five lines of the continued header and the first row after it.
        const QStringList next = lines.mid(j31 + 1, 9);
        const QStringList want = {
            "",
            "\f",
            "  Page 2                                                     Long Street",
            "  Node Results: (continued)",
            Dashes70,
            "  Node                Demand      Head  Pressure   Quality",
            "  ID                     LPS         m         m      mg/L",
            Dashes70,
            "  J32                   0.00      0.00     61.00      0.00",
        };
        QCOMPARE(next, want);
        // The table's second part ends with its empty line; the (empty)
        // link table follows on the same page.
        QCOMPARE(lines.filter("(continued)").size(), 1);
        const int j60 = static_cast<int>(lines.indexOf(QRegularExpression("^  J60 .*")));
        // The break must not upset the end of the table: after the last row come one empty line
        // and the title of the next table, without a second page break.
        QCOMPARE(lines.mid(j60 + 1, 3), QStringList({"  ", "  Link Results:", Dashes70}));
        QCOMPARE(lines.filter("\f").size(), 1);
    }

    // 60 pipes between two junctions. Page 1: 13 title lines, the
    // link-node header and P1 .. P37. Page 2: P38 .. P60 and the empty line
    // (to line 32), the node table (to 40), the link header and P1 .. P10.
    // Page 3: P11 .. P57; page 4: P58 .. P60. Each part repeats its own
    // table's header; the node table fits and does not.
    void everyTableContinuesUnderItsOwnTitle()
    {
        NewProject();
        ProjectNet.Options.Title = "Parallel Pipes";
        UseSiUnits();
        TNode* a = AddNode(ocJunction, "A");
        TNode* b = AddNode(ocJunction, "B");
        for (int i = 1; i <= 60; ++i) {
            TLink* pipe = AddLink(ocPipe, QString("P%1").arg(i), a, b);
            pipe->PropValues[2] = "10";
            pipe->PropValues[3] = "150";
        }
        TResultsFileContents s;
        s.Nodes = 2;
        s.Links = 60;
        // Field 4 is the links' flow, so pipe P17, object 16, shows 0.5 * 16 = 8.00. Its status is
        // written as 0, which the report shows as Closed.
        s.Value = [](int, int f, int i) { return f == 4 ? 0.5f * i : 0.0f; };
        QVERIFY(Attach(s));
        const QStringList lines = LinesOf(Report(TinyJob()));
        QStringList continued, lastRows;
        // Each continued title is checked backwards: the page heading is one line above it, the
        // form feed two and the empty line three. The line four above is therefore the last row of
        // the page before.
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].endsWith(" (continued)")) {
                QVERIFY(lines[i - 1].startsWith("  Page "));
                QCOMPARE(lines[i - 2], QString("\f"));
                QCOMPARE(lines[i - 3], QString());
                continued << lines[i];
                // Six characters take in the margin, the ID and the blank after it, so P1 could
                // not pass for P10.
                lastRows << lines[i - 4].left(6);
            }
        QCOMPARE(continued, QStringList({"  Link - Node Table: (continued)", "  Link Results: (continued)",
                                         "  Link Results: (continued)"}));
        QCOMPARE(lastRows, QStringList({"  P37 ", "  P10 ", "  P57 "}));
        // As many form feeds as continued titles: every break of this report falls inside a table.
        QCOMPARE(lines.filter("\f").size(), 3);
        // Every pipe has one row in each table.
        QCOMPARE(lines.filter(QRegularExpression("^  P17 ")).size(), 2);
        QVERIFY(lines.contains("  P17            A              B                      10       150"));
        QVERIFY(lines.contains("  P17                   8.00      0.00      0.00    Closed"));
    }

    // The demand charge is the float after the last energy record of the
    // file, also when the project's last pump with results is not the
    // file's last pump: the float after PU1's record is PU2's link index.
    void demandChargeIsTheFilesWhicheverPumpsHaveResults()
    {
        BuildTinyTown();
        TNode* j2 = ProjectNet.NodeAt(ocJunction, 1);
        // PU2 lacks an end node: not in the input file, no results.
        AddLink(ocPump, "PU2", j2, nullptr);
        TResultsFileContents s = TinyTownResults();
        // The file counts five links and two pumps, although PU2 gets no result slot in the
        // project. The place of the demand charge has to be worked out from the file's own counts.
        s.Links = 5;
        s.Pumps = 2;
        // PU1's six figures are 10 to 60, so its cost is 60.00 and the total 60.00 + 7.25 = 67.25.
        // The 100 of the second pump would show at once if its record were counted in.
        s.Energy = [](int pump, int k) { return pump == 0 ? 10.0f * (k + 1) : 100.0f; };
        s.DemandCharge = 7.25f;
        QVERIFY(Attach(s));
        // Attaching gives a slot only to links that the input file would hold, so the pump with
        // the open end is left at -1.
        QCOMPARE(ProjectNet.LinkAt(ocPump, 1)->ResultSlot, -1);
        const QStringList lines = LinesOf(Report(TinyJob()));
        QVERIFY(lines.contains("  PU1               10.00  20.00     30.00     40.00     50.00     60.00"));
        QVERIFY(!lines.filter("PU2").size());
        QVERIFY(lines.contains("                                                Demand Charge:      7.25"));
        QVERIFY(lines.contains("                                                Total Cost:        67.25"));
    }

    // Fewer than 100 rows: the progress steps at every row (20 rows here:
    // 4 in the link-node table, 8 in each period's tables).
    void progressStepsAtEveryRowOfASmallReport()
    {
        BuildTinyTown();
        QVERIFY(Attach(TinyTownResults()));
        QList<int> steps;
        int tables = 0;
        TFullReportJob job = TinyJob();
        // Both callbacks only record. The comparison below shows that a report with them is byte
        // for byte the one without them.
        job.Progress = [&steps](int percent) { steps << percent; };
        job.BeforeTable = [&tables] { ++tables; };
        QCOMPARE(Report(job), QByteArray(TinyTownReport));
        QList<int> want;
        // With 20 rows each row is worth 5 percent. The 100 after the loop is the report's closing
        // step, so 100 is given twice: by the last row and at the end.
        for (int row = 1; row <= 20; ++row) want << row * 5;
        want << 100;
        QCOMPARE(steps, want);
        // The link-node table and the energy table come without this call, so the count is 4 and
        // not 6.
        QCOMPARE(tables, 4);  // before each period's two tables
    }

    // The size is 60 bytes for each row, and the rows are the links once for the link-node table
    // plus nodes and links for every period. The first case gives 25000 + 25 * 45000 = 1150000
    // rows, or 69 Mbytes. The second gives 54000 rows, 3.24 Mbytes, too little for a question.
    void sizeQuestion_data()
    {
        QTest::addColumn<int>("nodes");
        QTest::addColumn<int>("links");
        QTest::addColumn<int>("periods");
        // An empty text means that no question may be asked.
        QTest::addColumn<QString>("question");
        QTest::newRow("69 Mbytes") << 20000 << 25000 << 25
                                   << "This full report will use over 69 Mbytes of disk space. Do you wish to proceed?";
        QTest::newRow("3 Mbytes") << 1000 << 1200 << 24 << QString();
        // 178500 rows of 60 bytes: 10.71, over 10.
        QTest::newRow("just over 10") << 1500 << 1500 << 59 << "This full report will use over 10 Mbytes of disk space. Do you wish to proceed?";
    }
    void sizeQuestion()
    {
        QFETCH(int, nodes);
        QFETCH(int, links);
        QFETCH(int, periods);
        QFETCH(QString, question);
        // The project stays empty, so the size in the question can only come from the counts in
        // the results file.
        NewProject();
        TResultsFileContents s;
        s.Nodes = nodes;
        s.Links = links;
        s.Periods = periods;
        // Hourly periods with the first at 0:00, so 25 periods span 24 hours.
        s.Duration = 3600 * (periods - 1);
        QVERIFY(Attach(s, "size.out"));
        TRecordingFeedback feedback;
        // "No" ends the command before the file chooser.
        dialogs_.MessageAnswers = {mbNo};
        FullReportCommand("net.net", dir_.path(), feedback);
        // A small report goes straight to the file chooser, and the prepared "No" is never asked
        // for.
        if (question.isEmpty()) {
            QVERIFY(dialogs_.Messages.empty());
            QCOMPARE(dialogs_.FileTitles.size(), 1);
        } else {
            QCOMPARE(int(dialogs_.Messages.size()), 1);
            QCOMPARE(int(dialogs_.Messages[0].Kind), int(TMsgKind::Confirmation));
            QCOMPARE(dialogs_.Messages[0].Text, question);
            QVERIFY(dialogs_.FileTitles.isEmpty());
            // "Yes" goes on to the file chooser.
            dialogs_.Messages.clear();
            dialogs_.MessageAnswers = {mbYes};
            FullReportCommand("net.net", dir_.path(), feedback);
            QCOMPARE(dialogs_.FileTitles.size(), 1);
        }
        QVERIFY(feedback.Statuses.isEmpty());  // the chooser was cancelled
    }

    void commandWritesTheChosenFile()
    {
        BuildTinyTown();
        QVERIFY(Attach(TinyTownResults()));
        const QString name = dir_.filePath("chosen.rpt");
        TFileAnswer answer;
        answer.FileName = name;
        dialogs_.FileAnswers = {answer};
        TRecordingFeedback feedback;
        // The command gets the full path of the input file, yet the report has to name it as
        // "tiny.net", without the folder, to match the expected text.
        FullReportCommand(dir_.filePath("tiny.net"), dir_.path(), feedback);
        QVERIFY(dialogs_.Messages.empty());
        // The empty text at the end clears the status line once the report is written.
        QCOMPARE(feedback.Statuses, QStringList({"Writing full report...", ""}));
        // All but the date of the first line.
        QStringList got = LinesOf(ReadAll(name)), want = LinesOf(TinyTownReport);
        // Makes sure that there is a first line to look at and to remove. That line holds the time
        // of writing, so only its beginning can be compared.
        QVERIFY(got.size() > 1);
        QVERIFY(got[0].startsWith("  Page 1      "));
        got.removeFirst();
        want.removeFirst();
        QCOMPARE(got, want);
    }

    void fileChooserOffersTheProjectsName()
    {
        BuildTinyTown();
        QVERIFY(Attach(TinyTownResults()));
        // Keeps the request of the last file question and answers with an empty one, which counts
        // as cancelled. The command therefore ends after the chooser, and the paths used below
        // need not exist.
        struct TRecordingChooser : TScriptedDialogs {
            TFileRequest Last;
            TFileAnswer SaveFile(const TFileRequest& request) override
            {
                Last = request;
                return {};
            }
        } chooser;
        SetDialogs(&chooser);
        TRecordingFeedback feedback;
        FullReportCommand("/data/nets/tiny.town.net", "/data", feedback);
        // Only the last extension is replaced: "tiny.town.net" keeps its inner dot and becomes
        // "tiny.town.rpt".
        QCOMPARE(chooser.Last.InitialName, QString("tiny.town.rpt"));
        QCOMPARE(chooser.Last.Filter, QString("Report files (*.RPT)|*.RPT|All files|*.*"));
        QCOMPARE(chooser.Last.DefaultExt, QString("rpt"));
        QCOMPARE(chooser.Last.Directory, QString("/data"));
        // Without an input file there is no name to offer, so the chooser starts with the pattern
        // for reports.
        FullReportCommand("", "/data", feedback);
        QCOMPARE(chooser.Last.InitialName, QString("*.rpt"));
        SetDialogs(&dialogs_);
    }

    void fileThatCannotBeCreatedIsNamed()
    {
        BuildTinyTown();
        QVERIFY(Attach(TinyTownResults()));
        TFileAnswer answer;
        // The folder does not exist, so the file cannot be created in it. The message gives the
        // name alone, without the path.
        answer.FileName = dir_.filePath("no such folder/lost.rpt");
        dialogs_.FileAnswers = {answer};
        TRecordingFeedback feedback;
        FullReportCommand("tiny.net", dir_.path(), feedback);
        QCOMPARE(dialogs_.LastText(), QString("Could not write full report to file lost.rpt"));
        QVERIFY(!QFileInfo::exists(answer.FileName));
    }

    // The results file loses its last period after it was opened: the
    // report fails there, and the older report stays as it was.
    void failedReportLeavesTheOlderFile()
    {
        BuildTinyTown();
        QVERIFY(Attach(TinyTownResults(), "shrinking.out"));
        // Cuts the attached file right behind its first period. The file was complete when it was
        // checked, so the failure comes only when the second period is read, with part of the
        // report already made.
        QVERIFY(QFile::resize(dir_.filePath("shrinking.out"), Output.PeriodsStart + Output.PeriodBytes));
        const QString name = dir_.filePath("older.rpt");
        QVERIFY(WriteBytes(name, "an older report\n"));
        QCOMPARE(int(WriteFullReportFile(name, TinyJob())), int(frFailed));
        QCOMPARE(ReadAll(name), QByteArray("an older report\n"));
        // Nothing else is left in the folder.
        QCOMPARE(QDir(dir_.path()).entryList({"older*"}, QDir::Files | QDir::Hidden), QStringList{"older.rpt"});
        // Through the command, the user hears of it.
        TFileAnswer answer;
        // The same old file is chosen in the dialog, so the command has to fail in the same way
        // and leave it untouched once more.
        answer.FileName = name;
        dialogs_.FileAnswers = {answer};
        dialogs_.Messages.clear();
        TRecordingFeedback feedback;
        FullReportCommand("tiny.net", dir_.path(), feedback);
        QCOMPARE(dialogs_.LastText(), QString("Could not write full report to file older.rpt"));
        QCOMPARE(ReadAll(name), QByteArray("an older report\n"));
    }

    // The rows show the browser's value texts, for every rounding case:
    // ties at the seventh digit and at the last decimal, carries, signs,
    // tiny and huge values, and no value. Three variables get other
    // decimals than two.
    void rowValuesAreTheBrowsersTexts()
    {
        NewProject();
        UseSiUnits();
        // Variables 5 to 7 are the node table's head, pressure and quality, and link variable 7 is
        // the velocity. Demand, flow and headloss keep two decimals, so the same value is printed
        // with different numbers of decimals.
        NodeVarUnits[5].Decimals = 0;
        NodeVarUnits[6].Decimals = 3;
        NodeVarUnits[7].Decimals = 6;
        LinkVarUnits[7].Decimals = 1;
        // Some of these are exact in binary and so are true ties: 0.125 lies midway between 0.12
        // and 0.13, and 1234567.5 and 1234568.5 lie midway between two numbers of seven digits,
        // one after an odd and one after an even digit. Others, such as 99.995, carry into a new
        // digit.
        const std::vector<float> chosen = {
            0.0f, -0.0f, 0.125f, -0.125f, 0.375f, 2.5f, 3.5f, -2.5f, 0.005f, 0.015f, 1.005f, 0.0049999f,
            99.995f, 9.995f, 999999.5f, 1234567.5f, 1234568.5f, 9999999.0f, 9999999.5f, 10000000.0f,
            -12345678.0f, 1.0e-30f, -1.0e-30f, 1.0e20f, 0.0005f, 0.0015f, 0.00049999f, 7.0e-7f, 123.4565f,
            std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), NO_VALUE,
            std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max()};
        std::vector<float> values = chosen;
        // The fixed seed gives the same values at each run, so a failure can be repeated.
        std::mt19937 random(2026);
        std::uniform_int_distribution<int> exponent(-40, 40), sixteenth(-1600, 1600);
        std::uniform_real_distribution<float> unit(1.0f, 2.0f);
        for (int i = 0; i < 3000; ++i) {
            // The powers of two from -40 to 40 spread the values over very small and very large
            // sizes, with the sign changing each time.
            values.push_back(std::ldexp(unit(random), exponent(random)) * (i % 2 ? -1.0f : 1.0f));
            // Sixteenths between -100 and 100 are exact in a float, so many of them are real ties:
            // 2 / 16 = 0.125 at two decimals, for example.
            values.push_back(static_cast<float>(sixteenth(random)) / 16.0f);
        }
        const int n = static_cast<int>(values.size());
        for (int i = 0; i < n; ++i) AddNode(ocJunction, QString("J%1").arg(i));
        TNode* a = ProjectNet.NodeAt(ocJunction, 0);
        // All pipes run from the first junction to itself. The report needs only an end node for
        // each, and one pipe per value gives the link table as many rows as the node table.
        for (int i = 0; i < n; ++i) AddLink(ocPipe, QString("P%1").arg(i), a, a);
        TResultsFileContents s;
        s.Nodes = n;
        s.Links = n;
        s.Periods = 2;
        s.Duration = 3600;
        // Every object sees every value in some field and period.
        s.Value = [&values, n](int p, int f, int i) { return values[static_cast<std::size_t>((i + 7 * f + 3 * p) % n)]; };
        QVERIFY(Attach(s));
        const QStringList lines = LinesOf(Report(TinyJob()));
        // This place in the report only moves forward, through both tables of both periods, so the
        // rows must also come in the right order. Page breaks and repeated headers are skipped on
        // the way, and so is the link-node table, whose rows start like those of the link results.
        int at = 0;
        for (int p = 0; p < 2; ++p) {
            for (int i = 0; i < n; ++i) {
                QString want = "  " + QString("J%1").arg(i).leftJustified(15) + " ";
                // Each value is set to the right in ten characters. Padding does not cut a longer
                // text, so a wide number has to appear in the row in full.
                for (int v = 4; v <= 7; ++v) want += NodeResultText(v, p, ocJunction, i).rightJustified(10);
                while (at < lines.size() && !lines[at].startsWith(want.left(18))) ++at;
                // The first 18 characters are the margin, the ID in 15 places and a blank.
                // Reaching the end of the report means that the row is missing, and the message
                // then shows which one.
                QVERIFY2(at < lines.size(), qPrintable(want));
                QCOMPARE(lines[at], want);
            }
            for (int i = 0; i < n; ++i) {
                QString want = "  " + QString("P%1").arg(i).leftJustified(15) + " ";
                // Flow, velocity, unit headloss and status: the four columns of the link table are
                // not neighbours in the browser's numbering.
                for (int v : {6, 7, 8, 12}) want += LinkResultText(v, p, ocPipe, i).rightJustified(10);
                while (at < lines.size() && !lines[at].startsWith(want.left(18))) ++at;
                QVERIFY2(at < lines.size(), qPrintable(want));
                QCOMPARE(lines[at], want);
            }
        }
    }

    // The same arithmetic as in sizeQuestion, but without a results file, so the counts can be far
    // larger. The huge case is 3000000 + 8760 * 5000000 = 43803000000 rows, which only 64 bits can
    // hold.
    void megabytesAndRows_data()
    {
        QTest::addColumn<qint64>("nodes");
        QTest::addColumn<qint64>("links");
        QTest::addColumn<qint64>("periods");
        QTest::addColumn<qint64>("rows");
        QTest::addColumn<double>("megabytes");
        QTest::newRow("69") << qint64(20000) << qint64(25000) << qint64(25) << qint64(1150000) << 69.0;
        QTest::newRow("3") << qint64(1000) << qint64(1200) << qint64(24) << qint64(54000) << 3.24;
        // Beyond 32 bits of rows.
        QTest::newRow("huge") << qint64(2000000) << qint64(3000000) << qint64(8760) << qint64(43803000000)
                              << 2628180.0;
    }
    void megabytesAndRows()
    {
        QFETCH(qint64, nodes);
        QFETCH(qint64, links);
        QFETCH(qint64, periods);
        QFETCH(qint64, rows);
        QFETCH(double, megabytes);
        QCOMPARE(FullReportRows(nodes, links, periods), rows);
        // A megabyte is a million bytes here: 54000 rows of 60 bytes are 3.24.
        QCOMPARE(FullReportMegabytes(nodes, links, periods), megabytes);
    }
};

int main(int argc, char** argv)
{
    // The locale is changed before anything else runs, so every number in the tests is written
    // under a decimal comma, while the expected reports have points throughout.
    UseDecimalCommaLocale();
    QCoreApplication app(argc, argv);
    FullReportTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "fullreport_test.moc"
