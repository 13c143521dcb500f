// Uglobals: the desktop program's project model.
//
// One TNetwork, ProjectNet, holds the whole project: eleven category lists
// owning the network objects, the control texts, the options, the title and
// the notes. Every value that the user edits is kept as text in a numbered
// PropValues slot, exactly as typed and as it appears in the input file.
// Beside the network live the project-wide records and state flags: defaults
// of new objects, the map extent and backdrop, the page layout, the ID
// counters, the variable tables with their units and the run state.
//
// The model knows nothing of windows; it is used from the one user-interface
// thread only.
#ifndef UGLOBALS_H
#define UGLOBALS_H

#include "Uutils.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// A number that was not given: a missing coordinate or result value.
constexpr float NO_VALUE = -1.0e10f;

// Number of PropValues slots of a node or link, and of the options.
constexpr int PROP_SLOTS = 26;
constexpr int OPTION_SLOTS = 36;

// ------------------------------------------------------------------------
// Object categories: the eleven lists of a project. The numbers are stored
// in files.

enum TObjectCategory : int {
    ocJunction = 0,
    ocReservoir = 1,
    ocTank = 2,
    ocPipe = 3,
    ocPump = 4,
    ocValve = 5,
    ocLabel = 6,
    ocPattern = 7,
    ocCurve = 8,
    ocControl = 9,
    ocOption = 10
};
constexpr int CATEGORY_COUNT = 11;

extern const std::array<const char*, CATEGORY_COUNT> CategoryNames;

inline bool IsNodeCategory(int category) { return category >= ocJunction && category <= ocTank; }
inline bool IsLinkCategory(int category) { return category >= ocPipe && category <= ocValve; }

// Option groups: the five items of the ocOption list and the first option
// slot that each group edits.
enum TOptionGroup : int { ogHydraulics = 0, ogQuality, ogReactions, ogTimes, ogEnergy };
extern const std::array<int, 5> OptionGroupFirstSlot;

// Option slots (index into TOptions::PropValues).
namespace opt {
constexpr int FlowUnits = 0, Headloss = 1, SpecGravity = 2, Viscosity = 3, Trials = 4,
              Accuracy = 5, Unbalanced = 6, DefPattern = 7, DemandMult = 8, EmitterExp = 9,
              StatusReport = 10;
constexpr int QualParam = 11, MassUnits = 12, Diffusivity = 13, TraceNode = 14, QualTol = 15,
              Segments = 16;  // kept, never shown nor written
constexpr int BulkOrder = 17, WallOrder = 18, GlobalBulk = 19, GlobalWall = 20, LimitConc = 21,
              RoughCorr = 22;
constexpr int Duration = 23, HydStep = 24, QualStep = 25, PatStep = 26, PatStart = 27,
              RptStep = 28, RptStart = 29, StartTime = 30, Statistic = 31;
constexpr int PumpEffic = 32, EnergyPrice = 33, PricePattern = 34, DemandCharge = 35;
// Not a slot: marks the rule time step (TOptions::RuleStep) while reading.
constexpr int RuleStepSlot = -2;
}  // namespace opt

// Data slots of nodes and links (index into PropValues).
namespace slot {
constexpr int Comment = 0;  // "Description", every object
constexpr int Tag = 1;      // every node and link
// junctions
constexpr int JuncElev = 2, JuncDemand = 3, JuncPattern = 4, JuncDmndCount = 5, JuncEmitter = 6,
              JuncInitQual = 7, JuncSrcQual = 8, JuncSrcPat = 9, JuncSrcType = 10;
// reservoirs
constexpr int ResHead = 2, ResPattern = 3, ResInitQual = 4, ResSrcQual = 5, ResSrcPat = 6,
              ResSrcType = 7;
// tanks
constexpr int TankElev = 2, TankInitLvl = 3, TankMinLvl = 4, TankMaxLvl = 5, TankDiam = 6,
              TankMinVol = 7, TankVolCurve = 8, TankMixModel = 9, TankMixFrac = 10,
              TankKbulk = 11, TankInitQual = 12, TankSrcQual = 13, TankSrcPat = 14,
              TankSrcType = 15;
// pipes
constexpr int PipeLength = 2, PipeDiam = 3, PipeRough = 4, PipeMloss = 5, PipeStatus = 6,
              PipeKbulk = 7, PipeKwall = 8;
// pumps
constexpr int PumpCurve = 2, PumpPower = 3, PumpSpeed = 4, PumpPattern = 5, PumpStatus = 6,
              PumpEffic = 7, PumpPrice = 8, PumpPricePat = 9;
// valves
constexpr int ValveDiam = 2, ValveType = 3, ValveSetting = 4, ValveMloss = 5, ValveStatus = 6;
}  // namespace slot

