/*
 * Edits one curve of the project as a table of X and Y texts beside a live chart. EditCurve fills
 * a TCurveForm from the curve, runs it, and copies ID, comment, type and points back if the form
 * reports a change. Inside the form the grid model holds the points; RefreshChart reads them as
 * numbers, and for a pump curve of one or three points draws the fitted curve and shows its
 * equation. BtnOKClick checks the ID, the order of the X values and the pump fit before it
 * accepts. The flag loading_ keeps TypeChanged from treating a type set by the program as a user's
 * edit, and modified_ collects the real edits.
 */
#include "Dcurve.h"

#include "Ueditgrid.h"
#include "Ueditors.h"
#include "Udialogs.h"
#include "Uglobals.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char* const CurveFilter = "Curve files (*.CRV)|*.CRV|All files|*.*";
// Compared with the index in the type box, so it depends on the order of CurveTypeWords.
constexpr int PumpType = 1;

// A range with a little room around the data, for an axis.
void SetAxisRange(QValueAxis* axis, double low, double high, bool fromZero)
{
    // Brings the low end down to zero when all values are positive, so the axis shows its origin.
    if (fromZero && low > 0.0)
        low = 0.0;
    // A range of no width cannot be drawn. Two ends at 0 become 0 to 1; two ends at -5, not drawn
    // from zero, become -6 to -4. Two ends at 50 drawn from zero are already 0 to 50 here and need
    // no widening.
    if (high - low < 1e-9) {
        high = low + 1.0;
        if (!fromZero)
            low -= 1.0;
    }
    axis->setRange(low, high);
    axis->applyNiceNumbers();
}

} // namespace

bool EditCurve(int index)
{
    if (index < 0 || index >= ProjectNet.Count(ocCurve))
        return false;
    // The curve becomes the current object before the dialog runs and stays so after a cancel.
    CurrentCategory = ocCurve;
    CurrentIndex[ocCurve] = index;
    TCurve* curve = ProjectNet.CurveAt(index);
    TCurveForm form(QApplication::activeWindow());
    form.SetData(ProjectNet.IdAt(ocCurve, index), curve->Comment, curve->CurveKind,
                 curve->XValues, curve->YValues);
    if (Dialogs().Exec(&form, "curve") != 1)
        return false;
    // "OK" without an edit leaves the curve as it is, but the notification is still sent and the
    // result is still true.
    if (form.Modified()) {
        ProjectNet.CategoryLists[ocCurve].SetText(index, form.CurveId());
        curve->Comment = form.Comment();
        curve->CurveKind = form.CurveKind();
        form.Points(curve->XValues, curve->YValues);
    }
    NotifyDataChanged();
    return true;
}

