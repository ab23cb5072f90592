// The vehicle summary against a simulated PX4-type vehicle: airframe and
// battery type from parameters, the inertial-sensor and compass state from
// the vendor's SYS_STATUS masks and SCALED_IMU fields, the radio's scaled
// channels, and the position-sensor list with its description requests (at
// most one a second per slot). The page and its controller box load without
// QML warnings and word their boxes from the controller.
#include "../Vehicle/VehicleTestFixture.h"

#include "Fact.h"
#include "ParameterManager.h"
#include "MorvikVehicleSettingController.h"
#include "PosSensorCommandSender.h"
#include "PosSensorType.h"
#include "PX4AirframeLoader.h"
#include "SetupPageTestSupport.h"
#include "VntQmlTestHelpers.h"
#include "SimulatedParameterServer.h"
#include "SimulatedVendorSensors.h"
#include "SummaryComponentController.h"
#include "VntTestApp.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

// The reference binds to the collector's own list, so clear() here empties what later warnings are
// added to. Tests that judge warnings clear it just before they create their page, which keeps
// warnings of earlier tests out of their result.
static QStringList& collectedQmlWarnings = VntQmlTest::qmlWarnings();

namespace {

// Serves both as the AC_UAVType value the vehicle reports and as the airframe id looked up in the
// catalogue, so the catalogue must list an airframe with this id.
constexpr int kHexaRotorX = 11;

// Compass fields of 500 (normal) pointing at a heading, with the vehicle level and facing north.
struct Field {
    int16_t x, y;
};
// The heading is negated before the sine, so a field turns against the vehicle: heading 0 gives {
// 0, 500 }, heading 90 gives { -500, 0 } and heading 350 gives { 87, 492 }.
Field fieldForHeading(double degrees)
{
    const double radians = -degrees * M_PI / 180.0;
    // Rounding to whole units moves the result slightly: { 87, 492 } has a length of 499.6 and
    // points at 349.97 degrees. The compass test therefore allows half a degree and one unit.
    return { static_cast<int16_t>(std::lround(500 * std::sin(radians))), static_cast<int16_t>(std::lround(500 * std::cos(radians))) };
}

// IMU mask bits: accelerometers 0-2, gyroscopes 4-6, compasses 8-10.
constexpr uint16_t kAllImus = 0x0777;

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot with a matching _data
// slot once per row. Since the vehicle is shared, its parameter values outlive a test: the page
// tests near the end expect the battery voltage of 23.1 that the battery tests leave behind. Keep
// that in mind when adding, moving or reordering tests or rows.
class VehicleSummaryTest : public QObject
{
    Q_OBJECT

private:
    // The raw pointer is valid only as long as sim lives, and stays null when the connection
    // fails.
    struct Connected : ConnectedVehicle {
        SimulatedVendorSensors* sensors = nullptr;   // owned by sim
    };

    // Fills the simulated parameter server through the callback, connects, then waits for the
    // airframe catalogue. A failed connection returns false at once, without the catalogue wait,
    // because of the short-circuit in the return.
    static bool _connect(Connected& c, uint8_t systemId)
    {
        const bool connected = c.connectWithParameters(systemId, [systemId](SimulatedParameterServer* server) {
            server->setInt(QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 4001);
            server->setInt(QStringLiteral("AC_UAVType"), MAV_PARAM_TYPE_INT32, kHexaRotorX);
            server->setFloat(QStringLiteral("AC_Yaw_b"), 0.3f);
            server->setInt(QStringLiteral("Init_Boot_Count"), MAV_PARAM_TYPE_INT32, 3);
            // 23.1 V is six cells of 3.85 V, so the vehicle starts out with a pack the summary
            // names LiPo 6S.
            server->setFloat(QStringLiteral("Bat_STVoltage"), 23.1f);
            server->setFloat(QStringLiteral("Bat_VoltP0"), -3.6f);
            server->setInt(QStringLiteral("Lk_SysId"), MAV_PARAM_TYPE_INT32, systemId);
        });
        // The sensor simulation is built on the simulated vehicle, so it is made only once the
        // connection stands.
        if (connected) {
            c.sensors = new SimulatedVendorSensors(c.sim.get());
        }
        // The airframe catalogue the vehicle's setup plugin started reading.
        return connected && QTest::qWaitFor([]() { return !AirframeCatalog::reading(); }, kVntWaitMs);
    }

    // One vehicle for all tests (a second one would not become the active
    // vehicle the controllers work on); each test makes its own controller.
    std::unique_ptr<Connected> _shared;

    Fact* _param(const char* name)
    {
        return _shared->vehicle->parameterManager()->getParameter(-1, QString::fromLatin1(name));
    }

    // The vehicle reports a new value of a parameter (as after a change made
    // elsewhere); false when the station's fact does not take it.
    bool _vehicleReports(const char* name, const QVariant& value)
    {
        SimulatedParameterServer* server = _shared->server;
        const QString parameter = QString::fromLatin1(name);
        // Only a QVariant holding an int goes out as INT32; a double such as 0.3 or 23.1 is
        // narrowed to float. A test that wants an integer parameter must therefore pass an int,
        // not a double.
        if (value.type() == QVariant::Int) {
            server->setInt(parameter, MAV_PARAM_TYPE_INT32, value.toInt());
        } else {
            server->setFloat(parameter, value.toFloat());
        }
        // The server is given the new value first, so the message sent for this index carries it.
        const int index = server->indexOf(parameter);
        server->sendValue(index, index);
        Fact* fact = _param(name);
        // qFuzzyCompare is relative and does not work against zero, so both sides are shifted by
        // 1: a reported 0.0 compares 1 with 1. Both are compared as float, the precision the value
        // was sent with. If the fact already holds the value, the wait ends at once.
        return QTest::qWaitFor([fact, value]() { return qFuzzyCompare(fact->rawValue().toFloat() + 1, value.toFloat() + 1); }, kVntWaitMs);
    }

