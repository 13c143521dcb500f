/*
 * Keeps the open project in memory and holds the rules for changing it. A network owns one list
 * per category. Each list pairs texts with objects and answers lookups through a case-folded index
 * that is repaired on the next lookup after changes that upset it. New objects start as copies of
 * the current default values, are handed to the network, and from then on are reached by category
 * and index. The options are texts in numbered slots, from which the unit labels and the quality
 * parameter are worked out, so these must be recomputed after an option changes. A project reset
 * therefore loads defaults first and units afterwards.
 */
#include "Uglobals.h"

#include "Uutils.h"

#include <algorithm>
#include <cmath>
#include <charconv>

const std::array<const char*, CATEGORY_COUNT> CategoryNames = {
    "Junction", "Reservoir", "Tank", "Pipe", "Pump", "Valve",
    "Label", "Pattern", "Curve", "Control", "Option"};

// Row r of an option group is stored in slot OptionGroupFirstSlot[group] + r, with the groups in
// the order in which TNetwork's constructor adds them. "Mass Units" is row 1 of Quality, so it is
// slot 11 + 1 = 12, which holds "mg/L" in DefaultOptions. Quality has five table rows but six
// slots, so the next group starts at 17 and not at 16.
const std::array<int, 5> OptionGroupFirstSlot = {0, 11, 17, 23, 32};

// Gives -1 for a category without a source quality slot, so the result must be tested before it is
// used as an index. InitQualSlot follows the same rule.
int SourceQualSlot(int nodeCategory) {
    switch (nodeCategory) {
        case ocJunction: return slot::JuncSrcQual;
        case ocReservoir: return slot::ResSrcQual;
        case ocTank: return slot::TankSrcQual;
        default: return -1;
    }
}

int InitQualSlot(int nodeCategory) {
    switch (nodeCategory) {
        case ocJunction: return slot::JuncInitQual;
        case ocReservoir: return slot::ResInitQual;
        case ocTank: return slot::TankInitQual;
        default: return -1;
    }
}

namespace {

// Slots are read and assigned by index, and a QStringList does not grow on indexing, so every slot
// has to exist from the start, even when empty.
QStringList EmptySlots(int n) {
    QStringList list;
    list.reserve(n);
    for (int i = 0; i < n; ++i) list.append(QString());
    return list;
}

}  // namespace

// ------------------------------------------------------------------------
// Objects

TNode::TNode() : PropValues(EmptySlots(PROP_SLOTS)) {}

TLink::TLink() : PropValues(EmptySlots(PROP_SLOTS)) {}

// The vertices are a chain of raw pointers owned by the link, so they have to be freed by hand.
TLink::~TLink() { ClearVertices(); }

// Next is read before the vertex is deleted, as it is gone afterwards. Setting Vertices to null at
// the end lets the link be refilled, and makes a second call, such as the one from the destructor,
// do nothing.
void TLink::ClearVertices() {
    TMapVertex* v = Vertices;
    while (v) {
        TMapVertex* next = v->Next;
        delete v;
        v = next;
    }
    Vertices = nullptr;
}

// Just the two end pointers change places. The vertices keep their order, so a caller that wants
// the drawn line to run the other way must also call FlipVertexOrder.
void TLink::ReverseEnds() { std::swap(FromNode, ToNode); }

// Reverses the chain in place by turning each Next pointer round: A, B, C becomes C, B, A. No
// vertex is created or freed, so pointers to vertices held elsewhere stay valid.
void TLink::FlipVertexOrder() {
    TMapVertex* previous = nullptr;
    TMapVertex* v = Vertices;
    while (v) {
        TMapVertex* next = v->Next;
        v->Next = previous;
        previous = v;
        v = next;
    }
    Vertices = previous;
}

int TLink::CountVertices() const {
    int n = 0;
    for (const TMapVertex* v = Vertices; v; v = v->Next) ++n;
    return n;
}

// Appends by walking to the end of the chain, so the cost grows with the number of vertices
// already there. The returned pointer still belongs to the link and dies with ClearVertices.
TMapVertex* TLink::AddVertex(float x, float y) {
    auto* vertex = new TMapVertex{x, y, nullptr};
    if (!Vertices) {
        Vertices = vertex;
    } else {
        TMapVertex* last = Vertices;
        while (last->Next) last = last->Next;
        last->Next = vertex;
    }
    return vertex;
}

TOptions::TOptions() : PropValues(EmptySlots(OPTION_SLOTS)) {}

// Has OPTION_SLOTS entries although LoadBuiltInDefaults fills just the first PROP_SLOTS of them.
// NewObjectValues cuts the list back for objects.
TDefProp::TDefProp() : PropValues(EmptySlots(OPTION_SLOTS)) {}

// ------------------------------------------------------------------------
// Category lists

int TCategoryList::Add(const QString& text, std::unique_ptr<TModelObject> object) {
    // A node carries its own copy of the ID, which must equal the entry's text; SetText keeps the
    // same rule. Entries without an object, like the option group names, pass through here because
    // a dynamic_cast of null gives null.
    if (auto* node = dynamic_cast<TNode*>(object.get())) node->ID = text;
    entries_.push_back(Entry{text, std::move(object)});
    // An appended entry has the highest position, so adding it to a valid index cannot disturb the
    // first position recorded for an equal text. A stale index is left alone, since the next
    // lookup rebuilds it anyway.
    if (!indexStale_) IndexEntry(Count() - 1);
    return Count() - 1;
}

void TCategoryList::SetText(int index, const QString& text) {
    if (!indexStale_) {
        // The old key must be looked up before the text is overwritten. It can be removed directly
        // when this entry is its sole user; otherwise the recorded first position may be this
        // entry, and finding the next one would take a search.
        auto it = index_.find(entries_[index].Text.toCaseFolded());
        if (it != index_.end() && it->Count == 1)
            index_.erase(it);
        else
            indexStale_ = true;  // other entries share the old text
    }
    entries_[index].Text = text;
    if (auto* node = dynamic_cast<TNode*>(entries_[index].Object.get())) node->ID = text;
    // The new text may already belong to a later entry. With "A", "B", "C", renaming entry 0 to
    // "c" changes that key from first position 2, count 1 to first position 0, count 2.
    if (!indexStale_) IndexEntry(index);
}