TCurveForm::TCurveForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Curve Editor");
    setObjectName("CurveForm");

    auto* idLabel = new QLabel("Curve ID", this);
    idEdit_ = new QLineEdit(this);
    idEdit_->setMaxLength(MAX_ID_BYTES);
    idLabel->setBuddy(idEdit_);
    auto* commentLabel = new QLabel("Description", this);
    commentEdit_ = new QLineEdit(this);
    commentLabel->setBuddy(commentEdit_);
    auto* typeLabel = new QLabel("Curve Type", this);
    typeBox_ = new QComboBox(this);
    typeBox_->addItems(CurveTypeWords);
    typeLabel->setBuddy(typeBox_);
    equationLabel_ = new QLabel("Equation", this);
    equationEdit_ = new QLineEdit(this);
    // The equation is output of RefreshChart; without focus it also stays out of the tab order.
    equationEdit_->setReadOnly(true);
    equationEdit_->setFocusPolicy(Qt::NoFocus);
    equationLabel_->setEnabled(false);

    model_ = new TGridModel(MIN_ROWS, 2, this);
    grid_ = new TEditGrid(this);
    grid_->setModel(model_);
    grid_->InsertRows = true;
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    grid_->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    grid_->setMinimumWidth(210);
    grid_->setMaximumWidth(260);

    chart_ = new QChart();
    chart_->legend()->hide();
    chart_->setMargins(QMargins(4, 4, 4, 4));
    line_ = new QLineSeries();
    line_->setName("Curve");
    line_->setPen(QPen(QColor(0x20, 0x50, 0xA0), 2.0));
    points_ = new QScatterSeries();
    points_->setName("Points");
    points_->setMarkerSize(9.0);
    points_->setColor(QColor(0xC0, 0x20, 0x20));
    // Two series share the chart: with a fit, the line is the fitted curve and the scatter series
    // the data; without one, the line joins the data itself. The chart takes ownership of both.
    chart_->addSeries(line_);
    chart_->addSeries(points_);
    axisX_ = new QValueAxis();
    axisY_ = new QValueAxis();
    axisX_->setLabelFormat("%g");
    axisY_->setLabelFormat("%g");
    axisX_->setTitleText("Flow");
    axisY_->setTitleText("Head");
    chart_->addAxis(axisX_, Qt::AlignBottom);
    chart_->addAxis(axisY_, Qt::AlignLeft);
    // A series can be attached to an axis when both already belong to the chart, so this has to
    // follow the addSeries and addAxis calls.
    for (QAbstractSeries* series : {static_cast<QAbstractSeries*>(line_),
                                    static_cast<QAbstractSeries*>(points_)}) {
        series->attachAxis(axisX_);
        series->attachAxis(axisY_);
    }
    chartView_ = new QChartView(chart_, this);
    chartView_->setRenderHint(QPainter::Antialiasing);
    chartView_->setMinimumSize(320, 260);

    loadButton_ = new QPushButton("Load...", this);
    saveButton_ = new QPushButton("Save...", this);
    okButton_ = new QPushButton("OK", this);
    cancelButton_ = new QPushButton("Cancel", this);
    helpButton_ = new QPushButton("&Help", this);
    // Enter is used to move through the grid, so it must not press a button of the dialog as well.
    for (QPushButton* b : {loadButton_, saveButton_, okButton_, cancelButton_, helpButton_})
        b->setAutoDefault(false);

    auto* fields = new QGridLayout();
    fields->addWidget(idLabel, 0, 0);
    fields->addWidget(idEdit_, 0, 1);
    fields->addWidget(typeLabel, 0, 2);
    fields->addWidget(typeBox_, 0, 3);
    fields->addWidget(commentLabel, 1, 0);
    fields->addWidget(commentEdit_, 1, 1, 1, 3);
    fields->addWidget(equationLabel_, 2, 0);
    fields->addWidget(equationEdit_, 2, 1, 1, 3);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);
    auto* body = new QHBoxLayout();
    body->addWidget(grid_);
    body->addWidget(chartView_, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(loadButton_);
    buttons->addWidget(saveButton_);
    buttons->addStretch(1);
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(helpButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);
    resize(680, 480);

    ShowHeadings();
    // textEdited reports typing but not setText, so filling these boxes from code does not mark
    // the curve modified. currentIndexChanged comes for both, which is why TypeChanged has to look
    // at loading_.
    connect(idEdit_, &QLineEdit::textEdited, this, &TCurveForm::IdEdited);
    connect(commentEdit_, &QLineEdit::textEdited, this, [this] { modified_ = true; });
    connect(typeBox_, &QComboBox::currentIndexChanged, this, &TCurveForm::TypeChanged);
    // This signal sets the flag without a redraw; the chart follows on the grid signals connected
    // below.
    connect(model_, &TGridModel::CellEdited, this, [this] { modified_ = true; });
    connect(grid_, &TEditGrid::CellsChanged, this, [this] {
        modified_ = true;
        RefreshChart();
    });
    connect(grid_, &TEditGrid::Entered, this, &TCurveForm::RefreshChart);
    connect(grid_, &TEditGrid::EnterPressed, this, &TCurveForm::GridEnter);
    connect(grid_, &QAbstractItemView::clicked, this, &TCurveForm::RefreshChart);
    connect(okButton_, &QPushButton::clicked, this, &TCurveForm::BtnOKClick);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    connect(loadButton_, &QPushButton::clicked, this, &TCurveForm::BtnLoadClick);
    connect(saveButton_, &QPushButton::clicked, this, &TCurveForm::BtnSaveClick);
    connect(helpButton_, &QPushButton::clicked, this, &TCurveForm::BtnHelpClick);
}

void TCurveForm::SetData(const QString& id, const QString& comment, const QString& kind,
                         const QStringList& xs, const QStringList& ys)
{
    // Without this, setting the type would redraw the chart from points that are not filled in
    // yet.
    loading_ = true;
    idEdit_->setText(id);
    openingId_ = id;
    commentEdit_->setText(comment);
    // A negative index, for a kind that is not found, falls back to the first type.
    typeBox_->setCurrentIndex(std::max(CurveTypeIndex(kind), 0));
    // Needed although TypeChanged does the same: the box sends no signal when its index stays as
    // it was.
    ShowHeadings();
    SetPoints(xs, ys);
    grid_->setCurrentIndex(model_->index(0, 0));
    loading_ = false;
    RefreshChart();
    // Cleared last, so that no signal sent while filling the form counts as an edit.
    modified_ = false;
}

