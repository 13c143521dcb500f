/*
 * Records a printed page as a list of small drawing records and plays it back on any painter. The
 * Add methods append to records_ and put bulky content into shared stores: fonts, one text pool,
 * pictures and images. A record refers to its content by index or offset, so the stores may only
 * grow while records exist. Play draws the records in the order they were added, later ones over
 * earlier ones, and ToPicture plays the page into a QPicture.
 */
#include "Uprintpage.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <algorithm>

// Returns the index that AddText expects; an equal font is stored once. Ascent and descent are
// measured here so that Play can test text against the clip without measuring it again.
int TPrintPage::AddFont(const QFont& font)
{
    for (std::size_t i = 0; i < fonts_.size(); ++i)
        if (fonts_[i].Font == font)
            return int(i);
    const QFontMetricsF fm(font);
    fonts_.push_back({font, float(fm.ascent()), float(fm.descent())});
    return int(fonts_.size() - 1);
}

void TPrintPage::AddText(QPointF baseline, int font, QStringView text)
{
    // For text, Extra is the start in the pool and X2 the length, not a coordinate. With 10
    // characters in the pool, "Total" gets Extra 10 and X2 5. The offset must be taken before the
    // append.
    TRecord r{kText, std::uint8_t(font), 0, std::int32_t(pool_.size()), float(baseline.x()),
              float(baseline.y()), float(text.size()), 0.0f};
    pool_.append(text);
    records_.push_back(r);
}

void TPrintPage::AddLine(QPointF from, QPointF to, int penWidth)
{
    records_.push_back({kLine, 0, std::int16_t(penWidth), 0, float(from.x()), float(from.y()),
                        float(to.x()), float(to.y())});
}

// A shade from 0 (black) to 255 (white) fills the rectangle with that grey; a negative one leaves
// it unfilled.
void TPrintPage::AddRect(const QRectF& rect, int penWidth, int shade)
{
    records_.push_back({kRect, 0, std::int16_t(penWidth), shade, float(rect.left()),
                        float(rect.top()), float(rect.right()), float(rect.bottom())});
}

void TPrintPage::AddPicture(const QPicture& picture, const QRectF& target)
{
    pictures_.push_back(picture);
    records_.push_back({kPicture, 0, 0, std::int32_t(pictures_.size() - 1), float(target.left()),
                        float(target.top()), float(target.right()), float(target.bottom())});
}

void TPrintPage::AddImage(const QImage& image, const QRectF& target)
{
    images_.push_back(image);
    records_.push_back({kImage, 0, 0, std::int32_t(images_.size() - 1), float(target.left()),
                        float(target.top()), float(target.right()), float(target.bottom())});
}

// An overlay has no target rectangle: Play draws it at the origin, unscaled, and whatever the
// clip.
void TPrintPage::AddOverlay(const QPicture& picture)
{
    pictures_.push_back(picture);
    records_.push_back({kOverlay, 0, 0, std::int32_t(pictures_.size() - 1), 0, 0, 0, 0});
}

// Gives back spare capacity once the page is complete; the content stays the same.
void TPrintPage::Squeeze()
{
    records_.shrink_to_fit();
    pool_.squeeze();
}

