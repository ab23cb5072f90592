/*
 * Sends telemetry of the vehicle with id 1 as UDP datagrams while the settings allow it.
 * setToolbox hands settings and vehicles to start, which routes later settings changes to
 * _settingsChanged; that reads the destination and either binds the socket through connectToServer
 * or, once bound, just runs the upload timer. A failed bind is tried again by the retry timer. On
 * an upload tick msgUpLoad takes a snapshot with telemetryOf, packs it with datagram and writes
 * it. Switching off stops the timers and clears the destination, but the socket stays bound.
 */
#include "MorvikCloudUploadManager.h"

#include "MorvikServicesSettings.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include <QDateTime>
#include <QNetworkProxy>
#include <QUdpSocket>
#include <QtEndian>

#include <cmath>
#include <limits>

VNT_LOGGING_CATEGORY(MorvikCloudUploadManagerLog, "MorvikCloudUploadManagerLog")

namespace {

// Fills a field that has no usable number, so that it differs from a real 0.
constexpr int32_t notANumberField = std::numeric_limits<int32_t>::min();

// value × factor truncated toward zero; not a number or out of 32 bits: -2^31.
int32_t scaled(double value, double factor)
{
    // Truncated, not rounded: 12.3456 m times 1000 gives 12345, and -1.239 degrees times 100 gives
    // -123. The range test has to come before the cast, because converting an out-of-range double
    // to int32_t is undefined.
    const double product = std::trunc(value * factor);
    if (!std::isfinite(product) || product < double(std::numeric_limits<int32_t>::min())
            || product > double(std::numeric_limits<int32_t>::max())) {
        return notANumberField;
    }
    return int32_t(product);
}

// Ground speed goes through a 64-bit integer and keeps its low 32 bits.
int32_t scaledLow32(double value, double factor)
{
    const double product = std::trunc(value * factor);
    // Unlike in scaled, a speed that is not a number becomes 0, not -2^31.
    if (!std::isfinite(product)) {
        return 0;
    }
    int64_t wide = 0;
    // The bound is 2^63, which a double holds exactly. From there on the cast to int64_t would be
    // undefined, so the value is clamped.
    if (product >= 9.2233720368547758e18) {
        wide = std::numeric_limits<int64_t>::max();
    } else if (product <= -9.2233720368547758e18) {
        wide = std::numeric_limits<int64_t>::min();
    } else {
        wide = int64_t(product);
    }
    // The mask drops the upper half: 4294967297 (2^32 + 1) becomes 1.
    return int32_t(uint32_t(uint64_t(wide) & 0xFFFFFFFFu));
}

// Degrees in 1e-7; the range test on the single-precision value.
int32_t degrees7(double degrees, float limit, double* unchecked)
{
    const float single = float(degrees);
    *unchecked = std::trunc(double(single) * 1e7);
    // Written as a negated inside test so that NaN, which fails both comparisons, lands here too.
    // The limits are exclusive: a longitude of exactly 180 gives 0. Inside them the product stays
    // below 1.8e9 and fits 32 bits.
    if (!(single > -limit && single < limit)) {
        return 0;
    }
    return int32_t(*unchecked);
}

double rawOf(Fact* fact)
{
    // A missing fact turns into NaN, which scaled later maps to -2^31 and scaledLow32 to 0.
    return fact ? fact->rawValue().toDouble() : std::nan("");
}

}

MorvikCloudUploadManager::MorvikCloudUploadManager(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
    _retryTimer.setSingleShot(true);
    _retryTimer.setInterval(retryIntervalMs);
    _uploadTimer.setSingleShot(false);
    _uploadTimer.setInterval(uploadIntervalMs);
    connect(&_retryTimer, &QTimer::timeout, this, &MorvikCloudUploadManager::connectToServer);
    connect(&_uploadTimer, &QTimer::timeout, this, &MorvikCloudUploadManager::msgUpLoad);
}

