// Ucommands: the main window's commands and when each one is enabled.
//
// Every menu item and tool bar button names a TCommand. Whether a command is
// enabled is decided here, from a small snapshot of the program's state
// (TCommandState) that the main window takes when a menu opens; nothing here
// looks at a window or at the network, so a rule costs the same whatever the
// network's size and a headless test can walk every rule. The main window's
// action table adds to each command its caption, shortcut, handler and
// check; a command whose window does not exist yet has no handler and stays
// disabled whatever its rule says.
#ifndef UCOMMANDS_H
#define UCOMMANDS_H

#include "Uglobals.h"

// The kinds of child window of the main window.
enum class TWindowKind {
    None,
    Map,
    Browser,
    Graph,
    Table,
    Contour,
    StatusReport,
    CalibReport,
    EnergyReport,
    Other
};

// What the enabling rules look at.
struct TCommandState {
    TWindowKind ActiveWindow = TWindowKind::None;
    bool BrowserHasItem = false;   // the browser's category has a current item
    bool MapHasRegion = false;     // the map holds a selection region
    bool LinkSelected = false;     // the map's selected object is a link
    TRunStatus LastRunState = lrNone;
    bool ResultsAvailable = false;
    bool ResultsStale = false;
    bool QualityResults = false;   // the results hold a quality analysis
    int ChildCount = 0;            // child windows open, map and browser included
    bool HasBackdrop = false;      // a backdrop file is set
    bool BackdropShown = false;
    int NodeVariable = 0;          // the map's node and link view variables (0: none)
    int LinkVariable = 0;
    bool QueryActive = false;
    bool PrinterExists = false;
};

enum class TCommand : int {
    // File
    FileNew, FileOpen, FileSave, FileSaveAs,
    ImportMap, ImportScenario, ImportNetwork,
    ExportMap, ExportScenario, ExportNetwork,
    PageSetup, PrintPreview, Print, Preferences,
    Recent1, Recent2, Recent3, Recent4,
    Exit,
    // Edit
    CopyTo, SelectObject, SelectVertex, SelectRegion, SelectAll, GroupEdit,
    // View
    Dimensions, BackdropLoad, BackdropUnload, BackdropAlign, BackdropShow,
    Pan, ZoomIn, ZoomOut, FullExtent, Find, Query, OverviewMap,
    LegendNode, LegendLink, LegendTime, LegendModifyNode, LegendModifyLink,
    ToolbarStandard, ToolbarMap, MapOptions,
    // Project
    Summary, Defaults, CalibrationData, AnalysisOptions, RunAnalysis,
    // Report
    ReportStatus, ReportEnergy, ReportCalibration, ReportReaction, ReportFull,
    ReportGraph, ReportTable, ReportOptions,
    // Window
    WindowArrange, WindowCloseAll,
    // Help
    HelpTopics, HelpUnits, HelpWhatsNew, HelpTutorial, HelpAbout,
    // VMRK
    ProjectColorScheme, LeakReport,
    // Tool bar buttons without a menu item
    ToolDelete, ToolOptions,
    AddJunction, AddReservoir, AddTank, AddPipe, AddPump, AddValve, AddLabel,
    Count
};
constexpr int COMMAND_COUNT = static_cast<int>(TCommand::Count);

// Whether the command's rule allows it in this state.
bool CommandEnabled(TCommand command, const TCommandState& state);

// The caption of a command whose caption follows the state ("&Show" or
// "&Hide" for the backdrop); for the others the table's caption.
const char* CommandCaption(TCommand command, const TCommandState& state);

// The fixed part of a command: its caption (menu or tool tip) and shortcut.
struct TCommandInfo {
    TCommand Command;
    const char* Caption;
    const char* Shortcut;  // a key sequence text, or ""
};
const TCommandInfo& CommandInfo(TCommand command);

// The menu bar as data: each entry is a menu, a submenu start or end, a
// command, or a separator, in order. The main window builds its menus from
// this table.
struct TMenuEntry {
    enum Kind { Menu, SubMenu, EndSubMenu, Item, Separator } EntryKind;
    const char* Caption;  // menus and submenus
    TCommand Command;     // items
};
const TMenuEntry* MenuTable(int& count);

// The recent files: the name goes to the top, its earlier entries (the same
// file) are removed and at most MRU_FILES names are kept.
void AddRecentFile(QStringList& list, const QString& fileName);
// Whether two names denote the same file (canonical paths when the files
// exist, else cleaned absolute paths).
bool SameFile(const QString& a, const QString& b);

#endif
