/*
 * Checks an image transformation that gathers sparse coloured pixels onto a regular grid of nodes
 * and then blends a colour for each pixel from its four surrounding nodes. Canvases are lists of
 * rows indexed [y][x], where a red of -1 means no input, while the engine's node tables are
 * indexed [x][y]. The grid has to be built with createNodes before computeOutputPixels, which
 * fills the output and also writes node indices and weights into the input records. With
 * convergence off, a pixel with a node lacking data comes out as -1 in all channels; with it on,
 * the -1 markers enter the blend as ordinary numbers.
 */
#include <QtTest>

#include <random>

#include "transform/flinear.h"
#include "transform/ftransformation.h"
#include "transform/ftransformmath.h"

namespace {

// Plain ints, so the marker -1 fits beside real channel values. It stays an aggregate because the
// tests build it from brace lists.
struct Rgb
{
    int red;
    int green;
    int blue;
};

// A canvas of width x height where every pixel lacks an input value.
QList<rowPixels> emptyCanvas(int width, int height)
{
    // Only a red of -1 marks a missing pixel. Green and blue get the odd values 7 and 9 so that a
    // test can tell an untouched record from one the engine has reset to -1, -1, -1.
    QList<rowPixels> rows;
    for (int y = 0; y < height; ++y) {
        rowPixels row;
        for (int x = 0; x < width; ++x) {
            pixelData p;
            p.red = -1;
            p.green = 7;
            p.blue = 9;
            row.append(p);
        }
        rows.append(row);
    }
    return rows;
}

// Turns a pixel into an input point by giving it a red other than -1. Node indices and weights
// stay as they were, since the engine fills those in itself.
void setPoint(QList<rowPixels> &rows, int x, int y, Rgb colour)
{
    rows[y][x].red = colour.red;
    rows[y][x].green = colour.green;
    rows[y][x].blue = colour.blue;
}

Rgb channels(const QList<rowPixels> &rows, int x, int y)
{
    const pixelData &p = rows.at(y).at(x);
    return { p.red, p.green, p.blue };
}

QString describe(Rgb c)
{
    return QStringLiteral("(%1, %2, %3)").arg(c.red).arg(c.green).arg(c.blue);
}

bool sameColour(Rgb a, Rgb b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Runs both steps in the required order, starting from an empty output. The input is a non-const
// reference because the engine stores nodes and weights in its records. Pass an engine to read its
// node tables afterwards; without one, a local engine is used and lost on return.
QList<rowPixels> transform(QList<rowPixels> &input, int radius, int width, int height,
                           bool convergence, FTransformation *engine = nullptr)
{
    FTransformation local;
    FTransformation &t = engine ? *engine : local;
    t.createNodes(radius, width, height);
    QList<rowPixels> output;
    t.computeOutputPixels(input, output, convergence);
    return output;
}

} // namespace

// QTest::addColumn accepts only types known to Qt's meta-type system, and this macro has to stand
// at global scope, hence its place after the unnamed namespace.
Q_DECLARE_METATYPE(QList<int>)

class TestFTransformation : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls private slots as test functions. A slot named like a test plus _data supplies
    // its rows and is not run as a test itself, so the two names must be kept in step.
    void shouldLayOutNodesUpToOneBeyondTheCanvas_data();
    void shouldLayOutNodesUpToOneBeyondTheCanvas();
    void shouldLeaveNoGridForRadiusBelowOne();
    void shouldWeighLinearlyBetweenNodes_data();
    void shouldWeighLinearlyBetweenNodes();
    void shouldRoundLikeQRound_data();
    void shouldRoundLikeQRound();
    void shouldRoundEveryProductAndSumOfTheBlend();
    void shouldReproduceWorkedExample_data();
    void shouldReproduceWorkedExample();
    void shouldCopyPointsAtRadiusOne_data();
    void shouldCopyPointsAtRadiusOne();
    void shouldTreatLastColumnOnNode_data();
    void shouldTreatLastColumnOnNode();
    void shouldReproduceConstantCanvas_data();
    void shouldReproduceConstantCanvas();
    void shouldLeaveOutputUntouchedForEmptyInput();
    void shouldKeepEmptyRows();
    void shouldGiveEveryRecordNodesAndWeights();
    void shouldDoNothingWithoutGrid();
};

