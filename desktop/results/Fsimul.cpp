/*
 * Carries an analysis from the menu command to the opened results. RunAnalysisCommand resets the
 * run state, makes the temporary files and shows a form; the form's first showing starts its
 * driver, which writes the network, steps the engine and leaves the outcome in LastRunState. The
 * driver blocks the thread that shows the dialog, so between engine steps it calls back to let
 * clicks through. A cancel is just LastRunState set to lrCancelled, which the loops test. The
 * command then reads LastRunState to decide whether files are deleted, results opened or the
 * report shown.
 */
#include "Fsimul.h"

#include "Udialogs.h"
#include "Umapoutput.h"
#include "Uexport.h"
#include "Uinifile.h"
#include "Uutils.h"

#include "aquora2.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <memory>

// The header declares these extern, which gives them external linkage; a const pointer at
// namespace scope would otherwise be local to this source. The step loops append the hour, as in
// "Solving hydraulics at hour 1.50".
const char* const CompilingText = "Compiling network data...";
const char* const CheckingText = "Checking network data...";
const char* const ReorderingText = "Re-ordering network nodes...";
const char* const HydraulicsText = "Solving hydraulics at hour";
const char* const QualityText = "Solving quality at hour";
const char* const SavingText = "Saving hydraulics at hour";

namespace {

const char* const RunCaption = "Run Status";
const char* const LeakRunCaption = "Calculando % de fugas";
// In the hydraulic phase a code of 6 lets the steps go on and is returned as 0, while 110 ends the
// loop and is returned as it is.
constexpr int ErrorLimit = 100;  // codes above are errors, 1..100 warnings

// The dialog's layout.
constexpr int DialogWidth = 241, DialogHeight = 120;
constexpr int StatusLabelHeight = 42, ProgressTop = 58, ButtonTop = 80;

// Set around the driver's run by RunOnce, so code without a pointer to the dialog can ask through
// RunInProgress.
bool runInProgress = false;

// An engine call that threw: the text the error box shows.
QString ExceptionText(const std::exception& e) { return QString::fromLocal8Bit(e.what()); }

}  // namespace

// ------------------------------------------------------------------------
// The toolkit

TRunEngine::~TRunEngine() = default;
// The pointers belong to the byte arrays, which must outlive the call. Run passes temporaries;
// they last until its whole call expression is done.
int TRunEngine::Open(const QByteArray& input, const QByteArray& report, const QByteArray& results)
{
    return AQopen(input.constData(), report.constData(), results.constData());
}
int TRunEngine::OpenH() { return AQopenH(); }
int TRunEngine::InitH(int flag) { return AQinitH(flag); }
int TRunEngine::RunH(int& time) { return AQrunH(&time); }
int TRunEngine::NextH(int& step) { return AQnextH(&step); }
int TRunEngine::CalcFuga(float& leakShare, float& consumption) { return AQcalcfuga(&leakShare, &consumption); }
int TRunEngine::CloseH() { return AQcloseH(); }
int TRunEngine::OpenQ() { return AQopenQ(); }
int TRunEngine::InitQ(int flag) { return AQinitQ(flag); }
int TRunEngine::RunQ(int& time) { return AQrunQ(&time); }
int TRunEngine::NextQ(int& step) { return AQnextQ(&step); }
int TRunEngine::CloseQ() { return AQcloseQ(); }
int TRunEngine::Close() { return AQclose(); }

TRunEngine& ToolkitEngine()
{
    // Built on the first call and kept until the program ends, so drivers can store the returned
    // reference.
    static TRunEngine engine;
    return engine;
}

// ------------------------------------------------------------------------
// Temporary files

TRunFiles RunFiles;

// Clearing each name makes a second call harmless: an empty name is skipped, and no later run can
// delete a file by a stale name.
void DeleteRunFiles()
{
    for (QString* name : {&RunFiles.Input, &RunFiles.Report, &RunFiles.Results}) {
        if (!name->isEmpty()) QFile::remove(*name);
        name->clear();
    }
}

