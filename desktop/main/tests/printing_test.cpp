// Printing from the main window: the project's page set-up handed to the
// print engine (and kept in the project file), "Pa&ge Setup...", and the
// print and copy commands reaching the active window: the status report
// and the browser's current item.
#include "editing_test_support.h"
#include "main_test_support.h"

#include "Fbrowser.h"
#include "Fstatus.h"
#include "PSForm.h"
#include "Ubrowserprint.h"
#include "Ucopyable.h"
#include "Dcopy.h"
#include "Ufileio.h"
#include "Upagesetup.h"
#include "XPForm.h"
#include "Xprinter.h"

#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

namespace {

// A file that cannot be opened gives the same empty array as an empty one. A test that compares
// the result with real bytes therefore also fails when the file is missing, and PdfPages counts 0
// pages for it.
QByteArray Contents(const QString& fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The texts of one page, in the order printed.
QStringList TextsOn(const TPrintControl& printer, int page)
{
    QStringList texts;
    for (const TPrintedText& t : printer.PrintedTexts())
        if (t.Page == page)
            texts << t.Text;
    return texts;
}

// Takes the first exact match in printing order; page 0 stands for any page, since pages count
// from 1. The pointer goes into the list PrintedTexts() hands out and is not the caller's to
// delete. Look the text up again after another job, because a changed list can leave the old
// pointer dangling. nullptr means the text was not printed.
const TPrintedText* Find(const TPrintControl& printer, const QString& text, int page = 0)
{
    for (const TPrintedText& t : printer.PrintedTexts())
        if (t.Text == text && (page == 0 || t.Page == page))
            return &t;
    return nullptr;
}

// Runs the program (scripted: no screen); the exit code, -1 when it hung.
int RunProgram(const QStringList& arguments, QString* errors = nullptr)
{
    QProcess process;
    // The child gets a copy of this process's environment with the platform plugin replaced. It
    // has to be set before start(), as a running process keeps the environment it began with.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    process.start(AQ_MAIN_PROGRAM, arguments);
    // The limit is two minutes. On this path errors is left untouched, so a caller's message shows
    // the exit code -1 with no program output.
    if (!process.waitForFinished(120000)) {
        process.kill();
        return -1;
    }
    if (errors)
        *errors = QString::fromLocal8Bit(process.readAllStandardError());
    // A crash gives -2 rather than whatever exitCode() holds then. The table of scripted runs
    // expects 0, 1 or 2, so neither negative value can pass for an expected result.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
}

// Counts the page objects in the raw PDF. The [^s] after /Page keeps out the page tree's own
// "/Type /Pages" entry, which would add one to the count. Latin-1 turns each byte into one
// character, so binary streams in the file cannot upset the conversion.
int PdfPages(const QString& fileName)
{
    return QString::fromLatin1(Contents(fileName)).count(QRegularExpression("/Type\\s*/Page[^s]"));
}

} // namespace

class TPrintingTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this after each test function and each data row, also when a check has failed
    // and returned early. A preview left open would otherwise still be Current() in the next test,
    // where its presence or absence is itself checked.
    void cleanup()
    {
        if (TPreviewForm* f = TPreviewForm::Current())
            delete f;
    }

    // QtTest finds the data function by its name: the test's name plus "_data". Renaming one
    // without the other leaves the test without its columns.
    void pageNumbersGoWhereTheChoiceSays_data();
    void pageNumbersGoWhereTheChoiceSays();
    void headerAndFooterFontsAndBands();
    void pageSetupSurvivesTheProjectFileAndOutOfRangeValuesAreClamped();
    void pageSetupCommandStoresTheValuesAndMarksTheProject();
    void newAndOpenApplyTheProjectsPageSetup();
    void statusReportPrintsEveryLineInItsFont();
    void statusReportCopiesAsText();
    void browserPrintsAPatternOverPages();
    void browserPrintsACurveWithItsChart();
    void theCurvesChartFillsItsPlaceOnThePage();
    void aLongValueStaysInsideThePropertyTable();
    void browserPrintsControlsAndProperties();
    void printCommandsFollowTheActiveWindow();
    void scriptedRunPrintsToPdfAndShowsThePrintWindows();
};

void TPrintingTest::pageNumbersGoWhereTheChoiceSays_data()
{
    // The column names and types must agree with the QFETCH lines of the test. The y values are
    // inches from the top of the page: 10.5 is half an inch above the lower edge of an 11-inch
    // sheet.
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<double>("y");
    QTest::addColumn<bool>("enabled");
    // With no numbers chosen, the record still gets a definite place, right and at 0.5, which is
    // checked too. What keeps the number off the paper is the enabled flag alone.
    QTest::newRow("None") << 0 << int(jRight) << 0.5 << false;
    QTest::newRow("Upper Left") << 1 << int(jLeft) << 0.5 << true;
    QTest::newRow("Upper Center") << 2 << int(jCenter) << 0.5 << true;
    QTest::newRow("Upper Right") << 3 << int(jRight) << 0.5 << true;
    QTest::newRow("Lower Left") << 4 << int(jLeft) << 10.5 << true;
    QTest::newRow("Lower Center") << 5 << int(jCenter) << 10.5 << true;
    QTest::newRow("Lower Right") << 6 << int(jRight) << 10.5 << true;
    // The layout goes straight to ApplyPageSetup here, without the project reader in between, so
    // this row shows that the set-up itself copes with a choice above 6.
    QTest::newRow("9 from a file: as lower right") << 9 << int(jRight) << 10.5 << true;
}

