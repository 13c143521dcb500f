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
    const TLinkVariable& v = LinkVarTable[variable];
    const int slot = v.OriginSlot[0];
    const QString& own = pipe.PropValues[slot];
    const bool bulk = IsVariable(v.Caption, "Bulk Coeff.");
    const bool wall = IsVariable(v.Caption, "Wall Coeff.");
    if ((!bulk && !wall) || !own.trimmed().isEmpty()) return own;
    const QStringList& options = ProjectNet.Options.PropValues;
    if (bulk) return options[opt::GlobalBulk];
    float correlation = 0.0f, roughness = 0.0f;
    if (TextToSingle(options[opt::RoughCorr], correlation) && correlation != 0.0f &&
        TextToSingle(pipe.PropValues[slot::PipeRough], roughness) && roughness > 0.0f) {
        const QString formula = options[opt::Headloss].trimmed().toUpper();
        double value = 0.0;
        if (formula == "H-W")
            value = correlation / roughness;
        else if (formula == "D-W")
            value = correlation / std::fabs(std::log(roughness));
        else if (formula == "C-M")
            value = correlation * roughness;
        else
            return options[opt::GlobalWall];
        return QString::number(value, 'f', 3);
    }
    return options[opt::GlobalWall];
}

TMapResults& MapResults() { return *currentResults; }

void SetMapResults(TMapResults* results)
{
    currentResults = results ? results : &baseResults;
    ++generation;
}

unsigned MapResultsGeneration() { return generation; }
void MapResultsChanged() { ++generation; }
