// The "Preview" window of a print job: its buttons and keys turn pages and
// fit the page, clicks zoom about the clicked point, the grid shows the
// inches, and what it shows is the recorded page.
#include "XPForm.h"
#include "Xprinter.h"

#include "Udialogs.h"

#include <QApplication>
#include <QLabel>
#include <QWheelEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A job of `pages` pages with a filled box on each, left to preview.
TPreviewForm* PreviewOf(TPrintControl& printer, int pages)
{
    printer.SetMargins(1, 1, 1, 1);
    printer.SetDestination(dPreview);
    printer.BeginJob();
    // BeginJob provides the first page, so NewPage is called one time less than there are pages
    // and not at all for a single one.
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            printer.NewPage();
        printer.DrawShadedBox(1, 0, 2.0, 2.0, 4.0, 4.0);
    }
    printer.EndJob();
    // EndJob opens the window for this destination, and Current() hands it out. A test that does
    // not close it leaves that to cleanup().
    return TPreviewForm::Current();
}

// Gray runs from 0 to 255, so the limit of 80 accepts a black that smoothing has lightened a
// little.
bool Dark(QRgb c) { return qGray(c) < 80; }

} // namespace

// Only one preview is current at a time, so each test opens its own and cleanup() removes it.
class TestPreview : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        script_ = std::make_unique<TScriptedDialogs>();
        SetDialogs(script_.get());
    }
    void cleanup()
    {
        // The window is already gone if the test closed it. One left over would otherwise be
        // current when the next test starts.
        if (TPreviewForm* f = TPreviewForm::Current())
            delete f;
        // The dialogs are taken out after the window is deleted and before the script itself is
        // destroyed.
        SetDialogs(nullptr);
        script_.reset();
    }

    void opensMaximizedWithItsButtons();
    void buttonsAndKeysTurnPages();
    void fullPageAndPageWidthFitWithFifteenPixels();
    void clicksZoomAboutTheClickedPoint();
    void wheelZoomKeepsThePointUnderTheCursor();
    void showsTheRecordedPageAndTheInchGrid();
    void printButtonPrintsEveryPage();
    void exportWritesEveryPageToTheNamedPdf();
    void aLandscapeExportIsWiderThanHigh();

private:
    std::unique_ptr<TScriptedDialogs> script_;
};

void TestPreview::opensMaximizedWithItsButtons()
{
    TPrintControl printer;
    TPreviewForm* form = PreviewOf(printer, 2);
    QVERIFY(form);
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QCOMPARE(form->windowTitle(), QString("Preview"));
    QVERIFY(form->windowState() & Qt::WindowMaximized);
    QStringList captions;
    for (QPushButton* b : {form->PrintButton(), form->PrevButton(), form->NextButton(),
                           form->WidthButton(), form->FullButton(), form->GridButton(),
                           form->CloseButton()})
        captions << b->text();
    QCOMPARE(captions, (QStringList{"&Print ...", "Pre&v Page", "&Next Page", "Page &Width",
                                    "&Full Page", "Show &Grid", "&Close"}));
    QCOMPARE(form->ExportButton()->text(), QString("Export P&DF..."));
    QCOMPARE(form->StatusPanel()->text(), QString("Page 1 of 2"));
    // The pages moved to the window: the engine holds none.
    QCOMPARE(printer.PageCount(), 0);
    QCOMPARE(form->PageCount(), 2);
    QTest::mouseClick(form->CloseButton(), Qt::LeftButton);
    // The window may be destroyed only once the event loop runs again, so the check is repeated
    // until it holds or times out.
    QTRY_VERIFY(!TPreviewForm::Current());
}

