#ifndef REPAIRSETTINGS_H
#define REPAIRSETTINGS_H

#include <optional>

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
    // fill with the photo's texture, which carries the slopes of the known
    // pixels and their stripes and grain across the damage.
    // Switched back to the transform, radius 1 with the gaps filled is its
    // best: every known pixel keeps its colour and no pixel stays
    // undefined, where a large radius blurs the repair.
    static RepairSettings photo()
    {
        RepairSettings settings;
        settings.radius = 1;
        settings.fillGaps = true;
        settings.method = RepairMethod::Texture;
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
        std::optional<RepairMethod> method;

        // Whether any option of the transform's is given.
        bool any() const { return radius || shape || fillGaps || convergence; }
    };

    // The settings a photo's repair (forPhoto) or a synthetic canvas uses
    // for `choice`. A photo is repaired with photo() unless the user picks
    // any part of a method; a part picked means the user chose the method,
    // and the parts left out take the synthetic start's values, since half
    // of photo() with, say, a radius of 8 is a method nobody chose, and
    // the transform repairs unless another method is named. A synthetic
    // canvas starts from synthetic() whatever is given. The method named
    // is used in every case.
    static RepairSettings chosen(const Choice &choice, bool forPhoto)
    {
        if (forPhoto && !choice.any()) {
            RepairSettings settings = photo();
            settings.method = choice.method.value_or(settings.method);
            return settings;
        }
        RepairSettings settings = synthetic();
        settings.method = choice.method.value_or(settings.method);
        settings.radius = choice.radius.value_or(settings.radius);
        settings.shape = choice.shape.value_or(settings.shape);
        settings.fillGaps = choice.fillGaps.value_or(settings.fillGaps);
        settings.convergence = choice.convergence.value_or(settings.convergence);
        return settings;
    }
};

#endif // REPAIRSETTINGS_H
