// Ucursors: the seven map cursors, built once at start-up from the pictures
// compiled into the program: cross-hair, zoom in, zoom out, fist, move,
// pencil and arrow tip.
#ifndef UCURSORS_H
#define UCURSORS_H

#include <QCursor>

enum class TMapCursor { CrossHair, ZoomIn, ZoomOut, Fist, Move, Pencil, ArrowTip };

void LoadMapCursors();
// The cursor (LoadMapCursors must have run).
const QCursor& MapCursor(TMapCursor cursor);

#endif
