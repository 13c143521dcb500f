// Fmain: the main window of Aquora2w.
//
// A multiple-document frame holding the two permanent children, the network
// map (TMapForm) and the browser (TBrowserForm), and any further child
// windows. The window owns the project's life cycle (new, open, save,
// close), the menus and tool bars, the status bar with its progress panel,
// and the recent-files list. Its own state is the file name and kind, the
// read-only flag and the data directory; the project itself lives in the
// model (Uglobals). Every command is one row of the action table (TCommand,
// Ucommands): caption, shortcut, handler, enabling rule and check. After
// anything changes the project, call ProjectChanged().
#ifndef FMAIN_H
#define FMAIN_H

#include "Ucommands.h"
#include "Uimport.h"

#include <QMainWindow>

#include <array>
#include <functional>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QProgressBar;
class QToolBar;
class TBrowserForm;
class TMapForm;
class TPrintControl;

// Kind of the open project: read from (and saved as) a project file, or read
// from an input file (saved through "Save As").
enum TProjectKind : int { pkProjectFile = 1, pkInputFile = 2 };

struct TStartOptions {
    QString FileName;          // opened at first activation; empty: a new project
    bool WriteSettings = true; // false: the settings file is never written
};

class TMainForm : public QMainWindow, public TImportFeedback {
    Q_OBJECT
public:
    explicit TMainForm(const TStartOptions& options = {}, QWidget* parent = nullptr);
    ~TMainForm() override;

    // First activation: creates the map and the browser, opens the start
    // file or a new project, and resumes painting. Runs once; showing the
    // window runs it too.
    void EnsureStarted();

    // The one data-changed call: marks the project changed, makes open
    // results stale and repaints the run indicator. Changes that the
    // results do not depend on (labels, map and legend settings) pass
    // false: the results stay current.
    void ProjectChanged(bool resultsAffected = true);

    // File commands, also used by the command line and by drops.
    void NewProject(bool prompt = true);
    bool OpenProject(const QString& fileName, bool readOnly);
    bool SaveProject(const QString& fileName);
    // "Save changes made to current project?": false when the command
    // should stop.
    bool SavePrompt();

    // The action of a command (its menu item and tool button).
    QAction* Action(TCommand command) const { return actions_[static_cast<int>(command)]; }
    // Gives a command its handler (and, for a checkable one, its check):
    // how a window that arrives later takes over its commands.
    void SetCommandHandler(TCommand command, std::function<void()> handler,
                           std::function<bool()> checked = {});
    // Runs a command as its menu item would (enabled or not is checked).
    bool Execute(TCommand command);
    // The enabling state the menus see now.
    TCommandState CommandState() const;
    // Re-evaluates every command's enabled state, caption and check.
    void UpdateCommands();

    const QString& FileName() const { return fileName_; }
    int ProjectKind() const { return kind_; }
    bool ReadOnly() const { return readOnly_; }
    const QString& DataDir() const { return dataDir_; }
    TMapForm* MapForm() const { return mapForm_; }
    TBrowserForm* BrowserForm() const { return browserForm_; }
    QMdiArea* MdiArea() const { return mdi_; }
    // The print engine of every print command (thePrinter).
    TPrintControl* Printer() const { return printer_; }
    QToolBar* StandardToolBar() const { return standardBar_; }
    QToolBar* MapToolBar() const { return mapBar_; }
    QLabel* AutoLengthPanel() const { return autoLengthPanel_; }
    // The panel's right-click menu: its one entry toggles Auto-Length.
    QMenu* AutoLengthMenu() const { return autoLengthMenu_; }
    QLabel* FlowUnitsPanel() const { return flowUnitsPanel_; }
    QLabel* RunIndicator() const { return runPanel_; }
    // 0 no results, 1 results current, 2 results out of date.
    int RunIndicatorState() const { return runState_; }
    QWidget* ProgressPanel() const { return progressPanel_; }
    // Progress bar updates since the last status text (for the benchmarks).
    int ProgressUpdates() const { return progressUpdates_; }

