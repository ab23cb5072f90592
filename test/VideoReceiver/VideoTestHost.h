/*
 * Plays the application behind the video receivers: it hands out the settings a test has stored
 * and records what is reported to it, for the test to read back. One mutex guards all the state
 * and the getters return copies, so a test can poll while video threads still deliver. A frame is
 * mapped and copied before the record is stored under the lock. The callback folds its slot to
 * index 0 or 1, but the getters index the arrays with stream directly, so stream must be 0 or 1.
 */
#pragma once

#include "VideoReceiverHost.h"

#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QStringList>

// The application's side of the receivers in tests: settings the test sets,
// and a record of the pictures, formats and messages the video threads hand
// over (any thread, under a lock).
class VideoTestHost : public QObject, public VideoReceiverHost
{
    Q_OBJECT

public:
    // The defaults double as "no picture yet": lastPicture returns them for an empty list.
    // mappedBytes stays 0 when the frame could not be mapped.
    struct Picture {
        int                      slot = -1;
        QSize                    size;
        QVideoFrame::PixelFormat format = QVideoFrame::Format_Invalid;
        int                      bytesPerLine = 0;
        int                      mappedBytes = 0;
    };

    void setSettings(const Settings& settings)
    {
        QMutexLocker lock(&_mutex);
        _settings = settings;
    }
    Settings videoReceiverSettings() const override
    {
        QMutexLocker lock(&_mutex);
        return _settings;
    }

    // Keeps a copy of the bytes of each stream's last picture (lastPictureBytes).
    void setKeepPictureBytes(bool keep)
    {
        QMutexLocker lock(&_mutex);
        _keepBytes = keep;
    }

    void videoFrameDecoded(int slot, const QVideoFrame& frame) override
    {
        // map() is not const, so it needs a frame object of its own; the copy shares the buffer.
        QVideoFrame copy(frame);
        Picture picture;
        picture.slot = slot;
        picture.size = copy.size();
        picture.format = copy.pixelFormat();
        picture.bytesPerLine = copy.bytesPerLine();
        QByteArray bytes;
        if (copy.map(QAbstractVideoBuffer::ReadOnly)) {
            // Read again because the line length is only valid while the frame is mapped.
            picture.bytesPerLine = copy.bytesPerLine();
            picture.mappedBytes = copy.mappedBytes();
            // Takes and releases the mutex itself, so it has to run before the lock below: the
            // mutex is not recursive.
            if (keepPictureBytes()) {
                bytes = QByteArray(reinterpret_cast<const char*>(copy.bits()), copy.mappedBytes());
            }
            copy.unmap();
        }
        QMutexLocker lock(&_mutex);
        if (_keepBytes) {
            _lastBytes[slot == 0 ? 0 : 1] = bytes;
        }
        _pictures[slot == 0 ? 0 : 1].append(picture);
        // Only the list is bounded, not the count: after 250 pictures it holds the last 200 and
        // _pictureCount says 250.
        if (_pictures[slot == 0 ? 0 : 1].size() > 200) {
            _pictures[slot == 0 ? 0 : 1].removeFirst();
        }
        ++_pictureCount[slot == 0 ? 0 : 1];
    }
    void videoFormatChanged(int slot, int width, int height, QVideoFrame::PixelFormat format) override
    {
        QMutexLocker lock(&_mutex);
        _formats.append(QStringLiteral("%1:%2x%3:%4").arg(slot).arg(width).arg(height).arg(int(format)));
    }
    void showVideoIndicatorMessage(const QString& text, int milliseconds) override
    {
        QMutexLocker lock(&_mutex);
        // All message kinds share one list, which keeps their order; a text "Saved" for 2000 ms
        // becomes "Saved|2000".
        _messages.append(QStringLiteral("%1|%2").arg(text).arg(milliseconds));
    }
    void showVideoAppMessage(const QString& text) override
    {
        QMutexLocker lock(&_mutex);
        _messages.append(text);
    }

    void speakVideoText(const QString& text) override
    {
        QMutexLocker lock(&_mutex);
        _messages.append(QStringLiteral("say|") + text);
    }
    void showVideoCriticalMessage(const QString& text) override
    {
        QMutexLocker lock(&_mutex);
        _messages.append(QStringLiteral("critical|") + text);
    }

    int pictureCount(int stream) const { QMutexLocker lock(&_mutex); return _pictureCount[stream]; }
    Picture lastPicture(int stream) const
    {
        QMutexLocker lock(&_mutex);
        return _pictures[stream].isEmpty() ? Picture() : _pictures[stream].last();
    }
    // The planes of the stream's last picture as delivered (setKeepPictureBytes).
    QByteArray lastPictureBytes(int stream) const { QMutexLocker lock(&_mutex); return _lastBytes[stream]; }
    QList<Picture> pictures(int stream) const { QMutexLocker lock(&_mutex); return _pictures[stream]; }
    QStringList formats() const  { QMutexLocker lock(&_mutex); return _formats; }
    QStringList messages() const { QMutexLocker lock(&_mutex); return _messages; }
    // Forgets the records only; the settings and _keepBytes stay as the test set them.
    void clear()
    {
        QMutexLocker lock(&_mutex);
        _pictures[0].clear();
        _pictures[1].clear();
        _pictureCount[0] = _pictureCount[1] = 0;
        _lastBytes[0].clear();
        _lastBytes[1].clear();
        _formats.clear();
        _messages.clear();
    }

private:
    mutable QMutex _mutex;
    Settings       _settings;
    QList<Picture> _pictures[2];
    int            _pictureCount[2] = { 0, 0 };
    QStringList    _formats;
    QStringList    _messages;
    bool           _keepBytes = false;
    QByteArray     _lastBytes[2];

    bool keepPictureBytes() const { QMutexLocker lock(&_mutex); return _keepBytes; }
};
