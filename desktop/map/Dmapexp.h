// Dmapexp: the "Map Export" dialog and ExportMap, the "&File" > "&Export" >
// "&Map..." command.
//
// The dialog chooses the kind of file (a text map file, an SVG picture or a
// DXF drawing) and, for DXF, how junctions are drawn. ExportMap then asks for
// the file name ("Save Map As") and writes it: the map sections of the input
// file, MapSvg of the map window's picture, or WriteDxfFile. A file is
// written whole or not at all; a failure is reported with its text.
#ifndef DMAPEXP_H
#define DMAPEXP_H

#include <QDialog>
#include <QString>

class QButtonGroup;
class QGroupBox;
class TMapCanvas;

enum TMapExportKind : int { mxMapFile = 0, mxSvg = 1, mxDxf = 2 };

class TMapExportForm : public QDialog {
    Q_OBJECT
public:
    explicit TMapExportForm(QWidget* parent = nullptr);

    int Kind() const;
    void SetKind(int kind);
    // The junction style of "Draw Junctions As:" (TDxfJunctionStyle).
    int JunctionStyle() const;
    void SetJunctionStyle(int style);
    // "Draw Junctions As:", shown only while DXF is chosen.
    QGroupBox* JunctionGroup() const { return junctionBox_; }

private:
    QButtonGroup* kinds_ = nullptr;
    QButtonGroup* styles_ = nullptr;
    QGroupBox* junctionBox_ = nullptr;
};

// The save dialog's filter and extension of a kind.
QString MapExportFilter(int kind);
QString MapExportExtension(int kind);

// Writes the map to the file as the kind (the junction style for DXF);
// false with the error's text.
bool WriteMapExport(TMapCanvas& canvas, int kind, int junctionStyle, const QString& fileName,
                    QString* errorText);

// The command: the dialog, the save dialog in the directory, the file.
// True when a file was written.
bool ExportMap(TMapCanvas& canvas, const QString& directory);

#endif
