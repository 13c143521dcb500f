// What the editors decide without a window: the pump curve fit and its
// equation, the ID test and filter, the replacement of pattern references,
// demand category rows, and the pattern and curve files.
#include "editing_test_support.h"

#include <cmath>

// These tests call the functions behind the editors directly and open no dialog. Those that touch
// the project create a TEditorFixture first; the fit and the file parsers need none. As in the
// form test, a slot ending in _data supplies the rows for the slot of the same name.
class EditorsModelTest : public QObject {
    Q_OBJECT

private slots:
    void pumpFitMatchesHandCalculation_data();
    void pumpFitMatchesHandCalculation();
    void pumpFitThroughThreePointsReproducesThem();
    void pumpFitRefusesBadCurves_data();
    void pumpFitRefusesBadCurves();

    void editedIdRefusesDuplicatesAndEmptyIds();
    void idBoxTextDropsBlanksSemicolonsAndQuotes_data();
    void idBoxTextDropsBlanksSemicolonsAndQuotes();

    void renamedPatternReplacesEveryReference();
    void renamedPatternMatchesDemandsStoredWithABlank();

    void demandRowsComeFromCategoriesAndFirstSlots();
    void demandRowsStoredWithoutBlankBaseRows();

    void patternFileMatchesHandWrittenFixture();
    void curveFileMatchesHandWrittenFixture();
    void curveLinesSplitAtTheirFirstBlank();
    void badFilesReadWithoutCrash_data();
    void badFilesReadWithoutCrash();
    void unopenableFilesNameTheFile();

    void curveHeadingsAndUnits();
    void sourceTypeWords();
};

// ------------------------------------------------------------------------
// The pump curve fit.

void EditorsModelTest::pumpFitMatchesHandCalculation_data()
{
    QTest::addColumn<QList<double>>("flows");
    QTest::addColumn<QList<double>>("heads");
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("p");
    QTest::addColumn<double>("step");
    QTest::addColumn<QString>("equation");
    // One point (100, 50) stands for (0, 66.667), (100, 50), (200, 0):
    // p = ln(66.667 / 16.667) / ln 2 = 1.99998, b = -16.667 / 100^p,
    // a = h0 at once (q0 = 0); q_max = (-a / b)^(1/p) = 200, step 200 / 25.
    QTest::newRow("one point") << QList<double>{100} << QList<double>{50} << 66.667 << -0.0016669
                               << 1.99998 << 8.0 << " Head = 66.67-0.001667(Flow)^2.00";
    // (0, 100), (10, 75), (20, 0): p = ln(100 / 25) / ln 2 = 2,
    // b = -25 / 10^2 = -0.25; q_max = sqrt(100 / 0.25) = 20, step 0.8.
    QTest::newRow("three falling points")
        << QList<double>{0, 10, 20} << QList<double>{100, 75, 0} << 100.0 << -0.25 << 2.0 << 0.8
        << " Head = 100.00-0.25(Flow)^2.00";
}

void EditorsModelTest::pumpFitMatchesHandCalculation()
{
    QFETCH(QList<double>, flows);
    QFETCH(QList<double>, heads);
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(double, p);
    QFETCH(double, step);
    QFETCH(QString, equation);
    TPumpFit fit;
    // The braces copy the QList columns of the test data into the vectors that FitPumpCurve takes.
    QVERIFY(FitPumpCurve({flows.begin(), flows.end()}, {heads.begin(), heads.end()}, fit));
    QVERIFY(std::fabs(fit.A - a) < 1e-3);
    // B is small, about -0.0017 for the one-point curve, so it needs a much tighter tolerance than
    // A.
    QVERIFY(std::fabs(fit.B - b) < 1e-7);
    QVERIFY(std::fabs(fit.P - p) < 1e-5);
    QCOMPARE(int(fit.Flows.size()), PUMP_FIT_POINTS);
    QCOMPARE(int(fit.Heads.size()), PUMP_FIT_POINTS);
    // The first sample lies at zero flow, where the power term vanishes, so its head is A itself.
    QCOMPARE(fit.Flows[0], 0.0);
    QCOMPARE(fit.Heads[0], fit.A);
    QVERIFY(std::fabs(fit.Flows[1] - step) < step * 1e-3);
    // The range up to zero head is cut into 25 steps, but sampling starts at 0, so the last sample
    // is at 24 steps: 24 * 8 = 192 of 200 for the one-point curve.
    QVERIFY(std::fabs(fit.Flows[24] - 24 * step) < step * 1e-2);
    // Every display point lies on the curve.
    for (std::size_t i = 0; i < fit.Flows.size(); ++i)
        QVERIFY(std::fabs(fit.Heads[i] - (fit.A + fit.B * std::pow(fit.Flows[i], fit.P))) < 1e-9);
    QCOMPARE(PumpEquationText(fit, true), equation);
}

