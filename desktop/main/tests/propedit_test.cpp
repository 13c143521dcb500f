// The property grid driven by real keys and clicks: character filters, the
// length limit, read-only rows, pick lists, dialog buttons, the validator's
// verdict and the keys it hands on to its window.
#include "PropEdit.h"
#include "Udialogs.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtTest>

#include <stdexcept>

namespace {

// The values index both Rows and values_, so the three must keep the same order and length.
enum TestRow { rElevation, rLength, rId, rDescription, rPressure, rStatus, rDemands, rQuality };

// The fields are the row's name, its editor kind, the character filter, the length limit (0 sets
// none) and the choices, separated by "\r". Together the rows cover the five editor kinds used
// here and the four filters.
const std::array<TPropRecord, 8> Rows = {{
    {"*Elevation", ekText, esNumber, 0, ""},
    {"*Length", ekText, esPosNumber, 0, ""},
    {"*Junction ID", ekText, esNoSpace, 15, ""},
    {"Description", ekText, esNone, 0, ""},
    {"Pressure", ekReadOnly, esNone, 0, ""},
    {"Initial Status", ekPickList, esNone, 0, "Open\rClosed\rCV"},
    {"Demand Categories", ekDialog, esNone, 0, ""},
    {"Parameter", ekPickText, esNone, 0, "None\rChemical\rTrace\rAge"},
}};

// The window that holds the grid: records the keys the grid hands on.
class THolder : public QWidget {
public:
    THolder() {
        grid = new TPropEdit(this);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(grid);
        resize(360, 420);
    }
    TPropEdit* grid;
    QList<int> passedKeys;

protected:
    // Qt passes a key event up to the parent only if the child ignored it, so what is recorded
    // here is just what the grid did not use itself.
    void keyPressEvent(QKeyEvent* event) override { passedKeys << event->key(); }
};

// Asks the window and not the application, so it works even when the window is not the active one.
// With nothing focused the key goes to the window itself.
QWidget* Focus(QWidget* window) { return window->focusWidget() ? window->focusWidget() : window; }

// Types text into whatever has the focus, key by key, as a user would.
void Type(QWidget* window, const QString& text) {
    // The focus is looked up per character because the first key can open an editor that takes
    // over the focus.
    for (QChar c : text) QTest::keyClick(Focus(window), c.toLatin1());
}

void Press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(Focus(window), key, modifiers);
}

}  // namespace

// init shows a holder window with the eight rows and installs a validator and a button handler
// that log the rows they are called for. A test then clicks and types, and compares the grid's
// value with values_, the list the grid writes its commits to. The two logs also prove the
// opposite: an empty list means that the grid never asked.
class TPropEditTest : public QObject {
    Q_OBJECT

    TScriptedDialogs* dialogs_ = nullptr;
    THolder* holder_ = nullptr;
    // Handed to the grid by pointer, so it must stay in place while the grid uses it. Committed
    // values appear here directly.
    QStringList values_;
    QList<int> validatedRows_;
    QList<int> buttonRows_;

    TPropEdit* Grid() { return holder_->grid; }

    void ClickCell(int row) {
        QTableWidget* table = Grid()->Grid();
        const QRect rect = table->visualRect(table->model()->index(row, 1));
        // Clicks a quarter of the way into the value cell: in a cell 200 pixels wide that is 50
        // from its left edge. The middle or the right could come too near the button of a dialog
        // row.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center() - QPoint(rect.width() / 4, 0));
    }
    // Makes a row current (a click) and starts editing it (a second click).
    void EditRow(int row) {
        ClickCell(row);
        // The check between the clicks makes sure the first one only moved the row. If it fails,
        // only this helper returns and the test goes on.
        QCOMPARE(Grid()->Row(), row);
        ClickCell(row);
    }

private slots:
    void init() {
        dialogs_ = new TScriptedDialogs;
        SetDialogs(dialogs_);
        values_ = QStringList{"100", "250", "J1", "hill top", "45.20", "Open", "", "None"};
        validatedRows_.clear();
        buttonRows_.clear();
        holder_ = new THolder;
        Grid()->SetProps(Rows, &values_);
        // The grid passes value, message and valid by reference. This validator touches valid only
        // to refuse, so it relies on the grid setting it to true beforehand.
        Grid()->OnValidate = [this](TPropEdit*, int row, QString& value, QString& message, bool& valid) {
            validatedRows_ << row;
            // IDs are compared without regard to case, so "j2" clashes with J2, and the message
            // keeps the typed spelling.
            if (row == rId && value.compare("J2", Qt::CaseInsensitive) == 0) {
                message = QString("Node %1 already exists.").arg(value);
                valid = false;
            }
            if (row == rElevation && value == "-0") valid = false;  // refused without a message
            // Replaces an accepted value: the grid has to store what the validator left in it, not
            // what was typed.
            if (row == rDescription && value.isEmpty()) value = "(none)";
        };
        Grid()->OnButtonClick = [this](TPropEdit*, int row) { buttonRows_ << row; };
        holder_->show();
        QVERIFY(QTest::qWaitForWindowExposed(holder_));
        // Makes the grid ready for keys with rElevation as the current row. Several tests start
        // typing from there without a click.
        Grid()->Edit();
    }

