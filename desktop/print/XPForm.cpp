/*
 * Shows a recorded print job on screen and reports printing progress. The preview keeps its own
 * copy of the page geometry next to the pages; size_ and origin_ say where the sheet lies in the
 * view, and the fits and zooms change just these two and then ask for a repaint. Painting maps
 * page pixels through them to view pixels and plays the current page there. Printing goes back
 * through the engine, while PDF export plays the same pages on a printer object of its own. The
 * progress window does no printing; it shows a page number and signals a cancel.
 */
#include "XPForm.h"

#include "Xprinter.h"

#include "Udialogs.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// A QPointer turns null by itself when the form is deleted, so Current() cannot return a dead
// window. A newer preview replaces an older one here, and closing the newer one does not bring the
// older one back.
QPointer<TPreviewForm> lastPreview;

// The border around a fitted page, in screen pixels.
constexpr int FitBorder = 15;
// The smallest page a zoom-out leaves.
constexpr int MinPageWidth = 16;

} // namespace

// The area the page is drawn in: paints the visible part of the page and
// hands clicks to the form.
class TPreviewPage : public QWidget {
public:
    explicit TPreviewPage(TPreviewForm* form) : QWidget(form), form_(form)
    {
        setObjectName("PreviewPage");
        // Qt does not erase the background of an opaque widget, so paintEvent has to cover the
        // whole exposed rectangle itself, which it does before the page is drawn.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMinimumSize(100, 100);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        p.fillRect(event->rect(), palette().color(QPalette::Dark));
        form_->PaintPage(p, event->rect());
    }
    void wheelEvent(QWheelEvent* event) override
    {
        // Just the sign of the delta counts: one event is one zoom step, however far the wheel
        // turned. A purely horizontal turn has y 0 and zooms nothing, but is still accepted, so it
        // does not go on to the parent.
        if (event->angleDelta().y() != 0)
            form_->WheelZoom(event->position().toPoint(), event->angleDelta().y() > 0);
        event->accept();
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            form_->ZoomAt(event->position().toPoint(), true);
        else if (event->button() == Qt::RightButton)
            form_->ZoomAt(event->position().toPoint(), false);
    }

private:
    TPreviewForm* form_;
};

TPreviewForm::TPreviewForm(TPrintControl& printer, std::vector<TPrintPage> pages, QWidget* parent)
    : QWidget(parent, Qt::Window), printer_(&printer), pages_(std::move(pages))
{
    setObjectName("PreviewForm");
    setWindowTitle("Preview");
    // Because closing deletes the form, it has to be created with new and must not be deleted
    // again by whoever opened it.
    setAttribute(Qt::WA_DeleteOnClose);
    // The geometry is copied so that the pages keep the scale they were recorded with, even if the
    // engine's paper or orientation changes while the window is open.
    const TPageGeometry& g = printer.Geometry();
    pageW_ = g.PageWidth;
    pageH_ = g.PageHeight;
    offX_ = g.OffsetX;
    offY_ = g.OffsetY;
    printW_ = g.PrintableWidth;
    printH_ = g.PrintableHeight;
    resX_ = g.ResolutionX;
    resY_ = g.ResolutionY;

    auto* buttons = new QHBoxLayout;
    const auto button = [&](const char* caption, const char* name, void (TPreviewForm::*slot)()) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        // Buttons that take no focus leave the keyboard with the form, where keyPressEvent handles
        // Page Up and Page Down.
        b->setFocusPolicy(Qt::NoFocus);
        if (slot)
            connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
        return b;
    };
    printBtn_ = button("&Print ...", "PrintBtn", &TPreviewForm::PrintAll);
    prevBtn_ = button("Pre&v Page", "PrevPageBtn", &TPreviewForm::PrevPage);
    nextBtn_ = button("&Next Page", "NextPageBtn", &TPreviewForm::NextPage);
    widthBtn_ = button("Page &Width", "PageWidthBtn", &TPreviewForm::FitWidth);
    fullBtn_ = button("&Full Page", "FullPageBtn", &TPreviewForm::FitPage);
    gridBtn_ = button("Show &Grid", "ShowGridBtn", &TPreviewForm::ToggleGrid);
    closeBtn_ = new QPushButton("&Close", this);
    closeBtn_->setObjectName("CloseBtn");
    closeBtn_->setFocusPolicy(Qt::NoFocus);
    connect(closeBtn_, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(closeBtn_);
    // ExportPdf returns bool and so does not fit the void slot pointer the helper takes; a null
    // slot skips the helper's connect, and the lambda below drops the result.
    exportBtn_ = button("Export P&DF...", "ExportPdfBtn", nullptr);
    connect(exportBtn_, &QPushButton::clicked, this, [this] { ExportPdf(); });
    buttons->addStretch(1);

    view_ = new TPreviewPage(this);
    status_ = new QLabel(this);
    status_->setObjectName("StatusPanel");
    status_->setFrameShape(QFrame::Panel);
    status_->setFrameShadow(QFrame::Sunken);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(buttons);
    layout->addWidget(view_, 1);
    layout->addWidget(status_);
    setFocusPolicy(Qt::StrongFocus);

    lastPreview = this;
    // An empty job has page 0, which makes the status read "Page 0 of 0" and disables Print, Prev
    // and Next. page_ must be set before UpdateButtons reads it.
    page_ = pages_.empty() ? 0 : 1;
    UpdateButtons();
}

