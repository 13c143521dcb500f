/*
 * Runs the page set-up: Execute refuses while a job is active or no printer is installed, lets the
 * form edit its own copy of the values, and stores them only on confirmation.
 */
#include "PgSetup.h"

#include "PSForm.h"
#include "Xprinter.h"

#include "Udialogs.h"

#include <QLocale>
#include <QPrinter>

bool TPageSetupDialog::Metric() const
{
    if (Measurements == pmMillimeters)
        return true;
    if (Measurements == pmInches)
        return false;
    return QLocale::system().measurementSystem() == QLocale::MetricSystem;
}

bool TPageSetupDialog::Execute(TPrintControl& printer)
{
    if (printer.Printer()->printerState() == QPrinter::Active) {
        ShowError("Printer is currently printing.");
        return false;
    }
    if (!printer.PrinterInstalled()) {
        ShowError("There are no installed printers.");
        return false;
    }
    const int before = printer.Orientation();
    // Set before the form is built, because its constructor measures the paper through the engine.
    printer.SetOrientation(Orientation);
    TPageSetupForm form(printer, *this);
    if (Dialogs().Exec(&form, "page-setup") != 1) {
        printer.SetOrientation(before);
        return false;
    }
    form.Store(*this);
    return true;
}
