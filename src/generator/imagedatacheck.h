#ifndef IMAGEDATACHECK_H
#define IMAGEDATACHECK_H

#include <QSize>
#include <QString>
#include <QtGlobal>

// Tells, before a pixel is decoded, whether an image file's bytes can hold
// the image its header declares. A decoder allocates the declared size and
// then works through every row whatever the data holds: a 1 KB JPEG cut after
// its header but declaring 20000 x 20000 pixels costs a minute and gigabytes
// before libjpeg says it ended early. Each bound here is one the format
// itself sets, so that no whole file is refused, only one too short or cut
// short: bytes after the end of an image are allowed, as decoders ignore
// them.
//
// PNG, JPEG, BMP and the PNM family are checked; other data gets an empty
// verdict. The file's own header is read for the size as well, so that a size
// Qt's reader refuses to report (BMP beyond 16384 x 16384, PNM beyond 32767 on
// a side) is still known and can be refused as too large.
class ImageDataCheck
{
public:
    struct Verdict
    {
        // The size the header declares, as read here; invalid when the data
        // is none of the formats checked or its header declares no size.
        QSize size;
        // Why the data cannot hold that image ("truncated inside its IDAT
        // chunk"), as a phrase; empty when it may.
        QString damage;
    };

    // Checks the size bytes of a whole file at data, recognised by its first
    // bytes. Reads only within them.
    static Verdict check(const uchar *data, qint64 size);

    // The most scans a JPEG file may hold.
    static constexpr int MaxScans = 500;

private:
    static Verdict checkPng(const uchar *data, qint64 size);
    static Verdict checkJpeg(const uchar *data, qint64 size);
    static Verdict checkBmp(const uchar *data, qint64 size);
    static Verdict checkPnm(const uchar *data, qint64 size);
    static bool runLengthRowsComplete(const uchar *data, qint64 size, qint64 start, bool fourBit,
                                      qint64 width, qint64 height, qint64 *rowsReached);
};

#endif // IMAGEDATACHECK_H
