#include <QCoreApplication>
#include <QGridLayout>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

#include <cmath>
#include <memory>

#include "support/imagecompare.h"
#include "generator/inputpoint.h"
#include "generator/damagemarks.h"
#include "view/compareoverlay.h"
#include "view/marktool.h"
#include "view/viewscale.h"
#include "view/widgetimageview.h"

Q_DECLARE_METATYPE(ViewScale)

namespace {

#define COMPARE_COLOURS(actual, expected) QCOMPARE(colourName(actual), colourName(expected))

// The image pixel a screen pixel shows, worked out in floating point from
// the rule "the pixel whose span holds the screen pixel's centre", apart
// from the integer arithmetic of ViewScale.
int expectedImagePixel(int screen, double zoom)
{
    return int(std::floor((screen + 0.5) / zoom));
}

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

// Every pixel a colour of its own, so that a picture tells which image
// pixel each screen pixel shows.
QImage numberedImage(const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 16 + (y / 256)));
    return image;
}

// A view in a scroll area with the form's layout around it, on screen, so
// that zooming resizes and scrolls as it does in the window.
struct ScrolledScene
{
    ScrolledScene(const QSize &imageSize, const QSize &areaSize)
        : image(numberedImage(imageSize))
    {
        auto *contents = new QWidget;
        auto *layout = new QGridLayout(contents);
        view = new WidgetImageView(contents);
        layout->addWidget(view, 0, 0);
        area.setWidgetResizable(true);
        area.setWidget(contents);
        area.resize(areaSize);
        area.show();
        view->setInputPoints(&points);
        view->setImage(&image);
        view->setPixelMovement(true);
        settle();
    }

    void settle()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }

    void scrollTo(int x, int y)
    {
        area.horizontalScrollBar()->setValue(x);
        area.verticalScrollBar()->setValue(y);
    }

    // The view's widget position under viewport position `at`.
    QPoint fromViewport(const QPoint &at) const { return view->mapFrom(area.viewport(), at); }

    void send(QEvent::Type type, const QPoint &widgetPos, Qt::MouseButtons buttons = Qt::NoButton)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, widgetPos, button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &event);
    }

    QImage picture() { return view->grab().toImage().convertToFormat(QImage::Format_ARGB32); }

    QImage image;
    QList<InputPoint> points;
    QScrollArea area;
    WidgetImageView *view = nullptr;
};

} // namespace

class TestViewZoom : public QObject
{
    Q_OBJECT

private slots:
    void shouldMapScreenAndImagePixelsOneWay_data();
    void shouldMapScreenAndImagePixelsOneWay();
    void shouldStepThroughZoomsAndFit();

    void shouldShowImagePixelUnderEveryScreenPixel_data();
    void shouldShowImagePixelUnderEveryScreenPixel();
    void shouldGrabAndDropAtPixelUnderCursor_data();
    void shouldGrabAndDropAtPixelUnderCursor();
    void shouldPickAreaOfPixelUnderCursor_data();
    void shouldPickAreaOfPixelUnderCursor();
    void shouldCentreDiscRingAndGridOnTheirPixels_data();
    void shouldCentreDiscRingAndGridOnTheirPixels();
    void shouldCentreMarksOnKnownScreenPixels_data();
    void shouldCentreMarksOnKnownScreenPixels();
    void shouldKeepPixelUnderCursorWhileWheelZooming();
    void shouldOpenLargeImageFittedAndSmallAtFullSize();
    void shouldKeepFullSizeSameAsUnzoomed();

    void shouldTintDamageOverOutputOnly();
    void shouldKeepThinDamageVisibleZoomedOut();
    void shouldTintEditedMarksAsIfLentAfresh_data();
    void shouldTintEditedMarksAsIfLentAfresh();
    void shouldMarkThePixelsUnderAStroke_data();
    void shouldMarkThePixelsUnderAStroke();
    void shouldDragTheCompareDividerOverThePixels_data();
    void shouldDragTheCompareDividerOverThePixels();
};

void TestViewZoom::shouldMapScreenAndImagePixelsOneWay_data()
{
    QTest::addColumn<ViewScale>("zoom");
    QTest::newRow("100 %") << ViewScale(1, 1);
    QTest::newRow("300 %") << ViewScale(3, 1);
    QTest::newRow("150 %") << ViewScale(3, 2);
    QTest::newRow("66 %") << ViewScale(2, 3);
    QTest::newRow("12.5 %") << ViewScale(1, 8);
    QTest::newRow("fit 1500 / 12000") << ViewScale(1500, 12000);
    QTest::newRow("fit 977 / 800") << ViewScale(977, 800);
}

