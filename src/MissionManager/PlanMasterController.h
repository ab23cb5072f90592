#pragma once

#include <QObject>

// The plan being edited: its mission, geofence and rally sections, their transfer and files.
class PlanMasterController : public QObject
{
    Q_OBJECT

public:
    explicit PlanMasterController(QObject* parent = nullptr) : QObject(parent) {}
};
