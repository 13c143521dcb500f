// The calibration windows driven as a user would: the file registry, the
// report options and the report itself on a hand-built results file.
#include "Dcalib1.h"
#include "Dcalib2.h"
#include "Fcalib.h"
#include "Udialogs.h"
#include "Umapoutput.h"
#include "Uoutput.h"
#include "Xprinter.h"
#include "desktop_test_support.h"
#include "results_file_builder.h"

#include <QAbstractItemView>
#include <QChart>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScatterSeries>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// R1 - P1 - J1 - P2 - J2.
void BuildProject()
{
    NewProject();
    // Adds at the end of the category and returns the new node, found as the last index. The order
    // of the calls below therefore fixes the indexes: J1 is junction 0 and J2 junction 1, which
    // the results files in these tests rely on.
    auto addNode = [](int category, const QString& id) {
        ProjectNet.AddObject(category, id, NewNodeObject(category));
        return ProjectNet.NodeAt(category, ProjectNet.Count(category) - 1);
    };
    TNode* j1 = addNode(ocJunction, "J1");
    TNode* j2 = addNode(ocJunction, "J2");
    TNode* r1 = addNode(ocReservoir, "R1");
    auto addPipe = [](const QString& id, TNode* a, TNode* b) {
        auto link = NewLinkObject(ocPipe);
        link->FromNode = a;
        link->ToNode = b;
        ProjectNet.AddObject(ocPipe, id, std::move(link));
    };
    addPipe("P1", r1, j1);
    addPipe("P2", j1, j2);
}

// Looks at every fourth pixel in both directions and stops at the first dark one. That is enough
// to tell a drawn page from a blank one, though a lone thin line could slip between the samples.
bool HasInk(const QImage& image)
{
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            if (qGray(image.pixel(x, y)) < 128) return true;
    return false;
}

} // namespace

