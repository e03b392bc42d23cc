#include "app/controlcolumn.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>

#include "app/windowsettings.h"

ControlColumn::ControlColumn(QSplitter *splitterWidget, QScrollArea *columnArea, QTabWidget *tabWidget,
                             QObject *parent)
    : QObject(parent), splitter(splitterWidget), column(columnArea), tabs(tabWidget)
{
}

void ControlColumn::arrange(const QList<QWidget *> &optional)
{
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->restoreState(WindowSettings::columns());
    connect(splitter, &QSplitter::splitterMoved, this, &ControlColumn::remember);

    contents = column->widget();
    column->window()->ensurePolished();
    // The pages of the tabs not shown yet were never laid out: their layouts
    // still hold the sizes from before the form set its texts.
    for (QLayout *layout : contents->findChildren<QLayout *>())
        layout->invalidate();
    for (QWidget *widget : contents->findChildren<QWidget *>())
        widget->updateGeometry();
    QList<QWidget *> hidden;
    for (QWidget *widget : optional) {
        if (widget->isHidden())
            hidden << widget;
        widget->show();
    }
    // A tab not shown yet has not laid out its page, whose width would
    // count only once the tab is chosen, and the column would widen under
    // the picture then: each is shown once, here.
    const int shownTab = tabs->currentIndex();
    for (int tab = 0; tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    tabs->setCurrentIndex(shownTab);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    widen();
    for (QWidget *widget : hidden)
        widget->hide();
    contents->installEventFilter(this);
}

void ControlColumn::widen()
{
    const int scrollBar = column->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                       column->verticalScrollBar());
    const int needed = column->widget()->minimumSizeHint().width() + scrollBar + 2 * column->frameWidth();
    if (needed > column->minimumWidth())
        column->setMinimumWidth(needed);
}

bool ControlColumn::eventFilter(QObject *watched, QEvent *event)
{
    // Compared by the pointer kept at the start: while the window is torn
    // down the column may be a QScrollArea no longer, and must not be asked.
    if (watched == contents && event->type() == QEvent::LayoutRequest)
        widen();
    return QObject::eventFilter(watched, event);
}

void ControlColumn::remember()
{
    WindowSettings::rememberColumns(splitter->saveState());
}
