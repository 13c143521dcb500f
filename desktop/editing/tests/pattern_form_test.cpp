// The Pattern Editor driven with keys and clicks: its chart, its grid, its
// files, its ID test and the replacement of a renamed pattern's references.
#include "Dpattern.h"
#include "Ueditgrid.h"
#include "editing_test_support.h"

#include <QAreaSeries>
#include <QChart>
#include <QClipboard>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QValueAxis>

namespace {

QList<QPointF> Points(QLineSeries* series)
{
    return series->points();
}

// Shows the form and gives it the keyboard.
void Activate(QWidget& form)
{
    // Key events and focus depend on an active window, so a test that types into cells must call
    // this before it looks for the focused editor.
    form.show();
    form.activateWindow();
    // A failed QVERIFY returns from the function it stands in, so this helper returns void and a
    // failure here does not by itself end the calling test.
    QVERIFY(QTest::qWaitForWindowActive(&form));
}

// Opens a cell of the grid, types the text and presses Enter.
void TypeInCell(TEditGrid* grid, int row, int column, const QString& text)
{
    // The order matters: the grid needs the focus before its current cell changes, because the
    // cell editor is then found as the widget that has the focus.
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(row, column));
    QApplication::processEvents();
    QWidget* editor = QApplication::focusWidget();
    QVERIFY(editor);
    // If the grid itself still had the focus, no editor was open and the keys below would go to
    // the wrong widget.
    QVERIFY(editor != grid);
    // A leading \b in the text acts as Backspace: "\b3" typed into a cell holding "1" leaves "3".
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
}

} // namespace

// QTest runs the private slots in the order they are declared, and the slot ending in _data
// supplies the rows for its namesake. The test slots share no members: each builds its own
// TEditorFixture before its forms, so the forms are destroyed first.
class PatternFormTest : public QObject {
    Q_OBJECT

private slots:
    void chartShowsStepsMeanAndTitles();
    void chartAxisStartsAtZeroUnlessDataLeaveIt_data();
    void chartAxisStartsAtZeroUnlessDataLeaveIt();
    void enterRedrawsAndInLastColumnAddsAColumn();
    void longPatternDrawsRunsOfStepsButAveragesAll();
    void loadEmptiesTheCellsAndAddsColumns();
    void loadOfAMissingFileKeepsTheControls();
    void saveWritesThePatternFile();
    void renameAnsweredYesReplacesEveryReference();
    void renameAnsweredNoChangesOnlyThePattern();
    void duplicateIdKeepsTheDialogOpen();
    void idBoxDropsBlanksSemicolonsAndQuotes();
    void okStoresOnlyWhenEditedAndAlwaysNotifies();
};

void PatternFormTest::chartShowsStepsMeanAndTitles()
{
    TEditorFixture f;
    // Set before SetData, so that the chart is drawn with steps of two hours.
    ProjectNet.Options.PropValues[opt::PatStep] = "2";
    TPatternForm form;
    // A cell that is no number is skipped by the chart and stays text.
    form.SetData("1", "", {"0.5", "1.5", "abc", "1.0"});
    // A number gives two points, the left and right end of its step. The skipped "abc" takes up no
    // time either: 1.0 runs from hour 4 to 6, directly after 1.5, although it stands in the fourth
    // cell.
    QCOMPARE(Points(form.StepSeries()),
             (QList<QPointF>{{0, 0.5}, {2, 0.5}, {2, 1.5}, {4, 1.5}, {4, 1.0}, {6, 1.0}}));
    QCOMPARE(form.AreaSeries()->upperSeries(), form.StepSeries());
    // The mean is a flat line over the whole time span: (0.5 + 1.5 + 1.0) / 3 = 1.0, with the
    // skipped cell left out of the divisor.
    QCOMPARE(Points(form.MeanSeries()), (QList<QPointF>{{0, 1.0}, {6, 1.0}}));
    QCOMPARE(form.AxisY()->titleText(), QString("Avg. = 1.00"));
    QCOMPARE(form.AxisX()->titleText(), QString("Time (Time Period = 2 hrs)"));
    QCOMPARE(form.AxisX()->max(), 6.0);
    QCOMPARE(form.AxisY()->min(), 0.0);
    QCOMPARE(form.GridModel()->Cell(1, 2), QString("abc"));
    // Four values still give a full day of 24 columns. Row 0 shows the period numbers, counted
    // from 1, and row 1 holds the multipliers.
    QCOMPARE(form.GridModel()->columnCount(), 24);
    QCOMPARE(form.GridModel()->data(form.GridModel()->index(0, 23), Qt::DisplayRole).toString(),
             QString("24"));
    QCOMPARE(form.GridModel()->headerData(0, Qt::Vertical, Qt::DisplayRole).toString(),
             QString("Time Period"));
    QCOMPARE(form.GridModel()->headerData(1, Qt::Vertical, Qt::DisplayRole).toString(),
             QString("Multiplier"));
    // Filling the form through SetData does not count as an edit.
    QVERIFY(!form.Modified());

    // No number at all: no points and the plain title; a step that is no
    // time counts as one hour.
    ProjectNet.Options.PropValues[opt::PatStep] = "soon";
    form.SetData("1", "", {"", "x"});
    QVERIFY(Points(form.StepSeries()).isEmpty());
    QVERIFY(Points(form.MeanSeries()).isEmpty());
    QCOMPARE(form.AxisY()->titleText(), QString("Multiplier"));
    form.SetData("1", "", {"3"});
    // The single step ends at hour 1, which shows the fallback step length at work.
    QCOMPARE(Points(form.StepSeries()), (QList<QPointF>{{0, 3}, {1, 3}}));
    QCOMPARE(form.AxisY()->titleText(), QString("Avg. = 3.00"));
    // Hours and minutes read as a time.
    ProjectNet.Options.PropValues[opt::PatStep] = "0:30";
    form.SetData("1", "", {"3", "1"});
    // Two steps of half an hour end at 1.0 on the axis, since the time is converted to decimal
    // hours.
    QCOMPARE(Points(form.StepSeries()).back(), QPointF(1.0, 1.0));
    QCOMPARE(form.AxisY()->titleText(), QString("Avg. = 2.00"));
}

