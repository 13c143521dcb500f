/*
 * Builds and runs the dialog in which a result table's kind, columns, sort column and filters are
 * chosen, and gathers the program state it starts from. The radio buttons hold the kind, and
 * ChooseType() makes the other controls follow it, refilling the columns and filter variables when
 * the object switches between nodes and links. Edits stay in the widgets, sortColumn_ and filters_
 * until BtnOKClick() writes them to options_, so cancelling leaves Options() as passed in.
 * filters_ and the filter list run in parallel, row for row; columns count from 1, and a sort
 * column of 0 means no sort.
 */
#include "Dtable.h"

#include "Fbrowser.h"
#include "Udialogs.h"
#include "Umap.h"
#include "Uoutput.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

TTableChoices CurrentTableChoices()
{
    TTableChoices c;
    // Both the flag and an open results reader are needed; otherwise the period count stays 0 and
    // the labels stay empty, which turns the time series types off in the dialog.
    c.ResultsAvailable = ResultsAvailable && ResultsOpen();
    if (c.ResultsAvailable) {
        const TResultsSummary summary = ResultsSummary();
        c.PeriodCount = summary.PeriodCount;
        c.TimeLabels = summary.Labels;
    }
    c.CurrentPeriod = ViewPeriod;
    if (CurrentCategory >= 0 && CurrentCategory < CATEGORY_COUNT) {
        // An index outside its category, as in an empty one, leaves both IDs empty.
        const int i = CurrentIndex[CurrentCategory];
        if (i >= 0 && i < ProjectNet.Count(CurrentCategory)) {
            if (IsNodeCategory(CurrentCategory)) c.CurrentNode = ProjectNet.IdAt(CurrentCategory, i);
            if (IsLinkCategory(CurrentCategory)) c.CurrentLink = ProjectNet.IdAt(CurrentCategory, i);
        }
    }
    // The browser's node view list names the quality variable.
    if (TBrowserForm* browser = BrowserForm(); browser && browser->NodeViewBox()->count() > 7)
        c.QualityCaption = browser->NodeViewBox()->itemText(7);
    // Without a browser, or with fewer than eight entries in its list, the caption keeps its
    // default.
    return c;
}

namespace {
int VariableCount(bool nodes) { return nodes ? TABLE_NODE_COLUMNS : TABLE_LINK_COLUMNS; }
}  // namespace

