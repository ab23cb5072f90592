#pragma once

#include <QObject>

// The geofence section of the plan.
class GeoFenceController : public QObject
{
    Q_OBJECT

public:
    explicit GeoFenceController(QObject* parent = nullptr) : QObject(parent) {}
};
