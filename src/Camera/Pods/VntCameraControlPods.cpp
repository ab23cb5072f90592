// The gimbal side of VntCameraControl: the pods' own command frames, the pod
// TCP link with its polling and reply readers, the vendor gimbal state
// message, the footprint and target of the camera, and the camera's own RC
// slot.

#include "VntCameraControl.h"

#include "AppSettings.h"
#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VideoManager.h"
#include "VntApplication.h"
#include "VntRcChannelPercent.h"
#include "VntCameraManager.h"
#include "VntLoggingCategory.h"
#include "VntPodAddress.h"
#include "VntToolbox.h"

#include "mavlink_msg_follow_target.h"

#include <QDateTime>
#include <QNetworkProxy>
#include <QSettings>
#include <QTcpSocket>

#include <algorithm>
#include <cmath>

VNT_LOGGING_CATEGORY(GimbalPodLog, "GimbalPodLog")

namespace {

// Returns null while the application, its toolbox or its settings manager is absent, so callers
// must test the result before they reach for a setting.
AppSettings* podAppSettings()
{
    VntApplication* app = vntApp();
    if (!app || !app->toolbox() || !app->toolbox()->settingsManager()) {
        return nullptr;
    }
    return app->toolbox()->settingsManager()->appSettings();
}

// The text is logged before the application is looked up, so it reaches the log even when there is
// nothing to show it on. The display time is in milliseconds.
void podIndicator(int msecs, const QString& text)
{
    qCDebug(GimbalPodLog) << "Pod message:" << text;
    if (VntApplication* app = vntApp()) {
        app->showIndicatorMessage(msecs, text);
    }
}

// A mode outside 0 to 3 gives an empty string, which _podVideoMode takes as "show no message". The
// texts use the tr() of VntCameraControl because a free function has no translation context of its
// own.
QString videoModeText(int mode)
{
    switch (mode) {
    case 0:  return VntCameraControl::tr("Visible mode");
    case 1:  return VntCameraControl::tr("Thermal mode");
    case 2:  return VntCameraControl::tr("Visible with thermal");
    case 3:  return VntCameraControl::tr("Thermal with visible");
    default: return QString();
    }
}

// Appends the lowest size bytes of value, highest first: 0x1234 with size 3 becomes 00 12 34.
// Higher bits are dropped, which is how negative numbers cast to quint32 keep their two's
// complement form. size must be 1 to 4, since shifting a quint32 by 32 or more is undefined.
void appendBigEndian(QByteArray& bytes, quint32 value, int size)
{
    for (int shift = (size - 1) * 8; shift >= 0; shift -= 8) {
        bytes.append(static_cast<char>((value >> shift) & 0xFF));
    }
}


} // namespace

// ---------------------------------------------------------------------------
// Frames

void VntCameraControl::_podSend(const QList<QByteArray>& frames)
{
    // The Skydroid three-axis family writes to its own socket and does not look at _podConnected;
    // the other families share the pod socket and need that flag set. With no socket the frames
    // are dropped, not queued, so a command given while the link is down is not sent later.
    QTcpSocket* socket = nullptr;
    if (_podCommands.family() == VntPodCommands::Skydroid3Axis) {
        socket = _skydroidSocket;
    } else if (_podConnected) {
        socket = _podTcpSocket;
    }
    if (!socket) {
        return;
    }
    for (const QByteArray& frame : frames) {
        qCDebug(GimbalPodLog) << _modelName << "frame" << frame.toHex(' ');
        socket->write(frame);
        // Hands the frame to the system now instead of waiting for the event loop, which keeps
        // steering prompt. It does not promise one TCP segment for each frame.
        socket->flush();
    }
}

void VntCameraControl::setIrColor(int index)
{
    if (!_podLinked(inyyoModel) && !_podLinked(viewlinkModel)) {
        return;
    }
    _podSend(_podCommands.irColor(index));
    if (_podLinked(inyyoModel)) {
        qCDebug(GimbalPodLog) << "setIrColor: INYYO: " << index;
        // QT_TR_NOOP only marks the names for the translators; tr() looks them up at each call, so
        // the static table still follows a change of language.
        static const char* const names[4] = { QT_TR_NOOP("White hot"), QT_TR_NOOP("Black hot"), QT_TR_NOOP("rainbow"),
                                              QT_TR_NOOP("lava") };
        // Guards the table of four names: an index outside 0 to 3 has been passed to the frame
        // builder above but shows no message.
        if (index >= 0 && index < 4) {
            podIndicator(2000, tr(names[index]));
        }
    }
}

// Index 0 is announced as follow and every other value as lock, while the frame builder gets the
// index itself. The A8 mini gets its frame without a message on screen.
void VntCameraControl::setYawMode(int index)
{
    if (_podLinked(inyyoModel) || _podLinked(viewlinkModel)) {
        podIndicator(2000, index == 0 ? tr("Yaw follow") : tr("Yaw lock"));
        if (_podLinked(inyyoModel)) {
            qCDebug(GimbalPodLog) << "setYawMode: INYYO: " << index;
        }
        _podSend(_podCommands.yawMode(index));
    } else if (_podLinked(a8miniModel)) {
        qCDebug(GimbalPodLog) << "A8MINI setYawMode: " << index;
        _podSend(_podCommands.yawMode(index));
    }
}

void VntCameraControl::rebootPod()
{
    if (_podLinked(a8miniModel)) {
        _podSend(_podCommands.reboot());
        qCDebug(GimbalPodLog) << "A8MINI rebootPod";
    }
}

// The video mode of a linked pod: its frame and the mode's text.
void VntCameraControl::_podVideoMode(int mode)
{
    if (_podLinked(a8miniModel)) {
        podIndicator(3000, videoModeText(mode));
        qCDebug(GimbalPodLog) << "A8MINI setVideoMode: " << mode;
        _podSend(_podCommands.videoMode(mode));
        return;
    }
    // From here on a linked Inyyo or Viewlink pod is assumed, so the caller has to check the link
    // first; whatever is not Inyyo is logged as pinLing.
    qCDebug(GimbalPodLog) << (_podLinked(inyyoModel) ? "setVideoMode: INYYO: " : "setVideoMode: pinLing: ") << mode;
    _podSend(_podCommands.videoMode(mode));
    const QString text = videoModeText(mode);
    if (!text.isEmpty()) {
        podIndicator(2000, text);
    }
}

