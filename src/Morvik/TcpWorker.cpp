/*
 * Talks to the account server through one TLS socket with blocking waits, and reports results
 * mostly as signals. A connect slot has to run first, since it creates the socket and heartbeat
 * timer that the other slots use. The exchanges are built from writeData() and readData(), which
 * rest on _writeAll(), _waitForData() and _readExactly(). Those helpers take their wait times from
 * _boundedWait(), so the deadline set by loginNow() limits the steps of a login, and they record a
 * silent but connected server in _timedOut, which picks the failure message.
 */
#include "TcpWorker.h"

#include "QAESEncryption.h"
#include "UserData.h"
#include "VntLoggingCategory.h"

#include <QFile>
#include <QMutexLocker>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QtEndian>

VNT_LOGGING_CATEGORY(TcpWorkerLog, "TcpWorkerLog")

namespace {

// The lengths are given explicitly because the messages contain zero bytes: built from the literal
// alone, the heartbeat would end at its first byte and be empty.
const QByteArray loginRequest     = QByteArray("\x01\x00", 2);
const QByteArray logoutRequest    = QByteArray("\x02\x00", 2);
const QByteArray heartbeatRequest = QByteArray("\x00\x00", 2);
const QByteArray receivedAck      = QByteArray("\x00", 1);

constexpr int  preludeLength     = 2;
constexpr int  keyBlockLength    = 16;
constexpr int  keyBlockUsed      = 6;
constexpr int  fillerLength      = 3;
constexpr int  replyHeaderLength = 16;
constexpr int  answerLength      = 2;
// The cast keeps both sides of the later comparison a char. Where char is signed this is -84, and
// a plain 0xAC (172) would not match the received byte.
constexpr char loginAccepted     = char(0xAC);

}

TcpWorker::TcpWorker(QObject* parent)
    : QObject(parent)
{
}

TcpWorker::~TcpWorker() = default;

// With the block "ABCDEFGH" and the filler "xyz" the result is "ABCDEFxyzABCDEFx": 6 + 3 + 6 + 1 =
// 16 bytes, the size QAESEncryption demands.
QByteArray TcpWorker::loginKeyBytes(const QByteArray& keyBlock, const QByteArray& filler)
{
    if (keyBlock.size() < keyBlockUsed || filler.size() != fillerLength) {
        return QByteArray();
    }
    const QByteArray head = keyBlock.left(keyBlockUsed);
    return head + filler + head + filler.left(1);
}

// The lock covers the pointer that _ensureProfile() sets on the worker's thread. Until then the
// answer is an empty string.
QString TcpWorker::profileAccount() const
{
    QMutexLocker lock(&_profileMutex);
    return _profile ? _profile->account() : QString();
}

QString TcpWorker::profileNameUser() const
{
    QMutexLocker lock(&_profileMutex);
    return _profile ? _profile->nameUser() : QString();
}

// Only stores the values: the file is read at the next connect, the filler at the next login.
// Latin-1 gives one byte per character, so a three-character filler passes the length check in
// loginKeyBytes().
void TcpWorker::setSecurity(const QString& caCertificateFile, const QString& keyFiller)
{
    _caCertificateFile = caCertificateFile;
    _keyFiller = keyFiller.toLatin1();
}

void TcpWorker::_ensureProfile()
{
    QMutexLocker lock(&_profileMutex);
    if (!_profile) {
        _profile = new UserData(this);
    }
}

// Creates what is still absent and keeps the rest, so repeated connects reuse the same socket and
// timer and do not connect their signals twice. The objects are children of the worker, which
// deletes them with itself.
void TcpWorker::_ensureObjects()
{
    if (!_socket) {
        _socket = new QSslSocket(this);
        // Logs the errors without ignoring them, so a certificate that fails verification still
        // ends the handshake and waitForEncrypted() returns false.
        connect(_socket, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), this, [](const QList<QSslError>& errors) {
            for (const QSslError& error : errors) {
                qCWarning(TcpWorkerLog) << "Account server TLS error:" << error.errorString();
            }
        });
    }
    _ensureProfile();
    if (!_heartbeatTimer) {
        _heartbeatTimer = new QTimer(this);
        _heartbeatTimer->setInterval(heartbeatIntervalMs);
        _heartbeatTimer->setSingleShot(false);
        connect(_heartbeatTimer, &QTimer::timeout, this, &TcpWorker::heatBeatSend);
    }
}