// Removing the last entry shifts no other, so the index can be corrected in place. Removing an
// earlier one moves all later entries down by one and makes their recorded positions wrong, hence
// the rebuild. The index must be in range, as it is not checked here.
void TCategoryList::Delete(int index) {
    const bool last = index == Count() - 1;
    if (last && !indexStale_) {
        auto it = index_.find(entries_[index].Text.toCaseFolded());
        // When equal texts remain, they all lie before the removed last entry, so the recorded
        // first position is still right and lowering the count is enough.
        if (it != index_.end() && --it->Count == 0) index_.erase(it);
    } else {
        indexStale_ = true;
    }
    entries_.erase(entries_.begin() + index);
}

// Removes many entries in one pass and keeps the order of the rest, where repeated Delete calls
// would shift the tail each time. Entries beyond the end of marked are kept: with four entries and
// marks 0, 1, 0, entries 0, 2 and 3 remain.
void TCategoryList::DeleteMarked(const std::vector<char>& marked) {
    size_t kept = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (i < marked.size() && marked[i]) continue;
        // Until the first marked entry kept equals i, and nothing needs to move. After that,
        // moving an entry down releases whatever object was still held at the target position; the
        // leftover tail is dropped by the resize.
        if (kept != i) entries_[kept] = std::move(entries_[i]);
        ++kept;
    }
    if (kept == entries_.size()) return;
    entries_.resize(kept);
    indexStale_ = true;
}

void TCategoryList::Clear() {
    entries_.clear();
    index_.clear();
    indexStale_ = false;
}

// Each key stores the lowest position with that text and the number of entries sharing it. The
// count tells SetText and Delete whether a key can be removed without a rebuild.
void TCategoryList::IndexEntry(int position) const {
    const QString key = entries_[position].Text.toCaseFolded();
    auto it = index_.find(key);
    if (it == index_.end()) {
        index_.insert(key, IndexSlot{position, 1});
    } else {
        ++it->Count;
        if (position < it->First) it->First = position;
    }
}

void TCategoryList::RebuildIndex() const {
    index_.clear();
    index_.reserve(Count());
    indexStale_ = false;
    for (int i = 0; i < Count(); ++i) IndexEntry(i);
}

int TCategoryList::IndexOf(const QString& text) const { return IndexOfFolded(text.toCaseFolded()); }

// Expects text that has already been through toCaseFolded; mixed case would find nothing. With
// duplicates the lowest position is returned.
int TCategoryList::IndexOfFolded(const QString& folded) const {
    // A run of changes costs a single rebuild here, at the first lookup after them. A const lookup
    // can thus rewrite the index, so a list must not be searched from two threads at once.
    if (indexStale_) RebuildIndex();
    auto it = index_.constFind(folded);
    return it == index_.constEnd() ? -1 : it->First;
}

// Compares addresses one by one, because the index knows texts and not objects. Cost grows with
// the length of the list.
int TCategoryList::IndexOfObject(const TModelObject* object) const {
    for (int i = 0; i < Count(); ++i)
        if (entries_[i].Object.get() == object) return i;
    return -1;
}

// ------------------------------------------------------------------------
// Network

TNetwork::TNetwork() {
    // These fixed rows stand for controls and options and have no object. ClearProject stops at
    // the curves, so they last as long as the network does.
    CategoryLists[ocControl].Add("Simple");
    CategoryLists[ocControl].Add("Rule-Based");
    for (const char* item : {"Hydraulics", "Quality", "Reactions", "Times", "Energy"})
        CategoryLists[ocOption].Add(item);
}

TModelObject* TNetwork::ObjectAt(int category, int index) const {
    return CategoryLists[category].Object(index);
}

const QString& TNetwork::IdAt(int category, int index) const {
    return CategoryLists[category].Text(index);
}

// The cast is unchecked, here and in the accessors below: the category must be one that holds this
// type of object, and the index must be valid.
TNode* TNetwork::NodeAt(int category, int index) const {
    return static_cast<TNode*>(ObjectAt(category, index));
}

TJunc* TNetwork::JuncAt(int index) const {
    return static_cast<TJunc*>(ObjectAt(ocJunction, index));
}

TLink* TNetwork::LinkAt(int category, int index) const {
    return static_cast<TLink*>(ObjectAt(category, index));
}

TMapLabel* TNetwork::LabelAt(int index) const {
    return static_cast<TMapLabel*>(ObjectAt(ocLabel, index));
}

TPattern* TNetwork::PatternAt(int index) const {
    return static_cast<TPattern*>(ObjectAt(ocPattern, index));
}

TCurve* TNetwork::CurveAt(int index) const {
    return static_cast<TCurve*>(ObjectAt(ocCurve, index));
}

int TNetwork::AddObject(int category, const QString& text, std::unique_ptr<TModelObject> object) {
    return CategoryLists[category].Add(text, std::move(object));
}

