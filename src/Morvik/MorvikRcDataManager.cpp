#include "MorvikRcDataManager.h"

#include "AppSettings.h"
#include "Fact.h"
#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "MorvikServicesSettings.h"
#include "MultiVehicleManager.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VntLoggingCategory.h"
#include "VntMavlink.h"
#include "VntToolbox.h"

#include <QDir>
#include <QTimer>

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

VNT_LOGGING_CATEGORY(MorvikRcDataManagerLog, "MorvikRcDataManagerLog")

namespace {

const char* const serverBaseName = "uart0app";
constexpr uint16_t channelNotUsed = UINT16_MAX;   // "ignore this channel" in an override

}

MorvikRcDataManager::MorvikRcDataManager(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
    qRegisterMetaType<QLocalSocket::LocalSocketError>("QLocalSocket::LocalSocketError");
}

void MorvikRcDataManager::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
    if (toolbox && toolbox->settingsManager()) {
        SettingsManager* settings = toolbox->settingsManager();
        start(settings->appSettings()->sendRcDataToVehicle(), settings->morvikServicesSettings()->rcDataServerName(),
              toolbox->multiVehicleManager(), toolbox->mavlinkProtocol());
    }
}

void MorvikRcDataManager::start(Fact* sendFlag, Fact* serverName, MultiVehicleManager* vehicles, MAVLinkProtocol* protocol)
{
    _serverName = serverName;
    _vehicles = vehicles;
    _protocol = protocol;
    if (sendFlag) {
        connect(sendFlag, &Fact::rawValueChanged, this, &MorvikRcDataManager::sendFlagChanged);
        if (sendFlag->rawValue().toBool()) {
            sendFlagChanged(true);
        }
    }
}

QString MorvikRcDataManager::serverName() const
{
    const QString configured = _serverName ? _serverName->rawValue().toString().trimmed() : QString();
    if (!configured.isEmpty()) {
        return configured;
    }
    // The user's own runtime folder; never a name in the shared temporary folder.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) {
        return QString();
    }
    return QDir(runtime).filePath(QLatin1String(serverBaseName));
}

void MorvikRcDataManager::sendFlagChanged(QVariant value)
{
    const bool enabled = value.toBool();
    if (enabled == _enabled) {
        return;
    }
    _enabled = enabled;
    if (enabled) {
        if (!_socket) {
            _socket = new QLocalSocket(this);
            connect(_socket, &QLocalSocket::connected, this, &MorvikRcDataManager::connectSuccessed);
            connect(_socket, &QLocalSocket::disconnected, this, &MorvikRcDataManager::disconnected);
            connect(_socket, &QLocalSocket::errorOccurred, this, &MorvikRcDataManager::error);
            connect(_socket, &QLocalSocket::readyRead, this, &MorvikRcDataManager::readyRead);
        }
        if (!_reconnectTimer) {
            _reconnectTimer = new QTimer(this);
            _reconnectTimer->setSingleShot(true);
            _reconnectTimer->setInterval(reconnectIntervalMs);
            connect(_reconnectTimer, &QTimer::timeout, this, &MorvikRcDataManager::connectToServer);
        }
        connectToServer();
        return;
    }

    // Off: hand the radio back once, then let go of the server.
    if (_reconnectTimer) {
        _reconnectTimer->stop();
    }
    const uint16_t release[18] = {};
    _sendOverride(release);
    if (_socket) {
        _socket->abort();
    }
    _rxMessage = mavlink_message_t{};
    _rxStatus = mavlink_status_t{};
}

void MorvikRcDataManager::connectToServer()
{
    if (!_socket || !_enabled || _socket->state() != QLocalSocket::UnconnectedState) {
        return;
    }
    _serverNames = QStringList{ serverName() };
    if (_serverIndex >= _serverNames.count()) {
        _serverIndex = 0;
    }
    const QString name = _serverNames.value(_serverIndex);
    _serverIndex++;
    qCDebug(MorvikRcDataManagerLog) << "connectToServer";
    if (name.isEmpty()) {
        qCWarning(MorvikRcDataManagerLog) << "No RC data server: XDG_RUNTIME_DIR is not set and no server is configured";
        _reconnectTimer->start();
        return;
    }
    _socket->connectToServer(name, QIODevice::ReadWrite);
}

bool MorvikRcDataManager::_peerIsOwnUser(qintptr descriptor)
{
#ifdef SO_PEERCRED
    struct ucred credentials {};
    socklen_t length = sizeof(credentials);
    if (getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof(credentials)) {
        return false;
    }
    return credentials.uid == getuid();
#else
    Q_UNUSED(descriptor)
    return false;
#endif
}

