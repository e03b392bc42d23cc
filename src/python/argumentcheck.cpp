/*
 * Turns Python arguments into the values the generator works with, or raises a Python exception
 * that names the argument at fault. The error helpers at the top always throw, so code after a
 * failed check never runs, and functions may end on such a call without returning a value. For
 * optional arguments None becomes an empty optional, which leaves the choice to the caller. Arrays
 * are first made NumPy arrays by asArray, then checked for axes, type and size, and at last
 * described by a view straight into their memory.
 */
#include "python/argumentcheck.h"

#include <QStringList>

#include <limits>

#include "cli/commandline.h"
#include "generator/imagegenerator.h"
#include "transform/shaperegistry.h"

namespace py = pybind11;

namespace {

bool isBytes(const py::array &array)
{
    // Both the size and the kind are needed: int8 also has one byte but kind 'i', and wider
    // unsigned types share the kind 'u'.
    return array.dtype().itemsize() == 1 && array.dtype().kind() == 'u';
}

bool isMaskType(const py::array &array)
{
    return array.dtype().itemsize() == 1 && (array.dtype().kind() == 'u' || array.dtype().kind() == 'b');
}

} // namespace

void ArgumentCheck::valueError(const QString &message)
{
    throw py::value_error(message.toStdString());
}

void ArgumentCheck::typeError(const QString &message)
{
    throw py::type_error(message.toStdString());
}

void ArgumentCheck::memoryError(const QString &message)
{
    // pybind11 takes the pending Python error into error_already_set, so it must be set before the
    // throw.
    PyErr_SetString(PyExc_MemoryError, message.toStdString().c_str());
    throw py::error_already_set();
}

QString ArgumentCheck::typeName(py::handle value)
{
    return QString::fromStdString(py::str(py::type::handle_of(value).attr("__name__")));
}

QString ArgumentCheck::text(py::handle value)
{
    return QString::fromStdString(py::repr(value));
}

// requiredNumber's check, where None is left to the caller (empty).
std::optional<qint64> ArgumentCheck::wholeNumber(py::handle value, const char *name, qint64 min, qint64 max)
{
    if (value.is_none())
        return std::nullopt;
    // Python's bool is a subclass of int, so True would otherwise pass as 1. The index protocol
    // lets NumPy integers in and keeps floats out, even 3.0.
    if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr()))
        typeError(QStringLiteral("%1: expected a whole number, got %2").arg(QLatin1String(name), typeName(value)));
    // PyNumber_Index returns a new reference, which is taken over here, or null with the Python
    // error already set.
    py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!index)
        throw py::error_already_set();
    int overflow = 0;
    const long long number = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    // -1 is a valid number as well as the sign of failure, so only a pending error tells them
    // apart. A number too large for long long sets overflow without raising, and is refused below
    // as out of range.
    if (number == -1 && PyErr_Occurred())
        throw py::error_already_set();
    if (overflow != 0 || number < min || number > max)
        valueError(QStringLiteral("%1: %2 is out of range (%3 to %4)")
                       .arg(QLatin1String(name), text(index))
                       .arg(min)
                       .arg(max));
    return number;
}

std::optional<int> ArgumentCheck::wholeNumber(py::handle value, const char *name, int min, int max)
{
    const std::optional<qint64> number = wholeNumber(value, name, qint64(min), qint64(max));
    // The cast loses nothing, as the number has been checked against limits that are ints
    // themselves.
    return number ? std::optional<int>(int(*number)) : std::nullopt;
}

qint64 ArgumentCheck::requiredNumber(py::handle value, const char *name, qint64 min, qint64 max)
{
    if (value.is_none())
        typeError(QStringLiteral("%1: expected a whole number, got NoneType").arg(QLatin1String(name)));
    // None was refused above, so the optional is never empty here.
    return *wholeNumber(value, name, min, max);
}

int ArgumentCheck::requiredNumber(py::handle value, const char *name, int min, int max)
{
    return int(requiredNumber(value, name, qint64(min), qint64(max)));
}

// True or False (Python's or NumPy's), or empty for None.
std::optional<bool> ArgumentCheck::flag(py::handle value, const char *name)
{
    if (value.is_none())
        return std::nullopt;
    // Looked up once and released on purpose: the reference is never given back, so no destructor
    // touches Python objects when the process ends, perhaps after the interpreter is gone.
    static const py::handle numpyBool = py::object(py::module_::import("numpy").attr("bool_")).release();
    // The numbers 0 and 1 are refused too, not read as False and True.
    if (!PyBool_Check(value.ptr()) && !py::isinstance(value, numpyBool))
        typeError(QStringLiteral("%1: expected True or False, got %2").arg(QLatin1String(name), typeName(value)));
    return value.cast<bool>();
}

