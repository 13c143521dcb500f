// The print engine: pages recorded by TPrintControl, drawn to images at the
// printer's 300 pixels per inch and looked at where margins, header, footer,
// page numbers, tables and lines must have put their ink; printing to a PDF
// file, its cancel and its errors.
#include "XPForm.h"
#include "Xprinter.h"

#include "Udialogs.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Ink is judged by a grey level under 160, so a shade of 64 counts as ink and a shade of 200 as
// paper. Pure red (grey 87) and pure green (grey 127) count as ink too.
bool Inked(QRgb c) { return qGray(c) < 160; }

// The bounding box of the ink inside a region of the image.
QRect InkBox(const QImage& image, const QRect& region)
{
    // Clipping to the image lets a caller name a region that reaches past the edge. A region
    // wholly outside becomes empty, both loops are skipped and the result is a null rectangle.
    const QRect r = region.intersected(image.rect());
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        // The cast reads four bytes per pixel, so the image must be in a 32-bit format.
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x)
            if (Inked(line[x])) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    // right is still -1 when no pixel was inked, which gives the null rectangle callers test for.
    // Both corners are inclusive: a single inked pixel gives a box of width and height 1.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The tops of the inked runs met going down a pixel column.
QList<int> RunsDown(const QImage& image, int x, int y0, int y1)
{
    // A run is recorded only on the change from paper to ink, so its thickness does not matter:
    // ink in rows 450, 451 and 500 gives 450 and 500. Ink already present at y0 starts a run
    // there. y1 is inclusive, and x, y0 and y1 must lie inside the image.
    QList<int> runs;
    bool in = false;
    for (int y = y0; y <= y1; ++y) {
        const bool ink = Inked(image.pixel(x, y));
        if (ink && !in)
            runs << y;
        in = ink;
    }
    return runs;
}

// Pixels that differ between two images of one size.
int Difference(const QImage& a, const QImage& b)
{
    // Pixels are compared as ink or paper, not by exact colour, so small differences in edge
    // smoothing do not count. The loops run over the size of a, so b must be at least as large.
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += Inked(a.pixel(x, y)) != Inked(b.pixel(x, y));
    return n;
}

// A text drawn on white by itself, its top-left at (x, y) pixels.
QImage TextAlone(QSize size, const QFont& font, const QString& text, QPointF topLeft)
{
    QImage image(size, QImage::Format_RGB32);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    // drawText places the baseline, not the top, so the ascent is added to make topLeft mean the
    // top of the line.
    p.drawText(QPointF(topLeft.x(), topLeft.y() + QFontMetricsF(font).ascent()), text);
    return image;
}

// Gives the PDF printer unprintable edges (inches).
void SetEdges(TPrintControl& printer, QMarginsF edges)
{
    // The geometry is read again last, after the printer holds the new edges, so that margins set
    // afterwards are checked against them.
    printer.Printer()->setFullPage(false);
    printer.Printer()->setPageMargins(edges, QPageLayout::Inch);
    printer.ReadPageGeometry();
}

} // namespace

// QtTest runs the private slots one by one, and a slot whose name ends in _data supplies the rows
// for the test of the same name. Each test builds its own TPrintControl, so the scripted dialogs
// are the only state in the fixture, and they are renewed around every test. Most tests choose
// dPages, which leaves the recorded pages readable through PageImage after EndJob.
class TestPrintEngine : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and each data row, so Messages starts empty and a test can check the
    // exact number of messages.
    void init()
    {
        dialogs_ = std::make_unique<TScriptedDialogs>();
        SetDialogs(dialogs_.get());
    }
    void cleanup()
    {
        // The global pointer is cleared before the object is destroyed; in the other order it
        // would dangle for a moment.
        SetDialogs(nullptr);
        dialogs_.reset();
    }

    void withoutPrinterThePdfPrinterIsLetterAt300Dpi();
    void marginsFollowTheUnprintableEdges_data();
    void marginsFollowTheUnprintableEdges();
    void zeroMarginsPrintFromTheSheetsCorner();
    void headerFooterAndPageNumberInTheirBands();
    void nextLineBreaksPastTheBottomLimitByMoreThanAHalfTenth_data();
    void nextLineBreaksPastTheBottomLimitByMoreThanAHalfTenth();
    void tableOverPagesRepeatsHeadingsAndDrawsBordersPerPart();
    void beginTableOverTwentyKeepsColumnsButResetsBorders();
    void nothingIsDrawnWithoutAJobOrPage();
    void penWidthsAreThreeHundredthsOfAnInch_data();
    void penWidthsAreThreeHundredthsOfAnInch();
    void furnitureFollowsTheBodyInItsOrderAndFramesLieUnderIt();
    void headingFrameShadesBehindTheHeadings();
    void picturesImagesAndTheCanvasLandWhereAsked();
    void aClippedPlayDrawsTheSamePixelsInsideTheClip();
    void fontsFollowTheResolution();
    void printsEveryPageToPdf();
    void cancelAfterTheFirstPageAbortsPrinting();
    void aPdfThatCannotBeWrittenNamesIt();

