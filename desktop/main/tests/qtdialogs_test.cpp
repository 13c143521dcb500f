// The program's own windows behind the dialogs interface: Qt message boxes
// and file dialogs, the import error report, the scenario export dialog and
// the progress panel.
#include "Uinperrform.h"
#include "Uqtdialogs.h"
#include "main_test_support.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace {

// Runs `act` on the modal window once it is up.
void WhenModal(std::function<void(QWidget*)> act)
{
    // Must be called before the call that opens the dialog: that call blocks, and the timer then
    // ticks inside the dialog's own event loop. The timer lives on the heap because it has to
    // outlast this function.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before act runs, since act may itself process events, as the wait in
            // openDialogOffersReadOnly does, and another tick would then run it a second time.
            timer->stop();
            // Deleted later, not here, because this code runs inside the timer's own timeout
            // signal.
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start();
}

} // namespace

class TQtDialogsTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls a slot ending in _data first and then runs the slot of the same name once for
    // each row it added.
    void storedFiltersMatchBothCases_data();
    void storedFiltersMatchBothCases();
    void carriageReturnsBreakLines();
    void messageBoxReturnsTheButtonClicked();
    void openDialogOffersReadOnly();
    void importErrorReportShowsTheLines();
    void scenarioExportWritesTheTickedGroups();
    void progressPanelReplacesTheStatusBar();
};

void TQtDialogsTest::storedFiltersMatchBothCases_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("qt");
    // Each caption and pattern pair becomes one Qt filter, with the pattern in upper and lower
    // case. "*.*" has no letters, so it appears once.
    QTest::newRow("network") << "Network files (*.NET)|*.NET|All files|*.*"
                             << QStringList{"Network files (*.NET) (*.NET *.net)", "All files (*.*)"};
    // Patterns split at the semicolon become separated by spaces. The mixed-case "*.Png" turns
    // into "*.PNG *.png", so its own spelling is not kept.
    QTest::newRow("two patterns") << "Pictures|*.BMP;*.Png"
                                  << QStringList{"Pictures (*.BMP *.bmp *.PNG *.png)"};
    QTest::newRow("empty") << "" << QStringList{};
}

void TQtDialogsTest::storedFiltersMatchBothCases()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, qt);
    QCOMPARE(QtFileFilters(stored), qt);
}

void TQtDialogsTest::carriageReturnsBreakLines()
{
    // A lone carriage return becomes a line feed.
    QCOMPARE(MessageText("Select number of decimal places to\ruse"),
             QString("Select number of decimal places to\nuse"));
    // The pair \r\n must give one line break, not two.
    QCOMPARE(MessageText("a\r\nb"), QString("a\nb"));
}

void TQtDialogsTest::messageBoxReturnsTheButtonClicked()
{
    TQtDialogs dialogs;
    QString shown;
    // shown is captured by reference and read after Message returns, so it has to outlive the
    // dialog.
    WhenModal([&shown](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        shown = box->text();
        // Compared inside QVERIFY because the two calls return different pointer types, which
        // QCOMPARE does not take.
        QVERIFY(box->defaultButton() == box->button(QMessageBox::Yes));
        QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
    });
    const int answer = dialogs.Message(TMsgKind::Confirmation, "Save changes made to current project?",
                                       mbYes | mbNo | mbCancel, mbYes);
    // The click goes to Qt's No button, but the answer comes back as the program's own mbNo. No
    // also differs from the default Yes, so returning the default would fail.
    QCOMPARE(answer, int(mbNo));
    QCOMPARE(shown, QString("Save changes made to current project?"));

    // Return is sent to the box, not to a button, so it is the default button that answers.
    WhenModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Return); });
    QCOMPARE(dialogs.Message(TMsgKind::Error, "Could not open file", mbOK, mbOK), int(mbOK));
}

void TQtDialogsTest::openDialogOffersReadOnly()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("lake.NET");
    // Creates an empty file for the dialog to find. The temporary QFile closes it at the end of
    // the statement.
    QVERIFY(QFile(file).open(QIODevice::WriteOnly));
    TQtDialogs dialogs;
    QStringList filters;
    // Filled in while the dialog is up and checked after OpenFile returns. They start false, so a
    // step that was never reached fails the test.
    bool nonNative = false, offered = false, ticked = false;
    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog)
            return;
        // The click below is placed by coordinates, so the dialog has to be shown and laid out
        // first.
        QTest::qWaitForWindowExposed(dialog);
        // The check box and the name field can be found as child widgets only in Qt's own dialog,
        // not in a native one.
        nonNative = dialog->testOption(QFileDialog::DontUseNativeDialog);
        filters = dialog->nameFilters();
        for (QCheckBox* box : dialog->findChildren<QCheckBox*>()) {
            if (box->text() != "Open as read-only")
                continue;
            offered = box->isVisible();
            // On the box itself: a check box spanning the dialog takes clicks
            // on its indicator and text only.
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
            ticked = box->isChecked();
        }
        // fileNameEdit is the object name Qt gives the name field in its own file dialog.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!name) {
            // Closes the dialog so that OpenFile returns and the checks below fail, where a dialog
            // left open would block the test.
            dialog->reject();
            return;
        }
        name->clear();
        QTest::keyClicks(name, "lake.NET");
        QTest::keyClick(name, Qt::Key_Return);
        // Still visible means that Return did not accept the name. Rejecting ends the modal loop
        // here too.
        if (dialog->isVisible())
            dialog->reject();
    });
    TFileRequest request;
    request.Title = "Open a Project";
    request.Filter = "Network files (*.NET)|*.NET|Input file (*.INP)|*.INP|All files|*.*";
    request.Directory = dir.path();
    request.OfferReadOnly = true;
    const TFileAnswer answer = dialogs.OpenFile(request);
    QVERIFY(nonNative);
    QVERIFY(offered);
    QVERIFY(ticked);
    // The request holds three caption and pattern pairs, so three filters are expected.
    QCOMPARE(filters.size(), 3);
    QVERIFY(SameFile(answer.FileName, file));
    QVERIFY(answer.ReadOnly);
    // Nothing above picks another filter. The first of the three is expected as 1, so a change to
    // counting from 0 would fail here.
    QCOMPARE(answer.FilterIndex, 1);
}

