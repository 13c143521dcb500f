// "&Run Analysis", "Reporte de Fugas" and "&Status" in the main window:
// results opened and marked out of date, the status report after errors and
// warnings, the temporary files, and closing during a run.
#include "Fmain.h"
#include "Fsimul.h"
#include "Fstatus.h"
#include "Umapoutput.h"
#include "Uoutput.h"
#include "main_test_support.h"

#include <QLabel>
#include <QListView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// A run dialog action that runs the dialog and presses "OK"; the final text
// goes to `text`.
std::function<int(QObject*)> RunAndConfirm(QString* text)
{
    return [text](QObject* d) -> int {
        auto* form = qobject_cast<TSimulationForm*>(d);
        form->show();
        if (!QTest::qWaitFor([form] { return form->HasRun(); }))
            return -1;  // never ran: the test fails on what it finds
        if (text) *text = form->StatusLabel()->text();
        QTest::mouseClick(form->OKbtn(), Qt::LeftButton);
        return form->result();
    };
}

}  // namespace

class RunCommandTest : public QObject {
    Q_OBJECT

private slots:
    void init() { TempDir = QDir::tempPath() + "/"; }

    void runOpensResultsAndAnEditMakesThemStale()
    {
        TMainFixture f;
        TMainForm& form = f.Start(f.CopyExample("town.inp"));
        QVERIFY(!form.Action(TCommand::ReportStatus)->isEnabled());
        // The browser's time controls hear of every run and every close.
        QStringList timeCalls;
        SetTimeControls({[&](const TResultsSummary& s) { timeCalls << "fill " + s.Labels.value(6); },
                         [&] { timeCalls << "reset"; }});
        QString text;
        f.Script.DialogActions.push_back(RunAndConfirm(&text));
        QVERIFY(form.Execute(TCommand::RunAnalysis));
        QCOMPARE(text, QString("Run was successful."));
        QCOMPARE(f.Script.DialogNames, QStringList{"run"});
        QCOMPARE(timeCalls, (QStringList{"reset", "fill 6:00 Hrs"}));
        QVERIFY(ResultsAvailable);
        QCOMPARE(form.RunIndicatorState(), 1);
        for (TCommand c : {TCommand::ReportStatus, TCommand::ReportFull, TCommand::LegendTime})
            QVERIFY2(form.CommandState().ResultsAvailable && CommandEnabled(c, form.CommandState()),
                     CommandInfo(c).Caption);
        QVERIFY(form.CommandState().QualityResults);  // town routes chlorine
        QVERIFY(!TStatusForm::Instance());  // no warnings: no report opened

        // A map preset leaves the results current; a data edit does not.
        QVERIFY(form.Execute(TCommand::ProjectColorScheme));
        QCOMPARE(form.RunIndicatorState(), 1);
        form.ProjectChanged();
        QCOMPARE(form.RunIndicatorState(), 2);
        QVERIFY(ResultsStale);
        QVERIFY(!CommandEnabled(TCommand::ReportFull, form.CommandState()));
        QVERIFY(CommandEnabled(TCommand::LegendTime, form.CommandState()));
        // Stale results still give values.
        QVERIFY(ReadNodeResult(6, 0, ocJunction, 1) != NO_VALUE);

        // A new project closes the results and deletes the run's files.
        const TRunFiles files = RunFiles;
        QVERIFY(QFile::exists(files.Report));
        ProjectModified = false;
        form.NewProject(false);
        QVERIFY(!ResultsAvailable);
        QCOMPARE(form.RunIndicatorState(), 0);
        for (const QString& name : {files.Input, files.Report, files.Results}) QVERIFY(!QFile::exists(name));
        QCOMPARE(timeCalls.last(), QString("reset"));
        SetTimeControls({});
    }

