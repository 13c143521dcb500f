// Map editing inside the main window: objects drawn with the mouse reach
// the model and the browser, a region deletes what it encloses, the object
// menu copies, pastes and reverses, and an edited network survives saving,
// reopening and exporting. Mouse positions come from the map's transform.
#include "main_test_support.h"

#include "Fbrowser.h"
#include "Fmap.h"
#include "Fproped.h"
#include "Ucursors.h"
#include "Uglobals.h"
#include "Uinput.h"
#include "Umap.h"
#include "Umapcanvas.h"
#include "Umaptools.h"
#include "Uscreenshot.h"
#include "aquora2.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QtTest>

#include <cmath>

namespace {

// Four junctions fed by a reservoir; P4 runs through two vertices.
const char* const Network = R"([TITLE]
map editing
[JUNCTIONS]
;ID  Elev  Demand
J1   100   10
J2   110   20
J3   120   30
J4   105   5
[RESERVOIRS]
R1   200
[PIPES]
;ID  Node1 Node2 Length Diam Rough Mloss Status
P1   R1    J1    1000   300  100   0     Open
P2   J1    J2    800    250  100   0     Open
P3   J2    J3    600    200  100   0     Open
P4   J3    J4    500    150  110   0     Open
[COORDINATES]
R1   0     0
J1   100   0
J2   200   0
J3   200   100
J4   100   100
[VERTICES]
P4   170   120
P4   130   120
[OPTIONS]
Units LPS
Headloss H-W
[END]
)";

// Returns the path of the written file. The QFile is closed by its destructor on return, so the
// text is on disk before the caller opens the project.
QString WriteNetwork(TMainFixture& f)
{
    const QString name = f.Path("edit.inp");
    QFile file(name);
    file.open(QIODevice::WriteOnly);
    file.write(Network);
    return name;
}

// Gives the node's place under the current transform, so it has to be asked again once a node has
// moved or the view has changed. An unknown ID gives the point (0, 0), and a click there would
// land in the canvas corner.
QPoint PixelOf(TMapCanvas* canvas, const QString& id)
{
    int c = -1, i = -1;
    if (!ProjectNet.LookupNode(id, c, i)) return {};
    return canvas->Map.NodePixel(c, i);
}

// Gives -1 for an ID that is not in the category, which the tests use to prove a deletion. An
// index is only a position in the list, so it is looked up again after objects are removed.
int IndexOf(int category, const QString& id)
{
    return ProjectNet.CategoryLists[category].IndexOf(id);
}

// Puts a label straight into the model, without the mouse or the entry field, and hands its
// ownership to ProjectNet. The map is not told, so a test that goes on to use the map refreshes it
// itself. The result is the index for LabelAt.
int NewLabel(const QString& text, float x, float y)
{
    auto label = std::make_unique<TMapLabel>();
    label->X = x;
    label->Y = y;
    return ProjectNet.AddObject(ocLabel, text, std::move(label));
}

// Matches the whole text exactly. An absent item gives nullptr, which the callers use without a
// check, so a renamed menu item would crash the test rather than fail it politely.
QAction* MenuItem(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

// Walks the linked list from Vertices on, so the order of the texts is the order in which the link
// is drawn. The numbers print in short form, 170 and not 170.0, and can be compared with the
// coordinates in Network.
QStringList VertexTexts(const TLink* link)
{
    QStringList texts;
    for (const TMapVertex* v = link->Vertices; v; v = v->Next) texts << QString("%1 %2").arg(v->X).arg(v->Y);
    return texts;
}

}  // namespace

