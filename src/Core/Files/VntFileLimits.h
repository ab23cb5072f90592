#pragma once

#include <QCoreApplication>
#include <QFileDevice>
#include <QString>

// Size caps for the files the station reads on the user's behalf. Each cap is
// far above any real file of its kind, so only a damaged or hostile file meets
// it; it is checked before anything is read, so such a file costs neither
// memory nor time on the window's thread.
namespace VntFileLimits
{
    constexpr qint64 KiB = 1024;
    constexpr qint64 MiB = 1024 * KiB;

    constexpr qint64 planFileBytes      = 16 * MiB;    // .plan and .mission (JSON)
    constexpr qint64 waypointFileBytes  = 64 * MiB;    // .waypoints and .txt
    constexpr qint64 kmlFileBytes       = 64 * MiB;
    constexpr qint64 projectionBytes    = 64 * KiB;    // a shape file's .prj
    constexpr qint64 firmwareFileBytes  = 32 * MiB;
    constexpr qint64 tileBlobBytes      = 4 * MiB;     // one tile in an imported tile set

    // The longest line a text loader accepts (waypoint lines, firmware hex
    // records): a real one holds well under a hundred characters.
    constexpr int    maxTextLineLength  = 4096;

    // The element depth an XML reader accepts from a user's file.
    constexpr int    maxXmlDepth        = 64;

    // "16 MB", "64 KB": the limit as the messages name it.
    inline QString limitText(qint64 bytes)
    {
        if (bytes >= MiB && bytes % MiB == 0) {
            return QStringLiteral("%1 MB").arg(bytes / MiB);
        }
        if (bytes >= KiB && bytes % KiB == 0) {
            return QStringLiteral("%1 KB").arg(bytes / KiB);
        }
        return QStringLiteral("%1 bytes").arg(bytes);
    }

    // The message for a file of size bytes above limit bytes; kind names the
    // kind of file, e.g. "plan files": "File too large: 20000000 bytes (the
    // limit for plan files is 16 MB)".
    inline QString tooLargeText(qint64 size, qint64 limit, const QString& kind)
    {
        return QCoreApplication::translate("VntFileLimits", "File too large: %1 bytes (the limit for %2 is %3)")
            .arg(size)
            .arg(kind, limitText(limit));
    }

    // True when the open file holds at most limit bytes; else error is
    // tooLargeText.
    inline bool sizeWithin(const QFileDevice& file, qint64 limit, const QString& kind, QString& error)
    {
        const qint64 size = file.size();
        if (size < 0 || size > limit) {
            error = tooLargeText(size, limit, kind);
            return false;
        }
        return true;
    }
}
