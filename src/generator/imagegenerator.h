#ifndef IMAGEGENERATOR_H
#define IMAGEGENERATOR_H

#include <QImage>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

#include "generator/colorrange.h"
#include "generator/imagegeneratorstate.h"
#include "generator/imagechoices.h"
#include "generator/inputpoint.h"
#include "generator/randomsequence.h"
#include "generator/repairsettings.h"

class FTransformation;
class WorkProgress;

// The model of the application: owns the input points, the four working
// images (input, mask, output, final) and the transform, which reconstructs
// straight from the images, without pixel lists. An operation that needs new
// image content drops the old QImage and allocates a new one, so an image
// pointer from a getter is valid only until the next replacing call.
//
// Every operation may be called in any order. Before the first canvas (or
// after a first canvas was refused) there is none: the getters return null,
// and every operation that needs a canvas does nothing and, where it has a
// result, returns false. A step that cannot get the memory it needs is
// refused as a whole: the points and images stay as they were, and the
// variants with a QString *error say why in a sentence for the user.
//
// Its state besides the images and the transform is an ImageGeneratorState,
// a plain value it holds as a private base, so that the copy constructor
// and adopt take it whole.
class ImageGenerator : private ImageGeneratorState
{
public:
    ImageGenerator();
    ~ImageGenerator();
    // A copy to run a step on in another thread while this generator's
    // images are shown: it shares the images and the points until one side
    // changes them (QImage and QList copy on write), so copying is cheap and
    // the two never touch the same pixels.
    ImageGenerator(const ImageGenerator &other);
    ImageGenerator &operator=(const ImageGenerator &) = delete;

    // Seeding. Without a seed (the default) the generator seeds Qt's random
    // sequence from the clock at each createInputImage and addInputPoints and
    // the other calls draw on from wherever the calling thread's sequence
    // stands, exactly as the window has always done.
    //
    // With a seed, every random choice follows from it and from the order of
    // the calls alone, on whatever thread each call runs and whoever draws in
    // between: createInputImage seeds with it (the run seed); the n-th
    // addInputPoints after it seeds with RandomSequence::derive(run seed,
    // BatchStream, n), so batches added with one seed differ from each other
    // and from the first; createMask with a pattern continues the sequence of
    // the last of these seedings where the previous draw of the run left it
    // (the generator keeps the seed and the number of draws taken, and
    // resumes there); randomInRange draws from a stream of its own,
    // derive(seed, ColorStream, 0), which continues from one call to the next
    // while the seed stays the same, so a random colour never shifts the
    // pattern and the same seed gives the same sequence of random colours.
    //
    // setSeed keeps the seed for every later run until it is changed or
    // cleared; it takes effect at the next createInputImage.
    enum SeedStream : uint { BatchStream = RunSeeds::BatchStream, ColorStream = RunSeeds::ColorStream };
    void setSeed(uint seed);
    void clearSeed();
    bool hasSeed() const;
    // The seed the current canvas was generated with: the set seed, or the
    // clock's millisecond value when none was set; 0 before the first canvas.
    uint runSeed() const;

    // Takes over everything `other` holds, as the result of a step run on a
    // copy. The images are assigned into this generator's own image objects
    // and the points into its own list, so every pointer the getters handed
    // out stays valid and shows the new content.
    void adopt(ImageGenerator &&other);

    // Long calls (reconstructing, measuring, saving) report to progress,
    // and stop early once it is cancelled, leaving their results
    // incomplete. Null, the default, reports nothing.
    void setProgress(WorkProgress *progress);

    // Divides the progress among the parts of a step in proportion to their
    // estimated costs (buildCost, qualityCost), and begins a part of them:
    // see WorkProgress::planParts. Without a progress, nothing.
    void planProgress(const std::vector<double> &costs);
    void beginProgressPart(int part);

    // Rough estimates, in one unit (about a nanosecond of this machine), of
    // how long buildResultImage takes for the last computePixels and how
    // long finalQuality takes with the mask as it is: for planProgress.
    double buildCost() const;
    double qualityCost() const;

