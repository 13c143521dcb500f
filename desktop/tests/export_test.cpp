// Input file, map file and scenario file export.
#include "Ddataexp.h"
#include "Uexport.h"
#include "Uglobals.h"
#include "desktop_test_support.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Overlays the given slot values on the object that NewNodeObject makes; slots left out keep their
// defaults. ProjectNet takes ownership, and the returned pointer only borrows the node so that the
// caller can go on to set coordinates or demands.
TNode* AddNode(int category, const QString& id, std::initializer_list<std::pair<int, QString>> values) {
    auto node = NewNodeObject(category);
    for (const auto& [i, v] : values) node->PropValues[i] = v;
    // Must be fetched before the move below, after which the unique_ptr is null.
    TNode* raw = node.get();
    ProjectNet.AddObject(category, id, std::move(node));
    return raw;
}

// Works like AddNode, with two end nodes that are borrowed rather than owned. Either may be null:
// P3 below has no end node.
TLink* AddLink(int category, const QString& id, TNode* from, TNode* to,
               std::initializer_list<std::pair<int, QString>> values) {
    auto link = NewLinkObject(category);
    link->FromNode = from;
    link->ToNode = to;
    for (const auto& [i, v] : values) link->PropValues[i] = v;
    TLink* raw = link.get();
    ProjectNet.AddObject(category, id, std::move(link));
    return raw;
}

// The network whose export is written out by hand in
// fixtures/export_small.inp.
void BuildSmallNetwork() {
    using namespace slot;
    TOptions& o = ProjectNet.Options;
    o.Title = "Small test network";
    o.Notes << "second line";
    o.PropValues[opt::Headloss] = "H-W";
    o.PropValues[opt::QualParam] = "Chemical";
    o.PropValues[opt::MassUnits] = "ug/L";

    auto* j1 = static_cast<TJunc*>(AddNode(ocJunction, "J1",
        {{Comment, "first"}, {Tag, "Zone1"}, {JuncElev, "100"}, {JuncDemand, "5"}, {JuncPattern, "P1"},
         {JuncEmitter, "0.5"}, {JuncInitQual, "0.2"}, {JuncSrcQual, "1.5"}, {JuncSrcPat, "P1"},
         {JuncSrcType, "MASS"}}));
    // Two entries make J1 a junction with several demand categories. The first repeats the
    // junction's own demand and pattern slots, 5 and P1.
    j1->DemandList << MakeDemandEntry("5", "P1", "dom") << MakeDemandEntry("2.5", "", "ind");
    j1->X = 12.5f;
    j1->Y = 30.25f;
    auto* j2 = static_cast<TJunc*>(AddNode(ocJunction, "J2", {{JuncElev, "95.5"}, {JuncSrcQual, "0"}}));
    j2->DemandList << MakeDemandEntry("0", "  ", " ");  // one category: no [DEMANDS] line
    j2->X = -4.0f;
    j2->Y = 1.0e6f;
    TNode* r1 = AddNode(ocReservoir, "R1", {{Comment, "source"}, {ResHead, "120"}});
    r1->X = 0.0f;
    r1->Y = 0.0f;
    // T1 gets no X or Y, unlike the other three nodes, so it keeps the position NewNodeObject gave
    // it. The minimum volume is spaces rather than empty, to cover a blank value that still has
    // characters.
    TNode* t1 = AddNode(ocTank, "T1",
        {{TankElev, "110"}, {TankInitLvl, "3"}, {TankMinLvl, "1"}, {TankMaxLvl, "6"}, {TankDiam, "12"},
         {TankMinVol, "  "}, {TankMixModel, "2Comp"}, {TankMixFrac, "0.4"}, {TankKbulk, "-0.3"},
         {TankInitQual, "0.5"}});

    TLink* p1 = AddLink(ocPipe, "P1", r1, j1,
        {{Comment, "main"}, {PipeLength, "1000"}, {PipeDiam, "300"}, {PipeRough, "130"}, {PipeKbulk, "-0.5"}});
    p1->AddVertex(5.0f, 5.0f);
    // 6.126 has no exact float value, unlike the other coordinates here, so the text for this
    // vertex depends on how the writer rounds.
    p1->AddVertex(6.126f, 7.0f);
    AddLink(ocPipe, "P2", j1, j2,
        {{Tag, "old"}, {PipeLength, "500"}, {PipeDiam, "200"}, {PipeRough, "120"}, {PipeMloss, "0.2"},
         {PipeStatus, "CV"}});
    // Diameter and roughness are left unset on purpose: the scenario test expects the defaults
    // 101.6 and 0.013 for this pipe. Changing the defaults of a new pipe therefore changes that
    // test.
    TLink* p3 = AddLink(ocPipe, "P3", j2, nullptr, {{Tag, "lost"}, {PipeKwall, "-1.0"}});
    p3->AddVertex(3.0f, 4.0f);

    AddLink(ocPump, "PU1", j2, t1, {{PumpPower, "5"}});
    // PU1 is defined by power alone, PU2 by a curve together with speed, status, efficiency and
    // price, so both ways of describing a pump reach the writer.
    AddLink(ocPump, "PU2", j1, t1,
        {{PumpCurve, "C1"}, {PumpSpeed, "1.2"}, {PumpStatus, "Closed"}, {PumpEffic, "E1"}, {PumpPrice, "0.1"},
         {PumpPricePat, "PP"}});
    AddLink(ocValve, "V1", j1, j2, {{ValveDiam, "150"}, {ValveSetting, "40"}, {ValveStatus, "Closed"}});
    AddLink(ocValve, "V2", j2, j1, {{ValveDiam, "100"}, {ValveType, "TCV"}, {ValveSetting, "5"}, {ValveMloss, ""}});

    auto p1Pattern = std::make_unique<TPattern>();
    p1Pattern->Comment = "demand";
    // Thirteen factors here and none in P2 below cover a long pattern and an empty one.
    for (const char* f : {"0.5", "0.6", "0.7", "0.8", "0.9", "1.0", "1.1", "1.2", "1.3", "1.4", "1.5", "1.6", "1.7"})
        p1Pattern->Factors << f;
    ProjectNet.AddObject(ocPattern, "P1", std::move(p1Pattern));
    ProjectNet.AddObject(ocPattern, "P2", std::make_unique<TPattern>());

    auto curve = std::make_unique<TCurve>();
    curve->Comment = "main pump";
    // X and Y values pair up by index, giving the points (0, 50), (10, 40) and (20, 20). Both
    // lists must stay the same length.
    curve->XValues << "0" << "10" << "20";
    curve->YValues << "50" << "40" << "20";
    ProjectNet.AddObject(ocCurve, "C1", std::move(curve));

    ProjectNet.SimpleControlText << "LINK PU1 OPEN IF NODE T1 BELOW 2";
    ProjectNet.RuleText << "RULE 1" << "IF TANK T1 LEVEL ABOVE 5" << "THEN PUMP PU1 STATUS IS CLOSED";

    auto label = std::make_unique<TMapLabel>();
    label->X = 12.5f;
    label->Y = 20.0f;
    label->AnchorNode = j1;
    ProjectNet.AddObject(ocLabel, "Main St", std::move(label));

    // The map extent is a global of its own, not part of ProjectNet, so it has to be filled
    // separately.
    MapExtent.MinX = 0;
    MapExtent.MinY = 0;
    MapExtent.MaxX = 100.5L;
    MapExtent.MaxY = 200;
    MapExtent.UnitsKind = 1;
}