// Fills the pages first and only then applies the options, because ChooseType() touches widgets of
// all three pages.
TTableOptionsForm::TTableOptionsForm(const TTableOptions& options, const TTableChoices& choices,
                                     bool newTable, QWidget* parent)
    : QDialog(parent), options_(options), choices_(choices), newTable_(newTable)
{
    setWindowTitle(newTable ? "Table Selection" : "Table Options");
    auto* layout = new QVBoxLayout(this);
    pages_ = new QTabWidget(this);
    layout->addWidget(pages_);

    // "Type"
    auto* typePage = new QWidget;
    {
        auto* grid = new QGridLayout(typePage);
        grid->addWidget(new QLabel("Select the type of table to create:"), 0, 0, 1, 2);
        const bool periods = choices_.ResultsAvailable && choices_.PeriodCount > 1;
        const char* captions[4] = {"Network Nodes", "Network Links", "Time series for node",
                                   "Time series for link"};
        auto* group = new QButtonGroup(typePage);
        for (int k = 0; k < 4; ++k) {
            QString caption = captions[k];
            if (k < 2 && periods) caption += " at";
            typeButtons_[k] = new QRadioButton(caption);
            // The button's ID is the table kind, k + 1, so idClicked can hand it straight to
            // ChooseType().
            group->addButton(typeButtons_[k], k + 1);
            grid->addWidget(typeButtons_[k], k + 1, 0);
            // Time series need results over several periods.
            if (k >= 2) typeButtons_[k]->setEnabled(periods);
        }
        timeList_ = new QComboBox;
        timeList_->addItems(choices_.TimeLabels);
        // The browser's period may lie outside the labels, for instance when there are none; the
        // list then keeps its own selection.
        if (choices_.CurrentPeriod >= 0 && choices_.CurrentPeriod < timeList_->count())
            timeList_->setCurrentIndex(choices_.CurrentPeriod);
        timeList_->setVisible(periods);
        grid->addWidget(timeList_, 1, 1, 2, 1, Qt::AlignVCenter);
        idBox_ = new QLineEdit;
        idBox_->setObjectName("IdBox");
        grid->addWidget(idBox_, 3, 1, 2, 1, Qt::AlignVCenter);
        grid->setRowStretch(5, 1);
        connect(group, &QButtonGroup::idClicked, this, [this](int id) { ChooseType(id); });
    }
    // The page's controls are made for an open table too, since Kind() and ChooseType() read the
    // radio buttons in both modes.
    if (newTable) pages_->addTab(typePage, "Type");
    else typePage->hide();

    // "Columns"
    auto* columnsPage = new QWidget;
    {
        auto* v = new QVBoxLayout(columnsPage);
        v->addWidget(new QLabel("Select which columns to include in the table:"));
        columnList_ = new QListWidget;
        v->addWidget(columnList_);
        sortBox_ = new QCheckBox("Sorted by");
        v->addWidget(sortBox_);
        connect(columnList_, &QListWidget::itemChanged, this, &TTableOptionsForm::ColumnItemChanged);
        connect(columnList_, &QListWidget::currentRowChanged, this, [this] { CurrentColumnChanged(); });
        // Connected to clicked, which fires for the user's clicks but not for setChecked(), so
        // UpdateSortBox() can set the box without running SortBoxClicked().
        connect(sortBox_, &QCheckBox::clicked, this, &TTableOptionsForm::SortBoxClicked);
    }
    pages_->addTab(columnsPage, "Columns");

    // "Filters"
    auto* filtersPage = new QWidget;
    {
        auto* v = new QVBoxLayout(filtersPage);
        v->addWidget(new QLabel("Define conditions for selecting table entries:"));
        auto* row = new QHBoxLayout;
        filterVariable_ = new QComboBox;
        filterRelation_ = new QComboBox;
        // The position in this list is what BtnAddClick() stores as the filter's Comparison, so
        // the order of ComparisonNames matters.
        for (const char* name : ComparisonNames) filterRelation_->addItem(name);
        filterValue_ = new QLineEdit;
        row->addWidget(filterVariable_);
        row->addWidget(filterRelation_);
        row->addWidget(filterValue_);
        v->addLayout(row);
        auto* lower = new QHBoxLayout;
        filterList_ = new QListWidget;
        lower->addWidget(filterList_);
        auto* buttons = new QVBoxLayout;
        btnAdd_ = new QPushButton("Add");
        btnDelete_ = new QPushButton("Delete");
        buttons->addWidget(btnAdd_);
        buttons->addWidget(btnDelete_);
        buttons->addStretch();
        lower->addLayout(buttons);
        v->addLayout(lower);
        connect(btnAdd_, &QPushButton::clicked, this, &TTableOptionsForm::BtnAddClick);
        connect(btnDelete_, &QPushButton::clicked, this, &TTableOptionsForm::BtnDeleteClick);
    }
    pages_->addTab(filtersPage, "Filters");

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &TTableOptionsForm::BtnOKClick);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Start from the options: a new table from its kind (nodes by default),
    // the ID box from the browser's current object.
    int kind = options_.TableKind == tkNone ? tkNodes : options_.TableKind;
    if (kind >= tkNodeSeries && !typeButtons_[kind - 1]->isEnabled()) kind = kind - 2;
    // Set before ChooseType(), because FillColumns() selects the row of the sort column.
    sortColumn_ = options_.SortColumn;
    const int n = options_.FilterCount();
    for (int f = 0; f < n; ++f) {
        filters_.push_back(options_.Conditions[f]);
        filterList_->addItem(options_.ConditionLines.value(f));
    }
    typeButtons_[kind - 1]->setChecked(true);
    // With 0 here ChooseType() fills the columns for the first time without taking it for a change
    // of object, which would drop the sort and filters just loaded.
    shownKind_ = 0;
    ChooseType(kind);
    // This comes after ChooseType(), which may have put the browser's current object into the box;
    // a series table must show its own object.
    if (options_.TableKind == tkNodeSeries || options_.TableKind == tkLinkSeries)
        idBox_->setText(options_.SeriesObject);
    else if (idBox_->text().isEmpty())
        idBox_->setText(!choices_.CurrentNode.isEmpty() ? choices_.CurrentNode : choices_.CurrentLink);
    pages_->setCurrentIndex(0);
    resize(360, 320);
}

