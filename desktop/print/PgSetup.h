// PgSetup: the page set-up dialog, TPageSetupDialog.
//
// The dialog object holds the values (margins in inches, header, footer,
// page numbering, measurement units, orientation); Execute shows the
// "Page Setup" window (TPageSetupForm, PSForm) over them and takes the
// edited values back when the user confirms. The printer's paper and
// unprintable edges come from the print engine.
#ifndef PGSETUP_H
#define PGSETUP_H

#include <QString>

class TPrintControl;

struct TMargins {
    double Left = 1.0, Right = 1.0, Top = 1.0, Bottom = 1.0;  // inches
};

struct TPageCaption {
    QString Text;
    bool Enabled = true;
    int Alignment = 0;  // 0 left, 1 right, 2 centre
};

enum TPageNumbers : int {
    pnNone,
    pnUpperLeft,
    pnUpperCenter,
    pnUpperRight,
    pnLowerLeft,
    pnLowerCenter,
    pnLowerRight
};

enum TMeasurements : int { pmDefault, pmMillimeters, pmInches };

class TPageSetupDialog {
public:
    TMargins Margins;
    TPageCaption Header;
    TPageCaption Footer;
    TPageNumbers PageNumbers = pnLowerRight;
    TMeasurements Measurements = pmDefault;
    int Orientation = 0;  // 0 portrait, 1 landscape
    bool ShowHFPage = true;
    bool BoldFont = false;
    bool TrueTypeFont = true;
    int HelpContext = 0;

    // True when the user confirmed; the values then hold the edits. The
    // engine's orientation follows the dialog while it is open and is
    // restored when it is cancelled.
    bool Execute(TPrintControl& printer);

    // Whether the measurements are millimetres (pmDefault: when the
    // user's locale measures in metric).
    bool Metric() const;
};

#endif