private:
    // Owned here; SetDialogs is given only the raw pointer, so this must outlive its use there.
    std::unique_ptr<TScriptedDialogs> dialogs_;
};

// Letter is 8.5 by 11 inches, so at 300 pixels per inch the sheet is 2550 by 3300 pixels. With no
// unprintable edges the printable width equals the page width and the offset is 0. Orientation 1
// swaps the two sides.
void TestPrintEngine::withoutPrinterThePdfPrinterIsLetterAt300Dpi()
{
    TPrintControl printer;
    QVERIFY(printer.PrinterInstalled());
    const TPageGeometry& g = printer.Geometry();
    QCOMPARE(g.ResolutionX, 300);
    QCOMPARE(g.ResolutionY, 300);
    QCOMPARE(g.PageWidth, 2550);
    QCOMPARE(g.PageHeight, 3300);
    QCOMPARE(g.PrintableWidth, 2550);
    QCOMPARE(g.OffsetX, 0);
    QCOMPARE(printer.PenScale(), 1);
    QCOMPARE(printer.PageWidthInches(), 8.5);
    QCOMPARE(printer.PageHeightInches(), 11.0);
    printer.SetOrientation(1);
    QCOMPARE(printer.PageWidthInches(), 11.0);
    QCOMPARE(printer.PageHeightInches(), 8.5);
}

// The rows state two rules. A margin smaller than the unprintable edge is raised to that edge.
// When two opposite margins together reach or exceed the sheet, both fall back to their edges: 5 +
// 4 is over 8.5 and 4.5 + 4 is exactly 8.5, so both rows give 0.25 and 0.3, while 4 + 4 is kept.
// The pairs are judged separately, so a bad top and bottom leave left and right alone.
void TestPrintEngine::marginsFollowTheUnprintableEdges_data()
{
    // Edges and margins as (left, top, right, bottom) inches.
    QTest::addColumn<QMarginsF>("edges");
    QTest::addColumn<QMarginsF>("asked");
    QTest::addColumn<QMarginsF>("applied");
    const QMarginsF none(0, 0, 0, 0), edges(0.25, 0.2, 0.3, 0.4);
    QTest::newRow("as given") << none << QMarginsF(1, 1.5, 1, 1) << QMarginsF(1, 1.5, 1, 1);
    QTest::newRow("zero, no edges") << none << none << none;
    QTest::newRow("zero takes the edges") << edges << none << edges;
    QTest::newRow("negative takes the edges") << edges << QMarginsF(-1, -2, -0.5, -3) << edges;
    QTest::newRow("inside an edge is raised to it")
        << edges << QMarginsF(0.1, 1, 0.1, 1) << QMarginsF(0.25, 1, 0.3, 1);
    QTest::newRow("left 5 + right 4 on 8.5 inches")
        << edges << QMarginsF(5, 1, 4, 1) << QMarginsF(0.25, 1, 0.3, 1);
    QTest::newRow("left + right exactly the width")
        << edges << QMarginsF(4.5, 1, 4, 1) << QMarginsF(0.25, 1, 0.3, 1);
    QTest::newRow("top 6 + bottom 5 on 11 inches")
        << edges << QMarginsF(1, 6, 1, 5) << QMarginsF(1, 0.2, 1, 0.4);
    QTest::newRow("wide but fitting") << edges << QMarginsF(4, 5, 4, 5) << QMarginsF(4, 5, 4, 5);
}

void TestPrintEngine::marginsFollowTheUnprintableEdges()
{
    QFETCH(QMarginsF, edges);
    QFETCH(QMarginsF, asked);
    QFETCH(QMarginsF, applied);
    TPrintControl printer;
    SetEdges(printer, edges);
    // The printer keeps edges in whole points: two pixels of rounding.
    const auto near = [](double a, double b) { return qAbs(a - b) <= 2.0 / 300 + 1e-9; };
    // An edge of 0.2 inch is 14.4 points; kept as 14 points it is 58.3 pixels instead of 60,
    // within the two pixels allowed.
    QVERIFY(qAbs(printer.Geometry().OffsetX - edges.left() * 300) <= 2);
    QVERIFY(qAbs(printer.Geometry().UnprintableBottom - edges.bottom() * 300) <= 2);
    // SetMargins takes right, left, bottom, top, unlike QMarginsF, which goes left, top, right,
    // bottom. Mixing them up goes unnoticed when all four values are equal.
    printer.SetMargins(asked.right(), asked.left(), asked.bottom(), asked.top());
    QVERIFY(near(printer.LeftMargin(), applied.left()));
    QVERIFY(near(printer.TopMargin(), applied.top()));
    QVERIFY(near(printer.RightMargin(), applied.right()));
    QVERIFY(near(printer.BottomMargin(), applied.bottom()));
    // The limit is measured from the top of the sheet, so a bottom margin of 1 inch puts it at 10.
    QVERIFY(near(printer.BottomLimit(), 11.0 - applied.bottom()));
    // A job re-applies them to the geometry it reads.
    printer.SetDestination(dPages);
    printer.BeginJob();
    // A new job starts at the top margin, so this shows whether the corrected margin survived
    // BeginJob.
    QVERIFY(near(printer.CurrentY(), applied.top()));
    printer.EndJob();
}

