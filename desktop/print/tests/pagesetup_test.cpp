// The "Page Setup" window driven as a user would: typing into the margin
// boxes, switching orientation, choosing alignments and page numbers, and
// "OK" refused for margins wider than the paper. The tests run under a
// German locale, which measures in millimetres.
#include "PSForm.h"
#include "PgSetup.h"
#include "Xprinter.h"

#include "Udialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QtTest>

#include <functional>

namespace {

// Runs Execute with the window handed to `act` while it is open; `act`
// ends by pressing a button. Returns what Execute returned.
bool RunDialog(TPageSetupDialog& dialog, TPrintControl& printer, TScriptedDialogs& script,
               const std::function<void(TPageSetupForm&)>& act)
{
    // The action is only queued here and runs while Execute has the window open. It may capture
    // `act` by reference because Execute returns before this function does.
    script.DialogActions.push_back([&](QObject* object) {
        auto* form = qobject_cast<TPageSetupForm*>(object);
        // A result of 0 is that of a rejected dialog, so another kind of window or one that never
        // appears makes Execute return false instead of waiting for a click.
        if (!form)
            return 0;
        form->show();
        // Focus changes and mouse clicks need a window that is really on screen.
        if (!QTest::qWaitForWindowExposed(form))
            return 0;
        act(*form);
        // The button pressed by `act` has set the result by now. If `act` returned early after a
        // failed check, it is still 0.
        return form->result();
    });
    return dialog.Execute(printer);
}

void ClickOK(TPageSetupForm& form)
{
    // The button is found by its object name, so renaming it in the form means changing it here
    // too.
    QTest::mouseClick(form.findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
}

void ClickCancel(TPageSetupForm& form)
{
    QTest::mouseClick(form.findChild<QPushButton*>("CancelBtn"), Qt::LeftButton);
}

// Replaces a box's text by typing, as the user would.
void TypeInto(QLineEdit* box, const QString& text)
{
    // Taking the focus also makes the box that had it lose it, which is when a margin box rewrites
    // its text.
    box->setFocus();
    box->selectAll();
    // The old text is deleted by a key of its own, so an empty `text` leaves an empty box.
    QTest::keyClick(box, Qt::Key_Delete);
    // The characters arrive one key at a time, so the box can refuse some of them and keep the
    // others.
    QTest::keyClicks(box, text);
}

void SetEdges(TPrintControl& printer, QMarginsF edges)
{
    printer.Printer()->setFullPage(false);
    printer.Printer()->setPageMargins(edges, QPageLayout::Inch);
    // The margins were set on the QPrinter directly, so the control has to read its geometry again
    // before Geometry() reflects them.
    printer.ReadPageGeometry();
}

} // namespace

// Each test gets fresh scripted dialogs, to which RunDialog adds one action for each time the
// window opens.
class TestPageSetup : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        script_ = std::make_unique<TScriptedDialogs>();
        SetDialogs(script_.get());
    }
    void cleanup()
    {
        // The global pointer is cleared first so that it never refers to a destroyed object.
        SetDialogs(nullptr);
        script_.reset();
    }

    void paperAndMarginsInTheLocalesUnits_data();
    void paperAndMarginsInTheLocalesUnits();
    void marginBoxTakesDigitsAndOnePointAndKeepsTheEdge();
    void marginsInsideTheEdgesAreRaisedWhenItOpens();
    void okRefusesMarginsWiderThanThePaper();
    void headersFootersAndPageNumbersRoundTrip();
    void longHeaderAndFooterShowTheirBeginning();
    void withoutTheHeadersPageOnlyMarginsShow();
    void landscapeTurnsThePaperAndCancelTurnsItBack();
    void cancelKeepsTheValues();

private:
    std::unique_ptr<TScriptedDialogs> script_;
};

