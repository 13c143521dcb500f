// The town example drawn as the program draws it: every node where its
// coordinates put it, coloured by elevation, with IDs, over the black
// background. The picture is written to the temporary directory for a look.
#include "map_test_support.h"

#include "Uglobals.h"
#include "Uimport.h"
#include "Umap.h"

#include <QDir>
#include <QtTest>

// Loads the town example into the global project and paints it with a TMap of its own, without a
// window, so that the tests can read single pixels of MapBitmap. Each test resets the project,
// sets the display globals and then keeps one order: options into the map, viewport, fit to the
// extent, PaintAll. The first two also save their picture for a look; the third zooms to the limit
// before it paints.
class MapTownTest : public QObject {
    Q_OBJECT

private slots:
    void townIsDrawnWithEveryNodeInItsClassColour()
    {
        UseGermanLocale();
        NewMapProject();
        QVERIFY(OpenInputFile(QStringLiteral(AQ_EXAMPLES "/town.inp")));
        QCOMPARE(ProjectNet.Count(ocJunction), 8);
        // The view variable is chosen before the classes are refreshed, because the ColorClass
        // values compared below belong to elevation.
        NodeViewVariable = 1;  // Elevation
        RefreshNodeClasses();
        DisplaySettings.ShowNodeIDs = true;
        DisplaySettings.ShowLinkIDs = true;
        TMap map;
        // The map draws from its own Options, so the ID switches have to be set before this
        // assignment.
        map.Options = DisplaySettings;
        map.SetViewport(TRect{0, 0, 800, 600});
        map.FitExtent(MapExtent);
        map.PaintAll();
        const QString out = QDir::temp().filePath("aquora_map_town.png");
        QVERIFY(map.MapBitmap.save(out));
        for (int c = ocJunction; c <= ocTank; ++c)
            for (int i = 0; i < ProjectNet.Count(c); ++i) {
                const TNode* node = ProjectNet.NodeAt(c, i);
                const QPoint p = map.NodePixel(c, i);
                QVERIFY2(map.Viewport.Contains(p.x(), p.y()), qPrintable(node->ID));
                // Only junctions have their pixel compared with the class colour; for the other
                // node classes the first half of the condition is already true, and they just have
                // to lie inside the viewport. The node ID is the message, so a failure names the
                // node.
                QVERIFY2(c != ocJunction || IsColor(map.MapBitmap, p.x(), p.y(), NodeClassColors[node->ColorClass]),
                         qPrintable(node->ID));
            }
        // Junction J6 (elevation 90) is in class 3; J2 (150) in class 4.
        int c = -1, i = -1;
        QVERIFY(ProjectNet.LookupNode("J6", c, i));
        QCOMPARE(ProjectNet.NodeAt(c, i)->ColorClass, 3);
        QVERIFY(ProjectNet.LookupNode("J2", c, i));
        QCOMPARE(ProjectNet.NodeAt(c, i)->ColorClass, 4);
    }

