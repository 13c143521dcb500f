// The property checks and their side effects, headless: every row check of
// nodes, links, labels and options as one table (a refusal leaves the object
// as it was and gives exactly the message the grid shows), renames with the
// trace node, reconnections, map lengths, the first demand category, option
// side effects, new IDs, and a renamed ID through save, reopen and an export
// that the engine reads.
#include "editing_test_support.h"

#include "Uexport.h"
#include "Ufileio.h"
#include "Umap.h"
#include "aquora2.h"

#include <QTemporaryDir>
#include <QtTest>

// Each test method starts from the network that init() rebuilds, edits it through the globals
// EditedKind and EditedIndex with ValidateProperty, and then reads the model, the shown values and
// the flags back. Screen effects are caught by lambdas placed in InputHooks(), which stand in for
// the windows, so a count or a caption can be compared without a display. Methods ending in _data
// feed rows to the method of the same name. The lambdas refer to locals of their test, so they are
// usable only while that test runs.
class TUinputTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() before each test function and also before each row of a data table. A
    // row that renames J1 therefore cannot disturb the next row, which looks J1 up again.
    void init() { BuildTestNetwork(); }

    void checkTable_data();
    void checkTable();
    void renameFollowedByTraceNodeListAndCaption();
    void renameSurvivesSaveReopenAndExport();
    void coordinatesMoveAndAutoLength();
    void reconnectionStoresSpellingAndLength();
    void pipeLengthInDegrees();
    void firstDemandCategoryFollowsTypedValue();
    void optionSideEffects();
    void labelEditsLeaveResultsCurrent();
    void nextIds_data();
    void nextIds();
    void newObjectsColouredAndAnnounced();
    void deleteNodeTakesLinksAndMeters();
    void undoAndRedo();
    void viewRows_data();
    void viewRows();
};

namespace {

// Turns an ID into its position within its category, which is what EditedIndex expects. A missing
// ID gives a negative index, which checkTable() tests for before going on.
int IndexOf(int kind, const QString& id)
{
    return ProjectNet.CategoryLists[kind].IndexOf(id);
}

} // namespace

