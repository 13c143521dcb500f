// Umapresults: what the map reads of a run's results.
//
// The map, its legends and the Legend Editor see computed results only
// through one TMapResults: all values of a variable at a period in one call,
// the display text of one object's value, and the flow direction of every
// link at a period. The results reader installs its own implementation after
// a successful run; until then (and in tests, which install a fake) the base
// class answers: it knows the input properties of the model and has no
// results. Variables are rows of NodeVarTable and LinkVarTable.
#ifndef UMAPRESULTS_H
#define UMAPRESULTS_H

#include <QString>

#include <vector>

class TLink;

class TMapResults {
public:
    virtual ~TMapResults();

    // The values of a computed node (link) variable at a period, one per
    // results index (ResultSlot order). False, and the values untouched,
    // when there are none.
    virtual bool NodeValues(int variable, int period, std::vector<float>& values);
    virtual bool LinkValues(int variable, int period, std::vector<float>& values);

    // The display text of one object's value of a variable at a period: for
    // an input property the text as stored, for a result the formatted
    // value; "#N/A" when the object has no value.
    virtual QString NodeValueText(int variable, int period, int category, int index);
    virtual QString LinkValueText(int variable, int period, int category, int index);

    // The flow direction of each link (by results index) at a period: 0 no
    // flow, 1 from the start to the end node, 2 from the end to the start
    // node. False when there are none.
    virtual bool FlowDirections(int period, std::vector<unsigned char>& directions);
};

// The current implementation; never null.
TMapResults& MapResults();
// Installs an implementation (not owned); nullptr restores the base one.
void SetMapResults(TMapResults* results);
// Counts the installations, so that the map knows when cached directions
// are stale; also raised by MapResultsChanged (after a new run).
unsigned MapResultsGeneration();
void MapResultsChanged();

// The text of a pipe's bulk (variable "Bulk Coeff.") or wall ("Wall
// Coeff.") coefficient: its own text, or, when that is blank, the
// network-wide one; a blank wall coefficient under a wall correlation
// option comes from the pipe's roughness. Other variables give the slot's
// text.
QString PipeCoefficientText(const TLink& pipe, int variable);

#endif
