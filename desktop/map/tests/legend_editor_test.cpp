// The Legend Editor and the Color Ramp Selector, driven through their real
// widgets; every dialog is answered by the scripted dialogs.
#include "map_test_support.h"

#include "Dcolramp.h"
#include "Dlegend.h"
#include "Udialogs.h"
#include "Uglobals.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

namespace {

// Checks how the Legend Editor turns clicks and typed text into breaks, box colours and the frame
// flag. A test prepares the shared scale, colours and flag, then calls Edit, which queues an
// action and opens the dialog; the action works the form from inside that call, and its return
// value answers the dialog. What the action must remember is therefore captured in local
// variables, and the comparisons after Edit look at what was written back. The five box colours
// are all different, so a moved colour can be traced to its box.
constexpr std::array<TColor, 5> Boxes = {0x000001, 0x000002, 0x000003, 0x000004, 0x000005};

// Gives null for a dialog of another type. The form is shown here because the tests click on it,
// ask for its focus and read isVisible, which is false for a form that was never shown.
TLegendForm* Form(QObject* dialog)
{
    auto* form = qobject_cast<TLegendForm*>(dialog);
    if (form) form->show();
    return form;
}

void Click(QPushButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// Goes through key events because QLineEdit emits textEdited for typing but not for setText. An
// empty text leaves the box cleared.
void Retype(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    if (!text.isEmpty()) QTest::keyClicks(edit, text);
}

}  // namespace

class LegendEditorTest : public QObject {
    Q_OBJECT

    TScriptedDialogs dialogs;
    // The scale, the colours and the flag are handed to EditLegend, which changes them only when
    // the dialog is confirmed with a change.
    TLegendScale scale;
    std::array<TColor, 5> colors{};
    bool framed = true;

    // Runs the editor on the elevation scale with the action.
    bool Edit(std::function<int(TLegendForm*)> action)
    {
        dialogs.DialogActions.push_back([action](QObject* d) { return action(Form(d)); });
        return EditLegend(scale, 0, colors, framed);
    }

private slots:
    void init()
    {
        UseGermanLocale();
        NewMapProject();
        // Drops messages, dialog names and unused actions of the test before, since the tests
        // compare whole lists and counts.
        dialogs = TScriptedDialogs();
        SetDialogs(&dialogs);
        // This is a copy, so edits made by a test do not reach the global scale.
        scale = NodeScales[1];
        scale.Variable = 1;
        scale.ObjectKind = 1;
        colors = Boxes;
        framed = true;
        // Two decimals make the first break read "25.00" in its box.
        NodeVarUnits[1].Decimals = 2;
    }
    void cleanup() { SetDialogs(nullptr); }

    // With three breaks in use the fourth box has to be empty, although the scale still holds a
    // fourth value. The texts keep the decimal point under the German locale.
    void opensWithTheBreaksAndConfirmsOnlyChanges()
    {
        scale.BreakCount = 3;
        QStringList texts;
        const bool changed = Edit([&](TLegendForm* f) {
            for (int k = 1; k <= 4; ++k) texts << f->findChild<QLineEdit*>(QString("Edit%1").arg(k))->text();
            Click(f->findChild<QPushButton*>("OKButton"));
            return f->result();
        });
        QCOMPARE(texts, (QStringList{"25.00", "50.00", "75.00", ""}));
        QVERIFY(!changed);  // nothing changed: cancelled
        QCOMPARE(dialogs.DialogNames, QStringList{"Legend Editor"});
        // Unticking "Framed" is a change.
        QVERIFY(Edit([](TLegendForm* f) {
            QTest::mouseClick(f->findChild<QCheckBox*>("FramedBox"), Qt::LeftButton);
            Click(f->OKButton());
            return f->result();
        }));
        QVERIFY(!framed);
    }

