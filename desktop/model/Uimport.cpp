/*
 * Reads network, scenario and map text files into the global project model, ProjectNet. A load
 * function builds one TInputReader, which indexes the objects already in the project by ID and
 * then takes the file line by line: a heading sets the current section, and a data line is split
 * into tokens and sent to a handler chosen by file kind and section. Handlers return 0 or an error
 * code, and an error is recorded without stopping the load. After a network or scenario file,
 * Finish must run to complete the demand categories. The error report is then kept in file-level
 * variables for the caller to query, and progress goes to an optional feedback object that may be
 * null.
 */
#include "Uimport.h"

#include "Uglobals.h"
#include "Uutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringDecoder>

#include <cmath>
#include <functional>

// ------------------------------------------------------------------------
// Feedback defaults: nothing is shown.

TImportFeedback::~TImportFeedback() = default;
void TImportFeedback::ShowStatus(const QString&) {}
void TImportFeedback::ShowBusy(bool) {}
void TImportFeedback::ShowProgress(int) {}
void TImportFeedback::ShowWarning(const QString&) {}
void TImportFeedback::ShowError(const QString&) {}
void TImportFeedback::ShowErrorReport(const QString&, const QStringList&) {}
void TImportFeedback::RefreshViews() {}

QString MapFileMissingText(const QString& fileName) {
    return "Map file " + fileName + " does not exist.";
}

QString MapFileErrorText(const QString& fileName) { return "Could not read map file " + fileName; }

QString NotDataFileText(const QString& fileName) {
    return fileName + " is not a valid AQUORA data file.";
}

QString NotInputFileText(const QString& fileName) {
    return "Could not read file " + fileName + ".\n\n" +
           "File is probably not a valid AQUORA project or input file.";
}

QString CannotOpenFileText(const QString& fileName) {
    return "Could not open file " + fileName + ".\n\n" +
           "Check that file is not in use by another program.";
}

