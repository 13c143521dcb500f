// Dtable: the "Table Selection" / "Table Options" dialog of a result table.
//
// The dialog takes a table's options and what it needs to know of the
// program (results, periods and their labels, the browser's period, its
// current node and link, the quality caption) in TTableChoices, and hands
// the edited options back on OK. A new table gets three pages ("Type",
// "Columns", "Filters"); an open one only the last two.
#ifndef DTABLE_H
#define DTABLE_H

#include "Utable.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QTabWidget;

// What the dialog shows beside the options.
struct TTableChoices {
    bool ResultsAvailable = false;
    int PeriodCount = 0;
    QStringList TimeLabels;  // one per period
    int CurrentPeriod = 0;
    QString CurrentNode;     // the browser's node and link, for the ID box
    QString CurrentLink;
    QString QualityCaption = "Quality";  // the quality variable's name
};

// The choices as the program stands now (results reader, browser).
TTableChoices CurrentTableChoices();

class TTableOptionsForm : public QDialog {
    Q_OBJECT
public:
    // newTable: "Table Selection" with the "Type" page; else "Table Options".
    TTableOptionsForm(const TTableOptions& options, const TTableChoices& choices, bool newTable,
                      QWidget* parent = nullptr);

    // The options as edited (valid after OK).
    const TTableOptions& Options() const { return options_; }

    // OK: checks the series ID ("There is no Node " / "There is no Link "),
    // stores the options and closes; the dialog stays open on an error.
    void BtnOKClick();
    void BtnAddClick();
    void BtnDeleteClick();
    // Chooses a type (1..4) as its radio button would.
    void ChooseType(int kind);

    QTabWidget* Pages() const { return pages_; }
    QRadioButton* TypeButton(int kind) const { return typeButtons_[kind - 1]; }
    QComboBox* TimeList() const { return timeList_; }
    QLineEdit* IdBox() const { return idBox_; }
    QListWidget* ColumnList() const { return columnList_; }
    QCheckBox* SortBox() const { return sortBox_; }
    QComboBox* FilterVariable() const { return filterVariable_; }
    QComboBox* FilterRelation() const { return filterRelation_; }
    QLineEdit* FilterValue() const { return filterValue_; }
    QListWidget* FilterList() const { return filterList_; }

private:
    void FillColumns(bool fromDefaults);
    void ColumnItemChanged(QListWidgetItem* item);
    void CurrentColumnChanged();
    void SortBoxClicked(bool checked);
    void UpdateSortBox();
    bool NodeKind() const;
    int Kind() const;

    TTableOptions options_;
    TTableChoices choices_;
    bool newTable_;
    int shownKind_ = 0;  // the kind whose columns the list shows
    int sortColumn_ = 0;
    std::vector<TFilter> filters_;
    bool filling_ = false;

    QTabWidget* pages_ = nullptr;
    QRadioButton* typeButtons_[4] = {};
    QComboBox* timeList_ = nullptr;
    QLineEdit* idBox_ = nullptr;
    QListWidget* columnList_ = nullptr;
    QCheckBox* sortBox_ = nullptr;
    QComboBox* filterVariable_ = nullptr;
    QComboBox* filterRelation_ = nullptr;
    QLineEdit* filterValue_ = nullptr;
    QListWidget* filterList_ = nullptr;
    QPushButton* btnAdd_ = nullptr;
    QPushButton* btnDelete_ = nullptr;
};

#endif
