/*
 * Records a print job as a list of pages and then previews it, prints it or keeps it for the
 * caller. Callers give positions in inches from the paper's corner; they are turned into printer
 * pixels of the printable area and stored as records on the open page. BeginJob reads the
 * geometry, margins and font metrics in that order and opens the first page, NewPage closes one
 * page and opens the next, and EndJob hands the pages to the chosen destination. Text and tables
 * share one vertical position, y_, which line and row ends move down and page starts reset. Fonts
 * are kept in one list and referred to by index, so a change of resolution has to rebuild the list
 * and the indexes together.
 */
#include "Xprinter.h"

#include "XPForm.h"

#include "Udialogs.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPen>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cmath>

namespace {

// Not owned. The engine's destructor clears it when it points to that engine, so ThePrinter() does
// not return a destroyed one.
TPrintControl* currentPrinter = nullptr;

// What an out-of-range line or column reads as.
const THeaderRecord NoHeader{};
// Header, Footer and Column return references, so the blank records have to outlive the call.
const TColumnInformationRecord NoColumn{};

const char* const PdfFilter = "PDF files (*.PDF)|*.PDF|All files|*.*";

// The fonts that print routines name are drawn with the metric-compatible
// Liberation fonts.
void SubstitutePrintFonts()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const auto add = [](const char* name, const char* with) {
        if (!QFont::substitutes(name).contains(with))
            QFont::insertSubstitution(name, with);
    };
    add("Arial", "Liberation Sans");
    add("Times New Roman", "Liberation Serif");
    add("Courier New", "Liberation Mono");
}

} // namespace

TPrintControl* ThePrinter()
{
    return currentPrinter;
}

void SetThePrinter(TPrintControl* printer)
{
    currentPrinter = printer;
}

TPrintControl::TPrintControl(QObject* parent)
    : QObject(parent)
{
    // Must come before the first font is made, which happens in UpdateFontMetrics below.
    SubstitutePrintFonts();
    // The system's default printer; without one a PDF printer of the
    // 8.5 x 11-inch, 300-pixel-per-inch defaults.
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (!info.isNull()) {
        printer_ = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    } else {
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer_->setOutputFormat(QPrinter::PdfFormat);
        printer_->setResolution(300);
        printer_->setPageSize(QPageSize(QPageSize::Letter));
        printer_->setPageOrientation(QPageLayout::Portrait);
        printer_->setFullPage(true);
        printer_->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Inch);
        // Remembers that no real printer was found: PrinterInstalled then skips the validity
        // check, and an empty name in SetPdfOutput does not switch to native output.
        pdfFallback_ = true;
    }
    for (int i = 0; i < MAX_HEADER_LINES; ++i) {
        header_[i] = THeaderRecord{};
        footer_[i] = TFooterRecord{};
    }
    // The order matters: margins are limited by the geometry's unprintable edges, and fonts are
    // sized from its resolution.
    ReadPageGeometry();
    ApplyMargins();
    UpdateFontMetrics();
}

TPrintControl::~TPrintControl()
{
    if (currentPrinter == this)
        currentPrinter = nullptr;
    // Closing the open page ends the free canvas's painter before the picture it paints on is
    // destroyed.
    if (jobOpen_)
        FinishPage();
}

// ------------------------------------------------------------------------
// Printer and geometry

bool TPrintControl::PrinterInstalled() const
{
    return printer_ && (pdfFallback_ || printer_->isValid());
}

QString TPrintControl::PrinterName() const
{
    if (printer_->outputFormat() == QPrinter::PdfFormat)
        return printer_->outputFileName().isEmpty() ? QString("PDF") : printer_->outputFileName();
    return printer_->printerName();
}

void TPrintControl::SetPdfOutput(const QString& fileName)
{
    if (fileName.isEmpty()) {
        if (!pdfFallback_) {
            printer_->setOutputFormat(QPrinter::NativeFormat);
            printer_->setOutputFileName(QString());
        }
        return;
    }
    printer_->setOutputFormat(QPrinter::PdfFormat);
    printer_->setOutputFileName(fileName);
    // Another output format can have another resolution and printable area.
    ReadPageGeometry();
}

