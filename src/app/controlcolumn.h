#ifndef CONTROLCOLUMN_H
#define CONTROLCOLUMN_H

#include <QList>
#include <QObject>

class QScrollArea;
class QSplitter;
class QTabWidget;
class QWidget;

// The column of controls beside the view. It is never narrower than its
// widest row needs, so that no value, label or tab is cut; a low screen
// scrolls it up and down instead. The view takes whatever width is left,
// and the column keeps the width the user last dragged it to
// (WindowSettings).
class ControlColumn : public QObject
{
    Q_OBJECT

public:
    // splitter holds the column (its first widget) and the view; column
    // scrolls the controls, among them tabs. None may be null.
    ControlColumn(QSplitter *splitter, QScrollArea *column, QTabWidget *tabs, QObject *parent = nullptr);

    // Measures the column once with every widget in `optional` shown and
    // every tab laid out, so that it does not widen the first time one of
    // them appears; any row that grows later (a longer item, another style)
    // widens it when it does. Call once the window's state is set.
    void arrange(const QList<QWidget *> &optional);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void widen();
    void remember();

    QSplitter *splitter;
    QScrollArea *column;
    QWidget *contents = nullptr; // the column's widget, whose layout requests widen it
    QTabWidget *tabs;
};

#endif // CONTROLCOLUMN_H
