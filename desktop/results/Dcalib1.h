// Dcalib1: the registered calibration data files and the scan that finds the
// locations named in them.
//
// A calibration data file lists measured values, one per line: "location
// time value", or "time value" for the location of the line before. The
// scan keeps, per registered file, the location IDs in order of first
// appearance as "ID=1" entries of its TCalibData::CalibSites (every location
// starts selected). Reading the files is headless; messages go through the
// one dialog interface.
#ifndef DCALIB1_H
#define DCALIB1_H

#include <QDialog>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class QHBoxLayout;
class QPushButton;
class QTableWidget;

// The file a registered name stands for: the name itself when it exists;
// else the name with "/" for "\" (names stored on other systems); else the
// file of that base name in the project's folder (data moved along with its
// project). Returns the name with "/" for "\" when none exists.
QString CalibFileLocation(const QString& name, const QString& projectDir);

// The lines of a calibration data file, decoded as UTF-8 or, failing that,
// as Windows-1252, without their line ends. False when the file cannot be
// opened.
bool ReadCalibLines(const QString& fileName, QStringList& lines);

// The tokens of one line of a calibration data file: all after the first
// ";" is comment; blanks, tabs and commas separate; double quotes group.
QStringList CalibLineTokens(const QString& line);

// Rebuilds `sites` from the file `name`. An empty name leaves it empty.
// A missing or unreadable file shows its message and leaves it empty.
// Returns false only for a file that could not be read.
bool ScanCalibLocations(const QString& name, QStringList& sites,
                        const QString& projectDir = QString());

// Scans the seven registered files in order: the node variables, then the
// link variables. The folder is kept for CalibProjectDir().
void ScanAllCalibLocations(const QString& projectDir);

// The project folder of the last scan of all registered files, where the
// readers of observed values look for a file that moved with its project.
const QString& CalibProjectDir();

// The seven registered names in registry order (node, then link variables).
std::array<QString, 7> CalibFileNames();
// Stores the names that differ (exact comparison) after trimming; true when
// any changed.
bool StoreCalibFileNames(const std::array<QString, 7>& names);
// The caption of entry k of the registry (0-3 node rows 4-7, 4-6 link rows
// 6-8 of the variable tables).
QString CalibVariableCaption(int entry);

// The OK (default), Cancel and Help buttons of a calibration dialog in a
// right-aligned row; OK calls `accept` (QDialog::accept when empty), Help
// shows the help context.
QHBoxLayout* CalibDialogButtons(QDialog* dialog, int helpContext,
                                std::function<void()> accept = {});

// "Calibration Data": the seven file names in a grid, the cell under edit
// always open. The names come in by the constructor and go out by Names().
class TCalibDataForm : public QDialog {
    Q_OBJECT
public:
    explicit TCalibDataForm(const std::array<QString, 7>& names, QWidget* parent = nullptr);

    std::array<QString, 7> Names() const;
    QTableWidget* Grid() const { return grid_; }

    // Where "&Edit" sends a file; the desktop's opener by default.
    std::function<void(const QString& fileName)> OpenInEditor;
    // The project's folder, where a file that travelled with it is found.
    QString ProjectDir;

    static constexpr int HELP_CONTEXT = 178;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Opens the editor of the file cell of the row (the current row for -1).
    void EditCurrentCell(int row = -1);
    void BrowseClick();
    void EditClick();

    QTableWidget* grid_ = nullptr;
    QPushButton* browseButton_ = nullptr;
    QPushButton* editButton_ = nullptr;
};

// The menu command: shows the dialog; on "OK" stores the names (the project
// is modified when one changed) and scans all seven files again. True on OK.
bool EditCalibrationData(const QString& projectDir, QWidget* parent);

#endif
