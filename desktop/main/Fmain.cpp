/*
 * Runs the application's main window: the command actions, the child windows, the status bar and
 * the life cycle of the one open project, whose data sits in globals shared with other modules.
 * Commands pass through one table: a handler is put in a row, the row's action triggers it, and
 * UpdateCommands recomputes what is enabled and checked. Start-up has two stages: the constructor
 * builds the frame, and the first show queues EnsureStarted, which makes the map and the browser
 * and opens a project. Opening, creating and closing a project go through CloseResults before the
 * model is replaced.
 */
#include "Fmain.h"

#include "Dabout.h"
#include "Dcalib1.h"
#include "Fcalib.h"
#include "Ddefault.h"
#include "Dprefers.h"
#include "Fbrowser.h"
#include "Fproped.h"
#include "Fsimul.h"
#include "Fstatus.h"
#include "Fmap.h"
#include "Fsummary.h"
#include "Ucursors.h"
#include "Udataexpform.h"
#include "Udialogs.h"
#include "Ugraphcommands.h"
#include "Uexport.h"
#include "Ufileio.h"
#include "Uglobals.h"
#include "Uhelp.h"
#include "Ueditors.h"
#include "Uicons.h"
#include "Uinifile.h"
#include "Uinperrform.h"
#include "Uinput.h"
#include "Umap.h"
#include "Umapcanvas.h"
#include "Umaptools.h"
#include "Umapcommands.h"
#include "Ureportcommands.h"
#include "Umapoutput.h"
#include "Xprinter.h"
#include "Uoutput.h"
#include "Ureport.h"
#include "Upagesetup.h"
#include "Uprintcmds.h"
#include "Uwindowoptions.h"
#include "Uwindowmenu.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QStandardPaths>
#include <QToolBar>

namespace {

const char* const AppTitle = "AQUORA 2";
const char* const SavePromptText = "Save changes made to current project?";
const char* const ReadOnlySaveText =
    " is read-only.\nUse File >> Save As command to save it under a different name.";
const char* const MissingRecentText = "Input file no longer exists.";
const char* const BackdropTitle = "Open a Backdrop Map";
const char* const BackdropFilter =
    "Picture files (*.BMP;*.PNG;*.JPG;*.EMF;*.WMF)|*.BMP;*.PNG;*.JPG;*.JPEG;*.EMF;*.WMF|All files|*.*";

// The file dialogs' filters.
const char* const ProjectFilter =
    "Network files (*.NET)|*.NET|Input file (*.INP)|*.INP|Backup files (*.BAK)|*.BAK|All files|*.*";
const char* const NetFilter = "Network files (*.NET)|*.NET|All files|*.*";
const char* const MapFilter = "Map files (*.MAP)|*.MAP|All files|*.*";
const char* const ScenarioFilter = "Scenario files (*.SCN)|*.SCN|All files|*.*";
const char* const InputFilter = "Input files (*.INP)|*.INP|All files|*.*";

// Dynamic property that carries a window's TWindowKind as an int. AddChildWindow sets it on the
// form and on its MDI frame; KindOf reads it back from the frame.
const char* const WindowKindProperty = "aqWindowKind";

// Designed bounds of the main window in its normal state.
constexpr TWindowBounds DesignedBounds{40, 40, 1000, 700};
// Preferred width in pixels; MnuArrangeClick uses less when the MDI area is narrower than 480.
constexpr int BrowserWidth = 240;

QString BaseName(const QString& fileName)
{
    return QFileInfo(fileName).fileName();
}

// The file name with its extension replaced (or added).
QString WithExtension(const QString& fileName, const QString& ext)
{
    // completeBaseName() drops the folder and only the last suffix, so "/nets/town.v2.inp" with
    // "net" gives "town.v2.net". The result is a bare name; the callers pass the folder to the
    // dialog separately.
    const QFileInfo info(fileName);
    return info.completeBaseName() + "." + ext;
}

bool HasExtension(const QString& fileName)
{
    // The suffix is whatever follows the last dot: "town.v2" already counts as having one, while
    // "town" does not.
    return !QFileInfo(fileName).suffix().isEmpty();
}

bool IsOpenableDrop(const QString& fileName)
{
    // Lower-cased first, so "NET" and "Inp" pass too. Fewer kinds can be dropped than the open
    // dialog offers; *.BAK, for one, is refused.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    return suffix == "net" || suffix == "inp";
}

// The fonts named in project files and settings are those of another
// system: its dialog font is the system's font here, and Arial, Times and
// Courier are drawn with the metric-compatible Liberation fonts.
void SubstituteFonts()
{
    // A substitution leaves the family name of a QFont as it was and only gives the font matching
    // another family to try.
    QFont::insertSubstitution("MS Sans Serif", QApplication::font().family());
    QFont::insertSubstitution("Arial", "Liberation Sans");
    QFont::insertSubstitution("Times New Roman", "Liberation Serif");
    QFont::insertSubstitution("Times", "Liberation Serif");
    QFont::insertSubstitution("Courier New", "Liberation Mono");
    QFont::insertSubstitution("Courier", "Liberation Mono");
}

} // namespace

// ------------------------------------------------------------------------
// Start-up

TMainForm::TMainForm(const TStartOptions& options, QWidget* parent)
    : QMainWindow(parent), options_(options)
{
    setObjectName("MainForm");
    setWindowTitle(AppTitle);
    setWindowIcon(ToolIcon(TCommand::RunAnalysis));
    setAcceptDrops(true);

    // 1. The map cursors and the fonts.
    LoadMapCursors();
    SubstituteFonts();

    // 2. Directories: the temporary folder (the settings file may name
    //    another) and the data directory that seeds the file dialogs.
    TempDir = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation)).absolutePath() + "/";
    dataDir_ = QDir::currentPath();

    // 3. The recent files, the map and the model.
    MruList.clear();
    ResetProjectModel();
    ResetDecimals();

    mdi_ = new QMdiArea(this);
    mdi_->setObjectName("MdiArea");
    setCentralWidget(mdi_);
    connect(mdi_, &QMdiArea::subWindowActivated, this, [this] { UpdateCommands(); });

    // Actions come first: BindHandlers writes to them, and the menus and tool bars only place
    // these same QAction objects, so one enabled or checked state shows everywhere.
    CreateActions();
    BindHandlers();
    CreateMenus();
    CreateToolBars();
    CreateStatusBar();

    // 5. Run state and the selection tool.
    LastRunState = lrNone;
    ResultsAvailable = false;
    ResultsStale = false;
    ProjectModified = false;
    // Only the number is set here. The map does not exist yet and gets its tool through SelectTool
    // when the first project is prepared.
    currentTool_ = static_cast<int>(TMapTool::Select);

    // The map reads results through the results reader.
    InstallOutputMapResults();

    // 7. The settings file; 8. checks, status bar, fonts.
    ReadStartSettings();
    statusBar()->show();
    ApplyFonts();
    RefreshRunIndicator();
    // 4. Printing: a PDF file always serves as the printer.
    printer_ = new TPrintControl(this);
    // The page set-up and print handlers dereference printer_, so it has to exist before
    // EnsureStarted opens the first project.
    SetThePrinter(printer_);
    ApplyPageSetup(*printer_, PageLayout);
    UpdateCommands();
    // Painting waits for the first activation.
    setUpdatesEnabled(false);
}

TMainForm::~TMainForm()
{
    // The child windows go after this body, the map among them: nothing
    // they signal on their way may reach the commands any more.
    destroying_ = true;
    // However the window goes (also without a close request, as in a
    // screenshot run), the last run's files go with it.
    DetachResults();
    // The same order as in CloseResults: detach, then delete. After a normal close both calls run
    // here a second time, so they must bear being repeated.
    DeleteRunFiles();
}

