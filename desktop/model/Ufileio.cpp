/*
 * Turns the whole project model into a byte stream of tagged values and back, and saves and opens
 * project files with a backup beside them. Writing runs from WriteProject through TTaggedWriter
 * into memory, and only then to disk. Reading runs from TTaggedReader through TProjectReader
 * straight into the global model: ProjectNet, the map and display settings, legends and page
 * layout. The stream has no field names, so WriteProject and TProjectReader must handle the same
 * values in the same order. A malformed stream throws EProjectFormat, which ReadProjectFile
 * catches and answers with an empty project.
 */
#include "Ufileio.h"

#include "Uglobals.h"
#include "Uimport.h"
#include "Uinifile.h"
#include "Uutils.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>

const char* const ProjectFileHeader = "<AQUORA2>";
const char* const InvalidFormatText = "Invalid file format.";

// ------------------------------------------------------------------------
// Extended numbers

namespace {
constexpr int EXT_BIAS = 16383;
constexpr int DBL_BIAS = 1023;
// Serves two purposes: the explicit leading bit of an extended significand, and the sign bit of a
// double.
constexpr std::uint64_t TOP_BIT = std::uint64_t{1} << 63;
constexpr std::uint64_t DBL_FRACTION = (std::uint64_t{1} << 52) - 1;
constexpr std::uint64_t DBL_INFINITY = std::uint64_t{0x7FF} << 52;
}  // namespace

// Widens a double to the ten-byte extended format without loss: eight significand bytes, low byte
// first, then two bytes with the 15-bit exponent and the sign on top. Unlike a double, the
// extended format stores its leading 1 bit. For 1.0 the field is 1023, so the exponent becomes
// 16383 and the significand 2^63, giving seven bytes 00, then 80 FF 3F.
TExtendedBytes EncodeExtended(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const int field = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & DBL_FRACTION;

    std::uint64_t significand = 0;
    int exponent = 0;
    if (field == 0x7FF) {  // infinity (no fraction) or NaN (its payload kept)
        exponent = 0x7FFF;
        // The shift by 11 lines up the 52 fraction bits just below the explicit top bit, 63 - 52 =
        // 11. Decoding shifts back by the same amount, so the payload survives a round trip.
        significand = TOP_BIT | (fraction << 11);
    } else if (field == 0) {  // zero, or a subnormal: fraction * 2^-1074
        if (fraction != 0) {
            // A subnormal double becomes a normal extended number, so its highest set bit is moved
            // to the top and the exponent lowered to match. The smallest one, fraction 1, shifts
            // by 63 and gets the exponent 16383 + 63 - 1074 - 63 = 15309, which is 2^-1074 again.
            // Zero skips this and keeps exponent and significand 0.
            const int shift = std::countl_zero(fraction);
            significand = fraction << shift;
            exponent = EXT_BIAS + 63 - 1074 - shift;
        }
    } else {  // (2^52 + fraction) * 2^(field - 1075)
        significand = ((std::uint64_t{1} << 52) | fraction) << 11;
        exponent = field - DBL_BIAS + EXT_BIAS;
    }

    TExtendedBytes out{};
    for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(significand >> (8 * i));
    const unsigned top = static_cast<unsigned>(exponent) | (negative ? 0x8000u : 0u);
    out[8] = static_cast<unsigned char>(top & 0xFF);
    out[9] = static_cast<unsigned char>(top >> 8);
    return out;
}

// Narrows ten extended bytes to the nearest double, with ties going to the even neighbour. It
// needs ten readable bytes; ReadFloat checks that before the call. Values too large become
// infinity and values too small become a subnormal or a signed zero, so a caller that wants finite
// numbers has to test the result.
double DecodeExtended(const unsigned char* bytes) {
    std::uint64_t m = 0;
    for (int i = 0; i < 8; ++i) m |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    const unsigned top = bytes[8] | (static_cast<unsigned>(bytes[9]) << 8);
    const std::uint64_t sign = (top & 0x8000u) ? TOP_BIT : 0;
    const int field = static_cast<int>(top & 0x7FFF);

    if (field == 0x7FFF) {
        const std::uint64_t payload = m & ~TOP_BIT;
        if (payload == 0) return std::bit_cast<double>(sign | DBL_INFINITY);
        std::uint64_t nan = DBL_INFINITY | (payload >> 11);
        // Dropping the low 11 payload bits can leave a zero fraction, and that pattern would mean
        // infinity.
        if ((nan & DBL_FRACTION) == 0) nan |= std::uint64_t{1} << 51;  // keep it a NaN
        return std::bit_cast<double>(sign | nan);
    }
    // A zero significand is zero whatever the exponent says. It must leave here, because the
    // normalisation below needs a set bit to shift to the top.
    if (m == 0) return std::bit_cast<double>(sign);

    // The value is m * 2^e; an exponent field of 0 (denormal) scales as 1.
    int e = (field == 0 ? 1 : field) - EXT_BIAS - 63;
    // Unnormalised input is accepted: the highest set bit is moved up to bit 63 and the exponent
    // reduced by the same count, so the value stays the same.
    const int shift = std::countl_zero(m);
    m <<= shift;
    e -= shift;
    const int lead = e + 63;  // exponent of the leading bit

    std::uint64_t bits = 0;
    if (lead > DBL_BIAS) {
        bits = DBL_INFINITY;
    } else if (lead >= 1 - DBL_BIAS) {
        // The leading bit lands on the lowest exponent bit and adds one to
        // the field; a carry out of rounding runs on into the exponent (up to
        // infinity), as it should.
        bits = (static_cast<std::uint64_t>(lead + DBL_BIAS - 1) << 52) + (m >> 11);
        // These are the 11 bits that do not fit, and 0x400 is exactly half a unit in the last
        // place. Above half rounds up, and exactly half rounds up only when the result is odd.
        const std::uint64_t rest = m & 0x7FF;
        if (rest > 0x400 || (rest == 0x400 && (bits & 1))) ++bits;
    } else {
        // Subnormal: the value counted in units of 2^-1074.
        const int drop = -1011 - lead;  // 12 or more
        // A shift by 64 or more is undefined for a 64-bit integer, so those cases are kept apart.
        // Beyond 64 the value is below half a unit and bits stays 0. Rounding up from the largest
        // subnormal carries into the exponent and correctly gives the smallest normal number.
        if (drop < 64) {
            bits = m >> drop;
            const std::uint64_t rest = m & ((std::uint64_t{1} << drop) - 1);
            const std::uint64_t half = std::uint64_t{1} << (drop - 1);
            if (rest > half || (rest == half && (bits & 1))) ++bits;
        } else if (drop == 64) {
            bits = m > TOP_BIT ? 1 : 0;  // exactly half the smallest subnormal goes to even 0
        }
    }
    return std::bit_cast<double>(sign | bits);
}