// First of the three consecutive source slots (quality, pattern, type) and the
// initial quality slot of each node category.
int SourceQualSlot(int nodeCategory);
int InitQualSlot(int nodeCategory);

// ------------------------------------------------------------------------
// Network objects.

// Base of everything a category list owns.
class TModelObject {
public:
    virtual ~TModelObject() = default;
};

// Reservoirs and tanks; base of junctions.
class TNode : public TModelObject {
public:
    TNode();
    QString ID;  // kept equal to the node's entry string in its list
    float X = NO_VALUE;
    float Y = NO_VALUE;
    int ResultSlot = -1;
    int ColorClass = -1;
    QStringList PropValues;  // PROP_SLOTS strings

    bool HasCoords() const { return X != NO_VALUE && Y != NO_VALUE; }
};

class TJunc : public TNode {
public:
    // One entry per demand category: base demand, pattern and category name
    // joined by carriage returns.
    QStringList DemandList;
};

struct TMapVertex {
    float X = 0.0f;
    float Y = 0.0f;
    TMapVertex* Next = nullptr;
};

class TLink : public TModelObject {
public:
    TLink();
    ~TLink() override;
    TLink(const TLink&) = delete;
    TLink& operator=(const TLink&) = delete;

    TNode* FromNode = nullptr;  // not owned
    TNode* ToNode = nullptr;    // not owned
    TMapVertex* Vertices = nullptr;  // owned list of interior points, start to end
    int ResultSlot = -1;
    int ColorClass = -1;
    QStringList PropValues;  // PROP_SLOTS strings

    void ReverseEnds();
    void FlipVertexOrder();
    int CountVertices() const;
    // Adds a vertex after the last one and returns it.
    TMapVertex* AddVertex(float x, float y);
    void ClearVertices();
};

class TPattern : public TModelObject {
public:
    QString Comment;
    QStringList Factors;
};

class TCurve : public TModelObject {
public:
    QString Comment;
    QString CurveKind = "PUMP";  // "VOLUME", "PUMP", "EFFICIENCY" or "HEADLOSS"
    QStringList XValues;
    QStringList YValues;
};

class TMapLabel : public TModelObject {
public:
    float X = NO_VALUE;
    float Y = NO_VALUE;
    TNode* AnchorNode = nullptr;  // not owned
    int MeterKind = 0;            // 0 none, 1 node, 2 link
    QString MeterTarget;
    QString MeterReading;
    QString FontFace = "Arial";
    int FontPoints = 10;
    bool Bold = false;
    bool Italic = false;
};

class TOptions {
public:
    TOptions();
    QString Title;
    QStringList Notes;
    QStringList PropValues;  // OPTION_SLOTS strings
    // The rule time step of an input file, kept so that an imported file is
    // written back with it; empty when the file gave none. It has no
    // property row.
    QString RuleStep;
    // The number of extra trials of "Unbalanced Continue n" as the file gave
    // it; empty when it gave none (10 is written then).
    QString ContinueTrials;
    // The [OPTIONS] lines of an input file that the engine reads but that
    // have no property here (pressure units, hydraulic tolerances, status
    // check frequencies, damping limit ...), each as read without its
    // comment; written back after the other options.
    QStringList KeptOptions;
    // The encoding of the input file the project came from; its files are
    // written in it, and its IDs are measured in its bytes.
    TTextEncoding FileEncoding = teUtf8;
};