void TestFTransformation::shouldLayOutNodesUpToOneBeyondTheCanvas_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("radius");
    QTest::addColumn<QList<int>>("nodes");

    // The last node lies strictly beyond the last pixel, so each pixel has a right-hand neighbour.
    // With size 10 the last pixel is 9 and node 10 suffices; with size 11 pixel 10 sits on a node
    // itself, so 15 is added.
    QTest::newRow("w10 r5") << 10 << 5 << QList<int>{ 0, 5, 10 };
    QTest::newRow("w11 r5") << 11 << 5 << QList<int>{ 0, 5, 10, 15 };
    QTest::newRow("w3 r5") << 3 << 5 << QList<int>{ 0, 5 };
    QTest::newRow("w4 r1") << 4 << 1 << QList<int>{ 0, 1, 2, 3, 4 };
    QTest::newRow("w1 r1") << 1 << 1 << QList<int>{ 0, 1 };
    QTest::newRow("zero size as one pixel") << 0 << 3 << QList<int>{ 0, 3 };
    QTest::newRow("negative size as one pixel") << -4 << 3 << QList<int>{ 0, 3 };
}

void TestFTransformation::shouldLayOutNodesUpToOneBeyondTheCanvas()
{
    QFETCH(int, size);
    QFETCH(int, radius);
    QFETCH(QList<int>, nodes);

    // One engine serves both axes in turn, with the other axis one pixel long, so the second call
    // also has to replace the grid of the first.
    FTransformation t;
    t.createNodes(radius, size, 1);
    QCOMPARE(t.xNodes(), nodes);
    t.createNodes(radius, 1, size);
    QCOMPARE(t.yNodes(), nodes);
}

void TestFTransformation::shouldLeaveNoGridForRadiusBelowOne()
{
    FTransformation t;
    // Builds a real grid first, so that empty lists afterwards prove the old nodes were cleared
    // and not just never created.
    t.createNodes(5, 10, 10);
    for (int radius : { 0, -3 }) {
        t.createNodes(radius, 10, 10);
        QVERIFY(t.xNodes().isEmpty());
        QVERIFY(t.yNodes().isEmpty());
    }
}

void TestFTransformation::shouldWeighLinearlyBetweenNodes_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<float>("far");

    // An offset runs from 0 to spacing - 1, so the far weight starts at 0 and stays below 1. At
    // spacing 1 the only offset is 0, which gives the near node the whole weight.
    QTest::newRow("on node") << 0 << 7 << 0.0f;
    QTest::newRow("spacing 1") << 0 << 1 << 0.0f;
    QTest::newRow("spacing 4 offset 1") << 1 << 4 << 0.25f;
    QTest::newRow("spacing 4 offset 3") << 3 << 4 << 0.75f;
    QTest::newRow("offset 1 of 3") << 1 << 3 << 1.0f / 3.0f;
    QTest::newRow("last offset of 3") << 2 << 3 << 2.0f / 3.0f;
    QTest::newRow("last offset of 10") << 9 << 10 << 0.9f;
    QTest::newRow("last offset of 200") << 199 << 200 << 0.995f;
}

void TestFTransformation::shouldWeighLinearlyBetweenNodes()
{
    QFETCH(int, offset);
    QFETCH(int, spacing);
    QFETCH(float, far);

    // Distinct values in the channels and node indices make a stray write visible: evaluate may
    // change the four weights and nothing else, as the comparisons at the end check.
    pixelData p;
    p.red = 11;
    p.green = 12;
    p.blue = 13;
    p.nodeLeft = 1;
    p.nodeRight = 2;
    p.nodeTop = 3;
    p.nodeBottom = 4;
    fLinear shape;
    shape.evaluate(float(offset), float(offset), &p, spacing, spacing);

    // x goes through the reciprocal, y through a division: both must be
    // exactly these single-precision expressions, not merely close.
    const float viaReciprocal = float(offset) * (1.0f / float(spacing));
    const float viaDivision = float(offset) / float(spacing);
    QCOMPARE(p.weightRight, viaReciprocal);
    QCOMPARE(p.weightLeft, 1.0f - viaReciprocal);
    QCOMPARE(p.weightBottom, viaDivision);
    QCOMPARE(p.weightTop, 1.0f - viaDivision);
    // The table holds rounded decimals and quotients, which can differ in the last bits from the
    // reciprocal route, hence a tolerance here.
    QVERIFY(qAbs(p.weightRight - far) < 1e-6f);
    QVERIFY(qAbs(p.weightBottom - far) < 1e-6f);

    QCOMPARE(p.red, 11);
    QCOMPARE(p.green, 12);
    QCOMPARE(p.blue, 13);
    QCOMPARE(p.nodeLeft, 1);
    QCOMPARE(p.nodeRight, 2);
    QCOMPARE(p.nodeTop, 3);
    QCOMPARE(p.nodeBottom, 4);
}

