// Udataexpform: the window of the "Export Scenario" dialog: six check boxes
// of data groups, all cleared, and the "Notes" memo. The writing is
// Ddataexp's; the dialog runs through Dialogs() under the name
// "exportscenario".
#ifndef UDATAEXPFORM_H
#define UDATAEXPFORM_H

#include "Ddataexp.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QPlainTextEdit;

class TDataExportDialog : public QDialog, public TDataExportForm {
    Q_OBJECT
public:
    explicit TDataExportDialog(QWidget* parent = nullptr);

    bool Execute(TScenarioGroups& groups, QStringList& notes) override;
    QString AskSaveFileName(const QString& title, const QString& filter,
                            const QString& initialName) override;
    void ShowError(const QString& text) override;

    QCheckBox* GroupBox(int index) const { return groups_[index]; }
    QPlainTextEdit* Notes() const { return notes_; }

    // Where the save dialog starts.
    QString Directory;

private:
    std::array<QCheckBox*, 6> groups_{};
    QPlainTextEdit* notes_;
};

#endif
