/*
 * Edits one property of the junctions or pipes in an outlined map region, optionally just those
 * that meet a condition. GroupEdit shows the form and after OK turns its controls into a request;
 * ApplyGroupEdit passes that to the model, then brings the map colours, the property editor and
 * the modified state up to date. The two value boxes are TFilterEdit fields, which refuse typed
 * characters that the chosen property's filter does not accept. The help callback kept here is
 * shared with other tool windows through ShowToolHelp.
 */
#include "Dgrouped.h"

#include "PropEdit.h"
#include "Udialogs.h"
#include "Uinput.h"
#include "Umap.h"
#include "Umapcanvas.h"
#include "Uutils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// ------------------------------------------------------------------------
// TFilterEdit

TFilterEdit::TFilterEdit(QWidget* parent) : QLineEdit(parent) {}

void TFilterEdit::keyPressEvent(QKeyEvent* event)
{
    const QString typed = event->text();
    // Only a single printable character is tested; Backspace, arrows and Ctrl shortcuts go on to
    // QLineEdit.
    if (typed.size() == 1 && typed[0].isPrint() && !(event->modifiers() & Qt::ControlModifier)) {
        // A typed character replaces the selection, so the filter gets its start and length: with
        // "2." selected in "12.5" these are 1 and 2. With nothing selected they are the cursor
        // position and 0.
        const int selStart = hasSelectedText() ? selectionStart() : cursorPosition();
        const int selLength = hasSelectedText() ? static_cast<int>(selectedText().size()) : 0;
        if (FilterChar(filter_, text(), selStart, selLength, cursorPosition(), typed[0]) != TFilterResult::Accept) {
            // Accepting the event ends a refused key here, so it is not passed on to the dialog.
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

// ------------------------------------------------------------------------
// Dialog

namespace {
const char* const ActionWords[3] = {"with", "by", "to"};
std::function<void(int, QWidget*)> toolHelp;
constexpr int GroupEditHelp = 282;
}  // namespace

void SetToolHelp(std::function<void(int context, QWidget* parent)> help) { toolHelp = std::move(help); }

void ShowToolHelp(int context, QWidget* parent)
{
    if (toolHelp) toolHelp(context, parent);
}

TGroupEditForm::TGroupEditForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Group Edit");
    setProperty("HelpContext", 282);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);

    grid->addWidget(new QLabel("For all"), 0, 0);
    objects_ = new QComboBox;
    objects_->addItems({"Junctions", "Pipes"});
    grid->addWidget(objects_, 0, 1);
    grid->addWidget(new QLabel("within the outlined area"), 0, 2, 1, 2);

    with_ = new QCheckBox("with");
    grid->addWidget(with_, 1, 0);
    conditionProperty_ = new QComboBox;
    grid->addWidget(conditionProperty_, 1, 1);
    relation_ = new QComboBox;
    relation_->addItems({"Below", "Equal To", "Above"});
    grid->addWidget(relation_, 1, 2);
    conditionValue_ = new TFilterEdit;
    conditionValue_->setObjectName("ConditionValue");
    grid->addWidget(conditionValue_, 1, 3);

    action_ = new QComboBox;
    action_->addItems({"Replace", "Multiply", "Add"});
    grid->addWidget(action_, 2, 0);
    editedProperty_ = new QComboBox;
    grid->addWidget(editedProperty_, 2, 1);
    actionLabel_ = new QLabel(ActionWords[0]);
    grid->addWidget(actionLabel_, 2, 2, Qt::AlignCenter);
    newValue_ = new TFilterEdit;
    newValue_->setObjectName("NewValue");
    grid->addWidget(newValue_, 2, 3);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help);
    box->button(QDialogButtonBox::Help)->setText("&Help");
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &TGroupEditForm::BtnOKClick);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(box, &QDialogButtonBox::helpRequested, this, [this] { ShowToolHelp(GroupEditHelp, this); });

    // Filled and preset before the signals are connected, so the set-up does not run the handlers.
    FillProperties(conditionProperty_);
    FillProperties(editedProperty_);
    relation_->setCurrentIndex(1);
    WithClicked();
    connect(objects_, &QComboBox::currentIndexChanged, this, [this] { ObjectsChanged(); });
    connect(with_, &QCheckBox::toggled, this, [this] { WithClicked(); });
    connect(action_, &QComboBox::currentIndexChanged, this, [this] { ActionChanged(); });
    connect(editedProperty_, &QComboBox::currentIndexChanged, this, [this] { newValue_->clear(); });
    connect(conditionProperty_, &QComboBox::currentIndexChanged, this, [this] { conditionValue_->clear(); });
    conditionValue_->installEventFilter(this);
    newValue_->installEventFilter(this);
    objects_->setFocus();
}

void TGroupEditForm::FillProperties(QComboBox* box)
{
    // An empty box reports -1, which becomes the first entry; otherwise the position is kept, so
    // the third property stays third when the object kind changes.
    const int position = std::max(box->currentIndex(), 0);
    // Refilling would otherwise send currentIndexChanged, and its handler would empty the value
    // box.
    const QSignalBlocker block(box);
    box->clear();
    for (const TGroupProperty& p : GroupProperties(objects_->currentIndex())) box->addItem(p.Title);
    box->setCurrentIndex(position);
}

void TGroupEditForm::ObjectsChanged()
{
    FillProperties(conditionProperty_);
    FillProperties(editedProperty_);
}