void TestPrintEngine::zeroMarginsPrintFromTheSheetsCorner()
{
    TPrintControl printer;
    printer.SetMargins(0, 0, 0, 0);
    printer.SetDestination(dPages);
    printer.BeginJob();
    QCOMPARE(printer.CurrentY(), 0.0);
    printer.PrintLine("MMMM");
    // PrintAt takes the distance down first and the distance across second.
    printer.PrintAt("MMMM", 5.0, 4.0);
    printer.EndJob();
    QCOMPARE(printer.PageCount(), 1);
    const QImage page = printer.PageImage(0);
    const QRect first = InkBox(page, QRect(0, 0, 400, 100));
    // This check has to come first: a null rectangle has left and top 0 and would pass the
    // position test below.
    QVERIFY(!first.isNull());
    // The slack of 6 pixels across and 14 down leaves room for the blank space a font keeps beside
    // and above its capitals.
    QVERIFY2(first.left() <= 6 && first.top() <= 14, qPrintable(QString("ink at %1,%2").arg(first.left()).arg(first.top())));
    // 4 inches across, 5 down: pixel (1200, 1500).
    const QRect second = InkBox(page, QRect(1100, 1400, 500, 200));
    QVERIFY(qAbs(second.left() - 1200) <= 6);
    QVERIFY(second.top() >= 1500 && second.top() <= 1514);
}

void TestPrintEngine::headerFooterAndPageNumberInTheirBands()
{
    TPrintControl printer;
    // The top margin of 1.5 inches starts the body at pixel 450, below the region searched for the
    // header, which ends at pixel 399.
    printer.SetMargins(1, 1, 1, 1.5);
    printer.SetHeaderInformation(1, "Header Text", 1.0f, jCenter, "Arial", 14, fsBold);
    printer.SetHeaderEnabled(true);
    printer.SetFooterInformation(1, "AQUORA 2", 10.5f, jLeft, "Arial", 10, fsBold | fsItalic);
    printer.SetFooterEnabled(true);
    printer.SetPageNumberInformation(10.5f, "Page ", jCenter, "Arial", 10, 0);
    printer.SetPageNumbersEnabled(true);
    printer.SetDestination(dPages);
    printer.BeginJob();
    printer.PrintLine("body");
    // Two page breaks in a row leave page 2 without body text; it must still count as a page, so
    // the last one is number 3.
    printer.NewPage();
    printer.NewPage();
    printer.PrintLine("body");
    printer.EndJob();
    QCOMPARE(printer.PageCount(), 3);

    const QImage page = printer.PageImage(2);
    // The header: 14 points is 58 pixels, its top at 1 inch, centred.
    const QRect header = InkBox(page, QRect(0, 250, 2550, 150));
    QVERIFY(!header.isNull());
    QVERIFY(header.top() >= 300 && header.bottom() <= 300 + 58);
    QVERIFY2(qAbs(header.center().x() - 1275) <= 6, qPrintable(QString::number(header.center().x())));
    // The footer at the left margin, 0.5 inch above the bottom.
    const QRect footer = InkBox(page, QRect(0, 3100, 1000, 200));
    QVERIFY(!footer.isNull());
    QVERIFY(qAbs(footer.left() - 300) <= 6);
    // The band starts at 10.5 inches, pixel 3150. Ten points are about 42 pixels, so 50 leaves
    // some slack.
    QVERIFY2(footer.top() >= 3150 && footer.bottom() <= 3150 + 50,
             qPrintable(QString("footer from %1 to %2").arg(footer.top()).arg(footer.bottom())));
    // "Page 3", centred in the same band, and nothing else there.
    const QRect band(1000, 3100, 1550, 200);
    const QRect number = InkBox(page, band);
    QVERIFY(qAbs(number.center().x() - 1275) <= 6);
    QVERIFY(number.top() >= 3150 && number.bottom() <= 3150 + 50);
    const QImage actual = page.copy(band);
    const QFont font = printer.PageFont("Arial", 10, 0);
    // The number is read by comparison: each candidate text is drawn alone in the same font at the
    // same centred place, and the right one must differ from the page in the fewest pixels. Exact
    // equality is not demanded, so a small difference in glyph placement does no harm.
    const auto alone = [&](const QString& text) {
        const double w = QFontMetricsF(font).horizontalAdvance(text);
        return TextAlone(page.size(), font, text, QPointF((2550 - w) / 2, 3150)).copy(band);
    };
    const int three = Difference(actual, alone("Page 3"));
    QVERIFY2(three < Difference(actual, alone("Page 2")), "page 3 reads as page 2");
    QVERIFY2(three < Difference(actual, alone("Page 4")), "page 3 reads as page 4");
    // Nothing between the body's top line and the footer band.
    QVERIFY(InkBox(page, QRect(0, 600, 2550, 2500)).isNull());
    // The furniture is on every page: the first one's header too.
    QVERIFY(!InkBox(printer.PageImage(0), QRect(0, 250, 2550, 150)).isNull());
}