void PatternFormTest::chartAxisStartsAtZeroUnlessDataLeaveIt_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<bool>("fromZero");
    // The smallest value of the row, read only by the branch in which the axis does not start at
    // zero.
    QTest::addColumn<double>("lowest");
    QTest::newRow("ordinary") << QStringList{"0.4", "1.6"} << true << 0.4;
    QTest::newRow("ten is still ordinary") << QStringList{"5", "10"} << true << 5.0;
    QTest::newRow("above ten") << QStringList{"8", "12"} << false << 8.0;
    QTest::newRow("negative") << QStringList{"-0.5", "1"} << false << -0.5;
}

void PatternFormTest::chartAxisStartsAtZeroUnlessDataLeaveIt()
{
    QFETCH(QStringList, values);
    QFETCH(bool, fromZero);
    QFETCH(double, lowest);
    TEditorFixture f;
    TPatternForm form;
    form.SetData("1", "", values);
    if (fromZero) {
        QCOMPARE(form.AxisY()->min(), 0.0);
    } else {
        QVERIFY(form.AxisY()->min() <= lowest);
        // The axis must also stay close to the data: for 8 its minimum lies above 5.5 and at most
        // at 8, for -0.5 above -3 and at most at -0.5.
        QVERIFY(form.AxisY()->min() > lowest - 2.5);
        QVERIFY(form.AxisY()->min() != 0.0);
    }
}

