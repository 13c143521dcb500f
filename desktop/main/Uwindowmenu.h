// Uwindowmenu: the open windows listed in the main window's "&Window" menu.
//
// Below "&Arrange" and "&Close All" the menu lists every child window of the
// frame each time it opens, numbered "&1 " .. "&9 " (then unnumbered), the
// active one checked; choosing one brings it forward (a minimised window is
// shown normally again).
#ifndef UWINDOWMENU_H
#define UWINDOWMENU_H

class QMenu;
class TMainForm;

// Hooks the listing to the frame's "&Window" menu; the menu, or null when
// the frame has none.
QMenu* ConnectWindowMenu(TMainForm& form);

// Rebuilds the listing now (what opening the menu does).
void RefreshWindowMenu(TMainForm& form, QMenu& menu);

#endif
