// The main window's menus, tool bars and status bar, and the rules that
// enable its commands.
#include "Fbrowser.h"
#include "Fmap.h"
#include "Ucmdline.h"
#include "Ucommands.h"
#include "Ucursors.h"
#include "Uhelp.h"
#include "Uinperrform.h"
#include "main_test_support.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTextEdit>
#include <QToolBar>

#include <functional>

namespace {

// Every visible menu item as "Menu/Submenu/Item", in menu order.
void Walk(const QMenu* menu, const QString& path, QStringList& items)
{
    // Separators and hidden actions are dropped, so the list holds what a user could see on
    // opening the menus. A submenu adds its leaves and no entry of its own, which means a submenu
    // without visible items leaves no trace in the result. The text goes in raw, with its
    // ampersands.
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        const QString item = path + "/" + action->text();
        if (action->menu())
            Walk(action->menu(), item, items);
        else
            items << item;
    }
}

// Goes through the top level of the bar. Actions without a menu are passed over, and for the
// others Walk appends to the one shared list, so the order of the result is the order on screen
// from left to right and top to bottom.
QStringList MenuItems(const QMenuBar* bar)
{
    QStringList items;
    for (QAction* action : bar->actions())
        if (action->menu())
            Walk(action->menu(), action->text(), items);
    return items;
}

// Resolves a path level by level. Each part must equal the action's text exactly, ampersand
// included, and a part that matches nothing ends the search with nullptr. Hidden actions are found
// too, unlike in Walk. If two actions of one level share a text, the later one wins.
QAction* FindMenuItem(const QMenuBar* bar, const QString& path)
{
    const QStringList parts = path.split('/');
    QList<QAction*> actions = bar->actions();
    QAction* found = nullptr;
    for (const QString& part : parts) {
        // Cleared at each level. Otherwise a part that is missing would leave the parent's action
        // in place and the caller would get that instead of nullptr.
        found = nullptr;
        for (QAction* a : actions)
            if (a->text() == part)
                found = a;
        if (!found)
            return nullptr;
        // The last part may name a submenu as well as a leaf, which is how a test gets at "&File"
        // itself to send its aboutToShow signal.
        if (found->menu())
            actions = found->menu()->actions();
    }
    return found;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, and a slot whose name ends in
// _data supplies the rows for the slot named without it. Project state such as MapBackdrop,
// MruList, Preferences and ResultsAvailable lives outside the form and outlasts a test, so a test
// that changes one of these puts it back in its last lines. A failing QVERIFY or QCOMPARE returns
// at once and skips those lines.
class TCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void menuTreeHasEveryCaption();
    void commandTableIsInCommandOrder();
    void paintingWaitsForTheFirstActivation();
    void enablingRulesFollowTheState_data();
    void enablingRulesFollowTheState();
    void backdropEntryReadsHideWhileShown();
    void laterWindowsCommandsAreShownDisabled();
    void menusReevaluateWhenOpened();
    void toolbarsShowAndHideFromTheViewMenu();
    void closeAllNeedsMoreThanTheTwoPermanentWindows();
    void arrangePutsTheBrowserTopRightAndTheMapBeside();
    void statusBarPanelsAndAutoLengthToggle();
    void boldFontsOfThePreferencesReachTheWindows();
    void commandsRunTheirDialogs_data();
    void commandsRunTheirDialogs();
    void editedSummaryMarksTheProjectChanged();
    void helpCommandsShowTheirTopics();
    void recentFilesKeepOneEntryPerFileAndFourAtMost();
    void mapCursorsComeFromTheResources();
    void commandLine_data();
    void commandLine();
};

