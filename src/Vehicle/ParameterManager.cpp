/*
 * Mirrors a vehicle's parameters as Fact objects by talking MAVLink, and reads and writes them as
 * cache and text files. Incoming values pass mavlinkMessageReceived into _handleParamValue, which
 * settles the wait maps for indices, names and writes, then creates or updates the fact. A
 * matching cache is fed through that same method. Requests and changed facts add waits, and timers
 * repeat what stays unanswered. _checkInitialLoadComplete declares the parameters ready once no
 * index is awaited, the default component has facts and the metadata is in. An offline vehicle
 * takes its facts from a file inside the constructor instead.
 */
#include "ParameterManager.h"
#include "AutoPilotPlugin.h"
#include "CompInfoParam.h"
#include "ComponentInformationManager.h"
#include "Fact.h"
#include "FirmwarePlugin.h"
#include "LinkConfiguration.h"
#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include "MavlinkCodec.h"
#include "mavlink_enums.h"
#include "mavlink_msg_param_request_list.h"
#include "mavlink_msg_param_request_read.h"
#include "mavlink_msg_param_set.h"
#include "mavlink_msg_param_value.h"

#include <QDataStream>
#include <QDir>
#include <QEasingCurve>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QTextStream>
#include <QVariantAnimation>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

VNT_LOGGING_CATEGORY(ParameterManagerVerbose1Log,          "ParameterManagerVerbose1Log")
VNT_LOGGING_CATEGORY(ParameterManagerVerbose2Log,          "ParameterManagerVerbose2Log")
VNT_LOGGING_CATEGORY(ParameterManagerDebugCacheFailureLog, "ParameterManagerDebugCacheFailureLog")

namespace {

constexpr int     paramIdLength     = 16;   // param_id, not terminated when full
// Component id the station puts into the three request and write messages as their sender.
constexpr int     stationComponent  = 190;
// The index a vehicle gives to a value that answers no list or index read. It is the largest
// 16-bit number, so it lies above the indices 0 to count-1 that are waited for.
constexpr int     unrequestedIndex  = 65535;
// Used in both directions: a PX4 vehicle announces the hash of its parameters under this name, and
// the station writes the hash back under it after a cache load. It is never turned into a fact on
// PX4.
const char* const hashCheckName     = "_HASH_CHECK";

// The name's first 16 bytes, NUL-padded. Names are taken byte for byte
// (Latin-1) both ways: any byte a vehicle sends comes back unchanged, and two
// names that differ in bytes that are not valid UTF-8 stay two parameters.
void fillParamId(const QString& name, char paramId[paramIdLength])
{
    // Zeroing first pads short names: a 5-character name leaves 11 NUL bytes. A name of 16
    // characters or more fills the field and leaves no terminator, so the result must not be read
    // as a C string.
    std::memset(paramId, 0, paramIdLength);
    const QByteArray bytes = name.toLatin1();
    std::memcpy(paramId, bytes.constData(), static_cast<size_t>(qMin(bytes.size(), paramIdLength)));
}

// Null while the application or its toolbox is missing. The send methods then drop their message
// without reporting it.
MAVLinkProtocol* stationProtocol()
{
    VntApplication* app = vntApp();
    return app && app->toolbox() ? app->toolbox()->mavlinkProtocol() : nullptr;
}

int typeSize(FactMetaData::ValueType_t type)
{
    switch (type) {
    case FactMetaData::valueTypeUint8:
    case FactMetaData::valueTypeInt8:
        return 1;
    case FactMetaData::valueTypeUint16:
    case FactMetaData::valueTypeInt16:
        return 2;
    case FactMetaData::valueTypeUint64:
    case FactMetaData::valueTypeInt64:
    case FactMetaData::valueTypeDouble:
        return 8;
    // Covers the 32-bit integers and float, and also whatever other type gets here.
    default:
        return 4;
    }
}

// The value's bytes in memory as the hash and the cache comparison see them.
QByteArray valueBytes(const QVariant& value, FactMetaData::ValueType_t type)
{
    // Eight zero bytes hold the widest type, so each branch can copy its value without checking
    // the size.
    QByteArray bytes(8, '\0');
    switch (type) {
    case FactMetaData::valueTypeFloat: {
        const float f = value.toFloat();
        std::memcpy(bytes.data(), &f, sizeof f);
        break;
    }
    case FactMetaData::valueTypeDouble: {
        const double d = value.toDouble();
        std::memcpy(bytes.data(), &d, sizeof d);
        break;
    }
    case FactMetaData::valueTypeUint64: {
        const quint64 u = value.toULongLong();
        std::memcpy(bytes.data(), &u, sizeof u);
        break;
    }
    case FactMetaData::valueTypeInt64: {
        const qint64 i = value.toLongLong();
        std::memcpy(bytes.data(), &i, sizeof i);
        break;
    }
    case FactMetaData::valueTypeUint8:
    case FactMetaData::valueTypeUint16:
    case FactMetaData::valueTypeUint32: {
        const quint32 u = value.toUInt();
        std::memcpy(bytes.data(), &u, sizeof u);
        break;
    }
    default: {
        const qint32 i = value.toInt();
        std::memcpy(bytes.data(), &i, sizeof i);
        break;
    }
    }
    // Small types were widened to 32 bits above, and the cut drops the padding. On a little-endian
    // machine the uint16 value 300 is stored as 2C 01 00 00 and comes back as 2C 01.
    return bytes.left(typeSize(type));
}

// Continues a table-driven CRC-32 from state, with no inversion at the start or the end. That
// makes it chainable: running it over the name and then over the value gives the same result as
// one run over both joined. The result differs from the usual CRC-32, which inverts the state, so
// a library routine can't simply replace it.
quint32 crc32Step(quint32 state, const QByteArray& bytes)
{
    // Built on the first call and kept for later ones. An entry is the effect of one byte value,
    // worked out bit by bit.
    static const auto table = []() {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
            }
            t[i] = c;
        }
        return t;
    }();
    for (const char byte : bytes) {
        state = table[(state ^ static_cast<quint8>(byte)) & 0xFF] ^ (state >> 8);
    }
    return state;
}

} // namespace

ParameterManager::ParameterManager(Vehicle* vehicle)
    : QObject(vehicle)
    , _vehicle(vehicle)
    , _placeholderFact(new Fact(this))
{
    // The link kind is read once, here. On a replayed log the flag turns off index reads, timeouts
    // and cache use, since a recording can't answer.
    LinkInterface* link = _primaryLink();
    _logReplayLink = link && link->isLogReplay();

    // compInfoParam prefers the vehicle's component information manager and otherwise makes an
    // object of its own. A manager the vehicle has must therefore exist before this constructor
    // runs, or the signal would be connected to an object that later lookups no longer use.
    connect(compInfoParam(1), &CompInfoParam::firmwareMetaDataLoaded, this, &ParameterManager::_firmwareMetaDataLoaded);

    // The early return leaves the timers unconfigured and the cache directory uncreated; offline
    // facts need neither.
    if (_vehicle->isOfflineEditingVehicle()) {
        _loadOfflineEditingParams();
        return;
    }

    // A child by name, so that tests can shorten the wait between list requests.
    _listRequestTimer.setParent(this);
    _listRequestTimer.setObjectName(QStringLiteral("listRequestTimer"));
    _listRequestTimer.setSingleShot(true);
    _listRequestTimer.setInterval(listRequestTimeoutMsecs);
    connect(&_listRequestTimer, &QTimer::timeout, this, &ParameterManager::_initialRequestTimeout);

    // Single shot, so it measures silence: _handleParamValue stops it for an arriving value and
    // starts it again while something is still awaited.
    _waitingParamTimeoutTimer.setSingleShot(true);
    _waitingParamTimeoutTimer.setInterval(waitingParamTimeoutMsecs);
    connect(&_waitingParamTimeoutTimer, &QTimer::timeout, this, &ParameterManager::_waitingParamTimeout);

    // Send times and deadlines in the read window are milliseconds since this start, so it has to
    // run before the first index read is sent.
    _clock.start();
    _indexReadTimer.setSingleShot(true);
    // Deadlines are short and a read asked too early is a read too many.
    _indexReadTimer.setTimerType(Qt::PreciseTimer);
    connect(&_indexReadTimer, &QTimer::timeout, this, &ParameterManager::_indexReadTimeout);

    QDir().mkpath(parameterCacheDir());
}

QString ParameterManager::parameterCacheDir()
{
    // The cache sits beside the application's settings file, so it follows that file's location.
    const QSettings settings;
    return QFileInfo(settings.fileName()).dir().absolutePath() + QDir::separator() + QStringLiteral("ParamCache");
}

