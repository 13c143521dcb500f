// The Curve Editor driven with keys and clicks: the chart of a fitted pump
// curve and of joined points, the tests of "OK", long curves and the curve
// files.
#include "Dcurve.h"
#include "Ueditgrid.h"
#include "editing_test_support.h"

#include <QChart>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QValueAxis>

namespace {

// The key tests read QApplication::focusWidget(), which is null while no window of the program is
// active, so the form has to be active before the first key. Call this before TypeInCell.
void Activate(QWidget& form)
{
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
}

// The grid is given the focus and a current cell, and the editor that opens there is found as the
// focus widget, not through the grid. Return then ends the entry, which also moves the current
// cell on. The form must be active first, see Activate.
void TypeInCell(TEditGrid* grid, int row, int column, const QString& text)
{
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(row, column));
    QApplication::processEvents();
    QWidget* editor = QApplication::focusWidget();
    // Without an open editor the focus is still on the grid or nowhere. The test stops here rather
    // than send keys to the wrong widget or to a null pointer.
    QVERIFY(editor && editor != grid);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
}

// Numbers(60, 0, 10) gives "0", "10" up to "590". Each value is worked out from its index, so no
// rounding error adds up from step to step.
QStringList Numbers(int count, double first, double step)
{
    QStringList texts;
    for (int i = 0; i < count; ++i)
        texts << QString::number(first + i * step);
    return texts;
}

} // namespace

// QTestLib runs the private slots as tests, apart from init(), which it calls before each of them,
// and the slot ending in _data, which supplies the rows for the test of the same name. The dialogs
// are driven in two ways: some tests build a TCurveForm and fill it with SetData, others let
// EditCurve open it and act on it through OnDialog. The second way also shows what is stored in
// the project.
class CurveFormTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void fittedPumpShowsTheFitAndTheDataPoints();
    void otherCurvesShowTheirPointsJoined_data();
    void otherCurvesShowTheirPointsJoined();
    void typeChoiceChangesHeadingsAndUnknownKindsOpenAsVolume();
    void xValuesMustRise();
    void illegalPumpCurveYesKeepsEditingNoStores();
    void duplicateCurveIdIsRefused();
    void loadSplitsLinesAtTheFirstBlank();
    void longCurvesKeepEveryPoint();
    void saveWritesTheCurveFile();
    void enterMovesOnAndAddsARowAtTheEnd();
};

// Runs before every test and every data row, so a test starts from LPS whatever units the one
// before it left behind.
void CurveFormTest::init()
{
    ProjectNet.Options.PropValues[opt::FlowUnits] = "LPS";
    UpdateUnits();
}

void CurveFormTest::fittedPumpShowsTheFitAndTheDataPoints()
{
    TEditorFixture f;
    // The fixture has reset the project model since init() ran, so the units are set once more
    // before the form builds its headings.
    ProjectNet.Options.PropValues[opt::FlowUnits] = "LPS";
    UpdateUnits();
    TCurveForm form;
    // The kind is given in lower case and still selects PUMP. A single point is enough for a fit.
    form.SetData("C1", "", "pump", {"100"}, {"50"});
    QCOMPARE(form.TypeBox()->currentText(), QString("PUMP"));
    // The one point (100, 50) gets a shut-off head of 4/3 of 50, or 66.67, and the fall of 16.67
    // at flow 100 gives 16.67 / 100^2 = 0.001667.
    QCOMPARE(form.EquationEdit()->text(), QString(" Head = 66.67-0.001667(Flow)^2.00"));
    QVERIFY(form.EquationLabel()->isEnabled());
    // The fit is drawn as 25 samples, 8 apart, from flow 0 to 192. They are not data, so their
    // markers are off, and the entered point goes into the scatter series instead.
    QCOMPARE(form.LineSeries()->count(), 25);
    QVERIFY(!form.LineSeries()->pointsVisible());
    QCOMPARE(form.LineSeries()->at(0).x(), 0.0);
    QVERIFY(std::fabs(form.LineSeries()->at(0).y() - 66.667) < 1e-3);
    QCOMPARE(form.PointSeries()->points(), (QList<QPointF>{{100, 50}}));
    QCOMPARE(form.AxisX()->titleText(), QString(" Flow (LPS)"));
    QCOMPARE(form.AxisY()->titleText(), QString(" Head (m)"));
    QCOMPARE(form.GridModel()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
             QString(" Flow"));
    QCOMPARE(form.GridModel()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
             QString(" Head"));
    // A short curve still gets a grid of 50 rows; longCurvesKeepEveryPoint covers more points than
    // that.
    QCOMPARE(form.GridModel()->rowCount(), 50);
    // The fit's shut-off head and the data are on the chart.
    QVERIFY(form.AxisY()->max() >= 66.667);
    QVERIFY(form.AxisX()->max() >= 100);
    // Filling the form through SetData does not count as an edit.
    QVERIFY(!form.Modified());
}

