// The project summary, preferences, defaults, About box and help, run
// through the scripted dialogs with real widgets: keys typed, buttons
// clicked, tabs switched with Ctrl+Tab.
#include "Dabout.h"
#include "Ddefault.h"
#include "Dprefers.h"
#include "Fsummary.h"
#include "PropEdit.h"
#include "Udialogs.h"
#include "Ufileio.h"
#include "Uglobals.h"
#include "Uhelp.h"
#include "Uinifile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

namespace {

// Finds the widget that would receive the keys. focusWidget() remembers the last child given the
// focus even while the window is not the active one, so the tests also work when another window is
// in front. Without such a child the window itself gets the keys.
QWidget* Focus(QWidget* window) { return window->focusWidget() ? window->focusWidget() : window; }

// The focus is looked up again for each character, because the first one can open an editor in a
// grid and the rest must go there. Characters outside Latin-1 cannot be typed this way, and an
// empty text sends nothing.
void Type(QWidget* window, const QString& text) {
    for (QChar c : text) QTest::keyClick(Focus(window), c.toLatin1());
}

void Press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(Focus(window), key, modifiers);
}

// Clicks and keys need a window that is really on screen. False means it did not appear in time;
// the scripted actions then return 0, which counts as a rejected dialog.
bool ShowForUser(QDialog* dialog) {
    dialog->show();
    return QTest::qWaitForWindowExposed(dialog);
}

