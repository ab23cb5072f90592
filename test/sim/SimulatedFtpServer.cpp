/*
 * Answers file transfer requests that arrive as messages of the simulated vehicle. _handle filters
 * and records each request and may swallow it; _reply then keeps the single open file and session
 * and builds answers with _ack or _nak, which _send wraps in a frame for the requester. A client
 * has to open a file first and quote the returned session in its reads. Fault settings are
 * consulted along this path, so they apply from the next request on.
 */
#include "SimulatedFtpServer.h"
#include "SimulatedVehicle.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_file_transfer_protocol.h"

#include <QtEndian>

#include <cstring>

namespace {

// Offsets in the 251-byte FTP record.
constexpr int kSeq = 0, kSession = 2, kOpcode = 3, kSize = 4, kReqOpcode = 5, kBurstComplete = 6, kOffset = 8, kData = 12;
// 12 header bytes plus the 239 data bytes of dataMax fill the record exactly.
constexpr int kRecordSize = 251;

constexpr uint8_t kCmdTerminateSession = 1, kCmdResetSessions = 2, kCmdOpenFileRO = 4, kCmdReadFile = 5, kCmdBurstReadFile = 15;
constexpr uint8_t kRspAck = 128, kRspNak = 129;
constexpr uint8_t kErrFail = 1, kErrInvalidSession = 4, kErrEOF = 6, kErrUnknownCommand = 7, kErrFileNotFound = 10;

uint16_t seqOf(const QByteArray& r)    { return qFromLittleEndian<quint16>(r.constData() + kSeq); }
uint32_t offsetOf(const QByteArray& r) { return qFromLittleEndian<quint32>(r.constData() + kOffset); }
uint8_t  byteAt(const QByteArray& r, int i) { return static_cast<uint8_t>(r.at(i)); }

} // namespace

// The vehicle is also the QObject parent, so it deletes this server together with itself.
SimulatedFtpServer::SimulatedFtpServer(SimulatedVehicle* vehicle, uint8_t componentId)
    : QObject(vehicle)
    , _vehicle(vehicle)
    , _componentId(componentId)
{
    connect(vehicle, &SimulatedVehicle::messageReceived, this, &SimulatedFtpServer::_handle);
}

// Deleting the old timer and clearing the packet makes each call start afresh, and a period of 0
// or less stops there. The new timer is not started here because there is no packet to repeat yet;
// _reply starts it once a burst supplies one.
void SimulatedFtpServer::setRepeatFirstBurstPacket(int periodMsecs)
{
    delete _repeatTimer;
    _repeatTimer = nullptr;
    _repeatPacket.clear();
    if (periodMsecs <= 0) {
        return;
    }
    _repeatTimer = new QTimer(this);
    _repeatTimer->setInterval(periodMsecs);
    connect(_repeatTimer, &QTimer::timeout, this, [this]() { _send(_repeatSystem, _repeatComponent, _repeatPacket); });
}

// Requests that were silenced or refused are counted too, since _handle records them before
// deciding on an answer.
int SimulatedFtpServer::requests(uint8_t opcode) const
{
    int count = 0;
    for (const Received& r : _received) {
        count += r.opcode == opcode ? 1 : 0;
    }
    return count;
}

void SimulatedFtpServer::_handle(const mavlink_message_t& message)
{
    if (message.msgid != MAVLINK_MSG_ID_FILE_TRANSFER_PROTOCOL) {
        return;
    }
    mavlink_file_transfer_protocol_t ftp;
    mavlink_msg_file_transfer_protocol_decode(&message, &ftp);
    // The match is exact, so requests for another component of the same vehicle are neither
    // recorded nor answered.
    if (ftp.target_system != _vehicle->systemId() || ftp.target_component != _componentId) {
        return;
    }
    const QByteArray request(reinterpret_cast<const char*>(ftp.payload), kRecordSize);
    const uint8_t opcode = byteAt(request, kOpcode);
    const uint8_t size   = byteAt(request, kSize);
    // The size is stored as the client claimed it, but the text is read from at most dataMax bytes
    // so that an oversized claim can't run past the record.
    _received.append({ opcode, seqOf(request), offsetOf(request), size, ftp.target_component,
                       QString::fromUtf8(request.constData() + kData, qMin<int>(size, dataMax)) });

    auto silent = _silent.find(opcode);
    // A positive count is used up one request at a time: 2 swallows two requests, then the entry
    // stays at 0 and lets the rest through. A negative count is never decremented and so silences
    // the opcode until it is set again.
    if (silent != _silent.end() && silent.value() != 0) {
        if (silent.value() > 0) {
            --silent.value();
        }
        return;
    }
    _reply(message, request);
}

