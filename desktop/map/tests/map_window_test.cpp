// The map inside the main window: the "&View" commands (tools, full extent,
// legends, legend editing, backdrop), the status bar texts, closing the map,
// and the screenshots of the map and its dialogs.
#include "main_test_support.h"

#include "Dlegend.h"
#include "Fmap.h"
#include "Ucmdline.h"
#include "Uglobals.h"
#include "Umap.h"
#include "Umapcanvas.h"
#include "Umaptools.h"
#include "Uscreenshot.h"

#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QtTest>

namespace {

// Drives the main window through its commands and compares the map, the actions and the status bar
// with what a user would see. Tests that need a running window start it through TMainFixture, call
// Execute, and call UpdateCommands where the enabled state or text of an action has to catch up.
// Answers for file and other dialogs are queued in the fixture's Script before the command that
// asks for them. Status texts are searched over all labels of the bar by exact match, so a test
// need not know which label holds them. The screenshot test goes through the command line instead.
bool StatusShows(TMainForm& form, const QString& text)
{
    for (const QLabel* label : form.statusBar()->findChildren<QLabel*>())
        if (label->text() == text) return true;
    return false;
}

}  // namespace

class MapWindowTest : public QObject {
    Q_OBJECT

private slots:
    void zoomToolsFullExtentAndTheStatusBar()
    {
        TMainFixture f;
        TMainForm& form = f.Start(f.CopyExample("town.inp"));
        TMapForm* map = form.MapForm();
        QVERIFY(map);
        form.UpdateCommands();
        QVERIFY(!form.Action(TCommand::ZoomOut)->isEnabled());  // at full extent
        // The command only picks the tool; the zoom itself comes with the click on the canvas
        // below, which takes the depth from 0 to 1 and the status text to 200%.
        QVERIFY(form.Execute(TCommand::ZoomIn));
        QCOMPARE(map->Tool(), TMapTool::ZoomIn);
        TMapCanvas* canvas = map->Canvas();
        QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->rect().center());
        QCOMPARE(map->Map().ZoomDepth, 1);
        QVERIFY(StatusShows(form, "200%"));
        form.UpdateCommands();
        QVERIFY(form.Action(TCommand::ZoomOut)->isEnabled());
        // A move without any button pressed, sent straight to the canvas, so the status bar is
        // already up to date when sendEvent returns. The same point (10, 10) gives the expected
        // text.
        QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), canvas->mapToGlobal(QPointF(10, 10)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
        QVERIFY(StatusShows(form, canvas->CoordinatesText(QPoint(10, 10))));
        QVERIFY(canvas->CoordinatesText(QPoint(10, 10)).startsWith("  X,Y: "));
        // Besides resetting the depth, this command leaves the zoom tool and goes back to Select,
        // which the checks below confirm on both the map and the action.
        QVERIFY(form.Execute(TCommand::FullExtent));
        QCOMPARE(map->Map().ZoomDepth, 0);
        QVERIFY(StatusShows(form, "100%"));
        QCOMPARE(map->Tool(), TMapTool::Select);
        QVERIFY(form.Action(TCommand::SelectObject)->isChecked());
        // "Zoom Out" at full extent stays disabled; a zoom tool that its limit
        // refuses hands back to "Select Object".
        QVERIFY(!form.Execute(TCommand::ZoomOut));
        QVERIFY(form.Execute(TCommand::Pan));
        QVERIFY(form.Action(TCommand::Pan)->isChecked());
    }

    void legendCommandsShowHideAndEdit()
    {
        TMainFixture f;
        TMainForm& form = f.Start(f.CopyExample("town.inp"));
        TMapForm* map = form.MapForm();
        form.UpdateCommands();
        QVERIFY(!form.Action(TCommand::LegendNode)->isEnabled());  // "No View"
        // A legend needs a view variable: the command was disabled before this call and has to be
        // enabled and checked after it, with the panel visible.
        map->SetViewVariables(1, 1, 0);
        form.UpdateCommands();
        QVERIFY(form.Action(TCommand::LegendNode)->isEnabled());
        QVERIFY(form.Action(TCommand::LegendNode)->isChecked());
        QWidget* panel = map->Canvas()->LegendPanel(TMapCanvas::lkNode);
        QVERIFY(!panel->isHidden());
        // The same command works as a toggle: the first call hides the panel and clears the check
        // mark, the second shows the panel again.
        QVERIFY(form.Execute(TCommand::LegendNode));
        QVERIFY(panel->isHidden());
        QVERIFY(!form.Action(TCommand::LegendNode)->isChecked());
        QVERIFY(form.Execute(TCommand::LegendNode));
        QVERIFY(!panel->isHidden());
        // "Modify" > "Node" runs the Legend Editor on the elevation legend.
        f.Script.DialogActions.push_back([](QObject* d) {
            auto* editor = qobject_cast<TLegendForm*>(d);
            if (!editor) return 0;
            editor->BtnReverseClick();
            editor->BtnOKClick();
            return editor->result();
        });
        // Cleared first, so that the check at the end proves the legend edit itself marked the
        // project as modified.
        ProjectModified = false;
        QVERIFY(form.Execute(TCommand::LegendModifyNode));
        QCOMPARE(f.Script.DialogNames.last(), QString("Legend Editor"));
        // Reversing five classes puts the last default colour, index 4, into class 0.
        QCOMPARE(NodeClassColors[0], DefaultClassColors[4]);
        QVERIFY(ProjectModified);
    }

    void backdropCommands()
    {
        TMainFixture f;
        TMainForm& form = f.Start(f.CopyExample("town.inp"));
        TMapForm* map = form.MapForm();
        // No file is ever created at this path. The failed load has to report it and leave
        // ImageFile empty, which in turn keeps the unload command disabled.
        const QString missing = f.Path("missing.png");
        f.Script.FileAnswers.push_back(f.Answer(missing));
        QVERIFY(form.Execute(TCommand::BackdropLoad));
        QCOMPARE(f.Script.FileTitles.last(), QString("Open a Backdrop Map"));
        QCOMPARE(f.Script.LastText(), "Could not find backdrop file " + missing);
        QVERIFY(MapBackdrop.ImageFile.isEmpty());
        form.UpdateCommands();
        QVERIFY(!form.Action(TCommand::BackdropUnload)->isEnabled());

        const QString good = f.Path("plan.png");
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(good));
        f.Script.FileAnswers.push_back(f.Answer(good));
        QVERIFY(form.Execute(TCommand::BackdropLoad));
        QCOMPARE(MapBackdrop.ImageFile, good);
        QVERIFY(MapBackdrop.Shown);
        form.UpdateCommands();
        // The text names what the next call will do, so it reads Hide while the backdrop is shown.
        QCOMPARE(form.Action(TCommand::BackdropShow)->text(), QString("&Hide"));
        QVERIFY(form.Execute(TCommand::BackdropShow));
        QVERIFY(!MapBackdrop.Shown);
        // Run while the backdrop is hidden on purpose: aligning has to bring it back into view and
        // switch to the Pan tool.
        QVERIFY(form.Execute(TCommand::BackdropAlign));
        QVERIFY(MapBackdrop.Shown);
        QCOMPARE(map->Tool(), TMapTool::Pan);
        QVERIFY(form.Action(TCommand::Pan)->isChecked());
        QVERIFY(form.Execute(TCommand::BackdropUnload));
        QVERIFY(MapBackdrop.ImageFile.isEmpty());
    }

    void closingTheMapMinimisesIt()
    {
        TMainFixture f;
        TMainForm& form = f.Start();
        QMdiSubWindow* window = nullptr;
        // The MDI area lists the frames round the forms, so the frame of the map is found by the
        // widget it holds.
        for (QMdiSubWindow* w : form.MdiArea()->subWindowList())
            if (w->widget() == form.MapForm()) window = w;
        QVERIFY(window);
        // Closing must not destroy the map: the window and its form are still used by the checks
        // that follow.
        window->close();
        QVERIFY(window->isMinimized());
        QVERIFY(form.MapForm()->minimumSize() == QSize(100, 100));
    }

    void screenshotsOfTheMapAndItsDialogs()
    {
        // Start is not called here; the fixture only provides the paths and the copy of the
        // example, and RunScreenshot does the rest.
        TMainFixture f;
        const QString town = f.CopyExample("town.inp");
        // A default QSize is invalid and means that the picture size is not checked for that case.
        struct Case { QStringList args; QSize size; } cases[] = {
            {{"--window", "map", "--size", "640x480", "--node-view", "Elevation", "--link-view", "Length"},
             QSize(640, 480)},
            {{"--window", "legend-editor", "--node-view", "Elevation"}, QSize()},
            {{"--window", "color-ramp"}, QSize()}};
        for (const Case& c : cases) {
            // The second argument is the window name, so the first case writes map.png, which is
            // read again after the loop.
            const QString out = f.Path(c.args[1] + ".png");
            QStringList args = QStringList{"--screenshot", out} + c.args;
            args << town;
            const TCommandLine line = ParseCommandLine(args);
            QVERIFY2(line.Error.isEmpty(), qPrintable(line.Error));
            QCOMPARE(RunScreenshot(line), 0);
            const QImage image(out);
            QVERIFY(!image.isNull());
            if (c.size.isValid()) QCOMPARE(image.size(), c.size);
        }
        // The map picture holds the network in its elevation colours on black.
        const QImage map(f.Path("map.png"));
        int coloured = 0;
        for (int y = 0; y < map.height(); y += 2)
            for (int x = 0; x < map.width(); x += 2) {
                const QColor c = map.pixelColor(x, y);
                // Black, white and grey have saturation 0 and are not counted, so only strong,
                // bright colours pass. Every second pixel in both directions is sampled: 320 x 240
                // = 76800 samples for a 640 x 480 picture, of which more than 20 must be coloured.
                if (c.saturation() > 200 && c.value() > 200) ++coloured;
            }
        QVERIFY(coloured > 20);
    }
};

QTEST_MAIN(MapWindowTest)
#include "map_window_test.moc"