// Every row describes the same letter paper and margins. In millimetres 8.5 inches are 215.9, 11
// are 279.4, and the margins of 1 and 1.5 inches are 25.40 and 38.10.
void TestPageSetup::paperAndMarginsInTheLocalesUnits_data()
{
    QTest::addColumn<int>("measurements");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("top");
    // This row expects the same as the millimetre row only because of the locale. Under one that
    // measures in inches it would fail.
    QTest::newRow("default: the German locale is metric")
        << int(pmDefault) << "Margins (mm)" << "Width: 215.9 mm" << "Height: 279.4 mm" << "25.40"
        << "38.10";
    QTest::newRow("millimetres") << int(pmMillimeters) << "Margins (mm)" << "Width: 215.9 mm"
                                 << "Height: 279.4 mm" << "25.40" << "38.10";
    QTest::newRow("inches") << int(pmInches) << "Margins (inches)" << "Width: 8.5 \""
                            << "Height: 11.0 \"" << "1.00" << "1.50";
}

void TestPageSetup::paperAndMarginsInTheLocalesUnits()
{
    QFETCH(int, measurements);
    QFETCH(QString, group);
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(QString, left);
    QFETCH(QString, top);
    TPrintControl printer;
    TPageSetupDialog dialog;
    dialog.Measurements = static_cast<TMeasurements>(measurements);
    // The order is left, right, top, bottom, so the 1.5 is the top margin.
    dialog.Margins = {1.0, 1.0, 1.5, 1.0};
    // A failed check inside the function leaves only that function. OK is then never clicked, and
    // the check of `ok` below fails as well.
    const bool ok = RunDialog(dialog, printer, *script_, [&](TPageSetupForm& form) {
        QCOMPARE(form.windowTitle(), QString("Page Setup"));
        QCOMPARE(form.Pages()->tabText(0), QString("Margins"));
        QCOMPARE(form.MarginGroup()->title(), group);
        QCOMPARE(form.WidthLabel()->text(), width);
        QCOMPARE(form.HeightLabel()->text(), height);
        QCOMPARE(form.MarginBox(TPageSetupForm::mLeft)->text(), left);
        QCOMPARE(form.MarginBox(TPageSetupForm::mTop)->text(), top);
        QVERIFY(form.PagePicture()->width() >= 120);
        // A typed value is in the shown unit and comes back in inches.
        const bool metric = group.endsWith("(mm)");
        // 50.8 mm are exactly 2 inches, so both units lead to the same margin.
        TypeInto(form.MarginBox(TPageSetupForm::mRight), metric ? "50.8" : "2");
        ClickOK(form);
    });
    QVERIFY(ok);
    // The tolerance allows for the floating point conversion from millimetres to inches.
    QVERIFY(qAbs(dialog.Margins.Right - 2.0) < 1e-9);
    // The top box was not touched, so 1.5 inches shown as 38.10 mm must come back unchanged.
    QVERIFY(qAbs(dialog.Margins.Top - 1.5) < 1e-9);
    QVERIFY(script_->Messages.empty());
}

void TestPageSetup::marginBoxTakesDigitsAndOnePointAndKeepsTheEdge()
{
    TPrintControl printer;
    SetEdges(printer, QMarginsF(0.25, 0.25, 0.25, 0.25));
    // The offset counts 300 units to the inch, so a quarter inch is 75 units. Reading the edge
    // back instead of writing 0.25 keeps the exact comparisons below valid if the printer rounds
    // its margins.
    const double edge = double(printer.Geometry().OffsetX) / 300;
    TPageSetupDialog dialog;
    dialog.Measurements = pmInches;
    RunDialog(dialog, printer, *script_, [&](TPageSetupForm& form) {
        QLineEdit* left = form.MarginBox(TPageSetupForm::mLeft);
        QLineEdit* right = form.MarginBox(TPageSetupForm::mRight);
        // Letters, a comma and a second point are refused.
        TypeInto(left, "1a,2.5.7");
        // Of the typed keys 1, 2, the first point, 5 and 7 are accepted, which leaves 12.57.
        QCOMPARE(left->text(), QString("12.57"));
        QCOMPARE(form.Margin(TPageSetupForm::mLeft), 12.57);
        // Below the edge: the margin is the edge at once, the box shows it
        // when left.
        TypeInto(left, "0.1");
        QCOMPARE(form.Margin(TPageSetupForm::mLeft), edge);
        // The text stays as typed while the box has the focus, since rewriting it between two keys
        // would get in the way of typing.
        QCOMPARE(left->text(), QString("0.1"));
        // Moving the focus away is what makes the left box show the corrected margin.
        right->setFocus();
        QCOMPARE(left->text(), QString::asprintf("%.2f", edge));
        // An empty box is 0, so the edge.
        TypeInto(right, "");
        QCOMPARE(form.Margin(TPageSetupForm::mRight), edge);
        // The same now happens to the right box, whose empty text becomes the edge.
        left->setFocus();
        QCOMPARE(right->text(), QString::asprintf("%.2f", edge));
        // A lone point is no number: 0.
        TypeInto(right, ".");
        QCOMPARE(form.Margin(TPageSetupForm::mRight), edge);
        // The right box has the focus when OK is clicked, so its value must be taken from what was
        // typed.
        TypeInto(right, "1.5");
        QCOMPARE(form.Margin(TPageSetupForm::mRight), 1.5);
        ClickOK(form);
    });
    QCOMPARE(dialog.Margins.Left, edge);
    QCOMPARE(dialog.Margins.Right, 1.5);
}

