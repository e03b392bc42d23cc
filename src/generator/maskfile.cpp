/*
 * Converts between mask files and the marks held in memory, each direction stopping at the first
 * check that fails. Reading fills the caller's marks only as its last step, and writing opens no
 * file until the damage image exists.
 */
#include "generator/maskfile.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "generator/damagemarks.h"
#include "generator/imagefile.h"
#include "generator/inputimagereader.h"

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("MaskFile", text);
}

// Returns false whatever happens, so a caller can report and leave in one statement; a null error
// just drops the message.
bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

} // namespace

bool MaskFile::read(const QString &fileName, const QSize &canvas, QImage *marks, QString *error)
{
    const QString name = QFileInfo(fileName).fileName();
    if (fileName.isEmpty())
        return fail(error, tr("No file name was given."));
    // The decoded image as it is, alpha included: ImageFile::read would make
    // it opaque, and a transparent light pixel is no damage.
    const InputImageReader::Result read = InputImageReader::read(fileName);
    // The read above leaves acceptDamaged at false, so a truncated mask ends here too instead of
    // marking only part of the photo.
    if (read.failure != InputImageReader::Failure::None)
        return fail(error, tr("The mask \"%1\" %2; the marks stay as they were.").arg(name, read.problem));
    // This size is taken after the metadata's rotation: a file stored as 600 × 800 with a quarter
    // turn matches an 800 × 600 canvas.
    if (read.image.size() != canvas) {
        return fail(error, tr("The mask \"%1\" is %2 × %3 pixels, the photo %4 × %5; the marks stay as they "
                              "were.")
                               .arg(name)
                               .arg(read.image.width())
                               .arg(read.image.height())
                               .arg(canvas.width())
                               .arg(canvas.height()));
    }
    QImage loaded = DamageMarks::fromDamageImage(read.image);
    if (loaded.isNull())
        return fail(error, tr("There is not enough memory for the mask \"%1\"; the marks stay as they were.").arg(name));
    *marks = std::move(loaded);
    return true;
}

bool MaskFile::write(const QImage &marks, const QString &fileName, QString *error, WorkProgress *progress)
{
    if (marks.isNull())
        return fail(error, tr("There are no marks to save."));
    const QImage damage = DamageMarks::toDamageImage(marks);
    if (damage.isNull())
        return fail(error, tr("There is not enough memory to save the mask."));
    return ImageFile::write(damage, fileName, error, progress);
}
