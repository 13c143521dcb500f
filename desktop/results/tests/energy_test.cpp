// The energy report on a hand-written results file of three pumps: the
// table's texts, the totals, the chart's bars, the units heading, copy and
// print, and the one window.
#include "Fenergy.h"
#include "Udialogs.h"
#include "Umapoutput.h"
#include "Uoutput.h"
#include "Xprinter.h"
#include "desktop_test_support.h"
#include "results_file_builder.h"

#include <QBarSeries>
#include <QChart>
#include <QBarSet>
#include <QButtonGroup>
#include <QAbstractButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// R1, J1, J2; pipe P1 J1-J2; pumps PU1..PU3 from R1 to J1.
void BuildStation()
{
    // A new project drops what the previous test left behind, such as a deleted pump or a cleared
    // result slot, so each call starts from the same seven objects.
    NewProject();
    ProjectNet.Options.Title = "Pump Station";
    // The object just added is the last of its category, so Count - 1 finds it again. The links
    // below need these pointers for their end nodes.
    auto node = [](int category, const QString& id) {
        ProjectNet.AddObject(category, id, NewNodeObject(category));
        return ProjectNet.NodeAt(category, ProjectNet.Count(category) - 1);
    };
    TNode* j1 = node(ocJunction, "J1");
    TNode* j2 = node(ocJunction, "J2");
    TNode* r1 = node(ocReservoir, "R1");
    auto link = [](int category, const QString& id, TNode* a, TNode* b) {
        auto l = NewLinkObject(category);
        l->FromNode = a;
        l->ToNode = b;
        ProjectNet.AddObject(category, id, std::move(l));
    };
    link(ocPipe, "P1", j1, j2);
    // The pumps are added in the order of the rows of Figures, so pump index 0 is PU1 in the
    // project, in the table and in the results file.
    for (const char* id : {"PU1", "PU2", "PU3"}) link(ocPump, id, r1, j1);
}

// Utilisation, efficiency, kWh per volume, average and peak power and cost
// per day of each pump; PU2 never ran.
const float Figures[3][6] = {
    {50.0f, 75.0f, 300.0f, 20.0f, 30.0f, 10.50f},
    {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {25.0f, 60.0f, 250.0f, 10.0f, 12.0f, 4.25f},
};

// The counts must agree with BuildStation: two junctions and a reservoir make 3 nodes, of which 1
// is storage, and one pipe and three pumps make 4 links. A test that removes pumps before writing
// the file has to lower Links and Pumps together.
TResultsFileContents StationResults()
{
    TResultsFileContents s;
    s.Nodes = 3;
    s.Storage = 1;
    s.Links = 4;
    s.Pumps = 3;
    s.Periods = 1;
    // The builder asks for one number at a time: pump is the row of Figures and k the column, so
    // (2, 5) gives PU3's cost per day, 4.25.
    s.Energy = [](int pump, int k) { return Figures[pump][k]; };
    s.DemandCharge = 12.5f;
    return s;
}

}  // namespace

// Each test gets a fresh station from init, writes its own results with Attach and then looks at
// the report or the form. The project, UnitBase and the attached results are global, so whatever a
// test changes there has to be put back by init.
class EnergyTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    TScriptedDialogs dialogs_;

    // Takes the route of a finished run without running one: the file is written, checked,
    // attached to the current project and then announced through ResultsAvailable. The project
    // must therefore be built before this is called.
    void Attach(TResultsFileContents contents)
    {
        const QString file = dir_.filePath("station.out");
        QVERIFY(WriteResultsFileTo(file, contents));
        QCOMPARE(int(CheckResultsFile(file)), int(lrSuccess));
        QVERIFY(AttachResults());
        ResultsAvailable = true;
    }

