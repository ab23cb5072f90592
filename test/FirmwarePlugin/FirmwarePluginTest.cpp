/*
 * Checks the firmware plugin base class and the manager that hands out plugins, mostly through
 * offline vehicles that need no link. Tests that follow a message to its destination bring up a
 * station, a UDP link and a simulated vehicle, then inspect what that vehicle received. Plugins
 * taken from the application's manager are shared, and so is the camera list, so a test sees what
 * earlier ones built; this is why the camera lifetime test comes first. The release file tests use
 * a plugin of their own with a local file, and wait on its downloader children to know when a
 * check is over.
 */
#include "../Vehicle/VehicleTestFixture.h"

#include "CameraMetaData.h"
#include "GCSMotionReport.h"
#include "FirmwarePlugin.h"
#include "FirmwarePluginManager.h"
#include "GenericAutoPilotPlugin.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntCameraControl.h"
#include "VntCameraManager.h"
#include "VntFileDownload.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include "VntMavlink.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

namespace {

// A firmware with a release file: the version check reads it from a local fixture.
class ReleaseFilePlugin : public FirmwarePlugin
{
public:
    // A plain local path is returned where a URL is asked for, so the check runs without any
    // network.
    QString         releaseFile;
    // The one capture group holds the three-part number. The literal "stable: " in front keeps
    // other channels out: from "beta: v1.14.0" and "stable: v1.13.2" it captures 1.13.2.
    QString         regex = QStringLiteral("stable: v(\\d+\\.\\d+\\.\\d+)");
    // One entry per call of the finished handler, repeats included, so a test can tell by count
    // and pointer whether the handler ran and for whom.
    QList<Vehicle*> finishedFor;

protected:
    QString _getLatestVersionFileUrl(Vehicle*) override { return releaseFile; }
    QString versionRegex() override { return regex; }
    void _versionFileDownloadFinished(QString& remoteFile, QString& localFile, Vehicle* vehicle) override
    {
        // Recorded before the base handler runs, so a call counts even when the base then finds no
        // version in the file.
        finishedFor.append(vehicle);
        FirmwarePlugin::_versionFileDownloadFinished(remoteFile, localFile, vehicle);
    }
};

// Opens the blocking helpers the derived plugins' guided actions use.
class WaitingPlugin : public FirmwarePlugin
{
public:
    using FirmwarePlugin::_armVehicleAndWait;
};

} // namespace

// Qt Test runs the slots in the order they are declared, so moving one changes which shared state
// it finds. A slot ending in _data fills the table for the slot it is named after, which then runs
// once per row.
class FirmwarePluginTest : public QObject
{
    Q_OBJECT

private slots:
    // First: it needs the camera list not yet built.
    void cameraListOutlivesItsBuilder();
    void flightModeText_data();
    void flightModeText();
    void versionCompare_data();
    void versionCompare();
    void genericAnswers();
    void missionCommandOverrides_data();
    void missionCommandOverrides();
    void indicatorsAreBuiltOnce();
    void cameraListIsSharedByEveryPlugin();
    void genericPluginMakesSetupAndCameraObjects();
    void pluginForAutopilot_data();
    void pluginForAutopilot();
    void supportedClasses();
    void latestVersionCheckReadsReleaseFile();
    void latestVersionCheckDropsRemovedVehicle();
    void latestVersionCheckWithoutFile();
    void followTargetReport();
    void armVehicleAndWait();

private:
    // The plugins belong to the application's manager, not to the test: they must not be deleted
    // here, and changes made to them last into later tests.
    FirmwarePluginManager* _manager() const { return vntApp()->toolbox()->firmwarePluginManager(); }
    // A vehicle needing no link: the offline-editing kind.
    std::unique_ptr<Vehicle> _vehicle() const { return std::make_unique<Vehicle>(_manager(), nullptr); }
    // A vehicle made by the station for a simulated vehicle of systemId, with
    // its primary link up; null on failure.
    static Vehicle* _connectedVehicle(StationFixture& station, uint8_t systemId, std::unique_ptr<SimulatedVehicle>& sim)
    {
        // The order matters: the simulated vehicle needs the link, and the station only learns of
        // the vehicle from the heartbeat sent over it. A failure at one step makes the following
        // check return null instead of waiting in vain.
        const SharedLinkInterfacePtr link = station.connectUdpLink();
        sim = link ? StationFixture::simulatedVehicle(link, systemId) : nullptr;
        if (!sim || !sim->sendHeartbeat()) {
            return nullptr;
        }
        Vehicle* vehicle = station.waitForVehicle(systemId);
        // A known vehicle may not have its primary link yet, and messages to it need one. The link
        // is held weakly, so expired() turning false is the sign that it is set.
        const bool linked = vehicle && QTest::qWaitFor([vehicle]() { return !vehicle->vehicleLinkManager()->primaryLink().expired(); }, kVntWaitMs);
        return linked ? vehicle : nullptr;
    }
    // Waits until every downloader of plugin has finished and is gone.
    static bool _downloadsGone(QObject* plugin)
    {
        // Downloaders are children of the plugin, so an empty child list means they have been
        // deleted. qWaitFor runs the event loop meanwhile, which the downloads need to get on. It
        // also returns true at once when no download was ever started, so callers that care must
        // check for that separately.
        return QTest::qWaitFor([plugin]() { return plugin->findChildren<VntFileDownload*>().isEmpty(); }, kVntWaitMs);
    }
};