// ------------------------------------------------------------------------
// Tagged values

void TTaggedWriter::Raw(const void* data, int size) {
    bytes_.append(static_cast<const char*>(data), size);
}

// Picks the smallest of three sizes that holds the value and stores it low byte first. 100 takes
// one byte after its tag, 300 takes two (2C 01) and 40000 takes four. The tag tells the reader
// which size follows.
void TTaggedWriter::WriteInteger(std::int32_t value) {
    unsigned char b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(static_cast<std::uint32_t>(value) >> (8 * i));
    if (value >= -128 && value <= 127) {
        Tag(vaInt8);
        Raw(b, 1);
    } else if (value >= -32768 && value <= 32767) {
        Tag(vaInt16);
        Raw(b, 2);
    } else {
        Tag(vaInt32);
        Raw(b, 4);
    }
}

// The extended form is used for whole numbers as well; ReadFloat also accepts the integer tags.
void TTaggedWriter::WriteFloat(double value) {
    Tag(vaExtended);
    const TExtendedBytes b = EncodeExtended(value);
    Raw(b.data(), static_cast<int>(b.size()));
}

void TTaggedWriter::WriteString(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // The length counts UTF-8 bytes, not characters: 200 letters of two bytes each make 400 and
    // take the long form with its four-byte length.
    const auto size = static_cast<std::uint32_t>(utf8.size());
    if (size < 256) {
        Tag(vaString);
        bytes_.append(static_cast<char>(size));
    } else {
        Tag(vaLString);
        unsigned char b[4];
        for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(size >> (8 * i));
        Raw(b, 4);
    }
    bytes_.append(utf8);
}

void TTaggedWriter::WriteBoolean(bool value) { Tag(value ? vaTrue : vaFalse); }

// A list carries no count; a vaNull tag ends it. That works because each element starts with a
// string tag, so ReadList can tell the end from an element by looking at one byte. An empty list
// is just the two tags.
void TTaggedWriter::WriteList(const QStringList& list) {
    Tag(vaList);
    for (const QString& line : list) WriteString(line);
    Tag(vaNull);
}

// Writes exactly count strings after the count, filling up with empty ones when the list is
// shorter and leaving out what lies beyond count.
void TTaggedWriter::WriteStringArray(const QStringList& strings, int count) {
    WriteInteger(count);
    for (int i = 0; i < count; ++i) WriteString(i < strings.size() ? strings[i] : QString());
}

// The bounds check made before bytes are taken. Comparing with the bytes left, instead of adding n
// to pos_, cannot overflow for a huge n. The test for a negative n catches a long string whose
// four-byte length came out below zero, such as FF FF FF FF, which is -1.
void TTaggedReader::Need(qsizetype n) const {
    if (n < 0 || n > bytes_.size() - pos_) throw EProjectFormat("premature end of file");
}

unsigned char TTaggedReader::Byte() {
    Need(1);
    return static_cast<unsigned char>(bytes_[pos_++]);
}

// Assembles size bytes, low byte first, independent of the machine's byte order. The result is
// unsigned; IntegerPayload restores the sign through its casts, so the single byte FF becomes 255
// here and -1 there.
std::uint64_t TTaggedReader::Unsigned(int size) {
    Need(size);
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i)
        value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[pos_ + i])) << (8 * i);
    pos_ += size;
    return value;
}

// Expects the tag to have been consumed already, which lets ReadFloat look at the tag first and
// pass it on when it is not vaExtended.
std::int32_t TTaggedReader::IntegerPayload(unsigned char tag) {
    switch (tag) {
        case vaInt8: return static_cast<std::int8_t>(Unsigned(1));
        case vaInt16: return static_cast<std::int16_t>(Unsigned(2));
        case vaInt32: return static_cast<std::int32_t>(static_cast<std::uint32_t>(Unsigned(4)));
        default: throw EProjectFormat("integer expected");
    }
}

std::int32_t TTaggedReader::ReadInteger() { return IntegerPayload(Byte()); }

