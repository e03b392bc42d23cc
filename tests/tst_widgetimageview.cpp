/*
 * Checks an image widget from the outside: it sends made-up mouse events, grabs what the widget
 * paints, and compares pixels, point coordinates, signals and pick masks with expected values.
 * Most tests build a Scene, which owns the image, the points and the view, so no state passes from
 * one test to the next. Tests speak in image positions and Scene turns them into widget positions
 * by the centring rule, so a mistake in that rule would shift nearly all probes. Grabbing takes a
 * fixed order: movement on, a hover that chooses the point, then press, drag and release. The
 * faster paths (spatial index, disc stamping, partial repaints) are held against a plain reference
 * such as a linear scan or QPainter.
 */
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "support/imagecompare.h"
#include "view/discstamp.h"
#include "generator/inputpoint.h"
#include "view/pointindex.h"
#include "view/widgetimageview.h"

// Lets QtTest store a QList<InputPoint> in a data table column, as the disc order test does;
// QVariant needs the element type declared before it can hold the list.
Q_DECLARE_METATYPE(InputPoint)

namespace {

// qRgb() sets alpha to 255, so these match the value QImage::pixel() returns for an opaque pixel,
// even in the tests that compare with a bare == or !=.
const QRgb frameBlack = qRgb(0, 0, 0);
const QRgb gridGreen = qRgb(0, 200, 0);
const QRgb ringWhite = qRgb(255, 255, 255);

// A working image, a point list and a view showing both, kept together
// because the view only borrows them.
struct Scene
{
    // An omitted widget size is an invalid QSize, which selects image size plus 2: one pixel for
    // the frame on each side. A 100 x 80 image then sits in a 102 x 82 widget at offset (51 - 50,
    // 41 - 40) = (1, 1). The view is handed the addresses of members, so a Scene must stay where
    // it was built and not be copied.
    explicit Scene(const QSize &imageSize, const QSize &widgetSize = QSize(),
                   QRgb fill = qRgb(40, 90, 160))
        : image(imageSize, QImage::Format_ARGB32)
    {
        image.fill(fill);
        view.setInputPoints(&points);
        view.setImage(&image);
        view.resize(widgetSize.isValid() ? widgetSize : imageSize + QSize(2, 2));
    }

    // Where image position `imagePos` lies in the widget, by the centring rule.
    QPoint toWidget(const QPoint &imagePos) const
    {
        // Each size is halved separately before subtracting, which differs from halving the
        // difference when one of them is odd: a 41 wide image in a 42 wide widget gives 21 - 20 =
        // 1, while (42 - 41) / 2 would give 0. Keep this in step with the view, since probes and
        // mouse events both go through here.
        return imagePos
               + QPoint(view.width() / 2 - image.width() / 2, view.height() / 2 - image.height() / 2);
    }

    // grab() renders the widget into a pixmap without it being shown, so most tests need no
    // window. The conversion gives the pictures one common format for comparing.
    QImage picture() { return view.grab().toImage().convertToFormat(QImage::Format_ARGB32); }

    // Each call renders the widget again, so a test with several probes of one state takes
    // picture() once and reads from that.
    QRgb pixelAt(const QPoint &imagePos) { return picture().pixel(toWidget(imagePos)); }

    // sendEvent() returns after the view has handled the event, so the result can be checked at
    // once. `buttons` means the buttons held after the event: left on a press or a drag, none on a
    // hover or a release.
    void send(QEvent::Type type, const QPoint &imagePos, Qt::MouseButtons buttons = Qt::NoButton)
    {
        // Qt's convention is that a move names no causing button; what is held during it shows
        // only in `buttons`, and that is the one difference between hover() and drag().
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, toWidget(imagePos), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
    }

    void hover(const QPoint &imagePos) { send(QEvent::MouseMove, imagePos); }
    void drag(const QPoint &imagePos) { send(QEvent::MouseMove, imagePos, Qt::LeftButton); }
    void press(const QPoint &imagePos) { send(QEvent::MouseButtonPress, imagePos, Qt::LeftButton); }
    void release(const QPoint &imagePos) { send(QEvent::MouseButtonRelease, imagePos); }

    // True when a press and release at `imagePos` report a moved point,
    // which happens exactly when a point is grabbed.
    bool clickEmits(const QPoint &imagePos)
    {
        // The spy is created here, so signals sent earlier don't count. No move is sent first: the
        // caller must already have hovered, or rely on a point still grabbed from before. Two
        // signals for one click would also give false.
        QSignalSpy spy(&view, &WidgetImageView::pixelsMoved);
        press(imagePos);
        release(imagePos);
        return spy.count() == 1;
    }

    // Members are destroyed in reverse order, so the view, declared last, goes first, while the
    // image and the list it points to still exist. Moving `view` up would reverse that.
    QImage image;
    QList<InputPoint> points;
    WidgetImageView view;
};

InputPoint makePoint(int x, int y, QRgb colour = qRgb(220, 30, 40))
{
    InputPoint point;
    point.x = x;
    point.y = y;
    point.red = qRed(colour);
    point.green = qGreen(colour);
    point.blue = qBlue(colour);
    return point;
}

// Compares names instead of numbers so that a failure prints readable colours. It is a macro
// because QCOMPARE returns from the enclosing function on failure and reports the position where
// it is expanded; inside a helper function it would leave just the helper.
#define COMPARE_COLOURS(actual, expected) QCOMPARE(colourName(actual), colourName(expected))

// bounded() excludes its upper limit, so points lie at 0 to width - 1 and 0 to height - 1. The
// fixed seed makes a run repeatable, but C++ leaves the evaluation order of function arguments
// open, so the list may differ between compilers. Callers therefore compare against a reference
// worked out from the same list, not against stored values.
QList<InputPoint> randomPoints(int count, const QSize &area, quint32 seed)
{
    QRandomGenerator random(seed);
    QList<InputPoint> points;
    points.reserve(count);
    for (int i = 0; i < count; ++i)
        points.append(makePoint(random.bounded(area.width()), random.bounded(area.height()),
                                qRgb(random.bounded(256), random.bounded(256), random.bounded(256))));
    return points;
}

// A selector with a black background, a 10 x 5 white block, and grey 100 in
// an 8 x 4 block plus a separate 3 x 3 block far from it.
QImage selectorPattern()
{
    // The pixel counts that the pick tests expect come from here: 10 * 5 = 50 white, 8 * 4 + 3 * 3
    // = 41 grey, and 1200 - 50 - 41 = 1109 black. Changing a rectangle means changing those
    // numbers and the click positions.
    QImage pattern(40, 30, QImage::Format_ARGB32);
    pattern.fill(qRgb(0, 0, 0));
    QPainter painter(&pattern);
    painter.fillRect(QRect(2, 2, 10, 5), qRgb(255, 255, 255));
    painter.fillRect(QRect(20, 10, 8, 4), qRgb(100, 100, 100));
    painter.fillRect(QRect(35, 25, 3, 3), qRgb(100, 100, 100));
    return pattern;
}

// PNG is lossless, so the colours read back are those saved, which picking by exact colour depends
// on. A failed save gives a null string, which callers can detect with isEmpty().
QString saveSelector(const QTemporaryDir &dir, const QString &name, const QImage &selector)
{
    const QString fileName = dir.filePath(name);
    if (!selector.save(fileName, "PNG"))
        return QString();
    return fileName;
}

// In a 1-bit image pixelIndex() is 0 or 1, so the sum is the number of set pixels. The mask must
// have an indexed or mono format; an image of size 0 x 0 gives 0.
int countSetBits(const QImage &mask)
{
    int count = 0;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            count += mask.pixelIndex(x, y);
    return count;
}

} // namespace

