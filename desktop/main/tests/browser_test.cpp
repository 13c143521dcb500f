// The data browser on real widgets: the category drop-down and the item
// list over the category list, the button rules, Add with its two nodes,
// Delete with its question and the current item kept or moved back,
// deleting a node with its links, Edit and the keys of the list, drags for
// the graph selection window, a bad row drawn empty; the map page's views
// with the legend and plain colours on a real map canvas, the time list,
// the time caption, the animation and its wrapping; and, in the main
// window, the analysis options and a flow-units change reaching the status
// bar.
#include "editing_test_support.h"
#include "main_test_support.h"

#include "Fbrowser.h"
#include "Fproped.h"
#include "Fsimul.h"
#include "Uinifile.h"
#include "PropEdit.h"
#include "Ueditors.h"
#include "Umap.h"
#include "Umapcanvas.h"

#include <QComboBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

// Drives the browser and Property Editor widgets through clicks, keys and direct calls, then
// checks the widgets against the global state they share, such as ProjectNet, CurrentIndex,
// ViewPeriod and ResultsAvailable. QtTest calls init() and cleanup() around every test function
// and data row, so each starts from the same small network and fresh widgets. Hooks stand in for
// the map and the main window, and a scripted object answers message boxes. Tests that need the
// real main window take this fixture down first and build it again at their end.
class TBrowserTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest finds these two by name. The slots ending in _data fill the table for the slot of the
    // same name, which then runs once per row.
    void init();
    void cleanup();

    void categoryListAndItems();
    void buttonRules_data();
    void buttonRules();
    void addLinkBetweenLastNodes();
    void deleteKeepsOrMovesCurrent();
    void deleteNodeTakesLinksAndMeters();
    void editOpensTheRightEditor();
    void listKeysAndTypeAhead();
    void currentObjectReachesMapAndEditor();
    void optionsGroupInEditor();
    void dragsOnlyForGraphSelection();
    void badRowDrawnEmpty();
    void timeList_data();
    void timeList();
    void clockCaption_data();
    void clockCaption();
    void periodChoiceAndScrollBar();
    void animationWrapsAndEnables();
    void noViewHidesLegendPaintsPlain();
    void qualityVariablesRenamed();
    void flowUnitsReachStatusBar();
    void screenshotsOfBothWindows();
    void runFillsTimeListAndResultRows();

private:
    // Registered by address with SetDialogs(), so it has to stay in place until cleanup() takes it
    // out again.
    TScriptedDialogs script_;
    std::unique_ptr<QWidget> main_;
    // Child of main_, like editor_: both are deleted with it and never on their own.
    TBrowserForm* browser_ = nullptr;
    TPropEditForm* editor_ = nullptr;
    // Counts calls of the DataChanged hook; resultsChanged_ counts just those that report the
    // results as affected.
    int dataChanged_ = 0;
    int resultsChanged_ = 0;
};

// Builds the network and sets the globals before the widgets exist, then connects the hooks, and
// selects the first junction last, so that the selection already runs through a complete fixture.
void TBrowserTest::init()
{
    BuildTestNetwork();
    // A fresh object drops the messages, dialog names and prepared answers of the previous test.
    script_ = TScriptedDialogs();
    SetDialogs(&script_);
    // Deleting asks nothing by default; a test that wants the question turns it on and prepares an
    // answer.
    Preferences.ConfirmDelete = false;
    NodeViewVariable = 0;
    LinkViewVariable = 0;
    ViewPeriod = 0;
    main_ = std::make_unique<QWidget>();
    main_->resize(600, 500);
    editor_ = new TPropEditForm(main_.get());
    browser_ = new TBrowserForm(main_.get());
    browser_->resize(240, 420);
    main_->show();
    dataChanged_ = 0;
    resultsChanged_ = 0;
    InputHooks().DataChanged = [this](bool results) {
        ++dataChanged_;
        // The bool adds 1 or 0, so a change that leaves the results alone, such as deleting a
        // label, is not counted here.
        resultsChanged_ += results;
        ProjectModified = true;
    };
    // Lets the editor move the browser, as when Page Down in the editor steps to the next object.
    editor_->SelectObject = [this](int kind, int index) { browser_->SetCurrentObject(kind, index); };
    browser_->SetCurrentObject(ocJunction, 0);
}

// Also called by hand from the tests that start a main window; after it browser_ and editor_ must
// not be used until init() has run again.
void TBrowserTest::cleanup()
{
    main_.reset();
    // The DataChanged hook holds this object's address, so the hooks are emptied between tests.
    // EditorHooks() is not touched here: tests that start a main window reset it themselves.
    InputHooks() = TInputHooks();
    SetDialogs(nullptr);
    ResultsAvailable = false;
    NodeViewVariable = 0;
    LinkViewVariable = 0;
    Preferences = TPreferences();
}

// Goes through the drop-down by key and by signal and through the list by mouse, each time
// checking the global current category or index as well as what is shown.
void TBrowserTest::categoryListAndItems()
{
    QComboBox* box = browser_->ObjectListBox();
    QStringList names;
    for (int i = 0; i < box->count(); ++i)
        names << box->itemText(i);
    // The order matters as well as the names: the tests use a category constant such as ocPipe
    // directly as a row of this box.
    QCOMPARE(names, (QStringList{"Junctions", "Reservoirs", "Tanks", "Pipes", "Pumps", "Valves", "Labels",
                                 "Patterns", "Curves", "Controls", "Options"}));
    QCOMPARE(box->currentText(), QString("Junctions"));
    TItemListView* list = browser_->ItemListBox();
    QCOMPARE(list->model()->rowCount(), 3);
    QCOMPARE(list->model()->index(1, 0).data().toString(), QString("J3"));
    QCOMPARE(list->sizeHintForRow(0), 16);
    // Choosing a category makes its current item current.
    CurrentIndex[ocPipe] = 1;
    // Keys go to the focused widget. One Down from Junctions has to reach Reservoirs, the next
    // entry.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down, Qt::NoModifier);  // Reservoirs
    QCOMPARE(CurrentCategory, int(ocReservoir));
    box->setCurrentIndex(ocPipe);
    // QComboBox sends activated() for a user's choice and not for setCurrentIndex(), so the signal
    // is emitted by hand to stand for the click.
    emit box->activated(ocPipe);
    QCOMPARE(CurrentCategory, int(ocPipe));
    // Row 1 comes from CurrentIndex[ocPipe], set above: each category remembers its own current
    // item while another one is shown.
    QCOMPARE(list->currentIndex().row(), 1);
    QCOMPARE(list->currentIndex().data().toString(), QString("P2"));
    emit box->activated(ocControl);
    QCOMPARE(list->model()->rowCount(), 2);
    QCOMPARE(list->model()->index(1, 0).data().toString(), QString("Rule-Based"));
    emit box->activated(ocOption);
    QCOMPARE(list->model()->index(3, 0).data().toString(), QString("Times"));
    // A click makes an item current.
    browser_->SetCurrentObject(ocJunction, 0);
    // The list must be shown and its events handled before visualRect() gives a usable place to
    // click.
    list->show();
    QApplication::processEvents();
    const QRect second = list->visualRect(list->model()->index(2, 0));
    // Row 2 is the third junction, so the click has to change CurrentIndex[ocJunction] from 0 to
    // 2.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(CurrentIndex[ocJunction], 2);
}