    // Sends one SYS_STATUS and waits until the controller has it.
    static bool _sysStatus(SimulatedVendorSensors* sensors, SummaryComponentController* controller, uint16_t imuC,
                           uint16_t imuA, uint32_t posC = 0, uint32_t posA = 0)
    {
        // The spy must exist before the message goes out. wait() counts only signals that arrive
        // while it runs the event loop, so the result shows that the message made its way through
        // to the controller.
        QSignalSpy spy(controller, &SummaryComponentController::imuDataChanged);
        sensors->sendSysStatus(imuC, imuA, posC, posA);
        return spy.wait(kVntWaitMs);
    }

    // Exact float comparison works here because slots and kinds are small whole numbers. The tests
    // use kind -1 for a description request, 3 for following the current slot in detail and 0 for
    // closing.
    static int _requestsFor(SimulatedVendorSensors* sensors, float slot, float kind)
    {
        int count = 0;
        for (const auto& request : sensors->posSensorRequests()) {
            count += (request.slot == slot && request.kind == kind) ? 1 : 0;
        }
        return count;
    }

    // Gives null when the list entry does not hold a PosSensorType; the index must lie within the
    // list.
    static PosSensorType* _slot(SummaryComponentController* controller, int index)
    {
        return controller->posSensors().at(index).value<PosSensorType*>();
    }

    // The item named name in root's visual tree (delegates and loaded items included).
    static QQuickItem* _find(QObject* root, const QString& name)
    {
        // One return covers two cases: a root that is not a visual item gives null, and a root
        // that has the name itself is its own result.
        auto* item = qobject_cast<QQuickItem*>(root);
        if (!item || item->objectName() == name) {
            return item;
        }
        const QList<QQuickItem*> children = item->childItems();
        // The search goes depth first and the first match wins. Names such as stateText occur in
        // more than one box, so look for the box first and then search within it.
        for (QQuickItem* child : children) {
            if (QQuickItem* found = _find(child, name)) {
                return found;
            }
        }
        return nullptr;
    }

    // Looks for stateText inside the named box only. The placeholder for a missing box or text
    // makes a failed comparison show that the item was not found, rather than that its text was
    // empty.
    static QString _stateText(QObject* page, const char* box)
    {
        QQuickItem* item = _find(page, QString::fromLatin1(box));
        QQuickItem* state = item ? _find(item, QStringLiteral("stateText")) : nullptr;
        return state ? state->property("text").toString() : QStringLiteral("<none>");
    }

private slots:
    // The order matters: the pages need the main window and its engine, and collecting starts only
    // after the interface is up, so warnings printed while it starts are not in the list.
    void initTestCase()
    {
        // Qt needs the message type registered by name to carry it in queued signals.
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        VntTestApp::captureConsole();
        VntTestApp::startUserInterface();
        QVERIFY(VntTestApp::mainWindow());
        VntQmlTest::startCollecting();

        _shared = std::make_unique<Connected>();
        QVERIFY(_connect(*_shared, 60));
        // A throwaway controller shows that the new vehicle has become the one controllers work
        // on. Without this, later tests would fail in ways that are harder to read.
        SummaryComponentController controller;
        QCOMPARE(controller.vehicle(), _shared->vehicle.data());
        // The station's vehicle-setting controller asks the position sensors
        // on every SYS_STATUS too; these tests count the summary's own questions.
        QVERIFY(QMetaObject::invokeMethod(vntApp()->toolbox()->morvikVehicleSettingController(), "activeVehicleAvailableChanged",
                                          Q_ARG(bool, false)));
    }

    void cleanupTestCase()
    {
        // The vehicle goes first, while the application, the warning collector and the console
        // capture are still in place.
        _shared.reset();
        VntQmlTest::stopCollecting();
        VntTestApp::releaseConsole();
    }

    //-------------------------------------------------------------------------
    // Airframe and battery

    void uavType_data()
    {
        QTest::addColumn<int>("uavType");
        QTest::addColumn<double>("yawGain");
        QTest::addColumn<int>("picture");   // 0 unknown, 1 the type's, 2 the reversed one

        // The sign of the yaw gain picks between the two pictures of one airframe group, so the
        // first two rows differ in nothing else.
        QTest::newRow("hexa X")          << kHexaRotorX << 0.3  << 1;
        QTest::newRow("hexa X reversed") << kHexaRotorX << -0.3 << 2;
        // A gain of zero has no sign to choose a picture by, so even a known type counts as
        // unknown.
        QTest::newRow("no yaw gain")     << kHexaRotorX << 0.0  << 0;
        QTest::newRow("unknown type")    << 9999        << 0.3  << 0;
    }

    // The controller exists before the parameters change, so the test also shows that it follows
    // reports instead of keeping what it read at the start.
    void uavType()
    {
        QFETCH(int, uavType);
        QFETCH(double, yawGain);
        QFETCH(int, picture);

        SummaryComponentController controller;
        // Type and gain decide the result together, so nothing is checked until both have arrived;
        // in between, the controller sees the new type with the previous row's gain.
        QVERIFY(_vehicleReports("AC_UAVType", uavType));
        QVERIFY(_vehicleReports("AC_Yaw_b", yawGain));

        if (picture == 0) {
            QVERIFY(controller.uavTypeUnknown());
            QCOMPARE(controller.uavTypeName(), QStringLiteral("Unkown UavType"));
            QCOMPARE(controller.uavTypeImageSource(), QStringLiteral("qrc:/qmlimages/MorvikAirFrame/AirframeUnknown"));
            return;
        }
        // Finds the group that holds the airframe id; name and pictures belong to the group, not
        // to the single airframe. The loops run to the end, and the !group test keeps the first
        // match.
        const AirframeGroupEntry* group = nullptr;
        for (const AirframeGroupEntry& entry : AirframeCatalog::instance().entries()) {
            for (const AirframeEntry& airframe : entry.airframes) {
                if (!group && airframe.id == kHexaRotorX) {
                    group = &entry;
                }
            }
        }
        QVERIFY(group);
        QVERIFY(!controller.uavTypeUnknown());
        QCOMPARE(controller.uavTypeName(), group->name);
        QCOMPARE(controller.uavTypeImageSource(), picture == 1 ? group->imageResource : group->subImageResource);
        // Without this, a group using one picture for both directions would let the reversed row
        // pass whatever the controller chose.
        QVERIFY(group->imageResource != group->subImageResource);
    }

