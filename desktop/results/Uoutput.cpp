/*
 * Reads a binary results file and gives its values as numbers, texts, ranges and class breaks.
 * CheckResultsFile tests the file and leaves its descriptor in the shared Output; AttachResults
 * then reads the counts, works out the section offsets, sizes the buffers and numbers the
 * project's objects; DetachResults undoes both. Results are readable only while the file is
 * attached and ResultsAvailable is set. Value reads compute an offset from variable, period and
 * result slot and go through ReadAt, which checks bounds and reports failures. Map columns are
 * cached in Output together with the variable and period they hold.
 */
#include "Uoutput.h"

#include "Udialogs.h"
#include "Uutils.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TOutput Output;

namespace {

const char* const NotAvailable = "#N/A";
const char* const ReadErrorText = "Cannot read results file ";

// Results variables count from 1. At four bytes a value, these counts make the 16 bytes per node
// and 32 per link used in the offsets and sizes below, so they must change together.
constexpr int NODE_RESULTS_VARIABLES = 4;
constexpr int LINK_RESULTS_VARIABLES = 8;
constexpr int STATUS_RESULTS_VARIABLE = 5;
constexpr int FLOW_RESULTS_VARIABLE = 1;

// Indexed by the rounded status value, 0 to 7.
const char* const StatusNames[] = {"Closed", "Closed", "Closed", "Open",
                                   "Active", "Open",   "Open",   "Open"};
// Entry 0 only fills the place, since PeriodLabel uses the flags 1 to 4.
const char* const StatisticNames[] = {"", "Average", "Minimum", "Maximum", "Range"};

// One box per open file, so that a broken disk does not flood the screen.
bool readErrorShown = false;

void ReportReadError()
{
    if (readErrorShown) return;
    // Set before the box opens, so that a read failing while it is up adds no second one.
    readErrorShown = true;
    ShowError(ReadErrorText + Output.FileName);
}

void CloseDescriptor()
{
    if (Output.Descriptor >= 0) ::close(Output.Descriptor);
    // The -1 marks the file as closed and makes a second call harmless to a descriptor number that
    // has since been given to another file.
    Output.Descriptor = -1;
}

// A positioned read of exactly `bytes` bytes.
bool ReadRaw(int fd, std::int64_t offset, void* buffer, std::size_t bytes)
{
    auto* p = static_cast<char*>(buffer);
    // pread may deliver less than was asked for, so the loop goes on from where it stopped. A
    // return of 0 is the end of the file and counts as failure, as a partly filled buffer is of no
    // use to the callers.
    while (bytes > 0) {
        const ssize_t got = ::pread(fd, p, bytes, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        bytes -= static_cast<std::size_t>(got);
        offset += got;
    }
    return true;
}

// A read from the attached file; failures show the box.
bool ReadAt(std::int64_t offset, void* buffer, std::size_t bytes)
{
    // The limit is the size measured by CheckResultsFile. A closed descriptor is reported like a
    // failed read.
    if (Output.Descriptor < 0 || offset < 0 || offset + static_cast<std::int64_t>(bytes) > Output.FileSize) {
        ReportReadError();
        return false;
    }
    if (!ReadRaw(Output.Descriptor, offset, buffer, bytes)) {
        ReportReadError();
        return false;
    }
    // Results are little-endian words of four bytes, so a big-endian machine swaps each one in
    // place. Callers therefore ask for whole words only.
    if constexpr (Q_BYTE_ORDER != Q_LITTLE_ENDIAN) {
        auto* words = static_cast<std::uint32_t*>(buffer);
        for (std::size_t i = 0; i < bytes / 4; ++i) words[i] = qFromLittleEndian(words[i]);
    }
    return true;
}

// Converts the byte order itself, so it belongs on bytes from ReadRaw; after ReadAt a big-endian
// machine would swap them twice.
std::int32_t WordAt(const unsigned char* bytes, int word)
{
    return qFromLittleEndian<std::int32_t>(bytes + 4 * word);
}

// AttachResults does not set ResultsAvailable, so attaching alone does not open the results to the
// value functions; DetachResults clears both.
bool Open() { return Output.Attached && ResultsAvailable; }

bool ValidPeriod(int period) { return period >= 0 && period < Output.PeriodCount; }

// Within a period each variable is one run of values for all nodes. With 10 nodes and 5 links a
// period takes 160 + 160 = 320 bytes, so variable 2, period 1, slot 3 lies 320 + 40 + 12 = 372
// bytes after PeriodsStart.
std::int64_t NodeOffset(int resultsVariable, int period, int z)
{
    return Output.PeriodsStart + period * Output.PeriodBytes +
           4LL * (resultsVariable - 1) * Output.NodeCount + 4LL * z;
}

// The link runs follow the four node runs of the same period, hence the 16 bytes per node. With 10
// nodes, variable 1, period 0, slot 2 lies 160 + 8 = 168 bytes after PeriodsStart.
std::int64_t LinkOffset(int resultsVariable, int period, int z)
{
    return Output.PeriodsStart + period * Output.PeriodBytes + 16LL * Output.NodeCount +
           4LL * (resultsVariable - 1) * Output.LinkCount + 4LL * z;
}

// Infinities and NaN become NO_VALUE, so callers have a single marker to test.
float Finite(float value) { return std::isfinite(value) ? value : NO_VALUE; }

// Turns a category into the index 0 to 2 of OriginSlot, counted from the first category of its
// group; -1 for a category outside the group.
int TypeOf(int category, int first)
{
    const int type = category - first;
    return type >= 0 && type <= 2 ? type : -1;
}

bool IsCaption(const char* caption, const char* name) { return std::strcmp(caption, name) == 0; }

// The text of a link's slot; a pipe's blank bulk or wall coefficient takes
// the value it stands for.
QString CoefficientText(const TLink& link, int category, int slot, const QString& own)
{
    return category == ocPipe ? PipeSlotText(link, slot) : own;
}

int NodeDecimals(int variable) { return NodeVarUnits[variable].Decimals; }
int LinkDecimals(int variable)
{
    // The variable table may be longer than the units table; variables past its end show two
    // decimals.
    return variable < LINK_UNIT_ENTRIES ? LinkVarUnits[variable].Decimals : 2;
}

// The absolute values of the junctions' (pipes') variable at the period.
std::vector<float> CollectValues(bool nodes, int variable, int period)
{
    std::vector<float> values;
    const int category = nodes ? ocJunction : ocPipe;
    const int n = ProjectNet.Count(category);
    if (variable <= 0 || variable >= (nodes ? NODE_VARIABLES : LINK_VARIABLES)) return values;
    const TNodeVariable& v = nodes ? NodeVarTable[variable] : LinkVarTable[variable];
    // Slot 0 is enough because only the first category of each group, junctions or pipes, is
    // collected. It is a property index or a results variable, depending on Origin.
    const int slotOrVar = v.OriginSlot[0];
    if (slotOrVar < 0) return values;
    values.reserve(n);
    if (v.Origin == voProperty) {
        for (int i = 0; i < n; ++i) {
            const QStringList& props = nodes ? ProjectNet.NodeAt(category, i)->PropValues
                                             : ProjectNet.LinkAt(category, i)->PropValues;
            float value = 0.0f;
            // A blank or unreadable property is left out rather than counted as 0.
            if (TextToSingle(props[slotOrVar], value)) values.push_back(std::fabs(value));
        }
        return values;
    }
    if (!Open() || !ValidPeriod(period)) return values;
    // The map's buffer serves only when it holds this variable at this period.
    const float* column = nullptr;
    std::vector<float> fresh;
    if (nodes && Output.NodeMapVariable == slotOrVar && Output.NodeMapPeriod == period) {
        column = Output.NodeMapValues.data();
    } else if (!nodes && Output.LinkMapVariable == slotOrVar && Output.LinkMapPeriod == period) {
        column = Output.LinkMapValues.data();
    } else {
        // Read into a local buffer, so that asking for a range does not push out the column the
        // map is showing.
        fresh.resize(nodes ? Output.NodeCount : Output.LinkCount);
        const bool ok = nodes ? ReadNodeColumn(slotOrVar, period, fresh.data())
                              : ReadLinkColumn(slotOrVar, period, fresh.data());
        if (!ok) return values;
        column = fresh.data();
    }
    for (int i = 0; i < n; ++i) {
        // The column runs over all nodes or links of the file, so the object's own slot picks the
        // value, not its index in the category.
        const int z = nodes ? ProjectNet.NodeAt(category, i)->ResultSlot
                            : ProjectNet.LinkAt(category, i)->ResultSlot;
        if (z < 0) continue;
        const float value = column[z];
        if (std::isfinite(value)) values.push_back(std::fabs(value));
    }
    return values;
}

bool RangeOf(const std::vector<float>& values, float& smallest, float& largest)
{
    // Start values that the first ordinary value replaces. For an empty list they are left in the
    // results and the return value is false.
    smallest = 1.0e10f;
    largest = -1.0e10f;
    for (float v : values) {
        smallest = std::min(smallest, v);
        largest = std::max(largest, v);
    }
    return !values.empty();
}

void ResetMapBuffers()
{
    // No cached column is valid any more: -1 is neither a results variable nor a period.
    Output.NodeMapVariable = Output.NodeMapPeriod = -1;
    Output.LinkMapVariable = Output.LinkMapPeriod = -1;
    Output.FlowPeriod = -1;
}

}  // namespace

// ------------------------------------------------------------------------
// Opening and closing

TRunStatus CheckResultsFile(const QString& fileName)
{
    // Two cases of an earlier file: one that was attached, with its buffers and slots, and one
    // that was only checked and still holds a descriptor.
    if (Output.Attached) DetachResults();
    CloseDescriptor();
    Output.PeriodCount = 0;
    Output.WarningFlag = 0;
    Output.FileName = fileName;
    const QByteArray path = QFile::encodeName(fileName);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return lrError;
    struct stat info {};
    // Compared in whole words as a first filter, so that the reads of both ends make sense; the
    // exact size is tested below.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size / 4 < MIN_RESULTS_BYTES / 4) {
        ::close(fd);
        return lrError;
    }
    const std::int64_t size = info.st_size;
    unsigned char head[28], tail[12];
    if (!ReadRaw(fd, 0, head, sizeof head) || !ReadRaw(fd, size - 12, tail, sizeof tail)) {
        ::close(fd);
        return lrError;
    }
    const std::int32_t periods = WordAt(tail, 0), warning = WordAt(tail, 1), closing = WordAt(tail, 2);
    const std::int32_t opening = WordAt(head, 0), version = WordAt(head, 1);
    // The end is tested before the version, so a file cut short or without periods is an error and
    // not a wrong version.
    if (closing != RESULTS_MAGIC || periods <= 0) {
        ::close(fd);
        return lrError;
    }
    if (opening != RESULTS_MAGIC || version != RESULTS_VERSION) {
        ::close(fd);
        return lrWrongVersion;
    }
    // The size must be what the counts and the periods make.
    const std::int64_t n = WordAt(head, 2), t = WordAt(head, 3), l = WordAt(head, 4),
                       p = WordAt(head, 5), v = WordAt(head, 6);
    // Storage nodes are part of the nodes, and pumps and valves part of the links. The counts are
    // widened to 64 bits, so the sum p + v cannot overflow.
    bool sound = n >= 0 && t >= 0 && t <= n && l >= 0 && p >= 0 && v >= 0 && p + v <= l;
    if (sound) {
        const std::int64_t periodBytes = 16 * n + 32 * l;
        // For 2 nodes, 1 of them storage, and 1 link that is a pipe, this is the fixed prolog + 40
        // + 36 + 8 + 0 + 4. A period then takes 32 + 32 = 64 bytes, so three periods add 192
        // before the epilog.
        const std::int64_t before = PROLOG_FIXED_BYTES + 20 * n + 36 * l + 8 * t + 28 * p + 4;
        // periods * periodBytes stays below 2^31 * 2^37: no overflow in 64 bits.
        sound = before + periods * periodBytes + EPILOG_BYTES == size;
    }
    if (!sound) {
        ::close(fd);
        return lrError;
    }
    // From here Output owns the descriptor and CloseDescriptor must release it; the failing paths
    // above closed it themselves. The file is checked but not yet attached.
    Output.Descriptor = fd;
    Output.FileSize = size;
    Output.PeriodCount = periods;
    Output.WarningFlag = warning;
    return warning != 0 ? lrWarning : lrSuccess;
}

