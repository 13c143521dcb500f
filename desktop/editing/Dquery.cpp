/*
 * Finds the nodes or links whose value lies below, at or above a number, shows them on the map and
 * counts them. Submitting puts the comparison and the queried variable into the program's global
 * view settings, refreshes the colour classes, counts the objects with a class above 0 and redraws
 * the map. The former view variables and the junction setting are remembered meanwhile, and
 * CloseQuery puts them back. One window exists at a time; closing hides it, so its entries are
 * still there when it is shown again.
 */
#include "Dquery.h"

#include "Dgrouped.h"
#include "Fbrowser.h"
#include "Udialogs.h"
#include "Uglobals.h"
#include "Umap.h"
#include "Umapcanvas.h"
#include "Uutils.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Not an owner: the main window may destroy its child at any time, and the destructor then clears
// this pointer.
TQueryForm* query = nullptr;

constexpr int QueryNodeVariables = 7;   // node variables 1..7
constexpr int QueryLinkVariables = 11;  // link variables 1..11

QString Caption(bool nodes, int variable)
{
    // The browser's lists carry the quality variable's own name.
    if (TBrowserForm* browser = BrowserForm()) {
        // The variable number serves directly as the position in the browser's list; a list too
        // short for it falls back to the general caption.
        QComboBox* box = nodes ? browser->NodeViewBox() : browser->LinkViewBox();
        if (variable < box->count()) return box->itemText(variable);
    }
    return VariableCaption(nodes ? 1 : 2, variable);
}

}  // namespace

TQueryForm::TQueryForm(QWidget* mainWindow, TMapCanvas* canvas) : QWidget(mainWindow, Qt::Tool), canvas_(canvas)
{
    setWindowTitle("Query");
    setProperty("HelpContext", 205);
    auto* grid = new QGridLayout(this);
    kind_ = new QComboBox;
    kind_->addItems({"Find Nodes with", "Find Links with"});
    grid->addWidget(kind_, 0, 0, 1, 2);
    variable_ = new QComboBox;
    grid->addWidget(variable_, 0, 2);
    relation_ = new QComboBox;
    relation_->addItems({"Below", "Equal To", "Above"});
    grid->addWidget(relation_, 1, 0);
    value_ = new QLineEdit;
    value_->setObjectName("ValueBox");
    grid->addWidget(value_, 1, 1);
    submit_ = new QPushButton("Submit");
    grid->addWidget(submit_, 1, 2);
    result_ = new QLabel;
    result_->setObjectName("ResultLine");
    QPalette red = result_->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    result_->setPalette(red);
    grid->addWidget(result_, 2, 0, 1, 3);
    connect(kind_, &QComboBox::currentIndexChanged, this, [this] { KindChanged(); });
    connect(submit_, &QPushButton::clicked, this, &TQueryForm::BtnSubmitClick);
    connect(value_, &QLineEdit::returnPressed, this, &TQueryForm::BtnSubmitClick);
    // Called by hand, since the kinds were added before the signal was connected and the variable
    // list is still empty.
    KindChanged();
    if (mainWindow) {
        // The difference between frame and client size is the border and title bar. A frame at
        // (100, 100) of 816 x 639 around a client of 800 x 600 puts the window at (114, 137).
        const QRect frame = mainWindow->frameGeometry();
        const QRect client = mainWindow->geometry();
        move(frame.left() + (frame.width() - client.width()) - 2, frame.top() + (frame.height() - client.height()) - 2);
    }
}

TQueryForm::~TQueryForm()
{
    if (query == this) query = nullptr;
}

void TQueryForm::KindChanged()
{
    const bool nodes = kind_->currentIndex() == 0;
    // An empty box reports -1, taken as 0. The position is kept across kinds where it fits:
    // position 8 of the links becomes 6, the last of the seven node variables.
    const int position = std::max(variable_->currentIndex(), 0);
    variable_->clear();
    for (int v = 1; v <= (nodes ? QueryNodeVariables : QueryLinkVariables); ++v) variable_->addItem(Caption(nodes, v));
    variable_->setCurrentIndex(std::min(position, variable_->count() - 1));
}

void TQueryForm::ShowQuery()
{
    // Junctions are drawn during a query; the setting is put back when the
    // window closes. A window already shown keeps what it remembered.
    if (!shown_) {
        savedShowJunctions_ = DisplaySettings.ShowJunctions;
        DisplaySettings.ShowJunctions = true;
        shown_ = true;
        if (canvas_) canvas_->RefreshMapView();
    }
    show();
    raise();
    activateWindow();
    value_->setFocus();
}