void PatternFormTest::enterRedrawsAndInLastColumnAddsAColumn()
{
    TEditorFixture f;
    TPatternForm form;
    QStringList day;
    for (int i = 0; i < 24; ++i)
        day << "1";
    // Exactly 24 values fill the initial columns, so index 23 is the last one and Enter there has
    // to add another.
    form.SetData("1", "", day);
    Activate(form);

    // Enter in a middle column redraws and moves on.
    TypeInCell(form.Grid(), 1, 3, "\b3");
    QCOMPARE(form.GridModel()->Cell(1, 3), QString("3"));
    // With two points to a column, point 6 is the left end of the column with index 3. Its x of 3
    // shows a step of one hour.
    QCOMPARE(Points(form.StepSeries())[2 * 3], QPointF(3, 3));
    QCOMPARE(form.Grid()->currentIndex().column(), 4);
    QVERIFY(form.Modified());

    // Enter in column 24 adds a numbered column 25 and moves into it.
    TypeInCell(form.Grid(), 1, 23, "\b2.2");
    QCOMPARE(form.GridModel()->columnCount(), 25);
    QCOMPARE(form.Grid()->currentIndex(), form.GridModel()->index(1, 24));
    QCOMPARE(form.GridModel()->data(form.GridModel()->index(0, 24), Qt::DisplayRole).toString(),
             QString("25"));
    // 22 ones, the 3 and the 2.2 add up to 27.2, and 27.2 / 24 = 1.13. The new empty column is not
    // counted; dividing by 25 would give 1.09.
    QCOMPARE(form.AxisY()->titleText(), QString("Avg. = 1.13"));
    // Typing into the new column and Enter again: a column 26.
    QWidget* editor = QApplication::focusWidget();
    // The last Enter has already opened an editor in the new column, so the keys go straight to it
    // and the test proves that typing can simply continue.
    QVERIFY(editor && editor != form.Grid());
    QTest::keyClicks(editor, "0.5");
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(form.GridModel()->columnCount(), 26);
    // Column 26 exists but is empty, and Factors leaves it out.
    QCOMPARE(form.Factors().size(), 25);
    QCOMPARE(form.Factors().back(), QString("0.5"));
    QCOMPARE(Points(form.StepSeries()).back(), QPointF(25, 0.5));

    // A spreadsheet column pasted into a cell runs along the multipliers,
    // adding columns, and redraws.
    QApplication::clipboard()->setText("4\r\n5\r\n6\r\n");
    // The focus has moved on to column 26, so the editor has to be looked up again.
    editor = QApplication::focusWidget();
    QVERIFY(editor && editor != form.Grid());
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    // The paste starts at index 25 and its three lines fill indexes 25 to 27, which makes 28
    // columns. The line end after the 6 adds no further cell.
    QCOMPARE(form.GridModel()->columnCount(), 28);
    QCOMPARE(form.GridModel()->Row(1).mid(25), (QStringList{"4", "5", "6"}));
    QCOMPARE(Points(form.StepSeries()).back(), QPointF(28, 6));
}

void PatternFormTest::longPatternDrawsRunsOfStepsButAveragesAll()
{
    // A year of hours alternating 0.5 and 2: more steps than pixels. Each
    // drawn run shows its value farthest from zero, so the area reaches 2
    // everywhere, as its pixels would; the mean and the end come from all.
    TEditorFixture f;
    ProjectNet.Options.PropValues[opt::PatStep] = "1";
    QStringList year;
    for (int h = 0; h < 8760; ++h)
        year << (h % 2 ? "2" : "0.5");
    TPatternForm form;
    form.SetData("YEAR", "", year);
    const QList<QPointF> drawn = Points(form.StepSeries());
    // Two points for a drawn step, plus room for two more. Drawing all the hours would take 17520
    // points.
    QVERIFY(drawn.size() <= 2 * TPatternForm::MAX_DRAWN_STEPS + 2);
    // The pattern begins with 0.5, but the first run also holds a 2, and the value farther from
    // zero is the one drawn.
    QCOMPARE(drawn.front(), QPointF(0, 2));
    QCOMPARE(drawn.back(), QPointF(8760, 2));
    for (const QPointF& p : drawn)
        QCOMPARE(p.y(), 2.0);
    // (0.5 + 2) / 2 = 1.25. A mean taken from the drawn points would be 2.
    QCOMPARE(form.AxisY()->titleText(), QString("Avg. = 1.25"));
    QCOMPARE(Points(form.MeanSeries()), (QList<QPointF>{{0, 1.25}, {8760, 1.25}}));
    // Only the drawing is thinned out; the grid and the factors keep the full year.
    QCOMPARE(form.GridModel()->columnCount(), 8760);
    QCOMPARE(form.Factors().size(), 8760);
}

void PatternFormTest::loadEmptiesTheCellsAndAddsColumns()
{
    TEditorFixture f;
    TPatternForm form;
    QStringList forty;
    for (int i = 0; i < 40; ++i)
        forty << "9";
    // More values than the file holds, and all different from its own, so that any cell the load
    // fails to empty shows up as a 9.
    form.SetData("1", "old", forty);
    Activate(form);
    TFileAnswer answer;
    answer.FileName = FixturePath("thirty.pat");
    // The answer has to be queued before the click, because the click itself opens the file dialog
    // that consumes it.
    f.Script.FileAnswers.push_back(answer);
    QTest::mouseClick(form.LoadButton(), Qt::LeftButton);
    QCOMPARE(f.Script.FileTitles, QStringList{"Open a Pattern"});
    QCOMPARE(form.CommentEdit()->text(), QString("Thirty periods"));
    QCOMPARE(form.GridModel()->Cell(1, 0), QString("1.1"));
    // Multipliers are kept as text: a trip through a number would turn 1.30 into 1.3.
    QCOMPARE(form.GridModel()->Cell(1, 29), QString("1.30"));
    // The first cell past the thirty loaded values held a 9 before the load.
    QCOMPARE(form.GridModel()->Cell(1, 30), QString());
    QCOMPARE(form.Factors().size(), 30);
    QVERIFY(form.Modified());
    QVERIFY(form.CommentEdit()->hasFocus());
    // Thirty steps of two points each, so the chart was redrawn from the file's values.
    QCOMPARE(Points(form.StepSeries()).size(), 60);

    // Into 24 columns the same file adds columns 25 to 30.
    TPatternForm small;
    small.SetData("1", "", {"1"});
    f.Script.FileAnswers.push_back(answer);
    QTest::mouseClick(small.LoadButton(), Qt::LeftButton);
    QCOMPARE(small.GridModel()->columnCount(), 30);
    QCOMPARE(small.GridModel()->data(small.GridModel()->index(0, 29), Qt::DisplayRole).toString(),
             QString("30"));
}

