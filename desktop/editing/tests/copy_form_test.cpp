// The "Copy" dialog: its caption from the active window's, the destinations
// and forms it offers, the form fixed to text, and the "Save As" chooser
// that follows for a file.
#include "Dcopy.h"

#include "Udialogs.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

namespace {

void Click(QAbstractButton* b)
{
    // Clicks near the left edge, at half height, because a radio button reacts only over its
    // indicator and label; the centre of a button stretched wider than its text could miss both.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
}

} // namespace

// Qt Test runs init and cleanup around every test function and data row, so each starts with empty
// answer queues and empty records of the dialogs shown.
class TestCopyForm : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        script_ = std::make_unique<TScriptedDialogs>();
        SetDialogs(script_.get());
    }
    void cleanup()
    {
        // The global pointer is cleared before the object it refers to is destroyed, so it never
        // dangles between tests.
        SetDialogs(nullptr);
        script_.reset();
    }

    // Qt Test finds a test's table by the _data suffix, so the two names must change together.
    void captionIsTheWindowsUpToTheDash_data();
    void captionIsTheWindowsUpToTheDash();
    void offersDestinationsAndForms();
    void fixedToTextOffersTextOnly();
    void fileChoiceAsksSaveAsWithTheFormsFilter_data();
    void fileChoiceAsksSaveAsWithTheFormsFilter();
    void cancellingEitherStepCancelsTheCopy();

private:
    std::unique_ptr<TScriptedDialogs> script_;
};

void TestCopyForm::captionIsTheWindowsUpToTheDash_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("caption");
    QTest::newRow("plain") << "Status Report" << "Copy Status Report";
    QTest::newRow("with a dash part") << "Time Series Plot - Pressure" << "Copy Time Series Plot";
    // The cut is at the first spaced dash: "Network Table - Nodes - 6:00 Hrs" keeps only "Network
    // Table", while the hyphen in "Pump-1 Energy" stays.
    QTest::newRow("two dashes") << "Network Table - Nodes - 6:00 Hrs" << "Copy Network Table";
    QTest::newRow("dash without a space") << "Pump-1 Energy" << "Copy Pump-1 Energy";
    // An empty window title still gives the prefix, trailing space included.
    QTest::newRow("empty") << "" << "Copy ";
}

void TestCopyForm::captionIsTheWindowsUpToTheDash()
{
    QFETCH(QString, window);
    QFETCH(QString, caption);
    QCOMPARE(TCopyToForm::CaptionFor(window), caption);
    TCopyToForm form(window);
    QCOMPARE(form.windowTitle(), caption);
}

void TestCopyForm::offersDestinationsAndForms()
{
    TCopyToForm form("Network Map");
    form.show();
    // The window must be shown and laid out first, since Click takes its position from the
    // button's current height.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.findChild<QGroupBox*>("DestGroup")->title(), QString("Copy To"));
    QCOMPARE(form.findChild<QGroupBox*>("FormatGroup")->title(), QString("Copy As"));
    QCOMPARE(form.ClipboardButton()->text(), QString("Clipboard"));
    QCOMPARE(form.FileButton()->text(), QString("File"));
    QCOMPARE(form.BitmapButton()->text(), QString("Bitmap"));
    QCOMPARE(form.MetafileButton()->text(), QString("Metafile (SVG)"));
    QCOMPARE(form.TextButton()->text(), QString("Data (Text)"));
    // Clipboard and bitmap at first.
    QCOMPARE(form.Choice().Destination, TCopyDestination::Clipboard);
    QCOMPARE(form.Choice().Format, TCopyFormat::Bitmap);
    Click(form.FileButton());
    // Destination and form are separate radio groups, so choosing the metafile must leave File
    // selected.
    Click(form.MetafileButton());
    QCOMPARE(form.Choice().Destination, TCopyDestination::File);
    QCOMPARE(form.Choice().Format, TCopyFormat::Metafile);
    Click(form.TextButton());
    QCOMPARE(form.Choice().Format, TCopyFormat::Text);
    // The form itself never supplies a file name here, even with File chosen; the name comes from
    // the later "Save As" step.
    QVERIFY(form.Choice().FileName.isEmpty());
}

