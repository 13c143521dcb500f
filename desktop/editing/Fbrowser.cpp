/*
 * Runs the browser window, whose Data page lists the project's objects by category and whose Map
 * page picks the shown variables and the time period. Changes of the current object pass through
 * SetCurrentObject, which brings list, buttons, property editor and map selection into line.
 * Changes of period pass through ChoosePeriod, whether they come from the time list, the scroll
 * bar or the animation timer. TItemListModel holds its own row count, so additions and removals in
 * ProjectNet must be announced to it in order. The selecting_ flag keeps changes made by code from
 * being taken for user choices.
 */
#include "Fbrowser.h"

#include "Dcontrol.h"
#include "Dcurve.h"
#include "Dpattern.h"
#include "Fproped.h"
#include "Udialogs.h"
#include "Uglobals.h"
#include "Uinifile.h"
#include "Uinput.h"
#include "Umap.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtGlobal>

#include <cmath>

namespace {

// The browser made last, or null; BrowserForm() hands it out and the destructor clears it.
TBrowserForm* instance = nullptr;

constexpr int ItemHeight = 16;
const char* const DeleteQuestion = "Delete selected object?";
// Indexed by the results' StatisticFlag from 1 to 4. Entry 0 stays empty because flag 0 means a
// list of periods instead of a statistic.
const char* const StatisticNames[] = {"", "Average", "Minimum", "Maximum", "Range"};

// Items 16 pixels high.
class TItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The width still comes from the style; only the height is fixed.
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(ItemHeight);
        return size;
    }
};

// Labels are left out, since a link can only join junctions, reservoirs and tanks.
int NodeCount()
{
    return ProjectNet.Count(ocJunction) + ProjectNet.Count(ocReservoir) + ProjectNet.Count(ocTank);
}

} // namespace

TBrowserForm* BrowserForm()
{
    return instance;
}

// ------------------------------------------------------------------------
// The item list's model

TItemListModel::TItemListModel(QObject* parent) : QAbstractListModel(parent) {}

// Switches the list to another category through a model reset, which drops the view's selection
// and current item. A number outside the categories becomes -1, which stands for an empty list.
void TItemListModel::SetCategory(int category)
{
    beginResetModel();
    category_ = category >= 0 && category < CATEGORY_COUNT ? category : -1;
    rows_ = category_ >= 0 ? ProjectNet.Count(category_) : 0;
    endResetModel();
}

void TItemListModel::Reload()
{
    SetCategory(category_);
}

// Call this after the object is in ProjectNet. With 4 rows known and 5 objects held, row 4 is
// inserted and the selection survives; any other difference falls back to a full reset.
void TItemListModel::RowAppended()
{
    if (category_ < 0)
        return;
    const int count = ProjectNet.Count(category_);
    if (count == rows_ + 1) {
        // Qt requires the announcement before the row count changes and the closing call after it.
        beginInsertRows(QModelIndex(), rows_, rows_);
        rows_ = count;
        endInsertRows();
    } else {
        Reload();
    }
}

// Must be called while the object is still in ProjectNet, and be paired with EndRemoveRow once it
// is gone. The row has to exist, as it is not checked here.
void TItemListModel::BeginRemoveRow(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
}

void TItemListModel::EndRemoveRow()
{
    // The count is read afresh here, so the object must have been deleted by now.
    rows_ = category_ >= 0 ? ProjectNet.Count(category_) : 0;
    endRemoveRows();
}

// Has the view draw one row again, for instance after a rename; a row outside the list is ignored.
void TItemListModel::RowChanged(int row)
{
    if (row >= 0 && row < rows_)
        emit dataChanged(index(row), index(row), {Qt::DisplayRole});
}

int TItemListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a valid parent has no children. The remembered count is returned
    // instead of the live one, because a view may only see changes that were announced to it.
    return parent.isValid() ? 0 : rows_;
}

QVariant TItemListModel::data(const QModelIndex& index, int role) const
{
    // The tooltip shows the same ID as the row, which helps where the list is too narrow for it.
    if (!index.isValid() || category_ < 0 || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return QVariant();
    const int row = index.row();
    // The list never holds more rows than the category; should it ask for
    // one anyway, the row is drawn empty.
    if (row < 0 || row >= ProjectNet.Count(category_)) {
        ++badRows_;
        qWarning("%s list: item %d asked for, %d held", CategoryNames[category_], row,
                 ProjectNet.Count(category_));
        return QVariant();
    }
    return ProjectNet.IdAt(category_, row);
}

Qt::ItemFlags TItemListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList TItemListModel::mimeTypes() const
{
    return {"text/plain"};
}

QMimeData* TItemListModel::mimeData(const QModelIndexList& indexes) const
{
    // The view's drag takes ownership of this object. Its text is the plain ID of the first
    // dragged row.
    auto* mime = new QMimeData;
    if (!indexes.isEmpty())
        mime->setText(data(indexes.first(), Qt::DisplayRole).toString());
    return mime;
}

// ------------------------------------------------------------------------
// The item list's view

bool GraphSelectFormOpen()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        if (w->objectName() == "GraphSelectForm")
            return true;
        // The form may also sit inside another window, so the children of each visible top-level
        // window are searched too.
        if (QWidget* child = w->findChild<QWidget*>("GraphSelectForm"); child && child->isVisible())
            return true;
    }
    return false;
}

