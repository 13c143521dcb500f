// Uexport: writes the project model as a network input file, as a map file
// (the map sections alone) and as a scenario file (selected data that another
// project can import).
//
// The model holds every value as the text the user typed, so the writers copy
// strings; only map coordinates and the map extent are formatted as numbers,
// always with a decimal point.
#ifndef UEXPORT_H
#define UEXPORT_H

#include <QString>
#include <QStringList>

class QTextStream;

// The six data groups of a scenario file.
struct TScenarioGroups {
    bool Demands = false;
    bool Diameters = false;
    bool Roughness = false;
    bool Quality = false;
    bool Reactions = false;
    bool Controls = false;
};

// Writes the whole input file. With map data the coordinate, vertex, label
// and backdrop sections come before "[END]"; without (the run's file) they
// are left out. The file is written in the encoding of the input file the
// project came from (ProjectNet.Options.FileEncoding) and replaces the old
// one only when it is complete. Returns false with the error's text when the
// file cannot be created, when writing fails or when a character has no
// place in the encoding; the old file is then left as it was.
bool WriteNetworkFile(const QString& fileName, bool withMapData, QString* errorText = nullptr);
// Writes a map file: the four map sections.
bool WriteMapFile(const QString& fileName, QString* errorText = nullptr);
// Writes a scenario file: every note line as a comment, then the chosen
// groups' sections; the file has no "[END]".
bool WriteScenarioFile(const QString& fileName, const QStringList& notes,
                       const TScenarioGroups& groups, QString* errorText = nullptr);

// Section writers on an open file.
void WriteMapSections(QTextStream& f);
void WriteAllDemands(QTextStream& f);
void WriteDiameters(QTextStream& f);
void WriteRoughness(QTextStream& f);
void WriteQualitySection(QTextStream& f);
// The pipe and tank reaction coefficients. With the column header (the input
// file) the section ends with two empty lines, without it (the scenario file)
// with one.
void WriteReactionSection(QTextStream& f, bool columnHeader);
void WriteControlSections(QTextStream& f);

#endif
