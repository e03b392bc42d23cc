// Repairs damaged photos and measures how close each repair comes to the
// undamaged photo, PSNR over the damaged pixels, and how long it takes:
// Morvex's single step (the F-transform as the final step runs it) and its
// "Fill gaps", each at the radius that scores best over all cases, next to
// OpenCV's F-transform inpainting (cv::ft::inpaint one step, multi-step and
// iterative at radius 2, libopencv-contrib-dev) and cv::inpaint (Telea and
// Navier-Stokes at radius 3, libopencv-photo-dev), all in one run. Run by
// hand (see README.md); prints tables.
//
//   bench_inpaint [--photos DIR] [--example FILE.png]
//
// The photos are scikit-image's sample data (Debian package python3-skimage,
// /usr/lib/python3/dist-packages/skimage/data by default). --example writes
// one repair as a picture: damaged, repaired, difference.

#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "generator/distortionpainter.h"
#include "generator/imagechoices.h"
#include "generator/randomsequence.h"
#include "transform/ftransformation.h"
#include "transform/biharmonicfill.h"
#include "transform/imagequality.h"
#include "transform/reconstructionkernel.h"
#include "transform/shaperegistry.h"
#include "transform/sidebyside.h"

#ifdef MORVEX_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/fuzzy.hpp>
#include <opencv2/photo.hpp>
#endif

namespace {

// One entry of the list below. main joins file to the photo directory and copies both strings into
// the cases made from that photo.
struct Photo
{
    const char *file;
    const char *kind;
};

// Five kinds of photo, all public domain or CC0 (see the package's
// skimage/data/_fetchers.py).
const Photo photos[] = {
    { "astronaut.png", "portrait" },
    { "coffee.png", "still life" },
    { "chelsea.png", "animal" },
    { "rocket.jpg", "outdoor scene" },
    { "hubble_deep_field.jpg", "astronomy" },
};

// How heavily a photo is damaged. A Case keeps a pointer to its entry in densities, so the entries
// must outlive the cases; the namespace-level array does.
struct Density
{
    const char *name;
    int count;      // figures of each family
    int thickness;  // the one-pixel strokes widened to this many pixels
};

// The lighter is what "Apply" draws with counts 10 and 10; the heavier
// widens the same strokes to 3 pixels, about the 11-20 % of damaged pixels
// of a 10 x 10 grid of 2-3 px lines.
const Density densities[] = {
    { "10+10, 1 px", 10, 1 },
    { "10+10, 3 px", 10, 3 },
};

// main's summary line has "4 distortions x 2 densities" and a division by 8 written out, so a new
// entry here or in densities means changing those numbers as well.
const int distortions[] = { int(Distortion::Grid), int(Distortion::Lines),
                            int(Distortion::Waves), int(Distortion::Scratches) };

// None and values outside the enum both reach the last line, so the tables get a printable name in
// either case.
const char *distortionName(int distortion)
{
    switch (Distortion(distortion)) {
    case Distortion::Grid: return "Grid";
    case Distortion::Lines: return "Lines";
    case Distortion::Waves: return "Waves";
    case Distortion::Scratches: return "Scratches";
    case Distortion::None: break;
    }
    return "None";
}

// An odd count makes the median a time that was really measured: of 5, 9 and 6 ms it gives 6, and
// the one slow run has no effect.
const int repeats = 3;

// Takes its values by copy, because it sorts them. An even count averages the two middle values:
// 1, 2, 4, 9 gives 0.5 * (2 + 4) = 3. An empty list gives NaN rather than an index out of range.
double medianOf(std::vector<double> values)
{
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Repeats a repair `repeats` times into one target made before the clock
// starts, as a window repairs into memory it already holds, and gives the
// median time; *stable turns false when a repeat's result is not `same` as
// the first.
template<typename Make, typename Repair, typename Same>
double medianTime(const Make &make, const Repair &repair, const Same &same, bool *stable)
{
    std::vector<double> times;
    QElapsedTimer timer;
    auto again = make();
    for (int i = 0; i < repeats; ++i) {
        timer.start();
        repair(&again);
        // The clock is read before same() runs, so comparing the result is not part of the time.
        // Nanoseconds divided by 1e6 are milliseconds.
        times.push_back(timer.nsecsElapsed() / 1e6);
        // Callers that cannot compare results pass a null pointer. Once false, the flag stays
        // false for the remaining repeats.
        if (stable)
            *stable = *stable && same(again);
    }
    return medianOf(times);
}

// Gives NaN for an empty list, and also when one of the values is NaN.
double meanOf(const std::vector<double> &values)
{
    double sum = 0;
    for (double v : values)
        sum += v;
    return values.empty() ? std::nan("") : sum / double(values.size());
}

// The distortion as "Apply" draws it, from a fixed seed, widened to the
// density's thickness: alpha 255 marks a damaged pixel.
QImage damageMask(const QSize &size, int distortion, const Density &density, uint seed)
{
    QImage strokes(size, QImage::Format_ARGB32);
    // A new QImage holds undefined bytes, so it must be cleared first. Alpha 0 means undamaged
    // until a stroke covers the pixel.
    strokes.fill(0);
    // Seeding right before painting makes a case's damage depend on its own seed and not on what
    // was drawn earlier.
    RandomSequence::seed(seed);
    DistortionPainter::paint(&strokes, distortion, density.count, density.count);
    if (density.thickness <= 1)
        return strokes;
    // The widened strokes go into a second image. Written back into strokes, the new pixels to the
    // right and below would be met later by this same scan and widened again.
    QImage mask(size, QImage::Format_ARGB32);
    mask.fill(0);
    // Each stroke pixel becomes a square of thickness x thickness. Thickness 3 gives before 1 and
    // after 1, centred on the stroke; thickness 2 would give 0 and 1, with the extra pixel to the
    // right and below.
    const int before = (density.thickness - 1) / 2;
    const int after = density.thickness - 1 - before;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            if (qAlpha(strokes.pixel(x, y)) != 255)
                continue;
            for (int dy = -before; dy <= after; ++dy) {
                for (int dx = -before; dx <= after; ++dx) {
                    const int px = x + dx;
                    const int py = y + dy;
                    // Squares at the border reach outside the image: at x = 0, dx = -1 gives px =
                    // -1. Those pixels are dropped.
                    if (px >= 0 && py >= 0 && px < size.width() && py < size.height())
                        mask.setPixel(px, py, 0xFF000000u);
                }
            }
        }
    }
    return mask;
}

