/*
 * Plays the server side of a lock-step protocol over TLS, so that a client can be tested against
 * exact steps and injected failures. startServer() makes the certificate, starts the thread and
 * waits until run() has a port or an error. run() then takes connections one at a time and passes
 * each encrypted socket to _serve(), which reads two-byte commands and answers through _ack() and
 * _send(). A false result from any step travels back up to run(), which closes the socket.
 * Settings, faults and the record are shared with the test's thread under _mutex; stop and drop
 * requests are atomic flags.
 */
#pragma once

#include "QAESEncryption.h"
#include "TcpWorker.h"

#include <QAtomicInt>
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QSemaphore>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

// A stand-in for the vendor's account server on loopback: TLS with a
// certificate for 127.0.0.1 made at start with the openssl tool (trusted only
// by a station given certificateFile()), and the lock-step login, logout and
// heartbeat exchange. It runs on a thread of its own with blocking calls, so
// a station under test may block too. Each step can be dropped (connection
// closed), shortened (part sent, then closed), garbled or left silent.
// Any other two-byte message stands for another user of the connection: it
// is acknowledged and answered with rawReply().
class AccountServerPeer : public QThread
{
public:
    enum class Step {
        LoginAck, Prelude, KeyBlock, LengthAck, CipherAck, ReplyHeader, UserData,
        LogoutAck, LogoutAnswer, HeartbeatAck, HeartbeatAnswer, Handshake,
        RawAck, RawReply,
    };
    // Trickle: a server message goes out one byte each trickleMsecs.
    enum class Fault { None, Drop, Short, Garble, Silent, Trickle };
    // A 16-byte reply header therefore takes 16 * 400 = 6400 ms to go out.
    static constexpr int trickleMsecs = 400;

    // connections counts sockets before their handshake, and logins and logouts count commands on
    // arrival, but heartbeats counts only exchanges that ran to the end. The three byte fields
    // hold the last login whose cipher text was received and acknowledged.
    struct Record {
        int        connections = 0;
        int        logins      = 0;
        int        logouts     = 0;
        int        heartbeats  = 0;
        QByteArray lengthField;
        QByteArray cipherText;
        QByteArray plainText;
        QList<QByteArray> rawMessages;   // messages of other users of the connection
        QList<QByteArray> stationAcks;   // what the station answered to each server message
    };

    // The thread uses the members below, so it has to end before they are destroyed.
    ~AccountServerPeer() override { stop(); }