namespace {

// Section codes: positions in SectionWords.
enum TSection : int {
    // The code before any known heading has been seen. A data line met in this state makes
    // ReadLine refuse the file.
    sNone = -1,
    sTitle = 0, sJunctions, sReservoirs, sTanks, sPipes, sPumps, sValves, sControls, sRules,
    sDemands, sRoughness, sEnergy, sEmitters, sSources, sPatterns, sCurves, sQuality, sStatus,
    sReactions, sMixing, sReport, sTimes, sOptions, sEnd, sCoordinates, sVertices, sLabels,
    sBackdrop, sDiameters, sTags
};

// Order matters: sPipes is 4 because "[PIPES" stands at index 4. The closing bracket is left out
// here, and AddError puts it back when it prints the section name.
const QStringList SectionWords = {
    "[TITLE", "[JUNCTIONS", "[RESERVOIRS", "[TANKS", "[PIPES", "[PUMPS", "[VALVES", "[CONTROLS",
    "[RULES", "[DEMANDS", "[ROUGHNESS", "[ENERGY", "[EMITTERS", "[SOURCES", "[PATTERNS",
    "[CURVES", "[QUALITY", "[STATUS", "[REACTIONS", "[MIXING", "[REPORT", "[TIMES", "[OPTIONS",
    "[END", "[COORDINATES", "[VERTICES", "[LABELS", "[BACKDROP", "[DIAMETERS", "[TAGS"};

// StatusWords and StatusChoices run in parallel: the index found in the first picks the spelling
// stored in the model from the second. ReadStatus also relies on CLOSED being index 1.
const QStringList StatusWords = {"OPEN", "CLOSED", "CV"};
const QStringList StatusChoices = {"Open", "Closed", "CV"};
const QStringList PumpWords = {"POWER", "PATTERN", "HEAD", "EFFIC", "SPEED"};
const QStringList SourceWords = {"CONCEN", "MASS", "SETPOINT", "FLOWPACED"};
const QStringList EnergyWords = {"GLOBAL", "PUMP", "EFFIC", "PRICE", "PATTERN", "DEMAND"};
// The index found here is added to opt::PumpEffic or slot::PumpEffic to reach the target, so this
// order must stay the order of those slots.
const QStringList EnergyItems = {"EFFIC", "PRICE", "PATTERN"};
const QStringList CurveKinds = {"VOLUME", "PUMP", "EFFICIENCY", "HEADLOSS"};
// ReadReaction switches on these positions: ORDER is 0, BULK 4, WALL 5 and TANK 6. Inserting a
// word shifts the cases after it.
const QStringList ReactionWords = {"ORDER", "GLOBAL", "LIMIT", "ROUGH", "BULK", "WALL", "TANK"};
const QStringList MixingWords = {"MIXED", "2COMP", "FIFO", "LIFO"};
const QStringList MixingChoices = {"Mixed", "2Comp", "FIFO", "LIFO"};
const QStringList StatisticWords = {"NONE", "AVERAGE", "MINIMUM", "MAXIMUM", "RANGE"};
// ReadTimes scales by position: 0 is days, 3 is minutes, 4 is seconds, and the two words for hours
// need no scaling.
const QStringList TimeUnitWords = {"DAY", "HR", "HOUR", "MIN", "SEC"};
const QStringList TimeWords = {"DURA", "HYDR", "QUAL", "PATT", "REPO", "RULE", "MINI"};
// The positions are the case labels of ReadOption, so TOLE must stay at 15, SEGM at 16 and MAP at
// 17.
const QStringList OptionWords = {"UNIT", "HEAD", "SPEC", "VISC", "TRIA", "ACCU", "UNBA",
                                 "PATT", "DEMA", "EMIT", "STAT", "QUAL", "PRES", "DIFF",
                                 "",     "TOLE", "SEGM", "MAP"};
const QStringList BackdropWords = {"DIMENSIONS", "UNITS", "FILE", "OFFSET"};

// Listed errors; further errors are only counted.
constexpr int LISTED_ERRORS = 10;

// Error codes of the reader.
constexpr int ERR_SYNTAX = 201;
constexpr int ERR_NO_NODE = 203;
constexpr int ERR_NO_LINK = 204;
constexpr int ERR_DUPLICATE = 215;

// The kind of file selects the handler table, while the read mode selects whether objects are made
// or changed. They are separate because a map file named by a network file is read as fkMap by a
// reader still in rmCreate.
enum TFileKind { fkNetwork, fkScenario, fkMap };
enum TReadMode { rmCreate, rmModify };

// IDs are compared without regard to letter case, so "p1" and "P1" are one object. The lookup
// tables are keyed by this folded form; a raw ID used as a key would miss objects with capitals in
// their names.
QString Key(const QString& id) { return id.toCaseFolded(); }

bool Same(const QString& a, const char* b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool IsNumber(const QString& text) {
    float v = 0.0f;
    return TextToSingle(text, v);
}

// Parses through double, so the result has no more than double precision. Infinite and NaN values
// are refused, and value is left untouched on failure.
bool ParseExtended(const QString& text, long double& value) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// Engine option keywords that the model keeps as lines (an option line
// begins with the keyword, letter case ignored).
bool BeginsWith(const QString& token, const char* keyword) {
    return token.startsWith(QLatin1String(keyword), Qt::CaseInsensitive);
}

// Whether an [OPTIONS] line is one that the engine reads but the model has
// no property for. The two-word keywords are told apart as the engine does,
// before the model's own keywords, so that "DEMAND MODEL" is not taken for
// the demand multiplier nor "HEADERROR" for the headloss formula.
bool IsKeptOption(const QStringList& t) {
    // Gives second something to refer to when the line has one token. The list itself must not be
    // empty, which ReadLine ensures by passing over blank lines before it dispatches.
    const QString none;
    const QString& k = t[0];
    const QString& second = t.size() > 1 ? t[1] : none;
    if (BeginsWith(k, "DEMA") && BeginsWith(second, "MODEL")) return true;
    if (BeginsWith(k, "PRES")) return true;  // pressure units, pressure exponent
    // Needs both words, as in "MINIMUM PRESSURE" or "REQUIRED PRESSURE"; the first word alone is
    // not enough.
    if ((BeginsWith(k, "MINI") || BeginsWith(k, "REQU")) && BeginsWith(second, "PRES")) return true;
    for (const char* word : {"DAMPLIMIT", "HEADERROR", "FLOWCHANGE", "HYDR", "VERI", "HTOL", "QTOL",
                             "RQTOL", "CHECKFREQ", "MAXCHECK"})
        if (BeginsWith(k, word)) return true;
    return false;
}

// A network object found by ID, with its category.
struct TRef {
    // A failed lookup returns this default, with category -1 and a null object. Testing Category
    // against an expected value therefore covers both an unknown ID and an object of the wrong
    // type, which the modify handlers rely on.
    int Category = -1;
    TModelObject* Object = nullptr;
};

// Holds the state of one load. The tables keep plain pointers to objects that ProjectNet owns, so
// nothing may delete those objects while the reader is still reading. Whatever creates or renames
// an object must update the matching table as well, or later lines will not find it.
class TInputReader {
public:
    TInputReader(TReadMode mode, TImportFeedback* ui);

    // May be called again on the same reader, as LoadNetworkFile does for the map file. The
    // position in the file, the section and the cache start afresh, while the lookup tables, the
    // error count and the error list carry on.
    TImportStatus ReadFile(const QString& fileName, TFileKind kind, int startSection);
    // End of a network or scenario file: demand categories and control texts.
    void Finish();
    // The listed errors and, when more were counted, the closing line.
    QStringList ErrorReport() const;

    int ErrorCount = 0;
    bool DimensionsRead = false;
    QString MapFileName;
    // The encoding of the last file read.
    TTextEncoding Encoding = teUtf8;

private:
    // The line loop.
    bool ReadLine(const QString& line);
    void StartSection(int section);
    void AddError(int code, const QString& line);
    int Dispatch();
    int CreateHandler();
    int ModifyHandler();
    int MapHandler();

    // A token past the end reads as an empty string, so handlers can take optional fields without
    // a length test. The index must not be negative. The empty string is static because a
    // reference to it is returned.
    const QString& T(int k) const {
        static const QString none;
        return k < tokens_.size() ? tokens_[k] : none;
    }
    int N() const { return static_cast<int>(tokens_.size()); }

    // Lookups.
    TRef FindNode(const QString& id) const { return nodes_.value(Key(id)); }
    TRef FindLink(const QString& id) const { return links_.value(Key(id)); }
    TNode* NodeOf(const QString& id) const { return static_cast<TNode*>(FindNode(id).Object); }
    // Applies f to each object named by a target: the ID itself, or every
    // integer from the first to the second as an ID (when the first is a
    // positive integer and a second is given).
    void ForEachTarget(const QHash<QString, TRef>& table, const QString& first, const QString* second,
                       const std::function<void(const TRef&)>& f) const;

    // Create-mode handlers.
    int NewNode(int category, TNode*& node);
    int NewLink(int category, TLink*& link);
    // The error of a line about a link that is not in the model: none when
    // its own line was refused for an undefined node, else 204.
    int MissingLink(const QString& id) const;
    int ReadJunction();
    int ReadTank();
    int ReadPipe();
    int ReadPump();
    int ReadValve();
    int ReadTag();
    int ReadDemand();
    int ReadRoughness();
    int ReadEnergy();
    int ReadEmitter();
    int ReadSource();
    int ReadPattern();
    int ReadCurve();
    int ReadQuality();
    int ReadStatus();
    int ReadReaction();
    int ReadMixing();
    int ReadReport();
    int ReadTimes();
    int ReadOption();
    void AddDemandCategory(TJunc* junc);
    TCurve* NewCurve(const QString& id, const QString& comment);
    // Gives a curve made from a numeric pump line a new free ID.
    void MovePumpCurve(TCurve* curve);

    // Modify-mode handlers.
    int ModifyDemand();
    int ModifyPipeValue(int valueSlot);
    int ModifyQuality();
    int ModifyReaction();

    // Map sections.
    int ReadCoordinate();
    int ReadVertex();
    int ReadLabel();
    int ReadBackdrop();

    TReadMode mode_;
    TImportFeedback* ui_;
    TFileKind kind_ = fkNetwork;
    int section_ = sNone;
    bool ended_ = false;
    // Set by a [DEMANDS] heading outside map files. It tells Finish whether a scenario touched the
    // demands at all.
    bool hadDemands_ = false;
    int lineNumber_ = 0;
    QString data_;         // the line before its comment
    QString comment_;      // the current line's comment
    // Patterns and curves take their description from the line directly above their first line. A
    // line without a semicolon clears it, so a comment further up is not picked up.
    QString prevComment_;  // the comment of the line before
    QStringList tokens_;
    QStringList errorLines_;

    QHash<QString, TRef> nodes_;
    QHash<QString, TRef> links_;
    QHash<QString, TPattern*> patterns_;
    QHash<QString, TCurve*> curves_;
    // The tail of a link's vertex chain, so that adding a vertex does not walk the chain again for
    // every line.
    QHash<TLink*, TMapVertex*> lastVertex_;
    // Links whose line named an undefined node: they are not made, and later
    // lines about them are passed over (their error is already listed).
    QSet<QString> droppedLinks_;
    // The curves made from numeric pump lines, with their pumps.
    QHash<TCurve*, TLink*> pumpCurves_;
    // The pattern or curve of the previous line of its section.
    QString cachedKey_;
    // Points to a TPattern in one section and a TCurve in the other, and is cast without a check.
    // StartSection and ReadFile clear it so that a pointer from one section is never cast to the
    // other type.
    TModelObject* cached_ = nullptr;
};

// Indexes what the project holds at this moment. A scenario or map file finds its targets this
// way, and in create mode an ID already present counts as a duplicate. The loops need the category
// codes from ocJunction to ocTank, and from ocPipe to ocValve, to be consecutive.
TInputReader::TInputReader(TReadMode mode, TImportFeedback* ui) : mode_(mode), ui_(ui) {
    for (int c = ocJunction; c <= ocTank; ++c)
        for (int i = 0; i < ProjectNet.Count(c); ++i)
            nodes_.insert(Key(ProjectNet.IdAt(c, i)), TRef{c, ProjectNet.ObjectAt(c, i)});
    for (int c = ocPipe; c <= ocValve; ++c)
        for (int i = 0; i < ProjectNet.Count(c); ++i)
            links_.insert(Key(ProjectNet.IdAt(c, i)), TRef{c, ProjectNet.ObjectAt(c, i)});
    for (int i = 0; i < ProjectNet.Count(ocPattern); ++i)
        patterns_.insert(Key(ProjectNet.IdAt(ocPattern, i)), ProjectNet.PatternAt(i));
    for (int i = 0; i < ProjectNet.Count(ocCurve); ++i)
        curves_.insert(Key(ProjectNet.IdAt(ocCurve, i)), ProjectNet.CurveAt(i));
}

// Reads the whole file into memory, decodes it and feeds it to ReadLine. With startSection sNone
// the file must have a known heading before its first data line; passing sCoordinates lets a map
// file begin with plain coordinate lines. An empty file is a success with nothing read.
TImportStatus TInputReader::ReadFile(const QString& fileName, TFileKind kind, int startSection) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return imCannotOpen;
    const QByteArray bytes = file.readAll();
    // A read that breaks off still returns the bytes it got. Checking the error here keeps a
    // partly read file from being imported as if it were complete.
    if (file.error() != QFileDevice::NoError) return imCannotOpen;
    file.close();
    const QString text = DecodeFileText(bytes, Encoding);

    kind_ = kind;
    section_ = startSection;
    ended_ = false;
    lineNumber_ = 0;
    comment_.clear();
    cached_ = nullptr;
    cachedKey_.clear();

    const qsizetype total = text.size();
    // Starts below any real percentage, so the first line reports progress even when it is 0.
    // After that a report is sent only when the whole number changes, not once per line.
    int shown = -1;
    qsizetype pos = 0;
    while (pos < total) {
        qsizetype end = text.indexOf('\n', pos);
        if (end < 0) end = total;
        QString line = text.mid(pos, end - pos);
        if (line.endsWith('\r')) line.chop(1);
        // Without a final line break, end equals total and pos becomes total + 1. That ends the
        // loop, and the min below keeps the percentage from passing 100.
        pos = end + 1;
        if (ui_) {
            const int percent = static_cast<int>(std::min<qsizetype>(pos, total) * 100 / total);
            if (percent != shown) {
                shown = percent;
                ui_->ShowProgress(percent);
            }
        }
        if (!ReadLine(line)) return imNotInputFile;
    }
    return imSuccess;
}

// Returns false only for a data line that comes before any known section, which marks the file as
// not an input file. Errors in single lines are recorded and still return true, so the rest of the
// file is read.
bool TInputReader::ReadLine(const QString& line) {
    ++lineNumber_;
    // Must be saved before comment_ is replaced below, and for every line, headings and blank
    // lines included, so that it really belongs to the line directly above.
    prevComment_ = comment_;
    const qsizetype semicolon = line.indexOf(';');
    data_ = semicolon >= 0 ? line.left(semicolon) : line;
    comment_ = semicolon >= 0 ? line.mid(semicolon + 1) : QString();
    if (ended_) return true;  // lines after [END are read and ignored
    tokens_ = SplitTokens(data_);

    // Tested before the title and control sections, which take lines as raw text. Otherwise those
    // sections would swallow the next heading and never end.
    if (!tokens_.isEmpty() && tokens_[0].startsWith('[')) {
        const int section = MatchKeyword(tokens_[0], SectionWords, 5);
        if (section < 0)
            AddError(ERR_SYNTAX, line);
        else
            StartSection(section);
        return true;
    }
    if (section_ == sTitle) {
        if (!tokens_.isEmpty() && kind_ != fkMap) {
            TOptions& options = ProjectNet.Options;
            // The first line with data becomes the title and the following ones become notes. The
            // whole line is stored, including anything after a semicolon. If the project already
            // has a title, as it may in a scenario load, the lines all go to the notes.
            if (options.Title.isEmpty())
                options.Title = line;
            else
                options.Notes.append(line);
        }
        return true;
    }
    if (section_ == sControls || section_ == sRules) {
        // Control and rule lines are kept as written, with their comments and blank lines, because
        // they are stored as text rather than parsed. Finish later trims the blank lines at the
        // end.
        if (kind_ != fkMap) (section_ == sControls ? ProjectNet.SimpleControlText : ProjectNet.RuleText).append(line);
        return true;
    }
    // Comes before the section test, so blank and comment lines above the first heading do not get
    // the file refused.
    if (tokens_.isEmpty()) return true;
    if (section_ < 0) return false;
    const int code = Dispatch();
    if (code > 0) AddError(code, line);
    return true;
}

// Clears the cached pattern or curve, marks the end of input, and in modify mode empties the
// control or rule text so that the scenario's own lines replace it. In create mode the lines are
// added to what is there.
void TInputReader::StartSection(int section) {
    section_ = section;
    cached_ = nullptr;
    cachedKey_.clear();
    if (section == sEnd) {
        ended_ = true;
        return;
    }
    // A separate map load runs in modify mode, so without this return a [CONTROLS] heading in a
    // map file would erase the project's controls.
    if (kind_ == fkMap) return;
    if (section == sDemands) hadDemands_ = true;
    if (mode_ == rmModify) {
        if (section == sControls) ProjectNet.SimpleControlText.clear();
        if (section == sRules) ProjectNet.RuleText.clear();
    }
}

void TInputReader::AddError(int code, const QString& line) {
    ++ErrorCount;
    if (ErrorCount > LISTED_ERRORS) return;
    const QString section = section_ >= 0 ? SectionWords[section_] : QString("[");
    errorLines_ << "Error " + QString::number(code) + " at line " + QString::number(lineNumber_) + ":"
                << section + "]" << line << QString();
}

QStringList TInputReader::ErrorReport() const {
    QStringList lines = errorLines_;
    // With 13 errors, ten are listed and the closing line says that 3 more were found.
    if (ErrorCount > LISTED_ERRORS)
        lines << QString::number(ErrorCount - LISTED_ERRORS) + " more errors found in file.";
    return lines;
}

int TInputReader::Dispatch() {
    switch (kind_) {
        case fkNetwork: return CreateHandler();
        case fkScenario: return ModifyHandler();
        case fkMap: return MapHandler();
    }
    return 0;
}

// Also the fallback for the network and scenario handlers, so map sections work in those files
// too. A known section with no handler for the kind of file returns 0 and is passed over without
// an error.
int TInputReader::MapHandler() {
    switch (section_) {
        case sCoordinates: return ReadCoordinate();
        case sVertices: return ReadVertex();
        case sLabels: return ReadLabel();
        case sBackdrop: return ReadBackdrop();
        default: return 0;
    }
}

int TInputReader::CreateHandler() {
    switch (section_) {
        case sJunctions: return ReadJunction();
        case sReservoirs:
        // Both sections share one handler, which tells reservoirs from tanks by the number of
        // tokens and not by the heading.
        case sTanks: return ReadTank();
        case sPipes: return ReadPipe();
        case sPumps: return ReadPump();
        case sValves: return ReadValve();
        case sTags: return ReadTag();
        case sDemands: return ReadDemand();
        case sRoughness: return ReadRoughness();
        case sEnergy: return ReadEnergy();
        case sEmitters: return ReadEmitter();
        case sSources: return ReadSource();
        case sPatterns: return ReadPattern();
        case sCurves: return ReadCurve();
        case sQuality: return ReadQuality();
        case sStatus: return ReadStatus();
        case sReactions: return ReadReaction();
        case sMixing: return ReadMixing();
        case sReport: return ReadReport();
        case sTimes: return ReadTimes();
        case sOptions: return ReadOption();
        default: return MapHandler();
    }
}

int TInputReader::ModifyHandler() {
    switch (section_) {
        case sDemands: return ModifyDemand();
        case sDiameters: return ModifyPipeValue(slot::PipeDiam);
        case sRoughness: return ModifyPipeValue(slot::PipeRough);
        case sQuality: return ModifyQuality();
        case sReactions: return ModifyReaction();
        default: return MapHandler();
    }
}

// Unknown IDs are passed over without an error. With two tokens "10" and "20", f runs for the
// objects whose IDs are "10" to "20". If the first token is not a positive integer, it is taken as
// a plain ID and the second is ignored. If the second is not a number it counts as 0, so the range
// is empty.
void TInputReader::ForEachTarget(const QHash<QString, TRef>& table, const QString& first,
                                 const QString* second, const std::function<void(const TRef&)>& f) const {
    auto literal = [&] {
        const TRef ref = table.value(Key(first));
        if (ref.Object) f(ref);
    };
    if (!second) {
        literal();
        return;
    }
    bool ok = false;
    qint64 from = first.toLongLong(&ok);
    if (!ok) from = 0;
    qint64 to = second->toLongLong(&ok);
    if (!ok) to = 0;
    if (from <= 0) {
        literal();
        return;
    }
    if (to < from) return;
    // Work is bounded by the size of the table: a range of 1 to 1000000000 over 500 links visits
    // 500 entries instead of a billion numbers. Both ends are positive here, so the subtraction
    // cannot overflow.
    if (to - from < table.size()) {
        // Counts the offset and not the ID itself, so the loop also ends correctly when the upper
        // end is the largest 64-bit value.
        for (qint64 k = 0; k <= to - from; ++k) {
            const TRef ref = table.value(QString::number(from + k));
            if (ref.Object) f(ref);
        }
        return;
    }
    // A range wider than the table: visit the objects whose IDs are such
    // integers instead of every integer.
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        const qint64 v = it.key().toLongLong(&ok);
        // Comparing with the printed number rejects IDs such as "007", which the direct lookup
        // above would not find either. Both ways of walking a range thus select the same objects.
        if (ok && v >= from && v <= to && it.key() == QString::number(v)) f(it.value());
    }
}

