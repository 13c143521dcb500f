// Input file, scenario file and map file import.
#include "Dinperr.h"
#include "Uexport.h"
#include "Uglobals.h"
#include "Uimport.h"
#include "desktop_test_support.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// A small valid network that the error cases add one line to.
const char* const BaseNetwork =
    "[JUNCTIONS]\n"
    " J1 100 5\n"
    " J2 90\n"
    "[RESERVOIRS]\n"
    " R1 120\n"
    "[TANKS]\n"
    " T1 110 3 1 6 12\n"
    "[PIPES]\n"
    " P1 R1 J1 1000 300 130\n"
    " P2 J1 J2 500 200 120\n"
    "[PUMPS]\n"
    " PU1 J2 T1 POWER 5\n"
    "[VALVES]\n"
    " V1 J1 J2 150 PRV 40\n";
constexpr int BaseLines = 14;

// One folder for the whole run, made in initTestCase and deleted in cleanupTestCase. Files stay
// there between tests, so a test that needs a missing file must use a name that no other test
// writes.
QTemporaryDir* TempDir = nullptr;

QString TempFile(const QString& name) { return TempDir->filePath(name); }

// Writes the text to a file and reads it as a new project.
TImportStatus Import(const QString& text, TRecordingFeedback* ui = nullptr, const QString& name = "t.inp") {
    // Starts from a new project so that objects and options of the previous test cannot show up in
    // this one. The model is global, and the tests read their results from ProjectNet afterwards.
    NewProject();
    const QString file = TempFile(name);
    WriteText(file, text);
    return LoadNetworkFile(file, ui);
}

// Returns null for an unknown ID, so tests can use it to check that a node was not created. The
// pointer belongs to the project and must not be kept across another Import.
TNode* Node(const QString& id) {
    int c = -1, i = -1;
    return ProjectNet.LookupNode(id, c, i) ? ProjectNet.NodeAt(c, i) : nullptr;
}

TLink* Link(const QString& id) {
    int c = -1, i = -1;
    return ProjectNet.LookupLink(id, c, i) ? ProjectNet.LinkAt(c, i) : nullptr;
}

// The second lookup runs when the first finds nothing, so c comes from the one that succeeded.
// Node IDs therefore win over link IDs.
int CategoryOf(const QString& id) {
    int c = -1, i = -1;
    if (ProjectNet.LookupNode(id, c, i) || ProjectNet.LookupLink(id, c, i)) return c;
    return -1;
}

// Looks among the nodes first, then the links, so a link that shares its ID with a node cannot be
// read this way. The text for a missing object makes a comparison fail with a readable message
// instead of following a null pointer.
QString Value(const QString& id, int slot) {
    if (TNode* n = Node(id)) return n->PropValues[slot];
    if (TLink* l = Link(id)) return l->PropValues[slot];
    return "<missing>";
}

QString Option(int slot) { return ProjectNet.Options.PropValues[slot]; }

}  // namespace

