// The main window's project life cycle: new, open, save, the save prompt,
// read-only projects, recent files, the backdrop check, project defaults,
// shut-down and drops.
#include "Ddefault.h"
#include "Fmap.h"
#include "Uexport.h"
#include "Uinperrform.h"
#include "Ufileio.h"
#include "Umap.h"
#include "main_test_support.h"

#include <QCheckBox>
#include <QPushButton>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QUrl>

#include <array>
#include <unistd.h>

namespace {

// Object counts by kind, so two states of the model can be compared with a single QCOMPARE.
// Starting from zeros means that a kind with no objects, or a slot the loop does not reach, still
// compares equal.
std::array<int, 9> Counts()
{
    std::array<int, 9> counts{};
    for (int c = ocJunction; c <= ocCurve; ++c)
        counts[c] = ProjectNet.Count(c);
    return counts;
}

// Used as a before-and-after snapshot of a project file. A file that cannot be opened gives an
// empty array, the same as an empty file.
QByteArray Bytes(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A project file made from the town example, with the title given.
QString SaveTownProject(TMainFixture& f, const QString& name, const QString& title)
{
    // Works on the global model with no main window involved, so whatever project was loaded is
    // replaced. Callers call this before f.Start() and then open the returned path through the
    // form.
    const QString input = f.CopyExample("town.inp", name + ".inp");
    PrepareProject();
    if (OpenProjectOrInput(input) != orInputFile)
        return {};
    // Set after the load and before the write, so the title ends up in the .net file and the
    // copied input file keeps its own.
    ProjectNet.Options.Title = title;
    const QString project = f.Path(name + ".net");
    // An empty string stands for failure here as it does above, so a caller can test one value for
    // both steps.
    return WriteProjectFile(project) == svSuccess ? project : QString();
}

// Appended to the bare file name, without its folder, which is why it begins with a space:
// "locked.net" + " is read-only...".
const char* const ReadOnlyTail =
    " is read-only.\nUse File >> Save As command to save it under a different name.";

} // namespace

// Qt Test runs the private slots in declaration order, and a slot ending in _data supplies the
// rows for the slot of the same name. The model, the preferences and the map settings are globals,
// so each test starts with a TMainFixture of its own. Answers to message boxes, file dialogs and
// other dialogs are queued in f.Script before the command that brings them up; afterwards the test
// reads the recorded messages and titles.
class TFileOpsTest : public QObject {
    Q_OBJECT
private slots:
    void inputFileOpensAsInputAndSavesAsProject();
    void savePromptAnswers_data();
    void savePromptAnswers();
    void readOnlyProjectRefusesSavingOverItself();
    void changedReadOnlyProjectIsOfferedSaveAs();
    void recentFilesOfOpenedProjects();
    void movedBackdropAsksAndNoLeavesNone();
    void backdropFoundBesideTheProject();
    void openedProjectListsTheLocationsOfItsCalibrationFiles();
    void flowUnitsSavedForNewProjectsReachTheNextNew();
    void idLabelsOfTheSettingsNumberNewObjects();
    void shutDownWritesTheWindowState_data();
    void shutDownWritesTheWindowState();
    void brokenSettingsFileGivesDefaults();
    void failedSaveKeepsTheOldFileAndTheChanges();
    void fileThatIsNeitherProjectNorInputGivesAnEmptyProject();
    void exportNetworkAddsTheExtension();
    void importedScenarioAndMapRestoreTheirData();
    void inputFileWithBadLinesShowsTheErrorReport();
    void droppedProjectFileOpens();
    void projectColorSchemeSetsTheMapPreset();
};

void TFileOpsTest::inputFileOpensAsInputAndSavesAsProject()
{
    TMainFixture f;
    const QString input = f.CopyExample("town.inp");
    TMainForm& form = f.Start(input);
    QCOMPARE(form.ProjectKind(), int(pkInputFile));
    QCOMPARE(form.windowTitle(), QString("AQUORA 2 - town.inp"));
    QVERIFY(!ProjectModified);
    // Taken while the input file is loaded and compared again after the project has been saved and
    // reopened as .net.
    const auto counts = Counts();
    // Without this check an empty model would pass the later comparison, zeros against zeros.
    QVERIFY(counts[ocJunction] > 0 && counts[ocPipe] > 0);
    QCOMPARE(CurrentIndex[ocJunction], 0);

    // "Save" of an input-file project asks for a project name; ".net" is added.
    f.Script.FileAnswers.push_back(f.Answer(f.Path("saved")));
    QVERIFY(form.Execute(TCommand::FileSave));
    QCOMPARE(f.Script.FileTitles.last(), QString("Save Project As"));
    QVERIFY(QFileInfo::exists(f.Path("saved.net")));
    // The change of kind matters for the end of the test: once the project is a project file,
    // "Save" has a name to write to and needs no dialog.
    QCOMPARE(form.ProjectKind(), int(pkProjectFile));
    QCOMPARE(form.windowTitle(), QString("AQUORA 2 - saved.net"));
    QVERIFY(!ProjectModified);

    // Reopened through "Open...", it is a project file with the same objects.
    f.Script.FileAnswers.push_back(f.Answer(f.Path("saved.net")));
    QVERIFY(form.Execute(TCommand::FileOpen));
    QCOMPARE(f.Script.FileTitles.last(), QString("Open a Project"));
    QCOMPARE(form.ProjectKind(), int(pkProjectFile));
    QCOMPARE(Counts(), counts);
    QVERIFY(f.Script.Messages.empty());
    // A second "Save" writes to the same name without asking.
    const int asked = f.Script.FileTitles.size();
    QVERIFY(form.Execute(TCommand::FileSave));
    // An unchanged number of recorded titles shows that no file dialog came up.
    QCOMPARE(f.Script.FileTitles.size(), asked);
}

// savedTitle is what the file on disk must hold afterwards, not what the model holds. The edit is
// made in memory only, so just the "yes" row expects "edited" in the file.
void TFileOpsTest::savePromptAnswers_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("newProject");
    QTest::addColumn<QString>("savedTitle");
    QTest::newRow("yes saves, then the new project") << int(mbYes) << true << "edited";
    QTest::newRow("no discards, then the new project") << int(mbNo) << true << "original";
    QTest::newRow("cancel keeps the project") << int(mbCancel) << false << "original";
}

