// The Property Editor window driven by real keys: typing into its grid with
// the character filters, refusals that show exactly one box and keep the
// cell, retyping a value, the window's own keys (Tab, Ctrl+Tab, Esc, Page
// Up/Down, F1), the dialog rows, and the commit when the window loses the
// focus.
#include "editing_test_support.h"

#include "Fproped.h"
#include "PropEdit.h"
#include "Udialogs.h"

#include <QComboBox>
#include <QFontDialog>
#include <QLineEdit>
#include <QTableWidget>
#include <QtTest>

#include <memory>

// Each test runs between init and cleanup, which build the network, the scripted dialogs and the
// window anew. Keys are sent as real clicks to the focused widget, so a test goes through the
// grid, its cell editors and the commit into ProjectNet. The outcome is then read in three places:
// the grid's shown value, the stored PropValues, and the globals ProjectModified, EditedKind and
// EditedIndex. Refusals are counted in script_.Messages.
class TPropEdTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowShowsObject();
    void numberFilterWhileTyping();
    void refusalsKeepCellAndShowOneBox_data();
    void refusalsKeepCellAndShowOneBox();
    void retypedValueChangesNothing();
    void clearedOptionalValueAccepted();
    void pickListChoice();
    void readOnlyRowsDoNotEdit();
    void windowKeys();
    void dialogRows();
    void losingFocusCommits();
    void closingHides();
    void undoRedoKeys();
    void keysFromTheMap();

private:
    void Show(int kind, int index);
    void GoToRow(int row);
    void Type(const QString& text);
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    QWidget* Focus() const;

    TScriptedDialogs script_;
    std::unique_ptr<QWidget> main_;
    // Not owned through this pointer: the window is built on main_, and cleanup only forgets it
    // once main_ is gone. Deleting it separately would be wrong.
    TPropEditForm* form_ = nullptr;
};

void TPropEdTest::init()
{
    BuildTestNetwork();
    // Empties the messages, dialog names and queued actions of the previous test, as the tests
    // count them from zero. The object keeps its address, so the pointer given to SetDialogs is
    // good for the next test too.
    script_ = TScriptedDialogs();
    SetDialogs(&script_);
    main_ = std::make_unique<QWidget>();
    main_->setObjectName("MainWindow");
    main_->resize(400, 300);
    main_->show();
    form_ = new TPropEditForm(main_.get());
    // Answers a selection made by the window with ShowProperties for the same kind and index, so
    // stepping through objects needs no map.
    form_->SelectObject = [](int kind, int index) { ShowProperties(kind, index); };
}

void TPropEdTest::cleanup()
{
    // The window goes before the scripted dialogs are taken out, so a message raised while it is
    // torn down still lands in script_ and opens no real box.
    main_.reset();
    form_ = nullptr;
    SetDialogs(nullptr);
}

void TPropEdTest::Show(int kind, int index)
{
    form_->ShowAndEdit(kind, index);
    // QApplication::focusWidget() knows only the active window, so the form must be active before
    // the grid's focus counts.
    QApplication::setActiveWindow(form_);
    form_->Editor()->Grid()->setFocus();
    // A failed check here returns from this helper only; the calling test goes on with its next
    // line.
    QVERIFY(QTest::qWaitForWindowExposed(form_));
}

QWidget* TPropEdTest::Focus() const
{
    // With no focused widget in the application the keys go to the grid, so a test does not depend
    // on the desktop granting the focus.
    QWidget* w = QApplication::focusWidget();
    return w ? w : form_->Editor()->Grid();
}

void TPropEdTest::Type(const QString& text)
{
    // The focus is looked up again for each character: the first may open the text editor, and the
    // rest must go there. The characters must lie within Latin-1.
    for (QChar c : text)
        QTest::keyClick(Focus(), c.toLatin1());
}

void TPropEdTest::Key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(Focus(), key, modifiers);
}

void TPropEdTest::GoToRow(int row)
{
    // Moves with the arrow keys, as a user would, and not by setting the row. The row must exist
    // in the shown object: for one outside the list the loops would never end.
    while (form_->Editor()->Row() > row)
        Key(Qt::Key_Up);
    while (form_->Editor()->Row() < row)
        Key(Qt::Key_Down);
    QCOMPARE(form_->Editor()->Row(), row);
}

