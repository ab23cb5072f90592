#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// A network gimbal pod on a loopback address: accepts the station's TCP
// connection, records every byte it is sent (one entry per connection) and
// answers with what the test scripts. It speaks no protocol of its own: the
// tests compare the frames it received and send the pod's replies.
class SimulatedPod : public QObject
{
    Q_OBJECT

public:
    explicit SimulatedPod(QObject* parent = nullptr);

    // Listens on address (a 127.x.y.z address keeps pods of one test apart);
    // port 0 picks a free one.
    bool    listen(const char* address, quint16 port = 0);
    // Listens again on the address and port of the last listen().
    bool    relisten();
    quint16 port() const { return _server.serverPort(); }
    QString address() const { return _address.toString(); }
    // Bytes to the station on the current connection.
    void    send(const QByteArray& bytes);
    // Ends the station's connection and stops listening.
    void    goAway();
    // What the current connection received so far.
    QByteArray current() const { return received.isEmpty() ? QByteArray() : received.last(); }
    // How often frame occurs in what the current connection received.
    int     countOf(const QByteArray& frame) const { return countOf(current(), frame); }
    static int countOf(const QByteArray& haystack, const QByteArray& needle);

    int               connections = 0;
    QList<QByteArray> received;   // one entry per connection

private:
    QTcpServer           _server;
    QPointer<QTcpSocket> _client;
    QHostAddress         _address;
    quint16              _port = 0;
};
