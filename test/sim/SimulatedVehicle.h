#pragma once

#include "MavlinkTypes.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <cstdint>
#include <functional>

class QIODevice;
class QUdpSocket;

// A minimal vehicle for tests: it speaks MAVLink over a UDP socket bound to
// an ephemeral loopback port, sends HEARTBEATs at a rate to the station's
// port, and parses what the station sends back. Attached to a stream device
// instead (a TCP connection, the far end of a pseudo-terminal) it talks over
// that device.
//
// Frames are built here from the codec's tables and checksum with the
// vehicle's own sequence counter and framing version, so no channel of the
// station's codec is touched. Extend it with the answers later tests need.
// Lives on the thread that made it (normally the test's main thread).
class SimulatedVehicle : public QObject
{
    Q_OBJECT

public:
    explicit SimulatedVehicle(uint8_t systemId = 1, uint8_t componentId = 1, QObject* parent = nullptr);
    ~SimulatedVehicle() override;

    // Binds the socket to 127.0.0.1 on an ephemeral port. False on failure.
    bool bind();
    quint16 localPort() const;

    // Where frames go: normally the station's UDP link port on loopback.
    void setStation(quint16 port, const QHostAddress& address = QHostAddress::LocalHost);

    // Talks over device (kept, not owned) instead of UDP: send() writes to it
    // and what it reads is parsed. Null goes back to UDP.
    void attach(QIODevice* device);

    uint8_t systemId() const    { return _systemId; }
    uint8_t componentId() const { return _componentId; }

    // 1 or 2: framing of the frames the vehicle builds (default 2).
    void setMavlinkVersion(int version) { _mavlinkVersion = version; }
    int  mavlinkVersion() const         { return _mavlinkVersion; }
    // Sequence number of the next frame.
    void setNextSequence(uint8_t sequence) { _sequence = sequence; }

    // HEARTBEAT fields.
    void setAutopilot(uint8_t autopilot)       { _autopilot = autopilot; }
    void setVehicleType(uint8_t type)          { _vehicleType = type; }
    void setBaseMode(uint8_t baseMode)         { _baseMode = baseMode; }
    void setCustomMode(uint32_t customMode)    { _customMode = customMode; }
    uint8_t  baseMode() const                  { return _baseMode; }
    uint32_t customMode() const                { return _customMode; }
    void setSystemStatus(uint8_t systemStatus) { _systemStatus = systemStatus; }

    // Called for every message from the station, after it is recorded: the
    // place for a test's answers (acknowledgements, parameters, refusals).
    // An empty responder answers nothing.
    using Responder = std::function<void(const mavlink_message_t& message)>;
    void setResponder(Responder responder) { _responder = std::move(responder); }
    Responder responder() const { return _responder; }

