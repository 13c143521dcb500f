/*
 * Implements a two-column property grid in which at most one value is edited at a time. TPropGrid
 * forwards keys and clicks to TPropEdit, which selects a row, presses its button or calls
 * StartEdit to lay a shared line edit or combo box over the cell. Keys typed in these editors pass
 * through eventFilter and end either in Commit, which validates the text and stores it in both the
 * caller's list and the grid, or in HideEditor, which discards it. The state that ties this
 * together is row_, editing_ and generation_. SetProps must come first, and its value list must
 * outlive its use here, because only the pointer is kept.
 */
#include "PropEdit.h"

#include "Udialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char* const InvalidValueText = "Invalid Property Value";

// Keys that start editing when typed on an editable row: "+" to "z".
bool StartsEdit(const QKeyEvent* key) {
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const QString text = key->text();
    // Function and arrow keys carry no text and are left for other handling.
    if (text.size() != 1) return false;
    const ushort code = text[0].unicode();
    // The range holds '-' (45), '.' (46), the digits and the unaccented letters. Space (32) is
    // below it and does not open the editor.
    return code >= 43 && code <= 122;
}

bool IsEnter(const QKeyEvent* key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// A printable character typed without a command modifier.
bool TypedChar(const QKeyEvent* key, QChar& c) {
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const QString text = key->text();
    // Backspace, Enter and Delete can carry control codes as text. They are not characters to
    // filter, so the caller lets the editor handle them.
    if (text.size() != 1 || text[0].unicode() < 32 || text[0].unicode() == 127) return false;
    c = text[0];
    return true;
}

QStringList SplitChoices(const char* choices) {
    // An empty string would otherwise split into one empty choice. "A\rB" gives the two choices A
    // and B.
    if (!choices || !*choices) return {};
    return QString::fromUtf8(choices).split('\r');
}

}  // namespace

// Judges one character against the text as it would stand without the selection, which the
// character is about to replace. It changes nothing itself; the callers insert or swallow the
// character.
TFilterResult FilterChar(unsigned char charFilter, const QString& text, int selStart, int selLength,
                         int cursor, QChar c) {
    if (charFilter == esNone) return TFilterResult::Accept;
    if (charFilter == esNoSpace) return c.isSpace() ? TFilterResult::Refuse : TFilterResult::Accept;
    if (charFilter != esNumber && charFilter != esPosNumber) return TFilterResult::Accept;

    QString rest = text;
    int pos = cursor;
    // With "-5" fully selected, a typed '-' is tested against an empty text at position 0 and
    // accepted. Without this step the old minus would refuse it. The selection start is used only
    // when something is selected.
    if (selLength > 0) {
        rest.remove(selStart, selLength);
        pos = selStart;
    }
    const QChar separator(PROP_DECIMAL_SEPARATOR);
    const bool minusFirst = rest.startsWith('-');
    if (c.isDigit() || c == separator) {
        // A second decimal separator is refused silently.
        if (c == separator && rest.contains(separator)) return TFilterResult::Refuse;
        // Nothing may be typed in front of a leading minus.
        if (charFilter == esNumber && minusFirst && pos == 0) return TFilterResult::RefuseWithBeep;
        return TFilterResult::Accept;
    }
    if (c == '-' && charFilter == esNumber) {
        // A minus is accepted only at the very front and only once. Under esPosNumber it falls
        // through to the plain refusal below.
        if (pos != 0 || rest.contains('-')) return TFilterResult::RefuseWithBeep;
        return TFilterResult::Accept;
    }
    // Letters end here, 'e' included, so a number cannot be typed with an exponent.
    return TFilterResult::Refuse;
}

// ------------------------------------------------------------------------
// The grid: a table whose keys and mouse clicks the property grid decides.