// QtTest runs each private slot as a test, except that a slot ending in _data is called first to
// fill the table for the slot of the same name, which then runs once per row. Rename such a pair
// together, or the test loses its rows and its QFETCH calls fail.
class TestWidgetImageView : public QObject
{
    Q_OBJECT

private slots:
    void shouldFrameImageAtCentringOffsets_data();
    void shouldFrameImageAtCentringOffsets();
    void shouldShowGreyFieldBehindTransparentImage_data();
    void shouldShowGreyFieldBehindTransparentImage();
    void shouldDrawFieldAndFrameWhenImageOfModeIsMissing_data();
    void shouldDrawFieldAndFrameWhenImageOfModeIsMissing();
    void shouldDrawNothingButFieldWithoutWorkingImage();
    void shouldDrawGridLinesAtMultiplesOfRadiusOnly_data();
    void shouldDrawGridLinesAtMultiplesOfRadiusOnly();
    void shouldDrawNoGridForNonPositiveRadius_data();
    void shouldDrawNoGridForNonPositiveRadius();
    void shouldDrawHighlightedDiscsInListOrder_data();
    void shouldDrawHighlightedDiscsInListOrder();
    void shouldDrawRingAroundGrabbedPointOnly_data();
    void shouldDrawRingAroundGrabbedPointOnly();
    void shouldPaintLargeListLikeDrawingEveryDisc();
    void shouldLeaveSamePictureAfterPartialRepaints();
    void shouldStampDiscsLikeQPainterAcrossEdges();

    void shouldGrabPointWithinReachOfSix_data();
    void shouldGrabPointWithinReachOfSix();
    void shouldGrabEarliestPointInReach_data();
    void shouldGrabEarliestPointInReach();
    void shouldNotGrabFromOutsideImage_data();
    void shouldNotGrabFromOutsideImage();
    void shouldKeepDraggedPointInsideImage_data();
    void shouldKeepDraggedPointInsideImage();
    void shouldEmitOnPressAndReleaseWithoutMove();
    void shouldKeepPointGrabbedAfterRelease();
    void shouldKeepDraggingPointOverOthers();
    void shouldIgnoreMovesWithMovementOff();
    void shouldDrawNoRingWhileMovementIsOff_data();
    void shouldDrawNoRingWhileMovementIsOff();
    void shouldSurviveShrinkingListWhileGrabbed();

    void shouldAgreeWithLinearScanOnLargeList();
    void shouldListPointsInAreaInAscendingOrder();

    void shouldPickEveryPixelOfClickedColour_data();
    void shouldPickEveryPixelOfClickedColour();
    void shouldShowWhitePixelsOfSelector();
    void shouldShowSelectorFaintlyUnderTheCanvasOfPoints_data();
    void shouldShowSelectorFaintlyUnderTheCanvasOfPoints();
    void shouldPickNothingOutsideSmallerSelector_data();
    void shouldPickNothingOutsideSmallerSelector();
    void shouldGiveEmptyMaskForUnreadableSelector();
    void shouldPickSafelyFromTruncatedSelector();
    void shouldPickBeyondImageInLargerSelector();
    void shouldKeepMaskUntilNextPick();
};

// The offsets are written out by hand instead of taken from toWidget(), so this test also checks
// the rule that the other tests build on. For 400 in 801 the sum is 400 - 200 = 200; for the odd
// 41 in 43 it is 21 - 20 = 1.
void TestWidgetImageView::shouldFrameImageAtCentringOffsets_data()
{
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<QSize>("widgetSize");
    QTest::addColumn<QPoint>("offset");

    QTest::newRow("minimum size") << QSize(40, 30) << QSize(42, 32) << QPoint(1, 1);
    QTest::newRow("minimum size, odd image") << QSize(41, 31) << QSize(43, 33) << QPoint(1, 1);
    QTest::newRow("800x600 in 1000x700") << QSize(800, 600) << QSize(1000, 700) << QPoint(100, 50);
    QTest::newRow("400 wide in 801") << QSize(400, 300) << QSize(801, 302) << QPoint(200, 1);
}

void TestWidgetImageView::shouldFrameImageAtCentringOffsets()
{
    QFETCH(QSize, imageSize);
    QFETCH(QSize, widgetSize);
    QFETCH(QPoint, offset);

    Scene scene(imageSize, widgetSize, qRgb(30, 60, 200));
    // A first pixel unlike its neighbours shows that image position (0, 0) lands exactly on the
    // offset; with a uniform fill a shift to the left or upwards would go unnoticed here.
    scene.image.setPixel(0, 0, qRgb(250, 10, 10));
    const QImage picture = scene.picture();
    const int w = imageSize.width();
    const int h = imageSize.height();

    COMPARE_COLOURS(picture.pixel(offset), qRgb(250, 10, 10));
    COMPARE_COLOURS(picture.pixel(offset + QPoint(w - 1, h - 1)), qRgb(30, 60, 200));
    // The frame lies one pixel outside the image: at -1 on the left and top, at w and h on the
    // right and bottom. At the minimum size of 42 x 32 these are the widget's own border pixels, 0
    // and 41 across, so nothing is left to spare.
    COMPARE_COLOURS(picture.pixel(offset + QPoint(-1, -1)), frameBlack);
    COMPARE_COLOURS(picture.pixel(offset + QPoint(w, h)), frameBlack);
    COMPARE_COLOURS(picture.pixel(offset + QPoint(w / 2, -1)), frameBlack);
    COMPARE_COLOURS(picture.pixel(offset + QPoint(-1, h / 2)), frameBlack);
}

void TestWidgetImageView::shouldShowGreyFieldBehindTransparentImage_data()
{
    QTest::addColumn<int>("grey");

    QTest::newRow("black") << 0;
    QTest::newRow("mid grey") << 128;
    QTest::newRow("white") << 255;
}

void TestWidgetImageView::shouldShowGreyFieldBehindTransparentImage()
{
    QFETCH(int, grey);

    // With alpha 0 over the whole image, its first and last pixels must show the field colour
    // behind them.
    Scene scene(QSize(30, 20), QSize(50, 40), qRgba(0, 0, 0, 0));
    scene.view.setBackgroundColor(grey);

    COMPARE_COLOURS(scene.pixelAt(QPoint(0, 0)), qRgb(grey, grey, grey));
    COMPARE_COLOURS(scene.pixelAt(QPoint(29, 19)), qRgb(grey, grey, grey));
}

