// Helper for the end-to-end script and the screenshot script, which drive the
// real app with xdotool. It tells them where to click without hard-coded
// pixels, by laying out a window of its own, and does the checks that need Qt.
//
//   e2e_probe layout WIDTH HEIGHT   centres of the controls the scripts click,
//                                   relative to a window of that size
//   e2e_probe size FILE             the size of an image file, as WxH
//   e2e_probe grab FILE X Y W H     saves that part of the screen as FILE
//   e2e_probe selector FILE W H     writes a selector of coloured regions
//   e2e_probe landscape FILE W H    writes a photo-like picture with white in it
//   e2e_probe photo FILE W H        writes a test photo with a line of
//                                   writing over it, to restore
//   e2e_probe same FILE FILE        whether two images have the same pixels
//   e2e_probe marked FILE           how many pixels a mask file marks

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTextStream>
#include <QToolButton>

#include "generator/imagegenerator.h"
#include "app/mainwindow.h"

namespace {

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

void print(const char *name, const QPoint &point)
{
    out() << name << ' ' << point.x() << ' ' << point.y() << '\n';
}

void printCentre(const char *name, const QWidget &window)
{
    auto *widget = window.findChild<QWidget *>(QString::fromLatin1(name));
    print(name, widget->mapTo(&window, widget->rect().center()));
}

// A check box takes clicks on its box and text only, which a wide one does
// not reach at its centre: the point given is on the box.
void printCheckBox(const char *name, const QWidget &window)
{
    auto *widget = window.findChild<QWidget *>(QString::fromLatin1(name));
    const QPoint onBox(qMin(widget->width() / 2, widget->height() / 2), widget->height() / 2);
    print(name, widget->mapTo(&window, onBox));
}

// When the tabs do not fit, the bar scrolls and covers part of a tab with its
// arrow buttons; the click has to land on the part that is still visible.
void printTab(const char *name, const QWidget &window, int index)
{
    auto *bar = window.findChild<QTabWidget *>(QStringLiteral("tabSelection"))->findChild<QTabBar *>();
    int right = bar->width();
    for (const QToolButton *arrow : bar->findChildren<QToolButton *>()) {
        if (arrow->isVisible())
            right = qMin(right, arrow->x());
    }
    const QRect visible = bar->tabRect(index) & QRect(0, 0, right, bar->height());
    print(name, bar->mapTo(&window, visible.center()));
}

void settle(QWidget &window)
{
    QApplication::processEvents();
    window.layout()->activate();
    QApplication::processEvents();
}

int layout(int width, int height)
{
    MainWindow window(new ImageGenerator);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(width, height);
    window.show();
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabSelection"));
    settle(window);
    printCentre("buttonOpenImage", window);
    printCentre("spinWidth", window);
    printCentre("spinHeight", window);
    printCentre("widgetImage", window);
    // The view's corners, for scripts that look at all of it.
    auto *imageView = window.findChild<QWidget *>(QStringLiteral("widgetImage"));
    print("widgetImageTopLeft", imageView->mapTo(&window, imageView->rect().topLeft()));
    print("widgetImageBottomRight", imageView->mapTo(&window, imageView->rect().bottomRight()));
    printTab("tabStep2", window, 1);
    printCheckBox("checkFixedSeed", window);
    printCentre("spinSeed", window);
    printCentre("buttonGenInput", window);
    printCheckBox("checkHighlight", window);
    printCheckBox("radioPartial", window);
    printCheckBox("radioAll", window);
    printCentre("buttonMessages", window);
    printCheckBox("checkDamage", window);
    printCentre("buttonFit", window);
    // The middle of what the view shows, for zooming with the wheel there.
    auto *area = window.findChild<QScrollArea *>(QStringLiteral("scrollArea"));
    print("viewCentre", area->viewport()->mapTo(&window, area->viewport()->rect().center()));

    tabs->setCurrentIndex(1);
    settle(window);
    // The restore group as an opened photo shows it: no pattern chosen.
    for (const char *name : {"buttonOpenPhoto", "buttonOpenMask", "buttonSaveMask", "buttonBrush", "buttonEraser",
                             "buttonSelectColour", "spinBrushSize", "buttonUndo", "buttonRedo", "buttonShowDamaged",
                             "buttonShowRepaired", "buttonCompare"})
        printCentre(name, window);
    print("buttonGenFinalNoPattern", window.findChild<QWidget *>(QStringLiteral("buttonGenFinal"))
                                         ->mapTo(&window, window.findChild<QWidget *>(QStringLiteral("buttonGenFinal"))->rect().center()));
    printCentre("buttonGenOutput", window);
    printCentre("spinRadius", window);
    printCheckBox("checkFillGaps", window);
    printCentre("comboDistortion", window);

    // Where the popup opens, and how wide it is, depends on the screen around
    // the combo box, so only the item's height in the popup is given; the
    // script clicks at that height in the middle of the real popup.
    auto *combo = window.findChild<QComboBox *>(QStringLiteral("comboDistortion"));
    combo->showPopup();
    QApplication::processEvents();
    QAbstractItemView *view = combo->view();
    const QPoint item = view->viewport()->mapTo(view->window(), view->visualRect(combo->model()->index(1, 0)).center());
    out() << "distortionGridInPopup " << item.y() << '\n';
    combo->hidePopup();

    combo->setCurrentIndex(1);
    settle(window);
    printCentre("spinOptionsX", window);
    printCentre("spinOptionsY", window);
    printCentre("buttonApply", window);
    printCentre("buttonGenFinal", window);
    printTab("tabStep3", window, 2);

    tabs->setCurrentIndex(2);
    settle(window);
    printCentre("buttonSaveOutput", window);
    printCentre("buttonSaveFinal", window);
    printCentre("buttonRestart", window);

    // The status bar's Cancel button, where it shows while a step runs.
    window.findChild<QWidget *>(QStringLiteral("frameStep"))->show();
    settle(window);
    printCentre("buttonCancel", window);
    return 0;
}

int size(const QString &fileName)
{
    const QImage image(fileName);
    if (image.isNull())
        return 1;
    out() << image.width() << 'x' << image.height() << '\n';
    return 0;
}

// Four regions of a colour each, a white band, and a disc: a selector to
// pick an area from.
int selector(const QString &fileName, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, width / 2, height / 2), QColor(200, 40, 40));
    painter.fillRect(QRect(width / 2, 0, width - width / 2, height / 2), QColor(40, 160, 60));
    painter.fillRect(QRect(0, height / 2, width / 2, height - height / 2), QColor(40, 70, 200));
    painter.fillRect(QRect(width / 2, height / 2, width - width / 2, height - height / 2), QColor(230, 200, 40));
    painter.fillRect(QRect(0, height * 7 / 16, width, height / 8), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(QColor(120, 40, 160));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(width / 2, height / 2), width / 6, height / 5);
    painter.end();
    return image.save(fileName, "PNG") ? 0 : 1;
}

