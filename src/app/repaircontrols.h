#ifndef REPAIRCONTROLS_H
#define REPAIRCONTROLS_H

#include "generator/repairsettings.h"

class QCheckBox;
class QComboBox;
class QSpinBox;

// The form's controls that say how a repair is made ("Radius", the shape,
// "Fill gaps", "Convergence" and "Repair:") read and set as one
// RepairSettings: an opened photo sets them to RepairSettings::photo(), and
// the undo history keeps them with each state, so that going back to a
// state brings back what its repair would be made with.
class RepairControls
{
public:
    // The controls stay the form's; none may be null.
    RepairControls(QSpinBox *radiusBox, QComboBox *shapeBox, QCheckBox *fillGapsBox, QCheckBox *convergenceBox,
                   QComboBox *methodBox);

    // What the controls show now.
    RepairSettings settings() const;
    // Shows settings in the controls, through their signals, so that what
    // follows a change (the radius's figure and grid) follows this one too.
    void show(const RepairSettings &settings);

private:
    QSpinBox *radius;
    QComboBox *shape;
    QCheckBox *fillGaps;
    QCheckBox *convergence;
    QComboBox *method;
};

#endif // REPAIRCONTROLS_H