class TPropGrid : public QTableWidget {
public:
    explicit TPropGrid(TPropEdit* owner) : QTableWidget(owner), owner_(owner) {}

protected:
    // The table's own key handling is never called, so Qt cannot move its current cell away from
    // row_.
    void keyPressEvent(QKeyEvent* event) override {
        if (owner_->GridKey(event))
            event->accept();
        else
            event->ignore();  // on to the window that holds the grid
    }
    // The base class is left out here too: selecting and opening cells is decided in
    // GridMousePress alone.
    void mousePressEvent(QMouseEvent* event) override {
        setFocus(Qt::MouseFocusReason);
        owner_->GridMousePress(event);
    }
    // Qt sends the second press of a quick pair as a double click. Treating it as a press lets the
    // first click select a row and the second open its value.
    void mouseDoubleClickEvent(QMouseEvent* event) override { mousePressEvent(event); }
    // Left empty so that dragging does not reach the table's own selection code.
    void mouseMoveEvent(QMouseEvent*) override {}
    void mouseReleaseEvent(QMouseEvent* event) override { owner_->GridMouseRelease(event); }
    void resizeEvent(QResizeEvent* event) override {
        // The order matters: the base class lays out the viewport, ApplySplit derives the column
        // width from it, and only then does the cell have its final place for the editor.
        QTableWidget::resizeEvent(event);
        owner_->ApplySplit();
        owner_->PlaceEditor();
    }
    void scrollContentsBy(int dx, int dy) override {
        QTableWidget::scrollContentsBy(dx, dy);
        // An open editor is positioned by hand and has to follow its cell.
        owner_->PlaceEditor();
    }

private:
    TPropEdit* owner_;
};

// Draws the cells: titles on the face colour, values in the value colour,
// read-only values on the read-only colour, the current value white, and
// the small button of a dialog row.
class TPropDelegate : public QStyledItemDelegate {
public:
    explicit TPropDelegate(TPropEdit* owner) : QStyledItemDelegate(owner), owner_(owner) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const int row = index.row();
        // SetProps replaces the records before it resizes the table, so the table can briefly have
        // more rows than there are records.
        if (row < 0 || row >= owner_->RowCount()) return;
        const TPropRecord& record = owner_->Record(row);
        const QPalette& palette = option.palette;
        const bool current = row == owner_->Row();
        QColor fill = palette.color(QPalette::Button);
        QColor ink = palette.color(QPalette::ButtonText);
        if (index.column() == 1) {
            ink = owner_->ValueColor();
            // A read-only value keeps its fill even on the current row; black ink and the dotted
            // frame below mark it instead.
            if (record.EditStyle == ekReadOnly) {
                fill = owner_->ReadOnlyColor();
                if (current) ink = Qt::black;
            } else if (current) {
                fill = Qt::white;
                ink = Qt::black;
            }
        }
        painter->save();
        painter->fillRect(option.rect, fill);
        QFont font = option.font;
        painter->setFont(font);
        painter->setPen(ink);
        QRect textRect = option.rect.adjusted(3, 0, -3, 0);
        const bool button = index.column() == 1 && current && record.EditStyle == ekDialog;
        const QRect buttonRect = button ? owner_->ButtonRect() : QRect();
        // The text is elided before the button instead of running under it.
        if (button) textRect.setRight(buttonRect.left() - 2);
        const QString text = index.data(Qt::DisplayRole).toString();
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
        if (button) DrawButton(painter, option, buttonRect);
        if (index.column() == 1 && current && record.EditStyle == ekReadOnly) {
            painter->setPen(QPen(palette.color(QPalette::Mid), 1, Qt::DotLine));
            painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        }
        painter->restore();
    }

private:
    void DrawButton(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect) const {
        QStyleOptionButton button;
        button.rect = rect;
        button.palette = option.palette;
        button.state = QStyle::State_Enabled | (owner_->buttonDown_ ? QStyle::State_Sunken : QStyle::State_Raised);
        QWidget* widget = owner_->Grid();
        widget->style()->drawControl(QStyle::CE_PushButtonBevel, &button, painter, widget);
        const QPoint c = rect.center() + (owner_->buttonDown_ ? QPoint(1, 1) : QPoint());
        // Three dots of 2 by 2 pixels: with the centre at x = 100 they start at 94, 99 and 104. A
        // pressed button moves them one pixel right and down.
        for (int dx : {-5, 0, 5}) painter->fillRect(c.x() + dx - 1, c.y(), 2, 2, Qt::black);
    }

    TPropEdit* owner_;
};

// ------------------------------------------------------------------------

