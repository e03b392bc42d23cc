#include "view/selectorpick.h"

#include <QPainter>

#include <utility>

#include "generator/areapick.h"
#include "view/imagesampler.h"

QImage SelectorPick::whitePixels(const QImage &image)
{
    QImage overlay(image.size(), QImage::Format_ARGB32);
    if (overlay.isNull())
        return overlay;
    overlay.fill(0);
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *source = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        QRgb *target = reinterpret_cast<QRgb *>(overlay.scanLine(y));
        for (int x = 0, width = image.width(); x < width; ++x) {
            if (qGray(source[x]) == 255)
                target[x] = 0xFFFFFFFF;
        }
    }
    return overlay;
}

void SelectorPick::setSelector(QImage selector, QImage whiteOverlay)
{
    image = std::move(selector);
    white = std::move(whiteOverlay);
    shown = true;
}

void SelectorPick::setEmpty()
{
    image = QImage();
    white = QImage();
    shown = true;
}

void SelectorPick::hide()
{
    shown = false;
    picked = false;
}

bool SelectorPick::pick(const QPoint &imagePos, bool onCanvas)
{
    // Both images are made before the old ones go, so that a pick the memory
    // cannot hold leaves the previous one as it was. A selector smaller than
    // the image has no pixel under part of it.
    const QSize size = image.size();
    const bool onSelector = onCanvas && image.rect().contains(imagePos);
    const QRgb colour = onSelector ? image.pixel(imagePos) : 0;
    QImage overlay(size, QImage::Format_ARGB32);
    QImage area = onSelector ? AreaPick::pick(image, colour) : QImage(size, QImage::Format_Mono);
    if (!size.isEmpty() && (overlay.isNull() || area.isNull()))
        return false;
    overlay.fill(0);
    if (!onSelector)
        area.fill(0);

    // The picked pixels tinted with their colour.
    if (onSelector) {
        const QRgb mark = (colour & 0x00FFFFFF) | 0x3C000000;
        for (int y = 0; y < size.height(); ++y) {
            const uchar *maskLine = area.constScanLine(y);
            QRgb *overlayLine = reinterpret_cast<QRgb *>(overlay.scanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                if (maskLine[x >> 3] & (0x80 >> (x & 7)))
                    overlayLine[x] = mark;
            }
        }
    }
    // An unreadable selector still gives a mask, an empty one that admits
    // no point: a partial area never stands for the whole canvas.
    picked = true;
    pickedOverlay = std::move(overlay);
    mask.reset(new QImage(std::move(area)));
    return true;
}

// Under the points, which the canvas of points is transparent around, so
// that the pick is not made blind.
void SelectorPick::paintBackdrop(QPainter &painter, const QPoint &offset, const QRect &area,
                                 const ViewScale &scale) const
{
    if (!shown || image.isNull())
        return;
    painter.save();
    painter.setOpacity(BackdropOpacity);
    ImageSampler::draw(painter, offset, area, image, scale);
    painter.restore();
}

void SelectorPick::paintOverlays(QPainter &painter, const QPoint &offset, const QRect &area,
                                 const ViewScale &scale) const
{
    if (shown)
        ImageSampler::draw(painter, offset, area, white, scale);
    if (picked)
        ImageSampler::draw(painter, offset, area, pickedOverlay, scale);
}
