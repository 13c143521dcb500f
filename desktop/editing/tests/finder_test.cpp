// The Map Finder on a map canvas: looking up IDs, the neighbour and source
// lists, bringing objects into view, the browser's current object.
#include "Dfind.h"
#include "Fbrowser.h"
#include "Udialogs.h"
#include "Umapcanvas.h"
#include "map_fixture.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QtTest>

namespace {

// J1 (50, 50), J2 (150, 50), R1 (100, 150), T1 (5000, 5000) far off the
// view, J3 without coordinates; P1 J1-J2, PU1 R1-J1, V1 J2-J1, P2 J2-T1,
// P3 J1-J3.
void BuildNetwork()
{
    NewMapFixture();
    // The order of placing gives the indices the tests compare with: J1, J2 and J3 become
    // junctions 0, 1 and 2, while R1 and T1 are index 0 of their own kinds.
    PlaceNode(ocJunction, "J1", 50, 50);
    PlaceNode(ocJunction, "J2", 150, 50);
    PlaceNode(ocJunction, "J3", NO_VALUE, NO_VALUE);
    PlaceNode(ocReservoir, "R1", 100, 150);
    PlaceNode(ocTank, "T1", 5000, 5000);
    // JoinNodes looks its ends up by ID and leaves an end unset when the lookup fails, so the
    // nodes have to be placed first.
    JoinNodes(ocPipe, "P1", "J1", "J2");
    JoinNodes(ocPump, "PU1", "R1", "J1");
    JoinNodes(ocValve, "V1", "J2", "J1");
    JoinNodes(ocPipe, "P2", "J2", "T1");
    JoinNodes(ocPipe, "P3", "J1", "J3");
}

// The texts from top to bottom, so that one comparison covers both the content and the order of
// the list.
QStringList Entries(const QListWidget* list)
{
    QStringList entries;
    for (int i = 0; i < list->count(); ++i) entries << list->item(i)->text();
    return entries;
}

}  // namespace

class FinderTest : public QObject {
    Q_OBJECT

    TScriptedDialogs dialogs_;
    // Parent of the canvas, the browser and the finder: resetting it deletes them too, so the
    // three pointers below are valid only from init to cleanup.
    std::unique_ptr<QWidget> main_;
    TMapCanvas* canvas_ = nullptr;
    TBrowserForm* browser_ = nullptr;
    TFindForm* finder_ = nullptr;

    // Choice 0 looks for a node, 1 for a link. The click handler is called directly, so the list,
    // the selection and the messages are ready to compare when Find returns.
    void Find(int choice, const QString& id)
    {
        finder_->SetChoice(choice);
        finder_->IdBox()->setText(id);
        finder_->BtnFindClick();
    }

private slots:
    void initTestCase()
    {
        // Values such as "1.5" and "0.1" keep their decimal point in the project, so they have to
        // be read correctly under a locale that writes a comma.
        UseDecimalComma();
        SetDialogs(&dialogs_);
    }
    void cleanupTestCase() { SetDialogs(nullptr); }
    void init()
    {
        BuildNetwork();
        dialogs_.Messages.clear();
        main_ = std::make_unique<QWidget>();
        canvas_ = new TMapCanvas(main_.get());
        canvas_->resize(200, 200);
        browser_ = new TBrowserForm(main_.get());
        main_->show();
        canvas_->RefreshMapView();
        finder_ = new TFindForm(main_.get(), canvas_);
        // Start with no category selected, so that a test can tell a search that failed from one
        // that selected something.
        CurrentCategory = -1;
    }
    void cleanup() { main_.reset(); }

    void findIgnoresLetterCaseAndListsNeighbours()
    {
        const long double ox = canvas_->Map.OriginX, oy = canvas_->Map.OriginY;
        Find(0, "j1");
        QVERIFY(dialogs_.Messages.empty());
        QCOMPARE(CurrentCategory, int(ocJunction));
        QCOMPARE(CurrentIndex[ocJunction], 0);
        // Pipes, pumps, valves, each list from its last entry to its first.
        QCOMPARE(Entries(finder_->List()), QStringList({"P3", "P1", "PU1", "V1"}));
        QCOMPARE(finder_->ListFrame()->title(), QString("Adjacent Links"));
        // J1 is in view: the view stays.
        QCOMPARE(canvas_->Map.OriginX, ox);
        QCOMPARE(canvas_->Map.OriginY, oy);
        // The ID stays as typed, not in the spelling of the project, and is selected so that the
        // next key replaces it.
        QCOMPARE(finder_->IdBox()->selectedText(), QString("j1"));

        Find(1, "v1");
        // V1 runs from J2 to J1, and the start node comes first.
        QCOMPARE(Entries(finder_->List()), QStringList({"J2", "J1"}));
        QCOMPARE(finder_->ListFrame()->title(), QString("Adjacent Nodes"));
        QCOMPARE(CurrentCategory, int(ocValve));
        // A click on a node of the list selects it.
        finder_->ListClicked(0);
        QCOMPARE(CurrentCategory, int(ocJunction));
        // Entry 0 is J2, which is junction 1.
        QCOMPARE(CurrentIndex[ocJunction], 1);
    }

