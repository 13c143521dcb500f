// Parsers of the option sections ([OPTIONS], [TIMES], [REPORT], [ENERGY],
// [REACTIONS]), the defaults, the pump-curve fitting, the adjustments after
// reading, the unit factors and the conversion to internal units.
#pragma once

#include <cstdint>

namespace aq {

struct Project;
struct InputReader;
struct PumpRec;
class InputWorkers;

int parse_option(Project &p, InputReader &r);
int parse_time(Project &p, InputReader &r);
int parse_report(Project &p, InputReader &r);
int parse_energy(Project &p, InputReader &r);
int parse_reaction(Project &p, InputReader &r);

// The smallest gap between the required and the minimum pressure of the
// pressure-driven demand law, in the project's pressure units.
constexpr double MIN_PRESSURE_RANGE = 0.1;
// Whether the two pressures (project units, as floats) are far enough apart;
// the rounding of the floats themselves is forgiven.
inline bool pressure_range_ok(float min_pressure, float req_pressure) {
    double slack = 1.0e-6 * (1.0 + (req_pressure < 0.0f ? -req_pressure : req_pressure));
    return static_cast<double>(req_pressure) - min_pressure >= MIN_PRESSURE_RANGE - slack;
}

// After the reading pass: under PDA a required pressure less than
// MIN_PRESSURE_RANGE above the minimum pressure is input error 213, written
// with the last line that gave one of them. Returns 0 or 200.
int check_demand_model(Project &p, InputReader &r);

// Every option, time, report and unit default, set before the reading pass.
void set_defaults(Project &p);
// The report defaults alone (also used by the toolkit): page size, status,
// summary, messages, energy, node and link lists, report file name, and the
// 21 report fields' names, enabled flags, precisions and limits. The field
// units are left as they are; init_units sets them.
void set_report_defaults(Project &p);

// Fits gain = a + b q^m through (0, h0), (q1, h1), (q2, h2). False when the
// points do not describe a falling power curve.
bool fit_power_curve(double h0, double h1, double q1, double h2, double q2, double &a, double &b,
                     double &m);
// Fits a pump's power-function curve through its three points and stores
// the head-loss coefficients, design flow, maximum flow and shutoff head
// (user units). False, with the pump unchanged, when the fit fails.
bool set_pump_curve(PumpRec &pump, double h0, double h1, double q1, double h2, double q2);

// Classifies and fits the pump head curves (0, or 200 after a 226 or 227
// message).
int fit_pump_curves(Project &p);

// Adjustments once the whole file has been read.
void adjust_data(Project &p, InputWorkers *workers = nullptr);
// Unit factors and field units for the options read.
void init_units(Project &p);
// Every stored value from user units to internal units.
void convert_units(Project &p, InputWorkers *workers = nullptr);

// 3600 x hours truncated to whole seconds; false when the result does not
// fit a 32-bit time.
bool hours_to_seconds(double hours, int32_t &seconds);

}  // namespace aq
