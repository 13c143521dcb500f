/*
 * Collects what to graph: a graph type, nodes or links, a parameter, a time period and a list of
 * objects. Changing the graph type sets which controls apply, and changing the object type refills
 * the parameters and restarts the list, because its IDs belong to one object type. Objects come
 * from the current selection in the shared globals, whether by the Add button or by a drop. OK
 * checks the choices, packs them into a TGraphRequest, closes the window and hands the request to
 * OnRequest.
 */
#include "Dgraph.h"

#include "Fbrowser.h"
#include "Udialogs.h"
#include "Ugraphfiles.h"
#include "Umap.h"
#include "Uoutput.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The window built last, or null. The constructor sets it and the destructor clears it, so it does
// not outlive the window it points to.
TGraphSelectForm* instance = nullptr;

const char* const ProfileFilter = "Profile files (*.PRO)|*.pro;*.PRO|All files|*.*";

// The position in this list is the graph kind: it serves as button index, as button group ID and
// as the result of GraphKind, so the order must match the gk values.
const std::array<const char*, 5> GraphTypeCaptions = {"Time Series", "Profile Plot", "Contour Plot",
                                                      "Frequency Plot", "System Flow"};

} // namespace

TGraphSelectForm* TGraphSelectForm::Instance() { return instance; }

TGraphSelectForm::TGraphSelectForm(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    instance = this;
    setObjectName("GraphSelectForm");
    setWindowTitle("Graph Selection");
    // Closing destroys the window, so the next use needs a new one, and Instance() becomes null
    // through the destructor.
    setAttribute(Qt::WA_DeleteOnClose);
    setAcceptDrops(true);

    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* typeGroup = new QGroupBox("Graph Type", this);
    auto* typeLayout = new QVBoxLayout(typeGroup);
    auto* types = new QButtonGroup(this);
    for (int k = 0; k < 5; ++k) {
        auto* button = new QRadioButton(GraphTypeCaptions[static_cast<std::size_t>(k)], typeGroup);
        typeButtons_[static_cast<std::size_t>(k)] = button;
        types->addButton(button, k);
        typeLayout->addWidget(button);
    }
    left->addWidget(typeGroup);
    objectGroup_ = new QGroupBox("Object Type", this);
    auto* objectLayout = new QVBoxLayout(objectGroup_);
    nodesButton_ = new QRadioButton("Nodes", objectGroup_);
    linksButton_ = new QRadioButton("Links", objectGroup_);
    objectLayout->addWidget(nodesButton_);
    objectLayout->addWidget(linksButton_);
    left->addWidget(objectGroup_);
    auto* parameterLabel = new QLabel("Parameter", this);
    parameterBox_ = new QComboBox(this);
    left->addWidget(parameterLabel);
    left->addWidget(parameterBox_);
    periodPanel_ = new QWidget(this);
    auto* periodLayout = new QVBoxLayout(periodPanel_);
    periodLayout->setContentsMargins(0, 0, 0, 0);
    periodLayout->addWidget(new QLabel("Time Period", periodPanel_));
    periodBox_ = new QComboBox(periodPanel_);
    periodLayout->addWidget(periodBox_);
    left->addWidget(periodPanel_);
    left->addStretch();
    layout->addLayout(left);

    auto* right = new QVBoxLayout;
    itemsGroup_ = new QGroupBox("Nodes to Graph", this);
    auto* itemsLayout = new QGridLayout(itemsGroup_);
    itemsList_ = new QListWidget(itemsGroup_);
    itemsList_->setAcceptDrops(true);
    itemsList_->viewport()->setAcceptDrops(true);
    // Drag and drop events of a list go to its viewport, not to the list or this window, so they
    // are caught there and passed to this window's handlers.
    itemsList_->viewport()->installEventFilter(this);
    itemsLayout->addWidget(itemsList_, 0, 0, 6, 1);
    addButton_ = new QPushButton("Add", itemsGroup_);
    deleteButton_ = new QPushButton("Delete", itemsGroup_);
    upButton_ = new QPushButton("Move Up", itemsGroup_);
    downButton_ = new QPushButton("Move Down", itemsGroup_);
    loadButton_ = new QPushButton("Load...", itemsGroup_);
    saveButton_ = new QPushButton("Save...", itemsGroup_);
    int row = 0;
    for (QPushButton* b : {addButton_, deleteButton_, upButton_, downButton_, loadButton_, saveButton_})
        itemsLayout->addWidget(b, row++, 1);
    right->addWidget(itemsGroup_);
    auto* buttons = new QHBoxLayout;
    okButton_ = new QPushButton("OK", this);
    cancelButton_ = new QPushButton("Cancel", this);
    okButton_->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);
    right->addLayout(buttons);
    layout->addLayout(right);

    connect(addButton_, &QPushButton::clicked, this, [this] { BtnAddClick(); });
    connect(deleteButton_, &QPushButton::clicked, this, [this] { BtnDeleteClick(); });
    connect(upButton_, &QPushButton::clicked, this, [this] { BtnMoveUpClick(); });
    connect(downButton_, &QPushButton::clicked, this, [this] { BtnMoveDownClick(); });
    connect(loadButton_, &QPushButton::clicked, this, [this] { BtnLoadClick(); });
    connect(saveButton_, &QPushButton::clicked, this, [this] { BtnSaveClick(); });
    connect(okButton_, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { close(); });

    // The browser's time list, starting at its period (the results' own
    // period labels without a browser).
    if (const TBrowserForm* browser = BrowserForm()) {
        // The labels are copied once; a time list that changes later does not reach this window.
        const QComboBox* times = browser->TimeListBox();
        for (int i = 0; i < times->count(); ++i)
            periodBox_->addItem(times->itemText(i));
        periodBox_->setCurrentIndex(times->currentIndex());
    } else {
        periodBox_->addItems(ResultsSummary().Labels);
        // A period outside the labels is ignored, and the box stays on its first entry.
        if (ViewPeriod >= 0 && ViewPeriod < periodBox_->count())
            periodBox_->setCurrentIndex(ViewPeriod);
    }

    // Opening choices.
    (IsLinkCategory(CurrentCategory) ? linksButton_ : nodesButton_)->setChecked(true);
    // Without results the window opens on the contour plot instead of a time series.
    typeButtons_[ResultsAvailable ? gkTimeSeries : gkContour]->setChecked(true);
    // The signals are not connected yet, so both updates are run by hand. The graph type goes
    // first because it sets itemsEnabled_, which ObjectTypeChange reads to decide whether to add
    // the current object.
    GraphTypeChange();
    ObjectTypeChange();
    // idClicked reports clicks by the user only, which is why SetGraphKind makes the call itself.
    connect(types, &QButtonGroup::idClicked, this, [this] { GraphTypeChange(); });
    // The two buttons exclude each other, so the nodes button toggles on each switch in either
    // direction; connecting the links button too would run the change twice.
    connect(nodesButton_, &QRadioButton::toggled, this, [this](bool) { ObjectTypeChange(); });
}

