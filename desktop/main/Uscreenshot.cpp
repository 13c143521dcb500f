/*
 * Plays one command line through a real main window without a user and leaves a PNG picture, and
 * on request an exported map, a full report or a PDF. RunScreenshot chooses the settings file,
 * installs TScreenshotDialogs, opens the file, makes a run if the window needs results, and
 * applies variables, period and selection before it builds the wanted window. The pointer target
 * ends up at the widget to grab; the run dialogs are the exception, as they close themselves and
 * are grabbed inside Exec. The dialogs object is local, so each way out after its installation
 * calls SetDialogs(nullptr) first.
 */
#include "Uscreenshot.h"

#include "Dabout.h"
#include "Dcolramp.h"
#include "Dlegend.h"
#include "Dmap.h"
#include "Dmapdim.h"
#include "Dmapexp.h"
#include "Fovmap.h"
#include "Umapcanvas.h"
#include "Fmap.h"
#include "Ddefault.h"
#include "Dprefers.h"
#include "Fbrowser.h"
#include "Fmain.h"
#include "Fproped.h"
#include "Fmap.h"
#include "Fsimul.h"
#include "Fstatus.h"
#include "Umap.h"
#include "Umapoutput.h"
#include "Uoutput.h"
#include "Fsummary.h"
#include "Udialogs.h"
#include "Uhelp.h"
#include "Uinifile.h"
#include "Ueditwindows.h"
#include "Ugraphcommands.h"
#include "Uinperrform.h"
#include "Uprintscript.h"
#include "Ureportcommands.h"
#include "Ucalibcommands.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

// --size belongs to the window in the picture, so the main window keeps this size unless it is
// itself the one asked for.
constexpr QSize DefaultMainSize(1200, 800);

// Answers like the scripted dialogs; the import error report, which is no
// message box, goes to the standard error stream as well. A run dialog is
// shown and runs; the one named by PictureOf is grabbed when it is done.
class TScreenshotDialogs : public TScriptedDialogs {
public:
    // While this is empty, as for windows other than "run" and "leak-run", run dialogs still run
    // but leave no picture.
    QString PictureOf;
    // Stays null when the named dialog never came up, which RunScreenshot then reports as a
    // picture it could not write.
    QPixmap Picture;

    // A run dialog is driven here to its end and answers 1 for accepted; every other dialog, the
    // error report included, gets its answer from the base class.
    int Exec(QObject* dialog, const QString& name) override
    {
        if (auto* report = qobject_cast<TInpErrDialog*>(dialog))
            std::fprintf(stderr, "%s\n", report->Report()->toPlainText().toLocal8Bit().constData());
        if (auto* run = qobject_cast<TSimulationForm*>(dialog)) {
            DialogNames << name;
            run->show();
            run->RunOnce();
            // A few rounds of events let the dialog lay out and paint its final state before the
            // status is read and the picture taken.
            for (int i = 0; i < 3; ++i)
                QApplication::processEvents();
            std::fprintf(stderr, "%s\n", run->StatusLabel()->text().toLocal8Bit().constData());
            if (name == PictureOf)
                Picture = run->grab();
            // The grab has to come first, because accept hides the dialog.
            run->accept();
            return 1;
        }
        return TScriptedDialogs::Exec(dialog, name);
    }
};

// Hands the code back so that a caller can print and leave in one statement, as in return
// Fail(EXIT_FAILED, text).
int Fail(int code, const QString& text)
{
    std::fprintf(stderr, "Aquora2w: %s\n", text.toLocal8Bit().constData());
    return code;
}

// "KIND:ID": the category (its name, letter case ignored) and the entry of
// its list; false when there is none such.
bool FindSelection(const QString& text, int& kind, int& index)
{
    // Only the first colon separates, so an ID may hold colons itself: "KIND:A:1" looks for "A:1"
    // in the list of KIND.
    const int colon = text.indexOf(':');
    const QString name = text.left(colon).trimmed();
    const QString id = text.mid(colon + 1).trimmed();
    for (kind = 0; kind < CATEGORY_COUNT; ++kind)
        if (name.compare(CategoryNames[kind], Qt::CaseInsensitive) == 0)
            break;
    // The loop runs through to CATEGORY_COUNT when no name matches; kind then holds no usable
    // category and index is left as it was.
    if (kind >= CATEGORY_COUNT)
        return false;
    index = ProjectNet.CategoryLists[kind].IndexOf(id);
    return index >= 0;
}

// Handling one event can post others, such as the layout and paint requests after a resize, so a
// single round might not bring the windows to rest.
void Settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

} // namespace