// Each row gives a category, whether the network is first cut down to one node, and the expected
// state of Add, Edit and Delete.
void TBrowserTest::buttonRules_data()
{
    // Values streamed into a row must have the column's type and order, hence the int(...) around
    // the category constants below.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("oneNode");
    QTest::addColumn<bool>("add");
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("del");
    QTest::newRow("junctions") << int(ocJunction) << false << true << true << true;
    QTest::newRow("pipes") << int(ocPipe) << false << true << true << true;
    // A link needs two end nodes, so with a single node left Add is off; no pump remains either,
    // so Edit and Delete are off too.
    QTest::newRow("pumps, one node") << int(ocPump) << true << false << false << false;
    QTest::newRow("valves, one node") << int(ocValve) << true << false << false << false;
    QTest::newRow("junctions, one node") << int(ocJunction) << true << true << true << true;
    // Labels can be edited and deleted here but not added.
    QTest::newRow("labels") << int(ocLabel) << false << false << true << true;
    QTest::newRow("patterns") << int(ocPattern) << false << true << true << true;
    // The test network has no curve: there is nothing to edit or delete, yet a first one can be
    // added.
    QTest::newRow("curves, none") << int(ocCurve) << false << true << false << false;
    // Controls and options are fixed entries: they can be edited, but neither added nor deleted.
    QTest::newRow("controls") << int(ocControl) << false << false << true << false;
    QTest::newRow("options") << int(ocOption) << false << false << true << false;
}

void TBrowserTest::buttonRules()
{
    QFETCH(int, kind);
    QFETCH(bool, oneNode);
    QFETCH(bool, add);
    QFETCH(bool, edit);
    QFETCH(bool, del);
    // Both loops run backwards so that a deletion does not shift the indexes still to be visited.
    // DeleteMapObject() takes the attached links along, which is why the link categories need no
    // loop.
    if (oneNode) {
        // Only J1 is left (its links go with the other nodes).
        for (int c = ocTank; c >= ocJunction; --c)
            for (int i = ProjectNet.Count(c) - 1; i >= 0; --i)
                if (ProjectNet.IdAt(c, i) != "J1")
                    DeleteMapObject(c, i);
    }
    // An empty category has no item 0; -1 stands for no current item.
    browser_->SetCurrentObject(kind, ProjectNet.Count(kind) > 0 ? 0 : -1);
    QCOMPARE(browser_->AddButton()->isEnabled(), add);
    QCOMPARE(browser_->EditButton()->isEnabled(), edit);
    QCOMPARE(browser_->DeleteButton()->isEnabled(), del);
    // A cleared browser turns Add and Delete off whatever the category was, while Edit stays on
    // even though the list is empty.
    browser_->ClearBrowser();
    QVERIFY(!browser_->AddButton()->isEnabled());
    QVERIFY(!browser_->DeleteButton()->isEnabled());
    QVERIFY(browser_->EditButton()->isEnabled());
    QCOMPARE(browser_->ItemListBox()->model()->rowCount(), 0);
}

// Add on a link category picks the end nodes itself, appends the link, makes it current and opens
// it in the editor.
void TBrowserTest::addLinkBetweenLastNodes()
{
    int tools = 0;
    browser_->Hooks.SelectTool = [&] { ++tools; };
    browser_->SetCurrentObject(ocPipe, 0);
    QTest::mouseClick(browser_->AddButton(), Qt::LeftButton);
    QCOMPARE(ProjectNet.Count(ocPipe), 3);
    // The network starts with two pipes, so the new one is at index 2.
    const TLink* pipe = ProjectNet.LinkAt(ocPipe, 2);
    // Junctions J1, J3, J5 scanned from the end: J5 starts, J3 ends.
    QCOMPARE(pipe->FromNode->ID, QString("J5"));
    QCOMPARE(pipe->ToNode->ID, QString("J3"));
    QCOMPARE(CurrentIndex[ocPipe], 2);
    QCOMPARE(browser_->ItemListBox()->model()->rowCount(), 3);
    QCOMPARE(browser_->ItemListBox()->currentIndex().row(), 2);
    // "Edit" runs for the new pipe.
    QVERIFY(editor_->isVisible());
    QCOMPARE(editor_->windowTitle(), "Pipe " + ProjectNet.IdAt(ocPipe, 2));
    // Only a lower bound: the test does not fix how often the tool hook is called.
    QVERIFY(tools >= 1);
    // Adding the pipe reports a change that affects the results exactly once, through the hook set
    // in init().
    QCOMPARE(resultsChanged_, 1);
    // A node added in the browser has no map position.
    browser_->SetCurrentObject(ocTank, 0);
    browser_->BtnAddClick();
    QCOMPARE(ProjectNet.Count(ocTank), 2);
    // The network had one tank, so the new one is at index 1. It exists in the project without
    // coordinates, and the editor shows an empty value in row 1 for it.
    QVERIFY(!ProjectNet.NodeAt(ocTank, 1)->HasCoords());
    QCOMPARE(editor_->Editor()->Value(1), QString());
}

