// The finished main window: every command of the menus reaches its window or
// dialog, the enabling rules as the real windows feed them, the one
// "Options" dispatch, arranging and closing the result windows, help for
// every numbered context, shut-down and the calibration screenshots.
#include "Dcalib1.h"
#include "Fbrowser.h"
#include "Fcalib.h"
#include "Fenergy.h"
#include "Dgraph.h"
#include "Dquery.h"
#include "Fgraph.h"
#include "Fmap.h"
#include "Fsimul.h"
#include "Ftable.h"
#include "Utable.h"
#include "Ucmdline.h"
#include "Ucommands.h"
#include "Ugraphcommands.h"
#include "Uhelp.h"
#include "Umapcanvas.h"
#include "Uoutput.h"
#include "Uwindowoptions.h"
#include "main_test_support.h"

#include <QDesktopServices>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QToolBar>

#include <functional>
#include <set>

namespace {

// Measured pressures at two junctions of the town example; J2 is read
// twice in separate groups.
const char* const TownPressures =
    "; hydrant readings (psi)\n"
    "J2   0:00   62.0\n"
    "     6:00   60.5\n"
    "J7   0:00   30\n"
    "J2   3:00   61\n";

// The bytes go out as given, with no line ending translation, and an existing file of that name is
// replaced. QVERIFY returns from this function alone when the file cannot be opened: the failure
// is recorded, but the calling test carries on with its next statement.
void WriteText(const QString& name, const QByteArray& text)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// A run dialog action that runs the analysis and presses "OK".
std::function<int(QObject*)> RunAndConfirm()
{
    // The script calls this in place of the user while the dialog runs. The number returned stands
    // for the dialog's result, so the form's own result() is passed on after the click on "OK".
    return [](QObject* d) -> int {
        auto* form = qobject_cast<TSimulationForm*>(d);
        // A dialog of another type is turned down with 0, the value of QDialog::Rejected.
        if (!form)
            return 0;
        form->show();
        // The analysis gets qWaitFor's default time, five seconds. If it has not finished by then,
        // "OK" is not pressed and -1 is returned.
        if (!QTest::qWaitFor([form] { return form->HasRun(); }))
            return -1;
        QTest::mouseClick(form->OKbtn(), Qt::LeftButton);
        return form->result();
    };
}

// Every caption a command brought up: the dialogs it ran (rejected), the
// file choosers it asked, the messages it showed, and the windows it
// opened or brought forward.
struct TSeenWindows {
    TMainFixture& F;
    // What was there before the command, top level windows and MDI frames alike. The pointers are
    // compared and not followed, so a window that has been deleted since does no harm here.
    QSet<QWidget*> Before;
    QStringList Captions;

    // Create it when the main window has been started and the test's setup is done, straight
    // before the command: what is open now counts as old, and f.Form is dereferenced here.
    explicit TSeenWindows(TMainFixture& f) : F(f)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                Before.insert(w);
        for (QMdiSubWindow* w : f.Form->MdiArea()->subWindowList())
            Before.insert(w);
        // Four entries leave room for a command that runs several dialogs in a row. They capture
        // this object, so the command has to be executed while it is still alive.
        for (int i = 0; i < 4; ++i)
            f.Script.DialogActions.push_back([this](QObject* d) {
                if (auto* w = qobject_cast<QWidget*>(d))
                    Captions << w->windowTitle();
                // Answers as "Cancel" would (QDialog::Rejected), so that the command ends without
                // going through with its work.
                return 0;
            });
    }

    // Gathers the traces of a command from its several possible outlets into one list, so that a
    // table row needs just a caption and not the kind of window it belongs to. Dialogs that have
    // closed again are known from Captions; windows still open are found by comparing with Before.
    QStringList Collect()
    {
        // Lets pending show and activation events through first; the lists below read the state
        // they leave.
        QApplication::processEvents();
        QStringList all = Captions + F.Script.FileTitles;
        for (const auto& m : F.Script.Messages)
            all << m.Text;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !Before.contains(w))
                all << w->windowTitle();
        for (QMdiSubWindow* w : F.Form->MdiArea()->subWindowList())
            if (!Before.contains(w))
                all << w->windowTitle();
        // A window that was open already and merely came forward is in Before and would be missed.
        // The prefix keeps such a hit apart from a newly opened window of the same title.
        if (QMdiSubWindow* active = F.Form->MdiArea()->activeSubWindow())
            all << "active: " + active->windowTitle();
        return all;
    }
};

// The MDI area works with frames while the forms are their inner widgets, so activating or
// measuring a form goes through this lookup. It gives nullptr for a widget that has no frame;
// handed to setActiveSubWindow, that would leave no window active.
QMdiSubWindow* FrameOf(TMainForm& form, QWidget* child)
{
    for (QMdiSubWindow* w : form.MdiArea()->subWindowList())
        if (w->widget() == child)
            return w;
    return nullptr;
}

// Opens the town example in the fixture's folder, with its pressures
// registered as calibration data.
TMainForm& StartTown(TMainFixture& f, bool run)
{
    // CopyExample runs before Start, as its argument, so the project opened is a writable copy in
    // the fixture's folder and the example itself stays untouched.
    TMainForm& form = f.Start(f.CopyExample("town.inp"));
    WriteText(f.Path("town-pressure.dat"), TownPressures);
    // The path has to be entered before the scan, which works from the registered files. The array
    // is global and outlives the fixture; cleanup() empties it after the test.
    CalibNodeFiles[2].CalibPath = f.Path("town-pressure.dat");
    ScanAllCalibLocations(f.Dir.path());
    if (run) {
        // The answer is queued before the command, because the run dialog is opened and finished
        // inside Execute.
        f.Script.DialogActions.push_back(RunAndConfirm());
        form.Execute(TCommand::RunAnalysis);
    }
    return form;
}

