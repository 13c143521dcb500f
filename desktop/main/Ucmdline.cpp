/*
 * Turns the program's arguments into a TCommandLine and refuses those that make no sense.
 * ParseCommandLine reads the options one by one, then checks how they combine; the first problem
 * found ends up in Error, and a caller must look there before using the other fields.
 * WantsScreenshot is a separate, cruder look at the raw arguments that needs none of this parsing.
 * MakePathsAbsolute works on the parsed result and has to run while the current directory is still
 * the one the user typed the names against.
 */
#include "Ucmdline.h"

#include "Uglobals.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cstring>

const char* const CommandLineUsage =
    "usage: Aquora2w [--settings INI] [FILE]\n"
    "       Aquora2w --screenshot OUT.png [--window NAME] [--size WxH] [--run] "
    "[--period K] [--node-view VAR] [--link-view VAR] [--select KIND:ID] [--vertex] [--variable CAPTION] "
    "[--items ID[,ID]] [--settings INI] FILE\n"
    "       Aquora2w [--screenshot OUT.png ...] --run --full-report OUT.rpt FILE\n"
    "       Aquora2w --script STEPS [--settings INI] FILE\n"
    "       Aquora2w [--screenshot OUT.png ...] [--window NAME] --print-pdf OUT.pdf FILE\n"
    "       NAME: main, summary, about, preferences, defaults, help, run, leak-run, status, "
    "browser, property-editor, pattern, curve, controls, rules, demands, source, map, "
    "legend-editor, color-ramp, overview, map-options, map-dimensions, map-export, graph-select, "
    "graph-series, graph-profile, graph-frequency, graph-flow, graph-reaction, graph-options, "
    "contour, contour-options, table-select, table-nodes, table-links, table-series, "
    "table-options, energy, group-edit, find, query, calib-data, calib-options, calib-report\n"
    "       Aquora2w --screenshot OUT.png --window calib-report [--calib VAR=FILE ...] "
    "[--page statistics|correlation|means] ... FILE\n"
    "       Aquora2w --screenshot OUT.png --window energy [--page table|chart] ... FILE\n"
    "       Aquora2w --screenshot OUT.png --window query [--variable CAPTION] "
    "[--relation Below|\"Equal To\"|Above] [--value NUMBER] ... FILE\n"
    "       Aquora2w --screenshot OUT.png [--export-map OUT.map|OUT.svg|OUT.dxf "
    "[--junctions open|filled|squares]] [--page N] ... FILE\n"
    "       VAR: a map variable by its caption (Elevation, Pressure, Flow, Velocity ...)\n"
    "       KIND: Junction, Reservoir, Tank, Pipe, Pump, Valve, Label, Pattern, Curve, "
    "Control, Option";

// The names --window accepts. They are compared with letter case, so "Map" is refused where "map"
// is taken. The usage text lists names separately and has to be edited by hand when this list
// changes.
const QStringList ScreenshotWindows = {"main", "summary", "about", "preferences", "defaults", "help",
                                       "run", "leak-run", "status", "browser",
                                       "property-editor", "pattern", "curve", "controls",
                                       "rules", "demands", "source", "map", "legend-editor",
                                       "color-ramp", "overview", "map-options",
                                       "map-dimensions", "map-export", "preview", "page-setup", "graph-select", "graph-series",
                                       "graph-profile", "graph-frequency", "graph-flow",
                                       "graph-reaction", "graph-options", "contour",
                                       "contour-options", "table-select", "table-nodes", "table-links",
                                       "table-series", "table-options", "energy", "group-edit", "find",
                                       "query", "calib-data", "calib-options", "calib-report"};

namespace {

// Reads "WxH" with either letter case of the x. "800x600" gives 800 by 600, while "50x600" returns
// false because a side is under 64; on failure size keeps its old value.
bool ParseSize(const QString& text, QSize& size)
{
    // At most five digits a side, so toInt below cannot overflow; the anchors refuse signs, spaces
    // and trailing text.
    static const QRegularExpression pattern("^(\\d{1,5})[xX](\\d{1,5})$");
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    const int w = match.captured(1).toInt(), h = match.captured(2).toInt();
    if (w < 64 || h < 64 || w > 10000 || h > 10000)
        return false;
    size = QSize(w, h);
    return true;
}

} // namespace

