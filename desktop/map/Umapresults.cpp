/*
 * Answers for object values through whichever TMapResults is installed, starting with a base
 * object that knows only input properties. Its text methods turn a table row and a category into a
 * property slot and read ProjectNet, while computed values are refused with false. Installing
 * another object or announcing new results raises a counter that tells when cached data is stale.
 */
#include "Umapresults.h"

#include "Uglobals.h"

#include <cmath>
#include <cstring>

namespace {

TMapResults baseResults;
TMapResults* currentResults = &baseResults;
unsigned generation = 0;

const char* const NotAvailable = "#N/A";

bool IsVariable(const char* caption, const char* name) { return std::strcmp(caption, name) == 0; }

// The data slot of a variable for an object of the category, or -1.
int PropertySlot(const TNodeVariable& variable, int category, int firstCategory)
{
    // Counted from the table's first category, so a tank is 2 among nodes, while a pipe asked of a
    // node variable gives 3 and is refused.
    const int type = category - firstCategory;
    if (type < 0 || type > 2) return -1;
    return variable.OriginSlot[type];
}

}  // namespace

TMapResults::~TMapResults() = default;

bool TMapResults::NodeValues(int, int, std::vector<float>&) { return false; }
bool TMapResults::LinkValues(int, int, std::vector<float>&) { return false; }
bool TMapResults::FlowDirections(int, std::vector<unsigned char>&) { return false; }

QString TMapResults::NodeValueText(int variable, int, int category, int index)
{
    if (variable <= 0 || variable >= NODE_VARIABLES) return NotAvailable;
    const TNodeVariable& v = NodeVarTable[variable];
    if (v.Origin != voProperty) return NotAvailable;
    const int slot = PropertySlot(v, category, ocJunction);
    if (slot < 0) return NotAvailable;
    const QString& text = ProjectNet.NodeAt(category, index)->PropValues[slot];
    // A blank initial quality reads as 0; other blank properties are returned as stored.
    if (text.trimmed().isEmpty() && IsVariable(v.Caption, "Initial Quality")) return "0";
    return text;
}

QString TMapResults::LinkValueText(int variable, int, int category, int index)
{
    if (variable <= 0 || variable >= LINK_VARIABLES) return NotAvailable;
    const TLinkVariable& v = LinkVarTable[variable];
    if (v.Origin != voProperty) return NotAvailable;
    const int slot = PropertySlot(v, category, ocPipe);
    if (slot < 0) return NotAvailable;
    const TLink* link = ProjectNet.LinkAt(category, index);
    if (category == ocPipe) return PipeCoefficientText(*link, variable);
    return link->PropValues[slot];
}

QString PipeCoefficientText(const TLink& pipe, int variable)
{
    return PipeSlotText(pipe, LinkVarTable[variable].OriginSlot[0]);
}

TMapResults& MapResults() { return *currentResults; }

void SetMapResults(TMapResults* results)
{
    // The object is not owned, so it must be replaced, with nullptr for instance, before it is
    // destroyed; currentResults is never null.
    currentResults = results ? results : &baseResults;
    ++generation;
}

unsigned MapResultsGeneration() { return generation; }
void MapResultsChanged() { ++generation; }