QString ParameterManager::paramCacheFilePath(int vehicleId, int componentId)
{
    // Vehicle 1 and component 1 give the file name 1_1.v2. The name carries nothing else, so two
    // vehicles with the same id share a file, and the hash check decides whether its content fits.
    return QDir(parameterCacheDir()).filePath(QStringLiteral("%1_%2.v2").arg(vehicleId).arg(componentId));
}

//-----------------------------------------------------------------------------
// Type maps and value coding

int ParameterManager::factTypeToMavType(FactMetaData::ValueType_t valueType)
{
    // The two enumerations have to keep the same order, shifted by one: MAV_PARAM_TYPE_UINT8 is 1
    // and pairs with fact type number 0. Inserting a fact type in the middle would break this
    // mapping, its inverse below and the type numbers stored in cache files.
    if (valueType >= FactMetaData::valueTypeUint8 && valueType <= FactMetaData::valueTypeDouble) {
        return static_cast<int>(valueType) + 1;
    }
    qCWarning(ParameterManagerLog) << "Unsupported fact type" << valueType;
    return MAV_PARAM_TYPE_INT32;
}

FactMetaData::ValueType_t ParameterManager::mavTypeToFactType(int mavType)
{
    if (mavType >= MAV_PARAM_TYPE_UINT8 && mavType <= MAV_PARAM_TYPE_REAL64) {
        return static_cast<FactMetaData::ValueType_t>(mavType - 1);
    }
    qCWarning(ParameterManagerLog) << "Unsupported mav param type" << mavType;
    return FactMetaData::valueTypeInt32;
}

// The four bytes hold the value itself, starting at the first byte, not a float to be converted.
// Narrow integers widen to int with their sign kept: the byte FE gives 254 as UINT8 and -2 as
// INT8. The 64-bit types don't fit into four bytes and yield an invalid QVariant, as does any
// unknown type.
QVariant ParameterManager::decodeParamValue(const uint8_t bytes[4], int mavType)
{
    switch (mavType) {
    case MAV_PARAM_TYPE_UINT8:
        return QVariant(static_cast<int>(bytes[0]));
    case MAV_PARAM_TYPE_INT8:
        return QVariant(static_cast<int>(static_cast<int8_t>(bytes[0])));
    case MAV_PARAM_TYPE_UINT16: {
        uint16_t v; std::memcpy(&v, bytes, sizeof v);
        return QVariant(static_cast<int>(v));
    }
    case MAV_PARAM_TYPE_INT16: {
        int16_t v; std::memcpy(&v, bytes, sizeof v);
        return QVariant(static_cast<int>(v));
    }
    case MAV_PARAM_TYPE_UINT32: {
        uint32_t v; std::memcpy(&v, bytes, sizeof v);
        return QVariant(static_cast<unsigned int>(v));
    }
    case MAV_PARAM_TYPE_INT32: {
        int32_t v; std::memcpy(&v, bytes, sizeof v);
        return QVariant(static_cast<int>(v));
    }
    case MAV_PARAM_TYPE_REAL32: {
        float v; std::memcpy(&v, bytes, sizeof v);
        return QVariant(v);
    }
    default:
        qCCritical(ParameterManagerLog) << "ParameterManager::_handleParamValue - unsupported MAV_PARAM_TYPE" << mavType;
        return QVariant();
    }
}

void ParameterManager::encodeParamValue(const QVariant& value, FactMetaData::ValueType_t valueType, uint8_t bytes[4])
{
    // The bytes a narrow type doesn't use must be zero, because _handleParamValue compares all
    // four bytes of two encoded values to tell whether the vehicle accepted a write.
    std::memset(bytes, 0, 4);
    switch (valueType) {
    case FactMetaData::valueTypeUint8: {
        const uint8_t v = static_cast<uint8_t>(value.toUInt());
        std::memcpy(bytes, &v, sizeof v);
        break;
    }
    case FactMetaData::valueTypeInt8: {
        const int8_t v = static_cast<int8_t>(value.toInt());
        std::memcpy(bytes, &v, sizeof v);
        break;
    }
    case FactMetaData::valueTypeUint16: {
        const uint16_t v = static_cast<uint16_t>(value.toUInt());
        std::memcpy(bytes, &v, sizeof v);
        break;
    }
    case FactMetaData::valueTypeInt16: {
        const int16_t v = static_cast<int16_t>(value.toInt());
        std::memcpy(bytes, &v, sizeof v);
        break;
    }
    case FactMetaData::valueTypeUint32: {
        const uint32_t v = value.toUInt();
        std::memcpy(bytes, &v, sizeof v);
        break;
    }
    case FactMetaData::valueTypeInt32: {
        const int32_t v = value.toInt();
        std::memcpy(bytes, &v, sizeof v);
        break;
    }
    case FactMetaData::valueTypeFloat: {
        const float v = value.toFloat();
        std::memcpy(bytes, &v, sizeof v);
        break;
    }
    // Types with no four-byte form, double and the 64-bit integers among them, are logged and
    // encoded as a 32-bit integer.
    default: {
        qCCritical(ParameterManagerLog) << "Unsupported fact falue type" << valueType;
        const int32_t v = value.toInt();
        std::memcpy(bytes, &v, sizeof v);
        break;
    }
    }
}

QString ParameterManager::remapParamNameToVersion(const QString& name, int majorVersion, int minorVersion, const FirmwarePlugin* plugin)
{
    // The prefix marks a name to be translated to the vehicle's firmware version. Without it the
    // name is taken as it stands.
    if (!name.startsWith(QStringLiteral("r."))) {
        return name;
    }
    QString mappedName = name.mid(2);
    // With the major version unknown, or no plugin, the prefix is dropped and the rest of the name
    // is used unchanged.
    if (majorVersion == -1 || !plugin) {
        return mappedName;
    }
    const FirmwarePlugin::remapParamNameMajorVersionMap_t& majorMap = plugin->paramNameRemapMajorVersionMap();
    if (!majorMap.contains(majorVersion)) {
        qCDebug(ParameterManagerLog) << "_remapParamNameToVersion: no major version mapping";
        return mappedName;
    }
    const FirmwarePlugin::remapParamNameMinorVersionMap_t& minorMap = majorMap[majorVersion];
    // Walks back from the highest mapped minor version to the one just above the vehicle's. With 6
    // as the highest and a vehicle at 3, the maps for 6, 5 and 4 are applied in that order. A name
    // found in one map is looked up again in the next, so a parameter renamed twice is followed
    // through both steps; going upwards would break that chain.
    for (int minor = plugin->remapParamNameHighestMinorVersion(majorVersion); minor > minorVersion; --minor) {
        const FirmwarePlugin::remapParamNameMap_t names = minorMap.value(minor);
        if (names.contains(mappedName)) {
            const QString to = names.value(mappedName);
            qCDebug(ParameterManagerLog) << "_remapParamNameToVersion: remapped currentMinor:from:to" << minor << mappedName << to;
            mappedName = to;
        }
    }
    return mappedName;
}

//-----------------------------------------------------------------------------
// Lookups

int ParameterManager::_actualComponentId(int componentId) const
{
    // -1 stands for the vehicle's default component. If that isn't known yet, -1 itself goes back
    // to the caller.
    if (componentId != -1) {
        return componentId;
    }
    const int defaultId = _vehicle->defaultComponentId();
    if (defaultId == -1) {
        qCWarning(ParameterManagerLog) << _logPrefix() << "Default component id not set";
    }
    return defaultId;
}

QString ParameterManager::_remapParamNameToVersion(const QString& name) const
{
    // The vehicle publishes its firmware version once it knows it.
    const QVariant major = _vehicle->property("firmwareMajorVersion");
    const QVariant minor = _vehicle->property("firmwareMinorVersion");
    return remapParamNameToVersion(name, major.isValid() ? major.toInt() : -1, minor.isValid() ? minor.toInt() : -1,
                                   _vehicle->firmwarePlugin());
}

bool ParameterManager::parameterExists(int componentId, const QString& name) const
{
    const int component = _actualComponentId(componentId);
    const auto it = _componentFactMap.constFind(component);
    // constFind is used because operator[] would insert an empty component into the map, and the
    // map's components are also what writeParametersToStream walks through.
    return it != _componentFactMap.constEnd() && it->contains(_remapParamNameToVersion(name));
}

Fact* ParameterManager::getParameter(int componentId, const QString& name)
{
    const int component = _actualComponentId(componentId);
    const QString mapped = _remapParamNameToVersion(name);
    // The result is never null. Unknown names share one placeholder fact, so a caller who must
    // tell a miss from a hit asks parameterExists first. The placeholder isn't connected to
    // _factRawValueUpdated here, so changing it sends nothing to the vehicle.
    Fact* fact = _componentFactMap.value(component).value(mapped, nullptr);
    if (!fact) {
        qCDebug(ParameterManagerLog) << _logPrefix(component) << "Unknown parameter" << mapped;
        return _placeholderFact;
    }
    return fact;
}

