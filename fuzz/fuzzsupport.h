#ifndef FUZZSUPPORT_H
#define FUZZSUPPORT_H

// What the fuzz targets share: PNG checksums mended after a mutation, and
// Qt's messages kept quiet while an input is read.

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fuzzsupport {

// libpng rejects a chunk whose CRC is wrong before looking at it, so almost
// every mutation of a PNG would stop there. The targets' mutators repair the
// CRCs of the chunks they can find, except now and then, so that broken CRCs
// are still tried.
inline quint32 crc32(const uint8_t *data, size_t size)
{
    static quint32 table[256];
    static bool ready = false;
    if (!ready) {
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        ready = true;
    }
    quint32 c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

inline void repairPngCrcs(uint8_t *data, size_t size)
{
    static const uint8_t signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    if (size < 8 || std::memcmp(data, signature, 8) != 0)
        return;
    size_t at = 8;
    while (at + 12 <= size) {
        const quint32 length = quint32(data[at]) << 24 | quint32(data[at + 1]) << 16
            | quint32(data[at + 2]) << 8 | data[at + 3];
        if (length > size - at - 12)
            return;
        const quint32 crc = crc32(data + at + 4, length + 4);
        uint8_t *stored = data + at + 8 + length;
        stored[0] = uint8_t(crc >> 24);
        stored[1] = uint8_t(crc >> 16);
        stored[2] = uint8_t(crc >> 8);
        stored[3] = uint8_t(crc);
        at += length + 12;
    }
}

inline void dropMessages(QtMsgType, const QMessageLogContext &, const QString &)
{
}

} // namespace fuzzsupport

#endif // FUZZSUPPORT_H
