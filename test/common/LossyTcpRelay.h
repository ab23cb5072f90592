#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdint>
#include <functional>

// Sits between ground-station clients and one TCP peer (a simulator) and
// passes MAVLink frames whole, dropping a seeded fraction of them: a lossy
// radio that never tears a frame. Bytes that do not start a frame are passed
// on as they come.
//
// Several clients may connect at once (the station and a bare reference
// client, say). What they send goes to the peer; what the peer sends goes to
// every client, except LOG_DATA, which goes only to the client that sent the
// last LOG_REQUEST_DATA, so one client's download never loads the other.
//
// Lives on the thread that made it; the peer connection is opened when the
// first client connects (a simulator that boots on its first client).
class LossyTcpRelay : public QObject
{
public:
    // Listens on listenPort (0: any free one; port() tells).
    LossyTcpRelay(quint16 peerPort, quint32 seed, quint16 listenPort = 0)
        : _peerPort(peerPort), _random(seed)
    {
        _server.listen(QHostAddress::LocalHost, listenPort);
        connect(&_server, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket* client = _server.nextPendingConnection()) {
                client->setParent(this);
                // Frames go on as they come: Nagle's algorithm would hold the
                // last frame of a burst until the far end's delayed ACK.
                client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                _clients.append(Client{ client, QByteArray() });
                if (_peer.state() == QAbstractSocket::UnconnectedState) {
                    _peer.connectToHost(QHostAddress::LocalHost, _peerPort);
                }
                connect(client, &QIODevice::readyRead, this, [this, client]() { _fromClient(client); });
                connect(client, &QAbstractSocket::disconnected, this, [this, client]() { _forget(client); });
            }
        });
        connect(&_peer, &QAbstractSocket::connected, this, [this]() { _peer.setSocketOption(QAbstractSocket::LowDelayOption, 1); });
        connect(&_peer, &QIODevice::readyRead, this, [this]() { _fromPeer(); });
    }

    quint16 port() const { return _server.serverPort(); }

    // The fraction of frames dropped, in both directions; with only, only
    // frames of these message ids are dropped (the rest all pass).
    void setLoss(double loss, const QSet<uint32_t>& only = {})
    {
        _loss = loss;
        _lossyIds = only;
    }
    // Drops the next frame from the peer for which match(msgid, payload)
    // holds, whatever the loss (a single frame lost on purpose).
    using Match = std::function<bool(uint32_t msgid, const QByteArray& payload)>;
    void dropNextFromPeer(const Match& match) { _dropNext = match; }
    bool dropPending() const { return static_cast<bool>(_dropNext); }
    // Sends whole frames to every client between the peer's frames (another
    // sender on the same link, as a camera beside the autopilot).
    void sendToClients(const QByteArray& frames)
    {
        for (const Client& client : qAsConst(_clients)) {
            if (client.socket) {
                client.socket->write(frames);
            }
        }
    }
    int passed() const  { return _passed; }
    int dropped() const { return _dropped; }