void TPropEdTest::windowShowsObject()
{
    Show(ocJunction, 0);
    QVERIFY(form_->isVisible());
    QVERIFY(form_->windowFlags() & Qt::Tool);
    QVERIFY(form_->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(form_->windowTitle(), QString("Junction J1"));
    QCOMPARE(form_->Editor()->HeaderSplit(), 65);
    QCOMPARE(form_->Editor()->ValueColor(), QColor(0, 0, 0x80));
    QCOMPARE(form_->Editor()->ReadOnlyColor(), QApplication::palette().color(QPalette::ToolTipBase));
    QCOMPARE(form_->Editor()->Value(1), QString("0.00"));
    QCOMPARE(EditedKind, int(ocJunction));
    QCOMPARE(EditedIndex, 0);
    Show(ocOption, ogTimes);
    QCOMPARE(form_->windowTitle(), QString("Times Options"));
    QCOMPARE(form_->Editor()->ColHeading2(), QString("Hrs:Min"));
    // Comes after a Times page on purpose: a second heading left at "Hrs:Min" would show up here.
    Show(ocLabel, 0);
    QCOMPARE(form_->windowTitle(), QString("Label Editor"));
    QCOMPARE(form_->Editor()->ColHeading2(), QString("Value"));
    QCOMPARE(form_->Editor()->Value(3), QString("J3"));
    QCOMPARE(form_->Editor()->Value(4), QString("Node"));
}

void TPropEdTest::numberFilterWhileTyping()
{
    Show(ocJunction, 0);
    GoToRow(5);  // "*Elevation"
    // A "-" after the first character goes, a second "." is not taken.
    Type("12-3.5.7");
    // Of "12-3.5.7" the characters 1, 2, 3, ".", 5 and 7 get through, which gives 123.57.
    QVERIFY(form_->Editor()->Editing());
    QCOMPARE(form_->Editor()->TextEditor()->text(), QString("123.57"));
    Key(Qt::Key_Return);
    QCOMPARE(ProjectNet.JuncAt(0)->PropValues[slot::JuncElev], QString("123.57"));
    QCOMPARE(form_->Editor()->Value(5), QString("123.57"));
    // A leading "-" stays.
    Type("-4");
    Key(Qt::Key_Return);
    // Typing on a committed cell starts from an empty text, so the result is "-4" and not "123.57"
    // with something added.
    QCOMPARE(ProjectNet.JuncAt(0)->PropValues[slot::JuncElev], QString("-4"));
    // Characters the filter drops are no refusals of a value, so they raise no box.
    QVERIFY(script_.Messages.empty());
    QVERIFY(ProjectModified);
}

// The row name tells the case, "typed" is the text that replaces the value, and an empty "typed"
// means the cell is cleared. Messages are compared word for word.
void TPropEdTest::refusalsKeepCellAndShowOneBox_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    // A junction may not take the ID of a node of another kind either, and the message quotes the
    // ID as it was typed.
    QTest::newRow("J1 to j2, a tank") << int(ocJunction) << 0 << "j2" << "Node j2 already exists.";
    QTest::newRow("ID with ;") << int(ocJunction) << 0 << "A;B" << "Invalid Property Value";
    QTest::newRow("X letters") << int(ocJunction) << 1 << "" << "'' is not a valid number.";
    QTest::newRow("cleared elevation") << int(ocJunction) << 5 << "" << "Invalid Property Value";
    QTest::newRow("pipe start unknown") << int(ocPipe) << 1 << "J9" << "There is no node named J9";
    // The pipe already ends at J3, so J3 as its start would join the node to itself.
    QTest::newRow("pipe start = end") << int(ocPipe) << 1 << "J3" << "Node cannot be connected to itself.";
    QTest::newRow("label X empty") << int(ocLabel) << 1 << "" << "'' is not a valid number.";
    QTest::newRow("time 1:xx") << int(ocOption) << 0 << "1:xx" << "Invalid Property Value";
}