// Compares the whole menu tree as one flat list, so an entry that is added, moved, renamed or
// hidden makes the test fail. A change to the menus needs the same change here.
void TCommandsTest::menuTreeHasEveryCaption()
{
    TMainFixture f;
    TMainForm& form = f.Start();
    // "&Show" under "&Backdrop" is the caption while no backdrop is displayed; with one displayed
    // the entry reads "&Hide". The entries for recent files are missing from the list because they
    // stay hidden while there are no recent files.
    const QStringList expected = {
        "&File/&New", "&File/&Open...", "&File/&Save", "&File/Save &As...",
        "&File/&Import/&Map...", "&File/&Import/&Scenario...", "&File/&Import/&Network...",
        "&File/&Export/&Map...", "&File/&Export/&Scenario...", "&File/&Export/&Network...",
        "&File/Pa&ge Setup...", "&File/Print Pre&view", "&File/&Print",
        "&File/Pr&eferences...", "&File/E&xit",
        "&Edit/&Copy To...", "&Edit/&Select Object", "&Edit/Select &Vertex",
        "&Edit/Select &Region", "&Edit/Select &All", "&Edit/Group &Edit...",
        "&View/&Dimensions...", "&View/&Backdrop/&Load...", "&View/&Backdrop/&Unload",
        "&View/&Backdrop/&Align", "&View/&Backdrop/&Show", "&View/&Pan", "&View/Zoom &In",
        "&View/Zoom &Out", "&View/Full &Extent", "&View/&Find...", "&View/&Query...",
        "&View/Over&view Map", "&View/&Legends/&Node", "&View/&Legends/&Link",
        "&View/&Legends/&Time", "&View/&Legends/&Modify/&Node", "&View/&Legends/&Modify/&Link",
        "&View/&Toolbars/&Standard", "&View/&Toolbars/&Map", "&View/&Options...",
        "&Project/&Summary...", "&Project/&Defaults...", "&Project/&Calibration Data...",
        "&Project/Analysis &Options...", "&Project/&Run Analysis",
        "&Report/&Status", "&Report/&Energy", "&Report/&Calibration", "&Report/&Reaction",
        "&Report/&Full...", "&Report/&Graph...", "&Report/&Table...", "&Report/&Options...",
        "&Window/&Arrange", "&Window/&Close All",
        "&Help/&Help Topics", "&Help/&Units", "&Help/&What's New", "&Help/&Tutorial",
        "&Help/&About...",
        QString::fromUtf8("VMRK/Configuración del proyecto"), "VMRK/Reporte de Fugas"};
    QCOMPARE(MenuItems(form.menuBar()), expected);

    // The tool bars are checked more loosely than the menus: certain buttons must be present, but
    // their order and further buttons are left open.
    QStringList standard, map;
    for (QAction* a : form.StandardToolBar()->actions())
        standard << a->text();
    for (QAction* a : form.MapToolBar()->actions())
        map << a->text();
    QCOMPARE(form.StandardToolBar()->windowTitle(), QString("Standard"));
    QCOMPARE(form.MapToolBar()->windowTitle(), QString("Map"));
    QVERIFY(standard.contains("&New") && standard.contains("&Run Analysis")
            && standard.contains("Delete") && standard.contains("&Graph..."));
    QVERIFY(map.contains("&Select Object") && map.contains("Add Junction")
            && map.contains("Add Label"));
    // With no project file open the title is the program name alone. Once a file is open its name
    // follows after a dash, as the next form test shows.
    QCOMPARE(form.windowTitle(), QString("AQUORA 2"));
}

// Walks the commands by number and asks that the entry returned for number i names command i. Code
// that turns an int into a TCommand, as the rows of the enabling test do, depends on this match.
// The first entry out of place ends the test and shows both numbers.
void TCommandsTest::commandTableIsInCommandOrder()
{
    for (int i = 0; i < COMMAND_COUNT; ++i)
        QCOMPARE(static_cast<int>(CommandInfo(static_cast<TCommand>(i)).Command), i);
}

// Builds the form by hand instead of through f.Start(), because the state between construction and
// the first showing is what is tested here.
void TCommandsTest::paintingWaitsForTheFirstActivation()
{
    TMainFixture f;
    TStartOptions options;
    options.FileName = f.CopyExample("town.inp");
    f.Form = std::make_unique<TMainForm>(options);
    TMainForm& form = *f.Form;
    // Before the window is shown it must not paint, and neither child window may exist yet.
    QVERIFY(!form.updatesEnabled());
    QVERIFY(!form.MapForm() && !form.BrowserForm());
    // Clears a maximized or minimized state, so that show() brings up an ordinary window.
    form.setWindowState(Qt::WindowNoState);
    form.show();
    // The map, the browser and the start file come once the window is up.
    QTRY_VERIFY(form.MapForm() != nullptr);
    // Just the map is waited for; everything from here on is checked at once. The browser, the
    // opened file and the new title must therefore be in place by the time the event loop hands
    // control back with the map present.
    QVERIFY(form.updatesEnabled());
    QCOMPARE(form.windowTitle(), QString("AQUORA 2 - town.inp"));
    // The two windows are the map and the browser, and the map ends up as the active one.
    QCOMPARE(form.MdiArea()->subWindowList().size(), 2);
    QCOMPARE(form.CommandState().ActiveWindow, TWindowKind::Map);
}

using TStateChange = std::function<void(TCommandState&)>;
// QVariant, which carries the test data from the _data slot to the test, can hold a std::function
// only once the type has been declared to Qt's meta-type system.
Q_DECLARE_METATYPE(TStateChange)
Q_DECLARE_METATYPE(TCommand)

