// Result tables on a hand-built results file: the options dialog in its
// states, the filter test, sorting, the window's texts, copy and print.
#include "Dtable.h"
#include "Fbrowser.h"
#include "Ftable.h"
#include "Udialogs.h"
#include "Uoutput.h"
#include "Utable.h"
#include "Xprinter.h"
#include "desktop_test_support.h"
#include "results_file_builder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPaintEngine>
#include <QPainter>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// J1..J3, R1; P1 J1-J2, P2 J2-J3, P3 R1-J1. Elevations 10, 20, 30.
void BuildTown()
{
    // The order of the calls below matters: the results know nodes and links by position only, so
    // J1, J2, J3, R1 must become 0 to 3 and P1, P2, P3 must become 0 to 2, as TownValue expects.
    NewProject();
    ProjectNet.Options.Title = "Test Town";
    auto node = [](int category, const QString& id, const QString& elevation) {
        auto n = NewNodeObject(category);
        n->PropValues[2] = elevation;
        ProjectNet.AddObject(category, id, std::move(n));
        // The network has taken the object over by the move, so the pointer is fetched again; the
        // object just added is the last of its category, at Count - 1.
        return ProjectNet.NodeAt(category, ProjectNet.Count(category) - 1);
    };
    TNode* j1 = node(ocJunction, "J1", "10");
    TNode* j2 = node(ocJunction, "J2", "20");
    TNode* j3 = node(ocJunction, "J3", "30");
    TNode* r1 = node(ocReservoir, "R1", "100");
    auto link = [](const QString& id, TNode* a, TNode* b) {
        auto l = NewLinkObject(ocPipe);
        l->FromNode = a;
        l->ToNode = b;
        ProjectNet.AddObject(ocPipe, id, std::move(l));
    };
    link("P1", j1, j2);
    link("P2", j2, j3);
    link("P3", r1, j1);
}

// Pressures (field 2) by node: J1 25 + p, J2 10 + p, J3 no number, R1 0;
// flows (field 4) by link: 5, -7, 1.
float TownValue(int p, int f, int i)
{
    if (f == 2) {
        // The period is added to J1 and J2 so that a test can tell which period was read: J1 gives
        // 25, 26 and 27 for periods 0, 1 and 2. J3's missing number is what the tables show as
        // "#N/A".
        const float pressures[4] = {25.0f + p, 10.0f + p, std::numeric_limits<float>::quiet_NaN(), 0.0f};
        return pressures[i];
    }
    if (f == 4) {
        const float flows[3] = {5.0f, -7.0f, 1.0f};
        return flows[i];
    }
    // Other fields get a value made of field and position, the same in all periods: field 3 of
    // item 2 gives 302.
    return 100.0f * f + i;
}

TResultsFileContents TownResults(int periods)
{
    TResultsFileContents s;
    // Four nodes are the three junctions and the reservoir; the reservoir is also the one counted
    // under Storage.
    s.Nodes = 4;
    s.Storage = 1;
    s.Links = 3;
    s.ReportStart = 0;
    s.ReportStep = 3600;
    // The first report is at time 0, so three periods span two steps: 3600 * 2 = 7200 seconds,
    // with reports at 0:00, 1:00 and 2:00.
    s.Duration = 3600 * (periods - 1);
    s.Periods = periods;
    s.Value = TownValue;
    return s;
}

// Column numbers of the options count from 1, so arrays and list rows take them less 1. Pressure
// and Flow share the number 6 because one belongs to the node columns and the other to the link
// columns. They are not the field numbers that TownValue receives.
constexpr int Elevation = 1, Pressure = 6, Flow = 6;

TTableOptions NodeTable(std::initializer_list<int> columns)
{
    TTableOptions o;
    o.TableKind = tkNodes;
    // Callers pass column numbers counted from 1; the flags are stored from 0, so Pressure (6)
    // sets flag 5.
    for (int v : columns) o.NodeColumns[v - 1] = true;
    return o;
}

// Row labels in shown order tell in one comparison which rows passed a filter and how they were
// sorted.
QStringList Labels(const TTableData& data)
{
    QStringList labels;
    for (int r = 0; r < data.RowCount(); ++r) labels << data.RowLabel(r);
    return labels;
}