// All three names are tried even if one fails. Those that were made stay in RunFiles, where the
// next DeleteRunFiles finds them.
bool MakeRunFiles(const QString& directory)
{
    RunFiles.Input = NewTempFile(directory, "aq");
    RunFiles.Report = NewTempFile(directory, "aq");
    RunFiles.Results = NewTempFile(directory, "aq");
    return !RunFiles.Input.isEmpty() && !RunFiles.Report.isEmpty() && !RunFiles.Results.isEmpty();
}

bool RunInProgress() { return runInProgress; }

// ------------------------------------------------------------------------
// The run

TRunDriver::TRunDriver(const TRunFiles& files, bool leakRun, TRunEngine& engine)
    : files_(files), leakRun_(leakRun), engine_(engine)
{
}

// Only marks the state, so it may be called while an engine call is further up the stack. The
// loops notice it at the end of their step and close the engine in the usual order.
void TRunDriver::Cancel() { LastRunState = lrCancelled; }

void TRunDriver::Status(const QString& text)
{
    if (OnStatus) OnStatus(text);
}

void TRunDriver::Pump()
{
    if (ProcessMessages) ProcessMessages();
}

// Needs LastRunState reset beforehand, because a leftover lrCancelled would skip the solving
// phases. Failures before the engine is opened give lrFailed, an exception gives lrShutdown, and
// otherwise the report and results files decide.
void TRunDriver::Run()
{
    LeakShare = 0.0f;
    Consumption = 0.0f;
    LeakComputed = false;
    totalHours_ = TextToHours(ProjectNet.Options.PropValues.value(opt::Duration));

    // The input file. A file that cannot be written ends the run before the
    // engine sees anything.
    Status(CompilingText);
    // RunAnalysisCommand does not look at what MakeRunFiles returns; a name that could not be made
    // is caught here by being empty.
    if (files_.Input.isEmpty() || files_.Report.isEmpty() || files_.Results.isEmpty()) {
        ShowError("Cannot create temporary files in " + QDir::toNativeSeparators(TempDir));
        LastRunState = lrFailed;
        return;
    }
    QString error;
    if (!WriteNetworkFile(files_.Input, false, &error)) {
        // An error text always ends up naming the file once: the default text already holds the
        // name, so the next line adds it only to messages from the writer that lack it.
        if (error.isEmpty()) error = "Cannot create file " + files_.Input;
        if (!error.contains(files_.Input)) error += "\n" + files_.Input;
        ShowError(error);
        LastRunState = lrFailed;
        return;
    }

    try {
        Status(CheckingText);
        int err = engine_.Open(QFile::encodeName(files_.Input), QFile::encodeName(files_.Report),
                               QFile::encodeName(files_.Results));
        // Open must return exactly 0 for the run to go on, whereas the phases turn warning codes
        // into 0 themselves. The state is tested again before quality, so a cancel during
        // hydraulics skips it.
        if (err == 0 && LastRunState != lrCancelled) err = leakRun_ ? LeakPhase() : HydraulicPhase();
        if (err == 0 && LastRunState != lrCancelled) QualityPhase();
        engine_.Close();
    } catch (const std::exception& e) {
        ShowError(ExceptionText(e));
        // A second exception from Close is swallowed: the first error has been shown already, and
        // lrShutdown must still be set.
        try {
            engine_.Close();
        } catch (...) {
        }
        LastRunState = lrShutdown;
    } catch (...) {
        ShowError(RunStatusText[lrShutdown]);
        try {
            engine_.Close();
        } catch (...) {
        }
        LastRunState = lrShutdown;
    }

    // An engine error code is not turned into an outcome directly. An empty report means lrFailed;
    // with a report, the results file is checked. Shutdown and cancel are kept, since the files of
    // a broken-off run say nothing about why it stopped.
    if (LastRunState != lrShutdown && LastRunState != lrCancelled)
        LastRunState = FileSizeOf(files_.Report) > 0 ? CheckResultsFile(files_.Results) : lrFailed;
}