    // Stores the basic functions' radius for the next computePixels. A radius
    // below 1 is accepted: the transform then lays out no nodes and every
    // pixel that computePixels hands back is undefined, so it is written white.
    void setRadius(int value);

    // Chooses the basic-function shape by its index in ShapeRegistry
    // (ShapeRegistry::Linear, the hat, as from the start; Cosine, the raised
    // cosine), for the output, the preview and the final image alike. Like
    // the radius it takes effect at the next computePixels. An index out of
    // range keeps the shape chosen before.
    void setShape(int shape);
    int getShape() const { return shapeIndex; }

    // With fillGaps, the next computePixels and buildResultImage leave no
    // pixel undefined: a node that no known pixel reaches takes its
    // components from coarser grids (FTransformation::Gaps::Fill), and
    // convergence then makes no difference. Off from the start, which keeps
    // every image as without this option, bit for bit. Takes effect at the
    // next computePixels.
    void setFillGaps(bool fillGaps);
    bool getFillGaps() const { return fillGapsEnabled; }

    // How the next "Generate final" (buildResultImage of the final image
    // keeping the known pixels) repairs the damaged pixels, a RepairMethod:
    // FTransform (the start) reconstructs them with the transform above, at
    // the radius, shape, gap filling and convergence chosen; Smooth fills
    // them with the smoothest surface through the known pixels around them
    // (BiharmonicFill), which repairs photos best and ignores those four.
    // The output image is always the transform's. Takes effect at the next
    // computePixels; a value out of range keeps the method chosen before.
    void setRepairMethod(int method);
    int getRepairMethod() const { return repairMethod; }

    // Sets the radius, shape, gap filling and repair method of settings;
    // its convergence is computePixels' to take.
    void applyRepairSettings(const RepairSettings &settings);

    // How well the final image repairs the output image, measured over the
    // pixels the current mask marks damaged (alpha 255): the one record of
    // it, which the window's readout, the command line's report and the
    // benchmarks take their figures from after "Generate final".
    struct Quality
    {
        // PSNR in dB of the final image against the output image over the
        // damaged pixels; +infinity where they agree exactly, NaN with no
        // damaged pixel or no final image (ImageQuality::psnr).
        double psnr = 0.0;
        // Mean SSIM over the damaged pixels (1: identical), NaN likewise,
        // and where it was not asked for (ImageQuality::ssim).
        double ssim = 0.0;
        // Pixels the mask marks damaged.
        qint64 damagedPixels = 0;
        // The pixels the last reconstruction of the output image and of the
        // final image left without a value (written white), as
        // undefinedPixels counts them; a white pixel of a photo is not one.
        qint64 undefinedOutputPixels = 0;
        qint64 undefinedFinalPixels = 0;
        // Those of the final image among the damaged pixels: the repair's
        // own, where undefinedFinalPixels also counts the output's that the
        // final image keeps outside the damage.
        qint64 undefinedDamagedPixels = 0;
    };

    // Whether finalQuality measures SSIM, which takes most of its time
    // (ImageQuality::SsimCost a damaged pixel).
    enum class Ssim { Measure, Skip };

    // The figures above for the images as they are now. Reads every
    // damaged pixel of both images, and with SSIM 7 x 7 pixels around each;
    // changes nothing.
    Quality finalQuality(Ssim ssim = Ssim::Measure) const;

    // Returns a value from `from` to `to`, both included, drawn from the
    // shared qrand sequence without seeding it. A reversed pair is swapped, so
    // randomInRange(9, 2) draws from 2 to 9 and never divides by zero.
    int randomInRange(int from, int to);

    // The getters hand out the generator's own objects; image pointers stay
    // valid until the next call that replaces that image, the point list for
    // the generator's whole life (the image view keeps it and moves points in
    // place).
    QImage *getInputImage();
    QImage *getOutputImage();
    QImage *getFinalImage();
    QList<InputPoint> *getInputPoints();
    // The mask, read-only: an alpha of 255 marks a missing pixel. After a
    // distortion these are the pixels its pattern took. A null image before
    // the first createMask; a copy is implicitly shared and costs nothing.
    const QImage &getMaskImage() const;

