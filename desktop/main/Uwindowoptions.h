// Uwindowoptions: Report > "&Options..." and the tool bar's "Options".
//
// Both commands act on the active child window of the main window, and this
// unit is the one place that decides what that means: a graph, a contour
// plot, a table or a calibration report opens its own options; the tool bar's
// "Options" over the map opens the map options (View > "&Options..."); any
// other window (the status report, the energy report, the browser) has none,
// and the enabling rules keep both commands off there.
#ifndef UWINDOWOPTIONS_H
#define UWINDOWOPTIONS_H

class QWidget;
class TMainForm;

// Gives "&Options..." and the tool "Options" their handler; called once the
// map, the browser and the result windows' commands are bound.
void ConnectOptionsCommands(TMainForm& form);

// Opens the options of a result window's widget (the widget inside its
// frame); false when the widget has no options of its own.
bool ShowWindowOptions(QWidget* child);

#endif
