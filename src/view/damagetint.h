#ifndef DAMAGETINT_H
#define DAMAGETINT_H

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QRgb>

#include <vector>

#include "view/viewscale.h"

class QPainter;

// The tint the view lays over damaged pixels: those a distortion took or a
// user marked, given as a mask of the canvas size in which an alpha of 255
// marks a pixel. Below 100 % a screen pixel stands for a block of image
// pixels and is tinted when any of them is damaged, so that a one-pixel
// scratch stays visible however far the view zooms out. For that it keeps
// the mask's blocks of 2 x 2, 4 x 4, ... pixels that hold damage, brought
// up to date cell by cell as a stroke edits a lent mask.
class DamageTint
{
public:
    DamageTint() = default;
    // The mask may be read through a pointer to this object's own copy.
    DamageTint(const DamageTint &) = delete;
    DamageTint &operator=(const DamageTint &) = delete;

    // The colour over a damaged pixel.
    static QRgb tint();

    // Keeps an implicitly shared copy of `mask` in ARGB32, so that it stays
    // valid when its owner replaces it. A null image tints nothing.
    void setMask(const QImage &mask);
    // Reads `mask` (ARGB32) through the pointer until the next setMask or
    // lendMask; its owner edits it in place and calls maskChanged. Null
    // tints nothing.
    void lendMask(const QImage *mask);
    // The mask tinted, lent or kept.
    const QImage &mask() const { return *source; }
    // The pixels of `imageRect` in the lent mask changed. Returns the part
    // of `imageRect` within the mask, whose tint is to be repainted: empty
    // when nothing changed.
    QRect maskChanged(const QRect &imageRect);

    // The tint of the screen pixels `screenRect` (counted from the image's
    // top left on screen) at `scale`, transparent where nothing is damaged;
    // null when memory cannot hold it.
    QImage layer(const QRect &screenRect, const ViewScale &scale) const;
    // Draws the tint over the rectangles of `exposed` (widget coordinates)
    // with the image's top left at `offset`.
    void paint(QPainter &painter, const QPoint &offset, const QRegion &exposed, const ViewScale &scale) const;

private:
    // One byte per block of 2^k x 2^k pixels, set where the block holds a
    // damaged pixel.
    struct Level
    {
        int width = 0;
        int height = 0;
        std::vector<uchar> blocks;
    };

    void rebuildLevels();
    // Builds the levels into the memory of `spare`, the last levels of a
    // mask of the same size, where given.
    void buildLevels(std::vector<Level> *spare);
    void relevel(const QRect &imageRect);

    QImage ownMask;
    const QImage *source = &ownMask;
    // levels[k - 1] holds the blocks of 2^k x 2^k pixels.
    std::vector<Level> levels;
};

#endif // DAMAGETINT_H
