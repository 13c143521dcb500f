/*
 * Parses numbers, times and token lines, copies and writes files, and converts text between bytes
 * and QString. The file text path starts at DecodeFileText, which picks the encoding and reports
 * it; the caller keeps that value and hands it to EncodeText, whose bytes can then go to
 * ReplaceFileContents. Both Windows-1252 directions share one table, so they stay inverse to each
 * other. No state is held between calls; most failures come back as a return value, while
 * CopyWholeFile throws.
 */
#include "Uutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <cmath>

// The message is held twice: as UTF-8 bytes for what(), and as a QString in Text for callers that
// display it.
EFileError::EFileError(const QString& text) : std::runtime_error(text.toStdString()), Text(text) {}

bool TextToSingle(const QString& text, float& value) {
    bool ok = false;
    double v = text.trimmed().toDouble(&ok);  // QString conversions use the C locale
    // The range test must come before the cast, because converting a double beyond float's range
    // is undefined. "1e39" is a finite double but is refused here.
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

// Without a colon the text is a decimal number, so "1.5" gives 1.5. With colons the fields are
// integers: "1:30:36" gives 1 + 0.5 + 0.01 = 1.51. Minutes and seconds have no upper limit, so
// "0:90" also gives 1.5.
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
    // With two fields the hours may be left out but the minutes may not: ":30" is 0.5, "1:" is
    // refused. With three fields each one may be empty and counts as 0.
    if (parts.size() == 2) {
        if (!TimeField(parts[1], false, m)) return -1.0;
    } else {
        if (!TimeField(parts[1], true, m)) return -1.0;
        if (!TimeField(parts[2], true, sec)) return -1.0;
    }
    return static_cast<double>(h) + static_cast<double>(m) / 60.0 + static_cast<double>(sec) / 3600.0;
}

// Integer division drops the seconds left over: 5430 gives 1 hour and 1830 / 60 = 30 minutes, so
// "1:30 ".
QString SecondsToText(qint64 seconds) {
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds - hours * 3600) / 60;
    QString mm = QString::number(minutes < 0 ? -minutes : minutes).rightJustified(2, '0');
    if (minutes < 0) mm.prepend('-');
    return QString::number(hours) + ':' + mm + ' ';
}

// Only the token is upper-cased, so the keywords must already be in upper case to match. The
// lowest index wins, so when two keywords can occur in the same token their order in the list
// decides.
int MatchKeyword(const QString& token, const QStringList& keywords, int last, int n) {
    const QString up = token.toUpper();
    // Clamps last to the list, so that a larger value cannot index past its end.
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
        // Separators are skipped one by one, so a run such as ", ," yields no empty tokens. Only a
        // pair of quotes with nothing between them does.
        if (isSeparator(c)) {
            ++i;
            continue;
        }
        if (c == '"') {
            int j = i + 1;
            while (j < len && line[j] != '"' && line[j] != ';') ++j;
            tokens.append(line.mid(i + 1, j - i - 1));
            // A semicolon ends the line even inside quotes; the part before it has already been
            // stored as a token.
            if (j < len && line[j] == ';') break;
            i = j + 1;
            continue;
        }
        // A quote also ends a plain token, so ab"c d" splits into ab and c d. The quote is left
        // for the next round, which reads it as an opening one.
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
    // The source is opened first, so a source that cannot be opened leaves the target untouched;
    // opening the target empties it.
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
    // Writes are buffered, so an error such as a full disk may show only when the buffer is
    // flushed.
    if (!out.flush()) throw EFileError(out.errorString());
}

QString NewTempFile(const QString& directory, const QString& prefix) {
    QString dir = directory.isEmpty() ? QDir::tempPath() : directory;
    QTemporaryFile file(QDir(dir).filePath(prefix.left(3) + "XXXXXX"));
    // Without this the file would be deleted when the local object goes out of scope. It stays on
    // disk, and removing it falls to the caller.
    file.setAutoRemove(false);
    if (!file.open()) return QString();
    const QString name = QFileInfo(file.fileName()).absoluteFilePath();
    file.close();
    return name;
}

QString FloatText(double value) {
    return QString::number(value, 'f', 2);
}

// The file must be positioned at its end, because the final test expects its size to be the start
// position plus the bytes written: from 100, writing 50 bytes must give 150.
bool WriteAllAndFlush(QFileDevice& file, const QByteArray& bytes) {
    const qint64 start = file.pos();
    if (file.write(bytes) != bytes.size()) return false;
    if (!file.flush() || file.error() != QFileDevice::NoError) return false;
    return file.size() == start + bytes.size();
}

// ------------------------------------------------------------------------
// Text encodings

