/*
 * Keeps a table of strings and lets the user type, paste and resize it from the keyboard. Typed
 * text travels from the delegate's editor through commitData to setData, which refuses fixed cells
 * and is the sole emitter of CellEdited; SetCell, SetRow, SetColumn and ClearCells write directly
 * and leave that signal out. A key pressed in an open editor reaches EditorKey first, which
 * commits and closes the editor before the grid acts on the key. The delegate and the view share
 * the pointer to the open editor, set on creation and dropped on closing. Each string list in
 * rows_ holds exactly columns_ entries, and the resizing methods keep it so.
 */
#include "Ueditgrid.h"

#include "Udialogs.h"
#include "Ueditors.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QStyledItemDelegate>

#include <algorithm>

// ------------------------------------------------------------------------
// TGridModel

TGridModel::TGridModel(int rows, int columns, QObject* parent) : QAbstractTableModel(parent)
{
    SetSize(rows, columns);
}

int TGridModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child items, so below a valid parent the count is zero; Qt's views and
    // proxies rely on this.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns_;
}

// For a fixed cell the text stored in rows_ is never shown, but it still exists: Cell, Row and
// Column return the stored text, not what FixedText gives. Both callbacks may be unset; without
// FixedText a fixed cell shows blank.
QVariant TGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const bool fixed = IsFixed && IsFixed(index.row(), index.column());
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        if (fixed)
            return FixedText ? FixedText(index.row(), index.column()) : QString();
        return Cell(index.row(), index.column());
    }
    if (role == Qt::BackgroundRole && fixed)
        return QApplication::palette().button();
    if (role == Qt::TextAlignmentRole && fixed)
        return int(Qt::AlignCenter);
    return {};
}

bool TGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    if (IsFixed && IsFixed(index.row(), index.column()))
        return false;
    const QString text = value.toString();
    // Editors open and close constantly as the user moves about, and each closing commits. An
    // unchanged text counts as success but sends no signal, so merely passing through a cell is
    // not reported as an edit.
    if (Cell(index.row(), index.column()) == text)
        return true;
    rows_[index.row()][index.column()] = text;
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    // Sent after the new text is stored, so a receiver that reads the cell gets the new value.
    emit CellEdited(index.row(), index.column());
    return true;
}

Qt::ItemFlags TGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // A fixed cell stays enabled, which keeps it from being drawn greyed, but lacks the selectable
    // and editable flags. TEditGrid::focusInEvent tests the editable flag before it opens an
    // editor.
    if (IsFixed && IsFixed(index.row(), index.column()))
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant TGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    const QStringList& headings = orientation == Qt::Horizontal ? hHeadings_ : vHeadings_;
    // A list shorter than the grid is allowed: with the one heading "A" and three columns the
    // header reads A, 2, 3.
    if (section < headings.size())
        return headings[section];
    return QString::number(section + 1);
}

// A position outside the grid gives an empty text, so callers need not check the range first.
QString TGridModel::Cell(int row, int column) const
{
    if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 || column >= columns_)
        return {};
    return rows_[row][column];
}

// Writes fixed cells too, since IsFixed is not asked, and ignores positions outside the grid.
void TGridModel::SetCell(int row, int column, const QString& text)
{
    if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 || column >= columns_)
        return;
    rows_[row][column] = text;
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
}

QStringList TGridModel::Row(int row) const
{
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return {};
    return rows_[row];
}

// One check of the column is enough for all rows, because each row's list is columns_ long.
QStringList TGridModel::Column(int column) const
{
    QStringList texts;
    if (column < 0 || column >= columns_)
        return texts;
    texts.reserve(static_cast<qsizetype>(rows_.size()));
    for (const QStringList& row : rows_)
        texts << row[column];
    return texts;
}

// Grows the columns when the texts need more, but not the rows: a row outside the grid is not
// created. Cells past the end of a shorter list keep their text, so {"x"} put over a, b, c gives
// x, b, c.
void TGridModel::SetRow(int row, const QStringList& texts)
{
    if (texts.size() > columns_)
        SetSize(static_cast<int>(rows_.size()), static_cast<int>(texts.size()));
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return;
    for (int c = 0; c < texts.size(); ++c)
        rows_[row][c] = texts[c];
    emit dataChanged(index(row, 0), index(row, std::max(columns_ - 1, 0)));
}

