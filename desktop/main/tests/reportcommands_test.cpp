// The table, energy, group edit, find and query commands inside the main
// window, and their windows in the scripted screenshot run.
#include "Dfind.h"
#include "Dquery.h"
#include "Dtable.h"
#include "Fenergy.h"
#include "Fmap.h"
#include "Ftable.h"
#include "Umapcanvas.h"
#include "main_test_support.h"

#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QtTest>

namespace {

const QString Town = QString(AQ_EXAMPLES) + "/town.inp";
// The energy tests use this network because they need a pump; its first one is PU1.
const QString PumpNet = QString(AQ_EXAMPLES) + "/rules_demo.inp";

// Runs the program; the exit code and the standard error text.
std::pair<int, QString> RunProgram(const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Lets the child process start without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    process.start(AQ_MAIN_PROGRAM, arguments);
    // The limit is two minutes. waitForFinished also returns false when the program could not be
    // started, so that case comes back as -1 too.
    if (!process.waitForFinished(120000)) {
        process.kill();
        return {-1, "timed out"};
    }
    // An exit code has no meaning after a crash, so a crash is reported as -2 and cannot pass for
    // 0.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2,
            QString::fromLocal8Bit(process.readAllStandardError())};
}

}  // namespace

class ReportCommandsTest : public QObject {
    Q_OBJECT

private slots:
    // Follows one table window through its life: opened, rebuilt on activation, retitled by a run,
    // copied, and its options reopened. The steps build on each other, so their order matters.
    void tableCommandOpensATableThatFollowsRuns()
    {
        TMainFixture f;
        TMainForm& form = f.Start(f.CopyExample("town.inp"));
        // The dialog's choice: a links table.
        f.Script.DialogActions.push_back([](QObject* dialog) {
            auto* select = qobject_cast<TTableOptionsForm*>(dialog);
            // The type has to be chosen before OK is pressed. Returning the form's own result
            // passes on what the OK handler decided.
            select->ChooseType(tkLinks);
            select->BtnOKClick();
            return select->result();
        });
        QVERIFY(form.Execute(TCommand::ReportTable));
        QMdiSubWindow* window = form.MdiArea()->activeSubWindow();
        auto* table = window ? qobject_cast<TTableForm*>(window->widget()) : nullptr;
        QVERIFY(table);
        QCOMPARE(table->windowTitle(), QString("Network Table - Links"));
        // Row 0 is the first pipe and column 1 its length, shown with the same text as the project
        // stores.
        QCOMPARE(table->Model()->data(table->Model()->index(0, 1), Qt::DisplayRole).toString(),
                 ProjectNet.LinkAt(ocPipe, 0)->PropValues[slot::PipeLength]);
        // Activated again, the table is built from the project as it is now.
        const int rows = table->Model()->rowCount();
        // Removes a pipe directly in the project, without telling the table. The row count stays
        // the same because the table keeps the rows it was built with.
        ProjectNet.DeleteObjectAt(ocPipe, ProjectNet.Count(ocPipe) - 1);
        QCOMPARE(table->Model()->rowCount(), rows);
        // Activating the window that is already active changes nothing, so another window has to
        // be active in between for the table to be rebuilt.
        form.MdiArea()->setActiveSubWindow(form.MdiArea()->subWindowList().front());
        form.MdiArea()->setActiveSubWindow(window);
        // One pipe was deleted, so one row is gone.
        QCOMPARE(table->Model()->rowCount(), rows - 1);
        // After a run the table shows the run's periods.
        QVERIFY(form.Execute(TCommand::RunAnalysis));
        QVERIFY(ResultsAvailable);
        // Before the run the title was "Network Table - Links". The added " at " shows that the
        // table now stands at one of the run's periods.
        QVERIFY(table->windowTitle().startsWith("Network Table - Links at "));
        // "&Copy To..." copies the table as text to the clipboard.
        f.Script.DialogActions.push_back([](QObject*) { return 1; });
        QVERIFY(form.Execute(TCommand::CopyTo));
        const QStringList copied = QApplication::clipboard()->text().split('\n');
        QCOMPARE(copied.value(1), table->windowTitle());
        QVERIFY(copied.value(4).startsWith("Pipe " + ProjectNet.IdAt(ocPipe, 0)));
        // "&Options..." over the table reopens its options.
        form.MdiArea()->setActiveSubWindow(window);
        // The names of the earlier dialogs are still in the list, and the comparison below expects
        // just one.
        f.Script.DialogNames.clear();
        QVERIFY(form.Execute(TCommand::ReportOptions));
        QCOMPARE(f.Script.DialogNames, QStringList({"table-options"}));
    }