namespace {

// The characters of Windows-1252 bytes 0x80 to 0x9F. The five bytes that the
// code page leaves unassigned stand for the control characters of the same
// number, so that they survive reading and writing.
constexpr char16_t Windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The Windows-1252 byte of a character, or -1 when it has none.
int Windows1252Byte(char16_t c) {
    // These characters equal their byte. The rest are looked up by position in the table: 0x2122
    // is at index 25, so its byte is 0x80 + 25 = 0x99.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
    for (int k = 0; k < 32; ++k)
        if (Windows1252High[k] == c) return 0x80 + k;
    return -1;
}

// Each byte gives exactly one character, so this cannot fail and the text is as long as the input.
QString DecodeWindows1252(QByteArrayView bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out[i] = QChar(b >= 0x80 && b < 0xA0 ? Windows1252High[b - 0x80] : char16_t(b));
    }
    return text;
}

}  // namespace

QString EncodingName(TTextEncoding encoding) {
    return encoding == teWindows1252 ? QString("Windows-1252") : QString("UTF-8");
}

bool EncodingFromName(const QString& name, TTextEncoding& encoding) {
    for (TTextEncoding e : {teUtf8, teWindows1252})
        if (name.trimmed().compare(EncodingName(e), Qt::CaseInsensitive) == 0) {
            encoding = e;
            return true;
        }
    return false;
}

QString DecodeFileText(const QByteArray& bytes, TTextEncoding& encoding) {
    QByteArrayView data(bytes);
    if (data.startsWith("\xEF\xBB\xBF")) data = data.sliced(3);
    // Stateless makes a sequence cut off at the end of the data count as an error, instead of
    // being held back for a further call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder does its work on conversion to QString, so the result needs this type for
    // hasError() below to be meaningful.
    QString text = utf8.decode(data);
    if (!utf8.hasError()) {
        encoding = teUtf8;
        return text;
    }
    encoding = teWindows1252;
    // Decodes the original bytes, not data, so that a leading byte order mark is kept as
    // characters and is written back.
    return DecodeWindows1252(QByteArrayView(bytes));
}

QString DecodeText(QByteArrayView bytes, TTextEncoding encoding) {
    return encoding == teWindows1252 ? DecodeWindows1252(bytes) : QString::fromUtf8(bytes);
}

// On failure bytes is left empty, and badPosition counts UTF-16 units. UTF-8 output never reports
// a failure.
bool EncodeText(const QString& text, TTextEncoding encoding, QByteArray& bytes, qsizetype* badPosition) {
    if (encoding == teUtf8) {
        bytes = text.toUtf8();
        return true;
    }
    bytes.resize(text.size());
    char* out = bytes.data();
    const QChar* in = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = Windows1252Byte(in[i].unicode());
        if (b < 0) {
            if (badPosition) *badPosition = i;
            bytes.clear();
            return false;
        }
        out[i] = static_cast<char>(b);
    }
    return true;
}

// The length depends on the encoding: the euro sign takes 3 bytes in UTF-8 and 1 in Windows-1252.
qsizetype EncodedLength(const QString& text, TTextEncoding encoding) {
    if (encoding == teUtf8) return text.toUtf8().size();
    for (QChar c : text)
        if (Windows1252Byte(c.unicode()) < 0) return -1;
    return text.size();
}

bool ReplaceFileContents(const QString& fileName, const QByteArray& bytes, bool textMode, QString* errorText) {
    // NotOpen is zero, so it adds no flag when text mode is off.
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | (textMode ? QIODevice::Text : QIODevice::NotOpen);
    auto fail = [&](const QString& text) {
        if (errorText) *errorText = text;
        return false;
    };
    const QFileInfo info(fileName);
    if (info.exists() && !info.isFile()) {
        // A device or pipe cannot be replaced: write to it as it is.
        QFile file(fileName);
        if (!file.open(mode)) return fail("Cannot create file " + fileName);
        const bool written = file.write(bytes) == bytes.size() && file.flush();
        if (!written || file.error() != QFileDevice::NoError) return fail(file.errorString());
        return true;
    }
    // A name that does not exist yet also comes here. Until commit() succeeds the bytes are only
    // in the temporary file, so each earlier return leaves the old file in place.
    QSaveFile file(fileName);
    if (!file.open(mode)) return fail("Cannot create file " + fileName);
    if (file.write(bytes) != bytes.size()) {
        // The error text is fetched before cancelWriting(), so that it describes the failed write.
        const QString text = file.errorString();
        file.cancelWriting();
        return fail(text.isEmpty() ? "Cannot write file " + fileName : text);
    }
    if (!file.commit()) {
        const QString text = file.errorString();
        return fail(text.isEmpty() ? "Cannot write file " + fileName : text);
    }
    return true;
}