bool TTableOptionsForm::NodeKind() const { return Kind() == tkNodes || Kind() == tkNodeSeries; }

int TTableOptionsForm::Kind() const
{
    // The kinds run from 1 to 4 in button order. With no button checked the answer is a node
    // table.
    for (int k = 0; k < 4; ++k)
        if (typeButtons_[k]->isChecked()) return k + 1;
    return tkNodes;
}

// Runs both for a click and for direct calls; a kind out of range is ignored. Going from nodes to
// a node series keeps columns, sort and filters, while going from nodes to links rebuilds them.
void TTableOptionsForm::ChooseType(int kind)
{
    if (kind < tkNodes || kind > tkLinkSeries) return;
    // The button must be checked before FillColumns() and UpdateSortBox() run, as both find the
    // kind through the buttons.
    typeButtons_[kind - 1]->setChecked(true);
    const bool periods = choices_.ResultsAvailable && choices_.PeriodCount > 1;
    timeList_->setEnabled(kind <= tkLinks && periods);
    idBox_->setEnabled(kind >= tkNodeSeries);
    // The browser's current node or link, when it has one of the kind.
    if (kind == tkNodeSeries && !choices_.CurrentNode.isEmpty()) idBox_->setText(choices_.CurrentNode);
    if (kind == tkLinkSeries && !choices_.CurrentLink.isEmpty()) idBox_->setText(choices_.CurrentLink);
    const bool nodes = kind == tkNodes || kind == tkNodeSeries;
    const bool shownNodes = shownKind_ == tkNodes || shownKind_ == tkNodeSeries;
    // Column numbers mean different variables for nodes and links, so a sort or filter on column 3
    // of one would point at something else in the other.
    if (shownKind_ == 0 || nodes != shownNodes) {
        // Another object kind: its variables, ticked by the results state;
        // the filters and the sort of the other kind go.
        if (shownKind_ != 0) {
            sortColumn_ = 0;
            filters_.clear();
            filterList_->clear();
        }
        shownKind_ = kind;
        FillColumns(true);
        filterVariable_->clear();
        for (int v = 1; v <= VariableCount(nodes); ++v)
            filterVariable_->addItem(TableVariableName(nodes, v, choices_.QualityCaption));
    }
    shownKind_ = kind;
    UpdateSortBox();
}

