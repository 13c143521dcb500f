// The town example drawn as the program draws it: every node where its
// coordinates put it, coloured by elevation, with IDs, over the black
// background. The picture is written to the temporary directory for a look.
#include "map_test_support.h"

#include "Uglobals.h"
#include "Uimport.h"
#include "Umap.h"

#include <QDir>
#include <QtTest>

class MapTownTest : public QObject {
    Q_OBJECT

private slots:
    void townIsDrawnWithEveryNodeInItsClassColour()
    {
        UseGermanLocale();
        NewMapProject();
        QVERIFY(OpenInputFile(QStringLiteral(AQ_EXAMPLES "/town.inp")));
        QCOMPARE(ProjectNet.Count(ocJunction), 8);
        NodeViewVariable = 1;  // Elevation
        RefreshNodeClasses();
        DisplaySettings.ShowNodeIDs = true;
        DisplaySettings.ShowLinkIDs = true;
        TMap map;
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
};

QTEST_MAIN(MapTownTest)
#include "map_town_test.moc"
