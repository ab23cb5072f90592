#pragma once

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

// A loopback HTTP/1.1 server standing in for map, elevation and geocoding
// services. Every request is recorded (request target and headers) and
// answered by the handler: a status and body, after an optional delay, or
// never (a stalled service). One request per connection, or, with keep-alive
// set, one after another on a connection as a service keeps it open. It counts the
// requests it holds unanswered (in flight) and the most it held at once; a
// request whose client gave up no longer counts.
class LoopbackHttpServer : public QTcpServer
{
    Q_OBJECT

public:
    struct Request {
        QByteArray                  method;
        QByteArray                  target;   // path and query as sent
        QHash<QByteArray, QByteArray> headers; // names lower-cased
    };

    struct Response {
        int        status  = 200;
        QByteArray body;
        int        delayMs = 0;
        bool       stall   = false; // never answer
    };

    using Handler = std::function<Response(const Request&)>;

    explicit LoopbackHttpServer(QObject* parent = nullptr)
        : QTcpServer(parent)
    {
    }

    bool start() { return listen(QHostAddress::LocalHost, 0); }

    // "http://127.0.0.1:<port>"
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

    void setHandler(Handler handler) { _handler = std::move(handler); }
    void setKeepAlive(bool keepAlive) { _keepAlive = keepAlive; }

    const QList<Request>& requests() const { return _requests; }
    void clearRequests() { _requests.clear(); }

    int  inFlight() const { return _inFlight; }
    int  maxInFlight() const { return _maxInFlight; }
    void resetMaxInFlight() { _maxInFlight = _inFlight; }

signals:
    void requestReceived();

protected:
    void incomingConnection(qintptr socketDescriptor) override
    {
        auto socket = new QTcpSocket(this);
        socket->setSocketDescriptor(socketDescriptor);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket]() {
            _buffers[socket] += socket->readAll();
            const QByteArray buffer = _buffers.value(socket);
            const int end = buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            if (_keepAlive) {
                _buffers[socket] = buffer.mid(end + 4);
            } else {
                _buffers.remove(socket);
            }
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            Request request;
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            request.method = requestLine.value(0);
            request.target = requestLine.value(1);
            for (int i = 1; i < lines.count(); ++i) {
                const int colon = lines[i].indexOf(':');
                if (colon > 0) {
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
                }
            }
            _requests.append(request);
            const Response response = _handler ? _handler(request) : Response{404, {}, 0, false};
            _inFlight++;
            _maxInFlight = qMax(_maxInFlight, _inFlight);
            socket->setProperty("vntUnanswered", true);
            emit requestReceived();
            if (response.stall) {
                return;
            }
            QPointer<QTcpSocket> guarded(socket);
            auto answer = [this, guarded, response]() {
                if (!guarded || !guarded->property("vntUnanswered").toBool()) {
                    return;
                }
                guarded->setProperty("vntUnanswered", false);
                _inFlight--;
                QByteArray reply = "HTTP/1.1 " + QByteArray::number(response.status) + " X\r\n";
                reply += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
                reply += _keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
                reply += response.body;
                guarded->write(reply);
                if (!_keepAlive) {
                    guarded->disconnectFromHost();
                }
            };
            if (response.delayMs > 0) {
                QTimer::singleShot(response.delayMs, Qt::PreciseTimer, this, answer);
            } else {
                answer();
            }
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket]() {
            if (socket->property("vntUnanswered").toBool()) {
                socket->setProperty("vntUnanswered", false);
                _inFlight--;
            }
            _buffers.remove(socket);
            socket->deleteLater();
        });
    }

private:
    Handler                         _handler;
    bool                            _keepAlive = false;
    QHash<QTcpSocket*, QByteArray>  _buffers;
    QList<Request>                  _requests;
    int                             _inFlight    = 0;
    int                             _maxInFlight = 0;
};
