/*
 * Holds the tables behind the main window's commands and menus and the rules for when a command
 * may be used. Callers walk the entries from MenuTable, look up each command's text with
 * CommandInfo or CommandCaption, and ask CommandEnabled with a TCommandState describing the
 * current situation. None of these keeps state of its own, so the answers are only as fresh as the
 * state passed in. The recent file list is kept here too: AddRecentFile relies on SameFile to spot
 * two spellings of one path.
 */
#include "Ucommands.h"

#include "Uinifile.h"

#include <QDir>
#include <QFileInfo>

#include <array>

namespace {

using C = TCommand;

// Captions and shortcuts, in the order of TCommand.
const std::array<TCommandInfo, COMMAND_COUNT> Commands = {{
    {C::FileNew, "&New", "Ctrl+N"},
    {C::FileOpen, "&Open...", "Ctrl+O"},
    {C::FileSave, "&Save", "Ctrl+S"},
    {C::FileSaveAs, "Save &As...", ""},
    {C::ImportMap, "&Map...", ""},
    {C::ImportScenario, "&Scenario...", ""},
    {C::ImportNetwork, "&Network...", ""},
    {C::ExportMap, "&Map...", ""},
    {C::ExportScenario, "&Scenario...", ""},
    {C::ExportNetwork, "&Network...", ""},
    {C::PageSetup, "Pa&ge Setup...", ""},
    {C::PrintPreview, "Print Pre&view", ""},
    {C::Print, "&Print", "Ctrl+P"},
    {C::Preferences, "Pr&eferences...", ""},
    {C::Recent1, "&1 ", ""},
    {C::Recent2, "&2 ", ""},
    {C::Recent3, "&3 ", ""},
    {C::Recent4, "&4 ", ""},
    {C::Exit, "E&xit", ""},
    {C::CopyTo, "&Copy To...", "Ctrl+C"},
    {C::SelectObject, "&Select Object", ""},
    {C::SelectVertex, "Select &Vertex", ""},
    {C::SelectRegion, "Select &Region", ""},
    {C::SelectAll, "Select &All", "Ctrl+A"},
    {C::GroupEdit, "Group &Edit...", ""},
    {C::Dimensions, "&Dimensions...", ""},
    {C::BackdropLoad, "&Load...", ""},
    {C::BackdropUnload, "&Unload", ""},
    {C::BackdropAlign, "&Align", ""},
    {C::BackdropShow, "&Show", ""},
    {C::Pan, "&Pan", ""},
    {C::ZoomIn, "Zoom &In", ""},
    {C::ZoomOut, "Zoom &Out", ""},
    {C::FullExtent, "Full &Extent", ""},
    {C::Find, "&Find...", "Ctrl+F"},
    {C::Query, "&Query...", ""},
    {C::OverviewMap, "Over&view Map", ""},
    {C::LegendNode, "&Node", ""},
    {C::LegendLink, "&Link", ""},
    {C::LegendTime, "&Time", ""},
    {C::LegendModifyNode, "&Node", ""},
    {C::LegendModifyLink, "&Link", ""},
    {C::ToolbarStandard, "&Standard", ""},
    {C::ToolbarMap, "&Map", ""},
    {C::MapOptions, "&Options...", ""},
    {C::Summary, "&Summary...", ""},
    {C::Defaults, "&Defaults...", ""},
    {C::CalibrationData, "&Calibration Data...", ""},
    {C::AnalysisOptions, "Analysis &Options...", ""},
    {C::RunAnalysis, "&Run Analysis", "F5"},
    {C::ReportStatus, "&Status", ""},
    {C::ReportEnergy, "&Energy", ""},
    {C::ReportCalibration, "&Calibration", ""},
    {C::ReportReaction, "&Reaction", ""},
    {C::ReportFull, "&Full...", ""},
    {C::ReportGraph, "&Graph...", ""},
    {C::ReportTable, "&Table...", ""},
    {C::ReportOptions, "&Options...", ""},
    {C::WindowArrange, "&Arrange", ""},
    {C::WindowCloseAll, "&Close All", ""},
    {C::HelpTopics, "&Help Topics", "F1"},
    {C::HelpUnits, "&Units", ""},
    {C::HelpWhatsNew, "&What's New", ""},
    {C::HelpTutorial, "&Tutorial", ""},
    {C::HelpAbout, "&About...", ""},
    {C::ProjectColorScheme, "Configuración del proyecto", ""},
    {C::LeakReport, "Reporte de Fugas", ""},
    {C::ToolDelete, "Delete", ""},
    {C::ToolOptions, "Options", ""},
    {C::AddJunction, "Add Junction", ""},
    {C::AddReservoir, "Add Reservoir", ""},
    {C::AddTank, "Add Tank", ""},
    {C::AddPipe, "Add Pipe", ""},
    {C::AddPump, "Add Pump", ""},
    {C::AddValve, "Add Valve", ""},
    {C::AddLabel, "Add Label", ""},
}};

using E = TMenuEntry;
// The menu bar as one flat list, read from top to bottom. A Menu entry starts a new top-level
// menu, which runs until the next one; SubMenu and EndSubMenu pair up like brackets and may nest,
// as "&Modify" does inside "&Legends". Items have no caption here because it comes from the
// command table, and entries without a command carry C::Count as a filler. The toolbar commands,
// such as ToolDelete and AddPipe, do not appear.
const TMenuEntry Menus[] = {
    {E::Menu, "&File", C::Count},
    {E::Item, nullptr, C::FileNew},
    {E::Item, nullptr, C::FileOpen},
    {E::Item, nullptr, C::FileSave},
    {E::Item, nullptr, C::FileSaveAs},
    {E::Separator, nullptr, C::Count},
    {E::SubMenu, "&Import", C::Count},
    {E::Item, nullptr, C::ImportMap},
    {E::Item, nullptr, C::ImportScenario},
    {E::Item, nullptr, C::ImportNetwork},
    {E::EndSubMenu, nullptr, C::Count},
    {E::SubMenu, "&Export", C::Count},
    {E::Item, nullptr, C::ExportMap},
    {E::Item, nullptr, C::ExportScenario},
    {E::Item, nullptr, C::ExportNetwork},
    {E::EndSubMenu, nullptr, C::Count},
    {E::Separator, nullptr, C::Count},
    {E::Item, nullptr, C::PageSetup},
    {E::Item, nullptr, C::PrintPreview},
    {E::Item, nullptr, C::Print},
    {E::Separator, nullptr, C::Count},
    {E::Item, nullptr, C::Preferences},
    {E::Separator, nullptr, C::Count},
    {E::Item, nullptr, C::Recent1},
    {E::Item, nullptr, C::Recent2},
    {E::Item, nullptr, C::Recent3},
    {E::Item, nullptr, C::Recent4},
    {E::Separator, nullptr, C::Count},  // the recent files' separator
    {E::Item, nullptr, C::Exit},

    {E::Menu, "&Edit", C::Count},
    {E::Item, nullptr, C::CopyTo},
    {E::Separator, nullptr, C::Count},
    {E::Item, nullptr, C::SelectObject},
    {E::Item, nullptr, C::SelectVertex},
    {E::Item, nullptr, C::SelectRegion},
    {E::Item, nullptr, C::SelectAll},
    {E::Separator, nullptr, C::Count},
    {E::Item, nullptr, C::GroupEdit},

    {E::Menu, "&View", C::Count},
    {E::Item, nullptr, C::Dimensions},
    {E::SubMenu, "&Backdrop", C::Count},
    {E::Item, nullptr, C::BackdropLoad},
    {E::Item, nullptr, C::BackdropUnload},
    {E::Item, nullptr, C::BackdropAlign},
    {E::Item, nullptr, C::BackdropShow},
    {E::EndSubMenu, nullptr, C::Count},
    {E::Separator, nullptr, C::Count},
    {E::Item, nullptr, C::Pan},
    {E::Item, nullptr, C::ZoomIn},
    {E::Item, nullptr, C::ZoomOut},
    {E::Item, nullptr, C::FullExtent},
    {E::Separator, nullptr, C::Count},
    {E::Item, nullptr, C::Find},
    {E::Item, nullptr, C::Query},
    {E::Item, nullptr, C::OverviewMap},
    {E::Separator, nullptr, C::Count},
    {E::SubMenu, "&Legends", C::Count},
    {E::Item, nullptr, C::LegendNode},
    {E::Item, nullptr, C::LegendLink},
    {E::Item, nullptr, C::LegendTime},
    {E::Separator, nullptr, C::Count},
    {E::SubMenu, "&Modify", C::Count},
    {E::Item, nullptr, C::LegendModifyNode},
    {E::Item, nullptr, C::LegendModifyLink},
    {E::EndSubMenu, nullptr, C::Count},
    {E::EndSubMenu, nullptr, C::Count},
    {E::SubMenu, "&Toolbars", C::Count},
    {E::Item, nullptr, C::ToolbarStandard},
    {E::Item, nullptr, C::ToolbarMap},
    {E::EndSubMenu, nullptr, C::Count},
    {E::Separator, nullptr, C::Count},
    {E::Item, nullptr, C::MapOptions},

    {E::Menu, "&Project", C::Count},
    {E::Item, nullptr, C::Summary},
    {E::Item, nullptr, C::Defaults},
    {E::Item, nullptr, C::CalibrationData},
    {E::Item, nullptr, C::AnalysisOptions},
    {E::Separator, nullptr, C::Count},
    {E::Item, nullptr, C::RunAnalysis},

    {E::Menu, "&Report", C::Count},
    {E::Item, nullptr, C::ReportStatus},
    {E::Item, nullptr, C::ReportEnergy},
    {E::Item, nullptr, C::ReportCalibration},
    {E::Item, nullptr, C::ReportReaction},
    {E::Item, nullptr, C::ReportFull},
    {E::Separator, nullptr, C::Count},
    {E::Item, nullptr, C::ReportGraph},
    {E::Item, nullptr, C::ReportTable},
    {E::Separator, nullptr, C::Count},
    {E::Item, nullptr, C::ReportOptions},

    {E::Menu, "&Window", C::Count},
    {E::Item, nullptr, C::WindowArrange},
    {E::Item, nullptr, C::WindowCloseAll},

    {E::Menu, "&Help", C::Count},
    {E::Item, nullptr, C::HelpTopics},
    {E::Item, nullptr, C::HelpUnits},
    {E::Item, nullptr, C::HelpWhatsNew},
    {E::Separator, nullptr, C::Count},
    {E::Item, nullptr, C::HelpTutorial},
    {E::Separator, nullptr, C::Count},
    {E::Item, nullptr, C::HelpAbout},

    {E::Menu, "VMRK", C::Count},
    {E::Item, nullptr, C::ProjectColorScheme},
    {E::Item, nullptr, C::LeakReport},
};

// Window kinds that can be printed and copied as they stand. The browser is not one of them;
// CommandEnabled lets it print under a condition of its own.
bool IsPrintableView(TWindowKind kind)
{
    switch (kind) {
    case TWindowKind::Map:
    case TWindowKind::Graph:
    case TWindowKind::Table:
    case TWindowKind::Contour:
    case TWindowKind::StatusReport:
    case TWindowKind::CalibReport:
    case TWindowKind::EnergyReport:
        return true;
    default:
        return false;
    }
}

// The map is left out on purpose of ReportOptions, which uses this test alone; ToolOptions adds
// the map itself.
bool HasReportOptions(TWindowKind kind)
{
    return kind == TWindowKind::CalibReport || kind == TWindowKind::Table
        || kind == TWindowKind::Graph || kind == TWindowKind::Contour;
}

} // namespace