bool AttachResults()
{
    // Each newly attached file may show its own error box once.
    readErrorShown = false;
    if (Output.Descriptor < 0) return false;
    // Words 2 .. 14 of the prolog: counts, flags and times.
    unsigned char head[60];
    // ReadRaw and not ReadAt, because WordAt already converts the byte order.
    if (!ReadRaw(Output.Descriptor, 0, head, sizeof head)) {
        ReportReadError();
        DetachResults();
        return false;
    }
    TOutput& o = Output;
    o.NodeCount = WordAt(head, 2);
    o.StorageCount = WordAt(head, 3);
    o.JunctionCount = o.NodeCount - o.StorageCount;
    // Taken from the project, while the counts around it come from the file.
    o.ReservoirCount = ProjectNet.Count(ocReservoir);
    o.LinkCount = WordAt(head, 4);
    o.PumpCount = WordAt(head, 5);
    o.ValveCount = WordAt(head, 6);
    o.PipeCount = o.LinkCount - o.PumpCount - o.ValveCount;
    o.QualityFlag = WordAt(head, 7);
    o.FlowUnitsCode = WordAt(head, 9);
    o.StatisticFlag = WordAt(head, 11);
    o.ReportStart = WordAt(head, 12);
    o.ReportStep = WordAt(head, 13);
    o.Duration = WordAt(head, 14);
    // The same sum as "before" in CheckResultsFile, split where the pump records begin: 28 bytes
    // for each pump, then one word for the demand charge. A change of layout must be made in both
    // places.
    o.EnergyStart = PROLOG_FIXED_BYTES + 20LL * o.NodeCount + 36LL * o.LinkCount + 8LL * o.StorageCount;
    o.PeriodsStart = o.EnergyStart + 28LL * o.PumpCount + 4;
    o.PeriodBytes = 16LL * o.NodeCount + 32LL * o.LinkCount;
    // The column readers write a full column straight into these buffers, so they must have the
    // file's counts as their sizes.
    o.NodeMapValues.assign(o.NodeCount, 0.0f);
    o.LinkMapValues.assign(o.LinkCount, 0.0f);
    o.LinkFlowDirection.assign(o.LinkCount, fdNone);
    ResetMapBuffers();
    o.Attached = true;
    // Must follow Attached = true, since without it each object gets the slot -1.
    NumberResultSlots();
    return true;
}

