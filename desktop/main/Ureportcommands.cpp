/*
 * Connects the table, energy, group edit, find and query commands to their windows, and opens the
 * same windows for scripted screenshots. Table and energy windows become child windows of the main
 * window through a callback, so the code that creates them need not know the main window. The find
 * and query windows are looked up through Finder and QueryForm whenever they are needed instead of
 * being kept here.
 */
#include "Ureportcommands.h"

#include "Dfind.h"
#include "Dgrouped.h"
#include "Dquery.h"
#include "Fenergy.h"
#include "Fmain.h"
#include "Fmap.h"
#include "Ftable.h"
#include "Umapcanvas.h"
#include "Uhelp.h"
#include "Umapoutput.h"

#include "Dtable.h"
#include "Uoutput.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>

void ConnectReportCommands(TMainForm& form)
{
    using C = TCommand;
    SetToolHelp([](int context, QWidget* parent) { ShowHelpContext(context, parent); });
    // May be null: the table and energy commands work without a map, the others are bound only
    // when there is one.
    TMapCanvas* canvas = form.MapForm() ? form.MapForm()->Canvas() : nullptr;

    form.SetCommandHandler(C::ReportTable, [&form] {
        NewTableWindow(&form, [&form](QWidget* w) { form.AddChildWindow(w, TWindowKind::Table); });
    });
    form.SetCommandHandler(C::ReportEnergy, [&form] {
        ShowEnergyReport([&form](QWidget* w) { form.AddChildWindow(w, TWindowKind::EnergyReport); });
        form.UpdateCommands();
    });

    // A table shows what the project holds when it is activated.
    QObject::connect(form.MdiArea(), &QMdiArea::subWindowActivated, &form, [](QMdiSubWindow* window) {
        // Qt also sends this signal with a null window when no child is active any more, hence the
        // test. Windows other than tables are passed over.
        if (auto* table = window ? qobject_cast<TTableForm*>(window->widget()) : nullptr) table->RefreshTable();
    });

    // The handlers below hold the canvas pointer, so they must not be bound without it.
    if (!canvas) return;
    form.SetCommandHandler(C::GroupEdit, [&form, canvas] {
        GroupEdit(*canvas, &form);
        form.UpdateCommands();
    });
    form.SetCommandHandler(C::Find, [&form, canvas] {
        // The finder is asked for only after ShowFinder, and its SelectTool is set anew each time
        // the command runs.
        ShowFinder(&form, canvas);
        // "&Find" returns to "Select Object" as the tool bar does.
        if (TFindForm* finder = Finder()) finder->SelectTool = [&form] { form.Execute(TCommand::SelectObject); };
    });
    form.SetCommandHandler(C::Query, [&form, canvas] {
        ShowQuery(&form, canvas);
        form.UpdateCommands();
    });
    // The hook looks the query window up on each call and holds no pointer to it, so it does
    // nothing while there is no query window.
    SetPeriodQueryHook([] {
        if (TQueryForm* query = QueryForm()) query->Reevaluate();
    });
}

void ResetReportTools()
{
    ResetFinder();
    ResetQuery();
}

const QStringList ReportScreenshotNames = {"table-select", "table-nodes", "table-links", "table-series",
                                           "table-options", "energy", "group-edit", "find", "query"};

// The energy window is built from pump results and the series table follows one node over the run,
// so the caller has to run the project before asking for either.
bool ReportScreenshotNeedsRun(const QString& name) { return name == "table-series" || name == "energy"; }

