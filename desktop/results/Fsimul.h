// Fsimul: analysis runs, from the main window's command to the opened
// results.
//
// TRunDriver is the headless run: it writes the project to the run's
// temporary input file, calls the engine (through TRunEngine, which tests
// replace) in the fixed order, reports its progress texts, sees a cancel
// between steps and decides the outcome from the report and results files.
// TSimulationForm ("Run Status") and TLeakRunForm ("Calculando % de fugas")
// are the modal dialogs around it: they run once, when first shown, and
// show the final text. RunAnalysisCommand is the whole command: it closes
// the old results, runs the dialog, opens the new results and asks its host
// (the main window) to refresh what shows them.
//
// The three temporary file names of the current run live in RunFiles; the
// run state is the model's (LastRunState, ResultsAvailable).
#ifndef FSIMUL_H
#define FSIMUL_H

#include "Uglobals.h"
#include "Uoutput.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

// The status texts of a run.
extern const char* const CompilingText;    // "Compiling network data..."
extern const char* const CheckingText;     // "Checking network data..."
extern const char* const ReorderingText;   // "Re-ordering network nodes..."
extern const char* const HydraulicsText;   // "Solving hydraulics at hour"
extern const char* const QualityText;      // "Solving quality at hour"
extern const char* const SavingText;       // "Saving hydraulics at hour"

// The engine as a run sees it. The default forwards to the toolkit of the
// aquora2 library; an error raised inside a call is an exception with the
// error's text.
class TRunEngine {
public:
    virtual ~TRunEngine();
    virtual int Open(const QByteArray& input, const QByteArray& report, const QByteArray& results);
    virtual int OpenH();
    virtual int InitH(int flag);
    virtual int RunH(int& time);
    virtual int NextH(int& step);
    virtual int CalcFuga(float& leakShare, float& consumption);
    virtual int CloseH();
    virtual int OpenQ();
    virtual int InitQ(int flag);
    virtual int RunQ(int& time);
    virtual int NextQ(int& step);
    virtual int CloseQ();
    virtual int Close();
};
TRunEngine& ToolkitEngine();

// The temporary files of the current run.
struct TRunFiles {
    QString Input;
    QString Report;
    QString Results;
};
extern TRunFiles RunFiles;
// Deletes the three files (the names stay empty afterwards).
void DeleteRunFiles();
// Makes three new names with NewTempFile(directory, "aq"): input, report,
// results. False when one could not be made.
bool MakeRunFiles(const QString& directory);

// Whether a run dialog is running the engine now (the main window refuses
// to close meanwhile).
bool RunInProgress();

class TRunDriver {
public:
    TRunDriver(const TRunFiles& files, bool leakRun, TRunEngine& engine = ToolkitEngine());

    // Called with every status text, and between steps so that the user
    // interface can process a "Cancel".
    std::function<void(const QString&)> OnStatus;
    std::function<void()> ProcessMessages;
    // Called with the elapsed and the total simulated hours after each step.
    std::function<void(double elapsed, double total)> OnProgress;

    // Runs the analysis and sets LastRunState to its outcome.
    void Run();
    // "Cancel": the loops stop after the current step.
    static void Cancel();

    // The final text of the dialog.
    QString FinalText() const;
    bool LeakRun() const { return leakRun_; }
    // The leak results: zero unless AQcalcfuga ran in this run.
    float LeakShare = 0.0f;  // per cent
    float Consumption = 0.0f;
    bool LeakComputed = false;

private:
    int HydraulicPhase();
    int LeakPhase();
    void QualityPhase();
    void Status(const QString& text);
    void Pump();

    TRunFiles files_;
    bool leakRun_;
    TRunEngine& engine_;
    double totalHours_ = 0.0;
};

// The run dialog: "Run Status"; the leak-run dialog derives from it.
class TSimulationForm : public QDialog {
    Q_OBJECT
public:
    explicit TSimulationForm(const TRunFiles& files, TRunEngine& engine = ToolkitEngine(),
                             QWidget* parent = nullptr);
    ~TSimulationForm() override;

    QLabel* StatusLabel() const { return statusLabel_; }
    QPushButton* OKbtn() const { return okBtn_; }
    QPushButton* CancelBtn() const { return cancelBtn_; }
    QProgressBar* ProgressBar() const { return progress_; }
    const TRunDriver& Driver() const { return driver_; }
    // Runs the analysis unless it ran already (the first showing does it).
    void RunOnce();
    bool HasRun() const { return ran_; }
    bool Running() const { return running_; }
    // Every status text shown, in order.
    const QStringList& StatusHistory() const { return history_; }

protected:
    TSimulationForm(const TRunFiles& files, bool leakRun, TRunEngine& engine, QWidget* parent);
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void Build(const char* caption);
    void FitStatusText();
    void CancelBtnClick();

    TRunDriver driver_;
    QLabel* statusLabel_ = nullptr;
    QPushButton* okBtn_ = nullptr;
    QPushButton* cancelBtn_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QStringList history_;
    bool ran_ = false;
    bool running_ = false;
};

class TLeakRunForm : public TSimulationForm {
    Q_OBJECT
public:
    explicit TLeakRunForm(const TRunFiles& files, TRunEngine& engine = ToolkitEngine(),
                          QWidget* parent = nullptr);
};

// What a run command asks of the window that started it; every part may be
// left empty.
struct TRunHost {
    // Step 2: the browser's time controls start over.
    std::function<void()> ResetTimeControls;
    std::function<void()> RefreshRunIndicator;
    // Runs the modal dialog (named "run" or "leak-run" to scripts); empty:
    // through Dialogs().Exec.
    std::function<void(TSimulationForm& form, const QString& name)> ExecRunDialog;
    std::function<void()> ShowStatusReport;
    // After warnings: the first "  WARNING:" line of the status report is
    // selected when that window is the active one.
    std::function<void()> SelectFirstWarning;
    std::function<void(const TResultsSummary&)> FillTimeList;
    // Browser, map classes and every registered results view.
    std::function<void()> RefreshViews;
};

// "&Run Analysis" (leakRun false) and "Reporte de Fugas" (true). Returns the
// final LastRunState.
TRunStatus RunAnalysisCommand(bool leakRun, TRunHost& host, TRunEngine& engine = ToolkitEngine());

#endif
