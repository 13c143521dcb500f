// The Controls Editor, the demands editor and the Source Editor driven with
// keys and clicks.
#include "Dcontrol.h"
#include "Ddemand.h"
#include "Dsource.h"
#include "Ueditgrid.h"
#include "Ueditwindows.h"
#include "Dpattern.h"
#include "editing_test_support.h"

#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

namespace {

// Keys typed into a form need an active window. A failed wait returns from this helper only, so
// the calling test goes on.
void Activate(QWidget& form)
{
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
}

// Types as a user does: making the cell current opens its editor, which takes the focus, and
// Return stores the text in the model. In the last row Return also adds a new row.
void TypeInCell(TEditGrid* grid, int row, int column, const QString& text)
{
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(row, column));
    // The focus reaches the cell editor only once pending events are handled.
    QApplication::processEvents();
    QWidget* editor = QApplication::focusWidget();
    // If the focus is still on the grid no editor has opened, and the keys would go to the wrong
    // widget.
    QVERIFY(editor && editor != grid);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
}

} // namespace

// For the editors opened through an Edit function, a test first gives OnDialog what the user does
// in the next dialog and then calls the function, which runs it. The return value, the model and
// what the fixture recorded are compared afterwards. The other tests build a form directly or
// through EditorWindow.
class OtherFormsTest : public QObject {
    Q_OBJECT

private slots:
    void controlsEditorShowsAndStoresTheText_data();
    void controlsEditorShowsAndStoresTheText();
    void controlsEditorUnchangedOrCancelledStoresNothing();

    void demandsEditorOpensWithCategoriesAndFirstSlots();
    void demandsEditorDropsRowsWithoutBaseDemand();
    void demandsEditorWithNoRowKeepsOneZeroCategory();
    void demandsEditorEnterInLastRowAddsARow();

    void sourceEditorStoresTheTypeWord_data();
    void sourceEditorStoresTheTypeWord();
    void sourceQualityTakesOnlyAPositiveNumber();

    void screenshotEditorsShowTheSelectedOrFirstObject();
};

// ------------------------------------------------------------------------
// Controls.

void OtherFormsTest::controlsEditorShowsAndStoresTheText_data()
{
    QTest::addColumn<bool>("ruleBased");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("help");
    // The number is the help context that a click on Help has to ask for.
    QTest::newRow("simple") << false << "Simple Controls Editor" << 164;
    QTest::newRow("rules") << true << "Rule-Based Controls Editor" << 165;
}

void OtherFormsTest::controlsEditorShowsAndStoresTheText()
{
    QFETCH(bool, ruleBased);
    QFETCH(QString, caption);
    QFETCH(int, help);
    TEditorFixture f;
    // A reference into the project, not a copy: after EditControls it shows the lines that were
    // stored.
    QStringList& text = ruleBased ? ProjectNet.RuleText : ProjectNet.SimpleControlText;
    text = {"LINK 12 CLOSED IF NODE 2 ABOVE 140", "LINK 12 OPEN IF NODE 2 BELOW 110"};
    QString shownCaption, status;
    bool fixedPitch = false, noWrap = false, bothBars = false;
    QString shownText;
    // A failed QVERIFY or QCOMPARE in here would leave just the lambda and not the test. What the
    // form shows is therefore copied out and compared after the dialog has closed.
    f.OnDialog<TControlsForm>([&](TControlsForm& form) {
        shownCaption = form.windowTitle();
        status = form.StatusLine()->text();
        fixedPitch = QFontInfo(form.Editor()->font()).fixedPitch();
        noWrap = form.Editor()->lineWrapMode() == QPlainTextEdit::NoWrap;
        bothBars = form.Editor()->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff
            && form.Editor()->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
        shownText = form.Editor()->toPlainText();
        Activate(form);
        form.Editor()->setFocus();
        // Return at the end of the text starts a third line, so the two existing statements stay
        // whole.
        form.Editor()->moveCursor(QTextCursor::End);
        QTest::keyClick(form.Editor(), Qt::Key_Return);
        // Not checked here: any text is taken.
        QTest::keyClicks(form.Editor(), "LINK 99 NONSENSE");
        // Help comes before OK, because OK ends the dialog.
        QTest::mouseClick(form.HelpButton(), Qt::LeftButton);
        QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    });
    QVERIFY(EditControls(ruleBased));
    QCOMPARE(shownCaption, caption);
    QCOMPARE(status, QString(" Click Help to review format of Controls statements"));
    QVERIFY(fixedPitch);
    QVERIFY(noWrap);
    QVERIFY(bothBars);
    QCOMPARE(shownText, QString("LINK 12 CLOSED IF NODE 2 ABOVE 140\nLINK 12 OPEN IF NODE 2 BELOW 110"));
    // The text is split at its line ends again, one statement to a list entry.
    QCOMPARE(text, (QStringList{"LINK 12 CLOSED IF NODE 2 ABOVE 140",
                                "LINK 12 OPEN IF NODE 2 BELOW 110", "LINK 99 NONSENSE"}));
    QVERIFY(ProjectModified);
    // One notification for the whole edit, not one for each line.
    QCOMPARE(f.Notified, 1);
    QCOMPARE(f.HelpContexts, QList<int>{help});
    QCOMPARE(f.Script.DialogNames, QStringList{ruleBased ? "rules" : "controls"});
}

