/*
 * Edits one time pattern in a modal dialog and copies the result back to the project when "OK"
 * closes it. EditPattern fills the form, runs it and stores the ID, description and multipliers.
 * While the dialog is open, row 1 of the grid model holds the multipliers; the chart, file saving
 * and the final result all read that row. Loading a file changes just the form, but replacing the
 * references to a renamed pattern acts before the dialog closes. Code that reads the row on a
 * button click first commits the cell still being edited.
 */
#include "Dpattern.h"

#include "Ueditgrid.h"
#include "Ueditors.h"
#include "Udialogs.h"
#include "Uglobals.h"
#include "Uutils.h"

#include <QApplication>
#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QScrollBar>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const char* const PatternFilter = "Pattern files (*.PAT)|*.PAT|All files|*.*";

// The pattern time step option's text and its length in hours (1 when the
// text is no time).
QString PatternStepText()
{
    // An option list too short to hold the pattern step yields an empty text instead of a read
    // past its end.
    const QStringList& values = ProjectNet.Options.PropValues;
    return opt::PatStep < values.size() ? values[opt::PatStep].trimmed() : QString();
}

double PatternStepHours()
{
    // Zero and negative lengths become 1 as well: RefreshChart multiplies each period by this, so
    // a zero would put the whole outline at time 0.
    const double hours = TextToHours(PatternStepText());
    return hours > 0.0 ? hours : 1.0;
}

} // namespace

bool EditPattern(int index)
{
    // Tested before the current category and index are changed, so a bad index leaves the
    // selection as it was.
    if (index < 0 || index >= ProjectNet.Count(ocPattern))
        return false;
    // The editor works on the current pattern (its ID test looks there).
    CurrentCategory = ocPattern;
    CurrentIndex[ocPattern] = index;
    TPattern* pattern = ProjectNet.PatternAt(index);
    TPatternForm form(QApplication::activeWindow());
    form.SetData(ProjectNet.IdAt(ocPattern, index), pattern->Comment, pattern->Factors);
    if (Dialogs().Exec(&form, "pattern") != 1)
        return false;
    // By now BtnOKClick may have replaced the references to the old ID; the list entry itself gets
    // its new ID here. An unedited pattern is left untouched.
    if (form.Modified()) {
        ProjectNet.CategoryLists[ocPattern].SetText(index, form.PatternId());
        pattern->Comment = form.Comment();
        pattern->Factors = form.Factors();
    }
    // Sent after every "OK", even when nothing was edited; a cancelled dialog returns earlier and
    // sends nothing.
    NotifyDataChanged();
    return true;
}