    // Each row's voltage differs from the one before it, starting from the 23.1 set at connection,
    // so each one is a real change and can bring its one signal. The last row returns to 23.1,
    // which later tests expect.
    void batteryType_data()
    {
        QTest::addColumn<double>("voltage");
        QTest::addColumn<QString>("text");

        // 15.48 / 4 = 3.87 V a cell, close to the 3.85 V of a plain LiPo cell, so this row checks
        // that the two chemistries are kept apart.
        QTest::newRow("high voltage 4S")  << 15.48 << "LiPoHv4.35 4S";   // 4.02 LiPo cells: no fit
        // 22.5 / 3.85 = 5.84, which is no whole number of cells, so the voltage itself is shown.
        QTest::newRow("custom")           << 22.5  << "Customize: 22.5v";
        QTest::newRow("unset is no pack") << 0.0   << "Customize: 0.0v";
        QTest::newRow("LiPo 6S")          << 23.1  << "LiPo 6S";
    }

    void batteryType()
    {
        QFETCH(double, voltage);
        QFETCH(QString, text);
        SummaryComponentController controller;
        // The spy watches from before the report, and the final count of exactly one shows that a
        // single change is neither missed nor announced twice.
        QSignalSpy spy(&controller, &SummaryComponentController::batTypeChanged);
        QVERIFY(_vehicleReports("Bat_STVoltage", voltage));
        QCOMPARE(controller.batTypeStr(), text);
        QCOMPARE(spy.count(), 1);
    }

    // A 4-cell pack: the storage voltage parameter holds the pack's voltage
    // (4 x 3.85 V), which its metadata accepts and describes as the pack's;
    // the summary names the pack beside the voltage the vehicle measures.
    void fourCellPack()
    {
        Fact* storage = _param("Bat_STVoltage");
        QVERIFY(storage);
        // Packs of 4, 6 and 12 cells at 3.85 V each. validate() returns an error text, so an empty
        // string means the value is accepted.
        for (const char* packVoltage : { "15.4", "23.1", "46.2" }) {
            QVERIFY2(storage->validate(QString::fromLatin1(packVoltage), false).isEmpty(), packVoltage);
        }
        // The description may come translated, so either language's word is enough.
        QVERIFY(storage->shortDescription().contains(QLatin1String("pack"))
                || storage->shortDescription().contains(QStringLiteral("\u7535\u6c60\u7ec4")));   // Chinese "battery pack"
        QVERIFY(storage->defaultValueAvailable());
        // The text function is static and can be asked about the default directly, without
        // changing what the vehicle holds.
        QCOMPARE(SummaryComponentController::batteryTypeText(storage->rawDefaultValue().toDouble()), QStringLiteral("LiPo 4S"));
        // The voltage curve's offsets are the pack's too: 6 x 3.25 - 23.1.
        Fact* emptyOffset = _param("Bat_VoltP0");
        QVERIFY(emptyOffset);
        const QString offsetError = emptyOffset->validate(QStringLiteral("-3.6"), false);
        QVERIFY2(offsetError.isEmpty(), qPrintable(offsetError));

        // The parameter is set before the page is created, so the page's controller starts with
        // the four-cell value.
        QVERIFY(_vehicleReports("Bat_STVoltage", 15.4));
        std::unique_ptr<QObject> page(SetupPageTestSupport::createPage(QStringLiteral("qrc:/qml/VehicleSummary.qml")));
        QVERIFY(page);
        // The page creates its own controller. It belongs to the page's object tree and must not
        // be used after the page is deleted.
        auto* controller = page->findChild<SummaryComponentController*>();
        QVERIFY(controller);
        QSignalSpy voltage(controller, &SummaryComponentController::mainBatteryValueChanged);
        // The last argument is in millivolts: 16300 is shown as 16.3v. It differs from the 15.4 of
        // the parameter on purpose, so the two texts checked below cannot have come from the same
        // source.
        _shared->sensors->sendSysStatus(kAllImus, kAllImus, 0, 0, 16300);
        QVERIFY(voltage.wait(kVntWaitMs));
        QCOMPARE(_find(page.get(), "batteryType")->property("text").toString(), QStringLiteral("Battery: LiPo 4S"));
        QCOMPARE(_find(page.get(), "batteryVoltage")->property("text").toString(), QStringLiteral("Current voltage: 16.3v"));
        // Puts the six-cell value back for the tests that follow; summaryPageWordsState expects
        // LiPo 6S.
        QVERIFY(_vehicleReports("Bat_STVoltage", 23.1));
    }

    void transmitterMode_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<double>("mode");

        // Stored modes count from 1 and the controller's from 0, so 1 gives 0 and 3 gives 2. With
        // nothing stored the result is 1, and a stored 4 gives 0. An invalid QVariant stands for a
        // missing key.
        QTest::newRow("none stored") << QVariant()  << 1.0;
        QTest::newRow("mode 1")      << QVariant(1) << 0.0;
        QTest::newRow("mode 3")      << QVariant(3) << 2.0;
        QTest::newRow("mode 4")      << QVariant(4) << 0.0;
    }