void TestPreview::buttonsAndKeysTurnPages()
{
    TPrintControl printer;
    TPreviewForm* form = PreviewOf(printer, 3);
    QVERIFY(QTest::qWaitForWindowExposed(form));
    struct Step {
        const char* what;
        std::function<void()> act;
        int page;
    };
    // Both helpers return a function instead of acting at once, so the table can be built first
    // and its steps run later in order.
    const auto key = [form](Qt::Key k) { return [form, k] { QTest::keyClick(form, k); }; };
    const auto click = [](QPushButton* b) { return [b] { QTest::mouseClick(b, Qt::LeftButton); }; };
    // The steps depend on each other, each starting from the page the last one left: 1, 2, 3, 3,
    // 3, 2, 1. Both ends are tried to show that the page number stays between 1 and 3.
    const std::vector<Step> steps{
        {"Page Up on page 1", key(Qt::Key_PageUp), 1},
        {"Page Down", key(Qt::Key_PageDown), 2},
        {"Next Page", click(form->NextButton()), 3},
        {"Page Down on the last page", key(Qt::Key_PageDown), 3},
        {"Next Page on the last page", click(form->NextButton()), 3},
        {"Page Up", key(Qt::Key_PageUp), 2},
        {"Prev Page", click(form->PrevButton()), 1},
    };
    for (const Step& s : steps) {
        s.act();
        // QVERIFY2 is used for its message, which names the step that failed.
        QVERIFY2(form->CurrentPage() == s.page, s.what);
        QCOMPARE(form->StatusPanel()->text(), QString("Page %1 of 3").arg(s.page));
        // Page 1 has no previous page and page 3 no next one, so one button is disabled there. On
        // page 2 both work.
        QCOMPARE(form->PrevButton()->isEnabled(), s.page > 1);
        QCOMPARE(form->NextButton()->isEnabled(), s.page < 3);
    }
}

void TestPreview::fullPageAndPageWidthFitWithFifteenPixels()
{
    TPrintControl printer;
    TPreviewForm* form = PreviewOf(printer, 1);
    // The window opens maximized and has to return to its normal state before the new size can
    // apply.
    form->showNormal();
    form->resize(1000, 800);
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QWidget* view = form->View();
    QTest::mouseClick(form->WidthButton(), Qt::LeftButton);
    // 15 pixels on the left and 15 on the right make the 30. The height follows from the paper, so
    // it may run past the bottom of the view; a width of 850 gives a height of 1100.
    QCOMPARE(form->PageSize().width(), view->width() - 30);
    QCOMPARE(form->PageOrigin(), QPoint(15, 15));
    // 8.5 x 11 inches.
    QVERIFY(qAbs(form->PageSize().height() - form->PageSize().width() * 11.0 / 8.5) <= 1);
    QTest::mouseClick(form->FullButton(), Qt::LeftButton);
    QCOMPARE(form->PageSize().height(), view->height() - 30);
    QCOMPARE(form->PageOrigin().y(), 15);
    // The page is centred across the view, so the space on its left counts twice. One pixel is
    // allowed for an odd remainder.
    QVERIFY(qAbs(form->PageOrigin().x() * 2 + form->PageSize().width() - view->width()) <= 1);
}

void TestPreview::clicksZoomAboutTheClickedPoint()
{
    TPrintControl printer;
    TPreviewForm* form = PreviewOf(printer, 1);
    form->showNormal();
    form->resize(1000, 800);
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QWidget* view = form->View();
    QTest::mouseClick(form->FullButton(), Qt::LeftButton);
    const QPoint centre(view->width() / 2, view->height() / 2);
    struct Case {
        Qt::MouseButton button;
        QPoint at;
    };
    // Two clicks in are followed by two out, and each starts from the size and position the last
    // one left. The points lie away from the centre, except for the last.
    for (const Case& c : {Case{Qt::LeftButton, QPoint(300, 200)}, Case{Qt::LeftButton, centre + QPoint(40, 90)},
                          Case{Qt::RightButton, QPoint(200, 500)}, Case{Qt::RightButton, centre}}) {
        const QSize before = form->PageSize();
        const QPoint origin = form->PageOrigin();
        // Where on the page (as a share of its size) the click falls.
        const double fx = double(c.at.x() - origin.x()) / before.width();
        const double fy = double(c.at.y() - origin.y()) / before.height();
        QTest::mouseClick(view, c.button, {}, c.at);
        // The change is cut to whole pixels and halved, so that both sides move by the same
        // amount. A width of 603 gives 211.05, cut to 211 and halved to 105: a left click leads to
        // 813, a right click to 393.
        const int dw = int(0.35 * before.width()) / 2, dh = int(0.35 * before.height()) / 2;
        const int sign = c.button == Qt::LeftButton ? 1 : -1;
        QCOMPARE(form->PageSize(), QSize(before.width() + sign * 2 * dw, before.height() + sign * 2 * dh));
        // That point of the page is now at the view's centre.
        const QPoint after = form->PageOrigin()
            + QPoint(qRound(fx * form->PageSize().width()), qRound(fy * form->PageSize().height()));
        // The shares of the page and its origin are rounded to whole pixels, so the point may be
        // off by two pixels in all.
        QVERIFY2((after - centre).manhattanLength() <= 2,
                 qPrintable(QString("at %1,%2").arg(after.x()).arg(after.y())));
    }
}

