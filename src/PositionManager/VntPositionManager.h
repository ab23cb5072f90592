#pragma once

#include "VntTool.h"

#include <QGeoCoordinate>
#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>

class QIODevice;
class QNmeaPositionInfoSource;
class SimulatedPosition;

// The ground station's own position. Chooses one position source (the core
// plugin's, else the platform's default source; NMEA sentences from a device
// the link manager hands over; or a simulated source), republishes its
// updates and keeps the station position that the map shows, follow-me sends
// and vehicles measure their distance to.
//
// A fix within 0.001 degrees of latitude 0 or longitude 0 is taken as no fix.
// In the application's unit-test mode no source is created or started.
// GUI thread only.
class VntPositionManager : public VntTool
{
    Q_OBJECT
    Q_PROPERTY(QGeoCoordinate gcsPosition READ gcsPosition NOTIFY gcsPositionChanged)
    Q_PROPERTY(double         gcsHeading  READ gcsHeading  NOTIFY gcsHeadingChanged)

public:
    VntPositionManager(VntApplication* app, VntToolbox* toolbox);
    ~VntPositionManager() override;

    enum PositionSourceKind {
        Simulated = 0,
        System    = 1,   // the default source
        Log       = 2,   // keeps the current source
        NmeaGps   = 3,
    };

    // Fixes closer than this (degrees) to latitude 0 or longitude 0 count as no fix.
    static constexpr double noFixDegrees = 0.001;

    void setToolbox(VntToolbox* toolbox) override;

    // Invalid while there is no source or no fix.
    QGeoCoordinate gcsPosition() const { return _gcsPosition; }
    // NaN unless the core plugin's source reports a direction.
    double gcsHeading() const          { return _gcsHeading; }

    // The last update received, as received.
    QGeoPositionInfo geoPositionInfo() const { return _geoPositionInfo; }
    // The current source's minimum update interval (ms), 0 without a source.
    int updateInterval() const               { return _updateInterval; }

    void selectSource(PositionSourceKind kind);

    // Replaces the NMEA source by one reading device in real-time mode and
    // selects it; null drops the NMEA source and goes back to the default
    // source. The caller keeps owning the device.
    void setNmeaDevice(QIODevice* device);

    // The position a fix stands for: invalid for an invalid update and for
    // one within noFixDegrees of latitude 0 or longitude 0.
    static QGeoCoordinate stationPosition(const QGeoPositionInfo& update);

signals:
    void gcsPositionChanged(QGeoCoordinate gcsPosition);
    void gcsHeadingChanged(double gcsHeading);
    void positionInfoUpdated(QGeoPositionInfo update);

private slots:
    void _positionUpdated(const QGeoPositionInfo& update);
    void _error(QGeoPositionInfoSource::Error positioningError);

private:
    bool _unitTestMode() const;
    void _dropNmeaSource();

    int                      _updateInterval = 0;
    QGeoPositionInfo         _geoPositionInfo;
    QGeoCoordinate           _gcsPosition;
    double                   _gcsHeading = qQNaN();
    QGeoPositionInfoSource*  _currentSource   = nullptr;
    QGeoPositionInfoSource*  _defaultSource   = nullptr;
    QNmeaPositionInfoSource* _nmeaSource      = nullptr;
    SimulatedPosition*       _simulatedSource = nullptr;
    bool                     _usingPluginSource = false;
};
