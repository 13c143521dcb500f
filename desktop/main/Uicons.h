// Uicons: the pictures of the tool bar buttons and of the run-status
// indicator, drawn once in code.
#ifndef UICONS_H
#define UICONS_H

#include "Ucommands.h"

#include <QIcon>
#include <QPixmap>

// The button picture of a command; a null icon for commands without a
// button.
QIcon ToolIcon(TCommand command);

// 0 no results (grey), 1 results current (green), 2 results out of date
// (amber).
QPixmap RunIndicatorPixmap(int state);

#endif
