// Colour classes, automatic breaks, legend boxes and the colour preset.
#include "map_test_support.h"

#include "Ufileio.h"
#include "Uglobals.h"
#include "Uinifile.h"
#include "Umap.h"

#include <QTemporaryDir>

#include <QPainter>
#include <QtTest>

namespace {

// Checks how values become colours on the map and how the legend shows them: from a value and its
// breaks to a class, from a set of values to new breaks, and from a scale to painted boxes and
// text. Most tests set global scales, view variables or settings, call one function and compare
// the classes, breaks or pixels that result. A refresh call is needed after a change of view
// variable before the colour classes of nodes and links can be read. Scale builds a break list for
// the tests that need no project.
TLegendScale Scale(std::initializer_list<float> breaks)
{
    TLegendScale s;
    s.BreakCount = static_cast<int>(breaks.size());
    int i = 0;
    // The array has room for four breaks, so the list must not be longer.
    for (float b : breaks) s.Breaks[i++] = b;
    return s;
}

}  // namespace

class MapLegendTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        UseGermanLocale();
        NewMapProject();
    }

    void classifyValueOnBreaksAndBelowThem()
    {
        // The class is the number of breaks at or below the value, so 50 passes 25 and 50 and
        // lands in class 2, while 49.99 passes only 25.
        const TLegendScale four = Scale({25, 50, 75, 100});
        struct Case { TLegendScale scale; float value; int cls; } cases[] = {
            {four, 50.0f, 2},      // on a break: the class above it
            {four, 49.99f, 1},
            {four, 24.9f, 0},      // below the first
            {four, -7.0f, 0},
            {four, 100.0f, 4},
            {four, 1.0e9f, 4},
            {Scale({}), 1.0e9f, 0},  // no breaks: everything class 0
            {Scale({10}), 10.0f, 1},
        };
        for (const Case& c : cases) QCOMPARE(ClassifyValue(c.scale, c.value), c.cls);

        LinkViewVariable = FlowVariable();  // breaks 0.01, 1, 5, 10
        // Flow is classed by its size and not its direction: 3.2 passes 0.01 and 1 but not 5,
        // whichever way it runs.
        QCOMPARE(ClassifyLinkValue(-3.2f), 2);
        QCOMPARE(ClassifyLinkValue(3.2f), 2);
        QCOMPARE(ClassifyLinkValue(-0.001f), 0);
    }

    void queryClassesAreOneOrMinusOne()
    {
        // An active query replaces the breaks. Comparison 0 matches values below the threshold, 1
        // values equal to it and 2 values above it; a match gives 1 and anything else -1.
        QueryActive = true;
        QueryThreshold = 40.0f;
        struct Case { int comparison; float value; int cls; } cases[] = {
            {0, 39.0f, 1}, {0, 40.0f, -1}, {1, 40.0f, 1}, {1, 41.0f, -1}, {2, 41.0f, 1}, {2, 40.0f, -1}};
        for (const Case& c : cases) {
            QueryComparison = c.comparison;
            QCOMPARE(ClassifyValue(Scale({25, 50}), c.value), c.cls);
        }
        // The query is global state, so it is switched off again to let later tests class by
        // breaks.
        QueryActive = false;
    }

    void propertyClassesFollowTheTextRules()
    {
        AddJunction("J1", 0, 0, "60");
        AddJunction("J2", 0, 0, "abc");  // not a number: counts as 0
        AddReservoir("R1", 0, 0, "80");
        NodeViewVariable = 2;            // Base Demand: junctions only
        ProjectNet.NodeAt(ocJunction, 0)->PropValues[slot::JuncDemand] = "30";
        RefreshNodeClasses();
        QCOMPARE(ProjectNet.NodeAt(ocJunction, 0)->ColorClass, 1);
        // A class of -1 means the variable does not apply to this kind of node.
        QCOMPARE(ProjectNet.NodeAt(ocReservoir, 0)->ColorClass, -1);
        NodeViewVariable = 1;
        RefreshNodeClasses();
        // On elevation breaks 25, 50, 75 and 100 the 60 gives class 2, the text taken as 0 gives
        // class 0 and the reservoir's 80 gives class 3.
        QCOMPARE(ProjectNet.NodeAt(ocJunction, 0)->ColorClass, 2);
        QCOMPARE(ProjectNet.NodeAt(ocJunction, 1)->ColorClass, 0);
        QCOMPARE(ProjectNet.NodeAt(ocReservoir, 0)->ColorClass, 3);

        AddLink(ocPipe, "P1", "J1", "J2");
        AddLink(ocPipe, "P2", "J1", "J2");
        AddLink(ocPump, "PU", "J1", "J2");
        TLink* p1 = ProjectNet.LinkAt(ocPipe, 0);
        TLink* p2 = ProjectNet.LinkAt(ocPipe, 1);
        // Links differ from nodes here: an unreadable elevation counted as 0 above, but an empty
        // diameter leaves the pipe without a class.
        p1->PropValues[slot::PipeDiam] = "";     // not a number: no class
        p2->PropValues[slot::PipeDiam] = "250";
        LinkViewVariable = 2;                     // Diameter: pipes and valves
        RefreshLinkClasses();
        QCOMPARE(p1->ColorClass, -1);
        QCOMPARE(p2->ColorClass, 3);
        QCOMPARE(ProjectNet.LinkAt(ocPump, 0)->ColorClass, -1);

        // A blank bulk coefficient takes the network-wide one.
        ProjectNet.Options.PropValues[opt::GlobalBulk] = "-0.6";
        // A single space counts as blank too. The second pipe has a coefficient of its own, so the
        // network-wide value must not touch it.
        p1->PropValues[slot::PipeKbulk] = " ";
        p2->PropValues[slot::PipeKbulk] = "0.3";
        LinkViewVariable = 4;
        RefreshLinkClasses();
        QCOMPARE(p1->ColorClass, 2);  // |-0.6| in 0.5 .. 0.75
        QCOMPARE(p2->ColorClass, 1);
    }

    void resultClassesComeFromOneBulkRead()
    {
        AddJunction("J1", 0, 0);
        AddJunction("J2", 0, 0);
        AddTank("T1", 0, 0);
        NumberResults();
        // Slot -1 takes the second junction out of the results. The 99 at its old place in the
        // array must then not be used.
        ProjectNet.NodeAt(ocJunction, 1)->ResultSlot = -1;  // not in the results
        TFakeResults results;
        // The values stand in slot order: first junction 17, second junction 99, tank 3. Against
        // breaks 0, 5, 15 and 20 the 17 gives class 3 and the 3 gives class 1.
        results.Node[PressureVariable()] = {17.0f, 99.0f, 3.0f};
        SetMapResults(&results);
        NodeViewVariable = PressureVariable();  // breaks 0, 5, 15, 20
        RefreshNodeClasses();                    // no results yet: nothing shown
        QCOMPARE(ProjectNet.NodeAt(ocJunction, 0)->ColorClass, -1);
        ResultsAvailable = true;
        RefreshNodeClasses();
        QCOMPARE(ProjectNet.NodeAt(ocJunction, 0)->ColorClass, 3);
        QCOMPARE(ProjectNet.NodeAt(ocJunction, 1)->ColorClass, -1);
        QCOMPARE(ProjectNet.NodeAt(ocTank, 0)->ColorClass, 1);
        // The results object is local, so the map has to let go of it before the test returns.
        SetMapResults(nullptr);
    }

    void equalIntervalsOfTheExamples()
    {
        // The range is widened to round limits and cut into five equal parts. For 3 to 47 that is
        // 0 to 50 in steps of 10, and for 0 to 0.4 it is 0 to 1 in steps of 0.2. Equal values
        // still get a range with some width.
        struct Case { std::vector<float> values; std::array<float, 4> breaks; } cases[] = {
            {{3, 12, 47, 30}, {10, 20, 30, 40}},
            {{0, 0.4f, 0.1f}, {0.2f, 0.4f, 0.6f, 0.8f}},
            {{15, 15}, {12, 14, 16, 18}},  // lo 10, hi 20
        };
        for (const Case& c : cases) {
            std::array<float, 4> breaks{};
            QVERIFY(EqualIntervalBreaks(c.values, breaks));
            for (int k = 0; k < 4; ++k) QCOMPARE(breaks[k], c.breaks[k]);
        }
        std::array<float, 4> none{};
        // Without values there is no range to cut, so the call reports failure.
        QVERIFY(!EqualIntervalBreaks({}, none));
        QVERIFY(!EqualIntervalBreaks({1.0e30f}, none));  // beyond the integers
    }

    void equalQuantilesNeedEnoughObjects()
    {
        // Ten pipe values: s = 2, positions 2, 4, 6, 8 of the sorted values.
        const std::vector<float> ten = {9, 1, 8, 2, 7, 3, 6, 4, 5, 0};
        // Positions count from 0, so position 2 of the sorted values 0 to 9 holds 2. The second
        // argument selects the minimum count, 8 for kind 1 and 4 for kind 2; below it all four
        // breaks come back as 0.
        const auto breaks = EqualCountBreaks(ten, 2, 10);
        QCOMPARE(breaks, (std::array<float, 4>{2, 4, 6, 8}));
        // Seven junctions are too few (fewer than 8).
        const std::vector<float> seven = {1, 2, 3, 4, 5, 6, 7};
        QCOMPARE(EqualCountBreaks(seven, 1, 7), (std::array<float, 4>{0, 0, 0, 0}));
        // Three pipes too (fewer than 4).
        QCOMPARE(EqualCountBreaks({1, 2, 3}, 2, 3), (std::array<float, 4>{0, 0, 0, 0}));
    }

    void legendValuesAreAbsoluteAndSkipNonNumbers()
    {
        AddJunction("J1", 0, 0, "-12");
        AddJunction("J2", 0, 0, "x");
        AddJunction("J3", 0, 0, "4");
        AddReservoir("R1", 0, 0, "500");  // junctions only
        auto values = LegendValues(1, 1, 0);
        // The values are sorted so that the comparison does not depend on the order in which nodes
        // are visited.
        std::sort(values.begin(), values.end());
        QCOMPARE(values, (std::vector<float>{4, 12}));
    }

    void legendBoxesAndTextsStandWhereTheyBelong()
    {
        NodeVarUnits[1].UnitsText = "ft";
        NodeVarUnits[1].Decimals = 1;
        TLegendScale scale = NodeScales[1];  // 25, 50, 75, 100
        // The variable number ties the scale to the units text and decimals set just above.
        scale.Variable = 1;
        // Five different colours make a swapped or shifted box show up.
        const std::array<TColor, 5> colors = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF};
        QImage img(200, 200, QImage::Format_RGB32);
        // Grey is neither the frame's colour nor the background's, so black and white pixels found
        // later must have been painted by the legend.
        img.fill(Qt::gray);
        const QRect box(10, 20, 150, 170);
        {
            QPainter p(&img);
            PaintLegend(box, p, 0xFFFFFF, colors, scale, "Elevation", true);
        }
        // The layout follows the height of the legend font, so the test works out its positions
        // from the same font and not from fixed pixels. With h = 14, g is 7 and the boxes start at
        // y = 34, 54, 74, 94 and 114.
        const int h = QFontMetrics(MapFont("Arial", 8)).height(), g = h / 2;
        // The frame, then the five boxes from class 0 down, each g wide,
        // g + h high and g + h - 1 apart.
        QVERIFY(IsColor(img, 10, 100, 0x000000));
        // A box 150 wide from 10 has its last column at 159.
        QVERIFY(IsColor(img, 159, 100, 0x000000));
        QVERIFY(IsColor(img, 11, 100, 0xFFFFFF));
        for (int i = 0; i < 5; ++i) {
            // Boxes are g + h high but step one pixel less, so neighbours share an outline.
            const int y = 20 + 2 * g + i * (g + h - 1);
            QVERIFY2(IsColor(img, 10 + g + g / 2, y + (g + h) / 2, colors[i]), qPrintable(QString::number(i)));
            QVERIFY(IsColor(img, 10 + g, y + 2, 0x000000));  // box outline
        }
        // The title at (left + 3g, top + g), the values from top + 2h on,
        // h + g - 1 apart, the units on the line after them.
        auto inkInRow = [&](int top, int bottom) {
            // The strip starts at 10 + 3g, past the colour boxes that end near 10 + 2g, and stops
            // before the right frame, so only text can count as ink.
            return CountOther(img, TRect{10 + 3 * g, top, 159, bottom}, 0xFFFFFF) > 0;
        };
        QVERIFY(inkInRow(20 + g, 20 + g + h));
        QVERIFY(!inkInRow(21, 20 + g - 1));
        // Five lines are expected: the four break values and, at i = 4, the units.
        for (int i = 0; i <= 4; ++i) {
            const int y = 20 + 2 * h + i * (h + g - 1);
            QVERIFY2(inkInRow(y, y + h), qPrintable(QString::number(i)));
        }
        // With h = 14 this is y = 148. From there down to the bottom frame at 189 the legend must
        // be empty.
        const int below = 20 + 2 * h + 5 * (h + g - 1);
        QVERIFY(!inkInRow(below, 189));
        // The size worked out for a legend may leave at most g + h below the units line.
        QVERIFY(LegendSize(scale, "Elevation").height() <= below - 20 + g + h);
        NodeVarUnits[1] = TVariableUnits();
    }

    void legendInkIsWhiteOnBlack()
    {
        TLegendScale scale = NodeScales[1];
        scale.Variable = 1;
        // The image is not filled first, because the legend's background covers all of it.
        QImage img(100, 150, QImage::Format_RGB32);
        {
            QPainter p(&img);
            PaintLegend(QRect(0, 0, 100, 150), p, 0x000000, DefaultClassColors, scale, "Elevation", true);
        }
        QVERIFY(IsColor(img, 0, 50, 0xFFFFFF));
        QVERIFY(IsColor(img, 1, 50, 0x000000));
    }

    void colorPresetSetsLegendsSettingsAndRedraws()
    {
        // Each setting is first moved away from its preset value, so a preset that left one alone
        // would be noticed.
        NodeScales[PressureVariable()].BreakCount = 1;
        LinkScales[FlowVariable()].Breaks[0] = 99;
        NodeClassColors[0] = 0x123456;
        DisplaySettings.NodeRadius = 7;
        DisplaySettings.OutlineNodes = true;
        DisplaySettings.BackgroundIndex = 1;
        AddJunction("J1", 0, 0, "60");
        NodeViewVariable = 1;
        int hookCalls = 0;
        SetColorSchemeHook([&] { ++hookCalls; });
        ProjectModified = false;
        ApplyProjectColorScheme();
        // The hook holds a reference to the local counter and must be removed before that counter
        // goes away.
        SetColorSchemeHook(nullptr);
        QCOMPARE(NodeScales[PressureVariable()].BreakCount, 4);
        QCOMPARE(NodeScales[PressureVariable()].Breaks, (std::array<float, 4>{0, 5, 15, 20}));
        QCOMPARE(LinkScales[FlowVariable()].Breaks, (std::array<float, 4>{0.01f, 1, 5, 10}));
        QCOMPARE(NodeClassColors, DefaultClassColors);
        QCOMPARE(DisplaySettings.NodeRadius, 4);
        QVERIFY(!DisplaySettings.OutlineNodes);
        QCOMPARE(DisplaySettings.BackgroundIndex, 4);
        // Elevation 60 is class 2. The test never refreshes the classes itself, so the preset has
        // to do it.
        QCOMPARE(ProjectNet.NodeAt(ocJunction, 0)->ColorClass, 2);
        QCOMPARE(hookCalls, 1);
        QVERIFY(ProjectModified);
    }

    void colorPresetIsSavedAndReopened()
    {
        QTemporaryDir dir;
        SetSettingsFileName(dir.filePath("aquora2.ini"));  // none: built-in defaults
        QCOMPARE(OpenProjectOrInput(QStringLiteral(AQ_EXAMPLES "/town.inp")), orInputFile);
        DisplaySettings.BackgroundIndex = 1;
        DisplaySettings.OutlineNodes = true;
        NodeScales[PressureVariable()].BreakCount = 2;
        LinkClassColors[2] = 0x123456;
        ApplyProjectColorScheme();
        const QString file = dir.filePath("town.net");
        QCOMPARE(WriteProjectFile(file), svSuccess);
        // The settings are disturbed a second time after saving, with values unlike both the
        // preset and the first set. What is found after reopening can then only have come from the
        // project file.
        ResetMapDisplayDefaults();
        DisplaySettings.BackgroundIndex = 2;
        LinkClassColors[2] = 0x654321;
        NodeScales[PressureVariable()].BreakCount = 1;
        QCOMPARE(OpenProjectOrInput(file), orProjectFile);
        QCOMPARE(DisplaySettings.BackgroundIndex, 4);
        QCOMPARE(DisplaySettings.NodeRadius, 4);
        QVERIFY(!DisplaySettings.OutlineNodes);
        QCOMPARE(NodeScales[PressureVariable()].BreakCount, 4);
        QCOMPARE(NodeScales[PressureVariable()].Breaks, (std::array<float, 4>{0, 5, 15, 20}));
        QCOMPARE(LinkScales[FlowVariable()].Breaks, (std::array<float, 4>{0.01f, 1, 5, 10}));
        QCOMPARE(LinkClassColors, DefaultClassColors);
        QCOMPARE(NodeClassColors, DefaultClassColors);
    }

    void mapUnitsSetTheDerivedFields()
    {
        // The factor depends on both the map units and the project's unit system: kinds 1 and 2
        // take 3.281 under US units and 1 under SI, while kind 0 takes 1 and 0.3048. Only kind 2,
        // degrees, asks for four decimals.
        struct Case { TUnitBase base; int units; double factor; int decimals; } cases[] = {
            {ubUS, 0, 1.0, 2}, {ubUS, 1, 3.281, 2}, {ubUS, 2, 3.281, 4}, {ubUS, 3, 1.0, 2},
            {ubSI, 0, 0.3048, 2}, {ubSI, 1, 1.0, 2}, {ubSI, 2, 1.0, 4}};
        const TUnitBase saved = UnitBase;
        for (const Case& c : cases) {
            UnitBase = c.base;
            TMapExtent e;
            e.UnitsKind = static_cast<unsigned char>(c.units);
            // The middle of 59 and 61 is latitude 60, where a degree of longitude is half as long
            // as at the equator: 55597.5 instead of 111195.
            e.MinY = 59;
            e.MaxY = 61;
            UpdateMapExtentUnits(e);
            QCOMPARE(double(e.LengthFactor), c.factor);
            QCOMPARE(e.CoordDecimals, c.decimals);
            if (c.units == 2)
                QVERIFY(std::fabs(double(e.LongitudeDegreeLength) - 111195.0 * 0.5) < 1.0);  // cos 60 deg
            else
                QCOMPARE(double(e.LongitudeDegreeLength), 111195.0);
            QCOMPARE(double(e.DegreeLength), 111195.0);
        }
        UnitBase = saved;
    }

    void breakTextKeepsSevenDigits()
    {
        QCOMPARE(BreakText(0.2f, 2), QString("0.20"));
        QCOMPARE(BreakText(12345.678f, 2), QString("12345.68"));
        // Seven digits are already used before the decimal point, so the two decimals asked for
        // are dropped. 12345.678 has room for both and is rounded to 12345.68.
        QCOMPARE(BreakText(1234567.0f, 2), QString("1234567"));
    }
};

QTEST_MAIN(MapLegendTest)
#include "map_legend_test.moc"