struct TLabelFont {
    QString FaceName = "Arial";
    int Points = 10;
    bool Bold = false;
    bool Italic = false;
};

class TNetClipboard {
public:
    int ItemCategory = -1;
    QStringList PropValues;
    QStringList DemandList;
    TLabelFont LabelFont;
};

// One category list: entries in the order they were added, each a string (an
// ID, or a label's text) and the object it owns (none for the control and
// option items).
class TCategoryList {
public:
    int Count() const { return static_cast<int>(entries_.size()); }
    const QString& Text(int index) const { return entries_[index].Text; }
    TModelObject* Object(int index) const { return entries_[index].Object.get(); }
    // Appends an entry and returns its index; a node's ID follows the text.
    int Add(const QString& text, std::unique_ptr<TModelObject> object = nullptr);
    // Changes an entry's text (and a node's ID with it).
    void SetText(int index, const QString& text);
    void Delete(int index);
    // Deletes every entry whose flag is set (flags beyond the list count as
    // clear), keeping the order of the others, in one pass.
    void DeleteMarked(const std::vector<char>& marked);
    void Clear();
    // Position of the first entry whose text equals the text without regard
    // to letter case, or -1. Constant time: the list keeps an index of its
    // case-folded texts.
    int IndexOf(const QString& text) const;
    // The same for a text already case-folded (no copy is made).
    int IndexOfFolded(const QString& folded) const;
    // Position of the entry that owns the object, or -1.
    int IndexOfObject(const TModelObject* object) const;

private:
    struct Entry {
        QString Text;
        std::unique_ptr<TModelObject> Object;
    };
    std::vector<Entry> entries_;
    // Case-folded text -> position of its first entry and the number of
    // entries with that text. A deletion inside the list, or a change of a
    // text that other entries share, only marks the index stale; the next
    // look-up rebuilds it once, so deleting many objects in a row stays
    // linear. Renames and additions keep it current.
    struct IndexSlot {
        int First;
        int Count;
    };
    mutable QHash<QString, IndexSlot> index_;
    mutable bool indexStale_ = false;
    void RebuildIndex() const;
    void IndexEntry(int position) const;
};

// The project's network.
class TNetwork {
public:
    TNetwork();
    TNetwork(const TNetwork&) = delete;
    TNetwork& operator=(const TNetwork&) = delete;

    std::array<TCategoryList, CATEGORY_COUNT> CategoryLists;
    QStringList EditValues;         // the property editor's scratch values
    QStringList SimpleControlText;  // simple control lines as typed
    QStringList RuleText;           // rule-based control lines as typed
    TOptions Options;
    TNetClipboard CopyBuffer;

    int Count(int category) const { return CategoryLists[category].Count(); }
    TModelObject* ObjectAt(int category, int index) const;
    const QString& IdAt(int category, int index) const;

    // Typed access (category and index must be valid for the type).
    TNode* NodeAt(int category, int index) const;
    TJunc* JuncAt(int index) const;
    TLink* LinkAt(int category, int index) const;
    TMapLabel* LabelAt(int index) const;
    TPattern* PatternAt(int index) const;
    TCurve* CurveAt(int index) const;

    // Appends an object to a list and returns its index.
    int AddObject(int category, const QString& text, std::unique_ptr<TModelObject> object);
    // Frees the object, deletes the entry and moves the category's current
    // item to the same index, or to the one before when the last was deleted.
    // Links and labels that referred to a deleted node lose that reference.
    void DeleteObjectAt(int category, int index);
    // Frees the objects of categories 0-8, empties the control texts, the
    // title and the notes. The control and option items and the option
    // values stay.
    void ClearProject();

    // Category and index of the node (junctions, reservoirs, tanks in that
    // order) or link (pipes, pumps, valves) whose ID equals the ID without
    // regard to letter case; false when there is none.
    bool LookupNode(const QString& id, int& category, int& index) const;
    bool LookupLink(const QString& id, int& category, int& index) const;
    // Whether an object of the category's name space already has the ID.
    bool IdTaken(int category, const QString& id) const;
    // The same for an ID already case-folded.
    bool FoldedIdTaken(int category, const QString& folded) const;
    // A free ID for a new object of the category (categories 0-8).
    QString MakeNextId(int category);
};

