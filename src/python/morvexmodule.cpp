// The Python module `morvex`: the generator's runs on NumPy arrays. Every
// function checks its arguments while it holds the GIL, allocates its
// results, then lets other Python threads run while the engine works, and
// raises only once it holds the GIL again.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <QImage>
#include <QString>
#include <QStringList>

#include <exception>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "cli/commandline.h"
#include "generator/generatorrun.h"
#include "generator/imagegenerator.h"
#include "generator/randomsequence.h"
#include "generator/repairsettings.h"
#include "python/argumentcheck.h"
#include "python/arrayimage.h"
#include "transform/imagequality.h"
#include "transform/shaperegistry.h"

namespace py = pybind11;

namespace {

// What went wrong while the GIL was released, raised once it is held again.
struct Failure
{
    // None must stay the default, since a run that reports nothing counts as a success.
    enum Kind { None, Value, Memory, Other };
    Kind kind = None;
    QString message;

    // Needs the GIL, because it creates Python exceptions. It returns quietly for None, so callers
    // can call it unconditionally after every run.
    void raise() const
    {
        const std::string text = message.toStdString();
        switch (kind) {
        case None:
            return;
        case Value:
            throw py::value_error(text);
        case Memory:
            // error_already_set picks up the Python error that is pending when it is constructed,
            // so the error has to be set first.
            PyErr_SetString(PyExc_MemoryError, text.c_str());
            throw py::error_already_set();
        case Other:
            throw std::runtime_error(text);
        }
    }
};

// The engine's work, with the GIL released; any exception becomes a Failure.
template <typename Work>
Failure withoutGil(Work work)
{
    // The failure is declared before the release, so it outlives it, and it holds no Python
    // object. The GIL is taken back when `release` goes out of scope on return, after any catch
    // block has finished. The work itself must therefore neither create, copy nor destroy Python
    // objects; it may only use raw pointers and C++ values prepared beforehand.
    Failure failure;
    py::gil_scoped_release release;
    try {
        // Work has two ways to fail: it fills in the Failure when the engine reports a problem in
        // its result, or it throws, which the handlers below translate.
        work(&failure);
    } catch (const std::bad_alloc &) {
        // bad_alloc derives from std::exception, so this handler has to come first for a shortage
        // of memory to reach Python as MemoryError and not as RuntimeError.
        failure = { Failure::Memory, QStringLiteral("there is not enough memory for this run") };
    } catch (const std::exception &e) {
        failure = { Failure::Other, QString::fromLocal8Bit(e.what()) };
    } catch (...) {
        failure = { Failure::Other, QStringLiteral("the engine failed") };
    }
    return failure;
}

// The new array's bytes are uninitialised, so each one has to be written before the array is
// returned. toRgb does that after a successful run; after a failed one the exception discards the
// array.
py::array_t<uint8_t> newRgb(qint64 height, qint64 width)
{
    return py::array_t<uint8_t>({ py::ssize_t(height), py::ssize_t(width), py::ssize_t(3) });
}

// A run's failure as the exception a Python caller expects: only a photo
// damaged everywhere is the caller's doing; the rest is memory.
Failure runFailure(const GeneratorRun::Result &result, const QString &nothingKnown)
{
    switch (result.failure) {
    case GeneratorRun::Failure::None:
        return {};
    case GeneratorRun::Failure::NothingKnown:
        return { Failure::Value, nothingKnown };
    // Every failure other than NothingKnown lands here, including kinds added to the enum later.
    // The run's own sentence is preferred and the general one used only where it gave none.
    default:
        return { Failure::Memory, result.problem.isEmpty()
                                      ? QStringLiteral("there is not enough memory for this run")
                                      : result.problem };
    }
}

// The final image of a photo repaired or reconstructed with `method` where
// the mask says.
py::array_t<uint8_t> runOnPhoto(py::handle image, py::handle mask, bool maskKnown, const RepairSettings &method,
                                bool keepKnownPixels, const char *maskName)
{
    // These two locals hold references to the arrays, which may be fresh conversions that nobody
    // else owns. The views below are bare pointers into them, so the arrays must stay alive until
    // withoutGil has returned.
    const py::array imageArray = ArgumentCheck::asArray(image, "image");
    const py::array maskArray = ArgumentCheck::asArray(mask, maskName);
    const ArrayImage::View imageView = ArgumentCheck::rgbView(imageArray, "image");
    // Passing the image's view makes maskView refuse a mask of another size, so the run gets a
    // photo and a mask with the same sides.
    const ArrayImage::View damageView = ArgumentCheck::maskView(maskArray, maskName, &imageView);
    // Allocating the array and taking its pointer both belong before the GIL is released; the work
    // then writes through `out` alone.
    py::array_t<uint8_t> result = newRgb(imageView.height, imageView.width);
    uchar *out = result.mutable_data();
    // Both texts describe the same condition, but `known` and `mask` have opposite meanings, so
    // the sentence follows the argument the caller actually passed.
    const QString nothingKnown = maskKnown
        ? QStringLiteral("%1: no pixel is known; nothing is left to reconstruct from").arg(QLatin1String(maskName))
        : QStringLiteral("%1: every pixel is damaged; nothing is left to repair from").arg(QLatin1String(maskName));

    const Failure failure = withoutGil([&](Failure *failed) {
        // Declared before the plan so that it is destroyed after it: plan.photo may point into
        // this buffer if the array's layout could not be read in place.
        std::vector<uchar> storage;
        GeneratorRun::Plan plan;
        plan.photo = ArrayImage::rgb(imageView, &storage);
        plan.mask = ArrayImage::mask(damageView, maskKnown);
        // A null mask means that its allocation failed. Throwing hands it to withoutGil, which
        // turns it into the same Failure as any other shortage of memory.
        if (plan.mask.isNull())
            throw std::bad_alloc();
        plan.repair = method;
        plan.keepKnownPixels = keepKnownPixels;
        ImageGenerator generator;
        const GeneratorRun::Result run = GeneratorRun::run(&generator, plan);
        *failed = runFailure(run, nothingKnown);
        // The final image is read only after success, and while the generator that owns it still
        // exists, since both end with this lambda.
        if (run.failure == GeneratorRun::Failure::None)
            ArrayImage::toRgb(*generator.getFinalImage(), out);
    });
    // The GIL is held again here. A failure leaves the function as an exception, so the return
    // below is reached only with a filled array.
    failure.raise();
    return result;
}

// The arguments arrive as plain handles, so pybind11 converts nothing and ArgumentCheck decides
// what is accepted and how a refusal reads.
py::array_t<uint8_t> repair(py::handle image, py::handle mask, py::handle radius, py::handle shape,
                            py::handle fillGaps, py::handle convergence, py::handle repairWith)
{
    // The options are checked before runOnPhoto looks at the arrays, so when both are wrong the
    // caller hears about the option first.
    const RepairSettings method = RepairSettings::chosen(
        ArgumentCheck::methodChoice(radius, shape, fillGaps, convergence, repairWith), true);
    // The mask marks damage (false), and the known pixels keep their values (true).
    return runOnPhoto(image, mask, false, method, true, "mask");
}

py::array_t<uint8_t> reconstruct(py::handle image, py::handle known, py::handle radius, py::handle shape,
                                 py::handle fillGaps, py::handle convergence)
{
    // The radius is compulsory here, but methodChoice takes None as an option left out. This call
    // is made only for its check: it refuses None before the options are read, and its result is
    // not used.
    ArgumentCheck::requiredNumber(radius, "radius", 1, CommandLine::MaxRadius);
    const RepairSettings method
        = RepairSettings::chosen(ArgumentCheck::methodChoice(radius, shape, fillGaps, convergence), false);
    // The opposite of repair on both flags: a non-zero byte means known, and known pixels are not
    // kept but reconstructed like the rest.
    return runOnPhoto(image, known, true, method, false, "known");
}

py::dict synth(py::handle seedValue, py::handle size, py::handle pointCount, py::handle rgb, py::handle hsv,
               py::handle area, py::handle radius, py::handle shape, py::handle fillGaps, py::handle convergence,
               py::handle distortionName, py::handle countX, py::handle countY)
{
    // The qint64 bounds select the 64-bit overload of requiredNumber, so the value is checked at
    // full width before it is narrowed to uint.
    const uint seed
        = uint(ArgumentCheck::requiredNumber(seedValue, "seed", qint64(0), qint64(RandomSequence::MaxSeed)));
    GeneratorRun::Plan plan;
    // A Python string is a sequence too, so without its own test "12" would pass as a pair of
    // length 2. The tests run left to right, so len() is asked only of something that is a
    // sequence.
    if (!py::isinstance<py::sequence>(size) || py::isinstance<py::str>(size) || py::len(size) != 2)
        ArgumentCheck::valueError(
            QStringLiteral("size: expected (width, height), got %1").arg(ArgumentCheck::text(size)));
    // Borrowing takes a new reference without converting, which is right only because the
    // isinstance test above has established the type.
    const py::sequence sides = py::reinterpret_borrow<py::sequence>(size);
    const int width = ArgumentCheck::requiredNumber(sides[0], "size", 1, CommandLine::MaxSide);
    const int height = ArgumentCheck::requiredNumber(sides[1], "size", 1, CommandLine::MaxSide);
    plan.size = QSize(width, height);
    // Two sides may each be in range and still make a canvas that is too large together. This must
    // come before the newRgb calls below, which allocate by the product of both.
    ArgumentCheck::checkFits(height, width, "size");
    plan.points = ArgumentCheck::requiredNumber(pointCount, "points", 0, CommandLine::MaxPoints);
    // When neither is given, plan.colors keeps the default of GeneratorRun::Plan.
    if (!rgb.is_none() && !hsv.is_none())
        ArgumentCheck::valueError(QStringLiteral("rgb and hsv: give one of them"));
    if (!rgb.is_none())
        plan.colors = ArgumentCheck::colorRanges(rgb, "rgb", ColorModel::Rgb);
    if (!hsv.is_none())
        plan.colors = ArgumentCheck::colorRanges(hsv, "hsv", ColorModel::Hsv);
    // Held while the engine reads it.
    py::array areaArray;
    ArrayImage::View areaView;
    const bool hasArea = !area.is_none();
    if (hasArea) {
        areaArray = ArgumentCheck::asArray(area, "area");
        // With no image to compare against, an area of any size is accepted; how much of it lies
        // on the canvas is tested in the work below.
        areaView = ArgumentCheck::maskView(areaArray, "area", nullptr);
    }
    plan.repair
        = RepairSettings::chosen(ArgumentCheck::methodChoice(radius, shape, fillGaps, convergence), false);
    plan.distortion = ArgumentCheck::distortion(distortionName);
    plan.countX = ArgumentCheck::requiredNumber(countX, "count_x", 0, CommandLine::MaxFigures);
    plan.countY = ArgumentCheck::requiredNumber(countY, "count_y", 0, CommandLine::MaxFigures);

    // Without a pattern there is no separate final image: `final` stays an empty array, finalData
    // is null so that the work skips it, and the dict gets None.
    const bool pattern = plan.distortion != Distortion::None;
    py::array_t<uint8_t> output = newRgb(height, width);
    py::array_t<uint8_t> final = pattern ? newRgb(height, width) : py::array_t<uint8_t>();
    py::array_t<bool> mask({ py::ssize_t(height), py::ssize_t(width) });
    uchar *outputData = output.mutable_data();
    uchar *finalData = pattern ? final.mutable_data() : nullptr;
    // NumPy stores a bool in one byte, and toDamaged writes only 0 or 1, the two values such a
    // byte may hold.
    uchar *maskData = reinterpret_cast<uchar *>(mask.mutable_data());
    // The points leave the work in a C++ vector because their NumPy array cannot be created
    // without the GIL.
    std::vector<InputPoint> points;

    const Failure failure = withoutGil([&](Failure *failed) {
        if (hasArea) {
            plan.area = ArrayImage::area(areaView);
            if (plan.area.isNull())
                throw std::bad_alloc();
            // Without a pixel to land on no point is placed, and the images
            // would be blank: as morvex-cli, refuse at once.
            bool onCanvas = false;
            // Only the overlap counts, both images sharing their top left corner. With an 800 x
            // 600 canvas and an area 1000 wide and 100 high, rows 0 to 99 and columns 0 to 799 are
            // searched. The flag in both conditions ends the search at the first pixel found.
            for (int y = 0; y < std::min(height, plan.area.height()) && !onCanvas; ++y) {
                for (int x = 0; x < std::min(width, plan.area.width()) && !onCanvas; ++x)
                    onCanvas = plan.area.pixelIndex(x, y) == 1;
            }
            if (!onCanvas) {
                *failed = { Failure::Value,
                            QStringLiteral("area: no pixel of the area lies on the %1 × %2 canvas; "
                                           "no point could be placed").arg(width).arg(height) };
                // Leaves the lambda only, before any generator exists. withoutGil then returns
                // normally and failure.raise() raises the ValueError.
                return;
            }
        }
        ImageGenerator generator;
        // The seed has to be set before the run, which draws its random choices from it.
        generator.setSeed(seed);
        const GeneratorRun::Result run = GeneratorRun::run(&generator, plan);
        *failed = runFailure(run, QString());
        // After a failure the images are not read; the arrays still hold uninitialised bytes, but
        // raise() below keeps them from the caller.
        if (run.failure != GeneratorRun::Failure::None)
            return;
        ArrayImage::toRgb(*generator.getOutputImage(), outputData);
        if (finalData)
            ArrayImage::toRgb(*generator.getFinalImage(), finalData);
        // The mask is written with or without a pattern, unlike the final image.
        ArrayImage::toDamaged(generator.getMaskImage(), maskData);
        // This refers to a list owned by the generator, which is destroyed at the end of the
        // lambda, so the points are copied out.
        const QList<InputPoint> &placed = *generator.getInputPoints();
        points.assign(placed.begin(), placed.end());
    });
    failure.raise();

    // The row count is the number of points actually placed. With points=0 the array has shape (0,
    // 5) and the loop below does not run.
    py::array_t<int32_t> pointArray({ py::ssize_t(points.size()), py::ssize_t(5) });
    // The unchecked accessor skips the bounds test on each element, so the loops must stay within
    // the shape given just above.
    auto table = pointArray.mutable_unchecked<2>();
    for (size_t i = 0; i < points.size(); ++i) {
        const InputPoint &p = points[i];
        // The order of these five values is the column order that the docstring promises to
        // callers.
        const int32_t row[5] = { p.x, p.y, p.red, p.green, p.blue };
        for (int column = 0; column < 5; ++column)
            table(py::ssize_t(i), column) = row[column];
    }
    py::dict result;
    result["output"] = output;
    // Both branches need a common type, hence the cast of the array to py::object.
    result["final"] = pattern ? py::object(final) : py::none();
    result["mask"] = mask;
    result["points"] = pointArray;
    return result;
}

py::dict quality(py::handle reference, py::handle image, py::handle mask)
{
    // As in runOnPhoto, these arrays keep the memory behind the views alive while the GIL is
    // released.
    const py::array referenceArray = ArgumentCheck::asArray(reference, "reference");
    const py::array imageArray = ArgumentCheck::asArray(image, "image");
    const py::array maskArray = ArgumentCheck::asArray(mask, "mask");
    const ArrayImage::View referenceView = ArgumentCheck::rgbView(referenceArray, "reference");
    const ArrayImage::View imageView = ArgumentCheck::rgbView(imageArray, "image");
    // This comparison precedes the mask's, which is made against the image alone; together they
    // ensure that all three share one size before any pixel is compared.
    if (imageView.height != referenceView.height || imageView.width != referenceView.width)
        ArgumentCheck::valueError(QStringLiteral("image: shape %1 is not the reference's, %2")
                                      .arg(ArgumentCheck::shapeText(imageArray),
                                           ArgumentCheck::shapeText(referenceArray)));
    const ArrayImage::View damageView = ArgumentCheck::maskView(maskArray, "mask", &imageView);

    // Plain C++ numbers carry the results out of the work; they become Python objects only when
    // the dict is built below.
    double psnr = 0;
    double ssim = 0;
    qint64 undefined = 0;
    qint64 damaged = 0;
    // The Failure parameter is unnamed because this work reports problems by throwing alone.
    const Failure failure = withoutGil([&](Failure *) {
        // Each image needs a buffer of its own: sharing one would let the second conversion
        // overwrite pixels that the first image still points at.
        std::vector<uchar> referenceStorage;
        std::vector<uchar> imageStorage;
        const QImage referenceImage = ArrayImage::rgb(referenceView, &referenceStorage);
        const QImage repaired = ArrayImage::rgb(imageView, &imageStorage);
        const QImage damage = ArrayImage::mask(damageView, false);
        if (damage.isNull())
            throw std::bad_alloc();
        // The repaired image comes first and the reference second, the reverse of the order in
        // Python's signature.
        psnr = ImageQuality::psnr(repaired, referenceImage, damage);
        ssim = ImageQuality::ssim(repaired, referenceImage, damage);
        undefined = ImageQuality::undefinedPixels(repaired, damage);
        damaged = ImageQuality::damagedPixels(damage, damage.size());
    });
    failure.raise();
    py::dict result;
    result["psnr"] = psnr;
    result["ssim"] = ssim;
    result["undefined"] = undefined;
    result["damaged"] = damaged;
    return result;
}

} // namespace