// Solves one hydraulic step per turn until NextH gives a step of 0, an error comes up or the user
// cancels. Returns 0 for success and warnings, so that Run goes on to the quality phase.
int TRunDriver::HydraulicPhase()
{
    int err = 0;
    try {
        Status(ReorderingText);
        if (engine_.OpenH() == 0) {
            engine_.InitH(1);
            float elapsed = 0.0f;
            for (;;) {
                Status(QString::asprintf("%s %.2f", HydraulicsText, elapsed));
                // Pumped before the step is solved, so a cancel clicked here still lets this step
                // finish; the test at the end of the loop sees it.
                Pump();
                int t = 0, tstep = 0;
                err = engine_.RunH(t);
                // After an error NextH is not called and tstep stays 0, so the elapsed time does
                // not move.
                if (err <= ErrorLimit) err = engine_.NextH(tstep);
                // The engine's step is in seconds: 1800 adds 0.5 hour.
                elapsed += static_cast<float>(tstep) / 3600.0f;
                if (OnProgress) OnProgress(elapsed, totalHours_);
                if (tstep == 0 || err > ErrorLimit) break;
                if (LastRunState == lrCancelled) break;
            }
        }
        engine_.CloseH();
    } catch (...) {
        // CloseH may throw too. Its exception ends in the inner handler, so the throw below passes
        // on the original one to Run.
        try {
            engine_.CloseH();
        } catch (...) {
        }
        throw;
    }
    return err > ErrorLimit ? err : 0;
}

// Takes the place of the hydraulic loop in a leak run. CalcFuga is a single call without steps, so
// there is no progress to report and a cancel is seen only after it, back in Run.
int TRunDriver::LeakPhase()
{
    int err = 0;
    try {
        Status(ReorderingText);
        if (engine_.OpenH() == 0) {
            Status(HydraulicsText);
            Pump();
            float share = 0.0f, consumption = 0.0f;
            err = engine_.CalcFuga(share, consumption);
            // The engine gives a fraction and the dialog shows per cent: 0.125 becomes 12.5.
            LeakShare = share * 100.0f;
            Consumption = consumption;
            LeakComputed = true;
        }
        engine_.CloseH();
    } catch (...) {
        try {
            engine_.CloseH();
        } catch (...) {
        }
        throw;
    }
    return err > ErrorLimit ? err : 0;
}

// Returns nothing: an error only ends the loop, and Run judges the outcome from the files. The
// hours count from zero again, so the progress bar starts over after hydraulics.
void TRunDriver::QualityPhase()
{
    try {
        // Trimmed and upper-cased so that " None " also counts as NONE; the steps then run just
        // the same but are announced as saving hydraulics.
        const QString parameter = ProjectNet.Options.PropValues.value(opt::QualParam).trimmed().toUpper();
        const char* text = parameter != "NONE" ? QualityText : SavingText;
        if (engine_.OpenQ() == 0) {
            engine_.InitQ(1);
            float elapsed = 0.0f;
            for (;;) {
                Status(QString::asprintf("%s %.2f", text, elapsed));
                int t = 0, tstep = 0;
                int err = engine_.RunQ(t);
                if (err <= ErrorLimit) err = engine_.NextQ(tstep);
                Pump();
                // Leaves before the time is advanced, so the last step, with tstep 0, reports no
                // progress.
                if (tstep == 0 || err > ErrorLimit) break;
                elapsed += static_cast<float>(tstep) / 3600.0f;
                if (OnProgress) OnProgress(elapsed, totalHours_);
                if (LastRunState == lrCancelled) break;
            }
        }
        engine_.CloseQ();
    } catch (...) {
        try {
            engine_.CloseQ();
        } catch (...) {
        }
        throw;
    }
}

// Reads the global LastRunState, so it is meaningful once Run has returned. Only a leak run can
// add figures, and not after a cancel or shutdown.
QString TRunDriver::FinalText() const
{
    const int state = LastRunState;
    const QString text = RunStatusText[state];
    if (!leakRun_) return text;
    const bool withFigures = state == lrSuccess || state == lrWarning || state == lrError || state == lrFailed;
    // The figures are shown only when the engine computed them in this run.
    if (!withFigures || !LeakComputed) return text;
    // QString::asprintf reads %s as UTF-8, hence toUtf8. A share of 12.5 and a consumption of 3
    // give "Fugas:12.50  Consumo:3.00" after the status text.
    return QString::asprintf("%s Fugas:%.2f  Consumo:%.2f", text.toUtf8().constData(),
                             static_cast<double>(LeakShare), static_cast<double>(Consumption));
}

// ------------------------------------------------------------------------
// The dialogs

