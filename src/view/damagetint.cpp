/*
 * Reduces the mask to ever coarser levels of one-byte cells and answers each screen pixel from the
 * level that fits the zoom. All reading goes through source, which points at ownMask or at a lent
 * image. setMask and lendMask rebuild the levels, maskChanged refreshes the cells over an edit,
 * and paint asks layer for a tinted image per exposed rectangle. An edit to a lent mask must reach
 * maskChanged before the next paint, because zoomed out layer reads the levels and not the mask.
 */
#include "view/damagetint.h"

#include <QPainter>
#include <QVector>

#include <algorithm>
#include <new>
#include <utility>

QRgb DamageTint::tint()
{
    // Not premultiplied, as the Format_ARGB32 image in layer expects. An alpha of 176 out of 255
    // lets about 31 % of the photo show through.
    return qRgba(255, 0, 200, 176);
}

void DamageTint::setMask(const QImage &mask)
{
    ownMask = mask;
    // The loops read scan lines as QRgb with alpha in the top byte, so another format would be
    // misread.
    if (!ownMask.isNull() && ownMask.format() != QImage::Format_ARGB32)
        ownMask = ownMask.convertToFormat(QImage::Format_ARGB32);
    source = &ownMask;
    rebuildLevels();
}

void DamageTint::lendMask(const QImage *mask)
{
    if (!mask) {
        setMask(QImage());
        return;
    }
    ownMask = QImage();
    source = mask;
    rebuildLevels();
}

QRect DamageTint::maskChanged(const QRect &imageRect)
{
    const QImage &mask = *source;
    // Clipping keeps the cell indices in relevel inside the levels. A null mask has an empty
    // rectangle and returns here too.
    const QRect changed = imageRect & mask.rect();
    if (changed.isEmpty())
        return changed;
    // The levels are missing after a failed allocation, and their size is off when the owner put
    // an image of another size behind the pointer. Both need a full rebuild.
    if (levels.empty() || levels.front().width != (mask.width() + 1) / 2
        || levels.front().height != (mask.height() + 1) / 2) {
        rebuildLevels();
    } else {
        relevel(changed);
    }
    return changed;
}

void DamageTint::rebuildLevels()
{
    // A mask of the same size (marks replaced, damage applied on the same
    // canvas) is worked out into the memory the last one had: on a large
    // canvas, faulting in fresh memory for the levels took longer than
    // reading the mask.
    std::vector<Level> spare;
    // Leaves levels empty, which buildLevels needs: it appends, and takes levels.size() as the
    // index of the next level.
    spare.swap(levels);
    if (source->isNull())
        return;
    // Each level's size follows from the one below, so a matching first level means that all the
    // buffers fit. Widths 5 and 6 both give 3 cells and can share.
    if (!spare.empty()
        && (spare.front().width != (source->width() + 1) / 2 || spare.front().height != (source->height() + 1) / 2))
        spare.clear();
    // The levels only speed up tinting below 100 %; without memory for them
    // the tint reads the mask itself.
    try {
        buildLevels(&spare);
    } catch (const std::bad_alloc &) {
        // Gives back the levels finished before the failure. With none left, layer stays at level
        // 0 and the next maskChanged tries to build them again.
        levels.clear();
        levels.shrink_to_fit();
    }
}

