/*
 * Edits a legend's breaks, class colours and frame flag on private copies, so the caller's legend
 * changes only when EditLegend calls GetLegend after a confirmed run. The colour boxes hold no
 * colour themselves: they paint from the form's colour array and report clicks back to it. User
 * edits and the buttons that change breaks or colours set modified_, and OK closes as a cancel
 * while it is still false. GetLegend relies on BtnOKClick having checked the break texts first.
 */
#include "Dlegend.h"

#include "Dcolramp.h"
#include "Udialogs.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One colour box: its colour, and the dotted frame while it is chosen.
class TColorBox : public QWidget {
public:
    TColorBox(TLegendForm* form, int index) : QWidget(form), form_(form), index_(index)
    {
        setObjectName(QString("Box%1").arg(index));
        setFixedSize(40, 28);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const TRect inner{4, 3, width() - 4, height() - 3};
        p.setPen(Qt::black);
        p.setBrush(ToQColor(form_->BoxColors()[index_]));
        p.drawRect(ShapeRect(inner));
        // The frame is looked up at paint time, so moving it means repainting the old box as well
        // as the new one.
        if (form_->HighlightedBox() == index_) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(Qt::black, 1, Qt::DotLine));
            p.drawRoundedRect(ShapeRect(TRect{0, 0, width(), height()}), 4, 4);
        }
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) form_->BoxClick(index_);
    }

private:
    TLegendForm* form_;
    int index_;
};

}  // namespace