void TFileOpsTest::savePromptAnswers()
{
    QFETCH(int, answer);
    QFETCH(bool, newProject);
    QFETCH(QString, savedTitle);
    TMainFixture f;
    const QString project = SaveTownProject(f, "prompt", "original");
    QVERIFY(!project.isEmpty());
    TMainForm& form = f.Start(project);
    ProjectNet.Options.Title = "edited";
    // The title was written straight into the model, behind the form's back. This call reports the
    // change, so that New has something to ask about.
    form.ProjectChanged();

    f.Script.MessageAnswers.push_back(answer);
    QVERIFY(form.Execute(TCommand::FileNew));
    QCOMPARE(f.Script.LastText(), QString("Save changes made to current project?"));
    QCOMPARE(f.Script.Messages.back().Kind, TMsgKind::Confirmation);
    // Both outcomes are checked through one flag: a new project has no file name and is
    // unmodified, while a cancelled New keeps the name and the modified mark.
    QCOMPARE(form.FileName().isEmpty(), newProject);
    QCOMPARE(ProjectModified, !newProject);
    if (newProject)
        QCOMPARE(ProjectNet.Count(ocJunction), 0);

    // ReadProjectFile fills the global ProjectNet, so the file can be examined only after all
    // checks on the form's own project are done.
    TMainFixture reader;
    QCOMPARE(ReadProjectFile(project), prSuccess);
    QCOMPARE(ProjectNet.Options.Title, savedTitle);
}