// Follows one browser through several deletions, so the counts and indexes of each step build on
// the step before.
void TBrowserTest::deleteKeepsOrMovesCurrent()
{
    Preferences.ConfirmDelete = true;
    browser_->SetCurrentObject(ocPipe, 1);
    // Answers are prepared before the click, because the question is asked and answered while the
    // click is being handled.
    script_.MessageAnswers = {mbNo};
    QTest::mouseClick(browser_->DeleteButton(), Qt::LeftButton);
    QCOMPARE(script_.Messages.size(), std::size_t(1));
    QCOMPARE(script_.Messages[0].Text, QString("Delete selected object?"));
    QCOMPARE(script_.Messages[0].Kind, TMsgKind::Confirmation);
    // After No both pipes are still there.
    QCOMPARE(ProjectNet.Count(ocPipe), 2);
    // The last pipe goes: the one before becomes current.
    script_.MessageAnswers = {mbYes};
    QTest::mouseClick(browser_->DeleteButton(), Qt::LeftButton);
    QCOMPARE(ProjectNet.Count(ocPipe), 1);
    // Index 1 of two pipes was deleted; index 1 no longer exists, so the current item moves back
    // to 0.
    QCOMPARE(CurrentIndex[ocPipe], 0);
    QCOMPARE(browser_->ItemListBox()->currentIndex().row(), 0);
    QCOMPARE(browser_->ItemListBox()->model()->rowCount(), 1);
    // One for the deletion answered with Yes; the refused one must not report a change.
    QCOMPARE(resultsChanged_, 1);
    // Without the question; a middle entry keeps its position.
    Preferences.ConfirmDelete = false;
    browser_->SetCurrentObject(ocJunction, 1);
    browser_->ItemListBox()->setFocus();
    QTest::keyClick(browser_->ItemListBox(), Qt::Key_Delete);
    // Still two messages, the two questions about the pipe: with ConfirmDelete off the Delete key
    // asks nothing.
    QCOMPARE(script_.Messages.size(), std::size_t(2));
    QCOMPARE(ProjectNet.Count(ocJunction), 2);
    // J1, J3, J5 with index 1 deleted leaves J1, J5: the index stays 1 and now means J5.
    QCOMPARE(CurrentIndex[ocJunction], 1);
    QCOMPARE(browser_->ItemListBox()->currentIndex().data().toString(), QString("J5"));
    // Deleting a label changes the project, not the results.
    ResultsAvailable = true;
    // Set back to zero so that the check below sees the label's deletion alone.
    resultsChanged_ = 0;
    browser_->SetCurrentObject(ocLabel, 0);
    browser_->BtnDeleteClick();
    QCOMPARE(ProjectNet.Count(ocLabel), 0);
    QCOMPARE(resultsChanged_, 0);
    QVERIFY(ProjectModified);
    // The only label is gone, so there is no position to keep or move back to: the index becomes
    // -1 and Delete is turned off.
    QCOMPARE(CurrentIndex[ocLabel], -1);
    QVERIFY(!browser_->DeleteButton()->isEnabled());
    // The map's selection region is deleted instead, when there is one.
    int regionDeletes = 0;
    browser_->Hooks.MapHasRegion = [] { return true; };
    browser_->Hooks.DeleteRegionObjects = [&] { ++regionDeletes; };
    browser_->SetCurrentObject(ocJunction, 0);
    browser_->BtnDeleteClick();
    QCOMPARE(regionDeletes, 1);
    // The region hook ran in place of the browser's own deletion, so the current junction is still
    // there.
    QCOMPARE(ProjectNet.Count(ocJunction), 2);
}

// Deletes J3, the node on which both pipes, the valve and the label's meter depend, and checks
// that nothing is left referring to it.
void TBrowserTest::deleteNodeTakesLinksAndMeters()
{
    int redraws = 0;
    InputHooks().RedrawMap = [&] { ++redraws; };
    browser_->SetCurrentObject(ocJunction, 1);  // J3
    browser_->BtnDeleteClick();
    QCOMPARE(ProjectNet.Count(ocJunction), 2);
    QCOMPARE(ProjectNet.Count(ocPipe), 0);
    QCOMPARE(ProjectNet.Count(ocValve), 0);
    // The label itself survives; only its anchor and meter are cleared, as they would otherwise
    // point to a deleted node.
    QCOMPARE(ProjectNet.LabelAt(0)->AnchorNode, nullptr);
    QCOMPARE(ProjectNet.LabelAt(0)->MeterKind, 0);
    QVERIFY(redraws >= 1);
    // The pipes' list is empty now: nothing to edit or delete, and its
    // current item is none.
    browser_->SetCurrentObject(ocPipe, CurrentIndex[ocPipe]);
    // The pipes went as a side effect of deleting a junction, not through the pipe list, so their
    // current index has to be corrected to -1 all the same.
    QCOMPARE(CurrentIndex[ocPipe], -1);
    QVERIFY(!browser_->EditButton()->isEnabled());
    QVERIFY(!editor_->isVisible());
}

// Replaces the pattern, curve and control editors by hooks that record their argument, then checks
// which of them each category reaches and that other objects go to the Property Editor.
void TBrowserTest::editOpensTheRightEditor()
{
    QList<int> patterns, curves;
    QList<bool> controls;
    browser_->Hooks.EditPattern = [&](int index) {
        patterns << index;
        return false;
    };
    browser_->Hooks.EditCurve = [&](int index) {
        curves << index;
        return false;
    };
    browser_->Hooks.EditControls = [&](bool rules) {
        controls << rules;
        return false;
    };
    // Shown first, so that the check that it is hidden after editing a pattern has something to
    // prove.
    editor_->show();
    browser_->SetCurrentObject(ocPattern, 0);
    browser_->BtnEditClick();
    QCOMPARE(patterns, QList<int>{0});
    QVERIFY(!editor_->isVisible());
    // "Add" makes a pattern and opens it.
    browser_->BtnAddClick();
    QCOMPARE(ProjectNet.Count(ocPattern), 2);
    // Add passes the index of the new pattern, 1, to the same hook that Edit called with 0.
    QCOMPARE(patterns, (QList<int>{0, 1}));
    browser_->SetCurrentObject(ocCurve, -1);
    browser_->BtnAddClick();
    // With no curve present, Add makes the first one and opens it at index 0.
    QCOMPARE(curves, QList<int>{0});
    browser_->SetCurrentObject(ocControl, 1);
    browser_->BtnEditClick();
    browser_->SetCurrentObject(ocControl, 0);
    browser_->BtnEditClick();
    // Item 1, Rule-Based, calls the hook with true and item 0 with false, in the order the two
    // were edited.
    QCOMPARE(controls, (QList<bool>{true, false}));
    // Other objects go to the Property Editor.
    browser_->SetCurrentObject(ocValve, 0);
    browser_->BtnEditClick();
    QVERIFY(editor_->isVisible());
    QCOMPARE(editor_->windowTitle(), QString("Valve V1"));
    // The real editors are the default ones.
    TBrowserForm plain;
    // This browser has none of the recording hooks, so Edit goes to the built-in pattern dialog,
    // which the scripted dialogs note by name instead of waiting for a user.
    plain.SetCurrentObject(ocPattern, 0);
    plain.BtnEditClick();
    QCOMPARE(script_.DialogNames, QStringList{"pattern"});
}