// Opens a calibration report and makes it the active window, which the "Options" commands go by.
// The frame is closed and deleted by Close All and at shut-down, so a test that looks at the
// report after either one holds it in a QPointer.
TCalibReportForm* OpenCalibReport(TMainForm& form)
{
    auto* report = new TCalibReportForm(QFileInfo(form.FileName()).absolutePath());
    report->SetCalibVariable(1, 6);
    QMdiSubWindow* window = form.AddChildWindow(report, TWindowKind::CalibReport);
    form.MdiArea()->setActiveSubWindow(window);
    return report;
}

// Opens a time series graph of junction J2, one of the two that have measured pressures. The
// result is nullptr if no window was opened or if it is of another class.
TGraphForm* OpenSeriesGraph(TMainForm& form)
{
    TGraphRequest request;
    request.GraphKind = gkTimeSeries;
    request.ObjectKind = GRAPH_NODES;
    request.Variable = 3;
    request.Items = {"J2"};
    return qobject_cast<TGraphForm*>(OpenGraphWindow(form, request));
}

TTableForm* OpenNodeTable(TMainForm& form)
{
    TTableOptions options;
    options.TableKind = tkNodes;
    // The default columns depend on whether results exist, so call this helper after the run when
    // the test needs one. The options must be complete before the form is built from them.
    DefaultTableColumns(options, ResultsAvailable);
    auto* table = new TTableForm(options);
    QMdiSubWindow* window = form.AddChildWindow(table, TWindowKind::Table);
    form.MdiArea()->setActiveSubWindow(window);
    return table;
}

// Puts the global calibration entries for nodes and links back to their empty state. It serves
// both as clean-up after a test and as the setup of the row that wants no data registered.
void ClearCalibration()
{
    for (TCalibData& d : CalibNodeFiles)
        d = TCalibData();
    for (TCalibData& d : CalibLinkFiles)
        d = TCalibData();
}

} // namespace

using TSetup = std::function<void(TMainFixture&, TMainForm&)>;
// Lets a std::function travel through a test table: addColumn and QFETCH need the type known to
// Qt's meta type system. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(TSetup)

class TMainWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test and every row of a table. The directory carries its closing slash.
    void init() { TempDir = QDir::tempPath() + "/"; }
    // Runs after every test and row, also when a QVERIFY has left the test early. The test's local
    // fixture has been destroyed by then, so no main window is using these globals while they are
    // reset.
    void cleanup()
    {
        ClearCalibration();
        ResultsAvailable = ResultsStale = false;
    }

    // Qt Test runs the private slots in the order they stand here and pairs a test with its table
    // by the "_data" ending. A helper declared among them would be run as a test.
    void everyCommandReachesItsWindow_data();
    void everyCommandReachesItsWindow();
    void enablingFollowsTheRealWindows();
    void optionsOpenTheActiveWindowsOwn_data();
    void optionsOpenTheActiveWindowsOwn();
    void arrangeAndCloseAllWithResultWindows();
    void helpHasAPlaceForEveryContext();
    void unknownHelpContextIsNamed();
    void shutDownWritesTheSettingsAndLeavesNoFiles();
    void failedSettingsWriteNamesTheFileAndStillCloses();
    void changedReadOnlyProjectIsAskedAboutAtShutDown();
    void hiddenToolBarStaysHiddenAfterRestart();
    void windowMenuListsTheOpenWindows();
    void graphSelectionIsBroughtForward();
    void editorReceivesTheCalibrationFileWhole();
    void calibrationCommandLine_data();
    void calibrationCommandLine();
    void calibrationScreenshots_data();
    void calibrationScreenshots();
};

