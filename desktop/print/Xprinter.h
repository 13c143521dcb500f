// Xprinter: the print engine, TPrintControl.
//
// One engine exists, owned by the main window (ThePrinter()). A window's
// print routine sets the destination, begins a job, writes text, tables,
// lines, boxes and pictures at positions in inches from the page's top-left
// corner, and ends the job. Every page is recorded as a display list
// (TPrintPage) in printer pixels, fonts sized in pixels from points x
// resolution / 72, so that the preview, a PDF file and paper show the same
// thing. When a page is finished
// the engine adds its header, footer and page number. At the end of the job
// the pages go to the printer (with the "Printing" progress window, which can
// cancel), to the preview window, or stay in the engine for the caller
// (dPages: scripted export and tests).
//
// Without a job, or before its first page, every drawing call does nothing.
// Columns of a table are numbered 1 .. n, heading lines, header lines and
// footer lines 1 .. 5.
#ifndef XPRINTER_H
#define XPRINTER_H

#include "Uprintpage.h"

#include <QFont>
#include <QFontMetricsF>
#include <QObject>
#include <QPicture>
#include <QRectF>
#include <QString>

#include <array>
#include <memory>
#include <vector>

class QImage;
class QPainter;
class QPrinter;

// Where a job's pages go when it ends.
enum TPrintDestination : int {
    dPrinter = 0,  // played to the printer
    dPreview = 1,  // shown in the preview window
    dPages = 2     // kept in the engine until the next job (Page(), PageImage())
};

// Alignment codes of headers, footers, page numbers and table columns.
enum TJustify : unsigned char { jLeft = 0, jRight = 1, jCenter = 2 };

// Font style bits.
enum TFontStyleBit : unsigned char { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// Table border bits.
enum TTableBorderBit : int {
    tbFrame = 1,        // a frame around the table
    tbColumnLines = 2,  // vertical lines between the columns
    tbRowLines = 4      // a horizontal line at every row
};

constexpr int MAX_HEADER_LINES = 5;
constexpr int MAX_HEADING_LINES = 5;
constexpr int MAX_TABLE_COLUMNS = 20;

// A header or footer line; an empty text is not printed.
struct THeaderRecord {
    QString Text;
    float YPos = 0.0f;          // inches from the page's top
    unsigned char Alignment = jLeft;
    QString FontName = "Arial";
    short FontSize = 10;
    unsigned char FontStyle = 0;
};
using TFooterRecord = THeaderRecord;

// The optional frame drawn before the header or footer lines.
struct TPrintFrame {
    bool Enabled = false;
    int Shade = 0;              // 0: a plain box, else filled in grey (shade, shade, shade)
    int PenWidth = 1;           // 1/300 inch
    float Top = 0, Left = 0, Bottom = 0, Right = 0;  // inches
};

struct TPageNumberRecord {
    float YPos = 0.0f;
    QString Prefix;
    unsigned char Alignment = jRight;
    QString FontName = "Arial";
    short FontSize = 10;
    unsigned char FontStyle = 0;
};

struct TColumnInformationRecord {
    float Left = 0.0f;          // inches
    float Width = 0.0f;
    std::array<QString, MAX_HEADING_LINES> Headings;
    unsigned char Alignment = jCenter;
};

// The page geometry of the current printer, in printer pixels.
struct TPageGeometry {
    int ResolutionX = 300, ResolutionY = 300;   // pixels per inch
    int PageWidth = 2550, PageHeight = 3300;    // physical page
    int PrintableWidth = 2550, PrintableHeight = 3300;
    int OffsetX = 0, OffsetY = 0;               // printable area from the page's left and top
    int UnprintableRight = 0, UnprintableBottom = 0;
    double WidthInches() const { return double(PageWidth) / ResolutionX; }
    double HeightInches() const { return double(PageHeight) / ResolutionY; }
};

// A text as it was put on a page (kept when asked for: checks of print
// routines read what they printed).
struct TPrintedText {
    int Page;       // 1-based
    double X, Y;    // its top-left corner, inches from the page's corner
    QString Text;
};

class TPrintControl : public QObject {
    Q_OBJECT
public:
    explicit TPrintControl(QObject* parent = nullptr);
    // A job still open has its page finished first.
    ~TPrintControl() override;