QStringList ParameterManager::componentParameterNames(int componentId) const
{
    // The names come in sorted order, as the map's keys; an unknown component gives an empty list.
    return _componentFactMap.value(_actualComponentId(componentId)).keys();
}

bool ParameterManager::pendingWrites() const
{
    for (const auto& writes : _waitingWriteParamNameMap) {
        if (!writes.isEmpty()) {
            return true;
        }
    }
    return false;
}

//-----------------------------------------------------------------------------
// Receiving

void ParameterManager::mavlinkMessageReceived(const mavlink_message_t& message)
{
    if (message.msgid != MAVLINK_MSG_ID_PARAM_VALUE || message.sysid != _vehicle->id()) {
        return;
    }
    mavlink_param_value_t paramValue;
    mavlink_msg_param_value_decode(&message, &paramValue);

    // One byte longer than the field, so a name that uses all 16 bytes still ends in a NUL for
    // fromLatin1.
    char paramId[paramIdLength + 1] = {};
    std::memcpy(paramId, paramValue.param_id, paramIdLength);
    const QString name = QString::fromLatin1(paramId);

    uint8_t bytes[4];
    // The message declares this field a float, but its bytes belong to the type named by
    // param_type. They are copied rather than converted, since a numeric conversion would destroy
    // an integer.
    std::memcpy(bytes, &paramValue.param_value, sizeof bytes);
    const QVariant value = decodeParamValue(bytes, paramValue.param_type);

    qCDebug(ParameterManagerVerbose1Log) << _logPrefix(message.compid) << "_parameterUpdate" << name
                                         << paramValue.param_count << paramValue.param_index << paramValue.param_type << value;

    // Every component announces its count once and gets one index wait per
    // parameter: a peer must not make the station keep unbounded bookkeeping.
    if (!_componentParamCount.contains(message.compid)
            && (paramValue.param_count > maxParamCount || _componentParamCount.count() >= maxParamComponents)) {
        if (const qint64 refused = _refusedValueLimiter.hit()) {
            qCWarning(ParameterManagerLog) << _logPrefix(message.compid) << "PARAM_VALUE refused: parameter count"
                                           << paramValue.param_count << "components" << _componentParamCount.count()
                                           << "(" << refused << "refused since the last report)";
        }
        return;
    }
    _handleParamValue(message.compid, name, paramValue.param_count, paramValue.param_index, paramValue.param_type, value);
}

void ParameterManager::_waitTotals(int& indexWaits, int& nameReads, int& writes) const
{
    indexWaits = nameReads = writes = 0;
    for (const auto& waits : _waitingReadParamIndexMap) {
        indexWaits += waits.count();
    }
    for (const auto& waits : _waitingReadParamNameMap) {
        nameReads += waits.count();
    }
    for (const auto& waits : _waitingWriteParamNameMap) {
        writes += waits.count();
    }
}

// Guards against calling the load complete when some other component has delivered its values but
// the default one hasn't sent any.
bool ParameterManager::_hasDefaultComponentFacts() const
{
    return !_componentFactMap.value(_vehicle->defaultComponentId()).isEmpty();
}

// Takes values from the vehicle and, from _tryCacheHashLoad, cached ones numbered as if the
// vehicle had streamed them. The order of steps counts: the write wait is judged while the read
// waits still stand, the fact is updated before the cache file is written, and the completion
// check comes last.
void ParameterManager::_handleParamValue(int componentId, const QString& name, int count, int index, int mavType, const QVariant& value)
{
    // Unrequested values (ArduPilot sends them for parameters set at boot)
    // that come before the list has been asked for, or before its answer
    // starts, must not start the index bookkeeping: the list brings them again.
    if (index == unrequestedIndex && name != QLatin1String(hashCheckName) && (_listRequestTimer.isActive() || !_listRequestSent)) {
        qCDebug(ParameterManagerVerbose1Log) << _logPrefix(componentId) << "Disregarding unrequested param prior to initial list response" << name;
        return;
    }

    // The vehicle has answered, if only with its hash, so the list request isn't repeated by the
    // timer any more.
    _listRequestTimer.stop();

    // The hash steers the cache and is kept out of the facts and the wait maps. Once the initial
    // load is done, or on a replayed log, it is swallowed without effect.
    if (_vehicle->firmwareType() == Vehicle::mavAutopilotPx4 && name == QLatin1String(hashCheckName)) {
        if (!_initialLoadDone && !_logReplayLink) {
            if (_firmwareMetaDataPending()) {
                // The hash leaves out volatile parameters: it needs the metadata.
                qCDebug(ParameterManagerLog) << _logPrefix(componentId) << "Cache hash check waits for the metadata file";
                // Kept per component, so a newer hash replaces an older one.
                // _firmwareMetaDataLoaded works through them.
                _deferredHashChecks.insert(componentId, value);
            } else {
                _tryCacheHashLoad(_vehicle->id(), componentId, value);
            }
        }
        return;
    }

    _waitingParamTimeoutTimer.stop();

    if (!_componentParamCount.contains(componentId)) {
        // The first count seen for a component stays in force; a different count in a later value
        // is ignored. The sum over the components is the denominator of the download progress.
        _componentParamCount[componentId] = count;
        _expectedParamTotal += count;
    }

    if (!_waitingReadParamIndexMap.contains(componentId)) {
        // The first value of a component makes all its indices awaited, with no retries yet. A
        // count of 3 gives waits for 0, 1 and 2, and the value in hand then strikes off its own.
        QMap<int, int>& indexWaits = _waitingReadParamIndexMap[componentId];
        for (int i = 0; i < count; ++i) {
            indexWaits[i] = 0;
        }
        // Naming the entries is enough to create them empty. refreshParameter and
        // _factRawValueUpdateWorker track a request only for a component that has such an entry.
        _waitingReadParamNameMap[componentId];
        _waitingWriteParamNameMap[componentId];
        qCDebug(ParameterManagerLog) << _logPrefix(componentId) << "Seeing component for first time - paramcount:" << count;
    }

    QMap<int, int>&              indexWaits = _waitingReadParamIndexMap[componentId];
    QMap<QString, int>&          readWaits  = _waitingReadParamNameMap[componentId];
    QMap<QString, PendingWrite>& writeWaits = _waitingWriteParamNameMap[componentId];

    if (!indexWaits.contains(index) && !readWaits.contains(name) && !writeWaits.contains(name)) {
        qCDebug(ParameterManagerVerbose1Log) << _logPrefix(componentId) << "Unrequested param update" << name;
    }

    // A value under the name ends a write wait; a different value than the
    // one written means the vehicle refused or changed it. Except a value
    // that answers a read still outstanding (the list download, a re-read):
    // the vehicle may have sent it before it saw the write, so the write
    // keeps waiting for its own echo and the fact keeps the value written.
    bool staleBeforeEcho = false;
    if (writeWaits.contains(name)) {
        const PendingWrite pending = writeWaits.value(name);
        uint8_t sent[4], echoed[4];
        // Both values are encoded in the type that was written, so the comparison works on what
        // travels over the link. Compared directly, a double 0.1 and the float echo of it would
        // differ, although their four bytes are the same.
        encodeParamValue(pending.value, pending.valueType, sent);
        encodeParamValue(value, pending.valueType, echoed);
        // A value that couldn't be decoded doesn't count as different, so it ends the write wait
        // without an error message.
        const bool differs = value.isValid() && std::memcmp(sent, echoed, sizeof sent) != 0;
        // This has to be decided before the read waits are removed below. Say 5 was written while
        // index 12 is still awaited, and index 12 arrives with the old value 3: the write goes on
        // waiting and the fact stays at 5. Once index 12 is off the list and no read by name is
        // open, another 3 counts as a refusal.
        staleBeforeEcho = differs && (indexWaits.contains(index) || readWaits.contains(name));
        if (staleBeforeEcho) {
            qCDebug(ParameterManagerLog) << _logPrefix(componentId) << "Value read before the write's echo, write still waits" << name;
        } else {
            writeWaits.remove(name);
        }
        // The vehicle's value wins: the user is told, and the fact takes the value the vehicle
        // kept further down.
        if (differs && !staleBeforeEcho) {
            const QString text = tr("Parameter write failed: veh:%1 comp:%2 param:%3").arg(_vehicle->id()).arg(componentId).arg(name);
            qCWarning(ParameterManagerLog) << _logPrefix(componentId) << text << "vehicle kept" << value;
            if (vntApp()) {
                vntApp()->showAppMessage(text);
            }
        }
    }
    if (indexWaits.contains(index)) {
        indexWaits.remove(index);
        _readWindow.answered(componentId, index, _clock.elapsed());
    }
    // The vehicle streams its list in index order: its last index ends the
    // stream, and what the stream lost can be asked for at once.
    if (count > 0 && index == count - 1) {
        _streamEnded.insert(componentId);
    }
    // The answer may have freed a place in the read window, so the next missing index goes out now
    // instead of at the next deadline. For a component still streaming its list this sends
    // nothing, unless a silence has already switched index reads on.
    _fillIndexBatchQueue();
    readWaits.remove(name);

    int indexTotal, readTotal, writeTotal;
    _waitTotals(indexTotal, readTotal, writeTotal);
    qCDebug(ParameterManagerVerbose1Log) << _logPrefix(componentId) << "waiting index:read:write" << indexTotal << readTotal << writeTotal;
    if (indexTotal + readTotal + writeTotal > 0) {
        _waitingParamTimeoutTimer.start();
    } else if (!_hasDefaultComponentFacts()) {
        // The value in hand isn't in the fact map yet, so the very first value of the default
        // component can also lead here. The timeout then finds its fact and goes on normally.
        qCDebug(ParameterManagerLog) << _logPrefix() << "Restarting _waitingParamTimeoutTimer (still waiting for default component params)";
        _waitingParamTimeoutTimer.start();
    }

    _updateLoadProgress();

    Fact* fact = _componentFactMap.value(componentId).value(name, nullptr);
    if (!fact) {
        // The type is fixed by the first value seen under a name; a later value with another type
        // doesn't change it. Metadata is attached before factAdded goes out, but the value is set
        // only afterwards, so a listener to factAdded must not rely on the fact's value yet.
        fact = new Fact(componentId, name, mavTypeToFactType(mavType), this);
        fact->setMetaData(compInfoParam(componentId)->metaDataForParameter(name, fact->type()));
        _componentFactMap[componentId][name] = fact;
        connect(fact, &Fact::_containerRawValueChanged, this, &ParameterManager::_factRawValueUpdated);
        emit factAdded(componentId, fact);
    }
    if (!staleBeforeEcho) {
        fact->_containerSetRawValue(value);
    }
    if (!_initialLoadDone && !_logReplayLink && _failedCaches.contains(componentId)) {
        _checkAgainstFailedCache(componentId, name, value);
    }

    // True at the moment the last outstanding read is answered: the waits stood at 1 before this
    // value and are at 0 now. An unrequested update later on finds 0 both times and doesn't
    // rewrite the file.
    if (!_logReplayLink && _vehicle->firmwareType() == Vehicle::mavAutopilotPx4
            && _prevIndexWaitCount + _prevNameReadWaitCount != 0 && indexTotal + readTotal == 0) {
        _writeParamCache(_vehicle->id(), componentId);
    }

    // Stored at the end because the cache condition above compares this call's totals with those
    // of the previous call.
    _prevIndexWaitCount    = indexTotal;
    _prevNameReadWaitCount = readTotal;
    _prevWriteWaitCount    = writeTotal;
    _checkInitialLoadComplete();
}

