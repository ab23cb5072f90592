#pragma once

#include "ADSBVehicleReport.h"

#include <QElapsedTimer>
#include <QGeoCoordinate>
#include <QObject>
#include <QString>

#include <cstdint>

// One aircraft of the ADS-B traffic list, kept up to date from the reports
// about its ICAO address. A report changes only the fields it carries
// (availableFlags); each changed value emits its own signal. GUI thread.
class ADSBVehicle : public QObject
{
    Q_OBJECT

    Q_PROPERTY(int            icaoAddress READ icaoAddress CONSTANT)
    Q_PROPERTY(QString        callsign    READ callsign    NOTIFY callsignChanged)
    Q_PROPERTY(QGeoCoordinate coordinate  READ coordinate  NOTIFY coordinateChanged)
    Q_PROPERTY(double         altitude    READ altitude    NOTIFY altitudeChanged)   // m
    Q_PROPERTY(double         heading     READ heading     NOTIFY headingChanged)    // deg
    Q_PROPERTY(bool           alert       READ alert       NOTIFY alertChanged)

public:
    // One report about an aircraft; registered as a meta type under this name.
    using VehicleInfo_t = ADSBVehicleReport;

    explicit ADSBVehicle(uint32_t icaoAddress, QObject* parent = nullptr);

    int            icaoAddress() const { return static_cast<int>(_icaoAddress); }
    QString        callsign() const    { return _callsign; }
    QGeoCoordinate coordinate() const  { return _coordinate; }
    double         altitude() const    { return _altitude; }
    double         heading() const     { return _heading; }
    bool           alert() const       { return _alert; }

    // Applies a report about this aircraft (another address is refused with a
    // warning) and restarts the age clock.
    void update(const VehicleInfo_t& vehicleInfo);

    // Milliseconds since the last accepted report; -1 before the first.
    qint64 msecsSinceLastUpdate() const { return _lastUpdate.isValid() ? _lastUpdate.elapsed() : -1; }

signals:
    void callsignChanged();
    void coordinateChanged();
    void altitudeChanged();
    void headingChanged();
    void alertChanged();

private:
    uint32_t       _icaoAddress;
    QString        _callsign;
    QGeoCoordinate _coordinate;
    double         _altitude;
    double         _heading;
    bool           _alert = false;
    QElapsedTimer  _lastUpdate;
};
