// Ureport: the full report, a paged text file written from the open results.
//
// The writer (WriteFullReport with a TFullReportJob) is headless: it reads
// the project model (titles, IDs, which objects have a ResultSlot) and the
// results reader (Uoutput), and writes UTF-8 lines with LF ends to a device.
// Each period's values are read one column per variable, so the writer holds
// at most four columns at a time and never seeks per value. The command
// (FullReportCommand) asks the size question and the file name through
// Udialogs, writes through a QSaveFile (a failed report never replaces an
// older file) and shows its progress through a TImportFeedback.
//
// Page layout: 55 lines a page; every line but the first heading starts with
// two blanks; a page break is an empty line, a form feed line and the
// "  Page n  title" heading. Tables restart their header on a new page with
// " (continued)" after the title.
#ifndef UREPORT_H
#define UREPORT_H

#include <QString>

#include <cstdint>
#include <functional>

class QIODevice;
class TImportFeedback;

// Lines a page holds, and the room a table header wants on its page.
constexpr int REPORT_PAGE_LINES = 55;
constexpr int REPORT_HEADER_ROOM = 11;

// What one report needs beside the model and the results.
struct TFullReportJob {
    QString InputFileName;  // the project file, without directory ("" for none)
    QString DateText;       // the first line's date and time
    // Called with 0..100 as rows are written (at least once every
    // hundredth of the rows, and every row of a small report).
    std::function<void(int percent)> Progress;
    // Called before each period's node and link table (window messages
    // are processed there).
    std::function<void()> BeforeTable;
};

// The estimate of the report's size in megabytes:
// ((nodes + links) * periods + links) * 60 bytes.
double FullReportMegabytes(std::int64_t nodes, std::int64_t links, std::int64_t periods);
// The number of table rows, which paces the progress.
std::int64_t FullReportRows(std::int64_t nodes, std::int64_t links, std::int64_t periods);

// Writes the whole report to an open device. False when the results could
// not be read or the device refused the bytes (the device then holds a
// partial report).
bool WriteFullReport(QIODevice& device, const TFullReportJob& job);

enum TFullReportResult : int {
    frWritten = 0,
    frCannotCreate = 1,  // the file could not be opened for writing
    frFailed = 2,        // reading the results or writing the file failed
};
// Writes the report to a file through a QSaveFile: the file appears (or
// replaces an older one) only when everything was written.
TFullReportResult WriteFullReportFile(const QString& fileName, const TFullReportJob& job);

// The "&Report" > "&Full..." command. `projectFile` is the open project's
// file name (empty for a new project), `directory` the folder the file
// chooser starts in. The date is the clock's now in the user's format.
// Shows "Could not write full report to file " + name when the file cannot
// be created or written.
void FullReportCommand(const QString& projectFile, const QString& directory,
                       TImportFeedback& feedback, std::function<void()> processEvents = {});

// The date and time text of the first line, in the user's short format.
QString FullReportDateText();

#endif
