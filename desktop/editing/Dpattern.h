// Dpattern: the "Pattern Editor", a modal dialog for one time pattern.
//
// The dialog shows the pattern's ID, description and multipliers (a grid of
// period numbers over multipliers, 24 columns or as many as the pattern has)
// with a stepped chart of them, loads and saves pattern files, and on "OK"
// tests the ID (ValidateEditedId) and offers to replace the references to a
// renamed pattern. The values go back to the model in EditPattern, when
// anything was edited.
#ifndef DPATTERN_H
#define DPATTERN_H

#include <QDialog>
#include <QStringList>

class QAreaSeries;
class QChart;
class QChartView;
class QLabel;
class QLineEdit;
class QLineSeries;
class QPushButton;
class QValueAxis;
class TEditGrid;
class TGridModel;

// Opens the Pattern Editor for the pattern at the index of the pattern list;
// on "OK" stores the values when anything was edited and sends the
// data-changed notification. Returns whether "OK" closed it.
bool EditPattern(int index);

class TPatternForm : public QDialog {
    Q_OBJECT
public:
    explicit TPatternForm(QWidget* parent = nullptr);

    // Shows a pattern; the ID is remembered as the opening ID.
    void SetData(const QString& id, const QString& comment, const QStringList& factors);
    QString PatternId() const;
    QString Comment() const;
    // The trimmed non-empty multiplier cells in column order.
    QStringList Factors() const;
    bool Modified() const { return modified_; }

    // Redraws the chart from the multiplier row. StepSeries holds the
    // outline as drawn: two points per step.
    void RefreshChart();

    // Controls, for the owner and for tests.
    QLineEdit* IdEdit() const { return idEdit_; }
    QLineEdit* CommentEdit() const { return commentEdit_; }
    TEditGrid* Grid() const { return grid_; }
    TGridModel* GridModel() const { return model_; }
    QChart* Chart() const { return chart_; }
    QLineSeries* StepSeries() const { return steps_; }
    QAreaSeries* AreaSeries() const { return area_; }
    QLineSeries* MeanSeries() const { return mean_; }
    QValueAxis* AxisX() const { return axisX_; }
    QValueAxis* AxisY() const { return axisY_; }
    QPushButton* LoadButton() const { return loadButton_; }
    QPushButton* SaveButton() const { return saveButton_; }
    QPushButton* OkButton() const { return okButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }
    QPushButton* HelpButton() const { return helpButton_; }

    // Number of multiplier columns shown at least.
    static constexpr int MIN_COLUMNS = 24;
    static constexpr int HELP_CONTEXT = 234;
    // Steps drawn at most: beyond, runs of steps share one (see
    // RefreshChart), as they would share a column of pixels.
    static constexpr int MAX_DRAWN_STEPS = 300;

private:
    void BtnOKClick();
    void BtnLoadClick();
    void BtnSaveClick();
    void BtnHelpClick();
    void GridEnter(int row, int column);
    void IdEdited(const QString& text);

    QLineEdit* idEdit_ = nullptr;
    QLineEdit* commentEdit_ = nullptr;
    TEditGrid* grid_ = nullptr;
    TGridModel* model_ = nullptr;
    QChartView* chartView_ = nullptr;
    QChart* chart_ = nullptr;
    QLineSeries* steps_ = nullptr;
    QAreaSeries* area_ = nullptr;
    QLineSeries* mean_ = nullptr;
    QValueAxis* axisX_ = nullptr;
    QValueAxis* axisY_ = nullptr;
    QPushButton* loadButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* helpButton_ = nullptr;
    QString openingId_;
    bool modified_ = false;
};

#endif
