// Uimport: reads network input files, scenario files and map files into the
// project model.
//
// One line reader serves all three kinds of file. A network file builds a new
// project (create mode); a scenario file changes selected data of the open
// project and a map file its coordinates, vertices, labels and backdrop
// (modify mode). The reader is more lenient than the engine: values stay text
// and are checked by the run. Line errors never stop the reading; they are
// listed in the import error report.
#ifndef UIMPORT_H
#define UIMPORT_H

#include <QString>
#include <QStringList>

struct TMapExtent;

// What the reading shows the user. The main window implements it; every
// method does nothing by default, so that tests and batch callers pass only
// what they need.
class TImportFeedback {
public:
    virtual ~TImportFeedback();
    // The status bar text ("" clears it).
    virtual void ShowStatus(const QString& text);
    // The wait cursor on (true) or restored (false).
    virtual void ShowBusy(bool busy);
    // The progress bar, in hundredths of the file read.
    virtual void ShowProgress(int percent);
    virtual void ShowWarning(const QString& text);
    virtual void ShowError(const QString& text);
    // The "Import File Error Report" dialog for the file (Dinperr).
    virtual void ShowErrorReport(const QString& fileName, const QStringList& errorLines);
    // After a scenario was read: refresh the property editor and the map.
    virtual void RefreshViews();
};

enum TImportStatus : int {
    imSuccess = 0,
    imNotInputFile = 1,  // data before the first section header
    imCannotOpen = 2
};

// The error lines of the last reading (four lines per listed error and a
// closing count line), as shown by the error report.
const QStringList& LastImportErrors();
// The number of errors counted by the last reading.
int LastImportErrorCount();

// Reads a network input file into a project that the caller has prepared as
// a new one. A file that is not an input file leaves an empty project.
TImportStatus LoadNetworkFile(const QString& fileName, TImportFeedback* ui = nullptr);

// Reads a scenario file into the open project; reports a file that is not a
// data file and marks the project changed.
TImportStatus LoadScenarioFile(const QString& fileName, TImportFeedback* ui = nullptr);

// Reads a map file into the open project; success or failure (the caller
// reports a failure with MapFileErrorText).
TImportStatus LoadMapFile(const QString& fileName, TImportFeedback* ui = nullptr);

// The input-file branch of opening a file: the status text, LoadNetworkFile,
// the refusal messages, and a new empty project after a failure. Returns true
// when the file was read.
bool OpenInputFile(const QString& fileName, TImportFeedback* ui = nullptr);

// Sets the map extent from the node coordinates (unchanged when no node has
// coordinates).
void ComputeMapExtent();
// The same on a given extent, leaving the project's own alone (the "Auto-Size"
// of the Map Dimensions dialog shows it before anything is stored).
void ComputeMapExtent(TMapExtent& extent);

// Messages.
QString MapFileMissingText(const QString& fileName);  // "Map file ... does not exist."
QString MapFileErrorText(const QString& fileName);    // "Could not read map file ..."
QString NotDataFileText(const QString& fileName);     // scenario refused
QString NotInputFileText(const QString& fileName);    // network refused
QString CannotOpenFileText(const QString& fileName);

#endif