// Each row names a command, whether the analysis is run first, what to prepare, and one text that
// must turn up afterwards: a window title, a file chooser's title or a message.
void TMainWindowTest::everyCommandReachesItsWindow_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("run");
    QTest::addColumn<TSetup>("setup");
    QTest::addColumn<QString>("caption");
    using C = TCommand;
    // An empty function and not a null one: the test calls setup without asking, and calling a
    // null std::function throws.
    const TSetup none = [](TMainFixture&, TMainForm&) {};
    const TSetup mapActive = [](TMainFixture&, TMainForm& form) {
        form.MdiArea()->setActiveSubWindow(FrameOf(form, form.MapForm()));
    };
    // The command is stored as an int, which the table can hold without a declaration of its own;
    // the test casts it back.
    auto row = [](const char* name, C c, bool run, TSetup setup, const char* caption) {
        QTest::newRow(name) << int(c) << run << setup << QString::fromUtf8(caption);
    };
    row("open", C::FileOpen, false, none, "Open a Project");
    // The project was opened from town.inp, and saving it asks for a project name. That is why
    // this row expects the same chooser as "save as".
    row("save of an input file", C::FileSave, false, none, "Save Project As");
    row("save as", C::FileSaveAs, false, none, "Save Project As");
    row("import map", C::ImportMap, false, none, "Open a Map");
    row("import scenario", C::ImportScenario, false, none, "Open a Scenario");
    row("import network", C::ImportNetwork, false, none, "Open a Network");
    row("export map", C::ExportMap, false, none, "Map Export");
    row("export scenario", C::ExportScenario, false, none, "Export Scenario");
    row("export network", C::ExportNetwork, false, none, "Save Network As");
    row("page setup", C::PageSetup, false, none, "Page Setup");
    row("preferences", C::Preferences, false, none, "Preferences");
    row("copy the map", C::CopyTo, false, mapActive, "Copy Network Map");
    row("dimensions", C::Dimensions, false, none, "Map Dimensions");
    row("backdrop load", C::BackdropLoad, false, none, "Open a Backdrop Map");
    row("find", C::Find, false, none, "Map Finder");
    row("query", C::Query, false, none, "Query");
    row("overview map", C::OverviewMap, false, none, "Overview Map");
    row("map options", C::MapOptions, false, none, "Map Options");
    row("options tool over the map", C::ToolOptions, false, mapActive, "Map Options");
    row("summary", C::Summary, false, none, "Project Summary");
    row("defaults", C::Defaults, false, none, "Defaults");
    row("calibration data", C::CalibrationData, false, none, "Calibration Data");
    // No RunAndConfirm is queued for this row, so the run dialog is recorded and rejected without
    // an analysis.
    row("run", C::RunAnalysis, false, none, "Run Status");
    row("status", C::ReportStatus, true, none, "Status Report");
    row("energy", C::ReportEnergy, true, none, "Energy Report");
    row("calibration", C::ReportCalibration, true, none, "Calibration Report Options");
    // StartTown has registered the pressures by the time setup runs, so they are taken away again
    // here. The results are still needed: without them the command would be disabled and no
    // message would come.
    row("calibration without files", C::ReportCalibration, true,
        [](TMainFixture&, TMainForm&) { ClearCalibration(); },
        "No calibration data has been registered for this project.");
    row("full report", C::ReportFull, true, none, "Save Full Report As");
    row("graph", C::ReportGraph, true, none, "Graph Selection");
    row("table", C::ReportTable, true, none, "Table Selection");
    row("options of a calibration report", C::ReportOptions, true,
        [](TMainFixture&, TMainForm& form) { OpenCalibReport(form); }, "Calibration Report Options");
    row("options of a graph", C::ReportOptions, true,
        [](TMainFixture&, TMainForm& form) { OpenSeriesGraph(form); }, "Graph Options");
    // The QVERIFY inside ends this lambda when no window opens; the test itself goes on and then
    // fails on the command or the caption.
    row("options of a contour plot", C::ReportOptions, true,
        [](TMainFixture&, TMainForm& form) {
            TGraphRequest request;
            request.GraphKind = gkContour;
            request.ObjectKind = GRAPH_PROFILE_NODES;
            request.Variable = 3;
            QVERIFY(OpenGraphWindow(form, request));
        },
        "Contour Plot Options");
    row("options of a table", C::ReportOptions, true,
        [](TMainFixture&, TMainForm& form) { OpenNodeTable(form); }, "Table Options");
    // The leading blank belongs to the title. Captions are compared as whole strings, so the row
    // would fail without it.
    row("reaction", C::ReportReaction, true, none, " Reaction Report");
    // Group editing is enabled once the map has a region, and SelectAll supplies one.
    row("group edit of a region", C::GroupEdit, false,
        [](TMainFixture&, TMainForm& form) { form.MapForm()->SelectAll(); }, "Group Edit");
    row("node legend editor", C::LegendModifyNode, true,
        [](TMainFixture&, TMainForm& form) { form.BrowserForm()->NodeViewChange(3); }, "Legend Editor");
    // Preview and print act on the active window, so the map is brought forward first.
    row("preview of the map", C::PrintPreview, false, mapActive, "Preview");
    row("print of the map", C::Print, false, mapActive, "Print to File");
    row("analysis options", C::AnalysisOptions, false, none, "Hydraulics Options");
    row("help topics", C::HelpTopics, false, none, "AQUORA 2 Help - Help Topics");
    row("units", C::HelpUnits, false, none, "AQUORA 2 Help - Units of Measurement (US)");
    row("what's new", C::HelpWhatsNew, false, none, "AQUORA 2 Help - What's New");
    row("tutorial", C::HelpTutorial, false, none, "AQUORA 2 Help - Tutorial");
    row("about", C::HelpAbout, false, none, "About AQUORA 2");
    row("leak report", C::LeakReport, false, none, "Calculando % de fugas");
}

void TMainWindowTest::everyCommandReachesItsWindow()
{
    QFETCH(int, command);
    QFETCH(bool, run);
    QFETCH(TSetup, setup);
    QFETCH(QString, caption);
    TMainFixture f;
    TMainForm& form = StartTown(f, run);
    setup(f, form);
    // Titles and messages left from starting up and from setup are dropped, and the snapshot is
    // taken last. Otherwise a caption produced by the preparation could pass for the command's
    // own.
    f.Script.FileTitles.clear();
    f.Script.Messages.clear();
    TSeenWindows seen(f);
    // Execute returns false for a disabled command, which tells a wrong enabling rule apart from a
    // command that opened the wrong window.
    QVERIFY2(form.Execute(static_cast<TCommand>(command)), "the command is not enabled");
    const QStringList captions = seen.Collect();
    // The comparison is with whole entries: "Preview" is not satisfied by a longer title that
    // contains it.
    QVERIFY2(captions.contains(caption) || captions.contains("active: " + caption),
             qPrintable(captions.join(" | ")));
}