// Two rows choose modes whose images Scene never sets, and two pass raw integers. All four expect
// the same picture: field, frame and points.
void TestWidgetImageView::shouldDrawFieldAndFrameWhenImageOfModeIsMissing_data()
{
    QTest::addColumn<int>("mode");

    QTest::newRow("output never set") << int(WidgetImageView::DisplayOutput);
    QTest::newRow("final never set") << int(WidgetImageView::DisplayFinal);
    QTest::newRow("mode 3") << 3;
    QTest::newRow("mode -1") << -1;
}

void TestWidgetImageView::shouldDrawFieldAndFrameWhenImageOfModeIsMissing()
{
    QFETCH(int, mode);

    // The working image is set and bright blue, so reading grey 90 at (5, 5) proves that it is not
    // drawn in place of the missing one. The frame and the disc are still expected at the
    // positions that the working image's size gives.
    Scene scene(QSize(60, 40), QSize(80, 60), qRgb(10, 20, 250));
    scene.points << makePoint(30, 20, qRgb(200, 150, 0));
    scene.view.setBackgroundColor(90);
    scene.view.setPixelHighlighted(true);
    scene.view.setDisplayMode(mode);
    const QImage picture = scene.picture();

    COMPARE_COLOURS(picture.pixel(scene.toWidget(QPoint(5, 5))), qRgb(90, 90, 90));
    COMPARE_COLOURS(picture.pixel(scene.toWidget(QPoint(-1, -1))), frameBlack);
    COMPARE_COLOURS(picture.pixel(scene.toWidget(QPoint(30, 20))), qRgb(200, 150, 0));
}

void TestWidgetImageView::shouldDrawNothingButFieldWithoutWorkingImage()
{
    // Scene would set an image in its constructor, so the view is built directly here. The list is
    // declared first and so outlives the view that points to it.
    QList<InputPoint> points{makePoint(5, 5, qRgb(250, 0, 0))};
    WidgetImageView view;
    view.setInputPoints(&points);
    view.setRadius(10);
    view.resize(60, 40);
    view.setPixelHighlighted(true);
    view.setBasicGridShowed(true);
    view.setPixelMovement(true);

    // Without an image the centring offset is the widget's centre, (30, 20), so (32, 22) would be
    // image position (2, 2), 3 pixels from the point at (5, 5) on both axes. The move is thus
    // close enough to tempt the view into grabbing the point and drawing it.
    QMouseEvent move(QEvent::MouseMove, QPoint(32, 22), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &move);
    const QImage picture = view.grab().toImage().convertToFormat(QImage::Format_ARGB32);

    // With no size to place it by, the frame shrinks to the widget's centre.
    COMPARE_COLOURS(picture.pixel(29, 19), frameBlack);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb colour = picture.pixel(x, y);
            QVERIFY2(colour != qRgb(250, 0, 0) && colour != gridGreen,
                     qPrintable(QStringLiteral("disc or grid drawn at (%1, %2)").arg(x).arg(y)));
        }
    }
}

void TestWidgetImageView::shouldDrawGridLinesAtMultiplesOfRadiusOnly_data()
{
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<int>("radius");
    QTest::addColumn<QList<int>>("columns");
    QTest::addColumn<QList<int>>("rows");

    QTest::newRow("radius 50 on 120x80") << QSize(120, 80) << 50 << QList<int>{0, 50, 100}
                                         << QList<int>{0, 50};
    QTest::newRow("radius beyond both sides") << QSize(120, 80) << 200 << QList<int>{0}
                                              << QList<int>{0};
    // 60 is a multiple of 20 too, but it equals the width and there the frame shows, so it is
    // missing from the columns; the same goes for row 40.
    QTest::newRow("radius divides both sides") << QSize(60, 40) << 20 << QList<int>{0, 20, 40}
                                               << QList<int>{0, 20};
}

void TestWidgetImageView::shouldDrawGridLinesAtMultiplesOfRadiusOnly()
{
    QFETCH(QSize, imageSize);
    QFETCH(int, radius);
    QFETCH(QList<int>, columns);
    QFETCH(QList<int>, rows);

    Scene scene(imageSize, imageSize + QSize(20, 20), qRgb(255, 255, 255));
    scene.view.setRadius(radius);
    scene.view.setBasicGridShowed(true);
    const QImage picture = scene.picture();

    // Sample along row 1 and column 1, which no horizontal or vertical line
    // crosses for these radii; positions W and H belong to the frame.
    for (int x = 0; x <= imageSize.width(); ++x) {
        // The loop runs to the width inclusive, so the frame column just past the image is checked
        // as well. Any column neither listed nor the frame must be plain white, which catches
        // extra lines as well as missing ones.
        const QRgb expected = columns.contains(x)                ? gridGreen
                              : x == imageSize.width()            ? frameBlack
                                                                  : qRgb(255, 255, 255);
        QVERIFY2(picture.pixel(scene.toWidget(QPoint(x, 1))) == expected,
                 qPrintable(QStringLiteral("column %1").arg(x)));
    }
    for (int y = 0; y <= imageSize.height(); ++y) {
        const QRgb expected = rows.contains(y)                   ? gridGreen
                              : y == imageSize.height()           ? frameBlack
                                                                  : qRgb(255, 255, 255);
        QVERIFY2(picture.pixel(scene.toWidget(QPoint(1, y))) == expected,
                 qPrintable(QStringLiteral("row %1").arg(y)));
    }
}

void TestWidgetImageView::shouldDrawNoGridForNonPositiveRadius_data()
{
    QTest::addColumn<int>("radius");

    QTest::newRow("zero") << 0;
    QTest::newRow("minus one") << -1;
    QTest::newRow("minus fifty") << -50;
}

// The multiples of a radius of zero or less never reach the far side of the image, so such a
// radius has to be refused instead of stepped through. Comparing the whole picture with one taken
// before the grid was turned on catches a line anywhere.
void TestWidgetImageView::shouldDrawNoGridForNonPositiveRadius()
{
    QFETCH(int, radius);

    Scene scene(QSize(60, 40));
    const QImage withoutGrid = scene.picture();
    scene.view.setRadius(radius);
    scene.view.setBasicGridShowed(true);

    COMPARE_IMAGES(scene.picture(), withoutGrid);
}

