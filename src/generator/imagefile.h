#ifndef IMAGEFILE_H
#define IMAGEFILE_H

#include <QImage>
#include <QString>

// Writes images to files safely: through a temporary file that replaces the
// named one only once it is complete, so a failed write never leaves a
// partial file nor destroys an existing one.
class ImageFile
{
public:
    // Writes image to fileName in the format its suffix names. Returns false,
    // with a sentence for the user in *error when error is not null, for a
    // null image, an empty name, a suffix naming no format Qt writes, or a
    // file that cannot be opened, written or committed.
    static bool write(const QImage &image, const QString &fileName, QString *error = nullptr);
};

#endif // IMAGEFILE_H
