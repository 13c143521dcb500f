// Figures of the calibration data readers:
//   - the location scan of a file of 200,000 lines naming 20,000 locations
//     (ten readings each, names told apart without regard to case);
//   - the report's figures for 1,000 locations of 168 hourly periods with
//     50,000 observations between them (interpolated, summed, plotted).
//
//   calib_bench [benchmark options]
#include "Dcalib1.h"
#include "Ucalibreport.h"
#include "Udialogs.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int SCAN_LOCATIONS = 20000, SCAN_READINGS = 10;
// Observations must divide evenly by locations (here 50 each); a remainder would be dropped and
// the count check after the report loop would fail.
constexpr int REPORT_LOCATIONS = 1000, REPORT_PERIODS = 168, REPORT_OBSERVATIONS = 50000;

// "J<k> <h>:<m> <value>" for the first reading of a location, "<h>:<m>
// <value>" for the others.
QByteArray CalibFile(int locations, int readings, double hoursApart)
{
    QByteArray text = "; generated readings\n";
    for (int k = 0; k < locations; ++k)
        for (int r = 0; r < readings; ++r) {
            // Minutes are cut, not rounded: at 3.32 hours apart, reading 1 is written as 3:19.
            const double hours = r * hoursApart;
            const int h = int(hours), m = int((hours - h) * 60);
            if (r == 0) text += "J" + QByteArray::number(k) + ' ';
            else text += "   ";
            // Location 20, reading 2 gets 40 + 3 + 0.50, written "43.50".
            text += QByteArray::number(h) + ':' + (m < 10 ? "0" : "") + QByteArray::number(m) + ' '
                    + QByteArray::number(40.0 + (k % 17) + 0.25 * r, 'f', 2) + '\n';
        }
    return text;
}

void BM_ScanLocations(benchmark::State& state)
{
    // The directory is removed with this object, so it must outlive the timed loop. The file is
    // written and closed before the loop, which keeps its making out of the figures.
    QTemporaryDir dir;
    const QString file = dir.filePath("scan.dat");
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(CalibFile(SCAN_LOCATIONS, SCAN_READINGS, 1.0));
    out.close();
    QStringList sites;
    for (auto _ : state) {
        ScanCalibLocations(file, sites);
        benchmark::DoNotOptimize(sites.size());
    }
    // Checked after timing, so a scan that finds too few or too many locations is reported as an
    // error and not as a speed.
    if (sites.size() != SCAN_LOCATIONS) state.SkipWithError("the scan lost locations");
    state.counters["lines"] = SCAN_LOCATIONS * SCAN_READINGS;
}
BENCHMARK(BM_ScanLocations)->Unit(benchmark::kMillisecond);

void BM_ReportFigures(benchmark::State& state)
{
    // 50 readings per location spread over the week.
    const int readings = REPORT_OBSERVATIONS / REPORT_LOCATIONS;
    // (168 - 2) / 50 gives 3.32 hours, which puts the last reading near hour 162.7, before the
    // last period at hour 167.
    const double apart = double(REPORT_PERIODS - 2) / readings;
    const QStringList lines = QString::fromLatin1(CalibFile(REPORT_LOCATIONS, readings, apart)).split('\n');
    QStringList sites;
    QHash<QString, std::vector<float>> values;
    for (int k = 0; k < REPORT_LOCATIONS; ++k) {
        // The ID must match the names CalibFile writes, or the readings would find no history.
        const QString id = "J" + QString::number(k);
        sites << id + "=1";
        std::vector<float>& v = values[id];
        for (int p = 0; p < REPORT_PERIODS; ++p) v.push_back(38.0f + float((k + p) % 23) * 0.5f);
    }
    const TCalibPeriods periods{REPORT_PERIODS, 0, 3600, (REPORT_PERIODS - 1) * 3600};
    // Copies all 168 values, so `out` must have room for them. The map is captured by reference
    // and has to stay alive while the reader is used.
    const TCalibHistoryReader history = [&values](const QString& id, float* out) {
        const auto it = values.constFind(id);
        if (it == values.cend()) return false;
        std::copy(it->begin(), it->end(), out);
        return true;
    };
    std::size_t points = 0;
    for (auto _ : state) {
        const TCalibReportFigures r = BuildCalibReport("Pressure", lines, sites, periods, history, false);
        // Reset in each pass so that the check below sees the points of one report, not a running
        // sum.
        points = 0;
        for (const TCalibSeries& s : r.Series) points += s.Points.size();
        benchmark::DoNotOptimize(points);
    }
    if (points != std::size_t(REPORT_OBSERVATIONS)) state.SkipWithError("the report lost observations");
    state.counters["observations"] = double(points);
}
BENCHMARK(BM_ReportFigures)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is made, since that is when Qt picks its platform; the benchmark
    // then runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TScriptedDialogs dialogs;
    SetDialogs(&dialogs);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Unhooks the dialogs before the local object they point to is destroyed.
    SetDialogs(nullptr);
    return 0;
}