// The tolerance is 0.05 inch, and the rows 0.04 and 0.06 sit closely on either side of it.
void TestPrintEngine::nextLineBreaksPastTheBottomLimitByMoreThanAHalfTenth_data()
{
    QTest::addColumn<double>("overshoot");  // inches the next line ends below the limit
    QTest::addColumn<bool>("breaks");
    QTest::newRow("ends above the limit") << -0.2 << false;
    QTest::newRow("0.04 below") << 0.04 << false;
    QTest::newRow("0.06 below") << 0.06 << true;
    QTest::newRow("a line below") << 0.3 << true;
}

void TestPrintEngine::nextLineBreaksPastTheBottomLimitByMoreThanAHalfTenth()
{
    QFETCH(double, overshoot);
    QFETCH(bool, breaks);
    // With automatic breaks off, the same overshoot must leave the page number alone and only be
    // reported by WouldOverflow.
    for (const bool automatic : {true, false}) {
        TPrintControl printer;
        printer.SetMargins(1, 1, 1, 1);
        printer.SetDestination(dPages);
        printer.SetAutoPageBreak(automatic);
        printer.BeginJob();
        const double lh = printer.LineHeightInches();
        QVERIFY(lh > 0.1 && lh < 0.25);  // Courier New 10 points
        // After NextLine, Y is the top of the next line; it ends lh below.
        printer.SetCurrentY(10.0 + overshoot - 2 * lh);
        // The limit is 11 - 1 = 10 inches. With an overshoot of 0.06 and a line height of 0.15, Y
        // starts at 9.76 and moves to 9.91, so the next line would end at 10.06, past 10.05, and
        // the page breaks.
        printer.NextLine();
        const bool broke = printer.PageNumber() == 2;
        QCOMPARE(broke, breaks && automatic);
        if (broke)
            QCOMPARE(printer.CurrentY(), 1.0);
        // After a break Y is back at the top margin, so nothing overflows. Without one, the caller
        // must still learn that the next line does not fit.
        QCOMPARE(printer.WouldOverflow(), !broke && overshoot > 0.05);
        printer.EndJob();
    }
}

void TestPrintEngine::tableOverPagesRepeatsHeadingsAndDrawsBordersPerPart()
{
    TPrintControl printer;
    printer.SetMargins(1, 1, 1, 1.5);
    printer.SetDestination(dPages);
    printer.BeginJob();
    printer.SetFont("Courier New", 10);
    printer.BeginTable(3);
    printer.SetColumnHeading(1, 1, "Node");
    printer.SetColumnHeading(2, 1, "Head");
    // Column 2 has two heading lines, so the heading block is as tall as the tallest column's
    // headings and the first row line lies below both.
    printer.SetColumnHeading(2, 2, "ft");
    printer.SetColumnHeading(3, 1, "Pressure");
    printer.SetColumnAlignment(1, jLeft);
    printer.SetTableBorders(tbFrame | tbColumnLines | tbRowLines);
    printer.StartTableRows();
    const int rows = 70;
    for (int i = 1; i <= rows; ++i) {
        printer.PrintCellLeft(1, QString("J%1").arg(i));
        printer.PrintCellRight(2, QString::number(100 + i));
        printer.PrintCellCenter(3, QString::number(i * 2));
        // The flag marks the last row of the table, true only for row 70.
        printer.EndTableRow(i == rows);
    }
    printer.EndTablePart();
    printer.EndJob();
    QVERIFY(printer.PageCount() >= 2);

    const TColumnInformationRecord& c1 = printer.Column(1);
    const TColumnInformationRecord& c2 = printer.Column(2);
    QCOMPARE(c1.Left, 1.0f);
    // The three columns share 8.5 - 2 = 6.5 inches equally, so the second starts at 1 + 2.1667
    // inches. The expected value is cast to float because the stored one is a float and is
    // compared without tolerance at this size.
    QCOMPARE(c2.Left, float(1.0 + 6.5 / 3));
    const int x1 = qRound(c1.Left * 300), x2 = qRound(c2.Left * 300);
    const int right = qRound((printer.Column(3).Left + printer.Column(3).Width) * 300);
    QCOMPARE(right, 2550 - 300);
    int lines = 0;
    for (int i = 0; i < printer.PageCount(); ++i) {
        const QImage page = printer.PageImage(i);
        // Going down just inside the frame: the frame's top at the top
        // margin, one line per row (the first under the headings), the
        // frame's bottom.
        const QList<int> runs = RunsDown(page, x1 + 5, 300, 3299);
        QVERIFY(runs.size() >= 3);
        QVERIFY2(qAbs(runs.first() - 450) <= 2, qPrintable(QString::number(runs.first())));
        // 3000 pixels is 10 inches, the bottom limit, so each page's part must close above it.
        QVERIFY(runs.last() < 3000);
        lines += runs.size();
        const int bottom = runs.last();
        // The headings on every page, above the first row line.
        const QRect headings = InkBox(page, QRect(x2 + 4, 454, qRound(c2.Width * 300) - 8, runs[1] - 458));
        QVERIFY2(!headings.isNull(), qPrintable(QString("no headings on page %1").arg(i + 1)));
        // The column lines and the frame's sides run from the table's top to
        // the end of this page's part, no further.
        for (int x : {x1, x2, right}) {
            QVERIFY(Inked(page.pixel(x, 460)));
            QVERIFY(Inked(page.pixel(x, bottom - 4)));
            // Checking 8 pixels below the frame's bottom catches a side or column line drawn on to
            // the end of the page.
            QVERIFY(!Inked(page.pixel(x, bottom + 8)));
        }
    }
    // On each page the runs are the frame's top and bottom plus one line per row, so a part with
    // 40 rows gives 42. Taking off two per page must leave 70 in all, which also shows that no row
    // was lost or repeated at a page break.
    QCOMPARE(lines - 2 * printer.PageCount(), rows);
}