void TFileOpsTest::readOnlyProjectRefusesSavingOverItself()
{
    TMainFixture f;
    const QString project = SaveTownProject(f, "locked", "t");
    TMainForm& form = f.Start();
    // The second argument answers the dialog with read-only chosen. The test does not change the
    // file's permissions, so the unchanged bytes below come from the form's refusal and not from
    // the file system.
    f.Script.FileAnswers.push_back(f.Answer(project, true));
    QVERIFY(form.Execute(TCommand::FileOpen));
    QVERIFY(form.ReadOnly());
    const QByteArray before = Bytes(project);

    QVERIFY(form.Execute(TCommand::FileSave));
    QCOMPARE(f.Script.LastText(), QString("locked.net") + ReadOnlyTail);
    // The same refusal when the network export names the project file.
    f.Script.FileAnswers.push_back(f.Answer(project));
    QVERIFY(form.Execute(TCommand::ExportNetwork));
    QCOMPARE(f.Script.FileTitles.last(), QString("Save Network As"));
    // Both refusals have the same text, so LastText() alone could be showing the first one again.
    // The count proves that the export raised a message of its own.
    QCOMPARE(f.Script.Messages.size(), size_t(2));
    QCOMPARE(f.Script.LastText(), QString("locked.net") + ReadOnlyTail);
    QCOMPARE(Bytes(project), before);

    // An unchanged read-only project closes without a question.
    const size_t shown = f.Script.Messages.size();
    QVERIFY(form.Execute(TCommand::FileNew));
    QCOMPARE(f.Script.Messages.size(), shown);
}

void TFileOpsTest::changedReadOnlyProjectIsOfferedSaveAs()
{
    TMainFixture f;
    const QString project = SaveTownProject(f, "locked", "original");
    TMainForm& form = f.Start();
    f.Script.FileAnswers.push_back(f.Answer(project, true));
    QVERIFY(form.Execute(TCommand::FileOpen));
    ProjectNet.Options.Title = "edited";
    form.ProjectChanged();

    // Yes, then "Save Project As" cancelled: nothing is lost, New stops.
    f.Script.MessageAnswers.push_back(mbYes);
    // Only the message answer is queued. With no file answer the "Save Project As" dialog counts
    // as cancelled, and that must stop New as well.
    QVERIFY(form.Execute(TCommand::FileNew));
    QCOMPARE(f.Script.LastText(), QString("Save changes made to current project?"));
    QCOMPARE(f.Script.FileTitles.last(), QString("Save Project As"));
    QCOMPARE(form.FileName(), project);
    QVERIFY(ProjectModified);

    // Yes, then a new name: the edits go there and New goes on.
    f.Script.MessageAnswers.push_back(mbYes);
    f.Script.FileAnswers.push_back(f.Answer(f.Path("copy.net")));
    QVERIFY(form.Execute(TCommand::FileNew));
    QVERIFY(form.FileName().isEmpty());
    TMainFixture reader;
    // Both files are read back to show that the edits went into the copy alone: copy.net has
    // "edited", and the read-only project still has "original".
    QCOMPARE(ReadProjectFile(f.Path("copy.net")), prSuccess);
    QCOMPARE(ProjectNet.Options.Title, QString("edited"));
    QCOMPARE(ReadProjectFile(project), prSuccess);
    QCOMPARE(ProjectNet.Options.Title, QString("original"));
}

void TFileOpsTest::recentFilesOfOpenedProjects()
{
    TMainFixture f;
    TMainForm& form = f.Start();
    QStringList files;
    for (const char* name : {"a.inp", "b.inp", "c.inp", "d.inp", "e.inp"})
        files << f.CopyExample("town.inp", name);
    for (const QString& file : files)
        QVERIFY(form.OpenProject(file, false));
    // The list holds four names, newest first, so after five projects the oldest, a.inp, has
    // dropped out.
    QCOMPARE(MruList, QStringList({files[4], files[3], files[2], files[1]}));
    // Reopening a listed file moves it to the front instead of adding it twice: e, d, c, b becomes
    // c, e, d, b.
    QVERIFY(form.OpenProject(files[2], false));
    QCOMPARE(MruList, QStringList({files[2], files[4], files[3], files[1]}));
    // The menu texts are checked after this call, which brings them in line with MruList. They
    // show the position as the shortcut key and the file name without its folder.
    form.UpdateCommands();
    QCOMPARE(form.Action(TCommand::Recent1)->text(), QString("&1 c.inp"));
    QCOMPARE(form.Action(TCommand::Recent4)->text(), QString("&4 b.inp"));

    // A recent file that has gone: one message, nothing else.
    QFile::remove(files[4]);
    // The second entry is files[4], the e.inp just removed. The project that was open, c.inp, must
    // stay open.
    QVERIFY(form.Execute(TCommand::Recent2));
    QCOMPARE(f.Script.Messages.size(), size_t(1));
    QCOMPARE(f.Script.LastText(), QString("Input file no longer exists."));
    QCOMPARE(form.FileName(), files[2]);
    // One that is there opens.
    QVERIFY(form.Execute(TCommand::Recent3));
    // Slot 3 still means d.inp. The vanished e.inp therefore keeps slot 2; had it been taken out,
    // slot 3 would now be b.inp.
    QCOMPARE(form.FileName(), files[3]);
    QCOMPARE(MruList.first(), files[3]);
}