// One long session in which each stage builds on the state left by the one before: no results,
// current results, stale results, then the active window, a query, a region and a backdrop. Stages
// cannot be moved around freely.
void TMainWindowTest::enablingFollowsTheRealWindows()
{
    using C = TCommand;
    TMainFixture f;
    TMainForm& form = StartTown(f, false);
    // The actions are brought up to date before the state is read, so a check does not depend on
    // whether the last step has refreshed them.
    auto enabled = [&form](C c) {
        form.UpdateCommands();
        return form.Action(c)->isEnabled();
    };
    // No results: the result commands are off.
    for (C c : {C::ReportStatus, C::ReportEnergy, C::ReportCalibration, C::ReportFull,
                C::LegendTime, C::ReportReaction})
        QVERIFY2(!enabled(c), CommandInfo(c).Caption);

    // Current results; the town runs chlorine.
    f.Script.DialogActions.push_back(RunAndConfirm());
    QVERIFY(form.Execute(C::RunAnalysis));
    for (C c : {C::ReportStatus, C::ReportEnergy, C::ReportCalibration, C::ReportFull,
                C::LegendTime, C::ReportReaction})
        QVERIFY2(enabled(c), CommandInfo(c).Caption);

    // An edit makes them stale: no full report, the rest stays.
    form.ProjectChanged();
    // Stale results still count as results: the calibration report stays available, while the full
    // report is switched off.
    QCOMPARE(form.CommandState().ResultsStale, true);
    QVERIFY(!enabled(C::ReportFull));
    QVERIFY(enabled(C::ReportCalibration));

    // The active window decides Options, the tool, Print and Copy.
    struct TRow {
        // Shown with the failure, since the same four checks serve all the rows.
        const char* Name;
        std::function<void()> Activate;
        bool Options, Tool, Copy, Print;
    };
    // Options and Tool differ for the map alone: the tool button opens the map's options, while
    // the report options command has nothing to act on there. For the other windows the two go
    // together.
    const TRow rows[] = {
        {"map", [&] { form.MdiArea()->setActiveSubWindow(FrameOf(form, form.MapForm())); }, false, true, true, true},
        // The browser prints its current item (the first junction).
        {"browser", [&] { form.MdiArea()->setActiveSubWindow(FrameOf(form, form.BrowserForm())); }, false, false, false, true},
        {"calibration report", [&] { OpenCalibReport(form); }, true, true, true, true},
        {"graph", [&] { OpenSeriesGraph(form); }, true, true, true, true},
        {"table", [&] { OpenNodeTable(form); }, true, true, true, true},
        {"status report", [&] { form.ShowStatusReport(); }, false, false, true, true},
        {"energy report", [&] { QVERIFY(form.Execute(C::ReportEnergy)); }, false, false, true, true},
    };
    // The windows stay open from row to row. Map and browser plus the five opened here make the
    // seven that the Close All check further down counts on.
    for (const TRow& r : rows) {
        r.Activate();
        // Activation must have taken effect before the commands are asked about, because the rules
        // go by the active window.
        QApplication::processEvents();
        QVERIFY2(enabled(C::ReportOptions) == r.Options, r.Name);
        QVERIFY2(enabled(C::ToolOptions) == r.Tool, r.Name);
        QVERIFY2(enabled(C::CopyTo) == r.Copy, r.Name);
        QVERIFY2(enabled(C::Print) == r.Print, r.Name);
    }
    // The browser on a category without objects (the town has no labels)
    // has nothing to print.
    form.MdiArea()->setActiveSubWindow(FrameOf(form, form.BrowserForm()));
    // The index -1 means that no object is selected. Going back to junction 0 afterwards shows
    // that the same two commands return with an item.
    form.BrowserForm()->SetCurrentObject(ocLabel, -1);
    QVERIFY(!form.CommandState().BrowserHasItem);
    QVERIFY(!enabled(C::Print));
    QVERIFY(!enabled(C::ToolDelete));
    form.BrowserForm()->SetCurrentObject(ocJunction, 0);
    QVERIFY(enabled(C::Print) && enabled(C::ToolDelete));

    // A query in force takes the node legend's commands away.
    form.BrowserForm()->NodeViewChange(3);
    // Checked as enabled first, so that the later "off" is known to come from the query and not
    // from a missing node view.
    QVERIFY(enabled(C::LegendModifyNode));
    QVERIFY(form.Execute(C::Query));
    QueryForm()->ValueBox()->setText("40");
    QueryForm()->BtnSubmitClick();
    QVERIFY(form.CommandState().QueryActive);
    QVERIFY(!enabled(C::LegendModifyNode) && !enabled(C::LegendNode));

    // Seven windows open: Close All is on.
    QVERIFY(form.CommandState().ChildCount > 2);
    QVERIFY(enabled(C::WindowCloseAll));

    // A region on the map allows group edit; a backdrop its commands.
    QVERIFY(!enabled(C::GroupEdit));
    // The command was found disabled just before, with the same map and no region, so the
    // selection alone accounts for the change.
    form.MapForm()->SelectAll();
    QVERIFY(form.CommandState().MapHasRegion);
    QVERIFY(enabled(C::GroupEdit));
    QVERIFY(!enabled(C::BackdropUnload));
    // The backdrop is a small picture drawn on the spot, 40 by 30 pixels in white, so the test
    // depends on no image file of the examples.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QVERIFY(picture.save(f.Path("backdrop.png")));
    // Queued before the command, since the file chooser is answered while Execute runs.
    f.Script.FileAnswers.push_back(f.Answer(f.Path("backdrop.png")));
    QVERIFY(form.Execute(C::BackdropLoad));
    QVERIFY(enabled(C::BackdropUnload) && enabled(C::BackdropAlign));
    // With a backdrop showing, the command offers the opposite action, so its text has become
    // "Hide".
    QCOMPARE(form.Action(C::BackdropShow)->text(), QString("&Hide"));
}