// Makes one action per TCommand, indexed by its integer value, so actions_[i], rows_[i] and the
// object name "Cmd<i>" belong to the same command. The trigger looks the handler up in the row
// when it fires instead of capturing it, which lets SetCommandHandler fill or replace rows later,
// as happens for the map commands.
void TMainForm::CreateActions()
{
    for (int i = 0; i < COMMAND_COUNT; ++i) {
        const auto command = static_cast<TCommand>(i);
        const TCommandInfo& info = CommandInfo(command);
        auto* action = new QAction(QString::fromUtf8(info.Caption), this);
        action->setObjectName(QString("Cmd%1").arg(i));
        // An empty string means no shortcut; the pointer itself must not be null, as it is
        // dereferenced here.
        if (*info.Shortcut)
            action->setShortcut(QKeySequence(info.Shortcut));
        const QIcon icon = ToolIcon(command);
        if (!icon.isNull())
            action->setIcon(icon);
        action->setEnabled(false);
        connect(action, &QAction::triggered, this, [this, i] {
            if (rows_[i].Handler)
                rows_[i].Handler();
            // Qt has already flipped the mark of a checkable action by the time triggered arrives.
            // This sets it back to what Checked() reports; otherwise clicking the active Pan tool
            // again would leave it unticked.
            UpdateCommands();
        });
        actions_[i] = action;
    }
}

// Fills or replaces the command's row. A command is checkable exactly when a checked function is
// given, so binding it again without one makes it a plain command.
void TMainForm::SetCommandHandler(TCommand command, std::function<void()> handler,
                                  std::function<bool()> checked)
{
    TActionRow& row = rows_[static_cast<int>(command)];
    row = {std::move(handler), std::move(checked)};
    Action(command)->setCheckable(static_cast<bool>(row.Checked));
    UpdateCommands();
}

void TMainForm::BindHandlers()
{
    auto bind = [this](TCommand c, std::function<void()> handler,
                       std::function<bool()> checked = {}) {
        SetCommandHandler(c, std::move(handler), std::move(checked));
    };
    using C = TCommand;
    bind(C::FileNew, [this] { NewProject(); });
    bind(C::FileOpen, [this] { MnuOpenClick(); });
    bind(C::FileSave, [this] { MnuSaveClick(); });
    bind(C::FileSaveAs, [this] { MnuSaveAsClick(); });
    bind(C::ImportMap, [this] { MnuImportMapClick(); });
    bind(C::ImportScenario, [this] { MnuImportScenarioClick(); });
    bind(C::ImportNetwork, [this] { MnuImportNetworkClick(); });
    bind(C::ExportScenario, [this] { MnuExportScenarioClick(); });
    bind(C::ExportNetwork, [this] { MnuExportNetworkClick(); });
    bind(C::Preferences, [this] { MnuPreferencesClick(); });
    bind(C::Recent1, [this] { MnuRecentClick(0); });
    bind(C::Recent2, [this] { MnuRecentClick(1); });
    bind(C::Recent3, [this] { MnuRecentClick(2); });
    bind(C::Recent4, [this] { MnuRecentClick(3); });
    bind(C::Exit, [this] { close(); });

    // The map tools; the map window decides what each one does.
    const std::pair<C, TMapTool> tools[] = {
        {C::SelectObject, TMapTool::Select}, {C::SelectVertex, TMapTool::Vertex},
        {C::SelectRegion, TMapTool::Region}, {C::Pan, TMapTool::Pan},
        {C::ZoomIn, TMapTool::ZoomIn},       {C::ZoomOut, TMapTool::ZoomOut},
        {C::AddJunction, TMapTool::AddJunction}, {C::AddReservoir, TMapTool::AddReservoir},
        {C::AddTank, TMapTool::AddTank},     {C::AddPipe, TMapTool::AddPipe},
        {C::AddPump, TMapTool::AddPump},     {C::AddValve, TMapTool::AddValve},
        {C::AddLabel, TMapTool::AddLabel}};
    // Each tool's check mark compares its own number with currentTool_, so at most one tool is
    // ticked without a QActionGroup. The lambdas capture t by value because the table is gone once
    // this method returns.
    for (const auto& [command, tool] : tools) {
        const int t = static_cast<int>(tool);
        bind(command, [this, t] { SelectTool(t); }, [this, t] { return currentTool_ == t; });
    }

    // The check mark asks isHidden(), which tells whether the bar itself was hidden; isVisible()
    // is also false while the main window is not on screen. The null test is needed because each
    // bind runs UpdateCommands, and the tool bars are made only after this method.
    bind(C::ToolbarStandard, [this] { standardBar_->setVisible(!standardBar_->isVisible()); },
         [this] { return standardBar_ && !standardBar_->isHidden(); });
    bind(C::ToolbarMap, [this] { mapBar_->setVisible(!mapBar_->isVisible()); },
         [this] { return mapBar_ && !mapBar_->isHidden(); });

    bind(C::PageSetup, [this] {
        if (!EditPageSetup(*printer_, PageLayout))
            return;
        // False: the page layout has no effect on computed results, so the project counts as
        // modified but the results stay current.
        ProjectChanged(false);
        ApplyPageSetup(*printer_, PageLayout);
    });
    bind(C::PrintPreview, [this] {
        PrintChildWindow(mdi_->activeSubWindow(), browserForm_, *printer_, dPreview);
    });
    bind(C::Print, [this] {
        PrintChildWindow(mdi_->activeSubWindow(), browserForm_, *printer_, dPrinter);
    });
    bind(C::CopyTo, [this] { CopyChildWindow(mdi_->activeSubWindow(), this); });
    bind(C::Summary, [this] { MnuSummaryClick(); });
    bind(C::Defaults, [this] { MnuDefaultsClick(); });
    bind(C::AnalysisOptions, [this] { MnuAnalysisOptionsClick(); });
    bind(C::WindowArrange, [this] { MnuArrangeClick(); });
    bind(C::WindowCloseAll, [this] { MnuCloseAllClick(); });
    bind(C::RunAnalysis, [this] { MnuProjectRunAnalysisClick(); });
    bind(C::LeakReport, [this] { ReportedeFugas1Click(); });
    bind(C::ReportStatus, [this] { ShowStatusReport(); });
    // The report is written inside the command; windows repaint between its
    // tables, but take no input that could change the results under it.
    bind(C::ReportFull, [this] {
        FullReportCommand(fileName_, dataDir_, *this,
                          [] { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    });
    bind(C::CalibrationData, [this] { EditCalibrationData(dataDir_, this); });
    bind(C::ReportCalibration, [this] { ShowCalibrationReport(); });
    bind(C::HelpTopics, [this] { ShowHelp(THelpTopic::Contents, this); });
    bind(C::HelpUnits, [this] {
        ShowHelp(UnitBase == ubSI ? THelpTopic::UnitsSI : THelpTopic::UnitsUS, this);
    });
    bind(C::HelpWhatsNew, [this] { ShowHelp(THelpTopic::WhatsNew, this); });
    bind(C::HelpTutorial, [this] { ShowHelp(THelpTopic::Tutorial, this); });
    bind(C::HelpAbout, [this] { ShowAboutBox(this); });
    bind(C::ProjectColorScheme, [this] { MnuProjectColorSchemeClick(); });
}

// Rebuilds the nesting of the flat menu table: Menu starts a new top-level menu, SubMenu pushes a
// menu on the stack, EndSubMenu pops it, and items go to the innermost open one. In the sequence
// Menu, Item, SubMenu, Item, EndSubMenu, Item, the first and last items land in the top menu and
// the middle one in the submenu. The table must begin with a Menu entry, as there is no menu to
// add to before it, and each EndSubMenu needs an open SubMenu.
void TMainForm::CreateMenus()
{
    int count = 0;
    const TMenuEntry* entries = MenuTable(count);
    QMenu* top = nullptr;
    std::vector<QMenu*> stack;
    for (int i = 0; i < count; ++i) {
        const TMenuEntry& e = entries[i];
        QMenu* menu = stack.empty() ? top : stack.back();
        switch (e.EntryKind) {
        case TMenuEntry::Menu:
            top = menuBar()->addMenu(QString::fromUtf8(e.Caption));
            stack.clear();
            // Recomputed just before the menu opens, so that state which changed without a signal
            // is still shown correctly.
            connect(top, &QMenu::aboutToShow, this, [this] { UpdateCommands(); });
            break;
        case TMenuEntry::SubMenu: {
            QMenu* sub = menu->addMenu(QString::fromUtf8(e.Caption));
            connect(sub, &QMenu::aboutToShow, this, [this] { UpdateCommands(); });
            stack.push_back(sub);
            break;
        }
        case TMenuEntry::EndSubMenu:
            stack.pop_back();
            break;
        case TMenuEntry::Separator: {
            QAction* separator = menu->addSeparator();
            // The separator right after the last recent file is remembered so that
            // UpdateRecentMenu can hide it along with an empty list. Testing i > 0 first keeps
            // entries[i - 1] in range.
            if (i > 0 && entries[i - 1].EntryKind == TMenuEntry::Item
                && entries[i - 1].Command == TCommand::Recent4)
                recentSeparator_ = separator;
            break;
        }
        case TMenuEntry::Item:
            menu->addAction(Action(e.Command));
            break;
        }
    }
    UpdateRecentMenu();
}

void TMainForm::CreateToolBars()
{
    using C = TCommand;
    standardBar_ = addToolBar("Standard");
    // saveState() and restoreState() match tool bars by object name, so a renamed bar loses the
    // position stored in the settings.
    standardBar_->setObjectName("StandardToolBar");
    for (C c : {C::FileNew, C::FileOpen, C::FileSave, C::Print, C::CopyTo, C::ToolDelete, C::Find,
                C::RunAnalysis, C::Query, C::ReportGraph, C::ReportTable, C::ToolOptions})
        standardBar_->addAction(Action(c));

    mapBar_ = addToolBar("Map");
    mapBar_->setObjectName("MapToolBar");
    for (C c : {C::SelectObject, C::SelectVertex, C::SelectRegion, C::Pan, C::ZoomIn, C::ZoomOut,
                C::FullExtent, C::AddJunction, C::AddReservoir, C::AddTank, C::AddPipe, C::AddPump,
                C::AddValve, C::AddLabel})
        mapBar_->addAction(Action(c));
    for (QToolBar* bar : {standardBar_, mapBar_}) {
        bar->setIconSize(QSize(20, 20));
        // A bar can also be switched off in the main window's own context menu, without any
        // command; the signal keeps the check marks right.
        connect(bar, &QToolBar::visibilityChanged, this, [this] { UpdateCommands(); });
    }
}

void TMainForm::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    auto panel = [bar](const QString& text, int minWidth) {
        auto* label = new QLabel(text, bar);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setMinimumWidth(minWidth);
        bar->addWidget(label);
        return label;
    };
    autoLengthPanel_ = panel("Auto-Length: Off", 120);
    autoLengthPanel_->setObjectName("AutoLengthPanel");
    autoLengthPanel_->setContextMenuPolicy(Qt::CustomContextMenu);
    autoLengthMenu_ = new QMenu(this);
    autoLengthMenu_->setObjectName("AutoLengthMenu");
    QAction* toggle = autoLengthMenu_->addAction("Auto-Length");
    toggle->setCheckable(true);
    // AutoLength also changes outside this menu, for instance when a project is opened. The tick
    // is therefore read from the global each time the menu opens, and the handler flips the
    // global, not the action's own state.
    connect(autoLengthMenu_, &QMenu::aboutToShow, this, [toggle] { toggle->setChecked(AutoLength); });
    connect(toggle, &QAction::triggered, this, [this] {
        AutoLength = !AutoLength;
        RefreshAutoLengthText();
    });
    connect(autoLengthPanel_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The signal gives a point in the panel's coordinates, while popup() wants screen
        // coordinates.
        autoLengthMenu_->popup(autoLengthPanel_->mapToGlobal(at));
    });
    flowUnitsPanel_ = panel(QString(), 60);
    flowUnitsPanel_->setObjectName("FlowUnitsPanel");
    runPanel_ = panel(QString(), 28);
    runPanel_->setObjectName("RunIndicator");
    runPanel_->setAlignment(Qt::AlignCenter);
    zoomPanel_ = panel("100%", 60);
    xyPanel_ = panel("  X, Y:", 200);
    // An empty widget with stretch 1 takes the spare width, so the panels before it keep to the
    // left.
    bar->addWidget(new QWidget(bar), 1);

    // Shares the bar with the label panels; ShowStatus shows either this panel or those labels.
    progressPanel_ = new QWidget(bar);
    progressPanel_->setObjectName("ProgressPanel");
    auto* layout = new QHBoxLayout(progressPanel_);
    layout->setContentsMargins(2, 0, 2, 0);
    progressText_ = new QLabel(progressPanel_);
    progressBar_ = new QProgressBar(progressPanel_);
    progressBar_->setRange(0, 100);
    progressBar_->setMaximumWidth(300);
    layout->addWidget(progressText_);
    layout->addWidget(progressBar_, 1);
    bar->addWidget(progressPanel_, 1);
    progressPanel_->hide();
}