TPropEdit::TPropEdit(QWidget* parent) : QWidget(parent) {
    grid_ = new TPropGrid(this);
    grid_->setColumnCount(2);
    grid_->setHorizontalHeaderLabels({heading1_, heading2_});
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    grid_->horizontalHeader()->setHighlightSections(false);
    grid_->horizontalHeader()->setSectionsClickable(false);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    grid_->setSelectionMode(QAbstractItemView::NoSelection);
    // Qt's own editing is switched off; StartEdit is what opens a cell.
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setTabKeyNavigation(false);
    grid_->setWordWrap(false);
    grid_->setFocusPolicy(Qt::StrongFocus);
    grid_->setItemDelegate(new TPropDelegate(this));

    // Both editors are children of the viewport, so the rectangles from visualRect fit them
    // without conversion. They are reused for every row.
    textEditor_ = new QLineEdit(grid_->viewport());
    textEditor_->setFrame(false);
    textEditor_->hide();
    textEditor_->installEventFilter(this);

    listEditor_ = new QComboBox(grid_->viewport());
    listEditor_->hide();
    listEditor_->installEventFilter(this);

    // Rows as high as a drop-down list.
    const int rowHeight = std::max(listEditor_->sizeHint().height(), fontMetrics().height() + 6);
    grid_->verticalHeader()->setMinimumSectionSize(rowHeight);
    grid_->verticalHeader()->setDefaultSectionSize(rowHeight);
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    connect(grid_->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int, int newSize) {
                // Only a drag of the divider may change the stored percentage. Width changes made
                // by ApplySplit are skipped, since reading them back would let rounding shift the
                // split: 65% of 101 pixels is 65, which reads back as 64%.
                if (splitting_ || section != 0) return;
                const int width = grid_->viewport()->width();
                // Rounds to the nearest percent: 197 of 300 pixels gives (19700 + 150) / 300 = 66.
                if (width > 0) headerSplit_ = std::clamp((newSize * 100 + width / 2) / width, 1, 99);
                PlaceEditor();
            });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid_);
    setFocusProxy(grid_);
}

TPropEdit::~TPropEdit() = default;

QTableWidget* TPropEdit::Grid() const { return grid_; }

// lastRow is the index of the last row, not a count; -1 empties the grid, and rows may then be
// null. The records are copied, while the value list is used in place.
void TPropEdit::SetProps(const TPropRecord* rows, int lastRow, QStringList* values) {
    // An open edit belongs to the old rows, so it is dropped without being committed, and the
    // focus is not moved.
    HideEditor(false);
    // Tells a Commit waiting in OnValidate that its row has been replaced.
    ++generation_;
    rows_.assign(rows, rows + std::max(lastRow + 1, 0));
    values_ = values;
    const int n = RowCount();
    // A short list is padded with empty strings, so that every row has an entry to read and write.
    // A longer list is not cut.
    if (values_)
        while (values_->size() < n) values_->append(QString());
    grid_->setRowCount(n);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < 2; ++c) {
            auto* item = new QTableWidgetItem(c == 0 ? QString::fromUtf8(rows_[r].Title)
                                                     : (values_ ? values_->at(r) : QString()));
            item->setFlags(Qt::ItemIsEnabled);
            // The table takes ownership of the item and deletes the one it replaces.
            grid_->setItem(r, c, item);
        }
    }
    modified_ = false;
    buttonDown_ = false;
    // The row number is kept across refills, so stepping from object to object stays on the same
    // line. Only a number that no longer fits returns to 0.
    if (row_ < 0 || row_ >= n) row_ = 0;
    if (n > 0) SelectRow(row_);
    grid_->viewport()->update();
}

void TPropEdit::GetProps(QStringList& names, QStringList& values) const {
    names.clear();
    values.clear();
    for (int r = 0; r < RowCount(); ++r) {
        names << QString::fromUtf8(rows_[r].Title);
        values << Value(r);
    }
}

// Reads the text shown in the grid, not the caller's list. Commit compares against this text.
QString TPropEdit::Value(int row) const {
    if (row < 0 || row >= RowCount()) return QString();
    const QTableWidgetItem* item = grid_->item(row, 1);
    return item ? item->text() : QString();
}

void TPropEdit::Edit() {
    if (isVisible()) grid_->setFocus(Qt::OtherFocusReason);
}

// More than a query: it commits the open edit. It returns true when nothing is open or the text is
// unchanged or accepted, and false when the value is refused or a commit is already running.
bool TPropEdit::IsValid() { return Commit(); }

void TPropEdit::SetReadOnlyColor(const QColor& color) {
    readOnlyColor_ = color;
    grid_->viewport()->update();
}

