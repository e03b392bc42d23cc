#include <QAbstractButton>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include <memory>

#include "support/windowcontrols.h"
#include "app/mainwindow.h"
#include "generator/imagegenerator.h"

// How the window lays itself out on a screen: the control column shows every
// value, label and tab in full, every action button can be reached on a low
// screen, the view gets most of the width, and the column keeps the width
// the user gave it.
class TestWindowLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void shouldShowEveryControlOfTheColumnInFull_data();
    void shouldShowEveryControlOfTheColumnInFull();
    void shouldShowEveryTabWithoutScrollArrows_data();
    void shouldShowEveryTabWithoutScrollArrows();
    void shouldReachEveryActionButtonOnALowScreen_data();
    void shouldReachEveryActionButtonOnALowScreen();
    void shouldGiveTheViewMostOfTheWidth_data();
    void shouldGiveTheViewMostOfTheWidth();
    void shouldRememberTheColumnWidth();
    void shouldCarryTheIconAtEverySize();
    void shouldShowEveryItemOfEveryListInFull_data();
    void shouldShowEveryItemOfEveryListInFull();

private:
    void openWindow(const QSize &size);
    void dragSplitterBy(int dx);
    static void addScreenRows();

    std::unique_ptr<MainWindow> window;
};

void TestWindowLayout::initTestCase()
{
    // The column's width is kept in the settings of a throwaway folder.
    QStandardPaths::setTestModeEnabled(true);
}

void TestWindowLayout::init()
{
    QSettings(QStringLiteral("Morvex"), QStringLiteral("morvex")).clear();
}

void TestWindowLayout::cleanup()
{
    window.reset();
    QSettings(QStringLiteral("Morvex"), QStringLiteral("morvex")).clear();
}

// The space a maximized window gets on each screen, below its title bar.
void TestWindowLayout::addScreenRows()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1920 x 1080") << QSize(1920, 1050);
    QTest::newRow("1280 x 720") << QSize(1280, 690);
}

