/*
 * Keeps the map's view state and palettes, sorts objects into colour classes and draws the network
 * into a bitmap. RefreshNodeClasses and RefreshLinkClasses store a class in each object and
 * painting only reads it, so they must run again after a change of the shown variable, the period,
 * the breaks or the query. TMap holds the scale, the world origin and the viewport, and its
 * conversions between world and pixels rest on these. Painting happens in a pass between BeginPass
 * and EndPass, which holds the clip and the current pen and brush; links are painted first, then
 * nodes, then labels.
 */
#include "Umap.h"

#include "Uglobals.h"
#include "Uinifile.h"
#include "Umapindex.h"
#include "Umapresults.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Searches for the exact caption, letter case included, and gives -1 when the table has none.
template <typename Table>
int VariableNamed(const Table& table, const char* caption)
{
    for (int i = 0; i < static_cast<int>(table.size()); ++i)
        if (std::strcmp(table[i].Caption, caption) == 0)
            return i;
    return -1;
}

void SetBreaks(TLegendScale& scale, const std::array<float, MAX_BREAKS>& breaks)
{
    scale.Breaks = breaks;
    scale.BreakCount = MAX_BREAKS;
}

// Empty until SetColorSchemeHook is called, which is why ApplyProjectColorScheme tests it before
// the call.
std::function<void()> colorSchemeHook;

} // namespace

int PressureVariable()
{
    return VariableNamed(NodeVarTable, "Pressure");
}

int FlowVariable()
{
    return VariableNamed(LinkVarTable, "Flow");
}

void ApplyProjectColorScheme()
{
    // The index is used as it comes, so the variable tables must keep their entries captioned
    // "Pressure" and "Flow".
    TLegendScale& pressure = NodeScales[PressureVariable()];
    SetBreaks(pressure, {0.0f, 5.0f, 15.0f, 20.0f});
    TLegendScale& flow = LinkScales[FlowVariable()];
    SetBreaks(flow, {0.01f, 1.0f, 5.0f, 10.0f});
    NodeClassColors = DefaultClassColors;
    LinkClassColors = DefaultClassColors;
    DisplaySettings.NodeRadius = 4;
    DisplaySettings.OutlineNodes = false;
    DisplaySettings.BackgroundIndex = 4;
    // Classes are derived from the breaks, so they are refreshed after both scales are set. The
    // hook comes later still and finds the new classes in place.
    RefreshNodeClasses();
    RefreshLinkClasses();
    if (colorSchemeHook) colorSchemeHook();
    ProjectModified = true;
}

void SetColorSchemeHook(std::function<void()> hook)
{
    colorSchemeHook = std::move(hook);
}

// ------------------------------------------------------------------------
// View state and colours.

int NodeViewVariable = 0;
// 0 means that no variable is shown; other numbers index LinkVarTable, as NodeViewVariable does
// NodeVarTable.
int LinkViewVariable = 0;
int ViewPeriod = 0;
// While this is set, ClassifyValue ignores the legend: a value that meets the query gets class 1
// and all others -1.
bool QueryActive = false;
// 0 asks for values below the threshold, 1 for equal and 2 for above; any other number matches
// nothing.
int QueryComparison = 0;
float QueryThreshold = 0.0f;
TColor QueryHighlightColor = 0x0000FF;  // red
int ZoomPercent = 100;

// The three tables go together index by index. TMap clamps the index to 1..5, so it does not pick
// entry 0.
const std::array<TColor, 6> BackgroundColors = {clWhite, clWhite, clInfoBk, 0xC0C0C0, clBlack,
                                                clWhite};
const std::array<TColor, 6> ForegroundColors = {clBlack, clBlack, clBlack, clBlack, clWhite,
                                                0xC0C0C0};
const std::array<TColor, 6> PlainObjectColors = {clBlack, clBlack, clBlack, clBlack, 0x808080,
                                                 0xC0C0C0};

namespace {

// An RGB colour written as in a style sheet (#RRGGBB) as a TColor.
constexpr TColor Rgb(unsigned rgb)
{
    // Red and blue change places, since a TColor has red in its low byte: 0xFF8000 becomes
    // 0x0080FF.
    return static_cast<TColor>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}

}  // namespace

const std::array<TColorRamp, 9> ColorRamps = {{
    {"Rainbow", {Rgb(0x0000FF), Rgb(0x00FFFF), Rgb(0x00FF00), Rgb(0xFFFF00), Rgb(0xFF0000)}},
    {"Red", {Rgb(0xEAEAEA), Rgb(0xFF8080), Rgb(0xFF0000), Rgb(0x990000), Rgb(0x660000)}},
    {"Orange", {Rgb(0xFFFBF0), Rgb(0xFFCC99), Rgb(0xFF9933), Rgb(0xCC6600), Rgb(0x993300)}},
    {"Yellow", {Rgb(0xFFFBF0), Rgb(0xFFFF99), Rgb(0xFFCC33), Rgb(0xCC9900), Rgb(0x808000)}},
    {"Green", {Rgb(0xF1F1F1), Rgb(0x99FF99), Rgb(0x00FF00), Rgb(0x009900), Rgb(0x006600)}},
    {"Blue", {Rgb(0xEAEAEA), Rgb(0x9999FF), Rgb(0x3333FF), Rgb(0x0000CC), Rgb(0x000080)}},
    {"Purple", {Rgb(0xFFCCFF), Rgb(0xFF99FF), Rgb(0xCC00FF), Rgb(0x9900CC), Rgb(0x660066)}},
    {"Magenta", {Rgb(0xF1F1F1), Rgb(0xFF99CC), Rgb(0xFF33CC), Rgb(0xCC0099), Rgb(0x990066)}},
    {"Gray", {Rgb(0xF8F8F8), Rgb(0xC0C0C0), Rgb(0x808080), Rgb(0x424242), Rgb(0x000000)}},
}};

// A negative value names a system colour and is looked up in the current palette, so the result
// can change with the desktop theme; an index without a case gives the window colour. Other values
// hold red in the low byte, then green, then blue.
QColor ToQColor(TColor color)
{
    if (color < 0) {
        // System colours by their index in the low byte.
        QPalette::ColorRole role = QPalette::Window;
        switch (color & 0xFF) {
        case 5: role = QPalette::Base; break;
        case 8: role = QPalette::Text; break;
        case 13: role = QPalette::Highlight; break;
        case 14: role = QPalette::HighlightedText; break;
        case 15: role = QPalette::Button; break;
        case 18: role = QPalette::ButtonText; break;
        case 23: role = QPalette::ToolTipText; break;
        case 24: role = QPalette::ToolTipBase; break;
        default: break;
        }
        return QGuiApplication::palette().color(role);
    }
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// The reverse of ToQColor for plain colours. Alpha is dropped, and a system colour comes back as
// its plain value.
TColor FromQColor(const QColor& color)
{
    return static_cast<TColor>(color.red() | (color.green() << 8) | (color.blue() << 16));
}

// ------------------------------------------------------------------------
// Rectangles and fonts.

TRect TRect::United(const TRect& r) const
{
    // An empty rectangle adds nothing. Without these two tests its corners would pull the union
    // towards a place where nothing lies.
    if (r.IsEmpty()) return *this;
    if (IsEmpty()) return r;
    return {std::min(Left, r.Left), std::min(Top, r.Top), std::max(Right, r.Right),
            std::max(Bottom, r.Bottom)};
}

TRect TRect::Intersected(const TRect& r) const
{
    TRect out{std::max(Left, r.Left), std::max(Top, r.Top), std::min(Right, r.Right),
              std::min(Bottom, r.Bottom)};
    // Rectangles that do not meet give crossed edges here; returning the default rectangle keeps
    // them from reaching a caller.
    if (out.IsEmpty()) return {};
    return out;
}

// The right and bottom of a TRect are exclusive, and Qt's one-pixel outline covers one pixel more
// than the width it is given. Taking one off makes a TRect 10 wide come out exactly 10 pixels
// wide.
QRect ShapeRect(const TRect& r)
{
    return QRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1);
}

QRect FillRect(const TRect& r)
{
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}

