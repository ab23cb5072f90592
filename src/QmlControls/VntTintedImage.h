#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QSize>
#include <QUrl>

// An image drawn in one colour: every pixel keeps its opacity and takes the
// colour (icons drawn in white are recoloured). Painted with QPainter, so it
// draws under the software scene graph as under OpenGL, without a shader
// effect or an offscreen layer. The image is read at the size it is drawn
// (vector images stay sharp) and kept until the source, colour or size
// changes. Sources are files and resources (file:, qrc: or a resource
// path). GUI thread only.
class VntTintedImage : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QUrl   source        READ source        WRITE setSource        NOTIFY sourceChanged)
    Q_PROPERTY(QColor color         READ color         WRITE setColor         NOTIFY colorChanged)
    // Fit keeps the image's aspect ratio inside the item (centred); Stretch fills it.
    Q_PROPERTY(bool   preserveAspect READ preserveAspect WRITE setPreserveAspect NOTIFY preserveAspectChanged)
    Q_PROPERTY(bool   mirror        READ mirror        WRITE setMirror        NOTIFY mirrorChanged)
    // Whether the source could be read.
    Q_PROPERTY(bool   ready         READ ready                                NOTIFY readyChanged)

public:
    explicit VntTintedImage(QQuickItem* parent = nullptr);

    QUrl   source() const { return _source; }
    QColor color() const { return _color; }
    bool   preserveAspect() const { return _preserveAspect; }
    bool   mirror() const { return _mirror; }
    bool   ready() const { return _ready; }

    void setSource(const QUrl& source);
    void setColor(const QColor& color);
    void setPreserveAspect(bool preserveAspect);
    void setMirror(bool mirror);

    void paint(QPainter* painter) override;

    // The local file or resource path a source URL names, or empty.
    static QString pathOf(const QUrl& source);
    // image in color, keeping each pixel's opacity.
    static QImage tinted(const QImage& image, const QColor& color);

signals:
    void sourceChanged();
    void colorChanged();
    void preserveAspectChanged();
    void mirrorChanged();
    void readyChanged();

protected:
    void updatePolish() override;

private:
    void _invalidate();
    // Reads the source for a target of size pixels; sets _ready.
    QImage _read(const QSize& size);

    QUrl   _source;
    QColor _color = Qt::white;
    bool   _preserveAspect = true;
    bool   _mirror = false;
    bool   _ready = false;
    QImage _cache;       // tinted, read for _cacheSize device pixels
    QSize  _cacheSize;   // empty: to be read again
};
