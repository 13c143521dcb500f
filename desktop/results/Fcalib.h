// Fcalib: the "Calibration Report" window, measured against computed values
// of one variable.
//
// Three pages: the statistics in a fixed-pitch memo, the correlation plot
// (one cross series per selected location and the line of perfect
// agreement) and the comparison of the locations' means as bars. The
// figures come from BuildCalibReport (Ucalibreport); the window only shows
// them. Several reports may be open; each is rebuilt after every run.
#ifndef FCALIB_H
#define FCALIB_H

#include "Ucalibreport.h"
#include "Uprintable.h"

#include <QWidget>

class QChart;
class QChartView;
class QPlainTextEdit;
class QTabWidget;

class TCalibReportForm : public QWidget, public TPrintable, public TCopyable {
    Q_OBJECT
public:
    explicit TCalibReportForm(const QString& projectDir, QWidget* parent = nullptr);
    ~TCalibReportForm() override;

    // The variable reported (family 1 node, 2 link; row of the variable
    // table); rebuilds the report.
    void SetCalibVariable(int family, int row);
    // The options dialog on this report; true on "OK".
    bool ChooseCalibOptions();
    void UpdateCalibReport();

    int Family() const { return family_; }
    int Row() const { return row_; }
    QString VariableName() const;
    const TCalibReportFigures& Figures() const { return figures_; }
    QTabWidget* Pages() const { return pages_; }
    QPlainTextEdit* Memo() const { return memo_; }
    QChart* CorrelationChart() const { return correlation_; }
    QChart* MeansChart() const { return means_; }

    // The "Data (Text)" copy of the page shown, after the project title.
    QString CopyTextOfShownPage() const;

    bool CopyFixedToText() const override;
    void CopyTo(const TCopyChoice& choice) override;
    void Print(TPrintControl& printer, int destination) override;

    static constexpr int HELP_CONTEXT = 307;

private:
    void BuildCharts();
    QChartView* ShownChartView() const;

    QString projectDir_;
    int family_ = 1;
    int row_ = 6;
    int viewId_ = -1;
    TCalibReportFigures figures_;
    QTabWidget* pages_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
    QChartView* correlationView_ = nullptr;
    QChartView* meansView_ = nullptr;
    QChart* correlation_ = nullptr;
    QChart* means_ = nullptr;
};

// The "&Calibration" command: the options dialog, then a new report window
// (nullptr when nothing is registered, with its message, or on Cancel).
TCalibReportForm* NewCalibReport(const QString& projectDir, QWidget* parent);

#endif
