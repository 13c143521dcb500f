// Fenergy: the "Energy Report" window, at most one, a child of the main
// window.
//
// Its "Table" page lists every pump of the project with the six energy
// figures of the last run, the total cost and the demand charge; its
// "Chart" page draws one chosen figure as red bars over the pumps that ran.
// The figures are read once per rebuild (BuildEnergyReport, headless) from
// the results reader; the window is rebuilt after every run and not when the
// "&Energy" command only brings it forward.
#ifndef FENERGY_H
#define FENERGY_H

#include "Uprintable.h"

#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QButtonGroup;
class QTabWidget;
class QTableWidget;

class QChart;
class QChartView;
class QBarSeries;

// The report's text, as the table shows it.
struct TEnergyReport {
    std::array<QString, 7> HeadTop;
    std::array<QString, 7> HeadBottom;
    // One row per pump of the project's pump list, then "Total Cost" and
    // "Demand Charge"; seven cells each.
    std::vector<std::array<QString, 7>> Rows;
    int PumpRows = 0;
};

// The table of the results now open: "/m3" under SI units, else "/Mgal";
// "#N/A" for a pump without results; figures with two decimals, scientific
// beyond seven digits before the point.
TEnergyReport BuildEnergyReport();
// The chart items: "Utilization", "Efficiency", "Kw-hr" + the bottom
// heading of column 3, "Average Kw", "Peak Kw", "Cost/day".
std::array<QString, 6> EnergyChartItems(const TEnergyReport& report);
// The bars of chart item k (0-based, table column k + 1): every pump whose
// utilisation is above 0 and whose figure reads as a number.
struct TEnergyBar {
    QString Label;
    double Value = 0.0;
};
std::vector<TEnergyBar> EnergyBars(const TEnergyReport& report, int item);
// The copy text: the title, the caption, a line of one blank, the two
// heading lines and the rows, cells "%-16s" joined by tabs.
QString EnergyCopyText(const TEnergyReport& report, const QString& title, const QString& caption);

class TEnergyForm : public QWidget, public TPrintable, public TCopyable {
    Q_OBJECT
public:
    explicit TEnergyForm(QWidget* parent = nullptr);
    ~TEnergyForm() override;

    // The one open window, or nullptr.
    static TEnergyForm* Instance();

    // FillEnergyTable, then FillEnergyChart.
    void UpdateEnergyReport();
    void FillEnergyTable();
    void FillEnergyChart();

    // Whether the "Table" page is shown (the copy is fixed to text then).
    bool TablePageShown() const;
    void ShowPage(int page);  // 0 "Table", 1 "Chart"
    void ChooseChartItem(int item);
    int ChartItem() const;
    QString CopyText() const;
    // "Data (Text)" is the table, whatever the page; the pictures are of
    // the chart. Fixed to text while the "Table" page is shown.
    bool CopyFixedToText() const override { return TablePageShown(); }
    void CopyTo(const TCopyChoice& choice) override;
    // The table (columns of at most one inch, then the totals), or the
    // chart scaled into the page.
    void Print(TPrintControl& printer, int destination) override;

    const TEnergyReport& Report() const { return report_; }
    QTabWidget* Pages() const { return pages_; }
    QTableWidget* Grid() const { return grid_; }
    QButtonGroup* ChartItems() const { return items_; }
    QChart* Chart() const { return chart_; }
    QChartView* ChartView() const { return chartView_; }
    QBarSeries* Series() const { return series_; }
    const std::vector<TEnergyBar>& Bars() const { return bars_; }

    // The right button on the chart: its options ("Graph Options" without
    // its "Default" box).
    void EditChart();

protected:
    // F1: the help of the energy report.
    void keyPressEvent(QKeyEvent* event) override;

private:
    TEnergyReport report_;
    std::vector<TEnergyBar> bars_;
    QTabWidget* pages_ = nullptr;
    QTableWidget* grid_ = nullptr;
    QButtonGroup* items_ = nullptr;
    QChart* chart_ = nullptr;
    QChartView* chartView_ = nullptr;
    QBarSeries* series_ = nullptr;
    int viewId_ = -1;
};

// "&Energy": "Cannot generate an Energy Report. Network contains no pumps."
// without pumps in the results; an open window comes forward as it is;
// otherwise a new one is made (handed to addWindow) and filled.
TEnergyForm* ShowEnergyReport(const std::function<void(QWidget*)>& addWindow);

#endif
