#pragma once

#include "VntTool.h"

#include <QImage>
#include <QMutex>

class QQuickImageProvider;

// The QML image provider "VntImages": every id gives the same placeholder,
// a 320 x 240 black picture with "Waiting..." in its middle. It is drawn at
// construction: the toolbox hands this tool no setToolbox() of its own.
//
// The QML engine takes ownership of the providers it is given and deletes them
// with itself, while the toolbox owns this tool. So the engine gets a small
// forwarding provider from engineProvider() instead of the tool itself; it
// answers empty images once the tool is gone.
//
// requestImage() may run on the QML engine's image loader thread; it only
// copies the finished image, under the mutex.
class VntImageProvider : public VntTool
{
    Q_OBJECT

public:
    // Draws the placeholder.
    VntImageProvider(VntApplication* app, VntToolbox* toolbox);

    // A new provider for QQmlEngine::addImageProvider(); the engine owns it.
    QQuickImageProvider* engineProvider();

    // The held image for any id (the placeholder until a vehicle sent a
    // picture); the requested size is ignored.
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) const;

    // Replaces the held image: a picture a vehicle sent. GUI thread.
    void setImage(const QImage& image);

    static constexpr int placeholderWidth  = 320;
    static constexpr int placeholderHeight = 240;

private:
    void _drawPlaceholder();

    mutable QMutex _mutex;
    QImage         _placeholder;
};