QString ArgumentCheck::nameOption(py::handle value, const char *option)
{
    if (!py::isinstance<py::str>(value))
        typeError(QStringLiteral("%1: expected a name, got %2").arg(QLatin1String(option), typeName(value)));
    return QString::fromStdString(value.cast<std::string>()).trimmed();
}

std::optional<int> ArgumentCheck::shapeIndex(py::handle value)
{
    if (value.is_none())
        return std::nullopt;
    const QString given = nameOption(value, "shape");
    const int index = ShapeRegistry::indexOf(given);
    if (index >= 0)
        return index;
    // Reached only for an unknown name; the message lists the names that would have been accepted.
    QStringList known;
    for (int i = 0; i < ShapeRegistry::count(); ++i)
        known.append(ShapeRegistry::name(i).toLower());
    valueError(QStringLiteral("shape: \"%1\" is no shape (%2)").arg(given, known.join(QStringLiteral(", "))));
}

Distortion ArgumentCheck::distortion(py::handle value)
{
    const QString given = nameOption(value, "distortion").toLower();
    QStringList known;
    // The position in distortionNames is the enum's value, so both must keep the same order. The
    // given name is lowered before comparing, so the table's names must be in lower case to match.
    for (int i = 0; i <= LastDistortion; ++i) {
        if (given == QLatin1String(distortionNames[i]))
            return Distortion(i);
        known.append(QLatin1String(distortionNames[i]));
    }
    valueError(QStringLiteral("distortion: \"%1\" is no pattern (%2)").arg(given, known.join(QStringLiteral(", "))));
}

std::optional<RepairMethod> ArgumentCheck::repairMethod(py::handle value)
{
    if (value.is_none())
        return std::nullopt;
    const QString given = nameOption(value, "method");
    QStringList known;
    for (int i = 0; i <= LastRepairMethod; ++i) {
        // Lowered only for the comparison, so that the message below shows the name as it was
        // typed.
        if (given.toLower() == QLatin1String(repairMethodNames[i]))
            return RepairMethod(i);
        known.append(QLatin1String(repairMethodNames[i]));
    }
    valueError(QStringLiteral("method: \"%1\" is no repair method (%2)").arg(given, known.join(QStringLiteral(", "))));
}

RepairSettings::Choice ArgumentCheck::methodChoice(py::handle radius, py::handle shape, py::handle fillGaps,
                                                   py::handle convergence, py::handle method)
{
    // The arguments are checked one after another, and the first bad one raises. A field left
    // empty means that the argument was None.
    RepairSettings::Choice choice;
    choice.method = repairMethod(method);
    choice.radius = wholeNumber(radius, "radius", 1, CommandLine::MaxRadius);
    choice.shape = shapeIndex(shape);
    choice.fillGaps = flag(fillGaps, "fill_gaps");
    choice.convergence = flag(convergence, "convergence");
    return choice;
}

ColorRange ArgumentCheck::colorRanges(py::handle value, const char *option, ColorModel model)
{
    const bool hsv = model == ColorModel::Hsv;
    const int max[3] = { hsv ? ColorRange::HueCount - 1 : 255, 255, 255 };
    static const char *const rgbNames[3] = { "red", "green", "blue" };
    static const char *const hsvNames[3] = { "hue", "saturation", "value" };
    // Made before the checks because two of them use it, so the value's repr is taken even when
    // the ranges are good.
    const QString malformed = QStringLiteral("%1: expected three ranges such as ((0, 255), (0, 128), 40), got %2")
                                  .arg(QLatin1String(option), text(value));
    // A string is a sequence to Python as well, so "abc" with its length of 3 has to be ruled out
    // by itself.
    if (!py::isinstance<py::sequence>(value) || py::isinstance<py::str>(value) || py::len(value) != 3)
        valueError(malformed);
    const py::sequence channels = py::reinterpret_borrow<py::sequence>(value);
    int ends[3][2];
    for (int channel = 0; channel < 3; ++channel) {
        const py::object range = channels[py::size_t(channel)];
        // A single number stands for both ends: 40 becomes the range 40 to 40. A pair replaces
        // both below.
        py::object lowHigh[2] = { range, range };
        if (py::isinstance<py::sequence>(range) && !py::isinstance<py::str>(range)) {
            const py::sequence pair = py::reinterpret_borrow<py::sequence>(range);
            if (py::len(pair) != 2)
                valueError(malformed);
            lowHigh[0] = pair[0];
            lowHigh[1] = pair[1];
        }
        for (int end = 0; end < 2; ++end)
            ends[channel][end] = requiredNumber(lowHigh[end], option, 0, max[channel]);
        // Hue is a circle, so its range may start above its end. Elsewhere that is an error: red
        // (200, 100) is refused.
        if (ends[channel][0] > ends[channel][1] && !(hsv && channel == 0))
            valueError(QStringLiteral("%1: the %2 range %3-%4 runs backwards; give the lower end first")
                           .arg(QLatin1String(option), QLatin1String((hsv ? hsvNames : rgbNames)[channel]))
                           .arg(ends[channel][0])
                           .arg(ends[channel][1]));
    }
    return ColorRange{ model, ends[0][0], ends[0][1], ends[1][0], ends[1][1], ends[2][0], ends[2][1] };
}