void OtherFormsTest::controlsEditorUnchangedOrCancelledStoresNothing()
{
    TEditorFixture f;
    ProjectNet.SimpleControlText = {"LINK 1 OPEN AT TIME 2"};
    f.OnDialog<TControlsForm>([](TControlsForm& form) {
        QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    });
    // OK on an unchanged text counts as no edit: the result is false, as it is after Cancel.
    QVERIFY(!EditControls(false));
    f.OnDialog<TControlsForm>([](TControlsForm& form) {
        Activate(form);
        form.Editor()->setFocus();
        // The text is changed this time, so it is Cancel alone that keeps it from being stored.
        QTest::keyClicks(form.Editor(), "junk");
        QTest::mouseClick(form.CancelButton(), Qt::LeftButton);
    });
    QVERIFY(!EditControls(false));
    QCOMPARE(ProjectNet.SimpleControlText, QStringList{"LINK 1 OPEN AT TIME 2"});
    QCOMPARE(f.Notified, 0);
    QVERIFY(!ProjectModified);
}

// ------------------------------------------------------------------------
// Demands.

void OtherFormsTest::demandsEditorOpensWithCategoriesAndFirstSlots()
{
    TEditorFixture f;
    TJunc* junc = ProjectNet.JuncAt(f.AddNode(ocJunction, "J7"));
    // The junction's own slots differ on purpose from the first category, "1" and "P1", so the
    // first row shows which of the two the editor reads.
    junc->PropValues[slot::JuncDemand] = "12";
    junc->PropValues[slot::JuncPattern] = "DAY";
    QStringList many;
    for (int i = 0; i < 12; ++i)
        many << QString("%1\rP%1\rC%1").arg(i + 1);
    // An entry is base demand, pattern and category name with a carriage return between them: the
    // first is 1, P1, C1 and the twelfth 12, P12, C12.
    junc->DemandList = many;
    QString caption;
    int rows = 0;
    QStringList first, last, headings;
    f.OnDialog<TDemandsForm>([&](TDemandsForm& form) {
        caption = form.windowTitle();
        rows = form.GridModel()->rowCount();
        first = form.GridModel()->Row(0);
        last = form.GridModel()->Row(11);
        for (int c = 0; c < 3; ++c)
            headings << form.GridModel()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        QTest::mouseClick(form.HelpButton(), Qt::LeftButton);
        QTest::mouseClick(form.CancelButton(), Qt::LeftButton);
    });
    QVERIFY(!EditDemands(0));
    QCOMPARE(caption, QString("Demands for Junction J7"));
    QCOMPARE(headings, (QStringList{"Base Demand", "Time Pattern", "Category"}));
    QCOMPARE(rows, 12);
    // Demand and pattern come from the slots, the category name from the list entry.
    QCOMPARE(first, (QStringList{"12", "DAY", "C1"}));
    // The later rows come from the list alone; this 12 is the twelfth entry's own demand.
    QCOMPARE(last, (QStringList{"12", "P12", "C12"}));
    QCOMPARE(f.HelpContexts, QList<int>{216});
    // Cancel leaves the list as it was, including the first entry that differs from the slots.
    QCOMPARE(junc->DemandList, many);

    // Fewer categories: ten rows.
    junc->DemandList = {"1\rA\rB"};
    f.OnDialog<TDemandsForm>([&](TDemandsForm& form) {
        rows = form.GridModel()->rowCount();
        QTest::mouseClick(form.CancelButton(), Qt::LeftButton);
    });
    EditDemands(0);
    // Ten is the least number of rows; the twelve categories above got a row each.
    QCOMPARE(rows, 10);
}

