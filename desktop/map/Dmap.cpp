/*
 * Builds the map options dialog, reads it back into a settings record and applies that record to
 * the map canvas. The constructor creates one stacked page per list entry, and the list row drives
 * which page shows. Most controls are not kept as members: Settings() finds them again by object
 * name, so a name must match in both places. ShowMapOptions runs the form and, on OK, updates the
 * global settings, the map and the view in that order. Help requests go through a replaceable
 * handler shared by the dialog's button and the F1 key.
 */
#include "Dmap.h"

#include "Udialogs.h"
#include "Umap.h"
#include "Umapcanvas.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Empty until SetMapDialogHelp installs a handler; until then help requests do nothing.
std::function<void(int, QWidget*)> helpHandler;

// The page list: its items share the list's height evenly, their text
// centred vertically.
class TPageList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QListWidget::resizeEvent(event);
        // At least 1, so that a resize before any item exists does not divide by zero. With 7
        // items in a 213 pixel viewport each gets 30 pixels and the last 3 stay free.
        const int n = std::max(count(), 1);
        const int h = std::max(viewport()->height() / n, 1);
        for (int i = 0; i < count(); ++i) item(i)->setSizeHint(QSize(viewport()->width(), h));
    }
};

// The red preview of a size spin: a circle 3v + 2 pixels across (its
// outline black with "Display Border") or a line v pixels thick, centred on
// the widget's vertical middle, which is the spin box's.
class TSizePreview : public QWidget {
public:
    // A null border selects the line preview for links; otherwise the circle for nodes is drawn.
    // Both controls are only read here and must live as long as the preview does.
    TSizePreview(QSpinBox* spin, QCheckBox* border, QWidget* parent)
        : QWidget(parent), spin_(spin), border_(border)
    {
        setFixedSize(48, 40);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        const int v = spin_->value();
        const int cy = height() / 2;
        if (border_ == nullptr) {
            // For v = 4 the bar covers 18 to 21 around the middle at 20; for v = 3 it covers 19 to
            // 21.
            p.fillRect(QRect(0, cy - v / 2, width(), v), Qt::red);
            return;
        }
        // The largest size, 9, gives a circle 29 across, from 10 to 39 horizontally and 6 to 35
        // vertically, which fits the 48 by 40 widget.
        const int d = 3 * v + 2;
        const int left = width() / 2 - d / 2, top = cy - d / 2;
        p.setPen(border_->isChecked() ? Qt::black : Qt::red);
        p.setBrush(Qt::red);
        p.drawEllipse(ShapeRect(TRect{left, top, left + d, top + d}));
    }

private:
    QSpinBox* spin_;
    QCheckBox* border_;
};

// A background swatch: clicking it chooses its radio button.
class TSwatch : public QLabel {
public:
    TSwatch(TColor color, QRadioButton* button, QWidget* parent) : QLabel(parent), button_(button)
    {
        setFixedSize(48, 24);
        // A label does not paint its own background by default, so the palette colour would not
        // show without this.
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, ToQColor(color));
        setPalette(pal);
        setFrameStyle(QFrame::Box | QFrame::Plain);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Checking the button is enough: its exclusive group clears the one checked before.
        if (event->button() == Qt::LeftButton) button_->setChecked(true);
    }

private:
    QRadioButton* button_;
};

// Appends an empty page and points layout at its new column. The order of calls fixes the page's
// index in the stack, so it has to follow MapOptionsPageNames.
QWidget* NewPage(QStackedWidget* pages, QVBoxLayout*& layout)
{
    auto* page = new QWidget(pages);
    layout = new QVBoxLayout(page);
    pages->addWidget(page);
    return page;
}

}  // namespace

void SetMapDialogHelp(std::function<void(int, QWidget*)> handler)
{
    helpHandler = std::move(handler);
}

void ShowMapDialogHelp(int context, QWidget* parent)
{
    if (helpHandler) helpHandler(context, parent);
}

const std::array<const char*, MAP_OPTIONS_PAGES> MapOptionsPageNames = {
    "  Nodes", "  Links", "  Labels", "  Notation", "  Symbols", "  Flow Arrows", "  Background"};
// Indexed by page like the names above. The numbers do not rise with the page: Notation has 198,
// Symbols 196.
const std::array<int, MAP_OPTIONS_PAGES> MapOptionsPageHelp = {193, 194, 195, 198, 196, 197, 199};