void NumberResultSlots()
{
    // Slots follow the project's order, category by category: 3 junctions and 2 nodes of later
    // categories get 0 to 2, then 3 and 4. Objects beyond the file's count get -1 and so have no
    // results. The order must agree with that of the file.
    int z = 0;
    for (int c = ocJunction; c <= ocTank; ++c)
        for (int i = 0, n = ProjectNet.Count(c); i < n; ++i) {
            TNode* node = ProjectNet.NodeAt(c, i);
            node->ResultSlot = Output.Attached && z < Output.NodeCount ? z : -1;
            ++z;
        }
    // The input file leaves out links without both ends; they get no slot
    // and do not shift the others.
    z = 0;
    for (int c = ocPipe; c <= ocValve; ++c)
        for (int i = 0, n = ProjectNet.Count(c); i < n; ++i) {
            TLink* link = ProjectNet.LinkAt(c, i);
            if (!link->FromNode || !link->ToNode) {
                link->ResultSlot = -1;
                continue;
            }
            link->ResultSlot = Output.Attached && z < Output.LinkCount ? z : -1;
            ++z;
        }
}

void DetachResults()
{
    if (Output.Attached || Output.Descriptor >= 0) {
        CloseDescriptor();
        const bool wasAttached = Output.Attached;
        Output.Attached = false;
        // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
        std::vector<float>().swap(Output.NodeMapValues);
        std::vector<float>().swap(Output.LinkMapValues);
        std::vector<unsigned char>().swap(Output.LinkFlowDirection);
        ResetMapBuffers();
        // Attached is already false here, so this sets the slots back to -1 and no object keeps a
        // place in the closed file.
        if (wasAttached) NumberResultSlots();
        Output.PeriodCount = 0;
    }
    // Reset even when no file was open, so a failed run leaves no old state either.
    LastRunState = lrNone;
    ResultsAvailable = false;
    ResultsStale = false;
}