bool TcpWorker::_configureTls()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!_caCertificateFile.isEmpty()) {
        const QList<QSslCertificate> certificates = QSslCertificate::fromPath(_caCertificateFile, QSsl::Pem);
        // A configured file that yields no certificate stops the connect; it does not fall back to
        // the system's authorities alone.
        if (certificates.isEmpty()) {
            qCWarning(TcpWorkerLog) << "Account server CA certificate file holds no certificate:" << _caCertificateFile;
            return false;
        }
        // The file's certificates are added to the default ones and do not replace them.
        configuration.setCaCertificates(configuration.caCertificates() + certificates);
    }
    // Has to happen before connectToHostEncrypted(), which starts the handshake with the
    // configuration set by then.
    _socket->setSslConfiguration(configuration);
    return true;
}

void TcpWorker::connectToHostByNmae(QString name, ushort port)
{
    _ensureObjects();
    // Stopped first, so that no heartbeat falls due on the connection being dropped;
    // _finishConnect() starts the timer again on success.
    _heartbeatTimer->stop();
    _socket->abort();
    if (!_configureTls()) {
        emit connectedStatusChanged(false);
        return;
    }
    _socket->connectToHostEncrypted(name, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    _finishConnect();
}

void TcpWorker::connectToHostByIpAddress(QHostAddress addr, ushort port)
{
    _ensureObjects();
    _heartbeatTimer->stop();
    if (_socket->state() != QAbstractSocket::UnconnectedState) {
        _socket->disconnectFromHost();
        // disconnectFromHost() can finish at once when nothing is left to send, hence the second
        // look at the state before waiting. A peer that has not closed after shortWaitMs is cut
        // off.
        if (_socket->state() != QAbstractSocket::UnconnectedState && !_socket->waitForDisconnected(shortWaitMs)) {
            _socket->abort();
        }
    }
    if (!_configureTls()) {
        emit connectedStatusChanged(false);
        return;
    }
    // The certificate must name the address itself.
    _socket->connectToHostEncrypted(addr.toString(), port, QIODevice::ReadWrite);
    _finishConnect();
}

void TcpWorker::_finishConnect()
{
    // Two waits in a row, TCP first and then the TLS handshake, so a connect can block for up to
    // 6000 ms. The login deadline plays no part here.
    const bool connected = _socket->waitForConnected(waitMs) && _socket->waitForEncrypted(waitMs);
    if (connected) {
        qCDebug(TcpWorkerLog) << "Account server connected";
        _heartbeatFailures = 0;
        emit connectedStatusChanged(true);
        _heartbeatTimer->start();
    } else {
        qCDebug(TcpWorkerLog) << "Account server connect failed:" << _socket->errorString();
        // Drops a half-finished handshake, so the socket is unconnected again and loginNow()
        // refuses to use it.
        _socket->abort();
        emit connectedStatusChanged(false);
    }
}

// Does nothing before the first connect has created the timer. On a running timer, start() begins
// the interval anew.
void TcpWorker::startSendHeartBeatToHost()
{
    if (_heartbeatTimer) {
        _heartbeatTimer->start();
    }
}

void TcpWorker::stopSendHeartBeatToHost()
{
    if (_heartbeatTimer) {
        _heartbeatTimer->stop();
    }
}

// With 5000 ms left, a 3000 ms wait stays 3000; with 1200 ms left it becomes 1200; past the
// deadline it is 0. The forever case is handled apart because remainingTime() returns -1 for it,
// which the clamp would turn into 0.
int TcpWorker::_boundedWait(int msecs)
{
    if (_deadline.isForever()) {
        return msecs;
    }
    const qint64 left = _deadline.remainingTime();
    return static_cast<int>(qMax<qint64>(0, qMin<qint64>(left, msecs)));
}

bool TcpWorker::_waitForData(int msecs)
{
    // Bytes already buffered count as arrived; waitForReadyRead() would block for new ones even
    // though these are waiting.
    if (_socket->bytesAvailable() > 0) {
        return true;
    }
    const int wait = _boundedWait(msecs);
    // A wait of 0 means the login's time is used up: the socket is not asked, and the step counts
    // as failed.
    const bool arrived = wait > 0 && _socket->waitForReadyRead(wait);
    _noteTimeout(arrived);
    return arrived;
}

bool TcpWorker::_writeAll(const QByteArray& bytes)
{
    // The order matters: write() is reached only with something to send and a connected socket. An
    // empty payload counts as a failure.
    if (bytes.isEmpty() || _socket->state() != QAbstractSocket::ConnectedState || _socket->write(bytes) != bytes.size()) {
        return false;
    }
    // At least 1 ms, so a write that starts after the deadline still gets a brief attempt.
    const bool written = _socket->waitForBytesWritten(qMax(1, _boundedWait(waitMs)));
    _noteTimeout(written);
    return written;
}

void TcpWorker::_noteTimeout(bool succeeded)
{
    // A wait that ran out while the server kept the connection open: it is
    // too slow or silent, not gone.
    if (!succeeded && _socket->state() == QAbstractSocket::ConnectedState) {
        _timedOut = true;
    }
}

// Returns the count actually read, which may be less than len. For len 16 with 10 bytes at hand,
// the loop waits and reads the other 6 to data + 10; an error or a wait that runs out leaves the
// count so far.
qlonglong TcpWorker::_readExactly(char* data, int len)
{
    qint64 got = _socket->read(data, len);
    if (got < 0) {
        return 0;
    }
    // TLS may hand a message over in pieces: give the rest the same bound as any wait.
    while (got < len && _boundedWait(waitMs) > 0 && _socket->waitForReadyRead(_boundedWait(waitMs))) {
        const qint64 more = _socket->read(data + got, len - got);
        if (more < 0) {
            break;
        }
        got += more;
    }
    _noteTimeout(got >= len);
    return got;
}

bool TcpWorker::writeData(QByteArray databuf)
{
    if (!_socket) {
        return false;
    }
    if (!_writeAll(databuf) || !_waitForData(waitMs)) {
        return false;
    }
    char ack = 0;
    // Only the arrival of the byte counts; its value is not compared with anything.
    return _socket->read(&ack, 1) == 1;
}

qlonglong TcpWorker::readData(QByteArray& databuf, int len)
{
    if (!_socket) {
        return -1;
    }
    // Does not wait for the first byte: with nothing buffered it returns 0, so callers run
    // _waitForData() beforehand.
    if (len <= 0 || _socket->bytesAvailable() == 0) {
        return 0;
    }
    if (databuf.size() < len) {
        databuf.resize(len);
    }
    const qlonglong got = _readExactly(databuf.data(), len);
    // A short message is not acknowledged; the server gets the byte only once len bytes are in.
    if (got < len) {
        return got;
    }
    return _writeAll(receivedAck) ? len : -1;
}

void TcpWorker::_loginFailed()
{
    // The flag is copied and the state reset before the signal goes out, so a directly connected
    // slot, and later heartbeats, find no deadline in force.
    const bool timedOut = _timedOut;
    _deadline = QDeadlineTimer(QDeadlineTimer::Forever);
    _timedOut = false;
    if (timedOut) {
        emit loginStatusChanged(tr("Error: login timed out, the account server did not answer in time!"), false);
    } else {
        emit loginStatusChanged(tr("Error: login fail!"), false);
    }
}

// The order on the wire is fixed: request, two-byte prelude, 16-byte key block, then the length
// field and ciphertext from the station, and at last the reply header and user data. A step that
// fails before the header is accepted ends the login through _loginFailed(), which emits the one
// result.
void TcpWorker::loginNow(QString account, QString password)
{
    // A login without a connection would otherwise get no answer at all.
    if (!_socket || _socket->state() != QAbstractSocket::ConnectedState || !_socket->isEncrypted()) {
        qCDebug(TcpWorkerLog) << "login: not connected";
        _loginFailed();
        return;
    }
    _ensureProfile();
    _deadline = QDeadlineTimer(_loginTimeoutMs);
    _timedOut = false;

    if (!writeData(loginRequest)) {
        qCDebug(TcpWorkerLog) << "writeData error!!!!";
        _loginFailed();
        return;
    }
    if (!_waitForData(waitMs)) {
        qCDebug(TcpWorkerLog) << "login: no prelude";
        _loginFailed();
        return;
    }
    // The content is not used, but the bytes must be read and acknowledged to reach the key block
    // behind them.
    QByteArray prelude(preludeLength, '\0');
    if (readData(prelude, preludeLength) != preludeLength) {
        qCDebug(TcpWorkerLog) << "login: prelude not received";
        _loginFailed();
        return;
    }
    if (!_waitForData(waitMs)) {
        qCDebug(TcpWorkerLog) << "encryption error2";
        _loginFailed();
        return;
    }
    QByteArray keyBlock(keyBlockLength, '\0');
    const qlonglong keyCount = readData(keyBlock, keyBlockLength);
    if (keyCount != keyBlockLength) {
        qCDebug(TcpWorkerLog) << "encryption error1: " << keyCount;
        _loginFailed();
        return;
    }

    // ASCII bytes pass both text conversions unchanged. Others can change the length, and encode()
    // then refuses the key.
    _keyText = QString::fromLocal8Bit(loginKeyBytes(keyBlock, _keyFiller));
    const QByteArray key = _keyText.toUtf8();
    // Account "ann" and password "secret" give 3 + 1 + 6 = 10 bytes, filled to 16. The
    // two-argument arg() replaces both places in one pass, so a "%2" inside the account stays as
    // typed.
    const QByteArray plainText = QAESEncryption::zeroFill(QStringLiteral("%1\t%2").arg(account, password).toUtf8());
    const QByteArray cipherText = QAESEncryption::encode(plainText, key);
    if (cipherText.isEmpty() || cipherText.size() > 0xFFFF) {
        // No filler set, a key block that is not 8-bit text, or a plaintext too long for the length field.
        qCWarning(TcpWorkerLog) << "login: no usable login key or plaintext; key length" << key.size();
        _loginFailed();
        return;
    }

    QByteArray lengthField(2, '\0');
    // A ciphertext of 32 bytes is sent as 0x20 0x00. The largest that passes the check above is
    // 65520 bytes, the last multiple of 16 within 16 bits.
    qToLittleEndian<quint16>(quint16(cipherText.size()), lengthField.data());
    if (!writeData(lengthField)) {
        qCDebug(TcpWorkerLog) << "Error: writeDataToServer dataLen" << cipherText.size();
        _loginFailed();
        return;
    }
    if (!writeData(cipherText)) {
        qCDebug(TcpWorkerLog) << "Error: writeDataToServer encryp_account" << "length" << cipherText.size();
        _loginFailed();
        return;
    }

    // The result can be ignored: if nothing came, readData() returns 0 and the header check fails.
    _waitForData(waitMs);
    QByteArray header(replyHeaderLength, '\0');
    const qlonglong headerCount = readData(header, replyHeaderLength);
    if (headerCount == replyHeaderLength && header.at(0) == loginAccepted) {
        // Bytes 8 and 9 hold the length, low byte first: 0x2C 0x01 means 300.
        const int userDataLength = qFromLittleEndian<quint16>(header.constData() + 8);
        _waitForData(shortWaitMs);
        QByteArray userData(userDataLength, '\0');
        // The count goes to the log alone; a short or absent user data block does not undo the
        // accepted login.
        const qlonglong userDataCount = readData(userData, userDataLength);
        qCDebug(TcpWorkerLog) << "user data:  " << userDataCount << "bytes,"
                              << QString::fromUtf8(userData.left(int(qMax<qlonglong>(0, userDataCount)))).split(QLatin1Char('\t')).count() << "fields";
        _deadline = QDeadlineTimer(QDeadlineTimer::Forever);
        _timedOut = false;
        emit loginStatusChanged(tr("login success"), true);
        return;
    }
    qCDebug(TcpWorkerLog) << "login fail:  " << headerCount;
    _loginFailed();
}

void TcpWorker::loginOut()
{
    if (!_socket) {
        return;
    }
    qCDebug(TcpWorkerLog) << "loginNow call";
    if (!writeData(logoutRequest)) {
        qCDebug(TcpWorkerLog) << "writeData error!!!!";
        emit loginStatusChanged(tr("Error: logout fail!"), false);
        return;
    }
    if (!_waitForData(waitMs)) {
        return;
    }
    // The answer is judged by its length; its two bytes are not examined.
    QByteArray answer(answerLength, '\0');
    if (readData(answer, answerLength) == answerLength) {
        emit loginStatusChanged(tr("Error: logout success!"), false);
    }
}

// One beat has two phases: the request with its acknowledgement, then a two-byte answer that the
// station acknowledges. The failure counter rises by at most one per beat, however many steps are
// left undone.
void TcpWorker::heatBeatSend()
{
    if (_socket) {
        char ack = 0;
        const bool acknowledged = _writeAll(heartbeatRequest) && _waitForData(waitMs) && _socket->read(&ack, 1) == 1;
        if (acknowledged) {
            _heartbeatFailures = 0;
        } else {
            _heartbeatFailures++;
        }
        // Zero here means the request was just acknowledged and the answer is due; after a failed
        // first phase the second is skipped.
        if (_heartbeatFailures == 0) {
            if (!_waitForData(waitMs)) {
                _heartbeatFailures++;
            } else {
                char answer[answerLength];
                if (_readExactly(answer, answerLength) == answerLength) {
                    if (_writeAll(receivedAck)) {
                        _heartbeatFailures = 0;
                    } else {
                        _heartbeatFailures++;
                    }
                } else {
                    _heartbeatFailures++;
                }
            }
        }
    }
    // Lost after 20 s of failures: the seventh at the 3 s interval.
    const int interval = _heartbeatTimer && _heartbeatTimer->interval() > 0 ? _heartbeatTimer->interval() : heartbeatIntervalMs;
    // Integer division: 20000 / 3000 is 6, so a count of 7 is the first above it. The fallback
    // chosen for the interval rules out a division by zero.
    if (_heartbeatFailures > 20000 / interval) {
        emit connectedStatusChanged(false);
    }
}

// The result travels as a signal, since a queued call cannot hand back a return value.
void TcpWorker::writeDataToHost(QByteArray databuf)
{
    emit writeResult(writeData(databuf));
}

// Takes what is buffered at the moment, up to len, without waiting for the rest. The array keeps
// the requested length, so receivers must go by byteRead: with 4 of 10 bytes read, the last 6 are
// zeros. With nothing to read, byteRead is -1.
void TcpWorker::readDataFromHost(qlonglong len)
{
    QByteArray buffer(int(qMax<qlonglong>(0, len)), '\0');
    if (_socket && len > 0 && _socket->bytesAvailable() > 0) {
        const qint64 got = _socket->read(buffer.data(), len);
        emit newDataArrive(buffer, got);
        _writeAll(receivedAck);
        return;
    }
    emit newDataArrive(buffer, -1);
}