void TestPrintEngine::beginTableOverTwentyKeepsColumnsButResetsBorders()
{
    TPrintControl printer;
    printer.SetMargins(1, 1, 1, 1);
    printer.SetDestination(dPages);
    printer.BeginJob();
    printer.BeginTable(3);
    QCOMPARE(printer.ColumnCount(), 3);
    QCOMPARE(printer.Column(3).Left, float(1 + 2 * 6.5 / 3));
    QCOMPARE(printer.Column(2).Alignment, jCenter);
    // The width comes before the left position: 2 inches wide, starting at 1.5.
    printer.SetColumn(1, 2.0, 1.5);
    printer.SetColumnHeading(1, 1, "ID");
    printer.SetTableBorders(tbFrame | tbRowLines);
    printer.SetHeadingFrame(true, 200);
    printer.SetFont("Arial", 12);
    // 21 is over the limit of twenty columns. The request leaves the count, positions and headings
    // of the old table in place, yet borders, heading frame and shade go back to 0, off and 255.
    printer.BeginTable(21);
    QCOMPARE(printer.ColumnCount(), 3);
    QCOMPARE(printer.Column(1).Left, 1.5f);
    QCOMPARE(printer.Column(1).Width, 2.0f);
    QCOMPARE(printer.Column(1).Headings[0], QString("ID"));
    QCOMPARE(printer.TableBorders(), 0);
    QVERIFY(!printer.HeadingFrame());
    QCOMPARE(printer.HeadingShade(), 255);
    // Twenty is still a table.
    printer.BeginTable(20);
    // An accepted count rebuilds the columns across the full width, ending at 8.5 - 1 = 7.5
    // inches, and drops the old headings.
    QCOMPARE(printer.ColumnCount(), 20);
    QCOMPARE(printer.Column(20).Left + printer.Column(20).Width, 7.5f);
    QVERIFY(printer.Column(1).Headings[0].isEmpty());
    printer.EndJob();
}

void TestPrintEngine::nothingIsDrawnWithoutAJobOrPage()
{
    TPrintControl printer;
    printer.SetDestination(dPages);
    // Before any job.
    printer.PrintLine("lost");
    printer.DrawBox(2, 1, 1, 2, 2);
    printer.BeginTable(2);
    printer.StartTableRows();
    printer.PrintCellLeft(1, "lost");
    printer.EndTableRow(false);
    printer.EndTablePart();
    printer.NewPage();
    // Ending a job that was not begun must leave the page count at zero.
    printer.EndJob();
    QCOMPARE(printer.PageCount(), 0);
    QVERIFY(!printer.JobOpen());
    // After a job has ended.
    printer.SetMargins(1, 1, 1, 1);
    printer.BeginJob();
    printer.EndJob();
    // A job in which nothing was printed still yields one blank page.
    QCOMPARE(printer.PageCount(), 1);
    printer.PrintLine("lost");
    printer.DrawShadedBox(2, 100, 1, 1, 2, 2);
    printer.NewPage();
    QCOMPARE(printer.PageCount(), 1);
    QVERIFY(InkBox(printer.PageImage(0), QRect(0, 0, 2550, 3300)).isNull());
    // Cells of a column the table does not have.
    printer.BeginJob();
    printer.BeginTable(2);
    // Columns are numbered from 1, so 3 and 0 are the nearest wrong numbers on either side of a
    // two-column table.
    printer.PrintCellLeft(3, "lost");
    printer.PrintCellLeft(0, "lost");
    printer.EndJob();
    QVERIFY(InkBox(printer.PageImage(0), QRect(0, 0, 2550, 3300)).isNull());
}

// The width in pixels is pen x dpi / 300: pen 3 at 600 dpi gives 6, and pen 2 at 1200 dpi gives 8.
void TestPrintEngine::penWidthsAreThreeHundredthsOfAnInch_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("pen");
    QTest::addColumn<int>("pixels");
    QTest::newRow("300 dpi, pen 1") << 300 << 1 << 1;
    QTest::newRow("300 dpi, pen 3") << 300 << 3 << 3;
    QTest::newRow("600 dpi, pen 3") << 600 << 3 << 6;
    QTest::newRow("1200 dpi, pen 2") << 1200 << 2 << 8;
}

