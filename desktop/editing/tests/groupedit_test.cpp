// Group edit over a region of the map canvas: which objects lie inside,
// the condition, the three actions and their number texts, the demand
// categories, the map's colours, the results state and the messages.
#include "Dgrouped.h"
#include "Udialogs.h"
#include "Umapcanvas.h"
#include "map_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QtTest>

namespace {

// J1 (40, 100), J2 (80, 100) and J4 (60, 60) lie in the left half, J3
// (160, 100) in the right; J5 has no coordinates. P1 J1-J2 and P3 J1-J4
// lie inside, P2 J2-J3 crosses the region's edge.
void BuildNetwork()
{
    NewMapFixture();
    // The elevations tell number from text comparison: 9.5 is below 10 as a number, but "9.5"
    // sorts after "10" as text. J1 to J5 get the indices 0 to 4.
    PlaceNode(ocJunction, "J1", 40, 100, "9.5");
    PlaceNode(ocJunction, "J2", 80, 100, "10.5");
    PlaceNode(ocJunction, "J3", 160, 100, "10.5");
    PlaceNode(ocJunction, "J4", 60, 60, "100");
    // J5 has the same elevation as J4, so a condition on elevation cannot be what leaves it out;
    // its missing coordinates are.
    PlaceNode(ocJunction, "J5", NO_VALUE, NO_VALUE, "100");
    JoinNodes(ocPipe, "P1", "J1", "J2");
    JoinNodes(ocPipe, "P2", "J2", "J3");
    JoinNodes(ocPipe, "P3", "J1", "J4");
}

// Reads a stored text straight from the project, past the code under test. The index has to exist
// in the category.
QString Prop(int category, int index, int slotNumber)
{
    return IsNodeCategory(category) ? ProjectNet.NodeAt(category, index)->PropValues[slotNumber]
                                    : ProjectNet.LinkAt(category, index)->PropValues[slotNumber];
}

// Condition stays as a new request has it, and in that state it filters nothing: the tests that
// leave it alone get every object inside the region edited. conditionSelects fills it in
// afterwards.
TGroupEditRequest Request(int objects, int slotNumber, int action, const QString& value)
{
    TGroupEditRequest r;
    r.Objects = objects;
    r.Slot = slotNumber;
    r.Action = action;
    r.Value = value;
    return r;
}

}  // namespace

class GroupEditTest : public QObject {
    Q_OBJECT

    TScriptedDialogs dialogs_;
    std::unique_ptr<TMapCanvas> canvas_;

    // The left half of the canvas as the region, closed as the region tool
    // leaves it.
    void OutlineLeftHalf()
    {
        const QPoint j2 = canvas_->Map.NodePixel(ocJunction, 1);
        const QPoint j3 = canvas_->Map.NodePixel(ocJunction, 2);
        // Halfway between J2 and J3, at x = (80 + 160) / 2 = 120 in map units. Working from the
        // pixels of the two nodes keeps the edge between them at any scale of the view.
        const int right = (j2.x() + j3.x()) / 2;
        // The first point is repeated at the end to close the outline. The bottom at 400 lies
        // below the canvas, which is 200 high, so the region takes in its full height.
        const QPolygon region({QPoint(0, 0), QPoint(right, 0), QPoint(right, 400), QPoint(0, 400), QPoint(0, 0)});
        canvas_->SetRegion(region);
        // A failed check here returns from this helper only; the calling init carries on.
        QVERIFY(canvas_->HasRegion());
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
        // The network comes before the canvas, and the canvas needs its size and a refreshed view
        // before the region is outlined, because the outline is computed from node pixels.
        BuildNetwork();
        dialogs_.Messages.clear();
        canvas_ = std::make_unique<TMapCanvas>();
        canvas_->resize(200, 200);
        canvas_->show();
        canvas_->RefreshMapView();
        OutlineLeftHalf();
    }
    void cleanup() { canvas_.reset(); }