// Links and labels point to nodes with raw pointers, so every reference to a node is set to null
// before the node is destroyed. Calling Delete on the category list directly would skip this step.
// An index outside the list is ignored.
void TNetwork::DeleteObjectAt(int category, int index) {
    TCategoryList& list = CategoryLists[category];
    if (index < 0 || index >= list.Count()) return;
    if (IsNodeCategory(category)) {
        const TNode* node = NodeAt(category, index);
        for (int c = ocPipe; c <= ocValve; ++c) {
            for (int i = 0; i < Count(c); ++i) {
                TLink* link = LinkAt(c, i);
                // Both ends are tested separately, as a link may have the same node at each end.
                if (link->FromNode == node) link->FromNode = nullptr;
                if (link->ToNode == node) link->ToNode = nullptr;
            }
        }
        for (int i = 0; i < Count(ocLabel); ++i) {
            TMapLabel* label = LabelAt(i);
            if (label->AnchorNode == node) label->AnchorNode = nullptr;
        }
    }
    list.Delete(index);
    // The entry that moved into the gap becomes current. If the last one was deleted, the new last
    // one is taken, and an emptied list gives -1: deleting entry 2 of three leaves 1, deleting a
    // sole entry leaves 0 - 1 = -1.
    CurrentIndex[category] = index < list.Count() ? index : list.Count() - 1;
}

// Nodes are freed before the links that point to them. This works because a link's destructor
// touches its vertices and not its end nodes. The option values stay as they are;
// ResetProjectModel resets them through LoadBuiltInDefaults.
void TNetwork::ClearProject() {
    for (int c = ocJunction; c <= ocCurve; ++c) CategoryLists[c].Clear();
    SimpleControlText.clear();
    RuleText.clear();
    Options.Title.clear();
    Options.Notes.clear();
}

// Junctions, reservoirs and tanks share one name space, so the three lists are searched in turn.
// When nothing is found, category and index keep the values the caller gave them.
bool TNetwork::LookupNode(const QString& id, int& category, int& index) const {
    for (int c = ocJunction; c <= ocTank; ++c) {
        const int i = CategoryLists[c].IndexOf(id);
        if (i >= 0) {
            category = c;
            index = i;
            return true;
        }
    }
    return false;
}

bool TNetwork::LookupLink(const QString& id, int& category, int& index) const {
    for (int c = ocPipe; c <= ocValve; ++c) {
        const int i = CategoryLists[c].IndexOf(id);
        if (i >= 0) {
            category = c;
            index = i;
            return true;
        }
    }
    return false;
}

bool TNetwork::IdTaken(int category, const QString& id) const {
    return FoldedIdTaken(category, id.toCaseFolded());
}

// Widens the search to the whole name space: a new tank ID is also compared with junctions and
// reservoirs, a new pump ID with pipes and valves. Other categories are searched alone, and a
// category out of range counts as not taken.
bool TNetwork::FoldedIdTaken(int category, const QString& folded) const {
    int first = category, last = category;
    if (IsNodeCategory(category)) {
        first = ocJunction;
        last = ocTank;
    } else if (IsLinkCategory(category)) {
        first = ocPipe;
        last = ocValve;
    } else if (category < 0 || category >= CATEGORY_COUNT) {
        return false;
    }
    for (int c = first; c <= last; ++c)
        if (CategoryLists[c].IndexOfFolded(folded) >= 0) return true;
    return false;
}

QString TNetwork::MakeNextId(int category) {
    // Controls and options have no ID counter, and NextIdNumbers ends with the curves, so other
    // categories must be turned away before it is indexed.
    if (category < ocJunction || category > ocCurve) return QString();
    const QString prefix = IdPrefixes[category];
    bool numericPrefix = false;
    // A prefix that is itself a number is added to the counter instead of being put in front of
    // it: prefix "100" with counter 5 gives "105", while "J" gives "J5". An empty prefix fails the
    // conversion and yields the bare counter.
    const qint64 p = prefix.toLongLong(&numericPrefix);
    // With a step of 0 the search below would try the same taken ID for ever; a negative step is
    // raised to 1 as well.
    const qint64 step = std::max(IdStep, 1);
    qint64 n = NextIdNumbers[category];
    // Candidates are tried as folded keys in one reused buffer: the folded
    // prefix followed by the digits (digits fold to themselves), so that
    // stepping past a long run of taken IDs makes no string per candidate.
    const QString foldedPrefix = numericPrefix ? QString() : prefix.toCaseFolded();
    QString key = foldedPrefix;
    key.reserve(foldedPrefix.size() + 24);
    char digits[24];
    for (;;) {
        const qint64 number = numericPrefix ? p + n : n;
        const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
        // Cuts the previous digits off and keeps the prefix. For a numeric prefix foldedPrefix is
        // empty, so the key consists of the digits alone.
        key.truncate(foldedPrefix.size());
        key.append(QLatin1StringView(digits, end - digits));
        if (!FoldedIdTaken(category, key)) break;
        n += step;
    }
    // Stores the number just offered, not the one after it, so an ID that ends up unused is
    // offered again. With step 5, counter 10 and J10 and J15 taken, the result is J20 and the
    // counter becomes 20; the next call moves on to 25 only if J20 is then in use.
    NextIdNumbers[category] = static_cast<int>(std::clamp<qint64>(n, INT_MIN, INT_MAX));
    return numericPrefix ? QString::number(p + n) : prefix + QString::number(n);
}

// ------------------------------------------------------------------------
// Demand categories and IDs

QString MakeDemandEntry(const QString& base, const QString& pattern, const QString& name) {
    // A carriage return separates the three fields, so neither the base nor the pattern may
    // contain one.
    return base + QChar('\r') + pattern + QChar('\r') + name;
}

// Accepts entries with fewer fields: without a separator the whole text is the base demand, with
// one there is no name. In "5\rPAT\rX" the separators are at 1 and 5, so the pattern has 5 - 1 - 1
// = 3 characters. Further separators stay in the name.
void SplitDemandEntry(const QString& entry, QString& base, QString& pattern, QString& name) {
    const int first = entry.indexOf('\r');
    if (first < 0) {
        base = entry;
        pattern.clear();
        name.clear();
        return;
    }
    base = entry.left(first);
    const int second = entry.indexOf('\r', first + 1);
    if (second < 0) {
        pattern = entry.mid(first + 1);
        name.clear();
        return;
    }
    pattern = entry.mid(first + 1, second - first - 1);
    name = entry.mid(second + 1);
}

