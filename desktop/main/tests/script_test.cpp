// The scripted walk: the script's grammar, and a failing step that names
// its line and ends the program with an error.
#include "Uscript.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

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
    }
    void a_failing_step_names_its_line_and_fails_the_run()
    {
        QFETCH(QString, steps);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString network = dir.filePath("town.inp");
        QVERIFY(QFile::copy(QString(AQ_EXAMPLES) + "/town.inp", network));
        // "New" after an edit would ask about saving: make one first.
        QFile script(dir.filePath("walk.steps"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        const QString text = steps.startsWith("menu File > New")
                                 ? "mouse map @J3 double\nprop Elevation 1\n" + steps : steps;
        script.write(text.toUtf8());
        script.close();

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("AQ_SCRIPT_STEP_TIMEOUT_MS", "1500");
        program.setProcessEnvironment(env);
        program.start(AQ_MAIN_PROGRAM, {"--script", script.fileName(), "--settings",
                                        dir.filePath("aquora2.ini"), network});
        QVERIFY(program.waitForFinished(120000));
        const QString errors = QString::fromUtf8(program.readAllStandardError());
        QCOMPARE(program.exitCode(), 1);
        QVERIFY2(errors.contains(message), qPrintable(errors));
    }
};

QTEST_GUILESS_MAIN(TScriptTest)
#include "script_test.moc"
