/*
 * Moves one camera parameter between its Fact and the camera. A raw value change on the fact's
 * container signal goes through _sendParameter, and the write timer then resends it until
 * handleParamAck settles the write. A read starts in paramRequest, is repeated by the read timer,
 * and ends in handleParamValue, which offers the decoded value to the camera control before the
 * fact takes it. encodeValue and wireType must agree on each fact type, because the type byte
 * tells the receiver how to read the 128-byte field. The retry counters, the timers and
 * _forceUiRefresh carry the state between these calls.
 */
#include "VntCameraParamIO.h"

#include "Fact.h"
#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VntApplication.h"
#include "VntCameraControl.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include "mavlink_enums.h"
#include "mavlink_msg_param_ext_request_read.h"
#include "mavlink_msg_param_ext_set.h"

#include <QtEndian>

#include <cstring>

VNT_LOGGING_CATEGORY(CameraIOLog, "CameraIOLog")
VNT_LOGGING_CATEGORY(CameraIOLogVerbose, "CameraIOLogVerbose")

namespace {

// The array is created at the full 128 bytes because the MAVLink pack call copies the whole field
// whatever the number's size. A quint16 of 258 (0x0102) becomes 02 01 followed by 126 zeros.
template<typename T>
QByteArray paramIoLittleEndian(T value)
{
    QByteArray bytes(VntCameraParamIO::valueFieldBytes, '\0');
    qToLittleEndian<T>(value, bytes.data());
    return bytes;
}

// Qt reads the number through an unaligned copy, so the field may start at any address inside the
// received record.
template<typename T>
T paramIoFromLittleEndian(const char* field)
{
    return qFromLittleEndian<T>(field);
}

} // namespace

// The control becomes the QObject parent and so deletes this object; fact and vehicle are plain
// pointers that must stay valid as long as signals or timers can arrive. Using this as the context
// object ends the lambda connections when this object is destroyed.
VntCameraParamIO::VntCameraParamIO(VntCameraControl* control, Fact* fact, Vehicle* vehicle)
    : QObject(control)
    , _control(control)
    , _fact(fact)
    , _vehicle(vehicle)
{
    // Single shot: each send starts its timer again, so one unanswered send gives one time-out and
    // raises the retry count once.
    _writeTimer.setSingleShot(true);
    _writeTimer.setInterval(writeTimeoutMsecs);
    _readTimer.setSingleShot(true);
    _readTimer.setInterval(readTimeoutMsecs);

    // The read timer needs no handler here, since paramRequest returns for a write-only fact
    // before it sends anything. The flag is set directly, without the _paramDone call that
    // _setDone makes.
    if (_fact->writeOnly()) {
        // Nothing to read: the parameter counts as done from the start.
        _done = true;
    } else {
        connect(&_readTimer, &QTimer::timeout, this, [this]() { _paramRequestTimeout(); });
    }
    connect(&_writeTimer, &QTimer::timeout, this, [this]() { _paramWriteTimeout(); });
    // The two signals have separate jobs: rawValueChanged lets the control apply its parameter
    // rules, while _containerRawValueChanged sends the value to the camera.
    connect(_fact, &Fact::rawValueChanged, this, [this](const QVariant& value) { _factChanged(value); });
    connect(_fact, &Fact::_containerRawValueChanged, this, [this](const QVariant& value) { _containerRawValueChanged(value); });

    // Without an application or toolbox _mavlink stays null, and both senders fall back to system
    // id 255.
    if (VntApplication* app = vntApp(); app && app->toolbox()) {
        _mavlink = app->toolbox()->mavlinkProtocol();
    }
    _paramType = wireType(_fact->type());
    if (_fact->type() == FactMetaData::valueTypeElapsedSeconds) {
        qWarning() << "Unsupported fact type" << static_cast<int>(_fact->type()) << "for" << _fact->name();
    }
}

