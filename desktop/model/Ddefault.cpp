/*
 * Runs the dialog that edits the project defaults. SetValues spreads a TProjectDefaults over three
 * string lists, one per page, the grids work on those lists, and Values reads them back by row.
 * Row order is therefore shared by the record tables, the row constants and both conversion
 * methods, and ValidDefaultValue judges an entry by the same page and row numbers. ShowDefaults
 * applies the values after OK and saves them for new projects only when the box is ticked.
 */
#include "Ddefault.h"

#include "PropEdit.h"
#include "Udialogs.h"
#include "Uglobals.h"
#include "Uutils.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The 6 goes with the six-character limit in ValidDefaultValue; change both together.
constexpr TPropRecord Prefix(const char* title) { return {title, ekText, esNoSpace, 6, ""}; }
constexpr TPropRecord Number(const char* title) { return {title, ekText, esNumber, 0, ""}; }
constexpr TPropRecord Positive(const char* title) { return {title, ekText, esPosNumber, 0, ""}; }

// The first eight rows must keep the order of PrefixCategories, with the increment last at
// ID_INCREMENT_ROW.
const std::array<TPropRecord, 9> IdLabelRows = {
    Prefix("Junctions"), Prefix("Reservoirs"), Prefix("Tanks"), Prefix("Pipes"), Prefix("Pumps"),
    Prefix("Valves"), Prefix("Patterns"), Prefix("Curves"), Positive("ID Increment")};
// The category of each prefix row.
const std::array<int, 8> PrefixCategories = {ocJunction, ocReservoir, ocTank, ocPipe,
                                             ocPump, ocValve, ocPattern, ocCurve};

// The order must follow TDefaultPropertyRow, as SetValues, Values and the validator all go by row
// number: "Auto Length" is the fifth record and dfAutoLength is 4.
const std::array<TPropRecord, 7> PropertyRows = {
    Number("Node Elevation"), Positive("Tank Diameter"), Positive("Tank Height"),
    Positive("Pipe Length"), TPropRecord{"Auto Length", ekPickList, esNone, 0, "Off\rOn"},
    Positive("Pipe Diameter"), Positive("Pipe Roughness")};

struct TPageText {
    const char* Caption;
    const char* Heading1;
    const char* Heading2;
};
// Indexed by TDefaultsPage, so the order here is also the tab order.
const std::array<TPageText, 3> PageTexts = {{
    {"ID Labels", "Object", "ID Prefix"},
    {"Properties", "Property", "Default Value"},
    {"Hydraulics", "Option", "Default Value"},
}};

bool IsNumber(const QString& text, float& value) { return TextToSingle(text, value); }

}  // namespace

bool ValidDefaultValue(int page, int row, QString& value) {
    float number = 0.0f;
    switch (page) {
        case dpIdLabels:
            if (row == ID_INCREMENT_ROW) {
                // The increment counts IDs: a whole number, at least 1.
                bool isInteger = false;
                // toInt refuses fractions, stray text, an empty string and numbers too large for
                // an int, so "5" passes while "2.5", "" and "0" do not.
                const int increment = value.toInt(&isInteger);
                return isInteger && increment >= 1;
            }
            // No prefix at all is allowed. Otherwise the limit is inclusive: "PIPE-1" has six
            // characters and passes, "PIPE-10" has seven and is refused.
            return value.isEmpty() || (IdHasNoBlank(value) && value.size() <= 6);
        case dpProperties:
            switch (row) {
                // Elevation may be negative and roughness may be zero, but the diameters, the tank
                // height and the pipe length, which share the default branch, must be above zero.
                case dfNodeElevation: return IsNumber(value, number);
                case dfAutoLength: return true;
                case dfPipeRoughness: return IsNumber(value, number) && number >= 0.0f;
                default: return IsNumber(value, number) && number > 0.0f;
            }
        case dpHydraulics: {
            // This check guards the indexing of DefaultOptions and HydraulicProps below.
            if (row < 0 || row >= static_cast<int>(HydraulicProps.size())) return false;
            if (value.isEmpty()) {
                // value is the caller's own string, so the default text replaces the empty entry
                // there.
                value = DefaultOptions[row];
                return true;
            }
            const TPropRecord& record = HydraulicProps[row];
            // Only typed rows with the positive-number filter are checked as numbers, and zero
            // passes. Other rows are accepted as they stand.
            if (record.EditStyle == ekText && record.CharFilter == esPosNumber)
                return IsNumber(value, number) && number >= 0.0f;
            return true;
        }
        default:
            return false;
    }
}

