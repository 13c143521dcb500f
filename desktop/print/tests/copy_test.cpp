// Copying a window's contents: text and pictures to the clipboard or a file,
// a report file copied byte for byte, and a file that cannot be written
// named in the message.
#include "Ucopyable.h"

#include "Udialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file, so comparisons
// need expected bytes that are not empty.
QByteArray Contents(const QString& fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed QVERIFY returns from this helper only; the calling test is marked failed but runs on.
// The file is flushed and closed when `f` goes out of scope.
void WriteFile(const QString& fileName, const QByteArray& bytes)
{
    QFile f(fileName);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A red square on the left half of a 40 x 20 picture.
void PaintSquare(QPainter& p)
{
    p.fillRect(QRect(0, 0, 20, 20), Qt::red);
}

TCopyChoice ToFile(TCopyFormat format, const QString& name)
{
    return TCopyChoice{TCopyDestination::File, format, name};
}

const TCopyChoice ToClipboard{TCopyDestination::Clipboard, TCopyFormat::Text, {}};

} // namespace

// Every test gets its own scripted dialogs, which record the messages a copy shows instead of
// opening a window. They are installed before the test and removed after it.
class TestCopy : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        script_ = std::make_unique<TScriptedDialogs>();
        SetDialogs(script_.get());
        // The clipboard is shared by the whole process, so text left by the previous test could
        // make a copy that did nothing look successful.
        QApplication::clipboard()->clear();
    }
    void cleanup()
    {
        // The global pointer is cleared before the object behind it is destroyed.
        SetDialogs(nullptr);
        script_.reset();
    }

    void textGoesToTheClipboardOrAsUtf8ToAFile();
    void aReportFileIsCopiedByteForByte();
    void picturesAsBitmapPngOrSvg_data();
    void picturesAsBitmapPngOrSvg();
    void picturesOnTheClipboard();
    void aFileThatCannotBeWrittenIsNamed();

private:
    std::unique_ptr<TScriptedDialogs> script_;
};

void TestCopy::textGoesToTheClipboardOrAsUtf8ToAFile()
{
    // The accented letter and the Greek one take two bytes each in UTF-8, so a file written in a
    // one-byte encoding would differ. The tab, the leading spaces and the final line end must
    // survive as well.
    const QString text = "Título\tπ\n  12.50\n";
    QVERIFY(CopyText(ToClipboard, text));
    QCOMPARE(QApplication::clipboard()->text(), text);
    QTemporaryDir dir;
    const QString file = dir.filePath("copy.txt");
    QVERIFY(CopyText(ToFile(TCopyFormat::Text, file), text));
    QCOMPARE(Contents(file), text.toUtf8());
    QVERIFY(script_->Messages.empty());
}

void TestCopy::aReportFileIsCopiedByteForByte()
{
    QTemporaryDir dir;
    const QString source = dir.filePath("report.rpt");
    // Carriage returns, a form feed, bytes that are no UTF-8 and no final
    // line end all survive.
    QByteArray bytes("  Page 1\r\n\f  Node \xE9\xFF\r\nlast");
    bytes += QByteArray(200000, 'x');
    WriteFile(source, bytes);
    const QString target = dir.filePath("copy.txt");
    bool asked = false;
    // The callback supplies the window's text and notes that it was called. A copy to a file must
    // leave it alone and read the source instead.
    QVERIFY(CopyFileBytes(ToFile(TCopyFormat::Text, target), source, [&] {
        asked = true;
        return QString();
    }));
    QCOMPARE(Contents(target), bytes);
    QVERIFY2(!asked, "a file copy made the text");
    // The clipboard gets the text the window gives.
    QVERIFY(CopyFileBytes(ToClipboard, source, [] { return QString("line 1\nline 2"); }));
    QCOMPARE(QApplication::clipboard()->text(), QString("line 1\nline 2"));
}

void TestCopy::picturesAsBitmapPngOrSvg_data()
{
    // The format travels as an int and is cast back in the test, so the enum needs no registration
    // as a meta type.
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("start");
    // `start` is the signature the written file must begin with, which tells the real format
    // whatever the file is called.
    QTest::newRow("bitmap") << int(TCopyFormat::Bitmap) << "map.bmp" << QByteArray("BM");
    // The extension decides between the two bitmap formats, and the capitals check that its case
    // does not matter.
    QTest::newRow("bitmap named .png") << int(TCopyFormat::Bitmap) << "map.PNG" << QByteArray("\x89PNG");
    QTest::newRow("metafile") << int(TCopyFormat::Metafile) << "map.svg" << QByteArray("<?xml");
}