TItemListView::TItemListView(QWidget* parent) : QListView(parent)
{
    // All rows have the delegate's fixed height, so the view need not measure each one in a long
    // list.
    setUniformItemSizes(true);
    setItemDelegate(new TItemDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragDropMode(QAbstractItemView::DragOnly);
    // This must follow setDragDropMode, which turns dragging on for DragOnly. mousePressEvent then
    // decides at each press.
    setDragEnabled(false);
}

// Enter, Insert and Delete are consumed here even when no callback is set; other keys keep the
// list's normal behaviour, such as moving with the arrows.
void TItemListView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (OnEnter)
            OnEnter();
        return;
    case Qt::Key_Insert:
        if (OnInsert)
            OnInsert();
        return;
    case Qt::Key_Delete:
        if (OnDelete)
            OnDelete();
        return;
    default:
        QListView::keyPressEvent(event);
    }
}

void TItemListView::mousePressEvent(QMouseEvent* event)
{
    // IDs can be dragged into the graph selection window while it is open.
    setDragEnabled(GraphSelectFormOpen());
    QListView::mousePressEvent(event);
}

void TItemListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListView::mouseDoubleClickEvent(event);
    // A double click on the empty area below the rows does nothing, even if some item is current.
    if (indexAt(event->position().toPoint()).isValid() && OnEnter)
        OnEnter();
}

// ------------------------------------------------------------------------
// The window

TBrowserForm::TBrowserForm(QWidget* parent) : QWidget(parent)
{
    setWindowTitle("Browser");
    setObjectName("BrowserForm");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    pages_ = new QTabWidget(this);
    layout->addWidget(pages_);
    auto* dataPage = new QWidget;
    auto* mapPage = new QWidget;
    pages_->addTab(dataPage, "Data");
    pages_->addTab(mapPage, "Map");
    CreateDataPage(dataPage);
    CreateMapPage(mapPage);
    setMinimumSize(160, 200);
    instance = this;

    // The model's routines tell the browser what they changed.
    TInputHooks& input = InputHooks();
    // These hooks are shared and capture this browser, so the destructor has to clear them before
    // the object is gone.
    input.ObjectAdded = [this](int kind, int index) { ObjectAdded(kind, index); };
    input.ItemRenamed = [this](int kind, int index) { ItemRenamed(kind, index); };
    input.QualityVariablesRenamed = [this] { RenameQualityVariables(); };
    Hooks.EditPattern = [](int index) { return ::EditPattern(index); };
    Hooks.EditCurve = [](int index) { return ::EditCurve(index); };
    Hooks.EditControls = [](bool ruleBased) { return ::EditControls(ruleBased); };
    // Both calls use widgets of the two pages, so they can only run after CreateDataPage and
    // CreateMapPage.
    ResetTimeList();
    UpdateButtons();
}

TBrowserForm::~TBrowserForm()
{
    // A browser that has been replaced by a newer one leaves the hooks alone, as they then belong
    // to the newer one.
    if (instance == this) {
        instance = nullptr;
        TInputHooks& input = InputHooks();
        input.ObjectAdded = nullptr;
        input.ItemRenamed = nullptr;
        input.QualityVariablesRenamed = nullptr;
    }
}

void TBrowserForm::CreateDataPage(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    objectListBox_ = new QComboBox(page);
    objectListBox_->setObjectName("ObjectListBox");
    // Items are added in category order, so a position in the box is the category number that
    // ObjectListBoxChange receives.
    for (int c = 0; c < CATEGORY_COUNT; ++c)
        objectListBox_->addItem(QString(CategoryNames[c]) + "s");
    objectListBox_->setCurrentIndex(-1);
    layout->addWidget(objectListBox_);

    model_ = new TItemListModel(this);
    itemListBox_ = new TItemListView(page);
    itemListBox_->setObjectName("ItemListBox");
    // The model must be set before the connections below, because the view's selection model comes
    // into being with it.
    itemListBox_->setModel(model_);
    layout->addWidget(itemListBox_, 1);

    auto* buttons = new QHBoxLayout;
    btnAdd_ = new QPushButton("Add", page);
    btnDelete_ = new QPushButton("Delete", page);
    btnEdit_ = new QPushButton("Edit", page);
    for (QPushButton* b : {btnAdd_, btnDelete_, btnEdit_}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);

    // activated is emitted for a user's choice only, so setCurrentIndex in SetCurrentObject does
    // not come back here.
    connect(objectListBox_, qOverload<int>(&QComboBox::activated), this,
            &TBrowserForm::ObjectListBoxChange);
    connect(itemListBox_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // While SetCurrentObject or ClearBrowser is at work, selecting_ is true and the
                // change is not treated as a click.
                if (!selecting_ && current.isValid())
                    ItemClicked(current.row());
            });
    connect(btnAdd_, &QPushButton::clicked, this, &TBrowserForm::BtnAddClick);
    connect(btnDelete_, &QPushButton::clicked, this, &TBrowserForm::BtnDeleteClick);
    connect(btnEdit_, &QPushButton::clicked, this, &TBrowserForm::BtnEditClick);
    itemListBox_->OnEnter = [this] { BtnEditClick(); };
    // The Insert and Delete keys obey the same limits as the buttons, and do nothing for controls
    // and options.
    itemListBox_->OnInsert = [this] {
        if (category_ >= 0 && category_ < ocControl && btnAdd_->isEnabled())
            BtnAddClick();
    };
    itemListBox_->OnDelete = [this] {
        if (category_ >= 0 && category_ < ocControl && btnDelete_->isEnabled())
            BtnDeleteClick();
    };
}

