// Helpers shared by the map tests: a small network built in code, a results
// fake, and pixel look-ups.
#ifndef MAP_TEST_SUPPORT_H
#define MAP_TEST_SUPPORT_H

#include "Umap.h"
#include "Umapresults.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <map>
#include <vector>

// A fresh empty project with the built-in map settings; nothing shown, no
// results, no query.
void NewMapProject();
// Switches to the decimal-comma locale when the system has it.
void UseGermanLocale();

// Adds objects to ProjectNet and returns their index.
int AddJunction(const QString& id, float x, float y, const QString& elevation = "0");
int AddReservoir(const QString& id, float x, float y, const QString& head = "0");
int AddTank(const QString& id, float x, float y, const QString& elevation = "0");
int AddLink(int category, const QString& id, const QString& from, const QString& to);
int AddLabel(const QString& text, float x, float y);

// Numbers the nodes and the links in list order, as the results reader does.
void NumberResults();

// Results handed in by the test.
class TFakeResults : public TMapResults {
public:
    std::map<int, std::vector<float>> Node;  // by variable
    std::map<int, std::vector<float>> Link;
    std::vector<unsigned char> Directions;
    std::map<int, QString> NodeTexts;  // by results index, for every variable

    bool NodeValues(int variable, int period, std::vector<float>& values) override;
    bool LinkValues(int variable, int period, std::vector<float>& values) override;
    bool FlowDirections(int period, std::vector<unsigned char>& directions) override;
    QString NodeValueText(int variable, int period, int category, int index) override;
};

// A map whose 200 x 200 viewport shows world 0..200 at Scale 1: pixel x =
// world x, pixel y = 200 - world y.
void FitUnitScale(TMap& map, int size = 200);

QColor PixelAt(const QImage& image, int x, int y);
bool IsColor(const QImage& image, int x, int y, TColor color);
// Number of pixels in the rectangle that differ from the colour.
int CountOther(const QImage& image, const TRect& r, TColor color);

#endif
