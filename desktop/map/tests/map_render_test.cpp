// The map picture: symbols, arrows, text places, labels, the transform and
// the zoom, checked by pixel where the geometry puts them. The fixtures use a
// 200 x 200 viewport over world 0..200 (Scale 1), white background.
#include "map_test_support.h"

#include "Uglobals.h"
#include "Umap.h"

#include <QtTest>

namespace {

constexpr TColor White = 0xFFFFFF;
constexpr TColor Black = 0x000000;
constexpr TColor Green = 0x00FF00;  // class 2 of the default colours

// A white map with the given settings at Scale 1.
struct TFixture {
    TMap map;
    explicit TFixture(int size = 200, int background = 1)
    {
        DisplaySettings.BackgroundIndex = background;
        FitUnitScale(map, size);
    }
    const QImage& Paint()
    {
        map.PaintAll();
        return map.MapBitmap;
    }
};

}  // namespace

class MapRenderTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        UseGermanLocale();
        NewMapProject();
    }

    void unitScaleTransformRoundsHalvesToEven()
    {
        TFixture f;
        QCOMPARE(double(f.map.Scale), 1.0);
        QCOMPARE(f.map.WorldToPixelX(50), 50);
        QCOMPARE(f.map.WorldToPixelY(150), 50);
        QCOMPARE(f.map.WorldToPixelX(10.5L), 10);  // half to even
        QCOMPARE(f.map.WorldToPixelX(11.5L), 12);
        QCOMPARE(double(f.map.PixelToWorldY(50)), 150.0);
        AddJunction("NoXY", NO_VALUE, 10);
        QCOMPARE(f.map.NodePixel(ocJunction, 0), QPoint(MISSING_PIXEL, MISSING_PIXEL));
    }

    void junctionCircleAndEmitterDiamondEdges()
    {
        NodeViewVariable = 1;  // Elevation: 60 lies in class 2
        AddJunction("C", 50, 150, "60");
        const int d = AddJunction("D", 150, 150, "60");
        ProjectNet.NodeAt(ocJunction, d)->PropValues[slot::JuncEmitter] = "0.5";
        RefreshNodeClasses();
        TFixture f;
        const QImage& img = f.Paint();
        // Circle of half-size 4 around (50, 50): the ellipse (46, 46, 55, 55).
        struct Case { int x, y; TColor color; } circle[] = {
            {46, 50, Green}, {45, 50, White}, {54, 50, Green}, {55, 50, White},
            {50, 46, Green}, {50, 45, White}, {50, 54, Green}, {50, 55, White},
            {46, 46, White}, {54, 54, White}, {50, 50, Green}};
        for (const Case& c : circle) QVERIFY2(IsColor(img, c.x, c.y, c.color), qPrintable(QString("%1,%2").arg(c.x).arg(c.y)));
        // Diamond through (150, 45), (145, 50), (150, 55), (155, 50).
        Case diamond[] = {{150, 45, Green}, {150, 44, White}, {145, 50, Green}, {144, 50, White},
                          {155, 50, Green}, {156, 50, White}, {148, 48, Green}, {147, 47, White}};
        for (const Case& c : diamond) QVERIFY2(IsColor(img, c.x, c.y, c.color), qPrintable(QString("%1,%2").arg(c.x).arg(c.y)));
    }

    void reservoirAndTankSymbols()
    {
        NodeViewVariable = 1;
        AddReservoir("R", 50, 100, "60");  // pixel (50, 100), s 4, e 8
        AddTank("T", 150, 100, "60");      // pixel (150, 100), s 4, d 9
        RefreshNodeClasses();
        TFixture f;
        const QImage& img = f.Paint();
        struct Case { int x, y; TColor color; } cases[] = {
            // reservoir: open outline down the left from y-8, along y+5, up the right to y-9
            {42, 92, Green}, {42, 91, White}, {41, 100, White}, {59, 91, Green}, {60, 100, White},
            {50, 93, White},                    // open above the water
            {43, 96, Green}, {58, 105, Green}, {50, 106, White},  // the water (42..59, 96..105)
            // tank: stem (146..154, 100..109) under the rounded head (141..159, 91..100)
            {150, 109, Green}, {150, 110, White}, {146, 105, Green}, {145, 105, White},
            {141, 96, Green}, {140, 96, White}, {159, 96, Green}, {160, 96, White},
            {150, 91, Green}, {150, 90, White}};
        for (const Case& c : cases) QVERIFY2(IsColor(img, c.x, c.y, c.color), qPrintable(QString("%1,%2").arg(c.x).arg(c.y)));

        // Without the special symbols both are squares of half-size 4.
        DisplaySettings.ShowTanks = false;
        TFixture plain;
        const QImage& sq = plain.Paint();
        QVERIFY(IsColor(sq, 46, 96, Green));
        QVERIFY(IsColor(sq, 54, 104, Green));
        QVERIFY(IsColor(sq, 55, 100, White));
        QVERIFY(IsColor(sq, 150, 105, White));
    }

    void sourcePlusIsForegroundOfWidthThree()
    {
        const int j = AddJunction("S", 100, 100);
        ProjectNet.NodeAt(ocJunction, j)->PropValues[slot::JuncSrcQual] = "1.5";
        DisplaySettings.NodeRadius = 1;
        TFixture f;
        const QImage& img = f.Paint();
        // Arms to (100, 96) .. (100, 104) and (96, 100) .. (104, 100), three wide.
        QVERIFY(IsColor(img, 100, 96, Black));
        QVERIFY(IsColor(img, 101, 97, Black));
        QVERIFY(IsColor(img, 99, 103, Black));
        QVERIFY(IsColor(img, 97, 101, Black));
        QVERIFY(IsColor(img, 103, 99, Black));
        QVERIFY(IsColor(img, 97, 97, White));
        // A source quality that is not a number draws nothing.
        ProjectNet.NodeAt(ocJunction, j)->PropValues[slot::JuncSrcQual] = "abc";
        const QImage& none = f.Paint();
        QVERIFY(IsColor(none, 100, 97, White));
    }

    void unclassedNodeIsOnePixelSmaller()
    {
        // Base Demand applies to junctions only: the reservoir has class -1.
        NodeViewVariable = 2;
        DisplaySettings.ScaleNodesByValue = true;
        DisplaySettings.ShowTanks = false;
        AddReservoir("R", 100, 100);
        RefreshNodeClasses();
        QCOMPARE(ProjectNet.NodeAt(ocReservoir, 0)->ColorClass, -1);
        TFixture f;
        const QImage& img = f.Paint();
        QVERIFY(IsColor(img, 103, 100, Black));
        QVERIFY(IsColor(img, 104, 100, White));
        // With NodeRadius 1 it is a single pixel.
        DisplaySettings.NodeRadius = 1;
        TFixture one;
        const QImage& dot = one.Paint();
        QVERIFY(IsColor(dot, 100, 100, Black));
        QCOMPARE(CountOther(dot, TRect{90, 90, 111, 111}, White), 1);
    }

    void middleSegmentForZeroToThreeVertices()
    {
        AddJunction("A", 20, 100);
        AddJunction("B", 180, 100);
        const int v = AddLink(ocValve, "V", "A", "B");
        TLink* link = ProjectNet.LinkAt(ocValve, v);
        TFixture f;
        // Vertices at world x 60, 100, 140 (y 50): pixel y 150.
        struct Case { int vertices; QPoint a, b; } cases[] = {
            {0, {20, 100}, {180, 100}},
            {1, {20, 100}, {60, 150}},
            {2, {60, 150}, {100, 150}},
            {3, {60, 150}, {100, 150}}};
        for (const Case& c : cases) {
            link->ClearVertices();
            for (int k = 0; k < c.vertices; ++k) link->AddVertex(60 + 40 * k, 50);
            QPoint a, b;
            f.map.MidSegment(*link, a, b);
            QCOMPARE(a, c.a);
            QCOMPARE(b, c.b);
        }
        // The valve symbol (two filled heads tip to tip, size 5) at the midpoint
        // (80, 150) of the two-vertex link's middle segment.
        link->ClearVertices();
        link->AddVertex(60, 50);
        link->AddVertex(100, 50);
        const QImage& img = f.Paint();
        QVERIFY(IsColor(img, 76, 147, Black));  // inside the left head
        QVERIFY(IsColor(img, 84, 153, Black));  // inside the right head
        QVERIFY(IsColor(img, 80, 146, White));  // the tips meet on the line
        QVERIFY(IsColor(img, 40, 147, White));  // no symbol on the first segment
    }

    void flowArrowFollowsTheFlowDirection()
    {
        AddJunction("A", 20, 100);
        AddJunction("B", 180, 100);
        AddLink(ocPipe, "P", "A", "B");
        NumberResults();
        TFakeResults results;
        SetMapResults(&results);
        ResultsAvailable = true;
        DisplaySettings.FlowArrowKind = 2;
        DisplaySettings.FlowArrowLength = 10;
        TFixture f;
        // Filled head at M = (100, 100), barbs 10 behind and 5 aside.
        struct Case { unsigned char direction; bool behindLeft, behindRight; } cases[] = {
            {1, true, false}, {2, false, true}, {0, false, false}};
        for (const Case& c : cases) {
            results.Directions = {c.direction};
            MapResultsChanged();
            const QImage& img = f.Paint();
            QCOMPARE(IsColor(img, 93, 97, Black), c.behindLeft);
            QCOMPARE(IsColor(img, 107, 97, Black), c.behindRight);
        }
        // A link without a results index points from start to end.
        ProjectNet.LinkAt(ocPipe, 0)->ResultSlot = -1;
        const QImage& img = f.Paint();
        QVERIFY(IsColor(img, 93, 97, Black));
        // Without results there are no arrows.
        ResultsAvailable = false;
        ProjectNet.LinkAt(ocPipe, 0)->ResultSlot = 0;
        QVERIFY(IsColor(f.Paint(), 93, 97, White));
        SetMapResults(nullptr);
    }

    void pumpAndCheckValveSymbols()
    {
        AddJunction("A", 20, 100);
        AddJunction("B", 180, 100);
        AddLink(ocPump, "PU", "A", "B");
        TFixture f;
        const QImage& pump = f.Paint();
        // Body (100, 100)-(110, 100)-(110, 95)-(100, 95); circle (95, 95, 105, 105).
        QVERIFY(IsColor(pump, 108, 97, Black));
        QVERIFY(IsColor(pump, 100, 103, Black));
        QVERIFY(IsColor(pump, 108, 103, White));
        QVERIFY(IsColor(pump, 92, 97, White));

        NewMapProject();
        DisplaySettings.BackgroundIndex = 1;
        AddJunction("A", 20, 100);
        AddJunction("B", 180, 100);
        const int p = AddLink(ocPipe, "CV1", "A", "B");
        ProjectNet.LinkAt(ocPipe, p)->PropValues[slot::PipeStatus] = " cv ";
        TFixture g;
        const QImage& cv = g.Paint();
        // A head (100, 100), (95, 95), (95, 105) and a bar through the tip.
        QVERIFY(IsColor(cv, 97, 98, Black));
        QVERIFY(IsColor(cv, 100, 96, Black));
        QVERIFY(IsColor(cv, 103, 98, White));
        // Without valve symbols it is a plain pipe.
        DisplaySettings.ShowValves = false;
        TFixture h;
        QVERIFY(IsColor(h.Paint(), 97, 98, White));
    }

    void arrowKindsOpenFilledAndFancy()
    {
        AddJunction("A", 20, 100);
        AddJunction("B", 180, 100);
        AddLink(ocPipe, "P", "A", "B");
        ResultsAvailable = true;  // no results index: the arrow points to the end node
        DisplaySettings.FlowArrowLength = 10;
        struct Case { int kind; TColor inside, ahead; } cases[] = {
            {1, White, White}, {2, Black, White}, {3, White, Black}};  // fancy: notched, tip ahead
        for (const Case& c : cases) {
            DisplaySettings.FlowArrowKind = static_cast<unsigned char>(c.kind);
            TFixture f;
            const QImage& img = f.Paint();
            QVERIFY(IsColor(img, 95, 97, Black));       // on the upper barb
            QVERIFY(IsColor(img, 94, 99, c.inside));    // inside the head
            QVERIFY(IsColor(img, 103, 99, c.ahead));    // the fancy point ahead
        }
        // Below the arrow zoom threshold there is none.
        DisplaySettings.ArrowMinZoom = 200;
        TFixture f;
        QVERIFY(IsColor(f.Paint(), 95, 97, White));
        ResultsAvailable = false;
    }

    void linkIdStandsAboveAFlatLink()
    {
        AddJunction("A", 20, 100);
        AddJunction("B", 180, 100);
        AddLink(ocPipe, "P12345", "A", "B");
        DisplaySettings.ShowLinkIDs = true;
        TFixture f;
        const QImage& img = f.Paint();
        const int h = f.map.CharHeight();
        // At (M.x - t div 2, M.y - w - h) with w = 1.
        QVERIFY(CountOther(img, TRect{80, 99 - h, 120, 99}, White) > 5);
        QCOMPARE(CountOther(img, TRect{60, 101, 140, 101 + h}, White), 0);
        QCOMPARE(CountOther(img, TRect{30, 99 - h, 70, 99}, White), 0);
    }

    void specialSymbolsWaitForTheirZoom()
    {
        NodeViewVariable = 1;
        AddReservoir("R", 100, 100, "60");
        RefreshNodeClasses();
        DisplaySettings.SymbolMinZoom = 200;
        TFixture f;
        QVERIFY(IsColor(f.Paint(), 92, 100, White));  // a square of half-size 4
        f.map.ZoomIn(TRect{100, 100, 100, 100});      // 200 %, the node stays in the middle
        QCOMPARE(f.map.NodePixel(ocReservoir, 0), QPoint(100, 100));
        QVERIFY(IsColor(f.Paint(), 92, 100, Green));  // the reservoir's outline
    }

    void hiddenJunctionsAndObjectsWithoutCoordinates()
    {
        AddJunction("J", 100, 100);
        AddJunction("NoXY", NO_VALUE, NO_VALUE);
        AddLink(ocPipe, "P", "J", "NoXY");
        DisplaySettings.ShowJunctions = false;
        TFixture f;
        QCOMPARE(CountOther(f.Paint(), TRect{0, 0, 200, 200}, White), 0);
        QCOMPARE(f.map.ObjectBounds(ocPipe, 0).Left, MISSING_PIXEL);
    }

    void neighbourhoodHoldsTheLinksAndCanDeleteThem()
    {
        AddJunction("A", 20, 100);
        AddJunction("B", 100, 100);
        AddJunction("C", 100, 20);
        AddLink(ocPipe, "P1", "A", "B");
        AddLink(ocValve, "V1", "B", "C");
        AddLink(ocPipe, "P2", "A", "C");
        TFixture f;
        const TRect r = f.map.NeighbourhoodBounds(ocJunction, 1, false);
        QVERIFY(r.Contains(20, 100));   // the far end of P1
        QVERIFY(r.Contains(100, 180));  // the far end of V1
        QStringList reported;
        f.map.LinkDeletedHook = [&](int, const QString& id) { reported << id; };
        f.map.NeighbourhoodBounds(ocJunction, 1, true);
        reported.sort();
        QCOMPARE(reported, (QStringList{"P1", "V1"}));
        QCOMPARE(ProjectNet.Count(ocPipe), 1);
        QCOMPARE(ProjectNet.IdAt(ocPipe, 0), QString("P2"));
        QCOMPARE(ProjectNet.Count(ocValve), 0);
    }

    void nodesTakeTheirOwnColoursAfterALinkOfTheSameClass()
    {
        // The last link and the first node share class 2; each takes the
        // colour of its own kind.
        NodeViewVariable = 1;
        LinkViewVariable = 1;
        AddJunction("A", 20, 100, "60");
        AddJunction("B", 180, 100, "60");
        const int p = AddLink(ocPipe, "P", "A", "B");
        ProjectNet.LinkAt(ocPipe, p)->PropValues[slot::PipeLength] = "600";
        RefreshNodeClasses();
        RefreshLinkClasses();
        QCOMPARE(ProjectNet.LinkAt(ocPipe, p)->ColorClass, 2);
        LinkClassColors[2] = 0x0000FF;  // red
        TFixture f;
        const QImage& img = f.Paint();
        QVERIFY(IsColor(img, 100, 100, 0x0000FF));
        QVERIFY(IsColor(img, 20, 103, Green));
        QVERIFY(IsColor(img, 180, 103, Green));
    }

    void negativeFlowIsClassifiedByItsSize()
    {
        AddJunction("A", 20, 100);
        AddJunction("B", 180, 100);
        AddLink(ocPipe, "P", "A", "B");
        NumberResults();
        TFakeResults results;
        results.Link[FlowVariable()] = {-3.2f};
        SetMapResults(&results);
        ResultsAvailable = true;
        LinkViewVariable = FlowVariable();
        RefreshLinkClasses();
        QCOMPARE(ProjectNet.LinkAt(ocPipe, 0)->ColorClass, 2);  // 1 <= 3.2 < 5
        TFixture f;
        QVERIFY(IsColor(f.Paint(), 60, 100, Green));
        SetMapResults(nullptr);
    }

    void nodeIdStandsAboveTheNode()
    {
        AddJunction("J77", 100, 100);
        DisplaySettings.ShowNodeIDs = true;
        TFixture f;
        const QImage& img = f.Paint();
        const int h = f.map.CharHeight();
        // The text's top-left corner is (x, y - (s + h + 1)) = (100, 95 - h).
        const TRect idBox{100, 95 - h, 100 + 3 * h, 95};
        QVERIFY(CountOther(img, idBox, White) > 5);
        QCOMPARE(CountOther(img, TRect{60, 95 - h, 99, 95}, White), 0);   // nothing left of x
        QCOMPARE(CountOther(img, TRect{90, 106, 140, 130}, White), 0);    // nothing below
        // Below the zoom threshold there is no notation.
        DisplaySettings.NotationMinZoom = 200;
        TFixture hidden;
        QCOMPARE(CountOther(hidden.Paint(), idBox, White), 0);
    }

    void queryHidesFailingJunctionsAndPlainsTanks()
    {
        NodeViewVariable = 1;
        AddJunction("Low", 50, 100, "30");
        AddJunction("High", 100, 100, "60");
        AddTank("LowTank", 150, 100, "30");
        QueryActive = true;
        QueryComparison = 2;  // above
        QueryThreshold = 50;
        QueryHighlightColor = 0xFF0000;  // blue
        RefreshNodeClasses();
        DisplaySettings.ShowTanks = false;
        DisplaySettings.ScaleNodesByValue = true;
        TFixture f;
        const QImage& img = f.Paint();
        QCOMPARE(CountOther(img, TRect{40, 90, 61, 111}, White), 0);
        QVERIFY(IsColor(img, 100, 100, 0xFF0000));
        QVERIFY(IsColor(img, 105, 100, 0xFF0000));   // class 1: one larger
        QVERIFY(IsColor(img, 106, 100, White));
        QVERIFY(IsColor(img, 150, 100, Black));      // the tank in the plain colour
        QueryActive = false;
    }

    void fitExtentCentresAndSurvivesDegenerateExtents()
    {
        TMap map;
        map.SetViewport(TRect{0, 0, 200, 100});
        TMapExtent e;
        e.MinX = 0, e.MinY = 0, e.MaxX = 100, e.MaxY = 100;
        map.FitExtent(e);
        QCOMPARE(double(map.Scale), 1.0);
        QCOMPARE(map.WorldToPixelX(50), 100);  // centred across
        QCOMPARE(map.WorldToPixelY(50), 50);
        QCOMPARE(map.ZoomDepth, 0);

        struct Case { const char* name; long double x0, y0, x1, y1; long double px, py; } cases[] = {
            {"one point", 50, 50, 50, 50, 50, 50},
            {"all zero", 0, 0, 0, 0, 0, 0},
            {"zero width", 30, 0, 30, 100, 30, 50},
            {"reversed", 100, 100, 0, 0, 50, 50},
        };
        for (const Case& c : cases) {
            TMapExtent d;
            d.MinX = c.x0, d.MinY = c.y0, d.MaxX = c.x1, d.MaxY = c.y1;
            map.FitExtent(d);
            QVERIFY2(std::isfinite(double(map.Scale)) && map.Scale > 0, c.name);
            QCOMPARE(map.WorldToPixelX(c.px), 100);
            QCOMPARE(map.WorldToPixelY(c.py), 50);
        }
        // A reversed extent is not mirrored: x grows to the right, y upwards.
        TMapExtent r;
        r.MinX = 100, r.MinY = 100, r.MaxX = 0, r.MaxY = 0;
        map.FitExtent(r);
        QVERIFY(map.WorldToPixelX(10) < map.WorldToPixelX(90));
        QVERIFY(map.WorldToPixelY(10) > map.WorldToPixelY(90));
    }

    void zoomClickDoublesAboutTheClick()
    {
        TMap map;
        map.SetViewport(TRect{0, 0, 200, 200});
        TMapExtent e;
        map.FitExtent(e);  // 0..10000
        const QPoint click(60, 140);
        const long double wx = map.PixelToWorldX(click.x()), wy = map.PixelToWorldY(click.y());
        const long double before = map.Scale;
        QVERIFY(map.ZoomIn(TRect{click.x(), click.y(), click.x(), click.y()}));
        QCOMPARE(double(map.Scale / before), 2.0);
        QCOMPARE(map.ZoomDepth, 1);
        QCOMPARE(map.CurrentZoomPercent(), 200);
        QCOMPARE(map.WorldToPixelX(wx), 100);
        QCOMPARE(map.WorldToPixelY(wy), 100);
        // Zoom out centres the clicked point at the old scale.
        QVERIFY(map.ZoomOut(QPoint(100, 100)));
        QCOMPARE(double(map.Scale), double(before));
        QCOMPARE(map.WorldToPixelX(wx), 100);
        QVERIFY(!map.ZoomOut(QPoint(100, 100)));
    }

    void zoomStopsAtDepthTenAndAtAMillionPercent()
    {
        TMap map;
        map.SetViewport(TRect{0, 0, 200, 200});
        map.FitExtent(TMapExtent());
        for (int i = 0; i < 10; ++i) QVERIFY(map.ZoomIn(TRect{100, 100, 100, 100}));
        QCOMPARE(map.CurrentZoomPercent(), 102400);
        QVERIFY(!map.CanZoomIn());
        QVERIFY(!map.ZoomIn(TRect{100, 100, 100, 100}));
        QCOMPARE(map.ZoomDepth, 10);

        map.FitExtent(TMapExtent());
        // Boxes of 2 x 2 pixels zoom by 100 each time.
        QVERIFY(map.ZoomIn(TRect{100, 100, 102, 102}));
        QCOMPARE(map.CurrentZoomPercent(), 10000);
        QVERIFY(map.ZoomIn(TRect{100, 100, 102, 102}));
        QCOMPARE(map.CurrentZoomPercent(), MAX_ZOOM_PERCENT);
        QVERIFY(!map.CanZoomIn());
        map.ZoomOut(QPoint(100, 100));
        QVERIFY(map.CanZoomIn());
        QVERIFY(map.ZoomIn(TRect{100, 100, 102, 102}));
        QCOMPARE(map.CurrentZoomPercent(), MAX_ZOOM_PERCENT);  // capped at 10 000 x
        QCOMPARE(double(map.Scale / map.ZoomScales[0]), 10000.0);
    }

    void anchoredLabelsKeepTheirPixelOffset()
    {
        const int j = AddJunction("N", 100, 100);
        const int anchored = AddLabel("Anchored", 110, 90);
        const int loose = AddLabel("Loose", 110, 90);
        ProjectNet.LabelAt(anchored)->AnchorNode = ProjectNet.NodeAt(ocJunction, j);
        TFixture f;
        auto offset = [&](int label) {
            const TRect b = f.map.ObjectBounds(ocLabel, label);
            return QPoint(b.Left, b.Top) - f.map.NodePixel(ocJunction, j);
        };
        QCOMPARE(offset(anchored), QPoint(10, 10));
        QCOMPARE(offset(loose), QPoint(10, 10));
        f.map.ZoomIn(TRect{100, 100, 100, 100});
        QCOMPARE(offset(anchored), QPoint(10, 10));
        QCOMPARE(offset(loose), QPoint(20, 20));
    }

    void plainLabelsWaitForTheirZoomAndMayHaveABox()
    {
        AddJunction("J", 180, 20);
        const int plain = AddLabel("Plain", 20, 180);
        const int meter = AddLabel("Meter", 20, 100);
        ProjectNet.LabelAt(meter)->MeterKind = 1;
        ProjectNet.LabelAt(meter)->MeterTarget = "J";
        DisplaySettings.LabelMinZoom = 200;
        TFixture f(200, 3);  // silver: an opaque box shows
        const TRect p = f.map.ObjectBounds(ocLabel, plain);
        const TRect m = f.map.ObjectBounds(ocLabel, meter);
        const QImage& below = f.Paint();
        QCOMPARE(CountOther(below, p, 0xC0C0C0), 0);  // below its zoom: not drawn
        QVERIFY(CountOther(below, m, 0xC0C0C0) > 20);  // meter labels always
        DisplaySettings.LabelMinZoom = 100;
        TFixture shown(200, 3);
        const QImage& transparent = shown.Paint();
        QVERIFY(CountOther(transparent, p, 0xC0C0C0) > 5);
        QVERIFY(IsColor(transparent, p.Right - 1, p.Bottom - 1, 0xC0C0C0));
        // Opaque labels stand in a box of the background colour over what
        // lies below them: draw one across a pipe.
        AddJunction("A", 10, 175);
        AddJunction("B", 190, 175);
        AddLink(ocPipe, "P", "A", "B");
        DisplaySettings.TransparentLabels = false;
        TFixture opaque(200, 3);
        const QImage& boxed = opaque.Paint();
        const int y = opaque.map.WorldToPixelY(175);
        QVERIFY(p.Contains(p.Right - 1, y));
        QVERIFY(IsColor(boxed, p.Right + 3, y, 0x000000));  // the pipe beside the label
        QVERIFY(IsColor(boxed, p.Right - 1, y, 0xC0C0C0));  // hidden behind the box
    }

    void meterLabelShowsTheValueOrOnlyItsText()
    {
        AddJunction("J1", 100, 100, "12.5");
        const int l = AddLabel("Meter", 50, 150);
        TMapLabel* label = ProjectNet.LabelAt(l);
        label->MeterKind = 1;
        label->MeterTarget = "j1";  // IDs ignore letter case
        NodeViewVariable = 1;
        NodeVarUnits[1].UnitsText = "m";
        TFixture f;
        const QImage& img = f.Paint();
        QCOMPARE(label->MeterReading, QString("12.5 m"));
        const TRect box = f.map.ObjectBounds(ocLabel, l);
        QVERIFY(box.Height() > 2 * f.map.CharHeight());
        QVERIFY(IsColor(img, box.Left + 5, box.Top + 1, Black) == false);
        QVERIFY(PixelAt(img, box.Left + 3, box.Top + box.Height() / 2) == ToQColor(clInfoBk));
        label->MeterTarget = "Nowhere";
        f.Paint();
        QVERIFY(label->MeterReading.isEmpty());
        QVERIFY(f.map.ObjectBounds(ocLabel, l).Height() < box.Height());
        NodeVarUnits[1].UnitsText.clear();
    }

    void partialRepaintMatchesAFullPaint()
    {
        // A grid of junctions and pipes; recolour one node and repaint only
        // its neighbourhood.
        NodeViewVariable = 1;
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 10; ++c)
                AddJunction(QString("J%1_%2").arg(r).arg(c), 10 + 20 * c, 10 + 20 * r, "10");
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 9; ++c)
                AddLink(ocPipe, QString("H%1_%2").arg(r).arg(c), QString("J%1_%2").arg(r).arg(c),
                        QString("J%1_%2").arg(r).arg(c + 1));
        RefreshNodeClasses();
        // (IDs are left out: a neighbour's ID text reaches beyond its bounds,
        // which is why the map window grows the rectangle.)
        TFixture f;
        f.Paint();
        int c = -1, i = -1;
        QVERIFY(ProjectNet.LookupNode("J4_4", c, i));
        ProjectNet.NodeAt(c, i)->PropValues[slot::JuncElev] = "120";
        RefreshNodeClasses();
        const TRect area = f.map.NeighbourhoodBounds(c, i, false);
        f.map.PaintRect(area.Grown(30, 30, 10, 10));
        const QImage partial = f.map.MapBitmap.copy();
        QVERIFY(IsColor(partial, 90, 110, 0x0000FF));  // class 4, red
        QCOMPARE(partial, f.Paint());
    }
};

QTEST_MAIN(MapRenderTest)
#include "map_render_test.moc"