void TCommandsTest::enablingRulesFollowTheState_data()
{
    // A row is a command, a change to make to a default TCommandState, and whether the command is
    // then enabled. As the starting state is the default one, a row sets just the fields its rule
    // depends on and relies on the defaults for the rest.
    QTest::addColumn<int>("command");
    QTest::addColumn<TStateChange>("change");
    QTest::addColumn<bool>("enabled");
    using C = TCommand;
    using K = TWindowKind;
    // The command is stored as an int because the column is declared as int; the type in the row,
    // in addColumn and in QFETCH must agree or Qt Test stops the run.
    auto row = [](const char* name, C c, TStateChange change, bool enabled) {
        QTest::newRow(name) << static_cast<int>(c) << change << enabled;
    };
    // These helpers return the change to be run later, in the test itself. The arguments are
    // captured by value because the helper has long returned by then.
    auto active = [](K kind) { return [kind](TCommandState& s) { s.ActiveWindow = kind; }; };
    auto printer = [](K kind, bool has) {
        return [kind, has](TCommandState& s) { s.ActiveWindow = kind; s.PrinterExists = has; };
    };

    // Printing needs two things together: a printer and an active window with something to print.
    // The browser counts as such a window only while it has an item, and with no window active the
    // printer alone is not enough.
    row("print map", C::Print, printer(K::Map, true), true);
    row("print energy report", C::Print, printer(K::EnergyReport, true), true);
    row("print without printer", C::Print, printer(K::Map, false), false);
    row("print browser without item", C::Print, printer(K::Browser, true), false);
    row("print browser with item", C::Print, [](TCommandState& s) {
        s.ActiveWindow = K::Browser; s.PrinterExists = true; s.BrowserHasItem = true; }, true);
    row("preview nothing active", C::PrintPreview, printer(K::None, true), false);
    // Page setup looks at the printer and not at the windows: it is off with a map active and no
    // printer, and on with a printer and no active window.
    row("page setup without printer", C::PageSetup, printer(K::Map, false), false);
    row("page setup with printer", C::PageSetup, printer(K::None, true), true);
    row("copy from table", C::CopyTo, active(K::Table), true);
    row("copy from browser", C::CopyTo, active(K::Browser), false);
    // The empty change shows that a default state has no region selected.
    row("group edit without region", C::GroupEdit, [](TCommandState&) {}, false);
    row("group edit with region", C::GroupEdit, [](TCommandState& s) { s.MapHasRegion = true; }, true);
    // A run that ended with errors still has a status report, while one that failed, was cancelled
    // or was not started has none. The capture is written "state = state" because C++17 does not
    // let a lambda capture a structured binding directly.
    for (auto [name, state, enabled] :
         {std::tuple{"status after success", lrSuccess, true},
          std::tuple{"status after warning", lrWarning, true},
          std::tuple{"status after error", lrError, true},
          std::tuple{"status after failure", lrFailed, false},
          std::tuple{"status after cancel", lrCancelled, false},
          std::tuple{"status without run", lrNone, false}})
        row(name, C::ReportStatus, [state = state](TCommandState& s) { s.LastRunState = state; },
            enabled);
    // The three flags are independent: results can be available yet stale, and the quality flag
    // says whether they include water quality.
    auto results = [](bool available, bool stale, bool quality) {
        return [=](TCommandState& s) {
            s.ResultsAvailable = available; s.ResultsStale = stale; s.QualityResults = quality; };
    };
    row("energy without results", C::ReportEnergy, results(false, false, false), false);
    // Stale results are good enough for the energy report, but not for the full report further
    // down, which needs current ones.
    row("energy with stale results", C::ReportEnergy, results(true, true, false), true);
    row("calibration with results", C::ReportCalibration, results(true, false, false), true);
    // Available results are not enough for the reaction report; they must include quality results
    // too.
    row("reaction without quality", C::ReportReaction, results(true, false, false), false);
    row("reaction with quality", C::ReportReaction, results(true, false, true), true);
    row("full report current", C::ReportFull, results(true, false, false), true);
    row("full report stale", C::ReportFull, results(true, true, false), false);
    row("report options graph", C::ReportOptions, active(K::Graph), true);
    row("report options calibration", C::ReportOptions, active(K::CalibReport), true);
    row("report options map", C::ReportOptions, active(K::Map), false);
    // The options tool and the Options entry of the Report menu follow different rules. With the
    // map active the tool is enabled and the menu entry is not.
    row("options tool map", C::ToolOptions, active(K::Map), true);
    row("options tool status report", C::ToolOptions, active(K::StatusReport), false);
    // The count includes the map and the browser, so three is the smallest number at which there
    // is something to close.
    auto children = [](int n) { return [n](TCommandState& s) { s.ChildCount = n; }; };
    row("close all two windows", C::WindowCloseAll, children(2), false);
    row("close all three windows", C::WindowCloseAll, children(3), true);
    auto backdrop = [](bool has) { return [has](TCommandState& s) { s.HasBackdrop = has; }; };
    // Unload, align and show act on a backdrop that is there already; load is the one entry of the
    // group that works without it.
    row("unload without backdrop", C::BackdropUnload, backdrop(false), false);
    row("align with backdrop", C::BackdropAlign, backdrop(true), true);
    row("show without backdrop", C::BackdropShow, backdrop(false), false);
    row("load without backdrop", C::BackdropLoad, backdrop(false), true);
    // A variable number of 0 stands for no variable on display, and a legend without a variable
    // has nothing to explain.
    auto view = [](int node, int link, bool query) {
        return [=](TCommandState& s) { s.NodeVariable = node; s.LinkVariable = link; s.QueryActive = query; };
    };
    row("node legend without variable", C::LegendNode, view(0, 3, false), false);
    row("node legend with variable", C::LegendNode, view(2, 0, false), true);
    // A running query takes precedence: the node variable is 2, which would enable the legend, but
    // the query turns it off. The same holds for modifying the link legend.
    row("node legend during query", C::LegendNode, view(2, 0, true), false);
    row("link legend with variable", C::LegendLink, view(0, 3, false), true);
    row("modify link legend during query", C::LegendModifyLink, view(0, 3, true), false);
    // The time legend needs results but accepts stale ones, as the second row shows.
    row("time legend without results", C::LegendTime, results(false, false, false), false);
    row("time legend with results", C::LegendTime, results(true, true, false), true);
    // The delete tool needs the browser active and an item in it; an active map does not enable
    // it.
    row("delete tool browser item", C::ToolDelete, [](TCommandState& s) {
        s.ActiveWindow = K::Browser; s.BrowserHasItem = true; }, true);
    row("delete tool map", C::ToolDelete, active(K::Map), false);
    row("new always", C::FileNew, [](TCommandState&) {}, true);
}

