// Sensor status and calibration of the vehicle-setting controller against the
// simulated vehicle's vendor sensors over UDP loopback: SYS_STATUS masks, SD
// card and position sensors with the commands they cause, the compasses of
// SCALED_IMU, the position-sensor descriptions, the SD-card clean command and
// the flight controller's sensor calibrations.
#include "../Vehicle/VehicleTestFixture.h"

#include "AutoConnectSettings.h"
#include "MorvikPosSensor.h"
#include "MorvikVehicleSettingController.h"
#include "PosSensorCommandSender.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "SimulatedParameterServer.h"
#include "SimulatedVendorParameters.h"
#include "SimulatedVendorSensors.h"
#include "VntRecordingSpeech.h"
#include "VntTestApp.h"

#include "mavlink_msg_command_long.h"
#include "mavlink_msg_morvik_pos_sensor_info_short.h"
#include "mavlink_msg_scaled_imu.h"
#include "mavlink_msg_scaled_imu2.h"
#include "mavlink_msg_sys_status.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

using Request = SimulatedVendorSensors::PosSensorRequest;

// Callers take the number of recorded texts before an action and pass it as from, so phrases from
// earlier tests stay out. With nothing said since, the list is empty.
QStringList spokenSince(int from)
{
    return VntRecordingSpeech::texts().mid(from);
}

// Taking ints lets the data rows write their flags as compact 0 and 1 lists; a nonzero value
// becomes true.
QList<bool> bools(std::initializer_list<int> values)
{
    QList<bool> list;
    for (int v : values) {
        list.append(v != 0);
    }
    return list;
}

} // namespace

// The tests share one connected vehicle, built once in initTestCase, and each makes its own
// Controller around it. What outlives a test is the vehicle's state, the logs of requests and
// spoken texts, and the clock. A test therefore notes or clears a log before acting, and ends a
// calibration it started before returning.
class MorvikVehicleSensorsTest : public QObject
{
    Q_OBJECT

private:
    // Holds both the simulated side and the station's Vehicle. cleanupTestCase resets it during
    // the run, because the test object itself lives on the stack of main and goes only after exec
    // has returned.
    std::unique_ptr<ConnectedVehicle> _shared;
    // Works on the simulated vehicle held by _shared, so it may be used only between initTestCase
    // and cleanupTestCase.
    SimulatedVendorSensors*           _sensors = nullptr;
    // In milliseconds. It stands still unless a test raises it, and it is never set back or reset
    // between tests, so a request from an earlier test still counts as recent until the clock has
    // moved past the repeat window.
    qint64                            _now     = 0;   // the command sender's clock

    Vehicle* _vehicle() { return _shared->vehicle; }

    // A controller on the station's toolbox, following the connected vehicle.
    struct Controller {
        MorvikVehicleSettingController controller { vntApp(), vntApp()->toolbox() };
        // The vehicle is already connected when a test creates its controller, so the slot that
        // reacts to a vehicle becoming available is called by hand. invokeMethod finds it by its
        // name as text: a renamed slot would fail at run time, not at compile time.
        Controller()
        {
            controller.setToolbox(vntApp()->toolbox());
            QMetaObject::invokeMethod(&controller, "activeVehicleAvailableChanged", Q_ARG(bool, true));
        }
        MorvikVehicleSettingController* operator->() { return &controller; }
        MorvikVehicleSettingController* get() { return &controller; }
    };

    // One SYS_STATUS with the vendor's fields, handled by the station once
    // this returns; the command sender's clock moves on by advanceMs first.
    bool _sysStatus(uint16_t imuC, uint16_t imuA, uint32_t posC, uint32_t posA, uint32_t sd = 0,
                    qint64 advanceMs = PosSensorCommandSender::repeatWindowMs)
    {
        // The clock has to move before the delivery, because the requests are judged while the
        // status is handled. The default step equals the repeat window, so a repeated status may
        // send its requests again; a smaller step, such as 200, keeps them inside the window.
        _now += advanceMs;
        mavlink_sys_status_t status{};
        status.voltage_battery   = 12600;
        // In MAVLink, -1 marks the battery current and the remaining charge as unknown, so neither
        // reads as an empty battery.
        status.current_battery   = -1;
        status.battery_remaining = -1;
        status.onboard_control_sensors_enabled_extended = sd;
        status.pos_Cflags = posC;
        status.pos_Aflags = posA;
        status.IMU_Cflags = imuC;
        status.IMU_Aflags = imuA;
        return _shared->deliver(MAVLINK_MSG_ID_SYS_STATUS, payloadOf(status));
    }

    // The commands 14 the simulated vehicle received, once count have come
    // (and a little longer, so that an extra one would be seen too).
    QList<Request> _requests(int count)
    {
        // The wait's result is not checked here: after a timeout the shorter list is returned and
        // the caller's size check fails with the real number. With a count of 0 the condition
        // holds at once, and only the fixed pause gives an unwanted command time to show up.
        // Clearing the log at the end makes each call return only what came since the last one.
        QTest::qWaitFor([this, count]() { return _sensors->posSensorRequests().size() >= count; }, kVntWaitMs);
        QTest::qWait(150);
        QList<Request> requests = _sensors->posSensorRequests();
        _sensors->clearPosSensorRequests();
        return requests;
    }

    // Exact comparison of floats is fine here, since the expected values are small whole numbers,
    // which a float holds exactly.
    static bool sameRequest(const Request& r, float slot, float kind, float follow)
    {
        return r.slot == slot && r.kind == kind && r.follow == follow;
    }

    // Starts a calibration kind on the simulated vehicle through c and waits
    // until the station sees it calibrating.
    bool _startCalibration(MorvikVehicleSettingController* c, MorvikVehicleSettingController::sensorCaliType type)
    {
        // Two things have to happen: the command reaches the simulated vehicle, which sets its
        // kind, and a heartbeat brings state 2, calibrating in MAVLink, back to the station.
        // Waiting for the kind alone would be too early, as the controller ignores progress
        // reports while the vehicle is not seen calibrating.
        c->startSensorCalibration(type);
        Vehicle* vehicle = _vehicle();
        return QTest::qWaitFor([this, vehicle]() { return _sensors->sensorCalibrationKind() != 0 && vehicle->heartbeatSystemStatus() == 2; },
                               kVntWaitMs);
    }

