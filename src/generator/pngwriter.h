#ifndef PNGWRITER_H
#define PNGWRITER_H

#include <QImage>

class QIODevice;
class WorkProgress;

// Writes PNG files quickly: every row with the "Up" filter (each sample
// minus the one above), the cheapest filter that still leaves little of the
// smooth gradients a reconstruction is made of, then the whole image deflated
// by libdeflate at its fastest level. On this tool's images that takes a
// fraction of the time QImage::save needs with its defaults (zlib's level 6
// after trying every filter on every row), for files of about the same size;
// the filtering is shared between the cores.
//
// Images whose pixels are all opaque are written as RGB, others as RGBA
// (straight alpha); either reads back with the same pixel values.
class PngWriter
{
public:
    // Writes image to device. Reports to progress as it goes and stops,
    // returning false, once progress is cancelled (the deflating itself is
    // one call, so a cancel waits for it); also returns false when the
    // device refuses a write, memory runs out or the image is null. What it
    // wrote by then is incomplete: the caller discards it.
    static bool write(const QImage &image, QIODevice *device, WorkProgress *progress = nullptr);
};

#endif // PNGWRITER_H