void TestFTransformation::shouldRoundLikeQRound_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<int>("rounded");

    // Ties go towards positive infinity: 2.5 gives 3, -0.5 gives 0 and -1.5 gives -1. The negative
    // rows matter because blending with the -1 marker can push a channel slightly below zero.
    QTest::newRow("2.5") << 2.5f << 3;
    QTest::newRow("-0.5") << -0.5f << 0;
    QTest::newRow("-0.75") << -0.75f << -1;
    QTest::newRow("-1.0") << -1.0f << -1;
    QTest::newRow("-1.5") << -1.5f << -1;
    QTest::newRow("254.49") << 254.49f << 254;
    QTest::newRow("199.99998") << 199.99998f << 200;
}

void TestFTransformation::shouldRoundLikeQRound()
{
    QFETCH(float, value);
    QFETCH(int, rounded);
    QCOMPARE(FTransformMath::roundChannel(value), rounded);
}

void TestFTransformation::shouldRoundEveryProductAndSumOfTheBlend()
{
    // Every product and sum is rounded to single precision on its own. A
    // build that fuses a multiply into the following add (FMA) rounds once
    // where twice is meant and changes the last bits; the volatile
    // temporaries below force each rounding.
    std::mt19937 random(4242);
    // The range starts at -1 because the marker for a missing node can reach the blend when
    // convergence is on.
    std::uniform_real_distribution<float> component(-1.0f, 255.0f);
    std::uniform_real_distribution<float> weight(0.0f, 1.0f);
    for (int i = 0; i < 20000; ++i) {
        // Order of the corners as blend takes them: left top, right bottom, left bottom, right
        // top. The sum below adds them in that same order, which matters because float addition is
        // not associative.
        const float c[4] = { component(random), component(random), component(random),
                             component(random) };
        const float wr = weight(random);
        const float wb = weight(random);
        const float wl = 1.0f - wr;
        const float wt = 1.0f - wb;
        volatile float lt = c[0] * wl;
        lt = lt * wt;
        volatile float rb = c[1] * wr;
        rb = rb * wb;
        volatile float lb = c[2] * wl;
        lb = lb * wb;
        volatile float rt = c[3] * wr;
        rt = rt * wt;
        volatile float sum = lt + rb;
        sum = sum + lb;
        sum = sum + rt;
        const float expected = sum;
        const float blended = FTransformMath::blend(c[0], c[1], c[2], c[3], wl, wr, wt, wb);
        // Compares with == on purpose, since a fuzzy comparison would hide a difference in the
        // last bit. Nine significant digits in the message are enough to tell any two floats
        // apart.
        QVERIFY2(blended == expected,
                 qPrintable(QStringLiteral("case %1: %2, expected %3")
                                .arg(i).arg(double(blended), 0, 'g', 9).arg(double(expected), 0, 'g', 9)));
    }
}

void TestFTransformation::shouldReproduceWorkedExample_data()
{
    QTest::addColumn<bool>("convergence");
    QTest::addColumn<QList<int>>("expected"); // r, g, b of (0,0), (1,0), (0,1), (1,1)

    QTest::newRow("convergence off") << false
                                     << QList<int>{ -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 };
    // At (1,0) the right weight is 0.5 and the bottom weight 0, so red is 100 * 0.5 - 1 * 0.5 =
    // 49.5, rounded to 50, and green is -0.5, rounded to 0. At (1,1) all corners weigh 0.25: red
    // is 25 - 0.75 = 24.25, giving 24, and green is -0.75, giving -1.
    QTest::newRow("convergence on") << true
                                    << QList<int>{ 100, 0, 0, 50, 0, 0, 50, 0, 0, 24, -1, -1 };
}