    // How the vehicle answers COMMAND_LONG and COMMAND_INT, before the
    // responder runs. Nothing is answered unless a test asks for it.
    enum class CommandAnswer {
        Silent,                 // no acknowledgement
        Accept,                 // COMMAND_ACK ACCEPTED
        Refuse,                 // COMMAND_ACK with the given result
        InProgressThenAccept,   // IN_PROGRESS at once, ACCEPTED a little later
    };
    // For every command, or (second form) for one MAV_CMD only.
    void setCommandAnswer(CommandAnswer answer, uint8_t refuseResult = 4 /* MAV_RESULT_FAILED */);
    void setCommandAnswer(int command, CommandAnswer answer, uint8_t refuseResult = 4);
    // An accepted arm/disarm command and every SET_MODE change what the
    // heartbeats report (armed bit, base and custom mode).
    // Payload sent (as message msgid) after an accepted MAV_CMD_REQUEST_MESSAGE
    // for msgid; a request for any other message is only acknowledged.
    void setRequestedMessage(uint32_t msgid, const QByteArray& payload) { _requestedMessages.insert(msgid, payload); }
    // Message msgid with payload sent delayMs after command is accepted
    // (e.g. PROTOCOL_VERSION after MAV_CMD_REQUEST_PROTOCOL_VERSION).
    void setCommandMessage(int command, uint32_t msgid, const QByteArray& payload, int delayMs = 0);
    // A vehicle that answers the station's connect requests: 519 with
    // PROTOCOL_VERSION (max 200) and 520 with AUTOPILOT_VERSION carrying
    // capabilities and a uid2, both acknowledged.
    void answerConnectRequests(uint64_t capabilities = 0xE20C);
    // The flight software version that AUTOPILOT_VERSION reports (1.13.2
    // unless set); takes effect for answers set up before or after.
    void setFlightVersion(int major, int minor, int patch);
    // Stream intervals (µs) of messages: an accepted MAV_CMD_GET_MESSAGE_INTERVAL
    // for a listed message is answered with MESSAGE_INTERVAL before its
    // acknowledgement; an accepted MAV_CMD_SET_MESSAGE_INTERVAL stores the new one.
    void setMessageInterval(uint32_t msgid, int32_t intervalUs) { _messageIntervals.insert(msgid, intervalUs); }
    int32_t messageInterval(uint32_t msgid) const { return _messageIntervals.value(msgid); }
    // Messages of one id received since the last clear.
    QList<mavlink_message_t> receivedMessages(uint32_t msgid) const;
    // Sends a COMMAND_ACK for command with result, from sourceComponent
    // (0: the vehicle's own component).
    void sendCommandAck(int command, uint8_t result, uint8_t targetSystem, uint8_t targetComponent,
                        uint8_t sourceComponent = 0);
    // The same with the progress and result_param2 fields (a calibration's
    // percent and step states).
    void sendCommandAck(int command, uint8_t result, uint8_t targetSystem, uint8_t targetComponent,
                        uint8_t sourceComponent, uint8_t progress, int32_t resultParam2);
    // A further component of this vehicle (a WiFi bridge, a camera): commands
    // addressed to it are acknowledged from it.
    void addComponent(uint8_t componentId) { _extraComponents.insert(componentId); }

    // An image sent with the image-transfer messages: a DATA_TRANSMISSION_HANDSHAKE
    // announcing type, width, height, announcedSize bytes (data's size when 0)
    // and the packet count, then data in ENCAPSULATED_DATA packets of payload
    // bytes with sequence numbers from 0.
    void sendImage(uint8_t type, uint16_t width, uint16_t height, const QByteArray& data,
                   uint8_t payload = 253, uint32_t announcedSize = 0);

    // The vendor's terrain reroute. A MORVIK_AUTOROUTE_REQUEST (414) from
    // componentId (0: the vehicle's own), coordinates in degrees, altitudes in
    // metres, as the vendor's flight controller sends it.
    bool sendRouteRequest(double startLatitude, double startLongitude, int32_t startAltitude,
                          double endLatitude, double endLongitude, int32_t endAltitude,
                          uint8_t routeType, uint8_t routeOption, uint8_t componentId = 0);
    // The station's MORVIK_AUTOROUTE_ACK (415) answers received since the
    // last clear, in order. 415 is not in the codec's parser table, so they
    // are read from the received bytes and verified here with the message's
    // own CRC extra (80), as the vendor's flight controller does.
    struct RouteAck {
        uint8_t targetSystem    = 0;
        uint8_t targetComponent = 0;
        uint8_t routeType       = 0;
        uint8_t routeOption     = 0;
        uint8_t status          = 0;
        uint8_t senderSystem    = 0;
        uint8_t senderComponent = 0;
        int     payloadLength   = 0;   // bytes on the wire (trailing zeros trimmed)
    };
    QList<RouteAck> routeAcks() const { return _routeAcks; }

    void startHeartbeats(int intervalMs = 1000);
    void stopHeartbeats();

