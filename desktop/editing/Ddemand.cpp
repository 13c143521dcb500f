/*
 * Runs one modal edit of a junction's demand rows, which are copied from the model into a grid and
 * copied back only after OK. EditDemands sets the order: SetRows, then the dialog, then Rows and
 * the store. The modified_ flag, set by the grid's signals and cleared by SetRows, decides only
 * whether other views are told.
 */
#include "Ddemand.h"

#include "Ueditgrid.h"
#include "Udialogs.h"
#include "Uglobals.h"

#include <QApplication>
#include <QAbstractButton>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

bool EditDemands(int index)
{
    if (index < 0 || index >= ProjectNet.Count(ocJunction))
        return false;
    TJunc* junc = ProjectNet.JuncAt(index);
    TDemandsForm form(ProjectNet.IdAt(ocJunction, index), QApplication::activeWindow());
    form.SetRows(DemandRows(*junc));
    if (Dialogs().Exec(&form, "demands") != 1)
        return false;
    StoreDemandRows(*junc, form.Rows());
    // The rows are stored on each OK, but the property editor and the data-changed notification
    // wait for an edit.
    if (form.Modified()) {
        if (EditorHooks().ShowProperties)
            EditorHooks().ShowProperties(ocJunction, index);
        NotifyDataChanged();
    }
    return true;
}

TDemandsForm::TDemandsForm(const QString& junctionId, QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Demands for Junction " + junctionId);
    setObjectName("DemandsForm");
    model_ = new TGridModel(MIN_ROWS, 3, this);
    model_->SetHorizontalHeadings({"Base Demand", "Time Pattern", "Category"});
    grid_ = new TEditGrid(this);
    grid_->setModel(model_);
    grid_->InsertRows = true;
    // The numbered rows' column; the three data columns share the rest.
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    grid_->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid_->setCornerButtonEnabled(false);
    okButton_ = new QPushButton("OK", this);
    cancelButton_ = new QPushButton("Cancel", this);
    helpButton_ = new QPushButton("&Help", this);
    // An auto-default button would be pressed by Enter, while here Enter must move through the
    // grid.
    for (QPushButton* b : {okButton_, cancelButton_, helpButton_})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(helpButton_);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_, 1);
    layout->addLayout(buttons);
    resize(460, 330);

    connect(model_, &TGridModel::CellEdited, this, [this] { modified_ = true; });
    connect(grid_, &TEditGrid::CellsChanged, this, [this] { modified_ = true; });
    connect(grid_, &TEditGrid::EnterPressed, this, &TDemandsForm::GridEnter);
    connect(okButton_, &QPushButton::clicked, this, [this] {
        // Text still in an open cell editor must reach the model before the dialog closes and Rows
        // reads the cells.
        grid_->CommitEdit();
        accept();
    });
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    connect(helpButton_, &QPushButton::clicked, this, [this] {
        if (EditorHooks().ShowHelp)
            EditorHooks().ShowHelp(HELP_CONTEXT, this);
    });
}

void TDemandsForm::SetRows(const std::vector<TDemandRow>& rows)
{
    const int count = static_cast<int>(rows.size());
    // Three rows give a grid of 10, fourteen give 14. The clear below removes cells left by an
    // earlier call.
    model_->SetSize(std::max(MIN_ROWS, count), 3);
    model_->ClearCells();
    for (int r = 0; r < count; ++r) {
        model_->SetCell(r, 0, rows[r].Base);
        model_->SetCell(r, 1, rows[r].Pattern);
        model_->SetCell(r, 2, rows[r].Category);
    }
    grid_->setCurrentIndex(model_->index(0, 0));
    // Cleared last, so that filling the grid does not count as an edit.
    modified_ = false;
}

// Returns every grid row, blank ones included: three demands in a grid of 10 give 10 entries.
std::vector<TDemandRow> TDemandsForm::Rows() const
{
    std::vector<TDemandRow> rows(model_->rowCount());
    for (int r = 0; r < model_->rowCount(); ++r)
        rows[r] = {model_->Cell(r, 0), model_->Cell(r, 1), model_->Cell(r, 2)};
    return rows;
}

void TDemandsForm::GridEnter(int row, int column)
{
    if (row < 0 || column < 0)
        return;
    // Enter in the last row adds a numbered row and moves to its first cell;
    // elsewhere it moves down.
    if (row == model_->rowCount() - 1) {
        // With 10 rows, Enter in row 9 grows the grid to 11 and goes to row 10, column 0. The grid
        // must grow first, or the index would be invalid.
        model_->SetSize(model_->rowCount() + 1, 3);
        const QModelIndex next = model_->index(row + 1, 0);
        grid_->setCurrentIndex(next);
        grid_->scrollTo(next);
        return;
    }
    grid_->setCurrentIndex(model_->index(row + 1, column));
}
