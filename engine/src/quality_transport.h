// Transport, mixing and reaction of the constituent (quality_transport.cpp),
// called by the quality pass (quality.cpp) at each hydraulic time and for
// each span of time between them.
#pragma once

#include <cstdint>

namespace aq {

struct Project;

// Unit factor of a reaction of order n: 1 for the first order, else
// 1 / 28.317^(n - 1) (litres per cubic foot); orders below 0 count as 0.
float order_factor(float order);
// Whether the run needs reactions computed: always for age, never for a
// trace, and for a chemical when some pipe or tank has a reaction
// coefficient.
bool needs_reactions(const Project &p);

// Empties every chain and gives each pipe one segment of its downstream
// node's quality, and each tank with its own mixing model its first
// segments (first hydraulic time).
void init_segments(Project &p);
// Turns the chains of links whose flow has changed direction (later
// hydraulic times).
void reverse_segments(Project &p);
// Effective wall reaction coefficients for the flows of a new hydraulic
// period; the links' reaction rates start again from 0.
void wall_coeffs(Project &p);

// Moves the constituent over `span` seconds, in pieces of at most one
// quality step; in each piece the nodes pass the water on in flow order.
// Sets QualState::out_of_memory when a segment cannot be had.
void qual_transport(Project &p, int32_t span);

}  // namespace aq
