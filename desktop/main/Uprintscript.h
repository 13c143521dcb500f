// Uprintscript: printing in the scripted run of Aquora2w.
//
// The screenshot windows "preview" (the print preview of the browser's
// current item with --select, else of the status report after --run, else of
// the network map) and "page-setup" (the "Page Setup" window over the
// project's values, --page 1 for "Headers/Footers"), and --print-pdf, which
// prints the --window through the print engine to a PDF file.
#ifndef UPRINTSCRIPT_H
#define UPRINTSCRIPT_H

#include <QSize>
#include <QString>

#include <memory>

class QWidget;
class TMainForm;

// The windows above.
bool IsPrintScreenshot(const QString& window);

// Opens the window; nullptr with the reason when there is nothing to show.
// The main window keeps it (a preview deletes itself when closed; the page
// set-up window is handed over in `owned`).
// `selected`: an object was made current (--select).
QWidget* PrintScreenshotWindow(TMainForm& form, const QString& window, int page, bool selected,
                               std::unique_ptr<QWidget>& owned, QString& why);

// Prints the window (a printable window, the browser's current item, or for
// the main window its active child) to the PDF file; false with the reason.
bool PrintWindowToPdf(TMainForm& form, QWidget* window, const QString& pdfFile, QString& why);

#endif