void TestViewZoom::shouldMapScreenAndImagePixelsOneWay()
{
    QFETCH(ViewScale, zoom);
    for (int s = -50; s < 3000; ++s) {
        const int i = zoom.toImage(s);
        QCOMPARE(i, expectedImagePixel(s, zoom.factor()));
        // Screen pixel s lies in the span of the image pixel it shows.
        QVERIFY(zoom.toScreen(i) <= s);
        QVERIFY(s < zoom.toScreen(i + 1));
    }
    for (int i = 0; i < 500; ++i) {
        if (zoom.toScreen(i + 1) > zoom.toScreen(i)) {
            QCOMPARE(zoom.toImage(zoom.centre(i)), i);
        }
    }
}

void TestViewZoom::shouldStepThroughZoomsAndFit()
{
    ViewScale zoom;
    zoom = zoom.stepIn();
    QCOMPARE(zoom, ViewScale(3, 2));
    QCOMPARE(zoom.stepOut(), ViewScale(1, 1));
    QCOMPARE(ViewScale(1500, 12000).stepIn(), ViewScale(1, 6));
    QCOMPARE(ViewScale::maximum().stepIn(), ViewScale::maximum());
    QCOMPARE(ViewScale::minimum().stepOut(), ViewScale::minimum());

    const ViewScale fit = ViewScale::fitting(QSize(12000, 12000), QSize(1500, 900));
    QCOMPARE(fit, ViewScale(900, 12000));
    QCOMPARE(fit.toScreen(QSize(12000, 12000)), QSize(900, 900));
    QCOMPARE(ViewScale::fitting(QSize(4000, 3000), QSize(1600, 1000)).toScreen(QSize(4000, 3000)),
             QSize(1333, 1000));
}

void TestViewZoom::shouldShowImagePixelUnderEveryScreenPixel_data()
{
    QTest::addColumn<ViewScale>("zoom");
    QTest::newRow("300 %") << ViewScale(3, 1);
    QTest::newRow("150 %") << ViewScale(3, 2);
    QTest::newRow("66 %") << ViewScale(2, 3);
    QTest::newRow("25 %") << ViewScale(1, 4);
}

void TestViewZoom::shouldShowImagePixelUnderEveryScreenPixel()
{
    QFETCH(ViewScale, zoom);
    ScrolledScene scene(QSize(300, 200), QSize(400, 300));
    scene.view->zoomAround(zoom, QPoint(0, 0));
    scene.settle();
    const QImage picture = scene.picture();
    const QPoint offset = scene.view->imageOffset();
    const QSize shown = zoom.toScreen(scene.image.size());
    QCOMPARE(scene.view->minimumSize(), shown + QSize(2, 2));
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QPoint imagePixel(expectedImagePixel(x, zoom.factor()), expectedImagePixel(y, zoom.factor()));
            const QRgb actual = picture.pixel(offset + QPoint(x, y));
            if (actual != scene.image.pixel(imagePixel))
                QFAIL(qPrintable(QStringLiteral("screen (%1, %2) shows %3, expected image pixel (%4, %5)")
                                     .arg(x).arg(y).arg(colourName(actual)).arg(imagePixel.x()).arg(imagePixel.y())));
        }
    }
    // The frame runs one pixel outside what is shown.
    COMPARE_COLOURS(picture.pixel(offset + QPoint(shown.width(), shown.height())), qRgb(0, 0, 0));
    COMPARE_COLOURS(picture.pixel(offset - QPoint(1, 1)), qRgb(0, 0, 0));
}

void TestViewZoom::shouldGrabAndDropAtPixelUnderCursor_data()
{
    QTest::addColumn<ViewScale>("zoom");
    QTest::addColumn<QPoint>("scroll");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QPoint>("target");

    QTest::newRow("400 %, scrolled") << ViewScale(4, 1) << QPoint(600, 350) << QPoint(190, 110) << QPoint(230, 140);
    QTest::newRow("300 %, at the start") << ViewScale(3, 1) << QPoint(0, 0) << QPoint(40, 30) << QPoint(70, 60);
    QTest::newRow("150 %, scrolled") << ViewScale(3, 2) << QPoint(120, 90) << QPoint(120, 100) << QPoint(150, 130);
    QTest::newRow("66 %") << ViewScale(2, 3) << QPoint(0, 0) << QPoint(200, 150) << QPoint(37, 251);
    QTest::newRow("25 %") << ViewScale(1, 4) << QPoint(0, 0) << QPoint(300, 200) << QPoint(401, 297);
}

