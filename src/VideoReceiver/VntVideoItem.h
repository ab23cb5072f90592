#pragma once

#include <QAbstractVideoSurface>
#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>
#include <QVideoFrame>

#include "VntVideoPicture.h"

class VntVideoItemSurface;

// Draws the live pictures of one video stream in a QML scene, under Qt
// Quick's OpenGL and its software scene graph alike (QtMultimedia's
// VideoOutput draws nothing under the software one, which the station uses
// wherever OpenGL is only a software rasteriser).
//
// Its source is a frame provider (any object with a writable "videoSurface"
// property): the item sets its own video surface there and is handed every
// decoded picture on the GUI thread. Only the newest picture counts; the
// item asks for a new scene graph frame once per picture, and, when the scene
// graph takes it, converts it once into an image of exactly the size it is
// drawn at (device pixels, never more than the picture's own size) for a
// texture of an image node. Without a new picture nothing is redrawn.
//
// The picture keeps the display aspect ratio: aspectRatio when it is above 0
// (the video settings' value, or the camera's), otherwise the picture's own.
//
// GUI thread, apart from updatePaintNode (the scene graph's thread, while the
// GUI thread waits).
class VntVideoItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QObject* source      READ source      WRITE setSource      NOTIFY sourceChanged)
    Q_PROPERTY(qreal    aspectRatio READ aspectRatio WRITE setAspectRatio NOTIFY aspectRatioChanged)
    Q_PROPERTY(FillMode fillMode    READ fillMode    WRITE setFillMode    NOTIFY fillModeChanged)
    // The picture's area in its own pixels: (0, 0, width, height); empty without a picture.
    Q_PROPERTY(QRectF   sourceRect  READ sourceRect  NOTIFY sourceRectChanged)
    // Where in the item the picture is drawn (may reach beyond it with PreserveAspectCrop).
    Q_PROPERTY(QRectF   contentRect READ contentRect NOTIFY contentRectChanged)
    // Pictures handed to the scene graph so far, and the pictures drawn in the last second.
    Q_PROPERTY(quint64  framesDrawn READ framesDrawn NOTIFY framesDrawnChanged)
    Q_PROPERTY(int      frameRate   READ frameRate   NOTIFY framesDrawnChanged)

public:
    enum FillMode { Stretch = 0, PreserveAspectFit = 1, PreserveAspectCrop = 2 };
    Q_ENUM(FillMode)

    explicit VntVideoItem(QQuickItem* parent = nullptr);
    ~VntVideoItem() override;

    QObject* source() const { return _source; }
    void     setSource(QObject* source);

    qreal aspectRatio() const { return _aspectRatio; }
    void  setAspectRatio(qreal ratio);

    FillMode fillMode() const { return _fillMode; }
    void     setFillMode(FillMode mode);

    QRectF sourceRect() const;
    QRectF contentRect() const { return _contentRect; }

    quint64 framesDrawn() const { return _framesDrawn; }
    int     frameRate() const { return _frameRate; }

    // The surface frame providers present to (owned by the item).
    QAbstractVideoSurface* videoSurface() const;

    // Where a picture of pictureSize is drawn in an item of itemSize.
    static QRectF placement(const QSizeF& itemSize, const QSize& pictureSize, qreal aspectRatio, FillMode mode);

signals:
    void sourceChanged();
    void aspectRatioChanged();
    void fillModeChanged();
    void sourceRectChanged();
    void contentRectChanged();
    void framesDrawnChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;
    void geometryChanged(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void releaseResources() override;

private:
    friend class VntVideoItemSurface;
    void _present(const QVideoFrame& frame);
    void _clear();
    void _updateContentRect();
    void _countDrawn();

    VntVideoItemSurface* _surface = nullptr;
    QPointer<QObject>    _source;
    qreal                _aspectRatio = 0;
    FillMode             _fillMode = PreserveAspectFit;
    QRectF               _contentRect;

    // The newest picture, not yet handed to the scene graph when _newFrame is set.
    QVideoFrame          _frame;
    QSize                _frameSize;
    bool                 _newFrame = false;
    bool                 _geometryChanged = false;
    // Used by updatePaintNode only (the scene graph's thread).
    VntVideoPicture::Scaler _scaler;

    quint64              _framesDrawn = 0;
    int                  _frameRate = 0;
    int                  _framesThisSecond = 0;
    QElapsedTimer        _second;
};
