/*
 * Reads newline-ended text from a TCP server on a thread of its own and turns it into aircraft
 * reports. run() connects, then waits in the event loop; arriving bytes go through _readBytes()
 * and _parseLine() to the static parseLine(), and a line that parses leaves as
 * adsbVehicleUpdate(). The host and port are set in the constructor and only read after that.
 */
#include "ADSBTCPLink.h"

#include "VntLoggingCategory.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace {

constexpr double feetToMetres = 0.3048;

// Fields of each message type read, counted from 0 ("MSG").
constexpr int icaoField      = 4;
constexpr int callsignField  = 10;
constexpr int altitudeField  = 11;
constexpr int headingField   = 13;
constexpr int latitudeField  = 14;
constexpr int longitudeField = 15;

} // namespace

ADSBTCPLink::ADSBTCPLink(const QString& hostAddress, int port, QObject* parent)
    : QThread(parent)
    , _hostAddress(hostAddress)
    , _port(port)
{
}

ADSBTCPLink::~ADSBTCPLink()
{
    // The flag stops a run() that has not begun to connect, quit() ends the event loop, and wait()
    // keeps the members alive until run() has returned. A connection attempt in progress can hold
    // this up for connectTimeoutMs.
    requestInterruption();
    quit();
    wait();
}

void ADSBTCPLink::run()
{
    // The socket belongs to this thread and goes with it.
    QTcpSocket socket;
    // The socket is the context object, so the lambda runs on this thread; the link itself belongs
    // to the thread that made it.
    connect(&socket, &QTcpSocket::readyRead, &socket, [this, &socket]() { _readBytes(socket); });
    if (isInterruptionRequested() || !_hardwareConnect(socket)) {
        return;
    }
    exec();
    socket.disconnectFromHost();
}

bool ADSBTCPLink::_hardwareConnect(QTcpSocket& socket)
{
    socket.connectToHost(_hostAddress, static_cast<quint16>(_port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    if (!socket.waitForConnected(connectTimeoutMs)) {
        qCDebug(ADSBVehicleManagerLog) << "ADSB Socket failed to connect";
        emit error(socket.errorString());
        return false;
    }
    qCDebug(ADSBVehicleManagerLog) << "ADSB Socket connected";
    return true;
}

void ADSBTCPLink::_readBytes(QTcpSocket& socket)
{
    // Every complete line now, and no half line: a notification may bring many
    // lines, or the first part of one whose rest comes with the next.
    while (socket.canReadLine()) {
        _parseLine(QString::fromLocal8Bit(socket.readLine()));
    }
    // What is left here has no line end. The later rest of a dropped line is read as a line of its
    // own, which parseLine() refuses unless it starts with MSG.
    if (socket.bytesAvailable() > maxLineLength) {
        qCWarning(ADSBVehicleManagerLog) << "ADSB: dropping" << socket.bytesAvailable() << "bytes without a line end";
        socket.readAll();
    }
}

void ADSBTCPLink::_parseLine(const QString& line)
{
    if (!line.startsWith(QLatin1String("MSG"))) {
        return;
    }
    qCDebug(ADSBVehicleManagerLog) << "ADSB SBS-1" << line;

    ADSBVehicle::VehicleInfo_t vehicleInfo;
    if (parseLine(line, vehicleInfo)) {
        emit adsbVehicleUpdate(vehicleInfo);
    }
}

bool ADSBTCPLink::parseLine(const QString& rawLine, ADSBVehicle::VehicleInfo_t& vehicleInfo)
{
    QString line = rawLine;
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r'))) {
        line.chop(1);
    }
    if (!line.startsWith(QLatin1String("MSG"))) {
        return false;
    }
    // Empty fields are kept, since each field is found by its position.
    const QStringList fields = line.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (fields.size() < 2) {
        return false;
    }
    const QString type = fields.at(1);

    ADSBVehicle::VehicleInfo_t info;
    bool ok = false;
    if (type == QLatin1String("3")) {
        // This is the highest index read in this branch, so at least 16 fields are needed.
        if (fields.size() <= longitudeField) {
            return false;
        }
        info.icaoAddress = fields.at(icaoField).toUInt(&ok, 16);
        if (!ok) {
            return false;
        }
        const int altitudeFeet = fields.at(altitudeField).toInt(&ok);
        if (!ok) {
            return false;
        }
        const double latitude = fields.at(latitudeField).toDouble(&ok);
        if (!ok) {
            return false;
        }
        const double longitude = fields.at(longitudeField).toDouble(&ok);
        // Both at zero counts as no position; one zero alone, as on the equator, is accepted.
        if (!ok || (latitude == 0.0 && longitude == 0.0)) {
            return false;
        }
        info.callsign       = fields.at(callsignField);
        info.location       = QGeoCoordinate(latitude, longitude);
        // An altitude field of 10000 gives 3048 m.
        info.altitude       = altitudeFeet * feetToMetres;
        // The heading flag stays clear, so merging this report keeps the heading that a type 4
        // line brought.
        info.availableFlags = ADSBVehicleReport::CallsignAvailable | ADSBVehicleReport::LocationAvailable
                            | ADSBVehicleReport::AltitudeAvailable;
    } else if (type == QLatin1String("4")) {
        if (fields.size() <= headingField) {
            return false;
        }
        info.icaoAddress = fields.at(icaoField).toUInt(&ok, 16);
        if (!ok) {
            return false;
        }
        info.heading = fields.at(headingField).toDouble(&ok);
        if (!ok) {
            return false;
        }
        info.availableFlags = ADSBVehicleReport::HeadingAvailable;
    } else if (type == QLatin1String("1")) {
        if (fields.size() <= callsignField) {
            return false;
        }
        info.icaoAddress = fields.at(icaoField).toUInt(&ok, 16);
        if (!ok) {
            return false;
        }
        info.callsign       = fields.at(callsignField);
        info.availableFlags = ADSBVehicleReport::CallsignAvailable;
    } else {
        return false;
    }

    // Written only on success: after false the caller's report is unchanged.
    vehicleInfo = info;
    return true;
}
