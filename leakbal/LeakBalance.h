// The leak allocation and calibration procedure of leakbal, with no window
// involved: it spreads a mean consumption over the junctions in proportion to
// the pipe length each one serves, puts an emitter sized from an equivalent
// leak diameter at every junction, and adjusts that diameter until the
// simulated leakage over a day is the requested share of the water supplied.
// All network work goes through the engine's toolkit (aquora2.h), except
// the demand and pattern changes that it cannot make (NetworkEdits.h).
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace leakbal {

// A decimal number with "." as separator, nothing else around it but
// blanks; no infinities or NaN. Independent of the process locale.
std::optional<float> parse_number(std::string_view text);
// A number as text with 5 significant digits, "." as separator.
std::string format_number(double value);

// What the three input boxes ask for.
struct Settings {
    float consumption = 0.0f;   // mean consumption, network flow units; 0: the base demands
    float diameter = 2.0f;      // initial equivalent leak diameter (mm)
    float leak_percent = 40.0f; // leak share of the water supplied to reach (%)
};

// Reads the three texts into settings. Returns an empty text when all three
// are acceptable, otherwise the message that says what is wrong.
std::string read_settings(std::string_view consumption, std::string_view diameter,
                          std::string_view leak_percent, Settings &settings);

// A link that carries water between a tank or reservoir and the junctions;
// sign x flow is the water it brings into the network. They show where the
// network is fed; the leak balance itself measures the emitters.
struct SupplyLink {
    int link = 0;
    int sign = 1;
};

// Pipe length served by each junction, and the supply links, of the open
// network. Pipes, CV pipes and pumps share their length: half to each end
// between two junctions, all of it to the junction end from or to a tank or
// reservoir. Valves take no length, but a valve at a tank or reservoir is a
// supply link like any other link there.
struct LengthAllocation {
    std::vector<float> node_length;  // by node index from 1 (row 0 unused)
    std::vector<SupplyLink> supply_links;
    int junctions = 0;
    double total_length = 0.0;       // sum over the junctions
    double total_base_demand = 0.0;  // sum of the junctions' base demands, all categories
};
LengthAllocation allocate_lengths();

// One run of the network's hydraulics (a day once the procedure has set the
// times) through the engine's leak analysis (AQcalcfuga): the leak is the
// junctions' emitter outflow and the consumption their demand, of every
// demand category, each solution held over the step after it; a run without
// elapsed time is its single solution. So the share found is the share the
// engine's leak run gives on the written network.
struct Balance {
    int code = 0;              // an engine error above 100, else 0
    float leak_flow = 0.0f;    // mean leak flow
    float consumed = 0.0f;     // mean consumption of the junctions
    float leak_fraction = 0.0f;  // leak_flow / (leak_flow + consumed); 0 unless that sum is positive
};
// Needs the open network's hydraulic solver open; saves the run's steps.
Balance leak_balance();

struct Files {
    std::string input = "in.inp";
    std::string report = "in.rpt";
    std::string output = "out.inp";
};
// The report beside an input file: its name with the extension ".rpt".
std::string report_name_for(const std::string &input);

enum class Outcome {
    Reached,           // the leak share is within 0.1 of the target
    PassLimit,         // the pass bound was reached first (the network is still written)
    Unreachable,       // the leak stopped following the diameter (the network is still written)
    InputUnreadable,   // the input file cannot be opened or read
    NothingToSpread,   // no junction is served by a pipe, or no consumption at all
    HydraulicsFailed,  // an engine error during a leak balance
    OutputFailed,      // the calibrated network could not be written
};

struct Result {
    Outcome outcome = Outcome::InputUnreadable;
    float leak_percent = 0.0f;  // leak share reached (%)
    float diameter = 0.0f;      // equivalent leak diameter of that share (mm)
    int passes = 0;             // calibration passes run
    bool output_written = false;
    std::string message;        // empty when the target was reached
};

// After each leak balance: the leak share (%) and the diameter it belongs to.
using Progress = std::function<void(float leak_percent, float diameter)>;

constexpr int MAX_PASSES = 50;

// The whole procedure: open the input, allocate, set demands, pattern,
// emitters, times and options, balance, calibrate, write the output, close.
// A consumption replaces every demand category of each junction by one, on
// the day pattern "PDIA", which becomes pattern 1 with the file's patterns
// after it; with consumption 0 the file's demands, all categories, are the
// consumption.
Result calibrate(const Settings &settings, const Files &files = Files{},
                 const Progress &progress = {}, int max_passes = MAX_PASSES);

// leakbal --consumption C --diameter D --leak P [--in FILE] [--out FILE]
// Prints the leak share reached, the diameter and the number of calibration
// passes; returns the exit status
// (0 reached, 1 failed, 2 bad command line, 3 target not reached).
int run_command_line(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);

}  // namespace leakbal