    // --- Printer and page geometry ---------------------------------------

    // The printer the pages go to: the system's default printer, or a PDF
    // printer (Letter, portrait, 300 dpi, no unprintable edges) when none
    // is installed. Never null.
    QPrinter* Printer() const { return printer_.get(); }
    // Whether a printer (or the PDF fallback) can take pages.
    bool PrinterInstalled() const;
    // The printer's name for messages ("PDF" for the fallback).
    QString PrinterName() const;
    // Sends the pages of later jobs to a PDF file instead of the printer
    // (an empty name returns to the printer).
    void SetPdfOutput(const QString& fileName);
    // 0 portrait, 1 landscape; the geometry is read again.
    void SetOrientation(int orientation);
    int Orientation() const { return orientation_; }
    // Re-reads the page geometry from the printer.
    void ReadPageGeometry();
    const TPageGeometry& Geometry() const { return geo_; }
    // Line widths are multiplied by it: resolution down / 300, at least 1.
    int PenScale() const { return penScale_; }
    double PageWidthInches() const { return geo_.WidthInches(); }
    double PageHeightInches() const { return geo_.HeightInches(); }

    // --- Margins, header, footer, page numbers ---------------------------

    // Margins in inches, in this order. Left + right reaching the page width
    // makes both the unprintable edges, so does top + bottom reaching the
    // page height; a margin of 0 or less takes its unprintable edge.
    void SetMargins(double right, double left, double bottom, double top);
    double LeftMargin() const { return left_; }
    double RightMargin() const { return right_; }
    double TopMargin() const { return top_; }
    double BottomMargin() const { return bottom_; }
    // The page height less the bottom margin, inches.
    double BottomLimit() const;

    // Lines 1 .. 5; a line out of range is ignored.
    void SetHeaderInformation(int line, const QString& text, float y, int alignment,
                              const QString& fontName, int fontSize, int fontStyle);
    void SetFooterInformation(int line, const QString& text, float y, int alignment,
                              const QString& fontName, int fontSize, int fontStyle);
    void SetHeaderEnabled(bool enabled) { headerEnabled_ = enabled; }
    void SetFooterEnabled(bool enabled) { footerEnabled_ = enabled; }
    bool HeaderEnabled() const { return headerEnabled_; }
    bool FooterEnabled() const { return footerEnabled_; }
    void SetHeaderFrame(const TPrintFrame& frame) { headerFrame_ = frame; }
    void SetFooterFrame(const TPrintFrame& frame) { footerFrame_ = frame; }
    const THeaderRecord& Header(int line) const;
    const TFooterRecord& Footer(int line) const;
    void SetPageNumberInformation(float y, const QString& prefix, int alignment,
                                  const QString& fontName, int fontSize, int fontStyle);
    void SetPageNumbersEnabled(bool enabled) { pageNumbersEnabled_ = enabled; }
    bool PageNumbersEnabled() const { return pageNumbersEnabled_; }
    const TPageNumberRecord& PageNumbers() const { return pageNumber_; }

    // --- Job and page ---------------------------------------------------

    void SetDestination(int destination);
    int Destination() const { return destination_; }
    void SetJobTitle(const QString& title) { title_ = title; }
    const QString& JobTitle() const { return title_; }
    void SetShowProgress(bool show) { showProgress_ = show; }
    void SetAutoPageBreak(bool on) { autoBreak_ = on; }
    bool AutoPageBreak() const { return autoBreak_; }

    // Closes an open job, empties the page list, re-reads the geometry,
    // re-applies the margins, X offset and Y to 0, and opens a page.
    void BeginJob();
    // Finishes the page, then prints, previews or keeps the pages.
    void EndJob();
    bool JobOpen() const { return jobOpen_; }
    // Finishes the current page (header, footer, page number) and starts
    // the next one, Y at the top margin.
    void NewPage();
    int PageCount() const { return static_cast<int>(pages_.size()); }
    // The current page's number, 1-based (0 before the first page).
    int PageNumber() const { return pageNumber_n_; }
    // Whether the last print to the printer was cancelled.
    bool Aborted() const { return aborted_; }

