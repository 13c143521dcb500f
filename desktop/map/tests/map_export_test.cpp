// The map leaving the program: the ".map" file read back, the SVG picture,
// the node table of "Data (Text)", and the "Map Export" command from its
// dialog to the written file.
#include "dxf_test_parser.h"
#include "map_test_support.h"

#include "Dmapexp.h"
#include "Udialogs.h"
#include "Udxf.h"
#include "Uexport.h"
#include "Uglobals.h"
#include "Uimport.h"
#include "Umapcanvas.h"
#include "Umapexport.h"

#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

// Drives each way the map leaves the program through real files in temporary directories and
// checks the result by reading it back: LoadMapFile for map text, QSvgRenderer for pictures,
// ParseDxf for drawings. The tests work on global state, namely the network, the map extent and
// the view variables, which init sets up anew before each one. Dialogs are answered from queues in
// the scripted dialogs object, so a test has to push its answers before it runs the export
// command.
class MapExportTest : public QObject {
    Q_OBJECT

    TScriptedDialogs dialogs;

private slots:
    void init()
    {
        // The expected texts use decimal points, so a writer that formatted numbers by a locale
        // with decimal commas would fail here.
        UseGermanLocale();
        NewMapProject();
        // The object outlives a single test, so assigning a fresh one drops queued answers and
        // recorded titles left by the test before. Its address stays the same.
        dialogs = TScriptedDialogs();
        SetDialogs(&dialogs);
    }
    void cleanup()
    {
        SetDialogs(nullptr);
        SetMapResults(nullptr);
    }

    void mapFileReadBackGivesTheSameCoordinates()
    {
        // Degrees exactly (six decimals), other units to half a hundredth.
        struct Case { unsigned char units; double tolerance; } cases[] = {{2, 0.0}, {1, 0.005}, {3, 0.005}};
        const float xs[] = {-122.419416f, -122.40123f, 151.209296f};
        const float ys[] = {37.774929f, 37.80012f, -33.868820f};
        for (const Case& c : cases) {
            // The exact match in degrees works because six decimals are finer than a float near
            // 122, whose neighbours lie about 0.0000076 apart. The nearest float to the written
            // text is therefore the one that was written.
            NewMapProject();
            MapExtent.UnitsKind = c.units;
            for (int i = 0; i < 3; ++i) AddJunction(QString("J%1").arg(i), xs[i], ys[i]);
            AddLink(ocPipe, "P1", "J0", "J1");
            ProjectNet.LinkAt(ocPipe, 0)->AddVertex(-122.41f, 37.7901f);
            AddLabel("Town", -122.405f, 37.7811f);
            QTemporaryDir dir;
            const QString name = dir.filePath("net.map");
            QString error;
            QVERIFY2(WriteMapFile(name, &error), qPrintable(error));
            for (int i = 0; i < 3; ++i) {
                // The coordinates are wiped first, so the comparison below can pass only with
                // values taken from the file.
                ProjectNet.NodeAt(ocJunction, i)->X = NO_VALUE;
                ProjectNet.NodeAt(ocJunction, i)->Y = NO_VALUE;
            }
            ProjectNet.LinkAt(ocPipe, 0)->ClearVertices();
            // The units are wiped as well, since the file has to bring back its own.
            MapExtent.UnitsKind = 0;
            QCOMPARE(LoadMapFile(name), imSuccess);
            QCOMPARE(int(MapExtent.UnitsKind), int(c.units));
            for (int i = 0; i < 3; ++i) {
                const TNode* node = ProjectNet.NodeAt(ocJunction, i);
                // With two decimals 37.774929 is written as 37.77, which is 0.004929 off and only
                // just within the 0.005 allowed.
                QVERIFY2(std::fabs(node->X - xs[i]) <= c.tolerance && std::fabs(node->Y - ys[i]) <= c.tolerance,
                         qPrintable(QString("units %1: %2 %3").arg(c.units).arg(node->X, 0, 'f', 7).arg(node->Y, 0, 'f', 7)));
            }
            const TMapVertex* v = ProjectNet.LinkAt(ocPipe, 0)->Vertices;
            // This stops the test before the null pointer would be followed, should the file have
            // brought back no vertex.
            QVERIFY(v);
            QVERIFY(std::fabs(v->X - -122.41f) <= c.tolerance && std::fabs(v->Y - 37.7901f) <= c.tolerance);
        }
    }

