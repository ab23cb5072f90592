#pragma once

#include <QGeoPositionInfoSource>
#include <QTimer>

class MultiVehicleManager;
class Vehicle;

// A position source without hardware: starts at a fixed place (or at the home
// position of the first vehicle that reports one) and moves north-east at
// 0.5 m and up at 0.1 m per second of timer interval.
class SimulatedPosition : public QGeoPositionInfoSource
{
    Q_OBJECT

public:
    // Follows the registry's new vehicles to their home position; registry may be null.
    explicit SimulatedPosition(MultiVehicleManager* multiVehicleManager);

    static constexpr int updateIntervalMsecs = 1000;

    QGeoPositionInfo lastKnownPosition(bool fromSatellitePositioningMethodsOnly = false) const override;
    PositioningMethods supportedPositioningMethods() const override;
    int minimumUpdateInterval() const override;
    Error error() const override;

public slots:
    void startUpdates() override;
    void stopUpdates() override;
    void requestUpdate(int timeout = 5000) override;

private slots:
    void _updatePosition();
    void _vehicleAdded(Vehicle* vehicle);
    void _vehicleHomePositionChanged();

private:
    QTimer           _updateTimer;
    QGeoPositionInfo _lastPosition;
};
