// The run driver and its dialogs: the engine calls in order, the texts, a
// cancel, the outcome and the leak figures; with the real engine on the
// example town and with a scripted engine for the failures.
#include "Fsimul.h"
#include "Udialogs.h"
#include "Uimport.h"
#include "Uinifile.h"
#include "Uoutput.h"
#include "aquora2.h"
#include "desktop_test_support.h"
#include "results_file_builder.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <stdexcept>

namespace {

// Drives simulation runs from the engine calls up to the dialogs and checks what the user would
// see. TScriptedEngine stands in for the engine where a test needs a certain failure, a fixed leak
// figure or a record of the calls; other tests run the real engine and compare its results with
// direct toolkit calls. The tests share global state: the loaded project, LastRunState, TempDir,
// RunFiles and the attached results. They therefore load the town afresh, most set LastRunState
// back to lrNone before a run, and init() detaches the results and clears the recorded dialogs.
const QString Town = QString(AQ_EXAMPLES) + "/town.inp";

// Looks a variable up by its caption, so the tests do not depend on the order of the table's rows.
// Gives -1 if no row has that caption.
int Row(const auto& table, const char* caption)
{
    for (int i = 0; i < static_cast<int>(table.size()); ++i)
        if (QString(table[i].Caption) == caption) return i;
    return -1;
}

// An engine that records its calls and answers from a script.
class TScriptedEngine : public TRunEngine {
public:
    // The calls in the order they came. InitH and InitQ carry their flag in the text, as in "InitH
    // 1", so a test must look for the whole entry.
    QStringList Calls;
    int OpenResult = 0, OpenHResult = 0, OpenQResult = 0;
    // The 0 is what ends the phase: three entries give three rounds of RunH and NextH, at 0, 3600
    // and 7200 seconds.
    std::vector<int> HydSteps{3600, 3600, 0};  // what NextH hands back, in turn
    std::vector<int> QualSteps{3600, 3600, 0};
    int RunHResult = 0;
    // Compared with the recorded text, flag included: "InitH" alone would not match, "InitH 1"
    // would. Left empty, it matches no call.
    QString ThrowIn;  // the call that raises an error
    // The share is a fraction and the use is shown as it is: 0.25 and 40 appear as "Fugas:25.00
    // Consumo:40.00".
    float Share = 0.25f, Use = 40.0f;
    int FugaResult = 0;
    // Files the engine writes on Open: a report of this text, a results file.
    QByteArray ReportText = "  Page 1\n";
    QByteArray ResultsBytes;
    QString ReportFile, ResultsFile;

