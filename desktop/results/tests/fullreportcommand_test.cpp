// "&Report" > "&Full..." in the main window after a run of the example town,
// and the scripted run's --full-report.
#include "Fmain.h"
#include "Fsimul.h"
#include "Ucmdline.h"
#include "Uoutput.h"
#include "Ureport.h"
#include "Uscreenshot.h"
#include "desktop_test_support.h"
#include "main_test_support.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Runs the dialog to its end and presses "OK".
std::function<int(QObject*)> RunAndConfirm()
{
    // The handler gets the open dialog as a plain QObject and its return value becomes the
    // dialog's result. It returns -1 if the run has not ended within qWaitFor's default of five
    // seconds, which is neither QDialog::Accepted (1) nor Rejected (0).
    return [](QObject* d) -> int {
        auto* form = qobject_cast<TSimulationForm*>(d);
        form->show();
        // qWaitFor keeps processing events while it waits, so a run driven by the event loop can
        // go on; a plain sleep would block it.
        if (!QTest::qWaitFor([form] { return form->HasRun(); })) return -1;
        QTest::mouseClick(form->OKbtn(), Qt::LeftButton);
        return form->result();
    };
}

QStringList FileLines(const QString& name)
{
    QFile file(name);
    // A file that cannot be opened gives an empty list, so the callers' size checks fail before
    // they index lines[0].
    if (!file.open(QIODevice::ReadOnly)) return {};
    QString text = QString::fromUtf8(file.readAll());
    // Without this, split would add an empty last entry: "a\nb\n" would give three lines instead
    // of two.
    if (text.endsWith('\n')) text.chop(1);
    return text.split('\n');
}

// The report's row of a junction at a period (the first after the
// period's node table title).
QString NodeRow(const QStringList& lines, const QString& period, const QString& id)
{
    const int title = static_cast<int>(lines.indexOf("  Node Results at " + period + ":"));
    if (title < 0) return {};
    // The search starts at the title because the same junction also has rows under earlier
    // periods. The ID is padded to 15 characters plus a space, so "N1" does not match the row of
    // "N10".
    for (int i = title; i < lines.size(); ++i)
        if (lines[i].startsWith("  " + id.leftJustified(15) + " ")) return lines[i];
    return {};
}

}  // namespace

// QtTest runs the private slots in the order of their declaration, with init() before each test
// function and each data row.
class FullReportCommandTest : public QObject {
    Q_OBJECT

private slots:
    void init() { TempDir = QDir::tempPath() + "/"; }

    // Follows the command through its states: disabled before a run, enabled once results exist,
    // disabled again when the project changes.
    void fullReportOfTheTown()
    {
        TMainFixture f;
        TMainForm& form = f.Start(f.CopyExample("town.inp"));
        QVERIFY(!form.Action(TCommand::ReportFull)->isEnabled());
        // Queued before the command, because Execute returns only after the simulation dialog has
        // been dealt with.
        f.Script.DialogActions.push_back(RunAndConfirm());
        QVERIFY(form.Execute(TCommand::RunAnalysis));
        QVERIFY(ResultsAvailable);
        QVERIFY(form.Action(TCommand::ReportFull)->isEnabled());

        const QString name = f.Path("town report.rpt");
        f.Script.FileAnswers.push_back(f.Answer(name));
        // Drops what the run left behind, so the check of the texts below sees only messages from
        // the report command.
        f.Script.Messages.clear();
        QVERIFY(form.Execute(TCommand::ReportFull));
        QCOMPARE(f.Texts(), QStringList());  // a small report asks nothing
        QCOMPARE(f.Script.FileTitles.last(), QString("Save Full Report As"));
        QVERIFY(form.ProgressUpdates() > 0);
        QVERIFY(!form.ProgressPanel()->isVisible());  // the status bar is back

        const QStringList lines = FileLines(name);
        QVERIFY(lines.size() > 100);
        QVERIFY(lines[0].startsWith("  Page 1 "));
        QVERIFY(lines.contains("  Input File: town.inp"));
        QVERIFY(lines.contains("  Link - Node Table:"));
        // A row shows the browser's texts of the junction at that period.
        const TResultsSummary summary = ResultsSummary();
        // Guards the period index 6 used below for the label, the values and the row.
        QVERIFY(summary.PeriodCount > 6);
        const QString id = ProjectNet.IdAt(ocJunction, 1);
        QString want = "  " + id.leftJustified(15) + " ";
        // Builds the expected row from variables 4 to 7, each right-aligned in ten characters:
        // "12.34" gets five leading spaces. The comparison is exact, spaces included.
        for (int v = 4; v <= 7; ++v) want += NodeResultText(v, 6, ocJunction, 1).rightJustified(10);
        QCOMPARE(NodeRow(lines, summary.Labels[6], id), want);
        // Every period has its two tables; pages are 55 lines.
        for (const QString& label : summary.Labels) {
            QVERIFY2(lines.contains("  Node Results at " + label + ":"), qPrintable(label));
            QVERIFY2(lines.contains("  Link Results at " + label + ":"), qPrintable(label));
        }
        // A page holds 55 lines with the empty line of its break; a table
        // header that wants 11 lines breaks earlier.
        int onPage = 0, fullPages = 0, page = 1;
        // A form feed stands on a line of its own. It closes the count of the page before it and,
        // as onPage is reset before the increment, counts as the first line of the new page.
        for (int i = 0; i < lines.size(); ++i) {
            if (lines[i] == "\f") {
                QVERIFY(onPage <= REPORT_PAGE_LINES);
                fullPages += onPage == REPORT_PAGE_LINES;
                QCOMPARE(lines[i - 1], QString());
                // The increment inside arg() is what advances page, so the first break expects
                // "Page 2".
                QVERIFY(lines[i + 1].startsWith(QString("  Page %1 ").arg(++page)));
                onPage = 0;
            }
            ++onPage;
        }
        QVERIFY(page > 2);
        // The limit above is only an upper bound; this makes sure that at least one page really
        // reaches it.
        QVERIFY(fullPages > 0);

        // Once the data change, the results are out of date: no report.
        form.ProjectChanged();
        QVERIFY(!form.Action(TCommand::ReportFull)->isEnabled());
        QVERIFY(!form.Execute(TCommand::ReportFull));
    }

