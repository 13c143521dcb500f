// Dcalib2: "Calibration Report Options", the variable to calibrate against
// and the locations to report.
//
// Only variables whose registered file exists are offered. The check marks
// go back into the variable's location list on GetCalibChoice.
#ifndef DCALIB2_H
#define DCALIB2_H

#include <QDialog>

class QComboBox;
class QGroupBox;
class QListWidget;

class TCalibOptionsForm : public QDialog {
    Q_OBJECT
public:
    // `projectDir` helps find files that travelled with their project.
    explicit TCalibOptionsForm(const QString& projectDir, QWidget* parent = nullptr);

    bool HasVariables() const;
    // Family 1 (node) or 2 (link) and the row of the variable table; stores
    // "1" for every checked location and "0" for the others.
    void GetCalibChoice(int& family, int& row);

    QComboBox* VariablesList() const { return variables_; }
    QListWidget* LocationsList() const { return locations_; }
    QGroupBox* LocationsGroup() const { return locationsGroup_; }

    static constexpr int HELP_CONTEXT = 306;

private:
    void VariableChanged();
    QStringList* Sites() const;

    QString projectDir_;
    QComboBox* variables_ = nullptr;
    QGroupBox* locationsGroup_ = nullptr;
    QListWidget* locations_ = nullptr;
    int family_ = 0;
    int row_ = 0;
};

#endif
