/*
 * Prints windows without a user, for preview pictures and for PDF files. Both ways go through
 * PrintWindow, which settles what a widget stands for and sends it to the main window's shared
 * print engine with the wanted destination. Failures come back as false or nullptr with the reason
 * in why.
 */
#include "Uprintscript.h"

#include "Fbrowser.h"
#include "Fmap.h"
#include "Fmain.h"
#include "Fstatus.h"
#include "PSForm.h"
#include "PgSetup.h"
#include "Ubrowserprint.h"
#include "Uglobals.h"
#include "Uprintable.h"
#include "XPForm.h"
#include "Xprinter.h"

#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>

#include <algorithm>

namespace {

// The printable part of a widget or of the windows it sits in.
TPrintable* PrintableAround(QWidget* widget)
{
    // The search starts at the widget itself and climbs, so the nearest printable one wins. A null
    // widget ends it at once with nullptr.
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (TPrintable* p = PrintableOf(w))
            return p;
    return nullptr;
}

// Prints the window to the destination; false with the reason.
bool PrintWindow(TMainForm& form, QWidget* window, int destination, QString& why)
{
    TPrintControl& printer = *form.Printer();
    TBrowserForm* browser = form.BrowserForm();
    // The main window stands for its active child. With no child active the window becomes null,
    // skips the browser branch and ends as having nothing to print.
    if (window == &form) {
        QMdiSubWindow* active = form.MdiArea()->activeSubWindow();
        window = active ? active->widget() : nullptr;
    }
    // A widget inside the browser counts as the browser, so naming one of its parts prints the
    // current item too.
    if (window && browser && (window == browser || browser->isAncestorOf(window))) {
        if (!browser->HasCurrentItem()) {
            why = "the browser has no current item";
            return false;
        }
        PrintCurrentItem(printer, browser->Category(), destination);
        return true;
    }
    TPrintable* printable = PrintableAround(window);
    if (!printable || !printable->CanPrint()) {
        why = "the window has nothing to print";
        return false;
    }
    printable->Print(printer, destination);
    return true;
}

} // namespace

bool IsPrintScreenshot(const QString& window)
{
    return window == "preview" || window == "page-setup";
}

QWidget* PrintScreenshotWindow(TMainForm& form, const QString& window, int page, bool selected,
                               std::unique_ptr<QWidget>& owned, QString& why)
{
    if (window == "page-setup") {
        TPageSetupDialog values;
        const TPageLayout& p = PageLayout;
        values.Margins = {p.LMargin, p.RMargin, p.TMargin, p.BMargin};
        values.Header = {p.HeaderText, p.HeaderEnabled, p.HeaderAlignment};
        values.Footer = {p.FooterText, p.FooterEnabled, p.FooterAlignment};
        values.PageNumbers = static_cast<TPageNumbers>(std::clamp(p.PageNumbers, 0, 6));
        values.Orientation = p.Orientation;
        auto setup = std::make_unique<TPageSetupForm>(*form.Printer(), values, &form);
        // Page 0 and pages past the last tab leave the window on the tab it opened with.
        if (page > 0 && page < setup->Pages()->count())
            setup->Pages()->setCurrentIndex(page);
        // The caller now owns the form; the returned pointer is good only as long as owned holds
        // it.
        owned = std::move(setup);
        return owned.get();
    }
    // "preview": what the window would print, in the preview window.
    QWidget* source = form.MapForm();
    // A selected object takes precedence over a finished run. The map remains the source when
    // there is neither, or when ShowStatusReport leaves no status window.
    if (selected) {
        source = form.BrowserForm();
    } else if (LastRunState != lrNone) {
        form.ShowStatusReport();
        if (TStatusForm::Instance())
            source = TStatusForm::Instance();
    }
    if (!PrintWindow(form, source, dPreview, why))
        return nullptr;
    TPreviewForm* preview = TPreviewForm::Current();
    if (!preview) {
        why = "no preview was shown";
        return nullptr;
    }
    preview->resize(1000, 750);
    return preview;
}

bool PrintWindowToPdf(TMainForm& form, QWidget* window, const QString& pdfFile, QString& why)
{
    TPrintControl& printer = *form.Printer();
    // The engine is shared with the rest of the program, so both settings are changed just for
    // this call. They are put back before the result is looked at, whether or not anything was
    // printed; a return placed in between would leave them changed.
    printer.SetPdfOutput(pdfFile);
    printer.SetShowProgress(false);
    const bool printed = PrintWindow(form, window, dPrinter, why);
    printer.SetPdfOutput(QString());
    printer.SetShowProgress(true);
    // A true result only means that something was sent to the engine, so the file itself is looked
    // for before success is reported.
    if (printed && !QFileInfo(pdfFile).isFile()) {
        why = QString("cannot write \"%1\"").arg(pdfFile);
        return false;
    }
    return printed;
}