TPatternForm::TPatternForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Pattern Editor");
    setObjectName("PatternForm");

    auto* idLabel = new QLabel("Pattern ID", this);
    idEdit_ = new QLineEdit(this);
    idEdit_->setMaxLength(MAX_ID_BYTES);
    idLabel->setBuddy(idEdit_);
    auto* commentLabel = new QLabel("Description", this);
    commentEdit_ = new QLineEdit(this);
    commentLabel->setBuddy(commentEdit_);

    model_ = new TGridModel(2, MIN_COLUMNS, this);
    model_->SetVerticalHeadings({"Time Period", "Multiplier"});
    // Row 0 holds no stored text: its period numbers are computed from the column (column 0 shows
    // 1), so added columns are numbered by themselves.
    model_->IsFixed = [](int row, int) { return row == 0; };
    model_->FixedText = [](int, int column) { return QString::number(column + 1); };
    grid_ = new TEditGrid(this);
    grid_->setModel(model_);
    grid_->horizontalHeader()->hide();
    grid_->horizontalHeader()->setDefaultSectionSize(52);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->InsertColumns = true;
    grid_->FirstDataRow = 1;
    // Room for exactly two rows, the scroll bar and the frame. The horizontal bar is always on so
    // that this sum holds for any number of columns.
    grid_->setFixedHeight(grid_->verticalHeader()->defaultSectionSize() * 2
                          + grid_->horizontalScrollBar()->sizeHint().height() + 2 * grid_->frameWidth());

    chart_ = new QChart();
    chart_->legend()->hide();
    chart_->setMargins(QMargins(4, 4, 4, 4));
    // The outline is not added to the chart as a series of its own, just used as the area's upper
    // edge, so the chart is made its parent to own it.
    steps_ = new QLineSeries(chart_);
    area_ = new QAreaSeries(steps_);
    area_->setName("Multipliers");
    QColor fill(0x40, 0x80, 0xC0);
    area_->setPen(QPen(fill.darker(130), 1.5));
    fill.setAlpha(140);
    area_->setBrush(fill);
    mean_ = new QLineSeries();
    mean_->setName("Average");
    mean_->setPen(QPen(QColor(0xC0, 0x20, 0x20), 1.5, Qt::DashLine));
    chart_->addSeries(area_);
    chart_->addSeries(mean_);
    axisX_ = new QValueAxis();
    axisY_ = new QValueAxis();
    axisX_->setLabelFormat("%g");
    axisY_->setLabelFormat("%.2f");
    chart_->addAxis(axisX_, Qt::AlignBottom);
    chart_->addAxis(axisY_, Qt::AlignLeft);
    // Series and axes must already belong to the chart before they can be attached to each other.
    // The casts give the two series one common type for the list.
    for (auto* series : {static_cast<QAbstractSeries*>(area_), static_cast<QAbstractSeries*>(mean_)}) {
        series->attachAxis(axisX_);
        series->attachAxis(axisY_);
    }
    chartView_ = new QChartView(chart_, this);
    chartView_->setMinimumHeight(220);

    loadButton_ = new QPushButton("Load...", this);
    saveButton_ = new QPushButton("Save...", this);
    okButton_ = new QPushButton("OK", this);
    cancelButton_ = new QPushButton("Cancel", this);
    helpButton_ = new QPushButton("&Help", this);
    // In a dialog, Enter presses an auto-default button; here Enter has to stay free for moving
    // along the grid.
    for (QPushButton* b : {loadButton_, saveButton_, okButton_, cancelButton_, helpButton_})
        b->setAutoDefault(false);

    auto* fields = new QGridLayout();
    fields->addWidget(idLabel, 0, 0);
    fields->addWidget(idEdit_, 0, 1);
    fields->addWidget(commentLabel, 1, 0);
    fields->addWidget(commentEdit_, 1, 1);
    fields->setColumnStretch(1, 1);
    idEdit_->setMaximumWidth(160);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(loadButton_);
    buttons->addWidget(saveButton_);
    buttons->addStretch(1);
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(helpButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(grid_);
    layout->addWidget(chartView_, 1);
    layout->addLayout(buttons);
    resize(640, 460);

    // textEdited reports typing but not setText, so filling the boxes from code does not count as
    // an edit.
    connect(idEdit_, &QLineEdit::textEdited, this, &TPatternForm::IdEdited);
    connect(commentEdit_, &QLineEdit::textEdited, this, [this] { modified_ = true; });
    connect(model_, &TGridModel::CellEdited, this, [this] { modified_ = true; });
    connect(grid_, &TEditGrid::CellsChanged, this, [this] {
        modified_ = true;
        RefreshChart();
    });
    connect(grid_, &TEditGrid::Entered, this, &TPatternForm::RefreshChart);
    connect(grid_, &TEditGrid::EnterPressed, this, &TPatternForm::GridEnter);
    connect(grid_, &QAbstractItemView::clicked, this, &TPatternForm::RefreshChart);
    connect(okButton_, &QPushButton::clicked, this, &TPatternForm::BtnOKClick);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    connect(loadButton_, &QPushButton::clicked, this, &TPatternForm::BtnLoadClick);
    connect(saveButton_, &QPushButton::clicked, this, &TPatternForm::BtnSaveClick);
    connect(helpButton_, &QPushButton::clicked, this, &TPatternForm::BtnHelpClick);
}