py::array ArgumentCheck::asArray(py::handle value, const char *what)
{
    // Lists and other things NumPy can convert pass as well, in a new array. The caller must
    // therefore hold the returned array for as long as it uses a view of it.
    py::array array = py::array::ensure(value);
    if (!array)
        typeError(QStringLiteral("%1: expected a NumPy array, got %2").arg(QLatin1String(what), typeName(value)));
    return array;
}

QString ArgumentCheck::shapeText(const py::array &array)
{
    QStringList sides;
    for (py::ssize_t i = 0; i < array.ndim(); ++i)
        sides.append(QString::number(array.shape(i)));
    // Written like a Python tuple, so one axis gets a trailing comma: (5,), but (4, 5).
    return QStringLiteral("(%1%2)").arg(sides.join(QStringLiteral(", ")), array.ndim() == 1 ? QStringLiteral(",") : QString());
}

QString ArgumentCheck::dtypeText(const py::array &array)
{
    return QString::fromStdString(py::str(array.dtype()));
}

void ArgumentCheck::checkFits(qint64 height, qint64 width, const char *what)
{
    // Compared in 64 bits before the casts to int below, which would otherwise cut a width of
    // 4294967297 down to 1 and let it pass.
    const qint64 intMax = std::numeric_limits<int>::max();
    if (width > intMax || height > intMax)
        memoryError(QStringLiteral("%1: a %2 × %3 canvas is larger than an image can hold")
                        .arg(QLatin1String(what))
                        .arg(width)
                        .arg(height));
    if (!ImageGenerator::canvasFits(int(width), int(height)))
        memoryError(QStringLiteral("%1: %2").arg(QLatin1String(what), ImageGenerator::canvasRefusal(int(width), int(height))));
}

ArrayImage::View ArgumentCheck::rgbView(const py::array &array, const char *what)
{
    // The number of axes comes first, since asking for the size of a third axis that is not there
    // throws an error of its own.
    if (array.ndim() != 3 || array.shape(2) != 3)
        valueError(QStringLiteral("%1: shape %2 is not height × width × 3 (RGB)").arg(QLatin1String(what), shapeText(array)));
    if (!isBytes(array))
        valueError(QStringLiteral("%1: dtype %2 is not uint8").arg(QLatin1String(what), dtypeText(array)));
    if (array.shape(0) < 1 || array.shape(1) < 1)
        valueError(QStringLiteral("%1: shape %2 has no pixel").arg(QLatin1String(what), shapeText(array)));
    // Both sides are at least 1 by now, so the canvas check only has to judge whether the size is
    // too large.
    checkFits(array.shape(0), array.shape(1), what);
    return arrayView(array);
}

ArrayImage::View ArgumentCheck::maskView(const py::array &array, const char *what, const ArrayImage::View *image)
{
    if (array.ndim() != 2)
        valueError(QStringLiteral("%1: shape %2 is not height × width").arg(QLatin1String(what), shapeText(array)));
    if (!isMaskType(array))
        valueError(QStringLiteral("%1: dtype %2 is neither bool nor uint8").arg(QLatin1String(what), dtypeText(array)));
    // With an image the mask must match it pixel for pixel; a null image leaves the mask's size
    // free.
    if (image && (array.shape(0) != image->height || array.shape(1) != image->width))
        valueError(QStringLiteral("%1: shape %2 is not the image's height × width, (%3, %4)")
                       .arg(QLatin1String(what), shapeText(array))
                       .arg(image->height)
                       .arg(image->width));
    if (array.shape(0) < 1 || array.shape(1) < 1)
        valueError(QStringLiteral("%1: shape %2 has no pixel").arg(QLatin1String(what), shapeText(array)));
    return arrayView(array);
}

// The memory of a checked array of two or three axes, the third one of
// channels.
ArrayImage::View ArgumentCheck::arrayView(const py::array &array)
{
    ArrayImage::View view;
    // Nothing is copied: the view points into the array's buffer and does not keep the array
    // alive.
    view.data = static_cast<const uchar *>(array.data());
    view.height = array.shape(0);
    view.width = array.shape(1);
    // NumPy's strides are in bytes and may be negative or leave gaps, so slices and flipped arrays
    // need no copy. A packed 4 × 5 × 3 array of bytes has the strides 15, 3 and 1.
    view.rowStride = array.strides(0);
    view.columnStride = array.strides(1);
    // A mask has only two axes, and asking for its third stride would throw.
    if (array.ndim() == 3)
        view.channelStride = array.strides(2);
    return view;
}
