// Fgraph: a graph window, TGraphForm, one chart of a TGraphRequest.
//
// The window keeps the request it was made with and the data last built for
// it (Ugraphdata), and shows them on a Qt chart: line series for time
// series, frequency and system flow, an area series with the node IDs as
// point labels for a profile, a point series "Observed" beside a single
// time series, a pie for the reaction rates. Its look comes from the graph
// preferences (GraphOptions) and is edited in "Graph Options" (right button,
// or the main window's "Options"). After every run RefreshGraph builds the
// data again and replaces the points; titles stay. The window registers
// itself as a results view for that, and is printable and copyable.
#ifndef FGRAPH_H
#define FGRAPH_H

#include "Ugraphdata.h"
#include "Uprintable.h"

#include <QWidget>

#include <vector>

class QAbstractSeries;
class QChart;
class QChartView;
class QGraphicsSimpleTextItem;
class QLineSeries;
class QPieSeries;
class QScatterSeries;

class TGraphForm : public QWidget, public TCopyable, public TPrintable {
    Q_OBJECT
public:
    explicit TGraphForm(const TGraphRequest& request, QWidget* parent = nullptr);
    ~TGraphForm() override;

    // Builds the titles and series; false when the data cannot be read
    // (the caller closes the window then).
    bool CreateGraph();
    // The series again from the current results, titles kept.
    bool RefreshGraph();
    // "Graph Options" on the chart, with "Default".
    bool ShowOptions();

    const TGraphRequest& Request() const { return request_; }
    const TGraphTitles& Titles() const { return titles_; }
    const TGraphData& Data() const { return data_; }
    QChart* Chart() const { return chart_; }
    QChartView* ChartView() const { return view_; }
    // The point labels of a profile.
    const std::vector<QGraphicsSimpleTextItem*>& PointLabels() const { return labels_; }
    QGraphicsSimpleTextItem* Footer() const { return footer_; }
    // The line series (time series, profile's upper line, frequency, flow).
    const std::vector<QLineSeries*>& LineSeries() const { return lines_; }
    QScatterSeries* ObservedSeries() const { return observed_; }
    QPieSeries* PieSeries() const { return pie_; }
    // "Data (Text)".
    QString DataText() const;
    // The cursor's read-out over a series: its title, then the X and Y
    // with their axis titles (a time as "h:mm Hrs").
    QString CursorText(const QString& series, QPointF point) const;
    // The chart as a picture of its size in pixels.
    void PaintChart(QPainter& painter, QSize size);

    void CopyTo(const TCopyChoice& choice) override;
    void Print(TPrintControl& printer, int destination) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildChart();
    void FillSeries();
    void PlaceLabels();
    void PlaceFooter();

    TGraphRequest request_;
    TGraphTitles titles_;
    TGraphData data_;
    QChart* chart_ = nullptr;
    QChartView* view_ = nullptr;
    std::vector<QLineSeries*> lines_;
    QScatterSeries* observed_ = nullptr;
    QPieSeries* pie_ = nullptr;
    std::vector<QGraphicsSimpleTextItem*> labels_;
    QGraphicsSimpleTextItem* footer_ = nullptr;
    int viewId_ = -1;
};

#endif
