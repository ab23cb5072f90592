#include "VntVideoItem.h"

#include "VntLoggingCategory.h"
#include "VntVideoPicture.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <QVideoSurfaceFormat>

#include <cmath>

VNT_LOGGING_CATEGORY(VntVideoItemLog, "VntVideoItemLog")

// The surface a frame provider presents to: it takes the pictures the item
// can convert and hands them to the item, on the GUI thread.
class VntVideoItemSurface : public QAbstractVideoSurface
{
public:
    explicit VntVideoItemSurface(VntVideoItem* item)
        : QAbstractVideoSurface(item)
        , _item(item)
    {
    }

    QList<QVideoFrame::PixelFormat> supportedPixelFormats(QAbstractVideoBuffer::HandleType type) const override
    {
        if (type != QAbstractVideoBuffer::NoHandle) {
            return {};
        }
        return { QVideoFrame::Format_YUV420P, QVideoFrame::Format_RGB32, QVideoFrame::Format_ARGB32,
                 QVideoFrame::Format_ARGB32_Premultiplied };
    }

    bool start(const QVideoSurfaceFormat& format) override
    {
        if (!isFormatSupported(format)) {
            setError(UnsupportedFormatError);
            return false;
        }
        return QAbstractVideoSurface::start(format);
    }

    void stop() override
    {
        QAbstractVideoSurface::stop();
        _item->_clear();
    }

    bool present(const QVideoFrame& frame) override
    {
        if (!isActive()) {
            setError(StoppedError);
            return false;
        }
        // A stream may change its size without a new format: each picture
        // is drawn at its own size, in any of the formats above.
        if (!VntVideoPicture::canConvert(frame.pixelFormat())) {
            setError(IncorrectFormatError);
            return false;
        }
        _item->_present(frame);
        return true;
    }

private:
    VntVideoItem* const _item;
};

VntVideoItem::VntVideoItem(QQuickItem* parent)
    : QQuickItem(parent)
    , _surface(new VntVideoItemSurface(this))
{
    setFlag(ItemHasContents, true);
}

VntVideoItem::~VntVideoItem()
{
    if (_source && _source->property("videoSurface").value<QAbstractVideoSurface*>() == _surface) {
        _source->setProperty("videoSurface", QVariant::fromValue<QAbstractVideoSurface*>(nullptr));
    }
}

QAbstractVideoSurface* VntVideoItem::videoSurface() const
{
    return _surface;
}

void VntVideoItem::setSource(QObject* source)
{
    if (source == _source) {
        return;
    }
    if (_source && _source->property("videoSurface").value<QAbstractVideoSurface*>() == _surface) {
        _source->setProperty("videoSurface", QVariant::fromValue<QAbstractVideoSurface*>(nullptr));
    }
    _source = source;
    if (_surface->isActive()) {
        _surface->stop();
    }
    _clear();
    if (_source && !_source->setProperty("videoSurface", QVariant::fromValue<QAbstractVideoSurface*>(_surface))) {
        qCWarning(VntVideoItemLog) << "video source without a writable videoSurface property:" << _source;
    }
    emit sourceChanged();
}

void VntVideoItem::setAspectRatio(qreal ratio)
{
    if (std::isnan(ratio) || qFuzzyCompare(ratio, _aspectRatio)) {
        return;
    }
    _aspectRatio = ratio;
    _updateContentRect();
    emit aspectRatioChanged();
}

void VntVideoItem::setFillMode(FillMode mode)
{
    if (mode == _fillMode) {
        return;
    }
    _fillMode = mode;
    _updateContentRect();
    emit fillModeChanged();
}

QRectF VntVideoItem::sourceRect() const
{
    return _frameSize.isEmpty() ? QRectF() : QRectF(QPointF(0, 0), QSizeF(_frameSize));
}

QRectF VntVideoItem::placement(const QSizeF& itemSize, const QSize& pictureSize, qreal aspectRatio, FillMode mode)
{
    if (pictureSize.isEmpty() || itemSize.isEmpty()) {
        return QRectF();
    }
    if (mode == Stretch) {
        return QRectF(QPointF(0, 0), itemSize);
    }
    const qreal ratio = aspectRatio > 0 ? aspectRatio : qreal(pictureSize.width()) / pictureSize.height();
    const bool wider = itemSize.width() / itemSize.height() > ratio;
    // Fit: the item's height limits a picture narrower than the item; crop: its width does.
    QSizeF drawn;
    if (wider == (mode == PreserveAspectFit)) {
        drawn = QSizeF(itemSize.height() * ratio, itemSize.height());
    } else {
        drawn = QSizeF(itemSize.width(), itemSize.width() / ratio);
    }
    // Whole pixels: a picture drawn at its texture's size is copied, not scaled.
    const QSizeF whole(std::round(drawn.width()), std::round(drawn.height()));
    return QRectF(QPointF(std::round((itemSize.width() - whole.width()) / 2), std::round((itemSize.height() - whole.height()) / 2)),
                  whole);
}