void TBrowserForm::CreateMapPage(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel("Node View", page));
    nodeViewBox_ = new QComboBox(page);
    nodeViewBox_->setObjectName("NodeViewBox");
    // The position in the box is the variable's number, which NodeViewChange takes as it comes.
    for (int v = 0; v < NODE_VARIABLES; ++v)
        nodeViewBox_->addItem(NodeVarTable[v].Caption);
    layout->addWidget(nodeViewBox_);
    layout->addWidget(new QLabel("Link View", page));
    linkViewBox_ = new QComboBox(page);
    linkViewBox_->setObjectName("LinkViewBox");
    // The list ends with variable 11, the entry that RenameQualityVariables retitles;
    // LinkViewChange accepts the same range.
    for (int v = 0; v <= 11; ++v)
        linkViewBox_->addItem(LinkVarTable[v].Caption);
    layout->addWidget(linkViewBox_);

    timeLabel_ = new QLabel("Time", page);
    layout->addWidget(timeLabel_);
    timeListBox_ = new QComboBox(page);
    timeListBox_->setObjectName("TimeListBox");
    layout->addWidget(timeListBox_);
    timeScrollBar_ = new QScrollBar(Qt::Horizontal, page);
    timeScrollBar_->setObjectName("TimeScrollBar");
    // Line and page steps and the thumb's release choose a period; dragging
    // the thumb does not.
    timeScrollBar_->setTracking(false);
    layout->addWidget(timeScrollBar_);

    auto* animation = new QLabel("Animation", page);
    layout->addWidget(animation);
    auto* vcr = new QHBoxLayout;
    auto makeButton = [page, vcr](const QString& tip, Qt::ArrowType arrow, const QString& text) {
        auto* b = new QToolButton(page);
        b->setToolTip(tip);
        b->setObjectName(tip);
        if (arrow != Qt::NoArrow)
            b->setArrowType(arrow);
        else
            b->setText(text);
        vcr->addWidget(b);
        return b;
    };
    vcrRewind_ = makeButton("Rewind", Qt::NoArrow, "|<");
    vcrBack_ = makeButton("Back", Qt::LeftArrow, QString());
    vcrPause_ = makeButton("Stop", Qt::NoArrow, QString::fromUtf8("\u25A0"));
    vcrFwd_ = makeButton("Forward", Qt::RightArrow, QString());
    // The checked button holds the direction of the animation; VCRTick reads it at each step.
    vcrBack_->setCheckable(true);
    vcrFwd_->setCheckable(true);
    vcr->addStretch();
    layout->addLayout(vcr);
    layout->addWidget(new QLabel("Animation Speed", page));
    vcrSpeedBar_ = new QSlider(Qt::Horizontal, page);
    vcrSpeedBar_->setObjectName("VCRSpeedBar");
    vcrSpeedBar_->setRange(0, 10);
    vcrSpeedBar_->setValue(5);
    vcrSpeedBar_->setTickPosition(QSlider::TicksBelow);
    layout->addWidget(vcrSpeedBar_);
    layout->addStretch();

    vcrTimer_ = new QTimer(this);
    vcrTimer_->setInterval(AnimationInterval());

    connect(nodeViewBox_, qOverload<int>(&QComboBox::activated), this, &TBrowserForm::NodeViewChange);
    connect(linkViewBox_, qOverload<int>(&QComboBox::activated), this, &TBrowserForm::LinkViewChange);
    connect(timeListBox_, qOverload<int>(&QComboBox::activated), this, &TBrowserForm::ChoosePeriod);
    // Setting the bar from code also emits valueChanged; the flag stops that from choosing a
    // period a second time.
    connect(timeScrollBar_, &QScrollBar::valueChanged, this, [this](int value) {
        if (!selecting_)
            ChoosePeriod(value);
    });
    connect(vcrFwd_, &QToolButton::clicked, this, &TBrowserForm::VCRForward);
    connect(vcrBack_, &QToolButton::clicked, this, &TBrowserForm::VCRBack);
    connect(vcrPause_, &QToolButton::clicked, this, &TBrowserForm::VCRStop);
    connect(vcrRewind_, &QToolButton::clicked, this, &TBrowserForm::VCRRewind);
    // A running animation takes the new speed at once, without a restart by the user.
    connect(vcrSpeedBar_, &QSlider::valueChanged, this,
            [this] { vcrTimer_->setInterval(AnimationInterval()); });
    connect(vcrTimer_, &QTimer::timeout, this, &TBrowserForm::VCRTick);
}

// ------------------------------------------------------------------------
// Notifications out

void TBrowserForm::RedrawMap()
{
    if (InputHooks().RedrawMap)
        InputHooks().RedrawMap();
}

