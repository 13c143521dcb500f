// Ugraphfiles: the two text files a graph reads, headless.
//
// A profile file (".pro") holds an identifier on its first line and then one
// node ID per line; the graph selection window writes and reads it. An
// observed data file holds measurements per location: a line of three
// tokens (location, time, value) starts the location's points, lines of two
// tokens (time, value) continue them; text after ";" is a comment. Both are
// read whole from their bytes, so a reader never sees a half line; nothing
// here keeps state.
#ifndef UGRAPHFILES_H
#define UGRAPHFILES_H

#include <QByteArray>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <vector>

// The lines of a profile file's text: line ends LF or CR LF, blank lines
// skipped, blanks around each line dropped. More than one line: the first
// (the identifier) is dropped; a file of one line is that one item.
QStringList ParseProfileText(const QByteArray& bytes);
// Reads a profile file into items; false, items untouched and the error's
// text ("Cannot open file " + name) when it cannot be read.
bool ReadProfileFile(const QString& fileName, QStringList& items, QString& errorText);
// The bytes of a profile file: UTF-8, LF line ends.
QByteArray ProfileFileBytes(const QString& identifier, const QStringList& items);
// Writes a profile file as a whole; false with the error's text.
bool WriteProfileFile(const QString& fileName, const QString& identifier, const QStringList& items,
                      QString& errorText);

// The observed points (time in hours, value) of a location in an observed
// data file's text: a location line compared exactly with the ID starts or
// ends the matching; a point counts when its time is a time text that is
// not negative and its value a finite number.
std::vector<QPointF> ParseObservedPoints(const QByteArray& bytes, const QString& id);
// The same read from a file; no points when it cannot be read.
std::vector<QPointF> ReadObservedPoints(const QString& fileName, const QString& id);

#endif