// Builds the shared list through a plugin that dies straight away, then asks a second plugin for
// it. If an earlier test had built the list through a longer-lived plugin, the first camera would
// survive the inner scope and the null check would fail.
void FirmwarePluginTest::cameraListOutlivesItsBuilder()
{
    QPointer<QObject> firstCamera;
    {
        // The inner block ends this plugin's life before the checks below. The reference to its
        // list must not be used after that, so only the QPointer leaves the block.
        FirmwarePlugin shortLived;
        const QVariantList& cameras = shortLived.cameraList(nullptr);
        QCOMPARE(cameras.count(), 30);
        // A QPointer becomes null when its object is destroyed, so it can be examined after the
        // block without touching freed memory.
        firstCamera = cameras.first().value<CameraMetaData*>();
    }
    QVERIFY(firstCamera.isNull());

    // Another plugin gets a whole, living list again.
    FirmwarePlugin* generic = _manager()->pluginForAutopilot(MAV_AUTOPILOT_GENERIC, MAV_TYPE_QUADROTOR);
    // The count alone would not show dangling entries, so the name of the first camera is read
    // through its pointer as well.
    const QVariantList& cameras = generic->cameraList(nullptr);
    QCOMPARE(cameras.count(), 30);
    QCOMPARE(cameras.first().value<CameraMetaData*>()->canonicalName(), QStringLiteral("Canon S100 PowerShot"));
}

// The base mode is a set of MAVLink flags: 0x80 armed, 0x40 manual input, 0x20 hardware in the
// loop, 0x10 stabilize, 0x08 guided, 0x04 auto, 0x02 test and 0x01 custom. With the custom flag
// set the text comes from the custom mode alone; otherwise it is put together from the flags.
void FirmwarePluginTest::flightModeText_data()
{
    QTest::addColumn<int>("baseMode");
    QTest::addColumn<uint>("customMode");
    QTest::addColumn<QString>("text");

    // A base mode of 0 is decided first, so the custom mode 5 leaves no trace in the text.
    QTest::newRow("preflight ignores custom") << 0    << 5u       << "PreFlight";
    QTest::newRow("custom mode in hex")       << 1    << 0x40000u << "Custom:0x40000";
    // 0x81 is armed plus custom. A custom mode of 0 is still printed, because the flag decides and
    // not the number.
    QTest::newRow("armed custom zero")        << 0x81 << 0u       << "Custom:0x0";
    QTest::newRow("custom lower-case hex")    << 1    << 0xABCDu  << "Custom:0xabcd";
    QTest::newRow("manual stabilize")         << 0x50 << 0u       << "Manual Stabilize";
    // 0x14 is 0x10 + 0x04. The text starts with the first word that applies, without the blank
    // that separates it from a word before it.
    QTest::newRow("no leading blank")         << 0x14 << 0u       << "Stabilize Auto";
    // 0x7e sets everything except armed and custom. The 0x20 flag in it adds no word, so six flags
    // give five words.
    QTest::newRow("all flags in order")       << 0x7e << 0u       << "Manual Stabilize Guided Auto Test";
    // Not "PreFlight", since the base mode is not 0, but the armed flag has no word of its own and
    // nothing else is set.
    QTest::newRow("armed only is empty")      << 0x80 << 0u       << "";
}

void FirmwarePluginTest::flightModeText()
{
    QFETCH(int, baseMode);
    QFETCH(uint, customMode);
    QFETCH(QString, text);

    FirmwarePlugin plugin;
    QCOMPARE(plugin.flightMode(static_cast<uint8_t>(baseMode), customMode), text);
}