// Return, Insert, Delete, typed letters and a double click on the list have to do the same as the
// buttons and a selection.
void TBrowserTest::listKeysAndTypeAhead()
{
    TItemListView* list = browser_->ItemListBox();
    list->show();
    list->setFocus();
    browser_->SetCurrentObject(ocJunction, 0);
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(editor_->isVisible());
    QCOMPARE(editor_->windowTitle(), QString("Junction J1"));
    editor_->hide();
    QTest::keyClick(list, Qt::Key_Insert);
    QCOMPARE(ProjectNet.Count(ocJunction), 4);
    // The new junction is appended as the fourth and becomes current at index 3.
    QCOMPARE(CurrentIndex[ocJunction], 3);
    // Typing an ID's start finds it.
    QTest::keyClicks(list, "J5");
    // All of J1, J3 and J5 begin with J, so both keys have to count together as one prefix to
    // reach index 2.
    QCOMPARE(CurrentIndex[ocJunction], 2);
    QCOMPARE(editor_->windowTitle(), QString("Junction J5"));
    // A double click edits.
    editor_->hide();
    const QRect first = list->visualRect(list->model()->index(0, 0));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, first.center());
    QVERIFY(editor_->isVisible());
    QCOMPARE(editor_->windowTitle(), QString("Junction J1"));
    // Insert and Delete do nothing for controls.
    browser_->SetCurrentObject(ocControl, 0);
    QTest::keyClick(list, Qt::Key_Delete);
    // Delete is off for controls, and the key must obey that rule as the button does: both entries
    // remain.
    QCOMPARE(ProjectNet.Count(ocControl), 2);
}

// Checks the path in both directions: a selection in the browser goes on to the map hooks and the
// editor, and a step in the editor comes back to the browser.
void TBrowserTest::currentObjectReachesMapAndEditor()
{
    QList<QPair<int, int>> selected;
    int cleared = 0;
    browser_->Hooks.SelectOnMap = [&](int kind, int index) { selected << qMakePair(kind, index); };
    browser_->Hooks.ClearMapSelection = [&] { ++cleared; };
    editor_->show();
    browser_->SetCurrentObject(ocTank, 0);
    // Just the last call is compared; earlier ones are left open.
    QCOMPARE(selected.last(), qMakePair(int(ocTank), 0));
    QCOMPARE(browser_->SelectedKind(), int(ocTank));
    QCOMPARE(editor_->windowTitle(), QString("Tank J2"));
    QCOMPARE(EditedKind, int(ocTank));
    browser_->SetCurrentObject(ocPattern, 0);
    // A pattern has no place on the map, so the map selection is cleared and SelectedKind()
    // becomes -1. The editor keeps its last object, the tank, instead of showing the pattern.
    QCOMPARE(cleared, 1);
    QCOMPARE(browser_->SelectedKind(), -1);
    QCOMPARE(editor_->windowTitle(), QString("Tank J2"));
    // For options the index is the group, so ogEnergy selects the energy group and the editor
    // shows it like an object.
    browser_->SetCurrentObject(ocOption, ogEnergy);
    QCOMPARE(editor_->windowTitle(), QString("Energy Options"));
    browser_->SetCurrentObject(ocCurve, -1);
    // No current curve means nothing to show, which hides the editor instead of leaving the old
    // contents.
    QVERIFY(!editor_->isVisible());
    // Page Down in the editor moves the browser too.
    editor_->ShowAndEdit(ocJunction, 0);
    browser_->SetCurrentObject(ocJunction, 0);
    // The key is meant for the editor's grid, so its window is made the active one first. Page
    // Down then goes through the SelectObject hook of init() to the browser, and both end at J3.
    QApplication::setActiveWindow(editor_);
    QTest::keyClick(editor_->Editor()->Grid(), Qt::Key_PageDown);
    QCOMPARE(CurrentIndex[ocJunction], 1);
    QCOMPARE(browser_->ItemListBox()->currentIndex().row(), 1);
    QCOMPARE(editor_->windowTitle(), QString("Junction J3"));
    // A new project: the editor no longer shows an object of the old one.
    browser_->ClearBrowser();
    QVERIFY(!editor_->isVisible());
    // ValidateProperty() writes to the object named by EditedKind and EditedIndex. With the kind
    // at -1 it must refuse, or a late entry could reach an object of the old project.
    QCOMPARE(EditedKind, -1);
    QString value = "5";
    QString error;
    QVERIFY(!ValidateProperty(5, value, error));
}

// Starts on the second page, so that the return to page 0 can be seen, and lets
// CurrentIndex[ocOption] choose the group to open.
void TBrowserTest::optionsGroupInEditor()
{
    browser_->Pages()->setCurrentIndex(1);
    CurrentIndex[ocOption] = ogQuality;
    browser_->ShowOptionsGroup();
    QCOMPARE(browser_->Pages()->currentIndex(), 0);
    QCOMPARE(CurrentCategory, int(ocOption));
    QVERIFY(editor_->isVisible());
    QCOMPARE(editor_->windowTitle(), QString("Quality Options"));
    QCOMPARE(editor_->Editor()->Value(0), QString("None"));
}

// Whether the list allows drags is settled on a mouse press, depending on a graph selection window
// being there; so each state is checked after a press and release without movement.
void TBrowserTest::dragsOnlyForGraphSelection()
{
    TItemListView* list = browser_->ItemListBox();
    list->show();
    QApplication::processEvents();
    const QRect first = list->visualRect(list->model()->index(0, 0));
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, first.center());
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, first.center());
    QVERIFY(!list->dragEnabled());
    QWidget graphs;
    // The window is recognised by its object name, so a plain widget with that name is enough
    // here.
    graphs.setObjectName("GraphSelectForm");
    graphs.show();
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, first.center());
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, first.center());
    QVERIFY(list->dragEnabled());
    // mimeData() returns a new object that the caller has to delete, hence the unique_ptr.
    std::unique_ptr<QMimeData> mime(list->model()->mimeData({list->model()->index(1, 0)}));
    QCOMPARE(mime->text(), QString("J3"));
}

