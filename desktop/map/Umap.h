// Umap: the network map drawn from the model, headless.
//
// TMap turns world coordinates into pixels and paints the network (links,
// nodes, labels, over an optional backdrop) into its MapBitmap, a QImage, with
// an unantialiased QPainter; the map window only shows that picture and its
// overlays. Beside TMap live the map's view state (the variables shown, the
// period, the query), the colour tables, the classification of nodes and
// links by their legend scales, the painting of legend boxes and the
// "Configuración del proyecto" preset. Results come in through TMapResults
// (Umapresults); the model is ProjectNet and the globals of Uglobals.
//
// Geometry follows the classic exclusive rectangle (left, top, right,
// bottom); ShapeRect is the one place that turns it into Qt's outlined
// rectangles. Rounding is std::nearbyint (halves to even); text is placed by
// its top-left corner. Everything runs on the user-interface thread.
#ifndef UMAP_H
#define UMAP_H

#include "Uglobals.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class TMapIndex;

// Node variable "Pressure" gets the breaks 0, 5, 15, 20 and link variable
// "Flow" 0.01, 1, 5, 10 (four intervals each); both legends take the
// default class colours; node size 4, node outlines off, background choice
// 4 (black); the project is marked changed.
void ApplyProjectColorScheme();

// The numbers of the node variable "Pressure" and the link variable "Flow".
int PressureVariable();
int FlowVariable();

// The map window's half of the preset (copying the settings into its map,
// the window colour and highlight sizes, the backdrop, the repaint); run by
// ApplyProjectColorScheme after the model half and the class refreshes.
void SetColorSchemeHook(std::function<void()> hook);

// ------------------------------------------------------------------------
// What the map shows: chosen in the data browser, read by the map.

extern int NodeViewVariable;  // row of NodeVarTable, 0 "No View"
extern int LinkViewVariable;  // row of LinkVarTable, 0 "No View"
extern int ViewPeriod;        // 0-based reporting period
// The map query: objects whose value satisfies it are highlighted.
extern bool QueryActive;
extern int QueryComparison;  // 0 below, 1 equal to, 2 above
extern float QueryThreshold;
extern TColor QueryHighlightColor;
// The map window's zoom level in percent of the full extent.
extern int ZoomPercent;

// ------------------------------------------------------------------------
// Colours.

// The system's info-tip background colour (a negative, system colour).
constexpr TColor clInfoBk = static_cast<TColor>(0x80000018u);
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;

// A TColor (0x00BBGGRR, or a negative system colour taken from the
// application palette: info-tip background = ToolTipBase) as a QColor, and
// back.
QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);

// Indexed by BackgroundIndex 1..5 (5 is the overview map's); entry 0 unused.
extern const std::array<TColor, 6> BackgroundColors;
extern const std::array<TColor, 6> ForegroundColors;
extern const std::array<TColor, 6> PlainObjectColors;

struct TColorRamp {
    const char* Name;
    std::array<TColor, CLASS_COLORS> Colors;  // class 0 first
};
extern const std::array<TColorRamp, 9> ColorRamps;

// ------------------------------------------------------------------------
// Pixel rectangles: (left, top, right, bottom), right and bottom exclusive.

struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool Intersects(const TRect& r) const {
        return Left < r.Right && r.Left < Right && Top < r.Bottom && r.Top < Bottom;
    }
    bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
    // The smallest rectangle holding both; an empty one adds nothing.
    TRect United(const TRect& r) const;
    TRect Intersected(const TRect& r) const;
    TRect Grown(int left, int top, int right, int bottom) const {
        return {Left - left, Top - top, Right + right, Bottom + bottom};
    }
    bool operator==(const TRect&) const = default;
};

// Qt's outlined rectangle (drawRect, drawEllipse, drawRoundedRect) covers
// one pixel more than its size; this is the QRect that covers exactly the
// pixels of the exclusive rectangle. FillRect is the one for fillRect.
QRect ShapeRect(const TRect& r);
QRect FillRect(const TRect& r);
TRect FromQRect(const QRect& r);

// Round: to the nearest integer, halves to even.
inline int RoundInt(long double v) { return static_cast<int>(std::nearbyint(v)); }

// The font that draws a face name of the model ("Arial" is Liberation Sans)
// at a size in points of a 96 dpi screen.
QFont MapFont(const QString& face, int points, bool bold = false, bool italic = false);

// ------------------------------------------------------------------------
// Map extent.

// Sets the derived fields of an extent after its units or the project's
// unit system changed: LengthFactor, CoordDecimals and, for degrees,
// LongitudeDegreeLength.
void UpdateMapExtentUnits(TMapExtent& extent);

// The extent with its corners in order and each axis without spread widened
// (0 gives -5 .. 5, else v - 5 % .. v + 5 %), so that it can be fitted.
TMapExtent FittableExtent(const TMapExtent& extent);

// ------------------------------------------------------------------------
// Colour classes and legends.

