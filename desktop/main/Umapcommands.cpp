/*
 * Binds the map commands to handlers that hold the canvas pointer taken here, so the canvas must
 * outlive them. Handlers that change the project call ProjectChanged, and those that alter what
 * the commands show call UpdateCommands.
 */
#include "Umapcommands.h"

#include "Dmap.h"
#include "Dmapdim.h"
#include "Dmapexp.h"
#include "Fmain.h"
#include "Fmap.h"
#include "Fovmap.h"
#include "Uhelp.h"
#include "Umapcanvas.h"

#include <functional>

void ConnectMapCommands(TMainForm& form)
{
    using C = TCommand;
    TMapForm* mapForm = form.MapForm();
    // Without a map no handler is set and no overview window is made.
    if (!mapForm) return;
    TMapCanvas* canvas = mapForm->Canvas();
    auto* overview = new TOVMapForm(canvas, &form);
    overview->hide();
    // The window can also be closed from its own frame, past the command handler, so the commands
    // are refreshed from here too.
    QObject::connect(overview, &TOVMapForm::Closed, &form, [&form] { form.UpdateCommands(); });
    SetMapDialogHelp([](int context, QWidget* parent) { ShowHelpContext(context, parent); });

    auto options = [&form, canvas] {
        if (ShowMapOptions(*canvas)) form.ProjectChanged(false);
    };
    form.SetCommandHandler(C::MapOptions, options);
    // The tool bar's "Options" over the map runs it too (Uwindowoptions).
    QObject::connect(canvas, &TMapCanvas::MapOptionsRequested, &form, options);
    form.SetCommandHandler(C::Dimensions, [&form, canvas] {
        if (ShowMapDimensions(*canvas)) form.ProjectChanged(false);
        form.UpdateCommands();
    });
    form.SetCommandHandler(C::ExportMap, [&form, canvas] { ExportMap(*canvas, form.DataDir()); });
    // The first function toggles the window; the second reports its visibility.
    form.SetCommandHandler(
        C::OverviewMap,
        [&form, overview] {
            if (overview->isVisible()) {
                overview->hide();
            } else {
                overview->show();
                overview->raise();
            }
            form.UpdateCommands();
        },
        [overview] { return overview->isVisible(); });
}