void EditorsModelTest::pumpFitThroughThreePointsReproducesThem()
{
    // Points of h = 100 - 0.1 q^2 away from zero flow: a climbs from 99.6
    // over three rounds, and the fit comes back to the curve they lie on.
    const std::vector<double> q = {2, 20, 30}, h = {99.6, 60, 10};
    TPumpFit fit;
    // The heads are exact values of the curve: 100 - 0.1 * 4 = 99.6, 100 - 0.1 * 400 = 60 and 100
    // - 0.1 * 900 = 10.
    QVERIFY(FitPumpCurve(q, h, fit));
    QVERIFY(std::fabs(fit.A - 100.0) < 0.01);
    // B is negative, near -0.1, hence the plus sign.
    QVERIFY(std::fabs(fit.B + 0.1) < 1e-3);
    QVERIFY(std::fabs(fit.P - 2.0) < 1e-3);
    for (int i = 0; i < 3; ++i)
        QVERIFY2(std::fabs(fit.A + fit.B * std::pow(q[i], fit.P) - h[i]) < 0.01,
                 qPrintable(QString::number(i)));
    // Points whose a creeps up by halves do not settle in five rounds.
    QVERIFY(!FitPumpCurve({10, 20, 30}, {95, 80, 55}, fit));
}

// Each row breaks one condition of the fit: heads that fall, flows that rise, a count of one or
// three points, finite numbers, a limited power. In the last row ln(100 / 0.001) / ln 1.01 is
// about 1157, far above the limit.
void EditorsModelTest::pumpFitRefusesBadCurves_data()
{
    QTest::addColumn<QList<double>>("flows");
    QTest::addColumn<QList<double>>("heads");
    QTest::newRow("equal heads") << QList<double>{10, 20, 30} << QList<double>{50, 50, 50};
    QTest::newRow("rising heads") << QList<double>{10, 20, 30} << QList<double>{40, 50, 60};
    // The first two flows are equal, which is refused just like falling flows.
    QTest::newRow("flows not rising") << QList<double>{10, 10, 30} << QList<double>{90, 80, 50};
    // A single point is first turned into three. With a head of 0 the shut-off head is 0 too, so
    // the curve has no fall.
    QTest::newRow("zero head") << QList<double>{100} << QList<double>{0};
    // The third point lies at twice the given flow, so from 0 all three flows are 0 and do not
    // rise.
    QTest::newRow("zero flow") << QList<double>{0} << QList<double>{50};
    // A fit needs one or three points. With two or four it is refused even when the heads fall
    // properly; the form joins such points by straight lines.
    QTest::newRow("two points") << QList<double>{0, 100} << QList<double>{100, 50};
    QTest::newRow("four points") << QList<double>{0, 10, 20, 30} << QList<double>{100, 90, 70, 40};
    QTest::newRow("no points") << QList<double>{} << QList<double>{};
    // A negative flow raised to a broken power is no number: a failed fit.
    QTest::newRow("negative first flow") << QList<double>{-10, 10, 20} << QList<double>{100, 80, 50};
    QTest::newRow("not a number") << QList<double>{std::nan(""), 10, 20}
                                  << QList<double>{100, 80, 50};
    QTest::newRow("infinite head") << QList<double>{100} << QList<double>{INFINITY};
    // p would be above 20.
    QTest::newRow("steep power") << QList<double>{0, 1, 1.01} << QList<double>{100, 99.999, 0};
}

