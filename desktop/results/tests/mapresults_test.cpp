// The map drawn from results: node classes from one column read, flow arrows
// from the directions, recolouring when the period changes, and the
// registry of results views.
#include "Fsimul.h"
#include "Uimport.h"
#include "Uinifile.h"
#include "Umap.h"
#include "Umapcanvas.h"
#include "Umapoutput.h"
#include "Uoutput.h"
#include "Udialogs.h"
#include "desktop_test_support.h"
#include "results_file_builder.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

namespace {

// Looks a variable up by its caption, so the tests don't depend on its place in the table. The
// first match wins; -1 means that no entry has the caption.
int Row(const auto& table, const char* caption)
{
    for (int i = 0; i < static_cast<int>(table.size()); ++i)
        if (QString(table[i].Caption) == caption) return i;
    return -1;
}

// J1 (0, 50) -- P1 -- J2 (100, 50), J3 (50, 0), the reservoir R1 (50, 100).
void BuildProject()
{
    NewProject();
    ResetMapDisplayDefaults();
    // Ownership of the node passes to ProjectNet, so the pointer for the pipe's ends is fetched
    // back as the last object of the category.
    auto add = [](int category, const QString& id, float x, float y) {
        auto node = NewNodeObject(category);
        node->X = x;
        node->Y = y;
        ProjectNet.AddObject(category, id, std::move(node));
        return ProjectNet.NodeAt(category, ProjectNet.Count(category) - 1);
    };
    TNode* j1 = add(ocJunction, "J1", 0, 50);
    TNode* j2 = add(ocJunction, "J2", 100, 50);
    add(ocJunction, "J3", 50, 0);
    add(ocReservoir, "R1", 50, 100);
    auto pipe = NewLinkObject(ocPipe);
    // The ends are set while `pipe` still owns the link; after the move below it is empty.
    pipe->FromNode = j1;
    pipe->ToNode = j2;
    ProjectNet.AddObject(ocPipe, "P1", std::move(pipe));
    // A margin of 10 around the coordinates 0 to 100 keeps the outermost nodes, and the pixels
    // tested around them, off the bitmap's edge.
    MapExtent.MinX = -10;
    MapExtent.MinY = -10;
    MapExtent.MaxX = 110;
    MapExtent.MaxY = 110;
}

// Pressures: J1 10 then 30, J2 2 then 16, J3 not a number; the pipe's flow
// +5 then -5.
TResultsFileContents Contents()
{
    TResultsFileContents s;
    // Three junctions and R1. The storage count is part of this number, not added to it.
    s.Nodes = 4;
    s.Storage = 1;
    s.Links = 1;
    s.Periods = 2;
    s.Duration = 3600;
    // Fields count from 0 here, with the four node fields first: 2 is the pressure and 4 the first
    // link field, the flow. The index i follows the file order J1, J2, J3, R1.
    s.Value = [](int p, int f, int i) -> float {
        if (f == 2) {
            const float pressures[2][4] = {{10, 2, 0, 50}, {30, 16, 0, 50}};
            if (i == 2) return std::numeric_limits<float>::quiet_NaN();
            return pressures[p][i];
        }
        if (f == 4) return p == 0 ? 5.0f : -5.0f;
        return 1.0f;
    };
    return s;
}

QColor Pixel(const TMap& map, QPoint p) { return map.MapBitmap.pixelColor(p); }

}  // namespace

// The tests work on global state: ProjectNet, Output, the view variables and DisplaySettings.
// BuildProject has to come before Attach, because attaching ties the results to the objects of the
// current project. Paint then draws whatever classes and directions the last ChangeResultsPeriod
// left behind.
class MapResultsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    TScriptedDialogs dialogs_;
    TMap map_;

    // Takes the path of a finished run: CheckResultsFile judges the file and keeps it open,
    // AttachResults reads on from there, and the last call tells the map side that its source has
    // changed.
    void Attach()
    {
        const QString file = dir_.filePath("map.out");
        QVERIFY(WriteResultsFileTo(file, Contents()));
        QCOMPARE(int(CheckResultsFile(file)), int(lrSuccess));
        ResultsAvailable = true;
        QVERIFY(AttachResults());
        OutputMapResultsChanged();
    }

    void Paint()
    {
        map_.SetViewport({0, 0, 240, 240});
        map_.FitExtent(MapExtent);
        // Handed over on every paint, so a test may change DisplaySettings at any time before it.
        map_.Options = DisplaySettings;
        map_.PaintAll();
    }