void TPrintingTest::pageNumbersGoWhereTheChoiceSays()
{
    QFETCH(int, choice);
    QFETCH(int, alignment);
    QFETCH(double, y);
    QFETCH(bool, enabled);
    TPrintControl printer;
    TPageLayout layout;
    layout.PageNumbers = choice;
    ApplyPageSetup(printer, layout);
    const TPageNumberRecord& n = printer.PageNumbers();
    QCOMPARE(n.Prefix, QString("Page "));
    QCOMPARE(int(n.Alignment), alignment);
    QCOMPARE(double(n.YPos), y);
    QCOMPARE(n.FontName, QString("Arial"));
    QCOMPARE(int(n.FontSize), 10);
    QCOMPARE(int(n.FontStyle), 0);
    QCOMPARE(printer.PageNumbersEnabled(), enabled);
    // On paper: the third page's number, or none.
    printer.SetRecordTexts(true);
    printer.SetDestination(dPages);
    // BeginJob opens page 1, so the two NewPage calls bring the job to page 3. Recording and
    // destination are set beforehand, so they hold for the job from its first page.
    printer.BeginJob();
    printer.NewPage();
    printer.NewPage();
    printer.EndJob();
    const TPrintedText* three = Find(printer, "Page 3", 3);
    // One comparison serves both outcomes: the text must be there when numbers are enabled and
    // must be missing when they are not. Only then is there a position to compare.
    QCOMPARE(three != nullptr, enabled);
    if (three)
        QCOMPARE(three->Y, y);
}

void TPrintingTest::headerAndFooterFontsAndBands()
{
    struct Case {
        int orientation;
        float top;
        double footerY;
    };
    // The header sits 0.5 inch above the top margin: 1.5 gives 1.0, 2.0 gives 1.5, and 0.0 gives
    // -0.5. The footer's 10.5 and 8.0 are half an inch above the lower edge of an 8.5 x 11 inch
    // sheet, upright and turned.
    for (const Case& c : {Case{0, 1.5f, 10.5}, Case{1, 2.0f, 8.0}, Case{0, 0.0f, 10.5}}) {
        TPrintControl printer;
        TPageLayout layout;
        layout.Orientation = c.orientation;
        layout.TMargin = c.top;
        layout.HeaderText = "Town network";
        layout.HeaderAlignment = 1;
        // The footer's text, font and place are still filled in when it is switched off; the
        // checks below look at both the record and the empty place on the paper.
        layout.FooterEnabled = false;
        ApplyPageSetup(printer, layout);
        QCOMPARE(printer.Orientation(), c.orientation);
        const THeaderRecord& h = printer.Header(1);
        QCOMPARE(h.Text, QString("Town network"));
        QCOMPARE(h.FontName, QString("Arial"));
        QCOMPARE(int(h.FontSize), 14);
        QCOMPARE(int(h.FontStyle), int(fsBold));
        QCOMPARE(int(h.Alignment), int(jRight));
        QCOMPARE(double(h.YPos), double(c.top) - 0.5);
        QVERIFY(printer.HeaderEnabled());
        const TFooterRecord& f = printer.Footer(1);
        QCOMPARE(f.Text, QString("AQUORA 2"));
        QCOMPARE(int(f.FontSize), 10);
        QCOMPARE(int(f.FontStyle), int(fsBold | fsItalic));
        QCOMPARE(int(f.Alignment), int(jLeft));
        QCOMPARE(double(f.YPos), c.footerY);
        QVERIFY(!printer.FooterEnabled());
        // A header 0.5 inch above a top margin of 0 is drawn at the top.
        printer.SetRecordTexts(true);
        printer.SetDestination(dPages);
        printer.BeginJob();
        printer.EndJob();
        const TPrintedText* header = Find(printer, "Town network");
        QVERIFY(header);
        // The record keeps the negative place, -0.5 for a top margin of 0, and the limit to 0
        // comes in only when the header is drawn. The check on h.YPos above and this one hold the
        // two apart.
        QCOMPARE(header->Y, std::max(0.0, double(c.top) - 0.5));
        QVERIFY(!Find(printer, "AQUORA 2"));
    }
}

