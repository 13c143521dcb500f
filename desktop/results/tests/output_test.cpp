// The results reader on hand-built results files: the verdict, the offsets,
// the numbering, the reads and the texts.
#include "Uoutput.h"
#include "Udialogs.h"
#include "desktop_test_support.h"
#include "results_file_builder.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// A project of `junctions` junctions J1.., one reservoir R1, one tank T1,
// `pipes` pipes P1.. (J_k to J_k+1, the last ones to R1), one pump PU1 and
// one valve V1.
void BuildProject(int junctions, int pipes)
{
    NewProject();
    // ProjectNet takes ownership; the returned pointer only serves to connect links later.
    auto addNode = [](int category, const QString& id) {
        ProjectNet.AddObject(category, id, NewNodeObject(category));
        return ProjectNet.NodeAt(category, ProjectNet.Count(category) - 1);
    };
    std::vector<TNode*> nodes;
    for (int i = 1; i <= junctions; ++i) nodes.push_back(addNode(ocJunction, QString("J%1").arg(i)));
    TNode* r = addNode(ocReservoir, "R1");
    TNode* t = addNode(ocTank, "T1");
    // The ends are set before the link is handed over, because `link` is empty after the move.
    auto addLink = [](int category, const QString& id, TNode* a, TNode* b) {
        auto link = NewLinkObject(category);
        link->FromNode = a;
        link->ToNode = b;
        ProjectNet.AddObject(category, id, std::move(link));
    };
    // Pipe i starts at junction i and ends at the next one, or at R1 once the junctions run out:
    // of ten pipes on ten junctions, P9 joins J9 to J10 and P10 joins J10 to R1. The modulo lets
    // the start wrap round when there are more pipes than junctions.
    for (int i = 1; i <= pipes; ++i)
        addLink(ocPipe, QString("P%1").arg(i), nodes[(i - 1) % junctions], i < junctions ? nodes[i] : r);
    // The pump and the valve come on top of the pipes, and R1 and T1 on top of the junctions. The
    // counts in the file have to allow for them: 10 junctions and 10 pipes make 12 nodes and 12
    // links.
    addLink(ocPump, "PU1", r, nodes[0]);
    addLink(ocValve, "V1", nodes[0], t);
}

// The fixture's values: 1000 p + 100 f + i + 0.25, so that every value
// names its own position; link status (field 8) 3.6 for the first link, 8
// for the second, 3 for the others; the last junction's head is NaN.
float FixtureValue(int p, int f, int i)
{
    // Fields count from 0 with the four node fields first, so 4 to 11 are link fields and 8 is the
    // reader's link field 5. For other fields an expected value can be read backwards: 1203.25 is
    // period 1, field 2, object 3. The quarter is exact in binary, so no rounding blurs the
    // comparison.
    if (f == 8) return i == 0 ? 3.6f : (i == 1 ? 8.0f : 3.0f);
    if (f == 1 && i == 9) return std::numeric_limits<float>::quiet_NaN();
    return 1000.0f * p + 100.0f * f + i + 0.25f;
}

// Matches BuildProject(10, 10): the 12 nodes include 2 storage nodes, the 12 links one pump and
// one valve. Three periods cover 7200 seconds at a step of 3600, counting the one at 0. A test
// with another project must adjust these counts before it attaches.
TResultsFileContents FixtureContents()
{
    TResultsFileContents s;
    s.Nodes = 12;
    s.Storage = 2;
    s.Links = 12;
    s.Pumps = 1;
    s.Valves = 1;
    s.Quality = 1;
    s.ReportStart = 0;
    s.ReportStep = 3600;
    s.Duration = 7200;
    s.Periods = 3;
    s.Value = FixtureValue;
    // The six energy values run from 10 to 15 and the charge is 77.5, so a read that is off by one
    // number shows at once.
    s.Energy = [](int, int k) { return 10.0f + k; };
    s.DemandCharge = 77.5f;
    s.Reactions[0] = 1.5f;
    s.Reactions[1] = 2.5f;
    s.Reactions[2] = 3.5f;
    s.Reactions[3] = 4.5f;
    return s;
}

// Gives the index that the reader's calls take as a variable, found by the caption the user sees,
// or -1 if there is none.
int Row(const auto& table, const char* caption)
{
    for (int i = 0; i < static_cast<int>(table.size()); ++i)
        if (QString(table[i].Caption) == caption) return i;
    return -1;
}

}  // namespace

