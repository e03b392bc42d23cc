#include "app/statusarea.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

StatusArea::StatusArea(QStatusBar *statusBar)
    : QWidget(statusBar->parentWidget())
    , bar(statusBar)
{
    setObjectName(QStringLiteral("statusArea"));
    if (QLayout *layout = bar->parentWidget() ? bar->parentWidget()->layout() : nullptr)
        delete layout->replaceWidget(bar, this);

    line = new QLabel(this);
    line->setObjectName(QStringLiteral("labelMessage"));
    line->setTextFormat(Qt::PlainText);
    // The line never asks for the width of its message: it takes what the
    // window has and elides the rest, so that no message widens the window.
    line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->setCursor(Qt::PointingHandCursor);
    line->installEventFilter(this);

    details = new QToolButton(this);
    details->setObjectName(QStringLiteral("buttonMessages"));
    details->setText(tr("Details…"));
    details->setToolTip(tr("The recent messages in full"));
    details->setAutoRaise(true);
    details->setEnabled(false);
    connect(details, &QToolButton::clicked, this, &StatusArea::showHistory);

    lineRow = new QHBoxLayout;
    lineRow->setContentsMargins(6, 0, 0, 0);
    lineRow->addWidget(line, 1);
    lineRow->addWidget(details);
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addLayout(lineRow);
    rows->addWidget(bar);

    // The bar paints its message left of its first permanent widget; a
    // stretch placed first leaves it no room, and paints over what the edge
    // of a glyph may still leave, so the bar shows no message and its
    // figures keep to the right.
    auto *room = new QWidget(bar);
    room->setObjectName(QStringLiteral("statusRoom"));
    room->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    room->setAutoFillBackground(true);
    bar->insertPermanentWidget(0, room, 1);
    connect(bar, &QStatusBar::messageChanged, this, &StatusArea::takeMessage);
    takeMessage(bar->currentMessage());
}

void StatusArea::addLineFigure(QWidget *figure)
{
    lineRow->insertWidget(lineRow->indexOf(details), figure);
}

QString StatusArea::currentMessage() const
{
    return message;
}

bool StatusArea::isMessageElided() const
{
    return line->text() != message;
}

QStringList StatusArea::history() const
{
    QStringList messages;
    for (const Entry &entry : entries)
        messages.append(entry.message);
    return messages;
}

void StatusArea::takeMessage(const QString &text)
{
    message = text;
    if (!text.isEmpty()) {
        // A message replaced before the window could show it (a step's
        // reason, then the same reason with what was kept) is not listed,
        // nor the same message twice in a row (a size box refused on Enter
        // and again as it loses focus): the entry takes the newer time.
        if (!entries.isEmpty() && (unseen || entries.last().message == text))
            entries.last() = {QDateTime::currentDateTime(), text};
        else
            entries.append({QDateTime::currentDateTime(), text});
        while (entries.size() > HistoryLength)
            entries.removeFirst();
        unseen = true;
        QTimer::singleShot(0, this, [this] { unseen = false; });
    }
    details->setEnabled(!entries.isEmpty());
    elide();
    if (historyDialog && historyDialog->isVisible())
        fillHistory();
}

void StatusArea::elide()
{
    const QString shown = line->fontMetrics().elidedText(message, Qt::ElideRight, line->contentsRect().width());
    line->setText(shown);
    // The whole message is never more than a pointer away.
    line->setToolTip(message);
}

bool StatusArea::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == line) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange)
            elide();
        else if (event->type() == QEvent::MouseButtonRelease && !entries.isEmpty()
                 && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            showHistory();
    }
    return QWidget::eventFilter(watched, event);
}

void StatusArea::showHistory()
{
    if (!historyDialog) {
        historyDialog = new QDialog(window());
        historyDialog->setObjectName(QStringLiteral("dialogMessages"));
        historyDialog->setWindowTitle(tr("Messages"));
        historyText = new QPlainTextEdit(historyDialog);
        historyText->setObjectName(QStringLiteral("textMessages"));
        historyText->setReadOnly(true);
        historyText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, historyDialog);
        connect(buttons, &QDialogButtonBox::rejected, historyDialog.data(), &QDialog::close);
        auto *layout = new QVBoxLayout(historyDialog);
        layout->addWidget(historyText);
        layout->addWidget(buttons);
        const QFontMetrics metrics(historyText->font());
        historyDialog->resize(metrics.averageCharWidth() * 100, metrics.lineSpacing() * 16);
    }
    fillHistory();
    historyDialog->show();
    historyDialog->raise();
    historyDialog->activateWindow();
}

// Newest last, as a log reads, and scrolled to it.
void StatusArea::fillHistory()
{
    QStringList lines;
    for (const Entry &entry : qAsConst(entries))
        lines.append(QStringLiteral("%1  %2").arg(entry.shown.toString(QStringLiteral("HH:mm:ss")), entry.message));
    historyText->setPlainText(lines.join(QLatin1Char('\n')));
    historyText->verticalScrollBar()->setValue(historyText->verticalScrollBar()->maximum());
}