// An installed hook takes over the whole job. Without one, the project is marked as modified, and
// existing results become stale only if the change affects them.
void TBrowserForm::DataChanged(bool resultsAffected)
{
    if (InputHooks().DataChanged) {
        InputHooks().DataChanged(resultsAffected);
        return;
    }
    ProjectModified = true;
    if (ResultsAvailable && resultsAffected)
        ResultsStale = true;
}

void TBrowserForm::SelectObjectOnMap(int kind, int index)
{
    // The selection is remembered before the hook runs, so code called from it already finds the
    // new object.
    selectedKind_ = kind;
    selectedIndex_ = index;
    if (Hooks.SelectOnMap)
        Hooks.SelectOnMap(kind, index);
}

void TBrowserForm::ClearMapSelection()
{
    selectedKind_ = -1;
    selectedIndex_ = -1;
    if (Hooks.ClearMapSelection)
        Hooks.ClearMapSelection();
}

void TBrowserForm::HidePropertyEditor()
{
    if (TPropEditForm* form = PropEditForm())
        form->hide();
}

// ------------------------------------------------------------------------
// Data page

void TBrowserForm::ClearBrowser()
{
    // The editor showed an object of the previous project.
    ClearEditHistory();
    HidePropertyEditor();
    // With no edited object, ChoosePeriod will not try to show properties of the closed project.
    EditedKind = -1;
    EditedIndex = -1;
    category_ = -1;
    CurrentCategory = -1;
    // The flag covers both the box and the model reset, which would otherwise reach ItemClicked
    // through the selection.
    selecting_ = true;
    objectListBox_->setCurrentIndex(-1);
    model_->SetCategory(-1);
    selecting_ = false;
    btnAdd_->setEnabled(false);
    btnDelete_->setEnabled(false);
    // Edit stays enabled without a category; BtnEditClick finds no current item and returns before
    // editing.
    btnEdit_->setEnabled(true);
    ClearMapSelection();
}

// The remembered index is checked against the live count, since objects may have been removed
// since it was stored.
bool TBrowserForm::HasCurrentItem() const
{
    return category_ >= 0 && category_ < CATEGORY_COUNT && CurrentIndex[category_] >= 0
           && CurrentIndex[category_] < ProjectNet.Count(category_);
}

void TBrowserForm::UpdateButtons()
{
    const int c = category_;
    if (c < 0) {
        btnAdd_->setEnabled(false);
        btnDelete_->setEnabled(false);
        btnEdit_->setEnabled(true);
        return;
    }
    bool add = c != ocLabel && c != ocControl && c != ocOption;
    // A link needs two end nodes, so Add is offered from the second node on.
    if (IsLinkCategory(c))
        add = NodeCount() > 1;
    btnAdd_->setEnabled(add);
    const bool any = ProjectNet.Count(c) > 0;
    btnEdit_->setEnabled(any);
    // Controls and options are fixed entries: they can be edited, but neither added nor deleted.
    btnDelete_->setEnabled(any && c != ocControl && c != ocOption);
}

// Makes one object current in list, buttons, property editor and map. An index past the end falls
// back to the last object: index 4 with 4 objects left becomes 3, and an empty category gives -1,
// meaning no current object.
void TBrowserForm::SetCurrentObject(int kind, int index)
{
    if (kind < 0 || kind >= CATEGORY_COUNT)
        return;
    const int count = ProjectNet.Count(kind);
    if (index >= count)
        index = count - 1;
    if (index < -1)
        index = -1;
    selecting_ = true;
    // The model is reset only when the category or the number of rows differs, so a plain change
    // of item keeps the list and its scroll position.
    if (kind != category_ || model_->Category() != kind) {
        objectListBox_->setCurrentIndex(kind);
        model_->SetCategory(kind);
    } else if (model_->rowCount() != count) {
        model_->Reload();
    }
    category_ = kind;
    // category_ and the global CurrentCategory change together, before the buttons and hooks that
    // follow make use of them.
    CurrentCategory = kind;
    CurrentIndex[kind] = index;
    if (index >= 0) {
        const QModelIndex item = model_->index(index);
        itemListBox_->selectionModel()->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
        itemListBox_->scrollTo(item);
    } else {
        itemListBox_->selectionModel()->clear();
    }
    // The flag is lowered before the windows are informed, so it covers just the changes to the
    // widgets.
    selecting_ = false;
    UpdateButtons();

    if (index < 0)
        HidePropertyEditor();
    // Kinds beyond ocLabel have no place on the map, so a selection left there by an earlier
    // object is removed.
    if (kind > ocLabel)
        ClearMapSelection();
    if (kind <= ocLabel && index >= 0) {
        ShowProperties(kind, index);
        SelectObjectOnMap(kind, index);
    } else if (kind <= ocLabel) {
        ClearMapSelection();
    }
    // An options group appears in the property editor as soon as it is chosen, though it is not a
    // map object.
    if (kind == ocOption && index >= 0)
        ShowProperties(kind, index);
    if (Hooks.CurrentChanged)
        Hooks.CurrentChanged();
}

void TBrowserForm::ObjectAdded(int kind, int index)
{
    // The row is appended before SetCurrentObject compares the counts; they then agree and the
    // list needs no reset.
    if (kind == category_)
        model_->RowAppended();
    SetCurrentObject(kind, index);
    // Labels are only drawn, so adding one does not make results stale.
    DataChanged(kind != ocLabel);
    if (kind <= ocLabel && Hooks.OverviewChanged)
        Hooks.OverviewChanged();
}