bool ResultsOpen() { return Open(); }

// ------------------------------------------------------------------------
// Values

int NodeResultsVariable(int variable, int category)
{
    // Finds the file's variable for a map variable and a category. The same map variable may have
    // different slots for the three types, or none; -1 stands for a property, a missing slot or a
    // bad argument.
    const int type = TypeOf(category, ocJunction);
    if (variable <= 0 || variable >= NODE_VARIABLES || type < 0) return -1;
    const TNodeVariable& v = NodeVarTable[variable];
    if (v.Origin != voResult) return -1;
    const int r = v.OriginSlot[type];
    return r >= 1 && r <= NODE_RESULTS_VARIABLES ? r : -1;
}

int LinkResultsVariable(int variable, int category)
{
    const int type = TypeOf(category, ocPipe);
    if (variable <= 0 || variable >= LINK_VARIABLES || type < 0) return -1;
    const TLinkVariable& v = LinkVarTable[variable];
    if (v.Origin != voResult) return -1;
    // As for nodes, but with the eight link variables as the limit.
    const int r = v.OriginSlot[type];
    return r >= 1 && r <= LINK_RESULTS_VARIABLES ? r : -1;
}

float ReadNodeResult(int variable, int period, int category, int index)
{
    if (variable <= 0 || variable >= NODE_VARIABLES) return NO_VALUE;
    const int type = TypeOf(category, ocJunction);
    if (type < 0 || index < 0 || index >= ProjectNet.Count(category)) return NO_VALUE;
    const TNodeVariable& v = NodeVarTable[variable];
    // Initial quality counts as 0 when it is missing, any other variable as NO_VALUE.
    // NodeResultText shows a blank one as "0" to match.
    const float start = IsCaption(v.Caption, "Initial Quality") ? 0.0f : NO_VALUE;
    const TNode* node = ProjectNet.NodeAt(category, index);
    if (v.Origin == voProperty) {
        const int slot = v.OriginSlot[type];
        if (slot < 0) return start;
        float value = 0.0f;
        return TextToSingle(node->PropValues[slot], value) ? value : start;
    }
    const int r = NodeResultsVariable(variable, category);
    const int z = node->ResultSlot;
    if (r < 0 || !Open() || !ValidPeriod(period) || z < 0 || z >= Output.NodeCount) return start;
    float value = NO_VALUE;
    // Reads this one value from the file, without using or changing the map's column.
    if (!ReadAt(NodeOffset(r, period, z), &value, 4)) return start;
    return Finite(value);
}