// The tests act through mouse and key events on the canvas, or through the editing functions
// directly, and then read the result from globals such as ProjectNet and ProjectModified. Since
// that state is shared, each test starts its own fixture and loads or draws its network anew.
// Pointers and indexes taken from ProjectNet are good only until the project is replaced.
class MapEditTest : public QObject {
    Q_OBJECT

private slots:
    void aRegionDeletesTheNodesItWindsRoundWithTheirLinks()
    {
        TMainFixture f;
        TMainForm& form = f.Start(WriteNetwork(f));
        TMapForm* map = form.MapForm();
        TMapCanvas* canvas = map->Canvas();
        // A label metering P2, one metering P1, one anchored to J2.
        const int meter2 = NewLabel("flow 2", 150, 20), meter1 = NewLabel("flow 1", 50, 20);
        const int anchored = NewLabel("near J2", 210, 10);
        ProjectNet.LabelAt(meter2)->MeterKind = 2;
        // Lower case on purpose: the pipe is called P2, so clearing this meter later depends on a
        // comparison that ignores case.
        ProjectNet.LabelAt(meter2)->MeterTarget = "p2";
        ProjectNet.LabelAt(meter1)->MeterKind = 2;
        ProjectNet.LabelAt(meter1)->MeterTarget = "P1";
        // An anchor is a pointer to the node, while a meter names its target by ID. Deleting J2
        // must therefore reset the pointer, or the label would point to a node that is gone.
        ProjectNet.LabelAt(anchored)->AnchorNode = ProjectNet.NodeAt(ocJunction, IndexOf(ocJunction, "J2"));
        ProjectModified = false;
        // The labels went into the model behind the map's back, so the view is brought up to date
        // before the mouse is used.
        map->RefreshMapView();

        // Twice round J2: inside by the non-zero winding rule, though an
        // even-odd test would leave it out.
        const QPoint j2 = PixelOf(canvas, "J2");
        // A square of 16 by 16 pixels centred on J2, small enough to leave the other nodes
        // outside.
        const QPoint corners[] = {j2 + QPoint(-8, -8), j2 + QPoint(8, -8), j2 + QPoint(8, 8), j2 + QPoint(-8, 8)};
        QVERIFY(form.Execute(TCommand::SelectRegion));
        for (int round = 0; round < 2; ++round)
            for (const QPoint& p : corners) QTest::mouseClick(canvas, Qt::LeftButton, {}, p);
        // The right click ends the outline that the eight left clicks drew. Two turns give J2 a
        // winding number of 2: not zero, so inside, but even, so outside for the even-odd test
        // below.
        QTest::mouseClick(canvas, Qt::RightButton, {}, corners[3]);
        QVERIFY(map->HasRegion());
        QVERIFY(!map->RegionPolygon().containsPoint(j2, Qt::OddEvenFill));
        QCOMPARE(map->Tool(), TMapTool::Select);

        // "No" keeps everything.
        f.Script.MessageAnswers.push_back(mbNo);
        QTest::keyClick(canvas, Qt::Key_Delete);
        QCOMPARE(f.Script.LastText(),
                 QString("Are you sure that you want to delete all objects in the selected region?"));
        QCOMPARE(ProjectNet.Count(ocJunction), 4);
        QVERIFY(map->HasRegion());

        f.Script.MessageAnswers.push_back(mbYes);
        QTest::keyClick(canvas, Qt::Key_Delete);
        // Only J2 lies inside, but P2 (J1 to J2) and P3 (J2 to J3) each lose an end and have to go
        // with it. P1 and P4 do not touch J2, so two of the four pipes are left.
        QCOMPARE(ProjectNet.Count(ocJunction), 3);
        QCOMPARE(IndexOf(ocJunction, "J2"), -1);
        QCOMPARE(ProjectNet.Count(ocPipe), 2);
        QCOMPARE(IndexOf(ocPipe, "P2"), -1);
        QCOMPARE(IndexOf(ocPipe, "P3"), -1);
        QVERIFY(IndexOf(ocPipe, "P4") >= 0);
        QCOMPARE(ProjectNet.Count(ocReservoir), 1);
        // Region deletion leaves labels in place, so the label indexes taken at the start still
        // hold. Only their references to deleted objects are reset: the meter on P2 goes back to
        // kind 0, while the meter on P1 is untouched.
        QCOMPARE(ProjectNet.Count(ocLabel), 3);
        QCOMPARE(ProjectNet.LabelAt(meter2)->MeterKind, 0);
        QVERIFY(ProjectNet.LabelAt(meter2)->MeterTarget.isEmpty());
        QCOMPARE(ProjectNet.LabelAt(meter1)->MeterKind, 2);
        QVERIFY(!ProjectNet.LabelAt(anchored)->AnchorNode);
        // The links that stayed keep their own ends.
        const TLink* p4 = ProjectNet.LinkAt(ocPipe, IndexOf(ocPipe, "P4"));
        QCOMPARE(p4->FromNode->ID, QString("J3"));
        QVERIFY(!map->HasRegion());
        QVERIFY(ProjectModified);
        TBrowserForm* browser = form.BrowserForm();
        // The browser lists one category at a time, so its rows are compared with the count of
        // whichever category it shows.
        QCOMPARE(browser->ItemModel()->rowCount(), ProjectNet.Count(browser->Category()));
        // "Select All" takes in the whole window.
        QVERIFY(form.Execute(TCommand::SelectAll));
        QVERIFY(map->HasRegion());
        f.Script.MessageAnswers.push_back(mbYes);
        // Calling the method directly still asks for confirmation, hence the answer queued above.
        // With the whole window as the region nodes and pipes all go, yet the three labels stay.
        QVERIFY(map->DeleteRegionObjects());
        QCOMPARE(ProjectNet.Count(ocJunction) + ProjectNet.Count(ocReservoir) + ProjectNet.Count(ocPipe), 0);
        QCOMPARE(ProjectNet.Count(ocLabel), 3);
    }

