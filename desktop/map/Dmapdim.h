// Dmapdim: the "Map Dimensions" dialog and ShowMapDimensions, the "&View" >
// "&Dimensions..." command.
//
// The dialog shows and edits the map's lower-left and upper-right corners
// and its units. "Auto-Size" computes an extent from the node coordinates
// into the boxes only; nothing is stored until ShowMapDimensions takes the
// confirmed values, with the corners sorted so that a reversed pair never
// mirrors the map.
#ifndef DMAPDIM_H
#define DMAPDIM_H

#include "Uglobals.h"

#include <QDialog>

#include <array>

class QButtonGroup;
class QLineEdit;
class TMapCanvas;

class TMapDimensionsForm : public QDialog {
    Q_OBJECT
public:
    explicit TMapDimensionsForm(const TMapExtent& extent, QWidget* parent = nullptr);

    // The four boxes: lower-left X, Y, upper-right X, Y.
    QLineEdit* Edit(int i) const { return edits_[i]; }
    int Units() const;
    void SetUnits(int units);
    // "Auto-Size": the extent of the node coordinates in the chosen units,
    // shown with 4 decimals for degrees, else 2.
    void BtnAutoSizeClick();
    // "OK": each box must hold a number ("'x' is not a valid number."); equal
    // X or equal Y values give "Illegal map limits.".
    void BtnOKClick();
    // The confirmed extent: the corners sorted (X and Y each), the units and
    // the derived fields set.
    TMapExtent Extent() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TMapExtent extent_;
    std::array<QLineEdit*, 4> edits_{};
    std::array<long double, 4> values_{};
    QButtonGroup* units_ = nullptr;
};

// The command: the "Select Object" tool, the dialog and, when confirmed,
// the new extent and units stored, the project marked modified, the map
// fitted, its backdrop rendered and redrawn, the overview fitted. True when
// confirmed.
bool ShowMapDimensions(TMapCanvas& canvas);

#endif
