// Uoutput: the results reader, headless.
//
// After a run the engine's results file is judged (CheckResultsFile) and,
// when it holds results, kept open by its descriptor; AttachResults reads
// its prolog into Output, numbers the model's nodes and links (ResultSlot)
// in the file's order and allocates the three map buffers. Every value is
// then one positioned 4-byte read; a column of one variable at one period is
// one positioned read of NodeCount or LinkCount floats. Nothing keeps a copy
// of a period or of the file. DetachResults closes it all again.
//
// State lives in the one TOutput record `Output` and in the model's run
// flags (ResultsAvailable, ResultsStale, LastRunState, Uglobals); only the
// user-interface thread touches it. Variables are rows of NodeVarTable and
// LinkVarTable unless a parameter says "results variable" (the file's own
// numbering: node 1..4, link 1..8). Periods are 0-based. A read that fails
// shows one error box naming the file and gives no value.
#ifndef UOUTPUT_H
#define UOUTPUT_H

#include "Uglobals.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

// The magic number that opens and closes a results file, and its version.
constexpr std::int32_t RESULTS_MAGIC = 516114521;
constexpr std::int32_t RESULTS_VERSION = 200;
// The prolog's fixed part, the epilog, and the smallest file judged at all.
constexpr std::int64_t PROLOG_FIXED_BYTES = 852;
constexpr std::int64_t EPILOG_BYTES = 28;
constexpr std::int64_t MIN_RESULTS_BYTES = 84;

// Flow direction codes of LinkFlowDirection.
enum TFlowDirection : unsigned char { fdNone = 0, fdPositive = 1, fdNegative = 2 };

// Flows of a smaller size count as no flow.
constexpr float FLOW_DIRECTION_LIMIT = 0.005f;

struct TOutput {
    // Counts of the prolog and what follows from them.
    int NodeCount = 0;
    int StorageCount = 0;  // reservoirs and tanks
    int JunctionCount = 0;
    int ReservoirCount = 0;  // from the project
    int LinkCount = 0;
    int PumpCount = 0;
    int ValveCount = 0;
    int PipeCount = 0;
    // Flags and times of the prolog.
    int QualityFlag = 0;  // 0 none, 1 chemical, 2 age, 3 trace
    int FlowUnitsCode = 0;
    int StatisticFlag = 0;  // 0 none, 1 average, 2 minimum, 3 maximum, 4 range
    int ReportStart = 0;    // seconds
    int ReportStep = 0;
    int Duration = 0;
    // From the epilog (set by CheckResultsFile).
    int PeriodCount = 0;
    int WarningFlag = 0;
    // Byte offsets (64-bit: a large file passes 2 GB).
    std::int64_t FileSize = 0;
    std::int64_t EnergyStart = 0;
    std::int64_t PeriodsStart = 0;
    std::int64_t PeriodBytes = 0;
    // The map's values of its current variable and period (results-variable
    // number and period they hold, -1 when none), and each link's flow
    // direction at FlowPeriod.
    std::vector<float> NodeMapValues;
    std::vector<float> LinkMapValues;
    std::vector<unsigned char> LinkFlowDirection;
    int NodeMapVariable = -1, NodeMapPeriod = -1;
    int LinkMapVariable = -1, LinkMapPeriod = -1;
    int FlowPeriod = -1;
    // The open file.
    int Descriptor = -1;
    QString FileName;
    bool Attached = false;
};
extern TOutput Output;

// ------------------------------------------------------------------------
// Opening and closing.

// The verdict on a results file after a run: lrError when it cannot be
// opened, is shorter than 84 bytes, lacks its closing magic number, reports
// no period, or its size disagrees with its counts and periods;
// lrWrongVersion for another opening magic number or version; lrWarning
// when the warning flag is set; else lrSuccess. For the last two the file
// stays open for AttachResults (any file open before is closed first).
TRunStatus CheckResultsFile(const QString& fileName);

// Reads the prolog of the file that CheckResultsFile left open, computes the
// offsets, allocates the map buffers and numbers the objects: nodes over
// the junction, reservoir and tank lists; links over the pipe, pump and
// valve lists, written links only (both ends); no slot at or past the file's
// counts. False (with an error box) when the prolog cannot be read.
bool AttachResults();
// Closes the file, frees the buffers and sets every ResultSlot to -1 (when
// results are open); always sets LastRunState to lrNone and clears
// ResultsAvailable and ResultsStale.
void DetachResults();
// Whether a results file is open and attached.
bool ResultsOpen();