// Runs when the module is imported. Defaults, ranges and name lists are taken from the engine's
// own settings and constants and worked into the docstrings. The signature lines at the top of the
// docstrings are literal text, however, and have to be edited by hand when a default changes.
PYBIND11_MODULE(morvex, module)
{
    const RepairSettings photo = RepairSettings::photo();
    const RepairSettings synthetic = RepairSettings::synthetic();
    // A plan left untouched, read only for the defaults that synth offers for size, points,
    // distortion and figure counts.
    const GeneratorRun::Plan plan;
    // Spells a method as Python would: radius 4 with fillGaps set and convergence unset gives
    // "radius 4, shape ..., fill_gaps True, convergence False".
    const auto methodText = [](const RepairSettings &method) {
        return QStringLiteral("radius %1, shape \"%2\", fill_gaps %3, convergence %4")
            .arg(method.radius)
            .arg(ShapeRegistry::name(method.shape).toLower())
            .arg(method.fillGaps ? QStringLiteral("True") : QStringLiteral("False"))
            .arg(method.convergence ? QStringLiteral("True") : QStringLiteral("False"))
            .toStdString();
    };
    // Lower case matches the default shape strings registered below, so the help shows names in
    // the form a caller would type.
    QStringList shapeNames;
    for (int i = 0; i < ShapeRegistry::count(); ++i)
        shapeNames.append(QLatin1Char('"') + ShapeRegistry::name(i).toLower() + QLatin1Char('"'));
    const std::string shapes = shapeNames.join(QStringLiteral(", ")).toStdString();
    QStringList patternNames;
    // LastDistortion is itself a valid index, so the loop includes it.
    for (int i = 0; i <= LastDistortion; ++i)
        patternNames.append(QStringLiteral("\"%1\"").arg(QLatin1String(distortionNames[i])));
    const std::string patterns = patternNames.join(QStringLiteral(", ")).toStdString();
    const std::string radiusRange = "1 to " + std::to_string(CommandLine::MaxRadius);

    // Each docstring starts with its own signature, in Python's terms.
    py::options options;
    // The setting lasts as long as the `options` object and applies to functions defined after
    // this call, so it must stay ahead of every def. Without it pybind11 would put a generated
    // signature in front of the written one.
    options.disable_function_signatures();

    module.doc() =
        "Morvex's F-transform repair and synthesis on NumPy arrays.\n\n"
        "Images are height x width x 3 arrays of uint8 (red, green, blue); masks are height x\n"
        "width arrays of bool or uint8, true (non-zero) where a pixel is damaged, as cv2.inpaint\n"
        "takes them. The same seed and options give the same pixels as morvex-cli, bit for bit.\n"
        "Results are new C-contiguous arrays; the arrays given are never written. Other Python\n"
        "threads run while the engine works.";
    module.attr("__version__") = MORVEX_VERSION;

    // The py::arg entries are matched to the C++ parameters by position, so both lists must keep
    // the same order; the Python name `method` belongs to repairWith. Each option defaults to None
    // and not to a real value, because the choice of method depends on whether the caller gave
    // any. The text behind c_str() is a temporary that lives until def returns, and pybind11 keeps
    // its own copy.
    module.def("repair", &repair, py::arg("image"), py::arg("mask"), py::kw_only(),
               py::arg("radius") = py::none(), py::arg("shape") = py::none(),
               py::arg("fill_gaps") = py::none(), py::arg("convergence") = py::none(),
               py::arg("method") = py::none(),
               ("repair(image, mask, *, radius=None, shape=None, fill_gaps=None, convergence=None,\n"
                "       method=None) -> ndarray\n\n"
                "Repairs the damaged pixels of a photo as `morvex-cli repair` does, and returns the repaired\n"
                "image: the known pixels as they were, the damaged ones reconstructed from them.\n\n"
                "image: height x width x 3 uint8 array, RGB.\n"
                "mask: height x width bool or uint8 array, true (non-zero) where damaged. At least one\n"
                "    pixel must be known.\n\n"
                "method: \"texture\" fills the damaged pixels with the smoothest surface through the known\n"
                "    pixels around them and carries the photo's texture into the damage, which repairs\n"
                "    photos best; \"smooth\" uses that surface alone, which carries the slopes across the\n"
                "    damage in a fifth of the time or less; \"ftransform\" reconstructs them with the\n"
                "    F-transform and the four options below.\n"
                "With none of these options the best method for photos is used: \"texture\".\n"
                "Once any of the four below is given, the transform repairs (unless method says otherwise)\n"
                "and the ones left out take the defaults of a synthetic canvas, as in morvex-cli:\n    "
                + methodText(synthetic) + ".\n"
                "method=\"ftransform\" alone repairs with " + methodText(photo) + ".\n"
                "radius: radius of the basic functions, " + radiusRange + ".\n"
                "shape: basic-function shape, one of " + shapes + ".\n"
                "fill_gaps: True leaves no pixel undefined: where no known pixel reaches a basic function,\n"
                "    its value comes from coarser grids. False leaves such pixels white (255, 255, 255).\n"
                "convergence: True falls back to a grid twice as coarse where a node has no data.\n\n"
                "Raises ValueError for arrays of the wrong shape, dtype or size and for option values out\n"
                "of range, TypeError for arguments of the wrong type, MemoryError where the image does\n"
                "not fit in this machine's memory.").c_str());

    // The radius has no default, so Python itself refuses a call without it. The other options
    // show their real defaults, since here nothing depends on whether they were given, and without
    // kw_only they may also be passed by position.
    module.def("reconstruct", &reconstruct, py::arg("image"), py::arg("known"), py::arg("radius"),
               py::arg("shape") = ShapeRegistry::name(synthetic.shape).toLower().toStdString(),
               py::arg("fill_gaps") = synthetic.fillGaps, py::arg("convergence") = synthetic.convergence,
               ("reconstruct(image, known, radius, shape=\"linear\", fill_gaps=False, convergence=False) -> ndarray\n\n"
                "The F-transform of the known pixels: every pixel of the result, known ones included,\n"
                "is reconstructed from the known pixels of image by the basic functions of the given\n"
                "radius. A pixel that no known pixel reaches comes out white (255, 255, 255) unless\n"
                "fill_gaps is True.\n\n"
                "image: height x width x 3 uint8 array, RGB.\n"
                "known: height x width bool or uint8 array, true (non-zero) where a pixel is known;\n"
                "    at least one must be.\n"
                "radius: radius of the basic functions, " + radiusRange + ".\n"
                "shape: basic-function shape, one of " + shapes + ".\n"
                "fill_gaps: True takes the value of a node no known pixel reaches from coarser grids.\n"
                "convergence: True falls back to a grid twice as coarse where a node has no data.\n\n"
                "Raises ValueError, TypeError and MemoryError as repair() does.").c_str());

    // The size is (width, height), while the arrays returned are height x width. Everything after
    // points is keyword-only. None for rgb, hsv and area means not given, which synth tests before
    // reading them.
    module.def("synth", &synth, py::arg("seed"),
               py::arg("size") = py::make_tuple(plan.size.width(), plan.size.height()),
               py::arg("points") = plan.points, py::kw_only(), py::arg("rgb") = py::none(),
               py::arg("hsv") = py::none(), py::arg("area") = py::none(), py::arg("radius") = synthetic.radius,
               py::arg("shape") = ShapeRegistry::name(synthetic.shape).toLower().toStdString(),
               py::arg("fill_gaps") = synthetic.fillGaps, py::arg("convergence") = synthetic.convergence,
               py::arg("distortion") = std::string(distortionNames[int(plan.distortion)]),
               py::arg("count_x") = plan.countX, py::arg("count_y") = plan.countY,
               ("synth(seed, size=(800, 600), points=50, *, rgb=None, hsv=None, area=None, radius=200,\n"
                "      shape=\"linear\", fill_gaps=False, convergence=False, distortion=\"none\",\n"
                "      count_x=5, count_y=5) -> dict\n\n"
                "One run of `morvex-cli synth` with the same seed and options, with the same pixels:\n"
                "points scattered on a canvas, the output image reconstructed from them and, with a\n"
                "distortion, the output damaged by its pattern and repaired into the final image.\n\n"
                "seed: 0 to " + std::to_string(RandomSequence::MaxSeed) + "; every random choice follows from it.\n"
                "size: (width, height), each 1 to " + std::to_string(CommandLine::MaxSide) + " (the arrays are height x width).\n"
                "points: number of points, 0 to " + std::to_string(CommandLine::MaxPoints) + ".\n"
                "rgb: colour ranges of the points, ((r1, r2), (g1, g2), (b1, b2)), 0 to 255, ends\n"
                "    included; a single number v stands for (v, v). The default is the full range.\n"
                "hsv: the ranges in hue (0 to 359), saturation and value (0 to 255) instead; a hue\n"
                "    range whose start is above its end runs on across 0 (red).\n"
                "area: a bool or uint8 array (height x width of any size, laid over the canvas from\n"
                "    its top left), true where points may land, as --area and --area-color pick it.\n"
                "radius, shape, fill_gaps, convergence: the method, as for reconstruct(), for the\n"
                "    output and the final image alike.\n"
                "distortion: the damage pattern, one of " + patterns + ".\n"
                "count_x, count_y: figures of the pattern's two families, 0 to " + std::to_string(CommandLine::MaxFigures) + ".\n\n"
                "Returns a dict: 'output' (height x width x 3 uint8), 'final' (the same, or None\n"
                "without a distortion), 'mask' (height x width bool, true where a pixel is missing:\n"
                "the pattern's damage, or without one every pixel but the points) and 'points'\n"
                "(an N x 5 int32 array, one row per point: x, y, red, green, blue).\n\n"
                "Raises ValueError, TypeError and MemoryError as repair() does.").c_str());

    // This docstring has no computed parts, so it is a plain literal and needs no c_str(). All
    // three arguments are required.
    module.def("quality", &quality, py::arg("reference"), py::arg("image"), py::arg("mask"),
               "quality(reference, image, mask) -> dict\n\n"
               "How close image comes to reference over the damaged pixels, as morvex-cli's report and\n"
               "the window measure a repair.\n\n"
               "reference, image: height x width x 3 uint8 arrays, RGB, of one size.\n"
               "mask: height x width bool or uint8 array, true (non-zero) where damaged.\n\n"
               "Returns a dict: 'psnr' (dB, 10 log10(255^2 / MSE) over the red, green and blue of the\n"
               "damaged pixels; inf where they are equal, nan with no damaged pixel), 'ssim' (mean\n"
               "SSIM over 7 x 7 windows around the damaged pixels, 1 for identical; nan likewise),\n"
               "'undefined' (damaged pixels of image that are white (255, 255, 255), as the engine\n"
               "writes a pixel it cannot compute) and 'damaged' (the damaged pixels).");
}
