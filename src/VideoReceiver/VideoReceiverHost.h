#pragma once

#include <QString>
#include <QVideoFrame>

// What the FFmpeg receivers need of the application: the settings they read,
// the delivery of decoded pictures and the operator's indicator messages.
// The application implements it; the receivers find it as the parent they are
// constructed with (a parent that is no host leaves them without one: pictures
// are then decoded but go nowhere, and settings read as defaults).
//
// Every member may be called from the decoding, recording and push threads, as
// well as from the GUI thread: implementations emit queued signals or guard
// their data with a lock.
class VideoReceiverHost
{
public:
    // A copy of the settings the video code reads, taken under the host's lock.
    struct Settings {
        QString cloudVideoPushUrl;       // "cloudVideoPushUrl": empty, no live push
        bool    videoRecording = false;  // "videoRecording": record whenever a stream decodes
        QString videoSavePath;           // the save path's video folder; empty when not set
        int     rtspTransportMode = 0;   // "rtspTransportMode": 0 UDP, otherwise TCP
        int     recordingFormat = 2;     // "recordingFormat": 0 mkv, 1 mov, 2 mp4
        bool    forwardMavlink = false;  // "forwardMavlink": live push is allowed only with it
        // The last active vehicle: its id (-1 before one was seen) and unique id.
        int     vehicleId = -1;
        QString vehicleUid;
    };

    virtual ~VideoReceiverHost() = default;

    virtual Settings videoReceiverSettings() const = 0;

    // A decoded picture of stream slot 0 (main) or another slot (side).
    virtual void videoFrameDecoded(int slot, const QVideoFrame& frame) = 0;
    // The picture format of a stream just opened.
    virtual void videoFormatChanged(int slot, int width, int height, QVideoFrame::PixelFormat format) = 0;

    virtual void showVideoIndicatorMessage(const QString& text, int milliseconds) = 0;
    virtual void showVideoAppMessage(const QString& text) = 0;
    // Spoken to the operator.
    virtual void speakVideoText(const QString& text) = 0;
    // Shown among the vehicle messages as a critical one.
    virtual void showVideoCriticalMessage(const QString& text) = 0;
};