    // Seeds qrand with the set seed, else with the milliseconds of the
    // current time, empties the point list, replaces the input, output and
    // final images by new width x height ARGB32 images (the input one
    // transparent), places and paints `count` points, and replaces the mask
    // by theirs: every pixel missing but the points', as createMask with
    // Distortion::None makes it. ColorModel::Rgb takes the three pairs as
    // red, green and blue ranges, ColorModel::Hsv as hue, saturation and
    // value; every range is inclusive, a hue range whose start is above its
    // end (from 0 to 359) runs on across 0, and any other reversed pair is
    // swapped. A non-null `area` (a one-bit image) admits only the pixels
    // whose index is 1 inside both the area and the canvas, each with the
    // same chance; with no such pixel, or with an empty canvas, no point is
    // placed. Never blocks for long, however small the area.
    //
    // A canvas that canvasFits refuses, more points than maximumPoints(), or
    // images, points or a mask that memory cannot hold, are refused as a
    // whole: nothing changes (points, images and mask stay as they were, and
    // so does the random sequence unless memory ran out while placing the
    // points) and the result is false. Otherwise true.
    bool createInputImage(int width, int height, int count, int colorModel, int from1, int to1,
                          int from2, int to2, int from3, int to3, const QImage *area);
    // The same, saying why in *error (if given) when the result is false.
    bool createInputImage(int width, int height, int count, int colorModel, int from1, int to1,
                          int from2, int to2, int from3, int to3, const QImage *area,
                          QString *error);

    // Whether a width x height canvas can be worked on: each image stays
    // within what 32-bit image byte counts address, and canvasBytes fits in
    // the memory budget (MemoryBudget: the memory available now, or less
    // under an address-space limit). Beyond that the system would end the
    // process half-way through a step. Sizes of 0 fit; negative sizes do
    // not. The answer follows the memory free at the time of the call.
    static bool canvasFits(int width, int height);

    // Why canvasFits refuses a width x height canvas, as a sentence for the
    // user: the memory the canvas needs against what is available, and
    // the size of one image against what an image can hold where that is
    // what refuses it. Empty when canvasFits accepts the canvas.
    static QString canvasRefusal(int width, int height);

    // The memory a width x height canvas needs at the most demanding moment
    // from "Generate points" through "Generate final", when a step runs on
    // a copy of the generator (see the copy constructor) while the original
    // keeps its images: the four images, the older input image and mask that
    // the last computation keeps while "Apply" or a drag replaces them, the
    // two new images a step on the copy builds beside all these (a drag's
    // input image and mask; "Apply"'s mask; the output or final image), and
    // the transform's working memory with gap filling. -1 for negative sizes.
    static qint64 canvasBytes(int width, int height);

    // The most points the list may hold: QList keeps its pointers in one
    // block addressed by int (about 268 million), and each point, held
    // twice while a batch is added on a copy, with its share of the view's
    // index, must fit in the memory budget.
    static qint64 maximumPoints();

    // Seeds from the clock, or with the batch's seed derived from the run seed
    // when a seed is set (see setSeed), and appends `count` points placed and
    // coloured the same way on the existing canvas, at its own size, then
    // repaints every point of the list on it without clearing it first, and
    // replaces the mask by the mask of all points, as createMask with
    // Distortion::None makes it.
    //
    // With no canvas, does nothing. A batch that would take the list beyond
    // maximumPoints(), or whose points or mask memory cannot hold, adds no
    // point (points, images and mask stay as they were).
    void addInputPoints(int count, int colorModel, int from1, int to1, int from2, int to2,
                        int from3, int to3, const QImage *area);
    // The same, returning false and saying why in *error (if given) when no
    // point was added.
    bool addInputPoints(int count, int colorModel, int from1, int to1, int from2, int to2,
                        int from3, int to3, const QImage *area, QString *error);

