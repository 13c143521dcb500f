// The DXF file of the map: its group structure over every example network,
// the exact lines of a small fixture, colour numbers, sizes in world units at
// the zoom, flow arrows, the three junction styles, tanks and reservoirs,
// labels and the reals' format; bad input never breaks the group pairs.
#include "dxf_test_parser.h"
#include "map_test_support.h"

#include "Udxf.h"
#include "Uglobals.h"
#include "Uimport.h"
#include "Umap.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// Writes to memory instead of a file, so tests can compare the bytes themselves. A failed write
// comes back as an empty string, which no complete file can be.
std::string Dxf(const TMap& map, int style = djOpenCircles)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!WriteDxf(map, style, buffer)) return {};
    return buffer.data().toStdString();
}

// A parse error is just logged here, so a test that depends on it has to check Error itself.
// OnLayer gives pointers to entities, so tests that keep its result hold the parsed file in a
// variable.
TDxfFile Parsed(const TMap& map, int style = djOpenCircles)
{
    TDxfFile f = ParseDxf(Dxf(map, style));
    if (!f.Error.empty()) qWarning("DXF: %s", f.Error.c_str());
    return f;
}

// A map at the given Scale (pixels per world unit) over world 0..10.
void SetScale(TMap& map, double scale)
{
    // The map takes a copy of the settings, so a test that changes DisplaySettings must call
    // SetScale again before it exports.
    map.Options = DisplaySettings;
    map.SetViewport(TRect{0, 0, 100, 100});
    map.Dimensions.MinX = 0;
    map.Dimensions.MinY = 0;
    map.Dimensions.MaxX = 10;
    map.Dimensions.MaxY = 10;
    map.Scale = scale;
    map.OriginX = 0;
    map.OriginY = 0;
    map.ZoomScales[0] = scale;
}

// The file holds single precision values, so 0.1 comes back as 0.100000001490116 and an exact
// comparison would fail.
bool Near(double a, double b, double tolerance = 1e-5) { return std::fabs(a - b) <= tolerance; }

}  // namespace

