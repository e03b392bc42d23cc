#ifndef STATUSAREA_H
#define STATUSAREA_H

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QDialog;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QStatusBar;
class QToolButton;

// The window's status area: a line of its own for the message of the last
// step, with the figures about that step at its right end (the undefined
// pixels), and below it the status bar with the permanent figures (canvas,
// points, radius, zoom, seed) and a running step's progress, so that a
// message never runs into a figure nor a figure cuts a message, at any
// width from 1280 pixels on.
//
// It takes over a status bar from a form: the messages given to the bar
// (QStatusBar::showMessage, clearMessage, a timeout) show on the message
// line, and the bar itself paints none, so the bar's currentMessage() stays
// the message shown. A message wider than the line is elided; the whole of
// it is then in the line's tooltip, and "Details" (or a click on the line)
// opens a list of the recent messages in full, which the user can select
// and copy.
class StatusArea : public QWidget
{
    Q_OBJECT

public:
    // How many messages the list of recent ones keeps.
    static constexpr int HistoryLength = 50;

    // Takes the place of `bar` in its parent's layout and holds it below
    // the message line. The bar's permanent widgets are its figures; they
    // may be added before or after.
    explicit StatusArea(QStatusBar *bar);

    // Shows `figure` at the right end of the message line, after those added
    // before: a figure about the last step, which the message gives way to.
    void addLineFigure(QWidget *figure);

    // The message shown, in full; empty when there is none.
    QString currentMessage() const;
    // Whether the line shows the message cut short (with "…").
    bool isMessageElided() const;
    // The recent messages, oldest first, each once for every time shown; a
    // message replaced in the same turn of the event loop is left out.
    QStringList history() const;

public slots:
    // Opens the list of recent messages, or brings it to the front.
    void showHistory();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry
    {
        QDateTime shown;
        QString message;
    };

    void takeMessage(const QString &message);
    void elide();
    void fillHistory();

    QStatusBar *bar = nullptr;
    QLabel *line = nullptr;
    QHBoxLayout *lineRow = nullptr;
    QToolButton *details = nullptr;
    QPointer<QDialog> historyDialog;
    QPlainTextEdit *historyText = nullptr;
    QString message;
    QList<Entry> entries;
    // The last entry was listed in this turn of the event loop.
    bool unseen = false;
};

#endif // STATUSAREA_H