    void transmitterMode()
    {
        QFETCH(QVariant, stored);
        QFETCH(double, mode);
        QSettings settings;
        // Each row sets or removes the key itself, so a row that stopped at a failed check cannot
        // influence the next one.
        if (stored.isValid()) {
            settings.setValue(QStringLiteral("RadioCalibration/TransmitterMode"), stored);
        } else {
            settings.remove(QStringLiteral("RadioCalibration/TransmitterMode"));
        }
        // Created only after the setting is in place, so that a value read during construction is
        // the row's.
        SummaryComponentController controller;
        QCOMPARE(controller.transmitterMode(), mode);
        settings.remove(QStringLiteral("RadioCalibration/TransmitterMode"));
    }

    //-------------------------------------------------------------------------
    // Inertial sensors and compasses

    void imuFlags_data()
    {
        QTest::addColumn<int>("present");
        QTest::addColumn<int>("available");
        QTest::addColumn<QList<int>>("counts");   // present/available accelerometers, gyroscopes, compasses
        QTest::addColumn<QList<bool>>("abnormal"); // attitude, heading, altitude, position

        // The top four bits of the second mask report trouble and are set when something is
        // abnormal: 0x3000 marks attitude and heading, 0xC000 altitude and position. The bits
        // below them count sensors.
        QTest::newRow("all present, attitude and heading abnormal")
            << 0x0777 << 0x3777 << QList<int>{ 3, 3, 3, 3, 3, 3 } << QList<bool>{ true, true, false, false };
        QTest::newRow("only compass 1")
            << 0x0100 << 0x0100 << QList<int>{ 0, 0, 0, 0, 1, 1 } << QList<bool>{ false, false, false, false };
        // Only bits set in both masks count as available: 0x0011 & 0x0733 = 0x0011, which leaves
        // one accelerometer, one gyroscope and no compass.
        QTest::newRow("available without present does not count")
            << 0x0011 << 0x0733 << QList<int>{ 1, 1, 1, 1, 0, 0 } << QList<bool>{ false, false, false, false };
        // 0xC377 also lacks bit 10, so only two of the three present compasses are available.
        QTest::newRow("altitude and position missing")
            << 0x0777 << 0xC377 << QList<int>{ 3, 3, 3, 3, 3, 2 } << QList<bool>{ false, false, true, true };
    }

    void imuFlags()
    {
        QFETCH(int, present);
        QFETCH(int, available);
        QFETCH(QList<int>, counts);
        QFETCH(QList<bool>, abnormal);

        SummaryComponentController controller;
        QVERIFY(_sysStatus(_shared->sensors, &controller, static_cast<uint16_t>(present), static_cast<uint16_t>(available)));
        const QList<int> actual = { controller.presentAccelerometerCount(), controller.availableAccelerometerCount(),
                                    controller.presentGyroscopeCount(), controller.availableGyroscopeCount(),
                                    controller.presentCompassCount(), controller.availableCompassCount() };
        QCOMPARE(actual, counts);
        const QList<bool> flags = { controller.attAbnormal(), controller.headingAbnormal(), controller.altAbnormal(),
                                    controller.posAbnormal() };
        QCOMPARE(flags, abnormal);
        // No voltage is passed in this test; 12.6 is what the simulated SYS_STATUS reports when
        // the caller gives none.
        QVERIFY(std::fabs(controller.mainBatVolt() - 12.6) < 1e-3);
    }

    void headingSpread_data()
    {
        QTest::addColumn<QList<double>>("directions");
        QTest::addColumn<double>("spread");

        QTest::newRow("none")              << QList<double>{}               << 0.0;
        QTest::newRow("one")               << QList<double>{ 123 }          << 0.0;
        // Largest minus smallest would give 340 here. Following the shorter way from each heading
        // to the next gives steps of +20 and +10, hence 30.
        QTest::newRow("across north")      << QList<double>{ 350, 10, 20 }  << 30.0;
        QTest::newRow("back across north") << QList<double>{ 10, 350 }      << 20.0;
        // The steps are +40 and then -50, so the headings run from -10 to 40 and span 50. Adding
        // up the steps would give 90, and comparing only the first and last heading would give 10.
        QTest::newRow("out and back")      << QList<double>{ 0, 40, 350 }   << 50.0;
        QTest::newRow("opposite")          << QList<double>{ 90, 270 }      << 180.0;
    }

    void headingSpread()
    {
        QFETCH(QList<double>, directions);
        QFETCH(double, spread);
        QCOMPARE(SummaryComponentController::headingSpread(directions), spread);
    }

    // Three compasses measured through SCALED_IMU 1-3; the spread of their
    // headings follows with the next SYS_STATUS.
    void compassesFromScaledImu()
    {
        SummaryComponentController controller;
        SimulatedVendorSensors* sensors = _shared->sensors;
        // The masks must come first: a compass not marked as present has its SCALED_IMU message
        // ignored.
        QVERIFY(_sysStatus(sensors, &controller, kAllImus, kAllImus));

        const double headings[] = { 350, 10, 20 };
        for (int i = 0; i < 3; i++) {
            // A fresh spy for each message ties each wait to the compass just sent.
            QSignalSpy spy(&controller, &SummaryComponentController::imuDataChanged);
            const Field field = fieldForHeading(headings[i]);
            // Messages are numbered 1 to 3 while the controller's lists start at 0, so message i +
            // 1 fills entry i.
            sensors->sendScaledImu(i + 1, field.x, field.y, 0);
            QVERIFY(spy.wait(kVntWaitMs));
        }
        for (int i = 0; i < 3; i++) {
            QVERIFY2(std::fabs(controller.compassDir()[i] - headings[i]) < 0.5, qPrintable(QString::number(controller.compassDir()[i])));
            QVERIFY(std::fabs(controller.compassMag()[i] - 500) < 1);
            QVERIFY(controller.compassMagNormal()[i]);
        }
        QCOMPARE(controller.normalCompassCount(), 0);   // recounted with the masks only
        // The same masks again; this message is sent only to trigger the recount and the new
        // heading spread.
        QVERIFY(_sysStatus(sensors, &controller, kAllImus, kAllImus));
        QCOMPARE(controller.normalCompassCount(), 3);
        QVERIFY(std::fabs(controller.headingMM() - 30) < 1);

        // A disturbed field is no longer normal; an absent compass's message is
        // not read but still announced.
        QSignalSpy spy(&controller, &SummaryComponentController::imuDataChanged);
        // The field has a length of 900 against the 500 of the earlier, normal readings.
        sensors->sendScaledImu(1, 900, 0, 0);
        QVERIFY(spy.wait(kVntWaitMs));
        QVERIFY(!controller.compassMagNormal()[0]);
        QVERIFY(_sysStatus(sensors, &controller, 0x0577, 0x0577));   // compass 2 gone
        spy.clear();
        sensors->sendScaledImu(2, 0, 400, 0);
        QVERIFY(spy.wait(kVntWaitMs));
        // -1 marks a compass without a reading; the 400 just sent must not show up here.
        QCOMPARE(controller.compassMag()[1], -1.0);
    }