double TTaggedReader::ReadFloat() {
    const unsigned char tag = Byte();
    if (tag != vaExtended) return IntegerPayload(tag);
    Need(10);
    const double value = DecodeExtended(reinterpret_cast<const unsigned char*>(bytes_.constData() + pos_));
    pos_ += 10;
    // Infinity and NaN are refused here, including a finite extended number too large for a
    // double, which DecodeExtended turns into infinity. Coordinates and legend limits read from a
    // file are therefore finite.
    if (!std::isfinite(value)) throw EProjectFormat("number out of range");
    return value;
}

float TTaggedReader::ReadSingle() {
    const double value = ReadFloat();
    // The range is tested before the cast, since converting a double outside the range of float is
    // undefined behaviour.
    if (std::fabs(value) > FLT_MAX) throw EProjectFormat("number out of range");
    return static_cast<float>(value);
}

QString TTaggedReader::ReadString() {
    const unsigned char tag = Byte();
    qsizetype size = 0;
    if (tag == vaString)
        size = Byte();
    else if (tag == vaLString)
        size = static_cast<std::int32_t>(static_cast<std::uint32_t>(Unsigned(4)));
    else
        throw EProjectFormat("string expected");
    Need(size);
    const char* data = bytes_.constData() + pos_;
    pos_ += size;
    return DecodeText(data, size);
}

QString TTaggedReader::DecodeText(const char* data, qsizetype size) {
    bool ascii = true;
    // Plain ASCII reads the same in UTF-8 and Latin-1, so such text skips the decoder and its
    // error check.
    for (qsizetype i = 0; i < size && ascii; ++i) ascii = static_cast<unsigned char>(data[i]) < 0x80;
    if (ascii) return QString::fromLatin1(data, size);
    // UTF-8 when it is valid, otherwise Latin-1 (a file written by another
    // program).
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(QByteArrayView(data, size));
    if (utf8.hasError()) text = QString::fromLatin1(data, size);
    return text;
}

bool TTaggedReader::ReadBoolean() { return Byte() == vaTrue; }

QStringList TTaggedReader::ReadList() {
    if (Byte() != vaList) throw EProjectFormat("list expected");
    QStringList list;
    for (;;) {
        Need(1);
        // Only looks at the tag without consuming it, because ReadString must still find it when
        // another element follows.
        if (bytes_[pos_] == vaNull) {
            ++pos_;
            return list;
        }
        list << ReadString();
    }
}

// Fills the list passed in without changing its size. Strings beyond its end are still read, so
// that the position stays right, and then dropped. Entries the file has no string for keep the
// value they had, so callers put their defaults in first. With 40 slots and a file of 36 strings,
// the last four stay as they were.
int TTaggedReader::ReadStringArray(QStringList& target) {
    const int count = ReadInteger();
    for (int i = 0; i < count; ++i) {
        QString text = ReadString();
        if (i < target.size()) target[i] = std::move(text);
    }
    return count;
}

// ------------------------------------------------------------------------
// Writing

