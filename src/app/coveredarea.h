#ifndef COVEREDAREA_H
#define COVEREDAREA_H

#include <QObject>
#include <QString>

class QImage;
class QWidget;
class StepRunner;
class WindowFiles;

namespace Ui {
class MainWindow;
}

// The covered area of new points: "All", or "Partial" with a selector image
// whose regions the user picks in the view, new points then going only
// where the pick allows. A selector is read on the step runner's worker; a
// dialog cancelled, a file refused or a reading that ends without its
// result leaves no area to pick, and "All" is checked again.
class CoveredArea : public QObject
{
    Q_OBJECT

public:
    // The ids QButtonGroup gives the covered-area buttons, added without one.
    static constexpr int All = -2;
    static constexpr int Partial = -3;

    // Everything given must outlive the area; window is the parent of its
    // dialogs.
    CoveredArea(Ui::MainWindow *form, StepRunner *runner, WindowFiles *files, QWidget *window);

    // A button of the group changed its check (each change reports the
    // button that lost it too): "Partial" asks for a selector.
    void buttonToggled(int id, bool checked);
    // The area picked for new points, or null for all of the canvas.
    const QImage *pickedArea() const;

private:
    void chooseSelector();
    // A selector that could not be loaded: says why in a message box and
    // returns the covered area to "All".
    void refuseSelector(const QString &message);

    Ui::MainWindow *ui;
    StepRunner *runner;
    WindowFiles *files;
    QWidget *window;
    // "Partial" is checked.
    bool partialArea = false;
    // A selector is being loaded by the step runner; should that step end
    // without its result, the covered area returns to "All".
    bool selectorLoading = false;
};

#endif // COVEREDAREA_H
