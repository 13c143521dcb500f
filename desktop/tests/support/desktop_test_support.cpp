/*
 * Sets the process-wide locale and project state that tests start from, and moves whole files
 * between disk and memory, with text as UTF-8.
 */
#include "desktop_test_support.h"

#include "Uglobals.h"

#include <QFile>
#include <QLocale>

#include <clocale>

bool UseDecimalCommaLocale() {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const char* set = std::setlocale(LC_ALL, "de_DE.UTF-8");
    // setlocale returns null for a name the system does not know, so the other spelling is tried.
    if (!set) set = std::setlocale(LC_ALL, "de_DE.utf8");
    return set && std::localeconv()->decimal_point[0] == ',';
}

QStringList ReadLines(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QString text = QString::fromUtf8(file.readAll());
    // Without this, "a\nb\n" would split into three lines, the last one empty; an empty file still
    // gives one empty line.
    if (text.endsWith('\n')) text.chop(1);
    QStringList lines = text.split('\n');
    for (QString& line : lines)
        if (line.endsWith('\r')) line.chop(1);
    return lines;
}

bool WriteBytes(const QString& fileName, const QByteArray& bytes) {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // A partial write fails too, as does the -1 of an error.
    return file.write(bytes) == bytes.size();
}

bool WriteText(const QString& fileName, const QString& text) { return WriteBytes(fileName, text.toUtf8()); }

void NewProject() {
    IdStep = 1;
    for (QString& prefix : IdPrefixes) prefix.clear();
    ResetProjectModel();
}
