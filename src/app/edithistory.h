#ifndef EDITHISTORY_H
#define EDITHISTORY_H

#include <QImage>
#include <QString>
#include <QVector>

#include <memory>

#include "generator/repairsettings.h"

class ImageGenerator;

// Undo and redo of the restoration: the states the photo went through, each
// whole (the generator's images and the marks, shared copy-on-write with the
// window's and with each other, so a state costs only the images it changed)
// and the window's reading of it, from the state the history started at to
// the last one made. An action pushes the state it left; undo and redo move
// to the state before or after the current one, which the window then shows.
//
// The history holds at most `limit` bytes of image data, counting each image
// once however many states share it. A push that goes beyond drops the
// oldest states (never the current one) and says how many it dropped.
class EditHistory
{
public:
    struct Step
    {
        // The action that led to this state, as the Edit buttons name it.
        QString name;
        // The model after the action: the photo, the final image, the mask;
        // never changed once pushed.
        std::shared_ptr<ImageGenerator> generator;
        QImage marks;
        // How the window showed this state, for the window alone to read.
        int display = 0;
        unsigned flags = 0;
        // The repair's controls as they were: a photo opened sets them, and
        // going back must not leave the photo's values over another image.
        RepairSettings repair;
    };

    // A limit of 0 or less holds the current state alone.
    explicit EditHistory(qint64 limitBytes = defaultLimit());

    // The share of memory the window's history may hold: a quarter of
    // MemoryBudget's, or 1 GB when the machine does not say.
    static qint64 defaultLimit();
    static constexpr int MemoryShareDivisor = 4;

    void setLimit(qint64 limitBytes);
    qint64 limit() const { return limitBytes; }

    // Forgets every state; the next push starts the history.
    void clear();
    // Adds `step` after the current state, dropping the states that redo
    // would have reached, and makes it current. Returns how many of the
    // oldest states were dropped to stay within the limit.
    int push(Step step);
    // Replaces the current state's record (the window's reading of it
    // changed, not the images the user made: the display after a switch).
    void amend(const Step &step);

    bool isEmpty() const { return steps.isEmpty(); }
    int size() const { return steps.size(); }
    int currentIndex() const { return current; }
    bool canUndo() const { return current > 0; }
    bool canRedo() const { return current >= 0 && current + 1 < steps.size(); }
    // The name of the action undo would take back, or redo would do again.
    QString undoName() const;
    QString redoName() const;
    // Moves to the state before (after) the current one and returns it.
    // Only while canUndo() (canRedo()).
    const Step &undo();
    const Step &redo();
    const Step &currentStep() const { return steps.at(current); }

    // The image data every state together holds, each image once.
    qint64 bytes() const;

private:
    QVector<Step> steps;
    int current = -1;
    qint64 limitBytes = 0;
};

#endif // EDITHISTORY_H