void EditorsModelTest::pumpFitRefusesBadCurves()
{
    QFETCH(QList<double>, flows);
    QFETCH(QList<double>, heads);
    TPumpFit fit;
    QVERIFY(!FitPumpCurve({flows.begin(), flows.end()}, {heads.begin(), heads.end()}, fit));
    // A failed fit leaves no samples, so there is nothing to draw as a curve.
    QVERIFY(fit.Flows.empty());
    // The second argument tells whether the fit succeeded; with false the message takes the place
    // of the equation.
    QCOMPARE(PumpEquationText(fit, false), QString(" Illegal pump curve."));
}

// ------------------------------------------------------------------------
// IDs.

void EditorsModelTest::editedIdRefusesDuplicatesAndEmptyIds()
{
    TEditorFixture f;
    f.AddPattern("1");
    f.AddPattern("DAY");
    f.AddCurve("C1", "PUMP", {}, {});
    f.AddCurve("C2", "PUMP", {}, {});
    // ValidateEditedId is given only the new text. It works on the entry that CurrentCategory and
    // CurrentIndex point to, so both must be set before each call.
    CurrentCategory = ocPattern;
    CurrentIndex[ocPattern] = 0;

    // "day" clashes with DAY in spite of its case. "c1" passes for C1, because an entry is no
    // duplicate of itself. An empty ID is refused with the duplicate message, which then ends in
    // nothing. An empty Message here means that nothing may be shown.
    struct Case {
        int Category;
        QString Id;
        bool Passes;
        QString Message;
    } cases[] = {
        {ocPattern, "day", false, "You already have a Pattern named day"},
        {ocPattern, "", false, "You already have a Pattern named "},
        {ocPattern, "1", true, ""},
        {ocCurve, "c2", false, "You already have a Curve named c2"},
        {ocCurve, "c1", true, ""},
    };
    for (const Case& c : cases) {
        CurrentCategory = c.Category;
        CurrentIndex[c.Category] = 0;
        // Kept to show that a refused ID leaves the old one in place.
        const QString before = ProjectNet.IdAt(c.Category, 0);
        // Cleared for each case, since LastText would otherwise return the message of an earlier
        // one.
        f.Script.Messages.clear();
        QCOMPARE(ValidateEditedId(c.Id), c.Passes);
        QCOMPARE(f.Script.LastText(), c.Message);
        // An accepted ID is stored as typed, so C1 becomes "c1".
        QCOMPARE(ProjectNet.IdAt(c.Category, 0), c.Passes ? c.Id : before);
        // The list still finds every entry by its text.
        QCOMPARE(ProjectNet.CategoryLists[c.Category].IndexOf(ProjectNet.IdAt(c.Category, 0)), 0);
    }

    // A free ID takes effect at once.
    CurrentCategory = ocPattern;
    // Cleared so that the comparison below sees only the rename to NIGHT.
    f.Renamed.clear();
    QVERIFY(ValidateEditedId("NIGHT"));
    QCOMPARE(ProjectNet.IdAt(ocPattern, 0), QString("NIGHT"));
    // The lookup ignores case and already knows the new text, while the old "1" is no longer
    // found.
    QCOMPARE(ProjectNet.CategoryLists[ocPattern].IndexOf("night"), 0);
    QCOMPARE(ProjectNet.CategoryLists[ocPattern].IndexOf("1"), -1);
    QCOMPARE(f.Renamed, (QList<QPair<int, int>>{{ocPattern, 0}}));
}

// Blanks, tabs, semicolons and double quotes are dropped wherever they stand, and what is left is
// cut to 15 bytes. Other signs, such as the hyphen in "Night-2", stay.
void EditorsModelTest::idBoxTextDropsBlanksSemicolonsAndQuotes_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("blank") << "DAY 2" << "DAY2";
    QTest::newRow("tab") << "DAY\t2" << "DAY2";
    QTest::newRow("semicolon") << "P;1" << "P1";
    QTest::newRow("quotes") << "\"Q\"" << "Q";
    // Seventeen letters go in and the first fifteen are kept.
    QTest::newRow("fifteen characters") << "ABCDEFGHIJKLMNOPQ" << "ABCDEFGHIJKLMNO";
    // 15 bytes of UTF-8: seven two-byte letters and no half of the eighth.
    QTest::newRow("utf-8 bytes") << QString::fromUtf8("ÄÄÄÄÄÄÄÄ") << QString::fromUtf8("ÄÄÄÄÄÄÄ");
    QTest::newRow("plain") << "Night-2" << "Night-2";
}

