#include "Dcalib1.h"

#include "Udialogs.h"
#include "Uglobals.h"
#include "Uutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

QString CalibFileLocation(const QString& name, const QString& projectDir)
{
    if (name.isEmpty() || QFileInfo::exists(name))
        return name;
    QString portable = name;
    portable.replace('\\', '/');
    if (QFileInfo::exists(portable))
        return portable;
    if (!projectDir.isEmpty()) {
        const QString moved = QDir(projectDir).filePath(QFileInfo(portable).fileName());
        if (QFileInfo::exists(moved))
            return moved;
    }
    return portable;
}

bool ReadCalibLines(const QString& fileName, QStringList& lines)
{
    lines.clear();
    QFile file(fileName);
    if (QFileInfo(fileName).isDir() || !file.open(QIODevice::ReadOnly))
        return false;
    TTextEncoding encoding = teUtf8;
    const QString text = DecodeFileText(file.readAll(), encoding);
    if (file.error() != QFileDevice::NoError)
        return false;
    lines = text.split('\n');
    for (QString& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return true;
}

QStringList CalibLineTokens(const QString& line)
{
    // The whole comment goes, however long, so that no tail of it is ever
    // taken for data.
    const qsizetype semicolon = line.indexOf(';');
    return SplitTokens(semicolon < 0 ? line : line.left(semicolon));
}

bool ScanCalibLocations(const QString& name, QStringList& sites, const QString& projectDir)
{
    sites.clear();
    if (name.isEmpty())
        return true;
    const QString location = CalibFileLocation(name, projectDir);
    if (!QFileInfo::exists(location)) {
        ShowError("Calibration file " + name + " does not exist.");
        return true;
    }
    QStringList lines;
    if (!ReadCalibLines(location, lines)) {
        ShowError("Could not access calibration file " + name + "." + "\r\r"
                  + "Check that file is not in use by another program.");
        return false;
    }
    // Locations are told apart without regard to case; the set keeps the
    // scan linear in the lines however many locations there are.
    QSet<QString> seen;
    for (const QString& line : std::as_const(lines)) {
        const QStringList tokens = CalibLineTokens(line);
        if (tokens.size() < 3)
            continue;
        const QString& id = tokens.front();
        if (seen.contains(id.toCaseFolded()))
            continue;
        seen.insert(id.toCaseFolded());
        sites.append(id + "=1");
    }
    return true;
}

void ScanAllCalibLocations(const QString& projectDir)
{
    for (TCalibData& data : CalibNodeFiles)
        ScanCalibLocations(data.CalibPath, data.CalibSites, projectDir);
    for (TCalibData& data : CalibLinkFiles)
        ScanCalibLocations(data.CalibPath, data.CalibSites, projectDir);
}