// The result is the sign of vehicle version against compared version: 1 when the vehicle is newer,
// -1 when it is older, 0 when equal. A badly formed version also gives -1, so badFormat rows are
// told apart by their warning.
void FirmwarePluginTest::versionCompare_data()
{
    QTest::addColumn<QString>("vehicleVersion");
    QTest::addColumn<QString>("compare");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("badFormat");

    QTest::newRow("equal")                   << "1.2.0"  << "1.2.0"  << 0  << false;
    QTest::newRow("vehicle newer")           << "1.2.0"  << "1.0.0"  << 1  << false;
    QTest::newRow("vehicle older")           << "1.2.0"  << "1.2.1"  << -1 << false;
    // The parts are compared as numbers, 9 below 10. Compared as text, "9" would sort after "10"
    // and the result would be 1.
    QTest::newRow("numeric, not textual")    << "1.9.9"  << "1.10.0" << -1 << false;
    QTest::newRow("major wins over minor")   << "2.0.0"  << "1.99.99" << 1 << false;
    QTest::newRow("two parts")               << "4.1.0"  << "4.1"    << -1 << true;
    QTest::newRow("four parts")              << "4.1.0"  << "4.1.0.1" << -1 << true;
    // Splitting "4..1" gives "4", "" and "1", which still makes three parts. The empty one reads
    // as 0, so 4.1.0 is compared with 4.0.1 and is newer.
    QTest::newRow("empty part is kept")      << "4.1.0"  << "4..1"   << 1  << false;
    // toInt() gives 0 for "x", so this compares 4.0.0 with 4.0.0.
    QTest::newRow("non-number reads as 0")   << "4.0.0"  << "4.x.0"  << 0  << false;
}

void FirmwarePluginTest::versionCompare()
{
    QFETCH(QString, vehicleVersion);
    QFETCH(QString, compare);
    QFETCH(int, result);
    QFETCH(bool, badFormat);

    // Each vehicle version in the table has exactly three parts, which the indexing up to v[2]
    // relies on.
    const QStringList v = vehicleVersion.split('.');
    if (badFormat) {
        // Has to be registered before the call. Qt Test fails the row if the announced warning
        // does not arrive, so this also checks that it is given.
        QTest::ignoreMessage(QtWarningMsg, "Error parsing version number: wrong format");
    }
    QCOMPARE(FirmwarePlugin::versionCompare(v[0].toInt(), v[1].toInt(), v[2].toInt(), compare), result);

    // The overload taking numbers must agree with the one taking text. Badly formed rows are left
    // out because "4.1" has no third part and c[2] would be out of range.
    if (!badFormat) {
        const QStringList c = compare.split('.');
        QCOMPARE(FirmwarePlugin::versionCompare(v[0].toInt(), v[1].toInt(), v[2].toInt(),
                                                c[0].toInt(), c[1].toInt(), c[2].toInt()), result);
    }
}

// Pins the answers a firmware gets when it overrides nothing. Output arguments start with values
// that differ from the expected ones, so a function that leaves them untouched fails the check.
void FirmwarePluginTest::genericAnswers()
{
    FirmwarePlugin* plugin = _manager()->pluginForAutopilot(MAV_AUTOPILOT_GENERIC, MAV_TYPE_QUADROTOR);
    const auto vehicle = _vehicle();

    for (auto capability : { FirmwarePlugin::SetFlightModeCapability, FirmwarePlugin::PauseVehicleCapability,
                             FirmwarePlugin::GuidedModeCapability, FirmwarePlugin::OrbitModeCapability,
                             FirmwarePlugin::TakeoffVehicleCapability, FirmwarePlugin::ROIModeCapability }) {
        // The capability's number is the failure message, since the loop would otherwise not show
        // which one failed.
        QVERIFY2(!plugin->isCapable(vehicle.get(), capability), qPrintable(QString::number(capability)));
    }
    QVERIFY(plugin->flightModes(vehicle.get()).isEmpty());
    QVERIFY(plugin->rtlFlightMode().isEmpty());
    QVERIFY(!plugin->isGuidedMode(vehicle.get()));
    QVERIFY(plugin->supportsThrottleModeCenterZero());
    QVERIFY(plugin->supportsRadio());
    QVERIFY(plugin->supportsMotorInterference());
    QVERIFY(!plugin->supportsJSButton());
    QVERIFY(!plugin->supportsNegativeThrust(vehicle.get()));
    QVERIFY(!plugin->homeIsFirstMissionItem());
    QCOMPARE(plugin->minimumTakeoffAltitude(vehicle.get()), 0.1);
    // The 16-bit mode of a high latency message is widened without being moved to other bits:
    // 0xBEEF stays 0xBEEF.
    QCOMPARE(plugin->highLatencyCustomModeTo32Bits(0xBEEF), 0xBEEFu);
    QVERIFY(plugin->paramNameRemapMajorVersionMap().isEmpty());
    QCOMPARE(plugin->vehicleImageOpaque(vehicle.get()), QStringLiteral("/qmlimages/vehicleArrowOpaque.svg"));
    QCOMPARE(plugin->vehicleImageCompass(vehicle.get()), QStringLiteral("/qmlimages/compassInstrumentArrow.svg"));

    // No version is known for the generic firmware, so both numbers must come back as -1 in place
    // of the 7s.
    int major = 7, minor = 7;
    plugin->parameterMetaDataVersionInfo(QStringLiteral("any.json"), major, minor);
    QCOMPARE(major, -1);
    QCOMPARE(minor, -1);

    int capacity = 5;
    double hover = 1, cruise = 1;
    plugin->batteryData(vehicle.get(), capacity, hover, cruise);
    QCOMPARE(capacity, 0);
    QCOMPARE(hover, 0.0);
    QCOMPARE(cruise, 0.0);

    // Starting from true shows that hasGimbal clears all three axes as well as returning false.
    bool roll = true, pitch = true, yaw = true;
    QVERIFY(!plugin->hasGimbal(vehicle.get(), roll, pitch, yaw));
    QVERIFY(!roll && !pitch && !yaw);

    // The opposite of the outputs above: a refused mode change must leave the caller's values as
    // they were, so that they are not sent on half changed.
    uint8_t baseMode = 0x11;
    uint32_t customMode = 0x22;
    QTest::ignoreMessage(QtWarningMsg, "FirmwarePlugin::setFlightMode called on base class, not supported");
    QVERIFY(!plugin->setFlightMode(QStringLiteral("Manual"), &baseMode, &customMode));
    QCOMPARE(baseMode, uint8_t(0x11));
    QCOMPARE(customMode, 0x22u);

    // A guided action the firmware cannot fly: the user is told, nothing crashes.
    QCOMPARE(FirmwarePlugin::guidedModeNotSupportedText(), QStringLiteral("Guided mode not supported by Vehicle."));
    plugin->guidedModeLand(vehicle.get());
    plugin->pauseVehicle(vehicle.get());
    plugin->startMissionWithoutValid(vehicle.get());
}