    // Returns once the station has seen the heartbeat leave state 2. The controller decides the
    // outcome after that, so callers still wait for calProgress to become -1.
    bool _finishCalibration()
    {
        _sensors->finishSensorCalibration();
        Vehicle* vehicle = _vehicle();
        return QTest::qWaitFor([vehicle]() { return vehicle->heartbeatSystemStatus() != 2; }, kVntWaitMs);
    }

private slots:
    void initTestCase()
    {
        // Registered by name so that the message type can travel in queued signals and be recorded
        // by signal spies.
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        // Switched off before the fixture connects, so that the station does not open a UDP link
        // of its own beside the one under test.
        vntApp()->toolbox()->settingsManager()->autoConnectSettings()->autoConnectUDP()->setRawValue(false);
        _shared = std::make_unique<ConnectedVehicle>();
        // The simulated sensors are built from the fixture's simulated vehicle, so the connection
        // has to come first.
        QVERIFY(_shared->connectWithParameters(73, [](SimulatedParameterServer* server) { SimulatedVendorParameters::fill(server); }));
        _sensors = new SimulatedVendorSensors(_shared->sim.get());
        // The station's own controller stops listening: each test watches a
        // fresh one, and only that one asks for position sensors.
        QMetaObject::invokeMethod(vntApp()->toolbox()->morvikVehicleSettingController(), "activeVehicleAvailableChanged",
                                  Q_ARG(bool, false));
        // The sender is kept per vehicle, so this one call puts every later controller's requests
        // on the test clock. From here on the repeat window passes only when _now is raised, never
        // through real waiting.
        PosSensorCommandSender::forVehicle(_vehicle())->setClock([this]() { return _now; });
    }

    void cleanupTestCase() { _shared.reset(); }

    // The vehicle's one command sender drops a repeat of the same three
    // values within a second, whoever asks.
    void commandSenderDropsRepeats()
    {
        PosSensorCommandSender* sender = PosSensorCommandSender::forVehicle(_vehicle());
        // Asking twice for the same vehicle yields the same object, which is what lets two pages
        // share one memory of what was sent.
        QCOMPARE(PosSensorCommandSender::forVehicle(_vehicle()), sender);
        QCOMPARE(PosSensorCommandSender::repeatWindowMs, qint64(900));
        // Ten seconds is far beyond the window, so nothing sent by an earlier test can make the
        // first send look like a repeat.
        _now += 10000;
        _sensors->clearPosSensorRequests();
        QVERIFY(sender->send(2, 3, 1));
        QVERIFY(!sender->send(2, 3, 1));         // the same at once
        // A repeat needs all three values to match. Changing kind and follow, or only the slot,
        // makes a different request that goes out in the same instant.
        QVERIFY(sender->send(2, -1, 0));         // other values
        QVERIFY(sender->send(5, 3, 1));          // another sensor
        _now += 899;
        // Still refused at 899 ms although two other requests went out in between, so the sender
        // remembers more than its last request. The refusals do not restart the window either: 1
        // ms later, 900 ms after the first send, the same values pass.
        QVERIFY(!sender->send(2, 3, 1));
        _now += 1;
        QVERIFY(sender->send(2, 3, 1));
        // Six calls were made and two refused before the final one passed, so four commands
        // arrive, in the order they were sent.
        const QList<Request> requests = _requests(4);
        QCOMPARE(requests.size(), 4);
        QVERIFY(sameRequest(requests[0], 2, 3, 1));
        QVERIFY(sameRequest(requests[1], 2, -1, 0));
        QVERIFY(sameRequest(requests[2], 5, 3, 1));
        QVERIFY(sameRequest(requests[3], 2, 3, 1));
    }

    // A 1 Hz status whose arrival jitters by some milliseconds: every second's
    // request goes out, and the second page asking in the same second is dropped.
    void commandSenderKeepsAJitteringOneHertzStream()
    {
        PosSensorCommandSender* sender = PosSensorCommandSender::forVehicle(_vehicle());
        _now += 10000;
        const int sentBefore = sender->sentCount();
        // The shortest gap is 950 ms, just above the window of 900. A window of a full second
        // would drop every gap below 1000, such as 995 and 990, and the page would miss that
        // second's data.
        const QList<qint64> gaps{ 1000, 995, 1004, 990, 1000, 1010, 950, 1050, 997, 1000, 999, 1001 };
        for (const qint64 gap : gaps) {
            _now += gap;
            QVERIFY2(sender->send(7, 3, 1), qPrintable(QStringLiteral("dropped after %1 ms").arg(gap)));
            QVERIFY(!sender->send(7, 3, 1));     // another page, same status
        }
        // Only requests that went out are counted: 24 calls over 12 gaps raise the count by 12.
        QCOMPARE(sender->sentCount() - sentBefore, gaps.size());
    }

    void sdCard_data()
    {
        QTest::addColumn<uint>("field");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("free");
        // The upper 16 bits hold the total and the lower 16 the free space, both in hundredths of
        // a gigabyte: 3200 gives 32.0 and 1550 gives 15.5. With all bits set each half is 65535,
        // which gives 655.35.
        QTest::newRow("32 GB, 15.5 free") << ((3200u << 16) | 1550u) << 32.0 << 15.5;
        QTest::newRow("no card") << 0u << 0.0 << 0.0;
        QTest::newRow("largest") << 0xFFFFFFFFu << 655.35 << 655.35;
    }

    void sdCard()
    {
        QFETCH(uint, field);
        QFETCH(double, total);
        QFETCH(double, free);
        Controller c;
        QSignalSpy capacity(c.get(), &MorvikVehicleSettingController::sdCapacityChanged);
        QVERIFY(_sysStatus(0, 0, 0, 0, field));
        // One status gives one signal, although total and free space arrive together; the row
        // without a card signals too.
        QCOMPARE(capacity.count(), 1);
        // Both sides are reduced to float, because a value such as 655.35 differs between float
        // and double in its last digits.
        QCOMPARE(float(c->sdTotalGB()), float(total));
        QCOMPARE(float(c->sdFreeGB()), float(free));
    }