// ------------------------------------------------------------------------
// Create mode: nodes and links

int TInputReader::NewNode(int category, TNode*& node) {
    node = nullptr;
    const QString& id = T(0);
    if (!IdHasNoBlank(id)) return ERR_SYNTAX;
    if (nodes_.contains(Key(id))) return ERR_DUPLICATE;
    std::unique_ptr<TNode> object = NewNodeObject(category);
    object->PropValues[slot::Comment] = comment_;
    // The plain pointer is taken before ownership moves to ProjectNet, since the unique_ptr is
    // empty afterwards.
    node = object.get();
    ProjectNet.AddObject(category, id, std::move(object));
    nodes_.insert(Key(id), TRef{category, node});
    return 0;
}

int TInputReader::ReadJunction() {
    TNode* node = nullptr;
    if (const int code = NewNode(ocJunction, node)) return code;
    // ID Elevation [Demand [Pattern]]
    for (int k = 1; k < N() && k <= 3; ++k) node->PropValues[k + 1] = T(k);
    return 0;
}

int TInputReader::ReadTank() {
    // "R1 120 Pat" has three tokens and makes a reservoir, while "T1 50 3 0 10 40" has six and
    // makes a tank.
    const int category = N() > 3 ? ocTank : ocReservoir;
    TNode* node = nullptr;
    if (const int code = NewNode(category, node)) return code;
    // Reservoir: ID Head [Pattern]; tank: ID Elev Init Min Max Diam [MinVol [VolCurve]].
    const int lastToken = category == ocTank ? 7 : 2;
    for (int k = 1; k < N() && k <= lastToken; ++k) node->PropValues[k + 1] = T(k);
    return 0;
}