// Collects the texts that a recorded page draws.
class TTextRecorder : public QPaintDevice {
public:
    QStringList Texts;
    QPaintEngine* paintEngine() const override { return engine_.get(); }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        // 2550 by 3300 dots at 300 dots per inch make a page of 8.5 by 11 inches. Layout that
        // depends on the resolution gets the same figures on every machine.
        switch (metric) {
        case PdmWidth: return 2550;
        case PdmHeight: return 3300;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 300;
        case PdmDepth: return 32;
        default: return 1;
        }
    }

private:
    // A paint engine that keeps text and drops everything else. begin must return true, or
    // QPainter would not become active and no text would arrive.
    class TEngine : public QPaintEngine {
    public:
        explicit TEngine(QStringList& texts) : texts_(texts) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        // Each text item is added in drawing order, whatever its position or font, so a test can
        // ask what a page says but not where it stands.
        void drawTextItem(const QPointF&, const QTextItem& item) override { texts_ << item.text(); }
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        Type type() const override { return User; }

    private:
        QStringList& texts_;
    };
    // The engine holds a reference to Texts, so Texts must stay declared above it: members are
    // built in that order and destroyed in reverse.
    std::unique_ptr<TEngine> engine_ = std::make_unique<TEngine>(Texts);
};

QStringList PageTexts(const TPrintControl& printer, int page)
{
    TTextRecorder recorder;
    QPainter painter(&recorder);
    printer.DrawPage(painter, page);
    // Painting is ended before the texts are returned, while the recorder that owns the engine
    // still exists.
    painter.end();
    return recorder.Texts;
}

}  // namespace

// Tests of result tables from the filter function and the options dialog up to the table window,
// its copy text and its printed pages. The project, the attached results and the dialog hook are
// global, so init detaches the results and rebuilds the town before each test. A test that needs
// results calls Attach itself; the others run without it.
class TableTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    TScriptedDialogs dialogs_;

    // Writes a results file for the town, checks it and attaches it, in that order, then sets the
    // two globals that tell the program a run succeeded. With 3 periods there are reports at 0, 1
    // and 2 hours.
    void Attach(int periods)
    {
        const QString file = dir_.filePath("town.out");
        QVERIFY(WriteResultsFileTo(file, TownResults(periods)));
        QCOMPARE(int(CheckResultsFile(file)), int(lrSuccess));
        QVERIFY(AttachResults());
        ResultsAvailable = true;
        LastRunState = lrSuccess;
    }