// The counterpart of SetRow: a long list adds rows, while a column outside the grid is not
// created.
void TGridModel::SetColumn(int column, const QStringList& texts)
{
    if (texts.size() > static_cast<qsizetype>(rows_.size()))
        SetSize(static_cast<int>(texts.size()), columns_);
    if (column < 0 || column >= columns_)
        return;
    for (int r = 0; r < texts.size(); ++r)
        rows_[r][column] = texts[r];
    emit dataChanged(index(0, column), index(std::max(rowCount() - 1, 0), column));
}

void TGridModel::ClearCells()
{
    for (QStringList& row : rows_)
        for (QString& cell : row)
            cell.clear();
    // An empty grid has no corner cells to build the changed range from.
    if (!rows_.empty() && columns_ > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columns_ - 1));
}

// Cells that stay inside the new size keep their text and those cut off are lost; negative sizes
// count as zero. Columns are settled before rows, so that new rows are made at the final width.
void TGridModel::SetSize(int rows, int columns)
{
    rows = std::max(rows, 0);
    columns = std::max(columns, 0);
    const int oldRows = static_cast<int>(rows_.size());
    if (columns > columns_) {
        // The announced range includes both ends: going from 3 to 5 columns announces 3 to 4. The
        // lists and columns_ must change between the begin and end calls, as the views ask for the
        // new count when the end call signals them.
        beginInsertColumns({}, columns_, columns - 1);
        for (QStringList& row : rows_)
            row.resize(columns);
        columns_ = columns;
        endInsertColumns();
    } else if (columns < columns_) {
        beginRemoveColumns({}, columns, columns_ - 1);
        for (QStringList& row : rows_)
            row.resize(columns);
        columns_ = columns;
        endRemoveColumns();
    }
    if (rows > oldRows) {
        beginInsertRows({}, oldRows, rows - 1);
        QStringList empty;
        empty.resize(columns_);
        rows_.resize(rows, empty);
        endInsertRows();
    } else if (rows < oldRows) {
        beginRemoveRows({}, rows, oldRows - 1);
        rows_.resize(rows);
        endRemoveRows();
    }
}

void TGridModel::InsertRowAt(int row)
{
    // An index past the end appends, and a negative one inserts at the top. RemoveRowAt differs:
    // it ignores an index outside the grid.
    row = std::clamp(row, 0, rowCount());
    beginInsertRows({}, row, row);
    QStringList empty;
    empty.resize(columns_);
    rows_.insert(rows_.begin() + row, empty);
    endInsertRows();
}