// CommandEnabled works from the command and the state alone, so no form is built and the many rows
// stay quick. To cover a new rule, add a row above; nothing here needs to change.
void TCommandsTest::enablingRulesFollowTheState()
{
    QFETCH(int, command);
    QFETCH(TStateChange, change);
    QFETCH(bool, enabled);
    TCommandState state;
    change(state);
    QCOMPARE(CommandEnabled(static_cast<TCommand>(command), state), enabled);
}

void TCommandsTest::backdropEntryReadsHideWhileShown()
{
    TCommandState state;
    QCOMPARE(QString(CommandCaption(TCommand::BackdropShow, state)), QString("&Show"));
    // Both flags are set because a backdrop on display is one that is loaded as well. The caption
    // names what a click would do next, not the present state.
    state.HasBackdrop = state.BackdropShown = true;
    QCOMPARE(QString(CommandCaption(TCommand::BackdropShow, state)), QString("&Hide"));
}

// Tests the link between a command and its handler: a command can run only while a handler is set
// for it.
void TCommandsTest::laterWindowsCommandsAreShownDisabled()
{
    TMainFixture f;
    TMainForm& form = f.Start();
    // These commands must be usable right after the start. On failure the message is the caption
    // of the command, as the loop gives no other hint of which one it was.
    for (TCommand c : {TCommand::FileNew, TCommand::FileOpen, TCommand::FileSaveAs,
                       TCommand::Summary, TCommand::Defaults, TCommand::Preferences,
                       TCommand::WindowArrange, TCommand::HelpAbout,
                       TCommand::ProjectColorScheme, TCommand::ExportNetwork,
                       TCommand::ExportMap, TCommand::Dimensions, TCommand::CalibrationData,
                       TCommand::ReportGraph})
        QVERIFY2(form.Action(c)->isEnabled(), CommandInfo(c).Caption);

    // A command whose window is not there is shown, but disabled, and does
    // nothing; the window that arrives takes it over.
    form.SetCommandHandler(TCommand::ReportGraph, {});
    // An empty handler takes the command away. UpdateCommands() is not called in between, so
    // SetCommandHandler must refresh the action by itself, both here and when the new handler is
    // set below.
    QVERIFY(form.Action(TCommand::ReportGraph)->isVisible());
    QVERIFY(!form.Action(TCommand::ReportGraph)->isEnabled());
    // Execute reports whether the command ran, so it returns false for a command without a
    // handler.
    QVERIFY(!form.Execute(TCommand::ReportGraph));
    int runs = 0;
    form.SetCommandHandler(TCommand::ReportGraph, [&runs] { ++runs; });
    QVERIFY(form.Action(TCommand::ReportGraph)->isEnabled());
    QVERIFY(form.Execute(TCommand::ReportGraph));
    // One Execute must lead to exactly one call; a handler connected twice would show up here as
    // 2.
    QCOMPARE(runs, 1);
}

