/*
 * Builds the report window once, in the constructor, and reuses it: ShowReport fills the box, sets
 * whether printing is allowed and then runs the window modally. The print and help buttons act
 * while that modal run is still going on, so they work on the text just set.
 */
#include "Uinperrform.h"

#include "Udialogs.h"
#include "Uhelp.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

TInpErrDialog::TInpErrDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(InpErrCaption);
    setObjectName("InpErrForm");
    auto* layout = new QVBoxLayout(this);
    report_ = new QPlainTextEdit(this);
    report_->setReadOnly(true);
    report_->setLineWrapMode(QPlainTextEdit::NoWrap);
    report_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(report_);

    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(InpErrOkCaption, this);
    print_ = new QPushButton(InpErrPrintCaption, this);
    auto* codes = new QPushButton(InpErrCodesCaption, this);
    ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(print_);
    buttons->addWidget(codes);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(print_, &QPushButton::clicked, this, &TInpErrDialog::BtnPrintClick);
    connect(codes, &QPushButton::clicked, this, &TInpErrDialog::BtnCodesClick);
    resize(560, 380);
}

void TInpErrDialog::ShowReport(const QStringList& lines, bool canPrint)
{
    // The text and the button state are set before Exec, which does not return until the window is
    // closed. Each call replaces the previous report.
    report_->setPlainText(lines.join('\n'));
    print_->setEnabled(canPrint);
    Dialogs().Exec(this, "inperr");
}

void TInpErrDialog::BtnPrintClick()
{
    // The same printer object goes to the dialog and then to the report, so the user's choices
    // there govern the output. Any answer but 1 prints nothing.
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (Dialogs().Exec(&dialog, "print") == 1)
        report_->print(&printer);
}

void TInpErrDialog::BtnCodesClick()
{
    ShowHelp(THelpTopic::ErrorCodes, this);
}