// Called after a handled value, after a silence and after the metadata file, since any of the
// three can be the last thing missing. Until all conditions hold it returns without changing
// anything.
void ParameterManager::_checkInitialLoadComplete()
{
    if (_initialLoadDone) {
        return;
    }
    for (const auto& waits : _waitingReadParamIndexMap) {
        if (!waits.isEmpty()) {
            return;
        }
    }
    if (!_hasDefaultComponentFacts()) {
        return;
    }
    if (_firmwareMetaDataPending()) {
        // Pages read ranges and units once: they get the file's, not placeholders.
        qCDebug(ParameterManagerLog) << _logPrefix() << "All values in, waiting for the metadata file";
        return;
    }

    // Set before the first signal, so a slot that leads back here returns at once and the signals
    // go out a single time.
    _initialLoadDone = true;
    qCDebug(ParameterManagerLog) << _logPrefix() << "Initial load complete";
    // Listeners to this signal run while _parametersReady is not yet set. The autopilot's checks
    // follow, and parametersReadyChanged comes after them, so its listeners find both the flag and
    // the checks done.
    emit initialLoadComplete();
    _reportFailedCacheLeftovers();
    _missingParameters = false;
    _parametersReady   = true;
    if (_vehicle->autopilot()) {
        _vehicle->autopilot()->parametersReadyPreChecks();
    }
    emit parametersReadyChanged(true);
    emit missingParametersChanged(_missingParameters);
}

//-----------------------------------------------------------------------------
// Requests

void ParameterManager::refreshAllParameters(uint8_t componentId)
{
    // Without a link nothing is changed and no timer is started here. _initialRequestTimeout
    // allows for that by starting the timer itself.
    LinkInterface* link = _primaryLink();
    if (!link) {
        return;
    }

    const SharedLinkConfigurationPtr config = link->configuration();
    if ((config && config->isHighLatency()) || _logReplayLink) {
        // Nothing will stream: the vehicle is used without its parameters.
        _parametersReady = _missingParameters = _initialLoadDone = true;
        _defaultComponentGrace = false;
        emit parametersReadyChanged(true);
        emit missingParametersChanged(true);
    }

    if (!_initialLoadDone) {
        _listRequestTimer.start();
        // A PX4-type metadata file is read while the values stream in (the
        // others are read with the first value, once the firmware version is known).
        if (_vehicle->firmwareType() == Vehicle::mavAutopilotPx4) {
            compInfoParam(1)->loadFirmwareMetaData();
        }
    }

    // Before the first value has come there are no counts and the loop does nothing. On a later
    // refresh it puts the indices 0 to count-1 of the chosen components back on the waiting list
    // with their retries at zero.
    for (auto it = _componentParamCount.constBegin(); it != _componentParamCount.constEnd(); ++it) {
        if (componentId == MAV_COMP_ID_ALL || componentId == it.key()) {
            QMap<int, int>& indexWaits = _waitingReadParamIndexMap[it.key()];
            for (int i = 0; i < it.value(); ++i) {
                indexWaits[i] = 0;
            }
            // The list streams again: nothing is asked of it by index until it has ended.
            _streamEnded.remove(it.key());
            _readWindow.removeComponent(it.key());
        }
    }
    // An earlier silence may have left this set. Kept on, it would let _fillIndexBatchQueue ask
    // for indices that the new list is about to deliver anyway.
    _indexRetryActive = false;

    _sendParamRequestList(componentId);
    qCDebug(ParameterManagerLog) << _logPrefix() << "Request to refresh all parameters for component ID:"
                                 << (componentId == MAV_COMP_ID_ALL ? QStringLiteral("MAV_COMP_ID_ALL") : QString::number(componentId));
}

void ParameterManager::_initialRequestTimeout()
{
    // The counter is compared before it is raised, so a limit of 2 would mean two repeats after
    // the first request. After the last one the timer stays stopped and the user is told, for the
    // two autopilots named below.
    if (_listRequestRetries++ < maxListRequestRetries) {
        qCDebug(ParameterManagerLog) << _logPrefix() << "Retrying initial parameter request list";
        refreshAllParameters(0);
        // refreshAllParameters returns early when there is no link. Starting the timer here keeps
        // the remaining attempts going until a link is back.
        _listRequestTimer.start();
        return;
    }
    const int autopilot = _vehicle->firmwareType();
    if (autopilot == Vehicle::mavAutopilotPx4 || autopilot == Vehicle::mavAutopilotArduPilot) {
        const QString text = tr("Vehicle %1 did not respond to request for parameters. This will cause %2 to be unable to display its full user interface.")
                                 .arg(_vehicle->id()).arg(QCoreApplication::applicationName());
        qCDebug(ParameterManagerLog) << _logPrefix() << text;
        if (vntApp()) {
            vntApp()->showAppMessage(text);
        }
    }
}

void ParameterManager::refreshParameter(int componentId, const QString& name)
{
    componentId = _actualComponentId(componentId);
    if (_waitingReadParamNameMap.contains(componentId)) {
        const QString mapped = _remapParamNameToVersion(name);
        QMap<QString, int>& readWaits = _waitingReadParamNameMap[componentId];
        // The batch total counts distinct names, as it is the denominator of the read progress.
        // Asking again for a name already awaited leaves the total alone and gives the name its
        // full number of retries back.
        if (!readWaits.contains(mapped)) {
            ++_readBatchTotal;
        }
        readWaits[mapped] = 0;
        _updateLoadProgress();
        _waitingParamTimeoutTimer.start();
    } else {
        // The component hasn't sent a value yet, so there is no map to track the read in. The
        // request still goes out once, but nothing repeats it.
        qCWarning(ParameterManagerLog) << _logPrefix(componentId) << "Internal error";
    }
    _sendParamRequestRead(componentId, name, -1);
}