    // Recorded pages, 0-based; valid until the next BeginJob (dPages) or
    // until EndJob (other destinations).
    const TPrintPage& Page(int index) const;
    // A recorded page as a picture (made on each call).
    QPicture PagePicture(int index) const;
    // A page drawn on white at the printer's resolution, physical size.
    QImage PageImage(int index) const;
    // Plays a recorded page at the painter's origin, in printer pixels.
    void DrawPage(QPainter& painter, int index) const;

    // Plays the pages to the printer with the progress window; false when
    // nothing was printed (no pages, a printer error, or cancelled). A
    // cancel shows "Printing aborted".
    bool PrintPages(const std::vector<TPrintPage>& pages);
    // Keeps every text drawn from the next job on, with its page and place.
    void SetRecordTexts(bool on) { recordTexts_ = on; }
    const std::vector<TPrintedText>& PrintedTexts() const { return texts_; }

    // Hands the recorded pages over (the engine keeps none).
    std::vector<TPrintPage> TakePages();

    double LineHeightInches() const { return lineHeight_; }
    double CurrentY() const { return y_; }
    void SetCurrentY(double y) { y_ = y; }
    double XOffset() const { return xOffset_; }
    void SetXOffset(double x) { xOffset_ = x; }
    // Half the average character width, and a third of the line height.
    double CellInset() const { return cellInset_; }
    // The width of a text in the table's font, inches.
    double CellTextWidthInches(const QString& text) const { return TextWidthInches(text, tableFontId_); }
    double RowGap() const { return rowGap_; }

    // Size in points; style a set of TFontStyleBit.
    void SetFont(const QString& name, int size, int style = 0);
    void SaveFont();
    void RestoreFont();
    const QString& FontName() const { return fontName_; }
    int FontSize() const { return fontSize_; }
    int FontStyle() const { return fontStyle_; }
    // The font as it draws on the page (pixel size for the printer).
    QFont PageFont(const QString& name, int size, int style) const;

    // --- Text and drawing -----------------------------------------------

    void PrintAt(const QString& text, double y, double x);
    void PrintLeft(const QString& text);
    void PrintLine(const QString& text);
    void PrintRight(const QString& text);
    void PrintCenter(const QString& text);
    void NextLine();
    void AdvanceLines(int n);
    int LinesLeft() const;
    bool WouldOverflow() const;
    // Pen widths in 1/300 inch.
    void DrawLine(int penWidth, double y1, double x1, double y2, double x2);
    void DrawBox(int penWidth, double top, double left, double bottom, double right);
    void DrawShadedBox(int penWidth, int shade, double top, double left, double bottom, double right);
    // The picture stretched into the rectangle (its bounding rectangle
    // maps onto it).
    void StretchPicture(const QPicture& picture, double top, double left, double bottom, double right);
    void StretchImage(const QImage& image, double top, double left, double bottom, double right);
    // A painter on the current page, in printer pixels of the printable area
    // (nullptr without a page): for drawing the calls above do not offer.
    // What it draws lies above what was recorded before the first call on
    // the page, below what is recorded after it.
    QPainter* Canvas() const;
    // A rectangle in inches from the page's top-left corner, in canvas pixels.
    QRectF InchRect(double top, double left, double bottom, double right) const;

    // --- Tables ---------------------------------------------------------