void TFileOpsTest::movedBackdropAsksAndNoLeavesNone()
{
    TMainFixture f;
    const QString input = f.CopyExample("town.inp");
    PrepareProject();
    QCOMPARE(OpenProjectOrInput(input), orInputFile);
    // Put into the model after loading, so that the saved project names a picture that is not
    // there.
    MapBackdrop.ImageFile = "/nowhere/pictures/town.png";
    QCOMPARE(WriteProjectFile(f.Path("moved.net")), svSuccess);

    TMainForm& form = f.Start();
    f.Script.MessageAnswers.push_back(mbNo);
    QVERIFY(form.OpenProject(f.Path("moved.net"), false));
    QCOMPARE(f.Script.LastText(), QString("Could not find backdrop file /nowhere/pictures/town.png. "
                                          "Do you want to search for it?"));
    QVERIFY(MapBackdrop.ImageFile.isEmpty());
    // "No" has to clear the backdrop without going on to the picture dialog.
    QVERIFY(!f.Script.FileTitles.contains("Open a Backdrop Map"));

    // Yes searches; the chosen picture becomes the backdrop.
    const QString found = f.Path("found.png");
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement. It stays empty, since the test looks only at which name is taken over.
    QVERIFY(QFile(found).open(QIODevice::WriteOnly));
    f.Script.MessageAnswers.push_back(mbYes);
    f.Script.FileAnswers.push_back(f.Answer(found));
    // The answer "No" was not saved, so moved.net still names the missing picture and the same
    // question comes up again.
    QVERIFY(form.OpenProject(f.Path("moved.net"), false));
    QCOMPARE(f.Script.FileTitles.last(), QString("Open a Backdrop Map"));
    QCOMPARE(MapBackdrop.ImageFile, found);
}

void TFileOpsTest::backdropFoundBesideTheProject()
{
    TMainFixture f;
    const QString input = f.CopyExample("town.inp");
    PrepareProject();
    QCOMPARE(OpenProjectOrInput(input), orInputFile);
    // A name stored by a Windows installation; the picture travelled with
    // the project.
    MapBackdrop.ImageFile = "C:\\Maps\\town.png";
    QCOMPARE(WriteProjectFile(f.Path("travelled.net")), svSuccess);
    // The picture lies in the project's folder under the last part of the stored name. To find it,
    // the backslash path has to be split even on a system that does not use backslashes.
    QVERIFY(QFile(f.Path("town.png")).open(QIODevice::WriteOnly));

    TMainForm& form = f.Start(f.Path("travelled.net"));
    QVERIFY(f.Script.Messages.empty());
    QCOMPARE(form.FileName(), f.Path("travelled.net"));
    QVERIFY(SameFile(MapBackdrop.ImageFile, f.Path("town.png")));
}

