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

#endif // FILLLEVEL_H