// Checks the input files before anything is built. A failure to open, run or reach the period then
// sets the code and falls to the common end, while failures further in hide the form, withdraw the
// dialogs and return at once.
int RunScreenshot(const TCommandLine& line)
{
    if (!QFileInfo(line.FileName).isFile())
        return Fail(EXIT_FAILED, QString("cannot find file \"%1\"").arg(line.FileName));

    // Without --settings the settings file is one that does not exist: every
    // setting takes its default, and nothing is written.
    QTemporaryDir noSettings;
    if (!line.SettingsFile.isEmpty()) {
        if (!QFileInfo(line.SettingsFile).isFile())
            return Fail(EXIT_FAILED, QString("cannot find settings file \"%1\"").arg(line.SettingsFile));
        SetSettingsFileName(line.SettingsFile);
    } else {
        // noSettings lives until the function returns and removes its directory then; the name
        // inside it leads to no file.
        SetSettingsFileName(noSettings.filePath("aquora2.ini"));
    }

    TScreenshotDialogs dialogs;
    dialogs.EchoToStderr = true;
    const bool runWindow = line.Window == "run" || line.Window == "leak-run";
    if (runWindow)
        dialogs.PictureOf = line.Window;
    // The run windows and the status report show a run.
    const bool run = line.Run || runWindow || line.Window == "status"
                     || GraphScreenshotNeedsRun(line.Window) || ReportScreenshotNeedsRun(line.Window)
                     || CalibScreenshotNeedsRun(line.Window);
    // Installed before the form exists, since opening the file can already bring up messages, and
    // a box nobody answers would stop the run.
    SetDialogs(&dialogs);

    TStartOptions options;
    options.FileName = line.FileName;
    options.WriteSettings = false;
    TMainForm form(options);
    // A maximized or minimized window would not take the size set next.
    form.setWindowState(Qt::WindowNoState);
    form.resize(line.Window == "main" && line.Size.isValid() ? line.Size : DefaultMainSize);
    form.show();
    form.EnsureStarted();
    Settle();
    int code = 0;
    if (form.FileName().isEmpty()) {
        code = Fail(EXIT_FAILED, QString("could not open \"%1\"").arg(line.FileName));
    } else if (run && !form.Execute(line.Window == "leak-run" ? TCommand::LeakReport
                                                               : TCommand::RunAnalysis)) {
        code = Fail(EXIT_BAD_COMMAND_LINE, "--run: the analysis run is not available");
    } else if (line.Period >= 0 && (!ResultsOpen() || line.Period >= Output.PeriodCount)) {
        // Periods count from 0: with 25 of them 24 is the last one accepted and 25 ends here, as
        // does any period without open results. A negative value means none was asked for.
        code = Fail(EXIT_FAILED, QString("--period %1: the run has no such period").arg(line.Period));
    } else {
        // The map's variables and period as the browser chooses them.
        TBrowserForm* browser = form.BrowserForm();
        // A negative value means the option was not given. The variable is set with or without a
        // browser, so the map can follow it in both cases.
        if (line.NodeView >= 0) {
            if (browser)
                browser->NodeViewChange(line.NodeView);
            NodeViewVariable = line.NodeView;
        }
        if (line.LinkView >= 0) {
            if (browser)
                browser->LinkViewChange(line.LinkView);
            LinkViewVariable = line.LinkView;
        }
        if (line.Period >= 0) {
            if (browser)
                browser->ChoosePeriod(line.Period);
            else
                ChangeResultsPeriod(line.Period);
        }
        // One refresh after all three choices, classes first, so that the map is redrawn for the
        // final variables and period.
        if (line.NodeView >= 0 || line.LinkView >= 0 || line.Period >= 0) {
            RefreshResultClasses();
            if (form.MapForm())
                form.MapForm()->RefreshMapView();
        }
        // The map as "&Export" > "&Map..." writes it, the kind by the extension.
        if (!line.ExportMap.isEmpty() && form.MapForm()) {
            // Letter case does not count: "net.SVG" gives mxSvg and "net.dxf" mxDxf, and any other
            // ending falls to mxMapFile.
            const QString suffix = QFileInfo(line.ExportMap).suffix().toLower();
            const int exportKind = suffix == "svg" ? mxSvg : suffix == "dxf" ? mxDxf : mxMapFile;
            QString error;
            if (!WriteMapExport(*form.MapForm()->Canvas(), exportKind, line.Junctions,
                                QFileInfo(line.ExportMap).absoluteFilePath(), &error)) {
                form.hide();
                SetDialogs(nullptr);
                return Fail(EXIT_FAILED, error);
            }
        }
        // The full report as "&Full..." writes it, to the named file.
        if (!line.FullReport.isEmpty()) {
            // The file name has to be queued before the command runs, because the command asks for
            // it through the dialogs.
            TFileAnswer answer;
            answer.FileName = QFileInfo(line.FullReport).absoluteFilePath();
            dialogs.FileAnswers.push_back(answer);
            // Messages from opening and running the file may already be in the list; only those
            // the report adds decide whether it was written.
            const std::size_t before = dialogs.Messages.size();
            if (!form.Execute(TCommand::ReportFull))
                code = Fail(EXIT_FAILED, "--full-report: the run gave no results");
            for (std::size_t i = before; i < dialogs.Messages.size() && code == 0; ++i)
                if (dialogs.Messages[i].Kind == TMsgKind::Error)
                    code = Fail(EXIT_FAILED, QString("cannot write \"%1\"").arg(line.FullReport));
            if (code != 0 || line.ImageFile.isEmpty()) {
                form.hide();
                SetDialogs(nullptr);
                return code;
            }
        }
        int kind = -1, index = -1;
        if (!line.Select.isEmpty()) {
            if (!FindSelection(line.Select, kind, index) || !form.BrowserForm()) {
                form.hide();
                SetDialogs(nullptr);
                return Fail(EXIT_FAILED, QString("--select: there is no %1").arg(line.Select));
            }
            // The selection comes first because the vertex command works on the selected object
            // and is refused when that is not a link.
            form.BrowserForm()->SetCurrentObject(kind, index);
            if (line.Vertex && !form.Execute(TCommand::SelectVertex)) {
                form.hide();
                SetDialogs(nullptr);
                return Fail(EXIT_FAILED, QString("--vertex: %1 is not a link").arg(line.Select));
            }
        }
        // The picture shows the highlight, never a blink's off phase.
        if (form.MapForm())
            form.MapForm()->Canvas()->HoldHighlight();
        // Owned by this block and so destroyed before the form, though several of these windows
        // are its children; deleting a child takes it off the parent's list, so it is not deleted
        // twice.
        std::unique_ptr<QWidget> window;
        if (line.Window == "summary")
            window = std::make_unique<TSummaryForm>(&form);
        else if (line.Window == "about")
            window = std::make_unique<TAboutBox>(&form);
        else if (line.Window == "preferences")
            window = std::make_unique<TPreferencesForm>(&form);
        else if (line.Window == "defaults")
            window = std::make_unique<TDefaultsForm>(&form);
        else if (line.Window == "help")
            window = std::make_unique<THelpWindow>(THelpTopic::Contents, nullptr);
        else if (line.Window == "legend-editor") {
            // The legend of the shown node variable ("Elevation" when none).
            const int v = NodeViewVariable > 0 ? NodeViewVariable : 1;
            TLegendScale scale = NodeScales[v];
            scale.ObjectKind = 1;
            scale.Variable = v;
            window = std::make_unique<TLegendForm>(scale, ViewPeriod, NodeClassColors, NodeLegendFramed, &form);
        } else if (line.Window == "color-ramp")
            window = std::make_unique<TColorRampForm>(&form);
        else if (line.Window == "map-options")
            window = std::make_unique<TMapOptionsForm>(DisplaySettings, std::max(line.Page, 0), QueryActive, &form);
        else if (line.Window == "map-dimensions")
            window = std::make_unique<TMapDimensionsForm>(MapExtent, &form);
        else if (line.Window == "map-export") {
            auto exportForm = std::make_unique<TMapExportForm>(&form);
            if (!line.ExportMap.isEmpty())
                exportForm->SetKind(line.ExportMap.endsWith(".dxf", Qt::CaseInsensitive) ? mxDxf
                                    : line.ExportMap.endsWith(".svg", Qt::CaseInsensitive) ? mxSvg
                                                                                            : mxMapFile);
            exportForm->SetJunctionStyle(line.Junctions);
            window = std::move(exportForm);
        }
        else if (EditorWindowNames.contains(line.Window)) {
            // The editor of the selected object, or of the first of its kind.
            QString why;
            window = EditorWindow(line.Window, kind, index, why);
            if (!window) {
                form.hide();
                SetDialogs(nullptr);
                return Fail(EXIT_FAILED, QString("--window %1: %2").arg(line.Window, why));
            }
        }
        if (line.Window == "status")
            form.ShowStatusReport();
        // Not owned here, unlike the report and calibration dialogs, which may be handed over in a
        // unique_ptr that must last until the grab.
        QWidget* graphWindow = nullptr;
        if (GraphScreenshotNames.contains(line.Window)) {
            QString why;
            graphWindow = GraphScreenshotWindow(form, line.Window, line.Variable, line.Items,
                                                line.Period, why);
            if (!graphWindow) {
                form.hide();
                SetDialogs(nullptr);
                return Fail(EXIT_FAILED, QString("--window %1: %2").arg(line.Window, why));
            }
            if (line.Size.isValid())
                graphWindow->resize(line.Size);
            graphWindow->show();
        }
        // Tables, the energy report, group edit, finder and query.
        std::unique_ptr<QWidget> reportDialog;
        QWidget* reportWindow = nullptr;
        if (ReportScreenshotNames.contains(line.Window)) {
            QString why;
            reportWindow = ReportScreenshotWindow(form, line, reportDialog, why);
            if (!reportWindow) {
                form.hide();
                SetDialogs(nullptr);
                return Fail(EXIT_FAILED, QString("--window %1: %2").arg(line.Window, why));
            }
            if (line.Size.isValid())
                reportWindow->resize(line.Size);
            reportWindow->show();
        }
        // The calibration dialogs and report, with the files of --calib.
        std::unique_ptr<QWidget> calibDialog;
        QWidget* calibWindow = nullptr;
        if (CalibScreenshotNames.contains(line.Window)) {
            QString why;
            calibWindow = CalibScreenshotWindow(form, line, calibDialog, why);
            if (!calibWindow) {
                form.hide();
                SetDialogs(nullptr);
                return Fail(EXIT_FAILED, QString("--window %1: %2").arg(line.Window, why));
            }
            if (line.Size.isValid())
                calibWindow->resize(line.Size);
            calibWindow->show();
        }
        // The tests that follow may replace this choice; it stays the form for "main" and for any
        // name none of them knows.
        QWidget* target = window ? window.get() : &form;
        // The map window's client area alone, at --size.
        if (line.Window == "map" && form.MapForm()) {
            QWidget* map = form.MapForm();
            if (QWidget* frame = map->parentWidget(); frame && line.Size.isValid()) {
                frame->showNormal();
                // The difference between frame and map, its border and title, is kept: a 620 by
                // 450 frame around a 600 by 400 map becomes 820 by 650 for a --size of 800 by 600.
                frame->resize(frame->size() - map->size() + line.Size);
                Settle();
            }
            target = map;
        }
        if (line.Window == "status")
            target = TStatusForm::Instance();
        if (line.Window == "browser")
            target = form.BrowserForm();
        if (graphWindow)
            target = graphWindow;
        if (reportWindow)
            target = reportWindow;
        if (calibWindow)
            target = calibWindow;
        if (line.Window == "overview" && OverviewMap()) {
            TOVMapForm* overview = OverviewMap();
            if (line.Size.isValid())
                overview->resize(line.Size);
            overview->show();
            overview->RedrawOverview();
            target = overview;
        }
        if (line.Window == "property-editor" && PropEditForm()) {
            // The current object, else the hydraulic options.
            if (CurrentCategory < 0 || CurrentIndex[CurrentCategory] < 0) {
                // The shared selection itself is changed, so that browser and editor are both led
                // to the same entry.
                CurrentCategory = ocOption;
                CurrentIndex[ocOption] = 0;
            }
            form.BrowserForm()->SetCurrentObject(CurrentCategory, CurrentIndex[CurrentCategory]);
            PropEditForm()->ShowAndEdit(CurrentCategory, CurrentIndex[CurrentCategory]);
            if (line.Size.isValid())
                PropEditForm()->resize(line.Size);
            target = PropEditForm();
        }
        if (window) {
            if (line.Size.isValid())
                window->resize(line.Size);
            window->show();
        }
        // The print windows, and the --window printed to a PDF file.
        std::unique_ptr<QWidget> printWindow;
        if (IsPrintScreenshot(line.Window)) {
            QString why;
            target = PrintScreenshotWindow(form, line.Window, line.Page, !line.Select.isEmpty(),
                                           printWindow, why);
            if (!target) {
                form.hide();
                SetDialogs(nullptr);
                return Fail(EXIT_FAILED, QString("--window %1: %2").arg(line.Window, why));
            }
            if (line.Size.isValid())
                target->resize(line.Size);
            target->showNormal();
        }
        // Placed after the last choice of target, as the PDF is printed from that same window.
        if (!line.PrintPdf.isEmpty()) {
            QString why;
            if (!PrintWindowToPdf(form, target, QFileInfo(line.PrintPdf).absoluteFilePath(), why)) {
                form.hide();
                SetDialogs(nullptr);
                return Fail(EXIT_FAILED, "--print-pdf: " + why);
            }
            if (line.ImageFile.isEmpty()) {
                form.hide();
                SetDialogs(nullptr);
                return 0;
            }
        }
        // Windows shown above get their layout and first paint here; a grab without it could catch
        // them half arranged.
        Settle();
        QPixmap picture;
        if (runWindow)
            picture = dialogs.Picture;
        else if (target)
            picture = target->grab();
        // Catches a run dialog that never appeared and a missing target as well as a failed save,
        // all with the same message.
        if (picture.isNull() || !picture.save(line.ImageFile, "PNG"))
            code = Fail(EXIT_FAILED, QString("cannot write \"%1\"").arg(line.ImageFile));
    }
    // Common end for success and for the failures that only set the code; dialogs is withdrawn
    // while it still exists.
    form.hide();
    SetDialogs(nullptr);
    return code;
}
