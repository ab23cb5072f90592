/*
 * Decodes fixed-length engine records into measurements, a working status, fault words and
 * user-visible messages. decodeStatus() drives it: it reads the measurements first, then checks
 * sensors on type 27, sets the status text and passes each fault byte to decodeFault(). Those
 * later steps use the stored measurements, so the order matters. Messages from sensor checks and
 * fault bits both end in addEngineMsg(), which keeps the list bounded and signals each one.
 */
#include "VehicleEngine.h"
#include "QmlObjectListModel.h"
#include "VehicleEngineFaultTexts.h"
#include "VehicleEngineMsg.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QTime>

#include <iterator>

namespace {

// Reads two bytes, low byte first: 0x34 followed by 0x12 gives 0x1234. The caller must keep offset
// + 1 inside the record, as the index is not checked.
uint16_t readUInt16(const VehicleEngine::Record& record, int offset)
{
    return static_cast<uint16_t>(record[offset] | (record[offset + 1] << 8));
}

// Low byte first, like readUInt16(). Each byte is widened to uint32_t before the shift, because a
// plain byte promotes to int and a shift by 24 could reach its sign bit.
uint32_t readUInt32(const VehicleEngine::Record& record, int offset)
{
    return static_cast<uint32_t>(record[offset])
         | (static_cast<uint32_t>(record[offset + 1]) << 8)
         | (static_cast<uint32_t>(record[offset + 2]) << 16)
         | (static_cast<uint32_t>(record[offset + 3]) << 24);
}

// Reinterprets the byte as signed, so 0xF6 reads as -10 and not 246.
double readInt8(const VehicleEngine::Record& record, int offset)
{
    return static_cast<int8_t>(record[offset]);
}

// The context string must equal the one in the QT_TRANSLATE_NOOP markers, here and in the fault
// text tables, or the lookup falls back to the untranslated text.
QString trEngine(const char* text)
{
    return QCoreApplication::translate("VehicleEngine", text);
}

// Which status byte feeds which fault word, and in which colour, per type.
struct FaultRoute { int word; const char* color; };

// The position in the table is the byte offset from firstFaultByte, so the order of the rows
// matters: row 0 reads byte 35 and row 9 reads byte 44.
const FaultRoute type26Routes[] = {
    {1, "yellow"}, {2, "yellow"}, {3, "yellow"}, {4, "yellow"}, {5, "yellow"},
    {6, "yellow"}, {7, "red"}, {8, "red"}, {9, "red"}, {10, "red"},
};
// The bytes are packed without gaps for unused words: byte 35 feeds word 3, byte 36 word 7 and
// byte 37 word 8.
const FaultRoute type27Routes[] = { {3, "yellow"}, {7, "red"}, {8, "red"} };
const FaultRoute type25Routes[] = { {7, "red"}, {8, "red"} };

// The longest route table has ten rows, so the last byte read is 44, inside the 48-byte record.
constexpr int firstFaultByte = 35;

} // namespace

bool VehicleEngine::isEngineType(int deviceType)
{
    return deviceType == 25 || deviceType == 26 || deviceType == 27;
}

VehicleEngine::VehicleEngine(uint8_t deviceType, uint16_t engineId, const QString& name, const QString& brand,
                             const QString& year, const QString& month, const QString& day, const QString& sequence,
                             QObject* parent)
    : QObject(parent)
    , _componentID(deviceType)
    , _engineId(engineId)
    , _name(name)
    , _brand(brand)
    , _productionDateYear(year)
    , _productionDateMonth(month)
    , _productionDateDay(day)
    , _productionSeq(sequence)
    , _engineWorkingStatusStr(trEngine("Stoped"))
    , _engineMsgModel(new QmlObjectListModel(this))
{
    // Without explicit C++ ownership the QML engine could garbage-collect an object that an
    // invokable method returned to it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(_engineMsgModel, QQmlEngine::CppOwnership);
}

// Words count from 1 while the array counts from 0; a word out of range gives 0, the same as a
// word with no fault.
int VehicleEngine::faultWord(int word) const
{
    return word >= 1 && word <= faultWordCount ? _faultWords[word - 1] : 0;
}

QStringList VehicleEngine::faultTexts(int word) const
{
    // The cast only lets this const method share the lookup; the list is copied out and not
    // changed.
    QStringList* list = const_cast<VehicleEngine*>(this)->_faultList(word);
    return list ? *list : QStringList();
}

