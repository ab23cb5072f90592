#pragma once

#include <QObject>

// Uploads and downloads a vehicle's mission with the MAVLink mission protocol.
class MissionManager : public QObject
{
    Q_OBJECT

public:
    explicit MissionManager(QObject* parent = nullptr) : QObject(parent) {}
};
