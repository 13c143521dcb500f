// The map printed through the print engine and copied through the "Copy"
// choices: the picture's size and place on the page, the white background
// of the print, the view given back afterwards, and the three copy forms.
#include "map_test_support.h"

#include "Fmap.h"
#include "Ucopyable.h"
#include "Udialogs.h"
#include "Uglobals.h"
#include "Umapcanvas.h"
#include "Umapexport.h"
#include "Xprinter.h"

#include <QFile>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QtTest>

// Prints and copies a small network of two junctions and one pipe, and compares the result with
// the canvas it came from.
class MapPrintTest : public QObject {
    Q_OBJECT

    TScriptedDialogs dialogs;

private slots:
    void init()
    {
        UseGermanLocale();
        NewMapProject();
        dialogs = TScriptedDialogs();
        SetDialogs(&dialogs);
        // The 400 x 300 extent has the proportions of the 400 x 300 window used for printing. The
        // pipe lies at y 150, half the height, so it is expected along the middle of the printed
        // picture.
        MapExtent.MinX = 0;
        MapExtent.MinY = 0;
        MapExtent.MaxX = 400;
        MapExtent.MaxY = 300;
        AddJunction("J1", 20, 150);
        AddJunction("J2", 380, 150);
        AddLink(ocPipe, "P1", "J1", "J2");
    }
    void cleanup() { SetDialogs(nullptr); }

    void pictureIsAsLargeAsThePageAllowsAtTheWindowsProportions()
    {
        // Inputs are the page area and the window, then the expected size. In the first row the
        // full width needs 6.5 * 300 / 400 = 4.875 in height, which fits. With only 3.0 available,
        // the height rules and the width is 3.0 * 400 / 300 = 4.0. The tall window would need 13
        // at full width, so it gets 8.0 and a width of 4.0.
        struct Case { double pw, ph; int cw, ch; double w, h; } cases[] = {
            {6.5, 8.0, 400, 300, 6.5, 4.875},  // wide window: the full width
            {6.5, 3.0, 400, 300, 4.0, 3.0},    // short page: the full height
            {6.5, 8.0, 300, 600, 4.0, 8.0},    // tall window
        };
        for (const Case& c : cases) {
            double w = 0, h = 0;
            MapPrintRect(c.pw, c.ph, c.cw, c.ch, w, h);
            QCOMPARE(w, c.w);
            QCOMPARE(h, c.h);
        }
    }

    void printedPageHoldsTheMapCentredOnWhiteAndTheViewComesBack()
    {
        DisplaySettings.BackgroundIndex = 4;  // black on the screen
        TMapForm form;
        form.resize(400, 300);
        form.show();
        form.RefreshMapView();
        TMapCanvas& canvas = *form.Canvas();
        // Viewport, scale, size and one pixel are recorded after the refresh and before printing,
        // to be compared once Print() returns.
        const QSize client = canvas.size();
        const TRect viewport = canvas.Map.Viewport;
        const long double scale = canvas.Map.Scale;
        const QRgb before = canvas.Map.MapBitmap.pixel(5, 5);

        TPrintControl printer;
        printer.SetMargins(1.0, 1.0, 1.0, 1.0);
        form.Print(printer, dPages);
        QCOMPARE(printer.PageCount(), 1);
        const QImage page = printer.PageImage(0).convertToFormat(QImage::Format_RGB32);
        const TPageGeometry& g = printer.Geometry();
        // The printable width of 6.5 inches at the window's proportions.
        double w = 0, h = 0;
        MapPrintRect(g.WidthInches() - 2.0, g.HeightInches() - 1.0 - 1.0 - 0.25, client.width(),
                     client.height(), w, h);
        const double dpi = g.ResolutionX;
        // The picture is centred across: the width left over is halved and added to the 1 inch
        // margin. Down the page it is not centred but starts at the top margin.
        const int left = int((1.0 + (g.WidthInches() - 2.0 - w) / 2) * dpi);
        const int top = int(1.0 * dpi), bottom = int((1.0 + h) * dpi), right = int(left + w * dpi);
        // The pipe crosses the middle of the picture; the background is white.
        const int midY = (top + bottom) / 2;
        // Searches a band of 10 rows on either side of the middle, so that rounding from inches to
        // pixels cannot miss the thin pipe.
        int dark = 0;
        for (int x = left; x < right; ++x)
            for (int y = midY - 10; y <= midY + 10; ++y) dark += qGray(page.pixel(x, y)) < 128;
        QVERIFY(dark > 0);
        // A point inside the picture but away from the pipe. It is white although the screen's
        // background is black.
        QCOMPARE(page.pixel(left + 20, top + 20), qRgb(255, 255, 255));
        // A column 30 pixels left of the picture, sampled in every seventh row, must be blank: the
        // map does not spill into the margin.
        for (int y = 0; y < page.height(); y += 7) QCOMPARE(page.pixel(left - 30, y), qRgb(255, 255, 255));

        // The view and the screen's picture as they were.
        QCOMPARE(canvas.Map.Viewport, viewport);
        QCOMPARE(double(canvas.Map.Scale), double(scale));
        // Printing must put the black background back into the map's options, not just into the
        // picture.
        QCOMPARE(canvas.Map.Options.BackgroundIndex, 4);
        QCOMPARE(canvas.Map.MapBitmap.size(), client);
        QCOMPARE(canvas.Map.MapBitmap.pixel(5, 5), before);
    }

    void copiesAsBitmapSvgOrText()
    {
        TMapForm form;
        form.resize(200, 150);
        form.show();
        form.RefreshMapView();
        QTemporaryDir dir;
        TCopyChoice choice;
        // Copying to a file lets the test read the result back without touching the clipboard.
        choice.Destination = TCopyDestination::File;

        choice.Format = TCopyFormat::Text;
        choice.FileName = dir.filePath("nodes.txt");
        form.CopyTo(choice);
        QFile text(choice.FileName);
        QVERIFY(text.open(QIODevice::ReadOnly));
        // The file is read without text translation, so the line ends must be a bare newline, with
        // one after the last line too.
        QCOMPARE(QString::fromUtf8(text.readAll()), MapDataText().join('\n') + '\n');

        // The metafile choice writes SVG, which the renderer below must be able to parse.
        choice.Format = TCopyFormat::Metafile;
        choice.FileName = dir.filePath("map.svg");
        form.CopyTo(choice);
        QSvgRenderer svg(choice.FileName);
        QVERIFY(svg.isValid());

        choice.Format = TCopyFormat::Bitmap;
        choice.FileName = dir.filePath("map.png");
        form.CopyTo(choice);
        const QImage image(choice.FileName);
        // The bitmap has the size of the canvas, not of the form around it. An image that failed
        // to load would have size 0 x 0 and fail here.
        QCOMPARE(image.size(), form.Canvas()->size());
    }
};

QTEST_MAIN(MapPrintTest)
#include "map_print_test.moc"
