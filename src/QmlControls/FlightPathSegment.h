#pragma once

#include <QObject>

// One leg of a flight path between two coordinates.
class FlightPathSegment : public QObject
{
    Q_OBJECT

public:
    explicit FlightPathSegment(QObject* parent = nullptr) : QObject(parent) {}
};
