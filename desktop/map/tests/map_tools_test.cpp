// The map's editing tools driven with the mouse and the keys on a bare
// canvas: hit testing, drawing links, dragging nodes and labels, vertices,
// regions, the blinking highlight and the fly-over hint. The canvas is
// 200 x 200 over world 0..200 at Scale 1 (pixel x = world x, pixel y =
// 200 - world y); the model side of the edits is the test's own hooks.
#include "map_test_support.h"

#include "Udialogs.h"
#include "Uglobals.h"
#include "Uinifile.h"
#include "Umapcanvas.h"
#include "Umapedit.h"
#include "Umaptools.h"

#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <climits>

namespace {

// A move with the left button held, at a time `delay` ms after the last
// test event (the drag delay is measured on the events' time stamps).
void MoveHeld(QWidget* w, QPoint to, int delay, Qt::KeyboardModifiers modifiers = {})
{
    QTest::lastMouseTimestamp += delay;
    QMouseEvent move(QEvent::MouseMove, QPointF(to), w->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, modifiers);
    move.setTimestamp(QTest::lastMouseTimestamp);
    QApplication::sendEvent(w, &move);
}

void Click(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseClick(w, button, {}, at);
}

}  // namespace

class MapToolsTest : public QObject {
    Q_OBJECT

    TScriptedDialogs dialogs;
    std::unique_ptr<TMapCanvas> canvas;

    struct TAddedLink {
        int Kind;
        TNode* From;
        TNode* To;
        std::vector<QPoint> Points;
    };
    std::vector<TAddedLink> addedLinks;
    std::vector<std::pair<int, int>> moved;

    void MakeCanvas()
    {
        canvas = std::make_unique<TMapCanvas>();
        canvas->resize(200, 200);
        canvas->show();
        canvas->RefreshMapView();
        canvas->BlinkTimer()->stop();
        canvas->FlyoverTimer()->stop();
        addedLinks.clear();
        moved.clear();
        canvas->EditHooks.AddLink = [this](int kind, TNode* from, TNode* to, const std::vector<QPoint>& points) {
            addedLinks.push_back({kind, from, to, points});
            return 0;
        };
        canvas->EditHooks.NodeMoved = [this](int kind, int index) { moved.emplace_back(kind, index); };
    }

private slots:
    void init()
    {
        UseGermanLocale();
        NewMapProject();
        dialogs = TScriptedDialogs();
        SetDialogs(&dialogs);
        Preferences.Blinking = true;
        Preferences.FlyOvers = true;
        MapExtent.MinX = MapExtent.MinY = 0;
        MapExtent.MaxX = MapExtent.MaxY = 200;
        DisplaySettings.BackgroundIndex = 1;
        AddJunction("A", 50, 150);   // pixel (50, 50)
        AddJunction("B", 150, 150);  // pixel (150, 50)
        AddJunction("C", 100, 60);   // pixel (100, 140)
        AddLink(ocPipe, "P", "A", "B");
        MakeCanvas();
    }
    void cleanup()
    {
        canvas.reset();
        SetDialogs(nullptr);
    }

