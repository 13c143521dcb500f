/*
 * Answers the program's dialog requests with Qt's classes, translating in both directions: the
 * program's button flags, stored filters and filter numbers into Qt's forms, and the user's choice
 * back again. OpenFile and SaveFile share RunFileDialog and differ only in its save argument. The
 * dialogs are modal, so each call returns with the answer.
 */
#include "Uqtdialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

QStringList QtFileFilters(const QString& storedFilter)
{
    const QStringList parts = storedFilter.split('|');
    QStringList filters;
    // Parts are taken in pairs of description and patterns; a last part without a partner is
    // dropped. An empty filter splits into one part and so gives an empty list.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
            const QString p = pattern.trimmed();
            // Both letter cases are added, but equal ones only once: "*.Inp;*.*" gives "*.INP
            // *.inp *.*".
            for (const QString& variant : {p.toUpper(), p.toLower()})
                if (!patterns.contains(variant))
                    patterns << variant;
        }
        filters << parts[i].trimmed() + " (" + patterns.join(' ') + ")";
    }
    return filters;
}

QString MessageText(const QString& text)
{
    QString shown = text;
    // Pairs go first; otherwise "A\r\nB" would turn into two line breaks instead of one.
    shown.replace("\r\n", "\n");
    shown.replace('\r', '\n');
    return shown;
}

int TQtDialogs::Message(TMsgKind kind, const QString& text, int buttons, int defaultButton)
{
    QMessageBox box(parent_);
    box.setWindowTitle("AQUORA 2");
    box.setText(MessageText(text));
    switch (kind) {
    case TMsgKind::Error: box.setIcon(QMessageBox::Critical); break;
    case TMsgKind::Warning: box.setIcon(QMessageBox::Warning); break;
    case TMsgKind::Information: box.setIcon(QMessageBox::Information); break;
    case TMsgKind::Confirmation: box.setIcon(QMessageBox::Question); break;
    }
    // One table serves both ways: flags to Qt buttons before the box runs, and the pressed button
    // back to its flag afterwards. A new button kind needs a row here to be shown and reported.
    const struct {
        int Ours;
        QMessageBox::StandardButton Qt;
    } map[] = {{mbYes, QMessageBox::Yes}, {mbNo, QMessageBox::No},
               {mbOK, QMessageBox::Ok}, {mbCancel, QMessageBox::Cancel}};
    for (const auto& b : map) {
        if (buttons & b.Ours) {
            QPushButton* button = box.addButton(b.Qt);
            if (b.Ours == defaultButton)
                box.setDefaultButton(button);
        }
    }
    box.exec();
    const auto pressed = box.standardButton(box.clickedButton());
    for (const auto& b : map)
        if (b.Qt == pressed)
            return b.Ours;
    // Closed without a button: Cancel when offered, else the default.
    return (buttons & mbCancel) ? mbCancel : defaultButton;
}

TFileAnswer TQtDialogs::RunFileDialog(const TFileRequest& request, bool save)
{
    QFileDialog dialog(parent_, request.Title, request.Directory);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QStringList filters = QtFileFilters(request.Filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // Filter numbers count from 1, so 2 selects filters[1]. A number outside the list, 0
        // included, leaves the dialog's own selection.
        const int index = request.FilterIndex - 1;
        if (index >= 0 && index < filters.size())
            dialog.selectNameFilter(filters[index]);
    }
    if (!request.DefaultExt.isEmpty())
        dialog.setDefaultSuffix(request.DefaultExt);
    // A pattern as the initial name ("*.net") only repeats the filter.
    if (!request.InitialName.isEmpty() && !request.InitialName.contains('*'))
        dialog.selectFile(request.InitialName);

    // Stays null when saving or when the box is not offered, and the answer then says not
    // read-only.
    QCheckBox* readOnly = nullptr;
    if (!save && request.OfferReadOnly) {
        readOnly = new QCheckBox(QObject::tr("Open as read-only"), &dialog);
        // The box goes in a new bottom row across all columns. This relies on Qt's own file dialog
        // having a grid layout, which is why the native one is turned off above.
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(readOnly, grid->rowCount(), 0, 1, grid->columnCount());
    }
    TFileAnswer answer;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return answer;
    answer.FileName = dialog.selectedFiles().first();
    // indexOf gives -1 for a filter that is not in the list, which becomes 0 here and is then
    // raised to 1, so the number is valid for callers that count from 1.
    answer.FilterIndex = filters.indexOf(dialog.selectedNameFilter()) + 1;
    if (answer.FilterIndex < 1)
        answer.FilterIndex = 1;
    answer.ReadOnly = readOnly && readOnly->isChecked();
    return answer;
}

TFileAnswer TQtDialogs::OpenFile(const TFileRequest& request)
{
    return RunFileDialog(request, false);
}

TFileAnswer TQtDialogs::SaveFile(const TFileRequest& request)
{
    return RunFileDialog(request, true);
}

QString TQtDialogs::ChooseDirectory(const QString& title, const QString& directory)
{
    return QFileDialog::getExistingDirectory(parent_, title, directory,
                                             QFileDialog::ShowDirsOnly
                                                 | QFileDialog::DontUseNativeDialog);
}

int TQtDialogs::Exec(QObject* dialog, const QString&)
{
    // An object that is not a QDialog gives 0, the same as a cancelled dialog. The name is not
    // used here.
    auto* d = qobject_cast<QDialog*>(dialog);
    if (!d)
        return 0;
    return d->exec() == QDialog::Accepted ? 1 : 0;
}
