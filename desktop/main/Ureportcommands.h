// Ureportcommands: the main window's commands of result tables, the energy
// report, group edit, the map finder and the map query.
//
// Report > "&Table..." (tool "Table") opens a table window after its
// selection dialog; Report > "&Energy" the one energy report (a table's
// options: Uwindowoptions). Edit > "Group &Edit..." edits the objects in
// the map's region; View > "&Find..." and "&Query..." show the two tool
// windows, which are emptied and closed with the project. Tables are built
// again whenever their window is activated; the query follows period
// changes.
#ifndef UREPORTCOMMANDS_H
#define UREPORTCOMMANDS_H

#include "Ucmdline.h"

#include <QStringList>

#include <memory>

class QWidget;
class TMainForm;

// Gives the commands their handlers; called once the map and the browser
// exist, after the graph commands.
void ConnectReportCommands(TMainForm& form);

// The windows of the scripted screenshot run: "table-select",
// "table-nodes", "table-links", "table-series", "table-options", "energy"
// (--page table or chart), "group-edit", "find" (the first junction found)
// and "query" (--variable, --relation and --value submitted).
extern const QStringList ReportScreenshotNames;
// Whether the window needs a run first.
bool ReportScreenshotNeedsRun(const QString& name);
// The window to grab (a dialog is handed over in owned), or null with the
// reason.
QWidget* ReportScreenshotWindow(TMainForm& form, const TCommandLine& line, std::unique_ptr<QWidget>& owned,
                                QString& error);

// At project close: the finder and the query emptied and hidden.
void ResetReportTools();

#endif