// None of these rows gets a fitted line. Two or four pump points are not fitted and leave the
// equation empty, while three equal heads are tried and fail, so the message appears. An
// efficiency curve has no equation even with three points.
void CurveFormTest::otherCurvesShowTheirPointsJoined_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("xs");
    QTest::addColumn<QStringList>("ys");
    QTest::addColumn<QString>("equation");
    QTest::newRow("pump of two points") << "PUMP" << QStringList{"0", "100"}
                                        << QStringList{"80", "40"} << "";
    QTest::newRow("pump of four points") << "PUMP" << QStringList{"0", "10", "20", "30"}
                                         << QStringList{"100", "90", "70", "40"} << "";
    QTest::newRow("pump of equal heads") << "PUMP" << QStringList{"10", "20", "30"}
                                         << QStringList{"50", "50", "50"} << " Illegal pump curve.";
    QTest::newRow("efficiency of three points") << "EFFICIENCY" << QStringList{"10", "20", "30"}
                                                << QStringList{"50", "70", "60"} << "";
}

void CurveFormTest::otherCurvesShowTheirPointsJoined()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, xs);
    QFETCH(QStringList, ys);
    QFETCH(QString, equation);
    TEditorFixture f;
    TCurveForm form;
    // A cell that is no number is skipped.
    QStringList shownX = xs, shownY = ys;
    // The extra pair goes in at index 1, so {"0", "100"} is shown as {"0", "n/a", "100"}. Its Y is
    // a valid number: one bad cell is enough to drop the whole pair.
    shownX.insert(1, "n/a");
    shownY.insert(1, "5");
    form.SetData("C1", "", kind, shownX, shownY);
    // The expected points come from the lists without the extra pair. The line must therefore run
    // straight from the point before it to the point after it.
    QList<QPointF> points;
    for (int i = 0; i < xs.size(); ++i)
        points << QPointF(xs[i].toDouble(), ys[i].toDouble());
    QCOMPARE(form.LineSeries()->points(), points);
    // For joined points the line series carries the data and shows its own markers, so the scatter
    // series stays empty. This is the reverse of the fitted pump.
    QVERIFY(form.LineSeries()->pointsVisible());
    QCOMPARE(form.PointSeries()->count(), 0);
    QCOMPARE(form.EquationEdit()->text(), equation);
    // The label follows the text beside it: enabled for an equation or a message, disabled when
    // there is neither.
    QCOMPARE(form.EquationLabel()->isEnabled(), !equation.isEmpty());
}

void CurveFormTest::typeChoiceChangesHeadingsAndUnknownKindsOpenAsVolume()
{
    TEditorFixture f;
    TCurveForm form;
    // "FAN" is not a known kind. The form falls back to VOLUME without an error and without being
    // marked as modified.
    form.SetData("C1", "", "FAN", {"1", "2"}, {"10", "20"});
    QCOMPARE(form.TypeBox()->currentText(), QString("VOLUME"));
    QCOMPARE(form.GridModel()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
             QString(" Height"));
    QCOMPARE(form.AxisY()->titleText(), QString(" Volume (cubic m)"));
    QVERIFY(!form.Modified());
    // Index 3 is HEADLOSS, in the order volume, pump, efficiency, headloss. Changing the type
    // replaces grid headings and axis titles together and, unlike the fallback above, counts as an
    // edit.
    form.TypeBox()->setCurrentIndex(3);
    QCOMPARE(form.GridModel()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
             QString(" Headloss"));
    QCOMPARE(form.AxisX()->titleText(), QString(" Flow (LPS)"));
    QCOMPARE(form.CurveKind(), QString("HEADLOSS"));
    QVERIFY(form.Modified());
}