void TMainForm::ReadStartSettings()
{
    TWindowLayout layout;
    // Set before the reading, so the designed bounds hold if ReadSettings leaves this field alone.
    layout.MainBounds = DesignedBounds;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        layout.ScreenWidth = screen->availableGeometry().width();
        layout.ScreenHeight = screen->availableGeometry().height();
    }
    ReadSettings(layout);
    // Asked again after ReadSettings, so a change of the current directory made during the reading
    // is picked up.
    dataDir_ = QDir::currentPath();

    // The state is binary and stored as base64 text. restoreState() can only place bars that
    // exist, so this has to run after CreateToolBars.
    const QByteArray state = QByteArray::fromBase64(layout.ToolbarState.toLatin1());
    if (!state.isEmpty())
        restoreState(state);

    const TWindowBounds& b = layout.MainBounds;
    // Bounds of 100 pixels or less in either direction count as unusable: 1000 x 80 falls back to
    // the designed bounds, 101 x 101 is accepted.
    if (b.Width > 100 && b.Height > 100)
        setGeometry(b.Left, b.Top, b.Width, b.Height);
    else
        setGeometry(DesignedBounds.Left, DesignedBounds.Top, DesignedBounds.Width,
                    DesignedBounds.Height);
    // Set after the geometry, so that a maximised window has normal bounds to return to. 2 is the
    // value WriteShutdownSettings stores for this state.
    if (layout.MainState == 2)
        setWindowState(Qt::WindowMaximized);
    UpdateRecentMenu();
}

void TMainForm::WriteShutdownSettings()
{
    if (!options_.WriteSettings)
        return;
    TWindowLayout layout;
    // For a maximised window geometry() would be the whole screen; normalGeometry() is the
    // rectangle it returns to. If that is not valid, the present geometry is stored.
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    layout.MainBounds = {normal.left(), normal.top(), normal.width(), normal.height()};
    // Minimised is tested first and saved as 0, the normal state, so the next start does not come
    // up minimised.
    layout.MainState = (windowState() & Qt::WindowMinimized) ? 0
                       : (windowState() & Qt::WindowMaximized) ? 2
                                                               : 0;
    // The data directory is what the next start offers in its dialogs.
    const QString current = QDir::currentPath();
    // The current directory is moved only for the time of the write and put back right after it.
    // If the data directory no longer exists, the current one stays in effect.
    if (QFileInfo(dataDir_).isDir())
        QDir::setCurrent(dataDir_);
    layout.ToolbarState = QString::fromLatin1(saveState().toBase64());
    QString error;
    const bool written = WriteSettings(layout, &error);
    QDir::setCurrent(current);
    // The program closes all the same; the message says which file failed.
    const QString name = QDir::toNativeSeparators(SettingsFileName());
    // When the error text already contains the file's path it is shown as it is, so the path does
    // not appear twice.
    if (!written)
        ::ShowError(error.contains(name) ? error
                                         : "Could not write the settings file " + name + ".\n" + error);
}