    // False (reason in error()) without the openssl tool or when listening fails.
    bool startServer()
    {
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (openssl.isEmpty()) {
            _error = QStringLiteral("the openssl tool is not installed");
            return false;
        }
        _keyFile  = _folder.filePath(QStringLiteral("account-key.pem"));
        _certFile = _folder.filePath(QStringLiteral("account-cert.pem"));
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        // -nodes leaves the key without a passphrase, so run() can load it unattended. The IP
        // entry in subjectAltName is what a client checks when it connects to 127.0.0.1.
        process.start(openssl, { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                                 QStringLiteral("-nodes"), QStringLiteral("-keyout"), _keyFile, QStringLiteral("-out"), _certFile,
                                 QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                                 QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1") });
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            _error = QStringLiteral("openssl failed: %1").arg(QString::fromLocal8Bit(process.readAll()));
            return false;
        }
        // The PEM files must exist before the thread starts, because run() loads them. The
        // semaphore is released once _port or _error is set, so both can be read here without the
        // mutex.
        start();
        _ready.acquire();
        return _port != 0;
    }

    // Nothing sets _stop back to 0, so one object serves one start and stop. A handshake in
    // progress can hold wait() for up to its own 20 s limit.
    void stop()
    {
        _stop.storeRelease(1);
        wait();
    }

    QString error() const { return _error; }
    quint16 port() const { return _port; }
    QString certificateFile() const { return _certFile; }

    // times is the number of passes the fault lasts: with 2, the next two passes through the step
    // fail and the third is normal. 0 switches it off and -1 never runs out. A second call for the
    // same step replaces the first.
    void setFault(Step step, Fault fault, int times = -1)
    {
        QMutexLocker lock(&_mutex);
        _faults[int(step)] = qMakePair(fault, times);
    }
    void clearFaults()
    {
        QMutexLocker lock(&_mutex);
        _faults.clear();
    }
    void setCredentials(const QString& account, const QString& password)
    {
        QMutexLocker lock(&_mutex);
        _account = account;
        _password = password;
    }
    void setKeyFiller(const QByteArray& filler) { QMutexLocker lock(&_mutex); _filler = filler; }
    void setKeyBlock(const QByteArray& block)   { QMutexLocker lock(&_mutex); _keyBlock = block; }
    void setUserData(const QByteArray& data)    { QMutexLocker lock(&_mutex); _userData = data; }
    // Closes the current connection at the next chance.
    void dropConnection() { _dropNow.storeRelease(1); }

    static QByteArray rawReply() { return QByteArrayLiteral("\x07\x08\x09"); }

    Record record() const { QMutexLocker lock(&_mutex); return _record; }
    void clearRecord() { QMutexLocker lock(&_mutex); _record = Record(); }

protected:
    void run() override
    {
        // Created inside run() so that it belongs to the thread that waits on it. Port 0 lets the
        // system choose a free port.
        Listener listener;
        if (listener.listen(QHostAddress::LocalHost, 0)) {
            _port = listener.serverPort();
        } else {
            _error = listener.errorString();
        }
        // Released on failure too, otherwise startServer() would wait for ever.
        _ready.release();
        if (_port == 0) {
            return;
        }
        QSslCertificate certificate;
        QSslKey key;
        {
            QFile certFile(_certFile);
            QFile keyFile(_keyFile);
            certFile.open(QIODevice::ReadOnly);
            keyFile.open(QIODevice::ReadOnly);
            certificate = QSslCertificate(&certFile, QSsl::Pem);
            key = QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem);
        }
        while (!_stop.loadAcquire()) {
            // The 100 ms limit bounds how long a stop request goes unseen while nobody connects.
            // Further descriptors stay in the list until the present connection is finished.
            listener.waitForNewConnection(100);
            if (listener.descriptors.isEmpty()) {
                continue;
            }
            const qintptr descriptor = listener.descriptors.takeFirst();
            QSslSocket socket;
            if (!socket.setSocketDescriptor(descriptor)) {
                continue;
            }
            {
                QMutexLocker lock(&_mutex);
                _record.connections++;
            }
            if (_takeFault(Step::Handshake) == Fault::Drop) {
                socket.abort();
                continue;
            }
            socket.setLocalCertificate(certificate);
            socket.setPrivateKey(key);
            socket.startServerEncryption();
            if (!socket.waitForEncrypted(20000)) {
                continue;
            }
            // A drop requested before this point is discarded, so it cannot hit a connection that
            // is only just beginning.
            _dropNow.storeRelease(0);
            _serve(socket);
            socket.abort();
        }
    }

private:
    class Listener : public QTcpServer
    {
    public:
        QList<qintptr> descriptors;
    protected:
        // Keeps the raw descriptor instead of letting QTcpServer wrap it in a QTcpSocket, because
        // the QSslSocket in run() must take it over.
        void incomingConnection(qintptr descriptor) override { descriptors.append(descriptor); }
    };

    // Each call uses up one of the fault's times, so a step must ask once per pass. It locks
    // _mutex, which is not recursive, so callers must not hold it.
    Fault _takeFault(Step step)
    {
        QMutexLocker lock(&_mutex);
        auto it = _faults.find(int(step));
        if (it == _faults.end() || it->second == 0) {
            return Fault::None;
        }
        if (it->second > 0) {
            it->second--;
        }
        return it->first;
    }

