// The graph windows driven as a user would: the Graph Selection window's
// rules, drops and profile files, a graph window's series, refresh, copy
// and options, and every graph screenshot of the program.
#include "CDForm.h"
#include "ChartDlg.h"
#include "Dgraph.h"
#include "Fgraph.h"
#include "Fsimul.h"
#include "Uimport.h"
#include "Udialogs.h"
#include "Ugraphdata.h"
#include "Uinifile.h"
#include "Umap.h"
#include "Umapoutput.h"
#include "Uoutput.h"
#include "Xprinter.h"
#include "desktop_test_support.h"
#include "results_file_builder.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QSpinBox>
#include <QGraphicsSimpleTextItem>
#include <QGroupBox>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QListWidget>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScatterSeries>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// These are positions in the program's own list of variables, as requests and the browser use
// them. They are not field numbers of the results file, where Contents() puts the pressure in
// field 2.
constexpr int Pressure = 6, Flow = 6;

// Junctions N1..N6 on a line 10 apart, the reservoir N7; pipes L1..L6.
void BuildProject()
{
    // Starts from an empty project, so that the IDs and indexes below come out the same for every
    // test that calls this.
    NewProject();
    ResetMapDisplayDefaults();
    for (int i = 1; i <= 7; ++i) {
        // The seventh node is the reservoir. It is the first object of its own category, so later
        // code reaches it as reservoir 0 and not as node 6.
        const int category = i < 7 ? ocJunction : ocReservoir;
        auto node = NewNodeObject(category);
        node->X = 10.0f * i;
        node->Y = 0.0f;
        // Ownership moves into the network here and the local pointer is empty afterwards, which
        // is why the pipes below look their end nodes up with NodeAt.
        ProjectNet.AddObject(category, "N" + QString::number(i), std::move(node));
    }
    for (int i = 1; i <= 6; ++i) {
        auto pipe = NewLinkObject(ocPipe);
        pipe->FromNode = ProjectNet.NodeAt(ocJunction, i - 1);
        // Pipe i runs from junction i - 1 to junction i, counted from zero: L1 joins N1 and N2. L6
        // has no seventh junction to go to and ends at the reservoir instead.
        pipe->ToNode = i < 6 ? ProjectNet.NodeAt(ocJunction, i) : ProjectNet.NodeAt(ocReservoir, 0);
        ProjectNet.AddObject(ocPipe, "L" + QString::number(i), std::move(pipe));
    }
    ProjectNet.Options.Title = "Line";
    UpdateUnits();
}

// Two periods; pressure of node i at period p: offset + i + p.
TResultsFileContents Contents(float offset)
{
    // The counts must match BuildProject(): seven nodes, one of them the reservoir, and six links.
    // Change both together, or the values land on other objects than the tests expect.
    TResultsFileContents s;
    s.Nodes = 7;
    s.Storage = 1;
    s.Links = 6;
    s.Periods = 2;
    // Two periods over 3600 seconds lie one hour apart, so the time series below have their points
    // at 0 and 1 hours.
    s.Duration = 3600;
    s.Value = [offset](int p, int f, int i) -> float {
        // Here i counts from zero. With offset 10, N2 (i = 1) gets 11 in period 0 and 12 in period
        // 1, and N3 gets 13 in period 1; the tests below expect these numbers.
        if (f == 2) return offset + i + p;
        // Field 0 adds up to zero over the seven nodes: six times 1 for the junctions and -6 for
        // the reservoir.
        if (f == 0) return i < 6 ? 1.0f : -6.0f;
        return 1.0f;
    };
    return s;
}

// Sets the browser's globals directly, without a browser window. A selection window takes its
// first item from them when it is constructed, and "Add" and drops read them again, so call this
// before the step that should see the choice. The index counts from zero within the category.
void SelectInBrowser(int category, int index)
{
    CurrentCategory = category;
    CurrentIndex[std::size_t(category)] = index;
}

// A drop of dragged text on the window, or on its items list (which the
// window watches), as the window receives it from a drag.
void Drop(TGraphSelectForm& form, bool onList, const QString& text)
{
    // The event keeps just a pointer to the mime data, so the data is declared first and outlives
    // it.
    QMimeData mime;
    mime.setText(text);
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // QWidget declares event() protected. Calling through the QObject base, where it is public,
    // still reaches the window's own override.
    QObject& window = form;
    // A list widget receives its drops on the viewport, so that is the object the window's filter
    // is told about.
    if (onList)
        window.eventFilter(form.ItemsList()->viewport(), &event);
    else
        window.event(&event);
    // Acceptance is expected of every drop, including those that add no item, so callers must look
    // at Items() to learn the effect. A failure here leaves this helper but not the calling test,
    // although the test is still marked as failed.
    QVERIFY(event.isAccepted());
}

}  // namespace