// Decides from the given state alone and changes nothing. A command without a case falls through
// to true, so a new command that depends on the situation needs its own case here.
bool CommandEnabled(TCommand command, const TCommandState& s)
{
    switch (command) {
    case C::PageSetup:
        return s.PrinterExists;
    case C::PrintPreview:
    case C::Print:
        // A printer is required in both cases; the browser also needs an item to print.
        return s.PrinterExists
            && (IsPrintableView(s.ActiveWindow)
                || (s.ActiveWindow == TWindowKind::Browser && s.BrowserHasItem));
    case C::CopyTo:
        // Copying needs no printer, and the browser does not qualify even when it has an item.
        return IsPrintableView(s.ActiveWindow);
    case C::GroupEdit:
        return s.MapHasRegion;
    case C::SelectVertex:
        return s.LinkSelected;
    case C::BackdropUnload:
    case C::BackdropAlign:
    case C::BackdropShow:
        return s.HasBackdrop;
    case C::LegendNode:
    case C::LegendModifyNode:
        // Variable 0 has no legend to show or modify, and an active query disables the legend
        // commands whatever the variable is.
        return s.NodeVariable > 0 && !s.QueryActive;
    case C::LegendLink:
    case C::LegendModifyLink:
        return s.LinkVariable > 0 && !s.QueryActive;
    case C::LegendTime:
        return s.ResultsAvailable;
    case C::ReportStatus:
        // A run that ended in an error still enables the status report, without asking for results
        // as the other reports do.
        return s.LastRunState == lrSuccess || s.LastRunState == lrWarning
            || s.LastRunState == lrError;
    case C::ReportEnergy:
    case C::ReportCalibration:
        return s.ResultsAvailable;
    case C::ReportReaction:
        return s.ResultsAvailable && s.QualityResults;
    case C::ReportFull:
        // Stricter than the energy and calibration reports, which stay enabled when the results
        // are stale.
        return s.ResultsAvailable && !s.ResultsStale;
    case C::ReportOptions:
        return HasReportOptions(s.ActiveWindow);
    case C::ToolOptions:
        return HasReportOptions(s.ActiveWindow) || s.ActiveWindow == TWindowKind::Map;
    case C::ToolDelete:
        return s.ActiveWindow == TWindowKind::Browser && s.BrowserHasItem;
    case C::WindowCloseAll:
        // With two child windows the command is disabled; a third one enables it.
        return s.ChildCount > 2;
    default:
        return true;
    }
}

