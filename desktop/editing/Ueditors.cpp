/*
 * Carries out the work behind the pattern, curve and demand editors: renaming items and what
 * refers to them, fitting a pump curve, reading and writing data files, and turning demand lists
 * into rows and back. Renaming and reference replacement are separate steps: ValidateEditedId
 * changes the list entry and calls a hook, while ReplacePatternReferences rewrites the texts that
 * name a pattern. Files pass through a byte stage, so parsing and formatting work without a disk.
 * The functions act on the global project, and several word tables are matched by position, so
 * their order must stay in step.
 */
#include "Ueditors.h"

#include "Udialogs.h"
#include "Uglobals.h"
#include "Uutils.h"

#include <QFile>

#include <cmath>
#include <cstring>

// ------------------------------------------------------------------------
// Hooks.

TEditorHooks& EditorHooks()
{
    // Created at the first call, so it can be used whatever the order in which other files'
    // globals are set up.
    static TEditorHooks hooks;
    return hooks;
}

void NotifyDataChanged()
{
    // An installed hook replaces the default wholly: the flags below are then left for it to set.
    // Results are marked stale only when there are any.
    if (EditorHooks().DataChanged) {
        EditorHooks().DataChanged();
        return;
    }
    ProjectModified = true;
    if (ResultsAvailable)
        ResultsStale = true;
}

// ------------------------------------------------------------------------
// IDs.

bool ValidateEditedId(const QString& newId)
{
    // Acts on the item currently selected in the project, and only for patterns and curves; other
    // categories are refused without a message.
    const int category = CurrentCategory;
    if (category != ocPattern && category != ocCurve)
        return false;
    const int index = CurrentIndex[category];
    TCategoryList& list = ProjectNet.CategoryLists[category];
    if (index < 0 || index >= list.Count())
        return false;

    // The item's own entry is blank during the search; an empty ID finds it.
    const QString oldId = list.Text(index);
    // Blanking also lets an item keep its own ID: an unchanged name is not found elsewhere, is
    // accepted, and the rename hook is called for it too.
    list.SetText(index, QString());
    if (list.IndexOf(newId) < 0) {
        list.SetText(index, newId);
        if (EditorHooks().ItemRenamed)
            EditorHooks().ItemRenamed(category, index);
        return true;
    }
    // The old ID goes back before the message, so the list is whole again while the message is
    // shown.
    list.SetText(index, oldId);
    ShowError(QString("You already have a ") + CategoryNames[category] + " named " + newId);
    return false;
}

QString FilterIdText(const QString& text)
{
    QString id;
    id.reserve(text.size());
    for (QChar c : text)
        if (!c.isSpace() && c != ';' && c != '"' && c.category() != QChar::Other_Control)
            id += c;
    // The limit is in bytes of the project file's encoding, not in characters, so an accented
    // letter may count for more than one. If the encoding gives a negative length, the UTF-8
    // length is used.
    const TTextEncoding encoding = ProjectNet.Options.FileEncoding;
    auto bytes = [encoding](const QString& s) {
        const qsizetype n = EncodedLength(s, encoding);
        return n >= 0 ? n : s.toUtf8().size();
    };
    // Cuts from the end until the ID fits. A character outside the basic plane takes two QChars;
    // when its second half is cut the first must go too, or an invalid half would remain.
    while (!id.isEmpty() && bytes(id) > MAX_ID_BYTES) {
        id.chop(1);
        if (!id.isEmpty() && id.back().isHighSurrogate())
            id.chop(1);
    }
    return id;
}

