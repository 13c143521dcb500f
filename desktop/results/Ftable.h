// Ftable: a result table window, a child of the main window.
//
// The window shows a TTableData (Utable) through its own model in a
// QTableView: the row labels in column 0, the two-line headings above, the
// cells made as they are drawn. Below the grid a
// list shows the filter summary. The table is built again when the window
// is activated, after every run (it registers as a results view) and after
// its options change (right button, "&Options...", tool "Options").
#ifndef FTABLE_H
#define FTABLE_H

#include "Uprintable.h"
#include "Utable.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <functional>

class QListWidget;
class QTableView;

class TTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TTableModel(const TTableData& data, QObject* parent = nullptr);
    // After the data were built again.
    void Reload();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const TTableData& data_;
};

class TTableForm : public QWidget, public TPrintable, public TCopyable {
    Q_OBJECT
public:
    explicit TTableForm(const TTableOptions& options, QWidget* parent = nullptr);
    ~TTableForm() override;

    // Builds the table again from its options: rows, caption, headings,
    // widths and summary.
    void RefreshTable();
    // The options dialog without its "Type" page; true (and the table built
    // again) on OK.
    bool EditOptions();
    // The copy text: the selected rows, or every row when nothing is
    // selected.
    QString CopyText() const;
    // Copy is text only; Print in "Times New Roman" 11, the caption as
    // heading, the label column on every page and as many value columns as
    // fit between the margins.
    bool CopyFixedToText() const override { return true; }
    void CopyTo(const TCopyChoice& choice) override;
    void Print(TPrintControl& printer, int destination) override;
    // The rows with a selected cell, in order.
    std::vector<int> SelectedRows() const;

    const TTableData& Data() const { return data_; }
    const TTableOptions& Options() const { return data_.Options(); }
    QTableView* Grid() const { return grid_; }
    QListWidget* SummaryList() const { return summary_; }
    TTableModel* Model() const { return model_; }

    // The label column's width in pixels (21 average characters for a
    // network table, 80 for a time series).
    int LabelColumnWidth() const;

    // A row label was clicked: the browser shows that object.
    void RowLabelClicked(int row);

private:
    TTableOptions options_;
    TTableData data_;
    TTableModel* model_ = nullptr;
    QTableView* grid_ = nullptr;
    QListWidget* summary_ = nullptr;
    int viewId_ = -1;
};

// "&Table...": the "Table Selection" dialog and, on OK, a new table window
// handed to addWindow (the main window's child frame); nullptr when
// cancelled.
TTableForm* NewTableWindow(QWidget* parent, const std::function<void(QWidget*)>& addWindow);

#endif