// Makes a link only when both end nodes are already in the table, so the node sections have to
// come before the link sections in the file. On an error link stays null, and callers test that
// before they fill in the remaining fields.
int TInputReader::NewLink(int category, TLink*& link) {
    link = nullptr;
    if (N() < 3) return ERR_SYNTAX;
    const QString& id = T(0);
    if (!IdHasNoBlank(id)) return ERR_SYNTAX;
    if (links_.contains(Key(id))) return ERR_DUPLICATE;
    TNode* from = NodeOf(T(1));
    TNode* to = NodeOf(T(2));
    if (!from || !to) {
        // No half-made link: what is not written to the input file is not
        // in the model either.
        droppedLinks_.insert(Key(id));
        return ERR_NO_NODE;
    }
    std::unique_ptr<TLink> object = NewLinkObject(category);
    object->PropValues[slot::Comment] = comment_;
    object->FromNode = from;
    object->ToNode = to;
    link = object.get();
    ProjectNet.AddObject(category, id, std::move(object));
    links_.insert(Key(id), TRef{category, link});
    // An ID dropped earlier can still be defined by a later, valid line. Errors about an unknown
    // link under this ID are then no longer held back.
    droppedLinks_.remove(Key(id));
    return 0;
}

int TInputReader::MissingLink(const QString& id) const {
    return droppedLinks_.contains(Key(id)) ? 0 : ERR_NO_LINK;
}

int TInputReader::ReadPipe() {
    TLink* link = nullptr;
    const int code = NewLink(ocPipe, link);
    if (!link) return code;
    QStringList& v = link->PropValues;
    for (int k = 3; k < N() && k <= 5; ++k) v[k - 1] = T(k);  // length, diameter, roughness
    auto status = [](const QString& token) {
        const int s = MatchKeyword(token, StatusWords, 4);
        return s >= 0 ? StatusChoices[s] : token;
    };
    // The seventh token may be either a status or a loss coefficient, so the keyword match
    // decides. "P1 A B 1000 12 100 CLOSED" sets the status, and "P1 A B 1000 12 100 0.5" sets the
    // loss. With eight tokens the order is fixed: loss, then status.
    if (N() == 7) {
        if (MatchKeyword(T(6), StatusWords, 4) >= 0)
            v[slot::PipeStatus] = status(T(6));
        else
            v[slot::PipeMloss] = T(6);
    } else if (N() == 8) {
        v[slot::PipeMloss] = T(6);
        v[slot::PipeStatus] = status(T(7));
    }
    return code;
}

TCurve* TInputReader::NewCurve(const QString& id, const QString& comment) {
    auto curve = std::make_unique<TCurve>();
    curve->Comment = comment;
    TCurve* raw = curve.get();
    ProjectNet.AddObject(ocCurve, id, std::move(curve));
    curves_.insert(Key(id), raw);
    return raw;
}

// Renames the curve in the project list, the lookup table and the pump that uses it. The curve
// must be a key of pumpCurves_, because the pump pointer is used without a test; ReadCurve checks
// this first.
void TInputReader::MovePumpCurve(TCurve* curve) {
    TCategoryList& list = ProjectNet.CategoryLists[ocCurve];
    const int index = list.IndexOfObject(curve);
    if (index < 0) return;
    const QString id = ProjectNet.MakeNextId(ocCurve);  // the old ID is taken, so it differs
    // The old key has to go before SetText, because it is read from the list entry that SetText
    // overwrites.
    curves_.remove(Key(list.Text(index)));
    list.SetText(index, id);
    curves_.insert(Key(id), curve);
    pumpCurves_.value(curve)->PropValues[slot::PumpCurve] = id;
}

int TInputReader::ReadPump() {
    TLink* link = nullptr;
    const int code = NewLink(ocPump, link);
    if (!link) return code;
    QStringList& v = link->PropValues;
    if (N() <= 3) return code;
    if (IsNumber(T(3))) {
        // Numeric form: a power, one design point (head, flow) or three
        // points (shutoff head, head and flow, head and flow), as the
        // engine reads it: values after the fifth are not read.
        if (N() == 4) {
            v[slot::PumpPower] = T(3);
            return code;
        }
        const QString curveId = ProjectNet.MakeNextId(ocCurve);
        TCurve* curve = NewCurve(curveId, "Pump curve for Pump " + T(0));
        curve->CurveKind = "PUMP";
        // Remembered so that ReadCurve can recognise this curve as a generated one and free its ID
        // if the file defines a curve of the same name.
        pumpCurves_.insert(curve, link);
        auto point = [curve](const QString& x, const QString& y) {
            curve->XValues.append(x);
            curve->YValues.append(y);
        };
        if (N() == 5) {
            // The line gives head before flow, but a curve point is flow, then head, hence the
            // swapped tokens. "PU1 A B 50 600" gives the point (600, 50).
            point(T(4), T(3));
        } else if (N() >= 8) {
            // The first value is the head at zero flow. "PU1 A B 80 60 500 40 900" gives the
            // points (0, 80), (500, 60) and (900, 40).
            point("0", T(3));
            point(T(5), T(4));
            point(T(7), T(6));
        }
        v[slot::PumpCurve] = curveId;
        return code;
    }
    // Keyword form: pairs of word and value in free order. An unknown word is skipped together
    // with its value, and a last word without a value is ignored.
    for (int i = 3; i + 1 < N(); i += 2) {
        switch (MatchKeyword(T(i), PumpWords, 4)) {
            case 0: v[slot::PumpPower] = T(i + 1); break;
            case 1: v[slot::PumpPattern] = T(i + 1); break;
            case 2: v[slot::PumpCurve] = T(i + 1); break;
            case 3: v[slot::PumpEffic] = T(i + 1); break;
            case 4: v[slot::PumpSpeed] = T(i + 1); break;
            default: break;
        }
    }
    return code;
}

int TInputReader::ReadValve() {
    TLink* link = nullptr;
    const int code = NewLink(ocValve, link);
    if (!link) return code;
    QStringList& v = link->PropValues;
    for (int k = 3; k < N() && k <= 6; ++k) v[k - 1] = T(k);  // diameter, type, setting, loss
    v[slot::ValveType] = v[slot::ValveType].toUpper();
    return code;
}

// ------------------------------------------------------------------------
// Create mode: other sections

int TInputReader::ReadTag() {
    if (N() < 3) return ERR_SYNTAX;
    if (Same(T(0), "NODE")) {
        TNode* node = NodeOf(T(1));
        if (!node) return ERR_NO_NODE;
        node->PropValues[slot::Tag] = T(2);
        return 0;
    }
    // An unknown node is always an error here, but an unknown link goes through MissingLink, so
    // that a link refused earlier is not reported a second time.
    if (Same(T(0), "LINK")) {
        const TRef ref = FindLink(T(1));
        if (!ref.Object) return MissingLink(T(1));
        static_cast<TLink*>(ref.Object)->PropValues[slot::Tag] = T(2);
        return 0;
    }
    return ERR_SYNTAX;
}

// Used in both modes for a line "ID demand [pattern]"; the caller must have checked for at least
// two tokens. A junction read with demand 5 and then listed under [DEMANDS] with 3 ends up with 3
// as its own demand, and further lines add categories without touching that value.
void TInputReader::AddDemandCategory(TJunc* junc) {
    const QString pattern = N() > 2 ? T(2) : QString();
    if (junc->DemandList.isEmpty()) {
        // The first category is the junction's own demand and pattern.
        junc->PropValues[slot::JuncDemand] = T(1);
        junc->PropValues[slot::JuncPattern] = pattern;
    }
    junc->DemandList.append(MakeDemandEntry(T(1) + " ", pattern + " ", comment_ + " "));
}

int TInputReader::ReadDemand() {
    if (N() < 2) return ERR_SYNTAX;
    // Tested before the node lookup, so on a demand line the word MULTIPLY always means the global
    // multiplier, even if a node has that ID.
    if (Same(T(0), "MULTIPLY")) {
        if (!IsNumber(T(1))) return ERR_SYNTAX;
        ProjectNet.Options.PropValues[opt::DemandMult] = T(1);
        return 0;
    }
    const TRef ref = FindNode(T(0));
    if (!ref.Object) return ERR_NO_NODE;
    // Demands for reservoirs and tanks are accepted and dropped without an error.
    if (ref.Category == ocJunction) AddDemandCategory(static_cast<TJunc*>(ref.Object));
    return 0;
}