void ParameterManager::refreshParametersPrefix(int componentId, const QString& namePrefix)
{
    componentId = _actualComponentId(componentId);
    // Only parameters already received can match. The prefix is compared case-sensitively with the
    // vehicle's own names, and an empty prefix matches all of the component's parameters.
    const QStringList names = _componentFactMap.value(componentId).keys();
    for (const QString& name : names) {
        if (name.startsWith(namePrefix)) {
            refreshParameter(componentId, name);
        }
    }
}

// Tops up the window with reads for missing indices, lowest index first within a component, until
// it is full. The result says whether any index read is outstanding, not whether this call sent
// one; _waitingParamTimeout holds back repeated writes and named reads on the strength of it.
bool ParameterManager::_fillIndexBatchQueue()
{
    if (_logReplayLink) {
        return false;   // a replayed log answers nothing
    }
    const qint64 now = _clock.elapsed();
    for (auto component = _waitingReadParamIndexMap.begin(); component != _waitingReadParamIndexMap.end() && !_readWindow.isFull(); ++component) {
        if (!_indexRetryActive && !_streamEnded.contains(component.key())) {
            continue;   // its list still streams
        }
        for (auto wait = component->begin(); wait != component->end() && !_readWindow.isFull(); ++wait) {
            // A read still under way isn't sent twice; it comes up again after _indexReadTimeout
            // has taken it out of the window.
            if (_readWindow.contains(component.key(), wait.key())) {
                continue;
            }
            // Counts the attempts for this index and is passed to the window with the send time.
            // No limit is applied here, so an index is asked for until it is answered.
            ++wait.value();
            _readWindow.sent(component.key(), wait.key(), wait.value(), now);
            qCDebug(ParameterManagerVerbose1Log) << _logPrefix(component.key()) << "Read re-request for (paramIndex:" << wait.key() << "retryCount:" << wait.value() << ")";
            _sendParamRequestRead(component.key(), QString(), wait.key());
        }
    }
    _armIndexReadTimer();
    return !_readWindow.isEmpty();
}

void ParameterManager::_armIndexReadTimer()
{
    // A negative deadline means that no read is outstanding.
    const qint64 deadline = _readWindow.nextDeadline();
    if (deadline < 0) {
        _indexReadTimer.stop();
        return;
    }
    // A deadline that has already passed must not give a negative interval: with a deadline of
    // 1200 and the clock at 1250, the timer starts with 0 and fires as soon as the event loop
    // runs.
    _indexReadTimer.start(static_cast<int>(std::max<qint64>(0, deadline - _clock.elapsed())));
}

void ParameterManager::_indexReadTimeout()
{
    if (_logReplayLink) {
        return;
    }
    // Taking the expired reads out of the window is what lets _fillIndexBatchQueue send them
    // again, because it skips indices the window still holds.
    const QList<ParameterReadWindow::Key> expired = _readWindow.takeExpired(_clock.elapsed());
    for (const ParameterReadWindow::Key& read : expired) {
        qCDebug(ParameterManagerLog) << _logPrefix(read.first) << "No answer to the read of index" << read.second << "- asking again";
    }
    // The expired reads are the lowest indices still waited for: asked again first.
    _fillIndexBatchQueue();
}

// Runs after a spell without values and serves one kind of wait at a time: missing indices first,
// then writes, then reads by name. A later kind is repeated only when the earlier ones had nothing
// to do, which keeps repeats from crowding a weak link.
void ParameterManager::_waitingParamTimeout()
{
    if (_logReplayLink) {
        return;
    }

    // Silence: whatever list was streaming has ended.
    _indexRetryActive = true;
    bool requested = _fillIndexBatchQueue();

    // Nothing is outstanding, yet the default component hasn't sent a value. It gets one more
    // timer period; if that passes too, the flag is already set, this branch is skipped, and
    // waiting ends unless a request by name or a write is open.
    if (!requested && !_defaultComponentGrace && !_hasDefaultComponentFacts()) {
        qCDebug(ParameterManagerLog) << _logPrefix() << "Restarting _waitingParamTimeoutTimer - still don't have default component params" << _vehicle->defaultComponentId();
        _waitingParamTimeoutTimer.start();
        _defaultComponentGrace = true;
        return;
    }
    _defaultComponentGrace = false;
    _checkInitialLoadComplete();

    int sentThisTick = 0;
    if (!requested) {
        for (auto component = _waitingWriteParamNameMap.begin(); component != _waitingWriteParamNameMap.end() && sentThisTick <= maxNameRequestsPerTick; ++component) {
            // A copy of the names, because entries are removed from the map while the loop runs.
            const QStringList names = component->keys();
            for (const QString& name : names) {
                requested = true;
                PendingWrite& pending = (*component)[name];
                // With a limit of 3, a write goes out once when the fact changes and again on
                // three timeouts; the fourth timeout gives it up.
                if (++pending.retries > maxNameRetries) {
                    // pending refers to the entry removed here, so it must not be used after this
                    // line.
                    component->remove(name);
                    const QString text = tr("Parameter write failed: veh:%1 comp:%2 param:%3").arg(_vehicle->id()).arg(component.key()).arg(name);
                    qCDebug(ParameterManagerLog) << _logPrefix(component.key()) << text;
                    if (vntApp()) {
                        vntApp()->showAppMessage(text);
                    }
                    // The vehicle never confirmed the value: show what it really holds.
                    if (_componentFactMap.value(component.key()).contains(name)) {
                        // This adds a read wait by name. As requested is already set, the loop
                        // over reads is skipped in this round, so the new read isn't counted as a
                        // retry straight away.
                        refreshParameter(component.key(), name);
                    }
                } else {
                    qCDebug(ParameterManagerLog) << _logPrefix(component.key()) << "Write resend for (paramName:" << name << "retryCount:" << pending.retries << ")";
                    _sendParamSet(component.key(), name, pending.valueType, pending.value);
                    if (++sentThisTick > maxNameRequestsPerTick) {
                        break;
                    }
                }
            }
        }
    }

    // Reads by name follow the same scheme as the writes. When one is given up, the fact simply
    // keeps the value it had.
    if (!requested) {
        for (auto component = _waitingReadParamNameMap.begin(); component != _waitingReadParamNameMap.end() && sentThisTick <= maxNameRequestsPerTick; ++component) {
            const QStringList names = component->keys();
            for (const QString& name : names) {
                requested = true;
                int& retries = (*component)[name];
                if (++retries > maxNameRetries) {
                    component->remove(name);
                    const QString text = tr("Parameter read failed: veh:%1 comp:%2 param:%3").arg(_vehicle->id()).arg(component.key()).arg(name);
                    qCDebug(ParameterManagerLog) << _logPrefix(component.key()) << text;
                    if (vntApp()) {
                        vntApp()->showAppMessage(text);
                    }
                } else {
                    qCDebug(ParameterManagerLog) << _logPrefix(component.key()) << "Read re-request for (paramName:" << name << "retryCount:" << retries << ")";
                    _sendParamRequestRead(component.key(), name, -1);
                    if (++sentThisTick > maxNameRequestsPerTick) {
                        break;
                    }
                }
            }
        }
    }

    // Giving up may have emptied a wait map, so the progress has to be worked out again even
    // though no value arrived.
    _updateLoadProgress();
    // Also true when this round only gave requests up. The next timeout then finds nothing left
    // and lets the timer rest.
    if (requested) {
        qCDebug(ParameterManagerVerbose1Log) << _logPrefix() << "Restarting _waitingParamTimeoutTimer - re-request";
        _waitingParamTimeoutTimer.start();
    }
}

//-----------------------------------------------------------------------------
// Writing

void ParameterManager::_factRawValueUpdated(const QVariant& rawValue)
{
    // sender() is valid only while a signal is being delivered, so this slot can't be called
    // directly. Other code has to use _factRawValueUpdateWorker.
    auto* fact = qobject_cast<Fact*>(sender());
    if (!fact) {
        qCWarning(ParameterManagerLog) << "Internal error";
        return;
    }
    _factRawValueUpdateWorker(fact->componentId(), fact->name(), fact->type(), rawValue);
}

