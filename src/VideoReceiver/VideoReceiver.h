#pragma once

#include <QObject>

// Base of the video receivers.
class VideoReceiver : public QObject
{
    Q_OBJECT

public:
    explicit VideoReceiver(QObject* parent = nullptr) : QObject(parent) {}
};
