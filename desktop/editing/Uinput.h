// Uinput: what the Property Editor shows and how an edited value is checked
// and applied, and the creation of new objects.
//
// ShowProperties fills the editor's rows for one object or option group
// (EditedKind, EditedIndex); ValidateProperty is the grid's validator: it
// checks a changed value for the edited object's type and row, stores it in
// the model and runs the side effects that keep the map, the browser and the
// results state in step. A refused value leaves the object as it was and
// gives the message the grid shows. The routines here need no window: the
// map, the browser, the editor window and the main window are reached
// through the hooks (InputHooks), which the main window installs; tests
// install their own.
#ifndef UINPUT_H
#define UINPUT_H

#include "Uglobals.h"

#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TBrowserForm;
class TMap;
class TMapForm;
class TLink;
class TNode;

// Hooks to the windows. Each may be empty.
struct TInputHooks {
    // The main window's data-changed notification (false: the results stay
    // current). When empty the model's flags are set directly.
    std::function<void(bool resultsAffected)> DataChanged;
    // The whole map drawn again.
    std::function<void()> RedrawMap;
    // One object painted again (a node or link with its neighbourhood when
    // it moved); when empty the whole map is redrawn.
    std::function<void(int kind, int index)> RepaintObject;
    // The map's spatial index is stale (objects added, moved, reconnected).
    std::function<void()> MapGeometryChanged;
    // The legends are painted again (their scales changed).
    std::function<void()> RefreshLegends;
    // The browser: an object was added (it becomes current), an entry took
    // a new text, the quality variables were renamed.
    std::function<void(int kind, int index)> ObjectAdded;
    // An undone addition took the object at the end of its list away.
    std::function<void(int kind, int index)> ObjectRemoved;
    std::function<void(int kind, int index)> ItemRenamed;
    std::function<void()> QualityVariablesRenamed;
    // The Property Editor: its caption, and its rows shown again.
    std::function<void(const QString& caption)> EditorCaption;
    std::function<void()> RefreshEditor;
};

TInputHooks& InputHooks();

// The object shown in the Property Editor (set by ShowProperties) and the
// message of the last failed check.
extern int EditedKind;
extern int EditedIndex;
extern QString ErrorText;

// What the editor shows for an object: its rows, their values, the window
// caption and the second column heading.
struct TPropertyView {
    std::vector<TPropRecord> Rows;
    QStringList Values;
    QString Caption;
    QString ValueHeading = "Value";
};

// The rows of a node, link, label or option group (category ocOption,
// index the group); false for anything else or an index out of range.
// Result rows show the values of the viewed period, empty without results.
bool BuildPropertyView(int kind, int index, TPropertyView& view);

// Records the edited object and fills the Property Editor when it is
// visible (through the editor window's own routine).
void ShowProperties(int kind, int index);

// The validator of the Property Editor's grid: checks the value of a row of
// the edited object, stores it and runs its side effects. The value may be
// rewritten (an empty option takes its default, a node ID its stored
// spelling). False with the message in errorText (empty: the grid's
// "Invalid Property Value").
bool ValidateProperty(int row, QString& value, QString& errorText);

// Undo and redo of accepted edits: every value that ValidateProperty
// accepts is kept with the value it replaced, per object and row, on one
// stack; undoing puts the old value back through the same checks and side
// effects (a redo the new one). Map edits share the stack: a node, label or
// vertex moved, a link reversed, a node, link or label added. Deleting objects or starting another
// project forgets the history. False, with the refusal's message, when the
// value is no longer accepted (the entry is dropped) or there is nothing to
// undo (redo).
bool CanUndoEdit();
bool CanRedoEdit();
bool UndoEdit(QString& errorText);
bool RedoEdit(QString& errorText);
void ClearEditHistory();

// Whether a text is accepted as a new node or link ID: not empty, no blank,
// no ";" or '"' (each would break the ID's line in the input file), at most
// 15 bytes in the project's file encoding, and not taken by another object
// of its name space.
bool CheckRenameId(int kind, int index, const QString& id, QString& message);

// Whether the whole trimmed text reads as a number ("." is the decimal
// separator, whatever the locale); an empty text does not.
bool IsNumberText(const QString& text);

// New objects; each returns the new index (the browser shows it as the
// current object). Nodes at world (x, y), NO_VALUE for none.
int AddNode(int kind, float x, float y);
// A link between two nodes; its vertices are pixel points of the map
// converted to world coordinates (no map: taken as world points).
int AddLink(int kind, TNode* from, TNode* to, const std::vector<QPoint>& points = {},
            const TMap* map = nullptr);
int AddLabel(const QString& text, float x, float y);
int AddPattern();
int AddCurve();

// The length of a pipe along its polyline in the project's length units,
// "%.2f"; empty when an end or a vertex has no coordinates.
QString PipeLengthFromMap(const TLink& pipe);
// Stores the map length of every pipe that starts or ends at the node.
void UpdateAttachedLengths(const TNode* node);

// After a junction's base demand or pattern changed: with more than one
// demand category the first one follows the junction's own values.
void SyncFirstDemand(TJunc& junc);

// The quality parameter's type of a "Parameter" option text (letter case
// ignored; any other text is a chemical).
TQualParam QualParamOf(const QString& text);

// Removes a node, link or label from the network: links attached to a
// deleted node go with it, labels anchored to it lose their anchor and
// labels metering a deleted node or link become plain labels.
void DeleteMapObject(int kind, int index);

// ------------------------------------------------------------------------
// Map editing

// The object menu's "Copy": the network clipboard takes the object's
// category and the property strings it pastes (junction slots 2 to 7 and
// the demand categories, reservoir 2 to 4, tank 2 to 12, pipe 3 to 8, pump 2
// to 9, valve 2 to 6), or a label's font. IDs, coordinates, descriptions,
// tags, a pipe's length and a node's source quality are never copied.
void CopyProperties(int kind, int index);
// "Paste": the clipboard's strings go into the same slots of an object of
// its category (a junction's demand categories replaced), its colour class
// follows, the editor and the data-changed notification too; for a label
// its font. False when the clipboard holds another category.
bool PasteProperties(int kind, int index);
// "Reverse": the link's ends exchanged and its vertices reversed.
void ReverseLink(int kind, int index);
// Deletes nodes with every link attached to them in one batch: each list is
// compacted once, labels anchored to a deleted node lose the anchor and
// labels metering a deleted node or link become plain. Returns the number
// of objects deleted; the editing history is forgotten.
int DeleteNodeSet(const std::vector<std::pair<int, int>>& nodes);

// Fills the map's editing hooks with the routines here, the browser and the
// label entry box, and gives the browser the map's region.
void ConnectMapEditing(TMapForm& map, TBrowserForm& browser);

#endif
