// Ucalibcommands: the calibration windows of the scripted screenshot run.
//
// "calib-data" shows the "Calibration Data" dialog with the registered
// files, "calib-options" the "Calibration Report Options" dialog and
// "calib-report" a calibration report after a run, on the page --page names
// (statistics, correlation or means; 0 to 2). --calib VAR=FILE registers a
// calibration data file for a variable (by its caption: Demand, Head,
// Pressure, Quality, Flow, Velocity, Unit Headloss) first, as the
// "Calibration Data" dialog would; the report is of the first variable
// given, else of the first whose file exists.
#ifndef UCALIBCOMMANDS_H
#define UCALIBCOMMANDS_H

#include <QString>
#include <QStringList>

#include <memory>

class QWidget;
class TMainForm;
struct TCommandLine;

extern const QStringList CalibScreenshotNames;
// Whether the window shows results (the screenshot runs the analysis).
bool CalibScreenshotNeedsRun(const QString& name);
// The registry entry (0-3 node, 4-6 link variables) of a variable caption,
// letter case ignored; -1 for none.
int CalibEntryOf(const QString& caption);
// Registers the --calib files of the command line and scans their
// locations; false with the reason for a variable that has no calibration
// entry.
bool RegisterScreenshotCalibFiles(const TCommandLine& line, const QString& projectDir,
                                  QString& error);
// The window to grab (a dialog is handed over in owned; the report is a
// child window of the main window), or null with the reason.
QWidget* CalibScreenshotWindow(TMainForm& form, const TCommandLine& line,
                               std::unique_ptr<QWidget>& owned, QString& error);

#endif
