// The settings file: keys and formats, defaults for what is missing or
// unreadable, the project defaults and the "Defaults" dialog's values.
#include "Ufileio.h"
#include "Uglobals.h"
#include "Uinifile.h"
#include "desktop_test_support.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>
#include <sys/resource.h>

namespace {

// Allocated in initTestCase and deleted in cleanupTestCase, which also removes the directory from
// disk. FilePath dereferences it without a null check, so call that only between the two; the
// _data functions qualify, because Qt Test runs them after initTestCase.
QTemporaryDir* Folder = nullptr;
QString FilePath(const QString& name) { return Folder->filePath(name); }

// Every field of the graph options, by hand.
QStringList GraphFields(const TGraphOptions& g) {
    QStringList f;
    f << QString::number(g.View3D) << QString::number(g.Percent3D) << QString::number(g.PanelColor)
      << QString::number(g.BackColor) << QString::number(g.LegendPosition) << QString::number(g.LegendColor)
      << QString::number(g.LegendWidth) << QString::number(g.LegendFramed) << QString::number(g.LegendVisible)
      << QString::number(g.AxisGridStyle[0]) << QString::number(g.AxisGridStyle[1]);
    // The seven values of a series are joined into one entry, so a mismatch at index 11 + i points
    // to series i.
    for (int i = 0; i < GRAPH_SERIES; ++i)
        f << QString("%1/%2/%3/%4/%5/%6/%7")
                 .arg(g.LineStyle[i])
                 .arg(g.LineColor[i])
                 .arg(g.LineWidth[i])
                 .arg(g.PointVisible[i])
                 .arg(g.PointStyle[i])
                 .arg(g.PointColor[i])
                 .arg(g.PointSize[i]);
    f << QString::number(g.TitleFontColor) << g.TitleFontName << QString::number(g.TitleFontSize)
      << QString::number(g.TitleFontBold) << g.AxisFontName << QString::number(g.AxisFontSize)
      << QString::number(g.AxisFontBold) << QString::number(g.AreaFillColor) << QString::number(g.AreaFillStyle)
      << QString::number(g.LabelsVisible) << QString::number(g.LabelsTransparent)
      << QString::number(g.LabelsArrows) << QString::number(g.LabelsBackColor);
    return f;
}

// The order matters: missingFileGivesTheDefaults compares this list with literal strings. FontName
// is included although WriteSettings does not store it.
QStringList PreferenceFields(const TPreferences& p) {
    return {p.FontName, QString::number(p.BoldFonts), QString::number(p.Blinking), QString::number(p.FlyOvers),
            QString::number(p.AutoBackup), QString::number(p.ConfirmDelete)};
}

// The lines of one section of a settings file.
QStringList SectionLines(const QStringList& lines, const QString& section) {
    QStringList out;
    bool inside = false;
    for (const QString& line : lines) {
        if (line.startsWith('[')) {
            // Evaluated again at every header, so the next section switches collecting off. For
            // "[MRU]", "0=a", "", "[Graph]", "View3D=0" and section "MRU" the result is just
            // "0=a".
            inside = line == "[" + section + "]";
            continue;
        }
        if (inside && !line.isEmpty()) out << line;
    }
    return out;
}

// Puts back the globals that ReadSettings fills. IdStep, the ID prefixes and the object defaults
// are not touched here; PrepareProject restores those.
void ResetSettings() {
    GraphOptions = TGraphOptions();
    Preferences = TPreferences();
    MruList.clear();
    TempDir.clear();
}

// Bounds are given as left, top, width, height. MainState and PropEditorHeaderSplit keep the
// struct's own defaults, and the screen size is what an off-screen property editor is centred on.
TWindowLayout DesignedLayout() {
    TWindowLayout layout;
    layout.MainBounds = {10, 20, 800, 600};
    layout.PropEditorBounds = {500, 100, 250, 300};
    layout.ScreenWidth = 1920;
    layout.ScreenHeight = 1080;
    return layout;
}

}  // namespace

// Qt Test runs the private slots in order of declaration and calls init before each test and each
// data row. The settings and the project are globals, so the tests depend on init to start from
// the same state.
class IniFileTest : public QObject {
    Q_OBJECT

private slots:
    // The decimal-comma locale stays in force for the whole run, so values such as 0.95 or 101.6
    // must be read and written with a point whatever the locale says.
    void initTestCase() {
        QVERIFY(UseDecimalCommaLocale());
        Folder = new QTemporaryDir;
        QVERIFY(Folder->isValid());
        // From here on reads and writes go to the temporary folder instead of the user's own
        // settings file.
        SetSettingsFileName(FilePath("aquora2.ini"));
    }
    void cleanupTestCase() {
        PrepareProject();
        delete Folder;
    }
    // The file has to go first, because PrepareProject reads the project defaults from it. In the
    // other order an Increment=10 left by one test would become the IdStep of the next.
    void init() {
        QFile::remove(SettingsFileName());
        ResetSettings();
        PrepareProject();
    }