// Uses left + width because QRect::right() is one less than that.
TRect FromQRect(const QRect& r)
{
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// Arial is replaced by Liberation Sans, which has the same character widths. The size is set in
// pixels, so it does not depend on the resolution of the device: 8 points give (768 + 36) / 72 =
// 11 pixels. Sizes below 1 count as 1.
QFont MapFont(const QString& face, int points, bool bold, bool italic)
{
    const bool arial = face.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0;
    QFont font(arial ? QStringLiteral("Liberation Sans") : face);
    // Points of a 96 dpi screen, rounded as the classic MulDiv does.
    font.setPixelSize(std::max(1, (std::max(points, 1) * 96 + 36) / 72));
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

namespace {

// Text placed by its top-left corner.
void TextAt(QPainter& painter, int x, int y, const QString& text)
{
    painter.drawText(x, y + painter.fontMetrics().ascent(), text);
}

// A number from a property text, the way TextToSingle reads it, on a fast
// path for the usual plain decimal numbers.
bool ReadNumber(const QString& text, float& value)
{
    // The text is copied to plain characters because from_chars does not read QChar. Text that is
    // too long, not ASCII or not read to its end goes to TextToSingle instead, so the fast path
    // only decides what it understood completely.
    char buffer[40];
    int n = 0;
    const QChar* p = text.constData();
    const QChar* end = p + text.size();
    while (p < end && p->isSpace()) ++p;
    while (end > p && (end - 1)->isSpace()) --end;
    if (p == end) {
        value = 0.0f;
        return false;
    }
    // from_chars accepts no plus sign, so it is stepped over here.
    if (*p == QLatin1Char('+')) ++p;
    if (end - p <= 0 || end - p >= static_cast<int>(sizeof buffer)) return TextToSingle(text, value);
    for (; p < end; ++p) {
        const char16_t c = p->unicode();
        if (c >= 0x80) return TextToSingle(text, value);
        buffer[n++] = static_cast<char>(c);
    }
    double v = 0.0;
    const auto [last, error] = std::from_chars(buffer, buffer + n, v);
    if (error != std::errc() || last != buffer + n) return TextToSingle(text, value);
    // from_chars also reads words such as "inf" and "nan", and a double can exceed the range of a
    // single: "1e39" gives 0 and false.
    if (!std::isfinite(v) || std::fabs(v) > 3.4028234e38) {
        value = 0.0f;
        return false;
    }
    value = static_cast<float>(v);
    return true;
}

}  // namespace

// ------------------------------------------------------------------------
// Map extent.

void UpdateMapExtentUnits(TMapExtent& extent)
{
    // LengthFactor turns a length on the map into the project's unit system: 3.281 for metres in a
    // US project, 0.3048 for feet in an SI project, otherwise 1.
    extent.LengthFactor = 1.0L;
    const bool metric = extent.UnitsKind == 1 || extent.UnitsKind == 2;
    if (UnitBase == ubUS && metric) extent.LengthFactor = 3.281L;
    if (UnitBase == ubSI && extent.UnitsKind == 0) extent.LengthFactor = 0.3048L;
    extent.CoordDecimals = extent.UnitsKind == 2 ? 4 : 2;
    if (extent.UnitsKind == 2) {
        // A degree of longitude shrinks with the cosine of the latitude, taken at the middle of
        // the extent: at 60 degrees it is half of DegreeLength.
        const long double latitude = (extent.MinY + extent.MaxY) / 2.0L;
        extent.LongitudeDegreeLength =
            extent.DegreeLength * std::cos(latitude * 3.14159265358979323846L / 180.0L);
    }
}

// Returns an extent that FitExtent can divide by: finite, in rising order and with some width and
// height. A single point is widened by 5 percent each way, 200 to 190..210, and 0 to -5..5.
TMapExtent FittableExtent(const TMapExtent& extent)
{
    TMapExtent e = extent;
    auto order = [](long double& lo, long double& hi) {
        // The lower bound is repaired first because a bad upper bound then takes its value.
        if (!std::isfinite(lo)) lo = 0.0L;
        if (!std::isfinite(hi)) hi = lo;
        if (hi < lo) std::swap(lo, hi);
        if (hi == lo) {
            const long double v = lo;
            if (v == 0.0L) {
                lo = -5.0L;
                hi = 5.0L;
            } else {
                lo = v - 0.05L * std::fabs(v);
                hi = v + 0.05L * std::fabs(v);
            }
        }
    };
    order(e.MinX, e.MaxX);
    order(e.MinY, e.MaxY);
    return e;
}

// ------------------------------------------------------------------------
// Colour classes.

namespace {

// With no breaks, ClassifyValue puts finite values in class 0 unless a query is active.
const TLegendScale noScale = [] {
    TLegendScale scale;
    scale.BreakCount = 0;
    return scale;
}();

const TLegendScale& NodeScaleOf(int variable)
{
    return variable >= 1 && variable < static_cast<int>(NodeScales.size()) ? NodeScales[variable]
                                                                           : noScale;
}

const TLegendScale& LinkScaleOf(int variable)
{
    return variable >= 1 && variable < static_cast<int>(LinkScales.size()) ? LinkScales[variable]
                                                                           : noScale;
}

// Shared by both refresh functions so that a change of period does not allocate again. Its
// contents mean something only within one call.
std::vector<float> columnBuffer;

}  // namespace

int ClassifyValue(const TLegendScale& scale, float value)
{
    if (!std::isfinite(value)) return -1;  // a value that is no number has no class
    if (QueryActive) {
        bool hit = false;
        switch (QueryComparison) {
        case 0: hit = value < QueryThreshold; break;
        case 1: hit = value == QueryThreshold; break;
        case 2: hit = value > QueryThreshold; break;
        default: break;
        }
        return hit ? 1 : -1;
    }
    // Looks from the highest break down and relies on rising breaks. With 0, 5, 15, 20 a value of
    // 15 gives class 3, 4.9 gives 1 and -1 gives 0; a value on a break belongs to the class above
    // it.
    for (int i = std::min(scale.BreakCount, MAX_BREAKS); i >= 1; --i)
        if (value >= scale.Breaks[i - 1]) return i;
    return 0;
}

int ClassifyNodeValue(float value)
{
    return ClassifyValue(NodeScaleOf(NodeViewVariable), value);
}

// Links are classed by magnitude, so a flow of -3 gets the class of 3. RefreshLinkClasses does the
// same.
int ClassifyLinkValue(float value)
{
    return ClassifyValue(LinkScaleOf(LinkViewVariable), std::fabs(value));
}

// 0 also when the chosen variable is a result and no results are available, so that the nodes lose
// their classes instead of keeping old ones.
int ShownNodeVariable()
{
    int v = NodeViewVariable;
    if (v <= 0 || v >= NODE_VARIABLES) return 0;
    if (NodeVarTable[v].Origin == voResult && !ResultsAvailable) return 0;
    return v;
}

int ShownLinkVariable()
{
    int v = LinkViewVariable;
    if (v <= 0 || v >= LINK_VARIABLES) return 0;
    if (LinkVarTable[v].Origin == voResult && !ResultsAvailable) return 0;
    return v;
}

// There are three cases: with no variable shown each node gets -1; a result is read as one column
// for the period and looked up by ResultSlot; an input property is parsed from the node's text.
void RefreshNodeClasses()
{
    const int v = ShownNodeVariable();
    if (v == 0) {
        for (int c = ocJunction; c <= ocTank; ++c)
            for (int i = 0, n = ProjectNet.Count(c); i < n; ++i) ProjectNet.NodeAt(c, i)->ColorClass = -1;
        return;
    }
    const TLegendScale& scale = NodeScaleOf(v);
    if (NodeVarTable[v].Origin == voResult) {
        const bool have = MapResults().NodeValues(v, ViewPeriod, columnBuffer);
        // When no column could be read the size is 0, so the range test below gives each node
        // class -1 without a case of its own.
        const int size = have ? static_cast<int>(columnBuffer.size()) : 0;
        for (int c = ocJunction; c <= ocTank; ++c)
            for (int i = 0, n = ProjectNet.Count(c); i < n; ++i) {
                TNode* node = ProjectNet.NodeAt(c, i);
                const int z = node->ResultSlot;
                node->ColorClass = z >= 0 && z < size ? ClassifyValue(scale, columnBuffer[z]) : -1;
            }
        return;
    }
    for (int c = ocJunction; c <= ocTank; ++c) {
        // Each category keeps the property at its own index; a negative one means that the
        // category does not have it.
        const int slot = NodeVarTable[v].OriginSlot[c - ocJunction];
        for (int i = 0, n = ProjectNet.Count(c); i < n; ++i) {
            TNode* node = ProjectNet.NodeAt(c, i);
            if (slot < 0) {
                node->ColorClass = -1;
                continue;
            }
            float value = 0.0f;
            ReadNumber(node->PropValues[slot], value);  // not a number: 0
            node->ColorClass = ClassifyValue(scale, value);
        }
    }
}

void RefreshLinkClasses()
{
    const int v = ShownLinkVariable();
    if (v == 0) {
        for (int c = ocPipe; c <= ocValve; ++c)
            for (int i = 0, n = ProjectNet.Count(c); i < n; ++i) ProjectNet.LinkAt(c, i)->ColorClass = -1;
        return;
    }
    const TLegendScale& scale = LinkScaleOf(v);
    if (LinkVarTable[v].Origin == voResult) {
        const bool have = MapResults().LinkValues(v, ViewPeriod, columnBuffer);
        const int size = have ? static_cast<int>(columnBuffer.size()) : 0;
        for (int c = ocPipe; c <= ocValve; ++c)
            for (int i = 0, n = ProjectNet.Count(c); i < n; ++i) {
                TLink* link = ProjectNet.LinkAt(c, i);
                const int z = link->ResultSlot;
                link->ColorClass =
                    z >= 0 && z < size ? ClassifyValue(scale, std::fabs(columnBuffer[z])) : -1;
            }
        return;
    }
    for (int c = ocPipe; c <= ocValve; ++c) {
        const int slot = LinkVarTable[v].OriginSlot[c - ocPipe];
        for (int i = 0, n = ProjectNet.Count(c); i < n; ++i) {
            TLink* link = ProjectNet.LinkAt(c, i);
            float value = 0.0f;
            // A pipe's text comes from PipeCoefficientText, while pumps and valves read the
            // property directly; both need a slot that is not negative.
            const bool number =
                slot >= 0 && ReadNumber(c == ocPipe ? PipeCoefficientText(*link, v)
                                                    : link->PropValues[slot],
                                        value);
            // Unlike a node, whose unreadable text counts as 0, a link without a number gets no
            // class.
            link->ColorClass = number ? ClassifyValue(scale, std::fabs(value)) : -1;
        }
    }
}

// ------------------------------------------------------------------------
// Variables and legends.

QString BreakText(float value, int decimals)
{
    // At most 7 significant digits: fewer decimals for large numbers.
    const double a = std::fabs(static_cast<double>(value));
    // The digits before the point use up the seven: 1234.5 has 4 and leaves at most 3 decimals,
    // 12345678 has 8 and leaves none. Values below 1 count as one digit.
    int digits = a >= 1.0 ? static_cast<int>(std::floor(std::log10(a))) + 1 : 1;
    int places = std::clamp(decimals, 0, std::max(0, 7 - digits));
    return QString::number(static_cast<double>(value), 'f', places);
}

// Kind 1 means nodes and any other number links, here and in the functions below. A variable out
// of range gives an empty text.
QString VariableCaption(int kind, int variable)
{
    if (kind == 1) return variable >= 0 && variable < NODE_VARIABLES ? NodeVarTable[variable].Caption : "";
    return variable >= 0 && variable < LINK_VARIABLES ? LinkVarTable[variable].Caption : "";
}

QString VariableUnits(int kind, int variable)
{
    if (kind == 1) return variable >= 0 && variable < NODE_VARIABLES ? NodeVarUnits[variable].UnitsText : "";
    return variable >= 0 && variable < LINK_UNIT_ENTRIES ? LinkVarUnits[variable].UnitsText : "";
}

int VariableDecimals(int kind, int variable)
{
    if (kind == 1) return variable >= 0 && variable < NODE_VARIABLES ? NodeVarUnits[variable].Decimals : 2;
    return variable >= 0 && variable < LINK_UNIT_ENTRIES ? LinkVarUnits[variable].Decimals : 2;
}

bool IsResultVariable(int kind, int variable)
{
    if (kind == 1) return variable > 0 && variable < NODE_VARIABLES && NodeVarTable[variable].Origin == voResult;
    return variable > 0 && variable < LINK_VARIABLES && LinkVarTable[variable].Origin == voResult;
}

int LegendObjectCount(int kind)
{
    return ProjectNet.Count(kind == 1 ? ocJunction : ocPipe);
}

// Collects magnitudes from junctions or pipes only. Objects without a result or with text that is
// no number are left out, so there can be fewer values than LegendObjectCount says.
std::vector<float> LegendValues(int kind, int variable, int period)
{
    std::vector<float> values;
    const int category = kind == 1 ? ocJunction : ocPipe;
    const int n = ProjectNet.Count(category);
    if (variable <= 0 || variable >= (kind == 1 ? NODE_VARIABLES : LINK_VARIABLES)) return values;
    const TNodeVariable& v = kind == 1 ? NodeVarTable[variable] : LinkVarTable[variable];
    values.reserve(n);
    if (v.Origin == voResult) {
        if (!ResultsAvailable) return values;
        std::vector<float> column;
        const bool have = kind == 1 ? MapResults().NodeValues(variable, period, column)
                                    : MapResults().LinkValues(variable, period, column);
        if (!have) return values;
        for (int i = 0; i < n; ++i) {
            const int z = kind == 1 ? ProjectNet.NodeAt(category, i)->ResultSlot
                                    : ProjectNet.LinkAt(category, i)->ResultSlot;
            if (z >= 0 && z < static_cast<int>(column.size())) values.push_back(std::fabs(column[z]));
        }
        return values;
    }
    // Entry 0 belongs to the first category, junctions or pipes, the only ones collected here.
    const int slot = v.OriginSlot[0];
    if (slot < 0) return values;
    for (int i = 0; i < n; ++i) {
        const QString& text = kind == 1 ? ProjectNet.NodeAt(category, i)->PropValues[slot]
                                        : ProjectNet.LinkAt(category, i)->PropValues[slot];
        float value = 0.0f;
        if (ReadNumber(text, value)) values.push_back(std::fabs(value));
    }
    return values;
}

bool EqualIntervalBreaks(const std::vector<float>& values, std::array<float, MAX_BREAKS>& breaks)
{
    if (values.empty()) return false;
    const auto [least, greatest] = std::minmax_element(values.begin(), values.end());
    const double lo0 = *least, hi0 = *greatest;
    // Trunc works on 64-bit integers: beyond them the range overflows.
    constexpr double limit = 9.2e18;
    if (!std::isfinite(lo0) || !std::isfinite(hi0) || std::fabs(lo0 / 10.0) >= limit ||
        std::fabs(hi0 / 10.0) >= limit)
        return false;
    // The range is widened to tens and cut into fifths: values from 3 to 47 give 0 and 50, so the
    // breaks are 10, 20, 30 and 40.
    const double lo = std::trunc(lo0 / 10.0) * 10.0;
    // Below 10 the upper end is the next whole number, so that small values do not all fall into
    // the lowest class: 3.2 gives 4.
    const double hi = hi0 >= 10.0 ? std::trunc(hi0 / 10.0) * 10.0 + 10.0 : std::trunc(hi0) + 1.0;
    for (int k = 1; k <= MAX_BREAKS; ++k)
        breaks[k - 1] = static_cast<float>(lo + k * (hi - lo) / 5.0);
    return true;
}

// Takes the breaks from the sorted values so that the classes hold about equal numbers. The list
// comes by value because it is sorted here. With fewer than 8 junctions or 4 pipes, or no values,
// the breaks are all 0.
std::array<float, MAX_BREAKS> EqualCountBreaks(std::vector<float> values, int kind, int objectCount)
{
    constexpr int n = 3;
    std::array<float, MAX_BREAKS> out{};
    if (objectCount < (kind == 1 ? 2 * n + 2 : n + 1)) return out;
    const int m = static_cast<int>(values.size());
    if (m == 0) return out;
    std::sort(values.begin(), values.end());
    // With 23 values d is 4 and the breaks are the sorted values at 4, 8, 12 and 16. Fewer than
    // five values make d 0, and then each break is the smallest value.
    const int d = m / (n + 2);
    if ((n + 1) * d < m)
        for (int j = 0; j <= n; ++j) out[j] = values[(j + 1) * d];
    return out;
}

namespace {

struct TLegendMetrics {
    QFont Font;
    int H;  // text height
    int G;  // half of it
};

// PaintLegend and LegendSize both measure with these, so the size asked for fits what is drawn.
TLegendMetrics LegendMetrics()
{
    TLegendMetrics m{MapFont("Arial", 8, Preferences.BoldFonts), 0, 0};
    m.H = QFontMetrics(m.Font).height();
    m.G = m.H / 2;
    return m;
}

int LegendVariableDecimals(const TLegendScale& scale)
{
    return VariableDecimals(scale.ObjectKind, scale.Variable);
}

}  // namespace

void PaintLegend(const QRect& rect, QPainter& painter, TColor backColor,
                 const std::array<TColor, CLASS_COLORS>& colors, const TLegendScale& scale,
                 const QString& title, bool framed)
{
    painter.save();
    const TLegendMetrics m = LegendMetrics();
    const int h = m.H, g = m.G;
    const int left = rect.left(), top = rect.top();
    const QColor ink = backColor == clBlack ? Qt::white : Qt::black;
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setFont(m.Font);
    painter.fillRect(rect, ToQColor(backColor));
    if (framed) {
        painter.setPen(ink);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(ShapeRect(FromQRect(rect)));
    }
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setPen(ink);
    TextAt(painter, left + 3 * g, top + g, title);
    const int count = std::clamp(scale.BreakCount, 0, MAX_BREAKS);
    for (int i = 0; i <= count; ++i) {
        // Boxes are g + h high but step by one pixel less, so neighbours share a border line. With
        // h = 14 and g = 7 they start at 14, 34 and 54 below the top, and the first break text, at
        // 28, is centred beside the border at 34.
        const int y = top + 2 * g + i * (g + h - 1);
        painter.setBrush(ToQColor(colors[i]));
        painter.drawRect(ShapeRect(TRect{left + g, y, left + 2 * g, y + g + h}));
    }
    const int decimals = LegendVariableDecimals(scale);
    int y = top + 2 * h;
    for (int i = 0; i < count; ++i, y += h + g - 1)
        TextAt(painter, left + 3 * g, y, BreakText(scale.Breaks[i], decimals));
    // The loop leaves y one step below the last break, which is where the units go.
    TextAt(painter, left + 3 * g, y, VariableUnits(scale.ObjectKind, scale.Variable));
    painter.restore();
}

// Repeats the layout arithmetic of PaintLegend, so a change to one needs the same change in the
// other. For h = 14, g = 7 and 4 breaks the boxes end at 115 and the text at 122, which makes the
// height 129.
QSize LegendSize(const TLegendScale& scale, const QString& title)
{
    const TLegendMetrics m = LegendMetrics();
    const int h = m.H, g = m.G;
    const QFontMetrics fm(m.Font);
    const int count = std::clamp(scale.BreakCount, 0, MAX_BREAKS);
    int textWidth = std::max(fm.horizontalAdvance(title),
                             fm.horizontalAdvance(VariableUnits(scale.ObjectKind, scale.Variable)));
    const int decimals = LegendVariableDecimals(scale);
    for (int i = 0; i < count; ++i)
        textWidth = std::max(textWidth, fm.horizontalAdvance(BreakText(scale.Breaks[i], decimals)));
    const int boxesBottom = 2 * g + count * (g + h - 1) + g + h;
    const int textBottom = 2 * h + count * (h + g - 1) + h;
    return QSize(3 * g + textWidth + 2 * g, std::max(boxesBottom, textBottom) + g);
}

void PaintTimeCaption(const QRect& rect, QPainter& painter, TColor backColor, const QString& text)
{
    painter.save();
    painter.fillRect(rect, ToQColor(backColor));
    painter.setPen(backColor == clBlack ? Qt::white : Qt::black);
    painter.setFont(MapFont("Arial", 8, true));
    painter.drawText(rect, Qt::AlignCenter, text);
    painter.restore();
}

QString MapObjectCaption(int category, int index)
{
    return QStringLiteral(" %1 %2 ").arg(CategoryNames[category], ProjectNet.IdAt(category, index));
}

// Gives the value with its units, as meter labels show it. The text is empty when no variable is
// shown or the category is neither node nor link.
QString MapObjectValueText(int category, int index)
{
    if (IsNodeCategory(category)) {
        if (NodeViewVariable <= 0 || NodeViewVariable >= NODE_VARIABLES) return QString();
        return MapResults().NodeValueText(NodeViewVariable, ViewPeriod, category, index) + " " +
               VariableUnits(1, NodeViewVariable);
    }
    if (IsLinkCategory(category)) {
        if (LinkViewVariable <= 0 || LinkViewVariable >= LINK_VARIABLES) return QString();
        int unitsOf = LinkViewVariable;
        // For pumps and valves the unit headloss is the head loss itself.
        if (category != ocPipe && std::strcmp(LinkVarTable[unitsOf].Caption, "Unit Headloss") == 0)
            unitsOf = VariableNamed(LinkVarTable, "Length");
        return MapResults().LinkValueText(LinkViewVariable, ViewPeriod, category, index) + " " +
               VariableUnits(2, unitsOf);
    }
    return QString();
}

// ------------------------------------------------------------------------
// TMap.

// The state of one painting pass.
struct TMap::TPass {
    QPainter* P = nullptr;
    TRect Clip;            // objects are painted when their bounds meet it
    // The class SetObjectColor set last. -999 matches no class, so the next object sets its
    // colours again.
    int CachedClass = -999;
    int CharHeight = 0;
    int Ascent = 0;
    QFontMetrics* Metrics = nullptr;
    int Zoom = 100;
    QPen Pen;              // the object pen, given back after text
    TColor PenColor = 0;
    int PenWidth = 1;
    TColor ObjectColor = 0;  // brush colour of the current object
    TColor Fore = 0, Plain = 0, Back = 0;
    QRgb PenRgb = 0, BrushRgb = 0;
    // Pen and brush are handed to the painter only when it draws.
    bool PainterStale = true;
    std::vector<QPoint> Points;
    // The picture's pixels, for sprites and thin lines.
    uchar* Bits = nullptr;
    // Bytes from one row to the next, not pixels; row addresses must be built on the byte pointer
    // before the cast to QRgb.
    qsizetype Stride = 0;
    int Width = 0, Height = 0;
};

// A node symbol: the pixels it covers around its centre (cx, cy).
struct TMap::TSprite {
    QImage Picture;  // ARGB32, transparent where the symbol does not reach
    int CentreX = 0, CentreY = 0;
    // The covered pixels as runs of one colour, relative to the centre.
    struct TSpan {
        int Dy, Dx, Length;
        QRgb Color;
    };
    // DrawSprite copies only these runs and needs no test for transparent pixels.
    std::vector<TSpan> Spans;
};

namespace {

QPen MapPen(TColor color, int width)
{
    return QPen(ToQColor(color), std::max(width, 1), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A huge pixel coordinate is kept inside the integers (it lies far outside
// every viewport either way).
int PixelOf(long double v)
{
    constexpr long double limit = 1.0e9L;
    // Both comparisons are negated, so NaN is caught here and becomes the lower limit; casting it
    // to int would be undefined.
    if (!(v > -limit)) return -static_cast<int>(limit);
    if (!(v < limit)) return static_cast<int>(limit);
    // Halves go to the even neighbour in the usual rounding mode: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int>(std::nearbyint(static_cast<double>(v)));
}

}  // namespace

TMap::TMap()
{
    // Equal scales at each depth make CurrentZoomPercent answer 100 before the first FitExtent.
    ZoomScales.fill(1.0L);
    SetViewport(TRect{0, 0, 1, 1});
}

TMap::~TMap() = default;

// New bitmaps are made only when the size changes, and they start in the background colour. Scale
// and origin are left as they were, so a changed viewport shows the old scale until FitExtent is
// called.
void TMap::SetViewport(const TRect& rect)
{
    Viewport = rect;
    ViewportLeft = rect.Left;
    ViewportBottom = rect.Bottom;
    ViewportWidth = std::max(rect.Width(), 0);
    ViewportHeight = std::max(rect.Height(), 0);
    // At least one pixel each way, because a QImage without area would be null and could not be
    // painted on.
    const QSize size(std::max(ViewportWidth, 1), std::max(ViewportHeight, 1));
    if (MapBitmap.size() != size) {
        MapBitmap = QImage(size, QImage::Format_RGB32);
        BackdropBitmap = QImage(size, QImage::Format_RGB32);
        MapBitmap.fill(ToQColor(BackColor()));
        BackdropBitmap.fill(ToQColor(BackColor()));
    }
}

void TMap::FitExtent(const TMapExtent& extent)
{
    const TMapExtent e = FittableExtent(extent);
    Dimensions.MinX = e.MinX;
    Dimensions.MinY = e.MinY;
    Dimensions.MaxX = e.MaxX;
    Dimensions.MaxY = e.MaxY;
    const long double w = e.MaxX - e.MinX, h = e.MaxY - e.MinY;
    const long double vw = std::max(ViewportWidth, 1), vh = std::max(ViewportHeight, 1);
    // The smaller ratio lets the whole extent fit, and the spare room of the other direction is
    // split evenly below. An extent of 100 by 50 in 400 by 400 pixels gives scale 4; 100 units are
    // visible in height, so OriginY lies 25 below MinY.
    Scale = std::min(vw / w, vh / h);
    // Fitting ends all zooming: the new scale becomes the base to which percentages and anchored
    // labels refer.
    ZoomDepth = 0;
    ZoomScales[0] = Scale;
    OriginX = e.MinX - (vw / Scale - w) / 2.0L;
    OriginY = e.MinY - (vh / Scale - h) / 2.0L;
}

int TMap::WorldToPixelX(long double x) const
{
    return PixelOf((x - OriginX) * Scale + ViewportLeft);
}

// World Y grows upwards and pixel Y downwards, so the distance is taken from the viewport's
// bottom. The origin is the world point at the lower left corner.
int TMap::WorldToPixelY(long double y) const
{
    return PixelOf(ViewportBottom - (y - OriginY) * Scale);
}

long double TMap::PixelToWorldX(int px) const
{
    return (px - ViewportLeft) / Scale + OriginX;
}

long double TMap::PixelToWorldY(int py) const
{
    return (ViewportBottom - py) / Scale + OriginY;
}

QPoint TMap::NodePixel(const TNode& node) const
{
    if (!node.HasCoords()) return QPoint(MISSING_PIXEL, MISSING_PIXEL);
    return QPoint(WorldToPixelX(node.X), WorldToPixelY(node.Y));
}

QPoint TMap::NodePixel(int kind, int index) const
{
    return NodePixel(*ProjectNet.NodeAt(kind, index));
}

// Measuring a font is slow and this is asked for each node, so the height is kept until
// NotationFontPoints changes.
int TMap::CharHeight() const
{
    if (charHeightPoints_ != Options.NotationFontPoints) {
        charHeightPoints_ = Options.NotationFontPoints;
        charHeight_ = QFontMetrics(MapFont("Arial", Options.NotationFontPoints)).height();
    }
    return charHeight_;
}

// The radius plus one text height on each side, and one more at the right and bottom because those
// edges are exclusive. The length of the ID is not covered; NeighbourhoodBounds adds it.
TRect TMap::NodeBounds(const QPoint& p) const
{
    const int r = Options.NodeRadius + CharHeight();
    return {p.x() - r, p.y() - r, p.x() + r + 1, p.y() + r + 1};
}

// PaintLink repeats this arithmetic on points it already has, and PaintRect's margin allows for
// the 3v, so the three must change together.
TRect TMap::LinkBounds(const TLink& link) const
{
    if (!link.FromNode || !link.ToNode || !link.FromNode->HasCoords() || !link.ToNode->HasCoords())
        return {MISSING_PIXEL, MISSING_PIXEL, MISSING_PIXEL, MISSING_PIXEL};
    const QPoint p0 = NodePixel(*link.FromNode);
    TRect r{p0.x(), p0.y(), p0.x() + 1, p0.y() + 1};
    auto add = [&r](int x, int y) {
        r.Left = std::min(r.Left, x);
        r.Right = std::max(r.Right, x);
        r.Top = std::min(r.Top, y);
        r.Bottom = std::max(r.Bottom, y);
    };
    for (const TMapVertex* v = link.Vertices; v; v = v->Next) add(WorldToPixelX(v->X), WorldToPixelY(v->Y));
    const QPoint p1 = NodePixel(*link.ToNode);
    add(p1.x(), p1.y());
    const int v = std::max(4, Options.FlowArrowLength) + Options.LinkWidth;
    // Moved up and left by v, then grown by 2v on every side.
    return {r.Left - 3 * v, r.Top - 3 * v, r.Right + v, r.Bottom + v};
}

// A zoomed map keeps an anchored label at the pixel distance from its node that it has at full
// extent, because the offset is scaled by ZoomScales[0]: 10 units at a base scale of 2 stay 20
// pixels at any depth. Other labels stay at their world position.
QPoint TMap::LabelPosition(const TMapLabel& label) const
{
    const TNode* anchor = label.AnchorNode;
    if (ZoomDepth > 0 && anchor && anchor->HasCoords()) {
        const QPoint a = NodePixel(*anchor);
        return QPoint(a.x() + RoundInt((label.X - anchor->X) * ZoomScales[0]),
                      a.y() - RoundInt((label.Y - anchor->Y) * ZoomScales[0]));
    }
    return QPoint(WorldToPixelX(label.X), WorldToPixelY(label.Y));
}

TRect TMap::LabelBounds(const TMapLabel& label, const QString& text) const
{
    if (label.X == NO_VALUE || label.Y == NO_VALUE)
        return {MISSING_PIXEL, MISSING_PIXEL, MISSING_PIXEL, MISSING_PIXEL};
    const QPoint p = LabelPosition(label);
    const QFontMetrics fm(MapFont(label.FontFace, label.FontPoints, label.Bold, label.Italic));
    int w = fm.horizontalAdvance(text), h = fm.height();
    // A meter with a reading has two lines, with 7 pixels of padding in width and 4 in height;
    // PaintLabel draws its rounded box to these bounds.
    if (label.MeterKind != 0 && !label.MeterReading.isEmpty()) {
        w = std::max(w, fm.horizontalAdvance(label.MeterReading)) + 7;
        h = 2 * fm.height() + 4;
    }
    return {p.x(), p.y(), p.x() + w, p.y() + h};
}

TRect TMap::ObjectBounds(int kind, int index) const
{
    if (IsNodeCategory(kind)) return NodeBounds(NodePixel(kind, index));
    if (IsLinkCategory(kind)) return LinkBounds(*ProjectNet.LinkAt(kind, index));
    if (kind == ocLabel) return LabelBounds(*ProjectNet.LabelAt(index), ProjectNet.IdAt(ocLabel, index));
    return {};
}

// The index is built when first asked for and again when it no longer matches the network, so
// callers needn't prepare it.
TMapIndex& TMap::Index()
{
    if (!index_) index_ = std::make_unique<TMapIndex>();
    if (!index_->Matches(ProjectNet)) index_->Build(ProjectNet);
    return *index_;
}

void TMap::InvalidateIndex()
{
    if (index_) index_->Clear();
}

// An index that is missing or out of date is left alone, since Index() builds a fresh one at the
// next query. LinkMoved follows the same rule.
void TMap::NodeMoved(int kind, int index)
{
    if (index_ && index_->Matches(ProjectNet)) index_->NodeMoved(ProjectNet, kind, index);
}

void TMap::LinkMoved(int kind, int index)
{
    if (index_ && index_->Matches(ProjectNet)) index_->LinkMoved(ProjectNet, kind, index);
}

void TMap::ObjectsNear(const TRect& rect, std::vector<std::pair<int, int>>& objects)
{
    const long double x0 = PixelToWorldX(rect.Left), x1 = PixelToWorldX(rect.Right);
    // The bottom of the pixel rectangle is the lower world Y, hence the crossed order.
    const long double y0 = PixelToWorldY(rect.Bottom), y1 = PixelToWorldY(rect.Top);
    Index().Query(static_cast<double>(x0), static_cast<double>(y0), static_cast<double>(x1),
                  static_cast<double>(y1), objects);
}

void TMap::AttachedLinks(const TNode* node, std::vector<std::pair<int, int>>& links)
{
    Index().AttachedLinks(node, links);
}

// Returns the area to repaint after the node changes: its symbol, its ID, the labels anchored to
// it and the attached links. With deleting set it also removes those links from the network, after
// their bounds have been taken.
TRect TMap::NeighbourhoodBounds(int kind, int index, bool deleting)
{
    TNode* node = ProjectNet.NodeAt(kind, index);
    const QPoint p = NodePixel(*node);
    TRect r = NodeBounds(p);
    // The ID above the node (the higher place of the special symbols).
    const int h = CharHeight();
    const int s = Options.NodeRadius + (Options.ScaleNodesByValue ? std::max(node->ColorClass, 0) : 0);
    const int width = QFontMetrics(MapFont("Arial", Options.NotationFontPoints))
                          .horizontalAdvance(node->ID);
    r = r.United(TRect{p.x(), p.y() - (2 * s + h + 2), p.x() + width, p.y() + 2 * s + 2 + h});
    for (int i = 0, n = ProjectNet.Count(ocLabel); i < n; ++i) {
        const TMapLabel* label = ProjectNet.LabelAt(i);
        if (label->AnchorNode == node) r = r.United(LabelBounds(*label, ProjectNet.IdAt(ocLabel, i)));
    }
    std::vector<std::pair<int, int>> links;
    Index().AttachedLinks(node, links);
    for (const auto& [c, i] : links) r = r.United(LinkBounds(*ProjectNet.LinkAt(c, i)));
    if (deleting && !links.empty()) {
        // From the end of each list, so that the indexes stay valid.
        std::sort(links.begin(), links.end(), std::greater<>());
        for (const auto& [c, i] : links) {
            // The hook gets the ID before the deletion, while the index still names this link.
            if (LinkDeletedHook) LinkDeletedHook(c, ProjectNet.IdAt(c, i));
            ProjectNet.DeleteObjectAt(c, i);
        }
        // The network has lost objects and the later ones have moved up, so the entries of the
        // index no longer fit.
        InvalidateIndex();
    }
    return r;
}

void TMap::MidSegment(const TLink& link, QPoint& a, QPoint& b) const
{
    const int n = link.CountVertices();
    // n vertices make n + 1 segments, and segment n / 2 is taken. Without vertices that is the
    // whole link; with 3 it runs from the first vertex to the second. Both end nodes must exist.
    const int k = n / 2;
    auto point = [&](int j) {
        if (j == 0) return NodePixel(*link.FromNode);
        if (j == n + 1) return NodePixel(*link.ToNode);
        const TMapVertex* v = link.Vertices;
        for (int m = 1; m < j; ++m) v = v->Next;
        return QPoint(WorldToPixelX(v->X), WorldToPixelY(v->Y));
    };
    a = point(k);
    b = point(k + 1);
}

int TMap::CurrentZoomPercent() const
{
    if (!(ZoomScales[0] > 0)) return 100;
    const long double pct = ZoomScales[ZoomDepth] * 100.0L / ZoomScales[0];
    // Tested before rounding, because a deep zoom on a tiny base scale could exceed an int.
    return pct > 2.0e9L ? std::numeric_limits<int>::max() : RoundInt(pct);
}

int TMap::UpdateZoomPercent()
{
    if (CurrentZoomPercent() > MAX_ZOOM_PERCENT) {
        // Past the limit, the scale of this depth is set to 10000 times the fitted one, which is
        // 1000000 percent. The stored scale changes together with Scale, so zooming out and in
        // again stays consistent.
        ZoomScales[ZoomDepth] = ZoomScales[0] * 10000.0L;
        Scale = ZoomScales[ZoomDepth];
    }
    return CurrentZoomPercent();
}

bool TMap::CanZoomIn() const
{
    return ZoomDepth < MAX_ZOOM_DEPTH && CurrentZoomPercent() < MAX_ZOOM_PERCENT;
}

// Pushes a new scale on the list and makes the lower left corner of the box the origin. The box
// may be given with its corners in any order.
bool TMap::ZoomIn(const TRect& box)
{
    if (ZoomDepth >= MAX_ZOOM_DEPTH) return false;
    TRect b{std::min(box.Left, box.Right), std::min(box.Top, box.Bottom),
            std::max(box.Left, box.Right), std::max(box.Top, box.Bottom)};
    // A box without width or height counts as a click: half the viewport, centred on that point,
    // is shown at about twice the scale.
    if (b.Width() == 0 || b.Height() == 0) {
        const int bw = std::max(ViewportWidth / 2, 1), bh = std::max(ViewportHeight / 2, 1);
        b.Left = box.Left - bw / 2;
        b.Top = box.Top - bh / 2;
        b.Right = b.Left + bw;
        b.Bottom = b.Top + bh;
    }
    // The smaller ratio keeps the whole box visible: 100 by 50 pixels in a viewport of 400 by 400
    // is enlarged 4 times, not 8.
    const long double factor = std::min(static_cast<long double>(ViewportWidth) / b.Width(),
                                        static_cast<long double>(ViewportHeight) / b.Height());
    // Taken before Scale changes, since the box is given in pixels of the old view.
    const long double x = PixelToWorldX(b.Left), y = PixelToWorldY(b.Bottom);
    ++ZoomDepth;
    ZoomScales[ZoomDepth] = Scale * factor;
    Scale = ZoomScales[ZoomDepth];
    OriginX = x;
    OriginY = y;
    UpdateZoomPercent();
    return true;
}

bool TMap::ZoomOut(const QPoint& centre)
{
    if (ZoomDepth <= 0) return false;
    // Read with the old scale. Scale then returns to that of the previous depth, and the origin is
    // set half a viewport to the left and below, which puts the point in the middle.
    const long double x = PixelToWorldX(centre.x()), y = PixelToWorldY(centre.y());
    --ZoomDepth;
    Scale = ZoomScales[ZoomDepth];
    OriginX = x - (ViewportWidth / 2) / Scale;
    OriginY = y - (ViewportHeight / 2) / Scale;
    UpdateZoomPercent();
    return true;
}

// Shifts the picture by dx and dy pixels. The content moves right when the origin moves left; Y
// has the other sign because pixels count downwards.
void TMap::PanBy(int dx, int dy)
{
    OriginX -= dx / Scale;
    OriginY += dy / Scale;
}

TColor TMap::BackColor() const
{
    return BackgroundColors[std::clamp(Options.BackgroundIndex, 1, 5)];
}

TColor TMap::ForeColor() const
{
    return ForegroundColors[std::clamp(Options.BackgroundIndex, 1, 5)];
}

TColor TMap::PlainColor() const
{
    return PlainObjectColors[std::clamp(Options.BackgroundIndex, 1, 5)];
}

void TMap::FillBackground()
{
    MapBitmap.fill(ToQColor(BackColor()));
}

// ------------------------------------------------------------------------
// Backdrop.

namespace {

// Pictures above this many megabytes of decoded pixels are refused.
constexpr int BACKDROP_LIMIT_MB = 1024;

// Whether the file's last few kilobytes hold the JPEG end-of-image marker
// (some writers add bytes after it).
bool EndsWithJpegEnd(const QString& name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const qint64 tail = std::min<qint64>(file.size(), 4096);
    if (!file.seek(file.size() - tail)) return false;
    return file.read(tail).contains(QByteArray("\xFF\xD9", 2));
}

}  // namespace

bool TMap::LoadBackdropImage()
{
    // Dropped first, so a file that cannot be read leaves no picture instead of the former one.
    backdropPicture_ = QImage();
    const QString name = MapBackdrop.ImageFile;
    const QFileInfo info(name);
    if (name.isEmpty() || !info.exists() || !info.isFile() || !info.isReadable()) return false;
    QImageReader reader(name);
    reader.setAllocationLimit(BACKDROP_LIMIT_MB);
    const QSize size = reader.size();
    // Judged by the size in the file's header, before any pixel is decoded, at 4 bytes per pixel.
    // The product is taken in double because it could exceed an int.
    if (size.isValid() &&
        static_cast<double>(size.width()) * size.height() * 4.0 > BACKDROP_LIMIT_MB * 1048576.0)
        return false;
    // A JPEG decoder fills a cut-off file with grey and calls it a
    // success; such a file lacks its end marker.
    if (reader.format() == "jpeg" && !EndsWithJpegEnd(name)) return false;
    QImage picture;
    if (!reader.read(&picture) || picture.isNull()) return false;
    const QImage::Format format =
        picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    // RenderBackdrop reads the rows as 32-bit pixels, so only these two formats may be kept.
    if (picture.format() != format) picture.convertTo(format);
    if (picture.isNull() || picture.format() != format) return false;
    backdropPicture_ = std::move(picture);
    return true;
}

// Gives left, top, right and bottom in pixels. A picture wider than it is high takes the extent's
// width, any other its height: aspect 2 on an extent of 100 by 80 becomes 100 by 50 units, hung
// from the shifted upper left corner. The values stay long double, since a deep zoom can push them
// beyond an int.
std::array<long double, 4> TMap::BackdropPlacement(double aspect) const
{
    const long double x0 = Dimensions.MinX + MapBackdrop.ShiftX;
    const long double y0 = Dimensions.MaxY - MapBackdrop.ShiftY;
    long double w, h;
    if (aspect > 1.0) {
        w = Dimensions.MaxX - Dimensions.MinX;
        h = w / aspect;
    } else {
        h = Dimensions.MaxY - Dimensions.MinY;
        w = aspect * h;
    }
    auto px = [&](long double x) { return std::nearbyint((x - OriginX) * Scale + ViewportLeft); };
    auto py = [&](long double y) { return std::nearbyint(ViewportBottom - (y - OriginY) * Scale); };
    return {px(x0), py(y0), px(x0 + w), py(y0 - h)};
}

// False only when there is no picture to show; one that lies outside the view still gives true and
// leaves plain background. It must run again after a zoom or pan, because PaintAll just copies its
// bitmap.
bool TMap::RenderBackdrop()
{
    BackdropBitmap.fill(ToQColor(BackColor()));
    if (backdropPicture_.isNull() && !LoadBackdropImage()) return false;
    const QImage& picture = backdropPicture_;
    const int pw = picture.width(), ph = picture.height();
    const auto [left, top, right, bottom] = BackdropPlacement(static_cast<double>(pw) / ph);
    if (!(right > left) || !(bottom > top)) return true;

    // Only the visible part: each bitmap pixel whose centre lies inside the
    // placement takes the picture pixel under that centre.
    const int w = BackdropBitmap.width(), h = BackdropBitmap.height();
    // The first pixel whose centre is at or past the edge: 10.2 gives 10 and 10.6 gives 11.
    // Clamping comes before the cast so that a far edge cannot overflow the int.
    auto first = [](long double edge, int limit) {
        return static_cast<int>(std::clamp(std::ceil(edge - 0.5L), 0.0L, static_cast<long double>(limit)));
    };
    const int x0 = first(left, w), x1 = first(right, w);
    const int y0 = first(top, h), y1 = first(bottom, h);
    if (x0 >= x1 || y0 >= y1) return true;
    // Source columns and rows are worked out once, so the inner loop does no floating-point work.
    std::vector<int> column(x1 - x0), row(y1 - y0);
    const long double kx = pw / (right - left), ky = ph / (bottom - top);
    // A picture 100 pixels wide shown over 200 has kx = 0.5, so pixel 51 from the left edge takes
    // column floor(51.5 * 0.5) = 25. The clamp guards against rounding at the last pixel.
    for (int x = x0; x < x1; ++x)
        column[x - x0] = std::clamp(static_cast<int>(std::floor((x + 0.5L - left) * kx)), 0, pw - 1);
    for (int y = y0; y < y1; ++y)
        row[y - y0] = std::clamp(static_cast<int>(std::floor((y + 0.5L - top) * ky)), 0, ph - 1);
    const bool alpha = picture.format() == QImage::Format_ARGB32_Premultiplied;
    for (int y = y0; y < y1; ++y) {
        const QRgb* src = reinterpret_cast<const QRgb*>(picture.constScanLine(row[y - y0]));
        QRgb* dst = reinterpret_cast<QRgb*>(BackdropBitmap.scanLine(y));
        if (!alpha) {
            for (int x = x0; x < x1; ++x) dst[x] = src[column[x - x0]];
            continue;
        }
        for (int x = x0; x < x1; ++x) {
            const QRgb s = src[column[x - x0]];
            const int a = qAlpha(s);
            if (a == 255) {
                dst[x] = s;
            } else if (a > 0) {
                const QRgb d = dst[x];
                const int k = 255 - a;
                // The source is premultiplied, so only the background is weighted. With alpha 128,
                // k is 127 and a background of 200 adds 99.
                dst[x] = qRgb(qRed(s) + qRed(d) * k / 255, qGreen(s) + qGreen(d) * k / 255,
                              qBlue(s) + qBlue(d) * k / 255);
            }
        }
    }
    return true;
}

// ------------------------------------------------------------------------
// Painting.

void TMap::BeginPass(QPainter& painter, const TRect& clip)
{
    // The pass lives until EndPass. The methods that paint objects read it through pass_ without a
    // test, so they may run only between the two calls.
    pass_ = std::make_unique<TPass>();
    TPass& ps = *pass_;
    ps.P = &painter;
    // The pixels are taken after the painter began, so that the picture is
    // not shared any more. On any other surface (a vector picture, a
    // printer) everything is drawn through the painter.
    if (painter.device() == &MapBitmap) {
        ps.Bits = MapBitmap.bits();
        ps.Stride = MapBitmap.bytesPerLine();
    }
    ps.Width = MapBitmap.width();
    ps.Height = MapBitmap.height();
    ps.Clip = clip;
    ps.Zoom = CurrentZoomPercent();
    ps.Fore = ForeColor();
    ps.Plain = PlainColor();
    ps.Back = BackColor();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setFont(MapFont("Arial", Options.NotationFontPoints));
    ps.CharHeight = CharHeight();
    ps.Ascent = painter.fontMetrics().ascent();
    painter.setBackground(ToQColor(ps.Back));
    ps.BrushRgb = ToQColor(ps.Fore).rgb();
    SetPen(ps.Fore, 1);
    // Done at once so that ps.Pen is valid before any drawing method gives it back to the painter.
    SyncPainter();
    ps.CachedClass = -999;
    if (Options.FlowArrowKind != 0 && ResultsAvailable) LoadFlowDirections();
}

void TMap::EndPass()
{
    pass_.reset();
}

void TMap::LoadFlowDirections()
{
    // The directions are kept for one period and one generation of results. The keys are stored
    // before the loading, so a failed load is not tried again until one of them changes.
    if (flowPeriod_ == ViewPeriod && flowGeneration_ == MapResultsGeneration()) return;
    flowPeriod_ = ViewPeriod;
    flowGeneration_ = MapResultsGeneration();
    haveFlowDirections_ = MapResults().FlowDirections(ViewPeriod, flowDirections_);
}

// Records the pen in the pass only. Code that draws through the painter afterwards has to call
// SyncPainter first; writing pixels directly uses PenRgb and doesn't need it.
void TMap::SetPen(TColor color, int width)
{
    TPass& ps = *pass_;
    ps.PenColor = color;
    ps.PenWidth = width;
    ps.PenRgb = ToQColor(color).rgb();
    ps.PainterStale = true;
}

void TMap::SyncPainter()
{
    TPass& ps = *pass_;
    if (!ps.PainterStale) return;
    ps.PainterStale = false;
    ps.Pen = MapPen(ps.PenColor, ps.PenWidth);
    ps.P->setPen(ps.Pen);
    ps.P->setBrush(QColor::fromRgb(ps.BrushRgb));
}

// Does nothing for the same class again, which saves work in long runs of like objects. The cache
// does not know nodes from links, so it must be reset when painting goes from one to the other.
void TMap::SetObjectColor(int colorClass, bool node)
{
    TPass& ps = *pass_;
    if (colorClass == ps.CachedClass) return;
    ps.CachedClass = colorClass;
    const auto& colors = node ? NodeClassColors : LinkClassColors;
    TColor color = ps.Plain;
    if (colorClass >= 0) color = QueryActive ? QueryHighlightColor : colors[std::min(colorClass, CLASS_COLORS - 1)];
    ps.ObjectColor = color;
    ps.BrushRgb = ToQColor(color).rgb();
    // With outlined nodes the pen is the foreground colour while the brush keeps the class colour.
    // The pen's width is left alone.
    SetPen(node && Options.OutlineNodes ? ps.Fore : color, ps.PenWidth);
}

// y is the top of the text; Qt wants the baseline, which lies one ascent lower. Needs the notation
// font that BeginPass set.
void TMap::DrawText(int x, int y, const QString& text, TColor color)
{
    TPass& ps = *pass_;
    SyncPainter();
    ps.P->setPen(ToQColor(color));
    ps.P->drawText(x, y + ps.Ascent, text);
    ps.P->setPen(ps.Pen);
}

namespace {

// Whether a pipe's status text is "CV" (blanks around it and letter case
// aside), without making a new string.
bool IsCheckValveStatus(const QString& status)
{
    int first = 0, last = status.size() - 1;
    while (first <= last && status[first].isSpace()) ++first;
    while (last >= first && status[last].isSpace()) --last;
    // Exactly two characters must be left: " cv " matches, "CVX" does not. Empty text makes last -
    // first negative and ends the test before any character is read.
    return last - first == 1 && status[first].toUpper() == QLatin1Char('C') &&
           status[last].toUpper() == QLatin1Char('V');
}

// Filled and outlined shapes of exclusive rectangles; a one-pixel shape is
// a point (Qt draws nothing for an outlined rectangle of size zero).
void Ellipse(QPainter& p, const TRect& r)
{
    if (r.Width() <= 1 && r.Height() <= 1)
        p.drawPoint(r.Left, r.Top);
    else
        p.drawEllipse(ShapeRect(r));
}

void Rectangle(QPainter& p, const TRect& r)
{
    if (r.Width() <= 1 && r.Height() <= 1)
        p.drawPoint(r.Left, r.Top);
    else
        p.drawRect(ShapeRect(r));
}

void RoundRect(QPainter& p, const TRect& r, int corner)
{
    p.drawRoundedRect(ShapeRect(r), corner / 2.0, corner / 2.0, Qt::AbsoluteSize);
}

}  // namespace

namespace {

// Node symbol shapes.
enum TNodeShape { nsCircle, nsDiamond, nsSquare, nsReservoir, nsTank };

// Draws a node symbol of half-size s centred at (x, y) with the painter's
// pen and brush.
void DrawNodeShape(QPainter& p, int shape, int x, int y, int s)
{
    switch (shape) {
    case nsCircle:
        Ellipse(p, TRect{x - s, y - s, x + s + 1, y + s + 1});
        break;
    case nsDiamond: {
        const QPoint diamond[4] = {{x, y - s - 1}, {x - s - 1, y}, {x, y + s + 1}, {x + s + 1, y}};
        p.drawPolygon(diamond, 4);
        break;
    }
    case nsReservoir: {
        const int e = 2 * s;
        const QPoint outline[4] = {{x - e, y - e}, {x - e, y + s + 1}, {x + e + 1, y + s + 1},
                                   {x + e + 1, y - e - 1}};
        p.drawPolyline(outline, 4);
        Rectangle(p, TRect{x - e, y - s, x + e + 2, y + s + 2});
        break;
    }
    case nsTank: {
        // With s = 4, d is 9: a rounded box from 9 pixels above the centre down to it, over a stem
        // 9 pixels wide that reaches 9 below.
        const int d = 2 * s + 1;
        Rectangle(p, TRect{x - s, y, x + s + 1, y + 2 * s + 2});
        RoundRect(p, TRect{x - d, y - d, x + d + 1, y + 1}, 3);
        break;
    }
    default:
        Rectangle(p, TRect{x - s, y - s, x + s + 1, y + s + 1});
        break;
    }
}

}  // namespace

// Draws each combination of shape, size and colours once through QPainter and then reuses its
// pixels, as a map shows many nodes but few different symbols. The reference holds only until the
// next call, which may empty the cache.
const TMap::TSprite& TMap::NodeSprite(int shape, int s, QRgb fill, QRgb pen)
{
    // 4 bits of shape, 12 of size and twice 24 of colour fill the 64-bit key. Alpha is left out,
    // so two colours that differ only there share a sprite.
    const unsigned long long key = (static_cast<unsigned long long>(shape) << 60) ^
                                   (static_cast<unsigned long long>(s & 0xFFF) << 48) ^
                                   (static_cast<unsigned long long>(fill & 0xFFFFFF) << 24) ^
                                   (pen & 0xFFFFFF);
    for (const auto& [k, sprite] : sprites_)
        if (k == key) return *sprite;
    if (sprites_.size() > 64) sprites_.clear();
    auto sprite = std::make_unique<TSprite>();
    // The largest symbols, reservoir and tank, reach 2s + 1 from the centre; a taller shape would
    // need a larger margin here or be cut off.
    const int half = 2 * s + 4;
    sprite->CentreX = sprite->CentreY = half;
    sprite->Picture = QImage(2 * half + 1, 2 * half + 1, QImage::Format_ARGB32);
    sprite->Picture.fill(Qt::transparent);
    {
        // The painter has its own block so that it is finished before the pixels are read.
        QPainter q(&sprite->Picture);
        q.setRenderHint(QPainter::Antialiasing, false);
        q.setPen(QPen(QColor::fromRgb(pen), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        q.setBrush(QColor::fromRgb(fill));
        DrawNodeShape(q, shape, half, half, s);
    }
    const int size = sprite->Picture.width();
    for (int y = 0; y < size; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(sprite->Picture.constScanLine(y));
        for (int x = 0; x < size;) {
            if (qAlpha(row[x]) == 0) {
                ++x;
                continue;
            }
            int end = x + 1;
            while (end < size && row[end] == row[x]) ++end;
            // Alpha is set to full because the run is copied into an RGB32 bitmap as it stands.
            sprite->Spans.push_back({y - half, x - half, end - x, row[x] | 0xFF000000u});
            x = end;
        }
    }
    sprites_.emplace_back(key, std::move(sprite));
    return *sprites_.back().second;
}

// Writes the runs directly into the bitmap, so ps.Bits must be set. The clip is the only test of
// the bounds and has to lie within the bitmap.
void TMap::DrawSprite(const TSprite& sprite, int x, int y)
{
    const TPass& ps = *pass_;
    const TRect& clip = ps.Clip;
    for (const TSprite::TSpan& span : sprite.Spans) {
        const int py = y + span.Dy;
        if (py < clip.Top || py >= clip.Bottom) continue;
        const int x0 = x + span.Dx;
        const int from = std::max(x0, clip.Left), to = std::min(x0 + span.Length, clip.Right);
        if (from >= to) continue;
        QRgb* dst = reinterpret_cast<QRgb*>(ps.Bits + py * ps.Stride);
        std::fill(dst + from, dst + to, span.Color);
    }
}

void TMap::DrawThinLine(QPoint a, QPoint b, QRgb color)
{
    const TPass& ps = *pass_;
    if (!ps.Bits) {
        // Through the painter; its own pen serves when it is the same, so
        // that a vector picture is not cut into a group per line.
        if (color == ps.PenRgb && ps.PenWidth <= 1) {
            SyncPainter();
            ps.P->drawLine(a, b);
            return;
        }
        ps.P->setPen(QPen(QColor::fromRgb(color), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        ps.P->drawLine(a, b);
        ps.P->setPen(ps.Pen);
        return;
    }
    // Clipped to the picture first (the same whatever part is repainted),
    // then drawn pixel by pixel inside the clip, both ends included.
    const auto inside = [&ps](QPoint q) {
        return q.x() >= -1 && q.y() >= -1 && q.x() <= ps.Width && q.y() <= ps.Height;
    };
    // A point can lie up to a thousand million pixels away, and PlotLine takes one step per pixel,
    // so far ends are cut off first. Ends inside or one pixel outside need no clipping.
    if (!inside(a) || !inside(b)) {
        if (!ClipToPicture(a, b, ps.Width, ps.Height)) return;
    }
    PlotLine(a, b, color);
}

// Narrows the part t0..t1 of the line that lies inside, first in X and then in Y, and returns
// false when nothing is left. From (-100, 50) to (100, 50) in a picture 200 by 100, t0 becomes 99
// / 200 and the start moves to (-1, 50). The frame is one pixel larger than the picture.
bool TMap::ClipToPicture(QPoint& a, QPoint& b, int width, int height)
{
    double x0 = a.x(), y0 = a.y(), x1 = b.x(), y1 = b.y();
    const double lo[2] = {-1.0, -1.0}, hi[2] = {double(width), double(height)};
    double t0 = 0.0, t1 = 1.0;
    const double delta[2] = {x1 - x0, y1 - y0}, start[2] = {x0, y0};
    for (int axis = 0; axis < 2; ++axis) {
        // A line parallel to this pair of edges is either between them or not; dividing by its
        // zero delta must be avoided.
        if (delta[axis] == 0.0) {
            if (start[axis] < lo[axis] || start[axis] > hi[axis]) return false;
            continue;
        }
        double ta = (lo[axis] - start[axis]) / delta[axis], tb = (hi[axis] - start[axis]) / delta[axis];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) return false;
    }
    a = QPoint(RoundInt(x0 + t0 * delta[0]), RoundInt(y0 + t0 * delta[1]));
    b = QPoint(RoundInt(x0 + t1 * delta[0]), RoundInt(y0 + t1 * delta[1]));
    return true;
}

// Bresenham's method with a single error term: dy is kept negative, so the same two tests serve
// all eight directions. Each pixel is tested against the clip instead of shortening the line, so a
// partial repaint hits the same pixels as a full one.
void TMap::PlotLine(QPoint a, QPoint b, QRgb color)
{
    const TPass& ps = *pass_;
    int ax = a.x(), ay = a.y();
    const int bx = b.x(), by = b.y();
    const TRect& clip = ps.Clip;
    const QRgb c = color | 0xFF000000u;
    const int dx = std::abs(bx - ax), dy = -std::abs(by - ay);
    const int sx = ax < bx ? 1 : -1, sy = ay < by ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        if (clip.Contains(ax, ay)) reinterpret_cast<QRgb*>(ps.Bits + ay * ps.Stride)[ax] = c;
        if (ax == bx && ay == by) break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            ax += sx;
        }
        if (e2 <= dx) {
            err += dx;
            ay += sy;
        }
    }
}

// Paints the symbol, then the cross of a source, then the texts, so that the later parts lie on
// top. A node whose bounds miss the clip is left out entirely, its texts included.
void TMap::PaintNode(int kind, int index)
{
    TPass& ps = *pass_;
    const TNode* node = ProjectNet.NodeAt(kind, index);
    if (!node->HasCoords()) return;
    const QPoint pt = NodePixel(*node);
    if (!NodeBounds(pt).Intersects(ps.Clip)) return;
    const int cls = NodeViewVariable == 0 ? -1 : node->ColorClass;
    // During a query, junctions that do not meet it disappear, while tanks and reservoirs stay in
    // the plain colour.
    if (kind == ocJunction && QueryActive && cls == -1) return;
    SetObjectColor(cls, true);
    QPainter& p = *ps.P;
    // Class -1 takes one pixel off a scaled radius: 4 becomes 3. A radius of 0 would turn negative
    // without the lower limit.
    const int s = std::max(Options.NodeRadius + (Options.ScaleNodesByValue ? cls : 0), 0);
    const int x = pt.x(), y = pt.y();
    const bool symbols = ps.Zoom >= Options.SymbolMinZoom;
    bool special = false;
    int shape = nsSquare;
    if (kind == ocJunction) {
        float emitter = 0.0f;
        const bool diamond = Options.ShowEmitters && symbols &&
                             ReadNumber(node->PropValues[slot::JuncEmitter], emitter) && emitter > 0.0f;
        shape = diamond ? nsDiamond : nsCircle;
    } else if (Options.ShowTanks && symbols) {
        special = true;
        shape = kind == ocReservoir ? nsReservoir : nsTank;
    }
    if (ps.Bits) {
        DrawSprite(NodeSprite(shape, s, ps.BrushRgb, ps.PenRgb), x, y);
    } else {
        SyncPainter();
        // Symbols are outlined one pixel wide; PaintObject can arrive here with another pen width,
        // which is then replaced only for this shape.
        if (ps.PenWidth == 1) {
            DrawNodeShape(p, shape, x, y, s);
        } else {
            p.setPen(QPen(QColor::fromRgb(ps.PenRgb), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            DrawNodeShape(p, shape, x, y, s);
            p.setPen(ps.Pen);
        }
    }

    // A source shows as a cross, 3 pixels thick, over the symbol. Text that is no number leaves
    // the value at 0 or fails the test, so no cross appears.
    float source = 0.0f;
    if (Options.ShowSources && ReadNumber(node->PropValues[SourceQualSlot(kind)], source) &&
        source > 0.0f) {
        SyncPainter();
        p.setPen(MapPen(ps.Fore, 3));
        p.drawLine(x, y - 4, x, y + 4);
        p.drawLine(x - 4, y, x + 4, y);
        p.setPen(ps.Pen);
    }

    if (ps.Zoom >= Options.NotationMinZoom) {
        const int h = ps.CharHeight;
        if (Options.ShowNodeIDs) {
            // The tank and reservoir symbols reach about 2s above the centre instead of s, so
            // their ID has to stand higher.
            const int top = special ? y - (2 * s + h + 2) : y - (s + h + 1);
            DrawText(x, top, node->ID, ps.Plain);
        }
        if (Options.ShowNodeValues && NodeViewVariable != 0) {
            const QString value = MapResults().NodeValueText(NodeViewVariable, ViewPeriod, kind, index);
            // Of the special symbols only the tank reaches 2s below the centre; the reservoir's
            // box ends near s.
            const int top = special && kind == ocTank ? y + 2 * s + 2 : y + s + 2;
            if (!value.isEmpty()) DrawText(x, top, value, ps.ObjectColor);
        }
    }
}

// c and d are the cosine and sine of the direction in pixels, f the length and e the half width as
// a part of it. Tip (0, 0), direction (1, 0), f = 10 and e = 0.5 give a = (-10, -5) and b = (-10,
// 5). Kind 1 draws an open head and 2 a triangle; for others a point 0.67 f ahead makes the given
// tip the notch of a dart.
void TMap::DrawArrowhead(QPoint tip, double c, double d, int f, double e, int kind)
{
    SyncPainter();
    QPainter& p = *pass_->P;
    const QPoint a(tip.x() + RoundInt((e * d - c) * f), tip.y() - RoundInt((e * c + d) * f));
    const QPoint b(tip.x() + RoundInt((-c - e * d) * f), tip.y() - RoundInt((d - e * c) * f));
    if (kind == 1) {
        const QPoint line[3] = {a, tip, b};
        p.drawPolyline(line, 3);
        return;
    }
    p.setPen(MapPen(pass_->PenColor, 1));
    if (kind == 2) {
        const QPoint head[3] = {tip, a, b};
        p.drawPolygon(head, 3);
    } else {
        const QPoint ahead(tip.x() + RoundInt(0.67 * c * f), tip.y() + RoundInt(0.67 * d * f));
        const QPoint head[4] = {tip, a, ahead, b};
        p.drawPolygon(head, 4);
    }
    p.setPen(pass_->Pen);
}

// Draws the line first and then, on its middle segment, at most one kind of symbol or arrow and
// the texts. The points are gathered before the clip test because the bounds come from them.
void TMap::PaintLink(int kind, int index)
{
    TPass& ps = *pass_;
    const TLink* link = ProjectNet.LinkAt(kind, index);
    if (!link->FromNode || !link->ToNode || !link->FromNode->HasCoords() || !link->ToNode->HasCoords())
        return;
    std::vector<QPoint>& pts = ps.Points;
    pts.clear();
    pts.push_back(NodePixel(*link->FromNode));
    for (const TMapVertex* v = link->Vertices; v; v = v->Next)
        pts.push_back(QPoint(WorldToPixelX(v->X), WorldToPixelY(v->Y)));
    pts.push_back(NodePixel(*link->ToNode));
    const int count = static_cast<int>(pts.size());
    // The bounds as LinkBounds gives them, from the points at hand.
    {
        TRect r{pts[0].x(), pts[0].y(), pts[0].x() + 1, pts[0].y() + 1};
        for (int j = 1; j < count; ++j) {
            r.Left = std::min(r.Left, pts[j].x());
            r.Right = std::max(r.Right, pts[j].x());
            r.Top = std::min(r.Top, pts[j].y());
            r.Bottom = std::max(r.Bottom, pts[j].y());
        }
        const int v = std::max(4, Options.FlowArrowLength) + Options.LinkWidth;
        if (!TRect{r.Left - 3 * v, r.Top - 3 * v, r.Right + v, r.Bottom + v}.Intersects(ps.Clip)) return;
    }
    const int cls = LinkViewVariable == 0 ? -1 : link->ColorClass;
    SetObjectColor(cls, false);
    QPainter& p = *ps.P;
    // A link without a class is one pixel thinner when links are scaled by value. Further down w
    // also serves as the distance of the texts from the line.
    int w = Options.LinkWidth + (Options.ScaleLinksByValue ? cls : 0);
    // The width stays in the pass from one link to the next, so the pen is touched only when it
    // changes.
    if (w != ps.PenWidth) SetPen(ps.PenColor, w);

    // Thin segments are written straight into the bitmap where possible; wider ones need Qt's
    // joins and caps.
    if (w <= 1) {
        for (int j = 1; j < count; ++j) DrawThinLine(pts[j - 1], pts[j], ps.PenRgb);
    } else {
        SyncPainter();
        p.drawPolyline(pts.data(), count);
    }

    const bool symbols = ps.Zoom >= Options.SymbolMinZoom;
    const bool checkValve = kind == ocPipe && Options.ShowValves && symbols && IsCheckValveStatus(link->PropValues[slot::PipeStatus]);
    const bool arrows = Options.FlowArrowKind != 0 && ResultsAvailable;
    const bool notation = ps.Zoom >= Options.NotationMinZoom &&
                          (Options.ShowLinkIDs || (Options.ShowLinkValues && LinkViewVariable != 0));
    const bool symbol = checkValve || (kind == ocPump && Options.ShowPumps && symbols) ||
                        (kind == ocValve && Options.ShowValves && symbols);
    if (!symbol && !arrows && !notation) return;

    SyncPainter();
    // The same middle segment that MidSegment picks, found here in the points already converted.
    const int n = count - 2, k = n / 2;
    QPoint a = pts[k], b = pts[k + 1];
    const QPoint m((a.x() + b.x()) / 2, (a.y() + b.y()) / 2);
    double theta = std::atan2(double(b.y() - a.y()), double(b.x() - a.x()));
    double c = std::cos(theta), d = std::sin(theta);
    const int size = w + 4;
    if (checkValve) {
        // A triangle with its tip at the middle, and below it a bar across the tip, at right
        // angles to the link.
        DrawArrowhead(m, c, d, size, 1.0, 2);
        p.setPen(MapPen(ps.PenColor, std::max(w, 2)));
        p.drawLine(m.x() + RoundInt(size * d), m.y() - RoundInt(size * c), m.x() - RoundInt(size * d),
                   m.y() + RoundInt(size * c));
        p.setPen(ps.Pen);
        // Added after the symbol is drawn, to keep the texts clear of it; the line itself is
        // already painted.
        w += 4;
    } else if (kind == ocPump && Options.ShowPumps && symbols) {
        const int f = 2 * size;
        // The sign keeps the side part of the pump on the upper side of the line, whichever way
        // the link was drawn.
        const int sigma = b.x() >= a.x() ? 1 : -1;
        const QPoint body[4] = {
            m, {m.x() + RoundInt(f * c), m.y() + RoundInt(f * d)},
            {m.x() + RoundInt(f * (c + sigma * d / 2)), m.y() + RoundInt(f * (d - sigma * c / 2))},
            {m.x() + RoundInt(sigma * f * d / 2), m.y() - RoundInt(sigma * f * c / 2)}};
        p.setPen(MapPen(Options.OutlineNodes ? ps.Fore : ps.PenColor, 1));
        p.drawPolygon(body, 4);
        Ellipse(p, TRect{m.x() - size, m.y() - size, m.x() + size, m.y() + size});
        p.setPen(ps.Pen);
        w += 4;
    } else if (kind == ocValve && Options.ShowValves && symbols) {
        // Two triangles in opposite directions share their tip at the middle and form the valve's
        // bow tie.
        DrawArrowhead(m, c, d, size, 1.0, 2);
        DrawArrowhead(m, -c, -d, size, 1.0, 2);
        w += 4;
    } else if (Options.FlowArrowKind != 0 && ResultsAvailable) {
        if (ps.Zoom >= Options.ArrowMinZoom) {
            // A link without a result slot keeps 1, an arrow from its start node to its end node.
            // One with a slot but no direction for it gets 0 and no arrow.
            int direction = 1;
            if (link->ResultSlot >= 0)
                direction = haveFlowDirections_ && link->ResultSlot < static_cast<int>(flowDirections_.size())
                                ? flowDirections_[link->ResultSlot]
                                : 0;
            if (direction != 0) {
                QPoint from = a, to = b;
                if (direction == 2) std::swap(from, to);
                const double t = std::atan2(double(to.y() - from.y()), double(to.x() - from.x()));
                DrawArrowhead(m, std::cos(t), std::sin(t), Options.FlowArrowLength, 0.5,
                              Options.FlowArrowKind);
            }
        }
        w += Options.FlowArrowLength / 2;
    }

    if (ps.Zoom >= Options.NotationMinZoom) {
        const int h = ps.CharHeight;
        // When the ends differ in height by less than the text distance, the ID is centred above
        // the line and the value below. Otherwise the ID goes to the left and the value to the
        // right of the middle, one above it and the other below.
        const bool flat = std::abs(b.y() - a.y()) < w;
        const bool rising = a.y() < b.y() && a.x() < b.x();
        if (Options.ShowLinkIDs) {
            const QString& id = ProjectNet.IdAt(kind, index);
            const int t = p.fontMetrics().horizontalAdvance(id);
            if (flat)
                DrawText(m.x() - t / 2, m.y() - w - h, id, ps.Plain);
            else
                DrawText(m.x() - (t + w), rising ? m.y() + w : m.y() - w - h, id, ps.Plain);
        }
        if (Options.ShowLinkValues && LinkViewVariable != 0) {
            const QString value = MapResults().LinkValueText(LinkViewVariable, ViewPeriod, kind, index);
            if (!value.isEmpty()) {
                const int t = p.fontMetrics().horizontalAdvance(value);
                if (flat)
                    DrawText(m.x() - t / 2, m.y() + w, value, ps.PenColor);
                else
                    DrawText(m.x() + w, rising ? m.y() - w - h : m.y() + w, value, ps.PenColor);
            }
        }
    }
}

void TMap::PaintLabel(int index)
{
    TPass& ps = *pass_;
    TMapLabel* label = ProjectNet.LabelAt(index);
    if (label->X == NO_VALUE || label->Y == NO_VALUE) return;
    // A low zoom hides plain labels but not meters.
    if (ps.Zoom < Options.LabelMinZoom && label->MeterKind == 0) return;
    bool meter = false;
    if (label->MeterKind == 1 || label->MeterKind == 2) {
        int c = -1, i = -1;
        const bool found = label->MeterKind == 1 ? ProjectNet.LookupNode(label->MeterTarget, c, i)
                                                 : ProjectNet.LookupLink(label->MeterTarget, c, i);
        if (found) {
            // The reading is stored before LabelBounds is asked, since the size of the box depends
            // on it. It stays in the label, and the DXF export writes it from there.
            label->MeterReading = MapObjectValueText(c, i);
            meter = true;
        } else {
            // When the object is gone the old reading must go too; the label is then drawn as
            // plain text.
            label->MeterReading.clear();
        }
    }
    const QString& text = ProjectNet.IdAt(ocLabel, index);
    const TRect bounds = LabelBounds(*label, text);
    if (!bounds.Intersects(ps.Clip)) return;
    QPainter& p = *ps.P;
    // Font, pen, brush and background change below. Restoring them keeps the painter in step with
    // what the pass has recorded.
    p.save();
    const QFont font = MapFont(label->FontFace, label->FontPoints, label->Bold, label->Italic);
    p.setFont(font);
    const QFontMetrics fm(font);
    if (meter) {
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(ToQColor(clInfoBk));
        RoundRect(p, bounds, 15);
        p.setBackgroundMode(Qt::TransparentMode);
        TextAt(p, bounds.Left + (bounds.Width() - fm.horizontalAdvance(text)) / 2, bounds.Top + 2, text);
        if (!label->MeterReading.isEmpty())
            TextAt(p, bounds.Left + (bounds.Width() - fm.horizontalAdvance(label->MeterReading)) / 2,
                   bounds.Top + 2 + fm.height(), label->MeterReading);
    } else {
        p.setPen(ToQColor(ps.Fore));
        p.setBackgroundMode(Options.TransparentLabels ? Qt::TransparentMode : Qt::OpaqueMode);
        p.setBackground(ToQColor(ps.Back));
        TextAt(p, bounds.Left, bounds.Top, text);
    }
    p.restore();
}

// Copies the prepared backdrop or fills the background, then paints the network over it. The copy
// in one block needs both bitmaps to have the same size and format; the size is tested, and the
// format is RGB32 wherever they are made.
void TMap::PaintAll()
{
    ++FullPaints;
    if (MapBackdrop.Shown && HasBackdropImage() && BackdropBitmap.size() == MapBitmap.size())
        std::memcpy(MapBitmap.bits(), BackdropBitmap.constBits(), MapBitmap.sizeInBytes());
    else
        FillBackground();
    PaintNetwork();
}

void TMap::PaintNetwork()
{
    QPainter painter(&MapBitmap);
    PaintNetwork(painter);
}

void TMap::PaintNetwork(QPainter& painter)
{
    BeginPass(painter, Viewport);
    TPass& ps = *pass_;
    painter.setBackgroundMode(Options.TransparentNotation ? Qt::TransparentMode : Qt::OpaqueMode);
    SetPen(ps.Fore, Options.LinkWidth);
    for (int c = ocPipe; c <= ocValve; ++c)
        for (int i = 0, n = ProjectNet.Count(c); i < n; ++i) PaintLink(c, i);
    // The links leave their own width behind, while node outlines are one pixel wide.
    SetPen(ps.PenColor, 1);
    // Nodes take their own colours: the links' last class says nothing.
    ps.CachedClass = -999;
    for (int c = ocJunction; c <= ocTank; ++c) {
        if (c == ocJunction && !Options.ShowJunctions) continue;
        for (int i = 0, n = ProjectNet.Count(c); i < n; ++i) PaintNode(c, i);
    }
    if (Options.ShowLabels)
        for (int i = 0, n = ProjectNet.Count(ocLabel); i < n; ++i) PaintLabel(i);
    EndPass();
}

// Paints one object over what the bitmap already shows. Nothing is erased, so an object that moved
// or shrank needs PaintRect.
void TMap::PaintObject(int kind, int index)
{
    QPainter painter(&MapBitmap);
    BeginPass(painter, Viewport);
    painter.setBackgroundMode(Options.TransparentNotation ? Qt::TransparentMode : Qt::OpaqueMode);
    if (IsLinkCategory(kind))
        PaintLink(kind, index);
    else if (IsNodeCategory(kind) && (kind != ocJunction || Options.ShowJunctions))
        PaintNode(kind, index);
    else if (kind == ocLabel && Options.ShowLabels)
        PaintLabel(index);
    EndPass();
}

void TMap::PaintRect(const TRect& rect)
{
    const TRect clip = rect.Intersected(Viewport);
    if (clip.IsEmpty()) return;
    QPainter painter(&MapBitmap);
    // The painter needs its own clip besides that of the pass: Qt's drawing obeys this one, and
    // the direct pixel writes only the other.
    painter.setClipRect(FillRect(clip));
    if (MapBackdrop.Shown && HasBackdropImage() && BackdropBitmap.size() == MapBitmap.size())
        painter.drawImage(FillRect(clip), BackdropBitmap, FillRect(clip));
    else
        painter.fillRect(FillRect(clip), ToQColor(BackColor()));

    // Every object whose bounds can meet the rectangle.
    const int margin = std::max(Options.NodeRadius + CharHeight(),
                                3 * (std::max(4, Options.FlowArrowLength) + Options.LinkWidth)) + 2;
    std::vector<TMapIndex::TRef> objects;
    // Widened by the margin, because symbols and arrows reach beyond the coordinates of their
    // objects. The margin is in pixels and so covers more world units on a small scale.
    const long double x0 = PixelToWorldX(clip.Left - margin), x1 = PixelToWorldX(clip.Right + margin);
    const long double y0 = PixelToWorldY(clip.Bottom + margin), y1 = PixelToWorldY(clip.Top - margin);
    Index().Query(static_cast<double>(x0), static_cast<double>(y0), static_cast<double>(x1),
                  static_cast<double>(y1), objects);

    BeginPass(painter, clip);
    TPass& ps = *pass_;
    painter.setBackgroundMode(Options.TransparentNotation ? Qt::TransparentMode : Qt::OpaqueMode);
    SetPen(ps.Fore, Options.LinkWidth);
    // The change to node colours happens once, at the first node, so it counts on the query
    // listing links before nodes.
    bool nodes = false;
    for (const auto& [c, i] : objects) {
        if (IsLinkCategory(c)) {
            PaintLink(c, i);
            continue;
        }
        if (!nodes) {
            nodes = true;
            SetPen(ps.PenColor, 1);
            ps.CachedClass = -999;
        }
        if (c != ocJunction || Options.ShowJunctions) PaintNode(c, i);
    }
    // Labels are few; each is tested by its bounds.
    if (Options.ShowLabels)
        for (int i = 0, n = ProjectNet.Count(ocLabel); i < n; ++i) PaintLabel(i);
    EndPass();
}

// A quick drawing of the bare links in one colour, without classes, symbols or texts. The pass is
// needed only for DrawThinLine, which takes the pixels and the clip from it.
void TMap::PaintLinkOutlines(int width, TColor color)
{
    QPainter p(&MapBitmap);
    BeginPass(p, Viewport);
    // Square caps let the raster engine fill wide segments directly (round
    // ones go through the path stroker, ten times slower); at the widths of
    // a map's links the caps look the same.
    QPen pen = MapPen(color, width);
    pen.setCapStyle(Qt::SquareCap);
    p.setPen(pen);
    const bool thin = width <= 1;
    const QRgb rgb = ToQColor(color).rgb();
    QVector<QLine> lines;
    for (int c = ocPipe; c <= ocValve; ++c)
        for (int i = 0, n = ProjectNet.Count(c); i < n; ++i) {
            const TLink* link = ProjectNet.LinkAt(c, i);
            if (!link->FromNode || !link->ToNode || !link->FromNode->HasCoords() ||
                !link->ToNode->HasCoords())
                continue;
            const QPoint p0 = NodePixel(*link->FromNode), p1 = NodePixel(*link->ToNode);
            // Tests the end nodes only, which is cheap: a link that merely crosses the view, with
            // both ends outside, is not drawn.
            if (!Viewport.Contains(p0.x(), p0.y()) && !Viewport.Contains(p1.x(), p1.y())) continue;
            if (thin) {
                QPoint last = p0;
                for (const TMapVertex* v = link->Vertices; v; v = v->Next) {
                    const QPoint q(WorldToPixelX(v->X), WorldToPixelY(v->Y));
                    DrawThinLine(last, q, rgb);
                    last = q;
                }
                DrawThinLine(last, p1, rgb);
                continue;
            }
            // A polyline is the union of its segments (their caps cover the
            // joints), so every segment goes into one batch drawn in few calls.
            QPoint last = p0;
            for (const TMapVertex* v = link->Vertices; v; v = v->Next) {
                const QPoint q(WorldToPixelX(v->X), WorldToPixelY(v->Y));
                lines.append(QLine(last, q));
                last = q;
            }
            lines.append(QLine(last, p1));
            // Sent in portions, so the list stays small on a large network; the rest follows after
            // the loops.
            if (lines.size() >= 4096) {
                p.drawLines(lines);
                lines.clear();
            }
        }
    if (!lines.isEmpty())
        p.drawLines(lines);
    EndPass();
}

// The frame shown while the map is dragged. The backdrop bitmap still belongs to the view before
// the move and is just shifted by the given pixels instead of being sampled again, while the links
// are placed by the current origin. Nodes and labels are left out until a full repaint.
void TMap::PaintPanFrame(int backdropDx, int backdropDy)
{
    FillBackground();
    if (MapBackdrop.Shown && HasBackdropImage() && BackdropBitmap.size() == MapBitmap.size()) {
        QPainter p(&MapBitmap);
        p.drawImage(QPoint(backdropDx, backdropDy), BackdropBitmap);
    }
    PaintLinkOutlines(Options.LinkWidth, PlainColor());
}
