// Fstatus: the "Status Report" window, the engine's report file of the last
// run in a list.
//
// The window keeps the file mapped and an index of where each line starts;
// the list asks for the lines it shows, so a report of a million lines opens
// at once and holds no copy of its text. One window exists at most
// (Instance). Lines are decoded in the project's file encoding, the encoding
// the engine's IDs came in. The window prints every line in the list's font
// and copies as text only: to the clipboard all lines as one text, to a file
// a byte copy of the report file.
#ifndef FSTATUS_H
#define FSTATUS_H

#include <QAbstractListModel>
#include <QByteArray>
#include <QFile>
#include <QWidget>

#include "Uprintable.h"

#include <cstdint>
#include <memory>
#include <vector>

class QListView;

// The lines of a text file by a line-offset index.
class TReportLines : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TReportLines(QObject* parent = nullptr);
    ~TReportLines() override;

    // Maps the file and indexes its lines; false when it cannot be read
    // (the list is then empty).
    bool Load(const QString& fileName);
    void Clear();
    int LineCount() const { return static_cast<int>(starts_.size()); }
    QString Line(int row) const;
    // The first line that begins with the text, letter case ignored; -1.
    int FindPrefix(const QString& text) const;
    const QString& FileName() const { return fileName_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QByteArrayView Bytes(int row) const;

    QString fileName_;
    std::unique_ptr<QFile> file_;
    const uchar* data_ = nullptr;
    std::int64_t size_ = 0;
    std::vector<std::int64_t> starts_;
};

class TStatusForm : public QWidget, public TPrintable, public TCopyable {
    Q_OBJECT
public:
    explicit TStatusForm(QWidget* parent = nullptr);
    ~TStatusForm() override;

    // The one open window, or nullptr.
    static TStatusForm* Instance();

    // Loads the report file of the last run and selects the first line.
    void RefreshStatusReport(const QString& fileName);
    // Selects the first line that begins with the text (ignoring case);
    // false when there is none.
    bool FindLine(const QString& text);

    QListView* List() const { return list_; }
    TReportLines* Lines() const { return lines_; }
    int SelectedLine() const;

    // TPrintable
    void Print(TPrintControl& printer, int destination) override;
    // TCopyable
    bool CopyFixedToText() const override { return true; }
    void CopyTo(const TCopyChoice& choice) override;
    // All lines as one text, each ended by a line break.
    QString AllText() const;

protected:
    // A closed window is no longer the one window, even before it is gone.
    void closeEvent(QCloseEvent* event) override;

private:
    QListView* list_ = nullptr;
    TReportLines* lines_ = nullptr;
};

#endif