void TPrintingTest::pageSetupSurvivesTheProjectFileAndOutOfRangeValuesAreClamped()
{
    TMainFixture fixture;
    const QString file = fixture.Path("pages.net");
    struct Case {
        const char* what;
        TPageLayout written;
        TPageLayout read;
    };
    TPageLayout normal;
    normal.LMargin = 0.75f;
    normal.RMargin = 1.25f;
    normal.TMargin = 2.0f;
    normal.BMargin = 0.5f;
    normal.HeaderText = "Zone 2";
    normal.HeaderAlignment = 1;
    normal.HeaderEnabled = false;
    normal.FooterText = "";
    normal.FooterAlignment = 2;
    normal.PageNumbers = 2;
    normal.TitleAsHeader = false;
    normal.Orientation = 1;
    // Starts from the good layout, so the fields not changed here must still come back as written
    // even though their neighbours are out of range.
    TPageLayout wild = normal;
    wild.LMargin = -2.0f;
    wild.BMargin = -0.1f;
    wild.HeaderAlignment = 7;
    wild.FooterAlignment = -3;
    wild.PageNumbers = 9;
    wild.Orientation = 5;
    // What the wild layout must read back as, with a value outside its range moved to the nearer
    // end: margins -2.0 and -0.1 to 0, alignments 7 to 2 and -3 to 0, page numbers 9 to 6,
    // orientation 5 to 1.
    TPageLayout clamped = normal;
    clamped.LMargin = 0.0f;
    clamped.BMargin = 0.0f;
    clamped.HeaderAlignment = 2;
    clamped.FooterAlignment = 0;
    clamped.PageNumbers = 6;
    clamped.Orientation = 1;
    for (const Case& c : {Case{"in range", normal, normal}, Case{"out of range", wild, clamped}}) {
        BuildTestNetwork();
        PageLayout = c.written;
        QCOMPARE(WriteProjectFile(file), svSuccess);
        // PageLayout is the global that both the writer and the reader work on. Without this reset
        // the values just written would still be in it, and a reader that skipped them would pass.
        PageLayout = TPageLayout();
        QVERIFY2(ReadProjectFile(file) == prSuccess, c.what);
        const TPageLayout& p = PageLayout;
        const TPageLayout& e = c.read;
        // Exact comparison of floats works here because the expected margins, such as 0.75 and
        // 1.25, have exact binary forms and short decimal ones, so nothing is lost on the way
        // through the file.
        QVERIFY2(p.LMargin == e.LMargin && p.RMargin == e.RMargin && p.TMargin == e.TMargin
                     && p.BMargin == e.BMargin, c.what);
        QCOMPARE(p.HeaderText, e.HeaderText);
        QCOMPARE(p.HeaderAlignment, e.HeaderAlignment);
        QCOMPARE(p.HeaderEnabled, e.HeaderEnabled);
        QCOMPARE(p.FooterText, e.FooterText);
        QCOMPARE(p.FooterAlignment, e.FooterAlignment);
        QCOMPARE(p.PageNumbers, e.PageNumbers);
        QCOMPARE(p.TitleAsHeader, e.TitleAsHeader);
        QCOMPARE(p.Orientation, e.Orientation);
        // The engine takes even the wild values without harm.
        TPrintControl printer;
        // Uses the written layout, not the one read back, so the wild values reach the engine
        // without the limits of the file round trip: alignment 7 must still arrive as 2.
        ApplyPageSetup(printer, c.written);
        QVERIFY(printer.LeftMargin() >= 0 && printer.BottomMargin() >= 0);
        QCOMPARE(int(printer.Header(1).Alignment), e.HeaderAlignment);
    }
}

void TPrintingTest::pageSetupCommandStoresTheValuesAndMarksTheProject()
{
    TMainFixture fixture;
    TMainForm& form = fixture.Start();
    QVERIFY(form.Printer());
    // Code that asks for the printer through ThePrinter() must get the main window's engine, or a
    // page set-up applied to one would be missing from the other.
    QCOMPARE(ThePrinter(), form.Printer());
    QVERIFY(form.Action(TCommand::PageSetup)->isEnabled());
    QVERIFY(!ProjectModified);
    // In millimetres under the German locale.
    fixture.Script.DialogActions.push_back([](QObject* o) {
        // The script is queued before Execute, which opens the dialog and runs it. Should some
        // other dialog turn up, the cast gives null and 0 is returned, so nothing is entered and
        // the checks below fail instead of the cast crashing.
        auto* f = qobject_cast<TPageSetupForm*>(o);
        if (!f)
            return 0;
        // At 25.4 mm to the inch, 50.80 becomes 2.0 inches and 12.70 becomes 0.5. PageLayout holds
        // inches whatever unit the form shows, and the small tolerance below allows for the
        // conversion.
        f->MarginBox(TPageSetupForm::mLeft)->setText("50.80");
        f->MarginBox(TPageSetupForm::mTop)->setText("12.70");
        f->HeaderText()->setText("Printed header");
        f->PageNumberBox()->setCurrentIndex(1);
        f->accept();
        return f->result();
    });
    QVERIFY(form.Execute(TCommand::PageSetup));
    QCOMPARE(fixture.Script.DialogNames, QStringList{"page-setup"});
    QVERIFY(qAbs(PageLayout.LMargin - 2.0f) < 1e-6);
    QVERIFY(qAbs(PageLayout.TMargin - 0.5f) < 1e-6);
    QCOMPARE(PageLayout.HeaderText, QString("Printed header"));
    QCOMPARE(PageLayout.PageNumbers, 1);
    QVERIFY(ProjectModified);
    // The engine has the new values.
    TPrintControl& printer = *form.Printer();
    QCOMPARE(printer.LeftMargin(), 2.0);
    QCOMPARE(printer.Header(1).Text, QString("Printed header"));
    // The new top margin of 0.5 less the header's 0.5 inch puts it right at the paper's edge.
    QCOMPARE(double(printer.Header(1).YPos), 0.0);
    QCOMPARE(int(printer.PageNumbers().Alignment), int(jLeft));
    // Refused margins leave everything as it was.
    ProjectModified = false;
    fixture.Script.DialogActions.push_back([](QObject* o) {
        auto* f = qobject_cast<TPageSetupForm*>(o);
        // Together 250 mm, more than the 215.9 mm width of an 8.5-inch sheet, so no room is left
        // to print in.
        f->MarginBox(TPageSetupForm::mLeft)->setText("150");
        f->MarginBox(TPageSetupForm::mRight)->setText("100");
        f->accept();
        // The refused accept() leaves the form open, so the script has to close it as a user would
        // with Cancel. Execute still returns true: the command was carried out, though nothing was
        // stored.
        f->reject();
        return f->result();
    });
    QVERIFY(form.Execute(TCommand::PageSetup));
    QCOMPARE(fixture.Texts().last(), QString("Page margins are too large for paper size."));
    QVERIFY(qAbs(PageLayout.LMargin - 2.0f) < 1e-6);
    QVERIFY(!ProjectModified);
}