void TestWidgetImageView::shouldDrawHighlightedDiscsInListOrder_data()
{
    QTest::addColumn<QList<InputPoint>>("points");
    QTest::addColumn<QPoint>("probe");
    QTest::addColumn<QRgb>("expected");

    const QRgb first = qRgb(10, 200, 30);
    const QRgb second = qRgb(200, 20, 220);
    QTest::newRow("centre in its colour") << QList<InputPoint>{makePoint(50, 40, first)}
                                          << QPoint(50, 40) << first;
    // A disc is an ellipse in a 14 x 14 box starting 7 left of and 7 above the point, so for x =
    // 50 its leftmost column is 43, where the black outline shows.
    QTest::newRow("black outline 7 to the left") << QList<InputPoint>{makePoint(50, 40, first)}
                                                 << QPoint(43, 40) << frameBlack;
    // (50, 40) is the first point's centre but also lies 2 pixels left of the second one's, inside
    // its fill. Seeing the second colour means that the list is painted from front to back.
    QTest::newRow("later point covers earlier")
        << QList<InputPoint>{makePoint(50, 40, first), makePoint(52, 40, second)} << QPoint(50, 40)
        << second;
    QTest::newRow("disc at the corner covers the frame")
        << QList<InputPoint>{makePoint(0, 0, first)} << QPoint(-1, 2) << first;
}

void TestWidgetImageView::shouldDrawHighlightedDiscsInListOrder()
{
    QFETCH(QList<InputPoint>, points);
    QFETCH(QPoint, probe);
    QFETCH(QRgb, expected);

    // The widget leaves 20 pixels around the image, so a disc at an image corner has room to spill
    // over the frame.
    Scene scene(QSize(100, 80), QSize(140, 120));
    // The view holds the address of scene.points, so replacing the contents is enough;
    // setInputPoints() need not be called again.
    scene.points = points;
    scene.view.setPixelHighlighted(true);

    COMPARE_COLOURS(scene.pixelAt(probe), expected);
}

void TestWidgetImageView::shouldDrawRingAroundGrabbedPointOnly_data()
{
    QTest::addColumn<bool>("highlighted");

    QTest::newRow("points highlighted") << true;
    QTest::newRow("points not highlighted") << false;
}

// The hover at (52, 38) is 2 pixels off the first point on each axis, near enough to grab it. The
// ring is probed 8 pixels left and right of the centre, just outside the disc's radius of 7, and
// the same distance from the second point, where there must be none.
void TestWidgetImageView::shouldDrawRingAroundGrabbedPointOnly()
{
    QFETCH(bool, highlighted);

    const QRgb colour = qRgb(180, 60, 20);
    Scene scene(QSize(100, 80));
    scene.points << makePoint(50, 40, colour) << makePoint(20, 20, qRgb(0, 0, 255));
    scene.view.setPixelHighlighted(highlighted);
    scene.view.setPixelMovement(true);
    scene.hover(QPoint(52, 38));

    QImage picture = scene.picture();
    COMPARE_COLOURS(picture.pixel(scene.toWidget(QPoint(42, 40))), ringWhite);
    COMPARE_COLOURS(picture.pixel(scene.toWidget(QPoint(58, 40))), ringWhite);
    // The centre shows the point's colour even in the row without highlighting. Points are not
    // painted into the scene's image, so the view has to draw the grabbed point's disc itself.
    COMPARE_COLOURS(picture.pixel(scene.toWidget(QPoint(50, 40))), colour);
    QVERIFY(picture.pixel(scene.toWidget(QPoint(12, 20))) != ringWhite);

    // (80, 70) is out of reach of both points, so a hover there must let go of the first one and
    // remove its ring.
    scene.hover(QPoint(80, 70));
    picture = scene.picture();
    QVERIFY(picture.pixel(scene.toWidget(QPoint(42, 40))) != ringWhite);
}

void TestWidgetImageView::shouldPaintLargeListLikeDrawingEveryDisc()
{
    const QSize size(300, 200);
    Scene scene(size, size + QSize(40, 40));
    scene.points = randomPoints(20000, size, 7);
    // Taken before highlighting, this holds field, frame and image, so the reference below needs
    // nothing but the discs added.
    const QImage plain = scene.picture();

    scene.view.setPixelHighlighted(true);
    const QImage shown = scene.picture();

    QImage expected = plain;
    QPainter painter(&expected);
    painter.setPen(QColor(0, 0, 0));
    for (const InputPoint &point : qAsConst(scene.points)) {
        painter.setBrush(QColor(point.red, point.green, point.blue));
        const QPoint centre = scene.toWidget(QPoint(point.x, point.y));
        // With a one pixel pen a 14 x 14 ellipse covers 15 pixels, from -7 to +7 around the
        // centre. Painting in list order, one disc per point, defines the result that any shortcut
        // for long lists must match pixel for pixel.
        painter.drawEllipse(QRect(centre.x() - 7, centre.y() - 7, 14, 14));
    }
    painter.end();

    COMPARE_IMAGES(shown, expected);
}

// Compares what stands on the screen after a run of small changes with a fresh full rendering, so
// an area that was not repainted shows up as a difference. With 6000 points on 30000 pixels, the
// 13 x 13 square in reach of the mouse holds about 34 points, so nearly every hover finds one to
// grab.
void TestWidgetImageView::shouldLeaveSamePictureAfterPartialRepaints()
{
    const QSize size(200, 150);
    Scene scene(size);
    scene.points = randomPoints(6000, size, 11);
    scene.view.setPixelHighlighted(true);
    scene.view.setPixelMovement(true);
    scene.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&scene.view));
    QScreen *screen = QGuiApplication::primaryScreen();
    const QImage firstShown = screen->grabWindow(scene.view.winId()).toImage();
    // Some platforms don't allow reading the screen back, which yields a null image; there the
    // test is skipped instead of failing.
    if (firstShown.isNull())
        QSKIP("this platform cannot read back the window");

    for (const QPoint &at : {QPoint(40, 40), QPoint(43, 41), QPoint(120, 90), QPoint(121, 95)})
        scene.hover(at);
    scene.press(QPoint(121, 95));
    // Mixes long jumps with a step of a single pixel, so the old and new areas of the dragged
    // point are sometimes far apart and sometimes overlap.
    for (const QPoint &at : {QPoint(100, 100), QPoint(60, 20), QPoint(61, 21)})
        scene.drag(at);
    scene.release(QPoint(61, 21));
    scene.hover(QPoint(150, 30));

    const QImage onScreen = screen->grabWindow(scene.view.winId())
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32);
    COMPARE_IMAGES(onScreen, scene.picture());
}

void TestWidgetImageView::shouldStampDiscsLikeQPainterAcrossEdges()
{
    const DiscStamp stamp;
    const QRgb fill = qRgb(90, 180, 45);
    // A disc reaches 7 pixels from its centre. On a 20 x 20 image, centres from -9 to 29 therefore
    // include discs wholly outside (at -9 the disc ends at -2), discs touching the edge with one
    // column (at -7 or 26), and clipping at each side and corner.
    for (int y = -9; y <= 29; ++y) {
        for (int x = -9; x <= 29; ++x) {
            QImage stamped(20, 20, QImage::Format_ARGB32_Premultiplied);
            stamped.fill(0);
            // QImage shares its data until one copy is written to, so both pictures start equally
            // transparent and then change independently.
            QImage drawn = stamped;
            stamp.stamp(stamped, QPoint(x, y), fill);
            QPainter painter(&drawn);
            painter.setPen(QColor(0, 0, 0));
            painter.setBrush(QColor(fill));
            painter.drawEllipse(QRect(x - 7, y - 7, 14, 14));
            painter.end();
            const QString difference = firstDifference(stamped, drawn);
            QVERIFY2(difference.isEmpty(),
                     qPrintable(QStringLiteral("centre (%1, %2): %3").arg(x).arg(y).arg(difference)));
        }
    }
}

