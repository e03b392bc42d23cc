#ifndef MARKTOOL_H
#define MARKTOOL_H

#include <QImage>
#include <QObject>
#include <QPoint>

#include "view/viewlayer.h"

class WidgetImageView;

// Turns the mouse over the image view into marks on the pixels to repair:
// the brush marks and the eraser unmarks the pixels under a disc of the
// brush size (DamageMarks::footprint), from press to release, joined from
// one mouse event to the next so that a fast stroke leaves no gap; the
// colour picker reports the pixel clicked, for the window to select by
// colour. The pixel under the cursor is the view's (imagePixelAt), so a
// stroke lands where it is seen at any zoom and scroll position. While over
// the image the brush's outline is drawn at the current zoom.
//
// The tool owns the marks (DamageMarks' form) and lends them to the view,
// which tints them; it watches the view's mouse events and takes them only
// while it is active and a mode is chosen, leaving the view's own handling
// (dragging points) alone otherwise.
class MarkTool : public QObject, public ViewLayer
{
    Q_OBJECT

public:
    enum class Mode { None, Brush, Eraser, Colour };

    // A child of `view`, watching and painting over it for the view's
    // whole life.
    explicit MarkTool(WidgetImageView *view);
    ~MarkTool() override;

    // Replaces the marks (a new photo, an undo, a mask file) and lends them
    // to the view; a null image clears them. Repaints the view.
    void setMarks(const QImage &marks);
    const QImage &marks() const { return markImage; }

    void setMode(Mode mode);
    Mode mode() const { return currentMode; }
    // Whether the mouse over the view is the tool's: the window turns it
    // off while no image can be marked, while points are dragged, and while
    // the compare view has the mouse.
    void setActive(bool active);
    bool isActive() const { return active; }
    bool isStroking() const { return stroking; }

    // The brush's width in image pixels, DamageMarks::MinimumBrush to
    // MaximumBrush; values outside are brought within.
    void setBrushSize(int size);
    int brushSize() const { return size; }

    void paintLayer(QPainter &painter, const QRect &exposed) override;

signals:
    // The first press of a stroke with the brush or the eraser.
    void strokeStarted();
    // The stroke ended with the release: the marks hold it.
    void strokeFinished();
    // A click with the colour picker on image pixel `pixel`.
    void colourPicked(const QPoint &pixel);
    void brushSizeChanged(int size);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool takesMouse() const;
    void moveOutline(const QPoint &widgetPos);
    void hideOutline();
    QRect outlineRect() const;
    void strokeTo(const QPoint &pixel);

    WidgetImageView *view;
    QImage markImage;
    Mode currentMode = Mode::None;
    bool active = false;
    bool stroking = false;
    int size = 20;
    QPoint lastPixel;
    // Where the outline is drawn, in widget coordinates; hidden while the
    // mouse is off the view or the tool inactive.
    QPoint cursor;
    bool outlineShown = false;
};

#endif // MARKTOOL_H