    void cleanup() {
        // The grid goes first, while the scripted dialogs are still installed. A test may end with
        // an editor open, as the number test does, and closing it can still lead to a message.
        delete holder_;
        holder_ = nullptr;
        SetDialogs(nullptr);
        delete dialogs_;
        dialogs_ = nullptr;
    }

    // text, selection and cursor describe the box before the key, and typed is the single
    // character offered. The filter judges the text that would result, and it has two kinds of
    // refusal, one silent and one with a beep.
    void FilterDecidesEachTypedCharacter_data() {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLength");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("expected");
        const int ok = int(TFilterResult::Accept), no = int(TFilterResult::Refuse),
                  beep = int(TFilterResult::RefuseWithBeep);
        QTest::newRow("number: digit") << int(esNumber) << "12" << 0 << 0 << 2 << "3" << ok;
        QTest::newRow("number: first point") << int(esNumber) << "12" << 0 << 0 << 1 << "." << ok;
        QTest::newRow("number: second point") << int(esNumber) << "1.2" << 0 << 0 << 3 << "." << no;
        // The selected point at position 1 is replaced by the new one, so the text still has a
        // single point.
        QTest::newRow("number: point replacing the point") << int(esNumber) << "1.2" << 1 << 1 << 1 << "." << ok;
        QTest::newRow("number: comma is no separator") << int(esNumber) << "12" << 0 << 0 << 2 << "," << no;
        QTest::newRow("number: leading minus") << int(esNumber) << "12" << 0 << 0 << 0 << "-" << ok;
        QTest::newRow("number: minus in the middle") << int(esNumber) << "12" << 0 << 0 << 1 << "-" << beep;
        QTest::newRow("number: second minus") << int(esNumber) << "-12" << 0 << 0 << 0 << "-" << beep;
        // Would give "3-5": with a minus in front, nothing may be inserted before it.
        QTest::newRow("number: digit before the minus") << int(esNumber) << "-5" << 0 << 0 << 0 << "3" << beep;
        // The selection covers the whole "-5", so the old minus goes and the new one stands first.
        QTest::newRow("number: minus over a selection") << int(esNumber) << "-5" << 0 << 2 << 2 << "-" << ok;
        QTest::newRow("number: letter") << int(esNumber) << "1" << 0 << 0 << 1 << "e" << no;
        QTest::newRow("positive: digit") << int(esPosNumber) << "" << 0 << 0 << 0 << "7" << ok;
        // A positive number refuses the minus even at the start, and silently, while a misplaced
        // minus in esNumber beeps.
        QTest::newRow("positive: minus") << int(esPosNumber) << "" << 0 << 0 << 0 << "-" << no;
        QTest::newRow("positive: second point") << int(esPosNumber) << "0.5" << 0 << 0 << 0 << "." << no;
        QTest::newRow("no space: blank") << int(esNoSpace) << "J" << 0 << 0 << 1 << " " << no;
        QTest::newRow("no space: letter") << int(esNoSpace) << "J" << 0 << 0 << 1 << "x" << ok;
        QTest::newRow("none: blank") << int(esNone) << "a" << 0 << 0 << 1 << " " << ok;
    }
    void FilterDecidesEachTypedCharacter() {
        QFETCH(int, filter);
        QFETCH(QString, text);
        QFETCH(int, selStart);
        QFETCH(int, selLength);
        QFETCH(int, cursor);
        QFETCH(QString, typed);
        QFETCH(int, expected);
        // The data table carries plain ints, so the filter is cast to the type FilterChar takes
        // and its result to int for the comparison.
        QCOMPARE(int(FilterChar(static_cast<unsigned char>(filter), text, selStart, selLength, cursor, typed[0])),
                 expected);
    }

