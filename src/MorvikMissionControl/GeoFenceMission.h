#pragma once

#include <QObject>

// A geofence mission.
class GeoFenceMission : public QObject
{
    Q_OBJECT

public:
    explicit GeoFenceMission(QObject* parent = nullptr) : QObject(parent) {}
};