    // Frame of a message with the vehicle's ids, version and next sequence
    // number (which advances). payload holds the message's wire payload;
    // it is cut or zero-filled to the message's length.
    QByteArray frame(uint32_t msgid, const QByteArray& payload);
    // The bytes of a packed MAVLink message record, as frame() takes them.
    template<class Record>
    static QByteArray payloadOf(const Record& record)
    {
        return QByteArray(reinterpret_cast<const char*>(&record), static_cast<int>(sizeof(record)));
    }
    QByteArray heartbeatFrame();
    // Frame of a message from another component of this vehicle (a camera, a
    // gimbal, a companion computer): it numbers its frames with a counter of
    // its own, as every MAVLink sender does, starting at 0.
    QByteArray componentFrame(uint8_t componentId, uint32_t msgid, const QByteArray& payload);
    // Sequence number of that component's next frame.
    void setNextComponentSequence(uint8_t componentId, uint8_t sequence) { _componentSequences[componentId] = sequence; }

    // A complete frame with everything given, checksum computed with the
    // message's CRC extra (0 for an id the codec does not know).
    static QByteArray buildFrame(int version, uint8_t sequence, uint8_t systemId, uint8_t componentId,
                                 uint32_t msgid, const QByteArray& payload);

    // Sends bytes as one datagram to the station (or writes them to the
    // attached device). True when they all went out.
    bool send(const QByteArray& bytes);
    bool sendHeartbeat() { return send(heartbeatFrame()); }

    // Messages received from the station since the last clear.
    QList<mavlink_message_t> receivedMessages() const { return _received; }
    void clearReceived() { _received.clear(); _routeAcks.clear(); }
    // Raw datagrams (or chunks read from the attached device), in order.
    QList<QByteArray> receivedDatagrams() const { return _datagrams; }

signals:
    void messageReceived(const mavlink_message_t& message);
    void datagramReceived(const QByteArray& datagram);

private slots:
    void _readDatagrams();
    void _readDevice();

private:
    uint8_t      _systemId;
    uint8_t      _componentId;
    int          _mavlinkVersion = 2;
    uint8_t      _sequence       = 0;
    uint8_t      _autopilot      = 12;   // PX4
    uint8_t      _vehicleType    = 2;    // quadrotor
    uint8_t      _baseMode       = 0;
    uint32_t     _customMode     = 0;
    uint8_t      _systemStatus   = 4;    // MAV_STATE_ACTIVE
    Responder    _responder;
    QSet<uint8_t> _extraComponents;
    QHash<uint8_t, uint8_t> _componentSequences;   // next sequence of the other components' frames
    uint32_t      _flightVersion = (1u << 24) | (13u << 16) | (2u << 8) | 255u;   // 1.13.2 official
    bool          _answersConnect = false;
    uint64_t      _connectCapabilities = 0;
    QUdpSocket*  _socket         = nullptr;
    QIODevice*   _device         = nullptr;
    QHostAddress _stationAddress = QHostAddress::LocalHost;
    quint16      _stationPort    = 0;
    QTimer       _heartbeatTimer;

    mavlink_message_t _parseBuffer{};
    mavlink_status_t  _parseStatus{};
    void _parse(const QByteArray& bytes);
    void _collectRouteAcks(const QByteArray& bytes);
    QList<RouteAck> _routeAcks;
    void _answer(const mavlink_message_t& message);
    void _answerCommand(int command, const float params[7], uint8_t targetSystem, uint8_t targetComponent,
                        uint8_t commandComponent);
    void _answerMessageInterval(int command, const float params[7]);

    struct AnswerRule {
        CommandAnswer answer       = CommandAnswer::Silent;
        uint8_t       refuseResult = 4;
    };
    AnswerRule                  _defaultAnswer;
    QHash<int, AnswerRule>      _commandAnswers;
    QHash<uint32_t, QByteArray> _requestedMessages;
    struct CommandMessage {
        uint32_t   msgid   = 0;
        QByteArray payload;
        int        delayMs = 0;
    };
    QHash<int, CommandMessage>  _commandMessages;
    QHash<uint32_t, int32_t>    _messageIntervals;

    QList<mavlink_message_t> _received;
    QList<QByteArray>        _datagrams;
};
