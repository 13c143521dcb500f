// Uprintcmds: "Print Pre&view", "&Print" and "&Copy To..." for the active
// child window of the main window.
//
// The browser prints its current item (PrintCurrentItem); any other window
// prints when the widget in its frame is a TPrintable and copies when it is
// a TCopyable, after the "Copy" dialog has asked for the destination and
// form (Uprintable).
#ifndef UPRINTCMDS_H
#define UPRINTCMDS_H

class QMdiSubWindow;
class QWidget;
class TBrowserForm;
class TPrintControl;

// False when the window has nothing to print.
bool PrintChildWindow(QMdiSubWindow* window, TBrowserForm* browser, TPrintControl& printer,
                      int destination);
// False when the window cannot be copied or the user cancelled.
bool CopyChildWindow(QMdiSubWindow* window, QWidget* parent);

#endif