// Cuts from the first line equal to "from" up to, but not including, "to": A, B, x, C without B to
// C leaves A, C. If either line is absent or they are in the wrong order, the list comes back
// whole and the later comparison shows the difference.
QStringList Without(QStringList lines, const QString& from, const QString& to) {
    const int a = lines.indexOf(from), b = lines.indexOf(to);
    if (a >= 0 && b > a) lines.erase(lines.begin() + a, lines.begin() + b);
    return lines;
}

// Compares line by line, naming the first line that differs.
void CompareLines(const QStringList& actual, const QStringList& expected) {
    // The common part is compared before the sizes, so a dropped line is reported at the place
    // where it is missing rather than as a bare count. QFAIL and QCOMPARE return from this helper
    // only, not from the calling test, which is why callers use it as their last step.
    const int n = std::min(actual.size(), expected.size());
    for (int i = 0; i < n; ++i)
        if (actual[i] != expected[i])
            QFAIL(qPrintable(QString("line %1 differs:\n  actual:   \"%2\"\n  expected: \"%3\"")
                                 .arg(i + 1).arg(actual[i], expected[i])));
    QCOMPARE(actual.size(), expected.size());
}

// The lines of one section of an exported file, header excluded, up to the
// next empty line.
QStringList SectionLines(const QStringList& lines, const QString& header) {
    QStringList out;
    // Finds the first section of that name. An input file has [REACTIONS] twice, so the second one
    // needs lastIndexOf, as in blankDefaultPatternAndWallOrderZero. A missing header gives an
    // empty list, and a column header line counts as part of the section.
    int i = lines.indexOf(header);
    if (i < 0) return out;
    for (++i; i < lines.size() && !lines[i].isEmpty(); ++i) out << lines[i];
    return out;
}

