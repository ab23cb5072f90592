#pragma once

#include "MavlinkTypes.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTimer>
#include <QString>

#include <cstdint>
#include <functional>

class SimulatedVehicle;

// The MAVLink FTP side of a simulated vehicle: a small in-memory file tree
// served through FILE_TRANSFER_PROTOCOL (open read-only, read, burst read,
// reset and terminate sessions), answering as component componentId, with
// faults a test switches on (Naks, silence, lost burst packets, replies that
// claim more data than a request can carry or lie beyond the file).
// Listens to the vehicle's messageReceived, so it works beside any responder.
class SimulatedFtpServer : public QObject
{
    Q_OBJECT

public:
    explicit SimulatedFtpServer(SimulatedVehicle* vehicle, uint8_t componentId = 1);

    static constexpr int dataMax = 239;

    // Adds or replaces a file ("/fs/x.json").
    void setFile(const QString& path, const QByteArray& contents) { _files.insert(path, contents); }

    // Packets per burst; the last one carries burstComplete.
    void setBurstPackets(int packets) { _burstPackets = packets; }
    // Whether burst packet number n (counted over the whole session from 0) is lost.
    using DropFilter = std::function<bool(int packet)>;
    void setBurstDropFilter(DropFilter filter) { _burstDrop = std::move(filter); }

    // Answers every request of opcode with a Nak carrying errorCode.
    void setNak(uint8_t opcode, uint8_t errorCode) { _naks.insert(opcode, errorCode); }
    void clearNaks() { _naks.clear(); }
    // Ignores the next count requests of opcode (-1: all of them).
    void setSilent(uint8_t opcode, int count = -1) { _silent.insert(opcode, count); }
    // Data replies claim this size (above 239 to test the client's checks); 0 is off.
    void setReplySizeOverride(uint8_t size) { _replySizeOverride = size; }
    // Data replies carry an offset this far beyond the end of the file; 0 is off.
    void setReplyOffsetBeyondFile(uint32_t distance) { _offsetBeyond = distance; }
    // The size an open reports instead of the real one; -1 is off.
    void setReportedSize(qint64 size) { _reportedSize = size; }
    // Open acknowledgements carry this data size instead of 4; -1 is off.
    void setOpenAckSize(int size) { _openAckSize = size; }
    // Keeps sending the first packet sent of the latest burst again, every
    // periodMsecs, as a confused server might (0 is off).
    void setRepeatFirstBurstPacket(int periodMsecs);

    // Requests received, in order (opcode and header fields).
    struct Received {
        uint8_t  opcode;
        uint16_t seqNumber;
        uint32_t offset;
        uint8_t  size;
        uint8_t  targetComponent;
        QString  path;   // the data as text, for opens
    };
    QList<Received> received() const { return _received; }
    int requests(uint8_t opcode) const;

private:
    void _handle(const mavlink_message_t& message);
    void _reply(const mavlink_message_t& request, QByteArray requestPayload);
    void _send(uint8_t targetSystem, uint8_t targetComponent, const QByteArray& ftpPayload);
    QByteArray _ack(const QByteArray& request, uint16_t seqNumber, uint32_t offset, const QByteArray& data, bool burstComplete = false) const;
    QByteArray _nak(const QByteArray& request, uint8_t errorCode) const;

    SimulatedVehicle*      _vehicle;
    uint8_t                _componentId;
    uint8_t                _sequence = 0;
    QMap<QString, QByteArray> _files;
    QString                _openFile;
    uint8_t                _session  = 0;
    int                    _burstPackets = 8;
    int                    _burstPacketCount = 0;
    DropFilter             _burstDrop;
    QHash<uint8_t, uint8_t> _naks;
    QHash<uint8_t, int>    _silent;
    uint8_t                _replySizeOverride = 0;
    uint32_t               _offsetBeyond = 0;
    qint64                 _reportedSize = -1;
    int                    _openAckSize  = -1;
    QList<Received>        _received;
    QTimer*                _repeatTimer = nullptr;
    QByteArray             _repeatPacket;
    uint8_t                _repeatSystem = 0;
    uint8_t                _repeatComponent = 0;
};