QStringList* VehicleEngine::_faultList(int word)
{
    // The order here defines which list belongs to which word number: word 1 is the first entry,
    // word 10 the last.
    QStringList* lists[faultWordCount] = {
        &_faultStringList, &_fault2StringList,
        &_generalFault1StringList, &_generalFault2StringList, &_generalFault3StringList, &_generalFault4StringList,
        &_abnormalAlarm1StringList, &_abnormalAlarm2StringList, &_abnormalAlarm3StringList, &_abnormalAlarm4StringList,
    };
    return word >= 1 && word <= faultWordCount ? lists[word - 1] : nullptr;
}

void VehicleEngine::decodeStatus(const Record& record)
{
    // Records of another kind leave the engine untouched and emit nothing.
    if (readUInt16(record, 0) != 2 || !isEngineType(_componentID)) {
        return;
    }

    _motorRpm1             = readUInt16(record, 6);
    _voltageOutput1        = readUInt16(record, 8);
    _currentOutput1        = readUInt16(record, 10);
    _batteryCurrent1       = readUInt16(record, 12);
    _gasolineLevel         = readUInt16(record, 14);
    _cylinderTemp1         = readInt8(record, 16);
    _cylinderTemp2         = readInt8(record, 17);
    _coolantTemperature1   = readInt8(record, 18);
    _coolantTemperature2   = readInt8(record, 19);
    _motorCoilTemperature  = readInt8(record, 20);
    _intakeAirTemperature  = readInt8(record, 21);
    _baro                  = record[22];
    _instanFuelConsumption = readUInt16(record, 23);
    _throttlePosition      = readUInt16(record, 25);
    _systemRumTime            = readUInt32(record, 27);
    _remainingMaintenanceTime = readUInt16(record, 31);
    _remainingLockTime        = readUInt16(record, 33);

    // Must follow the reads above, since it tests the values just stored. A sensor that stays
    // failed adds its message again with every record.
    if (_componentID == 27) {
        _checkSensors();
    }

    _setWorkingStatus(record[5]);

    const FaultRoute* routes = type25Routes;
    int routeCount = static_cast<int>(std::size(type25Routes));
    if (_componentID == 26) {
        routes = type26Routes;
        routeCount = static_cast<int>(std::size(type26Routes));
    } else if (_componentID == 27) {
        routes = type27Routes;
        routeCount = static_cast<int>(std::size(type27Routes));
    }
    // Runs after the measurements are stored because some fault texts quote them, such as the
    // coolant temperature.
    for (int i = 0; i < routeCount; i++) {
        decodeFault(routes[i].word, record[firstFaultByte + i], QString::fromLatin1(routes[i].color));
    }

    // One signal for the whole batch, sent when all fields are consistent; decodeFault() sends its
    // own faultChanged for each word it handles.
    emit infoChanged();
}

void VehicleEngine::_checkSensors()
{
    // A reading of all ones is how these engines say that the sensor failed.
    const struct { bool failed; const char* text; } checks[] = {
        { _motorRpm1 == 65535,                       QT_TRANSLATE_NOOP("VehicleEngine", "Speed sensor failure") },
        { qFuzzyCompare(_throttlePosition, 65535.0), QT_TRANSLATE_NOOP("VehicleEngine", "Throttle position sensor failure") },
        { qFuzzyCompare(_gasolineLevel, 255.0),      QT_TRANSLATE_NOOP("VehicleEngine", "Oil level sensor failure") },
        { qFuzzyCompare(_voltageOutput1, 65535.0),   QT_TRANSLATE_NOOP("VehicleEngine", "Voltage sensor failure") },
        { qFuzzyCompare(_currentOutput1, 65535.0),   QT_TRANSLATE_NOOP("VehicleEngine", "Current sensor failure") },
    };
    for (const auto& check : checks) {
        if (check.failed) {
            addEngineMsg(trEngine(check.text), QStringLiteral("red"));
        }
    }
}

