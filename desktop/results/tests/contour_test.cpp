// The contour plot: which junctions are sampled, the interpolated grid, the
// levels and bands of one triangle, the picture and legend of the plot
// window and its options.
#include "ComboColor.h"
#include "Dcontour.h"
#include "Dlegend.h"
#include "Fcontour.h"
#include "Ucontour.h"
#include "Ucopyable.h"
#include "Udialogs.h"
#include "Umap.h"
#include "Uoutput.h"
#include "Xprinter.h"
#include "desktop_test_support.h"
#include "results_file_builder.h"

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>
#include <random>

namespace {

// Junctions J1..Jn at (x(i), y(i)) with elevations e(i), i from 1.
void BuildJunctions(int n, const std::function<QPointF(int)>& at, const std::function<float(int)>& elevation)
{
    NewProject();
    ResetMapDisplayDefaults();
    for (int i = 1; i <= n; ++i) {
        auto node = NewNodeObject(ocJunction);
        const QPointF p = at(i);
        node->X = static_cast<float>(p.x());
        node->Y = static_cast<float>(p.y());
        node->PropValues[slot::JuncElev] = QString::number(elevation(i));
        ProjectNet.AddObject(ocJunction, "J" + QString::number(i), std::move(node));
    }
}

TMapExtent Extent(double minX, double minY, double maxX, double maxY)
{
    TMapExtent e;
    e.MinX = minX;
    e.MinY = minY;
    e.MaxX = maxX;
    e.MaxY = maxY;
    return e;
}

TLegendScale Legend(std::initializer_list<float> breaks)
{
    TLegendScale scale;
    scale.BreakCount = static_cast<int>(breaks.size());
    int i = 0;
    for (float b : breaks) scale.Breaks[static_cast<std::size_t>(i++)] = b;
    return scale;
}

std::vector<TContourShape> Shapes(const std::array<float, 3>& values, const TLegendScale& legend, int style,
                                  int linesPerLevel, float lowest)
{
    std::vector<TContourShape> shapes;
    const TContourLevels levels = ContourLevels(legend, style, linesPerLevel, lowest);
    ContourTriangle({QPoint(0, 0), QPoint(0, 100), QPoint(100, 100)}, values, levels, legend.BreakCount, style, 3,
                    [&shapes](const TContourShape& s) { shapes.push_back(s); });
    return shapes;
}

}  // namespace

class ContourTest : public QObject {
    Q_OBJECT

    TScriptedDialogs dialogs_;

private slots:
    void initTestCase()
    {
        SetDialogs(&dialogs_);
        QVERIFY(UseDecimalCommaLocale());
    }
    void cleanupTestCase() { SetDialogs(nullptr); }

    void samplingStridesOverTheJunctionList()
    {
        auto visit = [](int junctions, const std::function<bool(int)>& usable) {
            std::vector<int> taken;
            VisitSamplePositions(junctions, [&](int p) {
                if (!usable(p)) return false;
                taken.push_back(p);
                return true;
            });
            return taken;
        };
        auto all = [](int) { return true; };
        // Seven junctions: positions 1..6, the last one never.
        QCOMPARE(visit(7, all), (std::vector<int>{1, 2, 3, 4, 5, 6}));
        // Six are no more than the neighbour count: nothing.
        QVERIFY(visit(6, all).empty());
        // 450: stride 3, positions 3, 6, ..., 447, then 1, 4, 7, ... up to
        // 200 samples.
        std::vector<int> expected;
        for (int p = 3; p < 450; p += 3) expected.push_back(p);
        QCOMPARE(int(expected.size()), 149);
        for (int p = 1; expected.size() < 200; p += 3) expected.push_back(p);
        QCOMPARE(visit(450, all), expected);
        // 800 (stride 5) where only positions 1 and 2 can be sampled: the
        // second pass starts at 2, the third, fourth and fifth all at 1,
        // which is taken again each time.
        QCOMPARE(visit(800, [](int p) { return p <= 2; }), (std::vector<int>{2, 1, 1, 1}));
    }

