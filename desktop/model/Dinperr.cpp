/*
 * Turns the reader's error lines into a report and passes it to the window code through
 * TInpErrForm. Two heading lines always come first, so three errors make five lines and none still
 * makes two.
 */
#include "Dinperr.h"

const char* const InpErrCaption = "Import File Error Report";
const char* const InpErrOkCaption = "&OK";
const char* const InpErrPrintCaption = "&Print";
const char* const InpErrCodesCaption = "&Error Codes";

TInpErrForm::~TInpErrForm() = default;

QStringList InpErrReportLines(const QString& fileName, const QStringList& errorLines) {
    QStringList lines;
    lines << "Error Report for File " + fileName << QString();
    lines << errorLines;
    return lines;
}

void ShowInpErrReport(TInpErrForm& form, const QString& fileName, const QStringList& errorLines,
                      bool canPrint) {
    form.ShowReport(InpErrReportLines(fileName, errorLines), canPrint);
}