void TQueryForm::EnableBrowserLists(bool enabled)
{
    if (TBrowserForm* browser = BrowserForm()) {
        browser->NodeViewBox()->setEnabled(enabled);
        browser->LinkViewBox()->setEnabled(enabled);
    }
}

void TQueryForm::BtnSubmitClick()
{
    float threshold = 0.0f;
    if (!TextToSingle(value_->text(), threshold)) {
        ShowError("'" + value_->text() + "' is not a valid number.");
        value_->setFocus();
        return;
    }
    QueryActive = true;
    QueryThreshold = threshold;
    // The relation's position is the comparison code: 0 below, 1 equal, 2 above.
    QueryComparison = std::clamp(relation_->currentIndex(), 0, 2);
    // The query borrows the view variables these lists choose, so they stay disabled until
    // CloseQuery.
    EnableBrowserLists(false);
    // -1 in both means nothing is remembered yet. A second submit skips this, or it would save the
    // query's own variable as the view to return to.
    if (savedNode_ < 0 && savedLink_ < 0) {
        savedNode_ = NodeViewVariable;
        savedLink_ = LinkViewVariable;
    }
    // Both are cleared first, because Evaluate tells the queried kind by which variable is above
    // 0.
    NodeViewVariable = 0;
    LinkViewVariable = 0;
    // Only the queried kind is classed; the other shows no variable, which
    // the map draws plain whatever its classes.
    const int v = variable_->currentIndex() + 1;
    if (kind_->currentIndex() == 0) {
        NodeViewVariable = v;
        RefreshNodeClasses();
    } else {
        LinkViewVariable = v;
        RefreshLinkClasses();
    }
    Evaluate();
    RedrawMap();
}

// Relies on classes that are already refreshed: it compares no values itself, but counts the
// objects of the queried kind whose class is above 0.
void TQueryForm::Evaluate()
{
    int n = 0;
    if (NodeViewVariable > 0) {
        for (int c = ocJunction; c <= ocTank; ++c)
            for (int i = 0; i < ProjectNet.Count(c); ++i)
                if (ProjectNet.NodeAt(c, i)->ColorClass > 0) ++n;
    } else if (LinkViewVariable > 0) {
        for (int c = ocPipe; c <= ocValve; ++c)
            for (int i = 0; i < ProjectNet.Count(c); ++i)
                if (ProjectNet.LinkAt(c, i)->ColorClass > 0) ++n;
    }
    matches_ = n;
    result_->setText(QString::number(n) + " items found");
}

void TQueryForm::Reevaluate()
{
    if (!QueryActive) return;
    // The period change refreshed the classes already; the count follows.
    Evaluate();
}

void TQueryForm::RedrawMap()
{
    if (!canvas_) return;
    canvas_->RefreshMapView();
    canvas_->UpdateLegends();
}

// Can be called with no query active or the window hidden: each part restores only what was saved.
void TQueryForm::CloseQuery()
{
    if (QueryActive) {
        // The flag and the variables are reset before the classes are refreshed, so that these are
        // computed for the ordinary view again.
        QueryActive = false;
        if (savedNode_ >= 0) NodeViewVariable = savedNode_;
        if (savedLink_ >= 0) LinkViewVariable = savedLink_;
        // Back to -1, so that the next submit remembers the view anew.
        savedNode_ = savedLink_ = -1;
        RefreshNodeClasses();
        RefreshLinkClasses();
    }
    if (shown_) DisplaySettings.ShowJunctions = savedShowJunctions_;
    shown_ = false;
    RedrawMap();
    EnableBrowserLists(true);
    hide();
}

void TQueryForm::Reset()
{
    value_->clear();
    result_->clear();
    CloseQuery();
}

void TQueryForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        CloseQuery();
        return;
    }
    if (event->key() == Qt::Key_F1) {
        ShowToolHelp(205, this);
        return;
    }
    QWidget::keyPressEvent(event);
}

void TQueryForm::closeEvent(QCloseEvent* event)
{
    // The close is refused and the window merely hidden, after the map's settings have been
    // restored.
    event->ignore();
    CloseQuery();
}

void ShowQuery(QWidget* mainWindow, TMapCanvas* canvas)
{
    // A window under another parent is replaced; its destructor clears the pointer, so the next
    // line creates a new one.
    if (query && query->parentWidget() != mainWindow) delete query;
    if (!query) query = new TQueryForm(mainWindow, canvas);
    query->ShowQuery();
}

TQueryForm* QueryForm() { return query; }

void ResetQuery()
{
    if (query) query->Reset();
}
