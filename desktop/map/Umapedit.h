// Umapedit: what the map's editing tools share: the hit-test geometry, the
// vertex list operations, and the hooks through which the map reaches the
// model routines, the browser and the Property Editor.
//
// The map library sits below the editing library, so the map never calls the
// editing routines (AddNode, AddLink, the browser's Delete ...) itself: the
// editing side fills TMapEditHooks once (ConnectMapEditing in Uinput), and
// tests may fill them with their own. An empty hook does nothing, except
// SelectObject, which then selects on the map alone.
#ifndef UMAPEDIT_H
#define UMAPEDIT_H

#include "Uglobals.h"

#include <QPoint>
#include <QPolygon>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

// Whether the point P lies within t pixels of the segment A-B, measured
// across the segment's main direction: for a mostly horizontal segment the
// vertical distance, for a mostly vertical one the horizontal distance. A
// segment of zero length is never hit. The products are taken in 64 bits and
// the coordinates are clamped first, so that points millions of pixels away
// (far nodes at a deep zoom) never overflow into a false hit.
bool SegmentHit(const QPoint& a, const QPoint& b, const QPoint& p, int t);

// Half-size of the highlight squares: nodes max(5, NodeRadius + 1), links
// and vertices max(5, LinkWidth + 1).
int NodeHighlightSize(const TMapDisplaySettings& options);
int LinkHighlightSize(const TMapDisplaySettings& options);
// Whether the point lies in a vertex's square of half-size
// LinkHighlightSize - 1, right and bottom edges excluded.
bool VertexHit(const QPoint& vertex, const QPoint& p, const TMapDisplaySettings& options);

// Vertex list operations on a link. InsertVertex puts a new vertex after the
// active one, halfway to the next vertex (or to the end node when the active
// one is the last); without an active vertex it goes to the head of the list,
// halfway between the end nodes. It returns the new vertex, or none when a
// point it needs has no coordinates. RemoveVertex takes the active vertex out
// and returns the one that becomes active: its predecessor, or the new first
// vertex when it was the first.
TMapVertex* InsertVertex(TLink& link, TMapVertex* active);
TMapVertex* RemoveVertex(TLink& link, TMapVertex* active);
// The vertex at a position in the list (0 the first), or none.
TMapVertex* VertexAt(const TLink& link, int position);
int VertexPosition(const TLink& link, const TMapVertex* vertex);

// What the map asks of the model and the windows around it.
struct TMapEditHooks {
    // New objects at world points; each returns the new index (-1 none). A
    // link's points are the sketch's pixel points between its end nodes.
    std::function<int(int kind, float x, float y)> AddNode;
    std::function<int(int kind, TNode* from, TNode* to, const std::vector<QPoint>& points)> AddLink;
    // The label entry box at a pixel point of the map; a non-empty text
    // becomes a label at the world point.
    std::function<void(const QPoint& at, float x, float y)> AskLabel;
    // The browser's current object (which selects it on the map).
    std::function<void(int kind, int index)> SelectObject;
    // "Properties": the browser's Edit of the selected object.
    std::function<void()> EditObject;
    // The browser's Delete (of the current object, or of the region's
    // objects while a region exists).
    std::function<void()> DeleteSelected;
    // An object's place or shape is about to change (a drag, a vertex edit):
    // the editing history takes its shape before.
    std::function<void(int kind, int index)> EditStarting;
    // Ctrl+Z and Ctrl+Y (Ctrl+Shift+Z) on the map.
    std::function<void(bool redo)> UndoRedo;
    // A node was dragged to a new place (attached pipe lengths with
    // AutoLength, the Property Editor), a link's vertices changed (its
    // length with AutoLength), a label was moved.
    std::function<void(int kind, int index)> NodeMoved;
    std::function<void(int kind, int index)> LinkReshaped;
    std::function<void(int index)> LabelMoved;
    // The object menu's "Copy", "Paste" and "Reverse".
    std::function<void(int kind, int index)> CopyProperties;
    std::function<bool(int kind, int index)> PasteProperties;
    std::function<void(int kind, int index)> ReverseLink;
    // Deletes the nodes (with their links) in one batch; returns how many
    // objects went.
    std::function<int(const std::vector<std::pair<int, int>>& nodes)> DeleteNodes;
    // After a batch deletion: the browser's list and current object, the
    // editing history.
    std::function<void()> ObjectsDeleted;
};

#endif
