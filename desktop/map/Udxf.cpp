/*
 * Turns the map's picture into DXF text and sends it to a device or a file. WriteDxfFile opens a
 * save file and passes it to WriteDxf, which builds one TDxfWriter and calls its Write once. Write
 * puts out the header, the tables and then the entities, and all of them append code and value
 * lines to one shared buffer that Flush hands to the device. A failed write clears ok_, which
 * stops the object loops and becomes the result, so that WriteDxfFile cancels the save file
 * instead of committing it.
 */
#include "Udxf.h"

#include "Uglobals.h"
#include "Umapresults.h"

#include <QFontMetrics>
#include <QIODevice>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

// Keeps the reference with the smallest absolute difference of packed values. Blue sits in the
// highest byte and so weighs most: white packs to 16777215, is 255 away from references[3] and
// gets number 4, while pure green packs to 65280, matches references[2] exactly and gets 3.
int DxfColorNumber(TColor color)
{
    // Reference colours 1..7 as packed integers.
    static constexpr std::array<long long, 7> references = {255,      65535,    65280, 16776960,
                                                            16711680, 16711935, 0};
    const QColor c = ToQColor(color);
    const long long value = static_cast<long long>(c.blue()) * 65536 + c.green() * 256 + c.red();
    int best = 0;
    long long bestDistance = std::llabs(value - references[0]);
    for (int i = 1; i < static_cast<int>(references.size()); ++i) {
        const long long d = std::llabs(value - references[i]);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best + 1;
}

namespace {

// Appends the 23-character real to the buffer.
void AppendReal(std::string& out, float single)
{
    // Widening a float to double is exact, so the digits written are those of the single: 0.1f
    // comes out as " 1.00000001490116E-0001".
    const double value = single;
    // Infinities and NaN share the text of zero, and so does negative zero, which compares equal
    // to 0.0 and loses its sign here.
    if (value == 0.0 || !std::isfinite(value)) {
        out += " 0.00000000000000E+0000";
        return;
    }
    char digits[40];
    // Only the magnitude is formatted; the sign is added by hand because the first column holds a
    // blank for positive values. Mantissa and exponent together stay well below the 40 characters,
    // so the error code of the result is not consulted.
    const auto result = std::to_chars(digits, digits + sizeof digits, std::fabs(value),
                                      std::chars_format::scientific, 14);
    // "d.dddddddddddddde+XX": the mantissa is 16 characters.
    const char* e = std::find(digits, result.ptr, 'e');
    out += value < 0 ? '-' : ' ';
    out.append(digits, static_cast<std::size_t>(e - digits));
    out += 'E';
    const char* exponent = e + 1;
    out += *exponent == '-' ? '-' : '+';
    if (*exponent == '-' || *exponent == '+') ++exponent;
    const int length = static_cast<int>(result.ptr - exponent);
    // to_chars gives at least two exponent digits, and zeros in front bring them to four: 1250
    // arrives as e+03 and leaves as E+0003.
    for (int i = length; i < 4; ++i) out += '0';
    out.append(exponent, static_cast<std::size_t>(result.ptr - exponent));
}

// A label or meter text as one DXF value line: line breaks and other
// control characters become blanks, characters beyond ASCII "\U+XXXX".
void AppendText(std::string& out, const QString& text)
{
    for (int i = 0; i < text.size(); ++i) {
        char32_t code = text[i].unicode();
        // A surrogate pair is joined into one code point, and the index steps over its second
        // half. A lone surrogate keeps its own code and is escaped like any other character beyond
        // ASCII.
        if (QChar::isHighSurrogate(code) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (code < 0x20 || code == 0x7F) {
            out += ' ';
        } else if (code < 0x80) {
            out += static_cast<char>(code);
        } else {
            char hex[16];
            // Four digits are the minimum width, not a limit: U+00B0 gives \U+00B0, and a code
            // point above FFFF takes five or six digits, which still fits in the 16 characters.
            const int n = std::snprintf(hex, sizeof hex, "\\U+%04X", static_cast<unsigned>(code));
            out.append(hex, n);
        }
    }
}

// WriteTables declares these layers, while the entity writers repeat the names as literals, so a
// renamed layer must be changed in both places.
constexpr const char* LayerNames[] = {"Links", "Junctions", "Tanks", "Arrows", "Labels"};

struct TPoint2 {
    float X, Y;
};

// The snapshot of one export and the buffer it writes through.
class TDxfWriter {
public:
    // The style is clamped to 0..2, so a number outside picks the nearer end: -1 draws open
    // circles and 7 filled squares.
    TDxfWriter(const TMap& map, int junctionStyle, QIODevice& device)
        : map_(map), options_(map.Options), device_(device),
          style_(std::clamp(junctionStyle, 0, 2))
    {
        s_ = static_cast<float>(map.Scale);
        // The negated comparison also catches NaN. Pixel sizes are divided by s_ throughout the
        // export, so it has to be positive and finite.
        if (!(s_ > 0.0f) || !std::isfinite(s_)) s_ = 1.0f;
        // Pixels become world units: a width of 3 pixels at 2 pixels per unit is 1.5 units.
        linkWidthWorld_ = static_cast<float>(options_.LinkWidth) / s_;
        nodeRadiusWorld_ = static_cast<float>(options_.NodeRadius) / s_;
        for (int i = 0; i < CLASS_COLORS; ++i) {
            linkColors_[i] = DxfColorNumber(LinkClassColors[i]);
            nodeColors_[i] = DxfColorNumber(NodeClassColors[i]);
        }
        // The && makes FlowDirections run only when results exist, arrows are switched on and
        // ArrowMinZoom is exactly 100. In all other cases directions_ stays empty and arrows_
        // keeps WriteLink from using it.
        arrows_ = ResultsAvailable && options_.FlowArrowKind != 0 && options_.ArrowMinZoom == 100 &&
                  MapResults().FlowDirections(ViewPeriod, directions_);
        // The buffer is tested only at line ends, so the last line may run past BUFFER_SIZE; the
        // spare 4096 bytes take it without a new allocation unless a label is longer still.
        buffer_.reserve(BUFFER_SIZE + 4096);
    }

    // The layers must be declared before the entities that name them, so the order of the sections
    // matters. ok_ is tested before each object; after a failure the closing pairs still land in
    // the buffer, but Flush no longer sends them. The last Flush delivers the remainder, and its
    // outcome counts in the result.
    bool Write()
    {
        WriteHeader();
        WriteTables();
        Pair(0, "SECTION");
        Pair(2, "ENTITIES");
        for (int c = ocPipe; c <= ocValve; ++c)
            for (int i = 0, n = ProjectNet.Count(c); i < n && ok_; ++i) WriteLink(c, i);
        if (options_.ShowJunctions)
            for (int i = 0, n = ProjectNet.Count(ocJunction); i < n && ok_; ++i) WriteJunction(i);
        for (int c : {ocReservoir, ocTank})
            for (int i = 0, n = ProjectNet.Count(c); i < n && ok_; ++i) WriteTankOrReservoir(c, i);
        if (options_.ShowLabels)
            for (int i = 0, n = ProjectNet.Count(ocLabel); i < n && ok_; ++i) WriteLabel(i);
        Pair(0, "ENDSEC");
        Pair(0, "EOF");
        Flush();
        return ok_;
    }

private:
    static constexpr std::size_t BUFFER_SIZE = 1 << 16;

    void EndLine()
    {
        buffer_ += "\r\n";
        if (buffer_.size() >= BUFFER_SIZE) Flush();
    }
    void Flush()
    {
        if (buffer_.empty() || !ok_) return;
        // A short write counts as a failure just like an error return, since the rest is not tried
        // again.
        if (device_.write(buffer_.data(), static_cast<qint64>(buffer_.size())) !=
            static_cast<qint64>(buffer_.size()))
            ok_ = false;
        buffer_.clear();
    }
    void Code(int code)
    {
        char digits[16];
        const auto r = std::to_chars(digits, digits + sizeof digits, code);
        buffer_.append(digits, static_cast<std::size_t>(r.ptr - digits));
        EndLine();
    }
    void Pair(int code, const char* text)
    {
        Code(code);
        buffer_ += text;
        EndLine();
    }
    void Pair(int code, float value)
    {
        Code(code);
        AppendReal(buffer_, value);
        EndLine();
    }
    // It has its own name because an int variable given to Pair would convert to float and go out
    // as a 23-character real.
    void IntPair(int code, int value)
    {
        Code(code);
        char digits[16];
        const auto r = std::to_chars(digits, digits + sizeof digits, value);
        buffer_.append(digits, static_cast<std::size_t>(r.ptr - digits));
        EndLine();
    }

    void WriteHeader()
    {
        Pair(0, "SECTION");
        Pair(2, "HEADER");
        Pair(9, "$EXTMIN");
        Pair(10, Finite(map_.Dimensions.MinX));
        Pair(20, Finite(map_.Dimensions.MinY));
        Pair(9, "$EXTMAX");
        Pair(10, Finite(map_.Dimensions.MaxX));
        Pair(20, Finite(map_.Dimensions.MaxY));
        Pair(0, "ENDSEC");
    }

    void WriteTables()
    {
        Pair(0, "SECTION");
        Pair(2, "TABLES");
        Pair(0, "TABLE");
        Pair(2, "LTYPE");
        Pair(70, "1");
        Pair(0, "LTYPE");
        Pair(2, "CONTINUOUS");
        Pair(70, "64");
        Pair(3, "SOLID LINE");
        Pair(72, "65");
        Pair(73, "0");
        Pair(40, "0.0");
        Pair(0, "ENDTAB");
        Pair(0, "TABLE");
        Pair(2, "LAYER");
        // The number of layers; it has to follow the length of LayerNames.
        IntPair(70, 5);
        for (const char* name : LayerNames) {
            Pair(0, "LAYER");
            Pair(2, name);
            Pair(70, "0");
            // The layer's own colour is 7; an entity with a positive colour number carries its own
            // group 62, which takes precedence.
            IntPair(62, 7);
            Pair(6, "CONTINUOUS");
        }
        Pair(0, "ENDTAB");
        Pair(0, "TABLE");
        Pair(2, "VIEW");
        Pair(70, "0");
        Pair(0, "ENDTAB");
        Pair(0, "ENDSEC");
    }

    // An extent corner that does not fit a float is written as 0.
    static float Finite(long double v)
    {
        const float f = static_cast<float>(v);
        return std::isfinite(f) ? f : 0.0f;
    }
    static bool Finite(float x, float y) { return std::isfinite(x) && std::isfinite(y); }

    // Writes the header, one VERTEX per point and the closing SEQEND. Group 66 announces the
    // vertices, 70 closes the line, 40 and 41 are the start and end width, and 42 is the bulge,
    // the tangent of a quarter of the arc's angle: 0 is straight and 1 a half circle. The points
    // are not tested here, so a coordinate that is not finite would go out as zero.
    void Polyline(const char* layer, const TPoint2* points, int count, float width, bool closed,
                  float bulge, int color)
    {
        Pair(0, "POLYLINE");
        Pair(8, layer);
        Pair(66, "1");
        if (closed) Pair(70, "1");
        Pair(40, width);
        Pair(41, width);
        if (color > 0) IntPair(62, color);
        for (int k = 0; k < count; ++k) {
            Pair(0, "VERTEX");
            Pair(8, layer);
            Pair(10, points[k].X);
            Pair(20, points[k].Y);
            Pair(30, "0.0");
            Pair(42, bulge);
        }
        Pair(0, "SEQEND");
    }

    // A SOLID takes its corners in zigzag order, the third next to the first and the fourth next
    // to the second; in ring order it would be drawn as a bow tie. One corner that is not finite
    // drops the whole entity.
    void Solid(const char* layer, const std::array<TPoint2, 4>& corners, int color)
    {
        for (const TPoint2& p : corners)
            if (!Finite(p.X, p.Y)) return;
        Pair(0, "SOLID");
        Pair(8, layer);
        for (int k = 0; k < 4; ++k) {
            // Corner k uses groups 10 + k, 20 + k and 30 + k, so the last corner has 13, 23 and
            // 33.
            Pair(10 + k, corners[k].X);
            Pair(20 + k, corners[k].Y);
            Pair(30 + k, "0.0");
        }
        if (color > 0) IntPair(62, color);
    }

    void Text(const QString& text, float x, float y, float height)
    {
        if (!Finite(x, y) || !std::isfinite(height)) return;
        Pair(0, "TEXT");
        Pair(8, "Labels");
        Pair(10, x);
        Pair(20, y);
        Pair(30, "0.0");
        Pair(40, height);
        // The text goes through AppendText straight into the buffer instead of through Pair,
        // because a raw line break in it would shift all code and value lines after it.
        Code(1);
        AppendText(buffer_, text);
        EndLine();
        Pair(50, 0.0f);
    }

    // -1 stands for no class; the callers then use colour 7 and add no width. A class beyond the
    // palette is held to its last colour.
    int LinkClass(const TLink& link) const
    {
        if (LinkViewVariable == 0 || link.ColorClass < 0) return -1;
        return std::min(link.ColorClass, CLASS_COLORS - 1);
    }
    int NodeClass(const TNode& node) const
    {
        if (NodeViewVariable == 0 || node.ColorClass < 0) return -1;
        return std::min(node.ColorClass, CLASS_COLORS - 1);
    }

    // Skips a link with a missing end node, an end without coordinates or a point that is not
    // finite. points_ is a member so that its memory serves one link after another.
    void WriteLink(int category, int index)
    {
        const TLink* link = ProjectNet.LinkAt(category, index);
        if (!link->FromNode || !link->ToNode || !link->FromNode->HasCoords() || !link->ToNode->HasCoords())
            return;
        points_.clear();
        points_.push_back({link->FromNode->X, link->FromNode->Y});
        for (const TMapVertex* v = link->Vertices; v; v = v->Next) points_.push_back({v->X, v->Y});
        points_.push_back({link->ToNode->X, link->ToNode->Y});
        for (const TPoint2& p : points_)
            if (!Finite(p.X, p.Y)) return;
        const int cls = LinkClass(*link);
        const int color = cls < 0 ? 7 : linkColors_[cls];
        float w = linkWidthWorld_;
        // Each class adds one pixel: width 1 and class 3 at scale 2 give 0.5 + 1.5 = 2 units.
        if (options_.ScaleLinksByValue && cls >= 0) w += static_cast<float>(cls) / s_;
        Polyline("Links", points_.data(), static_cast<int>(points_.size()), w, false, 0.0f, color);
        if (arrows_) WriteArrow(*link, w, color);
    }

    // Draws an open head as two strokes that meet at the middle of the link's middle segment.
    // Direction 1 points from FromNode to ToNode and 2 the other way; any other value draws
    // nothing.
    void WriteArrow(const TLink& link, float w, int color)
    {
        if (link.ResultSlot < 0 || link.ResultSlot >= static_cast<int>(directions_.size())) return;
        const int direction = directions_[link.ResultSlot];
        if (direction != 1 && direction != 2) return;
        double x1, y1, x2, y2;
        // MidSegment answers in whole pixels, so the ends of a link with vertices are converted
        // back to world units and carry that rounding; a straight link uses its exact coordinates.
        if (link.Vertices) {
            QPoint a, b;
            map_.MidSegment(link, a, b);
            x1 = static_cast<double>(map_.PixelToWorldX(a.x()));
            y1 = static_cast<double>(map_.PixelToWorldY(a.y()));
            x2 = static_cast<double>(map_.PixelToWorldX(b.x()));
            y2 = static_cast<double>(map_.PixelToWorldY(b.y()));
        } else {
            x1 = link.FromNode->X;
            y1 = link.FromNode->Y;
            x2 = link.ToNode->X;
            y2 = link.ToNode->Y;
        }
        const double mx = (x1 + x2) / 2, my = (y1 + y2) / 2;
        const double theta = std::atan2(y2 - y1, x2 - x1);
        double cx = std::cos(theta), cy = std::sin(theta);
        if (direction == 2) {
            cx = -cx;
            cy = -cy;
        }
        const double length = static_cast<double>(w) * options_.FlowArrowLength;
        const TPoint2 tip{static_cast<float>(mx), static_cast<float>(my)};
        // Each stroke ends one length behind the tip and half a length to the side. Flow along +X
        // with the tip at (10, 0) and length 2 gives p = (8, 1) and q = (8, -1).
        const TPoint2 p{static_cast<float>(mx + length * (-cx - 0.5 * cy)),
                        static_cast<float>(my + length * (-cy + 0.5 * cx))};
        const TPoint2 q{static_cast<float>(mx + length * (-cx + 0.5 * cy)),
                        static_cast<float>(my + length * (-cy - 0.5 * cx))};
        if (!Finite(tip.X, tip.Y) || !Finite(p.X, p.Y) || !Finite(q.X, q.Y)) return;
        const TPoint2 first[2] = {tip, p}, second[2] = {tip, q};
        Polyline("Arrows", first, 2, w, false, 0.0f, color);
        Polyline("Arrows", second, 2, w, false, 0.0f, color);
    }

    // The node's colour number and radius in world units.
    void NodeLook(const TNode& node, int& color, float& r) const
    {
        const int cls = NodeClass(node);
        color = cls < 0 ? 7 : nodeColors_[cls];
        r = nodeRadiusWorld_;
        if (options_.ScaleNodesByValue && cls >= 0) r += static_cast<float>(cls) / s_;
    }

    void WriteJunction(int index)
    {
        const TNode* node = ProjectNet.NodeAt(ocJunction, index);
        if (!node->HasCoords() || !Finite(node->X, node->Y)) return;
        int color;
        float r;
        NodeLook(*node, color, r);
        const float x = node->X, y = node->Y;
        switch (style_) {
        case djOpenCircles:
            Pair(0, "CIRCLE");
            Pair(8, "Junctions");
            Pair(10, x);
            Pair(20, y);
            Pair(40, r);
            if (color > 0) IntPair(62, color);
            break;
        case djFilledCircles: {
            const TPoint2 ends[2] = {{x - r, y}, {x + r, y}};
            Polyline("Junctions", ends, 2, 2.0f * r, true, 1.0f, color);
            break;
        }
        default:
            Solid("Junctions", {{{x - r, y - r}, {x + r, y - r}, {x - r, y + r}, {x + r, y + r}}}, color);
            break;
        }
    }

    void WriteTankOrReservoir(int category, int index)
    {
        const TNode* node = ProjectNet.NodeAt(category, index);
        if (!node->HasCoords() || !Finite(node->X, node->Y)) return;
        int color;
        float r;
        NodeLook(*node, color, r);
        const float x = node->X, y = node->Y, d = 2.0f * r;
        if (!options_.ShowTanks) {
            Solid("Tanks", {{{x - r, y - r}, {x + r, y - r}, {x - r, y + r}, {x + r, y + r}}}, color);
            return;
        }
        // World Y grows upwards: a box 4r wide and 2r high stands above the point and a stem 2r
        // wide reaches 2r below it.
        if (category == ocTank) {
            Solid("Tanks", {{{x - d, y}, {x + d, y}, {x - d, y + d}, {x + d, y + d}}}, color);
            Solid("Tanks", {{{x - r, y}, {x + r, y}, {x - r, y - d}, {x + r, y - d}}}, color);
            return;
        }
        // A box 4r wide is centred on the point, and two walls one pixel thick rise from its
        // bottom to y + 2r, leaving the top open.
        Solid("Tanks", {{{x - d, y - r}, {x + d, y - r}, {x - d, y + r}, {x + d, y + r}}}, color);
        const float pixel = 1.0f / s_;
        const TPoint2 left[2] = {{x - d, y + d}, {x - d, y - r}};
        const TPoint2 right[2] = {{x + d, y + d}, {x + d, y - r}};
        for (const TPoint2* wall : {left, right}) {
            if (!Finite(wall[0].X, wall[0].Y) || !Finite(wall[1].X, wall[1].Y)) return;
            Polyline("Tanks", wall, 2, pixel, false, 0.0f, color);
        }
    }

    void WriteLabel(int index)
    {
        const TMapLabel* label = ProjectNet.LabelAt(index);
        if (label->X == NO_VALUE || label->Y == NO_VALUE) return;
        const int h = QFontMetrics(MapFont(label->FontFace, label->FontPoints, label->Bold, label->Italic))
                          .height();
        // The label's point is the top of its text, while DXF places text by its baseline, hence
        // the drop by th. With a font height of 16 pixels at scale 2, th is 6, the text is 4.5
        // units high, and the baselines lie at Y - 6 and, for the meter reading, Y - 12.
        const float th = 0.75f * static_cast<float>(h) / s_;
        Text(ProjectNet.IdAt(ocLabel, index), label->X, label->Y - th, 0.75f * th);
        if (!label->MeterReading.isEmpty())
            Text(label->MeterReading, label->X, label->Y - 2.0f * th, 0.75f * th);
    }

    // Held by reference for MidSegment and the pixel conversions, so the map must outlive the
    // writer and keep its view during the export.
    const TMap& map_;
    const TMapDisplaySettings options_;
    QIODevice& device_;
    const int style_;
    float s_ = 1.0f;
    float linkWidthWorld_ = 1.0f;
    float nodeRadiusWorld_ = 1.0f;
    std::array<int, CLASS_COLORS> linkColors_{};
    std::array<int, CLASS_COLORS> nodeColors_{};
    bool arrows_ = false;
    // Indexed by a link's ResultSlot, which WriteArrow checks against the size first.
    std::vector<unsigned char> directions_;
    std::vector<TPoint2> points_;
    std::string buffer_;
    // Goes false at the first failed write and is not set back.
    bool ok_ = true;
};

}  // namespace

std::string DxfReal(double value)
{
    std::string out;
    AppendReal(out, static_cast<float>(value));
    return out;
}

bool WriteDxf(const TMap& map, int junctionStyle, QIODevice& device)
{
    return TDxfWriter(map, junctionStyle, device).Write();
}

bool WriteDxfFile(const TMap& map, const QString& fileName, int junctionStyle, QString* errorText)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        if (errorText) *errorText = "Cannot create file " + fileName;
        return false;
    }
    if (!WriteDxf(map, junctionStyle, file)) {
        // The message is taken before cancelWriting, because that call sets an error text of its
        // own.
        if (errorText) *errorText = file.errorString().isEmpty() ? "Cannot write file " + fileName
                                                                 : file.errorString();
        file.cancelWriting();
        return false;
    }
    // Until the commit succeeds the data sits in a temporary file, so an older file under this
    // name survives every earlier return.
    if (!file.commit()) {
        if (errorText) *errorText = "Cannot write file " + fileName;
        return false;
    }
    return true;
}