void TestCopy::picturesAsBitmapPngOrSvg()
{
    QFETCH(int, format);
    QFETCH(QString, name);
    QFETCH(QByteArray, start);
    QTemporaryDir dir;
    const QString file = dir.filePath(name);
    QVERIFY(CopyPicture(ToFile(static_cast<TCopyFormat>(format), file), QSize(40, 20), PaintSquare));
    const QByteArray bytes = Contents(file);
    QVERIFY(bytes.startsWith(start));
    // SVG is text, so it is searched for its root element and for the red fill. The pixel checks
    // below apply to bitmaps only.
    if (static_cast<TCopyFormat>(format) == TCopyFormat::Metafile) {
        QVERIFY(bytes.contains("<svg"));
        QVERIFY(bytes.contains("#ff0000"));
        return;
    }
    QImage image;
    QVERIFY(image.loadFromData(bytes));
    QCOMPARE(image.size(), QSize(40, 20));
    // x = 5 lies in the painted columns 0 to 19. x = 35 lies outside them and must show a white
    // background, not black or transparent pixels.
    QCOMPARE(QColor(image.pixel(5, 10)), QColor(Qt::red));
    QCOMPARE(QColor(image.pixel(35, 10)), QColor(Qt::white));
}

void TestCopy::picturesOnTheClipboard()
{
    QVERIFY(CopyPicture({TCopyDestination::Clipboard, TCopyFormat::Bitmap, {}}, QSize(40, 20), PaintSquare));
    QImage image = QApplication::clipboard()->image();
    QCOMPARE(image.size(), QSize(40, 20));
    QCOMPARE(QColor(image.pixel(5, 5)), QColor(Qt::red));
    // A metafile copy puts two forms on the clipboard at once: SVG data, and a plain image for
    // programs that cannot read SVG.
    QVERIFY(CopyPicture({TCopyDestination::Clipboard, TCopyFormat::Metafile, {}}, QSize(40, 20), PaintSquare));
    // The clipboard owns this object, so the pointer must not be used after the contents change
    // again.
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    QVERIFY(mime->data("image/svg+xml").contains("<svg"));
    image = qvariant_cast<QImage>(mime->imageData());
    QCOMPARE(image.size(), QSize(40, 20));
    QCOMPARE(QColor(image.pixel(35, 5)), QColor(Qt::white));
}

void TestCopy::aFileThatCannotBeWrittenIsNamed()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("no/such/dir/copy.txt");
    const QString source = dir.filePath("report.rpt");
    WriteFile(source, "text");
    struct Case {
        const char* what;
        std::function<bool()> copy;
    };
    // The copies are wrapped in functions so that each one runs inside the loop, after the
    // messages are cleared. They capture local variables by reference, which all outlive this
    // vector.
    const std::vector<Case> cases{
        {"text", [&] { return CopyText(ToFile(TCopyFormat::Text, missing), "x"); }},
        {"bytes", [&] { return CopyFileBytes(ToFile(TCopyFormat::Text, missing), source, [] { return QString(); }); }},
        {"bitmap", [&] { return CopyPicture(ToFile(TCopyFormat::Bitmap, missing), QSize(4, 4), PaintSquare); }},
        {"metafile", [&] { return CopyPicture(ToFile(TCopyFormat::Metafile, missing), QSize(4, 4), PaintSquare); }},
        {"bytes of a missing report",
         [&] { return CopyFileBytes(ToFile(TCopyFormat::Text, dir.filePath("out.txt")), dir.filePath("gone.rpt"), [] { return QString(); }); }},
    };
    for (const Case& c : cases) {
        // Clearing here lets the size check below prove that each failure shows exactly one
        // message.
        script_->Messages.clear();
        QVERIFY2(!c.copy(), c.what);
        QCOMPARE(script_->Messages.size(), size_t(1));
        QCOMPARE(script_->Messages[0].Kind, TMsgKind::Error);
        // The message holds the bare file name without its directory. When the source is missing
        // it still names the target, out.txt, and not gone.rpt.
        const QString expected = QString(c.what) == "bytes of a missing report"
            ? "Could not copy to file out.txt" : "Could not copy to file copy.txt";
        QCOMPARE(script_->Messages[0].Text, expected);
    }
    // This target could have been written, so its absence shows that a failed read creates no
    // empty file.
    QVERIFY(!QFile::exists(dir.filePath("out.txt")));
}

QTEST_MAIN(TestCopy)
#include "copy_test.moc"