// The class is declared in a source file, so the moc output has to be included at the end of that
// file; without it the meta-object code that Q_OBJECT declares is not defined. QtTest runs the
// private slots as tests, except the set-up and clean-up slots and the _data functions, which
// supply rows.
class ImportTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The whole run uses a locale with a decimal comma. Numbers in the files have a decimal
        // point, so reading or writing them through the locale would show up as wrong values in
        // the tests below.
        QVERIFY(UseDecimalCommaLocale());
        TempDir = new QTemporaryDir;
        QVERIFY(TempDir->isValid());
    }
    void cleanupTestCase() { delete TempDir; }

    // Each row adds one section header and one faulty line to BaseNetwork. The codes follow a
    // pattern: 203 for an undefined node, 204 for an undefined link, 215 for a duplicate ID and
    // 201 for other mistakes in a line.
    void eachLineErrorIsListedWithItsCodeAndLine_data() {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("code");
        // The conversion to QString matters: the values streamed into a row must have the types of
        // the columns, and a const char* is not a QString.
        auto row = [](const char* name, const char* header, const char* line, int code) {
            QTest::newRow(name) << QString(header) << QString(line) << code;
        };
        row("junction ID with a blank", "[JUNCTIONS]", " \"J 3\" 10", 201);
        // The junction J1 exists already. The row shows that letter case is ignored and that the
        // different kinds of node share one name space.
        row("duplicate node ID", "[TANKS]", " j1 100", 215);
        row("pipe with too few tokens", "[PIPES]", " P9 J1", 201);
        row("pipe to undefined node", "[PIPES]", " P9 J1 NOPE 100 200 100", 203);
        row("pump from undefined node", "[PUMPS]", " PU9 X J1 POWER 3", 203);
        row("valve to undefined node", "[VALVES]", " V9 J1 X 100 PRV 30", 203);
        row("tag of undefined node", "[TAGS]", " NODE NOPE zone", 203);
        row("tag of undefined link", "[TAGS]", " LINK NOPE zone", 204);
        row("tag of unknown kind", "[TAGS]", " PIPE P1 zone", 201);
        row("tag too short", "[TAGS]", " NODE J1", 201);
        row("multiplier not a number", "[DEMANDS]", " MULTIPLY abc", 201);
        row("demand of undefined node", "[DEMANDS]", " NOPE 5", 203);
        row("demand too short", "[DEMANDS]", " J1", 201);
        row("energy of undefined pump", "[ENERGY]", " PUMP NOPE PRICE 1", 204);
        // P1 exists but is not a pump, which gives 201, whereas the undefined name in the row
        // before gives 204.
        row("energy of a pipe", "[ENERGY]", " PUMP P1 PRICE 1", 201);
        row("energy pump item unknown", "[ENERGY]", " PUMP PU1 COLOUR 1", 201);
        row("energy global item unknown", "[ENERGY]", " GLOBAL COLOUR 1", 201);
        row("energy keyword unknown", "[ENERGY]", " TARIFF X 1", 201);
        row("energy too short", "[ENERGY]", " GLOBAL 1", 201);
        row("emitter of undefined node", "[EMITTERS]", " NOPE 1", 203);
        row("source quality not a number", "[SOURCES]", " J1 CONCEN abc", 201);
        row("source without quality", "[SOURCES]", " J1 MASS", 201);
        row("source of undefined node", "[SOURCES]", " NOPE 1", 203);
        row("curve too short", "[CURVES]", " C1 1", 201);
        row("status word unknown", "[STATUS]", " P1 HALF", 201);
        row("wall order not 0 or 1", "[REACTIONS]", " ORDER WALL 2", 201);
        row("reaction value not a number", "[REACTIONS]", " GLOBAL BULK abc", 201);
        // TANK is accepted as a reaction keyword for a single tank or as an order, but not after
        // GLOBAL.
        row("global reaction of tanks", "[REACTIONS]", " GLOBAL TANK 1", 201);
        row("reaction keyword unknown", "[REACTIONS]", " DECAY P1 1", 201);
        row("reaction too short", "[REACTIONS]", " BULK P1", 201);
        row("mixing model unknown", "[MIXING]", " T1 STIRRED", 201);
        row("mixing of undefined node", "[MIXING]", " NOPE MIXED", 203);
        row("time unit unknown", "[TIMES]", " DURATION 2 WEEKS", 201);
        row("time keyword unknown", "[TIMES]", " LENGTH 1:00", 201);
        row("pattern time without second word", "[TIMES]", " PATTERN 1:00", 201);
        row("statistic unknown", "[TIMES]", " STATISTIC MEDIAN", 201);
        row("option unknown", "[OPTIONS]", " COLOUR blue", 201);
        row("status option", "[OPTIONS]", " STATUS YES", 201);
        row("coordinate not a number", "[COORDINATES]", " J1 abc 1", 201);
        row("coordinate too short", "[COORDINATES]", " J1 1", 201);
        row("vertex not a number", "[VERTICES]", " P1 1 abc", 201);
        row("label position not a number", "[LABELS]", " x 1 text", 201);
        row("dimensions incomplete", "[BACKDROP]", " DIMENSIONS 0 0 1", 201);
        row("map units unknown", "[BACKDROP]", " UNITS Yards", 201);
        row("offset incomplete", "[BACKDROP]", " OFFSET 1", 201);
        row("backdrop keyword unknown", "[BACKDROP]", " COLOR red", 201);
    }
    void eachLineErrorIsListedWithItsCodeAndLine() {
        QFETCH(QString, header);
        QFETCH(QString, line);
        QFETCH(int, code);
        TRecordingFeedback ui;
        // A faulty line does not make the import fail: the file is still read with success, and
        // the error is found in the list and the report.
        QCOMPARE(Import(QString(BaseNetwork) + header + "\n" + line + "\n", &ui), imSuccess);
        QCOMPARE(LastImportErrorCount(), 1);
        const QStringList expected = {
            "Error " + QString::number(code) + " at line " + QString::number(BaseLines + 2) + ":",
            header, line, ""};
        QCOMPARE(LastImportErrors(), expected);
        QCOMPARE(ui.Reports, 1);
        QCOMPARE(ui.ReportLines, expected);
        QCOMPARE(ui.ReportFile, TempFile("t.inp"));
    }

    void unknownHeaderIsAnErrorAndKeepsTheSection() {
        QCOMPARE(Import(QString(BaseNetwork) + "[FOO]\n J3 80\n"), imSuccess);
        QCOMPARE(LastImportErrors().mid(0, 4),
                 (QStringList{"Error 201 at line 15:", "[VALVES]", "[FOO]", ""}));
        // The line after it still belongs to [VALVES]: a valve line too short.
        QCOMPARE(LastImportErrorCount(), 2);
        // The line under the unknown header must not have been taken for a junction.
        QVERIFY(!Node("J3"));
    }

    void moreThanTenErrorsAreCountedInAClosingLine() {
        QString text = BaseNetwork;
        text += "[DEMANDS]\n";
        for (int i = 0; i < 13; ++i) text += " NOPE" + QString::number(i) + " 1\n";
        QCOMPARE(Import(text), imSuccess);
        QCOMPARE(LastImportErrorCount(), 13);
        const QStringList& lines = LastImportErrors();
        // The first ten errors are listed with four entries each, which makes 40, and the closing
        // line is the last. The count of 13 still includes the errors that are not listed.
        QCOMPARE(lines.size(), 10 * 4 + 1);
        QCOMPARE(lines[36], QString("Error 203 at line 25:"));
        QCOMPARE(lines.last(), QString("3 more errors found in file."));
    }

    void errorReportTextHasTheFileNameFirst() {
        // The title and an empty line are put before the error entries, which follow unchanged.
        const QStringList lines = InpErrReportLines("net.inp", {"Error 201 at line 3:", "[PIPES]", " P1", ""});
        QCOMPARE(lines, (QStringList{"Error Report for File net.inp", "", "Error 201 at line 3:", "[PIPES]",
                                     " P1", ""}));
    }

    void dataBeforeAnyHeaderIsNotAnInputFile() {
        TRecordingFeedback ui;
        NewProject();
        const QString file = TempFile("notinp.txt");
        // Comments and empty lines may stand before the first header; it is the text "hello world"
        // that makes the file unacceptable. The valid section after it must not be read either.
        WriteText(file, "; a comment is fine\n\nhello world\n[JUNCTIONS]\n J1 10\n");
        QVERIFY(!OpenInputFile(file, &ui));
        QCOMPARE(ui.Errors, QStringList{"Could not read file " + file + ".\n\n" +
                                        "File is probably not a valid AQUORA project or input file."});
        for (int c = ocJunction; c <= ocCurve; ++c) QCOMPARE(ProjectNet.Count(c), 0);
        // After the refusal the project has the defaults of a new project, LPS among them, and not
        // the GPM that a file without a units option would give. The five option items are there
        // as well.
        QCOMPARE(Option(opt::FlowUnits), QString("LPS"));
        QCOMPARE(ProjectNet.Count(ocOption), 5);
        QCOMPARE(CurrentIndex[ocJunction], -1);
    }

    void refusedFileLeavesNothingBehind() {
        // A network read into a project that was not cleared first, then a
        // refused file: the refused file leaves an empty project.
        QCOMPARE(Import("[TITLE]\nold\n[JUNCTIONS]\n J1 10\n"), imSuccess);
        // Written and loaded without NewProject, so the junction and the title of the first file
        // are still in the model when the load begins.
        WriteText(TempFile("bad.inp"), "\x01\x02garbage\n");
        QCOMPARE(LoadNetworkFile(TempFile("bad.inp")), imNotInputFile);
        QCOMPARE(ProjectNet.Count(ocJunction), 0);
        QVERIFY(ProjectNet.Options.Title.isEmpty());
    }

    void openedInputFileSelectsFirstItems() {
        NewProject();
        WriteText(TempFile("open.inp"), "[TITLE]\nThe title\n[JUNCTIONS]\n J1 1\n J2 2\n[PIPES]\n P1 J1 J2 1 1 1\n");
        TRecordingFeedback ui;
        QVERIFY(OpenInputFile(TempFile("open.inp"), &ui));
        QVERIFY(ui.Errors.isEmpty());
        // The first status text announces the reading and the last one is empty, so no message is
        // left standing when the file is open.
        QCOMPARE(ui.Statuses.first(), QString("Reading input file..."));
        QCOMPARE(ui.Statuses.last(), QString(""));
        QCOMPARE(CurrentIndex[ocJunction], 0);
        QCOMPARE(CurrentIndex[ocPipe], 0);
        // A category with no objects has the index -1. The control category has a first item even
        // though this file has no controls, because its items are fixed.
        QCOMPARE(CurrentIndex[ocTank], -1);
        QCOMPARE(CurrentIndex[ocControl], 0);
        // Opening the file also copies the project title to the page header.
        QCOMPARE(PageLayout.HeaderText, QString("The title"));
    }

    void fileThatCannotBeOpenedIsReported() {
        TRecordingFeedback ui;
        const QString file = TempFile("missing.inp");
        QVERIFY(!OpenInputFile(file, &ui));
        QCOMPARE(ui.Errors, QStringList{"Could not open file " + file + ".\n\n" +
                                        "Check that file is not in use by another program."});
    }

    void reservoirsAndTanksAreToldApartByTokenCount() {
        // The number of values decides, not the section. R1 has six tokens and becomes a tank
        // although it stands under [RESERVOIRS]; T1 has three and becomes a reservoir whose third
        // token is its pattern.
        QCOMPARE(Import("[RESERVOIRS]\n R1 100 3 1 6 12\n[TANKS]\n T1 100 PAT\n"), imSuccess);
        QCOMPARE(CategoryOf("R1"), int(ocTank));
        QCOMPARE(CategoryOf("T1"), int(ocReservoir));
        QCOMPARE(Value("R1", slot::TankDiam), QString("12"));
        // The line ends at the diameter, so the minimum volume stays empty instead of being filled
        // with a number.
        QCOMPARE(Value("R1", slot::TankMinVol), QString(""));
        QCOMPARE(Value("T1", slot::ResPattern), QString("PAT"));
    }

    void componentValuesGoToTheirSlots() {
        // Keywords and IDs are typed in mixed case on purpose, as in j1, cv, fcv and 2comp. The
        // checks show that keywords are stored in one fixed spelling whatever the file uses.
        const char* text =
            "[TITLE]\nFirst title line ; with comment\n\nsecond line\n"
            "[JUNCTIONS]\n J1 100 5 PAT ;main junction\n J2 90\n"
            "[TANKS]\n T1 110 3 1 6 12 25 VC ;tank\n"
            "[PIPES]\n P1 j1 J2 1000 300 130 cv\n P2 J1 J2 500 200 120 0.5\n P3 J1 J2 1 2 3 0.1 Closed\n"
            "[VALVES]\n V1 J1 J2 150 fcv 40 0.2\n"
            "[EMITTERS]\n J2 0.7\n"
            "[SOURCES]\n J1 setpoint 1.5 PAT\n T1 2\n"
            "[MIXING]\n T1 2comp 0.3\n"
            "[TAGS]\n node J1 zoneA\n Link P2 old\n";
        QCOMPARE(Import(text), imSuccess);
        QCOMPARE(LastImportErrorCount(), 0);
        // In [TITLE] a semicolon does not start a comment. The first line becomes the title, and
        // the next line that is not empty goes to the notes.
        QCOMPARE(ProjectNet.Options.Title, QString("First title line ; with comment"));
        QCOMPARE(ProjectNet.Options.Notes, QStringList{"second line"});
        QCOMPARE(Value("J1", slot::Comment), QString("main junction"));
        QCOMPARE(Value("J1", slot::JuncElev), QString("100"));
        QCOMPARE(Value("J1", slot::JuncPattern), QString("PAT"));
        QCOMPARE(Value("J2", slot::JuncDemand), QString("0"));  // the default
        QCOMPARE(Value("T1", slot::TankVolCurve), QString("VC"));
        QCOMPARE(Value("T1", slot::TankMinVol), QString("25"));
        QCOMPARE(Link("P1")->FromNode, Node("J1"));  // IDs ignore letter case
        QCOMPARE(Value("P1", slot::PipeStatus), QString("CV"));
        // The seventh token of a pipe line can be a loss coefficient or a status. For P2 the
        // number 0.5 is taken as the coefficient and the status stays Open; P1 has cv in the same
        // place, and P3 gives both.
        QCOMPARE(Value("P2", slot::PipeMloss), QString("0.5"));
        QCOMPARE(Value("P2", slot::PipeStatus), QString("Open"));
        QCOMPARE(Value("P3", slot::PipeMloss), QString("0.1"));
        QCOMPARE(Value("P3", slot::PipeStatus), QString("Closed"));
        QCOMPARE(Value("V1", slot::ValveType), QString("FCV"));
        QCOMPARE(Value("V1", slot::ValveMloss), QString("0.2"));
        QCOMPARE(Value("J2", slot::JuncEmitter), QString("0.7"));
        QCOMPARE(Value("J1", slot::JuncSrcQual), QString("1.5"));
        QCOMPARE(Value("J1", slot::JuncSrcPat), QString("PAT"));
        QCOMPARE(Value("J1", slot::JuncSrcType), QString("SETPOINT"));
        // The source line of T1 has no type, so its number is read as the quality and the type
        // becomes CONCEN.
        QCOMPARE(Value("T1", slot::TankSrcQual), QString("2"));
        QCOMPARE(Value("T1", slot::TankSrcType), QString("CONCEN"));
        QCOMPARE(Value("T1", slot::TankMixModel), QString("2Comp"));
        QCOMPARE(Value("T1", slot::TankMixFrac), QString("0.3"));
        QCOMPARE(Value("J1", slot::Tag), QString("zoneA"));
        QCOMPARE(Value("P2", slot::Tag), QString("old"));
    }

    // A link whose line names an undefined node is reported and left out,
    // with a curve its numeric pump line would have made; the lines about it
    // further on add no errors of their own, and every link of the model is
    // written to the input file.
    void linkNamingAnUndefinedNodeIsLeftOut_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("category");
        // The undefined node is tried at either end, and the pump is tried with numbers and with
        // keywords, because the numeric form also makes a curve that has to go with the pump.
        QTest::newRow("pipe, end node") << "[PIPES]" << " X9 J1 NOPE 100 200 100" << int(ocPipe);
        QTest::newRow("pipe, start node") << "[PIPES]" << " X9 NOPE J1 100 200 100" << int(ocPipe);
        QTest::newRow("pump with a numeric curve") << "[PUMPS]" << " X9 NOPE J1 60 50 10 30 20" << int(ocPump);
        QTest::newRow("pump with keywords") << "[PUMPS]" << " X9 J1 NOPE POWER 3" << int(ocPump);
        QTest::newRow("valve") << "[VALVES]" << " X9 J1 NOPE 100 PRV 30" << int(ocValve);
    }
    void linkNamingAnUndefinedNodeIsLeftOut() {
        QFETCH(QString, section);
        QFETCH(QString, line);
        QFETCH(int, category);
        // Counts the links of this kind in the base network alone, so the test does not depend on
        // how many BaseNetwork holds. The import of the full text below replaces this project.
        const int before = [&] {
            Import(BaseNetwork);
            return ProjectNet.Count(category);
        }();
        const QString text = QString(BaseNetwork) + section + "\n" + line + "\n" +
                             "[TAGS]\n LINK X9 zone\n[STATUS]\n X9 Closed\n[ENERGY]\n PUMP X9 PRICE 1\n"
                             "[VERTICES]\n X9 1 2\n";
        QCOMPARE(Import(text), imSuccess);
        // One error in all: the tag, status, energy and vertex lines that name X9 must be passed
        // over in silence, or a single mistake would be reported five times.
        QCOMPARE(LastImportErrorCount(), 1);
        QCOMPARE(LastImportErrors().value(0), QString("Error 203 at line %1:").arg(BaseLines + 2));
        QVERIFY(!Link("X9"));
        QCOMPARE(ProjectNet.Count(category), before);
        QCOMPARE(ProjectNet.Count(ocCurve), 0);

        const QString exported = TempFile("links.inp");
        QVERIFY(WriteNetworkFile(exported, true));
        const QStringList lines = ReadLines(exported);
        const QStringList headers = {"[PIPES]", "[PUMPS]", "[VALVES]"};
        // The number of data lines in each link section must equal the number of links in the
        // model. A link kept without one of its ends would be counted in the model but could be
        // missing from the file.
        for (int c = ocPipe; c <= ocValve; ++c) {
            const qsizetype from = lines.indexOf(headers[c - ocPipe]) + 2;  // after the column header
            qsizetype written = 0;
            while (from + written < lines.size() && !lines[from + written].isEmpty()) ++written;
            QCOMPARE(int(written), ProjectNet.Count(c));
        }
        QVERIFY(!lines.join('\n').contains("X9"));
    }

    // A link ID refused for its nodes may be given again by a valid line.
    void linkIdOfARefusedLineCanBeDefinedLater() {
        QCOMPARE(Import(QString(BaseNetwork) + "[PIPES]\n X9 J1 NOPE 1 1 1\n X9 J1 J2 10 20 30\n"
                        "[TAGS]\n LINK X9 zone\n"),
                 imSuccess);
        QCOMPARE(LastImportErrorCount(), 1);
        QVERIFY(Link("X9"));
        // The length of 10 comes from the second line; the refused one gave 1. The tag shows that
        // later lines find the new link.
        QCOMPARE(Value("X9", slot::PipeLength), QString("10"));
        QCOMPARE(Value("X9", slot::Tag), QString("zone"));
    }

    void pumpKeywordsAndNumericForms() {
        // K1 and K2 use keywords, and the rest give plain numbers whose count selects the form:
        // one is a power, two are a head and a flow, and five are a head at zero flow followed by
        // two pairs of head and flow.
        const char* text =
            "[JUNCTIONS]\n A 1\n B 2\n"
            "[PUMPS]\n"
            " K1 A B HEAD C1 SPEED 1.5 PATTERN PS EFFIC E1\n"
            " K2 A B POWER 7.5\n"
            " K3 A B 7.5\n"
            " K4 A B 50 10\n"
            " K5 A B 60 50 10 30 20\n"
            " K6 A B 60 50 10 30 20 25\n"
            " K7 A B 60 50 10\n"
            " K8 A B 233 175 1775 115 2500 3500\n";
        QCOMPARE(Import(text), imSuccess);
        QCOMPARE(LastImportErrorCount(), 0);
        QCOMPARE(Value("K1", slot::PumpCurve), QString("C1"));
        QCOMPARE(Value("K1", slot::PumpSpeed), QString("1.5"));
        QCOMPARE(Value("K1", slot::PumpPattern), QString("PS"));
        QCOMPARE(Value("K1", slot::PumpEffic), QString("E1"));
        QCOMPARE(Value("K2", slot::PumpPower), QString("7.5"));
        QCOMPARE(Value("K3", slot::PumpPower), QString("7.5"));
        QCOMPARE(Value("K3", slot::PumpCurve), QString(""));
        // Follows the curve ID stored in the pump to the curve itself, and gives null when the
        // project has no such curve.
        auto curveOf = [](const QString& pump) -> TCurve* {
            const int i = ProjectNet.CategoryLists[ocCurve].IndexOf(Value(pump, slot::PumpCurve));
            return i >= 0 ? ProjectNet.CurveAt(i) : nullptr;
        };
        TCurve* c4 = curveOf("K4");
        QVERIFY(c4);
        QCOMPARE(c4->Comment, QString("Pump curve for Pump K4"));
        QCOMPARE(c4->CurveKind, QString("PUMP"));
        // The line has head before flow, but a curve stores flow as X and head as Y, so "50 10"
        // becomes X 10 and Y 50.
        QCOMPARE(c4->XValues, QStringList{"10"});
        QCOMPARE(c4->YValues, QStringList{"50"});
        TCurve* c5 = curveOf("K5");
        // From "60 50 10 30 20" the 60 is the head at flow 0, then come head 50 at flow 10 and
        // head 30 at flow 20. The X values are therefore 0, 10, 20 and the Y values 60, 50, 30.
        QCOMPARE(c5->XValues, (QStringList{"0", "10", "20"}));
        QCOMPARE(c5->YValues, (QStringList{"60", "50", "30"}));
        // Values after the fifth are not read, as the engine reads the line.
        TCurve* c6 = curveOf("K6");
        QCOMPARE(c6->XValues, (QStringList{"0", "10", "20"}));
        QCOMPARE(c6->YValues, (QStringList{"60", "50", "30"}));
        TCurve* c8 = curveOf("K8");
        // The same form with larger numbers: 233 at flow 0, 175 at flow 1775 and 115 at flow 2500,
        // while the sixth value, 3500, is dropped.
        QCOMPARE(c8->XValues, (QStringList{"0", "1775", "2500"}));
        QCOMPARE(c8->YValues, (QStringList{"233", "175", "115"}));
        TCurve* c7 = curveOf("K7");
        // Three numbers fit none of these forms. The pump still gets a curve, without points, and
        // the line is not reported as an error.
        QVERIFY(c7->XValues.isEmpty());
        QVERIFY(c4 != c5 && c5 != c6);  // each a curve of its own
    }

    // A pump line's curve takes its ID before the file's [CURVES] section is
    // read; when the file then defines a curve of that ID, the pump's curve
    // moves to a free one and the file's curve stays the file's.
    void pumpLineCurveMakesWayForTheFilesOwnCurve() {
        // K2 names curve 1 and means the one in the file, while K1 needs a curve for its numbers.
        // The file also defines curve 2, so the free ID for K1 must avoid both.
        const char* text =
            "[JUNCTIONS]\n A 1\n B 2\n"
            "[PUMPS]\n K1 A B 60 50 10 30 20\n K2 A B HEAD 1\n"
            "[CURVES]\n 1 100 40\n 1 200 20\n 2 10 5\n";
        QCOMPARE(Import(text), imSuccess);
        QCOMPARE(LastImportErrorCount(), 0);
        // The three are the two curves of the file and the one moved out of the way. If they had
        // been merged, curve 1 would hold the points of the pump as well.
        QCOMPARE(ProjectNet.Count(ocCurve), 3);
        const auto curve = [](const QString& id) {
            const int i = ProjectNet.CategoryLists[ocCurve].IndexOf(id);
            return i >= 0 ? ProjectNet.CurveAt(i) : nullptr;
        };
        QVERIFY(curve("1") && curve("2"));
        QCOMPARE(curve("1")->XValues, (QStringList{"100", "200"}));
        QCOMPARE(curve("2")->XValues, QStringList{"10"});
        const QString moved = Value("K1", slot::PumpCurve);
        QVERIFY(moved != "1" && moved != "2");
        QVERIFY(curve(moved));
        QCOMPARE(curve(moved)->YValues, (QStringList{"60", "50", "30"}));
        // Only the pump whose curve was moved gets a new reference; K2 must still point to the
        // curve of the file.
        QCOMPARE(Value("K2", slot::PumpCurve), QString("1"));
    }

    void demandCategories() {
        const char* text =
            "[JUNCTIONS]\n J1 100 10 P1\n J2 90 3 P2\n J3 80\n[RESERVOIRS]\n R1 50\n"
            "[DEMANDS]\n J1 4 P4 ;domestic\n J1 6\n J3 2 PX\n R1 7\n MULTIPLY 1.5\n";
        QCOMPARE(Import(text), imSuccess);
        QCOMPARE(LastImportErrorCount(), 0);
        auto* j1 = static_cast<TJunc*>(Node("J1"));
        // An entry holds base demand, pattern and category name, separated by carriage returns.
        // The spaces before the separators are part of the stored text, so these comparisons are
        // exact. The demand 10 with pattern P1 from the junction line is gone.
        QCOMPARE(j1->DemandList, (QStringList{"4 \rP4 \rdomestic ", "6 \r \r "}));
        // The first category is repeated in the property slots of the junction, and the count slot
        // holds the number of categories.
        QCOMPARE(j1->PropValues[slot::JuncDemand], QString("4"));
        QCOMPARE(j1->PropValues[slot::JuncPattern], QString("P4"));
        QCOMPARE(j1->PropValues[slot::JuncDmndCount], QString("2"));
        // Without a [DEMANDS] line the junction's own demand is its category.
        auto* j2 = static_cast<TJunc*>(Node("J2"));
        QCOMPARE(j2->DemandList, QStringList{"3\rP2 \r "});
        QCOMPARE(j2->PropValues[slot::JuncDmndCount], QString("1"));
        auto* j3 = static_cast<TJunc*>(Node("J3"));
        QCOMPARE(j3->PropValues[slot::JuncDemand], QString("2"));
        // The multiplier is stored as an option; the demands checked above are not scaled by it.
        QCOMPARE(Option(opt::DemandMult), QString("1.5"));
    }

    void singleDemandLineWithoutPatternClearsThePattern() {
        // The [DEMANDS] line replaces demand and pattern together. Keeping P1 would join the new
        // demand of 4 to a pattern that its line does not name.
        QCOMPARE(Import("[JUNCTIONS]\n J1 100 10 P1\n[DEMANDS]\n J1 4\n"), imSuccess);
        QCOMPARE(Value("J1", slot::JuncDemand), QString("4"));
        QCOMPARE(Value("J1", slot::JuncPattern), QString(""));
    }

    void idRangesSelectIntegerIds() {
        QString text = "[JUNCTIONS]\n 1 1\n 2 1\n[PIPES]\n";
        for (int i = 9; i <= 13; ++i) text += QString(" %1 1 2 10 10 100\n").arg(i);
        text += " P1 1 2 10 10 100\n 011 1 2 10 10 100\n";
        // The lines apply in file order. Pipe 10 first gets 90 and then 60 from the wide range; P1
        // and 011 keep the values set for them by name. The range from 5 to 4 covers no pipe and
        // is not an error.
        text += "[ROUGHNESS]\n 10 12 90\n P1 80\n 011 70\n 1 1000000000 60\n 5 4 50\n";
        QCOMPARE(Import(text), imSuccess);
        QCOMPARE(LastImportErrorCount(), 0);
        // The last range covers every integer ID; 011 is not the integer 11.
        QCOMPARE(Value("9", slot::PipeRough), QString("60"));
        QCOMPARE(Value("10", slot::PipeRough), QString("60"));
        QCOMPARE(Value("011", slot::PipeRough), QString("70"));
        QCOMPARE(Value("P1", slot::PipeRough), QString("80"));

        // The same pipes without the wide range, so that the limits can be seen: 10 and 12 are
        // included, while 9 and 13 keep the 100 of their own lines. [QUALITY] follows the same
        // rule for nodes.
        text = "[JUNCTIONS]\n 1 1\n 2 1\n 3 1\n[PIPES]\n";
        for (int i = 9; i <= 13; ++i) text += QString(" %1 1 2 10 10 100\n").arg(i);
        text += " P1 1 2 10 10 100\n";
        text += "[ROUGHNESS]\n 10 12 90\n P1 80\n[QUALITY]\n 1 2 0.5\n 3 0.7\n";
        QCOMPARE(Import(text), imSuccess);
        QCOMPARE(Value("9", slot::PipeRough), QString("100"));
        for (const char* id : {"10", "11", "12"}) QCOMPARE(Value(id, slot::PipeRough), QString("90"));
        QCOMPARE(Value("13", slot::PipeRough), QString("100"));
        QCOMPARE(Value("P1", slot::PipeRough), QString("80"));
        QCOMPARE(Value("1", slot::JuncInitQual), QString("0.5"));
        QCOMPARE(Value("2", slot::JuncInitQual), QString("0.5"));
        QCOMPARE(Value("3", slot::JuncInitQual), QString("0.7"));
    }

    void statusLines() {
        // What a status line does depends on the kind of link and on whether its value is a word
        // or a number, so each combination has a link of its own here.
        const char* text =
            "[JUNCTIONS]\n A 1\n B 2\n"
            "[PIPES]\n P1 A B 1 1 1\n P2 A B 1 1 1 CV\n P3 A B 1 1 1 Closed\n"
            "[PUMPS]\n K1 A B POWER 1\n K2 A B POWER 1\n"
            "[VALVES]\n V1 A B 1 PRV 30\n V2 A B 1 TCV 3\n"
            "[STATUS]\n P1 closed\n P2 Closed\n P3 0.5\n K1 1.3\n K2 CLOSED\n V1 OPEN\n V2 7\n";
        QCOMPARE(Import(text), imSuccess);
        QCOMPARE(LastImportErrorCount(), 0);
        QCOMPARE(Value("P1", slot::PipeStatus), QString("Closed"));
        // A pipe with a check valve keeps its CV status; the status line is passed over without an
        // error.
        QCOMPARE(Value("P2", slot::PipeStatus), QString("CV"));
        // A number means nothing to a pipe, so P3 keeps the Closed from its own line.
        QCOMPARE(Value("P3", slot::PipeStatus), QString("Closed"));
        // For a pump a number is the speed, and for a valve it is the setting: V2 goes from 3 to
        // 7. A word changes the status and leaves the setting alone, so V1 still has 30.
        QCOMPARE(Value("K1", slot::PumpSpeed), QString("1.3"));
        QCOMPARE(Value("K2", slot::PumpStatus), QString("Closed"));
        QCOMPARE(Value("V1", slot::ValveStatus), QString("Open"));
        QCOMPARE(Value("V1", slot::ValveSetting), QString("30"));
        QCOMPARE(Value("V2", slot::ValveSetting), QString("7"));
    }

    void patternsAndCurvesTakeThePreviousLineComment() {
        // The comment belongs to the first line of a pattern or curve, and further lines with the
        // same ID add to it. The bare semicolon before P2 gives an empty comment, which also shows
        // that the one of PAT is not carried over.
        const char* text =
            "[PATTERNS]\n;daily pattern\n PAT 1 2 3\n PAT 4\n;\n P2 5\n"
            "[CURVES]\n;VOLUME: tank curve\n VC 0 0\n VC 10 100\n;efficiency\n E1 0 50\n"
            ";PUMP: \n C1 0 30\n";
        QCOMPARE(Import(text), imSuccess);
        QCOMPARE(ProjectNet.Count(ocPattern), 2);
        QCOMPARE(ProjectNet.PatternAt(0)->Comment, QString("daily pattern"));
        QCOMPARE(ProjectNet.PatternAt(0)->Factors, (QStringList{"1", "2", "3", "4"}));
        QCOMPARE(ProjectNet.PatternAt(1)->Comment, QString(""));
        // The word before the colon is the kind and the rest is the comment. With no colon the
        // whole text is the comment and the kind is PUMP; with nothing after the colon the comment
        // is empty.
        QCOMPARE(ProjectNet.CurveAt(0)->CurveKind, QString("VOLUME"));
        QCOMPARE(ProjectNet.CurveAt(0)->Comment, QString("tank curve"));
        QCOMPARE(ProjectNet.CurveAt(0)->XValues, (QStringList{"0", "10"}));
        QCOMPARE(ProjectNet.CurveAt(1)->CurveKind, QString("PUMP"));  // no kind given
        QCOMPARE(ProjectNet.CurveAt(1)->Comment, QString("efficiency"));
        QCOMPARE(ProjectNet.CurveAt(2)->Comment, QString(""));
    }

    // Times are converted to hours and minutes with a space at the end, which is part of the
    // stored text: 2 days become 48:00, 90 minutes 1:30, 300 seconds 0:05 and 1.25 hours 1:15. The
    // clock start is an exception and is kept as typed.
    void timesAreStoredAsHoursAndMinutes_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("value");
        QTest::newRow("days") << " Duration 2 DAYS" << opt::Duration << "48:00 ";
        QTest::newRow("clock") << " Hydraulic Timestep 0:30" << opt::HydStep << "0:30 ";
        QTest::newRow("minutes") << " Quality Timestep 90 MIN" << opt::QualStep << "1:30 ";
        QTest::newRow("seconds") << " Quality Timestep 300 sec" << opt::QualStep << "0:05 ";
        QTest::newRow("clock with unit") << " Duration 1:30 HOURS" << opt::Duration << "1:30 ";
        QTest::newRow("decimal hours") << " Duration 1.25" << opt::Duration << "1:15 ";
        QTest::newRow("seconds dropped") << " Report Timestep 0:10:30" << opt::RptStep << "0:10 ";
        QTest::newRow("pattern step") << " Pattern Timestep 2:00" << opt::PatStep << "2:00 ";
        QTest::newRow("pattern start") << " Pattern Start 6" << opt::PatStart << "6:00 ";
        QTest::newRow("report start") << " Report Start 3:00" << opt::RptStart << "3:00 ";
        QTest::newRow("clock start") << " Start ClockTime 6 PM" << opt::StartTime << "6 PM";
        QTest::newRow("clock start alone") << " Start 7" << opt::StartTime << "7";
        QTest::newRow("statistic") << " Statistic averaged" << opt::Statistic << "AVERAGE";
    }
    void timesAreStoredAsHoursAndMinutes() {
        QFETCH(QString, line);
        QFETCH(int, slot);
        QFETCH(QString, value);
        // Two more lines are added to each row to show that the importer accepts them too and that
        // they do not disturb the value under test.
        QCOMPARE(Import("[TIMES]\n" + line + "\n Rule Timestep 0:01\n Minimum Traveltime 2\n"), imSuccess);
        QCOMPARE(LastImportErrorCount(), 0);
        QCOMPARE(Option(slot), value);
    }

    void optionsAreStoredAsText() {
        const char* text =
            "[OPTIONS]\n Units si\n Headloss d-w\n Specific Gravity 0.99\n Viscosity 1.1\n Trials 50\n"
            " Accuracy 0.01\n Unbalanced Continue 5\n Pattern P7\n Demand Multiplier 2\n"
            " Emitter Exponent 0.6\n Quality Trace J9\n Diffusivity 2\n Tolerance 0.1\n Pressure kPa\n"
            " Segments 100\n"
            "[REPORT]\n Status Full\n Summary No\n"
            "[ENERGY]\n Global Efficiency 80\n Global Price 0.2\n Global Pattern PR\n Demand Charge 3\n"
            "[REACTIONS]\n Order Bulk 2\n Order Wall 0\n Order Tank 1\n Global Bulk -0.1\n"
            " Global Wall -0.2\n Limiting Potential 4\n Roughness Correlation 5\n";
        QCOMPARE(Import(text), imSuccess);
        QCOMPARE(LastImportErrorCount(), 0);
        // The order is that of the option slots, not of the text above. Some values change on the
        // way: si becomes LPS, a wall order of 0 becomes Zero, and "Quality Trace J9" is split
        // into Trace and the node J9.
        const QStringList expected = {"LPS", "D-W", "0.99", "1.1", "50", "0.01", "Continue", "P7", "2",
                                      "0.6", "Full", "Trace", "mg/L", "2", "J9", "0.1", "100", "2", "Zero",
                                      "-0.1", "-0.2", "4", "5"};
        QCOMPARE(ProjectNet.Options.PropValues.mid(0, 23), expected);
        // The energy options lie in slots 32 to 35, apart from the block compared above.
        QCOMPARE(ProjectNet.Options.PropValues.mid(32, 4), (QStringList{"80", "0.2", "PR", "3"}));
        QCOMPARE(int(QualParam), int(qpTrace));  // units recomputed after reading
        QCOMPARE(int(UnitBase), int(ubSI));
    }

    void optionsLeftOutMeanWhatTheyMeanToTheEngine() {
        NewProject();  // a new project starts with LPS, C-M, Continue, 0:05
        // The file has no [OPTIONS] section. Keeping the defaults of the new project would change
        // the meaning of such a file, for example from GPM to LPS, so the load has to put the
        // defaults of the engine in their place.
        WriteText(TempFile("bare.inp"), "[JUNCTIONS]\n J1 1\n");
        QCOMPARE(LoadNetworkFile(TempFile("bare.inp")), imSuccess);
        QCOMPARE(Option(opt::FlowUnits), QString("GPM"));
        QCOMPARE(Option(opt::Headloss), QString("H-W"));
        QCOMPARE(Option(opt::Unbalanced), QString("Stop"));
        QCOMPARE(Option(opt::QualStep), QString("0"));
        QCOMPARE(Option(opt::Trials), QString("40"));
        // The unit system is derived from the flow units, so it must have followed the change to
        // GPM.
        QCOMPARE(int(UnitBase), int(ubUS));
    }

    void ruleTimeStepIsKeptAndWrittenBack() {
        QCOMPARE(Import("[TIMES]\n Rule Timestep 0:05\n"), imSuccess);
        QCOMPARE(ProjectNet.Options.RuleStep, QString("0:05 "));
        QVERIFY(WriteNetworkFile(TempFile("rule.inp"), false));
        // The space after 0:05 belongs to the stored value and is written out with it.
        QVERIFY(ReadLines(TempFile("rule.inp")).contains(" Rule Timestep      \t0:05 "));
        // A second file without a rule time step must leave it empty; the value of the file before
        // may not carry over.
        QCOMPARE(Import("[TIMES]\n Duration 1\n"), imSuccess);
        QVERIFY(ProjectNet.Options.RuleStep.isEmpty());
    }

    void chemicalQualityOptionKeepsItsUnits() {
        QCOMPARE(Import("[OPTIONS]\n Quality Chlorine ug/L\n"), imSuccess);
        // A quality name that is not one of the keywords is taken as the name of a chemical, in
        // the spelling of the file.
        QCOMPARE(Option(opt::QualParam), QString("Chlorine"));
        QCOMPARE(Option(opt::MassUnits), QString("ug/L"));
        // The unit shown for the quality variable is derived from the option and must have been
        // brought up to date by the import.
        QCOMPARE(NodeVarUnits[3].UnitsText, QString("ug/L"));
    }

    void controlAndRuleLinesAreKeptAsTyped() {
        // Empty lines inside a section are kept and those at its end are dropped, including the
        // one made of spaces. Comments stay as well, since the text is shown to the user again as
        // it was typed.
        const char* text =
            "[CONTROLS]\nLINK P1 OPEN AT TIME 2 ;comment kept\n\n; a comment line\nLINK P1 CLOSED AT TIME 5\n\n\n"
            "[RULES]\nRULE 1\nIF TANK T1 LEVEL > 5\n\nTHEN PUMP K1 STATUS IS OPEN\n   \n";
        QCOMPARE(Import(text), imSuccess);
        QCOMPARE(ProjectNet.SimpleControlText,
                 (QStringList{"LINK P1 OPEN AT TIME 2 ;comment kept", "", "; a comment line",
                              "LINK P1 CLOSED AT TIME 5"}));
        QCOMPARE(ProjectNet.RuleText,
                 (QStringList{"RULE 1", "IF TANK T1 LEVEL > 5", "", "THEN PUMP K1 STATUS IS OPEN"}));
    }

    void linesAfterEndAreIgnored() {
        // The last line would be an error if it were read, so the count of 0 shows that reading
        // stops at [END], even though another header follows.
        QCOMPARE(Import("[JUNCTIONS]\n J1 1\n[END]\n J2 2\n[JUNCTIONS]\n J3 3\nnonsense here\n"), imSuccess);
        QCOMPARE(ProjectNet.Count(ocJunction), 1);
        QCOMPARE(LastImportErrorCount(), 0);
    }

    void mapSectionsOfAnInputFile() {
        // Lines for the undefined name NOPE stand in three of the map sections. Map data without
        // an object is passed over and does not count as an error.
        const char* text =
            "[JUNCTIONS]\n J1 1\n J2 2\n[PIPES]\n P1 J1 J2 1 1 1\n"
            "[COORDINATES]\n J1 12.5 -3.25\n NOPE 1 1\n"
            "[VERTICES]\n P1 1 2\n P1 3 4\n NOPE 5 6\n"
            "[LABELS]\n 10 20 \"Main Street\" J1\n 30 40 Plain\n 1 2 \"Gone\" NOPE\n"
            "[BACKDROP]\n DIMENSIONS 0.5 1.5 100.25 200\n UNITS meters\n FILE C:\\My Maps\\town.bmp\n"
            " OFFSET 2.5 -1\n";
        QCOMPARE(Import(text), imSuccess);
        QCOMPARE(LastImportErrorCount(), 0);
        QCOMPARE(Node("J1")->X, 12.5f);  // read with a point under a decimal-comma locale
        QCOMPARE(Node("J1")->Y, -3.25f);
        // J2 has no coordinate line and keeps the marker for an unknown position, which is not the
        // same as lying at 0.
        QCOMPARE(Node("J2")->X, NO_VALUE);
        QCOMPARE(Link("P1")->CountVertices(), 2);
        QCOMPARE(Link("P1")->Vertices->Next->X, 3.0f);
        QCOMPARE(ProjectNet.Count(ocLabel), 3);
        QCOMPARE(ProjectNet.IdAt(ocLabel, 0), QString("Main Street"));
        QCOMPARE(ProjectNet.LabelAt(0)->AnchorNode, Node("J1"));
        QCOMPARE(ProjectNet.LabelAt(0)->FontFace, QString("Arial"));
        // The third label names an undefined node. The label is kept at its position and only the
        // anchor is left empty.
        QVERIFY(!ProjectNet.LabelAt(2)->AnchorNode);
        QCOMPARE(double(MapExtent.MinY), 1.5);
        QCOMPARE(double(MapExtent.MaxX), 100.25);
        QCOMPARE(int(MapExtent.UnitsKind), 1);
        // The file name is the rest of the line, so a path with a space in it is not cut at the
        // space.
        QCOMPARE(MapBackdrop.ImageFile, QString("C:\\My Maps\\town.bmp"));
        QCOMPARE(double(MapBackdrop.ShiftX), 2.5);
    }

    void mapExtentFromNodeCoordinates_data() {
        QTest::addColumn<QString>("coordinates");
        QTest::addColumn<QList<double>>("extent");
        // The X values run from 0 to 100 and are widened by 5 on each side; the Y values run from
        // 0 to 50 and are widened by 2.5.
        QTest::newRow("spread") << " A 0 0\n B 100 50\n" << QList<double>{-5, -2.5, 105, 52.5};
        // No spread: 0 becomes -5 .. 5, v becomes v -+ 5 %, then both widen by 5 %.
        QTest::newRow("one node") << " A 0 10\n" << QList<double>{-5.5, 9.45, 5.5, 10.55};
    }
    void mapExtentFromNodeCoordinates() {
        QFETCH(QString, coordinates);
        QFETCH(QList<double>, extent);
        QCOMPARE(Import("[JUNCTIONS]\n A 1\n B 1\n[COORDINATES]\n" + coordinates), imSuccess);
        // The corners come from floating-point arithmetic, so they are compared with a tolerance
        // and not for equality.
        QVERIFY(qAbs(double(MapExtent.MinX) - extent[0]) < 1e-9);
        QVERIFY(qAbs(double(MapExtent.MinY) - extent[1]) < 1e-9);
        QVERIFY(qAbs(double(MapExtent.MaxX) - extent[2]) < 1e-9);
        QVERIFY(qAbs(double(MapExtent.MaxY) - extent[3]) < 1e-9);
    }

    void mapExtentStaysWithoutCoordinates() {
        QCOMPARE(Import("[JUNCTIONS]\n A 1\n"), imSuccess);
        // No node has a position, so there is nothing to compute an extent from and the default
        // width remains.
        QCOMPARE(double(MapExtent.MaxX), 10000.0);
    }

    void mapOptionReadsTheMapFileBesideTheInputFile() {
        // The file begins with a coordinate line without a header. Read through the MAP option
        // this is accepted, unlike in LoadMapFile, which refuses such a file.
        WriteText(TempFile("side.map"), " J1 7 8\n[VERTICES]\n P1 1 1\n[LABELS]\n 1 2 X J9\n");
        TRecordingFeedback ui;
        QCOMPARE(Import("[JUNCTIONS]\n J1 1\n J2 2\n[PIPES]\n P1 J1 J2 1 1 1\n[OPTIONS]\n Map side.map\n", &ui),
                 imSuccess);
        QCOMPARE(Node("J1")->X, 7.0f);
        QCOMPARE(Link("P1")->CountVertices(), 1);
        QCOMPARE(ProjectNet.Count(ocLabel), 1);
        QVERIFY(ui.Warnings.isEmpty());

        QCOMPARE(Import("[JUNCTIONS]\n J1 1\n[OPTIONS]\n MAP nowhere.map\n", &ui), imSuccess);
        // The relative name is looked up in the folder of the input file. A missing map file gives
        // a warning, and the network itself is still read with success.
        QCOMPARE(ui.Warnings, QStringList{"Map file " + TempFile("nowhere.map") + " does not exist."});
    }

    void latin1FileKeepsItsCharacters() {
        NewProject();
        // The byte ED followed by a plain letter is not valid UTF-8, so the file has to be read as
        // Latin-1. The expected text has the same letter in its two-byte UTF-8 form.
        WriteBytes(TempFile("latin.inp"), "[JUNCTIONS]\n J1 10 ;Vila Ol\xedmpica\n");
        QCOMPARE(LoadNetworkFile(TempFile("latin.inp")), imSuccess);
        QCOMPARE(Value("J1", slot::Comment), QString::fromUtf8("Vila Ol\xc3\xadmpica"));
    }

    void emptyFileGivesAnEmptyProject() {
        // With no data there is nothing before a header to object to, so an empty file counts as
        // read and not as refused.
        QCOMPARE(Import(""), imSuccess);
        QCOMPARE(ProjectNet.Count(ocJunction), 0);
    }

    // ---------------------------------------------------------------- scenarios

    void scenarioChangesExistingObjects() {
        // J1 starts with two demand categories, so the checks can tell whether the scenario
        // replaces the list or adds to it.
        QCOMPARE(Import(QString(BaseNetwork) + "[DEMANDS]\n J1 5 P1\n J1 2 P2\n"), imSuccess);
        ProjectModified = false;
        const char* scenario =
            ";notes of the scenario\n"
            "[DEMANDS]\n J1 8 PX ;new\n J2 3\n"
            "[DIAMETERS]\n P1 250\n"
            "[ROUGHNESS]\n P2 110\n"
            "[QUALITY]\n J1 0.1\n R1 0.2\n T1 0.3\n"
            "[REACTIONS]\n Bulk P1 -0.5\n Wall P2 -0.6\n Tank T1 -0.3\n"
            "[CONTROLS]\nLINK P1 CLOSED AT TIME 3\n"
            "[RULES]\nRULE 9\n"
            "[COORDINATES]\n T1 5 6\n";
        // Old lines are put in so that the scenario has something to replace; the checks below
        // expect its own lines alone.
        ProjectNet.SimpleControlText << "old control";
        ProjectNet.RuleText << "old rule";
        WriteText(TempFile("s.scn"), scenario);
        TRecordingFeedback ui;
        QCOMPARE(LoadScenarioFile(TempFile("s.scn"), &ui), imSuccess);
        QCOMPARE(LastImportErrorCount(), 0);
        auto* j1 = static_cast<TJunc*>(Node("J1"));
        // One entry is left of the two: the first scenario line for a junction discards its
        // earlier categories, and the count slot follows.
        QCOMPARE(j1->DemandList, QStringList{"8 \rPX \rnew "});
        QCOMPARE(j1->PropValues[slot::JuncDemand], QString("8"));
        QCOMPARE(j1->PropValues[slot::JuncDmndCount], QString("1"));
        QCOMPARE(Value("J2", slot::JuncDemand), QString("3"));
        QCOMPARE(Value("P1", slot::PipeDiam), QString("250"));
        QCOMPARE(Value("P2", slot::PipeRough), QString("110"));
        QCOMPARE(Value("J1", slot::JuncInitQual), QString("0.1"));
        QCOMPARE(Value("R1", slot::ResInitQual), QString("0.2"));
        QCOMPARE(Value("T1", slot::TankInitQual), QString("0.3"));
        QCOMPARE(Value("P1", slot::PipeKbulk), QString("-0.5"));
        QCOMPARE(Value("P2", slot::PipeKwall), QString("-0.6"));
        QCOMPARE(Value("T1", slot::TankKbulk), QString("-0.3"));
        QCOMPARE(ProjectNet.SimpleControlText, QStringList{"LINK P1 CLOSED AT TIME 3"});
        QCOMPARE(ProjectNet.RuleText, QStringList{"RULE 9"});
        QCOMPARE(Node("T1")->X, 5.0f);
        QVERIFY(ProjectModified);
        QVERIFY(!ResultsStale);  // no results were open
        QCOMPARE(ui.Refreshes, 1);
        QCOMPARE(ui.Statuses.first(), QString("Importing network data..."));
        QCOMPARE(ProjectNet.Count(ocJunction), 2);  // nothing created
    }

    void scenarioMakesOpenResultsStaleButAMapFileDoesNot() {
        QCOMPARE(Import(BaseNetwork), imSuccess);
        // Set after the import so that the flags describe a finished run that the two files then
        // act on. Moving a node on the map does not change computed results; a new diameter does.
        ResultsAvailable = true;
        ResultsStale = false;
        WriteText(TempFile("m2.map"), "[COORDINATES]\n J1 1 2\n");
        QCOMPARE(LoadMapFile(TempFile("m2.map")), imSuccess);
        QVERIFY(!ResultsStale);
        WriteText(TempFile("d.scn"), "[DIAMETERS]\n P1 250\n");
        QCOMPARE(LoadScenarioFile(TempFile("d.scn")), imSuccess);
        QVERIFY(ResultsStale);
        // The flags are global and outlive the test, so they are put back; the tests that run
        // later expect no open results.
        ResultsAvailable = false;
        ResultsStale = false;
    }

    void scenarioErrors_data() {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<int>("code");
        // A scenario line must fit the kind of object. T1 exists but is not a junction, which
        // gives 203, the code for an undefined node; a link of the wrong kind gives 204 in the
        // same way.
        QTest::newRow("demand of a tank") << "[DEMANDS]\n T1 5" << 203;
        QTest::newRow("diameter of a pump") << "[DIAMETERS]\n PU1 100" << 204;
        QTest::newRow("roughness of unknown pipe") << "[ROUGHNESS]\n P9 100" << 204;
        QTest::newRow("quality of unknown node") << "[QUALITY]\n N9 1" << 203;
        QTest::newRow("tank reaction of a junction") << "[REACTIONS]\n TANK J1 -1" << 203;
        QTest::newRow("bulk reaction of a valve") << "[REACTIONS]\n BULK V1 -1" << 204;
        QTest::newRow("reaction keyword") << "[REACTIONS]\n ORDER BULK 1" << 201;
    }
    void scenarioErrors() {
        QFETCH(QString, lines);
        QFETCH(int, code);
        QCOMPARE(Import(BaseNetwork), imSuccess);
        WriteText(TempFile("e.scn"), lines + "\n");
        QCOMPARE(LoadScenarioFile(TempFile("e.scn")), imSuccess);
        QCOMPARE(LastImportErrorCount(), 1);
        QCOMPARE(LastImportErrors().first(), "Error " + QString::number(code) + " at line 2:");
    }

    void scenarioWithDataBeforeAHeaderIsRefused() {
        QCOMPARE(Import(BaseNetwork), imSuccess);
        ProjectModified = false;
        WriteText(TempFile("bad.scn"), "J1 5\n[DEMANDS]\n J1 7\n");
        TRecordingFeedback ui;
        QCOMPARE(LoadScenarioFile(TempFile("bad.scn"), &ui), imNotInputFile);
        QCOMPARE(ui.Errors, QStringList{TempFile("bad.scn") + " is not a valid AQUORA data file."});
        // The section after the stray line would have set 7. The old value shows that nothing of a
        // refused scenario is applied, and the flag below shows that the project does not count as
        // changed.
        QCOMPARE(Value("J1", slot::JuncDemand), QString("5"));
        QVERIFY(!ProjectModified);
    }

    void exportedScenarioCarriesValuesToAnotherProject() {
        QCOMPARE(Import(QString(BaseNetwork) +
                        "[DEMANDS]\n J1 5 P1 ;a\n J1 2 P2 ;b\n[QUALITY]\n T1 0.9\n[REACTIONS]\n Bulk P2 -2\n"
                        "[CONTROLS]\nLINK P1 CLOSED AT TIME 3\n"),
                 imSuccess);
        TScenarioGroups all;
        all.Demands = all.Diameters = all.Roughness = all.Quality = all.Reactions = all.Controls = true;
        QVERIFY(WriteScenarioFile(TempFile("carry.scn"), {"note"}, all));
        // Goes back to the base network, so the values checked below can only have come from the
        // scenario file.
        QCOMPARE(Import(BaseNetwork), imSuccess);
        QCOMPARE(LoadScenarioFile(TempFile("carry.scn")), imSuccess);
        QCOMPARE(LastImportErrorCount(), 0);
        auto* j1 = static_cast<TJunc*>(Node("J1"));
        QCOMPARE(j1->DemandList.size(), 2);
        QCOMPARE(j1->PropValues[slot::JuncPattern], QString("P1"));
        QString base, pattern, name;
        SplitDemandEntry(j1->DemandList[1], base, pattern, name);
        // The parts are trimmed because entries are stored with spaces around their separators,
        // and the number of spaces depends on where the entry came from.
        QCOMPARE(base.trimmed(), QString("2"));
        QCOMPARE(pattern.trimmed(), QString("P2"));
        QCOMPARE(name.trimmed(), QString("b"));
        QCOMPARE(Value("J2", slot::JuncDemand), QString("0"));
        QCOMPARE(Value("T1", slot::TankInitQual), QString("0.9"));
        QCOMPARE(Value("P2", slot::PipeKbulk), QString("-2"));
        QCOMPARE(ProjectNet.SimpleControlText, QStringList{"LINK P1 CLOSED AT TIME 3"});
    }

    // ---------------------------------------------------------------- map files

    void mapFileAddsVerticesAfterExistingOnes() {
        QCOMPARE(Import(QString(BaseNetwork) + "[VERTICES]\n P1 1 1\n"), imSuccess);
        ProjectModified = false;
        WriteText(TempFile("m.map"),
                  "[COORDINATES]\n R1 10 20\n T1 30 40\n NOPE 1 1\n[VERTICES]\n P1 2 2\n P1 3 3\n"
                  "[JUNCTIONS]\n J7 1\n[CONTROLS]\nLINK P1 OPEN AT TIME 1\n");
        TRecordingFeedback ui;
        QCOMPARE(LoadMapFile(TempFile("m.map"), &ui), imSuccess);
        QCOMPARE(LastImportErrorCount(), 0);
        QList<float> xs;
        for (TMapVertex* v = Link("P1")->Vertices; v; v = v->Next) xs << v->X;
        // The vertex from the input file comes first and the two from the map file follow in file
        // order. Replacing the list would give 2, 3 and adding at the front would change the
        // order.
        QCOMPARE(xs, (QList<float>{1, 2, 3}));
        QCOMPARE(Node("T1")->Y, 40.0f);
        QVERIFY(!Node("J7"));  // a map file changes nothing but map data
        QVERIFY(ProjectNet.SimpleControlText.isEmpty());
        QVERIFY(ProjectModified);
        QCOMPARE(double(MapExtent.MaxX), 31.0);  // from R1 and T1: 10 .. 30 widened by 1
        QCOMPARE(ui.Statuses.first(), QString("Reading map file..."));
    }

    void mapFileWithDataBeforeAHeaderFails() {
        QCOMPARE(Import(BaseNetwork), imSuccess);
        WriteText(TempFile("bad.map"), " J1 1 2\n");
        QCOMPARE(LoadMapFile(TempFile("bad.map")), imNotInputFile);
        // Unlike an input file that is refused, a refused map file leaves the network in place, so
        // J1 still exists and merely has no position.
        QCOMPARE(Node("J1")->X, NO_VALUE);
        QCOMPARE(MapFileErrorText("x.map"), QString("Could not read map file x.map"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. Code tested here must not need
// widgets or other GUI classes that depend on a running GUI application.
QTEST_GUILESS_MAIN(ImportTest)
#include "import_test.moc"