    void samplesComeFromJunctionsWithCoordinatesAndAValue()
    {
        // Elevations 10 i; J3 has no coordinates and J5 no number.
        BuildJunctions(8, [](int i) { return QPointF(i, 2 * i); }, [](int i) { return 10.0f * i; });
        ProjectNet.NodeAt(ocJunction, 2)->X = NO_VALUE;
        ProjectNet.NodeAt(ocJunction, 4)->PropValues[slot::JuncElev] = "nan";
        const int elevation = 1;
        const std::vector<TContourSample> samples = GatherContourSamples(elevation, 0);
        std::vector<float> values;
        for (const TContourSample& s : samples) {
            values.push_back(s.Value);
            QCOMPARE(s.Y, 2 * s.X);
        }
        // J8 is the last junction: never sampled.
        QCOMPARE(values, (std::vector<float>{10, 20, 40, 60, 70}));
    }

    void samplesOfAResultSkipValuesThatAreNoNumber()
    {
        // Eight junctions with pressures 10 i from a results file, J3's NaN
        // and J5's the missing-value mark: neither is a sample.
        BuildJunctions(8, [](int i) { return QPointF(i, i); }, [](int) { return 0.0f; });
        TResultsFileContents s;
        s.Nodes = 8;
        s.Links = 0;
        s.Periods = 2;
        s.Duration = 3600;
        s.Value = [](int p, int f, int i) -> float {
            if (f != 2) return 0.0f;
            if (i == 2) return std::numeric_limits<float>::quiet_NaN();
            if (i == 4) return NO_VALUE;
            return 10.0f * (i + 1) + p;
        };
        QTemporaryDir dir;
        const QString file = dir.filePath("c.out");
        QVERIFY(WriteResultsFileTo(file, s));
        QCOMPARE(int(CheckResultsFile(file)), int(lrSuccess));
        ResultsAvailable = true;
        QVERIFY(AttachResults());
        const int pressure = 6;
        std::vector<float> values;
        for (const TContourSample& sample : GatherContourSamples(pressure, 1)) values.push_back(sample.Value);
        QCOMPARE(values, (std::vector<float>{11, 21, 41, 61, 71}));
        // Without results: none.
        DetachResults();
        QVERIFY(GatherContourSamples(pressure, 1).empty());
    }

    void gridValuesAreInverseFourthPowerMeansOfTheNearestSix()
    {
        // Extent 0..19 puts grid points on whole numbers. Around (10, 10):
        // three samples of 10 at distance 1 and three of 20 at distance 2,
        // so the weights are 1 and 1/16. (0, 0) holds two samples: the later
        // one is the nearest and is taken unchanged.
        const TMapExtent extent = Extent(0, 0, 19, 19);
        std::vector<TContourSample> samples = {{11, 10, 10}, {9, 10, 10}, {10, 11, 10},
                                               {12, 10, 20}, {8, 10, 20}, {10, 8, 20}};
        TContourGrid grid;
        SetContourGridExtent(grid, extent);
        QCOMPARE(grid.StepX, 1.0f);
        QVERIFY(!InterpolateContourGrid({samples.begin(), samples.begin() + 5}, extent, grid));
        QVERIFY(InterpolateContourGrid(samples, extent, grid));
        const double expected = (3 * 10 + 3 * 20 / 16.0) / (3 + 3 / 16.0);
        QVERIFY(std::fabs(grid.At(11, 11) - expected) < 1e-4);
        // A grid point on a sample keeps its value.
        QCOMPARE(grid.At(12, 11), 10.0f);
        QCOMPARE(grid.At(13, 11), 20.0f);

        samples.push_back({0, 0, 5});
        samples.push_back({0, 0, 9});
        QVERIFY(InterpolateContourGrid(samples, extent, grid));
        QCOMPARE(grid.At(1, 1), 9.0f);
    }