void PatternFormTest::loadOfAMissingFileKeepsTheControls()
{
    TEditorFixture f;
    TPatternForm form;
    form.SetData("1", "kept", {"1", "2"});
    TFileAnswer answer;
    answer.FileName = f.Path("gone.pat");
    f.Script.FileAnswers.push_back(answer);
    QTest::mouseClick(form.LoadButton(), Qt::LeftButton);
    QCOMPARE(f.Script.LastText(), "Cannot open file " + answer.FileName);
    QCOMPARE(form.CommentEdit()->text(), QString("kept"));
    // The failed load leaves the description, the multipliers and the edited state as they were.
    QCOMPARE(form.Factors(), (QStringList{"1", "2"}));
    QVERIFY(!form.Modified());

    // A file that cannot be created.
    answer.FileName = f.Path("no/dir/x.pat");
    f.Script.FileAnswers.push_back(answer);
    QTest::mouseClick(form.SaveButton(), Qt::LeftButton);
    QCOMPARE(f.Script.LastText(), "Cannot create file " + answer.FileName);
}

void PatternFormTest::saveWritesThePatternFile()
{
    TEditorFixture f;
    TPatternForm form;
    // The empty cell and the blank before 1.3 are there on purpose, to see what becomes of them in
    // the file.
    form.SetData("1", "Daily demand of the town", {"0.5", "0.45", "", " 1.3", "1.5"});
    TFileAnswer answer;
    answer.FileName = f.Path("day.pat");
    f.Script.FileAnswers.push_back(answer);
    QTest::mouseClick(form.SaveButton(), Qt::LeftButton);
    QCOMPARE(f.Script.FileTitles, QStringList{"Save Pattern As"});
    // Compared byte for byte, so line ends and spacing count as well as the values.
    QCOMPARE(FileBytes(answer.FileName), FixtureBytes("day.pat"));

    // Read back into another editor.
    TPatternForm other;
    // Starts empty, so whatever it shows after the load can only have come from the file.
    other.SetData("2", "", {});
    f.Script.FileAnswers.push_back(answer);
    QTest::mouseClick(other.LoadButton(), Qt::LeftButton);
    // The empty cell is gone and " 1.3" has lost its blank, so a save followed by a load tidies
    // the list instead of reproducing it cell by cell.
    QCOMPARE(other.Factors(), (QStringList{"0.5", "0.45", "1.3", "1.5"}));
    QCOMPARE(other.CommentEdit()->text(), QString("Daily demand of the town"));
}

namespace {

// A project in which pattern "1" is named by every kind of reference.
struct TReferences {
    // The pointers are obtained from ProjectNet and not deleted here, so they serve only while the
    // project keeps these objects.
    TJunc* Junc;
    TNode* Res;
    TNode* Tank;
    TLink* Pump;