// Each case must match the number of bytes and the format encodeValue writes for the same type.
// Bool travels as UINT8, and a type not listed is declared INT32 because encodeValue writes a
// qint32 for it.
uint8_t VntCameraParamIO::wireType(FactMetaData::ValueType_t type)
{
    switch (type) {
    case FactMetaData::valueTypeUint8:
    case FactMetaData::valueTypeBool:   return MAV_PARAM_EXT_TYPE_UINT8;
    case FactMetaData::valueTypeInt8:   return MAV_PARAM_EXT_TYPE_INT8;
    case FactMetaData::valueTypeUint16: return MAV_PARAM_EXT_TYPE_UINT16;
    case FactMetaData::valueTypeInt16:  return MAV_PARAM_EXT_TYPE_INT16;
    case FactMetaData::valueTypeUint32: return MAV_PARAM_EXT_TYPE_UINT32;
    case FactMetaData::valueTypeInt32:  return MAV_PARAM_EXT_TYPE_INT32;
    case FactMetaData::valueTypeUint64: return MAV_PARAM_EXT_TYPE_UINT64;
    case FactMetaData::valueTypeInt64:  return MAV_PARAM_EXT_TYPE_INT64;
    case FactMetaData::valueTypeFloat:  return MAV_PARAM_EXT_TYPE_REAL32;
    case FactMetaData::valueTypeDouble: return MAV_PARAM_EXT_TYPE_REAL64;
    case FactMetaData::valueTypeString:
    case FactMetaData::valueTypeCustom: return MAV_PARAM_EXT_TYPE_CUSTOM;
    default:                            return MAV_PARAM_EXT_TYPE_INT32;
    }
}

// QVariant does the conversion, and the casts then keep only the low bits of narrow types: 300 for
// a Uint8 fact goes out as 44. Range checks therefore have to happen before the value gets here.
QByteArray VntCameraParamIO::encodeValue(FactMetaData::ValueType_t type, const QVariant& rawValue, const QString& factName)
{
    switch (type) {
    case FactMetaData::valueTypeUint8:
    case FactMetaData::valueTypeBool:   return paramIoLittleEndian<quint8>(static_cast<quint8>(rawValue.toUInt()));
    case FactMetaData::valueTypeInt8:   return paramIoLittleEndian<qint8>(static_cast<qint8>(rawValue.toInt()));
    case FactMetaData::valueTypeUint16: return paramIoLittleEndian<quint16>(static_cast<quint16>(rawValue.toUInt()));
    case FactMetaData::valueTypeInt16:  return paramIoLittleEndian<qint16>(static_cast<qint16>(rawValue.toInt()));
    case FactMetaData::valueTypeUint32: return paramIoLittleEndian<quint32>(rawValue.toUInt());
    case FactMetaData::valueTypeInt32:  return paramIoLittleEndian<qint32>(rawValue.toInt());
    case FactMetaData::valueTypeUint64: return paramIoLittleEndian<quint64>(rawValue.toULongLong());
    case FactMetaData::valueTypeInt64:  return paramIoLittleEndian<qint64>(rawValue.toLongLong());
    case FactMetaData::valueTypeFloat:  return paramIoLittleEndian<float>(rawValue.toFloat());
    case FactMetaData::valueTypeDouble: return paramIoLittleEndian<double>(rawValue.toDouble());
    case FactMetaData::valueTypeString:
    case FactMetaData::valueTypeCustom: {
        // A byte array is taken as it is, since a detour through QString could change bytes that
        // are not valid UTF-8. The cut counts bytes, not characters; a 5-byte text gets 123 zeros,
        // and a text of 128 bytes or more fills the field with no closing zero.
        QByteArray bytes = rawValue.type() == QVariant::ByteArray ? rawValue.toByteArray() : rawValue.toString().toUtf8();
        bytes = bytes.left(valueFieldBytes);
        bytes.append(QByteArray(valueFieldBytes - bytes.size(), '\0'));
        return bytes;
    }
    default:
        qCritical() << "Unsupported fact type" << static_cast<int>(type) << "for" << factName;
        return paramIoLittleEndian<qint32>(rawValue.toInt());
    }
}

