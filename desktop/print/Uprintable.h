// Uprintable: what a window offers the main window's print and copy
// commands.
//
// "Print Pre&view", "&Print" and the tool "Print" look at the active child
// window of the main window: when the widget inside its frame (the
// QMdiSubWindow's widget()) is a TPrintable, they call its Print with the
// main window's print engine and the destination. "&Copy To..." asks the
// widget for TCopyable, shows the "Copy" dialog (TCopyToForm, captioned from
// the window's title, fixed to text when the window says so) and hands the
// user's choice to CopyTo. The window renders; the main window only finds it.
//
// A print routine sets the destination, begins the job, writes and ends it:
//
//     void TMyForm::Print(TPrintControl& printer, int destination)
//     {
//         printer.SetDestination(destination);
//         printer.BeginJob();
//         printer.SetFont("Times New Roman", 11);
//         printer.PrintLine(windowTitle());
//         ...
//         printer.EndJob();
//     }
#ifndef UPRINTABLE_H
#define UPRINTABLE_H

#include "Ucopyable.h"

class QWidget;
class TPrintControl;

class TPrintable {
public:
    virtual ~TPrintable();
    // Whether the window has something to print now (the enabling rules of
    // the main window also apply).
    virtual bool CanPrint() const { return true; }
    // Prints to the destination (dPrinter, dPreview or dPages).
    virtual void Print(TPrintControl& printer, int destination) = 0;
};

// The printable and copyable parts of a widget, or nullptr.
TPrintable* PrintableOf(QWidget* widget);
TCopyable* CopyableOf(QWidget* widget);

#endif