    void settingsFileLivesInTheUserConfigurationFolder() {
        // An empty name selects the standard location. The test name is set again before the first
        // check, since a failing QVERIFY or QCOMPARE returns from the function at once and later
        // tests would then write to the user's file.
        SetSettingsFileName(QString());
        const QString name = SettingsFileName();
        SetSettingsFileName(FilePath("aquora2.ini"));
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        QVERIFY(!folder.isEmpty());
        QCOMPARE(name, QDir(folder).filePath("aquora2.ini"));
    }

    void missingFileGivesTheDefaults() {
        TWindowLayout layout = DesignedLayout();
        // With no file the bounds passed in survive, while the globals and the window state get
        // their defaults.
        ReadSettings(layout);
        QCOMPARE(layout.MainState, 2);
        QCOMPARE(layout.MainBounds.Width, 800);
        QCOMPARE(layout.PropEditorBounds.Left, 500);
        // Both sides come from the same struct defaults, so this would not notice a changed
        // default. The literal values below pin a sample of them.
        QCOMPARE(GraphFields(GraphOptions), GraphFields(TGraphOptions()));
        // The documented defaults themselves.
        QCOMPARE(GraphOptions.PanelColor, -2147483633);
        QCOMPARE(GraphOptions.LineColor[2], 16711935);
        QCOMPARE(GraphOptions.PointVisible[5], true);
        QCOMPARE(GraphOptions.PointStyle[4], 7);
        QCOMPARE(GraphOptions.PointSize[0], 3);
        QCOMPARE(PreferenceFields(Preferences),
                 (QStringList{"MS Sans Serif", "0", "1", "1", "0", "1"}));
        QVERIFY(MruList.isEmpty());
        QCOMPARE(TempDir, QDir::tempPath() + QDir::separator());
        // These two are set by the PrepareProject call in init, which found no file either.
        QCOMPARE(IdStep, 1);
        QCOMPARE(ProjectNet.Options.PropValues[opt::FlowUnits], QString("LPS"));
    }

    void settingsRoundTrip() {
        GraphOptions.View3D = true;
        GraphOptions.Percent3D = 40;
        GraphOptions.PanelColor = -2147483643;
        GraphOptions.LegendFramed = false;
        GraphOptions.AxisGridStyle = {0, 1};
        GraphOptions.LineColor[3] = 0x123456;
        GraphOptions.PointVisible = {true, false, true, false, true, false};
        GraphOptions.PointSize[5] = 9;
        GraphOptions.TitleFontName = "DejaVu Sans";
        GraphOptions.AxisFontBold = true;
        GraphOptions.LabelsBackColor = 0;
        Preferences.BoldFonts = true;
        Preferences.Blinking = false;
        Preferences.AutoBackup = true;
        Preferences.ConfirmDelete = false;
        MruList = QStringList{FilePath("a.net"), FilePath("b c.inp")};
        // The folder must exist before the read: a stored TempDir that is missing on disk is
        // replaced by the system's temporary folder, and the comparison would fail.
        QVERIFY(QDir(Folder->path()).mkpath("scratch"));
        TempDir = FilePath("scratch") + "/";
        TWindowLayout layout = DesignedLayout();
        layout.MainState = 0;
        layout.MainBounds = {-5, 7, 1024, 700};
        layout.PropEditorBounds = {30, 40, 260, 310};
        layout.PropEditorHeaderSplit = 55;
        // Expected values are copied before the reset below wipes the globals.
        const QStringList graph = GraphFields(GraphOptions);
        TPreferences prefs = Preferences;
        const QStringList mru = MruList;
        const QString temp = TempDir;
        QVERIFY(WriteSettings(layout));

        // Without this reset the read could do nothing at all and the comparisons would still
        // pass.
        ResetSettings();
        TWindowLayout back = DesignedLayout();
        // ReadSettings makes the stored DataDir the current directory, so the old one is put back
        // before a failing check can leave the function.
        const QString current = QDir::currentPath();
        ReadSettings(back);
        QDir::setCurrent(current);
        QCOMPARE(GraphFields(GraphOptions), graph);
        // The font name is read from a file but never written by WriteSettings, so it comes back
        // as the default.
        prefs.FontName = "MS Sans Serif";
        QCOMPARE(PreferenceFields(Preferences), PreferenceFields(prefs));
        QCOMPARE(MruList, mru);
        QCOMPARE(TempDir, temp);
        QCOMPARE(back.MainState, 0);
        QCOMPARE(back.MainBounds.Left, -5);
        QCOMPARE(back.MainBounds.Height, 700);
        QCOMPARE(back.PropEditorBounds.Top, 40);
        QCOMPARE(back.PropEditorHeaderSplit, 55);
    }