void TBrowserForm::ItemRenamed(int kind, int index)
{
    if (kind == category_)
        model_->RowChanged(index);
}

void TBrowserForm::ObjectListBoxChange(int kind)
{
    if (kind < 0 || kind >= CATEGORY_COUNT)
        return;
    // Each category returns to the object last current in it. Controls and options start with
    // their first entry if none was chosen, while other categories stay without a selection.
    int index = CurrentIndex[kind];
    if (index < 0 && ProjectNet.Count(kind) > 0 && kind >= ocControl)
        index = 0;
    SetCurrentObject(kind, index);
    itemListBox_->setFocus();
}

void TBrowserForm::ItemClicked(int row)
{
    if (category_ < 0)
        return;
    SetCurrentObject(category_, row);
}

void TBrowserForm::ShowOptionsGroup()
{
    pages_->setCurrentIndex(0);
    // The group shown last opens again; a missing or outdated index falls back to the first group.
    int index = CurrentIndex[ocOption];
    if (index < 0 || index >= ProjectNet.Count(ocOption))
        index = 0;
    SetCurrentObject(ocOption, index);
    if (TPropEditForm* form = PropEditForm())
        form->ShowAndEdit(ocOption, index);
}

void TBrowserForm::BtnAddClick()
{
    if (Hooks.SelectTool)
        Hooks.SelectTool();
    const int kind = category_;
    if (kind < 0 || !btnAdd_->isEnabled())
        return;
    if (IsNodeCategory(kind)) {
        AddNode(kind, NO_VALUE, NO_VALUE);
    } else if (IsLinkCategory(kind)) {
        // The two nodes met first scanning the junctions, reservoirs and
        // tanks, each list from its end.
        TNode* ends[2] = {nullptr, nullptr};
        int found = 0;
        // With junctions A, B and C the ends are C and B. With a single junction, the second end
        // is the last reservoir, or the last tank if there is no reservoir.
        for (int c = ocJunction; c <= ocTank && found < 2; ++c)
            for (int i = ProjectNet.Count(c) - 1; i >= 0 && found < 2; --i)
                ends[found++] = ProjectNet.NodeAt(c, i);
        if (found < 2)
            return;
        AddLink(kind, ends[0], ends[1]);
    } else if (kind == ocPattern) {
        AddPattern();
    } else if (kind == ocCurve) {
        AddCurve();
    } else {
        return;
    }
    // This opens the editor for the current item, so it relies on the ObjectAdded hook having made
    // the new object current.
    BtnEditClick();
}

void TBrowserForm::BtnDeleteClick()
{
    if (Hooks.SelectTool)
        Hooks.SelectTool();
    // A region marked on the map takes precedence: its objects are deleted instead of the list's
    // current item.
    if (Hooks.MapHasRegion && Hooks.MapHasRegion()) {
        if (Hooks.DeleteRegionObjects)
            Hooks.DeleteRegionObjects();
        return;
    }
    const int kind = category_;
    if (kind < 0 || kind >= ocControl || !HasCurrentItem())
        return;
    const int index = CurrentIndex[kind];
    if (Preferences.ConfirmDelete && !Confirm(DeleteQuestion, mbNo))
        return;
    // The removal is bracketed by BeginRemoveRow and EndRemoveRow, as Qt demands. The row fits
    // because kind is the category that the list shows.
    model_->BeginRemoveRow(index);
    if (kind <= ocLabel)
        DeleteMapObject(kind, index);
    else
        ProjectNet.DeleteObjectAt(kind, index);
    ClearEditHistory();
    model_->EndRemoveRow();
    if (kind <= ocLabel) {
        RedrawMap();
        if (Hooks.OverviewChanged)
            Hooks.OverviewChanged();
    }
    DataChanged(kind != ocLabel);
    // The object that moved up into the same row becomes current. After deleting the last row,
    // SetCurrentObject clamps the index to the new end of the list.
    SetCurrentObject(kind, CurrentIndex[kind]);
}

void TBrowserForm::BtnEditClick()
{
    if (Hooks.SelectTool)
        Hooks.SelectTool();
    const int kind = category_;
    if (!HasCurrentItem())
        return;
    const int index = CurrentIndex[kind];
    // Patterns, curves and controls have editors of their own, so the property editor is put away
    // first.
    if (kind == ocPattern || kind == ocCurve || kind == ocControl) {
        HidePropertyEditor();
        if (kind == ocPattern && Hooks.EditPattern)
            Hooks.EditPattern(index);
        else if (kind == ocCurve && Hooks.EditCurve)
            Hooks.EditCurve(index);
        else if (kind == ocControl && Hooks.EditControls)
            Hooks.EditControls(index == 1);
        // A renamed pattern or curve shows its new ID.
        model_->RowChanged(index);
        return;
    }
    if (TPropEditForm* form = PropEditForm())
        form->ShowAndEdit(kind, index);
}

// ------------------------------------------------------------------------
// Map page

bool TBrowserForm::NodeVariableIsResult() const
{
    // Variable 0 is ruled out, so a view without a variable never counts as a result.
    return NodeViewVariable > 0 && NodeViewVariable < NODE_VARIABLES
           && NodeVarTable[NodeViewVariable].Origin == voResult;
}