    void pasteCopiesPropertiesButNeverIdentityOrPlace()
    {
        TMainFixture f;
        TMainForm& form = f.Start(WriteNetwork(f));
        TMapCanvas* canvas = form.MapForm()->Canvas();
        TJunc* j1 = ProjectNet.JuncAt(IndexOf(ocJunction, "J1"));
        TJunc* j4 = ProjectNet.JuncAt(IndexOf(ocJunction, "J4"));
        // J1 gets values both inside and outside the range that a paste covers, so the checks can
        // tell what was copied from what was left alone.
        j1->PropValues[slot::Comment] = "first";
        j1->PropValues[slot::Tag] = "north";
        j1->PropValues[slot::JuncEmitter] = "0.5";
        j1->PropValues[slot::JuncInitQual] = "0.2";
        j1->PropValues[slot::JuncSrcQual] = "7";
        j1->DemandList = QStringList{MakeDemandEntry("10", "", "homes"), MakeDemandEntry("3", "", "shops")};
        j4->PropValues[slot::Comment] = "fourth";
        j4->PropValues[slot::JuncSrcQual] = "";
        // A snapshot: QStringList shares its data until one side is written to, so the paste into
        // J4 does not alter this copy.
        const QStringList j4Before = j4->PropValues;

        QTest::mouseClick(canvas, Qt::LeftButton, {}, PixelOf(canvas, "J1"));
        QCOMPARE(canvas->SelectedKind(), int(ocJunction));
        QMenu* menu = canvas->ShowObjectMenu(PixelOf(canvas, "J1"));
        // A node has no direction, so Reverse is hidden for it. Paste is present but disabled
        // until something suitable has been copied.
        QVERIFY(!MenuItem(menu, "Reverse")->isVisible());
        QVERIFY(!MenuItem(menu, "Paste")->isEnabled());
        MenuItem(menu, "Copy")->trigger();
        menu->hide();

        // One right click has to do both jobs, selecting J4 and opening its menu. The menu is then
        // found by its object name, since a simulated click returns nothing.
        QTest::mouseClick(canvas, Qt::RightButton, {}, PixelOf(canvas, "J4"));
        menu = canvas->findChild<QMenu*>("ObjectMenu");
        QCOMPARE(canvas->SelectedIndex(), IndexOf(ocJunction, "J4"));
        QVERIFY(MenuItem(menu, "Paste")->isEnabled());
        MenuItem(menu, "Paste")->trigger();
        menu->hide();
        // The pasted slots form one unbroken run from elevation to initial quality, both ends
        // included. The demand list is kept apart from PropValues and needs its own check.
        for (int s = slot::JuncElev; s <= slot::JuncInitQual; ++s) QCOMPARE(j4->PropValues[s], j1->PropValues[s]);
        QCOMPARE(j4->DemandList, j1->DemandList);
        QCOMPARE(j4->ID, QString("J4"));
        QCOMPARE(j4->X, 100.0f);
        QCOMPARE(j4->Y, 100.0f);
        QCOMPARE(j4->PropValues[slot::Comment], j4Before[slot::Comment]);
        QCOMPARE(j4->PropValues[slot::Tag], j4Before[slot::Tag]);
        // Source quality lies outside the pasted run, so J4 keeps its empty value although J1
        // holds 7.
        QCOMPARE(j4->PropValues[slot::JuncSrcQual], QString());
        QVERIFY(ProjectModified);

        // A pipe: diameter to wall coefficient, never the length.
        TLink* p1 = ProjectNet.LinkAt(ocPipe, IndexOf(ocPipe, "P1"));
        TLink* p4 = ProjectNet.LinkAt(ocPipe, IndexOf(ocPipe, "P4"));
        p1->PropValues[slot::PipeKwall] = "-0.3";
        p1->PropValues[slot::Comment] = "main";
        const QStringList p4Before = p4->PropValues;
        CopyProperties(ocPipe, IndexOf(ocPipe, "P1"));
        // A junction cannot take a pipe's properties.
        QVERIFY(!PasteProperties(ocJunction, IndexOf(ocJunction, "J3")));
        QVERIFY(PasteProperties(ocPipe, IndexOf(ocPipe, "P4")));
        for (int s = slot::PipeDiam; s <= slot::PipeKwall; ++s) QCOMPARE(p4->PropValues[s], p1->PropValues[s]);
        QCOMPARE(p4->PropValues[slot::PipeLength], p4Before[slot::PipeLength]);
        QCOMPARE(p4->PropValues[slot::Comment], p4Before[slot::Comment]);
        // P1 has no vertices and P4 has two, so a paste that carried the shape along would show
        // here.
        QCOMPARE(VertexTexts(p4).size(), 2);
    }