void VntCameraControl::_podTrackPoint(int x, int y)
{
    _podSend(_podCommands.trackPoint(x, y));
    if (_podLinked(inyyoModel)) {
        podIndicator(2000, QStringLiteral("Auto track: %1 %2").arg(x).arg(y));
    } else {
        qCDebug(GimbalPodLog) << "Viewling setAutoTrackCmd: " << x << y;
    }
}

void VntCameraControl::_podStopTracking()
{
    if (_podLinked(viewlinkModel)) {
        qCDebug(GimbalPodLog) << "Viewling setAutoTrackCmd: MAV_CMD_CAMERA_STOP_TRACKING";
    }
    _podSend(_podCommands.stopTracking());
}

void VntCameraControl::_podStartZoom(int direction)
{
    if (_podLinked(a8miniModel)) {
        // The log shows the direction with its sign turned round, -1 as 1 and anything else as -1;
        // the frame builder gets the direction unchanged.
        qCDebug(GimbalPodLog) << "A8MINI startZoom: " << (direction == -1 ? 1 : -1);
    }
    _podSend(_podCommands.startZoom(direction));
}

void VntCameraControl::_podGimbalDown()
{
    if (_podCommands.family() == VntPodCommands::Skydroid3Axis) {
        const QList<QByteArray> frames = _podCommands.gimbalDown();
        // value(0) gives an empty array when the builder returned no frame, where an index would
        // be out of range.
        qCDebug(GimbalPodLog) << "setGimbalDown:" << frames.value(0);
        _podSend(frames);
        if (_skydroidSocket) {
            // Blocks the calling thread for up to 100 ms while the bytes are written, so this
            // should not be called at a high rate.
            _skydroidSocket->waitForBytesWritten(100);
        }
        return;
    }
    if (_podLinked(a8miniModel)) {
        qCDebug(GimbalPodLog) << "A8MINI setGimbalDown";
    }
    _podSend(_podCommands.gimbalDown());
}

void VntCameraControl::_podGimbalCenter()
{
    if (_podLinked(viewlinkModel)) {
        qCDebug(GimbalPodLog) << "setGimbalCenter pinLing";
    } else if (_podLinked(a8miniModel)) {
        qCDebug(GimbalPodLog) << "setGimbalCenter A8MINI";
    }
    _podSend(_podCommands.gimbalCenter());
}

// The speed of the vehicle's camera manager comes first; without a vehicle or manager the saved
// setting is read, and 0.5 is used if none was saved. Within setGimbalMotion only the Inyyo pod is
// scaled by it, the other pods get 1.0.
double VntCameraControl::_cameraSpeed() const
{
    if (_vehicle && _vehicle->cameraManager()) {
        return _vehicle->cameraManager()->cameraSpeed();
    }
    return QSettings().value(QStringLiteral("VntCameraManager/cameraSpeed"), 0.5).toDouble();
}

// The order of the tests decides who handles the motion. The two-axis Skydroid ignores it, and the
// three-axis one is served before the vehicle test because it works without a vehicle. The TCP
// pods follow, and a camera with no linked pod falls through to a command sent to the vehicle's
// side. Two zero rates are how callers ask for a stop.
void VntCameraControl::setGimbalMotion(float PitchRate, float YawRate)
{
    if (_isModel(skydroid2AxisModel)) {
        return;
    }
    if (_isModel(skydroid3AxisModel)) {
        qCDebug(GimbalPodLog) << "PitchRate: " << PitchRate << "YawRate: " << YawRate;
        _podSend(_podCommands.gimbalMotion(PitchRate, YawRate, 1.0));
        qCDebug(GimbalPodLog) << "PitchRate: " << PitchRate << "YawRate: " << YawRate;
        return;
    }
    if (!_vehicle) {
        return;
    }
    if (_podLinked(inyyoModel)) {
        _podSend(_podCommands.gimbalMotion(PitchRate, YawRate, _cameraSpeed()));
        return;
    }
    if (_podLinked(viewlinkModel)) {
        if (PitchRate == 0.0f && YawRate == 0.0f) {
            qCDebug(GimbalPodLog) << "Viewling setGimbalMotion stop";
        }
        _podSend(_podCommands.gimbalMotion(PitchRate, YawRate, 1.0));
        return;
    }
    if (_podLinked(a8miniModel)) {
        qint8 pitchByte = 0;
        qint8 yawByte   = 0;
        // These two bytes are used only in the log line; the frame below is built from the
        // original rates.
        VntPodCommands::siyiRateBytes(PitchRate, YawRate, pitchByte, yawByte);
        // Limiting to 15 cannot turn a nonzero rate into zero, so this holds exactly when both
        // rates are zero.
        if (qBound(-15.0f, PitchRate, 15.0f) == 0.0f && qBound(-15.0f, YawRate, 15.0f) == 0.0f) {
            qCDebug(GimbalPodLog) << "A8MINI setGimbalMotion stop";
        } else {
            qCDebug(GimbalPodLog) << "A8MINI setGimbalMotion: " << yawByte << pitchByte;
        }
        const QList<QByteArray> frames = _podCommands.gimbalMotion(PitchRate, YawRate, 1.0);
        _podSend(frames);
        return;
    }
    qCDebug(GimbalPodLog) << "setGimbalMotion()" << PitchRate << YawRate;
    _sendDirect(cmdGimbalPitchYaw, 0, 0, static_cast<double>(PitchRate), static_cast<double>(YawRate));
}

// ---------------------------------------------------------------------------
// The pod link

