#pragma once

#include "MavlinkTypes.h"

#include <QObject>

#include <cstdint>

class LinkInterface;
class QmlObjectListModel;
class Vehicle;
class VehicleEngine;

// The vendor's fuel engines of one vehicle, made from the device-data
// message (500) that the engines send: an identity record makes the engine,
// status records update it. Engines are keyed by (device type, engine id),
// kept in the order they identified themselves and never removed. Start,
// stop and the engine times go to the engine at currentEngineIndex.
//
// GUI thread only.
class VehicleEngineManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel* engines            READ engines            CONSTANT)
    Q_PROPERTY(int                 currentEngineIndex READ currentEngineIndex WRITE setCurrentEngineIndex NOTIFY currentEngineIndexChanged)

public:
    // vehicle (also the Qt parent) may be null: then the commands do nothing.
    explicit VehicleEngineManager(Vehicle* vehicle);

    QmlObjectListModel* engines() const { return _engines; }
    int  currentEngineIndex() const { return _currentEngineIndex; }
    // Takes 0 .. count - 1 (and announces it even when unchanged); ignores anything else.
    void setCurrentEngineIndex(int index);

    // Every message 500 of the vehicle; records of other device types,
    // unknown kinds and status records of unidentified engines are dropped.
    void handleEngineMessage(LinkInterface* link, const mavlink_message_t& message);

    // The engine of deviceType with engineId, or null.
    VehicleEngine* findEngine(uint8_t deviceType, uint8_t engineId) const;

    Q_INVOKABLE void startEngine();
    Q_INVOKABLE void stopEngine();
    Q_INVOKABLE void setVehicleEngineRemainTime(qlonglong time);
    Q_INVOKABLE void setVehicleEngineLockTime(qlonglong time);

signals:
    void currentEngineIndexChanged();

private:
    VehicleEngine* _currentEngine() const;

    int                 _currentEngineIndex = 0;
    QmlObjectListModel* _engines            = nullptr;
    Vehicle*            _vehicle            = nullptr;
};