// The menu command and the tool button are two ways to the same dialog. The map has a row for the
// tool alone, as the menu command is disabled while the map is active.
void TMainWindowTest::optionsOpenTheActiveWindowsOwn_data()
{
    QTest::addColumn<TSetup>("open");
    QTest::addColumn<bool>("tool");
    QTest::addColumn<QString>("dialog");
    const TSetup calib = [](TMainFixture&, TMainForm& form) { OpenCalibReport(form); };
    const TSetup graph = [](TMainFixture&, TMainForm& form) { OpenSeriesGraph(form); };
    const TSetup table = [](TMainFixture&, TMainForm& form) { OpenNodeTable(form); };
    const TSetup map = [](TMainFixture&, TMainForm& form) {
        form.MdiArea()->setActiveSubWindow(FrameOf(form, form.MapForm()));
    };
    QTest::newRow("calibration report, menu") << calib << false << "Calibration Report Options";
    QTest::newRow("calibration report, tool") << calib << true << "Calibration Report Options";
    QTest::newRow("graph, tool") << graph << true << "Graph Options";
    QTest::newRow("table, menu") << table << false << "Table Options";
    QTest::newRow("map, tool") << map << true << "Map Options";
}

void TMainWindowTest::optionsOpenTheActiveWindowsOwn()
{
    QFETCH(TSetup, open);
    QFETCH(bool, tool);
    QFETCH(QString, dialog);
    TMainFixture f;
    TMainForm& form = StartTown(f, true);
    open(f, form);
    QStringList titles;
    f.Script.DialogActions.push_back([&titles](QObject* d) {
        titles << qobject_cast<QWidget*>(d)->windowTitle();
        return 0;
    });
    QVERIFY(form.Execute(tool ? TCommand::ToolOptions : TCommand::ReportOptions));
    // The whole list is compared, so a command that brings up no dialog fails here just as one
    // that brings up the wrong one.
    QCOMPARE(titles, QStringList{dialog});
}

void TMainWindowTest::arrangeAndCloseAllWithResultWindows()
{
    TMainFixture f;
    TMainForm& form = StartTown(f, true);
    QPointer<TCalibReportForm> report = OpenCalibReport(form);
    QPointer<QWidget> graph = OpenSeriesGraph(form);
    form.ShowStatusReport();
    // Map and browser, which are there from the start, plus the report, the graph and the status
    // report.
    QCOMPARE(form.MdiArea()->subWindowList().size(), 5);
    QVERIFY(form.Execute(TCommand::WindowArrange));
    const QSize area = form.MdiArea()->viewport()->size();
    QMdiSubWindow* map = FrameOf(form, form.MapForm());
    QMdiSubWindow* browser = FrameOf(form, form.BrowserForm());
    // The browser keeps its width at the right edge and the map takes the rest. In a viewport 1000
    // wide with a browser of 250, the browser starts at x = 750 and the map is 750 wide.
    QCOMPARE(browser->geometry().topLeft(), QPoint(area.width() - browser->width(), 0));
    QCOMPARE(map->geometry(), QRect(0, 0, area.width() - browser->width(), area.height()));
    // The result windows are cascaded: each one below and right of the one
    // before, all inside the frame.
    QList<QRect> cascaded;
    for (QMdiSubWindow* w : form.MdiArea()->subWindowList())
        if (w != map && w != browser)
            cascaded << w->geometry();
    QCOMPARE(cascaded.size(), 3);
    // A set drops duplicates, so three entries from three windows mean that no two share a left
    // edge. Of each window just the top left corner has to lie within the viewport; its size is
    // not checked.
    std::set<int> lefts;
    for (const QRect& r : cascaded) {
        QVERIFY(QRect(QPoint(0, 0), area).contains(r.topLeft()));
        lefts.insert(r.left());
    }
    QCOMPARE(int(lefts.size()), 3);

    QVERIFY(form.Execute(TCommand::WindowCloseAll));
    // Closed windows are deleted through deleteLater, and processEvents does not carry out such
    // deletions. Without this call the QPointers below would still be set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    QVERIFY(report.isNull() && graph.isNull());
    QCOMPARE(form.MdiArea()->subWindowList().size(), 2);
    // Read without UpdateCommands, unlike in the enabling test: closing the windows must have
    // refreshed the action by itself.
    QVERIFY(!form.Action(TCommand::WindowCloseAll)->isEnabled());
}

void TMainWindowTest::helpHasAPlaceForEveryContext()
{
    // Every numbered context the windows ask for, and the dialog's own.
    const int contexts[] = {164, 165, 178, 191, 193, 194, 195, 196, 197, 198, 199, 205,
                            216, 231, 233, 234, 245, 268, 280, 282, 288, 306, 307,
                            TCalibDataForm::HELP_CONTEXT, TCalibReportForm::HELP_CONTEXT};
    THelpWindow window(THelpTopic::Contents);
    // Follows a context number the whole way: to a topic and an anchor, from the topic to its page
    // in the resources, and to the named anchor in that page's text. A number added to the table
    // without its anchor in the page fails with both in the message.
    for (int context : contexts) {
        THelpTopic topic;
        QString anchor;
        QVERIFY2(HelpContextTopic(context, topic, &anchor), qPrintable(QString::number(context)));
        QFile page(":/help/" + QString(HelpTopicInfo(topic).Page));
        QVERIFY(page.open(QIODevice::ReadOnly));
        QVERIFY2(page.readAll().contains(("name=\"" + anchor + "\"").toUtf8()),
                 qPrintable(QString("%1: no anchor %2").arg(context).arg(anchor)));
    }
    ShowHelpContext(306, nullptr);
    QVERIFY(HelpWindow());
    QCOMPARE(HelpWindow()->windowTitle(), QString("AQUORA 2 Help - Windows and Dialogs"));
    QVERIFY(HelpWindow()->Browser()->toPlainText().contains("Calibrate Against"));
    QVERIFY(HelpWindow()->Notice().isEmpty());
    // The help window is not part of a fixture, so the test removes it itself.
    delete HelpWindow();
}