private slots:
    void initTestCase()
    {
        SetDialogs(&dialogs_);
        InstallOutputMapResults();
    }
    void cleanupTestCase()
    {
        DetachResults();
        // The global hooks are emptied because dialogs_ is a member and goes away with this
        // object.
        SetMapResults(nullptr);
        SetDialogs(nullptr);
    }

    void classesAndArrowsFollowThePeriod()
    {
        BuildProject();
        Attach();
        DisplaySettings.BackgroundIndex = 1;  // white
        DisplaySettings.NodeRadius = 4;
        DisplaySettings.FlowArrowKind = 1;
        DisplaySettings.FlowArrowLength = 10;
        NodeViewVariable = Row(NodeVarTable, "Pressure");
        // Variable 0 shows no link values. The arrows must appear all the same, since they come
        // from the flow directions and not from the viewed variable.
        LinkViewVariable = 0;
        QVERIFY(ChangeResultsPeriod(0));
        // Breaks 0, 5, 15, 20: 10 is class 2, 2 class 1; no number, no class.
        QCOMPARE(ProjectNet.NodeAt(ocJunction, 0)->ColorClass, 2);
        QCOMPARE(ProjectNet.NodeAt(ocJunction, 1)->ColorClass, 1);
        QCOMPARE(ProjectNet.NodeAt(ocJunction, 2)->ColorClass, -1);
        Paint();
        const TNode* j1 = ProjectNet.NodeAt(ocJunction, 0);
        const TNode* j2 = ProjectNet.NodeAt(ocJunction, 1);
        // The node's symbol covers its own centre, so one pixel there tells the class colour.
        QCOMPARE(Pixel(map_, map_.NodePixel(*j1)), ToQColor(NodeClassColors[2]));
        QCOMPARE(Pixel(map_, map_.NodePixel(*j2)), ToQColor(NodeClassColors[1]));
        // The arrow at the pipe's middle points down the flow: from J1 to J2
        // its barbs trail to the left, 10 pixels back and 5 aside.
        const QPoint a = map_.NodePixel(*j1), b = map_.NodePixel(*j2);
        // J1 and J2 share the same y, so the pipe is drawn level and the points 5 pixels above and
        // below it can only be coloured by an arrow.
        const QPoint m((a.x() + b.x()) / 2, (a.y() + b.y()) / 2);
        const QColor background = ToQColor(BackgroundColors[1]);
        QVERIFY(Pixel(map_, m + QPoint(-10, -5)) != background);
        QVERIFY(Pixel(map_, m + QPoint(-10, 5)) != background);
        // The mirrored point must stay empty; otherwise a mark without a direction would pass too.
        QCOMPARE(Pixel(map_, m + QPoint(10, -5)), background);

        // Period 1: new classes, the flow reversed.
        QVERIFY(ChangeResultsPeriod(1));
        QCOMPARE(ViewPeriod, 1);
        QCOMPARE(Output.FlowPeriod, 1);
        Paint();
        // With the same breaks 30 lies above 20 and is class 4, while 16 lies between 15 and 20
        // and is class 3.
        QCOMPARE(Pixel(map_, map_.NodePixel(*j1)), ToQColor(NodeClassColors[4]));
        QCOMPARE(Pixel(map_, map_.NodePixel(*j2)), ToQColor(NodeClassColors[3]));
        QVERIFY(Pixel(map_, m + QPoint(10, -5)) != background);
        QVERIFY(Pixel(map_, m + QPoint(10, 5)) != background);
        QCOMPARE(Pixel(map_, m + QPoint(-10, -5)), background);
        // The file holds periods 0 and 1 only. A refused change must leave the viewed period as it
        // was.
        QVERIFY(!ChangeResultsPeriod(2));
        QCOMPARE(ViewPeriod, 1);
    }

    void columnIsReadOncePerVariableAndPeriod()
    {
        BuildProject();
        Attach();
        NodeViewVariable = Row(NodeVarTable, "Pressure");
        std::vector<float> values;
        // The reader counts fields from 1, so the pressure that Contents() supplies as field 2
        // appears below as map variable 3.
        QVERIFY(MapResults().NodeValues(NodeViewVariable, 1, values));
        QCOMPARE(values[0], 30.0f);
        // The map buffer holds that column now; the file is not read again.
        QCOMPARE(Output.NodeMapVariable, 3);
        QCOMPARE(Output.NodeMapPeriod, 1);
        // Asks for period 0 while the buffer holds period 1: J2 must read 2.00, not the buffered
        // 16.
        QCOMPARE(MapResults().NodeValueText(NodeViewVariable, 0, ocJunction, 1), QString("2.00"));
        std::vector<unsigned char> directions;
        QVERIFY(MapResults().FlowDirections(0, directions));
        QCOMPARE(directions, std::vector<unsigned char>{fdPositive});
        DetachResults();
        // Without attached results both calls report failure instead of handing out the column
        // still in memory.
        QVERIFY(!MapResults().NodeValues(NodeViewVariable, 1, values));
        QVERIFY(!MapResults().FlowDirections(0, directions));
    }

    void townAfterARunOnTheMapCanvas()
    {
        // The example town run through the engine, its pressures on the
        // map: each junction in the colour of its class at the period, the
        // class of the value worked out here from the legend's breaks.
        NewProject();
        ResetMapDisplayDefaults();
        QVERIFY(OpenInputFile(QString(AQ_EXAMPLES) + "/town.inp"));
        UpdateUnits();
        ComputeMapExtent();
        TempDir = dir_.path() + "/";
        TRunHost host;
        // Nothing is attached by hand in this test; the run itself leaves the results ready to be
        // viewed.
        QCOMPARE(int(RunAnalysisCommand(false, host)), int(lrSuccess));
        DisplaySettings.BackgroundIndex = 1;
        NodeViewVariable = Row(NodeVarTable, "Pressure");
        LinkViewVariable = 0;
        TMapCanvas canvas;
        canvas.resize(640, 480);
        canvas.show();
        // Breaks at the quantiles of the first period's pressures.
        const std::vector<float> breaks = NodeEqualCountBreaks(NodeViewVariable, 0, 3);
        QCOMPARE(int(breaks.size()), 4);
        // Too few junctions would give breaks that are all zero, and the classes below would then
        // prove nothing.
        QVERIFY(breaks[0] < breaks[3]);
        // A reference, so the breaks go straight into the legend that the map classifies with.
        // They stay those of period 0 for both periods, which makes a change of class visible.
        TLegendScale& scale = NodeScales[NodeViewVariable];
        scale.BreakCount = 4;
        for (int i = 0; i < 4; ++i) scale.Breaks[i] = breaks[i];
        // The breaks ascend, so the last one reached decides: a value below the first is class 0,
        // one at or above the fourth is class 4.
        auto classOf = [&breaks](float value) {
            int k = 0;
            for (int i = 0; i < 4; ++i)
                if (value >= breaks[i]) k = i + 1;
            return k;
        };
        int recoloured = 0;
        std::vector<int> first;
        // Period 0 has to come first: it fills `first`, which period 18 is compared with junction
        // by junction.
        for (int period : {0, 18}) {
            QVERIFY(ChangeResultsPeriod(period));
            canvas.RefreshMapView();
            for (int i = 0; i < ProjectNet.Count(ocJunction); ++i) {
                const TNode* node = ProjectNet.NodeAt(ocJunction, i);
                const int k = classOf(ReadNodeResult(NodeViewVariable, period, ocJunction, i));
                QCOMPARE(node->ColorClass, k);
                QCOMPARE(canvas.Map.MapBitmap.pixelColor(canvas.Map.NodePixel(*node)), ToQColor(NodeClassColors[k]));
                if (period == 0)
                    first.push_back(k);
                else if (first[i] != k)
                    ++recoloured;
            }
        }
        // The day's demands move some junctions to another class.
        QVERIFY(recoloured > 0);
        // The reader keeps the results file open, so it lets go before the run's files are
        // deleted.
        DetachResults();
        DeleteRunFiles();
    }

    void viewsAndTheQueryHookHearOfPeriods()
    {
        BuildProject();
        Attach();
        int refreshed = 0, queried = 0;
        QList<int> periods;
        // Both callbacks and the hook below capture locals by reference, so they must be taken out
        // again before the test returns.
        const int id = RegisterResultsView([&] { ++refreshed; }, [&](int p) { periods << p; });
        SetPeriodQueryHook([&] { ++queried; });
        RefreshResultsViews();
        QVERIFY(ChangeResultsPeriod(1));
        // Still 1 after the period change: a change calls the second callback and the hook, not
        // the refresh callback.
        QCOMPARE(refreshed, 1);
        QCOMPARE(periods, QList<int>{1});
        QCOMPARE(queried, 1);
        UnregisterResultsView(id);
        SetPeriodQueryHook({});
        RefreshResultsViews();
        QCOMPARE(refreshed, 1);
    }
};

int main(int argc, char** argv)
{
    // Set before the application starts, so that texts such as "2.00" must keep their point under
    // a locale that writes a comma.
    UseDecimalCommaLocale();
    QApplication app(argc, argv);
    MapResultsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "mapresults_test.moc"