void TBrowserTest::badRowDrawnEmpty()
{
    TItemListModel* model = browser_->ItemModel();
    // Entries vanish behind the model's back.
    ProjectNet.DeleteObjectAt(ocJunction, 2);
    // Must come before the call that writes the warning; the test also fails if the warning never
    // appears. The model still counts three rows while the network holds two, so row 2 is one too
    // far.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Junction list: item 2 asked for, 2 held"));
    QCOMPARE(model->data(model->index(2, 0), Qt::DisplayRole), QVariant());
    // The bad row is counted and drawn empty, with no message box, since painting asks for rows
    // again and again.
    QCOMPARE(model->BadRows(), 1);
    QVERIFY(script_.Messages.empty());
    // Reload() takes the row count from the network again, which brings model and network back in
    // step.
    model->Reload();
    QCOMPARE(model->rowCount(), 2);
}

// Entries are the report start plus a multiple of the step, and the scroll bar's maximum is the
// last index: with a start of 5400 s and a step of 2700 s the entries are 5400, 8100 and 10800 s,
// shown as 1:30, 2:15 and 3:00, with maximum 2.
void TBrowserTest::timeList_data()
{
    QTest::addColumn<int>("duration");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("periods");
    QTest::addColumn<int>("statistic");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("scrollMax");
    QTest::newRow("single period") << 0 << 0 << 3600 << 1 << 0 << "Time" << QStringList{"Single Period"} << 0;
    QTest::newRow("a day in 6 hours") << 86400 << 0 << 21600 << 5 << 0 << "Time"
                                      << QStringList{"0:00 Hrs", "6:00 Hrs", "12:00 Hrs", "18:00 Hrs", "24:00 Hrs"} << 4;
    QTest::newRow("from 1:30, 45 minutes") << 10800 << 5400 << 2700 << 3 << 0 << "Time"
                                          << QStringList{"1:30 Hrs", "2:15 Hrs", "3:00 Hrs"} << 2;
    // A statistic gives one value for the whole run: a single entry with its name replaces the
    // times, despite the duration of a day.
    QTest::newRow("average") << 86400 << 0 << 3600 << 1 << 1 << "Time Statistic" << QStringList{"Average"} << 0;
    QTest::newRow("range") << 86400 << 0 << 3600 << 1 << 4 << "Time Statistic" << QStringList{"Range"} << 0;
}

void TBrowserTest::timeList()
{
    QFETCH(int, duration);
    QFETCH(int, start);
    QFETCH(int, step);
    QFETCH(int, periods);
    QFETCH(int, statistic);
    QFETCH(QString, label);
    QFETCH(QStringList, entries);
    QFETCH(int, scrollMax);
    TResultsSummary summary;
    summary.Duration = duration;
    summary.ReportStart = start;
    summary.ReportStep = step;
    summary.PeriodCount = periods;
    summary.StatisticFlag = statistic;
    // Left over on purpose from an earlier run; filling the list must bring it back to 0.
    ViewPeriod = 3;
    browser_->FillTimeList(summary);
    QComboBox* list = browser_->TimeListBox();
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        shown << list->itemText(i);
    QCOMPARE(shown, entries);
    QCOMPARE(browser_->TimeLabel()->text(), label);
    QCOMPARE(list->currentIndex(), 0);
    QVERIFY(list->isEnabled());
    QCOMPARE(ViewPeriod, 0);
    QCOMPARE(browser_->TimeScrollBar()->maximum(), scrollMax);
    // One entry leaves nothing to scroll, so the bar is on only for a run with a duration and no
    // statistic, while the list itself stays enabled.
    QCOMPARE(browser_->TimeScrollBar()->isEnabled(), duration > 0 && statistic == 0);
    // Results discarded: the result variables' units follow the options.
    ProjectNet.Options.PropValues[opt::FlowUnits] = "GPM";
    browser_->ResetTimeList();
    // Entry 4 takes the flow unit itself; entry 6, the pressure, follows from it: GPM belongs to
    // the US units, so it becomes psi.
    QCOMPARE(NodeVarUnits[4].UnitsText, QString("GPM"));
    QCOMPARE(NodeVarUnits[6].UnitsText, QString("psi"));
    QCOMPARE(list->count(), 0);
    QVERIFY(!list->isEnabled());
    QVERIFY(!browser_->TimeScrollBar()->isEnabled());
    QCOMPARE(browser_->TimeLabel()->text(), QString("Time"));
    QCOMPARE(browser_->TimeCaption(), QString());
}

// An empty caption marks a start time that cannot be read; the test expects ClockText() to return
// false for it.
void TBrowserTest::clockCaption_data()
{
    QTest::addColumn<QString>("clock");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("caption");
    QTest::newRow("12 am + 6 h") << "12 am" << 21600 << "Day 1, 6:00 AM";
    QTest::newRow("12 am") << "12 am" << 0 << "Day 1, 12:00 AM";
    // 108000 s are 30 hours: one full day and six hours more, so day 2 at six.
    QTest::newRow("12 am + 30 h") << "12 AM" << 108000 << "Day 2, 6:00 AM";
    // 18:00 plus 7 hours is 1:00, yet the day stays 1: it counts full days of elapsed time, and
    // 25200 s are less than 86400, even though the clock has passed midnight.
    QTest::newRow("6 pm + 7 h") << "6 pm" << 25200 << "Day 1, 1:00 AM";
    QTest::newRow("6:30 PM") << "6:30 PM" << 0 << "Day 1, 6:30 PM";
    QTest::newRow("12:30 pm") << "12:30 pm" << 0 << "Day 1, 12:30 PM";
    // A plain number is read as decimal hours: 8.5 is 8:30, and one hour later it is 9:30.
    QTest::newRow("decimal hours 8.5 + 1 h") << "8.5" << 3600 << "Day 1, 9:30 AM";
    QTest::newRow("13:45") << "13:45" << 0 << "Day 1, 1:45 PM";
    QTest::newRow("unreadable") << "dawn" << 0 << "";
    // Hours beyond the day are refused instead of wrapped, and so is 13 together with pm.
    QTest::newRow("25 hours") << "25" << 0 << "";
    QTest::newRow("13 pm") << "13 pm" << 0 << "";
}

void TBrowserTest::clockCaption()
{
    QFETCH(QString, clock);
    QFETCH(int, seconds);
    QFETCH(QString, caption);
    QString text;
    QCOMPARE(ClockText(clock, seconds, text), !caption.isEmpty());
    QCOMPARE(text, caption);
    // Through the time list.
    ProjectNet.Options.PropValues[opt::StartTime] = clock;
    // Starts with a wrong text, so that an unreadable clock has to send an empty caption and
    // cannot pass by sending nothing.
    QString shown = "stale";
    browser_->Hooks.SetTimeCaption = [&](const QString& t) { shown = t; };
    TResultsSummary summary;
    // Period 0 falls on the tested number of seconds because the report starts there; the extra
    // hour keeps the duration above zero when that number is 0.
    summary.Duration = seconds + 3600;
    summary.ReportStart = seconds;
    summary.ReportStep = 3600;
    summary.PeriodCount = 2;
    browser_->FillTimeList(summary);
    QCOMPARE(shown, caption);
}