void TPropEdit::SetValueColor(const QColor& color) {
    valueColor_ = color;
    grid_->viewport()->update();
}

void TPropEdit::SetColHeading1(const QString& text) {
    heading1_ = text;
    grid_->setHorizontalHeaderLabels({heading1_, heading2_});
}

void TPropEdit::SetColHeading2(const QString& text) {
    heading2_ = text;
    grid_->setHorizontalHeaderLabels({heading1_, heading2_});
}

void TPropEdit::SetHeaderSplit(int percent) {
    headerSplit_ = std::clamp(percent, 1, 99);
    ApplySplit();
}

void TPropEdit::ApplySplit() {
    const int width = grid_->viewport()->width();
    if (width <= 0) return;
    splitting_ = true;
    grid_->setColumnWidth(0, width * headerSplit_ / 100);
    splitting_ = false;
}

// Dialog rows are not editable in this sense; they are changed through their button. Rows out of
// range are refused, which covers an empty grid.
bool TPropEdit::IsEditable(int row) const {
    if (row < 0 || row >= RowCount()) return false;
    const unsigned char style = rows_[row].EditStyle;
    return style == ekText || style == ekPickList || style == ekPickText;
}

// A square at the right end of the value cell, for the current row only. With the cell's right
// edge at 299 and a height of 22 it spans x = 278 to 299.
QRect TPropEdit::ButtonRect() const {
    if (row_ < 0 || row_ >= RowCount() || rows_[row_].EditStyle != ekDialog) return {};
    const QRect cell = grid_->visualRect(grid_->model()->index(row_, 1));
    const int side = cell.height();
    return QRect(cell.right() - side + 1, cell.top(), side, side);
}

void TPropEdit::SelectRow(int row) {
    if (RowCount() == 0) return;
    // Clamping makes Up on the first row and Down on the last one stay where they are.
    row_ = std::clamp(row, 0, RowCount() - 1);
    buttonDown_ = false;
    const QModelIndex index = grid_->model()->index(row_, 1);
    grid_->setCurrentIndex(index);
    grid_->scrollTo(index);
    grid_->viewport()->update();
}

void TPropEdit::PlaceEditor() {
    if (editing_ == edNone) return;
    const QRect cell = grid_->visualRect(grid_->model()->index(row_, 1));
    QWidget* editor = editing_ == edText ? static_cast<QWidget*>(textEditor_) : listEditor_;
    editor->setGeometry(cell);
}

// Without a key the editor opens on the present value, all selected. With a key it starts empty
// and receives that key, so typing 5 over "120" leaves "5".
void TPropEdit::StartEdit(QKeyEvent* typed) {
    if (!IsEditable(row_) || !values_) return;
    const TPropRecord& record = rows_[row_];
    const QString value = Value(row_);
    const int maxLength = record.MaxChars > 0 ? record.MaxChars : 32767;
    if (record.EditStyle == ekText) {
        // Set before the editor is placed and the key is resent, because PlaceEditor and
        // eventFilter act only on the editor named here.
        editing_ = edText;
        textEditor_->setMaxLength(maxLength);
        textEditor_->setText(typed ? QString() : value);
        textEditor_->selectAll();
        PlaceEditor();
        textEditor_->show();
        textEditor_->setFocus(Qt::OtherFocusReason);
        if (typed) {
            // The key was addressed to the grid, so a copy goes to the editor. It passes
            // eventFilter like any typed key and is subject to the row's character filter.
            QKeyEvent copy(QEvent::KeyPress, typed->key(), typed->modifiers(), typed->text());
            QCoreApplication::sendEvent(textEditor_, &copy);
        }
        return;
    }
    editing_ = edList;
    const QStringList choices = SplitChoices(record.Choices);
    listEditor_->clear();
    listEditor_->setEditable(record.EditStyle == ekPickText);
    listEditor_->addItems(choices);
    int current = -1;
    // Case is ignored, and of several matches the last one counts. A value that matches no choice
    // leaves nothing selected, which Commit treats as no change in a plain list.
    for (int i = 0; i < choices.size(); ++i)
        if (choices[i].compare(value, Qt::CaseInsensitive) == 0) current = i;
    listEditor_->setCurrentIndex(current);
    // Only an editable list has a line edit, and switching to editable can create a new one, so
    // the filter is installed each time. Installing it again on the same object does not double
    // it.
    if (QLineEdit* line = listEditor_->lineEdit()) {
        line->setMaxLength(maxLength);
        // Shows the stored value even when it is not among the choices.
        line->setText(value);
        line->selectAll();
        line->installEventFilter(this);
    }
    PlaceEditor();
    listEditor_->show();
    listEditor_->setFocus(Qt::OtherFocusReason);
    if (typed) {
        QKeyEvent copy(QEvent::KeyPress, typed->key(), typed->modifiers(), typed->text());
        // A plain list gets the key itself and uses it to search for a matching choice.
        QObject* target = listEditor_->lineEdit() ? static_cast<QObject*>(listEditor_->lineEdit())
                                                  : listEditor_;
        QCoreApplication::sendEvent(target, &copy);
    }
}

