/*
 * Checks the functions that weigh a pixel between its nodes, at three levels. The cosine's weights
 * are compared with values computed by hand, the registry is asked for each shape by index and by
 * name, and whole images are reconstructed with each shape. The image tests follow one order:
 * choose the shape, lay out the nodes for the source's size, then reconstruct.
 */
#include <QImage>
#include <QtTest>

#include <cmath>
#include <memory>

#include "support/imagecompare.h"
#include "transform/basicfunctionshape.h"
#include "transform/fcosine.h"
#include "transform/flinear.h"
#include "transform/ftransformation.h"
#include "transform/pixeldata.h"
#include "transform/shaperegistry.h"

class TestBasicFunctionShapes : public QObject
{
    Q_OBJECT

private slots:
    void shouldWeighByRaisedCosineBetweenNodes_data();
    void shouldWeighByRaisedCosineBetweenNodes();
    void shouldOfferEachShapeByIndexAndName_data();
    void shouldOfferEachShapeByIndexAndName();
    void shouldRefuseUnknownShapes();
    void shouldReproduceConstantCanvasWithEveryShape_data();
    void shouldReproduceConstantCanvasWithEveryShape();
    void shouldReconstructWithTheChosenShape();
};

void TestBasicFunctionShapes::shouldWeighByRaisedCosineBetweenNodes_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<double>("far");

    // (1 - cos(pi * offset / spacing)) / 2, worked out by hand.
    QTest::newRow("on node") << 0 << 7 << 0.0;
    // With a node on every pixel, 0 is the only offset there is.
    QTest::newRow("spacing 1") << 0 << 1 << 0.0;
    QTest::newRow("half way") << 1 << 2 << 0.5;
    // cos(pi / 4) is 0.7071068, and (1 - 0.7071068) / 2 gives 0.1464466. Offset 3 below is its
    // mirror image: the two weights add up to 1.
    QTest::newRow("spacing 4 offset 1") << 1 << 4 << 0.1464466094;
    QTest::newRow("spacing 4 offset 2") << 2 << 4 << 0.5;
    QTest::newRow("spacing 4 offset 3") << 3 << 4 << 0.8535533906;
    QTest::newRow("offset 1 of 3") << 1 << 3 << 0.25;
    // The last pixel before the next node comes close to a weight of 1 but must not reach it.
    QTest::newRow("last offset of 200") << 199 << 200 << 0.9999383162;
}

void TestBasicFunctionShapes::shouldWeighByRaisedCosineBetweenNodes()
{
    QFETCH(int, offset);
    QFETCH(int, spacing);
    QFETCH(double, far);

    // Every field gets a value of its own, so that the checks at the end notice if evaluate
    // changes or swaps anything but the weights.
    pixelData p;
    p.red = 11;
    p.green = 12;
    p.blue = 13;
    p.nodeLeft = 1;
    p.nodeRight = 2;
    p.nodeTop = 3;
    p.nodeBottom = 4;
    fCosine shape;
    // Offset and spacing are the same in both directions, so the bottom weight must equal the
    // right one.
    shape.evaluate(float(offset), float(offset), &p, spacing, spacing);

    // The weights are floats and the expected values doubles rounded to ten places, so they are
    // compared within a tolerance.
    QVERIFY2(std::abs(p.weightRight - far) < 1e-6, qPrintable(QString::number(p.weightRight)));
    QCOMPARE(p.weightBottom, p.weightRight);
    QCOMPARE(p.weightLeft, 1.0f - p.weightRight);
    QCOMPARE(p.weightTop, 1.0f - p.weightBottom);
    // QCOMPARE allows floats a small relative error, but next to 0.0f that error is zero, so the
    // right weight has to be exactly 0.
    if (offset == 0) {
        // A pixel on a node belongs to it alone, exactly.
        QCOMPARE(p.weightRight, 0.0f);
        QCOMPARE(p.weightLeft, 1.0f);
    }
    QCOMPARE(p.red, 11);
    QCOMPARE(p.green, 12);
    QCOMPARE(p.blue, 13);
    QCOMPARE(p.nodeLeft, 1);
    QCOMPARE(p.nodeRight, 2);
    QCOMPARE(p.nodeTop, 3);
    QCOMPARE(p.nodeBottom, 4);
}

void TestBasicFunctionShapes::shouldOfferEachShapeByIndexAndName_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    // The cast is needed because Qt Test insists on the column's exact type, and an enum value is
    // not an int to it.
    QTest::newRow("linear") << int(ShapeRegistry::Linear) << "Linear" << "fLinear";
    QTest::newRow("cosine") << int(ShapeRegistry::Cosine) << "Cosine" << "fCosine";
}

