// Times the image view with a million highlighted points on a 4K image, seen
// through a 1000 x 800 viewport: one full repaint of the viewport and one
// hover step, next to what drawing every disc and scanning the whole list
// would cost. Run by hand; prints a table.

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>

#include <cstdio>
#include <string>

#include "generator/inputpoint.h"
#include "view/pointindex.h"
#include "view/widgetimageview.h"
#include "support/timing.h"

namespace {

const QSize imageSize(3840, 2160);
const QSize viewportSize(1000, 800);
// Spread over the 3840 x 2160 = 8,294,400 pixels, this is about one point for every 8 pixels, so
// the 14-pixel discs drawn below overlap heavily.
const int pointCount = 1000000;

void printRow(const char *what, int repeats, const Timing &timing)
{
    std::printf("| %-52s | %7d | %11.3f | %9.3f |\n", what, repeats, timing.median, timing.best);
}

void sendMove(QWidget *view, const QPoint &pos, Qt::MouseButtons buttons)
{
    // sendEvent runs the view's handler before it returns, so the handler's work falls inside the
    // timed call; a posted event would only be queued.
    QMouseEvent event(QEvent::MouseMove, pos, Qt::NoButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &event);
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before the QApplication, whose constructor picks the platform plugin. A value
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QImage image(imageSize, QImage::Format_ARGB32);
    image.fill(qRgba(0, 0, 0, 0));
    // The fixed seed gives the same points on every run, which keeps runs comparable. The random
    // hover positions further down continue the same stream.
    QRandomGenerator random(2024);
    QList<InputPoint> points;
    points.reserve(pointCount);
    for (int i = 0; i < pointCount; ++i) {
        InputPoint point;
        // bounded() leaves out its upper limit, so x stays in 0 to 3839, y in 0 to 2159 and each
        // channel in 0 to 255.
        point.x = random.bounded(imageSize.width());
        point.y = random.bounded(imageSize.height());
        point.red = random.bounded(256);
        point.green = random.bounded(256);
        point.blue = random.bounded(256);
        points.append(point);
    }

    QScrollArea scrollArea;
    scrollArea.setFrameShape(QFrame::NoFrame);
    scrollArea.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea.resize(viewportSize);
    // setWidget() below hands the view to the scroll area, which deletes it. The image and the
    // points are declared earlier, so they outlive the view that is given their addresses.
    auto *view = new WidgetImageView;
    view->setInputPoints(&points);
    view->setImage(&image);
    view->setRadius(200);
    view->resize(view->minimumSize());
    scrollArea.setWidget(view);
    scrollArea.show();
    // A scroll bar clamps its value to a range that follows from the sizes of the view and the
    // viewport, so scrolling has to wait until both are set up. The hidden bars still scroll from
    // code.
    scrollArea.horizontalScrollBar()->setValue(1400);
    scrollArea.verticalScrollBar()->setValue(700);
    view->setPixelMovement(true);
    view->setBasicGridShowed(true);
    view->setPixelHighlighted(true);
    // Works off the pending show, layout and paint events, so that they are not charged to the
    // first measurement.
    QCoreApplication::processEvents();

    // In the view's own coordinates, so the repaint rectangle and the mouse positions can be taken
    // from it directly.
    const QRect visible = view->visibleRegion().boundingRect();
    std::printf("points %d, image %dx%d, viewport %dx%d, visible part of the view %dx%d at (%d, %d)\n\n",
                pointCount, imageSize.width(), imageSize.height(), viewportSize.width(),
                viewportSize.height(), visible.width(), visible.height(), visible.x(), visible.y());
    std::printf("| %-52s | %7s | %11s | %9s |\n", "step", "repeats", "median (ms)", "best (ms)");
    // Each dash run is its column's width plus the two spaces around it, as in 52 + 2 = 54.
    std::printf("|%s|%s|%s|%s|\n", std::string(54, '-').c_str(), std::string(9, '-').c_str(),
                std::string(13, '-').c_str(), std::string(11, '-').c_str());

    // The first hover after a new image rebuilds the bucket index once.
    const QPoint centre = visible.center();
    printRow("first hover after setImage (index rebuild)", 1, measure(1, [&](int) {
                 view->setImage(&image);
                 sendMove(view, centre, Qt::NoButton);
             }));

    // repaint() paints at once, whereas update() would only schedule a paint and leave it outside
    // the timing.
    printRow("full repaint of the viewport", 20,
             measure(20, [&](int) { view->repaint(visible); }));

    // Alternating between two spots far apart changes the grabbed point on
    // every step, so each one repaints the old and the new ring.
    const QPoint spots[2] = {centre - QPoint(150, 100), centre + QPoint(150, 100)};
    printRow("hover step (grabbed point changes)", 400,
             measure(400, [&](int i) { sendMove(view, spots[i % 2], Qt::NoButton); }));

    {
        QMouseEvent press(QEvent::MouseButtonPress, spots[1], Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(view, &press);
        // The target moves on by a pixel each way, except where x wraps after 40 steps or y after
        // 30, so consecutive steps never ask for the same position.
        printRow("drag step", 400, measure(400, [&](int i) {
                     sendMove(view, centre + QPoint(i % 40, i % 30), Qt::LeftButton);
                 }));
        QMouseEvent release(QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(view, &release);
    }

    // Baselines: what a repaint costs when it draws every disc, and what a
    // hover costs when it scans the list from its start.
    const QPoint offset(view->width() / 2 - imageSize.width() / 2,
                        view->height() / 2 - imageSize.height() / 2);
    QImage canvas(visible.size(), QImage::Format_ARGB32_Premultiplied);
    printRow("baseline: draw all discs into the viewport", 3, measure(3, [&](int) {
                 QPainter painter(&canvas);
                 // Shifts view coordinates so that the visible part's top left corner lands on the
                 // canvas's (0, 0).
                 painter.translate(-visible.topLeft());
                 painter.setPen(QColor(0, 0, 0));
                 for (const InputPoint &point : qAsConst(points)) {
                     painter.setBrush(QColor(point.red, point.green, point.blue));
                     painter.drawEllipse(
                         QRect(offset.x() + point.x - 7, offset.y() + point.y - 7, 14, 14));
                 }
             }));
    // Writes to a volatile must be carried out, so the compiler cannot drop the lookups whose
    // results nobody reads.
    volatile int sink = 0;
    printRow("baseline: linear scan, random hover positions", 400, measure(400, [&](int) {
                 const QPoint at(random.bounded(1, imageSize.width()),
                                 random.bounded(1, imageSize.height()));
                 sink = PointIndex::firstWithinReachLinear(points, at, 6);
             }));
    // No point has a negative coordinate, so nothing lies within 6 of (-100, -100) and the scan
    // has to pass all the points.
    printRow("baseline: linear scan, nothing within reach", 20, measure(20, [&](int) {
                 sink = PointIndex::firstWithinReachLinear(points, QPoint(-100, -100), 6);
             }));
    // Built outside the timed call, so this row shows lookups without the rebuild that the first
    // hover row includes.
    PointIndex index;
    index.rebuild(points, imageSize);
    printRow("index lookup alone, random hover positions", 400, measure(400, [&](int) {
                 const QPoint at(random.bounded(1, imageSize.width()),
                                 random.bounded(1, imageSize.height()));
                 sink = index.firstWithinReach(points, at, 6);
             }));
    Q_UNUSED(sink);
    return 0;
}
