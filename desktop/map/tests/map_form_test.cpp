// The map window: its size limit, the tools it is given, the view variables
// and the legends it shows.
#include "map_test_support.h"

#include "Fmap.h"
#include "Udialogs.h"
#include "Uglobals.h"
#include "Umapcanvas.h"
#include "Umaptools.h"

#include <QSignalSpy>
#include <QtTest>

// Opens the real map window on a small project and checks it from outside, by its sizes, the
// current tool, the signals it sends and the pixels it draws. Each test builds its own window
// after init has reset the global project, and lays out and refreshes the map before it looks at
// pixels or clicks.
class MapFormTest : public QObject {
    Q_OBJECT

    TScriptedDialogs dialogs;

private slots:
    void init()
    {
        UseGermanLocale();
        NewMapProject();
        SetDialogs(&dialogs);
    }
    void cleanup() { SetDialogs(nullptr); }

    void windowIsTheNetworkMapOfAtLeastAHundredPixels()
    {
        TMapForm form;
        QCOMPARE(form.windowTitle(), QString("Network Map"));
        QCOMPARE(form.minimumSize(), QSize(100, 100));
        form.resize(300, 200);
        form.show();
        QCOMPARE(form.Canvas()->size(), QSize(300, 200));
        // The canvas fills the window and the map's viewport follows it, so one resize must reach
        // all three.
        QCOMPARE(form.Map().ViewportWidth, 300);
    }

    void toolsMapToTheirTagsAndZoomToolsFallBack()
    {
        struct Case { TMapTool tool; int tag; } cases[] = {
            {TMapTool::Select, tag::Select}, {TMapTool::Vertex, tag::Vertex},
            {TMapTool::Region, tag::Region}, {TMapTool::Pan, tag::Pan},
            {TMapTool::ZoomIn, tag::ZoomIn}, {TMapTool::ZoomOut, tag::ZoomOut},
            {TMapTool::AddJunction, tag::AddJunction}, {TMapTool::AddLabel, tag::AddLabel}};
        for (const Case& c : cases) {
            QCOMPARE(MapToolTag(c.tool), c.tag);
            QCOMPARE(MapToolOfTag(c.tag), c.tool);
        }
        TMapForm form;
        form.resize(200, 200);
        form.show();
        form.RefreshMapView();
        // ToolChanged tells of a tool the window chose itself. Asking for Pan gives no signal,
        // while the refused ZoomOut falls back to Select and gives one.
        QSignalSpy changed(&form, &TMapForm::ToolChanged);
        form.SetTool(TMapTool::Pan);
        QCOMPARE(form.Tool(), TMapTool::Pan);
        QCOMPARE(changed.size(), 0);
        // At full extent there is nothing to zoom out of.
        form.SetTool(TMapTool::ZoomOut);
        QCOMPARE(form.Tool(), TMapTool::Select);
        QCOMPARE(changed.size(), 1);
        form.SetTool(TMapTool::ZoomIn);
        QCOMPARE(form.Tool(), TMapTool::ZoomIn);
        // One click zooms in by one level. Going back to the full extent then returns the depth to
        // 0 and drops the zoom tool.
        QTest::mouseClick(form.Canvas(), Qt::LeftButton, {}, QPoint(100, 100));
        QCOMPARE(form.Map().ZoomDepth, 1);
        form.FullExtent();
        QCOMPARE(form.Map().ZoomDepth, 0);
        QCOMPARE(form.Tool(), TMapTool::Select);
    }

    void viewVariablesRecolourAndShowTheLegends()
    {
        MapExtent.MaxX = MapExtent.MaxY = 200;
        MapExtent.MinX = MapExtent.MinY = 0;
        DisplaySettings.BackgroundIndex = 1;
        AddJunction("J", 100, 100, "80");
        TMapForm form;
        form.resize(200, 200);
        form.show();
        form.RefreshMapView();
        // Without a view variable the junction in the centre is drawn in black and there is no
        // legend.
        QVERIFY(IsColor(form.Map().MapBitmap, 100, 100, 0x000000));
        QVERIFY(form.Canvas()->LegendPanel(TMapCanvas::lkNode)->isHidden());
        form.SetViewVariables(1, 0, 0);
        // The elevation 80 lies from the third break, 75, up to the fourth, 100, which makes it
        // class 3.
        QCOMPARE(ProjectNet.NodeAt(ocJunction, 0)->ColorClass, 3);
        // A TColor keeps blue in its high byte, so 0xFF0000 is blue here and not red.
        QVERIFY(IsColor(form.Map().MapBitmap, 100, 100, 0xFF0000));  // blue
        QVERIFY(!form.Canvas()->LegendPanel(TMapCanvas::lkNode)->isHidden());
        // The window's picture holds the legend over the map.
        const QImage shown = form.grab().toImage();
        QCOMPARE(shown.size(), QSize(200, 200));
        // The junction sits at the centre, well outside this corner, so the ink counted here has
        // to come from the legend.
        QVERIFY(CountOther(shown, TRect{0, 0, 40, 40}, 0xFFFFFF) > 20);
    }
};

QTEST_MAIN(MapFormTest)
#include "map_form_test.moc"
