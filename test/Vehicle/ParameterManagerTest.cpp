/*
 * Exercises the parameter manager, its read window and its metadata and cache files, partly as
 * pure conversions and partly against a simulated vehicle on loopback UDP. The wire cases share a
 * path: _connect fills the server's table and sends a heartbeat, the vehicle's connect sequence
 * asks for the list, and _load waits until the parameters are ready. Faults such as lost replies,
 * absent echoes or ignored list requests are set on the server between those two calls or later.
 * The metadata cases hold the global thread pool, so that values arrive while the file is still
 * unread. Cache files lie at paths built from vehicle id or firmware type, so cases that use the
 * same path depend on its being removed or rewritten.
 */
#include "VehicleTestFixture.h"

#include "AppSettings.h"
#include "CompInfoParam.h"
#include "FirmwarePluginManager.h"
#include "InitialConnectStateMachine.h"
#include "PX4ParameterMetaData.h"
#include "SettingsManager.h"
#include "Fact.h"
#include "ParameterManager.h"
#include "ParameterReadWindow.h"
#include "SimulatedParameterServer.h"
#include "UnitsSettings.h"
#include "VntSpeedBound.h"
#include "VntStallMeter.h"
#include "VntTestApp.h"
#include "VntXmlLimits.h"

#include "mavlink_msg_param_request_list.h"
#include "mavlink_msg_param_request_read.h"
#include "mavlink_msg_param_value.h"
#include "mavlink_msg_param_set.h"
#include "mavlink_enums.h"

#include <QBuffer>
#include <QDataStream>
#include <QImage>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QSignalSpy>
#include <QTextStream>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

namespace {

// The parameters whose metadata the tests check, as a cached metadata file of
// a newer edition than the built-in one describes them (volatileCount adds a
// value the vehicle changes on its own). Long filler parameters after them
// bring the file to about sizeBytes.
QByteArray metaDataFile(qint64 sizeBytes, bool volatileCount = false)
{
    QByteArray xml;
    // Reserves the whole size at once, because the file may grow to the reader's size limit in
    // steps of about one kilobyte. The size has to fit an int.
    xml.reserve(int(sizeBytes) + 4096);
    // The major version is the built-in file's, checked as 1 in cachedMetaDataFileChoice, and the
    // minor version 99 is meant to be the newer one. Both are needed for the cached file to be
    // chosen.
    xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<parameters>\n  <version>3</version>\n"
           "  <parameter_version_major>1</parameter_version_major>\n"
           "  <parameter_version_minor>99</parameter_version_minor>\n"
           "  <category name=\"Test\">\n    <group name=\"Checked\">\n"
           "      <parameter name=\"TST_VOLT\" type=\"FLOAT\" default=\"12\"><short_desc>Pack voltage</short_desc>"
           "<min>3.5</min><max>60</max><unit>V</unit><decimal>2</decimal></parameter>\n"
           "      <parameter name=\"TST_MODE\" type=\"INT32\" default=\"0\"><short_desc>Hold mode</short_desc>"
           "<values><value code=\"0\">Off</value><value code=\"1\">Hold</value><value code=\"2\">Return</value></values></parameter>\n"
           "      <parameter name=\"TST_SPEED\" type=\"FLOAT\" default=\"5\"><short_desc>Cruise speed</short_desc>"
           "<min>1</min><max>10</max><unit>m/s</unit></parameter>\n"
           "      <parameter name=\"TST_ANGLE\" type=\"FLOAT\" default=\"0\"><short_desc>Tilt limit</short_desc>"
           "<min>0</min><max>1.5707964</max><unit>rad</unit></parameter>\n";
    // The vehicle's cache hash leaves a volatile parameter out, so this one entry decides whether
    // a hash computed with the file's metadata differs from one computed without it.
    if (volatileCount) {
        xml += "      <parameter name=\"TST_COUNT\" type=\"INT32\" volatile=\"true\"><short_desc>Boot count</short_desc></parameter>\n";
    }
    xml += "    </group>\n    <group name=\"Filler\">\n";
    QByteArray description;
    // The sentence is 60 characters long, so 15 copies give exactly 900.
    while (description.size() < 900) {
        description += "A long description of a parameter that only fills the file. ";
    }
    const QByteArray tail = "    </group>\n  </category>\n</parameters>\n";
    // One filler entry is the 900 characters of description and less than 200 of markup, so it
    // stays under the 1200 kept free. The result therefore ends below sizeBytes, by at most 1200
    // bytes, once sizeBytes exceeds the fixed part. A smaller sizeBytes gives no filler at all.
    for (int n = 0; xml.size() + 1200 + tail.size() < sizeBytes; ++n) {
        xml += "      <parameter name=\"FILL_" + QByteArray::number(n) + "\" type=\"FLOAT\" default=\"1\">"
               "<short_desc>Filler</short_desc><long_desc>" + description + "</long_desc>"
               "<min>0</min><max>100</max><unit>m</unit></parameter>\n";
    }
    xml += tail;
    return xml;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    // True only when all bytes were accepted. The file closes on return, so a reader started
    // afterwards finds it complete.
    QFile file(path);
    return file.open(QFile::WriteOnly | QFile::Truncate) && file.write(bytes) == bytes.size();
}

// PARAM_VALUE of the autopilot, as the vehicle of systemId sends it.
mavlink_message_t paramValueMessage(uint8_t systemId, const char* name, const QVariant& value, uint8_t mavType,
                                    uint16_t count, uint16_t index)
{
    // PARAM_VALUE has one float field for every type. An integer travels as its bit pattern and is
    // not converted: 1 goes out as the bits 0x00000001 and not as 1.0f.
    float wire = 0;
    if (mavType == MAV_PARAM_TYPE_REAL32) {
        wire = value.toFloat();
    } else {
        const quint32 bits = value.toUInt();
        std::memcpy(&wire, &bits, sizeof wire);
    }
    // The packer copies the field's whole 16 bytes: hand it a buffer that long.
    char paramId[MAVLINK_MSG_PARAM_VALUE_FIELD_PARAM_ID_LEN] = {};
    // Copies at most 16 bytes. A shorter name is padded with zeros, and a name of 16 characters
    // has no terminator, which the protocol allows.
    std::strncpy(paramId, name, sizeof paramId);
    mavlink_message_t message;
    mavlink_msg_param_value_pack(systemId, 1, &message, paramId, wire, mavType, count, index);
    return message;
}

// Keeps the global thread pool's tasks (the metadata read among them) from
// starting until release(): one worker, busy waiting for the gate.
class PoolHold
{
public:
    // Has to be made before the work it holds back is queued. With one worker, which the gate task
    // occupies, later tasks wait in the pool's queue.
    PoolHold()
        : _maxThreads(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        // The task keeps its own reference to the semaphore, so the semaphore stays alive even if
        // the worker returns from it after this object is gone.
        std::shared_ptr<QSemaphore> gate = _gate;
        QThreadPool::globalInstance()->start([gate]() { gate->acquire(); });
    }
    ~PoolHold()
    {
        // Opens the gate first: a worker still waiting there would block everything that waits for
        // the global pool to finish.
        release();
        // Gives later cases the pool's former number of threads back.
        QThreadPool::globalInstance()->setMaxThreadCount(_maxThreads);
    }
    void release()
    {
        // A case may call release() itself and the destructor calls it again, so the flag makes
        // sure the gate gets a single permit.
        if (!_released) {
            _released = true;
            _gate->release();
        }
    }

private:
    std::shared_ptr<QSemaphore> _gate = std::make_shared<QSemaphore>();
    // Read in the initialiser list, before the constructor's body lowers the limit to 1.
    const int                   _maxThreads;
    bool                        _released = false;
};

} // namespace

// The parameter protocol of one vehicle against a simulated vehicle that
// serves a parameter table over loopback UDP, and the pure conversions.
class ParameterManagerTest : public QObject
{
    Q_OBJECT

private:
    // Destruction runs from the last member to the first, so the simulated vehicle goes before the
    // link it talks over. The vehicle pointer turns null when the station drops the vehicle, which
    // the closing case waits for.
    struct Connected {
        StationFixture                            station;
        SharedLinkInterfacePtr                    link;
        std::unique_ptr<SimulatedVehicle>         sim;
        SimulatedParameterServer*                 server = nullptr;
        QPointer<Vehicle>                         vehicle;
    };

    // A vehicle of systemId whose simulated peer serves a small mixed table
    // (and what table adds to it).
    static bool _connect(Connected& c, uint8_t systemId, const std::function<void(SimulatedParameterServer&)>& table = {})
    {
        c.link = c.station.connectUdpLink();
        if (!c.link) {
            return false;
        }
        c.sim = StationFixture::simulatedVehicle(c.link, systemId);
        if (!c.sim) {
            return false;
        }
        c.server = new SimulatedParameterServer(c.sim.get());
        // INT_nn holds three times its number, so expected values can be worked out from the name:
        // INT_17 holds 51. With the two parameters below the table has 42 entries.
        for (int i = 0; i < 40; ++i) {
            c.server->setInt(QStringLiteral("INT_%1").arg(i, 2, 10, QLatin1Char('0')), MAV_PARAM_TYPE_INT32, i * 3);
        }
        c.server->setFloat(QStringLiteral("FLT_GAIN"), 0.2f);
        c.server->setInt(QStringLiteral("U8_MODE"), MAV_PARAM_TYPE_UINT8, 200);
        // Additions are made before the heartbeat, so they are in place before the station can ask
        // for the list.
        if (table) {
            table(*c.server);
        }
        if (!c.sim->sendHeartbeat()) {
            return false;
        }
        c.vehicle = c.station.waitForVehicle(systemId);
        // Waiting for the vehicle to become the active one is part of connecting, and a time-out
        // gives false. The parameters are not loaded yet at this point, so callers can still set
        // up faults or watch signals before _load.
        return c.vehicle && QTest::qWaitFor([&c]() { return c.station.manager->activeVehicle() == c.vehicle; }, kVntWaitMs);
    }