TSimulationForm::TSimulationForm(const TRunFiles& files, TRunEngine& engine, QWidget* parent)
    : TSimulationForm(files, false, engine, parent)
{
}

// The driver copies the file names but keeps a reference to the engine, which must outlive the
// form. The window flags leave out the close button while keeping the title.
TSimulationForm::TSimulationForm(const TRunFiles& files, bool leakRun, TRunEngine& engine, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      driver_(files, leakRun, engine)
{
    Build(leakRun ? LeakRunCaption : RunCaption);
}

TSimulationForm::~TSimulationForm() = default;

void TSimulationForm::Build(const char* caption)
{
    setObjectName(driver_.LeakRun() ? "LeakRunForm" : "SimulationForm");
    setWindowTitle(QString::fromUtf8(caption));
    setModal(true);
    QFont f = QApplication::font();
    f.setBold(Preferences.BoldFonts);
    setFont(f);

    // A fixed layout: the label above, the button below in the middle, the
    // progress bar of the elapsed hours under the label.
    constexpr int W = DialogWidth, H = DialogHeight;
    statusLabel_ = new QLabel(this);
    statusLabel_->setObjectName("StatusLabel");
    statusLabel_->setGeometry(16, 12, 209, StatusLabelHeight);
    statusLabel_->setAlignment(Qt::AlignCenter);
    statusLabel_->setWordWrap(true);

    progress_ = new QProgressBar(this);
    progress_->setObjectName("ProgressBar");
    progress_->setGeometry(16, ProgressTop, 209, 12);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);

    okBtn_ = new QPushButton("OK", this);
    okBtn_->setObjectName("OKbtn");
    cancelBtn_ = new QPushButton("Cancel", this);
    cancelBtn_->setObjectName("CancelBtn");
    // Both buttons get the same place, centred at (241 - 75) / 2 = 83; only one is visible at a
    // time.
    for (QPushButton* b : {okBtn_, cancelBtn_}) b->setGeometry((W - 75) / 2, ButtonTop, 75, 25);
    okBtn_->setDefault(true);
    connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelBtn_, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    // "Cancel" takes the place of "OK" while the run goes on.
    okBtn_->hide();
    cancelBtn_->show();

    setFixedSize(W, H);
    // Comes after setFixedSize, because rect() must already have the final size for the dialog to
    // be centred.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    driver_.OnStatus = [this](const QString& text) {
        history_ << text;
        statusLabel_->setText(text);
        // The run blocks the event loop, so the label is painted at once instead of waiting for
        // the next paint event.
        statusLabel_->repaint();
    };
    driver_.ProcessMessages = [] { QApplication::processEvents(); };
    driver_.OnProgress = [this](double elapsed, double total) {
        // Six of 24 hours give 25. A total of zero would divide by zero and shows a full bar
        // instead; the clamp holds a last step that passes the duration at 100.
        progress_->setValue(total > 0.0 ? std::clamp(static_cast<int>(100.0 * elapsed / total), 0, 100) : 100);
    };
}

void TSimulationForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The zero timer puts the run off until the event loop is back in control, so showing the
    // dialog is not held up by it.
    if (!ran_) QTimer::singleShot(0, this, [this] { RunOnce(); });
}

void TSimulationForm::RunOnce()
{
    // The flag is set before the driver starts, since events handled during the run could lead
    // here again. The command also calls this after the dialog and relies on a second call doing
    // nothing.
    if (ran_) return;
    ran_ = true;
    running_ = true;
    runInProgress = true;
    repaint();
    driver_.Run();
    running_ = false;
    runInProgress = false;
    const QString text = driver_.FinalText();
    history_ << text;
    statusLabel_->setText(text);
    FitStatusText();
    // A leak run reports no steps and its bar stands at 0 until here.
    if (LastRunState == lrSuccess || LastRunState == lrWarning) progress_->setValue(100);
    cancelBtn_->hide();
    okBtn_->show();
    okBtn_->setFocus();
}