// Takes the request by value because an open writes the new session number into it, and _ack
// copies the session from there into the reply.
void SimulatedFtpServer::_reply(const mavlink_message_t& message, QByteArray request)
{
    const uint8_t  opcode = byteAt(request, kOpcode);
    const uint16_t seq    = seqOf(request);
    const uint32_t offset = offsetOf(request);
    const uint8_t  sys    = message.sysid;
    const uint8_t  comp   = message.compid;

    // A forced refusal comes before the switch, so it changes no state: a refused open leaves the
    // earlier file and session in place.
    if (_naks.contains(opcode)) {
        _send(sys, comp, _nak(request, _naks.value(opcode)));
        return;
    }

    switch (opcode) {
    case kCmdOpenFileRO: {
        const QString path = QString::fromUtf8(request.constData() + kData, qMin<int>(byteAt(request, kSize), dataMax));
        if (!_files.contains(path)) {
            _send(sys, comp, _nak(request, kErrFileNotFound));
            return;
        }
        // There is one session at a time, so a second open replaces the first file and makes reads
        // with the old session number fail.
        _openFile = path;
        ++_session;
        request[kSession] = static_cast<char>(_session);
        const qint64 reported = _reportedSize >= 0 ? _reportedSize : _files.value(path).size();
        QByteArray sizeBytes(4, '\0');
        qToLittleEndian<quint32>(static_cast<quint32>(reported), sizeBytes.data());
        QByteArray ack = _ack(request, static_cast<uint16_t>(seq + 1), 0, sizeBytes);
        // Only the size field changes; the four bytes of the file length are still in the data.
        if (_openAckSize >= 0) {
            ack[kSize] = static_cast<char>(_openAckSize);
        }
        _send(sys, comp, ack);
        return;
    }
    case kCmdReadFile:
    case kCmdBurstReadFile: {
        if (_openFile.isEmpty() || byteAt(request, kSession) != _session) {
            _send(sys, comp, _nak(request, kErrInvalidSession));
            return;
        }
        const QByteArray contents = _files.value(_openFile);
        // An offset equal to the length is already past the last byte, so an empty file gets the
        // end-of-file answer on its first read.
        if (offset >= static_cast<uint32_t>(contents.size())) {
            _send(sys, comp, _nak(request, kErrEOF));
            return;
        }
        if (opcode == kCmdReadFile) {
            const QByteArray data = contents.mid(static_cast<int>(offset), qMin<int>(byteAt(request, kSize), dataMax));
            _send(sys, comp, _ack(request, static_cast<uint16_t>(seq + 1), offset, data));
            return;
        }
        // A burst sends full packets whatever size was requested. For 500 bytes from offset 0 with
        // sequence 10, packets start at 0, 239 and 478 with sequences 11, 12 and 13; the third
        // holds 22 bytes and is marked last.
        uint32_t at = offset;
        for (int i = 0; i < _burstPackets && at < static_cast<uint32_t>(contents.size()); ++i) {
            const QByteArray data = contents.mid(static_cast<int>(at), dataMax);
            const bool last = i == _burstPackets - 1 || at + static_cast<uint32_t>(data.size()) >= static_cast<uint32_t>(contents.size());
            // A dropped packet still uses up its sequence number and offset, so the client sees a
            // gap. Dropping the last one also loses the burstComplete mark. The counter runs on
            // across bursts.
            const bool drop = _burstDrop && _burstDrop(_burstPacketCount);
            ++_burstPacketCount;
            if (!drop) {
                const QByteArray packet = _ack(request, static_cast<uint16_t>(seq + 1 + i), at, data, last);
                // An empty _repeatPacket means nothing has been captured yet. As this sits inside
                // the drop check, the captured packet is one that was really sent.
                if (_repeatTimer && _repeatPacket.isEmpty()) {
                    _repeatPacket    = packet;
                    _repeatSystem    = sys;
                    _repeatComponent = comp;
                    _repeatTimer->start();
                }
                _send(sys, comp, packet);
            }
            at += static_cast<uint32_t>(data.size());
        }
        return;
    }
    case kCmdResetSessions:
    case kCmdTerminateSession:
        // _session keeps its value, so the next open hands out a different number. The session
        // named in the request is not compared.
        _openFile.clear();
        _send(sys, comp, _ack(request, static_cast<uint16_t>(seq + 1), 0, QByteArray()));
        return;
    default:
        _send(sys, comp, _nak(request, kErrUnknownCommand));
        return;
    }
}

