#pragma once

#include <QObject>

// The ArduPilot submarine motor setup page.
class APMSubMotorComponentController : public QObject
{
    Q_OBJECT

public:
    explicit APMSubMotorComponentController(QObject* parent = nullptr) : QObject(parent) {}
};
