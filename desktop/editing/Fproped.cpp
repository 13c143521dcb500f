/*
 * Hosts one property grid in a tool window and connects it to the edited object. ShowRows builds
 * the object's view and loads it into the grid; changed values come back through OnValidate,
 * button clicks through ButtonClick, and keys the grid declines through keyPressEvent. The edited
 * object is held outside the window in EditedKind and EditedIndex, so ButtonClick and StepObject
 * read and range-check them at each use. A value still being typed is committed with IsValid
 * before an undo or redo, on closing and when the window is deactivated.
 */
#include "Fproped.h"

#include "Ddemand.h"
#include "Dsource.h"
#include "PropEdit.h"
#include "Udialogs.h"
#include "Umap.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDialog>
#include <QKeyEvent>
#include <QPalette>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

TPropEditForm* instance = nullptr;

// The label font dialog: a QFontDialog preset with the label's font, run
// through the program's dialogs.
bool RunFontDialog(TLabelFont& font, QWidget* parent)
{
    QFontDialog dialog(parent);
    dialog.setObjectName("FontDialog");
    QFont current = MapFont(font.FaceName, font.Points, font.Bold, font.Italic);
    // The label's own face name is set again, whatever family MapFont returned.
    current.setFamily(font.FaceName);
    dialog.setCurrentFont(current);
    // Any result but 1 (accepted) leaves the caller's font untouched.
    if (Dialogs().Exec(&dialog, "font") != 1)
        return false;
    const QFont chosen = dialog.currentFont();
    font.FaceName = chosen.family();
    // pointSize() is -1 for a font sized in pixels; the label then keeps its old size.
    font.Points = chosen.pointSize() > 0 ? chosen.pointSize() : font.Points;
    font.Bold = chosen.bold();
    font.Italic = chosen.italic();
    return true;
}

} // namespace

TPropEditForm* PropEditForm()
{
    return instance;
}

TPropEditForm::TPropEditForm(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName("PropEditForm");
    setWindowTitle("Property Editor");
    editor_ = new TPropEdit(this);
    editor_->SetColHeading1("Property");
    editor_->SetColHeading2("Value");
    editor_->SetHeaderSplit(65);
    editor_->SetReadOnlyColor(QApplication::palette().color(QPalette::ToolTipBase));
    editor_->SetValueColor(QColor(0x00, 0x00, 0x80));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(editor_);
    resize(300, 380);

    // The grid calls this for a changed text only. When valid comes back false, it shows the
    // message and keeps the old value.
    editor_->OnValidate = [](TPropEdit*, int row, QString& value, QString& message, bool& valid) {
        valid = ValidateProperty(row, value, message);
    };
    editor_->OnButtonClick = [this](TPropEdit*, int row) { ButtonClick(row); };
    // The filter sees the grid's keys before the grid does, which is how Tab is held back in
    // eventFilter.
    editor_->Grid()->installEventFilter(this);
    editor_->Grid()->setTabKeyNavigation(false);
    ChooseFont = [this](TLabelFont& font) { return RunFontDialog(font, this); };
    // The leading :: selects the free functions; the plain names are the members being assigned
    // here.
    EditDemands = [](int index) { return ::EditDemands(index); };
    EditSource = [](int kind, int index) { return ::EditSource(kind, index); };
    instance = this;
    InputHooks().EditorCaption = [this](const QString& caption) { setWindowTitle(caption); };
}

TPropEditForm::~TPropEditForm()
{
    // A window created later has replaced both the pointer and the caption hook, so only the
    // window still registered may clear them. The hook captures this and must not outlive it.
    if (instance == this) {
        instance = nullptr;
        InputHooks().EditorCaption = nullptr;
    }
}

void TPropEditForm::ShowRows(int kind, int index)
{
    // Without a view the grid is emptied: a last row of -1 means no rows. The window caption stays
    // as it was.
    if (!BuildPropertyView(kind, index, view_)) {
        view_ = TPropertyView();
        ProjectNet.EditValues.clear();
        editor_->SetProps(nullptr, -1, &ProjectNet.EditValues);
        return;
    }
    setWindowTitle(view_.Caption);
    editor_->SetColHeading2(view_.ValueHeading);
    // The grid keeps a pointer to EditValues and writes accepted texts into it, so the list is
    // filled before SetProps reads it.
    ProjectNet.EditValues = view_.Values;
    editor_->SetProps(view_.Rows, &ProjectNet.EditValues);
}

void TPropEditForm::ShowAndEdit(int kind, int index)
{
    // The window must be visible first: ShowProperties fills only a visible window, and Edit gives
    // no focus to a hidden grid.
    show();
    ShowProperties(kind, index);
    raise();
    activateWindow();
    editor_->Edit();
}

void TPropEditForm::TypeKey(const QKeyEvent& event)
{
    if (!isVisible())
        return;
    // An open cell editor has the focus and gets the key. If the focus lies outside this window,
    // the grid gets it instead.
    QWidget* target = editor_->Editing() ? QApplication::focusWidget() : editor_->Grid();
    if (!target || !isAncestorOf(target))
        target = editor_->Grid();
    QKeyEvent copy(event.type(), event.key(), event.modifiers(), event.text(), event.isAutoRepeat(),
                   event.count());
    QApplication::sendEvent(target, &copy);
}