TPreviewForm::~TPreviewForm() = default;

TPreviewForm* TPreviewForm::Current()
{
    return lastPreview.data();
}

QWidget* TPreviewForm::View() const
{
    return view_;
}

QSize TPreviewForm::PageSize() const
{
    return size_;
}

QPoint TPreviewForm::PageOrigin() const
{
    return origin_;
}

void TPreviewForm::UpdateButtons()
{
    const int count = PageCount();
    prevBtn_->setEnabled(page_ > 1);
    nextBtn_->setEnabled(page_ < count);
    printBtn_->setEnabled(count > 0);
    status_->setText(QString::asprintf("Page %d of %d", page_, count));
}

void TPreviewForm::ShowPage(int page)
{
    // PrevPage and NextPage rely on this range check and simply ask for one page less or more.
    // Size and origin are not touched, so a zoomed position carries over to the next page.
    if (page < 1 || page > PageCount() || page == page_)
        return;
    page_ = page;
    UpdateButtons();
    view_->update();
}

void TPreviewForm::PrevPage()
{
    ShowPage(page_ - 1);
}

void TPreviewForm::NextPage()
{
    ShowPage(page_ + 1);
}

void TPreviewForm::PrintAll()
{
    // The pages are lent and not given away, so the same preview can print more than once. Once
    // the engine is gone the call does nothing.
    if (printer_)
        printer_->PrintPages(pages_);
}

bool TPreviewForm::WritePdf(const QString& fileName) const
{
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(fileName);
    // Pages are played unscaled, so the PDF must have the pixel density they were recorded with.
    // At 300 pixels per inch, a sheet of 2550 x 3300 pixels becomes 8.5 x 11 inches.
    pdf.setResolution(resX_);
    pdf.setFullPage(true);
    pdf.setPageSize(QPageSize(QSizeF(double(pageW_) / resX_, double(pageH_) / resY_), QPageSize::Inch));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Inch);
    QPainter painter;
    if (!painter.begin(&pdf))
        return false;
    for (int i = 0; i < PageCount(); ++i) {
        if (i > 0 && !pdf.newPage())
            return false;
        // With full page and zero margins the painter starts at the paper's corner, while a page
        // starts at its printable area; the translation bridges that. Save and restore keep the
        // offsets from adding up from page to page.
        painter.save();
        painter.translate(offX_, offY_);
        pages_[i].Play(painter);
        painter.restore();
    }
    return painter.end() && pdf.printerState() != QPrinter::Error;
}

bool TPreviewForm::ExportPdf()
{
    TFileRequest request;
    request.Title = "Export PDF";
    request.Filter = "PDF files (*.PDF)|*.PDF|All files|*.*";
    request.InitialName = "*.pdf";
    request.DefaultExt = "pdf";
    const TFileAnswer answer = Dialogs().SaveFile(request);
    if (answer.FileName.isEmpty())
        return false;
    QString name = answer.FileName;
    // A name without an extension gets one, so "report" becomes "report.pdf"; a name that has one,
    // such as "report.txt", is used as it is.
    if (QFileInfo(name).suffix().isEmpty())
        name += ".pdf";
    if (!WritePdf(name)) {
        ShowError("Could not write file " + QFileInfo(name).fileName());
        return false;
    }
    return true;
}