// Chooses periods by list, scroll bar and direct call, and counts the period changes and redraws
// each of them causes.
void TBrowserTest::periodChoiceAndScrollBar()
{
    ResultsAvailable = true;
    QList<int> periods;
    int redraws = 0;
    browser_->Hooks.ChangePeriod = [&](int period) {
        periods << period;
        return true;
    };
    InputHooks().RedrawMap = [&] { ++redraws; };
    TResultsSummary summary;
    summary.Duration = 86400;
    summary.ReportStep = 21600;
    summary.PeriodCount = 5;
    browser_->FillTimeList(summary);
    editor_->ShowAndEdit(ocJunction, 0);
    browser_->TimeListBox()->setCurrentIndex(2);
    // Emitted by hand, as setCurrentIndex() alone does not count as a user's choice.
    emit browser_->TimeListBox()->activated(2);
    QCOMPARE(ViewPeriod, 2);
    QCOMPARE(browser_->TimeScrollBar()->value(), 2);
    // Period 2 at steps of 21600 s is 43200 s, twelve hours after a start at midnight.
    QCOMPARE(browser_->TimeCaption(), QString("Day 1, 12:00 PM"));
    // A single entry: filling the list reset the period without calling the hook.
    QCOMPARE(periods, QList<int>{2});
    // Nothing shown changed class and there are no arrows: no redraw.
    QCOMPARE(redraws, 0);
    // A line step chooses at once; a dragged thumb only when released.
    QScrollBar* bar = browser_->TimeScrollBar();
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(ViewPeriod, 3);
    QCOMPARE(browser_->TimeListBox()->currentText(), QString("18:00 Hrs"));
    bar->setSliderDown(true);
    bar->setSliderPosition(1);
    // While the thumb is held, moving it to 1 must leave the period at 3; letting go below makes
    // the choice.
    QCOMPARE(ViewPeriod, 3);
    bar->setSliderDown(false);
    QCOMPARE(ViewPeriod, 1);
    // One call for the line step and one for the release, none for the drag in between.
    QCOMPARE(periods, (QList<int>{2, 3, 1}));
    // Flow arrows at this zoom redraw the map.
    DisplaySettings.FlowArrowKind = 1;
    // Set exactly to the limit, so the test also fixes that the lowest zoom itself already shows
    // arrows.
    ZoomPercent = DisplaySettings.ArrowMinZoom;
    browser_->ChoosePeriod(4);
    QCOMPARE(redraws, 1);
    // cleanup() does not reset DisplaySettings, so the arrows are turned off here for the tests
    // that follow.
    DisplaySettings.FlowArrowKind = 0;
}

// Animation needs results, more than one period and a result variable on view; the test takes
// these away in turn and steps the periods in both directions between.
void TBrowserTest::animationWrapsAndEnables()
{
    ResultsAvailable = true;
    browser_->Hooks.ChangePeriod = [](int) { return true; };
    TResultsSummary summary;
    summary.Duration = 86400;
    summary.ReportStep = 21600;
    summary.PeriodCount = 5;
    browser_->FillTimeList(summary);
    // An input variable shown: no animation.
    browser_->NodeViewChange(1);
    QVERIFY(!browser_->ForwardButton()->isEnabled());
    browser_->NodeViewChange(6);  // "Pressure"
    QVERIFY(browser_->ForwardButton()->isEnabled());
    // The interval falls by 100 ms per step of the speed bar: 1100 at 0, 600 at 5 and 100 at 10,
    // the three values checked in this test.
    QCOMPARE(browser_->AnimationInterval(), 600);
    QCOMPARE(browser_->SpeedBar()->value(), 5);

    // Begins at the last of the five periods, so the very first step forward has to wrap to 0.
    browser_->ChoosePeriod(4);
    QTest::mouseClick(browser_->ForwardButton(), Qt::LeftButton);
    QVERIFY(browser_->Animating());
    QVERIFY(browser_->ForwardButton()->isChecked());
    QCOMPARE(browser_->Timer()->interval(), 600);
    // Calling the tick directly checks each step without waiting for the timer.
    browser_->VCRTick();
    QCOMPARE(ViewPeriod, 0);
    browser_->VCRTick();
    QCOMPARE(ViewPeriod, 1);
    QTest::mouseClick(browser_->BackButton(), Qt::LeftButton);
    QVERIFY(browser_->BackButton()->isChecked());
    // The direction buttons exclude each other: pressing Back releases Forward while the animation
    // goes on.
    QVERIFY(!browser_->ForwardButton()->isChecked());
    browser_->VCRTick();
    QCOMPARE(ViewPeriod, 0);
    browser_->VCRTick();
    // Backwards the wrap is from 0 to the last period, 4.
    QCOMPARE(ViewPeriod, 4);
    // The timer does it too.
    browser_->SpeedBar()->setValue(10);
    // A new speed applies to the timer already running, without a stop and start.
    QCOMPARE(browser_->Timer()->interval(), 100);
    // Runs the event loop until the period is 3. A full round of five periods takes about half a
    // second at 100 ms, so a value missed between two looks comes round again within the limit.
    QTRY_COMPARE_WITH_TIMEOUT(ViewPeriod, 3, 2000);
    QTest::mouseClick(browser_->StopButton(), Qt::LeftButton);
    QVERIFY(!browser_->Animating());
    QVERIFY(!browser_->BackButton()->isChecked());
    browser_->SpeedBar()->setValue(0);
    QCOMPARE(browser_->AnimationInterval(), 1100);
    QTest::mouseClick(browser_->ForwardButton(), Qt::LeftButton);
    QTest::mouseClick(browser_->RewindButton(), Qt::LeftButton);
    QVERIFY(!browser_->Animating());
    // Rewind both stops the animation and returns to the first period.
    QCOMPARE(ViewPeriod, 0);

    // A single period: no animation, and a running one stops.
    QTest::mouseClick(browser_->ForwardButton(), Qt::LeftButton);
    summary.Duration = 0;
    summary.PeriodCount = 1;
    browser_->FillTimeList(summary);
    QVERIFY(!browser_->ForwardButton()->isEnabled());
    QVERIFY(!browser_->BackButton()->isEnabled());
    QVERIFY(!browser_->RewindButton()->isEnabled());
    // Filling the list with a single period has to stop the animation started just above, not
    // merely turn the buttons off.
    QVERIFY(!browser_->Animating());
    // Results gone: none either.
    summary.Duration = 86400;
    summary.PeriodCount = 5;
    browser_->FillTimeList(summary);
    QVERIFY(browser_->ForwardButton()->isEnabled());
    // Cleared before ResetTimeList(), which sets the buttons according to this flag.
    ResultsAvailable = false;
    browser_->ResetTimeList();
    QVERIFY(!browser_->ForwardButton()->isEnabled());
}

