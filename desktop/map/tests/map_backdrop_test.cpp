// Backdrop pictures: loading and refusing files, placement over the map
// extent, and drawing only the visible part at any zoom.
#include "map_test_support.h"

#include "Uglobals.h"
#include "Umap.h"

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A 2 x 2 picture: red, green on top; blue, white below.
QImage Quadrants()
{
    QImage img(2, 2, QImage::Format_RGB32);
    img.setPixel(0, 0, qRgb(255, 0, 0));
    img.setPixel(1, 0, qRgb(0, 255, 0));
    img.setPixel(0, 1, qRgb(0, 0, 255));
    img.setPixel(1, 1, qRgb(255, 255, 255));
    return img;
}

}  // namespace

class MapBackdropTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void init()
    {
        UseGermanLocale();
        NewMapProject();
        DisplaySettings.BackgroundIndex = 4;  // black
    }

    void missingUnreadableAndCorruptFilesGiveNoPicture()
    {
        const QString good = dir.filePath("good.png");
        QVERIFY(Quadrants().scaled(64, 64).save(good));
        QFile in(good);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        const QString truncated = dir.filePath("truncated.png");
        QFile t(truncated);
        QVERIFY(t.open(QIODevice::WriteOnly));
        t.write(bytes.left(bytes.size() / 2));
        t.close();
        const QString jpeg = dir.filePath("good.jpg");
        QVERIFY(Quadrants().scaled(64, 64).save(jpeg));
        QFile j(jpeg);
        QVERIFY(j.open(QIODevice::ReadOnly));
        const QByteArray jpegBytes = j.readAll();
        const QString cutJpeg = dir.filePath("cut.jpg");
        QFile cj(cutJpeg);
        QVERIFY(cj.open(QIODevice::WriteOnly));
        cj.write(jpegBytes.left(jpegBytes.size() * 9 / 10));
        cj.close();
        const QString garbage = dir.filePath("garbage.jpg");
        QFile g(garbage);
        QVERIFY(g.open(QIODevice::WriteOnly));
        g.write(QByteArray(500, '\x55'));
        g.close();
        const QString emf = dir.filePath("picture.emf");
        QFile e(emf);
        QVERIFY(e.open(QIODevice::WriteOnly));
        e.write(QByteArray("\x01\x00\x00\x00 EMF", 8));
        e.close();

        TMap map;
        FitUnitScale(map);
        struct Case { QString file; bool loads; } cases[] = {
            {good, true}, {jpeg, true}, {cutJpeg, false}, {dir.filePath("none.png"), false}, {truncated, false},
            {garbage, false}, {emf, false}, {dir.path(), false}, {QString(), false}};
        for (const Case& c : cases) {
            MapBackdrop.ImageFile = c.file;
            QCOMPARE(map.LoadBackdropImage(), c.loads);
            QCOMPARE(map.HasBackdropImage(), c.loads);
            QCOMPARE(map.RenderBackdrop(), c.loads);
        }
    }

    void svgPicturesLoadWhenQtReadsThem()
    {
        if (!QImageReader::supportedImageFormats().contains("svg")) QSKIP("no SVG image plugin");
        const QString file = dir.filePath("plan.svg");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'>"
                "<rect width='40' height='20' fill='#00ff00'/></svg>");
        f.close();
        MapBackdrop.ImageFile = file;
        MapBackdrop.Shown = true;
        TMap map;
        FitUnitScale(map);
        QVERIFY(map.RenderBackdrop());
        map.PaintAll();
        // Twice as wide as high: the full width, the upper half.
        QVERIFY(IsColor(map.MapBitmap, 100, 40, 0x00FF00));
        QVERIFY(IsColor(map.MapBitmap, 100, 160, 0x000000));
    }

    void pictureFillsTheExtentAndFollowsTheShift()
    {
        const QString file = dir.filePath("quadrants.png");
        QVERIFY(Quadrants().save(file));
        MapBackdrop.ImageFile = file;
        MapBackdrop.Shown = true;
        TMap map;
        FitUnitScale(map);  // extent 0..200, Scale 1
        QVERIFY(map.RenderBackdrop());
        map.PaintAll();
        const QImage& img = map.MapBitmap;
        QVERIFY(IsColor(img, 50, 50, 0x0000FF));    // red
        QVERIFY(IsColor(img, 150, 50, 0x00FF00));   // green
        QVERIFY(IsColor(img, 50, 150, 0xFF0000));   // blue
        QVERIFY(IsColor(img, 150, 150, 0xFFFFFF));  // white
        QVERIFY(IsColor(img, 99, 99, 0x0000FF));
        QVERIFY(IsColor(img, 100, 100, 0xFFFFFF));
        // Shifted right by 50 and down by 20 world units: the map's
        // background shows at the left.
        MapBackdrop.ShiftX = 50;
        MapBackdrop.ShiftY = 20;
        QVERIFY(map.RenderBackdrop());
        map.PaintAll();
        QVERIFY(IsColor(map.MapBitmap, 20, 50, 0x000000));
        QVERIFY(IsColor(map.MapBitmap, 60, 30, 0x0000FF));
        QVERIFY(IsColor(map.MapBitmap, 149, 50, 0x0000FF));
        QVERIFY(IsColor(map.MapBitmap, 151, 50, 0x00FF00));
        // Hidden: only the background.
        MapBackdrop.Shown = false;
        map.PaintAll();
        QVERIFY(IsColor(map.MapBitmap, 151, 50, 0x000000));
    }

    void deepZoomDrawsTheRightPartOnly()
    {
        const QString file = dir.filePath("quadrants.png");
        QVERIFY(Quadrants().save(file));
        MapBackdrop.ImageFile = file;
        MapBackdrop.Shown = true;
        TMap map;
        FitUnitScale(map);
        // Zoom far in around world (100.5, 100.5): the corner of the four
        // quadrants sits at world (100, 100).
        while (map.CanZoomIn()) {
            const QPoint c(map.WorldToPixelX(100.5L), map.WorldToPixelY(100.5L));
            map.ZoomIn(TRect{c.x() - 1, c.y() - 1, c.x() + 1, c.y() + 1});
        }
        QCOMPARE(map.CurrentZoomPercent(), MAX_ZOOM_PERCENT);
        const auto placement = map.BackdropPlacement(1.0);
        QVERIFY(placement[2] - placement[0] > 1.0e6L);  // millions of pixels wide
        QVERIFY(map.RenderBackdrop());
        map.PaintAll();
        // World (100.5, 100.5) is inside the green quadrant, right of the
        // middle and above it.
        const int x = map.WorldToPixelX(100.5L), y = map.WorldToPixelY(100.5L);
        QVERIFY(map.Viewport.Contains(x, y));
        QVERIFY(IsColor(map.MapBitmap, x, y, 0x00FF00));
        // The quadrants meet half a world unit (thousands of pixels) away.
        QVERIFY(IsColor(map.MapBitmap, 0, 0, 0x00FF00));
        QVERIFY(IsColor(map.MapBitmap, 199, 199, 0x00FF00));

        // Around the edge between red and green at world x 100: each side
        // keeps its colour up to the edge's pixel.
        map.FitExtent(map.Dimensions);
        while (map.CanZoomIn()) {
            const QPoint c(map.WorldToPixelX(100.0L), map.WorldToPixelY(150.0L));
            map.ZoomIn(TRect{c.x() - 1, c.y() - 1, c.x() + 1, c.y() + 1});
        }
        QVERIFY(map.RenderBackdrop());
        map.PaintAll();
        const int edge = map.WorldToPixelX(100.0L), row = map.WorldToPixelY(150.0L);
        QVERIFY(edge > 10 && edge < 190);
        QVERIFY(IsColor(map.MapBitmap, edge - 2, row, 0x0000FF));
        QVERIFY(IsColor(map.MapBitmap, edge + 2, row, 0x00FF00));
        QVERIFY(IsColor(map.MapBitmap, 0, row, 0x0000FF));
        QVERIFY(IsColor(map.MapBitmap, 199, row, 0x00FF00));
    }
};

QTEST_MAIN(MapBackdropTest)
#include "map_backdrop_test.moc"
