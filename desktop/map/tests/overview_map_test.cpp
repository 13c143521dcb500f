// The overview map beside a map canvas: its picture, the red frame after a
// zoom, dragging the frame, and its life with the window and the project.
// The canvas shows world 0..200 at Scale 1 in 200 x 200 pixels; the
// overview the same extent at Scale 0.5 in 100 x 100 pixels.
#include "map_test_support.h"

#include "Fovmap.h"
#include "Uglobals.h"
#include "Umapcanvas.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Pairs a real map canvas with its overview window and compares frame, origin and pixels with
// numbers worked out by hand. The fixture fills the extent and the network before the canvas is
// refreshed, and draws the overview last, since it shows the same data. The canvas is declared
// before the overview, which takes its address, and so also outlives it. Control runs both ways: a
// zoom on the canvas moves the red frame, while a drag or double click in the overview moves the
// canvas origin.
struct TFixture {
    TMapCanvas canvas;
    TOVMapForm overview{&canvas};
    TFixture()
    {
        MapExtent.MinX = 0;
        MapExtent.MinY = 0;
        MapExtent.MaxX = 200;
        MapExtent.MaxY = 200;
        AddJunction("J1", 20, 100);
        AddJunction("J2", 180, 100);
        AddLink(ocPipe, "P1", "J1", "J2");
        canvas.resize(200, 200);
        canvas.show();
        canvas.RefreshMapView();
        overview.resize(100, 100);
        overview.show();
        overview.RedrawOverview();
    }
    // Grabs the window as painted, with the frame on top; OVMap.MapBitmap is the picture
    // underneath. The fixed format makes the pixels comparable with qRgb values.
    QImage Shown() { return overview.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    void ZoomToMiddle()
    {
        // World 50..150 fills the canvas: Scale 2, origin (50, 50).
        QVERIFY(canvas.Map.ZoomIn(TRect{50, 50, 150, 150}));
        // The zoom was made on the map directly, so the canvas still has to announce it; this is
        // the step that brings the overview's frame up to date.
        canvas.ViewChanged();
    }
};

bool IsRed(const QImage& image, int x, int y)
{
    return image.pixel(x, y) == qRgb(255, 0, 0);
}

}  // namespace

class OverviewMapTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function. The project has to be reset before the fixture
    // is built, because the fixture adds its own nodes and pipe to it.
    void init()
    {
        UseGermanLocale();
        NewMapProject();
    }

    void toolWindowOfAtLeastAHundredPixels()
    {
        TFixture f;
        QCOMPARE(f.overview.windowTitle(), QString("Overview Map"));
        QVERIFY(f.overview.windowFlags() & Qt::Tool);
        QCOMPARE(f.overview.minimumSize(), QSize(100, 100));
        QCOMPARE(OverviewMap(), &f.overview);
        QCOMPARE(double(f.overview.OVMap.Scale), 0.5);
    }

    void pictureHasSilverLinksOrBlackOverABackdrop()
    {
        TFixture f;
        // The pipe runs along overview row 50 from x 10 to 90.
        QCOMPARE(f.overview.OVMap.MapBitmap.pixel(50, 50), qRgb(0xC0, 0xC0, 0xC0));
        QCOMPARE(f.overview.OVMap.MapBitmap.pixel(50, 20), qRgb(255, 255, 255));
        QTemporaryDir dir;
        const QString picture = dir.filePath("back.png");
        QImage back(40, 40, QImage::Format_RGB32);
        back.fill(QColor(0, 0, 255));
        QVERIFY(back.save(picture));
        QVERIFY(f.canvas.LoadBackdrop(picture));  // the overview is redrawn
        QCOMPARE(f.overview.OVMap.MapBitmap.pixel(50, 50), qRgb(0, 0, 0));
        QCOMPARE(f.overview.OVMap.MapBitmap.pixel(50, 20), qRgb(0, 0, 255));
        // Hiding the backdrop has to redraw the overview as well, back to silver links.
        f.canvas.ShowBackdrop(false);
        QCOMPARE(f.overview.OVMap.MapBitmap.pixel(50, 50), qRgb(0xC0, 0xC0, 0xC0));
    }

    void noFrameAndNoDragAtFullExtent()
    {
        TFixture f;
        QCOMPARE(f.overview.ViewFrame, (TRect{-1, -1, -1, -1}));
        const QImage shown = f.Shown();
        // A step of 3 is enough, because a frame line three pixels wide cannot slip between the
        // samples.
        for (int y = 0; y < 100; y += 3)
            for (int x = 0; x < 100; x += 3) QVERIFY(!IsRed(shown, x, y));
        // The middle of the window would be inside almost any frame, so the refused drag comes
        // from there being no frame at all.
        QTest::mousePress(&f.overview, Qt::LeftButton, {}, QPoint(50, 50));
        QVERIFY(!f.overview.Dragging());
        QTest::mouseRelease(&f.overview, Qt::LeftButton, {}, QPoint(60, 60));
        QCOMPARE(double(f.canvas.Map.OriginX), 0.0);
    }

    void zoomDrawsTheFrameRoundTheVisiblePart()
    {
        TFixture f;
        f.ZoomToMiddle();
        // left = (50 - 0) * 0.5, top = 100 - (50 + 200 / 2) * 0.5, ...
        QCOMPARE(f.overview.ViewFrame, (TRect{25, 25, 75, 75}));
        const QImage shown = f.Shown();
        for (int k : {30, 50, 70}) {
            QVERIFY(IsRed(shown, 25, k) && IsRed(shown, 75, k));  // left and right edges
            QVERIFY(IsRed(shown, k, 25) && IsRed(shown, k, 75));  // top and bottom
            QVERIFY(IsRed(shown, 24, k) && IsRed(shown, 26, k));  // three pixels wide
            // The line covers 24 to 26, so 22 and 28 have to stay clear on either side.
            QVERIFY(!IsRed(shown, 22, k) && !IsRed(shown, 28, k));
        }
        QVERIFY(!IsRed(shown, 50, 40));  // no fill
        // Halves go to even: a frame edge at 12.5 pixels is 12.
        f.canvas.Map.OriginX = 25;  // (25 - 0) * 0.5 = 12.5
        f.overview.UpdateOverviewFrame();
        QCOMPARE(f.overview.ViewFrame.Left, 12);
        f.canvas.Map.OriginX = 27;  // 13.5 goes to 14
        f.overview.UpdateOverviewFrame();
        QCOMPARE(f.overview.ViewFrame.Left, 14);
    }

    void dragMovesTheViewByTheDisplacementOverTheScale()
    {
        TFixture f;
        f.ZoomToMiddle();
        // The cache key of an image changes when its pixels are altered, so an equal key after the
        // drag shows that the picture was left alone.
        const qint64 picture = f.overview.OVMap.MapBitmap.cacheKey();
        QTest::mousePress(&f.overview, Qt::LeftButton, {}, QPoint(50, 50));
        QVERIFY(f.overview.Dragging());
        QTest::mouseMove(&f.overview, QPoint(55, 48));
        // The frame follows the mouse by (5, -2): 25 + 5 = 30, 25 - 2 = 23, 75 + 5 = 80, 75 - 2 =
        // 73.
        QCOMPARE(f.overview.DragFrame(), (TRect{30, 23, 80, 73}));
        QTest::mouseMove(&f.overview, QPoint(60, 45));
        QTest::mouseRelease(&f.overview, Qt::LeftButton, {}, QPoint(60, 45));
        QVERIFY(!f.overview.Dragging());
        // (10, -5) pixels are (20, 10) world units at Scale 0.5.
        QCOMPARE(double(f.canvas.Map.OriginX), 70.0);
        // World Y grows upwards while pixels grow downwards, so five pixels up add 10: 50 + 10 =
        // 60. Scale and depth stay, since a drag only shifts the view.
        QCOMPARE(double(f.canvas.Map.OriginY), 60.0);
        QCOMPARE(double(f.canvas.Map.Scale), 2.0);
        QCOMPARE(f.canvas.Map.ZoomDepth, 1);
        QCOMPARE(f.overview.ViewFrame, (TRect{35, 20, 85, 70}));
        // The frame moved over the cached picture: the network was not drawn
        // again.
        QCOMPARE(f.overview.OVMap.MapBitmap.cacheKey(), picture);
    }

    void dragOutOfTheWindowChangesNothing()
    {
        TFixture f;
        f.ZoomToMiddle();
        QTest::mousePress(&f.overview, Qt::LeftButton, {}, QPoint(50, 50));
        QTest::mouseMove(&f.overview, QPoint(300, 400));
        // The release point lies outside the 100 x 100 window, which drops the drag: origin and
        // frame keep the values they had before the press.
        QTest::mouseRelease(&f.overview, Qt::LeftButton, {}, QPoint(300, 400));
        QCOMPARE(double(f.canvas.Map.OriginX), 50.0);
        QCOMPARE(double(f.canvas.Map.OriginY), 50.0);
        QCOMPARE(f.overview.ViewFrame, (TRect{25, 25, 75, 75}));
        // A press outside the frame or with another button starts nothing.
        QTest::mousePress(&f.overview, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(!f.overview.Dragging());
        // This point is inside the frame of 25 to 75, so only the button can be the reason for the
        // refusal.
        QTest::mousePress(&f.overview, Qt::RightButton, {}, QPoint(50, 50));
        QVERIFY(!f.overview.Dragging());
    }

    void doubleClickCentresTheView()
    {
        TFixture f;
        f.ZoomToMiddle();
        QTest::mouseDClick(&f.overview, Qt::LeftButton, {}, QPoint(40, 60));
        // The frame of 50 pixels centred on (40, 60): left 15, bottom 85.
        QCOMPARE(double(f.canvas.Map.OriginX), 30.0);
        QCOMPARE(double(f.canvas.Map.OriginY), 30.0);
    }

    void editsMakeItStaleAndClosingOnlyHides()
    {
        TFixture f;
        QVERIFY(!f.overview.OverviewStale);
        // Repainting one object only marks the overview as out of date; the picture is current
        // again after the explicit redraw.
        f.canvas.RepaintObject(ocJunction, 0);
        QVERIFY(f.overview.OverviewStale);
        f.overview.RedrawOverview();
        QVERIFY(!f.overview.OverviewStale);

        // The spy has to be connected before the window closes, or the signal would be missed.
        QSignalSpy closed(&f.overview, &TOVMapForm::Closed);
        f.overview.close();
        QVERIFY(f.overview.isHidden());
        QCOMPARE(closed.count(), 1);
        // The window is hidden but still registered, so it can be shown again without building a
        // new one.
        QCOMPARE(OverviewMap(), &f.overview);
    }

    void newProjectFitsTheDefaultExtentAndHides()
    {
        TFixture f;
        // Zoomed first so that there is a frame for ClearMap to remove.
        f.ZoomToMiddle();
        f.canvas.ClearMap();
        QVERIFY(f.overview.isHidden());
        QCOMPARE(f.overview.ViewFrame, (TRect{-1, -1, -1, -1}));
        // The default extent is 10000 units wide and the window 100 pixels, which gives Scale
        // 0.01.
        QCOMPARE(double(f.overview.OVMap.Scale), 100.0 / 10000.0);
    }
};

QTEST_MAIN(OverviewMapTest)
#include "overview_map_test.moc"
