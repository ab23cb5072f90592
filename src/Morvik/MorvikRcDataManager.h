#pragma once

#include "VntTool.h"

#include <QLocalSocket>
#include <QStringList>
#include <QVariant>

class QTimer;

// The RC data client's pieces: a client for RC data over a local socket to the
// local server "uart0app", tied to the application setting
// "sendRcDataToVehicle". What such a client would send to the vehicle is not
// decided, and a local socket is open to any process of the station's user:
// the station creates neither the socket nor its reconnect timer and makes no
// first connection. The tool follows the setting and drops its changes; the
// slots do nothing while there is no socket. GUI thread only.
class MorvikRcDataManager : public VntTool
{
    Q_OBJECT

public:
    MorvikRcDataManager(VntApplication* app, VntToolbox* toolbox);

    // Follows the setting "sendRcDataToVehicle" of the given toolbox.
    void setToolbox(VntToolbox* toolbox) override;

    // Changes of the setting seen so far (each one dropped).
    int sendFlagChanges() const { return _sendFlagChanges; }

public slots:
    void connectToServer();
    void connectSuccessed();
    void disconnected();
    void error(QLocalSocket::LocalSocketError socketError);
    void readyRead();
    void sendFlagChanged(QVariant value);

private:
    QTimer*       _reconnectTimer = nullptr;   // never created
    QLocalSocket* _socket         = nullptr;   // never created
    int           _serverIndex    = 0;
    QStringList   _serverNames;

    int _sendFlagChanges = 0;
};
