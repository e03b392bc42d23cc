#include "generator/distortionpainter.h"

#include <QLine>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>

#include "generator/randomsequence.h"

namespace {

void drawCurve(QPainter &painter, int sx, int sy, int c1x, int c1y, int c2x, int c2y, int ex,
               int ey)
{
    QPainterPath path;
    path.moveTo(QPointF(sx, sy));
    path.cubicTo(QPointF(c1x, c1y), QPointF(c2x, c2y), QPointF(ex, ey));
    painter.drawPath(path);
}

} // namespace

bool DistortionPainter::paint(QImage *mask, int distortion, int countX, int countY)
{
    // No bound for the random positions on an empty canvas, and nothing to
    // draw on.
    if (!mask || !isDistortionPattern(distortion) || mask->width() <= 0 || mask->height() <= 0)
        return true;
    for (int i = 0; i < countX; ++i) {
        if (!paintFigure(mask, Distortion(distortion), true))
            return false;
    }
    for (int i = 0; i < countY; ++i) {
        if (!paintFigure(mask, Distortion(distortion), false))
            return false;
    }
    return true;
}

// Every random value is its own statement because the draws must come in the
// listed order, which function arguments would not fix.
bool DistortionPainter::paintFigure(QImage *mask, Distortion distortion, bool xFamily)
{
    const int w = mask->width();
    const int h = mask->height();
    // A painter per figure, in its default state: a one-pixel black pen, no
    // brush, no antialiasing.
    QPainter painter(mask);
    // A painter that cannot start (no memory for its engine) would draw
    // nothing and leave the pattern silently incomplete.
    if (!painter.isActive())
        return false;

    switch (distortion) {
    case Distortion::None:
        break;
    case Distortion::Grid:
        if (xFamily) {
            const int x = RandomSequence::next() % w;
            painter.drawLine(QLine(x, 0, x, h));
        } else {
            const int y = RandomSequence::next() % h;
            painter.drawLine(QLine(0, y, w, y));
        }
        break;
    case Distortion::Lines:
        if (xFamily) {
            const int x1 = RandomSequence::next() % w;
            const int x2 = RandomSequence::next() % w;
            painter.drawLine(QLine(x1, 0, x2, h));
        } else {
            const int y1 = RandomSequence::next() % h;
            const int y2 = RandomSequence::next() % h;
            painter.drawLine(QLine(0, y1, w, y2));
        }
        break;
    case Distortion::Waves:
        if (xFamily) {
            const int half = (h - 1) / 2;
            const int sx = RandomSequence::next() % w;
            const int c1x = RandomSequence::next() % w;
            const int c1y = RandomSequence::next() % (half + 1);
            const int c2x = RandomSequence::next() % w;
            const int c2y = half + RandomSequence::next() % (half + 1);
            const int ex = RandomSequence::next() % w;
            drawCurve(painter, sx, 0, c1x, c1y, c2x, c2y, ex, h);
        } else {
            const int half = (w - 1) / 2;
            const int sy = RandomSequence::next() % h;
            const int c1x = RandomSequence::next() % (half + 1);
            const int c1y = RandomSequence::next() % h;
            const int c2x = half + RandomSequence::next() % (half + 1);
            const int c2y = RandomSequence::next() % h;
            const int ey = RandomSequence::next() % h;
            drawCurve(painter, 0, sy, c1x, c1y, c2x, c2y, w, ey);
        }
        break;
    case Distortion::Scratches: {
        // The X family reaches 50 pixels beyond every edge, so its scratches
        // may enter and leave the canvas anywhere.
        const int margin = xFamily ? 50 : 0;
        const int boundX = w + 2 * margin + (xFamily ? 1 : 0);
        const int boundY = h + 2 * margin + (xFamily ? 1 : 0);
        const int sx = RandomSequence::next() % boundX - margin;
        const int sy = RandomSequence::next() % boundY - margin;
        const int c1x = RandomSequence::next() % boundX - margin;
        const int c1y = RandomSequence::next() % boundY - margin;
        const int c2x = RandomSequence::next() % boundX - margin;
        const int c2y = RandomSequence::next() % boundY - margin;
        const int ex = RandomSequence::next() % boundX - margin;
        const int ey = RandomSequence::next() % boundY - margin;
        drawCurve(painter, sx, sy, c1x, c1y, c2x, c2y, ex, ey);
        break;
    }
    }
    return true;
}