void TestPrintEngine::penWidthsAreThreeHundredthsOfAnInch()
{
    QFETCH(int, dpi);
    QFETCH(int, pen);
    QFETCH(int, pixels);
    TPrintControl printer;
    // The resolution is set before BeginJob, because the job takes its geometry from the printer
    // when it starts.
    printer.Printer()->setResolution(dpi);
    printer.SetMargins(1, 1, 1, 1);
    printer.SetDestination(dPages);
    printer.BeginJob();
    QCOMPARE(printer.Geometry().ResolutionY, dpi);
    QCOMPARE(printer.PenScale(), dpi / 300);
    // A line across at 2 inches down, from 1 to 3 inches.
    printer.DrawLine(pen, 2.0, 1.0, 2.0, 3.0);
    printer.EndJob();
    // Drawn into a strip around the line.
    QImage strip(dpi, 40, QImage::Format_RGB32);
    strip.fill(Qt::white);
    QPainter p(&strip);
    // The shift maps one inch across, 40 pixels high, onto the strip: the page's x from 1 to 2
    // inches, with the line at 2 inches down falling on row 20. This avoids drawing a whole page,
    // which at 1200 dpi would be 10200 by 13200 pixels.
    p.translate(-dpi, -2 * dpi + 20);
    printer.DrawPage(p, 0);
    p.end();
    const QRect ink = InkBox(strip, strip.rect());
    QCOMPARE(ink.height(), pixels);
    // The slack of half the width plus one accepts a pen centred on the line as well as one laid
    // to one side of it.
    QVERIFY(qAbs(ink.center().y() - 20) <= pixels / 2 + 1);
}

void TestPrintEngine::furnitureFollowsTheBodyInItsOrderAndFramesLieUnderIt()
{
    TPrintControl printer;
    printer.SetMargins(1, 1, 1, 1.5);
    printer.SetHeaderInformation(1, "Head", 1.0f, jLeft, "Arial", 14, fsBold);
    printer.SetHeaderInformation(3, "Third", 1.25f, jRight, "Arial", 10, 0);
    // The number 6 is outside the header lines, so this text must not turn up in the recorded list
    // below.
    printer.SetHeaderInformation(6, "no such line", 2.0f, jLeft, "Arial", 10, 0);
    printer.SetHeaderEnabled(true);
    // A dark frame behind the header lines.
    TPrintFrame frame;
    frame.Enabled = true;
    frame.Shade = 64;
    frame.PenWidth = 2;
    frame.Top = 0.9f;
    frame.Left = 0.9f;
    frame.Bottom = 1.45f;
    frame.Right = 7.6f;
    printer.SetHeaderFrame(frame);
    printer.SetFooterInformation(1, "Foot", 10.5f, jCenter, "Arial", 10, 0);
    printer.SetFooterEnabled(true);
    printer.SetPageNumberInformation(10.5f, "p. ", jRight, "Arial", 10, 0);
    printer.SetPageNumbersEnabled(true);
    // Recording is switched on before the job so that the first page's texts are caught too.
    printer.SetRecordTexts(true);
    printer.SetDestination(dPages);
    printer.BeginJob();
    printer.PrintLine("body 1");
    printer.NewPage();
    printer.PrintLine("body 2");
    printer.EndJob();
    QStringList texts;
    for (const TPrintedText& t : printer.PrintedTexts())
        texts << QString("%1:%2").arg(t.Page).arg(t.Text);
    QCOMPARE(texts, (QStringList{"1:body 1", "1:Head", "1:Third", "1:Foot", "1:p. 1",
                                 "2:body 2", "2:Head", "2:Third", "2:Foot", "2:p. 2"}));
    // The frame is grey where no text is; the header's letters are black on it.
    const QImage page = printer.PageImage(1);
    // The point at 4 inches across and 1.4 down lies inside the frame, which ends at 1.45, and
    // clear of both header texts.
    QCOMPARE(qGray(page.pixel(qRound(4.0 * 300), qRound(1.4 * 300))), 64);
    // The frame's grey of 64 counts as ink itself, so this box is the whole searched region. The
    // letters have to be told apart by the darker limit of 30 below; a frame drawn over them would
    // leave none.
    const QRect head = InkBox(page, QRect(300, 300, 400, 60));
    int black = 0;
    for (int y = head.top(); y <= head.bottom(); ++y)
        for (int x = head.left(); x <= head.right(); ++x)
            black += qGray(page.pixel(x, y)) < 30;
    QVERIFY2(black > 50, "the frame covers the header");
}

