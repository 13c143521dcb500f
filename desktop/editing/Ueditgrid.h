// Ueditgrid: the text grid of the pattern, curve and demands editors.
//
// TGridModel holds the cells as text, row by row, and grows by rows or
// columns; a cell may be fixed (computed, never edited), such as the period
// numbers of the Pattern Editor. TEditGrid is the view: a cell starts editing
// as soon as it becomes current, Enter is reported to the owner (which
// redraws its chart or adds a row or column), a block of text pasted from a
// spreadsheet fills the cells from the current one, and Insert and Delete
// (with Ctrl) add or remove a data row or column where the owner allows it.
// Beside the grid, the pieces the Pattern and Curve Editors share: the ID box
// and the file chooser requests of their data files.
#ifndef UEDITGRID_H
#define UEDITGRID_H

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>
#include <QTableView>

class QKeyEvent;

#include <functional>
#include <vector>

class TGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TGridModel(int rows, int columns, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    QString Cell(int row, int column) const;
    // Sets a cell without marking an edit.
    void SetCell(int row, int column, const QString& text);
    // The cells of a row or a column, in order.
    QStringList Row(int row) const;
    QStringList Column(int column) const;
    // Fills a row or column from the start, growing the grid as needed.
    void SetRow(int row, const QStringList& texts);
    void SetColumn(int column, const QStringList& texts);
    void ClearCells();
    void SetSize(int rows, int columns);
    void InsertRowAt(int row);
    void RemoveRowAt(int row);
    void InsertColumnAt(int column);
    void RemoveColumnAt(int column);

    // Headings; an empty list shows the numbers 1, 2, ...
    void SetHorizontalHeadings(const QStringList& headings);
    void SetVerticalHeadings(const QStringList& headings);
    // A fixed cell shows this text and is never edited (empty: no fixed
    // cells).
    std::function<bool(int row, int column)> IsFixed;
    std::function<QString(int row, int column)> FixedText;

signals:
    // A cell was changed through the view (typed or pasted).
    void CellEdited(int row, int column);

private:
    std::vector<QStringList> rows_;
    int columns_ = 0;
    QStringList hHeadings_;
    QStringList vHeadings_;
};

class TEditGrid : public QTableView {
    Q_OBJECT
public:
    explicit TEditGrid(QWidget* parent = nullptr);

    TGridModel* GridModel() const;
    // Commits and closes an open cell editor.
    void CommitEdit();
    // Which directions Insert and Delete add or remove (none by default).
    bool InsertRows = false;
    bool InsertColumns = false;
    // The first row or column that holds data (below or right of fixed
    // cells).
    int FirstDataRow = 0;
    int FirstDataColumn = 0;
    // Enter in an open cell editor: commits it and emits EnterPressed.
    void EditorEnter(QWidget* editor);
    // Keys in an open cell editor that act on the grid (Enter, a pasted
    // block, Ctrl+Insert, Ctrl+Delete); true when used.
    bool EditorKey(QWidget* editor, QKeyEvent* key);
    // Set by the delegate when it opens a cell editor.
    void SetOpenEditor(QWidget* editor) { openEditor_ = editor; }

signals:
    // Enter in a cell (after its edit was committed).
    void EnterPressed(int row, int column);
    // The grid took the keyboard focus.
    void Entered();
    // Cells were pasted, inserted or removed.
    void CellsChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void Paste();
    QPointer<QWidget> openEditor_;
};

class QLineEdit;
struct TFileRequest;

// Drops from the ID box what an ID may not hold, keeping the cursor where the
// user typed; called with each edit of the box.
void FilterIdBox(QLineEdit* box, const QString& typed);

// The box's ID when it may replace the opening one (ValidateEditedId, which
// renames at once). When it may not, the opening ID goes back into the box,
// which takes the focus, and false is returned.
bool AcceptEditedId(QLineEdit* box, const QString& openingId, QString& id);

// The chooser request of an editor's data file ("Open a Pattern", ...).
TFileRequest DataFileRequest(const QString& title, const QString& filter, const QString& extension);

#endif
