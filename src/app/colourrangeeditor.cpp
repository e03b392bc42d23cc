#include "app/colourrangeeditor.h"

#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>

namespace {

const QString errorMark = QStringLiteral("background-color: rgb(200,0,0);");

// Text on a swatch must stay readable: black on light colours, white on dark
// ones, judged by the same grey level as qGray (sum above 4095 = grey > 127).
QColor swatchTextColor(const QColor &background)
{
    const int sum = 11 * background.red() + 16 * background.green() + 5 * background.blue();
    return sum > 4095 ? QColor(0, 0, 0, 255) : QColor(255, 255, 255, 255);
}

// The colour three boxes of a model give, in that model's own terms.
QColor colourOf(ColorModel model, const std::array<QSpinBox *, 3> &boxes)
{
    const int first = boxes[0]->value();
    const int second = boxes[1]->value();
    const int third = boxes[2]->value();
    return model == ColorModel::Rgb ? QColor::fromRgb(first, second, third, 255)
                                    : QColor::fromHsv(first, second, third, 255);
}

// Sets three boxes of a model to a colour. Each setValue re-enters
// rangesChanged; the nested call derives the same colours from the same
// source boxes, so the recursion settles.
void showColour(ColorModel model, const QColor &colour, const std::array<QSpinBox *, 3> &boxes)
{
    if (model == ColorModel::Rgb) {
        boxes[0]->setValue(colour.red());
        boxes[1]->setValue(colour.green());
        boxes[2]->setValue(colour.blue());
    } else {
        boxes[0]->setValue(colour.hsvHue());
        boxes[1]->setValue(colour.hsvSaturation());
        boxes[2]->setValue(colour.value());
    }
}

ColorRange rangeOf(ColorModel model, const std::array<QSpinBox *, 3> &from, const std::array<QSpinBox *, 3> &to)
{
    ColorRange range;
    range.model = model;
    range.from1 = from[0]->value();
    range.to1 = to[0]->value();
    range.from2 = from[1]->value();
    range.to2 = to[1]->value();
    range.from3 = from[2]->value();
    range.to3 = to[2]->value();
    return range;
}

void paintSwatches(QLabel *fromSwatch, QLabel *toSwatch, const QColor &from, const QColor &to)
{
    QPalette fromPalette = fromSwatch->palette();
    QPalette toPalette = toSwatch->palette();
    fromPalette.setBrush(QPalette::All, fromSwatch->backgroundRole(), QBrush(from));
    toPalette.setBrush(QPalette::All, toSwatch->backgroundRole(), QBrush(to));
    fromPalette.setBrush(QPalette::All, fromSwatch->foregroundRole(), QBrush(swatchTextColor(from)));
    toPalette.setBrush(QPalette::All, toSwatch->foregroundRole(), QBrush(swatchTextColor(to)));
    fromSwatch->setPalette(fromPalette);
    toSwatch->setPalette(toPalette);
}

} // namespace

ColourRangeEditor::ColourRangeEditor(const Widgets &widgets, QObject *parent)
    : QObject(parent), form(widgets)
{
}

void ColourRangeEditor::connectControls()
{
    connect(form.predefined, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ColourRangeEditor::choosePredefined);
    connect(form.rgbButton, &QPushButton::toggled, this, &ColourRangeEditor::showRgb);
    connect(form.hsvButton, &QPushButton::toggled, this, &ColourRangeEditor::showHsv);
    for (const auto *boxes : {&form.rgbFrom, &form.rgbTo, &form.hsvFrom, &form.hsvTo}) {
        for (QSpinBox *box : *boxes)
            connect(box, qOverload<int>(&QSpinBox::valueChanged), this, &ColourRangeEditor::rangesChanged);
    }
}

ColorRange ColourRangeEditor::rgbRange() const
{
    return rangeOf(ColorModel::Rgb, form.rgbFrom, form.rgbTo);
}

ColorRange ColourRangeEditor::hsvRange() const
{
    return rangeOf(ColorModel::Hsv, form.hsvFrom, form.hsvTo);
}

void ColourRangeEditor::setDefaultRanges()
{
    for (QSpinBox *box : form.rgbFrom)
        box->setValue(0);
    for (QSpinBox *box : form.rgbTo)
        box->setValue(255);
    for (QSpinBox *box : form.hsvFrom)
        box->setValue(0);
    form.hsvTo[0]->setValue(0);
    form.hsvTo[1]->setValue(0);
    form.hsvTo[2]->setValue(255);
    // The swatches show the default range even while no colour model is
    // checked yet, which is when the colour boxes above were set.
    paintSwatches(form.fromSwatch, form.toSwatch, QColor(0, 0, 0, 255), QColor(255, 255, 255, 255));
}