void TestPageSetup::marginsInsideTheEdgesAreRaisedWhenItOpens()
{
    TPrintControl printer;
    SetEdges(printer, QMarginsF(0.5, 0.5, 0.5, 0.5));
    const double edge = double(printer.Geometry().OffsetX) / 300;
    TPageSetupDialog dialog;
    dialog.Measurements = pmInches;
    // Left 0, right -1 and top 0.2 all lie inside the half inch edge, so a negative margin is
    // covered too. Bottom 2 is beyond it and must stay.
    dialog.Margins = {0.0, -1.0, 0.2, 2.0};
    RunDialog(dialog, printer, *script_, [&](TPageSetupForm& form) {
        QCOMPARE(form.MarginBox(TPageSetupForm::mLeft)->text(), QString::asprintf("%.2f", edge));
        QCOMPARE(form.MarginBox(TPageSetupForm::mBottom)->text(), QString("2.00"));
        ClickOK(form);
    });
    // Clicking OK without typing returns the raised margins, so the correction reaches the caller
    // and not just the boxes.
    QCOMPARE(dialog.Margins.Left, edge);
    QCOMPARE(dialog.Margins.Right, edge);
    QCOMPARE(dialog.Margins.Bottom, 2.0);
}

void TestPageSetup::okRefusesMarginsWiderThanThePaper()
{
    TPrintControl printer;
    TPageSetupDialog dialog;
    dialog.Measurements = pmInches;
    bool stayedOpen = false;
    const bool ok = RunDialog(dialog, printer, *script_, [&](TPageSetupForm& form) {
        // 5 and 4 add up to 9 inches, more than the 8.5 of the paper's width.
        TypeInto(form.MarginBox(TPageSetupForm::mLeft), "5");
        TypeInto(form.MarginBox(TPageSetupForm::mRight), "4");
        ClickOK(form);
        // The outcome is kept in a variable because the window is closed by the time Execute has
        // returned. Visible with a result of 0 means the click did not accept it.
        stayedOpen = form.isVisible() && form.result() == 0;
        QCOMPARE(script_->LastText(), QString("Page margins are too large for paper size."));
        QCOMPARE(script_->Messages.back().Kind, TMsgKind::Error);
        // Top and bottom that fill the page height.
        TypeInto(form.MarginBox(TPageSetupForm::mRight), "1");
        // The sides now take 6 of 8.5 inches and are no longer refused. 6 and 5 add up to 11,
        // exactly the page height, which shows that a sum equal to the paper is refused too.
        TypeInto(form.MarginBox(TPageSetupForm::mTop), "6");
        TypeInto(form.MarginBox(TPageSetupForm::mBottom), "5");
        ClickOK(form);
        QCOMPARE(script_->Messages.size(), size_t(2));
        // 6 and 4.5 are 10.5 inches and leave half an inch to print on, so this click closes the
        // window.
        TypeInto(form.MarginBox(TPageSetupForm::mBottom), "4.5");
        ClickOK(form);
    });
    QVERIFY(stayedOpen);
    QVERIFY(ok);
    // Still two messages: the accepted click added none.
    QCOMPARE(script_->Messages.size(), size_t(2));
    QCOMPARE(dialog.Margins.Left, 5.0);
    QCOMPARE(dialog.Margins.Top, 6.0);
    QCOMPARE(dialog.Margins.Bottom, 4.5);
}