// The class numbers equal the MAVLink vehicle types that stand for them, such as 1 for fixed wing
// and 20 for VTOL. Type 7 is a real vehicle type but not one of these classes, so it gets the
// empty answer.
void FirmwarePluginTest::missionCommandOverrides_data()
{
    QTest::addColumn<int>("vehicleClass");
    QTest::addColumn<QString>("resource");

    QTest::newRow("generic")     << 0  << ":/json/MavCmdInfoCommon.json";
    QTest::newRow("fixed wing")  << 1  << ":/json/MavCmdInfoFixedWing.json";
    QTest::newRow("multi-rotor") << 2  << ":/json/MavCmdInfoMultiRotor.json";
    QTest::newRow("rover")       << 10 << ":/json/MavCmdInfoRover.json";
    QTest::newRow("sub")         << 12 << ":/json/MavCmdInfoSub.json";
    QTest::newRow("vtol")        << 20 << ":/json/MavCmdInfoVTOL.json";
    QTest::newRow("airship")     << 7  << "";
}

void FirmwarePluginTest::missionCommandOverrides()
{
    QFETCH(int, vehicleClass);
    QFETCH(QString, resource);

    FirmwarePlugin plugin;
    // An empty resource marks the class that must be refused. The expected warning names class 7,
    // so another refused class in the table would need its own text here.
    if (resource.isEmpty()) {
        QTest::ignoreMessage(QtWarningMsg, "FirmwarePlugin::missionCommandOverrides called with bad VehicleClass_t: 7");
    }
    QCOMPARE(plugin.missionCommandOverrides(vehicleClass), resource);
}

// Goes through a generic, a PX4 and an ArduPilot plugin to show that they offer the same toolbar
// entries.
void FirmwarePluginTest::indicatorsAreBuiltOnce()
{
    const auto vehicle = _vehicle();
    for (FirmwarePlugin* plugin : { _manager()->pluginForAutopilot(MAV_AUTOPILOT_GENERIC, MAV_TYPE_GENERIC),
                                    _manager()->pluginForAutopilot(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR),
                                    _manager()->pluginForAutopilot(MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_TYPE_QUADROTOR) }) {
        const QVariantList& tools = plugin->toolIndicators(vehicle.get());
        QCOMPARE(tools.count(), 6);
        QCOMPARE(tools.first().toUrl(), QUrl(QStringLiteral("qrc:/toolbar/MessageIndicator.qml")));
        QCOMPARE(tools.last().toUrl(), QUrl(QStringLiteral("qrc:/toolbar/PhotoControl.qml")));
        // Compares addresses, not contents: the second call must return the very list the first
        // one did, since a list built anew could hold equal entries and go unnoticed.
        QCOMPARE(&plugin->toolIndicators(vehicle.get()), &tools);

        const QVariantList& modes = plugin->modeIndicators(vehicle.get());
        QCOMPARE(modes.count(), 1);
        QCOMPARE(modes.first().toUrl(), QUrl(QStringLiteral("qrc:/toolbar/MultiVehicleSelector.qml")));
    }
}

