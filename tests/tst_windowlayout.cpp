#include <QAbstractButton>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include <memory>

#include "support/windowcontrols.h"
#include "app/mainwindow.h"
#include "app/statusarea.h"
#include "app/steprunner.h"
#include "generator/imagegenerator.h"
#include "generator/memorybudget.h"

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
    void shouldShowEveryMessageInFullBesideTheFigures_data();
    void shouldShowEveryMessageInFullBesideTheFigures();
    void shouldClearTheMessageWhenTheNextStepStarts();
    void shouldListEveryMessageShown();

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
    MemoryBudget::setAvailable(0);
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
    control<QComboBox>(*window, "comboDistortion")->setCurrentIndex(int(Distortion::Grid));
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
    // Mode, colour, shape, repair method and distortion.
    QCOMPARE(checked, 5);
}

void TestWindowLayout::shouldShowEveryMessageInFullBesideTheFigures_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("kind");
    const QSize screens[] = {QSize(1920, 1050), QSize(1280, 690)};
    // The longest message of each kind the window shows: made by the step
    // itself where a test can make it, else given to the status bar as the
    // window words it.
    const char *const kinds[] = {"refused canvas", "nothing applied", "quality", "save failed",
                                 "cancelled", "short of memory"};
    for (const QSize &screen : screens) {
        for (const char *kind : kinds)
            QTest::addRow("%d x %d, %s", screen.width(), screen.height() + 30, kind) << screen << QString::fromLatin1(kind);
    }
}

// The message has a line of its own, so that no figure covers it and it
// covers none; a message longer than the line is elided there and is whole
// in the line's tooltip and in the list of recent messages.
void TestWindowLayout::shouldShowEveryMessageInFullBesideTheFigures()
{
    QFETCH(QSize, size);
    QFETCH(QString, kind);
    openWindow(size);
    auto *bar = control<QStatusBar>(*window, "statusBar");
    auto *area = control<StatusArea>(*window, "statusArea");
    auto *line = control<QLabel>(*window, "labelMessage");
    // The figures at their widest.
    control<QLabel>(*window, "labelCanvas")->setText(QStringLiteral("50000 × 10000 px"));
    control<QLabel>(*window, "labelPoints")->setText(QStringLiteral("200,000,000 points"));
    control<QLabel>(*window, "labelRadius")->setText(QStringLiteral("Radius 9999"));
    control<QLabel>(*window, "labelZoom")->setText(QStringLiteral("1600 %"));
    control<QLabel>(*window, "labelSeed")->setText(QStringLiteral("Seed: 2147483647"));
    auto *undefined = control<QLabel>(*window, "labelUndefined");
    undefined->setText(QStringLiteral("Output: 499,999,999 undefined (white) pixels, 99.99 %"));
    undefined->show();

    if (kind == QLatin1String("refused canvas")) {
        MemoryBudget::setAvailable(qint64(17400000000));
        control<QSpinBox>(*window, "spinWidth")->setValue(50000);
        control<QSpinBox>(*window, "spinHeight")->setValue(50000);
        control<QPushButton>(*window, "buttonGenInput")->click();
    } else if (kind == QLatin1String("nothing applied")) {
        control<QPushButton>(*window, "buttonGenOutput")->click();
        control<QComboBox>(*window, "comboDistortion")->setCurrentIndex(int(Distortion::Grid));
        control<QPushButton>(*window, "buttonApply")->click();
    } else if (kind == QLatin1String("quality")) {
        bar->showMessage(QStringLiteral("Final against the output over 499,999,999 damaged pixels: PSNR 100.00 dB, "
                                        "SSIM 0.9999."));
    } else if (kind == QLatin1String("save failed")) {
        bar->showMessage(QStringLiteral("Could not save /home/somebody/Pictures/holiday photographs/"
                                        "the longest name of a repaired photograph.png: No space left on the "
                                        "disk. Nothing was written; save again under another name or in "
                                        "another folder."));
    } else if (kind == QLatin1String("cancelled")) {
        bar->showMessage(QStringLiteral("Cancelled: Saving the final image; nothing was changed."));
    } else {
        bar->showMessage(QStringLiteral("There is not enough memory for \"Applying the distortion\"; nothing was "
                                        "changed."));
    }
    QApplication::processEvents();
    const QString message = area->currentMessage();
    QVERIFY2(message.length() > 30, qPrintable(message));
    QCOMPARE(bar->currentMessage(), message);
    QVERIFY2(window->width() <= size.width(), qPrintable(QString::number(window->width())));

    // The line lies inside the window, and no figure reaches into it.
    const QRect lineRect(line->mapTo(window.get(), QPoint(0, 0)), line->size());
    QVERIFY(window->rect().contains(lineRect));
    QVERIFY(line->width() > 300);
    QList<QWidget *> figures = bar->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    // The undefined pixels are the last step's, at the end of its line.
    figures.append(undefined);
    int shown = 0;
    for (QWidget *figure : figures) {
        if (!figure->isVisible() || figure->objectName() == QLatin1String("statusRoom"))
            continue;
        ++shown;
        const QRect figureRect(figure->mapTo(window.get(), QPoint(0, 0)), figure->size());
        QVERIFY2(!figureRect.intersects(lineRect), qPrintable(figure->objectName()));
        QVERIFY2(window->rect().contains(figureRect), qPrintable(figure->objectName()));
        // Each figure in full.
        if (auto *label = qobject_cast<QLabel *>(figure))
            QVERIFY2(label->width() >= label->minimumSizeHint().width(),
                     qPrintable(QStringLiteral("%1: %2 px for %3 in a bar of %4 px")
                                    .arg(label->objectName())
                                    .arg(label->width())
                                    .arg(label->minimumSizeHint().width())
                                    .arg(bar->width())));
    }
    QCOMPARE(shown, 6);
    // The bar itself paints no message over its free room: one colour.
    auto *room = control<QWidget>(*window, "statusRoom");
    const QImage free = bar->grab(room->geometry()).toImage();
    QVERIFY(!free.isNull() && free.width() > 10);
    for (int y = 0; y < free.height(); ++y) {
        for (int x = 0; x < free.width(); ++x)
            QVERIFY2(free.pixel(x, y) == free.pixel(0, 0), qPrintable(QStringLiteral("at %1, %2").arg(x).arg(y)));
    }

    // Readable in full: on the line, or in its tooltip and the list.
    const bool fits = line->fontMetrics().horizontalAdvance(message) <= line->contentsRect().width();
    QCOMPARE(area->isMessageElided(), !fits);
    if (fits) {
        QCOMPARE(line->text(), message);
    } else {
        QVERIFY2(line->text().endsWith(QChar(0x2026)), qPrintable(line->text()));
        QCOMPARE(line->toolTip(), message);
    }
    auto *details = control<QAbstractButton>(*window, "buttonMessages");
    QVERIFY(details->isVisible() && details->isEnabled());
    const QRect detailsRect(details->mapTo(window.get(), QPoint(0, 0)), details->size());
    QVERIFY(window->rect().contains(detailsRect));
    details->click();
    auto *list = control<QPlainTextEdit>(*window, "textMessages");
    QVERIFY(list->isVisible());
    QVERIFY2(list->toPlainText().endsWith(message), qPrintable(list->toPlainText()));
}

