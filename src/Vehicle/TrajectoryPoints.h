#pragma once

#include <QObject>

// The track a vehicle has flown, drawn on the map.
class TrajectoryPoints : public QObject
{
    Q_OBJECT

public:
    explicit TrajectoryPoints(QObject* parent = nullptr) : QObject(parent) {}

    // Forgets the track flown so far. The track holds no points yet.
    void clear() {}
};
