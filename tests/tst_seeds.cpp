#include <QImage>
#include <QList>
#include <QSet>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>

#include "support/imagecompare.h"
#include "generator/imagegenerator.h"
#include "generator/randomsequence.h"

namespace {

// Something else taking draws between two steps of a run.
enum class Interference {
    None,
    ReseededHere,   // another user seeds and draws on the same thread
    RawQrandHere,   // a draw past RandomSequence, which its count cannot see
    RandomColours,  // the window's "Random color" on the same generator
    MaskElsewhere,  // the pattern is drawn on another thread
};

struct RunImages
{
    QImage input;
    QImage output;
    QImage final;
    QList<InputPoint> points;
};

void runOnOtherThread(const std::function<void()> &work)
{
    std::unique_ptr<QThread> thread(QThread::create(work));
    thread->start();
    thread->wait();
}

// One run of the three steps with the given seed, disturbed between the
// points and the pattern.
RunImages seededRun(uint seed, int distortion, Interference interference)
{
    ImageGenerator generator;
    generator.setSeed(seed);
    generator.createInputImage(160, 120, 200, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, nullptr);
    generator.createMask(Distortion::None, 0, 0);
    generator.setRadius(9);
    generator.computePixels(ImageRole::Input, false);
    generator.buildResultImage(ImageRole::Output, false);

    switch (interference) {
    case Interference::None:
    case Interference::MaskElsewhere:
        break;
    case Interference::ReseededHere:
        RandomSequence::seed(4242);
        for (int i = 0; i < 17; ++i)
            RandomSequence::next();
        break;
    case Interference::RawQrandHere:
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        qsrand(77);
        qrand();
        QT_WARNING_POP
        break;
    case Interference::RandomColours:
        for (int i = 0; i < 6; ++i)
            generator.randomInRange(0, 127);
        break;
    }

    if (interference == Interference::MaskElsewhere)
        runOnOtherThread([&] { generator.createMask(distortion, 6, 5); });
    else
        generator.createMask(distortion, 6, 5);
    generator.computePixels(ImageRole::Output, false);
    generator.buildResultImage(ImageRole::Final, true);
    return { generator.getInputImage()->copy(), generator.getOutputImage()->copy(),
             generator.getFinalImage()->copy(), *generator.getInputPoints() };
}

bool samePoints(const QList<InputPoint> &a, const QList<InputPoint> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].red != b[i].red
            || a[i].green != b[i].green || a[i].blue != b[i].blue)
            return false;
    }
    return true;
}

} // namespace

Q_DECLARE_METATYPE(Interference)

class TestSeeds : public QObject
{
    Q_OBJECT

private slots:
    void shouldRepeatRunFromSeedWhateverDrawsInBetween_data();
    void shouldRepeatRunFromSeedWhateverDrawsInBetween();
    void shouldGiveOtherImagesForOtherSeed();
    void shouldAddDifferentBatchesThatRepeatWithTheSeed();
    void shouldDrawNewRandomColoursEachTimeAndRepeatThemWithTheSeed();
    void shouldSeedFromClockAgainOnceSeedIsCleared();
    void shouldDeriveSeedsWithinRangeAndApart();
    void shouldDeriveTheSeedsThatSavedRunsRepeat_data();
    void shouldDeriveTheSeedsThatSavedRunsRepeat();
};

void TestSeeds::shouldRepeatRunFromSeedWhateverDrawsInBetween_data()
{
    QTest::addColumn<int>("distortion");
    QTest::addColumn<Interference>("interference");
    for (int distortion = int(Distortion::Grid); distortion <= LastDistortion; ++distortion) {
        const QByteArray name = distortionNames[distortion];
        QTest::newRow(name + ", undisturbed") << distortion << Interference::None;
        QTest::newRow(name + ", reseeded on this thread") << distortion << Interference::ReseededHere;
        QTest::newRow(name + ", raw qrand on this thread") << distortion << Interference::RawQrandHere;
        QTest::newRow(name + ", random colours drawn") << distortion << Interference::RandomColours;
        QTest::newRow(name + ", pattern on another thread") << distortion << Interference::MaskElsewhere;
    }
}

void TestSeeds::shouldRepeatRunFromSeedWhateverDrawsInBetween()
{
    QFETCH(int, distortion);
    QFETCH(Interference, interference);

    const RunImages expected = seededRun(31337, distortion, Interference::None);
    // The reference itself runs on another thread, so the thread's own
    // sequence cannot carry the result from one run to the other.
    RunImages actual;
    runOnOtherThread([&] { actual = seededRun(31337, distortion, interference); });

    QVERIFY(samePoints(actual.points, expected.points));
    COMPARE_IMAGES(actual.input, expected.input);
    COMPARE_IMAGES(actual.output, expected.output);
    COMPARE_IMAGES(actual.final, expected.final);
    // The pattern did damage something, or the comparison proves little.
    QVERIFY(actual.final != actual.output);
}