// A check box is clicked on its box, at its left.
void ClickBox(QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// Finds the button by its role, not by its caption, in the first button box of the dialog. A
// return from here does not mean that the dialog has closed: if a value is refused it stays open.
void ClickOk(QDialog* dialog) {
    auto* box = dialog->findChild<QDialogButtonBox*>();
    QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

// Types a value into a row of a property grid: the row is made current
// with the arrow keys, then the typed text starts the edit, Enter commits.
void EnterValue(QWidget* window, TPropEdit* grid, int row, const QString& text) {
    // Edit() comes first so that the grid has the focus and the arrow keys reach it. The row must
    // be one the grid can move to, since the loops end only when Row() has arrived there. Whether
    // the value was accepted is not reported; a caller sees that from the messages or from the
    // grid.
    grid->Edit();
    while (grid->Row() < row) Press(window, Qt::Key_Down);
    while (grid->Row() > row) Press(window, Qt::Key_Up);
    Type(window, text);
    Press(window, Qt::Key_Return);
}

// A file that cannot be opened gives an empty text, so a check with contains() simply fails.
QString IniText(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

// Qt Test calls initTestCase once, then init and cleanup around each test and each data row. A
// test usually queues a function in DialogActions, calls the function that opens the dialog, and
// checks the globals afterwards. The queued function plays the user, and its return value is the
// result of the dialog.
class TDialogsTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;
    // Lives for one test: created in init, deleted in cleanup. Messages and dialog names therefore
    // start out empty each time.
    TScriptedDialogs* dialogs_ = nullptr;
    // The temporary directory found at the start, put back before each test because the
    // preferences can change it.
    QString tempDir_;

    // The settings file lies in a temporary folder, which keeps the tests away from the settings
    // of the person running them.
    QString Ini() const { return folder_.filePath("aquora2.ini"); }

private slots:
    // The file name is redirected before the first test, so nothing reads or writes settings at
    // the usual place.
    void initTestCase() {
        QVERIFY(folder_.isValid());
        SetSettingsFileName(Ini());
        tempDir_ = TempDir;
    }

    // The order matters: a new project takes its defaults from the settings file, so that file
    // must be gone before PrepareProject() runs. If it were left, one test's saved defaults would
    // leak into the next.
    void init() {
        QFile::remove(Ini());
        TempDir = tempDir_;
        Preferences = TPreferences();
        ResetDecimals();
        dialogs_ = new TScriptedDialogs;
        SetDialogs(dialogs_);
        PrepareProject();
    }

    // The global pointer is cleared before the object is deleted, so it does not point at freed
    // memory in between. Qt Test calls this after a failed test as well.
    void cleanup() {
        SetDialogs(nullptr);
        delete dialogs_;
        dialogs_ = nullptr;
    }

    // ---- Project summary

    void SummaryShowsTheCountsAndOptionsOfTown() {
        // orInputFile tells that the file was read as a text input file and not as a saved
        // project.
        QCOMPARE(OpenProjectOrInput(AQ_EXAMPLES "/town.inp"), orInputFile);
        const QStringList expected = {
            " Number of Junctions     8", " Number of Reservoirs    1", " Number of Tanks         1",
            " Number of Pipes         9", " Number of Pumps         1", " Number of Valves        1",
            " Flow Units              GPM", " Headloss Formula        H-W",
            " Quality Parameter       Chlorine"};
        // The padding between name and value is part of the comparison, as the dialog displays
        // these lines unchanged.
        QCOMPARE(SummaryStatistics(ProjectNet), expected);

        QString shown, title;
        // Returning 0 amounts to Cancel. If the object is some other dialog, the cast fails, the
        // captured strings stay empty and the comparisons below catch it.
        dialogs_->DialogActions.push_back([&](QObject* object) {
            auto* form = qobject_cast<TSummaryForm*>(object);
            if (!form || !ShowForUser(form)) return 0;
            shown = form->StatisticsView()->toPlainText();
            title = form->windowTitle();
            return 0;
        });
        QVERIFY(!ShowProjectSummary(nullptr));
        QCOMPARE(dialogs_->DialogNames, QStringList{"summary"});
        QCOMPARE(title, QString("Project Summary"));
        QCOMPARE(shown, expected.join('\n'));
    }

    // Follows an edit from the keyboard to the project: the title and the notes are extended, OK
    // stores both, and the page header takes over the new title.
    void SummaryCancelAppearsAfterAnEditAndOkStores() {
        QCOMPARE(OpenProjectOrInput(AQ_EXAMPLES "/town.inp"), orInputFile);
        const QString oldTitle = ProjectNet.Options.Title;
        QVERIFY(!oldTitle.isEmpty());
        bool hiddenBefore = false, shownAfter = false;
        QString boxText;
        dialogs_->DialogActions.push_back([&](QObject* object) {
            auto* form = qobject_cast<TSummaryForm*>(object);
            if (!form || !ShowForUser(form)) return 0;
            // Read after the window is on screen, because before that every child counts as not
            // visible and the check would prove nothing.
            hiddenBefore = !form->CancelButton()->isVisible();
            boxText = form->HeaderBox()->text();
            // End puts the cursor behind the old title, so the text is added to it instead of
            // replacing it.
            form->TitleEdit()->setFocus();
            Press(form, Qt::Key_End);
            Type(form, " - design 2027");
            shownAfter = form->CancelButton()->isVisible();
            // In a scrolling text widget the viewport receives the mouse. The click moves the
            // focus to the notes; Ctrl+End and Return then start a new line after the last one,
            // which is why the typed text is the last note.
            QTest::mouseClick(form->NotesEdit()->viewport(), Qt::LeftButton);
            Press(form, Qt::Key_End, Qt::ControlModifier);
            Press(form, Qt::Key_Return);
            Type(form, "New main along P3");
            QTest::mouseClick(form->OkButton(), Qt::LeftButton);
            return form->result();
        });
        // Cleared after the file has been opened, so that a true value can only come from the
        // dialog.
        ProjectModified = false;
        QVERIFY(ShowProjectSummary(nullptr));
        QVERIFY(hiddenBefore);
        QCOMPARE(boxText, QString("Use as header for printing"));
        QVERIFY(shownAfter);
        QCOMPARE(ProjectNet.Options.Title, oldTitle + " - design 2027");
        QCOMPARE(ProjectNet.Options.Notes.last(), QString("New main along P3"));
        QVERIFY(ProjectModified);
        // The header box is read but not clicked, so this result comes from the state in which the
        // dialog opened it.
        QVERIFY(PageLayout.TitleAsHeader);
        QCOMPARE(PageLayout.HeaderText, ProjectNet.Options.Title);
    }

    void SummaryCancelKeepsTheProject() {
        QCOMPARE(OpenProjectOrInput(AQ_EXAMPLES "/town.inp"), orInputFile);
        const QString oldTitle = ProjectNet.Options.Title;
        const QStringList oldNotes = ProjectNet.Options.Notes;
        dialogs_->DialogActions.push_back([&](QObject* object) {
            auto* form = qobject_cast<TSummaryForm*>(object);
            if (!form || !ShowForUser(form)) return 0;
            // The letter is needed to bring up the Cancel button, which stays hidden until
            // something has been edited.
            form->TitleEdit()->setFocus();
            Type(form, "x");
            QTest::mouseClick(form->CancelButton(), Qt::LeftButton);
            return form->result();
        });
        ProjectModified = false;
        QVERIFY(!ShowProjectSummary(nullptr));
        // Title, notes and the modified flag are checked separately, since a dialog that wrote to
        // the project while typing could still return the right result.
        QCOMPARE(ProjectNet.Options.Title, oldTitle);
        QCOMPARE(ProjectNet.Options.Notes, oldNotes);
        QVERIFY(!ProjectModified);
    }

    // ---- Preferences

    void PreferencesRefuseAMissingDirectoryOnTheGeneralPage() {
        // Two directories take part: this one exists and is accepted in the end, the other is a
        // name in the test folder for which no directory is created.
        QTemporaryDir usable;
        QVERIFY(usable.isValid());
        const QString before = TempDir;
        const QString missing = folder_.filePath("no-such-folder");
        QString firstWarning;
        int pageAfterRefusal = -1;
        QString pageText;
        bool stayedOpen = false;
        QString fieldAfterRefusal;
        dialogs_->DialogActions.push_back([&](QObject* object) {
            auto* form = qobject_cast<TPreferencesForm*>(object);
            if (!form || !ShowForUser(form)) return 0;
            form->TempDirEdit()->setFocus();
            form->TempDirEdit()->selectAll();
            Type(form, missing);
            // The dialog is left on the second page on purpose. The refusal has to bring back the
            // first page, where the wrong entry is.
            form->Pages()->setCurrentIndex(1);  // "Formats"
            ClickOk(form);
            // Everything is read right after the refusal, before the second attempt changes it.
            firstWarning = dialogs_->LastText();
            pageAfterRefusal = form->Pages()->currentIndex();
            pageText = form->Pages()->tabText(pageAfterRefusal);
            stayedOpen = form->isVisible() && form->result() != QDialog::Accepted;
            // The refused text does not stay in the field; the directory in use before comes back.
            fieldAfterRefusal = form->TempDirEdit()->text();
            // "Select..." fills the field from the directory chooser.
            dialogs_->DirectoryAnswers.push_back(usable.path());
            // The answer is queued before the click, because the click asks for a directory and
            // gets it from there.
            QTest::mouseClick(form->SelectButton(), Qt::LeftButton);
            ClickOk(form);
            return form->result();
        });
        const TPrefsResult result = ShowPreferences(nullptr);
        QCOMPARE(dialogs_->DialogNames, QStringList{"preferences"});
        // The message shows the path with a slash at its end, so the slash is added before the
        // check for the directory. The accepted directory is stored in the same form.
        QCOMPARE(firstWarning, missing + "/ - directory does not exist.");
        QCOMPARE(dialogs_->Messages.front().Kind, TMsgKind::Warning);
        QCOMPARE(pageAfterRefusal, 0);
        QCOMPARE(pageText, QString("General"));
        QVERIFY(stayedOpen);
        QCOMPARE(fieldAfterRefusal, before);
        QVERIFY(result.Accepted);
        QCOMPARE(TempDir, usable.path() + "/");
    }

    // Changes a check box and the decimals of two variables, and makes sure that OK hands them
    // back and Cancel does not.
    void PreferencesHandBackChecksAndDecimals() {
        const TPreferences before = Preferences;
        int frictionDigits = -1;
        dialogs_->DialogActions.push_back([&](QObject* object) {
            auto* form = qobject_cast<TPreferencesForm*>(object);
            if (!form || !ShowForUser(form)) return 0;
            ClickBox(form->BoldFontsBox());
            form->Pages()->setCurrentIndex(1);
            // The decimals box belongs to the variable chosen in the list beside it, so the
            // variable must be chosen before the number is set.
            form->NodeParameterList()->setCurrentIndex(form->NodeParameterList()->findText("Pressure"));
            form->NodeDecimalsBox()->setValue(1);
            form->LinkParameterList()->setCurrentIndex(form->LinkParameterList()->findText("Friction Factor"));
            // Read before it is changed, to prove that choosing a variable loads its own decimals
            // into the box.
            frictionDigits = form->LinkDecimalsBox()->value();
            form->LinkDecimalsBox()->setValue(4);
            ClickOk(form);
            return form->result();
        });
        const TPrefsResult result = ShowPreferences(nullptr);
        QVERIFY(result.Accepted);
        QVERIFY(result.BoldFontsChanged);
        QCOMPARE(frictionDigits, 3);  // the list shows the chosen variable's decimals
        // A click flips the box, so the expected value is the opposite of the old one, whatever
        // that was.
        QCOMPARE(Preferences.BoldFonts, !before.BoldFonts);
        QCOMPARE(NodeVarUnits[6].Decimals, 1);  // Pressure
        // Head is the neighbour of Pressure in the table; an index off by one would change it.
        QCOMPARE(NodeVarUnits[5].Decimals, 2);  // Head untouched
        QCOMPARE(LinkVarUnits[9].Decimals, 4);  // Friction Factor
        // Put back so that the second run starts from the known values.
        Preferences = before;

        // Cancel hands nothing back.
        dialogs_->DialogActions.push_back([&](QObject* object) {
            // The dialog is not shown this time: setting the box from code and calling reject()
            // need no window on screen.
            auto* form = qobject_cast<TPreferencesForm*>(object);
            if (!form) return 0;
            form->BoldFontsBox()->setChecked(!form->BoldFontsBox()->isChecked());
            form->reject();
            return form->result();
        });
        QVERIFY(!ShowPreferences(nullptr).Accepted);
        QCOMPARE(Preferences.BoldFonts, before.BoldFonts);
    }

    // ---- Defaults

    void DefaultsRowsAndCtrlTabWrapAround() {
        // This test creates the form itself instead of going through the scripted dialogs, as it
        // looks at the form without storing anything.
        TDefaultsForm form;
        QVERIFY(ShowForUser(&form));
        QCOMPARE(form.windowTitle(), QString("Defaults"));
        QTabWidget* pages = form.Pages();
        QCOMPARE(pages->count(), 3);
        QCOMPARE(pages->tabText(0), QString("ID Labels"));
        QCOMPARE(pages->tabText(1), QString("Properties"));
        QCOMPARE(pages->tabText(2), QString("Hydraulics"));
        QStringList names, values;
        form.Grid(dpIdLabels)->GetProps(names, values);
        QCOMPARE(names, (QStringList{"Junctions", "Reservoirs", "Tanks", "Pipes", "Pumps", "Valves",
                                     "Patterns", "Curves", "ID Increment"}));
        form.Grid(dpProperties)->GetProps(names, values);
        QCOMPARE(names, (QStringList{"Node Elevation", "Tank Diameter", "Tank Height", "Pipe Length",
                                     "Auto Length", "Pipe Diameter", "Pipe Roughness"}));
        // The values are compared as text, just as the grid holds them, so "20" and "20.0" would
        // differ.
        QCOMPARE(values, (QStringList{"0", "50", "20", "1", "Off", "101.6", "0.013"}));
        form.Grid(dpHydraulics)->GetProps(names, values);
        QCOMPARE(names.size(), 11);
        QCOMPARE(names.first(), QString("Flow Units"));
        QCOMPARE(values.first(), QString("LPS"));
        QCOMPARE(form.SaveBox()->text(), QString("Save as defaults for all new projects"));

        // Puts the focus inside the grid of the first page, so that the keys start from there.
        form.Grid(dpIdLabels)->Edit();
        QList<int> visited;
        for (int i = 0; i < 4; ++i) {
            Press(&form, Qt::Key_Tab, Qt::ControlModifier);
            visited << pages->currentIndex();
        }
        // Starting on page 0, four presses lead to 1, 2, then round to 0, and on to 1.
        QCOMPARE(visited, (QList<int>{1, 2, 0, 1}));
        // Also from the box below the pages.
        form.SaveBox()->setFocus();
        // The loop left page 1 open, so these two presses give 2 and then 0. The keys must work
        // although the focus is outside the pages.
        Press(&form, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(pages->currentIndex(), 2);
        Press(&form, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(pages->currentIndex(), 0);
    }

    void DefaultsPrefixAndIncrementNumberNewJunctions() {
        dialogs_->DialogActions.push_back([&](QObject* object) {
            auto* form = qobject_cast<TDefaultsForm*>(object);
            if (!form || !ShowForUser(form)) return 0;
            TPropEdit* grid = form->Grid(dpIdLabels);
            // The second call moves down from row 0 by itself, so the rows can be entered in any
            // order.
            EnterValue(form, grid, 0, "J");
            EnterValue(form, grid, ID_INCREMENT_ROW, "5");
            ClickOk(form);
            return form->result();
        });
        QVERIFY(ShowDefaults(nullptr));
        QVERIFY(ProjectModified);
        QCOMPARE(IdPrefixes[ocJunction], QString("J"));
        QCOMPARE(IdStep, 5);
        // The first number is the increment itself, not 1: prefix J and step 5 give J5. After J5
        // has been added to the project the next is 5 + 5, so J10.
        const QString first = ProjectNet.MakeNextId(ocJunction);
        QCOMPARE(first, QString("J5"));
        ProjectNet.AddObject(ocJunction, first, NewNodeObject(ocJunction));
        QCOMPARE(ProjectNet.MakeNextId(ocJunction), QString("J10"));
    }

    // A fraction, a zero and a lone point are refused one after another, and the old increment
    // must survive all three.
    void DefaultsRefuseAnIncrementThatIsNoWholeNumber() {
        QStringList refused;
        QString shownAfter;
        dialogs_->DialogActions.push_back([&](QObject* object) {
            auto* form = qobject_cast<TDefaultsForm*>(object);
            if (!form || !ShowForUser(form)) return 0;
            TPropEdit* grid = form->Grid(dpIdLabels);
            for (const char* typed : {"2.5", "0", "."}) {
                // The count before each entry makes sure that it causes exactly one message, not
                // none and not two.
                const size_t before = dialogs_->Messages.size();
                EnterValue(form, grid, ID_INCREMENT_ROW, typed);
                if (dialogs_->Messages.size() == before + 1) refused << typed;
            }
            shownAfter = grid->Value(ID_INCREMENT_ROW);
            ClickOk(form);
            return form->result();
        });
        // OK was clicked, yet the result is false: with every entry refused nothing was changed,
        // and so the project is not marked as modified.
        QVERIFY(!ShowDefaults(nullptr));
        QCOMPARE(refused, (QStringList{"2.5", "0", "."}));
        for (const auto& message : dialogs_->Messages) {
            QCOMPARE(message.Kind, TMsgKind::Error);
            QCOMPARE(message.Text, QString("Invalid Property Value"));
        }
        QCOMPARE(shownAfter, QString("1"));
        QCOMPARE(IdStep, 1);
        QVERIFY(!ProjectModified);
    }

    // Sets each default property to a value unlike the one it starts with, then creates objects
    // and looks for these values in them.
    void DefaultPropertiesReachNewObjects() {
        dialogs_->DialogActions.push_back([&](QObject* object) {
            auto* form = qobject_cast<TDefaultsForm*>(object);
            if (!form || !ShowForUser(form)) return 0;
            form->Pages()->setCurrentIndex(dpProperties);
            TPropEdit* grid = form->Grid(dpProperties);
            EnterValue(form, grid, dfNodeElevation, "-3.5");
            EnterValue(form, grid, dfTankDiameter, "30");
            EnterValue(form, grid, dfTankHeight, "8");
            EnterValue(form, grid, dfPipeLength, "250");
            EnterValue(form, grid, dfPipeDiameter, "150");
            EnterValue(form, grid, dfPipeRoughness, "0.011");
            // Auto Length is chosen from a list and not typed, so EnterValue does not fit. The
            // last entry left the grid on Pipe Roughness, two rows below, and the loop goes up
            // from there.
            grid->Edit();
            while (grid->Row() > dfAutoLength) Press(form, Qt::Key_Up);
            // The first Return opens the list and the second one, after the choice, commits it.
            Press(form, Qt::Key_Return);
            grid->ListEditor()->setCurrentIndex(grid->ListEditor()->findText("On"));
            Press(form, Qt::Key_Return);
            ClickOk(form);
            return form->result();
        });
        QVERIFY(ShowDefaults(nullptr));
        QVERIFY(AutoLength);
        const auto junction = NewNodeObject(ocJunction);
        const auto reservoir = NewNodeObject(ocReservoir);
        const auto tank = NewNodeObject(ocTank);
        const auto pipe = NewLinkObject(ocPipe);
        const auto valve = NewLinkObject(ocValve);
        // One default can serve several kinds of object: the node elevation becomes the elevation
        // of junctions and tanks and the head of reservoirs, and the pipe diameter is used for
        // valves too.
        QCOMPARE(junction->PropValues[slot::JuncElev], QString("-3.5"));
        QCOMPARE(reservoir->PropValues[slot::ResHead], QString("-3.5"));
        QCOMPARE(tank->PropValues[slot::TankElev], QString("-3.5"));
        QCOMPARE(tank->PropValues[slot::TankDiam], QString("30"));
        QCOMPARE(tank->PropValues[slot::TankMaxLvl], QString("8"));
        QCOMPARE(pipe->PropValues[slot::PipeLength], QString("250"));
        QCOMPARE(pipe->PropValues[slot::PipeDiam], QString("150"));
        QCOMPARE(pipe->PropValues[slot::PipeRough], QString("0.011"));
        QCOMPARE(valve->PropValues[slot::ValveDiam], QString("150"));
    }

    void DefaultValuesAreChecked_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("valid");
        // The value after the check, which may differ from the typed one. It is looked at in the
        // valid rows; in the others it is a filler.
        QTest::addColumn<QString>("kept");
        QTest::newRow("increment 3") << int(dpIdLabels) << ID_INCREMENT_ROW << "3" << true << "3";
        QTest::newRow("increment 2.5") << int(dpIdLabels) << ID_INCREMENT_ROW << "2.5" << false << "";
        QTest::newRow("increment 0") << int(dpIdLabels) << ID_INCREMENT_ROW << "0" << false << "";
        QTest::newRow("increment empty") << int(dpIdLabels) << ID_INCREMENT_ROW << "" << false << "";
        // A prefix may be empty, whereas an empty increment is refused, and a blank within a
        // prefix is not allowed either.
        QTest::newRow("prefix cleared") << int(dpIdLabels) << 0 << "" << true << "";
        QTest::newRow("prefix with blank") << int(dpIdLabels) << 3 << "P 1" << false << "";
        QTest::newRow("negative elevation") << int(dpProperties) << int(dfNodeElevation) << "-12.5" << true << "-12.5";
        QTest::newRow("elevation not a number") << int(dpProperties) << int(dfNodeElevation) << "-" << false << "";
        // A diameter must be greater than zero, while a roughness of zero is accepted.
        QTest::newRow("zero diameter") << int(dpProperties) << int(dfPipeDiameter) << "0" << false << "";
        QTest::newRow("zero roughness") << int(dpProperties) << int(dfPipeRoughness) << "0" << true << "0";
        // An emptied option is valid because it is filled again with its default: an empty
        // accuracy comes back as 0.001.
        QTest::newRow("emptied option") << int(dpHydraulics) << int(opt::Accuracy) << "" << true << "0.001";
        QTest::newRow("option not a number") << int(dpHydraulics) << int(opt::SpecGravity) << "." << false << "";
    }
    void DefaultValuesAreChecked() {
        QFETCH(int, page);
        QFETCH(int, row);
        QFETCH(QString, typed);
        QFETCH(bool, valid);
        QFETCH(QString, kept);
        // ValidDefaultValue can replace the text it is given, so it gets a copy and the typed text
        // stays as it was.
        QString value = typed;
        QCOMPARE(ValidDefaultValue(page, row, value), valid);
        if (valid) QCOMPARE(value, kept);
    }

    void DefaultsSavedForAllNewProjectsReachTheNextProject() {
        // Without a settings file a new project starts in LPS. This is checked first, since GPM
        // below would prove nothing if it were the starting value.
        QCOMPARE(ProjectNet.Options.PropValues[opt::FlowUnits], QString("LPS"));
        dialogs_->DialogActions.push_back([&](QObject* object) {
            auto* form = qobject_cast<TDefaultsForm*>(object);
            if (!form || !ShowForUser(form)) return 0;
            form->Grid(dpIdLabels)->Edit();
            Press(form, Qt::Key_Tab, Qt::ControlModifier);
            Press(form, Qt::Key_Tab, Qt::ControlModifier);
            TPropEdit* grid = form->Grid(dpHydraulics);
            // Two presses must lead from page 0 to page 2. If another page is in front, the
            // function gives up and the failing ShowDefaults below reports it.
            if (form->Pages()->currentWidget() != grid) return 0;
            grid->Edit();
            Press(form, Qt::Key_Return);  // opens the list on "Flow Units"
            QComboBox* list = grid->ListEditor();
            list->setCurrentIndex(list->findText("GPM"));
            Press(form, Qt::Key_Return);
            // Without this box the new defaults would apply to the open project but not be written
            // to the settings file.
            ClickBox(form->SaveBox());
            ClickOk(form);
            return form->result();
        });
        QVERIFY(ShowDefaults(nullptr));
        QCOMPARE(ProjectNet.Options.PropValues[opt::FlowUnits], QString("GPM"));
        QVERIFY(IniText(Ini()).contains("Flow Units=GPM"));

        // The next new project starts from the settings file.
        ProjectNet.Options.PropValues[opt::FlowUnits] = "CMD";
        // The units of the open project were just set to a third value, so GPM can come only from
        // the file and not from something left over.
        PrepareProject();
        QCOMPARE(ProjectNet.Options.PropValues[opt::FlowUnits], QString("GPM"));
        // The system of units follows from the flow units, so it has to change along with them.
        QCOMPARE(UnitBase, ubUS);
    }

    // ---- About and help

    void AboutNamesProductVersionAndBuild() {
        TAboutBox box;
        QStringList texts;
        // A text must match a whole label, so the product, the version and the build each need a
        // label of their own.
        for (const QLabel* label : box.findChildren<QLabel*>()) texts << label->text();
        QVERIFY(texts.contains("AQUORA 2"));
        QVERIFY(texts.contains("Version 2.0"));
        QVERIFY(texts.contains("Build 2.00.06"));
        ShowAboutBox(nullptr);
        QCOMPARE(dialogs_->DialogNames, QStringList{"about"});
    }

    // Opens every listed topic, checks the page the user sees, and then checks the page's links in
    // its source.
    void HelpPagesLoadAndTheirLinksResolve() {
        struct TCase {
            THelpTopic Topic;
            const char* MustContain;
        };
        const TCase cases[] = {
            {THelpTopic::Contents, "Input error codes"},      {THelpTopic::UnitsUS, "psi"},
            {THelpTopic::UnitsSI, "m/km"},              {THelpTopic::WhatsNew, "Reporte de Fugas"},
            {THelpTopic::Tutorial, "town.inp"},         {THelpTopic::ErrorCodes, "is not connected"},
        };
        for (const TCase& c : cases) {
            ShowHelp(c.Topic, nullptr);
            THelpWindow* window = HelpWindow();
            QVERIFY(window);
            QCOMPARE(window->Topic(), c.Topic);
            // The text looked for is specific to its page, so a wrong page would not pass. The
            // message names the page.
            QVERIFY2(window->Browser()->toPlainText().contains(c.MustContain), HelpTopicInfo(c.Topic).Page);
            QVERIFY(window->windowTitle().endsWith(HelpTopicInfo(c.Topic).Title));

            // The source is read from the resources because the links cannot be seen in the plain
            // text of the browser.
            QFile page(QString(":/help/") + HelpTopicInfo(c.Topic).Page);
            QVERIFY(page.open(QIODevice::ReadOnly));
            const QString html = QString::fromUtf8(page.readAll());
            // The first group takes the file name and stops at a #, so a link such as
            // "units.html#flow" is checked as "units.html". A link to a place within the same page
            // has no file name and does not match.
            const QRegularExpression href("href=\"([^\"#]+)(#[^\"]*)?\"");
            for (auto m = href.globalMatch(html); m.hasNext();) {
                const QString target = m.next().captured(1);
                QVERIFY2(QFile::exists(":/help/" + target), qPrintable(target));
            }
        }
        // One window, reused.
        THelpWindow* first = HelpWindow();
        // A new topic must change the content of the existing window, not open a second one.
        ShowHelp(THelpTopic::UnitsSI, nullptr);
        QCOMPARE(HelpWindow(), first);
        QVERIFY(first->isVisible());

        // Numbered contexts with a place in the pages, others the contents.
        THelpTopic topic;
        QString anchor;
        // A known context number gives a page and also a place in it.
        QVERIFY(HelpContextTopic(216, topic, &anchor));
        QCOMPARE(topic, THelpTopic::Tutorial);
        QCOMPARE(anchor, QString("demands"));
        // False reports an unknown number, but the topic is set to the contents all the same, so a
        // caller can show that page without handling the case itself.
        QVERIFY(!HelpContextTopic(9999, topic));
        QCOMPARE(topic, THelpTopic::Contents);
        // The window was opened without a parent, so no other widget deletes it when the test is
        // over.
        delete first;
    }

};

QTEST_MAIN(TDialogsTest)
#include "dialogs_test.moc"