TGraphSelectForm::~TGraphSelectForm()
{
    // A newer window may have taken over the pointer while this one was still open; it must not be
    // cleared then.
    if (instance == this)
        instance = nullptr;
}

int TGraphSelectForm::GraphKind() const
{
    for (int k = 0; k < 5; ++k)
        if (typeButtons_[static_cast<std::size_t>(k)]->isChecked())
            return k;
    return gkTimeSeries;
}

void TGraphSelectForm::SetGraphKind(int kind)
{
    // An unknown kind goes to the nearest valid one: 7 checks button 4, and -1 checks button 0.
    typeButtons_[static_cast<std::size_t>(std::clamp(kind, 0, 4))]->setChecked(true);
    GraphTypeChange();
}

bool TGraphSelectForm::LinksChosen() const { return linksButton_->isChecked(); }

// The refill follows from the toggled signal, so asking for the type already chosen leaves the
// item list untouched.
void TGraphSelectForm::SetLinks(bool links) { (links ? linksButton_ : nodesButton_)->setChecked(true); }

QStringList TGraphSelectForm::Items() const
{
    QStringList items;
    for (int i = 0; i < itemsList_->count(); ++i)
        items << itemsList_->item(i)->text();
    return items;
}

void TGraphSelectForm::FillParameters()
{
    const bool links = LinksChosen();
    // Variables count from 1 and combo rows from 0, so variable 3 is row 2; each row carries its
    // variable as data for BtnOKClick. A view variable outside 1 to n falls back to the first row.
    const int current = links ? LinkViewVariable : NodeViewVariable;
    parameterBox_->clear();
    const int n = GraphParameterCount(links, ResultsAvailable);
    for (int v = 1; v <= n; ++v)
        parameterBox_->addItem(GraphVariableCaption(links, v), v);
    parameterBox_->setCurrentIndex(current >= 1 && current <= n ? current - 1 : 0);
}

