// Ugraphcommands: the main window's graph commands.
//
// Report > "&Graph..." opens the "Graph Selection" window (or brings the
// open one forward), whose requests open a graph or a contour plot as a
// child window; Report > "&Reaction" opens the reaction-rate pie (the
// options of a graph or contour plot: Uwindowoptions). Beside them, the
// graph windows of the scripted screenshot run.
#ifndef UGRAPHCOMMANDS_H
#define UGRAPHCOMMANDS_H

#include "Ugraphdata.h"

#include <QString>
#include <QStringList>

#include <memory>

class QWidget;
class TMainForm;

// Gives the main window's graph commands their handlers.
void ConnectGraphCommands(TMainForm& form);

// Opens the window of a request as a child of the main window; the window
// (or null when it could not be built: a failed graph, too few nodes to
// contour).
QWidget* OpenGraphWindow(TMainForm& form, const TGraphRequest& request);

// "graph-select", "graph-series", "graph-profile", "graph-frequency",
// "graph-flow", "graph-reaction", "graph-options", "contour",
// "contour-options".
extern const QStringList GraphScreenshotNames;
// Whether the window shows results (the screenshot runs the analysis).
bool GraphScreenshotNeedsRun(const QString& name);
// The window of a screenshot name: the variable (a caption, empty for
// "Pressure"), the items (empty: the first junction) and the period. The
// window to grab, or null with the reason.
QWidget* GraphScreenshotWindow(TMainForm& form, const QString& name, const QString& variable,
                               const QStringList& items, int period, QString& error);

#endif
