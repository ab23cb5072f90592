#include "VntImageProvider.h"

#include <QMutexLocker>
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
    QPointer<VntImageProvider> _tool;
};

}

VntImageProvider::VntImageProvider(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
}

QQuickImageProvider* VntImageProvider::engineProvider()
{
    return new ForwardingImageProvider(this);
}

void VntImageProvider::setImage(const QString& id, const QImage& image)
{
    QMutexLocker lock(&_mutex);
    _images[id] = image;
}

QImage VntImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) const
{
    QImage image;
    {
        QMutexLocker lock(&_mutex);
        image = _images.value(id);
    }
    if (image.isNull()) {
        // A transparent pixel keeps QML from warning about a failed image.
        image = QImage(1, 1, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
    }
    if (requestedSize.isValid() && !requestedSize.isEmpty()) {
        image = image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    if (size) {
        *size = image.size();
    }
    return image;
}
