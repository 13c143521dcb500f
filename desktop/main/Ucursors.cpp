#include "Ucursors.h"

#include <QPixmap>

#include <array>
#include <optional>

namespace {

// 16 x 16 pictures: '#' black, '.' white, ' ' transparent.
const char* const ZoomInPicture[] = {
    "     ####       ",
    "   ##....##     ",
    "  #........#    ",
    "  #...##...#    ",
    " #....##....#   ",
    " #..######..#   ",
    " #..######..#   ",
    " #....##....#   ",
    "  #...##...#    ",
    "  #........#    ",
    "   ##....####   ",
    "     ####  ###  ",
    "            ### ",
    "             ###",
    "              ##",
    "                "};
const char* const ZoomOutPicture[] = {
    "     ####       ",
    "   ##....##     ",
    "  #........#    ",
    "  #........#    ",
    " #..........#   ",
    " #..######..#   ",
    " #..######..#   ",
    " #..........#   ",
    "  #........#    ",
    "  #........#    ",
    "   ##....####   ",
    "     ####  ###  ",
    "            ### ",
    "             ###",
    "              ##",
    "                "};
const char* const PencilPicture[] = {
    "           ##   ",
    "          #..#  ",
    "         #....# ",
    "        #....#  ",
    "       #....#   ",
    "      #....#    ",
    "     #....#     ",
    "    #....#      ",
    "   #....#       ",
    "  #....#        ",
    "  #...#         ",
    " #.##.#         ",
    " ##  #          ",
    "###             ",
    "##              ",
    "                "};

QPixmap Picture(const char* const* rows)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const char c = rows[y][x];
            if (c == '#')
                image.setPixel(x, y, qRgba(0, 0, 0, 255));
            else if (c == '.')
                image.setPixel(x, y, qRgba(255, 255, 255, 255));
        }
    return QPixmap::fromImage(image);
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
    c[static_cast<int>(TMapCursor::CrossHair)] = QCursor(Qt::CrossCursor);
    c[static_cast<int>(TMapCursor::ZoomIn)] = QCursor(Picture(ZoomInPicture), 6, 6);
    c[static_cast<int>(TMapCursor::ZoomOut)] = QCursor(Picture(ZoomOutPicture), 6, 6);
    c[static_cast<int>(TMapCursor::Fist)] = QCursor(Qt::ClosedHandCursor);
    c[static_cast<int>(TMapCursor::Move)] = QCursor(Qt::SizeAllCursor);
    c[static_cast<int>(TMapCursor::Pencil)] = QCursor(Picture(PencilPicture), 0, 15);
    c[static_cast<int>(TMapCursor::ArrowTip)] = QCursor(Qt::ArrowCursor);
}

const QCursor& MapCursor(TMapCursor cursor)
{
    LoadMapCursors();
    return *Cursors()[static_cast<int>(cursor)];
}