void TCommandsTest::menusReevaluateWhenOpened()
{
    TMainFixture f;
    TMainForm& form = f.Start();
    // The action is looked up before the state changes and the pointer is kept. Afterwards its
    // text is "&Hide", so the same path would find nothing.
    QAction* show = FindMenuItem(form.menuBar(), "&View/&Backdrop/&Show");
    QAction* recent = form.Action(TCommand::Recent1);
    QVERIFY(show && !recent->isVisible());
    // The model changes behind the menus' back; opening a menu catches up.
    MapBackdrop.ImageFile = f.Path("picture.png");
    // Writing to the globals directly notifies nobody, which is the situation the menus have to
    // cope with.
    MapBackdrop.Shown = true;
    MruList = QStringList{f.Path("lake.net")};
    // Emitting aboutToShow does what opening the menu would do, without a popup appearing on the
    // screen.
    emit FindMenuItem(form.menuBar(), "&View/&Backdrop")->menu()->aboutToShow();
    QCOMPARE(show->text(), QString("&Hide"));
    emit FindMenuItem(form.menuBar(), "&File")->menu()->aboutToShow();
    QVERIFY(recent->isVisible());
    // The caption is the position as a shortcut followed by the file name without its folder: the
    // first entry, with a path ending in lake.net, reads "&1 lake.net".
    QCOMPARE(recent->text(), QString("&1 lake.net"));
    // One file in the list fills one entry; the second stays hidden rather than appearing empty.
    QVERIFY(!form.Action(TCommand::Recent2)->isVisible());
    // Both globals outlive the form, so they are emptied for the tests that follow.
    MapBackdrop = TMapBackDrop();
    MruList.clear();
}

void TCommandsTest::toolbarsShowAndHideFromTheViewMenu()
{
    TMainFixture f;
    TMainForm& form = f.Start();
    QAction* standard = FindMenuItem(form.menuBar(), "&View/&Toolbars/&Standard");
    QAction* map = FindMenuItem(form.menuBar(), "&View/&Toolbars/&Map");
    // With no stored settings both bars are shown and both entries checked.
    QVERIFY(standard->isCheckable() && standard->isChecked() && map->isChecked());
    standard->trigger();
    // isHidden() tells whether the bar itself was hidden, whatever the state of the main window,
    // whereas isVisible() would also be false if a parent were not on screen.
    QVERIFY(form.StandardToolBar()->isHidden());
    QVERIFY(!standard->isChecked());
    QVERIFY(!form.MapToolBar()->isHidden());
    standard->trigger();
    QVERIFY(!form.StandardToolBar()->isHidden());
    QVERIFY(standard->isChecked());

    // A hidden tool bar stays hidden at the next start.
    map->trigger();
    // The form has to agree to close, since the next one can know of the hidden bar only through
    // what this one left behind. Standard was switched twice and is shown again, so just the Map
    // bar should be missing.
    QVERIFY(form.close());
    TMainForm& next = f.Start();
    QVERIFY(next.MapToolBar()->isHidden());
    QVERIFY(!next.StandardToolBar()->isHidden());
    QVERIFY(!next.Action(TCommand::ToolbarMap)->isChecked());
}

// Follows the Close All command through the real form: two windows, a third added, all closed, two
// again.
void TCommandsTest::closeAllNeedsMoreThanTheTwoPermanentWindows()
{
    TMainFixture f;
    TMainForm& form = f.Start();
    QCOMPARE(form.MdiArea()->subWindowList().size(), 2);
    // The state is brought up to date by hand, so the test does not depend on when the form would
    // do it by itself.
    form.UpdateCommands();
    QVERIFY(!form.Action(TCommand::WindowCloseAll)->isEnabled());
    // An ordinary text widget is enough as a report, because the form goes by the kind passed to
    // AddChildWindow and not by the class of the widget.
    auto* report = new QTextEdit;
    report->setWindowTitle("Status Report");
    form.AddChildWindow(report, TWindowKind::StatusReport);
    form.UpdateCommands();
    QVERIFY(form.Action(TCommand::WindowCloseAll)->isEnabled());
    // A window just added becomes the active one.
    QCOMPARE(form.CommandState().ActiveWindow, TWindowKind::StatusReport);
    QVERIFY(form.Execute(TCommand::WindowCloseAll));
    // A closed window is deleted through a deferred delete event, which processEvents() can leave
    // in the queue. It is sent explicitly so that the window is really gone before the count is
    // taken.
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(form.MdiArea()->subWindowList().size(), 2);
    // After closing, the command must be disabled again without a further call of
    // UpdateCommands().
    QVERIFY(!form.Action(TCommand::WindowCloseAll)->isEnabled());
}