// The photo with its damaged pixels black: no method may see them.
QImage damaged(const QImage &photo, const QImage &mask)
{
    // Works on a copy, since the undamaged photo is still needed to score the repairs.
    QImage image = photo.copy();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(mask.pixel(x, y)) == 255)
                image.setPixel(x, y, qRgb(0, 0, 0));
        }
    }
    return image;
}

// Every channel at most 254, so that a white pixel can only be one the
// reconstruction left undefined.
QImage withoutWhite(const QImage &image)
{
    QImage result = image.copy();
    for (int y = 0; y < result.height(); ++y) {
        for (int x = 0; x < result.width(); ++x) {
            // Caps each channel separately, so 255, 255, 255 becomes 254, 254, 254 and 255, 10, 0
            // becomes 254, 10, 0. The result is used only for counting undefined pixels, not for
            // PSNR.
            const QRgb p = result.pixel(x, y);
            result.setPixel(x, y, qRgb(std::min(qRed(p), 254), std::min(qGreen(p), 254),
                                       std::min(qBlue(p), 254)));
        }
    }
    return result;
}

// One photo with one distortion at one density. Methods repair input under mask; original is there
// for scoring. QImage shares its pixels between copies, so the cases of one photo do not each hold
// their own original.
struct Case
{
    QString photo;
    QString kind;
    QImage original;
    QImage mask;
    QImage input;
    int distortion = 0;
    // Points into densities; not owned.
    const Density *density = nullptr;
    qint64 damagedPixels = 0;
};