void TPrintingTest::newAndOpenApplyTheProjectsPageSetup()
{
    TMainFixture fixture;
    const QString file = fixture.Path("setup.net");
    BuildTestNetwork();
    PageLayout = TPageLayout();
    PageLayout.HeaderText = "From the file";
    PageLayout.RMargin = 2.5f;
    PageLayout.PageNumbers = 0;
    QCOMPARE(WriteProjectFile(file), svSuccess);
    TMainForm& form = fixture.Start(file);
    // The reference is kept across NewProject and OpenProject on purpose: the main window keeps
    // one engine, and a change of project only gives it a new set-up.
    TPrintControl& printer = *form.Printer();
    QCOMPARE(printer.Header(1).Text, QString("From the file"));
    QCOMPARE(printer.RightMargin(), 2.5);
    QVERIFY(!printer.PageNumbersEnabled());
    form.NewProject(false);
    // The defaults of a new project.
    QCOMPARE(printer.Header(1).Text, QString());
    QCOMPARE(printer.RightMargin(), 1.0);
    QCOMPARE(printer.TopMargin(), 1.5);
    QCOMPARE(printer.Footer(1).Text, QString("AQUORA 2"));
    QVERIFY(printer.PageNumbersEnabled());
    QCOMPARE(int(printer.PageNumbers().Alignment), int(jRight));
    // Opening the file again after the defaults are in force shows that the command applies the
    // set-up itself, and not just the opening at program start.
    QVERIFY(form.OpenProject(file, false));
    QCOMPARE(printer.Header(1).Text, QString("From the file"));
}

void TPrintingTest::statusReportPrintsEveryLineInItsFont()
{
    TMainFixture fixture;
    QByteArray bytes;
    QStringList lines;
    for (int i = 1; i <= 130; ++i) {
        // The expected lines are kept without their line ends while the file gets CR LF, so a
        // carriage return left on a printed line would show up in the comparison of the lists.
        lines << QString("  Line %1 of the report").arg(i);
        bytes += lines.back().toUtf8() + "\r\n";
    }
    const QString file = fixture.Path("status.rpt");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    for (bool bold : {false, true}) {
        // Set before the report form is made and printed, so that both steps see the preference.
        Preferences.BoldFonts = bold;
        TStatusForm report;
        report.RefreshStatusReport(file);
        TPrintControl printer;
        ApplyPageSetup(printer, TPageLayout());
        printer.SetRecordTexts(true);
        report.Print(printer, dPages);
        QCOMPARE(printer.FontName(), QString("Courier New"));
        QCOMPARE(printer.FontSize(), 10);
        QCOMPARE(printer.FontStyle(), bold ? int(fsBold) : 0);
        // Two pages would need 65 lines each in the 8.5 inches between 1.5 and 10.0, about 0.131
        // inch a line. That is less than the height of 10-point type, 10/72 or 0.139 inch, so 130
        // lines need a third page.
        QVERIFY(printer.PageCount() >= 3);
        // Every line once, in order, between header and footer; every
        // page starts at the top margin.
        QStringList printed;
        for (int page = 1; page <= printer.PageCount(); ++page) {
            bool first = true;
            for (const TPrintedText& t : printer.PrintedTexts()) {
                // The leading blanks and "Line" pick out the report's own lines; the footer and
                // the page number are recorded in the same list and would spoil the order.
                if (t.Page != page || !t.Text.startsWith("  Line"))
                    continue;
                if (first)
                    QCOMPARE(t.Y, 1.5);
                first = false;
                // The lower end of a line, not its top, has to stay above 10.0. The 0.05 inch is
                // the overrun allowed, and 1e-9 only absorbs rounding in the sum.
                QVERIFY(t.Y + printer.LineHeightInches() <= 10.0 + 0.05 + 1e-9);
                printed << t.Text;
            }
        }
        QCOMPARE(printed, lines);
        QVERIFY(Find(printer, QString("Page %1").arg(printer.PageCount())));
    }
    // Preferences is shared by the tests of this process, so the bold of the second pass is taken
    // back for those that follow.
    Preferences.BoldFonts = false;
}