void TCurveForm::SetPoints(const QStringList& xs, const QStringList& ys)
{
    // The longer list decides, so no value is lost when the two differ in length.
    const int rows = static_cast<int>(std::max(xs.size(), ys.size()));
    // Every point gets a row, with one empty row below the last.
    model_->SetSize(std::max(MIN_ROWS, rows + 1), 2);
    // Old cells go first; otherwise a shorter curve would leave the former points below its own.
    model_->ClearCells();
    model_->SetColumn(0, xs);
    model_->SetColumn(1, ys);
}

QString TCurveForm::CurveId() const
{
    return idEdit_->text();
}

QString TCurveForm::Comment() const
{
    return commentEdit_->text();
}

QString TCurveForm::CurveKind() const
{
    return typeBox_->currentText();
}

int TCurveForm::CurveType() const
{
    // The box has index -1 when nothing is selected; callers use the result as a type index, so it
    // is held at 0 or above.
    return std::max(typeBox_->currentIndex(), 0);
}

void TCurveForm::Points(QStringList& xs, QStringList& ys) const
{
    xs.clear();
    ys.clear();
    for (int row = 0; row < model_->rowCount(); ++row) {
        const QString x = model_->Cell(row, 0).trimmed(), y = model_->Cell(row, 1).trimmed();
        // A row with one cell empty is dropped as a whole, which keeps the two lists paired: (10,
        // 50), (20, empty), (30, 20) gives X 10, 30 and Y 50, 20. The texts are kept as typed
        // apart from outer blanks, with no check that they are numbers.
        if (!x.isEmpty() && !y.isEmpty()) {
            xs << x;
            ys << y;
        }
    }
}

void TCurveForm::ShowHeadings()
{
    const int type = CurveType();
    model_->SetHorizontalHeadings({CurveXHeading(type), CurveYHeading(type)});
}

void TCurveForm::RefreshChart()
{
    // Reset on every refresh, so an equation does not outlive the points or the type it was made
    // for.
    equationEdit_->clear();
    equationLabel_->setEnabled(false);
    const int type = CurveType();
    axisX_->setTitleText(CurveXTitle(type));
    axisY_->setTitleText(CurveYTitle(type));

    std::vector<double> xs, ys;
    NumericPoints(model_->Column(0), model_->Column(1), xs, ys);
    QList<QPointF> linePoints, dataPoints;
    for (std::size_t i = 0; i < xs.size(); ++i)
        dataPoints << QPointF(xs[i], ys[i]);
    bool fitted = false;
    // Other point counts are drawn as plain data. The equation box is filled even when the fit
    // fails, with the text that PumpEquationText gives for that case.
    if (!xs.empty() && type == PumpType && (xs.size() == 1 || xs.size() == 3)) {
        TPumpFit fit;
        fitted = FitPumpCurve(xs, ys, fit);
        equationEdit_->setText(PumpEquationText(fit, fitted));
        equationEdit_->setCursorPosition(0);
        equationLabel_->setEnabled(true);
        if (fitted)
            for (std::size_t i = 0; i < fit.Flows.size(); ++i)
                linePoints << QPointF(fit.Flows[i], fit.Heads[i]);
    }
    if (fitted) {
        line_->setPointsVisible(false);
        line_->replace(linePoints);
        points_->replace(dataPoints);
    } else {
        // The line series now draws its own point markers, so the scatter series is emptied to
        // avoid drawing each point twice.
        line_->setPointsVisible(true);
        line_->setMarkerSize(7.0);
        line_->replace(dataPoints);
        points_->clear();
    }

    const QList<QPointF>& shown = fitted ? linePoints : dataPoints;
    // With nothing to draw there is no first point to start the bounds from, so the axes get a
    // plain 0 to 1.
    if (shown.isEmpty()) {
        axisX_->setRange(0.0, 1.0);
        axisY_->setRange(0.0, 1.0);
        return;
    }
    double xLow = shown[0].x(), xHigh = xLow, yLow = shown[0].y(), yHigh = yLow;
    // The bounds take in both lists, so data points away from the fitted curve stay visible.
    // Without a fit, linePoints is empty and adds nothing.
    for (const QList<QPointF>* list : {&linePoints, &dataPoints})
        for (const QPointF& p : *list) {
            xLow = std::min(xLow, p.x());
            xHigh = std::max(xHigh, p.x());
            yLow = std::min(yLow, p.y());
            yHigh = std::max(yHigh, p.y());
        }
    // Values with no negative among them are drawn from zero: 20 to 60 becomes 0 to 60, while -5
    // to 60 keeps its low end. Each axis decides for itself, and the ends may then be moved to
    // round numbers.
    SetAxisRange(axisX_, xLow, xHigh, xLow >= 0.0);
    SetAxisRange(axisY_, yLow, yHigh, yLow >= 0.0);
}