bool TBrowserForm::LinkVariableIsResult() const
{
    return LinkViewVariable > 0 && LinkViewVariable < LINK_VARIABLES
           && LinkVarTable[LinkViewVariable].Origin == voResult;
}

void TBrowserForm::NodeViewChange(int variable)
{
    if (variable < 0 || variable >= NODE_VARIABLES)
        return;
    // Brings the box into line when the call did not come from it; setCurrentIndex does not emit
    // activated.
    if (nodeViewBox_->currentIndex() != variable)
        nodeViewBox_->setCurrentIndex(variable);
    if (variable == NodeViewVariable)
        return;
    NodeViewVariable = variable;
    // For a result variable the hook is preferred if results exist. Otherwise, the classes are
    // worked out here from the nodes themselves.
    if (ResultsAvailable && NodeVariableIsResult() && Hooks.RefreshResultClasses)
        Hooks.RefreshResultClasses();
    else
        RefreshNodeClasses();
    RedrawMap();
    if (InputHooks().RefreshLegends)
        InputHooks().RefreshLegends();
    // Choosing a design variable instead of a result can disable the animation, so its buttons are
    // checked after each change.
    UpdateVCRStatus();
}

void TBrowserForm::LinkViewChange(int variable)
{
    if (variable < 0 || variable > 11)
        return;
    // Works like NodeViewChange: the box is matched first, and an unchanged variable ends the call
    // before classes and map are touched.
    if (linkViewBox_->currentIndex() != variable)
        linkViewBox_->setCurrentIndex(variable);
    if (variable == LinkViewVariable)
        return;
    LinkViewVariable = variable;
    if (ResultsAvailable && LinkVariableIsResult() && Hooks.RefreshResultClasses)
        Hooks.RefreshResultClasses();
    else
        RefreshLinkClasses();
    RedrawMap();
    if (InputHooks().RefreshLegends)
        InputHooks().RefreshLegends();
    UpdateVCRStatus();
}

// Fills the time list from the results' summary in one of three forms: a single period, one entry
// for each reporting period, or the name of a statistic. The scroll bar is enabled only for the
// second form. The view then starts at period 0.
void TBrowserForm::FillTimeList(const TResultsSummary& summary)
{
    summary_ = summary;
    clockStart_ = ProjectNet.Options.PropValues.value(opt::StartTime);
    // Covers the clearing, range and value changes below, so none of them chooses a period while
    // the list is half filled.
    selecting_ = true;
    timeLabel_->setText("Time");
    timeListBox_->clear();
    timeScrollBar_->setEnabled(false);
    timeScrollBar_->setRange(0, 0);
    if (summary.Duration == 0) {
        timeListBox_->addItem("Single Period");
    } else if (summary.StatisticFlag == 0) {
        // A step of at least 1 keeps the division below from dividing by zero.
        const int step = std::max(summary.ReportStep, 1);
        // With a start of 0 and a step of 3600 seconds, entry 2 stands for 7200 seconds. The
        // 64-bit sum keeps long runs from overflowing.
        for (int k = 0; k < summary.PeriodCount; ++k)
            timeListBox_->addItem(
                SecondsToText(static_cast<qint64>(summary.ReportStart) + static_cast<qint64>(k) * step)
                + "Hrs");
        // 86400 seconds at a step of 3600 from 0 give 24, the last of 25 periods. If only 20
        // periods are held, the clamp lowers it to 19, so the bar cannot point past the list.
        int last = (summary.Duration - summary.ReportStart) / step;
        last = std::clamp(last, 0, std::max(summary.PeriodCount - 1, 0));
        timeScrollBar_->setRange(0, last);
        timeScrollBar_->setPageStep(1);
        timeScrollBar_->setEnabled(true);
    } else {
        const int s = std::clamp(summary.StatisticFlag, 1, 4);
        timeListBox_->addItem(StatisticNames[s]);
        timeLabel_->setText("Time Statistic");
    }
    timeListBox_->setCurrentIndex(0);
    timeListBox_->setEnabled(true);
    QPalette palette = timeListBox_->palette();
    // A list with a single entry gets the button colour, which shows that there is nothing to
    // choose.
    palette.setColor(QPalette::Base, timeListBox_->count() > 1
                                         ? QApplication::palette().color(QPalette::Base)
                                         : QApplication::palette().color(QPalette::Button));
    timeListBox_->setPalette(palette);
    timeScrollBar_->setValue(0);
    selecting_ = false;
    ViewPeriod = 0;
    UpdateTimeCaption();
    UpdateVCRStatus();
}

// Puts the time controls back to the state without results: empty disabled list, no caption,
// animation stopped. The constructor uses it for the opening state as well.
void TBrowserForm::ResetTimeList()
{
    selecting_ = true;
    timeLabel_->setText("Time");
    timeListBox_->clear();
    timeListBox_->setEnabled(false);
    QPalette palette = timeListBox_->palette();
    palette.setColor(QPalette::Base, QApplication::palette().color(QPalette::Button));
    timeListBox_->setPalette(palette);
    timeScrollBar_->setRange(0, 0);
    timeScrollBar_->setEnabled(false);
    selecting_ = false;
    // An empty summary keeps UpdateTimeCaption from working with the start and step of earlier
    // results.
    summary_ = TResultsSummary();
    timeCaption_.clear();
    if (Hooks.SetTimeCaption)
        Hooks.SetTimeCaption(QString());
    VCRStop();
    UpdateVCRStatus();
    // The result variables' units follow the options again.
    UpdateUnits();
    SetOutputUnits();
    clockStart_ = ProjectNet.Options.PropValues.value(opt::StartTime);
}