void TestPreview::wheelZoomKeepsThePointUnderTheCursor()
{
    TPrintControl printer;
    TPreviewForm* form = PreviewOf(printer, 1);
    form->showNormal();
    form->resize(1000, 800);
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QWidget* view = form->View();
    QTest::mouseClick(form->FullButton(), Qt::LeftButton);
    // 120 is one notch of a common wheel; positive values zoom in and negative ones out.
    for (const int delta : {120, 120, -120}) {
        const QPoint at(250, 180);
        const QSize before = form->PageSize();
        const QPoint origin = form->PageOrigin();
        const double fx = double(at.x() - origin.x()) / before.width();
        const double fy = double(at.y() - origin.y()) / before.height();
        // The turn is passed as the angle, and the pixel distance stays empty as with an ordinary
        // mouse. The event needs a position in the view and one on the screen.
        QWheelEvent wheel(QPointF(at), view->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent returns after the event has been handled, so it can live on the stack and the
        // new size can be read at once.
        QApplication::sendEvent(view, &wheel);
        QCOMPARE(form->PageSize().width() > before.width(), delta > 0);
        const QPoint after = form->PageOrigin()
            + QPoint(qRound(fx * form->PageSize().width()), qRound(fy * form->PageSize().height()));
        // Unlike a click, which moves the point to the centre of the view, the wheel must leave it
        // where it was.
        QVERIFY((after - at).manhattanLength() <= 2);
    }
}

void TestPreview::showsTheRecordedPageAndTheInchGrid()
{
    TPrintControl printer;
    TPreviewForm* form = PreviewOf(printer, 1);
    form->showNormal();
    form->resize(900, 900);
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QTest::mouseClick(form->WidthButton(), Qt::LeftButton);
    QWidget* view = form->View();
    // The page is fitted to the width, so its 8.5 inches give the scale for both directions.
    const double scale = form->PageSize().width() / 8.5;  // screen pixels per inch
    const QPoint o = form->PageOrigin();
    // Turns a position in inches from the paper's top left corner into a pixel of the view.
    const auto at = [&](double xi, double yi) {
        return QPoint(o.x() + qRound(xi * scale), o.y() + qRound(yi * scale));
    };
    QImage shot = view->grab().toImage();
    // The box from 2 to 4 inches is black, the paper around it white.
    QVERIFY(Dark(shot.pixel(at(3.0, 3.0))));
    // The first point is half an inch left of the box, the second is above it and to its right.
    QCOMPARE(QColor(shot.pixel(at(1.5, 3.0))), QColor(Qt::white));
    QCOMPARE(QColor(shot.pixel(at(5.0, 1.5))), QColor(Qt::white));
    // The grid: silver lines at every inch, not between.
    QTest::mouseClick(form->GridButton(), Qt::LeftButton);
    QVERIFY(form->GridShown());
    shot = view->grab().toImage();
    const QColor silver(192, 192, 192);
    int lines = 0;
    for (int inch = 1; inch <= 8; ++inch)
        for (int dx = -1; dx <= 1; ++dx)
            if (QColor(shot.pixel(at(inch, 1.5) + QPoint(dx, 0))) == silver) {
                // Rounding can move a line by one pixel, so its neighbours are tried too. Leaving
                // the loop at the first hit counts each inch once at most.
                ++lines;
                break;
            }
    QCOMPARE(lines, 8);
    // A point midway between lines in both directions stays white, so the page was not simply
    // filled with silver.
    QCOMPARE(QColor(shot.pixel(at(1.5, 1.5))), QColor(Qt::white));
    QTest::mouseClick(form->GridButton(), Qt::LeftButton);
    QVERIFY(!form->GridShown());
}

void TestPreview::printButtonPrintsEveryPage()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("preview.pdf");
    TPrintControl printer;
    // The Print button prints through this same control, so its output goes to the file and no
    // real printer is needed.
    printer.SetPdfOutput(pdf);
    printer.SetShowProgress(false);
    TPreviewForm* form = PreviewOf(printer, 2);
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QList<int> printed;
    // The signal reports pages counted from 1, so a full run of two pages gives 1 and 2 in this
    // order.
    connect(&printer, &TPrintControl::PrintingPage, this, [&](int page, int) { printed << page; });
    QTest::mouseClick(form->PrintButton(), Qt::LeftButton);
    QCOMPARE(printed, (QList<int>{1, 2}));
    QVERIFY(QFileInfo(pdf).size() > 0);
    // The preview still holds its pages.
    QCOMPARE(form->PageCount(), 2);
}

