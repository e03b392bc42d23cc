#ifndef IMAGEGENERATOR_H
#define IMAGEGENERATOR_H

#include <QImage>
#include <QList>
#include <QString>

#include "inputpoint.h"
#include "pixeldata.h"

class FTransformation;

// The model of the application: owns the input points, the four working
// images (input, mask, output, final), the two pixel lists that travel to and
// from the F-transform, and the transform itself. An operation that needs new
// image content deletes the old QImage and allocates a new one, so an image
// pointer from a getter is valid only until the next replacing call.
class ImageGenerator
{
public:
    ImageGenerator();
    ~ImageGenerator();
    ImageGenerator(const ImageGenerator &) = delete;
    ImageGenerator &operator=(const ImageGenerator &) = delete;

    void setRadius(int radius);
    int randomInRange(int from, int to);

    QImage *getInputImage();
    QImage *getOutputImage();
    QImage *getFinalImage();
    QList<InputPoint> *getInputPoints();

    void createInputImage(int width, int height, int count, int colorModel, int from1, int to1,
                          int from2, int to2, int from3, int to3, const QImage *area);
    void addInputPoints(int count, int colorModel, int from1, int to1, int from2, int to2,
                        int from3, int to3, const QImage *area);
    void createMask(int distortion, int countX, int countY);
    void computePixels(int source, bool convergence);
    void buildResultImage(int target, bool keepKnownPixels);
    void rebuildInputImage();
    void writeOutputImage(const QString &fileName);
    void writeFinalImage(const QString &fileName);

private:
    void fillInputPixels(const QImage *source);

    QImage *inputImage = nullptr;
    QImage *maskImage = nullptr;
    QImage *outputImage = nullptr;
    QImage *finalImage = nullptr;
    QList<rowPixels> inputPixels;
    QList<rowPixels> outputPixels;
    QList<InputPoint> *inputPoints = nullptr;
    FTransformation *transformation = nullptr;
    int radius = 0;
};

#endif // IMAGEGENERATOR_H
