#include "Uutils.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QDir>

#include <cmath>

EFileError::EFileError(const QString& text) : std::runtime_error(text.toStdString()), Text(text) {}

bool TextToSingle(const QString& text, float& value) {
    bool ok = false;
    double v = text.trimmed().toDouble(&ok);  // QString conversions use the C locale
    if (!ok || !std::isfinite(v) || std::fabs(v) > 3.4028234e38) {
        value = 0.0f;
        return false;
    }
    value = static_cast<float>(v);
    return true;
}

namespace {

// An integer field of a time; an empty field counts 0 when allowed.
bool TimeField(const QString& field, bool emptyAllowed, long long& value) {
    if (field.isEmpty()) {
        value = 0;
        return emptyAllowed;
    }
    bool ok = false;
    value = field.toLongLong(&ok);
    return ok;
}

}  // namespace

double TextToHours(const QString& text) {
    const QString s = text.trimmed();
    if (!s.contains(':')) {
        float hours = 0.0f;
        if (!TextToSingle(s, hours)) return -1.0;
        return hours;
    }
    const QStringList parts = s.split(':');
    if (parts.size() > 3) return -1.0;
    long long h = 0, m = 0, sec = 0;
    if (!TimeField(parts[0], true, h)) return -1.0;
    if (parts.size() == 2) {
        if (!TimeField(parts[1], false, m)) return -1.0;
    } else {
        if (!TimeField(parts[1], true, m)) return -1.0;
        if (!TimeField(parts[2], true, sec)) return -1.0;
    }
    return static_cast<double>(h) + static_cast<double>(m) / 60.0 + static_cast<double>(sec) / 3600.0;
}

QString SecondsToText(qint64 seconds) {
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds - hours * 3600) / 60;
    QString mm = QString::number(minutes < 0 ? -minutes : minutes).rightJustified(2, '0');
    if (minutes < 0) mm.prepend('-');
    return QString::number(hours) + ':' + mm + ' ';
}

int MatchKeyword(const QString& token, const QStringList& keywords, int last, int n) {
    const QString up = token.toUpper();
    const int top = std::min<int>(last, keywords.size() - 1);
    for (int i = 0; i <= top; ++i) {
        const QString key = keywords[i].left(n);
        if (!key.isEmpty() && up.contains(key)) return i;
    }
    return -1;
}

int MatchKeyword(const QString& token, const QStringList& keywords, int n) {
    return MatchKeyword(token, keywords, keywords.size() - 1, n);
}

QStringList SplitTokens(const QString& line) {
    QStringList tokens;
    const int len = line.size();
    int i = 0;
    auto isSeparator = [](QChar c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',';
    };
    while (i < len) {
        const QChar c = line[i];
        if (c == ';') break;
        if (isSeparator(c)) {
            ++i;
            continue;
        }
        if (c == '"') {
            int j = i + 1;
            while (j < len && line[j] != '"' && line[j] != ';') ++j;
            tokens.append(line.mid(i + 1, j - i - 1));
            if (j < len && line[j] == ';') break;
            i = j + 1;
            continue;
        }
        int j = i;
        while (j < len && !isSeparator(line[j]) && line[j] != ';' && line[j] != '"') ++j;
        tokens.append(line.mid(i, j - i));
        i = j;
    }
    return tokens;
}

qint64 FileSizeOf(const QString& fileName) {
    QFileInfo info(fileName);
    if (!info.exists() || !info.isFile()) return -1;
    return info.size();
}

void CopyWholeFile(const QString& source, const QString& target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) throw EFileError("Cannot open file " + source);
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFileError("Cannot create file " + target);
    char buffer[8192];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0) throw EFileError(in.errorString());
        if (n == 0) break;
        if (out.write(buffer, n) != n) throw EFileError(out.errorString());
    }
    if (!out.flush()) throw EFileError(out.errorString());
}

QString NewTempFile(const QString& directory, const QString& prefix) {
    QString dir = directory.isEmpty() ? QDir::tempPath() : directory;
    QTemporaryFile file(QDir(dir).filePath(prefix.left(3) + "XXXXXX"));
    file.setAutoRemove(false);
    if (!file.open()) return QString();
    const QString name = QFileInfo(file.fileName()).absoluteFilePath();
    file.close();
    return name;
}

QString FloatText(double value) {
    return QString::number(value, 'f', 2);
}

bool WriteAllAndFlush(QFileDevice& file, const QByteArray& bytes) {
    const qint64 start = file.pos();
    if (file.write(bytes) != bytes.size()) return false;
    if (!file.flush() || file.error() != QFileDevice::NoError) return false;
    return file.size() == start + bytes.size();
}