void TestFTransformation::shouldReproduceWorkedExample()
{
    QFETCH(bool, convergence);
    QFETCH(QList<int>, expected);

    QList<rowPixels> input = emptyCanvas(2, 2);
    setPoint(input, 0, 0, { 100, 0, 0 });
    FTransformation t;
    const QList<rowPixels> output = transform(input, 2, 2, 2, convergence, &t);

    // The extra parentheses keep the preprocessor from splitting the brace list at its commas into
    // further macro arguments.
    QCOMPARE(t.xNodes(), (QList<int>{ 0, 2 }));
    QCOMPARE(t.yNodes(), (QList<int>{ 0, 2 }));
    // The only point sits exactly on node (0,0), so that node takes its full colour. The other
    // three nodes receive no weight from it and keep -1.
    QCOMPARE(t.redComponents(), (QList<QList<float>>{ { 100.0f, -1.0f }, { -1.0f, -1.0f } }));
    QCOMPARE(t.greenComponents(), (QList<QList<float>>{ { 0.0f, -1.0f }, { -1.0f, -1.0f } }));

    // Must match the order of the expected list, where pixel i occupies entries 3 * i to 3 * i +
    // 2.
    const QPoint order[] = { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } };
    for (int i = 0; i < 4; ++i) {
        const Rgb want = { expected[3 * i], expected[3 * i + 1], expected[3 * i + 2] };
        const Rgb got = channels(output, order[i].x(), order[i].y());
        QVERIFY2(sameColour(got, want),
                 qPrintable(QStringLiteral("at (%1, %2): %3, expected %4")
                                .arg(order[i].x()).arg(order[i].y())
                                .arg(describe(got), describe(want))));
    }
}

void TestFTransformation::shouldCopyPointsAtRadiusOne_data()
{
    QTest::addColumn<bool>("convergence");
    QTest::newRow("convergence off") << false;
    QTest::newRow("convergence on") << true;
}

void TestFTransformation::shouldCopyPointsAtRadiusOne()
{
    QFETCH(bool, convergence);
    const int width = 6;
    const int height = 5;
    QList<rowPixels> input = emptyCanvas(width, height);
    // A full 2 x 2 block, so that some pixel has data on all four nodes.
    const QPoint points[] = { { 1, 1 }, { 2, 1 }, { 1, 2 }, { 2, 2 }, { 4, 3 }, { 5, 4 } };
    // Each point gets its own colour, so a value copied from the wrong pixel would show up.
    int shade = 10;
    for (const QPoint &pt : points) {
        setPoint(input, pt.x(), pt.y(), { shade, shade + 1, shade + 2 });
        shade += 20;
    }
    // At radius 1 each pixel lies on its own node, with weight 1 on the left top corner and 0 on
    // the others. Those zero-weight corners still count as missing data when convergence is off.
    const QList<rowPixels> output = transform(input, 1, width, height, convergence);

    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb in = channels(input, x, y);
            const bool isPoint = in.red != -1;
            Rgb want = { -1, -1, -1 };
            if (isPoint) {
                // Without convergence a pixel needs data on its right, lower
                // and lower-right nodes too; with it the point is copied.
                const bool neighbours = x + 1 < width && y + 1 < height
                                        && input[y][x + 1].red != -1
                                        && input[y + 1][x].red != -1
                                        && input[y + 1][x + 1].red != -1;
                if (convergence || neighbours)
                    want = in;
            }
            QVERIFY2(sameColour(channels(output, x, y), want),
                     qPrintable(QStringLiteral("at (%1, %2): %3, expected %4")
                                    .arg(x).arg(y)
                                    .arg(describe(channels(output, x, y)), describe(want))));
        }
    }
    // Pins down the one point whose four nodes all hold data, so the test cannot pass with an
    // output that is empty throughout.
    QVERIFY(sameColour(channels(output, 1, 1), channels(input, 1, 1)));
}

