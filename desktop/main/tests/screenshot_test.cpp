// The program's command line: the scripted screenshot run and its exit
// codes, run as a separate process.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct TRun {
    // -1 stands until the program has finished, so a run that timed out or never started cannot
    // match the 0, 1 or 2 the tests expect.
    int ExitCode = -1;
    QString Errors;
};

TRun RunProgram(const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The screenshot mode chooses its platform itself; a normal start in
    // these tests has no screen.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    process.start(AQ_MAIN_PROGRAM, arguments);
    TRun run;
    // After a minute the process is killed and the untouched run is returned: exit code -1 and no
    // error text.
    if (!process.waitForFinished(60000)) {
        process.kill();
        return run;
    }
    // A crash gives -2, because exitCode() means something only after a normal exit.
    run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.Errors = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

const QString Town = QString(AQ_EXAMPLES) + "/town.inp";

} // namespace

class TScreenshotTest : public QObject {
    Q_OBJECT
private slots:
    void screenshotOfEachWindow_data();
    void screenshotOfEachWindow();
    void refusedCommandLines_data();
    void refusedCommandLines();
    void settingsFileIsReadNeverWritten();
    void messagesAndErrorReportGoToStandardError();
};

void TScreenshotTest::screenshotOfEachWindow_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("size");
    // Size has the form the --size option takes. A row that leaves it empty is tested without that
    // option.
    QTest::newRow("main") << "main" << "900x640";
    QTest::newRow("about") << "about" << "";
    QTest::newRow("summary") << "summary" << "";
    QTest::newRow("preferences") << "preferences" << "";
    QTest::newRow("defaults") << "defaults" << "";
    QTest::newRow("help") << "help" << "700x500";
}

void TScreenshotTest::screenshotOfEachWindow()
{
    QFETCH(QString, window);
    QFETCH(QString, size);
    QTemporaryDir dir;
    const QString png = dir.filePath(window + ".png");
    QStringList arguments{"--screenshot", png, "--window", window};
    // The option is left out for an empty size, so the window keeps the size it chooses itself.
    if (!size.isEmpty())
        arguments << "--size" << size;
    arguments << Town;
    const TRun run = RunProgram(arguments);
    QVERIFY2(run.ExitCode == 0, qPrintable(run.Errors));
    const QImage image(png);
    QVERIFY(!image.isNull());
    if (!size.isEmpty()) {
        // "900x640" splits into 900 and 640, and the picture must have exactly that size.
        const QStringList wh = size.split('x');
        QCOMPARE(image.size(), QSize(wh[0].toInt(), wh[1].toInt()));
    } else {
        // Without a requested size only a lower bound can be checked.
        QVERIFY(image.width() > 100 && image.height() > 50);
    }
}

// The rows fall into two groups. Exit code 2 means the command line itself was refused. Exit code
// 1 means the line was well formed but the work failed, for instance because a file was missing or
// a picture could not be written.
void TScreenshotTest::refusedCommandLines_data()
{
    QTemporaryDir dir;
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("text");
    const QString png = "/tmp/aquora2-refused.png";
    QTest::newRow("unknown option") << QStringList{"--fast", Town} << 2 << "unknown option";
    QTest::newRow("bad size") << QStringList{"--screenshot", png, "--size", "big", Town} << 2
                              << "bad size";
    QTest::newRow("unknown window") << QStringList{"--screenshot", png, "--window", "graph", Town}
                                    << 2 << "unknown window";
    // Pictures are saved as PNG only, so another extension is refused as a usage error.
    QTest::newRow("not a png") << QStringList{"--screenshot", "/tmp/x.bmp", Town} << 2 << ".png";
    QTest::newRow("missing file")
        << QStringList{"--screenshot", png, "/nonexistent/town.inp"} << 1 << "cannot find file";
    QTest::newRow("unwritable picture")
        << QStringList{"--screenshot", "/nonexistent/dir/x.png", Town} << 1 << "cannot write";
    // --period without --run can be refused from the arguments alone, so it gives 2. Compare the
    // last row, where the period is asked for correctly but the run does not have it.
    QTest::newRow("period without a run")
        << QStringList{"--screenshot", png, "--period", "2", Town} << 2 << "--period goes with --run";
    // "Pressures" is one letter away from a real variable name. A near match is refused, not
    // guessed.
    QTest::newRow("unknown node variable")
        << QStringList{"--screenshot", png, "--run", "--node-view", "Pressures", Town} << 2
        << "unknown node variable";
    // Whether period 999 exists is known only once the run is done, so this is a failure of the
    // work and gives 1.
    QTest::newRow("period past the run")
        << QStringList{"--screenshot", png, "--run", "--period", "999", Town} << 1 << "no such period";
}

