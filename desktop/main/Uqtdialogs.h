// Uqtdialogs: the program's own TDialogs, with Qt's message boxes and file
// dialogs.
//
// File dialogs are Qt's own (not the desktop's native ones), so that an open
// dialog can carry the "Open as read-only" box. Stored filters
// ("Text|*.A;*.B|...") become Qt filters that match both letter cases.
#ifndef UQTDIALOGS_H
#define UQTDIALOGS_H

#include "Udialogs.h"

class QWidget;

class TQtDialogs : public TDialogs {
public:
    // Boxes and dialogs are centred over the parent (may be null).
    explicit TQtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }

    int Message(TMsgKind kind, const QString& text, int buttons, int defaultButton) override;
    TFileAnswer OpenFile(const TFileRequest& request) override;
    TFileAnswer SaveFile(const TFileRequest& request) override;
    QString ChooseDirectory(const QString& title, const QString& directory) override;
    int Exec(QObject* dialog, const QString& name) override;

private:
    TFileAnswer RunFileDialog(const TFileRequest& request, bool save);
    QWidget* parent_;
};

// "A|*.X|B|*.Y;*.Z" -> "A (*.X *.x);;B (*.Y *.y *.Z *.z)".
QStringList QtFileFilters(const QString& storedFilter);

// A message text as shown: carriage returns become line breaks.
QString MessageText(const QString& text);

#endif