void TPropEditForm::ButtonClick(int row)
{
    // An index that no longer fits its list, or no edited object at all, makes the click do
    // nothing.
    const int kind = EditedKind;
    const int index = EditedIndex;
    if (kind < 0 || kind >= CATEGORY_COUNT || index < 0 || index >= ProjectNet.Count(kind))
        return;
    if (kind == ocLabel && row == 6) {
        TMapLabel* label = ProjectNet.LabelAt(index);
        // The dialog works on a copy, so cancelling changes nothing in the label.
        TLabelFont font{label->FontFace, label->FontPoints, label->Bold, label->Italic};
        if (!ChooseFont || !ChooseFont(font))
            return;
        label->FontFace = font.FaceName;
        label->FontPoints = font.Points;
        label->Bold = font.Bold;
        label->Italic = font.Italic;
        ShowProperties(kind, index);
        // The label's text takes another size.
        if (InputHooks().RedrawMap)
            InputHooks().RedrawMap();
        if (InputHooks().DataChanged)
            InputHooks().DataChanged(false);
        else
            ProjectModified = true;
        return;
    }
    // The demands and source editors refresh this window, repaint the node
    // and send the data-changed notification themselves.
    const QString title = view_.Rows.size() > static_cast<std::size_t>(row) ? view_.Rows[row].Title : "";
    // Demands are recognised by row number, the source by its row title, wherever that row stands.
    // A row beyond the view has an empty title and matches no source.
    if (kind == ocJunction && row == 8 && EditDemands)
        EditDemands(index);
    else if (IsNodeCategory(kind) && title == QString("Source Quality") && EditSource)
        EditSource(kind, index);
}

void TPropEditForm::StepObject(int key, bool control)
{
    const int kind = EditedKind;
    if (kind < 0 || kind >= CATEGORY_COUNT || !SelectObject)
        return;
    const int count = ProjectNet.Count(kind);
    if (count == 0)
        return;
    // With 5 objects and index 2, Page Up gives 1, Page Down 3, and with Ctrl they give 0 and 4.
    // From index 4, Page Down gives 5, which is out of range and ignored: stepping does not wrap
    // around.
    int target = EditedIndex;
    if (key == Qt::Key_PageUp)
        target = control ? 0 : EditedIndex - 1;
    else
        target = control ? count - 1 : EditedIndex + 1;
    if (target < 0 || target >= count || target == EditedIndex)
        return;
    SelectObject(kind, target);
}

bool TPropEditForm::event(QEvent* event)
{
    // Tab does not move the focus out of the grid.
    if (event->type() == QEvent::KeyPress) {
        // QWidget::event would use Tab to move the focus before keyPressEvent saw it, so it is
        // stopped here. Ctrl+Tab passes on to keyPressEvent.
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            && !(key->modifiers() & Qt::ControlModifier)) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

bool TPropEditForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == editor_->Grid() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            // Tab is consumed with or without Ctrl. This also catches the Tab that a cell editor
            // resends to the grid after committing, so Tab there ends the edit and stays on the
            // row.
            if (key->modifiers() & Qt::ControlModifier)
                keyPressEvent(key);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TPropEditForm::keyPressEvent(QKeyEvent* event)
{
    const bool control = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (control && parentWidget()) {
            parentWidget()->activateWindow();
            parentWidget()->setFocus(Qt::TabFocusReason);
        }
        event->accept();
        return;
    case Qt::Key_Escape:
        // An open cell editor uses Esc itself to cancel the edit.
        hide();
        event->accept();
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        StepObject(event->key(), control);
        event->accept();
        return;
    case Qt::Key_Z:
    case Qt::Key_Y:
        if (control) {
            // Ctrl+Z undoes the last accepted edit, Ctrl+Y (or
            // Ctrl+Shift+Z) redoes it.
            editor_->IsValid();
            const bool redo = event->key() == Qt::Key_Y || (event->modifiers() & Qt::ShiftModifier);
            QString error;
            // Asked before the call, to tell an empty history (beep) from an undo or redo that
            // failed (error message).
            const bool had = redo ? CanRedoEdit() : CanUndoEdit();
            const bool ok = redo ? RedoEdit(error) : UndoEdit(error);
            if (had && !ok)
                ::ShowError(error);
            else if (!had)
                QApplication::beep();
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
        return;
    case Qt::Key_F1:
        if (ShowHelp)
            ShowHelp(EditedKind);
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TPropEditForm::closeEvent(QCloseEvent* event)
{
    // The result is not needed: a refused value is dropped and the window hides anyway. Ignoring
    // the event keeps the window from being closed by Qt, so it can be shown again.
    editor_->IsValid();
    hide();
    event->ignore();
}

void TPropEditForm::changeEvent(QEvent* event)
{
    // The event also comes when the window becomes active, hence the test. An error box shown by a
    // commit can deactivate the window too; the grid turns away that nested commit.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        editor_->IsValid();
    QWidget::changeEvent(event);
}