// Rebuilds a junction's first demand category from its base demand (slot 3)
// and pattern (slot 4), keeping the category's name; used when either is
// edited while the junction has more than one category.
void UpdateFirstDemandCategory(TJunc& junc);

// The text of a pipe's property slot, where a blank bulk coefficient takes
// the global one and a blank wall coefficient the global one or, with a
// roughness correlation, the value it gives for the pipe's roughness under
// the head-loss formula.
QString PipeSlotText(const TLink& pipe, int slot);
// A demand category entry, and its three parts (missing parts are empty).
QString MakeDemandEntry(const QString& base, const QString& pattern, const QString& name);
void SplitDemandEntry(const QString& entry, QString& base, QString& pattern, QString& name);

// An ID is at most 15 characters with no blank; here only the blank and the
// empty ID are refused (the length is the editor's check).
bool IdHasNoBlank(const QString& id);

// The engine keeps an ID in 15 bytes of the input file's encoding.
constexpr int MAX_ID_BYTES = 15;
// Whether the ID fits those 15 bytes in the project's file encoding (and the
// encoding can hold every character of it).
bool IdFitsLength(const QString& id);
// The message of a refused value in the property editor.
extern const char* const InvalidPropertyValueText;  // "Invalid Property Value"
// Whether the object at the index of a category may take the new ID: it is
// not empty, has no blank, fits MAX_ID_BYTES and, for nodes and links, no
// other node ("Node %s already exists.") or link ("Link %s already
// exists.") has it, letter case ignored. A refusal gives its message.
bool CheckNewId(int category, int index, const QString& newId, QString& message);

// ------------------------------------------------------------------------
// Property tables.

enum TEditKind : unsigned char {
    ekReadOnly = 0,
    ekText = 1,
    ekPickList = 2,
    ekPickText = 3,
    ekDialog = 4
};

enum TEditStyle : unsigned char {
    esNone = 0,
    esNumber = 1,     // digits, the decimal separator, a leading minus
    esPosNumber = 2,  // digits and the decimal separator
    esNoSpace = 3     // anything but a blank
};

struct TPropRecord {
    const char* Title;   // a leading "*" marks a required value
    unsigned char EditStyle;  // a TEditKind
    unsigned char CharFilter;  // a TEditStyle
    int MaxChars;        // 0 = no limit
    const char* Choices;  // pick list choices separated by carriage returns
};

extern const std::array<TPropRecord, 16> JunctionProps;
extern const std::array<TPropRecord, 13> ReservoirProps;
extern const std::array<TPropRecord, 21> TankProps;
extern const std::array<TPropRecord, 19> PipeProps;
extern const std::array<TPropRecord, 17> PumpProps;
extern const std::array<TPropRecord, 15> ValveProps;
extern const std::array<TPropRecord, 7> LabelProps;
extern const std::array<TPropRecord, 11> HydraulicProps;
extern const std::array<TPropRecord, 5> QualityProps;
extern const std::array<TPropRecord, 6> ReactionProps;
extern const std::array<TPropRecord, 9> TimeProps;
extern const std::array<TPropRecord, 4> EnergyProps;

// Property rows of nodes and links map to data slots as row - 3.
constexpr int PROP_ROW_OFFSET = 3;

// ------------------------------------------------------------------------
// Defaults.

struct TDefProp {
    TDefProp();
    QStringList PropValues;  // OPTION_SLOTS strings
};

// Values given to new objects, one row per category (rows 0-5 are used).
extern std::array<TDefProp, CATEGORY_COUNT> DefaultProps;
// The built-in option defaults.
extern const std::array<const char*, OPTION_SLOTS> DefaultOptions;
// The options that an input file leaves out mean these values (the input
// file's own defaults, which differ from a new project's in the flow units,
// the headloss formula, the unbalanced option and the quality time step).
extern const std::array<const char*, OPTION_SLOTS> InputFileOptions;
// The built-in defaults of new objects, rows ocJunction .. ocValve.
QStringList BuiltInDefaults(int category);