    void TypingIntoANumberRowKeepsOnlyWhatTheFilterAllows() {
        // Typing on the current row starts an empty text box with that key.
        QCOMPARE(Grid()->Row(), rElevation);
        // The first "-" opens the box and stays. The second "-" and the second "." are dropped,
        // and "-12.34" is left.
        Type(holder_, "-1-2.3.4");
        QVERIFY(Grid()->Editing());
        QCOMPARE(Grid()->TextEditor()->text(), QString("-12.34"));
        Press(holder_, Qt::Key_Return);
        QVERIFY(!Grid()->Editing());
        QCOMPARE(Grid()->Value(rElevation), QString("-12.34"));
        QCOMPARE(values_[rElevation], QString("-12.34"));
        QVERIFY(Grid()->Modified());

        Press(holder_, Qt::Key_Down);
        QCOMPARE(Grid()->Row(), rLength);
        // This row takes positive numbers: the "-" goes, the first "." stays and the last one is
        // refused, leaving "3.5".
        Type(holder_, "3-.5.");
        QCOMPARE(Grid()->TextEditor()->text(), QString("3.5"));
    }

    void TextBoxStopsAtMaxChars() {
        EditRow(rId);
        QVERIFY(Grid()->Editing());
        QCOMPARE(Grid()->TextEditor()->text(), QString("J1"));  // a click edits the value, selected
        // The two blanks are refused and do not count towards the limit. "PUMPSTATION" takes 11 of
        // the 15 characters and "NORT" the other 4, so "H" and "1" no longer fit.
        Type(holder_, "PUMPSTATION NORTH 1");
        Press(holder_, Qt::Key_Return);
        QCOMPARE(Grid()->Value(rId), QString("PUMPSTATIONNORT"));  // no blank, 15 characters
    }

    void ReadOnlyRowIsNeverEdited() {
        ClickCell(rPressure);
        QCOMPARE(Grid()->Row(), rPressure);
        ClickCell(rPressure);
        QVERIFY(!Grid()->Editing());
        Type(holder_, "99");
        QVERIFY(!Grid()->Editing());
        QCOMPARE(Grid()->Value(rPressure), QString("45.20"));
        // The read-only check comes before validation: neither the second click nor the typing may
        // get as far as the validator.
        QVERIFY(validatedRows_.isEmpty());
        QVERIFY(!Grid()->Modified());
    }

    void RefusedValueKeepsTheOldOne() {
        EditRow(rId);
        Type(holder_, "j2");
        Press(holder_, Qt::Key_Return);
        QCOMPARE(dialogs_->Messages.size(), size_t(1));
        QCOMPARE(dialogs_->Messages[0].Kind, TMsgKind::Error);
        QCOMPARE(dialogs_->LastText(), QString("Node j2 already exists."));
        QCOMPARE(Grid()->Value(rId), QString("J1"));
        QCOMPARE(values_[rId], QString("J1"));
        QVERIFY(!Grid()->Modified());

        // A refusal without a message shows the grid's own.
        ClickCell(rElevation);
        Type(holder_, "-0");
        // IsValid() ends the open edit as Enter would: it asks the validator, shows the refusal
        // and puts the old value back.
        QVERIFY(Grid()->IsValid() == false);
        QCOMPARE(dialogs_->LastText(), QString("Invalid Property Value"));
        QCOMPARE(values_[rElevation], QString("100"));
    }

    void UnchangedTextIsNotValidated() {
        EditRow(rId);
        // End removes the selection. Without it the blanks would be aimed at replacing "J1" and
        // not at its end.
        Press(holder_, Qt::Key_End);
        Type(holder_, "  ");  // blanks are filtered out anyway
        Press(holder_, Qt::Key_Return);
        EditRow(rDescription);
        // Replaces the selected value with the same words and a trailing blank. The comparison is
        // made after trimming, so the grid sees no change and does not ask the validator.
        Type(holder_, "hill top ");  // trimmed: the same text
        Press(holder_, Qt::Key_Return);
        QVERIFY(validatedRows_.isEmpty());
        QVERIFY(!Grid()->Modified());
    }

    void ValidatorMayRewriteTheValue() {
        EditRow(rDescription);
        // The value is selected when the editor opens, so one Delete empties it all, and the
        // validator then turns the empty text into "(none)".
        Press(holder_, Qt::Key_Delete);
        Press(holder_, Qt::Key_Return);
        QCOMPARE(values_[rDescription], QString("(none)"));
        QCOMPARE(Grid()->Value(rDescription), QString("(none)"));
    }

