// PSForm: the "Page Setup" window, TPageSetupForm.
//
// Page "Margins": the paper size, a picture of the page with the printable
// area between the margins, the orientation, "Printer..." and the four
// margin boxes (inches or millimetres, two decimals). Page
// "Headers/Footers": header and footer text, alignment and "Enabled", and
// the page numbering. A margin box takes digits and one "."; what is typed
// is at least the printer's unprintable edge. "OK" closes the window only
// when the printable area is not empty and lies on the paper.
#ifndef PSFORM_H
#define PSFORM_H

#include "PgSetup.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;
class TPagePicture;

class TPageSetupForm : public QDialog {
    Q_OBJECT
public:
    TPageSetupForm(TPrintControl& printer, const TPageSetupDialog& values, QWidget* parent = nullptr);

    // The values as edited (margins in inches).
    void Store(TPageSetupDialog& values) const;

    // Margin boxes in order left, right, top, bottom.
    enum { mLeft, mRight, mTop, mBottom };
    QLineEdit* MarginBox(int which) const { return margin_[which]; }
    QTabWidget* Pages() const { return pages_; }
    QLabel* WidthLabel() const { return width_; }
    QLabel* HeightLabel() const { return height_; }
    QGroupBox* MarginGroup() const { return marginGroup_; }
    QRadioButton* PortraitButton() const { return portrait_; }
    QRadioButton* LandscapeButton() const { return landscape_; }
    QWidget* PagePicture() const;
    QLineEdit* HeaderText() const { return headerText_; }
    QComboBox* HeaderAlignment() const { return headerAlign_; }
    QCheckBox* HeaderEnabled() const { return headerEnabled_; }
    QLineEdit* FooterText() const { return footerText_; }
    QComboBox* FooterAlignment() const { return footerAlign_; }
    QCheckBox* FooterEnabled() const { return footerEnabled_; }
    QComboBox* PageNumberBox() const { return pageNumbers_; }

    // A margin (inches) as the form holds it.
    double Margin(int which) const { return inches_[which]; }
    // The printer's unprintable edge for a margin (inches).
    double Edge(int which) const;
    // Paper width and height in inches.
    double PaperWidth() const;
    double PaperHeight() const;

    // The combo box row of an alignment code, and back ("Left", "Center",
    // "Right" are 0, 2, 1).
    static int AlignmentRow(int alignment);
    static int RowAlignment(int row);

public slots:
    void accept() override;

private:
    void MeasurePaper();
    void MarginEdited(int which);
    void MarginLeft(int which);
    void ShowMargin(int which);
    void OrientationClicked(int orientation);
    void PrinterClicked();

    TPrintControl& printer_;
    bool metric_;
    double unit_;  // display units per inch
    std::array<double, 4> inches_{};
    QTabWidget* pages_ = nullptr;
    QLabel* width_ = nullptr;
    QLabel* height_ = nullptr;
    TPagePicture* picture_ = nullptr;
    QRadioButton* portrait_ = nullptr;
    QRadioButton* landscape_ = nullptr;
    QGroupBox* marginGroup_ = nullptr;
    std::array<QLineEdit*, 4> margin_{};
    QWidget* hfPage_ = nullptr;
    QLineEdit* headerText_ = nullptr;
    QComboBox* headerAlign_ = nullptr;
    QCheckBox* headerEnabled_ = nullptr;
    QLineEdit* footerText_ = nullptr;
    QComboBox* footerAlign_ = nullptr;
    QCheckBox* footerEnabled_ = nullptr;
    QComboBox* pageNumbers_ = nullptr;
};

#endif
