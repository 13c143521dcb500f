/*
 * Finds out what the active child window can do and passes the work on, returning false when
 * nothing was done. Both functions accept a null window.
 */
#include "Uprintcmds.h"

#include "Dcopy.h"
#include "Fbrowser.h"
#include "Ubrowserprint.h"
#include "Uprintable.h"
#include "Xprinter.h"

#include <QMdiSubWindow>

bool PrintChildWindow(QMdiSubWindow* window, TBrowserForm* browser, TPrintControl& printer,
                      int destination)
{
    if (!window)
        return false;
    // The browser is tested first because it prints through PrintCurrentItem, not through the
    // TPrintable lookup. A null browser skips this branch.
    if (browser && window->widget() == browser) {
        if (!browser->HasCurrentItem())
            return false;
        PrintCurrentItem(printer, browser->Category(), destination);
        return true;
    }
    TPrintable* printable = PrintableOf(window->widget());
    if (!printable || !printable->CanPrint())
        return false;
    printable->Print(printer, destination);
    return true;
}

bool CopyChildWindow(QMdiSubWindow* window, QWidget* parent)
{
    if (!window)
        return false;
    TCopyable* copyable = CopyableOf(window->widget());
    if (!copyable)
        return false;
    TCopyChoice choice;
    // The dialog fills in choice, so CopyTo must not run before it has been confirmed.
    if (!ExecuteCopyDialog(window->windowTitle(), copyable->CopyFixedToText(), choice, parent))
        return false;
    copyable->CopyTo(choice);
    return true;
}