// Connects the browser to a real canvas through the hooks and reads a pixel at a junction, so that
// colour class, drawing and legend are checked together.
void TBrowserTest::noViewHidesLegendPaintsPlain()
{
    MapExtent.MinX = -200;
    MapExtent.MinY = -100;
    MapExtent.MaxX = 600;
    MapExtent.MaxY = 500;
    TMapCanvas canvas;
    canvas.resize(300, 300);
    canvas.show();
    // The canvas must be on the screen with its final size before the map is drawn and the
    // legends' visibility is asked for.
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));
    canvas.RefreshMapView();
    InputHooks().RedrawMap = [&] { canvas.RefreshMapView(); };
    InputHooks().RefreshLegends = [&] { canvas.UpdateLegends(); };
    ProjectNet.JuncAt(0)->PropValues[slot::JuncElev] = "60";  // class 2 of 25, 50, 75, 100
    browser_->NodeViewChange(1);
    QCOMPARE(browser_->NodeViewBox()->currentText(), QString("Elevation"));
    const QPoint p = canvas.Map.NodePixel(ocJunction, 0);
    // A pixel outside the bitmap has no defined colour, so the position is checked before it is
    // read.
    QVERIFY(canvas.Map.MapBitmap.rect().contains(p));
    // 60 is past the limits 25 and 50 but below 75, which makes it class 2, counting from 0.
    QCOMPARE(ProjectNet.NodeAt(ocJunction, 0)->ColorClass, 2);
    // If the class colour and the plain colour were the same, the two pixel comparisons could not
    // tell the views apart.
    QVERIFY(ToQColor(NodeClassColors[2]) != ToQColor(canvas.Map.PlainColor()));
    QCOMPARE(QColor(canvas.Map.MapBitmap.pixel(p)), ToQColor(NodeClassColors[2]));
    QVERIFY(canvas.LegendPanel(TMapCanvas::lkNode)->isVisible());
    browser_->NodeViewChange(0);
    QCOMPARE(NodeViewVariable, 0);
    QVERIFY(!canvas.LegendPanel(TMapCanvas::lkNode)->isVisible());
    // -1 means no class: the object is drawn in the plain colour, as the pixel below confirms.
    QCOMPARE(ProjectNet.NodeAt(ocJunction, 0)->ColorClass, -1);
    QCOMPARE(QColor(canvas.Map.MapBitmap.pixel(p)), ToQColor(canvas.Map.PlainColor()));
    // Links alike.
    browser_->LinkViewChange(1);  // "Length"
    QVERIFY(canvas.LegendPanel(TMapCanvas::lkLink)->isVisible());
    browser_->LinkViewChange(0);
    QVERIFY(!canvas.LegendPanel(TMapCanvas::lkLink)->isVisible());
    QCOMPARE(ProjectNet.LinkAt(ocPipe, 0)->ColorClass, -1);
}

// Changes the quality option through ValidateProperty() and checks that the entries in both view
// lists are renamed in place.
void TBrowserTest::qualityVariablesRenamed()
{
    // ValidateProperty() works on the object these two globals name, so no editor has to be open.
    EditedKind = ocOption;
    EditedIndex = ogQuality;
    // Set before the option becomes Trace, because the name of the traced node is part of the new
    // entry.
    ProjectNet.Options.PropValues[opt::TraceNode] = "J1";
    QString value = "Trace";
    QString error;
    QVERIFY(ValidateProperty(0, value, error));
    QCOMPARE(browser_->NodeViewBox()->itemText(7), QString("Trace J1"));
    QCOMPARE(browser_->LinkViewBox()->itemText(11), QString("Trace J1"));
    value = "Chlorine";
    QVERIFY(ValidateProperty(0, value, error));
    QCOMPARE(browser_->NodeViewBox()->itemText(7), QString("Chlorine"));
    browser_->NodeViewChange(7);
    value = "None";
    QVERIFY(ValidateProperty(0, value, error));
    QCOMPARE(browser_->NodeViewBox()->itemText(7), QString("Quality"));
    // Renaming must not disturb the selection: the variable on view keeps its index 7 under the
    // new name.
    QCOMPARE(browser_->NodeViewBox()->currentIndex(), 7);
}

// Changes the flow units by keyboard in the real main window, then deletes a junction through the
// tool bar command.
void TBrowserTest::flowUnitsReachStatusBar()
{
    // The main window brings its own browser, editor and hooks, so those of init() are removed
    // first.
    cleanup();
    {
        // The inner block destroys the main window before the hooks are emptied and init() builds
        // the fixture again.
        TMainFixture fixture;
        TMainForm& form = fixture.Start(fixture.CopyExample("town.inp"));
        QVERIFY(form.Execute(TCommand::AnalysisOptions));
        TPropEditForm* editor = PropEditForm();
        QVERIFY(editor);
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->windowTitle(), QString("Hydraulics Options"));
        const QString before = form.FlowUnitsPanel()->text();
        QCOMPARE(before, ProjectNet.Options.PropValues[opt::FlowUnits]);
        // Takes a unit other than the present one, so that the check proves a change whatever the
        // example file uses.
        const QString units = before == "CMH" ? "LPS" : "CMH";
        QApplication::setActiveWindow(editor);
        QWidget* grid = editor->Editor()->Grid();
        grid->setFocus();
        // The first Return opens the drop-down in the current row; the second, sent to the list,
        // takes the choice over.
        QTest::keyClick(grid, Qt::Key_Return);
        QComboBox* list = editor->Editor()->ListEditor();
        QVERIFY(list->isVisible());
        list->setCurrentIndex(list->findText(units));
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(ProjectNet.Options.PropValues[opt::FlowUnits], units);
        QCOMPARE(form.FlowUnitsPanel()->text(), units);
        QVERIFY(ProjectModified);
        // The main window's browser fills its editor.
        form.BrowserForm()->SetCurrentObject(ocJunction, 0);
        QCOMPARE(editor->windowTitle(), "Junction " + ProjectNet.IdAt(ocJunction, 0));
        // The tool bar's "Delete" deletes the browser's current object.
        for (QMdiSubWindow* w : form.MdiArea()->subWindowList())
            if (w->widget() == form.BrowserForm())
                form.MdiArea()->setActiveSubWindow(w);
        const int junctions = ProjectNet.Count(ocJunction);
        // Goes to the fixture's own script: script_ was taken out of use by cleanup().
        fixture.Script.MessageAnswers = {mbYes};
        QVERIFY(form.Execute(TCommand::ToolDelete));
        QCOMPARE(fixture.Script.LastText(), QString("Delete selected object?"));
        QCOMPARE(ProjectNet.Count(ocJunction), junctions - 1);
    }
    // cleanup() leaves these hooks alone, so what the main window put there is removed here.
    EditorHooks() = TEditorHooks();
    InputHooks() = TInputHooks();
    // QtTest still calls cleanup() after this test, and it should find the usual fixture.
    init();
}