// What one method made of one case. The three method families count holes differently: runMorvex
// by a second repair, runSmooth by a fixed 0, and toResult by NaN values.
struct Result
{
    QImage image;
    // Stays -1 when the repair was not timed, as in the search for the best radius.
    double milliseconds = -1;
    qint64 holes = 0;
    bool stable = true; // every timed run gave the same image
};

// One row of the tables. methods() fills in everything but radius; main sets that from radii and
// then passes it back to run for the timed pass.
struct Method
{
    QString name;
    int radius = 0;
    // Repairs a case once; times it when timed.
    std::function<Result(const Case &, int radius, bool timed)> run;
    // A list with a single entry skips the search, and that entry is used as it is.
    std::vector<int> radii; // candidates; the best mean PSNR wins
    // Marks the OpenCV methods, whose best PSNR and shortest times the summary compares every
    // method with.
    bool reference = false;
};

// Repairs once for the image that is scored, then, when timed, repeats the work and checks each
// repeat against that image. The count of undefined pixels comes last, outside the clock.
Result runMorvex(const Case &c, int radius, bool timed, FTransformation::Gaps gaps, int shape)
{
    FTransformation transformation;
    transformation.setShape(ShapeRegistry::create(shape));
    Result result;
    result.image = QImage(c.input.size(), QImage::Format_ARGB32);
    // Creating the nodes is part of the repair, so its cost counts in the measured time. The
    // target is allocated by the caller and does not count.
    auto repair = [&](QImage *target) {
        transformation.createNodes(radius, c.input.width(), c.input.height());
        transformation.reconstructImage(c.input, c.mask, target, false, true, gaps);
    };
    repair(&result.image);
    if (timed) {
        result.milliseconds = medianTime([&] { return QImage(c.input.size(), QImage::Format_ARGB32); }, repair,
                                         [&](const QImage &again) { return again == result.image; }, &result.stable);
    }
    // Which pixels stay undefined depends on the mask alone, so count them
    // on a photo without white.
    QImage probe(c.input.size(), QImage::Format_ARGB32);
    transformation.createNodes(radius, c.input.width(), c.input.height());
    transformation.reconstructImage(withoutWhite(c.input), c.mask, &probe, false, true, gaps);
    result.holes = ImageQuality::undefinedPixels(probe, c.mask);
    return result;
}

// The smooth repair a photo gets by default: the known pixels as they are,
// the damaged ones filled by BiharmonicFill.
Result runSmooth(const Case &c, bool timed, BiharmonicFill::Texture texture)
{
    Result result;
    // The fill works in place, so the target first has to become the input. That step runs inside
    // the clock, and for the same reason the target handed to medianTime can be a null image.
    auto repair = [&](QImage *target) {
        *target = c.input.convertToFormat(QImage::Format_ARGB32);
        BiharmonicFill::fill(target, c.mask, {}, texture);
    };
    repair(&result.image);
    if (timed) {
        result.milliseconds = medianTime([] { return QImage(); }, repair,
                                         [&](const QImage &again) { return again == result.image; }, &result.stable);
    }
    // It leaves no pixel undefined while one is known.
    result.holes = 0;
    return result;
}

#ifdef MORVEX_HAVE_OPENCV
// OpenCV's colour order is blue, green, red, the reverse of qRgb's arguments; toResult turns it
// back. The cast to QRgb needs an image with 32 bits per pixel, which main ensures by converting
// every photo to ARGB32. Alpha is dropped.
cv::Mat toMat(const QImage &image)
{
    cv::Mat mat(image.height(), image.width(), CV_8UC3);
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            mat.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(qBlue(line[x])), uchar(qGreen(line[x])),
                                                uchar(qRed(line[x])));
    }
    return mat;
}