// Refuses close requests to the map and browser frames, whether they come from a shortcut or from
// code. ignore() tells the sender that the window stays, and returning true keeps the frame from
// handling the event itself. The browser is simply left as it is.
bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close && (watched == mapWindow_ || watched == browserWindow_)) {
        event->ignore();
        // Closing the map only minimises it.
        if (watched == mapWindow_)
            mapWindow_->showMinimized();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Queued and not called directly, so the show is complete before EnsureStarted measures the
    // MDI area or a dialog appears. Several shows may queue several calls; started_ lets only the
    // first one work.
    if (!started_)
        QMetaObject::invokeMethod(this, [this] { EnsureStarted(); }, Qt::QueuedConnection);
}

// The browser, the Property Editor and the data editors reach the main
// window and the map through their hooks.
static void ConnectEditingWindows(TMainForm& form)
{
    // Both forms must exist by now, because the hooks capture the pointers here and not when they
    // are called. The hooks must not be called once the main window is gone.
    TMapForm* map = form.MapForm();
    TBrowserForm* browser = form.BrowserForm();
    auto* editor = new TPropEditForm(&form);
    TInputHooks& input = InputHooks();
    input.DataChanged = [&form](bool resultsAffected) { form.ProjectChanged(resultsAffected); };
    input.RedrawMap = [map] { map->RefreshMapView(); };
    input.RepaintObject = [map](int kind, int index) { map->RepaintObject(kind, index); };
    input.MapGeometryChanged = [map] { map->Map().InvalidateIndex(); };
    input.RefreshLegends = [map] { map->Canvas()->UpdateLegends(); };
    // Goes through Execute and not SelectTool, so nothing happens while the command is disabled.
    browser->Hooks.SelectTool = [&form] { form.Execute(TCommand::SelectObject); };
    browser->Hooks.MapHasRegion = [map] { return map->HasRegion(); };
    browser->Hooks.SelectOnMap = [map](int kind, int index) { map->Canvas()->SelectObject(kind, index); };
    browser->Hooks.ClearMapSelection = [map] { map->Canvas()->ClearSelection(); };
    browser->Hooks.ChangePeriod = [](int period) { return ChangeResultsPeriod(period); };
    browser->Hooks.RefreshResultClasses = [] { RefreshResultClasses(); };
    browser->Hooks.CurrentChanged = [&form] { form.UpdateCommands(); };
    browser->Hooks.SetTimeCaption = [map](const QString& caption) { map->Canvas()->SetTimeCaption(caption); };
    browser->Hooks.TimeLegendChecked = [&form] { return form.Action(TCommand::LegendTime)->isChecked(); };
    editor->SelectObject = [browser](int kind, int index) { browser->SetCurrentObject(kind, index); };
    // The tool bar's "Delete" acts on the browser's current object.
    form.SetCommandHandler(TCommand::ToolDelete, [browser] { browser->BtnDeleteClick(); });
    editor->ShowHelp = [&form](int) { ShowHelp(THelpTopic::Contents, &form); };
    TEditorHooks& editors = EditorHooks();
    editors.DataChanged = [&form] { form.ProjectChanged(); };
    editors.ItemRenamed = [browser](int kind, int index) { browser->ItemRenamed(kind, index); };
    editors.ShowProperties = [](int kind, int index) { ShowProperties(kind, index); };
    editors.RepaintNode = [map](int, int) { map->RefreshMapView(); };
    editors.ShowHelp = [](int context, QWidget* parent) { ShowHelpContext(context, parent); };
    // The map's editing tools reach the model, the browser and the label box.
    ConnectMapEditing(*map, *browser);
}

// Second stage of start-up. The order counts: first the two forms, then the hooks that capture
// them, then the arrangement, and last the project that fills them.
void TMainForm::EnsureStarted()
{
    if (started_)
        return;
    // Set before the work and not after it: opening a project can show dialogs, whose event loops
    // could deliver another queued call.
    started_ = true;
    // Made without a parent; addSubWindow() in AddChildWindow puts each form into an MDI frame,
    // which then owns it.
    mapForm_ = new TMapForm;
    browserForm_ = new TBrowserForm;
    mapWindow_ = AddChildWindow(mapForm_, TWindowKind::Map);
    // Until this call the commands bound in it have no handler and so stay disabled.
    BindMapCommands();
    browserWindow_ = AddChildWindow(browserForm_, TWindowKind::Browser);
    // The permanent windows stay open.
    for (QMdiSubWindow* w : {mapWindow_, browserWindow_})
        w->installEventFilter(this);
    ConnectEditingWindows(*this);
    ConnectGraphCommands(*this);
    ConnectReportCommands(*this);
    ConnectOptionsCommands(*this);
    ConnectWindowMenu(*this);
    // Ends the painting stop set by the constructor. It comes before the project is opened, so
    // progress can be drawn: ShowStatus and ShowProgress skip their repaint while updates are off.
    setUpdatesEnabled(true);
    MnuArrangeClick();
    // If the file cannot be opened, OpenProject falls back to a new project itself, so both
    // branches leave one in place.
    if (options_.FileName.isEmpty())
        NewProject(false);
    else
        OpenProject(options_.FileName, !QFileInfo(options_.FileName).isWritable());
    mdi_->setActiveSubWindow(mapWindow_);
    UpdateCommands();
}

// ------------------------------------------------------------------------
// Child windows

QMdiSubWindow* TMainForm::AddChildWindow(QWidget* child, TWindowKind kind)
{
    child->setProperty(WindowKindProperty, static_cast<int>(kind));
    // The map and the browser stay open: their frames have no close button.
    const bool permanent = kind == TWindowKind::Map || kind == TWindowKind::Browser;
    QMdiSubWindow* window =
        permanent ? mdi_->addSubWindow(child, Qt::SubWindow | Qt::CustomizeWindowHint
                                                  | Qt::WindowTitleHint
                                                  | Qt::WindowMinMaxButtonsHint)
                  : mdi_->addSubWindow(child);
    window->setProperty(WindowKindProperty, static_cast<int>(kind));
    window->setWindowTitle(child->windowTitle());
    window->setWindowIcon(windowIcon());
    // These windows are deleted when closed, so no pointer to one may be kept past that;
    // ShowStatusReport asks TStatusForm::Instance() each time.
    if (!permanent)
        window->setAttribute(Qt::WA_DeleteOnClose);
    // A vanished window changes the child count that commands depend on. The signal also comes
    // while the main window is being destroyed, where destroying_ makes UpdateCommands return at
    // once.
    connect(window, &QObject::destroyed, this, [this] { UpdateCommands(); });
    window->show();
    return window;
}

// Gives None for no window and Other for a frame without the property, that is, one not made by
// AddChildWindow: toInt() then fails and clears ok.
TWindowKind TMainForm::KindOf(const QMdiSubWindow* window)
{
    if (!window)
        return TWindowKind::None;
    bool ok = false;
    const int kind = window->property(WindowKindProperty).toInt(&ok);
    return ok ? static_cast<TWindowKind>(kind) : TWindowKind::Other;
}

void TMainForm::CloseChildWindows()
{
    ResetReportTools();
    // subWindowList() returns a list of its own, so closing windows inside the loop does not
    // disturb it.
    for (QMdiSubWindow* window : mdi_->subWindowList())
        if (window != mapWindow_ && window != browserWindow_)
            window->close();
}

// ------------------------------------------------------------------------
// Commands and their state

TCommandState TMainForm::CommandState() const
{
    TCommandState s;
    s.ActiveWindow = KindOf(mdi_->activeSubWindow());
    s.BrowserHasItem = browserForm_ && browserForm_->HasCurrentItem();
    s.MapHasRegion = mapForm_ && mapForm_->HasRegion();
    s.LinkSelected = mapForm_ && mapForm_->LinkSelected();
    s.LastRunState = LastRunState;
    s.ResultsAvailable = ResultsAvailable;
    s.ResultsStale = ResultsStale;
    s.QualityResults = ResultsAvailable && Output.QualityFlag == 1;
    int children = 0;
    // The map and the browser count even when hidden. Others count only while not hidden, because
    // a closed window can stay in the list until its deferred deletion.
    for (const QMdiSubWindow* w : mdi_->subWindowList())
        if (w == mapWindow_ || w == browserWindow_ || !w->isHidden())
            ++children;
    s.ChildCount = children;
    s.HasBackdrop = !MapBackdrop.ImageFile.isEmpty();
    s.BackdropShown = MapBackdrop.Shown;
    s.NodeVariable = NodeViewVariable;
    s.LinkVariable = LinkViewVariable;
    s.QueryActive = QueryActive;
    s.PrinterExists = true;
    return s;
}