QString PipeSlotText(const TLink& pipe, int slot) {
    const QString& own = pipe.PropValues[slot];
    // Only the bulk and wall coefficients have a fallback. A pipe that leaves one blank uses the
    // global value, and any text of its own takes precedence.
    if ((slot != slot::PipeKbulk && slot != slot::PipeKwall) || !own.trimmed().isEmpty()) return own;
    const QStringList& options = ProjectNet.Options.PropValues;
    if (slot == slot::PipeKbulk) return options[opt::GlobalBulk];
    float correlation = 0.0f, roughness = 0.0f;
    // A non-zero correlation makes the wall coefficient depend on the pipe's roughness and the
    // headloss formula. For C-M, a correlation of 2 and a roughness of 0.013 give "0.026". A zero
    // or unreadable correlation, a roughness that is not positive, or another formula leads to the
    // global wall coefficient.
    if (TextToSingle(options[opt::RoughCorr], correlation) && correlation != 0.0f &&
        TextToSingle(pipe.PropValues[slot::PipeRough], roughness) && roughness > 0.0f) {
        const QString formula = options[opt::Headloss].trimmed().toUpper();
        double value = 0.0;
        if (formula == "H-W")
            value = correlation / roughness;
        else if (formula == "D-W")
            value = correlation / std::fabs(std::log(roughness));
        else if (formula == "C-M")
            value = correlation * roughness;
        else
            return options[opt::GlobalWall];
        return QString::number(value, 'f', 3);
    }
    return options[opt::GlobalWall];
}

// The first demand category repeats the junction's own base demand and pattern, so it has to
// follow when those are edited; its name is kept. With one category or none there is nothing to
// bring into step.
void UpdateFirstDemandCategory(TJunc& junc) {
    if (junc.DemandList.size() <= 1) return;
    QString base, pattern, name;
    SplitDemandEntry(junc.DemandList[0], base, pattern, name);
    junc.DemandList[0] = MakeDemandEntry(junc.PropValues[slot::JuncDemand],
                                         junc.PropValues[slot::JuncPattern], name);
}

bool IdHasNoBlank(const QString& id) {
    if (id.isEmpty()) return false;
    for (QChar c : id)
        if (c.isSpace()) return false;
    return true;
}

const char* const InvalidPropertyValueText = "Invalid Property Value";

// The limit applies to bytes in the project's file encoding and not to characters: in UTF-8 an
// accented letter such as "é" takes two. A negative length is refused too.
bool IdFitsLength(const QString& id) {
    const qsizetype bytes = EncodedLength(id, ProjectNet.Options.FileEncoding);
    return bytes >= 0 && bytes <= MAX_ID_BYTES;
}

// Category and index name the object being renamed, which may keep its ID or change just its case,
// as the lookup ignores case. For an object not yet in a list, pass an index that matches no
// entry, such as -1. Duplicates are looked for among nodes and links; other categories are checked
// for form alone.
bool CheckNewId(int category, int index, const QString& newId, QString& message) {
    message.clear();
    if (!IdHasNoBlank(newId) || !IdFitsLength(newId)) {
        message = InvalidPropertyValueText;
        return false;
    }
    int c = -1, i = -1;
    if (IsNodeCategory(category) && ProjectNet.LookupNode(newId, c, i) && (c != category || i != index)) {
        message = "Node " + newId + " already exists.";
        return false;
    }
    if (IsLinkCategory(category) && ProjectNet.LookupLink(newId, c, i) && (c != category || i != index)) {
        message = "Link " + newId + " already exists.";
        return false;
    }
    return true;
}

// ------------------------------------------------------------------------
// Property tables

namespace {
constexpr TPropRecord ID15(const char* title) { return {title, ekText, esNoSpace, 15, ""}; }
constexpr TPropRecord Num(const char* title) { return {title, ekText, esNumber, 0, ""}; }
constexpr TPropRecord PosNum(const char* title) { return {title, ekText, esPosNumber, 0, ""}; }
constexpr TPropRecord Text(const char* title) { return {title, ekText, esNone, 0, ""}; }
constexpr TPropRecord NoSpace(const char* title) { return {title, ekText, esNoSpace, 0, ""}; }
// The choices form one string with a carriage return between them, as in "Open\rClosed\rCV".
constexpr TPropRecord List(const char* title, const char* choices) {
    return {title, ekPickList, esNone, 0, choices};
}
constexpr TPropRecord Button(const char* title) { return {title, ekDialog, esNone, 0, ""}; }
constexpr TPropRecord Result(const char* title) { return {title, ekReadOnly, esNone, 0, ""}; }
}  // namespace

// The array length must follow the number of rows: too many rows do not compile, while too few
// leave empty rows at the end.
const std::array<TPropRecord, 16> JunctionProps = {
    ID15("*Junction ID"), Num("X-Coordinate"), Num("Y-Coordinate"), Text("Description"),
    NoSpace("Tag"), Num("*Elevation"), Num("Base Demand"), ID15("Demand Pattern"),
    Button("Demand Categories"), Num("Emitter Coeff."), Num("Initial Quality"),
    Button("Source Quality"), Result("Actual Demand"), Result("Total Head"), Result("Pressure"),
    Result("Quality")};

const std::array<TPropRecord, 13> ReservoirProps = {
    ID15("*Reservoir ID"), Num("X-Coordinate"), Num("Y-Coordinate"), Text("Description"),
    NoSpace("Tag"), Num("*Total Head"), ID15("Head Pattern"), PosNum("Initial Quality"),
    Button("Source Quality"), Result("Net Inflow"), Result("Elevation"), Result("Pressure"),
    Result("Quality")};