void TGroupEditForm::WithClicked()
{
    const bool on = with_->isChecked();
    conditionProperty_->setEnabled(on);
    relation_->setEnabled(on);
    conditionValue_->setEnabled(on);
}

void TGroupEditForm::ActionChanged()
{
    actionLabel_->setText(ActionWords[std::clamp(action_->currentIndex(), 0, 2)]);
}

bool TGroupEditForm::eventFilter(QObject* watched, QEvent* event)
{
    // Entering a value box gives it the key filter of its property.
    if (event->type() == QEvent::FocusIn) {
        // The filter is looked up on each entry, because the object kind or the property may have
        // changed since the last one. The clamps to 0..5 need a list of at least six properties.
        const auto& props = GroupProperties(objects_->currentIndex());
        if (watched == newValue_)
            newValue_->SetFilter(props[std::clamp(editedProperty_->currentIndex(), 0, 5)].Filter);
        else if (watched == conditionValue_)
            conditionValue_->SetFilter(props[std::clamp(conditionProperty_->currentIndex(), 0, 5)].Filter);
    }
    return QDialog::eventFilter(watched, event);
}

// Reads the controls as they stand and tests nothing; BtnOKClick checks the new value before it
// accepts the dialog.
TGroupEditRequest TGroupEditForm::Request() const
{
    const auto& props = GroupProperties(objects_->currentIndex());
    TGroupEditRequest r;
    r.Objects = objects_->currentIndex() == 1 ? goPipes : goJunctions;
    r.Slot = props[std::clamp(editedProperty_->currentIndex(), 0, 5)].Slot;
    r.Action = std::clamp(action_->currentIndex(), 0, 2);
    r.Value = newValue_->text();
    // With the box unchecked, Condition keeps its default values.
    if (with_->isChecked()) {
        r.Condition.FilterColumn = props[std::clamp(conditionProperty_->currentIndex(), 0, 5)].Slot;
        r.Condition.Comparison = std::clamp(relation_->currentIndex(), 0, 2);
        r.Condition.Operand = conditionValue_->text();
    }
    return r;
}

void TGroupEditForm::BtnOKClick()
{
    const auto& props = GroupProperties(objects_->currentIndex());
    const TEditStyle filter = props[std::clamp(editedProperty_->currentIndex(), 0, 5)].Filter;
    float value = 0.0f;
    // The key filter judges one character at a time, so the whole text of a number is tested here.
    // The converted value is not used further, as the request carries the text. A failed test
    // leaves the dialog open.
    if ((filter == esNumber || filter == esPosNumber) && !TextToSingle(newValue_->text(), value)) {
        ShowError("'" + newValue_->text() + "' is not a valid number.");
        newValue_->setFocus();
        return;
    }
    accept();
}

// ------------------------------------------------------------------------
// Applying

int ApplyGroupEdit(const TGroupEditRequest& request, TMapCanvas& canvas)
{
    // The region's points without the closing repeat of the first one.
    QPolygon region = canvas.RegionPolygon();
    // A, B, C, A becomes A, B, C. The size test spares a single point, which is its own first and
    // last.
    if (region.size() > 1 && region.front() == region.back()) region.removeLast();
    const TMap& map = canvas.Map;
    // The region is in pixels, so the model gets a function that turns each node into a pixel of
    // the current view.
    const int n = ApplyGroupEditToModel(request, region, [&map](const TNode& node) { return map.NodePixel(node); });

    // The map shows the edited property: its colours follow.
    bool recolour = false;
    if (request.Objects == goJunctions) {
        // New colours are needed only if the variable on view comes from the very slot that was
        // edited. The range test comes first, since v indexes the table.
        const int v = NodeViewVariable;
        if (v > 0 && v < NODE_VARIABLES && NodeVarTable[v].Origin == voProperty &&
            NodeVarTable[v].OriginSlot[0] == request.Slot) {
            RefreshNodeClasses();
            recolour = true;
        }
    } else {
        const int v = LinkViewVariable;
        if (v > 0 && v < LINK_VARIABLES && LinkVarTable[v].Origin == voProperty &&
            LinkVarTable[v].OriginSlot[0] == request.Slot) {
            RefreshLinkClasses();
            recolour = true;
        }
    }
    if (recolour) canvas.RefreshMapView();

    TInputHooks& hooks = InputHooks();
    // The object in the property editor may be among those changed, so its values are shown again;
    // without a hook this is done directly, if an object is being edited.
    if (hooks.RefreshEditor) hooks.RefreshEditor();
    else if (EditedKind >= 0) ShowProperties(EditedKind, EditedIndex);
    if (n > 0) {
        // The hook takes over the whole notice. Without it the flags are set here, and results
        // turn stale only if there are any.
        if (hooks.DataChanged) {
            hooks.DataChanged(true);
        } else {
            ProjectModified = true;
            if (ResultsAvailable) ResultsStale = true;
        }
    }
    const char* category = request.Objects == goJunctions ? CategoryNames[ocJunction] : CategoryNames[ocPipe];
    ShowInfo(QString::number(n) + " " + category + "s were updated.");
    return n;
}

bool GroupEdit(TMapCanvas& canvas, QWidget* parent)
{
    TGroupEditForm form(parent);
    // Any result but 1, which is QDialog::Accepted, leaves the model untouched.
    if (Dialogs().Exec(&form, "group-edit") != 1) return false;
    ApplyGroupEdit(form.Request(), canvas);
    return true;
}