void TestWidgetImageView::shouldGrabPointWithinReachOfSix_data()
{
    QTest::addColumn<QPoint>("mouse");
    QTest::addColumn<bool>("grabbed");

    QTest::newRow("on the point") << QPoint(100, 100) << true;
    // Reach is measured on each axis by itself: 6 right and 6 up is about 8.5 pixels away and
    // still grabs, while 7 along a single axis does not. A circular distance check would fail this
    // row.
    QTest::newRow("6 right, 6 up") << QPoint(106, 94) << true;
    QTest::newRow("6 left, 6 down") << QPoint(94, 106) << true;
    QTest::newRow("7 right") << QPoint(107, 100) << false;
    QTest::newRow("7 left") << QPoint(93, 100) << false;
    QTest::newRow("7 up") << QPoint(100, 93) << false;
    QTest::newRow("7 down") << QPoint(100, 107) << false;
}

void TestWidgetImageView::shouldGrabPointWithinReachOfSix()
{
    QFETCH(QPoint, mouse);
    QFETCH(bool, grabbed);

    Scene scene(QSize(200, 200));
    scene.points << makePoint(100, 100);
    scene.view.setPixelMovement(true);
    // The hover chooses the point; the click that follows just reveals whether one was chosen.
    scene.hover(mouse);

    QCOMPARE(scene.clickEmits(mouse), grabbed);
}

void TestWidgetImageView::shouldGrabEarliestPointInReach_data()
{
    QTest::addColumn<int>("farPoints");

    QTest::newRow("short list, scanned") << 0;
    QTest::newRow("long list, indexed") << 10000;
}

void TestWidgetImageView::shouldGrabEarliestPointInReach()
{
    QFETCH(int, farPoints);

    Scene scene(QSize(400, 300));
    // The mouse will be exactly on the third point and 4 pixels from the second, yet the second
    // must win because it comes earlier in the list. The first point is far away, so simply
    // answering index 0 would fail too.
    scene.points << makePoint(300, 100) << makePoint(100, 100) << makePoint(104, 100);
    // The filler runs along a diagonal from (300, 200) to (389, 289), inside the image but out of
    // reach of the mouse. It changes the length of the list and not the right answer.
    for (int i = 0; i < farPoints; ++i)
        scene.points << makePoint(300 + i % 90, 200 + i % 90);
    scene.view.setPixelMovement(true);

    scene.hover(QPoint(104, 100));
    scene.press(QPoint(104, 100));
    scene.drag(QPoint(150, 150));

    // The dragged point takes the mouse position itself: it was grabbed 4 pixels off its centre,
    // and that offset is not kept.
    QCOMPARE(QPoint(scene.points.at(1).x, scene.points.at(1).y), QPoint(150, 150));
    QCOMPARE(QPoint(scene.points.at(2).x, scene.points.at(2).y), QPoint(104, 100));
}

namespace {

// Rows for a 100 x 80 image, shared by the grab and drag tests. Positions count as inside from 1
// to W - 1 and 1 to H - 1, so column 0 and row 0 are outside as well. Each `nearby` is at most 4
// pixels from its `outside`, within the reach of 6, so a refusal can come just from where the
// mouse is, not from the distance.
void addOutsidePositions()
{
    QTest::addColumn<QPoint>("outside");
    QTest::addColumn<QPoint>("nearby");

    QTest::newRow("column 0") << QPoint(0, 40) << QPoint(3, 40);
    QTest::newRow("row 0") << QPoint(50, 0) << QPoint(50, 3);
    QTest::newRow("column W") << QPoint(100, 40) << QPoint(97, 40);
    QTest::newRow("row H") << QPoint(50, 80) << QPoint(50, 77);
    QTest::newRow("beyond W") << QPoint(103, 40) << QPoint(99, 40);
    QTest::newRow("left of the image") << QPoint(-2, 40) << QPoint(1, 40);
}

} // namespace

void TestWidgetImageView::shouldNotGrabFromOutsideImage_data()
{
    addOutsidePositions();
}

void TestWidgetImageView::shouldNotGrabFromOutsideImage()
{
    QFETCH(QPoint, outside);
    QFETCH(QPoint, nearby);

    // A margin of 10 pixels around the image keeps positions such as -2 and 103 inside the widget,
    // at 8 and 113.
    Scene scene(QSize(100, 80), QSize(120, 100));
    scene.points << makePoint(nearby.x(), nearby.y());
    scene.view.setPixelMovement(true);
    scene.hover(outside);

    QVERIFY(!scene.clickEmits(outside));
}

void TestWidgetImageView::shouldKeepDraggedPointInsideImage_data()
{
    addOutsidePositions();
}

void TestWidgetImageView::shouldKeepDraggedPointInsideImage()
{
    QFETCH(QPoint, outside);
    QFETCH(QPoint, nearby);

    Scene scene(QSize(100, 80), QSize(120, 100));
    scene.points << makePoint(50, 40);
    scene.view.setPixelMovement(true);
    scene.hover(QPoint(50, 40));
    scene.press(QPoint(50, 40));
    scene.drag(nearby);
    // The outside position is ignored, not moved to the nearest edge: in the row for column 0 the
    // point stays at its last accepted x of 3.
    scene.drag(outside);

    QCOMPARE(QPoint(scene.points.at(0).x, scene.points.at(0).y), nearby);
}

// The signal belongs to the release, not to the press or to a change of position. The mouse is 2
// right of and 1 below the point, and without a move in between the point must not jump to it.
void TestWidgetImageView::shouldEmitOnPressAndReleaseWithoutMove()
{
    Scene scene(QSize(100, 80));
    scene.points << makePoint(30, 30);
    scene.view.setPixelMovement(true);
    scene.hover(QPoint(32, 31));
    QSignalSpy spy(&scene.view, &WidgetImageView::pixelsMoved);

    scene.press(QPoint(32, 31));
    QCOMPARE(spy.count(), 0);
    scene.release(QPoint(32, 31));

    QCOMPARE(spy.count(), 1);
    QCOMPARE(QPoint(scene.points.at(0).x, scene.points.at(0).y), QPoint(30, 30));
}

void TestWidgetImageView::shouldKeepPointGrabbedAfterRelease()
{
    Scene scene(QSize(100, 80));
    scene.points << makePoint(30, 30);
    scene.view.setPixelMovement(true);
    scene.hover(QPoint(30, 30));
    scene.press(QPoint(30, 30));
    scene.drag(QPoint(60, 50));
    scene.release(QPoint(60, 50));

    // 52 is 8 left of the dropped point at 60, where the ring runs. The click below sends no hover
    // first, so it can emit only if the grab outlived the release.
    COMPARE_COLOURS(scene.pixelAt(QPoint(52, 50)), ringWhite);
    QVERIFY(scene.clickEmits(QPoint(60, 50)));
}

