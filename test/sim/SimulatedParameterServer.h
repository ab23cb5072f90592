#pragma once

#include "MavlinkTypes.h"

#include <QList>
#include <QObject>
#include <QRandomGenerator>
#include <QElapsedTimer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>

class SimulatedVehicle;

// The parameter side of a simulated vehicle: a table of parameters served
// through PARAM_REQUEST_LIST, PARAM_REQUEST_READ and PARAM_SET, with faults a
// test switches on (replies dropped, writes not echoed or refused).
// Installs itself as the vehicle's responder; lives on the vehicle's thread.
class SimulatedParameterServer : public QObject
{
    Q_OBJECT

public:
    struct Parameter {
        QString  name;
        uint8_t  mavType;      // MAV_PARAM_TYPE
        uint8_t  bytes[4];     // value as it travels in param_value
    };

    explicit SimulatedParameterServer(SimulatedVehicle* vehicle, uint8_t componentId = 1);

    // Adds or replaces a parameter (value as int for integer types, float for REAL32).
    void setInt(const QString& name, uint8_t mavType, qint64 value);
    void setFloat(const QString& name, float value);
    const QList<Parameter>& parameters() const { return _parameters; }
    int indexOf(const QString& name) const;
    // The value held for name as a number (NaN when there is no such parameter).
    double value(const QString& name) const;

    // Whether the reply for a list entry (by index) is dropped when streaming the list.
    using DropFilter = std::function<bool(int index)>;
    void setListDropFilter(DropFilter filter) { _listDrop = std::move(filter); }
    // Answers nothing to list requests (a silent vehicle).
    void setIgnoreListRequests(bool ignore) { _ignoreList = ignore; }
    // Sets are stored but never echoed.
    void setEchoWrites(bool echo) { _echoWrites = echo; }
    // Sets of these names are refused: the echo carries the old value.
    void setRefusedNames(const QSet<QString>& names) { _refused = names; }
    // Sets of these names are lost on the way: neither stored nor answered
    // (reads are still answered, with the value held).
    void setLostWriteNames(const QSet<QString>& names) { _lostWrites = names; }
    // Changes a value before it is stored and echoed (a vehicle that clamps
    // to its limits); not applied to refused names.
    using WriteFilter = std::function<void(Parameter& parameter)>;
    void setWriteFilter(WriteFilter filter) { _writeFilter = std::move(filter); }
    // ArduPilot's convention: every PARAM_VALUE carries the value as a float
    // whatever its type, and PARAM_SET values are read as floats.
    void setFloatValuesOnWire(bool floats) { _floatsOnWire = floats; }
    // Parameters per 1 ms streaming tick.
    void setListBatch(int batch) { _batch = batch; }
    // Drops this fraction (0..1) of every PARAM_VALUE the server sends, at
    // random from seed (a lossy radio link).
    void setLoss(double fraction, quint32 seed = 1);
    // PARAM_VALUE datagrams sent and dropped so far.
    int valuesSent() const    { return _valuesSent; }
    int valuesDropped() const { return _valuesDropped; }

    int listRequests() const { return _listRequests; }
    int setRequests(const QString& name) const;
    QList<int> indexReads() const { return _indexReads; }
    // When each of indexReads() arrived, in ms of the server's own clock.
    QList<qint64> indexReadTimes() const { return _indexReadTimes; }
    // Index reads that arrived while the list was still streaming.
    int indexReadsDuringList() const { return _indexReadsDuringList; }
    bool listStreaming() const { return _streamTimer.isActive(); }
    // Whether the answer to a read by index is lost; asked is how often
    // that index has been read, this read included (1: the first read).
    using ReadDropFilter = std::function<bool(int index, int asked)>;
    void setIndexReadDropFilter(ReadDropFilter filter) { _readDrop = std::move(filter); }

    // Sends PARAM_VALUE of the parameter at index (index field set to indexField).
    void sendValue(int index, int indexField);

private:
    // Requests to every component (0) or to this server's.
    bool _addressed(uint8_t targetComponent) const { return targetComponent == 0 || targetComponent == _componentId; }
    void _handle(const mavlink_message_t& message);
    void _streamNext();

    SimulatedVehicle* _vehicle;
    uint8_t           _componentId;
    QList<Parameter>  _parameters;
    DropFilter        _listDrop;
    bool              _ignoreList = false;
    bool              _floatsOnWire = false;
    bool              _echoWrites = true;
    QSet<QString>     _refused;
    QSet<QString>     _lostWrites;
    WriteFilter       _writeFilter;
    int               _batch = 50;
    QTimer            _streamTimer;
    int               _streamIndex = -1;
    int               _listRequests = 0;
    QList<QString>    _sets;
    QList<int>        _indexReads;
    QList<qint64>     _indexReadTimes;
    int               _indexReadsDuringList = 0;
    ReadDropFilter    _readDrop;
    QElapsedTimer     _clock;
    double            _loss = 0.0;
    QRandomGenerator  _random;
    int               _valuesSent    = 0;
    int               _valuesDropped = 0;
};
