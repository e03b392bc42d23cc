/*
 * Drives a real main window through its own controls and checks what the image view paints and
 * which buttons, labels and messages change with it. Qt Test runs init and cleanup around each
 * test function and each data row, so each run has its own window and generator. The tests click
 * the steps in the order a user would (input, output, Apply, final), then compare pixels grabbed
 * from the view with the mask and images read directly from the generator. The zoom test works on
 * the image the window opens with.
 */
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

#include "support/windowcontrols.h"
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
    void generateSmallOutput();
    QRgb shownPixel(const QPoint &imagePos);

    // The same object the window works on, kept as a plain pointer for reading results; the tests
    // never delete it.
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
    // The window goes first, while the pointer still names its generator; clearing the pointer
    // then keeps a later test from reading a stale one.
    window.reset();
    generator = nullptr;
}

// The output step works from the input, so the order of the two clicks matters. The fixed size of
// 120 × 90 also keeps an image position valid from one call to the next.
void TestWindowView::generateSmallOutput()
{
    control<QSpinBox>(*window, "spinWidth")->setValue(120);
    control<QSpinBox>(*window, "spinHeight")->setValue(90);
    control<QSpinBox>(*window, "spinInputPoints")->setValue(20);
    control<QSpinBox>(*window, "spinRadius")->setValue(30);
    control<QPushButton>(*window, "buttonGenInput")->click();
    control<QPushButton>(*window, "buttonGenOutput")->click();
}

// Renders the view widget itself, so the result includes whatever the view paints over the image;
// widgetPointOf turns the image position into the widget's own coordinates for the current zoom.
QRgb TestWindowView::shownPixel(const QPoint &imagePos)
{
    auto *view = control<WidgetImageView>(*window, "widgetImage");
    return view->grab().toImage().pixel(view->widgetPointOf(imagePos));
}

void TestWindowView::shouldLeaveStateAndSayWhyWhenApplyDrawsNothing_data()
{
    // The value doubles as the index chosen in comboDistortion.
    QTest::addColumn<int>("pattern");
    QTest::newRow("Grid") << int(Distortion::Grid);
    QTest::newRow("Scratches") << int(Distortion::Scratches);
}

void TestWindowView::shouldLeaveStateAndSayWhyWhenApplyDrawsNothing()
{
    QFETCH(int, pattern);
    generateSmallOutput();
    // A deep copy, so that the later comparison is with the pixels as they were before Apply.
    const QImage maskBefore = generator->getMaskImage().copy();
    control<QComboBox>(*window, "comboDistortion")->setCurrentIndex(pattern);
    control<QSpinBox>(*window, "spinOptionsX")->setValue(0);
    control<QSpinBox>(*window, "spinOptionsY")->setValue(0);

    control<QPushButton>(*window, "buttonApply")->click();
    // A refused Apply leaves the controls as they were after the output step; the successful one
    // below flips both buttonGenOutput and frameFinal.
    QVERIFY(control<QPushButton>(*window, "buttonGenOutput")->isEnabled());
    QVERIFY(control<QCheckBox>(*window, "checkConvergence")->isEnabled());
    QVERIFY(!control<QWidget>(*window, "frameFinal")->isEnabled());
    QVERIFY(!control<QPushButton>(*window, "buttonSaveFinal")->isEnabled());
    QCOMPARE(generator->getMaskImage(), maskBefore);
    const QString message = control<QStatusBar>(*window, "statusBar")->currentMessage();
    QVERIFY2(message.contains(QStringLiteral("0")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("count")), qPrintable(message));

    // One count is enough to draw a pattern.
    control<QSpinBox>(*window, "spinOptionsY")->setValue(1);
    control<QPushButton>(*window, "buttonApply")->click();
    QVERIFY(!control<QPushButton>(*window, "buttonGenOutput")->isEnabled());
    QVERIFY(control<QWidget>(*window, "frameFinal")->isEnabled());
    // The refusal's message must not outlive the Apply that worked.
    QVERIFY(control<QStatusBar>(*window, "statusBar")->currentMessage().isEmpty());
}