    void EscapeDiscardsAndArrowsCommitAndMove() {
        EditRow(rDescription);
        Type(holder_, "valve pit");
        Press(holder_, Qt::Key_Escape);
        QVERIFY(!Grid()->Editing());
        QCOMPARE(values_[rDescription], QString("hill top"));
        QVERIFY(holder_->passedKeys.isEmpty());  // the editor's Esc is not the window's

        Type(holder_, "valve pit");  // starts a new edit on the same row
        // In a text editor the arrow does two things in order: it commits "valve pit" to row 3 and
        // then moves to row 2, rId.
        Press(holder_, Qt::Key_Up);
        QCOMPARE(values_[rDescription], QString("valve pit"));
        QCOMPARE(Grid()->Row(), rId);
        QVERIFY(!Grid()->Editing());
    }

    void PickListOffersOnlyItsChoices() {
        ClickCell(rStatus);
        Press(holder_, Qt::Key_Return);
        QVERIFY(Grid()->Editing());
        QComboBox* list = Grid()->ListEditor();
        QVERIFY(!list->isEditable());
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->currentText(), QString("Open"));
        // Setting the choice does not commit it; values_ changes with the Enter below.
        list->setCurrentIndex(list->findText("CV"));
        Press(holder_, Qt::Key_Return);
        QCOMPARE(values_[rStatus], QString("CV"));

