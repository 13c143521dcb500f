/*
 * Prepares the calibration windows that a scripted screenshot run can grab. CalibScreenshotWindow
 * first puts the --calib files into the registry that CalibFileNames reads, so the dialog or
 * report it builds next already sees them. Variables are matched by caption to one of seven
 * registry entries, and the report turns its entry into a family and a row. Failures come back as
 * false or null with the reason in error.
 */
#include "Ucalibcommands.h"

#include "Dcalib1.h"
#include "Dcalib2.h"
#include "Fcalib.h"
#include "Fmain.h"
#include "Ucmdline.h"
#include "Uglobals.h"

#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>

const QStringList CalibScreenshotNames = {"calib-data", "calib-options", "calib-report"};

bool CalibScreenshotNeedsRun(const QString& name) { return name == "calib-report"; }

int CalibEntryOf(const QString& caption)
{
    for (int k = 0; k < 7; ++k)
        if (caption.trimmed().compare(CalibVariableCaption(k), Qt::CaseInsensitive) == 0)
            return k;
    return -1;
}

bool RegisterScreenshotCalibFiles(const TCommandLine& line, const QString& projectDir,
                                  QString& error)
{
    if (line.Calib.isEmpty())
        return true;
    // Starts from the names already registered, so variables without a --calib entry keep their
    // files.
    std::array<QString, 7> names = CalibFileNames();
    for (const QString& entry : line.Calib) {
        // Only the first '=' splits the entry, so "Flow=a=b.dat" names the file "a=b.dat".
        const int equals = entry.indexOf('=');
        const QString variable = entry.left(equals);
        const int k = CalibEntryOf(variable);
        if (k < 0) {
            error = QString("--calib: no calibration data for \"%1\" (Demand, Head, Pressure, "
                            "Quality, Flow, Velocity or Unit Headloss)")
                        .arg(variable);
            return false;
        }
        names[k] = QFileInfo(entry.mid(equals + 1)).absoluteFilePath();
    }
    // Reached only when every caption was found, so one bad entry leaves the whole registry as it
    // was.
    StoreCalibFileNames(names);
    ScanAllCalibLocations(projectDir);
    return true;
}

namespace {

// The family and row of registry entry k.
void EntryVariable(int k, int& family, int& row)
{
    // Entries 0 to 3 become family 1, rows 4 to 7; entries 4 to 6 become family 2, rows 6 to 8.
    // Entry 5 gives 5 - 4 + 6 = row 7.
    family = k < 4 ? 1 : 2;
    row = k < 4 ? k + 4 : k - 4 + 6;
}

// The report's variable: the first of --calib, else the first registered
// file that exists.
int ReportEntry(const TCommandLine& line, const QString& projectDir)
{
    if (!line.Calib.isEmpty())
        return CalibEntryOf(line.Calib.first().left(line.Calib.first().indexOf('=')));
    const std::array<QString, 7> names = CalibFileNames();
    for (int k = 0; k < 7; ++k)
        if (!names[k].isEmpty() && QFileInfo::exists(CalibFileLocation(names[k], projectDir)))
            return k;
    return -1;
}

} // namespace

QWidget* CalibScreenshotWindow(TMainForm& form, const TCommandLine& line,
                               std::unique_ptr<QWidget>& owned, QString& error)
{
    const QString projectDir =
        form.FileName().isEmpty() ? form.DataDir() : QFileInfo(form.FileName()).absolutePath();
    if (!RegisterScreenshotCalibFiles(line, projectDir, error))
        return nullptr;
    if (line.Window == "calib-data") {
        owned = std::make_unique<TCalibDataForm>(CalibFileNames(), &form);
        return owned.get();
    }
    if (line.Window == "calib-options") {
        auto options = std::make_unique<TCalibOptionsForm>(projectDir, &form);
        // On this return the local unique_ptr deletes the dialog, and owned is left untouched.
        if (!options->HasVariables()) {
            error = "no calibration data has been registered (--calib VAR=FILE)";
            return nullptr;
        }
        owned = std::move(options);
        return owned.get();
    }
    // "calib-report"
    const int k = ReportEntry(line, projectDir);
    if (k < 0) {
        error = "no calibration data has been registered (--calib VAR=FILE)";
        return nullptr;
    }
    if (line.Page > 2) {
        error = QString("--page %1: the report has the pages statistics, correlation and means")
                    .arg(line.Page);
        return nullptr;
    }
    int family = 0, row = 0;
    EntryVariable(k, family, row);
    auto* report = new TCalibReportForm(projectDir);
    report->SetCalibVariable(family, row);
    QMdiSubWindow* window = form.AddChildWindow(report, TWindowKind::CalibReport);
    window->resize(560, 420);
    form.MdiArea()->setActiveSubWindow(window);
    // Page is -1 when --page was not given, which opens page 0; pages above 2 were refused
    // earlier.
    report->Pages()->setCurrentIndex(std::max(line.Page, 0));
    return report;
}