void TestViewZoom::shouldGrabAndDropAtPixelUnderCursor()
{
    QFETCH(ViewScale, zoom);
    QFETCH(QPoint, scroll);
    QFETCH(QPoint, point);
    QFETCH(QPoint, target);

    ScrolledScene scene(QSize(480, 360), QSize(500, 400));
    scene.points << makePoint(point.x(), point.y());
    scene.view->zoomAround(zoom, QPoint(0, 0));
    scene.settle();
    scene.scrollTo(scroll.x(), scroll.y());
    QCOMPARE(scene.area.horizontalScrollBar()->value(), scroll.x());
    QCOMPARE(scene.area.verticalScrollBar()->value(), scroll.y());

    // Where the point and the target are in the viewport, worked out from
    // the scroll position, the centring offset and the zoom.
    const QPoint contents = scene.view->mapTo(scene.area.widget(), scene.view->imageOffset());
    auto inViewport = [&](const QPoint &imagePixel) {
        return contents - scroll + zoom.toScreen(imagePixel);
    };
    const QPoint grabAt = scene.fromViewport(inViewport(point) + QPoint(2, -3));
    QSignalSpy moved(scene.view, &WidgetImageView::pixelsMoved);
    scene.send(QEvent::MouseMove, grabAt);
    scene.send(QEvent::MouseButtonPress, grabAt, Qt::LeftButton);
    // Every screen pixel of the target's span drops the point on it.
    const QPoint first = inViewport(target);
    const QPoint next = inViewport(target + QPoint(1, 1));
    for (int y = first.y(); y < next.y(); ++y) {
        for (int x = first.x(); x < next.x(); ++x) {
            scene.send(QEvent::MouseMove, scene.fromViewport(QPoint(x, y)), Qt::LeftButton);
            QCOMPARE(QPoint(scene.points.at(0).x, scene.points.at(0).y), target);
        }
    }
    scene.send(QEvent::MouseButtonRelease, scene.fromViewport(first));
    QCOMPARE(moved.count(), 1);
    // A screen pixel beside the span drops it beside the target.
    scene.send(QEvent::MouseButtonPress, scene.fromViewport(first), Qt::LeftButton);
    scene.send(QEvent::MouseMove, scene.fromViewport(next), Qt::LeftButton);
    QCOMPARE(QPoint(scene.points.at(0).x, scene.points.at(0).y),
             QPoint(zoom.toImage(zoom.toScreen(target.x() + 1)), zoom.toImage(zoom.toScreen(target.y() + 1))));
    QVERIFY(scene.points.at(0).x > target.x());
}

void TestViewZoom::shouldPickAreaOfPixelUnderCursor_data()
{
    QTest::addColumn<ViewScale>("zoom");
    QTest::addColumn<QPoint>("scroll");
    QTest::addColumn<QPoint>("pixel");

    QTest::newRow("400 %, scrolled, on the stripe") << ViewScale(4, 1) << QPoint(600, 350) << QPoint(200, 120);
    QTest::newRow("400 %, scrolled, beside it") << ViewScale(4, 1) << QPoint(600, 350) << QPoint(201, 120);
    QTest::newRow("300 %, at the start, before it") << ViewScale(3, 1) << QPoint(0, 0) << QPoint(199, 40);
    QTest::newRow("150 %, scrolled, on the stripe") << ViewScale(3, 2) << QPoint(120, 90) << QPoint(200, 100);
    QTest::newRow("66 %") << ViewScale(2, 3) << QPoint(0, 0) << QPoint(200, 150);
    QTest::newRow("25 %") << ViewScale(1, 4) << QPoint(0, 0) << QPoint(200, 200);
}

// A click on a selector picks the area of the colour drawn under the
// cursor: a one-pixel stripe tells a pick one pixel off from the right one.
void TestViewZoom::shouldPickAreaOfPixelUnderCursor()
{
    QFETCH(ViewScale, zoom);
    QFETCH(QPoint, scroll);
    QFETCH(QPoint, pixel);

    const QSize size(480, 360);
    QImage selector(size, QImage::Format_RGB32);
    selector.fill(qRgb(200, 0, 0));
    {
        QPainter painter(&selector);
        painter.fillRect(QRect(QPoint(201, 0), QPoint(size.width() - 1, size.height() - 1)), QColor(0, 0, 200));
        painter.fillRect(QRect(200, 0, 1, size.height()), QColor(0, 160, 0));
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("selector.png"));
    QVERIFY(selector.save(fileName));

    ScrolledScene scene(size, QSize(500, 400));
    scene.view->setPixelMovement(false);
    scene.view->loadSelector(fileName);
    scene.view->zoomAround(zoom, QPoint(0, 0));
    scene.settle();
    scene.scrollTo(scroll.x(), scroll.y());
    QCOMPARE(scene.area.horizontalScrollBar()->value(), scroll.x());
    QCOMPARE(scene.area.verticalScrollBar()->value(), scroll.y());

    const QPoint contents = scene.view->mapTo(scene.area.widget(), scene.view->imageOffset());
    const QPoint clickAt = scene.fromViewport(contents - scroll + zoom.toScreen(pixel));
    // The pixel drawn there: the one asked for, unless zoomed out so far that
    // it has no screen pixel of its own.
    const QPoint shown = scene.view->imagePixelAt(clickAt);
    if (zoom.factor() >= 1.0)
        QCOMPARE(shown, pixel);
    QCOMPARE(shown, zoom.toImage(zoom.toScreen(pixel)));
    COMPARE_COLOURS(scene.picture().pixel(clickAt), scene.image.pixel(shown));

    scene.send(QEvent::MouseButtonPress, clickAt, Qt::LeftButton);
    scene.send(QEvent::MouseButtonRelease, clickAt);
    const QImage *mask = scene.view->coveredMask();
    QVERIFY(mask);
    QCOMPARE(mask->size(), size);
    const QRgb picked = selector.pixel(shown);
    int inArea = 0;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const bool expected = selector.pixel(x, y) == picked;
            if (mask->pixelIndex(x, y) != (expected ? 1 : 0))
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) %3 the area").arg(x).arg(y).arg(expected ? "left out of" : "put into")));
            inArea += expected;
        }
    }
    QVERIFY(inArea > 0);
}