void TMainForm::UpdateCommands()
{
    if (destroying_)
        return;
    // Binding a handler calls this, and signals may come early too. Testing the first action is
    // enough, since CreateActions fills the whole array in one loop before any handler is bound.
    if (!mdi_ || !actions_[0])
        return;
    const TCommandState state = CommandState();
    for (int i = 0; i < COMMAND_COUNT; ++i) {
        const auto command = static_cast<TCommand>(i);
        QAction* action = actions_[i];
        // Needs both a handler and the consent of CommandEnabled, so an unbound command stays grey
        // in any state.
        action->setEnabled(rows_[i].Handler && CommandEnabled(command, state));
        if (command == TCommand::BackdropShow)
            action->setText(CommandCaption(command, state));
        // setChecked() does not emit triggered, so no handler runs from here.
        if (rows_[i].Checked)
            action->setChecked(rows_[i].Checked());
    }
    // The zoom tools stop at the map's limits.
    if (mapForm_) {
        QAction* in = Action(TCommand::ZoomIn);
        QAction* out = Action(TCommand::ZoomOut);
        // Works on the state the loop has just set and can only switch it off, so it must stay
        // after the loop.
        in->setEnabled(in->isEnabled() && mapForm_->Canvas()->CanZoomIn());
        out->setEnabled(out->isEnabled() && mapForm_->Canvas()->CanZoomOut());
    }
    UpdateRecentMenu();
}

// Runs a command as if the user had chosen it. The state is refreshed first, as the action's
// enabled flag may be out of date. The result tells whether the command was triggered, not whether
// it succeeded.
bool TMainForm::Execute(TCommand command)
{
    UpdateCommands();
    QAction* action = Action(command);
    if (!action->isEnabled())
        return false;
    action->trigger();
    return true;
}

void TMainForm::UpdateRecentMenu()
{
    const TCommand recent[] = {TCommand::Recent1, TCommand::Recent2, TCommand::Recent3,
                               TCommand::Recent4};
    // Item i shows list entry i, which MnuRecentClick relies on; missing and empty entries are
    // hidden. MRU_FILES must not exceed the number of commands in the table above.
    for (int i = 0; i < MRU_FILES; ++i) {
        QAction* action = Action(recent[i]);
        const QString name = i < MruList.size() ? MruList[i] : QString();
        action->setVisible(!name.isEmpty());
        // The ampersand makes the number the access key: the first entry is set as "&1 town.net".
        action->setText(QString("&%1 ").arg(i + 1) + BaseName(name));
        action->setToolTip(name);
    }
    if (recentSeparator_)
        recentSeparator_->setVisible(!MruList.isEmpty() && !MruList.first().isEmpty());
}

void TMainForm::BindMapCommands()
{
    using C = TCommand;
    // The lambdas below keep this pointer, so the map form must keep the same canvas for its whole
    // life.
    TMapCanvas* canvas = mapForm_->Canvas();
    connect(mapForm_, &TMapForm::CoordinatesChanged, xyPanel_, &QLabel::setText);
    connect(mapForm_, &TMapForm::ZoomChanged, zoomPanel_, &QLabel::setText);
    // The map reports its own tool here. Only the number and the check marks follow; calling
    // SelectTool would send the tool straight back to the map.
    connect(mapForm_, &TMapForm::ToolChanged, this, [this](TMapTool tool) {
        currentTool_ = static_cast<int>(tool);
        UpdateCommands();
    });
    connect(mapForm_, &TMapForm::LegendsChanged, this, &TMainForm::UpdateCommands);
    connect(mapForm_, &TMapForm::MapModified, this, &TMainForm::UpdateCommands);
    connect(mapForm_, &TMapForm::RegionChanged, this, &TMainForm::UpdateCommands);
    // The map tools take the program's cursors.
    SetMapCursors([](int toolTag, bool active, QCursor& cursor) {
        // True means the cursor was set; false leaves it untouched, as for the selection tool. The
        // active flag changes the look of only the link tools and Pan.
        switch (toolTag) {
        case tag::AddJunction:
        case tag::AddReservoir:
        case tag::AddTank: cursor = MapCursor(TMapCursor::CrossHair); return true;
        case tag::AddPipe:
        case tag::AddPump:
        case tag::AddValve:
            cursor = active ? MapCursor(TMapCursor::Pencil) : QCursor(Qt::CrossCursor);
            return true;
        case tag::Pan: cursor = MapCursor(active ? TMapCursor::Fist : TMapCursor::Move); return true;
        case tag::ZoomIn: cursor = MapCursor(TMapCursor::ZoomIn); return true;
        case tag::ZoomOut: cursor = MapCursor(TMapCursor::ZoomOut); return true;
        case tag::Vertex: cursor = MapCursor(TMapCursor::ArrowTip); return true;
        default: return false;
        }
    });
    SetCommandHandler(C::SelectAll, [this] {
        mapForm_->SelectAll();
        // Set directly, as in the Full Extent handler, so only the check marks follow; SelectTool
        // would also call SetTool on the map.
        currentTool_ = static_cast<int>(TMapTool::Select);
        UpdateCommands();
    });
    // Keys the map has no use for go to the Property Editor when there is one and are dropped
    // otherwise.
    connect(mapForm_, &TMapForm::KeyNotUsed, this, [](const QKeyEvent& event) {
        if (TPropEditForm* editor = PropEditForm()) editor->TypeKey(event);
    });
    zoomPanel_->setText(canvas->ZoomText());

    SetCommandHandler(C::BackdropLoad, [this] { MnuBackdropLoadClick(); });
    SetCommandHandler(C::BackdropUnload, [canvas] { canvas->UnloadBackdrop(); });
    SetCommandHandler(C::BackdropShow, [canvas] { canvas->ShowBackdrop(!MapBackdrop.Shown); });
    SetCommandHandler(C::BackdropAlign, [this, canvas] {
        canvas->AlignBackdrop();
        currentTool_ = static_cast<int>(TMapTool::Pan);
        UpdateCommands();
    });
    SetCommandHandler(C::FullExtent, [this] {
        mapForm_->FullExtent();
        currentTool_ = static_cast<int>(TMapTool::Select);
        UpdateCommands();
    });
    const std::pair<C, int> legends[] = {{C::LegendNode, TMapCanvas::lkNode},
                                         {C::LegendLink, TMapCanvas::lkLink},
                                         {C::LegendTime, TMapCanvas::lkTime}};
    // The init capture copies the structured binding, which C++17 lambdas cannot capture by name.
    // The check mark asks the canvas and not a flag kept here, so it also follows when
    // LegendsChanged arrives.
    for (const auto& [command, kind] : legends)
        SetCommandHandler(command, [canvas, kind = kind] { canvas->ShowLegend(kind, !canvas->LegendShown(kind)); },
                          [canvas, kind = kind] { return canvas->LegendShown(kind); });
    SetCommandHandler(C::LegendModifyNode, [canvas] { canvas->EditLegendOf(TMapCanvas::lkNode); });
    SetCommandHandler(C::LegendModifyLink, [canvas] { canvas->EditLegendOf(TMapCanvas::lkLink); });
    ConnectMapCommands(*this);
}

void TMainForm::MnuBackdropLoadClick()
{
    TFileRequest request;
    request.Title = BackdropTitle;
    request.Filter = BackdropFilter;
    request.Directory = dataDir_;
    const TFileAnswer answer = Dialogs().OpenFile(request);
    // An empty name is the answer of a cancelled dialog; the file commands below treat it the same
    // way.
    if (answer.FileName.isEmpty())
        return;
    mapForm_->Canvas()->LoadBackdrop(answer.FileName);
    UpdateCommands();
}