namespace {

// The options: 36 slots, then what the project keeps of its input file: a
// 37th string with the rule time step, a 38th with the file's encoding
// (empty for UTF-8), a 39th with the extra trials of "Unbalanced Continue"
// and a 40th with the kept option lines, one per line. They are written only
// up to the last one that is not empty. A reader takes only as many strings
// as it holds, so the extra strings are harmless to one that does not know
// them.
constexpr int RULE_STEP_SLOT = OPTION_SLOTS;

// An empty string in the middle has to stay, since the reader goes by position. If only
// ContinueTrials is set, 39 strings are written, with the 37th and 38th empty; if none of the four
// extras is set, the count is 36.
QStringList OptionStrings(const TOptions& o) {
    QStringList strings = o.PropValues.mid(0, OPTION_SLOTS);
    while (strings.size() < OPTION_SLOTS) strings << QString();
    strings << o.RuleStep << (o.FileEncoding == teUtf8 ? QString() : EncodingName(o.FileEncoding))
            << o.ContinueTrials << o.KeptOptions.join('\n');
    while (strings.size() > OPTION_SLOTS && strings.last().isEmpty()) strings.removeLast();
    return strings;
}

// The part common to junctions, reservoirs and tanks. For a junction the caller adds the demand
// list right after it, where ReadNode expects it.
void WriteNode(TTaggedWriter& w, const QString& id, const TNode& node) {
    w.WriteString(id);
    w.WriteFloat(node.X);
    w.WriteFloat(node.Y);
    w.WriteStringArray(node.PropValues, PROP_SLOTS);
}

// A missing node is stored as an empty ID. On reading, FindNode finds no node under it and gives
// back null, so the missing reference survives a round trip.
QString NodeIdOf(const TNode* node) { return node ? node->ID : QString(); }

// Writes the model in the order TProjectReader::Read takes it. Patterns, curves and nodes come
// first, then links, then labels; links and label anchors refer to nodes by ID and are resolved
// while reading, so the nodes must already be there. A value added, dropped or moved here needs
// the same change in the reader.
void WriteProject(TTaggedWriter& w) {
    const TNetwork& net = ProjectNet;
    w.WriteString(ProjectFileHeader);
    w.WriteInteger(PROJECT_FILE_VERSION);
    // These counts serve only the reader's progress display. Each group of objects below repeats
    // its own count, and that one drives the reading.
    for (int c = ocJunction; c <= ocControl; ++c) w.WriteInteger(net.Count(c));

    w.WriteString(net.Options.Title);
    w.WriteList(net.Options.Notes);
    const QStringList options = OptionStrings(net.Options);
    w.WriteStringArray(options, static_cast<int>(options.size()));
    w.WriteBoolean(AutoLength);

    w.WriteInteger(net.Count(ocPattern));
    for (int i = 0; i < net.Count(ocPattern); ++i) {
        const TPattern* p = net.PatternAt(i);
        w.WriteString(net.IdAt(ocPattern, i));
        w.WriteString(p->Comment);
        w.WriteList(p->Factors);
    }
    w.WriteInteger(net.Count(ocCurve));
    for (int i = 0; i < net.Count(ocCurve); ++i) {
        const TCurve* c = net.CurveAt(i);
        w.WriteString(net.IdAt(ocCurve, i));
        w.WriteString(c->Comment);
        w.WriteString(c->CurveKind);
        w.WriteList(c->XValues);
        w.WriteList(c->YValues);
    }

    w.WriteInteger(net.Count(ocJunction));
    for (int i = 0; i < net.Count(ocJunction); ++i) {
        const TJunc* j = net.JuncAt(i);
        WriteNode(w, net.IdAt(ocJunction, i), *j);
        w.WriteList(j->DemandList);
    }
    // Reservoirs and tanks must follow junctions in this order, because the reader takes the three
    // node categories in one loop from ocJunction to ocTank.
    for (int c : {ocReservoir, ocTank}) {
        w.WriteInteger(net.Count(c));
        for (int i = 0; i < net.Count(c); ++i) WriteNode(w, net.IdAt(c, i), *net.NodeAt(c, i));
    }

    for (int c = ocPipe; c <= ocValve; ++c) {
        w.WriteInteger(net.Count(c));
        for (int i = 0; i < net.Count(c); ++i) {
            const TLink* link = net.LinkAt(c, i);
            w.WriteString(net.IdAt(c, i));
            w.WriteString(NodeIdOf(link->FromNode));
            w.WriteString(NodeIdOf(link->ToNode));
            // The count has to match the vertices in the linked list exactly. The reader takes
            // that many pairs of coordinates and then expects the property strings.
            w.WriteInteger(link->CountVertices());
            for (const TMapVertex* v = link->Vertices; v; v = v->Next) {
                w.WriteFloat(v->X);
                w.WriteFloat(v->Y);
            }
            w.WriteStringArray(link->PropValues, PROP_SLOTS);
        }
    }

    w.WriteList(net.SimpleControlText);
    w.WriteList(net.RuleText);

    w.WriteInteger(net.Count(ocLabel));
    for (int i = 0; i < net.Count(ocLabel); ++i) {
        const TMapLabel* label = net.LabelAt(i);
        w.WriteString(net.IdAt(ocLabel, i));
        w.WriteFloat(label->X);
        w.WriteFloat(label->Y);
        w.WriteString(NodeIdOf(label->AnchorNode));
        w.WriteString(label->FontFace);
        w.WriteInteger(label->FontPoints);
        w.WriteBoolean(label->Bold);
        w.WriteBoolean(label->Italic);
        w.WriteInteger(label->MeterKind);
        w.WriteString(label->MeterTarget);
    }

    w.WriteFloat(static_cast<double>(MapExtent.MinX));
    w.WriteFloat(static_cast<double>(MapExtent.MinY));
    w.WriteFloat(static_cast<double>(MapExtent.MaxX));
    w.WriteFloat(static_cast<double>(MapExtent.MaxY));
    w.WriteInteger(MapExtent.UnitsKind);

    w.WriteString(MapBackdrop.ImageFile);
    w.WriteFloat(static_cast<double>(MapBackdrop.ShiftX));
    w.WriteFloat(static_cast<double>(MapBackdrop.ShiftY));

    const TMapDisplaySettings& d = DisplaySettings;
    for (bool flag : {d.ShowNodeIDs, d.ShowNodeValues, d.ScaleNodesByValue, d.OutlineNodes,
                      d.ShowLinkIDs, d.ShowLinkValues, d.ScaleLinksByValue, d.ShowJunctions,
                      d.ShowTanks, d.ShowPumps, d.ShowValves, d.ShowEmitters, d.ShowSources,
                      d.ShowLabels, d.TransparentLabels, d.TransparentNotation})
        w.WriteBoolean(flag);
    for (int value : {d.NodeRadius, d.LinkWidth, static_cast<int>(d.FlowArrowKind), d.FlowArrowLength,
                      d.BackgroundIndex, d.NotationMinZoom, d.LabelMinZoom, d.SymbolMinZoom,
                      d.ArrowMinZoom})
        w.WriteInteger(value);

    // The colours carry a count, so a reader with a different number of classes can skip the
    // surplus.
    for (const auto* colors : {&NodeClassColors, &LinkClassColors}) {
        w.WriteInteger(CLASS_COLORS);
        for (TColor color : *colors) w.WriteInteger(color);
    }

    // Only the paths are stored, not the calibration data, and no count is written. The reader
    // relies on both arrays having the same length as here.
    for (const TCalibData& calib : CalibNodeFiles) w.WriteString(calib.CalibPath);
    for (const TCalibData& calib : CalibLinkFiles) w.WriteString(calib.CalibPath);

    w.WriteInteger(IdStep);
    QStringList prefixes;
    for (const QString& prefix : IdPrefixes) prefixes << prefix;
    w.WriteStringArray(prefixes, static_cast<int>(IdPrefixes.size()));
    // Each category is padded with empty strings to OPTION_SLOTS entries, whatever the length of
    // its own list; the reader drops those its list has no place for.
    for (int c = ocJunction; c <= ocValve; ++c) w.WriteStringArray(DefaultProps[c].PropValues, OPTION_SLOTS);

    // The legend limits have no count either: the ranges 1 to 7 and 2 to 11 and the number of
    // breaks per scale are part of the format and are repeated in ReadMapAndPageSettings.
    for (int v = 1; v <= 7; ++v)
        for (float b : NodeScales[v].Breaks) w.WriteFloat(b);
    for (int v = 2; v <= 11; ++v)
        for (float b : LinkScales[v].Breaks) w.WriteFloat(b);

    const TPageLayout& page = PageLayout;
    for (float margin : {page.LMargin, page.TMargin, page.RMargin, page.BMargin}) w.WriteFloat(margin);
    w.WriteString(page.HeaderText);
    w.WriteInteger(page.HeaderAlignment);
    w.WriteBoolean(page.HeaderEnabled);
    w.WriteString(page.FooterText);
    w.WriteInteger(page.FooterAlignment);
    w.WriteBoolean(page.FooterEnabled);
    w.WriteInteger(page.PageNumbers);
    w.WriteBoolean(page.TitleAsHeader);
    w.WriteInteger(page.Orientation);

    w.WriteInteger(-1);
}

}  // namespace

