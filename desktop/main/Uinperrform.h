// Uinperrform: the window of the import error report ("Import File Error
// Report"): the report in a read-only fixed-pitch box, "&OK", "&Print" and
// "&Error Codes" (the help topic of the input error codes). It runs modally
// through Dialogs() under the name "inperr".
#ifndef UINPERRFORM_H
#define UINPERRFORM_H

#include "Dinperr.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TInpErrDialog : public QDialog, public TInpErrForm {
    Q_OBJECT
public:
    explicit TInpErrDialog(QWidget* parent = nullptr);
    void ShowReport(const QStringList& lines, bool canPrint) override;

    QPlainTextEdit* Report() const { return report_; }
    QPushButton* PrintButton() const { return print_; }

private:
    void BtnPrintClick();
    void BtnCodesClick();
    QPlainTextEdit* report_;
    QPushButton* print_;
};

#endif