void MorvikRcDataManager::connectSuccessed()
{
    if (!_peerIsOwnUser(_socket->socketDescriptor())) {
        // Anyone else's server could steer the vehicle: refuse it and keep looking.
        qCWarning(MorvikRcDataManagerLog) << "RC data server refused: it does not belong to the station's user";
        _socket->abort();
        if (_enabled) {
            _reconnectTimer->start();
        }
        return;
    }
    _reconnectTimer->stop();
    _sinceLastSend.invalidate();
    qCDebug(MorvikRcDataManagerLog) << "connectSuccessed!";
}

void MorvikRcDataManager::disconnected()
{
    if (_enabled && _reconnectTimer) {
        _reconnectTimer->start();
    }
    qCDebug(MorvikRcDataManagerLog) << "disconnected!";
}

void MorvikRcDataManager::error(QLocalSocket::LocalSocketError socketError)
{
    qCDebug(MorvikRcDataManagerLog) << "error: " << socketError;
    // A connect that failed reports no disconnection: try again later (the
    // socket is still connecting while it reports the error).
    if (_enabled && _reconnectTimer && _socket && _socket->state() != QLocalSocket::ConnectedState) {
        _reconnectTimer->start();
    }
}

void MorvikRcDataManager::readyRead()
{
    const QByteArray bytes = _socket->readAll();
    if (!_enabled) {
        return;
    }
    for (const char c : bytes) {
        mavlink_message_t message;
        mavlink_status_t status;
        if (mavlink_frame_char_buffer(&_rxMessage, &_rxStatus, uint8_t(c), &message, &status) == MAVLINK_FRAMING_OK) {
            _handleMessage(message);
        }
    }
}

void MorvikRcDataManager::_handleMessage(const mavlink_message_t& message)
{
    if (message.msgid != MAVLINK_MSG_ID_RC_CHANNELS || (message.magic != MAVLINK_STX)) {
        return;
    }
    mavlink_rc_channels_t rc;
    mavlink_msg_rc_channels_decode(&message, &rc);
    const uint16_t raw[18] = { rc.chan1_raw, rc.chan2_raw, rc.chan3_raw, rc.chan4_raw, rc.chan5_raw, rc.chan6_raw,
                               rc.chan7_raw, rc.chan8_raw, rc.chan9_raw, rc.chan10_raw, rc.chan11_raw, rc.chan12_raw,
                               rc.chan13_raw, rc.chan14_raw, rc.chan15_raw, rc.chan16_raw, rc.chan17_raw, rc.chan18_raw };
    const int count = qMin<int>(rc.chancount, 18);
    if (count == 0) {
        return;
    }
    uint16_t channels[18];
    for (int i = 0; i < 18; i++) {
        if (i >= count) {
            channels[i] = channelNotUsed;
            continue;
        }
        if (raw[i] < minChannelUs || raw[i] > maxChannelUs) {
            qCDebug(MorvikRcDataManagerLog) << "RC_CHANNELS dropped: channel" << i + 1 << "out of range";
            return;
        }
        channels[i] = raw[i];
    }
    if (_sinceLastSend.isValid() && _sinceLastSend.elapsed() < minSendIntervalMs) {
        return;
    }
    if (_sendOverride(channels)) {
        _sinceLastSend.start();
    }
}

bool MorvikRcDataManager::_sendOverride(const uint16_t channels[18])
{
    Vehicle* vehicle = _vehicles ? _vehicles->activeVehicle() : nullptr;
    if (!vehicle || !_protocol || !vehicle->vehicleLinkManager()) {
        return false;
    }
    const SharedLinkInterfacePtr link = vehicle->vehicleLinkManager()->primaryLink().lock();
    if (!link) {
        return false;
    }
    mavlink_message_t message;
    mavlink_msg_rc_channels_override_pack_chan(uint8_t(_protocol->getSystemId()), uint8_t(_protocol->getComponentId()),
                                               link->mavlinkChannel(), &message,
                                               uint8_t(vehicle->id()), uint8_t(vehicle->defaultComponentId()),
                                               channels[0], channels[1], channels[2], channels[3], channels[4], channels[5],
                                               channels[6], channels[7], channels[8], channels[9], channels[10], channels[11],
                                               channels[12], channels[13], channels[14], channels[15], channels[16], channels[17]);
    return vehicle->sendMessageOnLinkThreadSafe(link.get(), message);
}
