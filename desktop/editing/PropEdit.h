// PropEdit: the property grid.
//
// TPropEdit shows a two-column grid of property names and values, described
// by a table of TPropRecord rows, and edits the values in place: a text box
// (with the row's character filter and length limit), a drop-down list of the
// row's choices, or a small button that asks the owner to open a dialog.
// Read-only rows show computed values and are never edited. Every changed
// value goes through the OnValidate handler before it is accepted; a refused
// value leaves the cell as it was and shows one error box.
//
// The value strings belong to the caller (SetProps); accepted values are
// written into that list at once, so nothing is pending once the editor
// closes. Keys the grid does not use (anything but Up, Down, Enter and the
// characters that start an edit) go on to the window that holds the grid.
#ifndef PROPEDIT_H
#define PROPEDIT_H

#include "Uglobals.h"

#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QComboBox;
class QKeyEvent;
class QLineEdit;
class QMouseEvent;
class QResizeEvent;
class QTableWidget;
class TPropGrid;

class TPropEdit;

// Called for every changed value before it is accepted: the handler may
// rewrite the value, sets a message when it refuses one, and clears `valid`
// to refuse it.
using TValidateEvent =
    std::function<void(TPropEdit* sender, int row, QString& value, QString& errorMessage, bool& valid)>;
// Called when the button of an ekDialog row is used.
using TButtonClickEvent = std::function<void(TPropEdit* sender, int row)>;

// The decimal separator that number filters accept: numbers are always
// typed and stored with a point.
constexpr char PROP_DECIMAL_SEPARATOR = '.';

// What a typed character does to a text box with a character filter.
enum class TFilterResult { Accept, Refuse, RefuseWithBeep };
// The filter's decision for character `c` typed into `text` whose selection
// [selStart, selStart + selLength) is replaced, the cursor at `cursor` when
// nothing is selected.
TFilterResult FilterChar(unsigned char charFilter, const QString& text, int selStart, int selLength,
                         int cursor, QChar c);

class TPropEdit : public QWidget {
    Q_OBJECT

public:
    explicit TPropEdit(QWidget* parent = nullptr);
    ~TPropEdit() override;

    // Shows rows 0 .. lastRow of the table with the values (one string per
    // row, owned by the caller and edited in place). Hides an open editor,
    // clears Modified, keeps Row when it is still a row (else row 0).
    void SetProps(const TPropRecord* rows, int lastRow, QStringList* values);
    template <std::size_t N>
    void SetProps(const std::array<TPropRecord, N>& rows, QStringList* values) {
        SetProps(rows.data(), static_cast<int>(N) - 1, values);
    }
    void SetProps(const std::vector<TPropRecord>& rows, QStringList* values) {
        SetProps(rows.data(), static_cast<int>(rows.size()) - 1, values);
    }
    // Both columns, as shown.
    void GetProps(QStringList& names, QStringList& values) const;
    // Gives the grid the keyboard focus when it is visible.
    void Edit();
    // Commits an open editor; false when its value was refused. True when
    // nothing was being edited.
    bool IsValid();

    bool Modified() const { return modified_; }
    int Row() const { return row_; }
    int RowCount() const { return static_cast<int>(rows_.size()); }
    // The value shown in a row.
    QString Value(int row) const;

    QColor ReadOnlyColor() const { return readOnlyColor_; }
    void SetReadOnlyColor(const QColor& color);
    QColor ValueColor() const { return valueColor_; }
    void SetValueColor(const QColor& color);
    QString ColHeading1() const { return heading1_; }
    void SetColHeading1(const QString& text);
    QString ColHeading2() const { return heading2_; }
    void SetColHeading2(const QString& text);
    // Percentage of the width given to the first column, 1..99.
    int HeaderSplit() const { return headerSplit_; }
    void SetHeaderSplit(int percent);

    TValidateEvent OnValidate;
    TButtonClickEvent OnButtonClick;

    // The parts, for the owner's layout and for tests.
    QTableWidget* Grid() const;
    QLineEdit* TextEditor() const { return textEditor_; }
    QComboBox* ListEditor() const { return listEditor_; }
    // Whether the text box or the list is open over the current cell.
    bool Editing() const { return editing_ != edNone; }
    // The button of the current ekDialog row, in grid viewport coordinates
    // (empty when the current row has none).
    QRect ButtonRect() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TPropGrid;
    friend class TPropDelegate;

    const TPropRecord& Record(int row) const { return rows_[row]; }
    bool IsEditable(int row) const;
    void SelectRow(int row);
    // Starts editing the current row; `typed` is the character that started
    // it (null for Enter or a click).
    void StartEdit(QKeyEvent* typed);
    bool Commit();
    void HideEditor(bool focusGrid);
    void PlaceEditor();
    void ApplySplit();
    bool TextEditorKey(QKeyEvent* key);
    bool ListEditorKey(QKeyEvent* key);
    // Grid keys: true when used.
    bool GridKey(QKeyEvent* key);
    void GridMousePress(QMouseEvent* event);
    void GridMouseRelease(QMouseEvent* event);
    void ClickButton();
    void PasteFiltered();

    enum TEditorKind { edNone, edText, edList };

    TPropGrid* grid_ = nullptr;
    QLineEdit* textEditor_ = nullptr;
    QComboBox* listEditor_ = nullptr;
    std::vector<TPropRecord> rows_;
    QStringList* values_ = nullptr;
    int row_ = 0;
    unsigned generation_ = 0;  // counts SetProps calls
    TEditorKind editing_ = edNone;
    bool modified_ = false;
    bool committing_ = false;
    bool buttonDown_ = false;
    bool splitting_ = false;
    QColor readOnlyColor_{0xFF, 0xFF, 0x80};
    QColor valueColor_{0x00, 0x00, 0x80};
    QString heading1_ = "Property";
    QString heading2_ = "Value";
    int headerSplit_ = 50;
};

#endif
