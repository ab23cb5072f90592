/*
 * Answers are registered per path, start() opens the port, and url() gives the address to hand to
 * the code under test. Each connection gathers its request until the header is complete, then
 * _answer writes the reply for that path and closes.
 */
#pragma once

#include <QHash>
#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

// A loopback HTTP/1.1 server standing in for the firmware servers: each path
// answers with fixed bytes, a status or a redirect. One request per
// connection; the requested paths are recorded.
class TinyHttpServer : public QTcpServer
{
    Q_OBJECT

public:
    struct Response {
        int        status = 200;
        QByteArray body;
        QByteArray location;   // for redirects
    };

    // Port 0 lets the system pick a free port, so authority() and url() are usable only after this
    // has returned true.
    bool start() { return listen(QHostAddress::LocalHost, 0); }

    // "127.0.0.1:port"
    QString authority() const { return QStringLiteral("127.0.0.1:%1").arg(serverPort()); }
    QString url(const QString& path) const { return QStringLiteral("http://%1%2").arg(authority(), path); }

    void setResponse(const QString& path, const QByteArray& body) { _responses.insert(path, Response { 200, body, {} }); }
    void setStatus(const QString& path, int status) { _responses.insert(path, Response { status, {}, {} }); }
    void setRedirect(const QString& path, const QByteArray& location) { _responses.insert(path, Response { 302, {}, location }); }

    QStringList requestedPaths() const { return _requested; }

protected:
    void incomingConnection(qintptr socketDescriptor) override
    {
        auto socket = new QTcpSocket(this);
        socket->setSocketDescriptor(socketDescriptor);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket]() {
            _buffers[socket] += socket->readAll();
            // A request may arrive in pieces; the blank line ends its header, and no body is
            // waited for.
            if (!_buffers[socket].contains("\r\n\r\n")) {
                return;
            }
            // "GET /a HTTP/1.1" gives the path "/a"; a line without a space gives an empty path.
            const QByteArray requestLine = _buffers[socket].left(_buffers[socket].indexOf("\r\n"));
            _buffers.remove(socket);
            const QString path = QString::fromUtf8(requestLine.split(' ').value(1));
            _requested.append(path);
            _answer(socket, _responses.value(path, Response { 404, {}, {} }));
        });
        // The server is the socket's parent, but each socket goes at its disconnect instead of
        // staying until the server ends.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    void _answer(QTcpSocket* socket, const Response& response)
    {
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(response.status) + " X\r\n";
        if (!response.location.isEmpty()) {
            reply += "Location: " + response.location + "\r\n";
        }
        reply += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        reply += "Connection: close\r\n\r\n";
        reply += response.body;
        socket->write(reply);
        // Closes only after the pending bytes are written, so the reply goes out whole.
        socket->disconnectFromHost();
    }

    QHash<QString, Response>        _responses;
    QHash<QTcpSocket*, QByteArray>  _buffers;
    QStringList                     _requested;
};
