/*
 * Converts between QColor and TColor, an integer with red in the lowest byte, and offers a combo
 * box to pick such colours. Negative values name a system colour and are looked up in the
 * application palette; converting back always yields a plain colour. The box lists fixed choices
 * first and at most one "Custom" entry after them, an order on which SetColor relies.
 */
#include "ComboColor.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

namespace {

// Windows' system colour numbers that the program's files hold, and the
// palette roles that stand for them here.
QPalette::ColorRole RoleOfSystemColor(int index)
{
    switch (index) {
    case 5:  // window
        return QPalette::Base;
    case 8:  // window text
        return QPalette::Text;
    case 13:  // highlight
        return QPalette::Highlight;
    case 14:
        return QPalette::HighlightedText;
    case 18:  // button text
        return QPalette::ButtonText;
    case 23:
        return QPalette::ToolTipText;
    case 24:  // info background
        return QPalette::ToolTipBase;
    default:  // 15, the button face, and the rest
        return QPalette::Button;
    }
}

QIcon Swatch(const QColor& color)
{
    QPixmap pixmap(24, 12);
    pixmap.fill(color);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    // The pen adds one pixel to each dimension, so 23 by 11 frames the full 24 by 12 pixmap.
    painter.drawRect(0, 0, 23, 11);
    return QIcon(pixmap);
}

} // namespace

QColor ColorOfTColor(TColor color)
{
    // The low byte is the system colour number: 0x8000000F gives 15, the button face.
    if (color < 0)
        return QApplication::palette().color(RoleOfSystemColor(color & 0xFF));
    const auto c = static_cast<unsigned>(color);
    // For example 0x000080 becomes red 128 with no green or blue, which is maroon.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

TColor TColorOfColor(const QColor& color)
{
    // Alpha is dropped and the top byte stays zero, so the result is never negative.
    return static_cast<TColor>(unsigned(color.red()) | (unsigned(color.green()) << 8) | (unsigned(color.blue()) << 16));
}

const std::vector<TColorChoice>& BasicColorChoices()
{
    static const std::vector<TColorChoice> choices = {
        {"Black", 0x000000},  {"Maroon", 0x000080}, {"Green", 0x008000},    {"Olive", 0x008080},
        {"Navy", 0x800000},   {"Purple", 0x800080}, {"Teal", 0x808000},     {"Gray", 0x808080},
        {"Silver", 0xC0C0C0}, {"Red", 0x0000FF},    {"Lime", 0x00FF00},     {"Yellow", 0x00FFFF},
        {"Blue", 0xFF0000},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00},    {"White", 0xFFFFFF},
    };
    return choices;
}

TColorComboBox::TColorComboBox(QWidget* parent) : TColorComboBox(BasicColorChoices(), parent) {}

TColorComboBox::TColorComboBox(const std::vector<TColorChoice>& choices, QWidget* parent) : QComboBox(parent)
{
    setIconSize(QSize(24, 12));
    SetChoices(choices);
}

void TColorComboBox::AddEntry(const QString& name, TColor color)
{
    // The number travels as item data, where Color() finds it.
    addItem(Swatch(ColorOfTColor(color)), name, QVariant::fromValue<int>(color));
}

void TColorComboBox::SetChoices(const std::vector<TColorChoice>& choices)
{
    choices_ = choices;
    clear();
    // clear() has removed any custom entry too, so the flag must follow, or SetColor would delete
    // a real choice.
    hasCustom_ = false;
    for (const TColorChoice& c : choices_)
        AddEntry(c.Name, c.Color);
    if (count() > 0)
        setCurrentIndex(0);
}

TColor TColorComboBox::Color() const
{
    const int i = currentIndex();
    // An empty box has no current entry and reports 0, black.
    if (i < 0)
        return 0;
    return static_cast<TColor>(itemData(i).toInt());
}

void TColorComboBox::SetColor(TColor color)
{
    // Choices and items share their indexes because the choices are added first.
    for (int i = 0; i < static_cast<int>(choices_.size()); ++i)
        if (choices_[static_cast<std::size_t>(i)].Color == color) {
            setCurrentIndex(i);
            return;
        }
    // The custom entry is the last one, so the old one is replaced and they do not pile up.
    if (hasCustom_)
        removeItem(count() - 1);
    custom_ = color;
    hasCustom_ = true;
    AddEntry("Custom", color);
    setCurrentIndex(count() - 1);
}