void EditorsModelTest::idBoxTextDropsBlanksSemicolonsAndQuotes()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    TEditorFixture f;
    // The filter removes characters silently and has no error result, so only the text is
    // compared.
    QCOMPARE(FilterIdText(typed), kept);
}

// ------------------------------------------------------------------------
// Replacing pattern references.

void EditorsModelTest::renamedPatternReplacesEveryReference()
{
    TEditorFixture f;
    // Pattern "1" shares its text with the curve names set below, so a replacement that looked at
    // the text alone would change those too.
    f.AddPattern("1");
    const int j = f.AddNode(ocJunction, "J1");
    const int r = f.AddNode(ocReservoir, "R1");
    const int t = f.AddNode(ocTank, "T1");
    const int p = f.AddPump("P1");
    TJunc* junc = ProjectNet.JuncAt(j);
    // A demand is base, pattern and category, separated by \r, and the later parts may be missing.
    // "12" must not match "1", a blank pattern must stay blank, and "7" has no pattern part at
    // all.
    junc->DemandList = {"10\r1\rDomestic", "5\r1", "3\r12\rOther", "2\r \r ", "7"};
    junc->PropValues[slot::JuncPattern] = "1";
    junc->PropValues[slot::JuncSrcPat] = "1";
    TNode* res = ProjectNet.NodeAt(ocReservoir, r);
    res->PropValues[slot::ResPattern] = "1";
    res->PropValues[slot::ResSrcPat] = "1";
    TNode* tank = ProjectNet.NodeAt(ocTank, t);
    tank->PropValues[slot::TankSrcPat] = "1";
    tank->PropValues[slot::TankVolCurve] = "1";  // a curve: never replaced
    TLink* pump = ProjectNet.LinkAt(ocPump, p);
    pump->PropValues[slot::PumpPattern] = "1";
    pump->PropValues[slot::PumpPricePat] = "1";
    pump->PropValues[slot::PumpCurve] = "1";
    pump->PropValues[slot::PumpEffic] = "1";
    ProjectNet.Options.PropValues[opt::DefPattern] = "1";
    ProjectNet.Options.PropValues[opt::PricePattern] = "1";

    // One call has to reach the demand lists, the pattern slots of junctions, reservoirs, tanks
    // and pumps, and the two patterns in the options.
    ReplacePatternReferences("1", "DAY");

    QCOMPARE(junc->DemandList, (QStringList{"10\rDAY\rDomestic", "5\rDAY", "3\r12\rOther",
                                            "2\r \r ", "7"}));
    QCOMPARE(junc->PropValues[slot::JuncPattern], QString("DAY"));
    QCOMPARE(junc->PropValues[slot::JuncSrcPat], QString("DAY"));
    QCOMPARE(res->PropValues[slot::ResPattern], QString("DAY"));
    QCOMPARE(res->PropValues[slot::ResSrcPat], QString("DAY"));
    QCOMPARE(tank->PropValues[slot::TankSrcPat], QString("DAY"));
    QCOMPARE(pump->PropValues[slot::PumpPattern], QString("DAY"));
    QCOMPARE(pump->PropValues[slot::PumpPricePat], QString("DAY"));
    QCOMPARE(ProjectNet.Options.PropValues[opt::DefPattern], QString("DAY"));
    QCOMPARE(ProjectNet.Options.PropValues[opt::PricePattern], QString("DAY"));
    // These three slots name curves, not patterns. They keep "1" although the text is the same.
    QCOMPARE(tank->PropValues[slot::TankVolCurve], QString("1"));
    QCOMPARE(pump->PropValues[slot::PumpCurve], QString("1"));
    QCOMPARE(pump->PropValues[slot::PumpEffic], QString("1"));
    // The comparison is exact apart from the blanks: case counts.
    ReplacePatternReferences("day", "X");
    QCOMPARE(junc->PropValues[slot::JuncPattern], QString("DAY"));
}

