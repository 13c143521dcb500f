// Dcontrol: the Controls Editor, a modal dialog over one of the two control
// texts (simple controls or rules). The text is edited as typed and not
// checked here; the input file reader checks it at the next run.
#ifndef DCONTROL_H
#define DCONTROL_H

#include <QDialog>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// Opens the editor on the rules (true) or the simple controls (false); "OK"
// with a changed text stores its lines, marks the project modified and sends
// the data-changed notification. Returns whether the text was stored.
bool EditControls(bool ruleBased);

class TControlsForm : public QDialog {
    Q_OBJECT
public:
    explicit TControlsForm(bool ruleBased, QWidget* parent = nullptr);

    void SetLines(const QStringList& lines);
    QStringList Lines() const;
    bool Modified() const;

    QPlainTextEdit* Editor() const { return editor_; }
    QLabel* StatusLine() const { return status_; }
    QPushButton* OkButton() const { return okButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }
    QPushButton* HelpButton() const { return helpButton_; }
    int HelpContext() const { return ruleBased_ ? 165 : 164; }

private:
    bool ruleBased_;
    QPlainTextEdit* editor_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* helpButton_ = nullptr;
};

#endif
