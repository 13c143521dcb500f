/*
 * Moves the page set-up between the project's layout, the print engine and the dialog. Both
 * directions start from a clamped copy, so values out of range in the project reach neither the
 * engine nor the dialog. The caller's layout changes only when the dialog is confirmed.
 */
#include "Upagesetup.h"

#include "PgSetup.h"
#include "Xprinter.h"

#include <algorithm>
#include <cmath>

namespace {

// Where the page numbers go for each TPageNumbers choice.
struct TNumberPlace {
    int Alignment;
    bool Lower;
};
// Indexed directly by the clamped PageNumbers, so the rows must stay in the order of the choices,
// 0 to 6. The row for none only fills the call, since numbering is then switched off.
constexpr TNumberPlace NumberPlaces[] = {
    {jRight, false},   // none
    {jLeft, false},    // upper left
    {jCenter, false},  // upper centre
    {jRight, false},   // upper right
    {jLeft, true},     // lower left
    {jCenter, true},   // lower centre
    {jRight, true},    // lower right
};

// Negative, infinite and NaN values all become 0; there is no upper limit. So -0.25 gives 0 and
// 1.5 stays 1.5.
float Margin(float value)
{
    return std::isfinite(value) ? std::max(0.0f, value) : 0.0f;
}

} // namespace

TPageLayout ClampedPageLayout(const TPageLayout& layout)
{
    TPageLayout p = layout;
    p.LMargin = Margin(p.LMargin);
    p.RMargin = Margin(p.RMargin);
    p.TMargin = Margin(p.TMargin);
    p.BMargin = Margin(p.BMargin);
    p.HeaderAlignment = std::clamp(p.HeaderAlignment, 0, 2);
    p.FooterAlignment = std::clamp(p.FooterAlignment, 0, 2);
    p.PageNumbers = std::clamp(p.PageNumbers, 0, 6);
    p.Orientation = std::clamp(p.Orientation, 0, 1);
    return p;
}

void ApplyPageSetup(TPrintControl& printer, const TPageLayout& layout)
{
    const TPageLayout p = ClampedPageLayout(layout);
    printer.SetOrientation(p.Orientation);
    printer.SetMargins(p.RMargin, p.LMargin, p.BMargin, p.TMargin);
    // Read back from the engine only after orientation and margins are set, because the header and
    // footer places are worked out from them. With a top margin of 1 and a page height of 11, the
    // header goes to 0.5 and the footer to 10.5.
    const float top = float(printer.TopMargin());
    const float height = float(printer.PageHeightInches());
    printer.SetHeaderInformation(1, p.HeaderText, top - 0.5f, p.HeaderAlignment, "Arial", 14, fsBold);
    printer.SetHeaderEnabled(p.HeaderEnabled);
    printer.SetFooterInformation(1, p.FooterText, height - 0.5f, p.FooterAlignment, "Arial", 10,
                                 fsBold | fsItalic);
    printer.SetFooterEnabled(p.FooterEnabled);
    const TNumberPlace place = NumberPlaces[p.PageNumbers];
    // Lower numbers share the footer's height, upper ones stand at a fixed 0.5 whatever the top
    // margin is. Choice 5 on a page 11 high gives 10.5, centred.
    printer.SetPageNumberInformation(place.Lower ? height - 0.5f : 0.5f, "Page ", place.Alignment,
                                     "Arial", 10, 0);
    printer.SetPageNumbersEnabled(p.PageNumbers != pnNone);
}

bool EditPageSetup(TPrintControl& printer, TPageLayout& layout)
{
    const TPageLayout p = ClampedPageLayout(layout);
    TPageSetupDialog dialog;
    dialog.Margins = {p.LMargin, p.RMargin, p.TMargin, p.BMargin};
    dialog.Header = {p.HeaderText, p.HeaderEnabled, p.HeaderAlignment};
    dialog.Footer = {p.FooterText, p.FooterEnabled, p.FooterAlignment};
    dialog.PageNumbers = static_cast<TPageNumbers>(p.PageNumbers);
    dialog.Orientation = p.Orientation;
    if (!dialog.Execute(printer))
        return false;
    layout.LMargin = float(dialog.Margins.Left);
    layout.RMargin = float(dialog.Margins.Right);
    layout.TMargin = float(dialog.Margins.Top);
    layout.BMargin = float(dialog.Margins.Bottom);
    layout.HeaderText = dialog.Header.Text;
    layout.HeaderEnabled = dialog.Header.Enabled;
    layout.HeaderAlignment = dialog.Header.Alignment;
    layout.FooterText = dialog.Footer.Text;
    layout.FooterEnabled = dialog.Footer.Enabled;
    layout.FooterAlignment = dialog.Footer.Alignment;
    layout.PageNumbers = dialog.PageNumbers;
    layout.Orientation = dialog.Orientation;
    return true;
}