void FirmwarePluginTest::cameraListIsSharedByEveryPlugin()
{
    FirmwarePlugin* generic = _manager()->pluginForAutopilot(MAV_AUTOPILOT_GENERIC, MAV_TYPE_QUADROTOR);
    FirmwarePlugin* px4     = _manager()->pluginForAutopilot(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);

    const QVariantList& first  = px4->cameraList(nullptr);
    // The copy is needed because first and second refer to the same list: comparing them with each
    // other would hold even after a rebuild. The copy keeps the old camera pointers, which differ
    // from those of newly made cameras.
    const QList<QVariant> copy = first;
    const QVariantList& second = generic->cameraList(nullptr);
    QCOMPARE(&second, &first);
    QCOMPARE(second.count(), 30);
    QCOMPARE(second, copy);   // same objects, not rebuilt

    // value() gives null when the variant holds another type, hence the check before the names are
    // read.
    const auto* firstCamera = first.first().value<CameraMetaData*>();
    const auto* lastCamera  = first.last().value<CameraMetaData*>();
    QVERIFY(firstCamera && lastCamera);
    QCOMPARE(firstCamera->canonicalName(), QStringLiteral("Canon S100 PowerShot"));
    QCOMPARE(lastCamera->canonicalName(), QStringLiteral("Flir Duo R"));
}

void FirmwarePluginTest::genericPluginMakesSetupAndCameraObjects()
{
    FirmwarePlugin* plugin = _manager()->pluginForAutopilot(MAV_AUTOPILOT_GENERIC, MAV_TYPE_QUADROTOR);
    const auto vehicle = _vehicle();

    // The autopilot object is made with the vehicle as its parent, so the vehicle deletes it and
    // the test must not.
    QPointer<AutoPilotPlugin> autopilot = plugin->autoPilotPlugin(vehicle.get());
    QVERIFY(qobject_cast<GenericAutoPilotPlugin*>(autopilot.data()));
    QCOMPARE(autopilot->parent(), vehicle.get());
    QCOMPARE(autopilot->vehicle(), vehicle.get());

    // The caller owns the camera manager. Being declared after the vehicle, it is destroyed before
    // the vehicle it points to.
    std::unique_ptr<VntCameraManager> cameras(plugin->createCameraManager(vehicle.get()));
    QVERIFY(cameras);
    QCOMPARE(cameras->vehicle(), vehicle.get());

    QObject owner;
    // Made without camera information and owned by the parent passed in, which deletes it when the
    // test ends, ahead of the camera manager and the vehicle.
    VntCameraControl* control = plugin->createCameraControl(nullptr, vehicle.get(), 100, &owner);
    QCOMPARE(control->compID(), 100);
    QCOMPARE(control->parent(), &owner);
}

// For PX4 (12) the vehicle type plays no part. For ArduPilot (3) the type picks the plugin, and a
// type without one falls back to the generic plugin, as other autopilots do. The numbers are plain
// ints so that values outside the enums can be tried too.
void FirmwarePluginTest::pluginForAutopilot_data()
{
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<QString>("pluginClass");

    QTest::newRow("PX4 quad")         << 12 << 2  << "PX4FirmwarePlugin";
    QTest::newRow("PX4 fixed wing")   << 12 << 1  << "PX4FirmwarePlugin";
    QTest::newRow("PX4 unknown type") << 12 << 99 << "PX4FirmwarePlugin";
    QTest::newRow("APM fixed wing")   << 3  << 1  << "ArduPlaneFirmwarePlugin";
    QTest::newRow("APM VTOL 19")      << 3  << 19 << "ArduPlaneFirmwarePlugin";
    QTest::newRow("APM VTOL 25")      << 3  << 25 << "ArduPlaneFirmwarePlugin";
    QTest::newRow("APM quad")         << 3  << 2  << "ArduCopterFirmwarePlugin";
    QTest::newRow("APM helicopter")   << 3  << 4  << "ArduCopterFirmwarePlugin";
    QTest::newRow("APM hexa")         << 3  << 13 << "ArduCopterFirmwarePlugin";
    QTest::newRow("APM tricopter")    << 3  << 15 << "ArduCopterFirmwarePlugin";
    QTest::newRow("APM rover")        << 3  << 10 << "ArduRoverFirmwarePlugin";
    QTest::newRow("APM boat")         << 3  << 11 << "ArduRoverFirmwarePlugin";
    QTest::newRow("APM sub")          << 3  << 12 << "ArduSubFirmwarePlugin";
    QTest::newRow("APM airship")      << 3  << 7  << "FirmwarePlugin";
    QTest::newRow("APM generic")      << 3  << 0  << "FirmwarePlugin";
    // Types 19 and 25 above go to the plane plugin but 26 does not: the types are matched one by
    // one, not as a VTOL range.
    QTest::newRow("APM VTOL 26")      << 3  << 26 << "FirmwarePlugin";
    QTest::newRow("generic")          << 0  << 2  << "FirmwarePlugin";
    QTest::newRow("slugs")            << 4  << 1  << "FirmwarePlugin";
    QTest::newRow("8")                << 8  << 10 << "FirmwarePlugin";
    // Numbers no enum value names: a vehicle's type before its heartbeat, and bytes from the wire.
    QTest::newRow("APM type unknown") << 3   << -1  << "FirmwarePlugin";
    QTest::newRow("APM type 200")     << 3   << 200 << "FirmwarePlugin";
    QTest::newRow("PX4 type 255")     << 12  << 255 << "PX4FirmwarePlugin";
    QTest::newRow("autopilot 255")    << 255 << 2   << "FirmwarePlugin";
}