void TGraphSelectForm::GraphTypeChange()
{
    const int kind = GraphKind();
    const TGraphTypeEffects e = GraphTypeEffects(kind);
    periodPanel_->setVisible(e.PeriodShown && ResultsAvailable);
    parameterBox_->setEnabled(e.ParameterEnabled);
    if (e.ClearItems)
        itemsList_->clear();
    // Must be set before the nodes button is forced below, since that runs ObjectTypeChange at
    // once, and it adds the current object only if this is already true for the new type.
    itemsEnabled_ = e.ItemsEnabled;
    if (e.ForceNodes && !nodesButton_->isChecked())
        nodesButton_->setChecked(true);  // the object type change follows
    objectGroup_->setEnabled(e.ObjectTypeEnabled);
    itemsGroup_->setEnabled(e.ItemsEnabled);
    loadButton_->setVisible(e.ProfileFiles);
    saveButton_->setVisible(e.ProfileFiles);
}

void TGraphSelectForm::ObjectTypeChange()
{
    FillParameters();
    // IDs of nodes mean nothing among links, so the list is emptied and starts again with the
    // current object, if that is of the new type. A mismatch is passed over without a message
    // here, as the user did not ask to add anything.
    itemsList_->clear();
    itemsGroup_->setTitle(LinksChosen() ? "Links to Graph" : "Nodes to Graph");
    if (itemsEnabled_)
        AddCurrentObject(true);
}

// Writes `id` only when it returns true. The category is checked before it serves as an index, and
// the index against the network's count, so having nothing selected simply gives false.
bool TGraphSelectForm::CurrentObjectIs(bool links, QString& id)
{
    const int category = CurrentCategory;
    if (category < 0 || category >= CATEGORY_COUNT)
        return false;
    const int index = CurrentIndex[static_cast<std::size_t>(category)];
    if (index < 0 || index >= ProjectNet.Count(category))
        return false;
    // Each side tests for its own type, so a category that is neither node nor link fails for
    // both.
    if (links ? !IsLinkCategory(category) : !IsNodeCategory(category))
        return false;
    id = ProjectNet.IdAt(category, index);
    return true;
}

void TGraphSelectForm::AddCurrentObject(bool quiet)
{
    QString id;
    if (!CurrentObjectIs(LinksChosen(), id)) {
        if (!quiet)
            ShowError(LinksChosen() ? "Must select a link object from Browser"
                                    : "Must select a node object from Browser");
        return;
    }
    // Nothing looks for an equal ID, so adding the same object twice lists it twice.
    itemsList_->addItem(id);
    itemsList_->setCurrentRow(itemsList_->count() - 1);
}

void TGraphSelectForm::BtnAddClick() { AddCurrentObject(false); }

void TGraphSelectForm::DropItem()
{
    if (itemsEnabled_)
        AddCurrentObject(true);
}

void TGraphSelectForm::BtnDeleteClick()
{
    const int row = itemsList_->currentRow();
    if (row < 0)
        return;
    // takeItem gives up ownership of the item, so it has to be deleted here.
    delete itemsList_->takeItem(row);
    if (itemsList_->count() > 0)
        itemsList_->setCurrentRow(std::min(row, itemsList_->count() - 1));
}

void TGraphSelectForm::BtnMoveUpClick()
{
    const int row = itemsList_->currentRow();
    // Covers both no selection (-1) and the top row, which cannot go higher.
    if (row <= 0)
        return;
    // Between taking and inserting, the item belongs to no list. Reinserting the same item, not a
    // copy, keeps whatever it carries.
    QListWidgetItem* item = itemsList_->takeItem(row);
    itemsList_->insertItem(row - 1, item);
    itemsList_->setCurrentRow(row - 1);
}

void TGraphSelectForm::BtnMoveDownClick()
{
    const int row = itemsList_->currentRow();
    if (row < 0 || row >= itemsList_->count() - 1)
        return;
    QListWidgetItem* item = itemsList_->takeItem(row);
    // After the item is taken, the one below has moved up to `row`, so row + 1 is the place just
    // after it: in A, B, C, moving A takes it out and inserts it at 1, giving B, A, C.
    itemsList_->insertItem(row + 1, item);
    itemsList_->setCurrentRow(row + 1);
}