// The class of a value on a scale: the highest i with value >= Breaks[i],
// else 0; in query mode 1 when the value satisfies the query, else -1.
int ClassifyValue(const TLegendScale& scale, float value);
// With the scale of the shown node (link) variable; links by the absolute
// value.
int ClassifyNodeValue(float value);
int ClassifyLinkValue(float value);
// The node variable shown, taken as 0 for a result without results.
int ShownNodeVariable();
int ShownLinkVariable();
// Sets the ColorClass of every node (link) from the shown variable: results
// from one bulk read of the period (-1 without a results index), input
// properties from their text (a node's non-number counts as 0, a link's
// gives -1; blank pipe coefficients take the network-wide value); -1 for
// every object when nothing is shown or the variable does not apply.
void RefreshNodeClasses();
void RefreshLinkClasses();

// The text of a break value or a legend edit box: fixed-point with the
// decimals, at most 7 significant digits.
QString BreakText(float value, int decimals);
// Units text and decimals of a node (kind 1) or link (kind 2) variable.
QString VariableUnits(int kind, int variable);
int VariableDecimals(int kind, int variable);
QString VariableCaption(int kind, int variable);
bool IsResultVariable(int kind, int variable);

// The absolute values that the automatic breaks of a legend use: of every
// junction (kind 1) or pipe (kind 2) that has a value of the variable, the
// property for an input variable, the value at the period for a result.
std::vector<float> LegendValues(int kind, int variable, int period);
// Equal intervals over the least and greatest value: false ("Range too
// small.") when there are no values or the numbers overflow.
bool EqualIntervalBreaks(const std::vector<float>& values, std::array<float, MAX_BREAKS>& breaks);
// Equal-count breaks (n = 3): the sorted values at s, 2s, 3s, 4s with
// s = m div 5; all 0 with fewer than 8 junctions or 4 pipes (objectCount)
// or too few values.
std::array<float, MAX_BREAKS> EqualCountBreaks(std::vector<float> values, int kind, int objectCount);
int LegendObjectCount(int kind);  // junctions or pipes

// Legend box: title, BreakCount + 1 colour boxes and the break values with
// the units, in "Arial" 8 points (bold with the bold-fonts preference).
void PaintLegend(const QRect& rect, QPainter& painter, TColor backColor,
                 const std::array<TColor, CLASS_COLORS>& colors, const TLegendScale& scale,
                 const QString& title, bool framed);
// The size a legend box needs to show everything it paints.
QSize LegendSize(const TLegendScale& scale, const QString& title);
// The time legend's text centred in its box ("Arial" bold 8 points).
void PaintTimeCaption(const QRect& rect, QPainter& painter, TColor backColor, const QString& text);

// The two lines of a meter label and of the fly-over hint: a blank, the
// category name, a blank, the ID, a blank; and the value with its units of
// the shown variable at the period (empty for variable 0).
QString MapObjectCaption(int category, int index);
QString MapObjectValueText(int category, int index);

// ------------------------------------------------------------------------
// The map.

constexpr int MAX_ZOOM_DEPTH = 10;
constexpr int MAX_ZOOM_PERCENT = 1000000;
constexpr int MISSING_PIXEL = -9999999;

class TMap {
public:
    TMap();
    ~TMap();
    TMap(const TMap&) = delete;
    TMap& operator=(const TMap&) = delete;

    QImage MapBitmap;       // the map picture, the size of the viewport
    QImage BackdropBitmap;  // the rendered backdrop, the same size
    long double Scale = 1.0L;  // pixels per world unit
    long double OriginX = 0.0L, OriginY = 0.0L;  // world point of the left, bottom edges
    TRect Viewport;
    int ViewportLeft = 0, ViewportBottom = 0, ViewportWidth = 0, ViewportHeight = 0;
    std::array<long double, MAX_ZOOM_DEPTH + 1> ZoomScales{};
    int ZoomDepth = 0;
    TMapExtent Dimensions;
    TMapDisplaySettings Options;

    // Stores the viewport and resizes both pictures.
    void SetViewport(const TRect& rect);
    // The full-extent view of the extent (corners sorted, zero spans
    // widened); ZoomDepth 0.
    void FitExtent(const TMapExtent& extent);

    int WorldToPixelX(long double x) const;
    int WorldToPixelY(long double y) const;
    long double PixelToWorldX(int px) const;
    long double PixelToWorldY(int py) const;
    QPoint NodePixel(int kind, int index) const;
    QPoint NodePixel(const TNode& node) const;

    TRect ObjectBounds(int kind, int index) const;
    // The pixel point of a label's top-left corner (anchored labels keep
    // their full-extent offset from the node when zoomed).
    QPoint LabelPosition(const TMapLabel& label) const;
    // A node with its ID text, the labels anchored to it and its links; with
    // deleting each attached link is also removed from the network (its ID
    // is reported to the hook first).
    TRect NeighbourhoodBounds(int kind, int index, bool deleting);
    std::function<void(int category, const QString& id)> LinkDeletedHook;
    void MidSegment(const TLink& link, QPoint& a, QPoint& b) const;