// If the text needs 56 pixels, 14 more than the label's 42, the buttons move from 80 to 94 and the
// dialog grows from 120 to 134. A shorter text changes nothing.
void TSimulationForm::FitStatusText()
{
    // The final text may take more lines than the label's two (a warning
    // with the leak figures takes four): the dialog grows downwards rather
    // than cut it.
    const int needed = statusLabel_->heightForWidth(statusLabel_->width());
    const int extra = std::max(needed - StatusLabelHeight, 0);
    statusLabel_->resize(statusLabel_->width(), StatusLabelHeight + extra);
    progress_->move(progress_->x(), ProgressTop + extra);
    for (QPushButton* b : {okBtn_, cancelBtn_}) b->move(b->x(), ButtonTop + extra);
    setFixedSize(DialogWidth, DialogHeight + extra);
}

void TSimulationForm::CancelBtnClick()
{
    if (running_) TRunDriver::Cancel();
}

void TSimulationForm::reject()
{
    // Esc during the run is "Cancel"; afterwards it closes like "OK".
    if (running_) {
        // The dialog must stay while the driver is on the stack; RunOnce still uses its widgets
        // after Run returns.
        CancelBtnClick();
        return;
    }
    if (!ran_) {
        // Closed before the run began: nothing runs.
        ran_ = true;
        // With ran_ set, neither the pending timer nor the command's own RunOnce starts the
        // engine, and lrCancelled makes the command delete the files.
        TRunDriver::Cancel();
        statusLabel_->setText(RunStatusText[lrCancelled]);
    }
    QDialog::accept();
}

void TSimulationForm::closeEvent(QCloseEvent* event)
{
    if (running_) {
        CancelBtnClick();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

TLeakRunForm::TLeakRunForm(const TRunFiles& files, TRunEngine& engine, QWidget* parent)
    : TSimulationForm(files, true, engine, parent)
{
}

// ------------------------------------------------------------------------
// The command

namespace {
// Calling an empty std::function throws, and a host may leave any of its parts empty.
void Call(const std::function<void()>& f)
{
    if (f) f();
}
}  // namespace

// The order matters: old results are detached before their files are deleted, and the new ones are
// attached only after the form and its driver are gone.
TRunStatus RunAnalysisCommand(bool leakRun, TRunHost& host, TRunEngine& engine)
{
    // 1-3. Close the old results; the time controls and labels start over.
    DetachResults();
    OutputMapResultsChanged();
    Call(host.ResetTimeControls);
    ResetTimeControls();
    SetOutputUnits();
    // The driver tests this state for lrCancelled, so one left from an earlier run would stop the
    // new one.
    LastRunState = lrNone;
    Call(host.RefreshRunIndicator);

    // 4. New files.
    DeleteRunFiles();
    MakeRunFiles(TempDir);

    // 5. The dialog; one that a script did not show still runs.
    {
        std::unique_ptr<TSimulationForm> form;
        QWidget* parent = QApplication::activeWindow();
        if (leakRun)
            form = std::make_unique<TLeakRunForm>(RunFiles, engine, parent);
        else
            form = std::make_unique<TSimulationForm>(RunFiles, engine, parent);
        const QString name = leakRun ? "leak-run" : "run";
        if (host.ExecRunDialog)
            host.ExecRunDialog(*form, name);
        else
            Dialogs().Exec(form.get(), name);
        form->RunOnce();
    }

    // 6-8.
    if (LastRunState == lrShutdown || LastRunState == lrCancelled) DeleteRunFiles();
    if (LastRunState == lrSuccess || LastRunState == lrWarning) ResultsAvailable = true;
    if (LastRunState == lrError) Call(host.ShowStatusReport);

    // 9. The results.
    if (ResultsAvailable) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        Call(host.RefreshRunIndicator);
        // Results that cannot be opened turn a success or warning into lrError, so the warning
        // steps at the end are skipped as well.
        if (!AttachResults()) {
            DetachResults();
            LastRunState = lrError;
        } else {
            OutputMapResultsChanged();
            const TResultsSummary summary = ResultsSummary();
            if (host.FillTimeList) host.FillTimeList(summary);
            FillTimeControls(summary);
        }
        QGuiApplication::restoreOverrideCursor();
    }

    // 10-11.
    Call(host.RefreshRunIndicator);
    Call(host.RefreshViews);
    // The report is shown first because the warning to select is a line in it.
    if (LastRunState == lrWarning) {
        Call(host.ShowStatusReport);
        Call(host.SelectFirstWarning);
    }
    return LastRunState;
}