    void levelsOfTheLegend_data()
    {
        QTest::addColumn<QList<float>>("breaks");
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("lines");
        QTest::addColumn<float>("lowest");
        QTest::addColumn<double>("firstBase");
        QTest::addColumn<double>("firstStep");
        QTest::addColumn<int>("perInterval");
        // 2 b1 - b2 = 0.
        QTest::newRow("filled") << QList<float>{10, 20, 30} << 0 << 5 << 0.f << 0.0 << 10.0 << 1;
        // 2 b1 - b2 < 0 with b1 > 0: raised to 0.
        QTest::newRow("raised to 0") << QList<float>{5, 15} << 1 << 1 << 0.f << 0.0 << 5.0 << 1;
        // b1 <= 0: 2 b1 - b2 stays, the levels run upward to b1.
        QTest::newRow("negative first break") << QList<float>{-10, 10} << 1 << 2 << 0.f << -30.0 << 10.0 << 2;
        // One break: the base is the lesser of 0 and the lowest grid value.
        QTest::newRow("one break, low grid") << QList<float>{12} << 1 << 3 << -3.f << -3.0 << 5.0 << 3;
        QTest::newRow("one break, high grid") << QList<float>{12} << 1 << 4 << 4.f << 0.0 << 3.0 << 4;
        QTest::newRow("one negative break") << QList<float>{-6} << 1 << 2 << 4.f << -6.0 << 0.0 << 2;
    }
    void levelsOfTheLegend()
    {
        QFETCH(QList<float>, breaks);
        QFETCH(int, style);
        QFETCH(int, lines);
        QFETCH(float, lowest);
        QFETCH(double, firstBase);
        QFETCH(double, firstStep);
        QFETCH(int, perInterval);
        TLegendScale legend;
        legend.BreakCount = int(breaks.size());
        for (int i = 0; i < breaks.size(); ++i) legend.Breaks[std::size_t(i)] = breaks[i];
        const TContourLevels levels = ContourLevels(legend, style, lines, lowest);
        QCOMPARE(int(levels.Base.size()), legend.BreakCount + 1);
        QCOMPARE(levels.Base[0], firstBase);
        QCOMPARE(levels.Step[0], firstStep);
        QCOMPARE(levels.PerInterval, perInterval);
        const int k = legend.BreakCount;
        QCOMPARE(levels.Base[std::size_t(k)], double(breaks.last()));
        QCOMPARE(levels.Step[std::size_t(k)], style == 1 ? 0.0 : 1e20);
    }

    void oneTriangleInBands()
    {
        const TLegendScale legend = Legend({10, 20, 30});
        // Wholly above the last break: one piece, colour 3 (BreakCount).
        auto shapes = Shapes({40, 45, 50}, legend, 0, 1, 0);
        QCOMPARE(int(shapes.size()), 1);
        QCOMPARE(shapes[0].ColorIndex, 3);
        // Wholly below the first: colour 0.
        shapes = Shapes({1, 2, 3}, legend, 0, 1, 0);
        QCOMPARE(int(shapes.size()), 1);
        QCOMPARE(shapes[0].ColorIndex, 0);
        // Equal values inside the second interval: colour 1, no line.
        shapes = Shapes({15, 15, 15}, legend, 0, 1, 0);
        QCOMPARE(int(shapes.size()), 1);
        QCOMPARE(shapes[0].ColorIndex, 1);
        QCOMPARE(shapes[0].ShapeKind, TContourShape::Fill);
        // In line style it has no line at all.
        QVERIFY(Shapes({15, 15, 15}, legend, 1, 1, 0).empty());
        // 0 at (0,0), 10 at (0,100), 40 at (100,100): bands 0 (0..10),
        // 1 (10..20), 2 (20..30), 3 above, each band after the first with
        // the black boundary below it. Five lines per level change nothing
        // in filled style.
        for (int lines : {1, 5}) {
            shapes = Shapes({0, 10, 40}, legend, 0, lines, 0);
            std::vector<int> colors;
            for (const TContourShape& s : shapes) colors.push_back(s.ShapeKind == TContourShape::Fill ? s.ColorIndex : -9);
            QCOMPARE(colors, (std::vector<int>{0, 1, -9, 2, -9, 3, -9}));
        }
        // The first band is the triangle below level 10: the low corner,
        // the quarter point of the long edge, and the middle corner itself.
        QCOMPARE(shapes[0].Points, (std::vector<QPoint>{{0, 0}, {25, 25}, {0, 100}}));
        // The second band encloses the middle corner: a pentagon.
        QCOMPARE(int(shapes[1].Points.size()), 5);
        // The boundary drawn over it is level 10 from the long edge to the
        // short one.
        QCOMPARE(shapes[2].Points, (std::vector<QPoint>{{25, 25}, {0, 100}}));
    }

