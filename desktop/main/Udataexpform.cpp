/*
 * Builds the export dialog and carries its answers to the caller through the TDataExportForm
 * interface. The check boxes are tied to the TScenarioGroups fields only by index, so Execute
 * depends on the order in which the constructor fills groups_. Both prompts go through Dialogs()
 * rather than being opened directly.
 */
#include "Udataexpform.h"

#include "Udialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TDataExportDialog::TDataExportDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(DataExpCaption);
    setObjectName("DataExportForm");
    auto* layout = new QVBoxLayout(this);
    auto* box = new QGroupBox(this);
    auto* boxLayout = new QVBoxLayout(box);
    for (int i = 0; i < 6; ++i) {
        groups_[i] = new QCheckBox(DataExpGroupCaptions[i], box);
        boxLayout->addWidget(groups_[i]);
    }
    layout->addWidget(box);
    layout->addWidget(new QLabel(DataExpNotesCaption, this));
    notes_ = new QPlainTextEdit(this);
    layout->addWidget(notes_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Clears the boxes before each run, while notes_ keeps its earlier text. Any result but 1 returns
// false with groups and notes untouched.
bool TDataExportDialog::Execute(TScenarioGroups& groups, QStringList& notes)
{
    for (QCheckBox* check : groups_)
        check->setChecked(false);
    if (Dialogs().Exec(this, "exportscenario") != 1)
        return false;
    groups.Demands = groups_[0]->isChecked();
    groups.Diameters = groups_[1]->isChecked();
    groups.Roughness = groups_[2]->isChecked();
    groups.Quality = groups_[3]->isChecked();
    groups.Reactions = groups_[4]->isChecked();
    groups.Controls = groups_[5]->isChecked();
    notes = notes_->toPlainText().split('\n');
    // Splitting an empty text gives one empty string, so an empty memo is turned into an empty
    // list; a memo holding just one line break still yields two empty notes.
    if (notes.size() == 1 && notes.first().isEmpty())
        notes.clear();
    return true;
}

QString TDataExportDialog::AskSaveFileName(const QString& title, const QString& filter,
                                           const QString& initialName)
{
    TFileRequest request;
    request.Title = title;
    request.Filter = filter;
    request.InitialName = initialName;
    request.DefaultExt = "scn";
    request.Directory = Directory;
    return Dialogs().SaveFile(request).FileName;
}

// The :: picks the global function; without it this method would call itself endlessly.
void TDataExportDialog::ShowError(const QString& text)
{
    ::ShowError(text);
}
