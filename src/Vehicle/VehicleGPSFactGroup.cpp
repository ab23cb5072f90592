/*
 * Turns GPS_RAW_INT and GPS2_RAW messages into Facts in display units. handleMessage() copies
 * either message into the same Reading layout, _apply() writes that to the one set of Facts, and
 * _reportsAnything() decides the connected flag. Only the flags are kept apart per receiver, so an
 * object that is given both messages shows the values of whichever came last. The setters and the
 * two slots change the flags too, and the next message of that receiver overwrites what they set.
 */
#include "VehicleGPSFactGroup.h"
#include "Fact.h"
#include "VehicleFactGroupSupport.h"
#include "VntGeo.h"
#include "VntLoggingCategory.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_gps2_raw.h"
#include "mavlink_msg_gps_raw_int.h"

VNT_LOGGING_CATEGORY(VehicleGPSFactGroupLog, "VehicleGPSFactGroupLog")

namespace {

constexpr int      gpsUpdateRateMsecs = 1000;
// In eph, epv and cog this value means unknown, as MAVLink defines it, and not a reading of
// 655.35.
constexpr uint16_t unknownUint16      = 0xFFFF;
constexpr uint8_t  unknownSatellites  = 0xFF;

} // namespace

VehicleGPSFactGroup::VehicleGPSFactGroup(QObject* parent)
    : FactGroup(gpsUpdateRateMsecs, vehicleFactMetaDataFile("GPSFact.json"), parent)
    , _latFact              (new Fact(0, QStringLiteral("lat"),              FactMetaData::valueTypeDouble, this))
    , _lonFact              (new Fact(0, QStringLiteral("lon"),              FactMetaData::valueTypeDouble, this))
    , _mgrsFact             (new Fact(0, QStringLiteral("mgrs"),             FactMetaData::valueTypeString, this))
    , _hdopFact             (new Fact(0, QStringLiteral("hdop"),             FactMetaData::valueTypeDouble, this))
    , _vdopFact             (new Fact(0, QStringLiteral("vdop"),             FactMetaData::valueTypeDouble, this))
    , _courseOverGroundFact (new Fact(0, QStringLiteral("courseOverGround"), FactMetaData::valueTypeDouble, this))
    , _countFact            (new Fact(0, QStringLiteral("count"),            FactMetaData::valueTypeUint32, this))
    , _lockFact             (new Fact(0, QStringLiteral("lock"),             FactMetaData::valueTypeUint32, this))
{
    _addFact(_latFact,              QStringLiteral("lat"));
    _addFact(_lonFact,              QStringLiteral("lon"));
    _addFact(_mgrsFact,             QStringLiteral("mgrs"));
    _addFact(_hdopFact,             QStringLiteral("hdop"));
    _addFact(_vdopFact,             QStringLiteral("vdop"));
    _addFact(_courseOverGroundFact, QStringLiteral("courseOverGround"));
    _addFact(_countFact,            QStringLiteral("count"));
    _addFact(_lockFact,             QStringLiteral("lock"));

    // Zero is a real latitude and longitude, so NaN marks a value no message has delivered yet.
    // The MGRS text has no NaN and starts empty.
    const double nan = notAvailable();
    _latFact->setRawValue(nan);
    _lonFact->setRawValue(nan);
    _mgrsFact->setRawValue(QString());
    _hdopFact->setRawValue(nan);
    _vdopFact->setRawValue(nan);
    _courseOverGroundFact->setRawValue(nan);
}

void VehicleGPSFactGroup::handleMessage(Vehicle* vehicle, const mavlink_message_t& message)
{
    Q_UNUSED(vehicle)

    switch (message.msgid) {
    case MAVLINK_MSG_ID_GPS_RAW_INT: {
        mavlink_gps_raw_int_t gps;
        mavlink_msg_gps_raw_int_decode(&message, &gps);
        // The braces fill Reading by position: eph, epv and cog share one type, so swapping two of
        // them would still compile and put the values in the wrong Facts.
        const Reading reading { gps.lat, gps.lon, gps.eph, gps.epv, gps.cog, gps.fix_type, gps.satellites_visible };
        // The Facts are written before the signal goes out, so a directly connected listener
        // already reads the new values.
        _apply(reading);
        // Signalled on every message, changed or not: listeners take it as a sign of life.
        _isGps1Connected = _reportsAnything(reading);
        emit isGPS1ConnectedChanged(_isGps1Connected);
        break;
    }
    case MAVLINK_MSG_ID_GPS2_RAW: {
        mavlink_gps2_raw_t gps;
        mavlink_msg_gps2_raw_decode(&message, &gps);
        const Reading reading { gps.lat, gps.lon, gps.eph, gps.epv, gps.cog, gps.fix_type, gps.satellites_visible };
        _apply(reading);
        _isGps2Connected = _reportsAnything(reading);
        emit isGPS2ConnectedChanged(_isGps2Connected);
        break;
    }
    default:
        break;
    }
}

void VehicleGPSFactGroup::_apply(const Reading& reading)
{
    // The wire carries degrees times 1e7: 473977420 becomes 47.397742.
    const double lat = reading.lat * 1e-7;
    const double lon = reading.lon * 1e-7;
    _latFact->setRawValue(lat);
    _lonFact->setRawValue(lon);
    _mgrsFact->setRawValue(convertGeoToMGRS(QGeoCoordinate(lat, lon)));
    _countFact->setRawValue(reading.satellitesVisible == unknownSatellites ? 0u : uint(reading.satellitesVisible));
    // HDOP, VDOP and course arrive multiplied by 100, so an eph of 121 stands for 1.21.
    _hdopFact->setRawValue(scaledOrNaN(reading.eph, unknownUint16, 100.0));
    _vdopFact->setRawValue(scaledOrNaN(reading.epv, unknownUint16, 100.0));
    _courseOverGroundFact->setRawValue(scaledOrNaN(reading.cog, unknownUint16, 100.0));
    _lockFact->setRawValue(uint(reading.fixType));
}

// One non-zero field is enough, so a receiver with fix type 1 and no position counts as connected.
// The satellite count is not looked at.
bool VehicleGPSFactGroup::_reportsAnything(const Reading& reading)
{
    // A receiver that is absent reports all zeros.
    return reading.lat || reading.lon || reading.eph || reading.epv || reading.cog || reading.fixType;
}

// Unlike handleMessage(), this signals a real change only.
void VehicleGPSFactGroup::setIsGps1Connected(bool connected)
{
    if (connected != _isGps1Connected) {
        _isGps1Connected = connected;
        emit isGPS1ConnectedChanged(connected);
    }
}

void VehicleGPSFactGroup::setIsGps2Connected(bool connected)
{
    if (connected != _isGps2Connected) {
        _isGps2Connected = connected;
        emit isGPS2ConnectedChanged(connected);
    }
}

// Clears the flag and signals even when it was already false.
void VehicleGPSFactGroup::gps1ConnectedSlot()
{
    qCDebug(VehicleGPSFactGroupLog) << "_isGps1Connected = false";
    _isGps1Connected = false;
    emit isGPS1ConnectedChanged(false);
}

void VehicleGPSFactGroup::gps2ConnectedSlot()
{
    qCDebug(VehicleGPSFactGroupLog) << "_isGps2Connected = false";
    _isGps2Connected = false;
    emit isGPS2ConnectedChanged(false);
}
