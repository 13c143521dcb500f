// Fcontour: the "Contour Plot" window, TContourForm.
//
// One node variable at one period over the map's area: samples, grid and
// bands come from Ucontour; the window keeps its own map (a copy of the map
// window's extent and display settings) whose picture it paints at its
// top-left corner, the network's links drawn over the bands, and a legend
// panel (100 pixels wide) beside the picture. The plot's legend and colours
// are its own copies: editing them never touches the map's legend. After
// every run the window recomputes itself (it registers as a results view);
// it is printable and copyable.
#ifndef FCONTOUR_H
#define FCONTOUR_H

#include "Ucontour.h"
#include "Ugraphdata.h"
#include "Umap.h"
#include "Uprintable.h"

#include <QWidget>

#include <functional>

class TContourLegendPanel;

constexpr int CONTOUR_LEGEND_WIDTH = 100;

class TContourForm : public QWidget, public TCopyable, public TPrintable {
    Q_OBJECT
public:
    explicit TContourForm(QWidget* parent = nullptr);
    ~TContourForm() override;

    // Sets the window up from a request and computes it; false (after
    // "Too few nodes to contour.") when no grid was produced.
    bool SetupContour(const TGraphRequest& request);
    void RecomputeContour();
    void RedrawContour();
    // The options dialog; true on OK.
    bool ShowContourOptions();
    // The Legend Editor on the plot's legend; true when it changed.
    bool EditContourLegend();
    void ToggleLegend();

    int PlotVariable = 0;
    int PlotPeriod = 0;
    QString VariableCaption;
    bool Contoured = false;
    TContourGrid Grid;
    TContourOptions Options;
    TLegendScale ContourLegend;
    std::array<TColor, CLASS_COLORS> ContourColors{};
    bool ContourLegendFramed = false;

    TMap& PlotMap() { return map_; }
    QWidget* LegendPanel() const;
    bool LegendShown() const;
    // The legend box's title: the variable as the browser lists it.
    QString LegendTitle() const;
    // "Data (Text)".
    QString DataText() const;
    // The picture, links and legend as a vector drawing (the "Metafile").
    void PaintVector(QPainter& painter);
    // That drawing as an SVG file whose size in millimetres is the
    // window's on the screen; false (the error shown) when it cannot be
    // written.
    bool WriteVectorFile(const QString& fileName);

    void CopyTo(const TCopyChoice& choice) override;
    void Print(TPrintControl& printer, int destination) override;

    // The map window's time caption for printing (set by the main window).
    static std::function<QString()> TimeCaptionHook;
    // The height of the map window's node legend panel (set by the main
    // window); without it the legend box's own height.
    static std::function<int()> NodeLegendHeightHook;
    // Opens a help context (set by the main window).
    static std::function<void(int context, QWidget* parent)> HelpHook;

    QSize sizeHint() const override { return fittedSize_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void FitClientToExtent();
    void PaintContours(QPainter& painter);
    void PaintLinks(QPainter& painter, int width, TColor color);
    void PaintLinkPixels(int width, TColor color);

    TMap map_;
    TContourLegendPanel* legend_ = nullptr;
    int viewId_ = -1;
    QSize fittedSize_{500, 400};
};

#endif
