#ifndef WAVEFILL_H
#define WAVEFILL_H

#include <QImage>

#include <functional>

// A second opinion on the texture repair, from waves. Around each block of
// 16 x 16 pixels with damage, the brightness of the known pixels within 24
// of it (16 around lines and scratches a few pixels wide) is modelled as a
// sum of a few plane waves (picked one at a time, the one that explains
// most of what is left, with the pixels nearest the block weighted most),
// and the model is read off at the block's missing pixels. Boards,
// ripples, stripes and straight edges continue across a wide hole in such
// a model, where a local predictor fades them out; a local predictor keeps
// the fine detail that a few waves miss. Their errors differ, so the
// repair takes the mean of the two: the model's brightness is moved into
// the texture's by half, its colour left as it is.
//
// Scattered samples (a photo with most pixels dropped at random) are
// modelled too, with fewer and longer waves, and the blocks' models fade
// into each other: there the repair before is the smoothest surface
// through the samples, and the waves add the stripes and edges that it
// rounds off. The middle of a hole wider than the window is left to the
// texture repair.
class WaveFill
{
public:
    // Moves the brightness of every pixel of *image that mask marks missing
    // (alpha 255) part of the way to the wave model's (halfway in damage,
    // 0.6 among samples), from the values it has (the texture repair's);
    // known pixels are only read. Expects image and mask in Format_ARGB32,
    // of one size. Deterministic on any number of threads. Returns false
    // when progress (told how many blocks of how many are modelled) asks to
    // stop; the damage's blocks done so far are written, the samples only
    // when all are modelled. Throws std::bad_alloc when memory runs out
    // (among samples it holds 8 bytes a pixel of the image, and 4 a known
    // pixel).
    static bool blend(QImage *image, const QImage &mask,
                      const std::function<bool(qint64 done, qint64 total)> &progress = {});
};

#endif // WAVEFILL_H
