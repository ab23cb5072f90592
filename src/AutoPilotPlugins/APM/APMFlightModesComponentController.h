#pragma once

#include <QObject>

// The ArduPilot flight-modes setup page.
class APMFlightModesComponentController : public QObject
{
    Q_OBJECT

public:
    explicit APMFlightModesComponentController(QObject* parent = nullptr) : QObject(parent) {}
};