// The project, the display settings and the results are global, so init has to start each test
// from a new project and the tests cannot run side by side in one process.
class DxfExportTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // German writes a decimal comma, so a number formatted through the locale would show up as
        // a wrong real in the file.
        UseGermanLocale();
        NewMapProject();
    }
    // Qt Test calls this also after a failed check has left the test early. The results are local
    // objects of the tests, so their pointer must not reach the next one.
    void cleanup() { SetMapResults(nullptr); }

    void realsAreTwentyThreeCharactersFromTheSingleValue()
    {
        // One place for a blank or minus, a digit, the point, 14 decimals, E, a sign and four
        // exponent digits make 23. The value is rounded to single precision first: -123456.789
        // becomes -123456.7890625.
        struct Case { double value; const char* text; } cases[] = {
            {1250, " 1.25000000000000E+0003"},
            {0, " 0.00000000000000E+0000"},
            {-0.5, "-5.00000000000000E-0001"},
            // 1e-7 as a float is 1.00000001168609742e-7.
            {1e-7, " 1.00000001168610E-0007"},
            // 0.1 as a float is 0.100000001490116119.
            {0.1, " 1.00000001490116E-0001"},
            {-123456.789, "-1.23456789062500E+0005"},
        };
        for (const Case& c : cases) QCOMPARE(QString::fromStdString(DxfReal(c.value)), QString(c.text));
    }

    void colourNumbersByNearestPackedInteger()
    {
        // Red is the low byte and blue the high one, and distance is the difference of the whole
        // integers, not of the channels: 0x007FFF is 32512 from red and 32513 from green, so it
        // gives 1.
        struct Case { TColor color; int number; } cases[] = {
            {0x0000FF, 1},   // red
            {0x00FFFF, 2},   // yellow
            {0x00FF00, 3},   // green
            {0xFFFF00, 4},   // cyan
            {0xFF0000, 5},   // blue
            {0xFF00FF, 6},   // magenta
            {0x000000, 7},   // black
            {0xFFFFFF, 4},   // white: 16777215 is nearest to cyan's 16776960
            // Every two neighbouring references lie an odd distance apart,
            // so no integer is exactly mid-way; the nearer one wins on each
            // side of the middle.
            {0x00007F, 7},   // 127: black (0) is nearer than red (255)
            {0x000080, 1},   // 128
            {0x007FFF, 1},   // 32767: red, not green (65280)
            {0x008000, 3},   // 32768
            {0x00FF7F, 3},   // 65407: green, not yellow (65535)
            {0x00FF80, 2},   // 65408
            {0xFF007F, 5},   // 16711807: blue (16711680), not magenta (16711935)
            {0xFF0080, 6},
        };
        for (const Case& c : cases) QCOMPARE(DxfColorNumber(c.color), c.number);
        // The default class colours, class 0 first.
        const int expected[] = {4, 2, 3, 5, 1};
        for (int i = 0; i < CLASS_COLORS; ++i) QCOMPARE(DxfColorNumber(DefaultClassColors[i]), expected[i]);
    }

    void twoPipeFixtureGivesTheseExactLines()
    {
        AddJunction("J1", 0, 0);
        AddJunction("J2", 10, 0);
        AddJunction("J3", 10, 10);
        AddLink(ocPipe, "P1", "J1", "J2");
        AddLink(ocPipe, "P2", "J2", "J3");
        // The bend lies on the straight line between J2 and J3, yet it must still be written as a
        // vertex of its own.
        ProjectNet.LinkAt(ocPipe, 1)->AddVertex(10, 5);
        TMap map;
        SetScale(map, 10);  // LinkWidth 1 and NodeRadius 4 pixels: 0.1 and 0.4 world units
        const std::string zero = " 0.00000000000000E+0000", ten = " 1.00000000000000E+0001",
                          five = " 5.00000000000000E+0000", w = " 1.00000001490116E-0001",
                          r = " 4.00000005960464E-0001";
        // A DXF file is a run of pairs, a group code on one line and its value on the next, so one
        // missing or extra line shifts what follows.
        std::vector<std::string> expected = {
            "0", "SECTION", "2", "HEADER", "9", "$EXTMIN", "10", zero, "20", zero, "9", "$EXTMAX",
            "10", ten, "20", ten, "0", "ENDSEC",
            "0", "SECTION", "2", "TABLES", "0", "TABLE", "2", "LTYPE", "70", "1", "0", "LTYPE", "2",
            "CONTINUOUS", "70", "64", "3", "SOLID LINE", "72", "65", "73", "0", "40", "0.0", "0",
            "ENDTAB", "0", "TABLE", "2", "LAYER", "70", "5"};
        // The table head above announces five layers in group 70, so this list and that number
        // have to change together.
        for (const char* layer : {"Links", "Junctions", "Tanks", "Arrows", "Labels"})
            for (const char* line : {"0", "LAYER", "2", layer, "70", "0", "62", "7", "6", "CONTINUOUS"})
                expected.push_back(line);
        for (const char* line : {"0", "ENDTAB", "0", "TABLE", "2", "VIEW", "70", "0", "0", "ENDTAB", "0",
                                 "ENDSEC", "0", "SECTION", "2", "ENTITIES"})
            expected.push_back(line);
        // Group 42 is the bulge of the segment that starts at the vertex; zero means a straight
        // one.
        auto vertex = [&](const std::string& x, const std::string& y) {
            for (const std::string& line : {std::string("0"), std::string("VERTEX"), std::string("8"),
                                            std::string("Links"), std::string("10"), x, std::string("20"), y,
                                            std::string("30"), std::string("0.0"), std::string("42"), zero})
                expected.push_back(line);
        };
        // Group 66 says that vertices follow, and 40 and 41 give equal start and end widths. The
        // caller adds the vertices and then SEQEND, which closes the list.
        auto polylineHead = [&] {
            for (const std::string& line : {std::string("0"), std::string("POLYLINE"), std::string("8"),
                                            std::string("Links"), std::string("66"), std::string("1"),
                                            std::string("40"), w, std::string("41"), w, std::string("62"),
                                            std::string("7")})
                expected.push_back(line);
        };
        polylineHead();
        vertex(zero, zero);
        vertex(ten, zero);
        expected.push_back("0");
        expected.push_back("SEQEND");
        polylineHead();
        vertex(ten, zero);
        vertex(ten, five);
        vertex(ten, ten);
        expected.push_back("0");
        expected.push_back("SEQEND");
        for (const auto& [x, y] : {std::pair{zero, zero}, std::pair{ten, zero}, std::pair{ten, ten}})
            for (const std::string& line : {std::string("0"), std::string("CIRCLE"), std::string("8"),
                                            std::string("Junctions"), std::string("10"), x, std::string("20"),
                                            y, std::string("40"), r, std::string("62"), std::string("7")})
                expected.push_back(line);
        for (const char* line : {"0", "ENDSEC", "0", "EOF"}) expected.push_back(line);
        std::string text;
        // Lines end in CR LF, the last one too, so the comparison also catches a writer that uses
        // bare line feeds.
        for (const std::string& line : expected) text += line + "\r\n";
        QCOMPARE(QString::fromStdString(Dxf(map)), QString::fromStdString(text));
    }

    void everyExampleNetworkGivesBalancedGroupsOnFiveLayers()
    {
        const QStringList examples = QDir(AQ_EXAMPLES).entryList({"*.inp"}, QDir::Files);
        // An empty or wrong folder would otherwise pass without testing anything.
        QVERIFY(!examples.isEmpty());
        int drawn = 0;  // examples with junctions on the map
        for (const QString& name : examples) {
            NewMapProject();
            QCOMPARE(LoadNetworkFile(QDir(AQ_EXAMPLES).filePath(name)), imSuccess);
            TMap map;
            map.Options = DisplaySettings;
            map.SetViewport(TRect{0, 0, 640, 480});
            map.FitExtent(MapExtent);
            for (int style : {djOpenCircles, djFilledCircles, djFilledSquares}) {
                const TDxfFile f = Parsed(map, style);
                QVERIFY2(f.Error.empty(), qPrintable(name + ": " + QString::fromStdString(f.Error)));
                int nodes = 0, links = 0;
                // The loops rely on the node classes from ocJunction to ocTank, and the link
                // classes from ocPipe to ocValve, having consecutive numbers.
                for (int c = ocJunction; c <= ocTank; ++c)
                    for (int i = 0; i < ProjectNet.Count(c); ++i) nodes += ProjectNet.NodeAt(c, i)->HasCoords();
                for (int c = ocPipe; c <= ocValve; ++c)
                    for (int i = 0; i < ProjectNet.Count(c); ++i) {
                        const TLink* l = ProjectNet.LinkAt(c, i);
                        // Adds 0 or 1: a link counts if it has both end nodes and both have
                        // coordinates. It must then give one entity on Links, however many
                        // vertices it has.
                        links += l->FromNode && l->ToNode && l->FromNode->HasCoords() && l->ToNode->HasCoords();
                    }
                QCOMPARE(int(f.OnLayer("Links").size()), links);
                int junctions = 0;
                for (int i = 0; i < ProjectNet.Count(ocJunction); ++i)
                    junctions += ProjectNet.NodeAt(ocJunction, i)->HasCoords();
                QCOMPARE(int(f.OnLayer("Junctions").size()), junctions);
                drawn += junctions > 0 && style == djOpenCircles;
                // A lower bound, since a symbol may take several entities: a reservoir three and a
                // tank two in the test of hidden junctions below.
                QVERIFY(int(f.OnLayer("Tanks").size()) >= nodes - junctions);
            }
        }
        // Without this, networks that have no coordinates would satisfy the checks above with
        // counts of zero.
        QVERIFY(drawn > 0);
    }

    void zoomedInExportHasSmallerWorldSizes()
    {
        AddJunction("J1", 0, 0);
        AddJunction("J2", 10, 0);
        AddLink(ocPipe, "P1", "J1", "J2");
        TMap map;
        SetScale(map, 10);
        const TDxfFile full = Parsed(map);
        // Sizes are pixels divided by Scale, so four times the scale gives a quarter of the size:
        // the width goes from 1 / 10 to 1 / 40 and the radius from 4 / 10 to 4 / 40.
        SetScale(map, 40);
        const TDxfFile zoomed = Parsed(map);
        const double wFull = full.OnLayer("Links")[0]->Reals(40)[0];
        const double wZoomed = zoomed.OnLayer("Links")[0]->Reals(40)[0];
        const double rFull = full.OnLayer("Junctions")[0]->Reals(40)[0];
        const double rZoomed = zoomed.OnLayer("Junctions")[0]->Reals(40)[0];
        QVERIFY2(Near(wFull, 0.1) && Near(wZoomed, 0.025), qPrintable(QString("%1 %2").arg(wFull).arg(wZoomed)));
        QVERIFY(Near(rFull, 0.4) && Near(rZoomed, 0.1));
    }

    void classesGiveColoursAndScaledWidths()
    {
        AddJunction("J1", 0, 0, "60");
        AddJunction("J2", 10, 0, "0");
        AddLink(ocPipe, "P1", "J1", "J2");
        DisplaySettings.ScaleNodesByValue = true;
        DisplaySettings.ScaleLinksByValue = true;
        NodeViewVariable = 1;  // Elevation
        ProjectNet.NodeAt(ocJunction, 0)->ColorClass = 3;
        ProjectNet.NodeAt(ocJunction, 1)->ColorClass = 0;
        LinkViewVariable = 1;
        ProjectNet.LinkAt(ocPipe, 0)->ColorClass = 2;
        TMap map;
        SetScale(map, 10);
        const TDxfFile f = Parsed(map);
        const auto links = f.OnLayer("Links");
        QCOMPARE(links[0]->Text(62), std::string("3"));      // class 2: green
        // The class number is added in pixels: (1 + 2) / 10 = 0.3 for the pipe, and (4 + 3) / 10 =
        // 0.7 for J1 below.
        QVERIFY(Near(links[0]->Reals(40)[0], 0.1 + 2 / 10.0));  // plus class / s
        const auto junctions = f.OnLayer("Junctions", "CIRCLE");
        QCOMPARE(junctions[0]->Text(62), std::string("5"));  // class 3: blue
        QVERIFY(Near(junctions[0]->Reals(40)[0], 0.4 + 3 / 10.0));
        QCOMPARE(junctions[1]->Text(62), std::string("4"));  // class 0: white is cyan
        QVERIFY(Near(junctions[1]->Reals(40)[0], 0.4));
        // Without a variable shown: colour 7 and the plain size.
        NodeViewVariable = 0;
        LinkViewVariable = 0;
        // The classes and both scaling switches are still set, so it is the missing variable alone
        // that brings back the plain look. The variables are globals and not part of map.Options,
        // so no new SetScale is needed.
        const TDxfFile plain = Parsed(map);
        QCOMPARE(plain.OnLayer("Links")[0]->Text(62), std::string("7"));
        QVERIFY(Near(plain.OnLayer("Links")[0]->Reals(40)[0], 0.1));
        QCOMPARE(plain.OnLayer("Junctions")[0]->Text(62), std::string("7"));
    }

    void straightPipeArrowPointsBackAgainstTheFlow()
    {
        AddJunction("J1", 0, 0);
        AddJunction("J2", 10, 0);
        AddLink(ocPipe, "P1", "J1", "J2");
        NumberResults();
        TFakeResults results;
        // Direction 2 means flow from the end node to the start node, so the arrow on P1 points at
        // J1.
        results.Directions = {2};
        SetMapResults(&results);
        ResultsAvailable = true;
        DisplaySettings.FlowArrowKind = 1;
        DisplaySettings.FlowArrowLength = 10;
        TMap map;
        SetScale(map, 10);  // w = 0.1, L = 1
        const TDxfFile f = Parsed(map);
        QVERIFY(f.Error.empty());
        const auto arrows = f.OnLayer("Arrows", "POLYLINE");
        QCOMPARE(int(arrows.size()), 2);
        // With L = 1 a barb runs L back from the tip at (5, 0) and L / 2 to the side, ending at
        // (6, -0.5) or (6, 0.5). Each barb is a polyline of its own.
        const double ends[2][2] = {{6, -0.5}, {6, 0.5}};
        for (int k = 0; k < 2; ++k) {
            const auto xs = arrows[k]->Reals(10), ys = arrows[k]->Reals(20);
            QCOMPARE(int(xs.size()), 2);
            QVERIFY(Near(xs[0], 5) && Near(ys[0], 0));  // the tip
            QVERIFY2(Near(xs[1], ends[k][0]) && Near(ys[1], ends[k][1]),
                     qPrintable(QString("%1 %2").arg(xs[1]).arg(ys[1])));
            QVERIFY(Near(arrows[k]->Reals(40)[0], 0.1));
        }
        // Direction 1 turns the barbs to the start side: (4, +-0.5).
        results.Directions = {1};
        // The results object stays registered while its contents change, so the map has to be told
        // before the next export.
        MapResultsChanged();
        const TDxfFile forwardFile = Parsed(map);
        const auto forward = forwardFile.OnLayer("Arrows", "POLYLINE");
        QVERIFY(Near(forward[0]->Reals(10)[1], 4) && Near(forward[1]->Reals(10)[1], 4));
    }

    void noArrowsAboveZoomHundredBeforeARunOrWithoutFlow()
    {
        AddJunction("J1", 0, 0);
        AddJunction("J2", 10, 0);
        AddJunction("J3", 20, 0);
        AddLink(ocPipe, "P1", "J1", "J2");
        AddLink(ocPipe, "P2", "J2", "J3");
        NumberResults();
        TFakeResults results;
        results.Directions = {1, 0};  // P2 has no flow
        SetMapResults(&results);
        DisplaySettings.FlowArrowKind = 2;
        TMap map;
        // Each case after the first changes one thing from it, so a wrong count points to the
        // condition that failed.
        struct Case { bool results; int minZoom; int kind; int arrows; } cases[] = {
            {true, 100, 2, 2},   // P1 only: two barbs
            {true, 200, 2, 0},   // shown on the map above 200 %, never in the file
            {false, 100, 2, 0},  // before any run
            {true, 100, 0, 0},   // no arrow style
        };
        for (const Case& c : cases) {
            ResultsAvailable = c.results;
            DisplaySettings.ArrowMinZoom = c.minZoom;
            DisplaySettings.FlowArrowKind = static_cast<unsigned char>(c.kind);
            SetScale(map, 10);
            QCOMPARE(int(Parsed(map).OnLayer("Arrows").size()), c.arrows);
        }
    }

    void junctionStylesCirclesDiscsAndSquares()
    {
        AddJunction("J1", 2, 3);
        TMap map;
        SetScale(map, 10);  // r = 0.4
        const TDxfFile open = Parsed(map, djOpenCircles);
        const auto circle = open.OnLayer("Junctions", "CIRCLE");
        QCOMPARE(int(circle.size()), 1);
        QVERIFY(Near(circle[0]->Reals(10)[0], 2) && Near(circle[0]->Reals(20)[0], 3));
        const double r = circle[0]->Reals(40)[0];
        QVERIFY(Near(r, 0.4));

        const TDxfFile filled = Parsed(map, djFilledCircles);
        const auto disc = filled.OnLayer("Junctions", "POLYLINE");
        QCOMPARE(int(disc.size()), 1);
        QCOMPARE(disc[0]->Text(70), std::string("1"));  // closed
        QVERIFY(Near(disc[0]->Reals(40)[0], 2 * r) && Near(disc[0]->Reals(41)[0], 2 * r));
        // A bulge is the tangent of a quarter of the arc's angle, so 1 is a half circle: two of
        // them in a closed polyline go from 2 - r to 2 + r and back.
        const auto xs = disc[0]->Reals(10), bulges = disc[0]->Reals(42);
        QCOMPARE(int(xs.size()), 2);
        QVERIFY(Near(xs[0], 2 - r) && Near(xs[1], 2 + r));
        QVERIFY(Near(bulges[0], 1) && Near(bulges[1], 1));

        const TDxfFile squares = Parsed(map, djFilledSquares);
        const auto solid = squares.OnLayer("Junctions", "SOLID");
        QCOMPARE(int(solid.size()), 1);
        // A SOLID lists its corners in zigzag order, lower pair and then upper pair, both from the
        // left; in walking order it would fill a bow tie. Corner k has its x in group 10 + k and
        // its y in 20 + k.
        const double corners[4][2] = {{2 - r, 3 - r}, {2 + r, 3 - r}, {2 - r, 3 + r}, {2 + r, 3 + r}};
        for (int k = 0; k < 4; ++k)
            QVERIFY(Near(solid[0]->Reals(10 + k)[0], corners[k][0]) &&
                    Near(solid[0]->Reals(20 + k)[0], corners[k][1]));
    }

    void hiddenJunctionsLeaveTanksAndReservoirs()
    {
        AddJunction("J1", 0, 0);
        AddReservoir("R1", 5, 5);
        AddTank("T1", 8, 8);
        DisplaySettings.ShowJunctions = false;
        TMap map;
        SetScale(map, 10);
        const TDxfFile f = Parsed(map);
        QVERIFY(f.OnLayer("Junctions").empty());
        // The reservoir: its body and two side walls one pixel wide; the tank:
        // body and stand.
        const auto tanks = f.OnLayer("Tanks");
        QCOMPARE(int(tanks.size()), 5);
        QCOMPARE(tanks[0]->Type, std::string("SOLID"));
        // With r = 0.4 the body starts 2r to the left of the node and r below it, at (4.2, 4.6).
        QVERIFY(Near(tanks[0]->Reals(10)[0], 5 - 0.8) && Near(tanks[0]->Reals(20)[0], 5 - 0.4));
        QCOMPARE(tanks[1]->Type, std::string("POLYLINE"));
        QVERIFY(Near(tanks[1]->Reals(40)[0], 0.1));
        QVERIFY(Near(tanks[1]->Reals(20)[0], 5 + 0.8) && Near(tanks[1]->Reals(20)[1], 5 - 0.4));
        QCOMPARE(tanks[2]->Type, std::string("POLYLINE"));
        QCOMPARE(tanks[3]->Type, std::string("SOLID"));  // tank body above the node
        // Groups 20 and 22 are the heights of the first and third corners, so the body spans 8 to
        // 8.8 and the stand reaches down to 7.2.
        QVERIFY(Near(tanks[3]->Reals(20)[0], 8) && Near(tanks[3]->Reals(22)[0], 8 + 0.8));
        QCOMPARE(tanks[4]->Type, std::string("SOLID"));  // the stand below it
        QVERIFY(Near(tanks[4]->Reals(22)[0], 8 - 0.8));
        // Without tank symbols both are plain squares.
        DisplaySettings.ShowTanks = false;
        SetScale(map, 10);
        const TDxfFile squaresFile = Parsed(map);
        const auto squares = squaresFile.OnLayer("Tanks");
        QCOMPARE(int(squares.size()), 2);
        for (const TDxfEntity* e : squares) QCOMPARE(e->Type, std::string("SOLID"));
    }

    void labelsWithMeterTextAndOddCharacters()
    {
        // A line break in a value would split it over two lines and put the following group pairs
        // out of step, so it has to come out as a space.
        const int a = AddLabel("Pump station\nnorth", 1, 2);
        // The last character lies above U+FFFF and takes two UTF-16 units in a QString, but must
        // be written as one code and not as two halves.
        AddLabel(QString::fromUtf8("Caf\u00e9 \U0001F4A7"), 3, 4);
        AddLabel("no place", NO_VALUE, 4);
        ProjectNet.LabelAt(a)->MeterReading = "12.5 psi";
        TMap map;
        SetScale(map, 10);
        const TDxfFile f = Parsed(map);
        QVERIFY2(f.Error.empty(), f.Error.c_str());
        const auto texts = f.OnLayer("Labels", "TEXT");
        // Two labels have a place, and the first one's meter reading is a text of its own right
        // behind it, which makes three.
        QCOMPARE(int(texts.size()), 3);
        QCOMPARE(texts[0]->Text(1), std::string("Pump station north"));
        QCOMPARE(texts[1]->Text(1), std::string("12.5 psi"));
        QCOMPARE(texts[2]->Text(1), std::string("Caf\\U+00E9 \\U+1F4A7"));
        // The text stands th below its point, th = 0.75 * h / s; the meter
        // text 2 th; both of height 0.75 th.
        const int h = QFontMetrics(MapFont("Arial", 10)).height();
        const double th = 0.75 * h / 10.0;
        QVERIFY(Near(texts[0]->Reals(10)[0], 1) && Near(texts[0]->Reals(20)[0], 2 - th));
        QVERIFY(Near(texts[1]->Reals(20)[0], 2 - 2 * th));
        QVERIFY(Near(texts[0]->Reals(40)[0], 0.75 * th));
        QVERIFY(Near(texts[0]->Reals(50)[0], 0));
        // Without group 62 an entity takes the colour of its layer.
        QVERIFY(!texts[0]->Has(62));
        // Labels hidden: none.
        DisplaySettings.ShowLabels = false;
        SetScale(map, 10);
        QVERIFY(Parsed(map).OnLayer("Labels").empty());
    }

    void objectsWithoutPlaceOrWithNonFiniteOnesAreLeftOut()
    {
        AddJunction("J1", 0, 0);
        AddJunction("J2", NO_VALUE, 0);
        AddJunction("J3", std::numeric_limits<float>::infinity(), 0);
        // NaN compares unequal to everything, NO_VALUE included, so a check for the missing value
        // alone would let J4 through.
        AddJunction("J4", 5, std::numeric_limits<float>::quiet_NaN());
        AddJunction("J5", 3, 3);
        AddLink(ocPipe, "P1", "J1", "J2");
        AddLink(ocPipe, "P2", "J1", "J3");
        AddLink(ocPipe, "P3", "J1", "J5");
        AddLink(ocPipe, "P4", "J1", "Nowhere");
        TMap map;
        SetScale(map, 10);
        const TDxfFile f = Parsed(map);
        QVERIFY2(f.Error.empty(), f.Error.c_str());  // every real is finite
        // P3 is the one left: P1 and P2 have an end without a usable place, and no junction has
        // the name that P4 asks for. J1 and J5 remain of the five junctions.
        QCOMPARE(int(f.OnLayer("Links").size()), 1);
        QCOMPARE(int(f.OnLayer("Junctions").size()), 2);
    }

    void fileThatCannotBeCreatedGivesItsNameAndNoFile()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath("missing/dir/map.dxf");
        TMap map;
        SetScale(map, 10);
        QString error;
        QVERIFY(!WriteDxfFile(map, name, djOpenCircles, &error));
        QCOMPARE(error, "Cannot create file " + name);
        QVERIFY(!QFile::exists(name));
        // A good name gets the whole file.
        const QString good = dir.filePath("map.dxf");
        // No object was added in this test, so this also checks that a map without entities gives
        // well-formed sections.
        QVERIFY(WriteDxfFile(map, good, djOpenCircles, &error));
        QFile file(good);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(ParseDxf(file.readAll().toStdString()).Error.empty());
    }
};

// Supplies main with an application object, which the font metrics above need. The moc include
// after it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(DxfExportTest)
#include "dxf_export_test.moc"
