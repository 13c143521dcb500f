// Dcurve: the "Curve Editor", a modal dialog for one data curve.
//
// The dialog shows the curve's ID, description, type and points (a grid of
// X and Y with the type's headings, 50 rows or as many as the curve has)
// with a chart: a pump curve of one or three points shows its fitted
// equation and curve, any other curve its points joined. It loads and saves
// curve files and on "OK" tests the ID, the rising X values and a pump
// curve's fit. The values go back to the model in EditCurve, when anything
// was edited.
#ifndef DCURVE_H
#define DCURVE_H

#include <QDialog>
#include <QStringList>

class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QLineEdit;
class QLineSeries;
class QPushButton;
class QScatterSeries;
class QValueAxis;
class TEditGrid;
class TGridModel;

// Opens the Curve Editor for the curve at the index of the curve list; on
// "OK" stores the values when anything was edited and sends the
// data-changed notification. Returns whether "OK" closed it.
bool EditCurve(int index);

class TCurveForm : public QDialog {
    Q_OBJECT
public:
    explicit TCurveForm(QWidget* parent = nullptr);

    void SetData(const QString& id, const QString& comment, const QString& kind,
                 const QStringList& xs, const QStringList& ys);
    QString CurveId() const;
    QString Comment() const;
    QString CurveKind() const;  // the type word
    // The trimmed cells of every row where both are non-empty.
    void Points(QStringList& xs, QStringList& ys) const;
    bool Modified() const { return modified_; }
    int CurveType() const;  // index into CurveTypeWords

    void RefreshChart();

    QLineEdit* IdEdit() const { return idEdit_; }
    QLineEdit* CommentEdit() const { return commentEdit_; }
    QComboBox* TypeBox() const { return typeBox_; }
    QLineEdit* EquationEdit() const { return equationEdit_; }
    QLabel* EquationLabel() const { return equationLabel_; }
    TEditGrid* Grid() const { return grid_; }
    TGridModel* GridModel() const { return model_; }
    QChart* Chart() const { return chart_; }
    QLineSeries* LineSeries() const { return line_; }
    QScatterSeries* PointSeries() const { return points_; }
    QValueAxis* AxisX() const { return axisX_; }
    QValueAxis* AxisY() const { return axisY_; }
    QPushButton* LoadButton() const { return loadButton_; }
    QPushButton* SaveButton() const { return saveButton_; }
    QPushButton* OkButton() const { return okButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }
    QPushButton* HelpButton() const { return helpButton_; }

    // Rows shown at least.
    static constexpr int MIN_ROWS = 50;
    static constexpr int HELP_CONTEXT = 233;

private:
    void BtnOKClick();
    void BtnLoadClick();
    void BtnSaveClick();
    void BtnHelpClick();
    void TypeChanged(int type);
    void GridEnter(int row, int column);
    void IdEdited(const QString& text);
    void ShowHeadings();
    // Fills the rows from row 1 (growing the grid as needed).
    void SetPoints(const QStringList& xs, const QStringList& ys);

    QLineEdit* idEdit_ = nullptr;
    QLineEdit* commentEdit_ = nullptr;
    QComboBox* typeBox_ = nullptr;
    QLabel* equationLabel_ = nullptr;
    QLineEdit* equationEdit_ = nullptr;
    TEditGrid* grid_ = nullptr;
    TGridModel* model_ = nullptr;
    QChartView* chartView_ = nullptr;
    QChart* chart_ = nullptr;
    QLineSeries* line_ = nullptr;
    QScatterSeries* points_ = nullptr;
    QValueAxis* axisX_ = nullptr;
    QValueAxis* axisY_ = nullptr;
    QPushButton* loadButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* helpButton_ = nullptr;
    QString openingId_;
    bool modified_ = false;
    bool loading_ = false;
};

#endif