void TestPrintEngine::headingFrameShadesBehindTheHeadings()
{
    // Shade 200 must show as grey; 255 is white, so a frame with that shade must leave the inside
    // of the box looking like paper.
    for (const int shade : {200, 255}) {
        TPrintControl printer;
        printer.SetMargins(1, 1, 1, 1);
        printer.SetDestination(dPages);
        printer.BeginJob();
        printer.BeginTable(2);
        printer.SetColumnHeading(1, 1, "A");
        printer.SetHeadingFrame(true, shade);
        printer.StartTableRows();
        printer.PrintCellLeft(1, "x");
        printer.EndTableRow(true);
        printer.EndTablePart();
        printer.EndJob();
        const QImage page = printer.PageImage(0);
        // Inside the first column's heading box, away from its letter; the
        // second column has no heading and no box.
        const int inside = qGray(page.pixel(310, 310));
        QCOMPARE(inside, shade);
        // The second column starts at 4.25 inches, pixel 1275, and the point tested is at 1295.
        QCOMPARE(qGray(page.pixel(qRound((1 + 6.5 / 2) * 300) + 20, 310)), 255);
    }
}

void TestPrintEngine::picturesImagesAndTheCanvasLandWhereAsked()
{
    // A picture 100 x 50 with its left half red, stretched to 2 x 1 inches.
    QPicture picture;
    {
        // The painter has a scope of its own so that it ends, and the recording is complete,
        // before the picture is used.
        QPainter p(&picture);
        p.fillRect(QRect(0, 0, 50, 50), Qt::red);
        p.fillRect(QRect(50, 0, 50, 50), Qt::blue);
    }
    picture.setBoundingRect(QRect(0, 0, 100, 50));
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::green);
    TPrintControl printer;
    printer.SetMargins(1, 1, 1, 1);
    printer.SetDestination(dPages);
    printer.BeginJob();
    // The order is top, left, bottom, right in inches. The picture fills x 300 to 900 and y 600 to
    // 900, so its red and blue halves meet at x 600.
    printer.StretchPicture(picture, 2.0, 1.0, 3.0, 3.0);
    // The image fills x 300 to 450 and y 1200 to 1350; the points tested later at x 375 and x 460
    // lie inside it and just past it.
    printer.StretchImage(image, 4.0, 1.0, 4.5, 1.5);
    QPainter* canvas = printer.Canvas();
    QVERIFY(canvas);
    // The canvas works in page pixels, not inches.
    canvas->fillRect(QRect(1500, 1500, 30, 30), Qt::black);
    printer.EndJob();
    // The canvas belongs to the open page. A pointer taken from it must not be used after EndJob.
    QVERIFY(!printer.Canvas());
    const QImage page = printer.PageImage(0);
    QCOMPARE(QColor(page.pixel(310, 610)), QColor(Qt::red));     // 1.03, 2.03 inches
    QCOMPARE(QColor(page.pixel(590, 890)), QColor(Qt::red));     // left half ends at 2 inches
    QCOMPARE(QColor(page.pixel(610, 890)), QColor(Qt::blue));
    QCOMPARE(QColor(page.pixel(890, 890)), QColor(Qt::blue));
    QCOMPARE(QColor(page.pixel(910, 890)), QColor(Qt::white));   // past 3 inches
    QCOMPARE(QColor(page.pixel(300 + 75, 1200 + 75)), QColor(Qt::green));
    QCOMPARE(QColor(page.pixel(300 + 160, 1200 + 75)), QColor(Qt::white));
    QCOMPARE(QColor(page.pixel(1510, 1510)), QColor(Qt::black));
    // Without a page there is no canvas.
    TPrintControl idle;
    QVERIFY(!idle.Canvas());
}

void TestPrintEngine::aClippedPlayDrawsTheSamePixelsInsideTheClip()
{
    TPrintControl printer;
    printer.SetMargins(1, 1, 1, 1);
    printer.SetDestination(dPages);
    printer.BeginJob();
    printer.BeginTable(4);
    printer.SetTableBorders(tbFrame | tbColumnLines | tbRowLines);
    printer.SetColumnHeading(1, 1, "ID");
    printer.StartTableRows();
    for (int i = 0; i < 30; ++i) {
        for (int c = 1; c <= 4; ++c)
            printer.PrintCellRight(c, QString("%1.%2").arg(i).arg(c));
        printer.EndTableRow(i == 29);
    }
    printer.EndTablePart();
    printer.EndJob();
    const TPrintPage& page = printer.Page(0);
    // One clip takes in the table's corner at pixel (300, 300); the others lie further into the
    // page.
    for (const QRect clip : {QRect(600, 700, 400, 300), QRect(0, 0, 350, 350), QRect(1900, 2000, 300, 200)}) {
        QImage whole(page.Size(), QImage::Format_RGB32), part(page.Size(), QImage::Format_RGB32);
        whole.fill(Qt::white);
        part.fill(Qt::white);
        {
            // Each painter ends with its block, before the two images are compared.
            QPainter p(&whole);
            page.Play(p);
        }
        {
            QPainter p(&part);
            p.setClipRect(clip);
            const QRectF c(clip);
            // The clip passed to Play must not change any pixel inside it. What lies outside is
            // not compared.
            page.Play(p, &c);
        }
        QCOMPARE(part.copy(clip), whole.copy(clip));
    }
}

