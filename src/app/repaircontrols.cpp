/*
 * Gathers five form widgets into one RepairSettings and writes one back to them; only the widget
 * pointers are kept, so settings() gives what the widgets hold at the call.
 */
#include "app/repaircontrols.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>

RepairControls::RepairControls(QSpinBox *radiusBox, QComboBox *shapeBox, QCheckBox *fillGapsBox,
                               QCheckBox *convergenceBox, QComboBox *methodBox)
    : radius(radiusBox), shape(shapeBox), fillGaps(fillGapsBox), convergence(convergenceBox), method(methodBox)
{
}

RepairSettings RepairControls::settings() const
{
    RepairSettings settings;
    settings.radius = radius->value();
    settings.shape = shape->currentIndex();
    settings.fillGaps = fillGaps->isChecked();
    settings.convergence = convergence->isChecked();
    // The combo box's index stands for the RepairMethod value, here and in show(), so its entries
    // must keep the order of those values.
    settings.method = RepairMethod(method->currentIndex());
    return settings;
}

void RepairControls::show(const RepairSettings &settings)
{
    radius->setValue(settings.radius);
    shape->setCurrentIndex(settings.shape);
    fillGaps->setChecked(settings.fillGaps);
    convergence->setChecked(settings.convergence);
    method->setCurrentIndex(int(settings.method));
}