void TMainForm::SelectTool(int tool)
{
    // Stored before SetTool, so a ToolChanged signal sent back by the map finds the number already
    // in place. Without a map only the number is kept.
    currentTool_ = tool;
    if (mapForm_)
        mapForm_->SetTool(static_cast<TMapTool>(tool));
    UpdateCommands();
}

// ------------------------------------------------------------------------
// Project state shown in the frame

void TMainForm::ProjectChanged(bool resultsAffected)
{
    // Records an edit. Callers pass false for changes that cannot alter computed results, such as
    // the page set-up or the colours. Results go stale only if there are any, which moves the run
    // indicator from 1 to 2.
    ProjectModified = true;
    if (ResultsAvailable && resultsAffected)
        ResultsStale = true;
    RefreshRunIndicator();
    RefreshFlowUnits();
    UpdateCommands();
}

void TMainForm::ShowProjectTitle()
{
    setWindowTitle(fileName_.isEmpty() ? QString(AppTitle)
                                       : QString(AppTitle) + " - " + BaseName(fileName_));
}

void TMainForm::RefreshAutoLengthText()
{
    autoLengthPanel_->setText(QString("Auto-Length ") + (AutoLength ? "On" : "Off"));
}

void TMainForm::RefreshFlowUnits()
{
    // value() gives an empty text when the option is not there.
    flowUnitsPanel_->setText(ProjectNet.Options.PropValues.value(opt::FlowUnits));
}

void TMainForm::RefreshRunIndicator()
{
    // 0 is no results, 1 current, 2 out of date; the number also indexes tips, so the two must
    // stay in step. ResultsStale has no weight while no results are available.
    runState_ = !ResultsAvailable ? 0 : (ResultsStale ? 2 : 1);
    static const char* const tips[] = {"No results are available",
                                       "Results are current",
                                       "Results are out of date"};
    runPanel_->setPixmap(RunIndicatorPixmap(runState_));
    runPanel_->setToolTip(tips[runState_]);
}

void TMainForm::ApplyFonts()
{
    // The dialog font of the preferences is the system's font.
    QFont font = QApplication::font();
    // Starts from the application's font on each call, so switching bold off works as well as
    // switching it on.
    font.setBold(Preferences.BoldFonts);
    setFont(font);
}

// ------------------------------------------------------------------------
// Project life cycle

bool TMainForm::SavePrompt()
{
    // True tells the caller that it may discard the project: nothing was modified, the user
    // declined to save, or the save succeeded.
    if (!ProjectModified)
        return true;
    const int answer = Dialogs().Message(TMsgKind::Confirmation, SavePromptText,
                                         mbYes | mbNo | mbCancel, mbYes);
    if (answer == mbCancel)
        return false;
    if (answer == mbNo)
        return true;
    // A read-only project is saved under another name; a save that fails
    // or is cancelled stops the command, so that no edit is lost.
    if (readOnly_)
        return MnuSaveAsClick();
    MnuSaveClick();
    // MnuSaveClick returns nothing, so its success is read from the flag, which SaveProject clears
    // only after the file has been written.
    return !ProjectModified;
}

void TMainForm::PrepareProjectWindow()
{
    // The results describe the network that is about to be emptied, so they go first.
    CloseResults();
    PrepareProject();
    RefreshAutoLengthText();
    RefreshFlowUnits();
    if (mapForm_) {
        mapForm_->ClearMap();
        mapForm_->RefreshMapView();
    }
    if (browserForm_)
        browserForm_->ClearBrowser();
    PageLayout = TPageLayout();
    // -1 stands for no current item in a category.
    for (int c = ocJunction; c <= ocCurve; ++c)
        CurrentIndex[c] = -1;
    // The counters restart at one step and not at zero: with an IdStep of 5 each begins at 5.
    for (int& n : NextIdNumbers)
        n = IdStep;
    // Cleared after the resets above, so a change they report through the hooks does not mark the
    // empty project as modified.
    ProjectModified = false;
    SelectTool(static_cast<int>(TMapTool::Select));
}

void TMainForm::NewProject(bool prompt)
{
    if (prompt && !SavePrompt())
        return;
    CloseChildWindows();
    fileName_.clear();
    kind_ = pkProjectFile;
    readOnly_ = false;
    ShowProjectTitle();
    PrepareProjectWindow();
    RefreshRunIndicator();
    ApplyPageSetup(*printer_, PageLayout);
    // No category is chosen until the browser sets one; RefreshViews leaves the browser alone
    // while this is negative.
    CurrentCategory = -1;
    if (browserForm_)
        browserForm_->SetCurrentObject(ocJunction, CurrentIndex[ocJunction]);
    UpdateCommands();
}

// Replaces the current project without asking about unsaved edits, so callers run SavePrompt
// first. Returns false after a failed reading, when an empty project has taken the place of the
// old one.
bool TMainForm::OpenProject(const QString& name, bool readOnly)
{
    // Made absolute at once, so the stored name does not depend on the current directory, which
    // WriteShutdownSettings changes for a while.
    const QString fileName = QFileInfo(name).absoluteFilePath();
    // 1. The frame.
    CloseChildWindows();
    fileName_ = fileName;
    dataDir_ = QFileInfo(fileName).absolutePath();
    AddRecentFile(MruList, fileName);
    UpdateRecentMenu();
    ShowProjectTitle();

    // 2. A new project to read into.
    PrepareProjectWindow();
    RefreshRunIndicator();

    // 3. The reading.
    const TOpenResult result = OpenProjectOrInput(fileName, this);
    if (result == orFailed) {
        // A failed reading may have filled part of the model, so an empty project replaces it.
        // There is nothing to prompt for, as the old project is gone already.
        NewProject(false);
        return false;
    }
    kind_ = result == orProjectFile ? pkProjectFile : pkInputFile;
    // Read-only by the user's wish or because the file cannot be written; SaveProject then refuses
    // to save under the same name.
    readOnly_ = readOnly || !QFileInfo(fileName).isWritable();
    // The locations of the registered calibration files, every one selected.
    ScanAllCalibLocations(dataDir_);

    // 4. The backdrop.
    CheckBackdrop();

    // 5. The page set-up, units, Auto-Length, browser.
    ApplyPageSetup(*printer_, PageLayout);
    UpdateUnits();
    AutoLength = false;
    RefreshAutoLengthText();
    RefreshFlowUnits();
    if (browserForm_)
        browserForm_->ClearBrowser();
    // Comes before the browser call below, which reads CurrentIndex.
    SetOpenedCurrentItems();
    if (browserForm_)
        browserForm_->SetCurrentObject(ocJunction, CurrentIndex[ocJunction]);

    // 6. The map.
    if (mapForm_)
        mapForm_->RefreshMapView();
    // What the steps above reported as a change belongs to opening. A backdrop path replaced by
    // CheckBackdrop therefore causes no save prompt by itself.
    ProjectModified = false;
    UpdateCommands();
    return true;
}

// Looks for the picture under its stored name, then in the project's folder, then asks the user.
// Needs fileName_ to be set already, as the second place is derived from it.
void TMainForm::CheckBackdrop()
{
    if (MapBackdrop.ImageFile.isEmpty())
        return;
    // Names stored by other systems may use "\"; a picture moved along with
    // its project is found in the project's folder.
    QString name = QDir::fromNativeSeparators(MapBackdrop.ImageFile);
    // fromNativeSeparators() converts "\" only on systems that use it, so this covers the others:
    // "C:\maps\town.bmp" becomes "C:/maps/town.bmp". Only then does fileName() yield "town.bmp",
    // which for the project "/work/town.net" is looked up as "/work/town.bmp".
    name.replace('\\', '/');
    if (QFileInfo::exists(name)) {
        MapBackdrop.ImageFile = name;
        return;
    }
    const QString beside =
        QDir(QFileInfo(fileName_).absolutePath()).filePath(QFileInfo(name).fileName());
    if (QFileInfo::exists(beside)) {
        MapBackdrop.ImageFile = beside;
        return;
    }
    if (Dialogs().Message(TMsgKind::Confirmation,
                          "Could not find backdrop file " + name
                              + ". Do you want to search for it?",
                          mbYes | mbNo, mbYes)
        == mbYes) {
        TFileRequest request;
        request.Title = BackdropTitle;
        request.Filter = BackdropFilter;
        request.Directory = dataDir_;
        request.InitialName = QFileInfo(name).fileName();
        const TFileAnswer answer = Dialogs().OpenFile(request);
        if (!answer.FileName.isEmpty()) {
            MapBackdrop.ImageFile = answer.FileName;
            return;
        }
    }
    // Reached when the user declines or cancels the search. The whole backdrop goes back to its
    // defaults, so the missing file is not referred to any more.
    MapBackdrop = TMapBackDrop();
}

