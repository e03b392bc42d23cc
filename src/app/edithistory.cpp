/*
 * Holds the undo states in one vector and an index to the current one. Undo and redo move only the
 * index; a push cuts off what lies after it, appends, then trims from the front. The byte total is
 * recounted from the images' pixel pointers on each call, so no stored sum must be kept in step.
 */
#include "app/edithistory.h"

#include <QSet>

#include "generator/imagegenerator.h"
#include "generator/memorybudget.h"

namespace {

// Images are told apart by their pixel data: states that share an image
// share it copy-on-write, and it is held once.
void countImage(const QImage *image, QSet<const uchar *> *seen, qint64 *total)
{
    if (!image || image->isNull())
        return;
    const uchar *data = image->constBits();
    if (seen->contains(data))
        return;
    seen->insert(data);
    *total += image->sizeInBytes();
}

} // namespace

EditHistory::EditHistory(qint64 limit)
    : limitBytes(limit)
{
}

qint64 EditHistory::defaultLimit()
{
    const qint64 budget = MemoryBudget::bytes();
    return budget > 0 ? budget / MemoryShareDivisor : qint64(1) << 30;
}

void EditHistory::setLimit(qint64 limit)
{
    limitBytes = limit;
}

void EditHistory::clear()
{
    steps.clear();
    current = -1;
}

int EditHistory::push(Step step)
{
    // After two undos from index 2, current is 0: one state is kept and the new one lands at index
    // 1. An empty history has current at -1, which resizes to 0.
    steps.resize(current + 1);
    steps.append(std::move(step));
    current = steps.size() - 1;
    int dropped = 0;
    // Dropping a state frees only images that no later state shares, hence the recount on each
    // pass.
    while (steps.size() > 1 && bytes() > limitBytes) {
        steps.removeFirst();
        --current;
        ++dropped;
    }
    return dropped;
}

void EditHistory::amend(const Step &step)
{
    if (current >= 0)
        steps[current] = step;
}

QString EditHistory::undoName() const
{
    return canUndo() ? steps.at(current).name : QString();
}

QString EditHistory::redoName() const
{
    return canRedo() ? steps.at(current + 1).name : QString();
}

const EditHistory::Step &EditHistory::undo()
{
    Q_ASSERT(canUndo());
    // The reference points into the vector, so the next push or clear invalidates it.
    return steps.at(--current);
}

const EditHistory::Step &EditHistory::redo()
{
    Q_ASSERT(canRedo());
    return steps.at(++current);
}

qint64 EditHistory::bytes() const
{
    QSet<const uchar *> seen;
    qint64 total = 0;
    for (const Step &step : steps) {
        countImage(&step.marks, &seen, &total);
        if (!step.generator)
            continue;
        ImageGenerator *model = step.generator.get();
        countImage(model->getInputImage(), &seen, &total);
        countImage(model->getOutputImage(), &seen, &total);
        countImage(model->getFinalImage(), &seen, &total);
        countImage(&model->getMaskImage(), &seen, &total);
    }
    return total;
}