// Starts the program itself once per case, so its exit code, image and messages are checked as a
// user would get them, apart from this process's globals.
void TBrowserTest::screenshotsOfBothWindows()
{
    QTemporaryDir dir;
    const QString town = QString(AQ_EXAMPLES) + "/town.inp";
    struct TCase {
        QStringList Arguments;
        int Code;
        QSize Size;  // invalid: any
    };
    // Exit code 1 stands for a well-formed selection that names no existing object, 2 for one
    // without the kind and ID parts.
    const TCase cases[] = {
        {{"--window", "browser", "--select", "Pipe:p3"}, 0, QSize()},
        {{"--window", "property-editor", "--select", "Junction:J2", "--size", "320x400"}, 0, QSize(320, 400)},
        {{"--window", "property-editor", "--select", "Option:Times"}, 0, QSize()},
        {{"--window", "property-editor"}, 0, QSize()},
        {{"--window", "browser", "--select", "Junction:NOPE"}, 1, QSize()},
        {{"--window", "browser", "--select", "Nothing"}, 2, QSize()},
    };
    int k = 0;
    for (const TCase& c : cases) {
        // Each case has its own file name, so an image from an earlier case cannot satisfy the
        // check for this one.
        const QString image = dir.filePath(QString("shot%1.png").arg(k++));
        QProcess program;
        // Joins both output streams, so the message is found whichever one it was written to.
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(AQ_MAIN_PROGRAM, QStringList{"--screenshot", image} + c.Arguments + QStringList{town});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitCode(), c.Code);
        // A failed run must leave no image behind.
        QCOMPARE(QFileInfo::exists(image), c.Code == 0);
        if (c.Code == 0 && c.Size.isValid())
            QCOMPARE(QImage(image).size(), c.Size);
        if (c.Code == 1)
            QVERIFY(program.readAll().contains("--select: there is no Junction:NOPE"));
    }
}

// Runs a real simulation in the main window and follows its results into the time list, the
// editor's rows and the run indicator, up to a new project that clears them.
void TBrowserTest::runFillsTimeListAndResultRows()
{
    cleanup();
    // cleanup() does not restore this global, so it is kept here and put back after the fixture is
    // gone.
    const QString tempDir = TempDir;
    {
        TMainFixture fixture;
        TMainForm& form = fixture.Start(fixture.CopyExample("town.inp"));
        TempDir = fixture.Dir.path() + "/";
        // Takes the user's place when a dialog opens: for the simulation window it runs once,
        // accepts and returns 1; for other dialogs it returns 0.
        fixture.Script.DialogActions.push_back([](QObject* dialog) {
            auto* run = qobject_cast<TSimulationForm*>(dialog);
            if (!run)
                return 0;
            run->show();
            run->RunOnce();
            run->accept();
            return 1;
        });
        QVERIFY(form.Execute(TCommand::RunAnalysis));
        QVERIFY(ResultsAvailable);
        TBrowserForm* browser = form.BrowserForm();
        QComboBox* times = browser->TimeListBox();
        // 24 hours reported hourly from 0:00.
        QCOMPARE(times->count(), 25);
        QCOMPARE(times->itemText(0), QString("0:00 Hrs"));
        QCOMPARE(times->itemText(24), QString("24:00 Hrs"));
        QCOMPARE(browser->TimeCaption(), QString("Day 1, 12:00 AM"));
        // J2: base demand 120 under the pattern DAY (0.5 at midnight, 0.9 at
        // six in the morning).
        int c = -1, j2 = -1;
        // Looks the node up by ID, so the test does not depend on its position in the example
        // file.
        QVERIFY(ProjectNet.LookupNode("J2", c, j2));
        browser->SetCurrentObject(ocJunction, j2);
        browser->BtnEditClick();
        TPropEditForm* editor = PropEditForm();
        QVERIFY(editor->isVisible());
        // 120 * 0.5 = 60.00, the demand at midnight.
        QCOMPARE(editor->Editor()->Value(12), QString("60.00"));
        times->setCurrentIndex(6);
        emit times->activated(6);
        QCOMPARE(ViewPeriod, 6);
        QCOMPARE(browser->TimeCaption(), QString("Day 1, 6:00 AM"));
        // 120 * 0.9 = 108.00. The editor was not opened again: choosing a period has to refresh
        // the result rows of the object on show.
        QCOMPARE(editor->Editor()->Value(12), QString("108.00"));
        // Pressures shown: the animation may run.
        browser->NodeViewChange(6);
        QVERIFY(browser->ForwardButton()->isEnabled());
        // An edit makes the results out of date, a new project clears them.
        QCOMPARE(form.RunIndicatorState(), 1);
        editor->Editor()->Grid()->setFocus();
        EditedKind = ocJunction;
        EditedIndex = j2;
        QString value = "151";
        QString error;
        QVERIFY(ValidateProperty(5, value, error));
        QCOMPARE(form.RunIndicatorState(), 2);
        form.NewProject(false);
        QCOMPARE(times->count(), 0);
        QVERIFY(!browser->ForwardButton()->isEnabled());
        QVERIFY(!editor->isVisible());
    }
    TempDir = tempDir;
    EditorHooks() = TEditorHooks();
    InputHooks() = TInputHooks();
    init();
}

// Supplies main() with a QApplication, which the widgets need. The .moc file is included because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TBrowserTest)
#include "browser_test.moc"