float ReadLinkResult(int variable, int period, int category, int index)
{
    if (variable <= 0 || variable >= LINK_VARIABLES) return NO_VALUE;
    const int type = TypeOf(category, ocPipe);
    if (type < 0 || index < 0 || index >= ProjectNet.Count(category)) return NO_VALUE;
    const TLinkVariable& v = LinkVarTable[variable];
    const TLink* link = ProjectNet.LinkAt(category, index);
    if (v.Origin == voProperty) {
        const int slot = v.OriginSlot[type];
        if (slot < 0) return NO_VALUE;
        float value = 0.0f;
        const QString text = CoefficientText(*link, category, slot, link->PropValues[slot]);
        return TextToSingle(text, value) ? value : NO_VALUE;
    }
    const int r = LinkResultsVariable(variable, category);
    const int z = link->ResultSlot;
    if (r < 0 || !Open() || !ValidPeriod(period) || z < 0 || z >= Output.LinkCount) return NO_VALUE;
    float value = NO_VALUE;
    // A failed read has already shown its box, so the caller just gets the marker.
    if (!ReadAt(LinkOffset(r, period, z), &value, 4)) return NO_VALUE;
    return Finite(value);
}

QString ResultValueText(float value, int decimals)
{
    if (value == NO_VALUE || !std::isfinite(value)) return NotAvailable;
    // Seven significant digits, then the decimals; beyond seven digits
    // before the point the fixed form would invent digits.
    const double rounded = QString::number(static_cast<double>(value), 'g', 7).toDouble();
    // 12345678 is first rounded to 12345680 and then shown as "1.234568e+07".
    if (std::fabs(rounded) >= 1.0e7) return QString::number(rounded, 'e', 6);
    // With two decimals, 12.345678 becomes 12.34568 and then "12.35". A value of -0.001 becomes
    // "-0.00" here and loses its sign below.
    QString text = QString::number(rounded, 'f', std::clamp(decimals, 0, 6));
    // A tiny negative value is no "-0.00".
    if (text.startsWith('-') && text.mid(1).toDouble() == 0.0) text.remove(0, 1);
    return text;
}

QString LinkStatusText(float value)
{
    if (value == NO_VALUE || !std::isfinite(value)) return NotAvailable;
    const double code = std::nearbyint(static_cast<double>(value));
    // Tested before the cast, because converting a double outside the range of int is undefined.
    // 2.6 rounds to 3 and gives "Open".
    if (code < 0.0 || code > 7.0) return NotAvailable;
    return StatusNames[static_cast<int>(code)];
}