void TestWidgetImageView::shouldKeepDraggingPointOverOthers()
{
    Scene scene(QSize(120, 80));
    scene.points << makePoint(70, 40) << makePoint(30, 40);
    scene.view.setPixelMovement(true);
    scene.hover(QPoint(30, 40));
    scene.press(QPoint(30, 40));
    // This puts the dragged point right on top of index 0. A view that searched again during a
    // drag would now switch to that earlier point and leave index 1 behind; the next drag would
    // then move the wrong one.
    scene.drag(QPoint(70, 40));
    scene.drag(QPoint(100, 40));

    QCOMPARE(QPoint(scene.points.at(0).x, scene.points.at(0).y), QPoint(70, 40));
    QCOMPARE(QPoint(scene.points.at(1).x, scene.points.at(1).y), QPoint(100, 40));
}

void TestWidgetImageView::shouldIgnoreMovesWithMovementOff()
{
    Scene scene(QSize(100, 80));
    scene.points << makePoint(30, 30);
    scene.view.setPixelMovement(true);
    scene.view.setPixelMovement(false);
    scene.hover(QPoint(30, 30));

    // Mouse tracking stays on although movement is off, so hover events keep arriving without a
    // held button and it is the view that must disregard them.
    QVERIFY(scene.view.hasMouseTracking());
    QVERIFY(!scene.clickEmits(QPoint(30, 30)));
}

void TestWidgetImageView::shouldDrawNoRingWhileMovementIsOff_data()
{
    QTest::addColumn<bool>("highlighted");

    QTest::newRow("points highlighted") << true;
    QTest::newRow("points not highlighted") << false;
}

// A drag ends with the point still grabbed; once movement is turned off no
// ring may stay on the image, and it returns with movement.
void TestWidgetImageView::shouldDrawNoRingWhileMovementIsOff()
{
    QFETCH(bool, highlighted);
    const QRgb colour = qRgb(30, 120, 60);
    Scene scene(QSize(100, 80));
    scene.points << makePoint(30, 30, colour);
    scene.view.setPixelHighlighted(highlighted);
    scene.view.setPixelMovement(true);
    scene.hover(QPoint(30, 30));
    scene.press(QPoint(30, 30));
    scene.drag(QPoint(60, 50));
    scene.release(QPoint(60, 50));
    // Confirms that the ring is there to begin with; without this check the test below could pass
    // with no ring ever drawn.
    COMPARE_COLOURS(scene.pixelAt(QPoint(52, 50)), ringWhite);

    scene.view.setPixelMovement(false);

    const QImage picture = scene.picture();
    // The ring is probed 8 pixels left of, right of and below the point, where the bare image must
    // show again. The centre differs by row: the disc stays when points are highlighted and goes
    // along with the ring when they are not.
    COMPARE_COLOURS(picture.pixel(scene.toWidget(QPoint(52, 50))), scene.image.pixel(52, 50));
    COMPARE_COLOURS(picture.pixel(scene.toWidget(QPoint(68, 50))), scene.image.pixel(68, 50));
    COMPARE_COLOURS(picture.pixel(scene.toWidget(QPoint(60, 58))), scene.image.pixel(60, 58));
    COMPARE_COLOURS(picture.pixel(scene.toWidget(QPoint(60, 50))), highlighted ? colour : scene.image.pixel(60, 50));

    scene.view.setPixelMovement(true);
    COMPARE_COLOURS(scene.pixelAt(QPoint(52, 50)), ringWhite);
}

void TestWidgetImageView::shouldSurviveShrinkingListWhileGrabbed()
{
    // The main window clears or regenerates the points while one is grabbed.
    Scene scene(QSize(100, 80));
    scene.points << makePoint(10, 10) << makePoint(60, 40, qRgb(0, 250, 0));
    scene.view.setPixelMovement(true);
    scene.hover(QPoint(60, 40));
    scene.press(QPoint(60, 40));
    // Index 1 was grabbed and the list now holds index 0 alone. The drag below must neither use
    // the stale index nor move the remaining point in its place.
    scene.points.removeLast();
    scene.view.setImage(&scene.image);

    scene.drag(QPoint(70, 50));
    COMPARE_COLOURS(scene.pixelAt(QPoint(60, 40)), scene.image.pixel(60, 40));
    QCOMPARE(QPoint(scene.points.at(0).x, scene.points.at(0).y), QPoint(10, 10));
}

// The linear scan serves as the reference for the index. With 30000 points on 400 x 300 pixels
// there are about 42 within reach of a typical query, so returning any near point is not enough;
// it must be the lowest index. Queries range up to 10 pixels outside the area, where there may be
// no hit.
void TestWidgetImageView::shouldAgreeWithLinearScanOnLargeList()
{
    const QSize area(400, 300);
    QList<InputPoint> points = randomPoints(30000, area, 3);
    PointIndex index;
    index.rebuild(points, area);
    QRandomGenerator random(5);

    // A failing QVERIFY2 returns from this lambda, not from the test; the test is marked as failed
    // already and goes on to the next stage. `random` is captured by reference, so the second
    // stage asks about new positions.
    auto compareQueries = [&](const char *stage) {
        for (int i = 0; i < 3000; ++i) {
            const QPoint at(random.bounded(-10, area.width() + 10),
                            random.bounded(-10, area.height() + 10));
            const int expected = PointIndex::firstWithinReachLinear(points, at, 6);
            QVERIFY2(index.firstWithinReach(points, at, 6) == expected,
                     qPrintable(QStringLiteral("%1: query at (%2, %3)")
                                    .arg(stage).arg(at.x()).arg(at.y())));
        }
    };
    compareQueries("built");

    for (int i = 0; i < 5000; ++i) {
        const int moved = random.bounded(points.size());
        // movePoint() is not given the list, so the old position has to be read before the
        // coordinates are overwritten. The list and the index must then both be updated before the
        // next query, or the two would disagree.
        const QPoint from(points.at(moved).x, points.at(moved).y);
        const QPoint to(random.bounded(area.width()), random.bounded(area.height()));
        points[moved].x = to.x();
        points[moved].y = to.y();
        index.movePoint(moved, from, to);
    }
    compareQueries("after moves");
}

void TestWidgetImageView::shouldListPointsInAreaInAscendingOrder()
{
    const QSize area(400, 300);
    const QList<InputPoint> points = randomPoints(20000, area, 9);
    PointIndex index;
    index.rebuild(points, area);
    QRandomGenerator random(13);

    for (int i = 0; i < 200; ++i) {
        // Rectangles may start up to 20 pixels left of or above the area and run past its far
        // side, and they can be as thin as one pixel.
        const QRect rect(random.bounded(-20, area.width()), random.bounded(-20, area.height()),
                         random.bounded(1, 120), random.bounded(1, 120));
        // Built by walking the list upwards, so the comparison checks the ascending order as well
        // as which points are found.
        QVector<int> expected;
        for (int p = 0; p < points.size(); ++p)
            if (rect.contains(points.at(p).x, points.at(p).y))
                expected.append(p);
        QCOMPARE(index.pointsIn(points, rect), expected);
    }
}

