#ifndef TEXTUREFILL_H
#define TEXTUREFILL_H

struct FillLevel;

// Carries the texture of a photo into its damage. The smoothest surface
// flattens stripes, ripples and grain; here each pixel is also asked to be
// what the 24 pixels within two of it predict, with a linear predictor
// fitted, tile by tile, to the known pixels around the damage (least
// squares on values less their neighbourhood's mean, a ridge towards equal
// weights, weights that sum to one, so that constants and planes are
// predicted exactly). The missing pixels then minimise the predictor's
// squared errors plus a little of the thin-plate bending energy, which
// keeps the fill smooth where the texture says nothing.
class TextureFill
{
public:
    // Relaxes the missing pixels of *level towards that minimum, from the
    // values they have (the smooth repair's), for `sweeps` sweeps.
    // Deterministic. Does nothing where no tile around the damage has enough
    // known pixels to fit a predictor.
    static void relax(FillLevel *level, int sweeps);
};

#endif // TEXTUREFILL_H