// The "Export Scenario" dialog as a script: what the user chooses.
class TScriptedDataExportForm : public TDataExportForm {
public:
    bool Execute(TScenarioGroups& groups, QStringList& notes) override {
        // The groups must be inspected before the next assignment overwrites them; this records
        // whether the dialog was opened with everything unticked.
        ShownCleared = !groups.Demands && !groups.Diameters && !groups.Roughness && !groups.Quality &&
                       !groups.Reactions && !groups.Controls;
        groups = Choice;
        notes = Notes;
        return Confirm;
    }
    QString AskSaveFileName(const QString& title, const QString& filter, const QString& initial) override {
        // Three strings are added per call, so an empty list proves that no file name was asked
        // for.
        Asked << title << filter << initial;
        return FileName;
    }
    void ShowError(const QString& text) override { Errors << text; }

    bool Confirm = true;
    TScenarioGroups Choice;
    QStringList Notes;
    // An empty name plays the part of a cancelled save dialog.
    QString FileName;
    bool ShownCleared = false;
    QStringList Asked, Errors;
};

}  // namespace

// Each private slot is a test run by Qt Test, and a slot ending in _data supplies the rows for the
// slot of the same name. The tests build a network in the global ProjectNet, export it to a
// temporary directory and compare the lines read back.
class ExportTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the tests. If the locale cannot be set, Qt Test runs none of them, since
    // number formatting would then go unchecked against a decimal comma.
    void initTestCase() { QVERIFY(UseDecimalCommaLocale()); }
    // Runs before every test and every data row. ProjectNet is global, so without it the objects
    // of one test would turn up in the next export.
    void init() { NewProject(); }

    void exportMatchesHandCheckedFixtureLineByLine() {
        BuildSmallNetwork();
        QTemporaryDir dir;
        const QString file = dir.filePath("out.inp");
        QString error;
        // The second argument asks for the map sections; runFileLeavesOutTheMapSections passes
        // false for the same network.
        QVERIFY2(WriteNetworkFile(file, true, &error), qPrintable(error));
        CompareLines(ReadLines(file), ReadLines(AQ_DESKTOP_FIXTURES "/export_small.inp"));
    }

    void runFileLeavesOutTheMapSections() {
        BuildSmallNetwork();
        QTemporaryDir dir;
        const QString file = dir.filePath("run.inp");
        QVERIFY(WriteNetworkFile(file, false));
        // The expected text is derived from the full fixture, so both tests follow one file. [END]
        // stays, as the cut stops before it.
        const QStringList expected =
            Without(ReadLines(AQ_DESKTOP_FIXTURES "/export_small.inp"), "[COORDINATES]", "[END]");
        CompareLines(ReadLines(file), expected);
    }

    void mapFileHoldsOnlyTheMapSections() {
        BuildSmallNetwork();
        QTemporaryDir dir;
        const QString file = dir.filePath("net.map");
        QVERIFY(WriteMapFile(file));
        QStringList expected = ReadLines(AQ_DESKTOP_FIXTURES "/export_small.inp");
        // Everything from [COORDINATES] onward is expected, so the fixture must keep its map
        // sections together at the end, with [END] as the very last line.
        expected = expected.mid(expected.indexOf("[COORDINATES]"));
        expected.removeLast();  // [END]
        CompareLines(ReadLines(file), expected);
    }

    void pumpSpeedGivesStatusLineOnlyWhenNotOne_data() {
        QTest::addColumn<QString>("speed");
        QTest::addColumn<QStringList>("status");
        // The speed is compared as a number, so 1 and 1.0 both count as the normal speed. Text
        // that is no number gives no status line either, while 0 does give one.
        QTest::newRow("one") << "1" << QStringList{};
        QTest::newRow("one point zero") << "1.0" << QStringList{};
        QTest::newRow("not a number") << "fast" << QStringList{};
        QTest::newRow("blank") << "" << QStringList{};
        QTest::newRow("zero") << "0" << QStringList{" PU              \t0"};
        QTest::newRow("higher") << "1.25" << QStringList{" PU              \t1.25"};
    }
    void pumpSpeedGivesStatusLineOnlyWhenNotOne() {
        QFETCH(QString, speed);
        QFETCH(QStringList, status);
        TNode* a = AddNode(ocJunction, "A", {});
        TNode* b = AddNode(ocReservoir, "B", {});
        AddLink(ocPump, "PU", b, a, {{slot::PumpCurve, "C"}, {slot::PumpSpeed, speed}});
        QTemporaryDir dir;
        QVERIFY(WriteNetworkFile(dir.filePath("x.inp"), false));
        const QStringList lines = ReadLines(dir.filePath("x.inp"));
        QStringList statusLines = SectionLines(lines, "[STATUS]");
        // The section must exist even when no status is due; removeFirst on an empty list is an
        // error.
        statusLines.removeFirst();  // the column header
        QCOMPARE(statusLines, status);
        // Index 0 is the column header and index 1 the only pump. value() yields an empty string
        // if the line is absent, instead of failing on the index.
        const QString pump = SectionLines(lines, "[PUMPS]").value(1);
        // The SPEED keyword appears with the text as typed, even for "fast", and is left out only
        // when the speed is blank.
        QCOMPARE(pump.contains("\tSPEED " + speed + "\t"), !speed.trimmed().isEmpty());
    }

    void unbalancedOptionIsStopAsTypedOrContinueTen_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("line");
        // Stop is recognised in either case and keeps its spelling. Every other value here,
        // including the unknown "halt", becomes Continue 10.
        QTest::newRow("continue") << "Continue" << " Unbalanced         \tContinue 10";
        QTest::newRow("stop lower case") << "stop" << " Unbalanced         \tstop";
        QTest::newRow("stop upper case") << "STOP" << " Unbalanced         \tSTOP";
        QTest::newRow("anything else") << "halt" << " Unbalanced         \tContinue 10";
    }
    void unbalancedOptionIsStopAsTypedOrContinueTen() {
        QFETCH(QString, value);
        QFETCH(QString, line);
        ProjectNet.Options.PropValues[opt::Unbalanced] = value;
        QTemporaryDir dir;
        QVERIFY(WriteNetworkFile(dir.filePath("x.inp"), false));
        QVERIFY(SectionLines(ReadLines(dir.filePath("x.inp")), "[OPTIONS]").contains(line));
    }

    void qualityOptionLine_data() {
        QTest::addColumn<QString>("parameter");
        QTest::addColumn<QString>("line");
        QTest::newRow("chemical") << "Chemical" << " Quality            \tChemical ug/L";
        // The blanks around the value are ignored and the keyword is written in its standard
        // spelling, followed by the trace node. Chemical and Age are followed by the mass units
        // instead.
        QTest::newRow("trace") << " trace " << " Quality            \tTrace N5";
        QTest::newRow("age") << "Age" << " Quality            \tAge ug/L";
    }
    void qualityOptionLine() {
        QFETCH(QString, parameter);
        QFETCH(QString, line);
        ProjectNet.Options.PropValues[opt::QualParam] = parameter;
        ProjectNet.Options.PropValues[opt::MassUnits] = "ug/L";
        ProjectNet.Options.PropValues[opt::TraceNode] = "N5";
        QTemporaryDir dir;
        QVERIFY(WriteNetworkFile(dir.filePath("x.inp"), false));
        QVERIFY(SectionLines(ReadLines(dir.filePath("x.inp")), "[OPTIONS]").contains(line));
    }

    void blankDefaultPatternAndWallOrderZero() {
        ProjectNet.Options.PropValues[opt::DefPattern] = "  ";
        ProjectNet.Options.PropValues[opt::WallOrder] = " zero ";
        ProjectNet.Options.PropValues[opt::BulkOrder] = "";
        QTemporaryDir dir;
        QVERIFY(WriteNetworkFile(dir.filePath("x.inp"), false));
        const QStringList lines = ReadLines(dir.filePath("x.inp"));
        for (const QString& line : SectionLines(lines, "[OPTIONS]")) QVERIFY(!line.startsWith(" Pattern"));
        // The section name is written twice and the reaction orders open the second one. Order
        // Wall has to be its first line, which also proves that the empty bulk order wrote
        // nothing, and the word zero comes out as 0.
        const int second = lines.lastIndexOf("[REACTIONS]");
        QCOMPARE(lines[second + 1], QString(" Order Wall            \t0"));
    }

    void scenarioFileWritesNotesAndChosenGroups() {
        BuildSmallNetwork();
        QTemporaryDir dir;
        const QString file = dir.filePath("s.scn");
        TScenarioGroups all;
        all.Demands = all.Diameters = all.Roughness = all.Quality = all.Reactions = all.Controls = true;
        QVERIFY(WriteScenarioFile(file, {"first note", "second"}, all));
        // Notes get a leading semicolon and each section ends with an empty line. Quality and
        // reactions list only objects that have a value: J2 and R1 have no initial quality and do
        // not appear. The single Controls choice yields both [CONTROLS] and [RULES].
        const QStringList expected = {
            ";first note",
            ";second",
            "[DEMANDS]",
            ";Junction        \tDemand      \tPattern         \tCategory",
            " J1              \t5           \tP1              \t;dom",
            " J1              \t2.5         \t                \t;ind",
            " J2              \t0           \t                ",  // one category: slots 3 and 4
            "",
            "[DIAMETERS]",
            ";Pipe            \tDiameter",
            " P1              \t300",
            " P2              \t200",
            " P3              \t101.6",
            "",
            "[ROUGHNESS]",
            ";Pipe            \tRoughness",
            " P1              \t130",
            " P2              \t120",
            " P3              \t0.013",
            "",
            "[QUALITY]",
            ";Node            \tInitQual",
            " J1              \t0.2",
            " T1              \t0.5",
            "",
            "[REACTIONS]",
            " Bulk     \tP1              \t-0.5",
            " Wall     \tP3              \t-1.0",
            " Tank     \tT1              \t-0.3",
            "",
            "[CONTROLS]",
            "LINK PU1 OPEN IF NODE T1 BELOW 2",
            "",
            "[RULES]",
            "RULE 1",
            "IF TANK T1 LEVEL ABOVE 5",
            "THEN PUMP PU1 STATUS IS CLOSED",
            "",
        };
        CompareLines(ReadLines(file), expected);
    }

    void scenarioFileWithoutGroupsHoldsTheNotesOnly() {
        QTemporaryDir dir;
        const QString file = dir.filePath("s.scn");
        // A default TScenarioGroups has nothing chosen, so not even an empty line follows the
        // notes.
        QVERIFY(WriteScenarioFile(file, {"only notes"}, TScenarioGroups()));
        CompareLines(ReadLines(file), {";only notes"});
    }

    void scenarioDialogWritesTheChosenGroups() {
        BuildSmallNetwork();
        QTemporaryDir dir;
        TScriptedDataExportForm form;
        form.Choice.Diameters = true;
        form.Notes = {"pipes only"};
        form.FileName = dir.filePath("d.scn");
        QVERIFY(ExportScenario(form));
        QVERIFY(form.ShownCleared);
        // One request is expected, with exactly this title, filter and suggested name.
        QCOMPARE(form.Asked, (QStringList{"Save Scenario As", "Scenario files (*.SCN)|*.SCN|All files|*.*",
                                          "*.scn"}));
        const QStringList lines = ReadLines(form.FileName);
        QCOMPARE(lines.first(), QString(";pipes only"));
        QCOMPARE(lines[1], QString("[DIAMETERS]"));
        QVERIFY(!lines.contains("[DEMANDS]"));
    }

    void scenarioDialogCancelAndWriteFailure() {
        QTemporaryDir dir;
        TScriptedDataExportForm form;
        form.Confirm = false;
        form.FileName = dir.filePath("c.scn");
        QVERIFY(!ExportScenario(form));
        // Has to be checked before the next call, which does ask for a name. Cancelling the first
        // dialog must end the export before that point.
        QVERIFY(form.Asked.isEmpty());
        form.Confirm = true;
        form.FileName.clear();  // the save dialog cancelled
        QVERIFY(!ExportScenario(form));
        QVERIFY(!QFile::exists(dir.filePath("c.scn")));
        // The parent directories do not exist, so creating the file fails.
        form.FileName = dir.filePath("no/dir/c.scn");
        QVERIFY(!ExportScenario(form));
        // Exactly one error is expected after three calls: cancelling either dialog is silent, and
        // only the failed write is reported.
        QCOMPARE(form.Errors, QStringList{"Cannot create file " + form.FileName});
    }

    void fileThatCannotBeCreatedIsReportedAndNothingWritten() {
        QTemporaryDir dir;
        const QString file = dir.filePath("no/such/dir/x.inp");
        QString error;
        QVERIFY(!WriteNetworkFile(file, true, &error));
        QCOMPARE(error, "Cannot create file " + file);
        QVERIFY(!QFile::exists(file));
    }

    void writeErrorIsReported() {
        // This Linux device can be opened but refuses each write as if the disk were full. Other
        // systems lack it, so the test is skipped there.
        if (!QFile::exists("/dev/full")) QSKIP("no /dev/full on this system");
        BuildSmallNetwork();
        QString error;
        QVERIFY(!WriteNetworkFile("/dev/full", true, &error));
        QVERIFY(!error.isEmpty());
    }
};

// Starts without a GUI application, so no real dialog can open; TScriptedDataExportForm answers in
// its place.
QTEST_GUILESS_MAIN(ExportTest)
#include "export_test.moc"
