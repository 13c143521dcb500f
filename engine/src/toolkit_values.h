// Reading and changing node, link, time, option, control, pattern and quality
// values of the open network in the project's units, and appending objects.
// Each function returns 0 or an error code and changes nothing on error.
#pragma once

#include <string_view>

namespace aq {

struct Project;

int get_node_value(const Project &p, int index, int code, float &value);
int set_node_value(Project &p, int index, int code, float value);
int get_link_value(const Project &p, int index, int code, float &value);
int set_link_value(Project &p, int index, int code, float value);
int set_time_value(Project &p, int code, int value);
int set_option_value(Project &p, int code, float value);
// The demand model (opDemandModel) or a value of its pressure law in the
// project's units (opMinPressure, opReqPressure, opPressureExpon).
float demand_option_value(const Project &p, int code);
int set_control(Project &p, int index, int kind, int link, float setting, int node, float level);
int set_pattern(Project &p, int index, const float *factors, int count);
int set_quality_kind(Project &p, int kind, std::string_view chem_name, std::string_view chem_units,
                     std::string_view trace_node);
int apply_report_option(Project &p, std::string_view line);
void clear_report_options(Project &p);

int add_reservoir(Project &p, std::string_view id, float elevation, int &index);
int add_pipe(Project &p, std::string_view id, int start_node, int end_node, float minor_loss,
             float diameter, float roughness);
int set_day_pattern(Project &p, std::string_view id);

}  // namespace aq