// Sky, hills and a white house: a picture to repair whose own white is no
// gap.
int landscape(const QString &fileName, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(70, 120, 200));
    sky.setColorAt(1, QColor(230, 200, 150));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(60, 130, 60));
    painter.drawEllipse(QRectF(-width * 0.2, height * 0.55, width * 0.9, height * 0.9));
    painter.setBrush(QColor(90, 150, 70));
    painter.drawEllipse(QRectF(width * 0.35, height * 0.6, width * 0.9, height * 0.8));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(width * 0.55, height * 0.45, width * 0.2, height * 0.25));
    painter.setBrush(QColor(170, 60, 50));
    painter.drawPolygon(QPolygonF({QPointF(width * 0.52, height * 0.46), QPointF(width * 0.65, height * 0.3),
                                   QPointF(width * 0.78, height * 0.46)}));
    painter.end();
    return image.save(fileName, "PNG") ? 0 : 1;
}

int grab(const QString &fileName, int x, int y, int width, int height)
{
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, x, y, width, height);
    return shot.save(fileName, "PNG") ? 0 : 1;
}

int photo(const QString &fileName, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(60 + (x * 150) / width, 90 + (y * 120) / height, 140 - (x + y) % 40));
    }
    // A scribble to paint over.
    for (int x = width / 8; x < width * 7 / 8; ++x) {
        for (int t = -2; t <= 2; ++t)
            image.setPixel(x, height / 3 + t + (x / 9) % 5, qRgb(250, 250, 245));
    }
    return image.save(fileName) ? 0 : 1;
}

int same(const QString &first, const QString &second)
{
    const QImage a = QImage(first).convertToFormat(QImage::Format_ARGB32);
    const QImage b = QImage(second).convertToFormat(QImage::Format_ARGB32);
    if (a.isNull() || b.isNull() || a.size() != b.size()) {
        out() << "sizes differ\n";
        return 1;
    }
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                out() << "first difference at " << x << ',' << y << '\n';
                return 1;
            }
        }
    }
    return 0;
}

int marked(const QString &fileName)
{
    const QImage mask = QImage(fileName).convertToFormat(QImage::Format_ARGB32);
    if (mask.isNull())
        return 1;
    qint64 count = 0;
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x)
            count += qAlpha(mask.pixel(x, y)) >= 128 && qGray(mask.pixel(x, y)) >= 128;
    }
    out() << count << '\n';
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("layout"))
        return layout(args.at(2).toInt(), args.at(3).toInt());
    if (args.size() == 3 && args.at(1) == QLatin1String("size"))
        return size(args.at(2));
    if (args.size() == 7 && args.at(1) == QLatin1String("grab"))
        return grab(args.at(2), args.at(3).toInt(), args.at(4).toInt(), args.at(5).toInt(), args.at(6).toInt());
    if (args.size() == 5 && args.at(1) == QLatin1String("selector"))
        return selector(args.at(2), args.at(3).toInt(), args.at(4).toInt());
    if (args.size() == 5 && args.at(1) == QLatin1String("landscape"))
        return landscape(args.at(2), args.at(3).toInt(), args.at(4).toInt());
    if (args.size() == 5 && args.at(1) == QLatin1String("photo"))
        return photo(args.at(2), args.at(3).toInt(), args.at(4).toInt());
    if (args.size() == 4 && args.at(1) == QLatin1String("same"))
        return same(args.at(2), args.at(3));
    if (args.size() == 3 && args.at(1) == QLatin1String("marked"))
        return marked(args.at(2));
    QTextStream(stderr) << "usage: e2e_probe layout W H | size FILE | grab FILE X Y W H | selector FILE W H"
                           " | landscape FILE W H | photo FILE W H | same FILE FILE | marked FILE\n";
    return 2;
}