bool TPropEdit::Commit() {
    if (editing_ == edNone) return true;
    // The validator or the error box can take the activation from the window, which calls IsValid
    // again. That inner call must not validate the same text twice.
    if (committing_) return false;
    committing_ = true;
    QString text;
    bool chosen = true;
    if (editing_ == edText) {
        text = textEditor_->text();
    } else if (listEditor_->isEditable()) {
        text = listEditor_->currentText();
    } else {
        chosen = listEditor_->currentIndex() >= 0;
        text = listEditor_->currentText();
    }
    text = text.trimmed();
    bool accepted = true;
    // Surrounding blanks do not count as a change: " 12 " over "12" is neither validated nor
    // marked as modified.
    if (chosen && text != Value(row_)) {
        bool valid = true;
        QString message;
        // Saved before the call, since the handler may refill the grid and move row_.
        const int row = row_;
        const unsigned generation = generation_;
        // text is passed by reference, so what gets stored is the text as the handler leaves it.
        if (OnValidate) OnValidate(this, row, text, message, valid);
        if (!valid) {
            ShowError(message.isEmpty() ? QString(InvalidValueText) : message);
            accepted = false;
        } else {
            // A handler that refilled the grid (SetProps) already shows what
            // it stored.
            if (generation == generation_) {
                (*values_)[row] = text;
                grid_->item(row, 1)->setText(text);
            }
            // Set after the handler has run, because a refill through SetProps clears it.
            modified_ = true;
        }
    }
    // The editor closes after a refusal as well, and the cell shows its old value again.
    HideEditor(true);
    committing_ = false;
    return accepted;
}

void TPropEdit::HideEditor(bool focusGrid) {
    const bool wasEditing = editing_ != edNone;
    // Cleared before the widgets are hidden, so a commit triggered meanwhile finds nothing open.
    editing_ = edNone;
    textEditor_->hide();
    listEditor_->hidePopup();
    listEditor_->hide();
    // If a refill has already closed the editor during a commit, wasEditing is false and the focus
    // stays where it is.
    if (wasEditing && focusGrid) grid_->setFocus(Qt::OtherFocusReason);
    grid_->viewport()->update();
}

void TPropEdit::PasteFiltered() {
    const QString clip = QApplication::clipboard()->text();
    const unsigned char filter = rows_[row_].CharFilter;
    // Each character is tested against the text built so far, and refused ones are left out
    // without a beep: "12 kg" pasted into a number becomes "12". The first insertion replaces the
    // selection; line breaks and tabs are skipped.
    for (QChar c : clip) {
        if (c.unicode() < 32) continue;
        const TFilterResult result = FilterChar(filter, textEditor_->text(), textEditor_->selectionStart(),
                                                textEditor_->selectedText().size(),
                                                textEditor_->cursorPosition(), c);
        if (result == TFilterResult::Accept) textEditor_->insert(QString(c));
    }
}

bool TPropEdit::eventFilter(QObject* watched, QEvent* event) {
    // From here on, true means the key is used up and false lets the editor process it.
    if (event->type() != QEvent::KeyPress || editing_ == edNone) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (editing_ == edText && watched == textEditor_) return TextEditorKey(key);
    if (editing_ == edList && (watched == listEditor_ || watched == listEditor_->lineEdit()))
        return ListEditorKey(key);
    return QWidget::eventFilter(watched, event);
}

namespace {
// Commit first, then these keys move in the grid.
bool IsMoveKey(const QKeyEvent* key) {
    // Left, Right, Home and End are absent, so they still move the cursor within the text.
    switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return true;
        default:
            return false;
    }
}
}  // namespace