void VehicleEngine::_setWorkingStatus(uint8_t code)
{
    // The raw code is kept even when no text matches it.
    _workingStatus = code;

    const char* text = nullptr;
    if (_componentID == 27) {
        switch (code) {
        case 0:   text = QT_TRANSLATE_NOOP("VehicleEngine", "Stoped"); break;
        case 1:   text = QT_TRANSLATE_NOOP("VehicleEngine", "Cranking"); break;
        case 2:   text = QT_TRANSLATE_NOOP("VehicleEngine", "Running"); break;
        case 3:   text = QT_TRANSLATE_NOOP("VehicleEngine", "Locked"); break;
        case 4:   text = QT_TRANSLATE_NOOP("VehicleEngine", "Inhibit start"); break;
        case 255: text = QT_TRANSLATE_NOOP("VehicleEngine", "engine failure"); break;
        default:  break;    // the last known text stays
        }
    } else {
        static const char* const texts[4] = {
            QT_TRANSLATE_NOOP("VehicleEngine", "Stoped"),
            QT_TRANSLATE_NOOP("VehicleEngine", "Cranking"),
            QT_TRANSLATE_NOOP("VehicleEngine", "Idle"),
            QT_TRANSLATE_NOOP("VehicleEngine", "Running"),
        };
        // Only the low two bits select the text, which also keeps the index in range: code 6 is
        // binary 110, so it selects entry 2, "Idle".
        text = texts[code & 3];
    }
    if (text) {
        _engineWorkingStatusStr = trEngine(text);
    }
}

// Supplies the number for a text's %1 from the current measurements, in raw units. The int
// parameter carries a VehicleEngineFaultTexts::Value, which keeps that type out of the class
// header.
QString VehicleEngine::_faultValueText(int value) const
{
    using V = VehicleEngineFaultTexts::Value;
    switch (static_cast<V>(value)) {
    case V::GasolineLevel:       return QString::number(_gasolineLevel);
    case V::CoolantTemperature1: return QString::number(_coolantTemperature1);
    case V::CylinderTemp1:       return QString::number(_cylinderTemp1);
    case V::ThrottlePosition:    return QString::number(_throttlePosition);
    case V::MotorRpm1:           return QString::number(static_cast<uint16_t>(_motorRpm1));
    case V::CurrentOutput1:      return QString::number(_currentOutput1);
    case V::VoltageOutput1:      return QString::number(_voltageOutput1);
    case V::None:                break;
    }
    return QString();
}

void VehicleEngine::decodeFault(int word, uint8_t byte, const QString& color)
{
    QStringList* list = _faultList(word);
    if (!list) {
        return;
    }
    // Words 9 and 10 speak only of changes; the others repeat every record.
    if (word >= 9 && _faultWords[word - 1] == byte) {
        return;
    }
    // Stored before decoding so that the next record compares with it. A fault word starts at 0,
    // so a first byte of 0 in word 9 or 10 is skipped as unchanged.
    _faultWords[word - 1] = byte;

    // Taken once per call, so all messages from one byte carry the same time.
    const QString stamp = QStringLiteral("[") + QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")) + QStringLiteral("]: ");

    QStringList texts;
    // Lists texts from the lowest bit up: byte 0x05 yields the entries of bits 0 and 2.
    for (int bit = 0; bit < 8; bit++) {
        if (!(byte & (1 << bit))) {
            continue;
        }
        const VehicleEngineFaultTexts::Entry entry = VehicleEngineFaultTexts::entry(word, _componentID, bit);
        if (entry.kind == VehicleEngineFaultTexts::Entry::Blank) {
            // A blank entry takes a place in the text list but produces no message.
            texts.append(QString());
        } else if (entry.kind == VehicleEngineFaultTexts::Entry::Text) {
            QString text = trEngine(entry.text);
            if (entry.value != VehicleEngineFaultTexts::Value::None) {
                text = text.arg(_faultValueText(static_cast<int>(entry.value)));
            }
            texts.append(text);
            // Only the message carries the time stamp; the word's text list holds the bare text.
            addEngineMsg(stamp + text, color);
        }
    }
    *list = texts;
    emit faultChanged();
}

void VehicleEngine::addEngineMsg(const QString& msg, const QString& color)
{
    auto* record = new VehicleEngineMsg(msg, color, this);
    QQmlEngine::setObjectOwnership(record, QQmlEngine::CppOwnership);
    _engineMsgModel->append(record);
    // Emitted for every message, before the trim below, so listeners hear of it even when the list
    // is already full.
    emit errorMsgChanged(color, msg);

    if (_engineMsgModel->count() > maxMessages) {
        QObject* oldest = _engineMsgModel->removeAt(0);
        if (oldest) {
            // Taken out of the model first and deleted from the event loop, so that code still
            // using the record in this call stack does not meet a dead object.
            oldest->deleteLater();
        }
    }
}

void VehicleEngine::clearEngineMsg()
{
    // One model reset; the records stay children of the engine.
    _engineMsgModel->clear();
    // Zeroing makes a fault in word 9 or 10 that is still set count as a change with the next
    // record.
    for (int& word : _faultWords) {
        word = 0;
    }
    emit engineMsgModelChanged();
}
