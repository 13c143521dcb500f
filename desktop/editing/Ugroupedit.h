// Ugroupedit: changing one property of every junction or pipe inside a
// region, headless.
//
// A TGroupEditRequest names the objects (junctions or pipes), the edited
// data slot, the action (replace, multiply, add) with its value text, and an
// optional condition on another slot. ApplyGroupEditToModel changes the
// model's objects whose pixel point (pipes: both end points) lies inside the
// region, under the non-zero winding rule, and counts them; the windows
// around it (dialog, map, editor, message) live in Dgrouped.
#ifndef UGROUPEDIT_H
#define UGROUPEDIT_H

#include "Uglobals.h"

#include <QPoint>
#include <QPolygon>
#include <QString>

#include <array>
#include <functional>

enum TGroupAction : int { gaReplace = 0, gaMultiply = 1, gaAdd = 2 };
enum TGroupObjects : int { goJunctions = 0, goPipes = 1 };

// The condition (a filter record): FilterColumn is the condition's data
// slot, -1 for none; Comparison 0 below, 1 equal to, 2 above.
struct TGroupCondition {
    int FilterColumn = -1;
    int Comparison = 1;
    QString Operand;
};

struct TGroupEditRequest {
    int Objects = goJunctions;
    int Slot = 1;
    int Action = gaReplace;
    QString Value;
    TGroupCondition Condition;
};

// One property the dialog offers: its title, data slot and key filter.
struct TGroupProperty {
    const char* Title;
    int Slot;
    TEditStyle Filter;
};
extern const std::array<TGroupProperty, 6> JunctionGroupProperties;
extern const std::array<TGroupProperty, 6> PipeGroupProperties;
const std::array<TGroupProperty, 6>& GroupProperties(int objects);

// The text a multiply or add writes: "%f" (two decimals) when that keeps
// the value's seven significant digits, else the seven digits themselves
// (0.013 x 1.2 gives "0.0156", 100 x 1.5 gives "150.00").
QString GroupNumberText(float value);
// One object's new property text for the action; false (text unchanged)
// when multiply or add meets a text that is no number.
bool GroupEditedText(const QString& current, int action, const QString& value, QString& result);

// Whether a point lies inside the polygon under the non-zero winding rule.
bool InsideRegion(const QPolygon& region, const QPoint& point);

// Applies the request to every junction (pipe) inside the region; pixelOf
// gives a node's pixel point (far outside for a node without
// coordinates). Junctions with several demand categories keep their first
// category in step with an edited base demand or pattern. Returns the
// number of objects updated.
int ApplyGroupEditToModel(const TGroupEditRequest& request, const QPolygon& region,
                          const std::function<QPoint(const TNode&)>& pixelOf);

#endif
