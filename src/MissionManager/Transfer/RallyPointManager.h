#pragma once

#include "PlanManager.h"

#include <QGeoCoordinate>
#include <QList>

Q_DECLARE_LOGGING_CATEGORY(RallyPointManagerLog)

// The plan manager of a vehicle's rally points: turns points into mission
// items of the rally plan type and back, and keeps the points the vehicle
// holds (as last read or written successfully).
//
// Callers connect to the signals declared here: they follow the transfer's
// signals of the same names, sendComplete once the held points are updated.
//
// GUI thread only.
class RallyPointManager : public PlanManager
{
    Q_OBJECT

public:
    explicit RallyPointManager(Vehicle* vehicle);

    // Whether the vehicle takes rally points over the mission protocol at all.
    bool supported() const;

    // Uploads the points (latitude, longitude, altitude). Refused, with a log
    // line, while a transfer runs.
    void sendRallyPointsToVehicle(const QList<QGeoCoordinate>& rgPoints);

    const QList<QGeoCoordinate>& points() const { return _points; }
    // Forgets the points held, before the vehicle's points are removed.
    void clearHeldPoints() { _points.clear(); }

signals:
    void loadComplete();
    void inProgressChanged(bool inProgress);
    void error(int errorCode, const QString& errorMsg);
    void removeAllComplete(bool error);
    void sendComplete(bool error);

private slots:
    void _sendComplete(bool error);
    void _planManagerLoadComplete(bool removeAllRequested);

private:
    QList<QGeoCoordinate> _points;
    QList<QGeoCoordinate> _sendPoints;
};