// Each row names an object, a property row and a typed text, with the expected verdict and
// message. The row numbers are positions in the property table as viewRows_data() lists it:
// junction row 5 is the elevation, row 6 the base demand, pipe row 1 the start node. Moving a
// property in that table means renumbering here.
void TUinputTest::checkTable_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("message");

    // Refusals come in two forms: with a text, such as this one for a bad ID, and silent ones,
    // where the expected message is empty. The table keeps them apart because the message is
    // compared exactly.
    const QString invalid = InvalidPropertyValueText;
    // Renames.
    QTest::newRow("J1 to j2, a tank") << int(ocJunction) << "J1" << 0 << "j2" << false << "Node j2 already exists.";
    QTest::newRow("J1 to r1, a reservoir") << int(ocJunction) << "J1" << 0 << "r1" << false << "Node r1 already exists.";
    // Nodes and links have separate sets of IDs, so a junction may take a pipe's ID. Among nodes
    // the kinds share one set, which is why the tank's and the reservoir's IDs above are refused
    // for a junction.
    QTest::newRow("J1 to P1, a pipe's ID") << int(ocJunction) << "J1" << 0 << "P1" << true << "";
    // IDs match without regard to case, so j1 finds J1 itself. The duplicate check has to leave
    // out the object being renamed, or a change of case alone would be impossible.
    QTest::newRow("J1 to j1, its own") << int(ocJunction) << "J1" << 0 << "j1" << true << "";
    QTest::newRow("empty ID") << int(ocJunction) << "J1" << 0 << "" << false << invalid;
    QTest::newRow("ID with ;") << int(ocJunction) << "J1" << 0 << "A;B" << false << invalid;
    QTest::newRow("ID with quote") << int(ocJunction) << "J1" << 0 << "A\"B" << false << invalid;
    QTest::newRow("ID with blank") << int(ocJunction) << "J1" << 0 << "A B" << false << invalid;
    QTest::newRow("16 characters") << int(ocJunction) << "J1" << 0 << "ABCDEFGHIJKLMNOP" << false << invalid;
    QTest::newRow("15 characters") << int(ocJunction) << "J1" << 0 << "ABCDEFGHIJKLMNO" << true << "";
    // The limit counts bytes, not characters: each of these letters takes two bytes in UTF-8, so 8
    // letters make 16 bytes, one more than the 15 that the row above shows to be accepted.
    QTest::newRow("8 letters, 16 bytes") << int(ocJunction) << "J1" << 0 << QString::fromUtf8("ÄÄÄÄÄÄÄÄ") << false << invalid;
    QTest::newRow("pipe to p2") << int(ocPipe) << "P1" << 0 << "p2" << false << "Link p2 already exists.";
    QTest::newRow("pump to v1") << int(ocPump) << "PU1" << 0 << "v1" << false << "Link v1 already exists.";
    QTest::newRow("valve to J1, a node's ID") << int(ocValve) << "V1" << 0 << "J1" << true << "";
    // Coordinates.
    QTest::newRow("junction X letters") << int(ocJunction) << "J1" << 1 << "x" << false << "'x' is not a valid number.";
    QTest::newRow("junction Y empty") << int(ocJunction) << "J1" << 2 << "" << false << "'' is not a valid number.";
    // The decimal sign is a point whatever the locale, so a comma is refused both here and for
    // elevations. For coordinates the message quotes the input.
    QTest::newRow("junction X comma") << int(ocJunction) << "J1" << 1 << "1,5" << false << "'1,5' is not a valid number.";
    QTest::newRow("tank Y number") << int(ocTank) << "J2" << 2 << "-12.5" << true << "";
    // Numbers.
    QTest::newRow("cleared elevation") << int(ocJunction) << "J1" << 5 << "" << false << "";
    // Unlike a bad coordinate, a bad number in a property row is refused without any text.
    QTest::newRow("elevation with comma") << int(ocJunction) << "J1" << 5 << "1,5" << false << "";
    QTest::newRow("elevation 12.5") << int(ocJunction) << "J1" << 5 << "12.5" << true << "";
    QTest::newRow("base demand letters") << int(ocJunction) << "J1" << 6 << "abc" << false << "";
    // Whether a number may be cleared depends on the property: initial quality, tank minimum
    // volume, wall coefficient and pump power accept an empty text, while elevation, diameter and
    // length do not.
    QTest::newRow("cleared initial quality") << int(ocJunction) << "J1" << 10 << "" << true << "";
    QTest::newRow("initial quality letters") << int(ocJunction) << "J1" << 10 << "q" << false << "";
    QTest::newRow("description anything") << int(ocJunction) << "J1" << 3 << "a; b \"c\"" << true << "";
    QTest::newRow("reservoir head empty") << int(ocReservoir) << "R1" << 5 << "" << false << "";
    QTest::newRow("reservoir quality empty") << int(ocReservoir) << "R1" << 7 << "" << true << "";
    QTest::newRow("tank diameter empty") << int(ocTank) << "J2" << 9 << "" << false << "";
    QTest::newRow("tank min level 1e3") << int(ocTank) << "J2" << 7 << "1e3" << true << "";
    QTest::newRow("tank min volume empty") << int(ocTank) << "J2" << 10 << "" << true << "";
    QTest::newRow("tank reaction letters") << int(ocTank) << "J2" << 14 << "k" << false << "";
    QTest::newRow("pipe length empty") << int(ocPipe) << "P1" << 5 << "" << false << "";
    QTest::newRow("pipe roughness 0.5") << int(ocPipe) << "P1" << 7 << "0.5" << true << "";
    QTest::newRow("pipe wall coeff empty") << int(ocPipe) << "P1" << 11 << "" << true << "";
    QTest::newRow("pump power empty") << int(ocPump) << "PU1" << 6 << "" << true << "";
    QTest::newRow("pump speed letters") << int(ocPump) << "PU1" << 7 << "fast" << false << "";
    // Curve references are taken as typed, with no check that the curve exists. The valve setting
    // further down is just as free, since it may hold a curve ID in place of a number.
    QTest::newRow("pump curve any text") << int(ocPump) << "PU1" << 5 << "C1" << true << "";
    QTest::newRow("valve diameter empty") << int(ocValve) << "V1" << 5 << "" << false << "";
    QTest::newRow("valve loss empty") << int(ocValve) << "V1" << 8 << "" << false << "";
    QTest::newRow("valve setting curve ID") << int(ocValve) << "V1" << 7 << "C1" << true << "";
    // Reconnection.
    QTest::newRow("pipe start unknown") << int(ocPipe) << "P1" << 1 << "J9" << false << "There is no node named J9";
    // P1 runs from J1 to J3, so j3 as its start would join J3 to itself. The lower case shows that
    // the node is identified first and the ends compared after that.
    QTest::newRow("pipe start = end") << int(ocPipe) << "P1" << 1 << "j3" << false << "Node cannot be connected to itself.";
    QTest::newRow("pipe end = start") << int(ocPipe) << "P1" << 2 << "J1" << false << "Node cannot be connected to itself.";
    QTest::newRow("pipe end to tank") << int(ocPipe) << "P1" << 2 << "j2" << true << "";
    // The message ends with the name that was typed, here nothing, so the blank after "named" is
    // part of the expected text.
    QTest::newRow("pump start empty") << int(ocPump) << "PU1" << 1 << "" << false << "There is no node named ";
    // Labels.
    QTest::newRow("label X letters") << int(ocLabel) << "Town" << 1 << "abc" << false << "'abc' is not a valid number.";
    QTest::newRow("label Y empty") << int(ocLabel) << "Town" << 2 << "" << false << "'' is not a valid number.";
    QTest::newRow("label text quote") << int(ocLabel) << "Town" << 0 << "A \"B\"" << false << "";
    // Label texts are not bound by the 15 byte limit of node and link IDs. checkTable() compares
    // the whole stored text, so a label cut to some length would fail here.
    QTest::newRow("label text long") << int(ocLabel) << "Town" << 0 << QString(300, 'x') << true << "";
    QTest::newRow("label anchor unknown") << int(ocLabel) << "Town" << 3 << "NOPE" << false << "There is no node named NOPE";
    QTest::newRow("label anchor blank") << int(ocLabel) << "Town" << 3 << "" << true << "";
    // The kind of lookup follows the label's present meter type. Town meters a node, so the pipe's
    // ID P1 is reported as an unknown node, not as a wrong kind of object.
    QTest::newRow("label meter node unknown") << int(ocLabel) << "Town" << 5 << "P1" << false << "There is no node named P1";
    QTest::newRow("label meter node") << int(ocLabel) << "Town" << 5 << "R1" << true << "";
    // Options (index into the option items).
    QTest::newRow("duration 1:xx") << int(ocOption) << "Times" << 0 << "1:xx" << false << "";
    QTest::newRow("hydraulic step 1:30") << int(ocOption) << "Times" << 1 << "1:30" << true << "";
    // Times may carry seconds, and the text is kept as typed instead of being brought to one form.
    QTest::newRow("report start 2:00:30") << int(ocOption) << "Times" << 6 << "2:00:30" << true << "";
    QTest::newRow("pattern step letters") << int(ocOption) << "Times" << 3 << "hourly" << false << "";
    // Only some option rows are checked. This one stores any text, as does the trials row below,
    // while the duration and pattern step rows above refuse what is not a time.
    QTest::newRow("clock start not checked") << int(ocOption) << "Times" << 7 << "dawn" << true << "";
    QTest::newRow("trials any text") << int(ocOption) << "Hydraulics" << 4 << "40" << true << "";
    // Rows that take no typed value.
    QTest::newRow("junction result row") << int(ocJunction) << "J1" << 12 << "5" << false << "";
    // Row 8 is the demand categories row, which shows a value but takes none from the keyboard.
    // The result row above and the font row below behave the same way.
    QTest::newRow("junction demands row") << int(ocJunction) << "J1" << 8 << "2" << false << "";
    QTest::newRow("label font row") << int(ocLabel) << "Town" << 6 << "Arial" << false << "";
    QTest::newRow("row past the table") << int(ocPipe) << "P1" << 19 << "1" << false << "";
}

