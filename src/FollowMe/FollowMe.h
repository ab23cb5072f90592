#pragma once

#include "GCSMotionReport.h"
#include "VntTool.h"

#include <QTimer>

#include <cstdint>

class Fact;
class MultiVehicleManager;
class QGeoPositionInfo;
class Vehicle;
class VntPositionManager;

// Streams the station's own position to vehicles so that a vehicle in its
// follow flight mode can follow the operator. The application setting
// "followTarget" decides when: never (0), always (1), or only while some
// vehicle flies in its firmware's follow mode (2). Each report goes through the
// vehicle's firmware plugin, which sends it as FOLLOW_TARGET.
//
// GUI thread only.
class FollowMe : public VntTool
{
    Q_OBJECT

public:
    FollowMe(VntApplication* app, VntToolbox* toolbox);

    enum FollowMode : uint32_t {
        modeNever            = 0,
        modeAlways           = 1,
        modeFollowFlightMode = 2,
    };

    // Estimation capability bits handed with each report.
    static constexpr uint8_t positionCapability = 1;
    static constexpr uint8_t velocityCapability = 2;
    static constexpr uint8_t headingCapability  = 16;

    // The report interval stays within these bounds whatever the position
    // source claims, so a source without a minimum never floods the link.
    static constexpr int minReportIntervalMsecs = 100;
    static constexpr int maxReportIntervalMsecs = 250;

    // VntTool: follows the "followTarget" setting from now on.
    void setToolbox(VntToolbox* toolbox) override;

    // The report interval for a source with the given minimum update interval.
    static int reportIntervalMsecs(int sourceUpdateIntervalMsecs);
    // The motion report of one position update and its capability bits.
    static GCSMotionReport motionReport(const QGeoPositionInfo& update, uint8_t& estimationCapabilities);
    // Whether a vehicle showing flightMode flies in its firmware's follow mode
    // (a firmware without a follow mode never does).
    static bool isFollowFlightMode(const QString& flightMode, const QString& followFlightMode);

    bool reportsRunning() const      { return _gcsMotionReportTimer.isActive(); }
    int  reportInterval() const      { return _gcsMotionReportTimer.interval(); }

private slots:
    void _sendGCSMotionReport();
    void _settingsChanged();
    void _vehicleAdded(Vehicle* vehicle);
    void _vehicleRemoved(Vehicle* vehicle);
    void _enableIfVehicleInFollow();

private:
    bool _vehicleInFollow(Vehicle* vehicle) const;
    bool _anyVehicleInFollow() const;
    void _startReports();
    void _connectRegistry(bool connectIt);

    QTimer               _gcsMotionReportTimer;
    uint32_t             _currentMode = modeNever;
    Fact*                _followTarget = nullptr;
    MultiVehicleManager* _multiVehicleManager = nullptr;
    VntPositionManager*  _positionManager = nullptr;
};