void OtherFormsTest::demandsEditorDropsRowsWithoutBaseDemand()
{
    TEditorFixture f;
    TJunc* junc = ProjectNet.JuncAt(f.AddNode(ocJunction, "J1"));
    junc->PropValues[slot::JuncDemand] = "10";
    junc->PropValues[slot::JuncPattern] = "";
    // One category with neither pattern nor name: both fields after the demand are empty.
    junc->DemandList = {"10\r\r"};
    f.OnDialog<TDemandsForm>([](TDemandsForm& form) {
        Activate(form);
        TypeInCell(form.Grid(), 0, 1, "DAY");
        TypeInCell(form.Grid(), 0, 2, "Domestic");
        // A pattern and a category without a base demand: dropped.
        TypeInCell(form.Grid(), 1, 1, "NIGHT");
        TypeInCell(form.Grid(), 1, 2, "Lost");
        // A demand alone is enough to keep a row, even with an empty row above it.
        TypeInCell(form.Grid(), 2, 0, "2.5");
        QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    });
    QVERIFY(EditDemands(0));
    // Pattern and category are stored with a blank at the end, so an empty field becomes a single
    // blank; the base demand gets none. The third grid row becomes the second entry.
    QCOMPARE(junc->DemandList, (QStringList{"10\rDAY \rDomestic ", "2.5\r \r "}));
    QCOMPARE(junc->PropValues[slot::JuncDemand], QString("10"));
    // The junction's own slots are taken from the first row kept, the blank after the pattern
    // included.
    QCOMPARE(junc->PropValues[slot::JuncPattern], QString("DAY "));
    // Counts the rows kept, not the rows filled in: the one without a demand is left out.
    QCOMPARE(junc->PropValues[slot::JuncDmndCount], QString("2"));
    QCOMPARE(f.Shown, (QList<QPair<int, int>>{{ocJunction, 0}}));
    QCOMPARE(f.Notified, 1);
}

void OtherFormsTest::demandsEditorWithNoRowKeepsOneZeroCategory()
{
    TEditorFixture f;
    TJunc* junc = ProjectNet.JuncAt(f.AddNode(ocJunction, "J1"));
    junc->PropValues[slot::JuncDemand] = "3";
    junc->DemandList = {"3\r\r"};
    f.OnDialog<TDemandsForm>([](TDemandsForm& form) {
        Activate(form);
        // Clear the one base demand.
        TypeInCell(form.Grid(), 0, 0, "\b");
        QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    });
    QVERIFY(EditDemands(0));
    // Emptying the only demand leaves no row to keep, yet the list does not become empty: a single
    // category with demand 0 takes its place.
    QCOMPARE(junc->DemandList, QStringList{"0\r \r "});
    QCOMPARE(junc->PropValues[slot::JuncDemand], QString("0"));
    QCOMPARE(junc->PropValues[slot::JuncPattern], QString(" "));
    // The count follows the category that was put in, so it is 1 and not 0.
    QCOMPARE(junc->PropValues[slot::JuncDmndCount], QString("1"));
    QCOMPARE(f.Notified, 1);
}