    //-------------------------------------------------------------------------
    // Radio

    void scaledChannels()
    {
        // The five values map to throttle, yaw, pitch, roll and button 1 in that order, each as
        // (value + 10000) / 200: 5000 gives 75 and -5000 gives 25.
        SummaryComponentController controller;
        QSignalSpy button1(&controller, &SummaryComponentController::button1ChannelRCValueChanged);
        QSignalSpy button2(&controller, &SummaryComponentController::button2ChannelRCValueChanged);
        // Scaled -10000..10000 arrive as 0..100 percent.
        _shared->sensors->sendRcChannelsScaled({ -10000, 0, 5000, 10000, -5000 });
        // Button 1 is the last channel in the message, and its change from the resting 50 to 25 is
        // what the test waits for.
        QVERIFY(button1.wait(kVntWaitMs));
        QCOMPARE(controller.calibratedChanCount(), 5.0);
        QCOMPARE(controller.throttleRcValue(), 0.0);
        QCOMPARE(controller.yawRcValue(), 50.0);
        QCOMPARE(controller.pitchRcValue(), 75.0);
        QCOMPARE(controller.rollRcValue(), 100.0);
        QCOMPARE(controller.button1RcValue(), 25.0);
        // The message held no sixth channel, so button 2 must neither signal nor leave its resting
        // value of 50. The check comes after the wait for button 1, when the message has been
        // handled.
        QCOMPARE(button2.count(), 0);
        QCOMPARE(controller.button2RcValue(), 50.0);
        QCOMPARE(controller.button4RcValue(), 50.0);
    }

    //-------------------------------------------------------------------------
    // Position sensors

    void posSensorImages_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("posType");
        QTest::addColumn<int>("dataType");
        QTest::addColumn<QString>("image");

