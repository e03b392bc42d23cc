#ifndef COLOURRANGEEDITOR_H
#define COLOURRANGEEDITOR_H

#include <QObject>
#include <QString>

#include <array>

#include "generator/colorrange.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QWidget;

// The colour ranges new points are drawn from, on the form's widgets: the
// RGB and the HSV boxes, one model shown at a time and each kept to the
// colours the other gives at the ends of the range; the swatches of those
// two colours; a model's button marked red while any of its ranges runs
// backwards, with a tooltip that says which and what is drawn from it; and
// the predefined colours. The widgets stay the form's, with their names.
class ColourRangeEditor : public QObject
{
    Q_OBJECT

public:
    // The form's widgets of the ranges; none may be null.
    struct Widgets
    {
        QPushButton *rgbButton = nullptr;
        QPushButton *hsvButton = nullptr;
        QWidget *rgbFrame = nullptr;
        QWidget *hsvFrame = nullptr;
        // The From and To box of each channel, in ColorRange's order: red,
        // green and blue; hue, saturation and value.
        std::array<QSpinBox *, 3> rgbFrom{};
        std::array<QSpinBox *, 3> rgbTo{};
        std::array<QSpinBox *, 3> hsvFrom{};
        std::array<QSpinBox *, 3> hsvTo{};
        QLabel *fromSwatch = nullptr;
        QLabel *toSwatch = nullptr;
        QComboBox *predefined = nullptr;
    };

    explicit ColourRangeEditor(const Widgets &widgets, QObject *parent = nullptr);

    // Connects the widgets to the editor; until then changing them does
    // nothing here.
    void connectControls();

    // The ranges as the boxes of each model show them now.
    ColorRange rgbRange() const;
    ColorRange hsvRange() const;

    // The start's ranges, every colour from black to white, and their
    // swatches, which show even while no model is chosen yet.
    void setDefaultRanges();
    // Chooses the RGB model and shows its boxes.
    void chooseRgb();
    void showRgb();
    void showHsv();
    // A box changed: the other model's boxes, the swatches and the marks of
    // backward ranges follow the model chosen.
    void rangesChanged();
    // Chooses the RGB model with these ranges.
    void setRgbRanges(int fromRed, int toRed, int fromGreen, int toGreen, int fromBlue, int toBlue);
    // The ranges of an item of the predefined colours; "None" (0) keeps
    // what the boxes hold.
    void choosePredefined(int index);

private:
    void markBackwardRanges(QPushButton *button, const ColorRange &ranges, const QString (&names)[3]);

    Widgets form;
};

#endif // COLOURRANGEEDITOR_H
