// A reader of the binary results file and of the hydraulics file for the
// tests, written from the file formats alone (it shares no code with the
// engine's writers). It decodes every field and checks that the pieces add
// up: magic numbers, version, the prolog size 852 + 20 N + 36 L + 8 T, the
// energy section size 28 P + 4, the period count of the epilog against the
// periods present, and the file size.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace aq_test {

struct PumpEnergy {
    int link = 0;
    float utilisation = 0, efficiency = 0, energy_per_volume = 0, average_kw = 0, peak_kw = 0,
          cost_per_day = 0;
};

// One reporting period; every array is indexed from 1 (entry 0 unused).
struct ResultPeriod {
    std::vector<float> demand, head, pressure, quality;                  // nodes
    std::vector<float> flow, velocity, headloss, link_quality, state,   // links
        setting, reaction, friction;
};

struct ResultsFile {
    bool ok = false;
    std::string problem;  // why the file does not add up, when !ok

    int32_t magic = 0, version = 0;
    int32_t nodes = 0, tanks = 0, links = 0, pumps = 0, valves = 0;
    int32_t quality_type = 0, trace_node = 0, flow_units = 0, pressure_units = 0, statistic = 0;
    int32_t report_start = 0, report_step = 0, duration = 0;
    std::array<std::string, 3> title;
    std::string input_file, report_file, chem_name, quality_units;
    std::vector<std::string> node_id, link_id;       // from 1
    std::vector<int32_t> link_start, link_end, link_type, tank_node;
    std::vector<float> tank_area, elevation, length, diameter;

    std::vector<PumpEnergy> energy;  // from 0, one per pump
    float demand_charge = 0;

    std::vector<ResultPeriod> periods;  // from 0

    float bulk_rate = 0, wall_rate = 0, tank_rate = 0, source_rate = 0;
    int32_t period_count = 0, warning_flag = 0, end_magic = 0;

    int64_t prolog_bytes = 0;  // bytes the prolog fields took
    int64_t energy_bytes = 0;
    int64_t file_bytes = 0;

    int node_index(const std::string &id) const;
    int link_index(const std::string &id) const;
};

// Reads and checks a whole results file.
ResultsFile read_results(const std::string &path);

struct HydStep {
    int32_t time = 0;
    std::vector<float> demand, head, flow, status, setting;  // from 1
    int32_t next_step = 0;
};

struct HydraulicsFile {
    bool ok = false;
    std::string problem;
    int32_t magic = 0, version = 0, nodes = 0, links = 0, tanks = 0, pumps = 0, valves = 0,
            duration = 0;
    std::vector<HydStep> steps;
    bool end_byte = false;  // the byte 26 follows the last record
    int64_t file_bytes = 0;
};

// Reads a whole hydraulics file: header, records until the one whose step
// length is 0, then the end byte, and nothing after it.
HydraulicsFile read_hydraulics(const std::string &path);

}  // namespace aq_test