// Sets DefaultProps rows 0-5 and ProjectNet.Options.PropValues to the
// built-in defaults.
void LoadBuiltInDefaults();

// A new node or link of the category with its category's default values, no
// coordinates and no results.
std::unique_ptr<TNode> NewNodeObject(int category);
std::unique_ptr<TLink> NewLinkObject(int category);

// ------------------------------------------------------------------------
// Variable tables.

enum TVariableOrigin : unsigned char { voProperty = 0, voResult = 1 };

struct TNodeVariable {
    const char* Caption;
    unsigned char Origin;  // a TVariableOrigin
    std::array<int, 3> OriginSlot;
    std::array<float, 4> DefaultBreaks;
};
using TLinkVariable = TNodeVariable;

struct TVariableUnits {
    QString UnitsText;
    int Decimals = 2;
};

constexpr int NODE_VARIABLES = 8;
constexpr int LINK_VARIABLES = 14;
constexpr int LINK_UNIT_ENTRIES = 13;  // link variables with a units entry

extern const std::array<TNodeVariable, NODE_VARIABLES> NodeVarTable;
extern const std::array<TLinkVariable, LINK_VARIABLES> LinkVarTable;
extern const std::array<TNodeVariable, 4> QualBreaksTable;
extern std::array<TVariableUnits, NODE_VARIABLES> NodeVarUnits;
extern std::array<TVariableUnits, LINK_UNIT_ENTRIES> LinkVarUnits;

enum TUnitBase : int { ubUS = 0, ubSI = 1 };
extern TUnitBase UnitBase;

enum TQualParam : int { qpNone = 0, qpChemical = 1, qpTrace = 2, qpAge = 3 };
// The quality parameter number of the "Parameter" option.
extern TQualParam QualParam;
// The units of the quality parameter.
extern QString QualUnits;

// After the flow units or the headloss formula changed (and after a project
// is opened or created): sets UnitBase and the labels of the input
// variables, then the quality parameter (UpdateQualParam).
void UpdateUnits();
// Sets QualParam and QualUnits from the options; labels node variable 3,
// and the output quality variables while no results are open.
void UpdateQualParam();
// At the start of a run: labels every output variable.
void SetOutputUnits();
// Resets every variable's Decimals to the start values.
void ResetDecimals();

// ------------------------------------------------------------------------
// Map and print settings held beside the network.

struct TMapExtent {
    long double MinX = 0.0L, MinY = 0.0L;
    long double MaxX = 10000.0L, MaxY = 10000.0L;
    long double DegreeLength = 111195.0L;
    long double LongitudeDegreeLength = 111195.0L;
    long double LengthFactor = 1.0L;
    unsigned char UnitsKind = 3;  // 0 feet, 1 metres, 2 degrees, 3 none
    int CoordDecimals = 2;
};
extern TMapExtent MapExtent;
extern const std::array<const char*, 4> MapUnitsNames;

struct TMapBackDrop {
    QString ImageFile;
    long double ShiftX = 0.0L;
    long double ShiftY = 0.0L;
    bool Shown = false;
};
extern TMapBackDrop MapBackdrop;

// The project's page set-up: margins in inches, header, footer, page
// numbers, title used as header, orientation.
struct TPageLayout {
    float LMargin = 1.0f, TMargin = 1.5f, RMargin = 1.0f, BMargin = 1.0f;
    QString HeaderText;
    int HeaderAlignment = 2;  // 0 left, 1 right, 2 centre
    bool HeaderEnabled = true;
    QString FooterText = "AQUORA 2";
    int FooterAlignment = 0;
    bool FooterEnabled = true;
    int PageNumbers = 6;  // 0 none .. 6 lower right
    bool TitleAsHeader = true;
    int Orientation = 0;  // 0 upright, 1 sideways
};
extern TPageLayout PageLayout;