// Builds the complete file in memory, so a save has its whole content before it touches the disk.
QByteArray ProjectFileBytes() {
    TTaggedWriter w;
    WriteProject(w);
    return w.Bytes();
}

// Replaces the last extension and leaves the folder part as it was given: "data/town.v2.net"
// becomes "data/town.v2.bak". A dot at the very start is not taken as an extension, so ".net"
// gives ".net.bak". A name already ending in ".bak" comes back unchanged, which WriteProjectFile
// has to allow for.
QString BackupFileName(const QString& fileName) {
    const QFileInfo info(fileName);
    const QString name = info.fileName();
    const int dot = name.lastIndexOf('.');
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString path = fileName.left(fileName.size() - name.size());
    return path + base + ".bak";
}

namespace {

// Writes bytes to a file through a temporary file in its folder; the file
// is replaced only when everything was written.
TSaveStatus ReplaceFile(const QString& fileName, const QByteArray& bytes, QString* errorText) {
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly)) {
        if (errorText) *errorText = CannotOpenFileText(fileName);
        return svCannotCreate;
    }
    if (!WriteAllAndFlush(out, bytes)) {
        if (errorText) *errorText = out.errorString();
        out.cancelWriting();
        return svWriteError;
    }
    if (!out.commit()) {
        if (errorText) *errorText = out.errorString();
        return svWriteError;
    }
    return svSuccess;
}

}  // namespace

// Saves in three steps: the new content goes to a temporary file, the old file's content goes to
// the backup, and then the temporary file takes the old one's place. If writing the new content
// fails, say on a full disk, both the old file and the earlier backup are untouched. A failed
// backup stops the save too, with the old project still in place.
TSaveStatus WriteProjectFile(const QString& fileName, QString* errorText) {
    const QByteArray bytes = ProjectFileBytes();
    const QFileInfo target(fileName);
    // A folder or a read-only file under this name is refused before a temporary file is created.
    if (target.exists() && (!target.isFile() || !target.isWritable())) {
        if (errorText) *errorText = CannotOpenFileText(fileName);
        return svCannotCreate;
    }

    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly)) {
        if (errorText) *errorText = CannotOpenFileText(fileName);
        return svCannotCreate;
    }
    if (!WriteAllAndFlush(out, bytes)) {
        if (errorText) *errorText = out.errorString();
        out.cancelWriting();
        return svWriteError;
    }

    // The previous file becomes the backup before the new one replaces it.
    const QString backup = BackupFileName(fileName);
    // There is nothing to back up on a first save. When the project itself is named ".bak", backup
    // and target are the same path and the backup is left out.
    if (target.exists() && QFileInfo(backup).absoluteFilePath() != target.absoluteFilePath()) {
        QFile previous(fileName);
        if (!previous.open(QIODevice::ReadOnly)) {
            if (errorText) *errorText = "Cannot open file " + fileName;
            out.cancelWriting();
            return svWriteError;
        }
        const QByteArray old = previous.readAll();
        if (previous.error() != QFileDevice::NoError) {
            if (errorText) *errorText = previous.errorString();
            out.cancelWriting();
            return svWriteError;
        }
        QString backupError;
        // The backup is itself written through a temporary file, so a failure halfway does not
        // destroy the previous backup.
        if (ReplaceFile(backup, old, &backupError) != svSuccess) {
            if (errorText) *errorText = "Cannot create file " + backup;
            out.cancelWriting();
            return svWriteError;
        }
    }

    if (!out.commit()) {
        if (errorText) *errorText = out.errorString();
        return svWriteError;
    }
    return svSuccess;
}

// ProjectModified is cleared only after a successful save, so a failed one still leaves the
// project marked as changed. Without a ui the error text is dropped and only the result tells.
bool SaveProjectFile(const QString& fileName, TImportFeedback* ui) {
    QString error;
    if (WriteProjectFile(fileName, &error) != svSuccess) {
        if (ui) ui->ShowError(error);
        return false;
    }
    ProjectModified = false;
    return true;
}