void ParameterManager::_factRawValueUpdateWorker(int componentId, const QString& name, FactMetaData::ValueType_t valueType, const QVariant& rawValue)
{
    if (_waitingWriteParamNameMap.contains(componentId)) {
        QMap<QString, PendingWrite>& writeWaits = _waitingWriteParamNameMap[componentId];
        // Changing the same parameter again before its echo replaces the awaited value and resets
        // its retries, but doesn't raise the total: two changes to one name count as one write in
        // the progress.
        if (!writeWaits.contains(name)) {
            ++_writeBatchTotal;
        }
        PendingWrite pending;
        pending.valueType = valueType;
        pending.value     = rawValue;
        writeWaits[name]  = pending;
        _updateLoadProgress();
        _waitingParamTimeoutTimer.start();
    } else {
        // The value is still sent below, but with no wait recorded it is neither repeated nor
        // checked against an echo.
        qCWarning(ParameterManagerLog) << "Internal error ParameterManager::_factValueUpdateWorker: component id not found" << componentId;
    }
    _sendParamSet(componentId, name, valueType, rawValue);
}

//-----------------------------------------------------------------------------
// Progress

void ParameterManager::_updateLoadProgress()
{
    // Three phases share one progress value, with the index download ahead of writes, and writes
    // ahead of reads by name. When the download or the write phase ends, the call sets the
    // progress to 0 and returns, so a waiting lower phase shows up at the next call.
    int indexTotal, readTotal, writeTotal;
    _waitTotals(indexTotal, readTotal, writeTotal);

    if (indexTotal > 0) {
        _indexPhaseActive = true;
        // With 100 parameters expected and 25 indices still awaited this gives 0.75.
        _applyLoadProgress(_expectedParamTotal > 0 ? double(_expectedParamTotal - indexTotal) / _expectedParamTotal : 0.0);
        return;
    }
    if (_indexPhaseActive) {
        _indexPhaseActive = false;
        _applyLoadProgress(0.0);
        return;
    }
    if (writeTotal > 0) {
        _writePhaseActive = true;
        // The qMax shows some progress from the start and the added 1 keeps the bar short of full.
        // For four writes, the value is 1/5 with four or three still open, 2/5 with two and 3/5
        // with one.
        _applyLoadProgress(double(qMax(_writeBatchTotal - writeTotal, 1)) / (_writeBatchTotal + 1));
        emit pendingWritesChanged(true);
        return;
    }
    if (_writePhaseActive) {
        _writePhaseActive = false;
        // The total covers one batch, and clearing it lets the next write start a new batch from
        // zero.
        _writeBatchTotal  = 0;
        _applyLoadProgress(0.0);
        emit pendingWritesChanged(false);
        return;
    }
    if (readTotal > 0) {
        _readPhaseActive = true;
        _applyLoadProgress(double(qMax(_readBatchTotal - readTotal, 1)) / (_readBatchTotal + 1));
    } else if (_readPhaseActive) {
        _readPhaseActive = false;
        _readBatchTotal  = 0;
        _applyLoadProgress(0.0);
    }
}

void ParameterManager::_applyLoadProgress(double progress)
{
    // qFuzzyCompare is relative and doesn't work when one side is 0, which is the usual resting
    // value here. Adding 1 to both sides avoids that, and an unchanged progress emits no signal.
    if (qFuzzyCompare(1.0 + progress, 1.0 + _loadProgress)) {
        return;
    }
    _loadProgress = progress;
    emit loadProgressChanged(static_cast<float>(progress));
}

//-----------------------------------------------------------------------------
// Sending

LinkInterface* ParameterManager::_primaryLink() const
{
    // The vehicle holds its link weakly, and the lock taken here ends with this method. Callers
    // use the pointer within their own call, with a null check, and don't keep it.
    VehicleLinkManager* links = _vehicle->vehicleLinkManager();
    if (!links) {
        return nullptr;
    }
    const SharedLinkInterfacePtr link = links->primaryLink().lock();
    return link.get();
}

// Without the protocol or a link nothing is sent and nothing is reported. A write recorded in the
// wait map gets another chance from _waitingParamTimeout.
void ParameterManager::_sendParamSet(int componentId, const QString& name, FactMetaData::ValueType_t valueType, const QVariant& value)
{
    MAVLinkProtocol* protocol = stationProtocol();
    LinkInterface*   link     = _primaryLink();
    if (!protocol || !link) {
        return;
    }
    char paramId[paramIdLength];
    fillParamId(name, paramId);
    uint8_t bytes[4];
    encodeParamValue(value, valueType, bytes);
    // The message field is a float, so the encoded bytes are copied into one. The integer 1
    // travels as the bit pattern 1, not as 1.0, which mirrors the copy in mavlinkMessageReceived.
    float paramValue;
    std::memcpy(&paramValue, bytes, sizeof paramValue);

    mavlink_message_t message;
    mavlink_msg_param_set_pack_chan(static_cast<uint8_t>(protocol->getSystemId()), stationComponent, link->mavlinkChannel(), &message,
                                    static_cast<uint8_t>(_vehicle->id()), static_cast<uint8_t>(componentId),
                                    paramId, paramValue, static_cast<uint8_t>(factTypeToMavType(valueType)));
    _vehicle->sendMessageOnLinkThreadSafe(link, message);
}

// Asks either by index, with an empty name, or by name, with index -1. In MAVLink a negative index
// tells the vehicle to go by the name.
void ParameterManager::_sendParamRequestRead(int componentId, const QString& name, int index)
{
    MAVLinkProtocol* protocol = stationProtocol();
    LinkInterface*   link     = _primaryLink();
    if (!protocol || !link) {
        return;
    }
    char paramId[paramIdLength];
    fillParamId(name, paramId);

    mavlink_message_t message;
    mavlink_msg_param_request_read_pack_chan(static_cast<uint8_t>(protocol->getSystemId()), stationComponent, link->mavlinkChannel(), &message,
                                             static_cast<uint8_t>(_vehicle->id()), static_cast<uint8_t>(componentId),
                                             paramId, static_cast<int16_t>(index));
    _vehicle->sendMessageOnLinkThreadSafe(link, message);
}

void ParameterManager::_sendParamRequestList(uint8_t componentId)
{
    MAVLinkProtocol* protocol = stationProtocol();
    LinkInterface*   link     = _primaryLink();
    if (!protocol || !link) {
        return;
    }
    mavlink_message_t message;
    mavlink_msg_param_request_list_pack_chan(static_cast<uint8_t>(protocol->getSystemId()), stationComponent, link->mavlinkChannel(), &message,
                                             static_cast<uint8_t>(_vehicle->id()), componentId);
    // Set only when a request really goes out. Until then _handleParamValue discards values marked
    // as unrequested.
    _listRequestSent = true;
    _vehicle->sendMessageOnLinkThreadSafe(link, message);
}

QString ParameterManager::_logPrefix(int componentId) const
{
    return componentId == -1 ? QStringLiteral("V:%1").arg(_vehicle->id())
                             : QStringLiteral("V:%1 C:%2").arg(_vehicle->id()).arg(componentId);
}

//-----------------------------------------------------------------------------
// Cache

quint32 ParameterManager::cacheHash(const CacheMap& map, const std::function<bool(const QString&, FactMetaData::ValueType_t)>& isVolatile)
{
    // A CRC depends on the order of its input. The map delivers the names sorted, and the hash can
    // match only if the vehicle goes through its parameters in the same order.
    quint32 state = 0;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const auto type = static_cast<FactMetaData::ValueType_t>(it.value().first);
        // Values that change on their own would make the hash differ at every start. An empty
        // isVolatile function leaves nothing out.
        if (isVolatile && isVolatile(it.key(), type)) {
            qCDebug(ParameterManagerLog) << "Volatile parameter" << it.key();
            continue;
        }
        // The name goes in without padding or terminator, followed by the value in its type's
        // size: an 8-character name with a float adds 12 bytes.
        state = crc32Step(state, it.key().toLatin1());
        state = crc32Step(state, valueBytes(it.value().second, type));
    }
    return state;
}

bool ParameterManager::_firmwareMetaDataPending()
{
    return compInfoParam(1)->firmwareMetaDataPending();
}

void ParameterManager::_firmwareMetaDataLoaded()
{
    // Facts made while the file was read carry placeholders.
    CompInfoParam* info = compInfoParam(1);
    // A shared copy of the map, so the loop isn't disturbed if the member changes meanwhile.
    const QMap<QString, Fact*> facts = _componentFactMap.value(1);
    for (auto it = facts.constBegin(); it != facts.constEnd(); ++it) {
        it.value()->setMetaData(info->metaDataForParameter(it.key(), it.value()->type()));
    }

    // Copied and cleared before use, so that a check runs once even if the signal comes again.
    const QMap<int, QVariant> hashChecks = _deferredHashChecks;
    _deferredHashChecks.clear();
    for (auto it = hashChecks.constBegin(); it != hashChecks.constEnd(); ++it) {
        // Asked anew for each hash, because loading the cache of one component can complete the
        // initial load.
        if (!_initialLoadDone && !_logReplayLink) {
            _tryCacheHashLoad(_vehicle->id(), it.key(), it.value());
        }
    }
    // If the values were all in before the file, no further value may come to trigger this, and
    // the load would stay unfinished.
    _checkInitialLoadComplete();
}

