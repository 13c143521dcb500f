// Dinperr: the import error report ("Import File Error Report").
//
// The dialog shows the report in a read-only fixed-pitch text box with the
// buttons "&OK", "&Print" (enabled only when a printer exists) and
// "&Error Codes" (the help topic of the input error codes). The window code
// implements TInpErrForm; the report text is built here.
#ifndef DINPERR_H
#define DINPERR_H

#include <QString>
#include <QStringList>

extern const char* const InpErrCaption;      // "Import File Error Report"
extern const char* const InpErrOkCaption;    // "&OK"
extern const char* const InpErrPrintCaption; // "&Print"
extern const char* const InpErrCodesCaption; // "&Error Codes"

// The lines shown: "Error Report for File " + name, an empty line, then the
// error lines of the reader.
QStringList InpErrReportLines(const QString& fileName, const QStringList& errorLines);

// The dialog as the window code provides it.
class TInpErrForm {
public:
    virtual ~TInpErrForm();
    // Shows the lines modally; printing is offered when canPrint.
    virtual void ShowReport(const QStringList& lines, bool canPrint) = 0;
};

// Fills and shows the dialog for the file's error lines.
void ShowInpErrReport(TInpErrForm& form, const QString& fileName, const QStringList& errorLines,
                      bool canPrint);

#endif
