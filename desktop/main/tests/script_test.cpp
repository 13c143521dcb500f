// The scripted walk: the script's grammar, and a failing step that names
// its line and ends the program with an error.
#include "Uscript.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Runs the program on a copy of the town example (with the field data file
// p.dat beside it) with the steps; the exit code and the error stream.
struct TScriptRun {
    int ExitCode = -1;
    QString Errors;
};

TScriptRun RunSteps(const QString& steps, const char* stepTimeoutMs)
{
    TScriptRun run;
    QTemporaryDir dir;
    if (!dir.isValid())
        return run;
    const QString network = dir.filePath("town.inp");
    if (!QFile::copy(QString(AQ_EXAMPLES) + "/town.inp", network))
        return run;
    QFile data(dir.filePath("p.dat"));
    QFile script(dir.filePath("walk.steps"));
    if (!data.open(QIODevice::WriteOnly) || !script.open(QIODevice::WriteOnly))
        return run;
    data.write("J2 0:00 62\n");
    data.close();
    script.write(steps.toUtf8());
    script.close();

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("AQ_SCRIPT_STEP_TIMEOUT_MS", stepTimeoutMs);
    program.setProcessEnvironment(env);
    program.start(AQ_MAIN_PROGRAM, {"--script", script.fileName(), "--settings",
                                    dir.filePath("aquora2.ini"), network});
    if (!program.waitForFinished(120000))
        return run;
    run.ExitCode = program.exitCode();
    run.Errors = QString::fromUtf8(program.readAllStandardError());
    return run;
}

} // namespace

class TScriptTest : public QObject {
    Q_OBJECT
private slots:
    void parse_reports_the_first_bad_line_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown step") << "menu File > Open...\n\njump 3\n"
                                      << "line 3: unknown step \"jump\"";
        QTest::newRow("too few words") << "# start\nanswer Yes\n"
                                       << "line 2: \"answer\" takes 2 to 2 words";
        QTest::newRow("too many words") << "close now\n" << "line 1: \"close\" takes 0 to 0 words";
    }
    void parse_reports_the_first_bad_line()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        std::vector<TScriptStep> steps;
        QString why;
        QVERIFY(!ParseScript(text, steps, why));
        QCOMPARE(why, error);
        QVERIFY(steps.empty());
    }

    void parse_keeps_quoted_words_and_line_numbers()
    {
        std::vector<TScriptStep> steps;
        QString why;
        QVERIFY(ParseScript("# comment\r\n\r\nanswer \"Save changes made\" No\r\nmenu VMRK > "
                            "\"Reporte de Fugas\"\r\n",
                            steps, why));
        QCOMPARE(steps.size(), std::size_t(2));
        QCOMPARE(steps[0].Line, 3);
        QCOMPARE(steps[0].Args, (QStringList{"Save changes made", "No"}));
        QCOMPARE(steps[1].Verb, QString("menu"));
        QCOMPARE(steps[1].Args, (QStringList{"VMRK", ">", "Reporte de Fugas"}));
    }

    void a_failing_step_names_its_line_and_fails_the_run_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("message");
        QTest::newRow("a caption not reached")
            << "expect-caption \"Network Map\"\nexpect-caption \"Nowhere\"\n"
            << "line 2 (expect-caption): the caption is \"Network Map\", not \"Nowhere\"";
        QTest::newRow("a menu item that does not exist")
            << "menu Project > Summary\n" << "line 1 (menu): no menu item \"Summary\"";
        QTest::newRow("a message nobody answered")
            << "menu File > New\nclose\n" << "unexpected message";
        QTest::newRow("an answer never asked for")
            << "answer \"Delete all\" Yes\nclose\n" << "line 1 (answer): no message \"Delete all\" was shown";
        QTest::newRow("a command still disabled")
            << "expect-enabled Report > Full... 1\n" << "line 1 (expect-enabled): \"Full...\" is not enabled";
    }
    void a_failing_step_names_its_line_and_fails_the_run()
    {
        QFETCH(QString, steps);
        QFETCH(QString, message);
        // "New" after an edit would ask about saving: make one first.
        const QString text = steps.startsWith("menu File > New")
                                 ? "mouse map @J3 double\nprop Elevation 1\n" + steps : steps;
        const TScriptRun run = RunSteps(text, "1500");
        QCOMPARE(run.ExitCode, 1);
        QVERIFY2(run.Errors.contains(message), qPrintable(run.Errors));
    }

    // Steps find controls as a user sees them: a label names the control
    // after it, a click on a grid lands in the cell under it, a table's
    // lines start with their row labels, a group shows its controls' text,
    // a button is found before a group of the same caption.
    void steps_reach_controls_as_a_user_sees_them_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::newRow("a label without a buddy")
            << "menu Project > Run Analysis\nclick OK\nmenu Report > Graph...\nset Parameter Pressure\n"
               "expect-text Parameter Pressure\nclick Cancel\n";
        QTest::newRow("a click in a grid's third row")
            << "menu Project > \"Calibration Data...\"\nmouse StringGrid1 200 103\nfile ${FILE_DIR}/p.dat\n"
               "click Browse\nexpect-text StringGrid1 \"Pressure\t${FILE_DIR}/p.dat\"\nclick Cancel\n";
        QTest::newRow("a table's row labels and a command enabled by a run")
            << "expect-enabled Report > Full... 0\nmenu Project > Run Analysis\nclick OK\n"
               "expect-enabled Report > Full... 1\nmenu Report > Table...\nclick OK\n"
               "expect-text * \"J3\t\"\n";
        QTest::newRow("a group's text and a button named like a group")
            << "menu View > Find...\nset IdBox J6\nclick Find\nexpect-text \"Adjacent Links\" P8\n";
    }
    void a_relative_file_name_is_the_one_in_the_starting_folder()
    {
        // The settings move the current folder to the last data folder
        // before the file opens; the name still means the file where the
        // program was started.
        QTemporaryDir start, elsewhere;
        QVERIFY(start.isValid() && elsewhere.isValid());
        QVERIFY(QFile::copy(QString(AQ_EXAMPLES) + "/town.inp", start.filePath("town.inp")));
        QFile ini(start.filePath("aquora2.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Directories]\nDataDir=" + elsewhere.path().toUtf8() + "\n");
        ini.close();
        QFile script(start.filePath("walk.steps"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("menu Project > Summary...\nexpect-text * \"Number of Junctions     8\"\nclick OK\n");
        script.close();
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("AQ_SCRIPT_STEP_TIMEOUT_MS", "3000");
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(start.path());
        program.start(AQ_MAIN_PROGRAM, {"--script", "walk.steps", "--settings", "aquora2.ini", "town.inp"});
        QVERIFY(program.waitForFinished(120000));
        QVERIFY2(program.exitCode() == 0, program.readAllStandardError().constData());
    }

    void steps_reach_controls_as_a_user_sees_them()
    {
        QFETCH(QString, steps);
        const TScriptRun run = RunSteps(steps, "3000");
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Errors));
    }
};

QTEST_GUILESS_MAIN(TScriptTest)
#include "script_test.moc"
