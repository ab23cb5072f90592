#pragma once

#include <QGeoCoordinate>
#include <QMetaType>
#include <QString>

#include <cstdint>

// One ADS-B traffic report, from a vehicle's ADSB_VEHICLE message or from an
// SBS-1 server. A value type that crosses threads by queued signals.
//
// availableFlags tells which fields the report carries; a field whose flag is
// clear holds no information and must not overwrite what is known.
struct ADSBVehicleReport
{
    enum AvailableFlag : uint32_t {
        CallsignAvailable = 2,
        LocationAvailable = 4,
        AltitudeAvailable = 8,
        HeadingAvailable  = 16,
        AlertAvailable    = 32,
    };

    uint32_t       icaoAddress    = 0;      // 24-bit ICAO address
    QString        callsign;
    QGeoCoordinate location;
    double         altitude       = 0;      // m
    double         heading        = 0;      // deg
    bool           alert          = false;
    uint32_t       availableFlags = 0;
};

Q_DECLARE_METATYPE(ADSBVehicleReport)
