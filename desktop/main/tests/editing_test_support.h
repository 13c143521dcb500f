// A small network for the browser and Property Editor tests, built in the
// model directly:
//
//   R1 (-100, 0) --PU1--> J1 (0, 0) --P1--> J3 (300, 400) --P2--> tank J2 (500, 400)
//                                           J3 --V1--> J5 (300, 0)
//
// a label "Town" anchored to J3 and metering it, and a pattern PAT1.
#ifndef EDITING_TEST_SUPPORT_H
#define EDITING_TEST_SUPPORT_H

#include "Uglobals.h"
#include "Uinput.h"

#include <memory>

inline int AddTestNode(int kind, const QString& id, float x, float y)
{
    std::unique_ptr<TNode> node = NewNodeObject(kind);
    node->X = x;
    node->Y = y;
    return ProjectNet.AddObject(kind, id, std::move(node));
}

inline int AddTestLink(int kind, const QString& id, const QString& from, const QString& to)
{
    std::unique_ptr<TLink> link = NewLinkObject(kind);
    int c = -1, i = -1;
    if (ProjectNet.LookupNode(from, c, i))
        link->FromNode = ProjectNet.NodeAt(c, i);
    if (ProjectNet.LookupNode(to, c, i))
        link->ToNode = ProjectNet.NodeAt(c, i);
    return ProjectNet.AddObject(kind, id, std::move(link));
}

inline void BuildTestNetwork()
{
    ResetProjectModel();
    InputHooks() = TInputHooks();
    ClearEditHistory();
    EditedKind = -1;
    EditedIndex = -1;
    AutoLength = false;
    ResultsAvailable = false;
    ResultsStale = false;
    AddTestNode(ocJunction, "J1", 0, 0);
    AddTestNode(ocJunction, "J3", 300, 400);
    AddTestNode(ocJunction, "J5", 300, 0);
    AddTestNode(ocReservoir, "R1", -100, 0);
    AddTestNode(ocTank, "J2", 500, 400);
    AddTestLink(ocPipe, "P1", "J1", "J3");
    AddTestLink(ocPipe, "P2", "J3", "J2");
    const int pump = AddTestLink(ocPump, "PU1", "R1", "J1");
    ProjectNet.LinkAt(ocPump, pump)->PropValues[slot::PumpPower] = "10";
    AddTestLink(ocValve, "V1", "J3", "J5");
    auto label = std::make_unique<TMapLabel>();
    label->X = 10;
    label->Y = 10;
    int c = -1, i = -1;
    ProjectNet.LookupNode("J3", c, i);
    label->AnchorNode = ProjectNet.NodeAt(c, i);
    label->MeterKind = 1;
    label->MeterTarget = "J3";
    ProjectNet.AddObject(ocLabel, "Town", std::move(label));
    ProjectNet.AddObject(ocPattern, "PAT1", std::make_unique<TPattern>());
    SetOpenedCurrentItems();
    ProjectModified = false;
}

// Everything the Property Editor shows of an object.
inline QStringList ShownValues(int kind, int index)
{
    TPropertyView view;
    BuildPropertyView(kind, index, view);
    return view.Values;
}

#endif
