/*
 * Draws an image as a silhouette in one colour. Setters and size changes only request a polish;
 * updatePolish() then reads and tints the image at device pixel size into a cache, and paint()
 * draws that cache. Mirroring happens in paint(), so it needs a repaint but no new read.
 */
#include "VntTintedImage.h"

#include "VntLoggingCategory.h"

#include <QImageReader>
#include <QPainter>
#include <QQuickWindow>

VNT_LOGGING_CATEGORY(VntTintedImageLog, "VntTintedImageLog")

VntTintedImage::VntTintedImage(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &QQuickItem::widthChanged, this, [this]() { polish(); });
    connect(this, &QQuickItem::heightChanged, this, [this]() { polish(); });
}

void VntTintedImage::setSource(const QUrl& source)
{
    if (source == _source) {
        return;
    }
    _source = source;
    _invalidate();
    emit sourceChanged();
}

void VntTintedImage::setColor(const QColor& color)
{
    if (color == _color) {
        return;
    }
    _color = color;
    _invalidate();
    emit colorChanged();
}

void VntTintedImage::setPreserveAspect(bool preserveAspect)
{
    if (preserveAspect == _preserveAspect) {
        return;
    }
    _preserveAspect = preserveAspect;
    _invalidate();
    emit preserveAspectChanged();
}

void VntTintedImage::setMirror(bool mirror)
{
    if (mirror == _mirror) {
        return;
    }
    _mirror = mirror;
    update();
    emit mirrorChanged();
}

void VntTintedImage::_invalidate()
{
    // An invalid size never equals a target that passes the isEmpty() test in updatePolish(), so
    // this forces a new read.
    _cacheSize = QSize();
    polish();
}

// Gives qrc:/a.svg and a bare /a.svg both as the resource path :/a.svg, and a local file as its
// file path. Other URLs give an empty path, which _read() treats as not ready.
QString VntTintedImage::pathOf(const QUrl& source)
{
    if (source.scheme() == QLatin1String("qrc")) {
        return QLatin1Char(':') + source.path();
    }
    if (source.isLocalFile()) {
        return source.toLocalFile();
    }
    if (source.scheme().isEmpty() && source.path().startsWith(QLatin1Char('/'))) {
        return QLatin1Char(':') + source.path();
    }
    return QString();
}

// SourceIn keeps the image's alpha and replaces its colours, so an image without transparency
// becomes a filled rectangle.
QImage VntTintedImage::tinted(const QImage& image, const QColor& color)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(out.rect(), color);
    return out;
}

QImage VntTintedImage::_read(const QSize& size)
{
    const QString path = pathOf(_source);
    bool ready = false;
    QImage image;
    if (!path.isEmpty()) {
        QImageReader reader(path);
        QSize natural = reader.size();
        // If the reader cannot tell the size, the image is read unscaled. Otherwise, keeping the
        // aspect, 200x100 read for 64x64 becomes 64x32.
        if (natural.isValid() && !natural.isEmpty()) {
            // Read at the drawn size: a vector image renders sharp, a raster
            // one is scaled once here, not at every frame.
            reader.setScaledSize(_preserveAspect ? natural.scaled(size, Qt::KeepAspectRatio) : size);
        }
        image = reader.read();
        ready = !image.isNull();
        if (!ready) {
            qCWarning(VntTintedImageLog) << "cannot read" << _source << reader.errorString();
        }
    }
    if (ready != _ready) {
        _ready = ready;
        emit readyChanged();
    }
    return image;
}

// On the GUI thread before a frame: the image is read and tinted here, not
// in paint() (which may run on the render thread).
void VntTintedImage::updatePolish()
{
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize target = (QSizeF(width(), height()) * ratio).toSize();
    if (target.isEmpty() || _cacheSize == target) {
        return;
    }
    const QImage image = _source.isEmpty() ? QImage() : _read(target);
    _cache = image.isNull() ? QImage() : tinted(image, _color);
    _cache.setDevicePixelRatio(ratio);
    // Recorded even when the read failed, so a bad file is not read again at each polish.
    _cacheSize = target;
    update();
}

void VntTintedImage::paint(QPainter* painter)
{
    if (_cache.isNull()) {
        return;
    }
    const qreal ratio = _cache.devicePixelRatio();
    QSizeF drawn(width(), height());
    if (_preserveAspect) {
        // Fitted again because the cache may not match the item's shape: 64x32 pixels at ratio 2
        // are 32x16 units, centred 8 units down in a 32x32 item.
        drawn = (QSizeF(_cache.size()) / ratio).scaled(drawn, Qt::KeepAspectRatio);
    }
    const QRectF rect((width() - drawn.width()) / 2, (height() - drawn.height()) / 2, drawn.width(), drawn.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (_mirror) {
        painter->save();
        // Together with the scale this maps x to width - x, keeping the flipped image inside the
        // item.
        painter->translate(width(), 0);
        painter->scale(-1, 1);
    }
    painter->drawImage(rect, _cache);
    if (_mirror) {
        painter->restore();
    }
}
