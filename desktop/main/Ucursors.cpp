/*
 * Fills one static table of seven cursors on the first request and hands out references into it.
 * MapCursor runs the loader itself, so a caller may ask for a cursor without loading first; later
 * calls only find slot 0 filled and return.
 */
#include "Ucursors.h"

#include <QPixmap>

#include <array>
#include <optional>

// The pictures live in the program's resources (cursors.qrc); the static
// library's resources are registered before their first use.
static void RegisterCursorResources()
{
    // The macro declares a function, so this must stay outside the namespace below, or the name
    // would not link.
    Q_INIT_RESOURCE(cursors);
}

namespace {

QCursor Picture(const char* name, int hotX, int hotY, Qt::CursorShape fallback)
{
    // A missing picture loads as a null pixmap; the stock shape then replaces it and the hot spot
    // is dropped.
    const QPixmap pixmap(QString(":/cursors/") + name);
    return pixmap.isNull() ? QCursor(fallback) : QCursor(pixmap, hotX, hotY);
}

std::array<std::optional<QCursor>, 7>& Cursors()
{
    static std::array<std::optional<QCursor>, 7> cursors;
    return cursors;
}

} // namespace

void LoadMapCursors()
{
    auto& c = Cursors();
    if (c[0])
        return;
    RegisterCursorResources();
    c[static_cast<int>(TMapCursor::CrossHair)] = QCursor(Qt::CrossCursor);
    c[static_cast<int>(TMapCursor::ZoomIn)] = Picture("zoomin.xpm", 6, 6, Qt::CrossCursor);
    c[static_cast<int>(TMapCursor::ZoomOut)] = Picture("zoomout.xpm", 6, 6, Qt::CrossCursor);
    c[static_cast<int>(TMapCursor::Fist)] = QCursor(Qt::ClosedHandCursor);
    c[static_cast<int>(TMapCursor::Move)] = QCursor(Qt::SizeAllCursor);
    c[static_cast<int>(TMapCursor::Pencil)] = Picture("pencil.xpm", 0, 15, Qt::CrossCursor);
    c[static_cast<int>(TMapCursor::ArrowTip)] = QCursor(Qt::ArrowCursor);
}

const QCursor& MapCursor(TMapCursor cursor)
{
    LoadMapCursors();
    return *Cursors()[static_cast<int>(cursor)];
}
