#pragma once

#include "FactGroup.h"

#include <cstdint>

class Fact;

// One GPS receiver of a vehicle: position, precision, satellites and fix.
// The vehicle holds two, registered as "gps" (first receiver, GPS_RAW_INT) and
// "gps2" (second receiver, GPS2_RAW); it routes each message to its own group.
// GUI thread only.
class VehicleGPSFactGroup : public FactGroup
{
    Q_OBJECT
    Q_PROPERTY(Fact* lat              READ lat              CONSTANT)
    Q_PROPERTY(Fact* lon              READ lon              CONSTANT)
    Q_PROPERTY(Fact* mgrs             READ mgrs             CONSTANT)
    Q_PROPERTY(Fact* hdop             READ hdop             CONSTANT)
    Q_PROPERTY(Fact* vdop             READ vdop             CONSTANT)
    Q_PROPERTY(Fact* courseOverGround READ courseOverGround CONSTANT)
    Q_PROPERTY(Fact* count            READ count            CONSTANT)
    Q_PROPERTY(Fact* lock             READ lock             CONSTANT)
    Q_PROPERTY(bool  isGps1Connected  READ isGps1Connected  WRITE setIsGps1Connected NOTIFY isGPS1ConnectedChanged)
    Q_PROPERTY(bool  isGps2Connected  READ isGps2Connected  WRITE setIsGps2Connected NOTIFY isGPS2ConnectedChanged)

public:
    explicit VehicleGPSFactGroup(QObject* parent = nullptr);

    Fact* lat()              { return _latFact; }               // deg, NaN until known
    Fact* lon()              { return _lonFact; }
    Fact* mgrs()             { return _mgrsFact; }
    Fact* hdop()             { return _hdopFact; }              // NaN when unknown
    Fact* vdop()             { return _vdopFact; }
    Fact* courseOverGround() { return _courseOverGroundFact; }  // deg
    Fact* count()            { return _countFact; }             // satellites, 0 when unknown
    Fact* lock()             { return _lockFact; }              // GPS_FIX_TYPE

    // Whether the receiver reports anything at all (written on every GPS message).
    bool isGps1Connected() const { return _isGps1Connected; }
    bool isGps2Connected() const { return _isGps2Connected; }
    void setIsGps1Connected(bool connected);
    void setIsGps2Connected(bool connected);

    // Reads GPS_RAW_INT and GPS2_RAW alike; every other message is ignored.
    void handleMessage(Vehicle* vehicle, const mavlink_message_t& message) override;

signals:
    void isGPS1ConnectedChanged(bool connected);
    void isGPS2ConnectedChanged(bool connected);

private slots:
    void gps1ConnectedSlot();
    void gps2ConnectedSlot();

private:
    struct Reading {
        int32_t  lat;
        int32_t  lon;
        uint16_t eph;
        uint16_t epv;
        uint16_t cog;
        uint8_t  fixType;
        uint8_t  satellitesVisible;
    };
    void        _apply(const Reading& reading);
    static bool _reportsAnything(const Reading& reading);

    Fact* _latFact              = nullptr;
    Fact* _lonFact              = nullptr;
    Fact* _mgrsFact             = nullptr;
    Fact* _hdopFact             = nullptr;
    Fact* _vdopFact             = nullptr;
    Fact* _courseOverGroundFact = nullptr;
    Fact* _countFact            = nullptr;
    Fact* _lockFact             = nullptr;

    bool _isGps1Connected = false;
    bool _isGps2Connected = false;
};