    // Present 1 and 6, available 6: listed in that order with their pictures,
    // the shown one asked for details and the other told to stop.
    void positionSensorsListedAndAsked()
    {
        Controller c;
        _sensors->clearPosSensors();
        _sensors->clearPosSensorRequests();
        QSignalSpy listed(c.get(), &MorvikVehicleSettingController::vehicleSensorsChanged);
        // Bit n of each mask stands for sensor n, so the present mask is 0x42 and the available
        // mask 0x40. The signal is expected twice, for the two sensors that are new to the list.
        QVERIFY(_sysStatus(0, 0, (1u << 1) | (1u << 6), 1u << 6));
        QCOMPARE(listed.count(), 2);
        QmlObjectListModel* sensors = c->vehicleSensors();
        QCOMPARE(sensors->count(), 2);
        auto* first  = sensors->value<MorvikPosSensor*>(0);
        auto* second = sensors->value<MorvikPosSensor*>(1);
        QCOMPARE(first->index(), 1);
        QCOMPARE(first->imageResource(), QStringLiteral("qrc:/qmlimages/PosSensor/PosSensor_Ultrasonic.png"));
        QVERIFY(!first->available());
        QCOMPARE(second->index(), 6);
        QCOMPARE(second->imageResource(), QStringLiteral("qrc:/qmlimages/PosSensor/PosSensor_GPS.png"));
        QVERIFY(second->available());
        // Sensor 6 makes this true; further down it turns false once sensor 6 has gone and only
        // sensor 1 is left.
        QVERIFY(c->globalSensorAvailable());
        QList<Request> requests = _requests(2);
        QCOMPARE(requests.size(), 2);
        // Row 0 is the shown one in a fresh controller, so sensor 1 gets kind 3 with follow 1 and
        // sensor 6 gets -1 with 0. Commands go out in list order, whichever row is shown.
        QVERIFY(sameRequest(requests[0], 1, 3, 1));
        QVERIFY(sameRequest(requests[1], 6, -1, 0));

        // The page shows the second row: the two swap roles.
        c->setVehicleSensorIndex(1);
        QVERIFY(_sysStatus(0, 0, (1u << 1) | (1u << 6), 1u << 6));
        requests = _requests(2);
        QCOMPARE(requests.size(), 2);
        QVERIFY(sameRequest(requests[0], 1, -1, 0));
        QVERIFY(sameRequest(requests[1], 6, 3, 1));

        // The same report again within a second asks nothing more.
        QVERIFY(_sysStatus(0, 0, (1u << 1) | (1u << 6), 1u << 6, 0, 200));
        QCOMPARE(_requests(0).size(), 0);

        // A row that is not listed stands for the first row, and the
        // evaluation goes on to the inertial sensors.
        c->setVehicleSensorIndex(5);
        // Bit 8 of the IMU masks is the first compass. Seeing it counted shows that the handling
        // of the status did not stop at the row that is out of range.
        QVERIFY(_sysStatus(0x0111, 0x0111, (1u << 1) | (1u << 6), 1u << 6));
        requests = _requests(2);
        QCOMPARE(requests.size(), 2);
        QVERIFY(sameRequest(requests[0], 1, 3, 1));
        QVERIFY(sameRequest(requests[1], 6, -1, 0));
        QCOMPARE(c->presentCompassCount(), 1);
        c->setVehicleSensorIndex(-1);
        // The negative row is tried with bits 8 and 9 set, so the compass count has to change from
        // 1 to 2 and cannot be left over from the status before.
        QVERIFY(_sysStatus(0x0333, 0x0333, (1u << 1) | (1u << 6), 1u << 6));
        QCOMPARE(c->presentCompassCount(), 2);
        // This also empties the request log, so the counts after the removal start from zero.
        QCOMPARE(_requests(2).size(), 2);

        // Sensor 6 is gone: removed, the row back to 0, and no global sensor any more.
        c->setVehicleSensorIndex(1);
        QVERIFY(_sysStatus(0, 0, 1u << 1, 0));
        QCOMPARE(sensors->count(), 1);
        QCOMPARE(sensors->value<MorvikPosSensor*>(0)->index(), 1);
        QCOMPARE(c->vehicleSensorIndex(), 0);
        QVERIFY(!c->globalSensorAvailable());
        // Sensor 1 was told to stop while row 1 still stood for sensor 6;
        // the next report asks it, now in row 0.
        requests = _requests(1);
        QCOMPARE(requests.size(), 1);
        QVERIFY(sameRequest(requests[0], 1, -1, 0));
        QVERIFY(_sysStatus(0, 0, 1u << 1, 0));
        requests = _requests(1);
        QCOMPARE(requests.size(), 1);
        QVERIFY(sameRequest(requests[0], 1, 3, 1));

        // A report without the vendor's fields lists nothing.
        QVERIFY(_shared->deliver(MAVLINK_MSG_ID_SYS_STATUS, QByteArray(31, '\0')));
        QCOMPARE(sensors->count(), 0);
    }

    // Descriptions fill the listed sensor and choose its picture.
    void positionSensorDescription()
    {
        Controller c;
        // Sensors 3 and 4 are chosen because 3 has no starting picture, so the picture checked at
        // the end can only come from the description.
        QVERIFY(_sysStatus(0, 0, (1u << 3) | (1u << 4), 1u << 3));
        QmlObjectListModel* sensors = c->vehicleSensors();
        QCOMPARE(sensors->count(), 2);
        auto* sensor = sensors->value<MorvikPosSensor*>(0);
        QCOMPARE(sensor->index(), 3);
        QCOMPARE(sensor->imageResource(), QString());   // no picture before its description

        // The first argument is the sensor's index, which ties the description to the listed
        // entry; the last two are the position type and the data type checked below.
        mavlink_morvikpossensor_info_t info = SimulatedVendorSensors::posSensorInfo(3, "RTK-Base-Antenna", 1, 109);
        // Latitude and longitude travel as whole numbers in units of 1e-7 degrees: 473977419
        // becomes 47.3977419.
        info.lat = 473977419;
        info.lon = -1223456789;
        // These numbers are sums of powers of two, so they survive float and double unchanged and
        // can be compared directly. The delay of 0.08 has no exact binary form and is therefore
        // compared as float.
        info.posX = 1.5;
        info.posY = -2.25;
        info.posZ = 3.125;
        info.velX = 0.5f;
        info.velY = -0.75f;
        info.velZ = 1.25f;
        info.delay = 0.08f;
        info.trustXY = 0.25f;
        info.trustZ = 0.5f;
        info.dataFrame = 7;
        QSignalSpy changed(sensor, &MorvikPosSensor::sensorInfoChanged);
        QVERIFY(_shared->deliver(MAVLINK_MSG_ID_MORVIKPOSSENSOR_INFO, payloadOf(info)));
        QVERIFY(changed.count() > 0);
        // The name fills its field completely and leaves no room for a terminating zero, so
        // reading it has to stop at the field's length.
        QCOMPARE(sensor->name(), QStringLiteral("RTK-Base-Antenna"));   // all sixteen bytes
        QCOMPARE(sensor->posType(), 1);
        QCOMPARE(sensor->dataType(), 109);
        QCOMPARE(sensor->dataFrame(), 7);
        QCOMPARE(sensor->lat(), 47.3977419);
        QCOMPARE(sensor->lon(), -122.3456789);
        QCOMPARE(sensor->posX(), 1.5);
        QCOMPARE(sensor->posY(), -2.25);
        QCOMPARE(sensor->posZ(), 3.125);
        QCOMPARE(sensor->velX(), 0.5);
        QCOMPARE(sensor->velY(), -0.75);
        QCOMPARE(sensor->velZ(), 1.25);
        QCOMPARE(float(sensor->delay()), 0.08f);
        QCOMPARE(sensor->trustXY(), 0.25);
        QCOMPARE(sensor->trustZ(), 0.5);
        QCOMPARE(sensor->imageResource(), QStringLiteral("qrc:/qmlimages/PosSensor/PosSensor_PosZ.png"));   // 109: height only

        // The short form fills the first 56 bytes: index 0, which is not listed.
        mavlink_morvik_pos_sensor_info_short_t shortInfo{};
        // The short message is all zeros, so it describes index 0. Sensor 3 keeping its name shows
        // that a description is matched by index and not given to whichever entry is shown.
        QVERIFY(_shared->deliver(MAVLINK_MSG_ID_MORVIK_POS_SENSOR_INFO_SHORT, payloadOf(shortInfo)));
        QCOMPARE(sensor->name(), QStringLiteral("RTK-Base-Antenna"));
        // A description for a sensor that is not listed changes nothing.
        QVERIFY(_shared->deliver(MAVLINK_MSG_ID_MORVIKPOSSENSOR_INFO,
                                 payloadOf(SimulatedVendorSensors::posSensorInfo(9, "tfmini", 0, 0))));
        QCOMPARE(sensors->count(), 2);
    }