private:
    static constexpr uint32_t kLogRequestData = 119;   // LOG_REQUEST_DATA
    static constexpr uint32_t kLogData        = 120;   // LOG_DATA

    struct Client {
        QPointer<QTcpSocket> socket;
        QByteArray           buffer;
    };

    // One whole frame at the front of bytes (from at): its length, 0 when it
    // is not complete yet, -1 when at does not start a frame.
    static int _frameLength(const QByteArray& bytes, int at, uint32_t* msgid)
    {
        const int left = bytes.size() - at;
        const auto byte = [&](int i) { return static_cast<uint8_t>(bytes[at + i]); };
        const uint8_t stx = byte(0);
        if (stx == 0xFD) {
            if (left < 10) {
                return 0;
            }
            const bool signed_ = (byte(2) & 0x01) != 0;
            const int length = 12 + byte(1) + (signed_ ? 13 : 0);
            *msgid = byte(7) | (uint32_t(byte(8)) << 8) | (uint32_t(byte(9)) << 16);
            return left < length ? 0 : length;
        }
        if (stx == 0xFE) {
            if (left < 6) {
                return 0;
            }
            const int length = 8 + byte(1);
            *msgid = byte(5);
            return left < length ? 0 : length;
        }
        return -1;
    }

    // The payload of the whole frame of length bytes at at.
    static QByteArray _payload(const QByteArray& bytes, int at, int length)
    {
        const bool v2 = static_cast<uint8_t>(bytes[at]) == 0xFD;
        const int header = v2 ? 10 : 6;
        const int payloadLength = static_cast<uint8_t>(bytes[at + 1]);
        return payloadLength <= length - header ? bytes.mid(at + header, payloadLength) : QByteArray();
    }

    // Passes the whole frames of buffer on through send(bytes, msgid),
    // dropping some; keeps an incomplete frame for the next read.
    template<class Send>
    void _pass(QByteArray& buffer, Send send, bool fromPeer = false)
    {
        int at = 0;
        while (at < buffer.size()) {
            uint32_t msgid = 0;
            const int length = _frameLength(buffer, at, &msgid);
            if (length == 0) {
                break;   // the frame is not complete yet
            }
            if (length < 0) {
                // Not a frame start: pass up to the next one.
                int next = at + 1;
                while (next < buffer.size() && static_cast<uint8_t>(buffer[next]) != 0xFD
                       && static_cast<uint8_t>(buffer[next]) != 0xFE) {
                    next++;
                }
                send(buffer.mid(at, next - at), UINT32_MAX);
                at = next;
                continue;
            }
            const bool lossy = _lossyIds.isEmpty() || _lossyIds.contains(msgid);
            if (fromPeer && _dropNext && _dropNext(msgid, _payload(buffer, at, length))) {
                _dropNext = nullptr;
                _dropped++;
            } else if (lossy && _loss > 0 && _random.generateDouble() < _loss) {
                _dropped++;
            } else {
                _passed++;
                send(buffer.mid(at, length), msgid);
            }
            at += length;
        }
        buffer.remove(0, at);
    }

    void _fromClient(QTcpSocket* client)
    {
        for (Client& c : _clients) {
            if (c.socket != client) {
                continue;
            }
            c.buffer += client->readAll();
            QByteArray out;
            _pass(c.buffer, [&](const QByteArray& frame, uint32_t msgid) {
                if (msgid == kLogRequestData) {
                    _downloader = client;
                }
                out += frame;
            });
            if (!out.isEmpty()) {
                _peer.write(out);
            }
            return;
        }
    }

    void _fromPeer()
    {
        _peerBuffer += _peer.readAll();
        QList<QByteArray> out;
        for (int i = 0; i < _clients.size(); i++) {
            out.append(QByteArray());
        }
        _pass(_peerBuffer, [&](const QByteArray& frame, uint32_t msgid) {
            for (int i = 0; i < _clients.size(); i++) {
                if (msgid != kLogData || _clients[i].socket == _downloader) {
                    out[i] += frame;
                }
            }
        }, true);
        for (int i = 0; i < _clients.size(); i++) {
            if (_clients[i].socket && !out[i].isEmpty()) {
                _clients[i].socket->write(out[i]);
            }
        }
    }

    void _forget(QTcpSocket* client)
    {
        for (int i = 0; i < _clients.size(); i++) {
            if (_clients[i].socket == client) {
                _clients.removeAt(i);
                break;
            }
        }
        client->deleteLater();
    }

    QTcpServer           _server;
    QList<Client>        _clients;
    QPointer<QTcpSocket> _downloader;
    QTcpSocket           _peer;
    QByteArray           _peerBuffer;
    quint16              _peerPort;
    double               _loss = 0;
    QSet<uint32_t>       _lossyIds;
    QRandomGenerator     _random;
    int                  _passed  = 0;
    int                  _dropped = 0;
    Match                _dropNext;
};