TCommandLine ParseCommandLine(const QStringList& arguments)
{
    TCommandLine line;
    // These record that an option was typed, which the values alone cannot tell: "--window main"
    // leaves Window equal to its default.
    bool windowGiven = false, sizeGiven = false, runGiven = false;
    // Keeps the first reason only, so a later check cannot hide the original cause.
    auto fail = [&line](const QString& why) {
        if (line.Error.isEmpty())
            line.Error = why;
    };
    // The loop ends at the first error, so the fields for later arguments then keep their
    // defaults.
    for (int i = 0; i < arguments.size() && line.Error.isEmpty(); ++i) {
        const QString& arg = arguments[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it again as an option or file name. A missing or empty argument sets Error and
        // gives an empty string, which is why callers test Error before judging the value. The
        // next argument is taken whatever it looks like: "--window --run" is refused as an unknown
        // window "--run".
        auto value = [&](const char* option) -> QString {
            if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty()) {
                fail(QString("%1 needs a value").arg(option));
                return {};
            }
            return arguments[++i];
        };
        if (arg == "--screenshot") {
            line.Screenshot = true;
            line.ImageFile = value("--screenshot");
        } else if (arg == "--window") {
            windowGiven = true;
            line.Window = value("--window");
            if (line.Error.isEmpty() && !ScreenshotWindows.contains(line.Window))
                fail(QString("unknown window \"%1\"").arg(line.Window));
        } else if (arg == "--size") {
            sizeGiven = true;
            const QString text = value("--size");
            if (line.Error.isEmpty() && !ParseSize(text, line.Size))
                fail(QString("bad size \"%1\" (WxH, 64 to 10000 each)").arg(text));
        } else if (arg == "--run") {
            runGiven = true;
            line.Run = true;
        } else if (arg == "--period") {
            const QString text = value("--period");
            bool ok = false;
            // toInt gives 0 for text that is no number, so ok has to be tested too, or "abc" would
            // pass as period 0.
            line.Period = text.toInt(&ok);
            if (line.Error.isEmpty() && (!ok || line.Period < 0))
                fail(QString("bad period \"%1\" (a whole number from 0)").arg(text));
        } else if (arg == "--select") {
            line.Select = value("--select");
            if (line.Error.isEmpty() && !line.Select.contains(':'))
                fail(QString("bad selection \"%1\" (KIND:ID, e.g. Junction:J1)").arg(line.Select));
        } else if (arg == "--vertex") {
            line.Vertex = true;
        } else if (arg == "--export-map") {
            line.ExportMap = value("--export-map");
            // Only the part after the last dot counts, in any letter case: "town.v2.SVG" is an SVG
            // export.
            const QString suffix = QFileInfo(line.ExportMap).suffix().toLower();
            if (line.Error.isEmpty() && suffix != "map" && suffix != "svg" && suffix != "dxf")
                fail(QString("the map export must be a .map, .svg or .dxf file (\"%1\")").arg(line.ExportMap));
        } else if (arg == "--junctions") {
            const QString style = value("--junctions");
            // The position in the list is the stored style: open 0, filled 1, squares 2; an
            // unknown word gives -1 and is refused.
            line.Junctions = QStringList{"open", "filled", "squares"}.indexOf(style);
            if (line.Error.isEmpty() && line.Junctions < 0)
                fail(QString("bad junction style \"%1\" (open, filled or squares)").arg(style));
        } else if (arg == "--page") {
            const QString text = value("--page");
            bool ok = false;
            // A page name fails this conversion; the name checks below then set both the page and
            // ok.
            line.Page = text.toInt(&ok);
            // The energy report's pages by name.
            if (text == "table" || text == "chart") {
                ok = true;
                line.Page = text == "chart" ? 1 : 0;
            }
            // The calibration report's pages by name.
            if (const int k = QStringList{"statistics", "correlation", "means"}.indexOf(text); k >= 0) {
                // "correlation" becomes page 1 and "means" page 2, so windows further on see
                // numbers only.
                ok = true;
                line.Page = k;
            }
            // This limit is common to all windows. A window with fewer pages checks its own, as
            // the calibration report does by refusing pages above 2.
            if (line.Error.isEmpty() && (!ok || line.Page < 0 || line.Page > 6))
                fail(QString("bad page \"%1\" (0 to 6)").arg(text));
        } else if (arg == "--node-view" || arg == "--link-view") {
            const bool nodes = arg == "--node-view";
            const QString name = value(nodes ? "--node-view" : "--link-view");
            // A reference, so one search and one error check serve both the node and the link
            // option.
            int& view = nodes ? line.NodeView : line.LinkView;
            // The map shows variables 0 .. 7 of nodes and 0 .. 11 of links.
            const int rows = nodes ? NODE_VARIABLES : 12;
            // The search stops as soon as view is set, so the first matching caption wins; letter
            // case is ignored.
            for (int v = 0; v < rows && view < 0; ++v)
                if (name.compare(QString(nodes ? NodeVarTable[v].Caption : LinkVarTable[v].Caption),
                                 Qt::CaseInsensitive) == 0)
                    view = v;
            if (line.Error.isEmpty() && view < 0)
                fail(QString("unknown %1 variable \"%2\"").arg(nodes ? "node" : "link", name));
        } else if (arg == "--print-pdf") {
            line.PrintPdf = value("--print-pdf");
            if (line.Error.isEmpty() && !line.PrintPdf.endsWith(".pdf", Qt::CaseInsensitive))
                fail(QString("the print file must be a .pdf file (\"%1\")").arg(line.PrintPdf));
        } else if (arg == "--full-report") {
            line.FullReport = value("--full-report");
        } else if (arg == "--variable") {
            line.Variable = value("--variable");
        } else if (arg == "--relation") {
            line.Relation = value("--relation");
        } else if (arg == "--value") {
            line.Value = value("--value");
        } else if (arg == "--items") {
            // Empty parts are dropped, so "J1,,J2" gives two items.
            line.Items = value("--items").split(',', Qt::SkipEmptyParts);
        } else if (arg == "--calib") {
            const QString entry = value("--calib");
            // Refuses both a missing '=' (-1) and an empty variable name (0). Whether the caption
            // is a calibration variable is only checked later, when RegisterScreenshotCalibFiles
            // looks it up.
            if (line.Error.isEmpty() && entry.indexOf('=') <= 0)
                fail(QString("bad calibration file \"%1\" (VAR=FILE, e.g. Pressure=town.dat)").arg(entry));
            line.Calib << entry;
        } else if (arg == "--script") {
            line.Script = value("--script");
        } else if (arg == "--settings") {
            line.SettingsFile = value("--settings");
        } else if (arg.startsWith('-') && arg.size() > 1) {
            // A lone "-" does not come here; it is taken as a file name.
            fail(QString("unknown option \"%1\"").arg(arg));
        } else if (line.FileName.isEmpty()) {
            line.FileName = arg;
        } else {
            fail(QString("more than one file named (\"%1\")").arg(arg));
        }
    }
    // A full report is written by a scripted run, with or without a picture.
    const bool screenshotGiven = line.Screenshot;
    // Must come after screenshotGiven is saved. The checks below treat a report or a print as a
    // scripted run, yet ask for a .png name only if --screenshot itself was typed.
    if (!line.FullReport.isEmpty() || !line.PrintPdf.isEmpty())
        line.Screenshot = true;
    if (line.Error.isEmpty()) {
        // The first broken rule is the one reported, so the order decides the message. "--run
        // net.inp" is refused because nothing makes it a scripted run. "--period 3" needs --run,
        // except with the graph and contour windows, whose names are matched by prefix.
        if (!line.FullReport.isEmpty() && !line.Run)
            fail("--full-report goes with --run");
        else if (line.Vertex && line.Select.isEmpty())
            fail("--vertex goes with --select");
        else if (!line.Screenshot && (windowGiven || sizeGiven || runGiven || !line.Select.isEmpty()))
            fail("--window, --size, --run and --select go with --screenshot");
        else if (line.Period >= 0 && !line.Run && !line.Window.startsWith("graph-")
                 && !line.Window.startsWith("contour"))
            fail("--period goes with --run");
        else if (screenshotGiven && !line.ImageFile.endsWith(".png", Qt::CaseInsensitive))
            fail(QString("the screenshot must be a .png file (\"%1\")").arg(line.ImageFile));
        else if (line.Screenshot && line.FileName.isEmpty())
            fail(screenshotGiven             ? "--screenshot needs a FILE to open"
                 : !line.FullReport.isEmpty() ? "--full-report needs a FILE to open"
                                              : "--print-pdf needs a FILE to open");
    }
    // Tests ImageFile rather than Screenshot, because --full-report or --print-pdf also set
    // Screenshot without giving a picture.
    if (line.Error.isEmpty() && !line.ExportMap.isEmpty() && line.ImageFile.isEmpty())
        fail("--export-map goes with --screenshot");
    return line;
}

// Works on plain C strings because it is called before the application object exists. It starts at
// 1 to skip the program name, and finds the option at any position by its exact text.
bool WantsScreenshot(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--screenshot") == 0)
            return true;
    return false;
}

void MakePathsAbsolute(TCommandLine& line)
{
    // Empty names stay empty, since an empty field is how TCommandLine says that an option was not
    // given.
    for (QString* name : {&line.FileName, &line.SettingsFile, &line.ImageFile, &line.FullReport,
                          &line.PrintPdf, &line.ExportMap, &line.Script})
        if (!name->isEmpty())
            *name = QFileInfo(*name).absoluteFilePath();
}