// ------------------------------------------------------------------------
// Reading

namespace {

// Set by ReadProjectFile when it fails and cleared at the start of each read, so it is empty after
// a success.
QString LastReadError;

// Reads one project file into the global model, which PrepareProject must have reset first.
// Objects are added as they are read, so an exception leaves a partly filled model behind for the
// caller to clear. One instance serves a single read, because the ID sets, the node index and the
// progress counters are not reset.
class TProjectReader {
public:
    TProjectReader(const QByteArray& bytes, TImportFeedback* ui) : r(bytes), ui_(ui) {}
    void Read();

private:
    void Fail(const char* why) { throw EProjectFormat(why); }
    void Advance();
    QString ReadId(QSet<QString>& taken);
    void ReadNode(int category);
    void ReadLink(int category);
    void ReadLabel();
    void ReadMapAndPageSettings();
    int ReadCode(int low, int high);
    int ReadClamped(int low, int high);
    TNode* FindNode(const QString& id) const { return nodes_.value(id.toCaseFolded(), nullptr); }

    TTaggedReader r;
    TImportFeedback* ui_;
    qint64 total_ = 0;
    qint64 done_ = 0;
    // Starts at -1 so that the first call reports even 0 percent.
    int percent_ = -1;
    // The pointers are borrowed: the nodes are handed over to ProjectNet, and this index only
    // resolves link ends and label anchors during the read.
    QHash<QString, TNode*> nodes_;  // case-folded ID to node
    QSet<QString> nodeIds_, linkIds_, patternIds_, curveIds_;
};

// Counts one object and reports only when the whole percentage changes: object 3 of 8 gives 300 /
// 8 = 37. The cap at 100 is needed because the total comes from the counts at the head of the
// file, which may be lower than the number of objects that follow.
void TProjectReader::Advance() {
    ++done_;
    if (!ui_ || total_ <= 0) return;
    const int percent = static_cast<int>(std::min<qint64>(100, done_ * 100 / total_));
    if (percent != percent_) {
        percent_ = percent;
        ui_->ShowProgress(percent);
    }
}

// An object's ID: not empty, no blank, not yet taken in its name space.
QString TProjectReader::ReadId(QSet<QString>& taken) {
    const QString id = r.ReadString();
    if (!IdHasNoBlank(id)) Fail("invalid ID");
    const QString key = id.toCaseFolded();
    if (taken.contains(key)) Fail("duplicate ID");
    taken.insert(key);
    return id;
}

// For codes that select a behaviour, where a nearby value would mean something else: a code
// outside low to high rejects the whole file.
int TProjectReader::ReadCode(int low, int high) {
    const int code = r.ReadInteger();
    if (code < low || code > high) Fail("code out of range");
    return code;
}

// A setting that only chooses how pages look: a value out of range is taken
// as the nearest one, the project is still read.
int TProjectReader::ReadClamped(int low, int high) {
    return std::clamp(r.ReadInteger(), low, high);
}

void TProjectReader::ReadNode(int category) {
    const QString id = ReadId(nodeIds_);
    std::unique_ptr<TNode> node = NewNodeObject(category);
    node->X = r.ReadSingle();
    node->Y = r.ReadSingle();
    r.ReadStringArray(node->PropValues);
    if (category == ocJunction) static_cast<TJunc*>(node.get())->DemandList = r.ReadList();
    // The address is taken before ownership moves to ProjectNet, since node is empty afterwards.
    TNode* raw = node.get();
    ProjectNet.AddObject(category, id, std::move(node));
    nodes_.insert(id.toCaseFolded(), raw);
    Advance();
}

void TProjectReader::ReadLink(int category) {
    const QString id = ReadId(linkIds_);
    std::unique_ptr<TLink> link = NewLinkObject(category);
    // The ends are resolved at once, so the nodes must have been read before. An ID that matches
    // no node gives a null end and the file is still accepted.
    link->FromNode = FindNode(r.ReadString());
    link->ToNode = FindNode(r.ReadString());
    const int vertices = r.ReadInteger();
    for (int v = 0; v < vertices; ++v) {
        const float x = r.ReadSingle();
        const float y = r.ReadSingle();
        link->AddVertex(x, y);
    }
    r.ReadStringArray(link->PropValues);
    ProjectNet.AddObject(category, id, std::move(link));
    Advance();
}

void TProjectReader::ReadLabel() {
    // A label's text takes the place of an ID here but skips ReadId, so it may contain blanks and
    // several labels may have the same text.
    const QString text = r.ReadString();
    auto label = std::make_unique<TMapLabel>();
    label->X = r.ReadSingle();
    label->Y = r.ReadSingle();
    label->AnchorNode = FindNode(r.ReadString());
    label->FontFace = r.ReadString();
    label->FontPoints = r.ReadInteger();
    label->Bold = r.ReadBoolean();
    label->Italic = r.ReadBoolean();
    label->MeterKind = ReadCode(0, 2);
    label->MeterTarget = r.ReadString();
    ProjectNet.AddObject(ocLabel, text, std::move(label));
    Advance();
}

// Everything after the labels: map, legends, calibration, ID settings,
// defaults and page set-up.
void TProjectReader::ReadMapAndPageSettings() {
    MapExtent.MinX = r.ReadFloat();
    MapExtent.MinY = r.ReadFloat();
    MapExtent.MaxX = r.ReadFloat();
    MapExtent.MaxY = r.ReadFloat();
    MapExtent.UnitsKind = static_cast<unsigned char>(ReadCode(0, 3));

    MapBackdrop.ImageFile = r.ReadString();
    MapBackdrop.ShiftX = r.ReadFloat();
    MapBackdrop.ShiftY = r.ReadFloat();

    TMapDisplaySettings& d = DisplaySettings;
    for (bool* flag : {&d.ShowNodeIDs, &d.ShowNodeValues, &d.ScaleNodesByValue, &d.OutlineNodes,
                       &d.ShowLinkIDs, &d.ShowLinkValues, &d.ScaleLinksByValue, &d.ShowJunctions,
                       &d.ShowTanks, &d.ShowPumps, &d.ShowValves, &d.ShowEmitters, &d.ShowSources,
                       &d.ShowLabels, &d.TransparentLabels, &d.TransparentNotation})
        *flag = r.ReadBoolean();
    d.NodeRadius = r.ReadInteger();
    d.LinkWidth = r.ReadInteger();
    d.FlowArrowKind = static_cast<unsigned char>(ReadCode(0, 3));
    d.FlowArrowLength = r.ReadInteger();
    d.BackgroundIndex = ReadCode(1, 4);
    for (int* zoom : {&d.NotationMinZoom, &d.LabelMinZoom, &d.SymbolMinZoom, &d.ArrowMinZoom})
        *zoom = r.ReadInteger();

    for (auto* colors : {&NodeClassColors, &LinkClassColors}) {
        const int count = r.ReadInteger();
        for (int i = 0; i < count; ++i) {
            const TColor color = r.ReadInteger();
            // Surplus colours are read and dropped to keep the position; if the file has fewer,
            // the remaining classes keep their present colours.
            if (i < CLASS_COLORS) (*colors)[i] = color;
        }
    }

    for (TCalibData& calib : CalibNodeFiles) calib = TCalibData{r.ReadString(), {}};
    for (TCalibData& calib : CalibLinkFiles) calib = TCalibData{r.ReadString(), {}};

    // A step of zero or less from the file is raised to 1, so ID numbers move forward.
    IdStep = std::max(1, r.ReadInteger());
    // The list starts out with the current prefixes, so a file with fewer strings leaves the
    // others as they are. ReadStringArray keeps its size, which makes the copy back by index
    // valid.
    QStringList prefixes;
    for (const QString& prefix : IdPrefixes) prefixes << prefix;
    r.ReadStringArray(prefixes);
    for (int i = 0; i < static_cast<int>(IdPrefixes.size()); ++i) IdPrefixes[i] = prefixes[i];
    for (int c = ocJunction; c <= ocValve; ++c) r.ReadStringArray(DefaultProps[c].PropValues);

    for (int v = 1; v <= 7; ++v)
        for (float& b : NodeScales[v].Breaks) b = r.ReadSingle();
    for (int v = 2; v <= 11; ++v)
        for (float& b : LinkScales[v].Breaks) b = r.ReadSingle();

    TPageLayout& page = PageLayout;
    // A negative margin is none (the printer's edge).
    for (float* margin : {&page.LMargin, &page.TMargin, &page.RMargin, &page.BMargin})
        *margin = std::max(0.0f, r.ReadSingle());
    page.HeaderText = r.ReadString();
    page.HeaderAlignment = ReadClamped(0, 2);
    page.HeaderEnabled = r.ReadBoolean();
    page.FooterText = r.ReadString();
    page.FooterAlignment = ReadClamped(0, 2);
    page.FooterEnabled = r.ReadBoolean();
    page.PageNumbers = ReadClamped(0, 6);
    page.TitleAsHeader = r.ReadBoolean();
    page.Orientation = ReadClamped(0, 1);
}

void TProjectReader::Read() {
    // Reads in file order and fails at the first thing that does not fit. The header text and
    // version are checked before the model is touched, so a file of another kind is recognised
    // early.
    if (r.ReadString().trimmed() != ProjectFileHeader) Fail(InvalidFormatText);
    const int version = r.ReadInteger();
    if (version < OLDEST_PROJECT_VERSION || version > PROJECT_FILE_VERSION) Fail(InvalidFormatText);
    // A negative count is taken as none, so it cannot lower the total.
    for (int c = ocJunction; c <= ocControl; ++c) total_ += std::max(0, r.ReadInteger());

    TOptions& options = ProjectNet.Options;
    options.Title = r.ReadString();
    options.Notes = r.ReadList();
    // Brings the list to exactly 36 slots plus four empty extras, starting from the options
    // already in the model. The extras are then taken off from the back in reverse order: kept
    // lines, trials, encoding, rule step. A file with only 36 strings leaves them empty, and the
    // 36 slots remain for PropValues.
    QStringList values = options.PropValues.mid(0, OPTION_SLOTS);
    while (values.size() < OPTION_SLOTS) values << QString();
    values << QString() << QString() << QString() << QString();  // what is kept of the input file
    r.ReadStringArray(values);
    const QString kept = values.takeLast();
    // Splitting an empty string would give a list with one empty line instead of no lines.
    options.KeptOptions = kept.isEmpty() ? QStringList() : kept.split('\n');
    options.ContinueTrials = values.takeLast();
    const QString encoding = values.takeLast();
    if (!EncodingFromName(encoding, options.FileEncoding)) options.FileEncoding = teUtf8;
    options.RuleStep = values.takeLast();
    options.PropValues = values;
    UpdateQualParam();
    AutoLength = r.ReadBoolean();

    // Older files kept the quality time step as a number of minutes.
    QString& qualStep = options.PropValues[opt::QualStep];
    // A plain number above 1 is taken as minutes: when TextToHours gives 5.0, the step becomes 5 *
    // 60 = 300 seconds. Text with a colon, and numbers up to 1, are left alone.
    if (!qualStep.contains(':') && TextToHours(qualStep) > 1.0)
        qualStep = SecondsToText(std::llround(TextToHours(qualStep) * 60.0));

    const int patterns = r.ReadInteger();
    for (int i = 0; i < patterns; ++i) {
        const QString id = ReadId(patternIds_);
        auto pattern = std::make_unique<TPattern>();
        pattern->Comment = r.ReadString();
        pattern->Factors = r.ReadList();
        ProjectNet.AddObject(ocPattern, id, std::move(pattern));
        Advance();
    }
    const int curves = r.ReadInteger();
    for (int i = 0; i < curves; ++i) {
        const QString id = ReadId(curveIds_);
        auto curve = std::make_unique<TCurve>();
        curve->Comment = r.ReadString();
        curve->CurveKind = r.ReadString();
        curve->XValues = r.ReadList();
        curve->YValues = r.ReadList();
        // X and Y are stored as two separate lists but are used as pairs, so lists of different
        // length are refused.
        if (curve->XValues.size() != curve->YValues.size()) Fail("curve points");
        ProjectNet.AddObject(ocCurve, id, std::move(curve));
        Advance();
    }

    // Nodes of each category come before the first link, which fills the index that ReadLink
    // searches.
    for (int c = ocJunction; c <= ocTank; ++c) {
        const int count = r.ReadInteger();
        for (int i = 0; i < count; ++i) ReadNode(c);
    }
    for (int c = ocPipe; c <= ocValve; ++c) {
        const int count = r.ReadInteger();
        for (int i = 0; i < count; ++i) ReadLink(c);
    }

    ProjectNet.SimpleControlText = r.ReadList();
    ProjectNet.RuleText = r.ReadList();
    const int labels = r.ReadInteger();
    for (int i = 0; i < labels; ++i) ReadLabel();

    ReadMapAndPageSettings();
    // The closing -1 is not needed.
}

}  // namespace

