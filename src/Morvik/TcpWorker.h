#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QDeadlineTimer>
#include <QMutex>
#include <QObject>
#include <QString>

class QSslSocket;
class QTimer;
class UserData;

// The station's connection to the vendor's account server: login, logout and
// heartbeat exchanges in lock-step (every message is answered by one
// acknowledgement byte; the station answers each message it receives with
// 0x00). The byte exchange runs inside TLS with the peer's certificate
// verified; there is no plaintext mode.
//
// Uses blocking socket calls: it lives on the account service's own thread
// (UserDataManerger), never on the GUI thread, and is driven by queued
// signals. Logs carry step names and lengths only, never the account,
// password, key, ciphertext or user data.
class TcpWorker : public QObject
{
    Q_OBJECT

public:
    static constexpr int heartbeatIntervalMs = 3000;
    static constexpr int waitMs              = 3000;   // upper bound of each wait of an exchange
    static constexpr int shortWaitMs         = 2000;   // disconnect and user-data waits
    // The whole login exchange, every wait included: a server that answers a
    // byte at a time (each byte restarting a wait) is given up after it.
    static constexpr int loginTimeoutMs      = 20000;

    explicit TcpWorker(QObject* parent = nullptr);
    ~TcpWorker() override;

    // The 16-byte login key: key-block bytes 0-5, the three-character filler,
    // bytes 0-5 again and the filler's first character. Empty when the block
    // is shorter than 6 bytes or the filler is not three characters.
    static QByteArray loginKeyBytes(const QByteArray& keyBlock, const QByteArray& filler);

    // Consecutive failed heartbeats.
    int heartbeatFailures() const { return _heartbeatFailures; }
    // The login key text built by the last login.
    QString keyText() const { return _keyText; }
    // The worker's own profile's account and name (any thread).
    QString profileAccount() const;
    QString profileNameUser() const;
    // Tests shorten the whole login's bound.
    void setLoginTimeout(int msecs) { _loginTimeoutMs = msecs; }

public slots:
    // TLS trust and the login key filler; call before connecting. An empty
    // file trusts the system's certificate authorities only.
    void setSecurity(const QString& caCertificateFile, const QString& keyFiller);

    void connectToHostByNmae(QString name, ushort port);
    void connectToHostByIpAddress(QHostAddress addr, ushort port);

    void loginNow(QString account, QString password);
    void loginOut();

    void startSendHeartBeatToHost();
    void stopSendHeartBeatToHost();
    void heatBeatSend();

    // Send with acknowledgement: writes, waits for the peer's one byte.
    bool writeData(QByteArray databuf);
    // Receive with acknowledgement of exactly len bytes into databuf; returns
    // len on success, the count read when short, -1 without a socket or when
    // the acknowledgement could not be written.
    qlonglong readData(QByteArray& databuf, int len);

    void writeDataToHost(QByteArray databuf);
    void readDataFromHost(qlonglong len);

signals:
    void connectedStatusChanged(bool res);
    void writeResult(bool res);
    void newDataArrive(QByteArray databuf, qlonglong byteRead);
    void loginStatusChanged(QString msg, bool res);
    void userDataChanged(QString changedObj);

private:
    void _ensureObjects();
    void _ensureProfile();
    bool _configureTls();
    void _finishConnect();
    bool _waitForData(int msecs);
    // Reads exactly len bytes, waiting up to waitMs for a message split on the way.
    qlonglong _readExactly(char* data, int len);
    bool _writeAll(const QByteArray& bytes);
    void _loginFailed();
    // The wait left of msecs within the running login's deadline.
    int  _boundedWait(int msecs);
    void _noteTimeout(bool succeeded);

    UserData*   _profile   = nullptr;
    QSslSocket* _socket    = nullptr;
    QTimer*     _heartbeatTimer = nullptr;
    int         _heartbeatFailures = 0;
    QString     _keyText;
    int         _loginTimeoutMs = loginTimeoutMs;
    // Set while a login runs; a wait that ran into it marks the login timed out.
    QDeadlineTimer _deadline { QDeadlineTimer::Forever };
    bool        _timedOut = false;

    QString     _caCertificateFile;
    QByteArray  _keyFiller;
    mutable QMutex _profileMutex;
};
