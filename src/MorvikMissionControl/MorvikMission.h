#pragma once

#include <QObject>

// Base of the vendor's mission types: what every mission kind shares.
// (The rest of the vendor's mission model builds on this base.)
class MorvikMission : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double      missionDistance READ missionDistance NOTIFY missionDistanceChanged)
    Q_PROPERTY(MissionType missionType     READ missionType     CONSTANT)

public:
    enum MissionType {
        MappingPolygonType = 0,
        WayPointType       = 10,
    };
    Q_ENUM(MissionType)

    explicit MorvikMission(QObject* parent = nullptr) : QObject(parent) {}
    MorvikMission(MissionType missionType, QObject* parent) : QObject(parent), _missionType(missionType) {}

    // Length of the flight path, metres; written by the mission types.
    double      missionDistance() const { return _missionDistance; }
    void        setMissionDistance(double missionDistance)
    {
        if (missionDistance != _missionDistance) {
            _missionDistance = missionDistance;
            emit missionDistanceChanged();
        }
    }
    MissionType missionType() const { return _missionType; }

signals:
    void missionDistanceChanged();
    // The mission's terrain or flight path changed: its profile must be redrawn.
    void updateTerrainProfile();

private:
    double      _missionDistance = 0;
    MissionType _missionType     = MappingPolygonType;
};