    // Reads exactly n bytes within timeoutMs; false on stop, drop or close.
    bool _read(QSslSocket& socket, char* data, int n, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        int got = 0;
        // Stop and drop are checked on each round, so they end even an unlimited wait within about
        // 100 ms. With n = 0 the loop is skipped and the read succeeds.
        while (got < n) {
            if (_stop.loadAcquire() || _dropNow.loadAcquire() || socket.state() != QAbstractSocket::ConnectedState) {
                return false;
            }
            if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(100)) {
                // A negative limit never runs out; _serve() uses that between commands. The clock
                // is looked at only after a slice without data.
                if (timeoutMs >= 0 && clock.elapsed() > timeoutMs) {
                    return false;
                }
                continue;
            }
            const qint64 r = socket.read(data + got, n - got);
            if (r < 0) {
                return false;
            }
            got += int(r);
        }
        return true;
    }

    // Longer than any wait of the station, so that its wait runs out.
    void _stayQuiet()
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 4000 && !_stop.loadAcquire()) {
            QThread::msleep(50);
        }
    }

    bool _write(QSslSocket& socket, const QByteArray& bytes)
    {
        socket.write(bytes);
        return socket.waitForBytesWritten(10000);
    }

    // Answers one station message with its acknowledgement, or applies the fault.
    bool _ack(QSslSocket& socket, Step step)
    {
        switch (_takeFault(step)) {
        // A single byte can be neither shortened nor trickled, so Short acts as Drop, and Trickle
        // as Silent.
        case Fault::Drop:
        case Fault::Short:
            return false;
        case Fault::Silent:
        case Fault::Trickle:
            _stayQuiet();
            return false;
        case Fault::Garble:
            return _write(socket, QByteArray(1, char(0x55)));
        case Fault::None:
            break;
        }
        return _write(socket, QByteArray(1, char(0x01)));
    }

    // Sends one server message and takes the station's one-byte answer.
    bool _send(QSslSocket& socket, Step step, QByteArray message)
    {
        switch (_takeFault(step)) {
        case Fault::Drop:
            return false;
        // A 16-byte reply header goes out as its first 10 bytes, which still include the size at
        // offsets 8 and 9; a 2-byte message goes out as 1 byte.
        case Fault::Short:
            // Part of the message, then the connection closes.
            _write(socket, message.left(message.size() > 2 ? message.size() - 6 : message.size() - 1));
            QThread::msleep(50);
            return false;
        case Fault::Silent:
            _stayQuiet();
            return false;
        case Fault::Garble:
            // Only the first byte changes, for example 0x10 ^ 0x5A = 0x4A. message is a copy, so
            // after a garbled key block _login() still derives its key from the intact one.
            if (!message.isEmpty()) {
                message[0] = char(message.at(0) ^ 0x5A);
            }
            break;
        case Fault::Trickle:
            for (int i = 0; i < message.size() && !_stop.loadAcquire(); ++i) {
                if (!_write(socket, message.mid(i, 1))) {
                    return false;
                }
                QThread::msleep(trickleMsecs);
            }
            // The answer is not read even when the whole message got through; the connection ends
            // here.
            return false;
        case Fault::None:
            break;
        }
        if (!_write(socket, message)) {
            return false;
        }
        char answer = 0x7F;
        if (!_read(socket, &answer, 1, 10000)) {
            return false;
        }
        QMutexLocker lock(&_mutex);
        _record.stationAcks.append(QByteArray(1, answer));
        return true;
    }

    void _serve(QSslSocket& socket)
    {
        for (;;) {
            char command[2];
            if (!_read(socket, command, 2, -1)) {
                return;
            }
            bool ok = false;
            if (command[0] == 0x01 && command[1] == 0x00) {
                ok = _login(socket);
            } else if (command[0] == 0x02 && command[1] == 0x00) {
                {
                    // The inner scope frees the mutex before _ack(), which locks it again in
                    // _takeFault().
                    QMutexLocker lock(&_mutex);
                    _record.logouts++;
                }
                ok = _ack(socket, Step::LogoutAck) && _send(socket, Step::LogoutAnswer, QByteArray("\x02\x01", 2));
            } else if (command[0] == 0x00 && command[1] == 0x00) {
                // The length is given because the answer starts with a zero byte, which would end
                // a plain C string.
                ok = _ack(socket, Step::HeartbeatAck) && _send(socket, Step::HeartbeatAnswer, QByteArray("\x00\x01", 2));
                if (ok) {
                    QMutexLocker lock(&_mutex);
                    _record.heartbeats++;
                }
            } else {
                {
                    QMutexLocker lock(&_mutex);
                    _record.rawMessages.append(QByteArray(command, 2));
                }
                ok = _ack(socket, Step::RawAck) && _send(socket, Step::RawReply, rawReply());
            }
            if (!ok) {
                return;
            }
        }
    }

    bool _login(QSslSocket& socket)
    {
        QByteArray keyBlock;
        QByteArray filler;
        QString account;
        QString password;
        QByteArray userData;
        {
            QMutexLocker lock(&_mutex);
            _record.logins++;
            keyBlock = _keyBlock;
            filler = _filler;
            account = _account;
            password = _password;
            userData = _userData;
        }
        if (!_ack(socket, Step::LoginAck) || !_send(socket, Step::Prelude, QByteArray("\x10\x20", 2))
                || !_send(socket, Step::KeyBlock, keyBlock)) {
            return false;
        }
        char lengthField[2];
        if (!_read(socket, lengthField, 2, 10000)) {
            return false;
        }
        // Low byte first: the bytes 20 00 (hex) announce 32 bytes of cipher text.
        const int length = qFromLittleEndian<quint16>(lengthField);
        if (!_ack(socket, Step::LengthAck)) {
            return false;
        }
        QByteArray cipherText(length, '\0');
        if (!_read(socket, cipherText.data(), length, 10000) || !_ack(socket, Step::CipherAck)) {
            return false;
        }
        // The key comes from the block sent above and the filler, which this exchange does not
        // send: both sides must know it beforehand.
        const QByteArray plainText = QAESEncryption::decode(cipherText, TcpWorker::loginKeyBytes(keyBlock, filler));
        {
            QMutexLocker lock(&_mutex);
            _record.lengthField = QByteArray(lengthField, 2);
            _record.cipherText = cipherText;
            _record.plainText = plainText;
        }
        QByteArray trimmed = plainText;
        // Trailing zero bytes count as padding and are left out of the comparison; the record
        // keeps them.
        while (trimmed.endsWith('\0')) {
            trimmed.chop(1);
        }
        const bool accepted = !plainText.isEmpty() && trimmed == QStringLiteral("%1\t%2").arg(account, password).toUtf8();
        QByteArray header(16, '\0');
        header[0] = accepted ? char(0xAC) : char(0x01);
        // The default user data of 25 bytes gives 19 00 (hex) at offsets 8 and 9. The size is
        // filled in for a refusal too, although no data follows then.
        qToLittleEndian<quint16>(quint16(userData.size()), header.data() + 8);
        if (!_send(socket, Step::ReplyHeader, header)) {
            return false;
        }
        if (!accepted) {
            // A refusal is a completed exchange, so the connection stays open and the station may
            // log in again.
            return true;
        }
        return _send(socket, Step::UserData, userData);
    }

    QTemporaryDir   _folder;
    QString         _keyFile;
    QString         _certFile;
    QString         _error;
    quint16         _port = 0;
    QSemaphore      _ready;
    QAtomicInt      _stop;
    QAtomicInt      _dropNow;

    // Guards the members declared below it. It is mutable because record() is const and still has
    // to lock.
    mutable QMutex  _mutex;
    QHash<int, QPair<Fault, int>> _faults;
    QString         _account  = QStringLiteral("abc");
    QString         _password = QStringLiteral("12345");
    QByteArray      _filler   = QByteArrayLiteral("k7Q");
    QByteArray      _keyBlock = QByteArrayLiteral("Ab3dE6ghijklmnop");
    QByteArray      _userData = QByteArrayLiteral("42\tPilot Name\t\tinstructor");
    Record          _record;
};

