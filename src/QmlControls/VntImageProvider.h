#pragma once

#include "VntTool.h"

#include <QHash>
#include <QImage>
#include <QMutex>

class QQuickImageProvider;

// Serves images that the program makes at run time to QML ("image://VntImages/<id>").
//
// The QML engine takes ownership of the providers it is given and deletes them
// with itself, while the toolbox owns this tool. So the engine gets a small
// forwarding provider from engineProvider() instead of the tool itself; it
// answers empty images once the tool is gone.
//
// requestImage() may run on the QML engine's image loader thread; the image
// table is guarded by a mutex.
class VntImageProvider : public VntTool
{
    Q_OBJECT

public:
    VntImageProvider(VntApplication* app, VntToolbox* toolbox);

    // A new provider for QQmlEngine::addImageProvider(); the engine owns it.
    QQuickImageProvider* engineProvider();

    void setImage(const QString& id, const QImage& image);
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) const;

private:
    mutable QMutex          _mutex;
    QHash<QString, QImage>  _images;
};
