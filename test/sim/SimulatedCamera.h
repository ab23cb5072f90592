#pragma once

#include "MavlinkTypes.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>

class SimulatedVehicle;

// A MAVLink camera component of a SimulatedVehicle: heartbeats of
// MAV_TYPE_CAMERA from its own component id, CAMERA_INFORMATION in answer to
// MAV_CMD_REQUEST_MESSAGE (512) for message 259, and scripted
// acknowledgements of the commands addressed to it, and extended parameters
// (PARAM_EXT_SET answered by PARAM_EXT_ACK, PARAM_EXT_REQUEST_READ by
// PARAM_EXT_VALUE) with scripted results and delays. Its frames go out through
// the vehicle's socket (or attached device) with the vehicle's system id.
class SimulatedCamera : public QObject
{
    Q_OBJECT

public:
    SimulatedCamera(SimulatedVehicle* vehicle, uint8_t componentId);

    uint8_t componentId() const { return _componentId; }

    // The CAMERA_INFORMATION it reports.
    void setInformation(const QString& vendor, const QString& model, uint32_t flags,
                        uint32_t firmwareVersion = 0, const QString& definitionUri = QString(),
                        uint16_t definitionVersion = 0);
    // False: requests for CAMERA_INFORMATION are acknowledged but not answered.
    void setAnswersInformation(bool answers) { _answersInformation = answers; }

    enum class Answer {
        Accept,       // COMMAND_ACK ACCEPTED
        InProgress,   // COMMAND_ACK IN_PROGRESS only
        Refuse,       // COMMAND_ACK with the given result
        Silent,       // nothing
    };
    // How the commands addressed to the camera are answered (default: Accept).
    void setCommandAnswer(int command, Answer answer, uint8_t refuseResult = 4 /* MAV_RESULT_FAILED */);
    // Messages sent, in order, after each accepted command (e.g. stream information).
    void addCommandMessage(int command, uint32_t msgid, const QByteArray& payload);
    void clearCommandMessages() { _commandMessages.clear(); }

    // COMMAND_LONGs addressed to the camera since the last clear.
    struct Command {
        int    command = 0;
        float  params[7] = {};
        qint64 receivedMs = 0;   // on monotonicMs(), for spacing checks
    };
    // The clock of receivedMs (milliseconds, monotonic), for tests that time
    // commands from an event of their own.
    static qint64 monotonicMs();
    QList<Command> commands() const { return _commands; }
    QList<Command> commands(int command) const;
    void clearCommands() { _commands.clear(); }

    // Extended parameters: the camera's values by name (type and 128-byte field).
    void setExtParam(const QString& name, uint8_t type, const QByteArray& value);
    QByteArray extParamValue(const QString& name) const { return _extParams.value(name).value; }
    // How a PARAM_EXT_SET of name is answered: with result (0 ACCEPTED stores
    // the value), after delayMs; silent sends nothing.
    void setParamSetAnswer(const QString& name, uint8_t result, int delayMs = 0, bool silent = false);
    // Reads of name go unanswered (or answered after delayMs).
    void setParamReadAnswer(const QString& name, bool silent, int delayMs = 0);
    struct ParamSet {
        QString    name;
        uint8_t    type = 0;
        QByteArray value;      // all 128 bytes
        QByteArray rawId;      // all 16 bytes of param_id
        qint64     receivedMs = 0;
    };
    QList<ParamSet> paramSets() const { return _paramSets; }
    QStringList     paramReads() const { return _paramReads; }
    void clearParamTraffic() { _paramSets.clear(); _paramReads.clear(); }
    // A PARAM_EXT_VALUE of name, asked for or not.
    bool sendParamValue(const QString& name);

    void startHeartbeats(int intervalMs = 1000);
    void stopHeartbeats();
    bool sendHeartbeat();
    // A message from the camera's component.
    bool send(uint32_t msgid, const QByteArray& payload);
    bool sendInformation();

private:
    void _messageReceived(const mavlink_message_t& message);
    void _paramMessage(const mavlink_message_t& message);

    struct ExtParam {
        uint8_t    type = 0;
        QByteArray value;
    };
    struct ParamRule {
        uint8_t result  = 0;
        int     delayMs = 0;
        bool    silent  = false;
    };

    struct Rule {
        Answer  answer       = Answer::Accept;
        uint8_t refuseResult = 4;
    };

    SimulatedVehicle*           _vehicle;
    uint8_t                     _componentId;
    uint8_t                     _sequence = 0;
    QByteArray                  _information;
    bool                        _answersInformation = true;
    QHash<int, Rule>            _rules;
    QHash<int, QList<QPair<uint32_t, QByteArray>>> _commandMessages;
    QList<Command>              _commands;
    QTimer                      _heartbeatTimer;
    QHash<QString, ExtParam>    _extParams;
    QHash<QString, ParamRule>   _setRules;
    QHash<QString, ParamRule>   _readRules;
    QList<ParamSet>             _paramSets;
    QStringList                 _paramReads;
};
