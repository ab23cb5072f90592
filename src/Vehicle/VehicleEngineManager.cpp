/*
 * Turns engine message payloads into engine objects and passes user commands on to the vehicle.
 * Each payload is copied into a fixed-size record, from which the device type, engine id and kind
 * are read. An identity record appends an engine to the list, and a status record goes to the
 * matching engine for decoding, so status has no effect until the identity has arrived. Commands
 * look up the engine at the current index and call the vehicle with its device type.
 */
#include "VehicleEngineManager.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VehicleEngine.h"
#include "VntLoggingCategory.h"

#include "MavlinkCodec.h"

#include <QQmlEngine>

#include <cstring>

VNT_LOGGING_CATEGORY(VehicleEngineManagerLog, "VehicleEngineManagerLog")

namespace {

constexpr int recordKindIdentity = 1;
constexpr int recordKindStatus   = 2;

// The decimal text of a byte of the record.
QString byteText(const VehicleEngine::Record& record, int offset, int add = 0)
{
    return QString::number(record[offset] + add);
}

} // namespace

VehicleEngineManager::VehicleEngineManager(Vehicle* vehicle)
    : QObject(vehicle)
    , _engines(new QmlObjectListModel(this))
    , _vehicle(vehicle)
{
    // Explicit C++ ownership keeps the QML engine from garbage-collecting the manager or its list.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(_engines, QQmlEngine::CppOwnership);
}

void VehicleEngineManager::setCurrentEngineIndex(int index)
{
    // With an empty list even index 0 is refused, so no change is announced before an engine has
    // identified itself.
    if (index < 0 || index >= _engines->count()) {
        return;
    }
    _currentEngineIndex = index;
    emit currentEngineIndexChanged();
}

VehicleEngine* VehicleEngineManager::findEngine(uint8_t deviceType, uint8_t engineId) const
{
    for (int i = 0; i < _engines->count(); i++) {
        auto* engine = _engines->value<VehicleEngine*>(i);
        if (!engine) {
            continue;
        }
        if (engine->deviceType() == deviceType && engine->engineId() == engineId) {
            return engine;
        }
        qCDebug(VehicleEngineManagerLog) << "findEngine fail: " << engine->deviceType() << deviceType
                                         << engine->engineId() << engineId;
    }
    return nullptr;
}

void VehicleEngineManager::handleEngineMessage(LinkInterface* link, const mavlink_message_t& message)
{
    Q_UNUSED(link)

    // A shorter payload reads as zeros beyond its end.
    VehicleEngine::Record record{};
    // Caps the copy at the record size, so a longer payload is cut off instead of being written
    // past the end of the array.
    const int length = qMin<int>(message.len, VehicleEngine::recordLength);
    std::memcpy(record.data(), mavlink_msg_payload(&message), static_cast<size_t>(length));

    const uint8_t deviceType = record[4];
    if (!VehicleEngine::isEngineType(deviceType)) {
        return;
    }
    const uint8_t engineId = record[2];
    // The kind is a little-endian 16-bit value: bytes 0x02 0x00 give 2, a status record, while
    // 0x00 0x02 give 512, which matches neither kind.
    const int kind = record[0] | (record[1] << 8);
    VehicleEngine* engine = findEngine(deviceType, engineId);

    if (kind == recordKindIdentity) {
        if (engine) {
            return;     // an engine keeps its first identity
        }
        // The product code: up to three characters, ending at a zero byte.
        const char* code = reinterpret_cast<const char*>(record.data() + 6);
        // The code needs no terminator, because byte 9 already belongs to the next field and the
        // limit of three stops before it. Bytes 'A', 'B', 0 give "AB".
        const QString product = QString::fromLatin1(code, static_cast<int>(strnlen(code, 3)));
        // Byte 9 counts from 2000, so 23 becomes "2023". The manager is the Qt parent and thus
        // deletes the engine.
        engine = new VehicleEngine(deviceType, engineId, product, product,
                                   byteText(record, 9, 2000), byteText(record, 10), byteText(record, 11),
                                   byteText(record, 12), this);
        _engines->append(engine);
        qCDebug(VehicleEngineManagerLog) << "new engine" << deviceType << engineId << product;
    } else if (kind == recordKindStatus && engine) {
        engine->decodeStatus(record);
    }
}

VehicleEngine* VehicleEngineManager::_currentEngine() const
{
    return _engines->value<VehicleEngine*>(_currentEngineIndex);
}

// Every engine command goes through the vehicle's own operations, which also
// tell the user what was set.
void VehicleEngineManager::startEngine()
{
    // The engine is looked up on each call, so a command follows the latest index.
    if (VehicleEngine* engine = _currentEngine(); _vehicle && engine) {
        _vehicle->vehicleEngineControl(engine->deviceType(), true);
    }
}

void VehicleEngineManager::stopEngine()
{
    if (VehicleEngine* engine = _currentEngine(); _vehicle && engine) {
        _vehicle->vehicleEngineControl(engine->deviceType(), false);
    }
}

void VehicleEngineManager::setVehicleEngineRemainTime(qlonglong time)
{
    if (VehicleEngine* engine = _currentEngine(); _vehicle && engine) {
        _vehicle->setVehicleEngineRemainTime(engine->deviceType(), time);
    }
}

void VehicleEngineManager::setVehicleEngineLockTime(qlonglong time)
{
    if (VehicleEngine* engine = _currentEngine(); _vehicle && engine) {
        _vehicle->setVehicleEngineLockTime(engine->deviceType(), time);
    }
}