void TPrintControl::SetOrientation(int orientation)
{
    orientation_ = orientation == 1 ? 1 : 0;
    printer_->setPageOrientation(orientation_ == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
    ReadPageGeometry();
    ApplyMargins();
}

void TPrintControl::ReadPageGeometry()
{
    TPageGeometry g;
    const int res = printer_->resolution();
    const QRect paper = printer_->paperRect(QPrinter::DevicePixel).toRect();
    const QRect page = printer_->pageRect(QPrinter::DevicePixel).toRect();
    // A printer that reports an empty page or no resolution leaves the record's default values in
    // place.
    if (res > 0 && paper.width() > 0 && paper.height() > 0 && page.width() > 0 && page.height() > 0) {
        g.ResolutionX = g.ResolutionY = res;
        g.PageWidth = paper.width();
        g.PageHeight = paper.height();
        g.PrintableWidth = page.width();
        g.PrintableHeight = page.height();
        g.OffsetX = page.left() - paper.left();
        g.OffsetY = page.top() - paper.top();
        // What is left of the paper after the offset and the printable width. Paper 2550 wide with
        // a printable width of 2400 starting at 75 leaves 2550 - 2400 - 75 = 75; a negative rest
        // counts as 0.
        g.UnprintableRight = std::max(0, g.PageWidth - g.PrintableWidth - g.OffsetX);
        g.UnprintableBottom = std::max(0, g.PageHeight - g.PrintableHeight - g.OffsetY);
    } else if (orientation_ == 1) {
        // The defaults, turned.
        std::swap(g.PageWidth, g.PageHeight);
        std::swap(g.PrintableWidth, g.PrintableHeight);
    }
    // Has to be compared before geo_ is overwritten in the next line.
    const bool newResolution = g.ResolutionX != geo_.ResolutionX || g.ResolutionY != geo_.ResolutionY;
    geo_ = g;
    // Keeps lines about equally thick on paper: 300 pixels per inch gives 1, 600 gives 2 and 1200
    // gives 4. Lower resolutions would divide to 0 and are held at 1.
    penScale_ = std::max(1, geo_.ResolutionY / 300);
    // Fonts are sized in pixels of the resolution.
    if (newResolution && !fonts_.empty()) {
        // fontId_, tableFontId_ and the positions in pageFont_ are all indexes into fonts_, so
        // none of them may survive the clearing. The current font is added again first, then the
        // table font; pageFont_ grows again when text is drawn.
        fonts_.clear();
        pageFont_.clear();
        UpdateFontMetrics();
        tableFontId_ = FontId(tableFontName_, tableFontSize_, tableFontStyle_);
    }
}

// ------------------------------------------------------------------------
// Margins, header, footer, page numbers

void TPrintControl::SetMargins(double right, double left, double bottom, double top)
{
    // The margins asked for are kept apart from those in effect, so that after a change of paper
    // or orientation ApplyMargins starts again from the request and not from values already
    // limited.
    askRight_ = right;
    askLeft_ = left;
    askBottom_ = bottom;
    askTop_ = top;
    ApplyMargins();
}

void TPrintControl::ApplyMargins()
{
    const double uLeft = double(geo_.OffsetX) / geo_.ResolutionX;
    const double uRight = double(geo_.UnprintableRight) / geo_.ResolutionX;
    const double uTop = double(geo_.OffsetY) / geo_.ResolutionY;
    const double uBottom = double(geo_.UnprintableBottom) / geo_.ResolutionY;
    double l = askLeft_, r = askRight_, t = askTop_, b = askBottom_;
    // A pair that leaves no room between its margins is dropped as a whole. On paper 8.5 inches
    // wide, 5 on the left and 4 on the right make 9, so both fall back to the unprintable edges.
    // The check uses the values asked for, before they are limited below.
    if (l + r >= geo_.WidthInches()) {
        l = uLeft;
        r = uRight;
    }
    if (t + b >= geo_.HeightInches()) {
        t = uTop;
        b = uBottom;
    }
    // A margin of 0 or less, or one inside the unprintable edge, is that edge.
    left_ = std::max(l, uLeft);
    right_ = std::max(r, uRight);
    top_ = std::max(t, uTop);
    bottom_ = std::max(b, uBottom);
}

double TPrintControl::BottomLimit() const
{
    return geo_.HeightInches() - bottom_;
}

void TPrintControl::SetHeaderInformation(int line, const QString& text, float y, int alignment,
                                         const QString& fontName, int fontSize, int fontStyle)
{
    if (line < 1 || line > MAX_HEADER_LINES)
        return;
    // Lines count from 1 and the array from 0. A call replaces the whole record, so an empty text
    // switches the line off; DrawFurniture skips it.
    header_[line - 1] = THeaderRecord{text, y, static_cast<unsigned char>(std::clamp(alignment, 0, 2)),
                                      fontName, static_cast<short>(fontSize),
                                      static_cast<unsigned char>(fontStyle)};
}

void TPrintControl::SetFooterInformation(int line, const QString& text, float y, int alignment,
                                         const QString& fontName, int fontSize, int fontStyle)
{
    if (line < 1 || line > MAX_HEADER_LINES)
        return;
    footer_[line - 1] = TFooterRecord{text, y, static_cast<unsigned char>(std::clamp(alignment, 0, 2)),
                                      fontName, static_cast<short>(fontSize),
                                      static_cast<unsigned char>(fontStyle)};
}

const THeaderRecord& TPrintControl::Header(int line) const
{
    return line >= 1 && line <= MAX_HEADER_LINES ? header_[line - 1] : NoHeader;
}

const TFooterRecord& TPrintControl::Footer(int line) const
{
    return line >= 1 && line <= MAX_HEADER_LINES ? footer_[line - 1] : NoHeader;
}

void TPrintControl::SetPageNumberInformation(float y, const QString& prefix, int alignment,
                                             const QString& fontName, int fontSize, int fontStyle)
{
    pageNumber_ = TPageNumberRecord{y, prefix, static_cast<unsigned char>(std::clamp(alignment, 0, 2)),
                                    fontName, static_cast<short>(fontSize),
                                    static_cast<unsigned char>(fontStyle)};
}

// ------------------------------------------------------------------------
// Job and page

void TPrintControl::SetDestination(int destination)
{
    destination_ = std::clamp(destination, 0, 2);
}

void TPrintControl::BeginJob()
{
    // An unfinished job is closed properly, which ends its free canvas, and its pages are then
    // thrown away. Header, footer and page number settings are not reset here and carry over to
    // the new job.
    if (jobOpen_)
        FinishPage();
    pages_.clear();
    jobOpen_ = false;
    ReadPageGeometry();
    ApplyMargins();
    UpdateFontMetrics();
    xOffset_ = 0;
    y_ = 0;
    pageNumber_n_ = 0;
    rowTops_.clear();
    texts_.clear();
    jobOpen_ = true;
    StartPage();
}

void TPrintControl::EndJob()
{
    if (!jobOpen_)
        return;
    // The header, footer and page number are drawn on the page while it is still open, so this
    // comes before the job is marked closed.
    FinishPage();
    jobOpen_ = false;
    switch (destination_) {
    case dPreview:
        ShowPreview();
        break;
    case dPrinter: {
        // The pages leave the engine before printing. PrintPages lets events run, and a handler
        // that starts a new job then cannot clear the list being printed.
        std::vector<TPrintPage> pages = TakePages();
        PrintPages(pages);
        break;
    }
    default:
        break;  // dPages: kept for the caller
    }
}

void TPrintControl::NewPage()
{
    if (!jobOpen_)
        return;
    FinishPage();
    StartPage();
}

void TPrintControl::StartPage()
{
    page_ = std::make_unique<TPrintPage>(QSize(geo_.PrintableWidth, geo_.PrintableHeight));
    // Maps the engine's font indexes to positions in this page's own font table; -1 means the page
    // has not used the font yet.
    pageFont_.assign(fonts_.size(), -1);
    ++pageNumber_n_;
    y_ = top_;
}

void TPrintControl::FinishPage()
{
    // Without an open page there is nothing to do, so a second call is harmless.
    if (!page_)
        return;
    DrawFurniture();
    // The free canvas is added after everything else, header and footer included. Its painter has
    // to end before the picture is complete and can be stored.
    if (overlayPainter_) {
        overlayPainter_->end();
        overlayPainter_.reset();
        overlay_->setBoundingRect(QRect(0, 0, geo_.PrintableWidth, geo_.PrintableHeight));
        page_->AddOverlay(*overlay_);
        overlay_.reset();
    }
    page_->Squeeze();
    // Moving leaves a hollow page behind; the reset marks that no page is open.
    pages_.push_back(std::move(*page_));
    page_.reset();
}

void TPrintControl::DrawFurniture()
{
    // For a frame, shade 0 means outline only. DrawShadedBox would take the same 0 as a fill,
    // hence the separate branch.
    const auto drawFrame = [this](const TPrintFrame& f) {
        if (!f.Enabled)
            return;
        if (f.Shade == 0)
            DrawBox(f.PenWidth, f.Top, f.Left, f.Bottom, f.Right);
        else
            DrawShadedBox(f.PenWidth, f.Shade, f.Top, f.Left, f.Bottom, f.Right);
    };
    // Uses the given height and the margins directly, so neither y_ nor xOffset_ shifts or is
    // shifted by a header. On 8.5-inch paper with half-inch margins, a text 2 inches wide starts
    // at 6.0 when right-aligned and at 3.25 when centred.
    const auto drawLine = [this](const QString& text, double y, int alignment, int font) {
        const double w = TextWidthInches(text, font);
        double x = left_;
        if (alignment == jRight)
            x = geo_.WidthInches() - right_ - w;
        else if (alignment == jCenter)
            x = left_ + (geo_.WidthInches() - left_ - right_ - w) / 2.0;
        DrawTextAt(text, font, y, x);
    };
    if (headerEnabled_) {
        drawFrame(headerFrame_);
        for (const THeaderRecord& h : header_)
            if (!h.Text.isEmpty())
                drawLine(h.Text, h.YPos, h.Alignment, FontId(h.FontName, h.FontSize, h.FontStyle));
    }
    if (footerEnabled_) {
        drawFrame(footerFrame_);
        for (const TFooterRecord& f : footer_)
            if (!f.Text.isEmpty())
                drawLine(f.Text, f.YPos, f.Alignment, FontId(f.FontName, f.FontSize, f.FontStyle));
    }
    if (pageNumbersEnabled_) {
        const TPageNumberRecord& p = pageNumber_;
        drawLine(p.Prefix + QString::number(pageNumber_n_), p.YPos, p.Alignment,
                 FontId(p.FontName, p.FontSize, p.FontStyle));
    }
}

const TPrintPage& TPrintControl::Page(int index) const
{
    static const TPrintPage empty;
    return index >= 0 && index < PageCount() ? pages_[index] : empty;
}

QPicture TPrintControl::PagePicture(int index) const
{
    return Page(index).ToPicture();
}

QImage TPrintControl::PageImage(int index) const
{
    // The image covers the whole paper, so the page is shifted by the unprintable offset. An index
    // out of range gives a blank white sheet.
    QImage image(geo_.PageWidth, geo_.PageHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.translate(geo_.OffsetX, geo_.OffsetY);
    DrawPage(p, index);
    return image;
}

void TPrintControl::DrawPage(QPainter& painter, int index) const
{
    if (index >= 0 && index < PageCount())
        pages_[index].Play(painter);
}

std::vector<TPrintPage> TPrintControl::TakePages()
{
    std::vector<TPrintPage> pages;
    // The swap leaves the engine's own list empty, so the pages are handed over once.
    pages.swap(pages_);
    return pages;
}

QPainter* TPrintControl::Canvas() const
{
    if (!CanDraw())
        return nullptr;
    // Created on first use within a page, and FinishPage ends it, so the pointer is good only
    // until the page closes; after NewPage a caller has to ask again. It takes the font current at
    // that moment, and a later SetFont does not reach it. Its coordinates are pixels of the
    // printable area, not inches.
    if (!overlayPainter_) {
        overlay_ = std::make_unique<QPicture>();
        overlayPainter_ = std::make_unique<QPainter>(overlay_.get());
        overlayPainter_->setBackgroundMode(Qt::TransparentMode);
        overlayPainter_->setPen(Qt::black);
        overlayPainter_->setFont(fonts_[fontId_].Font);
    }
    return overlayPainter_.get();
}

void TPrintControl::ShowPreview()
{
    ShowPreviewWindow(*this, TakePages());
}

void TPrintControl::AbortPrinting()
{
    // Just raises a flag, which PrintPages looks at before each page; a page already being played
    // is completed.
    aborted_ = true;
}

bool TPrintControl::PrintPages(const std::vector<TPrintPage>& pages)
{
    // Cleared first, so a cancel of an earlier run does not stop this one. The result is false for
    // an empty list, a missing printer, a declined file name, a cancel or a printer error.
    aborted_ = false;
    if (pages.empty() || !PrinterInstalled())
        return false;
    // The PDF printer that stands in for a missing one writes to a file the
    // user names.
    const bool chooseFile = printer_->outputFormat() == QPrinter::PdfFormat
        && printer_->outputFileName().isEmpty();
    // A name chosen here is cleared again on the ways out after this block, so the next print asks
    // anew. A name set through SetPdfOutput is not empty, and so is neither asked for nor cleared.
    if (chooseFile) {
        TFileRequest request;
        request.Title = "Print to File";
        request.Filter = PdfFilter;
        request.InitialName = title_ + ".pdf";
        request.DefaultExt = "pdf";
        const TFileAnswer answer = Dialogs().SaveFile(request);
        if (answer.FileName.isEmpty())
            return false;
        printer_->setOutputFileName(answer.FileName);
    }
    printer_->setDocName(title_);
    QPainter painter;
    bool ok = painter.begin(printer_.get());
    if (!ok) {
        ShowError("Could not print to " + PrinterName() + ".");
        if (chooseFile)
            printer_->setOutputFileName(QString());
        return false;
    }
    std::unique_ptr<TProgressForm> progress;
    if (showProgress_) {
        progress = std::make_unique<TProgressForm>();
        connect(progress.get(), &TProgressForm::Cancelled, this, &TPrintControl::AbortPrinting);
        progress->show();
    }
    const int count = static_cast<int>(pages.size());
    for (int i = 0; i < count; ++i) {
        if (progress)
            progress->SetPage(i + 1, count);
        emit PrintingPage(i + 1, count);
        // Printing runs in this thread, so without this the progress window would not repaint and
        // a click on Cancel would not arrive before the flag is tested.
        QCoreApplication::processEvents();
        if (aborted_)
            break;
        // Starting the painter already opened the first sheet, so new ones are needed only from
        // the second page on.
        if (i > 0 && !printer_->newPage()) {
            ok = false;
            break;
        }
        pages[i].Play(painter);
    }
    // The abort has to come before the painter ends, since ending it completes the job.
    if (aborted_)
        printer_->abort();
    painter.end();
    // The progress window stays on top of others, so it goes before a message is shown.
    progress.reset();
    if (chooseFile)
        printer_->setOutputFileName(QString());
    if (aborted_) {
        ShowInfo("Printing aborted");
        return false;
    }
    if (!ok || printer_->printerState() == QPrinter::Error) {
        ShowError("Could not print to " + PrinterName() + ".");
        return false;
    }
    return true;
}

// ------------------------------------------------------------------------
// Fonts

int TPrintControl::FontId(const QString& name, int size, int style) const
{
    // Entries are only appended, so an index stays valid until the list is cleared for a new
    // resolution. A reference into the list is weaker: adding a font can move the entries.
    for (std::size_t i = 0; i < fonts_.size(); ++i) {
        const TFontEntry& e = fonts_[i];
        if (e.Size == size && e.Style == style && e.Name == name)
            return int(i);
    }
    QFont font(name);
    // A point is 1/72 inch, so size 10 at 300 pixels per inch is 41.67, rounded to 42 pixels. At
    // least 1 is kept because Qt does not accept a pixel size of 0.
    font.setPixelSize(std::max(1, int(std::lround(double(size) * geo_.ResolutionY / 72.0))));
    font.setBold(style & fsBold);
    font.setItalic(style & fsItalic);
    font.setUnderline(style & fsUnderline);
    font.setStrikeOut(style & fsStrikeOut);
    // Hinting would fit glyphs to one pixel grid, while a recorded page is also drawn scaled in
    // the preview.
    font.setHintingPreference(QFont::PreferNoHinting);
    fonts_.push_back({name, size, style, font, QFontMetricsF(font)});
    return int(fonts_.size() - 1);
}

QFont TPrintControl::PageFont(const QString& name, int size, int style) const
{
    return fonts_[FontId(name, size, style)].Font;
}

void TPrintControl::SetFont(const QString& name, int size, int style)
{
    fontName_ = name;
    fontSize_ = size;
    fontStyle_ = style;
    UpdateFontMetrics();
}

void TPrintControl::SaveFont()
{
    // There is one place to save to, so a second SaveFont overwrites the first and the calls do
    // not nest.
    savedFontName_ = fontName_;
    savedFontSize_ = fontSize_;
    savedFontStyle_ = fontStyle_;
}

void TPrintControl::RestoreFont()
{
    SetFont(savedFontName_, savedFontSize_, savedFontStyle_);
}

void TPrintControl::UpdateFontMetrics()
{
    fontId_ = FontId(fontName_, fontSize_, fontStyle_);
    const QFontMetricsF& fm = fonts_[fontId_].Metrics;
    // Metrics are in printer pixels and the layout is in inches. A height of 48 and a leading of 2
    // at 300 pixels per inch give a line of 0.167 inch and a row gap of a third of that, about
    // 0.056.
    lineHeight_ = (fm.height() + fm.leading()) / geo_.ResolutionY;
    cellInset_ = fm.averageCharWidth() / 2.0 / geo_.ResolutionX;
    rowGap_ = lineHeight_ / 3.0;
}

double TPrintControl::TextWidthInches(const QString& text, int font) const
{
    return fonts_[font].Metrics.horizontalAdvance(text) / geo_.ResolutionX;
}

// ------------------------------------------------------------------------
// Text and drawing

int TPrintControl::Px(double inchesX) const
{
    // Takes inches from the paper's edge and returns pixels from the printable edge. With 300
    // pixels per inch and an offset of 75, 1 inch gives 225 and 0 gives -75.
    return int(std::lround(inchesX * geo_.ResolutionX)) - geo_.OffsetX;
}

int TPrintControl::Py(double inchesY) const
{
    return int(std::lround(inchesY * geo_.ResolutionY)) - geo_.OffsetY;
}

QRectF TPrintControl::InchRect(double top, double left, double bottom, double right) const
{
    return QRectF(QPointF(Px(left), Py(top)), QPointF(Px(right), Py(bottom)));
}

void TPrintControl::DrawTextAt(const QString& text, int font, double y, double x)
{
    if (!CanDraw() || text.isEmpty())
        return;
    // Text that would start left of or above the printable area is pulled to its edge; lines and
    // boxes are not limited this way.
    const int px = std::max(0, Px(x));
    const int py = std::max(0, Py(y));
    // Fonts may have been added since the page began. The resize has to come before the reference
    // below is taken, as it can move the elements.
    if (font >= int(pageFont_.size()))
        pageFont_.resize(fonts_.size(), -1);
    int& onPage = pageFont_[font];
    if (onPage < 0)
        onPage = page_->AddFont(fonts_[font].Font);
    // Callers give the top of the text, while a page stores the baseline, hence the added ascent.
    page_->AddText(QPointF(px, py + fonts_[font].Metrics.ascent()), onPage, text);
    if (recordTexts_)
        texts_.push_back({pageNumber_n_, double(px + geo_.OffsetX) / geo_.ResolutionX,
                          double(py + geo_.OffsetY) / geo_.ResolutionY, text});
}

void TPrintControl::PrintAt(const QString& text, double y, double x)
{
    // The offset reaches PrintLeft and PrintLine through this method, but not PrintRight,
    // PrintCenter or table cells, which call DrawTextAt themselves.
    DrawTextAt(text, fontId_, y, x + xOffset_);
}

void TPrintControl::PrintLeft(const QString& text)
{
    PrintAt(text, y_, left_);
}

void TPrintControl::PrintLine(const QString& text)
{
    PrintLeft(text);
    NextLine();
}

void TPrintControl::PrintRight(const QString& text)
{
    DrawTextAt(text, fontId_, y_, geo_.WidthInches() - right_ - TextWidthInches(text, fontId_));
}

void TPrintControl::PrintCenter(const QString& text)
{
    const double w = TextWidthInches(text, fontId_);
    DrawTextAt(text, fontId_, y_, left_ + (geo_.WidthInches() - left_ - right_ - w) / 2.0);
}

void TPrintControl::NextLine()
{
    if (!CanDraw())
        return;
    // Moving down can close the page. Code that prints several lines must therefore not assume
    // that it is still on the same page, nor keep an old y_.
    y_ += lineHeight_;
    if (autoBreak_ && WouldOverflow())
        NewPage();
}

void TPrintControl::AdvanceLines(int n)
{
    // Goes line by line so that a page break can fall in between; the remaining lines then
    // continue from the top of the new page.
    for (int i = 0; i < n; ++i)
        NextLine();
}

int TPrintControl::LinesLeft() const
{
    if (lineHeight_ <= 0)
        return 0;
    // Rounded to the nearest whole line, and negative once y_ has passed the limit by more than
    // half a line.
    return int(std::lround((BottomLimit() - y_) / lineHeight_));
}

bool TPrintControl::WouldOverflow() const
{
    // A line may reach up to 0.05 inch into the bottom margin. With a limit of 10.5 and a line
    // height of 0.17, a line at 10.36 still fits, while one at 10.40 ends at 10.52 and does not.
    return y_ + lineHeight_ - 0.05 > BottomLimit();
}

void TPrintControl::DrawLine(int penWidth, double y1, double x1, double y2, double x2)
{
    if (!CanDraw())
        return;
    // Widths below 1 count as 1, then grow with the resolution: pen 2 at 600 pixels per inch
    // becomes 4 pixels.
    page_->AddLine(QPointF(Px(x1), Py(y1)), QPointF(Px(x2), Py(y2)), std::max(1, penWidth) * penScale_);
}

void TPrintControl::DrawBox(int penWidth, double top, double left, double bottom, double right)
{
    if (!CanDraw())
        return;
    page_->AddRect(InchRect(top, left, bottom, right), std::max(1, penWidth) * penScale_, -1);
}

void TPrintControl::DrawShadedBox(int penWidth, int shade, double top, double left, double bottom,
                                  double right)
{
    if (!CanDraw())
        return;
    const int s = std::clamp(shade, 0, 255);
    // White on white paper is the outline alone.
    page_->AddRect(InchRect(top, left, bottom, right), std::max(1, penWidth) * penScale_, s < 255 ? s : -1);
}

void TPrintControl::StretchPicture(const QPicture& picture, double top, double left, double bottom,
                                   double right)
{
    if (!CanDraw())
        return;
    const QRect source = picture.boundingRect();
    // A picture without an extent has no size to stretch from.
    if (source.width() <= 0 || source.height() <= 0)
        return;
    page_->AddPicture(picture, InchRect(top, left, bottom, right));
}

void TPrintControl::StretchImage(const QImage& image, double top, double left, double bottom,
                                 double right)
{
    if (!CanDraw() || image.isNull())
        return;
    page_->AddImage(image, InchRect(top, left, bottom, right));
}

// ------------------------------------------------------------------------
// Tables

void TPrintControl::BeginTable(int columns)
{
    // Shares the width between the margins equally: 7.5 inches for five columns gives 1.5 each,
    // starting at the left margin. A count out of range keeps the earlier columns, while the
    // settings below are reset all the same.
    if (columns >= 1 && columns <= MAX_TABLE_COLUMNS) {
        columnCount_ = columns;
        const double width = (geo_.WidthInches() - left_ - right_) / columns;
        for (int i = 0; i < columns; ++i) {
            TColumnInformationRecord& c = columns_[i];
            c.Left = float(left_ + i * width);
            c.Width = float(width);
            c.Alignment = jCenter;
            c.Headings = {};
        }
    }
    borders_ = 0;
    // The table starts with the current font and row gap as its own copies, so a later SetFont
    // does not change the font of the cells.
    tableFontName_ = fontName_;
    tableFontSize_ = fontSize_;
    tableFontStyle_ = fontStyle_;
    tableFontId_ = fontId_;
    headingFrame_ = false;
    headingShade_ = 255;
    tableRowGap_ = rowGap_;
    rowTops_.clear();
}

void TPrintControl::SetColumn(int column, double width, double left)
{
    if (column < 1 || column > MAX_TABLE_COLUMNS)
        return;
    columns_[column - 1].Width = float(width);
    columns_[column - 1].Left = float(left);
}

void TPrintControl::SetColumnAlignment(int column, int alignment)
{
    if (column < 1 || column > MAX_TABLE_COLUMNS)
        return;
    columns_[column - 1].Alignment = static_cast<unsigned char>(std::clamp(alignment, 0, 2));
}

void TPrintControl::SetColumnHeading(int column, int line, const QString& text)
{
    if (column < 1 || column > MAX_TABLE_COLUMNS || line < 1 || line > MAX_HEADING_LINES)
        return;
    columns_[column - 1].Headings[line - 1] = text;
}

const TColumnInformationRecord& TPrintControl::Column(int column) const
{
    return column >= 1 && column <= MAX_TABLE_COLUMNS ? columns_[column - 1] : NoColumn;
}

void TPrintControl::SetTableFont(const QString& name, int size, int style)
{
    tableFontName_ = name;
    tableFontSize_ = size;
    tableFontStyle_ = style;
    tableFontId_ = FontId(name, size, style);
}

void TPrintControl::StartTableRows()
{
    if (!CanDraw())
        return;
    // Has to be set before the headings, whose boxes start at it. EndTableRow comes back here
    // after a page break, which repeats the headings on the new page.
    tableTop_ = y_;
    rowTops_.clear();
    PrintHeadings();
    rowsTop_ = y_;
}

void TPrintControl::PrintHeadings()
{
    int h = 0;
    for (int c = 0; c < columnCount_; ++c)
        for (int line = MAX_HEADING_LINES; line > h; --line)
            if (!columns_[c].Headings[line - 1].isEmpty()) {
                h = line;
                break;
            }
    // Without headings y_ stays put and no rule is drawn, so the rows start at the table's top.
    if (h == 0)
        return;
    // The font is kept in locals and not through SaveFont, which would overwrite a font the caller
    // has saved. Switching to the table font also makes the line height and cell inset fit the
    // headings.
    const QString name = fontName_;
    const int size = fontSize_, style = fontStyle_;
    SetFont(tableFontName_, tableFontSize_, tableFontStyle_);
    const auto hasHeading = [this](int c) {
        for (const QString& s : columns_[c].Headings)
            if (!s.isEmpty())
                return true;
        return false;
    };
    // The boxes are recorded before the texts, so a shaded fill does not cover them.
    if (headingFrame_)
        for (int c = 0; c < columnCount_; ++c)
            if (hasHeading(c))
                DrawShadedBox(2, headingShade_, tableTop_, columns_[c].Left,
                              tableTop_ + h * lineHeight_ + tableRowGap_,
                              columns_[c].Left + columns_[c].Width);
    const int font = FontId(tableFontName_, tableFontSize_, tableFontStyle_);
    for (int line = 1; line <= h; ++line) {
        for (int c = 0; c < columnCount_; ++c) {
            const QString& text = columns_[c].Headings[line - 1];
            if (text.isEmpty())
                continue;
            const TColumnInformationRecord& col = columns_[c];
            const double w = TextWidthInches(text, font);
            double x = col.Left + cellInset_;
            if (col.Alignment == jRight)
                x = col.Left + col.Width - cellInset_ - w;
            else if (col.Alignment == jCenter)
                x = col.Left + (col.Width - w) / 2.0;
            DrawTextAt(text, font, y_, x);
        }
        y_ += lineHeight_;
    }
    y_ += tableRowGap_;
    for (int c = 0; c < columnCount_; ++c)
        if ((borders_ & tbRowLines) || hasHeading(c))
            DrawLine(2, y_, columns_[c].Left, y_, columns_[c].Left + columns_[c].Width);
    SetFont(name, size, style);
}

void TPrintControl::PrintCellLeft(int column, const QString& text)
{
    if (column < 1 || column > columnCount_)
        return;
    const TColumnInformationRecord& c = columns_[column - 1];
    // Cells leave y_ alone: those of a row can be printed in any order, and EndTableRow moves on.
    // The text is neither wrapped nor cut at the column's width.
    DrawTextAt(text, tableFontId_, y_ + tableRowGap_,
               c.Left + cellInset_);
}

void TPrintControl::PrintCellRight(int column, const QString& text)
{
    if (column < 1 || column > columnCount_)
        return;
    const TColumnInformationRecord& c = columns_[column - 1];
    // With a column at 2.0 that is 1.5 wide, an inset of 0.05 and a text of 0.6, the text starts
    // at 2.0 + 1.5 - 0.05 - 0.6 = 2.85.
    DrawTextAt(text, tableFontId_, y_ + tableRowGap_,
               c.Left + c.Width - cellInset_ - TextWidthInches(text, tableFontId_));
}

void TPrintControl::PrintCellCenter(int column, const QString& text)
{
    if (column < 1 || column > columnCount_)
        return;
    const TColumnInformationRecord& c = columns_[column - 1];
    DrawTextAt(text, tableFontId_, y_ + tableRowGap_,
               c.Left + (c.Width - TextWidthInches(text, tableFontId_)) / 2.0);
}

void TPrintControl::EndTableRow(bool last)
{
    if (!CanDraw())
        return;
    // The row's top is noted before y_ moves, since EndTablePart draws the row lines from this
    // list.
    rowTops_.push_back(y_);
    const double rowHeight = lineHeight_ + 2 * tableRowGap_;
    y_ += rowHeight;
    // Looks ahead to whether another row of the same height would fit. With rows of 0.28 and a
    // limit of 10.5, a y_ of 10.30 breaks the page because 10.58 is too low. The last flag
    // prevents a further page that would hold headings but no rows.
    if (!last && y_ + rowHeight > BottomLimit()) {
        // The borders belong to the page being left, so they are drawn before NewPage, and the new
        // part's top is taken after it.
        EndTablePart();
        NewPage();
        StartTableRows();
    }
}

void TPrintControl::EndTablePart()
{
    if (!CanDraw() || columnCount_ < 1)
        return;
    // The table's edges come from the first and the last column, so columns set by SetColumn are
    // expected to run from left to right.
    const TColumnInformationRecord& first = columns_[0];
    const TColumnInformationRecord& last = columns_[columnCount_ - 1];
    const double right = last.Left + last.Width;
    // Borders wait until the part ends because only then is its height known. Each row line lies
    // at a row's top; the edge below the last row comes from the frame.
    if (borders_ & tbRowLines)
        for (double top : rowTops_)
            DrawLine(1, top, first.Left, top, right);
    // Starts at the second column, as only the lines between columns are drawn here; the outer
    // edges belong to the frame.
    if (borders_ & tbColumnLines)
        for (int c = 1; c < columnCount_; ++c)
            DrawLine(1, tableTop_, columns_[c].Left, y_, columns_[c].Left);
    if (borders_ & tbFrame)
        DrawBox(2, tableTop_, first.Left, y_, right);
    rowTops_.clear();
}