TLegendForm::TLegendForm(const TLegendScale& scale, int period,
                         const std::array<TColor, CLASS_COLORS>& colors, bool framed, QWidget* parent)
    : QDialog(parent), scale_(scale), period_(period), colors_(colors)
{
    setWindowTitle("Legend Editor");
    setObjectName("LegendForm");

    auto* caption = new QLabel(VariableCaption(scale.ObjectKind, scale.Variable), this);
    caption->setObjectName("VariableLabel");
    auto* units = new QLabel(VariableUnits(scale.ObjectKind, scale.Variable), this);
    units->setObjectName("UnitsLabel");

    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(0);
    for (int i = 0; i < CLASS_COLORS; ++i) {
        boxes_[i] = new TColorBox(this, i);
        // Each box and each edit field spans two grid rows, shifted by one against the other. Box
        // 0 takes rows 0 and 1, Edit1 rows 1 and 2, Box 1 rows 2 and 3, so a break sits level with
        // the border between its two classes.
        grid->addWidget(boxes_[i], 2 * i, 0, 2, 1);
    }
    const int decimals = VariableDecimals(scale.ObjectKind, scale.Variable);
    for (int k = 1; k <= MAX_BREAKS; ++k) {
        QLineEdit* edit = new QLineEdit(this);
        edit->setObjectName(QString("Edit%1").arg(k));
        edit->setFixedWidth(90);
        if (k <= scale.BreakCount) edit->setText(BreakText(scale.Breaks[k - 1], decimals));
        // textEdited fires for typing but not for setText, so filling in the initial breaks does
        // not count as a change.
        connect(edit, &QLineEdit::textEdited, this, [this] { modified_ = true; });
        grid->addWidget(edit, 2 * k - 1, 1, 2, 1);
        edits_[k - 1] = edit;
    }

    rampButton_ = new QPushButton("Color Ramp ...", this);
    rampButton_->setObjectName("RampButton");
    reverseButton_ = new QPushButton("&Reverse Colors", this);
    reverseButton_->setObjectName("ReverseButton");
    intervalsButton_ = new QPushButton("&Equal Intervals", this);
    intervalsButton_->setObjectName("IntervalsButton");
    quantilesButton_ = new QPushButton("Equal &Quantiles", this);
    quantilesButton_->setObjectName("QuantilesButton");
    // Without results a result variable has no values to derive breaks from; typed breaks remain
    // possible.
    const bool noValues = IsResultVariable(scale.ObjectKind, scale.Variable) && !ResultsAvailable;
    intervalsButton_->setEnabled(!noValues);
    quantilesButton_->setEnabled(!noValues);
    // Push buttons in a dialog are auto-default, so one with the focus would take the Enter key
    // away from OK.
    for (QPushButton* b : {rampButton_, reverseButton_, intervalsButton_, quantilesButton_})
        b->setAutoDefault(false);
    connect(rampButton_, &QPushButton::clicked, this, &TLegendForm::BtnRampClick);
    connect(reverseButton_, &QPushButton::clicked, this, &TLegendForm::BtnReverseClick);
    connect(intervalsButton_, &QPushButton::clicked, this, &TLegendForm::BtnIntervalsClick);
    connect(quantilesButton_, &QPushButton::clicked, this, &TLegendForm::BtnQuantilesClick);

    framed_ = new QCheckBox("Framed", this);
    framed_->setObjectName("FramedBox");
    // Set before the signal is connected, otherwise opening a framed legend would already mark it
    // modified.
    framed_->setChecked(framed);
    connect(framed_, &QCheckBox::toggled, this, [this] { modified_ = true; });

    okButton_ = new QPushButton("OK", this);
    okButton_->setObjectName("OKButton");
    okButton_->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("CancelButton");
    cancel->setAutoDefault(false);
    connect(okButton_, &QPushButton::clicked, this, &TLegendForm::BtnOKClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* side = new QVBoxLayout;
    side->addWidget(caption);
    side->addWidget(units);
    side->addSpacing(8);
    side->addWidget(rampButton_);
    side->addWidget(reverseButton_);
    side->addWidget(intervalsButton_);
    side->addWidget(quantilesButton_);
    side->addStretch();
    auto* top = new QHBoxLayout;
    top->addLayout(grid);
    top->addSpacing(12);
    top->addLayout(side);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(framed_);
    bottom->addStretch();
    bottom->addWidget(okButton_);
    bottom->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(bottom);
}

void TLegendForm::ColorsChanged()
{
    modified_ = true;
    for (QWidget* box : boxes_) box->update();
}

// Moves the dotted frame to the box before the chooser opens and leaves it there afterwards, even
// when the chooser is cancelled. Confirming counts as a modification even if the same colour is
// picked.
void TLegendForm::BoxClick(int index)
{
    highlighted_ = index;
    for (QWidget* box : boxes_) box->update();
    QColorDialog chooser(ToQColor(colors_[index]), this);
    chooser.setWindowTitle("Color");
    if (Dialogs().Exec(&chooser, "Color") == 1) {
        // selectedColor() is invalid until the chooser itself has recorded a choice; the colour
        // currently shown stands in for it then.
        const QColor chosen = chooser.selectedColor().isValid() ? chooser.selectedColor() : chooser.currentColor();
        colors_[index] = FromQColor(chosen);
        ColorsChanged();
    }
}

void TLegendForm::BtnRampClick()
{
    // colors_ can be passed directly because SelectColorRamp leaves it alone on cancel.
    if (SelectColorRamp(colors_, this)) ColorsChanged();
}

void TLegendForm::BtnReverseClick()
{
    std::reverse(colors_.begin(), colors_.end());
    ColorsChanged();
}

// Overwrites every edit field, blank ones included, with breaks rounded to the variable's display
// decimals. The flag is set by hand because setText does not emit textEdited.
void TLegendForm::SetBreaks(const std::array<float, MAX_BREAKS>& breaks)
{
    const int decimals = VariableDecimals(scale_.ObjectKind, scale_.Variable);
    for (int k = 0; k < MAX_BREAKS; ++k) edits_[k]->setText(BreakText(breaks[k], decimals));
    modified_ = true;
}

void TLegendForm::BtnIntervalsClick()
{
    std::array<float, MAX_BREAKS> breaks{};
    // On failure the fields keep their previous texts, since SetBreaks is not reached.
    if (!EqualIntervalBreaks(LegendValues(scale_.ObjectKind, scale_.Variable, period_), breaks)) {
        ShowWarning("Range too small.");
        return;
    }
    SetBreaks(breaks);
}

void TLegendForm::BtnQuantilesClick()
{
    const auto breaks = EqualCountBreaks(LegendValues(scale_.ObjectKind, scale_.Variable, period_),
                                         scale_.ObjectKind, LegendObjectCount(scale_.ObjectKind));
    // Only the outer breaks are compared: 5, 5, 5, 5 is refused, while 1, 1, 2, 3 is accepted with
    // its repeated break.
    if (breaks[0] == breaks[MAX_BREAKS - 1]) {
        ShowWarning("Range too small.");
        return;
    }
    SetBreaks(breaks);
}

// Checks the fields in order and stops at the first text that is not a number, keeping the dialog
// open with the focus there. Blank fields are skipped, but at least one must be filled. The parsed
// value is discarded; GetLegend parses the texts again.
void TLegendForm::BtnOKClick()
{
    bool any = false;
    for (QLineEdit* edit : edits_) {
        const QString text = edit->text().trimmed();
        if (text.isEmpty()) continue;
        float value = 0.0f;
        if (!TextToSingle(text, value)) {
            ShowError("'" + edit->text() + "' is not a valid number.");
            edit->setFocus();
            return;
        }
        any = true;
    }
    if (!any) {
        ShowWarning("No intervals specified.");
        edits_[0]->setFocus();
        return;
    }
    // Rejecting an untouched legend makes EditLegend return false, so the caller does not treat it
    // as changed.
    if (modified_)
        accept();
    else
        reject();
}

// Closes the gaps left by blank fields. With 10 in Edit1 and 30 in Edit3, used is {1, 3} and
// BreakCount 2; the breaks become 10 and 30, and the classes take boxes 0, 2 and, for the top
// class, 3. Reading from colors_ while writing the caller's array keeps a shifted colour from
// being overwritten before it is read. Breaks beyond BreakCount keep the caller's old values.
void TLegendForm::GetLegend(TLegendScale& scale, std::array<TColor, CLASS_COLORS>& colors,
                            bool& framed) const
{
    std::vector<int> used;
    for (int k = 1; k <= MAX_BREAKS; ++k)
        if (!edits_[k - 1]->text().trimmed().isEmpty()) used.push_back(k);
    scale.BreakCount = static_cast<int>(used.size());
    for (int i = 0; i < scale.BreakCount; ++i) {
        TextToSingle(edits_[used[i] - 1]->text(), scale.Breaks[i]);
        colors[i] = colors_[used[i] - 1];  // the box above the i-th used edit box
    }
    if (!used.empty()) colors[scale.BreakCount] = colors_[used.back()];  // below the last one
    // Classes above the top one are not in use but still get their own box's colour, so all but
    // the compacted entries survive a round trip.
    for (int i = scale.BreakCount + 1; i < CLASS_COLORS; ++i) colors[i] = colors_[i];
    framed = framed_->isChecked();
}

bool EditLegend(TLegendScale& scale, int period, std::array<TColor, CLASS_COLORS>& colors, bool& framed,
                QWidget* parent, const QPoint* topLeft)
{
    TLegendForm form(scale, period, colors, framed, parent);
    // Without a position the placement is left to Qt.
    if (topLeft) form.move(*topLeft);
    if (Dialogs().Exec(&form, "Legend Editor") != 1) return false;
    form.GetLegend(scale, colors, framed);
    return true;
}