void MorvikCloudUploadManager::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
    if (toolbox && toolbox->settingsManager()) {
        start(toolbox->settingsManager()->morvikServicesSettings(), toolbox->multiVehicleManager());
    }
}

void MorvikCloudUploadManager::start(MorvikServicesSettings* settings, MultiVehicleManager* vehicles)
{
    _settings = settings;
    _vehicles = vehicles;
    if (_settings) {
        connect(_settings->telemetryUploadEnabled(), &Fact::rawValueChanged, this, &MorvikCloudUploadManager::_settingsChanged);
        connect(_settings->telemetryUploadHost(), &Fact::rawValueChanged, this, &MorvikCloudUploadManager::_settingsChanged);
        connect(_settings->telemetryUploadSenderId(), &Fact::rawValueChanged, this, &MorvikCloudUploadManager::_settingsChanged);
    }
    // Applies the values already stored; the connections above report only later changes.
    _settingsChanged();
}

bool MorvikCloudUploadManager::_readDestination()
{
    if (!_settings || !_settings->telemetryUploadEnabled()->rawValue().toBool()) {
        return false;
    }
    // QHostAddress parses address literals and looks up no names, so a host name gives a null
    // address and counts as unset.
    const QHostAddress destination(_settings->telemetryUploadHost()->rawValue().toString().trimmed());
    bool ok = false;
    // Plain decimal only: "42" is accepted, while "0x2A" or an empty text clears ok.
    const quint64 senderId = _settings->telemetryUploadSenderId()->rawValue().toString().trimmed().toULongLong(&ok, 10);
    if (destination.isNull() || !ok) {
        return false;
    }
    // Written only after both texts have parsed, so a new destination is never paired with an old
    // id.
    _destination = destination;
    _senderId = senderId;
    return true;
}

void MorvikCloudUploadManager::_settingsChanged()
{
    if (_readDestination()) {
        if (_bound) {
            // The local port does not depend on the settings, so the bound socket is kept.
            // Starting a running timer begins its interval anew.
            _uploadTimer.start();
        } else {
            connectToServer();
        }
    } else {
        // Nothing is sent while switched off or unset.
        _retryTimer.stop();
        _uploadTimer.stop();
        _destination = QHostAddress();
    }
}

void MorvikCloudUploadManager::connectToServer()
{
    // The retry timer and outside callers come here too. Nothing resets _bound once a bind has
    // succeeded.
    if (_bound) {
        return;
    }
    if (!_socket) {
        _socket = new QUdpSocket(this);
    }
    _socket->setProxy(QNetworkProxy::NoProxy);
    _bound = _socket->bind(QHostAddress::AnyIPv4, _port, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
    if (_bound) {
        // A group can be joined only on a socket that is already bound, so this has to follow
        // bind.
        if (_destination.isMulticast()) {
            _socket->joinMulticastGroup(_destination);
        }
        _socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 0x40000);
        _socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 0x80000);
        connect(_socket, &QUdpSocket::readyRead, this, &MorvikCloudUploadManager::readBytes, Qt::UniqueConnection);
        _uploadTimer.start();
        qCDebug(MorvikCloudUploadManagerLog) << "QUdpSocket connected success !!!";
    } else {
        qCDebug(MorvikCloudUploadManagerLog) << "QUdpSocket connected failed !!!";
        _uploadTimer.stop();
        _retryTimer.setSingleShot(true);
        _retryTimer.setInterval(retryIntervalMs);
        // Each failure arms one more try after 3 seconds, until a bind succeeds or
        // _settingsChanged stops the timer.
        _retryTimer.start();
    }
}

MorvikCloudUploadManager::Telemetry MorvikCloudUploadManager::telemetryOf(Vehicle* vehicle)
{
    Telemetry telemetry;
    telemetry.coordinate       = vehicle->coordinate();
    telemetry.altitudeAMSL     = rawOf(vehicle->altitudeAMSL());
    telemetry.heading          = rawOf(vehicle->heading());
    telemetry.roll             = rawOf(vehicle->roll());
    telemetry.pitch            = rawOf(vehicle->pitch());
    telemetry.altitudeRelative = rawOf(vehicle->altitudeRelative());
    telemetry.groundSpeed      = rawOf(vehicle->groundSpeed());
    return telemetry;
}

