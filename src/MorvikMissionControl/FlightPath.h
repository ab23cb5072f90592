#pragma once

#include <QObject>

// The generated flight path of a mission.
class FlightPath : public QObject
{
    Q_OBJECT

public:
    explicit FlightPath(QObject* parent = nullptr) : QObject(parent) {}
};