const std::array<TPropRecord, 21> TankProps = {
    ID15("*Tank ID"), Num("X-Coordinate"), Num("Y-Coordinate"), Text("Description"),
    NoSpace("Tag"), Num("*Elevation"), PosNum("*Initial Level"), PosNum("*Minimum Level"),
    PosNum("*Maximum Level"), PosNum("*Diameter"), PosNum("Minimum Volume"),
    ID15("Volume Curve"), List("Mixing Model", "Mixed\r2Comp\rFIFO\rLIFO"),
    PosNum("Mixing Fraction"), Num("Reaction Coeff."), PosNum("Initial Quality"),
    Button("Source Quality"), Result("Net Inflow"), Result("Elevation"), Result("Pressure"),
    Result("Quality")};

const std::array<TPropRecord, 19> PipeProps = {
    ID15("*Pipe ID"), ID15("*Start Node"), ID15("*End Node"), Text("Description"),
    NoSpace("Tag"), PosNum("*Length"), PosNum("*Diameter"), PosNum("*Roughness"),
    PosNum("Loss Coeff."), List("Initial Status", "Open\rClosed\rCV"), Num("Bulk Coeff."),
    Num("Wall Coeff."), Result("Flow"), Result("Velocity"), Result("Unit Headloss"),
    Result("Friction Factor"), Result("Reaction Rate"), Result("Quality"), Result("Status")};

const std::array<TPropRecord, 17> PumpProps = {
    ID15("*Pump ID"), ID15("*Start Node"), ID15("*End Node"), Text("Description"),
    NoSpace("Tag"), ID15("Pump Curve"), PosNum("Power"), PosNum("Speed"), ID15("Pattern"),
    List("Initial Status", "Open\rClosed"), ID15("Effic. Curve"), PosNum("Energy Price"),
    ID15("Price Pattern"), Result("Flow"), Result("Headloss"), Result("Quality"),
    Result("Status")};

const std::array<TPropRecord, 15> ValveProps = {
    ID15("*Valve ID"), ID15("*Start Node"), ID15("*End Node"), Text("Description"),
    NoSpace("Tag"), PosNum("*Diameter"), List("*Type", "PRV\rPSV\rPBV\rFCV\rTCV\rGPV"),
    ID15("*Setting"), PosNum("Loss Coeff."), List("Fixed Status", "None\rOpen\rClosed"),
    Result("Flow"), Result("Velocity"), Result("Headloss"), Result("Quality"), Result("Status")};

const std::array<TPropRecord, 7> LabelProps = {
    Text("Text"), Num("X-Coordinate"), Num("Y-Coordinate"), ID15("Anchor Node"),
    List("Meter Type", "None\rNode\rLink"), ID15("Meter ID"), Button("Font")};

// Rows of the option tables follow the slot order of DefaultOptions, counted from the group's
// first slot, so a row cannot be moved or inserted without changing the slots and both default
// lists.
const std::array<TPropRecord, 11> HydraulicProps = {
    List("Flow Units", "CFS\rGPM\rMGD\rIMGD\rAFD\rLPS\rLPM\rMLD\rCMH\rCMD"),
    List("Headloss Formula", "H-W\rD-W\rC-M"), PosNum("Specific Gravity"),
    PosNum("Relative Viscosity"), PosNum("Maximum Trials"), PosNum("Accuracy"),
    List("If Unbalanced", "Stop\rContinue"), ID15("Default Pattern"),
    PosNum("Demand Multiplier"), PosNum("Emitter Exponent"),
    List("Status Report", "No\rYes\rFull")};

// Text other than the four listed parameters has a meaning as well: UpdateQualParam takes it for
// the name of a chemical.
const std::array<TPropRecord, 5> QualityProps = {
    TPropRecord{"Parameter", ekPickText, esNone, 0, "None\rChemical\rTrace\rAge"},
    List("Mass Units", "mg/L\rug/L"), PosNum("Relative Diffusivity"), ID15("Trace Node"),
    PosNum("Quality Tolerance")};

const std::array<TPropRecord, 6> ReactionProps = {
    Num("Bulk Reaction Order"), List("Wall Reaction Order", "Zero\rFirst"),
    Num("Global Bulk Coeff."), Num("Global Wall Coeff."), Num("Limiting Concentration"),
    Num("Wall Coeff. Correlation")};

const std::array<TPropRecord, 9> TimeProps = {
    Text("Total Duration"), Text("Hydraulic Time Step"), Text("Quality Time Step"),
    Text("Pattern Time Step"), Text("Pattern Start Time"), Text("Reporting Time Step"),
    Text("Report Start Time"), Text("Clock Start Time"),
    List("Statistic", "None\rAverage\rMinimum\rMaximum\rRange")};

const std::array<TPropRecord, 4> EnergyProps = {
    PosNum("Pump Efficiency (%)"), PosNum("Energy Price/kwh"), ID15("Price Pattern"),
    PosNum("Demand Charge")};

// ------------------------------------------------------------------------
// Defaults

std::array<TDefProp, CATEGORY_COUNT> DefaultProps;

const std::array<const char*, OPTION_SLOTS> DefaultOptions = {
    "LPS", "C-M", "1", "1", "40", "0.001", "Continue", "1", "1.0", "0.5", "No",  // 0-10
    "None", "mg/L", "1", "", "0.01", "",                                        // 11-16
    "1", "First", "0", "0", "0", "0",                                           // 17-22
    "0", "1:00", "0:05", "1:00", "0:00", "1:00", "0:00", "12 am", "None",       // 23-31
    "75", "0", "", "0"};                                                        // 32-35

// Differs from DefaultOptions in four slots: flow units, headloss formula, what happens if
// unbalanced, and the quality time step (slot 25).
const std::array<const char*, OPTION_SLOTS> InputFileOptions = {
    "GPM", "H-W", "1", "1", "40", "0.001", "Stop", "1", "1.0", "0.5", "No",      // 0-10
    "None", "mg/L", "1", "", "0.01", "",                                        // 11-16
    "1", "First", "0", "0", "0", "0",                                           // 17-22
    "0", "1:00", "0", "1:00", "0:00", "1:00", "0:00", "12 am", "None",          // 23-31
    "75", "0", "", "0"};                                                        // 32-35