void TPreviewForm::FitPage()
{
    // The height leads and the width follows from the paper's proportions. A view of 1000 x 630
    // gives a height of 600, a width of 600 * 2550 / 3300 = 464 and an origin of (268, 15). Taking
    // at least 1 keeps a tiny view from producing an empty page.
    const int h = std::max(1, view_->height() - 2 * FitBorder);
    const int w = std::max(1, int(std::lround(double(h) * pageW_ / pageH_)));
    size_ = QSize(w, h);
    origin_ = QPoint((view_->width() - w) / 2, FitBorder);
    fit_ = FitWholePage;
    view_->update();
}

void TPreviewForm::FitWidth()
{
    // Here the width leads: a view 880 wide gives a page of 850 x 1100. The page may be taller
    // than the view, and its lower part is then out of sight.
    const int w = std::max(1, view_->width() - 2 * FitBorder);
    const int h = std::max(1, int(std::lround(double(w) * pageH_ / pageW_)));
    size_ = QSize(w, h);
    origin_ = QPoint(FitBorder, FitBorder);
    fit_ = FitPageWidth;
    view_->update();
}

void TPreviewForm::ToggleGrid()
{
    grid_ = !grid_;
    gridBtn_->setText(grid_ ? "Hide &Grid" : "Show &Grid");
    view_->update();
}

QSize TPreviewForm::ZoomedSize(bool zoomIn) const
{
    // Halving after truncation makes the change even, the same on both sides. A width of 464 gives
    // 162 / 2 = 81, so zooming in leads to 626. Zooming out from there gives 408 and not 464,
    // because the step is taken from the current size.
    const int dw = int(0.35 * size_.width()) / 2;
    const int dh = int(0.35 * size_.height()) / 2;
    const QSize next = zoomIn ? QSize(size_.width() + 2 * dw, size_.height() + 2 * dh)
                              : QSize(size_.width() - 2 * dw, size_.height() - 2 * dh);
    // The limit holds for both sides. A step that would go below it returns the current size,
    // which makes the scaling that follows neutral.
    if (next.width() < MinPageWidth || next.height() < MinPageWidth)
        return size_;
    return next;
}

void TPreviewForm::ScaleAbout(QPoint fixed, QSize next)
{
    // Divides by the current size, so callers first check that it is not empty, and size_ may be
    // replaced only after the origin is worked out. With the fixed point at 400, the origin at 268
    // and a width going from 464 to 626, the distance 132 becomes 178 and the origin moves to 222.
    const double kx = double(next.width()) / size_.width();
    const double ky = double(next.height()) / size_.height();
    origin_ = QPoint(fixed.x() - int(std::lround((fixed.x() - origin_.x()) * kx)),
                     fixed.y() - int(std::lround((fixed.y() - origin_.y()) * ky)));
    size_ = next;
    // From here on a resize keeps the size and origin instead of fitting the page again, until a
    // fit button is pressed.
    fit_ = FitNone;
    view_->update();
}

void TPreviewForm::ZoomAt(QPoint point, bool zoomIn)
{
    if (size_.isEmpty())
        return;
    const QPoint centre(view_->width() / 2, view_->height() / 2);
    // The clicked point goes to the centre, and the page grows or shrinks
    // about it.
    origin_ += centre - point;
    ScaleAbout(centre, ZoomedSize(zoomIn));
}

void TPreviewForm::WheelZoom(QPoint point, bool zoomIn)
{
    if (!size_.isEmpty())
        ScaleAbout(point, ZoomedSize(zoomIn));
}

