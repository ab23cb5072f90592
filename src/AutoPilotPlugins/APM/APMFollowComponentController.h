#pragma once

#include <QObject>

// The ArduPilot follow setup page.
class APMFollowComponentController : public QObject
{
    Q_OBJECT

public:
    explicit APMFollowComponentController(QObject* parent = nullptr) : QObject(parent) {}
};
