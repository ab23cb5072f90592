#pragma once

#include "FactMetaData.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <QVariant>

#include "mavlink_msg_param_ext_ack.h"
#include "mavlink_msg_param_ext_value.h"

class Fact;
class MAVLinkProtocol;
class Vehicle;
class VntCameraControl;

// Keeps one camera parameter's Fact and the camera in step over the extended
// parameter messages: PARAM_EXT_SET (answered by PARAM_EXT_ACK) writes the
// user's value, PARAM_EXT_REQUEST_READ (answered by PARAM_EXT_VALUE) reads the
// camera's. A write is sent at most 4 times, 3000 ms apart; a read 4 times,
// 3500 ms apart. A refused write puts the camera's value back on the fact.
// The parameter is "done" once it had a value from the camera, its reads ran
// out, or it is write-only; the camera control hears of it through _paramDone.
//
// GUI thread only. Owned by its camera control, never by QML.
class VntCameraParamIO : public QObject
{
public:
    VntCameraParamIO(VntCameraControl* control, Fact* fact, Vehicle* vehicle);

    static constexpr int writeTimeoutMsecs = 3000;
    static constexpr int readTimeoutMsecs  = 3500;
    // A write or a read is sent at most this often in all.
    static constexpr int maxSends          = 4;
    // FAILED acknowledgements and write time-outs together end a write here.
    static constexpr int maxFailedAcks     = 3;
    static constexpr int valueFieldBytes   = 128;
    static constexpr int paramIdBytes      = 16;

    // The wire type of the extended parameter messages for a fact value type.
    static uint8_t wireType(FactMetaData::ValueType_t type);
    // The 128-byte value field for a raw value of the given fact value type:
    // little-endian numbers from byte 0, texts as UTF-8, zeros after.
    static QByteArray encodeValue(FactMetaData::ValueType_t type, const QVariant& rawValue, const QString& factName = QString());
    // The value a received value field holds, by the message's own param_type.
    static QVariant decodeValue(uint8_t paramType, const char* valueField);
    // The parameter name of a param_id field: the bytes up to the first zero, at most 16.
    static QString paramIdName(const char* paramId);

    // Starts a read; reset restarts its retry count and has the next value
    // announced to the user interface again without counting as a change.
    void paramRequest(bool reset = true);
    void handleParamAck(const mavlink_param_ext_ack_t& ack);
    void handleParamValue(const mavlink_param_ext_value_t& value);
    bool isDone() const { return _done; }

    Fact*    fact() const { return _fact; }
    uint8_t  paramType() const { return _paramType; }
    int      writeRetries() const { return _writeRetries; }
    int      readRetries() const { return _readRetries; }
    // The timers, for tests that drive them by their timeout signal.
    QTimer&  writeTimer() { return _writeTimer; }
    QTimer&  readTimer() { return _readTimer; }

private:
    void     _containerRawValueChanged(const QVariant& value);
    void     _factChanged(const QVariant& value);
    void     _sendParameter();
    void     _sendRequest();
    void     _paramWriteTimeout();
    void     _paramRequestTimeout();
    // Puts the camera's value from a refusing acknowledgement back on the fact.
    void     _restoreFromAck(const mavlink_param_ext_ack_t& ack);
    void     _setDone();
    QVariant _valueFromMessage(const char* valueField, uint8_t paramType) const;

    VntCameraControl* _control;
    Fact*             _fact;
    Vehicle*          _vehicle;
    int               _writeRetries = 0;
    int               _readRetries  = 0;
    QTimer            _writeTimer;
    QTimer            _readTimer;
    bool              _done         = false;
    uint8_t           _paramType    = 0;
    MAVLinkProtocol*  _mavlink      = nullptr;
    bool              _forceUiRefresh = false;
};
