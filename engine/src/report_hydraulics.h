// Report lines written while the hydraulics are solved: balancing trials,
// status changes, the status report of one hydraulic time, the
// ill-conditioning message and the connectivity check.
#pragma once

#include <cstdint>

namespace aq {

struct Project;

// Report words of link status codes 0..9, link type codes 0..8 and node
// kinds ("Junction", "Reservoir", "Tank").
const char *status_text(int status);
const char *link_type_text(int type);
const char *node_type_text(const Project &p, int node);

// Trial 0: "Balancing the network" with the clock time; otherwise the trial's
// relative flow change.
void rpt_trial(Project &p, int trial, float change);

// A link's status change (reduced to active, open or closed; nothing when
// those agree), or its new setting when the two statuses are equal.
void rpt_status_change(Project &p, int link, uint8_t old_status, uint8_t new_status);

// Status report of one hydraulic time: the balance line (when trials > 0),
// tanks whose filling state changed and links whose status changed since the
// previous report.
void rpt_hyd_status(Project &p, int trials, float change);

// Under pressure-driven demands, one line for each junction that delivers
// less than its demand, with what it delivers and what it was asked for
// (written at full status reports).
void rpt_deficient_junctions(Project &p);

// The ill-conditioning message for a node (when messages are on), followed by
// the status report and the connectivity check.
void rpt_ill_conditioned(Project &p, int node);

// Finds the junctions with demand that no source reaches through open links
// and, when messages are on, names them and the link that cuts them off.
// Returns the number of such junctions.
int check_connectivity(Project &p);

}  // namespace aq