void TPrintingTest::statusReportCopiesAsText()
{
    TMainFixture fixture;
    TMainForm& form = fixture.Start();
    // A report with carriage returns, a form feed and UTF-8 IDs.
    const QByteArray bytes("  Page 1\r\n  Node \xc3\x91" "1   12.50\r\n\f\r\n  Page 2\r\n  last");
    const QString file = fixture.Path("status.rpt");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    auto* report = new TStatusForm;
    report->RefreshStatusReport(file);
    QMdiSubWindow* window = form.AddChildWindow(report, TWindowKind::StatusReport);
    window->show();
    // The commands follow the active window, so the report is made active first and UpdateCommands
    // called after; the other way round the actions would show the state for the window active
    // before.
    form.MdiArea()->setActiveSubWindow(window);
    form.UpdateCommands();
    QVERIFY(form.Action(TCommand::CopyTo)->isEnabled());

    // To the clipboard: the dialog fixed to text.
    QApplication::clipboard()->clear();
    fixture.Script.DialogActions.push_back([](QObject* o) {
        auto* copy = qobject_cast<TCopyToForm*>(o);
        // A report is text only, so the dialog must come up with the format fixed. Returning 0
        // refuses it, which leaves the cleared clipboard empty and makes the comparison below
        // fail.
        if (!copy || !copy->FixedToText() || copy->windowTitle() != "Copy Status Report")
            return 0;
        return 1;
    });
    QVERIFY(form.Execute(TCommand::CopyTo));
    // The clipboard gets cleaned text: CR LF becomes a plain line feed, the form feed's line turns
    // into an empty one, and the unfinished last line gets its line end.
    QCOMPARE(QApplication::clipboard()->text(),
             QString::fromUtf8("  Page 1\n  Node \xc3\x91" "1   12.50\n\n  Page 2\n  last\n"));

    // To a file: the report's bytes.
    const QString target = fixture.Path("copy.txt");
    fixture.Script.DialogActions.push_back([](QObject* o) {
        // Asks for a bitmap although the dialog is fixed to text; the file must come out as the
        // report all the same.
        qobject_cast<TCopyToForm*>(o)->SetChoice(TCopyDestination::File, TCopyFormat::Bitmap);
        return 1;
    });
    fixture.Script.FileAnswers.push_back(fixture.Answer(target));
    QVERIFY(form.Execute(TCommand::CopyTo));
    // Unlike the clipboard, the file is a byte-for-byte copy, with carriage returns and form feed
    // kept and no line end added.
    QCOMPARE(Contents(target), bytes);
    QCOMPARE(fixture.Script.FileTitles.last(), QString("Save As"));

    // A file that cannot be made is named.
    fixture.Script.DialogActions.push_back([](QObject* o) {
        qobject_cast<TCopyToForm*>(o)->SetChoice(TCopyDestination::File, TCopyFormat::Text);
        return 1;
    });
    // The folder "none" does not exist, so the file cannot be created. The message names the file
    // without its path.
    fixture.Script.FileAnswers.push_back(fixture.Answer(fixture.Path("none/copy.txt")));
    QVERIFY(form.Execute(TCommand::CopyTo));
    QCOMPARE(fixture.Texts().last(), QString("Could not copy to file copy.txt"));

    // Preview through the main window.
    QVERIFY(form.Action(TCommand::PrintPreview)->isEnabled());
    QVERIFY(form.Execute(TCommand::PrintPreview));
    QVERIFY(TPreviewForm::Current());
    QCOMPARE(TPreviewForm::Current()->PageCount(), 1);
}

void TPrintingTest::browserPrintsAPatternOverPages()
{
    BuildTestNetwork();
    TPattern* pattern = ProjectNet.PatternAt(0);
    pattern->Comment = "Daily demand";
    for (int i = 0; i < 90; ++i)
        pattern->Factors << QString::number(0.5 + i * 0.01, 'f', 2);
    // PrintCurrentItem is told only the category; which object it prints comes from CurrentIndex,
    // so this must be set first.
    CurrentIndex[ocPattern] = 0;
    TPrintControl printer;
    ApplyPageSetup(printer, TPageLayout());
    printer.SetRecordTexts(true);
    PrintCurrentItem(printer, ocPattern, dPages);
    QVERIFY(printer.PageCount() >= 2);
    const QStringList first = TextsOn(printer, 1);
    QCOMPARE(first.mid(0, 4), (QStringList{"Pattern PAT1", "Daily demand", "Period", "Multiplier"}));
    QVERIFY(printer.FontName() == "Times New Roman");
    // Every period once, with its multiplier beside it.
    QStringList periods, factors;
    for (const TPrintedText& t : printer.PrintedTexts()) {
        bool isInt = false;
        t.Text.toInt(&isInt);
        // The factors run from 0.50 to 1.39 with two decimals, so each has a point and fails
        // toInt, while a period is a whole number. The limit on X accepts whole numbers in the
        // left column only.
        if (isInt && t.X < 2.5)
            periods << t.Text;
        else if (t.Text.contains('.'))
            factors << t.Text;
    }
    QCOMPARE(periods.size(), 90);
    QCOMPARE(periods.first(), QString("1"));
    QCOMPARE(periods.last(), QString("90"));
    QCOMPARE(factors, pattern->Factors);
    // Each later page: the title continued, then the headings again.
    for (int page = 2; page <= printer.PageCount(); ++page) {
        const QStringList texts = TextsOn(printer, page);
        QCOMPARE(texts.mid(0, 3), (QStringList{"Pattern PAT1 (continued)", "Period", "Multiplier"}));
    }
}