void TestFTransformation::shouldTreatLastColumnOnNode_data()
{
    QTest::addColumn<bool>("convergence");
    QTest::newRow("convergence off") << false;
    QTest::newRow("convergence on") << true;
}

void TestFTransformation::shouldTreatLastColumnOnNode()
{
    QFETCH(bool, convergence);
    // Width 11, radius 5: column 10 lies on a node, so the node at 15
    // receives only zero weights and has no data.
    const int width = 11;
    const int height = 11;
    QList<rowPixels> input = emptyCanvas(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            setPoint(input, x, y, { 20 * (y % 5) + 3, 100, 200 - 10 * (y % 7) });
    }
    FTransformation t;
    const QList<rowPixels> output = transform(input, 5, width, height, convergence, &t);

    QCOMPARE(t.xNodes(), (QList<int>{ 0, 5, 10, 15 }));
    // Entry 3 is the grid column at x = 15, with one value for each y node.
    for (float c : t.redComponents().at(3))
        QCOMPARE(c, -1.0f);
    const pixelData &onNode = input[4][10];
    QCOMPARE(onNode.nodeLeft, 2);
    QCOMPARE(onNode.weightLeft, 1.0f);
    QCOMPARE(onNode.weightRight, 0.0f);

    // The row y = 10 also lies on a node; leave it out to look at x alone.
    for (int y = 0; y < height - 1; ++y) {
        const Rgb got = channels(output, 10, y);
        if (!convergence) {
            QVERIFY2(sameColour(got, { -1, -1, -1 }), qPrintable(QString::number(y)));
            continue;
        }
        // Blended in y from the nodes at x = 10 alone.
        const int top = y / 5;
        const float wb = FTransformMath::linearWeightY(float(y % 5), 5);
        const float wt = 1.0f - wb;
        // Takes x weights of 1 and 0, so the -1 entries from the column at 15 are multiplied away
        // and only the column at 10 contributes.
        const auto expect = [&](const QList<QList<float>> &table) {
            const QList<float> &left = table.at(2);
            const QList<float> &right = table.at(3);
            return FTransformMath::roundChannel(
                FTransformMath::blend(left.at(top), right.at(top + 1), left.at(top + 1),
                                      right.at(top), 1.0f, 0.0f, wt, wb));
        };
        const Rgb want = { expect(t.redComponents()), expect(t.greenComponents()),
                           expect(t.blueComponents()) };
        QVERIFY2(sameColour(got, want), qPrintable(describe(got) + " " + describe(want)));
        // Comparing with the tables alone would also succeed if both sides held the missing
        // marker, so real data is demanded here.
        QVERIFY(got.red >= 0);
    }
}

void TestFTransformation::shouldReproduceConstantCanvas_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("radius");
    QTest::addColumn<bool>("convergence");

    QTest::newRow("edges between nodes, off") << 14 << 10 << 4 << false;
    QTest::newRow("edges between nodes, on") << 14 << 10 << 4 << true;
    QTest::newRow("edges on nodes, on") << 13 << 9 << 4 << true;
    QTest::newRow("edges on nodes, off") << 13 << 9 << 4 << false;
    // The only nodes are 0 and 50 on each axis. Pixels off the first row and column still give
    // some weight to the far nodes, so all four hold data even without convergence.
    QTest::newRow("radius beyond canvas") << 7 << 5 << 50 << false;
}

void TestFTransformation::shouldReproduceConstantCanvas()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, radius);
    QFETCH(bool, convergence);

    // A weighted mean of equal values is that value again, so node spacing must not show. The 255
    // also catches a blend that overshoots the channel range.
    const Rgb colour = { 200, 37, 255 };
    QList<rowPixels> input = emptyCanvas(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            setPoint(input, x, y, colour);
    }
    const QList<rowPixels> output = transform(input, radius, width, height, convergence);

    // The last pixel index is size - 1. For width 13 and radius 4 that is 12, a multiple of 4, so
    // its right node gets only zero weights and has no data.
    const bool lastColumnOnNode = (width - 1) % radius == 0;
    const bool lastRowOnNode = (height - 1) % radius == 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool undefined = !convergence && ((lastColumnOnNode && x == width - 1)
                                                    || (lastRowOnNode && y == height - 1));
            const Rgb want = undefined ? Rgb{ -1, -1, -1 } : colour;
            QVERIFY2(sameColour(channels(output, x, y), want),
                     qPrintable(QStringLiteral("at (%1, %2): %3").arg(x).arg(y)
                                    .arg(describe(channels(output, x, y)))));
        }
    }
}