    void pasteTakesEachCategorysSlotRangeAndALabelsFont()
    {
        TMainFixture f;
        f.Start();
        const int a = AddNode(ocJunction, 10, 10), b = AddNode(ocJunction, 20, 20);
        TNode* ends[2] = {ProjectNet.NodeAt(ocJunction, a), ProjectNet.NodeAt(ocJunction, b)};
        // First and last slot that a paste covers in each category, both included. The slots
        // before and after them must keep the target's own values.
        struct Case {
            int kind, first, last;
        } cases[] = {{ocJunction, 2, 7}, {ocReservoir, 2, 4}, {ocTank, 2, 12},
                     {ocPipe, 3, 8},     {ocPump, 2, 9},      {ocValve, 2, 6}};
        for (const Case& c : cases) {
            // Makes a node or a link as the category requires. The links all run between the same
            // two junctions, which is enough because only their property values matter here.
            auto add = [&] {
                return IsNodeCategory(c.kind) ? AddNode(c.kind, 5, 5) : AddLink(c.kind, ends[0], ends[1]);
            };
            const int from = add(), to = add();
            // The reference in the return type is needed: without it the lambda would return a
            // copy, and the values written below would never reach the model.
            auto values = [&](int index) -> QStringList& {
                return IsNodeCategory(c.kind) ? ProjectNet.NodeAt(c.kind, index)->PropValues
                                              : ProjectNet.LinkAt(c.kind, index)->PropValues;
            };
            // Each slot gets a text with its own number, so a value pasted into the wrong slot is
            // noticed as well as one missed.
            for (int s = 0; s < values(from).size(); ++s) {
                values(from)[s] = QString("from%1").arg(s);
                values(to)[s] = QString("to%1").arg(s);
            }
            CopyProperties(c.kind, from);
            QVERIFY(PasteProperties(c.kind, to));
            // For a junction the range is 2 to 7: slot 1 must still read "to1", while slot 2 must
            // now read "from2" and slot 7 "from7".
            for (int s = 0; s < values(to).size(); ++s)
                QVERIFY2(values(to)[s] == QString(s >= c.first && s <= c.last ? "from%1" : "to%1").arg(s),
                         qPrintable(QString("%1 slot %2").arg(CategoryNames[c.kind]).arg(s)));
        }
        const int l1 = NewLabel("one", 1, 1), l2 = NewLabel("two", 2, 2);
        TMapLabel* source = ProjectNet.LabelAt(l1);
        source->FontFace = "Courier New";
        source->FontPoints = 14;
        source->Bold = true;
        source->Italic = true;
        CopyProperties(ocLabel, l1);
        // The refusal works for labels too: a junction cannot take a font. The label paste after
        // it brings over face, size and style, but neither the text nor the position.
        QVERIFY(!PasteProperties(ocJunction, a));
        QVERIFY(PasteProperties(ocLabel, l2));
        const TMapLabel* target = ProjectNet.LabelAt(l2);
        QCOMPARE(target->FontFace, QString("Courier New"));
        QCOMPARE(target->FontPoints, 14);
        QVERIFY(target->Bold && target->Italic);
        QCOMPARE(ProjectNet.IdAt(ocLabel, l2), QString("two"));
        QCOMPARE(target->X, 2.0f);
    }

