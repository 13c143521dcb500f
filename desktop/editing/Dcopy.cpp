/*
 * Asks where a window's contents are to be copied and in which format, and for a file also under
 * which name. ExecuteCopyDialog runs a TCopyToForm, reads the radio buttons through Choice() and,
 * for the file destination, goes on to the file chooser with the request that SaveRequest builds
 * for the chosen format. The caller's choice is written at the very end, so it stays untouched on
 * every cancelled path. A form fixed to text keeps that format in the buttons, in Choice() and in
 * SetChoice().
 */
#include "Dcopy.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TCopyToForm::TCopyToForm(const QString& windowCaption, bool fixedToText, QWidget* parent)
    : QDialog(parent), fixedToText_(fixedToText)
{
    setObjectName("CopyToForm");
    setWindowTitle(CaptionFor(windowCaption));

    // Radio buttons exclude each other among those with the same parent, so the two group boxes
    // give two independent choices.
    auto* toBox = new QGroupBox("Copy To", this);
    toBox->setObjectName("DestGroup");
    clipboard_ = new QRadioButton("Clipboard", toBox);
    clipboard_->setObjectName("ClipboardBtn");
    file_ = new QRadioButton("File", toBox);
    file_->setObjectName("FileBtn");
    auto* toLayout = new QVBoxLayout(toBox);
    toLayout->addWidget(clipboard_);
    toLayout->addWidget(file_);

    auto* asBox = new QGroupBox("Copy As", this);
    asBox->setObjectName("FormatGroup");
    bitmap_ = new QRadioButton("Bitmap", asBox);
    bitmap_->setObjectName("BitmapBtn");
    metafile_ = new QRadioButton("Metafile (SVG)", asBox);
    metafile_->setObjectName("MetafileBtn");
    text_ = new QRadioButton("Data (Text)", asBox);
    text_->setObjectName("TextBtn");
    auto* asLayout = new QVBoxLayout(asBox);
    asLayout->addWidget(bitmap_);
    asLayout->addWidget(metafile_);
    asLayout->addWidget(text_);

    auto* groups = new QHBoxLayout;
    groups->addWidget(toBox);
    groups->addWidget(asBox);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("OKBtn");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("CancelBtn");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addWidget(buttons);

    clipboard_->setChecked(true);
    // With the other two buttons disabled, the user cannot move the check away from the text
    // button.
    if (fixedToText_) {
        text_->setChecked(true);
        bitmap_->setEnabled(false);
        metafile_->setEnabled(false);
    } else {
        bitmap_->setChecked(true);
    }
}

QString TCopyToForm::CaptionFor(const QString& windowCaption)
{
    // "Map - Day 1" has its dash at 3 and gives "Copy Map"; a caption without " -" is taken whole.
    const int dash = windowCaption.indexOf(" -");
    return "Copy " + (dash >= 0 ? windowCaption.left(dash) : windowCaption);
}

TCopyChoice TCopyToForm::Choice() const
{
    TCopyChoice c;
    c.Destination = file_->isChecked() ? TCopyDestination::File : TCopyDestination::Clipboard;
    // The fixed flag is tested first, so such a form answers Text whatever the buttons show.
    // Bitmap is the fallback when neither of the other two is checked.
    if (fixedToText_ || text_->isChecked())
        c.Format = TCopyFormat::Text;
    else if (metafile_->isChecked())
        c.Format = TCopyFormat::Metafile;
    else
        c.Format = TCopyFormat::Bitmap;
    return c;
}

void TCopyToForm::SetChoice(TCopyDestination destination, TCopyFormat format)
{
    (destination == TCopyDestination::File ? file_ : clipboard_)->setChecked(true);
    // The destination above is still applied; just the format argument is ignored in a fixed form.
    if (fixedToText_)
        return;
    switch (format) {
    case TCopyFormat::Bitmap: bitmap_->setChecked(true); break;
    case TCopyFormat::Metafile: metafile_->setChecked(true); break;
    case TCopyFormat::Text: text_->setChecked(true); break;
    }
}

TFileRequest TCopyToForm::SaveRequest(TCopyFormat format)
{
    TFileRequest r;
    r.Title = "Save As";
    switch (format) {
    case TCopyFormat::Bitmap:
        r.Filter = "Bitmap files (*.BMP)|*.BMP|All files|*.*";
        r.DefaultExt = "bmp";
        break;
    case TCopyFormat::Metafile:
        r.Filter = "SVG files (*.SVG)|*.SVG|All files|*.*";
        r.DefaultExt = "svg";
        break;
    case TCopyFormat::Text:
        r.Filter = "Text files (*.TXT)|*.TXT|All files|*.*";
        r.DefaultExt = "txt";
        break;
    }
    // Offers a pattern as the first name, such as "*.bmp" for a bitmap.
    r.InitialName = "*." + r.DefaultExt;
    return r;
}

bool ExecuteCopyDialog(const QString& windowCaption, bool fixedToText, TCopyChoice& choice,
                       QWidget* parent)
{
    TCopyToForm form(windowCaption, fixedToText, parent);
    if (Dialogs().Exec(&form, "copy") != 1)
        return false;
    // A local copy: the caller's choice must not change if the chooser below is cancelled.
    TCopyChoice c = form.Choice();
    if (c.Destination == TCopyDestination::File) {
        TFileAnswer answer = Dialogs().SaveFile(TCopyToForm::SaveRequest(c.Format));
        // An empty name means no file was chosen, and the whole copy is given up, not just the
        // chooser.
        if (answer.FileName.isEmpty())
            return false;
        // The chooser adds the kind's extension to a bare name.
        if (QFileInfo(answer.FileName).suffix().isEmpty())
            answer.FileName += "." + TCopyToForm::SaveRequest(c.Format).DefaultExt;
        // A name with a suffix of its own stays as typed: for a bitmap, "map" becomes "map.bmp"
        // but "map.v2" is kept.
        c.FileName = answer.FileName;
    }
    choice = c;
    return true;
}
