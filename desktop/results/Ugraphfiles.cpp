/*
 * Turns profile files and observed data files into item lists and points, and writes profile files
 * back. Both readers fetch the whole file through ReadWhole, then hand the bytes to a parser that
 * works on memory alone. Both parsers take their lines from TextLines, so line ends are handled in
 * one place.
 */
#include "Ugraphfiles.h"

#include "Uutils.h"

#include <QFile>

#include <cmath>

namespace {

// The lines of a file's text, each without its line end (LF, CR LF or a
// lone CR).
QStringList TextLines(const QByteArray& bytes)
{
    TTextEncoding encoding = teUtf8;
    QString text = DecodeFileText(bytes, encoding);
    // CR LF goes first: replacing lone CRs first would turn each CR LF into two line ends.
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    return text.split('\n');
}

bool ReadWhole(const QString& fileName, QByteArray& bytes)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    // readAll returns whatever it got even after an error, so only the error state tells a broken
    // read from a full one.
    return file.error() == QFileDevice::NoError;
}

} // namespace

QStringList ParseProfileText(const QByteArray& bytes)
{
    QStringList items;
    for (const QString& line : TextLines(bytes)) {
        const QString item = line.trimmed();
        if (!item.isEmpty())
            items << item;
    }
    // Lines "P1", "10", "11" give the items 10 and 11, while a file with just "10" keeps it.
    if (items.size() > 1)
        items.removeFirst();
    return items;
}

bool ReadProfileFile(const QString& fileName, QStringList& items, QString& errorText)
{
    QByteArray bytes;
    if (!ReadWhole(fileName, bytes)) {
        errorText = "Cannot open file " + fileName;
        return false;
    }
    items = ParseProfileText(bytes);
    return true;
}

QByteArray ProfileFileBytes(const QString& identifier, const QStringList& items)
{
    QByteArray bytes = identifier.toUtf8() + '\n';
    for (const QString& item : items)
        bytes += item.toUtf8() + '\n';
    return bytes;
}

bool WriteProfileFile(const QString& fileName, const QString& identifier, const QStringList& items,
                      QString& errorText)
{
    return ReplaceFileContents(fileName, ProfileFileBytes(identifier, items), false, &errorText);
}

std::vector<QPointF> ParseObservedPoints(const QByteArray& bytes, const QString& id)
{
    std::vector<QPointF> points;
    bool matching = false;
    for (QString line : TextLines(bytes)) {
        if (const qsizetype semicolon = line.indexOf(';'); semicolon >= 0)
            line.truncate(semicolon);
        const QStringList tokens = SplitTokens(line);
        const qsizetype n = tokens.size();
        // With the ID J1, the lines "J1 1 5", "2 6", "J2 1 9" give (1, 5) and (2, 6); the third
        // line ends the matching.
        if (n == 3)
            matching = tokens[0] == id;
        if (!matching || (n != 2 && n != 3))
            continue;
        // Counting from the end serves lines of two and of three tokens alike.
        const double hours = TextToHours(tokens[n - 2]);
        float value = 0.0f;
        if (hours >= 0.0 && std::isfinite(hours) && TextToSingle(tokens[n - 1], value))
            points.emplace_back(hours, value);
    }
    return points;
}

std::vector<QPointF> ReadObservedPoints(const QString& fileName, const QString& id)
{
    QByteArray bytes;
    if (fileName.isEmpty() || !ReadWhole(fileName, bytes))
        return {};
    return ParseObservedPoints(bytes, id);
}
