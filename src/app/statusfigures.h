#ifndef STATUSFIGURES_H
#define STATUSFIGURES_H

#include <QCoreApplication>
#include <QString>

#include "generator/imagegenerator.h"

class QImage;
class QLabel;

// The figures of the status area: the canvas's size and its points, the
// radius, the zoom and the seed in the status bar, and the undefined pixels
// of the last output or final image at the end of the message line; and the
// words a step's message gives its figures (a PSNR, the final image's
// quality).
class StatusFigures
{
    Q_DECLARE_TR_FUNCTIONS(StatusFigures)

public:
    // The labels stay the form's (the seed's the window's); none may be null.
    struct Labels
    {
        QLabel *canvas = nullptr;
        QLabel *points = nullptr;
        QLabel *radius = nullptr;
        QLabel *zoom = nullptr;
        QLabel *seed = nullptr;
        QLabel *undefined = nullptr;
    };

    explicit StatusFigures(const Labels &labels);

    // canvas may be null (no canvas yet).
    void showCanvas(const QImage *canvas, int points);
    void showRadius(int radius);
    // factor: the view's scale, 1 at 100 %.
    void showZoom(double factor);
    void showSeed(uint seed);
    // Shows how many pixels the last reconstruction left undefined, and
    // returns the sentence for the step's message that names the fix, or
    // nothing when no pixel is undefined. fillGaps: "Fill gaps" is ticked;
    // cause, when given, is the hint to give instead of the one for gaps
    // the step's own transform left.
    QString showUndefined(bool final, qint64 undefined, qint64 pixels, bool fillGaps,
                          const QString &cause = QString());
    void hideUndefined();

    // A PSNR as the status line shows it: equal images have no finite
    // figure.
    static QString decibels(double psnr);
    // The final image measured against the output over the damaged pixels.
    static QString qualityText(const ImageGenerator::Quality &quality);

private:
    Labels labels;
};

#endif // STATUSFIGURES_H
