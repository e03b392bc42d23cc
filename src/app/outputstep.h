#ifndef OUTPUTSTEP_H
#define OUTPUTSTEP_H

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

#include "generator/imagechoices.h"

class CopyRunner;
class ImageGenerator;
class QWidget;
class RestoreSession;
class StatusFigures;
class StepRunner;
class StepStates;
class WindowFiles;

namespace Ui {
class MainWindow;
}

// The second and third steps: the output reconstructed from the points
// ("Preview" while held, "Generate output"), the damage a pattern does
// ("Apply"), the final image that repairs what the pattern and the marks
// damaged ("Generate final"), and saving the output and the final image.
// Each reads the controls as they are at the click and runs on a copy of
// the generator (CopyRunner); a step refused leaves the window as it was.
class OutputStep : public QObject
{
    Q_OBJECT

public:
    // The window's parts the steps work with; each outlives them.
    struct Parts
    {
        StepRunner *runner = nullptr;
        CopyRunner *copies = nullptr;
        StepStates *steps = nullptr;
        StatusFigures *figures = nullptr;
        RestoreSession *restore = nullptr;
        WindowFiles *files = nullptr;
    };

    OutputStep(Ui::MainWindow *form, ImageGenerator *generator, const Parts &parts, QObject *parent = nullptr);
    void connectControls();

    void previewHandlingStart();
    void previewHandlingStop();
    void generateOutput();
    void createDistortion(int index);
    void applyFinalization();
    void generateFinal();
    void radiusChanged(int h);
    void saveOutputImage();
    void saveFinalImage();
    // Ctrl+S: saves the image the view shows, the final one or the output.
    void saveShownImage();
    // What an output or an opened photo changes beside the controls
    // offered (StepStates): the covered area is "All" again.
    void enterOutputState();

signals:
    // StepStates changed: the window enables its controls as it says.
    void stepChanged();

private:
    // Reconstructs source into target on the worker; `measure`, when given,
    // runs there too, on the result, before `done` runs here.
    // `prepare`, when given, runs on the worker's copy first.
    void reconstruct(const QString &name, ImageRole source, ImageRole target, bool keepKnownPixels,
                     std::function<void()> done, const QList<QWidget *> &keepEnabled = {},
                     std::function<void(ImageGenerator &)> measure = nullptr,
                     std::function<bool(ImageGenerator &, QString *)> prepare = nullptr);
    // Saves the output or the final image on the worker; the status line
    // says whether it was written and, if not, why, and the save button
    // stays there to try again.
    void saveImage(bool final);

    Ui::MainWindow *ui;
    ImageGenerator *generator;
    StepRunner *runner;
    CopyRunner *copies;
    StepStates *steps;
    StatusFigures *figures;
    RestoreSession *restore;
    WindowFiles *files;
    // The index of comboDistortion last reported to createDistortion.
    int distortion = 0;
    // "Preview" is held down: a preview computed in the background shows
    // only if it still is when the result comes in.
    bool previewHeld = false;
};

#endif // OUTPUTSTEP_H