bool ParameterManager::_isVolatile(const QString& name, FactMetaData::ValueType_t type)
{
    // The autopilot's metadata marks values that change on their own, whatever component the cache is for.
    FactMetaData* metaData = compInfoParam(1)->metaDataForParameter(name, type);
    return metaData && metaData->volatileValue();
}

CompInfoParam* ParameterManager::compInfoParam(int componentId)
{
    // The vehicle's component information holds every component's metadata,
    // the JSON metadata a component delivers included.
    if (ComponentInformationManager* compInfoManager = _vehicle->compInfoManager()) {
        return compInfoManager->compInfoParam(static_cast<uint8_t>(componentId));
    }
    // Taken by reference, so the object made below is stored in the map and later calls for the
    // component return the same one. It belongs to this manager.
    CompInfoParam*& info = _compInfoParams[componentId];
    if (!info) {
        info = new CompInfoParam(static_cast<uint8_t>(componentId), _vehicle, this);
    }
    return info;
}

ParameterManager::CacheMap ParameterManager::_cacheMapForComponent(int componentId) const
{
    CacheMap map;
    const QMap<QString, Fact*> facts = _componentFactMap.value(componentId);
    for (auto it = facts.constBegin(); it != facts.constEnd(); ++it) {
        map[it.key()] = CacheEntry(static_cast<int>(it.value()->type()), it.value()->rawValue());
    }
    return map;
}

// Returns true only when the announced entries were all read; on any failure the map is left
// empty, so a caller can't take part of a file for a whole one. The device must be seekable,
// because a value's type is read ahead of the value itself.
bool ParameterManager::readParamCache(QIODevice& device, CacheMap& map)
{
    map.clear();
    if (device.size() > maxParamCacheBytes) {
        return false;
    }
    // The layout QDataStream gives a QMap<QString, QPair<int, QVariant>>: a
    // count, then per entry the name, the type number and the value as a
    // variant (its type id first). The type id is checked before the value is
    // decoded, so no image, nested container or other heavy type is built.
    QDataStream stream(&device);
    // Must be the same stream version as in _writeParamCache, because the layout of the serialized
    // values depends on it.
    stream.setVersion(QDataStream::Qt_5_12);
    quint32 count = 0;
    stream >> count;
    // The count is checked before the loop, so a damaged file can't keep it running for billions
    // of entries.
    if (stream.status() != QDataStream::Ok || count > maxParamCacheEntries) {
        return false;
    }
    for (quint32 i = 0; i < count; ++i) {
        QString name;
        qint32  type = 0;
        stream >> name >> type;
        if (stream.status() != QDataStream::Ok) {
            map.clear();
            return false;
        }
        // The type id belongs to the variant. After looking at it the device goes back to this
        // position, and the variant is read whole, its id included.
        const qint64 valueStart = device.pos();
        quint32 variantType = 0;
        stream >> variantType;
        switch (variantType) {
        case QMetaType::Bool: case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
        case QMetaType::ULongLong: case QMetaType::Double: case QMetaType::Float: case QMetaType::QString:
        case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char: case QMetaType::SChar:
        case QMetaType::UChar: case QMetaType::QByteArray:
            break;
        default:
            map.clear();
            return false;
        }
        if (!device.seek(valueStart)) {
            map.clear();
            return false;
        }
        QVariant value;
        stream >> value;
        if (stream.status() != QDataStream::Ok) {
            map.clear();
            return false;
        }
        // Entries come in name order; a later duplicate replaces the earlier.
        map.insert(name, CacheEntry(type, value));
    }
    return true;
}

void ParameterManager::_writeParamCache(int vehicleId, int componentId)
{
    // Opening truncates the old file. If it can't be opened, the method returns quietly and the
    // next start has no usable cache, which merely means the vehicle's list is needed.
    QFile file(paramCacheFilePath(vehicleId, componentId));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return;
    }
    QDataStream stream(&file);
    stream.setVersion(QDataStream::Qt_5_12);
    stream << _cacheMapForComponent(componentId);
}

void ParameterManager::_checkAgainstFailedCache(int componentId, const QString& name, const QVariant& value)
{
    // The caller has checked that the component has an entry, so operator[] doesn't create an
    // empty one here.
    FailedCache& failed = _failedCaches[componentId];
    const auto cached = failed.cache.constFind(name);
    if (cached == failed.cache.constEnd()) {
        qCDebug(ParameterManagerDebugCacheFailureLog) << _logPrefix(componentId) << "Parameter missing from cache" << name;
        return;
    }
    // Remembered so that _reportFailedCacheLeftovers can list the cached names the vehicle didn't
    // send.
    failed.seen.insert(name);
    // Compared as the vehicle sends them: the bytes of the cached type only.
    const auto type = static_cast<FactMetaData::ValueType_t>(cached->first);
    uint8_t cachedBytes[4] = {};
    uint8_t actualBytes[4] = {};
    encodeParamValue(cached->second, type, cachedBytes);
    encodeParamValue(value, type, actualBytes);
    size_t length = 4;
    switch (type) {
    case FactMetaData::valueTypeUint8:
    case FactMetaData::valueTypeInt8:
        length = 1;
        break;
    case FactMetaData::valueTypeUint16:
    case FactMetaData::valueTypeInt16:
        length = 2;
        break;
    default:
        break;
    }
    if (std::memcmp(cachedBytes, actualBytes, length) != 0) {
        qCDebug(ParameterManagerDebugCacheFailureLog) << _logPrefix(componentId) << "Cache/Vehicle values differ for name:cache:actual"
                                                      << name << cached->second << value;
    }
}

void ParameterManager::_reportFailedCacheLeftovers()
{
    for (auto it = _failedCaches.constBegin(); it != _failedCaches.constEnd(); ++it) {
        for (auto cached = it->cache.constBegin(); cached != it->cache.constEnd(); ++cached) {
            if (!it->seen.contains(cached.key())) {
                qCDebug(ParameterManagerDebugCacheFailureLog) << _logPrefix(it.key())
                    << "Parameter in cache but not on vehicle componentId:Name" << it.key() << cached.key();
            }
        }
    }
    _failedCaches.clear();
}