// Each test starts from the line project and a freshly written results file, both set up by
// init(). The windows read the project, the results and the preferences from globals, so a test
// that changes a global init() does not reset has to put it back itself.
class GraphWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Stands in for real dialogs and message boxes: tests queue answers before the step that asks
    // for them, then read what was shown from its records.
    TScriptedDialogs dialogs_;

    // Writes a results file whose pressures start at the offset and makes it the current one, as a
    // finished run would. Open graph windows keep their old points until a refresh is asked for.
    void Attach(float offset, const QString& name)
    {
        // The old file is let go first, since init() writes "graph.out" anew for each test and
        // must not overwrite a file that is still attached.
        DetachResults();
        const QString file = dir_.filePath(name);
        QVERIFY(WriteResultsFileTo(file, Contents(offset)));
        QCOMPARE(int(CheckResultsFile(file)), int(lrSuccess));
        // No analysis runs here, so the flag is raised by hand once the file has passed its check,
        // and before the file is attached.
        ResultsAvailable = true;
        QVERIFY(AttachResults());
        SetOutputUnits();
    }

private slots:
    void initTestCase()
    {
        SetDialogs(&dialogs_);
        // With a decimal comma in force, expected texts such as "12.00" and "21.0000" also prove
        // that the windows write a decimal point whatever the locale.
        QVERIFY(UseDecimalCommaLocale());
    }
    void cleanupTestCase()
    {
        DetachResults();
        // Takes the pointer back before the member it points to is destroyed with the test object.
        SetDialogs(nullptr);
    }
    void init()
    {
        BuildProject();
        Attach(10, "graph.out");
        // The lists of file titles and dialog names are not cleared here. Tests therefore look at
        // their last entry, or compare their length before and after a step.
        dialogs_.Messages.clear();
        dialogs_.DialogActions.clear();
        dialogs_.FileAnswers.clear();
        // The map's variable decides which parameter a new selection window has chosen, so it is
        // set before a test makes one.
        NodeViewVariable = Pressure;
        LinkViewVariable = 0;
        SelectInBrowser(ocJunction, 0);
    }

    void openingChoicesFollowTheBrowserAndTheResults()
    {
        {
            // The inner block ends this window's life, so that the check after it can see
            // Instance() become null.
            TGraphSelectForm form;
            QVERIFY(form.windowFlags() & Qt::Tool);
            QCOMPARE(form.objectName(), QString("GraphSelectForm"));
            QCOMPARE(form.GraphKind(), int(gkTimeSeries));
            QVERIFY(form.NodesButton()->isChecked());
            // Seven node variables with results; the map's one chosen.
            QCOMPARE(form.ParameterBox()->count(), 7);
            // The choice comes from NodeViewVariable, and the one item below from the browser's
            // junction 0; both were set in init().
            QCOMPARE(form.ParameterBox()->currentText(), QString("Pressure"));
            QCOMPARE(form.Items(), QStringList{"N1"});
            QCOMPARE(form.TimePeriodBox()->count(), 2);
            QCOMPARE(form.ItemsGroup()->title(), QString("Nodes to Graph"));
            QCOMPARE(TGraphSelectForm::Instance(), &form);
        }
        QVERIFY(!TGraphSelectForm::Instance());
        // Without results: a contour plot, three node variables; a pipe in
        // the browser chooses links (five variables).
        DetachResults();
        // Index 2 counts from zero, so the object expected in the list further down is L3.
        SelectInBrowser(ocPipe, 2);
        TGraphSelectForm form;
        QCOMPARE(form.GraphKind(), int(gkContour));
        QVERIFY(form.LinksButton()->isChecked() || form.NodesButton()->isChecked());
        // The kind is changed before the object type, because a contour plot works on nodes and
        // would not keep the choice of links.
        form.SetGraphKind(gkTimeSeries);
        form.SetLinks(true);
        QCOMPARE(form.ParameterBox()->count(), 5);
        QCOMPARE(form.ItemsGroup()->title(), QString("Links to Graph"));
        // Changing the object type clears the items and adds the browser's
        // object when it is of the kind.
        QCOMPARE(form.Items(), QStringList{"L3"});
        // The browser still stands on a pipe. Going back to nodes clears L3 and finds no node to
        // put in its place, so the list ends up empty.
        form.SetLinks(false);
        QVERIFY(form.Items().isEmpty());
    }

    // "period" and "files" say whether the controls are shown, "parameter", "objectType" and
    // "items" whether they are enabled, and "cleared" whether choosing the kind empties the list
    // that began with N1.
    void graphTypeEffects_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("period");
        QTest::addColumn<bool>("parameter");
        QTest::addColumn<bool>("objectType");
        QTest::addColumn<bool>("items");
        QTest::addColumn<bool>("files");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("time series") << int(gkTimeSeries) << false << true << true << true << false << false;
        // A profile keeps N1 although its object type is locked, because the window was already on
        // nodes and nothing had to change.
        QTest::newRow("profile") << int(gkProfile) << true << true << false << true << true << false;
        QTest::newRow("contour") << int(gkContour) << true << true << false << false << false << true;
        QTest::newRow("frequency") << int(gkFrequency) << true << true << true << false << false << true;
        QTest::newRow("system flow") << int(gkSystemFlow) << false << false << false << false << false << true;
    }
    void graphTypeEffects()
    {
        QFETCH(int, kind);
        // A junction in the browser: nodes and its ID to begin with.
        TGraphSelectForm form;
        form.show();
        QCOMPARE(form.Items(), QStringList{"N1"});
        form.SetGraphKind(kind);
        // The period box is judged by its parent, which is shown or hidden as a whole. isHidden()
        // tells the widget's own state, whether or not the window around it is on the screen.
        QTEST(!form.TimePeriodBox()->parentWidget()->isHidden(), "period");
        QTEST(form.ParameterBox()->isEnabled(), "parameter");
        QTEST(form.ObjectTypeGroup()->isEnabled(), "objectType");
        QTEST(form.ItemsGroup()->isEnabled(), "items");
        QTEST(!form.LoadButton()->isHidden(), "files");
        QTEST(!form.SaveButton()->isHidden(), "files");
        QTEST(form.Items().isEmpty(), "cleared");
        // From links, every type but time series and frequency forces
        // nodes (and so clears the pipe).
        SelectInBrowser(ocPipe, 0);
        // A second window is needed because the browser's choice of a pipe sets the object type at
        // construction.
        TGraphSelectForm fromLinks;
        QVERIFY(fromLinks.LinksButton()->isChecked());
        fromLinks.SetGraphKind(kind);
        const bool keepsLinks = kind == gkTimeSeries || kind == gkFrequency;
        QCOMPARE(fromLinks.LinksButton()->isChecked(), keepsLinks);
        // With results there are 11 link variables and 7 node variables, so the count shows that
        // the parameter list was refilled for the new object type. This holds for the system flow
        // too, where the box is disabled.
        QCOMPARE(fromLinks.ParameterBox()->count(), keepsLinks ? 11 : 7);
        // Frequency keeps the links but still empties the list, so the time series is the one kind
        // that holds on to L1.
        QCOMPARE(fromLinks.Items(), kind == gkTimeSeries ? QStringList{"L1"} : QStringList{});
    }

    void okChecksInOrder_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("items");
        QTest::addColumn<bool>("results");
        QTest::addColumn<bool>("parameter");
        QTest::addColumn<QString>("message");
        QTest::newRow("no parameter") << int(gkTimeSeries) << 1 << true << false << "No parameter was selected";
        // Both the parameter and the items are missing here. The expected message shows that the
        // parameter is checked first.
        QTest::newRow("no parameter, no items") << int(gkTimeSeries) << 0 << true << false << "No parameter was selected";
        QTest::newRow("series without items") << int(gkTimeSeries) << 0 << true << true << "No items to graph";
        // Five items are the most a time series takes: this row is refused and "five items" below
        // passes. The limit does not hold for a profile, which passes with six.
        QTest::newRow("six items") << int(gkTimeSeries) << 6 << true << true << "Too many items to graph";
        QTest::newRow("profile without items") << int(gkProfile) << 0 << true << true << "No items to graph";
        QTest::newRow("flow without results") << int(gkSystemFlow) << 0 << false << true << "No results available to graph";
        QTest::newRow("five items") << int(gkTimeSeries) << 5 << true << true << "";
        QTest::newRow("one item") << int(gkTimeSeries) << 1 << true << true << "";
        QTest::newRow("profile of six") << int(gkProfile) << 6 << true << true << "";
        // The system flow has no use for a parameter or items, so it passes without either and
        // needs nothing but results.
        QTest::newRow("flow") << int(gkSystemFlow) << 0 << true << false << "";
        QTest::newRow("frequency") << int(gkFrequency) << 0 << true << true << "";
    }
    void okChecksInOrder()
    {
        QFETCH(int, kind);
        QFETCH(int, items);
        QFETCH(bool, results);
        QFETCH(bool, parameter);
        QFETCH(QString, message);
        // Detached before the window is made, since its opening choices depend on whether results
        // are there.
        if (!results) DetachResults();
        // Made on the heap because the window deletes itself after a successful OK. After a
        // refused one it stays open and the test deletes it.
        auto* form = new TGraphSelectForm;
        form->show();
        std::vector<TGraphRequest> handed;
        form->OnRequest = [&handed](const TGraphRequest& r) { handed.push_back(r); };
        // The kind comes before the items, as changing it can empty the list.
        form->SetGraphKind(kind);
        form->ItemsList()->clear();
        for (int i = 0; i < items; ++i) {
            // The remainder keeps the index within the six junctions; six items give N1 to N6,
            // each once.
            SelectInBrowser(ocJunction, i % 6);
            QTest::mouseClick(form->AddButton(), Qt::LeftButton);
        }
        QCOMPARE(form->ItemsList()->count(), items);
        // Index -1 is Qt's value for no selection in a combo box.
        if (!parameter) form->ParameterBox()->setCurrentIndex(-1);
        QPointer<TGraphSelectForm> alive(form);
        QTest::mouseClick(form->OKButton(), Qt::LeftButton);
        if (message.isEmpty()) {
            QVERIFY(dialogs_.Messages.empty());
            QCOMPARE(int(handed.size()), 1);
            QCOMPARE(handed[0].GraphKind, kind);
            QCOMPARE(int(handed[0].Items.size()), items);
            // The system flow hands over 0 in place of the variable, even if the box still shows a
            // parameter.
            QCOMPARE(handed[0].Variable, kind == gkSystemFlow ? 0 : Pressure);
            // The deletion is not finished when the click returns, so the event loop is run until
            // the guarded pointer turns null.
            QTRY_VERIFY(alive.isNull());
        } else {
            QCOMPARE(int(dialogs_.Messages.size()), 1);
            QCOMPARE(int(dialogs_.Messages[0].Kind), int(TMsgKind::Error));
            QCOMPARE(dialogs_.Messages[0].Text, message);
            QVERIFY(handed.empty());
            // A refused OK leaves the window open, so the user can correct the choice.
            QVERIFY(form->isVisible());
            delete form;
        }
    }

    void addAndDropTakeTheBrowsersObjectOfTheKind()
    {
        TGraphSelectForm form;
        form.ItemsList()->clear();
        // A pipe while nodes are chosen: "Add" refuses, a drop is ignored.
        SelectInBrowser(ocPipe, 1);
        // The button explains its refusal in a message, while the two drops after it must leave
        // the list empty.
        QTest::mouseClick(form.AddButton(), Qt::LeftButton);
        QCOMPARE(dialogs_.LastText(), QString("Must select a node object from Browser"));
        Drop(form, false, "L2");
        Drop(form, true, "L2");
        QVERIFY(form.Items().isEmpty());
        // A node: the drop adds the browser's current object, whatever the
        // dragged text, on the window and on the list.
        SelectInBrowser(ocReservoir, 0);
        Drop(form, false, "anything");
        Drop(form, true, "N7");
        // The same node was added twice and stands twice in the list: duplicates are not filtered
        // out.
        QCOMPARE(form.Items(), (QStringList{"N7", "N7"}));
        // Links: a node is refused, a pipe accepted.
        form.SetLinks(true);
        form.ItemsList()->clear();
        dialogs_.Messages.clear();
        QTest::mouseClick(form.AddButton(), Qt::LeftButton);
        QCOMPARE(dialogs_.LastText(), QString("Must select a link object from Browser"));
        Drop(form, false, "N7");
        QVERIFY(form.Items().isEmpty());
        SelectInBrowser(ocPipe, 4);
        Drop(form, false, "L5");
        QCOMPARE(form.Items(), QStringList{"L5"});
        // Items disabled (frequency): drops add nothing.
        form.SetGraphKind(gkFrequency);
        Drop(form, false, "L5");
        QVERIFY(form.Items().isEmpty());
    }

    void deleteAndMoveKeepTheSelection()
    {
        TGraphSelectForm form;
        form.ItemsList()->clear();
        form.ItemsList()->addItems({"A", "B", "C"});
        form.ItemsList()->setCurrentRow(1);
        // The selection moves with the item: B goes from row 1 to row 0. The second call finds it
        // at the top and must change nothing.
        form.BtnMoveUpClick();
        QCOMPARE(form.Items(), (QStringList{"B", "A", "C"}));
        QCOMPARE(form.ItemsList()->currentRow(), 0);
        form.BtnMoveUpClick();
        QCOMPARE(form.Items(), (QStringList{"B", "A", "C"}));
        // Two steps down take B from row 0 to row 2, past A and then C, and it stays selected.
        form.BtnMoveDownClick();
        form.BtnMoveDownClick();
        QCOMPARE(form.Items(), (QStringList{"A", "C", "B"}));
        QCOMPARE(form.ItemsList()->currentRow(), 2);
        form.ItemsList()->setCurrentRow(1);
        // Deleting C in row 1 selects B, which moves up into its place. Deleting B, then the last
        // row, selects A before it.
        form.BtnDeleteClick();
        QCOMPARE(form.Items(), (QStringList{"A", "B"}));
        QCOMPARE(form.ItemsList()->currentItem()->text(), QString("B"));
        form.BtnDeleteClick();
        QCOMPARE(form.ItemsList()->currentItem()->text(), QString("A"));
    }

    void profilesSavedAndLoaded()
    {
        TGraphSelectForm form;
        // The suggested identifier is made from this name without its folder and extension:
        // "/data/Town.net" gives "Profile for Town".
        form.ProjectFileName = "/data/Town.net";
        form.SetGraphKind(gkProfile);
        form.ItemsList()->clear();
        form.ItemsList()->addItems({"N1", "N3", "N2"});
        QString identifier;
        dialogs_.DialogActions.push_back([&identifier](QObject* dialog) {
            auto* query = qobject_cast<QInputDialog*>(dialog);
            // The texts are stored and compared outside, because QCOMPARE returns without a value
            // on failure and cannot stand in a function that returns int.
            identifier = query->windowTitle() + "|" + query->labelText() + "|" + query->textValue();
            query->setTextValue("Main line");
            // A result of 1 accepts the dialog. Further down, 0 cancels it.
            return 1;
        });
        const QString file = dir_.filePath("main.pro");
        dialogs_.FileAnswers.push_back({file, false, 1});
        form.BtnSaveClick();
        QCOMPARE(identifier, QString("Save Profile|Profile identifier:|Profile for Town"));
        QCOMPARE(dialogs_.FileTitles.last(), QString("Save Profile As"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file holds the identifier on its first line, then one ID per line in the order of
        // the list and not sorted.
        QCOMPARE(f.readAll(), QByteArray("Main line\nN1\nN3\nN2\n"));
        // Loaded back: the identifier dropped.
        form.ItemsList()->clear();
        dialogs_.FileAnswers.push_back({file, false, 1});
        form.BtnLoadClick();
        QCOMPARE(dialogs_.FileTitles.last(), QString("Open Profile"));
        QCOMPARE(form.Items(), (QStringList{"N1", "N3", "N2"}));
        // An unreadable file: an error naming it, the list kept.
        dialogs_.FileAnswers.push_back({dir_.filePath("gone.pro"), false, 1});
        form.BtnLoadClick();
        QCOMPARE(dialogs_.Messages.back().Kind, TMsgKind::Error);
        QVERIFY(dialogs_.LastText().contains(dir_.filePath("gone.pro")));
        QCOMPARE(form.Items(), (QStringList{"N1", "N3", "N2"}));
        // Cancelling the identifier writes nothing.
        dialogs_.DialogActions.push_back([](QObject*) { return 0; });
        // The identifier is asked for before the file name, so after a cancel no file chooser may
        // open and the count must stand still.
        const int choosers = int(dialogs_.FileTitles.size());
        form.BtnSaveClick();
        QCOMPARE(int(dialogs_.FileTitles.size()), choosers);
    }

    void timeSeriesWindowRefreshesItsValuesNotItsTitles()
    {
        const QString observed = dir_.filePath("p.dat");
        // The second line has no ID and so continues N2. The file gives two points, 11 at 0.5
        // hours and 12.5 at 1 hour.
        QVERIFY(WriteBytesTo(observed, "N2 0.5 11\n1 12.5\n"));
        // Slot 2 holds the observed pressures. This numbering differs from the Pressure constant
        // used in the request.
        CalibNodeFiles[2] = {observed, {"N2=1"}};
        TGraphRequest request;
        request.GraphKind = gkTimeSeries;
        request.ObjectKind = GRAPH_NODES;
        request.Variable = Pressure;
        request.Items = {"N2"};
        auto form = std::make_unique<TGraphForm>(request);
        QVERIFY(form->CreateGraph());
        form->show();
        QCOMPARE(form->windowTitle(), QString(" Time Series Plot - Pressure for Node N2"));
        QCOMPARE(form->Chart()->title(), QString("Pressure for Node N2"));
        QCOMPARE(int(form->LineSeries().size()), 1);
        QCOMPARE(form->LineSeries()[0]->name(), QString("Computed"));
        // Node N2 has i = 1, so the values are 10 + 1 + 0 = 11 and 10 + 1 + 1 = 12.
        QCOMPARE(form->LineSeries()[0]->points(), (QList<QPointF>{{0, 11}, {1, 12}}));
        QVERIFY(form->ObservedSeries());
        QCOMPARE(form->ObservedSeries()->name(), QString("Observed"));
        QCOMPARE(form->ObservedSeries()->points(), (QList<QPointF>{{0.5, 11}, {1, 12.5}}));
        // One item: no legend, but the user may show it.
        QVERIFY(!form->Chart()->legend()->isVisible());
        form->Chart()->legend()->show();
        // Lets the legend carry out its pending layout before its markers are looked at.
        QCoreApplication::processEvents();
        QVERIFY(form->Chart()->legend()->markers(form->ObservedSeries())[0]->isVisible());
        // The series' look is the preferences' slot 0, the points' slot 5.
        QCOMPARE(form->LineSeries()[0]->pen().color(), QColor(255, 0, 0));
        QCOMPARE(form->ObservedSeries()->color(), QColor(0, 128, 0));
        // The cursor's read-out.
        QCOMPARE(form->CursorText("Computed", QPointF(1.5, 12)),
                 QString("Computed\nTime (hours): 1:30 Hrs\nPressure (m): 12.00"));
        // An edit and a new run: other values, the same titles.
        Attach(20, "graph2.out");
        form->Chart()->setTitle("Pressure for Node N2");
        // The window is not called directly: it must be reached through the general refresh that
        // follows a run. The new offset gives 20 + 1 + p, that is 21 and 22.
        RefreshResultsViews();
        QCOMPARE(form->LineSeries()[0]->points(), (QList<QPointF>{{0, 21}, {1, 22}}));
        QCOMPARE(form->windowTitle(), QString(" Time Series Plot - Pressure for Node N2"));
        QCOMPARE(form->Chart()->title(), QString("Pressure for Node N2"));
        // Copy as text to a file: the graph's lines exactly.
        TCopyChoice choice;
        choice.Destination = TCopyDestination::File;
        choice.Format = TCopyFormat::Text;
        choice.FileName = dir_.filePath("copy.txt");
        form->CopyTo(choice);
        QFile copied(choice.FileName);
        QVERIFY(copied.open(QIODevice::ReadOnly));
        // The first line is the project's title, set in BuildProject(). Each column is padded to
        // 16 characters and followed by a tab or the line's end. The computed values are the new
        // ones, while the observed points still come from their file.
        QCOMPARE(QString::fromUtf8(copied.readAll()),
                 QString("Line\n Time Series Plot - Pressure for Node N2\n"
                         "Series          \tTime (hours)    \tPressure (m)    \n"
                         "Computed        \t0.0000          \t21.0000         \n"
                         "Computed        \t1.0000          \t22.0000         \n"
                         "Observed        \t0.5000          \t11.0000         \n"
                         "Observed        \t1.0000          \t12.5000         \n"));
        // Without observed points the series stays out of the legend.
        CalibNodeFiles[2] = {};
        // The series object itself stays in the chart when its points are gone, so its legend
        // marker is what has to disappear.
        QVERIFY(form->RefreshGraph());
        QVERIFY(!form->Chart()->legend()->markers(form->ObservedSeries())[0]->isVisible());
    }

    void aSteadyRunShowsItsOneValueAsAPoint()
    {
        TResultsFileContents one = Contents(0);
        // Attach() writes two periods, so this test repeats its steps with a file that has one.
        one.Periods = 1;
        DetachResults();
        const QString file = dir_.filePath("steady.out");
        QVERIFY(WriteResultsFileTo(file, one));
        QCOMPARE(int(CheckResultsFile(file)), int(lrSuccess));
        ResultsAvailable = true;
        QVERIFY(AttachResults());
        SetOutputUnits();
        TGraphRequest request;
        request.GraphKind = gkTimeSeries;
        request.ObjectKind = GRAPH_NODES;
        request.Variable = Pressure;
        request.Items = {"N2", "N3"};
        auto form = std::make_unique<TGraphForm>(request);
        QVERIFY(form->CreateGraph());
        QCOMPARE(int(form->LineSeries().size()), 2);
        for (QLineSeries* line : form->LineSeries()) {
            QCOMPARE(line->points().size(), 1);
            // A line through a single point has no length and would draw nothing, so the point
            // itself must be shown.
            QVERIFY(line->pointsVisible());
        }
        // Several periods keep plain lines.
        Attach(0, "graph3.out");
        auto longer = std::make_unique<TGraphForm>(request);
        QVERIFY(longer->CreateGraph());
        QVERIFY(!longer->LineSeries()[0]->pointsVisible());
    }

    void anEditAndARerunChangeTheValuesNotTheTitles()
    {
        // The example town: the first junction's pressure, then every base
        // demand 30 % higher and the analysis run again.
        DetachResults();
        NewProject();
        ResetMapDisplayDefaults();
        QVERIFY(OpenInputFile(QString(AQ_EXAMPLES) + "/town.inp"));
        UpdateUnits();
        // Sends the files of the run to this test's own folder.
        TempDir = dir_.path() + "/";
        TRunHost host;
        // This callback is how the second run reaches the open window. The test never asks the
        // graph to refresh itself.
        host.RefreshViews = [] { RefreshResultsViews(); };
        QCOMPARE(int(RunAnalysisCommand(false, host)), int(lrSuccess));
        TGraphRequest request;
        request.GraphKind = gkTimeSeries;
        request.ObjectKind = GRAPH_NODES;
        request.Variable = Pressure;
        request.Items = {ProjectNet.IdAt(ocJunction, 0)};
        TGraphForm form(request);
        QVERIFY(form.CreateGraph());
        // The titles and points are copied now, so that they can be compared after the second run
        // has changed the window in place.
        const QString caption = form.windowTitle(), title = form.Chart()->title();
        const QString left = form.Chart()->axes(Qt::Vertical)[0]->titleText();
        const QList<QPointF> before = form.LineSeries()[0]->points();
        QCOMPARE(int(before.size()), Output.PeriodCount);
        for (int i = 0; i < ProjectNet.Count(ocJunction); ++i) {
            // A reference to the stored text, so assigning to it edits the project. A demand of
            // "100" becomes "130".
            QString& demand = ProjectNet.NodeAt(ocJunction, i)->PropValues[slot::JuncDemand];
            float value = 0;
            QVERIFY(TextToSingle(demand, value));
            // QString::number writes a decimal point in every locale, so the comma locale does not
            // get into the project's data.
            demand = QString::number(1.3 * value);
        }
        QCOMPARE(int(RunAnalysisCommand(false, host)), int(lrSuccess));
        const QList<QPointF> after = form.LineSeries()[0]->points();
        QCOMPARE(after.size(), before.size());
        // The same times, other pressures; at the start, before the tanks
        // and controls answer, more demand means less pressure.
        int changed = 0;
        for (int p = 0; p < after.size(); ++p) {
            QCOMPARE(after[p].x(), before[p].x());
            // Differences up to 0.001 count as equal, so rounding alone cannot pass for a new
            // result.
            if (std::fabs(after[p].y() - before[p].y()) > 1e-3) ++changed;
        }
        QVERIFY(changed > 0);
        QVERIFY(after[0].y() < before[0].y());
        QCOMPARE(form.windowTitle(), caption);
        QCOMPARE(form.Chart()->title(), title);
        QCOMPARE(form.Chart()->axes(Qt::Vertical)[0]->titleText(), left);
        // The results are detached before the files of the run are deleted.
        DetachResults();
        DeleteRunFiles();
    }

    void profileLabelsAreTheNodeIDs()
    {
        TGraphRequest request;
        request.GraphKind = gkProfile;
        request.ObjectKind = GRAPH_PROFILE_NODES;
        request.Variable = Pressure;
        request.Period = 1;
        // The unknown ID is skipped and leaves no gap or empty label. The other three keep their
        // places along the line, at distances 0, 20 and 50 from N1.
        request.Items = {"N1", "gone", "N3", "N6"};
        TGraphForm form(request);
        QVERIFY(form.CreateGraph());
        form.resize(500, 400);
        form.show();
        // Labels are placed from the chart's layout, which is settled once the window has its size
        // and is on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QStringList texts;
        for (QGraphicsSimpleTextItem* label : form.PointLabels()) texts << label->text();
        QCOMPARE(texts, (QStringList{"N1", "N3", "N6"}));
        // Each label sits just above its point.
        const QPointF at = form.Chart()->mapToPosition(QPointF(20, 13), form.Chart()->series().first());
        const QRectF box = form.PointLabels()[1]->sceneBoundingRect();
        QVERIFY(std::fabs(box.center().x() - at.x()) < 2);
        // The vertical coordinate grows downwards, so a smaller bottom edge means above the point,
        // here by less than 10 pixels.
        QVERIFY(box.bottom() <= at.y() && box.bottom() > at.y() - 10);
        QCOMPARE(form.Chart()->axes(Qt::Horizontal)[0]->titleText(), QString("Distance"));
    }

    void graphOptionsDefaultStoresThePreferences()
    {
        TGraphRequest request;
        request.GraphKind = gkTimeSeries;
        request.ObjectKind = GRAPH_NODES;
        request.Variable = Pressure;
        request.Items = {"N1", "N2"};
        TGraphForm form(request);
        QVERIFY(form.CreateGraph());
        QVERIFY(form.Chart()->legend()->isVisible());
        // The preferences are global and outlast this test, so a copy is kept for comparison and
        // put back at the end.
        const TGraphOptions before = GraphOptions;
        // Makes a dialog action for either state of the "Default" box. It cancels with 0 if the
        // dialog is another one or hides that box.
        auto edit = [](bool setDefault) {
            return [setDefault](QObject* dialog) {
                auto* options = qobject_cast<TChartOptionsForm*>(dialog);
                if (!options || options->DefaultBox()->isHidden()) return 0;
                options->GridBox(1)->setCurrentIndex(gsSolid);
                // The width box edits the series chosen here, so the choice must come before the
                // width. Index 1 is the second series.
                options->SeriesBox()->setCurrentIndex(1);
                options->LineWidthBox()->setValue(5);
                options->DefaultBox()->setChecked(setDefault);
                return 1;
            };
        };
        // Without "Default" only the chart changes.
        dialogs_.DialogActions.push_back(edit(false));
        QVERIFY(form.ShowOptions());
        QCOMPARE(form.LineSeries()[1]->pen().width(), 5);
        // The accepted edit reached the chart, but the stored preferences must still equal the
        // copy.
        QCOMPARE(GraphOptions.AxisGridStyle[1], before.AxisGridStyle[1]);
        QCOMPARE(GraphOptions.LineWidth[1], before.LineWidth[1]);
        // With it the preferences take the look, series 2 into slot 1.
        dialogs_.DialogActions.push_back(edit(true));
        QVERIFY(form.ShowOptions());
        QCOMPARE(GraphOptions.AxisGridStyle[1], int(gsSolid));
        QCOMPARE(GraphOptions.LineWidth[1], 5);
        // Series 1 was not edited, so its slot must come through the storing unchanged.
        QCOMPARE(GraphOptions.LineWidth[0], before.LineWidth[0]);
        // The reports' use: no "Default" box.
        dialogs_.DialogActions.push_back(edit(true));
        // Called with false, the dialog hides its "Default" box. The action sees this and cancels,
        // so a result of false is the proof.
        QVERIFY(!EditChartOptions(*form.Chart(), false));
        GraphOptions = before;
    }

    void copiesArePicturesOfTheChartAndPrintFitsOnePage()
    {
        TGraphRequest request;
        request.GraphKind = gkTimeSeries;
        request.ObjectKind = GRAPH_NODES;
        request.Variable = Pressure;
        request.Items = {"N1", "N4"};
        TGraphForm form(request);
        QVERIFY(form.CreateGraph());
        form.resize(480, 360);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The right button opens "Graph Options".
        emit form.ChartView()->customContextMenuRequested(QPoint(50, 50));
        QCOMPARE(dialogs_.DialogNames.last(), QString("graph-options"));
        TCopyChoice choice;
        choice.Destination = TCopyDestination::File;
        choice.Format = TCopyFormat::Bitmap;
        choice.FileName = dir_.filePath("chart.png");
        form.CopyTo(choice);
        const QImage bitmap(choice.FileName);
        QCOMPARE(bitmap.size(), form.ChartView()->size());
        // The title's blue is in the picture.
        bool blue = false;
        // The title stands at the top, so the upper quarter is enough to search. Both loops end at
        // the first pixel of pure blue.
        for (int y = 0; y < bitmap.height() / 4 && !blue; ++y)
            for (int x = 0; x < bitmap.width() && !blue; ++x) blue = bitmap.pixelColor(x, y) == QColor(0, 0, 255);
        QVERIFY(blue);
        choice.Format = TCopyFormat::Metafile;
        choice.FileName = dir_.filePath("chart.svg");
        form.CopyTo(choice);
        QFile svg(choice.FileName);
        QVERIFY(svg.open(QIODevice::ReadOnly));
        const QByteArray vector = svg.readAll();
        QVERIFY(vector.contains("<svg"));
        // The title can be found as plain text, so the picture holds real text and not an image of
        // it. Two items give the title "Selected Nodes" instead of one ID.
        QVERIFY(vector.contains("Pressure for Selected Nodes"));
        // Printed: one page, the chart as wide as the margins allow and
        // centred between them.
        TPrintControl printer;
        form.Print(printer, dPages);
        QCOMPARE(printer.PageCount(), 1);
        const QImage page = printer.PageImage(0);
        // Grows into the smallest rectangle around everything that is not white. Each second pixel
        // is sampled in both directions, so its edges can be off by a pixel or so, well within the
        // tolerances below.
        QRect drawn;
        const QColor white(Qt::white);
        for (int y = 0; y < page.height(); y += 2)
            for (int x = 0; x < page.width(); x += 2)
                if (page.pixelColor(x, y) != white) drawn |= QRect(x, y, 1, 1);
        QVERIFY(!drawn.isEmpty());
        const double dpi = page.width() / printer.PageWidthInches();
        // Converts the space between the margins to pixels: a page 8.5 inches wide with 1 inch
        // margins at 100 dots per inch would give 650, with 13 pixels of tolerance.
        const double width = (printer.PageWidthInches() - printer.LeftMargin() - printer.RightMargin()) * dpi;
        QVERIFY(std::fabs(drawn.width() - width) < 0.02 * width);
        // The window was sized 480 by 360, so the printed chart must keep a height of 0.75 times
        // its width.
        QVERIFY(std::fabs(double(drawn.height()) / drawn.width() - 360.0 / 480.0) < 0.02);
    }

    void aGraphThatCannotBeReadIsNotBuilt()
    {
        const QString file = dir_.filePath("cut.out");
        Attach(10, "cut.out");
        // Cut short after it was attached, so the file passes its check and the failure comes when
        // the graph reads its values.
        QVERIFY(QFile::resize(file, 900));
        TGraphRequest request;
        request.GraphKind = gkSystemFlow;
        request.ObjectKind = 0;
        TGraphForm form(request);
        QVERIFY(!form.CreateGraph());
        // The user is told which file could not be read, and CreateGraph() reports the failure to
        // its caller through its result.
        QVERIFY(dialogs_.LastText().contains(file));
    }

    void everyGraphScreenshotRenders_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("extra");
        for (const char* name : {"graph-select", "graph-series", "graph-profile", "graph-frequency", "graph-flow",
                                 "graph-reaction", "graph-options", "contour", "contour-options"})
            QTest::newRow(name) << QString(name) << QStringList{};
        QTest::newRow("series of two pipes") << "graph-series" << QStringList{"--variable", "Flow", "--items", "P1,P2"};
        // The extra arguments go to the program as they stand, placed between the window's name
        // and the project file.
        QTest::newRow("contour at a period") << "contour" << QStringList{"--run", "--period", "5", "--variable", "Head"};
    }
    void everyGraphScreenshotRenders()
    {
#ifndef AQ_MAIN_PROGRAM
        QSKIP("the program is not built here");
#else
        QFETCH(QString, window);
        QFETCH(QStringList, extra);
        // The number of extra arguments is part of the name: "contour0.png" and "contour5.png"
        // stay apart, so a picture left by one row cannot pass for the result of another.
        const QString out = dir_.filePath(window + QString::number(extra.size()) + ".png");
        QProcess program;
        QStringList arguments{"--screenshot", out, "--window", window};
        arguments << extra << QString(AQ_EXAMPLES) + "/town.inp";
        program.start(AQ_MAIN_PROGRAM, arguments);
        // The program is a separate process that may have to run a whole analysis first, so it
        // gets up to two minutes, given in milliseconds.
        QVERIFY(program.waitForFinished(120000));
        // On failure the program's own error output becomes the test's message.
        QVERIFY2(program.exitCode() == 0, program.readAllStandardError().constData());
        QImage picture(out);
        QVERIFY(!picture.isNull());
        QVERIFY(picture.width() > 100 && picture.height() > 100);
#endif
    }
};

// Provides main() with the QApplication that widgets need. The moc file is included below because
// the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(GraphWindowTest)
#include "graphwin_test.moc"
