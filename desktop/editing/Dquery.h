// Dquery: the "Query" tool window of the main window.
//
// A query highlights on the map every node (or link) whose value of a
// variable is below, equal to or above a number: it switches the map's
// colouring into query mode (QueryActive, Umap), shows the chosen variable
// and counts the matches. The map's own variables and its ShowJunctions
// setting are remembered when the query starts and put back when the
// window closes; meanwhile the browser's variable lists are disabled. The
// window is made once and only shown and hidden afterwards.
#ifndef DQUERY_H
#define DQUERY_H

#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TMapCanvas;

class TQueryForm : public QWidget {
    Q_OBJECT
public:
    TQueryForm(QWidget* mainWindow, TMapCanvas* canvas);
    ~TQueryForm() override;

    // Shows the window; the map's ShowJunctions is remembered and set
    // while the window was hidden.
    void ShowQuery();
    // "Submit": the value must be a number; then the query runs.
    void BtnSubmitClick();
    // The query again at the map's period (after a period change).
    void Reevaluate();
    // Ends an active query (variables, classes and ShowJunctions put back),
    // enables the browser's lists and hides the window.
    void CloseQuery();
    // At project close: the value box and result line emptied, closed.
    void Reset();

    // The number of matches of the last evaluation.
    int Matches() const { return matches_; }
    // The remembered map variables (-1: none).
    int RememberedNodeVariable() const { return savedNode_; }
    int RememberedLinkVariable() const { return savedLink_; }

    QComboBox* KindBox() const { return kind_; }
    QComboBox* VariableBox() const { return variable_; }
    QComboBox* RelationBox() const { return relation_; }
    QLineEdit* ValueBox() const { return value_; }
    QPushButton* SubmitButton() const { return submit_; }
    QLabel* ResultLabel() const { return result_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void KindChanged();
    void Evaluate();
    void RedrawMap();
    void EnableBrowserLists(bool enabled);

    TMapCanvas* canvas_;
    bool shown_ = false;
    bool savedShowJunctions_ = true;
    int savedNode_ = -1;
    int savedLink_ = -1;
    int matches_ = 0;
    QComboBox* kind_ = nullptr;
    QComboBox* variable_ = nullptr;
    QComboBox* relation_ = nullptr;
    QLineEdit* value_ = nullptr;
    QPushButton* submit_ = nullptr;
    QLabel* result_ = nullptr;
};

// The query window of the main window, made at its first use.
void ShowQuery(QWidget* mainWindow, TMapCanvas* canvas);
TQueryForm* QueryForm();
// At project close.
void ResetQuery();

#endif
