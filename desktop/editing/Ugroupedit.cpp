/*
 * Edits one property slot of the junctions or pipes inside a map region, working on their property
 * texts. The request's condition and action are parsed once into TPreparedCondition and
 * TPreparedAction, and the loop in ApplyGroupEditToModel then tests place, tests the condition and
 * rewrites the slot. Results of arithmetic go back to text through GroupNumberText.
 * GroupEditedText runs the same action on a single text without the model.
 */
#include "Ugroupedit.h"

#include "Uutils.h"

#include <QRect>

#include <charconv>
#include <cmath>
#include <string_view>

// Both tables have six entries, which lets GroupProperties return either one through the same
// reference type.
const std::array<TGroupProperty, 6> JunctionGroupProperties = {{
    {"Tag", slot::Tag, esNone},
    {"*Elevation", slot::JuncElev, esNumber},
    {"Base Demand", slot::JuncDemand, esNumber},
    {"Demand Pattern", slot::JuncPattern, esNoSpace},
    {"Emitter Coeff.", slot::JuncEmitter, esPosNumber},
    {"Initial Quality", slot::JuncInitQual, esPosNumber},
}};

const std::array<TGroupProperty, 6> PipeGroupProperties = {{
    {"Tag", slot::Tag, esNone},
    {"*Diameter", slot::PipeDiam, esPosNumber},
    {"*Roughness", slot::PipeRough, esPosNumber},
    {"Loss Coeff.", slot::PipeMloss, esPosNumber},
    {"Bulk Coeff.", slot::PipeKbulk, esNumber},
    {"Wall Coeff.", slot::PipeKwall, esNumber},
}};

// A value other than goPipes gets the junction table.
const std::array<TGroupProperty, 6>& GroupProperties(int objects)
{
    return objects == goPipes ? PipeGroupProperties : JunctionGroupProperties;
}