    // Zoom percentage of the current depth: Round(ZoomScales[ZoomDepth] *
    // 100 / ZoomScales[0]); above MAX_ZOOM_PERCENT the depth's scale is
    // set to ZoomScales[0] * 10000 first.
    int UpdateZoomPercent();
    int CurrentZoomPercent() const;
    bool CanZoomIn() const;
    bool CanZoomOut() const { return ZoomDepth > 0; }
    // Zoom in to a pixel box (empty: a click, half the viewport around it);
    // zoom out centred on a pixel; pan by a pixel movement. False when the
    // depth limits refuse.
    bool ZoomIn(const TRect& box);
    bool ZoomOut(const QPoint& centre);
    void PanBy(int dx, int dy);

    TColor BackColor() const;
    TColor ForeColor() const;
    TColor PlainColor() const;

    void FillBackground();
    // Loads MapBackdrop.ImageFile; false (and no picture) when the file is
    // missing, unreadable or not a picture.
    bool LoadBackdropImage();
    bool HasBackdropImage() const { return !backdropPicture_.isNull(); }
    void ClearBackdropImage() { backdropPicture_ = QImage(); }
    // The backdrop's pixel rectangle (left, top, right, bottom), which may lie
    // far outside the viewport.
    std::array<long double, 4> BackdropPlacement(double aspect) const;
    // Fills BackdropBitmap with the background colour and draws the visible
    // part of the backdrop into it; false when the picture cannot be loaded.
    bool RenderBackdrop();

    // Everything again: the background or backdrop, then the network.
    // FullPaints counts the calls (a command should repaint the map once).
    void PaintAll();
    int FullPaints = 0;
    void PaintNetwork();
    // The same on another surface (a vector picture, a printer page): the
    // painter's coordinates are the viewport's pixels.
    void PaintNetwork(QPainter& painter);
    void PaintObject(int kind, int index);
    void PaintLinkOutlines(int width, TColor color);
    // The network again inside a rectangle only: background, backdrop part
    // and every object whose bounds meet it (found through the spatial
    // index).
    void PaintRect(const TRect& rect);
    // A frame while panning: background, the backdrop shifted by the
    // movement, the link outlines in the plain colour.
    void PaintPanFrame(int backdropDx, int backdropDy);

    // The character height of the notation font.
    int CharHeight() const;
    // Forget the spatial index (after objects were added, deleted or
    // moved); it is rebuilt when next needed.
    void InvalidateIndex();
    // A node moved: it and its links are entered again in the index.
    void NodeMoved(int kind, int index);
    // A link's vertices changed: it is entered again in the index.
    void LinkMoved(int kind, int index);
    // Nodes and links whose world bounds may meet a pixel rectangle, found
    // through the index (links first, then nodes, each in list order).
    void ObjectsNear(const TRect& rect, std::vector<std::pair<int, int>>& objects);
    // Links attached to a node, found through the index.
    void AttachedLinks(const TNode* node, std::vector<std::pair<int, int>>& links);

private:
    struct TPass;
    void BeginPass(QPainter& painter, const TRect& clip);
    void EndPass();
    void PaintNode(int kind, int index);
    void PaintLink(int kind, int index);
    void PaintLabel(int index);
    void SetObjectColor(int colorClass, bool node);
    void SetPen(TColor color, int width);
    void SyncPainter();
    void DrawText(int x, int y, const QString& text, TColor color);
    void DrawArrowhead(QPoint tip, double c, double d, int f, double e, int kind);
    // Node symbols are drawn once per shape, size and colours into a small
    // sprite and then copied; one-pixel lines are drawn straight into the
    // picture. Both give the pixels QPainter gives, at a fraction of the cost.
    struct TSprite;
    const TSprite& NodeSprite(int shape, int s, QRgb fill, QRgb pen);
    void DrawSprite(const TSprite& sprite, int x, int y);
    void DrawThinLine(QPoint a, QPoint b, QRgb color);
    void PlotLine(QPoint a, QPoint b, QRgb color);
    static bool ClipToPicture(QPoint& a, QPoint& b, int width, int height);
    TRect LabelBounds(const TMapLabel& label, const QString& text) const;
    TRect NodeBounds(const QPoint& p) const;
    TRect LinkBounds(const TLink& link) const;
    TMapIndex& Index();
    void LoadFlowDirections();

    QImage backdropPicture_;
    std::unique_ptr<TPass> pass_;
    std::unique_ptr<TMapIndex> index_;
    mutable int charHeight_ = -1;
    mutable int charHeightPoints_ = -1;
    std::vector<unsigned char> flowDirections_;
    std::vector<std::pair<unsigned long long, std::unique_ptr<TSprite>>> sprites_;
    bool haveFlowDirections_ = false;
    int flowPeriod_ = -1;
    unsigned flowGeneration_ = 0;
};

#endif