    void BeginTable(int columns);
    int ColumnCount() const { return columnCount_; }
    void SetColumn(int column, double width, double left);
    void SetColumnAlignment(int column, int alignment);
    void SetColumnHeading(int column, int line, const QString& text);
    const TColumnInformationRecord& Column(int column) const;
    void SetTableBorders(int flags) { borders_ = flags; }
    int TableBorders() const { return borders_; }
    // The heading frame: shaded boxes behind the headings (255: outline only).
    void SetHeadingFrame(bool on, int shade = 255) { headingFrame_ = on; headingShade_ = shade; }
    bool HeadingFrame() const { return headingFrame_; }
    int HeadingShade() const { return headingShade_; }
    void SetTableFont(const QString& name, int size, int style = 0);
    void StartTableRows();
    void PrintCellLeft(int column, const QString& text);
    void PrintCellRight(int column, const QString& text);
    void PrintCellCenter(int column, const QString& text);
    void EndTableRow(bool last);
    void EndTablePart();

signals:
    // Before each page goes to the printer (1-based); the progress window
    // shows it, tests cancel from here.
    void PrintingPage(int page, int count);

public slots:
    // The progress window's "Cancel".
    void AbortPrinting();

private:
    bool CanDraw() const { return jobOpen_ && page_ != nullptr; }
    void FinishPage();
    void StartPage();
    void UpdateFontMetrics();
    void ApplyMargins();
    void DrawFurniture();
    // The engine's fonts, each made once: an id for name, size and style.
    int FontId(const QString& name, int size, int style) const;
    void DrawTextAt(const QString& text, int font, double y, double x);
    double TextWidthInches(const QString& text, int font) const;
    int Px(double inchesX) const;
    int Py(double inchesY) const;
    void PrintHeadings();
    void ShowPreview();

    std::unique_ptr<QPrinter> printer_;
    bool pdfFallback_ = false;
    int orientation_ = 0;
    TPageGeometry geo_;
    int penScale_ = 1;

    // Margins as asked for (inches) and as applied.
    double askRight_ = 1, askLeft_ = 1, askBottom_ = 1, askTop_ = 1;
    double left_ = 1, right_ = 1, top_ = 1, bottom_ = 1;

    std::array<THeaderRecord, MAX_HEADER_LINES> header_;
    std::array<TFooterRecord, MAX_HEADER_LINES> footer_;
    bool headerEnabled_ = false, footerEnabled_ = false;
    TPrintFrame headerFrame_, footerFrame_;
    TPageNumberRecord pageNumber_;
    bool pageNumbersEnabled_ = false;

    int destination_ = dPreview;
    std::vector<TPrintPage> pages_;
    std::unique_ptr<TPrintPage> page_;
    // The page's font of each engine font (-1: not yet on the page).
    std::vector<int> pageFont_;
    mutable std::unique_ptr<QPicture> overlay_;
    mutable std::unique_ptr<QPainter> overlayPainter_;
    struct TFontEntry {
        QString Name;
        int Size, Style;
        QFont Font;
        QFontMetricsF Metrics;
    };
    mutable std::vector<TFontEntry> fonts_;
    int fontId_ = -1, tableFontId_ = -1;
    int pageNumber_n_ = 0;
    double y_ = 0, xOffset_ = 0;
    QString fontName_ = "Courier New", savedFontName_ = "Courier New";
    int fontSize_ = 10, savedFontSize_ = 10;
    int fontStyle_ = 0, savedFontStyle_ = 0;
    double lineHeight_ = 0, cellInset_ = 0, rowGap_ = 0;
    bool autoBreak_ = true;
    QString title_ = "Untitled";
    bool showProgress_ = true;
    bool aborted_ = false;
    bool jobOpen_ = false;

    int columnCount_ = 0;
    std::array<TColumnInformationRecord, MAX_TABLE_COLUMNS> columns_;
    QString tableFontName_ = "Courier New";
    int tableFontSize_ = 10, tableFontStyle_ = 0;
    bool headingFrame_ = false;
    int headingShade_ = 255;
    int borders_ = 0;
    double tableTop_ = 0, rowsTop_ = 0;
    double tableRowGap_ = 0;
    std::vector<double> rowTops_;
    bool recordTexts_ = false;
    std::vector<TPrintedText> texts_;
};

// The main window's engine (nullptr before it is made).
TPrintControl* ThePrinter();
void SetThePrinter(TPrintControl* printer);

#endif
