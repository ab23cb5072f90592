#pragma once

#include <QObject>

// Follows the vehicle's RC channel values for the channel monitor.
class RCChannelMonitorController : public QObject
{
    Q_OBJECT

public:
    explicit RCChannelMonitorController(QObject* parent = nullptr) : QObject(parent) {}
};