    void writtenFileHasTheKeysInTheirFormats() {
        GraphOptions.LegendVisible = true;
        // Set to something other than the default to show that it stays out of the file: the exact
        // list for [Preferences] below has no FontName key.
        Preferences.FontName = "Tahoma";
        MruList = QStringList{"/x/newest.net"};
        TWindowLayout layout = DesignedLayout();
        // A minimized window is saved as State=0, as the [MainForm] check below expects, so the
        // next start does not open it minimized.
        layout.MainState = 1;  // minimized
        QVERIFY(WriteSettings(layout));
        const QStringList lines = ReadLines(SettingsFileName());

        const QStringList graph = SectionLines(lines, "Graph");
        for (const char* line : {"View3D=0", "Percent3D=25", "PanelColor=-2147483633", "BackColor=16777215",
                                 "LegendVisible=1", "LegendFramed=1", "X-AxisGrid=2", "Y-AxisGrid=2",
                                 "LineColor0=255", "LineColor2=16711935", "PointVisible5=1", "PointStyle4=7",
                                 "TitleFontName=Arial", "TitleFontBold=1", "LabelsBackColor=65535"})
            QVERIFY2(graph.contains(line), line);
        // Eleven single keys, seven for each series and thirteen more; with six series that is 11
        // + 42 + 13 = 66. A key added to or dropped from [Graph] breaks this even if it is not in
        // the list above.
        QCOMPARE(graph.size(), 11 + 7 * GRAPH_SERIES + 13);

        const QStringList prefs = SectionLines(lines, "Preferences");
        QCOMPARE(prefs, (QStringList{"BoldFonts=0", "Blinking=1", "FlyOvers=1", "AutoBackup=0", "ConfirmDelete=1"}));
        // Four entries are written however short the list is; unused ones get an empty value,
        // which also overwrites older names.
        QCOMPARE(SectionLines(lines, "MRU"), (QStringList{"0=/x/newest.net", "1=", "2=", "3="}));
        const QStringList main = SectionLines(lines, "MainForm");
        QCOMPARE(main, (QStringList{"State=0", "Left=10", "Top=20", "Width=800", "Height=600"}));
        QCOMPARE(SectionLines(lines, "Property Editor"),
                 (QStringList{"Left=500", "Top=100", "Width=250", "Height=300", "HeaderSplit=65"}));
        const QStringList dirs = SectionLines(lines, "Directories");
        QCOMPARE(dirs.size(), 2);
        QVERIFY(dirs[0].startsWith("DataDir="));
        QVERIFY(dirs[1].startsWith("TempDir="));
        // Shut-down writes the sections in this order.
        QStringList sections;
        for (const QString& line : lines)
            if (line.startsWith('[')) sections << line;
        QCOMPARE(sections, (QStringList{"[Graph]", "[Directories]", "[Preferences]", "[MRU]",
                                        "[Property Editor]", "[MainForm]"}));
    }