bool TPropEdit::TextEditorKey(QKeyEvent* key) {
    if (IsEnter(key)) {
        Commit();
        return true;
    }
    if (key->key() == Qt::Key_Escape) {
        HideEditor(true);
        return true;
    }
    if (IsMoveKey(key)) {
        Commit();
        // By now the editor is closed and the key acts on the grid: Up and Down change the row,
        // while Page Up and Page Down are declined there and pass to the surrounding window.
        QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
        QCoreApplication::sendEvent(grid_, &copy);
        return true;
    }
    // The line edit's own paste would bypass the character filter.
    if (key->matches(QKeySequence::Paste)) {
        PasteFiltered();
        return true;
    }
    QChar c;
    if (!TypedChar(key, c)) return false;
    switch (FilterChar(rows_[row_].CharFilter, textEditor_->text(), textEditor_->selectionStart(),
                       textEditor_->selectedText().size(), textEditor_->cursorPosition(), c)) {
        // Not consumed, so the line edit inserts the character itself.
        case TFilterResult::Accept: return false;
        case TFilterResult::Refuse: return true;
        case TFilterResult::RefuseWithBeep:
            QApplication::beep();
            return true;
    }
    return false;
}

bool TPropEdit::ListEditorKey(QKeyEvent* key) {
    if (listEditor_->view()->isVisible()) return false;  // the dropped-down list has the keys
    if (IsEnter(key)) {
        Commit();
        return true;
    }
    if (key->key() == Qt::Key_Escape) {
        HideEditor(true);
        return true;
    }
    // Has to come before the move keys, which would take any Down as leaving the cell.
    if (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier)) return false;  // drops down
    if (IsMoveKey(key)) {
        Commit();
        QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
        QCoreApplication::sendEvent(grid_, &copy);
        return true;
    }
    // Everything else goes to the combo box; the row's character filter is not applied to text
    // typed in an editable list.
    return false;
}

bool TPropEdit::GridKey(QKeyEvent* key) {
    // Protects the uses of rows_[row_] below. Returning false sends the key on to the window
    // holding the grid.
    if (RowCount() == 0) return false;
    const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier));
    if (plain && key->key() == Qt::Key_Up) {
        SelectRow(row_ - 1);
        return true;
    }
    if (plain && key->key() == Qt::Key_Down) {
        SelectRow(row_ + 1);
        return true;
    }
    const unsigned char style = rows_[row_].EditStyle;
    if (IsEnter(key)) {
        if (style == ekDialog) {
            ClickButton();
            return true;
        }
        // Enter on a read-only row is passed on.
        if (!IsEditable(row_)) return false;
        StartEdit(nullptr);
        return true;
    }
    if (StartsEdit(key) && IsEditable(row_)) {
        StartEdit(key);
        return true;
    }
    return false;
}

void TPropEdit::GridMousePress(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The open edit is settled before the hit test, because the validator may refill the grid. A
    // refused value also uses up the click.
    if (editing_ != edNone && !Commit()) return;
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = grid_->indexAt(pos);
    if (!index.isValid()) return;
    // The first click on another row only selects it; the value opens with a further click on the
    // same row.
    if (index.row() != row_) {
        SelectRow(index.row());
        return;
    }
    if (index.column() != 1) return;
    if (rows_[row_].EditStyle == ekDialog) {
        if (ButtonRect().contains(pos)) {
            // Pressing only arms the button; the click takes effect on release.
            buttonDown_ = true;
            grid_->viewport()->update();
        }
        return;
    }
    if (IsEditable(row_)) StartEdit(nullptr);
}

void TPropEdit::GridMouseRelease(QMouseEvent* event) {
    if (!buttonDown_) return;
    // Cleared before the handler runs, so the button is no longer drawn pressed while its dialog
    // is open.
    buttonDown_ = false;
    grid_->viewport()->update();
    // Releasing the mouse outside the button cancels the click.
    if (ButtonRect().contains(event->position().toPoint())) ClickButton();
}

// Reached from the mouse and from Enter on a dialog row. Nothing is read after the handler, which
// may have refilled the grid, and its exceptions stop here because Qt does not support them
// passing through its event handling.
void TPropEdit::ClickButton() {
    if (!OnButtonClick) return;
    // A dialog that fails leaves the grid as it was.
    try {
        OnButtonClick(this, row_);
    } catch (...) {
    }
}