// The caption to show now. The backdrop command works as a toggle, so it reads "&Hide" while the
// backdrop is shown; every other command has a fixed caption. Menus need to ask again when
// BackdropShown changes.
const char* CommandCaption(TCommand command, const TCommandState& state)
{
    if (command == C::BackdropShow && state.BackdropShown)
        return "&Hide";
    return CommandInfo(command).Caption;
}

// Uses the command's number as the index into Commands, without a range check. The table must
// therefore stay in the order of TCommand: a row out of place would give commands each other's
// captions and shortcuts. C::Count, found in separators and menu headings, is past the end and
// must not be passed.
const TCommandInfo& CommandInfo(TCommand command)
{
    return Commands[static_cast<int>(command)];
}

// Hands out the static table itself, not a copy, and sets count to its length, as no end marker
// closes the list.
const TMenuEntry* MenuTable(int& count)
{
    count = static_cast<int>(std::size(Menus));
    return Menus;
}

// Whether two names lead to the same file. An empty name matches nothing, not even another empty
// one.
bool SameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QFileInfo fa(a), fb(b);
    // For an existing file the canonical path also resolves symbolic links. A missing file has no
    // canonical path and would give an empty string, making any two missing files look equal, so
    // its cleaned absolute path is used instead.
    const QString ca = fa.exists() ? fa.canonicalFilePath() : QDir::cleanPath(fa.absoluteFilePath());
    const QString cb = fb.exists() ? fb.canonicalFilePath() : QDir::cleanPath(fb.absoluteFilePath());
    return ca == cb;
}

// Puts fileName at the front and drops older entries for the same file, so reopening a file moves
// it up instead of listing it twice. With a limit of 4, adding C to A, B, C, D gives C, A, B, D,
// and adding E gives E, A, B, C.
void AddRecentFile(QStringList& list, const QString& fileName)
{
    // Goes backwards so that a removal does not shift the entries still to be checked.
    for (int i = list.size() - 1; i >= 0; --i)
        if (list[i].isEmpty() || SameFile(list[i], fileName))
            list.removeAt(i);
    // Trims to one below the limit to leave room for the new entry. Duplicates have to be gone by
    // now, or a full list would lose its last entry needlessly.
    while (list.size() > MRU_FILES - 1)
        list.removeLast();
    list.prepend(fileName);
}
