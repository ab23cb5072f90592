#pragma once

#include <QObject>

// One waypoint of a waypoint mission.
class WaypointItem : public QObject
{
    Q_OBJECT

public:
    explicit WaypointItem(QObject* parent = nullptr) : QObject(parent) {}
};