    void windingRuleDecidesInside_data()
    {
        QTest::addColumn<QPolygon>("region");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<bool>("inside");
        // Neither polygon repeats its first point, so the side from the last point back to the
        // first is implied.
        const QPolygon square({QPoint(0, 0), QPoint(10, 0), QPoint(10, 10), QPoint(0, 10)});
        // A star drawn in one stroke: its centre is inside under the
        // non-zero rule (outside under even-odd).
        const QPolygon star({QPoint(50, 0), QPoint(79, 90), QPoint(2, 35), QPoint(98, 35), QPoint(21, 90)});
        QTest::newRow("inside a square") << square << QPoint(5, 5) << true;
        QTest::newRow("outside a square") << square << QPoint(15, 5) << false;
        // The stroke goes round (50, 50) twice in the same direction. A winding number of 2 is not
        // zero, hence inside; an even count of crossings would say outside.
        QTest::newRow("centre of a star") << star << QPoint(50, 50) << true;
        // The point lies in the gap between two tips of the star, within its bounding box but not
        // within its outline.
        QTest::newRow("outside a star's point") << star << QPoint(5, 80) << false;
    }
    void windingRuleDecidesInside()
    {
        QFETCH(QPolygon, region);
        QFETCH(QPoint, point);
        QFETCH(bool, inside);
        QCOMPARE(InsideRegion(region, point), inside);
    }