// Most tests build a project, attach a hand-built file to it and compare what the reader returns
// with FixtureValue. The order matters, since attaching numbers the objects that are in the
// project at that moment. The project, Output and the run state are global; cleanup() runs after
// each test and data row, so the next one starts detached and without old messages.
class OutputTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    TScriptedDialogs dialogs_;

    // Returns the file's path, or an empty string if any step failed, so that the caller can check
    // it with QVERIFY. A warning verdict counts as readable, like success. The two run variables
    // are set here by hand because no analysis has run.
    QString Attach(const TResultsFileContents& contents, const char* name = "fixture.out")
    {
        const QString file = dir_.filePath(name);
        if (!WriteResultsFileTo(file, contents)) return {};
        const TRunStatus verdict = CheckResultsFile(file);
        if (verdict != lrSuccess && verdict != lrWarning) return {};
        ResultsAvailable = true;
        LastRunState = verdict;
        if (!AttachResults()) return {};
        return file;
    }

private slots:
    void initTestCase() { SetDialogs(&dialogs_); }
    void cleanupTestCase() { DetachResults(); SetDialogs(nullptr); }
    void cleanup() { DetachResults(); dialogs_.Messages.clear(); }

    void verdict_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("expected");
        const QByteArray good = ResultsFileBytes(FixtureContents());
        // Starts from a fresh sound fixture for each row and changes only what the row is about,
        // so a bad verdict has a single cause.
        auto with = [](auto change) {
            TResultsFileContents s = FixtureContents();
            change(s);
            return ResultsFileBytes(s);
        };
        QTest::newRow("sound file") << good << int(lrSuccess);
        QTest::newRow("warning flag") << with([](auto& s) { s.Warning = 3; }) << int(lrWarning);
        QTest::newRow("empty") << QByteArray() << int(lrError);
        QTest::newRow("83 bytes") << good.left(83) << int(lrError);
        // Four copies make 136 bytes, more than in the row before, so this text is not simply a
        // shorter stub.
        QTest::newRow("foreign text") << QByteArray("[TITLE]\nnot a results file at all\n").repeated(4)
                                      << int(lrError);
        QTest::newRow("closing magic") << with([](auto& s) { s.ClosingMagic = 1; }) << int(lrError);
        QTest::newRow("no period") << with([](auto& s) { s.EpilogPeriods = 0; }) << int(lrError);
        QByteArray negative = good;
        const std::int32_t minusTwo = -2;
        // The file ends with three 4-byte numbers, the period count first, so the count sits 12
        // bytes before the end. It is patched in the finished bytes, leaving all the rest as in
        // the sound file.
        std::memcpy(negative.data() + negative.size() - 12, &minusTwo, 4);
        QTest::newRow("negative periods") << negative << int(lrError);
        // A wrong number at the start, or another version, is reported as lrWrongVersion, whereas
        // a wrong closing number above is a plain error.
        QTest::newRow("opening magic") << with([](auto& s) { s.OpeningMagic = 7; }) << int(lrWrongVersion);
        QTest::newRow("version 201") << with([](auto& s) { s.Version = 201; }) << int(lrWrongVersion);
        QTest::newRow("more periods claimed than written")
            << with([](auto& s) { s.EpilogPeriods = 4; }) << int(lrError);
        QByteArray truncated = good;
        // The periods start at byte 1572 and take 576 bytes each, so byte 1600 lies in the first
        // one. The file shrinks from 3328 to 3324 bytes, which no longer fits its counts.
        truncated.remove(1600, 4);  // a period loses one value, the epilog stays
        QTest::newRow("truncated period") << truncated << int(lrError);
        // Thirteen storage nodes among twelve nodes would leave -1 junctions.
        QTest::newRow("count beyond the file")
            << with([](auto& s) { s.Nodes = 12; s.Storage = 13; }) << int(lrError);
    }
    void verdict()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, expected);
        const QString file = dir_.filePath("verdict.out");
        QVERIFY(WriteBytesTo(file, bytes));
        QCOMPARE(int(CheckResultsFile(file)), expected);
        // Only results that can be read keep the file open.
        QCOMPARE(Output.Descriptor >= 0, expected == lrSuccess || expected == lrWarning);
        // Closes the file that a good verdict keeps open, before the next row writes to the same
        // path.
        DetachResults();
    }

    void missingFileIsAnError()
    {
        QCOMPARE(int(CheckResultsFile(dir_.filePath("none.out"))), int(lrError));
    }

    void attachComputesOffsetsFromCounts()
    {
        BuildProject(10, 10);
        QVERIFY(!Attach(FixtureContents()).isEmpty());
        // 852 + 20*12 + 36*12 + 8*2; 28 bytes per pump and the charge; 4 node
        // and 8 link floats per object and period.
        QCOMPARE(Output.EnergyStart, std::int64_t(1540));
        // One pump adds 28 bytes to 1540 and the demand charge another 4.
        QCOMPARE(Output.PeriodsStart, std::int64_t(1572));
        // Nodes take 12 * 4 * 4 = 192 bytes and links 12 * 8 * 4 = 384.
        QCOMPARE(Output.PeriodBytes, std::int64_t(576));
        // The closing 28 bytes are the four reaction totals and the three numbers of the epilog,
        // which makes 3328 bytes in all.
        QCOMPARE(Output.FileSize, std::int64_t(1572 + 3 * 576 + 28));
        // Junctions and pipes are what remains of the totals: 12 nodes less 2 storage nodes, 12
        // links less the pump and the valve.
        QCOMPARE(Output.JunctionCount, 10);
        QCOMPARE(Output.PipeCount, 10);
        QCOMPARE(Output.ReservoirCount, 1);
        QCOMPARE(Output.PeriodCount, 3);
        QCOMPARE(Output.QualityFlag, 1);
        QCOMPARE(Output.Duration, 7200);
        // The map buffers get their size on attaching, one entry per node or link of the file.
        QCOMPARE(int(Output.NodeMapValues.size()), 12);
        QCOMPARE(int(Output.LinkFlowDirection.size()), 12);
    }

    void slotsFollowTheFileOrder()
    {
        BuildProject(10, 10);
        // A pipe without an end node is left out of the input file.
        ProjectNet.LinkAt(ocPipe, 1)->ToNode = nullptr;
        TResultsFileContents contents = FixtureContents();
        // Nine pipes, the pump and the valve; the count must agree with what the project would
        // have written.
        contents.Links = 11;
        QVERIFY(!Attach(contents).isEmpty());
        QCOMPARE(ProjectNet.NodeAt(ocJunction, 0)->ResultSlot, 0);
        QCOMPARE(ProjectNet.NodeAt(ocReservoir, 0)->ResultSlot, 10);
        QCOMPARE(ProjectNet.NodeAt(ocTank, 0)->ResultSlot, 11);
        QCOMPARE(ProjectNet.LinkAt(ocPipe, 0)->ResultSlot, 0);
        QCOMPARE(ProjectNet.LinkAt(ocPipe, 1)->ResultSlot, -1);
        // The numbering closes the gap: P2 gets no slot and P3 moves up to 1. Using the position
        // in the project instead would read the neighbour's values from here on.
        QCOMPARE(ProjectNet.LinkAt(ocPipe, 2)->ResultSlot, 1);
        QCOMPARE(ProjectNet.LinkAt(ocPump, 0)->ResultSlot, 9);
        QCOMPARE(ProjectNet.LinkAt(ocValve, 0)->ResultSlot, 10);
        DetachResults();
        // Detaching must take back every slot, so that no object keeps a position in a file that
        // is gone.
        for (int c = ocJunction; c <= ocValve; ++c)
            for (int i = 0; i < ProjectNet.Count(c); ++i) {
                const int z = IsNodeCategory(c) ? ProjectNet.NodeAt(c, i)->ResultSlot
                                                : ProjectNet.LinkAt(c, i)->ResultSlot;
                QCOMPARE(z, -1);
            }
    }

    void objectsPastTheFileCountsGetNoSlot()
    {
        BuildProject(10, 10);
        TResultsFileContents contents = FixtureContents();
        contents.Nodes = 11;  // the tank is not in the file
        // The partial counts go down together with the totals, so there are still 10 junctions and
        // 10 pipes and only the last object of each kind falls out.
        contents.Storage = 1;
        contents.Links = 11;  // nor the valve
        contents.Valves = 0;
        QVERIFY(!Attach(contents).isEmpty());
        QCOMPARE(ProjectNet.NodeAt(ocTank, 0)->ResultSlot, -1);
        QCOMPARE(ProjectNet.LinkAt(ocValve, 0)->ResultSlot, -1);
        // An object without a slot has no value in either form: NO_VALUE as a number, "#N/A" as a
        // text.
        QCOMPARE(ReadNodeResult(Row(NodeVarTable, "Head"), 0, ocTank, 0), NO_VALUE);
        QCOMPARE(LinkResultText(Row(LinkVarTable, "Flow"), 0, ocValve, 0), QString("#N/A"));
    }

    void valuesComeFromTheirOffsets()
    {
        BuildProject(10, 10);
        QVERIFY(!Attach(FixtureContents()).isEmpty());
        const int pressure = Row(NodeVarTable, "Pressure"), flow = Row(LinkVarTable, "Flow");
        const int headloss = Row(LinkVarTable, "Unit Headloss"), friction = Row(LinkVarTable, "Friction Factor");
        // Node field 3 (pressure) of J4 at period 1.
        QCOMPARE(ReadNodeResult(pressure, 1, ocJunction, 3), 1203.25f);
        // Tanks follow junctions and reservoirs, so T1 is slot 11: 2000 + 200 + 11.25.
        QCOMPARE(ReadNodeResult(pressure, 2, ocTank, 0), 2211.25f);
        // Link field 1 (flow) of P3 at period 2, of the pump and the valve.
        QCOMPARE(ReadLinkResult(flow, 2, ocPipe, 2), 2402.25f);
        // The pump comes after the ten pipes in slot 10, and flow is field 4 of the fixture: 400 +
        // 10.25.
        QCOMPARE(ReadLinkResult(flow, 0, ocPump, 0), 410.25f);
        // Slot 11 and fixture field 6 at period 1: 1000 + 600 + 11.25.
        QCOMPARE(ReadLinkResult(headloss, 1, ocValve, 0), 1611.25f);
        QCOMPARE(ReadLinkResult(friction, 0, ocPipe, 0), 1100.25f);
        // No value outside the periods, nor for variable 0.
        QCOMPARE(ReadNodeResult(pressure, 3, ocJunction, 0), NO_VALUE);
        QCOMPARE(ReadNodeResult(0, 0, ocJunction, 0), NO_VALUE);
        // Columns and histories.
        std::vector<float> column(12);
        // The column calls take a file field counted from 1, not a row of the variable table, and
        // fill one float per object; the buffer must hold all 12.
        QVERIFY(ReadLinkColumn(1, 1, column.data()));
        QCOMPARE(column[11], 1411.25f);
        QVERIFY(!ReadLinkColumn(1, 3, column.data()));
        QVERIFY(!ReadNodeColumn(0, 0, column.data()));
        float history[3];
        // The arguments are slot, field, first and last period, the last one included, so three
        // floats are filled. Slot 4 with field 2, the head, gives 104.25 at period 0.
        QVERIFY(ReadNodeHistory(4, 2, 0, 2, history));
        QCOMPARE(history[0], 104.25f);
        QCOMPARE(history[2], 2104.25f);
        // Periods 1 to 3 run past the last period, 2, and the whole request is refused.
        QVERIFY(!ReadNodeHistory(4, 2, 1, 3, history));
        // Asking for something outside the file is no read error and must not bring up a message.
        QVERIFY(dialogs_.Messages.empty());
    }

    void valueTexts()
    {
        BuildProject(10, 10);
        const int head = Row(NodeVarTable, "Head"), status = Row(LinkVarTable, "Status");
        const int elevation = Row(NodeVarTable, "Elevation"), quality = Row(NodeVarTable, "Initial Quality");
        const int demand = Row(NodeVarTable, "Base Demand");
        // Before a run every result is "#N/A".
        QCOMPARE(NodeResultText(head, 0, ocJunction, 0), QString("#N/A"));
        QCOMPARE(LinkResultText(status, 0, ocPipe, 0), QString("#N/A"));
        // The spelling is unusual on purpose: a value that was parsed and written again would come
        // out as 12.5.
        ProjectNet.NodeAt(ocJunction, 0)->PropValues[slot::JuncElev] = "12.5e0";
        ProjectNet.NodeAt(ocJunction, 0)->PropValues[slot::JuncInitQual] = "";
        QVERIFY(!Attach(FixtureContents()).isEmpty());
        QCOMPARE(NodeResultText(head, 0, ocJunction, 2), QString("102.25"));
        // A value that is not a number has none.
        QCOMPARE(NodeResultText(head, 0, ocJunction, 9), QString("#N/A"));
        QCOMPARE(ReadNodeResult(head, 0, ocJunction, 9), NO_VALUE);
        // Status 3.6 rounds to 4, "Active"; 8 is no status.
        QCOMPARE(LinkResultText(status, 0, ocPipe, 0), QString("Active"));
        QCOMPARE(LinkResultText(status, 0, ocPipe, 1), QString("#N/A"));
        QCOMPARE(LinkResultText(status, 0, ocPipe, 2), QString("Open"));
        // Input variables as stored; an empty initial quality is 0; a
        // reservoir has no base demand.
        QCOMPARE(NodeResultText(elevation, 0, ocJunction, 0), QString("12.5e0"));
        // The same input variable read as a number is parsed, while the text above is passed on
        // unchanged.
        QCOMPARE(ReadNodeResult(elevation, 0, ocJunction, 0), 12.5f);
        QCOMPARE(NodeResultText(quality, 0, ocJunction, 0), QString("0"));
        QCOMPARE(ReadNodeResult(quality, 0, ocJunction, 0), 0.0f);
        QCOMPARE(NodeResultText(demand, 0, ocReservoir, 0), QString("#N/A"));
    }

    void resultValueText_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::newRow("two decimals") << 1234.5678f << 2 << "1234.57";
        // The value is first cut to seven significant digits, 123.4568, and then filled up with
        // zeros to six decimals, so the digits a float cannot hold are not shown.
        QTest::newRow("seven digits first") << 123.456789f << 6 << "123.456800";
        QTest::newRow("no decimals") << 99.5f << 0 << "100";
        QTest::newRow("negative") << -12.345f << 1 << "-12.3";
        // Rounds to zero, and the minus sign has to go with it.
        QTest::newRow("negative zero") << -0.004f << 2 << "0.00";
        // Eight digits don't fit into seven, so the text changes to the exponent form and the
        // requested number of decimals no longer counts.
        QTest::newRow("eight digits before the point") << 12345678.0f << 2 << "1.234568e+07";
        QTest::newRow("missing") << NO_VALUE << 2 << "#N/A";
        QTest::newRow("infinite") << std::numeric_limits<float>::infinity() << 2 << "#N/A";
    }
    void resultValueText()
    {
        QFETCH(float, value);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QCOMPARE(ResultValueText(value, decimals), text);
    }

    void coefficientTexts_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("correlation");
        QTest::addColumn<QString>("roughness");
        QTest::addColumn<QString>("wall");
        // 0.5 / 100 = 0.005.
        QTest::newRow("H-W: F / r") << "H-W" << "0.5" << "100" << "0.005";
        // ln 0.5 is -0.693, and 1 / 0.693 gives 1.443. The small letters show that the formula's
        // name is compared without regard to case.
        QTest::newRow("D-W: F / |ln r|") << "d-w" << "1" << "0.5" << "1.443";
        // 0.5 * 0.02 = 0.010, written with three decimals.
        QTest::newRow("C-M: F * r") << "C-M" << "0.5" << "0.02" << "0.010";
        // Where nothing can be worked out, the global coefficient appears just as it is stored,
        // without being brought to three decimals.
        QTest::newRow("no correlation: global") << "H-W" << "0" << "100" << "-0.2";
        QTest::newRow("no roughness: global") << "H-W" << "0.5" << "" << "-0.2";
        QTest::newRow("other formula: global") << "XYZ" << "0.5" << "100" << "-0.2";
    }
    void coefficientTexts()
    {
        QFETCH(QString, formula);
        QFETCH(QString, correlation);
        QFETCH(QString, roughness);
        QFETCH(QString, wall);
        // No results file is attached: the coefficients come from the input data alone and have a
        // text even without a run.
        BuildProject(10, 10);
        QStringList& options = ProjectNet.Options.PropValues;
        options[opt::Headloss] = formula;
        options[opt::RoughCorr] = correlation;
        options[opt::GlobalWall] = "-0.2";
        options[opt::GlobalBulk] = "-0.7";
        TLink* pipe = ProjectNet.LinkAt(ocPipe, 0);
        pipe->PropValues[slot::PipeRough] = roughness;
        // A blank counts as no value, just like the empty string below it.
        pipe->PropValues[slot::PipeKwall] = " ";
        pipe->PropValues[slot::PipeKbulk] = "";
        QCOMPARE(LinkResultText(Row(LinkVarTable, "Wall Coeff."), 0, ocPipe, 0), wall);
        // The correlation concerns the wall only; an empty bulk coefficient takes the global one
        // in every row.
        QCOMPARE(LinkResultText(Row(LinkVarTable, "Bulk Coeff."), 0, ocPipe, 0), QString("-0.7"));
        // A coefficient of the pipe's own comes before both the correlation and the global value.
        pipe->PropValues[slot::PipeKwall] = "-1.5";
        QCOMPARE(LinkResultText(Row(LinkVarTable, "Wall Coeff."), 0, ocPipe, 0), QString("-1.5"));
    }

    void flowDirectionsAtTheLimit()
    {
        BuildProject(10, 10);
        TResultsFileContents contents = FixtureContents();
        // The limit belongs to the middle: a flow of exactly 0.005 either way has no direction,
        // 0.0051 has one.
        const float flows[] = {-0.0051f, -0.005f, 0.0f, 0.005f, 0.0051f, 3.0f, -3.0f};
        contents.Value = [&](int p, int f, int i) {
            // Only the first seven links at period 1 are replaced, so directions read from another
            // period would not match.
            if (f == 4 && p == 1 && i < 7) return flows[i];
            return FixtureValue(p, f, i);
        };
        QVERIFY(!Attach(contents).isEmpty());
        QVERIFY(ReadFlowDirections(1));
        const unsigned char expected[] = {fdNegative, fdNone, fdNone, fdNone, fdPositive, fdPositive, fdNegative};
        for (int i = 0; i < 7; ++i) QCOMPARE(int(Output.LinkFlowDirection[i]), int(expected[i]));
        QVERIFY(!ReadFlowDirections(3));
    }

    void rangesAndEqualCountBreaks()
    {
        BuildProject(10, 10);
        QVERIFY(!Attach(FixtureContents()).isEmpty());
        const int pressure = Row(NodeVarTable, "Pressure"), flow = Row(LinkVarTable, "Flow");
        // Junction pressures at period 0 are 200.25 .. 209.25.
        const std::vector<float> nodeBreaks = NodeEqualCountBreaks(pressure, 0, 3);
        // The breaks are the sorted values at positions 2, 4, 6 and 8. Only junctions take part;
        // R1 and T1 would add 210.25 and 211.25.
        QCOMPARE(nodeBreaks, (std::vector<float>{202.25f, 204.25f, 206.25f, 208.25f}));
        // Pipe flows 400.25 .. 409.25: m = 10, d = 2.
        QCOMPARE(LinkEqualCountBreaks(flow, 0, 3), (std::vector<float>{402.25f, 404.25f, 406.25f, 408.25f}));
        float lo = 0, hi = 0;
        QVERIFY(NodeResultRange(pressure, 1, lo, hi));
        // Slots 0 to 9 at period 1. The range leaves out the reservoir and the tank as well, whose
        // pressures would raise the upper end to 1211.25.
        QCOMPARE(lo, 1200.25f);
        QCOMPARE(hi, 1209.25f);
        // The NaN head of J10 is dropped.
        QVERIFY(NodeResultRange(Row(NodeVarTable, "Head"), 0, lo, hi));
        // J9 is the highest junction left. The reservoir's 110.25 does not count.
        QCOMPARE(hi, 108.25f);
        QCOMPARE(NodeEqualCountBreaks(Row(NodeVarTable, "Head"), 0, 3).size(), std::size_t(4));
    }

    void rangeUsesTheMapBufferOnlyForItsVariableAndPeriod()
    {
        BuildProject(10, 10);
        QVERIFY(!Attach(FixtureContents()).isEmpty());
        const int pressure = Row(NodeVarTable, "Pressure"), head = Row(NodeVarTable, "Head");
        // The map shows heads at period 1.
        QVERIFY(NodeMapColumn(2, 1));
        float lo = 0, hi = 0;
        QVERIFY(NodeResultRange(pressure, 1, lo, hi));
        QCOMPARE(hi, 1209.25f);  // pressures, not the map's heads
        QVERIFY(NodeResultRange(head, 0, lo, hi));
        QCOMPARE(lo, 100.25f);  // period 0, not the map's period 1
        // Here both variable and period match the buffer, and the range must be that of the
        // buffered column.
        QVERIFY(NodeResultRange(head, 1, lo, hi));
        QCOMPARE(lo, 1100.25f);
    }

    void fewObjectsGiveZeroBreaks()
    {
        BuildProject(7, 3);
        TResultsFileContents contents = FixtureContents();
        // Seven junctions with R1 and T1 make 9 nodes, three pipes with the pump and the valve 5
        // links.
        contents.Nodes = 9;
        contents.Links = 5;
        QVERIFY(!Attach(contents).isEmpty());
        // 7 junctions are fewer than 2n + 2 = 8; 3 pipes fewer than n + 1.
        QCOMPARE(NodeEqualCountBreaks(Row(NodeVarTable, "Pressure"), 0, 3), (std::vector<float>(4, 0.0f)));
        // The result still has n + 1 entries, so a caller may fill a legend from it without
        // looking at its size.
        QCOMPARE(LinkEqualCountBreaks(Row(LinkVarTable, "Flow"), 0, 3), (std::vector<float>(4, 0.0f)));
    }

    void pumpEnergyAndDemandCharge()
    {
        BuildProject(10, 10);
        TResultsFileContents contents = FixtureContents();
        QVERIFY(!Attach(contents).isEmpty());
        std::array<float, 6> energy{};
        float following = 0;
        // The pump is named by its link slot, here 10. `following` receives the float right behind
        // its record, which is the demand charge because no other pump follows.
        QVERIFY(ReadPumpEnergy(ProjectNet.LinkAt(ocPump, 0)->ResultSlot, energy, following));
        QCOMPARE(energy, (std::array<float, 6>{10, 11, 12, 13, 14, 15}));
        QCOMPARE(following, 77.5f);
        QVERIFY(!ReadPumpEnergy(0, energy, following));  // a pipe
        // The charge does not depend on the pump still being in the project.
        ProjectNet.DeleteObjectAt(ocPump, 0);
        // The position has to come from the pump count of the file; the project now has no pump at
        // all.
        QCOMPARE(ReadDemandCharge(), 77.5f);
        std::array<float, 4> reactions{};
        QVERIFY(ReadReactionTotals(reactions));
        QCOMPARE(reactions, (std::array<float, 4>{1.5f, 2.5f, 3.5f, 4.5f}));
    }

    void demandChargeWithTwoPumps()
    {
        // Two pumps in the file; the charge follows the last record.
        BuildProject(10, 9);
        // With nine pipes the second pump brings the links back to 12, so only the pump count of
        // the fixture has to change.
        auto pump = NewLinkObject(ocPump);
        pump->FromNode = ProjectNet.NodeAt(ocJunction, 2);
        pump->ToNode = ProjectNet.NodeAt(ocJunction, 3);
        ProjectNet.AddObject(ocPump, "PU2", std::move(pump));
        TResultsFileContents contents = FixtureContents();
        contents.Pumps = 2;
        QVERIFY(!Attach(contents).isEmpty());
        // The charge now lies behind two records of 28 bytes, 56 bytes after EnergyStart.
        QCOMPARE(ReadDemandCharge(), 77.5f);
        ProjectNet.DeleteObjectAt(ocPump, 1);
        QCOMPARE(ReadDemandCharge(), 77.5f);
    }

    void periodLabels()
    {
        BuildProject(10, 10);
        TResultsFileContents contents = FixtureContents();
        // Labels start at the report start and advance by the report step: 6:00, 7:00 and 8:00 for
        // the three periods.
        contents.ReportStart = 6 * 3600;
        contents.Duration = 8 * 3600;
        QVERIFY(!Attach(contents).isEmpty());
        const TResultsSummary summary = ResultsSummary();
        QCOMPARE(summary.Labels, (QStringList{"6:00 Hrs", "7:00 Hrs", "8:00 Hrs"}));
        QCOMPARE(summary.TimeCaption, QString("Time"));
        DetachResults();
        QVERIFY(ResultsSummary().Labels.isEmpty());

        contents = FixtureContents();
        // A duration of zero means there is no time to show, so the label is a fixed text.
        contents.Duration = 0;
        contents.Periods = 1;
        QVERIFY(!Attach(contents, "single.out").isEmpty());
        QCOMPARE(ResultsSummary().Labels, QStringList{"Single Period"});
        DetachResults();

        // One period is kept from the case above. The statistic now names it, although the
        // duration is a whole day, and the caption changes with it.
        contents.Statistic = 3;
        contents.Duration = 86400;
        QVERIFY(!Attach(contents, "stat.out").isEmpty());
        QCOMPARE(ResultsSummary().Labels, QStringList{"Maximum"});
        QCOMPARE(ResultsSummary().TimeCaption, QString("Time Statistic"));
    }

    void mapObjectTexts()
    {
        BuildProject(10, 10);
        QVERIFY(!Attach(FixtureContents()).isEmpty());
        NodeVarUnits[Row(NodeVarTable, "Pressure")].UnitsText = "psi";
        // Row 1 of the link units is where a pump's head takes its unit from.
        LinkVarUnits[1].UnitsText = "ft";
        LinkVarUnits[Row(LinkVarTable, "Unit Headloss")].UnitsText = "ft/Kft";
        QString caption, value;
        // After the category and the index come the node variable, the link variable and the
        // period; a junction uses only the first of the two variables.
        MapObjectTexts(ocJunction, 3, Row(NodeVarTable, "Pressure"), 0, 1, caption, value);
        QCOMPARE(caption, QString(" Junction J4 "));
        QCOMPARE(value, QString("1203.25 psi"));
        // A pump's "Unit Headloss" is its head, in length units.
        MapObjectTexts(ocPump, 0, 0, Row(LinkVarTable, "Unit Headloss"), 0, caption, value);
        QCOMPARE(value, QString("610.25 ft"));
        MapObjectTexts(ocPipe, 0, 0, Row(LinkVarTable, "Unit Headloss"), 0, caption, value);
        QCOMPARE(value, QString("600.25 ft/Kft"));
        // With no variable chosen the value stays empty and is not "#N/A".
        MapObjectTexts(ocJunction, 0, 0, 0, 0, caption, value);
        QCOMPARE(value, QString());
    }

    void readErrorNamesTheFile()
    {
        BuildProject(10, 10);
        const QString file = Attach(FixtureContents());
        QVERIFY(!file.isEmpty());
        // The file shrinks behind the reader's back.
        QVERIFY(QFile::resize(file, 100));
        // Larger than the real 3328 bytes, so the size the reader remembers gives it no reason to
        // refuse and the failure comes from the read itself.
        Output.FileSize = 4000;  // as attached, the reads now run short
        QCOMPARE(ReadNodeResult(Row(NodeVarTable, "Head"), 2, ocJunction, 0), NO_VALUE);
        QCOMPARE(int(dialogs_.Messages.size()), 1);
        QVERIFY(dialogs_.Messages[0].Text.contains(file));
        // The second failure again returns NO_VALUE but stays silent, or a map full of nodes would
        // bring up a box for each.
        QCOMPARE(ReadNodeResult(Row(NodeVarTable, "Head"), 2, ocJunction, 1), NO_VALUE);
        QCOMPARE(int(dialogs_.Messages.size()), 1);  // one box, not one per value
    }

    void offsetsPastFourGigabytes()
    {
        // A sparse file of 1,000,000 nodes and links and 100 periods (4.8 GB
        // in size, a few blocks on disk): the last period lies beyond 2^32.
        BuildProject(10, 10);
        const std::int64_t n = 1000000, l = 1000000, periods = 100;
        // No storage nodes and no pumps here, so only the 4 bytes of the demand charge follow the
        // node and link data. All sums are in 64 bits, since the file is longer than 32 bits can
        // count.
        const std::int64_t periodsStart = 852 + 20 * n + 36 * l + 4;
        const std::int64_t size = periodsStart + periods * (16 * n + 32 * l) + 28;
        const QString name = dir_.filePath("sparse.out");
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Setting the length writes no data. Parts never written read as zero, so only the header,
        // the epilog and the two tested values are put in.
        if (!file.resize(size)) QSKIP("no room for a sparse file of 4.8 GB here");
        const std::int32_t head[15] = {RESULTS_MAGIC, RESULTS_VERSION, std::int32_t(n), 0, std::int32_t(l), 0, 0,
                                       0, 0, 1, 0, 0, 0, 3600, 99 * 3600};
        QVERIFY(file.seek(0));
        file.write(reinterpret_cast<const char*>(head), sizeof head);
        const std::int32_t tail[3] = {std::int32_t(periods), 0, RESULTS_MAGIC};
        QVERIFY(file.seek(size - 12));
        file.write(reinterpret_cast<const char*>(tail), sizeof tail);
        // Head (node field 2) of slot 3 and flow (link field 1) of slot 2 at
        // period 99.
        const float head3 = 123.5f, flow2 = -7.25f;
        // 56,000,856 + 99 * 48,000,000 = 4,808,000,856, beyond 2^32 = 4,294,967,296. An offset cut
        // to 32 bits would land on zeros in an earlier part of the file.
        const std::int64_t last = periodsStart + 99 * (16 * n + 32 * l);
        // A period stores whole columns one after the other: field 2 starts after one column of 4
        // * n bytes, and slot 3 is 12 bytes further.
        QVERIFY(file.seek(last + 4 * n + 4 * 3));
        file.write(reinterpret_cast<const char*>(&head3), 4);
        // The link columns begin after the four node columns, 16 * n bytes into the period.
        QVERIFY(file.seek(last + 16 * n + 4 * 2));
        file.write(reinterpret_cast<const char*>(&flow2), 4);
        file.close();
        QCOMPARE(int(CheckResultsFile(name)), int(lrSuccess));
        ResultsAvailable = true;
        // The project has only 10 junctions for a million nodes in the file; those it has still
        // take the first slots.
        QVERIFY(AttachResults());
        QCOMPARE(Output.PeriodsStart, periodsStart);
        QCOMPARE(ReadNodeResult(Row(NodeVarTable, "Head"), 99, ocJunction, 3), head3);
        QCOMPARE(ReadLinkResult(Row(LinkVarTable, "Flow"), 99, ocPipe, 2), flow2);
        float history[2];
        QVERIFY(ReadNodeHistory(3, 2, 98, 99, history));
        QCOMPARE(history[1], head3);
        QVERIFY(dialogs_.Messages.empty());
        // The file is closed before it is removed.
        DetachResults();
        QFile::remove(name);
    }

    void detachClearsTheRunState()
    {
        BuildProject(10, 10);
        QVERIFY(!Attach(FixtureContents()).isEmpty());
        // Set by hand, so that the check below shows the flag being cleared and not merely never
        // set.
        ResultsStale = true;
        DetachResults();
        QVERIFY(!ResultsAvailable);
        QVERIFY(!ResultsStale);
        QCOMPARE(int(LastRunState), int(lrNone));
        QCOMPARE(Output.Descriptor, -1);
        // The buffers must give their memory back: clear() alone would empty the vector but keep
        // its capacity.
        QVERIFY(Output.NodeMapValues.capacity() == 0);
    }
};

int main(int argc, char** argv)
{
    // The locale comes first, so that files and texts are handled under a decimal comma in every
    // test. No widget is used, so a QCoreApplication is enough.
    UseDecimalCommaLocale();
    QCoreApplication app(argc, argv);
    OutputTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "output_test.moc"
