// Figures of the main window on a large generated network: opening the input
// file (with the number of progress bar updates), saving the project file,
// reopening it, taking a screenshot through the program, and evaluating the
// enabling rules. Each figure is the minimum over several runs.
//
//   desktop_main_bench [JUNCTIONS] [RUNS]
#include "Fmain.h"
#include "Udialogs.h"
#include "Ufileio.h"
#include "Uinifile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

namespace {

double MinimumSeconds(int runs, const std::function<void()>& work)
{
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() * 1e-9);
    }
    return best;
}

bool Generate(int junctions, const QString& fileName)
{
    return QProcess::execute(AQ_GEN_NETWORK, {QString::number(junctions), fileName, "tree"}) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int junctions = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    QTemporaryDir dir;
    SetSettingsFileName(dir.filePath("aquora2.ini"));
    TScriptedDialogs dialogs;
    SetDialogs(&dialogs);

    const QString input = dir.filePath("large.inp");
    const QString small = dir.filePath("small.inp");
    if (!Generate(junctions, input) || !Generate(100, small)) {
        std::fprintf(stderr, "desktop_main_bench: gen_network failed\n");
        return 1;
    }
    std::printf("network: %d junctions, %lld bytes\n", junctions,
                static_cast<long long>(QFileInfo(input).size()));

    TStartOptions options;
    options.WriteSettings = false;
    TMainForm form(options);
    form.resize(1200, 800);
    form.show();
    form.EnsureStarted();

    int updates = 0;
    const double open = MinimumSeconds(runs, [&] {
        form.OpenProject(input, false);
        updates = form.ProgressUpdates();
    });
    std::printf("open input file:      %.3f s  (%d progress updates, %d junctions read)\n", open,
                updates, ProjectNet.Count(ocJunction));

    const QString project = dir.filePath("large.net");
    const double save = MinimumSeconds(runs, [&] { form.SaveProject(project); });
    std::printf("save project file:    %.3f s  (%lld bytes)\n", save,
                static_cast<long long>(QFileInfo(project).size()));

    const double reopen = MinimumSeconds(runs, [&] {
        form.OpenProject(project, false);
        updates = form.ProgressUpdates();
    });
    std::printf("reopen project file:  %.3f s  (%d progress updates)\n", reopen, updates);
    // The same reading without the window: what the frame adds.
    const double model = MinimumSeconds(runs, [&] {
        PrepareProject();
        OpenProjectOrInput(project, nullptr);
    });
    std::printf("  of which the model:  %.3f s\n", model);

    // The enabling rules read a snapshot; their cost must not grow with the
    // network.
    auto rules = [&form] {
        for (int i = 0; i < 1000; ++i)
            form.UpdateCommands();
    };
    const double large = MinimumSeconds(runs, rules) / 1000;
    form.OpenProject(small, false);
    const double tiny = MinimumSeconds(runs, rules) / 1000;
    std::printf("enabling rules:       %.1f us (large network), %.1f us (100 junctions)\n",
                large * 1e6, tiny * 1e6);

    const double shot = MinimumSeconds(runs, [&] {
        QProcess::execute(AQ_MAIN_PROGRAM, {"--screenshot", dir.filePath("large.png"), input});
    });
    std::printf("screenshot end to end: %.3f s\n", shot);

    form.hide();
    SetDialogs(nullptr);
    return 0;
}