void FirmwarePluginTest::pluginForAutopilot()
{
    QFETCH(int, autopilot);
    QFETCH(int, vehicleType);
    QFETCH(QString, pluginClass);

    FirmwarePluginManager* manager = _manager();
    FirmwarePlugin* plugin = manager->pluginForAutopilot(autopilot, vehicleType);
    QVERIFY(plugin);
    // The class name tells a derived plugin from its base exactly, where a cast to the base would
    // accept both.
    QCOMPARE(QString::fromLatin1(plugin->metaObject()->className()), pluginClass);

    // Asked again, the same instance: plugins are shared by their vehicles.
    QCOMPARE(manager->pluginForAutopilot(autopilot, vehicleType), plugin);

    // Everything unclaimed shares one generic plugin, whatever its pair.
    if (pluginClass == QLatin1String("FirmwarePlugin")) {
        QCOMPARE(plugin, manager->pluginForAutopilot(MAV_AUTOPILOT_GENERIC, MAV_TYPE_GENERIC));
    }
}

void FirmwarePluginTest::supportedClasses()
{
    FirmwarePluginManager* manager = _manager();
    // The comparison includes the order: the classes with a factory come first and the generic one
    // last.
    QCOMPARE(manager->supportedFirmwareClasses(), (QList<int>{ 3, 12, 0 }));
    QCOMPARE(manager->supportedFirmwareClasses(), (QList<int>{ 3, 12, 0 }));   // cached, not doubled

    const QList<int> all{ 1, 10, 12, 2, 20, 0 };
    QCOMPARE(manager->supportedVehicleClasses(3), all);
    QCOMPARE(manager->supportedVehicleClasses(12), all);
    // The generic firmware offers the same vehicle classes except the generic class 0 at the end.
    QCOMPARE(manager->supportedVehicleClasses(0), (QList<int>{ 1, 10, 12, 2, 20 }));

    QTest::ignoreMessage(QtWarningMsg, "Request for unknown firmware plugin factory 5");
    QVERIFY(manager->supportedVehicleClasses(5).isEmpty());

    // The generic firmware has no factory, so null is a normal answer here, and callers have to be
    // ready for it.
    QCOMPARE(manager->_factoryForAutopilot(0), nullptr);
    QVERIFY(manager->_factoryForAutopilot(3));
    QVERIFY(manager->_factoryForAutopilot(12) != manager->_factoryForAutopilot(3));
}

// Runs the check twice on the same file, first with a pattern that matches and then with one that
// does not. In both cases the download succeeds, so the handler is called both times.
void FirmwarePluginTest::latestVersionCheckReadsReleaseFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ReleaseFilePlugin plugin;
    const auto vehicle = _vehicle();

    // A file with the version: the finished handler gets the vehicle.
    plugin.releaseFile = dir.filePath(QStringLiteral("release.txt"));
    QFile file(plugin.releaseFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("beta: v1.14.0\nstable: v1.13.2\n");
    // Closing writes out the buffered text; the check below would otherwise read an empty or
    // partial file.
    file.close();

    plugin.checkIfIsLatestStable(vehicle.get());
    QVERIFY(_downloadsGone(&plugin));
    QCOMPARE(plugin.finishedFor, (QList<Vehicle*>{ vehicle.get() }));

    // A file without the version only warns.
    plugin.regex = QStringLiteral("release (\\d+)");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Unable to parse version info from file"));
    plugin.checkIfIsLatestStable(vehicle.get());
    QVERIFY(_downloadsGone(&plugin));
    // The second call was recorded although nothing could be parsed: a missing version is the
    // handler's business, not a failed download.
    QCOMPARE(plugin.finishedFor.count(), 2);
}

