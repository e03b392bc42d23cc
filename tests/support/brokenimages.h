#ifndef BROKENIMAGES_H
#define BROKENIMAGES_H

#include <QByteArray>
#include <QImage>

// Image files as a reader meets them in the wild, built byte by byte: cut
// short, corrupt, declaring more than they hold, or sound but unusual (an
// interlaced PNG, a progressive JPEG, a colour profile libpng complains
// about). Each is small, so that a test may build it for every row.

// A width x height RGB32 image of pseudo-random colours from seed, which no
// codec compresses much, so that its data runs through many bytes.
QImage noiseImage(int width, int height, quint32 seed);

// image encoded by Qt's writer in format ("png", "jpg", ...), at its
// default quality or the one given (0 to 100; for PNG, 0 deflates hardest).
QByteArray encodedImage(const QImage &image, const char *format, bool progressive = false, int quality = -1);

// A PNG chunk with its length and CRC.
QByteArray pngChunk(const char *type, const QByteArray &data);

// The CRC-32 of PNG and zlib.
quint32 crc32Of(const QByteArray &bytes);

// A sound interlaced (Adam7) 8-bit RGB PNG of the given size, which Qt's
// writer cannot make.
QByteArray interlacedPng(int width, int height);

// png (as Qt writes it, one IDAT chunk) with bytes in the middle of its
// compressed pixels changed and the chunk's CRC made right again, so that
// only the decoder's inflation finds the fault.
QByteArray pngWithCorruptPixels(const QByteArray &png);

// png with an iCCP chunk after its header holding a 3144-byte profile that
// libpng takes for the broken HP-Microsoft sRGB profile: it warns "iCCP:
// known incorrect sRGB profile", and the pixels are as sound as before.
QByteArray withKnownIncorrectSrgbProfile(const QByteArray &png);

// jpeg (as Qt writes it) whose frame header declares width x height.
QByteArray jpegDeclaring(const QByteArray &jpeg, int width, int height);

// jpeg cut in the middle of its first scan's coded data.
QByteArray jpegCutInsideScan(const QByteArray &jpeg);

// jpeg whose first scan's coded data is cut to half, followed by the end
// marker: whole in structure, but its decoder runs out of data.
QByteArray jpegWithScanCutShort(const QByteArray &jpeg);

// A BMP with the given header fields followed by `pixels` (the file header,
// a 40-byte information header, and for 8 bits or fewer a grey palette).
QByteArray bmpFile(qint32 width, qint32 height, int bits, int compression, const QByteArray &pixels);

// An 8-bit run-length BMP of width x height (at most 255 wide) whose rows
// are each one run, with the first `rows` of them written, ended by the
// end-of-bitmap code when `ended`.
QByteArray runLengthBmp(int width, int height, int rows, bool ended);

#endif // BROKENIMAGES_H
