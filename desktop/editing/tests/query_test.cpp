// The Query window over a map canvas and the browser: what the map draws
// during a query, the count, what is remembered and put back.
#include "Dquery.h"
#include "Fbrowser.h"
#include "Udialogs.h"
#include "Umapcanvas.h"
#include "map_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

namespace {

// J1 (50, 100) elevation 80, J2 (150, 100) elevation 10, R1 (100, 160)
// head 200; P1 J1-J2 diameter 12, P2 R1-J1 diameter 8.
void BuildNetwork()
{
    NewMapFixture();
    PlaceNode(ocJunction, "J1", 50, 100, "80");
    PlaceNode(ocJunction, "J2", 150, 100, "10");
    PlaceNode(ocReservoir, "R1", 100, 160, "200");
    JoinNodes(ocPipe, "P1", "J1", "J2");
    JoinNodes(ocPipe, "P2", "R1", "J1");
    ProjectNet.LinkAt(ocPipe, 0)->PropValues[slot::PipeDiam] = "12";
    ProjectNet.LinkAt(ocPipe, 1)->PropValues[slot::PipeDiam] = "8";
}

}  // namespace

class QueryTest : public QObject {
    Q_OBJECT

    TScriptedDialogs dialogs_;
    std::unique_ptr<QWidget> main_;
    TMapCanvas* canvas_ = nullptr;
    TBrowserForm* browser_ = nullptr;
    TQueryForm* query_ = nullptr;

    void Submit(int kind, int variable, int relation, const QString& value)
    {
        query_->KindBox()->setCurrentIndex(kind);
        query_->VariableBox()->setCurrentIndex(variable - 1);
        query_->RelationBox()->setCurrentIndex(relation);
        query_->ValueBox()->setText(value);
        query_->BtnSubmitClick();
    }

private slots:
    void initTestCase()
    {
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
        query_ = new TQueryForm(main_.get(), canvas_);
    }
    void cleanup()
    {
        query_->CloseQuery();
        main_.reset();
    }

    void matchingJunctionIsRedOthersUndrawn()
    {
        query_->ShowQuery();
        Submit(0, 1, 2, "50");  // Elevation Above 50
        QVERIFY(QueryActive);
        QCOMPARE(query_->Matches(), 2);  // J1 and R1 (head 200)
        QCOMPARE(query_->ResultLabel()->text(), QString("2 items found"));
        QCOMPARE(query_->ResultLabel()->palette().color(QPalette::WindowText), QColor(Qt::red));
        const QImage& picture = canvas_->Map.MapBitmap;
        const QPoint j1 = canvas_->Map.NodePixel(ocJunction, 0);
        const QPoint j2 = canvas_->Map.NodePixel(ocJunction, 1);
        // Above and below the centre, off the horizontal pipe between them.
        QVERIFY(PixelIs(picture, j1.x(), j1.y() - 2, 0x0000FF));  // red as a TColor
        QVERIFY(PixelIs(picture, j2.x(), j2.y() - 2, canvas_->Map.BackColor()));
        QVERIFY(PixelIs(picture, j2.x(), j2.y() + 2, canvas_->Map.BackColor()));
        QVERIFY(!browser_->NodeViewBox()->isEnabled());
        QVERIFY(!browser_->LinkViewBox()->isEnabled());

        // Links compare by their value: diameter above 10 is P1 alone.
        Submit(1, 2, 2, "10");
        QCOMPARE(query_->Matches(), 1);
        QCOMPARE(ProjectNet.LinkAt(ocPipe, 0)->ColorClass, 1);
        QCOMPARE(ProjectNet.LinkAt(ocPipe, 1)->ColorClass, -1);
    }

    void closingRestoresWhatTheFirstSubmitRemembered()
    {
        NodeViewVariable = 2;
        LinkViewVariable = 1;
        DisplaySettings.ShowJunctions = false;
        query_->ShowQuery();
        QVERIFY(DisplaySettings.ShowJunctions);
        query_->ShowQuery();  // shown again while shown
        Submit(0, 1, 1, "80");
        QCOMPARE(query_->Matches(), 1);
        Submit(1, 2, 0, "10");
        QCOMPARE(NodeViewVariable, 0);
        QCOMPARE(LinkViewVariable, 2);
        QCOMPARE(query_->RememberedNodeVariable(), 2);
        QCOMPARE(query_->RememberedLinkVariable(), 1);
        query_->CloseQuery();
        QVERIFY(!QueryActive);
        QCOMPARE(NodeViewVariable, 2);
        QCOMPARE(LinkViewVariable, 1);
        QVERIFY(!DisplaySettings.ShowJunctions);
        QVERIFY(query_->isHidden());
        QVERIFY(browser_->NodeViewBox()->isEnabled());
        QCOMPARE(query_->RememberedNodeVariable(), -1);
        // The classes are the legend's again: Base Demand of J1 (0) is class 0.
        QCOMPARE(ProjectNet.JuncAt(0)->ColorClass, 0);
    }

    void valueMustBeANumber()
    {
        query_->ShowQuery();
        Submit(0, 1, 2, "high");
        QCOMPARE(dialogs_.LastText(), QString("'high' is not a valid number."));
        QVERIFY(!QueryActive);
        QCOMPARE(query_->RememberedNodeVariable(), -1);
    }

    void periodChangeCountsAgain()
    {
        query_->ShowQuery();
        Submit(0, 1, 2, "50");
        QCOMPARE(query_->Matches(), 2);
        // What a period change does: the classes first, then the hook.
        ProjectNet.JuncAt(1)->PropValues[slot::JuncElev] = "90";
        RefreshNodeClasses();
        query_->Reevaluate();
        QCOMPARE(query_->Matches(), 3);
        QCOMPARE(query_->ResultLabel()->text(), QString("3 items found"));
    }
};

QTEST_MAIN(QueryTest)
#include "query_test.moc"
