// Backdrop loading fed with cut-off and mutated PNG and JPEG files, built
// with AddressSanitizer: every file either loads or is refused, and the
// map renders either way.
#include "Uglobals.h"
#include "Umap.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>
#include <random>

// Writes one small picture as PNG and as JPEG, damages a fresh copy of its bytes in each round and
// hands that to a new map as the backdrop. A load that succeeds is rendered at once, while a
// refused one must leave no picture behind, or the run ends with 1. Both ways lead to PaintAll.
int main(int argc, char** argv)
{
    // Qt picks its platform plugin while the application object is built, so this has to come
    // first; it lets the run work without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
    QTemporaryDir dir;
    QImage picture(97, 61, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgba(x * 2, y * 4, (x ^ y) & 255, (x + y) % 2 ? 255 : 128));
    // The fixed seed makes a failing run repeat exactly for the same number of rounds.
    std::mt19937 random(12345);
    int loaded = 0, refused = 0;
    for (const char* format : {"png", "jpg"}) {
        const QString source = dir.filePath(QString("source.") + format);
        if (!picture.save(source)) {
            std::fprintf(stderr, "cannot write %s\n", format);
            return 1;
        }
        QFile in(source);
        in.open(QIODevice::ReadOnly);
        const QByteArray bytes = in.readAll();
        for (int r = 0; r < rounds; ++r) {
            QByteArray mutated = bytes;
            if (r % 2 == 0) {
                // The remainder is below the full size, so at least one byte is cut off and the
                // file may even be empty.
                mutated.truncate(static_cast<int>(random() % bytes.size()));
            } else {
                // Here r is odd, so r % 8 is 1, 3, 5 or 7 and 2, 4, 6 or 8 bytes are overwritten.
                for (int k = 0; k < 1 + r % 8; ++k)
                    mutated[static_cast<int>(random() % mutated.size())] = static_cast<char>(random());
            }
            const QString file = dir.filePath(QString("case.") + format);
            QFile out(file);
            out.open(QIODevice::WriteOnly | QIODevice::Truncate);
            out.write(mutated);
            out.close();
            MapBackdrop.ImageFile = file;
            MapBackdrop.Shown = true;
            TMap map;
            map.SetViewport(TRect{0, 0, 64, 48});
            map.FitExtent(MapExtent);
            if (map.LoadBackdropImage()) {
                ++loaded;
                map.RenderBackdrop();
            } else {
                ++refused;
                if (map.HasBackdropImage()) {
                    std::fprintf(stderr, "a refused file left a picture\n");
                    return 1;
                }
            }
            map.PaintAll();
        }
    }
    std::printf("%d loaded, %d refused\n", loaded, refused);
    return 0;
}