// How the map is drawn: what is shown, symbol sizes, flow arrows, the
// background choice and the zoom thresholds of notation, labels, symbols and
// arrows.
struct TMapDisplaySettings {
    bool ShowNodeIDs = false;
    bool ShowNodeValues = false;
    bool ScaleNodesByValue = false;
    bool OutlineNodes = false;
    int NodeRadius = 4;  // 1..9
    bool ShowLinkIDs = false;
    bool ShowLinkValues = false;
    bool ScaleLinksByValue = false;
    int LinkWidth = 1;  // 1..9
    bool ShowJunctions = true;
    bool ShowTanks = true;
    bool ShowPumps = true;
    bool ShowValves = true;
    bool ShowEmitters = true;
    bool ShowSources = true;
    bool ShowLabels = true;
    bool TransparentLabels = true;
    bool TransparentNotation = false;
    unsigned char FlowArrowKind = 0;  // 0 none, 1 open, 2 filled, 3 fancy
    int FlowArrowLength = 2;
    int BackgroundIndex = 4;  // 1 white, 2 pale yellow, 3 silver, 4 black
    int NotationMinZoom = 100;
    int LabelMinZoom = 100;
    int SymbolMinZoom = 100;
    int ArrowMinZoom = 100;
    int NotationFontPoints = 7;
};
extern TMapDisplaySettings DisplaySettings;

// A colour as a 32-bit value: red in the lowest byte, then green, then blue;
// negative values are system colours.
using TColor = std::int32_t;

// The legend of one map variable: up to four class breaks.
constexpr int MAX_BREAKS = 4;
constexpr int CLASS_COLORS = MAX_BREAKS + 1;
struct TLegendScale {
    std::array<float, MAX_BREAKS> Breaks{};
    int BreakCount = MAX_BREAKS;
    int ObjectKind = 1;  // 1 node, 2 link
    int Variable = 0;
};
// One scale per map variable, indexed by the variable's number: node
// variables 1..7, link variables 1..11 (entry 0 is unused).
extern std::array<TLegendScale, NODE_VARIABLES> NodeScales;
extern std::array<TLegendScale, 12> LinkScales;
extern const std::array<TColor, CLASS_COLORS> DefaultClassColors;
extern std::array<TColor, CLASS_COLORS> NodeClassColors;
extern std::array<TColor, CLASS_COLORS> LinkClassColors;
extern bool NodeLegendFramed;
extern bool LinkLegendFramed;

// Sets the display settings, the class colours, the legend frames and every
// legend scale (from the variable's default breaks) to the built-in values.
void ResetMapDisplayDefaults();

// A registered calibration data file and the locations found in it (one
// name=value entry per location, value "1" when it is selected).
struct TCalibData {
    QString CalibPath;
    QStringList CalibSites;
};
// Node variables "Demand", "Head", "Pressure", "Quality" and link variables
// "Flow", "Velocity", "Unit Headloss".
extern std::array<TCalibData, 4> CalibNodeFiles;
extern std::array<TCalibData, 3> CalibLinkFiles;

// ------------------------------------------------------------------------
// Project and run state.

enum TRunStatus : int {
    lrSuccess = 0,
    lrWarning = 1,
    lrError = 2,
    lrWrongVersion = 3,
    lrFailed = 4,
    lrShutdown = 5,
    lrCancelled = 6,
    lrNone = 7
};
extern const std::array<const char*, 8> RunStatusText;

extern TNetwork ProjectNet;
extern bool ProjectModified;
extern bool ResultsAvailable;
extern bool ResultsStale;
extern TRunStatus LastRunState;
extern int CurrentCategory;
extern std::array<int, CATEGORY_COUNT> CurrentIndex;
extern std::array<QString, 10> IdPrefixes;  // categories ocJunction .. ocControl
extern std::array<int, 9> NextIdNumbers;    // categories ocJunction .. ocCurve
extern int IdStep;
extern bool AutoLength;

// The model's part of preparing a new project: clears the network, loads the
// built-in defaults, recomputes the units, resets the current items, the ID
// counters, the map extent and backdrop, the page layout, the calibration
// files and the state flags.
void ResetProjectModel();
// Current items after a project was opened: 0 for each non-empty list of
// categories 0-8, else -1; the control and option lists 0.
void SetOpenedCurrentItems();

#endif
