// Dprefers: the "Preferences" dialog.
//
// General preferences (bold fonts, blinking highlighter, flyover labels,
// confirm deletions, automatic backup, the temporary directory) and the
// decimal places of the computed variables. The values come in as a
// TPrefsValues and go back out on OK; ShowPreferences takes them from the
// settings held in memory and stores them back. The decimals are not saved
// in any file.
#ifndef DPREFERS_H
#define DPREFERS_H

#include "Uinifile.h"

#include <QDialog>
#include <QString>

#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

// Output variables whose decimals the dialog edits: node variables 4-7 and
// link variables 6-11.
constexpr int PREF_FIRST_NODE_VAR = 4;
constexpr int PREF_NODE_VARS = 4;
constexpr int PREF_FIRST_LINK_VAR = 6;
constexpr int PREF_LINK_VARS = 6;

struct TPrefsValues {
    TPreferences Prefs;
    QString TempDir;
    std::array<int, PREF_NODE_VARS> NodeDecimals{};
    std::array<int, PREF_LINK_VARS> LinkDecimals{};
};

// The values held in memory now, and storing them back.
TPrefsValues CurrentPrefsValues();
void StorePrefsValues(const TPrefsValues& values);

// The temporary directory that OK takes from the typed text: the system's
// temporary path for an empty text, else the directory with a trailing
// separator; empty when that directory does not exist. `shown` is the
// directory as the warning names it.
QString ChosenTempDir(const QString& typed, QString* shown = nullptr);

class TPreferencesForm : public QDialog {
    Q_OBJECT

public:
    // Starts with the values held in memory.
    explicit TPreferencesForm(QWidget* parent = nullptr);

    void SetValues(const TPrefsValues& values);
    // The values as accepted (call after OK).
    TPrefsValues Values() const { return values_; }

    QTabWidget* Pages() const { return pages_; }
    QLineEdit* TempDirEdit() const { return tempDir_; }
    QPushButton* SelectButton() const { return select_; }
    QCheckBox* BoldFontsBox() const { return bold_; }
    QComboBox* NodeParameterList() const { return nodeParam_; }
    QSpinBox* NodeDecimalsBox() const { return nodeDecimals_; }
    QComboBox* LinkParameterList() const { return linkParam_; }
    QSpinBox* LinkDecimalsBox() const { return linkDecimals_; }

public slots:
    // Checks the temporary directory; a missing one keeps the dialog open on
    // the "General" page.
    void accept() override;

private:
    void SelectClick();

    QTabWidget* pages_ = nullptr;
    QCheckBox* bold_ = nullptr;
    QCheckBox* blinking_ = nullptr;
    QCheckBox* flyOvers_ = nullptr;
    QCheckBox* confirmDelete_ = nullptr;
    QCheckBox* autoBackup_ = nullptr;
    QLineEdit* tempDir_ = nullptr;
    QPushButton* select_ = nullptr;
    QComboBox* nodeParam_ = nullptr;
    QSpinBox* nodeDecimals_ = nullptr;
    QComboBox* linkParam_ = nullptr;
    QSpinBox* linkDecimals_ = nullptr;
    // The decimals as being edited, and the values handed in / accepted.
    std::array<int, PREF_NODE_VARS> nodeDigits_{};
    std::array<int, PREF_LINK_VARS> linkDigits_{};
    TPrefsValues values_;
};

struct TPrefsResult {
    bool Accepted = false;
    bool BoldFontsChanged = false;
};

// Runs the dialog ("preferences") and stores the accepted values.
TPrefsResult ShowPreferences(QWidget* parent);

#endif