// Runs one row of the table. A refusal must change nothing that the editor shows, and an accepted
// value must be found again under the same row.
void TUinputTest::checkTable()
{
    QFETCH(int, kind);
    QFETCH(QString, id);
    QFETCH(int, row);
    QFETCH(QString, input);
    QFETCH(bool, valid);
    QFETCH(QString, message);

    EditedKind = kind;
    EditedIndex = IndexOf(kind, id);
    QVERIFY(EditedIndex >= 0);
    // The values of all rows are taken, not just the edited one, so a refused edit that altered a
    // neighbouring property would show up as well.
    const QStringList before = ShownValues(kind, EditedIndex);
    // ValidateProperty may rewrite its argument, for instance to a node's stored spelling, so it
    // works on a copy and the input stays as the reference.
    QString value = input;
    // Starting from a non-empty text proves that ValidateProperty sets the message on every path
    // the table takes, clearing it for success and for silent refusals alike.
    QString error = "stale";
    const bool ok = ValidateProperty(row, value, error);
    QCOMPARE(ok, valid);
    QCOMPARE(error, message);
    const QStringList after = ShownValues(kind, EditedIndex);
    if (!valid) {
        QCOMPARE(after, before);
        // This relies on init() leaving the project unmodified, so that the flag can only have
        // been set by the edit itself.
        QVERIFY(!ProjectModified);
        QCOMPARE(ErrorText, message);
    } else {
        // The flag is expected after every accepted edit, even one that merely changes case, such
        // as J1 to j1.
        QVERIFY(ProjectModified);
        // Stored as typed (node spellings aside), never cut; coordinates
        // are shown with two decimals.
        if ((IsNodeCategory(kind) || kind == ocLabel) && (row == 1 || row == 2))
            QCOMPARE(after[row].toFloat(), value.toFloat());
        else
            QCOMPARE(after[row].toLower(), value.toLower());
        // Rewriting may change only the case of the text. Reconnecting to j2 can return J2, but
        // never a shortened or reformatted value.
        QCOMPARE(value.toLower(), input.toLower());
    }
}

// An ID is held in several places: the category list, the node itself and, as plain text, the
// trace node option. A rename has to update them together, then tell the editor caption and the
// object list.
void TUinputTest::renameFollowedByTraceNodeListAndCaption()
{
    // The trace node is stored in another case than J1 on purpose. The rename must still recognise
    // it and replace it with the new ID.
    ProjectNet.Options.PropValues[opt::TraceNode] = "j1";
    QString caption;
    int renamedKind = -1, renamedIndex = -1;
    InputHooks().EditorCaption = [&](const QString& text) { caption = text; };
    InputHooks().ItemRenamed = [&](int kind, int index) {
        renamedKind = kind;
        renamedIndex = index;
    };
    EditedKind = ocJunction;
    EditedIndex = 0;
    QString value = "Inlet";
    QString error;
    QVERIFY(ValidateProperty(0, value, error));
    QCOMPARE(ProjectNet.IdAt(ocJunction, 0), QString("Inlet"));
    QCOMPARE(ProjectNet.NodeAt(ocJunction, 0)->ID, QString("Inlet"));
    QCOMPARE(ProjectNet.Options.PropValues[opt::TraceNode], QString("Inlet"));
    QCOMPARE(caption, QString("Junction Inlet"));
    QCOMPARE(renamedKind, int(ocJunction));
    QCOMPARE(renamedIndex, 0);
    int c = -1, i = -1;
    // The lookup must know the new ID in any case and must have dropped the old one. A stale entry
    // for J1 would keep that ID blocked and lead to the wrong name.
    QVERIFY(ProjectNet.LookupNode("INLET", c, i));
    QVERIFY(!ProjectNet.LookupNode("J1", c, i));
    // The pipe shows its new start node.
    QCOMPARE(ShownValues(ocPipe, 0)[1], QString("Inlet"));

    // Renaming another node leaves the trace node alone.
    EditedIndex = 1;
    // The trace node now reads Inlet, so renaming J3 must not touch it; only a match with the old
    // ID of the renamed node may change the option.
    value = "J33";
    QVERIFY(ValidateProperty(0, value, error));
    QCOMPARE(ProjectNet.Options.PropValues[opt::TraceNode], QString("Inlet"));
}

