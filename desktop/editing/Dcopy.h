// Dcopy: the "Copy" dialog, TCopyToForm.
//
// The dialog asks where a window's contents go ("Copy To": "Clipboard" or
// "File") and in which form ("Copy As": "Bitmap", "Metafile (SVG)" or
// "Data (Text)"); a window that has only text fixes the form to text. For
// "File" the "Save As" chooser follows, with the form's filter and
// extension; cancelling it cancels the copy. The dialog returns the choice;
// the window renders it (Ucopyable).
#ifndef DCOPY_H
#define DCOPY_H

#include "Ucopyable.h"
#include "Udialogs.h"

#include <QDialog>

class QRadioButton;
class QGroupBox;

class TCopyToForm : public QDialog {
    Q_OBJECT
public:
    // windowCaption: the active window's caption (the dialog takes it up
    // to " -"); fixedToText: "Copy As" fixed to "Data (Text)".
    explicit TCopyToForm(const QString& windowCaption, bool fixedToText = false,
                         QWidget* parent = nullptr);

    // The choice as the buttons stand (the file name empty).
    TCopyChoice Choice() const;
    void SetChoice(TCopyDestination destination, TCopyFormat format);
    bool FixedToText() const { return fixedToText_; }

    QRadioButton* ClipboardButton() const { return clipboard_; }
    QRadioButton* FileButton() const { return file_; }
    QRadioButton* BitmapButton() const { return bitmap_; }
    QRadioButton* MetafileButton() const { return metafile_; }
    QRadioButton* TextButton() const { return text_; }

    // "Copy " + the caption up to " -".
    static QString CaptionFor(const QString& windowCaption);
    // The "Save As" request for a form: filter and default extension.
    static TFileRequest SaveRequest(TCopyFormat format);

private:
    bool fixedToText_;
    QRadioButton* clipboard_ = nullptr;
    QRadioButton* file_ = nullptr;
    QRadioButton* bitmap_ = nullptr;
    QRadioButton* metafile_ = nullptr;
    QRadioButton* text_ = nullptr;
};

// Runs the dialog (through Dialogs(), named "copy") and, for "File", the
// "Save As" chooser. True with the choice filled in; false when cancelled.
bool ExecuteCopyDialog(const QString& windowCaption, bool fixedToText, TCopyChoice& choice,
                       QWidget* parent = nullptr);

#endif
