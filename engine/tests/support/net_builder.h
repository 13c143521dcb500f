// Builds small networks directly in the engine's tables, in internal units
// (ft, cfs, s), and prepares them for hyd_solve the way opening and
// initialising the hydraulics do: sparse structure, solver arrays, link
// statuses, settings and flows, tank heads and emitter flows.
//
//   NetBuilder b(p);
//   b.reservoir("R", 100.0);
//   b.junction("J", 0.0, 1.0);
//   b.pipe("P", "R", "J", 1000.0, 1.0, 100.0);
//   ASSERT_EQ(b.build(), 0);
//
// Nodes and links are named by ID; junctions get the first node indices in
// the order added, then the tanks and reservoirs. Look indices up with
// find_node / find_link after build().
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "project.h"

namespace aq::test {

class NetBuilder {
public:
    explicit NetBuilder(Project &p);

    // Head-loss formula (HW, DW, CM); also sets the head-loss exponent.
    NetBuilder &formula(int f);
    // Flow units of the curves, emitters and log lines; unit factors follow
    // (US units with psi, SI units with metres of pressure).
    NetBuilder &flow_units(int units);
    Options &options() { return p_.opt; }

    void junction(const std::string &id, double elevation, double demand = 0.0, double emitter = 0.0);
    void reservoir(const std::string &id, double head);
    // Cylindrical tank: levels above the bottom elevation, diameter in ft.
    void tank(const std::string &id, double elevation, double level, double min_level, double max_level,
              double diameter);

    // Minor-loss coefficient K as given (converted to 0.02517 K / D^4).
    void pipe(const std::string &id, const std::string &from, const std::string &to, double length,
              double diameter, double roughness, double minor_k = 0.0, uint8_t status = LS_OPEN);
    void check_valve_pipe(const std::string &id, const std::string &from, const std::string &to,
                          double length, double diameter, double roughness, double minor_k = 0.0);
    // Power-function pump: head gain = shutoff - r q^n (ft, cfs).
    void pump(const std::string &id, const std::string &from, const std::string &to, double shutoff, double r,
              double n);
    // Constant-power pump: gain x flow = 8.814 x power (hp).
    void pump_power(const std::string &id, const std::string &from, const std::string &to, double power);
    // Pump on a multi-point head curve (flows and heads in user units).
    void pump_curve(const std::string &id, const std::string &from, const std::string &to,
                    const std::string &curve);
    // Setting in internal units (pressure head in ft, flow in cfs, TCV loss
    // coefficient, GPV the index returned by curve()); NO_VALUE for a valve
    // with a fixed status.
    void valve(const std::string &id, int type, const std::string &from, const std::string &to, double diameter,
               double setting, double minor_k = 0.0, uint8_t status = LS_ACTIVE);
    // Data curve in user units; returns its index.
    int curve(const std::string &id, const std::vector<float> &x, const std::vector<float> &y);
    // Control of a link on a junction's head (grade in ft).
    void control(const std::string &link, const std::string &node, int kind, double grade, uint8_t status,
                 float setting = NO_VALUE);

    // Internal emitter coefficient of a user coefficient (flow units per
    // pressure units to the emitter exponent), for the current units.
    double emitter_coefficient(double user_k) const;

    // Writes the tables and prepares the solution. Returns 0 or an error.
    int build();

private:
    struct PendingNode {
        std::string id;
        bool junction = true;
        double elevation = 0, demand = 0, emitter = 0;
        double head = 0, min_head = 0, max_head = 0, area = 0;
    };
    struct PendingLink {
        std::string id, from, to;
        LinkRec rec;
        PumpRec pump;
        bool is_pump = false;
        std::string curve;
    };
    void add_link(PendingLink l);

    Project &p_;
    std::vector<PendingNode> junctions_, tanks_;
    std::vector<PendingLink> links_;
    std::vector<CurveRec> curves_;
    std::vector<ControlRec> controls_;
    std::vector<std::pair<std::string, std::string>> control_names_;
};

// Sends the report lines of a project to a temporary file while alive.
class ReportCapture {
public:
    explicit ReportCapture(Project &p);
    ~ReportCapture();
    ReportCapture(const ReportCapture &) = delete;
    ReportCapture &operator=(const ReportCapture &) = delete;
    std::string text() const;
    // The report split into lines, with the leading two blanks of each line
    // removed and empty lines dropped.
    std::vector<std::string> lines() const;

private:
    Project &p_;
    FILE *file_;
};

}  // namespace aq::test
