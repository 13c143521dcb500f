// Dlegend: the "Legend Editor" of a node or link legend.
//
// The dialog takes a legend scale, its five class colours and the framed
// flag in, lets the user edit the four breaks (Edit1..Edit4, blank for an
// unused one), the colours (Box0..Box4, a colour chooser per box, a colour
// ramp, reversing) and the frame, or compute equal-interval or equal-count
// breaks from the junctions or pipes, and hands the result back on OK. A box
// stands above each edit box: the class below a used break takes the box
// above its edit box, the top class the box below the last used one.
#ifndef DLEGEND_H
#define DLEGEND_H

#include "Umap.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TLegendForm : public QDialog {
    Q_OBJECT
public:
    TLegendForm(const TLegendScale& scale, int period, const std::array<TColor, CLASS_COLORS>& colors,
                bool framed, QWidget* parent = nullptr);

    // The edited legend, as confirmed.
    void GetLegend(TLegendScale& scale, std::array<TColor, CLASS_COLORS>& colors, bool& framed) const;
    bool Modified() const { return modified_; }
    const std::array<TColor, CLASS_COLORS>& BoxColors() const { return colors_; }

    QLineEdit* Edit(int k) const { return edits_[k - 1]; }  // k = 1..4
    QWidget* Box(int i) const { return boxes_[i]; }          // i = 0..4
    QCheckBox* FramedBox() const { return framed_; }
    QPushButton* RampButton() const { return rampButton_; }
    QPushButton* ReverseButton() const { return reverseButton_; }
    QPushButton* IntervalsButton() const { return intervalsButton_; }
    QPushButton* QuantilesButton() const { return quantilesButton_; }
    QPushButton* OKButton() const { return okButton_; }
    // The box that shows the dotted frame, -1 for none.
    int HighlightedBox() const { return highlighted_; }

    void BoxClick(int index);
    void BtnRampClick();
    void BtnReverseClick();
    void BtnIntervalsClick();
    void BtnQuantilesClick();
    void BtnOKClick();

private:
    void SetBreaks(const std::array<float, MAX_BREAKS>& breaks);
    void ColorsChanged();

    TLegendScale scale_;
    int period_;
    std::array<TColor, CLASS_COLORS> colors_;
    bool modified_ = false;
    int highlighted_ = -1;
    std::array<QLineEdit*, MAX_BREAKS> edits_{};
    std::array<QWidget*, CLASS_COLORS> boxes_{};
    QCheckBox* framed_ = nullptr;
    QPushButton* rampButton_ = nullptr;
    QPushButton* reverseButton_ = nullptr;
    QPushButton* intervalsButton_ = nullptr;
    QPushButton* quantilesButton_ = nullptr;
    QPushButton* okButton_ = nullptr;
};

// Runs the Legend Editor on a scale; true when the user confirmed a change,
// and then the scale, the colours and the framed flag hold it. The dialog
// opens with its top-left corner at the position (global coordinates) when
// one is given.
bool EditLegend(TLegendScale& scale, int period, std::array<TColor, CLASS_COLORS>& colors, bool& framed,
                QWidget* parent = nullptr, const QPoint* topLeft = nullptr);

#endif