void TestSeeds::shouldGiveOtherImagesForOtherSeed()
{
    const RunImages first = seededRun(5, 1, Interference::None);
    const RunImages next = seededRun(6, 1, Interference::None);
    QVERIFY(!samePoints(first.points, next.points));
    QVERIFY(first.final != next.final);
}

void TestSeeds::shouldAddDifferentBatchesThatRepeatWithTheSeed()
{
    auto compose = [] {
        ImageGenerator generator;
        generator.setSeed(9);
        generator.createInputImage(300, 200, 40, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, nullptr);
        generator.addInputPoints(40, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, nullptr);
        generator.addInputPoints(40, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, nullptr);
        return *generator.getInputPoints();
    };
    const QList<InputPoint> points = compose();
    QCOMPARE(points.size(), 120);
    const QList<InputPoint> first = points.mid(0, 40);
    const QList<InputPoint> second = points.mid(40, 40);
    const QList<InputPoint> third = points.mid(80, 40);
    QVERIFY(!samePoints(first, second));
    QVERIFY(!samePoints(second, third));
    QVERIFY(!samePoints(first, third));
    QVERIFY(samePoints(compose(), points));
}

void TestSeeds::shouldDrawNewRandomColoursEachTimeAndRepeatThemWithTheSeed()
{
    auto colours = [] {
        ImageGenerator generator;
        generator.setSeed(123);
        QList<int> drawn;
        for (int i = 0; i < 12; ++i)
            drawn.append(generator.randomInRange(0, 127));
        return drawn;
    };
    const QList<int> drawn = colours();
    QVERIFY(drawn.mid(0, 6) != drawn.mid(6, 6));
    QCOMPARE(colours(), drawn);
}

void TestSeeds::shouldSeedFromClockAgainOnceSeedIsCleared()
{
    ImageGenerator generator;
    generator.setSeed(RandomSequence::MaxSeed);
    generator.createInputImage(10, 10, 3, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, nullptr);
    QCOMPARE(generator.runSeed(), RandomSequence::MaxSeed);
    QVERIFY(generator.hasSeed());
    generator.clearSeed();
    QVERIFY(!generator.hasSeed());
    generator.createInputImage(10, 10, 3, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, nullptr);
    // The clock's millisecond part.
    QVERIFY(generator.runSeed() < 1000);
}

void TestSeeds::shouldDeriveSeedsWithinRangeAndApart()
{
    QSet<uint> seen;
    for (uint seed : { 0u, 1u, 2u, RandomSequence::MaxSeed }) {
        for (uint stream : { 1u, 2u }) {
            for (uint index = 0; index < 50; ++index) {
                const uint derived = RandomSequence::derive(seed, stream, index);
                QVERIFY(derived <= RandomSequence::MaxSeed);
                seen.insert(derived);
            }
        }
    }
    QCOMPARE(seen.size(), 4 * 2 * 50);
}

void TestSeeds::shouldDeriveTheSeedsThatSavedRunsRepeat_data()
{
    QTest::addColumn<uint>("seed");
    QTest::addColumn<uint>("stream");
    QTest::addColumn<uint>("index");
    QTest::addColumn<uint>("derived");
    // SplitMix64's mix applied to (seed << 32 | stream), then again with the
    // index folded in, low 31 bits; worked out apart from this code. Rows
    // differ from the first in one argument each, so that a swapped or
    // dropped argument shows.
    QTest::newRow("7, 1, 3") << 7u << 1u << 3u << 462082225u;
    QTest::newRow("other stream") << 7u << 2u << 3u << 934855399u;
    QTest::newRow("other seed") << 8u << 1u << 3u << 1556982691u;
    QTest::newRow("other index") << 7u << 1u << 4u << 664467744u;
    QTest::newRow("all zero but the stream") << 0u << 1u << 0u << 1949917470u;
    QTest::newRow("largest seed") << RandomSequence::MaxSeed << 2u << 49u << 1134820416u;
}

// A batch's points and a run's random colours are seeded from these values,
// so a seed written down repeats its images only while they stay the same.
void TestSeeds::shouldDeriveTheSeedsThatSavedRunsRepeat()
{
    QFETCH(uint, seed);
    QFETCH(uint, stream);
    QFETCH(uint, index);
    QFETCH(uint, derived);
    QCOMPARE(RandomSequence::derive(seed, stream, index), derived);
}

QTEST_GUILESS_MAIN(TestSeeds)
#include "tst_seeds.moc"