void TPropEdTest::refusalsKeepCellAndShowOneBox()
{
    QFETCH(int, kind);
    QFETCH(int, row);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    // For options the index picks the page, here the times; for the other kinds it is the first
    // object.
    const int index = kind == ocOption ? int(ogTimes) : 0;
    Show(kind, index);
    GoToRow(row);
    const QString before = form_->Editor()->Value(row);
    // A snapshot of the object's shown values, since a refusal must leave the other rows alone as
    // well as the edited one.
    const QStringList shown = ShownValues(kind, index);
    // Enter selects the value; typing replaces it, Backspace clears it.
    Key(Qt::Key_Return);
    QVERIFY(form_->Editor()->Editing());
    // Type("") would send no key, and Enter on the untouched value would change nothing. Backspace
    // on the selected text makes a real empty entry.
    if (typed.isEmpty())
        Key(Qt::Key_Backspace);
    else
        Type(typed);
    Key(Qt::Key_Return);
    // Exactly one: a commit tried again while the editor closes would add a second box.
    QCOMPARE(script_.Messages.size(), std::size_t(1));
    QCOMPARE(script_.Messages[0].Text, message);
    QCOMPARE(script_.Messages[0].Kind, TMsgKind::Error);
    QCOMPARE(form_->Editor()->Value(row), before);
    QCOMPARE(ShownValues(kind, index), shown);
    QVERIFY(!ProjectModified);
    QVERIFY(!form_->Editor()->Editing());
}

void TPropEdTest::retypedValueChangesNothing()
{
    int renamed = 0;
    InputHooks().ItemRenamed = [&](int, int) { ++renamed; };
    Show(ocJunction, 0);
    GoToRow(0);
    // Opens the editor with J1 selected, so typing gives "J1" again and not "J1J1".
    Key(Qt::Key_Return);
    Type("J1");
    Key(Qt::Key_Return);
    QVERIFY(script_.Messages.empty());
    QVERIFY(!ProjectModified);
    // An equal ID must stop before the rename is announced, not merely leave the network as it
    // was.
    QCOMPARE(renamed, 0);
    QVERIFY(!form_->Editor()->Modified());
}

void TPropEdTest::clearedOptionalValueAccepted()
{
    // Gives the row something to clear. Going from empty to empty would be no change, and
    // ProjectModified would stay false.
    ProjectNet.JuncAt(0)->PropValues[slot::JuncInitQual] = "0.5";
    Show(ocJunction, 0);
    GoToRow(10);  // "Initial Quality"
    Key(Qt::Key_Return);
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Return);
    QVERIFY(script_.Messages.empty());
    // Unlike the elevation, which refuses an empty entry, this value may be blank and is stored as
    // an empty string.
    QCOMPARE(ProjectNet.JuncAt(0)->PropValues[slot::JuncInitQual], QString());
    QVERIFY(ProjectModified);
}

void TPropEdTest::pickListChoice()
{
    Show(ocPipe, 0);
    GoToRow(9);  // "Initial Status"
    Key(Qt::Key_Return);
    QComboBox* list = form_->Editor()->ListEditor();
    QVERIFY(list->isVisible());
    QCOMPARE(list->currentText(), QString("Open"));
    // Only the list's own choice changes here; the pipe gets "CV" with the Enter that follows.
    list->setCurrentIndex(list->findText("CV"));
    Key(Qt::Key_Return);
    QCOMPARE(ProjectNet.LinkAt(ocPipe, 0)->PropValues[slot::PipeStatus], QString("CV"));

    // The parameter's list takes typed text too.
    Show(ocOption, ogQuality);
    GoToRow(0);
    Key(Qt::Key_Return);
    // Selects the current text so that the typed name replaces it.
    form_->Editor()->ListEditor()->lineEdit()->selectAll();
    Type("Fluoride");
    Key(Qt::Key_Return);
    QCOMPARE(ProjectNet.Options.PropValues[opt::QualParam], QString("Fluoride"));
    // The name is stored as typed, while the mode taken from it becomes qpChemical.
    QCOMPARE(QualParam, qpChemical);
}

