#pragma once

#include "VntTool.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QStringList>
#include <QVariant>

#include "MavlinkTypes.h"

class Fact;
class MAVLinkProtocol;
class MultiVehicleManager;
class QTimer;

// The RC data client: with the setting "sendRcDataToVehicle" on it connects
// to the station user's local RC data server ("uart0app" in the user's
// runtime folder, or the configured socket), reconnects every 3000 ms, reads
// MAVLink 2 RC_CHANNELS frames from it and sends their channels to the
// active vehicle's autopilot as RC_CHANNELS_OVERRIDE, at most 50 a second and
// only as frames arrive. Turning the setting off sends one override of zeros
// (hands the radio back) and disconnects.
//
// The server overrides the vehicle's radio: only a server run by the
// station's own user is accepted (SO_PEERCRED). GUI thread only.
class MorvikRcDataManager : public VntTool
{
    Q_OBJECT

public:
    static constexpr int reconnectIntervalMs = 3000;
    static constexpr int minSendIntervalMs   = 20;     // 50 overrides a second
    static constexpr int minChannelUs        = 800;
    static constexpr int maxChannelUs        = 2200;

    MorvikRcDataManager(VntApplication* app, VntToolbox* toolbox);

    void setToolbox(VntToolbox* toolbox) override;
    // Follows the given settings and sends through the given vehicles (the
    // toolbox's, or a test's).
    void start(Fact* sendFlag, Fact* serverName, MultiVehicleManager* vehicles, MAVLinkProtocol* protocol);

    // The socket the client connects to: the setting, or uart0app in
    // $XDG_RUNTIME_DIR; empty when neither is there.
    QString serverName() const;
    bool isConnected() const { return _socket && _socket->state() == QLocalSocket::ConnectedState; }

public slots:
    void connectToServer();
    void connectSuccessed();
    void disconnected();
    void error(QLocalSocket::LocalSocketError socketError);
    void readyRead();
    void sendFlagChanged(QVariant value);

private:
    void _handleMessage(const mavlink_message_t& message);
    // Sends the channels as RC_CHANNELS_OVERRIDE; false without an active vehicle or link.
    bool _sendOverride(const uint16_t channels[18]);
    static bool _peerIsOwnUser(qintptr descriptor);

    QTimer*       _reconnectTimer = nullptr;
    QLocalSocket* _socket         = nullptr;
    int           _serverIndex    = 0;
    QStringList   _serverNames;

    bool                 _enabled     = false;
    Fact*                _serverName  = nullptr;
    MultiVehicleManager* _vehicles    = nullptr;
    MAVLinkProtocol*     _protocol    = nullptr;
    mavlink_message_t    _rxMessage   {};
    mavlink_status_t     _rxStatus    {};
    QElapsedTimer        _sinceLastSend;
};