private slots:
    void initTestCase()
    {
        // With a decimal comma in the locale, the expected texts such as "50.00" also prove that
        // the report writes a point whatever the user's locale is.
        UseDecimalCommaLocale();
        SetDialogs(&dialogs_);
    }
    void cleanupTestCase()
    {
        // The results file lies in dir_, which is removed when the test object goes, so the file
        // is let go first.
        DetachResults();
        SetDialogs(nullptr);
    }
    void init()
    {
        // The old results are detached before the project they belong to is replaced, and before
        // Attach writes station.out again under the same name.
        DetachResults();
        BuildStation();
        // Two tests leave UnitBase at ubSI, while the others expect headings such as "/Mgal".
        UnitBase = ubUS;
        dialogs_.Messages.clear();
    }

    void tableRowsAndTotals()
    {
        Attach(StationResults());
        const TEnergyReport report = BuildEnergyReport();
        // Three pump rows, then Total Cost and Demand Charge. Column 0 holds the name, so column c
        // of a pump's row shows Figures[pump][c - 1].
        QCOMPARE(int(report.Rows.size()), 5);
        QCOMPARE(report.Rows[0][0], QString("PU1"));
        QCOMPARE(report.Rows[0][1], QString("50.00"));
        QCOMPARE(report.Rows[0][6], QString("10.50"));
        QCOMPARE(report.Rows[1][6], QString("0.00"));
        QCOMPARE(report.Rows[2][3], QString("250.00"));
        QCOMPARE(report.Rows[3][0], QString("Total Cost"));
        QCOMPARE(report.Rows[3][6], QString("14.75"));  // 10.50 + 0.00 + 4.25
        QCOMPARE(report.Rows[3][1], QString());
        QCOMPARE(report.Rows[4][0], QString("Demand Charge"));
        // The demand charge has its own row and is not part of the total above it: 14.75 is the
        // pumps' cost alone.
        QCOMPARE(report.Rows[4][6], QString("12.50"));
    }

    void chartHasBarsOnlyForPumpsThatRan()
    {
        Attach(StationResults());
        TEnergyForm form;
        form.UpdateEnergyReport();
        // Item 0 is utilisation and item 5 the cost, the same order as the columns of Figures. PU2
        // is all zeros and gets no bar, so bar 1 is PU3: for item 5 its value is 4.25.
        for (int item = 0; item < 6; ++item) {
            form.ChooseChartItem(item);
            QCOMPARE(int(form.Bars().size()), 2);
            QCOMPARE(form.Bars()[0].Label, QString("PU1"));
            QCOMPARE(form.Bars()[1].Label, QString("PU3"));
            QCOMPARE(form.Bars()[1].Value, double(Figures[2][item]));
            QCOMPARE(form.Series()->count(), 1);
            QCOMPARE(form.Series()->barSets()[0]->count(), 2);
            QCOMPARE(form.Series()->barSets()[0]->color(), QColor(Qt::red));
        }
        // The loop ended on item 5, so the cost is still the chosen item.
        QCOMPARE(form.Chart()->title(), QString("Cost/day"));
        // The right button opens the chart's options.
        dialogs_.DialogNames.clear();
        form.EditChart();
        QCOMPARE(dialogs_.DialogNames, QStringList({"graph-options"}));
    }

    void pumpWithoutResultsShowsNotAvailable()
    {
        Attach(StationResults());
        // A slot of -1 marks a pump that has no results in the file. Its row stays in the table,
        // and the total is still the sum of the other two, 10.50 + 4.25.
        ProjectNet.LinkAt(ocPump, 1)->ResultSlot = -1;
        const TEnergyReport report = BuildEnergyReport();
        for (int c = 1; c < 7; ++c) QCOMPARE(report.Rows[1][c], QString("#N/A"));
        QCOMPARE(report.Rows[3][6], QString("14.75"));
    }

    void demandChargeSurvivesDeletingTheLastPump()
    {
        Attach(StationResults());
        // PU3 leaves the project but not the file, which still holds three energy records with the
        // demand charge behind them. The total falls to 10.50 + 0.00, while the charge must still
        // be read as 12.50.
        ProjectNet.DeleteObjectAt(ocPump, 2);
        const TEnergyReport report = BuildEnergyReport();
        QCOMPARE(int(report.Rows.size()), 4);
        QCOMPARE(report.Rows[2][0], QString("Total Cost"));
        QCOMPARE(report.Rows[2][6], QString("10.50"));
        QCOMPARE(report.Rows[3][6], QString("12.50"));
    }

    void largeCostIsScientific()
    {
        TResultsFileContents s = StationResults();
        // Only PU1's cost is made large. The checks below want an exponent in that one cell, while
        // the peak power in the same row keeps its two decimals.
        s.Energy = [](int pump, int k) { return k == 5 && pump == 0 ? 12345678.9f : Figures[pump][k]; };
        Attach(s);
        const TEnergyReport report = BuildEnergyReport();
        QVERIFY2(report.Rows[0][6].contains('e'), qPrintable(report.Rows[0][6]));
        QVERIFY(report.Rows[0][6].startsWith("1.23456"));
        QCOMPARE(report.Rows[0][5], QString("30.00"));
    }

    void unitsHeadingFollowsEachRebuild()
    {
        Attach(StationResults());
        UnitBase = ubSI;
        TEnergyForm form;
        form.UpdateEnergyReport();
        QCOMPARE(form.Report().HeadBottom[3], QString("/m3"));
        // Button 2 belongs to table column 3, because the chart's items leave out the name column.
        // The button joins the two heading lines directly, the grid puts a line break between
        // them.
        QCOMPARE(form.ChartItems()->button(2)->text(), QString("Kw-hr/m3"));
        QCOMPARE(form.Grid()->horizontalHeaderItem(3)->text(), QString("Kw-hr\n/m3"));
        UnitBase = ubUS;
        form.UpdateEnergyReport();
        QCOMPARE(form.Report().HeadBottom[3], QString("/Mgal"));
        QCOMPARE(form.ChartItems()->button(2)->text(), QString("Kw-hr/Mgal"));
        form.ChooseChartItem(2);
        QCOMPARE(form.Chart()->title(), QString("Kw-hr/Mgal"));
        // Every run rebuilds the open report.
        UnitBase = ubSI;
        // The form is not called here: the refresh has to find the open report by itself and
        // rebuild it with the new units.
        RefreshResultsViews();
        QCOMPARE(form.Report().HeadBottom[3], QString("/m3"));
    }

    void copyIsTheTableOnEitherPage()
    {
        Attach(StationResults());
        TEnergyForm form;
        form.UpdateEnergyReport();
        // Each cell is padded to 16 characters and the cells are joined by tabs, so empty cells of
        // the total rows become 16 blanks. The list is taken by value because the padding changes
        // it.
        auto line = [](QStringList cells) {
            for (QString& c : cells) c = c.leftJustified(16, ' ');
            return cells.join('\t') + "\n";
        };
        const QString expected =
            "Pump Station\nEnergy Report\n \n" +
            line({" ", "Percent", "Average", "Kw-hr", "Average", "Peak", "Cost"}) +
            line({" Pump", "Utilization", "Efficiency", "/Mgal", "Kwatts", "Kwatts", "/day"}) +
            line({"PU1", "50.00", "75.00", "300.00", "20.00", "30.00", "10.50"}) +
            line({"PU2", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00"}) +
            line({"PU3", "25.00", "60.00", "250.00", "10.00", "12.00", "4.25"}) +
            line({"Total Cost", "", "", "", "", "", "14.75"}) +
            line({"Demand Charge", "", "", "", "", "", "12.50"});
        QCOMPARE(form.CopyText(), expected);
        QVERIFY(form.CopyFixedToText());
        // Page 1 is the chart. Only the fixed choice of text depends on the page; the copied text
        // is the table both times.
        form.ShowPage(1);
        QVERIFY(!form.CopyFixedToText());
        QCOMPARE(form.CopyText(), expected);
    }

    void printsTableOrChart()
    {
        Attach(StationResults());
        TEnergyForm form;
        form.resize(600, 400);
        form.UpdateEnergyReport();
        TPrintControl printer;
        form.Print(printer, dPages);
        QCOMPARE(printer.PageCount(), 1);
        // The table's columns: at most one inch each.
        QVERIFY(printer.Column(1).Width <= 1.0f);
        QCOMPARE(printer.ColumnCount(), 7);
        form.ShowPage(1);
        // The same printer is used again, and a count of 1 shows that the second print starts anew
        // instead of adding a page to the first.
        form.Print(printer, dPages);
        QCOMPARE(printer.PageCount(), 1);
    }

    void oneWindowAndNoPumpsMessage()
    {
        Attach(StationResults());
        std::vector<QWidget*> added;
        TEnergyForm* first = ShowEnergyReport([&added](QWidget* w) { added.push_back(w); });
        QVERIFY(first);
        QCOMPARE(first->Report().Rows[3][6], QString("14.75"));
        // Brought forward as it is: not rebuilt.
        UnitBase = ubSI;
        // The callback runs only for a window that was newly made, so added still has one entry
        // after the second call. The old heading "/Mgal" under ubSI proves that nothing was
        // rebuilt.
        QCOMPARE(ShowEnergyReport([&added](QWidget* w) { added.push_back(w); }), first);
        QCOMPARE(int(added.size()), 1);
        QCOMPARE(first->Report().HeadBottom[3], QString("/Mgal"));
        // Deleting the form must clear Instance(), or the next call would bring forward a window
        // that no longer exists.
        delete first;
        QVERIFY(!TEnergyForm::Instance());

        DetachResults();
        TResultsFileContents none = StationResults();
        none.Links = 1;
        none.Pumps = 0;
        BuildStation();
        // Deleting from the last index down keeps the lower indices valid. The project then has
        // one pipe and no pumps, as Links = 1 and Pumps = 0 say for the file.
        for (int i = 2; i >= 0; --i) ProjectNet.DeleteObjectAt(ocPump, i);
        Attach(none);
        QVERIFY(!ShowEnergyReport({}));
        QCOMPARE(dialogs_.LastText(), QString("Cannot generate an Energy Report. Network contains no pumps."));
        QCOMPARE(int(dialogs_.Messages.back().Kind), int(TMsgKind::Information));
    }
};

QTEST_MAIN(EnergyTest)
#include "energy_test.moc"
