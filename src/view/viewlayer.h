#ifndef VIEWLAYER_H
#define VIEWLAYER_H

class QPainter;
class QRect;

// Something drawn over the image view by an object of its own (a tool's
// outline, the compare view), so that the view's paintEvent stays a list of
// layers and each tool keeps its drawing beside its mouse handling.
class ViewLayer
{
public:
    virtual ~ViewLayer() = default;
    // Paints the layer in widget coordinates; `exposed` is the part of the
    // view being repainted, which a layer may use to skip work.
    virtual void paintLayer(QPainter &painter, const QRect &exposed) = 0;
};

#endif // VIEWLAYER_H