    void townWithValuesArrowsAndLabelsOnWhite()
    {
        UseGermanLocale();
        NewMapProject();
        QVERIFY(OpenInputFile(QStringLiteral(AQ_EXAMPLES "/town.inp")));
        NumberResults();
        // Flows from the lake towards the low zone; P7 without flow.
        TFakeResults results;
        // One entry for each pipe, pump and valve, all starting at direction 1. The exceptions for
        // P7 and P4 are then written through the ResultSlot of the link, not through its index
        // within its class.
        results.Directions.assign(ProjectNet.Count(ocPipe) + ProjectNet.Count(ocPump) + ProjectNet.Count(ocValve), 1);
        int c = -1, i = -1;
        QVERIFY(ProjectNet.LookupLink("P7", c, i));
        results.Directions[ProjectNet.LinkAt(c, i)->ResultSlot] = 0;
        QVERIFY(ProjectNet.LookupLink("P4", c, i));
        results.Directions[ProjectNet.LinkAt(c, i)->ResultSlot] = 2;  // the tank drains
        SetMapResults(&results);
        ResultsAvailable = true;
        NodeViewVariable = 1;
        LinkViewVariable = 1;  // length
        RefreshNodeClasses();
        RefreshLinkClasses();
        DisplaySettings.BackgroundIndex = 1;
        DisplaySettings.ShowNodeValues = true;
        DisplaySettings.ShowLinkValues = true;
        DisplaySettings.FlowArrowKind = 2;
        DisplaySettings.FlowArrowLength = 9;
        DisplaySettings.LinkWidth = 2;
        // The label starts at (0, 0) and is then moved onto the coordinates of J8, so it follows
        // the example file without fixed numbers here.
        const int l = AddLabel("Low zone", 0, 0);
        TMapLabel* label = ProjectNet.LabelAt(l);
        QVERIFY(ProjectNet.LookupNode("J8", c, i));
        label->X = ProjectNet.NodeAt(c, i)->X;
        label->Y = ProjectNet.NodeAt(c, i)->Y;
        label->FontPoints = 12;
        label->Bold = true;
        const int m = AddLabel("Hill tank", 0, 0);
        QVERIFY(ProjectNet.LookupNode("HILL", c, i));
        ProjectNet.LabelAt(m)->X = ProjectNet.NodeAt(c, i)->X;
        ProjectNet.LabelAt(m)->Y = ProjectNet.NodeAt(c, i)->Y;
        ProjectNet.LabelAt(m)->MeterKind = 1;
        ProjectNet.LabelAt(m)->MeterTarget = "HILL";
        TMap map;
        map.Options = DisplaySettings;
        map.SetViewport(TRect{0, 0, 800, 600});
        map.FitExtent(MapExtent);
        map.PaintAll();
        QVERIFY(map.MapBitmap.save(QDir::temp().filePath("aquora_map_town_values.png")));
        // The label tied to HILL got no text of its own for the reading, so a filled MeterReading
        // shows that the value was fetched by the time the map was painted.
        QVERIFY(!ProjectNet.LabelAt(m)->MeterReading.isEmpty());
        // The results object lives on the stack of this test while its address is registered
        // outside it, so both the flag and the pointer are reset before it goes out of scope.
        ResultsAvailable = false;
        SetMapResults(nullptr);
    }

    void deepZoomWithWidePensStaysInTheViewport()
    {
        UseGermanLocale();
        NewMapProject();
        QVERIFY(OpenInputFile(QStringLiteral(AQ_EXAMPLES "/town.inp")));
        DisplaySettings.LinkWidth = 3;
        DisplaySettings.FlowArrowKind = 2;
        ResultsAvailable = true;
        TMap map;
        map.Options = DisplaySettings;
        map.SetViewport(TRect{0, 0, 400, 300});
        map.FitExtent(MapExtent);
        // Down to the deepest zoom about the middle of pipe P1: its ends lie
        // millions of pixels away on both sides.
        int c = -1, i = -1;
        QVERIFY(ProjectNet.LookupLink("P1", c, i));
        const TLink* p1 = ProjectNet.LinkAt(c, i);
        const long double mx = (p1->FromNode->X + p1->ToNode->X) / 2.0L;
        const long double my = (p1->FromNode->Y + p1->ToNode->Y) / 2.0L;
        // Each zoom changes the transform, so the pixel of the midpoint is worked out again before
        // the next 2 x 2 box is laid round it. The loop ends when CanZoomIn reports the limit.
        while (map.CanZoomIn()) {
            const QPoint m(map.WorldToPixelX(mx), map.WorldToPixelY(my));
            map.ZoomIn(TRect{m.x() - 1, m.y() - 1, m.x() + 1, m.y() + 1});
        }
        map.PaintAll();
        const int y = map.WorldToPixelY(my);
        QVERIFY(y > 0 && y < 299);
        // The pipe has to cross the whole 400-pixel width, so the row of its midpoint is probed
        // near both edges. A line dropped because its ends lie far outside would leave the
        // background colour here.
        QVERIFY(!IsColor(map.MapBitmap, 5, y, map.BackColor()));
        QVERIFY(!IsColor(map.MapBitmap, 395, y, map.BackColor()));
        ResultsAvailable = false;
    }
};

// Supplies main() with an application object. The moc file is included below because the Q_OBJECT
// class is defined in a source file, not in a header.
QTEST_MAIN(MapTownTest)
#include "map_town_test.moc"