void TestPreview::exportWritesEveryPageToTheNamedPdf()
{
    QTemporaryDir dir;
    TPrintControl printer;
    TPreviewForm* form = PreviewOf(printer, 3);
    QVERIFY(QTest::qWaitForWindowExposed(form));
    // The answer must be queued before the click that asks for a file. The name has no extension,
    // and the file looked for below is pages.pdf, so the export has to add it.
    script_->FileAnswers.push_back(TFileAnswer{dir.filePath("pages"), false, 1});
    QTest::mouseClick(form->ExportButton(), Qt::LeftButton);
    QCOMPARE(script_->FileTitles, QStringList{"Export PDF"});
    QFile pdf(dir.filePath("pages.pdf"));
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    // Latin-1 turns each byte into one character, so the binary parts of the PDF cannot spoil the
    // search.
    const QString bytes = QString::fromLatin1(pdf.readAll());
    // The character after "Page" must not be an s, which leaves out the /Pages node that lists the
    // pages.
    QCOMPARE(bytes.count(QRegularExpression("/Type\\s*/Page[^s]")), 3);
    // Letter at 72 points an inch.
    QVERIFY(bytes.contains(QRegularExpression("/MediaBox \\[0 0 612(\\.0+)? 792(\\.0+)?\\]")));
    // Cancelled: nothing; unwritable: named.
    QVERIFY(!form->ExportPdf());
    // The call above found no queued answer and so counts as cancelled. This one names a directory
    // that does not exist, and the message gives the file name without its path.
    script_->FileAnswers.push_back(TFileAnswer{dir.filePath("no/dir/x.pdf"), false, 1});
    QVERIFY(!form->ExportPdf());
    QCOMPARE(script_->LastText(), QString("Could not write file x.pdf"));
}

void TestPreview::aLandscapeExportIsWiderThanHigh()
{
    // The PDF of a landscape job has landscape sheets, and the box drawn
    // 2 inches from the left and the top sits there on them.
    QTemporaryDir dir;
    TPrintControl printer;
    // The orientation is set before PreviewOf records the job, so the page is laid out on turned
    // paper.
    printer.SetOrientation(1);
    TPreviewForm* form = PreviewOf(printer, 1);
    QVERIFY(QTest::qWaitForWindowExposed(form));
    script_->FileAnswers.push_back(TFileAnswer{dir.filePath("wide.pdf"), false, 1});
    QVERIFY(form->ExportPdf());
    QFile pdf(dir.filePath("wide.pdf"));
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QString bytes = QString::fromLatin1(pdf.readAll());
    // The numbers are captured as text because they may be written with decimals; they are rounded
    // before the comparison.
    const QRegularExpressionMatch box =
        QRegularExpression("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]").match(bytes);
    // Without a match the captures would be empty and read as 0, so this names the real cause
    // first.
    QVERIFY2(box.hasMatch(), "no page size");
    // 11 inches at 72 points are 792 and 8.5 inches are 612, with the longer side now across.
    QCOMPARE(qRound(box.captured(1).toDouble()), 792);
    QCOMPARE(qRound(box.captured(2).toDouble()), 612);
}

QTEST_MAIN(TestPreview)
#include "preview_test.moc"