    void reverseSwapsTheEndsAndTheVertexOrder()
    {
        TMainFixture f;
        TMainForm& form = f.Start(WriteNetwork(f));
        TMapCanvas* canvas = form.MapForm()->Canvas();
        TLink* p4 = ProjectNet.LinkAt(ocPipe, IndexOf(ocPipe, "P4"));
        // The point halfway between the two vertices, (150, 120) on the map, lies on P4's middle
        // segment and away from its vertices and end nodes, so the click can only mean the pipe.
        const QPoint onP4((canvas->Map.WorldToPixelX(130) + canvas->Map.WorldToPixelX(170)) / 2,
                          canvas->Map.WorldToPixelY(120));
        QTest::mouseClick(canvas, Qt::RightButton, {}, onP4);
        QCOMPARE(canvas->SelectedKind(), int(ocPipe));
        QMenu* menu = canvas->findChild<QMenu*>("ObjectMenu");
        QVERIFY(MenuItem(menu, "Reverse")->isVisible());
        QVERIFY(MenuItem(menu, "Vertices")->isVisible());
        MenuItem(menu, "Reverse")->trigger();
        menu->hide();
        QCOMPARE(p4->FromNode->ID, QString("J4"));
        QCOMPARE(p4->ToNode->ID, QString("J3"));
        // The file gives 170 before 130. Swapping the ends alone would make the pipe double back
        // on itself, so the vertex list has to be turned round with them.
        QCOMPARE(VertexTexts(p4), (QStringList{"130 120", "170 120"}));
        QVERIFY(ProjectModified);
        // "Select Vertex" is there for a link only.
        form.UpdateCommands();
        QVERIFY(form.Action(TCommand::SelectVertex)->isEnabled());
        QTest::mouseClick(canvas, Qt::LeftButton, {}, PixelOf(canvas, "J1"));
        form.UpdateCommands();
        QVERIFY(!form.Action(TCommand::SelectVertex)->isEnabled());
    }