void TCommandsTest::arrangePutsTheBrowserTopRightAndTheMapBeside()
{
    TMainFixture f;
    TMainForm& form = f.Start();
    QMdiSubWindow* map = nullptr;
    QMdiSubWindow* browser = nullptr;
    // The list holds the frames around the forms, so each frame is recognised by the widget inside
    // it.
    for (QMdiSubWindow* w : form.MdiArea()->subWindowList()) {
        if (w->widget() == form.MapForm()) map = w;
        if (w->widget() == form.BrowserForm()) browser = w;
    }
    QVERIFY(map && browser);
    // Both windows are first moved to places that match none of the expected ones, so the checks
    // pass only if the command really moves them.
    map->setGeometry(100, 100, 200, 150);
    browser->setGeometry(0, 300, 100, 100);
    QVERIFY(form.Execute(TCommand::WindowArrange));
    // The viewport is the part of the area the windows can occupy, without its scroll bars or
    // frame.
    const QSize area = form.MdiArea()->viewport()->size();
    QCOMPARE(browser->geometry().top(), 0);
    // QRect::right() is the last pixel inside, one less than left plus width. A browser at 500
    // with a width of 300 has right() 799, and adding 1 gives 800, the width of the area.
    QCOMPARE(browser->geometry().right() + 1, area.width());
    QCOMPARE(map->geometry().topLeft(), QPoint(0, 0));
    // The map ends exactly where the browser begins, with neither gap nor overlap, and takes the
    // full height. The height of the browser is not checked.
    QCOMPARE(map->geometry().right() + 1, browser->geometry().left());
    QCOMPARE(map->geometry().height(), area.height());
    QCOMPARE(map->windowTitle(), QString("Network Map"));
    QCOMPARE(browser->windowTitle(), QString("Browser"));
}

void TCommandsTest::statusBarPanelsAndAutoLengthToggle()
{
    TMainFixture f;
    TMainForm& form = f.Start();
    QCOMPARE(form.AutoLengthPanel()->text(), QString("Auto-Length Off"));
    // The flow units panel shows the text of the project option as it is, without translation.
    QCOMPARE(form.FlowUnitsPanel()->text(), ProjectNet.Options.PropValues[opt::FlowUnits]);
    QCOMPARE(form.RunIndicatorState(), 0);
    // A right click opens the panel's menu; its entry toggles Auto-Length.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5));
    // sendEvent() delivers the event to the panel directly, so the test does not depend on where
    // the mouse pointer is.
    QApplication::sendEvent(form.AutoLengthPanel(), &click);
    QMenu* menu = form.AutoLengthMenu();
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->actions().size(), 1);
    // trigger() runs the entry without a click and so does not close the popup; hide() does that
    // before the test goes on.
    menu->actions().first()->trigger();
    menu->hide();
    QVERIFY(AutoLength);
    QCOMPARE(form.AutoLengthPanel()->text(), QString("Auto-Length On"));

    // The run indicator: no results, current, out of date.
    ResultsAvailable = true;
    // Available and not stale means current. ProjectChanged() must turn this into out of date,
    // which is state 2; state 0, without results, was checked above. It must also mark the project
    // as modified.
    ResultsStale = false;
    form.ProjectChanged();
    QCOMPARE(form.RunIndicatorState(), 2);
    QVERIFY(ProjectModified);
    // The flags are global, so they go back to "no results" for the next test.
    ResultsAvailable = false;
    ResultsStale = false;
}

void TCommandsTest::boldFontsOfThePreferencesReachTheWindows()
{
    TMainFixture f;
    TMainForm& form = f.Start();
    QVERIFY(!form.font().bold());
    // The script has to be in place before Execute, which opens the dialog and hands it to this
    // function. Whatever the function returns is taken as the result of the dialog.
    f.Script.DialogActions.push_back([](QObject* shown) {
        auto* dialog = static_cast<QWidget*>(shown);
        dialog->show();
        QTest::qWaitForWindowExposed(dialog);
        // Controls are found by their caption, so a change of wording must be made here too. The
        // click lands 6 pixels from the left, on the box, because the middle of a wide check box
        // may lie beside its text.
        for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
            if (box->text() == "Bold Fonts")
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        // OK, as the user presses it.
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text().remove('&') == "OK")
                QTest::mouseClick(button, Qt::LeftButton);
        // result() is Accepted only if the click on OK was taken; if the button was not found, the
        // dialog counts as rejected and the checks below fail.
        return static_cast<QDialog*>(dialog)->result();
    });
    QVERIFY(form.Execute(TCommand::Preferences));
    QCOMPARE(f.Script.DialogNames.last(), QString("preferences"));
    QVERIFY(Preferences.BoldFonts);
    QVERIFY(form.font().bold());
    // The font has to arrive in the browser as well as in the main window.
    QVERIFY(form.BrowserForm()->font().bold());
    // Preferences is global; without this the next form would start with bold fonts.
    Preferences = TPreferences();
}

