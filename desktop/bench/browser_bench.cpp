// Figures of the data browser and the Property Editor on large networks:
// the item list of 1,000,000 junctions shown and scrolled, making an item
// current, renaming through the validator, a new ID where J1..J100000 are
// taken, a "Node View" change over 1,000,000 nodes (without the redraw),
// and an animation step over 100,000 nodes with the map redrawn. Each
// figure is the minimum over several runs.
//
//   desktop_browser_bench [RUNS]
#include "Fbrowser.h"
#include "Fproped.h"
#include "Udialogs.h"
#include "Uinput.h"
#include "Umap.h"
#include "Umapresults.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

namespace {

double MinimumMs(int runs, const std::function<void()>& work)
{
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() * 1e-6);
    }
    return best;
}

// Junctions J1..Jn on a square grid, each with its results index.
void MakeJunctions(int n)
{
    ResetProjectModel();
    const int side = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(n))));
    for (int i = 0; i < n; ++i) {
        std::unique_ptr<TNode> node = NewNodeObject(ocJunction);
        node->X = static_cast<float>(i % side) * 10.0f;
        node->Y = static_cast<float>(i / side) * 10.0f;
        node->ResultSlot = i;
        node->PropValues[slot::JuncElev] = QString::number(i % 120);
        ProjectNet.AddObject(ocJunction, "J" + QString::number(i + 1), std::move(node));
    }
    MapExtent.MinX = 0;
    MapExtent.MinY = 0;
    MapExtent.MaxX = side * 10.0L;
    MapExtent.MaxY = (n / side + 1) * 10.0L;
}

// Pressures that change from period to period.
class TBenchResults : public TMapResults {
public:
    bool NodeValues(int, int period, std::vector<float>& values) override
    {
        const int n = ProjectNet.Count(ocJunction);
        values.resize(n);
        for (int i = 0; i < n; ++i)
            values[i] = static_cast<float>((i * 7 + period * 13) % 30);
        return true;
    }
};

} // namespace

QElapsedTimer stageClock;
void Stage(const char* name)
{
    if (qEnvironmentVariableIsSet("AQ_BENCH_STAGES"))
        std::fprintf(stderr, "%8.1f s  %s\n", stageClock.nsecsElapsed() * 1e-9, name);
}

int main(int argc, char** argv)
{
    stageClock.start();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    TScriptedDialogs dialogs;
    SetDialogs(&dialogs);

    QWidget main;
    auto* editor = new TPropEditForm(&main);
    auto* browser = new TBrowserForm(&main);
    browser->resize(240, 600);
    main.resize(300, 650);
    main.show();
    QApplication::processEvents();

    // 1,000,000 junctions.
    MakeJunctions(1000000);
    Stage("const double show");
    const double show = MinimumMs(runs, [&] {
        browser->SetCurrentObject(ocPipe, -1);
        browser->SetCurrentObject(ocJunction, 0);
        browser->ItemListBox()->viewport()->repaint();
    });
    int row = 0;
    Stage("const double scroll");
    const double scroll = MinimumMs(runs, [&] {
        row = (row + 333331) % 1000000;
        browser->ItemListBox()->scrollTo(browser->ItemModel()->index(row));
        browser->ItemListBox()->viewport()->repaint();
    });
    if (!browser->ItemListBox()->viewport()->rect().intersects(
            browser->ItemListBox()->visualRect(browser->ItemModel()->index(row)))) {
        std::fprintf(stderr, "desktop_browser_bench: row %d not scrolled into view\n", row);
        return 1;
    }
    const double page = MinimumMs(runs, [&] {
        QScrollBar* bar = browser->ItemListBox()->verticalScrollBar();
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        browser->ItemListBox()->viewport()->repaint();
    });
    Stage("editor->show();");
    editor->show();
    int pick = 0;
    const double current = MinimumMs(runs * 20, [&] {
        pick = (pick + 700001) % 1000000;
        browser->SetCurrentObject(ocJunction, pick);
    });
    // A rename: the check looks the new ID up, the list takes it. The model
    // marks its ID index stale at every rename, so each look-up after one
    // rebuilds it.
    int flip = 0;
    EditedKind = ocJunction;
    EditedIndex = 500000;
    const double rename = MinimumMs(std::min(runs, 3), [&] {
        QString id = (++flip % 2) ? "Renamed" : "J500001";
        QString error;
        ValidateProperty(0, id, error);
    });
    // The same with the next look-up, which pays for the stale index.
    const double renameLookup = MinimumMs(2, [&] {
        QString id = (++flip % 2) ? "Renamed" : "J500001";
        QString error;
        ValidateProperty(0, id, error);
        ProjectNet.CategoryLists[ocJunction].IndexOf("J1");
    });
    editor->hide();
    Stage("const double nodeView");
    const double nodeView = MinimumMs(runs, [&] {
        browser->NodeViewChange(1);
        browser->NodeViewChange(0);
    }) / 2.0;

Stage("// MakeNextId where");
        // MakeNextId where J1..J100000 exist and the next number is 1.
    MakeJunctions(100000);
    browser->ClearBrowser();
    IdPrefixes[ocJunction] = "J";
    Stage("const double nextId");
    const double nextId = MinimumMs(runs, [&] {
        NextIdNumbers[ocJunction] = 1;
        ProjectNet.MakeNextId(ocJunction);
    });

Stage("// An animation step");
        // An animation step over 100,000 nodes with the map redrawn.
    TMap map;
    map.SetViewport({0, 0, 1000, 800});
    map.FitExtent(MapExtent);
    InputHooks().RedrawMap = [&] { map.PaintAll(); };
    TBenchResults results;
    SetMapResults(&results);
    ResultsAvailable = true;
    TResultsSummary summary;
    summary.Duration = 86400;
    summary.ReportStep = 3600;
    summary.PeriodCount = 25;
    browser->FillTimeList(summary);
    browser->NodeViewChange(6);
    browser->ForwardButton()->setChecked(true);
    Stage("const double tick");
    const double tick = MinimumMs(runs, [&] { browser->VCRTick(); });
    browser->VCRStop();
    SetMapResults(nullptr);
    ResultsAvailable = false;

    std::printf("item list of 1,000,000 junctions shown        %8.2f ms\n", show);
    std::printf("item list scrolled to a far row and drawn     %8.2f ms\n", scroll);
    std::printf("item list paged down and drawn                %8.2f ms\n", page);
    std::printf("SetCurrentObject among 1,000,000 (editor on)  %8.3f ms\n", current);
    std::printf("rename through the validator, 1,000,000 nodes %8.3f ms\n", rename);
    std::printf("rename and the next ID look-up                %8.2f ms\n", renameLookup);
    std::printf("Node View change over 1,000,000 nodes         %8.2f ms\n", nodeView);
    std::printf("MakeNextId with J1..J100000 taken, next 1     %8.2f ms\n", nextId);
    std::printf("animation step over 100,000 nodes, redrawn    %8.2f ms\n", tick);
    InputHooks() = TInputHooks();
    SetDialogs(nullptr);
    return 0;
}
