// Uutils: small text, number, time and file routines shared by the desktop units.
//
// Numbers are always read and written with "." as the decimal separator,
// whatever the user's locale: the routines here use Qt's C-locale conversions
// only.
#ifndef UUTILS_H
#define UUTILS_H

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringList>

#include <stdexcept>

// A file failure raised by CopyWholeFile (and reported by the caller's
// general error box with its text).
class EFileError : public std::runtime_error {
public:
    explicit EFileError(const QString& text);
    QString Text;
};

// Converts text (surrounding blanks allowed) to a single-precision number.
// Returns false, and sets value to 0, when the text is not a finite number.
bool TextToSingle(const QString& text, float& value);

// Reads a time in hours: a decimal number of hours, or hours:minutes or
// hours:minutes:seconds in integers. Returns -1 when the text is not a time.
double TextToHours(const QString& text);

// "h:mm " (whole hours and minutes, then a blank) for a number of seconds.
QString SecondsToText(qint64 seconds);

// Upper-cases the token and returns the index (0 .. last) of the first keyword
// whose first n characters occur anywhere in it, or -1. Empty keywords never
// match.
int MatchKeyword(const QString& token, const QStringList& keywords, int last, int n);
int MatchKeyword(const QString& token, const QStringList& keywords, int n);

// Splits a line at blanks, tabs, carriage returns, line feeds and commas.
// Text between double quotes is one token (quotes removed); a ";" ends the
// line wherever it stands; an unclosed quote runs to the end of the line.
QStringList SplitTokens(const QString& line);

// Size of a file in bytes, or -1 when it does not exist.
qint64 FileSizeOf(const QString& fileName);

// Copies a file; throws EFileError ("Cannot open file %s" or
// "Cannot create file %s", or the write error) on failure.
void CopyWholeFile(const QString& source, const QString& target);

// Creates a uniquely named empty file in the directory, its name starting with
// at most three characters of the prefix; returns its full name, or an empty
// name on failure.
QString NewTempFile(const QString& directory, const QString& prefix);

// Writes all bytes to an open file and flushes them; false when any byte did
// not reach the file (a short write is not taken for success).
bool WriteAllAndFlush(QFileDevice& file, const QByteArray& bytes);

// A number as "%f" writes it: two decimals and a point.
QString FloatText(double value);

#endif