void TestPageSetup::headersFootersAndPageNumbersRoundTrip()
{
    TPrintControl printer;
    TPageSetupDialog dialog;
    // The fields are the text, whether it is printed, and the alignment. Header and footer start
    // with different values so that a mix-up of the two would show.
    dialog.Header = {"Town network", true, jRight};
    dialog.Footer = {"AQUORA 2", false, jLeft};
    dialog.PageNumbers = pnUpperCenter;
    const bool ok = RunDialog(dialog, printer, *script_, [&](TPageSetupForm& form) {
        QCOMPARE(form.Pages()->count(), 2);
        QCOMPARE(form.Pages()->tabText(1), QString("Headers/Footers"));
        // The boxes of the second page must be visible before they can be typed into or clicked.
        form.Pages()->setCurrentIndex(1);
        QCOMPARE(form.HeaderText()->text(), QString("Town network"));
        QCOMPARE(form.HeaderAlignment()->currentText(), QString("Right"));
        QVERIFY(form.HeaderEnabled()->isChecked());
        QCOMPARE(form.FooterAlignment()->currentText(), QString("Left"));
        QVERIFY(!form.FooterEnabled()->isChecked());
        QCOMPARE(form.PageNumberBox()->currentText(), QString("Upper Center"));
        // The order of the entries matters because the page number position is chosen by index
        // further down.
        QStringList numbers;
        for (int i = 0; i < form.PageNumberBox()->count(); ++i)
            numbers << form.PageNumberBox()->itemText(i);
        QCOMPARE(numbers, (QStringList{"None", "Upper Left", "Upper Center", "Upper Right",
                                       "Lower Left", "Lower Center", "Lower Right"}));
        TypeInto(form.HeaderText(), "Pressure zone 2");
        form.HeaderAlignment()->setCurrentIndex(1);   // "Center"
        form.FooterAlignment()->setCurrentIndex(2);   // "Right"
        // The click goes near the left end, onto the check mark. The default is the middle of the
        // widget, which can lie beyond the caption when the box is stretched.
        QTest::mouseClick(form.FooterEnabled(), Qt::LeftButton, {},
                          QPoint(6, form.FooterEnabled()->height() / 2));
        // Counting "None" as 0, entry 5 is "Lower Center".
        form.PageNumberBox()->setCurrentIndex(5);
        ClickOK(form);
    });
    QVERIFY(ok);
    QCOMPARE(dialog.Header.Text, QString("Pressure zone 2"));
    QCOMPARE(dialog.Header.Alignment, int(jCenter));
    // The header's check box was left alone and stays on, while the footer's went from off to on.
    QVERIFY(dialog.Header.Enabled);
    QCOMPARE(dialog.Footer.Alignment, int(jRight));
    QVERIFY(dialog.Footer.Enabled);
    QCOMPARE(dialog.PageNumbers, pnLowerCenter);
}

void TestPageSetup::longHeaderAndFooterShowTheirBeginning()
{
    // A project title far wider than its box: the user reads its start,
    // not its last words.
    TPrintControl printer;
    TPageSetupDialog dialog;
    const QString title = "Small town: lake pumping station, hill tank and a low zone behind a PRV,"
                          " winter demands of 2026";
    dialog.Header = {title, true, jCenter};
    dialog.Footer = {title, true, jLeft};
    RunDialog(dialog, printer, *script_, [&](TPageSetupForm& form) {
        form.Pages()->setCurrentIndex(1);
        for (QLineEdit* box : {form.HeaderText(), form.FooterText()}) {
            // Makes sure the title really is too wide; in a box that could show all of it the
            // checks below would prove nothing.
            QVERIFY(box->fontMetrics().horizontalAdvance(title) > box->width());
            // Setting a line edit's text puts the cursor at its end and scrolls there, so the form
            // has to move it back to 0.
            QCOMPARE(box->cursorPosition(), 0);
            // The rectangle is in the box's own coordinates. A cursor in the first quarter shows
            // that the box is scrolled to the beginning.
            const QRect cursor = box->inputMethodQuery(Qt::ImCursorRectangle).toRect();
            QVERIFY2(cursor.left() < box->width() / 4, qPrintable(QString::number(cursor.left())));
            QCOMPARE(box->text(), title);
        }
        ClickCancel(form);
    });
}

