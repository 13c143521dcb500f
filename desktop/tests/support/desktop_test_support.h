// Helpers shared by the desktop model tests.
#ifndef DESKTOP_TEST_SUPPORT_H
#define DESKTOP_TEST_SUPPORT_H

#include "Uimport.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Switches the C library and Qt to a German locale (decimal comma); returns
// false when the system lacks it.
bool UseDecimalCommaLocale();

// Lines of a text file (without line ends); empty when it cannot be read.
QStringList ReadLines(const QString& fileName);
// Writes bytes to a file; false on failure.
bool WriteBytes(const QString& fileName, const QByteArray& bytes);
bool WriteText(const QString& fileName, const QString& text);

// Records what the reader shows.
class TRecordingFeedback : public TImportFeedback {
public:
    void ShowStatus(const QString& text) override { Statuses << text; }
    void ShowWarning(const QString& text) override { Warnings << text; }
    void ShowError(const QString& text) override { Errors << text; }
    void ShowErrorReport(const QString& fileName, const QStringList& lines) override {
        ReportFile = fileName;
        ReportLines = lines;
        ++Reports;
    }
    void RefreshViews() override { ++Refreshes; }

    QStringList Statuses, Warnings, Errors, ReportLines;
    QString ReportFile;
    int Reports = 0;
    int Refreshes = 0;
};

// A fresh empty project, as a new project starts.
void NewProject();

#endif