void EditorsModelTest::renamedPatternMatchesDemandsStoredWithABlank()
{
    // The demands editor stores "DAY " (a blank after the pattern); a later
    // rename must still find it, or the next run names a pattern that no
    // longer exists.
    TEditorFixture f;
    f.AddPattern("DAY");
    const int j = f.AddNode(ocJunction, "J1");
    TJunc* junc = ProjectNet.JuncAt(j);
    // Each row is stored as base, pattern and category with a blank after the pattern and after
    // the category. The first row's base and pattern also go into the junction's own slots.
    StoreDemandRows(*junc, {{"10", "DAY", "Domestic"}, {"4", "DAY", ""}});
    QCOMPARE(junc->PropValues[slot::JuncPattern], QString("DAY "));

    ReplacePatternReferences("DAY", "MORNING");
    // Only the name is replaced. The blank behind it stays, so the stored form is the same as
    // before the rename.
    QCOMPARE(junc->DemandList, (QStringList{"10\rMORNING \rDomestic ", "4\rMORNING \r "}));
    QCOMPARE(junc->PropValues[slot::JuncPattern], QString("MORNING "));
}

// ------------------------------------------------------------------------
// Demand categories.

void EditorsModelTest::demandRowsComeFromCategoriesAndFirstSlots()
{
    TEditorFixture f;
    TJunc* junc = ProjectNet.JuncAt(f.AddNode(ocJunction, "J1"));
    // The slots hold other values than the first list entry on purpose, to show which of the two
    // the editor reads.
    junc->PropValues[slot::JuncDemand] = "7";
    junc->PropValues[slot::JuncPattern] = "P";
    junc->DemandList = {"1\rX\rHomes", "2\rY\rShops"};
    // For the first row, base and pattern come from the slots (7 and P, not 1 and X), while the
    // category comes from the list. Later rows come from the list alone.
    const std::vector<TDemandRow> rows = DemandRows(*junc);
    QCOMPARE(int(rows.size()), 2);
    QCOMPARE(rows[0].Base, QString("7"));
    QCOMPARE(rows[0].Pattern, QString("P"));
    QCOMPARE(rows[0].Category, QString("Homes"));
    QCOMPARE(rows[1].Base, QString("2"));
    QCOMPARE(rows[1].Pattern, QString("Y"));
    QCOMPARE(rows[1].Category, QString("Shops"));
}

void EditorsModelTest::demandRowsStoredWithoutBlankBaseRows()
{
    TEditorFixture f;
    TJunc* junc = ProjectNet.JuncAt(f.AddNode(ocJunction, "J1"));
    // Blanks around the values are trimmed before the closing blank is added. The second row has
    // no base demand, so it is dropped with its pattern and category, and the count becomes 2.
    StoreDemandRows(*junc, {{" 10 ", " DAY", "Domestic"}, {"", "P2", "Cat"}, {"5", "", ""}});
    QCOMPARE(junc->DemandList, (QStringList{"10\rDAY \rDomestic ", "5\r \r "}));
    QCOMPARE(junc->PropValues[slot::JuncDemand], QString("10"));
    QCOMPARE(junc->PropValues[slot::JuncPattern], QString("DAY "));
    QCOMPARE(junc->PropValues[slot::JuncDmndCount], QString("2"));

    // Ten rows without any base would leave the list empty. A single demand of 0 is stored
    // instead, so the junction still has one category.
    StoreDemandRows(*junc, std::vector<TDemandRow>(10));
    QCOMPARE(junc->DemandList, QStringList{"0\r \r "});
    QCOMPARE(junc->PropValues[slot::JuncDemand], QString("0"));
    QCOMPARE(junc->PropValues[slot::JuncPattern], QString(" "));
    QCOMPARE(junc->PropValues[slot::JuncDmndCount], QString("1"));
}

// ------------------------------------------------------------------------
// Files.