void TFileOpsTest::openedProjectListsTheLocationsOfItsCalibrationFiles()
{
    TMainFixture f;
    const QString input = f.CopyExample("town.inp");
    PrepareProject();
    QCOMPARE(OpenProjectOrInput(input), orInputFile);
    // The pressure file travelled with the project from another system; the
    // flow file is gone.
    CalibNodeFiles[2].CalibPath = "D:\\Field\\pressure.dat";
    CalibLinkFiles[0].CalibPath = f.Path("lost.dat");
    QCOMPARE(WriteProjectFile(f.Path("field.net")), svSuccess);
    QFile data(f.Path("pressure.dat"));
    QVERIFY(data.open(QIODevice::WriteOnly));
    // The second line has no ID and so belongs to J2, the site above it. The last line names J2
    // again in lower case. Two sites are therefore expected, in order of first appearance, and j2
    // is not listed as a third.
    data.write("; hydrant tests\nJ2 6:00 52.1\n 7:00 51.0\nJ10 6:00 48\nj2 8:00 50\n");
    data.close();
    // The calibration entries are globals. Clearing them ensures that what is checked below was
    // read from field.net and is not left over from the set-up.
    CalibNodeFiles[2] = TCalibData();
    CalibLinkFiles[0] = TCalibData();

    f.Start(f.Path("field.net"));
    QCOMPARE(CalibNodeFiles[2].CalibSites, (QStringList{"J2=1", "J10=1"}));
    // The data was found beside the project, yet the stored path stays as it was saved.
    QCOMPARE(CalibNodeFiles[2].CalibPath, QString("D:\\Field\\pressure.dat"));
    QVERIFY(CalibLinkFiles[0].CalibSites.isEmpty());
    QCOMPARE(f.Script.LastText(), "Calibration file " + f.Path("lost.dat") + " does not exist.");
}

void TFileOpsTest::flowUnitsSavedForNewProjectsReachTheNextNew()
{
    TMainFixture f;
    TMainForm& form = f.Start();
    QCOMPARE(ProjectNet.Options.PropValues[opt::FlowUnits], QString("LPS"));
    // "GPM" in the dialog, "Save as defaults for all new projects" ticked, OK.
    f.Script.DialogActions.push_back([](QObject* shown) {
        auto* dialog = qobject_cast<TDefaultsForm*>(shown);
        if (!dialog)
            return 0;
        // The values are fetched, changed in one place and set back, so the other defaults stay as
        // the dialog had them.
        TProjectDefaults values = dialog->Values();
        values.Hydraulics[opt::FlowUnits] = "GPM";
        dialog->SetValues(values);
        dialog->show();
        // The clicks below use widget positions, which are settled only once the window has been
        // laid out and shown.
        QTest::qWaitForWindowExposed(dialog);
        QCheckBox* box = dialog->SaveBox();
        // Six pixels from the left edge falls on the tick box itself. The widget's centre may lie
        // beyond the label, where a click does not toggle it.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        // Button texts may contain an "&" marking the shortcut key, so it is removed before
        // comparing.
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text().remove('&') == "OK")
                QTest::mouseClick(button, Qt::LeftButton);
        // If the tick did not take, the dialog is reported as cancelled, so that the checks below
        // fail rather than pass for the wrong reason.
        return box->isChecked() ? dialog->result() : 0;
    });
    QVERIFY(form.Execute(TCommand::Defaults));
    QCOMPARE(f.Script.DialogNames.last(), QString("defaults"));
    QVERIFY(ProjectModified);

    // The new units have modified the project, so New asks first. "No" throws that project away,
    // which leaves the saved defaults as the source of the GPM found in the next one.
    f.Script.MessageAnswers.push_back(mbNo);
    QVERIFY(form.Execute(TCommand::FileNew));
    QCOMPARE(ProjectNet.Options.PropValues[opt::FlowUnits], QString("GPM"));
    QCOMPARE(form.FlowUnitsPanel()->text(), QString("GPM"));
    // The unit system follows the flow units: GPM belongs to the US units.
    QCOMPARE(UnitBase, ubUS);
}

void TFileOpsTest::idLabelsOfTheSettingsNumberNewObjects()
{
    TMainFixture f;
    // The settings file has to be complete and closed before f.Start(), because the main window
    // takes its settings from it when it starts.
    QFile ini(SettingsFileName());
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Labels]\nJunction=J\nIncrement=5\n");
    ini.close();
    TMainForm& form = f.Start();
    // With the prefix J and an increment of 5 the first label is J5, not J1, and the next is J10.
    for (const char* expected : {"J5", "J10"}) {
        const QString id = ProjectNet.MakeNextId(ocJunction);
        QCOMPARE(id, QString(expected));
        ProjectNet.AddObject(ocJunction, id, NewNodeObject(ocJunction));
    }
    // Every new project starts counting again.
    QVERIFY(form.Execute(TCommand::FileNew));
    QCOMPARE(ProjectNet.MakeNextId(ocJunction), QString("J5"));
}

