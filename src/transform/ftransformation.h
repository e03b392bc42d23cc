#ifndef FTRANSFORMATION_H
#define FTRANSFORMATION_H

#include <QImage>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>

#include "transform/pixeldata.h"
#include "transform/transformstate.h"

class BasicFunctionShape;

// Reconstructs a colour image from sparse input pixels with an F-transform
// over a regular grid of nodes, one every radius pixels in x and in y. The
// direct transform gives every node one component per channel (the weighted
// mean of the input pixels under its basic function); the inverse transform
// blends the four components around each pixel. All arithmetic is single
// precision in a fixed order, so results are reproducible bit for bit.
class FTransformation : public QObject
{
    Q_OBJECT

public:
    explicit FTransformation(QObject *parent = nullptr);
    ~FTransformation() override;

    // Lays out the nodes for a canvas of width x height: the multiples of
    // radius below the size, then one more multiple at or beyond it, so each
    // axis has ceil(size / radius) + 1 nodes and its second node is radius.
    //
    // Sizes the grid cannot be laid out for: a radius below 1 leaves both node
    // lists empty, and computeOutputPixels then does nothing at all (the
    // output list, the components and the input records stay as they were).
    // A width or height below 1 lays that axis out as for a one-pixel canvas
    // (nodes 0 and radius); the input list of such a canvas has no records
    // along that axis, so nothing is read from those nodes.
    void createNodes(int radius, int width, int height);

    const QList<int> &xNodes() const { return current.nodesX; }
    const QList<int> &yNodes() const { return current.nodesY; }
    // Components indexed [x node][y node]; -1.0 marks a node without data.
    const QList<QList<float>> &redComponents() const { return componentsRed; }
    const QList<QList<float>> &greenComponents() const { return componentsGreen; }
    const QList<QList<float>> &blueComponents() const { return componentsBlue; }

    // The basic-function shape that both the pixel lists and
    // reconstructImage use, which the transformation owns from now on in
    // place of the one it had (fLinear from the start). A null shape changes
    // nothing.
    void setShape(std::unique_ptr<BasicFunctionShape> shape);
    const BasicFunctionShape *basicFunctionShape() const { return current.shape.get(); }

    // The same by the shape's index in ShapeRegistry, which shapeIndex then
    // tells (-1 after a shape given as an object). The shape of the index
    // held already is kept; an index out of range changes nothing.
    void setShapeIndex(int index);
    int shapeIndex() const { return current.shapeIndex; }

    // What reconstructImage does about nodes that no input pixel reaches.
    enum class Gaps {
        // Leave them without data, as computeOutputPixels does: without
        // convergence the pixels around them are undefined (white).
        Leave,
        // Give them components from coarser grids (see GapFiller): no pixel
        // is left undefined, and nodes with data keep their components.
        Fill
    };

    // What the reconstructImage without a choice about gaps does about them:
    // Gaps::Leave from the start.
    void setGaps(Gaps gaps);
    Gaps gaps() const { return current.fillGaps ? Gaps::Fill : Gaps::Leave; }

    // Everything the transformation keeps between calls (the grid, the shape,
    // the gaps' choice and the listed known pixels), and the same taken from
    // a copy, which then reconstructs as the original would. Neither touches
    // the components that computeOutputPixels leaves.
    const TransformState &state() const { return current; }
    void setState(const TransformState &state);

    // The pixels reconstructImage leaves without a value, written white.
    struct Undefined
    {
        // How many pixels were left undefined: without convergence those
        // next to a node without data, with it those whose every channel
        // blends to -1 (no node that weighs on them has data); none with
        // gaps filled, and a pixel kept is never one.
        qint64 pixels = 0;
        // Where each is marked, when not null: a Format_Mono image of the
        // source's size, all 0 before the run.
        QImage *map = nullptr;
        // When not null, only the pixels this mask (of the source's size)
        // marks missing count, for a caller that keeps the others itself.
        QImage among;
    };

