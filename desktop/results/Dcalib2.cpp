/*
 * Lets the user pick one calibration variable and tick the locations to report. The combo box
 * holds only variables whose file can be found, each with its registry position as item data, and
 * that position leads to everything else: the family, the table row and the CalibSites list in the
 * registry. VariableChanged fills the list from those entries, and GetCalibChoice writes the check
 * marks back into the same entries, so the two depend on the list keeping its order.
 */
#include "Dcalib2.h"

#include "Dcalib1.h"
#include "Uglobals.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

TCalibData& Entry(int position)
{
    return position < 4 ? CalibNodeFiles[position] : CalibLinkFiles[position - 4];
}

} // namespace

TCalibOptionsForm::TCalibOptionsForm(const QString& projectDir, QWidget* parent)
    : QDialog(parent), projectDir_(projectDir)
{
    setObjectName("CalibOptionsForm");
    setWindowTitle("Calibration Report Options");

    auto* variableGroup = new QGroupBox("Calibrate Against", this);
    variableGroup->setObjectName("GBVariable");
    variables_ = new QComboBox(variableGroup);
    variables_->setObjectName("VariablesList");
    auto* variableLayout = new QVBoxLayout(variableGroup);
    variableLayout->addWidget(variables_);

    locationsGroup_ = new QGroupBox(this);
    locationsGroup_->setObjectName("GBLocations");
    locations_ = new QListWidget(locationsGroup_);
    locations_->setObjectName("LocationsList");
    auto* locationLayout = new QVBoxLayout(locationsGroup_);
    locationLayout->addWidget(locations_);

    // Positions are skipped when their file is absent, so a combo index need not equal a registry
    // position; the item data carries the position instead.
    for (int position = 0; position < 7; ++position) {
        const QString& name = Entry(position).CalibPath;
        if (!name.isEmpty() && QFileInfo::exists(CalibFileLocation(name, projectDir_)))
            variables_->addItem(CalibVariableCaption(position), position);
    }
    connect(variables_, &QComboBox::currentIndexChanged, this, [this] { VariableChanged(); });

    QHBoxLayout* buttons = CalibDialogButtons(this, HELP_CONTEXT);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(variableGroup);
    layout->addWidget(locationsGroup_, 1);
    layout->addLayout(buttons);
    resize(300, 380);

    // The first item added became current before the signal was connected, so setCurrentIndex(0)
    // reports no change and the list has to be filled by a direct call.
    if (variables_->count() > 0) {
        variables_->setCurrentIndex(0);
        VariableChanged();
    }
}

bool TCalibOptionsForm::HasVariables() const
{
    return variables_->count() > 0;
}

// Points into the registry itself, so writing through it changes the stored selection. Null when
// no variable is offered.
QStringList* TCalibOptionsForm::Sites() const
{
    const QVariant position = variables_->currentData();
    return position.isValid() ? &Entry(position.toInt()).CalibSites : nullptr;
}

void TCalibOptionsForm::VariableChanged()
{
    const QVariant data = variables_->currentData();
    if (!data.isValid())
        return;
    const int position = data.toInt();
    family_ = position < 4 ? 1 : 2;
    // Position 2 is node row 6; position 5 is link row 7.
    row_ = position < 4 ? position + 4 : position - 4 + 6;
    locationsGroup_->setTitle(family_ == 1 ? "Measured at Nodes:" : "Measured in Links:");
    locations_->clear();
    locations_->setEnabled(false);
    // The file may have gone since the dialog opened; the list then stays empty and disabled, and
    // GetCalibChoice leaves the stored entries as they are.
    if (!QFileInfo::exists(CalibFileLocation(Entry(position).CalibPath, projectDir_)))
        return;
    for (const QString& site : std::as_const(*Sites())) {
        // The last "=" separates the mark, since an ID may contain one itself: "A=B=1" is location
        // "A=B", checked. An entry without "=" is shown whole and unchecked.
        const qsizetype eq = site.lastIndexOf('=');
        auto* item = new QListWidgetItem(eq < 0 ? site : site.left(eq), locations_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(eq >= 0 && site.mid(eq + 1) == "1" ? Qt::Checked : Qt::Unchecked);
    }
    locations_->setEnabled(true);
}

void TCalibOptionsForm::GetCalibChoice(int& family, int& row)
{
    family = family_;
    row = row_;
    QStringList* sites = Sites();
    if (!sites)
        return;
    // The list shows the location list in order, so rows match entries.
    for (int k = 0; k < locations_->count() && k < sites->size(); ++k) {
        const QListWidgetItem* item = locations_->item(k);
        (*sites)[k] = item->text() + (item->checkState() == Qt::Checked ? "=1" : "=0");
    }
}
