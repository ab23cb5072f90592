/*
 * Answers HTTPS requests with prepared replies and keeps the requests for the test to inspect.
 * start() makes the certificate, trusts it process-wide and listens; each connection then gets its
 * own QSslSocket, whose decrypted bytes _read() gathers until one request is complete. That
 * request is recorded, its answer looked up by path, and the reply sent from a timer before the
 * connection closes. All of this runs on signals, so the thread's event loop must be running while
 * a client waits.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

// A web service on loopback for the vendor's web services (SMS gateway,
// application distribution): HTTPS with a certificate for 127.0.0.1 made at
// start with the openssl tool and added to the process's trusted
// certificates, so the station's normal TLS checks pass for it (and, by
// name, only for 127.0.0.1). Answers by path (the query is ignored) with a
// fixed status and body, optionally after a delay; records every request
// with its method, path, query and body. Runs on the test's thread.
class HttpsServicePeer : public QTcpServer
{
public:
    struct Answer {
        int        status  = 200;
        QByteArray body;
        int        delayMs = 0;
    };
    struct Request {
        QByteArray method;
        QString    path;
        QUrlQuery  query;      // decoded values
        QByteArray rawQuery;   // as sent
        QHash<QByteArray, QByteArray> headers;   // lower-case names
        QByteArray body;
    };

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
        // The default configuration belongs to the whole process, and connections that already
        // exist are not affected. Call start() before the client under test opens its connections.
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificate(_certificate);
        QSslConfiguration::setDefaultConfiguration(configuration);
        if (!listen(QHostAddress::LocalHost, 0)) {
            _error = errorString();
            return false;
        }
        return true;
    }

    QString error() const { return _error; }
    // The base address by IP (trusted) or by the name "localhost" (not in the certificate).
    QString baseUrl() const      { return QStringLiteral("https://127.0.0.1:%1").arg(serverPort()); }
    QString wrongNameUrl() const { return QStringLiteral("https://localhost:%1").arg(serverPort()); }

    // A second answer for the same path replaces the first. A reply already waiting for its delay
    // keeps the answer it was made with.
    void setAnswer(const QString& path, const Answer& answer) { _answers.insert(path, answer); }
    QList<Request> requests() const { return _requests; }
    void clearRequests() { _requests.clear(); }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(_certificate);
        socket->setPrivateKey(_key);
        // readyRead comes with decrypted data, so _read() sees plain HTTP and needs no step for
        // the handshake.
        connect(socket, &QSslSocket::readyRead, this, [this, socket]() { _read(socket); });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        socket->startServerEncryption();
    }

private:
    void _read(QSslSocket* socket)
    {
        // A request may arrive in several pieces, so the bytes are kept per socket and looked at
        // afresh on each call. Until the blank line and the whole body are there, the function
        // returns and waits for the next readyRead.
        QByteArray& buffer = _buffers[socket];
        buffer += socket->readAll();
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            return;
        }
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        Request request;
        for (int i = 1; i < lines.size(); i++) {
            const QByteArray line = lines[i].trimmed();
            const int colon = line.indexOf(':');
            if (colon > 0) {
                request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
            }
        }
        // Without a Content-Length the body counts as empty and the request is complete at the
        // blank line. With the blank line at offset 120 and a length of 10, 120 + 4 + 10 = 134
        // bytes are needed.
        const int length = request.headers.value("content-length", "0").toInt();
        if (buffer.size() < headerEnd + 4 + length) {
            return;
        }
        request.body = buffer.mid(headerEnd + 4, length);
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        const QByteArray target = requestLine.value(1);
        const int question = target.indexOf('?');
        request.path = QString::fromLatin1(question < 0 ? target : target.left(question));
        request.rawQuery = question < 0 ? QByteArray() : target.mid(question + 1);
        request.query = QUrlQuery(QString::fromLatin1(request.rawQuery));
        // buffer refers to the entry removed here, so everything needed from it must have been
        // copied out before.
        _buffers.remove(socket);
        _requests.append(request);

        // The path must match exactly, without its query; a path with no prepared answer gets a
        // 404.
        const Answer answer = _answers.value(request.path, Answer{ 404, QByteArrayLiteral("not found"), 0 });
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " Status\r\n";
        reply += "Content-Type: text/plain; charset=utf-8\r\n";
        reply += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        reply += "Connection: close\r\n\r\n";
        reply += answer.body;
        // The client may hang up during the delay, and the socket is then deleted. The guard turns
        // null in that case and the reply is dropped.
        QPointer<QSslSocket> guard(socket);
        // Even a delay of 0 goes through the event loop, so the reply is written after _read() has
        // returned. disconnectFromHost() sends what is still pending before it closes.
        QTimer::singleShot(answer.delayMs, this, [guard, reply]() {
            if (guard) {
                guard->write(reply);
                guard->disconnectFromHost();
            }
        });
    }

    QTemporaryDir                   _folder;
    QSslCertificate                 _certificate;
    QSslKey                         _key;
    QHash<QSslSocket*, QByteArray>  _buffers;
    QHash<QString, Answer>          _answers;
    QList<Request>                  _requests;
    QString                         _error;
};