// "shown" is the Qt window state given to the form, "state" the number expected in the settings
// file. A minimized window is stored as 0, the same as a normal one.
void TFileOpsTest::shutDownWritesTheWindowState_data()
{
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("state");
    QTest::newRow("normal") << int(Qt::WindowNoState) << 0;
    QTest::newRow("maximized") << int(Qt::WindowMaximized) << 2;
    QTest::newRow("minimized") << int(Qt::WindowMinimized) << 0;
}

void TFileOpsTest::shutDownWritesTheWindowState()
{
    QFETCH(int, shown);
    QFETCH(int, state);
    TMainFixture f;
    TMainForm& form = f.Start();
    form.setWindowState(Qt::WindowStates(shown));
    // Lets the change of window state be delivered before the form is closed and its state
    // written.
    QApplication::processEvents();
    QVERIFY(form.close());
    // Read only after close(), since the state is written on shut-down. The fallback of -1 tells a
    // missing key from a stored 0.
    const TIniFile ini(SettingsFileName());
    QCOMPARE(ini.ReadInteger("MainForm", "State", -1), state);
    QVERIFY(ini.HasKey("MainForm", "Width"));
    QVERIFY(!ini.ReadString("Toolbars", "State", QString()).isEmpty());
}

void TFileOpsTest::brokenSettingsFileGivesDefaults()
{
    TMainFixture f;
    QFile ini(SettingsFileName());
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // Each piece is broken in a different way: text outside a section, an unclosed header, words
    // where numbers or switches belong, a negative width, empty values and keys, control bytes, an
    // unreadable toolbar state and an unknown flow unit.
    ini.write("garbage before any section\n[MainForm\nState=sideways\nWidth=-40\n"
              "[Preferences]\nBlinking=perhaps\nBoldFonts=\n[MRU]\n0=\n=\n\x01\x02\xff\n"
              "[Toolbars]\nState=!!not base64!!\n[Hydraulics]\nFlow Units=BUCKETS\n");
    ini.close();
    TMainForm& form = f.Start();
    // The two defaults differ, so both directions are covered: "perhaps" falls back to true for
    // Blinking, the empty value to false for BoldFonts.
    QVERIFY(Preferences.Blinking);
    QVERIFY(!Preferences.BoldFonts);
    QVERIFY(MruList.isEmpty());
    QCOMPARE(ProjectNet.Options.PropValues[opt::FlowUnits], QString("LPS"));
    QVERIFY(!form.StandardToolBar()->isHidden() && !form.MapToolBar()->isHidden());
    // The stored width of -40 must not reach the window.
    QVERIFY(form.width() > 100);
    QVERIFY(f.Script.Messages.empty());
}

void TFileOpsTest::failedSaveKeepsTheOldFileAndTheChanges()
{
    TMainFixture f;
    const QString project = SaveTownProject(f, "keep", "original");
    TMainForm& form = f.Start(project);
    // Compared after each failed save, to show that the old file is neither emptied nor partly
    // overwritten.
    const QByteArray before = Bytes(project);
    ProjectNet.Options.Title = "edited";
    form.ProjectChanged();
    // The backup copy cannot be made: a folder has its name.
    QVERIFY(QDir(f.Dir.path()).mkdir("keep.bak"));
    QVERIFY(form.Execute(TCommand::FileSave));
    QCOMPARE(f.Script.Messages.size(), size_t(1));
    QCOMPARE(f.Script.Messages.back().Kind, TMsgKind::Error);
    QCOMPARE(Bytes(project), before);
    QVERIFY(ProjectModified);
    QCOMPARE(form.FileName(), project);

    // A folder that does not exist: the project keeps its old name.
    f.Script.FileAnswers.push_back(f.Answer(f.Path("no/such/folder/x.net")));
    // A failed "Save As" must not take over the new name, or a later "Save" would go to a place
    // that cannot be written.
    QVERIFY(form.Execute(TCommand::FileSaveAs));
    QVERIFY(f.Script.LastText().startsWith("Could not open file "));
    QCOMPARE(form.FileName(), project);
    QCOMPARE(form.windowTitle(), QString("AQUORA 2 - keep.net"));
    QVERIFY(ProjectModified);

    // "Yes" to the save prompt with a save that fails: New stops there.
    f.Script.MessageAnswers.push_back(mbYes);
    // The folder keep.bak is still in the way, so the save behind "Yes" fails again. Going on with
    // New would lose the edited title.
    QVERIFY(form.Execute(TCommand::FileNew));
    QCOMPARE(form.FileName(), project);
    QCOMPARE(ProjectNet.Options.Title, QString("edited"));
    QCOMPARE(Bytes(project), before);
}