void TestBasicFunctionShapes::shouldOfferEachShapeByIndexAndName()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(QString, className);

    QCOMPARE(ShapeRegistry::name(index), name);
    QCOMPARE(ShapeRegistry::indexOf(name), index);
    // Looking a shape up by name ignores case.
    QCOMPARE(ShapeRegistry::indexOf(name.toUpper()), index);
    // The caller owns what create returns. The check for a parent below guards this: a QObject
    // parent would delete the shape a second time.
    std::unique_ptr<BasicFunctionShape> shape(ShapeRegistry::create(index));
    QVERIFY(shape);
    QVERIFY(!shape->parent());
    // The shapes add no meta-object of their own, so tell them by type.
    const bool isLinear = dynamic_cast<fLinear *>(shape.get()) != nullptr;
    const bool isCosine = dynamic_cast<fCosine *>(shape.get()) != nullptr;
    QCOMPARE(isLinear, className == "fLinear");
    QCOMPARE(isCosine, className == "fCosine");
}

void TestBasicFunctionShapes::shouldRefuseUnknownShapes()
{
    // With two shapes the valid indexes are 0 and 1, so the calls below try the values just
    // outside, -1 and 2. They must give null and an empty name.
    QCOMPARE(ShapeRegistry::count(), 2);
    QVERIFY(!ShapeRegistry::create(-1));
    QVERIFY(!ShapeRegistry::create(ShapeRegistry::count()));
    QVERIFY(ShapeRegistry::name(ShapeRegistry::count()).isEmpty());
    QCOMPARE(ShapeRegistry::indexOf("Gaussian"), -1);

    // A null shape leaves the transformation with the one it had.
    FTransformation transformation;
    // Comparing the pointers shows that the very same object stays in use, not merely one of the
    // same kind.
    const BasicFunctionShape *before = transformation.basicFunctionShape();
    transformation.setShape(nullptr);
    QCOMPARE(transformation.basicFunctionShape(), before);
}

void TestBasicFunctionShapes::shouldReproduceConstantCanvasWithEveryShape_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<int>("radius");
    // Going by count() brings a newly registered shape into this test without a change here.
    for (int shape = 0; shape < ShapeRegistry::count(); ++shape) {
        for (int radius : { 1, 3, 7 }) {
            QTest::newRow(qPrintable(QString("%1, radius %2").arg(ShapeRegistry::name(shape))
                                         .arg(radius)))
                << shape << radius;
        }
    }
}

// The weights of every shape add up to one, so a constant canvas comes back
// as itself, with convergence on (so that the last column and row count too).
void TestBasicFunctionShapes::shouldReproduceConstantCanvasWithEveryShape()
{
    QFETCH(int, shape);
    QFETCH(int, radius);
    // The last column is 22 and the last row 16, multiples of neither 3 nor 7, so at those radii
    // the image does not end on a full step.
    QImage source(23, 17, QImage::Format_ARGB32);
    source.fill(qRgb(200, 37, 255));
    QImage target(source.size(), QImage::Format_ARGB32);
    // Transparent black differs from the source in every pixel, so one that the engine leaves out
    // shows up in the comparison.
    target.fill(0);
    FTransformation transformation;
    transformation.setShape(ShapeRegistry::create(shape));
    transformation.createNodes(radius, source.width(), source.height());
    transformation.reconstructImage(source, QImage(), &target, true, false);
    COMPARE_IMAGES(target, source);
}

// A gradient sampled every fourth pixel: the cosine blends the nodes with
// other weights than the hat, so the fast path must give another image.
void TestBasicFunctionShapes::shouldReconstructWithTheChosenShape()
{
    // 32 and 20 are multiples of 4, so the last column and row are sampled too: 9 by 6 known
    // pixels in all.
    QImage source(33, 21, QImage::Format_ARGB32);
    QImage mask(source.size(), QImage::Format_ARGB32);
    mask.fill(0xFF000000);
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            // Red reaches 224 and green 220, so both fit a channel as they are. The product goes
            // up to 640 and has to be wrapped at 256.
            source.setPixel(x, y, qRgb(x * 7, y * 11, (x * y) % 256));
            if (x % 4 == 0 && y % 4 == 0)
                mask.setPixel(x, y, 0);
        }
    }
    QImage images[2];
    for (int shape = 0; shape < 2; ++shape) {
        images[shape] = QImage(source.size(), QImage::Format_ARGB32);
        FTransformation transformation;
        transformation.setShape(ShapeRegistry::create(shape));
        transformation.createNodes(4, source.width(), source.height());
        transformation.reconstructImage(source, mask, &images[shape], true, false);
    }
    // The usual check turned round: a text here means that the images differ, as they should. An
    // empty one would mean that the chosen shape had no effect.
    QVERIFY(!firstDifference(images[0], images[1]).isEmpty());
    // On a node both shapes give the node's own colour.
    QCOMPARE(images[1].pixel(4, 8), images[0].pixel(4, 8));
}

// No application object is created, as QImage works without one.
QTEST_APPLESS_MAIN(TestBasicFunctionShapes)
#include "tst_basicfunctionshapes.moc"
