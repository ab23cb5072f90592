#pragma once

#include <QObject>

// Base of the video receivers.
class VideoReceiver : public QObject
{
    Q_OBJECT

public:
    explicit VideoReceiver(QObject* parent = nullptr) : QObject(parent) {}

    // Stops receiving (and recording) the stream; nothing when not running.
    virtual void stop() {}
};
