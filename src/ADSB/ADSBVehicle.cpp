/*
 * Merges reports into the state of one aircraft. update() takes each flagged field that differs,
 * stores it before emitting its signal, and restarts the clock that msecsSinceLastUpdate() reads.
 */
#include "ADSBVehicle.h"

#include "VntGeo.h"
#include "VntLoggingCategory.h"

#include <limits>

// Altitude and heading start as NaN, so a value not yet reported cannot pass for 0 m or north.
ADSBVehicle::ADSBVehicle(uint32_t icaoAddress, QObject* parent)
    : QObject(parent)
    , _icaoAddress(icaoAddress)
    , _altitude(std::numeric_limits<double>::quiet_NaN())
    , _heading(std::numeric_limits<double>::quiet_NaN())
{
}

void ADSBVehicle::update(const VehicleInfo_t& vehicleInfo)
{
    if (vehicleInfo.icaoAddress != _icaoAddress) {
        qCWarning(ADSBVehicleManagerLog) << "ICAO address mismatch expected:actual"
                                         << QString::number(_icaoAddress, 16) << QString::number(vehicleInfo.icaoAddress, 16);
        return;
    }

    const uint32_t flags = vehicleInfo.availableFlags;
    if ((flags & VehicleInfo_t::CallsignAvailable) && vehicleInfo.callsign != _callsign) {
        _callsign = vehicleInfo.callsign;
        emit callsignChanged();
    }
    if ((flags & VehicleInfo_t::LocationAvailable) && vehicleInfo.location != _coordinate) {
        _coordinate = vehicleInfo.location;
        emit coordinateChanged();
    }
    if ((flags & VehicleInfo_t::AltitudeAvailable) && !fuzzyCompare(vehicleInfo.altitude, _altitude)) {
        _altitude = vehicleInfo.altitude;
        emit altitudeChanged();
    }
    if ((flags & VehicleInfo_t::HeadingAvailable) && !fuzzyCompare(vehicleInfo.heading, _heading)) {
        _heading = vehicleInfo.heading;
        emit headingChanged();
    }
    if ((flags & VehicleInfo_t::AlertAvailable) && vehicleInfo.alert != _alert) {
        _alert = vehicleInfo.alert;
        emit alertChanged();
    }
    // Reached even when no value changed: an aircraft that repeats the same report stays fresh,
    // while a refused report leaves its age running.
    _lastUpdate.start();
}