// Goes by the type in the message, not the fact's type; the callers convert the result with
// convertRaw afterwards. The field must hold 128 bytes, as the CUSTOM case copies all of them,
// trailing zeros included.
QVariant VntCameraParamIO::decodeValue(uint8_t paramType, const char* field)
{
    switch (paramType) {
    // The cast to quint8 comes first because char may be signed. Byte 0xC8 gives 200 here and -56
    // in the INT8 case; widening a signed char directly would give a huge unsigned number.
    case MAV_PARAM_EXT_TYPE_UINT8:  return QVariant(static_cast<uint>(static_cast<quint8>(field[0])));
    case MAV_PARAM_EXT_TYPE_INT8:   return QVariant(static_cast<int>(static_cast<qint8>(field[0])));
    case MAV_PARAM_EXT_TYPE_UINT16: return QVariant(static_cast<uint>(paramIoFromLittleEndian<quint16>(field)));
    case MAV_PARAM_EXT_TYPE_INT16:  return QVariant(static_cast<int>(paramIoFromLittleEndian<qint16>(field)));
    case MAV_PARAM_EXT_TYPE_UINT32: return QVariant(paramIoFromLittleEndian<quint32>(field));
    case MAV_PARAM_EXT_TYPE_INT32:  return QVariant(paramIoFromLittleEndian<qint32>(field));
    case MAV_PARAM_EXT_TYPE_UINT64: return QVariant(paramIoFromLittleEndian<quint64>(field));
    case MAV_PARAM_EXT_TYPE_INT64:  return QVariant(paramIoFromLittleEndian<qint64>(field));
    case MAV_PARAM_EXT_TYPE_REAL32: return QVariant(paramIoFromLittleEndian<float>(field));
    case MAV_PARAM_EXT_TYPE_REAL64: return QVariant(paramIoFromLittleEndian<double>(field));
    case MAV_PARAM_EXT_TYPE_CUSTOM: return QVariant(QByteArray(field, valueFieldBytes));
    default:
        qCritical() << "Invalid param_type used for camera setting:" << paramType;
        return QVariant(0);
    }
}

// A name of exactly 16 bytes has no closing zero, so the length is bounded by the field rather
// than left to a search for the end.
QString VntCameraParamIO::paramIdName(const char* paramId)
{
    return QString::fromUtf8(paramId, static_cast<int>(strnlen(paramId, paramIdBytes)));
}

QVariant VntCameraParamIO::_valueFromMessage(const char* valueField, uint8_t paramType) const
{
    return decodeValue(paramType, valueField);
}

void VntCameraParamIO::_containerRawValueChanged(const QVariant&)
{
    if (_fact->readOnly()) {
        return;
    }
    qCDebug(CameraIOLog) << "Update Fact from camera" << _fact->name();
    // A new value starts a new write, so time-outs and refusals of the previous one no longer
    // count against it.
    _writeRetries = 0;
    _sendParameter();
}

// Passes a change on to the control's rules. While _forceUiRefresh is set, the signal may come
// from handleParamValue's own announcement, which must not count as a change.
void VntCameraParamIO::_factChanged(const QVariant& value)
{
    if (_forceUiRefresh) {
        return;
    }
    qCDebug(CameraIOLog) << "UI Fact" << _fact->name() << "changed to" << value;
    _control->applyParameterChange(_fact);
}

namespace {

// The fact's name as a param_id field: its first 16 bytes of UTF-8, zero-padded.
QByteArray paramIoIdField(const QString& name)
{
    QByteArray id = name.toUtf8().left(VntCameraParamIO::paramIdBytes);
    // The pack call copies 16 bytes, so a short name has to be padded to the full length. After
    // left() the size is at most 16, which keeps the pad length from going negative.
    id.append(QByteArray(VntCameraParamIO::paramIdBytes - id.size(), '\0'));
    return id;
}

} // namespace

