#include "Umap.h"

#include "Uglobals.h"

#include <cstring>

namespace {

template <typename Table>
int VariableNamed(const Table& table, const char* caption)
{
    for (int i = 0; i < static_cast<int>(table.size()); ++i)
        if (std::strcmp(table[i].Caption, caption) == 0)
            return i;
    return -1;
}

void SetBreaks(TLegendScale& scale, const std::array<float, MAX_BREAKS>& breaks)
{
    scale.Breaks = breaks;
    scale.BreakCount = MAX_BREAKS;
}

} // namespace

int PressureVariable()
{
    return VariableNamed(NodeVarTable, "Pressure");
}

int FlowVariable()
{
    return VariableNamed(LinkVarTable, "Flow");
}

void ApplyProjectColorScheme()
{
    TLegendScale& pressure = NodeScales[PressureVariable()];
    SetBreaks(pressure, {0.0f, 5.0f, 15.0f, 20.0f});
    TLegendScale& flow = LinkScales[FlowVariable()];
    SetBreaks(flow, {0.01f, 1.0f, 5.0f, 10.0f});
    NodeClassColors = DefaultClassColors;
    LinkClassColors = DefaultClassColors;
    DisplaySettings.NodeRadius = 4;
    DisplaySettings.OutlineNodes = false;
    DisplaySettings.BackgroundIndex = 4;
    ProjectModified = true;
}