// Rebuilds the tick list from options_, not from the ticks on screen, so switching to the other
// object and back loses unsaved ticks. The options' own columns are used when they belong to the
// object shown, the defaults otherwise.
void TTableOptionsForm::FillColumns(bool fromDefaults)
{
    const bool nodes = NodeKind();
    TTableOptions ticks = options_;
    if (fromDefaults && options_.TableKind == tkNone) DefaultTableColumns(ticks, choices_.ResultsAvailable);
    else if (fromDefaults && ticks.IsNodeTable() != nodes) DefaultTableColumns(ticks, choices_.ResultsAvailable);
    // The items are already in the list when their flags and ticks are set, so each change signals
    // ColumnItemChanged(); the flag keeps it from reacting to a half-filled list.
    filling_ = true;
    columnList_->clear();
    for (int v = 1; v <= VariableCount(nodes); ++v) {
        auto* item = new QListWidgetItem(TableVariableName(nodes, v, choices_.QualityCaption), columnList_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        const bool on = nodes ? ticks.NodeColumns[v - 1] : ticks.LinkColumns[v - 1];
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    filling_ = false;
    // Sort column 3 selects row 2; without a sort the first row is selected.
    columnList_->setCurrentRow(sortColumn_ > 0 ? sortColumn_ - 1 : 0);
    UpdateSortBox();
}

// The one check box serves whichever column is selected: its caption names that column, and it is
// ticked only if the table sorts by it. Series kinds disable it.
void TTableOptionsForm::UpdateSortBox()
{
    const int row = columnList_->currentRow();
    const bool network = Kind() == tkNodes || Kind() == tkLinks;
    sortBox_->setEnabled(network && row >= 0);
    sortBox_->setText(row >= 0 ? "Sorted by " + columnList_->item(row)->text() : QString("Sorted by"));
    sortBox_->setChecked(network && row >= 0 && sortColumn_ == row + 1);
}

void TTableOptionsForm::CurrentColumnChanged() { UpdateSortBox(); }

void TTableOptionsForm::ColumnItemChanged(QListWidgetItem* item)
{
    if (filling_) return;
    const int v = columnList_->row(item) + 1;
    // A column that is not shown cannot remain the sort column, so unticking row 2 clears a sort
    // on column 3.
    if (item->checkState() != Qt::Checked && v == sortColumn_) sortColumn_ = 0;
    UpdateSortBox();
}

void TTableOptionsForm::SortBoxClicked(bool checked)
{
    const int row = columnList_->currentRow();
    if (row < 0) return;
    if (checked) {
        sortColumn_ = row + 1;
        // Sorting by a column also includes it in the table, the counterpart of the rule in
        // ColumnItemChanged().
        columnList_->item(row)->setCheckState(Qt::Checked);
    } else if (sortColumn_ == row + 1) {
        sortColumn_ = 0;
    }
    UpdateSortBox();
}

void TTableOptionsForm::BtnAddClick()
{
    const QString value = filterValue_->text().trimmed();
    if (value.isEmpty()) return;
    // BtnOKClick() copies filters_ by index into the options' Conditions, so the limit has to hold
    // here.
    if (static_cast<int>(filters_.size()) >= MAX_FILTERS) {
        ShowWarning("Maximum number of filters has been reached.");
        return;
    }
    TFilter f;
    // Filter columns count from 1, the combo box from 0. The operand is kept as trimmed text and
    // is not checked for being a number.
    f.FilterColumn = filterVariable_->currentIndex() + 1;
    f.Comparison = static_cast<std::uint8_t>(std::max(filterRelation_->currentIndex(), 0));
    f.Operand = value;
    filters_.push_back(f);
    filterList_->addItem(filterVariable_->currentText() + " " + filterRelation_->currentText() + " " + value);
}

void TTableOptionsForm::BtnDeleteClick()
{
    const int row = filterList_->currentRow();
    if (row < 0 || row >= static_cast<int>(filters_.size())) return;
    filters_.erase(filters_.begin() + row);
    // takeItem() hands the item over to the caller, who has to delete it. Both erasures use the
    // same row to keep the lists in step.
    delete filterList_->takeItem(row);
}

void TTableOptionsForm::BtnOKClick()
{
    // An open table keeps its kind even if the constructor checked a fallback button because no
    // time series was available.
    const int kind = newTable_ ? Kind() : options_.TableKind;
    if (newTable_ && (kind == tkNodeSeries || kind == tkLinkSeries)) {
        const QString id = idBox_->text().trimmed();
        int category = -1, index = -1;
        // The lookup comes before any change to options_, so an unknown ID leaves them untouched
        // and the dialog open.
        const bool found = kind == tkNodeSeries ? ProjectNet.LookupNode(id, category, index)
                                                : ProjectNet.LookupLink(id, category, index);
        if (!found) {
            ShowError((kind == tkNodeSeries ? "There is no Node " : "There is no Link ") + id);
            return;
        }
        options_.SeriesObject = ProjectNet.IdAt(category, index);
    }
    options_.TableKind = kind;
    // Otherwise the time list was no real choice, and ShownPeriod keeps the value it came with.
    if (newTable_ && (kind == tkNodes || kind == tkLinks) && choices_.ResultsAvailable && choices_.PeriodCount > 1)
        options_.ShownPeriod = std::max(timeList_->currentIndex(), 0);
    const bool nodes = kind == tkNodes || kind == tkNodeSeries;
    // Both sets are cleared and only the one of the table's object is filled again; row r is array
    // element r.
    options_.NodeColumns.fill(false);
    options_.LinkColumns.fill(false);
    for (int r = 0; r < columnList_->count(); ++r) {
        const bool on = columnList_->item(r)->checkState() == Qt::Checked;
        if (nodes) options_.NodeColumns[r] = on;
        else options_.LinkColumns[r] = on;
    }
    options_.SortColumn = (kind == tkNodes || kind == tkLinks) ? sortColumn_ : 0;
    // Emptying all conditions first removes old ones beyond the new count, as when three filters
    // become one.
    options_.Conditions.fill(TFilter{});
    options_.ConditionLines.clear();
    for (int f = 0; f < static_cast<int>(filters_.size()); ++f) {
        options_.Conditions[f] = filters_[f];
        options_.ConditionLines << filterList_->item(f)->text();
    }
    accept();
}