    void bandsOfATriangleCoverItOnceInRisingColours()
    {
        // Random triangles, values and legends of one to four rising breaks:
        // the filled bands add up to the triangle's area (corners are
        // rounded to pixels, so within a few pixels of each edge), and
        // their colours never fall.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> value(-50.0f, 150.0f);
        std::uniform_int_distribution<int> coordinate(0, 1000);
        auto area = [](const std::vector<QPoint>& p) {
            double twice = 0;
            for (std::size_t i = 0; i < p.size(); ++i) {
                const QPoint& a = p[i];
                const QPoint& b = p[(i + 1) % p.size()];
                twice += double(a.x()) * b.y() - double(b.x()) * a.y();
            }
            return std::fabs(twice) / 2;
        };
        for (int round = 0; round < 500; ++round) {
            TLegendScale legend;
            legend.BreakCount = 1 + round % 4;
            std::vector<float> breaks;
            for (int i = 0; i < legend.BreakCount; ++i) breaks.push_back(value(random));
            std::sort(breaks.begin(), breaks.end());
            for (int i = 0; i < legend.BreakCount; ++i) legend.Breaks[std::size_t(i)] = breaks[std::size_t(i)];
            const std::array<QPoint, 3> corners = {QPoint(coordinate(random), coordinate(random)),
                                                   QPoint(coordinate(random), coordinate(random)),
                                                   QPoint(coordinate(random), coordinate(random))};
            const std::array<float, 3> values = {value(random), value(random), value(random)};
            const TContourLevels levels = ContourLevels(legend, 0, 1, std::min({values[0], values[1], values[2]}));
            double filled = 0;
            int lastColor = 0;
            ContourTriangle(corners, values, levels, legend.BreakCount, 0, 1, [&](const TContourShape& shape) {
                if (shape.ShapeKind != TContourShape::Fill) return;
                filled += area(shape.Points);
                QVERIFY(shape.ColorIndex >= lastColor);
                QVERIFY(shape.ColorIndex <= legend.BreakCount);
                lastColor = shape.ColorIndex;
            });
            const double whole = area({corners[0], corners[1], corners[2]});
            double perimeter = 0;
            for (int i = 0; i < 3; ++i) {
                const QPoint d = corners[std::size_t(i)] - corners[std::size_t((i + 1) % 3)];
                perimeter += std::hypot(d.x(), d.y());
            }
            QVERIFY2(std::fabs(filled - whole) <= 2 * perimeter + 4,
                     qPrintable(QString("round %1: bands %2, triangle %3").arg(round).arg(filled).arg(whole)));
        }
    }