void OtherFormsTest::demandsEditorEnterInLastRowAddsARow()
{
    TEditorFixture f;
    TDemandsForm form("J1");
    // Without categories the grid opens with its least number of rows, ten, so row 9 below is the
    // last.
    form.SetRows({});
    Activate(form);
    TypeInCell(form.Grid(), 9, 2, "Last");
    QCOMPARE(form.GridModel()->rowCount(), 11);
    // The current cell moves to the first column of the new row, ready for the next demand.
    QCOMPARE(form.Grid()->currentIndex(), form.GridModel()->index(10, 0));
    QCOMPARE(form.GridModel()->headerData(10, Qt::Vertical, Qt::DisplayRole).toString(),
             QString("11"));
    // A block pasted from a spreadsheet fills the cells from the current one.
    form.Grid()->CommitEdit();
    // Tabs separate the columns and line ends the rows, as spreadsheets copy them. The line end
    // after the last row must not add an empty row.
    QApplication::clipboard()->setText("4\tP1\tHomes\r\n5\tP2\tShops\r\n");
    form.Grid()->setCurrentIndex(form.GridModel()->index(10, 0));
    // Making the cell current has opened its editor again. Ending that edit first lets Ctrl+V
    // reach the grid as a block paste and not a text field.
    form.Grid()->CommitEdit();
    QTest::keyClick(form.Grid(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(form.GridModel()->Row(10), (QStringList{"4", "P1", "Homes"}));
    // The grid had 11 rows, the last of them with index 10, so the second pasted line had to add
    // row 11.
    QCOMPARE(form.GridModel()->Row(11), (QStringList{"5", "P2", "Shops"}));
    QVERIFY(form.Modified());

    // Ctrl+Insert opens an empty row above the current one, Ctrl+Delete
    // takes the current row out.
    const int rows = form.GridModel()->rowCount();
    // (typed into the open cell editor, as the keys reach it).
    form.Grid()->setCurrentIndex(form.GridModel()->index(11, 1));
    QWidget* editor = QApplication::focusWidget();
    // The keys go to the open editor here, so the grid has to catch them from there.
    QVERIFY(editor && editor != form.Grid());
    QTest::keyClick(editor, Qt::Key_Insert, Qt::ControlModifier);
    QCOMPARE(form.GridModel()->rowCount(), rows + 1);
    // The new row takes index 11 and pushes the Shops row down to 12.
    QCOMPARE(form.GridModel()->Row(11), (QStringList{"", "", ""}));
    QCOMPARE(form.GridModel()->Row(12), (QStringList{"5", "P2", "Shops"}));
    form.Grid()->setCurrentIndex(form.GridModel()->index(10, 0));
    form.Grid()->CommitEdit();
    // Sent to the grid itself after the edit has ended, so the shortcut is tried without an open
    // editor too.
    QTest::keyClick(form.Grid(), Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(form.GridModel()->rowCount(), rows);
    // With the Homes row gone the empty row moves up from 11 to 10 and Shops from 12 to 11.
    QCOMPARE(form.GridModel()->Row(10), (QStringList{"", "", ""}));
    QCOMPARE(form.GridModel()->Row(11), (QStringList{"5", "P2", "Shops"}));
}

// ------------------------------------------------------------------------
// Sources.

void OtherFormsTest::sourceEditorStoresTheTypeWord_data()
{
    QTest::addColumn<int>("category");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("word");
    // The box shows a readable name, while the project stores the keyword.
    QTest::newRow("junction, flow paced") << int(ocJunction) << "Flow Paced Booster" << "FLOWPACED";
    QTest::newRow("reservoir, setpoint") << int(ocReservoir) << "Setpoint Booster" << "SETPOINT";
    QTest::newRow("tank, mass") << int(ocTank) << "Mass Booster" << "MASS";
}

void OtherFormsTest::sourceEditorStoresTheTypeWord()
{
    QFETCH(int, category);
    QFETCH(QString, choice);
    QFETCH(QString, word);
    TEditorFixture f;
    const int index = f.AddNode(category, "N1");
    TNode* node = ProjectNet.NodeAt(category, index);
    // Quality, pattern and type lie in three slots in a row, but where they begin depends on the
    // kind of node.
    const int first = SourceQualSlot(category);
    node->PropValues[first] = "1.5";
    node->PropValues[first + 1] = "DAY";
    // Written in small letters, the keyword still has to open as "Concentration".
    node->PropValues[first + 2] = "concen";
    QString caption, opening;
    f.OnDialog<TSourceForm>([&](TSourceForm& form) {
        caption = form.windowTitle();
        opening = form.TypeBox()->currentText();
        Activate(form);
        // The loop below also stops at the last entry, so a choice that is missing from the box
        // leads to a failed comparison of the word and not to an endless loop.
        form.TypeBox()->setFocus();
        // Down-arrow to the choice, as a user would.
        while (form.TypeBox()->currentText() != choice
               && form.TypeBox()->currentIndex() < form.TypeBox()->count() - 1)
            QTest::keyClick(form.TypeBox(), Qt::Key_Down);
        QTest::mouseClick(form.HelpButton(), Qt::LeftButton);
        QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    });
    QVERIFY(EditSource(category, index));
    QCOMPARE(caption, QString("Source Editor for Node N1"));
    QCOMPARE(opening, QString("Concentration"));
    QCOMPARE(node->PropValues[first], QString("1.5"));
    QCOMPARE(node->PropValues[first + 1], QString("DAY"));
    // The type is replaced by the keyword in capitals, while quality and pattern above pass
    // through the dialog unchanged.
    QCOMPARE(node->PropValues[first + 2], word);
    QCOMPARE(f.Shown, (QList<QPair<int, int>>{{category, index}}));
    QCOMPARE(f.Repainted, (QList<QPair<int, int>>{{category, index}}));
    QCOMPARE(f.Notified, 1);
    QCOMPARE(f.HelpContexts, QList<int>{245});
}

void OtherFormsTest::sourceQualityTakesOnlyAPositiveNumber()
{
    TEditorFixture f;
    const int index = f.AddNode(ocJunction, "J1");
    TNode* node = ProjectNet.NodeAt(ocJunction, index);
    f.OnDialog<TSourceForm>([](TSourceForm& form) {
        Activate(form);
        form.QualityEdit()->setFocus();
        form.QualityEdit()->clear();
        // Only digits and one point get in, whatever the locale.
        QTest::keyClicks(form.QualityEdit(), "-1a2.5,.3 ");
        // The keys above leave 12.53: the minus, the letter, the comma, the second point and the
        // blank are dropped. A paste passes the same filter, so x is lost and 7 goes to the end.
        QApplication::clipboard()->setText("x7");
        QTest::keyClick(form.QualityEdit(), Qt::Key_V, Qt::ControlModifier);
        form.PatternEdit()->setFocus();
        QTest::keyClicks(form.PatternEdit(), "P2");
        QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    });
    QVERIFY(EditSource(ocJunction, index));
    // 12.53 from the keys and 7 from the clipboard.
    QCOMPARE(node->PropValues[slot::JuncSrcQual], QString("12.537"));
    QCOMPARE(node->PropValues[slot::JuncSrcPat], QString("P2"));
    // The node had no type set by the test; OK stores the one the box opens with.
    QCOMPARE(node->PropValues[slot::JuncSrcType], QString("CONCEN"));

    // OK without a change stores the same values and sends nothing.
    f.Notified = 0;
    f.OnDialog<TSourceForm>([](TSourceForm& form) {
        QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    });
    // True although nothing changed, unlike EditControls: here the result says that OK was
    // pressed, and only the missing notification tells that the values are the same.
    QVERIFY(EditSource(ocJunction, index));
    QCOMPARE(f.Notified, 0);
}

// ------------------------------------------------------------------------
// The editors as screenshot windows.

void OtherFormsTest::screenshotEditorsShowTheSelectedOrFirstObject()
{
    TEditorFixture f;
    QString error;
    // -1 for category and index stands for no selection. Without an object to show there is no
    // window, and the reason comes back in the last argument.
    QVERIFY(!EditorWindow("pattern", -1, -1, error));
    QCOMPARE(error, QString("the project has no pattern"));
    QVERIFY(!EditorWindow("source", -1, -1, error));
    QCOMPARE(error, QString("the project has no node"));

    f.AddPattern("1", {"1"});
    f.AddPattern("DAY", {"0.5", "1.5"});
    // The reservoir is added before the junction, so the order of adding and the order of the
    // kinds give different first nodes.
    f.AddNode(ocReservoir, "R1");
    f.AddNode(ocJunction, "J1");
    ProjectNet.RuleText = {"RULE 1"};
    auto pattern = EditorWindow("pattern", ocPattern, 1, error);
    QVERIFY(pattern);
    // The selected pattern, index 1, is shown and not the first one.
    QCOMPARE(static_cast<TPatternForm*>(pattern.get())->PatternId(), QString("DAY"));
    // A selection of another kind: the first of the editor's kind.
    pattern = EditorWindow("pattern", ocJunction, 0, error);
    // A junction is selected, which the pattern editor cannot show, so it falls back to the
    // pattern with index 0.
    QCOMPARE(static_cast<TPatternForm*>(pattern.get())->PatternId(), QString("1"));
    auto source = EditorWindow("source", ocReservoir, 0, error);
    QCOMPARE(source->windowTitle(), QString("Source Editor for Node R1"));
    source = EditorWindow("source", -1, -1, error);
    // With nothing selected the junctions are tried before the reservoirs, although R1 was added
    // first.
    QCOMPARE(source->windowTitle(), QString("Source Editor for Node J1"));
    auto demands = EditorWindow("demands", -1, -1, error);
    QCOMPARE(demands->windowTitle(), QString("Demands for Junction J1"));
    auto rules = EditorWindow("rules", -1, -1, error);
    // Rules need no selection: the form shows the whole rule text of the project.
    QCOMPARE(static_cast<TControlsForm*>(rules.get())->Lines(), QStringList{"RULE 1"});
    // The patterns added above do not count as curves, so this editor still has nothing to show.
    QVERIFY(!EditorWindow("curve", -1, -1, error));
    QCOMPARE(error, QString("the project has no curve"));
    // Nothing reached the model.
    QCOMPARE(f.Notified, 0);
    QCOMPARE(ProjectNet.IdAt(ocPattern, 1), QString("DAY"));
}

QTEST_MAIN(OtherFormsTest)
#include "other_forms_test.moc"
