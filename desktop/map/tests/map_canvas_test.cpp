// The map canvas driven with the mouse: pan, zoom in and out, backdrop
// alignment, coordinates and zoom texts, legend panels and backdrop
// commands. The canvas is 200 x 200 over world 0..200 (Scale 1).
#include "map_test_support.h"

#include "Dlegend.h"
#include "Udialogs.h"
#include "Uglobals.h"
#include "Umapcanvas.h"
#include "Umaptools.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Drives a shown canvas with mouse, wheel and key events and checks three things: the view it
// computes, the picture it keeps in Map.MapBitmap and, through grab, what is on the screen.
// Overlays such as the zoom box and the selection belong to the screen only, so several tests
// compare the two images. Every test starts from the network and extent built in init, where pixel
// y is 200 minus world y. Mouse moves are built by hand here and in the tests, so that they carry
// the held left button, and are sent between press and release.
void Drag(QWidget* w, QPoint from, QPoint to)
{
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), w->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);
}

}  // namespace

class MapCanvasTest : public QObject {
    Q_OBJECT

    TScriptedDialogs dialogs;
    // Made anew for each test, so tool, zoom and legend places do not carry over.
    std::unique_ptr<TMapCanvas> canvas;

private slots:
    // The global extent, colours and network are set before the canvas is made and refreshed.
    // Junction A at world (50, 150) lands on pixel (50, 50), B on (150, 50), and the pipe runs
    // level between them.
    void init()
    {
        UseGermanLocale();
        NewMapProject();
        dialogs = TScriptedDialogs();
        SetDialogs(&dialogs);
        MapExtent.MinX = MapExtent.MinY = 0;
        MapExtent.MaxX = MapExtent.MaxY = 200;
        DisplaySettings.BackgroundIndex = 1;
        AddJunction("A", 50, 150);
        AddJunction("B", 150, 150);
        AddLink(ocPipe, "P", "A", "B");
        canvas = std::make_unique<TMapCanvas>();
        canvas->resize(200, 200);
        canvas->show();
        canvas->RefreshMapView();
    }
    // The canvas goes first, while the scripted dialogs are still installed.
    void cleanup()
    {
        canvas.reset();
        SetDialogs(nullptr);
    }

    void refreshFitsTheExtentAndDrawsTheNetwork()
    {
        QCOMPARE(double(canvas->Map.Scale), 1.0);
        QVERIFY(IsColor(canvas->Map.MapBitmap, 50, 50, 0x000000));
        QVERIFY(IsColor(canvas->Map.MapBitmap, 100, 50, 0x000000));
        // A changed extent is fitted on the next refresh.
        MapExtent.MaxX = MapExtent.MaxY = 400;
        canvas->RefreshMapView();
        // 200 pixels over 400 world units give 0.5. Node A then sits at 50 * 0.5 = 25 across and
        // (400 - 150) * 0.5 = 125 down.
        QCOMPARE(double(canvas->Map.Scale), 0.5);
        QCOMPARE(canvas->Map.NodePixel(ocJunction, 0), QPoint(25, 125));
    }