// Ownership depends on the window: the table options and group edit forms go to owned, while
// tables and the energy report are added to the main window as children and owned stays empty. On
// failure the result is nullptr and error holds the reason.
QWidget* ReportScreenshotWindow(TMainForm& form, const TCommandLine& line, std::unique_ptr<QWidget>& owned,
                                QString& error)
{
    const QString& name = line.Window;
    TMapCanvas* canvas = form.MapForm() ? form.MapForm()->Canvas() : nullptr;
    auto addTable = [&form](QWidget* w) {
        QMdiSubWindow* sub = form.AddChildWindow(w, TWindowKind::Table);
        sub->resize(560, 400);
    };
    TTableOptions options;
    // Falls back to the first period when no results are open or the viewed one lies past their
    // end. With 24 periods, 23 is kept and 24 becomes 0.
    options.ShownPeriod = ResultsOpen() && ViewPeriod < Output.PeriodCount ? ViewPeriod : 0;
    if (name == "table-select") {
        owned = std::make_unique<TTableOptionsForm>(options, CurrentTableChoices(), true, &form);
        return owned.get();
    }
    if (name == "table-options") {
        options.TableKind = tkNodes;
        // The columns depend on the table kind, so the kind must be set before this call.
        DefaultTableColumns(options, ResultsAvailable);
        owned = std::make_unique<TTableOptionsForm>(options, CurrentTableChoices(), false, &form);
        return owned.get();
    }
    if (name == "table-nodes" || name == "table-links" || name == "table-series") {
        options.TableKind = name == "table-nodes" ? tkNodes : name == "table-links" ? tkLinks : tkNodeSeries;
        DefaultTableColumns(options, ResultsAvailable);
        if (options.TableKind == tkNodeSeries) {
            // The browser's node, else the first junction.
            const TTableChoices choices = CurrentTableChoices();
            // A series table needs a node to follow. If the browser has none and the project has
            // no junction, the name stays empty and the request fails before a table is made.
            options.SeriesObject = !choices.CurrentNode.isEmpty() ? choices.CurrentNode
                                   : ProjectNet.Count(ocJunction) > 0 ? ProjectNet.IdAt(ocJunction, 0)
                                                                      : QString();
            if (options.SeriesObject.isEmpty()) {
                error = "the project has no junction";
                return nullptr;
            }
        }
        auto* table = new TTableForm(options);
        // The table is put in its child window before it is filled; RefreshTable then loads the
        // project's present data.
        addTable(table);
        table->RefreshTable();
        return table;
    }
    if (name == "energy") {
        TEnergyForm* energy = ShowEnergyReport([&form](QWidget* w) {
            QMdiSubWindow* sub = form.AddChildWindow(w, TWindowKind::EnergyReport);
            sub->resize(600, 360);
        });
        // No window comes back when the results have no pumps, and the callback's resize is then
        // not relied on.
        if (!energy) {
            error = "the results hold no pumps";
            return nullptr;
        }
        // Page 1 shows the second page; any other number shows the first.
        energy->ShowPage(line.Page == 1 ? 1 : 0);
        return energy;
    }
    if (name == "group-edit") {
        owned = std::make_unique<TGroupEditForm>(&form);
        return owned.get();
    }
    // The names handled above need no map; find and query, which follow, work on the canvas.
    if (!canvas) {
        error = "there is no map";
        return nullptr;
    }
    if (name == "find") {
        ShowFinder(&form, canvas);
        TFindForm* finder = Finder();
        // The first junction's ID is typed in and searched for, so the picture shows a result.
        // Without junctions the finder is shown empty.
        if (ProjectNet.Count(ocJunction) > 0) {
            finder->IdBox()->setText(ProjectNet.IdAt(ocJunction, 0));
            finder->BtnFindClick();
        }
        return finder;
    }
    // "query"
    ShowQuery(&form, canvas);
    TQueryForm* query = QueryForm();
    if (!line.Variable.isEmpty()) {
        // The kind is set before each search because the variable is looked up in the list shown
        // for that kind. A name found under kind 0 ends the loop there; otherwise kind 1 is tried,
        // and a miss there is the error. Letter case does not matter in the match.
        for (int kind = 0; kind < 2; ++kind) {
            query->KindBox()->setCurrentIndex(kind);
            const int v = query->VariableBox()->findText(line.Variable, Qt::MatchFixedString);
            if (v >= 0) {
                query->VariableBox()->setCurrentIndex(v);
                break;
            }
            if (kind == 1) {
                error = QString("--variable: no map variable \"%1\"").arg(line.Variable);
                return nullptr;
            }
        }
    }
    if (!line.Relation.isEmpty()) {
        // The whole text must match, but not its case: "above" finds "Above", while "abo" gives -1
        // and the error.
        const int r = query->RelationBox()->findText(line.Relation, Qt::MatchFixedString);
        if (r < 0) {
            error = QString("--relation: \"%1\" is not Below, Equal To or Above").arg(line.Relation);
            return nullptr;
        }
        query->RelationBox()->setCurrentIndex(r);
    }
    // Comes last because submitting uses the kind, variable and relation chosen above. Without a
    // value the window is returned with those choices set but not submitted.
    if (!line.Value.isEmpty()) {
        query->ValueBox()->setText(line.Value);
        query->BtnSubmitClick();
    }
    return query;
}