    void energyCommandAndTheQueryRestoredAtClose()
    {
        TMainFixture f;
        TMainForm& form = f.Start(f.CopyExample("rules_demo.inp"));
        // The energy report needs results, so its command stays disabled until the analysis has
        // run.
        QVERIFY(!form.Action(TCommand::ReportEnergy)->isEnabled());
        QVERIFY(form.Execute(TCommand::RunAnalysis));
        QVERIFY(form.Execute(TCommand::ReportEnergy));
        QVERIFY(TEnergyForm::Instance());
        // The first column of the report's first row holds the pump's ID.
        QCOMPARE(TEnergyForm::Instance()->Report().Rows[0][0], QString("PU1"));
        QCOMPARE(TMainForm::KindOf(form.MdiArea()->activeSubWindow()), TWindowKind::EnergyReport);

        NodeViewVariable = 1;
        QVERIFY(form.Execute(TCommand::Query));
        TQueryForm* query = QueryForm();
        QVERIFY(query && !query->isHidden());
        query->ValueBox()->setText("0");
        // Calls the button's handler directly. The value must be in the box by then, because it
        // belongs to the query being submitted.
        query->BtnSubmitClick();
        QVERIFY(QueryActive);
        // A new project closes the query and puts the map's variables back.
        form.NewProject(false);
        QVERIFY(!QueryActive);
        // The form is hidden and not destroyed, so the query pointer can still be used in these
        // checks.
        QVERIFY(query->isHidden());
        QVERIFY(query->ValueBox()->text().isEmpty());
        // A window closed with a deferred delete lives until such events are handled. No event
        // loop runs at this point in the test, so they are sent by hand before Instance is
        // expected to be null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!TEnergyForm::Instance());
    }

    void findAndGroupEditThroughTheMap()
    {
        TMainFixture f;
        TMainForm& form = f.Start(f.CopyExample("town.inp"));
        QVERIFY(form.Execute(TCommand::Find));
        TFindForm* finder = Finder();
        QVERIFY(finder);
        // The ID is typed in lower case, so one such as J3 goes in as j3 and must still be found.
        finder->IdBox()->setText(ProjectNet.IdAt(ocJunction, 1).toLower());
        finder->BtnFindClick();
        // The find shows in the program's global selection: the category, and for that category
        // the index. Index 1 is the second junction.
        QCOMPARE(CurrentCategory, int(ocJunction));
        QCOMPARE(CurrentIndex[ocJunction], 1);

        TMapCanvas* canvas = form.MapForm()->Canvas();
        // Group editing needs a selection, and nothing has been selected as a group yet.
        QVERIFY(!form.Action(TCommand::GroupEdit)->isEnabled());
        canvas->SelectAll();
        // The canvas was changed directly, so the enabled states are refreshed before the action
        // is checked.
        form.UpdateCommands();
        QVERIFY(form.Action(TCommand::GroupEdit)->isEnabled());
        f.Script.DialogActions.push_back([](QObject* dialog) {
            auto* edit = qobject_cast<QDialog*>(dialog);
            // The dialog is reached through QDialog and the object name of its edit field, so this
            // test does not need its class. Renaming the field would break this line.
            edit->findChild<QLineEdit*>("NewValue")->setText("Zone A");
            edit->accept();
            return 1;
        });
        QVERIFY(form.Execute(TCommand::GroupEdit));
        // Selecting on the map can reach only junctions that have coordinates, so those are
        // counted, not the whole list. With 8 placed, the message must read "8 Junctions were
        // updated."
        int placed = 0;
        for (int i = 0; i < ProjectNet.Count(ocJunction); ++i)
            if (ProjectNet.JuncAt(i)->HasCoords()) ++placed;
        QCOMPARE(f.Script.LastText(), QString("%1 Junctions were updated.").arg(placed));
        // The test sets just the new value. With the dialog's other choices left as they open, it
        // goes to the junctions' Tag.
        QCOMPARE(ProjectNet.JuncAt(0)->PropValues[slot::Tag], QString("Zone A"));
        QVERIFY(ProjectModified);
    }

    void everyScreenshotNameRenders_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("table-select") << QStringList({"--window", "table-select", Town});
        // --period picks a time of a finished run, so this row also passes --run.
        QTest::newRow("table-nodes") << QStringList({"--window", "table-nodes", "--run", "--period", "1", Town});
        QTest::newRow("table-links") << QStringList({"--window", "table-links", Town});
        QTest::newRow("table-series") << QStringList({"--window", "table-series", Town});
        QTest::newRow("table-options") << QStringList({"--window", "table-options", Town});
        // Both energy rows give no --run and must still end with a picture.
        QTest::newRow("energy") << QStringList({"--window", "energy", PumpNet});
        QTest::newRow("energy chart") << QStringList({"--window", "energy", "--page", "chart", PumpNet});
        QTest::newRow("group-edit") << QStringList({"--window", "group-edit", Town});
        QTest::newRow("find") << QStringList({"--window", "find", Town});
        QTest::newRow("query") << QStringList({"--window", "query", "--run", "--variable", "Pressure", "--relation",
                                               "Below", "--value", "50", Town});
    }
    void everyScreenshotNameRenders()
    {
        QFETCH(QStringList, arguments);
        QTemporaryDir dir;
        const QString picture = dir.filePath("shot.png");
        // The row's arguments follow --screenshot and the picture's path, so a row holds only what
        // is special to its window.
        const auto [code, errors] = RunProgram(QStringList({"--screenshot", picture}) + arguments);
        QVERIFY2(code == 0, qPrintable(errors));
        const QImage image(picture);
        QVERIFY(!image.isNull());
        // No exact size is given, so this is a lower bound that catches an empty or collapsed
        // window.
        QVERIFY(image.width() > 100 && image.height() > 50);
    }

    void screenshotRefusesAQueryOfNoVariable()
    {
        QTemporaryDir dir;
        const auto [code, errors] = RunProgram(
            {"--screenshot", dir.filePath("q.png"), "--window", "query", "--variable", "Colour", Town});
        // Any failure code will do; what matters is that the error text names the refused word.
        QVERIFY(code != 0);
        QVERIFY2(errors.contains("Colour"), qPrintable(errors));
    }
};

QTEST_MAIN(ReportCommandsTest)
#include "reportcommands_test.moc"