void DamageTint::buildLevels(std::vector<Level> *spare)
{
    // Cells must start at zero, in reused memory as well, because the loops below only ever set
    // them.
    const auto blank = [spare](size_t index, int width, int height) {
        Level level;
        level.width = width;
        level.height = height;
        if (index < spare->size()) {
            level.blocks = std::move((*spare)[index].blocks);
            std::fill(level.blocks.begin(), level.blocks.end(), uchar(0));
        } else {
            level.blocks.assign(size_t(width) * size_t(height), 0);
        }
        return level;
    };
    // Level 1 from the mask, each further level from the one before.
    const QImage &shownMask = *source;
    // Rounding up gives an odd last column or row cells of its own: a 5 x 3 mask gets 3 x 2 cells.
    Level first = blank(0, (shownMask.width() + 1) / 2, (shownMask.height() + 1) / 2);
    // Without a branch, two pixels a cell, so that the compiler vectorises
    // it: the mask of a large canvas is hundreds of megabytes, read on the
    // GUI thread.
    const int pairs = shownMask.width() / 2;
    for (int y = 0; y < shownMask.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(shownMask.constScanLine(y));
        uchar *blocks = first.blocks.data() + size_t(y / 2) * size_t(first.width);
        // 0xFF000000 is the smallest value with an alpha of 255, so the comparison ignores the
        // colour. The OR keeps what the upper of the cell's two rows has already set.
        for (int i = 0; i < pairs; ++i)
            blocks[i] |= uchar((line[2 * i] >= 0xFF000000u) | (line[2 * i + 1] >= 0xFF000000u));
        // An odd last column has no partner: at width 5 the loop covers pixels 0 to 3, and pixel 4
        // goes into cell 2 here.
        if (shownMask.width() % 2)
            blocks[pairs] |= uchar(line[2 * pairs] >= 0xFF000000u);
    }
    levels.push_back(std::move(first));
    // Halves until one cell is left: 3 x 2, then 2 x 1, then 1 x 1.
    while (levels.back().width > 1 || levels.back().height > 1) {
        // A reference into levels, so it must not be used after the push_back below, which may
        // move the elements.
        const Level &below = levels.back();
        Level next = blank(levels.size(), (below.width + 1) / 2, (below.height + 1) / 2);
        for (int y = 0; y < below.height; ++y) {
            for (int x = 0; x < below.width; ++x) {
                if (below.blocks[size_t(y) * size_t(below.width) + size_t(x)])
                    next.blocks[size_t(y / 2) * size_t(next.width) + size_t(x / 2)] = 1;
            }
        }
        levels.push_back(std::move(next));
    }
}

// Only the cells over the changed pixels are worked out again, level by
// level, so that a brush stroke on a large photo costs what it touches.
void DamageTint::relevel(const QRect &imageRect)
{
    const QImage &mask = *source;
    // Right and bottom are inclusive in QRect, so halving both ends gives the cells touched:
    // pixels 3 to 6 lie in cells 1 to 3. The rectangle must already be clipped to the mask.
    QRect cells(imageRect.left() / 2, imageRect.top() / 2, 0, 0);
    cells.setRight(imageRect.right() / 2);
    cells.setBottom(imageRect.bottom() / 2);
    Level &first = levels.front();
    for (int cy = cells.top(); cy <= cells.bottom(); ++cy) {
        uchar *blocks = first.blocks.data() + size_t(cy) * size_t(first.width);
        for (int cx = cells.left(); cx <= cells.right(); ++cx) {
            // Worked out afresh from all the cell's pixels, not OR-ed into the old value: erasing
            // must be able to clear a cell, while a damaged pixel beside the change must keep it
            // set.
            uchar taken = 0;
            for (int y = 2 * cy; y < qMin(2 * cy + 2, mask.height()) && !taken; ++y) {
                const QRgb *line = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
                for (int x = 2 * cx; x < qMin(2 * cx + 2, mask.width()) && !taken; ++x)
                    taken = qAlpha(line[x]) == 255 ? 1 : 0;
            }
            blocks[cx] = taken;
        }
    }
    for (size_t level = 1; level < levels.size(); ++level) {
        const Level &below = levels[level - 1];
        Level &cellsHere = levels[level];
        // The parents of the cells just refreshed: 1 to 3 become 0 to 1. Going upwards matters, as
        // each level reads the one below.
        cells = QRect(QPoint(cells.left() / 2, cells.top() / 2), QPoint(cells.right() / 2, cells.bottom() / 2));
        for (int cy = cells.top(); cy <= cells.bottom(); ++cy) {
            for (int cx = cells.left(); cx <= cells.right(); ++cx) {
                uchar taken = 0;
                for (int y = 2 * cy; y < qMin(2 * cy + 2, below.height) && !taken; ++y) {
                    for (int x = 2 * cx; x < qMin(2 * cx + 2, below.width) && !taken; ++x)
                        taken = below.blocks[size_t(y) * size_t(below.width) + size_t(x)];
                }
                cellsHere.blocks[size_t(cy) * size_t(cellsHere.width) + size_t(cx)] = taken;
            }
        }
    }
}

