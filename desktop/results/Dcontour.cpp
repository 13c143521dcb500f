/*
 * Shows a plot's contour options in widgets and copies them back on request. The constructor only
 * reads the options it is given, and no widget change reaches them until the caller runs Apply, so
 * a cancelled dialog leaves them alone. Apply writes the same set of values to the plot and, if
 * asked, to DefaultContourOptions. The legend and help buttons act through callbacks that the
 * owner sets after construction.
 */
#include "Dcontour.h"

#include "ComboColor.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Rebuilt for each colour box from the one table ContourColorNames, so both boxes offer the same
// colours in the same order.
std::vector<TColorChoice> PlotColors()
{
    std::vector<TColorChoice> choices;
    for (const TNamedColor& c : ContourColorNames)
        choices.push_back({c.Name, c.Color});
    return choices;
}

// A stored value outside the range is shown as the nearest limit, and Apply then stores that
// limit: a link size of 9 in the range 1 to 5 appears as 5.
QSpinBox* SpinBox(int low, int high, int value, QWidget* parent)
{
    auto* box = new QSpinBox(parent);
    box->setRange(low, high);
    box->setValue(std::clamp(value, low, high));
    return box;
}

} // namespace

TContourOptionsForm::TContourOptionsForm(const TContourOptions& options, bool legendShown, QWidget* parent)
    : QDialog(parent)
{
    setObjectName("ContourOptionsForm");
    setWindowTitle("Contour Plot Options");
    auto* layout = new QVBoxLayout(this);

    auto* legendGroup = new QGroupBox("Legend", this);
    auto* legendLayout = new QHBoxLayout(legendGroup);
    displayLegend_ = new QCheckBox("Display Legend", legendGroup);
    displayLegend_->setChecked(legendShown);
    modifyLegend_ = new QPushButton("Modify Legend...", legendGroup);
    legendLayout->addWidget(displayLegend_);
    legendLayout->addWidget(modifyLegend_);
    layout->addWidget(legendGroup);

    auto* styleGroup = new QGroupBox("Style", this);
    auto* styleLayout = new QHBoxLayout(styleGroup);
    filled_ = new QRadioButton("Filled Contours", styleGroup);
    lines_ = new QRadioButton("Line Contours", styleGroup);
    (options.ContourStyle == 1 ? lines_ : filled_)->setChecked(true);
    styleLayout->addWidget(filled_);
    styleLayout->addWidget(lines_);
    layout->addWidget(styleGroup);

    auto* networkGroup = new QGroupBox("Network Backdrop", this);
    auto* networkLayout = new QFormLayout(networkGroup);
    foreground_ = new TColorComboBox(PlotColors(), networkGroup);
    foreground_->SetColor(options.NetworkForeColor);
    background_ = new TColorComboBox(PlotColors(), networkGroup);
    background_->SetColor(options.PlotBackColor);
    linkSize_ = SpinBox(1, 5, options.NetworkLinkSize, networkGroup);
    networkLayout->addRow("Foreground", foreground_);
    networkLayout->addRow("Background", background_);
    networkLayout->addRow("Link Size", linkSize_);
    layout->addWidget(networkGroup);

    linesGroup_ = new QGroupBox("Contour Lines", this);
    auto* linesLayout = new QFormLayout(linesGroup_);
    thickness_ = SpinBox(1, 10, options.LineThickness, linesGroup_);
    linesPerLevel_ = SpinBox(1, 10, options.LinesPerLevel, linesGroup_);
    linesLayout->addRow("Thickness", thickness_);
    linesLayout->addRow("Lines per Level", linesPerLevel_);
    layout->addWidget(linesGroup_);

    default_ = new QCheckBox("Default", this);
    layout->addWidget(default_);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton("OK", this);
    auto* cancel = new QPushButton("Cancel", this);
    auto* help = new QPushButton("&Help", this);
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    layout->addLayout(buttons);

    // The line settings count only for line contours, so their group follows that button. The
    // style was chosen before the connection was made, hence the direct call for the opening
    // state.
    auto follow = [this] { linesGroup_->setEnabled(lines_->isChecked()); };
    connect(lines_, &QRadioButton::toggled, this, follow);
    follow();
    connect(modifyLegend_, &QPushButton::clicked, this, [this] {
        // The callback is looked up at the click, so it may be set any time after construction;
        // while it is empty the button does nothing.
        if (OnModifyLegend)
            OnModifyLegend();
    });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] {
        if (OnHelp)
            OnHelp();
    });
}

bool TContourOptionsForm::DefaultChecked() const { return default_->isChecked(); }

void TContourOptionsForm::Apply(TContourOptions& plot, bool& legendShown) const
{
    // The legend's visibility goes back to the caller alone; it is not part of the options and so
    // never enters the defaults.
    legendShown = displayLegend_->isChecked();
    // One function for both targets, so that the plot and the defaults cannot drift apart when an
    // option is added.
    auto store = [this](TContourOptions& o) {
        o.ContourStyle = lines_->isChecked() ? 1 : 0;
        o.NetworkForeColor = foreground_->Color();
        o.PlotBackColor = background_->Color();
        o.NetworkLinkSize = linkSize_->value();
        // With filled contours the target keeps its own line values. A plot with thickness 3 and
        // defaults with thickness 1 both stay as they were, even though the disabled boxes show
        // numbers.
        if (lines_->isChecked()) {
            o.LineThickness = thickness_->value();
            o.LinesPerLevel = linesPerLevel_->value();
        }
    };
    store(plot);
    if (DefaultChecked())
        store(DefaultContourOptions);
}
