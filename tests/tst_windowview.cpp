#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QtTest>

#include <memory>

#include "app/mainwindow.h"
#include "app/steprunner.h"
#include "generator/imagegenerator.h"
#include "view/widgetimageview.h"

// The window's side of the image view: zoom controls, the damage after
// "Apply", and what the window tells the user about both.
class TestWindowView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shouldLeaveStateAndSayWhyWhenApplyDrawsNothing_data();
    void shouldLeaveStateAndSayWhyWhenApplyDrawsNothing();
    void shouldTintDamageAfterApplyUntilFinal();
    void shouldZoomFromShortcutsAndFitButtonAndShowZoom();

private:
    template<typename T>
    T *control(const char *name) const
    {
        T *object = window->findChild<T *>(QString::fromLatin1(name));
        if (!object)
            qFatal("no control named %s", name);
        return object;
    }

    void generateSmallOutput();
    QRgb shownPixel(const QPoint &imagePos);

    ImageGenerator *generator = nullptr;
    std::unique_ptr<MainWindow> window;
};

void TestWindowView::init()
{
    generator = new ImageGenerator;
    window = std::make_unique<MainWindow>(generator);
    // Each step is waited for, so that its result is in right after its slot.
    window->findChild<StepRunner *>()->setForegroundLimit(-1);
    window->resize(1200, 800);
    window->show();
}

void TestWindowView::cleanup()
{
    window.reset();
    generator = nullptr;
}

void TestWindowView::generateSmallOutput()
{
    control<QSpinBox>("spinWidth")->setValue(120);
    control<QSpinBox>("spinHeight")->setValue(90);
    control<QSpinBox>("spinInputPoints")->setValue(20);
    control<QSpinBox>("spinRadius")->setValue(30);
    control<QPushButton>("buttonGenInput")->click();
    control<QPushButton>("buttonGenOutput")->click();
}

QRgb TestWindowView::shownPixel(const QPoint &imagePos)
{
    auto *view = control<WidgetImageView>("widgetImage");
    return view->grab().toImage().pixel(view->widgetPointOf(imagePos));
}

void TestWindowView::shouldLeaveStateAndSayWhyWhenApplyDrawsNothing_data()
{
    QTest::addColumn<int>("pattern");
    QTest::newRow("Grid") << 1;
    QTest::newRow("Scratches") << 4;
}

void TestWindowView::shouldLeaveStateAndSayWhyWhenApplyDrawsNothing()
{
    QFETCH(int, pattern);
    generateSmallOutput();
    const QImage maskBefore = generator->getMaskImage().copy();
    control<QComboBox>("comboDistortion")->setCurrentIndex(pattern);
    control<QSpinBox>("spinOptionsX")->setValue(0);
    control<QSpinBox>("spinOptionsY")->setValue(0);

    control<QPushButton>("buttonApply")->click();
    QVERIFY(control<QPushButton>("buttonGenOutput")->isEnabled());
    QVERIFY(control<QCheckBox>("checkConvergence")->isEnabled());
    QVERIFY(!control<QWidget>("frameFinal")->isEnabled());
    QVERIFY(!control<QPushButton>("buttonSaveFinal")->isEnabled());
    QCOMPARE(generator->getMaskImage(), maskBefore);
    const QString message = control<QStatusBar>("statusBar")->currentMessage();
    QVERIFY2(message.contains(QStringLiteral("0")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("count")), qPrintable(message));

    // One count is enough to draw a pattern.
    control<QSpinBox>("spinOptionsY")->setValue(1);
    control<QPushButton>("buttonApply")->click();
    QVERIFY(!control<QPushButton>("buttonGenOutput")->isEnabled());
    QVERIFY(control<QWidget>("frameFinal")->isEnabled());
    QVERIFY(control<QStatusBar>("statusBar")->currentMessage().isEmpty());
}

void TestWindowView::shouldTintDamageAfterApplyUntilFinal()
{
    generateSmallOutput();
    control<QComboBox>("comboDistortion")->setCurrentIndex(1);
    control<QSpinBox>("spinOptionsX")->setValue(3);
    control<QSpinBox>("spinOptionsY")->setValue(2);
    control<QPushButton>("buttonApply")->click();

    // A taken pixel and a kept one, read from the generator's mask.
    const QImage mask = generator->getMaskImage();
    QPoint taken(-1, -1);
    QPoint kept(-1, -1);
    for (int y = 1; y < mask.height() && (taken.x() < 0 || kept.x() < 0); ++y) {
        for (int x = 1; x < mask.width(); ++x) {
            (qAlpha(mask.pixel(x, y)) == 255 ? taken : kept) = QPoint(x, y);
        }
    }
    QVERIFY(taken.x() >= 0 && kept.x() >= 0);
    const QImage output = generator->getOutputImage()->copy();

    QVERIFY(shownPixel(taken) != output.pixel(taken));
    QCOMPARE(shownPixel(kept), output.pixel(kept));
    // The images stay as they are.
    QCOMPARE(*generator->getOutputImage(), output);

    control<QCheckBox>("checkDamage")->setChecked(false);
    QCOMPARE(shownPixel(taken), output.pixel(taken));
    control<QCheckBox>("checkDamage")->setChecked(true);
    QVERIFY(shownPixel(taken) != output.pixel(taken));

    control<QPushButton>("buttonGenFinal")->click();
    QCOMPARE(shownPixel(taken), generator->getFinalImage()->pixel(taken));

    control<QPushButton>("buttonRestart")->click();
    generateSmallOutput();
    QCOMPARE(shownPixel(taken), generator->getOutputImage()->pixel(taken));
}

void TestWindowView::shouldZoomFromShortcutsAndFitButtonAndShowZoom()
{
    auto *view = control<WidgetImageView>("widgetImage");
    auto *label = control<QLabel>("labelZoom");
    // The zoom is one of the status bar's figures.
    QCOMPARE(label->parentWidget(), static_cast<QWidget *>(control<QStatusBar>("statusBar")));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QCOMPARE(view->viewScale(), ViewScale(1, 1));
    QCOMPARE(label->text(), QStringLiteral("100 %"));

    QTest::keyClick(window.get(), Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(view->viewScale(), ViewScale(3, 2));
    QCOMPARE(label->text(), QStringLiteral("150 %"));
    QTest::keyClick(window.get(), Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(label->text(), QStringLiteral("67 %"));
    QTest::keyClick(window.get(), Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(label->text(), QStringLiteral("100 %"));

    control<QPushButton>("buttonFit")->click();
    const QSize shown = view->viewScale().toScreen(generator->getInputImage()->size());
    auto *area = control<QScrollArea>("scrollArea");
    QVERIFY(shown.width() <= area->viewport()->width() && shown.height() <= area->viewport()->height());
    QVERIFY(shown.width() >= area->viewport()->width() - 40 || shown.height() >= area->viewport()->height() - 40);
    QCOMPARE(label->text(), QStringLiteral("%1 %").arg(qRound(100 * view->viewScale().factor())));
    QTest::keyClick(window.get(), Qt::Key_0, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(view->viewScale() != ViewScale(1, 1));
}

QTEST_MAIN(TestWindowView)
#include "tst_windowview.moc"
