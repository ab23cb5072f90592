#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QThread>

#include <atomic>

class QAbstractSocket;
class QTcpSocket;
class QUdpSocket;

// One relay of the forwarder file: the two endpoints as the operator wrote them.
struct TcpUdpForwardEntry
{
    QString remoteConnectType;
    QString remoteIpAddr;
    int     remoteport = 0;
    QString localConnectType;
    QString localIpAddr;
    int     localport = 0;
};

// Reads the forwarder file (a root object whose "Forwards" array lists the
// relays). A missing file gives no entries and no error; an unreadable,
// oversized or invalid file gives no entries and sets error to the reason;
// elements that are not objects, and empty objects, are skipped.
QList<TcpUdpForwardEntry> readForwardSettingFile(const QString& path, QString* error);

// Relays bytes both ways between a local and a remote endpoint, each TCP or
// UDP, on a thread of its own. The thread connects the local side, then the
// remote side (each retried every 500 ms), relays until a TCP side is lost and
// then connects that side again; it runs until stop() or destruction.
//
// Both sides are clients: a TCP side connects to its address and port, a UDP
// side sends to them. Datagrams are accepted only from the side's own address
// (and never the forwarder's own), and stay one datagram each when the other
// side is UDP; towards TCP they are batched.
//
// Everything but construction, stop() and destruction runs on the forwarder's
// own thread; operator messages are queued to the GUI thread.
class TcpUdpForward : public QThread
{
    Q_OBJECT

public:
    static constexpr int retryMsecs          = 500;
    static constexpr int tcpConnectMsecs     = 2000;
    static constexpr int tcpWriteMsecs       = 100;
    static constexpr int tcpCloseMsecs       = 1000;
    static constexpr int udpSendBufferBytes  = 262144;
    static constexpr int udpReceiveBufferBytes = 524288;
    // Datagrams read in one pass towards TCP leave in blocks just over this.
    static constexpr int udpBatchBytes       = 10240;
    static constexpr int messageMsecs        = 3000;

    TcpUdpForward(const QString& remoteType, const QString& remoteAddress, int remotePort,
                  const QString& localType, const QString& localAddress, int localPort);
    // Stops the relay and joins its thread.
    ~TcpUdpForward() override;

    // Ends the relay: the thread leaves its loop (after a connect attempt in
    // progress) and closes both sides. Safe from any thread; wait() joins.
    void stop();

    QString remoteType() const { return _remoteType; }
    QString remoteAddress() const { return _remoteAddress; }
    int     remotePort() const { return _remotePort; }
    QString localType() const { return _localType; }
    QString localAddress() const { return _localAddress; }
    int     localPort() const { return _localPort; }
    bool    localConnected() const { return _localConnected; }
    bool    remoteConnected() const { return _remoteConnected; }

signals:
    void forwardBytesReceived(QByteArray data);
    void localBytesReceived(QByteArray data);
    void connected();
    void disconnected();

protected:
    void run() override;

protected slots:
    void localReadBytes();
    void forwardReadBytes();
    void sendToLocal(QByteArray data);
    void sendToForward(QByteArray data);
    void tcpForwardDisconnectedFromHost();
    void tcpLocalDisconnectedFromHost();

private:
    enum class Side { Local, Remote };

    bool        _connectSide(Side side);
    QUdpSocket* _bindUdp(Side side);
    QTcpSocket* _connectTcp(Side side);
    void        _readUdp(QUdpSocket* socket, Side side);
    void        _sendDatagram(QUdpSocket* socket, const QHostAddress& address, int port, const QByteArray& data);
    void        _writeTcp(QTcpSocket* socket, const QByteArray& data);
    void        _lose(Side side);
    void        _closeAll();
    void        _sleepRetry();
    static bool _usable(const QString& type, int port);
    static void _show(const QString& text);

    QTcpSocket* _remoteTcp = nullptr;
    QTcpSocket* _localTcp  = nullptr;
    QUdpSocket* _remoteUdp = nullptr;
    QUdpSocket* _localUdp  = nullptr;
    const QString _remoteType;
    const QString _remoteAddress;
    const int     _remotePort;
    const QString _localType;
    const QString _localAddress;
    const int     _localPort;
    // Numeric addresses only: a host name gives a null address and never connects.
    const QHostAddress _remoteHost;
    const QHostAddress _localHost;
    // The local address is one of this machine's (known once the side is bound).
    bool              _localIsOwn = false;
    // Where datagrams are read, on the forwarder's thread.
    QByteArray        _datagramBuffer;
    std::atomic<bool> _localConnected{ false };
    std::atomic<bool> _remoteConnected{ false };
    std::atomic<bool> _stopping{ false };
};