    // The vehicle's initial-connect sequence asks for the list once the
    // (silent) simulated vehicle's version and capability answers timed out.
    static bool _load(Connected& c)
    {
        ParameterManager* parameters = c.vehicle->parameterManager();
        InitialConnectStateMachine* sequence = c.vehicle->initialConnectStateMachine();
        // Each wait has its own full time limit, so the time-outs of the earlier connect steps do
        // not use up the time allowed for the download.
        return QTest::qWaitFor([sequence]() { return sequence->stateIndex() >= 2; }, kVntWaitMs)
            && QTest::qWaitFor([parameters]() { return parameters->parametersReady(); }, kVntWaitMs);
    }

    // Until the connect sequence has asked for the parameter list (which
    // starts reading the metadata file).
    static bool _waitForListRequest(Connected& c)
    {
        // The first half of _load, for cases in which the parameters are not meant to become ready
        // yet.
        InitialConnectStateMachine* sequence = c.vehicle->initialConnectStateMachine();
        return QTest::qWaitFor([sequence]() { return sequence->stateIndex() >= 2; }, kVntWaitMs);
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
    }

    void decodeParamValue_data()
    {
        QTest::addColumn<int>("mavType");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QVariant>("expected");
        // A one-byte value takes only the first of the four bytes. The other three hold 0x7F here,
        // so reading them by mistake would change the result from 0xC8, which is 200.
        QTest::newRow("uint8")  << 1 << QByteArray("\xC8\x7F\x7F\x7F", 4) << QVariant(200);
        QTest::newRow("int8")   << 2 << QByteArray("\xFF\x00\x00\x00", 4) << QVariant(-1);
        QTest::newRow("uint16") << 3 << QByteArray("\xFF\xFF\x00\x00", 4) << QVariant(65535);
        // The low byte comes first: FE FF is 0xFFFE, which is -2 as a signed 16-bit number. The
        // two 0x11 bytes must be ignored.
        QTest::newRow("int16")  << 4 << QByteArray("\xFE\xFF\x11\x11", 4) << QVariant(-2);
        // This row and the next hold the same four bytes, so only the type decides between
        // 4294967295 and -1.
        QTest::newRow("uint32") << 5 << QByteArray("\xFF\xFF\xFF\xFF", 4) << QVariant(4294967295u);
        QTest::newRow("int32")  << 6 << QByteArray("\xFF\xFF\xFF\xFF", 4) << QVariant(-1);
        const float f = 0.2f;
        QTest::newRow("real32") << 9 << QByteArray(reinterpret_cast<const char*>(&f), 4) << QVariant(0.2f);
        // Eight bytes cannot fit into the four-byte field, so this type gives an invalid QVariant
        // and no number.
        QTest::newRow("real64 unsupported") << 10 << QByteArray(4, '\0') << QVariant();
    }

    void decodeParamValue()
    {
        QFETCH(int, mavType);
        QFETCH(QByteArray, bytes);
        QFETCH(QVariant, expected);
        const QVariant value = ParameterManager::decodeParamValue(reinterpret_cast<const uint8_t*>(bytes.constData()), mavType);
        QCOMPARE(value.isValid(), expected.isValid());
        if (expected.isValid()) {
            // The type is compared on its own, because QVariant equality converts between number
            // types and would accept an int where an unsigned is due. Narrow integers decode to
            // int, uint32 to unsigned and real32 to float.
            QCOMPARE(value.userType(), expected.userType());
            QCOMPARE(value, expected);
        }
    }

    void encodeParamValue_data()
    {
        QTest::addColumn<int>("valueType");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<int>("mavType");
        // Unlike decoding, which ignores the unused bytes, encoding has to set them to zero.
        QTest::newRow("uint8")  << int(FactMetaData::valueTypeUint8)  << QVariant(200)  << QByteArray("\xC8\x00\x00\x00", 4) << 1;
        QTest::newRow("int8")   << int(FactMetaData::valueTypeInt8)   << QVariant(-1)   << QByteArray("\xFF\x00\x00\x00", 4) << 2;
        // 513 is 0x0201, and its low byte 01 goes first.
        QTest::newRow("uint16") << int(FactMetaData::valueTypeUint16) << QVariant(513)  << QByteArray("\x01\x02\x00\x00", 4) << 3;
        QTest::newRow("int16")  << int(FactMetaData::valueTypeInt16)  << QVariant(-2)   << QByteArray("\xFE\xFF\x00\x00", 4) << 4;
        QTest::newRow("uint32") << int(FactMetaData::valueTypeUint32) << QVariant(4294967295u) << QByteArray("\xFF\xFF\xFF\xFF", 4) << 5;
        QTest::newRow("int32")  << int(FactMetaData::valueTypeInt32)  << QVariant(-1)   << QByteArray("\xFF\xFF\xFF\xFF", 4) << 6;
        const float f = 0.2f;
        // The value comes in as a double and is rounded to float before its four bytes are taken.
        QTest::newRow("float")  << int(FactMetaData::valueTypeFloat)  << QVariant(0.2)  << QByteArray(reinterpret_cast<const char*>(&f), 4) << 9;
        // A value type without a counterpart on the wire goes out as an int32, both in its bytes
        // and in its type code.
        QTest::newRow("string as int32") << int(FactMetaData::valueTypeString) << QVariant(7) << QByteArray("\x07\x00\x00\x00", 4) << 6;
    }