    void selectedObjectIsShownInvertedUnderItsSquare()
    {
        const QImage& picture = canvas->Map.MapBitmap;
        // The screen is converted to the format of the picture, so that the two can be compared
        // pixel by pixel.
        auto shown = [&] { return canvas->grab().toImage().convertToFormat(picture.format()); };
        auto inverted = [&](const QImage& screen, int x, int y) {
            // Compares the colour bits only; the mask leaves out the alpha byte.
            return (screen.pixel(x, y) & 0xFFFFFF) == (~picture.pixel(x, y) & 0xFFFFFF);
        };
        // Node A at pixel (50, 50): half-size max(5, NodeRadius + 1).
        const int h = std::max(5, DisplaySettings.NodeRadius + 1);
        canvas->SelectObject(ocJunction, 0);
        // Right and bottom of a TRect lie just outside it, hence the + 1. With h = 5 the square
        // covers pixels 45 to 55 and the rectangle ends at 56, which is why 50 + h is inverted and
        // the next pixel is not.
        QCOMPARE(canvas->HighlightRect(), (TRect{50 - h, 50 - h, 50 + h + 1, 50 + h + 1}));
        QImage screen = shown();
        QVERIFY(inverted(screen, 50 - h, 50 - h));
        QVERIFY(inverted(screen, 50 + h, 50 + h));
        QVERIFY(!inverted(screen, 50 + h + 1, 50));
        // Pipe P from A to B: the square sits at the middle of its segment.
        const int w = std::max(5, DisplaySettings.LinkWidth + 1);
        canvas->SelectObject(ocPipe, 0);
        // The segment runs from (50, 50) to (150, 50), so its middle is (100, 50).
        QCOMPARE(canvas->HighlightRect(), (TRect{100 - w, 50 - w, 100 + w + 1, 50 + w + 1}));
        screen = shown();
        QVERIFY(inverted(screen, 100 - w, 50 - w));
        QVERIFY(!inverted(screen, 50 - h, 50 - h));  // the node's highlight is gone
        canvas->ClearSelection();
        QVERIFY(canvas->HighlightRect().IsEmpty());
        screen = shown();
        QVERIFY(!inverted(screen, 100 - w, 50 - w));
        // An index past the list, or a node without coordinates, shows nothing.
        canvas->SelectObject(ocJunction, 7);
        QVERIFY(canvas->HighlightRect().IsEmpty());
        AddJunction("C", NO_VALUE, NO_VALUE);
        canvas->SelectObject(ocJunction, 2);
        QVERIFY(canvas->HighlightRect().IsEmpty());
    }

