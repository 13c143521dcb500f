#include "Ugroupedit.h"

#include "Uutils.h"

#include <QRect>

#include <cmath>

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

const std::array<TGroupProperty, 6>& GroupProperties(int objects)
{
    return objects == goPipes ? PipeGroupProperties : JunctionGroupProperties;
}

namespace {

// The condition on an object's property strings: numbers compared as
// numbers, anything else as case-sensitive text.
bool Holds(const QStringList& values, const TGroupCondition& condition)
{
    if (condition.FilterColumn < 0) return true;
    const QString value = values.value(condition.FilterColumn).trimmed();
    const QString operand = condition.Operand.trimmed();
    float a = 0.0f, b = 0.0f;
    int order;
    if (TextToSingle(value, a) && TextToSingle(operand, b))
        order = a < b ? -1 : (a > b ? 1 : 0);
    else
        order = QString::compare(value, operand, Qt::CaseSensitive);
    switch (condition.Comparison) {
    case 0: return order < 0;
    case 1: return order == 0;
    case 2: return order > 0;
    default: return false;
    }
}

double SevenDigits(double value) { return QString::number(value, 'g', 7).toDouble(); }

}  // namespace

QString GroupNumberText(float value)
{
    const QString fixed = FloatText(value);
    if (SevenDigits(fixed.toDouble()) == SevenDigits(value)) return fixed;
    return QString::number(static_cast<double>(value), 'g', 7);
}

bool GroupEditedText(const QString& current, int action, const QString& value, QString& result)
{
    if (action == gaReplace) {
        result = value;
        return true;
    }
    float a = 0.0f, b = 0.0f;
    if (!TextToSingle(current, a) || !TextToSingle(value, b)) {
        result = current;
        return false;
    }
    const float r = action == gaMultiply ? a * b : a + b;
    result = GroupNumberText(r);
    return true;
}

bool InsideRegion(const QPolygon& region, const QPoint& point)
{
    return region.containsPoint(point, Qt::WindingFill);
}

int ApplyGroupEditToModel(const TGroupEditRequest& request, const QPolygon& region,
                          const std::function<QPoint(const TNode&)>& pixelOf)
{
    if (region.size() < 3) return 0;
    // The region's bounds reject most objects before the winding test.
    const QRect bounds = region.boundingRect();
    auto inside = [&](const TNode* node) {
        if (!node || !node->HasCoords()) return false;
        const QPoint p = pixelOf(*node);
        return bounds.contains(p) && InsideRegion(region, p);
    };
    int n = 0;
    QString text;
    if (request.Objects == goJunctions) {
        const bool demandSlot = request.Slot == slot::JuncDemand || request.Slot == slot::JuncPattern;
        for (int i = 0; i < ProjectNet.Count(ocJunction); ++i) {
            TJunc* junc = ProjectNet.JuncAt(i);
            if (!inside(junc) || !Holds(junc->PropValues, request.Condition)) continue;
            GroupEditedText(junc->PropValues[request.Slot], request.Action, request.Value, text);
            junc->PropValues[request.Slot] = text;
            if (demandSlot && junc->DemandList.size() > 1) UpdateFirstDemandCategory(*junc);
            ++n;
        }
    } else {
        for (int i = 0; i < ProjectNet.Count(ocPipe); ++i) {
            TLink* pipe = ProjectNet.LinkAt(ocPipe, i);
            if (!inside(pipe->FromNode) || !inside(pipe->ToNode)) continue;
            if (!Holds(pipe->PropValues, request.Condition)) continue;
            GroupEditedText(pipe->PropValues[request.Slot], request.Action, request.Value, text);
            pipe->PropValues[request.Slot] = text;
            ++n;
        }
    }
    return n;
}