// ft::inpaint wants 1 where a pixel is known, cv::inpaint nonzero where it
// is damaged.
cv::Mat maskMat(const QImage &mask, bool knownIsOne)
{
    // The two libraries read masks the opposite way. A damaged pixel becomes 0 for ft::inpaint and
    // 255 for cv::inpaint; a known one becomes 1 and 0.
    cv::Mat mat(mask.height(), mask.width(), CV_8U);
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x) {
            const bool isDamaged = qAlpha(mask.pixel(x, y)) == 255;
            mat.at<uchar>(y, x) = knownIsOne ? (isDamaged ? 0 : 1) : (isDamaged ? 255 : 0);
        }
    }
    return mat;
}

// Pixels the reference left undefined: NaN in any channel of a float result.
Result toResult(const cv::Mat &output)
{
    Result result;
    cv::Mat bytes;
    // Holes must be counted before the conversion to bytes, because a byte cannot hold NaN. A
    // pixel counts once, however many of its channels are NaN.
    if (output.depth() == CV_32F) {
        for (int y = 0; y < output.rows; ++y) {
            for (int x = 0; x < output.cols; ++x) {
                const cv::Vec3f v = output.at<cv::Vec3f>(y, x);
                if (std::isnan(v[0]) || std::isnan(v[1]) || std::isnan(v[2]))
                    ++result.holes;
            }
        }
        // Rounds to the nearest integer and clamps to 0..255, so values the method overshot, such
        // as 260.3, become 255 instead of wrapping round.
        output.convertTo(bytes, CV_8UC3);
    } else {
        bytes = output;
    }
    result.image = QImage(output.cols, output.rows, QImage::Format_ARGB32);
    for (int y = 0; y < bytes.rows; ++y) {
        for (int x = 0; x < bytes.cols; ++x) {
            const cv::Vec3b v = bytes.at<cv::Vec3b>(y, x);
            result.image.setPixel(x, y, qRgb(v[2], v[1], v[0]));
        }
    }
    return result;
}

// Times the repair call alone: the callers build the input matrices beforehand, and toResult runs
// outside the clock. Repeats are not compared here, so stable keeps its initial true for the
// OpenCV methods and says nothing about them.
Result runOpenCv(const Case &c, bool timed, const std::function<void(cv::Mat &)> &repair)
{
    cv::Mat output;
    repair(output);
    Result result = toResult(output);
    if (timed) {
        result.milliseconds = medianTime([] { return cv::Mat(); }, [&](cv::Mat *again) { repair(*again); },
                                         [](const cv::Mat &) { return true; }, nullptr);
    }
    Q_UNUSED(c);
    return result;
}

// The returned method outlives this call, so its function captures algorithm by value. The inner
// lambda may capture by reference, because runOpenCv has finished with it before image and known
// go out of scope.
Method ftInpaint(const char *name, int algorithm)
{
    Method method;
    method.name = name;
    method.reference = true;
    method.radii = { 2 };
    method.run = [algorithm](const Case &c, int radius, bool timed) {
        const cv::Mat image = toMat(c.input);
        const cv::Mat known = maskMat(c.mask, true);
        return runOpenCv(c, timed, [&](cv::Mat &output) {
            cv::ft::inpaint(image, known, output, radius, cv::ft::LINEAR, algorithm);
        });
    };
    return method;
}

// Built like ftInpaint, but with the mask the other way round: here the nonzero pixels are the
// ones to repair.
Method cvInpaint(const char *name, int flags)
{
    Method method;
    method.name = name;
    method.reference = true;
    method.radii = { 3 };
    method.run = [flags](const Case &c, int radius, bool timed) {
        const cv::Mat image = toMat(c.input);
        const cv::Mat damagedPixels = maskMat(c.mask, false);
        return runOpenCv(c, timed, [&](cv::Mat &output) {
            cv::inpaint(image, damagedPixels, output, radius, flags);
        });
    };
    return method;
}
#endif