    // The junctions run from 3 to 47, and the last one added is not the highest, so the range has
    // to be searched for. Counting the reservoir would stretch it to 900, and breaks ten apart
    // could not come out.
    void equalIntervalsOfTheJunctions()
    {
        for (const char* e : {"3", "12", "47", "30"}) AddJunction(QString("J") + e, 0, 0, e);
        AddReservoir("R", 0, 0, "900");  // reservoirs do not count
        QVERIFY(Edit([](TLegendForm* f) {
            Click(f->findChild<QPushButton*>("IntervalsButton"));
            Click(f->OKButton());
            return f->result();
        }));
        QCOMPARE(scale.BreakCount, 4);
        QCOMPARE(scale.Breaks, (std::array<float, 4>{10, 20, 30, 40}));
        QVERIFY(dialogs.Messages.empty());
    }

    // Seven values are refused for quantiles. The boxes are read before reject, while the form
    // still shows what the refused click left.
    void equalQuantilesWithTooFewJunctionsSayRangeTooSmall()
    {
        for (int i = 1; i <= 7; ++i) AddJunction(QString("J%1").arg(i), 0, 0, QString::number(i * 10));
        QStringList after;
        QVERIFY(!Edit([&](TLegendForm* f) {
            Click(f->findChild<QPushButton*>("QuantilesButton"));
            after << f->Edit(1)->text() << f->Edit(4)->text();
            f->reject();
            return f->result();
        }));
        QCOMPARE(dialogs.Messages.size(), size_t(1));
        QCOMPARE(dialogs.Messages[0].Kind, TMsgKind::Warning);
        QCOMPARE(dialogs.Messages[0].Text, QString("Range too small."));
        QCOMPARE(after, (QStringList{"25.00", "100.00"}));  // unchanged
    }

    void equalQuantilesOfTenPipes()
    {
        AddJunction("A", 0, 0);
        AddJunction("B", 0, 0);
        for (int i = 0; i < 10; ++i) {
            const int p = AddLink(ocPipe, QString("P%1").arg(i), "A", "B");
            // Lengths fall from 900 for P0 to 0 for P9, so the right breaks need sorted values.
            // Sorted, they split into 0 and 100, 200 and 300, up to 800 and 900: two pipes to a
            // class, each break being the lowest value of its class.
            ProjectNet.LinkAt(ocPipe, p)->PropValues[slot::PipeLength] = QString::number((9 - i) * 100);
        }
        scale = LinkScales[1];
        scale.ObjectKind = 2;
        scale.Variable = 1;  // Length, no decimals
        LinkVarUnits[1].Decimals = 0;
        QVERIFY(Edit([](TLegendForm* f) {
            Click(f->QuantilesButton());
            Click(f->OKButton());
            return f->result();
        }));
        QCOMPARE(scale.Breaks, (std::array<float, 4>{200, 400, 600, 800}));
    }

    // A refused OK has to keep the dialog open, show one message and put the focus on the box at
    // fault. The comma is refused even under the German locale.
    void okRefusesNonNumbersAndEmptyLegends()
    {
        int focusedOnEdit2 = 0, focusedOnEdit1 = 0;
        QVERIFY(!Edit([&](TLegendForm* f) {
            Retype(f->Edit(2), "1,5");
            Click(f->OKButton());
            focusedOnEdit2 = f->focusWidget() == f->Edit(2);
            for (int k = 1; k <= 4; ++k) Retype(f->Edit(k), "");
            Click(f->OKButton());
            focusedOnEdit1 = f->focusWidget() == f->Edit(1);
            const int stillOpen = f->isVisible();
            f->reject();
            // The answer is turned round on purpose: had an OK closed the form, 1 would be
            // returned and the check on Edit would fail. Visibility is read before reject, which
            // hides the form.
            return stillOpen ? 0 : 1;
        }));
        QCOMPARE(dialogs.Messages.size(), size_t(2));
        QCOMPARE(dialogs.Messages[0].Kind, TMsgKind::Error);
        QCOMPARE(dialogs.Messages[0].Text, QString("'1,5' is not a valid number."));
        QCOMPARE(dialogs.Messages[1].Kind, TMsgKind::Warning);
        QCOMPARE(dialogs.Messages[1].Text, QString("No intervals specified."));
        QVERIFY(focusedOnEdit2);
        QVERIFY(focusedOnEdit1);
        QCOMPARE(scale.Breaks, (std::array<float, 4>{25, 50, 75, 100}));  // untouched
    }