    void numberTexts_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("changed");
        // Replace does no arithmetic: the blanks around the value and its trailing zero are kept.
        QTest::newRow("replace keeps the text as typed") << "100" << int(gaReplace) << " 12.0 " << " 12.0 " << true;
        // Two decimals are written even where the product is whole.
        QTest::newRow("100 x 1.5 is 150.00") << "100" << int(gaMultiply) << "1.5" << "150.00" << true;
        // 0.013 x 1.2 = 0.0156 would shrink to 0.02 with two decimals, so a result that needs more
        // digits gets them.
        QTest::newRow("0.013 x 1.2 keeps its digits") << "0.013" << int(gaMultiply) << "1.2" << "0.0156" << true;
        QTest::newRow("10 + 2.25") << "10" << int(gaAdd) << "2.25" << "12.25" << true;
        QTest::newRow("1 / 3 of seven digits") << "1" << int(gaMultiply) << "0.3333333" << "0.3333333" << true;
        // When the current text is not a number, multiplying and adding return false and hand the
        // text back as it was.
        QTest::newRow("a word is not multiplied") << "North" << int(gaMultiply) << "2" << "North" << false;
        QTest::newRow("an empty text is not added to") << "" << int(gaAdd) << "2" << "" << false;
    }
    void numberTexts()
    {
        QFETCH(QString, current);
        QFETCH(int, action);
        QFETCH(QString, value);
        QFETCH(QString, result);
        QFETCH(bool, changed);
        QString text;
        // The return value says whether the text was edited. The result argument is filled in both
        // cases, so it can be compared for the unchanged rows too.
        QCOMPARE(GroupEditedText(current, action, value, text), changed);
        QCOMPARE(text, result);
    }

    void junctionsInsideTheRegionAreEdited()
    {
        const int n = ApplyGroupEdit(Request(goJunctions, slot::JuncElev, gaMultiply, "1.5"), *canvas_);
        QCOMPARE(n, 3);  // J1, J2, J4; not J3 (outside) nor J5 (not on the map)
        // J4 is junction 3: 100 x 1.5 = 150, written with two decimals.
        QCOMPARE(Prop(ocJunction, 3, slot::JuncElev), QString("150.00"));
        QCOMPARE(Prop(ocJunction, 2, slot::JuncElev), QString("10.5"));
        QCOMPARE(Prop(ocJunction, 4, slot::JuncElev), QString("100"));
        QCOMPARE(dialogs_.LastText(), QString("3 Junctions were updated."));
        // NewMapFixture cleared the flag in init, so it is the edit that set it.
        QVERIFY(ProjectModified);
    }

    void pipesNeedBothEndsInside()
    {
        const int n = ApplyGroupEdit(Request(goPipes, slot::PipeDiam, gaReplace, "300"), *canvas_);
        QCOMPARE(n, 2);
        QCOMPARE(Prop(ocPipe, 0, slot::PipeDiam), QString("300"));
        // P2 starts inside at J2 and ends outside at J3; one end is not enough.
        QVERIFY(Prop(ocPipe, 1, slot::PipeDiam) != "300");
        QCOMPARE(Prop(ocPipe, 2, slot::PipeDiam), QString("300"));
        QCOMPARE(dialogs_.LastText(), QString("2 Pipes were updated."));
    }

    void conditionSelects_data()
    {
        QTest::addColumn<int>("conditionSlot");
        QTest::addColumn<int>("comparison");
        QTest::addColumn<QString>("operand");
        QTest::addColumn<QStringList>("edited");
        // The comparisons are 0 below, 1 equal, 2 above. J3 with 10.5 and J5 with 100 are above 10
        // as well, but J3 lies outside the region and J5 is not on the map.
        QTest::newRow("elevation above 10") << slot::JuncElev << 2 << "10" << QStringList({"J2", "J4"});
        // The blanks around the operand do not matter, and 9.5 has to be compared as a number: as
        // text it would come after "10".
        QTest::newRow("elevation below 10") << slot::JuncElev << 0 << " 10 " << QStringList({"J1"});
        // The trailing blank of J1's "North " is ignored, while the case of J2's "north" counts.
        QTest::newRow("tag equal to North") << slot::Tag << 1 << "North" << QStringList({"J1"});
        // The text is compared by character code: "n" (110) comes after "N" (78), so "north" is
        // above "North".
        QTest::newRow("tag above North as text") << slot::Tag << 2 << "North" << QStringList({"J2"});
    }
    void conditionSelects()
    {
        QFETCH(int, conditionSlot);
        QFETCH(int, comparison);
        QFETCH(QString, operand);
        QFETCH(QStringList, edited);
        ProjectNet.JuncAt(0)->PropValues[slot::Tag] = "North ";
        ProjectNet.JuncAt(1)->PropValues[slot::Tag] = "north";
        // The edit writes to the emitter coefficient, which no condition here looks at. The value
        // 0.5 therefore marks the objects that were picked without changing what the condition
        // reads.
        TGroupEditRequest r = Request(goJunctions, slot::JuncEmitter, gaReplace, "0.5");
        r.Condition.FilterColumn = conditionSlot;
        r.Condition.Comparison = comparison;
        r.Condition.Operand = operand;
        QCOMPARE(ApplyGroupEdit(r, *canvas_), int(edited.size()));
        QStringList got;
        // Goes over the junctions outside the region as well, so one edited there by mistake would
        // show up in the comparison.
        for (int i = 0; i < ProjectNet.Count(ocJunction); ++i)
            if (Prop(ocJunction, i, slot::JuncEmitter) == "0.5") got << ProjectNet.IdAt(ocJunction, i);
        QCOMPARE(got, edited);
    }

    void wordsAreCountedButNotChanged()
    {
        for (int i = 0; i < 4; ++i) ProjectNet.JuncAt(i)->PropValues[slot::JuncPattern] = "P" + QString::number(i);
        // Three junctions match and are counted, although adding 1 to "P0" changes nothing: the
        // returned number is that of objects selected, not of texts altered.
        QCOMPARE(ApplyGroupEdit(Request(goJunctions, slot::JuncPattern, gaAdd, "1"), *canvas_), 3);
        QCOMPARE(Prop(ocJunction, 0, slot::JuncPattern), QString("P0"));
    }

    void baseDemandReachesTheFirstCategory()
    {
        TJunc* j1 = ProjectNet.JuncAt(0);
        j1->PropValues[slot::JuncDemand] = "2";
        j1->PropValues[slot::JuncPattern] = "PAT1";
        // The first entry repeats the base demand and pattern of the junction's own slots; an edit
        // of either slot has to keep the two in step.
        j1->DemandList = {MakeDemandEntry("2", "PAT1", "Homes"), MakeDemandEntry("7", "", "Shops")};
        QCOMPARE(ApplyGroupEdit(Request(goJunctions, slot::JuncDemand, gaMultiply, "3"), *canvas_), 3);
        QString base, pattern, name;
        SplitDemandEntry(j1->DemandList[0], base, pattern, name);
        // 2 x 3 = 6, in the same two-decimal form as in the slot.
        QCOMPARE(base, QString("6.00"));
        QCOMPARE(pattern, QString("PAT1"));
        QCOMPARE(name, QString("Homes"));
        SplitDemandEntry(j1->DemandList[1], base, pattern, name);
        // The second category keeps its 7; it is not multiplied to 21.
        QCOMPARE(base, QString("7"));
        ApplyGroupEdit(Request(goJunctions, slot::JuncPattern, gaReplace, "PAT2"), *canvas_);
        SplitDemandEntry(j1->DemandList[0], base, pattern, name);
        QCOMPARE(pattern, QString("PAT2"));
    }

    void editedJunctionChangesColourAndResultsGoStale()
    {
        NodeViewVariable = 1;  // Elevation: breaks 25, 50, 75, 100
        // The classes have to be computed before the view is drawn, since the map takes the
        // colours of its nodes from them.
        RefreshNodeClasses();
        canvas_->RefreshMapView();
        const QPoint p = canvas_->Map.NodePixel(ocJunction, 0);
        // J1's elevation of 9.5 is below the first break, hence class 0. Checking this first shows
        // that the later colour comes from the edit.
        QVERIFY(PixelIs(canvas_->Map.MapBitmap, p.x(), p.y(), NodeClassColors[0]));
        ResultsAvailable = true;
        ResultsStale = false;
        ApplyGroupEdit(Request(goJunctions, slot::JuncElev, gaReplace, "80"), *canvas_);
        // 80 lies between the breaks 75 and 100, the fourth class, counted from 0. The bitmap is
        // checked too, because the edit has to redraw the map itself; the test does not refresh
        // it.
        QCOMPARE(ProjectNet.JuncAt(0)->ColorClass, 3);
        QVERIFY(PixelIs(canvas_->Map.MapBitmap, p.x(), p.y(), NodeClassColors[3]));
        QVERIFY(ResultsStale);
        // A failed check above returns before these two lines; the NewMapFixture call of the next
        // init then resets both globals.
        ResultsAvailable = false;
        NodeViewVariable = 0;
    }

    void dialogSentenceAndNumberCheck()
    {
        TGroupEditForm form;
        QCOMPARE(form.windowTitle(), QString("Group Edit"));
        QCOMPARE(form.ObjectsBox()->currentText(), QString("Junctions"));
        QCOMPARE(form.Relation()->currentText(), QString("Equal To"));
        QCOMPARE(form.ActionBox()->currentText(), QString("Replace"));
        QVERIFY(!form.ConditionProperty()->isEnabled());
        form.WithBox()->setChecked(true);
        QVERIFY(form.ConditionProperty()->isEnabled());
        QStringList junctionProps;
        for (int i = 0; i < form.EditedProperty()->count(); ++i) junctionProps << form.EditedProperty()->itemText(i);
        QCOMPARE(junctionProps, QStringList({"Tag", "*Elevation", "Base Demand", "Demand Pattern",
                                             "Emitter Coeff.", "Initial Quality"}));
        for (int action = 0; action < 3; ++action) {
            form.ActionBox()->setCurrentIndex(action);
            // The loop ends with action 2, Add, which the request read further down still carries.
            QCOMPARE(form.ActionLabel()->text(), QString(QStringList({"with", "by", "to"})[action]));
        }
        // Another kind keeps the positions of both lists.
        form.EditedProperty()->setCurrentIndex(2);
        form.ConditionProperty()->setCurrentIndex(4);
        form.ObjectsBox()->setCurrentIndex(1);
        // Position 2 was Base Demand for junctions and is *Roughness for pipes: the position is
        // kept, not the property.
        QCOMPARE(form.EditedProperty()->currentText(), QString("*Roughness"));
        QCOMPARE(form.ConditionProperty()->currentText(), QString("Bulk Coeff."));
        form.NewValue()->setText("abc");
        // setText brings letters in past the key filter of the box, so OK has to check the number
        // itself. It reports the text and leaves the dialog open, with its result still 0.
        form.BtnOKClick();
        QCOMPARE(form.result(), 0);
        QCOMPARE(dialogs_.LastText(), QString("'abc' is not a valid number."));
        form.NewValue()->setText("120");
        form.ConditionValue()->setText("0.5");
        form.BtnOKClick();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        const TGroupEditRequest r = form.Request();
        QCOMPARE(r.Objects, int(goPipes));
        // The request carries the slot of the property, not its position in the list.
        QCOMPARE(r.Slot, slot::PipeRough);
        QCOMPARE(r.Action, int(gaAdd));
        QCOMPARE(r.Condition.FilterColumn, slot::PipeKbulk);
        // A text property takes any value.
        TGroupEditForm tags;
        tags.NewValue()->setText("North");
        // A new form starts on Tag, so the word passes the check that refused "abc" above.
        tags.BtnOKClick();
        QCOMPARE(tags.result(), int(QDialog::Accepted));
    }

    void changingThePropertyEmptiesItsValue()
    {
        TGroupEditForm form;
        form.NewValue()->setText("5");
        // Position 1 is *Elevation, the property whose key filter is tried at the end of this
        // test.
        form.EditedProperty()->setCurrentIndex(1);
        QVERIFY(form.NewValue()->text().isEmpty());
        form.WithBox()->setChecked(true);
        form.ConditionValue()->setText("5");
        form.ConditionProperty()->setCurrentIndex(3);
        QVERIFY(form.ConditionValue()->text().isEmpty());
        // The value box filters keys by its property: "*Elevation" takes
        // no letters.
        form.show();
        form.NewValue()->setFocus();
        QApplication::processEvents();
        // The letter is dropped and the rest is kept: a leading minus and a decimal point get in,
        // even though the locale writes a comma.
        QTest::keyClicks(form.NewValue(), "-1a2.5");
        QCOMPARE(form.NewValue()->text(), QString("-12.5"));
    }
};

QTEST_MAIN(GroupEditTest)
#include "groupedit_test.moc"