void EditorsModelTest::patternFileMatchesHandWrittenFixture()
{
    TEditorFixture f;
    const QByteArray fixture = FixtureBytes("day.pat");
    // The writer trims each multiplier and leaves out the blank ones: six entries go in, four are
    // written.
    QCOMPARE(PatternFileBytes("Daily demand of the town", {"0.5", " 0.45 ", "", "1.3", "  ", "1.5"}),
             fixture);
    const QString path = f.Path("out.pat");
    QString error;
    // The same four values, already clean, must give the same bytes through the file as through
    // the byte function above.
    QVERIFY(WritePatternFile(path, "Daily demand of the town", {"0.5", "0.45", "1.3", "1.5"}, error));
    QCOMPARE(FileBytes(path), fixture);

    TPatternFile data;
    QVERIFY(ReadPatternFile(path, data, error));
    QCOMPARE(data.Description, QString("Daily demand of the town"));
    QCOMPARE(data.Multipliers, (QStringList{"0.5", "0.45", "1.3", "1.5"}));
    // An empty line is an empty multiplier; the first line is never looked at.
    data = ParsePatternFile("anything\nD\n1\n\n 2 \n");
    // "D" on the second line is the description, so multipliers start on the third. Unlike the
    // writer, the reader keeps an empty line, and so the later values keep their positions.
    QCOMPARE(data.Multipliers, (QStringList{"1", "", "2"}));
}

void EditorsModelTest::curveFileMatchesHandWrittenFixture()
{
    TEditorFixture f;
    const QByteArray fixture = FixtureBytes("pump.crv");
    // A pair is written only if both halves hold something. The 5 without an X and the 3000 with a
    // blank Y are dropped, and three of five pairs remain.
    QCOMPARE(CurveFileBytes("PUMP", "Main pump", {"0", "1000", " 2000 ", "", "3000"},
                            {"230", "200", "150", "5", " "}),
             fixture);
    const QString path = f.Path("out.crv");
    QString error;
    QVERIFY(WriteCurveFile(path, "PUMP", "Main pump", {"0", "1000", "2000"}, {"230", "200", "150"},
                           error));
    QCOMPARE(FileBytes(path), fixture);
    TCurveFile data;
    QVERIFY(ReadCurveFile(path, data, error));
    // The type is returned as the text of its line; CurveTypeIndex turns it into a number.
    QCOMPARE(data.TypeLine, QString("PUMP"));
    QCOMPARE(data.Description, QString("Main pump"));
    QCOMPARE(data.XValues, (QStringList{"0", "1000", "2000"}));
    QCOMPARE(data.YValues, (QStringList{"230", "200", "150"}));
}

void EditorsModelTest::curveLinesSplitAtTheirFirstBlank()
{
    const TCurveFile data = ParseCurveFile(FixtureBytes("blanks.crv"));
    // The type line keeps the case it has in the file. CurveTypeIndex ignores case and finds 2.
    QCOMPARE(data.TypeLine, QString("efficiency"));
    QCOMPARE(CurveTypeIndex(data.TypeLine), 2);
    QCOMPARE(data.Description, QString("Hand-made, blanks in front"));
    // Blanks in front of a line do not count, so the split comes at the first blank after the X
    // value. All that follows belongs to Y, as in "60 extra".
    QCOMPARE(data.XValues, (QStringList{"10", "30", "50"}));
    QCOMPARE(data.YValues, (QStringList{"20", "45", "60 extra"}));
}

// The rows cover files that end too early, both kinds of line end, and bytes that are not valid
// UTF-8. Missing lines give an empty description or no values.
void EditorsModelTest::badFilesReadWithoutCrash_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("empty") << QByteArray() << "" << QStringList();
    QTest::newRow("header only") << QByteArray("AQUORA Pattern Data") << "" << QStringList();
    QTest::newRow("no line end") << QByteArray("h\nD\n1.5") << "D" << QStringList{"1.5"};
    QTest::newRow("crlf") << QByteArray("h\r\nDesc\r\n1\r\n2\r\n") << "Desc" << QStringList{"1", "2"};
    // The byte 0xdf followed by "e" is not valid UTF-8, so the reader has to fall back to
    // Windows-1252, where it is the sharp s. The literal is split because the hex escape would
    // otherwise take in the "e".
    QTest::newRow("windows-1252") << QByteArray("h\nStra\xdf" "e\n1\n") << QString::fromUtf8("Straße")
                                  << QStringList{"1"};
    // The lengths are given because the bytes contain zeros, at which a plain C string would end.
    QTest::newRow("binary") << QByteArray("\x00\xff\n\x01\x02\x00\n\xfe\xfe", 10)
                            << QString::fromLatin1("\x01\x02\x00", 3) << QStringList{QString::fromLatin1("\xfe\xfe")};
}