// Reads the fact at the time of sending, so a retry carries the fact's current value rather than
// the one that started the write.
void VntCameraParamIO::_sendParameter()
{
    if (_vehicle && _vehicle->vehicleLinkManager()) {
        if (SharedLinkInterfacePtr link = _vehicle->vehicleLinkManager()->primaryLink().lock()) {
            const QByteArray id    = paramIoIdField(_fact->name());
            const QByteArray value = encodeValue(_fact->type(), _fact->rawValue(), _fact->name());
            mavlink_message_t message;
            mavlink_msg_param_ext_set_pack_chan(static_cast<uint8_t>(_mavlink ? _mavlink->getSystemId() : 255),
                                                static_cast<uint8_t>(MAVLinkProtocol::componentIdValue),
                                                link->mavlinkChannel(), &message,
                                                static_cast<uint8_t>(_vehicle->id()), static_cast<uint8_t>(_control->compID()),
                                                id.constData(), value.constData(), _paramType);
            _vehicle->sendMessageOnLinkThreadSafe(link.get(), message);
        }
    }
    // Started even when there was no link to send on: the time-out then tries again, and that
    // attempt counts towards maxSends like a real one.
    _writeTimer.start();
}

void VntCameraParamIO::_sendRequest()
{
    if (_vehicle && _vehicle->vehicleLinkManager()) {
        if (SharedLinkInterfacePtr link = _vehicle->vehicleLinkManager()->primaryLink().lock()) {
            const QByteArray id = paramIoIdField(_fact->name());
            mavlink_message_t message;
            // Index -1 tells the camera to look the parameter up by its param_id instead of by
            // position.
            mavlink_msg_param_ext_request_read_pack_chan(static_cast<uint8_t>(_mavlink ? _mavlink->getSystemId() : 255),
                                                         static_cast<uint8_t>(MAVLinkProtocol::componentIdValue),
                                                         link->mavlinkChannel(), &message,
                                                         static_cast<uint8_t>(_vehicle->id()),
                                                         static_cast<uint8_t>(_control->compID()),
                                                         id.constData(), -1, 0 /* the full value */);
            _vehicle->sendMessageOnLinkThreadSafe(link.get(), message);
        }
    }
    // As with writes, a request that found no link still arms the timer, so the read either gets
    // another try or ends as timed out.
    _readTimer.start();
}

void VntCameraParamIO::_paramWriteTimeout()
{
    // The first send happens at count 0. Time-outs raise it to 1, 2 and 3 and send again; the
    // fourth makes it 4 and stops, after four sends in all. The fact keeps the user's value in
    // that case.
    if (++_writeRetries < maxSends) {
        qCDebug(CameraIOLog) << "Param set retry:" << _fact->name() << _writeRetries;
        _sendParameter();
    } else {
        qCWarning(CameraIOLog) << "No response for param set:" << _fact->name();
    }
}

