#include "app/statusfigures.h"

#include <QImage>
#include <QLabel>
#include <QLocale>

#include <cmath>

namespace {

// A share of the canvas in per cent, never rounded down to nothing.
QString percentOf(qint64 part, qint64 whole)
{
    if (part <= 0 || whole <= 0)
        return QLocale().toString(0.0, 'f', 2);
    const double share = 100.0 * double(part) / double(whole);
    if (share < 0.01)
        return QCoreApplication::translate("StatusFigures", "< %1").arg(QLocale().toString(0.01, 'f', 2));
    return QLocale().toString(share, 'f', 2);
}

} // namespace

StatusFigures::StatusFigures(const Labels &figureLabels)
    : labels(figureLabels)
{
}

void StatusFigures::showCanvas(const QImage *canvas, int points)
{
    const int width = canvas ? canvas->width() : 0;
    const int height = canvas ? canvas->height() : 0;
    labels.canvas->setText(tr("%1 × %2 px").arg(width).arg(height));
    labels.points->setText(points == 1 ? tr("1 point") : tr("%1 points").arg(QLocale().toString(points)));
}

void StatusFigures::showRadius(int radius)
{
    labels.radius->setText(tr("Radius %1").arg(radius));
}

void StatusFigures::showZoom(double factor)
{
    const double percent = 100.0 * factor;
    // Below 10 % a whole percent would hide the difference between steps.
    const QString text = percent < 10.0 ? QString::number(percent, 'f', 1) : QString::number(qRound(percent));
    labels.zoom->setText(tr("%1 %").arg(text));
}

void StatusFigures::showSeed(uint seed)
{
    labels.seed->setText(tr("Seed: %1").arg(seed));
}

// An undefined pixel is one that no known pixel reached; the hint names
// the fix that applies. Filling gaps closes them all, in a repair without
// making it worse as a larger radius would; an output from points may take
// either. With Fill gaps ticked since, the step only needs running again.
// A repair that leaves none of its own (the smooth one, or the transform's
// with gaps filled) passes the hint for what it left instead.
// The figure stays short, so that it fits beside the others; the hint is in
// its tooltip and in the sentence returned for the step's message.
QString StatusFigures::showUndefined(bool final, qint64 undefined, qint64 pixels, bool fillGaps,
                                     const QString &cause)
{
    QString text;
    QString toolTip = tr("Pixels the last reconstruction left undefined (white)");
    QString sentence;
    if (undefined <= 0) {
        text = final ? tr("Final: no undefined pixels") : tr("Output: no undefined pixels");
    } else {
        text = (final ? tr("Final: %1 undefined (white) pixels, %2 %")
                      : tr("Output: %1 undefined (white) pixels, %2 %"))
                   .arg(QLocale().toString(undefined), percentOf(undefined, pixels));
        const QString hint = !cause.isEmpty() ? cause
            : fillGaps ? (final ? tr("generate final again to fill them") : tr("generate output again to fill them"))
                       : (final ? tr("tick Fill gaps") : tr("raise the radius or tick Fill gaps"));
        toolTip += QLatin1String(": ") + hint;
        sentence = (undefined == 1 ? tr("%1 pixel is left undefined (white): %2.")
                                   : tr("%1 pixels are left undefined (white): %2."))
                       .arg(QLocale().toString(undefined), hint);
    }
    labels.undefined->setText(text);
    labels.undefined->setToolTip(toolTip);
    labels.undefined->show();
    return sentence;
}

void StatusFigures::hideUndefined()
{
    labels.undefined->clear();
    labels.undefined->hide();
}

QString StatusFigures::decibels(double psnr)
{
    if (std::isinf(psnr))
        return tr("identical");
    return tr("%1 dB").arg(psnr, 0, 'f', 2);
}

QString StatusFigures::qualityText(const ImageGenerator::Quality &quality)
{
    if (quality.damagedPixels == 0 || std::isnan(quality.psnr))
        return tr("No pixel is damaged: the final image equals the output.");
    QString text = tr("Final against the output over %1 damaged pixels: PSNR %2")
                       .arg(QLocale().toString(quality.damagedPixels), decibels(quality.psnr));
    if (!std::isnan(quality.ssim))
        text += tr(", SSIM %1").arg(quality.ssim, 0, 'f', 4);
    return text + QLatin1Char('.');
}