// Renames a node and a link that depend on each other, P2 starting at J3, then checks that the
// link still finds its node after the project file and the export have each been read back.
void TUinputTest::renameSurvivesSaveReopenAndExport()
{
    QTemporaryDir dir;
    EditedKind = ocJunction;
    EditedIndex = 1;
    QString value = "Hilltop";
    QString error;
    QVERIFY(ValidateProperty(0, value, error));
    EditedKind = ocPipe;
    EditedIndex = 1;
    value = "Main-2";
    QVERIFY(ValidateProperty(0, value, error));

    const QString net = dir.filePath("renamed.net");
    QVERIFY(SaveProjectFile(net));
    // Without this reset the lookups below could succeed from the objects still in memory and
    // would prove nothing about the saved file.
    ResetProjectModel();
    QCOMPARE(OpenProjectOrInput(net), orProjectFile);
    int c = -1, i = -1;
    QVERIFY(ProjectNet.LookupNode("Hilltop", c, i));
    QVERIFY(!ProjectNet.LookupNode("J3", c, i));
    QVERIFY(ProjectNet.LookupLink("Main-2", c, i));
    // Follows the link's node pointer instead of comparing stored text, so it shows that reopening
    // joined the link to the renamed node.
    QCOMPARE(ProjectNet.LinkAt(c, i)->FromNode->ID, QString("Hilltop"));

    const QString inp = dir.filePath("renamed.inp");
    QVERIFY(WriteNetworkFile(inp, true, &error));
    const QByteArray rpt = dir.filePath("renamed.rpt").toLocal8Bit();
    const int opened = AQopen(inp.toLocal8Bit().constData(), rpt.constData(), "");
    // If the engine rejects the export, its report is printed first, because the return code alone
    // would not say which line of the input it objected to.
    if (opened != 0) {
        QFile report(QString::fromLocal8Bit(rpt));
        report.open(QIODevice::ReadOnly);
        qWarning("%s", report.readAll().constData());

    }
    QCOMPARE(opened, 0);
    int index = 0;
    QCOMPARE(AQnodepos("Hilltop", &index), 0);
    // A return code of 0 says the ID was found; the index must also have moved from its initial 0,
    // as the engine counts from 1.
    QVERIFY(index > 0);
    QCOMPARE(AQlinkpos("Main-2", &index), 0);
    QVERIFY(index > 0);
    AQclose();
}

// Moving a node changes the lengths of the pipes at that node while Auto-Length is on. J3 joins P1
// and P2, so both are recomputed from one edit.
void TUinputTest::coordinatesMoveAndAutoLength()
{
    AutoLength = true;
    int repaints = 0;
    InputHooks().RedrawMap = [&] { ++repaints; };
    EditedKind = ocJunction;
    EditedIndex = IndexOf(ocJunction, "J3");
    QString value = "0";
    QString error;
    // J3 moves to (0, 400): P1 from J1 (0, 0) is 400 long, P2 to J2 (500, 400) 500.
    QVERIFY(ValidateProperty(1, value, error));
    QCOMPARE(ProjectNet.NodeAt(ocJunction, EditedIndex)->X, 0.0f);
    QCOMPARE(ProjectNet.LinkAt(ocPipe, 0)->PropValues[slot::PipeLength], QString("400.00"));
    QCOMPARE(ProjectNet.LinkAt(ocPipe, 1)->PropValues[slot::PipeLength], QString("500.00"));
    // Old and new neighbourhoods.
    QCOMPARE(repaints, 1);
    // The editor shows X with two decimals and a point.
    QCOMPARE(ShownValues(ocJunction, EditedIndex)[1], QString("0.00"));
    QCOMPARE(ShownValues(ocJunction, EditedIndex)[2], QString("400.00"));

    // Without Auto-Length the lengths stay.
    AutoLength = false;
    // Back at x = 300 the map distance of P1 would be 500 again, so a stored 400.00 proves that
    // nothing was recomputed.
    value = "300";
    QVERIFY(ValidateProperty(1, value, error));
    QCOMPARE(ProjectNet.LinkAt(ocPipe, 0)->PropValues[slot::PipeLength], QString("400.00"));
}

void TUinputTest::reconnectionStoresSpellingAndLength()
{
    AutoLength = true;
    int refreshed = 0;
    InputHooks().RefreshEditor = [&] { ++refreshed; };
    EditedKind = ocPipe;
    EditedIndex = 0;
    QString value = "j5";
    QString error;
    // Row 2 is the end node. The text j5 finds J5, and value comes back in the stored spelling so
    // that the editor can show the node's real ID.
    QVERIFY(ValidateProperty(2, value, error));
    QCOMPARE(value, QString("J5"));
    TLink* pipe = ProjectNet.LinkAt(ocPipe, 0);
    QCOMPARE(pipe->ToNode->ID, QString("J5"));
    // J1 (0, 0) to J5 (300, 0), over a vertex at (0, 400) now.
    QCOMPARE(pipe->PropValues[slot::PipeLength], QString("300.00"));
    QCOMPARE(refreshed, 1);
    pipe->AddVertex(0, 400);
    // Vertices count in the length: J1 to (0, 400) is 400, and from there to J5 at (300, 0) is
    // 500, together 900.
    QCOMPARE(PipeLengthFromMap(*pipe), QString("900.00"));
    // A node without coordinates gives no length.
    ProjectNet.NodeAt(ocJunction, IndexOf(ocJunction, "J5"))->X = NO_VALUE;
    QCOMPARE(PipeLengthFromMap(*pipe), QString());
}