// Both curves must be refused: the flows 10, 5 fall, and the heights 0, 2, 2 repeat a value, so
// equal neighbours are as bad as falling ones.
void CurveFormTest::xValuesMustRise()
{
    TEditorFixture f;
    f.AddCurve("C1", "PUMP", {"10", "5"}, {"50", "40"});
    f.AddCurve("V1", "VOLUME", {"0", "2", "2"}, {"0", "10", "20"});
    QStringList shown;
    f.OnDialog<TCurveForm>([&shown](TCurveForm& form) {
        QTest::mouseClick(form.OkButton(), Qt::LeftButton);
        // The form is still visible only if OK was refused, and "open" records that. Cancel then
        // closes it, so EditCurve returns false.
        if (form.isVisible())
            shown << "open";
        QTest::mouseClick(form.CancelButton(), Qt::LeftButton);
    });
    QVERIFY(!EditCurve(0));
    f.OnDialog<TCurveForm>([&shown](TCurveForm& form) {
        QTest::mouseClick(form.OkButton(), Qt::LeftButton);
        if (form.isVisible())
            shown << "open";
        QTest::mouseClick(form.CancelButton(), Qt::LeftButton);
    });
    QVERIFY(!EditCurve(1));
    QCOMPARE(shown, (QStringList{"open", "open"}));
    // The first word of the message follows the curve type: Flow for a pump, Height for a volume
    // curve.
    QCOMPARE(f.Texts(), (QStringList{" Flow values are not in ascending order.",
                                     " Height values are not in ascending order."}));
    // A cancelled edit must not report changed data.
    QCOMPARE(f.Notified, 0);
}

// The curve starts with two points, which are not fitted. The third head of 50 typed below makes
// three equal heads, which the fit refuses. OK then asks whether to go on editing: Yes leaves the
// form open, No stores the curve as it is.
void CurveFormTest::illegalPumpCurveYesKeepsEditingNoStores()
{
    TEditorFixture f;
    f.AddCurve("C1", "PUMP", {"10", "20"}, {"50", "50"});
    bool openAfterYes = false;
    f.OnDialog<TCurveForm>([&](TCurveForm& form) {
        Activate(form);
        TypeInCell(form.Grid(), 2, 0, "30");
        TypeInCell(form.Grid(), 2, 1, "50");
        QCOMPARE(form.EquationEdit()->text(), QString(" Illegal pump curve."));
        QTest::mouseClick(form.OkButton(), Qt::LeftButton);
        // Taken between the two clicks, because the second one closes the form. It shows that Yes
        // neither closed nor accepted it.
        openAfterYes = form.isVisible() && form.result() != QDialog::Accepted;
        QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    });
    // The answers are used in order, one for each OK. They can be set after OnDialog because the
    // action runs only inside EditCurve.
    f.Script.MessageAnswers = {mbYes, mbNo};
    QVERIFY(EditCurve(0));
    QVERIFY(openAfterYes);
    QCOMPARE(f.Texts(), (QStringList{"Illegal pump curve. Continue editing?",
                                     "Illegal pump curve. Continue editing?"}));
    QCOMPARE(f.Script.Messages[0].Kind, TMsgKind::Warning);
    QCOMPARE(ProjectNet.CurveAt(0)->XValues, (QStringList{"10", "20", "30"}));
    QCOMPARE(ProjectNet.CurveAt(0)->YValues, (QStringList{"50", "50", "50"}));
    // OK was clicked twice, but only the click that stored the curve sends a notification.
    QCOMPARE(f.Notified, 1);
}