void TPrintingTest::theCurvesChartFillsItsPlaceOnThePage()
{
    // The chart is drawn at its printed size: its frame, axes and line
    // reach across the 5 x 3.5 inches below the equation, not a scrap of
    // the curve in one corner.
    BuildTestNetwork();
    auto curve = std::make_unique<TCurve>();
    curve->CurveKind = "PUMP";
    curve->XValues = {"0", "1000", "2000"};
    curve->YValues = {"230", "200", "130"};
    // The move hands the curve over to ProjectNet and leaves the local pointer empty. Later access
    // has to go through the returned index.
    CurrentIndex[ocCurve] = ProjectNet.AddObject(ocCurve, "PUMPCURVE", std::move(curve));
    TPrintControl printer;
    ApplyPageSetup(printer, TPageLayout());
    printer.SetRecordTexts(true);
    PrintCurrentItem(printer, ocCurve, dPages);
    const QStringList texts = TextsOn(printer, 1);
    const auto equation = std::find_if(texts.begin(), texts.end(),
                                       [](const QString& t) { return t.trimmed().startsWith("Head ="); });
    QVERIFY2(equation != texts.end(), qPrintable(texts.join('|')));
    const TPrintedText* eq = Find(printer, *equation);
    const QImage page = printer.PageImage(0);
    const int dpi = 300;
    // Starts one and a half lines below the equation's top, so that its own letters do not count
    // as ink of the chart. Inches become pixels at the 300 dots per inch assumed for the page
    // image.
    const int top = qRound((eq->Y + 1.5 * printer.LineHeightInches()) * dpi);
    const int left = qRound(printer.LeftMargin() * dpi);
    QRect ink;
    // The area searched, 5.1 x 3.6 inches, is slightly larger than the chart so that its frame is
    // not cut off, and is limited to the image. Uniting the dark pixels gives the smallest
    // rectangle around them.
    for (int y = top; y < std::min(page.height(), top + qRound(3.6 * dpi)); ++y)
        for (int x = left; x < std::min(page.width(), left + qRound(5.1 * dpi)); ++x)
            if (qGray(page.pixel(x, y)) < 160)
                ink |= QRect(x, y, 1, 1);
    // The full chart would be 1500 x 1050 pixels; more than 1200 x 750 is asked for, which leaves
    // some slack but rules out a curve squeezed into a corner.
    QVERIFY2(ink.width() > 4 * dpi && ink.height() > 2.5 * dpi,
             qPrintable(QString("ink of %1 x %2 pixels").arg(ink.width()).arg(ink.height())));
}

void TPrintingTest::browserPrintsACurveWithItsChart()
{
    BuildTestNetwork();
    auto curve = std::make_unique<TCurve>();
    curve->Comment = "Pump curve";
    curve->CurveKind = "PUMP";
    curve->XValues = {"0", "500", "1000"};
    curve->YValues = {"200", "180", "120"};
    const int index = ProjectNet.AddObject(ocCurve, "C1", std::move(curve));
    CurrentIndex[ocCurve] = index;
    TPrintControl printer;
    ApplyPageSetup(printer, TPageLayout());
    printer.SetRecordTexts(true);
    PrintCurrentItem(printer, ocCurve, dPages);
    QCOMPARE(printer.PageCount(), 1);
    const QStringList texts = TextsOn(printer, 1);
    QCOMPARE(texts.mid(0, 4), (QStringList{"Curve C1", "Pump curve", "X-Values", "Y-Values"}));
    QVERIFY(texts.contains("1000"));
    QVERIFY(texts.contains("120"));
    // The fitted equation, then the chart below it: ink where no text is.
    const auto equation = std::find_if(texts.begin(), texts.end(),
                                       [](const QString& t) { return t.contains("Head"); });
    QVERIFY2(equation != texts.end(), qPrintable(texts.join('|')));
    const QImage page = printer.PageImage(0);
    const TPrintedText* eq = Find(printer, *equation);
    const int chartTop = qRound((eq->Y + 2 * printer.LineHeightInches()) * 300);
    int inked = 0;
    // Looks at every tenth pixel both ways, 85 x 130 or 11050 points, and adds 1 for each dark
    // one. More than 20 shows that something is drawn there, whatever its shape.
    for (int y = chartTop + 50; y < chartTop + 900; y += 10)
        for (int x = 400; x < 1700; x += 10)
            inked += qGray(page.pixel(x, y)) < 200;
    QVERIFY2(inked > 20, "no chart below the equation");

    // A long curve: the table fills the first page, the chart goes on the
    // next one, below nothing but the table's end.
    TCurve* longCurve = ProjectNet.CurveAt(index);
    longCurve->CurveKind = "VOLUME";
    longCurve->XValues.clear();
    longCurve->YValues.clear();
    for (int i = 0; i < 22; ++i) {
        longCurve->XValues << QString::number(i);
        longCurve->YValues << QString::number(i * 10);
    }
    // A fresh printer, so that the page count and texts belong to the long curve alone.
    TPrintControl again;
    ApplyPageSetup(again, TPageLayout());
    again.SetRecordTexts(true);
    PrintCurrentItem(again, ocCurve, dPages);
    QCOMPARE(again.PageCount(), 2);
    // The last of the 22 points is 21 with the value 210. Finding it on page 1, and no headings on
    // page 2, shows that the table ended before the page break.
    QVERIFY(TextsOn(again, 1).contains("210"));
    QVERIFY(!TextsOn(again, 2).contains("X-Values"));
    const QImage second = again.PageImage(1);
    int chartInk = 0;
    // From 450 pixels, 1.5 inches and so the top margin, down to 1400, about 4.7 inches: the chart
    // must start near the top of the page.
    for (int y = 450; y < 1400; y += 10)
        for (int x = 400; x < 1700; x += 10)
            chartInk += qGray(second.pixel(x, y)) < 200;
    QVERIFY2(chartInk > 20, "no chart at the top of the second page");
}