void TUinputTest::pipeLengthInDegrees()
{
    // With units kind 2 the map is in degrees, and the two directions are scaled apart before the
    // distance is taken, as a degree of longitude and one of latitude differ in length.
    MapExtent.UnitsKind = 2;
    MapExtent.DegreeLength = 100.0L;
    MapExtent.LongitudeDegreeLength = 50.0L;
    MapExtent.LengthFactor = 1.0L;
    TLink* pipe = ProjectNet.LinkAt(ocPipe, 0);  // J1 (0, 0) to J3 (300, 400)
    // dx 300 * 50 = 15000, dy 400 * 100 = 40000: sqrt(15000^2 + 40000^2).
    QCOMPARE(PipeLengthFromMap(*pipe), QString::number(std::sqrt(15000.0 * 15000.0 + 40000.0 * 40000.0), 'f', 2));
    // For other units the plain distance is multiplied by the length factor: 500 * 3.28084 =
    // 1640.42. The degree lengths set above are still in place and must have no influence.
    MapExtent.UnitsKind = 1;
    MapExtent.LengthFactor = 3.28084L;
    QCOMPARE(PipeLengthFromMap(*pipe), QString("1640.42"));
    // MapExtent is a global, so it is put back to its default state once the pipe has been
    // measured.
    MapExtent = TMapExtent();
}

// Base demand and pattern exist twice when a junction has several demand categories: in its own
// properties and in the first entry of the list. Typing in rows 6 or 7 must keep the two in step
// and leave further categories as they are.
void TUinputTest::firstDemandCategoryFollowsTypedValue()
{
    TJunc* junc = ProjectNet.JuncAt(0);
    junc->DemandList = {MakeDemandEntry("10", "PAT1", "domestic"), MakeDemandEntry("5", "", "industry")};
    junc->PropValues[slot::JuncDemand] = "10";
    junc->PropValues[slot::JuncPattern] = "PAT1";
    EditedKind = ocJunction;
    EditedIndex = 0;
    QString value = "25";
    QString error;
    QVERIFY(ValidateProperty(6, value, error));
    // The typed value stays; the first category follows it, its name kept.
    QCOMPARE(junc->PropValues[slot::JuncDemand], QString("25"));
    QCOMPARE(junc->DemandList[0], MakeDemandEntry("25", "PAT1", "domestic"));
    QCOMPARE(junc->DemandList[1], MakeDemandEntry("5", "", "industry"));
    value = "NIGHT";
    QVERIFY(ValidateProperty(7, value, error));
    QCOMPARE(junc->DemandList[0], MakeDemandEntry("25", "NIGHT", "domestic"));

    // With one category only the junction's own values change.
    TJunc* other = ProjectNet.JuncAt(1);
    // The 8 typed below goes into the junction's own property, while the single list entry keeps
    // its 7. The first entry is followed only when the list holds more than one category.
    other->DemandList = {MakeDemandEntry("7", "", "")};
    EditedIndex = 1;
    value = "8";
    QVERIFY(ValidateProperty(6, value, error));
    QCOMPARE(other->DemandList[0], MakeDemandEntry("7", "", ""));
}

// Some options reach far beyond their own text. The flow unit decides the unit system and the unit
// texts of the variables, and the quality type decides the quality units, the colour scales and
// the variable names.
void TUinputTest::optionSideEffects()
{
    int legends = 0, renamed = 0, redraws = 0;
    InputHooks().RefreshLegends = [&] { ++legends; };
    InputHooks().QualityVariablesRenamed = [&] { ++renamed; };
    InputHooks().RedrawMap = [&] { ++redraws; };
    QString error;

    EditedKind = ocOption;
    EditedIndex = ogHydraulics;
    QString value = "GPM";
    QVERIFY(ValidateProperty(0, value, error));
    // GPM belongs to the US units, so elevations are in ft. LPS below switches the same texts to
    // SI and m.
    QCOMPARE(UnitBase, ubUS);
    QCOMPARE(NodeVarUnits[2].UnitsText, QString("GPM"));
    QCOMPARE(NodeVarUnits[1].UnitsText, QString("ft"));
    value = "LPS";
    QVERIFY(ValidateProperty(0, value, error));
    QCOMPARE(UnitBase, ubSI);
    QCOMPARE(NodeVarUnits[1].UnitsText, QString("m"));
    // An empty value takes the default.
    value = "";
    QVERIFY(ValidateProperty(2, value, error));
    QCOMPARE(value, QString("1"));
    QCOMPARE(ProjectNet.Options.PropValues[opt::SpecGravity], QString("1"));

    EditedIndex = ogQuality;
    NodeViewVariable = 3;
    value = "Trace";
    QVERIFY(ValidateProperty(0, value, error));
    QCOMPARE(QualUnits, QString("percent"));
    // A trace is measured in percent, so the scales get breaks of 20 to 80. The outer parentheses
    // keep the commas inside the braces from being read as separate macro arguments.
    QCOMPARE(NodeScales[3].Breaks, (std::array<float, 4>{20, 40, 60, 80}));
    QCOMPARE(NodeScales[7].Breaks, (std::array<float, 4>{20, 40, 60, 80}));
    QCOMPARE(LinkScales[11].Breaks, (std::array<float, 4>{20, 40, 60, 80}));
    QCOMPARE(renamed, 1);
    QVERIFY(redraws >= 1);
    // "trace" in other letters is no change of type; a chemical's name is.
    const int legendsBefore = legends;
    value = "trace";
    QVERIFY(ValidateProperty(0, value, error));
    QCOMPARE(legends, legendsBefore);
    QCOMPARE(renamed, 1);
    ResultsAvailable = true;  // results open: their scales stay
    value = "Chlorine";
    QVERIFY(ValidateProperty(0, value, error));
    // Variable 3 is an input and gets the chemical's breaks at once, 0.2 to 0.8. Variable 7 is a
    // result: the open results were computed for the trace, so its 20 to 80 must remain until they
    // are replaced.
    QCOMPARE(NodeScales[3].Breaks, (std::array<float, 4>{0.2f, 0.4f, 0.6f, 0.8f}));
    QCOMPARE(NodeScales[7].Breaks, (std::array<float, 4>{20, 40, 60, 80}));
    QCOMPARE(renamed, 2);
    // Changing the quality type alters what a run would compute, so open results are marked out of
    // date instead of being thrown away.
    QVERIFY(ResultsStale);
    ResultsAvailable = false;
    value = "ug/L";
    QVERIFY(ValidateProperty(1, value, error));
    QCOMPARE(QualUnits, QString("ug/L"));
    NodeViewVariable = 0;

    // Time texts: empty gives the default.
    EditedIndex = ogTimes;
    value = "";
    QVERIFY(ValidateProperty(1, value, error));
    QCOMPARE(value, QString("1:00"));
}

