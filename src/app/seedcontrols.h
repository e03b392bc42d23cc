#ifndef SEEDCONTROLS_H
#define SEEDCONTROLS_H

#include <QObject>

class QCheckBox;
class QPushButton;
class QSpinBox;

// The seed of new canvases: every new canvas ("Generate points", "Clear", a
// new size, "New image", an opened photo) takes the seed in the box while
// "Fixed seed" is checked, else a fresh one, which the box shows once the
// canvas is made; so by default every canvas differs, and the box and the
// status bar name the seed that repeats it. Only a fixed seed is the user's
// to change ("New seed" draws one). Qt's own sequence is never seeded here:
// the generator seeds inside its calls, on whatever thread they run.
class SeedControls : public QObject
{
    Q_OBJECT

public:
    // The form's widgets; none may be null. The box is enabled as the check
    // says from here on.
    SeedControls(QSpinBox *seed, QCheckBox *fixed, QPushButton *newSeed, QObject *parent = nullptr);
    void connectControls();

    bool isFixed() const;
    // The seed of the next new canvas: the box's while it is fixed, else a
    // fresh one. The box shows it only once the canvas is made.
    uint canvasSeed() const;
    // The box shows the seed of the canvas made.
    void showCanvasSeed(uint seed);
    // A fresh seed, the whole range RandomSequence takes.
    static uint newSeed();

private:
    void fixedChanged(bool fixed);
    void drawNewSeed();

    QSpinBox *seedBox;
    QCheckBox *fixedBox;
    QPushButton *newSeedButton;
};

#endif // SEEDCONTROLS_H
