#pragma once

#include "VntTestWaits.h"

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QSharedPointer>
#include <QSignalSpy>
#include <QString>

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
}