    // Of 25, 50, 75 and 100 only 25 and 75 remain and close up. Each keeps the colour of the box
    // just above it, Boxes[0] and Boxes[2], and the class past 75 takes Boxes[3]; Boxes[1] and
    // Boxes[4] drop out.
    void clearedBoxesKeepTheColoursAboveThem()
    {
        QVERIFY(Edit([](TLegendForm* f) {
            Retype(f->Edit(2), "");
            Retype(f->Edit(4), "");
            Click(f->OKButton());
            return f->result();
        }));
        QCOMPARE(scale.BreakCount, 2);
        QCOMPARE(scale.Breaks[0], 25.0f);
        QCOMPARE(scale.Breaks[1], 75.0f);
        QCOMPARE(colors[0], Boxes[0]);
        QCOMPARE(colors[1], Boxes[2]);
        QCOMPARE(colors[2], Boxes[3]);
    }

    void resultVariableWithoutResultsHasNoAutomaticBreaks()
    {
        scale = NodeScales[PressureVariable()];
        scale.Variable = PressureVariable();
        // Both start as true, so the test also fails if the action never runs.
        bool intervals = true, quantiles = true;
        Edit([&](TLegendForm* f) {
            intervals = f->IntervalsButton()->isEnabled();
            quantiles = f->QuantilesButton()->isEnabled();
            return 0;
        });
        QVERIFY(!intervals);
        QVERIFY(!quantiles);
    }

    // The inner dialogs open while the editor's own action is still running. Each of their actions
    // must therefore be queued before the click that opens the dialog.
    void colourChooserRampAndReverse()
    {
        int highlighted = -1;
        std::array<TColor, 5> afterChooser{}, afterReverse{};
        QVERIFY(Edit([&](TLegendForm* f) {
            // Box1 gets pure red from the chooser.
            dialogs.DialogActions.push_back([](QObject* d) {
                auto* chooser = qobject_cast<QColorDialog*>(d);
                if (!chooser) return 0;
                chooser->setCurrentColor(QColor(255, 0, 0));
                return 1;
            });
            QTest::mouseClick(f->findChild<QWidget*>("Box1"), Qt::LeftButton);
            highlighted = f->HighlightedBox();
            afterChooser = f->BoxColors();
            Click(f->ReverseButton());
            afterReverse = f->BoxColors();
            // The ramp selector: "Gray" is the ninth ramp.
            dialogs.DialogActions.push_back([](QObject* d) {
                auto* ramps = qobject_cast<TColorRampForm*>(d);
                // With an unexpected list or first selection the selector is cancelled, and the
                // final comparison of the colours then fails.
                if (!ramps || ramps->RampList()->count() != 9 || ramps->SelectedRamp() != 0) return 0;
                ramps->RampList()->setCurrentRow(8);
                return 1;
            });
            Click(f->RampButton());
            Click(f->OKButton());
            return f->result();
        }));
        QCOMPARE(highlighted, 1);
        // TColor keeps red in the lowest byte, so pure red is 0x0000FF.
        QCOMPARE(afterChooser[1], TColor(0x0000FF));
        // Reversing moves box k to 4 - k: the red goes from 1 to 3, and the last colour comes
        // first.
        QCOMPARE(afterReverse[3], TColor(0x0000FF));
        QCOMPARE(afterReverse[0], Boxes[4]);
        QCOMPARE(colors, ColorRamps[8].Colors);
        QCOMPARE(dialogs.DialogNames,
                 (QStringList{"Legend Editor", "Color", "Color Ramp Selector"}));
    }
};

QTEST_MAIN(LegendEditorTest)
#include "legend_editor_test.moc"