void VntCameraControl::podConnectToHost()
{
    // Makes one attempt to reach the pod and is run again by the reconnect timer and after a lost
    // connection. Families without a TCP pod link leave before a socket or timer is touched.
    const VntPodCommands::Family family = _podCommands.family();
    if (family != VntPodCommands::Inyyo && family != VntPodCommands::Viewlink && family != VntPodCommands::Siyi) {
        return;
    }
    // The socket is made once and reused, and its signals and the timers are connected only here.
    // Connecting them on each attempt would add another call per signal every time.
    if (!_podTcpSocket) {
        _podTcpSocket = new QTcpSocket(this);
        // Bypasses any proxy set for the application, so the connection goes straight to the pod's
        // address.
        _podTcpSocket->setProxy(QNetworkProxy::NoProxy);
        _podTcpSocket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 524288);
        _podTcpSocket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 262144);
        connect(_podTcpSocket, &QTcpSocket::connected, this, &VntCameraControl::podTCpConnectedSlot);
        connect(_podTcpSocket, &QTcpSocket::disconnected, this, &VntCameraControl::podTCpDisConnectedSlot);
        connect(&_podReconnectTimer, &QTimer::timeout, this, &VntCameraControl::podConnectToHost);
        connect(&_podAttitudeTimer, &QTimer::timeout, this, &VntCameraControl::podTcpAHRS);
    }
    _podReconnectTimer.setSingleShot(true);
    // Started before the attempt, so that one which fails, hangs or returns early below is
    // followed by another. podTCpConnectedSlot stops the timer on success.
    _podReconnectTimer.start(podReconnectMsecs);
    _podAttitudeTimer.setSingleShot(false);
    // May run before there is a connection: podTcpAHRS returns at once while _podConnected is
    // false.
    _podAttitudeTimer.start(podAttitudeMsecs);

    // connectToHost needs an unconnected socket, so an attempt still pending from the last round
    // is dropped first.
    _podTcpSocket->abort();

    QString host;
    int     port = 0;
    AppSettings* settings = podAppSettings();
    // A host set on this object comes before the general settings. A port of 0 passes this test
    // but not the one before connecting, so the host is then passed over and the family's address
    // is used.
    if (!_podHost.isEmpty() && _podPort >= 0) {
        host = _podHost;
        port = _podPort;
    } else if (settings) {
        host = settings->podTcpIpAddr()->rawValue().toString().trimmed();
        port = settings->podTcpIpPort()->rawValue().toInt();
        // The setting is checked only if it is complete, since an empty host or a port of 0 means
        // "use the family's address" and is no problem to report. An unusable address ends this
        // attempt without falling back; the timer started above tries again.
        if (!host.isEmpty() && port > 0 && !_podAddressUsable(host, settings->podTcpIpAddr())) {
            return;
        }
    }
    if (!host.isEmpty() && port > 0) {
        qCDebug(GimbalPodLog) << "podConnectToHost: " << host << port;
        _podTcpSocket->connectToHost(host, static_cast<quint16>(port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
        return;
    }

    // The built-in address of the pod's family.
    Fact* address = nullptr;
    // Only the address is a setting here. The port is fixed for each family, and both replace
    // whatever was read above.
    if (family == VntPodCommands::Siyi) {
        address = settings ? settings->siyiPodIpAddr() : nullptr;
        port = siyiPodPort;
    } else {
        address = settings ? settings->inyyoViewlinkPodIpAddr() : nullptr;
        port = inyyoViewlinkPodPort;
    }
    host = address ? address->rawValue().toString().trimmed() : QString();
    qCDebug(GimbalPodLog) << "podConnectToHost with default ip" << host << port;
    if (!address || !_podAddressUsable(host, address)) {
        // Nothing to reach yet: the timer tries again with the setting as it is then.
        return;
    }
    _podTcpSocket->connectToHost(host, static_cast<quint16>(port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

// Says once, for each new problem, why the address of setting cannot be
// used; the retries meanwhile stay silent.
bool VntCameraControl::_podAddressUsable(const QString& host, const Fact* setting)
{
    // setting must point to a fact, because its short description is read for the text of the
    // problem.
    const QString problem = VntPodAddress::problem(host, _modelName, setting->shortDescription());
    // The empty result is remembered too. A problem that is cured and comes back is therefore
    // reported again, while one that merely lasts is not.
    if (problem != _podAddressProblem) {
        _podAddressProblem = problem;
        if (!problem.isEmpty()) {
            podIndicator(podAddressMessageMsecs, problem);
            qCWarning(GimbalPodLog) << problem;
        }
    }
    return problem.isEmpty();
}

void VntCameraControl::podTCpConnectedSlot()
{
    // Relies on the socket's state and not on the signal alone, so a late call for a connection
    // that is already gone changes nothing.
    if (!_podTcpSocket || _podTcpSocket->state() != QAbstractSocket::ConnectedState) {
        return;
    }
    // Stopped before the test for an existing connection, because a timer left running would abort
    // the working link at its next tick.
    _podReconnectTimer.stop();
    if (_podConnected) {
        return;
    }
    // This slot runs after every reconnect on the same socket. Without UniqueConnection each
    // reconnect would add one more call of podTcpReadBytes per signal.
    connect(_podTcpSocket, &QTcpSocket::readyRead, this, &VntCameraControl::podTcpReadBytes, Qt::UniqueConnection);
    const QString text = tr("Pod %1 tcp connect success").arg(_modelName);
    podIndicator(4000, text);
    qCDebug(GimbalPodLog) << text;
    // Has to be set before _podInit, since both _podInit and _podSend do nothing for these pods
    // while it is false.
    _podConnected = true;
    _podInit();
}

void VntCameraControl::podTCpDisConnectedSlot()
{
    if (!_podTcpSocket || _podTcpSocket->state() != QAbstractSocket::UnconnectedState) {
        return;
    }
    _podTcpSocket->abort();
    podIndicator(5000, tr("%1 Pod tcp connect lost !!!").arg(_modelName));
    // Cleared before the reconnect, so that no frame is written meanwhile and the next connected
    // signal is not taken for a repeat of the old one.
    _podConnected = false;
    // A new connection starts with fresh readers: a frame cut by the loss
    // must not run into the next pod's bytes.
    _inyyoParser.reset();
    _siyiParser.reset();
    podConnectToHost();
    qCDebug(GimbalPodLog) << "Pod tcp connect lost !!!";
}

void VntCameraControl::_podInit()
{
    if (!_podConnected) {
        return;
    }
    // Inyyo has no branch here: its requests go out from podTcpReadBytes, once the pod has begun
    // to send.
    if (_isModel(viewlinkModel)) {
        _podSend(VntPodCommands::viewlinkInit());
        qCDebug(GimbalPodLog) << "Viewling pod init";
    } else if (_isModel(a8miniModel)) {
        _podSend({ VntPodCommands::siyiInitRequest() });
    }
}

// Truncates toward zero into a signed 32-bit field. A value the vehicle has not
// reported (NaN, or a fact without a value) goes out as zero, the frame's
// "nothing known" value, and a value beyond the field saturates instead of
// being an undefined conversion.
static qint64 viewlinkTruncated(double value)
{
    if (!std::isfinite(value)) {
        return 0;
    }
    // Limiting comes before the cast, as converting a double beyond the target's range is
    // undefined. The 64-bit result lets callers mask it for narrower fields: -1.7 becomes -1, and
    // & 0xFFFF makes that FF FF.
    return static_cast<qint64>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

// Builds the frame from the arguments alone, with the time passed in and not read from the clock
// here. vehicle is used without a test and must not be null; podTcpAHRS checks it first.
QByteArray VntCameraControl::viewlinkAttitudeFrame(Vehicle* vehicle, const QDateTime& localTime)
{
    auto angle = [](Fact* fact) {
        const double degrees = fact ? fact->rawValue().toDouble() : 0.0;
        return static_cast<quint32>(viewlinkTruncated(degrees * 360.0 / 65536.0) & 0xFFFF);
    };
    const QDate date = localTime.date();
    const QTime time = localTime.time();
    const QGeoCoordinate position = vehicle->coordinate();

    // The fields have no tags, so position is all that identifies them: the zero padding must
    // stay, and the payload always comes to 42 bytes.
    QByteArray data(1, '\x07');
    data.append(7, '\0');
    appendBigEndian(data, angle(vehicle->roll()), 2);
    appendBigEndian(data, angle(vehicle->pitch()), 2);
    appendBigEndian(data, angle(vehicle->heading()), 2);
    // The day sits in bits 11 to 15, the month in bits 7 to 10 and the years since 2000 in the low
    // seven bits. 5 March 2024 gives 5 * 2048 + 3 * 128 + 24 = 10648, or 0x2998.
    const quint32 packedDate = (static_cast<quint32>(date.day()) << 11) | (static_cast<quint32>(date.month()) << 7)
                               | static_cast<quint32>((date.year() - 2000) & 0x7F);
    appendBigEndian(data, packedDate, 2);
    // Hundredths of a second since midnight, in whole seconds: 10:30:15 is 37815 s and goes out as
    // 3781500. The largest value, 8639900, still fits the three bytes.
    const quint32 centiseconds = static_cast<quint32>(((time.hour() * 60 + time.minute()) * 60 + time.second()) * 100);
    appendBigEndian(data, centiseconds, 3);
    data.append(3, '\0');
    appendBigEndian(data, static_cast<quint32>(viewlinkTruncated(static_cast<float>(position.latitude()))), 4);
    appendBigEndian(data, static_cast<quint32>(viewlinkTruncated(static_cast<float>(position.longitude()))), 4);
    const double amsl = vehicle->altitudeAMSL() ? vehicle->altitudeAMSL()->rawValue().toDouble() : 0.0;
    appendBigEndian(data, static_cast<quint32>(viewlinkTruncated(amsl * 1000.0)), 4);
    const double speed = vehicle->groundSpeed() ? vehicle->groundSpeed()->rawValue().toDouble() : 0.0;
    // Speed times 100 in 16 bits: 12.5 becomes 1250. Only the low 16 bits are kept, so anything
    // above 655.35 would wrap round.
    appendBigEndian(data, static_cast<quint32>(viewlinkTruncated(speed * 100.0) & 0xFFFF), 2);
    data.append(6, '\0');
    return VntPodFrames::viewlink(0xB1, data);
}

// Runs on each tick of _podAttitudeTimer. It asks for the active vehicle and not for _vehicle, so
// what the pod is told follows the user's choice of vehicle. Viewlink gets the attitude, the A8
// mini a heartbeat with any open questions, and Inyyo nothing.
void VntCameraControl::podTcpAHRS()
{
    VntApplication* app = vntApp();
    MultiVehicleManager* vehicles = app && app->toolbox() ? app->toolbox()->multiVehicleManager() : nullptr;
    Vehicle* active = vehicles ? vehicles->activeVehicle() : nullptr;
    if (!active || !_podConnected || !_podTcpSocket) {
        return;
    }
    if (_isModel(viewlinkModel)) {
        _podSend({ viewlinkAttitudeFrame(active, QDateTime::currentDateTime()) });
    } else if (_isModel(a8miniModel)) {
        QList<QByteArray> frames;
        // 0xFF means that no recording state has been heard yet. The question is repeated on each
        // tick until _podApplySiyi stores a state from 0 to 3.
        if (_podAwaitingRecord == 0xFF) {
            frames << VntPodCommands::siyiConfigRequest();
            qCDebug(GimbalPodLog) << "A8MINI request camera info";
        }
        // Asked again until the reply is one that _podApplySiyi knows; an id outside its table
        // leaves the name empty.
        if (_podName.isEmpty()) {
            frames << VntPodCommands::siyiHardwareIdRequest();
        }
        frames << VntPodCommands::siyiHeartbeat();
        _podSend(frames);
    }
}

void VntCameraControl::podTcpReadBytes()
{
    if (!_podTcpSocket || _podTcpSocket->bytesAvailable() <= 0) {
        return;
    }
    if (_isModel(inyyoModel)) {
        if (!_podConnected) {
            return;
        }
        // The requests ride on incoming data: each of the first inyyoRequestReads reads sends them
        // once more, then they cease. The count grows even if the bytes read hold no full frame.
        if (_inyyoRequestCount < inyyoRequestReads) {
            _inyyoRequestCount++;
            _podSend(VntPodCommands::inyyoRequests());
        }
        const QByteArray bytes = _podTcpSocket->readAll();
        // TCP keeps no frame borders, so one read can end inside a frame or hold several. The
        // parser keeps its state between calls, and each completed payload is applied before the
        // next byte is fed, as later bytes may overwrite it.
        for (const char byte : bytes) {
            if (_inyyoParser.feed(static_cast<quint8>(byte))) {
                _podApplyInyyo(_inyyoParser.payload());
            }
        }
    } else if (_isModel(viewlinkModel)) {
        // The replies are not used, but they must still be read, or they would pile up in the
        // socket's buffer.
        _podTcpSocket->readAll();
    } else if (_isModel(a8miniModel)) {
        if (!_podConnected) {
            return;
        }
        const QByteArray bytes = _podTcpSocket->readAll();
        qCDebug(GimbalPodLog) << "A8MINI podTcpReadBytes: " << bytes.size();
        for (const char byte : bytes) {
            // command() and data() belong to the frame just completed, so they are read before
            // another byte goes in.
            if (_siyiParser.feed(static_cast<quint8>(byte))) {
                _podApplySiyi(_siyiParser.command(), _siyiParser.data());
            }
        }
    }
}

void VntCameraControl::_podApplyInyyo(const QByteArray& payload)
{
    // Offsets up to 9 are read below, so the payload needs at least ten bytes. QByteArray::at does
    // not check its range in release builds, so the parser has to guarantee the length.
    auto u8  = [&payload](int offset) { return static_cast<quint8>(payload.at(offset)); };
    auto i16 = [&](int offset) { return static_cast<qint16>(u8(offset) | (u8(offset + 1) << 8)); };

    // Unsigned, low byte first, in tenths: 2C 01 is 300 and gives 30.0.
    _laserDistance = static_cast<quint16>(u8(0) | (u8(1) << 8)) * 0.1;
    emit laserDistanceChanged();
    // Signed tenths of a degree turned by 90: a raw 0 gives 90 and -900 gives 0. A result above
    // 360 leaves the last yaw in place.
    const double yaw = i16(4) * 0.1 + 90.0;
    if (yaw <= 360.0) {
        _gimbalYaw = yaw;
    }
    const double pitch = i16(6) * 0.1;
    if (pitch <= 360.0) {
        _gimbalPitch = pitch;
    }
    // Read as a signed byte, so 0x80 and above turn negative and, like zero, leave the last zoom
    // level as it was.
    const int zoom = static_cast<qint8>(u8(8));
    if (zoom > 0) {
        _zoomLevel = zoom;
    }
    _autoTrack = u8(9) == 1;
    emit autoTrackChanged();

    // The limits are not read from the payload, so fixed ones are written each time.
    // handleGimbalState cannot replace them while the pod is connected, because it returns early
    // then.
    _zoomLevelMin           = 1;
    _zoomLevelMax           = 40;
    _horizontalViewAngleMin = static_cast<double>(4.12f);
    _horizontalViewAngleMax = static_cast<double>(61.11f);
    _verticalViewAngleMin   = static_cast<double>(4.12f);
    _verticalViewAngleMax   = static_cast<double>(35.2f);
    _viewAngleValid         = true;
    _targetXmin = _targetYmin = _targetXmax = _targetYmax = 0;

    // This pod's own last angles stand in for a zoom outside its lens table.
    if (zoom >= 1 && zoom <= 10) {
        // Up to zoom 10 the angles follow a fitted curve, above it a straight line. Zoom 1 gives
        // about 61.25 by 35.09 degrees, and zoom 20 gives 6.65 by 3.12.
        _inyyoViewAngleH = static_cast<float>(0.343 * zoom * zoom - 9.7678 * zoom + 70.676);
        _inyyoViewAngleV = static_cast<float>(0.2324 * zoom * zoom - 6.0038 * zoom + 40.857);
    } else if (zoom > 10 && zoom <= 40) {
        _inyyoViewAngleH = static_cast<float>(7.65 - 0.05 * zoom);
        _inyyoViewAngleV = static_cast<float>(4.12 - 0.05 * zoom);
    }
    if (_inyyoViewAngleH >= 0.0f && _inyyoViewAngleH <= 360.0f) {
        _horizontalViewAngle = static_cast<double>(_inyyoViewAngleH);
    }
    if (_inyyoViewAngleV >= 0.0f && _inyyoViewAngleV <= 360.0f) {
        _verticalViewAngle = static_cast<double>(_inyyoViewAngleV);
    }
}

void VntCameraControl::_podApplySiyi(quint8 command, const QByteArray& data)
{
    switch (command) {
    case 0x0A: {
        if (data.size() < 4) {
            return;
        }
        // The state is the fourth byte, hence the size test above: 0 is stopped, 1 recording, 2 no
        // card and 3 recording with data lost.
        const quint8 state = static_cast<quint8>(data.at(3));
        if (state == 0 || state == 2) {
            _setVideoStatus(VIDEO_CAPTURE_STATUS_STOPPED);
            // The video status is set on every reply, but the message appears only when the state
            // changes; otherwise each repeated reply would show it again.
            if (state != _podAwaitingRecord) {
                _podAwaitingRecord = state;
                podIndicator(4000, state == 0 ? tr("%1 recording stop").arg(_podName)
                                              : tr("%1 no TF card detected, recording fail !").arg(_podName));
            }
        } else if (state == 1 || state == 3) {
            _setVideoStatus(VIDEO_CAPTURE_STATUS_RUNNING);
            if (state != _podAwaitingRecord) {
                _podAwaitingRecord = state;
                podIndicator(4000, state == 1 ? tr("%1 recording begin").arg(_podName)
                                              : tr("%1 recording data lost, please check TF card !").arg(_podName));
                VntApplication* app = vntApp();
                VideoManager* video = app && app->toolbox() ? app->toolbox()->videoManager() : nullptr;
                // Starts the station's own recording along with the pod's, only on a change of
                // state and only if there is video not yet being recorded. A recording stopped by
                // the user is therefore not started again by further replies with the same state.
                if (video && video->hasVideo() && !video->recording()) {
                    video->startRecording(QString());
                }
            }
        }
        break;
    }
    case 0x0B: {
        if (data.isEmpty()) {
            return;
        }
        const quint8 status = static_cast<quint8>(data.at(0));
        qCDebug(GimbalPodLog) << "A8MINI take photo status: " << status;
        // A message is shown only when the status differs from the stored one. Values other than 0
        // and 1 are stored without a message.
        if (status != _podAwaitingPhoto) {
            _podAwaitingPhoto = status;
            if (status == 0) {
                podIndicator(3000, tr("%1 take photo success").arg(_podName));
            } else if (status == 1) {
                podIndicator(3000, tr("%1 take photo fail, please check sd card!").arg(_podName));
            }
        }
        break;
    }
    case 0x02: {
        if (data.size() < 2) {
            return;
        }
        static const struct { char first; char second; const char* name; } ids[] = {
            { '6', 'B', "ZR10" }, { '7', '3', "A8MINI" }, { '7', '5', "A2MINI" }, { '7', '8', "ZR30" },
            { '7', 'A', "ZT30" }, { '8', '2', "ZT6" },    { '8', '3', "ZT6A" },
        };
        // The first two characters of the hardware id choose the name: '7' and '3' give A8MINI. An
        // unknown pair leaves _podName as it was, and while that is empty podTcpAHRS goes on
        // asking.
        for (const auto& id : ids) {
            if (data.at(0) == id.first && data.at(1) == id.second) {
                _podName = QString::fromLatin1(id.name);
                break;
            }
        }
        qCDebug(GimbalPodLog) << "siyi camera name: " << _podName << QString::fromLatin1(data.left(12));
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Gimbal state message

void VntCameraControl::handleGimbalState(const mavlink_morvik_gimbal_camera_state_t& state)
{
    // A connected TCP pod reports its own state, so this message is ignored; otherwise the two
    // sources would overwrite each other's values in turn.
    if (_podTcpSocket && _podConnected) {
        return;
    }
    // Comparisons written so that a NaN fails every test.
    auto upTo360     = [](float v) { return v <= 360.0f; };
    // Limits must lie strictly between 0 and 360, so that a field left at zero does not replace a
    // known limit. The live angles further down may also be exactly 0 or 360.
    auto inOpenRange = [](float v) { return v > 0.0f && v < 360.0f; };
    auto inRange     = [](float v) { return v >= 0.0f && v <= 360.0f; };

    if (upTo360(state.gimbal_pitch)) {
        _gimbalPitch = static_cast<double>(state.gimbal_pitch);
    }
    if (upTo360(state.gimbal_yaw)) {
        _gimbalYaw = static_cast<double>(state.gimbal_yaw);
    }
    // Zero counts as "not reported" for the zoom limits and the zoom level, so the earlier value
    // stays.
    if (state.zoom_level_min > 0) {
        _zoomLevelMin = state.zoom_level_min;
    }
    if (state.zoom_level_max > 0) {
        _zoomLevelMax = state.zoom_level_max;
    }
    if (inOpenRange(state.hfov_min)) {
        _horizontalViewAngleMin = static_cast<double>(state.hfov_min);
    }
    if (inOpenRange(state.hfov_max)) {
        _horizontalViewAngleMax = static_cast<double>(state.hfov_max);
    }
    if (inOpenRange(state.vfov_min)) {
        _verticalViewAngleMin = static_cast<double>(state.vfov_min);
    }
    if (inOpenRange(state.vfov_max)) {
        _verticalViewAngleMax = static_cast<double>(state.vfov_max);
    }
    if (state.zoom_level > 0) {
        _zoomLevel = state.zoom_level;
    }
    _viewAngleValid = state.view_angle_mode;
    // The live angles are taken only in mode 1. In any other mode the last ones remain, and
    // caculateCameraArea checks _viewAngleValid before it uses them.
    if (state.view_angle_mode == 1) {
        if (inRange(state.hfov)) {
            _horizontalViewAngle = static_cast<double>(state.hfov);
        }
        if (inRange(state.vfov)) {
            _verticalViewAngle = static_cast<double>(state.vfov);
        }
    }
    _laserDistance = static_cast<double>(state.laser_distance);
    _autoTrack     = state.auto_tracking == 1;
    // The box arrives as both x values and then both y values, not as two corner points, so the
    // indexes must not be read as x, y pairs.
    _targetXmin    = state.tracking_box[0];
    _targetXmax    = state.tracking_box[1];
    _targetYmin    = state.tracking_box[2];
    _targetYmax    = state.tracking_box[3];
    emit laserDistanceChanged();
    emit autoTrackChanged();
}

// ---------------------------------------------------------------------------
// Footprint and target

void VntCameraControl::caculateCameraArea()
{
    // The comparisons are negated so that a NaN angle also ends here. Home has to be known because
    // the height used below is measured from it, and V is later a divisor, so it must be above
    // zero.
    if (!_vehicle || !_vehicle->homePosition().isValid() || !_vehicle->coordinate().isValid()
            || !(_horizontalViewAngle > 0) || !(_verticalViewAngle > 0) || _viewAngleValid != 1) {
        return;
    }
    const double heading  = _vehicle->heading()->rawValue().toDouble();
    const double height   = _vehicle->altitudeRelative()->rawValue().toDouble();
    const QGeoCoordinate position = _vehicle->coordinate();
    const double H = _horizontalViewAngle;
    const double V = _verticalViewAngle;

    auto rad = [](double degrees) { return degrees * M_PI / 180.0; };
    auto deg = [](double radians) { return radians * 180.0 / M_PI; };
    auto at  = [&position](double distance, double azimuth) { return position.atDistanceAndAzimuth(distance, azimuth); };

    // The geometry counts pitch from straight down: 0 looks at the ground below and 90 at the
    // horizon. The limit is written back to the member, so later readers see 0 as well.
    if (_gimbalPitch < 0) {
        _gimbalPitch = 0;
    }
    const double q   = _gimbalPitch;
    const double c   = V / 2.0;
    // The tangent runs away near 90 degrees, so the far edge is held at 89. With q = 70 and V = 50
    // the sum is 95, and the edge lands at about 57 heights instead of behind the vehicle.
    const double far = q + c >= 90.0 ? 89.0 : q + c;
    // Even the lower edge of the picture is at or above the horizon, so no ground is in view. The
    // collected points are dropped so that the next average does not mix old ones with new.
    if (q - c >= 90.0) {
        _targetLatitudes.clear();
        _targetLongitudes.clear();
    }
    // Brings the azimuth of the camera axis back below 360 with one subtraction: heading 350 plus
    // yaw 30 is 380 and becomes 20.
    double a = heading + _gimbalYaw;
    if (a >= 360.0) {
        a -= 360.0;
    }
    // A height below home counts as zero, as a negative one would put the footprint on the
    // opposite side.
    const double alt = height < 0 ? 0.0 : height;
    // F and N are the ground distances to the far and near edges along the camera axis. The
    // absolute value keeps N positive when the near edge lies behind the vehicle; the second
    // branch below then turns its direction round.
    const double F   = alt * std::tan(rad(far));
    const double N   = alt * std::tan(rad(std::fabs(q - c)));

    // The whole footprint is ahead. Corners run far right, near right, near left, far left. At a
    // height of 100 with q = 45, V = 30 and H = 60, F is 173 and N is 58, so the far corners are
    // 200 away and the near ones 67, each 30 degrees off the axis.
    if (q - c >= 0) {
        const double m = std::tan(rad(H / 2.0));
        const double o = std::sqrt((m * F) * (m * F) + F * F);
        const double t = std::sqrt((m * N) * (m * N) + N * N);
        _cameraAreaPosition[0] = at(o, a + H / 2.0);
        _cameraAreaPosition[1] = at(t, a + H / 2.0);
        _cameraAreaPosition[2] = at(t, a - H / 2.0);
        _cameraAreaPosition[3] = at(o, a - H / 2.0);
    } else {
        const double l  = std::tan(rad(H / 2.0));
        // The near edge is behind the vehicle, and k, from 0 up to just below 1, shows how far the
        // camera is tilted. Looking straight down k is 0 and both edges are equally wide; with
        // more tilt the far edge widens and the near one shrinks. At a height of 100 with q = 0
        // and H = V = 60, the four corners lie about 82 away at 45, 135, -135 and -45 degrees from
        // the axis.
        const double k  = 2.0 * q / V;
        const double w1 = (k + 1.0) * l * alt;
        const double e1 = deg(std::atan(w1 / F));
        const double d1 = std::sqrt(w1 * w1 + F * F);
        const double w2 = l * alt * (1.0 - k);
        const double e2 = deg(std::atan(w2 / N));
        const double d2 = std::sqrt(w2 * w2 + N * N);
        _cameraAreaPosition[0] = at(d1, a + e1);
        // The near corners are measured from the direction opposite to the camera axis, hence the
        // 180. The order of corners matches the other branch, so the polygon does not cross
        // itself.
        _cameraAreaPosition[1] = at(d2, a + 180.0 - e2);
        _cameraAreaPosition[2] = at(d2, a + e2 - 180.0);
        _cameraAreaPosition[3] = at(d1, a - e1);
    }

    // Above 89 degrees the centre of the picture would be too far off to use, so no sample is
    // added and the last target stays.
    if (_gimbalPitch >= 0 && _gimbalPitch <= 89) {
        QGeoCoordinate centre = at(alt * std::tan(rad(q)), a);
        centre.setAltitude(_vehicle->altitudeAMSL()->rawValue().toDouble());
        if (centre.isValid()) {
            _targetLatitudes.append(centre.latitude());
            _targetLongitudes.append(centre.longitude());
            auto average = [](QList<double>& values, double& result) {
                // Needs one sample more than targetAverageCount before it gives a result; it then
                // drops the oldest, which leaves exactly that many. Until then the target keeps
                // its former value.
                if (values.size() <= targetAverageCount) {
                    return false;
                }
                values.removeFirst();
                double sum = 0;
                double low = values.first();
                double high = values.first();
                for (const double v : qAsConst(values)) {
                    sum += v;
                    low  = qMin(low, v);
                    high = qMax(high, v);
                }
                // The highest and lowest samples are left out, so one stray point does not move
                // the target. If the count were 5, the values 1, 2, 3, 4 and 10 would give (20 -
                // 10 - 1) / 3 = 3. The count must be above 2 for the divisor to hold.
                result = (sum - high - low) / (targetAverageCount - 2);
                return true;
            };
            double latitude = 0;
            // Both lists are filled and cleared together, so latitude and longitude pass the size
            // test in the same call and the target never pairs an old half with a new one.
            if (average(_targetLatitudes, latitude)) {
                _cameraTargetCoordinate.setLatitude(latitude);
            }
            double longitude = 0;
            if (average(_targetLongitudes, longitude)) {
                _cameraTargetCoordinate.setLongitude(longitude);
            }
            // A target goes to the vehicle only with a full window of samples, while the camera is
            // tracking and the vehicle is in its Track mode. The mode is compared by its
            // translated name, so the translation here has to match the text that flightMode()
            // returns.
            if (_targetLatitudes.size() >= targetAverageCount && _targetLongitudes.size() >= targetAverageCount
                    && _cameraTargetCoordinate.isValid() && _autoTrack && _vehicle->flightMode() == tr("Track")) {
                _sendFollowTarget();
            }
        } else {
            _targetLatitudes.clear();
            _targetLongitudes.clear();
            // 1000 lies outside the range of a coordinate, so isValid() turns false and no target
            // is sent until a new average has been made.
            _cameraTargetCoordinate.setLatitude(1000);
            _cameraTargetCoordinate.setLongitude(1000);
        }
    }
    emit cameraAreaPositionChanged();
}

// FOLLOW_TARGET with the vendor's yaw: the target point averaged above, its
// altitude above sea level, and the azimuth of the camera axis as yaw.
void VntCameraControl::_sendFollowTarget()
{
    VntApplication* app = vntApp();
    MAVLinkProtocol* protocol = app && app->toolbox() ? app->toolbox()->mavlinkProtocol() : nullptr;
    // Locking the weak pointer keeps the link alive until the message has been handed over, and an
    // empty result means there is no link to send on. _vehicle is not tested here because
    // caculateCameraArea has done so.
    SharedLinkInterfacePtr link = _vehicle->vehicleLinkManager()->primaryLink().lock();
    if (!protocol || !link) {
        return;
    }
    // Ground at home level: the vehicle's height above sea level less its height above home.
    const double ground = _vehicle->altitudeAMSL()->rawValue().toDouble()
                          - _vehicle->altitudeRelative()->rawValue().toDouble();
    double azimuth = _vehicle->heading()->rawValue().toDouble() + _gimbalYaw;
    if (azimuth >= 360.0) {
        azimuth -= 360.0;
    }
    // One zero array fills each of the three-element fields, and 1, 0, 0, 0 is the quaternion for
    // no rotation.
    const float zero3[3] = { 0, 0, 0 };
    const float attitude[4] = { 1, 0, 0, 0 };
    mavlink_message_t message;
    // The timestamp is sent as 0 and the capabilities as 1, which marks position as the only
    // estimate offered, so the zeros elsewhere do not pass for measurements. Coordinates go out in
    // units of 1e-7 degree: 50.45 becomes 504500000, and even 180 degrees fits in 32 bits.
    mavlink_msg_follow_target_pack_chan(static_cast<uint8_t>(protocol->getSystemId()),
                                        static_cast<uint8_t>(protocol->getComponentId()), link->mavlinkChannel(),
                                        &message, 0, 1,
                                        static_cast<int32_t>(_cameraTargetCoordinate.latitude() * 1e7),
                                        static_cast<int32_t>(_cameraTargetCoordinate.longitude() * 1e7),
                                        static_cast<float>(ground), zero3, zero3, attitude, zero3, zero3, 0,
                                        static_cast<float>(azimuth));
    _vehicle->sendMessageOnLinkThreadSafe(link.get(), message);
}

// ---------------------------------------------------------------------------
// The camera's own RC slot

void VntCameraControl::rcChannelsChanged(int channelCount, int pwmValues[16])
{
    // With a vehicle, only the camera that its manager has selected reacts, so one stick does not
    // move several cameras. Without a vehicle the check is passed over and the camera reacts.
    if (_vehicle && (!_vehicle->cameraManager() || _vehicle->cameraManager()->currentCameraInstance() != this)) {
        return;
    }
    // A first channel outside 1000 to 2000 rejects the whole frame. The gimbal then keeps its last
    // command, since no stop is sent from here.
    if (channelCount <= 0 || pwmValues[0] < 1000 || pwmValues[0] > 2000) {
        return;
    }
    int pitchRate = 0;
    int yawRate   = 0;
    int percent   = 0;
    // The sign of the mapped channel gives the direction, so a negative number reverses the stick.
    // If no percentage can be had, the rate stays 0.
    if (vntRcChannelPercent(_gimbalPitchRcMapChan, channelCount, pwmValues, percent)) {
        const int sign = _gimbalPitchRcMapChan > 0 ? 1 : -1;
        // 40 to 60 percent is a dead band around the centre, and the rate starts from zero at its
        // edge. 85 percent gives 20, 20 percent gives -16, and full deflection gives 32 either
        // way.
        if (percent > 60) {
            pitchRate = static_cast<int>((percent - 60) * 0.8 * sign);
        } else if (percent < 40) {
            pitchRate = static_cast<int>((40 - percent) * -0.8 * sign);
        }
        // Tested on the stick and not on the rate: 61 percent gives 0.8, which is cut to 0 but
        // still counts as movement, so a stop is sent below.
        if (percent < 40 || percent > 60) {
            _rcMoving = true;
        }
    }
    if (vntRcChannelPercent(_gimbalYawRcMapChan, channelCount, pwmValues, percent)) {
        const int sign = _gimbalYawRcMapChan > 0 ? 1 : -1;
        if (percent > 60) {
            // Yaw has the opposite sign to pitch: 85 percent gives -20 here where pitch would give
            // 20.
            yawRate = static_cast<int>((percent - 60) * -0.8 * sign);
        } else if (percent < 40) {
            yawRate = static_cast<int>((40 - percent) * 0.8 * sign);
        }
        if (percent < 40 || percent > 60) {
            _rcMoving = true;
        }
    }
    // Returns before the zoom channel is read, so moving the gimbal takes precedence over zooming.
    if (pitchRate != 0 || yawRate != 0) {
        setGimbalMotion(static_cast<float>(pitchRate), static_cast<float>(yawRate));
        return;
    }
    // Sends one stop when the sticks come back to the centre. Without the flag every channel
    // message with resting sticks would send another, and the zoom below would never be reached.
    if (_rcMoving) {
        _rcMoving = false;
        setGimbalMotion(0, 0);
        return;
    }
    if (vntRcChannelPercent(_gimbalZoomRcMapChan, channelCount, pwmValues, percent)) {
        // _rcZoom keeps its state between calls and reports what has to change, so a held stick
        // need not repeat the command. It is not updated in calls that returned above for gimbal
        // motion.
        const VntRcZoom::Step step = _rcZoom.update(percent, _gimbalZoomRcMapChan > 0 ? 1 : -1);
        // The stop goes first because a single step may ask for both; in the other order it would
        // cancel the zoom just started.
        if (step.stop) {
            stopZoom();
        }
        if (step.start != 0) {
            startZoom(step.start);
        }
    }
}
