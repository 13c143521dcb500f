/*
 * Builds small networks in the global ProjectNet, hands the map made-up results and reads pixels
 * back from the drawn image. Nodes have to be added before the links that name them, and
 * NumberResults has to run after the last object is in. The slots it gives out are the keys
 * TFakeResults::NodeValueText looks up, so those texts depend on the numbering.
 */
#include "map_test_support.h"

#include "Uglobals.h"

#include <QLocale>

#include <clocale>

void NewMapProject()
{
    IdStep = 1;
    for (QString& prefix : IdPrefixes) prefix.clear();
    ResetProjectModel();
    ResetMapDisplayDefaults();
    SetMapResults(nullptr);
    NodeViewVariable = 0;
    LinkViewVariable = 0;
    ViewPeriod = 0;
    QueryActive = false;
    ResultsAvailable = false;
    MapBackdrop = TMapBackDrop();
}

void UseGermanLocale()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The second spelling is tried only when the first returns null. If both fail, the C locale
    // stays as it was, although the Qt default has already changed.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) std::setlocale(LC_ALL, "de_DE.utf8");
}

namespace {

int AddNode(int category, const QString& id, float x, float y, int valueSlot, const QString& value)
{
    auto node = NewNodeObject(category);
    node->ID = id;
    node->X = x;
    node->Y = y;
    node->PropValues[valueSlot] = value;
    // Ownership of the node passes to ProjectNet here, so callers go on with the returned index.
    return ProjectNet.AddObject(category, id, std::move(node));
}

}  // namespace

int AddJunction(const QString& id, float x, float y, const QString& elevation)
{
    return AddNode(ocJunction, id, x, y, slot::JuncElev, elevation);
}

int AddReservoir(const QString& id, float x, float y, const QString& head)
{
    return AddNode(ocReservoir, id, x, y, slot::ResHead, head);
}

int AddTank(const QString& id, float x, float y, const QString& elevation)
{
    return AddNode(ocTank, id, x, y, slot::TankElev, elevation);
}

int AddLink(int category, const QString& id, const QString& from, const QString& to)
{
    auto link = NewLinkObject(category);
    // Both look-ups reuse c and i. An id that is not found leaves that end of the link as
    // NewLinkObject made it, and the link is added all the same.
    int c = -1, i = -1;
    if (ProjectNet.LookupNode(from, c, i)) link->FromNode = ProjectNet.NodeAt(c, i);
    if (ProjectNet.LookupNode(to, c, i)) link->ToNode = ProjectNet.NodeAt(c, i);
    return ProjectNet.AddObject(category, id, std::move(link));
}

int AddLabel(const QString& text, float x, float y)
{
    auto label = std::make_unique<TMapLabel>();
    label->X = x;
    label->Y = y;
    return ProjectNet.AddObject(ocLabel, text, std::move(label));
}

void NumberResults()
{
    int z = 0;
    // Slots run on across categories: two nodes in the first and one in the next get 0, 1 and 2.
    // Links start from 0 again, so a node and a link can share a number.
    for (int c = ocJunction; c <= ocTank; ++c)
        for (int i = 0; i < ProjectNet.Count(c); ++i) ProjectNet.NodeAt(c, i)->ResultSlot = z++;
    z = 0;
    for (int c = ocPipe; c <= ocValve; ++c)
        for (int i = 0; i < ProjectNet.Count(c); ++i) ProjectNet.LinkAt(c, i)->ResultSlot = z++;
}

bool TFakeResults::NodeValues(int variable, int, std::vector<float>& values)
{
    const auto it = Node.find(variable);
    // A variable without an entry gives false and leaves values untouched, while an entry with an
    // empty vector still counts as available. The period plays no part.
    if (it == Node.end()) return false;
    values = it->second;
    return true;
}

bool TFakeResults::LinkValues(int variable, int, std::vector<float>& values)
{
    const auto it = Link.find(variable);
    if (it == Link.end()) return false;
    values = it->second;
    return true;
}

bool TFakeResults::FlowDirections(int, std::vector<unsigned char>& directions)
{
    if (Directions.empty()) return false;
    directions = Directions;
    return true;
}

QString TFakeResults::NodeValueText(int variable, int period, int category, int index)
{
    // Texts go by results slot, not by index within the category; a node without one gets the base
    // class text.
    const int z = ProjectNet.NodeAt(category, index)->ResultSlot;
    const auto it = NodeTexts.find(z);
    if (it != NodeTexts.end()) return it->second;
    return TMapResults::NodeValueText(variable, period, category, index);
}

void FitUnitScale(TMap& map, int size)
{
    map.Options = DisplaySettings;
    map.SetViewport(TRect{0, 0, size, size});
    TMapExtent extent;
    extent.MinX = extent.MinY = 0;
    extent.MaxX = extent.MaxY = size;
    map.FitExtent(extent);
}

QColor PixelAt(const QImage& image, int x, int y)
{
    return QColor(image.pixel(x, y));
}

bool IsColor(const QImage& image, int x, int y, TColor color)
{
    return PixelAt(image, x, y).rgb() == ToQColor(color).rgb();
}

int CountOther(const QImage& image, const TRect& r, TColor color)
{
    const QRgb want = ToQColor(color).rgb();
    int n = 0;
    // Right and Bottom are exclusive and the rectangle is clipped to the image: Left -5 with Right
    // 10 covers x 0 to 9, and a rectangle wholly outside counts 0.
    for (int y = std::max(r.Top, 0); y < std::min(r.Bottom, image.height()); ++y)
        for (int x = std::max(r.Left, 0); x < std::min(r.Right, image.width()); ++x)
            if (image.pixel(x, y) != want) ++n;
    return n;
}
