#include "app/coveredarea.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>

#include <memory>

#include "app/steprunner.h"
#include "app/windowfiles.h"
#include "ui_mainwindow.h"
#include "view/widgetimageview.h"

CoveredArea::CoveredArea(Ui::MainWindow *form, StepRunner *stepRunner, WindowFiles *windowFiles,
                         QWidget *parentWindow)
    : QObject(parentWindow), ui(form), runner(stepRunner), files(windowFiles), window(parentWindow)
{
    // A selector step that ends without its result (cancelled, or short of
    // memory) leaves no area to pick from.
    connect(runner, &StepRunner::stepFinished, this, [this](bool completed) {
        if (!completed && selectorLoading) {
            selectorLoading = false;
            ui->radioAll->setChecked(true);
        }
    });
}

void CoveredArea::buttonToggled(int id, bool checked)
{
    // Every change of choice also reports the button that lost its check.
    if (!checked)
        return;

    if (id == Partial) {
        partialArea = true;
        // Dragging points and picking an area share the mouse; never both.
        ui->checkMovement->setChecked(false);
        chooseSelector();
    } else if (id == All) {
        partialArea = false;
        ui->labelSelector->setText(tr("None"));
        ui->widgetImage->clearSelector();
        ui->widgetImage->repaint();
    }
}

const QImage *CoveredArea::pickedArea() const
{
    return partialArea ? ui->widgetImage->coveredMask() : nullptr;
}

void CoveredArea::chooseSelector()
{
    const QString fileName = files->askOpenFileName(tr("Select selector"), WindowFiles::pngFilter());
    if (fileName.isEmpty()) {
        // Without a selector there is no area to pick, so fall back to "All".
        ui->radioAll->setChecked(true);
        return;
    }
    // Decoding a large selector takes a while: it is read on the step
    // runner's worker and shown once read.
    auto selector = std::make_shared<WidgetImageView::Selector>();
    auto problem = std::make_shared<QString>();
    selectorLoading = true;
    const bool started = runner->run(tr("Loading the selector"),
                                     [this, fileName, selector, problem](WorkProgress &) -> std::function<void()> {
        const bool read = WidgetImageView::readSelector(fileName, selector.get(), problem.get());
        return [this, fileName, selector, problem, read] {
            selectorLoading = false;
            if (!read) {
                refuseSelector(*problem);
                return;
            }
            ui->widgetImage->setSelector(std::move(*selector));
            ui->labelSelector->setText(QFileInfo(fileName).fileName());
            files->addRead(fileName);
            ui->widgetImage->repaint();
        };
    });
    if (!started && selectorLoading) {
        selectorLoading = false;
        ui->radioAll->setChecked(true);
    }
}

// Without a selector there is no area to pick: "All" again, and a message
// box tells why, since the user has just chosen the file.
void CoveredArea::refuseSelector(const QString &message)
{
    ui->radioAll->setChecked(true);
    auto *box = new QMessageBox(QMessageBox::Warning, tr("Select selector"), message, QMessageBox::Ok, window);
    box->setObjectName(QStringLiteral("messageSelector"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
