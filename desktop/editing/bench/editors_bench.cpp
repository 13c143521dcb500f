// The editors on large data (offscreen platform):
//   - replacing a renamed pattern's references over 100,000 junctions with
//     three demand categories each;
//   - the Pattern Editor on an 8,760-multiplier pattern (a year of hours):
//     opened and drawn with its chart, loaded from a pattern file, and
//     redrawn after Enter in a cell.
#include "Dpattern.h"
#include "Ueditgrid.h"
#include "Ueditors.h"
#include "Udialogs.h"
#include "Uglobals.h"

#include <QApplication>
#include <QChartView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

constexpr int YearHours = 8760;

QStringList YearOfMultipliers()
{
    QStringList values;
    values.reserve(YearHours);
    for (int h = 0; h < YearHours; ++h)
        values << QString::number(1.0 + 0.5 * std::sin(h * 6.2831853 / 24.0), 'f', 3);
    return values;
}

void BuildJunctions(int count)
{
    ResetProjectModel();
    auto pattern = std::make_unique<TPattern>();
    ProjectNet.AddObject(ocPattern, "DAY", std::move(pattern));
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<TNode> node = NewNodeObject(ocJunction);
        auto* junc = static_cast<TJunc*>(node.get());
        junc->PropValues[slot::JuncDemand] = "10";
        junc->PropValues[slot::JuncPattern] = "DAY ";
        junc->DemandList = {"10\rDAY \rDomestic ", "5\rNIGHT\rIndustry", "2\rDAY\rOther"};
        ProjectNet.AddObject(ocJunction, "J" + QString::number(i), std::move(node));
    }
}

void BM_ReplacePatternReferences(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    BuildJunctions(count);
    bool forth = true;
    for (auto _ : state) {
        // Every round renames for real: DAY to MORNING, then back.
        if (forth)
            ReplacePatternReferences("DAY", "MORNING");
        else
            ReplacePatternReferences("MORNING", "DAY");
        forth = !forth;
    }
    state.SetItemsProcessed(state.iterations() * count * 3);
    ResetProjectModel();
}
BENCHMARK(BM_ReplacePatternReferences)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same pass when no junction names the pattern: the cost of looking.
void BM_ReplaceUnusedPattern(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    BuildJunctions(count);
    for (auto _ : state)
        ReplacePatternReferences("WEEKEND", "HOLIDAY");
    state.SetItemsProcessed(state.iterations() * count * 3);
    ResetProjectModel();
}
BENCHMARK(BM_ReplaceUnusedPattern)->Arg(100000)->Unit(benchmark::kMillisecond);

// Opening: the dialog built, filled and drawn once with its chart.
void BM_PatternOpenYear(benchmark::State& state)
{
    const QStringList values = YearOfMultipliers();
    for (auto _ : state) {
        TPatternForm form;
        form.SetData("YEAR", "hourly", values);
        form.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(form.grab());
        form.hide();
    }
}
BENCHMARK(BM_PatternOpenYear)->Unit(benchmark::kMillisecond);

// Loading a pattern file of a year into an open editor, drawn.
void BM_PatternLoadYear(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("year.pat");
    QString error;
    WritePatternFile(file, "hourly", YearOfMultipliers(), error);
    TScriptedDialogs script;
    SetDialogs(&script);
    TPatternForm form;
    form.SetData("YEAR", "", {});
    form.show();
    QApplication::processEvents();
    for (auto _ : state) {
        TFileAnswer answer;
        answer.FileName = file;
        script.FileAnswers.push_back(answer);
        form.LoadButton()->click();
        QApplication::processEvents();
        benchmark::DoNotOptimize(form.grab());
    }
    form.hide();
    SetDialogs(nullptr);
}
BENCHMARK(BM_PatternLoadYear)->Unit(benchmark::kMillisecond);

// Enter in a cell of a year's pattern: the edit committed, the chart
// redrawn and painted.
void BM_PatternEnterYear(benchmark::State& state)
{
    TPatternForm form;
    form.SetData("YEAR", "", YearOfMultipliers());
    form.show();
    form.activateWindow();
    QApplication::processEvents();
    TEditGrid* grid = form.Grid();
    int column = 100;
    for (auto _ : state) {
        grid->setFocus();
        grid->setCurrentIndex(form.GridModel()->index(1, column));
        QWidget* editor = QApplication::focusWidget();
        if (editor && editor != grid) {
            QTest::keyClicks(editor, "2");
            QTest::keyClick(editor, Qt::Key_Return);
        }
        QApplication::processEvents();
        benchmark::DoNotOptimize(form.grab());
        column = column >= 8000 ? 100 : column + 7;
    }
    form.hide();
}
BENCHMARK(BM_PatternEnterYear)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
