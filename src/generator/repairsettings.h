#ifndef REPAIRSETTINGS_H
#define REPAIRSETTINGS_H

// How damaged pixels are repaired: the options of "Generate final", of
// `morvex-cli repair` and of the Python module's repair, in one value so that
// the three repair a photo the same way.
struct RepairSettings
{
    int radius = 200;         // of the basic functions, 1..1000
    int shape = 0;            // index in ShapeRegistry
    bool fillGaps = false;    // leave no pixel undefined
    bool convergence = false; // fall back to a grid twice as coarse

    // The synthetic flow's start: the values it has always had.
    static RepairSettings synthetic() { return RepairSettings(); }

    // What a photo is repaired with until the user chooses: at radius 1
    // every known pixel keeps its colour, and filling the gaps bridges the
    // damage from its edges, where a large radius blurs the repair and
    // leaves the damage visible.
    static RepairSettings photo()
    {
        RepairSettings settings;
        settings.radius = 1;
        settings.fillGaps = true;
        return settings;
    }
};

#endif // REPAIRSETTINGS_H