// Shows one period on the map, in the caption and in the property editor. List and scroll bar are
// matched to each other first, whichever of them the choice came from. With an empty list only
// period 0 is accepted.
void TBrowserForm::ChoosePeriod(int period)
{
    const int periods = timeListBox_->count();
    if (period < 0 || period >= std::max(periods, 1))
        return;
    ViewPeriod = period;
    // Without the flag, setValue would emit valueChanged and start this method again.
    selecting_ = true;
    if (timeListBox_->currentIndex() != period && period < periods)
        timeListBox_->setCurrentIndex(period);
    if (timeScrollBar_->value() != period && period <= timeScrollBar_->maximum())
        timeScrollBar_->setValue(period);
    selecting_ = false;
    UpdateTimeCaption();
    if (ResultsAvailable) {
        const bool nodes = NodeVariableIsResult();
        const bool links = LinkVariableIsResult();
        // The map is drawn again when a colour class changed, or when the
        // flow arrows show at this zoom.
        std::vector<int> before;
        // The colour classes are copied before the period changes. The comparison further down
        // must walk categories and objects in the same order, since k is the only link between the
        // two passes.
        if (nodes || links) {
            before.reserve(NodeCount() + ProjectNet.Count(ocPipe) + ProjectNet.Count(ocPump)
                           + ProjectNet.Count(ocValve));
            for (int c = ocJunction; c <= ocValve; ++c)
                for (int i = 0; i < ProjectNet.Count(c); ++i)
                    before.push_back(IsNodeCategory(c) ? ProjectNet.NodeAt(c, i)->ColorClass
                                                       : ProjectNet.LinkAt(c, i)->ColorClass);
        }
        // The hook, if set, is responsible for moving to the period; the fallback only works out
        // the classes of result variables again.
        if (Hooks.ChangePeriod) {
            Hooks.ChangePeriod(period);
        } else {
            if (nodes)
                RefreshNodeClasses();
            if (links)
                RefreshLinkClasses();
        }
        bool changed = false;
        if (nodes || links) {
            std::size_t k = 0;
            for (int c = ocJunction; c <= ocValve && !changed; ++c)
                for (int i = 0; i < ProjectNet.Count(c) && !changed; ++i, ++k) {
                    const int now = IsNodeCategory(c) ? ProjectNet.NodeAt(c, i)->ColorClass
                                                      : ProjectNet.LinkAt(c, i)->ColorClass;
                    // More objects than were copied also counts as a change, which keeps before[k]
                    // within bounds.
                    changed = k >= before.size() || before[k] != now;
                }
        }
        // Flow can turn round without a change of colour class, so visible arrows call for a
        // redraw as well.
        if (changed || (DisplaySettings.FlowArrowKind != 0 && ZoomPercent >= DisplaySettings.ArrowMinZoom))
            RedrawMap();
    }
    // Displays the edited object again, so that values which depend on the period are brought up
    // to date.
    if (EditedKind >= 0)
        ShowProperties(EditedKind, EditedIndex);
}

// Turns a start time of day and a number of elapsed seconds into a text such as "Day 1, 2:00 AM".
// The start may be a plain number of hours or a clock time with or without AM or PM. On failure it
// returns false and leaves the text empty.
bool ClockText(const QString& clockStart, long long seconds, QString& text)
{
    text.clear();
    QString t = clockStart.trimmed().toUpper();
    double hours = -1.0;
    if (IsNumberText(t)) {
        float h = 0.0f;
        TextToSingle(t, h);
        hours = h;
    } else {
        int ampm = 0;
        if (t.endsWith("AM"))
            ampm = 1;
        else if (t.endsWith("PM"))
            ampm = 2;
        if (ampm)
            t = t.left(t.size() - 2).trimmed();
        // A negative result means that the text could not be read as a time.
        hours = TextToHours(t);
        if (hours < 0)
            return false;
        if (ampm) {
            // With AM or PM the hours must lie below 13. Twelve counts as 0 first, so 12:30 AM
            // becomes 0.5 and 12:30 PM becomes 12.5.
            if (hours >= 13.0 || hours < 0)
                return false;
            if (hours >= 12.0)
                hours -= 12.0;
            if (ampm == 2)
                hours += 12.0;
        }
    }
    // Written with a negation so that a value that is not a number fails too; 24 itself is outside
    // the day.
    if (!(hours >= 0.0) || hours >= 24.0)
        return false;
    // Rounding to whole seconds stops a fraction such as a third of an hour from losing a second,
    // and with it the minute shown.
    const long long clock = std::llround(hours * 3600.0);
    // Days count full spans of 24 hours since the start, not midnights. A start at 18:00 and 28800
    // seconds give 93600 % 86400 = 7200, which is 2:00 AM, still on day 1.
    const long long day = seconds >= 0 ? seconds / 86400 : 0;
    long long ofDay = (clock + seconds) % 86400;
    // The remainder of a negative sum is negative in C++, so a day is added to bring it into
    // range.
    if (ofDay < 0)
        ofDay += 86400;
    const int h = static_cast<int>(ofDay / 3600);
    const int m = static_cast<int>((ofDay % 3600) / 60);
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    const int h12 = h % 12 == 0 ? 12 : h % 12;
    text = QString("Day %1, %2:%3 %4")
               .arg(day + 1)
               .arg(h12)
               .arg(m, 2, 10, QChar('0'))
               .arg(h < 12 ? "AM" : "PM");
    return true;
}