void TestViewZoom::shouldCentreDiscRingAndGridOnTheirPixels_data()
{
    QTest::addColumn<ViewScale>("zoom");
    QTest::newRow("400 %") << ViewScale(4, 1);
    QTest::newRow("150 %") << ViewScale(3, 2);
    QTest::newRow("50 %") << ViewScale(1, 2);
}

void TestViewZoom::shouldCentreDiscRingAndGridOnTheirPixels()
{
    QFETCH(ViewScale, zoom);
    const QRgb colour = qRgb(10, 200, 90);
    ScrolledScene scene(QSize(120, 90), QSize(700, 500));
    scene.image.fill(qRgb(250, 250, 250));
    scene.points << makePoint(61, 45, colour);
    scene.view->zoomAround(zoom, QPoint(0, 0));
    scene.view->setPixelHighlighted(true);
    scene.view->setRadius(50);
    scene.view->setBasicGridShowed(true);
    scene.settle();

    const QPoint centre = scene.view->widgetPointOf(QPoint(61, 45));
    QCOMPARE(scene.view->imagePixelAt(centre), QPoint(61, 45));
    QImage picture = scene.picture();
    COMPARE_COLOURS(picture.pixel(centre), colour);
    // The disc keeps its size on screen: outline 7 pixels left of its centre.
    COMPARE_COLOURS(picture.pixel(centre - QPoint(7, 0)), qRgb(0, 0, 0));

    // Hovering the centre grabs the point and rings it.
    scene.send(QEvent::MouseMove, centre + QPoint(5, 5));
    picture = scene.picture();
    COMPARE_COLOURS(picture.pixel(centre + QPoint(8, 0)), qRgb(255, 255, 255));

    // Grid lines lie on the first screen pixel of image columns and rows 0
    // and 50, from the image's top edge to the frame's bottom edge.
    const QPoint offset = scene.view->imageOffset();
    const int x50 = offset.x() + zoom.toScreen(50);
    const int y50 = offset.y() + zoom.toScreen(50);
    COMPARE_COLOURS(picture.pixel(x50, offset.y() + 2), qRgb(0, 200, 0));
    COMPARE_COLOURS(picture.pixel(offset.x() + 2, y50), qRgb(0, 200, 0));
    COMPARE_COLOURS(picture.pixel(x50 - 1, offset.y() + 2), qRgb(250, 250, 250));
    COMPARE_COLOURS(picture.pixel(offset.x() + 2, y50 + 1), qRgb(250, 250, 250));
    // Each line is the boundary between image pixels 49 and 50 on screen.
    QVERIFY(scene.view->imagePixelAt(QPoint(x50, y50)).x() >= 50);
    QVERIFY(scene.view->imagePixelAt(QPoint(x50, y50)).y() >= 50);
    QCOMPARE(scene.view->imagePixelAt(QPoint(x50 - 1, y50 - 1)), QPoint(49, 49));
}

void TestViewZoom::shouldCentreMarksOnKnownScreenPixels_data()
{
    QTest::addColumn<ViewScale>("zoom");
    QTest::addColumn<QPoint>("screen"); // of image pixel (61, 45), from the image's corner
    // Image pixel i covers screen pixels zoom * i to zoom * (i + 1) - 1; a
    // mark sits on the middle one, the first of the middle two on an even
    // span.
    QTest::newRow("200 %") << ViewScale(2, 1) << QPoint(122, 90);
    QTest::newRow("400 %") << ViewScale(4, 1) << QPoint(245, 181);
    QTest::newRow("300 %") << ViewScale(3, 1) << QPoint(184, 136);
    QTest::newRow("100 %") << ViewScale(1, 1) << QPoint(61, 45);
}

