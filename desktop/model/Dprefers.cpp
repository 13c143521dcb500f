/*
 * Runs the preferences dialog over the global settings. CurrentPrefsValues copies the globals into
 * a TPrefsValues, the form edits its own copy, and StorePrefsValues writes that back only after
 * OK, so Cancel leaves the globals alone. While the dialog is open, two digit arrays hold the
 * decimals of all listed parameters, and each spin box shows the one selected in its list. The
 * temporary directory is the one entry that accept can refuse.
 */
#include "Dprefers.h"

#include "Udialogs.h"
#include "Uglobals.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char* const MissingDirectoryText = " - directory does not exist.";
const char* const DecimalsNote = "Select number of decimal places to\ruse when displaying computed results";

// Adds the slash only where it is missing: "/tmp" and "/tmp/" both give "/tmp/".
QString WithSeparator(const QString& dir) { return dir.endsWith('/') ? dir : dir + '/'; }

// A "\r" in a text is a line break.
QString Lines(const char* text) { return QString::fromUtf8(text).replace('\r', '\n'); }

}  // namespace

TPrefsValues CurrentPrefsValues() {
    TPrefsValues v;
    v.Prefs = Preferences;
    v.TempDir = TempDir;
    // The array counts from 0 and the table from PREF_FIRST_NODE_VAR. StorePrefsValues and the
    // parameter lists use the same offset, so list item i, digit i and table entry always belong
    // together.
    for (int i = 0; i < PREF_NODE_VARS; ++i) v.NodeDecimals[i] = NodeVarUnits[PREF_FIRST_NODE_VAR + i].Decimals;
    for (int i = 0; i < PREF_LINK_VARS; ++i) v.LinkDecimals[i] = LinkVarUnits[PREF_FIRST_LINK_VAR + i].Decimals;
    return v;
}

void StorePrefsValues(const TPrefsValues& values) {
    // Set aside before the whole record is overwritten; otherwise the name carried in values would
    // replace it.
    const QString fontName = Preferences.FontName;
    Preferences = values.Prefs;
    Preferences.FontName = fontName;  // not the dialog's to change
    TempDir = values.TempDir;
    for (int i = 0; i < PREF_NODE_VARS; ++i) NodeVarUnits[PREF_FIRST_NODE_VAR + i].Decimals = values.NodeDecimals[i];
    for (int i = 0; i < PREF_LINK_VARS; ++i) LinkVarUnits[PREF_FIRST_LINK_VAR + i].Decimals = values.LinkDecimals[i];
}

// A blank entry falls back to the system's temporary directory, then to the program's own, and
// only a typed one goes through UsableTempDir. An empty result means the typed directory was
// refused; shown, which may be null, still receives its name for the message.
QString ChosenTempDir(const QString& typed, QString* shown) {
    const QString dir = typed.trimmed();
    if (dir.isEmpty()) {
        QString system = QDir::tempPath();
        if (system.isEmpty()) system = QCoreApplication::applicationDirPath();
        if (shown) *shown = WithSeparator(system);
        return WithSeparator(system);
    }
    if (shown) *shown = WithSeparator(dir);
    return UsableTempDir(dir);
}

TPreferencesForm::TPreferencesForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Preferences");
    pages_ = new QTabWidget(this);

    // "General"
    auto* general = new QWidget(pages_);
    bold_ = new QCheckBox("Bold Fonts", general);
    blinking_ = new QCheckBox("Blinking Map Hiliter", general);
    flyOvers_ = new QCheckBox("Flyover Map Labeling", general);
    confirmDelete_ = new QCheckBox("Confirm Deletions", general);
    autoBackup_ = new QCheckBox("Automatic Backup File", general);
    tempDir_ = new QLineEdit(general);
    select_ = new QPushButton("Select...", general);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the directory
    // field could then open the chooser.
    select_->setAutoDefault(false);
    connect(select_, &QPushButton::clicked, this, &TPreferencesForm::SelectClick);
    auto* generalLayout = new QVBoxLayout(general);
    for (QCheckBox* box : {bold_, blinking_, flyOvers_, confirmDelete_, autoBackup_})
        generalLayout->addWidget(box);
    generalLayout->addSpacing(8);
    generalLayout->addWidget(new QLabel("Temporary Directory", general));
    auto* dirRow = new QHBoxLayout;
    dirRow->addWidget(tempDir_, 1);
    dirRow->addWidget(select_);
    generalLayout->addLayout(dirRow);
    generalLayout->addStretch(1);
    pages_->addTab(general, "General");

    // "Formats"
    auto* formats = new QWidget(pages_);
    nodeParam_ = new QComboBox(formats);
    for (int i = 0; i < PREF_NODE_VARS; ++i) nodeParam_->addItem(NodeVarTable[PREF_FIRST_NODE_VAR + i].Caption);
    linkParam_ = new QComboBox(formats);
    for (int i = 0; i < PREF_LINK_VARS; ++i) linkParam_->addItem(LinkVarTable[PREF_FIRST_LINK_VAR + i].Caption);
    nodeDecimals_ = new QSpinBox(formats);
    linkDecimals_ = new QSpinBox(formats);
    // SetValues clamps to this same range; keep the two in step.
    for (QSpinBox* spin : {nodeDecimals_, linkDecimals_}) spin->setRange(0, 6);
    auto* formatsLayout = new QGridLayout(formats);
    formatsLayout->addWidget(new QLabel("Node Parameter", formats), 0, 0);
    formatsLayout->addWidget(new QLabel("Decimals", formats), 0, 1);
    formatsLayout->addWidget(nodeParam_, 1, 0);
    formatsLayout->addWidget(nodeDecimals_, 1, 1);
    formatsLayout->addWidget(new QLabel("Link Parameter", formats), 2, 0);
    formatsLayout->addWidget(new QLabel("Decimals", formats), 2, 1);
    formatsLayout->addWidget(linkParam_, 3, 0);
    formatsLayout->addWidget(linkDecimals_, 3, 1);
    auto* note = new QLabel(Lines(DecimalsNote), formats);
    formatsLayout->addWidget(note, 4, 0, 1, 2);
    formatsLayout->setRowStretch(5, 1);
    formatsLayout->setColumnStretch(0, 1);
    pages_->addTab(formats, "Formats");

    // The spin box edits the decimals of the parameter shown in its list.
    connect(nodeParam_, &QComboBox::currentIndexChanged, this,
            [this](int i) { if (i >= 0) nodeDecimals_->setValue(nodeDigits_[i]); });
    connect(linkParam_, &QComboBox::currentIndexChanged, this,
            [this](int i) { if (i >= 0) linkDecimals_->setValue(linkDigits_[i]); });
    // Switching parameters also lands here, but the list has already moved on, so the value goes
    // back into the slot it came from. Going from parameter 0 with 2 decimals to parameter 1 with
    // 4 stores 4 in slot 1 and leaves slot 0 at 2. An index of -1, with nothing selected, is
    // skipped.
    connect(nodeDecimals_, &QSpinBox::valueChanged, this, [this](int value) {
        if (nodeParam_->currentIndex() >= 0) nodeDigits_[nodeParam_->currentIndex()] = value;
    });
    connect(linkDecimals_, &QSpinBox::valueChanged, this, [this](int value) {
        if (linkParam_->currentIndex() >= 0) linkDigits_[linkParam_->currentIndex()] = value;
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TPreferencesForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TPreferencesForm::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_, 1);
    layout->addWidget(buttons);
    resize(380, 330);

    SetValues(CurrentPrefsValues());
}