// Labels do not enter the hydraulic calculation, so editing them modifies the project but must not
// mark the results as stale. The steps depend on their order, since the meter type set in row 4
// decides how the meter ID in row 5 is checked.
void TUinputTest::labelEditsLeaveResultsCurrent()
{
    ResultsAvailable = true;
    EditedKind = ocLabel;
    EditedIndex = 0;
    QString error;
    QString value = "12.5";
    QVERIFY(ValidateProperty(1, value, error));
    QCOMPARE(ProjectNet.LabelAt(0)->X, 12.5f);
    QVERIFY(ProjectModified);
    QVERIFY(!ResultsStale);
    value = "link";
    QVERIFY(ValidateProperty(4, value, error));
    // The typed link is returned as Link, the spelling of the list entry, and is stored as meter
    // kind 2.
    QCOMPARE(value, QString("Link"));
    QCOMPARE(ProjectNet.LabelAt(0)->MeterKind, 2);
    value = "PU1";
    QVERIFY(ValidateProperty(5, value, error));
    QCOMPARE(ProjectNet.LabelAt(0)->MeterTarget, QString("PU1"));
    value = "J1";
    // J1 exists, but only as a node. With the meter set to links it is looked up among links, and
    // the message says link accordingly.
    QVERIFY(!ValidateProperty(5, value, error));
    QCOMPARE(error, QString("There is no link named J1"));
    value = "None";
    QVERIFY(ValidateProperty(4, value, error));
    value = "any text";
    // With the meter type None there is nothing to look up, so any text passes.
    QVERIFY(ValidateProperty(5, value, error));
    value = "Mill Road";
    QVERIFY(ValidateProperty(0, value, error));
    QCOMPARE(ProjectNet.IdAt(ocLabel, 0), QString("Mill Road"));
    QVERIFY(!ResultsStale);
    // A node edit makes the results out of date.
    EditedKind = ocJunction;
    value = "3";
    // EditedIndex is still 0, so this sets the elevation of J1, a value the calculation uses.
    QVERIFY(ValidateProperty(5, value, error));
    QVERIFY(ResultsStale);
    ResultsAvailable = false;
}

void TUinputTest::nextIds_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("next");
    QTest::addColumn<int>("step");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("J5, J6 taken") << "J" << 5 << 1 << QStringList{"J5", "J6"} << QStringList{"J7", "J8"};
    // A prefix that is a number is added to, not written in front: 100 + 1 gives 101, not 1001.
    // With step 10 and 101 taken, the next row goes on to 111 and 121.
    QTest::newRow("prefix 100") << "100" << 1 << 1 << QStringList{} << QStringList{"101", "102"};
    QTest::newRow("prefix 100 step 10") << "100" << 1 << 10 << QStringList{"101"} << QStringList{"111", "121"};
    // The search covers every kind of node. From 2 on, J2 is the tank and J3 a junction, so J4 is
    // the first free ID; J5 is a junction too, so the second is J6.
    QTest::newRow("taken by a tank") << "J" << 2 << 1 << QStringList{} << QStringList{"J4", "J6"};
}

void TUinputTest::nextIds()
{
    QFETCH(QString, prefix);
    QFETCH(int, next);
    QFETCH(int, step);
    QFETCH(QStringList, existing);
    QFETCH(QStringList, expected);
    // J5 is already in the test network, so only IDs still missing are added; adding J5 again
    // would put a duplicate into the list.
    for (const QString& id : existing)
        if (ProjectNet.CategoryLists[ocJunction].IndexOf(id) < 0)
            AddTestNode(ocJunction, id, 0, 0);
    IdPrefixes[ocJunction] = prefix;
    NextIdNumbers[ocJunction] = next;
    IdStep = step;
    QStringList made;
    // Each node joins the network before the next ID is sought, so the second ID also tests that
    // the number moves on past the first.
    for (int k = 0; k < expected.size(); ++k)
        made << ProjectNet.IdAt(ocJunction, AddNode(ocJunction, NO_VALUE, NO_VALUE));
    QCOMPARE(made, expected);
    // Step and prefix are globals, so they are put back by hand after the comparison.
    IdStep = 1;
    IdPrefixes[ocJunction].clear();
}