    void objectOutsideTheViewIsCentred()
    {
        const long double scale = canvas_->Map.Scale;
        Find(0, "T1");
        QCOMPARE(canvas_->Map.Scale, scale);
        // Pixels depend on the map's origin, so they are read after the search has moved it.
        const QPoint p = canvas_->Map.NodePixel(ocTank, 0);
        QVERIFY(canvas_->Map.Viewport.Contains(p.x(), p.y()));
        QVERIFY(std::abs(p.x() - canvas_->Map.ViewportWidth / 2) <= 1);
        QVERIFY(std::abs(p.y() - canvas_->Map.ViewportHeight / 2) <= 1);
        // A link's point is the middle of its ends: P2 from J2 to T1.
        Find(1, "P2");
        // In map units the middle of J2 (150, 50) and T1 (5000, 5000) is (2575, 2525). One pixel
        // of tolerance covers the rounding of both ends and the integer halving.
        const QPoint a = canvas_->Map.NodePixel(ocJunction, 1), b = canvas_->Map.NodePixel(ocTank, 0);
        QVERIFY(std::abs((a.x() + b.x()) / 2 - canvas_->Map.ViewportWidth / 2) <= 1);
    }

    void messagesForMissingObjects_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("message");
        QTest::newRow("no such node") << 0 << "X9" << "There is no such object on the map";
        // P1 exists, but as a pipe, and choice 0 searches the nodes alone.
        QTest::newRow("a link ID is no node") << 0 << "P1" << "There is no such object on the map";
        QTest::newRow("node without coordinates") << 0 << "J3" << "Node exists but is not on the map.";
        QTest::newRow("link to a node without coordinates") << 1 << "P3" << "Link exists but is not on the map.";
    }
    void messagesForMissingObjects()
    {
        QFETCH(int, choice);
        QFETCH(QString, id);
        QFETCH(QString, message);
        const long double ox = canvas_->Map.OriginX;
        Find(choice, id);
        QCOMPARE(dialogs_.LastText(), message);
        QCOMPARE(canvas_->Map.OriginX, ox);
        QCOMPARE(CurrentCategory, -1);  // nothing else happens
    }

    void sourcesInListOrder()
    {
        finder_->SetChoice(2);
        QVERIFY(finder_->IdBox()->isHidden());
        QCOMPARE(finder_->ListFrame()->title(), QString("Source Nodes"));
        finder_->BtnFindClick();
        QCOMPARE(dialogs_.LastText(), QString("There are no WQ source nodes."));
        // The values are set tank first, yet the list below runs junctions, reservoirs, tanks: its
        // order comes from the kinds, not from the order of setting.
        ProjectNet.NodeAt(ocTank, 0)->PropValues[SourceQualSlot(ocTank)] = "2";
        ProjectNet.NodeAt(ocReservoir, 0)->PropValues[SourceQualSlot(ocReservoir)] = "1.5";
        ProjectNet.NodeAt(ocJunction, 1)->PropValues[SourceQualSlot(ocJunction)] = "0.1";
        // A quality of 0 does not make a source, so J1 is missing from the list while J2 with 0.1
        // is in it.
        ProjectNet.NodeAt(ocJunction, 0)->PropValues[SourceQualSlot(ocJunction)] = "0";
        finder_->BtnFindClick();
        QCOMPARE(Entries(finder_->List()), QStringList({"J2", "R1", "T1"}));
        // Changing the choice empties the list; the ID box holds 15 bytes.
        finder_->SetChoice(0);
        QVERIFY(finder_->List()->count() == 0);
        finder_->show();
        finder_->IdBox()->setFocus();
        // 17 letters are typed; P and Q no longer fit.
        QTest::keyClicks(finder_->IdBox(), "ABCDEFGHIJKLMNOPQ");
        QCOMPARE(finder_->IdBox()->text(), QString("ABCDEFGHIJKLMNO"));
        finder_->Reset();
        QVERIFY(finder_->IdBox()->text().isEmpty());
        QVERIFY(finder_->isHidden());
    }
};

QTEST_MAIN(FinderTest)
#include "finder_test.moc"