    // Section and key names match whatever their case, and blanks around the equals sign and the
    // value are ignored: "[mainform]" with "width = 640" sets MainBounds.Width. Each bad value
    // falls back on its own without spoiling its neighbours.
    void handWrittenFileWithMissingKeysFallsBackToTheDefaults() {
        QVERIFY(WriteText(SettingsFileName(),
                          "; written by hand\n"
                          "[mainform]\n"
                          "State=1\n"
                          "width = 640\n"
                          "[Graph]\n"
                          "View3D=1\n"
                          "LegendWidth=abc\n"
                          "LineColor1=-1\n"
                          "PointSize3=  9  \n"
                          "TitleFontName=\n"
                          "Percent3D=2.5\n"
                          "[Preferences]\n"
                          "FontName=Tahoma\n"
                          "Blinking=0\n"
                          "FlyOvers=7\n"
                          "[MRU]\n"
                          "0=first.net\n"
                          "2=third.net\n"
                          "[Property Editor]\n"
                          "Left=5000\n"
                          "Top=2000\n"
                          "HeaderSplit=150\n"));
        TWindowLayout layout = DesignedLayout();
        ReadSettings(layout);
        QCOMPARE(layout.MainState, 0);  // minimized reads back as normal
        QCOMPARE(layout.MainBounds.Width, 640);
        QCOMPARE(layout.MainBounds.Left, 10);  // missing: the designed bounds
        QVERIFY(GraphOptions.View3D);
        QCOMPARE(GraphOptions.LegendWidth, 60);  // not a number
        // Negative numbers are valid colours, so -1 must not be mistaken for an error or a missing
        // key.
        QCOMPARE(GraphOptions.LineColor[1], -1);
        QCOMPARE(GraphOptions.PointSize[3], 9);
        // An empty value counts as missing, not as an empty font name.
        QCOMPARE(GraphOptions.TitleFontName, QString("Arial"));
        QCOMPARE(GraphOptions.Percent3D, 25);  // not an integer
        QCOMPARE(GraphOptions.LineColor[0], 255);
        QCOMPARE(Preferences.FontName, QString("Tahoma"));
        QVERIFY(!Preferences.Blinking);
        // The stored 7 reads as true: a flag need not be exactly 1.
        QVERIFY(Preferences.FlyOvers);
        QVERIFY(Preferences.ConfirmDelete);
        // Key 1 is absent; the reader skips the gap and closes up the list instead of stopping at
        // it or keeping an empty entry.
        QCOMPARE(MruList, (QStringList{"first.net", "third.net"}));
        // Off the screen: centred on both axes.
        QCOMPARE(layout.PropEditorBounds.Left, (1920 - 250) / 2);
        QCOMPARE(layout.PropEditorBounds.Top, (1080 - 300) / 2);
        // The stored 150 is out of range, and the default is used rather than the nearest limit.
        QCOMPARE(layout.PropEditorHeaderSplit, 65);
    }

