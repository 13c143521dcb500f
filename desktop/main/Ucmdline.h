// Ucmdline: the command line of Aquora2w.
//
//   Aquora2w [--settings INI] [FILE]
//   Aquora2w --screenshot OUT.png [--window NAME] [--size WxH] [--run]
//            [--period K] [--node-view VAR] [--link-view VAR] [--select KIND:ID]
//            [--variable CAPTION] [--items ID[,ID]] [--settings INI] FILE
//   Aquora2w [--screenshot OUT.png ...] --run --full-report OUT.rpt FILE
//
// The first form opens FILE (a project or an input file) at start. The
// second opens FILE without a screen (the offscreen platform), answers every
// message box with its default button (its text goes to the standard error
// stream), grabs one window into OUT.png and exits; the settings file is read
// only when --settings names one, and is never written. --run runs the
// analysis first; --node-view, --link-view and --period then choose what the
// map shows, as the browser would. --select makes an
// object current first (the browser and the Property Editor show it, the
// map highlights it); --vertex then edits the selected link's vertices.
// The graph windows (graph-series, contour ...) run the analysis first and
// show --variable for --items at --period.
// --full-report writes the full report of the run to OUT.rpt, as the
// "&Full..." command would; it is a scripted run too, with or without a
// screenshot.
// The calibration windows (calib-data, calib-options, calib-report) take
// --calib VAR=FILE to register a file first; calib-report runs the analysis
// and shows --page statistics, correlation or means.
// --print-pdf prints the --window through the print engine to OUT.pdf (a
// scripted run too); the windows "preview" and "page-setup" show the print
// preview and the "Page Setup" window (--page 1: "Headers/Footers").
// --export-map writes the map window's picture as a map file, an SVG
// picture or a DXF drawing (by the file's extension) before the screenshot;
// --junctions chooses how a DXF draws junctions. --page opens the
// "map-options" window on a page (0 "Nodes" .. 6 "Background").
#ifndef UCMDLINE_H
#define UCMDLINE_H

#include <QSize>
#include <QString>
#include <QStringList>

extern const char* const CommandLineUsage;

// Windows a screenshot may show.
extern const QStringList ScreenshotWindows;  // main, summary, about, preferences, defaults, help,
                                             // run, leak-run, status, browser,
                                             // property-editor, pattern, curve,
                                             // controls, rules, demands, source

struct TCommandLine {
    QString FileName;      // the project or input file, empty for none
    QString SettingsFile;  // --settings, empty for the usual place
    bool Screenshot = false;  // a scripted run: --screenshot or --full-report
    QString ImageFile;     // --screenshot; empty: no picture (a full report alone)
    QString Window = "main";
    QSize Size;            // --size; invalid: the window's own size
    bool Run = false;
    int Period = -1;       // --period (after --run): the map's period, 0-based; -1 none
    int NodeView = -1;     // --node-view NAME: the map's node variable (a row of NodeVarTable); -1 none
    int LinkView = -1;     // --link-view NAME: the map's link variable (a row of LinkVarTable); -1 none
    QString Select;        // --select KIND:ID: the object made current first; empty none
    bool Vertex = false;   // --vertex: the selected link's vertices edited on the map
    QString Variable;      // --variable CAPTION: the graph's variable; empty "Pressure"
    QString Relation;      // --relation Below|"Equal To"|Above: the query's relation
    QString Value;         // --value NUMBER: the query's value (submitted when given)
    QStringList Items;     // --items ID[,ID]: the graph's items; empty the first junction
    QString FullReport;    // --full-report (after --run): the report file; empty none
    QString PrintPdf;      // --print-pdf: the --window printed to this PDF file; empty none
    QString ExportMap;     // --export-map OUT.map|OUT.svg|OUT.dxf; empty none
    int Junctions = 0;     // --junctions open|filled|squares (0, 1, 2)
    int Page = -1;         // --page N of "map-options"; -1 the first
    QString Script;        // --script STEPS: the steps to run (Uscript); empty none
    QStringList Calib;     // --calib VAR=FILE (repeatable): calibration files registered first
    QString Error;         // why the command line is refused (empty when it is fine)
};

// Parses the arguments after the program name.
TCommandLine ParseCommandLine(const QStringList& arguments);
// Makes the file names of the command line absolute, against the current
// directory at start (reading the settings moves it to the data folder).
void MakePathsAbsolute(TCommandLine& line);

// Whether the raw arguments ask for a screenshot (looked at before the
// application exists, to choose the offscreen platform).
bool WantsScreenshot(int argc, char** argv);

// Exit codes.
constexpr int EXIT_BAD_COMMAND_LINE = 2;
constexpr int EXIT_FAILED = 1;

#endif