// Sets every node's and link's ResultSlot (for AttachResults; -1 before).
void NumberResultSlots();

// ------------------------------------------------------------------------
// Values.

// The results variable of a NodeVarTable / LinkVarTable row for an object
// category, or -1 (input variables, variable 0, a type without the value).
int NodeResultsVariable(int variable, int category);
int LinkResultsVariable(int variable, int category);

// A value of an object: NO_VALUE when it has none (variable 0, no results,
// a period not below PeriodCount, no ResultSlot, a value that is not a
// finite number). "Initial Quality" starts at 0 instead of NO_VALUE.
float ReadNodeResult(int variable, int period, int category, int index);
float ReadLinkResult(int variable, int period, int category, int index);

// Display texts: "#N/A" for no value; an input variable's text as stored;
// a result rounded to 7 significant digits and written with the variable's
// Decimals (scientific beyond 7 digits before the point); a link status by
// its name.
QString NodeResultText(int variable, int period, int category, int index);
QString LinkResultText(int variable, int period, int category, int index);
// A result value as displayed, and a link status code's name.
QString ResultValueText(float value, int decimals);
QString LinkStatusText(float value);

// The two lines of a meter label and of the fly-over hint: " Junction J1 "
// and the shown variable's value text with its units (empty for other
// categories or variable 0).
void MapObjectTexts(int category, int index, int nodeVariable, int linkVariable, int period,
                    QString& caption, QString& valueText);

// All values of a results variable at a period in ResultSlot order into a
// buffer of NodeCount (LinkCount) floats. False, nothing read, for variable
// 0, a period not below PeriodCount or without results.
bool ReadNodeColumn(int resultsVariable, int period, float* buffer);
bool ReadLinkColumn(int resultsVariable, int period, float* buffer);
// The map's buffers, filled for a results variable and period unless they
// hold them already; nullptr when there are no such values.
const float* NodeMapColumn(int resultsVariable, int period);
const float* LinkMapColumn(int resultsVariable, int period);

// The values of one object (slot z) for periods first..last, one read each.
bool ReadNodeHistory(int z, int resultsVariable, int first, int last, float* buffer);
bool ReadLinkHistory(int z, int resultsVariable, int first, int last, float* buffer);

// Reads the period's flows into LinkMapValues and sets LinkFlowDirection:
// fdNegative below -0.005, fdPositive above 0.005, else fdNone.
bool ReadFlowDirections(int period);

// The pump's (link slot z) utilisation, efficiency, energy per volume,
// average and peak power and cost per day, and the float stored after them.
bool ReadPumpEnergy(int z, std::array<float, 6>& values, float& following);
// The network's demand charge: the float after the energy records.
float ReadDemandCharge();
// The four reaction totals of the epilog (bulk, wall, tank, source).
bool ReadReactionTotals(std::array<float, 4>& values);

// Smallest and largest absolute value over the junctions (pipes); false
// when there is none.
bool NodeResultRange(int variable, int period, float& smallest, float& largest);
bool LinkResultRange(int variable, int period, float& smallest, float& largest);
// n + 1 equal-count breakpoints (all 0 with too few objects or values).
std::vector<float> NodeEqualCountBreaks(int variable, int period, int n);
std::vector<float> LinkEqualCountBreaks(int variable, int period, int n);
// The equal-count rule on collected absolute values (sorted here).
std::vector<float> EqualCountBreaksOf(std::vector<float> values, int n);

// ------------------------------------------------------------------------
// Periods.

// "6:00 Hrs" for a period, "Single Period" for a run of duration 0, the
// statistic's name ("Average", "Minimum", "Maximum", "Range") with one.
QString PeriodLabel(int period);

// What the time controls need after a run.
struct TResultsSummary {
    int PeriodCount = 0;
    int ReportStart = 0;
    int ReportStep = 0;
    int Duration = 0;
    int StatisticFlag = 0;
    QString TimeCaption;   // "Time" or "Time Statistic"
    QStringList Labels;    // one per period
};
TResultsSummary ResultsSummary();

#endif
