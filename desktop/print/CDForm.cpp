/*
 * Builds a tabbed dialog over its own copy of a chart look and hands back an edited copy, so no
 * chart is touched here. The constructor fills the controls from look_, and Look() reads them back
 * over it; fields without a control, such as the title colour, pass through unchanged. One set of
 * series controls serves the whole series list: ShowSeries loads an entry of look_.Series,
 * KeepSeries saves it back, and shownSeries_ names the entry on show. Fonts do not wait for
 * Look(): ChooseFont writes them to look_ or axes_ as soon as its dialog is accepted.
 */
#include "CDForm.h"

#include "ComboColor.h"
#include "Udialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <limits>

namespace {

QString FontText(const QFont& font)
{
    return QString("%1, %2").arg(font.family()).arg(font.pointSize());
}

QDoubleSpinBox* NumberBox(QWidget* parent)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setDecimals(4);
    // A new QDoubleSpinBox covers 0 to 99.99, so the range has to be opened before a caller sets a
    // value, or that value would be clipped.
    box->setRange(-std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
    // The C locale keeps the point as the decimal mark whatever the system's language.
    box->setLocale(QLocale::c());
    return box;
}

} // namespace

TChartOptionsForm::TChartOptionsForm(const TChartLook& look, bool offerDefault, QWidget* parent)
    : QDialog(parent), look_(look)
{
    setObjectName("ChartOptionsForm");
    setWindowTitle("Graph Options");
    setMinimumWidth(440);
    auto* layout = new QVBoxLayout(this);
    pages_ = new QTabWidget(this);
    pages_->addTab(GeneralPage(), "General");
    pages_->addTab(AxisPage(0), "Horizontal Axis");
    pages_->addTab(AxisPage(1), "Vertical Axis");
    pages_->addTab(LegendPage(), "Legend");
    pages_->addTab(SeriesPage(), "Series");
    layout->addWidget(pages_);
    defaultBox_ = new QCheckBox("Default", this);
    defaultBox_->setVisible(offerDefault);
    layout->addWidget(defaultBox_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The series controls start out empty, so the first series is loaded here, once SeriesPage has
    // created them; -1 leaves them disabled when there are no series.
    ShowSeries(look_.Series.empty() ? -1 : 0);
}

QWidget* TChartOptionsForm::GeneralPage()
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    panelColor_ = new TColorComboBox(page);
    panelColor_->SetColor(TColorOfColor(look_.PanelColor));
    backColor_ = new TColorComboBox(page);
    backColor_->SetColor(TColorOfColor(look_.BackColor));
    view3D_ = new QCheckBox("3D View", page);
    view3D_->setChecked(look_.View3D);
    percent3D_ = new QSpinBox(page);
    // The spin box clips to its range, so a 0 in the look is shown, and later returned by Look(),
    // as 1.
    percent3D_->setRange(1, 100);
    percent3D_->setValue(look_.Percent3D);
    titleEdit_ = new QLineEdit(look_.Title, page);
    titleFont_ = new QPushButton(FontText(look_.TitleFont), page);
    // The chosen font goes straight into look_, which Look() copies, so nothing has to be read
    // back from the button.
    connect(titleFont_, &QPushButton::clicked, this, [this] { ChooseFont(look_.TitleFont, titleFont_); });
    form->addRow("Panel Color", panelColor_);
    form->addRow("Background Color", backColor_);
    form->addRow(view3D_);
    form->addRow("3D Effect Percent", percent3D_);
    form->addRow("Main Title", titleEdit_);
    form->addRow("Font...", titleFont_);
    return page;
}