void TMainWindowTest::unknownHelpContextIsNamed()
{
    // Starts from a topic other than Contents, so that the comparison below proves the function
    // has set it although it returned false.
    THelpTopic topic = THelpTopic::Windows;
    QVERIFY(!HelpContextTopic(999, topic));
    QCOMPARE(int(topic), int(THelpTopic::Contents));
    ShowHelpContext(999, nullptr);
    QVERIFY(HelpWindow()->Notice().contains("999"));
    QCOMPARE(int(HelpWindow()->Topic()), int(THelpTopic::Contents));
    // A known topic afterwards drops the line.
    ShowHelpContext(178, nullptr);
    QVERIFY(HelpWindow()->Notice().isEmpty());
    delete HelpWindow();
}

void TMainWindowTest::shutDownWritesTheSettingsAndLeavesNoFiles()
{
    TMainFixture f;
    TMainForm& form = StartTown(f, true);
    // The names are copied while the program is running, because the files are looked for after it
    // has shut down.
    const QString report = RunFiles.Report;
    const QString results = RunFiles.Results;
    QVERIFY(QFileInfo::exists(report));
    QPointer<TCalibReportForm> calib = OpenCalibReport(form);
    QPointer<QWidget> graph = OpenSeriesGraph(form);
    // The project is elsewhere than the current directory.
    QDir::setCurrent(QDir::tempPath());
    QVERIFY(form.close());
    // The child windows are deleted by deferred events, which have to be delivered before the
    // pointers are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(calib.isNull() && graph.isNull());
    QVERIFY(!QFileInfo::exists(report));
    QVERIFY(!QFileInfo::exists(results));

    const TIniFile ini(f.Path("aquora2.ini"));
    const QStringList sections = ini.Sections();
    for (const char* s : {"Graph", "Toolbars", "MRU", "Directories"})
        QVERIFY2(sections.contains(s), s);
    // The temporary folder may be reached through a symbolic link and the file may hold native
    // separators, so both sides are brought to one form first.
    QCOMPARE(QDir::fromNativeSeparators(ini.ReadString("Directories", "DataDir", "")),
             QDir(f.Dir.path()).canonicalPath());
    QFile file(f.Path("aquora2.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(file.readAll()).contains(f.Path("town.inp")));
    // Nothing but the settings, the example and its calibration data.
    QStringList left = QDir(f.Dir.path()).entryList(QDir::Files);
    // Sorted by character code, so that the comparison does not depend on the order in which the
    // folder is listed: "town-pressure.dat" comes before "town.inp" because "-" precedes ".".
    left.sort();
    QCOMPARE(left, (QStringList{"aquora2.ini", "town-pressure.dat", "town.inp"}));
}

void TMainWindowTest::failedSettingsWriteNamesTheFileAndStillCloses()
{
    TMainFixture f;
    // The settings file's folder is a file: it cannot be written.
    WriteText(f.Path("blocker"), "x");
    // "blocker" is an ordinary file, so no file can be created beneath it, whatever rights the
    // user running the test has.
    const QString settings = f.Path("blocker/aquora2.ini");
    // Replaces the name the fixture has set, and must come before Start, so that the main window
    // works with it from the beginning. The fixture's destructor resets it in either case.
    SetSettingsFileName(settings);
    TMainForm& form = f.Start();
    QPointer<TCalibReportForm> report = OpenCalibReport(form);
    // The failed write must not hold the window open: close() has to report success, and the error
    // appears among the messages.
    QVERIFY(form.close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(report.isNull());
    QVERIFY(!f.Script.Messages.empty());
    QCOMPARE(f.Script.Messages.back().Kind, TMsgKind::Error);
    QVERIFY2(f.Script.Messages.back().Text.contains(settings), qPrintable(f.Script.Messages.back().Text));
}

void TMainWindowTest::changedReadOnlyProjectIsAskedAboutAtShutDown()
{
    TMainFixture f;
    TMainForm& form = f.Start();
    // Opened with the open dialog's read-only box ticked.
    f.Script.FileAnswers.push_back(f.Answer(f.CopyExample("town.inp"), true));
    QVERIFY(form.Execute(TCommand::FileOpen));
    QVERIFY(form.ReadOnly());
    // Read-only concerns the file and not the project in memory, so a change to it still leads to
    // the question at closing.
    form.ProjectChanged();
    // Cancel keeps the program open; No closes it without a save.
    f.Script.MessageAnswers = {mbCancel};
    // close() returns false when the window refuses, so the same form can be closed again with
    // another answer.
    QVERIFY(!form.close());
    QCOMPARE(f.Script.LastText(), QString("Save changes made to current project?"));
    f.Script.MessageAnswers = {mbNo};
    QVERIFY(form.close());
    // One question for each attempt to close, and no further message such as an error from a save.
    QCOMPARE(f.Script.Messages.size(), std::size_t(2));
}

void TMainWindowTest::hiddenToolBarStaysHiddenAfterRestart()
{
    TMainFixture f;
    TMainForm& form = f.Start();
    QVERIFY(form.Execute(TCommand::ToolbarStandard));
    // isHidden() tells whether the tool bar itself was hidden. isVisible() would also be false
    // whenever the main window is not showing.
    QVERIFY(form.StandardToolBar()->isHidden());
    QVERIFY(form.close());
    QVERIFY(TIniFile(f.Path("aquora2.ini")).HasKey("Toolbars", "State"));
    // Start puts a new main window into the fixture, which destroys the previous one. From here on
    // "form" refers to a deleted object; the state has passed through the settings file, written
    // when the first window closed.
    TMainForm& next = f.Start();
    QVERIFY(next.StandardToolBar()->isHidden());
    QVERIFY(!next.MapToolBar()->isHidden());
    QVERIFY(!next.Action(TCommand::ToolbarStandard)->isChecked());
    // Shown again, it is shown at the next start too.
    QVERIFY(next.Execute(TCommand::ToolbarStandard));
    QVERIFY(next.close());
    // "next" is destroyed by this call in the same way, so it must not be used afterwards.
    QVERIFY(!f.Start().StandardToolBar()->isHidden());
}

void TMainWindowTest::windowMenuListsTheOpenWindows()
{
    TMainFixture f;
    TMainForm& form = StartTown(f, true);
    QMenu* menu = nullptr;
    // The menu is looked up by its text, ampersand included.
    for (QAction* a : form.menuBar()->actions())
        if (a->text() == "&Window")
            menu = a->menu();
    QVERIFY(menu);
    QMdiSubWindow* map = FrameOf(form, form.MapForm());
    // Minimized now, so that choosing it from the menu later has to restore it as well as activate
    // it.
    map->showMinimized();
    OpenCalibReport(form);
    // The window entries are filled in when the menu is about to open. Sending the signal by hand
    // does this without popping the menu up, which would wait for a user. Separators are left out,
    // and the checked entry, the active window, gets a "* " in front.
    auto listed = [menu] {
        emit menu->aboutToShow();
        QStringList items;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                items << (a->isChecked() ? "* " : "") + a->text();
        return items;
    };
    QCOMPARE(listed(), (QStringList{"&Arrange", "&Close All", "&1 Network Map", "&2 Browser",
                                    "* &3 Calibration Report - Pressure"}));
    // Opening it again lists them once; choosing one brings it back.
    QCOMPARE(listed().size(), 5);
    for (QAction* a : menu->actions())
        if (a->text() == "&1 Network Map")
            a->trigger();
    QVERIFY(!map->isMinimized());
    QCOMPARE(form.MdiArea()->activeSubWindow(), map);
    // Entry 2 is the first window after the two fixed commands. value() gives an empty string when
    // the list is too short, so the check fails instead of stopping the program.
    QCOMPARE(listed().value(2), QString("* &1 Network Map"));
    // A closed window leaves the list.
    QVERIFY(form.Execute(TCommand::WindowCloseAll));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The two commands, the map and the browser; the report was the fifth entry.
    QCOMPARE(listed().size(), 4);
}

void TMainWindowTest::graphSelectionIsBroughtForward()
{
    TMainFixture f;
    TMainForm& form = StartTown(f, true);
    QVERIFY(form.Execute(TCommand::ReportGraph));
    QPointer<TGraphSelectForm> first = TGraphSelectForm::Instance();
    QVERIFY(first && first->isVisible());
    first->hide();
    // The tool opens no second one: the open one comes back.
    QVERIFY(form.Execute(TCommand::ReportGraph));
    QCOMPARE(TGraphSelectForm::Instance(), first.data());
    QVERIFY(first->isVisible());
    // Counts hidden forms too, so a second one that was created and not shown would be found as
    // well.
    int open = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TGraphSelectForm*>(w))
            ++open;
    QCOMPARE(open, 1);
    // Deleted here, before the fixture takes down the main window.
    delete first;
}

// Records the file URLs the desktop is asked to open.
class TUrlRecorder : public QObject {
    Q_OBJECT
public:
    // What was asked for, in order. Collecting it here keeps the desktop from starting a real
    // editor during the test.
    QList<QUrl> Urls;
public slots:
    // QDesktopServices calls this by its name, given as a string, so it has to remain a slot with
    // one QUrl parameter; renaming it breaks the test without a compile error.
    void Open(const QUrl& url) { Urls << url; }
};

void TMainWindowTest::editorReceivesTheCalibrationFileWhole()
{
    // A name with blanks and a shell's separators is one file, not a
    // command line.
    QTemporaryDir dir;
    const QString name = dir.filePath("field data; touch injected & echo.dat");
    WriteText(name, TownPressures);
    TUrlRecorder recorder;
    QDesktopServices::setUrlHandler("file", &recorder, "Open");
    std::array<QString, 7> names;
    // The position in this array is the row of the grid: the cell chosen below is in row 2.
    names[2] = name;
    TCalibDataForm form(names);
    form.show();
    QTableWidget* grid = form.Grid();
    grid->setCurrentCell(2, 1);
    form.findChild<QPushButton*>("BtnEdit")->click();
    // Taken back before the first check. A failed check leaves the function at once, and the
    // handler would then point at a recorder that no longer exists.
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(recorder.Urls.size(), 1);
    // The URL is turned back into a path, which undoes the escaping of blanks and other
    // characters, and must equal the name down to the last one.
    QCOMPARE(recorder.Urls.first().toLocalFile(), name);
    QVERIFY(form.isVisible());
    QVERIFY(!QFileInfo::exists(dir.filePath("injected")));
}

// Rows with an error text leave the page and the files at placeholders, -1 and an empty list,
// because the test stops after comparing the error.
void TMainWindowTest::calibrationCommandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("calib");
    // The words are turned into page numbers by window: "correlation" gives 1 here and "chart"
    // gives 1 for the energy window. A repeated --calib adds to the list and keeps the order of
    // the arguments.
    QTest::newRow("report on its chart page")
        << QStringList{"--screenshot", "a.png", "--window", "calib-report", "--page", "correlation",
                       "--calib", "Pressure=p.dat", "--calib", "Flow=f.dat", "town.inp"}
        << "" << 1 << QStringList{"Pressure=p.dat", "Flow=f.dat"};
    QTest::newRow("means page") << QStringList{"--screenshot", "a.png", "--window", "calib-report",
                                               "--page", "means", "town.inp"}
                                << "" << 2 << QStringList{};
    QTest::newRow("map options page still a number")
        << QStringList{"--screenshot", "a.png", "--window", "map-options", "--page", "6", "town.inp"}
        << "" << 6 << QStringList{};
    QTest::newRow("energy page still a word")
        << QStringList{"--screenshot", "a.png", "--window", "energy", "--page", "chart", "town.inp"}
        << "" << 1 << QStringList{};
    // An entry needs a name, an equals sign and a file. This one has no "=", the next has nothing
    // before it, and both are quoted back in the message as they were typed.
    QTest::newRow("calib without a file")
        << QStringList{"--screenshot", "a.png", "--window", "calib-data", "--calib", "Pressure", "town.inp"}
        << "bad calibration file \"Pressure\" (VAR=FILE, e.g. Pressure=town.dat)" << -1 << QStringList{};
    QTest::newRow("calib without a variable")
        << QStringList{"--screenshot", "a.png", "--window", "calib-data", "--calib", "=p.dat", "town.inp"}
        << "bad calibration file \"=p.dat\" (VAR=FILE, e.g. Pressure=town.dat)" << -1 << QStringList{};
}

void TMainWindowTest::calibrationCommandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    QFETCH(int, page);
    QFETCH(QStringList, calib);
    const TCommandLine line = ParseCommandLine(args);
    // Comparing also when no error is expected shows that a good command line leaves the error
    // empty.
    QCOMPARE(line.Error, error);
    if (!error.isEmpty())
        return;
    QCOMPARE(line.Page, page);
    QCOMPARE(line.Calib, calib);
}