private slots:
    void initTestCase()
    {
        UseDecimalCommaLocale();
        // Messages and dialogs now go to the scripted object, so tests can read the texts and
        // answer a dialog without a user.
        SetDialogs(&dialogs_);
    }
    void cleanupTestCase()
    {
        DetachResults();
        // The hook points to a member of this object and is cleared before the object goes away.
        SetDialogs(nullptr);
    }
    void init()
    {
        // The results go first, because they describe the network that BuildTown is about to
        // replace and because Attach writes to the same file name again.
        DetachResults();
        BuildTown();
        // Some tests check that no message has appeared yet, so those of the test before must not
        // remain.
        dialogs_.Messages.clear();
    }

    void filterCompares_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("comparison");
        QTest::addColumn<QString>("operand");
        QTest::addColumn<bool>("passes");
        // As text "9.5" would sort after "10", since '9' follows '1'; the row passes only if both
        // sides are compared as numbers.
        QTest::newRow("9.5 below 10 as numbers") << "9.5" << int(cmpBelow) << "10" << true;
        QTest::newRow("10.5 above 10 as numbers") << "10.5" << int(cmpAbove) << "10" << true;
        QTest::newRow("9.5 above 10 as numbers") << "9.5" << int(cmpAbove) << "10" << false;
        QTest::newRow("10.00 equals 10 as numbers") << "10.00" << int(cmpEqual) << "10" << true;
        // One side is no number, so both are compared as text: '#' comes before '2' in character
        // order. This is why rows without a value pass a "below" filter and fail an "above"
        // filter.
        QTest::newRow("#N/A below 20 as text") << "#N/A" << int(cmpBelow) << "20" << true;
        QTest::newRow("#N/A not above 20") << "#N/A" << int(cmpAbove) << "20" << false;
        QTest::newRow("text is case sensitive") << "north" << int(cmpEqual) << "North" << false;
        QTest::newRow("lower case sorts after upper") << "north" << int(cmpAbove) << "North" << true;
        QTest::newRow("equal texts") << "Open" << int(cmpEqual) << "Open" << true;
        // The operand is no number here; as text, the digit '5' comes before the letter 'O'.
        QTest::newRow("a number against a word compares as text") << "5" << int(cmpBelow) << "Open" << true;
    }
    void filterCompares()
    {
        QFETCH(QString, text);
        QFETCH(int, comparison);
        QFETCH(QString, operand);
        QFETCH(bool, passes);
        QCOMPARE(FilterPasses(text, comparison, operand), passes);
    }

    void dialogStates_data()
    {
        QTest::addColumn<int>("periods");  // 0: no results
        QTest::addColumn<QString>("nodesCaption");
        QTest::addColumn<bool>("timeListShown");
        QTest::addColumn<bool>("seriesEnabled");
        QTest::addColumn<QStringList>("ticked");
        const QStringList inputs = {"Elevation", "Base Demand", "Initial Quality"};
        const QStringList outputs = {"Demand", "Head", "Pressure", "Arsenic"};
        // Without results the input columns are ticked at first, with results the computed ones. A
        // single period leaves nothing to choose, so the time list and the series types need at
        // least two.
        QTest::newRow("no results") << 0 << "Network Nodes" << false << false << inputs;
        QTest::newRow("one period") << 1 << "Network Nodes" << false << false << outputs;
        QTest::newRow("many periods") << 3 << "Network Nodes at" << true << true << outputs;
    }
    void dialogStates()
    {
        QFETCH(int, periods);
        QFETCH(QString, nodesCaption);
        QFETCH(bool, timeListShown);
        QFETCH(bool, seriesEnabled);
        QFETCH(QStringList, ticked);
        TTableChoices choices;
        choices.ResultsAvailable = periods > 0;
        choices.PeriodCount = periods;
        for (int p = 0; p < periods; ++p) choices.TimeLabels << QString("%1:00 Hrs").arg(p);
        choices.CurrentPeriod = periods > 1 ? 2 : 0;
        choices.CurrentNode = "J2";
        // This caption takes the place of the general quality name, so "Arsenic" is expected among
        // the ticked columns.
        choices.QualityCaption = "Arsenic";
        TTableOptionsForm form(TTableOptions{}, choices, true);
        QCOMPARE(form.windowTitle(), QString("Table Selection"));
        QCOMPARE(form.Pages()->count(), 3);
        QCOMPARE(form.Pages()->tabText(0), QString("Type"));
        QCOMPARE(form.TypeButton(tkNodes)->text(), nodesCaption);
        // The form is never shown, so isVisible would be false for all its children; isHidden
        // tells whether the list itself was hidden.
        QCOMPARE(!form.TimeList()->isHidden(), timeListShown);
        if (timeListShown) QCOMPARE(form.TimeList()->currentIndex(), 2);
        QCOMPARE(form.TypeButton(tkNodeSeries)->isEnabled(), seriesEnabled);
        QCOMPARE(form.TypeButton(tkLinkSeries)->isEnabled(), seriesEnabled);
        QStringList shown;
        for (int r = 0; r < form.ColumnList()->count(); ++r)
            if (form.ColumnList()->item(r)->checkState() == Qt::Checked) shown << form.ColumnList()->item(r)->text();
        QCOMPARE(shown, ticked);
        QCOMPARE(form.IdBox()->text(), QString("J2"));  // the browser's node
        if (seriesEnabled) {
            form.ChooseType(tkLinkSeries);
            QCOMPARE(form.IdBox()->text(), QString("J2"));  // no current link: kept
            form.ChooseType(tkNodeSeries);
            QCOMPARE(form.IdBox()->text(), QString("J2"));
            // The rows of a time series follow the periods, so there is nothing to sort by.
            QVERIFY(!form.SortBox()->isEnabled());
        }
        // An open table's options have no "Type" page.
        TTableOptions open = NodeTable({Elevation});
        TTableOptionsForm options(open, choices, false);
        QCOMPARE(options.windowTitle(), QString("Table Options"));
        QCOMPARE(options.Pages()->count(), 2);
        QCOMPARE(options.Pages()->tabText(0), QString("Columns"));
    }

    void sortBoxFollowsTheSelectedColumn()
    {
        TTableChoices choices;
        TTableOptionsForm form(NodeTable({Elevation}), choices, false);
        QListWidget* list = form.ColumnList();
        // The list has one row per column, so column 6 is row 5.
        list->setCurrentRow(Pressure - 1);
        QCOMPARE(form.SortBox()->text(), QString("Sorted by Pressure"));
        QVERIFY(!form.SortBox()->isChecked());
        // Ticking "Sorted by" ticks the column.
        form.SortBox()->click();
        QCOMPARE(list->item(Pressure - 1)->checkState(), Qt::Checked);
        list->setCurrentRow(0);
        // The box describes the selected column, not whether the table has a sort: it is clear on
        // Elevation and checked again on Pressure.
        QVERIFY(!form.SortBox()->isChecked());
        list->setCurrentRow(Pressure - 1);
        QVERIFY(form.SortBox()->isChecked());
        // Unticking the column clears the sort.
        list->item(Pressure - 1)->setCheckState(Qt::Unchecked);
        QVERIFY(!form.SortBox()->isChecked());
        list->item(Pressure - 1)->setCheckState(Qt::Checked);
        // Ticking the column again does not bring the sort back, so the box needs a new click
        // before "OK" can return Pressure as the sort column.
        form.SortBox()->click();
        form.BtnOKClick();
        QCOMPARE(form.Options().SortColumn, Pressure);
        QVERIFY(form.Options().NodeColumns[Pressure - 1]);
    }

    void eleventhFilterIsRefused()
    {
        TTableOptionsForm form(NodeTable({Elevation}), TTableChoices{}, false);
        form.FilterValue()->setText("   ");
        form.BtnAddClick();
        QCOMPARE(form.FilterList()->count(), 0);  // a blank value adds nothing
        form.FilterVariable()->setCurrentIndex(Elevation - 1);
        form.FilterRelation()->setCurrentIndex(cmpAbove);
        // The operands are 0, 1, 2 and so on, so every filter can be recognised by its position:
        // item 3 reads "Elevation Above 3".
        for (int i = 0; i < MAX_FILTERS; ++i) {
            form.FilterValue()->setText(QString::number(i));
            form.BtnAddClick();
        }
        // Filling the list up to the limit gives no message; only the next one is refused.
        QVERIFY(dialogs_.Messages.empty());
        QCOMPARE(form.FilterList()->item(3)->text(), QString("Elevation Above 3"));
        form.FilterValue()->setText("11");
        form.BtnAddClick();
        QCOMPARE(form.FilterList()->count(), MAX_FILTERS);
        QCOMPARE(dialogs_.LastText(), QString("Maximum number of filters has been reached."));
        form.FilterList()->setCurrentRow(0);
        form.BtnDeleteClick();
        form.BtnOKClick();
        QCOMPARE(form.Options().FilterCount(), MAX_FILTERS - 1);
        // The filters behind the deleted one move up, so the first operand is now "1", and the
        // condition lines shrink along with the conditions.
        QCOMPARE(form.Options().Conditions[0].Operand, QString("1"));
        QCOMPARE(form.Options().ConditionLines.size(), MAX_FILTERS - 1);
    }

    void seriesOfAMissingObjectKeepsTheDialogOpen()
    {
        Attach(3);
        TTableChoices choices = CurrentTableChoices();
        TTableOptionsForm form(TTableOptions{}, choices, true);
        form.ChooseType(tkNodeSeries);
        form.IdBox()->setText("P1");
        form.BtnOKClick();
        // The dialog has not closed: its result is still 0 after "OK". P1 exists, but as a pipe,
        // and a node series looks among nodes only.
        QCOMPARE(form.result(), 0);
        QCOMPARE(dialogs_.LastText(), QString("There is no Node P1"));
        form.ChooseType(tkLinkSeries);
        form.IdBox()->setText("J1");
        form.BtnOKClick();
        QCOMPARE(dialogs_.LastText(), QString("There is no Link J1"));
        // The lower case ID is found, and the options carry the ID as the network spells it, "P1".
        form.IdBox()->setText("p1");
        form.BtnOKClick();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(form.Options().TableKind, int(tkLinkSeries));
        QCOMPARE(form.Options().SeriesObject, QString("P1"));
    }

    void filterKeepsRowsBelowAndThoseWithoutValue()
    {
        Attach(3);
        TTableOptions o = NodeTable({Elevation, Pressure});
        o.ShownPeriod = 1;
        // The first member is the column number, which need not be a shown column; the operand is
        // kept as text.
        o.Conditions[0] = {Pressure, cmpBelow, "20"};
        o.ConditionLines << "Pressure Below 20";
        TTableData data;
        data.Build(o);
        // J1 26 is dropped; J2 11, J3 "#N/A" and R1 0 stay.
        QCOMPARE(Labels(data), QStringList({"Junc J2", "Junc J3", "Resvr R1"}));
        // Cells count the shown columns only, from 0: Elevation is 0 and Pressure is 1. Row 0 is
        // J2, the first row that passed, with 10 + 1 = 11.
        QCOMPARE(data.CellText(0, 1), QString("11.00"));
        QCOMPARE(data.CellText(1, 1), QString("#N/A"));
        QCOMPARE(data.SummaryText(), QString("3 items with\nPressure Below 20"));
    }

    void filterComparesTheShownNumber()
    {
        // 19.996 is shown as 20.00: it is not below 20 but equal to it.
        TResultsFileContents s = TownResults(3);
        // Only J1's pressure is replaced, in every period; all other values still come from
        // TownValue.
        s.Value = [](int p, int f, int i) { return f == 2 && i == 0 ? 19.996f : TownValue(p, f, i); };
        const QString file = dir_.filePath("rounded.out");
        QVERIFY(WriteResultsFileTo(file, s));
        QCOMPARE(int(CheckResultsFile(file)), int(lrSuccess));
        QVERIFY(AttachResults());
        ResultsAvailable = true;
        TTableOptions o = NodeTable({Pressure});
        o.Conditions[0] = {Pressure, cmpBelow, "20"};
        TTableData data;
        data.Build(o);
        QCOMPARE(Labels(data), QStringList({"Junc J2", "Junc J3", "Resvr R1"}));
        // "20.0" and the shown "20.00" differ as text but are equal as numbers.
        o.Conditions[0] = {Pressure, cmpEqual, "20.0"};
        data.Build(o);
        QCOMPARE(Labels(data), QStringList({"Junc J1"}));
        QCOMPARE(data.CellText(0, 0), QString("20.00"));
    }

    void sortPutsObjectsWithoutValueLast()
    {
        Attach(3);
        TTableOptions o = NodeTable({Pressure});
        o.SortColumn = Pressure;
        TTableData data;
        data.Build(o);
        // Ascending by pressure in the first period: 0, 10, 25, and then J3, which has no number
        // and so no place in the order.
        QCOMPARE(Labels(data), QStringList({"Resvr R1", "Junc J2", "Junc J1", "Junc J3"}));
    }

    void flowsAreNotSortedWithoutResults()
    {
        TTableOptions o;
        o.TableKind = tkLinks;
        o.LinkColumns[Flow - 1] = true;
        o.SortColumn = Flow;
        TTableData data;
        data.Build(o);
        // The sort column has no values yet, so the rows keep the order of the network.
        QCOMPARE(Labels(data), QStringList({"Pipe P1", "Pipe P2", "Pipe P3"}));
        QCOMPARE(data.CellText(0, 0), QString("#N/A"));
        // With results the same table is sorted by the signed flow.
        Attach(3);
        data.Build(o);
        // The flows are -7, 1 and 5. Sorted by size without the sign, P2 would come last instead
        // of first.
        QCOMPARE(Labels(data), QStringList({"Pipe P2", "Pipe P3", "Pipe P1"}));
    }

    void timeSeriesRows()
    {
        Attach(3);
        TTableOptions o;
        o.TableKind = tkNodeSeries;
        o.SeriesObject = "J1";
        o.NodeColumns[Pressure - 1] = true;
        TTableData data;
        data.Build(o);
        // A series has one row per period instead of one per object; J1's last cell is 25 + 2 =
        // 27.
        QCOMPARE(Labels(data), QStringList({"0:00 ", "1:00 ", "2:00 "}));
        QCOMPARE(data.CellText(2, 0), QString("27.00"));
        QCOMPARE(data.Caption(), QString("Time Series Table - Node J1"));
        // Heading -1 is that of the row labels; the columns of values start at 0.
        QCOMPARE(data.Heading(-1), QString(" Time\r Hours"));
    }

    void windowShowsCaptionHeadingsAndSummary()
    {
        Attach(3);
        TTableOptions o = NodeTable({Elevation, Pressure});
        o.ShownPeriod = 2;
        TTableForm form(o);
        form.resize(500, 300);
        form.show();
        QCOMPARE(form.windowTitle(), QString("Network Table - Nodes at 2:00 Hrs"));
        TTableModel* model = form.Model();
        QCOMPARE(model->rowCount(), 4);
        QCOMPARE(model->data(model->index(0, 0), Qt::DisplayRole).toString(), QString("Junc J1"));
        QCOMPARE(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString("\n Node ID"));
        // Column 0 of the model holds the row labels, so the second column of values, Pressure, is
        // model column 2.
        QCOMPARE(model->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QString("Pressure\n") + NodeVarUnits[Pressure].UnitsText);
        QCOMPARE(model->data(model->index(0, 2), Qt::DisplayRole).toString(), QString("27.00"));
        QVERIFY(form.SummaryList()->isHidden());
        QCOMPARE(form.Grid()->columnWidth(1), 80);
        QCOMPARE(form.Grid()->columnWidth(0), 21 * form.Grid()->fontMetrics().averageCharWidth());

        // A click on a row label makes that object the browser's.
        TBrowserForm browser;
        // visualRect gives viewport coordinates, so the click must go to the viewport and not to
        // the grid.
        const QRect label = form.Grid()->visualRect(model->index(2, 0));
        QTest::mouseClick(form.Grid()->viewport(), Qt::LeftButton, {}, label.center());
        QCOMPARE(CurrentCategory, int(ocJunction));
        // Row 2 is J3, and the junctions come first in the table, so its index within its category
        // is also 2.
        QCOMPARE(CurrentIndex[ocJunction], 2);
        QCOMPARE(form.SelectedRows(), std::vector<int>({2}));
        // The labels' heading selects the whole table.
        const QHeaderView* heading = form.Grid()->horizontalHeader();
        // Five pixels into the first section keeps the click on the label heading, whatever its
        // width.
        QTest::mouseClick(heading->viewport(), Qt::LeftButton, {},
                          QPoint(heading->sectionViewportPosition(0) + 5, heading->height() / 2));
        QCOMPARE(form.SelectedRows(), std::vector<int>({0, 1, 2, 3}));
        form.Grid()->clearSelection();

        // The options again: a filter, and the summary shows.
        dialogs_.DialogActions.push_back([](QObject* dialog) {
            // The action runs in place of a user when EditOptions opens its dialog, so it is
            // queued before that call; its return value serves as the dialog's result.
            auto* options = qobject_cast<TTableOptionsForm*>(dialog);
            options->FilterVariable()->setCurrentIndex(Pressure - 1);
            options->FilterRelation()->setCurrentIndex(cmpAbove);
            options->FilterValue()->setText("20");
            options->BtnAddClick();
            options->BtnOKClick();
            return options->result();
        });
        QVERIFY(form.EditOptions());
        // At 2:00 the pressures are 27, 12, no number and 0, so only J1 is above 20; "#N/A" fails
        // as text.
        QCOMPARE(model->rowCount(), 1);
        QVERIFY(!form.SummaryList()->isHidden());
        QCOMPARE(form.SummaryList()->item(0)->text(), QString("1 items with"));
        QCOMPARE(form.SummaryList()->item(1)->text(), QString("Pressure Above 20"));
    }

    void copyTextOfSelectedOrAllRows()
    {
        Attach(3);
        TTableOptions o = NodeTable({Elevation, Pressure});
        o.ShownPeriod = 1;
        TTableForm form(o);
        // Cells are filled with blanks on the right to a fixed width, 24 for labels and 16 for
        // values, and a tab stands between them.
        auto pad = [](const QString& s, int w) { return s.leftJustified(w, ' '); };
        const QString head = "Test Town\nNetwork Table - Nodes at 1:00 Hrs\n" + pad("", 24) + "\t" +
                             pad("Elevation", 16) + "\t" + pad("Pressure", 16) + "\n" + pad(" Node ID", 24) +
                             "\t" + pad(NodeVarUnits[Elevation].UnitsText, 16) + "\t" +
                             pad(NodeVarUnits[Pressure].UnitsText, 16) + "\n";
        const QString j1 = pad("Junc J1", 24) + "\t" + pad("10", 16) + "\t" + pad("26.00", 16) + "\n";
        const QString j2 = pad("Junc J2", 24) + "\t" + pad("20", 16) + "\t" + pad("11.00", 16) + "\n";
        const QString j3 = pad("Junc J3", 24) + "\t" + pad("30", 16) + "\t" + pad("#N/A", 16) + "\n";
        const QString r1 = pad("Resvr R1", 24) + "\t" + pad("100", 16) + "\t" + pad("0.00", 16) + "\n";
        // With nothing selected, the whole table is copied.
        QCOMPARE(form.CopyText(), head + j1 + j2 + j3 + r1);
        // Selecting a cell of J2 and the whole row of R1 copies those two.
        form.Grid()->selectionModel()->select(form.Model()->index(1, 0), QItemSelectionModel::Select);
        form.Grid()->selectRow(3);
        form.Grid()->selectionModel()->select(form.Model()->index(1, 1), QItemSelectionModel::Select);
        // J2 has two selected cells and still gives one full row; the rows come in table order
        // under the complete heading.
        QCOMPARE(form.CopyText(), head + j2 + r1);
    }

    void wideTablePrintsOnSeveralPagesWithLabels()
    {
        Attach(3);
        TTableOptions o;
        o.TableKind = tkLinks;
        o.LinkColumns.fill(true);  // twelve columns do not fit one page
        TTableForm form(o);
        TPrintControl printer;
        printer.SetMargins(1.0, 1.0, 1.0, 1.0);
        form.Print(printer, dPages);
        QVERIFY(printer.PageCount() >= 2);
        QStringList headings;
        // Headings are gathered over all pages, since each page shows only some of the columns.
        for (int page = 0; page < printer.PageCount(); ++page) {
            const QStringList texts = PageTexts(printer, page);
            // Every page holds the caption and every row label.
            QVERIFY2(texts.contains("Network Table - Links at 0:00 Hrs"), qPrintable(texts.join('|')));
            for (const char* label : {"Pipe P1", "Pipe P2", "Pipe P3"}) QVERIFY(texts.contains(label));
            for (int v = 1; v <= TABLE_LINK_COLUMNS; ++v)
                if (texts.contains(LinkVarTable[v].Caption)) headings << LinkVarTable[v].Caption;
        }
        // Each column is printed once over the pages.
        QCOMPARE(headings.size(), TABLE_LINK_COLUMNS);
        // Labels take 175 of the 650, leaving 475, which holds five columns of 90 (450) but not
        // six (540). The pages therefore start at columns 0, 5 and 10, the last with two columns.
        QCOMPARE(TablePageColumns(175, std::vector<int>(12, 90), 650), std::vector<int>({0, 5, 10}));
    }

    void deletedObjectsShowEmptyRowsUntilTheNextBuild()
    {
        Attach(3);
        TTableForm form(NodeTable({Elevation, Pressure}));
        QCOMPARE(form.Model()->rowCount(), 4);
        // The window is open while its rows 3 (R1) and 2 (J3) lose their objects.
        ProjectNet.DeleteObjectAt(ocReservoir, 0);
        ProjectNet.DeleteObjectAt(ocJunction, 2);
        const TTableData& data = form.Data();
        QCOMPARE(data.RowLabel(3), QString());
        QCOMPARE(data.CellText(3, 1), QString());
        // The rows whose objects still exist can be copied as before.
        QVERIFY(form.CopyText().contains("Junc J2"));
        // Only the rebuild drops the empty rows. The reference in data stays good, because the
        // window refills the same object.
        form.RefreshTable();
        QCOMPARE(Labels(data), QStringList({"Junc J1", "Junc J2"}));
    }

    void readErrorNamesTheFileAndKeepsTheTable()
    {
        Attach(3);
        TTableOptions o = NodeTable({Pressure});
        TTableForm form(o);
        QCOMPARE(form.Model()->rowCount(), 4);
        // The file shrinks under the reader: the read fails with a message
        // naming the file, and the rows stay.
        const QString file = Output.FileName;
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.resize(900));
        f.close();
        form.RefreshTable();
        // After the failed read the rows and labels remain, but the pressures are no longer known
        // and show "#N/A".
        QCOMPARE(form.Model()->rowCount(), 4);
        QCOMPARE(form.Model()->data(form.Model()->index(0, 1), Qt::DisplayRole).toString(), QString("#N/A"));
        QVERIFY(!dialogs_.Messages.empty());
        QVERIFY2(dialogs_.LastText().contains("town.out"), qPrintable(dialogs_.LastText()));
    }
};

QTEST_MAIN(TableTest)
#include "table_test.moc"
