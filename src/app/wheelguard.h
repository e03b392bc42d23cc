#ifndef WHEELGUARD_H
#define WHEELGUARD_H

#include <QObject>

class QWidget;

// Keeps the mouse wheel from changing a spin box or a combo box that the
// user has not clicked or tabbed into. Turned over the control column, the
// wheel is meant to scroll the column; a box that merely passes under the
// cursor would otherwise take it, and a point count or a size would change
// unseen. A guarded box with keyboard focus takes the wheel as before.
class WheelGuard : public QObject
{
    Q_OBJECT

public:
    explicit WheelGuard(QObject *parent = nullptr);

    // Guards every spin box and combo box inside root (root included). A
    // guarded box takes focus from a click or Tab, never from the wheel.
    void guardBoxesIn(QWidget *root);
    void guard(QWidget *box);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

#endif // WHEELGUARD_H