    // Makes a photo the output image, to be damaged and repaired like an
    // output the transform made: the canvas takes the photo's size, the
    // point list is emptied, the input image becomes a transparent canvas of
    // that size, the mask the mask of no points (every pixel missing), and
    // the final image a new image of that size whose pixels are undefined
    // until a buildResultImage for it. The output image holds the photo's red,
    // green and blue, opaque. It starts a run like createInputImage does (the
    // set seed, else the clock), with no draw taken, for the pattern that
    // follows. A null photo, or one whose size canvasFits refuses or whose
    // images cannot be allocated, changes nothing and gives false.
    bool loadOutputImage(const QImage &photo);

    // The photo that new points take their colours from, or a null image to
    // draw them from the ranges again (the start). While one is set,
    // createInputImage and addInputPoints still draw each point's position
    // and its three channels in the same order as without it, so the same
    // seed gives the same positions, but a point that falls inside the photo
    // takes the photo's red, green and blue there instead of the drawn ones;
    // a point outside it keeps the drawn colour. The photo is kept as an
    // opaque ARGB32 copy.
    void setSamplePhoto(const QImage &photo);
    const QImage &samplePhoto() const;

    // How well the output image reconstructs the sample photo: the peak
    // signal-to-noise ratio in dB, 10 log10(255^2 / MSE), with the mean
    // squared error taken over the red, green and blue of every pixel
    // (ImageQuality::psnr without a mask). +infinity when the two are equal;
    // NaN without a sample photo or output image, or when their sizes
    // differ.
    double samplePhotoPsnr() const;

    // Replaces the mask by one made from an image of the canvas size: a pixel
    // is missing where the image is light and not transparent (grey level of
    // 128 or more, alpha of 128 or more), as in the usual white-on-black
    // damage masks; every other pixel is known. An image of another size,
    // no canvas, or no memory for the new mask changes nothing and gives
    // false.
    bool loadMask(const QImage &damage);

    // Whether loadMask would leave at least one pixel of `damage` known: a
    // repair from a mask without one has nothing to start from. False for a
    // null image.
    static bool leavesKnownPixel(const QImage &damage);
    // Whether the current mask leaves at least one pixel known (alpha below
    // 255); true without a mask, where every pixel counts as known.
    bool maskLeavesKnownPixel() const;

    // Replaces the mask by one of the canvas size. Distortion::None (0) marks
    // every pixel missing except the input points (the counts are ignored);
    // the patterns Grid (1), Lines (2), Waves (3) and Scratches (4) mark
    // every pixel known, then draw countX figures of the pattern's X family
    // and countY of its Y family, continuing the qrand sequence, each figure
    // missing under its stroke. An empty canvas or any other distortion value
    // leaves every pixel known. The new mask is made before the old one goes:
    // with no canvas, or no memory for it, the old mask stays.
    void createMask(int distortion, int countX, int countY);
    // The same, returning false and saying why in *error (if given) when the
    // mask stays as it was.
    bool createMask(int distortion, int countX, int countY, QString *error);
    // Both with the pattern named.
    void createMask(Distortion distortion, int countX, int countY)
    {
        createMask(int(distortion), countX, countY);
    }
    bool createMask(Distortion distortion, int countX, int countY, QString *error)
    {
        return createMask(int(distortion), countX, countY, error);
    }

    // Lays out the transform's nodes for the current radius and canvas size
    // and takes the source image (an ImageRole: Input 0, Output 1, Final 2;
    // any other value keeps the last source) with the mask, as they are now,
    // as the input of the next buildResultImage. Without a mask every pixel
    // of the source counts as known. With no canvas, does nothing. The repair
    // of a photo (from Output or Final after loadOutputImage, until a new
    // canvas or output) from a mask that leaves no pixel known is refused:
    // nothing changes, and the variant with an error says that nothing is
    // left to repair from. A synthetic canvas is computed as always.
    void computePixels(int source, bool convergence);
    // The same, returning false and saying why in *error (if given) when
    // nothing changed.
    bool computePixels(int source, bool convergence, QString *error);
    // Both with the source named.
    void computePixels(ImageRole source, bool convergence) { computePixels(int(source), convergence); }
    bool computePixels(ImageRole source, bool convergence, QString *error)
    {
        return computePixels(int(source), convergence, error);
    }