// A vehicle can be removed while its check is still running. The downloader belongs to the plugin
// and therefore goes on, but its result must not be delivered for a vehicle that no longer exists.
void FirmwarePluginTest::latestVersionCheckDropsRemovedVehicle()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ReleaseFilePlugin plugin;
    plugin.releaseFile = dir.filePath(QStringLiteral("release.txt"));
    QFile file(plugin.releaseFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("stable: v1.13.2\n");
    file.close();

    auto vehicle = _vehicle();
    plugin.checkIfIsLatestStable(vehicle.get());
    // Looked up before the event loop runs again, while the downloader is sure to be there still.
    const QList<VntFileDownload*> downloads = plugin.findChildren<VntFileDownload*>();
    QCOMPARE(downloads.count(), 1);
    // The spy must be in place before the wait below runs the event loop, or the completion could
    // pass unseen.
    QSignalSpy completed(downloads.first(), &VntFileDownload::downloadComplete);

    // The vehicle goes away while its file is on the way.
    vehicle.reset();

    QVERIFY(completed.wait(kVntWaitMs));
    // The third argument carries the error text. Without this check, a failed download would also
    // leave the handler uncalled and the test would pass for the wrong reason.
    QVERIFY(completed.first().at(2).toString().isEmpty());   // the download itself succeeded
    QVERIFY(_downloadsGone(&plugin));
    QVERIFY(plugin.finishedFor.isEmpty());
}

void FirmwarePluginTest::latestVersionCheckWithoutFile()
{
    const auto vehicle = _vehicle();

    // The generic firmware has no release file: no download is even made.
    FirmwarePlugin generic;
    generic.checkIfIsLatestStable(vehicle.get());
    // Looked at directly, without waiting, so a downloader that was started and soon finished
    // would still be noticed.
    QVERIFY(generic.findChildren<VntFileDownload*>().isEmpty());

    // A release file that cannot be fetched: logged, the handler is not called,
    // and the downloader does not linger.
    QTemporaryDir dir;
    ReleaseFilePlugin plugin;
    plugin.releaseFile = dir.filePath(QStringLiteral("missing.txt"));
    plugin.checkIfIsLatestStable(vehicle.get());
    QVERIFY(_downloadsGone(&plugin));
    QVERIFY(plugin.finishedFor.isEmpty());
}

// Sends one report and compares the FOLLOW_TARGET message that reaches the simulated vehicle field
// by field. Inputs that are not to be sent are given non-zero values, so they would show up if
// they were.
void FirmwarePluginTest::followTargetReport()
{
    FirmwarePlugin* plugin = _manager()->pluginForAutopilot(MAV_AUTOPILOT_GENERIC, MAV_TYPE_QUADROTOR);

    GCSMotionReport report;
    // Latitude and longitude are integers in units of 1e-7 degrees: 473977420 is 47.397742
    // degrees. They must arrive without passing through a float, which could not hold all the
    // digits.
    report.latInt         = 473977420;
    report.lonInt         = 85455940;
    report.altMetersAMSL  = 488.5;
    report.vxMetersPerSec = 1.25;
    report.vyMetersPerSec = -0.5;
    report.vzMetersPerSec = 3;   // not sent
    report.pos_std_dev[0] = 0.75;
    report.pos_std_dev[1] = 0.8;  // not sent
    report.pos_std_dev[2] = 2.5;

    // A vehicle without a link: nothing to send on, and no harm done.
    plugin->sendGCSMotionReport(_vehicle().get(), report, 3);

    StationFixture station;
    std::unique_ptr<SimulatedVehicle> sim;
    Vehicle* vehicle = _connectedVehicle(station, 42, sim);
    QVERIFY(vehicle);

    plugin->sendGCSMotionReport(vehicle, report, 0x13);

    mavlink_message_t received{};
    // Scans everything received so far on each poll and keeps a copy of the first match, so
    // decoding does not depend on the list staying as it is.
    const auto followTargetArrived = [&sim, &received]() {
        for (const mavlink_message_t& message : sim->receivedMessages()) {
            if (message.msgid == MAVLINK_MSG_ID_FOLLOW_TARGET) {
                received = message;
                return true;
            }
        }
        return false;
    };
    QVERIFY(QTest::qWaitFor(followTargetArrived, kVntWaitMs));

    QCOMPARE(int(received.sysid), station.protocol->getSystemId());
    QCOMPARE(int(received.compid), 190);
    mavlink_follow_target_t follow;
    mavlink_msg_follow_target_decode(&received, &follow);
    QCOMPARE(follow.lat, 473977420);
    QCOMPARE(follow.lon, 85455940);
    QCOMPARE(follow.alt, 488.5f);
    QCOMPARE(follow.vel[0], 1.25f);
    QCOMPARE(follow.vel[1], -0.5f);
    QCOMPARE(follow.vel[2], 0.0f);
    QCOMPARE(follow.position_cov[0], 0.75f);
    QCOMPARE(follow.position_cov[1], 0.0f);
    QCOMPARE(follow.position_cov[2], 2.5f);
    QCOMPARE(int(follow.est_capabilities), 0x13);
    // QCOMPARE takes its arguments by reference, and a reference to an unaligned field is not
    // valid, so the value is copied out first.
    const float yaw = follow.yaw;   // an extension field, unaligned in the packed record
    QCOMPARE(yaw, 0.0f);
    QCOMPARE(follow.custom_state, 0ull);
    QVERIFY(follow.timestamp > 0);
    // The timestamp counts milliseconds of the application's uptime. The uptime is read after the
    // message arrived, so it can only be equal or later; a time of day would be far above it.
    QVERIFY(follow.timestamp <= static_cast<uint64_t>(vntApp()->uptimeMsecs()));
}

