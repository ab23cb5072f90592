#pragma once

#include <QObject>

// The setup pages of one vehicle's autopilot.
class AutoPilotPlugin : public QObject
{
    Q_OBJECT

public:
    explicit AutoPilotPlugin(QObject* parent = nullptr) : QObject(parent) {}
};