// The clip only skips records that lie outside it; it does not set clipping on the painter, so a
// record partly inside is drawn whole.
void TPrintPage::Play(QPainter& p, const QRectF* clip) const
{
    p.save();
    p.setBackgroundMode(Qt::TransparentMode);
    // The font and pen last set are remembered, so runs of similar records do not set them again;
    // -1 forces the next one to be set.
    int font = -1;
    int pen = -1;  // the pen width set, -1 none yet
    const auto setPen = [&](int width) {
        if (pen == width)
            return;
        QPen qpen(Qt::black);
        qpen.setWidth(width);
        qpen.setCapStyle(Qt::FlatCap);
        qpen.setJoinStyle(Qt::MiterJoin);
        p.setPen(qpen);
        pen = width;
    };
    for (const TRecord& r : records_) {
        switch (r.What) {
        case kText: {
            const TPageFont& f = fonts_[r.Font];
            // Y1 is the baseline: at 100 with ascent 12 and descent 3 the text covers 88 to 103.
            // Its width is not stored, so sideways only its start is tested.
            if (clip && (r.Y1 - f.Ascent > clip->bottom() || r.Y1 + f.Descent < clip->top()
                         || r.X1 > clip->right()))
                continue;
            if (font != r.Font) {
                p.setFont(f.Font);
                font = r.Font;
            }
            setPen(0);
            // fromRawData does not copy, so the pool must stay unchanged during the call.
            p.drawText(QPointF(r.X1, r.Y1), QString::fromRawData(pool_.constData() + r.Extra, int(r.X2)));
            break;
        }
        case kLine: {
            if (clip) {
                // A line may run leftwards or upwards, so its box is normalised; the pen width is
                // added to allow for the stroke.
                const QRectF box = QRectF(QPointF(r.X1, r.Y1), QPointF(r.X2, r.Y2)).normalized()
                                       .adjusted(-r.Pen, -r.Pen, r.Pen, r.Pen);
                if (!box.intersects(*clip))
                    continue;
            }
            setPen(r.Pen);
            p.drawLine(QPointF(r.X1, r.Y1), QPointF(r.X2, r.Y2));
            break;
        }
        case kRect: {
            const QRectF rect(QPointF(r.X1, r.Y1), QPointF(r.X2, r.Y2));
            if (clip && !rect.adjusted(-r.Pen, -r.Pen, r.Pen, r.Pen).intersects(*clip))
                continue;
            setPen(r.Pen);
            if (r.Extra >= 0)
                p.setBrush(QColor(r.Extra, r.Extra, r.Extra));
            else
                p.setBrush(Qt::NoBrush);
            p.drawRect(rect);
            p.setBrush(Qt::NoBrush);
            break;
        }
        case kPicture: {
            const QRectF target(QPointF(r.X1, r.Y1), QPointF(r.X2, r.Y2));
            const QPicture& picture = pictures_[r.Extra];
            const QRect source = picture.boundingRect();
            // An empty source is skipped because the scale below divides by its size.
            if ((clip && !target.intersects(*clip)) || source.width() <= 0 || source.height() <= 0)
                continue;
            p.save();
            p.setClipRect(target, Qt::IntersectClip);
            // The steps act on a point in reverse order. With a source starting at x 10 and 200
            // wide, and a target at 50 and 100 wide, x 110 moves to 100, is halved to 50 and lands
            // at 100.
            p.translate(target.topLeft());
            p.scale(target.width() / source.width(), target.height() / source.height());
            p.translate(-source.topLeft());
            p.drawPicture(0, 0, picture);
            p.restore();
            // Nothing is assumed about the painter after a picture; the next record sets its own
            // font and pen.
            font = pen = -1;
            break;
        }
        case kImage: {
            const QRectF target(QPointF(r.X1, r.Y1), QPointF(r.X2, r.Y2));
            if (clip && !target.intersects(*clip))
                continue;
            p.drawImage(target, images_[r.Extra]);
            break;
        }
        case kOverlay:
            p.save();
            p.drawPicture(0, 0, pictures_[r.Extra]);
            p.restore();
            font = pen = -1;
            break;
        }
    }
    p.restore();
}

QPicture TPrintPage::ToPicture() const
{
    QPicture picture;
    QPainter p(&picture);
    Play(p);
    p.end();
    // Replaces the bounds gathered from the drawing, so the picture covers the full page including
    // blank margins.
    picture.setBoundingRect(QRect(QPoint(0, 0), size_));
    return picture;
}

// An estimate from the sizes in use; spare capacity is not counted.
std::size_t TPrintPage::Bytes() const
{
    std::size_t bytes = records_.size() * sizeof(TRecord) + std::size_t(pool_.size()) * sizeof(QChar)
                        + fonts_.size() * sizeof(TPageFont);
    for (const QPicture& p : pictures_)
        bytes += p.size();
    for (const QImage& i : images_)
        bytes += std::size_t(i.sizeInBytes());
    return bytes;
}

int TPrintPage::TextCount() const
{
    return int(std::count_if(records_.begin(), records_.end(),
                             [](const TRecord& r) { return r.What == kText; }));
}
