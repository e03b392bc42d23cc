#ifndef WIDGETIMAGEVIEW_H
#define WIDGETIMAGEVIEW_H

#include <QImage>
#include <QList>
#include <QRegion>
#include <QWidget>

#include <memory>

#include "generator/inputpoint.h"
#include "view/discstamp.h"
#include "view/pointindex.h"

class QPainter;

// Shows the image of the current step centred over a grey, black-framed
// field, with optional overlays: the covered-area selector and the picked
// area, the input points as discs, the grabbed point as a ring, and the grid
// of the basic functions. Input points can be grabbed and dragged with the
// mouse, and an area of one colour can be picked in a selector image. The
// images and the point list are lent by the generator; the view owns only the
// selector and what it derives from it.
class WidgetImageView : public QWidget
{
    Q_OBJECT

public:
    enum DisplayMode { DisplayImage = 0, DisplayOutput = 1, DisplayFinal = 2 };

    explicit WidgetImageView(QWidget *parent = nullptr);
    ~WidgetImageView() override;

    // The setters store their value and never repaint; the caller repaints.
    void setImage(QImage *working);
    void setOutputImage(QImage *output);
    void setFinalImage(QImage *final);
    void setDisplayMode(int mode);
    int currentDisplayMode() const { return displayMode; }
    void setInputPoints(QList<InputPoint> *points);
    void setRadius(int value);

    // Reads a selector and derives its overlay of pure white pixels; the
    // last pick is kept until the next one. A file that SelectorFile refuses
    // (not a regular readable file, not an image, too large, or no memory
    // for it) leaves an empty selector, as an unreadable file does.
    void loadSelector(const QString &fileName);
    // The same, except that a refused file changes nothing in the view:
    // the result is false and *error (if given) says why.
    bool loadSelector(const QString &fileName, QString *error);

    // A selector as loadSelector reads it: the image in 32 bits and its
    // overlay of pure white pixels.
    struct Selector
    {
        QImage image;
        QImage overlay;
    };
    // The reading half of loadSelector, which touches no view and may run
    // on any thread: false, with *error (if given) saying why, where
    // loadSelector would refuse the file.
    static bool readSelector(const QString &fileName, Selector *selector, QString *error);
    // The showing half: the selector from readSelector becomes the view's,
    // as after loadSelector. The last pick is kept until the next one.
    void setSelector(Selector selector);
    void clearSelector();
    QImage *coveredMask();

public slots:
    void setPixelHighlighted(bool state);
    void setPixelMovement(bool state);
    void setBasicGridShowed(bool state);
    void setBackgroundColor(int color);

signals:
    void pixelsMoved();
    // A pick could not get the memory for its overlay and mask; the previous
    // pick stays in place. The message says so in the user's words.
    void pickRefused(const QString &message);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // How far in x and in y from the mouse a point can be grabbed.
    static constexpr int grabReach = 6;
    // Lists up to this size are scanned directly; longer ones go through
    // pointIndex.
    static constexpr int linearScanLimit = 4096;

    QPoint imageOffset() const;
    QSize workingSize() const;
    QPoint toImage(const QPoint &widgetPos) const;
    bool insideImage(const QPoint &imagePos) const;
    const QImage *displayedImage() const;
    bool grabbedPointValid() const;
    QRect pointMarkRect(int index) const;
    bool usesIndex() const;
    bool ensureIndex();
    int pointWithinReach(const QPoint &imagePos);
    QVector<int> pointsNear(const QRect &imageArea);
    void pickArea(const QPoint &imagePos);
    void paintLayers(QPainter &painter, const QPoint &offset, const QPaintEvent *event);

    void paintField(QPainter &painter, const QPoint &offset) const;
    void paintDisplayedImage(QPainter &painter, const QPoint &offset, const QRect &exposed) const;
    void paintSelectorOverlays(QPainter &painter, const QPoint &offset, const QRect &exposed) const;
    void paintPointDiscs(QPainter &painter, const QPoint &offset, const QRegion &exposed);
    void paintGrabbedRing(QPainter &painter, const QPoint &offset) const;
    void paintGrid(QPainter &painter, const QPoint &offset, const QRect &exposed) const;

    // Lent by the generator.
    QImage *image = nullptr;
    QImage *outputImage = nullptr;
    QImage *finalImage = nullptr;
    // Owned: the selector as loaded (a null image before the first load or
    // after a failed one), its white pixels, the picked area as shown, and
    // the area as coveredMask hands it out (null before the first pick).
    QImage selectorImage;
    QImage selectorOverlay;
    QImage coveredOverlay;
    std::unique_ptr<QImage> coveredMaskImage;
    bool selectorShown = false;
    bool areaPicked = false;
    bool pixelMovement = false;
    bool pixelHighlighted = false;
    bool pixelGrabbed = false;
    bool dragging = false;
    bool basicGridShowed = false;
    int backgroundColor = 0;
    int grabbedIndex = 0;
    int radius = 0;
    QList<InputPoint> *inputPoints = nullptr;
    int displayMode = DisplayImage;
    PointIndex pointIndex;
    DiscStamp discStamp;
    bool pointIndexStale = true;
};

#endif // WIDGETIMAGEVIEW_H