QString NodeResultText(int variable, int period, int category, int index)
{
    const int type = TypeOf(category, ocJunction);
    if (variable <= 0 || variable >= NODE_VARIABLES || type < 0 || index < 0 ||
        index >= ProjectNet.Count(category))
        return NotAvailable;
    const TNodeVariable& v = NodeVarTable[variable];
    if (v.Origin == voProperty) {
        const int slot = v.OriginSlot[type];
        if (slot < 0) return NotAvailable;
        // Properties are shown as the text that was entered, without rounding.
        const QString& text = ProjectNet.NodeAt(category, index)->PropValues[slot];
        if (text.trimmed().isEmpty() && IsCaption(v.Caption, "Initial Quality")) return "0";
        return text;
    }
    const float value = ReadNodeResult(variable, period, category, index);
    if (value == NO_VALUE) return NotAvailable;
    return ResultValueText(value, NodeDecimals(variable));
}

QString LinkResultText(int variable, int period, int category, int index)
{
    const int type = TypeOf(category, ocPipe);
    if (variable <= 0 || variable >= LINK_VARIABLES || type < 0 || index < 0 ||
        index >= ProjectNet.Count(category))
        return NotAvailable;
    const TLinkVariable& v = LinkVarTable[variable];
    const TLink* link = ProjectNet.LinkAt(category, index);
    if (v.Origin == voProperty) {
        const int slot = v.OriginSlot[type];
        if (slot < 0) return NotAvailable;
        return CoefficientText(*link, category, slot, link->PropValues[slot]);
    }
    const float value = ReadLinkResult(variable, period, category, index);
    // Must come before the number format, or a status would appear as a figure. LinkStatusText
    // deals with NO_VALUE itself.
    if (LinkResultsVariable(variable, category) == STATUS_RESULTS_VARIABLE) return LinkStatusText(value);
    if (value == NO_VALUE) return NotAvailable;
    return ResultValueText(value, LinkDecimals(variable));
}

void MapObjectTexts(int category, int index, int nodeVariable, int linkVariable, int period,
                    QString& caption, QString& valueText)
{
    // Cleared first, so an object that does not exist leaves both texts empty.
    caption.clear();
    valueText.clear();
    if (category < 0 || category >= CATEGORY_COUNT || index < 0 || index >= ProjectNet.Count(category))
        return;
    caption = QString(" ") + CategoryNames[category] + " " + ProjectNet.IdAt(category, index) + " ";
    if (IsNodeCategory(category) && nodeVariable > 0 && nodeVariable < NODE_VARIABLES) {
        valueText = NodeResultText(nodeVariable, period, category, index) + " " +
                    NodeVarUnits[nodeVariable].UnitsText;
    } else if (IsLinkCategory(category) && linkVariable > 0 && linkVariable < LINK_VARIABLES) {
        int unitsRow = linkVariable;
        // For pumps and valves the "Unit Headloss" is the head loss itself.
        if (category != ocPipe && IsCaption(LinkVarTable[linkVariable].Caption, "Unit Headloss"))
            unitsRow = 1;
        // Variables past the end of the units table get no units text.
        const QString units = unitsRow < LINK_UNIT_ENTRIES ? LinkVarUnits[unitsRow].UnitsText : QString();
        valueText = LinkResultText(linkVariable, period, category, index) + " " + units;
    }
}

bool ReadNodeColumn(int resultsVariable, int period, float* buffer)
{
    if (resultsVariable < 1 || resultsVariable > NODE_RESULTS_VARIABLES || !Open() || !ValidPeriod(period))
        return false;
    // The values of one variable lie side by side, so a single read fills the column. The buffer
    // must hold NodeCount floats.
    return ReadAt(NodeOffset(resultsVariable, period, 0), buffer, 4u * static_cast<std::size_t>(Output.NodeCount));
}

bool ReadLinkColumn(int resultsVariable, int period, float* buffer)
{
    if (resultsVariable < 1 || resultsVariable > LINK_RESULTS_VARIABLES || !Open() || !ValidPeriod(period))
        return false;
    // The buffer must hold LinkCount floats.
    return ReadAt(LinkOffset(resultsVariable, period, 0), buffer, 4u * static_cast<std::size_t>(Output.LinkCount));
}

