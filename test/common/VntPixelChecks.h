#pragma once

#include "VntTestWaits.h"

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QRect>
#include <QSharedPointer>
#include <QSignalSpy>
#include <QString>

#include <functional>

// Pixel checks on what the scene graph draws.
namespace VntPixelChecks
{
    // "red", "blue", "lime" or "other": a pure colour recognised through
    // antialiasing and blending.
    inline QString colourName(const QColor& colour)
    {
        if (colour.red() > 200 && colour.green() < 60 && colour.blue() < 60) {
            return QStringLiteral("red");
        }
        if (colour.blue() > 200 && colour.red() < 60 && colour.green() < 60) {
            return QStringLiteral("blue");
        }
        if (colour.green() > 200 && colour.red() < 60 && colour.blue() < 60) {
            return QStringLiteral("lime");
        }
        return QStringLiteral("other");
    }

    // item as the scene graph renders it, at its size (the offscreen
    // platform grabs no window); a null image when the grab fails.
    inline QImage grabItem(QQuickItem* item)
    {
        const QSharedPointer<QQuickItemGrabResult> result = item->grabToImage();
        if (!result) {
            return QImage();
        }
        QSignalSpy ready(result.data(), &QQuickItemGrabResult::ready);
        if (!ready.wait(kVntWaitMs)) {
            return QImage();
        }
        return result->image();
    }

    // The share (0 to 1) of item's area that window draws in pixels for
    // which matches is true; 0 for an item drawn nowhere on the window.
    inline double drawnShare(QQuickWindow* window, const QQuickItem* item, const std::function<bool(const QColor&)>& matches)
    {
        QImage image = window->grabWindow();
        if (image.isNull()) {
            // The offscreen platform grabs no window.
            image = grabItem(window->contentItem());
        }
        const double ratio = image.devicePixelRatio();
        const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        const QRect area = QRectF(scene.topLeft() * ratio, scene.size() * ratio).toAlignedRect().intersected(image.rect());
        if (area.isEmpty()) {
            return 0;
        }
        int matching = 0;
        for (int y = area.top(); y <= area.bottom(); y++) {
            for (int x = area.left(); x <= area.right(); x++) {
                matching += matches(image.pixelColor(x, y)) ? 1 : 0;
            }
        }
        return double(matching) / (area.width() * area.height());
    }
}