    // Writes the reconstruction of the last computePixels' source into the
    // output image (ImageRole::Output) or the final image (ImageRole::Final)
    // as opaque qRgb values, a channel of -1 as 255: the image the engine's
    // pixel-list path gives, bit for bit. With keepKnownPixels every pixel
    // that the mask calls known takes its colour from that source instead.
    // Other targets, or no computePixels yet, do nothing. The result is
    // built beside the old image and replaces its content (at the same
    // address) only once complete, so a result that memory cannot hold
    // leaves the old one.
    void buildResultImage(int target, bool keepKnownPixels);
    // The same, returning false and saying why in *error (if given) when the
    // image stays as it was; cancelled through the progress, it stays as it
    // was too, and the result is false with no message.
    bool buildResultImage(int target, bool keepKnownPixels, QString *error);
    // Both with the target named.
    void buildResultImage(ImageRole target, bool keepKnownPixels)
    {
        buildResultImage(int(target), keepKnownPixels);
    }
    bool buildResultImage(ImageRole target, bool keepKnownPixels, QString *error)
    {
        return buildResultImage(int(target), keepKnownPixels, error);
    }

    // Repaints a new transparent input image of the same size from the point
    // list, after the view has moved points in it, and rebuilds the mask of
    // the points. The output and final images are left as they are. With no
    // canvas, or no memory for the new input image and mask, nothing changes.
    void rebuildInputImage();
    // The same, returning false and saying why in *error (if given) when
    // nothing changed.
    bool rebuildInputImage(QString *error);

    // Save the output or the final image under fileName, the format following
    // its suffix. The image goes to a temporary file that replaces fileName
    // only once it is complete, so a failed write never leaves a partial
    // file nor destroys an existing one. An empty name, a suffix naming no
    // format Qt writes, or a file that cannot be written, writes nothing.
    // Failures are silent and leave the images unchanged. With no canvas
    // there is no image, and nothing is written.
    void writeOutputImage(const QString &fileName);
    void writeFinalImage(const QString &fileName);
    // The same, returning false and saying why in *error (if given) when
    // nothing was written.
    bool writeOutputImage(const QString &fileName, QString *error);
    bool writeFinalImage(const QString &fileName, QString *error);

    // How many pixels of the output image (ImageRole::Output) or the final
    // image (ImageRole::Final) were left without a value: written white
    // because no known pixel reaches the nodes around them (gaps left, or a
    // radius below 1), or kept from a source pixel that was left so (an
    // undefined pixel of the output that the final image keeps). The smooth
    // repair leaves none of the pixels it repairs undefined, unless the mask
    // leaves no pixel known to repair from: then every one of them is. Marked
    // while the image is built, never read back from its colours, so that a
    // white pixel of a photo or of the points is not one. 0 for an image no
    // reconstruction wrote (a new canvas's, a photo), and for any other
    // target.
    qint64 undefinedPixels(int target) const;
    qint64 undefinedPixels(ImageRole target) const { return undefinedPixels(int(target)); }

private:
    bool makeCanvas(int width, int height, int count, const ColorRange &colors,
                    const QImage *area, QString *error);
    bool addPoints(int count, const ColorRange &colors, const QImage *area, QString *error);
    bool writeImage(const QImage *image, const QString &fileName, QString *error);
    void setHoles(int target, const QImage &holes);
    void forgetHoles();

    // The images the getters hand out, each replaced by a new object when
    // its content is replaced; null until the first createInputImage.
    std::unique_ptr<QImage> inputImage;
    std::unique_ptr<QImage> outputImage;
    std::unique_ptr<QImage> finalImage;
    // Holds its own state (TransformState), which a copy takes as a value.
    std::unique_ptr<FTransformation> transformation;
    WorkProgress *progress = nullptr;
};

#endif // IMAGEGENERATOR_H