// Takes 0 for the horizontal and 1 for the vertical axis; another index would run past both
// two-element arrays. The controls are kept in axes_, where Look() expects both entries to be
// filled.
QWidget* TChartOptionsForm::AxisPage(int axis)
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    TAxisControls& c = axes_[static_cast<std::size_t>(axis)];
    const TChartAxisLook& a = look_.Axes[static_cast<std::size_t>(axis)];
    c.Min = NumberBox(page);
    c.Min->setValue(a.Minimum);
    c.Max = NumberBox(page);
    c.Max->setValue(a.Maximum);
    c.Increment = NumberBox(page);
    // An increment of 0 means automatic, so the lower limit rises from NumberBox's negative bound
    // to 0.
    c.Increment->setMinimum(0.0);
    c.Increment->setValue(a.Increment);
    c.Auto = new QCheckBox("Auto Scale", page);
    c.Auto->setChecked(a.AutoScale);
    // The lambda copies c as it stands here, so the controls it uses must be created above this
    // point. While the axis scales itself the three fields are disabled, but they keep their
    // numbers and Look() still reads them.
    auto follow = [c] {
        for (QWidget* w : {static_cast<QWidget*>(c.Min), static_cast<QWidget*>(c.Max), static_cast<QWidget*>(c.Increment)})
            w->setEnabled(!c.Auto->isChecked());
    };
    connect(c.Auto, &QCheckBox::toggled, this, follow);
    // The toggled signal comes only with a change, so the starting state needs a direct call.
    follow();
    c.Grid = new QComboBox(page);
    c.Grid->addItems({"None", "Solid", "Dotted"});
    // The index is the grid style number itself. Clamping keeps an entry selected: a style of 7
    // shows as "Dotted" instead of leaving the box at index -1, which Look() would return.
    c.Grid->setCurrentIndex(std::clamp(a.GridStyle, 0, 2));
    c.Title = new QLineEdit(a.Title, page);
    c.TitleFont = a.TitleFont;
    c.Font = new QPushButton(FontText(a.TitleFont), page);
    // The controls are looked up by index at the click, so the font lands in the member that
    // Look() reads, not in a copy.
    connect(c.Font, &QPushButton::clicked, this, [this, axis] {
        TAxisControls& controls = axes_[static_cast<std::size_t>(axis)];
        ChooseFont(controls.TitleFont, controls.Font);
    });
    form->addRow("Minimum", c.Min);
    form->addRow("Maximum", c.Max);
    form->addRow("Increment", c.Increment);
    form->addRow(c.Auto);
    form->addRow("Grid Lines", c.Grid);
    form->addRow("Axis Title", c.Title);
    form->addRow("Font...", c.Font);
    return page;
}

QWidget* TChartOptionsForm::LegendPage()
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    legendPosition_ = new QComboBox(page);
    // The order must match the LegendPosition numbers, since Look() returns the bare index: 2 is
    // "Top".
    legendPosition_->addItems({"Left", "Right", "Top", "Bottom"});
    legendPosition_->setCurrentIndex(std::clamp(look_.LegendPosition, 0, 3));
    legendColor_ = new TColorComboBox(page);
    legendColor_->SetColor(TColorOfColor(look_.LegendColor));
    legendFramed_ = new QCheckBox("Framed", page);
    legendFramed_->setChecked(look_.LegendFramed);
    legendVisible_ = new QCheckBox("Visible", page);
    legendVisible_->setChecked(look_.LegendVisible);
    legendWidth_ = new QSpinBox(page);
    legendWidth_->setRange(10, 100);
    legendWidth_->setValue(look_.LegendWidth);
    form->addRow("Position", legendPosition_);
    form->addRow("Color", legendColor_);
    form->addRow(legendFramed_);
    form->addRow(legendVisible_);
    form->addRow("Symbol Width", legendWidth_);
    return page;
}

QWidget* TChartOptionsForm::SeriesPage()
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    seriesBox_ = new QComboBox(page);
    for (const TChartSeriesLook& s : look_.Series)
        seriesBox_->addItem(s.Title);
    seriesTitle_ = new QLineEdit(page);
    lineStyle_ = new QComboBox(page);
    // These entries and the point styles below stand in the order of the style numbers, so moving
    // one would change what a stored number means.
    lineStyle_->addItems({"Solid", "Dash", "Dot", "Dash Dot", "Dash Dot Dot"});
    lineColor_ = new TColorComboBox(page);
    lineWidth_ = new QSpinBox(page);
    lineWidth_->setRange(1, 10);
    pointVisible_ = new QCheckBox("Visible Points", page);
    pointStyle_ = new QComboBox(page);
    pointStyle_->addItems({"Rectangle", "Circle", "Triangle", "Down Triangle", "Cross", "Diagonal Cross",
                           "Star", "Diamond", "Small Dot"});
    pointColor_ = new TColorComboBox(page);
    pointSize_ = new QSpinBox(page);
    pointSize_->setRange(1, 20);
    form->addRow("Series", seriesBox_);
    form->addRow("Legend Title", seriesTitle_);
    form->addRow("Line Style", lineStyle_);
    form->addRow("Line Color", lineColor_);
    form->addRow("Line Width", lineWidth_);
    form->addRow(pointVisible_);
    form->addRow("Point Style", pointStyle_);
    form->addRow("Point Color", pointColor_);
    form->addRow("Point Size", pointSize_);
    // Connected after the list is filled, because the first addItem selects entry 0 and would call
    // ShowSeries before its controls exist. KeepSeries must come first, while shownSeries_ still
    // names the old entry; ShowSeries overwrites both that index and the controls.
    connect(seriesBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
        KeepSeries();
        ShowSeries(index);
    });
    return page;
}