void TBrowserForm::UpdateTimeCaption()
{
    // Period 4 with a step of 1800 and a start of 3600 seconds gives 10800. The product is formed
    // in 64 bits to avoid overflow.
    const long long seconds = static_cast<long long>(ViewPeriod) * summary_.ReportStep + summary_.ReportStart;
    // An unreadable start time leaves the caption empty, and the hook is still called so that an
    // old caption disappears.
    if (!ClockText(clockStart_, seconds, timeCaption_))
        timeCaption_.clear();
    if (timeListBox_->count() == 0)
        timeCaption_.clear();
    if (Hooks.SetTimeCaption)
        Hooks.SetTimeCaption(timeCaption_);
}

// Names the quality variable after the project's quality parameter. A trace adds its node, so
// parameter text P and node N1 give "P N1"; with no parameter the name stays "Quality".
QString QualityVariableCaption()
{
    const QString param = ProjectNet.Options.PropValues.value(opt::QualParam).trimmed();
    QString caption = "Quality";
    const TQualParam type = QualParamOf(param);
    if (type != qpNone && !param.isEmpty()) {
        caption = param;
        if (type == qpTrace)
            caption += " " + ProjectNet.Options.PropValues.value(opt::TraceNode).trimmed();
    }
    return caption;
}

void TBrowserForm::RenameQualityVariables()
{
    const QString caption = QualityVariableCaption();
    // Positions 7 and 11 are the quality entries of the two boxes and must follow the order of
    // NodeVarTable and LinkVarTable.
    nodeViewBox_->setItemText(7, caption);
    linkViewBox_->setItemText(11, caption);
}

// ------------------------------------------------------------------------
// Animation

int TBrowserForm::AnimationInterval() const
{
    // The slider runs from 0 to 10: position 0 gives 1100 ms between steps, 5 gives 600 and 10
    // gives 100.
    return (10 - vcrSpeedBar_->value() + 1) * 100;
}

bool TBrowserForm::Animating() const
{
    return vcrTimer_->isActive();
}

// Animation needs results, more than one period and at least one result variable on the map. When
// one of these is lost, a running animation is stopped as well.
void TBrowserForm::UpdateVCRStatus()
{
    const bool enabled = ResultsAvailable && timeListBox_->count() > 1
                         && (NodeVariableIsResult() || LinkVariableIsResult());
    for (QWidget* w : {static_cast<QWidget*>(vcrRewind_), static_cast<QWidget*>(vcrBack_),
                       static_cast<QWidget*>(vcrPause_), static_cast<QWidget*>(vcrFwd_),
                       static_cast<QWidget*>(vcrSpeedBar_)})
        w->setEnabled(enabled);
    if (!enabled)
        VCRStop();
}

// Starts the animation forwards, or turns a backward one round, by leaving just one of the two
// direction buttons checked.
void TBrowserForm::VCRForward()
{
    vcrBack_->setChecked(false);
    if (!vcrFwd_->isEnabled()) {
        vcrFwd_->setChecked(false);
        return;
    }
    // The click has already toggled the button, so a second click would leave it unchecked;
    // checking it here keeps the animation going.
    vcrFwd_->setChecked(true);
    vcrTimer_->setInterval(AnimationInterval());
    vcrTimer_->start();
}

// The mirror image of VCRForward; both share one timer, so starting here replaces a forward run.
void TBrowserForm::VCRBack()
{
    vcrFwd_->setChecked(false);
    if (!vcrBack_->isEnabled()) {
        vcrBack_->setChecked(false);
        return;
    }
    vcrBack_->setChecked(true);
    vcrTimer_->setInterval(AnimationInterval());
    vcrTimer_->start();
}

void TBrowserForm::VCRStop()
{
    vcrTimer_->stop();
    // Unchecking both buttons removes the direction, so a later tick would find nothing to do.
    vcrFwd_->setChecked(false);
    vcrBack_->setChecked(false);
}

void TBrowserForm::VCRRewind()
{
    // The timer stops first, so no further step follows the return to period 0.
    VCRStop();
    ChoosePeriod(0);
}

void TBrowserForm::VCRTick()
{
    const int n = timeListBox_->count();
    // The list may have shrunk since the start; with one period or none there is nowhere to step
    // to.
    if (n <= 1) {
        VCRStop();
        return;
    }
    // Both directions wrap round. With 25 periods, 24 is followed by 0 going forwards, and going
    // back from 0 gives (0 - 1 + 25) % 25 = 24; adding n keeps the value from turning negative.
    if (vcrFwd_->isChecked())
        ChoosePeriod((ViewPeriod + 1) % n);
    else if (vcrBack_->isChecked())
        ChoosePeriod((ViewPeriod - 1 + n) % n);
    else
        VCRStop();
}
