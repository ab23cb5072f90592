#pragma once

#include <QObject>

// One action performed at a waypoint.
class WaypointAction : public QObject
{
    Q_OBJECT

public:
    explicit WaypointAction(QObject* parent = nullptr) : QObject(parent) {}
};