// Slots not named here stay empty, and categories after the valves get a list of empty texts.
QStringList BuiltInDefaults(int category) {
    QStringList values = EmptySlots(PROP_SLOTS);
    auto set = [&values](std::initializer_list<std::pair<int, const char*>> items) {
        for (const auto& [i, text] : items) values[i] = text;
    };
    switch (category) {
        case ocJunction:
            set({{slot::JuncElev, "0"}, {slot::JuncDemand, "0"}, {slot::JuncDmndCount, "1"},
                 {slot::JuncSrcType, "CONCEN"}});
            break;
        case ocReservoir:
            set({{slot::ResHead, "0"}, {slot::ResSrcType, "CONCEN"}});
            break;
        case ocTank:
            set({{slot::TankElev, "0"}, {slot::TankInitLvl, "10"}, {slot::TankMinLvl, "0"},
                 {slot::TankMaxLvl, "20"}, {slot::TankDiam, "50"}, {slot::TankMixModel, "Mixed"},
                 {slot::TankSrcType, "CONCEN"}});
            break;
        case ocPipe:
            set({{slot::PipeLength, "1"}, {slot::PipeDiam, "101.6"}, {slot::PipeRough, "0.013"},
                 {slot::PipeMloss, "0"}, {slot::PipeStatus, "Open"}});
            break;
        case ocPump:
            set({{slot::PumpStatus, "Open"}});
            break;
        case ocValve:
            set({{slot::ValveDiam, "101.6"}, {slot::ValveType, "PRV"}, {slot::ValveSetting, "0"},
                 {slot::ValveMloss, "0"}, {slot::ValveStatus, "None"}});
            break;
        default:
            break;
    }
    return values;
}

// Overwrites the default properties and the options together, so defaults from any other source
// must be loaded after this call. The unit labels still reflect the old options until UpdateUnits
// runs.
void LoadBuiltInDefaults() {
    for (int c = ocJunction; c <= ocValve; ++c) {
        DefaultProps[c] = TDefProp();
        const QStringList values = BuiltInDefaults(c);
        for (int i = 0; i < PROP_SLOTS; ++i) DefaultProps[c].PropValues[i] = values[i];
    }
    for (int i = 0; i < OPTION_SLOTS; ++i) ProjectNet.Options.PropValues[i] = DefaultOptions[i];
    ProjectNet.Options.RuleStep.clear();
    ProjectNet.Options.ContinueTrials.clear();
    ProjectNet.Options.KeptOptions.clear();
    ProjectNet.Options.FileEncoding = teUtf8;
}

namespace {
QStringList NewObjectValues(int category) {
    // Takes the object's share of the longer default list. mid returns fewer entries when the list
    // is short, so the loop pads it and every slot can be indexed.
    QStringList values = DefaultProps[category].PropValues.mid(0, PROP_SLOTS);
    while (values.size() < PROP_SLOTS) values.append(QString());
    return values;
}
}  // namespace

// A junction must be created as TJunc because JuncAt casts to that type. The values are copied, so
// later changes to the defaults leave existing objects alone. The ID stays unset until the node is
// added to a list.
std::unique_ptr<TNode> NewNodeObject(int category) {
    std::unique_ptr<TNode> node = category == ocJunction ? std::make_unique<TJunc>()
                                                         : std::make_unique<TNode>();
    node->PropValues = NewObjectValues(category);
    return node;
}

std::unique_ptr<TLink> NewLinkObject(int category) {
    auto link = std::make_unique<TLink>();
    link->PropValues = NewObjectValues(category);
    return link;
}

// ------------------------------------------------------------------------
// Variables and units

const std::array<TNodeVariable, NODE_VARIABLES> NodeVarTable = {{
    {"No View", voProperty, {-1, -1, -1}, {0, 0, 0, 0}},
    {"Elevation", voProperty, {2, 2, 2}, {25, 50, 75, 100}},
    {"Base Demand", voProperty, {3, -1, -1}, {25, 50, 75, 100}},
    {"Initial Quality", voProperty, {7, 4, 12}, {0.25f, 0.5f, 0.75f, 1}},
    {"Demand", voResult, {1, 1, 1}, {25, 50, 75, 100}},
    {"Head", voResult, {2, 2, 2}, {25, 50, 75, 100}},
    {"Pressure", voResult, {3, 3, 3}, {0, 5, 15, 20}},
    {"Quality", voResult, {4, 4, 4}, {0.25f, 0.5f, 0.75f, 1}},
}};

// The three numbers belong to pipes, pumps and valves in that order, with -1 where the category
// lacks the variable: length exists for pipes alone. Status and Setting come last because
// LinkScales takes just the first twelve entries.
const std::array<TLinkVariable, LINK_VARIABLES> LinkVarTable = {{
    {"No View", voProperty, {-1, -1, -1}, {0, 0, 0, 0}},
    {"Length", voProperty, {2, -1, -1}, {100, 500, 1000, 5000}},
    {"Diameter", voProperty, {3, -1, 2}, {100, 150, 200, 300}},
    {"Roughness", voProperty, {4, -1, -1}, {50, 75, 100, 125}},
    {"Bulk Coeff.", voProperty, {7, -1, -1}, {0.25f, 0.5f, 0.75f, 1}},
    {"Wall Coeff.", voProperty, {8, -1, -1}, {0.25f, 0.5f, 0.75f, 1}},
    {"Flow", voResult, {1, 1, 1}, {0.01f, 1, 5, 10}},
    {"Velocity", voResult, {2, 2, 2}, {0.01f, 0.1f, 1, 2}},
    {"Unit Headloss", voResult, {3, 3, 3}, {0.025f, 0.05f, 0.075f, 0.1f}},
    {"Friction Factor", voResult, {8, 8, 8}, {0.01f, 0.1f, 1, 10}},
    {"Reaction Rate", voResult, {7, 7, 7}, {0.1f, 0.5f, 1, 5}},
    {"Quality", voResult, {4, 4, 4}, {0.25f, 0.5f, 0.75f, 1}},
    {"Status", voResult, {5, 5, 5}, {0, 0, 0, 0}},
    {"Setting", voResult, {6, 6, 6}, {0, 0, 0, 0}},
}};