void TPrintingTest::aLongValueStaysInsideThePropertyTable()
{
    // A description wider than the value column goes on in the rows below
    // it, every word inside the table's frame, none over the page's edge.
    BuildTestNetwork();
    const QString description = "Pumping station discharge header at the lake intake, north bank, "
                                "fed by PU1 through the 12-inch main";
    // The second text has no blanks to wrap at, so it has to be broken inside the word.
    const std::vector<QString> cases{description, "Pump_station_discharge_header_at_the_lake_intake_north_bank"};
    for (const QString& text : cases) {
        ProjectNet.NodeAt(ocJunction, 0)->PropValues[slot::Comment] = text;
        CurrentIndex[ocJunction] = 0;
        TPrintControl printer;
        ApplyPageSetup(printer, TPageLayout());
        printer.SetRecordTexts(true);
        PrintCurrentItem(printer, ocJunction, dPages);
        QCOMPARE(printer.PageCount(), 1);
        const double right = printer.PageWidthInches() - printer.RightMargin();
        const double middle = (printer.LeftMargin() + right) / 2;
        const TPrintedText* title = Find(printer, "Description");
        QVERIFY(title);
        // Marks the end of the value's rows. This relies on Elevation coming directly after
        // Description; a property between them would be taken for part of the value.
        const TPrintedText* elevation = Find(printer, "Elevation");
        QVERIFY(elevation);
        // The pieces of the value, top to bottom, between its title's row
        // and the next property's.
        QStringList pieces;
        for (const TPrintedText& t : printer.PrintedTexts()) {
            // A piece of the value lies in the right half of the table, at or below its title and
            // above the next property. The 0.01 inch absorbs rounding, so the title's own row
            // counts and Elevation's does not.
            if (t.Page != 1 || t.X < middle || t.Y < title->Y - 0.01 || t.Y > elevation->Y - 0.01)
                continue;
            pieces << t.Text;
        }
        QVERIFY2(pieces.size() > 1, qPrintable(pieces.join('|')));
        // No ink right of the table's frame along those rows.
        const QImage page = printer.PageImage(0);
        const int dpi = 300;
        int outside = 0;
        for (int y = qRound(title->Y * dpi); y < qRound(elevation->Y * dpi); ++y)
            for (int x = qRound(right * dpi) + 6; x < page.width(); ++x)
                outside += qGray(page.pixel(x, y)) < 160;
        QCOMPARE(outside, 0);
        // Wrapping between words drops the blank at the break, so the pieces are joined with one;
        // a word cut in the middle lost nothing and is joined directly. Either way no character
        // may be missing.
        QCOMPARE(pieces.join(text.contains(' ') ? " " : ""), text);
    }
}

void TPrintingTest::browserPrintsControlsAndProperties()
{
    BuildTestNetwork();
    ProjectNet.SimpleControlText = QStringList{"LINK P1 CLOSED IF NODE J2 ABOVE 20",
                                               "LINK P1 OPEN IF NODE J2 BELOW 10"};
    ProjectNet.RuleText = QStringList{"RULE 1", "IF TANK J2 LEVEL > 15", "THEN PUMP PU1 STATUS IS CLOSED"};
    struct Case {
        int category, index;
        QStringList start;
        QString font;
    };
    const std::vector<Case> cases{
        {ocControl, 0, {"Simple Controls", "LINK P1 CLOSED IF NODE J2 ABOVE 20", "LINK P1 OPEN IF NODE J2 BELOW 10"}, "Courier New"},
        {ocControl, 1, {"Rule-Based Controls", "RULE 1", "IF TANK J2 LEVEL > 15"}, "Courier New"},
        {ocJunction, 0, {}, "Times New Roman"},
    };
    for (const Case& c : cases) {
        CurrentIndex[c.category] = c.index;
        TPrintControl printer;
        ApplyPageSetup(printer, TPageLayout());
        printer.SetRecordTexts(true);
        PrintCurrentItem(printer, c.category, dPages);
        QCOMPARE(printer.FontName(), c.font);
        const QStringList texts = TextsOn(printer, 1);
        // An empty start list marks the junction, whose expected first texts come from its
        // property view and cannot be written into the table.
        if (!c.start.isEmpty()) {
            QCOMPARE(texts.mid(0, 3), c.start);
            continue;
        }
        // A junction: its Property Editor rows in a table.
        TPropertyView view;
        // The expected caption is taken from the same view the Property Editor uses, so the
        // printout is held to the editor's wording, except that a title may not carry a leading
        // asterisk.
        QVERIFY(BuildPropertyView(ocJunction, 0, view));
        QCOMPARE(texts.mid(0, 3), (QStringList{view.Caption, "Property", "Value"}));
        QVERIFY(texts.contains("Junction ID"));
        QVERIFY(texts.contains("J1"));
        QVERIFY(!texts.contains("*Junction ID"));
    }
}