    void badNetworkOpensTheStatusReport()
    {
        TMainFixture f;
        TMainForm& form = f.Start(f.CopyExample("town.inp"));
        ProjectNet.NodeAt(ocJunction, 1)->PropValues[slot::JuncElev] = "abc";
        QString text;
        f.Script.DialogActions.push_back(RunAndConfirm(&text));
        QVERIFY(form.Execute(TCommand::RunAnalysis));
        QCOMPARE(text, QString("Run was unsuccessful. See Status Report for reasons."));
        QCOMPARE(int(LastRunState), int(lrError));
        QVERIFY(!ResultsAvailable);
        TStatusForm* report = TStatusForm::Instance();
        QVERIFY(report);
        QCOMPARE(TMainForm::KindOf(form.MdiArea()->activeSubWindow()), TWindowKind::StatusReport);
        QCOMPARE(report->SelectedLine(), 0);
        QVERIFY(report->Lines()->FindPrefix("  Input Error") >= 0 || report->Lines()->FindPrefix("Input Error") >= 0);
        // "&Status" stays enabled; the tool "Options" is not while the report
        // is the active window.
        form.UpdateCommands();
        QVERIFY(form.Action(TCommand::ReportStatus)->isEnabled());
        QVERIFY(!form.Action(TCommand::ToolOptions)->isEnabled());
        // Opening it again brings the one window forward.
        const int windows = form.MdiArea()->subWindowList().size();
        QVERIFY(form.Execute(TCommand::ReportStatus));
        QCOMPARE(form.MdiArea()->subWindowList().size(), windows);
        // Closed, it opens anew at once.
        form.MdiArea()->activeSubWindow()->close();
        QVERIFY(!TStatusForm::Instance());
        QVERIFY(form.Execute(TCommand::ReportStatus));
        QVERIFY(TStatusForm::Instance() && TStatusForm::Instance() != report);
        QVERIFY(TStatusForm::Instance()->isVisible());
    }

    void warningsSelectTheFirstWarningLine()
    {
        TMainFixture f;
        TMainForm& form = f.Start(f.CopyExample("town.inp"));
        // A junction far above the tank: negative pressures.
        ProjectNet.NodeAt(ocJunction, 3)->PropValues[slot::JuncElev] = "900";
        f.Script.DialogActions.push_back(RunAndConfirm(nullptr));
        QVERIFY(form.Execute(TCommand::RunAnalysis));
        QCOMPARE(int(LastRunState), int(lrWarning));
        QVERIFY(ResultsAvailable);
        TStatusForm* report = TStatusForm::Instance();
        QVERIFY(report);
        const int line = report->SelectedLine();
        QVERIFY(line > 0);
        QVERIFY2(report->Lines()->Line(line).startsWith("  WARNING:"), qPrintable(report->Lines()->Line(line)));
        for (int i = 0; i < line; ++i) QVERIFY(!report->Lines()->Line(i).startsWith("  WARNING:"));
        // The next run reloads the open report.
        ProjectNet.NodeAt(ocJunction, 3)->PropValues[slot::JuncElev] = "155";
        f.Script.DialogActions.push_back(RunAndConfirm(nullptr));
        QVERIFY(form.Execute(TCommand::RunAnalysis));
        QCOMPARE(int(LastRunState), int(lrSuccess));
        QCOMPARE(report->Lines()->FileName(), RunFiles.Report);
        QCOMPARE(report->Lines()->FindPrefix("  WARNING:"), -1);
    }

    void leakReportShowsTheFigures()
    {
        TMainFixture f;
        TMainForm& form = f.Start(f.CopyExample("town.inp"));
        QString text;
        f.Script.DialogActions.push_back(RunAndConfirm(&text));
        QVERIFY(form.Execute(TCommand::LeakReport));
        QCOMPARE(f.Script.DialogNames, QStringList{"leak-run"});
        QVERIFY2(text.startsWith("Run was successful. Fugas:0.00  Consumo:"), qPrintable(text));
        QVERIFY(ResultsAvailable);
    }

    void closingDuringARunIsRefused()
    {
        TMainFixture f;
        TMainForm& form = f.Start(f.CopyExample("town.inp"));
        bool stillOpen = false, dialogCancelled = false;
        f.Script.DialogActions.push_back([&](QObject* d) -> int {
            auto* run = qobject_cast<TSimulationForm*>(d);
            QTimer::singleShot(0, run, [&, run] {
                QTimer::singleShot(0, run, [&, run] {
                    ProjectModified = false;
                    form.close();
                    stillOpen = form.isVisible();
                    // The window manager's close of the dialog is "Cancel".
                    run->close();
                    dialogCancelled = run->isVisible() && LastRunState == lrCancelled;
                });
            });
            run->show();
            if (!QTest::qWaitFor([run] { return run->HasRun(); }))
                return -1;  // never ran: the test fails on what it finds
            run->close();  // after the run it is "OK"
            return run->result();
        });
        QVERIFY(form.Execute(TCommand::RunAnalysis));
        QVERIFY(stillOpen);
        QVERIFY(dialogCancelled);
        QCOMPARE(int(LastRunState), int(lrCancelled));
        QVERIFY(RunFiles.Results.isEmpty());
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    RunCommandTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "runcommand_test.moc"