void VntVideoItem::_present(const QVideoFrame& frame)
{
    const QSize size = frame.size();
    _frame = frame;
    _newFrame = true;
    if (size != _frameSize) {
        _frameSize = size;
        _updateContentRect();
        emit sourceRectChanged();
    }
    update();
}

void VntVideoItem::_clear()
{
    _frame = QVideoFrame();
    _newFrame = false;
    if (!_frameSize.isEmpty()) {
        _frameSize = QSize();
        _updateContentRect();
        emit sourceRectChanged();
    }
    update();
}

void VntVideoItem::_updateContentRect()
{
    const QRectF rect = placement(size(), _frameSize, _aspectRatio, _fillMode);
    if (rect != _contentRect) {
        _contentRect = rect;
        _geometryChanged = true;
        emit contentRectChanged();
        update();
    }
}

void VntVideoItem::geometryChanged(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChanged(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        _updateContentRect();
    }
}

void VntVideoItem::releaseResources()
{
    // The node (and with it its texture) goes with the scene graph.
}

void VntVideoItem::_countDrawn()
{
    ++_framesDrawn;
    ++_framesThisSecond;
    if (!_second.isValid()) {
        _second.start();
    } else if (_second.elapsed() >= 1000) {
        _frameRate = qRound(_framesThisSecond * 1000.0 / _second.restart());
        _framesThisSecond = 0;
    }
    emit framesDrawnChanged();
}

QSGNode* VntVideoItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    auto* node = static_cast<QSGImageNode*>(oldNode);
    if (!_frame.isValid() || _contentRect.isEmpty() || !window()) {
        delete node;
        return nullptr;
    }
    // The drawn size in device pixels, never more than the picture has: a
    // larger view is left to the scene graph's scaling.
    const qreal dpr = window()->effectiveDevicePixelRatio();
    const QSize textureSize = QSize(qMax(1, qRound(_contentRect.width() * dpr)), qMax(1, qRound(_contentRect.height() * dpr)))
                                  .boundedTo(_frameSize);
    const bool reconvert = _newFrame || !node || !node->texture() || node->texture()->textureSize() != textureSize;
    if (!reconvert && !_geometryChanged) {
        return node;
    }
    if (reconvert) {
        const QImage image = VntVideoPicture::toImage(_frame, textureSize, &_scaler);
        if (image.isNull()) {
            qCDebug(VntVideoItemLog) << "picture not drawn:" << _frame.pixelFormat() << _frame.size();
            _newFrame = false;
            return node;
        }
        QSGTexture* texture = window()->createTextureFromImage(image, QQuickWindow::TextureIsOpaque);
        if (!texture) {
            return node;
        }
        if (!node) {
            node = window()->createImageNode();
        }
        QSGTexture* previous = node->texture();
        node->setOwnsTexture(false);
        node->setTexture(texture);
        node->setOwnsTexture(true);
        delete previous;
        if (_newFrame) {
            _newFrame = false;
            // Counted on the GUI thread: this may run on the scene graph's.
            QMetaObject::invokeMethod(this, &VntVideoItem::_countDrawn, Qt::QueuedConnection);
        }
    }
    _geometryChanged = false;

    // Only the part inside the item is drawn (a cropped picture reaches beyond it).
    const QRectF bounds(QPointF(0, 0), size());
    const QRectF visible = _contentRect.intersected(bounds);
    const QSizeF scale(textureSize.width() / _contentRect.width(), textureSize.height() / _contentRect.height());
    node->setRect(visible);
    // A picture converted at its drawn size is copied pixel for pixel:
    // filtering would only make the software scene graph sample it again.
    const QSizeF drawnPixels = _contentRect.size() * dpr;
    node->setFiltering(qAbs(drawnPixels.width() - textureSize.width()) < 0.5 && qAbs(drawnPixels.height() - textureSize.height()) < 0.5
                           ? QSGTexture::Nearest : QSGTexture::Linear);
    node->setSourceRect(QRectF((visible.x() - _contentRect.x()) * scale.width(), (visible.y() - _contentRect.y()) * scale.height(),
                               visible.width() * scale.width(), visible.height() * scale.height()));
    return node;
}
