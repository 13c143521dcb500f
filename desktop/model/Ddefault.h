// Ddefault: the "Defaults" dialog.
//
// Edits the defaults of the open project in three property grids: the ID
// prefixes and the ID increment, the default properties of new objects, and
// the hydraulic options. The values come in as a TProjectDefaults and go back
// out on OK; ShowDefaults takes them from the project and applies them
// (CurrentProjectDefaults / ApplyProjectDefaults), saving them for all new
// projects when the box is ticked.
#ifndef DDEFAULT_H
#define DDEFAULT_H

#include "Uinifile.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QTabWidget;
class TPropEdit;

// The grid rows of each page.
enum TDefaultsPage : int { dpIdLabels = 0, dpProperties = 1, dpHydraulics = 2 };
// Rows of the "ID Labels" page: the eight prefixes, then the increment.
constexpr int ID_INCREMENT_ROW = 8;
// Rows of the "Properties" page.
enum TDefaultPropertyRow : int {
    dfNodeElevation = 0, dfTankDiameter, dfTankHeight, dfPipeLength, dfAutoLength, dfPipeDiameter,
    dfPipeRoughness
};

// Checks a value typed into a row of a page, as the grid's validator: may
// rewrite the value (an emptied hydraulic option takes its built-in
// default). False refuses it.
bool ValidDefaultValue(int page, int row, QString& value);

class TDefaultsForm : public QDialog {
    Q_OBJECT

public:
    // Starts with the open project's values.
    explicit TDefaultsForm(QWidget* parent = nullptr);

    void SetValues(const TProjectDefaults& values);
    // The values as edited (call after OK).
    TProjectDefaults Values() const;
    // "Save as defaults for all new projects".
    bool SaveForAll() const;
    // Whether any grid accepted a changed value.
    bool Modified() const;

    QTabWidget* Pages() const { return pages_; }
    TPropEdit* Grid(int page) const { return grids_[page]; }
    QCheckBox* SaveBox() const { return saveBox_; }

public slots:
    // Commits the grids' editors first; a refused value keeps the dialog open.
    void accept() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QTabWidget* pages_ = nullptr;
    TPropEdit* grids_[3] = {};
    QStringList values_[3];
    TProjectDefaults in_;
    QCheckBox* saveBox_ = nullptr;
};

// Runs the dialog over the open project; true when something changed.
bool ShowDefaults(QWidget* parent);

#endif