// The order of this list is the order of the table rows and columns, and main indexes its results
// by it.
std::vector<Method> methods()
{
    std::vector<Method> list;
    Method single;
    single.name = "Morvex single step";
    single.radii = { 2, 3, 4, 6, 8, 12, 16, 24 };
    single.run = [](const Case &c, int radius, bool timed) {
        return runMorvex(c, radius, timed, FTransformation::Gaps::Leave, ShapeRegistry::Linear);
    };
    list.push_back(single);
    Method fill;
    fill.name = "Morvex Fill gaps";
    fill.radii = { 1, 2, 3, 4 };
    fill.run = [](const Case &c, int radius, bool timed) {
        return runMorvex(c, radius, timed, FTransformation::Gaps::Fill, ShapeRegistry::Linear);
    };
    // This method has to stay second in the list: main takes results[1] as the Fill gaps repair
    // for --example.
    list.push_back(fill);
    // The copy keeps the candidate radii, so both shapes are searched over the same range; name
    // and function are replaced.
    Method fillCosine = fill;
    fillCosine.name = "Morvex Fill gaps, cosine";
    fillCosine.run = [](const Case &c, int radius, bool timed) {
        return runMorvex(c, radius, timed, FTransformation::Gaps::Fill, ShapeRegistry::Cosine);
    };
    list.push_back(fillCosine);
    Method smooth;
    smooth.name = "Morvex smooth";
    // The smooth repairs take no radius and ignore the argument. The single entry only makes main
    // skip the search and print "r 1 (fixed)".
    smooth.radii = { 1 };
    smooth.run = [](const Case &c, int, bool timed) { return runSmooth(c, timed, BiharmonicFill::Texture::Ignore); };
    list.push_back(smooth);
    Method texture = smooth;
    texture.name = "Morvex texture";
    texture.run = [](const Case &c, int, bool timed) { return runSmooth(c, timed, BiharmonicFill::Texture::Follow); };
    list.push_back(texture);
#ifdef MORVEX_HAVE_OPENCV
    list.push_back(ftInpaint("ft::inpaint one step", cv::ft::ONE_STEP));
    list.push_back(ftInpaint("ft::inpaint multi-step", cv::ft::MULTI_STEP));
    list.push_back(ftInpaint("ft::inpaint iterative", cv::ft::ITERATIVE));
    list.push_back(cvInpaint("cv::inpaint Telea", cv::INPAINT_TELEA));
    list.push_back(cvInpaint("cv::inpaint Navier-Stokes", cv::INPAINT_NS));
#endif
    return list;
}

// Damaged, repaired and the difference (four times brighter) side by side,
// from a crop of the case's photo.
void writeExample(const Case &c, const QImage &repaired, const QString &file)
{
    // A window of 256 x 192 around the centre: a 600 x 400 photo gives its top left corner at 300
    // - 128 = 172 and 200 - 96 = 104. A photo smaller than the window is cut to its own bounds,
    // which is why the code below uses crop's size and not 256 x 192.
    const QRect crop = QRect(QPoint(0, 0), QSize(256, 192))
                           .translated(c.original.width() / 2 - 128, c.original.height() / 2 - 96)
                           .intersected(c.original.rect());
    QImage difference(c.original.size(), QImage::Format_ARGB32);
    for (int y = 0; y < difference.height(); ++y) {
        for (int x = 0; x < difference.width(); ++x) {
            const QRgb a = c.original.pixel(x, y);
            const QRgb b = repaired.pixel(x, y);
            // A channel that is off by 10 shows as 40; from a difference of 64 on, 4 * 64 = 256 is
            // capped at 255.
            difference.setPixel(x, y, qRgb(std::min(255, 4 * std::abs(qRed(a) - qRed(b))),
                                           std::min(255, 4 * std::abs(qGreen(a) - qGreen(b))),
                                           std::min(255, 4 * std::abs(qBlue(a) - qBlue(b)))));
        }
    }
    const int gap = 4;
    // Three panels with two white gaps: for a full crop 3 * 256 + 2 * 4 = 776 pixels wide, with
    // the panels starting at 0, 260 and 520.
    QImage picture(3 * crop.width() + 2 * gap, crop.height(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawImage(0, 0, c.input.copy(crop));
    painter.drawImage(crop.width() + gap, 0, repaired.copy(crop));
    painter.drawImage(2 * (crop.width() + gap), 0, difference.copy(crop));
    painter.end();
    if (picture.save(file))
        std::printf("Example written to %s: %s, %s, %s, crop %dx%d at (%d, %d).\n",
                    qPrintable(file), qPrintable(c.photo), distortionName(c.distortion),
                    c.density->name, crop.width(), crop.height(), crop.x(), crop.y());
    else
        std::printf("Could not write %s.\n", qPrintable(file));
}

} // namespace

// Builds the cases, finds each method's radius with untimed repairs, runs every method again at
// that radius with the clock on, and prints the table per case and then the summary. Returns 2 for
// wrong arguments, 1 when no photo could be loaded and 0 otherwise, even if the example could not
// be written.
int main(int argc, char **argv)
{
    QString directory = QStringLiteral("/usr/lib/python3/dist-packages/skimage/data");
    QString example;
    for (int i = 1; i < argc; ++i) {
        // An option given last, without its value, fails the i + 1 test and ends in the usage
        // message.
        if (std::strcmp(argv[i], "--photos") == 0 && i + 1 < argc) {
            directory = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], "--example") == 0 && i + 1 < argc) {
            example = QString::fromLocal8Bit(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--photos DIR] [--example FILE.png]\n", argv[0]);
            return 2;
        }
    }

    // Every method on one thread: OpenCV's inpainting is single-threaded.
    ReconstructionKernel::setMaximumThreads(1);
    SideBySide::setMaximumThreads(1);
