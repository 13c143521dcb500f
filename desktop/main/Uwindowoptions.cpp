/*
 * Routes two options commands to the active child window: the widget's type picks the dialog, and
 * a map window is the fallback for the tool command alone.
 */
#include "Uwindowoptions.h"

#include "Fcalib.h"
#include "Fcontour.h"
#include "Fgraph.h"
#include "Fmain.h"
#include "Ftable.h"

#include <QMdiArea>
#include <QMdiSubWindow>

bool ShowWindowOptions(QWidget* child)
{
    if (auto* graph = qobject_cast<TGraphForm*>(child)) {
        graph->ShowOptions();
        return true;
    }
    if (auto* contour = qobject_cast<TContourForm*>(child)) {
        contour->ShowContourOptions();
        return true;
    }
    if (auto* table = qobject_cast<TTableForm*>(child)) {
        table->EditOptions();
        return true;
    }
    if (auto* report = qobject_cast<TCalibReportForm*>(child)) {
        report->ChooseCalibOptions();
        return true;
    }
    return false;
}

void ConnectOptionsCommands(TMainForm& form)
{
    auto options = [&form](bool tool) {
        QMdiSubWindow* window = form.MdiArea()->activeSubWindow();
        // With no active window a null goes in; each qobject_cast then yields null and the result
        // is false.
        if (ShowWindowOptions(window ? window->widget() : nullptr))
            return;
        if (tool && TMainForm::KindOf(window) == TWindowKind::Map)
            form.Execute(TCommand::MapOptions);
    };
    // Each handler holds its own copy of the local lambda, which still refers to form after this
    // function returns.
    form.SetCommandHandler(TCommand::ReportOptions, [options] { options(false); });
    form.SetCommandHandler(TCommand::ToolOptions, [options] { options(true); });
}
