#ifndef WIDGETIMAGEVIEW_H
#define WIDGETIMAGEVIEW_H

#include <QImage>
#include <QList>
#include <QRegion>
#include <QWidget>

#include "generator/inputpoint.h"
#include "view/damagetint.h"
#include "view/pointmarks.h"
#include "view/pointpicker.h"
#include "view/selectorpick.h"
#include "view/viewscale.h"
#include "view/viewzoom.h"

class QPainter;
class ViewLayer;

// Shows the image of the current step centred over a grey, black-framed
// field, with optional overlays: the covered-area selector (faintly under
// the canvas of points, its pure white on top) and the picked area, the
// input points as discs, the grabbed point as a ring, and the grid of the
// basic functions. Input points can be grabbed and dragged with the
// mouse, and an area of one colour can be picked in a selector image. The
// images and the point list are lent by the generator; the view owns only the
// selector and what it derives from it.
//
// The view zooms: every image pixel covers the screen pixels that ViewScale
// gives it, and the marks (discs, ring, grid lines) are placed on those
// pixels, so what the mouse hovers, grabs and drops is the image pixel drawn
// under it. At 100 % nothing is scaled. Inside a QScrollArea the view keeps
// the pixel under the cursor in place while zooming, and a new image size
// opens at 100 %, or fitted when it is larger than the scroll area.
//
// Each of its jobs has a class of its own, which the view wires to the
// widget: ViewZoom (the zoom, the centring, the scroll area), PointPicker
// (finding, grabbing and moving points), PointMarks (drawing them),
// DamageTint, SelectorPick (the selector and the area picked from it) and
// ImageSampler (any image drawn at the zoom).
class WidgetImageView : public QWidget
{
    Q_OBJECT

public:
    enum DisplayMode { DisplayImage = 0, DisplayOutput = 1, DisplayFinal = 2 };

    // How strongly the selector shows under the canvas of points while an
    // area is picked from it: enough to aim at, little enough that the
    // points stand out.
    static constexpr qreal SelectorOpacity = SelectorPick::BackdropOpacity;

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

    // The damage a distortion pattern did: a mask of the canvas size in
    // which an alpha of 255 marks a taken pixel (the generator's mask after
    // a distortion). Taken pixels are tinted while the output image is shown
    // and damage is shown. A null image shows no damage. Kept as an
    // implicitly shared copy, so it stays valid when the generator replaces
    // its mask. No repaint.
    void setDamageMask(const QImage &mask);
    // The same from an image the caller keeps and edits in place (the mark
    // tool's marks, ARGB32): the view reads it through the pointer until
    // the next setDamageMask or lendDamageMask, and hears of each edit from
    // damageChanged. Null shows no damage.
    void lendDamageMask(const QImage *mask);
    // The pixels of imageRect in the lent mask changed: the tint there is
    // worked out again and repainted.
    void damageChanged(const QRect &imageRect);
    bool damageShown() const { return showDamage; }

    // Layers that other objects paint over the image, after the view's own
    // (the mark tool's brush outline, the compare view), in the order they
    // were added. The view does not own them.
    void addLayer(ViewLayer *layer);
    void removeLayer(ViewLayer *layer);
    // The screen pixels, in widget coordinates, that show the image pixels
    // of imageRect.
    QRect screenRectOf(const QRect &imageRect) const;
    // The part `screenRect` (counted from the image's top left on screen)
    // of `source` as the view draws it at the current zoom: every screen
    // pixel takes the image pixel ViewScale puts under it; pixels beyond the
    // source stay transparent. Null when memory cannot hold it.
    QImage sampled(const QImage &source, const QRect &screenRect) const;

    // The zoom and the mapping between the widget and the image.
    const ViewScale &viewScale() const { return viewZoom.scale(); }
    // Zooms to `zoom`, keeping the image pixel under `anchor` (widget
    // coordinates) under it when the view sits in a scroll area. Repaints.
    void zoomAround(const ViewScale &zoom, const QPoint &anchor);
    // Where the image's top-left pixel lies in the widget.
    QPoint imageOffset() const;
    // The image pixel under widget position `widgetPos`, at any zoom; also
    // outside the image.
    QPoint imagePixelAt(const QPoint &widgetPos) const;
    // The widget pixel that marks of image pixel `imagePos` are centred on.
    QPoint widgetPointOf(const QPoint &imagePos) const;
    // The tint over a taken pixel.
    static QRgb damageTint();

public slots:
    void setPixelHighlighted(bool state);
    void setPixelMovement(bool state);
    void setBasicGridShowed(bool state);
    void setBackgroundColor(int color);
    // Shows or hides the damage tint; repaints.
    void setDamageShown(bool state);
    // One zoom step in or out around the view's centre, 100 %, or the
    // largest zoom at which the whole image fits the scroll area (kept
    // fitted while the area changes size, until the next zoom).
    void zoomIn();
    void zoomOut();
    void zoomReset();
    void zoomToFit();

signals:
    void pixelsMoved();
    // A pick could not get the memory for its overlay and mask; the previous
    // pick stays in place. The message says so in the user's words.
    void pickRefused(const QString &message);
    void zoomChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QSize workingSize() const;
    QSize shownSize() const;
    void applyZoomMode();
    void setScale(const ViewScale &zoom, const QPoint &anchor);
    QPoint seenCentre() const;
    bool insideImage(const QPoint &imagePos) const;
    const QImage *displayedImage() const;
    QRect pointMarkRect(int index) const;
    void pickArea(const QPoint &imagePos);

    void paintField(QPainter &painter, const QPoint &offset) const;
    void paintSelectorBackdrop(QPainter &painter, const QPoint &offset, const QRect &exposed) const;
    void paintDisplayedImage(QPainter &painter, const QPoint &offset, const QRect &exposed) const;
    void paintDamage(QPainter &painter, const QPoint &offset, const QRegion &exposed) const;
    void paintSelectorOverlays(QPainter &painter, const QPoint &offset, const QRect &exposed) const;
    void paintPointDiscs(QPainter &painter, const QPoint &offset, const QRegion &exposed);
    void paintGrabbedRing(QPainter &painter, const QPoint &offset) const;
    void paintGrid(QPainter &painter, const QPoint &offset, const QRect &exposed) const;

    // Lent by the generator.
    QImage *image = nullptr;
    QImage *outputImage = nullptr;
    QImage *finalImage = nullptr;
    // Owned: the selector and the area last picked from it.
    SelectorPick selectorPick;
    bool pixelMovement = false;
    bool pixelHighlighted = false;
    bool basicGridShowed = false;
    int backgroundColor = 0;
    int radius = 0;
    int displayMode = DisplayImage;
    // The generator's points, lent, and the one grabbed.
    PointPicker picker;
    PointMarks marks;
    ViewZoom viewZoom{this};
    QSize canvasSize;
    DamageTint damage;
    QList<ViewLayer *> layers;
    bool showDamage = true;
};

#endif // WIDGETIMAGEVIEW_H