// Adds the box to the page's existing layout, so the page must come from NewPage. The name is the
// key by which Settings() finds the box.
QCheckBox* TMapOptionsForm::Check(QWidget* page, const char* name, const char* caption, bool value)
{
    auto* box = new QCheckBox(caption, page);
    box->setObjectName(name);
    box->setChecked(value);
    page->layout()->addWidget(box);
    return box;
}

QSpinBox* TMapOptionsForm::Spin(const char* name, int low, int high, int step, int value, bool typed)
{
    auto* spin = new QSpinBox(this);
    spin->setObjectName(name);
    // The range has to precede the value. A new spin box runs from 0 to 99, so a zoom of 500 set
    // first would be cut to 99 and then raised to the minimum of 100.
    spin->setRange(low, high);
    spin->setSingleStep(step);
    spin->setValue(value);  // a value out of range is brought into it
    // The size spins are stepped only.
    if (!typed) spin->findChild<QLineEdit*>()->setReadOnly(true);
    return spin;
}

TMapOptionsForm::TMapOptionsForm(const TMapDisplaySettings& settings, int page, bool queryActive,
                                 QWidget* parent)
    : QDialog(parent), settings_(settings)
{
    setWindowTitle("Map Options");
    setObjectName("MapOptionsForm");
    const TMapDisplaySettings& s = settings_;
    list_ = new TPageList(this);
    list_->setObjectName("PageList");
    list_->setFixedWidth(110);
    for (const char* name : MapOptionsPageNames) {
        auto* item = new QListWidgetItem(name, list_);
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    pages_ = new QStackedWidget(this);
    QVBoxLayout* l = nullptr;
    // Spin() creates its box as a child of the form; this moves it onto the page and lays it out
    // with its optional preview and caption.
    auto spinRow = [](QWidget* p, QVBoxLayout* layout, const char* caption, QSpinBox* spin,
                      QWidget* preview = nullptr) {
        auto* row = new QHBoxLayout;
        spin->setParent(p);
        row->addWidget(spin, 0, Qt::AlignVCenter);
        if (preview) row->addWidget(preview, 0, Qt::AlignVCenter);
        row->addWidget(new QLabel(caption, p), 1, Qt::AlignVCenter);
        layout->addLayout(row);
    };

    // Nodes.
    QWidget* p = NewPage(pages_, l);
    QSpinBox* nodeSize = Spin("NodeRadius", 1, 9, 1, s.NodeRadius, false);
    // Created without Check() because the preview needs the pointer now, while the box itself
    // belongs below the "Proportional to Value" row. It gets its parent, name and place further
    // down.
    auto* border = new QCheckBox("Display Border");
    nodePreview_ = new TSizePreview(nodeSize, border, p);
    nodePreview_->setObjectName("NodePreview");
    spinRow(p, l, "Node Size", nodeSize, nodePreview_);
    Check(p, "ScaleNodesByValue", "Proportional to Value", s.ScaleNodesByValue);
    border->setParent(p);
    border->setObjectName("OutlineNodes");
    border->setChecked(s.OutlineNodes);
    l->addWidget(border);
    QCheckBox* junctions = Check(p, "ShowJunctions", "Display Junctions", s.ShowJunctions);
    // A disabled box keeps its checked state, so Settings() still returns the original value.
    junctions->setEnabled(!queryActive);
    l->addStretch();
    // The preview reads the controls when it paints, so both signals only need to trigger a
    // repaint.
    connect(nodeSize, &QSpinBox::valueChanged, nodePreview_, qOverload<>(&QWidget::update));
    connect(border, &QCheckBox::toggled, nodePreview_, qOverload<>(&QWidget::update));

    // Links.
    p = NewPage(pages_, l);
    QSpinBox* linkSize = Spin("LinkWidth", 1, 9, 1, s.LinkWidth, false);
    linkPreview_ = new TSizePreview(linkSize, nullptr, p);
    linkPreview_->setObjectName("LinkPreview");
    spinRow(p, l, "Link Size", linkSize, linkPreview_);
    Check(p, "ScaleLinksByValue", "Proportional to Value", s.ScaleLinksByValue);
    l->addStretch();
    connect(linkSize, &QSpinBox::valueChanged, linkPreview_, qOverload<>(&QWidget::update));

    // Labels.
    p = NewPage(pages_, l);
    Check(p, "ShowLabels", "Display Map Labels", s.ShowLabels);
    Check(p, "TransparentLabels", "Use Transparent Text", s.TransparentLabels);
    spinRow(p, l, "At zoom of", Spin("LabelMinZoom", 100, 10000, 100, s.LabelMinZoom, true));
    l->addStretch();

    // Notation.
    p = NewPage(pages_, l);
    Check(p, "ShowNodeIDs", "Display Node ID's", s.ShowNodeIDs);
    Check(p, "ShowNodeValues", "Display Node Values", s.ShowNodeValues);
    Check(p, "ShowLinkIDs", "Display Link ID's", s.ShowLinkIDs);
    Check(p, "ShowLinkValues", "Display Link Values", s.ShowLinkValues);
    Check(p, "TransparentNotation", "Use Transparent Text", s.TransparentNotation);
    spinRow(p, l, "At zoom of", Spin("NotationMinZoom", 100, 10000, 100, s.NotationMinZoom, true));
    spinRow(p, l, "Font Size", Spin("NotationFontPoints", 4, 16, 1, s.NotationFontPoints, true));
    l->addStretch();

    // Symbols.
    p = NewPage(pages_, l);
    Check(p, "ShowTanks", "Display Tanks", s.ShowTanks);
    Check(p, "ShowPumps", "Display Pumps", s.ShowPumps);
    Check(p, "ShowValves", "Display Valves", s.ShowValves);
    Check(p, "ShowEmitters", "Display Emitters", s.ShowEmitters);
    Check(p, "ShowSources", "Display Sources", s.ShowSources);
    spinRow(p, l, "At zoom of", Spin("SymbolMinZoom", 100, 10000, 100, s.SymbolMinZoom, true));
    l->addStretch();

    // Flow arrows.
    p = NewPage(pages_, l);
    auto* styleBox = new QGroupBox("Arrow Style", p);
    styleBox->setObjectName("FlowArrowKind");
    auto* styleLayout = new QVBoxLayout(styleBox);
    arrowStyle_ = new QButtonGroup(this);
    const char* styles[] = {"None", "Open", "Filled", "Fancy"};
    for (int i = 0; i < 4; ++i) {
        auto* button = new QRadioButton(styles[i], styleBox);
        // The button's id is the FlowArrowKind value itself, which Settings() reads back with
        // checkedId().
        arrowStyle_->addButton(button, i);
        styleLayout->addWidget(button);
    }
    // A stored kind outside 0 to 3 would find no button; 7, for example, selects Fancy.
    arrowStyle_->button(std::clamp<int>(s.FlowArrowKind, 0, 3))->setChecked(true);
    l->addWidget(styleBox);
    spinRow(p, l, "Arrow Size", Spin("FlowArrowLength", 5, 15, 1, s.FlowArrowLength, true));
    spinRow(p, l, "At zoom of", Spin("ArrowMinZoom", 100, 10000, 100, s.ArrowMinZoom, true));
    l->addStretch();

    // Background.
    p = NewPage(pages_, l);
    l->addWidget(new QLabel("Background color:", p));
    background_ = new QButtonGroup(this);
    // Ids start at 1 because they index BackgroundColors directly; entry 0 is not offered. A
    // stored index of 0 therefore shows as 1, and OK then saves 1.
    for (int i = 1; i <= 4; ++i) {
        auto* row = new QHBoxLayout;
        auto* button = new QRadioButton(p);
        button->setObjectName(QString("Background%1").arg(i));
        background_->addButton(button, i);
        auto* swatch = new TSwatch(BackgroundColors[i], button, p);
        swatch->setObjectName(QString("Swatch%1").arg(i));
        row->addWidget(button);
        row->addWidget(swatch);
        row->addStretch();
        l->addLayout(row);
    }
    background_->button(std::clamp(s.BackgroundIndex, 1, 4))->setChecked(true);
    l->addStretch();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText("OK");
    buttons->button(QDialogButtonBox::Cancel)->setText("Cancel");
    QPushButton* help = buttons->addButton("&Help", QDialogButtonBox::HelpRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The page is looked up on each click, so help follows the page then showing, and the dialog
    // stays open.
    connect(help, &QPushButton::clicked, this, [this] { ShowMapDialogHelp(MapOptionsPageHelp[Page()], this); });

    auto* top = new QHBoxLayout;
    top->addWidget(list_);
    top->addWidget(pages_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(buttons);
    // Connected before SetPage, since it is this signal that brings the stack to the requested
    // page.
    connect(list_, &QListWidget::currentRowChanged, pages_, &QStackedWidget::setCurrentIndex);
    SetPage(page);
    resize(380, 300);
}

int TMapOptionsForm::Page() const
{
    // Taken from the stack, which has a current page from the first one added, so the result can
    // index MapOptionsPageHelp even if the list has no current row.
    return pages_->currentIndex();
}

// Only the list is set; its row change switches the stack. Pages out of range go to the nearest
// end, so -1 opens Nodes.
void TMapOptionsForm::SetPage(int page)
{
    list_->setCurrentRow(std::clamp(page, 0, MAP_OPTIONS_PAGES - 1));
}

void TMapOptionsForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        ShowMapDialogHelp(MapOptionsPageHelp[Page()], this);
        return;
    }
    // Other keys must reach the base class, which handles Enter and Escape for the dialog.
    QDialog::keyPressEvent(event);
}

// Starts from the settings given to the constructor, so a field without a control here passes
// through unchanged. The lookups search all pages, hidden ones too, and dereference the result at
// once: renaming or removing a control without changing this method means a null pointer.
TMapDisplaySettings TMapOptionsForm::Settings() const
{
    TMapDisplaySettings s = settings_;
    auto check = [this](const char* name) { return findChild<QCheckBox*>(name)->isChecked(); };
    auto spin = [this](const char* name) {
        const QSpinBox* box = findChild<QSpinBox*>(name);
        return std::clamp(box->value(), box->minimum(), box->maximum());
    };
    s.NodeRadius = spin("NodeRadius");
    s.ScaleNodesByValue = check("ScaleNodesByValue");
    s.OutlineNodes = check("OutlineNodes");
    s.ShowJunctions = check("ShowJunctions");
    s.LinkWidth = spin("LinkWidth");
    s.ScaleLinksByValue = check("ScaleLinksByValue");
    s.ShowLabels = check("ShowLabels");
    s.TransparentLabels = check("TransparentLabels");
    s.LabelMinZoom = spin("LabelMinZoom");
    s.ShowNodeIDs = check("ShowNodeIDs");
    s.ShowNodeValues = check("ShowNodeValues");
    s.ShowLinkIDs = check("ShowLinkIDs");
    s.ShowLinkValues = check("ShowLinkValues");
    s.TransparentNotation = check("TransparentNotation");
    s.NotationMinZoom = spin("NotationMinZoom");
    s.NotationFontPoints = spin("NotationFontPoints");
    s.ShowTanks = check("ShowTanks");
    s.ShowPumps = check("ShowPumps");
    s.ShowValves = check("ShowValves");
    s.ShowEmitters = check("ShowEmitters");
    s.ShowSources = check("ShowSources");
    s.SymbolMinZoom = spin("SymbolMinZoom");
    // checkedId() is -1 when no button is checked; that becomes 0, which is None.
    s.FlowArrowKind = static_cast<unsigned char>(std::max(arrowStyle_->checkedId(), 0));
    s.FlowArrowLength = spin("FlowArrowLength");
    s.ArrowMinZoom = spin("ArrowMinZoom");
    s.BackgroundIndex = std::clamp(background_->checkedId(), 1, 4);
    return s;
}

// Returns a reference to a static, so callers can both read and assign it. It lasts as long as the
// program runs and starts at the Nodes page.
int& MapOptionsLastPage()
{
    static int page = 0;
    return page;
}

bool ShowMapOptions(TMapCanvas& canvas)
{
    canvas.ClearSelection();
    TMapOptionsForm form(canvas.Map.Options, MapOptionsLastPage(), QueryActive, &canvas);
    const bool confirmed = Dialogs().Exec(&form, "Map Options") == 1;
    // Stored before the cancel check, because the page is remembered either way.
    MapOptionsLastPage() = form.Page();
    if (!confirmed) return false;
    // Must be read before the options are replaced, or the comparison below would see the new
    // colour twice.
    const TColor before = canvas.Map.BackColor();
    DisplaySettings = form.Settings();
    canvas.Map.Options = DisplaySettings;
    // With an unchanged background, or with no backdrop image, the rendering is skipped and the
    // refresh below is enough.
    if (canvas.Map.BackColor() != before && canvas.Map.HasBackdropImage()) canvas.Map.RenderBackdrop();
    canvas.RefreshMapView();
    // Set on every OK, even when no control was changed; the settings are not compared.
    ProjectModified = true;
    return true;
}