void TPatternForm::SetData(const QString& id, const QString& comment, const QStringList& factors)
{
    idEdit_->setText(id);
    commentEdit_->setText(comment);
    openingId_ = id;
    // Ten multipliers still get 24 columns, while 30 get 30.
    model_->SetSize(2, std::max<int>(MIN_COLUMNS, static_cast<int>(factors.size())));
    model_->ClearCells();
    model_->SetRow(1, factors);
    grid_->setCurrentIndex(model_->index(1, 0));
    RefreshChart();
    // Cleared last, so that nothing set off by the filling above is taken for an edit.
    modified_ = false;
}

QString TPatternForm::PatternId() const
{
    return idEdit_->text();
}

QString TPatternForm::Comment() const
{
    return commentEdit_->text();
}

QStringList TPatternForm::Factors() const
{
    QStringList factors;
    for (const QString& cell : model_->Row(1)) {
        const QString value = cell.trimmed();
        if (!value.isEmpty())
            factors << value;
    }
    return factors;
}

// Rebuilds outline, average line and axes from the grid's row. Cells that do not read as numbers
// are skipped, so later values move up one period in the chart.
void TPatternForm::RefreshChart()
{
    const double step = PatternStepHours();
    axisX_->setTitleText("Time (Time Period = " + PatternStepText() + " hrs)");

    // A stepped outline: each value holds from its time to the next; the
    // closing point ends the last step.
    std::vector<double> values;
    const QStringList cells = model_->Row(1);
    values.reserve(cells.size());
    double sum = 0.0, low = 0.0, high = 0.0;
    for (const QString& cell : cells) {
        float value = 0.0f;
        if (!TextToSingle(cell, value))
            continue;
        // The first value seeds both limits. Starting from 0 instead would give -2 and -1 a
        // highest value of 0 rather than -1.
        low = values.empty() ? value : std::min<double>(low, value);
        high = values.empty() ? value : std::max<double>(high, value);
        values.push_back(value);
        sum += value;
    }
    const int count = static_cast<int>(values.size());
    // A long pattern has more steps than the chart has pixels: each run of
    // steps that shares a column of pixels is drawn as its value farthest
    // from zero, which fills the same pixels of the area down to zero.
    const int run = std::max(1, (count + MAX_DRAWN_STEPS - 1) / MAX_DRAWN_STEPS);
    QList<QPointF> points;
    points.reserve(2 * (count / run + 1));
    for (int first = 0; first < count; first += run) {
        // The last run may be shorter: with 301 values in runs of 2 it covers value 300 alone and
        // ends at 301.
        const int last = std::min(count, first + run);
        double shown = values[first];
        for (int i = first + 1; i < last; ++i)
            shown = std::fabs(values[i]) > std::fabs(shown) ? values[i] : shown;
        // Two points per step make the outline square: values 1 and 2 with a one-hour step give
        // (0,1), (1,1), (1,2), (2,2).
        points << QPointF(first * step, shown) << QPointF(last * step, shown);
    }
    steps_->replace(points);
    // Without any number there is no average to divide out, so the chart shows an empty frame of
    // 24 periods and a multiplier range of 0 to 1.
    if (count == 0) {
        mean_->clear();
        axisY_->setTitleText("Multiplier");
        axisX_->setRange(0.0, MIN_COLUMNS * step);
        axisY_->setRange(0.0, 1.0);
        return;
    }
    // Taken over all values, not over the runs as drawn, so thinning a long pattern does not shift
    // the average.
    const double mean = sum / count;
    const double end = count * step;
    mean_->replace(QList<QPointF>{QPointF(0.0, mean), QPointF(end, mean)});
    axisY_->setTitleText(QString::asprintf("Avg. = %.2f", mean));
    axisX_->setRange(0.0, end);
    // The multipliers' axis starts at 0 unless the data go below it or
    // reach beyond 10.
    const bool followData = high > 10.0 || low < 0.0;
    double bottom = followData ? low : 0.0;
    double top = std::max(high, bottom);
    // A flat range needs some height: all zeros give 0 to 1, and a constant 12 gives 12 to 13
    // before rounding.
    if (top - bottom < 1e-9)
        top = bottom + 1.0;
    axisY_->setRange(bottom, top);
    // Rounding to nice numbers may move the lower end too, so an axis meant to start at 0 is put
    // back there.
    axisY_->applyNiceNumbers();
    if (!followData && axisY_->min() != 0.0)
        axisY_->setMin(0.0);
}