// Makes the given entry the one on show. An index of -1 or past the end disables the controls and
// leaves their contents alone, and KeepSeries then saves nothing.
void TChartOptionsForm::ShowSeries(int index)
{
    shownSeries_ = index;
    const bool have = index >= 0 && index < static_cast<int>(look_.Series.size());
    for (QWidget* w : {static_cast<QWidget*>(seriesTitle_), static_cast<QWidget*>(lineStyle_),
                       static_cast<QWidget*>(lineColor_), static_cast<QWidget*>(lineWidth_),
                       static_cast<QWidget*>(pointVisible_), static_cast<QWidget*>(pointStyle_),
                       static_cast<QWidget*>(pointColor_), static_cast<QWidget*>(pointSize_)})
        w->setEnabled(have);
    if (!have)
        return;
    const TChartSeriesLook& s = look_.Series[static_cast<std::size_t>(index)];
    seriesTitle_->setText(s.Title);
    lineStyle_->setCurrentIndex(std::clamp(s.LineStyle, 0, 4));
    lineColor_->SetColor(TColorOfColor(s.LineColor));
    // A width outside 1 to 10 is clipped by the spin box, and KeepSeries stores the clipped
    // number: 15 comes back as 10 once the series has been shown.
    lineWidth_->setValue(s.LineWidth);
    pointVisible_->setChecked(s.PointVisible);
    pointStyle_->setCurrentIndex(std::clamp(s.PointStyle, 0, 8));
    pointColor_->SetColor(TColorOfColor(s.PointColor));
    pointSize_->setValue(s.PointSize);
}

void TChartOptionsForm::KeepSeries()
{
    if (shownSeries_ < 0 || shownSeries_ >= static_cast<int>(look_.Series.size()))
        return;
    // IsPie has no control, so the entry is updated in place and keeps that flag.
    TChartSeriesLook& s = look_.Series[static_cast<std::size_t>(shownSeries_)];
    s.Title = seriesTitle_->text();
    s.LineStyle = lineStyle_->currentIndex();
    s.LineColor = ColorOfTColor(lineColor_->Color());
    s.LineWidth = lineWidth_->value();
    s.PointVisible = pointVisible_->isChecked();
    s.PointStyle = pointStyle_->currentIndex();
    s.PointColor = ColorOfTColor(pointColor_->Color());
    s.PointSize = pointSize_->value();
}

void TChartOptionsForm::ChooseFont(QFont& font, QPushButton* button)
{
    QFontDialog dialog(font, this);
    // The result 1 is QDialog::Accepted. On any other result both the font and the button text
    // stay as they were.
    if (Dialogs().Exec(&dialog, "font") == 1) {
        font = dialog.selectedFont();
        button->setText(FontText(font));
    }
}

TChartLook TChartOptionsForm::Look() const
{
    // Edits to the series on show are saved only when another is chosen, so they are put into
    // look_ before it is copied. The cast lets this const method change look_, which requires that
    // the form itself is not declared const.
    auto* self = const_cast<TChartOptionsForm*>(this);
    self->KeepSeries();
    TChartLook look = look_;
    look.PanelColor = ColorOfTColor(panelColor_->Color());
    look.BackColor = ColorOfTColor(backColor_->Color());
    look.View3D = view3D_->isChecked();
    look.Percent3D = percent3D_->value();
    look.Title = titleEdit_->text();
    for (std::size_t i = 0; i < 2; ++i) {
        const TAxisControls& c = axes_[i];
        TChartAxisLook& a = look.Axes[i];
        a.AutoScale = c.Auto->isChecked();
        a.Minimum = c.Min->value();
        a.Maximum = c.Max->value();
        a.Increment = c.Increment->value();
        a.GridStyle = c.Grid->currentIndex();
        a.Title = c.Title->text();
        a.TitleFont = c.TitleFont;
    }
    look.LegendPosition = legendPosition_->currentIndex();
    look.LegendColor = ColorOfTColor(legendColor_->Color());
    look.LegendFramed = legendFramed_->isChecked();
    look.LegendVisible = legendVisible_->isChecked();
    look.LegendWidth = legendWidth_->value();
    return look;
}

// isHidden reports the box's own state, while isVisible would also be false once the dialog has
// closed, which is when EditChartOptions asks. A box that was not offered counts as unchecked.
bool TChartOptionsForm::DefaultChecked() const { return !defaultBox_->isHidden() && defaultBox_->isChecked(); }
