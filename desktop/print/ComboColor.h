// ComboColor: a drop-down list of named colours, each shown with a swatch.
//
// The list holds the colours it is given (name and TColor); a colour that is
// none of them is shown as an extra last entry "Custom" while it is the
// current one, so a value read from a file is never changed by merely
// showing it. Also here: TColor (0x00BBGGRR, negative values are system
// colours taken from the application palette) turned into QColor and back,
// for the print and chart components, which do not see the map's tables.
#ifndef COMBOCOLOR_H
#define COMBOCOLOR_H

#include "Uglobals.h"

#include <QColor>
#include <QComboBox>

#include <vector>

QColor ColorOfTColor(TColor color);
TColor TColorOfColor(const QColor& color);

struct TColorChoice {
    QString Name;
    TColor Color;
};

// The sixteen basic colours by name ("Black", "Maroon", ... "White").
const std::vector<TColorChoice>& BasicColorChoices();

class TColorComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TColorComboBox(QWidget* parent = nullptr);
    TColorComboBox(const std::vector<TColorChoice>& choices, QWidget* parent = nullptr);

    void SetChoices(const std::vector<TColorChoice>& choices);
    // The current colour; setting one outside the choices shows "Custom".
    TColor Color() const;
    void SetColor(TColor color);

private:
    void AddEntry(const QString& name, TColor color);
    std::vector<TColorChoice> choices_;
    TColor custom_ = 0;
    bool hasCustom_ = false;
};

#endif