// A new object takes its properties from the defaults, gets a colour class and an ID, and is
// announced once through the ObjectAdded hook, in the order in which the objects were made.
void TUinputTest::newObjectsColouredAndAnnounced()
{
    QList<QPair<int, int>> added;
    InputHooks().ObjectAdded = [&](int kind, int index) { added << qMakePair(kind, index); };
    NodeViewVariable = 1;  // elevation, breaks 25, 50, 75, 100
    DefaultProps[ocJunction].PropValues[slot::JuncElev] = "60";
    const int j = AddNode(ocJunction, 1, 2);
    // The class is the number of breaks that the value has reached: 60 lies above 25 and 50 but
    // below 75, so it is 2.
    QCOMPARE(ProjectNet.NodeAt(ocJunction, j)->ColorClass, 2);
    QCOMPARE(ProjectNet.NodeAt(ocJunction, j)->ResultSlot, -1);
    QCOMPARE(ProjectNet.JuncAt(j)->DemandList.size(), 0);
    NodeViewVariable = 6;  // a result: no class
    const int j2 = AddNode(ocJunction, 1, 2);
    // A new node has no place in any results, so while a result is on view there is no value to
    // classify and the class is -1.
    QCOMPARE(ProjectNet.NodeAt(ocJunction, j2)->ColorClass, -1);
    NodeViewVariable = 0;

    AutoLength = true;
    TNode* a = ProjectNet.NodeAt(ocJunction, 0);  // (0, 0)
    TNode* b = ProjectNet.NodeAt(ocJunction, 1);  // (300, 400)
    // The vertex at (0, 400) gives 400 + 300 = 700, where the straight line between the two nodes
    // would be 500.
    const int p = AddLink(ocPipe, a, b, {QPoint(0, 400)});
    TLink* pipe = ProjectNet.LinkAt(ocPipe, p);
    QCOMPARE(pipe->CountVertices(), 1);
    QCOMPARE(pipe->PropValues[slot::PipeLength], QString("700.00"));
    QCOMPARE(ProjectNet.IdAt(ocPipe, p), QString("1"));
    const int l = AddLabel("Note", 5, 6);
    const int pat = AddPattern();
    const int cur = AddCurve();
    QCOMPARE(ProjectNet.IdAt(ocPattern, pat), QString("1"));
    QCOMPARE(ProjectNet.CurveAt(cur)->CurveKind, QString("PUMP"));
    QCOMPARE(added, (QList<QPair<int, int>>{{ocJunction, j}, {ocJunction, j2}, {ocPipe, p},
                                             {ocLabel, l}, {ocPattern, pat}, {ocCurve, cur}}));
}

// Links hold pointers to their end nodes and labels to their anchor, so deleting a node must first
// take along or clear whatever refers to it. The selection of each emptied category has to go as
// well.
void TUinputTest::deleteNodeTakesLinksAndMeters()
{
    auto meter = std::make_unique<TMapLabel>();
    meter->MeterKind = 2;
    // The meter target is in another case than P2 on purpose. P2 goes only because J3 does, and
    // the label must still notice it.
    meter->MeterTarget = "p2";
    ProjectNet.AddObject(ocLabel, "Flow P2", std::move(meter));
    CurrentIndex[ocPipe] = 1;
    DeleteMapObject(ocJunction, IndexOf(ocJunction, "J3"));
    int c = -1, i = -1;
    QVERIFY(!ProjectNet.LookupNode("J3", c, i));
    // P1, P2 and V1 touched J3.
    QCOMPARE(ProjectNet.Count(ocPipe), 0);
    QCOMPARE(ProjectNet.Count(ocValve), 0);
    QCOMPARE(ProjectNet.Count(ocPump), 1);
    QCOMPARE(CurrentIndex[ocPipe], -1);
    QCOMPARE(CurrentIndex[ocValve], -1);
    // The pump does not touch J3, so its selection must survive the deletion.
    QCOMPARE(CurrentIndex[ocPump], 0);
    const TMapLabel* town = ProjectNet.LabelAt(0);
    QCOMPARE(town->AnchorNode, nullptr);
    QCOMPARE(town->MeterKind, 0);
    QVERIFY(town->MeterTarget.isEmpty());
    QCOMPARE(ProjectNet.LabelAt(1)->MeterKind, 0);
    // Deleting a link leaves its nodes.
    DeleteMapObject(ocPump, 0);
    QCOMPARE(ProjectNet.Count(ocPump), 0);
    QVERIFY(ProjectNet.LookupNode("R1", c, i));
}