QByteArray SimulatedFtpServer::_ack(const QByteArray& request, uint16_t seqNumber, uint32_t offset,
                                    const QByteArray& data, bool burstComplete) const
{
    QByteArray reply(kRecordSize, '\0');
    qToLittleEndian<quint16>(seqNumber, reply.data() + kSeq);
    reply[kSession]       = request[kSession];
    reply[kOpcode]        = static_cast<char>(kRspAck);
    reply[kReqOpcode]     = request[kOpcode];
    reply[kBurstComplete] = burstComplete ? 1 : 0;
    reply[kSize]          = static_cast<char>(data.size());
    // The request's opcode decides, so the offset and size faults touch read and burst replies but
    // leave open and reset acknowledgements alone.
    const bool dataReply  = byteAt(request, kOpcode) == kCmdReadFile || byteAt(request, kOpcode) == kCmdBurstReadFile;
    uint32_t   replyOffset = offset;
    if (dataReply && _offsetBeyond != 0) {
        // For a 1000-byte file and a distance of 50 the reply claims offset 1050, while its data
        // still comes from the offset really asked for.
        replyOffset = static_cast<uint32_t>(_files.value(_openFile).size()) + _offsetBeyond;
    }
    if (dataReply && _replySizeOverride != 0) {
        reply[kSize] = static_cast<char>(_replySizeOverride);
    }
    qToLittleEndian<quint32>(replyOffset, reply.data() + kOffset);
    // Copies the real data, capped at dataMax, whatever size the header claims, so an override
    // can't overrun the record.
    std::memcpy(reply.data() + kData, data.constData(), static_cast<size_t>(qMin(data.size(), dataMax)));
    return reply;
}

QByteArray SimulatedFtpServer::_nak(const QByteArray& request, uint8_t errorCode) const
{
    QByteArray reply(kRecordSize, '\0');
    qToLittleEndian<quint16>(static_cast<quint16>(seqOf(request) + 1), reply.data() + kSeq);
    reply[kSession]   = request[kSession];
    reply[kOpcode]    = static_cast<char>(kRspNak);
    reply[kReqOpcode] = request[kOpcode];
    reply[kSize]      = 1;
    // The data is a single error byte; a code of 0 is sent as kErrFail so that a refusal always
    // carries an error.
    reply[kData]      = static_cast<char>(errorCode == 0 ? kErrFail : errorCode);
    return reply;
}

// Puts three bytes before the record: a zero, then the system and component the reply is for.
// _sequence counts frames, not FTP requests, so a repeated packet gets a new frame number around
// an unchanged FTP sequence.
void SimulatedFtpServer::_send(uint8_t targetSystem, uint8_t targetComponent, const QByteArray& ftpPayload)
{
    QByteArray payload(3, '\0');
    payload[1] = static_cast<char>(targetSystem);
    payload[2] = static_cast<char>(targetComponent);
    payload.append(ftpPayload);
    _vehicle->send(SimulatedVehicle::buildFrame(2, _sequence++, _vehicle->systemId(), _componentId,
                                                MAVLINK_MSG_ID_FILE_TRANSFER_PROTOCOL, payload));
}
