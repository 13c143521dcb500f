// Ddataexp: the "Export Scenario" dialog's logic.
//
// The dialog holds six check boxes ("Nodal Demands", "Pipe Diameters",
// "Pipe Roughness", "Initial Quality", "Reaction Coefficients", "Controls"),
// all cleared when it opens, and a "Notes" memo. On OK it asks for a file
// name and writes the scenario file (Uexport). The window code implements
// TDataExportForm.
#ifndef DDATAEXP_H
#define DDATAEXP_H

#include "Uexport.h"

#include <QString>
#include <QStringList>

#include <array>

extern const char* const DataExpCaption;                    // "Export Scenario"
extern const std::array<const char*, 6> DataExpGroupCaptions;
extern const char* const DataExpNotesCaption;               // "Notes"
extern const char* const DataExpSaveTitle;                  // "Save Scenario As"
extern const char* const DataExpFilter;  // "Scenario files (*.SCN)|*.SCN|All files|*.*"
extern const char* const DataExpInitialName;                // "*.scn"

class TDataExportForm {
public:
    virtual ~TDataExportForm();
    // Shows the dialog with the groups cleared; false on Cancel.
    virtual bool Execute(TScenarioGroups& groups, QStringList& notes) = 0;
    // The save dialog (with an overwrite prompt); an empty name on Cancel.
    virtual QString AskSaveFileName(const QString& title, const QString& filter,
                                    const QString& initialName) = 0;
    // The general error report for a file that could not be written.
    virtual void ShowError(const QString& text) = 0;
};

// Runs the dialog and writes the chosen scenario; true when a file was
// written.
bool ExportScenario(TDataExportForm& form);

#endif
