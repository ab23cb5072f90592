/*
 * Runs a small HTTPS responder inside the test's own event loop. start() has to succeed first: it
 * creates the key and certificate, registers the certificate as a CA and opens the port that url()
 * reports. Each accepted descriptor then becomes a server-side TLS socket, whose decrypted bytes
 * collect in a buffer per socket until the request headers are complete. The path from the request
 * line is logged and looked up in the table filled by setAnswer(), and the reply is written before
 * the connection closes.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

// An HTTPS server on loopback for download tests. Its certificate (for
// 127.0.0.1) is made at start with the openssl tool and added to the
// process's trusted certificates, so the station's normal TLS checks pass for
// it and for nothing else. Each path (with its query) answers with a fixed
// status, headers and body; other paths get 404. Closes each connection after
// one answer.
class LoopbackHttpsServer : public QTcpServer
{
public:
    struct Answer {
        int        status = 200;
        QByteArray body;
        // Inserted into the reply verbatim, so each line needs its own "\r\n"; empty adds nothing.
        QByteArray extraHeaders;   // "Name: value\r\n" lines
    };

    // False (reason in error()) without the openssl tool or when listening fails.
    bool start()
    {
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (openssl.isEmpty()) {
            _error = QStringLiteral("the openssl tool is not installed");
            return false;
        }
        const QString keyFile  = _folder.filePath(QStringLiteral("key.pem"));
        const QString certFile = _folder.filePath(QStringLiteral("cert.pem"));
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(openssl, { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                                 QStringLiteral("-nodes"), QStringLiteral("-keyout"), keyFile, QStringLiteral("-out"), certFile,
                                 QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                                 QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1") });
        // Also false when openssl could not be started or ran past 60 seconds. The merged channels
        // put its stderr into the error text.
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            _error = QStringLiteral("openssl failed: %1").arg(QString::fromLocal8Bit(process.readAll()));
            return false;
        }
        QFile cert(certFile);
        QFile key(keyFile);
        if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
            _error = QStringLiteral("cannot read the test certificate");
            return false;
        }
        _certificate = QSslCertificate(&cert, QSsl::Pem);
        _key         = QSslKey(&key, QSsl::Rsa, QSsl::Pem);
        if (_certificate.isNull() || _key.isNull()) {
            _error = QStringLiteral("the test certificate does not load");
            return false;
        }
        // Sockets take the default configuration when they are created, so start() must run before
        // the client makes its own.
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificate(_certificate);
        QSslConfiguration::setDefaultConfiguration(configuration);
        // Port 0 lets the system choose a free port, which authority() reads back through
        // serverPort().
        if (!listen(QHostAddress::LocalHost, 0)) {
            _error = errorString();
            return false;
        }
        return true;
    }

    QString error() const { return _error; }
    QString authority() const { return QStringLiteral("127.0.0.1:%1").arg(serverPort()); }
    QString url(const QString& pathAndQuery) const { return QStringLiteral("https://%1%2").arg(authority(), pathAndQuery); }

    // The key must match the request target exactly: "/a?x=1" and "/a" are separate entries. A
    // second call for the same key replaces the first answer.
    void setAnswer(const QString& pathAndQuery, const Answer& answer) { _answers.insert(pathAndQuery, answer); }
    void clearAnswers() { _answers.clear(); _requests.clear(); }
    // The paths asked for, in order.
    QStringList requests() const { return _requests; }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // The certificate and key must be in place before startServerEncryption() begins the
        // handshake.
        socket->setLocalCertificate(_certificate);
        socket->setPrivateKey(_key);
        connect(socket, &QSslSocket::readyRead, this, [this, socket]() { _read(socket); });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        socket->startServerEncryption();
    }

private:
    void _read(QSslSocket* socket)
    {
        // A request may arrive over several readyRead signals, so the pieces are joined until the
        // blank line that ends the headers.
        QByteArray& buffer = _buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n")) {
            return;
        }
        // "GET /a?x=1 HTTP/1.1" splits into three parts, and part 1 is "/a?x=1"; a missing part
        // falls back to "/".
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        // Ends the life of what buffer refers to, so the request line is copied out beforehand.
        _buffers.remove(socket);
        const QString path = requestLine.value(1).isEmpty() ? QStringLiteral("/") : QString::fromLatin1(requestLine.value(1));
        // Logged before the lookup, so requests() also lists paths answered with 404.
        _requests.append(path);
        const Answer answer = _answers.value(path, Answer{ 404, QByteArrayLiteral("not found"), QByteArray() });
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " Status\r\n";
        reply += "Content-Type: application/octet-stream\r\n";
        reply += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        reply += answer.extraHeaders;
        reply += "Connection: close\r\n\r\n";
        reply += answer.body;
        socket->write(reply);
        // Closes only after the pending reply has been written; the disconnected signal then
        // deletes the socket.
        socket->disconnectFromHost();
    }

    QTemporaryDir                   _folder;
    QSslCertificate                 _certificate;
    QSslKey                         _key;
    QHash<QSslSocket*, QByteArray>  _buffers;
    QHash<QString, Answer>          _answers;
    QStringList                     _requests;
    QString                         _error;
};