void TScreenshotTest::refusedCommandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, text);
    const TRun run = RunProgram(arguments);
    QCOMPARE(run.ExitCode, exitCode);
    const QStringList lines = run.Errors.split('\n', Qt::SkipEmptyParts);
    // The program's prefix and the expected text must stand on the same line. Other lines on the
    // error stream do not matter, so one match is enough.
    bool named = false;
    for (const QString& line : lines)
        named = named || (line.startsWith("Aquora2w: ") && line.contains(text));
    QVERIFY2(named, qPrintable(run.Errors));
    if (exitCode == 2 && !text.startsWith("--run"))
        QVERIFY2(run.Errors.contains("usage: Aquora2w"), qPrintable(run.Errors));
}

void TScreenshotTest::settingsFileIsReadNeverWritten()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("aquora2.ini");
    // Holds real settings in the program's own sections, so a program that saved its settings on
    // exit would be likely to change these bytes.
    const QByteArray text = "[Preferences]\nBoldFonts=1\n[Hydraulics]\nFlow Units=GPM\n";
    {
        // The inner block closes the file, so its contents are on disk before the program starts.
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    const TRun run = RunProgram({"--screenshot", dir.filePath("x.png"), "--settings", ini, Town});
    QVERIFY2(run.ExitCode == 0, qPrintable(run.Errors));
    QFile file(ini);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compared byte for byte, so even a rewrite with the same values in another order or spacing
    // would fail.
    QCOMPARE(file.readAll(), text);
    // A third file would mean that the program left something of its own beside the settings.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);  // the ini and the picture
}

void TScreenshotTest::messagesAndErrorReportGoToStandardError()
{
    QTemporaryDir dir;
    const QString input = dir.filePath("bad.inp");
    {
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // P1 names one node and then stops, which is the error to be reported. P2 is a complete
        // pipe from J1 to R1.
        file.write("[JUNCTIONS]\n J1 10\n[RESERVOIRS]\n R1 100\n[PIPES]\n P1 J1\n"
                   " P2 J1 R1 100 200 100\n[END]\n");
    }
    // Lines with errors: the picture is still taken, the report is printed.
    const TRun run = RunProgram({"--screenshot", dir.filePath("bad.png"), input});
    // Errors in single lines do not fail the run: the exit code stays 0 and the report goes to
    // standard error.
    QVERIFY2(run.ExitCode == 0, qPrintable(run.Errors));
    QVERIFY2(run.Errors.contains("Error Report for File " + input), qPrintable(run.Errors));
    // The report repeats the faulty line itself, so the user can find it in the file.
    QVERIFY(run.Errors.contains(" P1 J1"));

    // Neither project nor input file: the model's message, and a failure.
    const QString junk = dir.filePath("junk.net");
    {
        QFile file(junk);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a network\n");
    }
    const TRun refused = RunProgram({"--screenshot", dir.filePath("junk.png"), junk});
    // The command line was fine and the file was not, so the code is 1 and not 2.
    QCOMPARE(refused.ExitCode, 1);
    QVERIFY2(refused.Errors.contains("error: Could not read file " + junk), qPrintable(refused.Errors));
    // A refused file must leave no picture behind, or a script could take it for a result.
    QVERIFY(!QFileInfo::exists(dir.filePath("junk.png")));
}

QTEST_MAIN(TScreenshotTest)
#include "screenshot_test.moc"