void TGridModel::RemoveRowAt(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

void TGridModel::InsertColumnAt(int column)
{
    column = std::clamp(column, 0, columns_);
    beginInsertColumns({}, column, column);
    // Every row takes the blank cell before columns_ is raised, all inside the begin and end pair,
    // so no view sees lists and count disagree.
    for (QStringList& row : rows_)
        row.insert(column, QString());
    ++columns_;
    endInsertColumns();
}

void TGridModel::RemoveColumnAt(int column)
{
    if (column < 0 || column >= columns_)
        return;
    beginRemoveColumns({}, column, column);
    for (QStringList& row : rows_)
        row.removeAt(column);
    --columns_;
    endRemoveColumns();
}

void TGridModel::SetHorizontalHeadings(const QStringList& headings)
{
    // Stored before the signal, since the headers read the texts again when they receive it. With
    // no columns there is no section range to report.
    hHeadings_ = headings;
    if (columns_ > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columns_ - 1);
}

void TGridModel::SetVerticalHeadings(const QStringList& headings)
{
    vHeadings_ = headings;
    if (!rows_.empty())
        emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
}

// ------------------------------------------------------------------------
// TEditGrid

namespace {

// The cell editor's delegate: Enter in an open editor goes to the grid,
// which commits the edit and tells its owner.
class TGridDelegate : public QStyledItemDelegate {
public:
    // The grid is also the delegate's parent and deletes it, so grid_ stays valid for the
    // delegate's whole life.
    explicit TGridDelegate(TEditGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Remembered so that CommitEdit can reach the editor when the request comes from outside
        // the delegate.
        grid_->SetOpenEditor(editor);
        return editor;
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* editor = qobject_cast<QWidget*>(object);
        // The grid is asked before the base class, whose filter has its own handling of Enter.
        // Returning true ends the event here; keys the grid does not use, such as Tab and Escape,
        // go on to the base class.
        if (event->type() == QEvent::KeyPress && editor
            && grid_->EditorKey(editor, static_cast<QKeyEvent*>(event)))
            return true;
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    TEditGrid* grid_;
};

} // namespace

TEditGrid::TEditGrid(QWidget* parent) : QTableView(parent)
{
    setItemDelegate(new TGridDelegate(this));
    // These triggers include the change of the current cell, so moving with the arrows or Tab
    // opens the next editor without a further key.
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTabKeyNavigation(true);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
}

TGridModel* TEditGrid::GridModel() const
{
    return qobject_cast<TGridModel*>(model());
}

void TEditGrid::CommitEdit()
{
    if (state() != QAbstractItemView::EditingState || !openEditor_)
        return;
    // A copy is needed because closeEditor clears openEditor_. NoHint leaves the current cell
    // where it is and opens no other editor.
    QWidget* editor = openEditor_;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TEditGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Dropped before the base call, because with Tab's hint that call opens the next cell's
    // editor, which SetOpenEditor then records.
    if (editor == openEditor_)
        openEditor_ = nullptr;
    QTableView::closeEditor(editor, hint);
}

bool TEditGrid::EditorKey(QWidget* editor, QKeyEvent* key)
{
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        EditorEnter(editor);
        return true;
    }
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    // A block of cells pasted, and rows or columns inserted or deleted,
    // act on the grid; a single value pastes into the cell as usual.
    const QString clip = QApplication::clipboard()->text();
    // A single spreadsheet cell often arrives as "5" plus a line end; trimming removes that, so it
    // pastes as plain text into the editor. "5", a line end and "6", or anything with a tab, is a
    // block.
    const bool block = key->matches(QKeySequence::Paste)
        && (clip.contains('\t') || clip.trimmed().contains('\n'));
    // Where the owner allows neither rows nor columns, the editor keeps its own use of these keys.
    const bool rows = ctrl && (key->key() == Qt::Key_Insert || key->key() == Qt::Key_Delete)
        && (InsertRows || InsertColumns);
    if (!block && !rows)
        return false;
    // The typed text must be stored while its cell is still at the same place; afterwards the key
    // may shift rows or columns or paste over it.
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    keyPressEvent(key);
    return true;
}

void TEditGrid::EditorEnter(QWidget* editor)
{
    // The edit is committed first, then the owner hears of the Enter.
    const QModelIndex current = currentIndex();
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    emit EnterPressed(current.row(), current.column());
}

void TEditGrid::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (state() == QAbstractItemView::EditingState)
            CommitEdit();
        // Without a current cell the row and column are both -1, so receivers must expect that.
        // Accepting the event keeps Enter from going up to a dialog, which would press its default
        // button.
        emit EnterPressed(current.row(), current.column());
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        Paste();
        event->accept();
        return;
    }
    if (ctrl && event->key() == Qt::Key_Insert && current.isValid()) {
        // Rows win where both directions are allowed and the current cell is in a data row. The
        // new line goes before the current one: with row 2 current, a blank row 2 appears and the
        // old one becomes row 3.
        if (InsertRows && current.row() >= FirstDataRow)
            GridModel()->InsertRowAt(current.row());
        else if (InsertColumns && current.column() >= FirstDataColumn)
            GridModel()->InsertColumnAt(current.column());
        else
            return QTableView::keyPressEvent(event);
        emit CellsChanged();
        event->accept();
        return;
    }
    if (ctrl && event->key() == Qt::Key_Delete && current.isValid()) {
        // The last data row or column stays. With FirstDataRow 1, a grid of 2 rows refuses the
        // removal and one of 3 allows it.
        if (InsertRows && current.row() >= FirstDataRow && model()->rowCount() > FirstDataRow + 1)
            GridModel()->RemoveRowAt(current.row());
        else if (InsertColumns && current.column() >= FirstDataColumn
                 && model()->columnCount() > FirstDataColumn + 1)
            GridModel()->RemoveColumnAt(current.column());
        else
            return QTableView::keyPressEvent(event);
        emit CellsChanged();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void TEditGrid::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    emit Entered();
    // Entering the grid starts editing its current cell.
    const QModelIndex current = currentIndex();
    if (current.isValid() && state() != QAbstractItemView::EditingState
        && (model()->flags(current) & Qt::ItemIsEditable))
        edit(current);
}