// The tests share one temporary directory, so files written by one are still there for the next;
// each writes the contents it depends on. Everything else, the project, the registry and the
// dialog script, is global state that init() sets up anew.
class TCalibFormsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void init()
    {
        // Assigned in place, so scripted answers or messages left by an earlier test are gone
        // while the registered address stays the same.
        dialogs_ = TScriptedDialogs();
        SetDialogs(&dialogs_);
        BuildProject();
        for (TCalibData& d : CalibNodeFiles) d = TCalibData();
        for (TCalibData& d : CalibLinkFiles) d = TCalibData();
        // Cleared last, so a flag found set later comes from the test itself.
        ProjectModified = false;
    }
    void cleanup()
    {
        DetachResults();
        SetDialogs(nullptr);
    }

    void data_dialog_lists_seven_variables_and_takes_typed_names()
    {
        std::array<QString, 7> names;
        names[5] = "velocity.dat";
        TCalibDataForm form(names);
        form.show();
        form.activateWindow();
        // Keyboard focus exists only in an active window, and the editor lookup below depends on
        // it.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Finds the cell editor through the focus and returns null when the focused widget is not
        // a line edit inside the grid, so it can be polled until the editor opens.
        auto editor = [grid = form.Grid()] {
            auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            return edit && grid->isAncestorOf(edit) ? edit : nullptr;
        };
        QTableWidget* grid = form.Grid();
        QStringList captions;
        for (int r = 0; r < grid->rowCount(); ++r) captions.append(grid->item(r, 0)->text());
        QCOMPARE(captions, (QStringList{"Demand", "Head", "Pressure", "Quality", "Flow", "Velocity",
                                        "Unit Headloss"}));
        QCOMPARE(grid->item(5, 1)->text(), QString("velocity.dat"));
        // Every row is visible.
        QVERIFY(grid->rowViewportPosition(6) + grid->rowHeight(6) <= grid->viewport()->height());

        // The editor is open on show: typing goes into the first name.
        QTRY_VERIFY(editor());
        // The blanks are deliberate: the stored path is expected without them further down.
        QTest::keyClicks(editor(), "  pressure.dat ");
        // A click on another cell opens it too.
        const QRect cell = grid->visualItemRect(grid->item(2, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTRY_VERIFY(editor());
        QCOMPARE(grid->currentRow(), 2);

        // "&Browse" writes the chosen file into the current cell.
        dialogs_.FileAnswers.push_back({dir_.filePath("p.dat")});
        // The click on row 2 made it current, so the answer queued above must land there.
        form.findChild<QPushButton*>("BtnBrowse")->click();
        QCOMPARE(dialogs_.FileTitles.last(), QString("Select a Calibration File"));
        QCOMPARE(grid->item(2, 1)->text(), dir_.filePath("p.dat"));

        // "&Edit" opens the current file without closing the dialog.
        QStringList opened;
        // Replaces the external editor with a list of the names it would have been given.
        form.OpenInEditor = [&opened](const QString& name) { opened.append(name); };
        form.findChild<QPushButton*>("BtnEdit")->click();
        QCOMPARE(opened, QStringList{dir_.filePath("p.dat")});
        QVERIFY(form.isVisible());
        // A name stored on another system opens the file that travelled
        // with the project.
        QVERIFY(WriteBytes(dir_.filePath("moved.dat"), "J1 0 1\n"));
        // Only the last part of this path can be found: moved.dat lies in ProjectDir, so "&Edit"
        // has to open that one.
        grid->item(2, 1)->setText("E:\\Field\\moved.dat");
        form.ProjectDir = dir_.path();
        form.findChild<QPushButton*>("BtnEdit")->click();
        QCOMPARE(opened.last(), dir_.filePath("moved.dat"));
        // Puts the name back, since the checks on the stored names expect p.dat in this row.
        grid->item(2, 1)->setText(dir_.filePath("p.dat"));

        const std::array<QString, 7> out = form.Names();
        QCOMPARE(out[0].trimmed(), QString("pressure.dat"));
        QVERIFY(StoreCalibFileNames(out));
        // The first four rows go to CalibNodeFiles and the last three to CalibLinkFiles, so row 2,
        // Pressure, is node entry 2.
        QCOMPARE(CalibNodeFiles[0].CalibPath, QString("pressure.dat"));
        QCOMPARE(CalibNodeFiles[2].CalibPath, dir_.filePath("p.dat"));
        QVERIFY(ProjectModified);
        ProjectModified = false;
        // Storing the names already registered returns false and leaves the project unmodified.
        QVERIFY(!StoreCalibFileNames(CalibFileNames()));
        QVERIFY(!ProjectModified);
    }

    void ok_in_the_data_dialog_scans_every_file_again()
    {
        const QString file = dir_.filePath("pressure.dat");
        QVERIFY(WriteBytes(file, "J1 0 51\nJ2 1 40\n"));
        // A stale list: J1 is switched off and J2 is absent. After OK both must be there and
        // switched on, which shows the file was read again.
        CalibNodeFiles[2] = {file, {"J1=0"}};
        // The scripted dialog returns 1, the code for OK, without touching the names.
        dialogs_.DialogActions.push_back([](QObject*) { return 1; });
        QVERIFY(EditCalibrationData(QString(), nullptr));
        QCOMPARE(dialogs_.DialogNames.last(), QString("calib-data"));
        QCOMPARE(CalibNodeFiles[2].CalibSites, (QStringList{"J1=1", "J2=1"}));
        // The names did not change, so a new scan alone does not mark the project as modified.
        QVERIFY(!ProjectModified);
    }

    void options_offer_only_variables_whose_file_exists()
    {
        const QString pressure = dir_.filePath("pressure.dat");
        const QString flow = dir_.filePath("flow.dat");
        QVERIFY(WriteBytes(pressure, "J1 0 51\nJ2 1 40\n"));
        QVERIFY(WriteBytes(flow, "P1 0 5\n"));
        // Registered but never written to disk, so Demand must be absent from the list.
        CalibNodeFiles[0].CalibPath = dir_.filePath("gone.dat");
        CalibNodeFiles[2] = {pressure, {"J1=1", "J2=1"}};
        CalibLinkFiles[0] = {flow, {"P1=1"}};
        // Braces are needed: with parentheses this would declare a function.
        TCalibOptionsForm form{QString()};
        QComboBox* variables = form.VariablesList();
        QCOMPARE(variables->count(), 2);
        QCOMPARE(variables->itemText(0), QString("Pressure"));
        QCOMPARE(variables->itemText(1), QString("Flow"));
        QCOMPARE(form.LocationsGroup()->title(), QString("Measured at Nodes:"));
        QCOMPARE(form.LocationsList()->count(), 2);

        form.LocationsList()->item(1)->setCheckState(Qt::Unchecked);
        int family = 0, row = 0;
        form.GetCalibChoice(family, row);
        // Pressure gives family 1 and row 6, Flow family 2 and also row 6, so the row means
        // something only together with its family.
        QCOMPARE(family, 1);
        QCOMPARE(row, 6);
        // Reading the choice also writes the check marks back to the registry: J2, unchecked
        // above, becomes "J2=0".
        QCOMPARE(CalibNodeFiles[2].CalibSites, (QStringList{"J1=1", "J2=0"}));

        variables->setCurrentIndex(1);
        QCOMPARE(form.LocationsGroup()->title(), QString("Measured in Links:"));
        form.GetCalibChoice(family, row);
        QCOMPARE(family, 2);
        QCOMPARE(row, 6);
    }

    void nothing_registered_opens_no_report()
    {
        QVERIFY(NewCalibReport(QString(), nullptr) == nullptr);
        QCOMPARE(dialogs_.LastText(), QString("No calibration data has been registered for this project."));
        QCOMPARE(dialogs_.Messages.back().Kind, TMsgKind::Information);
    }

    void report_of_a_run_then_rebuilt_after_the_next()
    {
        // Pressures 50 + p at J1 and 40 + p at J2 (node field 2), hourly.
        TResultsFileContents contents;
        // These counts must agree with BuildProject: two junctions and a reservoir, two pipes.
        // Three hourly periods cover 0, 1 and 2 h.
        contents.Nodes = 3;
        contents.Storage = 1;
        contents.Links = 2;
        contents.Duration = 7200;
        contents.Periods = 3;
        contents.Value = [](int p, int f, int i) {
            return f == 2 ? (i == 0 ? 50.0f : 40.0f) + p : 0.0f;
        };
        Attach(contents, "run1.out");
        const QString pressure = dir_.filePath("pressure.dat");
        // J1: 51 against 50; J2: 40 against 41 at 1 h, 44 against 41.5 at 1:30.
        QVERIFY(WriteBytes(pressure, "J1 0 51\nJ2 1 40\n1:30 44\n"));
        CalibNodeFiles[2].CalibPath = pressure;
        // The path was set by hand, so the locations have to be scanned before the report can find
        // any selected.
        ScanAllCalibLocations(QString());

        // Accepts the options dialog that NewCalibReport opens first.
        dialogs_.DialogActions.push_back([](QObject*) { return 1; });
        std::unique_ptr<TCalibReportForm> report(NewCalibReport(QString(), nullptr));
        QVERIFY(report);
        QCOMPARE(report->windowTitle(), QString("Calibration Report - Pressure"));
        const QStringList lines = report->Memo()->toPlainText().split('\n');
        // The heading takes five lines. J2 has errors of 1 and 2.5: their mean is 1.75 and the
        // root of (1 + 6.25) / 2 is 1.904.
        QCOMPARE(lines.mid(5, 2), (QStringList{"  J1              1    51.00    50.00   1.000   1.000",
                                               "  J2              2    42.00    41.25   1.750   1.904"}));
        QCOMPARE(report->Pages()->currentIndex(), 0);
        // On the report page the copy format is fixed to text; on the means page, checked later,
        // it is not.
        QVERIFY(report->CopyFixedToText());

        // The correlation plot: two cross series and the agreement line,
        // which stays out of the legend.
        QChart* chart = report->CorrelationChart();
        QCOMPARE(chart->title(), QString("Correlation Plot for Pressure"));
        const QList<QAbstractSeries*> series = chart->series();
        QCOMPARE(series.size(), 3);
        QCOMPARE(static_cast<QScatterSeries*>(series[1])->count(), 2);
        QVERIFY(!chart->legend()->markers(series[2]).front()->isVisible());
        QCOMPARE(report->MeansChart()->title(), QString("Comparison of Mean Values for Pressure"));

        // Many locations share the 15 colours: one series a colour, named by
        // its locations; the copy still lists every location's points.
        {
            QByteArray many = "J1 0 51\n";
            // Forty locations in all. The X names are not in the project, so they get no computed
            // values.
            for (int k = 0; k < 39; ++k) many += "X" + QByteArray::number(k) + " 0 1\n";
            QVERIFY(WriteBytes(pressure, many));
            ScanAllCalibLocations(QString());
            report->UpdateCalibReport();
            const QList<QAbstractSeries*> shared = report->CorrelationChart()->series();
            // Fifteen colours plus the agreement line. J1 is location 0 and shares its colour with
            // locations 15 and 30, which are X14 and X29.
            QCOMPARE(shared.size(), 16);
            QCOMPARE(shared[0]->name(), QString("J1, X14, X29"));
            QCOMPARE(shared[1]->name(), QString("X0, X15, X30"));
            // Only J1 contributes a point to the shared series.
            QCOMPARE(static_cast<QScatterSeries*>(shared[0])->count(), 1);
            QCOMPARE(report->Figures().Series.size(), std::size_t(40));
            QVERIFY(!report->CorrelationChart()->legend()->isVisible());
            // Restores the two-location file, which the copy and the second run below depend on.
            QVERIFY(WriteBytes(pressure, "J1 0 51\nJ2 1 40\n1:30 44\n"));
            ScanAllCalibLocations(QString());
            report->UpdateCalibReport();
            QCOMPARE(report->CorrelationChart()->series().size(), 3);
            QVERIFY(report->CorrelationChart()->legend()->isVisible());
        }

        // Copy of the means page as text.
        ProjectNet.Options.Title = "Test town";
        report->Pages()->setCurrentIndex(2);
        QVERIFY(!report->CopyFixedToText());
        report->CopyTo({TCopyDestination::Clipboard, TCopyFormat::Text, QString()});
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QString("Test town\nComparison of Mean Values for Pressure\n"
                         "Location\tComputed\tObserved\nJ1\t50\t51\nJ2\t41.25\t42\n"));

        // A print of the chart page is one page with the chart on it.
        report->resize(500, 360);
        report->show();
        QVERIFY(QTest::qWaitForWindowExposed(report.get()));
        TPrintControl printer;
        report->Print(printer, dPages);
        QCOMPARE(printer.PageCount(), 1);
        QVERIFY(HasInk(printer.PageImage(0)));

        // The next run computes 10 more everywhere: the report follows.
        contents.Value = [](int p, int f, int i) {
            return f == 2 ? (i == 0 ? 60.0f : 50.0f) + p : 0.0f;
        };
        // The first run is released before the second is attached. The report is not called
        // directly: RefreshResultsViews has to reach it.
        DetachResults();
        Attach(contents, "run2.out");
        RefreshResultsViews();
        // J1 is now computed as 60 against the measured 51, hence errors of 9.
        QCOMPARE(report->Memo()->toPlainText().split('\n')[5],
                 QString("  J1              1    51.00    60.00   9.000   9.000"));
    }

private:
    // Takes a file through the steps that follow a run: write, verdict, flags, attach. A failing
    // QVERIFY records the failure but returns only from this helper, so the calling test carries
    // on.
    void Attach(const TResultsFileContents& contents, const char* name)
    {
        const QString file = dir_.filePath(name);
        QVERIFY(WriteResultsFileTo(file, contents));
        const TRunStatus verdict = CheckResultsFile(file);
        QVERIFY(verdict == lrSuccess || verdict == lrWarning);
        ResultsAvailable = true;
        LastRunState = verdict;
        QVERIFY(AttachResults());
    }

    QTemporaryDir dir_;
    TScriptedDialogs dialogs_;
};

// Creates a QApplication, which the widgets and the clipboard need.
QTEST_MAIN(TCalibFormsTest)
#include "calibforms_test.moc"