    explicit TReferences(TEditorFixture& f)
    {
        // Added first, so pattern "1" has index 0, the index the tests pass to EditPattern.
        f.AddPattern("1", {"1", "2"});
        f.AddPattern("2");
        Junc = ProjectNet.JuncAt(f.AddNode(ocJunction, "J1"));
        Res = ProjectNet.NodeAt(ocReservoir, f.AddNode(ocReservoir, "R1"));
        Tank = ProjectNet.NodeAt(ocTank, f.AddNode(ocTank, "T1"));
        Pump = ProjectNet.LinkAt(ocPump, f.AddPump("P1"));
        // The fields of a demand are separated by \r and the second names the pattern. The second
        // entry has blanks after its pattern and its category, to show that a reference is
        // recognised in spite of them.
        Junc->DemandList = {"10\r1\rDomestic", "2\r1 \rShops "};
        for (int s : {slot::JuncPattern, slot::JuncSrcPat})
            Junc->PropValues[s] = "1";
        for (int s : {slot::ResPattern, slot::ResSrcPat})
            Res->PropValues[s] = "1";
        Tank->PropValues[slot::TankSrcPat] = "1";
        for (int s : {slot::PumpPattern, slot::PumpPricePat})
            Pump->PropValues[s] = "1";
        // A curve may carry the same ID as a pattern. This slot is the decoy that a rename must
        // leave alone.
        Pump->PropValues[slot::PumpCurve] = "1";
        ProjectNet.Options.PropValues[opt::DefPattern] = "1";
        ProjectNet.Options.PropValues[opt::PricePattern] = "1";
    }
    QStringList Values() const
    {
        // The order has to match the expected list in the rename test. The pump curve is left out,
        // since it must not change, and is compared separately.
        return {Junc->DemandList.join('|'), Junc->PropValues[slot::JuncPattern],
                Junc->PropValues[slot::JuncSrcPat], Res->PropValues[slot::ResPattern],
                Res->PropValues[slot::ResSrcPat], Tank->PropValues[slot::TankSrcPat],
                Pump->PropValues[slot::PumpPattern], Pump->PropValues[slot::PumpPricePat],
                ProjectNet.Options.PropValues[opt::DefPattern],
                ProjectNet.Options.PropValues[opt::PricePattern]};
    }
};

void RenameTo(TEditorFixture& f, const QString& id)
{
    // Only registers the steps; they run once EditPattern has opened the dialog, after this
    // function has returned. The ID is therefore captured by copy, as the reference would no
    // longer be valid by then.
    f.OnDialog<TPatternForm>([id](TPatternForm& form) {
        form.IdEdit()->setFocus();
        // With the old ID selected, the first typed key replaces it; otherwise the new text would
        // be added to it.
        form.IdEdit()->selectAll();
        QTest::keyClicks(form.IdEdit(), id);
        QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    });
}

} // namespace

void PatternFormTest::renameAnsweredYesReplacesEveryReference()
{
    TEditorFixture f;
    TReferences refs(f);
    RenameTo(f, "DAY");
    // Queued before EditPattern, which asks its question before it returns.
    f.Script.MessageAnswers.push_back(mbYes);
    QVERIFY(EditPattern(0));
    QCOMPARE(f.Texts(), QStringList{"Replace all references to Pattern 1 with DAY?"});
    QCOMPARE(ProjectNet.IdAt(ocPattern, 0), QString("DAY"));
    // Both demands change, and the second keeps the blank after its pattern and the one after
    // "Shops".
    QCOMPARE(refs.Values(),
             (QStringList{"10\rDAY\rDomestic|2\rDAY \rShops ", "DAY", "DAY", "DAY", "DAY", "DAY",
                          "DAY", "DAY", "DAY", "DAY"}));
    QCOMPARE(refs.Pump->PropValues[slot::PumpCurve], QString("1"));
    QCOMPARE(ProjectNet.PatternAt(0)->Factors, (QStringList{"1", "2"}));
    // One notification covers the whole rename, however many references were replaced.
    QCOMPARE(f.Notified, 1);
    QCOMPARE(f.Renamed, (QList<QPair<int, int>>{{ocPattern, 0}}));
}

void PatternFormTest::renameAnsweredNoChangesOnlyThePattern()
{
    TEditorFixture f;
    TReferences refs(f);
    // Taken before the rename, so the comparison below covers all the listed references.
    const QStringList before = refs.Values();
    RenameTo(f, "DAY");
    f.Script.MessageAnswers.push_back(mbNo);
    QVERIFY(EditPattern(0));
    QCOMPARE(f.Texts(), QStringList{"Replace all references to Pattern 1 with DAY?"});
    QCOMPARE(ProjectNet.IdAt(ocPattern, 0), QString("DAY"));
    QCOMPARE(refs.Values(), before);
    QCOMPARE(f.Notified, 1);
}