QByteArray MorvikCloudUploadManager::datagram(quint64 senderId, qint64 timeMs, const Telemetry& telemetry)
{
    // Zeroed first, so the reserved bytes need no write. The layout is 1 fixed byte, 8 of sender
    // id, 8 of time, nine 4-byte fields at 17 to 52 and 4 reserved bytes, 57 in all.
    uchar p[datagramSize] = {};
    p[0] = 0xFE;
    // Little endian on any host: sender id 258 gives the bytes 02 01 and then six zeros.
    qToLittleEndian<quint64>(senderId, p + 1);
    qToLittleEndian<qint64>(timeMs, p + 9);
    double unchecked = 0;
    // A coordinate that is not valid reads as NaN and fails the range test.
    qToLittleEndian<qint32>(degrees7(telemetry.coordinate.longitude(), 180.0f, &unchecked), p + 17);
    qToLittleEndian<qint32>(degrees7(telemetry.coordinate.latitude(), 90.0f, &unchecked), p + 21);
    qToLittleEndian<qint32>(scaled(telemetry.altitudeAMSL, 1000), p + 25);
    // Fills two fields: 90.5 degrees is written as 9050 at 29 and again at 33.
    const int32_t heading = scaled(telemetry.heading, 100);
    qToLittleEndian<qint32>(heading, p + 29);
    qToLittleEndian<qint32>(heading, p + 33);
    qToLittleEndian<qint32>(scaled(telemetry.roll, 100), p + 37);
    qToLittleEndian<qint32>(scaled(telemetry.pitch, 100), p + 41);
    qToLittleEndian<qint32>(scaled(telemetry.altitudeRelative, 1000), p + 45);
    // From m/s to hundredths of km/h: 10.5 m/s is 37.8 km/h and is sent as 3780.
    qToLittleEndian<qint32>(scaledLow32(telemetry.groundSpeed, 3.6 * 100), p + 49);
    // Bytes 53-56 stay reserved (0).
    return QByteArray(reinterpret_cast<const char*>(p), datagramSize);
}

void MorvikCloudUploadManager::msgUpLoad()
{
    if (!_vehicles || !_socket || !_bound || _destination.isNull()) {
        return;
    }
    QmlObjectListModel* vehicles = _vehicles->vehicles();
    for (int i = 0; i < vehicles->count(); i++) {
        auto* vehicle = qobject_cast<Vehicle*>(vehicles->get(i));
        if (!vehicle || vehicle->id() != 1) {
            continue;
        }
        const Telemetry telemetry = telemetryOf(vehicle);
        const QByteArray bytes = datagram(_senderId, QDateTime::currentMSecsSinceEpoch(), telemetry);
        // writeDatagram returns the bytes sent, or -1 on failure. A failed upload is only logged;
        // the next tick sends fresh values.
        if (_socket->writeDatagram(bytes, _destination, _port) != bytes.size()) {
            qCWarning(MorvikCloudUploadManagerLog) << "Error writing to" << _destination.toString() << _port;
        }
        double latitude = 0;
        double longitude = 0;
        // Called for the unchecked value alone: for an invalid coordinate the log shows NaN where
        // the datagram carries 0.
        degrees7(telemetry.coordinate.latitude(), 90.0f, &latitude);
        degrees7(telemetry.coordinate.longitude(), 180.0f, &longitude);
        qCDebug(MorvikCloudUploadManagerLog) << "msgUpLoad: " << latitude << longitude
                                             << scaled(telemetry.altitudeRelative, 1000) << scaled(telemetry.altitudeAMSL, 1000);
    }
}

// QUdpSocket does not emit readyRead again while a datagram is left pending, so further traffic
// does not keep calling this.
void MorvikCloudUploadManager::readBytes()
{
    // Nothing is expected back: whatever arrives stays unread.
}