void TGraphSelectForm::BtnLoadClick()
{
    TFileRequest request;
    request.Title = "Open Profile";
    request.Filter = ProfileFilter;
    request.DefaultExt = "pro";
    const TFileAnswer answer = Dialogs().OpenFile(request);
    if (answer.FileName.isEmpty())
        return;
    QStringList items;
    QString error;
    // The profile is read into a separate list, so a file that fails leaves the current items in
    // place.
    if (!ReadProfileFile(answer.FileName, items, error)) {
        ShowError(error);
        return;
    }
    itemsList_->clear();
    itemsList_->addItems(items);
    if (!items.isEmpty())
        itemsList_->setCurrentRow(0);
}

void TGraphSelectForm::BtnSaveClick()
{
    QInputDialog query(this);
    query.setWindowTitle("Save Profile");
    query.setLabelText("Profile identifier:");
    // completeBaseName drops only the last extension: a project net.v2.inp suggests "Profile for
    // net.v2".
    query.setTextValue("Profile for " + QFileInfo(ProjectFileName).completeBaseName());
    // The identifier is asked for before the file; cancelling either step writes nothing.
    if (Dialogs().Exec(&query, "save-profile") != 1)
        return;
    TFileRequest request;
    request.Title = "Save Profile As";
    request.Filter = ProfileFilter;
    request.InitialName = "*.pro";
    request.DefaultExt = "pro";
    const TFileAnswer answer = Dialogs().SaveFile(request);
    if (answer.FileName.isEmpty())
        return;
    QString error;
    if (!WriteProfileFile(answer.FileName, query.textValue(), Items(), error))
        ShowError(error);
}

void TGraphSelectForm::BtnOKClick()
{
    const int kind = GraphKind();
    // An empty message means the selection is complete. Otherwise the window stays open with its
    // choices, so the user can correct them.
    const QString message =
        CheckGraphSelection(kind, parameterBox_->currentIndex() >= 0, itemsList_->count(), ResultsAvailable);
    if (!message.isEmpty()) {
        ShowError(message);
        return;
    }
    TGraphRequest request;
    request.GraphKind = kind;
    const bool links = LinksChosen();
    switch (kind) {
    case gkTimeSeries:
        request.ObjectKind = links ? GRAPH_LINKS : GRAPH_NODES;
        break;
    case gkProfile:
    case gkContour:
        // Both kinds take the same object kind, whatever the nodes and links buttons say.
        request.ObjectKind = GRAPH_PROFILE_NODES;
        break;
    case gkFrequency:
        request.ObjectKind = links ? FREQUENCY_LINKS : FREQUENCY_NODES;
        break;
    default:
        request.ObjectKind = 0;
        break;
    }
    // The parameter's item data is the variable number itself, not the combo row. System flow uses
    // no parameter and sends 0.
    request.Variable = kind == gkSystemFlow ? 0 : parameterBox_->currentData().toInt();
    // An empty period box has index -1, which is sent as period 0.
    request.Period = std::max(periodBox_->currentIndex(), 0);
    request.Items = Items();
    // The request is filled completely before this. Closing only schedules the deletion for the
    // event loop, so OnRequest can still be called afterwards, with the window already off the
    // screen.
    close();
    if (OnRequest)
        OnRequest(request);
}

void TGraphSelectForm::dragEnterEvent(QDragEnterEvent* event)
{
    // Having text is all that marks a drag as acceptable; the text itself is not read. A drop adds
    // the object that is current in the browser at that moment.
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
}

void TGraphSelectForm::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
}

void TGraphSelectForm::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasText())
        return;
    event->acceptProposedAction();
    DropItem();
}

bool TGraphSelectForm::eventFilter(QObject* watched, QEvent* event)
{
    // Drops on the items list land here as on the window.
    if (watched == itemsList_->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
            dragEnterEvent(static_cast<QDragEnterEvent*>(event));
            // True stops the event here, so the list does not apply its own drop handling on top.
            // Other events go on as usual.
            return true;
        case QEvent::DragMove:
            dragMoveEvent(static_cast<QDragMoveEvent*>(event));
            return true;
        case QEvent::Drop:
            dropEvent(static_cast<QDropEvent*>(event));
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