        // A pick-text row takes typed text too.
        ClickCell(rQuality);
        Press(holder_, Qt::Key_Return);
        QVERIFY(Grid()->ListEditor()->isEditable());
        QCOMPARE(Grid()->ListEditor()->currentText(), QString("None"));
        // The text is selected when the list opens, so the typed name replaces "None" and is not
        // added to it.
        Type(holder_, "Chlorine");
        Press(holder_, Qt::Key_Return);
        QCOMPARE(values_[rQuality], QString("Chlorine"));
    }

    void DialogRowCallsItsButton() {
        ClickCell(rDemands);
        QCOMPARE(Grid()->Row(), rDemands);
        Press(holder_, Qt::Key_Return);
        QVERIFY(!Grid()->Editing());
        QCOMPARE(buttonRows_, QList<int>{rDemands});
        // The rectangle is in viewport coordinates, so its centre can be clicked as it is. It must
        // not be empty while the dialog row is current.
        const QRect button = Grid()->ButtonRect();
        QVERIFY(!button.isEmpty());
        QTest::mouseClick(Grid()->Grid()->viewport(), Qt::LeftButton, {}, button.center());
        QCOMPARE(buttonRows_, (QList<int>{rDemands, rDemands}));
        // A click on the cell beside the button does nothing.
        ClickCell(rDemands);
        // Still two calls, one from Enter and one from the button; a click on the current row must
        // not count as a third.
        QCOMPARE(buttonRows_.size(), 2);
    }

    void OtherKeysGoOnToTheWindow() {
        Press(holder_, Qt::Key_PageDown);
        Press(holder_, Qt::Key_Escape);
        Press(holder_, Qt::Key_F1);
        QCOMPARE(holder_->passedKeys, (QList<int>{Qt::Key_PageDown, Qt::Key_Escape, Qt::Key_F1}));
        Press(holder_, Qt::Key_Down);
        QCOMPARE(Grid()->Row(), rLength);
        // The count stays at three because the grid uses the arrow itself to change rows.
        QCOMPARE(holder_->passedKeys.size(), 3);
    }

    void HeaderSplitFollowsResizesAndDrags() {
        QTableWidget* table = Grid()->Grid();
        // The share of the first column in percent. Column widths are whole pixels, so the checks
        // allow a deviation of less than 1.
        auto firstShare = [table] { return table->columnWidth(0) * 100.0 / table->viewport()->width(); };
        Grid()->SetHeaderSplit(65);
        QVERIFY(qAbs(firstShare() - 65) < 1.0);
        holder_->resize(520, 420);
        // The layout passes the new size on through the event loop, so the columns may follow a
        // little later.
        QTRY_VERIFY(qAbs(firstShare() - 65) < 1.0);
        // Dragging the divider changes the split, and a resize keeps it.
        table->horizontalHeader()->resizeSection(0, table->viewport()->width() * 30 / 100);
        // The split is kept as a rounded percentage: for a width of 501 the divider stands at 150
        // pixels, or 29.94 percent, and must be reported as 30.
        QCOMPARE(Grid()->HeaderSplit(), 30);
        holder_->resize(300, 420);
        QTRY_VERIFY(qAbs(firstShare() - 30) < 1.0);
    }

    void FailingButtonDialogLeavesTheGridAsItWas() {
        // The exception starts inside a key handler, and Qt does not support exceptions passing
        // through its event handling, so the grid has to catch it.
        Grid()->OnButtonClick = [](TPropEdit*, int) { throw std::runtime_error("no dialog"); };
        ClickCell(rDemands);
        Press(holder_, Qt::Key_Return);
        QCOMPARE(Grid()->Row(), rDemands);
        QCOMPARE(values_[rDemands], QString());
        // The grid must still answer keys afterwards, not just keep its row and value.
        Press(holder_, Qt::Key_Up);
        QCOMPARE(Grid()->Row(), rStatus);
    }

    void ValidatorMayRefillTheGrid() {
        // As the property editor does after a change that alters other rows.
        QStringList refreshed{"7", "9", "J1", "hill top", "", "Open", "", "None"};
        // The validator swaps the list in the middle of a commit: "12" becomes "120" in refreshed,
        // and SetProps makes that the grid's list. Passing rQuality as the count leaves seven
        // rows, without the last.
        Grid()->OnValidate = [&](TPropEdit* sender, int, QString& value, QString&, bool&) {
            refreshed[rLength] = value + "0";
            sender->SetProps(Rows.data(), rQuality, &refreshed);
        };
        ClickCell(rLength);
        Type(holder_, "12");
        Press(holder_, Qt::Key_Return);
        QVERIFY(!Grid()->Editing());
        // The commit must not write its own "12" over the refilled row once the validator returns.
        QCOMPARE(Grid()->Value(rLength), QString("120"));
        QCOMPARE(values_[rLength], QString("250"));  // the old list is no longer the grid's
        // SetProps clears the mark, so the grid has to set it after the validator has run, or the
        // change would go unnoticed.
        QVERIFY(Grid()->Modified());
    }

    void ValueCellsAreColouredByKindAndCurrentRow() {
        QTableWidget* table = Grid()->Grid();
        auto cellColour = [table](int row) {
            // Draws the viewport into an image, so the test sees the painted colours and not just
            // the settings.
            const QImage image = table->viewport()->grab().toImage();
            const QRect rect = table->visualRect(table->model()->index(row, 1));
            return QColor(image.pixel(rect.right() - 4, rect.top() + 3));  // clear of the text
        };
        const QColor face = table->palette().color(QPalette::Button);
        QCOMPARE(Grid()->Row(), rElevation);
        // Three cases: white for the current row, the button colour for other editable rows, and a
        // colour of their own for read-only rows.
        QCOMPARE(cellColour(rElevation), QColor(Qt::white));
        QCOMPARE(cellColour(rLength), face);
        QCOMPARE(cellColour(rPressure), QColor(0xFF, 0xFF, 0x80));
        Grid()->SetReadOnlyColor(QColor(0xFF, 0xFF, 0xE1));
        Press(holder_, Qt::Key_Down);
        // Moving down must repaint both rows, the one left as well as the one entered.
        QCOMPARE(cellColour(rElevation), face);
        QCOMPARE(cellColour(rLength), QColor(Qt::white));
        QCOMPARE(cellColour(rPressure), QColor(0xFF, 0xFF, 0xE1));
    }

    void SetPropsKeepsTheRowAndClearsModified() {
        EditRow(rDescription);
        Type(holder_, "x");
        Press(holder_, Qt::Key_Return);
        QVERIFY(Grid()->Modified());
        QStringList other{"1", "2", "J9", "d", "", "Closed", "", "Age"};
        Grid()->SetProps(Rows, &other);
        QVERIFY(!Grid()->Modified());
        // The row survives a refill, so a user stepping through objects stays on the same
        // property.
        QCOMPARE(Grid()->Row(), rDescription);
        QCOMPARE(Grid()->Value(rId), QString("J9"));
        QStringList names, shown;
        Grid()->GetProps(names, shown);
        QCOMPARE(names.first(), QString("*Elevation"));
        // GetProps returns the values in row order, with the empty ones kept in place, so the
        // lists match entry by entry.
        QCOMPARE(shown, other);
    }
};

QTEST_MAIN(TPropEditTest)
#include "propedit_test.moc"
