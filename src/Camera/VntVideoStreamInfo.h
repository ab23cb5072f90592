/*
 * Keeps the last known description of one video stream and offers it to QML as read-only
 * properties. The whole information record is copied in at construction, the getters work out
 * their values from it on each call, and update() merges later status messages into it. One
 * signal, infoChanged, serves all the properties, so bindings reread them together.
 */
#pragma once

#include "mavlink_msg_video_stream_information.h"
#include "mavlink_msg_video_stream_status.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <cmath>
#include <cstring>

// One video stream a camera offers, as its VIDEO_STREAM_INFORMATION describes
// it; VIDEO_STREAM_STATUS messages keep it current. Owned by its camera,
// never by QML. GUI thread only.
class VntVideoStreamInfo : public QObject
{
    Q_OBJECT

    Q_PROPERTY(QString uri         READ uri         NOTIFY infoChanged)
    Q_PROPERTY(QString name        READ name        NOTIFY infoChanged)
    Q_PROPERTY(int     streamID    READ streamID    NOTIFY infoChanged)
    Q_PROPERTY(int     type        READ type        NOTIFY infoChanged)
    Q_PROPERTY(qreal   aspectRatio READ aspectRatio NOTIFY infoChanged)
    Q_PROPERTY(qreal   hfov        READ hfov        NOTIFY infoChanged)
    Q_PROPERTY(bool    isThermal   READ isThermal   NOTIFY infoChanged)

public:
    // VIDEO_STREAM_STATUS_FLAGS
    static constexpr uint16_t flagRunning = 1;
    // Bits of one mask: flags of 3 describe a stream that is both running and thermal.
    static constexpr uint16_t flagThermal = 2;

    explicit VntVideoStreamInfo(QObject* parent = nullptr) : QObject(parent)
    {
        QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    }

    VntVideoStreamInfo(QObject* parent, const mavlink_video_stream_information_t& info) : VntVideoStreamInfo(parent)
    {
        _info = info;
    }

    // A text that fills its whole field has no terminating zero, so the length is bounded by the
    // field size.
    QString uri() const   { return QString::fromUtf8(_info.uri, static_cast<int>(strnlen(_info.uri, sizeof(_info.uri)))); }
    QString name() const  { return QString::fromUtf8(_info.name, static_cast<int>(strnlen(_info.name, sizeof(_info.name)))); }
    int     streamID() const { return _info.stream_id; }
    int     type() const     { return _info.type; }
    qreal   aspectRatio() const
    {
        // A zero width or height gives 1.0 instead of a division by zero; 1920 by 1080 gives about
        // 1.78.
        if (_info.resolution_h == 0 || _info.resolution_v == 0) {
            return 1.0;
        }
        return static_cast<qreal>(_info.resolution_h) / static_cast<qreal>(_info.resolution_v);
    }
    qreal   hfov() const      { return _info.hfov; }
    bool    isThermal() const { return (_info.flags & flagThermal) != 0; }
    const mavlink_video_stream_information_t& info() const { return _info; }

    // Copies what a status reports; true (and infoChanged) when anything changed.
    bool update(const mavlink_video_stream_status_t& status)
    {
        // The status's stream_id is not compared here: the caller has to pass the status of this
        // very stream. The name, uri and type stay as the information message gave them.
        bool changed = false;
        // Fields of the packed record are compared and copied by value.
#define VNT_STREAM_COPY(field)                      \
        if (_info.field != status.field) {          \
            _info.field = status.field;             \
            changed     = true;                     \
        }
        VNT_STREAM_COPY(hfov)
        VNT_STREAM_COPY(flags)
        VNT_STREAM_COPY(bitrate)
        VNT_STREAM_COPY(rotation)
#undef VNT_STREAM_COPY
        const float framerate = _info.framerate;
        // A NaN on either side counts as a change, so a status that keeps reporting NaN emits
        // infoChanged each time.
        if (std::isnan(framerate) || std::isnan(status.framerate) || framerate != status.framerate) {
            _info.framerate = status.framerate;
            changed = true;
        }
        if (_info.resolution_h != status.resolution_h) {
            _info.resolution_h = status.resolution_h;
            changed = true;
        }
        if (_info.resolution_v != status.resolution_v) {
            _info.resolution_v = status.resolution_v;
            changed = true;
        }
        // Sent once, after all fields are copied, so listeners never see half of a status.
        if (changed) {
            emit infoChanged();
        }
        return changed;
    }

signals:
    void infoChanged();

private:
    mavlink_video_stream_information_t _info{};
};
