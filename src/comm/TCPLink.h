#pragma once

#include "LinkConfiguration.h"
#include "LinkInterface.h"
#include "VntRateLimiter.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QString>
#include <QVector>

class QTcpSocket;
class QTimer;

// The saved settings of a TCP link: the server address and port and, for use
// as an RTCM correction source, the NTRIP account (user name, password and
// mount point).
//
// The NTRIP password never goes into the settings file: it is kept in the
// credential store under a key made from the configuration's settings root,
// and it is never logged. Main thread only.
class TCPConfiguration : public LinkConfiguration
{
    Q_OBJECT

    Q_PROPERTY(quint16 port          READ port          WRITE setPort          NOTIFY portChanged)
    Q_PROPERTY(QString host          READ host          WRITE setHost          NOTIFY hostChanged)
    Q_PROPERTY(QString ntripAccount  READ ntripAccount  WRITE setNtripAccount  NOTIFY ntripAccountChanged)
    Q_PROPERTY(QString ntripPassword READ ntripPassword WRITE setNtripPassword NOTIFY ntripPasswordChanged)
    Q_PROPERTY(QString ntripIpAddr   READ ntripIpAddr   WRITE setNtripIpAddr   NOTIFY ntripIpAddrChanged)

public:
    // MAVLink's usual TCP port (autopilots and their simulators serve it).
    static constexpr quint16 defaultPort      = 5760;
    static constexpr quint16 defaultSavedPort = 5760;   // a saved configuration without "port"

    explicit TCPConfiguration(const QString& name);
    explicit TCPConfiguration(const TCPConfiguration* source);

    quint16      port() const          { return _port; }
    QHostAddress address() const       { return _address; }
    QString      host() const          { return _address.toString(); }
    QString      ntripAccount() const  { return _ntripAccount; }
    QString      ntripPassword() const { return _ntripPassword; }
    // The NTRIP mount point.
    QString      ntripIpAddr() const   { return _ntripIpAddr; }

    // Stores the port without a signal.
    void setPort(quint16 port) { _port = port; }
    // Resolves host to an IPv4 address; an unresolvable host keeps the old
    // address (with a warning). No signal either way.
    void setHost(const QString& host);
    void setAddress(const QHostAddress& address) { _address = address; }
    void setNtripAccount(const QString& account);
    void setNtripPassword(const QString& password);
    void setNtripIpAddr(const QString& mountPoint);

    // The credential-store key of the password of the configuration saved under root.
    static QString passwordKey(const QString& root);
    // Forgets the password stored for root (the configuration there went away).
    static void    clearStoredPassword(const QString& root);

    // LinkConfiguration
    LinkType type() const override { return LinkConfiguration::TypeTcp; }
    void     loadSettings(QSettings& settings, const QString& root) override;
    void     saveSettings(QSettings& settings, const QString& root) override;
    QString  settingsURL() const override   { return QStringLiteral("TcpSettings.qml"); }
    QString  settingsTitle() const override { return tr("TCP Link Settings"); }
    void     copyFrom(const LinkConfiguration* source) override;

signals:
    void portChanged();
    void hostChanged();
    void ntripAccountChanged();
    void ntripPasswordChanged();
    void ntripIpAddrChanged();

private:
    void _copyFrom(const TCPConfiguration* source);

    QHostAddress _address;
    quint16      _port = defaultPort;
    QString      _ntripAccount;
    QString      _ntripPassword;
    QString      _ntripIpAddr;
};

// A TCP client link to a MAVLink peer (a vehicle, or the peer of the
// forwarding link) or to an NTRIP caster.
//
// Lives and works on the thread that made it, the main thread: connecting
// waits up to about two seconds while the event loop keeps running, then
// reads and writes happen there too. Nothing after the connect waits for the
// socket: writes go into the socket's buffer (bounded, see
// maxPendingWriteBytes) and a closing socket finishes on its own.
//
// A peer that closes or resets the connection is handled after the socket's
// own signal has returned (a socket is never deleted, nor is the link let go,
// inside one of its signals). The link shows "Tcp disconnectedFromHost";
// then a vehicle link (a MAVLink link other than the forwarding link) keeps
// itself registered and connects again in the background
// (retryDelaysMs, the last delay repeating), so its vehicle goes silent (lost link) and comes
// back by itself once the peer answers, whether the link was added by hand
// or is marked auto-connect. Only disconnect() (the operator's Disconnect, a
// removed configuration, the last vehicle letting go) ends the retries. An
// auto-connect link whose first connect fails is kept and retried the same
// way (connect succeeds, isConnected() stays false until the peer answers);
// a link connected by hand whose first connect fails reports why and is let
// go. The forwarding link and an NTRIP link emit disconnected when the peer
// goes and are let go.
//
// Each attempt makes one socket; a socket the link lets go of is deleted from
// the event loop, or with the application object at the latest, so a link
// retrying for hours holds one socket at a time.
class TCPLink : public LinkInterface
{
    Q_OBJECT

public:
    static constexpr int connectWaitPeriodMs = 1000;   // two periods in a row
    // A closing socket flushes what it holds in the background for at most this long.
    static constexpr int closeWaitMs         = 1000;
    // Bytes the socket may hold unsent; a message that would go beyond is
    // dropped whole, so a peer that stops reading costs bounded memory and
    // never sees a torn message.
    static constexpr qint64 maxPendingWriteBytes = 256 * 1024;
    // Delays before the attempts to connect again after the peer went away;
    // the last one repeats until the peer answers or disconnect() is called.
    static constexpr int retryDelaysMs[]  = { 1000, 2000, 4000, 8000 };
    // A background attempt that neither connects nor fails gives up after this.
    static constexpr int retryConnectTimeoutMs = 5000;

    TCPLink(const SharedLinkConfigurationPtr& config, LinkManager* linkManager = nullptr);
    ~TCPLink() override;

    // LinkInterface
    void disconnect() override;
    bool isConnected() const override { return _socketIsConnected; }

    // Local port of the connected socket, 0 while not connected.
    quint16 localPort() const;

    // Messages dropped because the peer fell behind.
    quint64 droppedMessageCount() const { return _droppedWrites.total(); }

    // Connecting again in the background after the peer went away.
    bool isRetrying() const { return _retrying; }
    // Background attempts made since the peer went away (0 once connected).
    int  retryAttempts() const { return _retryAttempts; }

    // The delays between background attempts (the last one repeats); tests
    // and benchmarks shorten them. Empty keeps the current ones.
    void setRetryDelays(const QVector<int>& delaysMs);

    // Whether the link connects again by itself after its peer went away.
    bool reconnectsAfterPeerLoss() const;

private slots:
    void _socketError(QAbstractSocket::SocketError socketError);
    void _readBytes();
    void _disconnectedFromHost();
    // LinkInterface
    void _writeBytes(const QByteArray data) override;
    void _writeBytesNow(LinkInterface* link, QByteArray data);

private:
    // LinkInterface
    bool _connect() override;

    bool _hardwareConnect();
    void _wireConnectedSocket();
    // Detaches the socket from the link and lets it finish on its own.
    void _releaseSocket(bool flush);
    void _peerLost();
    void _scheduleRetry();
    void _retryConnect();
    void _retryFailed();

    TCPConfiguration* _tcpConfig         = nullptr;
    QTcpSocket*       _socket            = nullptr;
    bool              _socketIsConnected = false;
    bool              _retrying          = false;
    int               _retryAttempts     = 0;
    QTimer*           _retryTimer        = nullptr;
    QVector<int>      _retryDelays;
    VntRateLimiter    _droppedWrites;
};