void TFileOpsTest::fileThatIsNeitherProjectNorInputGivesAnEmptyProject()
{
    TMainFixture f;
    // The name ends in .net, but the contents fit neither format, so the extension alone must not
    // make it a project.
    const QString junk = f.Path("notes.net");
    QFile file(junk);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("shopping list\nmilk\n");
    file.close();
    TMainForm& form = f.Start(junk);
    QCOMPARE(f.Script.Messages.size(), size_t(1));
    QCOMPARE(f.Script.LastText(), QString("Could not read file " + junk + ".\n\n"
                                          "File is probably not a valid AQUORA project or input file."));
    QVERIFY(form.FileName().isEmpty());
    QCOMPARE(form.windowTitle(), QString("AQUORA 2"));
    // The expected array is all zeros: not one object of the counted kinds may remain.
    QCOMPARE(Counts(), (std::array<int, 9>{}));
    QVERIFY(!ProjectModified);
}

void TFileOpsTest::exportNetworkAddsTheExtension()
{
    TMainFixture f;
    TMainForm& form = f.Start(f.CopyExample("town.inp"));
    const auto counts = Counts();
    // The name is given without an extension, and ".inp" has to be added to it.
    f.Script.FileAnswers.push_back(f.Answer(f.Path("exported")));
    QVERIFY(form.Execute(TCommand::ExportNetwork));
    QVERIFY(QFileInfo::exists(f.Path("exported.inp")));
    // An export leaves the open project as it was, so it must not mark it as modified.
    QVERIFY(!ProjectModified);
    QVERIFY(form.OpenProject(f.Path("exported.inp"), false));
    QCOMPARE(Counts(), counts);
}

void TFileOpsTest::importedScenarioAndMapRestoreTheirData()
{
    TMainFixture f;
    TMainForm& form = f.Start(f.CopyExample("town.inp"));
    // Only the diameters are switched on, so the scenario file holds the one property that is
    // changed below.
    TScenarioGroups diameters;
    diameters.Diameters = true;
    // Both files are written while the model is untouched. The diameter and the position are then
    // changed, so the imports have something to restore.
    QVERIFY(WriteScenarioFile(f.Path("mains.scn"), {}, diameters));
    QVERIFY(WriteMapFile(f.Path("town.map")));
    TLink* pipe = ProjectNet.LinkAt(ocPipe, 0);
    TNode* node = ProjectNet.NodeAt(ocJunction, 0);
    const QString diameter = pipe->PropValues[slot::PipeDiam];
    const float x = node->X;
    pipe->PropValues[slot::PipeDiam] = "1";
    node->X = x + 1000;

    f.Script.FileAnswers.push_back(f.Answer(f.Path("mains.scn")));
    QVERIFY(form.Execute(TCommand::ImportScenario));
    QCOMPARE(f.Script.FileTitles.last(), QString("Open a Scenario"));
    // Read through the pointer taken before the import, so this relies on the import changing the
    // existing pipe in place and not replacing it.
    QCOMPARE(pipe->PropValues[slot::PipeDiam], diameter);
    QVERIFY(ProjectModified);

    f.Script.FileAnswers.push_back(f.Answer(f.Path("town.map")));
    QVERIFY(form.Execute(TCommand::ImportMap));
    QCOMPARE(f.Script.FileTitles.last(), QString("Open a Map"));
    QCOMPARE(ProjectNet.NodeAt(ocJunction, 0)->X, x);
    QVERIFY(f.Script.Messages.empty());

    // A map file that is not there.
    f.Script.FileAnswers.push_back(f.Answer(f.Path("gone.map")));
    QVERIFY(form.Execute(TCommand::ImportMap));
    QCOMPARE(f.Script.LastText(), MapFileErrorText(f.Path("gone.map")));
}

