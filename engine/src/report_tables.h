// The tables of the report: table headings with their page rule, the energy
// usage of the pumps, and the node and link results of every saved period,
// read back from the results file.
#pragma once

#include <cstdint>

namespace aq {

struct Project;

enum ReportTable : int { TABLE_STATUS = 0, TABLE_ENERGY = 1, TABLE_NODES = 2, TABLE_LINKS = 3 };

// A table heading never starts with fewer than this many lines left on the
// page; blank lines push it to the next page instead.
constexpr int TABLE_MIN_LINES = 11;

// Writes the heading of a table: blank lines to the end of the page when
// fewer than TABLE_MIN_LINES are left on it, then " ", the title (followed
// by " (continued)" when `continued`), dash lines and column headings. `time`
// is the reporting time named in the title of a node or link table.
void rpt_table_header(Project &p, ReportTable table, bool continued, int32_t time = 0);

// The energy usage table of the pumps with the demand charge and the total
// cost; nothing when the network has no pumps.
void rpt_energy_table(Project &p);

// The node and link tables of every period of the results file, for the
// nodes and links chosen for reporting, with the enabled fields and within
// the fields' limits. Returns 0, 101 (no memory for a period), 106 (no
// results file) or the error of reading a period back.
int rpt_result_tables(Project &p);

}  // namespace aq