void TCommandsTest::commandsRunTheirDialogs_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("dialog");
    // The second column is the name under which the dialog is opened, and the script records that
    // name.
    QTest::newRow("summary") << int(TCommand::Summary) << "summary";
    QTest::newRow("about") << int(TCommand::HelpAbout) << "about";
    QTest::newRow("preferences") << int(TCommand::Preferences) << "preferences";
    QTest::newRow("defaults") << int(TCommand::Defaults) << "defaults";
    QTest::newRow("export scenario") << int(TCommand::ExportScenario) << "exportscenario";
}

void TCommandsTest::commandsRunTheirDialogs()
{
    QFETCH(int, command);
    QFETCH(QString, dialog);
    TMainFixture f;
    TMainForm& form = f.Start();
    // No action is queued, so the dialogs are turned down. Execute still returns true: it tells
    // that the command ran, not that the user accepted.
    QVERIFY(form.Execute(static_cast<TCommand>(command)));
    // The whole list is compared, so a second, unexpected dialog would fail the test as well.
    QCOMPARE(f.Script.DialogNames, QStringList{dialog});
    // Rejected: nothing changed.
    QVERIFY(!ProjectModified);
}

void TCommandsTest::editedSummaryMarksTheProjectChanged()
{
    TMainFixture f;
    TMainForm& form = f.Start();
    f.Script.DialogActions.push_back([](QObject* shown) {
        auto* dialog = static_cast<QDialog*>(shown);
        dialog->show();
        QTest::qWaitForWindowExposed(dialog);
        // findChild returns the first line edit it meets, which has to be the title. Another line
        // edit placed ahead of it in the dialog would receive the text instead.
        auto* title = dialog->findChild<QLineEdit*>();
        // With the old title selected, the typed text replaces it, so the title is exactly "Hill
        // zone" afterwards.
        title->selectAll();
        QTest::keyClicks(title, "Hill zone");
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text().remove('&') == "OK")
                QTest::mouseClick(button, Qt::LeftButton);
        return dialog->result();
    });
    QVERIFY(form.Execute(TCommand::Summary));
    QCOMPARE(ProjectNet.Options.Title, QString("Hill zone"));
    QVERIFY(ProjectModified);
}

void TCommandsTest::helpCommandsShowTheirTopics()
{
    TMainFixture f;
    TMainForm& form = f.Start();
    const std::pair<TCommand, THelpTopic> cases[] = {
        {TCommand::HelpTopics, THelpTopic::Contents},
        {TCommand::HelpUnits, THelpTopic::UnitsSI},  // a new project flows in LPS
        {TCommand::HelpWhatsNew, THelpTopic::WhatsNew},
        {TCommand::HelpTutorial, THelpTopic::Tutorial}};
    for (const auto& [command, topic] : cases) {
        // The units page depends on the flow units of the open project at the time of the call, so
        // one command leads to two topics: the SI page here, and the US page once a project in GPM
        // is open.
        QVERIFY(form.Execute(command));
        QVERIFY(HelpWindow());
        QCOMPARE(int(HelpWindow()->Topic()), int(topic));
    }
    QVERIFY(form.OpenProject(f.CopyExample("town.inp"), false));  // GPM
    QVERIFY(form.Execute(TCommand::HelpUnits));
    QCOMPARE(int(HelpWindow()->Topic()), int(THelpTopic::UnitsUS));

    // The error report's "&Error Codes".
    TInpErrDialog report;
    // The report is built and shown directly, without a faulty input file. Its button must switch
    // the help window that is already open.
    report.show();
    for (QPushButton* button : report.findChildren<QPushButton*>())
        if (button->text() == "&Error Codes")
            QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(int(HelpWindow()->Topic()), int(THelpTopic::ErrorCodes));
    HelpWindow()->close();
}