void CurveFormTest::duplicateCurveIdIsRefused()
{
    TEditorFixture f;
    f.AddCurve("C1", "PUMP", {}, {});
    f.AddCurve("C2", "PUMP", {}, {});
    QString idAfter;
    f.OnDialog<TCurveForm>([&](TCurveForm& form) {
        form.IdEdit()->selectAll();
        // IDs are compared without regard to case, so "c2" clashes with the existing C2.
        QTest::keyClicks(form.IdEdit(), "c2");
        QTest::mouseClick(form.OkButton(), Qt::LeftButton);
        // Read before the next typing: after a refusal the box shows the old ID again, not the
        // refused text.
        idAfter = form.IdEdit()->text();
        form.IdEdit()->selectAll();
        // The blank and the semicolon are dropped from the box, so the ID stored is C3.
        QTest::keyClicks(form.IdEdit(), "C 3;");
        QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    });
    QVERIFY(EditCurve(0));
    QCOMPARE(f.Texts(), QStringList{"You already have a Curve named c2"});
    QCOMPARE(idAfter, QString("C1"));
    // A renamed curve asks nothing: curve references stay as they are.
    QCOMPARE(ProjectNet.IdAt(ocCurve, 0), QString("C3"));
}

void CurveFormTest::loadSplitsLinesAtTheFirstBlank()
{
    TEditorFixture f;
    TCurveForm form;
    // Three points are there before loading, so the checks below also show that a file replaces
    // the old rows and adds nothing to them.
    form.SetData("C1", "old", "PUMP", {"1", "2", "3"}, {"9", "8", "7"});
    Activate(form);
    TFileAnswer answer;
    answer.FileName = FixturePath("blanks.crv");
    f.Script.FileAnswers.push_back(answer);
    QTest::mouseClick(form.LoadButton(), Qt::LeftButton);
    QCOMPARE(f.Script.FileTitles, QStringList{"Open a Curve"});
    QCOMPARE(form.TypeBox()->currentText(), QString("EFFICIENCY"));
    QCOMPARE(form.CommentEdit()->text(), QString("Hand-made, blanks in front"));
    QStringList xs, ys;
    form.Points(xs, ys);
    QCOMPARE(xs, (QStringList{"10", "30", "50"}));
    QCOMPARE(ys, (QStringList{"20", "45", "60 extra"}));
    // "60 extra" is no number: the chart joins the two others.
    QCOMPARE(form.LineSeries()->points(), (QList<QPointF>{{10, 20}, {30, 45}}));
    // Loading counts as an edit, unlike SetData, and leaves the focus in the comment box.
    QVERIFY(form.Modified());
    QVERIFY(form.CommentEdit()->hasFocus());

    // A type line that names no type leaves the type.
    const QString other = f.Path("fan.crv");
    QVERIFY(WriteFile(other, "AQUORA Curve Data\r\nFAN\r\nd\r\n1 2\r\n"));
    answer.FileName = other;
    f.Script.FileAnswers.push_back(answer);
    QTest::mouseClick(form.LoadButton(), Qt::LeftButton);
    QCOMPARE(form.TypeBox()->currentText(), QString("EFFICIENCY"));
    // One point remains. The three rows of the first file are gone, although this file has fewer
    // lines.
    form.Points(xs, ys);
    QCOMPARE(xs, QStringList{"1"});
    QCOMPARE(ys, QStringList{"2"});
}

