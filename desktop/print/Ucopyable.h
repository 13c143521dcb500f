// Ucopyable: the user's choice in the "Copy" dialog, the interface of a
// window that can be copied, and the routines that put a text or a picture
// on the clipboard or into a file.
//
// The dialog (TCopyToForm, desktop/editing/Dcopy) returns a TCopyChoice with
// the file already chosen; the window renders what it shows and passes it to
// CopyText, CopyFileBytes or CopyPicture, which report a file that cannot be
// written ("Could not copy to file " + name) through Dialogs().
#ifndef UCOPYABLE_H
#define UCOPYABLE_H

#include <QSize>
#include <QString>

#include <functional>

class QPainter;

enum class TCopyDestination { Clipboard, File };
enum class TCopyFormat { Bitmap, Metafile, Text };

struct TCopyChoice {
    TCopyDestination Destination = TCopyDestination::Clipboard;
    TCopyFormat Format = TCopyFormat::Bitmap;
    QString FileName;  // for File; chosen in the "Save As" dialog
};

class TCopyable {
public:
    virtual ~TCopyable();
    // True fixes the dialog's "Copy As" to "Data (Text)" (reports, tables,
    // a page that shows a table).
    virtual bool CopyFixedToText() const { return false; }
    // Copies as chosen.
    virtual void CopyTo(const TCopyChoice& choice) = 0;
};

// The text to the clipboard, or to the file as UTF-8; false when the file
// could not be written (the message has been shown).
bool CopyText(const TCopyChoice& choice, const QString& text);
// To the clipboard, the text (made only then); to a file, a byte copy of
// the source file.
bool CopyFileBytes(const TCopyChoice& choice, const QString& sourceFile,
                   const std::function<QString()>& text);
// A picture of the given size in pixels, drawn by paint: Bitmap as an image
// (a file ".bmp", or ".png" when the name says so), Metafile as SVG (the
// clipboard gets image/svg+xml and a PNG of it).
bool CopyPicture(const TCopyChoice& choice, QSize size, const std::function<void(QPainter&)>& paint);

// "Could not copy to file " + the file's name without directory.
QString CopyFileError(const QString& fileName);

#endif
