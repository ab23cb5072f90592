/*
 * Accepts TCP connections, logs the incoming bytes in one entry per connection and writes back
 * what the caller passes to send. The newest connection is the current one: it alone is logged and
 * written to.
 */
#include "SimulatedPod.h"

#include <QTcpSocket>

SimulatedPod::SimulatedPod(QObject* parent)
    : QObject(parent)
{
    connect(&_server, &QTcpServer::newConnection, this, [this]() {
        while (QTcpSocket* socket = _server.nextPendingConnection()) {
            connections++;
            _client = socket;
            received.append(QByteArray());
            connect(socket, &QTcpSocket::readyRead, this, [this, socket]() {
                const QByteArray bytes = socket->readAll();
                // Late bytes of an older connection are read but discarded, as they would
                // otherwise land in the newer connection's entry.
                if (socket == _client && !received.isEmpty()) {
                    received.last().append(bytes);
                }
            });
        }
    });
}

bool SimulatedPod::listen(const char* address, quint16 port)
{
    _address = QHostAddress(QString::fromLatin1(address));
    return _server.listen(_address, port);
}

bool SimulatedPod::relisten()
{
    _port = _port ? _port : _server.serverPort();
    return _server.listen(_address, _port);
}

void SimulatedPod::send(const QByteArray& bytes)
{
    if (_client) {
        _client->write(bytes);
        _client->flush();
    }
}

void SimulatedPod::goAway()
{
    // Read before close(), because serverPort() gives 0 once the server stops listening and
    // relisten() needs the number.
    _port = _server.serverPort();
    _server.close();
    if (_client) {
        _client->abort();
    }
}

int SimulatedPod::countOf(const QByteArray& haystack, const QByteArray& needle)
{
    int count = 0;
    // Resuming one byte further counts overlapping matches: AA occurs twice in AAA.
    for (int i = haystack.indexOf(needle); i >= 0; i = haystack.indexOf(needle, i + 1)) {
        count++;
    }
    return count;
}
