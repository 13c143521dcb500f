// The project model: shared text routines, category lists, IDs, units.
#include "Uglobals.h"
#include "Uutils.h"
#include "desktop_test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The raw pointer is read before the move, because the smart pointer is empty once AddObject has
// taken it. ProjectNet then owns the junction, so callers must not free the result or use it after
// the junction is deleted. The cast holds because the category passed is fixed to ocJunction.
TJunc* AddJunction(const QString& id) {
    auto node = NewNodeObject(ocJunction);
    auto* raw = static_cast<TJunc*>(node.get());
    ProjectNet.AddObject(ocJunction, id, std::move(node));
    return raw;
}

// Works like AddJunction for a node category chosen by the caller, and returns the base type
// because the concrete class depends on that category.
TNode* AddNode(int category, const QString& id) {
    auto node = NewNodeObject(category);
    TNode* raw = node.get();
    ProjectNet.AddObject(category, id, std::move(node));
    return raw;
}

// The ends are set before the link is handed over, so ProjectNet receives it already connected.
// The link only points at its nodes and does not own them. Both ends may be the same node, which
// the ID tests use when they need a link just for its name.
TLink* AddLink(int category, const QString& id, TNode* from, TNode* to) {
    auto link = NewLinkObject(category);
    link->FromNode = from;
    link->ToNode = to;
    TLink* raw = link.get();
    ProjectNet.AddObject(category, id, std::move(link));
    return raw;
}

}  // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills a table, and the
// slot of the same name without that ending runs once for each row, reading the columns by name
// with QFETCH. Column names and types must therefore agree between the two.
class ModelTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests. A locale with a decimal comma makes the number tests meaningful:
    // a routine that followed the locale would accept "1,5" and fail there. If the locale cannot
    // be set, Qt Test runs none of the test functions.
    void initTestCase() { QVERIFY(UseDecimalCommaLocale()); }
    // Runs before each test and each data row, because the project and its settings are globals
    // that would otherwise carry objects from one test into the next.
    void init() { NewProject(); }

    void textToHoursReadsDecimalHoursAndClockTimes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("hours");
        QTest::newRow("decimal hours") << "2" << 2.0;
        QTest::newRow("blanks around") << " 1.5 " << 1.5;
        QTest::newRow("hours:minutes") << "0:30" << 0.5;
        // 1 + 30/60 + 36/3600 = 1.51 hours.
        QTest::newRow("h:m:s") << "1:30:36" << 1.51;
        QTest::newRow("empty hours") << ":30" << 0.5;
        // An empty field counts as zero when three fields are present: 1 + 0 + 36/3600 = 1.01.
        // With two fields, empty minutes are refused, as the "1:" row shows.
        QTest::newRow("empty minutes of three") << "1::36" << 1.01;
        QTest::newRow("empty seconds") << "1:30:" << 1.5;
        QTest::newRow("minutes missing") << "1:" << -1.0;
        QTest::newRow("not a number") << "abc" << -1.0;
        QTest::newRow("minutes not integer") << "1:x" << -1.0;
        // Once a colon is present the hours must be a whole number. A fraction is accepted only
        // when the text is a single number.
        QTest::newRow("hours not integer") << "1.5:30" << -1.0;
        QTest::newRow("empty") << "" << -1.0;
        QTest::newRow("four fields") << "1:2:3:4" << -1.0;
        QTest::newRow("decimal comma") << "1,5" << -1.0;
    }
    void textToHoursReadsDecimalHoursAndClockTimes() {
        QFETCH(QString, text);
        QFETCH(double, hours);
        // -1 is the answer for text that cannot be read. QCOMPARE allows a tiny relative
        // difference between doubles, so a sum such as 1.51 need not match to the last bit.
        QCOMPARE(TextToHours(text), hours);
    }

    void secondsToTextGivesHoursMinutesAndABlank_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        // Hours run on past 24 instead of turning into days: 172800 / 3600 = 48. The closing blank
        // is part of the result.
        QTest::newRow("two days") << qint64(172800) << "48:00 ";
        QTest::newRow("half hour") << qint64(1800) << "0:30 ";
        // 3661 seconds are 1 hour, 1 minute and 1 second. The odd second is cut off, and the
        // minutes are padded to two digits.
        QTest::newRow("seconds dropped") << qint64(3661) << "1:01 ";
        QTest::newRow("zero") << qint64(0) << "0:00 ";
    }
    void secondsToTextGivesHoursMinutesAndABlank() {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(SecondsToText(seconds), text);
    }

    void matchKeywordFindsKeywordPrefixAnywhereInToken_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QStringList>("keywords");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("chars");
        QTest::addColumn<int>("index");
        // The empty entry at index 2 is there on purpose. An empty text is contained in any token,
        // so without a special case it would match everything that reached it.
        const QStringList options = {"UNIT", "HEAD", "", "MAP"};
        QTest::newRow("whole word") << "Headloss" << options << 3 << 4 << 1;
        QTest::newRow("lower case") << "units" << options << 3 << 4 << 0;
        QTest::newRow("anywhere in token") << "REOPEN" << QStringList{"OPEN"} << 0 << 4 << 0;
        // Only the first five characters of the keyword are looked for, so "EFFICIENCY" is cut to
        // "EFFIC", which the token contains.
        QTest::newRow("only the first n characters") << "EFFIC" << QStringList{"EFFICIENCY"} << 0 << 5 << 0;
        // The last argument is the highest index searched, itself included. With 0 only "UNIT" is
        // tried, and "HEAD" at index 1 is not reached.
        QTest::newRow("beyond last") << "HEAD" << options << 0 << 4 << -1;
        QTest::newRow("empty keyword never matches") << "XYZ" << options << 3 << 4 << -1;
        // The token contains both "UNIT" and "MAP". The order of the keyword list decides, not the
        // position in the token, so index 0 wins although "MAP" stands first in the text.
        QTest::newRow("first match wins") << "MAPUNIT" << options << 3 << 4 << 0;
    }
    void matchKeywordFindsKeywordPrefixAnywhereInToken() {
        QFETCH(QString, token);
        QFETCH(QStringList, keywords);
        QFETCH(int, last);
        QFETCH(int, chars);
        QFETCH(int, index);
        QCOMPARE(MatchKeyword(token, keywords, last, chars), index);
    }

    void splitTokensHonoursSeparatorsQuotesAndComments_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("tokens");
        QTest::newRow("blanks tabs commas") << "a b\tc,d\r" << QStringList{"a", "b", "c", "d"};
        QTest::newRow("quoted with blank") << "\"Main Street\" x" << QStringList{"Main Street", "x"};
        // Quotes are the way to write an empty token. Separators in a row give none, as the double
        // comma row shows.
        QTest::newRow("empty quotes") << "\"\" x" << QStringList{"", "x"};
        QTest::newRow("comment ends line") << "a ;b c" << QStringList{"a"};
        // A semicolon ends the line even between quotes. What remains is an opening quote and "a",
        // which is then read like any unclosed quote, up to the end of the text.
        QTest::newRow("comment inside quotes") << "\"a;b\" c" << QStringList{"a"};
        QTest::newRow("unclosed quote") << "x \"open end" << QStringList{"x", "open end"};
        QTest::newRow("blank line") << "   " << QStringList{};
        QTest::newRow("double comma") << "a,,b" << QStringList{"a", "b"};
    }
    void splitTokensHonoursSeparatorsQuotesAndComments() {
        QFETCH(QString, line);
        QFETCH(QStringList, tokens);
        QCOMPARE(SplitTokens(line), tokens);
    }

    void textToSingleUsesPointWhateverTheLocale_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<float>("value");
        QTest::newRow("point") << "12.5" << true << 12.5f;
        QTest::newRow("comma refused") << "12,5" << false << 0.0f;
        QTest::newRow("blanks") << " 3 " << true << 3.0f;
        QTest::newRow("exponent") << "1e3" << true << 1000.0f;
        QTest::newRow("negative") << "-0.25" << true << -0.25f;
        QTest::newRow("empty") << "" << false << 0.0f;
        QTest::newRow("word") << "abc" << false << 0.0f;
        QTest::newRow("infinity") << "inf" << false << 0.0f;
        // The number is well formed, but a single holds values only up to about 3.4e38, so it is
        // refused rather than turned into infinity.
        QTest::newRow("beyond single") << "1e40" << false << 0.0f;
    }
    void textToSingleUsesPointWhateverTheLocale() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(float, value);
        // Starting from 99 shows that a refused text sets the value to 0 and does not leave the
        // old content in place.
        float v = 99.0f;
        QCOMPARE(TextToSingle(text, v), ok);
        QCOMPARE(v, value);
    }

    void deletingMovesCurrentItemToNeighbour() {
        for (const char* id : {"A", "B", "C"}) AddJunction(id);
        // Index 2 no longer exists after this, so the current item falls back to index 1.
        ProjectNet.DeleteObjectAt(ocJunction, 2);  // the last of three
        QCOMPARE(CurrentIndex[ocJunction], 1);
        // "B" moves up from index 1 to index 0 and becomes the current item.
        ProjectNet.DeleteObjectAt(ocJunction, 0);
        QCOMPARE(CurrentIndex[ocJunction], 0);
        QCOMPARE(ProjectNet.IdAt(ocJunction, 0), QString("B"));
        ProjectNet.DeleteObjectAt(ocJunction, 0);  // the only one
        QCOMPARE(CurrentIndex[ocJunction], -1);
        QCOMPARE(ProjectNet.Count(ocJunction), 0);
    }

    // Links and labels hold plain pointers to nodes they do not own, so deleting a node has to
    // clear each pointer to it.
    void deletingANodeLeavesNoDanglingReferences() {
        TNode* a = AddJunction("A");
        TNode* b = AddNode(ocTank, "B");
        TLink* pipe = AddLink(ocPipe, "P", a, b);
        auto label = std::make_unique<TMapLabel>();
        label->AnchorNode = b;
        TMapLabel* rawLabel = label.get();
        ProjectNet.AddObject(ocLabel, "text", std::move(label));
        // The index counts within one category: the tank is at 0 although a junction was added
        // before it. From here on b points to a deleted object and must not be followed.
        ProjectNet.DeleteObjectAt(ocTank, 0);
        // Only the end that pointed at the deleted node is cleared. The pipe itself stays, with
        // its other end intact.
        QCOMPARE(pipe->FromNode, a);
        QVERIFY(pipe->ToNode == nullptr);
        QVERIFY(rawLabel->AnchorNode == nullptr);
    }

    void idLookupFollowsAddsRenamesAndDeletions() {
        for (const char* id : {"A", "b", "C", "D"}) AddJunction(id);
        TCategoryList& list = ProjectNet.CategoryLists[ocJunction];
        QCOMPARE(list.IndexOf("B"), 1);  // letter case is ignored
        // "C" goes from index 2 to 1 and "D" from 3 to 2. A lookup that kept the old positions
        // would fail the checks below.
        ProjectNet.DeleteObjectAt(ocJunction, 0);  // inside the list: later ones move up
        QCOMPARE(list.IndexOf("a"), -1);
        QCOMPARE(list.IndexOf("C"), 1);
        QCOMPARE(list.IndexOf("d"), 2);
        list.SetText(1, "X");
        QCOMPARE(list.IndexOf("c"), -1);
        QCOMPARE(list.IndexOf("x"), 1);
        AddJunction("E");
        QCOMPARE(list.IndexOf("e"), 3);
        // Removing the last entry shifts no others, so this covers the case where only the deleted
        // ID itself has to be forgotten.
        ProjectNet.DeleteObjectAt(ocJunction, 3);  // the last one
        QCOMPARE(list.IndexOf("E"), -1);
        int category = -1, index = -1;
        QVERIFY(ProjectNet.LookupNode("D", category, index));
        QCOMPARE(index, 2);

        // Label texts may repeat: the first entry is found, and renaming it
        // finds the next one.
        TCategoryList& labels = ProjectNet.CategoryLists[ocLabel];
        for (const char* text : {"Pump house", "Tank", "pump HOUSE"})
            ProjectNet.AddObject(ocLabel, text, std::make_unique<TMapLabel>());
        QCOMPARE(labels.IndexOf("PUMP HOUSE"), 0);
        labels.SetText(0, "Intake");
        QCOMPARE(labels.IndexOf("pump house"), 2);
        // The new text differs from the old one only in letter case, so both have the same lookup
        // key. The entry must still be found after such a rename.
        labels.SetText(2, "Pump house");
        QCOMPARE(labels.IndexOf("pump house"), 2);
        labels.Clear();
        QCOMPARE(labels.IndexOf("Intake"), -1);
    }

    // The search starts at the stored number 1, finds J1 and J2 taken, and stops at J3.
    void makeNextIdStepsPastTakenIds() {
        IdPrefixes[ocJunction] = "J";
        NextIdNumbers[ocJunction] = 1;
        AddJunction("J1");
        AddJunction("j2");  // IDs ignore letter case
        QCOMPARE(ProjectNet.MakeNextId(ocJunction), QString("J3"));
        QCOMPARE(NextIdNumbers[ocJunction], 3);
        // The stored number is the one used: it is tried again next time.
        QCOMPARE(ProjectNet.MakeNextId(ocJunction), QString("J3"));
    }

    // With a whole number as prefix the two are added, not joined as text. 100 + 1 = 101 is taken,
    // so the step of 10 leads to 100 + 11 = 111. Once that is taken too, the result is 100 + 21 =
    // 121, and 21 is the number stored.
    void makeNextIdAddsNumbersToAnIntegerPrefix() {
        IdPrefixes[ocPipe] = "100";
        IdStep = 10;
        NextIdNumbers[ocPipe] = 1;
        TNode* a = AddJunction("A");
        AddLink(ocPipe, "101", a, a);
        QCOMPARE(ProjectNet.MakeNextId(ocPipe), QString("111"));
        AddLink(ocPipe, "111", a, a);
        QCOMPARE(ProjectNet.MakeNextId(ocPipe), QString("121"));
        QCOMPARE(NextIdNumbers[ocPipe], 21);
    }

    // The tank's "1" rules out that ID for a junction as well, because node categories share one
    // set of names.
    void makeNextIdChecksTheWholeNodeNameSpace() {
        AddNode(ocTank, "1");
        QCOMPARE(ProjectNet.MakeNextId(ocJunction), QString("2"));
    }

    // A junction and a pipe may both be called P7. The category passed to IdTaken selects the set
    // of names searched: a tank is checked against nodes, a pump against links, and a pattern
    // against neither.
    void nodeAndLinkIdsAreSeparateNameSpaces() {
        TNode* p7 = AddJunction("P7");
        QVERIFY(!ProjectNet.IdTaken(ocPipe, "p7"));
        QVERIFY(ProjectNet.IdTaken(ocTank, "p7"));
        AddLink(ocPipe, "p7", p7, p7);
        QVERIFY(ProjectNet.IdTaken(ocPump, "P7"));
        int category = -1, index = -1;
        QVERIFY(ProjectNet.LookupNode("p7", category, index));
        QCOMPARE(category, int(ocJunction));
        QVERIFY(ProjectNet.LookupLink("P7", category, index));
        QCOMPARE(category, int(ocPipe));
        QVERIFY(!ProjectNet.IdTaken(ocPattern, "P7"));
    }

    void qualityParameterNumberAndUnits_data() {
        QTest::addColumn<QString>("parameter");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("units");
        QTest::newRow("none") << "None" << int(qpNone) << "";
        // A name that is not one of the fixed choices counts as a chemical, and its units come
        // from the MassUnits option.
        QTest::newRow("chemical name") << "chlorine" << int(qpChemical) << "ug/L";
        QTest::newRow("age lower case") << "age" << int(qpAge) << "hours";
        QTest::newRow("trace") << "TRACE" << int(qpTrace) << "percent";
    }
    void qualityParameterNumberAndUnits() {
        QFETCH(QString, parameter);
        QFETCH(int, number);
        QFETCH(QString, units);
        ProjectNet.Options.PropValues[opt::QualParam] = parameter;
        ProjectNet.Options.PropValues[opt::MassUnits] = "ug/L";
        UpdateQualParam();
        QCOMPARE(int(QualParam), number);
        QCOMPARE(NodeVarUnits[3].UnitsText, units);
        QCOMPARE(NodeVarUnits[7].UnitsText, units);  // no results are open
        QCOMPARE(LinkVarUnits[11].UnitsText, units);
    }

    void outputQualityLabelStaysWhileResultsAreOpen() {
        ProjectNet.Options.PropValues[opt::QualParam] = "Age";
        UpdateQualParam();
        // From here the label at index 7 describes results worked out under "Age". Switching to
        // "Trace" may change the label at index 3, but "hours" must stay with the existing
        // results.
        ResultsAvailable = true;
        ProjectNet.Options.PropValues[opt::QualParam] = "Trace";
        UpdateQualParam();
        QCOMPARE(NodeVarUnits[3].UnitsText, QString("percent"));
        QCOMPARE(NodeVarUnits[7].UnitsText, QString("hours"));
        // The flag is a global, so it is put back for the tests that follow.
        ResultsAvailable = false;
    }

    void flowUnitsChooseTheUnitSystem_data() {
        QTest::addColumn<QString>("flowUnits");
        QTest::addColumn<QString>("headloss");
        QTest::addColumn<int>("base");
        QTest::addColumn<QString>("elevation");
        QTest::addColumn<QString>("roughness");
        QTest::newRow("LPS") << "LPS" << "H-W" << int(ubSI) << "m" << "";
        QTest::newRow("GPM") << "GPM" << "H-W" << int(ubUS) << "ft" << "";
        QTest::newRow("imperial MGD") << "IMGD" << "C-M" << int(ubUS) << "ft" << "";
        QTest::newRow("SI Darcy") << "CMH" << "D-W" << int(ubSI) << "m" << "mm";
        // The headloss name is matched without regard to letter case. Roughness carries units only
        // with D-W, "mft" or "mm" depending on the unit system; the other formulas leave the label
        // empty.
        QTest::newRow("US Darcy") << "CFS" << "d-w" << int(ubUS) << "ft" << "mft";
    }
    void flowUnitsChooseTheUnitSystem() {
        QFETCH(QString, flowUnits);
        QFETCH(QString, headloss);
        QFETCH(int, base);
        QFETCH(QString, elevation);
        QFETCH(QString, roughness);
        ProjectNet.Options.PropValues[opt::FlowUnits] = flowUnits;
        ProjectNet.Options.PropValues[opt::Headloss] = headloss;
        UpdateUnits();
        QCOMPARE(int(UnitBase), base);
        QCOMPARE(NodeVarUnits[1].UnitsText, elevation);
        QCOMPARE(NodeVarUnits[2].UnitsText, flowUnits);  // base demand
        QCOMPARE(LinkVarUnits[3].UnitsText, roughness);
        // The labels for computed flow and pressure are checked only after this separate call,
        // which takes its units from the flow option and unit base set above.
        SetOutputUnits();
        QCOMPARE(LinkVarUnits[6].UnitsText, flowUnits);  // flow
        QCOMPARE(NodeVarUnits[6].UnitsText, QString(base == ubUS ? "psi" : "m"));
    }

    // Clearing removes objects, control text, title and notes, but keeps the two control entries,
    // the five option entries and the chosen option values. FlowUnits is therefore still "GPM" at
    // the end, whereas a reset to the defaults brings back "LPS".
    void clearProjectKeepsFixedItemsAndOptions() {
        AddJunction("J1");
        ProjectNet.SimpleControlText << "LINK P1 OPEN AT TIME 1";
        ProjectNet.Options.Title = "t";
        ProjectNet.Options.Notes << "n";
        ProjectNet.Options.PropValues[opt::FlowUnits] = "GPM";
        ProjectNet.ClearProject();
        QCOMPARE(ProjectNet.Count(ocJunction), 0);
        QVERIFY(ProjectNet.SimpleControlText.isEmpty());
        QVERIFY(ProjectNet.Options.Title.isEmpty() && ProjectNet.Options.Notes.isEmpty());
        QCOMPARE(ProjectNet.Count(ocControl), 2);
        QCOMPARE(ProjectNet.IdAt(ocControl, 1), QString("Rule-Based"));
        QCOMPARE(ProjectNet.Count(ocOption), 5);
        QCOMPARE(ProjectNet.IdAt(ocOption, 3), QString("Times"));
        QCOMPARE(ProjectNet.Options.PropValues[opt::FlowUnits], QString("GPM"));
    }

    void newProjectStartsFromBuiltInDefaults() {
        // A step other than 1 shows that the ID numbers start at the step itself: the next curve
        // number is 5 after the reset.
        IdStep = 5;
        ProjectNet.Options.PropValues[opt::FlowUnits] = "GPM";
        NewProjectWithStep();
        QCOMPARE(ProjectNet.Options.PropValues[opt::FlowUnits], QString("LPS"));
        QCOMPARE(ProjectNet.Options.PropValues[opt::StartTime], QString("12 am"));
        QCOMPARE(NextIdNumbers[ocCurve], 5);
        QCOMPARE(CurrentIndex[ocJunction], -1);
        // The option category has fixed entries, so its first one is current, while an empty
        // category has -1.
        QCOMPARE(CurrentIndex[ocOption], 0);
        auto tank = NewNodeObject(ocTank);
        QCOMPARE(tank->PropValues[slot::TankDiam], QString("50"));
        QCOMPARE(tank->PropValues[slot::TankSrcType], QString("CONCEN"));
        QCOMPARE(tank->X, NO_VALUE);
        QCOMPARE(tank->ResultSlot, -1);
        auto valve = NewLinkObject(ocValve);
        QCOMPARE(valve->PropValues[slot::ValveStatus], QString("None"));
        // The step is a global and is returned to 1 for later tests.
        IdStep = 1;
    }

    // The test renames only the list entry, yet the node reports the new ID. Renaming through the
    // list is thus enough to keep the two in step.
    void nodeIdFollowsItsListEntry() {
        TNode* node = AddJunction("J1");
        QCOMPARE(node->ID, QString("J1"));
        ProjectNet.CategoryLists[ocJunction].SetText(0, "J9");
        QCOMPARE(node->ID, QString("J9"));
    }

    void linkEndsAndVertices() {
        TNode* a = AddJunction("A");
        TNode* b = AddJunction("B");
        TLink* link = AddLink(ocPipe, "P", a, b);
        link->AddVertex(1, 10);
        link->AddVertex(2, 20);
        link->AddVertex(3, 30);
        QCOMPARE(link->CountVertices(), 3);
        link->ReverseEnds();
        QCOMPARE(link->FromNode, b);
        QCOMPARE(link->ToNode, a);
        // Swapping the end nodes and reversing the vertices are two calls. After both, the path
        // reads 3, 2, 1 from the new start node to the new end node.
        link->FlipVertexOrder();
        QList<float> xs;
        for (TMapVertex* v = link->Vertices; v; v = v->Next) xs << v->X;
        QCOMPARE(xs, (QList<float>{3, 2, 1}));
    }

    void demandCategoryEntriesSplitAtCarriageReturns_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QStringList>("parts");
        QTest::newRow("three parts") << "5\rP1\rdomestic" << QStringList{"5", "P1", "domestic"};
        QTest::newRow("no name") << "5\rP1" << QStringList{"5", "P1", ""};
        QTest::newRow("base only") << "5" << QStringList{"5", "", ""};
        // Only the first two carriage returns separate fields. The pattern between them is empty,
        // and the rest, "a\rb", stays whole as the name.
        QTest::newRow("name keeps later returns") << "5\r\ra\rb" << QStringList{"5", "", "a\rb"};
    }
    void demandCategoryEntriesSplitAtCarriageReturns() {
        QFETCH(QString, entry);
        QFETCH(QStringList, parts);
        QString base, pattern, name;
        SplitDemandEntry(entry, base, pattern, name);
        QCOMPARE((QStringList{base, pattern, name}), parts);
    }

    // The first entry takes its base demand and pattern from the junction's own properties and
    // keeps its name "domestic". Later entries are left alone.
    void firstDemandCategoryFollowsBaseDemandAndPattern() {
        TJunc* junc = AddJunction("J1");
        junc->DemandList << MakeDemandEntry("5", "P1", "domestic") << MakeDemandEntry("2", "", "fire");
        junc->PropValues[slot::JuncDemand] = "7.5";
        junc->PropValues[slot::JuncPattern] = "P2";
        UpdateFirstDemandCategory(*junc);
        QCOMPARE(junc->DemandList[0], QString("7.5\rP2\rdomestic"));
        QCOMPARE(junc->DemandList[1], QString("2\r\rfire"));
    }

    void copyWholeFileCopiesEveryByte() {
        QTemporaryDir dir;
        const QString source = dir.filePath("a.bin"), target = dir.filePath("b.bin");
        QByteArray bytes;
        // The pattern runs through all 256 byte values, including zero and line ends, so a copy
        // that treated the data as text would be noticed.
        for (int i = 0; i < 20000; ++i) bytes.append(char(i * 7 % 256));  // more than two buffers
        QVERIFY(WriteBytes(source, bytes));
        CopyWholeFile(source, target);
        QFile copy(target);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), bytes);
        QCOMPARE(FileSizeOf(target), qint64(20000));
    }

    void fileRoutinesReportMissingFiles() {
        QTemporaryDir dir;
        const QString missing = dir.filePath("none.inp");
        QCOMPARE(FileSizeOf(missing), qint64(-1));
        try {
            CopyWholeFile(missing, dir.filePath("x"));
            // Reached only if nothing was thrown. Without it, a copy that silently did nothing
            // would pass the test.
            QFAIL("no error raised");
        } catch (const EFileError& e) {
            QCOMPARE(e.Text, "Cannot open file " + missing);
        }
        // The source has to exist this time, so that the error comes from creating the target and
        // not from opening the source.
        QVERIFY(WriteText(dir.filePath("a"), "x"));
        try {
            CopyWholeFile(dir.filePath("a"), dir.filePath("no/such/dir/b"));
            QFAIL("no error raised");
        } catch (const EFileError& e) {
            QCOMPARE(e.Text, "Cannot create file " + dir.filePath("no/such/dir/b"));
        }
    }

    void newTempFileCreatesAnEmptyUniqueFile() {
        QTemporaryDir dir;
        const QString a = NewTempFile(dir.path(), "aqrun");
        const QString b = NewTempFile(dir.path(), "aqrun");
        QVERIFY(!a.isEmpty() && a != b);
        QVERIFY(QFileInfo(a).fileName().startsWith("aqr"));
        // The prefix is cut to three characters; six random ones follow (the
        // first of which may itself be a "u", so compare the length).
        QCOMPARE(QFileInfo(a).fileName().length(), 9);
        QCOMPARE(FileSizeOf(a), qint64(0));
        // A folder that does not exist gives an empty name instead of an exception, so callers
        // have to check the result.
        QVERIFY(NewTempFile(dir.filePath("missing"), "aq").isEmpty());
    }

private:
    // Resets the model with IdStep as the test has set it. It is not a slot, so Qt Test does not
    // run it as a test.
    static void NewProjectWithStep() { ResetProjectModel(); }
};

// Supplies a main function with a core application only, so the tests run without a display.
QTEST_GUILESS_MAIN(ModelTest)
#include "model_test.moc"
