// Uprintpage: one recorded page of a print job, TPrintPage.
//
// A page is a display list in printer pixels of the printable area: texts
// (a position, an index into the page's own font table and a range of the
// page's character pool), lines, boxes, stretched pictures and images, and
// the pictures drawn through the engine's free canvas. A text costs its
// record and its characters, so a page of a few hundred table cells stays
// a few kilobytes. Playing a page draws it on any painter (preview, image,
// printer); a clip in page pixels skips the records outside it, which is how
// the preview draws only the visible part of a zoomed page.
#ifndef UPRINTPAGE_H
#define UPRINTPAGE_H

#include <QFont>
#include <QImage>
#include <QPicture>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <vector>

class QPainter;

class TPrintPage {
public:
    TPrintPage() = default;
    explicit TPrintPage(QSize size) : size_(size) {}

    // The printable area's size in printer pixels.
    QSize Size() const { return size_; }

    // Recording. Fonts are kept once per page; a text's point is its
    // baseline start.
    int AddFont(const QFont& font);
    void AddText(QPointF baseline, int font, QStringView text);
    void AddLine(QPointF from, QPointF to, int penWidth);
    // shade < 0: no fill.
    void AddRect(const QRectF& rect, int penWidth, int shade);
    void AddPicture(const QPicture& picture, const QRectF& target);
    void AddImage(const QImage& image, const QRectF& target);
    // A picture played at the page's origin, unscaled.
    void AddOverlay(const QPicture& picture);

    // Gives back the room reserved for more records.
    void Squeeze();

    // Draws the page at the painter's origin; with a clip (page pixels),
    // only what may fall inside it.
    void Play(QPainter& painter, const QRectF* clip = nullptr) const;
    // The page as a picture.
    QPicture ToPicture() const;

    // Bytes the page holds (records, characters, fonts, pictures, images).
    std::size_t Bytes() const;
    int TextCount() const;

private:
    enum Kind : std::uint8_t { kText, kLine, kRect, kPicture, kImage, kOverlay };
    struct TRecord {
        Kind What;
        std::uint8_t Font;    // kText
        std::int16_t Pen;     // kLine, kRect: width in pixels
        std::int32_t Extra;   // kText: pool offset; kRect: shade; kPicture, kImage, kOverlay: index
        float X1, Y1, X2, Y2; // kText: X1, Y1 and the length in X2
    };
    struct TPageFont {
        QFont Font;
        float Ascent, Descent;
    };

    QSize size_;
    std::vector<TRecord> records_;
    QString pool_;
    std::vector<TPageFont> fonts_;
    std::vector<QPicture> pictures_;
    std::vector<QImage> images_;
};

#endif
