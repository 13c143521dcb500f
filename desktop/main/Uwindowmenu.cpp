/*
 * Rebuilds the tail of a menu from the MDI area's child windows whenever the menu is about to
 * show. Entries added earlier are recognised by a dynamic property and dropped, then a separator
 * and one checkable entry per window are appended, so the menu's fixed entries stay.
 */
#include "Uwindowmenu.h"

#include "Fmain.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace {

// The listing's actions carry this property, so that a rebuild takes away
// only what it added.
const char* const ListedProperty = "aqListedWindow";

} // namespace

void RefreshWindowMenu(TMainForm& form, QMenu& menu)
{
    // actions() returns a list by value, so removing entries does not disturb the loop.
    for (QAction* action : menu.actions())
        if (action->property(ListedProperty).toBool()) {
            menu.removeAction(action);
            action->deleteLater();
        }
    const QList<QMdiSubWindow*> windows = form.MdiArea()->subWindowList();
    if (windows.isEmpty())
        return;
    QAction* separator = menu.addSeparator();
    separator->setProperty(ListedProperty, true);
    QMdiSubWindow* active = form.MdiArea()->activeSubWindow();
    int number = 0;
    for (QMdiSubWindow* window : windows) {
        ++number;
        QString caption = window->windowTitle().trimmed();
        // A single "&" would mark a shortcut letter; doubled, "R&D" shows as "R&D".
        caption.replace('&', "&&");
        // The caption goes in last, so a "%1" inside a title is not replaced by the number.
        QAction* action = menu.addAction(number <= 9 ? QString("&%1 %2").arg(number).arg(caption) : caption);
        action->setProperty(ListedProperty, true);
        action->setCheckable(true);
        action->setChecked(window == active);
        // Becomes null if the window is destroyed while its entry still exists.
        QPointer<QMdiSubWindow> target = window;
        QObject::connect(action, &QAction::triggered, &form, [&form, target] {
            if (!target)
                return;
            if (target->isMinimized())
                target->showNormal();
            form.MdiArea()->setActiveSubWindow(target);
        });
    }
}

QMenu* ConnectWindowMenu(TMainForm& form)
{
    for (QAction* action : form.menuBar()->actions())
        if (action->menu() && action->text() == "&Window") {
            QMenu* menu = action->menu();
            QObject::connect(menu, &QMenu::aboutToShow, &form, [&form, menu] { RefreshWindowMenu(form, *menu); });
            return menu;
        }
    return nullptr;
}
