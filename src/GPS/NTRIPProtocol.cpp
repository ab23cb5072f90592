/*
 * Builds and reads the texts of an NTRIP session. A client sends loginRequest, tests the reply
 * with isLoginAccepted, takes any correction bytes behind it with dataAfterAcceptance, and reports
 * a position chosen by reportPosition as a ggaSentence. The functions share no state, and refusals
 * come back as empty byte arrays or an invalid coordinate rather than as errors.
 */
#include "NTRIPProtocol.h"

#include <QDateTime>

#include <cmath>

namespace {
constexpr int minVehicleSatellites = 7;
}

QByteArray NTRIPProtocol::loginRequestLine(const QString& mountPoint)
{
    return QByteArrayLiteral("GET /") + mountPoint.toUtf8() + QByteArrayLiteral(" HTTP/1.0");
}

QByteArray NTRIPProtocol::loginRequest(const QString& mountPoint, const QString& account, const QString& password)
{
    if (mountPoint.isEmpty()) {
        return QByteArray();
    }
    for (const QChar c : mountPoint) {
        // A space or a line break would end the request line early and let the
        // text that follows pass as headers of its own.
        if (c.isSpace() || c.category() == QChar::Other_Control) {
            return QByteArray();
        }
    }

    const QByteArray credentials = (account + QLatin1Char(':') + password).toLatin1().toBase64();
    QByteArray request;
    request += loginRequestLine(mountPoint) + "\r\n";
    request += "User-Agent: NTRIP GNSSInternetRadio/1.4.10\r\n";
    request += "Accept: */*\r\n";
    request += "Connection: close\r\n";
    request += "Authorization: Basic " + credentials + "\r\n";
    // The empty line ends the headers; without it the caster would keep waiting for more.
    request += "\r\n";
    return request;
}

bool NTRIPProtocol::isLoginAccepted(const QByteArray& reply)
{
    return reply.startsWith(loginAcceptedReply);
}

QByteArray NTRIPProtocol::dataAfterAcceptance(const QByteArray& reply)
{
    if (!isLoginAccepted(reply)) {
        return QByteArray();
    }
    // For "ICY 200 OK\r\n\r\n" and 3 data bytes, end goes 10, 12, 14 and the 3 bytes are returned.
    // While the line end has not arrived, the result is empty.
    int end = reply.indexOf("\r\n");
    if (end < 0) {
        return QByteArray();
    }
    end += 2;
    if (reply.mid(end, 2) == "\r\n") {
        end += 2;
    }
    return reply.mid(end);
}

double NTRIPProtocol::nmeaDegreesMinutes(double degrees)
{
    const double magnitude = std::fabs(degrees);
    double whole   = std::floor(magnitude);
    // Rounding comes before the test for 60 because only rounding can produce it: 12.9999995
    // degrees gives 59.99997 minutes, rounded to 60, and so 1300 instead of 1260.
    double minutes = std::round((magnitude - whole) * 60.0 * 10000.0) / 10000.0;
    if (minutes >= 60.0) {
        // 59.99996' shows as 60.0000': carry it into the degrees.
        whole   += 1.0;
        minutes -= 60.0;
    }
    return whole * 100.0 + minutes;
}

QByteArray NTRIPProtocol::ggaSentence(const QDateTime& utcTime, double latitude, double longitude)
{
    const QByteArray time = utcTime.toUTC().toString(QStringLiteral("hhmmss.zzz")).toLatin1();
    // The sign goes into the hemisphere letter, and padding keeps the degree digits in place:
    // latitude -5.25 becomes 0515.0000,S and longitude 5.25 becomes 00515.0000,E.
    const QByteArray body = QByteArray("$GPGGA,")
        + time + ','
        + QByteArray::number(nmeaDegreesMinutes(latitude), 'f', 4).rightJustified(9, '0') + ','
        + (latitude < 0 ? 'S' : 'N') + ','
        + QByteArray::number(nmeaDegreesMinutes(longitude), 'f', 4).rightJustified(10, '0') + ','
        + (longitude < 0 ? 'W' : 'E')
        + ",1,12,0.5,680,M,48,M,,";

    uint8_t checksum = 0;
    // The checksum covers the characters between '$' and '*', so the loop starts at 1.
    for (int i = 1; i < body.size(); ++i) {
        checksum ^= static_cast<uint8_t>(body.at(i));
    }
    return body + '*' + QByteArray::number(checksum, 16).toUpper().rightJustified(2, '0') + "\r\n";
}

QGeoCoordinate NTRIPProtocol::reportPosition(bool hasVehicle, int vehicleSatellites, double vehicleLatitude,
                                             double vehicleLongitude, const QGeoCoordinate& stationPosition)
{
    if (hasVehicle && vehicleSatellites >= minVehicleSatellites) {
        return QGeoCoordinate(vehicleLatitude, vehicleLongitude);
    }
    if (stationPosition.isValid()) {
        return QGeoCoordinate(stationPosition.latitude(), stationPosition.longitude());
    }
    return QGeoCoordinate();
}