    // While the button is held the link is drawn but the node symbols are left out; the release
    // brings the full drawing. The same pixel is therefore white in the middle of the drag and
    // black after it.
    void panDragMovesTheViewAndDrawsOnlyOutlines()
    {
        canvas->SetTool(tag::Pan);
        QTest::mousePress(canvas.get(), Qt::LeftButton, {}, QPoint(100, 100));
        QMouseEvent move(QEvent::MouseMove, QPointF(130, 110), canvas->mapToGlobal(QPointF(130, 110)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        // The drag is 30 to the right and 10 down, so the pipe now runs along pixel row 60 from x
        // 80 to 180.
        QApplication::sendEvent(canvas.get(), &move);
        // During the drag: the link at its new place, no node symbols.
        QVERIFY(IsColor(canvas->Map.MapBitmap, 100, 60, 0x000000));
        QVERIFY(IsColor(canvas->Map.MapBitmap, 80, 57, 0xFFFFFF));  // where the circle will be
        QTest::mouseRelease(canvas.get(), Qt::LeftButton, {}, QPoint(130, 110));
        // The view moves against the mouse in x, to -30. World y points up, so dragging the map
        // down raises the origin to 10.
        QCOMPARE(double(canvas->Map.OriginX), -30.0);
        QCOMPARE(double(canvas->Map.OriginY), 10.0);
        QCOMPARE(canvas->Map.NodePixel(ocJunction, 0), QPoint(80, 60));
        QVERIFY(IsColor(canvas->Map.MapBitmap, 80, 57, 0x000000));  // full redraw
        // Panning by hand keeps its tool after the drag, unlike the alignment of the backdrop.
        QCOMPARE(canvas->ToolTag(), tag::Pan);
    }

    void zoomClickDoublesAboutItAndZoomOutReturns()
    {
        QSignalSpy zoom(canvas.get(), &TMapCanvas::ZoomChanged);
        canvas->SetTool(tag::ZoomIn);
        QTest::mouseClick(canvas.get(), Qt::LeftButton, {}, QPoint(50, 50));
        QCOMPARE(double(canvas->Map.Scale), 2.0);
        // The clicked point moves to the middle of the canvas. Node A was under the click, so it
        // shows up at (100, 100).
        QCOMPARE(canvas->Map.NodePixel(ocJunction, 0), QPoint(100, 100));
        QCOMPARE(zoom.last().at(0).toString(), QString("200%"));
        QCOMPARE(ZoomPercent, 200);
        canvas->SetTool(tag::ZoomOut);
        // Created after SetTool, so that it counts only the change the canvas makes by itself when
        // zooming out is no longer possible.
        QSignalSpy tool(canvas.get(), &TMapCanvas::ToolChanged);
        QTest::mouseClick(canvas.get(), Qt::LeftButton, {}, QPoint(100, 100));
        QCOMPARE(double(canvas->Map.Scale), 1.0);
        QCOMPARE(zoom.last().at(0).toString(), QString("100%"));
        // At full extent "Zoom Out" is disabled: back to "Select Object".
        QCOMPARE(canvas->ToolTag(), tag::Select);
        QCOMPARE(tool.size(), 1);
        // Choosing the tool at full extent has no lasting effect either.
        canvas->SetTool(tag::ZoomOut);
        QCOMPARE(canvas->ToolTag(), tag::Select);
    }

    void zoomBoxDrawsADottedOverlayAndZoomsToIt()
    {
        canvas->SetTool(tag::ZoomIn);
        QTest::mousePress(canvas.get(), Qt::LeftButton, {}, QPoint(40, 40));
        QMouseEvent move(QEvent::MouseMove, QPointF(90, 90), canvas->mapToGlobal(QPointF(90, 90)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas.get(), &move);
        const QImage shown = canvas->grab().toImage();
        // A strip one pixel wide along the left side of the box, kept five pixels away from its
        // corners so that the other sides cannot add to the count. Dots on at least 8 of its 40
        // pixels are enough.
        const TRect leftEdge{40, 45, 41, 85};
        QVERIFY(CountOther(shown, leftEdge, 0xFFFFFF) >= 8);               // dotted on the screen
        QCOMPARE(CountOther(canvas->Map.MapBitmap, leftEdge, 0xFFFFFF), 0);  // not in the picture
        QTest::mouseRelease(canvas.get(), Qt::LeftButton, {}, QPoint(90, 90));
        QCOMPARE(double(canvas->Map.Scale), 4.0);  // 200 / 50
        // The left side of the box was at pixel 40, which is world 40. The lower side at pixel 90
        // is world 200 - 90 = 110 and becomes the new origin in y.
        QCOMPARE(double(canvas->Map.OriginX), 40.0);
        QCOMPARE(double(canvas->Map.OriginY), 110.0);
    }

    void zoomInStopsAtTheDepthLimit()
    {
        // Zooms the map directly, past the canvas, and each of the ten steps must succeed.
        // ViewChanged then lets the canvas catch up with the new depth.
        for (int i = 0; i < 10; ++i) QVERIFY(canvas->Map.ZoomIn(TRect{100, 100, 100, 100}));
        canvas->ViewChanged();
        QVERIFY(!canvas->CanZoomIn());
        canvas->SetTool(tag::ZoomIn);
        QCOMPARE(canvas->ToolTag(), tag::Select);
        // Resets the depth as well as the view, so that zooming in is possible again.
        canvas->FullExtent();
        QCOMPARE(canvas->Map.ZoomDepth, 0);
        QCOMPARE(ZoomPercent, 100);
    }

    void mouseMoveShowsWorldCoordinates()
    {
        QSignalSpy xy(canvas.get(), &TMapCanvas::CoordinatesChanged);
        QMouseEvent move(QEvent::MouseMove, QPointF(50, 20), canvas->mapToGlobal(QPointF(50, 20)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(canvas.get(), &move);
        QCOMPARE(xy.size(), 1);
        // Pixel row 20 is world 200 - 20 = 180. The text keeps the decimal point although the
        // locale is German.
        QCOMPARE(xy.last().at(0).toString(), QString("  X,Y: 50.00, 180.00"));
        MapExtent.CoordDecimals = 4;
        QCOMPARE(canvas->CoordinatesText(QPoint(1, 2)), QString("  X,Y: 1.0000, 198.0000"));
    }

    // Unlike a click with the zoom tool, the wheel leaves the point under the cursor where it is.
    // Node A lies under the cursor and must stay at (50, 50) both ways.
    void wheelZoomsAboutTheCursor()
    {
        const QPoint at(50, 50);
        // An angle delta of 120 is one notch of an ordinary mouse wheel; the sign gives the
        // direction.
        QWheelEvent up(QPointF(at), canvas->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, 120), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas.get(), &up);
        QCOMPARE(double(canvas->Map.Scale), 2.0);
        QCOMPARE(canvas->Map.NodePixel(ocJunction, 0), at);
        QWheelEvent down(QPointF(at), canvas->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, -120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas.get(), &down);
        QCOMPARE(double(canvas->Map.Scale), 1.0);
        QCOMPARE(canvas->Map.NodePixel(ocJunction, 0), at);
    }

    // Keys the canvas handles itself must not be reported: the count stays 0 after two arrows and
    // becomes 1 with the letter.
    void arrowKeysPanAndOtherKeysGoOn()
    {
        QSignalSpy unused(canvas.get(), &TMapCanvas::UnusedKey);
        QTest::keyClick(canvas.get(), Qt::Key_Left);
        QCOMPARE(double(canvas->Map.OriginX), -20.0);  // a tenth of the view further west
        QTest::keyClick(canvas.get(), Qt::Key_Up);
        QCOMPARE(double(canvas->Map.OriginY), 20.0);   // the view looks further north
        QCOMPARE(unused.size(), 0);
        QTest::keyClick(canvas.get(), Qt::Key_A);
        QCOMPARE(unused.size(), 1);
    }

    void alignmentKeepsTheBackdropOnScreenAndShiftsIt()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("b.png");
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(file));
        QVERIFY(canvas->LoadBackdrop(file));
        // Cleared after the load, so that the check below cannot pass on a change made before the
        // alignment.
        ProjectModified = false;
        canvas->AlignBackdrop();
        // Alignment borrows the pan tool for a single drag; the release goes back to selecting,
        // with one signal for it.
        QCOMPARE(canvas->ToolTag(), tag::Pan);
        QSignalSpy tool(canvas.get(), &TMapCanvas::ToolChanged);
        Drag(canvas.get(), QPoint(100, 100), QPoint(120, 90));
        // The view's origin moved by (-20, -10) world units; the backdrop
        // moved with it, so that it stays where it was on the screen.
        QCOMPARE(double(MapBackdrop.ShiftX), -20.0);
        // The shift counts downwards while world y counts upwards, so an origin 10 lower gives a
        // shift of +10.
        QCOMPARE(double(MapBackdrop.ShiftY), 10.0);
        QVERIFY(ProjectModified);
        QCOMPARE(canvas->ToolTag(), tag::Select);
        QCOMPARE(tool.size(), 1);
        // Two pixels next to opposite corners show that the picture still covers the whole view
        // after the drag.
        QVERIFY(IsColor(canvas->Map.MapBitmap, 2, 2, 0x0000FF));
        QVERIFY(IsColor(canvas->Map.MapBitmap, 197, 197, 0x0000FF));
    }

    void backdropFilesThatFailAreReportedAndForgotten()
    {
        QTemporaryDir dir;
        const QString missing = dir.filePath("missing.png");
        ProjectModified = false;
        // A failed load reports an error, forgets the file name and hides the backdrop. That
        // changes the project, so it is marked as modified even though nothing was loaded.
        QVERIFY(!canvas->LoadBackdrop(missing));
        QCOMPARE(dialogs.LastText(), "Could not find backdrop file " + missing);
        QCOMPARE(dialogs.Messages.back().Kind, TMsgKind::Error);
        QVERIFY(MapBackdrop.ImageFile.isEmpty());
        QVERIFY(!MapBackdrop.Shown);
        QVERIFY(ProjectModified);
        const QString bad = dir.filePath("bad.png");
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
        f.close();
        QVERIFY(!canvas->LoadBackdrop(bad));
        // The file exists this time, so the message has to differ from the one for a missing file.
        QCOMPARE(dialogs.LastText(), "Could not read backdrop file " + bad);
        QVERIFY(MapBackdrop.ImageFile.isEmpty());
        // A good one is shown with zero shifts; unloading resets it.
        const QString good = dir.filePath("good.png");
        QImage picture(2, 2, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QVERIFY(picture.save(good));
        // A shift left from an earlier picture; the load has to reset it, or the new one would be
        // drawn out of place.
        MapBackdrop.ShiftX = 7;
        QVERIFY(canvas->LoadBackdrop(good));
        QCOMPARE(double(MapBackdrop.ShiftX), 0.0);
        QVERIFY(MapBackdrop.Shown);
        QVERIFY(IsColor(canvas->Map.MapBitmap, 10, 10, 0xFF0000));
        canvas->ShowBackdrop(false);
        // Hiding brings back the white background at once, without a separate refresh by the
        // caller.
        QVERIFY(IsColor(canvas->Map.MapBitmap, 10, 10, 0xFFFFFF));
        canvas->UnloadBackdrop();
        QVERIFY(MapBackdrop.ImageFile.isEmpty());
    }

    void legendPanelsFollowTheVariablesAndTheMenu()
    {
        QWidget* node = canvas->LegendPanel(TMapCanvas::lkNode);
        QWidget* link = canvas->LegendPanel(TMapCanvas::lkLink);
        QWidget* time = canvas->LegendPanel(TMapCanvas::lkTime);
        QVERIFY(node->isHidden() && link->isHidden() && time->isHidden());  // "No View"
        NodeViewVariable = 1;
        LinkViewVariable = 2;
        canvas->resize(300, 400);
        canvas->RefreshMapView();
        QVERIFY(!node->isHidden() && !link->isHidden());
        QCOMPARE(node->pos(), QPoint(0, 0));
        // The link legend follows the height of the node legend, with one free pixel between them.
        QCOMPARE(link->pos(), QPoint(0, node->height() + 1));
        QVERIFY(time->isHidden());
        canvas->SetTimeCaption("Time 2:00 Hrs");
        QVERIFY(!time->isHidden());
        // QRect::right is the last column inside the rectangle, so 299 touches the edge of a
        // canvas 300 wide.
        QCOMPARE(time->geometry().right(), 299);  // at the right edge
        // Below the node legend at any height until it is moved; kept
        // inside the client area when the window shrinks.
        canvas->resize(300, 600);
        QCOMPARE(link->pos(), QPoint(0, node->height() + 1));
        canvas->resize(300, 150);
        QVERIFY(link->geometry().bottom() < 150);
        // Places are fractions of the client area. At 300 by 400 the pair (0.5, 0.1) gives (150,
        // 40), whatever the size was when the place was set.
        canvas->SetLegendPlace(TMapCanvas::lkLink, QPointF(0.5, 0.1));
        canvas->resize(300, 400);
        QCOMPARE(link->pos(), QPoint(150, 40));
        QCOMPARE(QColor(time->grab().toImage().pixel(1, 1)), QColor(Qt::black));
        canvas->ShowLegend(TMapCanvas::lkNode, false);
        QVERIFY(node->isHidden());
        // An active query hides the legend even though its variable is still chosen. The flag is
        // global, so it is put back for the code that follows.
        QueryActive = true;
        canvas->RefreshMapView();
        QVERIFY(link->isHidden());
        QueryActive = false;
        // A double click hides a legend as its menu item does.
        QSignalSpy changed(canvas.get(), &TMapCanvas::LegendsChanged);
        // Brings the link legend back after the query, since the double click needs a visible
        // panel.
        canvas->RefreshMapView();
        QTest::mouseDClick(link, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!canvas->LegendShown(TMapCanvas::lkLink));
        QVERIFY(link->isHidden());
        QCOMPARE(changed.size(), 1);
    }

    void colourPresetRedrawsTheCanvasOnBlack()
    {
        QVERIFY(IsColor(canvas->Map.MapBitmap, 5, 5, 0xFFFFFF));
        {
            TMapCanvas other;  // made and gone: the shown canvas still takes the preset
        }
        // The call names no canvas, so the shown one has to pick up the change by itself.
        ApplyProjectColorScheme();
        QVERIFY(IsColor(canvas->Map.MapBitmap, 5, 5, 0x000000));
        // The map draws from its own options, so the preset must reach these as well as the global
        // settings.
        QCOMPARE(canvas->Map.Options.BackgroundIndex, 4);
        QVERIFY(IsColor(canvas->Map.MapBitmap, 100, 50, 0x808080));  // the plain pipe
    }

    void rightClickOnTheMapOpensTheMapMenu()
    {
        NodeViewVariable = 1;
        canvas->RefreshMapView();
        // Clicks away from the legend in the upper left corner, because a right click there opens
        // the editor and not this menu.
        QTest::mouseClick(canvas.get(), Qt::RightButton, {}, QPoint(150, 150));
        auto* menu = canvas->findChild<QMenu*>("MapMenu");
        QVERIFY(menu);
        // Waits for the menu with a time limit, since it need not be visible as soon as the click
        // returns.
        QTRY_VERIFY(menu->isVisible());
        QStringList texts;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) texts << a->text();
        QCOMPARE(texts, (QStringList{"Node Legend", "Link Legend", "Time Legend", "Backdrop", "Options"}));
        // This list includes separators, unlike the texts above, so the numbers below hold only
        // while the first four entries have none between them.
        const QList<QAction*> items = menu->actions();
        QVERIFY(items[0]->isEnabled() && items[0]->isChecked());
        QVERIFY(!items[1]->isEnabled());  // no link variable
        QVERIFY(!items[2]->isEnabled());  // no results
        QVERIFY(!items[3]->isEnabled());  // no backdrop file
        items[0]->trigger();
        QVERIFY(!canvas->LegendShown(TMapCanvas::lkNode));
        QVERIFY(canvas->LegendPanel(TMapCanvas::lkNode)->isHidden());
        menu->hide();
    }

    void rightClickOnTheLegendEditsIt()
    {
        NodeViewVariable = 1;
        NodeVarUnits[1].Decimals = 2;
        // Sorts the nodes into classes by the current breaks, so that the change made by the
        // editor can be seen afterwards.
        RefreshNodeClasses();
        canvas->RefreshMapView();
        dialogs.DialogActions.push_back([](QObject* d) {
            auto* form = qobject_cast<TLegendForm*>(d);
            if (!form) return 0;
            form->Edit(1)->setText("-1");
            // setText does not emit this signal, so it is sent by hand to make the change look
            // typed.
            form->Edit(1)->textEdited("-1");
            form->OKButton()->click();
            return form->result();
        });
        ProjectModified = false;
        QTest::mouseClick(canvas->LegendPanel(TMapCanvas::lkNode), Qt::RightButton, {}, QPoint(5, 5));
        QCOMPARE(dialogs.DialogNames, QStringList{"Legend Editor"});
        QCOMPARE(NodeScales[1].Breaks[0], -1.0f);
        // Junction A has elevation 0. It lay below the old first break of 25, in class 0, and now
        // passes -1 but not the second break, which makes class 1.
        QCOMPARE(ProjectNet.NodeAt(ocJunction, 0)->ColorClass, 1);  // elevation 0 >= -1
        QVERIFY(ProjectModified);
        // Puts the global units back to their defaults, so that the two decimals do not leak into
        // other tests.
        NodeVarUnits[1] = TVariableUnits();
    }
};

QTEST_MAIN(MapCanvasTest)
#include "map_canvas_test.moc"