void TestPrintEngine::fontsFollowTheResolution()
{
    TPrintControl printer;
    printer.SetDestination(dPages);
    printer.BeginJob();
    const double at300 = printer.LineHeightInches();
    QCOMPARE(printer.PageFont("Courier New", 10, 0).pixelSize(), 42);  // 10 x 300 / 72
    printer.EndJob();
    printer.Printer()->setResolution(600);
    printer.BeginJob();
    // 10 x 600 / 72 is 83.3, rounded to 83.
    QCOMPARE(printer.PageFont("Courier New", 10, 0).pixelSize(), 83);
    // The whole-pixel font sizes differ slightly in inches, 42 / 300 = 0.140 against 83 / 600 =
    // 0.138, so the line heights are compared with a tolerance.
    QVERIFY(qAbs(printer.LineHeightInches() - at300) < 0.01);
    printer.EndJob();
}

void TestPrintEngine::printsEveryPageToPdf()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("three.pdf");
    TPrintControl printer;
    printer.SetPdfOutput(pdf);
    printer.SetShowProgress(false);
    printer.SetJobTitle("Three pages");
    printer.SetDestination(dPrinter);
    QList<int> seen;
    // Page and count are packed into one number: 13 is page 1 of 3. The first signal already knows
    // the full count, so printing starts only after all pages are recorded.
    connect(&printer, &TPrintControl::PrintingPage, this,
            [&](int page, int count) { seen << page * 10 + count; });
    printer.BeginJob();
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            printer.NewPage();
        printer.PrintLine(QString("page %1").arg(i + 1));
    }
    printer.EndJob();
    QCOMPARE(seen, (QList<int>{13, 23, 33}));
    // Unlike with dPages, no pages are kept once they have gone to the printer.
    QCOMPARE(printer.PageCount(), 0);
    QVERIFY(dialogs_->Messages.empty());
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("%PDF"));
    // The last character class keeps /Pages, the parent node of the page tree, out of the count.
    // Latin-1 turns each byte into one character, so binary data in the file cannot upset the
    // conversion.
    QCOMPARE(QString::fromLatin1(bytes).count(QRegularExpression("/Type\\s*/Page[^s]")), 3);
}

void TestPrintEngine::cancelAfterTheFirstPageAbortsPrinting()
{
    QTemporaryDir dir;
    TPrintControl printer;
    printer.SetPdfOutput(dir.filePath("aborted.pdf"));
    printer.SetDestination(dPrinter);
    QStringList labels;
    // The progress form is found among the application's visible top-level windows. The handler
    // runs while the pages are being printed, so a click made here reaches the job before it goes
    // on to page 3.
    connect(&printer, &TPrintControl::PrintingPage, this, [&](int page, int) {
        TProgressForm* progress = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TProgressForm*>(w); f && f->isVisible())
                progress = f;
        // Inside the lambda a failed check returns from the lambda alone; the failure is recorded,
        // but the job and the rest of the test continue.
        QVERIFY(progress);
        QCOMPARE(progress->windowTitle(), QString("Printing"));
        QVERIFY(progress->windowFlags() & Qt::WindowStaysOnTopHint);
        labels << progress->Label()->text();
        if (page == 2)
            QTest::mouseClick(progress->CancelButton(), Qt::LeftButton);
    });
    printer.BeginJob();
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            printer.NewPage();
        printer.PrintLine("text");
    }
    printer.EndJob();
    // The missing entries for pages 3 and 4 show that the cancel took effect. The label is already
    // up to date when the signal arrives.
    QCOMPARE(labels, (QStringList{"Printing page 1 of 4", "Printing page 2 of 4"}));
    QVERIFY(printer.Aborted());
    // The user is told once, and as information rather than as an error.
    QCOMPARE(dialogs_->Messages.size(), size_t(1));
    QCOMPARE(dialogs_->Messages[0].Kind, TMsgKind::Information);
    QCOMPARE(dialogs_->Messages[0].Text, QString("Printing aborted"));
}

void TestPrintEngine::aPdfThatCannotBeWrittenNamesIt()
{
    QTemporaryDir dir;
    // The temporary folder exists but the folders below it do not, so the file cannot be created.
    const QString pdf = dir.filePath("no/such/folder/out.pdf");
    TPrintControl printer;
    printer.SetPdfOutput(pdf);
    printer.SetShowProgress(false);
    printer.SetDestination(dPrinter);
    printer.BeginJob();
    printer.PrintLine("text");
    printer.EndJob();
    // Exactly one message is expected for the whole job, and it must contain the full path so that
    // the user can tell which file failed.
    QCOMPARE(dialogs_->Messages.size(), size_t(1));
    QCOMPARE(dialogs_->Messages[0].Kind, TMsgKind::Error);
    QVERIFY2(dialogs_->Messages[0].Text.contains(pdf), qPrintable(dialogs_->Messages[0].Text));
    QVERIFY(!QFile::exists(pdf));
}

// QTEST_MAIN supplies main and the application object that fonts and widgets need. The moc output
// is included below because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_MAIN(TestPrintEngine)
#include "print_test.moc"