QString LastProjectReadError() { return LastReadError; }

// Brings the global model to the state of a new project. ReadProjectFile runs it before reading
// and after a failed read, and OpenProjectOrInput after a failed open.
void PrepareProject() {
    ResetProjectModel();
    ReadProjectDefaults();
    UpdateUnits();
    for (int& n : NextIdNumbers) n = IdStep;
    ProjectModified = false;
}

// The current project is cleared before the file is even opened, so it is gone after a failure
// too; a caller that wants to keep changes must save them first. prCannotOpen also covers an error
// while reading the bytes, and prNotProjectFile any content that does not parse.
TProjectReadStatus ReadProjectFile(const QString& fileName, TImportFeedback* ui) {
    PrepareProject();
    LastReadError.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        LastReadError = file.errorString();
        return prCannotOpen;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        LastReadError = file.errorString();
        return prCannotOpen;
    }
    file.close();

    try {
        TProjectReader reader(bytes, ui);
        reader.Read();
    } catch (const EProjectFormat& e) {
        LastReadError = QString::fromUtf8(e.what());
        // Nothing of a file that failed partway stays: the project is new
        // and empty again.
        PrepareProject();
        return prNotProjectFile;
    }
    // PrepareProject set the units for the default options; the file has replaced those options,
    // so the units are worked out again.
    UpdateUnits();
    SetOpenedCurrentItems();
    ProjectModified = false;
    return prSuccess;
}

