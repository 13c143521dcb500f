// Dcolramp: the "Color Ramp Selector" of the Legend Editor.
//
// A list of the nine colour ramps (ColorRamps) with the five colours of the
// selected one shown as swatches beside it; OK hands back that ramp.
#ifndef DCOLRAMP_H
#define DCOLRAMP_H

#include "Umap.h"

#include <QDialog>

class QListWidget;

class TColorRampForm : public QDialog {
    Q_OBJECT
public:
    explicit TColorRampForm(QWidget* parent = nullptr);
    // The ramp selected in the list (the first at start).
    int SelectedRamp() const;
    const std::array<TColor, CLASS_COLORS>& SelectedColors() const;
    QListWidget* RampList() const { return list_; }

private:
    QListWidget* list_ = nullptr;
    QWidget* swatches_ = nullptr;
};

// Runs the selector; true with the chosen ramp's colours when confirmed.
bool SelectColorRamp(std::array<TColor, CLASS_COLORS>& colors, QWidget* parent = nullptr);

#endif
