/*
 * Holds one image and hands it to the QML engine on request. The constructor draws a placeholder,
 * setImage() replaces it, and the engine's requests arrive through a small forwarding object that
 * holds a guarded pointer to the tool. The mutex covers the shared image alone, so drawing happens
 * outside the lock.
 */
#include "VntImageProvider.h"

#include <QMutexLocker>
#include <QPainter>
#include <QPointer>
#include <QQuickImageProvider>

namespace {

class ForwardingImageProvider : public QQuickImageProvider
{
public:
    explicit ForwardingImageProvider(VntImageProvider* tool)
        : QQuickImageProvider(QQmlImageProviderBase::Image)
        , _tool(tool)
    {
    }

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override
    {
        if (_tool) {
            return _tool->requestImage(id, size, requestedSize);
        }
        return QImage();
    }

private:
    // Becomes null when the tool is destroyed, since the engine may keep this provider longer.
    QPointer<VntImageProvider> _tool;
};

}

VntImageProvider::VntImageProvider(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
    _drawPlaceholder();
}

void VntImageProvider::_drawPlaceholder()
{
    QImage image(placeholderWidth, placeholderHeight, QImage::Format_RGBA8888);
    // A new QImage has uninitialised pixels, so the fill must come before the text.
    image.fill(Qt::black);
    QPainter painter(&image);
    QFont font = painter.font();
    font.setPixelSize(20);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0, placeholderWidth, placeholderHeight), Qt::AlignCenter, QStringLiteral("Waiting..."));
    // Ends painting before the image is shared with the member, so no painter is still active on
    // it.
    painter.end();

    QMutexLocker lock(&_mutex);
    _placeholder = image;
}

QQuickImageProvider* VntImageProvider::engineProvider()
{
    return new ForwardingImageProvider(this);
}

void VntImageProvider::setImage(const QImage& image)
{
    QMutexLocker lock(&_mutex);
    _placeholder = image;
}

QImage VntImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) const
{
    Q_UNUSED(id)
    Q_UNUSED(requestedSize)
    QImage image;
    {
        QMutexLocker lock(&_mutex);
        // QImage shares its data on copying, so the lock is held briefly, and a later setImage()
        // leaves this copy unchanged.
        image = _placeholder;
    }
    if (size) {
        *size = image.size();
    }
    return image;
}