void TCurveForm::TypeChanged(int)
{
    ShowHeadings();
    // While the form is being filled the headings may follow the type, but the flag and the chart
    // are left to the caller.
    if (loading_)
        return;
    modified_ = true;
    RefreshChart();
}

void TCurveForm::GridEnter(int row, int column)
{
    RefreshChart();
    // A negative row or column is no cell to move on from; the chart has been refreshed all the
    // same.
    if (row < 0 || column < 0)
        return;
    // Enter moves on: to Y, then to X of the next row (a new row after the
    // last).
    if (column == 0) {
        grid_->setCurrentIndex(model_->index(row, 1));
        return;
    }
    if (row == model_->rowCount() - 1)
        model_->SetSize(model_->rowCount() + 1, 2);
    // Taken after the model may have grown, since an index beyond the last row would be invalid.
    // With 10 rows, Enter in Y of row 9 makes 11 rows and moves to row 10.
    const QModelIndex next = model_->index(row + 1, 0);
    grid_->setCurrentIndex(next);
    grid_->scrollTo(next);
}

void TCurveForm::IdEdited(const QString& text)
{
    FilterIdBox(idEdit_, text);
    modified_ = true;
}

void TCurveForm::BtnOKClick()
{
    // Puts the text of a cell still being edited into the model, so that the checks below see it.
    grid_->CommitEdit();
    QString id;
    // A refused ID ends the click here, with the dialog still open.
    if (!AcceptEditedId(idEdit_, openingId_, id))
        return;
    idEdit_->setText(id);
    if (id != openingId_)
        modified_ = true;
    // The ID has taken effect; the opening ID is the new one from here on.
    openingId_ = id;

    std::vector<double> xs, ys;
    NumericPoints(model_->Column(0), model_->Column(1), xs, ys);
    for (std::size_t i = 1; i < xs.size(); ++i) {
        // X must rise strictly: 0, 10, 10 fails at i = 2 because 10 <= 10. Fewer than two numeric
        // points pass without a comparison.
        if (xs[i] <= xs[i - 1]) {
            ShowError(CurveXHeading(CurveType()) + " values are not in ascending order.");
            grid_->setFocus();
            return;
        }
    }
    // The same condition as in RefreshChart, so the user is asked about a failed fit just where
    // the chart tries one. Yes returns to the grid; any other answer accepts the curve without a
    // fit.
    if (CurveType() == PumpType && (xs.size() == 1 || xs.size() == 3)) {
        TPumpFit fit;
        if (!FitPumpCurve(xs, ys, fit)
            && Dialogs().Message(TMsgKind::Warning, "Illegal pump curve. Continue editing?",
                                 mbYes | mbNo, mbYes) == mbYes) {
            grid_->setFocus();
            return;
        }
    }
    accept();
}

void TCurveForm::BtnLoadClick()
{
    grid_->CommitEdit();
    const TFileRequest request = DataFileRequest("Open a Curve", CurveFilter, "crv");
    const TFileAnswer answer = Dialogs().OpenFile(request);
    if (answer.FileName.isEmpty())
        return;
    // Read into a local first: a file that cannot be read leaves the form as it was.
    TCurveFile data;
    QString error;
    if (!ReadCurveFile(answer.FileName, data, error)) {
        ShowError(error);
        return;
    }
    // Held during the type change, or TypeChanged would draw the old points under the new type. A
    // type line that is not recognised keeps the type already chosen.
    loading_ = true;
    const int type = CurveTypeIndex(data.TypeLine);
    if (type >= 0)
        typeBox_->setCurrentIndex(type);
    ShowHeadings();
    loading_ = false;
    commentEdit_->setText(data.Description);
    SetPoints(data.XValues, data.YValues);
    // Set by hand, because setText on the comment box does not report an edit. The curve's ID is
    // not touched by loading.
    modified_ = true;
    RefreshChart();
    commentEdit_->setFocus();
}

void TCurveForm::BtnSaveClick()
{
    grid_->CommitEdit();
    const TFileRequest request = DataFileRequest("Save Curve As", CurveFilter, "crv");
    const TFileAnswer answer = Dialogs().SaveFile(request);
    if (answer.FileName.isEmpty())
        return;
    QString error;
    // Both columns are handed over as they stand in the grid, without the checks made on "OK", so
    // an unfinished curve can be saved too. Saving leaves modified_ as it is.
    if (!WriteCurveFile(answer.FileName, CurveKind(), commentEdit_->text(), model_->Column(0),
                        model_->Column(1), error))
        ShowError(error);
}

void TCurveForm::BtnHelpClick()
{
    if (EditorHooks().ShowHelp)
        EditorHooks().ShowHelp(HELP_CONTEXT, this);
}
