// A small network placed on the map, built in code, for the tests of the
// windows that act on the map (group edit, finder, query).
#ifndef MAP_FIXTURE_H
#define MAP_FIXTURE_H

#include "Umap.h"
#include "Umapresults.h"

#include <QImage>
#include <QLocale>
#include <QString>

#include <clocale>

// A fresh empty project with the built-in map settings, an extent of
// 0..200 in both directions, nothing shown, no results, no query.
inline void NewMapFixture()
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
    ResultsStale = false;
    ProjectModified = false;
    MapBackdrop = TMapBackDrop();
    MapExtent.MinX = 0;
    MapExtent.MinY = 0;
    MapExtent.MaxX = 200;
    MapExtent.MaxY = 200;
}

inline void UseDecimalComma()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) std::setlocale(LC_ALL, "de_DE.utf8");
}

// A node at (x, y) (NO_VALUE: none) with its first value (elevation or
// head); returns its index.
inline int PlaceNode(int category, const QString& id, float x, float y, const QString& value = "0")
{
    auto node = NewNodeObject(category);
    node->X = x;
    node->Y = y;
    node->PropValues[2] = value;
    return ProjectNet.AddObject(category, id, std::move(node));
}

inline int JoinNodes(int category, const QString& id, const QString& from, const QString& to)
{
    auto link = NewLinkObject(category);
    int c = -1, i = -1;
    if (ProjectNet.LookupNode(from, c, i)) link->FromNode = ProjectNet.NodeAt(c, i);
    if (ProjectNet.LookupNode(to, c, i)) link->ToNode = ProjectNet.NodeAt(c, i);
    return ProjectNet.AddObject(category, id, std::move(link));
}

// Whether the picture's pixel has the colour.
inline bool PixelIs(const QImage& image, int x, int y, TColor color)
{
    return (image.pixel(x, y) & 0xFFFFFF) == (ToQColor(color).rgb() & 0xFFFFFF);
}

#endif
