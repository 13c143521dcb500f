// The map's export and option commands in the main window: the Overview Map
// command and its check, Export Map, Dimensions, Options from the menu, the
// tool bar and the map menu, Print Preview and Copy of the map window, and
// the scripted windows and --export-map of the command line.
#include "dxf_test_parser.h"
#include "main_test_support.h"

#include "Dcopy.h"
#include "Dmap.h"
#include "Dmapdim.h"
#include "Dmapexp.h"
#include "Fmap.h"
#include "Fovmap.h"
#include "Ucmdline.h"
#include "Uglobals.h"
#include "Umapcanvas.h"
#include "Uscreenshot.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QtTest>

// Each test starts from its own TMainFixture, whose Script plays the user: functions in
// DialogActions operate a dialog and return its result, and FileAnswers supplies file names. Both
// are queued before the command that uses them.
class MapCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void overviewCommandShowsHidesAndFollowsClosing()
    {
        TMainFixture f;
        TMainForm& form = f.Start(f.CopyExample("town.inp"));
        TOVMapForm* overview = OverviewMap();
        QVERIFY(overview);
        // The overview draws nothing of its own choosing: it has to be tied to the very canvas of
        // the main map, not to a second one.
        QCOMPARE(overview->Canvas(), form.MapForm()->Canvas());
        QVERIFY(overview->isHidden());
        QVERIFY(form.Execute(TCommand::OverviewMap));
        QVERIFY(overview->isVisible());
        form.UpdateCommands();
        QVERIFY(form.Action(TCommand::OverviewMap)->isChecked());
        overview->close();
        QVERIFY(overview->isHidden());
        // No UpdateCommands runs between close() and this check, so closing the window has to
        // clear the check mark itself.
        QVERIFY(!form.Action(TCommand::OverviewMap)->isChecked());
        // A new project hides it again.
        QVERIFY(form.Execute(TCommand::OverviewMap));
        form.NewProject(false);
        QVERIFY(overview->isHidden());
        QVERIFY(!form.Action(TCommand::OverviewMap)->isChecked());
    }

    void exportDimensionsAndOptionsRunTheirDialogs()
    {
        TMainFixture f;
        TMainForm& form = f.Start(f.CopyExample("town.inp"));
        const QString dxf = f.Path("town.dxf");
        // The cast is unchecked, so queued actions must stand in the order in which their dialogs
        // open. Returning 1 accepts the dialog without a click on OK.
        f.Script.DialogActions.push_back([](QObject* d) {
            static_cast<TMapExportForm*>(d)->SetKind(mxDxf);
            return 1;
        });
        f.Script.FileAnswers.push_back(f.Answer(dxf));
        QVERIFY(form.Execute(TCommand::ExportMap));
        QFile file(dxf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Parsing the written file tests the export itself, not just that a file appeared. No
        // junction style was picked, and circles are expected; the squares style is tested as
        // SOLID in scriptedWindowsAndExport.
        const TDxfFile parsed = ParseDxf(file.readAll().toStdString());
        QVERIFY2(parsed.Error.empty(), parsed.Error.c_str());
        QVERIFY(!parsed.OnLayer("Junctions", "CIRCLE").empty());

        // Cleared so that the check after the dialog shows that the new dimensions set the flag,
        // not an earlier step.
        ProjectModified = false;
        // Here the form's own OK handler runs and its result is passed on, so the dialog decides
        // whether the four values are accepted. Edit(2) holds the right edge, which is read back
        // as MapExtent.MaxX.
        f.Script.DialogActions.push_back([](QObject* d) {
            auto* dims = static_cast<TMapDimensionsForm*>(d);
            dims->Edit(0)->setText("0");
            dims->Edit(1)->setText("0");
            dims->Edit(2)->setText("8000");
            dims->Edit(3)->setText("6000");
            dims->BtnOKClick();
            return dims->result();
        });
        QVERIFY(form.Execute(TCommand::Dimensions));
        QCOMPARE(double(MapExtent.MaxX), 8000.0);
        QVERIFY(ProjectModified);

        // "&Options..." of the View menu, the tool bar's "Options" over the
        // map and the map menu's "Options" all open Map Options.
        for (int way = 0; way < 3; ++way) {
            // The box is set to true, false and true on passes 0, 1 and 2, so passes 1 and 2 must
            // each undo what the pass before left. The pass number is captured by value because
            // the script keeps the function until the dialog opens.
            f.Script.DialogActions.push_back([way](QObject* d) {
                static_cast<TMapOptionsForm*>(d)->findChild<QCheckBox*>("ShowNodeIDs")->setChecked(way % 2 == 0);
                return 1;
            });
            // Taken before the command, so that the comparison below catches a route that opens no
            // dialog or opens two.
            const int dialogs = f.Script.DialogNames.size();
            if (way == 0) {
                QVERIFY(form.Execute(TCommand::MapOptions));
            } else if (way == 1) {
                // The tool bar command depends on the active window, so the map is activated and
                // the commands refreshed before it runs.
                form.MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(form.MapForm()->parentWidget()));
                form.UpdateCommands();
                QVERIFY(form.Execute(TCommand::ToolOptions));
            } else {
                QMenu* menu = form.MapForm()->Canvas()->ShowMapMenu(QPoint(10, 10));
                for (QAction* action : menu->actions())
                    if (action->text() == "Options") action->trigger();
                menu->hide();
            }
            QCOMPARE(f.Script.DialogNames.size(), dialogs + 1);
            QCOMPARE(f.Script.DialogNames.last(), QString("Map Options"));
            QCOMPARE(DisplaySettings.ShowNodeIDs, way % 2 == 0);
        }
    }

    void mapWindowPrintsAndCopies()
    {
        TMainFixture f;
        TMainForm& form = f.Start(f.CopyExample("town.inp"));
        TMapForm* map = form.MapForm();
        // Nothing is printed here; the cast only shows that the map form implements the printing
        // interface.
        QVERIFY(dynamic_cast<TPrintable*>(map));
        form.MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(map->parentWidget()));
        form.UpdateCommands();
        const QString out = f.Path("nodes.txt");
        // Choosing File makes the command ask for a name, which is why a file answer is queued
        // along with the dialog action.
        f.Script.DialogActions.push_back([](QObject* d) {
            static_cast<TCopyToForm*>(d)->SetChoice(TCopyDestination::File, TCopyFormat::Text);
            return 1;
        });
        f.Script.FileAnswers.push_back(f.Answer(out));
        QVERIFY(form.Execute(TCommand::CopyTo));
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Skipping empty parts drops the piece after the last newline, so the line count is the
        // heading plus one line for each node.
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.first(), QString("Node \tX \tY \t"));
        // Every junction, reservoir and tank of the town, each with its place.
        QCOMPARE(lines.size(), 1 + ProjectNet.Count(ocJunction) + ProjectNet.Count(ocReservoir) +
                                   ProjectNet.Count(ocTank));
        QVERIFY(lines[1].startsWith("J1\t500\t"));
    }

    void scriptedWindowsAndExport()
    {
        TMainFixture f;
        const QString town = f.CopyExample("town.inp");
        struct Case { QStringList args; } cases[] = {
            {{"--window", "overview"}},
            {{"--window", "map-options", "--page", "6"}},
            {{"--window", "map-dimensions"}},
            {{"--window", "map-export", "--export-map", f.Path("town.dxf"), "--junctions", "squares"}},
            {{"--export-map", f.Path("town.svg")}},
            {{"--export-map", f.Path("town.map")}},
        };
        for (const Case& c : cases) {
            const QString png = f.Path("shot.png");
            // Removed before each run, so that an image left by the previous case cannot pass for
            // this one.
            QFile::remove(png);
            QStringList args = {"--screenshot", png};
            args << c.args << town;
            const TCommandLine line = ParseCommandLine(args);
            QVERIFY2(line.Error.isEmpty(), qPrintable(line.Error));
            QCOMPARE(RunScreenshot(line), 0);
            QVERIFY(!QImage(png).isNull());
            // Installs the fixture's script again after each run, so the next case starts with the
            // same dialogs.
            SetDialogs(&f.Script);
        }
        QFile dxf(f.Path("town.dxf"));
        QVERIFY(dxf.open(QIODevice::ReadOnly));
        const TDxfFile parsed = ParseDxf(dxf.readAll().toStdString());
        QVERIFY(parsed.Error.empty());
        QVERIFY(!parsed.OnLayer("Junctions", "SOLID").empty());
        QVERIFY(QFile::exists(f.Path("town.svg")));
        QVERIFY(QFile::exists(f.Path("town.map")));
        // These lines are only parsed, so the files they name need not exist. Page 7 lies just
        // past the limit, while page 6 is accepted in the cases above.
        struct Bad { QStringList args; const char* error; } bad[] = {
            {{"--screenshot", "a.png", "--export-map", "a.txt", "f.inp"}, "the map export must be a .map, .svg or .dxf file (\"a.txt\")"},
            {{"--screenshot", "a.png", "--export-map", "a.dxf", "--junctions", "round", "f.inp"}, "bad junction style \"round\" (open, filled or squares)"},
            {{"--screenshot", "a.png", "--window", "map-options", "--page", "7", "f.inp"}, "bad page \"7\" (0 to 6)"},
            {{"--export-map", "a.dxf", "f.inp"}, "--export-map goes with --screenshot"},
        };
        for (const Bad& b : bad) QCOMPARE(ParseCommandLine(b.args).Error, QString(b.error));
    }
};

QTEST_MAIN(MapCommandsTest)
#include "map_commands_test.moc"