bool TMainForm::SaveProject(const QString& name)
{
    QString fileName = QFileInfo(name).absoluteFilePath();
    // Done before the read-only test, so that it compares the final name: saving as "town" while a
    // read-only "town.net" is open is then refused.
    if (!HasExtension(fileName))
        fileName += ".net";
    if (readOnly_ && SameFile(fileName, fileName_)) {
        ShowWarning(BaseName(fileName) + ReadOnlySaveText);
        return false;
    }
    // The name, kind and modified flag change only after the write has succeeded; a failed save
    // leaves the project as it was.
    if (!SaveProjectFile(fileName, this))
        return false;
    fileName_ = fileName;
    kind_ = pkProjectFile;
    dataDir_ = QFileInfo(fileName).absolutePath();
    ShowProjectTitle();
    AddRecentFile(MruList, fileName);
    UpdateRecentMenu();
    ProjectModified = false;
    // The project now belongs to the file just written, so an earlier read-only mark no longer
    // applies.
    readOnly_ = false;
    UpdateCommands();
    return true;
}

// ------------------------------------------------------------------------
// File commands

void TMainForm::MnuOpenClick()
{
    if (!SavePrompt())
        return;
    TFileRequest request;
    request.Title = "Open a Project";
    request.Filter = ProjectFilter;
    // Counts the filter's pairs of text and pattern from 1, so 2 preselects *.INP when the current
    // project came from an input file.
    request.FilterIndex = kind_ == pkInputFile ? 2 : 1;
    request.Directory = dataDir_;
    request.OfferReadOnly = true;
    const TFileAnswer answer = Dialogs().OpenFile(request);
    if (!answer.FileName.isEmpty())
        OpenProject(answer.FileName, answer.ReadOnly);
}

void TMainForm::MnuSaveClick()
{
    // A project read from an input file has no project file of its own yet, so Save asks for a
    // name instead of writing project data over the *.INP file.
    if (!fileName_.isEmpty() && kind_ == pkProjectFile)
        SaveProject(fileName_);
    else
        MnuSaveAsClick();
}

bool TMainForm::MnuSaveAsClick()
{
    TFileRequest request;
    request.Title = "Save Project As";
    request.Filter = NetFilter;
    request.DefaultExt = "net";
    request.Directory = dataDir_;
    // For an opened "town.inp" the dialog proposes "town.net".
    request.InitialName = fileName_.isEmpty() ? QString("*.net") : WithExtension(fileName_, "net");
    const TFileAnswer answer = Dialogs().SaveFile(request);
    if (answer.FileName.isEmpty())
        return false;
    return SaveProject(answer.FileName);
}

void TMainForm::MnuImportMapClick()
{
    TFileRequest request;
    request.Title = "Open a Map";
    request.Filter = MapFilter;
    request.InitialName = "*.map";
    request.Directory = dataDir_;
    const QString name = Dialogs().OpenFile(request).FileName;
    if (name.isEmpty())
        return;
    if (LoadMapFile(name, this) != imSuccess) {
        ::ShowError(MapFileErrorText(name));
        return;
    }
    // A map file may name a backdrop, so its path gets the same check as after opening a project.
    CheckBackdrop();
    if (mapForm_)
        mapForm_->RefreshMapView();
    ProjectChanged();
}

void TMainForm::MnuImportScenarioClick()
{
    TFileRequest request;
    request.Title = "Open a Scenario";
    request.Filter = ScenarioFilter;
    request.InitialName = "*.scn";
    request.Directory = dataDir_;
    const QString name = Dialogs().OpenFile(request).FileName;
    if (name.isEmpty())
        return;
    if (LoadScenarioFile(name, this) == imSuccess)
        ProjectChanged();
}

void TMainForm::MnuImportNetworkClick()
{
    // This import replaces the whole project and so asks first; the map and scenario imports
    // change the open project and do not.
    if (!SavePrompt())
        return;
    TFileRequest request;
    request.Title = "Open a Network";
    request.Filter = InputFilter;
    request.InitialName = "*.inp";
    request.Directory = dataDir_;
    request.OfferReadOnly = true;
    const TFileAnswer answer = Dialogs().OpenFile(request);
    if (!answer.FileName.isEmpty())
        OpenProject(answer.FileName, answer.ReadOnly);
}

void TMainForm::MnuExportScenarioClick()
{
    TDataExportDialog dialog(this);
    dialog.Directory = dataDir_;
    ExportScenario(dialog);
}

void TMainForm::MnuExportNetworkClick()
{
    TFileRequest request;
    request.Title = "Save Network As";
    request.Filter = InputFilter;
    request.DefaultExt = "inp";
    request.Directory = dataDir_;
    request.InitialName = fileName_.isEmpty() ? QString("*.inp") : WithExtension(fileName_, "inp");
    QString name = Dialogs().SaveFile(request).FileName;
    if (name.isEmpty())
        return;
    if (!HasExtension(name))
        name += ".inp";
    // The rule of SaveProject again: a project opened read-only cannot be written over, here by an
    // export.
    if (readOnly_ && SameFile(name, fileName_)) {
        ShowWarning(BaseName(name) + ReadOnlySaveText);
        return;
    }
    QString error;
    // An export leaves fileName_, kind_ and ProjectModified alone: the open project is still the
    // old one and its edits still count as unsaved.
    if (!WriteNetworkFile(name, true, &error))
        ::ShowError(error);
}

void TMainForm::MnuPreferencesClick()
{
    const TPrefsResult result = ShowPreferences(this);
    if (!result.Accepted)
        return;
    if (mapForm_)
        mapForm_->RefreshMapView();
    // The browser is given the form's new font explicitly, and the views are redrawn afterwards so
    // that they use it.
    if (result.BoldFontsChanged) {
        ApplyFonts();
        if (browserForm_)
            browserForm_->setFont(font());
        RefreshViews();
    }
}

void TMainForm::MnuRecentClick(int index)
{
    // The list can be shorter than the number of recent-file commands.
    if (index >= MruList.size())
        return;
    // A copy, because OpenProject hands MruList to AddRecentFile, which may move the entries while
    // the name is still in use.
    const QString name = MruList[index];
    // Tested before SavePrompt, so the user is not asked to save for a file that cannot be opened.
    if (!QFileInfo::exists(name)) {
        ::ShowError(MissingRecentText);
        return;
    }
    if (!SavePrompt())
        return;
    OpenProject(name, !QFileInfo(name).isWritable());
}

// ------------------------------------------------------------------------
// Project, window and VMRK commands

void TMainForm::MnuSummaryClick()
{
    if (ShowProjectSummary(this))
        ProjectChanged();
    // The title may have become the page header.
    ApplyPageSetup(*printer_, PageLayout);
}

void TMainForm::MnuDefaultsClick()
{
    if (ShowDefaults(this))
        ProjectChanged();
    RefreshAutoLengthText();
    RefreshFlowUnits();
}

void TMainForm::MnuAnalysisOptionsClick()
{
    if (browserForm_)
        browserForm_->ShowOptionsGroup();
}

