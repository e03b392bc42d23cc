#ifndef CLISETTINGS_H
#define CLISETTINGS_H

#include <QColor>
#include <QSize>
#include <QString>

#include "generator/colorrange.h"
#include "generator/imagechoices.h"
#include "generator/repairsettings.h"

// What one invocation of morvex-cli asks for, as CommandLine reads it from
// the arguments and BatchRunner carries it out. Defaults are the window's
// start values.
struct CliSettings
{
    enum class Command {
        Synth,  // points, output and optionally a damaged and repaired final
        Repair, // a given photo, damaged by a pattern or a mask, repaired
    };

    Command command = Command::Synth;

    // synth: the canvas and its points.
    QSize size = QSize(800, 600);
    int points = 50;
    ColorRange colors;
    QString areaFile;     // selector image; empty for the whole canvas
    QColor areaColor;     // the selector colour whose pixels admit points

    // repair: the photo, and a damage mask instead of a pattern.
    QString photoFile;
    QString maskFile;

    // Inputs: a truncated or corrupt photo, mask or selector is used as far
    // as it decodes, with one line saying so, instead of refused.
    bool acceptDamaged = false;

    // Both: the transform and the damage. The method is applied whole, so
    // that every option of a repair reaches the generator.
    RepairSettings repair;
    Distortion distortion = Distortion::None;
    int countX = 5;
    int countY = 5;

    // Runs: the first seed, and how many runs with consecutive seeds.
    uint seed = 0;
    bool seedGiven = false;
    int count = 1;
    bool numbered = false; // file names carry the seed (--count was given)

    // What is written: images (empty: not written) and the report (empty:
    // none, "-": standard output).
    QString outputFile;
    QString finalFile;
    QString reportFile;
    bool quiet = false;
};

#endif // CLISETTINGS_H
