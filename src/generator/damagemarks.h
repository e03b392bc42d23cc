#ifndef DAMAGEMARKS_H
#define DAMAGEMARKS_H

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVector>

// The pixels a user marks as damaged on a photo, in the generator's own mask
// form: an ARGB32 image of the canvas size whose pixel is Marked (alpha 255,
// damaged, to be repaired) or Unmarked (alpha 0, known). A marked pixel is
// any pixel of alpha 255, so a mask that ImageGenerator::createMask drew
// counts as marks as it is, and marks handed to ImageGenerator::loadMask
// through toDamageImage become the same mask again.
//
// Plain functions on such an image, for the window's mark tool and for the
// mask files: every function leaves the pixels it does not name as they were.
class DamageMarks
{
public:
    static constexpr QRgb Marked = 0xFF000000u;
    static constexpr QRgb Unmarked = 0x00000000u;
    // The brush sizes the window offers, in image pixels across.
    static constexpr int MinimumBrush = 1;
    static constexpr int MaximumBrush = 200;

    // No marks at all on a canvas of `size`; a null image when memory
    // cannot hold it. Takes about as long as filling the canvas's output:
    // a step's worker makes them, not the window.
    static QImage blank(const QSize &size);
    static bool isMarked(QRgb pixel) { return qAlpha(pixel) == 255; }
    // Whether any pixel of `marks` is marked.
    static bool any(const QImage &marks);
    static qint64 count(const QImage &marks);

    // One row of the brush: the pixels dx = left..right, on row dy, counted
    // from the pixel the brush is centred on.
    struct Span
    {
        int dy = 0;
        int left = 0;
        int right = 0;
    };
    // The pixels a brush of `size` (clamped to MinimumBrush..MaximumBrush)
    // covers: those whose centres lie within size / 2 of the brush's
    // centre, which is the centre of the pixel under the cursor for an odd
    // size and that pixel's lower right corner for an even one. So the
    // brush is `size` pixels across at its widest, and size 1 is the pixel
    // under the cursor alone.
    static QVector<Span> footprint(int size);

    // Marks (mark) or unmarks (!mark) the brush of `size` centred on
    // `centre`, clipped to the image. Returns the pixels it may have
    // changed, within the image; empty when the brush missed it.
    static QRect stamp(QImage *marks, const QPoint &centre, int size, bool mark);
    // The brush dragged from `from` to `to`: stamped at every pixel of the
    // line between them (both ends included, one step per pixel along the
    // longer axis), so that a stroke whose mouse events lie far apart still
    // leaves no gap.
    static QRect line(QImage *marks, const QPoint &from, const QPoint &to, int size, bool mark);

    // Marks every pixel of `photo` whose red, green and blue each differ
    // from those of the pixel at `at` by at most `tolerance` (0..255; 0:
    // the same colour alone), besides the marks already there. A point
    // outside the photo, or marks of another size, change nothing and give
    // false; so does an image memory cannot hold.
    static bool selectColour(QImage *marks, const QImage &photo, const QPoint &at, int tolerance);

    // Every pixel of `more` that is marked becomes marked in *marks too.
    // False, changing nothing, for images of different sizes.
    static bool add(QImage *marks, const QImage &more);
    // Marked pixels become unmarked and the others marked.
    static void invert(QImage *marks);
    // Every pixel unmarked.
    static void clear(QImage *marks);

    // The marks as a mask file shows them: white where marked, black
    // elsewhere, opaque, the form `morvex-cli repair --mask` reads. Null for
    // null marks or when memory cannot hold it.
    static QImage toDamageImage(const QImage &marks);
    // A damage image read as ImageGenerator::loadMask reads it: a pixel is
    // marked where it is light and not transparent (grey level and alpha
    // both 128 or more). Null for a null image or when memory cannot hold it.
    static QImage fromDamageImage(const QImage &damage);
    // The rule fromDamageImage applies to one pixel.
    static bool marksDamage(QRgb pixel) { return qAlpha(pixel) >= 128 && qGray(pixel) >= 128; }
};

#endif // DAMAGEMARKS_H
