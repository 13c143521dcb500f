// Udxf: the map as a drawing exchange file (DXF).
//
// WriteDxfFile takes a snapshot of the map window's TMap when it starts (its
// extent, its Scale as single precision, a copy of its display settings and
// the class colours as DXF colour numbers) and writes the links, flow arrows,
// nodes and labels as entities on the five layers "Links", "Junctions",
// "Tanks", "Arrows" and "Labels", with every pixel size turned into world
// units at the current zoom. The text goes out through one reused buffer:
// numbers are formatted by std::to_chars into it (locale-free, no string per
// number) and lines end with CR LF. Everything runs on the user-interface
// thread; the snapshot lives only for the one export.
#ifndef UDXF_H
#define UDXF_H

#include "Umap.h"

#include <QString>

#include <string>

class QIODevice;

// The junction styles of "Draw Junctions As:".
enum TDxfJunctionStyle : int { djOpenCircles = 0, djFilledCircles = 1, djFilledSquares = 2 };

// The DXF colour number (1 red .. 7 black) nearest to the colour, compared
// as the packed integer B * 65536 + G * 256 + R; ties go to the lower
// number.
int DxfColorNumber(TColor color);

// A real as the file writes it: 23 characters, " 1.25000000000000E+0003".
// The value is taken as single precision and widened.
std::string DxfReal(double value);

// Writes the DXF of the map's picture to a device. False when writing
// fails.
bool WriteDxf(const TMap& map, int junctionStyle, QIODevice& device);

// Writes the DXF file through a save file, so that a failure leaves no half
// file. False with "Cannot create file " and the name (or the write error)
// when it cannot be written.
bool WriteDxfFile(const TMap& map, const QString& fileName, int junctionStyle,
                  QString* errorText = nullptr);

#endif