namespace {

// TextToSingle without a string made: the trimmed text read by from_chars
// when it is plain ASCII, else (or when from_chars stops early) the usual
// reading.
bool ReadNumber(const QString& text, float& value)
{
    const QStringView view = QStringView(text).trimmed();
    char buffer[64];
    // The buffer takes at most 63 characters, and from_chars does not accept a leading plus sign,
    // so such texts take the slower reading.
    if (view.isEmpty() || view.size() >= qsizetype(sizeof buffer) || view.front() == u'+')
        return TextToSingle(text, value);
    for (qsizetype i = 0; i < view.size(); ++i) {
        const char16_t c = view[i].unicode();
        if (c > 127) return TextToSingle(text, value);
        buffer[i] = static_cast<char>(c);
    }
    double v = 0.0;
    const auto end = buffer + view.size();
    const auto [ptr, ec] = std::from_chars(buffer, end, v);
    // For "12abc" from_chars stops after the 2; the fast path then gives no verdict of its own and
    // TextToSingle decides.
    if (ec != std::errc() || ptr != end) return TextToSingle(text, value);
    // from_chars also reads "inf" and "nan", and a double can exceed the float range. 1e39 is
    // therefore refused here, before the cast to float.
    if (!std::isfinite(v) || std::fabs(v) > 3.4028234e38) {
        value = 0.0f;
        return false;
    }
    value = static_cast<float>(v);
    return true;
}

int Order(float a, float b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Only the sign of the order matters, since QString::compare may return other numbers than -1, 0
// and 1. An unknown comparison matches nothing.
bool Relation(int comparison, int order)
{
    switch (comparison) {
    case 0: return order < 0;
    case 1: return order == 0;
    case 2: return order > 0;
    default: return false;
    }
}

// The condition with its value read once.
struct TPreparedCondition {
    // A reference, so the request's condition must outlive this object.
    const TGroupCondition& Condition;
    QString Operand;
    bool Numeric = false;
    float Number = 0.0f;

    explicit TPreparedCondition(const TGroupCondition& condition)
        : Condition(condition), Operand(condition.Operand.trimmed())
    {
        Numeric = ReadNumber(Operand, Number);
    }

    // Numbers compared as numbers, anything else as case-sensitive text.
    bool Holds(const QStringList& values) const
    {
        if (Condition.FilterColumn < 0) return true;
        const QString& value = values[Condition.FilterColumn];
        float a = 0.0f;
        // Both sides must be numbers for a numeric comparison: operand "50" equals value "50.0"
        // here, but as text the two would differ.
        if (Numeric && ReadNumber(value, a)) return Relation(Condition.Comparison, Order(a, Number));
        return Relation(Condition.Comparison, QString::compare(value.trimmed(), Operand, Qt::CaseSensitive));
    }
};

// The edit with its value read once.
struct TPreparedAction {
    int Action;
    const QString& Value;
    bool Numeric = false;
    float Number = 0.0f;

    TPreparedAction(int action, const QString& value) : Action(action), Value(value)
    {
        Numeric = ReadNumber(value, Number);
    }

    void Apply(QString& text) const
    {
        // Replace stores the value text exactly as given, blanks included, and needs no number on
        // either side.
        if (Action == gaReplace) {
            text = Value;
            return;
        }
        float a = 0.0f;
        // Multiply and add leave a text that is no number as it was.
        if (!Numeric || !ReadNumber(text, a)) return;
        text = GroupNumberText(Action == gaMultiply ? a * Number : a + Number);
    }
};

}  // namespace

QString GroupNumberText(float value)
{
    // "%f" unless its two decimals lose one of the value's seven significant
    // digits; then the seven digits.
    char fixed[400], shortest[64], again[64];
    // Take 0.0156: two decimals give "0.02", which reads back as 0.02, and "0.02" differs from the
    // seven-digit "0.0156", so the latter is returned. For 150 both sides are "150" and FloatText
    // is used.
    const auto f = std::to_chars(fixed, fixed + sizeof fixed, static_cast<double>(value), std::chars_format::fixed, 2);
    double fixedValue = 0.0;
    std::from_chars(fixed, f.ptr, fixedValue);
    const auto g = std::to_chars(shortest, shortest + sizeof shortest, static_cast<double>(value),
                                 std::chars_format::general, 7);
    const auto h = std::to_chars(again, again + sizeof again, fixedValue, std::chars_format::general, 7);
    if (g.ec == std::errc() && h.ec == std::errc() &&
        std::string_view(shortest, g.ptr - shortest) == std::string_view(again, h.ptr - again))
        return FloatText(value);
    return QString::fromLatin1(shortest, g.ptr - shortest);
}

bool GroupEditedText(const QString& current, int action, const QString& value, QString& result)
{
    // Set first, so that a false return leaves the current text in the result.
    result = current;
    const TPreparedAction edit(action, value);
    float a = 0.0f;
    if (action != gaReplace && (!edit.Numeric || !ReadNumber(current, a))) return false;
    edit.Apply(result);
    return true;
}

bool InsideRegion(const QPolygon& region, const QPoint& point)
{
    return region.containsPoint(point, Qt::WindingFill);
}

int ApplyGroupEditToModel(const TGroupEditRequest& request, const QPolygon& region,
                          const std::function<QPoint(const TNode&)>& pixelOf)
{
    // Fewer than three points enclose no area.
    if (region.size() < 3) return 0;
    // The region's bounds reject most objects before the winding test.
    const QRect bounds = region.boundingRect();
    // A missing node or one without coordinates counts as outside, so a pipe lacking an end is
    // skipped.
    auto inside = [&](const TNode* node) {
        if (!node || !node->HasCoords()) return false;
        const QPoint p = pixelOf(*node);
        return bounds.contains(p) && InsideRegion(region, p);
    };
    const TPreparedCondition condition(request.Condition);
    const TPreparedAction edit(request.Action, request.Value);
    int n = 0;
    if (request.Objects == goJunctions) {
        const bool demandSlot = request.Slot == slot::JuncDemand || request.Slot == slot::JuncPattern;
        for (int i = 0; i < ProjectNet.Count(ocJunction); ++i) {
            TJunc* junc = ProjectNet.JuncAt(i);
            // The condition is tested before the edit because both may use the same slot.
            if (!inside(junc) || !condition.Holds(junc->PropValues)) continue;
            edit.Apply(junc->PropValues[request.Slot]);
            if (demandSlot && junc->DemandList.size() > 1) UpdateFirstDemandCategory(*junc);
            ++n;
        }
    } else {
        for (int i = 0; i < ProjectNet.Count(ocPipe); ++i) {
            TLink* pipe = ProjectNet.LinkAt(ocPipe, i);
            // Only the two end nodes decide; vertices outside the region do not exclude the pipe.
            if (!inside(pipe->FromNode) || !inside(pipe->ToNode) || !condition.Holds(pipe->PropValues)) continue;
            edit.Apply(pipe->PropValues[request.Slot]);
            ++n;
        }
    }
    return n;
}