void TestFTransformation::shouldLeaveOutputUntouchedForEmptyInput()
{
    QList<rowPixels> input;
    // The output is filled beforehand, so its size and the 7 in green reveal whether an empty
    // input really leaves it alone.
    QList<rowPixels> output = emptyCanvas(3, 2);
    FTransformation t;
    t.createNodes(2, 3, 2);
    t.computeOutputPixels(input, output, false);
    QCOMPARE(output.size(), 2);
    QCOMPARE(output.at(0).size(), 3);
    QCOMPARE(output.at(1).at(2).green, 7);
}

void TestFTransformation::shouldKeepEmptyRows()
{
    QList<rowPixels> input = emptyCanvas(4, 3);
    // A row without pixels in the middle of the canvas: the output has to follow the shape of the
    // input row by row, not the width given to createNodes.
    input[1].clear();
    setPoint(input, 0, 0, { 1, 2, 3 });
    // Starts larger than the input, so the sizes below show that old rows are replaced and not
    // kept or appended to.
    QList<rowPixels> output = emptyCanvas(9, 9);
    FTransformation t;
    t.createNodes(2, 4, 3);
    t.computeOutputPixels(input, output, true);
    QCOMPARE(output.size(), 3);
    QCOMPARE(output.at(0).size(), 4);
    QCOMPARE(output.at(1).size(), 0);
    QCOMPARE(output.at(2).size(), 4);
}

void TestFTransformation::shouldGiveEveryRecordNodesAndWeights()
{
    const int width = 9;
    const int height = 7;
    const int radius = 3;
    QList<rowPixels> input = emptyCanvas(width, height);
    setPoint(input, 4, 4, { 50, 60, 70 });
    // The returned output is ignored; what counts is what the call writes into the input records,
    // including those without an input value.
    transform(input, radius, width, height, false);

    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const pixelData &p = input[y][x];
            // Integer division picks the node at or before the pixel and the remainder gives the
            // offset. For x = 8 and radius 3 these are node 2, right node 3 and offset 2, a right
            // weight of about 2 / 3.
            QCOMPARE(p.nodeLeft, x / radius);
            QCOMPARE(p.nodeRight, x / radius + 1);
            QCOMPARE(p.nodeTop, y / radius);
            QCOMPARE(p.nodeBottom, y / radius + 1);
            QCOMPARE(p.weightRight, FTransformMath::linearWeightX(float(x % radius), radius));
            QCOMPARE(p.weightBottom, FTransformMath::linearWeightY(float(y % radius), radius));
            // Channels of input records are never touched.
            const Rgb want = (x == 4 && y == 4) ? Rgb{ 50, 60, 70 } : Rgb{ -1, 7, 9 };
            QVERIFY(sameColour(channels(input, x, y), want));
        }
    }
}

void TestFTransformation::shouldDoNothingWithoutGrid()
{
    QList<rowPixels> input = emptyCanvas(3, 3);
    setPoint(input, 1, 1, { 10, 20, 30 });
    // The size differs from the input, so a rewritten output would be noticed.
    QList<rowPixels> output = emptyCanvas(2, 1);
    FTransformation t;
    t.createNodes(0, 3, 3);
    t.computeOutputPixels(input, output, true);
    QCOMPARE(output.size(), 1);
    QCOMPARE(output.at(0).size(), 2);
    // Zero is what these fields hold before the engine fills them, so the records were not touched
    // either.
    QCOMPARE(input[2][2].nodeLeft, 0);
    QCOMPARE(input[2][2].weightLeft, 0.0f);
}

// Supplies a main with a QCoreApplication, as no GUI is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestFTransformation)
#include "tst_ftransformation.moc"