void TestPageSetup::withoutTheHeadersPageOnlyMarginsShow()
{
    TPrintControl printer;
    TPageSetupDialog dialog;
    dialog.ShowHFPage = false;
    RunDialog(dialog, printer, *script_, [&](TPageSetupForm& form) {
        QCOMPARE(form.Pages()->count(), 1);
        // The header box still exists without its page, so the accessor can be called; it is only
        // hidden.
        QVERIFY(!form.HeaderText()->isVisible());
        ClickOK(form);
    });
}

void TestPageSetup::landscapeTurnsThePaperAndCancelTurnsItBack()
{
    TPrintControl printer;
    TPageSetupDialog dialog;
    dialog.Measurements = pmInches;
    RunDialog(dialog, printer, *script_, [&](TPageSetupForm& form) {
        QVERIFY(form.PortraitButton()->isChecked());
        // The click is aimed at the button's round mark at the left, since the middle of a wide
        // radio button may not react.
        QTest::mouseClick(form.LandscapeButton(), Qt::LeftButton, {}, QPoint(6, form.LandscapeButton()->height() / 2));
        QCOMPARE(form.WidthLabel()->text(), QString("Width: 11.0 \""));
        QCOMPARE(form.HeightLabel()->text(), QString("Height: 8.5 \""));
        // Left 5 + right 4 fit across the turned page.
        TypeInto(form.MarginBox(TPageSetupForm::mLeft), "5");
        // The sum of 9 inches, refused on upright paper, is less than the 11 inches of the turned
        // page.
        TypeInto(form.MarginBox(TPageSetupForm::mRight), "4");
        ClickOK(form);
    });
    QCOMPARE(dialog.Orientation, 1);
    QCOMPARE(dialog.Margins.Left, 5.0);
    QVERIFY(script_->Messages.empty());
    // The orientation must reach both the dialog's own value and the printer.
    QCOMPARE(printer.Orientation(), 1);

    // The second run uses the same dialog and printer, so it has to open in landscape.
    RunDialog(dialog, printer, *script_, [&](TPageSetupForm& form) {
        QVERIFY(form.LandscapeButton()->isChecked());
        QTest::mouseClick(form.PortraitButton(), Qt::LeftButton, {}, QPoint(6, form.PortraitButton()->height() / 2));
        QCOMPARE(form.WidthLabel()->text(), QString("Width: 8.5 \""));
        ClickCancel(form);
    });
    QCOMPARE(dialog.Orientation, 1);
    // The paper labels changed as soon as portrait was clicked, so Cancel has to leave the printer
    // in landscape as well.
    QCOMPARE(printer.Orientation(), 1);
}

void TestPageSetup::cancelKeepsTheValues()
{
    TPrintControl printer;
    TPageSetupDialog dialog;
    dialog.Measurements = pmInches;
    dialog.Margins = {1.25, 0.75, 1.5, 1.0};
    dialog.Header.Text = "kept";
    const bool ok = RunDialog(dialog, printer, *script_, [&](TPageSetupForm& form) {
        TypeInto(form.MarginBox(TPageSetupForm::mLeft), "3");
        TypeInto(form.HeaderText(), "changed");
        ClickCancel(form);
    });
    QVERIFY(!ok);
    QCOMPARE(dialog.Margins.Left, 1.25);
    QCOMPARE(dialog.Header.Text, QString("kept"));
    // The window was opened once and under this name.
    QCOMPARE(script_->DialogNames, QStringList{"page-setup"});
}

QTEST_MAIN(TestPageSetup)
#include "pagesetup_test.moc"