    // "&Run Analysis" and "Reporte de Fugas": the run in its dialog, then the
    // results opened and shown.
    void MnuProjectRunAnalysisClick();
    void ReportedeFugas1Click();
    // "&Status": the one "Status Report" window, opened (or brought
    // forward) when the last run's report file exists.
    void ShowStatusReport();
    // "&Calibration": the options, then a new calibration report window.
    void ShowCalibrationReport();

    // Adds a child window of the kind to the frame and shows it.
    QMdiSubWindow* AddChildWindow(QWidget* child, TWindowKind kind);
    static TWindowKind KindOf(const QMdiSubWindow* window);

    // TImportFeedback
    void ShowStatus(const QString& text) override;
    void ShowBusy(bool busy) override;
    void ShowProgress(int percent) override;
    void ShowWarning(const QString& text) override;
    void ShowError(const QString& text) override;
    void ShowErrorReport(const QString& fileName, const QStringList& errorLines) override;
    void RefreshViews() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct TActionRow {
        std::function<void()> Handler;  // empty: the command's window is not there yet
        std::function<bool()> Checked;  // empty: not checkable
    };

    // Start-up and the action table.
    void CreateActions();
    void BindHandlers();
    void CreateMenus();
    void CreateToolBars();
    void CreateStatusBar();
    void ReadStartSettings();
    void WriteShutdownSettings();

    // Project life cycle.
    void PrepareProjectWindow();
    void CloseChildWindows();
    void CheckBackdrop();
    void ShowProjectTitle();
    void UpdateRecentMenu();
    void RefreshAutoLengthText();
    void RefreshFlowUnits();
    void RefreshRunIndicator();
    void ApplyFonts();

    // Handlers.
    void MnuOpenClick();
    void MnuSaveClick();
    bool MnuSaveAsClick();
    void MnuImportMapClick();
    void MnuImportScenarioClick();
    void MnuImportNetworkClick();
    void MnuExportScenarioClick();
    void MnuExportNetworkClick();
    void MnuPreferencesClick();
    void MnuRecentClick(int index);
    void MnuSummaryClick();
    void MnuDefaultsClick();
    void MnuAnalysisOptionsClick();
    void MnuArrangeClick();
    void MnuCloseAllClick();
    void MnuProjectColorSchemeClick();
    void RunAnalysis(bool leakRun);
    void CloseResults();
    void SelectTool(int tool);
    // The map's "&View" commands and its status bar texts.
    void BindMapCommands();
    void MnuBackdropLoadClick();

    TStartOptions options_;
    QString fileName_;
    int kind_ = pkProjectFile;
    bool readOnly_ = false;
    QString dataDir_;
    bool started_ = false;

    QMdiArea* mdi_ = nullptr;
    TMapForm* mapForm_ = nullptr;
    TBrowserForm* browserForm_ = nullptr;
    QMdiSubWindow* mapWindow_ = nullptr;
    QMdiSubWindow* browserWindow_ = nullptr;
    TPrintControl* printer_ = nullptr;
    int currentTool_ = 0;

    std::array<QAction*, COMMAND_COUNT> actions_{};
    std::array<TActionRow, COMMAND_COUNT> rows_{};
    QAction* recentSeparator_ = nullptr;
    QToolBar* standardBar_ = nullptr;
    QToolBar* mapBar_ = nullptr;

    QLabel* autoLengthPanel_ = nullptr;
    QMenu* autoLengthMenu_ = nullptr;
    QLabel* flowUnitsPanel_ = nullptr;
    QLabel* runPanel_ = nullptr;
    QLabel* zoomPanel_ = nullptr;
    QLabel* xyPanel_ = nullptr;
    QWidget* progressPanel_ = nullptr;
    QLabel* progressText_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    int progressUpdates_ = 0;
    int runState_ = 0;
    int busyDepth_ = 0;
    bool destroying_ = false;  // set while the window is destroyed
};

#endif
