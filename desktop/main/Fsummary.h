// Fsummary: the "Project Summary" dialog.
//
// Shows the project's title and notes for editing, the "Use as header for
// printing" choice, and read-only statistics: the object counts, the flow
// units, the headloss formula and the quality parameter. "Cancel" appears
// only once the title or the notes were edited. The values come in as a
// TSummaryValues and go back out on OK; ShowProjectSummary takes them from
// the project and stores the accepted ones.
#ifndef FSUMMARY_H
#define FSUMMARY_H

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TNetwork;

struct TSummaryValues {
    QString Title;
    QStringList Notes;
    bool TitleAsHeader = true;
    QStringList Statistics;  // shown only
};

// The statistics lines of a network, as the dialog shows them.
QStringList SummaryStatistics(const TNetwork& network);
// The open project's values.
TSummaryValues CurrentSummaryValues();

class TSummaryForm : public QDialog {
    Q_OBJECT

public:
    // Starts with the open project's values.
    explicit TSummaryForm(QWidget* parent = nullptr);

    void SetValues(const TSummaryValues& values);
    TSummaryValues Values() const;
    // Whether the title or the notes were edited.
    bool Edited() const { return edited_; }

    QLineEdit* TitleEdit() const { return title_; }
    QPlainTextEdit* NotesEdit() const { return notes_; }
    QCheckBox* HeaderBox() const { return header_; }
    QPlainTextEdit* StatisticsView() const { return statistics_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

private:
    void TextEdited();

    QLineEdit* title_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    QCheckBox* header_ = nullptr;
    QPlainTextEdit* statistics_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool edited_ = false;
    bool loading_ = false;
};

// Runs the dialog ("summary"). On OK an edited title or notes are stored
// (and the project marked changed), as is the header choice; a ticked box
// makes the title the page header. True when the title or notes changed.
bool ShowProjectSummary(QWidget* parent);

#endif
