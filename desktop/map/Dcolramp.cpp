/*
 * Lets the user pick one of the ramps in ColorRamps and hands its class colours to the caller. The
 * list row is the only state: the swatches and SelectColorRamp both ask the form for the colours
 * of the current row, so a change of row needs no more than a repaint. The caller's array is
 * written only after the dialog is confirmed.
 */
#include "Dcolramp.h"

#include "Udialogs.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Five swatches of the selected ramp, class 0 at the top.
class TSwatches : public QWidget {
public:
    explicit TSwatches(TColorRampForm* form) : QWidget(form), form_(form)
    {
        setObjectName("Swatches");
        setFixedSize(40, 5 * 24);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const auto& colors = form_->SelectedColors();
        for (int i = 0; i < CLASS_COLORS; ++i) {
            p.setPen(Qt::black);
            p.setBrush(ToQColor(colors[i]));
            // Swatches start 24 pixels apart and are 22 high, so class 4 spans 96 to 118 inside
            // the 120 pixel widget.
            p.drawRect(ShapeRect(TRect{0, i * 24, width(), i * 24 + 22}));
        }
    }

private:
    TColorRampForm* form_;
};

}  // namespace

TColorRampForm::TColorRampForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Color Ramp Selector");
    setObjectName("ColorRampForm");
    list_ = new QListWidget(this);
    list_->setObjectName("RampList");
    for (const TColorRamp& ramp : ColorRamps) list_->addItem(ramp.Name);
    list_->setCurrentRow(0);
    swatches_ = new TSwatches(this);
    // The row carried by the signal is dropped; the repaint asks for the row again through
    // SelectedColors().
    connect(list_, &QListWidget::currentRowChanged, swatches_, qOverload<>(&QWidget::update));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    ok->setObjectName("OKButton");
    ok->setDefault(true);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole)->setObjectName("CancelButton");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->addWidget(list_);
    row->addWidget(swatches_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    resize(260, 200);
}

int TColorRampForm::SelectedRamp() const
{
    // A list without a current row reports -1, which becomes 0, so the result can index a
    // ColorRamps table that has entries.
    return std::clamp(list_->currentRow(), 0, static_cast<int>(ColorRamps.size()) - 1);
}

const std::array<TColor, CLASS_COLORS>& TColorRampForm::SelectedColors() const
{
    return ColorRamps[SelectedRamp()].Colors;
}

bool SelectColorRamp(std::array<TColor, CLASS_COLORS>& colors, QWidget* parent)
{
    TColorRampForm form(parent);
    // 1 is QDialog::Accepted; after any other result colors keeps its old contents.
    if (Dialogs().Exec(&form, "Color Ramp Selector") != 1) return false;
    colors = form.SelectedColors();
    return true;
}