void TEditGrid::Paste()
{
    TGridModel* grid = GridModel();
    const QModelIndex start = currentIndex();
    if (!grid || !start.isValid())
        return;
    // An editor left open would write its old text over the pasted value when it closed later.
    CommitEdit();
    QString text = QApplication::clipboard()->text();
    // Spreadsheets end each row with a line end, so one trailing end is dropped to avoid an extra
    // blank row. Further ones are kept as blank rows.
    text.remove(QChar('\r'));
    if (text.endsWith('\n'))
        text.chop(1);
    if (text.isEmpty())
        return;
    QStringList lines = text.split('\n');
    // A spreadsheet column pasted into a grid that grows by columns (the
    // multipliers of a pattern) runs along the row.
    if (InsertColumns && !InsertRows && lines.size() > 1) {
        bool oneColumn = true;
        for (const QString& line : lines)
            oneColumn = oneColumn && !line.contains('\t');
        if (oneColumn)
            lines = QStringList{lines.join('\t')};
    }
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split('\t');
        for (int j = 0; j < cells.size(); ++j) {
            int row = start.row() + i, column = start.column() + j;
            // Growth by one is enough, as rows and cells are visited in order: three lines pasted
            // at row 4 of a 5-row grid make it 6 rows, then 7. In a direction that may not grow,
            // the cells beyond the edge are dropped.
            if (row >= grid->rowCount() && InsertRows)
                grid->SetSize(row + 1, grid->columnCount());
            if (column >= grid->columnCount() && InsertColumns)
                grid->SetSize(grid->rowCount(), column + 1);
            if (row >= grid->rowCount() || column >= grid->columnCount())
                continue;
            // setData refuses fixed cells, so a value falling on one is skipped while its
            // neighbours still land in their own places.
            grid->setData(grid->index(row, column), cells[j].trimmed(), Qt::EditRole);
        }
    }
    emit CellsChanged();
}

void FilterIdBox(QLineEdit* box, const QString& typed)
{
    // Setting the text below may bring another call through the box's change signal; it then finds
    // nothing to remove and returns, which ends the chain.
    const QString id = FilterIdText(typed);
    if (id == typed)
        return;
    // The cursor moves back by the number of characters removed. With "ab c" typed and the cursor
    // at 3, just after the blank, one is removed and the cursor goes to 2 in "abc".
    const int cursor = box->cursorPosition() - static_cast<int>(typed.size() - id.size());
    box->setText(id);
    box->setCursorPosition(std::clamp(cursor, 0, static_cast<int>(id.size())));
}

bool AcceptEditedId(QLineEdit* box, const QString& openingId, QString& id)
{
    // Filled in even when the ID is refused, so callers should use it only on true.
    id = FilterIdText(box->text());
    if (ValidateEditedId(id))
        return true;
    box->setText(openingId);
    box->setFocus();
    return false;
}

TFileRequest DataFileRequest(const QString& title, const QString& filter, const QString& extension)
{
    TFileRequest request;
    request.Title = title;
    request.Filter = filter;
    // The extension is given without its dot: "pat" makes the name "*.pat".
    request.InitialName = "*." + extension;
    request.DefaultExt = extension;
    return request;
}