void TMainForm::MnuArrangeClick()
{
    mdi_->cascadeSubWindows();
    if (!mapWindow_ || !browserWindow_)
        return;
    const QSize area = mdi_->viewport()->size();
    // In an area of 1000 x 700 the browser gets a width of min(240, 500) = 240 and a height of
    // min(700, max(360, 420)) = 420, and the map the other 760 x 700. In one of 400 x 300 the
    // browser is 200 x 300: the outer min keeps the floor of 360 from exceeding the area.
    const int width = std::min(BrowserWidth, area.width() / 2);
    const int height = std::min(area.height(), std::max(360, area.height() * 3 / 5));
    browserWindow_->setGeometry(area.width() - width, 0, width, height);
    mapWindow_->setGeometry(0, 0, area.width() - width, area.height());
}

void TMainForm::MnuCloseAllClick()
{
    CloseChildWindows();
}

void TMainForm::MnuProjectColorSchemeClick()
{
    ApplyProjectColorScheme();
    if (mapForm_)
        mapForm_->RefreshMapView();
    ProjectChanged(false);
}

// ------------------------------------------------------------------------
// Analysis runs

void TMainForm::MnuProjectRunAnalysisClick()
{
    RunAnalysis(false);
}

void TMainForm::ReportedeFugas1Click()
{
    RunAnalysis(true);
}

void TMainForm::RunAnalysis(bool leakRun)
{
    // RunAnalysisCommand reports back through these callbacks. They capture this form, and the
    // host itself is a local that ends with this method.
    TRunHost host;
    host.RefreshRunIndicator = [this] {
        RefreshRunIndicator();
        // repaint() draws at once; update() would wait for the event loop, which a running
        // analysis may not reach.
        runPanel_->repaint();
    };
    host.ShowStatusReport = [this] { ShowStatusReport(); };
    host.ResetTimeControls = [this] {
        if (browserForm_)
            browserForm_->ResetTimeList();
    };
    host.FillTimeList = [this](const TResultsSummary& summary) {
        if (browserForm_)
            browserForm_->FillTimeList(summary);
    };
    host.SelectFirstWarning = [this] {
        TStatusForm* report = TStatusForm::Instance();
        if (report && KindOf(mdi_->activeSubWindow()) == TWindowKind::StatusReport)
            report->FindLine("  WARNING:");
    };
    // Keeps the viewed period if the new results still have it and otherwise takes 0: with
    // ViewPeriod 30, results of 25 periods (0 to 24) show 0, and results of 49 stay at 30. If no
    // results are open or the period cannot be set, only the classes are refreshed.
    host.RefreshViews = [this] {
        // The map shows the first period of new results.
        if (!ResultsOpen() || !ChangeResultsPeriod(ViewPeriod < Output.PeriodCount ? ViewPeriod : 0))
            RefreshResultClasses();
        if (mapForm_)
            mapForm_->RefreshMapView();
        if (TStatusForm* report = TStatusForm::Instance())
            report->RefreshStatusReport(RunFiles.Report);
        RefreshResultsViews();
    };
    RunAnalysisCommand(leakRun, host);
    UpdateCommands();
}

void TMainForm::ShowStatusReport()
{
    if (RunFiles.Report.isEmpty() || !QFileInfo::exists(RunFiles.Report))
        return;
    // There is one status report at most: an existing window is restored, even from its minimised
    // state, and activated instead of making another.
    if (TStatusForm* report = TStatusForm::Instance()) {
        for (QMdiSubWindow* w : mdi_->subWindowList())
            if (w->widget() == report) {
                w->showNormal();
                mdi_->setActiveSubWindow(w);
            }
        return;
    }
    auto* report = new TStatusForm;
    report->RefreshStatusReport(RunFiles.Report);
    QMdiSubWindow* window = AddChildWindow(report, TWindowKind::StatusReport);
    window->resize(600, 420);
    mdi_->setActiveSubWindow(window);
}

void TMainForm::ShowCalibrationReport()
{
    TCalibReportForm* report = NewCalibReport(dataDir_, nullptr);
    // Without a report no window is opened. Otherwise the form, made without a parent, passes to
    // its MDI frame.
    if (!report)
        return;
    QMdiSubWindow* window = AddChildWindow(report, TWindowKind::CalibReport);
    window->resize(560, 420);
    window->show();
    mdi_->setActiveSubWindow(window);
}

void TMainForm::CloseResults()
{
    // The results and the temporary files of the last run go.
    DetachResults();
    // Must follow the detaching, so that the results are let go before their files vanish. The map
    // and the browser are told afterwards, when there is nothing left for them to read.
    DeleteRunFiles();
    ResetTimeControls();
    OutputMapResultsChanged();
    if (browserForm_)
        browserForm_->ResetTimeList();
}

// ------------------------------------------------------------------------
// Import feedback

void TMainForm::ShowStatus(const QString& text)
{
    // A text switches the status bar to the progress panel and restarts the bar at 0; an empty
    // text brings the usual panels back.
    const bool busy = !text.isEmpty();
    if (busy) {
        progressText_->setText(text);
        progressBar_->setValue(0);
        progressUpdates_ = 0;
    }
    for (QLabel* panel : {autoLengthPanel_, flowUnitsPanel_, runPanel_, zoomPanel_, xyPanel_})
        panel->setVisible(!busy);
    progressPanel_->setVisible(busy);
    // Drawn at once, because a long reading does not return to the event loop between its
    // messages.
    if (isVisible() && updatesEnabled())
        statusBar()->repaint();
}

void TMainForm::ShowBusy(bool busy)
{
    // Calls nest. Qt keeps a stack of override cursors and busyDepth_ counts this form's entries,
    // so a surplus ShowBusy(false) does not pop a cursor set elsewhere. After true, true, false
    // the depth is 1 and the wait cursor stays.
    if (busy) {
        ++busyDepth_;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (busyDepth_ > 0) {
        --busyDepth_;
        QApplication::restoreOverrideCursor();
    }
}

void TMainForm::ShowProgress(int percent)
{
    ++progressUpdates_;
    // The bar's range is 0 to 100, and QProgressBar ignores values outside it.
    progressBar_->setValue(percent);
    if (isVisible() && updatesEnabled())
        progressBar_->repaint();
}

// The leading :: picks the free function; without it the method would call itself without end.
// ShowError works the same way.
void TMainForm::ShowWarning(const QString& text)
{
    ::ShowWarning(text);
}

void TMainForm::ShowError(const QString& text)
{
    ::ShowError(text);
}

void TMainForm::ShowErrorReport(const QString& fileName, const QStringList& errorLines)
{
    TInpErrDialog dialog(this);
    ShowInpErrReport(dialog, fileName, errorLines, true);
}

void TMainForm::RefreshViews()
{
    if (mapForm_)
        mapForm_->RefreshMapView();
    // Tested first because the category is used as an array index and is -1 while none is chosen.
    if (browserForm_ && CurrentCategory >= 0)
        browserForm_->SetCurrentObject(CurrentCategory, CurrentIndex[CurrentCategory]);
}

// ------------------------------------------------------------------------
// Shut-down and drops

void TMainForm::closeEvent(QCloseEvent* event)
{
    // The engine cannot be left in the middle of a run.
    if (RunInProgress()) {
        event->ignore();
        return;
    }
    // Cancelling and a failed save both end here, and ignore() keeps the window open with the
    // project untouched.
    if (!SavePrompt()) {
        event->ignore();
        return;
    }
    // From here on nothing stops the close. The windows go first, then the results they show, then
    // the settings are written, and the model goes last.
    CloseChildWindows();
    CloseResults();
    WriteShutdownSettings();
    ResetProjectModel();
    event->accept();
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    const auto urls = event->mimeData()->urls();
    // Only a single local file is accepted, so several files or a web address are refused while
    // still being dragged. Whether the file exists is tested at the drop.
    if (urls.size() == 1 && urls.first().isLocalFile()
        && IsOpenableDrop(urls.first().toLocalFile()))
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event)
{
    const auto urls = event->mimeData()->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return;
    const QString name = urls.first().toLocalFile();
    if (!IsOpenableDrop(name) || !QFileInfo::exists(name))
        return;
    event->acceptProposedAction();
    // If the user cancels, the current project stays open. As with the recent files, a file that
    // cannot be written is opened read-only.
    if (SavePrompt())
        OpenProject(name, !QFileInfo(name).isWritable());
}
