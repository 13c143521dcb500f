// The graph commands of the main window: Report > "&Graph..." opens one
// selection window and brings it forward, its requests open graph and
// contour windows as children, Report > "&Reaction" opens the pie, and all
// of them follow a new run and close with the project.
#include "Dgraph.h"
#include "Fcontour.h"
#include "Fgraph.h"
#include "Fmain.h"
#include "Fsimul.h"
#include "Umapoutput.h"
#include "Uoutput.h"
#include "main_test_support.h"

#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPieSeries>
#include <QPushButton>
#include <QtTest>

namespace {

std::function<int(QObject*)> RunAndConfirm()
{
    return [](QObject* d) -> int {
        auto* form = qobject_cast<TSimulationForm*>(d);
        form->show();
        if (!QTest::qWaitFor([form] { return form->HasRun(); })) return -1;
        QTest::mouseClick(form->OKbtn(), Qt::LeftButton);
        return form->result();
    };
}

int ChildCount(TMainForm& form, TWindowKind kind)
{
    int n = 0;
    for (QMdiSubWindow* w : form.MdiArea()->subWindowList())
        if (TMainForm::KindOf(w) == kind) ++n;
    return n;
}

}  // namespace

class GraphCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { TempDir = QDir::tempPath() + "/"; }

    void graphCommandsOpenChildWindowsThatFollowRuns()
    {
        TMainFixture f;
        TMainForm& form = f.Start(f.CopyExample("town.inp"));
        f.Script.DialogActions.push_back(RunAndConfirm());
        QVERIFY(form.Execute(TCommand::RunAnalysis));
        QVERIFY(ResultsAvailable);

        // One selection window, brought forward by the command again.
        QVERIFY(form.Execute(TCommand::ReportGraph));
        TGraphSelectForm* select = TGraphSelectForm::Instance();
        QVERIFY(select);
        QVERIFY(select->isVisible());
        QVERIFY(form.Execute(TCommand::ReportGraph));
        QCOMPARE(TGraphSelectForm::Instance(), select);

        // A contour plot of the pressure at 6:00.
        select->SetGraphKind(gkContour);
        select->ParameterBox()->setCurrentIndex(5);
        select->TimePeriodBox()->setCurrentIndex(6);
        QTest::mouseClick(select->OKButton(), Qt::LeftButton);
        QTRY_VERIFY(!TGraphSelectForm::Instance());
        QCOMPARE(ChildCount(form, TWindowKind::Contour), 1);
        auto* contour = qobject_cast<TContourForm*>(form.MdiArea()->activeSubWindow()->widget());
        QVERIFY(contour);
        QVERIFY(contour->Contoured);
        QCOMPARE(contour->windowTitle(), QString("Contour Plot - Pressure at 6:00 Hrs"));
        QCOMPARE(contour->PlotPeriod, 6);

        // The reaction pie of the town's chlorine.
        QVERIFY(form.Execute(TCommand::ReportReaction));
        QCOMPARE(ChildCount(form, TWindowKind::Graph), 1);
        auto* pie = qobject_cast<TGraphForm*>(form.MdiArea()->activeSubWindow()->widget());
        QVERIFY(pie);
        QCOMPARE(pie->windowTitle(), QString(" Reaction Report"));
        QVERIFY(pie->PieSeries());

        // "&Options..." and the tool "Options" open the active window's own.
        QVERIFY(form.Execute(TCommand::ReportOptions));
        QCOMPARE(f.Script.DialogNames.last(), QString("graph-options"));
        for (QMdiSubWindow* w : form.MdiArea()->subWindowList())
            if (w->widget() == contour) form.MdiArea()->setActiveSubWindow(w);
        QVERIFY(form.Execute(TCommand::ToolOptions));
        QCOMPARE(f.Script.DialogNames.last(), QString("contour-options"));

        // A new run: both windows stay and are computed again.
        const float before = contour->Grid.At(10, 10);
        f.Script.DialogActions.push_back(RunAndConfirm());
        QVERIFY(form.Execute(TCommand::RunAnalysis));
        QVERIFY(contour->Contoured);
        QCOMPARE(contour->Grid.At(10, 10), before);
        QCOMPARE(ChildCount(form, TWindowKind::Graph), 1);
        QCOMPARE(ChildCount(form, TWindowKind::Contour), 1);

        // A new project closes them.
        f.Script.MessageAnswers.push_back(mbNo);
        QVERIFY(form.Execute(TCommand::FileNew));
        QTRY_COMPARE(ChildCount(form, TWindowKind::Graph) + ChildCount(form, TWindowKind::Contour), 0);
    }
};

QTEST_MAIN(GraphCommandsTest)
#include "graphcommands_test.moc"