void PatternFormTest::duplicateIdKeepsTheDialogOpen()
{
    TEditorFixture f;
    f.AddPattern("1");
    f.AddPattern("Night");
    bool stayedOpen = false;
    QString idAfter;
    f.OnDialog<TPatternForm>([&](TPatternForm& form) {
        form.IdEdit()->selectAll();
        // Differs from the existing "Night" only in case, so the ID test has to ignore case to
        // refuse it.
        QTest::keyClicks(form.IdEdit(), "NIGHT");
        QTest::mouseClick(form.OkButton(), Qt::LeftButton);
        // The state is copied out and checked after the dialog has closed, because a failing check
        // inside the lambda would leave only the lambda.
        stayedOpen = form.isVisible() && form.result() != QDialog::Accepted;
        idAfter = form.IdEdit()->text();
        // An empty ID fails the same way.
        form.IdEdit()->clear();
        QTest::mouseClick(form.OkButton(), Qt::LeftButton);
        // Both refusals leave the dialog open, so it has to be cancelled for EditPattern to
        // return.
        QTest::mouseClick(form.CancelButton(), Qt::LeftButton);
    });
    QVERIFY(!EditPattern(0));
    QVERIFY(stayedOpen);
    // The refused ID is not left in the box: it shows the pattern's own ID again.
    QCOMPARE(idAfter, QString("1"));
    QCOMPARE(f.Texts(), (QStringList{"You already have a Pattern named NIGHT",
                                     "You already have a Pattern named "}));
    QCOMPARE(ProjectNet.IdAt(ocPattern, 0), QString("1"));
    QCOMPARE(f.Notified, 0);
}

void PatternFormTest::idBoxDropsBlanksSemicolonsAndQuotes()
{
    TEditorFixture f;
    TPatternForm form;
    form.SetData("", "", {});
    Activate(form);
    form.IdEdit()->setFocus();
    QTest::keyClicks(form.IdEdit(), "A B;C\"D");
    QCOMPARE(form.IdEdit()->text(), QString("ABCD"));
    QApplication::clipboard()->setText("x y;\"z\"");
    QTest::keyClick(form.IdEdit(), Qt::Key_V, Qt::ControlModifier);
    // Pasted text passes through the same filter as typed keys.
    QCOMPARE(form.IdEdit()->text(), QString("ABCDxyz"));
    QTest::keyClicks(form.IdEdit(), "0123456789");
    // The box holds 15 characters at most: "ABCDxyz" takes 7, so only the digits 0 to 7 still fit.
    QCOMPARE(form.IdEdit()->text(), QString("ABCDxyz01234567"));
    QVERIFY(form.Modified());
}

void PatternFormTest::okStoresOnlyWhenEditedAndAlwaysNotifies()
{
    TEditorFixture f;
    f.AddPattern("1", {"1", "2"}, "old");
    // OK without an edit: nothing stored, the notification sent.
    f.OnDialog<TPatternForm>([](TPatternForm& form) {
        QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    });
    QVERIFY(EditPattern(0));
    QCOMPARE(f.Notified, 1);
    QCOMPARE(ProjectNet.PatternAt(0)->Factors, (QStringList{"1", "2"}));

    // A typed multiplier and description are stored, empty cells dropped.
    f.OnDialog<TPatternForm>([](TPatternForm& form) {
        Activate(form);
        // Index 3 leaves the cell at index 2 empty between the stored 2 and the new 0.7.
        TypeInCell(form.Grid(), 1, 3, "0.7");
        form.CommentEdit()->setFocus();
        form.CommentEdit()->selectAll();
        QTest::keyClicks(form.CommentEdit(), "new");
        // Help must not close the dialog, as the OK that follows still has to store the edits.
        QTest::mouseClick(form.HelpButton(), Qt::LeftButton);
        QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    });
    QVERIFY(EditPattern(0));
    QCOMPARE(ProjectNet.PatternAt(0)->Factors, (QStringList{"1", "2", "0.7"}));
    QCOMPARE(ProjectNet.PatternAt(0)->Comment, QString("new"));
    QCOMPARE(f.HelpContexts, QList<int>{234});
    // The count runs over the whole test: one from the OK without an edit and one from this OK.
    QCOMPARE(f.Notified, 2);

    // Cancel stores nothing and sends nothing.
    f.OnDialog<TPatternForm>([](TPatternForm& form) {
        form.CommentEdit()->selectAll();
        QTest::keyClicks(form.CommentEdit(), "lost");
        QTest::mouseClick(form.CancelButton(), Qt::LeftButton);
    });
    QVERIFY(!EditPattern(0));
    QCOMPARE(ProjectNet.PatternAt(0)->Comment, QString("new"));
    QCOMPARE(f.Notified, 2);
    QCOMPARE(f.Script.DialogNames, (QStringList{"pattern", "pattern", "pattern"}));
}

// Supplies main with the application object the widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(PatternFormTest)
#include "pattern_form_test.moc"