#ifdef MORVEX_HAVE_OPENCV
    cv::setNumThreads(1);
#endif

    std::vector<Case> cases;
    // Each case takes the next seed, so masks differ between cases but repeat from run to run. A
    // skipped photo uses up no seeds: coffee.png normally gets 9 to 16, but 1 to 8 if
    // astronaut.png is missing. Figures from two runs therefore compare only when the same photos
    // were found.
    uint seed = 1;
    for (const Photo &photo : photos) {
        const QString path = directory + QLatin1Char('/') + QLatin1String(photo.file);
        // Converting a null image gives a null image, so a file that did not load is still caught
        // by the test below.
        const QImage original = QImage(path).convertToFormat(QImage::Format_ARGB32);
        if (original.isNull()) {
            std::printf("Missing %s (install python3-skimage or pass --photos): skipped.\n",
                        qPrintable(path));
            continue;
        }
        for (int distortion : distortions) {
            for (const Density &density : densities) {
                Case c;
                c.photo = QLatin1String(photo.file);
                c.kind = QLatin1String(photo.kind);
                c.original = original;
                c.mask = damageMask(original.size(), distortion, density, seed++);
                c.input = damaged(original, c.mask);
                c.distortion = distortion;
                // density must be a reference into the array here; the address of a loop copy
                // would dangle once the loop moves on.
                c.density = &density;
                c.damagedPixels = ImageQuality::damagedPixels(c.mask, c.mask.size());
                cases.push_back(c);
            }
        }
    }
    if (cases.empty()) {
        std::printf("No photos found in %s.\n", qPrintable(directory));
        return 1;
    }

#ifdef MORVEX_HAVE_OPENCV
    std::printf("OpenCV %s with %d thread(s), Morvex with %d.\n", CV_VERSION, cv::getNumThreads(),
                SideBySide::maximumThreads());
#else
    std::printf("OpenCV is missing (install libopencv-contrib-dev and libopencv-photo-dev, "
                "then reconfigure): Morvex alone.\n");