    // Only 0 and 1 lead to a normal window. An unknown number or plain text ends as maximized, the
    // same as a missing key.
    void mainWindowStates_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("read");
        QTest::newRow("normal") << "0" << 0;
        QTest::newRow("minimized") << "1" << 0;
        QTest::newRow("maximized") << "2" << 2;
        QTest::newRow("unknown") << "5" << 2;
        QTest::newRow("not a number") << "max" << 2;
    }
    void mainWindowStates() {
        QFETCH(QString, stored);
        QFETCH(int, read);
        QVERIFY(WriteText(SettingsFileName(), "[MainForm]\nState=" + stored + "\n"));
        TWindowLayout layout = DesignedLayout();
        ReadSettings(layout);
        QCOMPARE(layout.MainState, read);
    }

    void temporaryDirectory_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("used");
        const QString existing = FilePath("tmpdir");
        // A value without a trailing separator gets the platform's own; one that already ends in a
        // slash is kept as it is, so callers can append a file name directly.
        QTest::newRow("existing, separator added") << existing << existing + QDir::separator();
        QTest::newRow("existing with separator") << existing + "/" << existing + "/";
        QTest::newRow("blanks around") << "  " + existing + "  " << existing + QDir::separator();
        // Nothing creates this folder, so the row takes the fallback, as the empty value in the
        // next row does.
        QTest::newRow("missing folder") << FilePath("no such folder") << QDir::tempPath() + QDir::separator();
        QTest::newRow("empty") << "" << QDir::tempPath() + QDir::separator();
    }
    void temporaryDirectory() {
        QFETCH(QString, stored);
        QFETCH(QString, used);
        // The data function only builds the path; the folder is made here. It remains for the
        // later rows, as init deletes just the settings file.
        QVERIFY(QDir(Folder->path()).mkpath("tmpdir"));
        QVERIFY(WriteText(SettingsFileName(), "[Directories]\nTempDir=" + stored + "\n"));
        TWindowLayout layout = DesignedLayout();
        ReadSettings(layout);
        QCOMPARE(TempDir, used);
    }

    void dataDirectoryBecomesCurrentWhenItExists() {
        const QString current = QDir::currentPath();
        QVERIFY(QDir(Folder->path()).mkpath("data"));
        // The first read moves the process into an existing folder. The second names a folder that
        // does not exist and must leave the current directory where the first one put it.
        QVERIFY(WriteText(SettingsFileName(), "[Directories]\nDataDir=" + FilePath("data") + "\n"));
        TWindowLayout layout = DesignedLayout();
        ReadSettings(layout);
        const QString changed = QDir::currentPath();
        QVERIFY(WriteText(SettingsFileName(), "[Directories]\nDataDir=" + FilePath("gone") + "\n"));
        ReadSettings(layout);
        const QString unchanged = QDir::currentPath();
        // The file still says "gone" at this point. Saving replaces that with the current
        // directory, in native separators.
        QVERIFY(WriteSettings(layout));
        const QStringList dirs = SectionLines(ReadLines(SettingsFileName()), "Directories");
        // All results are collected before the working directory is restored, and the comparisons
        // come after it, so a mismatch there cannot leave later tests in the wrong folder.
        QDir::setCurrent(current);
        // Canonical paths are compared because the temporary folder may be reached through a
        // symbolic link, in which case the two spellings differ.
        QCOMPARE(QDir(changed).canonicalPath(), QDir(FilePath("data")).canonicalPath());
        QCOMPARE(unchanged, changed);
        QCOMPARE(dirs.value(0), "DataDir=" + QDir::toNativeSeparators(changed));
    }

    void otherSectionsAndCommentsAreKept() {
        QVERIFY(WriteText(SettingsFileName(),
                          "[ToolBar Main]\nDockPos=3\n; a comment\n\n[graph]\nVIEW3D=1\nCustom=kept\n"));
        TWindowLayout layout = DesignedLayout();
        ReadSettings(layout);
        QVERIFY(GraphOptions.View3D);
        // Saving updates the existing text instead of building a new file: unknown sections,
        // comments and keys stay in place, and new keys come after the ones already there.
        QVERIFY(WriteSettings(layout));
        const QStringList lines = ReadLines(SettingsFileName());
        QCOMPARE(lines.mid(0, 3), (QStringList{"[ToolBar Main]", "DockPos=3", "; a comment"}));
        // Asked for in lower case, since SectionLines is case-sensitive and the file keeps the
        // header as it was first spelt. A second "[Graph]" section would mean the writer had
        // failed to find the old one.
        const QStringList graph = SectionLines(lines, "graph");
        QCOMPARE(graph.value(0), QString("VIEW3D=1"));  // the key keeps its spelling
        QCOMPARE(graph.value(1), QString("Custom=kept"));
        QCOMPARE(lines.count("[graph]"), 1);
        QVERIFY(!lines.contains("[Graph]"));

        TIniFile ini(SettingsFileName());
        QCOMPARE(ini.ReadInteger("TOOLBAR MAIN", "dockpos", 0), 3);
        QVERIFY(ini.HasKey("Graph", "custom"));
        QVERIFY(!ini.HasKey("Graph", "a comment"));
    }

    void latin1FileIsRead() {
        // The byte 0xDF followed by "e" is not valid UTF-8, so the reader has to fall back to
        // Latin-1. The literal is split because "e" is a hexadecimal digit and would otherwise be
        // taken into the escape.
        QVERIFY(WriteBytes(SettingsFileName(), "[MRU]\n0=C:\\Projekte\\Stra\xdf" "e.net\n"));
        TWindowLayout layout = DesignedLayout();
        ReadSettings(layout);
        QCOMPARE(MruList.value(0), QString::fromLatin1("C:\\Projekte\\Stra\xdf" "e.net"));
    }

    void failedSaveLeavesThePreviousFile() {
        QVERIFY(WriteText(SettingsFileName(), "[Preferences]\nBlinking=0\n"));
        TIniFile ini(SettingsFileName());
        // Each line takes at least 46 bytes ("Key0=", 40 characters and a line end), so the 200 of
        // them exceed 9200 bytes, far over the limit set below. WriteString changes only the copy
        // in memory; the final comparison would find the padding if it reached the disk.
        for (int i = 0; i < 200; ++i) ini.WriteString("Padding", QString("Key%1").arg(i), QString(40, 'x'));
        struct rlimit old {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        struct rlimit small = old;
        // Only the soft limit is lowered, so the process may raise it again without special
        // rights.
        small.rlim_cur = 1024;
        // A write past the limit raises SIGXFSZ, which by default ends the process. Ignored, it
        // makes the write fail with an error that Save can report.
        auto previous = signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        QString error;
        const bool saved = ini.Save(&error);
        // Limit and signal handler are restored before any check on the result, as a failing check
        // would return and leave the rest of the suite unable to write larger files.
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, previous);
        QVERIFY(!saved);
        QVERIFY(!error.isEmpty());
        QCOMPARE(ReadLines(SettingsFileName()), (QStringList{"[Preferences]", "Blinking=0"}));
    }

    // --------------------------------------------------------------------
    // Project defaults

    void projectDefaultsFromTheFile() {
        QVERIFY(WriteText(SettingsFileName(),
                          "[Labels]\nIncrement=5\nJunction=J\nPipe=100\nControl=C\n"
                          "[Hydraulics]\nFlow Units=gpm\nHeadloss Formula=D-W\nSpecific Gravity=0.95\n"
                          "Accuracy=0.0001\nIf Unbalanced=Stop\nDefault Pattern=DAY\nStatus Report=Full\n"
                          "[Properties]\nElevation=-3.5\nTankDiam=12\nTankHeight=8\nLength=250\n"
                          "PipeDiam=300\nRoughness=130\nAutoLength=1\n"));
        // Called again because init ran it before this file existed.
        PrepareProject();
        QCOMPARE(IdStep, 5);
        QCOMPARE(IdPrefixes[ocJunction], QString("J"));
        QCOMPARE(IdPrefixes[ocPipe], QString("100"));
        QCOMPARE(IdPrefixes[ocControl], QString("C"));
        QCOMPARE(IdPrefixes[ocTank], QString());
        const QStringList& o = ProjectNet.Options.PropValues;
        QCOMPARE(o[opt::FlowUnits], QString("GPM"));  // as the choice is spelt
        QCOMPARE(o[opt::Headloss], QString("D-W"));
        QCOMPARE(o[opt::SpecGravity], QString("0.95"));
        QCOMPARE(o[opt::Viscosity], QString("1"));  // missing
        QCOMPARE(o[opt::Accuracy], QString("0.0001"));
        QCOMPARE(o[opt::Unbalanced], QString("Stop"));
        QCOMPARE(o[opt::DefPattern], QString("DAY"));
        QCOMPARE(o[opt::StatusReport], QString("Full"));
        QCOMPARE(o[opt::QualStep], QString("0:05"));  // not a hydraulic option
        // The unit system follows from the flow units: GPM switches the project to US units, and
        // the unit texts are updated with it.
        QCOMPARE(UnitBase, ubUS);
        QCOMPARE(LinkVarUnits[3].UnitsText, QString("mft"));
        // One key can feed several classes. Elevation goes to junctions, reservoirs and tanks,
        // PipeDiam to pipes and valves, and TankHeight becomes the tank's maximum level.
        QCOMPARE(DefaultProps[ocJunction].PropValues[slot::JuncElev], QString("-3.5"));
        QCOMPARE(DefaultProps[ocReservoir].PropValues[slot::ResHead], QString("-3.5"));
        QCOMPARE(DefaultProps[ocTank].PropValues[slot::TankElev], QString("-3.5"));
        QCOMPARE(DefaultProps[ocTank].PropValues[slot::TankDiam], QString("12"));
        QCOMPARE(DefaultProps[ocTank].PropValues[slot::TankMaxLvl], QString("8"));
        QCOMPARE(DefaultProps[ocPipe].PropValues[slot::PipeLength], QString("250"));
        QCOMPARE(DefaultProps[ocPipe].PropValues[slot::PipeDiam], QString("300"));
        QCOMPARE(DefaultProps[ocValve].PropValues[slot::ValveDiam], QString("300"));
        QCOMPARE(DefaultProps[ocPipe].PropValues[slot::PipeRough], QString("130"));
        QVERIFY(AutoLength);
        // A new object takes them; new IDs step by the increment.
        QCOMPARE(NewLinkObject(ocPipe)->PropValues[slot::PipeLength], QString("250"));
        // A prefix that is itself a number is added to, so 100 with a step of 5 gives 105 and not
        // 1005. A text prefix gets the number appended, as in J5.
        QCOMPARE(ProjectNet.MakeNextId(ocPipe), QString("105"));
        QCOMPARE(ProjectNet.MakeNextId(ocJunction), QString("J5"));
    }

    // Each entry fails for a different reason: a zero increment, blanks inside an ID, an unknown
    // choice, text for a number, negative values, an empty value. "1,5" is refused even under the
    // decimal-comma locale, and "yes" does not switch AutoLength on.
    void unusableProjectDefaultsKeepTheBuiltInValues() {
        QVERIFY(WriteText(SettingsFileName(),
                          "[Labels]\nIncrement=0\nJunction=J 1\n"
                          "[Hydraulics]\nFlow Units=XYZ\nSpecific Gravity=heavy\nMaximum Trials=-4\n"
                          "Default Pattern=a b\nEmitter Exponent=\n"
                          "[Properties]\nElevation=high\nTankDiam=-5\nLength=1,5\nAutoLength=yes\n"));
        PrepareProject();
        QCOMPARE(IdStep, 1);
        QCOMPARE(IdPrefixes[ocJunction], QString());
        // Goes through the option slots from 0 up to and including StatusReport, so an option
        // added within that range is checked without a change here.
        for (int s = 0; s <= opt::StatusReport; ++s)
            QCOMPARE(ProjectNet.Options.PropValues[s], QString(DefaultOptions[s]));
        // Relies on the object classes from ocJunction to ocValve having consecutive numbers. Only
        // the first PROP_SLOTS values of each class are compared.
        for (int c = ocJunction; c <= ocValve; ++c)
            QCOMPARE(DefaultProps[c].PropValues.mid(0, PROP_SLOTS), BuiltInDefaults(c));
        QVERIFY(!AutoLength);
    }

    void projectDefaultsResetTheMapSettings() {
        // Values unlike the defaults are planted first; otherwise a ReadProjectDefaults that left
        // the map settings alone would pass. No settings file exists here, so what is checked
        // afterwards is built in.
        DisplaySettings.ShowNodeIDs = true;
        NodeClassColors[0] = 7;
        NodeScales[6].Breaks = {1, 2, 3, 4};
        LinkScales[1].Breaks = {9, 9, 9, 9};
        ReadProjectDefaults();
        QVERIFY(!DisplaySettings.ShowNodeIDs);
        QCOMPARE(DisplaySettings.BackgroundIndex, 4);
        QCOMPARE(NodeClassColors[0], 0xFFFFFF);
        // Red sits in the lowest byte of these colour numbers.
        QCOMPARE(NodeClassColors[4], 0x0000FF);  // red
        QCOMPARE(NodeScales[6].Breaks, (std::array<float, 4>{0, 5, 15, 20}));
        QCOMPARE(LinkScales[1].Breaks, (std::array<float, 4>{100, 500, 1000, 5000}));
    }

    void projectDefaultsRoundTrip() {
        // Gives the file an unrelated section, to show below that saving the project defaults does
        // not discard it.
        QVERIFY(WriteText(SettingsFileName(), "[MRU]\n0=kept.net\n"));
        IdStep = 10;
        IdPrefixes[ocValve] = "V";
        IdPrefixes[ocLabel] = "L";
        ProjectNet.Options.PropValues[opt::FlowUnits] = "CMH";
        ProjectNet.Options.PropValues[opt::EmitterExp] = "0.55";
        DefaultProps[ocTank].PropValues[slot::TankMaxLvl] = "33";
        DefaultProps[ocPipe].PropValues[slot::PipeRough] = "0.1";
        AutoLength = true;
        QVERIFY(WriteProjectDefaults());
        const QStringList lines = ReadLines(SettingsFileName());
        // Values not set above are written too, from the built-in defaults, and 101.6 keeps its
        // point. TankHeight is taken from the tank's maximum level, the reverse of what reading
        // does.
        QCOMPARE(SectionLines(lines, "Properties"),
                 (QStringList{"Elevation=0", "TankDiam=50", "TankHeight=33", "Length=1", "PipeDiam=101.6",
                              "Roughness=0.1", "AutoLength=1"}));
        QCOMPARE(SectionLines(lines, "Labels").value(0), QString("Increment=10"));
        QVERIFY(SectionLines(lines, "Labels").contains("Valve=V"));
        QVERIFY(SectionLines(lines, "Hydraulics").contains("Emitter Exponent=0.55"));
        QCOMPARE(SectionLines(lines, "MRU"), QStringList{"0=kept.net"});

        // Rebuilds the globals from the file. Without a stored Increment it would set IdStep back
        // to 1, so the 10 can only come from what was saved.
        PrepareProject();
        QCOMPARE(IdStep, 10);
        QCOMPARE(IdPrefixes[ocValve], QString("V"));
        QCOMPARE(IdPrefixes[ocLabel], QString("L"));
        QCOMPARE(ProjectNet.Options.PropValues[opt::FlowUnits], QString("CMH"));
        QCOMPARE(ProjectNet.Options.PropValues[opt::EmitterExp], QString("0.55"));
        QCOMPARE(DefaultProps[ocTank].PropValues[slot::TankMaxLvl], QString("33"));
        QCOMPARE(DefaultProps[ocPipe].PropValues[slot::PipeRough], QString("0.1"));
        QVERIFY(AutoLength);
    }

    // --------------------------------------------------------------------
    // The "Defaults" dialog's values

    void savedAsDefaultsTheNextNewProjectStartsWithThem() {
        // The dialog's values are texts, numbers and switches included. Hydraulics is indexed by
        // option slot, and entry 0 holds the flow units.
        TProjectDefaults d = CurrentProjectDefaults();
        QCOMPARE(d.Increment, QString("1"));
        QCOMPARE(d.PipeDiameter, QString("101.6"));
        QCOMPARE(d.AutoLength, QString("Off"));
        QCOMPARE(d.Hydraulics[0], QString("LPS"));
        d.Hydraulics[0] = "GPM";
        // The second argument asks for the values to be stored in the settings file as well; the
        // result is true because something changed. PrepareProject below then finds GPM in the
        // file.
        QVERIFY(ApplyProjectDefaults(d, true));
        QVERIFY(ProjectModified);
        QCOMPARE(UnitBase, ubUS);
        PrepareProject();
        QCOMPARE(ProjectNet.Options.PropValues[opt::FlowUnits], QString("GPM"));
    }

    void notSavedTheyStayWithTheProject() {
        TProjectDefaults d = CurrentProjectDefaults();
        d.Hydraulics[0] = "GPM";
        QVERIFY(ApplyProjectDefaults(d, false));
        QCOMPARE(ProjectNet.Options.PropValues[opt::FlowUnits], QString("GPM"));
        // Not even an empty file may appear, so the next PrepareProject returns to LPS.
        QVERIFY(!QFile::exists(SettingsFileName()));
        PrepareProject();
        QCOMPARE(ProjectNet.Options.PropValues[opt::FlowUnits], QString("LPS"));
    }

    void dialogValuesGoToTheirSlots() {
        TProjectDefaults d = CurrentProjectDefaults();
        d.Prefixes[ocJunction] = "N";
        // Labels take no prefix from the dialog, although a label prefix found in the settings
        // file is used.
        d.Prefixes[ocLabel] = "ignored";
        d.NodeElevation = "12";
        d.TankHeight = "9";
        d.PipeDiameter = "200";
        d.AutoLength = "on";
        d.Hydraulics[opt::Trials] = "  ";  // emptied: the built-in default
        d.Hydraulics[opt::Headloss] = "H-W";
        // Changed after the dialog values were taken, so the expected 40 can be neither the
        // project's previous value nor a leftover; a blank entry really selects the built-in
        // default.
        ProjectNet.Options.PropValues[opt::Trials] = "99";
        QVERIFY(ApplyProjectDefaults(d, false));
        QCOMPARE(IdPrefixes[ocJunction], QString("N"));
        QCOMPARE(IdPrefixes[ocLabel], QString());
        QCOMPARE(DefaultProps[ocTank].PropValues[slot::TankElev], QString("12"));
        QCOMPARE(DefaultProps[ocReservoir].PropValues[slot::ResHead], QString("12"));
        QCOMPARE(DefaultProps[ocTank].PropValues[slot::TankMaxLvl], QString("9"));
        QCOMPARE(DefaultProps[ocValve].PropValues[slot::ValveDiam], QString("200"));
        QVERIFY(AutoLength);
        QCOMPARE(ProjectNet.Options.PropValues[opt::Trials], QString("40"));
        QCOMPARE(ProjectNet.Options.PropValues[opt::Headloss], QString("H-W"));
    }

    void unchangedDialogLeavesTheProjectUnchanged() {
        // Cleared explicitly so that the last check sees only what ApplyProjectDefaults does. The
        // false result means that no value differed, and in that case the project must not be
        // marked as modified.
        ProjectModified = false;
        QVERIFY(!ApplyProjectDefaults(CurrentProjectDefaults(), false));
        QVERIFY(!ProjectModified);
    }

    void newIncrementStepsTheIdCounters() {
        auto junction = NewNodeObject(ocJunction);
        ProjectNet.AddObject(ocJunction, "1", std::move(junction));
        // The three counters cover the three rules when the step goes from 1 to 3: with objects
        // present and a counter above the step, 7 + 3 = 10; with an empty list, just 3; with
        // objects present but a counter of 2, not above the step, also 3.
        NextIdNumbers[ocJunction] = 7;
        NextIdNumbers[ocPipe] = 7;  // no pipes
        NextIdNumbers[ocTank] = 2;
        auto tank = NewNodeObject(ocTank);
        ProjectNet.AddObject(ocTank, "T", std::move(tank));
        TProjectDefaults d = CurrentProjectDefaults();
        d.Increment = "3";
        QVERIFY(ApplyProjectDefaults(d, false));
        QCOMPARE(IdStep, 3);
        QCOMPARE(NextIdNumbers[ocJunction], 10);  // grows by the increment
        QCOMPARE(NextIdNumbers[ocPipe], 3);       // empty list: the increment
        QCOMPARE(NextIdNumbers[ocTank], 3);       // not above the increment
        // Rejected text neither clears the step nor rounds it: the 3 accepted just before remains.
        d.Increment = "2.5";                      // not an integer: kept
        ApplyProjectDefaults(d, false);
        QCOMPARE(IdStep, 3);
    }
};

// Creates a QCoreApplication, so the suite runs without a display. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(IniFileTest)
#include "inifile_test.moc"
