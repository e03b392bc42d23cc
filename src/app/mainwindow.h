#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include <QWidget>

class ImageGenerator;

namespace Ui {
class MainWindow;
}

// The controller of the three steps: reads the form's controls, calls the
// generator in a fixed order and hands the images it returns to the image
// view. Every control reaches one slot here (or a slot of the view) through a
// direct connection, so a slot that changes a connected control re-enters the
// window before it carries on; the slots are written with that in mind.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    // Takes ownership of generator, which must not be null.
    explicit MainWindow(ImageGenerator *generator, QWidget *parent = nullptr);
    ~MainWindow() override;
    MainWindow(const MainWindow &) = delete;
    MainWindow &operator=(const MainWindow &) = delete;

public slots:
    void previewHandlingStart();
    void previewHandlingStop();
    void createAndShowInputImage();
    void createComposedInputImage();
    void generateOutput();
    void createDistortion(int index);
    void generateFinal();
    void applyFinalization();
    void changeMode(int mode);
    void clearImage();
    void buttonGroupSwitch(int index, bool state);
    void saveOutputImage();
    void saveFinalImage();
    void randomColor();
    void predefinedColor(int index);
    void pixelsMovedDone();
    void pixelMovementChange(bool state);
    void radiusChanged(int h);
    void showHSV();
    void showRGB();
    void colorChanged();
    void restart();

private:
    void readInputControls();
    void setRgbRanges(int fromRed, int toRed, int fromGreen, int toGreen, int fromBlue, int toBlue);
    void chooseSelector();
    void readTransformControls();
    bool markCanvasSize(bool made);
    QString askSaveFileName();
    void computeOutput();
    void setInitialState();
    void setDefaultValues();
    void makeConnections();

    Ui::MainWindow *ui = nullptr;
    ImageGenerator *generator = nullptr;
    int pointCount = 0;
    int fromRed = 0;
    int toRed = 0;
    int fromGreen = 0;
    int toGreen = 0;
    int fromBlue = 0;
    int toBlue = 0;
    int fromHue = 0;
    int toHue = 0;
    int fromSaturation = 0;
    int toSaturation = 0;
    int fromValue = 0;
    int toValue = 0;
    int radius = 0;
    int imageWidth = 0;
    int imageHeight = 0;
    int distortion = 0;
    int countX = 0;
    int countY = 0;
    bool convergence = false;
    bool partialArea = false;
};

#endif // MAINWINDOW_H