// A message says how the last step went; the next step makes it stale.
void TestWindowLayout::shouldClearTheMessageWhenTheNextStepStarts()
{
    openWindow(QSize(1280, 690));
    auto *area = control<StatusArea>(*window, "statusArea");
    MemoryBudget::setAvailable(qint64(17400000000));
    control<QSpinBox>(*window, "spinWidth")->setValue(50000);
    control<QSpinBox>(*window, "spinHeight")->setValue(50000);
    control<QPushButton>(*window, "buttonGenInput")->click();
    QVERIFY(area->currentMessage().startsWith(QStringLiteral("A 50000 × 50000 canvas needs")));
    control<QSpinBox>(*window, "spinWidth")->setValue(300);
    control<QSpinBox>(*window, "spinHeight")->setValue(200);

    QSignalSpy started(window->findChild<StepRunner *>(), &StepRunner::stepStarted);
    control<QPushButton>(*window, "buttonGenInput")->click();
    QCOMPARE(started.count(), 1);
    QCOMPARE(area->currentMessage(), QString());
    QCOMPARE(control<QLabel>(*window, "labelMessage")->text(), QString());
    // The message is still in the list of recent ones.
    QVERIFY(area->history().last().startsWith(QStringLiteral("A 50000 × 50000 canvas needs")));
}

// The list holds what was shown, the newest last, at most HistoryLength; a
// message the next one replaced before the window painted it is left out,
// and so is a repeat of the last one.
void TestWindowLayout::shouldListEveryMessageShown()
{
    openWindow(QSize(1280, 690));
    auto *bar = control<QStatusBar>(*window, "statusBar");
    auto *area = control<StatusArea>(*window, "statusArea");
    const QStringList before = area->history();
    bar->showMessage(QStringLiteral("First reason."));
    bar->showMessage(QStringLiteral("First reason. The canvas stays as it was."));
    QApplication::processEvents();
    bar->showMessage(QStringLiteral("Second."));
    QApplication::processEvents();
    bar->showMessage(QStringLiteral("Second."));
    QApplication::processEvents();
    QCOMPARE(area->history().mid(before.size()),
             QStringList({QStringLiteral("First reason. The canvas stays as it was."), QStringLiteral("Second.")}));
    for (int i = 0; i < StatusArea::HistoryLength + 5; ++i) {
        bar->showMessage(QStringLiteral("Message %1.").arg(i));
        QApplication::processEvents();
    }
    QCOMPARE(area->history().size(), StatusArea::HistoryLength);
    QCOMPARE(area->history().last(), QStringLiteral("Message %1.").arg(StatusArea::HistoryLength + 4));
    // A click on the line opens the list too.
    auto *line = control<QLabel>(*window, "labelMessage");
    QTest::mouseClick(line, Qt::LeftButton);
    QVERIFY(control<QPlainTextEdit>(*window, "textMessages")->isVisible());
}

QTEST_MAIN(TestWindowLayout)
#include "tst_windowlayout.moc"