void TQtDialogsTest::importErrorReportShowsTheLines()
{
    TMainFixture f;
    TInpErrDialog dialog;
    QString text;
    // Starts true, so the check for a disabled Print button also fails if the action never runs.
    bool printable = true;
    // The fixture hands the dialog to this action in place of a user. The returned 1 equals
    // QDialog::Accepted.
    f.Script.DialogActions.push_back([&](QObject* shown) {
        auto* d = qobject_cast<TInpErrDialog*>(shown);
        text = d->Report()->toPlainText();
        printable = d->PrintButton()->isEnabled();
        return 1;
    });
    ShowInpErrReport(dialog, "/data/bad.inp", {"Error 201: syntax error in [PIPES]", "  P1 J1"},
                     false);
    QCOMPARE(f.Script.DialogNames, QStringList{"inperr"});
    QCOMPARE(dialog.windowTitle(), QString("Import File Error Report"));
    // Only the fixed start of the heading is compared, not the way the path after it is written.
    QVERIFY(text.startsWith("Error Report for File "));
    QVERIFY(text.contains("Error 201: syntax error in [PIPES]"));
    QVERIFY(!printable);
    QVERIFY(dialog.Report()->isReadOnly());
}

void TQtDialogsTest::scenarioExportWritesTheTickedGroups()
{
    TMainFixture f;
    TMainForm& form = f.Start(f.CopyExample("town.inp"));
    f.Script.DialogActions.push_back([](QObject* shown) {
        for (QCheckBox* box : static_cast<QWidget*>(shown)->findChildren<QCheckBox*>()) {
            // Each box is looked at before it may be clicked. Returning 0, which is
            // QDialog::Rejected, cancels the export, and the checks on the saved file then fail.
            if (box->isChecked())
                return 0;  // every group starts cleared
            if (box->text() == "Pipe Diameters")
                QTest::mouseClick(box, Qt::LeftButton);
        }
        auto* notes = static_cast<QWidget*>(shown)->findChild<QPlainTextEdit*>();
        QTest::keyClicks(notes, "larger mains");
        return 1;
    });
    // Queued before Execute because the save dialog comes up inside that call, after the export
    // dialog is accepted.
    f.Script.FileAnswers.push_back(f.Answer(f.Path("bigger.scn")));
    QVERIFY(form.Execute(TCommand::ExportScenario));
    QCOMPARE(f.Script.DialogNames.last(), QString("exportscenario"));
    QCOMPARE(f.Script.FileTitles.last(), QString("Save Scenario As"));
    QFile file(f.Path("bigger.scn"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY(text.contains("larger mains"));
    QVERIFY(text.contains("[DIAMETERS]"));
    // Demands and roughness were left unticked, so their sections must be missing while
    // [DIAMETERS] is there.
    QVERIFY(!text.contains("[DEMANDS]"));
    QVERIFY(!text.contains("[ROUGHNESS]"));
}

void TQtDialogsTest::progressPanelReplacesTheStatusBar()
{
    TMainFixture f;
    TMainForm& form = f.Start();
    QVERIFY(!form.ProgressPanel()->isVisible());
    // A status text brings up the progress panel and hides the auto-length panel; the two swap
    // places.
    form.ShowStatus("Reading input file...");
    QVERIFY(form.ProgressPanel()->isVisible());
    QVERIFY(!form.AutoLengthPanel()->isVisible());
    auto* bar = form.ProgressPanel()->findChild<QProgressBar*>();
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    // With a range of 0 to 100 the number is a percentage and reaches the bar unscaled: 40 gives
    // 40.
    form.ShowProgress(40);
    QCOMPARE(bar->value(), 40);
    // An empty status text ends the progress display and brings the other panel back.
    form.ShowStatus(QString());
    QVERIFY(!form.ProgressPanel()->isVisible());
    QVERIFY(form.AutoLengthPanel()->isVisible());
}

// QTEST_MAIN supplies main and the application object. The .moc file is included after it because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TQtDialogsTest)
#include "qtdialogs_test.moc"
