#pragma once

#include <QObject>

// One airframe type of the airframe page (a group of airframes).
class AirframeType : public QObject
{
    Q_OBJECT

public:
    explicit AirframeType(QObject* parent = nullptr) : QObject(parent) {}
};

// One airframe of an airframe type.
class Airframe : public QObject
{
    Q_OBJECT

public:
    explicit Airframe(QObject* parent = nullptr) : QObject(parent) {}
};

// The PX4 airframe setup page.
class AirframeComponentController : public QObject
{
    Q_OBJECT

public:
    // The first construction in the process makes the airframe types known to QML.
    explicit AirframeComponentController(QObject* parent = nullptr);
};
