// CDForm: the "Graph Options" window, TChartOptionsForm.
//
// Pages "General" (panel and background colours, "3D View" and its
// percentage, the main title and its font), "Horizontal Axis" and "Vertical
// Axis" (minimum, maximum, increment, automatic scale, grid lines none,
// solid or dotted, axis title and font), "Legend" (position, colour, frame,
// visibility, width) and "Series" (title, line and point styles of the
// chosen series); the "Default" box below the pages when the caller offers
// it. The form takes a TChartLook in and hands the edited one back.
#ifndef CDFORM_H
#define CDFORM_H

#include "ChartDlg.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TColorComboBox;

class TChartOptionsForm : public QDialog {
    Q_OBJECT
public:
    TChartOptionsForm(const TChartLook& look, bool offerDefault, QWidget* parent = nullptr);

    // The look as the controls stand.
    TChartLook Look() const;
    bool DefaultChecked() const;

    QTabWidget* Pages() const { return pages_; }
    QCheckBox* DefaultBox() const { return defaultBox_; }
    QLineEdit* TitleEdit() const { return titleEdit_; }
    QCheckBox* View3DBox() const { return view3D_; }
    QComboBox* GridBox(int axis) const { return axes_[static_cast<std::size_t>(axis)].Grid; }
    QCheckBox* AutoScaleBox(int axis) const { return axes_[static_cast<std::size_t>(axis)].Auto; }
    QDoubleSpinBox* MinimumBox(int axis) const { return axes_[static_cast<std::size_t>(axis)].Min; }
    QDoubleSpinBox* MaximumBox(int axis) const { return axes_[static_cast<std::size_t>(axis)].Max; }
    QLineEdit* AxisTitleEdit(int axis) const { return axes_[static_cast<std::size_t>(axis)].Title; }
    QComboBox* SeriesBox() const { return seriesBox_; }
    TColorComboBox* LineColorBox() const { return lineColor_; }
    QSpinBox* LineWidthBox() const { return lineWidth_; }
    QCheckBox* LegendVisibleBox() const { return legendVisible_; }

private:
    struct TAxisControls {
        QCheckBox* Auto = nullptr;
        QDoubleSpinBox* Min = nullptr;
        QDoubleSpinBox* Max = nullptr;
        QDoubleSpinBox* Increment = nullptr;
        QComboBox* Grid = nullptr;
        QLineEdit* Title = nullptr;
        QPushButton* Font = nullptr;
        QFont TitleFont;
    };
    QWidget* GeneralPage();
    QWidget* AxisPage(int axis);
    QWidget* LegendPage();
    QWidget* SeriesPage();
    void ShowSeries(int index);
    void KeepSeries();
    void ChooseFont(QFont& font, QPushButton* button);

    TChartLook look_;
    int shownSeries_ = -1;
    QTabWidget* pages_ = nullptr;
    QCheckBox* defaultBox_ = nullptr;
    TColorComboBox* panelColor_ = nullptr;
    TColorComboBox* backColor_ = nullptr;
    QCheckBox* view3D_ = nullptr;
    QSpinBox* percent3D_ = nullptr;
    QLineEdit* titleEdit_ = nullptr;
    QPushButton* titleFont_ = nullptr;
    std::array<TAxisControls, 2> axes_;
    QComboBox* legendPosition_ = nullptr;
    TColorComboBox* legendColor_ = nullptr;
    QCheckBox* legendFramed_ = nullptr;
    QCheckBox* legendVisible_ = nullptr;
    QSpinBox* legendWidth_ = nullptr;
    QComboBox* seriesBox_ = nullptr;
    QLineEdit* seriesTitle_ = nullptr;
    QComboBox* lineStyle_ = nullptr;
    TColorComboBox* lineColor_ = nullptr;
    QSpinBox* lineWidth_ = nullptr;
    QCheckBox* pointVisible_ = nullptr;
    QComboBox* pointStyle_ = nullptr;
    TColorComboBox* pointColor_ = nullptr;
    QSpinBox* pointSize_ = nullptr;
};

#endif