TDefaultsForm::TDefaultsForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Defaults");
    pages_ = new QTabWidget(this);
    for (int page = 0; page < 3; ++page) {
        auto* grid = new TPropEdit(pages_);
        grid->SetColHeading1(PageTexts[page].Heading1);
        grid->SetColHeading2(PageTexts[page].Heading2);
        grid->SetHeaderSplit(55);
        // The page is captured by value because the validator runs long after this loop variable
        // is gone.
        grid->OnValidate = [page](TPropEdit*, int row, QString& value, QString&, bool& valid) {
            valid = ValidDefaultValue(page, row, value);
        };
        grids_[page] = grid;
        pages_->addTab(grid, PageTexts[page].Caption);
    }
    saveBox_ = new QCheckBox("Save as defaults for all new projects", this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TDefaultsForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TDefaultsForm::reject);
    // Enter belongs to the grids; OK is pressed, not defaulted.
    for (QAbstractButton* b : buttons->buttons())
        if (auto* push = qobject_cast<QPushButton*>(b)) push->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_, 1);
    layout->addWidget(saveBox_);
    layout->addWidget(buttons);
    resize(340, 400);

    // Comes last because SetValues fills the grids created above.
    SetValues(CurrentProjectDefaults());
}

void TDefaultsForm::SetValues(const TProjectDefaults& values) {
    // The whole record is kept because Values starts from it and overwrites only what has a row in
    // a grid.
    in_ = values;
    QStringList& ids = values_[dpIdLabels];
    ids.clear();
    for (int category : PrefixCategories) ids << values.Prefixes[category];
    ids << values.Increment;

    QStringList& props = values_[dpProperties];
    props = {values.NodeElevation, values.TankDiameter, values.TankHeight, values.PipeLength,
             values.AutoLength, values.PipeDiameter, values.PipeRoughness};

    QStringList& hyd = values_[dpHydraulics];
    hyd.clear();
    for (const QString& option : values.Hydraulics) hyd << option;

    // The grids receive pointers to the member lists, not copies for this call alone, so the lists
    // are filled first and must live as long as the grids use them.
    grids_[dpIdLabels]->SetProps(IdLabelRows, &values_[dpIdLabels]);
    grids_[dpProperties]->SetProps(PropertyRows, &values_[dpProperties]);
    grids_[dpHydraulics]->SetProps(HydraulicProps, &values_[dpHydraulics]);
}

TProjectDefaults TDefaultsForm::Values() const {
    TProjectDefaults out = in_;
    const QStringList& ids = values_[dpIdLabels];
    // Rows count from 0 while Prefixes is indexed by category, so PrefixCategories translates, the
    // reverse of the loop in SetValues.
    for (int i = 0; i < static_cast<int>(PrefixCategories.size()); ++i)
        out.Prefixes[PrefixCategories[i]] = ids[i];
    out.Increment = ids[ID_INCREMENT_ROW];

    const QStringList& props = values_[dpProperties];
    out.NodeElevation = props[dfNodeElevation];
    out.TankDiameter = props[dfTankDiameter];
    out.TankHeight = props[dfTankHeight];
    out.PipeLength = props[dfPipeLength];
    out.AutoLength = props[dfAutoLength];
    out.PipeDiameter = props[dfPipeDiameter];
    out.PipeRoughness = props[dfPipeRoughness];

    const QStringList& hyd = values_[dpHydraulics];
    // The list has a row for each option because SetValues filled it from the same array; Values
    // must not run before that.
    for (int s = 0; s < static_cast<int>(out.Hydraulics.size()); ++s) out.Hydraulics[s] = hyd[s];
    return out;
}

bool TDefaultsForm::SaveForAll() const { return saveBox_->isChecked(); }

bool TDefaultsForm::Modified() const {
    for (const TPropEdit* grid : grids_)
        if (grid->Modified()) return true;
    return false;
}

void TDefaultsForm::accept() {
    for (int page = 0; page < 3; ++page) {
        // The first page that refuses is brought to the front and the dialog stays open; later
        // pages are not checked until the next OK.
        if (!grids_[page]->IsValid()) {
            pages_->setCurrentIndex(page);
            return;
        }
    }
    QDialog::accept();
}

void TDefaultsForm::keyPressEvent(QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (ctrl && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)) {
        const int n = pages_->count();
        // Shift+Tab may arrive as Backtab or as Tab with the Shift modifier, so both mean back.
        const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
        // Adding n - 1 steps back without a negative remainder: with three pages, back from page 0
        // gives (0 + 2) % 3 = 2, and forward from page 2 gives 0.
        pages_->setCurrentIndex((pages_->currentIndex() + (back ? n - 1 : 1)) % n);
        grids_[pages_->currentIndex()]->Edit();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool ShowDefaults(QWidget* parent) {
    TDefaultsForm form(parent);
    if (Dialogs().Exec(&form, "defaults") != QDialog::Accepted) return false;
    const bool changed = ApplyProjectDefaults(form.Values(), false);
    if (form.SaveForAll()) {
        QString errorText;
        // A failed save is reported but does not undo the values already applied, and the return
        // value still tells only about the open project.
        if (!WriteProjectDefaults(&errorText)) ShowError(errorText);
    }
    return changed;
}