// An answer of any kind stops the write timer first; the branches that still expect something
// start it again.
void VntCameraParamIO::handleParamAck(const mavlink_param_ext_ack_t& ack)
{
    _writeTimer.stop();
    switch (ack.param_result) {
    case PARAM_ACK_ACCEPTED: {
        QVariant typed;
        const QVariant value = _valueFromMessage(ack.param_value, ack.param_type);
        // An accepted write can come back with a different value, for instance one the camera
        // rounded, and the fact then follows the camera. Nothing is set when the value is equal or
        // cannot be converted to the fact's type.
        if (_fact->metaData() && _fact->metaData()->convertRaw(value, typed) && typed != _fact->rawValue()) {
            _fact->_containerSetRawValue(typed);
        }
        break;
    }
    case PARAM_ACK_IN_PROGRESS:
        qCDebug(CameraIOLogVerbose) << "Param set in progress:" << _fact->name();
        // Gives the camera another full 3000 ms without raising the retry count, so a slow write
        // is not used up by progress reports.
        _writeTimer.start();
        break;
    case PARAM_ACK_FAILED:
        // Refusals share the counter with time-outs. One sequence: FAILED makes it 1 and starts
        // the timer, the time-out makes it 2 and sends again, a second FAILED makes it 3 and ends
        // the write.
        if (++_writeRetries >= maxFailedAcks) {
            // The camera keeps refusing: show its value again rather than the
            // one it would not take.
            qCWarning(CameraIOLog) << "Param set failed:" << _fact->name() << _writeRetries;
            _restoreFromAck(ack);
        } else {
            qCWarning(CameraIOLog) << "Param set failed:" << _fact->name() << _writeRetries;
            // The resend is left to the time-out, so a refusing camera is asked again after 3000
            // ms and not at once.
            _writeTimer.start();
        }
        break;
    // An unsupported value would be refused again, so there is no retry.
    case PARAM_ACK_VALUE_UNSUPPORTED:
        qCWarning(CameraIOLog) << "Param set unsuported:" << _fact->name();
        _restoreFromAck(ack);
        break;
    default:
        _restoreFromAck(ack);
        break;
    }
}

void VntCameraParamIO::_restoreFromAck(const mavlink_param_ext_ack_t& ack)
{
    const QVariant value = _valueFromMessage(ack.param_value, ack.param_type);
    QVariant typed;
    // The control is asked last, and so only about a value that converted and really differs from
    // the one shown.
    if (_fact->metaData() && _fact->metaData()->convertRaw(value, typed) && typed != _fact->rawValue()
            && _control->acceptRestoredValue(_fact, typed)) {
        _fact->_containerSetRawValue(typed);
    }
}

void VntCameraParamIO::paramRequest(bool reset)
{
    if (_fact->writeOnly()) {
        if (!_done) {
            _setDone();
        }
        return;
    }
    // Only a fresh read resets the count. The time-out handler passes false, otherwise a silent
    // camera would be asked forever.
    if (reset) {
        _readRetries    = 0;
        _forceUiRefresh = true;
    }
    qCDebug(CameraIOLog) << "Request parameter:" << _fact->name();
    _sendRequest();
}

void VntCameraParamIO::_paramRequestTimeout()
{
    if (++_readRetries < maxSends) {
        qCDebug(CameraIOLog) << "Param request retry:" << _fact->name();
        paramRequest(false);
    } else {
        qCWarning(CameraIOLog) << "No response for param request:" << _fact->name();
        // Giving up also counts as done, so the control gets its _paramDone call for a camera that
        // never answers. A parameter that was already done does not report twice.
        if (!_done) {
            _setDone();
        }
    }
}

// Takes requested and unrequested values alike. The control can turn a value down; the refresh and
// the done step below still run then, because the camera did answer.
void VntCameraParamIO::handleParamValue(const mavlink_param_ext_value_t& value)
{
    _readTimer.stop();
    const QVariant decoded = _valueFromMessage(value.param_value, value.param_type);
    QVariant typed;
    if (_fact->metaData() && _fact->metaData()->convertRaw(decoded, typed) && _control->acceptIncomingValue(_fact, typed)) {
        _fact->_containerSetRawValue(typed);
    }
    if (_forceUiRefresh) {
        // Emitted by hand because an unchanged value might give no signal, and the display would
        // not refresh. The flag is cleared only afterwards, so _factChanged still ignores these
        // signals.
        emit _fact->rawValueChanged(_fact->rawValue());
        emit _fact->valueChanged(_fact->rawValue());
        _forceUiRefresh = false;
    }
    if (!_done) {
        _setDone();
    }
    qCDebug(CameraIOLog) << QStringLiteral("handleParamValue() %1 %2").arg(_fact->name(), _fact->rawValueString());
}

void VntCameraParamIO::_setDone()
{
    // Set before the call, so a control that checks isDone() inside _paramDone already sees this
    // parameter as finished.
    _done = true;
    _control->_paramDone();
}