    void pictures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("posType");
        QTest::addColumn<int>("dataType");
        QTest::addColumn<QString>("picture");
        // A known name outranks the types, in any letter case: position type 0 alone would give
        // the GPS picture, as the M8N row shows, but this name gives the TFMini one.
        QTest::newRow("TFMini any case") << "TfMiNi" << 0 << 1 << "PosSensor_TFMini.png";
        QTest::newRow("ultrasonic") << "Ultrasonic" << 2 << 3 << "PosSensor_Ultrasonic.png";
        QTest::newRow("lc302") << "LC302" << 1 << 3 << "PosSensor_OpticalFlow.png";
        QTest::newRow("lc306") << "lc306" << 1 << 3 << "PosSensor_OpticalFlow.png";
        QTest::newRow("gl9306") << "gl9306" << 0 << 3 << "PosSensor_OpticalFlow.png";
        QTest::newRow("jl32xx") << "JL32XX" << 2 << 3 << "PosSensor_OpticalFlow.png";
        // Without a known name the position type decides: 0 gives GPS and 2 gives ranging. For
        // type 1 the data type chooses between height and horizontal: 1, 9, 101, 109 and 117 give
        // PosZ, while 3 and 100 give PosXY.
        QTest::newRow("global") << "M8N" << 0 << 1 << "PosSensor_GPS.png";
        QTest::newRow("ranging") << "UWB" << 2 << 1 << "PosSensor_Ranging.png";
        QTest::newRow("height 1") << "baro" << 1 << 1 << "PosSensor_PosZ.png";
        QTest::newRow("height 9") << "baro" << 1 << 9 << "PosSensor_PosZ.png";
        QTest::newRow("height 117") << "baro" << 1 << 117 << "PosSensor_PosZ.png";
        QTest::newRow("height 109") << "vision" << 1 << 109 << "PosSensor_PosZ.png";
        QTest::newRow("xy 3") << "vision" << 1 << 3 << "PosSensor_PosXY.png";
        QTest::newRow("100 is not 0") << "vision" << 1 << 100 << "PosSensor_PosXY.png";
        QTest::newRow("101") << "vision" << 1 << 101 << "PosSensor_PosZ.png";
        // The name has to match as a whole. With its suffix it is not a known name, so the types
        // decide and 3 gives the horizontal picture.
        QTest::newRow("tfmini in a longer name") << "tfmini-s" << 1 << 3 << "PosSensor_PosXY.png";
    }

    void pictures()
    {
        QFETCH(QString, name);
        QFETCH(int, posType);
        QFETCH(int, dataType);
        QFETCH(QString, picture);
        QCOMPARE(MorvikPosSensor::imageFor(name, posType, dataType), QStringLiteral("qrc:/qmlimages/PosSensor/") + picture);
    }

    void startingPictures()
    {
        const QString root = QStringLiteral("qrc:/qmlimages/PosSensor/");
        QCOMPARE(MorvikPosSensor::startingImage(1), root + QStringLiteral("PosSensor_Ultrasonic.png"));
        QCOMPARE(MorvikPosSensor::startingImage(4), root + QStringLiteral("PosSensor_PosZ.png"));
        QCOMPARE(MorvikPosSensor::startingImage(6), root + QStringLiteral("PosSensor_GPS.png"));
        QCOMPARE(MorvikPosSensor::startingImage(7), root + QStringLiteral("PosSensor_GPS.png"));
        // These indexes get an empty string and wait for a description. 31 is the highest index a
        // 32-bit mask can name.
        for (int index : { 0, 2, 3, 5, 8, 31 }) {
            QCOMPARE(MorvikPosSensor::startingImage(index), QString());
        }
        MorvikPosSensor sensor(0);
        QSignalSpy changed(&sensor, &MorvikPosSensor::sensorInfoChanged);
        // Only the low byte is kept, so 0x102 becomes 2. Setting 2 afterwards is then no change
        // and gives no second signal.
        sensor.setPosType(0x102);   // a byte on the wire
        QCOMPARE(sensor.posType(), 2);
        sensor.setPosType(2);
        QCOMPARE(changed.count(), 1);
    }

    // Each group has four bits in both masks, with the compasses in bits 8 to 11. Only the first
    // three of a group are looked at here. A group needs calibration when one of those is present
    // but not available. Bits 12 to 15 of the available mask are different in kind: a set bit
    // reports something abnormal.
    void imuMasks_data()
    {
        QTest::addColumn<int>("present");
        QTest::addColumn<int>("available");
        QTest::addColumn<int>("compassesPresent");
        QTest::addColumn<int>("compassesAvailable");
        QTest::addColumn<QList<bool>>("compassPresent");
        QTest::addColumn<QList<bool>>("calibrationRequired");   // accelerometers, gyroscopes, compasses
        QTest::addColumn<QList<bool>>("abnormal");              // attitude, height, heading, position
        QTest::newRow("all three of each")
            << 0x0777 << 0x0777 << 3 << 3 << bools({ 1, 1, 1 }) << bools({ 0, 0, 0 }) << bools({ 0, 0, 0, 0 });
        // Compasses 0 and 1 are present (0x300) but only compass 0 is available (0x100), giving
        // counts of 2 and 1 and a required compass calibration. The other two groups have equal
        // bits in both masks and need none.
        QTest::newRow("compass 1 unavailable")
            << 0x0377 << 0x0177 << 2 << 1 << bools({ 1, 1, 0 }) << bools({ 0, 0, 1 }) << bools({ 0, 0, 0, 0 });
        // 0xF00 sets four compass bits but counts as 3. Bits 3 and 7 are present and not
        // available, yet they ask for no calibration, because the fourth of a group is left out.
        QTest::newRow("fourth of a group not counted")
            << 0x0F88 << 0x0000 << 3 << 0 << bools({ 1, 1, 1 }) << bools({ 0, 0, 1 }) << bools({ 0, 0, 0, 0 });
        // All compass bits are set as available but none as present, so both counts stay 0:
        // availability counts only for a present sensor.
        QTest::newRow("available without present")
            << 0x0001 << 0x0FFF << 0 << 0 << bools({ 0, 0, 0 }) << bools({ 0, 0, 0 }) << bools({ 0, 0, 0, 0 });
        QTest::newRow("accelerometer and gyroscope missing")
            << 0x0011 << 0x0000 << 0 << 0 << bools({ 0, 0, 0 }) << bools({ 1, 1, 0 }) << bools({ 0, 0, 0, 0 });
        // The bits run heading, attitude, height, position, while the expected list runs attitude,
        // height, heading, position. Bit 12 therefore sets the third entry, not the first.
        QTest::newRow("bit 12 heading") << 0 << 0x1000 << 0 << 0 << bools({ 0, 0, 0 }) << bools({ 0, 0, 0 }) << bools({ 0, 0, 1, 0 });
        QTest::newRow("bit 13 attitude") << 0 << 0x2000 << 0 << 0 << bools({ 0, 0, 0 }) << bools({ 0, 0, 0 }) << bools({ 1, 0, 0, 0 });
        QTest::newRow("bit 14 height") << 0 << 0x4000 << 0 << 0 << bools({ 0, 0, 0 }) << bools({ 0, 0, 0 }) << bools({ 0, 1, 0, 0 });
        QTest::newRow("bit 15 position") << 0 << 0x8000 << 0 << 0 << bools({ 0, 0, 0 }) << bools({ 0, 0, 0 }) << bools({ 0, 0, 0, 1 });
    }

    void imuMasks()
    {
        QFETCH(int, present);
        QFETCH(int, available);
        QFETCH(int, compassesPresent);
        QFETCH(int, compassesAvailable);
        QFETCH(QList<bool>, compassPresent);
        QFETCH(QList<bool>, calibrationRequired);
        QFETCH(QList<bool>, abnormal);
        Controller c;
        QSignalSpy status(c.get(), &MorvikVehicleSettingController::imuStatusChanged);
        QSignalSpy calibrated(c.get(), &MorvikVehicleSettingController::calibratedStatusChanged);
        QVERIFY(_sysStatus(uint16_t(present), uint16_t(available), 0, 0));
        QVERIFY(status.count() >= 1);
        QCOMPARE(c->presentCompassCount(), compassesPresent);
        QCOMPARE(c->availableCompassCount(), compassesAvailable);
        QCOMPARE(c->compassPresent(), compassPresent);
        QCOMPARE(c->imuCalibrationRequired(), calibrationRequired);
        QCOMPARE(QList<bool>({ c->isAttitudeAbnormal(), c->isHeightAbnormal(), c->isHeadingAbnormal(), c->isPositionAbnormal() }),
                 abnormal);
        // The vehicle passes the masks on: the calibrated flags follow.
        QTRY_VERIFY(calibrated.count() >= 1);
    }

    // Calibrated when every present sensor of the group is available.
    void calibratedFlags()
    {
        Controller c;
        QSignalSpy calibrated(c.get(), &MorvikVehicleSettingController::calibratedStatusChanged);
        QVERIFY(QMetaObject::invokeMethod(c.get(), "imuFlagsChanged", Q_ARG(uint32_t, 0x0111), Q_ARG(uint32_t, 0x0011)));
        QCOMPARE(calibrated.count(), 1);
        // The result is indexed differently from the masks: entry 0 follows bits 8 to 11, entry 1
        // bits 4 to 7 and entry 2 bits 0 to 3. Here bit 8 is present but not available, so entry 0
        // is false and entries 1 and 2 are true.
        QCOMPARE(c->isSensorCalibrated(), bools({ 0, 1, 1, 0, 0, 1 }));
        // Unlike the compass counts, these flags do take in the fourth bit of a group. Bit 3 is
        // present but not available, so entry 2 turns false, and bit 11 is available, so entry 0
        // stays true. A group with nothing present, like bits 4 to 7 here, counts as calibrated.
        QVERIFY(QMetaObject::invokeMethod(c.get(), "imuFlagsChanged", Q_ARG(uint32_t, 0x0808), Q_ARG(uint32_t, 0x0800)));
        QCOMPARE(c->isSensorCalibrated(), bools({ 1, 1, 0, 0, 0, 1 }));
        QVERIFY(QMetaObject::invokeMethod(c.get(), "imuFlagsChanged", Q_ARG(uint32_t, 0x00F0), Q_ARG(uint32_t, 0x0070)));
        QCOMPARE(c->isSensorCalibrated(), bools({ 1, 0, 1, 0, 0, 1 }));
    }

    void scaledImu_data()
    {
        QTest::addColumn<int>("length");   // payload bytes sent, 26 whole
        QTest::addColumn<int>("daoYawField");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("z");
        QTest::addColumn<int>("daoYaw");
        QTest::addColumn<double>("strength");
        QTest::addColumn<bool>("normal");
        // The field is in tenths and the fraction is cut towards zero: -875 gives -87, where
        // rounding down would give -88. The strength is the length of the magnetic vector: the
        // root of 250 squared plus 300 squared is 390.5125.
        QTest::newRow("negative towards zero") << 26 << -875 << 250 << 0 << 300 << -87 << 390.5125 << true;
        QTest::newRow("positive") << 26 << 1799 << 400 << 0 << 0 << 179 << 400.0 << true;
        // 22 bytes end before the temperature and the yaw field. -1000 then stands for a missing
        // value, so that it cannot be taken for a real yaw of 0. The strength, the root of 30000,
        // is too low to be normal.
        QTest::newRow("22 bytes: no field") << 22 << 0 << 100 << 100 << 100 << -1000 << 173.2051 << false;
        // Both limits are exclusive: 301 and 799 are normal, 300 and 800 are not. The sign of an
        // axis does not matter, since -799 gives a strength of 799.
        QTest::newRow("301 normal") << 26 << 10 << 301 << 0 << 0 << 1 << 301.0 << true;
        QTest::newRow("300 not normal") << 26 << 10 << 300 << 0 << 0 << 1 << 300.0 << false;
        QTest::newRow("800 not normal") << 26 << 10 << 0 << 800 << 0 << 1 << 800.0 << false;
        QTest::newRow("799 normal") << 26 << 10 << 0 << 0 << -799 << 1 << 799.0 << true;
    }

    void scaledImu()
    {
        QFETCH(int, length);
        QFETCH(int, daoYawField);
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, z);
        QFETCH(int, daoYaw);
        QFETCH(double, strength);
        QFETCH(bool, normal);
        Controller c;
        QVERIFY(_sysStatus(0x0100, 0x0100, 0, 0));   // compass 0 present
        QSignalSpy dao(c.get(), &MorvikVehicleSettingController::daoYawChanged);
        mavlink_scaled_imu_t imu{};
        imu.xmag = int16_t(x);
        imu.ymag = int16_t(y);
        imu.zmag = int16_t(z);
        imu.temperature = 2500;   // keeps the published fields from being cut
        imu.daoYaw = int16_t(daoYawField);
        // Cutting the packed bytes imitates a sender that knows only the shorter message; at 26
        // bytes nothing is cut.
        QVERIFY(_shared->deliver(MAVLINK_MSG_ID_SCALED_IMU, payloadOf(imu).left(length)));
        QCOMPARE(dao.count(), 1);
        QCOMPARE(c->daoYaw(), daoYaw);
        QVERIFY(std::fabs(c->compassValue().at(0) - strength) < 1e-3);
        QCOMPARE(c->compassNormal().at(0), normal);
        // -1 is the value of a compass that has not reported yet, so this reading must have gone
        // to compass 0 alone.
        QCOMPARE(c->compassValue().at(1), -1.0);   // untouched
    }

    // Directions of two normal compasses are compared as angles.
    void compassAgreement_data()
    {
        QTest::addColumn<int>("x1");
        QTest::addColumn<int>("y1");
        QTest::addColumn<bool>("inconsistent");
        // The two directions are about 359 and 1 degrees. Plain subtraction would put them 358
        // apart, but as angles they differ by 2.
        QTest::newRow("359 and 1 agree") << 400 << -7 << false;
        QTest::newRow("359 and 270") << 0 << 400 << true;
        // The vector 346, 200 points to about 330 degrees, some 29 away from the first compass,
        // and still counts as agreeing. Its length is close to 400, so the compass is normal and
        // does take part in the comparison.
        QTest::newRow("359 and 329: 30 apart") << 346 << 200 << false;
    }

    void compassAgreement()
    {
        QFETCH(int, x1);
        QFETCH(int, y1);
        QFETCH(bool, inconsistent);
        Controller c;
        QVERIFY(_sysStatus(0x0300, 0x0300, 0, 0));
        _sensors->sendScaledImu(1, 400, 7, 0);   // about 359 degrees with the vehicle heading north
        QVERIFY(_shared->deliver(MAVLINK_MSG_ID_SCALED_IMU2, [&]() {
            mavlink_scaled_imu_t imu{};
            imu.xmag = int16_t(x1);
            imu.ymag = int16_t(y1);
            imu.temperature = 1;
            return payloadOf(imu).left(24);
        }()));
        // The first compass's reading travels over the link and arrives in its own time, while the
        // second was already handled when deliver returned. Waiting here makes sure both
        // directions are known before the next status.
        QTRY_VERIFY(c->compassValue().at(0) > 0);
        QVERIFY(std::fabs(c->compassDir().at(0) - 358.9975) < 0.01);
        QVERIFY(_sysStatus(0x0300, 0x0300, 0, 0));
        QCOMPARE(c->isCompassHeadingDiff(), inconsistent);
    }

    void cleanSdAndProductId()
    {
        Controller c;
        // Emptied first, so that a command recorded by an earlier test cannot satisfy the search
        // below.
        _shared->sim->clearReceived();
        c->cleanSD(3);
        mavlink_command_long_t command{};
        // Other long commands may have arrived as well, so each attempt goes through the whole
        // log. The loop stops at the match, which leaves command holding that message for the
        // checks that follow.
        QTRY_VERIFY([&]() {
            for (const mavlink_message_t& message : _shared->sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_LONG)) {
                mavlink_msg_command_long_decode(&message, &command);
                if (command.command == MAV_CMD_MORVIK_SD_CLEAN) {
                    return true;
                }
            }
            return false;
        }());
        int32_t months = 0;
        // The month count travels as the raw bits of a 32-bit integer inside a float parameter, so
        // it has to be copied and not converted. Read as a float, the bits of 3 are about 4.2e-45,
        // which a conversion would turn into 0.
        std::memcpy(&months, &command.param1, sizeof(months));
        QCOMPARE(months, 3);
        QCOMPARE(command.param2, 0.0f);
        QCOMPARE(int(command.target_component), _vehicle()->defaultComponentId());

        // A known text goes in first, so that an identifier left on the clipboard from before
        // cannot make the comparison pass.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        c->copyProductId();
        QCOMPARE(QGuiApplication::clipboard()->text(), _vehicle()->vehicleUID2Str());
    }

    // The lists cover six orientation slots. Gyroscope and level show slot 1 alone, the compass
    // shows slots 1 and 4 and turns both, and the accelerometer shows all six without turning.
    void preCalibration_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("help");
        QTest::addColumn<QList<bool>>("visible");
        QTest::addColumn<QList<bool>>("rotate");
        QTest::newRow("gyroscope") << 1
            << "Please place your vehicle on a surface and leave it still. Click begin button to start calibration"
            << bools({ 0, 1, 0, 0, 0, 0 }) << bools({ 0, 0, 0, 0, 0, 0 });
        QTest::newRow("compass") << 2
            << "Please rotate your vehicle as many angles as possible. Click begin button to start calibration"
            << bools({ 0, 1, 0, 0, 1, 0 }) << bools({ 0, 1, 0, 0, 1, 0 });
        QTest::newRow("accelerometer") << 5
            << "Please place your vehicle on all six sides and hold it still for a few seconds. Tilt surface is also acceptable. Click begin button to start calibration"
            << bools({ 1, 1, 1, 1, 1, 1 }) << bools({ 0, 0, 0, 0, 0, 0 });
        QTest::newRow("level") << 9
            << "Please place your vehicle in its level flight position and leave still. Click begin button to start calibration"
            << bools({ 0, 1, 0, 0, 0, 0 }) << bools({ 0, 0, 0, 0, 0, 0 });
    }

    void preCalibration()
    {
        QFETCH(int, type);
        QFETCH(QString, help);
        QFETCH(QList<bool>, visible);
        QFETCH(QList<bool>, rotate);
        Controller c;
        const int spoken = VntRecordingSpeech::texts().size();
        QSignalSpy helpChanged(c.get(), &MorvikVehicleSettingController::helpTextChanged);
        c->preCalibration(MorvikVehicleSettingController::sensorCaliType(type));
        QCOMPARE(c->helpText(), help);
        QCOMPARE(c->orientationVisible(), visible);
        QCOMPARE(c->orientationRotate(), rotate);
        QCOMPARE(c->orientationDone(), bools({ 0, 0, 0, 0, 0, 0 }));
        // The reset sets all six slots to in progress, hidden ones too, so a page has to combine
        // this list with the visible one. A progress of -1 means that no calibration is running.
        QCOMPARE(c->orientationInProgress(), bools({ 1, 1, 1, 1, 1, 1 }));
        QCOMPARE(c->calProgress(), -1.0);
        QCOMPARE(helpChanged.count(), 1);
        // The help text is spoken once and in lower case, while the displayed text keeps its
        // capitals.
        QCOMPARE(spokenSince(spoken), QStringList{ help.toLower() });

        // Another kind resets the slots and says the help text again.
        c->setOrientationDone(bools({ 1, 1, 1, 1, 1, 1 }));
        // Kind 3 has no help text or slots of its own. The old text therefore stays and is spoken
        // again, and no slot is visible, while the done marks set by hand are cleared as for the
        // other kinds.
        c->preCalibration(MorvikVehicleSettingController::sensorCaliType(3));
        QCOMPARE(c->helpText(), help);
        QCOMPARE(c->orientationDone(), bools({ 0, 0, 0, 0, 0, 0 }));
        QCOMPARE(c->orientationVisible(), bools({ 0, 0, 0, 0, 0, 0 }));
        QCOMPARE(spokenSince(spoken).size(), 2);
    }

    void progress_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("progress");
        QTest::addColumn<uint>("states");   // result_param2 above its low byte
        QTest::addColumn<QList<bool>>("visible");
        QTest::addColumn<QList<bool>>("done");
        QTest::addColumn<QList<bool>>("inProgress");
        QTest::addColumn<QList<bool>>("rotate");
        // For the accelerometer each slot has four bits, slot 0 at the top. 0xF1F00000 reads F, 1,
        // F, 0, 0, 0: F is done, 1 is in progress, and 0 is neither.
        QTest::newRow("accelerometer 40")
            << 5 << 40 << 0xF1F00000u << bools({ 1, 1, 1, 1, 1, 1 }) << bools({ 1, 0, 1, 0, 0, 0 })
            << bools({ 0, 1, 0, 0, 0, 0 }) << bools({ 0, 0, 0, 0, 0, 0 });
        // The last two slots sit in bits 12 to 15 and 8 to 11, just above the low byte. E and 1
        // both count as in progress, so only F means done.
        QTest::newRow("accelerometer nibbles 8 and 12")
            << 5 << 80 << 0x0000E100u << bools({ 1, 1, 1, 1, 1, 1 }) << bools({ 0, 0, 0, 0, 0, 0 })
            << bools({ 0, 0, 0, 0, 1, 1 }) << bools({ 0, 0, 0, 0, 0, 0 });
        // At 100 the states are not needed: all six slots become done although the word is 0.
        QTest::newRow("accelerometer 100")
            << 5 << 100 << 0x00000000u << bools({ 1, 1, 1, 1, 1, 1 }) << bools({ 1, 1, 1, 1, 1, 1 })
            << bools({ 0, 0, 0, 0, 0, 0 }) << bools({ 0, 0, 0, 0, 0, 0 });
        // For the compass below 100 only slots 1 and 4 follow the report; the others keep the
        // value 1 from the reset, although they are hidden.
        QTest::newRow("compass 60")
            << 2 << 60 << 0x0FF01000u << bools({ 0, 1, 0, 0, 1, 0 }) << bools({ 0, 1, 0, 0, 0, 0 })
            << bools({ 1, 0, 1, 1, 1, 1 }) << bools({ 0, 1, 0, 0, 1, 0 });
        // The word is not read one nibble per slot as it is for the accelerometer: the leading F
        // leaves slot 0 alone, and it is slot 4 that ends up done.
        QTest::newRow("compass slot 1 running, 4 done")
            << 2 << 50 << 0xF0010000u << bools({ 0, 1, 0, 0, 1, 0 }) << bools({ 0, 0, 0, 0, 1, 0 })
            << bools({ 1, 1, 1, 1, 0, 1 }) << bools({ 0, 1, 0, 0, 1, 0 });
        QTest::newRow("compass 100")
            << 2 << 100 << 0x00000000u << bools({ 0, 1, 0, 0, 1, 0 }) << bools({ 1, 1, 1, 1, 1, 1 })
            << bools({ 0, 0, 0, 0, 0, 0 }) << bools({ 0, 1, 0, 0, 1, 0 });
        QTest::newRow("gyroscope 50")
            << 1 << 50 << 0u << bools({ 0, 1, 0, 0, 0, 0 }) << bools({ 0, 0, 0, 0, 0, 0 })
            << bools({ 1, 1, 1, 1, 1, 1 }) << bools({ 0, 0, 0, 0, 0, 0 });
        // For the gyroscope 255 marks slot 1 as done, while for level 100 does so and 255 does
        // not. The two kinds need separate rows for this reason.
        QTest::newRow("gyroscope 255")
            << 1 << 255 << 0u << bools({ 0, 1, 0, 0, 0, 0 }) << bools({ 0, 1, 0, 0, 0, 0 })
            << bools({ 1, 0, 1, 1, 1, 1 }) << bools({ 0, 0, 0, 0, 0, 0 });
        QTest::newRow("level 100")
            << 9 << 100 << 0u << bools({ 0, 1, 0, 0, 0, 0 }) << bools({ 0, 1, 0, 0, 0, 0 })
            << bools({ 1, 0, 1, 1, 1, 1 }) << bools({ 0, 0, 0, 0, 0, 0 });
        QTest::newRow("level 255")
            << 9 << 255 << 0u << bools({ 0, 1, 0, 0, 0, 0 }) << bools({ 0, 0, 0, 0, 0, 0 })
            << bools({ 1, 1, 1, 1, 1, 1 }) << bools({ 0, 0, 0, 0, 0, 0 });
    }

    void progress()
    {
        QFETCH(int, type);
        QFETCH(int, progress);
        QFETCH(uint, states);
        QFETCH(QList<bool>, visible);
        QFETCH(QList<bool>, done);
        QFETCH(QList<bool>, inProgress);
        QFETCH(QList<bool>, rotate);
        Controller c;
        // The controller must see the vehicle calibrating before a report is sent, or the report
        // would be ignored. The spies come after this step, so they count only what the report
        // causes.
        QVERIFY(_startCalibration(c.get(), MorvikVehicleSettingController::sensorCaliType(type)));
        QSignalSpy progressSpy(c.get(), &MorvikVehicleSettingController::progressChanged);
        QSignalSpy inProgressSpy(c.get(), &MorvikVehicleSettingController::orientationInProgressChanged);
        _sensors->sendSensorCalibrationProgress(progress, states);
        QTRY_COMPARE(inProgressSpy.count(), 2);   // the new kind resets, then the report
        // The percentage is only divided by 100 and not limited: 40 gives 0.4 and the special
        // value 255 gives 2.55.
        QCOMPARE(c->calProgress(), progress / 100.0);
        QCOMPARE(c->orientationVisible(), visible);
        QCOMPARE(c->orientationDone(), done);
        QCOMPARE(c->orientationInProgress(), inProgress);
        QCOMPARE(c->orientationRotate(), rotate);
        // The vehicle is shared, so it has to leave the calibrating state before the next row
        // starts.
        QVERIFY(_finishCalibration());
        QTRY_COMPARE(c->calProgress(), -1.0);   // decided
    }

    // Reports while the vehicle is not calibrating, and of kind 0, are ignored.
    void progressIgnored()
    {
        Controller c;
        QSignalSpy progressSpy(c.get(), &MorvikVehicleSettingController::progressChanged);
        // The last argument carries the kind in its low byte, here 5 for the accelerometer. The
        // kind is valid, so only the vehicle's state can be the reason to ignore this report.
        _shared->sim->sendCommandAck(MAV_CMD_PREFLIGHT_CALIBRATION, MAV_RESULT_IN_PROGRESS, 255, 190, 0, 50, 5);
        QVERIFY(_startCalibration(c.get(), MorvikVehicleSettingController::Accelerometer));
        // Now the vehicle is calibrating, but the low byte of 0xF0000000 is 0, so the report names
        // no kind although its upper bits are set.
        _shared->sim->sendCommandAck(MAV_CMD_PREFLIGHT_CALIBRATION, MAV_RESULT_IN_PROGRESS, 255, 190, 0, 50, 0xF0000000);
        // A report of the kind follows, so the two before it have been handled.
        _sensors->sendSensorCalibrationProgress(10);
        QTRY_COMPARE(c->calProgress(), 0.1);
        // Had either of the earlier reports been taken, its change to 50 % would have been counted
        // as well.
        QCOMPARE(progressSpy.count(), 2);   // reset to 0, then 10 %
        QVERIFY(_finishCalibration());
        QTRY_COMPARE(c->calProgress(), -1.0);
    }

    void outcome_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("lastProgress");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("help");
        QTest::addColumn<QString>("spoken");
        // Cancelling wins over the last progress: even at 100 the result is a cancellation and not
        // a success.
        QTest::newRow("cancel at 100") << 5 << 100 << true << "Calibration cancel." << "calibration cancel.";
        QTest::newRow("gyroscope success") << 1 << 100 << false << "Calibration success" << "gyroscope calibration success.";
        QTest::newRow("compass success") << 2 << 100 << false << "Calibration success" << "compass calibration success.";
        QTest::newRow("accelerometer success") << 5 << 100 << false << "Calibration success" << "accelerometer calibration success.";
        QTest::newRow("level success") << 9 << 100 << false << "Calibration success" << "level horizontal calibration success.";
        // The last progress before the vehicle leaves the calibrating state decides: 100 is a
        // success and 99 already a failure. An empty help cell means that the displayed text must
        // stay as it was.
        QTest::newRow("gyroscope fail") << 1 << 99 << false << "" << "gyroscope calibration fail.";
        QTest::newRow("compass fail") << 2 << 40 << false << "" << "compass calibration fail.";
        QTest::newRow("accelerometer fail") << 5 << 0 << false << "" << "accelerometer calibration fail.";
        QTest::newRow("level fail") << 9 << 99 << false << "" << "level horizontal calibration fail.";
    }

    void outcome()
    {
        QFETCH(int, type);
        QFETCH(int, lastProgress);
        QFETCH(bool, cancel);
        QFETCH(QString, help);
        QFETCH(QString, spoken);
        Controller c;
        c->setHelpText(QStringLiteral("before"));
        QVERIFY(_startCalibration(c.get(), MorvikVehicleSettingController::sensorCaliType(type)));
        _sensors->sendSensorCalibrationProgress(lastProgress, 0);
        QTRY_COMPARE(c->calProgress(), lastProgress / 100.0);
        // Taken after the start and just before the end, so that the list checked below holds the
        // outcome's phrase alone.
        const int from = VntRecordingSpeech::texts().size();
        if (cancel) {
            c->stopSensorCalibration();   // the simulated vehicle leaves calibrating when told
        } else {
            // Two poll periods give the controller the chance to decide too early. Even a progress
            // of 100 must stay undecided until the vehicle itself stops calibrating.
            QTest::qWait(2 * MorvikVehicleSettingController::calibrationPollMsecs);
            QCOMPARE(c->calProgress(), lastProgress / 100.0);   // undecided while calibrating
            QVERIFY(_finishCalibration());
        }
        QTRY_COMPARE(c->calProgress(), -1.0);
        QCOMPARE(c->helpText(), help.isEmpty() ? QStringLiteral("before") : help);
        QCOMPARE(spokenSince(from), QStringList{ spoken });
    }

    // The simulated flight controller runs a whole accelerometer calibration.
    void accelerometerCalibrationRuns()
    {
        Controller c;
        // In this mode the simulated vehicle reports progress and finishes by itself, so the test
        // sends no reports and waits only for the results.
        _sensors->setAutoSensorCalibration(true, 100);
        const int from = VntRecordingSpeech::texts().size();
        c->preCalibration(MorvikVehicleSettingController::Accelerometer);
        c->startSensorCalibration(MorvikVehicleSettingController::Accelerometer);
        QTRY_COMPARE(c->orientationDone(), bools({ 1, 1, 1, 1, 1, 1 }));
        QTRY_COMPARE(c->helpText(), QStringLiteral("Calibration success"));
        // The help text from preCalibration is spoken within the same span, so the phrase is
        // looked up in the list and not compared with the whole of it.
        QVERIFY(spokenSince(from).contains(QStringLiteral("accelerometer calibration success.")));
        // Switched back because the simulated sensors are shared, and the other calibration tests
        // send their own reports.
        _sensors->setAutoSensorCalibration(false);
    }
};

// Written out in place of a QTest main macro, because the tests need the station's application,
// which VntTestApp provides. The speech recorder is installed before it runs, so that the first
// phrase is already recorded instead of spoken.
int main(int argc, char** argv)
{
    VntRecordingSpeech::install();
    MorvikVehicleSensorsTest test;
    return VntTestApp::exec(&test, argc, argv);
}
#include "MorvikVehicleSensorsTest.moc"
