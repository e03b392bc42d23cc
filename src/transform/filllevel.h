#ifndef FILLLEVEL_H
#define FILLLEVEL_H

#include <QtGlobal>

#include <vector>

// Red, green, blue and an unused fourth channel: one pixel is one vector, so
// that a tap of an equation is one multiply-add for all three channels.
typedef float FillColour __attribute__((vector_size(16)));

// One level of the smooth repair's pyramid over one patch of damage: its
// colours, which pixels are missing, and the missing ones in row order,
// split into those two or more pixels from every edge (where the bending
// equation has its full stencil) and the rest.
struct FillLevel
{
    int width = 0;
    int height = 0;
    std::vector<FillColour> rgb;
    std::vector<quint8> missing; // 1 where missing
    std::vector<quint32> inner;  // y * width + x
    std::vector<quint32> rim;

    void listMissing()
    {
        inner.clear();
        rim.clear();
        for (int y = 0; y < height; ++y) {
            const bool innerRow = y >= 2 && y + 2 < height;
            for (int x = 0; x < width; ++x) {
                const quint32 i = quint32(y) * quint32(width) + quint32(x);
                if (!missing[i])
                    continue;
                if (innerRow && x >= 2 && x + 2 < width)
                    inner.push_back(i);
                else
                    rim.push_back(i);
            }
        }
    }

    size_t missingCount() const { return inner.size() + rim.size(); }
};

// The thin-plate bending energy's equation at a pixel two or more pixels
// from every edge: 20 at the centre, -8 at the four next to it, 2 at the
// four diagonal ones and 1 two pixels away along x and y.
class BendingStencil
{
public:
    explicit BendingStencil(int width)
    {
        const int taps[12][2] = { { -1, 0 }, { 1, 0 }, { 0, -1 }, { 0, 1 },   // -8
                                  { -1, -1 }, { 1, -1 }, { -1, 1 }, { 1, 1 }, // 2
                                  { -2, 0 }, { 2, 0 }, { 0, -2 }, { 0, 2 } }; // 1
        for (int t = 0; t < 12; ++t)
            offsets[t] = qsizetype(taps[t][1]) * width + taps[t][0];
    }

    static constexpr float Centre = 20.0f;

    // The equation's sum at *p without its centre term.
    FillColour around(const FillColour *p) const
    {
        const FillColour near = p[offsets[0]] + p[offsets[1]] + p[offsets[2]] + p[offsets[3]];
        const FillColour diagonal = p[offsets[4]] + p[offsets[5]] + p[offsets[6]] + p[offsets[7]];
        const FillColour far = p[offsets[8]] + p[offsets[9]] + p[offsets[10]] + p[offsets[11]];
        return 2.0f * diagonal + far - 8.0f * near;
    }

private:
    qsizetype offsets[12];
};

#endif // FILLLEVEL_H