void TCommandsTest::recentFilesKeepOneEntryPerFileAndFourAtMost()
{
    QTemporaryDir dir;
    auto path = [&dir](const char* name) { return dir.filePath(name); };
    QStringList list;
    // The newest file goes to the front. The fifth one pushes out the oldest, so a.net is missing
    // from the result.
    for (const char* name : {"a.net", "b.net", "c.net", "d.net", "e.net"})
        AddRecentFile(list, path(name));
    QCOMPARE(list, QStringList({path("e.net"), path("d.net"), path("c.net"), path("b.net")}));
    // A file that is in the list already moves to the front instead of being entered twice, and
    // the others keep their order.
    AddRecentFile(list, path("c.net"));
    QCOMPARE(list, QStringList({path("c.net"), path("e.net"), path("d.net"), path("b.net")}));
    // The same file by another spelling of its path.
    AddRecentFile(list, dir.path() + "/./d.net");
    // The new spelling replaces the old one, giving "/./d.net", c.net, e.net, b.net. The list
    // therefore still has four entries and the plain path of d.net is no longer among them, while
    // SameFile recognises the two as equal. None of these files exists on disk, so the comparison
    // has to work from the paths.
    QCOMPARE(list.size(), 4);
    QCOMPARE(list.count(path("d.net")), 0);
    QVERIFY(SameFile(list.first(), path("d.net")));
}

void TCommandsTest::mapCursorsComeFromTheResources()
{
    // The cursors have to be loaded before MapCursor is asked for one.
    LoadMapCursors();
    for (TMapCursor cursor : {TMapCursor::ZoomIn, TMapCursor::ZoomOut, TMapCursor::Pencil}) {
        // A cursor whose picture was not found would lack the bitmap shape or the size, so these
        // two checks also show that the resources are linked into the program.
        QCOMPARE(MapCursor(cursor).shape(), Qt::BitmapCursor);
        QCOMPARE(MapCursor(cursor).pixmap().size(), QSize(16, 16));
    }
    // The fist has no picture of its own and uses the closed hand that Qt provides.
    QCOMPARE(MapCursor(TMapCursor::Fist).shape(), Qt::ClosedHandCursor);
}

void TCommandsTest::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QSize>("size");
    // QSize() is an invalid size and stands for "none given". Without a window option the window
    // is "main".
    QTest::newRow("nothing") << QStringList() << true << "main" << QSize();
    QTest::newRow("a file") << QStringList{"town.inp"} << true << "main" << QSize();
    QTest::newRow("screenshot")
        << QStringList{"--screenshot", "x.png", "--window", "about", "--size", "640x480", "t.inp"}
        << true << "about" << QSize(640, 480);
    // In the rejected rows the window and the size are fillers; the test does not look at them.
    QTest::newRow("unknown option") << QStringList{"--colour", "t.inp"} << false << "" << QSize();
    QTest::newRow("bad size") << QStringList{"--screenshot", "x.png", "--size", "640", "t.inp"}
                              << false << "" << QSize();
    // 10x10 has the right form, unlike the 640 above, and is refused because it is too small.
    QTest::newRow("tiny size") << QStringList{"--screenshot", "x.png", "--size", "10x10", "t.inp"}
                               << false << "" << QSize();
    QTest::newRow("unknown window")
        << QStringList{"--screenshot", "x.png", "--window", "graph", "t.inp"} << false << ""
        << QSize();
    // The kind of picture is judged by the ending of the file name.
    QTest::newRow("not a png") << QStringList{"--screenshot", "x.jpg", "t.inp"} << false << ""
                               << QSize();
    // A screenshot needs a project file, although the program started without any arguments does
    // not.
    QTest::newRow("no file") << QStringList{"--screenshot", "x.png"} << false << "" << QSize();
    QTest::newRow("two files") << QStringList{"a.inp", "b.inp"} << false << "" << QSize();
    // The window option has a meaning only together with a screenshot.
    QTest::newRow("window without screenshot") << QStringList{"--window", "main", "a.inp"}
                                               << false << "" << QSize();
    // An option that expects a value must not be the last argument.
    QTest::newRow("missing value") << QStringList{"a.inp", "--settings"} << false << ""
                                   << QSize();
}

void TCommandsTest::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, accepted);
    QFETCH(QString, window);
    QFETCH(QSize, size);
    const TCommandLine line = ParseCommandLine(arguments);
    // An empty Error means the arguments were accepted, so this one comparison covers both good
    // and bad rows. The other fields are compared just for the good ones.
    QCOMPARE(line.Error.isEmpty(), accepted);
    if (accepted) {
        QCOMPARE(line.Window, window);
        QCOMPARE(line.Size, size);
    }
}

QTEST_MAIN(TCommandsTest)
#include "commands_test.moc"