    void mapEditsUndoAndRedoOnTheEditingHistory()
    {
        TMainFixture f;
        TMainForm& form = f.Start(WriteNetwork(f));
        TMapCanvas* canvas = form.MapForm()->Canvas();
        TMap& m = canvas->Map;
        auto undo = [&] { QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier); };
        auto redo = [&] { QTest::keyClick(canvas, Qt::Key_Y, Qt::ControlModifier); };
        TNode* j1 = ProjectNet.NodeAt(ocJunction, IndexOf(ocJunction, "J1"));
        // A dragged node; with AutoLength its pipes take their map lengths.
        AutoLength = true;
        const QPoint from = PixelOf(canvas, "J1");
        const QPoint to(m.WorldToPixelX(150), m.WorldToPixelY(50));
        QTest::mouseClick(canvas, Qt::LeftButton, {}, from);
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        QTest::mouseMove(canvas, to, 150);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, to, 10);
        // Read back rather than assumed to be 150 and 50: the mouse moves in whole pixels, so the
        // node lands only near the place aimed at.
        const float movedX = j1->X, movedY = j1->Y;
        QVERIFY(movedX != 100.0f);
        const TLink* p1 = ProjectNet.LinkAt(ocPipe, IndexOf(ocPipe, "P1"));  // from R1 at (0, 0)
        // P1 is straight and starts at the origin, so its length is the distance of J1 from there:
        // near (150, 50) that is about 158.11, written with two decimals.
        QCOMPARE(p1->PropValues[slot::PipeLength], QString::number(std::hypot(double(movedX), double(movedY)), 'f', 2));
        // A reversed link and a vertex added to it.
        const int p2 = IndexOf(ocPipe, "P2");
        // The second edit on the history, made by direct call; the vertex inserted by key is the
        // third and the junction added by mouse the fourth.
        ReverseLink(ocPipe, p2);
        TLink* pipe = ProjectNet.LinkAt(ocPipe, p2);
        QCOMPARE(pipe->FromNode->ID, QString("J2"));
        canvas->SelectObject(ocPipe, p2);
        canvas->SetTool(tag::Vertex);
        QTest::keyClick(canvas, Qt::Key_Insert);
        QCOMPARE(pipe->CountVertices(), 1);
        canvas->SetTool(tag::Select);
        // A junction added with the mouse.
        QVERIFY(form.Execute(TCommand::AddJunction));
        QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(m.WorldToPixelX(60), m.WorldToPixelY(80)));
        QCOMPARE(ProjectNet.Count(ocJunction), 5);
        // The new junction stands last, behind the four from the file. Its ID is kept because
        // redoing the addition must bring back the same name, not make up a new one.
        const QString added = ProjectNet.IdAt(ocJunction, 4);
        QVERIFY(form.Execute(TCommand::SelectObject));

        // Undo takes the four edits back in reverse: the junction, the vertex, the reversal and
        // finally the move.
        undo();
        QCOMPARE(ProjectNet.Count(ocJunction), 4);
        QCOMPARE(form.BrowserForm()->ItemModel()->rowCount(), ProjectNet.Count(form.BrowserForm()->Category()));
        undo();
        QCOMPARE(pipe->CountVertices(), 0);
        undo();
        QCOMPARE(pipe->FromNode->ID, QString("J1"));
        undo();
        QCOMPARE(j1->X, 100.0f);
        QCOMPARE(j1->Y, 0.0f);
        // The move and the pipe lengths it changed are one step. The old text itself returns:
        // measuring again from (100, 0) would have given 100.00, not 1000.
        QCOMPARE(p1->PropValues[slot::PipeLength], QString("1000"));  // as the file gave it
        redo();
        QCOMPARE(j1->X, movedX);
        QCOMPARE(j1->Y, movedY);
        QCOMPARE(p1->PropValues[slot::PipeLength], QString::number(std::hypot(double(movedX), double(movedY)), 'f', 2));
        // Two steps at once, the reversal and then the vertex, checked together.
        redo();
        redo();
        QCOMPARE(pipe->FromNode->ID, QString("J2"));
        QCOMPARE(pipe->CountVertices(), 1);
        redo();
        QCOMPARE(ProjectNet.Count(ocJunction), 5);
        QCOMPARE(ProjectNet.IdAt(ocJunction, 4), added);
        // The expected value goes through the same rounding as the click did, from map to pixel
        // and back, and is then narrowed to float as the model stores it.
        QCOMPARE(ProjectNet.NodeAt(ocJunction, 4)->X, float(m.PixelToWorldX(m.WorldToPixelX(60))));
        AutoLength = false;
    }

    void mapScreenshotsShowTheSelectionAndVertexMode()
    {
        TMainFixture f;
        const QString network = WriteNetwork(f);
        // Runs one command line and returns its exit code, or -100 if the line does not parse. The
        // size is fixed so that the images can be compared pixel by pixel.
        auto shot = [&](const QStringList& extra, const QString& name) {
            QStringList args{"--screenshot", f.Path(name), "--window", "map", "--size", "400x300"};
            args << extra << network;
            const TCommandLine line = ParseCommandLine(args);
            if (!line.Error.isEmpty()) {
                qWarning("%s", qPrintable(line.Error));
                return -100;
            }
            return RunScreenshot(line);
        };
        QCOMPARE(shot({}, "plain.png"), 0);
        QCOMPARE(shot({"--select", "Junction:J2"}, "selected.png"), 0);
        QCOMPARE(shot({"--select", "Pipe:P4", "--vertex"}, "vertices.png"), 0);
        // Vertex mode needs a link, so selecting a junction with it must not succeed. With nothing
        // selected at all, the parser itself rejects the line, hence the -100 below.
        QVERIFY(shot({"--select", "Junction:J2", "--vertex"}, "refused.png") != 0);
        QCOMPARE(shot({"--vertex"}, "alone.png"), -100);
        const QImage plain(f.Path("plain.png")), selected(f.Path("selected.png")), vertices(f.Path("vertices.png"));
        QCOMPARE(plain.size(), QSize(400, 300));
        // Counts differing pixels over the size of the first image, so both must have the same
        // size.
        auto differing = [](const QImage& a, const QImage& b) {
            int n = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
            return n;
        };
        // The browser's first junction, current after opening, loses its
        // inverted square (11 x 11 pixels) and J2 takes one; vertex mode
        // frames P4's two vertices and highlights the first.
        QCOMPARE(differing(plain, selected), 2 * 121);
        QVERIFY(differing(plain, vertices) > 2 * 121);
    }

    void aDrawnNetworkSurvivesSavingReopeningAndExport()
    {
        TMainFixture f;
        TMainForm& form = f.Start();
        TMapForm* map = form.MapForm();
        TMapCanvas* canvas = map->Canvas();
        TMap& m = canvas->Map;
        // Turns a map position into the nearest pixel. What the model then stores differs slightly
        // from the round numbers used here, so later checks compare with values read back or
        // computed from the pixel.
        auto pixel = [&](double x, double y) { return QPoint(m.WorldToPixelX(x), m.WorldToPixelY(y)); };
        QVERIFY(form.Execute(TCommand::AddReservoir));
        QTest::mouseClick(canvas, Qt::LeftButton, {}, pixel(1000, 1000));
        QVERIFY(form.Execute(TCommand::AddJunction));
        QVERIFY(canvas->cursor() == MapCursor(TMapCursor::CrossHair));
        // The tool stays active after a click, so one command is enough for both junctions.
        QTest::mouseClick(canvas, Qt::LeftButton, {}, pixel(5000, 1000));
        QTest::mouseClick(canvas, Qt::LeftButton, {}, pixel(5000, 6000));
        QCOMPARE(ProjectNet.Count(ocJunction), 2);
        QCOMPARE(ProjectNet.Count(ocReservoir), 1);
        // The browser shows the last one added.
        QCOMPARE(form.BrowserForm()->Category(), int(ocJunction));
        QCOMPARE(CurrentIndex[ocJunction], 1);
        // Place and pixel are noted before the drag further down, which needs the pixel to grab
        // the node and the place to prove that it moved.
        const QPoint j2 = m.NodePixel(ocJunction, 1);
        const float j2x = ProjectNet.NodeAt(ocJunction, 1)->X, j2y = ProjectNet.NodeAt(ocJunction, 1)->Y;

        QVERIFY(form.Execute(TCommand::AddPipe));
        const QPoint bends[] = {pixel(2000, 3000), pixel(4000, 3000)};
        QVERIFY(canvas->cursor() == QCursor(Qt::CrossCursor));
        // A click on a node starts the link, clicks on empty map add its bends, and a click on
        // another node ends it.
        QTest::mouseClick(canvas, Qt::LeftButton, {}, m.NodePixel(ocReservoir, 0));
        // The pencil while the link is drawn.
        QVERIFY(canvas->cursor() == MapCursor(TMapCursor::Pencil));
        for (const QPoint& p : bends) QTest::mouseClick(canvas, Qt::LeftButton, {}, p);
        QTest::mouseClick(canvas, Qt::LeftButton, {}, m.NodePixel(ocJunction, 0));
        // Not a repeat by mistake: the click before ended the first pipe at this junction, and
        // this one starts the second pipe from it.
        QTest::mouseClick(canvas, Qt::LeftButton, {}, m.NodePixel(ocJunction, 0));
        QTest::mouseClick(canvas, Qt::LeftButton, {}, j2);
        QCOMPARE(ProjectNet.Count(ocPipe), 2);
        const TLink* first = ProjectNet.LinkAt(ocPipe, 0);
        QCOMPARE(first->CountVertices(), 2);
        QStringList expected;
        for (const QPoint& p : bends)
            expected << QString("%1 %2").arg(float(m.PixelToWorldX(p.x()))).arg(float(m.PixelToWorldY(p.y())));
        QCOMPARE(VertexTexts(first), expected);

        // A label: an empty text makes none, a typed one a label.
        QVERIFY(form.Execute(TCommand::AddLabel));
        QTest::mouseClick(canvas, Qt::LeftButton, {}, pixel(3000, 8000));
        QLineEdit* entry = canvas->findChild<QLineEdit*>("LabelEntry");
        QVERIFY(entry && entry->isVisible());
        QCOMPARE(entry->size(), QSize(107, 20));
        QCOMPARE(entry->pos(), pixel(3000, 8000));
        QTest::keyClick(entry, Qt::Key_Return);
        QCOMPARE(ProjectNet.Count(ocLabel), 0);
        QTest::mouseClick(canvas, Qt::LeftButton, {}, pixel(3000, 8000));
        // Looked up anew for each label instead of keeping the old pointer, since the field used
        // before may be gone.
        entry = canvas->findChild<QLineEdit*>("LabelEntry");
        QTest::keyClicks(entry, "Water Tower");
        // Escape must drop the text even though something was typed, while Return with the same
        // text makes the label.
        QTest::keyClick(entry, Qt::Key_Escape);
        QCOMPARE(ProjectNet.Count(ocLabel), 0);
        QTest::mouseClick(canvas, Qt::LeftButton, {}, pixel(3000, 8000));
        entry = canvas->findChild<QLineEdit*>("LabelEntry");
        QTest::keyClicks(entry, "Water Tower");
        QTest::keyClick(entry, Qt::Key_Return);
        QCOMPARE(ProjectNet.Count(ocLabel), 1);
        QCOMPARE(ProjectNet.IdAt(ocLabel, 0), QString("Water Tower"));
        const float labelX = ProjectNet.LabelAt(0)->X, labelY = ProjectNet.LabelAt(0)->Y;

        // A dragged node keeps its new place.
        QVERIFY(form.Execute(TCommand::SelectObject));
        QTest::mouseClick(canvas, Qt::LeftButton, {}, j2);
        QTest::mousePress(canvas, Qt::LeftButton, {}, j2);
        QTest::mouseMove(canvas, pixel(6000, 6000), 150);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, pixel(6000, 6000), 10);
        const float movedX = ProjectNet.NodeAt(ocJunction, 1)->X, movedY = ProjectNet.NodeAt(ocJunction, 1)->Y;
        QVERIFY(movedX != j2x || movedY != j2y);
        // A double click opens its properties.
        QTest::mouseDClick(canvas, Qt::LeftButton, {}, m.NodePixel(ocJunction, 1));
        QVERIFY(PropEditForm() && PropEditForm()->isVisible());
        QCOMPARE(EditedKind, int(ocJunction));
        QCOMPARE(EditedIndex, 1);

        const QString project = f.Path("drawn.net");
        f.Script.FileAnswers.push_back(f.Answer(project));
        QVERIFY(form.Execute(TCommand::FileSaveAs));
        QVERIFY(form.OpenProject(project, false));
        QCOMPARE(ProjectNet.Count(ocPipe), 2);
        // The link is fetched from ProjectNet again, because opening a project replaces the
        // objects and the earlier pointer no longer applies.
        QCOMPARE(VertexTexts(ProjectNet.LinkAt(ocPipe, 0)), expected);
        QCOMPARE(ProjectNet.NodeAt(ocJunction, 1)->X, movedX);
        QCOMPARE(ProjectNet.NodeAt(ocJunction, 1)->Y, movedY);
        QCOMPARE(ProjectNet.LabelAt(0)->X, labelX);
        QCOMPARE(ProjectNet.LabelAt(0)->Y, labelY);

        const QString inp = f.Path("drawn.inp");
        f.Script.FileAnswers.push_back(f.Answer(inp));
        QVERIFY(form.Execute(TCommand::ExportNetwork));
        QFile file(inp);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromLatin1(file.readAll());
        QVERIFY(text.contains("[VERTICES]"));
        QVERIFY(text.contains("[COORDINATES]"));
        const QByteArray rpt = f.Path("drawn.rpt").toLocal8Bit();
        // The engine reads the exported file on its own, which shows that the text is valid input
        // and not merely something the main window can read back. A result of 0 means success.
        QCOMPARE(AQopen(inp.toLocal8Bit().constData(), rpt.constData(), ""), 0);
        int index = 0;
        QCOMPARE(AQlinkpos(ProjectNet.IdAt(ocPipe, 0).toLatin1().constData(), &index), 0);
        // The engine's project is closed before the main window opens the same file.
        AQclose();
        // The file read back gives the same places.
        QVERIFY(form.OpenProject(inp, false));
        // Here the places have passed through decimal text, so the export must write enough digits
        // for the positions to come back the same.
        QCOMPARE(VertexTexts(ProjectNet.LinkAt(ocPipe, 0)), expected);
        QCOMPARE(ProjectNet.NodeAt(ocJunction, 1)->X, movedX);
    }
};

QTEST_MAIN(MapEditTest)
#include "map_edit_test.moc"
