#ifndef REPAIRSETTINGS_H
#define REPAIRSETTINGS_H

#include "generator/imagechoices.h"

// How damaged pixels are repaired: the options of "Generate final", of
// `morvex-cli repair` and of the Python module's repair, in one value so that
// the three repair a photo the same way.
struct RepairSettings
{
    int radius = 200;         // of the basic functions, 1..1000
    int shape = 0;            // index in ShapeRegistry
    bool fillGaps = false;    // leave no pixel undefined
    bool convergence = false; // fall back to a grid twice as coarse
    // How the damaged pixels are repaired; the four above shape the
    // transform's repair and the output image.
    RepairMethod method = RepairMethod::FTransform;

    // The synthetic flow's start: the values it has always had.
    static RepairSettings synthetic() { return RepairSettings(); }

    // What a photo is repaired with until the user chooses: the smooth
    // fill, which carries the slopes of the known pixels across the damage.
    // Switched back to the transform, radius 1 with the gaps filled is its
    // best: every known pixel keeps its colour and no pixel stays
    // undefined, where a large radius blurs the repair.
    static RepairSettings photo()
    {
        RepairSettings settings;
        settings.radius = 1;
        settings.fillGaps = true;
        settings.method = RepairMethod::Smooth;
        return settings;
    }
};

#endif // REPAIRSETTINGS_H