const float* NodeMapColumn(int resultsVariable, int period)
{
    if (Output.NodeMapVariable == resultsVariable && Output.NodeMapPeriod == period && Open())
        return Output.NodeMapValues.data();
    // The marks go before the read and come back only after success: a failed read may have
    // overwritten part of the buffer, which must not pass for the old column. The returned pointer
    // belongs to Output and its contents last until another column is read or the file is
    // detached.
    Output.NodeMapVariable = Output.NodeMapPeriod = -1;
    if (!ReadNodeColumn(resultsVariable, period, Output.NodeMapValues.data())) return nullptr;
    Output.NodeMapVariable = resultsVariable;
    Output.NodeMapPeriod = period;
    return Output.NodeMapValues.data();
}

const float* LinkMapColumn(int resultsVariable, int period)
{
    if (Output.LinkMapVariable == resultsVariable && Output.LinkMapPeriod == period && Open())
        return Output.LinkMapValues.data();
    // Same order as for nodes: no marks while the buffer's contents are uncertain.
    Output.LinkMapVariable = Output.LinkMapPeriod = -1;
    if (!ReadLinkColumn(resultsVariable, period, Output.LinkMapValues.data())) return nullptr;
    Output.LinkMapVariable = resultsVariable;
    Output.LinkMapPeriod = period;
    return Output.LinkMapValues.data();
}

bool ReadNodeHistory(int z, int resultsVariable, int first, int last, float* buffer)
{
    if (resultsVariable < 1 || resultsVariable > NODE_RESULTS_VARIABLES || !Open() || z < 0 ||
        z >= Output.NodeCount || first < 0 || last < first || last >= Output.PeriodCount)
        return false;
    // Values of successive periods lie PeriodBytes apart, so each takes its own read. Periods 2 to
    // 5 fill buffer[0] to buffer[3]; the buffer needs last - first + 1 floats. After a failure the
    // earlier entries are already filled.
    for (int p = first; p <= last; ++p)
        if (!ReadAt(NodeOffset(resultsVariable, p, z), buffer + (p - first), 4)) return false;
    return true;
}

bool ReadLinkHistory(int z, int resultsVariable, int first, int last, float* buffer)
{
    if (resultsVariable < 1 || resultsVariable > LINK_RESULTS_VARIABLES || !Open() || z < 0 ||
        z >= Output.LinkCount || first < 0 || last < first || last >= Output.PeriodCount)
        return false;
    // Works like ReadNodeHistory, with one read for each period.
    for (int p = first; p <= last; ++p)
        if (!ReadAt(LinkOffset(resultsVariable, p, z), buffer + (p - first), 4)) return false;
    return true;
}

bool ReadFlowDirections(int period)
{
    // Uses the map's link buffer, so the flow column takes the place of another variable held
    // there, which is then read again when next asked for. If the map already holds the flow at
    // this period, nothing is read.
    const float* flows = LinkMapColumn(FLOW_RESULTS_VARIABLE, period);
    if (!flows) {
        // No directions of an earlier period stay behind after a failed read.
        std::fill(Output.LinkFlowDirection.begin(), Output.LinkFlowDirection.end(), fdNone);
        Output.FlowPeriod = -1;
        return false;
    }
    unsigned char* d = Output.LinkFlowDirection.data();
    for (int i = 0, n = Output.LinkCount; i < n; ++i) {
        const float q = flows[i];
        // Flows within the limit on either side of zero have no direction. NaN fails both
        // comparisons and so gives fdNone too.
        d[i] = q < -FLOW_DIRECTION_LIMIT ? fdNegative : (q > FLOW_DIRECTION_LIMIT ? fdPositive : fdNone);
    }
    Output.FlowPeriod = period;
    return true;
}

bool ReadPumpEnergy(int z, std::array<float, 6>& values, float& following)
{
    values.fill(0.0f);
    following = 0.0f;
    // Link slots run through the pipes first and then the pumps: with 10 pipes, slot 12 is pump 2,
    // counted from 0.
    const int k = z - Output.PipeCount;
    if (!Open() || k < 0 || k >= Output.PumpCount) return false;
    float record[7];
    // Skips the record's first word, takes its other six and one word more. That seventh word is
    // the first word of the next pump's record or, after the last pump, the demand charge.
    if (!ReadAt(Output.EnergyStart + 28LL * k + 4, record, sizeof record)) return false;
    std::copy(record, record + 6, values.begin());
    following = record[6];
    return true;
}