QImage DamageTint::layer(const QRect &screenRect, const ViewScale &scale) const
{
    QImage tinted(screenRect.size(), QImage::Format_ARGB32);
    if (tinted.isNull())
        return tinted;
    // A new QImage holds undefined pixels, and the loops write only the damaged ones.
    tinted.fill(0);
    const QRgb colour = tint();
    const QImage &shownMask = *source;
    const int maskWidth = shownMask.width();
    const int maskHeight = shownMask.height();
    // The block behind a screen pixel is looked up in the coarsest level
    // whose cells are no wider than the block, which takes at most 3 x 3
    // cells.
    int level = 0;
    // At a scale of 1/5 a block is 5 pixels wide: 2 and 4 fit, 8 does not, so level 2 is taken.
    // Without levels it stays 0, which means the mask itself.
    while ((qint64(2) << level) * scale.numerator() <= scale.denominator() && level < int(levels.size()))
        ++level;
    struct Span
    {
        int first = -1;
        int last = -1;
    };
    auto spanOf = [&](int screen, int limit) {
        Span span;
        const int from = scale.toImage(screen);
        // When enlarged, neighbouring screen pixels can share an image pixel, and the end would
        // fall before the start; qMax keeps that one pixel. When reduced, neighbours starting at
        // 15 and 20 give pixels 15 to 19, which are cells 3 to 4 at level 2.
        const int to = qMax(from, scale.toImage(screen + 1) - 1);
        // Outside the mask the span keeps its -1, and the loops below leave those pixels
        // transparent.
        if (to < 0 || from >= limit)
            return span;
        span.first = qMax(0, from) >> level;
        span.last = qMin(limit - 1, to) >> level;
        return span;
    };
    // The column spans are the same for every row, so they are worked out once.
    QVector<Span> columns(screenRect.width());
    for (int x = 0; x < screenRect.width(); ++x)
        columns[x] = spanOf(screenRect.left() + x, maskWidth);
    for (int y = 0; y < screenRect.height(); ++y) {
        const Span rows = spanOf(screenRect.top() + y, maskHeight);
        if (rows.first < 0)
            continue;
        QRgb *to = reinterpret_cast<QRgb *>(tinted.scanLine(y));
        for (int x = 0; x < screenRect.width(); ++x) {
            const Span &cols = columns[x];
            if (cols.first < 0)
                continue;
            bool taken = false;
            for (int row = rows.first; row <= rows.last && !taken; ++row) {
                if (level == 0) {
                    const QRgb *line = reinterpret_cast<const QRgb *>(shownMask.constScanLine(row));
                    for (int column = cols.first; column <= cols.last && !taken; ++column)
                        taken = qAlpha(line[column]) == 255;
                } else {
                    const Level &cells = levels[size_t(level - 1)];
                    const uchar *line = cells.blocks.data() + size_t(row) * size_t(cells.width);
                    for (int column = cols.first; column <= cols.last && !taken; ++column)
                        taken = line[column] != 0;
                }
            }
            if (taken)
                to[x] = colour;
        }
    }
    return tinted;
}

void DamageTint::paint(QPainter &painter, const QPoint &offset, const QRegion &exposed,
                       const ViewScale &scale) const
{
    const QRect onScreen(QPoint(0, 0), scale.toScreen(source->size()));
    for (const QRect &rect : exposed) {
        // Into coordinates counted from the image's top left: with an offset of -100, widget
        // columns 0 to 49 become 100 to 149. Adding the offset again places the layer.
        const QRect target = rect.translated(-offset) & onScreen;
        if (!target.isEmpty())
            painter.drawImage(offset + target.topLeft(), layer(target, scale));
    }
}