// Where a point's mark goes on screen, against positions worked out by hand
// rather than against the view's own centre().
void TestViewZoom::shouldCentreMarksOnKnownScreenPixels()
{
    QFETCH(ViewScale, zoom);
    QFETCH(QPoint, screen);
    QCOMPARE(zoom.centre(QPoint(61, 45)), screen);

    const QRgb colour = qRgb(10, 200, 90);
    ScrolledScene scene(QSize(120, 90), QSize(700, 500));
    scene.image.fill(qRgb(250, 250, 250));
    scene.points << makePoint(61, 45, colour);
    scene.view->zoomAround(zoom, QPoint(0, 0));
    scene.view->setPixelHighlighted(true);
    scene.settle();
    const QPoint centre = scene.view->imageOffset() + screen;
    QCOMPARE(scene.view->widgetPointOf(QPoint(61, 45)), centre);
    // The disc drawn there is as wide on either side of it.
    const QImage picture = scene.picture();
    COMPARE_COLOURS(picture.pixel(centre), colour);
    for (const QPoint &side : { QPoint(7, 0), QPoint(-7, 0), QPoint(0, 7), QPoint(0, -7) })
        COMPARE_COLOURS(picture.pixel(centre + side), qRgb(0, 0, 0));
    for (const QPoint &beyond : { QPoint(9, 0), QPoint(-9, 0), QPoint(0, 9), QPoint(0, -9) })
        COMPARE_COLOURS(picture.pixel(centre + beyond), qRgb(250, 250, 250));
}