void TestWidgetImageView::shouldPickEveryPixelOfClickedColour_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QPoint>("click");
    QTest::addColumn<int>("pickedCount");

    QTest::newRow("ARGB32, grey in two blocks") << int(QImage::Format_ARGB32) << QPoint(22, 11) << 41;
    QTest::newRow("RGB32, white") << int(QImage::Format_RGB32) << QPoint(5, 4) << 50;
    QTest::newRow("indexed, far grey block") << int(QImage::Format_Indexed8) << QPoint(36, 26) << 41;
    QTest::newRow("8-bit grey") << int(QImage::Format_Grayscale8) << QPoint(22, 11) << 41;
    QTest::newRow("16-bit") << int(QImage::Format_RGBA64) << QPoint(22, 11) << 41;
    QTest::newRow("1-bit, white") << int(QImage::Format_Mono) << QPoint(5, 4) << 50;
    // Of the 1200 pixels in the pattern, 50 are white and 41 grey, which leaves 1109 of the
    // background.
    QTest::newRow("ARGB32, black background") << int(QImage::Format_ARGB32) << QPoint(30, 2)
                                              << 40 * 30 - 50 - 41;
}

void TestWidgetImageView::shouldPickEveryPixelOfClickedColour()
{
    QFETCH(int, format);
    QFETCH(QPoint, click);
    QFETCH(int, pickedCount);

    QTemporaryDir dir;
    // For the 1-bit row, a plain threshold turns grey 100 into black, so just the 50 white pixels
    // stay white. The default diffusion would scatter white dots over the grey blocks and change
    // the count.
    const QImage source = selectorPattern().convertToFormat(QImage::Format(format),
                                                             Qt::ThresholdDither);
    const QString fileName = saveSelector(dir, QStringLiteral("selector.png"), source);
    QVERIFY(!fileName.isEmpty());
    // The expected mask is worked out from the file as Qt reads it back, since saving and loading
    // may change the pixel format.
    const QImage loaded(fileName);

    Scene scene(QSize(60, 50));
    scene.view.loadSelector(fileName);
    // Loading a selector does not pick anything: the mask pointer stays null until the first
    // click.
    QVERIFY(!scene.view.coveredMask());
    // A release without a press is enough to pick. The selector lies with its top left corner on
    // the image's, so a click at image position (22, 11) reads selector pixel (22, 11).
    scene.release(click);

    const QImage *mask = scene.view.coveredMask();
    QVERIFY(mask);
    QCOMPARE(mask->format(), QImage::Format_Mono);
    // The mask takes the size of the selector, 40 x 30, not that of the 60 x 50 image.
    QCOMPARE(mask->size(), QSize(40, 30));
    QCOMPARE(countSetBits(*mask), pickedCount);
    for (int y = 0; y < mask->height(); ++y) {
        for (int x = 0; x < mask->width(); ++x) {
            const bool sameColour = loaded.pixel(x, y) == loaded.pixel(click);
            QVERIFY2(mask->pixelIndex(x, y) == (sameColour ? 1 : 0),
                     qPrintable(QStringLiteral("mask at (%1, %2)").arg(x).arg(y)));
        }
    }
}

void TestWidgetImageView::shouldShowWhitePixelsOfSelector()
{
    QTemporaryDir dir;
    const QString fileName = saveSelector(dir, QStringLiteral("selector.png"), selectorPattern());
    Scene scene(QSize(60, 50), QSize(70, 60), qRgb(10, 20, 30));
    scene.view.loadSelector(fileName);

    const QImage picture = scene.picture();
    // (2, 2) and (11, 6) are opposite corners of the white block, so an overlay shifted or cut by
    // one pixel is caught. The grey block must stay hidden behind the opaque image, and (50, 40)
    // lies beyond the selector.
    COMPARE_COLOURS(picture.pixel(scene.toWidget(QPoint(2, 2))), ringWhite);
    COMPARE_COLOURS(picture.pixel(scene.toWidget(QPoint(11, 6))), ringWhite);
    COMPARE_COLOURS(picture.pixel(scene.toWidget(QPoint(22, 11))), qRgb(10, 20, 30));
    COMPARE_COLOURS(picture.pixel(scene.toWidget(QPoint(50, 40))), qRgb(10, 20, 30));

    scene.view.clearSelector();
    COMPARE_COLOURS(scene.pixelAt(QPoint(2, 2)), qRgb(10, 20, 30));
}

void TestWidgetImageView::shouldShowSelectorFaintlyUnderTheCanvasOfPoints_data()
{
    QTest::addColumn<int>("grey");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QRgb>("selector");

    QTest::newRow("grey block on a black field") << 0 << QPoint(22, 11) << qRgb(100, 100, 100);
    QTest::newRow("black background on a light field") << 200 << QPoint(30, 2) << qRgb(0, 0, 0);
    QTest::newRow("white block") << 80 << QPoint(4, 4) << qRgb(255, 255, 255);
}

// Picking a covered area is aimed at the selector's colours, which show
// through the transparent canvas around the points, faintly, and go with
// the selector; an output image, opaque, hides them, and points stay on top.
void TestWidgetImageView::shouldShowSelectorFaintlyUnderTheCanvasOfPoints()
{
    QFETCH(int, grey);
    QFETCH(QPoint, at);
    QFETCH(QRgb, selector);
    QTemporaryDir dir;
    const QString fileName = saveSelector(dir, QStringLiteral("selector.png"), selectorPattern());
    Scene scene(QSize(60, 50), QSize(70, 60), qRgba(0, 0, 0, 0));
    scene.view.setBackgroundColor(grey);
    // A point painted into the canvas, as the generator does.
    scene.image.setPixel(at + QPoint(1, 0), qRgb(220, 30, 40));
    QImage output(scene.image.size(), QImage::Format_ARGB32);
    output.fill(qRgb(10, 120, 60));
    scene.view.setOutputImage(&output);
    COMPARE_COLOURS(scene.pixelAt(at), qRgb(grey, grey, grey));

    scene.view.loadSelector(fileName);
    const QRgb shown = scene.pixelAt(at);
    const qreal opacity = WidgetImageView::SelectorOpacity;
    // Ordinary blending of one channel over the grey field: the selector counts with its opacity
    // and the field with the rest. Painting may round differently, hence the tolerance of 2 per
    // channel below.
    const auto blend = [opacity, grey](int channel) { return qRound(channel * opacity + grey * (1 - opacity)); };
    // Pure white is shown whole, on top, as before.
    const QRgb expected = selector == qRgb(255, 255, 255)
        ? selector : qRgb(blend(qRed(selector)), blend(qGreen(selector)), blend(qBlue(selector)));
    QVERIFY2(std::abs(qRed(shown) - qRed(expected)) <= 2 && std::abs(qGreen(shown) - qGreen(expected)) <= 2
                 && std::abs(qBlue(shown) - qBlue(expected)) <= 2,
             qPrintable(colourName(shown) + QStringLiteral(" for ") + colourName(expected)));
    // The points stay on top of it (the white overlay covers all).
    if (selector != qRgb(255, 255, 255))
        COMPARE_COLOURS(scene.pixelAt(at + QPoint(1, 0)), qRgb(220, 30, 40));

    scene.view.setDisplayMode(WidgetImageView::DisplayOutput);
    // The opaque output image hides the faint selector, but the white overlay is drawn above it
    // and stays visible.
    COMPARE_COLOURS(scene.pixelAt(at), selector == qRgb(255, 255, 255) ? selector : qRgb(10, 120, 60));
    scene.view.setDisplayMode(WidgetImageView::DisplayImage);
    scene.view.clearSelector();
    COMPARE_COLOURS(scene.pixelAt(at), qRgb(grey, grey, grey));
}

