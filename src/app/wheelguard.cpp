#include "app/wheelguard.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QWidget>

WheelGuard::WheelGuard(QObject *parent)
    : QObject(parent)
{
}

void WheelGuard::guardBoxesIn(QWidget *root)
{
    if (qobject_cast<QAbstractSpinBox *>(root) || qobject_cast<QComboBox *>(root))
        guard(root);
    for (QAbstractSpinBox *box : root->findChildren<QAbstractSpinBox *>())
        guard(box);
    for (QComboBox *box : root->findChildren<QComboBox *>())
        guard(box);
}

void WheelGuard::guard(QWidget *box)
{
    // Qt's boxes take Qt::WheelFocus, which hands them the focus, and so
    // the wheel, as soon as it turns over them.
    box->setFocusPolicy(Qt::StrongFocus);
    box->installEventFilter(this);
}

bool WheelGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        auto *box = qobject_cast<QWidget *>(watched);
        if (box && !box->hasFocus()) {
            // Ignored and filtered out, the event goes on to the box's
            // parents, as it does past a widget that has no use for it: the
            // scroll area that holds the box scrolls.
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