void TPropEdTest::readOnlyRowsDoNotEdit()
{
    Show(ocJunction, 0);
    GoToRow(14);  // "Pressure"
    Type("5");
    Key(Qt::Key_Return);
    QVERIFY(!form_->Editor()->Editing());
    QVERIFY(!ProjectModified);
}

void TPropEdTest::windowKeys()
{
    // Starts outside the values expected from the hook, so the check after F1 passes only if the
    // hook was called.
    int helpKind = -1;
    form_->ShowHelp = [&](int kind) { helpKind = kind; };
    Show(ocJunction, 0);
    GoToRow(3);
    // Tab stays in the grid and on its row.
    Key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form_->Editor()->Grid());
    QCOMPARE(form_->Editor()->Row(), 3);
    // Page Down and Up step through the junctions, Ctrl to the ends.
    Key(Qt::Key_PageDown);
    QCOMPARE(EditedIndex, 1);
    QCOMPARE(form_->windowTitle(), QString("Junction J3"));
    Key(Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(EditedIndex, 2);
    // Index 2 is the last of the three junctions; a further step stays there and does not wrap to
    // 0.
    Key(Qt::Key_PageDown);
    QCOMPARE(EditedIndex, 2);
    Key(Qt::Key_PageUp, Qt::ControlModifier);
    QCOMPARE(EditedIndex, 0);
    Key(Qt::Key_PageUp);
    QCOMPARE(EditedIndex, 0);
    // Also while a value is being typed: it is committed first.
    Type("7");
    Key(Qt::Key_PageDown);
    // Row 3 has stayed current through all the steps, so the "7" belongs to the comment of
    // junction 0, the object shown before Page Down.
    QCOMPARE(ProjectNet.JuncAt(0)->PropValues[slot::Comment], QString("7"));
    QCOMPARE(EditedIndex, 1);
    Key(Qt::Key_F1);
    QCOMPARE(helpKind, int(ocJunction));
    // Ctrl+Tab gives the focus to the main window.
    Key(Qt::Key_Tab, Qt::ControlModifier);
    // Window activation may arrive later through the event loop, so the check is repeated until it
    // holds or times out.
    QTRY_COMPARE(QApplication::activeWindow(), main_.get());
    // Esc hides the window.
    QApplication::setActiveWindow(form_);
    form_->Editor()->Grid()->setFocus();
    Key(Qt::Key_Escape);
    QVERIFY(!form_->isVisible());
}

void TPropEdTest::dialogRows()
{
    // The label's font from the font dialog.
    script_.DialogActions.push_back([](QObject* dialog) {
        // Returns 1, as QDialog::Accepted, once the font is set, and 0 if another dialog turns up,
        // which then leaves the label's font unset.
        auto* fonts = qobject_cast<QFontDialog*>(dialog);
        if (!fonts)
            return 0;
        QFont font("Liberation Serif", 14);
        font.setBold(true);
        fonts->setCurrentFont(font);
        return 1;
    });
    int repaints = 0;
    InputHooks().RedrawMap = [&] { ++repaints; };
    // Needed for the ResultsStale check below: a label's font does not enter the calculation, so
    // existing results must stay current.
    ResultsAvailable = true;
    Show(ocLabel, 0);
    GoToRow(6);
    Key(Qt::Key_Return);
    QCOMPARE(script_.DialogNames, QStringList{"font"});
    const TMapLabel* label = ProjectNet.LabelAt(0);
    QCOMPARE(label->FontFace, QString("Liberation Serif"));
    QCOMPARE(label->FontPoints, 14);
    QVERIFY(label->Bold);
    QVERIFY(!label->Italic);
    QCOMPARE(form_->Editor()->Value(6), QString("Liberation Serif"));
    QCOMPARE(repaints, 1);
    QVERIFY(ProjectModified);
    QVERIFY(!ResultsStale);
    ResultsAvailable = false;

    // The demands and source editors of a junction.
    Show(ocJunction, 0);
    GoToRow(8);
    Key(Qt::Key_Return);
    GoToRow(11);
    Key(Qt::Key_Return);
    // The list still holds "font" from the first part. No action is queued for the other two
    // dialogs, so only their opening is checked.
    QCOMPARE(script_.DialogNames, (QStringList{"font", "demands", "source"}));
}

