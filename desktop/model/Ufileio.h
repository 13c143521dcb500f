// Ufileio: the project file (".net").
//
// A project is saved as one flat sequence of tagged values in a fixed order:
// the header "<AQUORA2>", the format version, the object counts, the options,
// every object of the network, the control texts, the map settings and
// legends, the calibration file names, the ID settings, the default values of
// new objects and the page set-up. There are no section markers: reader and
// writer walk the same order.
//
// Floating-point values travel as 80-bit extended numbers (64-bit significand
// with an explicit integer bit, 15-bit exponent, sign bit). They are encoded
// and decoded here bit by bit, without relying on the platform's long double:
// every double is written exactly, and a value read back is rounded to the
// nearest double (ties to even).
//
// Saving never replaces the previous file until the new one is complete: the
// file is written to a temporary file in the same folder, the previous file
// is kept as the ".bak" copy, and only then is the new file renamed over it.
#ifndef UFILEIO_H
#define UFILEIO_H

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <stdexcept>

class TImportFeedback;

// The header and the format versions.
extern const char* const ProjectFileHeader;  // "<AQUORA2>"
constexpr int PROJECT_FILE_VERSION = 20008;  // written
constexpr int OLDEST_PROJECT_VERSION = 20005;  // oldest read
// Why a file was not taken as a project file when its header or version is
// wrong.
extern const char* const InvalidFormatText;  // "Invalid file format."

// ------------------------------------------------------------------------
// 80-bit extended numbers, little-endian: eight bytes of significand, then
// the exponent (15 bits, biased by 16383) with the sign in the top bit.

using TExtendedBytes = std::array<unsigned char, 10>;

// Exact for every double, including subnormals, infinities and NaN.
TExtendedBytes EncodeExtended(double value);
// The nearest double (ties to even); an extended number beyond the double
// range gives an infinity, one below half the smallest subnormal a zero.
double DecodeExtended(const unsigned char* bytes);

// ------------------------------------------------------------------------
// Tagged values.

enum TValueTag : unsigned char {
    vaNull = 0,   // end of list
    vaList = 1,   // start of list
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,
    vaString = 6,  // 1-byte length
    vaFalse = 8,
    vaTrue = 9,
    vaLString = 12  // 4-byte length
};

// Appends tagged values to a byte buffer. Strings are written as UTF-8.
class TTaggedWriter {
public:
    void WriteInteger(std::int32_t value);  // the smallest of tags 2, 3, 4
    void WriteFloat(double value);
    void WriteString(const QString& text);  // tag 6 below 256 bytes, else 12
    void WriteBoolean(bool value);
    // Tag 1, one string per entry, tag 0.
    void WriteList(const QStringList& list);
    // The count, then that many strings (missing ones empty).
    void WriteStringArray(const QStringList& strings, int count);

    const QByteArray& Bytes() const { return bytes_; }

private:
    void Raw(const void* data, int size);
    void Tag(TValueTag tag) { bytes_.append(static_cast<char>(tag)); }
    QByteArray bytes_;
};

// A tagged value that is not what the reader expects, or the end of the
// data in the middle of a value.
class EProjectFormat : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads tagged values from a byte buffer; every read checks the remaining
// length first and throws EProjectFormat on a mismatch or a premature end.
class TTaggedReader {
public:
    explicit TTaggedReader(const QByteArray& bytes) : bytes_(bytes) {}

    std::int32_t ReadInteger();  // tags 2, 3, 4
    double ReadFloat();          // tag 5, or an integer; must be finite
    float ReadSingle();          // ReadFloat within the single-precision range
    QString ReadString();        // tags 6, 12; UTF-8, else Latin-1
    bool ReadBoolean();          // true for tag 9, false for any other tag
    QStringList ReadList();
    // A count, then that many strings; at most as many as the target holds
    // are stored, the rest are read and dropped. Returns the count read.
    int ReadStringArray(QStringList& target);

    qsizetype Position() const { return pos_; }

private:
    unsigned char Byte();
    void Need(qsizetype n) const;
    std::uint64_t Unsigned(int size);
    std::int32_t IntegerPayload(unsigned char tag);
    static QString DecodeText(const char* data, qsizetype size);
    const QByteArray& bytes_;
    qsizetype pos_ = 0;
};

// ------------------------------------------------------------------------
// Reading, writing and opening.

enum TProjectReadStatus : int {
    prSuccess = 0,
    prNotProjectFile = 1,  // wrong header or version, wrong tag, premature end
    prCannotOpen = 2
};

// Reads a project file into a new project (PrepareProject). A file that is
// not a project file, or one that fails partway through, leaves a new empty
// project: nothing of what was read stays. Besides the tagged-value rules, a
// file is refused when it holds a node, link, pattern or curve ID that is
// empty, has a blank or repeats one of its name space, a curve whose X and Y
// lists differ in length, a coordinate or legend break beyond the
// single-precision range, or a code outside its range (map units, meter
// kind, flow arrows, background). The page set-up only chooses how pages
// look: its alignments, page numbers and orientation outside their ranges
// are taken as the nearest ones, a negative margin as 0.
TProjectReadStatus ReadProjectFile(const QString& fileName, TImportFeedback* ui = nullptr);
// Why the last ReadProjectFile refused its file (empty after a success).
QString LastProjectReadError();

// The whole project as project file bytes.
QByteArray ProjectFileBytes();

enum TSaveStatus : int {
    svSuccess = 0,
    svCannotCreate = 1,  // the file (or its temporary file) cannot be created
    svWriteError = 2     // writing or replacing failed
};

// Writes the project file. The previous file, when there is one, stays in
// place untouched until the new file is complete; it is then kept as the
// ".bak" copy and replaced. On failure nothing is changed on disk and the
// error's text is returned: for svCannotCreate the "Could not open file"
// message, for svWriteError the system's error text.
TSaveStatus WriteProjectFile(const QString& fileName, QString* errorText = nullptr);

// The model's part of the "Save" command: writes the file, shows a failure
// (ShowError with the text above) and clears ProjectModified only on
// success.
bool SaveProjectFile(const QString& fileName, TImportFeedback* ui = nullptr);

// The file's name with the extension ".bak" (in place of its extension, or
// added when it has none).
QString BackupFileName(const QString& fileName);

// What OpenProjectOrInput read; the numbers are the main window's project
// kinds.
enum TOpenResult : int { orFailed = 0, orProjectFile = 1, orInputFile = 2 };

// The "Open" command's reading: prepares a new project, tries the project
// file, falls back to the input-file reader, and reports a file that is
// neither. A project file opened while the "Automatic Backup File"
// preference is on is copied to its ".bak" name. Any failure leaves a new
// empty project.
TOpenResult OpenProjectOrInput(const QString& fileName, TImportFeedback* ui = nullptr);

// The model's part of preparing a new project (for "New" and before every
// open): clears the project, loads the built-in defaults and then the
// project defaults of the settings file, recomputes the units, and sets the
// ID counters to the ID increment.
void PrepareProject();

#endif
