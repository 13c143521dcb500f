// Ddemand: the demands editor, a modal dialog over one junction's demand
// categories (base demand, time pattern and category name per row).
#ifndef DDEMAND_H
#define DDEMAND_H

#include "Ueditors.h"

#include <QDialog>

#include <vector>

class QPushButton;
class TEditGrid;
class TGridModel;

// Opens the editor for the junction at the index of the junction list; "OK"
// stores the rows (StoreDemandRows) and, when a cell was edited, shows the
// junction in the property editor again and sends the data-changed
// notification. Returns whether "OK" closed it.
bool EditDemands(int index);

class TDemandsForm : public QDialog {
    Q_OBJECT
public:
    explicit TDemandsForm(const QString& junctionId, QWidget* parent = nullptr);

    void SetRows(const std::vector<TDemandRow>& rows);
    std::vector<TDemandRow> Rows() const;
    bool Modified() const { return modified_; }

    TEditGrid* Grid() const { return grid_; }
    TGridModel* GridModel() const { return model_; }
    QPushButton* OkButton() const { return okButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }
    QPushButton* HelpButton() const { return helpButton_; }

    static constexpr int MIN_ROWS = 10;
    static constexpr int HELP_CONTEXT = 216;

private:
    void GridEnter(int row, int column);

    TEditGrid* grid_ = nullptr;
    TGridModel* model_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* helpButton_ = nullptr;
    bool modified_ = false;
};

#endif
