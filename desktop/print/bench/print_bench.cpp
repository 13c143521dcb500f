// Print engine speed: a table of 100,000 rows and five columns recorded into
// pages (time, pages, bytes per page), those pages printed to a PDF file,
// and the preview window's page turn and zoom at 1920 x 1080 (one repaint
// each). Run with QT_QPA_PLATFORM=offscreen.
#include "XPForm.h"
#include "Xprinter.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// The table: node ID, demand, head, pressure, quality.
void RecordTable(TPrintControl& printer, int rows)
{
    printer.SetMargins(1, 1, 1, 1);
    printer.SetHeaderInformation(1, "Network Table - Nodes", 0.5f, jCenter, "Arial", 14, fsBold);
    printer.SetHeaderEnabled(true);
    printer.SetPageNumberInformation(10.5f, "Page ", jRight, "Arial", 10, 0);
    printer.SetPageNumbersEnabled(true);
    // The pages stay in the control under this destination, where the benchmarks count them,
    // measure them or take them out.
    printer.SetDestination(dPages);
    printer.BeginJob();
    printer.SetFont("Times New Roman", 11);
    printer.BeginTable(5);
    const char* headings[5] = {"Node ID", "Demand", "Head", "Pressure", "Quality"};
    for (int c = 1; c <= 5; ++c) {
        printer.SetColumnHeading(c, 1, headings[c - 1]);
        printer.SetColumnAlignment(c, c == 1 ? jLeft : jRight);
    }
    printer.SetColumnHeading(2, 2, "GPM");
    printer.SetColumnHeading(3, 2, "ft");
    printer.SetColumnHeading(4, 2, "psi");
    printer.SetTableBorders(tbFrame | tbColumnLines);
    printer.StartTableRows();
    // The values repeat with periods of 90, 300, 50 and 7. Row i = 95 holds J96, 15.00, 595.00,
    // 85.00 and 0.90.
    for (int i = 0; i < rows; ++i) {
        printer.PrintCellLeft(1, QStringLiteral("J%1").arg(i + 1));
        printer.PrintCellRight(2, QString::number(10 + i % 90, 'f', 2));
        printer.PrintCellRight(3, QString::number(500 + i % 300, 'f', 2));
        printer.PrintCellRight(4, QString::number(40 + i % 50, 'f', 2));
        printer.PrintCellRight(5, QString::number(0.5 + (i % 7) * 0.1, 'f', 2));
        // The argument is true for the last row only. With `rows` at 0 the loop is skipped and no
        // row is ended.
        printer.EndTableRow(i == rows - 1);
    }
    printer.EndTablePart();
    printer.EndJob();
}

double AverageBytes(const TPrintControl& printer)
{
    double bytes = 0;
    for (int i = 0; i < printer.PageCount(); ++i)
        bytes += double(printer.Page(i).Bytes());
    // A job without pages gives 0 instead of a division by zero.
    return printer.PageCount() ? bytes / printer.PageCount() : 0;
}

void BM_RecordTable(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    // One control serves every iteration, so building it is not part of the measured time.
    TPrintControl printer;
    for (auto _ : state)
        RecordTable(printer, rows);
    // Both counters are read after the timed loop, so walking the pages in AverageBytes costs no
    // measured time.
    state.counters["pages"] = printer.PageCount();
    state.counters["bytes_per_page"] = AverageBytes(printer);
}
BENCHMARK(BM_RecordTable)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PrintTableToPdf(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    TPrintControl printer;
    printer.SetShowProgress(false);
    RecordTable(printer, rows);
    // Recording is finished before timing starts. The vector belongs to this function and is
    // printed again in each iteration.
    const std::vector<TPrintPage> pages = printer.TakePages();
    // Each iteration writes to this same path, and the directory is removed when `dir` goes out of
    // scope, so the file size must be read inside this function.
    printer.SetPdfOutput(dir.filePath("table.pdf"));
    for (auto _ : state)
        printer.PrintPages(pages);
    state.counters["pages"] = double(pages.size());
    state.counters["pdf_bytes_per_page"] = double(QFile(dir.filePath("table.pdf")).size()) / pages.size();
}
BENCHMARK(BM_PrintTableToPdf)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(2);

// The preview of a table job at 1920 x 1080: turning pages, and zooming
// in on a zoomed page (only its visible part is drawn).
struct TPreviewFixture {
    TPrintControl printer;
    TPreviewForm* form = nullptr;
    TPreviewFixture()
    {
        RecordTable(printer, 2000);
        form = new TPreviewForm(printer, printer.TakePages());
        form->resize(1920, 1080);
        form->show();
        // Delivers the pending show and resize events, so FitPage works on a window that has been
        // laid out.
        QApplication::processEvents();
        form->FitPage();
    }
    // The form was given `printer`, so it is deleted here in the body, before the members are
    // destroyed.
    ~TPreviewFixture() { delete form; }
};

void BM_PreviewPageTurn(benchmark::State& state)
{
    TPreviewFixture f;
    for (auto _ : state) {
        // Wraps from the last page to page 1, so that every iteration really turns a page.
        if (f.form->CurrentPage() == f.form->PageCount())
            f.form->ShowPage(1);
        else
            f.form->NextPage();
        // repaint() draws at once, while update() would only queue the drawing and leave it
        // outside the timed section.
        f.form->View()->repaint();
    }
    state.counters["pages"] = f.form->PageCount();
}
BENCHMARK(BM_PreviewPageTurn)->Unit(benchmark::kMillisecond);

void BM_PreviewZoom(benchmark::State& state)
{
    TPreviewFixture f;
    const QPoint at(f.form->View()->width() / 2 + 20, f.form->View()->height() / 2 + 30);
    const int zooms = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // From the fitted page, `zooms` clicks in; the last one is timed.
        state.PauseTiming();
        f.form->FitPage();
        // With an argument of 6 this makes five untimed clicks and the sixth is timed. With 1 the
        // loop does nothing and the first click is timed.
        for (int i = 1; i < zooms; ++i)
            f.form->ZoomAt(at, true);
        state.ResumeTiming();
        f.form->ZoomAt(at, true);
        f.form->View()->repaint();
    }
    state.counters["page_width_px"] = f.form->PageSize().width();
}
BENCHMARK(BM_PreviewZoom)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The benchmarks create widgets, so the application object must exist before they run. It also
    // takes Qt's own options out of argv before the benchmark library reads the rest.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