void TestViewZoom::shouldKeepPixelUnderCursorWhileWheelZooming()
{
    ScrolledScene scene(QSize(800, 600), QSize(500, 400));
    const QPoint inViewport(300, 120);
    QSignalSpy zoomed(scene.view, &WidgetImageView::zoomChanged);
    const ViewScale opened = scene.view->viewScale();
    // The image opens fitted; every zoom below stays large enough to scroll,
    // so the pixel under the cursor can stay there.
    for (int notches : {2, 3, -1, -2}) {
        const QPoint before = scene.view->imagePixelAt(scene.fromViewport(inViewport));
        const QPoint at = scene.fromViewport(inViewport);
        QWheelEvent wheel(at, scene.view->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(scene.view, &wheel);
        QVERIFY(wheel.isAccepted());
        scene.settle();
        const QPoint after = scene.view->imagePixelAt(scene.fromViewport(inViewport));
        QVERIFY2((after - before).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("(%1, %2) moved to (%3, %4)")
                                .arg(before.x()).arg(before.y()).arg(after.x()).arg(after.y())));
    }
    QCOMPARE(zoomed.count(), 4);
    QCOMPARE(scene.view->viewScale(), opened.stepIn().stepIn());

    // Without Ctrl the wheel is left to the scroll area.
    const QPoint at = scene.fromViewport(inViewport);
    QWheelEvent plain(at, scene.view->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(scene.view, &plain);
    QVERIFY(!plain.isAccepted());
    QCOMPARE(zoomed.count(), 4);
}

void TestViewZoom::shouldOpenLargeImageFittedAndSmallAtFullSize()
{
    ScrolledScene scene(QSize(200, 150), QSize(500, 400));
    QCOMPARE(scene.view->viewScale(), ViewScale(1, 1));

    QImage large = numberedImage(QSize(2400, 1200));
    scene.view->setImage(&large);
    scene.settle();
    QVERIFY(scene.view->viewScale() < ViewScale(1, 1));
    // The whole image and its frame fit the viewport: no scroll bar needed.
    QVERIFY(scene.view->minimumWidth() <= scene.area.viewport()->width());
    QVERIFY(scene.view->minimumHeight() <= scene.area.viewport()->height());
    QCOMPARE(scene.area.horizontalScrollBar()->maximum(), 0);

    // Zoomed by hand, the zoom stays when the same canvas comes back.
    scene.view->zoomReset();
    QImage sameSize = numberedImage(QSize(2400, 1200));
    scene.view->setImage(&sameSize);
    QCOMPARE(scene.view->viewScale(), ViewScale(1, 1));

    // "Fit" may enlarge, and follows the area's size.
    scene.view->setImage(&scene.image);
    scene.view->zoomToFit();
    scene.settle();
    const ViewScale fitted = scene.view->viewScale();
    QVERIFY(ViewScale(1, 1) < fitted);
    scene.area.resize(700, 500);
    scene.settle();
    QVERIFY(fitted < scene.view->viewScale());
}

void TestViewZoom::shouldKeepFullSizeSameAsUnzoomed()
{
    // Zooming in and back to 100 % paints what a view never zoomed paints.
    ScrolledScene zoomed(QSize(200, 150), QSize(500, 400));
    ScrolledScene plain(QSize(200, 150), QSize(500, 400));
    for (ScrolledScene *scene : {&zoomed, &plain}) {
        scene->points << makePoint(20, 30) << makePoint(199, 149, qRgb(1, 2, 3));
        scene->view->setPixelHighlighted(true);
        scene->view->setRadius(40);
        scene->view->setBasicGridShowed(true);
    }
    zoomed.view->zoomIn();
    zoomed.view->zoomIn();
    zoomed.view->zoomReset();
    zoomed.settle();
    COMPARE_IMAGES(zoomed.picture(), plain.picture());
    QCOMPARE(zoomed.view->minimumSize(), QSize(202, 152));
}

void TestViewZoom::shouldTintDamageOverOutputOnly()
{
    ScrolledScene scene(QSize(60, 40), QSize(300, 200));
    QImage output(60, 40, QImage::Format_ARGB32);
    output.fill(qRgb(20, 40, 60));
    QImage finalImage = output.copy();
    QImage mask(60, 40, QImage::Format_ARGB32);
    mask.fill(qRgba(0, 0, 0, 0));
    for (int x = 0; x < 60; ++x)
        mask.setPixel(x, 10, qRgba(0, 0, 0, 255));
    scene.view->setOutputImage(&output);
    scene.view->setFinalImage(&finalImage);
    scene.view->setImage(&output);
    scene.view->setDamageMask(mask);
    scene.view->setDisplayMode(WidgetImageView::DisplayImage);

    QImage expected(1, 1, QImage::Format_ARGB32);
    expected.fill(qRgb(20, 40, 60));
    {
        QPainter painter(&expected);
        painter.drawImage(0, 0, [] {
            QImage tint(1, 1, QImage::Format_ARGB32);
            tint.fill(WidgetImageView::damageTint());
            return tint;
        }());
    }
    const QRgb tinted = expected.pixel(0, 0);
    const QPoint offset = scene.view->imageOffset();
    QImage picture = scene.picture();
    COMPARE_COLOURS(picture.pixel(offset + QPoint(30, 10)), tinted);
    COMPARE_COLOURS(picture.pixel(offset + QPoint(30, 11)), qRgb(20, 40, 60));
    // The image itself is untouched.
    COMPARE_COLOURS(output.pixel(30, 10), qRgb(20, 40, 60));

    scene.view->setDisplayMode(WidgetImageView::DisplayOutput);
    COMPARE_COLOURS(scene.picture().pixel(offset + QPoint(30, 10)), tinted);
    scene.view->setDisplayMode(WidgetImageView::DisplayFinal);
    COMPARE_COLOURS(scene.picture().pixel(offset + QPoint(30, 10)), qRgb(20, 40, 60));

    scene.view->setDisplayMode(WidgetImageView::DisplayImage);
    scene.view->setDamageShown(false);
    COMPARE_COLOURS(scene.picture().pixel(offset + QPoint(30, 10)), qRgb(20, 40, 60));
    scene.view->setDamageShown(true);
    scene.view->setDamageMask(QImage());
    COMPARE_COLOURS(scene.picture().pixel(offset + QPoint(30, 10)), qRgb(20, 40, 60));
}

void TestViewZoom::shouldKeepThinDamageVisibleZoomedOut()
{
    ScrolledScene scene(QSize(400, 320), QSize(300, 200));
    QImage output = numberedImage(QSize(400, 320));
    QImage mask(400, 320, QImage::Format_ARGB32);
    mask.fill(qRgba(0, 0, 0, 0));
    for (int y = 0; y < 320; ++y)
        mask.setPixel(201, y, qRgba(0, 0, 0, 255));
    scene.view->setOutputImage(&output);
    scene.view->setImage(&output);
    scene.view->setDamageMask(mask);
    for (const ViewScale &zoom : {ViewScale(1, 3), ViewScale(1, 4), ViewScale(1, 8), ViewScale(2, 3)}) {
        scene.view->zoomAround(zoom, QPoint(0, 0));
        scene.settle();
        const QImage picture = scene.picture();
        const QPoint offset = scene.view->imageOffset();
        // The screen column whose pixels stand for image column 201.
        int column = 0;
        while (zoom.toImage(column + 1) <= 201)
            ++column;
        const int row = zoom.toScreen(100);
        QVERIFY2(picture.pixel(offset + QPoint(column, row)) != output.pixel(zoom.toImage(column), 100),
                 qPrintable(QStringLiteral("column %1 at zoom %2 is not tinted").arg(column).arg(zoom.factor())));
        QCOMPARE(picture.pixel(offset + QPoint(column + 2, row)),
                 output.pixel(zoom.toImage(column + 2), zoom.toImage(row)));
    }
}

void TestViewZoom::shouldTintEditedMarksAsIfLentAfresh_data()
{
    QTest::addColumn<ViewScale>("zoom");
    QTest::addColumn<QRect>("edit");
    QTest::addColumn<bool>("mark");

    // The mask is 203 x 151, odd on both sides, so that every level of
    // blocks has a short last block; it is damaged along a diagonal and in
    // the block (40, 30) to (59, 49).
    const QRect unmarkedBlock(100, 20, 8, 8);
    const QRect insideBlock(40, 30, 20, 20);
    const QRect lastCorner(200, 148, 3, 3);
    const QRect onDiagonal(64, 64, 16, 16);
    for (const ViewScale &zoom : {ViewScale(1, 1), ViewScale(1, 2), ViewScale(1, 3), ViewScale(1, 8)}) {
        const QByteArray at = QByteArray::number(zoom.factor() * 100, 'g', 4) + " %";
        QTest::newRow(("marked where nothing was, " + at).constData()) << zoom << unmarkedBlock << true;
        QTest::newRow(("the block erased, " + at).constData()) << zoom << insideBlock << false;
        QTest::newRow(("the last corner marked, " + at).constData()) << zoom << lastCorner << true;
        QTest::newRow(("a gap erased in the diagonal, " + at).constData()) << zoom << onDiagonal << false;
    }
}

// Marks edited in place and announced with damageChanged are tinted, at any
// zoom, exactly as the same marks lent to a new view: the blocks kept for
// zooming out follow both marking and erasing.
void TestViewZoom::shouldTintEditedMarksAsIfLentAfresh()
{
    QFETCH(ViewScale, zoom);
    QFETCH(QRect, edit);
    QFETCH(bool, mark);
    const QSize size(203, 151);
    QImage marks(size, QImage::Format_ARGB32);
    marks.fill(qRgba(0, 0, 0, 0));
    for (int i = 0; i < 151; ++i)
        marks.setPixel(i, i, qRgba(0, 0, 0, 255));
    for (int y = 30; y < 50; ++y)
        for (int x = 40; x < 60; ++x)
            marks.setPixel(x, y, qRgba(0, 0, 0, 255));

    ScrolledScene edited(size, QSize(300, 200));
    ScrolledScene fresh(size, QSize(300, 200));
    for (ScrolledScene *scene : {&edited, &fresh}) {
        scene->view->setOutputImage(&scene->image);
        scene->view->setDisplayMode(WidgetImageView::DisplayOutput);
        scene->view->zoomAround(zoom, QPoint(0, 0));
        scene->settle();
    }
    edited.view->lendDamageMask(&marks);
    const QImage before = edited.picture();
    for (int y = edit.top(); y <= edit.bottom(); ++y)
        for (int x = edit.left(); x <= edit.right(); ++x)
            marks.setPixel(x, y, qRgba(0, 0, 0, mark ? 255 : 0));
    edited.view->damageChanged(edit);
    fresh.view->setDamageMask(marks.copy());

    const QImage after = edited.picture();
    COMPARE_IMAGES(after, fresh.picture());
    // The edit shows.
    QVERIFY(after != before);
}

void TestViewZoom::shouldMarkThePixelsUnderAStroke_data()
{
    QTest::addColumn<ViewScale>("zoom");
    QTest::addColumn<QPointF>("scroll"); // share of each scroll bar's range
    QTest::addColumn<int>("size");

    QTest::newRow("100 %, size 1") << ViewScale(1, 1) << QPointF(0, 0) << 1;
    QTest::newRow("50 %, size 1") << ViewScale(1, 2) << QPointF(0, 0) << 1;
    QTest::newRow("33 %, size 3") << ViewScale(1, 3) << QPointF(0, 0) << 3;
    QTest::newRow("150 %, scrolled to the middle, size 1") << ViewScale(3, 2) << QPointF(0.5, 0.5) << 1;
    QTest::newRow("400 %, scrolled to the end, size 1") << ViewScale(4, 1) << QPointF(1, 1) << 1;
    QTest::newRow("400 %, scrolled a little, size 200") << ViewScale(4, 1) << QPointF(0.2, 0.7) << 200;
    QTest::newRow("800 %, scrolled, size 2") << ViewScale(8, 1) << QPointF(0.6, 0.3) << 2;
    QTest::newRow("67 %, size 200") << ViewScale(2, 3) << QPointF(0, 0) << 200;
}

// A stroke through three points of what the scroll area shows marks the
// brush along the lines between the image pixels shown there, worked out
// apart from the view, and nothing else; the marks show where they were
// painted.
void TestViewZoom::shouldMarkThePixelsUnderAStroke()
{
    QFETCH(ViewScale, zoom);
    QFETCH(QPointF, scroll);
    QFETCH(int, size);
    ScrolledScene scene(QSize(300, 200), QSize(400, 300));
    scene.image.fill(qRgb(90, 120, 60));
    scene.view->setOutputImage(&scene.image);
    scene.view->setDisplayMode(WidgetImageView::DisplayOutput);
    scene.view->setPixelMovement(false);
    auto *tool = new MarkTool(scene.view);
    tool->setMarks(DamageMarks::blank(scene.image.size()));
    tool->setMode(MarkTool::Mode::Brush);
    tool->setActive(true);
    tool->setBrushSize(size);
    scene.view->zoomAround(zoom, QPoint(0, 0));
    scene.settle();
    scene.scrollTo(qRound(scroll.x() * scene.area.horizontalScrollBar()->maximum()),
                   qRound(scroll.y() * scene.area.verticalScrollBar()->maximum()));
    scene.settle();

    // Three points on the part of the image in sight.
    const QRect onViewport(scene.view->mapTo(scene.area.viewport(), scene.view->screenRectOf(scene.image.rect()).topLeft()),
                           zoom.toScreen(scene.image.size()));
    const QRect seen = onViewport & scene.area.viewport()->rect();
    QVERIFY(seen.width() > 20 && seen.height() > 20);
    const QPointF shares[] = {{0.1, 0.2}, {0.85, 0.75}, {0.9, 0.15}};
    QVector<QPoint> widgetPoints;
    QVector<QPoint> pixels;
    const QPoint offset = scene.view->imageOffset();
    for (const QPointF &share : shares) {
        const QPoint inViewport(seen.left() + int(share.x() * (seen.width() - 1)),
                                seen.top() + int(share.y() * (seen.height() - 1)));
        const QPoint widget = scene.fromViewport(inViewport);
        widgetPoints << widget;
        pixels << QPoint(expectedImagePixel(widget.x() - offset.x(), zoom.factor()),
                         expectedImagePixel(widget.y() - offset.y(), zoom.factor()));
    }
    QSignalSpy finished(tool, &MarkTool::strokeFinished);
    scene.send(QEvent::MouseButtonPress, widgetPoints[0], Qt::LeftButton);
    scene.send(QEvent::MouseMove, widgetPoints[1], Qt::LeftButton);
    scene.send(QEvent::MouseMove, widgetPoints[2], Qt::LeftButton);
    scene.send(QEvent::MouseButtonRelease, widgetPoints[2]);
    QCOMPARE(finished.count(), 1);

    QImage expected = DamageMarks::blank(scene.image.size());
    DamageMarks::line(&expected, pixels[0], pixels[1], size, true);
    DamageMarks::line(&expected, pixels[1], pixels[2], size, true);
    COMPARE_IMAGES(tool->marks(), expected);
    // The mouse moves on without a button: nothing more is marked.
    scene.send(QEvent::MouseMove, widgetPoints[0]);
    COMPARE_IMAGES(tool->marks(), expected);

    // Tinted where the mouse went, at whatever zoom.
    const QImage picture = scene.picture();
    for (const QPoint &widget : widgetPoints)
        QVERIFY(picture.pixel(widget) != scene.image.pixel(0, 0));
}

void TestViewZoom::shouldDragTheCompareDividerOverThePixels_data()
{
    QTest::addColumn<ViewScale>("zoom");
    QTest::newRow("100 %") << ViewScale(1, 1);
    QTest::newRow("50 %") << ViewScale(1, 2);
    QTest::newRow("300 %") << ViewScale(3, 1);
}

// Left of the divider the view shows the image before, right of it its
// own: the divider sits where it was dropped, between two image columns.
void TestViewZoom::shouldDragTheCompareDividerOverThePixels()
{
    QFETCH(ViewScale, zoom);
    ScrolledScene scene(QSize(120, 80), QSize(400, 300));
    QImage before(scene.image.size(), QImage::Format_ARGB32);
    before.fill(qRgb(200, 10, 10));
    scene.view->setOutputImage(&scene.image);
    scene.view->setDisplayMode(WidgetImageView::DisplayOutput);
    auto *compare = new CompareOverlay(scene.view);
    compare->setBefore(&before);
    compare->setShown(true);
    QCOMPARE(compare->dividerColumn(), 60);
    scene.view->zoomAround(zoom, QPoint(0, 0));
    scene.settle();

    const int column = 30;
    const QPoint at = scene.view->screenRectOf(QRect(column, 40, 1, 1)).topLeft();
    scene.send(QEvent::MouseButtonPress, scene.view->screenRectOf(QRect(100, 40, 1, 1)).center(), Qt::LeftButton);
    scene.send(QEvent::MouseMove, at, Qt::LeftButton);
    scene.send(QEvent::MouseButtonRelease, at);
    QCOMPARE(compare->dividerColumn(), column);

    const QImage picture = scene.picture();
    const QPoint offset = scene.view->imageOffset();
    const QSize shownSize = zoom.toScreen(scene.image.size());
    // Low in the image, clear of the labels at its top.
    const int y = offset.y() + shownSize.height() - 2;
    const int row = expectedImagePixel(y - offset.y(), zoom.factor());
    for (int x = offset.x(); x < offset.x() + shownSize.width(); ++x) {
        if (qAbs(x - at.x()) <= 12)
            continue; // the divider's line and its handle
        const int imageColumn = expectedImagePixel(x - offset.x(), zoom.factor());
        const QImage &side = imageColumn < column ? before : scene.image;
        QCOMPARE(colourName(picture.pixel(x, y)), colourName(side.pixel(imageColumn, row)));
    }
    // Hidden, the view is its own again.
    compare->setShown(false);
    const QImage plain = scene.picture();
    const QRect left = scene.view->screenRectOf(QRect(3, 61, 1, 1));
    QVERIFY(!left.isEmpty());
    QCOMPARE(colourName(plain.pixel(left.topLeft())), colourName(scene.image.pixel(3, 61)));
}

QTEST_MAIN(TestViewZoom)
#include "tst_viewzoom.moc"