void TPrintingTest::printCommandsFollowTheActiveWindow()
{
    TMainFixture fixture;
    TMainForm& form = fixture.Start();
    BuildTestNetwork();
    form.BrowserForm()->SetCurrentObject(ocPattern, 0);
    QMdiSubWindow* browser = nullptr;
    // The browser form is a widget inside an MDI window, and the area can activate only that
    // window, so it has to be found by the widget it holds.
    for (QMdiSubWindow* w : form.MdiArea()->subWindowList())
        if (w->widget() == form.BrowserForm())
            browser = w;
    QVERIFY(browser);
    form.MdiArea()->setActiveSubWindow(browser);
    form.UpdateCommands();
    QVERIFY(form.Action(TCommand::PrintPreview)->isEnabled());
    QVERIFY(form.Execute(TCommand::PrintPreview));
    TPreviewForm* preview = TPreviewForm::Current();
    QVERIFY(preview);
    QCOMPARE(preview->PageCount(), 1);
    // Deleting the preview must also clear Current(). The last check depends on it: a preview
    // found there would then have been opened by Print.
    delete preview;
    // Printing to the PDF printer through "&Print".
    const QString pdf = fixture.Path("browser.pdf");
    form.Printer()->SetPdfOutput(pdf);
    form.Printer()->SetShowProgress(false);
    QVERIFY(form.Execute(TCommand::Print));
    QVERIFY(QFileInfo(pdf).size() > 0);
    QVERIFY(!TPreviewForm::Current());
}

void TPrintingTest::scriptedRunPrintsToPdfAndShowsThePrintWindows()
{
    QTemporaryDir dir;
    const QString town = QString(AQ_EXAMPLES) + "/town.inp";
    const auto path = [&](const char* name) { return dir.filePath(name); };
    struct Case {
        const char* what;
        QStringList arguments;
        int exitCode;
        // Null in the rows that are expected to fail, which skips the check of the file.
        const char* output;  // the file that must be there afterwards, or none
    };
    // Exit code 0 is success, 2 means the arguments were refused (a name that is not a PDF's, no
    // project to open), and 1 means that the project was given but the printing could not be done.
    const std::vector<Case> cases{
        {"status report to PDF", {"--run", "--window", "status", "--print-pdf", path("status.pdf"), town}, 0, "status.pdf"},
        {"browser item to PDF", {"--window", "browser", "--select", "Pattern:DAY", "--print-pdf", path("day.pdf"), town}, 0, "day.pdf"},
        {"PDF and a screenshot", {"--screenshot", path("both.png"), "--window", "browser", "--select", "Junction:J1",
                                  "--print-pdf", path("j1.pdf"), town}, 0, "both.png"},
        {"preview window", {"--screenshot", path("preview.png"), "--window", "preview", "--select", "Pattern:DAY", town}, 0, "preview.png"},
        {"page set-up window", {"--screenshot", path("setup.png"), "--window", "page-setup", "--page", "1", town}, 0, "setup.png"},
        {"not a PDF name", {"--print-pdf", path("out.txt"), town}, 2, nullptr},
        {"no file to open", {"--print-pdf", path("none.pdf")}, 2, nullptr},
        {"a window with nothing to print", {"--window", "summary", "--print-pdf", path("summary.pdf"), town}, 1, nullptr},
        {"an unwritable PDF", {"--run", "--window", "status", "--print-pdf", path("no/such/dir/x.pdf"), town}, 1, nullptr},
    };
    for (const Case& c : cases) {
        QString errors;
        const int code = RunProgram(c.arguments, &errors);
        QVERIFY2(code == c.exitCode, qPrintable(QString("%1: exit %2\n%3").arg(c.what).arg(code).arg(errors)));
        if (c.output)
            QVERIFY2(QFileInfo(dir.filePath(c.output)).size() > 0, c.what);
    }
    // The town's status report fills pages; the pattern one page.
    QVERIFY(PdfPages(path("status.pdf")) >= 1);
    QCOMPARE(PdfPages(path("day.pdf")), 1);
    // The row that also takes a screenshot names just the picture as its output, so its PDF is
    // checked here.
    QCOMPARE(PdfPages(path("j1.pdf")), 1);
    // A window that cannot print must not leave an empty PDF behind.
    QVERIFY(!QFile::exists(path("summary.pdf")));
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TPrintingTest)
#include "printing_test.moc"