    void Note(const QString& call)
    {
        // Recorded before the throw, so the failing call itself is also in the list.
        Calls << call;
        if (call == ThrowIn) throw std::runtime_error("Simulated failure in " + call.toStdString());
    }
    int Open(const QByteArray& input, const QByteArray& report, const QByteArray& results) override
    {
        Note("Open");
        ReportFile = QFile::decodeName(report);
        ResultsFile = QFile::decodeName(results);
        Q_UNUSED(input);
        // Both files are written whatever OpenResult says, because the driver judges a run by its
        // files too. A throw from Note("Open") comes earlier and leaves them unwritten.
        WriteBytesTo(ReportFile, ReportText);
        WriteBytesTo(ResultsFile, ResultsBytes);
        return OpenResult;
    }
    int OpenH() override { Note("OpenH"); return OpenHResult; }
    int InitH(int flag) override { Note(QString("InitH %1").arg(flag)); return 0; }
    // The time argument is left untouched, so the hours 0.00, 1.00 and 2.00 expected in the status
    // texts have to come from the steps that NextH hands back.
    int RunH(int&) override { Note("RunH"); return RunHResult; }
    int NextH(int& step) override
    {
        Note("NextH");
        // Past the end of the script the step is 0, so a driver that keeps asking is told to stop
        // and cannot loop without end.
        step = h_ < HydSteps.size() ? HydSteps[h_++] : 0;
        return 0;
    }
    int CalcFuga(float& share, float& use) override
    {
        Note("CalcFuga");
        share = Share;
        use = Use;
        return FugaResult;
    }
    int CloseH() override { Note("CloseH"); return 0; }
    int OpenQ() override { Note("OpenQ"); return OpenQResult; }
    int InitQ(int flag) override { Note(QString("InitQ %1").arg(flag)); return 0; }
    int RunQ(int&) override { Note("RunQ"); return 0; }
    int NextQ(int& step) override
    {
        Note("NextQ");
        step = q_ < QualSteps.size() ? QualSteps[q_++] : 0;
        return 0;
    }
    int CloseQ() override { Note("CloseQ"); return 0; }
    int Close() override { Note("Close"); return 0; }

private:
    // Reading positions in HydSteps and QualSteps. They are not reset, so a second run needs a new
    // engine object.
    std::size_t h_ = 0, q_ = 0;
};

// A results file that passes the verdict, for a project of any size.
QByteArray SoundResults(int warning = 0)
{
    // Three periods fit a duration of 7200 at the default step of 3600: reports at 0, 3600 and
    // 7200. The result is 1160 bytes long, and two nodes are enough for the single link's ends 1
    // and 2.
    TResultsFileContents s;
    s.Nodes = 2;
    s.Storage = 1;
    s.Links = 1;
    s.Periods = 3;
    s.Duration = 7200;
    s.Warning = warning;
    return ResultsFileBytes(s);
}

}  // namespace

class RunTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Handed out by address in initTestCase, so cleanupTestCase takes it back before this object
    // goes away.
    TScriptedDialogs dialogs_;

    // Some tests change the shared project (emitters, duration, an unreadable elevation), so a
    // test starts from a new project with the town read again.
    void LoadTown()
    {
        NewProject();
        QVERIFY(OpenInputFile(Town));
        UpdateUnits();
    }

    // The names are the same at each call, so a later run writes over the files of an earlier one;
    // the results should be detached before that.
    TRunFiles Files()
    {
        TRunFiles f;
        f.Input = dir_.filePath("run.inp");
        f.Report = dir_.filePath("run.rpt");
        f.Results = dir_.filePath("run.out");
        return f;
    }