    void oneTriangleInLines()
    {
        // 0, 10, 20 with breaks 5 and 15: a line at 5 in colour 0, at 15 in
        // colour 1 and again at 15 in colour 2, each the last of its
        // interval and so of the thickness (3).
        auto shapes = Shapes({0, 10, 20}, Legend({5, 15}), 1, 1, 0);
        std::vector<std::pair<int, int>> lines;
        for (const TContourShape& s : shapes) {
            QCOMPARE(s.ShapeKind, TContourShape::Line);
            lines.push_back({s.ColorIndex, s.Width});
        }
        QCOMPARE(lines, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}}));
        // Two lines per level: the first of each interval is thin.
        shapes = Shapes({0, 10, 20}, Legend({5, 15}), 1, 2, 0);
        lines.clear();
        for (const TContourShape& s : shapes) lines.push_back({s.ColorIndex, s.Width});
        QCOMPARE(lines, (std::vector<std::pair<int, int>>{{0, 1}, {0, 3}, {1, 1}, {1, 3}, {2, 1}, {2, 3}}));
        // A negative first break: levels -20 and -10 in colour 0 below the
        // triangle's values never stop it; values -25..-5 get both.
        shapes = Shapes({-25, -15, -5}, Legend({-10, 10}), 1, 2, 0);
        QVERIFY(shapes.size() >= 2);
        QCOMPARE(shapes[0].ColorIndex, 0);
        QCOMPARE(shapes[1].ColorIndex, 0);
        QCOMPARE(shapes[0].Width, 1);
        QCOMPARE(shapes[1].Width, 3);
    }

    void noBreaksFillWithTheFirstColour()
    {
        TLegendScale none = Legend({});
        for (int style : {0, 1}) {
            const auto shapes = Shapes({1, 50, 99}, none, style, 1, 0);
            QCOMPARE(int(shapes.size()), 1);
            QCOMPARE(shapes[0].ShapeKind, TContourShape::Fill);
            QCOMPARE(shapes[0].ColorIndex, 0);
            QCOMPARE(int(shapes[0].Points.size()), 3);
        }
    }

    void setupNeedsMoreJunctionsThanNeighbours()
    {
        const int elevation = 1;
        TGraphRequest request;
        request.GraphKind = gkContour;
        request.ObjectKind = 1;
        request.Variable = elevation;
        for (int n : {7, 6}) {
            BuildJunctions(n, [](int i) { return QPointF(i, i * i % 5); }, [](int i) { return 10.0f * i; });
            MapExtent = Extent(0, 0, 10, 10);
            dialogs_.Messages.clear();
            TContourForm form;
            const bool made = form.SetupContour(request);
            QCOMPARE(made, n == 7);
            QCOMPARE(form.Contoured, n == 7);
            QCOMPARE(form.windowTitle(), QString("Contour Plot - Elevation"));
            if (n == 6) {
                QCOMPARE(int(dialogs_.Messages.size()), 1);
                QCOMPARE(dialogs_.Messages[0].Kind, TMsgKind::Information);
                QCOMPARE(dialogs_.Messages[0].Text, QString("Too few nodes to contour."));
            } else {
                QVERIFY(dialogs_.Messages.empty());
            }
        }
    }

    void valuesOfXGiveVerticalBands()
    {
        // Twelve junctions whose elevation is their X; the grid is then set
        // to X itself, so the bands are vertical: at a fixed pixel column
        // every row has the class colour of its X, and each break shows as
        // a black boundary.
        BuildJunctions(12, [](int i) { return QPointF(i * 8 % 97, i * 13 % 89); }, [](int i) { return float(i * 8 % 97); });
        MapExtent = Extent(0, 0, 100, 100);
        NodeScales[1].BreakCount = 3;
        NodeScales[1].Breaks = {25, 50, 75, 0};
        NodeClassColors = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF};
        TGraphRequest request;
        request.Variable = 1;
        TContourForm form;
        form.resize(400 + CONTOUR_LEGEND_WIDTH, 400);
        QVERIFY(form.SetupContour(request));
        for (int c = 1; c <= form.Grid.Cols; ++c)
            for (int r = 1; r <= form.Grid.Rows; ++r) form.Grid.At(c, r) = form.Grid.WorldX(c);
        form.RedrawContour();
        const QImage& picture = form.PlotMap().MapBitmap;
        QCOMPARE(picture.size(), QSize(400, 400));
        TMap& map = form.PlotMap();
        for (double x : {10.0, 37.0, 62.0, 90.0}) {
            const int px = map.WorldToPixelX(x);
            const int k = x < 25 ? 0 : x < 50 ? 1 : x < 75 ? 2 : 3;
            for (int py = 20; py < 380; py += 40)
                QCOMPARE(picture.pixelColor(px, py), ToQColor(NodeClassColors[std::size_t(k)]));
        }
        for (double b : {25.0, 50.0, 75.0}) {
            const int px = map.WorldToPixelX(b);
            int black = 0;
            for (int dx = -1; dx <= 1; ++dx)
                if (picture.pixelColor(px + dx, 200) == QColor(Qt::black)) ++black;
            QVERIFY2(black > 0, qPrintable(QString("no boundary at %1").arg(b)));
        }
        // The legend was copied: the plot's own.
        QCOMPARE(form.ContourLegend.BreakCount, 3);
        QCOMPARE(form.ContourColors, NodeClassColors);
    }

    void aSquareExtentInAWideWindowKeepsTheLegendBesideThePicture()
    {
        BuildJunctions(8, [](int i) { return QPointF(i * 10, i * 7 % 60); }, [](int i) { return float(i); });
        MapExtent = Extent(0, 0, 60, 60);
        TGraphRequest request;
        request.Variable = 1;
        TContourForm form;
        QVERIFY(form.SetupContour(request));
        // Creation fits the window to the extent: a square picture plus the
        // legend's width.
        QCOMPARE(form.sizeHint().width() - CONTOUR_LEGEND_WIDTH, form.sizeHint().height());
        form.resize(900, 300);
        form.RedrawContour();
        QCOMPARE(form.PlotMap().MapBitmap.size(), QSize(300, 300));
        QCOMPARE(form.LegendPanel()->geometry().topLeft(), QPoint(300, 0));
        QCOMPARE(form.LegendPanel()->width(), CONTOUR_LEGEND_WIDTH);
        // Without the legend the picture may take the whole height too.
        form.ToggleLegend();
        QVERIFY(!form.LegendShown());
        form.resize(300, 600);
        form.RedrawContour();
        QCOMPARE(form.PlotMap().MapBitmap.size(), QSize(300, 300));
    }

    void thePlotsLegendIsItsOwn()
    {
        BuildJunctions(8, [](int i) { return QPointF(i * 10, i * 7 % 60); }, [](int i) { return float(i); });
        MapExtent = Extent(0, 0, 60, 60);
        TGraphRequest request;
        request.Variable = 1;
        TContourForm form;
        QVERIFY(form.SetupContour(request));
        const TLegendScale mapLegend = NodeScales[1];
        const auto mapColors = NodeClassColors;
        dialogs_.DialogActions.push_back([](QObject* dialog) {
            auto* legend = qobject_cast<TLegendForm*>(dialog);
            legend->Edit(1)->selectAll();
            QTest::keyClicks(legend->Edit(1), "7");
            legend->BtnOKClick();
            return legend->result();
        });
        QVERIFY(form.EditContourLegend());
        QCOMPARE(form.ContourLegend.Breaks[0], 7.0f);
        QCOMPARE(NodeScales[1].Breaks, mapLegend.Breaks);
        QCOMPARE(NodeClassColors, mapColors);
    }

    void optionsDialogStoresWhatItShows()
    {
        BuildJunctions(8, [](int i) { return QPointF(i * 10, i * 7 % 60); }, [](int i) { return float(i); });
        MapExtent = Extent(0, 0, 60, 60);
        TGraphRequest request;
        request.Variable = 1;
        const TContourOptions defaults = DefaultContourOptions;
        TContourForm form;
        QVERIFY(form.SetupContour(request));
        // Filled style: the line group is off; line values are not stored.
        dialogs_.DialogActions.push_back([](QObject* dialog) {
            auto* options = qobject_cast<TContourOptionsForm*>(dialog);
            if (options->ContourLinesGroup()->isEnabled()) return 0;
            options->ThicknessBox()->setValue(7);
            options->BackgroundBox()->SetColor(0x00FFFF);  // yellow
            options->LinkSizeBox()->setValue(4);
            return 1;
        });
        QVERIFY(form.ShowContourOptions());
        QCOMPARE(form.Options.LineThickness, 1);
        QCOMPARE(form.Options.PlotBackColor, TColor(0x00FFFF));
        QCOMPARE(form.Options.NetworkLinkSize, 4);
        QCOMPARE(DefaultContourOptions.NetworkLinkSize, defaults.NetworkLinkSize);
        // Line style with "Default": both the plot and the defaults.
        dialogs_.DialogActions.push_back([](QObject* dialog) {
            auto* options = qobject_cast<TContourOptionsForm*>(dialog);
            options->LinesButton()->setChecked(true);
            if (!options->ContourLinesGroup()->isEnabled()) return 0;
            options->ThicknessBox()->setValue(3);
            options->LinesPerLevelBox()->setValue(2);
            options->DefaultBox()->setChecked(true);
            return 1;
        });
        QVERIFY(form.ShowContourOptions());
        QCOMPARE(form.Options.ContourStyle, 1);
        QCOMPARE(form.Options.LineThickness, 3);
        QCOMPARE(DefaultContourOptions.LinesPerLevel, 2);
        QCOMPARE(DefaultContourOptions.PlotBackColor, TColor(0x00FFFF));
        // "Modify Legend..." changes the legend at once; a Cancel after it
        // keeps the change.
        dialogs_.DialogActions.push_back([](QObject* dialog) {
            auto* options = qobject_cast<TContourOptionsForm*>(dialog);
            QTest::mouseClick(options->ModifyLegendButton(), Qt::LeftButton);
            return 0;
        });
        dialogs_.DialogActions.push_back([](QObject* dialog) {
            auto* legend = qobject_cast<TLegendForm*>(dialog);
            legend->Edit(1)->selectAll();
            QTest::keyClicks(legend->Edit(1), "0.5");
            legend->BtnOKClick();
            return legend->result();
        });
        QVERIFY(!form.ShowContourOptions());
        QCOMPARE(form.ContourLegend.Breaks[0], 0.5f);
        // A colour outside the sixteen shows as "Custom" and stays.
        TContourOptions odd = form.Options;
        odd.PlotBackColor = 0x123456;
        TContourOptionsForm dialog(odd, true);
        QCOMPARE(dialog.BackgroundBox()->currentText(), QString("Custom"));
        TContourOptions back = odd;
        bool shown = false;
        dialog.Apply(back, shown);
        QCOMPARE(back.PlotBackColor, TColor(0x123456));
        QVERIFY(shown);
        DefaultContourOptions = defaults;
    }

    void linksAreDrawnOverThePlotInTheirSizeAndColour()
    {
        // A pipe across the middle of a 0..60 square, 300 pixels: 3 pixels
        // wide in navy over the bands, nothing of it one row further.
        BuildJunctions(8, [](int i) { return QPointF(i * 7, i * 7 % 60); }, [](int i) { return float(i); });
        auto a = NewNodeObject(ocReservoir);
        a->X = 0;
        a->Y = 30;
        ProjectNet.AddObject(ocReservoir, "R1", std::move(a));
        auto b = NewNodeObject(ocReservoir);
        b->X = 60;
        b->Y = 30;
        ProjectNet.AddObject(ocReservoir, "R2", std::move(b));
        auto pipe = NewLinkObject(ocPipe);
        pipe->FromNode = ProjectNet.NodeAt(ocReservoir, 0);
        pipe->ToNode = ProjectNet.NodeAt(ocReservoir, 1);
        ProjectNet.AddObject(ocPipe, "P1", std::move(pipe));
        MapExtent = Extent(0, 0, 60, 60);
        TGraphRequest request;
        request.Variable = 1;
        TContourForm form;
        form.resize(300 + CONTOUR_LEGEND_WIDTH, 300);
        form.Options.NetworkLinkSize = 3;
        form.Options.NetworkForeColor = 0x800000;
        QVERIFY(form.SetupContour(request));
        const QImage& picture = form.PlotMap().MapBitmap;
        const int y = form.PlotMap().WorldToPixelY(30);
        const QColor navy(0, 0, 128);
        for (int x : {5, 150, 290}) {
            for (int dy = -1; dy <= 1; ++dy) QCOMPARE(picture.pixelColor(x, y + dy), navy);
            QVERIFY(picture.pixelColor(x, y - 2) != navy);
            QVERIFY(picture.pixelColor(x, y + 2) != navy);
        }
    }

    void copiedAndPrinted()
    {
        BuildJunctions(8, [](int i) { return QPointF(i * 7, i * 7 % 60); }, [](int i) { return float(i); });
        ProjectNet.Options.Title = "Hills";
        MapExtent = Extent(0, 0, 60, 60);
        TGraphRequest request;
        request.Variable = 1;
        TContourForm form;
        form.resize(300 + CONTOUR_LEGEND_WIDTH, 300);
        QVERIFY(form.SetupContour(request));
        form.show();
        TCopyChoice choice;
        choice.Destination = TCopyDestination::File;
        choice.Format = TCopyFormat::Text;
        choice.FileName = QDir::temp().filePath("aq_contour_copy.txt");
        form.CopyTo(choice);
        QFile text(choice.FileName);
        QVERIFY(text.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(text.readAll()).split('\n');
        QCOMPARE(lines.mid(0, 4), (QStringList{"Hills", "Contour Plot - Elevation", " ", "X \tY \tElevation"}));
        QCOMPARE(lines.size(), 405);
        QCOMPARE(lines[4].section('\t', 2), QString::number(double(form.Grid.At(1, 1)), 'g', 15));
        text.remove();
        // The bitmap is the client area; the vector picture has the legend.
        choice.Format = TCopyFormat::Bitmap;
        choice.FileName = QDir::temp().filePath("aq_contour_copy.png");
        form.CopyTo(choice);
        QCOMPARE(QImage(choice.FileName).size(), form.size());
        QFile::remove(choice.FileName);
        choice.Format = TCopyFormat::Metafile;
        choice.FileName = QDir::temp().filePath("aq_contour_copy.svg");
        form.CopyTo(choice);
        QFile svg(choice.FileName);
        QVERIFY(svg.open(QIODevice::ReadOnly));
        const QByteArray vector = svg.readAll();
        QVERIFY(vector.contains("Elevation"));
        svg.remove();
        // Its size in millimetres is the window's on the screen.
        const QRegularExpression width("<svg width=\"([0-9.]+)mm\"");
        const auto match = width.match(QString::fromUtf8(vector));
        QVERIFY(match.hasMatch());
        QVERIFY(std::fabs(match.captured(1).toDouble() - form.width() * 25.4 / form.logicalDpiX()) < 0.5);
        // A file that cannot be written is named.
        dialogs_.Messages.clear();
        QVERIFY(!form.WriteVectorFile("/nonexistent-folder/plot.svg"));
        QCOMPARE(dialogs_.LastText(), CopyFileError("/nonexistent-folder/plot.svg"));
        // Printed in Times New Roman 11 with the map's time caption centred
        // below the picture.
        TContourForm::TimeCaptionHook = [] { return QString("Time 6:00 Hrs"); };
        TPrintControl printer;
        printer.SetRecordTexts(true);
        form.Print(printer, dPages);
        TContourForm::TimeCaptionHook = nullptr;
        QCOMPARE(printer.PageCount(), 1);
        QCOMPARE(printer.FontName(), QString("Times New Roman"));
        QCOMPARE(printer.FontSize(), 11);
        const TPrintedText* caption = nullptr;
        for (const TPrintedText& t : printer.PrintedTexts())
            if (t.Text == "Time 6:00 Hrs") caption = &t;
        QVERIFY(caption);
        const double middle = printer.PageWidthInches() / 2;
        QVERIFY(caption->X < middle && caption->X > middle - 1.5);
        QVERIFY(caption->Y > printer.TopMargin() + 2);
    }

    void gridAsText()
    {
        NewProject();
        ProjectNet.Options.Title = "Town";
        TContourGrid grid;
        SetContourGridExtent(grid, Extent(0, 0, 1.9, 38));
        for (int c = 1; c <= 20; ++c)
            for (int r = 1; r <= 20; ++r) grid.At(c, r) = c + 0.5f * r;
        const QStringList lines = ContourDataText("Contour Plot - Elevation", "Elevation", grid).split('\n');
        QCOMPARE(lines.mid(0, 4), (QStringList{"Town", "Contour Plot - Elevation", " ", "X \tY \tElevation"}));
        QCOMPARE(lines.size(), 4 + 400 + 1);
        // Column by column, row by row; the X step 0.1 is single precision,
        // written in 15 digits.
        QCOMPARE(lines[4], QString("0\t0\t1.5"));
        QCOMPARE(lines[5], QString("0\t2\t2"));
        QCOMPARE(lines[4 + 20], QString("0.100000001490116\t0\t2.5"));
        QCOMPARE(lines[4 + 399], QString("1.89999997615814\t38\t30"));
    }
};

QTEST_MAIN(ContourTest)
#include "contour_test.moc"