void TestWindowLayout::openWindow(const QSize &size)
{
    window = std::make_unique<MainWindow>(new ImageGenerator);
    window->resize(size);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestWindowLayout::dragSplitterBy(int dx)
{
    auto *splitter = control<QSplitter>(*window, "splitterMain");
    QSplitterHandle *handle = splitter->handle(1);
    const QPoint start = handle->rect().center();
    const QPoint end = start + QPoint(dx, 0);
    QMouseEvent press(QEvent::MouseButtonPress, start, handle->mapToGlobal(start), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, end, handle->mapToGlobal(end), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, end, handle->mapToGlobal(end), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    QApplication::sendEvent(handle, &move);
    QApplication::sendEvent(handle, &release);
}

void TestWindowLayout::shouldShowEveryControlOfTheColumnInFull_data()
{
    addScreenRows();
}

// A control narrower than its minimum size hint cuts its text ("25" for 255,
// "Whit…" for White); a control reaching past the column's viewport is cut
// off at its edge, since the column does not scroll sideways.
void TestWindowLayout::shouldShowEveryControlOfTheColumnInFull()
{
    QFETCH(QSize, size);
    openWindow(size);
    // The window fits the screen it was made for.
    QVERIFY2(window->width() <= size.width() && window->height() <= size.height(),
             qPrintable(QStringLiteral("%1 x %2").arg(window->width()).arg(window->height())));

    auto *tabs = control<QTabWidget>(*window, "tabSelection");
    auto *column = control<QScrollArea>(*window, "scrollArea_2");
    // Every frame that some state shows, shown at once: the widest case.
    for (const char *name : {"frameComp", "frameRGB", "frameHSV", "groupOptions", "groupNone"})
        control<QWidget>(*window, name)->show();
    const QList<QWidget *> outside = {control<QWidget>(*window, "groupPixel"),
                                      control<QWidget>(*window, "groupCovered")};
    for (int tab = 0; tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        QApplication::processEvents();
        QList<QWidget *> shown = tabs->currentWidget()->findChildren<QWidget *>();
        for (QWidget *group : outside)
            shown += group->findChildren<QWidget *>();
        int checked = 0;
        for (QWidget *widget : shown) {
            const bool textual = qobject_cast<QSpinBox *>(widget) || qobject_cast<QComboBox *>(widget)
                                 || qobject_cast<QLabel *>(widget) || qobject_cast<QAbstractButton *>(widget);
            if (!textual || !widget->isVisibleTo(window.get()))
                continue;
            ++checked;
            const QString what = QStringLiteral("%1 on tab %2: %3 px for %4 px")
                                     .arg(widget->objectName())
                                     .arg(tab + 1)
                                     .arg(widget->width())
                                     .arg(widget->minimumSizeHint().width());
            QVERIFY2(widget->width() >= widget->minimumSizeHint().width(), qPrintable(what));
            // Inside the tabs the column's viewport is the edge; below
            // them, the column itself.
            const bool inTabs = tabs->isAncestorOf(widget);
            QWidget *edge = inTabs ? column->viewport() : control<QWidget>(*window, "widgetLeftColumn");
            const QRect onEdge(widget->mapTo(edge, QPoint(0, 0)), widget->size());
            QVERIFY2(onEdge.left() >= 0 && onEdge.right() < edge->width(),
                     qPrintable(what + QStringLiteral(", cut off by the column's edge")));
        }
        QVERIFY(checked > 5);
    }
    // The widest values in full: the colour boxes' 255 and the longest colour.
    auto *toRed = control<QSpinBox>(*window, "spinToRed");
    QVERIFY(toRed->width() >= toRed->sizeHint().width());
    auto *colours = control<QComboBox>(*window, "comboColor");
    QVERIFY(colours->width() >= colours->minimumSizeHint().width());
}

void TestWindowLayout::shouldShowEveryTabWithoutScrollArrows_data()
{
    addScreenRows();
}

void TestWindowLayout::shouldShowEveryTabWithoutScrollArrows()
{
    QFETCH(QSize, size);
    openWindow(size);
    auto *tabs = control<QTabWidget>(*window, "tabSelection");
    QTabBar *bar = tabs->tabBar();
    for (const QToolButton *arrow : bar->findChildren<QToolButton *>())
        QVERIFY2(!arrow->isVisible(), "the tab bar shows scroll arrows");
    for (int tab = 0; tab < bar->count(); ++tab) {
        const QRect rect = bar->tabRect(tab);
        QVERIFY2(bar->rect().contains(rect), qPrintable(bar->tabText(tab)));
        QVERIFY2(rect.width() >= bar->fontMetrics().horizontalAdvance(bar->tabText(tab)),
                 qPrintable(bar->tabText(tab)));
    }
}

void TestWindowLayout::shouldReachEveryActionButtonOnALowScreen_data()
{
    addScreenRows();
}

// Each button can be scrolled into the column's view, whole.
void TestWindowLayout::shouldReachEveryActionButtonOnALowScreen()
{
    QFETCH(QSize, size);
    openWindow(size);
    auto *tabs = control<QTabWidget>(*window, "tabSelection");
    auto *column = control<QScrollArea>(*window, "scrollArea_2");
    control<QComboBox>(*window, "comboMode")->setCurrentIndex(1);
    control<QComboBox>(*window, "comboDistortion")->setCurrentIndex(1);
    const struct
    {
        int tab;
        const char *button;
    } buttons[] = {
        {0, "buttonOpenImage"}, {0, "buttonNewSeed"}, {0, "buttonRandomColor"},
        {0, "buttonClear"},     {0, "buttonAdd"},     {1, "buttonGenOutput"},
        {1, "buttonApply"},     {1, "buttonGenFinal"}, {2, "buttonSaveOutput"},
        {2, "buttonSaveFinal"}, {2, "buttonRestart"},
    };
    for (const auto &entry : buttons) {
        tabs->setCurrentIndex(entry.tab);
        QApplication::processEvents();
        auto *button = control<QPushButton>(*window, entry.button);
        QVERIFY2(button->isVisibleTo(window.get()), entry.button);
        column->ensureWidgetVisible(button, 0, 0);
        QApplication::processEvents();
        const QRect onViewport(button->mapTo(column->viewport(), QPoint(0, 0)), button->size());
        QVERIFY2(column->viewport()->rect().contains(onViewport), entry.button);
    }
    // The groups below the tabs are always in view.
    for (const char *name : {"checkHighlight", "checkMovement", "radioAll", "radioPartial"}) {
        auto *widget = control<QWidget>(*window, name);
        const QRect inWindow(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
        QVERIFY2(window->rect().contains(inWindow), name);
    }
}

void TestWindowLayout::shouldGiveTheViewMostOfTheWidth_data()
{
    addScreenRows();
}

void TestWindowLayout::shouldGiveTheViewMostOfTheWidth()
{
    QFETCH(QSize, size);
    openWindow(size);
    auto *view = control<QScrollArea>(*window, "scrollArea");
    QVERIFY2(view->width() * 10 >= window->width() * 6,
             qPrintable(QStringLiteral("%1 of %2 px").arg(view->width()).arg(window->width())));
}

void TestWindowLayout::shouldRememberTheColumnWidth()
{
    const QSize size(1280, 690);
    openWindow(size);
    auto *splitter = control<QSplitter>(*window, "splitterMain");
    const int before = splitter->sizes().at(0);
    QSignalSpy moved(splitter, &QSplitter::splitterMoved);
    dragSplitterBy(150);
    QVERIFY(!moved.isEmpty());
    const int dragged = splitter->sizes().at(0);
    QVERIFY2(dragged >= before + 100, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(dragged)));

    window.reset();
    openWindow(size);
    QCOMPARE(control<QSplitter>(*window, "splitterMain")->sizes().at(0), dragged);

    // Without a remembered width the column opens at the width it needs.
    window.reset();
    QSettings(QStringLiteral("Morvex"), QStringLiteral("morvex")).clear();
    openWindow(size);
    QCOMPARE(control<QSplitter>(*window, "splitterMain")->sizes().at(0), before);
}

void TestWindowLayout::shouldCarryTheIconAtEverySize()
{
    openWindow(QSize(800, 600));
    const QIcon icon = window->windowIcon();
    QVERIFY(!icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    for (int side : {16, 32, 48, 64}) {
        QVERIFY2(sizes.contains(QSize(side, side)), qPrintable(QString::number(side)));
        const QImage image = icon.pixmap(side, side).toImage();
        QCOMPARE(image.size(), QSize(side, side));
        // Drawn, not blank: the corners are clear, the middle is not.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(side / 2, side / 2)), 255);
    }
}

void TestWindowLayout::shouldShowEveryItemOfEveryListInFull_data()
{
    addScreenRows();
}

// A list box cuts the item it shows to the width of its field ("Scratc…");
// every item of every list must fit it, whichever is chosen, and the column
// must not widen as the lists are first shown.
void TestWindowLayout::shouldShowEveryItemOfEveryListInFull()
{
    QFETCH(QSize, size);
    openWindow(size);
    control<QComboBox>(*window, "comboDistortion")->setEnabled(true);
    auto *tabs = control<QTabWidget>(*window, "tabSelection");
    // The column is as wide as its lists need from the start: a list that
    // knew its items only once shown would widen it then.
    auto *column = control<QScrollArea>(*window, "scrollArea_2");
    const int columnWidth = column->width();
    int checked = 0;
    for (int tab = 0; tab < tabs->count(); ++tab) {
        // A tab's page is laid out once it is shown.
        tabs->setCurrentIndex(tab);
        QApplication::processEvents();
        QCOMPARE(column->width(), columnWidth);
        for (QComboBox *list : tabs->currentWidget()->findChildren<QComboBox *>()) {
            const int current = list->currentIndex();
            for (int item = 0; item < list->count(); ++item) {
                list->setCurrentIndex(item);
                QApplication::processEvents();
                QStyleOptionComboBox option;
                option.initFrom(list);
                option.editable = list->isEditable();
                option.currentText = list->itemText(item);
                const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                                  QStyle::SC_ComboBoxEditField, list);
                const int needed = list->fontMetrics().horizontalAdvance(list->itemText(item));
                QVERIFY2(field.width() >= needed,
                         qPrintable(QStringLiteral("%1: \"%2\" needs %3 px, the field has %4 of the box's %5")
                                        .arg(list->objectName(), list->itemText(item))
                                        .arg(needed)
                                        .arg(field.width())
                                        .arg(list->width())));
            }
            list->setCurrentIndex(current);
            ++checked;
        }
    }
    QCOMPARE(checked, 4);
}

QTEST_MAIN(TestWindowLayout)
#include "tst_windowlayout.moc"