// The rows give just the middle of the command line; the picture's name and the project are added
// by the test. "code" is the program's exit code, and "error" is a part of its error output that
// matters when the code is not 0.
void TMainWindowTest::calibrationScreenshots_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("error");
    QTest::newRow("data") << QStringList{"--window", "calib-data", "--calib", "Pressure=p.dat"} << 0 << "";
    QTest::newRow("options") << QStringList{"--window", "calib-options", "--calib", "Pressure=p.dat"} << 0
                             << "";
    QTest::newRow("report") << QStringList{"--window", "calib-report", "--page", "means", "--calib",
                                           "Pressure=p.dat"}
                            << 0 << "";
    QTest::newRow("options without data") << QStringList{"--window", "calib-options"} << 1
                                          << "no calibration data has been registered";
    QTest::newRow("unknown variable")
        << QStringList{"--window", "calib-report", "--calib", "Salinity=p.dat"} << 1
        << "--calib: no calibration data for \"Salinity\"";
    QTest::newRow("report page beyond its three")
        << QStringList{"--window", "calib-report", "--page", "4", "--calib", "Pressure=p.dat"} << 1
        << "--page 4";
}

void TMainWindowTest::calibrationScreenshots()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QFile::copy(QString(AQ_EXAMPLES) + "/town.inp", dir.filePath("town.inp"));
    WriteText(dir.filePath("p.dat"), TownPressures);
    // The program is run as a process of its own, because its exit code and its error output are
    // part of what is tested.
    QProcess program;
    // The rows name the calibration file as plain "p.dat", which is found because the program
    // starts in the folder where it was written.
    program.setWorkingDirectory(dir.path());
    program.start(AQ_MAIN_PROGRAM, QStringList{"--screenshot", dir.filePath("shot.png")} + args
                                       + QStringList{dir.filePath("town.inp")});
    // Up to two minutes for starting, running and drawing. It is also false when the program could
    // not be started at all.
    QVERIFY(program.waitForFinished(120000));
    const QString stderrText = QString::fromLocal8Bit(program.readAllStandardError());
    QCOMPARE(program.exitCode(), code);
    if (code == 0) {
        const QImage shot(dir.filePath("shot.png"));
        // The picture must be readable and of a plausible width; its contents are not compared.
        QVERIFY(!shot.isNull() && shot.width() > 100);
    } else {
        QVERIFY2(stderrText.contains(error), qPrintable(stderrText));
        // A refused request must not leave a picture behind that could be taken for a result.
        QVERIFY(!QFileInfo::exists(dir.filePath("shot.png")));
    }
}

// The two classes with Q_OBJECT are defined in this source file and not in a header, so the moc
// output has to be included after them for their slots to be found.
QTEST_MAIN(TMainWindowTest)
#include "mainwindow_test.moc"
