/*
 * Sends text, a file's bytes or a drawn picture to the clipboard or a file, as the choice says.
 * Pictures are first rendered in memory, as pixels or SVG, from the caller's paint function. File
 * output goes through QSaveFile, which replaces the target only at commit, so a failure leaves an
 * existing file as it was. Each failure shows one message and returns false.
 */
#include "Ucopyable.h"

#include "Udialogs.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QMimeData>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>

namespace {

bool WriteBytes(const QString& fileName, const QByteArray& bytes)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        ShowError(CopyFileError(fileName));
        return false;
    }
    return true;
}

QImage RenderImage(QSize size, const std::function<void(QPainter&)>& paint)
{
    // At least one pixel each way, because a painter cannot draw on an empty image.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    paint(p);
    p.end();
    return image;
}

QByteArray RenderSvg(QSize size, const std::function<void(QPainter&)>& paint)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle("AQUORA 2");
    QPainter p(&svg);
    paint(p);
    // The generator writes its document to the buffer when painting ends, so this must come before
    // bytes is returned.
    p.end();
    return bytes;
}

} // namespace

QString CopyFileError(const QString& fileName)
{
    return "Could not copy to file " + QFileInfo(fileName).fileName();
}

bool CopyText(const TCopyChoice& choice, const QString& text)
{
    if (choice.Destination == TCopyDestination::Clipboard) {
        QApplication::clipboard()->setText(text);
        return true;
    }
    return WriteBytes(choice.FileName, text.toUtf8());
}

// The text function is not called for a file. The copy runs in blocks of 64 KiB, so the source is
// never held in memory whole.
bool CopyFileBytes(const TCopyChoice& choice, const QString& sourceFile,
                   const std::function<QString()>& text)
{
    if (choice.Destination == TCopyDestination::Clipboard) {
        QApplication::clipboard()->setText(text());
        return true;
    }
    QFile source(sourceFile);
    if (!source.open(QIODevice::ReadOnly)) {
        ShowError(CopyFileError(choice.FileName));
        return false;
    }
    QSaveFile target(choice.FileName);
    if (!target.open(QIODevice::WriteOnly)) {
        ShowError(CopyFileError(choice.FileName));
        return false;
    }
    char block[1 << 16];
    for (;;) {
        const qint64 n = source.read(block, sizeof block);
        if (n < 0 || (n > 0 && target.write(block, n) != n)) {
            // Drops what was written so far, so that no partial copy replaces the target.
            target.cancelWriting();
            ShowError(CopyFileError(choice.FileName));
            return false;
        }
        if (n == 0)
            break;
    }
    if (!target.commit()) {
        ShowError(CopyFileError(choice.FileName));
        return false;
    }
    return true;
}

bool CopyPicture(const TCopyChoice& choice, QSize size, const std::function<void(QPainter&)>& paint)
{
    // Any format other than Metafile, Text included, is handled as a bitmap below.
    if (choice.Format == TCopyFormat::Metafile) {
        const QByteArray svg = RenderSvg(size, paint);
        if (choice.Destination == TCopyDestination::File)
            return WriteBytes(choice.FileName, svg);
        auto* mime = new QMimeData;
        mime->setData("image/svg+xml", svg);
        // Paint runs a second time here, so it must draw the same picture on each call. The image
        // serves programs that cannot paste SVG.
        mime->setImageData(RenderImage(size, paint));
        // The clipboard takes ownership of mime.
        QApplication::clipboard()->setMimeData(mime);
        return true;
    }
    const QImage image = RenderImage(size, paint);
    if (choice.Destination == TCopyDestination::Clipboard) {
        QApplication::clipboard()->setImage(image);
        return true;
    }
    const QByteArray format = QFileInfo(choice.FileName).suffix().compare("png", Qt::CaseInsensitive) == 0
        ? QByteArray("PNG") : QByteArray("BMP");
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encoded in memory first, so an encoding failure never touches the file.
    if (!image.save(&buffer, format.constData())) {
        ShowError(CopyFileError(choice.FileName));
        return false;
    }
    return WriteBytes(choice.FileName, bytes);
}