int TInputReader::ReadRoughness() {
    if (N() < 2) return ERR_SYNTAX;
    // The value is the last token in both forms: "10 130" sets pipe 10, and "10 20 130" sets pipes
    // 10 to 20.
    const QString value = T(N() - 1);
    ForEachTarget(links_, T(0), N() == 3 ? &tokens_[1] : nullptr, [&](const TRef& ref) {
        if (ref.Category == ocPipe) static_cast<TLink*>(ref.Object)->PropValues[slot::PipeRough] = value;
    });
    return 0;
}

int TInputReader::ReadEnergy() {
    if (N() < 3) return ERR_SYNTAX;
    QStringList& options = ProjectNet.Options.PropValues;
    switch (MatchKeyword(T(0), EnergyWords, 4)) {
        case 0: {  // GLOBAL
            const int item = MatchKeyword(T(1), EnergyItems, 4);
            if (item < 0) return ERR_SYNTAX;
            // For "GLOBAL PRICE 0.1", item is 1, so the value goes to the slot after
            // opt::PumpEffic. Pump lines use the same offset on the pump's own slots.
            options[opt::PumpEffic + item] = T(2);
            return 0;
        }
        case 1: {  // PUMP
            if (N() < 4) return ERR_SYNTAX;
            const TRef ref = FindLink(T(1));
            if (!ref.Object) return MissingLink(T(1));
            if (ref.Category != ocPump) return ERR_SYNTAX;
            const int item = MatchKeyword(T(2), EnergyItems, 4);
            if (item < 0) return ERR_SYNTAX;
            static_cast<TLink*>(ref.Object)->PropValues[slot::PumpEffic + item] = T(3);
            return 0;
        }
        case 5:  // DEMAND
            options[opt::DemandCharge] = T(2);
            return 0;
        case -1:
            return ERR_SYNTAX;
        default:
            return 0;
    }
}

int TInputReader::ReadEmitter() {
    if (N() < 2) return ERR_SYNTAX;
    const TRef ref = FindNode(T(0));
    if (!ref.Object) return ERR_NO_NODE;
    if (ref.Category == ocJunction) static_cast<TNode*>(ref.Object)->PropValues[slot::JuncEmitter] = T(1);
    return 0;
}

int TInputReader::ReadSource() {
    if (N() < 2) return ERR_SYNTAX;
    const TRef ref = FindNode(T(0));
    if (!ref.Object) return ERR_NO_NODE;
    const int kind = MatchKeyword(T(1), SourceWords, 4);
    // The source kind may be left out. "N1 MASS 5 P1" has its strength in token 2 and "N1 5 P1" in
    // token 1; the second form is stored as CONCEN.
    const int q = kind >= 0 ? 2 : 1;
    if (q >= N() || !IsNumber(T(q))) return ERR_SYNTAX;
    QStringList& v = static_cast<TNode*>(ref.Object)->PropValues;
    // Strength, pattern and kind fill three consecutive slots. Where they begin depends on the
    // node's category.
    const int s = SourceQualSlot(ref.Category);
    v[s] = T(q);
    v[s + 1] = q + 1 < N() ? T(q + 1) : QString();
    v[s + 2] = kind >= 0 ? SourceWords[kind] : QString("CONCEN");
    return 0;
}

// A pattern may run over several lines that repeat its ID, and their factors are appended in file
// order. Consecutive lines use the cached pointer, while a pattern taken up again later in the
// section is found through the table. Only the line that creates the pattern sets its comment.
int TInputReader::ReadPattern() {
    const QString& id = T(0);
    if (!IdHasNoBlank(id)) return ERR_SYNTAX;
    const QString key = Key(id);
    TPattern* pattern = nullptr;
    if (cached_ && key == cachedKey_) {
        pattern = static_cast<TPattern*>(cached_);
    } else {
        pattern = patterns_.value(key);
        if (!pattern) {
            auto object = std::make_unique<TPattern>();
            object->Comment = prevComment_;
            pattern = object.get();
            ProjectNet.AddObject(ocPattern, id, std::move(object));
            patterns_.insert(key, pattern);
        }
        cached_ = pattern;
        cachedKey_ = key;
    }
    for (int k = 1; k < N(); ++k) pattern->Factors.append(T(k));
    return 0;
}

// Adds one point per line to the curve with that ID and creates the curve on its first line. The
// kind of curve comes from the comment line above, and is PUMP when none is named there.
int TInputReader::ReadCurve() {
    if (N() < 3) return ERR_SYNTAX;
    const QString& id = T(0);
    if (!IdHasNoBlank(id)) return ERR_SYNTAX;
    const QString key = Key(id);
    TCurve* curve = nullptr;
    if (cached_ && key == cachedKey_) {
        curve = static_cast<TCurve*>(cached_);
    } else {
        curve = curves_.value(key);
        // A moved curve stays in pumpCurves_ under its new ID, so it is moved again if the file
        // turns out to use that ID too. The cached branch needs no such test, because cached_ is
        // set only after this step.
        if (curve && pumpCurves_.contains(curve)) {
            // The file's own curve has the ID given to a pump line's curve:
            // that one takes another ID.
            MovePumpCurve(curve);
            curve = nullptr;
        }
        if (!curve) {
            QString comment = prevComment_;
            QString kind = "PUMP";
            const qsizetype colon = comment.indexOf(':');
            if (colon >= 0) {
                // From ";VOLUME: Tank 3" the kind becomes VOLUME and the comment "Tank 3". If the
                // text before the colon is no known kind, the comment is kept whole, colon
                // included.
                const int k = MatchKeyword(comment.left(colon), CurveKinds, 10);
                if (k >= 0) {
                    kind = CurveKinds[k];
                    comment = comment.mid(colon + 1);
                    // the writer puts one blank after the colon
                    if (comment.startsWith(' ')) comment.remove(0, 1);
                }
            }
            curve = NewCurve(id, comment);
            curve->CurveKind = kind;
        }
        cached_ = curve;
        cachedKey_ = key;
    }
    curve->XValues.append(T(1));
    curve->YValues.append(T(2));
    return 0;
}

int TInputReader::ReadQuality() {
    if (N() < 2) return ERR_SYNTAX;
    const QString value = T(N() - 1);
    ForEachTarget(nodes_, T(0), N() >= 3 ? &tokens_[1] : nullptr, [&](const TRef& ref) {
        // Nodes of the three categories keep the initial quality in different slots, so the slot
        // is looked up for each target.
        static_cast<TNode*>(ref.Object)->PropValues[InitQualSlot(ref.Category)] = value;
    });
    return 0;
}

// A status line holds either a word or a number as its last token. A word opens or closes the
// link; a number means the speed of a pump or the setting of a valve.
int TInputReader::ReadStatus() {
    if (N() < 2) return ERR_SYNTAX;
    const QString value = T(N() - 1);
    const bool number = IsNumber(value);
    const int word = number ? -1 : MatchKeyword(value, StatusWords, 4);
    if (!number && word < 0) return ERR_SYNTAX;
    // CV is also accepted as a word and is treated as Open here.
    const QString status = word == 1 ? "Closed" : "Open";
    ForEachTarget(links_, T(0), N() >= 3 ? &tokens_[1] : nullptr, [&](const TRef& ref) {
        QStringList& v = static_cast<TLink*>(ref.Object)->PropValues;
        switch (ref.Category) {
            case ocPipe:
                // A number means nothing for a pipe, and a check valve keeps
                // its kind.
                if (!number && v[slot::PipeStatus].compare("CV", Qt::CaseInsensitive) != 0)
                    v[slot::PipeStatus] = status;
                break;
            case ocPump:
                if (number)
                    v[slot::PumpSpeed] = value;
                else
                    v[slot::PumpStatus] = status;
                break;
            case ocValve:
                if (number)
                    v[slot::ValveSetting] = value;
                else
                    v[slot::ValveStatus] = status;
                break;
            default:
                break;
        }
    });
    return 0;
}

