// Umapexport: the map picture and the map's node table leaving the program.
//
// MapMetafile draws the map window's picture (the backdrop when shown, the
// network, the visible legends) on any QPainter: an SVG file, the clipboard
// copy, a printer page. MapDataText is the table of node coordinates and
// values that "Data (Text)" copies. CopyMap and PrintMap take these to the
// "Copy" dialog and to the print engine. Everything works on the map
// canvas's TMap and runs on the user-interface thread.
#ifndef UMAPEXPORT_H
#define UMAPEXPORT_H

#include <QString>
#include <QStringList>

class QPainter;
class TMapCanvas;
class TPrintControl;
struct TCopyChoice;

// Draws the picture of the canvas's map viewport on the painter, whose
// coordinates are the viewport's pixels: the background and the backdrop
// only when the backdrop is shown, then the network, then each visible
// legend panel at its place moved by (Round(left * fx), Round(top * fy)),
// fx = viewport width / client width - 1 (likewise fy), so that a printed
// picture keeps its legends in the same corners.
void MapMetafile(TMapCanvas& canvas, QPainter& painter);

// The picture as an SVG file of the viewport's size, written whole or not
// at all. False with "Cannot create file " and the name when it cannot be
// written.
bool SaveMapSvg(TMapCanvas& canvas, const QString& fileName, QString* errorText = nullptr);
// The same picture as SVG text.
QByteArray MapSvg(TMapCanvas& canvas);

// "Node \tX \tY \t" and the caption of the shown node variable, then for
// every junction, reservoir and tank: ID, X, Y and the value text at the
// period, separated by tabs. A missing coordinate is -10000000000; the
// others are the shortest decimal text that reads back as the same
// coordinate (at most 9 significant digits, never an exponent).
QStringList MapDataText();

// "Copy" of the map window as chosen: "Bitmap", the client area as shown
// with its legends; "Metafile", the SVG picture of MapMetafile; "Data
// (Text)", the lines of MapDataText.
void CopyMap(TMapCanvas& canvas, const TCopyChoice& choice);

// "&Print" and "Print Pre&view" of the map: one page in "Times New Roman" 11
// with the picture as large as the printable area allows at the window's
// proportions, centred, its top at the current line. The picture is drawn
// for it at the printer's size (the viewport and Scale grown by the same
// factor, capped at the page, on a white background); the map's viewport,
// Scale and background are given back afterwards.
void PrintMap(TMapCanvas& canvas, TPrintControl& printer, int destination);
// The picture's rectangle on the page in inches (left, top, width, height)
// for a window of the client size: the sizing rule of PrintMap.
void MapPrintRect(double printableWidth, double printableHeight, int clientWidth, int clientHeight,
                  double& width, double& height);

#endif
