#ifndef REPAIRSETTINGS_H
#define REPAIRSETTINGS_H

#include <optional>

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

    // The options a user gave by name (on the command line, as keywords in
    // Python), each empty where not given.
    struct Choice
    {
        std::optional<int> radius;
        std::optional<int> shape;
        std::optional<bool> fillGaps;
        std::optional<bool> convergence;

        bool any() const { return radius || shape || fillGaps || convergence; }
    };

    // The settings a photo's repair (forPhoto) or a synthetic canvas uses
    // for `choice`. A photo is repaired with photo() unless the user picks
    // any part of a method; a part picked means the user chose the method,
    // and the parts left out take the synthetic start's values, since half
    // of photo() with, say, a radius of 8 is a method nobody chose. A
    // synthetic canvas starts from synthetic() whatever is given.
    static RepairSettings chosen(const Choice &choice, bool forPhoto)
    {
        if (forPhoto && !choice.any())
            return photo();
        RepairSettings settings = synthetic();
        settings.radius = choice.radius.value_or(settings.radius);
        settings.shape = choice.shape.value_or(settings.shape);
        settings.fillGaps = choice.fillGaps.value_or(settings.fillGaps);
        settings.convergence = choice.convergence.value_or(settings.convergence);
        return settings;
    }
};

#endif // REPAIRSETTINGS_H