int TInputReader::ReadReaction() {
    if (N() < 3) return ERR_SYNTAX;
    const QString value = T(N() - 1);
    float number = 0.0f;
    // Checked once for the forms below, so even a line that has no effect needs a number at its
    // end. The options and properties store the text as written; the parsed number serves only to
    // choose the wall order.
    if (!TextToSingle(value, number)) return ERR_SYNTAX;
    QStringList& options = ProjectNet.Options.PropValues;
    const int word = MatchKeyword(T(0), ReactionWords, 4);
    switch (word) {
        case 0:  // ORDER
            switch (MatchKeyword(T(1), {"BULK", "WALL", "TANK"}, 4)) {
                case 0: options[opt::BulkOrder] = value; return 0;
                case 1:
                    if (number == 0.0f) options[opt::WallOrder] = "Zero";
                    else if (number == 1.0f) options[opt::WallOrder] = "First";
                    else return ERR_SYNTAX;
                    return 0;
                // A tank order is valid input but has no place in the model, so it is passed over
                // instead of being reported.
                case 2: return 0;
                default: return ERR_SYNTAX;
            }
        case 1:  // GLOBAL
            switch (MatchKeyword(T(1), {"BULK", "WALL"}, 4)) {
                case 0: options[opt::GlobalBulk] = value; return 0;
                case 1: options[opt::GlobalWall] = value; return 0;
                default: return ERR_SYNTAX;
            }
        case 2: options[opt::LimitConc] = value; return 0;
        case 3: options[opt::RoughCorr] = value; return 0;
        case 4:
        case 5: {  // BULK, WALL
            const int target = word == 4 ? slot::PipeKbulk : slot::PipeKwall;
            // "BULK 1 5 -0.5" has four tokens and sets pipes 1 to 5, while "BULK 1 -0.5" sets pipe
            // 1 alone.
            ForEachTarget(links_, T(1), N() == 4 ? &tokens_[2] : nullptr, [&](const TRef& ref) {
                if (ref.Category == ocPipe) static_cast<TLink*>(ref.Object)->PropValues[target] = value;
            });
            return 0;
        }
        case 6:  // TANK
            ForEachTarget(nodes_, T(1), N() == 4 ? &tokens_[2] : nullptr, [&](const TRef& ref) {
                if (ref.Category == ocTank)
                    static_cast<TNode*>(ref.Object)->PropValues[slot::TankKbulk] = value;
            });
            return 0;
        default:
            return ERR_SYNTAX;
    }
}

int TInputReader::ReadMixing() {
    if (N() < 2) return ERR_SYNTAX;
    const TRef ref = FindNode(T(0));
    if (!ref.Object) return ERR_NO_NODE;
    // Mixing applies to tanks only. A line for another kind of node is skipped before its model
    // word is checked.
    if (ref.Category != ocTank) return 0;
    const int model = MatchKeyword(T(1), MixingWords, 4);
    if (model < 0) return ERR_SYNTAX;
    QStringList& v = static_cast<TNode*>(ref.Object)->PropValues;
    v[slot::TankMixModel] = MixingChoices[model];
    if (N() > 2 && IsNumber(T(2))) v[slot::TankMixFrac] = T(2);
    return 0;
}

int TInputReader::ReadReport() {
    // Only the status setting has a place in the model. Other report lines are accepted without
    // effect, and so is a value other than YES or FULL.
    if (N() < 2 || MatchKeyword(T(0), {"STATUS"}, 4) != 0) return 0;
    switch (MatchKeyword(T(1), {"YES", "FULL"}, 4)) {
        case 0: ProjectNet.Options.PropValues[opt::StatusReport] = "Yes"; break;
        case 1: ProjectNet.Options.PropValues[opt::StatusReport] = "Full"; break;
        default: break;
    }
    return 0;
}

// Times are converted to hours, rounded to whole seconds and stored as text in one form, whatever
// unit the file used. The start time is the exception: its text is kept as written, with AM or PM
// if given.
int TInputReader::ReadTimes() {
    if (N() < 2) return 0;
    QStringList& options = ProjectNet.Options.PropValues;
    if (MatchKeyword(T(0), {"STATISTIC"}, 4) == 0) {
        const int k = MatchKeyword(T(1), StatisticWords, 4);
        if (k < 0) return ERR_SYNTAX;
        options[opt::Statistic] = StatisticWords[k];
        return 0;
    }
    if (T(0).toUpper().contains("STAR")) {
        // Start ClockTime Time [AM/PM]; a line of two tokens holds the time
        // as its second.
        if (N() == 2)
            options[opt::StartTime] = T(1);
        else
            options[opt::StartTime] = N() > 3 ? T(2) + " " + T(3) : T(2);
        return 0;
    }
    int target = -1;
    switch (MatchKeyword(T(0), TimeWords, 4)) {
        case 0: target = opt::Duration; break;
        case 1: target = opt::HydStep; break;
        case 2: target = opt::QualStep; break;
        case 3:
            if (N() < 3) return ERR_SYNTAX;
            // The second word separates start from step: "PATTERN START 2:00" sets the pattern
            // start, and "PATTERN TIMESTEP 2:00" the pattern step. That is why these lines need
            // three tokens.
            target = T(1).toUpper().contains("START") ? opt::PatStart : opt::PatStep;
            break;
        case 4:
            if (N() < 3) return ERR_SYNTAX;
            target = T(1).toUpper().contains("START") ? opt::RptStart : opt::RptStep;
            break;
        case 5: target = opt::RuleStepSlot; break;
        case 6: return 0;
        default: return ERR_SYNTAX;
    }
    double hours = TextToHours(T(N() - 1));
    // A negative result means that the last token is no time, so it must be a unit and the time
    // stands before it. A bare number with no unit counts as hours.
    if (hours < 0.0) {
        const QString& time = T(N() - 2);
        hours = TextToHours(time);
        const int unit = MatchKeyword(T(N() - 1), TimeUnitWords, 4);
        if (hours < 0.0 || unit < 0) return ERR_SYNTAX;
        // A time with a colon already states its hours and minutes, so the unit does not scale it.
        // Otherwise "2 DAY" becomes 48 hours and "30 MIN" becomes 0.5 hours, which is 1800
        // seconds.
        if (!time.contains(':')) {
            if (unit == 0) hours *= 24.0;
            else if (unit == 3) hours /= 60.0;
            else if (unit == 4) hours /= 3600.0;
        }
    }
    const double seconds = std::round(hours * 3600.0);
    // Written as a negated comparison so that NaN fails as well. The limit keeps the conversion to
    // a 64-bit integer below within range.
    if (!(seconds < 9.0e15)) return ERR_SYNTAX;
    const QString text = SecondsToText(static_cast<qint64>(seconds));
    // RuleStepSlot is only a marker for this test. The rule step has a field of its own, so the
    // marker must not be used as an index into the options.
    if (target == opt::RuleStepSlot)
        ProjectNet.Options.RuleStep = text;
    else
        options[target] = text;
    return 0;
}

int TInputReader::ReadOption() {
    QStringList& options = ProjectNet.Options.PropValues;
    // Has to come before the keyword match, because kept lines can begin with the same letters as
    // the model's own options. The line is stored without its comment.
    if (IsKeptOption(tokens_)) {
        ProjectNet.Options.KeptOptions.append(data_.trimmed());
        return 0;
    }
    const int word = MatchKeyword(T(0), OptionWords, 4);
    if (word < 0 || word == 10) return ERR_SYNTAX;  // unknown, or STATUS
    // An option without its value is passed over.
    const bool valueInThird = word == 2 || word == 8 || word == 9;  // SPEC, DEMA, EMIT
    if (N() < (valueInThird ? 3 : 2)) return 0;
    switch (word) {
        case 0:
            options[opt::FlowUnits] = Same(T(1), "SI") ? QString("LPS") : T(1).toUpper();
            return 0;
        case 1: options[opt::Headloss] = T(1).toUpper(); return 0;
        case 2: options[opt::SpecGravity] = T(2); return 0;
        case 3: options[opt::Viscosity] = T(1); return 0;
        case 4: options[opt::Trials] = T(1); return 0;
        case 5: options[opt::Accuracy] = T(1); return 0;
        case 6:
            options[opt::Unbalanced] = T(1);
            // "UNBALANCED CONTINUE 10" stores CONTINUE as the option and 10 as the extra trials.
            // Without a number, or with another word, the extra trials are cleared.
            ProjectNet.Options.ContinueTrials = N() > 2 && BeginsWith(T(1), "CONT") ? T(2) : QString();
            return 0;
        case 7: options[opt::DefPattern] = T(1); return 0;
        case 8: options[opt::DemandMult] = T(2); return 0;
        case 9: options[opt::EmitterExp] = T(2); return 0;
        case 11:
            options[opt::QualParam] = T(1);
            // The third token means different things: in "QUALITY TRACE N5" it is the node to
            // trace, and in "QUALITY CHLORINE MG/L" it is the mass unit.
            if (N() > 2) options[Same(T(1), "TRACE") ? opt::TraceNode : opt::MassUnits] = T(2);
            return 0;
        case 12: return 0;  // PRESSURE
        case 13: options[opt::Diffusivity] = T(1); return 0;
        case 15: options[opt::QualTol] = T(1); return 0;
        case 16: options[opt::Segments] = T(1); return 0;
        // Only noted here. LoadNetworkFile opens the map after the whole network has been read,
        // when the nodes and links it refers to exist.
        case 17: MapFileName = T(1); return 0;
        default: return ERR_SYNTAX;
    }
}

