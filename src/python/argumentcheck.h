#ifndef ARGUMENTCHECK_H
#define ARGUMENTCHECK_H

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <QString>
#include <QtGlobal>

#include <optional>

#include "generator/colorrange.h"
#include "generator/imagechoices.h"
#include "generator/repairsettings.h"
#include "python/arrayimage.h"

// The Python module's arguments read and checked while it holds the GIL,
// before any work starts: a value of the wrong type raises TypeError, one
// out of range or of the wrong shape ValueError, an image the generator
// could not hold MemoryError, each naming the argument as the caller wrote
// it. The ranges are morvex-cli's, so that a script and the command line
// refuse the same values.
class ArgumentCheck
{
public:
    [[noreturn]] static void valueError(const QString &message);

    // The repr() of a value, as a message quotes it.
    static QString text(pybind11::handle value);

    // A whole number within [min, max] where None is no answer. A bool is
    // refused: radius=True reads as a mistake, not as 1.
    static qint64 requiredNumber(pybind11::handle value, const char *name, qint64 min, qint64 max);
    static int requiredNumber(pybind11::handle value, const char *name, int min, int max);

    // A damage pattern by its name, in any case.
    static Distortion distortion(pybind11::handle value);

    // The repair options as given, each None where left out, for
    // RepairSettings::chosen to complete.
    static RepairSettings::Choice methodChoice(pybind11::handle radius, pybind11::handle shape,
                                               pybind11::handle fillGaps, pybind11::handle convergence,
                                               pybind11::handle method = pybind11::none());

    // Three colour ranges, each a pair (low, high) or one number standing
    // for both, as morvex-cli's --rgb and --hsv take them. Only a hue range
    // may run backwards, across red.
    static ColorRange colorRanges(pybind11::handle value, const char *option, ColorModel model);

    // The value as a NumPy array, converted where NumPy can.
    static pybind11::array asArray(pybind11::handle value, const char *what);

    // An array's shape as Python writes it: "(2, 3)", "(4,)".
    static QString shapeText(const pybind11::array &array);

    // Refuses an image or canvas that the generator could not work on, with
    // the generator's own sentence.
    static void checkFits(qint64 height, qint64 width, const char *what);

    // An H x W x 3 uint8 array, of at least one pixel that fits.
    static ArrayImage::View rgbView(const pybind11::array &array, const char *what);

    // An H x W bool or uint8 array of at least one pixel, of the image's
    // size when one is given.
    static ArrayImage::View maskView(const pybind11::array &array, const char *what,
                                     const ArrayImage::View *image);

private:
    [[noreturn]] static void typeError(const QString &message);
    [[noreturn]] static void memoryError(const QString &message);
    static QString typeName(pybind11::handle value);
    static std::optional<qint64> wholeNumber(pybind11::handle value, const char *name, qint64 min,
                                             qint64 max);
    static std::optional<int> wholeNumber(pybind11::handle value, const char *name, int min, int max);
    static std::optional<bool> flag(pybind11::handle value, const char *name);
    static QString nameOption(pybind11::handle value, const char *option);
    static std::optional<int> shapeIndex(pybind11::handle value);
    static std::optional<RepairMethod> repairMethod(pybind11::handle value);
    static QString dtypeText(const pybind11::array &array);
    static ArrayImage::View arrayView(const pybind11::array &array);
};

#endif // ARGUMENTCHECK_H