// Moves to the next multiplier after Enter. Outside the multiplier row only the chart is redrawn.
void TPatternForm::GridEnter(int row, int column)
{
    RefreshChart();
    if (row != 1 || column < 0)
        return;
    // Enter in the last column adds a numbered column first.
    if (column == model_->columnCount() - 1)
        model_->SetSize(2, model_->columnCount() + 1);
    // Looked up after the grid has grown: Enter in column 23 of 24 makes 25 columns, and only then
    // does column 24 exist.
    const QModelIndex next = model_->index(1, column + 1);
    grid_->setCurrentIndex(next);
    grid_->scrollTo(next);
}

void TPatternForm::IdEdited(const QString& text)
{
    FilterIdBox(idEdit_, text);
    modified_ = true;
}

void TPatternForm::BtnOKClick()
{
    // Brings the cell still being typed into the model, from which EditPattern will read the
    // factors.
    grid_->CommitEdit();
    QString id;
    // A refused ID keeps the dialog open with its contents.
    if (!AcceptEditedId(idEdit_, openingId_, id))
        return;
    // A new ID counts as an edit whatever the answer: declining leaves the references alone, but
    // EditPattern still renames the pattern.
    if (id != openingId_) {
        modified_ = true;
        if (Confirm("Replace all references to Pattern " + openingId_ + " with " + id + "?")) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            ReplacePatternReferences(openingId_, id);
            QGuiApplication::restoreOverrideCursor();
        }
    }
    // PatternId reads the box, so the box must hold the ID as accepted.
    idEdit_->setText(id);
    accept();
}

// Replaces description and multipliers but not the ID. A cancelled choice or a failed read leaves
// both as they were.
void TPatternForm::BtnLoadClick()
{
    grid_->CommitEdit();
    const TFileRequest request = DataFileRequest("Open a Pattern", PatternFilter, "pat");
    const TFileAnswer answer = Dialogs().OpenFile(request);
    if (answer.FileName.isEmpty())
        return;
    TPatternFile data;
    QString error;
    if (!ReadPatternFile(answer.FileName, data, error)) {
        ShowError(error);
        return;
    }
    commentEdit_->setText(data.Description);
    // Emptied first, so that no multiplier of the former pattern stays behind a shorter one.
    model_->ClearCells();
    model_->SetRow(1, data.Multipliers);
    // Set by hand, because setText on the description does not raise textEdited.
    modified_ = true;
    RefreshChart();
    commentEdit_->setFocus();
}

// Writes what the dialog shows at the moment, accepted or not; neither the project nor the
// modified mark changes.
void TPatternForm::BtnSaveClick()
{
    grid_->CommitEdit();
    const TFileRequest request = DataFileRequest("Save Pattern As", PatternFilter, "pat");
    const TFileAnswer answer = Dialogs().SaveFile(request);
    if (answer.FileName.isEmpty())
        return;
    QString error;
    if (!WritePatternFile(answer.FileName, commentEdit_->text(), model_->Row(1), error))
        ShowError(error);
}

void TPatternForm::BtnHelpClick()
{
    // The hook is optional; without one the button does nothing.
    if (EditorHooks().ShowHelp)
        EditorHooks().ShowHelp(HELP_CONTEXT, this);
}