float ReadDemandCharge()
{
    // The charge is the single word between the last pump record and the first period.
    if (!Open()) return 0.0f;
    float charge = 0.0f;
    if (!ReadAt(Output.EnergyStart + 28LL * Output.PumpCount, &charge, 4)) return 0.0f;
    return std::isfinite(charge) ? charge : 0.0f;
}

bool ReadReactionTotals(std::array<float, 4>& values)
{
    values.fill(0.0f);
    if (!Open()) return false;
    // The four totals are the first 16 bytes of the epilog, so they are found from the end of the
    // file.
    return ReadAt(Output.FileSize - EPILOG_BYTES, values.data(), 16);
}

bool NodeResultRange(int variable, int period, float& smallest, float& largest)
{
    // The range covers absolute values of junctions only; other nodes do not count.
    return RangeOf(CollectValues(true, variable, period), smallest, largest);
}

bool LinkResultRange(int variable, int period, float& smallest, float& largest)
{
    return RangeOf(CollectValues(false, variable, period), smallest, largest);
}

std::vector<float> EqualCountBreaksOf(std::vector<float> values, int n)
{
    std::vector<float> out(std::max(n, 0) + 1, 0.0f);
    // NaN has no place in an ordering, and std::sort needs a consistent one.
    std::erase_if(values, [](float v) { return !std::isfinite(v); });
    const std::size_t m = values.size();
    if (m == 0 || n < 0) return out;
    std::sort(values.begin(), values.end());
    // Splits the sorted values into n + 2 groups and takes the first value of each group after the
    // first. With 12 values and n = 3, d is 2 and the breaks are values 2, 4, 6 and 8, counted
    // from 0; the last group takes the rest. With fewer than n + 2 values d is 0 and each break is
    // the smallest value.
    const std::size_t d = m / static_cast<std::size_t>(n + 2);
    if (static_cast<std::size_t>(n + 1) * d < m)
        for (int j = 0; j <= n; ++j) out[j] = values[(j + 1) * d];
    return out;
}

std::vector<float> NodeEqualCountBreaks(int variable, int period, int n)
{
    // For n = 3 at least 8 junctions are needed; below that the caller gets four zeros, the same
    // size as a real answer.
    if (ProjectNet.Count(ocJunction) < 2 * n + 2) return std::vector<float>(std::max(n, 0) + 1, 0.0f);
    return EqualCountBreaksOf(CollectValues(true, variable, period), n);
}

std::vector<float> LinkEqualCountBreaks(int variable, int period, int n)
{
    // The limit for pipes is lower: 4 of them are enough for n = 3.
    if (ProjectNet.Count(ocPipe) < n + 1) return std::vector<float>(std::max(n, 0) + 1, 0.0f);
    return EqualCountBreaksOf(CollectValues(false, variable, period), n);
}

// ------------------------------------------------------------------------
// Periods

QString PeriodLabel(int period)
{
    // The statistic's name replaces the time and is the same for any period.
    if (Output.StatisticFlag >= 1 && Output.StatisticFlag <= 4) return StatisticNames[Output.StatisticFlag];
    if (Output.Duration == 0) return "Single Period";
    // Computed in 64 bits, so a long run cannot overflow. A start of 3600 and a step of 1800
    // seconds put period 2 at 7200 seconds.
    const qint64 seconds = static_cast<qint64>(Output.ReportStart) +
                           static_cast<qint64>(period) * Output.ReportStep;
    return SecondsToText(seconds) + "Hrs";
}

TResultsSummary ResultsSummary()
{
    TResultsSummary s;
    // Without open results the summary keeps its default values and has no labels.
    if (!Open()) return s;
    s.PeriodCount = Output.PeriodCount;
    s.ReportStart = Output.ReportStart;
    s.ReportStep = Output.ReportStep;
    s.Duration = Output.Duration;
    s.StatisticFlag = Output.StatisticFlag;
    s.TimeCaption = Output.StatisticFlag >= 1 ? "Time Statistic" : "Time";
    s.Labels.reserve(Output.PeriodCount);
    // One label per period, in order, so a position in the list is also the period number.
    for (int p = 0; p < Output.PeriodCount; ++p) s.Labels << PeriodLabel(p);
    return s;
}
