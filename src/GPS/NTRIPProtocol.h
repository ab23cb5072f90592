#pragma once

#include <QByteArray>
#include <QGeoCoordinate>
#include <QString>

class QDateTime;

// The texts the NTRIP client exchanges with an NTRIP 1.0 caster: the login
// request, the caster's acceptance and the NMEA GGA position report that
// tells the caster where the rover is. Pure functions, any thread.
namespace NTRIPProtocol
{
    // What an accepting caster's reply starts with.
    constexpr const char* loginAcceptedReply = "ICY 200 OK";

    // The NTRIP 1.0 request for mountPoint with HTTP basic authorisation of
    // account and password (taken as Latin-1). Empty when the mount point
    // could not travel in a request line (empty, or holding spaces or control
    // characters).
    QByteArray loginRequest(const QString& mountPoint, const QString& account, const QString& password);

    // The request's first line without its line end, safe to log (it holds no
    // credentials).
    QByteArray loginRequestLine(const QString& mountPoint);

    // Whether a reply to the login request accepts it.
    bool isLoginAccepted(const QByteArray& reply);

    // The bytes after the acceptance line (and one empty line after it), where
    // a caster may already have started sending corrections.
    QByteArray dataAfterAcceptance(const QByteArray& reply);

    // A coordinate in degrees as NMEA's ddmm.mmmm (ddd for longitude): degrees
    // times 100 plus minutes, of the magnitude, minutes rounded to four decimals.
    double nmeaDegreesMinutes(double degrees);

    // "$GPGGA,..." with its checksum and CR LF for the position at utcTime;
    // fix quality, satellites, HDOP, altitude and geoid separation are fixed
    // plausible values (the caster only needs the approximate position).
    QByteArray ggaSentence(const QDateTime& utcTime, double latitude, double longitude);

    // The position to report: the active vehicle's GPS position when it uses
    // more than six satellites, else the station's own position when valid,
    // else an invalid coordinate (no report).
    QGeoCoordinate reportPosition(bool hasVehicle, int vehicleSatellites, double vehicleLatitude,
                                  double vehicleLongitude, const QGeoCoordinate& stationPosition);
}