#endif
    std::printf("%zu cases: %zu photos x 4 distortions x 2 densities. PSNR in dB over the "
                "damaged pixels; times are medians of %d runs.\n\n",
                cases.size(), cases.size() / 8, repeats);

    std::vector<Method> list = methods();
    // The best radius of each method, by mean PSNR over all cases.
    std::printf("| %-26s | %-44s |\n", "method", "mean PSNR by radius (dB)");
    std::printf("|%s|%s|\n", std::string(28, '-').c_str(), std::string(46, '-').c_str());
    // Tries every candidate radius on every case, so with all five photos the single step alone
    // takes 8 * 40 = 320 scored repairs. The loop variable is a non-const reference because the
    // chosen radius is stored in the method.
    for (Method &method : list) {
        QStringList scores;
        double best = -1e300;
        if (method.radii.size() == 1) {
            method.radius = method.radii.front();
            std::printf("| %-26s | %-44s |\n", qPrintable(method.name),
                        qPrintable(QStringLiteral("r %1 (fixed)").arg(method.radius)));
            continue;
        }
        for (int radius : method.radii) {
            std::vector<double> psnr;
            for (const Case &c : cases)
                psnr.push_back(ImageQuality::psnr(method.run(c, radius, false).image, c.original,
                                                  c.mask));
            const double mean = meanOf(psnr);
            scores << QStringLiteral("r %1: %2").arg(radius).arg(mean, 0, 'f', 2);
            // Only a strictly better mean replaces the best, so on a tie the radius listed first,
            // the smaller one, stays. A NaN mean compares false and cannot win.
            if (mean > best) {
                best = mean;
                method.radius = radius;
            }
        }
        std::printf("| %-26s | %-44s |\n", qPrintable(method.name), qPrintable(scores.join(", ")));
        // Shows each row as soon as it is known, even when stdout is buffered because it goes to a
        // file or pipe.
        std::fflush(stdout);
    }
    std::printf("\n");

    // Every method at its radius, timed.
    std::vector<std::vector<Result>> results(list.size());
    for (size_t m = 0; m < list.size(); ++m) {
        for (const Case &c : cases)
            results[m].push_back(list[m].run(c, list[m].radius, true));
        // Progress goes to stderr, which keeps it out of tables redirected from stdout.
        std::fprintf(stderr, "%s done\n", qPrintable(list[m].name));
    }

    std::printf("| %-21s | %-9s | %-11s | %5s |", "photo", "damage", "density", "dmg %");
    for (const Method &method : list)
        std::printf(" %s (r %d) |", qPrintable(method.name), method.radius);
    std::printf("\n|%s|%s|%s|%s|", std::string(23, '-').c_str(), std::string(11, '-').c_str(),
                std::string(13, '-').c_str(), std::string(7, '-').c_str());
    // The heading adds 8 characters to the name while the radius has one digit. "cv::inpaint
    // Telea" has 17 letters, so it gets 25 dashes, and the cells below are 17 + 6 wide plus two
    // spaces. A radius of two digits makes the heading one character wider.
    for (const Method &method : list)
        std::printf("%s|", std::string(size_t(method.name.size()) + 8, '-').c_str());
    std::printf("\n");
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        std::printf("| %-21s | %-9s | %-11s | %5.1f |",
                    qPrintable(QStringLiteral("%1 (%2x%3)").arg(c.photo).arg(c.original.width())
                                   .arg(c.original.height())),
                    distortionName(c.distortion), c.density->name,
                    100.0 * double(c.damagedPixels) / (double(c.original.width()) * c.original.height()));
        for (size_t m = 0; m < list.size(); ++m) {
            const Result &r = results[m][i];
            const QString cell = QStringLiteral("%1 dB, %2 ms")
                                     .arg(ImageQuality::psnr(r.image, c.original, c.mask), 0, 'f', 2)
                                     .arg(r.milliseconds, 0, 'f', 2);
            std::printf(" %*s |", int(list[m].name.size()) + 6, qPrintable(cell));
        }
        std::printf("\n");
    }

    // Summary: mean PSNR and SSIM, median time, holes, and the ratios to the
    // references.
    struct Summary
    {
        double psnr;
        double ssim;
        double milliseconds;
        double totalMilliseconds;
        qint64 holes;
        bool stable;
    };
    std::vector<Summary> summaries;
    for (size_t m = 0; m < list.size(); ++m) {
        std::vector<double> psnr, ssim, times;
        Summary s = { 0, 0, 0, 0, 0, true };
        for (size_t i = 0; i < cases.size(); ++i) {
            const Result &r = results[m][i];
            psnr.push_back(ImageQuality::psnr(r.image, cases[i].original, cases[i].mask));
            ssim.push_back(ImageQuality::ssim(r.image, cases[i].original, cases[i].mask));
            times.push_back(r.milliseconds);
            s.totalMilliseconds += r.milliseconds;
            s.holes += r.holes;
            s.stable = s.stable && r.stable;
        }
        s.psnr = meanOf(psnr);
        s.ssim = meanOf(ssim);
        s.milliseconds = medianOf(times);
        summaries.push_back(s);
    }
    // The starting values lose against any real figure. The three bests are taken separately and
    // may come from different reference methods.
    double bestReferencePsnr = -1e300;
    double fastestReference = 1e300;
    double fastestReferenceTotal = 1e300;
    for (size_t m = 0; m < list.size(); ++m) {
        if (!list[m].reference)
            continue;
        bestReferencePsnr = std::max(bestReferencePsnr, summaries[m].psnr);
        fastestReference = std::min(fastestReference, summaries[m].milliseconds);
        fastestReferenceTotal = std::min(fastestReferenceTotal, summaries[m].totalMilliseconds);
    }
    // Without OpenCV no method is a reference, so the starting value is still there and the two
    // comparison columns keep their "n/a".
    const bool haveReferences = fastestReference < 1e300;

    std::printf("\n| %-26s | %6s | %10s | %8s | %9s | %10s | %9s | %13s | %13s |\n", "method",
                "radius", "mean PSNR", "mean SSIM", "median ms", "total ms", "holes",
                "PSNR - best", "time/fastest");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n", std::string(28, '-').c_str(),
                std::string(8, '-').c_str(), std::string(12, '-').c_str(),
                std::string(10, '-').c_str(), std::string(11, '-').c_str(),
                std::string(12, '-').c_str(), std::string(11, '-').c_str(),
                std::string(15, '-').c_str(), std::string(15, '-').c_str());
    for (size_t m = 0; m < list.size(); ++m) {
        const Summary &s = summaries[m];
        char versusBest[32] = "n/a";
        char versusFastest[32] = "n/a";
        if (haveReferences) {
            // The sign is printed for gains too: 31.20 dB against 30.75 dB gives "+0.45 dB". In
            // the ratio below, smaller is faster: 50 ms against 200 ms gives 0.250.
            std::snprintf(versusBest, sizeof versusBest, "%+.2f dB", s.psnr - bestReferencePsnr);
            std::snprintf(versusFastest, sizeof versusFastest, "%.3f",
                          s.totalMilliseconds / fastestReferenceTotal);
        }
        std::printf("| %-26s | %6d | %10.2f | %9.4f | %9.2f | %10.1f | %9lld | %13s | %13s |%s\n",
                    qPrintable(list[m].name), list[m].radius, s.psnr, s.ssim, s.milliseconds,
                    s.totalMilliseconds, static_cast<long long>(s.holes), versusBest,
                    versusFastest, s.stable ? "" : " (timed runs differ!)");
    }
    std::printf("\nPSNR - best: against the best reference's mean PSNR. time/fastest: total time "
                "over all cases against the fastest reference's.\n");

    if (!example.isEmpty()) {
        // A heavy grid on the still life, repaired with Fill gaps.
        for (size_t i = 0; i < cases.size(); ++i) {
            // At most one case fits, since only one density is thicker than a pixel. If coffee.png
            // was skipped, none does and no picture is written.
            if (cases[i].photo == QLatin1String("coffee.png")
                && cases[i].distortion == int(Distortion::Grid) && cases[i].density->thickness > 1) {
                writeExample(cases[i], results[1][i].image, example);
                break;
            }
        }
    }
    return 0;
}