void FirmwarePluginTest::armVehicleAndWait()
{
    StationFixture station;
    std::unique_ptr<SimulatedVehicle> sim;
    Vehicle* vehicle = _connectedVehicle(station, 43, sim);
    QVERIFY(vehicle);

    // Picks out only the arm commands, since other traffic may reach the simulated vehicle too and
    // must not affect the counts.
    const auto armCommands = [&sim]() {
        QList<mavlink_command_long_t> commands;
        for (const mavlink_message_t& message : sim->receivedMessages()) {
            if (message.msgid == MAVLINK_MSG_ID_COMMAND_LONG) {
                mavlink_command_long_t command;
                mavlink_msg_command_long_decode(&message, &command);
                if (command.command == MAV_CMD_COMPONENT_ARM_DISARM) {
                    commands.append(command);
                }
            }
        }
        return commands;
    };
    const QByteArray armedHeartbeat = sim->frame(MAVLINK_MSG_ID_HEARTBEAT, heartbeatPayload(MAV_MODE_FLAG_SAFETY_ARMED));

    // Already armed: true at once, nothing sent.
    WaitingPlugin plugin;
    sim->send(armedHeartbeat);
    QVERIFY(QTest::qWaitFor([vehicle]() { return vehicle->armed(); }, kVntWaitMs));
    // Forgets what arrived while connecting, so that only commands sent by the call below are
    // counted.
    sim->clearReceived();
    QVERIFY(plugin._armVehicleAndWait(vehicle));
    // Lets the event loop run so that a command sent by mistake has time to arrive; checked at
    // once, the list would be empty either way.
    QTest::qWait(200);
    QVERIFY(armCommands().isEmpty());

    // Disarmed: the arm command goes to the default component, and the wait
    // ends as soon as the vehicle reports armed.
    sim->send(sim->frame(MAVLINK_MSG_ID_HEARTBEAT, heartbeatPayload(0)));
    QVERIFY(QTest::qWaitFor([vehicle]() { return !vehicle->armed(); }, kVntWaitMs));
    sim->clearReceived();
    // The call below blocks until the vehicle is armed, so the simulated vehicle's reply has to be
    // arranged beforehand. It answers a command with an armed heartbeat, which is what changes the
    // vehicle's state.
    QMetaObject::Connection armOnCommand = connect(sim.get(), &SimulatedVehicle::messageReceived, sim.get(),
        [&sim, &armedHeartbeat](const mavlink_message_t& message) {
            if (message.msgid == MAVLINK_MSG_ID_COMMAND_LONG) {
                sim->send(armedHeartbeat);
            }
        });
    QElapsedTimer waited;
    waited.start();
    QVERIFY(plugin._armVehicleAndWait(vehicle));
    QVERIFY(waited.elapsed() < 4000);
    disconnect(armOnCommand);

    const QList<mavlink_command_long_t> commands = armCommands();
    // Exactly one command: the wait must not send it again while the vehicle has yet to report
    // armed.
    QCOMPARE(commands.count(), 1);
    // A first parameter of 1 asks to arm; 0 would disarm.
    QCOMPARE(commands.first().param1, 1.0f);
    QCOMPARE(int(commands.first().target_system), 43);
    QCOMPARE(int(commands.first().target_component), vehicle->defaultComponentId());
}

VNT_TEST_APP_MAIN(FirmwarePluginTest)
#include "FirmwarePluginTest.moc"
