/*
 * Lets the user edit the two corners and the units of the map's extent and applies the result to
 * the project. The constructor fills the text boxes from the extent it is given; Auto-Size
 * rewrites their text, and OK parses them into values_. Extent builds its result from values_, so
 * it must be called after OK has accepted the form. ShowMapDimensions runs that sequence and
 * stores the global MapExtent before it has the map and the overview fit themselves to it.
 */
#include "Dmapdim.h"

#include "Dmap.h"
#include "Fovmap.h"
#include "Udialogs.h"
#include "Uimport.h"
#include "Umap.h"
#include "Umapcanvas.h"
#include "Umaptools.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A corner in fixed-point notation with the decimals.
QString CornerText(long double value, int decimals)
{
    // The clamp keeps an out-of-range count usable: -1 gives whole numbers. With 2 decimals 12.5
    // becomes "12.50".
    return QString::number(static_cast<double>(value), 'f', std::clamp(decimals, 0, 17));
}

// A box's number, read with "." whatever the locale.
bool ReadCorner(const QString& text, long double& value)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    // Text that the key filter lets through, such as "", "-" or ".", still fails here, and value
    // is then left as it was.
    if (!ok || !std::isfinite(v)) return false;
    value = v;
    return true;
}

}  // namespace

TMapDimensionsForm::TMapDimensionsForm(const TMapExtent& extent, QWidget* parent)
    : QDialog(parent), extent_(extent)
{
    setWindowTitle("Map Dimensions");
    setObjectName("MapDimensionsForm");
    // The number key filter: digits, one decimal point, a leading minus.
    const QRegularExpression number("-?[0-9]*\\.?[0-9]*");
    // The order is fixed: edits_ and values_ both use 0 and 1 for the lower-left X and Y, 2 and 3
    // for the upper right.
    const char* names[] = {"LowerLeftX", "LowerLeftY", "UpperRightX", "UpperRightY"};
    for (int i = 0; i < 4; ++i) {
        edits_[i] = new QLineEdit(this);
        edits_[i]->setObjectName(names[i]);
        edits_[i]->setValidator(new QRegularExpressionValidator(number, edits_[i]));
    }
    auto corner = [this](const char* title, int first) {
        auto* box = new QGroupBox(title, this);
        auto* grid = new QGridLayout(box);
        grid->addWidget(new QLabel("X-coordinate:", box), 0, 0);
        grid->addWidget(edits_[first], 0, 1);
        grid->addWidget(new QLabel("Y-coordinate:", box), 1, 0);
        grid->addWidget(edits_[first + 1], 1, 1);
        return box;
    };
    auto* unitsBox = new QGroupBox("Map Units", this);
    auto* unitsLayout = new QHBoxLayout(unitsBox);
    units_ = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        auto* button = new QRadioButton(MapUnitsNames[i], unitsBox);
        // The button id is the units number itself, so Units and SetUnits need no table.
        units_->addButton(button, i);
        unitsLayout->addWidget(button);
    }
    SetUnits(extent.UnitsKind);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* autoSize = buttons->addButton("Auto-Size", QDialogButtonBox::ActionRole);
    autoSize->setObjectName("AutoSize");
    QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    ok->setObjectName("OK");
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    QPushButton* help = buttons->addButton("&Help", QDialogButtonBox::HelpRole);
    connect(autoSize, &QPushButton::clicked, this, &TMapDimensionsForm::BtnAutoSizeClick);
    connect(ok, &QPushButton::clicked, this, &TMapDimensionsForm::BtnOKClick);
    // OK has to go through BtnOKClick, which can refuse the input, so the box's accepted signal is
    // left without a receiver.
    disconnect(buttons, &QDialogButtonBox::accepted, nullptr, nullptr);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] { ShowMapDialogHelp(288, this); });

    auto* layout = new QVBoxLayout(this);
    auto* corners = new QHBoxLayout;
    corners->addWidget(corner("Lower Left", 0));
    corners->addWidget(corner("Upper Right", 2));
    layout->addLayout(corners);
    layout->addWidget(unitsBox);
    layout->addWidget(buttons);

    const long double v[4] = {extent.MinX, extent.MinY, extent.MaxX, extent.MaxY};
    for (int i = 0; i < 4; ++i) edits_[i]->setText(CornerText(v[i], extent.CoordDecimals));
    for (QPushButton* b : {autoSize, ok}) b->setAutoDefault(false);
}

int TMapDimensionsForm::Units() const
{
    return std::max(units_->checkedId(), 0);
}

void TMapDimensionsForm::SetUnits(int units)
{
    units_->button(std::clamp(units, 0, 3))->setChecked(true);
}

void TMapDimensionsForm::BtnAutoSizeClick()
{
    TMapExtent e;
    e.UnitsKind = static_cast<unsigned char>(Units());
    ComputeMapExtent(e);
    // OK reads this text back, so the rounding is kept: 12.3456 in units 0 shows as "12.35", and
    // that is what gets stored.
    const int decimals = e.UnitsKind == 2 ? 4 : 2;
    const long double v[4] = {e.MinX, e.MinY, e.MaxX, e.MaxY};
    for (int i = 0; i < 4; ++i) edits_[i]->setText(CornerText(v[i], decimals));
}

void TMapDimensionsForm::BtnOKClick()
{
    for (int i = 0; i < 4; ++i)
        if (!ReadCorner(edits_[i]->text(), values_[i])) {
            ShowError("'" + edits_[i]->text() + "' is not a valid number.");
            edits_[i]->setFocus();
            return;
        }
    // An extent without width or height is refused, but a reversed pair passes because Extent
    // sorts it.
    if (values_[0] == values_[2] || values_[1] == values_[3]) {
        ShowWarning("Illegal map limits.");
        edits_[0]->setFocus();
        return;
    }
    accept();
}

TMapExtent TMapDimensionsForm::Extent() const
{
    // Starting from the original extent keeps the fields the dialog does not edit. X values of 100
    // and 0 give MinX 0 and MaxX 100.
    TMapExtent e = extent_;
    e.MinX = std::min(values_[0], values_[2]);
    e.MaxX = std::max(values_[0], values_[2]);
    e.MinY = std::min(values_[1], values_[3]);
    e.MaxY = std::max(values_[1], values_[3]);
    e.UnitsKind = static_cast<unsigned char>(Units());
    // Comes last so that it works with the units just set.
    UpdateMapExtentUnits(e);
    return e;
}

// On a push button Enter keeps its QDialog meaning, and other keys go to the base class as well.
void TMapDimensionsForm::keyPressEvent(QKeyEvent* event)
{
    // Enter moves on to the next control.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !qobject_cast<QPushButton*>(focusWidget())) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool ShowMapDimensions(TMapCanvas& canvas)
{
    // The tool changes before the dialog opens, so the switch to Select stands even after Cancel.
    canvas.SetTool(tag::Select);
    emit canvas.ToolChanged(tag::Select);
    TMapDimensionsForm form(MapExtent, &canvas);
    if (Dialogs().Exec(&form, "Map Dimensions") != 1) return false;
    MapExtent = form.Extent();
    ProjectModified = true;
    canvas.FullExtent();
    if (TOVMapForm* overview = OverviewMap()) overview->FitOverview();
    return true;
}