    void encodeParamValue()
    {
        QFETCH(int, valueType);
        QFETCH(QVariant, value);
        QFETCH(QByteArray, expected);
        QFETCH(int, mavType);
        // Deliberately not initialised: the zeros expected in the unused bytes have to be written
        // by encodeParamValue itself.
        uint8_t bytes[4];
        ParameterManager::encodeParamValue(value, static_cast<FactMetaData::ValueType_t>(valueType), bytes);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(bytes), 4), expected);
        // The type code is checked together with the bytes, since the vehicle reads the bytes
        // according to it.
        QCOMPARE(ParameterManager::factTypeToMavType(static_cast<FactMetaData::ValueType_t>(valueType)), mavType);
    }

    void remapNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("major");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain")           << QStringLiteral("MPC_XY_VEL_MAX") << 1  << QStringLiteral("MPC_XY_VEL_MAX");
        // The major version -1 stands for a version not known yet. The "r." prefix is still taken
        // off.
        QTest::newRow("unknown version") << QStringLiteral("r.MPC_XY_VEL")   << -1 << QStringLiteral("MPC_XY_VEL");
        // The prefix is matched by case, so "R." is an ordinary part of a name and stays.
        QTest::newRow("upper case R")    << QStringLiteral("R.MPC")          << -1 << QStringLiteral("R.MPC");
        QTest::newRow("no plugin table") << QStringLiteral("r.MPC")          << 1  << QStringLiteral("MPC");
    }

    void remapNames()
    {
        QFETCH(QString, name);
        QFETCH(int, major);
        QFETCH(QString, expected);
        // No plugin is passed, so no renaming table applies and only the handling of the prefix is
        // left to see.
        QCOMPARE(ParameterManager::remapParamNameToVersion(name, major, 0, nullptr), expected);
    }

    // A fixed set, its CRC (CRC-32 from 0, no final inversion, float hashed by its 4 bytes).
    void cacheHashOfFixedSet()
    {
        ParameterManager::CacheMap map;
        // The entries are added out of name order and cover a float, a signed and an unsigned
        // integer, so the constant below depends on how each kind is turned into bytes.
        map[QStringLiteral("B_FLT")] = { int(FactMetaData::valueTypeFloat), QVariant(0.2f) };
        map[QStringLiteral("A_INT")] = { int(FactMetaData::valueTypeInt32), QVariant(42) };
        map[QStringLiteral("C_U8")]  = { int(FactMetaData::valueTypeUint8), QVariant(200) };
        // The vehicle computes this hash on its own side, so a change of the start value, the
        // order or the width of the values breaks cache hits even if both sums on the station
        // still agree.
        QCOMPARE(ParameterManager::cacheHash(map), quint32(0x3b5c8fdfu));   // computed apart with the same table and steps

        // A volatile parameter never changes the hash.
        ParameterManager::CacheMap changed = map;
        changed[QStringLiteral("A_INT")].second = 43;
        // Stands in for the metadata, which normally says which parameters are volatile.
        const auto aIntVolatile = [](const QString& name, FactMetaData::ValueType_t) { return name == QLatin1String("A_INT"); };
        QCOMPARE(ParameterManager::cacheHash(changed, aIntVolatile), ParameterManager::cacheHash(map, aIntVolatile));
        // Without the filter the step from 42 to 43 does change the hash, so the equality above
        // really comes from the filter.
        QVERIFY(ParameterManager::cacheHash(changed) != ParameterManager::cacheHash(map));
    }

    void defaultMetaData_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("compId");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("category");
        // The group is the text before the first underscore, so MPC_XY_P gives MPC and not MPC_XY.
        // The category is "Other" for component 1 and names the component for another one.
        QTest::newRow("autopilot")        << QStringLiteral("MPC_XY_P") << 1 << QStringLiteral("MPC")  << QStringLiteral("Other");
        QTest::newRow("other component")  << QStringLiteral("MPC_XY_P") << 2 << QStringLiteral("MPC")  << QStringLiteral("Component 2");
        // The text before the first underscore is empty here, so the group falls back to "Misc",
        // as it does for a name without an underscore.
        QTest::newRow("leading _")        << QStringLiteral("_HIDDEN")  << 1 << QStringLiteral("Misc") << QStringLiteral("Other");
        QTest::newRow("no underscore")    << QStringLiteral("SYSID")    << 1 << QStringLiteral("Misc") << QStringLiteral("Other");
    }

    // The cache file is decoded only as far as a parameter's value kinds go.
    void readParamCacheLimits_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("ok");

        // Returns the bytes that one write produces, so that each row can hold a complete file in
        // memory.
        auto streamed = [](const std::function<void(QDataStream&)>& write) {
            QByteArray bytes;
            QDataStream stream(&bytes, QIODevice::WriteOnly);
            // The stream version fixes the byte layout. Pinning it keeps the rows the same with
            // whatever Qt the program runs.
            stream.setVersion(QDataStream::Qt_5_12);
            write(stream);
            return bytes;
        };
        ParameterManager::CacheMap good;
        // One entry for each number kind a cached value may have: int, double, float and unsigned.
        good.insert(QStringLiteral("A_INT"), { int(FactMetaData::valueTypeInt32), QVariant(-5) });
        good.insert(QStringLiteral("B_DBL"), { int(FactMetaData::valueTypeDouble), QVariant(1.5) });
        good.insert(QStringLiteral("C_FLT"), { int(FactMetaData::valueTypeFloat), QVariant(2.25f) });
        good.insert(QStringLiteral("D_U8"), { int(FactMetaData::valueTypeUint8), QVariant(200u) });
        const QByteArray goodFile = streamed([&](QDataStream& s) { s << good; });
        QTest::newRow("numbers") << goodFile << true;
        // The cut falls into the last entry, so the three entries before it can still be read. The
        // result must be empty all the same.
        QTest::newRow("truncated") << goodFile.left(goodFile.size() - 3) << false;

        ParameterManager::CacheMap image;
        // QDataStream can rebuild any registered type inside a QVariant, pictures included. The
        // entry claims to be an int32, so the refusal has to go by the value's own kind and not by
        // the declared one.
        image.insert(QStringLiteral("PIC"), { int(FactMetaData::valueTypeInt32), QVariant(QImage(64, 64, QImage::Format_ARGB32)) });
        QTest::newRow("image value") << streamed([&](QDataStream& s) { s << image; }) << false;

        ParameterManager::CacheMap list;
        // A list can hold further values and lists, so it is refused even though its elements are
        // plain integers.
        list.insert(QStringLiteral("LIST"), { int(FactMetaData::valueTypeInt32), QVariant(QVariantList { 1, 2, 3 }) });
        QTest::newRow("list value") << streamed([&](QDataStream& s) { s << list; }) << false;

        // Ten million entries are announced and none follow, so the count alone must lead to a
        // refusal.
        QTest::newRow("count too large") << streamed([](QDataStream& s) { s << quint32(10000000); }) << false;
        // The valid map stands first and zeros follow, so the entries themselves would read well.
        // The total is over the limit by the length of the valid part, and that is what refuses
        // it.
        QTest::newRow("above the size limit") << goodFile + QByteArray(int(ParameterManager::maxParamCacheBytes), '\0') << false;
    }

    void readParamCacheLimits()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, ok);
        QBuffer buffer(&file);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        ParameterManager::CacheMap map;
        QCOMPARE(ParameterManager::readParamCache(buffer, map), ok);
        if (ok) {
            // The values are compared after conversion, while the stored value type is compared as
            // it stands.
            QCOMPARE(map.count(), 4);
            QCOMPARE(map.value(QStringLiteral("A_INT")).second.toInt(), -5);
            QCOMPARE(map.value(QStringLiteral("C_FLT")).second.toFloat(), 2.25f);
            QCOMPARE(map.value(QStringLiteral("D_U8")).first, int(FactMetaData::valueTypeUint8));
        } else {
            // A failed read hands out nothing, not even the entries read before the failure, so a
            // caller cannot load half a cache.
            QVERIFY(map.isEmpty());
        }
    }

    void defaultMetaData()
    {
        QFETCH(QString, name);
        QFETCH(int, compId);
        QFETCH(QString, group);
        QFETCH(QString, category);
        QObject owner;
        const FactMetaData* metaData = CompInfoParam::defaultMetaData(name, FactMetaData::valueTypeFloat, compId, &owner);
        QCOMPARE(metaData->type(), FactMetaData::valueTypeFloat);
        QCOMPARE(metaData->group(), group);
        QCOMPARE(metaData->category(), category);
    }

    // The offline-editing vehicle's parameters come from its plugin's file,
    // without any message and without announcing components.
    void offlineParametersFromPluginFile()
    {
        AppSettings* settings = vntApp()->toolbox()->settingsManager()->appSettings();
        // Has to be set before the vehicle is made, since the constructor below takes no firmware
        // type and the check after it expects this one.
        settings->offlineEditingFirmwareClass()->setRawValue(Vehicle::mavAutopilotPx4);
        Vehicle offline(vntApp()->toolbox()->firmwarePluginManager(), nullptr);
        QCOMPARE(offline.firmwareType(), Vehicle::mavAutopilotPx4);

        auto* parameters = new ParameterManager(&offline);
        // There is no wait: the parameters are loaded by the time the constructor returns.
        QVERIFY(parameters->parametersReady());
        QCOMPARE(offline.defaultComponentId(), 1);
        // The number of parameters in the plugin's file, to be changed along with that file. The
        // component -1 stands for the vehicle's default component, which is 1 here.
        QCOMPARE(parameters->componentParameterNames(-1).count(), 301);
        // The facts can be reached although no component is listed as having reported any.
        QVERIFY(parameters->parameterComponentIds().isEmpty());

        Fact* takeoffAltitude = parameters->getParameter(-1, QStringLiteral("MIS_TAKEOFF_ALT"));
        QCOMPARE(takeoffAltitude->type(), FactMetaData::valueTypeFloat);
        QCOMPARE(takeoffAltitude->rawValue().toDouble(), 10.0);
        QCOMPARE(takeoffAltitude->name(), QStringLiteral("MIS_TAKEOFF_ALT"));
        Fact* cells = parameters->getParameter(-1, QStringLiteral("BAT_N_CELLS"));
        QCOMPARE(cells->type(), FactMetaData::valueTypeInt32);
        QCOMPARE(cells->rawValue(), QVariant(3));
        QVERIFY(!parameters->parameterExists(-1, QStringLiteral("SYS_HITL")));

        // An edit of an offline parameter stays on the station: nothing is pending.
        cells->setRawValue(4);
        QVERIFY(!parameters->pendingWrites());
    }

    // A cached PX4 metadata file beside the settings wins only with a newer
    // minor version of the same major version.
    void cachedMetaDataFileChoice()
    {
        const QString internal = PX4ParameterMetaData::internalParameterMetaDataFile();
        int internalMajor = -1;
        int internalMinor = -1;
        // The built-in version is read and not written down here, so the case still holds when the
        // file's minor version moves on.
        PX4ParameterMetaData::getParameterMetaDataVersionInfo(internal, internalMajor, internalMinor);
        // The cache path below is built for major version 1, and the choice between the files is
        // only made within one major version.
        QCOMPARE(internalMajor, 1);

        QFile source(internal);
        QVERIFY(source.open(QFile::ReadOnly));
        const QString xml = QString::fromUtf8(source.readAll());
        const auto writeWithMinor = [&xml](const QString& path, int minor) {
            QString text = xml;
            // Changes nothing but the minor version, so the choice between the copies can depend
            // on that number alone.
            text.replace(QRegularExpression(QStringLiteral("<parameter_version_minor>\\d+</parameter_version_minor>")),
                         QStringLiteral("<parameter_version_minor>%1</parameter_version_minor>").arg(minor));
            QFile file(path);
            return file.open(QFile::WriteOnly | QFile::Truncate) && file.write(text.toUtf8()) > 0;
        };

        // The firmware type and the major version are both part of the file name, so each pair has
        // a cache of its own.
        const QString cache = CompInfoParam::_cachedMetaDataFilePath(12, 1);
        QVERIFY(cache.endsWith(QStringLiteral("ParameterFactMetaData.12.1.xml")));
        // A file left at this path could win over the built-in one and spoil the first comparison.
        QFile::remove(cache);

        int major = -1;
        int minor = -1;
        QCOMPARE(CompInfoParam::_parameterMetaDataFile(nullptr, 12, major, minor), internal);

        QVERIFY(writeWithMinor(cache, internalMinor + 1));
        QCOMPARE(CompInfoParam::_parameterMetaDataFile(nullptr, 12, major, minor), cache);
        QCOMPARE(minor, internalMinor + 1);

        // An equal minor version is not enough: only a strictly newer cached file is taken.
        QVERIFY(writeWithMinor(cache, internalMinor));
        QCOMPARE(CompInfoParam::_parameterMetaDataFile(nullptr, 12, major, minor), internal);

        // Caching: a newer edition takes the cache's place, an older one does not.
        const QString newer = QDir::temp().absoluteFilePath(QStringLiteral("newer-metadata.xml"));
        const QString older = QDir::temp().absoluteFilePath(QStringLiteral("older-metadata.xml"));
        QVERIFY(writeWithMinor(newer, internalMinor + 5));
        QVERIFY(writeWithMinor(older, internalMinor + 2));
        // Clears the copy written above, so the next step starts without a cached file.
        QFile::remove(cache);
        CompInfoParam::_cachePX4MetaDataFile(newer);
        QCOMPARE(CompInfoParam::_parameterMetaDataFile(nullptr, 12, major, minor), cache);
        QCOMPARE(minor, internalMinor + 5);
        // The offered file is newer than the built-in one by 2, but the cached one is ahead by 5.
        // A new file is therefore measured against the cache and not against the built-in edition.
        CompInfoParam::_cachePX4MetaDataFile(older);
        PX4ParameterMetaData::getParameterMetaDataVersionInfo(cache, major, minor);
        QCOMPARE(minor, internalMinor + 5);

        // Other cases look at the same cache path, so the file must not stay behind.
        QFile::remove(cache);
        QFile::remove(newer);
        QFile::remove(older);
    }

    void readParameterText()
    {
        // The text mixes both kinds of line ends, two comment lines, a row with four fields and a
        // type code that is not known.
        const QString text = QStringLiteral(
            "# Onboard parameters for Vehicle 1\r\n"
            "# MAV ID  COMPONENT ID  PARAM NAME  VALUE (FLOAT)\r\n"
            "1\t1\tBAT_N_CELLS\t4\t6\r\n"
            "1\t1\tMC_GAIN\t0.200000002980232239\t9\n"
            "1\t100\tCAM_I8\t-1\t2\n"
            "1\t1\tSHORT\t3\n"
            "1\t1\tODD\t7\t99\n");
        const QList<ParameterManager::FileRow> rows = ParameterManager::readParametersFromText(text);
        // Of seven lines, the two comments and the row with four fields are left out.
        QCOMPARE(rows.count(), 4);
        QCOMPARE(rows[0].name, QStringLiteral("BAT_N_CELLS"));
        QCOMPARE(rows[0].value, QVariant(4));
        // The decimal text has enough digits to give back exactly the same float, so a comparison
        // without tolerance works.
        QCOMPARE(rows[1].value, QVariant(0.2f));
        QCOMPARE(rows[2].componentId, 100);
        QCOMPARE(rows[2].value, QVariant(-1));
        QCOMPARE(rows[3].value, QVariant(7));   // unknown type read as int
    }

    // Download with lost replies: gaps are re-requested lowest first, the
    // set completes, the text file lists every parameter in name order.
    void downloadWithLossCompletes()
    {
        Connected c;
        QVERIFY(_connect(c, 21));
        // Returning true drops the reply for that index. The filter can still be set after
        // _connect, because the connect sequence asks for the list only after its earlier requests
        // have timed out.
        c.server->setListDropFilter([](int index) { return index == 5 || index == 17 || index == 30; });
        ParameterManager* parameters = c.vehicle->parameterManager();
        QSignalSpy ready(parameters, &ParameterManager::parametersReadyChanged);
        QVERIFY(_load(c));
        // The lost replies must not lead to an early signal: ready is announced once, when the set
        // is complete.
        QCOMPARE(ready.count(), 1);
        QCOMPARE(c.server->indexReads().value(0), 5);
        QVERIFY(c.server->indexReads().contains(17));
        QCOMPARE(parameters->componentParameterNames(-1).count(), 42);
        QCOMPARE(parameters->getParameter(-1, QStringLiteral("INT_17"))->rawValue(), QVariant(51));
        QCOMPARE(parameters->getParameter(-1, QStringLiteral("U8_MODE"))->rawValue(), QVariant(200));
        // An unknown name gives a placeholder fact and not null, so callers have to ask
        // parameterExists() to learn whether the vehicle has the parameter.
        QVERIFY(parameters->getParameter(-1, QStringLiteral("NOPE")));
        QVERIFY(!parameters->parameterExists(-1, QStringLiteral("NOPE")));
        // The progress value goes back to 0 some time after the download is complete, so it is
        // waited for and not read at once.
        QTRY_COMPARE_WITH_TIMEOUT(parameters->loadProgress(), 0.0, 2000);

        QString text;
        QTextStream stream(&text);
        parameters->writeParametersToStream(stream);
        const QStringList lines = text.split(QLatin1Char('\n'));
        QCOMPARE(lines[0], QStringLiteral("# Onboard parameters for Vehicle 21"));
        QCOMPARE(lines[2], QStringLiteral("# Stack: MORVIK"));
        QCOMPARE(lines[7], QStringLiteral("# Vehicle-Id Component-Id Name Value Type"));
        // The eight header lines take the places 0 to 7. In name order FLT_GAIN is at 8, the 40
        // INT entries are at 9 to 48 and U8_MODE is at 49.
        QCOMPARE(lines[8], QStringLiteral("21\t1\tFLT_GAIN\t0.200000002980232239\t9"));
        QCOMPARE(lines[9], QStringLiteral("21\t1\tINT_00\t0\t6"));
        QCOMPARE(lines[49], QStringLiteral("21\t1\tU8_MODE\t200\t1"));

        // What is written reads back to the same values.
        const QList<ParameterManager::FileRow> rows = ParameterManager::readParametersFromText(text);
        QCOMPARE(rows.count(), 42);
        QCOMPARE(rows[0].value, QVariant(0.2f));
    }

    // The read window's deadlines: four times the answers' smoothed delay
    // (within 20 and 500 ms; 100 ms before any answer was timed), doubled
    // for every earlier unanswered send of the read, up to 500 ms.
    void readWindowDeadlines_data()
    {
        QTest::addColumn<int>("answerMsecs");   // one timed answer of that delay; -1: none
        QTest::addColumn<int>("sends");
        QTest::addColumn<int>("timeout");
        // The first send waits 100 ms. The next ones double to 200 and 400, and the fourth would
        // be 800 but stops at 500.
        QTest::newRow("untimed, first send")  << -1  << 1 << 100;
        QTest::newRow("untimed, second send") << -1  << 2 << 200;
        QTest::newRow("untimed, third send")  << -1  << 3 << 400;
        QTest::newRow("untimed, fourth send") << -1  << 4 << 500;
        QTest::newRow("untimed, tenth send")  << -1  << 10 << 500;
        // Four times 1 ms is 4, which is raised to 20. The doubling starts from the raised value,
        // so the second send waits 40 and not 20.
        QTest::newRow("fast answers")         << 1   << 1 << 20;
        QTest::newRow("fast answers, resend") << 1   << 2 << 40;
        QTest::newRow("30 ms answers")        << 30  << 1 << 120;
        // Four times 30 ms is 120. The third send doubles it twice to 480, and the fourth would
        // reach 960 and is cut to 500.
        QTest::newRow("30 ms answers, third") << 30  << 3 << 480;
        QTest::newRow("30 ms answers, fourth") << 30 << 4 << 500;
        // Four times 300 ms is 1200, so the upper bound applies from the first send on.
        QTest::newRow("slow answers")         << 300 << 1 << 500;
    }

    void readWindowDeadlines()
    {
        QFETCH(int, answerMsecs);
        QFETCH(int, sends);
        QFETCH(int, timeout);
        ParameterReadWindow window;
        if (answerMsecs >= 0) {
            // Times are handed in as plain numbers, so the case needs no clock and no waiting. The
            // arguments are component, index, which send of this read it is, and the time.
            window.sent(1, 7, 1, 1000);
            QVERIFY(window.answered(1, 7, 1000 + answerMsecs));
        }
        QCOMPARE(window.timeoutMsecs(sends), timeout);
        window.sent(1, 8, sends, 5000);
        QCOMPARE(window.nextDeadline(), qint64(5000 + timeout));
        // One millisecond before the deadline nothing is due, and at the deadline itself the read
        // is. takeExpired() also removes what it returns, so the window is empty afterwards and
        // the caller has to record the read again when it resends.
        QVERIFY(window.takeExpired(5000 + timeout - 1).isEmpty());
        QCOMPARE(window.takeExpired(5000 + timeout), QList<ParameterReadWindow::Key>{ ParameterReadWindow::Key(1, 8) });
        QVERIFY(window.isEmpty());
    }

    // Five reads out at most; an answer to a read sent more than once is not
    // timed (it may answer either send), an answer to one sent once is.
    void readWindowBookkeeping()
    {
        ParameterReadWindow window;
        // All five are first sends to one component, and the window reports full only after the
        // fifth.
        for (int i = 0; i < 5; ++i) {
            QVERIFY(!window.isFull());
            window.sent(1, i, 1, 0);
        }
        QVERIFY(window.isFull());
        QCOMPARE(window.count(), 5);
        QVERIFY(window.contains(1, 2));
        QVERIFY(!window.contains(2, 2));   // reads are per component
        // An answer to a read that is not in the window is turned away by returning false.
        QVERIFY(!window.answered(2, 2, 10));

        window.clear();
        window.sent(1, 3, 2, 0);
        // Recorded as a second send, so the answer after 400 ms closes the read but is not timed.
        // If it were, the limit would be 500 and not 100.
        QVERIFY(window.answered(1, 3, 400));
        QCOMPARE(window.timeoutMsecs(1), 100);   // still untimed
        window.sent(1, 3, 1, 0);
        QVERIFY(window.answered(1, 3, 40));
        // This answer belongs to a single send after 40 ms, and four times that is 160.
        QCOMPARE(window.timeoutMsecs(1), 160);

        window.sent(1, 1, 1, 0);
        window.sent(2, 1, 1, 0);
        // The same index is out for two components, and only the one of component 1 may go.
        window.removeComponent(1);
        QVERIFY(!window.contains(1, 1));
        QVERIFY(window.contains(2, 1));
    }

    // What the vehicle sees of the reads of what its list stream lost: 302
    // parameters streamed one a tick, every third lost. Nothing is asked
    // while the list streams (its last index ends it, or, when that is lost
    // too, 500 ms of silence); then the lost indices are read, lowest first,
    // never more than five at once: while no read is answered only the first
    // five are asked, each again on its own at 100, 200, 400 and 500 ms. A
    // read whose answer is lost is asked again; the set completes.
    void reReadWindowOnTheWire_data()
    {
        QTest::addColumn<bool>("lastIndexLost");
        QTest::newRow("stream ends with its last index") << false;
        QTest::newRow("stream ends in silence") << true;
    }

    void reReadWindowOnTheWire()
    {
        QFETCH(bool, lastIndexLost);
        Connected c;
        // The 42 usual parameters and 260 more make 302, so the last index is 301.
        QVERIFY(_connect(c, lastIndexLost ? 27 : 26, [](SimulatedParameterServer& server) {
            for (int i = 0; i < 260; ++i) {
                server.setInt(QStringLiteral("MORE_%1").arg(i, 3, 10, QLatin1Char('0')), MAV_PARAM_TYPE_INT32, i);
            }
        }));
        SimulatedParameterServer* server = c.server;
        QCOMPARE(server->parameters().count(), 302);
        server->setListBatch(1);
        // Drops the indices 1, 4, 7 up to 298, which are 100 in all. Index 301 fits the same
        // pattern and is dropped only in the row where the end of the stream is lost too.
        server->setListDropFilter([lastIndexLost](int index) { return index % 3 == 1 && (index < 300 || lastIndexLost); });
        // No read is answered for now, so the window cannot move on and only its resends are seen.
        server->setIndexReadDropFilter([](int, int) { return true; });
        QVERIFY(_waitForListRequest(c));

        // The five lowest indices that the stream lost.
        const QList<int> window = { 1, 4, 7, 10, 13 };
        const auto readsOf = [server](int index) { return int(server->indexReads().count(index)); };
        // The window's reads go out together and expire together: once the
        // first has been asked five times, the rest follow at once (a window
        // too small never asks its last index and fails here, not by the
        // long wait).
        QVERIFY(QTest::qWaitFor([&]() { return readsOf(window.first()) >= 5; }, kVntWaitMs));
        QVERIFY(QTest::qWaitFor([&]() { return std::all_of(window.cbegin(), window.cend(), [&](int i) { return readsOf(i) >= 5; }); },
                                3000));
        QCOMPARE(server->indexReadsDuringList(), 0);
        QList<int> asked = server->indexReads();
        // Sorting and removing repeats turns the log of reads into the set of indices asked so
        // far.
        std::sort(asked.begin(), asked.end());
        asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
        QCOMPARE(asked, window);
        // Deadlines double: from the first read of an index to its fifth at
        // least 100 + 200 + 400 + 500 ms (one delivery's delay of slack).
        const QList<int> reads = server->indexReads();
        // Entry i of the times belongs to entry i of the reads. Both are copied, so resends that
        // arrive later do not shift them.
        const QList<qint64> times = server->indexReadTimes();
        for (int index : window) {
            QList<qint64> at;
            for (int i = 0; i < reads.count(); ++i) {
                if (reads[i] == index) {
                    at.append(times[i]);
                }
            }
            // The wait above made sure of five reads for each index, so at[4] exists.
            QVERIFY2(at[4] - at[0] >= 1200 - 50, qPrintable(QStringLiteral("index %1: fifth read %2 ms after the first")
                                                                .arg(index).arg(at[4] - at[0])));
            // The upper bound matters as well: each index has to be resent at its own deadline and
            // not after a round through the whole window.
            QVERIFY2(at[1] - at[0] >= 100 - 50 && at[1] - at[0] < 200, qPrintable(QStringLiteral("index %1: second read %2 ms after the first")
                                                                .arg(index).arg(at[1] - at[0])));
        }

        // Answers come again, except the first to a read of index 19.
        server->setIndexReadDropFilter([](int index, int asked) { return index == 19 && asked == 1; });
        QVERIFY(_load(c));
        QCOMPARE(c.vehicle->parameterManager()->componentParameterNames(-1).count(), 302);
        QVERIFY(server->indexReads().count(19) >= 2);
        // Builds the expected set from the same condition as the drop filter: 100 indices, or 101
        // with the last one.
        QList<int> lost;
        for (int i = 0; i < 302; ++i) {
            if (i % 3 == 1 && (i < 300 || lastIndexLost)) {
                lost.append(i);
            }
        }
        asked = server->indexReads();
        std::sort(asked.begin(), asked.end());
        asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
        QCOMPARE(asked, lost);   // only what the stream lost, each of it
        QCOMPARE(server->indexReadsDuringList(), 0);
    }

    // An edit goes out as PARAM_SET; the echo ends the wait. A vehicle that
    // refuses echoes its own value, which the fact then shows.
    // A vehicle that never answers is asked for its list nine times (the
    // first request and eight retries, one per time-out), then the user is told.
    void silentVehicleGetsNineListRequests()
    {
        // Set up by hand and not through _connect, because no parameter server may be there to
        // answer.
        StationFixture station;
        const SharedLinkInterfacePtr link = station.connectUdpLink();
        QVERIFY(link);
        std::unique_ptr<SimulatedVehicle> sim = StationFixture::simulatedVehicle(link, 24);
        QVERIFY(sim);
        int listRequests = 0;
        connect(sim.get(), &SimulatedVehicle::messageReceived, this, [&listRequests](const mavlink_message_t& message) {
            if (message.msgid == MAVLINK_MSG_ID_PARAM_REQUEST_LIST) {
                listRequests++;
            }
        });

        // A message handler is a plain function pointer and cannot capture anything, so what it
        // uses has to be static. The list is emptied in case the function runs again.
        static QStringList debugLines;
        debugLines.clear();
        // Turns on the manager's debug category, so that its lines get to the handler installed
        // below.
        QLoggingCategory::setFilterRules(QStringLiteral("ParameterManagerLog.debug=true"));
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            debugLines.append(text);
            if (previous) {
                previous(type, context, text);
            }
        });
        // A failing check returns from the function at once, so the handler and the filter rule
        // are put back by a guard.
        auto restore = qScopeGuard([]() {
            qInstallMessageHandler(previous);
            QLoggingCategory::setFilterRules(QStringLiteral("ParameterManagerLog.debug=false"));
        });

        QVERIFY(sim->sendHeartbeat());
        QPointer<Vehicle> vehicle = station.waitForVehicle(24);
        QVERIFY(vehicle);
        // The timer is found by its object name, so renaming it in the manager breaks this case.
        auto* timer = vehicle->parameterManager()->findChild<QTimer*>(QStringLiteral("listRequestTimer"));
        QVERIFY(timer);
        // Checks the real interval before it is shortened. At 200 ms the nine requests take about
        // two seconds.
        QCOMPARE(timer->interval(), ParameterManager::listRequestTimeoutMsecs);
        timer->setInterval(200);

        const auto told = []() {
            return std::any_of(debugLines.cbegin(), debugLines.cend(), [](const QString& line) {
                return line.contains(QLatin1String("Vehicle 24 did not respond to request for parameters."));
            });
        };
        // The long limit also covers the connect steps that have to time out before the first
        // request is sent.
        QTRY_VERIFY_WITH_TIMEOUT(told(), 60000);
        QCOMPARE(listRequests, 9);
        // Nothing more after the message.
        QTest::qWait(1000);
        QCOMPARE(listRequests, 9);
        QVERIFY(!vehicle->parameterManager()->parametersReady());
    }

    void writesAreEchoedOrRefused()
    {
        Connected c;
        QVERIFY(_connect(c, 22));
        QVERIFY(_load(c));
        ParameterManager* parameters = c.vehicle->parameterManager();
        QSignalSpy pending(parameters, &ParameterManager::pendingWritesChanged);

        parameters->getParameter(-1, QStringLiteral("INT_03"))->setRawValue(1234);
        // The write counts as pending as soon as setRawValue returns, before the vehicle can have
        // seen it.
        QVERIFY(parameters->pendingWrites());
        QTRY_VERIFY(!parameters->pendingWrites());
        // One request is enough: the echo has to stop the resend timer.
        QCOMPARE(c.server->setRequests(QStringLiteral("INT_03")), 1);
        QCOMPARE(pending.last().at(0).toBool(), false);

        c.server->setRefusedNames({ QStringLiteral("INT_04") });
        Fact* refused = parameters->getParameter(-1, QStringLiteral("INT_04"));
        refused->setRawValue(999);
        QTRY_VERIFY(!parameters->pendingWrites());
        // The vehicle keeps 4 times 3, which is 12, and its answer replaces the 999 entered on the
        // station. The refused write ends without staying pending.
        QCOMPARE(refused->rawValue(), QVariant(12));
    }

    // No echo: five resends 500 ms apart with the written value, then the
    // write fails and the fact is read back from the vehicle.
    void writeWithoutEchoFailsAfterFiveResends()
    {
        Connected c;
        QVERIFY(_connect(c, 23));
        QVERIFY(_load(c));
        ParameterManager* parameters = c.vehicle->parameterManager();
        c.server->setEchoWrites(false);
        // The refusal matters for the end of the case: had the vehicle silently taken 77, the
        // re-read could not be told from the edit.
        c.server->setRefusedNames({ QStringLiteral("INT_05") });   // keeps 15 on the vehicle

        Fact* fact = parameters->getParameter(-1, QStringLiteral("INT_05"));
        fact->setRawValue(77);
        // Five resends at 500 ms and the last time-out take about three seconds, which fits into
        // QTRY_VERIFY's default of five.
        QTRY_VERIFY(!parameters->pendingWrites());
        // The first request and five resends.
        QCOMPARE(c.server->setRequests(QStringLiteral("INT_05")), 6);
        for (const mavlink_message_t& message : c.sim->receivedMessages()) {
            if (message.msgid == MAVLINK_MSG_ID_PARAM_SET) {
                mavlink_param_set_t set;
                mavlink_msg_param_set_decode(&message, &set);
                // The float field carries the bits of an int32, so they are copied out and not
                // converted.
                int32_t value;
                std::memcpy(&value, &set.param_value, 4);
                QCOMPARE(value, 77);
                QCOMPARE(int(set.param_type), 6);
            }
        }
        // The re-read shows the value the vehicle really holds.
        QTRY_COMPARE(fact->rawValue(), QVariant(15));
    }

    // A write of a parameter the vehicle never reported resends the written
    // value and type, never the placeholder's.
    void resendOfUnreportedParameterKeepsItsValue()
    {
        Connected c;
        QVERIFY(_connect(c, 24));
        QVERIFY(_load(c));
        ParameterManager* parameters = c.vehicle->parameterManager();
        c.server->setEchoWrites(false);
        // Calls the worker directly with a name the vehicle does not have. The manager's fact for
        // such a name is only a placeholder, so a resend that took its value from there would send
        // something else.
        parameters->_factRawValueUpdateWorker(1, QStringLiteral("NEW_PARAM"), FactMetaData::valueTypeFloat, QVariant(2.5f));
        // Waits for a second request, because the first one does not show what a resend contains.
        QTRY_VERIFY(c.server->setRequests(QStringLiteral("NEW_PARAM")) >= 2);
        for (const mavlink_message_t& message : c.sim->receivedMessages()) {
            if (message.msgid == MAVLINK_MSG_ID_PARAM_SET) {
                mavlink_param_set_t set;
                mavlink_msg_param_set_decode(&message, &set);
                // A float parameter travels as a real float, so the field can be compared
                // directly.
                QCOMPARE(set.param_value, 2.5f);
                QCOMPARE(int(set.param_type), 9);
            }
        }
    }

    // A PARAM_VALUE as any component of the vehicle's system might send it.
    static QByteArray _paramValueFrame(SimulatedVehicle* sim, uint8_t componentId, const QString& name,
                                       int32_t value, uint16_t count, uint16_t index)
    {
        // The layout on the wire is the value in bytes 0 to 3, the count in 4 and 5, the index in
        // 6 and 7, the name in 8 to 23 and the type in 24. A name shorter than 16 bytes is padded
        // by the zeros already there.
        QByteArray payload(25, '\0');
        std::memcpy(payload.data(), &value, 4);
        std::memcpy(payload.data() + 4, &count, 2);
        std::memcpy(payload.data() + 6, &index, 2);
        const QByteArray id = name.toUtf8().left(16);
        std::memcpy(payload.data() + 8, id.constData(), static_cast<size_t>(id.size()));
        payload[24] = char(MAV_PARAM_TYPE_INT32);
        // Runs on over all calls and wraps from 255 to 0, as a MAVLink sequence number does.
        static uint8_t sequence = 0;
        return SimulatedVehicle::buildFrame(2, sequence++, sim->systemId(), componentId, MAVLINK_MSG_ID_PARAM_VALUE, payload);
    }

    // A peer announcing huge parameter counts, or speaking for ever more
    // components, makes the manager keep no more than its bounds.
    void announcedCountsAndComponentsBounded()
    {
        Connected c;
        QVERIFY(_connect(c, 26));
        QVERIFY(_load(c));
        ParameterManager* parameters = c.vehicle->parameterManager();
        // The starting point: only the autopilot has reported parameters so far.
        QCOMPARE(parameters->parameterComponentIds(), QList<int>{ 1 });

        // The expected warning has to be named before it is logged, and the case fails if it does
        // not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("PARAM_VALUE refused"));
        QVERIFY(c.sim->send(_paramValueFrame(c.sim.get(), 50, QStringLiteral("BIG"), 1, 65535, 0)));
        QVERIFY(c.sim->send(_paramValueFrame(c.sim.get(), 51, QStringLiteral("EDGE"), 1,
                                             uint16_t(ParameterManager::maxParamCount), 0)));
        // Thirty more components speak up, more than the manager takes. Each announces two
        // parameters and sends one.
        for (uint8_t component = 60; component < 90; ++component) {
            QVERIFY(c.sim->send(_paramValueFrame(c.sim.get(), component, QStringLiteral("P"), 1, 2, 0)));
        }
        QTRY_COMPARE(parameters->parameterComponentIds().count(), ParameterManager::maxParamComponents);
        // Frames above the bound may still be on their way when the count first matches, so the
        // count is taken again after a pause.
        QTest::qWait(200);
        const QList<int> ids = parameters->parameterComponentIds();
        QCOMPARE(ids.count(), ParameterManager::maxParamComponents);
        QVERIFY(!ids.contains(50));
        QVERIFY(ids.contains(51));   // exactly the bound is taken
        // Components are taken in the order in which they arrive, so the last one finds no room.
        QVERIFY(!ids.contains(89));
    }

    // A value read before the vehicle saw a write (here: a re-read answered
    // from before the write) neither fails the write nor undoes the edit;
    // the write's own echo ends it.
    void staleValueBeforeEchoIsNoFailure()
    {
        Connected c;
        QVERIFY(_connect(c, 27));
        QVERIFY(_load(c));
        ParameterManager* parameters = c.vehicle->parameterManager();
        QStringList failures;
        // Static because the handler below is a plain function pointer that cannot capture the
        // list.
        static QStringList* failureLog = nullptr;
        failureLog = &failures;
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            if (message.contains(QLatin1String("Parameter write failed"))) {
                failureLog->append(message);
            }
        });

        // With echoes off, the one PARAM_VALUE that can arrive at first is the answer to the
        // re-read.
        c.server->setEchoWrites(false);
        QSignalSpy received(c.vehicle.data(), &Vehicle::mavlinkMessageReceived);
        // A re-read goes out, then the write: the vehicle answers the re-read
        // with the value it held before it took the write (9).
        parameters->refreshParameter(-1, QStringLiteral("INT_03"));
        Fact* fact = parameters->getParameter(-1, QStringLiteral("INT_03"));
        fact->setRawValue(1234);
        QTRY_VERIFY(std::any_of(received.cbegin(), received.cend(), [](const QList<QVariant>& args) {
            return args.at(0).value<mavlink_message_t>().msgid == MAVLINK_MSG_ID_PARAM_VALUE;
        }));
        // Gives the manager time to handle the value that the spy has just seen.
        QTest::qWait(50);
        QVERIFY(parameters->pendingWrites());
        // The edit stays visible although the older value 9 came in after it.
        QCOMPARE(fact->rawValue(), QVariant(1234));

        // The vehicle echoes the next resend, and that ends the write.
        c.server->setEchoWrites(true);
        QTRY_VERIFY(!parameters->pendingWrites());
        qInstallMessageHandler(previous);
        QCOMPARE(failures, QStringList());
        QCOMPARE(fact->rawValue(), QVariant(1234));
    }

    // A cache whose hash does not match, with the cache-failure category on:
    // the download goes on, and each difference between cache and vehicle is
    // logged under that category.
    void failedCacheDiagnostics()
    {
        const QString path = ParameterManager::paramCacheFilePath(28, 1);
        QDir().mkpath(QFileInfo(path).absolutePath());
        {
            // INT_00 and U8_MODE agree with the vehicle, INT_01 holds 99 where the vehicle has 3,
            // and CACHE_ONLY is not on the vehicle. Most of the table, FLT_GAIN included, is not
            // in the cache. The block closes the file before the vehicle connects.
            ParameterManager::CacheMap map;
            map.insert(QStringLiteral("INT_00"), { FactMetaData::valueTypeInt32, QVariant(0) });
            map.insert(QStringLiteral("INT_01"), { FactMetaData::valueTypeInt32, QVariant(99) });
            map.insert(QStringLiteral("U8_MODE"), { FactMetaData::valueTypeUint8, QVariant(200) });
            map.insert(QStringLiteral("CACHE_ONLY"), { FactMetaData::valueTypeInt32, QVariant(5) });
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QDataStream stream(&file);
            stream.setVersion(QDataStream::Qt_5_12);
            stream << map;
        }
        QLoggingCategory::setFilterRules(QStringLiteral("ParameterManagerDebugCacheFailureLog.debug=true"));

        Connected c;
        QVERIFY(_connect(c, 28));
        // With the list held back, the hash check below is the first value that the manager
        // receives.
        c.server->setIgnoreListRequests(true);
        ParameterManager* parameters = c.vehicle->parameterManager();
        InitialConnectStateMachine* sequence = c.vehicle->initialConnectStateMachine();
        QTRY_VERIFY(sequence->stateIndex() >= 2);
        QTRY_VERIFY(c.server->listRequests() >= 1);
        // A hash check that comes while the metadata file is still read waits
        // for it (see cacheHashCheckWaitsForTheMetaDataFile), and values that
        // arrive meanwhile are not compared with the cache: this one is taken
        // at once.
        QTRY_VERIFY(!parameters->compInfoParam(1)->firmwareMetaDataPending());

        // 12345 is meant not to match the hash of the file above. The index 65535 marks a value
        // sent outside the numbered list.
        QVERIFY(c.sim->send(_paramValueFrame(c.sim.get(), 1, QStringLiteral("_HASH_CHECK"), 12345, 42, 65535)));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Cache/Vehicle values differ for name:cache:actual \"INT_01\" QVariant\\(int, 99\\) QVariant\\(int, 3\\)"));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Parameter missing from cache \"FLT_GAIN\""));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Parameter in cache but not on vehicle componentId:Name 1 \"CACHE_ONLY\""));
        // Lets the failed check be handled before the new download brings the values to compare.
        QTest::qWait(100);
        c.server->setIgnoreListRequests(false);
        parameters->refreshAllParameters(0);
        QTRY_VERIFY(parameters->parametersReady());
        // The vehicle's value wins over the 99 in the cache.
        QCOMPARE(parameters->getParameter(-1, QStringLiteral("INT_01"))->rawValue(), QVariant(3));
        QLoggingCategory::setFilterRules(QStringLiteral("ParameterManagerDebugCacheFailureLog.debug=false"));
    }

    // Names that are not valid UTF-8 stay apart, byte for byte, and a write
    // goes back with the same bytes.
    void namesKeepTheirBytes()
    {
        Connected c;
        QVERIFY(_connect(c, 26));
        // Latin-1 maps each byte to one character and back. Read as UTF-8, both names would turn
        // into the same replacement characters and become one parameter.
        const QString ff = QString::fromLatin1(QByteArray(16, '\xff'));
        const QString fe = QString::fromLatin1(QByteArray(16, '\xfe'));
        // Added after connecting but before _load, so both are in the table when the list is asked
        // for.
        c.server->setInt(ff, MAV_PARAM_TYPE_INT32, 1);
        c.server->setInt(fe, MAV_PARAM_TYPE_INT32, 2);
        QVERIFY(_load(c));
        ParameterManager* parameters = c.vehicle->parameterManager();
        QVERIFY(parameters->parameterExists(-1, ff));
        QVERIFY(parameters->parameterExists(-1, fe));
        QCOMPARE(parameters->getParameter(-1, ff)->rawValue(), QVariant(1));
        QCOMPARE(parameters->getParameter(-1, fe)->rawValue(), QVariant(2));

        parameters->getParameter(-1, fe)->setRawValue(5);
        // The server looks the request up by name, so it counts here only if the same 16 bytes
        // came back.
        QTRY_VERIFY(c.server->setRequests(fe) >= 1);
    }

    // A PX4-type vehicle's finished download is cached; announcing the same
    // hash later loads from the cache, answered with "_HASH_CHECK".
    void cacheHitSkipsDownload()
    {
        // Taken out of the block below, whose end closes the first connection. The second one is
        // then a new vehicle with the same id, and so with the same cache file.
        quint32 hash = 0;
        {
            Connected c;
            QVERIFY(_connect(c, 25));
            QVERIFY(_load(c));
            const QString path = ParameterManager::paramCacheFilePath(25, 1);
            // The file may be written a little after the parameters are ready, so its existence is
            // waited for.
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 2000);
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QDataStream stream(&file);
            ParameterManager::CacheMap map;
            stream >> map;
            QCOMPARE(map.count(), 42);
            QCOMPARE(map.value(QStringLiteral("FLT_GAIN")).second, QVariant(0.2f));
            hash = ParameterManager::cacheHash(map);
        }

        Connected c;
        QVERIFY(_connect(c, 25));
        // The server stays silent to list requests, so the parameters can only come from the
        // cache.
        c.server->setIgnoreListRequests(true);
        c.server->setInt(QStringLiteral("_HASH_CHECK"), MAV_PARAM_TYPE_UINT32, qint64(hash));
        ParameterManager* parameters = c.vehicle->parameterManager();
        parameters->refreshAllParameters(0);
        // Announces the hash as a vehicle does, under the index 65535 and not as a numbered
        // parameter.
        c.server->sendValue(c.server->indexOf(QStringLiteral("_HASH_CHECK")), 65535);
        QTRY_VERIFY(parameters->parametersReady());
        // The hash check is part of the protocol and must not show up as a parameter.
        QVERIFY(!parameters->parameterExists(-1, QStringLiteral("_HASH_CHECK")));
        QCOMPARE(parameters->getParameter(-1, QStringLiteral("INT_10"))->rawValue(), QVariant(30));
        // Sending the hash back tells the vehicle that the station has the set already, and it is
        // sent exactly once.
        QTRY_COMPARE_WITH_TIMEOUT(c.server->setRequests(QStringLiteral("_HASH_CHECK")), 1, 2000);
        QVERIFY(c.server->indexReads().isEmpty());
    }

    // A metadata file just under its size limit is read on a worker thread:
    // the window's thread keeps turning, values that arrive meanwhile make
    // facts at once, and those facts get the file's metadata (ranges, units
    // translated by the unit settings, entries) once it is read. The vehicle's
    // parameters are ready only then.
    void largeMetaDataFileIsReadOffTheWindowThread()
    {
        const QString cache = CompInfoParam::_cachedMetaDataFilePath(12, 1);
        // The guard is made before the file is written, so the file is also removed when a later
        // check fails. Left behind, it would be picked up by other cases.
        const auto removeCache = qScopeGuard([cache]() { QFile::remove(cache); });
        QVERIFY(writeFile(cache, metaDataFile(VntXmlLimits::maxMetaDataFileBytes - 64 * 1024)));
        // Makes sure that the generator really came close to the limit, since a small file would
        // be read too fast to show a stall.
        QVERIFY(QFileInfo(cache).size() > VntXmlLimits::maxMetaDataFileBytes - 128 * 1024);

        Fact* speedUnits = vntApp()->toolbox()->settingsManager()->unitsSettings()->speedUnits();
        const QVariant speedSetting = speedUnits->rawValue();
        // The setting belongs to the application and outlives this case, so its old value is put
        // back on every way out.
        const auto restoreUnits = qScopeGuard([speedUnits, speedSetting]() { speedUnits->setRawValue(speedSetting); });
        speedUnits->setRawValue(3);   // km/h

        // The read waits for the hold: the values below arrive before it ends.
        PoolHold hold;
        Connected c;
        // The server does not send its own table, so the four values fed in below are the whole
        // set.
        QVERIFY(_connect(c, 61, [](SimulatedParameterServer& server) { server.setIgnoreListRequests(true); }));
        QVERIFY(_waitForListRequest(c));
        ParameterManager* parameters = c.vehicle->parameterManager();
        QPointer<CompInfoParam> info = parameters->compInfoParam(1);
        QVERIFY(info->firmwareMetaDataPending());
        QSignalSpy loaded(info.data(), &CompInfoParam::firmwareMetaDataLoaded);
        // Starts as true, so the check further down also fails if the signal does not come.
        bool pendingWhenReady = true;
        connect(parameters, &ParameterManager::parametersReadyChanged, this, [&pendingWhenReady, info](bool) {
            pendingWhenReady = info && info->firmwareMetaDataPending();
        });

        struct Value { const char* name; QVariant value; uint8_t mavType; };
        const QList<Value> values = {
            { "TST_VOLT",  16.3f, MAV_PARAM_TYPE_REAL32 },
            { "TST_MODE",  1,     MAV_PARAM_TYPE_INT32 },
            { "TST_SPEED", 5.0f,  MAV_PARAM_TYPE_REAL32 },
            { "TST_ANGLE", 0.5f,  MAV_PARAM_TYPE_REAL32 },
        };
        for (int i = 0; i < values.count(); ++i) {
            // Handed straight to the manager and not sent over the link, so all four are in before
            // the hold is released. Count 4 with the indices 0 to 3 makes the set complete.
            parameters->mavlinkMessageReceived(paramValueMessage(61, values[i].name, values[i].value, values[i].mavType,
                                                                 uint16_t(values.count()), uint16_t(i)));
        }
        Fact* volt = parameters->getParameter(1, QStringLiteral("TST_VOLT"));
        QVERIFY(parameters->parameterExists(1, QStringLiteral("TST_VOLT")));
        // The fact exists and has its value, but its description is still empty, because the file
        // has not been read.
        QCOMPARE(volt->shortDescription(), QString());
        // All four parameters are there, so only the unread metadata can hold back the ready
        // state.
        QVERIFY(!parameters->parametersReady());

        // Started just before the release and tied to the pending state, so the time spent on
        // connecting is not measured.
        VntStallMeter meter([info]() { return info && info->firmwareMetaDataPending(); });
        hold.release();
        QVERIFY(loaded.wait(kVntWaitMs));
        QTRY_VERIFY(parameters->parametersReady());
        QVERIFY(!pendingWhenReady);
        qInfo() << "Reading a" << QFileInfo(cache).size() << "byte metadata file: longest stall of the window's thread"
                << meter.longestStallMs() << "ms," << meter.countedTicks() << "ticks of its 2 ms timer meanwhile";
        // Ticks of a timer on the window's thread while the file is read show that its event loop
        // kept running. This holds at any speed, unlike the bound on the stall below.
        QVERIFY2(meter.countedTicks() >= 3, qPrintable(QStringLiteral("ticks while reading: %1").arg(meter.countedTicks())));
        VNT_VERIFY_SPEED_BOUND(meter.longestStallMs(), kVntStallFaultMs, QStringLiteral("longest stall of the window's thread, ms"));

        struct Row { const char* name; QString description; double min; double max; QString units; QStringList entries; };
        // Expected in the units shown to the user: 1 to 10 m/s becomes 3.6 to 36 km/h, and 0 to
        // 1.5707964 rad becomes 0 to 90 degrees. TST_MODE has no limits in the file, so it keeps
        // the whole int32 range.
        const QList<Row> rows = {
            { "TST_VOLT",  QStringLiteral("Pack voltage"), 3.5, 60,   QStringLiteral("V"),    {} },
            { "TST_MODE",  QStringLiteral("Hold mode"),    std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
              QString(), { QStringLiteral("Off"), QStringLiteral("Hold"), QStringLiteral("Return") } },
            { "TST_SPEED", QStringLiteral("Cruise speed"), 3.6, 36,   QStringLiteral("km/h"), {} },
            { "TST_ANGLE", QStringLiteral("Tilt limit"),   0,   90,   QStringLiteral("deg"),  {} },
        };
        for (const Row& row : rows) {
            Fact* fact = parameters->getParameter(1, QString::fromLatin1(row.name));
            const QByteArray what = QByteArray(row.name);
            QVERIFY2(fact->shortDescription() == row.description, what.constData());
            // The tolerance takes up the rounding of the conversions; 1.5707964 rad, for one, is a
            // tiny bit more than 90 degrees.
            QVERIFY2(qAbs(fact->cookedMin().toDouble() - row.min) < 1e-3, qPrintable(what + " min " + fact->cookedMinString()));
            QVERIFY2(qAbs(fact->cookedMax().toDouble() - row.max) < 1e-3, qPrintable(what + " max " + fact->cookedMaxString()));
            QVERIFY2(fact->cookedUnits() == row.units, qPrintable(what + " units " + fact->cookedUnits()));
            QVERIFY2(fact->enumStrings() == row.entries, what.constData());
        }
        // The raw value 1 came in before the entries were known and is matched to its text
        // afterwards.
        QCOMPARE(parameters->getParameter(1, QStringLiteral("TST_MODE"))->enumStringValue(), QStringLiteral("Hold"));
        // Attaching the metadata must leave the value alone.
        QCOMPARE(volt->rawValue().toFloat(), 16.3f);
    }

    // A vehicle closed while its metadata file is read: nothing crashes, and
    // what the worker read is deleted, not handed to the gone vehicle.
    void closingTheVehicleDropsTheMetaDataRead()
    {
        const QString cache = CompInfoParam::_cachedMetaDataFilePath(12, 1);
        const auto removeCache = qScopeGuard([cache]() { QFile::remove(cache); });
        QVERIFY(writeFile(cache, metaDataFile(VntXmlLimits::maxMetaDataFileBytes - 64 * 1024)));
        // Counted before the read is queued, so an object that the worker leaves behind shows up
        // as a difference at the end.
        const int before = PX4ParameterMetaData::instanceCount();

        PoolHold hold;
        Connected c;
        QVERIFY(_connect(c, 62, [](SimulatedParameterServer& server) { server.setIgnoreListRequests(true); }));
        QVERIFY(_waitForListRequest(c));
        QPointer<CompInfoParam> info = c.vehicle->parameterManager()->compInfoParam(1);
        QVERIFY(info->firmwareMetaDataPending());

        // Closing the link makes the station drop the vehicle. The two waits below make sure that
        // the vehicle and the component's information are gone before the worker may start.
        c.station.linkManager->disconnectAll();
        QTRY_VERIFY(!c.vehicle);
        QTRY_VERIFY(!info);
        hold.release();
        // The count is only meaningful once the worker has finished with the file.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(kVntWaitMs));
        QCOMPARE(PX4ParameterMetaData::instanceCount(), before);
    }

    // A cache hash check that arrives while the metadata file is read waits
    // for it: the hash leaves out what the file marks volatile.
    void cacheHashCheckWaitsForTheMetaDataFile()
    {
        const QString cache = CompInfoParam::_cachedMetaDataFilePath(12, 1);
        const auto removeCache = qScopeGuard([cache]() { QFile::remove(cache); });
        // Includes TST_COUNT, marked as volatile. The file is smaller here because the hold, and
        // not its size, keeps the read from finishing.
        QVERIFY(writeFile(cache, metaDataFile(4 * 1024 * 1024, true)));

        ParameterManager::CacheMap map;
        map.insert(QStringLiteral("TST_VOLT"), { int(FactMetaData::valueTypeFloat), QVariant(14.8f) });
        map.insert(QStringLiteral("TST_COUNT"), { int(FactMetaData::valueTypeInt32), QVariant(7) });
        // Plays the vehicle's part: the hash is taken over TST_VOLT alone.
        const quint32 hash = ParameterManager::cacheHash(map, [](const QString& name, FactMetaData::ValueType_t) {
            return name == QLatin1String("TST_COUNT");
        });
        // Makes sure the case can tell the difference: a check made before the metadata is read
        // would include TST_COUNT and not match.
        QVERIFY(hash != ParameterManager::cacheHash(map));
        const QString paramCache = ParameterManager::paramCacheFilePath(63, 1);
        const auto removeParamCache = qScopeGuard([paramCache]() { QFile::remove(paramCache); });
        {
            // The block closes the cache file before the vehicle connects and the manager reads
            // it.
            QDir().mkpath(QFileInfo(paramCache).absolutePath());
            QFile file(paramCache);
            QVERIFY(file.open(QFile::WriteOnly | QFile::Truncate));
            QDataStream stream(&file);
            stream.setVersion(QDataStream::Qt_5_12);
            stream << map;
        }

        PoolHold hold;
        Connected c;
        QVERIFY(_connect(c, 63, [hash](SimulatedParameterServer& server) {
            server.setIgnoreListRequests(true);
            server.setInt(QStringLiteral("_HASH_CHECK"), MAV_PARAM_TYPE_UINT32, qint64(hash));
        }));
        QVERIFY(_waitForListRequest(c));
        ParameterManager* parameters = c.vehicle->parameterManager();
        QVERIFY(parameters->compInfoParam(1)->firmwareMetaDataPending());
        // The check arrives while the hold keeps the file unread, so it can be neither accepted
        // nor refused yet.
        parameters->mavlinkMessageReceived(paramValueMessage(63, "_HASH_CHECK", hash, MAV_PARAM_TYPE_UINT32, 1, 65535));
        QVERIFY(!parameters->parametersReady());
        hold.release();

        QTRY_VERIFY(parameters->parametersReady());
        // The list is ignored, so the value can only come from the cache, which shows that the
        // hash matched.
        QCOMPARE(parameters->getParameter(1, QStringLiteral("TST_VOLT"))->rawValue().toFloat(), 14.8f);
        QCOMPARE(parameters->getParameter(1, QStringLiteral("TST_VOLT"))->shortDescription(), QStringLiteral("Pack voltage"));
        // The metadata was attached to the cached parameters as well.
        QVERIFY(parameters->getParameter(1, QStringLiteral("TST_COUNT"))->volatileValue());
        QTRY_COMPARE(c.server->setRequests(QStringLiteral("_HASH_CHECK")), 1);
    }
};

// As this class with Q_OBJECT is defined in a source file, its moc code has to be included here.
VNT_TEST_APP_MAIN(ParameterManagerTest)
#include "ParameterManagerTest.moc"