void TFileOpsTest::inputFileWithBadLinesShowsTheErrorReport()
{
    TMainFixture f;
    const QString input = f.Path("bad.inp");
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Two lines are bad: J2 has a word as its elevation, and P1 has no second node or dimensions.
    // P2 is complete and joins J1 to R1, both defined properly.
    file.write("[JUNCTIONS]\n J1 10\n J2 ten\n[RESERVOIRS]\n R1 100\n[PIPES]\n P1 J1\n"
               " P2 J1 R1 100 200 100\n[END]\n");
    file.close();
    QString report;
    // Queued before f.Start(), because the report comes up while the file is being opened. The
    // text is copied inside the action, while the dialog still exists.
    f.Script.DialogActions.push_back([&report](QObject* shown) {
        report = static_cast<TInpErrDialog*>(shown)->Report()->toPlainText();
        return 1;
    });
    TMainForm& form = f.Start(input);
    QCOMPARE(f.Script.DialogNames, QStringList{"inperr"});
    QVERIFY(report.startsWith("Error Report for File "));
    QVERIFY(report.contains("P1"));
    // The rest of the file was read.
    QCOMPARE(form.FileName(), input);
    // The one pipe is P2; the incomplete P1 was left out.
    QCOMPARE(ProjectNet.Count(ocPipe), 1);
}

void TFileOpsTest::droppedProjectFileOpens()
{
    TMainFixture f;
    const QString project = SaveTownProject(f, "dropped", "t");
    TMainForm& form = f.Start();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(f.Path("readme.txt"))});
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once and does not take ownership, so the events and their data can
    // live on the stack.
    QApplication::sendEvent(&form, &refused);
    QVERIFY(!refused.isAccepted());

    // The same data object is filled anew and offered with a fresh event, since the first one
    // already carries its refusal.
    data.setUrls({QUrl::fromLocalFile(project)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
    QCOMPARE(form.FileName(), project);
    QCOMPARE(form.ProjectKind(), int(pkProjectFile));
    QVERIFY(ProjectNet.Count(ocJunction) > 0);
}

void TFileOpsTest::projectColorSchemeSetsTheMapPreset()
{
    TMainFixture f;
    TMainForm& form = f.Start();
    // Everything set here differs from the preset, for example a node radius of 7 against the
    // expected 4, so each check below proves that the command wrote the value.
    NodeScales[PressureVariable()].Breaks = {1, 2, 3, 4};
    LinkScales[FlowVariable()].Breaks = {1, 2, 3, 4};
    NodeClassColors.fill(0);
    DisplaySettings.NodeRadius = 7;
    DisplaySettings.OutlineNodes = true;
    DisplaySettings.BackgroundIndex = 1;
    QVERIFY(form.Execute(TCommand::ProjectColorScheme));
    QCOMPARE(NodeScales[PressureVariable()].Breaks, (std::array<float, 4>{0, 5, 15, 20}));
    QCOMPARE(LinkScales[FlowVariable()].Breaks, (std::array<float, 4>{0.01f, 1, 5, 10}));
    QCOMPARE(NodeClassColors, DefaultClassColors);
    QCOMPARE(DisplaySettings.NodeRadius, 4);
    QVERIFY(!DisplaySettings.OutlineNodes);
    QCOMPARE(DisplaySettings.BackgroundIndex, 4);
    QVERIFY(ProjectModified);
}

// Supplies main() with a QApplication, which the widgets need. The .moc file is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TFileOpsTest)
#include "fileops_test.moc"