// Compares the stored parameters with the hash the vehicle sent and, on a match, loads them
// without waiting for the vehicle's list. A missing, unreadable or differing file changes no fact;
// the values then come from the list. The closing hash message is sent directly rather than as a
// tracked write, so no echo is awaited.
void ParameterManager::_tryCacheHashLoad(int vehicleId, int componentId, const QVariant& hashValue)
{
    qCInfo(ParameterManagerLog) << _logPrefix(componentId) << "Attemping load from cache";

    QFile file(paramCacheFilePath(vehicleId, componentId));
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        return;
    }
    CacheMap map;
    if (!readParamCache(file, map)) {
        qCWarning(ParameterManagerLog) << _logPrefix(componentId) << "Parameter cache unreadable, ignored" << QFileInfo(file).absoluteFilePath();
        return;
    }

    const quint32 hash = cacheHash(map, [this](const QString& name, FactMetaData::ValueType_t type) { return _isVolatile(name, type); });
    if (hash != hashValue.toUInt()) {
        qCInfo(ParameterManagerLog) << _logPrefix(componentId) << "Parameters cache match failed" << QFileInfo(file).absoluteFilePath();
        if (ParameterManagerDebugCacheFailureLog().isDebugEnabled()) {
            // The values that follow are compared with the cache.
            if (!_failedCaches.contains(componentId)) {
                _failedCaches.insert(componentId, FailedCache { map, {} });
            }
            if (vntApp()) {
                vntApp()->showAppMessage(tr("Parameter cache CRC match failed"));
            }
        }
        return;
    }

    qCInfo(ParameterManagerLog) << _logPrefix(componentId) << "Parameters loaded from cache" << QFileInfo(file).absoluteFilePath();
    // The cached entries are numbered like a streamed list. With three entries, index 0 creates
    // the waits 0, 1 and 2 and settles its own, and index 2 settles the last one, ends the stream
    // and can complete the load.
    const int count = map.count();
    int index = 0;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it, ++index) {
        const auto type = static_cast<FactMetaData::ValueType_t>(it.value().first);
        _handleParamValue(componentId, it.key(), count, index, factTypeToMavType(type), it.value().second);
    }

    // Tells the vehicle the station holds its parameters.
    _sendParamSet(componentId, QString::fromLatin1(hashCheckName), FactMetaData::valueTypeUint32, QVariant(hash));

    // Only for show: the values are in already, so the progress is run from 0 to 1 in 0.75
    // seconds. The animation deletes itself when it stops, so the pointer must not be kept.
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(750);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { _applyLoadProgress(value.toDouble()); });
    connect(animation, &QVariantAnimation::finished, this, [this]() {
        // Leaves the full bar visible for half a second. With this as the context object, the call
        // is dropped if the manager is destroyed first.
        QTimer::singleShot(500, this, [this]() { _applyLoadProgress(0.0); });
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

//-----------------------------------------------------------------------------
// Parameter text file

namespace {

// Maps MAVLink vehicle types to a word for the file's header. The words are translated, which does
// no harm because the reader skips header lines.
QString vehicleClassName(int mavType)
{
    switch (mavType) {
    case 1:  return ParameterManager::tr("Fixed Wing");
    case 2: case 3: case 4: case 13: case 14: case 15:
        return ParameterManager::tr("Multi-Rotor");
    case 7:  return ParameterManager::tr("Airship");
    case 10: case 11:
        return ParameterManager::tr("Rover");
    case 12: return ParameterManager::tr("Sub");
    case 19: case 20: case 21: case 22: case 23: case 24: case 25:
        return ParameterManager::tr("VTOL");
    default: return ParameterManager::tr("Unknown");
    }
}

QString versionTypeName(int versionType)
{
    switch (versionType) {
    case 0:   return QStringLiteral("dev");
    case 64:  return QStringLiteral("alpha");
    case 128: return QStringLiteral("beta");
    case 192: return QStringLiteral("rc");
    // Any other number gives an empty text, and so does 255, the value used when the vehicle has
    // no version type.
    default:  return QString();
    }
}

QString fileValueText(const Fact* fact)
{
    const QVariant value = fact->rawValue();
    switch (fact->type()) {
    case FactMetaData::valueTypeFloat:
    case FactMetaData::valueTypeDouble: {
        // A float is widened to double and written with 18 decimals: 0.1 appears as
        // 0.100000001490116119, which reads back as the same float. QString::number ignores the
        // locale, so the decimal separator is a point.
        const double d = value.toDouble();
        return std::isnan(d) ? QStringLiteral("--.--") : QString::number(d, 'f', 18);
    }
    case FactMetaData::valueTypeBool:
        return value.toBool() ? ParameterManager::tr("true") : ParameterManager::tr("false");
    default:
        return value.toString();
    }
}

int vehicleInt(const Vehicle* vehicle, const char* property, int fallback)
{
    // An unset property is an invalid QVariant, which toInt would turn into 0, a possible version
    // number. The fallback keeps the two cases apart.
    const QVariant value = vehicle->property(property);
    return value.isValid() ? value.toInt() : fallback;
}

} // namespace

void ParameterManager::writeParametersToStream(QTextStream& stream) const
{
    // Header lines start with a hash sign, which readParametersFromText skips; they inform a human
    // reader and don't affect loading.
    const int  autopilot = _vehicle->firmwareType();
    const QString stack  = autopilot == Vehicle::mavAutopilotPx4 ? QStringLiteral("MORVIK")
                         : autopilot == Vehicle::mavAutopilotArduPilot ? QStringLiteral("ArduPilot")
                         : tr("MAVLink Generic");

    stream << "# Onboard parameters for Vehicle " << _vehicle->id() << "\n";
    stream << "#\n";
    stream << "# Stack: " << stack << "\n";
    stream << "# Vehicle: " << vehicleClassName(_vehicle->property("vehicleType").toInt()) << "\n";
    stream << "# Version: " << vehicleInt(_vehicle, "firmwareMajorVersion", -1) << "."
           << vehicleInt(_vehicle, "firmwareMinorVersion", -1) << "."
           << vehicleInt(_vehicle, "firmwarePatchVersion", -1) << " "
           << versionTypeName(vehicleInt(_vehicle, "firmwareVersionType", 255)) << "\n";
    stream << "# Git Revision: " << _vehicle->property("gitHash").toString() << "\n";
    stream << "#\n";
    stream << "# Vehicle-Id Component-Id Name Value Type\n";

    for (auto component = _componentFactMap.constBegin(); component != _componentFactMap.constEnd(); ++component) {
        for (auto it = component->constBegin(); it != component->constEnd(); ++it) {
            const Fact* fact = it.value();
            if (!fact) {
                qCWarning(ParameterManagerLog) << "Internal error: missing fact";
                continue;
            }
            // Five fields separated by tabs, in the order in which readParametersFromText takes
            // them apart. The type is written as its MAVLink number, and the two methods have to
            // change together.
            stream << _vehicle->id() << "\t" << component.key() << "\t" << it.key() << "\t"
                   << fileValueText(fact) << "\t" << factTypeToMavType(fact->type()) << "\n";
        }
    }
    // Pushes the buffered text to the device before returning, so the caller sees write errors on
    // it now rather than later.
    stream.flush();
}

// Lines that are empty, start with a hash sign or have fewer than five fields are skipped without
// a message. Further fields are ignored, unless exactlyFiveFields asks for such lines to be
// dropped.
QList<ParameterManager::FileRow> ParameterManager::readParametersFromText(const QString& text, bool exactlyFiveFields)
{
    QList<FileRow> rows;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        // Files with Windows line ends would otherwise carry a carriage return in the last field,
        // and the type number could be misread.
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.count() < 5 || (exactlyFiveFields && fields.count() != 5)) {
            continue;
        }
        FileRow row;
        row.vehicleId   = fields[0].toInt();
        row.valueText   = fields[3];
        row.componentId = fields[1].toInt();
        row.name        = fields[2];
        row.mavType     = static_cast<int>(fields[4].toUInt());
        const QString& valueText = fields[3];
        switch (row.mavType) {
        // Values get the same QVariant types as in decodeParamValue, so a row can be compared with
        // a value from the vehicle. Text beyond the range wraps, so 300 as UINT8 becomes 44, and
        // text that isn't a number becomes 0. The untouched text stays available in valueText.
        case MAV_PARAM_TYPE_UINT8:  row.value = static_cast<int>(static_cast<uint8_t>(valueText.toUInt()));  break;
        case MAV_PARAM_TYPE_INT8:   row.value = static_cast<int>(static_cast<int8_t>(valueText.toInt()));    break;
        case MAV_PARAM_TYPE_UINT16: row.value = static_cast<int>(static_cast<uint16_t>(valueText.toUInt())); break;
        case MAV_PARAM_TYPE_INT16:  row.value = static_cast<int>(static_cast<int16_t>(valueText.toInt()));   break;
        case MAV_PARAM_TYPE_UINT32: row.value = valueText.toUInt();  break;
        case MAV_PARAM_TYPE_INT32:  row.value = valueText.toInt();   break;
        case MAV_PARAM_TYPE_REAL32: row.value = valueText.toFloat(); break;
        default:
            qCCritical(ParameterManagerLog) << "Unknown type" << row.mavType;
            row.value = valueText.toInt();
            break;
        }
        rows.append(row);
    }
    return rows;
}

void ParameterManager::_loadOfflineEditingParams()
{
    // Without a plugin or a file name the method returns before the ready flags at its end are
    // set.
    FirmwarePlugin* plugin = _vehicle->firmwarePlugin();
    const QString fileName = plugin ? plugin->offlineEditingParamFile(_vehicle) : QString();
    if (fileName.isEmpty()) {
        return;
    }

    QString text;
    QFile file(fileName);
    if (file.open(QFile::ReadOnly)) {
        text = QString::fromUtf8(file.readAll());
    } else {
        // The text stays empty, so no facts are made, but the flags below are still set and the
        // vehicle counts as ready.
        qCWarning(ParameterManagerLog) << "Unable to open offline editing params file" << fileName;
    }

    for (const FileRow& row : readParametersFromText(text)) {
        _vehicle->setOfflineEditingDefaultComponentId(row.componentId);

        auto* fact = new Fact(row.componentId, row.name, mavTypeToFactType(row.mavType), this);
        fact->setMetaData(compInfoParam(row.componentId)->metaDataForParameter(row.name, fact->type()));
        // A reference into the map. For a new name the entry starts as a null pointer, which
        // delete accepts.
        Fact*& entry = _componentFactMap[row.componentId][row.name];
        delete entry;   // a later line of the same name replaces the earlier one
        entry = fact;
        // Offline facts are never written anywhere.
        fact->_containerSetRawValue(row.value);
    }

    // Still inside the constructor: nobody listens yet, so nothing is emitted.
    _parametersReady = true;
    _initialLoadDone = true;
}