// Walks the edit history in both directions. Undo and redo put values back through the same checks
// as typed input, so an old value can be refused if the network has changed in the meantime.
void TUinputTest::undoAndRedo()
{
    ClearEditHistory();
    QString error;
    // The value is taken by copy because ValidateProperty may rewrite it, and because literals are
    // passed in.
    auto edit = [&](int kind, int index, int row, QString value) {
        EditedKind = kind;
        EditedIndex = index;
        return ValidateProperty(row, value, error);
    };
    QVERIFY(!CanUndoEdit());
    QVERIFY(edit(ocJunction, 0, 5, "12"));
    QVERIFY(edit(ocJunction, 0, 0, "Inlet"));
    QVERIFY(edit(ocPipe, 0, 2, "J5"));
    // Had this refusal been recorded, the first undo below would be spent on it and the pipe would
    // still end at J5.
    QVERIFY(!edit(ocPipe, 0, 2, "nowhere"));  // refusals are not kept
    TLink* pipe = ProjectNet.LinkAt(ocPipe, 0);
    QVERIFY(UndoEdit(error));
    QCOMPARE(pipe->ToNode->ID, QString("J3"));
    QVERIFY(UndoEdit(error));
    QCOMPARE(ProjectNet.IdAt(ocJunction, 0), QString("J1"));
    QVERIFY(UndoEdit(error));
    QCOMPARE(ProjectNet.JuncAt(0)->PropValues[slot::JuncElev], QString("0"));
    QVERIFY(!CanUndoEdit());
    QVERIFY(!UndoEdit(error));
    QVERIFY(RedoEdit(error));
    QCOMPARE(ProjectNet.JuncAt(0)->PropValues[slot::JuncElev], QString("12"));
    QVERIFY(RedoEdit(error));
    QCOMPARE(ProjectNet.IdAt(ocJunction, 0), QString("Inlet"));
    // Three edits were undone and two redone, so the reconnection to J5 is still waiting. That is
    // what the next new edit must discard.
    QVERIFY(CanRedoEdit());
    // A new edit forgets what could be redone.
    QVERIFY(edit(ocJunction, 1, 6, "3"));
    QVERIFY(!CanRedoEdit());
    // An old value no longer accepted is refused with the check's message
    // and dropped.
    QVERIFY(edit(ocJunction, 2, 0, "Spare"));
    // The tank takes the ID that junction 2 had before it became Spare, so undoing that rename
    // would create a duplicate node ID.
    AddTestNode(ocTank, "J5", 0, 0);
    QVERIFY(!UndoEdit(error));
    QCOMPARE(error, QString("Node J5 already exists."));
    QCOMPARE(ProjectNet.IdAt(ocJunction, 2), QString("Spare"));
    // The refused step is gone from the history, so this undo reaches the edit before it. Were it
    // kept, it would block all older steps for good.
    QVERIFY(UndoEdit(error));  // the demand of J3
    QCOMPARE(ProjectNet.JuncAt(1)->PropValues[slot::JuncDemand], QString("0"));
    // Deleting objects forgets the history.
    DeleteMapObject(ocLabel, 0);
    // History entries name objects by kind and index, and a deletion shifts indices. Both
    // directions held steps at this point, so both flags show a real clearing.
    QVERIFY(!CanUndoEdit());
    QVERIFY(!CanRedoEdit());
}

// Lists the titles of each property table in order. These positions are the row numbers that
// ValidateProperty takes, so a changed order here also affects checkTable_data() and the edits in
// the other tests. The asterisks belong to the titles and are compared with them.
void TUinputTest::viewRows_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("junction") << int(ocJunction) << 0 << "Junction J1" << "Value"
                              << QStringList{"*Junction ID", "X-Coordinate", "Y-Coordinate", "Description", "Tag", "*Elevation",
                                             "Base Demand", "Demand Pattern", "Demand Categories", "Emitter Coeff.",
                                             "Initial Quality", "Source Quality", "Actual Demand", "Total Head",
                                             "Pressure", "Quality"};
    QTest::newRow("pump") << int(ocPump) << 0 << "Pump PU1" << "Value"
                          << QStringList{"*Pump ID", "*Start Node", "*End Node", "Description", "Tag", "Pump Curve", "Power",
                                         "Speed", "Pattern", "Initial Status", "Effic. Curve", "Energy Price",
                                         "Price Pattern", "Flow", "Headloss", "Quality", "Status"};
    QTest::newRow("valve") << int(ocValve) << 0 << "Valve V1" << "Value"
                           << QStringList{"*Valve ID", "*Start Node", "*End Node", "Description", "Tag", "*Diameter", "*Type",
                                          "*Setting", "Loss Coeff.", "Fixed Status", "Flow", "Velocity", "Headloss",
                                          "Quality", "Status"};
    QTest::newRow("label") << int(ocLabel) << 0 << "Label Editor" << "Value"
                           << QStringList{"Text", "X-Coordinate", "Y-Coordinate", "Anchor Node", "Meter Type", "Meter ID", "Font"};
    // For options the index selects the group, not an object. The times group has a heading of its
    // own, Hrs:Min, in place of Value.
    QTest::newRow("times") << int(ocOption) << int(ogTimes) << "Times Options" << "Hrs:Min"
                           << QStringList{"Total Duration", "Hydraulic Time Step", "Quality Time Step", "Pattern Time Step",
                                          "Pattern Start Time", "Reporting Time Step", "Report Start Time",
                                          "Clock Start Time", "Statistic"};
    QTest::newRow("reactions") << int(ocOption) << int(ogReactions) << "Reactions Options" << "Value"
                               << QStringList{"Bulk Reaction Order", "Wall Reaction Order", "Global Bulk Coeff.",
                                              "Global Wall Coeff.", "Limiting Concentration", "Wall Coeff. Correlation"};
}

void TUinputTest::viewRows()
{
    QFETCH(int, kind);
    QFETCH(int, index);
    QFETCH(QString, caption);
    QFETCH(QString, heading);
    QFETCH(QStringList, titles);
    TPropertyView view;
    QVERIFY(BuildPropertyView(kind, index, view));
    QCOMPARE(view.Caption, caption);
    QCOMPARE(view.ValueHeading, heading);
    QStringList shown;
    for (const TPropRecord& r : view.Rows)
        shown << QString::fromUtf8(r.Title);
    QCOMPARE(shown, titles);
    // Values runs parallel to Rows, one text for each title, which the loop below needs to use the
    // same index for both.
    QCOMPARE(view.Values.size(), titles.size());
    // Without results the result rows are empty.
    for (int r = 0; r < static_cast<int>(view.Rows.size()); ++r)
        if (view.Rows[r].EditStyle == ekReadOnly)
            QVERIFY(view.Values[r].isEmpty());
    // An index beyond the category must be refused by the return value, for objects and option
    // groups alike.
    QVERIFY(!BuildPropertyView(kind, 1000, view));
}

// Supplies main(), which runs the private slots of the class. The moc file has to be included
// after it because the class with Q_OBJECT is declared in a source file, not in a header.
QTEST_MAIN(TUinputTest)
#include "uinput_test.moc"