void EditorsModelTest::badFilesReadWithoutCrash()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, description);
    QFETCH(QStringList, values);
    const TPatternFile pattern = ParsePatternFile(bytes);
    QCOMPARE(pattern.Description, description);
    QCOMPARE(pattern.Multipliers.size(), values.size());
    // For the binary row only the number of lines is compared, not their text.
    if (!values.isEmpty() && QTest::currentDataTag() != QString("binary"))
        QCOMPARE(pattern.Multipliers, values);
    // The curve reader takes the same bytes; only no crash and no point
    // from a line without a blank.
    const TCurveFile curve = ParseCurveFile(bytes);
    // X and Y are read in pairs, so both lists must have the same length even for input that is no
    // curve file.
    QCOMPARE(curve.XValues.size(), curve.YValues.size());
    for (const QString& x : curve.XValues)
        QVERIFY(!x.isEmpty());
}

void EditorsModelTest::unopenableFilesNameTheFile()
{
    TEditorFixture f;
    // The directories in this path do not exist, so the file can be neither read nor created, and
    // the same path serves all four calls.
    const QString missing = f.Path("no/such/dir/x.pat");
    TPatternFile pattern;
    TCurveFile curve;
    QString error;
    QVERIFY(!ReadPatternFile(missing, pattern, error));
    QCOMPARE(error, "Cannot open file " + missing);
    QVERIFY(!ReadCurveFile(missing, curve, error));
    QCOMPARE(error, "Cannot open file " + missing);
    // The writers fail for the same reason but say "create" instead of "open". The message holds
    // the full path.
    QVERIFY(!WritePatternFile(missing, "d", {"1"}, error));
    QCOMPARE(error, "Cannot create file " + missing);
    QVERIFY(!WriteCurveFile(missing, "PUMP", "d", {"1"}, {"2"}, error));
    QCOMPARE(error, "Cannot create file " + missing);
}

void EditorsModelTest::curveHeadingsAndUnits()
{
    TEditorFixture f;
    ProjectNet.Options.PropValues[opt::FlowUnits] = "GPM";
    // The titles are read only after UpdateUnits, which is called after every change of the flow
    // units.
    UpdateUnits();
    // GPM brings feet and LPS brings metres, so the flow unit alone decides the length unit in the
    // titles. The number is the curve type: 0 volume, 1 pump, 2 efficiency, 3 headloss.
    QCOMPARE(CurveXTitle(1), QString(" Flow (GPM)"));
    QCOMPARE(CurveYTitle(1), QString(" Head (ft)"));
    QCOMPARE(CurveXTitle(0), QString(" Height (ft)"));
    QCOMPARE(CurveYTitle(0), QString(" Volume (cubic ft)"));
    QCOMPARE(CurveYTitle(2), QString(" Efficiency (%)"));
    ProjectNet.Options.PropValues[opt::FlowUnits] = "LPS";
    UpdateUnits();
    QCOMPARE(CurveXTitle(3), QString(" Flow (LPS)"));
    QCOMPARE(CurveYTitle(3), QString(" Headloss (m)"));
    QCOMPARE(CurveYTitle(0), QString(" Volume (cubic m)"));
    QCOMPARE(CurveTypeIndex("pump"), 1);
    // An unknown type gives -1, which callers must handle before using it as an index.
    QCOMPARE(CurveTypeIndex("FAN"), -1);
}

void EditorsModelTest::sourceTypeWords()
{
    // Case does not matter, and an empty or unknown word gives 0, the same choice as CONCEN.
    const struct {
        const char* Word;
        int Choice;
    } cases[] = {{"CONCEN", 0}, {"mass", 1}, {"FlowPaced", 2}, {"SETPOINT", 3}, {"", 0}, {"X", 0}};
    for (const auto& c : cases)
        QCOMPARE(SourceTypeIndex(c.Word), c.Choice);
}

// This main creates no GUI application, so no test in this program may create a widget.
QTEST_GUILESS_MAIN(EditorsModelTest)
#include "editors_model_test.moc"
