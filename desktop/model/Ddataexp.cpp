/*
 * Holds the texts of the scenario export dialog and runs it through the TDataExportForm interface:
 * the choice of groups first, then the file name, then the write. Cancelling at either step
 * returns false without a message, while a failed write also shows its error text.
 */
#include "Ddataexp.h"

const char* const DataExpCaption = "Export Scenario";
const std::array<const char*, 6> DataExpGroupCaptions = {
    "Nodal Demands", "Pipe Diameters", "Pipe Roughness", "Initial Quality",
    "Reaction Coefficients", "Controls"};
const char* const DataExpNotesCaption = "Notes";
const char* const DataExpSaveTitle = "Save Scenario As";
const char* const DataExpFilter = "Scenario files (*.SCN)|*.SCN|All files|*.*";
const char* const DataExpInitialName = "*.scn";

TDataExportForm::~TDataExportForm() = default;

bool ExportScenario(TDataExportForm& form) {
    TScenarioGroups groups;
    QStringList notes;
    if (!form.Execute(groups, notes)) return false;
    const QString fileName = form.AskSaveFileName(DataExpSaveTitle, DataExpFilter, DataExpInitialName);
    if (fileName.isEmpty()) return false;
    QString error;
    if (!WriteScenarioFile(fileName, notes, groups, &error)) {
        form.ShowError(error);
        return false;
    }
    return true;
}