void TestWindowView::shouldTintDamageAfterApplyUntilFinal()
{
    generateSmallOutput();
    control<QComboBox>(*window, "comboDistortion")->setCurrentIndex(int(Distortion::Grid));
    control<QSpinBox>(*window, "spinOptionsX")->setValue(3);
    control<QSpinBox>(*window, "spinOptionsY")->setValue(2);
    control<QPushButton>(*window, "buttonApply")->click();

    // A taken pixel and a kept one, read from the generator's mask.
    const QImage mask = generator->getMaskImage();
    QPoint taken(-1, -1);
    QPoint kept(-1, -1);
    // An x of -1 means not found yet. The outer loop stops only between rows, so each point ends
    // as the last match in the rows scanned: if row 1 holds both kinds, both points lie in row 1,
    // each at its largest x. Row 0 and column 0 are not considered.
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

    // Switching the box off and on shows that the tint belongs to the view: the same output pixel
    // appears plain, then tinted again.
    control<QCheckBox>(*window, "checkDamage")->setChecked(false);
    QCOMPARE(shownPixel(taken), output.pixel(taken));
    control<QCheckBox>(*window, "checkDamage")->setChecked(true);
    QVERIFY(shownPixel(taken) != output.pixel(taken));

    // The box is still checked here, so the tint has to go because the final image is shown.
    control<QPushButton>(*window, "buttonGenFinal")->click();
    QCOMPARE(shownPixel(taken), generator->getFinalImage()->pixel(taken));

    // A new run must not inherit the old damage: the position that was tinted now shows the plain
    // output.
    control<QPushButton>(*window, "buttonRestart")->click();
    generateSmallOutput();
    QCOMPARE(shownPixel(taken), generator->getOutputImage()->pixel(taken));
}

void TestWindowView::shouldZoomFromShortcutsAndFitButtonAndShowZoom()
{
    auto *view = control<WidgetImageView>(*window, "widgetImage");
    auto *label = control<QLabel>(*window, "labelZoom");
    // The zoom is one of the status bar's figures.
    QCOMPARE(label->parentWidget(), static_cast<QWidget *>(control<QStatusBar>(*window, "statusBar")));
    // Shortcuts reach only an active window, so the key clicks below would do nothing without this
    // wait.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QCOMPARE(view->viewScale(), ViewScale(1, 1));
    QCOMPARE(label->text(), QStringLiteral("100 %"));

    QTest::keyClick(window.get(), Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(view->viewScale(), ViewScale(3, 2));
    QCOMPARE(label->text(), QStringLiteral("150 %"));
    QTest::keyClick(window.get(), Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_Minus, Qt::ControlModifier);
    // Two steps down from 150 % end below 100 %: 2/3 is shown rounded, as 67 %.
    QCOMPARE(label->text(), QStringLiteral("67 %"));
    QTest::keyClick(window.get(), Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(label->text(), QStringLiteral("100 %"));

    control<QPushButton>(*window, "buttonFit")->click();
    const QSize shown = view->viewScale().toScreen(generator->getInputImage()->size());
    auto *area = control<QScrollArea>(*window, "scrollArea");
    QVERIFY(shown.width() <= area->viewport()->width() && shown.height() <= area->viewport()->height());
    // One side is enough, since the image keeps its proportions and the tighter side sets the
    // scale. In an 800 × 600 viewport, an image shown at 570 × 570 passes by its height, 570 being
    // at least 560.
    QVERIFY(shown.width() >= area->viewport()->width() - 40 || shown.height() >= area->viewport()->height() - 40);
    QCOMPARE(label->text(), QStringLiteral("%1 %").arg(qRound(100 * view->viewScale().factor())));
    // Back to 1:1 first; otherwise the scale left by the button would satisfy the last check even
    // if Ctrl+F did nothing.
    QTest::keyClick(window.get(), Qt::Key_0, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(view->viewScale() != ViewScale(1, 1));
}

QTEST_MAIN(TestWindowView)
#include "tst_windowview.moc"