// ------------------------------------------------------------------------
// Modify mode

int TInputReader::ModifyDemand() {
    if (N() < 2) return ERR_SYNTAX;
    const TRef ref = FindNode(T(0));
    if (ref.Category != ocJunction) return ERR_NO_NODE;
    auto* junc = static_cast<TJunc*>(ref.Object);
    bool ok = false;
    // The stored count doubles as a marker. A junction with count 3 and the lines "J1 5" and "J1
    // 2" loses its old categories on the first line, which sets the count to 0; the second line
    // then just appends. Finish writes the new count, 2.
    if (junc->PropValues[slot::JuncDmndCount].trimmed().toInt(&ok) > 0 && ok) {
        // The scenario's first line for the junction replaces its categories.
        junc->DemandList.clear();
        junc->PropValues[slot::JuncDmndCount] = "0";
    }
    AddDemandCategory(junc);
    return 0;
}

// Serves both diameters and roughness in a scenario. Unlike create mode, it takes a single pipe
// and no range, and it reports an unknown or unsuitable ID as an error.
int TInputReader::ModifyPipeValue(int valueSlot) {
    if (N() < 2) return ERR_SYNTAX;
    const TRef ref = FindLink(T(0));
    if (ref.Category != ocPipe) return ERR_NO_LINK;
    static_cast<TLink*>(ref.Object)->PropValues[valueSlot] = T(1);
    return 0;
}

int TInputReader::ModifyQuality() {
    if (N() < 2) return ERR_SYNTAX;
    const TRef ref = FindNode(T(0));
    if (!ref.Object) return ERR_NO_NODE;
    static_cast<TNode*>(ref.Object)->PropValues[InitQualSlot(ref.Category)] = T(1);
    return 0;
}

int TInputReader::ModifyReaction() {
    if (N() < 3) return ERR_SYNTAX;
    const int word = MatchKeyword(T(0), {"BULK", "WALL", "TANK"}, 4);
    if (word == 0 || word == 1) {
        const TRef ref = FindLink(T(1));
        if (ref.Category != ocPipe) return ERR_NO_LINK;
        static_cast<TLink*>(ref.Object)->PropValues[word == 0 ? slot::PipeKbulk : slot::PipeKwall] = T(2);
        return 0;
    }
    if (word == 2) {
        const TRef ref = FindNode(T(1));
        if (ref.Category != ocTank) return ERR_NO_NODE;
        static_cast<TNode*>(ref.Object)->PropValues[slot::TankKbulk] = T(2);
        return 0;
    }
    return ERR_SYNTAX;
}

// ------------------------------------------------------------------------
// Map sections

int TInputReader::ReadCoordinate() {
    if (N() < 3) return ERR_SYNTAX;
    TNode* node = NodeOf(T(0));
    // Coordinates for a node that is not in the model are passed over without an error, before the
    // numbers are looked at. A map can therefore cover more than the loaded network.
    if (!node) return 0;
    float x = 0.0f, y = 0.0f;
    if (!TextToSingle(T(1), x) || !TextToSingle(T(2), y)) return ERR_SYNTAX;
    node->X = x;
    node->Y = y;
    return 0;
}

// Appends a vertex to the link's chain, so the bends keep the order they have in the file. An
// unknown link is passed over, as with coordinates.
int TInputReader::ReadVertex() {
    if (N() < 3) return ERR_SYNTAX;
    auto* link = static_cast<TLink*>(FindLink(T(0)).Object);
    if (!link) return 0;
    float x = 0.0f, y = 0.0f;
    if (!TextToSingle(T(1), x) || !TextToSingle(T(2), y)) return ERR_SYNTAX;
    TMapVertex* last = lastVertex_.value(link);
    // The first vertex line for a link walks to the end of any chain it already has. Later lines
    // take the end from lastVertex_.
    if (!last) {
        last = link->Vertices;
        while (last && last->Next) last = last->Next;
    }
    auto* vertex = new TMapVertex{x, y, nullptr};
    if (last)
        last->Next = vertex;
    else
        link->Vertices = vertex;
    lastVertex_.insert(link, vertex);
    return 0;
}

int TInputReader::ReadLabel() {
    if (N() < 3) return ERR_SYNTAX;
    float x = 0.0f, y = 0.0f;
    if (!TextToSingle(T(0), x) || !TextToSingle(T(1), y)) return ERR_SYNTAX;
    auto label = std::make_unique<TMapLabel>();
    label->X = x;
    label->Y = y;
    // The anchor is optional, and an ID that matches no node leaves the label without one.
    if (N() == 4) label->AnchorNode = NodeOf(T(3));
    ProjectNet.AddObject(ocLabel, T(2), std::move(label));
    return 0;
}

int TInputReader::ReadBackdrop() {
    switch (MatchKeyword(T(0), BackdropWords, 4)) {
        case 0: {  // DIMENSIONS
            // The four values are parsed into a local array first, so a bad number leaves the
            // current map extent unchanged.
            long double v[4];
            if (N() < 5) return ERR_SYNTAX;
            for (int k = 0; k < 4; ++k)
                if (!ParseExtended(T(k + 1), v[k])) return ERR_SYNTAX;
            MapExtent.MinX = v[0];
            MapExtent.MinY = v[1];
            MapExtent.MaxX = v[2];
            MapExtent.MaxY = v[3];
            // Tells the load functions to keep this extent instead of computing one from the node
            // coordinates.
            DimensionsRead = true;
            return 0;
        }
        case 1: {  // UNITS
            if (N() < 2 || T(1).isEmpty()) return ERR_SYNTAX;
            // Only the first letter counts, in either case. It is compared with the first letters
            // of the four unit names, and the first match wins.
            const QChar letter = T(1).at(0).toUpper();
            for (int u = 0; u < 4; ++u)
                if (letter == QChar(MapUnitsNames[u][0])) {
                    MapExtent.UnitsKind = static_cast<unsigned char>(u);
                    return 0;
                }
            return ERR_SYNTAX;
        }
        case 2: {  // FILE: the rest of the line, so that a name may hold blanks
            if (N() < 3) {
                MapBackdrop.ImageFile = T(1);
                return 0;
            }
            // The name is cut from the raw line, because joining tokens would lose the exact
            // blanks between them. "FILE my city map.bmp" gives "my city map.bmp". One pair of
            // enclosing quotes is removed.
            QString rest = data_.trimmed();
            qsizetype blank = 0;
            while (blank < rest.size() && !rest[blank].isSpace()) ++blank;
            rest = rest.mid(blank).trimmed();
            if (rest.size() >= 2 && rest.startsWith('"') && rest.endsWith('"')) rest = rest.mid(1, rest.size() - 2);
            MapBackdrop.ImageFile = rest;
            return 0;
        }
        case 3: {  // OFFSET
            long double x = 0.0L, y = 0.0L;
            if (N() < 3 || !ParseExtended(T(1), x) || !ParseExtended(T(2), y)) return ERR_SYNTAX;
            MapBackdrop.ShiftX = x;
            MapBackdrop.ShiftY = y;
            return 0;
        }
        default:
            return ERR_SYNTAX;
    }
}

// ------------------------------------------------------------------------