void ColourRangeEditor::chooseRgb()
{
    form.rgbButton->setChecked(true);
    showRgb();
}

void ColourRangeEditor::showRgb()
{
    form.hsvFrame->hide();
    form.rgbFrame->show();
}

void ColourRangeEditor::showHsv()
{
    form.rgbFrame->hide();
    form.hsvFrame->show();
}

void ColourRangeEditor::rangesChanged()
{
    QColor from;
    QColor to;

    // The model chosen is the source; the other one's boxes follow it.
    if (form.rgbButton->isChecked()) {
        from = colourOf(ColorModel::Rgb, form.rgbFrom);
        to = colourOf(ColorModel::Rgb, form.rgbTo);
        showColour(ColorModel::Hsv, from, form.hsvFrom);
        showColour(ColorModel::Hsv, to, form.hsvTo);
    } else if (form.hsvButton->isChecked()) {
        from = colourOf(ColorModel::Hsv, form.hsvFrom);
        to = colourOf(ColorModel::Hsv, form.hsvTo);
        showColour(ColorModel::Rgb, from, form.rgbFrom);
        showColour(ColorModel::Rgb, to, form.rgbTo);
    }
    paintSwatches(form.fromSwatch, form.toSwatch, from, to);

    // Both models are marked whichever one is in use, so that an inverted
    // range stays visible after switching.
    const QString rgbNames[3] = { tr("Red"), tr("Green"), tr("Blue") };
    markBackwardRanges(form.rgbButton, rgbRange(), rgbNames);
    const QString hsvNames[3] = { tr("Hue"), tr("Saturation"), tr("Value") };
    markBackwardRanges(form.hsvButton, hsvRange(), hsvNames);
}

// A backwards hue wraps across red, which may well be meant; any other
// backwards range is drawn swapped, which the tooltip says so that nobody
// takes it for an empty or a wrapped range.
void ColourRangeEditor::markBackwardRanges(QPushButton *button, const ColorRange &ranges, const QString (&names)[3])
{
    const int from[3] = { ranges.from1, ranges.from2, ranges.from3 };
    const int to[3] = { ranges.to1, ranges.to2, ranges.to3 };
    QStringList notes;
    for (int channel = 0; channel < 3; ++channel) {
        if (from[channel] <= to[channel])
            continue;
        if (channel == 0 && ranges.hueWraps()) {
            notes.append(tr("%1 runs backwards, from %2 to %3: it wraps across red, and points "
                            "take hues %2 to %4 and 0 to %3.")
                             .arg(names[channel])
                             .arg(from[channel])
                             .arg(to[channel])
                             .arg(ColorRange::HueCount - 1));
        } else {
            notes.append(tr("%1 runs backwards, from %2 to %3: points take %3 to %2, as if the "
                            "ends were swapped.")
                             .arg(names[channel])
                             .arg(from[channel])
                             .arg(to[channel]));
        }
    }
    button->setStyleSheet(notes.isEmpty() ? QString() : errorMark);
    button->setToolTip(notes.join(QLatin1Char('\n')));
}

void ColourRangeEditor::setRgbRanges(int fromRed, int toRed, int fromGreen, int toGreen, int fromBlue, int toBlue)
{
    form.rgbButton->setChecked(true);
    form.rgbFrom[0]->setValue(fromRed);
    form.rgbFrom[1]->setValue(fromGreen);
    form.rgbFrom[2]->setValue(fromBlue);
    form.rgbTo[0]->setValue(toRed);
    form.rgbTo[1]->setValue(toGreen);
    form.rgbTo[2]->setValue(toBlue);
}

void ColourRangeEditor::choosePredefined(int index)
{
    switch (index) {
    case 1: // Black
        setRgbRanges(0, 0, 0, 0, 0, 0);
        break;
    case 2: // Blue
        setRgbRanges(0, 0, 0, 0, 0, 255);
        break;
    case 3: // Green
        setRgbRanges(0, 0, 0, 255, 0, 0);
        break;
    case 4: // Red
        setRgbRanges(0, 255, 0, 0, 0, 0);
        break;
    case 5: // White
        setRgbRanges(255, 255, 255, 255, 255, 255);
        break;
    default: // "None" keeps whatever the boxes hold
        break;
    }
}