private slots:
    void initTestCase()
    {
        SetDialogs(&dialogs_);
        // Files made by RunAnalysisCommand then land in dir_ and disappear with it. The slash is
        // part of the value, and the other test that sets TempDir keeps it too.
        TempDir = dir_.path() + "/";
    }
    void cleanupTestCase()
    {
        // The results are let go first, then their files are deleted.
        DetachResults();
        DeleteRunFiles();
        SetDialogs(nullptr);
    }
    void init()
    {
        // Qt Test calls init() before each test function and each data row. Several tests count
        // the messages and would otherwise see those of the test before.
        DetachResults();
        dialogs_.Messages.clear();
        dialogs_.DialogActions.clear();
        dialogs_.DialogNames.clear();
    }

    void engineCallsInOrder()
    {
        LoadTown();
        TScriptedEngine engine;
        engine.ResultsBytes = SoundResults();
        LastRunState = lrNone;
        // The false asks for the ordinary run of hydraulics and quality; true asks for the leak
        // run, which calls CalcFuga.
        TRunDriver driver(Files(), false, engine);
        QStringList statuses;
        driver.OnStatus = [&](const QString& t) { statuses << t; };
        driver.Run();
        // Each phase makes three rounds because its script is 3600, 3600, 0. The hydraulics must
        // be closed before quality opens, and the project is closed last.
        QCOMPARE(engine.Calls, (QStringList{"Open", "OpenH", "InitH 1", "RunH", "NextH", "RunH", "NextH", "RunH",
                                            "NextH", "CloseH", "OpenQ", "InitQ 1", "RunQ", "NextQ", "RunQ", "NextQ",
                                            "RunQ", "NextQ", "CloseQ", "Close"}));
        // Town routes chlorine.
        QCOMPARE(statuses,
                 (QStringList{"Compiling network data...", "Checking network data...", "Re-ordering network nodes...",
                              "Solving hydraulics at hour 0.00", "Solving hydraulics at hour 1.00",
                              "Solving hydraulics at hour 2.00", "Solving quality at hour 0.00",
                              "Solving quality at hour 1.00", "Solving quality at hour 2.00"}));
        QCOMPARE(int(LastRunState), int(lrSuccess));
        QCOMPARE(driver.FinalText(), QString("Run was successful."));
    }

    void outcomes_data()
    {
        QTest::addColumn<int>("openResult");
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<QByteArray>("results");
        QTest::addColumn<int>("state");
        QTest::newRow("sound") << 0 << QByteArray("x\n") << SoundResults() << int(lrSuccess);
        // The sound file with a warning value of 1 in its epilog: the engine calls all return 0,
        // so the file alone makes this a run with warnings.
        QTest::newRow("warnings") << 0 << QByteArray("x\n") << SoundResults(1) << int(lrWarning);
        QTest::newRow("input errors") << 200 << QByteArray("Input Error 200\n") << QByteArray() << int(lrError);
        // The report file exists but has no bytes, and that outweighs a sound results file.
        QTest::newRow("no report") << 0 << QByteArray() << SoundResults() << int(lrFailed);
        // 83 of 1160 bytes: the 15 header numbers take 60, so the cut falls in the zero block
        // after them and the closing number is gone.
        QTest::newRow("short results") << 0 << QByteArray("x\n") << SoundResults().left(83) << int(lrError);
        QByteArray other = SoundResults();
        // The version is the second number and starts at byte 4. Its lowest byte comes first on a
        // little-endian machine, so 200 becomes 201 and the rest of the file stays sound.
        other[4] = char(201);
        QTest::newRow("other version") << 0 << QByteArray("x\n") << other << int(lrWrongVersion);
    }
    void outcomes()
    {
        QFETCH(int, openResult);
        QFETCH(QByteArray, report);
        QFETCH(QByteArray, results);
        QFETCH(int, state);
        LoadTown();
        TScriptedEngine engine;
        engine.OpenResult = openResult;
        engine.ReportText = report;
        engine.ResultsBytes = results;
        LastRunState = lrNone;
        TRunDriver driver(Files(), false, engine);
        driver.Run();
        QCOMPARE(int(LastRunState), state);
        // RunStatusText is indexed by the state itself, so the order of the texts must follow the
        // order of the states.
        QCOMPARE(driver.FinalText(), QString(RunStatusText[state]));
        // A failed opening runs no phase.
        if (openResult) QCOMPARE(engine.Calls, (QStringList{"Open", "Close"}));
        DetachResults();
    }

    void unwritableInputFileMakesNoEngineCall()
    {
        LoadTown();
        TScriptedEngine engine;
        TRunFiles files = Files();
        // The parent directories do not exist, so the input file cannot be created. The driver has
        // to stop there and name the path in a single error message.
        files.Input = dir_.filePath("no/such/dir/run.inp");
        LastRunState = lrNone;
        TRunDriver driver(files, false, engine);
        driver.Run();
        QVERIFY(engine.Calls.isEmpty());
        QCOMPARE(int(LastRunState), int(lrFailed));
        QCOMPARE(int(dialogs_.Messages.size()), 1);
        QCOMPARE(dialogs_.Messages[0].Kind, TMsgKind::Error);
        QVERIFY2(dialogs_.Messages[0].Text.contains(files.Input), qPrintable(dialogs_.Messages[0].Text));
    }

    void noTemporaryDirectoryFailsTheRun()
    {
        LoadTown();
        const QString saved = TempDir;
        // This directory is not created, so the command cannot place its run files. The failure
        // must reach the user as one message that names the directory.
        TempDir = dir_.filePath("gone") + "/";
        TRunHost host;
        QCOMPARE(int(RunAnalysisCommand(false, host)), int(lrFailed));
        // Put back before the checks that follow, because a failed check leaves the function at
        // once and later tests use TempDir.
        TempDir = saved;
        QVERIFY(!ResultsAvailable);
        QCOMPARE(int(dialogs_.Messages.size()), 1);
        QVERIFY2(dialogs_.Messages[0].Text.contains(dir_.filePath("gone")), qPrintable(dialogs_.Messages[0].Text));
    }

    void engineErrorShutsTheRunDown()
    {
        LoadTown();
        TScriptedEngine engine;
        // The first RunH throws, after Open, OpenH and InitH. The driver must catch the error,
        // show its text and still close what it opened.
        engine.ThrowIn = "RunH";
        engine.ResultsBytes = SoundResults();
        LastRunState = lrNone;
        TRunDriver driver(Files(), false, engine);
        driver.Run();
        QCOMPARE(int(LastRunState), int(lrShutdown));
        // The hydraulics and the project are closed all the same.
        QCOMPARE(engine.Calls.mid(engine.Calls.size() - 2), (QStringList{"CloseH", "Close"}));
        QCOMPARE(dialogs_.LastText(), QString("Simulated failure in RunH"));
        QCOMPARE(driver.FinalText(), QString("Simulator performed an illegal operation and was shut down."));
    }

    void hydraulicErrorSkipsQuality()
    {
        LoadTown();
        TScriptedEngine engine;
        // Codes up to 100 pass in the toolkit checks further down, while 110 stops the run: no
        // NextH follows and quality is not opened.
        engine.RunHResult = 110;
        LastRunState = lrNone;
        TRunDriver driver(Files(), false, engine);
        driver.Run();
        QVERIFY(!engine.Calls.contains("OpenQ"));
        QVERIFY(!engine.Calls.contains("NextH"));
        QCOMPARE(int(LastRunState), int(lrError));
    }

    void leakFiguresOnlyWhenComputed_data()
    {
        QTest::addColumn<int>("openResult");
        QTest::addColumn<int>("openHResult");
        QTest::addColumn<QByteArray>("results");
        QTest::addColumn<QString>("text");
        QTest::newRow("success") << 0 << 0 << SoundResults()
                                 << "Run was successful. Fugas:25.00  Consumo:40.00";
        // The warning text and the figures appear together, so a run with warnings still counts as
        // one that computed its leaks.
        QTest::newRow("warning") << 0 << 0 << SoundResults(2)
                                 << "Warning messages were generated. See Status Report for details. "
                                    "Fugas:25.00  Consumo:40.00";
        // The engine never got to the leak computation: no figures.
        QTest::newRow("input error") << 202 << 0 << QByteArray()
                                     << "Run was unsuccessful. See Status Report for reasons.";
        // The project opens but the hydraulics do not, so CalcFuga is not reached and the figures
        // must be absent, although Open returned 0.
        QTest::newRow("hydraulics not opened") << 0 << 110 << QByteArray()
                                               << "Run was unsuccessful. See Status Report for reasons.";
    }
    void leakFiguresOnlyWhenComputed()
    {
        QFETCH(int, openResult);
        QFETCH(int, openHResult);
        QFETCH(QByteArray, results);
        QFETCH(QString, text);
        LoadTown();
        // A first run computes figures; the next one must not show them again.
        {
            TScriptedEngine first;
            first.ResultsBytes = SoundResults();
            LastRunState = lrNone;
            TRunDriver driver(Files(), true, first);
            driver.Run();
            DetachResults();
        }
        // A new engine and a new driver: figures left from the first run could reach the text only
        // through state that outlives both objects.
        TScriptedEngine engine;
        engine.OpenResult = openResult;
        engine.OpenHResult = openHResult;
        engine.ResultsBytes = results;
        LastRunState = lrNone;
        TRunDriver driver(Files(), true, engine);
        driver.Run();
        QCOMPARE(driver.FinalText(), text);
        // Once both openings succeed, the leak run goes through CalcFuga and does without the
        // "InitH 1" of the ordinary run.
        if (openResult == 0 && openHResult == 0) {
            QVERIFY(!engine.Calls.contains("InitH 1"));
            QVERIFY(engine.Calls.contains("CalcFuga"));
        }
        DetachResults();
    }

    void leakRunMatchesTheToolkit()
    {
        LoadTown();
        // Emitters at every junction make leakage.
        for (int i = 0; i < ProjectNet.Count(ocJunction); ++i)
            ProjectNet.NodeAt(ocJunction, i)->PropValues[slot::JuncEmitter] = "0.8";
        LastRunState = lrNone;
        // Kept in a variable because the toolkit below must read the very input file that the form
        // wrote.
        const TRunFiles files = Files();
        TLeakRunForm form(files);
        form.RunOnce();
        QCOMPARE(int(LastRunState), int(lrSuccess));
        QVERIFY(form.StatusHistory().contains("Solving hydraulics at hour"));
        const QString shown = form.StatusLabel()->text();
        DetachResults();

        // The same input file through the toolkit alone.
        const QString copy = dir_.filePath("leak.inp");
        // QFile::copy does not overwrite, so a copy left from before would make the next line
        // fail.
        QFile::remove(copy);
        QVERIFY(QFile::copy(files.Input, copy));
        QCOMPARE(AQopen(QFile::encodeName(copy).constData(), QFile::encodeName(dir_.filePath("leak.rpt")).constData(), ""), 0);
        QCOMPARE(AQopenH(), 0);
        float share = 0, use = 0;
        QVERIFY(AQcalcfuga(&share, &use) <= 100);
        AQcloseH();
        AQclose();
        // Without this, a network with no leakage would compare 0.00 with 0.00 and prove little.
        QVERIFY(share > 0.0f);
        // The share is turned into percent as the form shows it: 0.1234 becomes 12.34. The use is
        // printed unchanged.
        QCOMPARE(shown, QString::asprintf("Run was successful. Fugas:%.2f  Consumo:%.2f", share * 100.0, double(use)));
    }

    void readerMatchesTheToolkit()
    {
        LoadTown();
        LastRunState = lrNone;
        const TRunFiles files = Files();
        TSimulationForm form(files);
        form.RunOnce();
        QCOMPARE(int(LastRunState), int(lrSuccess));
        ResultsAvailable = true;
        QVERIFY(AttachResults());
        // Periods count from 0 to 24, so period 7 used below lies well inside the file.
        QCOMPARE(Output.PeriodCount, 25);

        const int period = 7;
        const int pressure = Row(NodeVarTable, "Pressure"), demand = Row(NodeVarTable, "Demand");
        const int flow = Row(LinkVarTable, "Flow"), velocity = Row(LinkVarTable, "Velocity");
        const QString copy = dir_.filePath("check.inp");
        QFile::remove(copy);
        QVERIFY(QFile::copy(files.Input, copy));
        QCOMPARE(AQopen(QFile::encodeName(copy).constData(), QFile::encodeName(dir_.filePath("check.rpt")).constData(), ""), 0);
        QCOMPARE(AQopenH(), 0);
        QCOMPARE(AQinitH(0), 0);
        int compared = 0;
        for (;;) {
            int t = 0, step = 0;
            QVERIFY(AQrunH(&t) <= 100);
            // The solver can also stop between report times, so values are compared just when its
            // clock meets the chosen period. With a start of 0 and a step of 3600, period 7 is t =
            // 25200.
            if (t == Output.ReportStart + period * Output.ReportStep) {
                for (int c = ocJunction; c <= ocTank; ++c)
                    for (int i = 0; i < ProjectNet.Count(c); ++i) {
                        int index = 0;
                        // The toolkit has its own numbering, so the object is found by its ID and
                        // not by its place in the project's list.
                        QCOMPARE(AQnodepos(ProjectNet.IdAt(c, i).toUtf8().constData(), &index), 0);
                        float p = 0, d = 0;
                        AQnodevalue(index, npPressure, &p);
                        AQnodevalue(index, npDemand, &d);
                        // For floats QCOMPARE allows a small relative difference, so this is a
                        // close match and not one bit for bit.
                        QCOMPARE(ReadNodeResult(pressure, period, c, i), p);
                        QCOMPARE(ReadNodeResult(demand, period, c, i), d);
                        ++compared;
                    }
                for (int c = ocPipe; c <= ocValve; ++c)
                    for (int i = 0; i < ProjectNet.Count(c); ++i) {
                        int index = 0;
                        QCOMPARE(AQlinkpos(ProjectNet.IdAt(c, i).toUtf8().constData(), &index), 0);
                        float q = 0, v = 0;
                        AQlinkvalue(index, lpFlow, &q);
                        AQlinkvalue(index, lpVelocity, &v);
                        // The tolerance is relative with a floor: a flow of 50 may differ by
                        // 0.005, while a flow of 0.2 may differ by 0.0001.
                        QVERIFY(std::fabs(ReadLinkResult(flow, period, c, i) - q) <= 1e-4f * std::max(1.0f, std::fabs(q)));
                        if (c != ocPump)
                            QVERIFY(std::fabs(ReadLinkResult(velocity, period, c, i) - v) <= 1e-4f * std::max(1.0f, v));
                        ++compared;
                    }
            }
            AQnextH(&step);
            // A step of 0 marks the end of the simulation. It is tested after the comparison, so
            // the last time is looked at too.
            if (step == 0) break;
        }
        AQcloseH();
        AQclose();
        // Fails if the clock did not meet the chosen period, in which case the loop would have
        // compared nothing.
        QVERIFY(compared > 0);
    }

    void dialogLayoutAndButtons()
    {
        LoadTown();
        LastRunState = lrNone;
        TSimulationForm form(Files());
        QCOMPARE(form.windowTitle(), QString("Run Status"));
        QCOMPARE(form.StatusLabel()->size(), QSize(209, 42));
        QVERIFY(form.StatusLabel()->wordWrap());
        QCOMPARE(form.StatusLabel()->alignment(), Qt::Alignment(Qt::AlignCenter));
        QVERIFY(!(form.windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!(form.windowFlags() & Qt::WindowSystemMenuHint));
        // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
        QCOMPARE(form.minimumSize(), form.maximumSize());
        // During the run "Cancel" stands where "OK" will be.
        bool cancelShown = false, okHidden = false;
        // Queued before show() and run by the event loop in QTRY_VERIFY. The lambda only notes
        // what it sees, because a failed QVERIFY inside it would return from the lambda and not
        // from the test.
        QTimer::singleShot(0, &form, [&] {
            cancelShown = form.CancelBtn()->isVisible();
            okHidden = !form.OKbtn()->isVisible();
        });
        form.show();
        QTRY_VERIFY(form.HasRun());
        QVERIFY(cancelShown);
        QVERIFY(okHidden);
        QVERIFY(form.OKbtn()->isVisible());
        QVERIFY(!form.CancelBtn()->isVisible());
        QCOMPARE(form.OKbtn()->geometry(), form.CancelBtn()->geometry());
        QCOMPARE(form.StatusLabel()->text(), QString("Run was successful."));
        QTest::mouseClick(form.OKbtn(), Qt::LeftButton);
        QCOMPARE(form.result(), int(QDialog::Accepted));
        DetachResults();
        TLeakRunForm leak(Files());
        QCOMPARE(leak.windowTitle(), QString::fromUtf8("Calculando % de fugas"));
    }

    void longFinalTextIsShownWhole()
    {
        LoadTown();
        TScriptedEngine engine;
        // A warning value together with the leak run gives the long text: the warning sentences
        // followed by both figures.
        engine.ResultsBytes = SoundResults(6);
        LastRunState = lrNone;
        TLeakRunForm form(Files(), engine);
        form.show();
        QTRY_VERIFY(form.HasRun());
        QLabel* label = form.StatusLabel();
        QVERIFY(label->text().endsWith("Fugas:25.00  Consumo:40.00"));
        QCOMPARE(label->width(), 209);
        // The width stays at 209, so wrapped text can grow only downwards. The button must then
        // move below the label and the form must still hold it.
        QVERIFY(label->height() >= label->heightForWidth(209));
        QVERIFY(form.OKbtn()->y() >= label->geometry().bottom());
        QVERIFY(form.OKbtn()->geometry().bottom() < form.height());
        DetachResults();
    }

    void cancelInHydraulics()
    {
        LoadTown();
        // Leaves a set of files from before, so the test can see that the command removes these as
        // well as its own. The names are copied because RunFiles is emptied by the end.
        QVERIFY(MakeRunFiles(TempDir));
        const TRunFiles files = RunFiles;
        int shown = 0;
        // Takes the user's place for the dialog that the command opens; its return value serves as
        // the dialog's result.
        dialogs_.DialogActions.push_back([&](QObject* d) -> int {
            auto* form = qobject_cast<TSimulationForm*>(d);
            // The click lands while hydraulics are being solved (the run
            // starts at the first showing; the click comes after that).
            QTimer::singleShot(0, form, [form, &shown] {
                QTimer::singleShot(0, form, [form, &shown] {
                    // Noted at the moment of the click: without it the test could pass although
                    // the cancel came in another phase or after the run.
                    shown = form->Running() && form->StatusLabel()->text().startsWith("Solving hydraulics");
                    QTest::mouseClick(form->CancelBtn(), Qt::LeftButton);
                });
            });
            form->show();
            // Keeps the event loop turning so that the run and the click can take place, and gives
            // up after Qt's time limit.
            if (!QTest::qWaitFor([form] { return form->HasRun(); }))
                return -1;  // never ran: the test fails on what it finds
            QTest::mouseClick(form->OKbtn(), Qt::LeftButton);
            return form->result();
        });
        TRunHost host;
        QStringList shownViews;
        host.ShowStatusReport = [&] { shownViews << "status"; };
        QCOMPARE(int(RunAnalysisCommand(false, host)), int(lrCancelled));
        QVERIFY(shown);
        QVERIFY(!ResultsAvailable);
        QVERIFY(shownViews.isEmpty());
        QVERIFY(RunFiles.Input.isEmpty());
        // The three files of the cancelled run are gone (the old ones too).
        QVERIFY(!QFile::exists(files.Input));
        // Looks for names that begin with "aq", since the run.* files of other tests may lie in
        // the same directory.
        const QStringList left = QDir(TempDir).entryList({"aq*"}, QDir::Files);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
    }

    void escapeDuringTheRunCancels()
    {
        LoadTown();
        LastRunState = lrNone;
        TSimulationForm form(Files());
        // Two timers, one inside the other, let the run begin before the key arrives; a single one
        // could fire before the start.
        QTimer::singleShot(0, &form, [&form] {
            QTimer::singleShot(0, &form, [&form] { QTest::keyClick(&form, Qt::Key_Escape); });
        });
        form.show();
        QTRY_VERIFY(form.HasRun());
        QCOMPARE(int(LastRunState), int(lrCancelled));
        QCOMPARE(form.StatusLabel()->text(), QString("Run cancelled by user."));
        QVERIFY(form.isVisible());  // the user reads the text, then closes
        // The same key has two meanings: during the run it cancels and leaves the dialog open,
        // afterwards it closes it.
        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
    }

    void closedBeforeTheRunRunsNothing()
    {
        LoadTown();
        TScriptedEngine engine;
        LastRunState = lrNone;
        TSimulationForm form(Files(), engine);
        form.open();
        // No events are handled between open() and close(), so a start that was queued by the
        // showing has not happened yet.
        form.close();  // before the first showing's run began
        QApplication::processEvents();
        // Tries the second way in: neither the queued events nor a direct call may start a run on
        // a form that was closed.
        form.RunOnce();
        QVERIFY(engine.Calls.isEmpty());
        QCOMPARE(int(LastRunState), int(lrCancelled));
    }

    void durationZeroRunsOneStepEach()
    {
        LoadTown();
        ProjectNet.Options.PropValues[opt::Duration] = "0";
        // The spaces and small letters are deliberate input: the value must still be read as no
        // quality. The second phase then reports "Saving hydraulics" instead of "Solving quality".
        ProjectNet.Options.PropValues[opt::QualParam] = " none ";
        LastRunState = lrNone;
        TSimulationForm form(Files());
        form.RunOnce();
        QCOMPARE(int(LastRunState), int(lrSuccess));
        // The filter drops the opening texts such as "Compiling network data...", which leaves one
        // line for each phase.
        QCOMPARE(form.StatusHistory().filter("at hour"),
                 (QStringList{"Solving hydraulics at hour 0.00", "Saving hydraulics at hour 0.00"}));
        ResultsAvailable = true;
        QVERIFY(AttachResults());
        QCOMPARE(ResultsSummary().Labels, QStringList{"Single Period"});
    }

    void commandOpensResultsAndAsksForViews()
    {
        LoadTown();
        TRunHost host;
        QStringList calls;
        TResultsSummary summary;
        // The callbacks write to one list, so the test checks their order as well as which of them
        // were called.
        host.ResetTimeControls = [&] { calls << "reset"; };
        host.FillTimeList = [&](const TResultsSummary& s) { calls << "fill"; summary = s; };
        host.RefreshViews = [&] { calls << "views"; };
        host.ShowStatusReport = [&] { calls << "status"; };
        QCOMPARE(int(RunAnalysisCommand(false, host)), int(lrSuccess));
        // The time controls are reset before the list is filled, and the views are refreshed last,
        // when the results can be read. A clean run does not bring up the status report.
        QCOMPARE(calls, (QStringList{"reset", "fill", "views"}));
        QVERIFY(ResultsAvailable);
        QCOMPARE(summary.Labels.first(), QString("0:00 Hrs"));
        QCOMPARE(summary.Labels.size(), 25);
        QCOMPARE(dialogs_.DialogNames, QStringList{"run"});
        QVERIFY(QFile::exists(RunFiles.Report));
        // A bad network: the status report, no results.
        calls.clear();
        ProjectNet.Options.PropValues[opt::Headloss] = "XYZ";
        // An elevation that is not a number, beside an unknown headloss formula, makes the real
        // engine refuse the input.
        ProjectNet.NodeAt(ocJunction, 1)->PropValues[slot::JuncElev] = "abc";
        QCOMPARE(int(RunAnalysisCommand(false, host)), int(lrError));
        QVERIFY(!ResultsAvailable);
        // The time list is not filled as there are no periods to show, but the views are still
        // refreshed so that they drop the earlier results.
        QCOMPARE(calls, (QStringList{"reset", "status", "views"}));
    }
};

int main(int argc, char** argv)
{
    // The expected texts use a decimal point, as in "hour 0.00", so under a decimal comma any
    // number formatted by the locale shows up as a failure.
    UseDecimalCommaLocale();
    QApplication app(argc, argv);
    RunTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "run_test.moc"