// Tries the file as a project first and, only if its content does not parse as one, as an input
// file. A file that cannot be opened is not tried a second time. The result is orFailed unless one
// of the two readers succeeds.
TOpenResult OpenProjectOrInput(const QString& fileName, TImportFeedback* ui) {
    if (ui) {
        ui->ShowBusy(true);
        ui->ShowStatus("Reading input file...");
    }
    TOpenResult result = orFailed;
    switch (ReadProjectFile(fileName, ui)) {
        case prCannotOpen:
            if (ui) ui->ShowError(CannotOpenFileText(fileName));
            break;
        case prNotProjectFile:
            // The input-file reader reports its own failure and clears the
            // project after one.
            if (OpenInputFile(fileName, ui)) result = orInputFile;
            break;
        case prSuccess:
            result = orProjectFile;
            // The backup made on opening keeps the project as it was before this session's
            // changes. It is made for project files only, and if copying fails the error is shown
            // but the project stays open.
            if (Preferences.AutoBackup) {
                try {
                    CopyWholeFile(fileName, BackupFileName(fileName));
                } catch (const EFileError& e) {
                    if (ui) ui->ShowError(e.Text);
                }
            }
            break;
    }
    // Covers both ways to fail, so the caller finds an empty new project instead of remains of the
    // file.
    if (result == orFailed) PrepareProject();
    ProjectModified = false;
    if (ui) {
        ui->ShowStatus(QString());
        ui->ShowBusy(false);
    }
    return result;
}
