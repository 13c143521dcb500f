/*
 * Builds the page set-up window and keeps its margins in step with the printer. The constructor
 * fills the widgets from the given values and ends in MeasurePaper, which reads the paper and its
 * edges from the print engine. The shared state is inches_, always in inches; unit_ converts only
 * for labels and boxes. Typing passes through MarginEdited into inches_, which the picture, accept
 * and Store read. Orientation and printer changes go to the engine at once and are then measured
 * again. Store is meant to follow a successful accept, which has reread the boxes and checked
 * them.
 */
#include "PSForm.h"

#include "Xprinter.h"

#include "Udialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The side of the square the page picture fits in, and its shadow.
constexpr int PictureSide = 120;
constexpr int ShadowOffset = 4;

const char* const MarginsTooLarge = "Page margins are too large for paper size.";

// What a margin box holds as a number; 0 when it is not one.
double BoxNumber(const QString& text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? v : 0.0;
}

} // namespace

// The page scaled into a 120-pixel square, a grey shadow beside it and a
// dotted rectangle around the printable area between the margins.
class TPagePicture : public QWidget {
public:
    // form_ is kept because the layout later moves the picture into the "Paper" box, after which
    // parentWidget() is no longer the form.
    explicit TPagePicture(TPageSetupForm* form) : QWidget(form), form_(form)
    {
        setObjectName("PagePicture");
        // 125 pixels a side: 120 for the page, 4 for the shadow and 1 for the outline.
        setFixedSize(PictureSide + ShadowOffset + 1, PictureSide + ShadowOffset + 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const double w = form_->PaperWidth(), h = form_->PaperHeight();
        if (w <= 0 || h <= 0)
            return;
        // The longer side fills the square and the shorter one is centred. Paper of 8.5 by 11
        // inches gets a scale of about 10.9, so it is 92.7 pixels wide and starts 13.6 pixels from
        // the left.
        const double scale = PictureSide / std::max(w, h);
        const QRectF paper((PictureSide - w * scale) / 2, (PictureSide - h * scale) / 2, w * scale,
                           h * scale);
        QPainter p(this);
        p.fillRect(paper.translated(ShadowOffset, ShadowOffset), Qt::gray);
        p.fillRect(paper, Qt::white);
        p.setPen(Qt::black);
        p.drawRect(paper);
        const double l = form_->Margin(TPageSetupForm::mLeft), r = form_->Margin(TPageSetupForm::mRight);
        const double t = form_->Margin(TPageSetupForm::mTop), b = form_->Margin(TPageSetupForm::mBottom);
        // The same test as in accept: while the margins leave no area between them, the dotted
        // rectangle is left out.
        if (l + r < w && t + b < h) {
            QPen pen(Qt::black);
            pen.setStyle(Qt::DotLine);
            p.setPen(pen);
            p.drawRect(QRectF(paper.left() + l * scale, paper.top() + t * scale, (w - l - r) * scale,
                              (h - t - b) * scale));
        }
    }

private:
    TPageSetupForm* form_;
};

// unit_ is computed from metric_, so metric_ must stay declared before it. The printer is held by
// reference and must outlive the form; the values are only read here.
TPageSetupForm::TPageSetupForm(TPrintControl& printer, const TPageSetupDialog& values, QWidget* parent)
    : QDialog(parent), printer_(printer), metric_(values.Metric()), unit_(metric_ ? 25.4 : 1.0)
{
    setObjectName("PageSetupForm");
    setWindowTitle("Page Setup");
    pages_ = new QTabWidget(this);
    pages_->setObjectName("PageControl");

    // Page "Margins".
    auto* marginsPage = new QWidget(pages_);
    marginsPage->setObjectName("MarginsPage");
    auto* paperBox = new QGroupBox("Paper", marginsPage);
    width_ = new QLabel(paperBox);
    width_->setObjectName("WidthLabel");
    height_ = new QLabel(paperBox);
    height_->setObjectName("HeightLabel");
    picture_ = new TPagePicture(this);
    auto* paperLayout = new QVBoxLayout(paperBox);
    paperLayout->addWidget(width_);
    paperLayout->addWidget(height_);
    paperLayout->addWidget(picture_, 0, Qt::AlignCenter);

    auto* orientBox = new QGroupBox("Orientation", marginsPage);
    portrait_ = new QRadioButton("Portrait", orientBox);
    portrait_->setObjectName("PortraitBtn");
    landscape_ = new QRadioButton("Landscape", orientBox);
    landscape_->setObjectName("LandscapeBtn");
    (values.Orientation == 1 ? landscape_ : portrait_)->setChecked(true);
    auto* printerBtn = new QPushButton("Printer...", orientBox);
    printerBtn->setObjectName("PrinterBtn");
    auto* orientLayout = new QVBoxLayout(orientBox);
    orientLayout->addWidget(portrait_);
    orientLayout->addWidget(landscape_);
    orientLayout->addWidget(printerBtn);
    // clicked comes from the user and not from setChecked, so the code can set these buttons
    // without running OrientationClicked.
    connect(portrait_, &QRadioButton::clicked, this, [this] { OrientationClicked(0); });
    connect(landscape_, &QRadioButton::clicked, this, [this] { OrientationClicked(1); });
    connect(printerBtn, &QPushButton::clicked, this, &TPageSetupForm::PrinterClicked);

    marginGroup_ = new QGroupBox(metric_ ? "Margins (mm)" : "Margins (inches)", marginsPage);
    marginGroup_->setObjectName("MarginGroup");
    auto* marginLayout = new QFormLayout(marginGroup_);
    const char* captions[4] = {"Left", "Right", "Top", "Bottom"};
    const char* names[4] = {"LeftEdit", "RightEdit", "TopEdit", "BottomEdit"};
    const double asked[4] = {values.Margins.Left, values.Margins.Right, values.Margins.Top,
                             values.Margins.Bottom};
    // Digits and one decimal point.
    const QRegularExpression number("[0-9]*\\.?[0-9]*");
    for (int i = 0; i < 4; ++i) {
        auto* box = new QLineEdit(marginGroup_);
        box->setObjectName(names[i]);
        // Even an empty text matches the pattern, so editingFinished is still emitted for a
        // cleared box and MarginLeft can refill it.
        box->setValidator(new QRegularExpressionValidator(number, box));
        marginLayout->addRow(captions[i], box);
        margin_[i] = box;
        inches_[i] = asked[i];
        // textEdited is not emitted by setText, so ShowMargin does not feed its rounded text back
        // into inches_.
        connect(box, &QLineEdit::textEdited, this, [this, i] { MarginEdited(i); });
        connect(box, &QLineEdit::editingFinished, this, [this, i] { MarginLeft(i); });
    }

    auto* marginsGrid = new QGridLayout(marginsPage);
    marginsGrid->addWidget(paperBox, 0, 0, 2, 1);
    marginsGrid->addWidget(orientBox, 0, 1);
    marginsGrid->addWidget(marginGroup_, 1, 1);
    pages_->addTab(marginsPage, "Margins");

    // Page "Headers/Footers".
    hfPage_ = new QWidget(pages_);
    hfPage_->setObjectName("HeadersFootersPage");
    const auto alignBox = [this](const char* name) {
        auto* c = new QComboBox(hfPage_);
        c->setObjectName(name);
        c->addItems({"Left", "Center", "Right"});
        return c;
    };
    auto* headerBox = new QGroupBox("Header", hfPage_);
    headerText_ = new QLineEdit(values.Header.Text, headerBox);
    headerText_->setObjectName("HeaderEdit");
    headerText_->setCursorPosition(0);  // a long title shows its beginning
    headerAlign_ = alignBox("HeaderAlignBox");
    headerAlign_->setCurrentIndex(AlignmentRow(values.Header.Alignment));
    headerEnabled_ = new QCheckBox("Enabled", headerBox);
    headerEnabled_->setObjectName("HeaderCheck");
    headerEnabled_->setChecked(values.Header.Enabled);
    auto* headerLayout = new QGridLayout(headerBox);
    headerLayout->addWidget(headerText_, 0, 0, 1, 2);
    headerLayout->addWidget(headerAlign_, 1, 0);
    headerLayout->addWidget(headerEnabled_, 1, 1);

    auto* footerBox = new QGroupBox("Footer", hfPage_);
    footerText_ = new QLineEdit(values.Footer.Text, footerBox);
    footerText_->setObjectName("FooterEdit");
    footerText_->setCursorPosition(0);
    footerAlign_ = alignBox("FooterAlignBox");
    footerAlign_->setCurrentIndex(AlignmentRow(values.Footer.Alignment));
    footerEnabled_ = new QCheckBox("Enabled", footerBox);
    footerEnabled_->setObjectName("FooterCheck");
    footerEnabled_->setChecked(values.Footer.Enabled);
    auto* footerLayout = new QGridLayout(footerBox);
    footerLayout->addWidget(footerText_, 0, 0, 1, 2);
    footerLayout->addWidget(footerAlign_, 1, 0);
    footerLayout->addWidget(footerEnabled_, 1, 1);

    auto* numbersBox = new QGroupBox("Page Numbers", hfPage_);
    pageNumbers_ = new QComboBox(numbersBox);
    pageNumbers_->setObjectName("PageNumbersBox");
    pageNumbers_->addItems({"None", "Upper Left", "Upper Center", "Upper Right", "Lower Left",
                            "Lower Center", "Lower Right"});
    // The rows follow the order of TPageNumbers, so row and value are the same number. A value out
    // of range takes the nearest row: -1 shows "None", 9 shows "Lower Right".
    pageNumbers_->setCurrentIndex(std::clamp(int(values.PageNumbers), 0, 6));
    auto* numbersLayout = new QVBoxLayout(numbersBox);
    numbersLayout->addWidget(pageNumbers_);

    auto* hfLayout = new QVBoxLayout(hfPage_);
    hfLayout->addWidget(headerBox);
    hfLayout->addWidget(footerBox);
    hfLayout->addWidget(numbersBox);
    // Without the tab the widgets still exist and hold their values, so Store works unchanged. The
    // page is a child of the tab widget and must be hidden, or it would appear on top of it.
    if (values.ShowHFPage)
        pages_->addTab(hfPage_, "Headers/Footers");
    else
        hfPage_->hide();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("OKBtn");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("CancelBtn");
    connect(buttons, &QDialogButtonBox::accepted, this, &TPageSetupForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    layout->addWidget(buttons);

    // Comes last because it writes to the labels, the margin boxes and the picture, and raises the
    // margins set above.
    MeasurePaper();
}

QWidget* TPageSetupForm::PagePicture() const
{
    return picture_;
}

// Any code other than right or centre selects "Left".
int TPageSetupForm::AlignmentRow(int alignment)
{
    return alignment == jRight ? 2 : alignment == jCenter ? 1 : 0;
}

// A box with no selection (row -1) also yields jLeft.
int TPageSetupForm::RowAlignment(int row)
{
    return row == 2 ? jRight : row == 1 ? jCenter : jLeft;
}

double TPageSetupForm::PaperWidth() const
{
    return printer_.PageWidthInches();
}

double TPageSetupForm::PaperHeight() const
{
    return printer_.PageHeightInches();
}

// Converts device units into inches with the resolution of the matching axis: 75 units at 300 per
// inch are 0.25 inch. The cast to double keeps the fraction. Any index other than the first three
// means the bottom edge.
double TPageSetupForm::Edge(int which) const
{
    const TPageGeometry& g = printer_.Geometry();
    switch (which) {
    case mLeft: return double(g.OffsetX) / g.ResolutionX;
    case mRight: return double(g.UnprintableRight) / g.ResolutionX;
    case mTop: return double(g.OffsetY) / g.ResolutionY;
    default: return double(g.UnprintableBottom) / g.ResolutionY;
    }
}

// Has to run after each change of printer, paper or orientation, since sizes and edges are read
// afresh from the engine and not cached.
void TPageSetupForm::MeasurePaper()
{
    const QString unit = metric_ ? "mm" : "\"";
    width_->setText(QString::asprintf("Width: %.1f ", PaperWidth() * unit_) + unit);
    height_->setText(QString::asprintf("Height: %.1f ", PaperHeight() * unit_) + unit);
    // Margins inside the unprintable edges are raised to them.
    for (int i = 0; i < 4; ++i) {
        // This only raises: 0.1 inch against an edge of 0.25 becomes 0.25, and stays so if a later
        // printer has a smaller edge.
        inches_[i] = std::max(inches_[i], Edge(i));
        ShowMargin(i);
    }
    picture_->update();
}

void TPageSetupForm::ShowMargin(int which)
{
    margin_[which]->setText(QString::asprintf("%.2f", inches_[which] * unit_));
}

// Runs at each keystroke. In millimetres "10" becomes 10 / 25.4, about 0.39 inch. The text is left
// alone even when the held margin is raised to the edge, so a half-typed number is not
// overwritten.
void TPageSetupForm::MarginEdited(int which)
{
    inches_[which] = std::max(BoxNumber(margin_[which]->text()) / unit_, Edge(which));
    picture_->update();
}

// Once the user leaves the box, a text below the edge is replaced by the margin really held: with
// an edge of 0.25, "0.1" turns into "0.25". Other texts stay as typed.
void TPageSetupForm::MarginLeft(int which)
{
    if (BoxNumber(margin_[which]->text()) / unit_ < Edge(which))
        ShowMargin(which);
}

void TPageSetupForm::OrientationClicked(int orientation)
{
    // A click on the button already checked also arrives here and needs no new measuring.
    if (orientation == printer_.Orientation())
        return;
    // The engine changes while the window is still open; TPageSetupDialog::Execute puts the old
    // orientation back on cancel.
    printer_.SetOrientation(orientation);
    MeasurePaper();
}

void TPageSetupForm::PrinterClicked()
{
    QPageSetupDialog dialog(printer_.Printer(), this);
    if (Dialogs().Exec(&dialog, "printer-setup") != 1)
        return;
    // The dialog works on the QPrinter itself, so the engine's geometry is read again before
    // anything is measured.
    printer_.ReadPageGeometry();
    const bool landscape = printer_.Printer()->pageLayout().orientation() == QPageLayout::Landscape;
    (landscape ? landscape_ : portrait_)->setChecked(true);
    // The user may have turned the paper in that dialog. Checking the button does not emit
    // clicked, so the engine is told here.
    printer_.SetOrientation(landscape ? 1 : 0);
    MeasurePaper();
}

void TPageSetupForm::accept()
{
    // Takes the margins from the boxes once more, so the result is what the user sees to two
    // decimals: a margin given as 0.333 inch becomes 0.33, if the edge allows it.
    for (int i = 0; i < 4; ++i)
        MarginEdited(i);
    const double w = PaperWidth(), h = PaperHeight();
    // Strictly less, so some area must remain: left and right margins of 4.25 inches on paper 8.5
    // wide are refused, and the window stays open.
    const bool fits = inches_[mLeft] + inches_[mRight] < w && inches_[mTop] + inches_[mBottom] < h;
    if (!fits) {
        ShowError(MarginsTooLarge);
        return;
    }
    QDialog::accept();
}

// Writes only what the window edits; the measurement units, fonts and ShowHFPage keep their
// values.
void TPageSetupForm::Store(TPageSetupDialog& values) const
{
    values.Margins.Left = inches_[mLeft];
    values.Margins.Right = inches_[mRight];
    values.Margins.Top = inches_[mTop];
    values.Margins.Bottom = inches_[mBottom];
    values.Orientation = landscape_->isChecked() ? 1 : 0;
    values.Header.Text = headerText_->text();
    values.Header.Alignment = RowAlignment(headerAlign_->currentIndex());
    values.Header.Enabled = headerEnabled_->isChecked();
    values.Footer.Text = footerText_->text();
    values.Footer.Alignment = RowAlignment(footerAlign_->currentIndex());
    values.Footer.Enabled = footerEnabled_->isChecked();
    values.PageNumbers = static_cast<TPageNumbers>(pageNumbers_->currentIndex());
}