    void segmentHitMeasuresAcrossTheMainDirectionWithoutOverflow()
    {
        struct Case {
            QPoint a, b, p;
            bool hit;
        } cases[] = {
            // Mostly horizontal: the vertical distance counts.
            {{0, 0}, {100, 0}, {50, 5}, true},
            {{0, 0}, {100, 0}, {50, 6}, false},
            {{0, 0}, {100, 0}, {50, -5}, true},
            {{0, 0}, {100, 0}, {-1, 0}, false},   // behind the start
            {{0, 0}, {100, 0}, {101, 0}, false},  // past the end
            {{100, 0}, {0, 0}, {0, 0}, true},
            {{0, 0}, {100, 10}, {50, 10}, true},   // 5 below the line at x = 50
            {{0, 0}, {100, 10}, {50, 11}, false},
            // Mostly vertical: the horizontal distance.
            {{0, 0}, {0, 100}, {5, 50}, true},
            {{0, 0}, {0, 100}, {6, 50}, false},
            {{0, 100}, {0, 0}, {-5, 0}, true},
            {{3, 3}, {3, 3}, {3, 3}, false},  // zero length
            // 65536 x 65536 wraps to 0 in 32 bits and would be a hit there.
            {{0, 0}, {65536, 0}, {100, 65536}, false},
            // Ends beyond the integers' comfortable range are clamped.
            {{-2000000000, 0}, {2000000000, 0}, {0, 3}, true},
            {{-2000000000, 0}, {2000000000, 0}, {0, 7}, false},
            {{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {0, 0}, true},
        };
        for (const Case& c : cases)
            QVERIFY2(SegmentHit(c.a, c.b, c.p, 5) == c.hit,
                     qPrintable(QString("A(%1,%2) B(%3,%4) P(%5,%6)")
                                    .arg(c.a.x()).arg(c.a.y()).arg(c.b.x()).arg(c.b.y()).arg(c.p.x()).arg(c.p.y())));
    }

    void nodesAreHitWithinNodeRadiusAndLinksWithinFivePixels()
    {
        struct Case {
            QPoint p;
            int kind;
            QString id;
        } cases[] = {
            {{100, 140}, ocJunction, "C"}, {{104, 140}, ocJunction, "C"}, {{96, 136}, ocJunction, "C"},
            {{105, 140}, -1, ""},          {{100, 145}, -1, ""},
            {{100, 55}, ocPipe, "P"},       {{100, 45}, ocPipe, "P"},
            {{100, 56}, -1, ""},            {{100, 44}, -1, ""},
            {{50, 50}, ocJunction, "A"},  // the node before the pipe that ends there
        };
        for (const Case& c : cases) {
            const bool hit = canvas->HitTest(c.p.x(), c.p.y());
            QCOMPARE(hit, c.kind >= 0);
            QCOMPARE(canvas->HitKind, c.kind);
            if (hit) QCOMPARE(ProjectNet.IdAt(c.kind, canvas->HitIndex), c.id);
        }
        // A larger node radius widens the node's square.
        DisplaySettings.NodeRadius = 6;
        canvas->RefreshMapView();
        QVERIFY(canvas->HitTest(106, 140));
        QVERIFY(!canvas->HitTest(107, 140));
    }

    void tanksComeBeforeReservoirsJunctionsLabelsAndLinks()
    {
        AddJunction("J2", 100, 100);
        AddReservoir("R", 100, 100);
        AddTank("T", 100, 100);
        AddLabel("Over the pipe", 90, 153);  // top-left at pixel (90, 47)
        canvas->RefreshMapView();
        QVERIFY(canvas->HitTest(100, 100));
        QCOMPARE(canvas->HitKind, int(ocTank));
        ProjectNet.DeleteObjectAt(ocTank, 0);
        canvas->RefreshMapView();
        QVERIFY(canvas->HitTest(100, 100));
        QCOMPARE(canvas->HitKind, int(ocReservoir));
        // Nodes only, as the link tool asks: the label and the pipe are
        // passed over.
        QVERIFY(canvas->HitTest(95, 50));
        QCOMPARE(canvas->HitKind, int(ocLabel));
        QVERIFY(!canvas->HitTest(95, 50, true));
        // A large label is hit in the far corner of its bounds, and not
        // beyond them.
        const int big = AddLabel("WWWW", 10, 190);
        ProjectNet.LabelAt(big)->FontPoints = 36;
        const TRect b = canvas->Map.ObjectBounds(ocLabel, big);
        QVERIFY(b.Width() > 60 && b.Height() > 40);
        QVERIFY(canvas->HitTest(b.Right - 1, b.Bottom - 1));
        QCOMPARE(canvas->HitKind, int(ocLabel));
        QCOMPARE(canvas->HitIndex, big);
        QVERIFY(!canvas->HitTest(b.Right, b.Bottom - 1) || canvas->HitKind != ocLabel);
        // Vertex squares: half-size max(5, LinkWidth + 1) - 1, right and
        // bottom edges excluded.
        const QPoint v(100, 100);
        const struct {
            QPoint p;
            bool hit;
        } vertexCases[] = {{{96, 96}, true}, {{103, 103}, true}, {{104, 100}, false},
                           {{95, 100}, false}, {{100, 104}, false}, {{100, 96}, true}};
        for (const auto& c : vertexCases) QCOMPARE(VertexHit(v, c.p, DisplaySettings), c.hit);
    }

    void aPipeDrawnWithThreeClicksBetweenItsEndsHasThreeVerticesInOrder()
    {
        canvas->SetTool(tag::AddPipe);
        Click(canvas.get(), {20, 20});  // misses every node: nothing starts
        QVERIFY(!static_cast<TAddLinkTool*>(canvas->Tool())->Drawing());
        Click(canvas.get(), {51, 49});  // A
        QVERIFY(static_cast<TAddLinkTool*>(canvas->Tool())->Drawing());
        QCOMPARE(canvas->SelectedKind(), int(ocJunction));
        const QPoint clicks[] = {{60, 80}, {80, 120}, {90, 130}};
        for (const QPoint& p : clicks) Click(canvas.get(), p);
        Click(canvas.get(), {100, 141});  // C
        QCOMPARE(addedLinks.size(), size_t(1));
        const TAddedLink& link = addedLinks[0];
        QCOMPARE(link.Kind, int(ocPipe));
        QCOMPARE(link.From->ID, QString("A"));
        QCOMPARE(link.To->ID, QString("C"));
        QCOMPARE(link.Points, std::vector<QPoint>(std::begin(clicks), std::end(clicks)));
        QCOMPARE(canvas->ToolTag(), int(tag::AddPipe));

        // Back to the start node: no link; the right button and Esc cancel.
        Click(canvas.get(), {50, 50});
        Click(canvas.get(), {70, 70});
        Click(canvas.get(), {50, 50});
        Click(canvas.get(), {50, 50});
        Click(canvas.get(), {70, 70}, Qt::RightButton);
        Click(canvas.get(), {150, 50});
        QTest::keyClick(canvas.get(), Qt::Key_Escape);
        Click(canvas.get(), {100, 140});
        QCOMPARE(addedLinks.size(), size_t(1));
    }

    void aSketchTakesAtMostAHundredPoints()
    {
        canvas->SetTool(tag::AddPump);
        Click(canvas.get(), {50, 50});
        for (int i = 0; i < 120; ++i) Click(canvas.get(), {20 + i % 60, 100 + i / 60});
        Click(canvas.get(), {150, 50});
        QCOMPARE(addedLinks.size(), size_t(1));
        QCOMPARE(addedLinks[0].Kind, int(ocPump));
        // The start node, 98 vertices and the end node.
        QCOMPARE(addedLinks[0].Points.size(), size_t(98));
        QCOMPARE(addedLinks[0].Points.front(), QPoint(20, 100));
    }

    void aNodeDragMovesOnlyAfterAHundredMilliseconds()
    {
        // Enough nodes below for the index to have small cells.
        for (int i = 0; i < 400; ++i) AddJunction(QString("G%1").arg(i), 2.0f + (i % 40) * 5, 2.0f + (i / 40) * 4);
        canvas->RefreshMapView();
        TNode* c = ProjectNet.NodeAt(ocJunction, 2);
        Click(canvas.get(), {100, 140});
        QCOMPARE(canvas->SelectedIndex(), 2);
        // A quick drag: nothing moves.
        QTest::mousePress(canvas.get(), Qt::LeftButton, {}, {100, 140});
        MoveHeld(canvas.get(), {120, 120}, 50);
        QTest::mouseRelease(canvas.get(), Qt::LeftButton, {}, {120, 120}, 10);
        QCOMPARE(c->X, 100.0f);
        QCOMPARE(c->Y, 60.0f);
        QVERIFY(moved.empty());
        // A slower one moves the node to the mouse's world point.
        QTest::mousePress(canvas.get(), Qt::LeftButton, {}, {101, 139});
        MoveHeld(canvas.get(), {130, 110}, 150);
        QCOMPARE(c->X, 130.0f);
        QCOMPARE(c->Y, 90.0f);
        QVERIFY(ProjectModified);
        QVERIFY(IsColor(canvas->Map.MapBitmap, 130, 110, 0x000000));
        QVERIFY(!IsColor(canvas->Map.MapBitmap, 100, 140, 0x000000));
        QTest::mouseRelease(canvas.get(), Qt::LeftButton, {}, {130, 110}, 10);
        QCOMPARE(moved, (std::vector<std::pair<int, int>>{{ocJunction, 2}}));
        // The spatial index follows: the node is found where it went, not
        // where it was.
        QVERIFY(canvas->HitTest(131, 111));
        QCOMPARE(canvas->HitIndex, 2);
        QVERIFY(!canvas->HitTest(100, 140));
        // With Shift it keeps to the horizontal through where it started.
        QTest::mousePress(canvas.get(), Qt::LeftButton, {}, {130, 110});
        MoveHeld(canvas.get(), {170, 100}, 150, Qt::ShiftModifier);
        QCOMPARE(c->X, 170.0f);
        QCOMPARE(c->Y, 90.0f);
        MoveHeld(canvas.get(), {135, 60}, 20, Qt::ShiftModifier);
        QCOMPARE(c->X, 130.0f);
        QCOMPARE(c->Y, 140.0f);
        QTest::mouseRelease(canvas.get(), Qt::LeftButton, {}, {135, 60}, 10);
    }

    void anAnchoredLabelDraggedWhileZoomedKeepsItsOffsetAtFullExtent()
    {
        const int l = AddLabel("Lbl", 60, 160);
        TMapLabel* label = ProjectNet.LabelAt(l);
        label->AnchorNode = ProjectNet.NodeAt(ocJunction, 0);  // A at world (50, 150)
        canvas->SetTool(tag::ZoomIn);
        Click(canvas.get(), {50, 50});  // twice the scale about A
        QCOMPARE(canvas->Map.ZoomDepth, 1);
        canvas->SetTool(tag::Select);
        const TRect before = canvas->Map.ObjectBounds(ocLabel, l);
        const QPoint a = canvas->Map.NodePixel(ocJunction, 0);
        // At any zoom the anchored label stands 10 full-extent pixels right
        // of and above its node.
        QCOMPARE(QPoint(before.Left, before.Top), a + QPoint(10, -10));
        const QPoint grab(before.Left + 2, before.Top + 2);
        Click(canvas.get(), grab);
        QCOMPARE(canvas->SelectedKind(), int(ocLabel));
        QTest::mousePress(canvas.get(), Qt::LeftButton, {}, grab);
        MoveHeld(canvas.get(), grab + QPoint(30, 20), 150);
        QCOMPARE(label->X, 60.0f);  // only the outline moves while dragging
        QTest::mouseRelease(canvas.get(), Qt::LeftButton, {}, grab + QPoint(30, 20), 10);
        // X = anchor X + (left - anchor pixel x) / ZoomScales[0], Y likewise
        // with the pixel axis turned.
        QCOMPARE(label->X, 50.0f + (before.Left + 30 - a.x()) / 1.0f);
        QCOMPARE(label->Y, 150.0f - (before.Top + 20 - a.y()) / 1.0f);
        const TRect after = canvas->Map.ObjectBounds(ocLabel, l);
        QCOMPARE(QPoint(after.Left, after.Top), QPoint(before.Left + 30, before.Top + 20));
        // Unanchored at full extent: the outline's corner in world units.
        canvas->FullExtent();
        label->AnchorNode = nullptr;
        const TRect plain = canvas->Map.ObjectBounds(ocLabel, l);
        const QPoint g2(plain.Left + 1, plain.Top + 1);
        Click(canvas.get(), g2);
        QTest::mousePress(canvas.get(), Qt::LeftButton, {}, g2);
        MoveHeld(canvas.get(), g2 + QPoint(-10, 5), 150);
        QTest::mouseRelease(canvas.get(), Qt::LeftButton, {}, g2 + QPoint(-10, 5), 10);
        QCOMPARE(label->X, float(plain.Left - 10));
        QCOMPARE(label->Y, float(200 - (plain.Top + 5)));
    }

    void insertAndDeleteKeysEditTheVerticesOfTheSelectedLink()
    {
        for (int i = 0; i < 400; ++i) AddJunction(QString("G%1").arg(i), 2.0f + (i % 40) * 5, 2.0f + (i / 40) * 4);
        canvas->RefreshMapView();
        Click(canvas.get(), {100, 52});
        QVERIFY(canvas->LinkSelected());
        canvas->SetTool(tag::Vertex);
        TVertexTool* tool = canvas->VertexTool();
        QVERIFY(tool);
        TLink* pipe = ProjectNet.LinkAt(ocPipe, 0);
        QCOMPARE(pipe->CountVertices(), 0);
        QTest::keyClick(canvas.get(), Qt::Key_Insert);
        // No vertex yet: the midpoint of the end nodes.
        QCOMPARE(pipe->CountVertices(), 1);
        QCOMPARE(pipe->Vertices->X, 100.0f);
        QCOMPARE(pipe->Vertices->Y, 150.0f);
        QCOMPARE(tool->ActiveVertex(), pipe->Vertices);
        // After the active (last) vertex: halfway to the end node.
        QTest::keyClick(canvas.get(), Qt::Key_Insert);
        QCOMPARE(pipe->CountVertices(), 2);
        QCOMPARE(VertexAt(*pipe, 1)->X, 125.0f);
        QCOMPARE(tool->ActiveVertex(), VertexAt(*pipe, 1));
        // Dragging the active vertex; a press on the other one selects it.
        QTest::mousePress(canvas.get(), Qt::LeftButton, {}, {125, 50});
        MoveHeld(canvas.get(), {125, 90}, 150);
        QTest::mouseRelease(canvas.get(), Qt::LeftButton, {}, {125, 90}, 10);
        QCOMPARE(VertexAt(*pipe, 1)->Y, 110.0f);
        // The bent pipe is hit along its new segment, found through the
        // index.
        QVERIFY(canvas->HitTest(137, 70));
        QCOMPARE(canvas->HitKind, int(ocPipe));
        Click(canvas.get(), {100, 50});
        QCOMPARE(tool->ActiveVertex(), VertexAt(*pipe, 0));
        // Delete: the predecessor, or the new first vertex, becomes active.
        QTest::keyClick(canvas.get(), Qt::Key_Delete);
        QCOMPARE(pipe->CountVertices(), 1);
        QCOMPARE(tool->ActiveVertex(), pipe->Vertices);
        QCOMPARE(pipe->Vertices->X, 125.0f);
        QTest::keyClick(canvas.get(), Qt::Key_Delete);
        QCOMPARE(pipe->CountVertices(), 0);
        QVERIFY(!tool->ActiveVertex());
        QTest::keyClick(canvas.get(), Qt::Key_Delete);  // nothing left: no harm
        // The right button opens the vertex menu; "Quit Editing" ends it.
        Click(canvas.get(), {30, 180}, Qt::RightButton);
        QMenu* menu = canvas->findChild<QMenu*>("VertexMenu");
        QVERIFY(menu);
        QStringList texts;
        for (QAction* a : menu->actions()) texts << a->text();
        QCOMPARE(texts, (QStringList{"Add Vertex", "Delete Vertex", "Quit Editing"}));
        QVERIFY(!menu->actions()[1]->isEnabled());  // no active vertex
        menu->actions()[0]->trigger();
        QCOMPARE(pipe->CountVertices(), 1);
        QSignalSpy toolChanged(canvas.get(), &TMapCanvas::ToolChanged);
        menu->actions()[2]->trigger();
        menu->hide();
        QCOMPARE(canvas->ToolTag(), int(tag::Select));
        QCOMPARE(toolChanged.size(), 1);
        // A press on another link edits that link's vertices.
        AddLink(ocPipe, "Q", "B", "C");
        ProjectNet.LinkAt(ocPipe, 1)->AddVertex(150, 60);
        canvas->SetTool(tag::Vertex);  // the new link is in the index now
        QVERIFY(canvas->VertexTool());
        Click(canvas.get(), {125, 140});
        QCOMPARE(canvas->VertexTool()->LinkIndex(), 1);
        QCOMPARE(canvas->VertexTool()->ActiveVertex(), ProjectNet.LinkAt(ocPipe, 1)->Vertices);
        QCOMPARE(canvas->SelectedIndex(), 1);
        canvas->SetTool(tag::Select);
        // "Select Vertex" needs a selected link.
        canvas->SetTool(tag::Select);
        Click(canvas.get(), {100, 140});
        canvas->SetTool(tag::Vertex);
        QCOMPARE(canvas->ToolTag(), int(tag::Select));
    }

    void aRegionClosesWithTheRightButtonAndGoesWhenTheViewChanges()
    {
        QSignalSpy toolChanged(canvas.get(), &TMapCanvas::ToolChanged);
        canvas->SetTool(tag::Region);
        const QPoint corners[] = {{10, 10}, {190, 10}, {190, 100}, {10, 100}};
        for (const QPoint& p : corners) Click(canvas.get(), p);
        QVERIFY(!canvas->HasRegion());
        Click(canvas.get(), {10, 100}, Qt::RightButton);
        QCOMPARE(canvas->RegionPolygon(),
                 QPolygon({corners[0], corners[1], corners[2], corners[3], corners[0]}));
        QCOMPARE(canvas->ToolTag(), int(tag::Select));
        QCOMPARE(toolChanged.size(), 1);
        // "Select Object" again keeps it; a wheel zoom, a resize, another
        // tool clear it.
        canvas->SetTool(tag::Select);
        QVERIFY(canvas->HasRegion());
        QWheelEvent wheel(QPointF(100, 100), canvas->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas.get(), &wheel);
        QCOMPARE(canvas->Map.ZoomDepth, 1);
        QVERIFY(!canvas->HasRegion());

        canvas->SelectAll();
        QCOMPARE(canvas->RegionPolygon(),
                 QPolygon({{1, 1}, {1, 199}, {199, 199}, {199, 0}, {1, 1}}));
        canvas->resize(220, 200);
        QVERIFY(!canvas->HasRegion());
        canvas->SelectAll();
        canvas->SetTool(tag::Pan);
        QVERIFY(!canvas->HasRegion());
        // A new extent fitted on a refresh, a new project.
        canvas->SetTool(tag::Select);
        canvas->SelectAll();
        MapExtent.MaxX = 400;
        canvas->RefreshMapView();
        QVERIFY(!canvas->HasRegion());
        canvas->SelectAll();
        canvas->ClearMap();
        QVERIFY(!canvas->HasRegion());
        MapExtent.MinX = MapExtent.MinY = 0;
        MapExtent.MaxX = MapExtent.MaxY = 200;
        canvas->RefreshMapView();

        // Enter closes, Esc cancels; a region takes at most 99 points.
        canvas->SetTool(tag::Region);
        Click(canvas.get(), {10, 10});
        Click(canvas.get(), {50, 10});
        QTest::keyClick(canvas.get(), Qt::Key_Escape);
        QTest::keyClick(canvas.get(), Qt::Key_Return);
        QVERIFY(!canvas->HasRegion());
        for (int i = 0; i < 150; ++i) Click(canvas.get(), {10 + i, 10 + (i % 2) * 50});
        QTest::keyClick(canvas.get(), Qt::Key_Return);
        QCOMPARE(canvas->RegionPolygon().size(), 99);
        QCOMPARE(canvas->RegionPolygon().front(), canvas->RegionPolygon().back());
    }

    void addJunctionAndAddLabelBringHiddenObjectsBack()
    {
        DisplaySettings.ShowJunctions = false;
        canvas->RefreshMapView();
        QVERIFY(!IsColor(canvas->Map.MapBitmap, 100, 140, 0x000000));
        canvas->SetTool(tag::AddJunction);
        QCOMPARE(dialogs.LastText(), QString("Restoring display of junctions on the map."));
        QVERIFY(DisplaySettings.ShowJunctions);
        QVERIFY(IsColor(canvas->Map.MapBitmap, 100, 140, 0x000000));
        // Labels shown only from 300 %: the label tool lowers that to the
        // current zoom.
        dialogs.Messages.clear();
        DisplaySettings.LabelMinZoom = 300;
        canvas->SetTool(tag::AddLabel);
        QCOMPARE(dialogs.LastText(), QString("Restoring display of labels on the map."));
        QCOMPARE(DisplaySettings.LabelMinZoom, 100);
        // Nothing to restore: no message.
        dialogs.Messages.clear();
        canvas->SetTool(tag::AddJunction);
        canvas->SetTool(tag::AddLabel);
        QVERIFY(dialogs.Messages.empty());
        // A click with "Add Tank" gives the world point to the hook.
        QPointF added;
        int addedKind = -1;
        canvas->EditHooks.AddNode = [&](int kind, float x, float y) {
            addedKind = kind;
            added = QPointF(x, y);
            return 0;
        };
        canvas->SetTool(tag::AddTank);
        Click(canvas.get(), {30, 170});
        QCOMPARE(addedKind, int(ocTank));
        QCOMPARE(added, QPointF(30, 30));
    }

    void theHighlightInvertsAndRestoresOnTimerTicks()
    {
        Click(canvas.get(), {100, 140});
        QCOMPARE(canvas->SelectedIndex(), 2);
        // The node is black on white; shown inverted it is white, the
        // background around it black.
        auto shown = [this](int x, int y) { return canvas->grab().toImage().pixelColor(x, y); };
        const TRect h = canvas->HighlightRect();
        QCOMPARE(h, (TRect{95, 135, 106, 146}));  // half-size max(5, NodeRadius + 1)
        QCOMPARE(shown(100, 140), QColor(Qt::white));
        QCOMPARE(shown(95, 135), QColor(Qt::black));
        QCOMPARE(shown(93, 135), QColor(Qt::white));  // outside the square
        canvas->BlinkTick();
        QVERIFY(!canvas->HighlightInverted());
        QCOMPARE(shown(100, 140), QColor(Qt::black));
        QCOMPARE(shown(95, 135), QColor(Qt::white));
        canvas->BlinkTick();
        QCOMPARE(shown(100, 140), QColor(Qt::white));
        // Without the blinking preference the inverted picture stays.
        Preferences.Blinking = false;
        canvas->BlinkTick();
        QVERIFY(canvas->HighlightInverted());
        // A miss clears the map's selection.
        Click(canvas.get(), {20, 180});
        QCOMPARE(canvas->SelectedKind(), -1);
        QCOMPARE(shown(100, 140), QColor(Qt::black));
    }

    void aBlinkRepaintsTheHighlightAlone()
    {
        Click(canvas.get(), {100, 140});
        QApplication::processEvents();
        // Every paint the canvas gets from here on.
        struct TPaints : QObject {
            QRegion Painted;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::Paint) Painted += static_cast<QPaintEvent*>(event)->region();
                return false;
            }
        } paints;
        canvas->installEventFilter(&paints);
        canvas->BlinkTick();
        QApplication::processEvents();
        canvas->removeEventFilter(&paints);
        QCOMPARE(paints.Painted.boundingRect(), FillRect(canvas->HighlightRect()));
    }

    void aLegendDraggedWithTheMouseKeepsItsPlaceThroughAResize()
    {
        NodeViewVariable = 1;
        canvas->RefreshMapView();
        QWidget* legend = canvas->LegendPanel(TMapCanvas::lkNode);
        QVERIFY(legend->isVisible());
        QCOMPARE(legend->pos(), QPoint(0, 0));
        QTest::mousePress(legend, Qt::LeftButton, {}, {5, 5});
        QMouseEvent move(QEvent::MouseMove, QPointF(45, 25), legend->mapToGlobal(QPointF(45, 25)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(legend, &move);
        QTest::mouseRelease(legend, Qt::LeftButton, {}, {45, 25});
        QCOMPARE(legend->pos(), QPoint(40, 20));
        QCOMPARE(canvas->LegendPlace(TMapCanvas::lkNode), QPointF(0.2, 0.1));
        canvas->resize(400, 400);
        QCOMPARE(legend->pos(), QPoint(80, 40));
    }

    void theFlyoverNamesTheObjectUnderTheMouse()
    {
        QTest::mouseMove(canvas.get(), {101, 139});
        canvas->FlyoverTick();
        QLabel* hint = canvas->FlyoverPanel();
        QVERIFY(hint->isVisible());
        QCOMPARE(hint->text(), QString(" Junction C "));
        QCOMPARE(hint->pos(), QPoint(std::min(101, 200 - hint->width()), std::min(159, 200 - hint->height())));
        QTest::mouseMove(canvas.get(), {100, 53});
        canvas->FlyoverTick();
        QCOMPARE(hint->text(), QString(" Pipe P "));
        // With a node variable shown, a second line with the value.
        NodeViewVariable = 1;  // Elevation
        ProjectNet.NodeAt(ocJunction, 2)->PropValues[slot::JuncElev] = "42.5";
        QTest::mouseMove(canvas.get(), {101, 139});
        canvas->FlyoverTick();
        QCOMPARE(hint->text().section('\n', 0, 0), QString(" Junction C "));
        QVERIFY2(hint->text().section('\n', 1).startsWith(" 42.5"), qPrintable(hint->text()));
        QVERIFY(hint->text().endsWith(" "));
        NodeViewVariable = 0;
        QTest::mouseMove(canvas.get(), {20, 180});
        canvas->FlyoverTick();
        QVERIFY(!hint->isVisible());
        // Not with another tool, nor without the preference.
        QTest::mouseMove(canvas.get(), {101, 139});
        canvas->SetTool(tag::Pan);
        canvas->FlyoverTick();
        QVERIFY(!hint->isVisible());
        canvas->SetTool(tag::Select);
        Preferences.FlyOvers = false;
        canvas->FlyoverTick();
        QVERIFY(!hint->isVisible());
    }
};

QTEST_MAIN(MapToolsTest)
#include "map_tools_test.moc"
