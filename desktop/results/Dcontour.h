// Dcontour: the "Contour Plot Options" dialog, TContourOptionsForm.
//
// Takes a plot's options and whether its legend is shown, lets the user
// choose the style, the colours of the network and the background (the
// sixteen named colours), the link size and, for line contours, the line
// thickness and lines per level; "Modify Legend..." edits the plot's legend
// at once (through OnModifyLegend). Apply stores the result in the plot's
// options and, with "Default", in DefaultContourOptions.
#ifndef DCONTOUR_H
#define DCONTOUR_H

#include "Ucontour.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TColorComboBox;

class TContourOptionsForm : public QDialog {
    Q_OBJECT
public:
    TContourOptionsForm(const TContourOptions& options, bool legendShown, QWidget* parent = nullptr);

    std::function<void()> OnModifyLegend;
    std::function<void()> OnHelp;

    // OK: the options into the plot's (and the defaults with "Default");
    // the line values only for line contours.
    void Apply(TContourOptions& plot, bool& legendShown) const;
    bool DefaultChecked() const;

    QCheckBox* DisplayLegendBox() const { return displayLegend_; }
    QPushButton* ModifyLegendButton() const { return modifyLegend_; }
    QRadioButton* FilledButton() const { return filled_; }
    QRadioButton* LinesButton() const { return lines_; }
    TColorComboBox* ForegroundBox() const { return foreground_; }
    TColorComboBox* BackgroundBox() const { return background_; }
    QSpinBox* LinkSizeBox() const { return linkSize_; }
    QGroupBox* ContourLinesGroup() const { return linesGroup_; }
    QSpinBox* ThicknessBox() const { return thickness_; }
    QSpinBox* LinesPerLevelBox() const { return linesPerLevel_; }
    QCheckBox* DefaultBox() const { return default_; }

    static constexpr int HelpContext = 231;

private:
    QCheckBox* displayLegend_ = nullptr;
    QPushButton* modifyLegend_ = nullptr;
    QRadioButton* filled_ = nullptr;
    QRadioButton* lines_ = nullptr;
    TColorComboBox* foreground_ = nullptr;
    TColorComboBox* background_ = nullptr;
    QSpinBox* linkSize_ = nullptr;
    QGroupBox* linesGroup_ = nullptr;
    QSpinBox* thickness_ = nullptr;
    QSpinBox* linesPerLevel_ = nullptr;
    QCheckBox* default_ = nullptr;
};

#endif