    // Does what computeOutputPixels followed by writing the result into an
    // image does, with the same arithmetic in the same order, but straight
    // from the images' scanlines and without pixel lists, so that large
    // canvases fit in memory and the work can be spread over the cores.
    //
    // A pixel of source is missing where mask's alpha is 255 and an input
    // pixel otherwise (a null mask makes every pixel an input pixel); its
    // red, green and blue are the input channels and its alpha is ignored.
    // Every pixel of *target becomes qRgb of its reconstructed channels, -1
    // written as 255; with keepKnownPixels the input pixels take their
    // source colour (made opaque) instead. The result equals, bit for bit,
    // computeOutputPixels on the pixel list of source and mask, written with
    // QImage::setPixel.
    //
    // Expects createNodes for the source's size, a mask that is null or of
    // that size, and a target in Format_ARGB32 of that size (source and
    // mask in other formats are converted first). A grid with no nodes
    // (radius below 1), an empty source or a target that does not fit
    // leaves the target untouched. The pixel lists and the components
    // tables are neither read nor changed. Throws std::bad_alloc when memory
    // runs out on the way, in any of its threads; the target may then be
    // partly written. Gaps are left or filled as setGaps chose: see below.
    void reconstructImage(const QImage &source, const QImage &mask, QImage *target,
                          bool convergence, bool keepKnownPixels);

    // The same with the choice about empty nodes given here, whatever
    // setGaps chose. With Gaps::Leave every pixel is as described above.
    // With Gaps::Fill no pixel is undefined and convergence makes no
    // difference; the nodes with data, and so every pixel whose four nodes
    // all have data, give the same bits as with Gaps::Leave, and with
    // keepKnownPixels every known pixel keeps its colour. Filling
    // reads the source twice and holds the coarser grids in memory (about
    // 5.3 bytes a pixel at radius 1, a quarter of that at radius 2). At
    // radius 1, where every missing pixel is a node without data of its own,
    // the filled pixels are then relaxed towards their neighbours
    // (GapSmoother); the known pixels stay as above.
    //
    // progress, when given, is told from the working threads how many of
    // how many rows of work are done, and for the smoothing after them as
    // many rows more as take its time (reconstructionCost); when it returns
    // false the work stops early and leaves *target partly written, for a
    // caller that throws it away.
    //
    // The known pixels of a mask that leaves almost every pixel missing are
    // listed on its first use and the list is kept for as long as the same
    // mask (by its cache key) comes back, as the output is built again at
    // one radius or shape after another.
    //
    // undefined, when given, is told which pixels the run left undefined,
    // written white. A run that leaves the target untouched, or stops
    // early, leaves it as it was. Counting reads no pixel outside the cells
    // of nodes without data.
    void reconstructImage(const QImage &source, const QImage &mask, QImage *target,
                          bool convergence, bool keepKnownPixels, Gaps gaps,
                          const std::function<bool(qint64 done, qint64 total)> &progress = {},
                          Undefined *undefined = nullptr);

    // About how long reconstructImage takes on a canvas of width x height,
    // in nanoseconds of one core of an ordinary machine divided among the
    // cores it uses: for dividing a progress bar among the parts of a step
    // in proportion to their time, not for promises. missing counts the
    // pixels the mask marks missing, which cost only where filled gaps are
    // smoothed (radius 1).
    static double reconstructionCost(int width, int height, int radius, bool fillGaps, qint64 missing);

public slots:
    // Fills the node and weight fields of every record of inputPixels,
    // recomputes the components from the records whose red is not -1 and
    // rebuilds outputPixels, row for row and record for record, as the
    // reconstructed image. Without convergence a pixel next to a node without
    // data is (-1, -1, -1); with it every channel is blended regardless. On
    // a canvas one pixel wide (high) the nodes right of (below) the pixels
    // are not next to them: no pixel reaches them, and the pixels depend on
    // the nodes they lie on alone in that direction.
    // Expects createNodes for a canvas that holds inputPixels. An input list
    // with no rows, or a grid with no nodes, changes nothing.
    void computeOutputPixels(QList<rowPixels> &inputPixels, QList<rowPixels> &outputPixels,
                             bool convergence);

    // Takes over the known pixels other has listed, for a transformation
    // that is to reconstruct with the same mask (a copy that runs a step).
    void shareKnownPixels(const FTransformation &other);

private:
    const KnownPixels *knownPixelsOf(const QImage &mask);
    void computeWeights(QList<rowPixels> &inputPixels);
    void computePixelWeights(int x, int y, pixelData *pixel);
    void computeComponents(QList<rowPixels> &inputPixels);

    // What the next call works with; state() hands it out whole.
    TransformState current;
    // What computeOutputPixels leaves, for the pixel-list path alone.
    QList<QList<float>> componentsRed;
    QList<QList<float>> componentsGreen;
    QList<QList<float>> componentsBlue;
};

#endif // FTRANSFORMATION_H