void TPreferencesForm::SetValues(const TPrefsValues& values) {
    // The whole record is kept so that settings without a control here pass through accept
    // unchanged.
    values_ = values;
    bold_->setChecked(values.Prefs.BoldFonts);
    blinking_->setChecked(values.Prefs.Blinking);
    flyOvers_->setChecked(values.Prefs.FlyOvers);
    confirmDelete_->setChecked(values.Prefs.ConfirmDelete);
    autoBackup_->setChecked(values.Prefs.AutoBackup);
    tempDir_->setText(values.TempDir);
    // Without the clamp a spin box would show its limit while the array kept another number: 9
    // becomes 6 and -1 becomes 0. The arrays must be filled before the lists are reset, since the
    // list handlers read them.
    for (int i = 0; i < PREF_NODE_VARS; ++i) nodeDigits_[i] = std::clamp(values.NodeDecimals[i], 0, 6);
    for (int i = 0; i < PREF_LINK_VARS; ++i) linkDigits_[i] = std::clamp(values.LinkDecimals[i], 0, 6);
    nodeParam_->setCurrentIndex(0);
    linkParam_->setCurrentIndex(0);
    // Set directly because a list already at index 0 sends no change signal, and the spin box
    // would keep its old number.
    nodeDecimals_->setValue(nodeDigits_[0]);
    linkDecimals_->setValue(linkDigits_[0]);
    pages_->setCurrentIndex(0);
}

void TPreferencesForm::SelectClick() {
    const QString dir = Dialogs().ChooseDirectory("Temporary Directory", tempDir_->text().trimmed());
    // An empty answer leaves the field alone. Forward slashes are what WithSeparator looks for at
    // the end of a path.
    if (!dir.isEmpty()) tempDir_->setText(QDir::fromNativeSeparators(dir));
}

void TPreferencesForm::accept() {
    QString shown;
    const QString dir = ChosenTempDir(tempDir_->text(), &shown);
    if (dir.isEmpty()) {
        // The name already ends in a slash, so "/nowhere" is reported as "/nowhere/ - directory
        // does not exist."
        ShowWarning(shown + MissingDirectoryText);
        // The field returns to the last values set, and the first page comes to the front because
        // focus can only be seen there.
        tempDir_->setText(values_.TempDir);
        pages_->setCurrentIndex(0);
        tempDir_->setFocus();
        return;
    }
    // Nothing can refuse from here on, so values_ is never left half updated. It takes the
    // directory as ChosenTempDir returned it, not as typed.
    values_.TempDir = dir;
    values_.Prefs.BoldFonts = bold_->isChecked();
    values_.Prefs.Blinking = blinking_->isChecked();
    values_.Prefs.FlyOvers = flyOvers_->isChecked();
    values_.Prefs.ConfirmDelete = confirmDelete_->isChecked();
    values_.Prefs.AutoBackup = autoBackup_->isChecked();
    // Takes the decimals of all listed parameters, not just the two on show.
    values_.NodeDecimals = nodeDigits_;
    values_.LinkDecimals = linkDigits_;
    QDialog::accept();
}

TPrefsResult ShowPreferences(QWidget* parent) {
    TPreferencesForm form(parent);
    TPrefsResult result;
    if (Dialogs().Exec(&form, "preferences") != QDialog::Accepted) return result;
    const TPrefsValues values = form.Values();
    result.Accepted = true;
    // Must come before StorePrefsValues, which overwrites Preferences; afterwards the two would
    // always be equal and no change would be noticed.
    result.BoldFontsChanged = values.Prefs.BoldFonts != Preferences.BoldFonts;
    StorePrefsValues(values);
    return result;
}