        // The first three rows are recognised by name; the others are decided by the two type
        // numbers. Both uwb rows share a name and still get different pictures, which shows that
        // an unlisted name plays no part.
        QTest::newRow("optical flow by name") << "LC306"      << 1 << 0   << "OpticalFlow";
        // The picture is spelled TFMini although the sensor reports TFmini. Resource paths are
        // case sensitive, so the two spellings must stay as they are.
        QTest::newRow("range finder by name") << "TFmini"     << 2 << 1   << "TFMini";
        QTest::newRow("ultrasonic by name")   << "Ultrasonic" << 1 << 1   << "Ultrasonic";
        QTest::newRow("global")               << "m8n"        << 0 << 2   << "GPS";
        QTest::newRow("ranging")              << "uwb"        << 2 << 2   << "Ranging";
        QTest::newRow("vertical data + 100")  << "uwb"        << 1 << 101 << "PosZ";
        QTest::newRow("vertical velocity")    << "baro"       << 1 << 9   << "PosZ";
        QTest::newRow("horizontal")           << "vision"     << 1 << 16  << "PosXY";
    }

    void posSensorImages()
    {
        QFETCH(QString, name);
        QFETCH(int, posType);
        QFETCH(int, dataType);
        QFETCH(QString, image);
        QCOMPARE(PosSensorType::imageResourceFor(name, static_cast<uint8_t>(posType), static_cast<uint8_t>(dataType)),
                 QStringLiteral("qrc:/qmlimages/PosSensor/PosSensor_%1.png").arg(image));
    }

    // Slots that stay undescribed are asked about at most once a second each,
    // however often SYS_STATUS comes; the first present slot becomes current.
    void posSensorRequestsThrottled()
    {
        Connected& c = *_shared;
        // With no simulated sensors the questions stay unanswered, so the slots remain undescribed
        // and the controller has reason to keep asking.
        c.sensors->clearPosSensors();
        SummaryComponentController controller;
        c.sensors->clearPosSensorRequests();

        // 5 Hz SYS_STATUS for 2.5 s: 13 messages.
        QElapsedTimer clock;
        clock.start();
        int sent = 0;
        while (clock.elapsed() < 2500) {
            // Present mask 0x5 marks slots 0 and 2; available mask 0x1 marks slot 0 only.
            QVERIFY(_sysStatus(c.sensors, &controller, 0, 0, 0x5, 0x1));
            sent++;
            // Waits up to the next multiple of 200 ms instead of a fixed time, so the time spent
            // in _sysStatus does not slow the rate: at 430 ms it waits 170 ms.
            QTest::qWait(200 - static_cast<int>(clock.elapsed() % 200));
        }
        // Allows for a slow machine, yet leaves far more messages than the permitted requests, so
        // the limit is really put to the test.
        QVERIFY(sent >= 10);
        // Gives requests caused by the last message time to reach the simulated vehicle before
        // they are counted.
        QTest::qWait(100);
        QCOMPARE(controller.currentPosSensor(), 0);
        QVERIFY(_slot(&controller, 0)->present() && _slot(&controller, 0)->available());
        QVERIFY(_slot(&controller, 2)->present() && !_slot(&controller, 2)->available());
        QVERIFY(!_slot(&controller, 1)->present());
        for (int slot : { 0, 2 }) {
            const int requests = _requestsFor(c.sensors, slot, -1);
            // One request at the start and one after each full second make three in 2.5 s; two are
            // accepted in case timing slips.
            QVERIFY2(requests >= 2 && requests <= 3, qPrintable(QStringLiteral("slot %1: %2 requests").arg(slot).arg(requests)));
        }
        // Nothing about absent slots (a closing request of an earlier page may still arrive).
        for (const auto& request : c.sensors->posSensorRequests()) {
            QVERIFY(request.kind != -1 || request.slot == 0 || request.slot == 2);
        }
    }

    // Descriptions fill the list; the current described slot is followed in
    // detail; a changed available bit asks again; a lost current slot gives
    // way to the lowest present one; closing tells the vehicle.
    void posSensorListFromReplies()
    {
        Connected& c = *_shared;
        c.sensors->clearPosSensors();
        auto gps = SimulatedVendorSensors::posSensorInfo(0, "m8n", 0, 2);
        // Latitude travels in units of 1e-7 degrees, so this arrives as 47.3977418.
        gps.lat = 473977418;
        auto flow = SimulatedVendorSensors::posSensorInfo(2, "LC306", 1, 8);
        flow.trustXY = 0.25f;
        c.sensors->setPosSensor(gps);
        c.sensors->setPosSensor(flow);
        // The vehicle's one command sender drops a question asked the same
        // way within its window; the last test's went unanswered.
        QTest::qWait(static_cast<int>(PosSensorCommandSender::repeatWindowMs));

        // Held by pointer because the test destroys the controller before its end, to see what it
        // sends on closing.
        auto controller = std::make_unique<SummaryComponentController>();
        QSignalSpy current(controller.get(), &SummaryComponentController::currentPosSensorChanged);
        QVERIFY(_sysStatus(c.sensors, controller.get(), 0, 0, 0x5, 0x5));
        QTRY_VERIFY(_slot(controller.get(), 0)->infoGotten() && _slot(controller.get(), 2)->infoGotten());
        // Slot 0 was chosen once, from the masks; the descriptions arriving afterwards must not
        // select again.
        QCOMPARE(current.count(), 1);
        QCOMPARE(controller->currentPosSensor(), 0);
        QCOMPARE(_slot(controller.get(), 0)->name(), QStringLiteral("m8n"));
        QVERIFY(std::fabs(_slot(controller.get(), 0)->lat() - 47.3977418) < 1e-9);
        QCOMPARE(_slot(controller.get(), 2)->imageResource(), QStringLiteral("qrc:/qmlimages/PosSensor/PosSensor_OpticalFlow.png"));
        QCOMPARE(_slot(controller.get(), 2)->trustXY(), 0.25);
        QVERIFY(!controller->globalSensorAvailable());   // seen with the next SYS_STATUS
        QCOMPARE(_slot(controller.get(), 5)->name(), QStringLiteral("Sensor 5"));

        // A description for a slot beyond the 32 changes nothing.
        c.sensors->sendPosSensor(SimulatedVendorSensors::posSensorInfo(40, "bogus", 0, 0));
        // Sent after the slot 40 message, so once its name appears the earlier message has been
        // handled too. It also shows that a description is taken for a slot the masks do not mark
        // as present.
        c.sensors->sendPosSensor(SimulatedVendorSensors::posSensorInfo(5, "late", 0, 0));
        QTRY_COMPARE(_slot(controller.get(), 5)->name(), QStringLiteral("late"));

        // Waits out the throttle, so that a missing request further down cannot be put down to the
        // interval.
        QTest::qWait(static_cast<int>(SummaryComponentController::posSensorRequestIntervalMs));
        c.sensors->clearPosSensorRequests();
        QVERIFY(_sysStatus(c.sensors, controller.get(), 0, 0, 0x5, 0x5));
        QVERIFY(controller->globalSensorAvailable());
        QTRY_COMPARE(_requestsFor(c.sensors, 0, 3), 1);
        // Slot 2 is described and not current, so there is nothing left to ask about it. The count
        // is read only after slot 0's request has arrived.
        QCOMPARE(_requestsFor(c.sensors, 2, -1), 0);

        // Slot 2 loses its available bit: described again.
        QTest::qWait(static_cast<int>(SummaryComponentController::posSensorRequestIntervalMs));
        c.sensors->clearPosSensorRequests();
        QVERIFY(_sysStatus(c.sensors, controller.get(), 0, 0, 0x5, 0x1));
        QTRY_COMPARE(_requestsFor(c.sensors, 2, -1), 1);
        QTRY_VERIFY(_slot(controller.get(), 2)->infoGotten());

        // The page picks a slot; one that cannot exist is refused.
        controller->setCurrentPosSensor(2);
        QCOMPARE(controller->currentPosSensor(), 2);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no position sensor slot 40")));
        controller->setCurrentPosSensor(40);
        QCOMPARE(controller->currentPosSensor(), 2);
        // Back to slot 0, so that the next message really removes the current slot.
        controller->setCurrentPosSensor(0);

        // The current slot goes: the lowest present one takes over, then none.
        QVERIFY(_sysStatus(c.sensors, controller.get(), 0, 0, 0x4, 0x4));
        QCOMPARE(controller->currentPosSensor(), 2);
        QVERIFY(!controller->globalSensorAvailable());
        // With no slot present there is nothing to fall back to, and -1 stands for no selection.
        QVERIFY(_sysStatus(c.sensors, controller.get(), 0, 0, 0, 0));
        QCOMPARE(controller->currentPosSensor(), -1);

        // Cleared right before the controller goes, so the one request that follows can only come
        // from its destruction. It names slot 0 although no slot was selected.
        c.sensors->clearPosSensorRequests();
        controller.reset();
        QTRY_COMPARE(c.sensors->posSensorRequests().size(), 1);
        QCOMPARE(c.sensors->posSensorRequests().first().slot, 0.0f);
        QCOMPARE(c.sensors->posSensorRequests().first().kind, 0.0f);
        QCOMPARE(c.sensors->posSensorRequests().first().follow, 1.0f);
    }

    //-------------------------------------------------------------------------
    // Page documents

    void pagesLoad_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("summary")            << "qrc:/qml/VehicleSummary.qml";
        QTest::newRow("controller summary") << "qrc:/qml/Vantora/PX4/MorvikControllerSummaryMultirotor.qml";
    }

    void pagesLoad()
    {
        QFETCH(QString, url);
        collectedQmlWarnings.clear();
        std::unique_ptr<QObject> page(SetupPageTestSupport::createPage(url));
        QVERIFY(page);
        // Lets bindings and loaders that run after creation finish, so that their warnings are
        // caught as well.
        QTest::qWait(100);
        QVERIFY2(collectedQmlWarnings.isEmpty(), qPrintable(collectedQmlWarnings.join('\n')));
    }

    // The boxes word the vehicle's state: two of three compasses calibrated,
    // a position sensor of data type 16 described, no radio.
    void summaryPageWordsState()
    {
        Connected& c = *_shared;
        c.sensors->clearPosSensors();
        // Slot 3 corresponds to mask bit 0x8, which both position masks below set.
        auto sensor = SimulatedVendorSensors::posSensorInfo(3, "vision", 1, 16);
        sensor.trustXY = 0.5f;
        sensor.posX    = 1.25;
        c.sensors->setPosSensor(sensor);

        collectedQmlWarnings.clear();
        std::unique_ptr<QObject> page(SetupPageTestSupport::createPage(QStringLiteral("qrc:/qml/VehicleSummary.qml")));
        QVERIFY(page);
        auto* controller = page->findChild<SummaryComponentController*>();
        QVERIFY(controller);

        // 0x0377 lacks bit 10, so the third compass is present but not available, while the
        // accelerometers and gyroscopes have all their bits.
        QVERIFY(_sysStatus(c.sensors, controller, 0x0777, 0x0377, 0x8, 0x8));
        QTRY_VERIFY(_slot(controller, 3)->infoGotten());

        QCOMPARE(_stateText(page.get(), "headingBox"), QStringLiteral("Require compass calibration"));
        // Cell 3 belongs to the compass without its available bit; cell 1 has both bits. This test
        // sends no SCALED_IMU message.
        QCOMPARE(_find(page.get(), "compassCell3")->property("stateText").toString(), QStringLiteral("CR"));
        QCOMPARE(_find(page.get(), "compassCell1")->property("stateText").toString(), QStringLiteral("MI"));
        QCOMPARE(_stateText(page.get(), "attitudeBox"), QStringLiteral("Require IMU calibration"));
        QCOMPARE(_stateText(page.get(), "radioBox"), QStringLiteral("Rc not connected"));
        QCOMPARE(_stateText(page.get(), "sdCardBox"), QStringLiteral("No card"));

        // A tiny card reads by its free space; its gauge stays empty.
        c.sensors->setSdSpace(5, 3);
        QVERIFY(_sysStatus(c.sensors, controller, 0x0777, 0x0377, 0x8, 0x8));
        // The simulation goes back to reporting no card for later tests. The page keeps what it
        // has already received, so the checks below still see the tiny card.
        c.sensors->setSdSpace(0, 0);
        QCOMPARE(_stateText(page.get(), "sdCardBox"), QStringLiteral("Insufficient space"));
        QCOMPARE(_find(page.get(), "sdGauge")->property("rangeValue").toDouble(), 0.0);
        QCOMPARE(_stateText(page.get(), "posSensorsBox"), QStringLiteral("Normal  indoor positioning"));
        QVERIFY(!_stateText(page.get(), "controllerBox").isEmpty());
        QCOMPARE(_find(page.get(), "currentSensorName")->property("text").toString(), QStringLiteral("vision"));
        QCOMPARE(_find(page.get(), "trustText")->property("text").toString(), QStringLiteral("TrustXY: 0.50m"));
        const QString rows = _find(page.get(), "positionText")->property("text").toString();
        // The whole list is compared, so an extra row, such as one for height, would fail too.
        // Fields the test leaves unset read as zero.
        QCOMPARE(rows.split('\n'), QStringList({ "PosX: 1.25m", "PosY: 0.00m", "VelX: 0.00m/s", "VelY: 0.00m/s" }));
        // Rests on the 23.1 V that the battery tests left in the vehicle's parameter.
        QCOMPARE(_find(page.get(), "batteryType")->property("text").toString(), QStringLiteral("Battery: LiPo 6S"));
        controller->copyProductId();
        QCOMPARE(QGuiApplication::clipboard()->text(), c.vehicle->vehicleUID2Str());

        // The sensor's picture loads.
        QQuickItem* button = _find(page.get(), "posSensorButton3");
        QVERIFY(button && button->isVisible());
        QQuickItem* image = nullptr;
        // A breadth-first search with the list as a queue: each item taken from the front adds its
        // children at the back. The picture is recognised by its source; items without that
        // property give an empty string and are passed over.
        QList<QQuickItem*> items = button->childItems();
        while (!items.isEmpty() && !image) {
            QQuickItem* item = items.takeFirst();
            items.append(item->childItems());
            if (item->property("source").toString().endsWith(QLatin1String("PosSensor_PosXY.png"))) {
                image = item;
            }
        }
        QVERIFY(image);
        // Polled, because an image may still be loading when its item already exists.
        QTRY_COMPARE(image->property("status").toInt(), 1);   // Image.Ready

        QTest::qWait(100);
        QVERIFY2(collectedQmlWarnings.isEmpty(), qPrintable(collectedQmlWarnings.join('\n')));
    }

    // Box layout: as many boxes of the minimum width (plus a font width) as
    // fit, two font widths apart; a page narrower than one box gets one box.
    void boxesFitPageWidth()
    {
        std::unique_ptr<QObject> page(SetupPageTestSupport::createPage(QStringLiteral("qrc:/qml/VehicleSummary.qml")));
        QVERIFY(page);
        QQuickItem* sdBox = _find(page.get(), QStringLiteral("sdCardBox"));
        QVERIFY(sdBox);
        // Both measures depend on the font, so they are read from the page and not written as
        // pixel numbers. A missing property would read as 0, which the check below catches.
        const double fw       = page->property("_fw").toDouble();
        const double minWidth = page->property("_minBoxWidth").toDouble();
        QVERIFY(fw > 0 && minWidth >= 28 * fw);

        // The boxes share the page less one font width on each side.
        const double twoBoxes = 2 * (minWidth + fw) + fw;
        // With a font width of 10 and a minimum of 300 the page is 650 wide and the boxes share
        // 630. Two boxes of 310 fit, a third does not; less the gap of 20, each gets 305.
        page->setProperty("width", twoBoxes + 2 * fw);
        QTRY_COMPARE(page->property("boxGap").toDouble(), 2 * fw);
        QVERIFY(std::fabs(sdBox->width() - (twoBoxes - 2 * fw) / 2) < 0.5);

        // With the same numbers the usable width is 270, less than one minimum box, so a single
        // box takes all of it and there is no gap.
        const double narrow = minWidth * 0.9;
        page->setProperty("width", narrow + 2 * fw);
        QTRY_COMPARE(page->property("boxGap").toDouble(), 0.0);
        QVERIFY(std::fabs(sdBox->width() - narrow) < 0.5);
    }

    // Whatever the box width, a box shows all it holds: the attitude box both
    // instruments side by side, the position-sensor box its whole state
    // ("Normal  indoor positioning" without a global sensor).
    void boxesShowWholeContent_data()
    {
        QTest::addColumn<double>("boxesOfMinimumWidth");   // page width in minimum box widths
        QTest::newRow("one narrow box")   << 0.9;
        QTest::newRow("one minimum box")  << 1.0;
        QTest::newRow("three boxes")      << 3.2;
    }

    void boxesShowWholeContent()
    {
        QFETCH(double, boxesOfMinimumWidth);
        std::unique_ptr<QObject> page(SetupPageTestSupport::createPage(QStringLiteral("qrc:/qml/VehicleSummary.qml")));
        QVERIFY(page);
        const double fw       = page->property("_fw").toDouble();
        const double minWidth = page->property("_minBoxWidth").toDouble();
        // Adds the margin of one font width on each side, so the row's factor applies to the width
        // the boxes really share.
        page->setProperty("width", boxesOfMinimumWidth * (minWidth + fw) + 2 * fw);

        QQuickItem* attitudeBox = _find(page.get(), QStringLiteral("attitudeBox"));
        QQuickItem* posBox      = _find(page.get(), QStringLiteral("posSensorsBox"));
        QVERIFY(attitudeBox && posBox);
        // The page starts out 1000 wide, so this waits for the layout to settle at the new width
        // before anything is measured.
        QTRY_VERIFY(attitudeBox->width() <= boxesOfMinimumWidth * (minWidth + fw) + 0.5);

        for (const char* name : { "summaryAttitude", "summaryCompass" }) {
            QQuickItem* instrument = _find(attitudeBox, QString::fromLatin1(name));
            QVERIFY2(instrument, name);
            // Converts the instrument's rectangle into the box's coordinates, since it may sit
            // several items deep and its own x and y refer to its direct parent.
            const QRectF inBox = instrument->mapRectToItem(attitudeBox, QRectF(0, 0, instrument->width(), instrument->height()));
            // An instrument squeezed to almost nothing would pass the edge checks, so a least
            // width is required as well.
            QVERIFY2(instrument->width() > fw * 4, name);
            QVERIFY2(inBox.left() >= 0 && inBox.right() <= attitudeBox->width() + 0.5,
                     qPrintable(QStringLiteral("%1 spans %2..%3 in a box %4 wide").arg(QLatin1String(name))
                                .arg(inBox.left()).arg(inBox.right()).arg(attitudeBox->width())));
            QVERIFY2(inBox.bottom() <= attitudeBox->height() + 0.5, name);
        }

        QQuickItem* state = _find(posBox, QStringLiteral("stateText"));
        QVERIFY(state);
        QCOMPARE(state->property("text").toString(), QStringLiteral("Normal  indoor positioning"));
        QVERIFY(!state->property("truncated").toBool());
        const QRectF stateInBox = state->mapRectToItem(posBox, QRectF(0, 0, state->width(), state->height()));
        // A text item can paint beyond its own size, so the painted width is checked against the
        // item, and the item's right edge against the box. The same goes for the height, which
        // grows when the text wraps.
        QVERIFY(state->property("contentWidth").toDouble() <= state->width() + 0.5);
        QVERIFY2(stateInBox.right() <= posBox->width() + 0.5,
                 qPrintable(QStringLiteral("state ends at %1 in a box %2 wide").arg(stateInBox.right()).arg(posBox->width())));
        QVERIFY(state->property("contentHeight").toDouble() <= state->height() + 0.5);
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated meta-object code has to
// be included here, after the class.
VNT_TEST_APP_MAIN(VehicleSummaryTest)
#include "VehicleSummaryTest.moc"