void TInputReader::Finish() {
    // A scenario without a [DEMANDS] section leaves the junctions' categories and counts as they
    // were.
    if (mode_ == rmCreate || hadDemands_) {
        for (int i = 0; i < ProjectNet.Count(ocJunction); ++i) {
            TJunc* junc = ProjectNet.JuncAt(i);
            if (junc->DemandList.isEmpty())
                junc->DemandList.append(MakeDemandEntry(junc->PropValues[slot::JuncDemand],
                                                        junc->PropValues[slot::JuncPattern] + " ", " "));
            junc->PropValues[slot::JuncDmndCount] = QString::number(junc->DemandList.size());
        }
    }
    // Blank lines at the end of the control texts carry nothing; dropping
    // them keeps the texts from growing by the writer's closing empty line
    // at every export and import.
    for (QStringList* text : {&ProjectNet.SimpleControlText, &ProjectNet.RuleText})
        while (!text->isEmpty() && text->last().trimmed().isEmpty()) text->removeLast();
}

// The errors of the last reading.
QStringList LastErrors;
// Counts every error, while LastErrors lists no more than the first ten. Both are overwritten by
// the next load.
int LastErrorCount = 0;

void KeepErrors(const TInputReader& reader) {
    LastErrors = reader.ErrorReport();
    LastErrorCount = reader.ErrorCount;
}

QString MapFilePath(const QString& inputFile, const QString& mapFile) {
    // A bare name is looked for beside the input file: "/data/net.inp" with "net.map" gives
    // "/data/net.map". A name containing a slash of either kind is used as it stands.
    if (mapFile.contains('/') || mapFile.contains('\\')) return mapFile;
    return QFileInfo(inputFile).dir().filePath(mapFile);
}

}  // namespace

const QStringList& LastImportErrors() { return LastErrors; }
int LastImportErrorCount() { return LastErrorCount; }

void ComputeMapExtent() { ComputeMapExtent(MapExtent); }

// Fits the extent around the nodes that have coordinates and adds a margin. If there are none,
// extent is left as it was. Links' vertices and labels are not taken into account.
void ComputeMapExtent(TMapExtent& extent) {
    bool any = false;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int c = ocJunction; c <= ocTank; ++c)
        for (int i = 0; i < ProjectNet.Count(c); ++i) {
            const TNode* node = ProjectNet.NodeAt(c, i);
            if (!node->HasCoords()) continue;
            if (!any) {
                minX = maxX = node->X;
                minY = maxY = node->Y;
                any = true;
            } else {
                minX = std::min<double>(minX, node->X);
                maxX = std::max<double>(maxX, node->X);
                minY = std::min<double>(minY, node->Y);
                maxY = std::max<double>(maxY, node->Y);
            }
        }
    if (!any) return;
    auto axis = [](double lo, double hi, long double& outLo, long double& outHi) {
        // A single node, or nodes in a straight line along one axis, would give that axis no
        // length. It is widened first: 200 becomes 190 to 210, and the margin makes it 189 to 211.
        // Zero has no 5 percent to take, so it becomes -5 to 5 and then -5.5 to 5.5.
        if (lo == hi) {
            const double v = lo;
            if (v == 0.0) {
                lo = -5.0;
                hi = 5.0;
            } else {
                lo = v - 0.05 * std::fabs(v);
                hi = v + 0.05 * std::fabs(v);
            }
        }
        // Adds 5 percent on each side, so 0 to 100 becomes -5 to 105.
        const double margin = 0.05 * (hi - lo);
        outLo = lo - margin;
        outHi = hi + margin;
    };
    axis(minX, maxX, extent.MinX, extent.MaxX);
    axis(minY, maxY, extent.MinY, extent.MaxY);
}

// Resets the backdrop, the extent and the options, then reads the network and any map file it
// names. The options are overwritten before the file is opened, so after a failure the caller has
// to reset the project, as OpenInputFile does.
TImportStatus LoadNetworkFile(const QString& fileName, TImportFeedback* ui) {
    MapBackdrop = TMapBackDrop();
    MapExtent = TMapExtent();
    // An option that the file leaves out has the input file's default, not
    // the new project's: the file must mean here what it means to the
    // engine.
    QStringList& options = ProjectNet.Options.PropValues;
    // The segments option is the exception: it keeps the project's present value unless the file
    // sets it.
    for (int i = 0; i < OPTION_SLOTS; ++i)
        if (i != opt::Segments) options[i] = InputFileOptions[i];
    ProjectNet.Options.RuleStep.clear();
    ProjectNet.Options.ContinueTrials.clear();
    ProjectNet.Options.KeptOptions.clear();
    TInputReader reader(rmCreate, ui);
    const TImportStatus status = reader.ReadFile(fileName, fkNetwork, sNone);
    // Saved now because reading the map file below replaces reader.Encoding with the encoding of
    // that file.
    ProjectNet.Options.FileEncoding = status == imSuccess ? reader.Encoding : teUtf8;
    if (status == imSuccess) {
        reader.Finish();
        if (!reader.MapFileName.isEmpty()) {
            const QString mapFile = MapFilePath(fileName, reader.MapFileName);
            if (!QFileInfo(mapFile).isFile()) {
                if (ui) ui->ShowWarning(MapFileMissingText(mapFile));
            } else if (reader.ReadFile(mapFile, fkMap, sCoordinates) != imSuccess) {
                if (ui) ui->ShowWarning(MapFileErrorText(mapFile));
            }
        }
    }
    PageLayout.HeaderText = ProjectNet.Options.Title;
    if (ui) {
        ui->ShowStatus(QString());
        ui->ShowBusy(false);
    }
    // Runs after the map file, so that the kept report covers both files, and before LastErrors is
    // shown below.
    KeepErrors(reader);
    if (status == imSuccess) {
        if (reader.ErrorCount > 0 && ui) ui->ShowErrorReport(fileName, LastErrors);
        // Decided only now, because the dimensions may come from either the network file or its
        // map file.
        if (!reader.DimensionsRead) ComputeMapExtent();
        UpdateUnits();
    } else if (status == imNotInputFile) {
        // Nothing of a refused file stays in the project.
        ProjectNet.ClearProject();
        MapBackdrop = TMapBackDrop();
        MapExtent = TMapExtent();
    }
    return status;
}

// Applies a scenario to the open project without resetting anything first. Lines with errors are
// reported but do not undo the rest, so the import still counts as a success.
TImportStatus LoadScenarioFile(const QString& fileName, TImportFeedback* ui) {
    if (ui) ui->ShowStatus("Importing network data...");
    TInputReader reader(rmModify, ui);
    const TImportStatus status = reader.ReadFile(fileName, fkScenario, sNone);
    if (status == imSuccess) reader.Finish();
    KeepErrors(reader);
    if (ui) ui->ShowStatus(QString());
    // A file is refused only at a data line before its first known section, so no scenario line
    // has been applied to the model at this point.
    if (status == imNotInputFile) {
        if (ui) ui->ShowError(NotDataFileText(fileName));
    } else if (status == imSuccess) {
        if (reader.ErrorCount > 0 && ui) ui->ShowErrorReport(fileName, LastErrors);
        if (ui) ui->RefreshViews();
        ProjectModified = true;
        if (ResultsAvailable) ResultsStale = true;  // data changed after the run
    }
    return status;
}

// Reads a map into the open project. Unlike a map named by a network file, it must begin with a
// section heading. Finish is not called, since a map file changes neither demands nor control
// texts.
TImportStatus LoadMapFile(const QString& fileName, TImportFeedback* ui) {
    if (ui) ui->ShowStatus("Reading map file...");
    TInputReader reader(rmModify, ui);
    const TImportStatus status = reader.ReadFile(fileName, fkMap, sNone);
    KeepErrors(reader);
    if (ui) ui->ShowStatus(QString());
    if (status == imSuccess) {
        if (reader.ErrorCount > 0 && ui) ui->ShowErrorReport(fileName, LastErrors);
        if (!reader.DimensionsRead) ComputeMapExtent();
        ProjectModified = true;
    }
    return status;
}

// Opens a file as the current project and reports failure through ui. Whatever the reason for a
// failure, the model is reset, so options already overwritten by the attempt do not remain.
bool OpenInputFile(const QString& fileName, TImportFeedback* ui) {
    if (ui) {
        ui->ShowBusy(true);
        ui->ShowStatus("Reading input file...");
    }
    const TImportStatus status = LoadNetworkFile(fileName, ui);
    if (status == imCannotOpen && ui) ui->ShowError(CannotOpenFileText(fileName));
    if (status == imNotInputFile && ui) ui->ShowError(NotInputFileText(fileName));
    if (status == imSuccess)
        SetOpenedCurrentItems();
    else
        ResetProjectModel();
    if (ui) {
        ui->ShowStatus(QString());
        ui->ShowBusy(false);
    }
    return status == imSuccess;
}