    void degreeMapFileKeepsSixDecimalsPaddedToSixteen()
    {
        MapExtent.UnitsKind = 2;
        AddJunction("J1", -74.006f, 40.7128f);
        QTemporaryDir dir;
        const QString name = dir.filePath("deg.map");
        QVERIFY(WriteMapFile(name));
        QFile file(name);
        // Text mode turns line ends of the platform into a plain newline, which the expected row
        // ends with.
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString text = QString::fromUtf8(file.readAll());
        // The float -74.006 is -74.0059967..., 40.7128 is 40.7127990...
        QVERIFY2(text.contains(" J1              \t-74.005997      \t40.712799       \n"), qPrintable(text));
        // The same junction is written again over the same file, now with two decimals. The
        // columns keep their width of sixteen, so -74.01 gets ten blanks where -74.005997 got six.
        MapExtent.UnitsKind = 1;
        QVERIFY(WriteMapFile(name));
        QFile again(name);
        QVERIFY(again.open(QIODevice::ReadOnly | QIODevice::Text));
        QVERIFY(QString::fromUtf8(again.readAll()).contains(" J1              \t-74.01          \t40.71           \n"));
    }

    void svgHasNoBackgroundWithoutABackdrop()
    {
        AddJunction("J1", 20, 100);
        AddJunction("J2", 180, 100);
        AddLink(ocPipe, "P1", "J1", "J2");
        // The extent and the canvas are both square, so the centre of the map falls on pixel (100,
        // 100) and the pipe at y = 100 runs through it.
        MapExtent.MinX = 0;
        MapExtent.MinY = 0;
        MapExtent.MaxX = 200;
        MapExtent.MaxY = 200;
        TMapCanvas canvas;
        canvas.resize(200, 200);
        canvas.show();
        canvas.RefreshMapView();
        // Renders the current map picture onto a fully transparent image. The alpha of a pixel
        // then tells whether the SVG painted anything there.
        auto render = [&canvas] {
            QSvgRenderer renderer(MapSvg(canvas));
            QImage image(200, 200, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            QPainter p(&image);
            renderer.render(&p, QRectF(0, 0, 200, 200));
            return image;
        };
        QImage image = render();
        QCOMPARE(qAlpha(image.pixel(5, 5)), 0);     // no fill anywhere off the network
        QCOMPARE(qAlpha(image.pixel(100, 150)), 0);
        QVERIFY(qAlpha(image.pixel(100, 100)) > 0);  // the pipe across the middle

        // With a backdrop shown the viewport is filled first.
        QTemporaryDir dir;
        const QString picture = dir.filePath("back.png");
        QImage back(50, 50, QImage::Format_RGB32);
        back.fill(QColor(0, 0, 255));
        QVERIFY(back.save(picture));
        QVERIFY(canvas.LoadBackdrop(picture));
        image = render();
        // This point near the lower left corner is off the network. Only its opacity is checked,
        // not its colour, so the test does not depend on where the blue picture lies.
        QCOMPARE(qAlpha(image.pixel(5, 195)), 255);
    }

    void svgFileIsWholeOrNotThere()
    {
        TMapCanvas canvas;
        canvas.resize(120, 80);
        canvas.show();
        canvas.RefreshMapView();
        QTemporaryDir dir;
        // The parent directories do not exist, so creating the file has to fail. The message must
        // name the full path.
        const QString bad = dir.filePath("no/such/dir/map.svg");
        QString error;
        QVERIFY(!SaveMapSvg(canvas, bad, &error));
        QCOMPARE(error, "Cannot create file " + bad);
        QVERIFY(!QFile::exists(bad));
        const QString good = dir.filePath("map.svg");
        QVERIFY(SaveMapSvg(canvas, good, &error));
        QVERIFY(QSvgRenderer(good).isValid());
    }

    void dataTextListsEveryNodeWithItsValue()
    {
        // The rows come out as junctions, then reservoirs, then tanks. Coordinates are plain
        // decimals without an exponent or trailing zeros, so 10000000 stays written out, and a
        // node without a position shows NO_VALUE itself as a number.
        AddJunction("J1", 1.5f, 2.25f, "60");
        AddJunction("J2", NO_VALUE, NO_VALUE, "12.5");
        AddReservoir("R1", 10000000.0f, -0.125f);
        AddTank("T1", 12.3f, -4.0f, "100");
        NodeViewVariable = 1;  // Elevation, an input property
        const QStringList expected = {
            "Node \tX \tY \tElevation",
            "J1\t1.5\t2.25\t60",
            "J2\t-10000000000\t-10000000000\t12.5",
            "R1\t10000000\t-0.125\t0",  // a reservoir's elevation is its head
            "T1\t12.3\t-4\t100",
        };
        QCOMPARE(MapDataText(), expected);
        // Without a view variable the fourth heading is empty, but the tab before it stays, so the
        // column count does not change.
        NodeViewVariable = 0;
        QCOMPARE(MapDataText().first(), QString("Node \tX \tY \t"));
    }

    void exportDialogShowsJunctionStylesOnlyForDxf()
    {
        TMapExportForm form;
        // A Qt widget counts as visible only when its parents are shown, so the form must be shown
        // before the group is tested.
        form.show();
        QCOMPARE(form.windowTitle(), QString("Map Export"));
        QCOMPARE(form.Kind(), int(mxMapFile));
        QVERIFY(!form.JunctionGroup()->isVisible());
        form.SetKind(mxDxf);
        QVERIFY(form.JunctionGroup()->isVisible());
        QCOMPARE(form.JunctionStyle(), int(djOpenCircles));
        form.SetKind(mxSvg);
        QVERIFY(!form.JunctionGroup()->isVisible());
    }

    void exportCommandAsksForTheFileOfTheKind()
    {
        AddJunction("J1", 20, 100);
        AddJunction("J2", 180, 100);
        AddLink(ocPipe, "P1", "J1", "J2");
        TMapCanvas canvas;
        canvas.resize(200, 200);
        canvas.show();
        canvas.RefreshMapView();
        QTemporaryDir dir;
        struct Case { int kind; const char* filter; const char* extension; } cases[] = {
            {mxMapFile, "Map files (*.MAP)|*.MAP|All files|*.*", "map"},
            {mxSvg, "SVG files (*.SVG)|*.SVG|All files|*.*", "svg"},
            {mxDxf, "DXF files (*.DXF)|*.DXF|All files|*.*", "dxf"},
        };
        for (const Case& c : cases) {
            QCOMPARE(MapExportFilter(c.kind), QString(c.filter));
            QCOMPARE(MapExportExtension(c.kind), QString(c.extension));
            const QString name = dir.filePath(QString("out.") + c.extension);
            // ExportMap first runs this action on the options dialog, where it picks the kind, and
            // then takes the file name queued below. Capturing c by reference is fine because the
            // action runs within the same pass of the loop.
            dialogs.DialogActions.push_back([&c](QObject* d) {
                auto* form = qobject_cast<TMapExportForm*>(d);
                form->SetKind(c.kind);
                form->SetJunctionStyle(djFilledCircles);
                return 1;
            });
            dialogs.FileAnswers.push_back({name, false, 1});
            QVERIFY(ExportMap(canvas, dir.path()));
            QCOMPARE(dialogs.FileTitles.last(), QString("Save Map As"));
            QFile file(name);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            if (c.kind == mxMapFile) QVERIFY(bytes.contains("[COORDINATES]") && bytes.contains("[BACKDROP]"));
            if (c.kind == mxSvg) QVERIFY(QSvgRenderer(bytes).isValid());
            if (c.kind == mxDxf) {
                const TDxfFile f = ParseDxf(bytes.toStdString());
                QVERIFY(f.Error.empty());
                // There is one outline for each of the two junctions.
                QCOMPARE(int(f.OnLayer("Junctions", "POLYLINE").size()), 2);  // filled circles
            }
        }
        // Cancelling the save dialog writes nothing; so does cancelling the
        // dialog itself.
        const QString untouched = dir.filePath("cancelled.dxf");
        // The options dialog is accepted, but no file answer is queued, as the loop used up its
        // three. The save dialog then counts as cancelled.
        dialogs.DialogActions.push_back([](QObject*) { return 1; });
        QVERIFY(!ExportMap(canvas, dir.path()));
        dialogs.DialogActions.push_back([](QObject*) { return 0; });
        dialogs.FileAnswers.push_back({untouched, false, 1});
        QVERIFY(!ExportMap(canvas, dir.path()));
        QVERIFY(!QFile::exists(untouched));
        // A file that cannot be created is reported by name.
        const QString bad = dir.filePath("missing/out.map");
        // The cancelled options dialog never reached the save dialog, so its file answer is still
        // queued. Left there, it would be taken in place of the bad name.
        dialogs.DialogActions.clear();
        dialogs.FileAnswers.clear();
        dialogs.DialogActions.push_back([](QObject*) { return 1; });
        dialogs.FileAnswers.push_back({bad, false, 1});
        QVERIFY(!ExportMap(canvas, dir.path()));
        QCOMPARE(dialogs.LastText(), "Cannot create file " + bad);
    }
};

QTEST_MAIN(MapExportTest)
#include "map_export_test.moc"
