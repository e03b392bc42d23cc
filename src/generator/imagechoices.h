#ifndef IMAGECHOICES_H
#define IMAGECHOICES_H

// The small sets of choices that cross from the window to the generator. The
// generator's public calls keep plain ints (the window passes a combo box's
// index); these names are what the code compares them against.

// How the three colour ranges of a batch of points are read.
enum class ColorModel {
    Rgb = 0, // red, green and blue, each 0..255
    Hsv = 1, // hue 0..359, saturation and value 0..255
};

// The patterns of the distortion list, by their index in it. None is the mask
// of the input points; the others damage the output image on purpose.
enum class Distortion {
    None = 0,
    Grid = 1,
    Lines = 2,
    Waves = 3,
    Scratches = 4,
};

// The last pattern; a new one goes after it here, in distortionNames, in
// DistortionPainter::paintFigure and in the distortion list of the form.
constexpr int LastDistortion = int(Distortion::Scratches);

// Each pattern's name in lower case, by index, as the command line spells it.
inline constexpr const char *distortionNames[] = { "none", "grid", "lines", "waves", "scratches" };
static_assert(sizeof(distortionNames) / sizeof(distortionNames[0]) == LastDistortion + 1,
              "every distortion needs a name");

// Whether a distortion index names a pattern that damages the image.
constexpr bool isDistortionPattern(int distortion)
{
    return distortion >= int(Distortion::Grid) && distortion <= LastDistortion;
}

// How "Generate final" repairs the damaged pixels: with the F-transform, as
// the rest of the flow; with the smooth fill, the smoothest surface through
// the known pixels; or with that surface and the photo's own texture, which
// repairs photos best.
enum class RepairMethod {
    FTransform = 0,
    Smooth = 1,
    Texture = 2,
};
constexpr int LastRepairMethod = int(RepairMethod::Texture);

// Whether a method repairs with the smooth fill (and ignores the transform's
// radius, shape and options).
constexpr bool isFillMethod(RepairMethod method)
{
    return method == RepairMethod::Smooth || method == RepairMethod::Texture;
}

// Each method's name as the command line spells it, by index.
inline constexpr const char *repairMethodNames[] = { "ftransform", "smooth", "texture" };
static_assert(sizeof(repairMethodNames) / sizeof(repairMethodNames[0]) == LastRepairMethod + 1,
              "every repair method needs a name");

// The generator's images, as sources and targets of a reconstruction.
enum class ImageRole {
    Input = 0,
    Output = 1,
    Final = 2,
};

#endif // IMAGECHOICES_H