void TPropEdTest::losingFocusCommits()
{
    Show(ocJunction, 0);
    GoToRow(5);
    Type("42");
    QVERIFY(form_->Editor()->Editing());
    // No Enter is sent: moving the activation away must itself commit the text, and it must be
    // done by the time this call returns.
    QApplication::setActiveWindow(main_.get());
    QCOMPARE(ProjectNet.JuncAt(0)->PropValues[slot::JuncElev], QString("42"));
    QVERIFY(!form_->Editor()->Editing());
}

void TPropEdTest::closingHides()
{
    Show(ocJunction, 0);
    GoToRow(6);
    Type("9");
    form_->close();
    QVERIFY(!form_->isVisible());
    // The same window is still registered after close(), so closing hides it and does not delete
    // it.
    QCOMPARE(PropEditForm(), form_);
    QCOMPARE(ProjectNet.JuncAt(0)->PropValues[slot::JuncDemand], QString("9"));
    // Hidden, it is not filled.
    ShowProperties(ocJunction, 1);
    // Junction 1 was asked for, yet the title still names J1, the object shown before the window
    // was closed.
    QCOMPARE(form_->windowTitle(), QString("Junction J1"));
}

void TPropEdTest::undoRedoKeys()
{
    Show(ocJunction, 0);
    GoToRow(5);
    Type("12");
    Key(Qt::Key_Return);
    GoToRow(0);
    Type("Inlet");
    Key(Qt::Key_Return);
    QCOMPARE(form_->windowTitle(), QString("Junction Inlet"));
    // Two changes are on record, the elevation 0 to 12 and then the ID J1 to Inlet. Undo takes the
    // newest first, so the ID returns before the elevation.
    Key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(ProjectNet.IdAt(ocJunction, 0), QString("J1"));
    QCOMPARE(form_->Editor()->Value(0), QString("J1"));
    QCOMPARE(form_->windowTitle(), QString("Junction J1"));
    Key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(form_->Editor()->Value(5), QString("0"));
    // Nothing more to undo: no box.
    Key(Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(script_.Messages.empty());
    Key(Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(form_->Editor()->Value(5), QString("12"));
    // Ctrl+Shift+Z redoes just as Ctrl+Y does. Redo runs in the original order: first the
    // elevation, now the ID.
    Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(ProjectNet.IdAt(ocJunction, 0), QString("Inlet"));
    // A value being typed is committed first, then undone.
    GoToRow(6);
    Type("7");
    // The key must not end in the text box's own undo, which would only alter the text. The 7 is
    // stored as a change and that change is undone, back to "0".
    Key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(ProjectNet.JuncAt(0)->PropValues[slot::JuncDemand], QString("0"));
    QVERIFY(script_.Messages.empty());
}

void TPropEdTest::keysFromTheMap()
{
    Show(ocJunction, 0);
    GoToRow(6);
    // Typed on the map: the grid starts editing and takes the characters.
    for (char c : QByteArray("25")) {
        // Builds the key code from the digit: '5' gives Key_2 + 3, which is Key_5. The loop runs
        // over a QByteArray because a plain literal would also yield its closing zero.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_2 + (c - '2'), Qt::NoModifier, QString(QChar(c)));
        form_->TypeKey(key);
    }
    QVERIFY(form_->Editor()->Editing());
    QCOMPARE(form_->Editor()->TextEditor()->text(), QString("25"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    form_->TypeKey(enter);
    QCOMPARE(ProjectNet.JuncAt(0)->PropValues[slot::JuncDemand], QString("25"));
    // A hidden window must ignore forwarded keys, or typing on the map would start an edit nobody
    // sees.
    form_->hide();
    QKeyEvent nine(QEvent::KeyPress, Qt::Key_9, Qt::NoModifier, "9");
    form_->TypeKey(nine);
    QVERIFY(!form_->Editor()->Editing());
}

QTEST_MAIN(TPropEdTest)
#include "proped_test.moc"