void TPreviewForm::PaintPage(QPainter& p, const QRect& exposed)
{
    if (size_.isEmpty())
        return;
    const QRect sheet(origin_, size_);
    p.fillRect(sheet.translated(4, 4).intersected(exposed), Qt::gray);
    p.fillRect(sheet.intersected(exposed), Qt::white);
    p.setPen(Qt::black);
    // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so it is
    // shrunk to stay on the sheet.
    p.drawRect(sheet.adjusted(0, 0, -1, -1));
    const double sx = double(size_.width()) / pageW_;
    const double sy = double(size_.height()) / pageH_;
    const QRect visible = sheet.intersected(exposed);
    if (visible.isEmpty())
        return;
    p.save();
    p.setClipRect(visible);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The steps nest: a page pixel gets the printable offset, then the scale, then the sheet's
    // origin. With an offset of 75, a scale of 0.2 and an origin of 100, page x 300 lands at 100 +
    // 375 * 0.2 = 175. The inverse of the same transform turns the visible part into the clip for
    // Play.
    p.translate(origin_);
    p.scale(sx, sy);
    p.translate(offX_, offY_);
    if (page_ >= 1 && page_ <= PageCount()) {
        // Only what falls in the visible part, in page pixels.
        const QRectF shown = p.transform().inverted().mapRect(QRectF(visible));
        pages_[page_ - 1].Play(p, &shown);
    }
    p.restore();
    if (grid_) {
        p.save();
        p.setClipRect(visible);
        QPen pen(QColor(192, 192, 192));
        pen.setStyle(Qt::DotLine);
        p.setPen(pen);
        const QRectF printable(origin_.x() + offX_ * sx, origin_.y() + offY_ * sy, printW_ * sx,
                               printH_ * sy);
        p.drawRect(printable);
        // Grid lines lie one inch apart, counted from the paper's edge and not from the printable
        // area. A width of 2550 at 300 gives eight lines; a line that would fall on the far edge
        // is left out.
        for (int i = 1; i * resX_ < pageW_; ++i) {
            const double x = origin_.x() + i * resX_ * sx;
            p.drawLine(QPointF(x, sheet.top()), QPointF(x, sheet.bottom()));
        }
        for (int i = 1; i * resY_ < pageH_; ++i) {
            const double y = origin_.y() + i * resY_ * sy;
            p.drawLine(QPointF(sheet.left(), y), QPointF(sheet.right(), y));
        }
        p.restore();
    }
}

void TPreviewForm::keyPressEvent(QKeyEvent* event)
{
    // The buttons' enabled state doubles as the range check. On the last page Page Down goes to
    // the base class like any other key.
    if (event->key() == Qt::Key_PageDown && nextBtn_->isEnabled())
        NextPage();
    else if (event->key() == Qt::Key_PageUp && prevBtn_->isEnabled())
        PrevPage();
    else
        QWidget::keyPressEvent(event);
}

void TPreviewForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The view's own size follows once the layout has run.
    if (layout())
        layout()->activate();
    if (fit_ == FitWholePage)
        FitPage();
    else if (fit_ == FitPageWidth)
        FitWidth();
}

void TPreviewForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (layout())
        layout()->activate();
    // The fit needs the view's real size, which is known only after the layout above has run.
    if (fit_ == FitWholePage)
        FitPage();
    else if (fit_ == FitPageWidth)
        FitWidth();
}

TPreviewForm* ShowPreviewWindow(TPrintControl& printer, std::vector<TPrintPage> pages)
{
    // The window that owns the engine (the main window) owns the preview
    // too; a dialog that asked for the print may close before it.
    QWidget* parent = qobject_cast<QWidget*>(printer.parent());
    if (!parent)
        parent = QApplication::activeWindow();
    auto* form = new TPreviewForm(printer, std::move(pages), parent);
    form->showMaximized();
    form->activateWindow();
    form->setFocus();
    return form;
}

// ------------------------------------------------------------------------

TProgressForm::TProgressForm(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setObjectName("ProgressForm");
    setWindowTitle("Printing");
    label_ = new QLabel(this);
    label_->setObjectName("ProgressLabel");
    label_->setAlignment(Qt::AlignCenter);
    label_->setMinimumWidth(220);
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setObjectName("CancelBtn");
    // Hiding gives an instant answer to the click, while the job itself stops only when the engine
    // next looks at its abort flag. The engine owns the form and destroys it later.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        hide();
        emit Cancelled();
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cancel_);
    row->addStretch(1);
    layout->addLayout(row);
}

void TProgressForm::SetPage(int page, int count)
{
    label_->setText(QString::asprintf("Printing page %d of %d", page, count));
}