const std::array<TNodeVariable, 4> QualBreaksTable = {{
    {"None", voProperty, {-1, -1, -1}, {0.2f, 0.4f, 0.6f, 0.8f}},
    {"Chemical", voProperty, {-1, -1, -1}, {0.2f, 0.4f, 0.6f, 0.8f}},
    {"Trace", voProperty, {-1, -1, -1}, {20, 40, 60, 80}},
    {"Age", voProperty, {-1, -1, -1}, {2, 6, 12, 24}},
}};

std::array<TVariableUnits, NODE_VARIABLES> NodeVarUnits;
// The 0 and 3 decimals are set again in ResetDecimals, so both places must change together.
std::array<TVariableUnits, LINK_UNIT_ENTRIES> LinkVarUnits = [] {
    std::array<TVariableUnits, LINK_UNIT_ENTRIES> units;
    units[1].Decimals = 0;  // Length
    units[9].Decimals = 3;  // Friction Factor
    return units;
}();
// These three are worked out from the options by UpdateUnits and UpdateQualParam and do not follow
// an option change by themselves.
TUnitBase UnitBase = ubSI;
TQualParam QualParam = qpNone;
QString QualUnits;

namespace {

// US and SI labels of the variables with fixed labels (nullptr: the label
// comes from the flow units, the quality units or the headloss formula).
struct TUnitPair {
    const char* US;
    const char* SI;
};
const std::array<TUnitPair, NODE_VARIABLES> NodeUnitLabels = {{
    {"", ""}, {"ft", "m"}, {nullptr, nullptr}, {nullptr, nullptr},
    {nullptr, nullptr}, {"ft", "m"}, {"psi", "m"}, {nullptr, nullptr},
}};
const std::array<TUnitPair, LINK_UNIT_ENTRIES> LinkUnitLabels = {{
    {"", ""}, {"ft", "m"}, {"in", "mm"}, {nullptr, nullptr}, {"", ""}, {"", ""},
    {nullptr, nullptr}, {"fps", "m/s"}, {"ft/Kft", "m/km"}, {"", ""}, {"mg/L/d", "mg/L/d"},
    {nullptr, nullptr}, {"", ""},
}};

// Depends on UnitBase, which must be up to date before any label is fetched.
QString Label(const TUnitPair& pair) { return UnitBase == ubUS ? pair.US : pair.SI; }

}  // namespace

void ResetDecimals() {
    for (auto& u : NodeVarUnits) u.Decimals = 2;
    for (auto& u : LinkVarUnits) u.Decimals = 2;
    LinkVarUnits[1].Decimals = 0;  // Length
    LinkVarUnits[9].Decimals = 3;  // Friction Factor
}

// Refreshes the labels of input values. Those of computed values are left to SetOutputUnits, apart
// from quality, which UpdateQualParam handles.
void UpdateUnits() {
    const QStringList& options = ProjectNet.Options.PropValues;
    const QString flowUnits = options[opt::FlowUnits];
    // Flow units that match none of the five US names select SI. This comes first because every
    // Label call below reads UnitBase.
    UnitBase = MatchKeyword(flowUnits, {"CFS", "GPM", "MGD", "IMGD", "AFD"}, 4) >= 0 ? ubUS : ubSI;
    for (int i : {0, 1}) NodeVarUnits[i].UnitsText = Label(NodeUnitLabels[i]);
    NodeVarUnits[2].UnitsText = flowUnits;
    for (int i : {0, 1, 2, 4, 5}) LinkVarUnits[i].UnitsText = Label(LinkUnitLabels[i]);
    const bool darcy = options[opt::Headloss].trimmed().compare("D-W", Qt::CaseInsensitive) == 0;
    // Roughness has a unit under D-W alone, thousandths of a foot or millimetres; with the other
    // formulas its label is empty.
    LinkVarUnits[3].UnitsText = darcy ? (UnitBase == ubUS ? "mft" : "mm") : "";
    UpdateQualParam();
}

void UpdateQualParam() {
    const QStringList& options = ProjectNet.Options.PropValues;
    const QString param = options[opt::QualParam].trimmed();
    // Presets chemical so that a parameter such as "Chlorine", which equals none of the four
    // names, keeps this value through the loop.
    QualParam = qpChemical;
    const std::array<const char*, 4> names = {"None", "Chemical", "Trace", "Age"};
    for (int i = 0; i < 4; ++i)
        if (param.compare(names[i], Qt::CaseInsensitive) == 0) QualParam = static_cast<TQualParam>(i);
    switch (QualParam) {
        case qpNone: QualUnits = ""; break;
        case qpChemical: QualUnits = options[opt::MassUnits]; break;
        case qpTrace: QualUnits = "percent"; break;
        case qpAge: QualUnits = "hours"; break;
    }
    NodeVarUnits[3].UnitsText = QualUnits;
    // While results are loaded, the labels of computed quality stay as they were, so editing the
    // parameter does not relabel numbers from an earlier run. SetOutputUnits updates them.
    if (!ResultsAvailable) {
        NodeVarUnits[7].UnitsText = QualUnits;
        LinkVarUnits[11].UnitsText = QualUnits;
    }
}

