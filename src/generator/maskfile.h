#ifndef MASKFILE_H
#define MASKFILE_H

#include <QImage>
#include <QSize>
#include <QString>

class WorkProgress;

// Damage masks as files, read and written the way `morvex-cli repair --mask`
// reads them, so that a mask saved in the window repairs the same pixels on
// the command line and the other way round: an image of the photo's size,
// light (grey level 128 or more) and not transparent (alpha 128 or more)
// where damaged. Files are read through InputImageReader, with every check
// it makes of an input, and written through ImageFile, which never leaves a
// partial file.
class MaskFile
{
public:
    // Reads the mask in fileName for a photo of `canvas` size into *marks
    // (DamageMarks' form). A file that InputImageReader refuses (missing,
    // not an image, damaged, too large), or a mask of another size than
    // the photo's, leaves *marks as it was and returns false, with a
    // sentence for the user in *error when error is not null.
    static bool read(const QString &fileName, const QSize &canvas, QImage *marks, QString *error = nullptr);

    // Writes `marks` to fileName as white (damaged) on black, in the format
    // its suffix names (PNG for a mask: lossless). False, with the reason in
    // *error, when nothing was written.
    static bool write(const QImage &marks, const QString &fileName, QString *error = nullptr,
                      WorkProgress *progress = nullptr);
};

#endif // MASKFILE_H
