#ifndef FILEDIALOGANSWER_H
#define FILEDIALOGANSWER_H

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

// Answers the next modal file dialog from inside its own event loop: with a
// file name it accepts that name, with an empty one it cancels. The dialog's
// caption is handed back so that a test can tell which dialog it answered;
// given `folder`, it receives the folder the dialog opened in.
inline QSharedPointer<QString> answerNextFileDialog(const QString &fileName,
                                                    const QSharedPointer<QString> &folder = {})
{
    auto caption = QSharedPointer<QString>::create();
    auto attempt = std::make_shared<std::function<void(int)>>();
    *attempt = [fileName, caption, folder, attempt](int attemptsLeft) {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            if (attemptsLeft > 0)
                QTimer::singleShot(0, [attempt, attemptsLeft] { (*attempt)(attemptsLeft - 1); });
            return;
        }
        *caption = dialog->windowTitle();
        if (folder)
            *folder = dialog->directory().absolutePath();
        if (fileName.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(fileName);
            // A question the dialog asks before it takes the name (whether
            // to replace a file that is there) is answered No, and a dialog
            // still open after that is cancelled: a test that meets either
            // fails at its next check instead of waiting for an answer that
            // never comes.
            QPointer<QFileDialog> open(dialog);
            QTimer question;
            QObject::connect(&question, &QTimer::timeout, [open, fileName] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                if (!open || !box || box->parent() != open)
                    return;
                qWarning("The file dialog for %s asked \"%s\": answered No",
                         qPrintable(fileName), qPrintable(box->text()));
                box->done(QMessageBox::No);
            });
            question.start(0);
            // QFileDialog hides accept(); through QDialog it still checks the name.
            static_cast<QDialog *>(dialog)->accept();
            question.stop();
            if (open && open->isVisible()) {
                qWarning("The file dialog did not take %s: cancelled", qPrintable(fileName));
                open->reject();
            }
        }
        *attempt = nullptr; // breaks the self-reference
    };
    QTimer::singleShot(0, [attempt] { if (*attempt) (*attempt)(1000); });
    return caption;
}

#endif // FILEDIALOGANSWER_H