void TestCopyForm::fixedToTextOffersTextOnly()
{
    TCopyToForm form("Status Report", true);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.TextButton()->isChecked());
    QVERIFY(!form.BitmapButton()->isEnabled());
    QVERIFY(!form.MetafileButton()->isEnabled());
    Click(form.BitmapButton());
    // The two halves of the request are treated apart: the destination changes to File, but the
    // bitmap form is ignored and text stays.
    form.SetChoice(TCopyDestination::File, TCopyFormat::Bitmap);
    QCOMPARE(form.Choice().Format, TCopyFormat::Text);
    QCOMPARE(form.Choice().Destination, TCopyDestination::File);
}

void TestCopyForm::fileChoiceAsksSaveAsWithTheFormsFilter_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("ext");
    // Filters are description and pattern pairs separated by "|". The form travels as an int and
    // is cast back in the test.
    QTest::newRow("bitmap") << int(TCopyFormat::Bitmap) << "Bitmap files (*.BMP)|*.BMP|All files|*.*" << "bmp";
    QTest::newRow("metafile") << int(TCopyFormat::Metafile) << "SVG files (*.SVG)|*.SVG|All files|*.*" << "svg";
    QTest::newRow("text") << int(TCopyFormat::Text) << "Text files (*.TXT)|*.TXT|All files|*.*" << "txt";
}

void TestCopyForm::fileChoiceAsksSaveAsWithTheFormsFilter()
{
    QFETCH(int, format);
    QFETCH(QString, filter);
    QFETCH(QString, ext);
    const TFileRequest request = TCopyToForm::SaveRequest(static_cast<TCopyFormat>(format));
    QCOMPARE(request.Title, QString("Save As"));
    QCOMPARE(request.Filter, filter);
    QCOMPARE(request.DefaultExt, ext);
    // Through the dialog: a bare name gets the form's extension.
    script_->DialogActions.push_back([format](QObject* o) {
        auto* form = qobject_cast<TCopyToForm*>(o);
        form->SetChoice(TCopyDestination::File, static_cast<TCopyFormat>(format));
        // The action's return value is the dialog's result: 1 accepts, 0 cancels.
        return 1;
    });
    script_->FileAnswers.push_back(TFileAnswer{"/tmp/picture", false, 1});
    TCopyChoice choice;
    QVERIFY(ExecuteCopyDialog("Graph - Flow", false, choice));
    QCOMPARE(choice.Destination, TCopyDestination::File);
    QCOMPARE(int(choice.Format), format);
    // For the bitmap row, "/tmp/picture" and "bmp" give "/tmp/picture.bmp".
    QCOMPARE(choice.FileName, "/tmp/picture." + ext);
    QCOMPARE(script_->DialogNames, QStringList{"copy"});
    QCOMPARE(script_->FileTitles, QStringList{"Save As"});
}

void TestCopyForm::cancellingEitherStepCancelsTheCopy()
{
    // The marker name shows whether a cancelled call has written to the caller's file name.
    TCopyChoice choice{TCopyDestination::Clipboard, TCopyFormat::Metafile, "untouched"};
    // The dialog cancelled.
    script_->DialogActions.push_back([](QObject*) { return 0; });
    QVERIFY(!ExecuteCopyDialog("Network Map", false, choice));
    // "Save As" cancelled.
    script_->DialogActions.push_back([](QObject* o) {
        qobject_cast<TCopyToForm*>(o)->SetChoice(TCopyDestination::File, TCopyFormat::Text);
        return 1;
    });
    // No file answer is queued, so the scripted chooser reports a cancel and the whole copy fails,
    // although the first dialog was accepted.
    QVERIFY(!ExecuteCopyDialog("Network Map", false, choice));
    QCOMPARE(choice.FileName, QString("untouched"));
    // The clipboard needs no file.
    script_->DialogActions.push_back([](QObject*) { return 1; });
    QVERIFY(ExecuteCopyDialog("Status Report", true, choice));
    QCOMPARE(choice.Destination, TCopyDestination::Clipboard);
    QCOMPARE(choice.Format, TCopyFormat::Text);
    // The single title comes from the cancelled "Save As" above; neither the cancelled dialog nor
    // the clipboard copy opened a chooser.
    QCOMPARE(script_->FileTitles, QStringList{"Save As"});
}

// Supplies main with an application object. The moc file is included below because the Q_OBJECT
// class is defined in this source file, not in a header.
QTEST_MAIN(TestCopyForm)
#include "copy_form_test.moc"