// Uses UnitBase and QualUnits as they stand, so UpdateUnits has to run first. Computed variables
// start at index 4 for nodes and 6 for links. Entries with a null label are skipped in the loops,
// and the flow and quality units are filled in after each.
void SetOutputUnits() {
    const QString flowUnits = ProjectNet.Options.PropValues[opt::FlowUnits];
    for (int i = 4; i < NODE_VARIABLES; ++i)
        if (NodeUnitLabels[i].US) NodeVarUnits[i].UnitsText = Label(NodeUnitLabels[i]);
    NodeVarUnits[4].UnitsText = flowUnits;
    NodeVarUnits[7].UnitsText = QualUnits;
    for (int i = 6; i < LINK_UNIT_ENTRIES; ++i)
        if (LinkUnitLabels[i].US) LinkVarUnits[i].UnitsText = Label(LinkUnitLabels[i]);
    LinkVarUnits[6].UnitsText = flowUnits;
    LinkVarUnits[11].UnitsText = QualUnits;
}

// ------------------------------------------------------------------------
// Map, print and project state

TMapExtent MapExtent;
const std::array<const char*, 4> MapUnitsNames = {"Feet", "Meters", "Degrees", "None"};
TMapBackDrop MapBackdrop;
TPageLayout PageLayout;

TMapDisplaySettings DisplaySettings;

namespace {
template <std::size_t N>
std::array<TLegendScale, N> DefaultScales(const std::array<TNodeVariable, N>& table, int kind) {
    std::array<TLegendScale, N> scales;
    for (std::size_t v = 0; v < N; ++v)
        scales[v] = TLegendScale{table[v].DefaultBreaks, MAX_BREAKS, kind, static_cast<int>(v)};
    return scales;
}
}  // namespace

// Initialization within one source file runs from top to bottom, so the variable tables must stay
// defined above the scales that copy their breaks.
std::array<TLegendScale, NODE_VARIABLES> NodeScales = DefaultScales(NodeVarTable, 1);
std::array<TLegendScale, 12> LinkScales = [] {
    std::array<TLegendScale, 12> scales;
    const auto all = DefaultScales(LinkVarTable, 2);
    std::copy_n(all.begin(), scales.size(), scales.begin());
    return scales;
}();
// White, yellow, green, blue, red.
const std::array<TColor, CLASS_COLORS> DefaultClassColors = {0xFFFFFF, 0x00FFFF, 0x00FF00,
                                                             0xFF0000, 0x0000FF};
// Colours keep blue in the high byte and red in the low one: 0xFF0000 is the blue of the list
// above and 0x0000FF its red.
std::array<TColor, CLASS_COLORS> NodeClassColors = DefaultClassColors;
std::array<TColor, CLASS_COLORS> LinkClassColors = DefaultClassColors;
bool NodeLegendFramed = true;
bool LinkLegendFramed = true;

// ResetProjectModel does not call this, so a caller that wants a fresh map display along with a
// new project must call both.
void ResetMapDisplayDefaults() {
    DisplaySettings = TMapDisplaySettings();
    NodeClassColors = DefaultClassColors;
    LinkClassColors = DefaultClassColors;
    NodeLegendFramed = true;
    LinkLegendFramed = true;
    NodeScales = DefaultScales(NodeVarTable, 1);
    const auto links = DefaultScales(LinkVarTable, 2);
    std::copy_n(links.begin(), LinkScales.size(), LinkScales.begin());
}

std::array<TCalibData, 4> CalibNodeFiles;
std::array<TCalibData, 3> CalibLinkFiles;

const std::array<const char*, 8> RunStatusText = {
    "Run was successful.",
    "Warning messages were generated. See Status Report for details.",
    "Run was unsuccessful. See Status Report for reasons.",
    "Run was unsuccessful. Wrong version of simulator.",
    "Run was unsuccessful due to system error.",
    "Simulator performed an illegal operation and was shut down.",
    "Run cancelled by user.",
    "Unable to run simulator."};

TNetwork ProjectNet;
bool ProjectModified = false;
bool ResultsAvailable = false;
bool ResultsStale = false;
TRunStatus LastRunState = lrNone;
int CurrentCategory = -1;
// -1 means that no item is current. Controls and options start at 0, as their lists have fixed
// rows from the start.
std::array<int, CATEGORY_COUNT> CurrentIndex = {-1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0};
std::array<QString, 10> IdPrefixes;
std::array<int, 9> NextIdNumbers = {1, 1, 1, 1, 1, 1, 1, 1, 1};
int IdStep = 1;
bool AutoLength = false;

void ResetProjectModel() {
    ProjectNet.ClearProject();
    ProjectNet.EditValues.clear();
    // Must precede UpdateUnits, which reads the flow units, headloss formula and quality parameter
    // from the options set here.
    LoadBuiltInDefaults();
    // Also has to come before UpdateUnits: while this flag is set, UpdateQualParam would keep the
    // quality labels of the old results.
    ResultsAvailable = false;
    ResultsStale = false;
    LastRunState = lrNone;
    UpdateUnits();
    for (int c = ocJunction; c <= ocCurve; ++c) CurrentIndex[c] = -1;
    CurrentIndex[ocControl] = 0;
    CurrentIndex[ocOption] = 0;
    CurrentCategory = -1;
    // Numbering starts at the step and not at 1, so with a step of 10 the first IDs end in 10, 20,
    // 30. A changed IdStep must be in place before the reset to have this effect.
    for (int& n : NextIdNumbers) n = IdStep;
    MapExtent = TMapExtent();
    MapBackdrop = TMapBackDrop();
    PageLayout = TPageLayout();
    for (TCalibData& calib : CalibNodeFiles) calib = TCalibData();
    for (TCalibData& calib : CalibLinkFiles) calib = TCalibData();
    ProjectModified = false;
}

// Meant for the time after the lists are filled: ResetProjectModel leaves no current item, and
// this picks the first one wherever a list has entries.
void SetOpenedCurrentItems() {
    for (int c = ocJunction; c <= ocCurve; ++c)
        CurrentIndex[c] = ProjectNet.Count(c) > 0 ? 0 : -1;
    CurrentIndex[ocControl] = 0;
    CurrentIndex[ocOption] = 0;
}
