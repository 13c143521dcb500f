// Upagesetup: the project's page set-up and the print engine.
//
// ApplyPageSetup hands the project's margins, orientation, header, footer
// and page numbering to the engine: the main window runs it at start, after
// a project is opened or started, after "Pa&ge Setup..." and after the
// Project Summary's header choice. EditPageSetup runs the "Page Setup"
// dialog over the project's values.
#ifndef UPAGESETUP_H
#define UPAGESETUP_H

#include "Uglobals.h"

class TPrintControl;

// The layout's values outside their ranges taken as the nearest ones.
TPageLayout ClampedPageLayout(const TPageLayout& layout);

void ApplyPageSetup(TPrintControl& printer, const TPageLayout& layout);

// "Pa&ge Setup...": true when the user confirmed; the layout then holds the
// new values.
bool EditPageSetup(TPrintControl& printer, TPageLayout& layout);

#endif
