#pragma once

#include <QObject>

// The ArduPilot sensors setup page.
class APMSensorsComponentController : public QObject
{
    Q_OBJECT

public:
    explicit APMSensorsComponentController(QObject* parent = nullptr) : QObject(parent) {}
};