void TestWidgetImageView::shouldPickNothingOutsideSmallerSelector_data()
{
    QTest::addColumn<QPoint>("click");

    QTest::newRow("right of the selector") << QPoint(45, 5);
    QTest::newRow("below the selector") << QPoint(5, 35);
    QTest::newRow("beyond both sides") << QPoint(55, 45);
    // Column 0 does exist in the selector, yet it counts as outside the image, as it does for
    // grabbing points, so nothing is picked there.
    QTest::newRow("outside the image") << QPoint(0, 5);
}

void TestWidgetImageView::shouldPickNothingOutsideSmallerSelector()
{
    QFETCH(QPoint, click);

    QTemporaryDir dir;
    const QString fileName = saveSelector(dir, QStringLiteral("selector.png"), selectorPattern());
    Scene scene(QSize(60, 50), QSize(70, 60), qRgb(10, 20, 30));
    scene.view.loadSelector(fileName);
    const QImage before = scene.picture();
    scene.release(click);

    const QImage *mask = scene.view.coveredMask();
    QVERIFY(mask);
    // A click that hits nothing still produces a mask of the selector's full size with no bit set,
    // which a caller can tell from the null pointer before any pick.
    QCOMPARE(mask->size(), QSize(40, 30));
    QCOMPARE(countSetBits(*mask), 0);
    COMPARE_IMAGES(scene.picture(), before);
}

void TestWidgetImageView::shouldPickSafelyFromTruncatedSelector()
{
    QTemporaryDir dir;
    const QString fileName = saveSelector(dir, QStringLiteral("cut.png"), selectorPattern());
    QVERIFY(!fileName.isEmpty());
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Cutting the file in half keeps the PNG header but loses part of the pixel data. The file is
    // closed before the view reads it, so the new length is what gets loaded.
    QVERIFY(file.resize(file.size() / 2));
    file.close();
    // Whatever Qt makes of the cut file is the selector; picks stay within it.
    const QSize readable = QImage(fileName).size();

    Scene scene(QSize(60, 50));
    scene.view.loadSelector(fileName);
    scene.release(QPoint(5, 4));
    scene.release(QPoint(30, 20));

    QVERIFY(scene.view.coveredMask());
    QCOMPARE(scene.view.coveredMask()->size(), readable);
    QVERIFY(!scene.picture().isNull());
}

void TestWidgetImageView::shouldPickBeyondImageInLargerSelector()
{
    QTemporaryDir dir;
    const QString fileName = saveSelector(dir, QStringLiteral("large.png"), selectorPattern());
    QVERIFY(!fileName.isEmpty());

    // The 40 x 30 selector over a 30 x 20 image: the grey pick also takes the
    // block that lies beyond the image, at (35, 25).
    Scene scene(QSize(30, 20));
    scene.view.loadSelector(fileName);
    scene.release(QPoint(22, 11));

    const QImage *mask = scene.view.coveredMask();
    QVERIFY(mask);
    QCOMPARE(mask->size(), QSize(40, 30));
    // 32 grey pixels lie within the 30 x 20 image and 9 beyond it. The image limits where one can
    // click, not how far the pick extends.
    QCOMPARE(countSetBits(*mask), 41);
    QCOMPARE(mask->pixelIndex(36, 26), 1);
}

void TestWidgetImageView::shouldGiveEmptyMaskForUnreadableSelector()
{
    QTemporaryDir dir;
    QFile notAnImage(dir.filePath(QStringLiteral("broken.png")));
    QVERIFY(notAnImage.open(QIODevice::WriteOnly));
    notAnImage.write("not a png");
    notAnImage.close();

    // One file exists but holds no image, the other does not exist. In both cases a click gives a
    // mask that is not null but has size 0 x 0, and the picture stays as it was.
    for (const QString &fileName : {notAnImage.fileName(), dir.filePath(QStringLiteral("none.png"))}) {
        Scene scene(QSize(60, 50), QSize(70, 60), qRgb(10, 20, 30));
        const QImage before = scene.picture();
        scene.view.loadSelector(fileName);
        scene.release(QPoint(10, 10));

        QVERIFY(scene.view.coveredMask());
        QCOMPARE(scene.view.coveredMask()->size(), QSize(0, 0));
        COMPARE_IMAGES(scene.picture(), before);
    }
}

void TestWidgetImageView::shouldKeepMaskUntilNextPick()
{
    QTemporaryDir dir;
    const QString first = saveSelector(dir, QStringLiteral("first.png"), selectorPattern());
    QImage other(20, 20, QImage::Format_ARGB32);
    other.fill(qRgb(0, 0, 255));
    const QString second = saveSelector(dir, QStringLiteral("second.png"), other);

    Scene scene(QSize(60, 50));
    scene.view.loadSelector(first);
    scene.release(QPoint(5, 4));
    QVERIFY(scene.view.coveredMask());
    // Copies the image rather than keeping the pointer, so the later comparison does not depend on
    // what the view does with its own mask.
    const QImage picked = *scene.view.coveredMask();
    QCOMPARE(countSetBits(picked), 50);

    scene.view.clearSelector();
    scene.view.loadSelector(second);
    // Neither clearing the selector nor loading another one touches the mask. Until the next click
    // it describes the earlier selector, so its size may differ from that of the one loaded: 40 x
    // 30 here against 20 x 20.
    QVERIFY(scene.view.coveredMask());
    COMPARE_IMAGES(*scene.view.coveredMask(), picked);

    scene.release(QPoint(5, 4));
    QCOMPARE(scene.view.coveredMask()->size(), QSize(20, 20));
    QCOMPARE(countSetBits(*scene.view.coveredMask()), 400);
}

// Supplies main() with the application object that widgets need. The .moc include has to follow
// the class, because the Q_OBJECT class is defined in this source file and its meta-object code
// needs the full definition.
QTEST_MAIN(TestWidgetImageView)
#include "tst_widgetimageview.moc"
