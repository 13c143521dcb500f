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

// ------------------------------------------------------------------------
// Text encodings of input files.
//
// An input file is UTF-8 when its bytes are valid UTF-8 (a leading byte
// order mark is dropped), otherwise Windows-1252, so that every byte
// sequence reads as text. A file is written back in the encoding it was read
// in, so that its bytes, and the byte lengths of its IDs, do not change.

enum TTextEncoding : int { teUtf8 = 0, teWindows1252 = 1 };

// "UTF-8" or "Windows-1252".
QString EncodingName(TTextEncoding encoding);
// The encoding named (ignoring case); false when the name is none of them.
bool EncodingFromName(const QString& name, TTextEncoding& encoding);

// The text of a file's bytes and the encoding they were found in.
QString DecodeFileText(const QByteArray& bytes, TTextEncoding& encoding);
// The text of bytes in a known encoding, such as the IDs and messages that
// the engine writes from a project's input file (invalid UTF-8 becomes
// replacement characters).
QString DecodeText(QByteArrayView bytes, TTextEncoding encoding);
// The bytes of a text in an encoding. Every byte of a Windows-1252 text read
// by DecodeFileText comes back unchanged, also the five bytes that the code
// page leaves unassigned. Returns false, with the position of the first
// character that the encoding cannot hold, when there is one.
bool EncodeText(const QString& text, TTextEncoding encoding, QByteArray& bytes,
                qsizetype* badPosition = nullptr);
// The number of bytes of a text in an encoding; -1 when the encoding cannot
// hold it.
qsizetype EncodedLength(const QString& text, TTextEncoding encoding);

// Replaces a file by the bytes as a whole: they go to a temporary file
// beside it, which is renamed over the file only when every byte was
// written, so a failed write leaves the old file as it was. A target that
// is not a regular file (a device) is written directly. Text mode writes
// the platform's line ends. Returns false with the error's text: "Cannot
// create file " + name when the file cannot be opened.
bool ReplaceFileContents(const QString& fileName, const QByteArray& bytes, bool textMode,
                         QString* errorText = nullptr);

#endif