    // QtTest pairs this with the test of the same name without "_data". An empty error marks
    // arguments that must parse.
    void commandLineOfTheFullReport_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("alone") << QStringList{"--run", "--full-report", "out.rpt", "town.inp"} << QString();
        QTest::newRow("with a screenshot")
            << QStringList{"--screenshot", "a.png", "--run", "--full-report", "out.rpt", "town.inp"} << QString();
        QTest::newRow("without a run") << QStringList{"--full-report", "out.rpt", "town.inp"}
                                       << "--full-report goes with --run";
        // The option comes last so that nothing follows it to be taken as its value.
        QTest::newRow("without a name") << QStringList{"--run", "town.inp", "--full-report"}
                                        << "--full-report needs a value";
        // Here out.rpt is used up as the option's value, which leaves no project file.
        QTest::newRow("without a file") << QStringList{"--run", "--full-report", "out.rpt"}
                                        << "--full-report needs a FILE to open";
        QTest::newRow("a run without a scripted mode") << QStringList{"--run", "town.inp"}
                                                       << "--window, --size, --run and --select go with --screenshot";
    }
    void commandLineOfTheFullReport()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        const TCommandLine line = ParseCommandLine(arguments);
        QCOMPARE(line.Error, error);
        if (error.isEmpty()) {
            // Set even in the row without --screenshot: a full report alone also selects the
            // scripted mode.
            QVERIFY(line.Screenshot);
            QCOMPARE(line.FullReport, QString("out.rpt"));
            QVERIFY(line.Run);
        }
    }

    void scriptedRunWritesTheReport()
    {
        QTemporaryDir dir;
        const QString town = dir.filePath("town.inp");
        QVERIFY(QFile::copy(QString(AQ_EXAMPLES) + "/town.inp", town));
        const QString report = dir.filePath("town.rpt");
        QCOMPARE(RunScreenshot(ParseCommandLine({"--run", "--full-report", report, town})), 0);
        const QStringList lines = FileLines(report);
        QVERIFY(lines.size() > 100);
        QVERIFY(lines[0].startsWith("  Page 1 "));
        // The project was given with its full path, but the report names only the file.
        QVERIFY(lines.contains("  Input File: town.inp"));
        QVERIFY(lines.filter(QRegularExpression("^  Node Results at .*:$")).size() > 1);
        // A folder that does not exist: the run fails and says so.
        const QString lost = dir.filePath("none/town.rpt");
        // The folder "none" is never created, so the report cannot be written although the run has
        // the same input as before.
        QCOMPARE(RunScreenshot(ParseCommandLine({"--run", "--full-report", lost, town})), EXIT_FAILED);
        QVERIFY(!QFileInfo::exists(lost));
    }
};

// Written out instead of using QTEST_MAIN, so that the decimal-comma locale is in place before
// QApplication is constructed.
int main(int argc, char** argv)
{
    UseDecimalCommaLocale();
    QApplication app(argc, argv);
    FullReportCommandTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "fullreportcommand_test.moc"