namespace {

// Whether a reference held as text names the pattern, its trimmed text
// equal to the old ID exactly; if so, where that text starts and its length.
bool FindsPattern(QStringView text, QStringView oldId, qsizetype& start, qsizetype& length)
{
    // The length is known without reading the text (most source pattern
    // slots are empty).
    if (text.size() < oldId.size())
        return false;
    qsizetype first = 0, end = text.size();
    while (first < end && text[first].isSpace())
        ++first;
    while (end > first && text[end - 1].isSpace())
        --end;
    // The match is exact in case and length: "P1" finds "P1" with blanks around it, but neither
    // "p1" nor "P10". The start is counted from the beginning of the view passed in.
    if (end - first != oldId.size() || text.mid(first, end - first) != oldId)
        return false;
    start = first;
    length = end - first;
    return true;
}

// Puts the new ID in place of a part of a text, without a general text
// replacement's searching and copying: the tail moves within the text
// (which grows first when the ID is longer).
void ReplaceRange(QString& text, qsizetype start, qsizetype length, QStringView newId)
{
    // Example: replacing P1 by PAT9 in "10", CR, "P1 ", CR has start 3, length 2 and a tail of 2.
    // The text grows from 7 to 9, the tail moves from 5 to 7, and the four letters go in at 3.
    const qsizetype tail = text.size() - start - length;
    const qsizetype n = newId.size();
    if (n > length) {
        text.resize(text.size() - length + n);
        QChar* d = text.data();
        // The tail moves out before the ID is written, or the longer ID would overwrite it. The
        // two places may overlap, which memmove allows.
        std::memmove(d + start + n, d + start + length, tail * sizeof(QChar));
        std::memcpy(d + start, newId.data(), n * sizeof(QChar));
    } else {
        QChar* d = text.data();
        // An ID no longer than the old one cannot reach the tail, so it may be written first; the
        // tail then closes up and the rest is cut off.
        std::memcpy(d + start, newId.data(), n * sizeof(QChar));
        std::memmove(d + start + n, d + start + length, tail * sizeof(QChar));
        text.truncate(start + n + tail);
    }
}

// A value slot that names the pattern takes the new ID, the blanks around
// it kept. The list is only written to when it matches.
void ReplaceSlot(QStringList& values, int slot, QStringView oldId, const QString& newId)
{
    qsizetype start = 0, length = 0;
    // Reading through a const reference keeps Qt from detaching a shared list. Only a match uses
    // the writable access, and a slot past the end is skipped.
    const QStringList& shown = values;
    if (slot < shown.size() && FindsPattern(shown[slot], oldId, start, length))
        ReplaceRange(values[slot], start, length, newId);
}

// The pattern part of a demand category "base\rpattern[\rcategory]".
// The entries are short: a plain scan finds the carriage returns faster than
// a general text search.
bool PatternPart(QStringView entry, qsizetype& start, qsizetype& length)
{
    const QChar* text = entry.data();
    const qsizetype size = entry.size();
    // For "10", CR, "P1 ", CR, "home" the first CR is at 2 and the second at 6, giving start 3 and
    // length 3. Without a second CR the part runs to the end of the entry; without a first there
    // is no pattern part.
    qsizetype first = 0;
    while (first < size && text[first] != QChar('\r'))
        ++first;
    if (first >= size)
        return false;
    qsizetype second = first + 1;
    while (second < size && text[second] != QChar('\r'))
        ++second;
    start = first + 1;
    length = second - start;
    return true;
}

inline void Prefetch(const void* address)
{
#if defined(__GNUC__)
    // Only a hint to the processor: it does not fault on a bad address and changes no result, so
    // other compilers can do without it.
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

// The junction pass reads, per junction, its object, its two lists and the
// texts in them: a chain of memory loads. They are asked for ahead of use
// (the object eight junctions ahead, its lists four ahead, the texts two
// ahead), so that the pass waits less on memory.
void PrefetchJunction(const TCategoryList& juncs, int i)
{
    const int count = juncs.Count();
    if (i + 8 < count)
        Prefetch(juncs.Object(i + 8));
    if (i + 4 < count) {
        const auto* junc = static_cast<const TJunc*>(juncs.Object(i + 4));
        // Only addresses are computed here, so no slot is read and the list's length does not
        // matter. Reading the junction itself is quick by now, as it was asked for four junctions
        // earlier.
        Prefetch(junc->DemandList.constData());
        Prefetch(junc->PropValues.constData() + slot::JuncPattern);
        Prefetch(junc->PropValues.constData() + slot::JuncSrcPat);
    }
    if (i + 2 < count) {
        const auto* junc = static_cast<const TJunc*>(juncs.Object(i + 2));
        for (const QString& entry : junc->DemandList)
            Prefetch(entry.constData());
        const QStringList& values = junc->PropValues;
        // Here the slots themselves are read to get at their texts, so the list must be long
        // enough.
        if (slot::JuncSrcPat < values.size()) {
            Prefetch(values[slot::JuncPattern].constData());
            Prefetch(values[slot::JuncSrcPat].constData());
        }
    }
}

} // namespace

void ReplacePatternReferences(const QString& oldIdText, const QString& newId)
{
    // The stored texts are compared trimmed, so the old ID must be too. An empty one would match
    // every blank slot and put the new ID everywhere, hence the return.
    const QString oldId = oldIdText.trimmed();
    if (oldId.isEmpty())
        return;
    const TCategoryList& juncs = ProjectNet.CategoryLists[ocJunction];
    for (int i = 0; i < juncs.Count(); ++i) {
        PrefetchJunction(juncs, i);
        TJunc* junc = ProjectNet.JuncAt(i);
        const QStringList& demands = junc->DemandList;
        for (qsizetype k = 0; k < demands.size(); ++k) {
            qsizetype part = 0, partLength = 0, start = 0, length = 0;
            const QStringView entry = demands[k];
            // Two offsets add up: part is counted from the start of the entry and start from the
            // start of the pattern part. Only the ID itself is replaced, so the base demand, the
            // category and the blanks stay.
            if (PatternPart(entry, part, partLength)
                && FindsPattern(entry.mid(part, partLength), oldId, start, length))
                ReplaceRange(junc->DemandList[k], part + start, length, newId);
        }
        ReplaceSlot(junc->PropValues, slot::JuncPattern, oldId, newId);
        ReplaceSlot(junc->PropValues, slot::JuncSrcPat, oldId, newId);
    }
    // These categories hold their pattern names in plain value slots, so ReplaceSlot is enough for
    // them.
    for (int i = 0; i < ProjectNet.Count(ocReservoir); ++i) {
        TNode* node = ProjectNet.NodeAt(ocReservoir, i);
        ReplaceSlot(node->PropValues, slot::ResPattern, oldId, newId);
        ReplaceSlot(node->PropValues, slot::ResSrcPat, oldId, newId);
    }
    for (int i = 0; i < ProjectNet.Count(ocTank); ++i)
        ReplaceSlot(ProjectNet.NodeAt(ocTank, i)->PropValues, slot::TankSrcPat, oldId, newId);
    for (int i = 0; i < ProjectNet.Count(ocPump); ++i) {
        TLink* pump = ProjectNet.LinkAt(ocPump, i);
        ReplaceSlot(pump->PropValues, slot::PumpPattern, oldId, newId);
        ReplaceSlot(pump->PropValues, slot::PumpPricePat, oldId, newId);
    }
    // The project's default and price patterns are also held by name and would otherwise still
    // point to the old ID.
    ReplaceSlot(ProjectNet.Options.PropValues, opt::DefPattern, oldId, newId);
    ReplaceSlot(ProjectNet.Options.PropValues, opt::PricePattern, oldId, newId);
}

// ------------------------------------------------------------------------
// The pump curve fit.

bool FitPumpCurve(const std::vector<double>& flows, const std::vector<double>& heads,
                  TPumpFit& fit, int displayPoints)
{
    // Cleared first, so that a refused curve leaves an empty fit and not the previous one.
    fit = TPumpFit();
    const std::size_t m = std::min(flows.size(), heads.size());
    double q0, h0, q1, h1, q2, h2;
    if (m == 1) {
        // One point is widened to three: shutoff at 1.33334 times the head and zero head at twice
        // the flow. Flow 100 with head 75 gives (0, 100.0005), (100, 75) and (200, 0). Any count
        // other than one or three is refused.
        q0 = 0.0;
        h0 = 1.33334 * heads[0];
        q1 = flows[0];
        h1 = heads[0];
        q2 = 2.0 * flows[0];
        h2 = 0.0;
    } else if (m == 3) {
        q0 = flows[0];
        h0 = heads[0];
        q1 = flows[1];
        h1 = heads[1];
        q2 = flows[2];
        h2 = heads[2];
    } else {
        return false;
    }
    // This must precede the order tests: a comparison with NaN is false, so NaN would pass them.
    for (double v : {q0, h0, q1, h1, q2, h2})
        if (!std::isfinite(v))
            return false;
    // Heads must fall and flows rise.
    constexpr double tiny = 1e-6;
    if (h0 < tiny || h0 - h1 < tiny || h1 - h2 < tiny || q1 - q0 < tiny || q2 - q1 < tiny)
        return false;

    double a = h0, b = 0.0, p = 0.0;
    bool settled = false;
    for (int round = 0; round < 5 && !settled; ++round) {
        // The curve is head = a + b * flow^p. Dividing (a - h2) by (a - h1) cancels b and leaves
        // (q2 / q1)^p, so the logarithms give p. With the points above, 100.0005 / 25.0005 is
        // about 4 and the flow ratio is 2, so p is about 2.
        p = std::log((a - h2) / (a - h1)) / std::log(q2 / q1);
        if (!std::isfinite(p) || p <= 0.0 || p > 20.0)
            return false;
        b = -(a - h1) / std::pow(q1, p);
        if (!std::isfinite(b) || b > 0.0)
            return false;
        // The first point gives a better a from the new b and p. With a first flow of zero the
        // term vanishes and the first round settles; otherwise up to five rounds are tried until a
        // moves by less than 0.01.
        const double next = h0 - b * std::pow(q0, p);
        if (!std::isfinite(next))
            return false;
        settled = std::fabs(next - a) < 0.01;
        a = next;
    }
    if (!settled || b == 0.0)
        return false;

    const int k = std::max(displayPoints, 1);
    // The flow at which the head reaches zero, from a + b * q^p = 0. Here b is negative, so the
    // root is of a positive number; the example gives about 200.
    const double qMax = std::pow(-a / b, 1.0 / p);
    if (!std::isfinite(qMax))
        return false;
    const double step = qMax / k;
    fit.A = a;
    fit.B = b;
    fit.P = p;
    fit.Flows.reserve(k);
    fit.Heads.reserve(k);
    fit.Flows.push_back(0.0);
    fit.Heads.push_back(a);
    // The points start at zero flow and stop one step short of qMax: with qMax 200 and 25 points
    // the step is 8 and the last flow is 192.
    for (int i = 1; i < k; ++i) {
        const double q = i * step;
        const double h = a + b * std::pow(q, p);
        if (!std::isfinite(h)) {
            // Takes back the coefficients and the points stored so far, so a false result never
            // comes with half a curve.
            fit = TPumpFit();
            return false;
        }
        fit.Flows.push_back(q);
        fit.Heads.push_back(h);
    }
    return true;
}

QString PumpEquationText(const TPumpFit& fit, bool fitted)
{
    if (!fitted)
        return " Illegal pump curve.";
    // No sign is written between the two terms because a fitted B is negative and brings its own:
    // 100, -0.0025 and 2 read " Head = 100.00-0.0025(Flow)^2.00".
    return QString::asprintf(" Head = %.2f%-.4g(Flow)^%.2f", fit.A, fit.B, fit.P);
}

// ------------------------------------------------------------------------
// Curve types.

const QStringList CurveTypeWords = {"VOLUME", "PUMP", "EFFICIENCY", "HEADLOSS"};

// Case and outer blanks do not matter. An unknown word gives -1, which the heading functions below
// treat as type 0.
int CurveTypeIndex(const QString& text)
{
    const QString t = text.trimmed();
    for (int i = 0; i < CurveTypeWords.size(); ++i)
        if (t.compare(CurveTypeWords[i], Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

namespace {

struct TCurveHeadings {
    const char* X;
    const char* Y;
};
// Indexed by curve type in the order of CurveTypeWords; ValidType's limit of 4 and the cases in
// CurveYTitle follow the same order.
const TCurveHeadings CurveHeadings[] = {
    {" Height", " Volume"}, {" Flow", " Head"}, {" Flow", " Efficiency"}, {" Flow", " Headloss"}};

QString LengthWord()
{
    return UnitBase == ubSI ? "m" : "ft";
}

QString FlowWord()
{
    const QStringList& values = ProjectNet.Options.PropValues;
    // A project whose options list is too short gives an empty word, and the title then shows
    // empty brackets.
    return opt::FlowUnits < values.size() ? values[opt::FlowUnits].trimmed() : QString();
}

int ValidType(int type)
{
    return type >= 0 && type < 4 ? type : 0;
}

} // namespace

QString CurveXHeading(int type)
{
    return CurveHeadings[ValidType(type)].X;
}

QString CurveYHeading(int type)
{
    return CurveHeadings[ValidType(type)].Y;
}

QString CurveXTitle(int type)
{
    // Type 0 has a length along X, the others a flow: type 1 with GPM as the flow unit gives "
    // Flow (GPM)".
    const QString units = ValidType(type) == 0 ? LengthWord() : FlowWord();
    return CurveXHeading(type) + " (" + units + ")";
}

QString CurveYTitle(int type)
{
    QString units;
    // Type 0 in metric units reads " Volume (cubic m)". Types 1 and 3 are both heads and share the
    // plain length unit.
    switch (ValidType(type)) {
    case 0: units = "cubic " + LengthWord(); break;
    case 2: units = "%"; break;
    default: units = LengthWord(); break;
    }
    return CurveYHeading(type) + " (" + units + ")";
}

void NumericPoints(const QStringList& xs, const QStringList& ys, std::vector<double>& x,
                   std::vector<double>& y)
{
    x.clear();
    y.clear();
    const qsizetype rows = std::min(xs.size(), ys.size());
    for (qsizetype i = 0; i < rows; ++i) {
        float xv = 0.0f, yv = 0.0f;
        // A row counts only when both texts are numbers, so x and y stay equally long. Skipped
        // rows close up, so an index here need not be the grid's row.
        if (TextToSingle(xs[i], xv) && TextToSingle(ys[i], yv)) {
            x.push_back(xv);
            y.push_back(yv);
        }
    }
}

// ------------------------------------------------------------------------
// Pattern and curve files.

const char* const PatternFileHeader = "AQUORA Pattern Data";
const char* const CurveFileHeader = "AQUORA Curve Data";

namespace {

// The lines of a file's bytes: LF ends a line, a CR before it (or anywhere)
// is dropped; a last line without its LF still counts, an LF at the very
// end starts none.
QStringList FileLines(const QByteArray& bytes)
{
    TTextEncoding encoding = teUtf8;
    QString text = DecodeFileText(bytes, encoding);
    text.remove(QChar('\r'));
    QStringList lines = text.split(QChar('\n'));
    // Splitting "a", LF leaves an empty piece after the LF, which is no line. Just one is removed,
    // so blank lines before it stay, and an empty file gives no lines at all.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

// A text on one line of a file: line breaks become blanks.
QString OneLine(const QString& text)
{
    // The file formats go by line position, so a break inside a description would push every later
    // line out of its place.
    QString line = text;
    line.replace(QChar('\r'), QChar(' '));
    line.replace(QChar('\n'), QChar(' '));
    return line;
}

bool ReadBytes(const QString& fileName, QByteArray& bytes, QString& error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = "Cannot open file " + fileName;
        return false;
    }
    bytes = file.readAll();
    // A read can fail after a successful open, leaving part of the data in bytes; callers must use
    // bytes only on true.
    if (file.error() != QFileDevice::NoError) {
        error = "Cannot open file " + fileName;
        return false;
    }
    return true;
}

bool WriteBytes(const QString& fileName, const QByteArray& bytes, QString& error)
{
    QString text;
    if (ReplaceFileContents(fileName, bytes, false, &text))
        return true;
    // The message from the replacing call is preferred, with a general one for when it gives none.
    error = text.isEmpty() ? "Cannot create file " + fileName : text;
    return false;
}

} // namespace

TPatternFile ParsePatternFile(const QByteArray& bytes)
{
    TPatternFile data;
    // Line one is passed over as the heading, whatever it says, line two is the description, and
    // the rest are multipliers. A blank line among them is kept as an empty multiplier, so the
    // positions hold; a file that ends early leaves the remaining fields empty.
    const QStringList lines = FileLines(bytes);
    if (lines.size() > 1)
        data.Description = lines[1];
    for (qsizetype i = 2; i < lines.size(); ++i)
        data.Multipliers << lines[i].trimmed();
    return data;
}

TCurveFile ParseCurveFile(const QByteArray& bytes)
{
    TCurveFile data;
    const QStringList lines = FileLines(bytes);
    if (lines.size() > 1)
        data.TypeLine = lines[1].trimmed();
    if (lines.size() > 2)
        data.Description = lines[2];
    // Points start at the fourth line. The first blank or tab ends X and the trimmed rest is Y:
    // "10  20" splits at 2 into 10 and 20. A line with a single word has no Y and is skipped.
    for (qsizetype i = 3; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        qsizetype blank = 0;
        while (blank < line.size() && line[blank] != ' ' && line[blank] != '\t')
            ++blank;
        if (blank >= line.size())
            continue;
        data.XValues << line.left(blank);
        data.YValues << line.mid(blank + 1).trimmed();
    }
    return data;
}

QByteArray PatternFileBytes(const QString& description, const QStringList& multipliers)
{
    QString text = QString(PatternFileHeader) + '\n' + OneLine(description) + '\n';
    for (const QString& m : multipliers) {
        // Empty multipliers are not written, so those after a gap move up when the file is read
        // back.
        const QString value = OneLine(m).trimmed();
        if (!value.isEmpty())
            text += value + '\n';
    }
    return text.toUtf8();
}

QByteArray CurveFileBytes(const QString& typeWord, const QString& description,
                          const QStringList& xs, const QStringList& ys)
{
    QString text = QString(CurveFileHeader) + '\n' + OneLine(typeWord).trimmed() + '\n'
        + OneLine(description) + '\n';
    // Surplus values in the longer list are left out, and so is a point lacking either half, since
    // ParseCurveFile needs both on a line.
    const qsizetype rows = std::min(xs.size(), ys.size());
    for (qsizetype i = 0; i < rows; ++i) {
        const QString x = OneLine(xs[i]).trimmed(), y = OneLine(ys[i]).trimmed();
        if (!x.isEmpty() && !y.isEmpty())
            text += x + "  " + y + '\n';
    }
    return text.toUtf8();
}

bool ReadPatternFile(const QString& fileName, TPatternFile& data, QString& error)
{
    QByteArray bytes;
    if (!ReadBytes(fileName, bytes, error))
        return false;
    // Replaced only after a successful read, so on failure the caller's data stays as it was.
    data = ParsePatternFile(bytes);
    return true;
}

bool ReadCurveFile(const QString& fileName, TCurveFile& data, QString& error)
{
    QByteArray bytes;
    if (!ReadBytes(fileName, bytes, error))
        return false;
    data = ParseCurveFile(bytes);
    return true;
}

bool WritePatternFile(const QString& fileName, const QString& description,
                      const QStringList& multipliers, QString& error)
{
    return WriteBytes(fileName, PatternFileBytes(description, multipliers), error);
}

bool WriteCurveFile(const QString& fileName, const QString& typeWord, const QString& description,
                    const QStringList& xs, const QStringList& ys, QString& error)
{
    return WriteBytes(fileName, CurveFileBytes(typeWord, description, xs, ys), error);
}

// ------------------------------------------------------------------------
// Demand categories and sources.

std::vector<TDemandRow> DemandRows(const TJunc& junc)
{
    std::vector<TDemandRow> rows;
    rows.reserve(junc.DemandList.size() + 1);
    for (const QString& entry : junc.DemandList) {
        TDemandRow row;
        SplitDemandEntry(entry, row.Base, row.Pattern, row.Category);
        rows.push_back(row);
    }
    // The result has at least one row, which the overwriting of row 0 below depends on.
    if (rows.empty())
        rows.emplace_back();
    if (slot::JuncPattern < junc.PropValues.size()) {
        // The junction's own demand and pattern slots win over the first list entry where they
        // differ; that entry's category is kept.
        rows[0].Base = junc.PropValues[slot::JuncDemand];
        rows[0].Pattern = junc.PropValues[slot::JuncPattern];
    }
    return rows;
}

void StoreDemandRows(TJunc& junc, const std::vector<TDemandRow>& rows)
{
    junc.DemandList.clear();
    for (const TDemandRow& row : rows) {
        // A row without a base demand is dropped, whatever its pattern or category, and the rows
        // after it move up.
        const QString base = row.Base.trimmed();
        if (base.isEmpty())
            continue;
        // Pattern and category are stored with a blank at the end, so an empty one is a single
        // blank. FindsPattern trims before it compares, so renaming still finds these names.
        const QString pattern = row.Pattern.trimmed() + ' ';
        junc.DemandList << MakeDemandEntry(base, pattern, row.Category.trimmed() + ' ');
        // True only for the first row kept, not the first row given: bases of "", "5" and "3" put
        // "5" into the slots and make the count 2. DemandRows reads the same two slots back into
        // its first row.
        if (junc.DemandList.size() == 1) {
            junc.PropValues[slot::JuncDemand] = base;
            junc.PropValues[slot::JuncPattern] = pattern;
        }
    }
    // A junction keeps at least one entry, so clearing all rows stores a zero demand without
    // pattern or category.
    if (junc.DemandList.isEmpty()) {
        junc.DemandList << MakeDemandEntry("0", " ", " ");
        junc.PropValues[slot::JuncDemand] = "0";
        junc.PropValues[slot::JuncPattern] = " ";
    }
    junc.PropValues[slot::JuncDmndCount] = QString::number(junc.DemandList.size());
}

// Display names, matched by position with the words below; a new type needs an entry at the same
// place in both.
const QStringList SourceTypeChoices = {"Concentration", "Mass Booster", "Flow Paced Booster",
                                       "Setpoint Booster"};
const QStringList SourceTypeWords = {"CONCEN", "MASS", "FLOWPACED", "SETPOINT"};

int SourceTypeIndex(const QString& typeWord)
{
    const QString word = typeWord.trimmed();
    for (int i = 0; i < SourceTypeWords.size(); ++i)
        if (word.compare(SourceTypeWords[i], Qt::CaseInsensitive) == 0)
            return i;
    // An unknown or empty word falls back to the first type, unlike CurveTypeIndex with its -1, so
    // the result is always a usable index into both lists.
    return 0;
}