void CurveFormTest::longCurvesKeepEveryPoint()
{
    TEditorFixture f;
    f.AddCurve("V1", "VOLUME", Numbers(60, 0, 1), Numbers(60, 0, 10));
    f.OnDialog<TCurveForm>([](TCurveForm& form) {
        // Beyond its usual 50 rows the grid grows to hold all 60 points and at least one free row.
        QVERIFY(form.GridModel()->rowCount() > 60);
        Activate(form);
        // The leading \b is sent as Backspace. It deletes the old "0", so the cell ends as "1".
        TypeInCell(form.Grid(), 0, 1, "\b1");
        QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    });
    QVERIFY(EditCurve(0));
    const TCurve* curve = ProjectNet.CurveAt(0);
    QCOMPARE(curve->XValues.size(), 60);
    QCOMPARE(curve->YValues.first(), QString("1"));
    QCOMPARE(curve->XValues.last(), QString("59"));

    // A file of 70 points loads them all.
    QByteArray bytes = "AQUORA Curve Data\nVOLUME\nlong\n";
    // The Y values are three times the index, so the last is 69 * 3 = 207. Two blanks separate the
    // columns, and the second must not end up in the Y value.
    for (int i = 0; i < 70; ++i)
        bytes += QByteArray::number(i) + "  " + QByteArray::number(i * 3) + "\n";
    const QString path = f.Path("long.crv");
    QVERIFY(WriteFile(path, bytes));
    TCurveForm form;
    form.SetData("V1", "", "VOLUME", {}, {});
    TFileAnswer answer;
    answer.FileName = path;
    f.Script.FileAnswers.push_back(answer);
    QTest::mouseClick(form.LoadButton(), Qt::LeftButton);
    QStringList xs, ys;
    form.Points(xs, ys);
    QCOMPARE(xs.size(), 70);
    QCOMPARE(ys.last(), QString("207"));
    QCOMPARE(form.LineSeries()->count(), 70);
}

void CurveFormTest::saveWritesTheCurveFile()
{
    TEditorFixture f;
    TCurveForm form;
    // The third pair has no X value. It is left out of the file together with its 7, so three
    // points are written.
    form.SetData("C1", "Main pump", "PUMP", {"0", "1000", "", "2000"}, {"230", "200", "7", "150"});
    TFileAnswer answer;
    answer.FileName = f.Path("pump.crv");
    f.Script.FileAnswers.push_back(answer);
    QTest::mouseClick(form.SaveButton(), Qt::LeftButton);
    QCOMPARE(f.Script.FileTitles, QStringList{"Save Curve As"});
    QCOMPARE(FileBytes(answer.FileName), FixtureBytes("pump.crv"));

    // The second form starts as VOLUME with no points. Type and points can only have come from the
    // file.
    TCurveForm other;
    other.SetData("C2", "", "VOLUME", {}, {});
    f.Script.FileAnswers.push_back(answer);
    QTest::mouseClick(other.LoadButton(), Qt::LeftButton);
    QCOMPARE(other.CurveKind(), QString("PUMP"));
    QStringList xs, ys;
    other.Points(xs, ys);
    QCOMPARE(xs, (QStringList{"0", "1000", "2000"}));
    QCOMPARE(ys, (QStringList{"230", "200", "150"}));
    // Eight characters are enough to tell an equation from " Illegal pump curve.", without fixing
    // the fitted numbers here.
    QCOMPARE(other.EquationEdit()->text().left(8), QString(" Head = "));

    // Help shows the editor's page.
    QTest::mouseClick(other.HelpButton(), Qt::LeftButton);
    QCOMPARE(f.HelpContexts, QList<int>{233});
}

void CurveFormTest::enterMovesOnAndAddsARowAtTheEnd()
{
    TEditorFixture f;
    TCurveForm form;
    form.SetData("C1", "", "PUMP", {}, {});
    Activate(form);
    // Return in the first column moves to the second column of the same row.
    TypeInCell(form.Grid(), 0, 0, "100");
    QCOMPARE(form.Grid()->currentIndex(), form.GridModel()->index(0, 1));
    // The editor of the next cell is already open and has the focus, so typing goes on without
    // TypeInCell.
    QWidget* editor = QApplication::focusWidget();
    QTest::keyClicks(editor, "50");
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(form.Grid()->currentIndex(), form.GridModel()->index(1, 0));
    // The chart was redrawn by Enter: one point, fitted.
    QCOMPARE(form.EquationEdit()->text(), QString(" Head = 66.67-0.001667(Flow)^2.00"));
    // Row 49 is the last of the 50. Return in its second column has nowhere to go, so a 51st row
    // is added and its first cell becomes current.
    TypeInCell(form.Grid(), 49, 0, "300");
    TypeInCell(form.Grid(), 49, 1, "10");
    QCOMPARE(form.GridModel()->rowCount(), 51);
    QCOMPARE(form.Grid()->currentIndex(), form.GridModel()->index(50, 0));
}

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(CurveFormTest)
#include "curve_form_test.moc"
