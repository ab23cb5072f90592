// The ArduPilot camera, heli, lights, sub frame, motors, power, radio, safety
// and tuning pages on the real station with simulated ArduPilot vehicles of
// several types: what each page tells the setup view, the radio page's
// completion from the channel mapping and calibration (and the watch that
// follows the mapping), the documents loaded without QML warnings, the
// summaries' rows, and the parameters the lights and power pages write.

#include "../Vehicle/VehicleTestFixture.h"

#include "APMCameraComponent.h"
#include "APMHeliComponent.h"
#include "APMLightsComponent.h"
#include "APMMotorComponent.h"
#include "APMPowerComponent.h"
#include "APMRadioComponent.h"
#include "APMSafetyComponent.h"
#include "APMSubFrameComponent.h"
#include "APMTuningComponent.h"
#include "Fact.h"
#include "ParameterManager.h"
#include "SetupPageTestSupport.h"
#include "SimulatedParameterServer.h"
#include "AutoConnectSettings.h"
#include "SettingsManager.h"
#include "VntQmlTestHelpers.h"
#include "VntTestApp.h"

#include "VntMavlink.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// Drives setup pages end to end: a test fills a simulated vehicle's parameter server from a name
// and value list, waits until the station has loaded it, builds a page object on that vehicle and
// checks its answers, the QML document made from it, or the value that came back to the simulator.
// Locals are declared in the order vehicle, page object, document, so they are destroyed in
// reverse and a document does not outlive the page it reads. The list bound here is shared by the
// whole run, so a test that judges warnings clears it just before creating its document.
QStringList& setupPagesQmlWarnings = VntQmlTest::qmlWarnings();

using PageParams = QList<QPair<QString, double>>;

// The data tables store these values as int and the tests cast them back with PageKind(kind), so
// the enum needs no metatype declaration of its own.
enum PageKind { Camera, Heli, Lights, SubFrame, Motors, Power, Radio, Safety, Tuning };

// The caller owns the returned page, and the vehicle must be connected because its autopilot
// plugin is passed on to the page. The switch has no default, so a compiler can warn when a new
// PageKind has no case; nullptr is reached only by a value outside the enum.
std::unique_ptr<VehicleComponent> makePage(PageKind kind, Vehicle* vehicle)
{
    AutoPilotPlugin* plugin = vehicle->autopilot();
    switch (kind) {
    case Camera:   return std::make_unique<APMCameraComponent>(vehicle, plugin);
    case Heli:     return std::make_unique<APMHeliComponent>(vehicle, plugin);
    case Lights:   return std::make_unique<APMLightsComponent>(vehicle, plugin);
    case SubFrame: return std::make_unique<APMSubFrameComponent>(vehicle, plugin);
    case Motors:   return std::make_unique<APMMotorComponent>(vehicle, plugin);
    case Power:    return std::make_unique<APMPowerComponent>(vehicle, plugin);
    case Radio:    return std::make_unique<APMRadioComponent>(vehicle, plugin);
    case Safety:   return std::make_unique<APMSafetyComponent>(vehicle, plugin);
    case Tuning:   return std::make_unique<APMTuningComponent>(vehicle, plugin);
    }
    return nullptr;
}

// ArduPilot sends every value as a float; these are its integer parameters.
bool integerParam(const QString& name)
{
    // The answer decides how connectArduPilot stores a value: int16 on true, float on false. The
    // RC prefix is tied to the _MIN, _MAX and _TRIM endings, so RC3_TRIM is an integer while
    // SERVO6_MIN and H_COL_MIN stay floats. _PIN, _MONITOR and _FUNCTION match whatever stands
    // before them, as in LEAK1_PIN or BATT2_MONITOR. A new integer parameter that fits none of
    // these patterns is stored as a float until it is added here.
    return name.startsWith(QLatin1String("RCMAP_")) || name.endsWith(QLatin1String("_FUNCTION"))
        || name.endsWith(QLatin1String("_PIN")) || name.endsWith(QLatin1String("_MONITOR"))
        || name == QLatin1String("ARMING_CHECK") || name == QLatin1String("FRAME_CONFIG")
        || (name.startsWith(QLatin1String("RC")) && (name.endsWith(QLatin1String("_MIN")) || name.endsWith(QLatin1String("_MAX"))
                                                      || name.endsWith(QLatin1String("_TRIM"))));
}

// A radio with the given mapping whose eight channels are all still at
// ArduPilot's uncalibrated 1100/1900/1500.
PageParams uncalibratedRadio(int roll = 1, int pitch = 2, int yaw = 4, int throttle = 3)
{
    // The arguments run roll, pitch, yaw, throttle, which is not channel order: the defaults put
    // yaw on 4 and throttle on 3. Zero or a negative number is passed through unchanged, and the
    // completion tests use that for an unmapped control.
    PageParams params{ { "RCMAP_ROLL", double(roll) }, { "RCMAP_PITCH", double(pitch) }, { "RCMAP_YAW", double(yaw) }, { "RCMAP_THROTTLE", double(throttle) } };
    for (int channel = 1; channel <= 8; channel++) {
        // All eight channels get their three values whatever the mapping says, so a test can map a
        // control to channel 7 without adding parameters first. With the four mapping entries the
        // list has 4 + 8 * 3 = 28 entries.
        params.append({ QStringLiteral("RC%1_MIN").arg(channel), 1100 });
        params.append({ QStringLiteral("RC%1_MAX").arg(channel), 1900 });
        params.append({ QStringLiteral("RC%1_TRIM").arg(channel), 1500 });
    }
    return params;
}

// Takes the base list by value, so the caller's list is untouched. A known name keeps its place
// and gets the new value, and an unknown one goes to the end: changing RC3_TRIM to 1510 leaves
// uncalibratedRadio() at 28 entries, while adding SERVO13_FUNCTION to fullVehicle() makes that
// list one longer. If the changes name a parameter twice, the later value wins.
PageParams with(PageParams params, const PageParams& changes)
{
    for (const auto& change : changes) {
        bool replaced = false;
        for (auto& param : params) {
            if (param.first == change.first) {
                param.second = change.second;
                replaced = true;
            }
        }
        if (!replaced) {
            params.append(change);
        }
    }
    return params;
}

// A parameter set that every page reads from, for the document tests.
PageParams fullVehicle()
{
    // Several values here are starting points that later tests count on. RC3_MIN 1000 makes the
    // radio calibrated, SERVO6_FUNCTION 7 puts the gimbal tilt on output 6, SERVO10_FUNCTION 181
    // puts the first light on output 10, and the BATT_ pins 13 and 12 with scales 12.02 and 17.0
    // are the set the power page shows as sensor index 2. Changing one of them means changing the
    // expected indexes in those tests as well.
    return with(uncalibratedRadio(), {
        { "RC3_MIN", 1000 }, { "ARMING_CHECK", 1 }, { "FRAME_CONFIG", 1 }, { "BRD_PWM_COUNT", 8 },
        { "MNT_TYPE", 1 }, { "MNT_RC_IN_TILT", 6 }, { "MNT_STAB_TILT", 1 }, { "MNT_ANGMIN_TIL", -9000 }, { "MNT_ANGMAX_TIL", 0 },
        { "SERVO5_FUNCTION", 0 }, { "SERVO6_FUNCTION", 7 }, { "SERVO7_FUNCTION", 0 }, { "SERVO8_FUNCTION", 0 }, { "SERVO6_MIN", 1100 }, { "SERVO6_MAX", 1900 }, { "SERVO6_REVERSED", 0 },
        { "SERVO9_FUNCTION", 0 }, { "SERVO10_FUNCTION", 181 },
        { "BATT_MONITOR", 4 }, { "BATT_CAPACITY", 3300 }, { "BATT_VOLT_PIN", 13 }, { "BATT_CURR_PIN", 12 },
        { "BATT_VOLT_MULT", 12.02 }, { "BATT_AMP_PERVLT", 17.0 }, { "BATT_AMP_OFFSET", 0 }, { "BATT2_MONITOR", 0 },
        { "ESC_CALIBRATION", 0 }, { "BATT_FS_LOW_ACT", 2 }, { "BATT_LOW_VOLT", 10.5 }, { "FS_THR_ENABLE", 1 }, { "FS_GCS_ENABLE", 0 },
        { "FENCE_ENABLE", 0 }, { "FENCE_TYPE", 7 }, { "RTL_ALT", 1500 },
        { "ATC_INPUT_TC", 0.15 }, { "ATC_RAT_RLL_P", 0.135 }, { "PSC_ACCZ_P", 0.5 }, { "MOT_SPIN_ARM", 0.1 }, { "RC7_OPTION", 0 },
        { "H_SW_TYPE", 0 }, { "H_COL_MIN", 1250 }, { "H_RSC_MODE", 1 }, { "IM_STB_COL_1", 40 }, { "SERVO1_FUNCTION", 33 },
        { "JS_LIGHTS_STEPS", 8 }, { "FS_LEAK_ENABLE", 1 }, { "LEAK1_PIN", -1 }, { "WPNAV_SPEED", 500 }, { "LOIT_SPEED", 500 },
    });
}

// An ArduPilot vehicle of the given MAV_TYPE with the parameters given, in
// ArduPilot's float convention, parameters loaded.
bool connectArduPilot(ConnectedVehicle& c, uint8_t systemId, int mavType, const PageParams& params)
{
    // Heartbeats start last inside the setup function, so that type, autopilot and the whole
    // parameter list are in place before the station can notice the vehicle. Started earlier, the
    // station could meet a vehicle of the wrong type or load an incomplete list.
    const bool connected = c.connect(systemId, [&](SimulatedVehicle* sim) {
        sim->setAutopilot(MAV_AUTOPILOT_ARDUPILOTMEGA);
        sim->setVehicleType(static_cast<uint8_t>(mavType));
        sim->setBaseMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED);
        sim->setSystemStatus(MAV_STATE_STANDBY);
        sim->setCommandAnswer(SimulatedVehicle::CommandAnswer::Accept);
        c.server = new SimulatedParameterServer(sim);
        // Integer parameters keep their int16 type in the server, but their numbers travel as
        // floats, as ArduPilot sends them. The station therefore has to turn them back into
        // integers by the declared type.
        c.server->setFloatValuesOnWire(true);
        for (const auto& param : params) {
            if (integerParam(param.first)) {
                // The cast drops any fraction, so a parameter that integerParam() accepts must be
                // given a whole number in the lists.
                c.server->setInt(param.first, MAV_PARAM_TYPE_INT16, qint64(param.second));
            } else {
                c.server->setFloat(param.first, float(param.second));
            }
        }
        sim->startHeartbeats(200);
    });
    if (!connected) {
        return false;
    }
    c.parameters = c.vehicle->parameterManager();
    // The download may already have finished during connect(). Only if it has not is the list
    // asked for again, and the wait below covers both cases.
    if (!c.parameters->parametersReady()) {
        c.parameters->refreshAllParameters(0);
    }
    // The lambda captures this plain pointer by value, which keeps the wait independent of the
    // fixture object itself.
    ParameterManager* manager = c.parameters;
    // A timeout gives false instead of failing here, so the call belongs inside QVERIFY, which
    // then stops the test before it touches parameters that were not loaded.
    return QTest::qWaitFor([manager]() { return manager->parametersReady(); }, kVntWaitMs);
}

// The vehicle changes one of its parameters by itself (a calibration run on
// the vehicle, another station) and tells the station.
bool vehicleSets(ConnectedVehicle& c, const QString& name, int value)
{
    // The simulator's own value changes before it is sent, so the message carries the new number.
    // The type is fixed to int16, so this helper suits only parameters that integerParam()
    // accepts; a scale such as BATT_VOLT_MULT would lose its fraction and its float type.
    c.server->setInt(name, MAV_PARAM_TYPE_INT16, value);
    c.server->sendValue(c.server->indexOf(name), 65535);
    Fact* fact = c.parameters->getParameter(-1, name);
    // Returning true means the station's Fact holds the value, not that every signal that follows
    // from it has been delivered. Callers therefore still wait for the page's signal with
    // QTRY_COMPARE. If the Fact held the value already, this returns at once.
    return QTest::qWaitFor([fact, value]() { return fact->rawValue().toInt() == value; }, kVntWaitMs);
}

// The value the simulated vehicle holds for a parameter (ArduPilot's floats on the wire).
double vehicleValue(ConnectedVehicle& c, const QString& name)
{
    // Reads the simulator's copy and not the station's Fact, so a match proves that a write has
    // travelled over the link. A missing name gives NaN, which matches none of the expected
    // numbers and fails the tolerance checks too, whereas 0 would look like a freed output.
    const int index = c.server->indexOf(name);
    if (index < 0) {
        return std::nan("");
    }
    const SimulatedParameterServer::Parameter& parameter = c.server->parameters().at(index);
    if (parameter.mavType == MAV_PARAM_TYPE_REAL32) {
        float value;
        // The value is kept as raw bytes. Copying them avoids reading a float through a pointer of
        // another type or from an unaligned address.
        std::memcpy(&value, parameter.bytes, sizeof(value));
        return value;
    }
    // Whatever is not a 32-bit float is read as int16, the one integer type the helpers above
    // store. A parameter stored with another integer type would need its own branch here.
    int16_t value;
    std::memcpy(&value, parameter.bytes, sizeof(value));
    return value;
}

// The component is handed over as a plain QObject pointer in the vehicleComponent property, so it
// has to outlive the document. The caller owns the result, and the tests hold it in a unique_ptr
// declared after the component.
QObject* createPage(const QString& url, VehicleComponent* component)
{
    return SetupPageTestSupport::createPage(url, { { QStringLiteral("vehicleComponent"), QVariant::fromValue<QObject*>(component) } });
}

// Under an X server the picture of the main window is kept for review.
void snapshot(const QString& name)
{
    // On other platforms, such as offscreen, the function returns before the wait below, so runs
    // without an X server lose no time here.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return;
    }
    // The folder comes from VNT_TEST_ARTEFACTS if that is set and is otherwise the current
    // directory; mkpath creates missing parent folders too.
    const QString folder = qEnvironmentVariable("VNT_TEST_ARTEFACTS", QDir::currentPath());
    QDir().mkpath(folder);
    // Gives the scene time to load images and draw before the window is grabbed.
    QTest::qWait(400);
    auto* window = qobject_cast<QQuickWindow*>(VntTestApp::mainWindow());
    if (window) {
        window->grabWindow().save(QDir(folder).filePath(name));
    }
}

QString summaryValue(QObject* summary, const char* row)
{
    // A missing row yields a text such as "<no row roll>" instead of a null pointer access. The
    // comparison in the test then fails with a message that names the row.
    QObject* item = VntQmlTest::findItem(summary, QString::fromLatin1(row));
    return item ? item->property("valueText").toString() : QStringLiteral("<no row %1>").arg(QLatin1String(row));
}

} // namespace

// Needed for addColumn and QFETCH with this type. It has to stand at global scope, outside the
// unnamed namespace, and the alias also hides the comma in QPair<QString, double>, which the macro
// would take as the start of a second argument.
Q_DECLARE_METATYPE(PageParams)

class APMSetupPagesTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test. Capturing the console and moving downloads to loopback come
    // before the interface starts, so both are in force during start-up, and collecting QML
    // warnings begins once the interface is there.
    void initTestCase()
    {
        // Lets the message type travel through queued connections, which have to copy their
        // arguments by type name.
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        QLoggingCategory::setFilterRules(QStringLiteral("APMParameterMetaDataVerboseLog.debug=false\n"
                                                        "APMParameterMetaDataLog.debug=false"));
        StationFixture::keepDownloadsOnLoopback();
        VntTestApp::captureConsole();
        VntTestApp::startUserInterface();
        VntQmlTest::startCollecting();
        // Only the vehicles this test makes: a vehicle that another program
        // sends to the autoconnect port must not become the active vehicle.
        vntApp()->toolbox()->settingsManager()->autoConnectSettings()->autoConnectUDP()->setRawValue(false);
        // Switching autoconnect off does not remove a vehicle that has already appeared, so the
        // tests start only once the list is empty.
        QVERIFY(QTest::qWaitFor([]() { return vntApp()->toolbox()->multiVehicleManager()->vehicles()->count() == 0; }, kVntWaitMs));
    }

    // Undoes the set-up in reverse order: collecting stops first, then the console is released.
    void cleanupTestCase()
    {
        VntQmlTest::stopCollecting();
        VntTestApp::releaseConsole();
    }

    //-------------------------------------------------------------------------
    // What the pages tell the setup view

    void identity_data()
    {
        // The values of a row must follow the order and types of these columns. Plain string
        // literals are stored as QString and so fit the QString columns. In the rows, only radio
        // requires setup and only safety may be used while flying; an empty summary means that the
        // page has none.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<bool>("requiresSetup");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("whileArmed");
        QTest::addColumn<bool>("whileFlying");

        QTest::newRow("camera") << int(Camera) << "Camera" << "Camera setup is used to adjust camera and gimbal settings."
                                << "/qmlimages/CameraComponentIcon.png" << false << "qrc:/qml/APMCameraComponentSummary.qml" << false << false;
        QTest::newRow("heli") << int(Heli) << "Heli" << "Heli Setup is used to setup parameters which are specific to a helicopter."
                              << "/res/helicoptericon.svg" << false << "" << true << false;
        QTest::newRow("lights") << int(Lights) << "Lights" << "Lights setup is used to adjust light output channels."
                                << "/qmlimages/LightsComponentIcon.png" << false << "qrc:/qml/APMLightsComponentSummary.qml" << false << false;
        QTest::newRow("sub frame") << int(SubFrame) << "Frame"
                                   << "Frame setup allows you to choose your vehicle's motor configuration. Install clockwise\n"
                                      "propellers on the green thrusters and counter-clockwise propellers on the blue thrusters\n"
                                      "(or vice-versa). The flight controller will need to be rebooted to apply changes."
                                   << "/qmlimages/SubFrameComponentIcon.png" << false << "qrc:/qml/APMSubFrameComponentSummary.qml" << false << false;
        QTest::newRow("motors") << int(Motors) << "Motors" << "Motors Setup is used to manually test motor control and direction."
                                << "/qmlimages/MotorComponentIcon.svg" << false << "" << true << false;
        QTest::newRow("power") << int(Power) << "Power" << "The Power Component is used to setup battery parameters."
                               << "/qmlimages/PowerComponentIcon.png" << false << "qrc:/qml/APMPowerComponentSummary.qml" << true << false;
        QTest::newRow("radio") << int(Radio) << "Radio"
                               << "The Radio Component is used to setup which channels on your RC Transmitter you will use for each vehicle control such as Roll, Pitch, Yaw and Throttle. It also allows you to assign switches and dials to the various flight modes. Prior to flight you must also calibrate the extents for all of your channels."
                               << "/qmlimages/RadioComponentIcon.png" << true << "qrc:/qml/APMRadioComponentSummary.qml" << false << false;
        QTest::newRow("safety") << int(Safety) << "Safety"
                                << "Safety Setup is used to setup triggers for Return to Land as well as the settings for Return to Land itself."
                                << "/qmlimages/SafetyComponentIcon.png" << false << "qrc:/qml/APMSafetyComponentSummary.qml" << true << true;
        QTest::newRow("tuning") << int(Tuning) << "Tuning" << "Tuning Setup is used to tune the flight characteristics of the Vehicle."
                                << "/qmlimages/TuningComponentIcon.png" << false << "" << true << false;
    }

    // On a quad; every page but the radio page is complete from the start,
    // and none hands trigger parameters to the base.
    void identity()
    {
        QFETCH(int, kind);
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(QString, icon);
        QFETCH(bool, requiresSetup);
        QFETCH(QString, summary);
        QFETCH(bool, whileArmed);
        QFETCH(bool, whileFlying);

        ConnectedVehicle c;
        // The radio is left uncalibrated on purpose, because that is what makes the radio row
        // report an incomplete setup.
        QVERIFY(connectArduPilot(c, 81, MAV_TYPE_QUADROTOR, uncalibratedRadio()));
        std::unique_ptr<VehicleComponent> page = makePage(PageKind(kind), c.vehicle);
        QCOMPARE(page->name(), name);
        QCOMPARE(page->description(), description);
        QCOMPARE(page->iconResource(), icon);
        QCOMPARE(page->requiresSetup(), requiresSetup);
        // One comparison covers both kinds of page: camera does not require setup and must be
        // complete, radio requires it and must be incomplete on this vehicle.
        QCOMPARE(page->setupComplete(), !requiresSetup);
        // An empty string makes an empty QUrl, so the heli, motors and tuning rows check that the
        // page really returns no summary address.
        QCOMPARE(page->summaryQmlSource(), QUrl(summary));
        QCOMPARE(page->allowSetupWhileArmed(), whileArmed);
        QCOMPARE(page->allowSetupWhileFlying(), whileFlying);
        // The radio page is held to this as well, since it announces its changes itself, as
        // radioTriggers() shows.
        QVERIFY(page->setupCompleteChangedTriggerList().isEmpty());
        // The icon is in the resources.
        QVERIFY2(QFile::exists(QLatin1Char(':') + icon), qPrintable(icon));
    }

    void sourcesByType_data()
    {
        // The numbers are MAV_TYPE values. Three groups show up in the rows: copter types share
        // one tuning page, plane and rover have the common safety page but no tuning page, and
        // boat and VTOL get the not-supported document for safety. The submarine has its own
        // document in all five columns.
        QTest::addColumn<int>("mavType");
        QTest::addColumn<QString>("safety");
        QTest::addColumn<QString>("safetySummary");
        QTest::addColumn<QString>("tuning");
        QTest::addColumn<QString>("camera");
        QTest::addColumn<QString>("motors");

        const QString common  = QStringLiteral("qrc:/qml/APMSafetyComponent.qml");
        const QString summary = QStringLiteral("qrc:/qml/APMSafetyComponentSummary.qml");
        const QString none    = QStringLiteral("qrc:/qml/APMNotSupported.qml");
        const QString copter  = QStringLiteral("qrc:/qml/APMTuningComponentCopter.qml");
        const QString camera  = QStringLiteral("qrc:/qml/APMCameraComponent.qml");
        const QString motors  = QStringLiteral("qrc:/qml/APMMotorComponent.qml");

        QTest::newRow("plane 1")       << 1  << common << summary << "" << camera << motors;
        QTest::newRow("quad 2")        << 2  << common << summary << copter << camera << motors;
        QTest::newRow("coaxial 3")     << 3  << common << summary << copter << camera << motors;
        QTest::newRow("heli 4")        << 4  << common << summary << copter << camera << motors;
        QTest::newRow("rover 10")      << 10 << common << summary << "" << camera << motors;
        QTest::newRow("boat 11")       << 11 << none << none << "" << camera << motors;
        QTest::newRow("sub 12")        << 12 << "qrc:/qml/APMSafetyComponentSub.qml" << "qrc:/qml/APMSafetyComponentSummarySub.qml"
                                       << "qrc:/qml/APMTuningComponentSub.qml" << "qrc:/qml/APMCameraSubComponent.qml"
                                       << "qrc:/qml/APMSubMotorComponent.qml";
        QTest::newRow("hexa 13")       << 13 << common << summary << copter << camera << motors;
        QTest::newRow("octo 14")       << 14 << common << summary << copter << camera << motors;
        QTest::newRow("tri 15")        << 15 << common << summary << copter << camera << motors;
        QTest::newRow("vtol 20")       << 20 << none << none << "" << camera << motors;
    }

    void sourcesByType()
    {
        QFETCH(int, mavType);
        QFETCH(QString, safety);
        QFETCH(QString, safetySummary);
        QFETCH(QString, tuning);
        QFETCH(QString, camera);
        QFETCH(QString, motors);

        ConnectedVehicle c;
        QVERIFY(connectArduPilot(c, 82, mavType, uncalibratedRadio()));
        // Confirms that the station took over the type from the heartbeat; otherwise the answers
        // below would belong to some other vehicle type.
        QCOMPARE(c.vehicle->vehicleType(), mavType);
        // Each call makes a fresh page that is gone at the end of the statement, so no answer can
        // depend on what an earlier check did to the page.
        QCOMPARE(makePage(Safety, c.vehicle)->setupSource(), QUrl(safety));
        QCOMPARE(makePage(Safety, c.vehicle)->summaryQmlSource(), QUrl(safetySummary));
        QCOMPARE(makePage(Tuning, c.vehicle)->setupSource(), QUrl(tuning));
        QCOMPARE(makePage(Camera, c.vehicle)->setupSource(), QUrl(camera));
        QCOMPARE(makePage(Motors, c.vehicle)->setupSource(), QUrl(motors));

        const QString subSafety = QStringLiteral("Safety Setup is used to setup failsafe actions, leak detection, and arming checks.");
        // Comparing two truth values tests both directions: a submarine must have this text, and
        // the other types must not.
        QCOMPARE(makePage(Safety, c.vehicle)->description() == subSafety, mavType == MAV_TYPE_SUBMARINE);

        // The pages without variants do not change with the type.
        QCOMPARE(makePage(Heli, c.vehicle)->setupSource(), QUrl(QStringLiteral("qrc:/qml/APMHeliComponent.qml")));
        QCOMPARE(makePage(Lights, c.vehicle)->setupSource(), QUrl(QStringLiteral("qrc:/qml/APMLightsComponent.qml")));
        QCOMPARE(makePage(SubFrame, c.vehicle)->setupSource(), QUrl(QStringLiteral("qrc:/qml/APMSubFrameComponent.qml")));
        QCOMPARE(makePage(Power, c.vehicle)->setupSource(), QUrl(QStringLiteral("qrc:/qml/APMPowerComponent.qml")));
        QCOMPARE(makePage(Radio, c.vehicle)->setupSource(), QUrl(QStringLiteral("qrc:/qml/RadioComponent.qml")));
    }

    void motorLetters_data()
    {
        // Indexes count from zero, so 0 is A, 3 is D and 11 is L.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("letter");
        QTest::newRow("first")  << 0 << "A";
        QTest::newRow("fourth") << 3 << "D";
        QTest::newRow("eighth") << 7 << "H";
        QTest::newRow("twelfth") << 11 << "L";
    }

    void motorLetters()
    {
        QFETCH(int, index);
        QFETCH(QString, letter);
        // No vehicle is connected here, so the constructor and the letter method both have to work
        // with a null vehicle and a null plugin.
        APMMotorComponent page(nullptr, nullptr);
        QCOMPARE(page.motorIndexToLetter(index), letter);
        // QML reaches it through the base page.
        QString fromQml;
        // The call goes by name through the meta-object, so it fails if the method is no longer
        // invokable from QML, even though the direct C++ call above would still compile.
        QVERIFY(QMetaObject::invokeMethod(&page, "motorIndexToLetter", Q_RETURN_ARG(QString, fromQml), Q_ARG(int, index)));
        QCOMPARE(fromQml, letter);
    }

    //-------------------------------------------------------------------------
    // Radio completion

    void radioComplete_data()
    {
        // Two conditions come out of the rows. All four controls need a channel above zero, and at
        // least one value of a mapped channel must differ from 1100, 1900 or 1500. A difference of
        // one is enough, as RC1_MIN 1099 and RC4_MAX 1901 show.
        QTest::addColumn<PageParams>("params");
        QTest::addColumn<bool>("complete");

        QTest::newRow("never calibrated") << uncalibratedRadio() << false;
        QTest::newRow("throttle trim moved") << with(uncalibratedRadio(), { { "RC3_TRIM", 1510 } }) << true;
        QTest::newRow("roll min moved") << with(uncalibratedRadio(), { { "RC1_MIN", 1099 } }) << true;
        QTest::newRow("yaw max moved") << with(uncalibratedRadio(), { { "RC4_MAX", 1901 } }) << true;
        // Channel 5 carries none of the four controls, so its moved limits do not count.
        QTest::newRow("unmapped channel calibrated") << with(uncalibratedRadio(), { { "RC5_MIN", 1000 }, { "RC5_MAX", 2000 } }) << false;
        // RC1_MIN and RC3_TRIM are both moved, and throttle is still mapped to channel 3, so only
        // the missing roll channel can make this incomplete.
        QTest::newRow("roll unmapped") << with(uncalibratedRadio(0), { { "RC1_MIN", 1000 }, { "RC3_TRIM", 1510 } }) << false;
        QTest::newRow("pitch negative") << with(uncalibratedRadio(1, -1), { { "RC3_TRIM", 1510 } }) << false;
        QTest::newRow("throttle unmapped") << with(uncalibratedRadio(1, 2, 4, 0), { { "RC1_MIN", 1000 } }) << false;
        // The third argument is yaw. With yaw on channel 7, RC7_MIN 1000 counts, while the same
        // value would be ignored under the default mapping.
        QTest::newRow("yaw on a calibrated channel 7") << with(uncalibratedRadio(1, 2, 7, 3), { { "RC7_MIN", 1000 } }) << true;
        // Not one RCMAP_ parameter exists here. The page has to report an incomplete setup and
        // cope with the parameters being absent.
        QTest::newRow("map missing") << PageParams{ { "RC1_MIN", 1000 } } << false;
    }

    void radioComplete()
    {
        QFETCH(PageParams, params);
        QFETCH(bool, complete);
        ConnectedVehicle c;
        QVERIFY(connectArduPilot(c, 83, MAV_TYPE_QUADROTOR, params));
        // Built only after the parameters are loaded, so the page finds the mapping and the
        // calibration values from the start.
        APMRadioComponent radio(c.vehicle, c.vehicle->autopilot());
        QCOMPARE(radio.setupComplete(), complete);
    }

    // The page announces its state when a watched calibration value changes,
    // and the watch follows the mapping.
    void radioTriggers()
    {
        ConnectedVehicle c;
        QVERIFY(connectArduPilot(c, 84, MAV_TYPE_QUADROTOR, uncalibratedRadio()));
        APMRadioComponent radio(c.vehicle, c.vehicle->autopilot());
        // The spy is attached before the first change, so no announcement can slip past it.
        QSignalSpy spy(&radio, &VehicleComponent::setupCompleteChanged);
        QVERIFY(!radio.setupComplete());

        QVERIFY(vehicleSets(c, QStringLiteral("RC3_TRIM"), 1510));
        QTRY_COMPARE(spy.count(), 1);
        // takeFirst() also removes the entry, so the count is back at zero and the next step can
        // again wait for exactly one signal.
        QCOMPARE(spy.takeFirst().at(0).toBool(), true);
        // Puts the only moved value back to 1500, which makes every mapped channel uncalibrated
        // again, and the page has to announce false.
        QVERIFY(vehicleSets(c, QStringLiteral("RC3_TRIM"), 1500));
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.takeFirst().at(0).toBool(), false);

        // Unmapped channels are not watched.
        QVERIFY(vehicleSets(c, QStringLiteral("RC7_MAX"), 2000));
        // The absence of a signal cannot be waited for, so a late one gets a fixed time to arrive
        // before the count is checked.
        QTest::qWait(100);
        QCOMPARE(spy.count(), 0);

        // Yaw moves from channel 4 to the calibrated channel 7.
        QVERIFY(vehicleSets(c, QStringLiteral("RCMAP_YAW"), 7));
        // RC7_MAX is still 2000 from the step above, so the new mapping alone turns the state to
        // true, without any calibration value changing.
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.takeFirst().at(0).toBool(), true);
        // Shows that channel 7 is now watched: its maximum goes back to 1900, the last moved value
        // is gone and the page announces false.
        QVERIFY(vehicleSets(c, QStringLiteral("RC7_MAX"), 1900));
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.takeFirst().at(0).toBool(), false);
        // Channel 4 is no longer watched.
        QVERIFY(vehicleSets(c, QStringLiteral("RC4_MAX"), 2000));
        QTest::qWait(100);
        QCOMPARE(spy.count(), 0);
        // RC4_MAX stays at 2000, but channel 4 no longer carries a control, so the radio is still
        // incomplete.
        QVERIFY(!radio.setupComplete());
    }

    // A change the station makes (the calibration page writing the values)
    // is announced as well.
    void radioTriggerFromStation()
    {
        ConnectedVehicle c;
        QVERIFY(connectArduPilot(c, 85, MAV_TYPE_QUADROTOR, uncalibratedRadio()));
        APMRadioComponent radio(c.vehicle, c.vehicle->autopilot());
        QSignalSpy spy(&radio, &VehicleComponent::setupCompleteChanged);
        c.parameters->getParameter(-1, QStringLiteral("RC1_MIN"))->setRawValue(1012);
        // Here only the first signal is judged and not their number, so the test does not depend
        // on how often the page announces the same change.
        QTRY_VERIFY(!spy.isEmpty());
        QCOMPARE(spy.first().at(0).toBool(), true);
        // The station's Fact changes at once, so this separate wait checks that the new minimum
        // also reaches the vehicle.
        QTRY_COMPARE(vehicleValue(c, QStringLiteral("RC1_MIN")), 1012.0);
    }

    //-------------------------------------------------------------------------
    // Documents

    void documentsLoad_data()
    {
        // Each row names a page and type that have a document, since the test refuses an empty
        // address; there is no tuning row for a plane, for example. The boat row loads the
        // not-supported document through the normal route.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("mavType");
        QTest::addColumn<bool>("summary");

        QTest::newRow("camera")            << int(Camera) << 2 << false;
        QTest::newRow("camera summary")    << int(Camera) << 2 << true;
        QTest::newRow("camera sub")        << int(Camera) << 12 << false;
        QTest::newRow("heli")              << int(Heli) << 4 << false;
        QTest::newRow("lights")            << int(Lights) << 12 << false;
        QTest::newRow("lights summary")    << int(Lights) << 12 << true;
        QTest::newRow("sub frame")         << int(SubFrame) << 12 << false;
        QTest::newRow("sub frame summary") << int(SubFrame) << 12 << true;
        QTest::newRow("motors")            << int(Motors) << 2 << false;
        QTest::newRow("power")             << int(Power) << 2 << false;
        QTest::newRow("power summary")     << int(Power) << 2 << true;
        QTest::newRow("radio summary")     << int(Radio) << 2 << true;
        QTest::newRow("safety")            << int(Safety) << 2 << false;
        QTest::newRow("safety summary")    << int(Safety) << 2 << true;
        QTest::newRow("safety plane")      << int(Safety) << 1 << false;
        QTest::newRow("safety sub")        << int(Safety) << 12 << false;
        QTest::newRow("safety sub summary") << int(Safety) << 12 << true;
        QTest::newRow("safety boat")       << int(Safety) << 11 << false;
        QTest::newRow("tuning copter")     << int(Tuning) << 2 << false;
        QTest::newRow("tuning sub")        << int(Tuning) << 12 << false;
    }

    void documentsLoad()
    {
        QFETCH(int, kind);
        QFETCH(int, mavType);
        QFETCH(bool, summary);
        ConnectedVehicle c;
        QVERIFY(connectArduPilot(c, 86, mavType, fullVehicle()));
        std::unique_ptr<VehicleComponent> component = makePage(PageKind(kind), c.vehicle);
        const QUrl url = summary ? component->summaryQmlSource() : component->setupSource();
        // Without this check a page that returns no address would fail later and less clearly,
        // when the document is created.
        QVERIFY(url.isValid() && !url.isEmpty());
        // Cleared after connecting, so warnings caused by the vehicle's arrival are not blamed on
        // this document.
        setupPagesQmlWarnings.clear();
        std::unique_ptr<QObject> page(createPage(url.toString(), component.get()));
        QVERIFY(page);
        // Bindings and parts that load later can still warn after creation, so the list is checked
        // only after a short wait.
        QTest::qWait(200);
        QVERIFY2(setupPagesQmlWarnings.isEmpty(), qPrintable(setupPagesQmlWarnings.join('\n')));
        // Spaces in the row name become hyphens: "camera summary" is saved as
        // APMSetupPage-camera-summary.png. A failed warning check returns from the test first, so
        // no picture is taken for such a row.
        snapshot(QStringLiteral("APMSetupPage-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')));
    }

    // The not-supported page says so.
    void notSupportedPage()
    {
        ConnectedVehicle c;
        QVERIFY(connectArduPilot(c, 87, MAV_TYPE_SURFACE_BOAT, fullVehicle()));
        APMSafetyComponent safety(c.vehicle, c.vehicle->autopilot());
        setupPagesQmlWarnings.clear();
        // The address comes from the page object and is not written out here, so the test also
        // covers the choice made for a boat.
        std::unique_ptr<QObject> page(createPage(safety.setupSource().toString(), &safety));
        QVERIFY(page);
        QObject* text = VntQmlTest::findItem(page.get(), QStringLiteral("notSupported"));
        QVERIFY(text);
        QCOMPARE(text->property("text").toString(), QStringLiteral("Not supported"));
        QVERIFY2(setupPagesQmlWarnings.isEmpty(), qPrintable(setupPagesQmlWarnings.join('\n')));
    }

    //-------------------------------------------------------------------------
    // Summaries

    void radioSummary_data()
    {
        // The summary shows channels only when the whole radio setup is complete. With roll
        // unmapped, the pitch, yaw and throttle rows also read "Setup required", although each of
        // them still has a channel.
        QTest::addColumn<PageParams>("params");
        QTest::addColumn<QStringList>("rows");   // roll, pitch, yaw, throttle
        QTest::newRow("calibrated") << with(uncalibratedRadio(), { { "RC3_MIN", 1000 } })
                                    << QStringList{ "Channel 1", "Channel 2", "Channel 4", "Channel 3" };
        QTest::newRow("roll unmapped") << with(uncalibratedRadio(0, 2, 4, 3), { { "RC3_MIN", 1000 } })
                                       << QStringList{ "Setup required", "Setup required", "Setup required", "Setup required" };
        QTest::newRow("not calibrated") << uncalibratedRadio(1, 2, 4, 3)
                                        << QStringList{ "Setup required", "Setup required", "Setup required", "Setup required" };
        QTest::newRow("yaw on 7") << with(uncalibratedRadio(1, 2, 7, 3), { { "RC7_MIN", 1000 } })
                                  << QStringList{ "Channel 1", "Channel 2", "Channel 7", "Channel 3" };
    }

    void radioSummary()
    {
        QFETCH(PageParams, params);
        QFETCH(QStringList, rows);
        ConnectedVehicle c;
        QVERIFY(connectArduPilot(c, 88, MAV_TYPE_QUADROTOR, params));
        APMRadioComponent radio(c.vehicle, c.vehicle->autopilot());
        setupPagesQmlWarnings.clear();
        std::unique_ptr<QObject> summary(createPage(radio.summaryQmlSource().toString(), &radio));
        QVERIFY(summary);
        // The extra parentheses keep the commas inside the braces from being read as further macro
        // arguments.
        QCOMPARE((QStringList{ summaryValue(summary.get(), "roll"), summaryValue(summary.get(), "pitch"),
                               summaryValue(summary.get(), "yaw"), summaryValue(summary.get(), "throttle") }), rows);
        QVERIFY2(setupPagesQmlWarnings.isEmpty(), qPrintable(setupPagesQmlWarnings.join('\n')));
    }

    void summaryRows_data()
    {
        // The changes are laid over fullVehicle(), so an empty list means that set as it stands:
        // the first light on output 10 and no output for the second. For ARMING_CHECK only the
        // value 1 reads as enabled; both 0 and the partial mask 6 read as "Some disabled".
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("mavType");
        QTest::addColumn<PageParams>("changes");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("value");

        QTest::newRow("arming all") << int(Safety) << 2 << PageParams{ { "ARMING_CHECK", 1 } } << "armingChecks" << "Enabled";
        QTest::newRow("arming none") << int(Safety) << 2 << PageParams{ { "ARMING_CHECK", 0 } } << "armingChecks" << "Some disabled";
        QTest::newRow("arming some") << int(Safety) << 2 << PageParams{ { "ARMING_CHECK", 6 } } << "armingChecks" << "Some disabled";
        QTest::newRow("sub arming") << int(Safety) << 12 << PageParams{ { "ARMING_CHECK", 1 } } << "armingChecks" << "Enabled";
        QTest::newRow("lights 1 on 10") << int(Lights) << 12 << PageParams{} << "lightsOutput1" << "Channel 10";
        QTest::newRow("lights 2 off") << int(Lights) << 12 << PageParams{} << "lightsOutput2" << "Disabled";
        // fullVehicle() has no SERVO13_FUNCTION, so with() appends it and the page has to find the
        // second light's function, 182, on an output beyond the usual ones.
        QTest::newRow("lights 2 on 13") << int(Lights) << 12 << PageParams{ { "SERVO13_FUNCTION", 182 } } << "lightsOutput2" << "Channel 13";
        QTest::newRow("frame vectored") << int(SubFrame) << 12 << PageParams{ { "FRAME_CONFIG", 1 } } << "frameType" << "BlueROV2/Vectored";
        QTest::newRow("frame simple 5") << int(SubFrame) << 12 << PageParams{ { "FRAME_CONFIG", 6 } } << "frameType" << "SimpleROV-5";
        QTest::newRow("frame custom") << int(SubFrame) << 12 << PageParams{ { "FRAME_CONFIG", 7 } } << "frameType" << "Custom";
        QTest::newRow("frame 6dof 90") << int(SubFrame) << 12 << PageParams{ { "FRAME_CONFIG", 3 } } << "frameType" << "Unknown";
        QTest::newRow("batt1 capacity") << int(Power) << 2 << PageParams{ { "BATT_CAPACITY", 5200 } } << "batt1Capacity" << "5200";
    }

    void summaryRows()
    {
        QFETCH(int, kind);
        QFETCH(int, mavType);
        QFETCH(PageParams, changes);
        QFETCH(QString, row);
        QFETCH(QString, value);
        ConnectedVehicle c;
        QVERIFY(connectArduPilot(c, 89, mavType, with(fullVehicle(), changes)));
        std::unique_ptr<VehicleComponent> component = makePage(PageKind(kind), c.vehicle);
        setupPagesQmlWarnings.clear();
        std::unique_ptr<QObject> summary(createPage(component->summaryQmlSource().toString(), component.get()));
        QVERIFY(summary);
        // Compares only as many words as the expected text has, so a unit after the number does
        // not matter. "5200" has no space, so just the first word is taken; "Channel 10" has one,
        // so the first two are. Text after those words goes unnoticed.
        QCOMPARE(summaryValue(summary.get(), qPrintable(row)).section(' ', 0, value.count(' ')), value);
        QVERIFY2(setupPagesQmlWarnings.isEmpty(), qPrintable(setupPagesQmlWarnings.join('\n')));
    }

    void subSafetySummaryFirmware_data()
    {
        // The limit lies between 3.4.9 and 3.5.0. An unknown version, given as -1 in each place,
        // counts as supported, so a vehicle that has not reported its version still gets the
        // normal rows.
        QTest::addColumn<QList<int>>("version");
        QTest::addColumn<bool>("supported");
        QTest::newRow("3.4.9")   << QList<int>{ 3, 4, 9 } << false;
        QTest::newRow("3.5.0")   << QList<int>{ 3, 5, 0 } << true;
        QTest::newRow("4.1.2")   << QList<int>{ 4, 1, 2 } << true;
        QTest::newRow("unknown") << QList<int>{ -1, -1, -1 } << true;
    }

    // Submarine firmware before 3.5 has other failsafe parameters: its summary says so.
    void subSafetySummaryFirmware()
    {
        QFETCH(QList<int>, version);
        QFETCH(bool, supported);
        ConnectedVehicle c;
        QVERIFY(connectArduPilot(c, 96, MAV_TYPE_SUBMARINE, fullVehicle()));
        // Set after connecting and before the document is created, so its bindings see the tested
        // version from their first evaluation.
        c.vehicle->setFirmwareVersion(version[0], version[1], version[2], FIRMWARE_VERSION_TYPE_OFFICIAL, 0);
        APMSafetyComponent safety(c.vehicle, c.vehicle->autopilot());
        setupPagesQmlWarnings.clear();
        std::unique_ptr<QObject> summary(createPage(safety.summaryQmlSource().toString(), &safety));
        QVERIFY(summary);
        QObject* notSupported = VntQmlTest::findItem(summary.get(), QStringLiteral("notSupported"));
        QObject* arming = VntQmlTest::findItem(summary.get(), QStringLiteral("armingChecks"));
        QVERIFY(notSupported && arming);
        // The visible property of a Quick item also takes its parents into account. The message
        // and the arming row have to be opposites: exactly one of the two is shown.
        QCOMPARE(notSupported->property("visible").toBool(), !supported);
        // The text is checked in the supported rows too, where the item exists but is hidden.
        QCOMPARE(notSupported->property("text").toString(), QStringLiteral("Firmware not supported"));
        QCOMPARE(arming->property("visible").toBool(), supported);
        QVERIFY2(setupPagesQmlWarnings.isEmpty(), qPrintable(setupPagesQmlWarnings.join('\n')));
    }

    //-------------------------------------------------------------------------
    // What the pages write

    // Choosing an output for a light gives it that output's function and
    // frees the output it had.
    void lightsOutputMoves()
    {
        ConnectedVehicle c;
        QVERIFY(connectArduPilot(c, 90, MAV_TYPE_SUBMARINE, fullVehicle()));
        APMLightsComponent lights(c.vehicle, c.vehicle->autopilot());
        setupPagesQmlWarnings.clear();
        std::unique_ptr<QObject> page(createPage(lights.setupSource().toString(), &lights));
        QVERIFY(page);
        QObject* combo = nullptr;
        // The item may appear some time after the page is created, so the search is repeated until
        // it succeeds. The assignment inside the condition keeps the found pointer for the lines
        // that follow.
        QTRY_VERIFY((combo = VntQmlTest::findItem(page.get(), QStringLiteral("lightsOutput1"))) != nullptr);
        // Index 0 is "Disabled" and index 1 is channel 5, so the index is the channel minus 4:
        // channel 10 is 6 and channel 9 is 5.
        QCOMPARE(combo->property("currentIndex").toInt(), 6);   // "Channel 10"
        // Emits the signal that a user's choice would emit. This does not move the combo box
        // itself, so the later check of currentIndex shows that the page follows the changed
        // parameters.
        QVERIFY(QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, 5)));   // "Channel 9"
        QTRY_COMPARE(vehicleValue(c, QStringLiteral("SERVO9_FUNCTION")), 181.0);
        // The old output has to be cleared as well; otherwise two outputs would drive the same
        // light.
        QTRY_COMPARE(vehicleValue(c, QStringLiteral("SERVO10_FUNCTION")), 0.0);
        QTRY_COMPARE(combo->property("currentIndex").toInt(), 5);
        QVERIFY(QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, 0)));   // "Disabled"
        // "Disabled" assigns no new output; it only frees output 9, which had the light until now.
        QTRY_COMPARE(vehicleValue(c, QStringLiteral("SERVO9_FUNCTION")), 0.0);
        QVERIFY2(setupPagesQmlWarnings.isEmpty(), qPrintable(setupPagesQmlWarnings.join('\n')));
    }

    // Choosing another output for the gimbal's tilt moves the tilt function
    // there and frees the output it had.
    void cameraOutputMoves()
    {
        ConnectedVehicle c;
        QVERIFY(connectArduPilot(c, 95, MAV_TYPE_QUADROTOR, fullVehicle()));
        APMCameraComponent camera(c.vehicle, c.vehicle->autopilot());
        setupPagesQmlWarnings.clear();
        std::unique_ptr<QObject> page(createPage(camera.setupSource().toString(), &camera));
        QVERIFY(page);
        QObject* combo = nullptr;
        // Waits for the item in the same way as the lights test, since the output list can be
        // built after the page exists.
        QTRY_VERIFY((combo = VntQmlTest::findItem(page.get(), QStringLiteral("outputTilt"))) != nullptr);
        QCOMPARE(combo->property("count").toInt(), 5);          // "Disabled", then channels 5 to BRD_PWM_COUNT 8
        // The index is again the channel minus 4, so output 6 is at 2 and output 7 is at 3.
        QCOMPARE(combo->property("currentIndex").toInt(), 2);   // "Channel 6"
        QVERIFY(QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, 3)));   // "Channel 7"
        // The value 7 is the function that output 6 had in fullVehicle(), and it is now expected
        // on output 7. That the output number is also 7 is a coincidence.
        QTRY_COMPARE(vehicleValue(c, QStringLiteral("SERVO7_FUNCTION")), 7.0);
        QTRY_COMPARE(vehicleValue(c, QStringLiteral("SERVO6_FUNCTION")), 0.0);
        QTRY_COMPARE(combo->property("currentIndex").toInt(), 3);
        QVERIFY2(setupPagesQmlWarnings.isEmpty(), qPrintable(setupPagesQmlWarnings.join('\n')));
    }

    // ArduPilot 4.5 names the mount's parameters MNT1_*: the page shows the
    // type and the tilt axis from those (limits from MNT1_PITCH_MIN/MAX).
    void cameraPageReadsMount1Names()
    {
        // The five MNT_ entries are dropped, so the page cannot fall back on the old names. The
        // underscore in the prefix matters, because plain MNT would match the new names too.
        PageParams params;
        for (const auto& param : fullVehicle()) {
            if (!param.first.startsWith(QLatin1String("MNT_"))) {
                params.append(param);
            }
        }
        // The limits are whole degrees here, -90 to 20, while the older MNT_ANGMIN_TIL holds
        // hundredths of a degree, -9000 for the same angle.
        params.append({ { "MNT1_TYPE", 1 }, { "MNT1_DEFLT_MODE", 3 }, { "MNT1_PITCH_MIN", -90 }, { "MNT1_PITCH_MAX", 20 } });
        ConnectedVehicle c;
        QVERIFY(connectArduPilot(c, 96, MAV_TYPE_QUADROTOR, params));
        APMCameraComponent camera(c.vehicle, c.vehicle->autopilot());
        setupPagesQmlWarnings.clear();
        std::unique_ptr<QObject> page(createPage(camera.setupSource().toString(), &camera));
        QVERIFY(page);
        QQuickItem* type = nullptr;
        // The cast gives null both for a missing item and for an object that is not a visual item,
        // and in either case the wait goes on.
        QTRY_VERIFY((type = qobject_cast<QQuickItem*>(VntQmlTest::findItem(page.get(), QStringLiteral("mountTypeValue")))) != nullptr);
        // The control holds a Fact object and not a number, so its name tells which parameter the
        // page picked.
        QCOMPARE(type->property("fact").value<QObject*>()->property("name").toString(), QStringLiteral("MNT1_TYPE"));
        auto* tilt = qobject_cast<QQuickItem*>(VntQmlTest::findItem(page.get(), QStringLiteral("axisTilt")));
        QVERIFY(tilt);
        // isVisible() is false if a parent is hidden, so this also shows that the section around
        // the tilt axis is open.
        QVERIFY(tilt->isVisible());
        // The limits are Facts as well. Checking their names shows that minimum and maximum come
        // from the new parameters and are not swapped.
        QCOMPARE(tilt->property("_min").value<QObject*>()->property("name").toString(), QStringLiteral("MNT1_PITCH_MIN"));
        QCOMPARE(tilt->property("_max").value<QObject*>()->property("name").toString(), QStringLiteral("MNT1_PITCH_MAX"));
        QVERIFY2(setupPagesQmlWarnings.isEmpty(), qPrintable(setupPagesQmlWarnings.join('\n')));
    }

    void powerSensor_data()
    {
        // The sensor column is the index in the combo box. Index 2 is left out because the vehicle
        // starts there, so each row is a real change.
        QTest::addColumn<int>("sensor");
        QTest::addColumn<double>("voltPin");
        QTest::addColumn<double>("currPin");
        QTest::addColumn<double>("voltMult");
        QTest::addColumn<double>("ampPerVolt");
        QTest::newRow("power module 90A") << 0 << 2.0 << 3.0 << 10.1 << 17.0;
        QTest::newRow("power module HV") << 1 << 2.0 << 3.0 << 12.02 << 39.877;
        QTest::newRow("blue robotics R2") << 3 << 2.0 << 3.0 << 11.0 << 37.8788;
    }

    // A known power sensor sets its pins and scales; the page then shows it.
    void powerSensor()
    {
        QFETCH(int, sensor);
        QFETCH(double, voltPin);
        QFETCH(double, currPin);
        QFETCH(double, voltMult);
        QFETCH(double, ampPerVolt);
        ConnectedVehicle c;
        QVERIFY(connectArduPilot(c, 91, MAV_TYPE_QUADROTOR, fullVehicle()));
        APMPowerComponent power(c.vehicle, c.vehicle->autopilot());
        setupPagesQmlWarnings.clear();
        std::unique_ptr<QObject> page(createPage(power.setupSource().toString(), &power));
        QVERIFY(page);
        QObject* combo = nullptr;
        QTRY_VERIFY((combo = VntQmlTest::findItem(page.get(), QStringLiteral("powerSensor1"))) != nullptr);
        // fullVehicle() has pins 13 and 12 and scales 12.02 and 17.0, and the page has to
        // recognise the sensor from these four values alone.
        QCOMPARE(combo->property("currentIndex").toInt(), 2);   // the vehicle starts as a 3DR Iris
        QVERIFY(QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, sensor)));
        QTRY_COMPARE(vehicleValue(c, QStringLiteral("BATT_VOLT_PIN")), voltPin);
        QTRY_COMPARE(vehicleValue(c, QStringLiteral("BATT_CURR_PIN")), currPin);
        // The scales pass through a 32-bit float, so 37.8788 does not come back as the same double
        // and needs a tolerance; the pins are small whole numbers and can be compared exactly. One
        // scale in each of the first two rows equals the starting value and passes at once, so the
        // pins and the other scale show the change there.
        QTRY_VERIFY(std::fabs(vehicleValue(c, QStringLiteral("BATT_VOLT_MULT")) - voltMult) < 1e-4);
        QTRY_VERIFY(std::fabs(vehicleValue(c, QStringLiteral("BATT_AMP_PERVLT")) - ampPerVolt) < 1e-4);
        // Reading the index back shows that the written pins and scales match the chosen entry,
        // since emitting the signal alone does not select it.
        QTRY_COMPARE(combo->property("currentIndex").toInt(), sensor);
        QVERIFY2(setupPagesQmlWarnings.isEmpty(), qPrintable(setupPagesQmlWarnings.join('\n')));
    }

    // ESC calibration is asked of the vehicle's next boot (3: all ESCs).
    void escCalibration()
    {
        ConnectedVehicle c;
        QVERIFY(connectArduPilot(c, 92, MAV_TYPE_QUADROTOR, fullVehicle()));
        APMPowerComponent power(c.vehicle, c.vehicle->autopilot());
        std::unique_ptr<QObject> page(createPage(power.setupSource().toString(), &power));
        QVERIFY(page);
        QObject* button = nullptr;
        QTRY_VERIFY((button = VntQmlTest::findItem(page.get(), QStringLiteral("calibrateEscs"))) != nullptr);
        // Emits the button's signal by name, which runs its handler without needing a mouse
        // position. The parameter starts at 0, so 3 can only come from this click.
        QVERIFY(QMetaObject::invokeMethod(button, "clicked"));
        QTRY_COMPARE(vehicleValue(c, QStringLiteral("ESC_CALIBRATION")), 3.0);
    }

    void subFrameParamFile_data()
    {
        // The file chosen is the newest one that is not newer than the firmware: 3.5.3 falls back
        // to 3_5_2 and 3.6.1 to 3_5_4. An unknown version, -1 in each place, gets the oldest file.
        QTest::addColumn<QList<int>>("version");
        QTest::addColumn<QString>("file");
        QTest::newRow("4.1.0")   << QList<int>{ 4, 1, 0 } << "Sub/bluerov2-4_0_0.params";
        QTest::newRow("4.0.0")   << QList<int>{ 4, 0, 0 } << "Sub/bluerov2-4_0_0.params";
        QTest::newRow("3.6.1")   << QList<int>{ 3, 6, 1 } << "Sub/bluerov2-3_5_4.params";
        QTest::newRow("3.5.4")   << QList<int>{ 3, 5, 4 } << "Sub/bluerov2-3_5_4.params";
        QTest::newRow("3.5.3")   << QList<int>{ 3, 5, 3 } << "Sub/bluerov2-3_5_2.params";
        QTest::newRow("3.5.2")   << QList<int>{ 3, 5, 2 } << "Sub/bluerov2-3_5_2.params";
        QTest::newRow("3.5.1")   << QList<int>{ 3, 5, 1 } << "Sub/bluerov2-3_5.params";
        QTest::newRow("unknown") << QList<int>{ -1, -1, -1 } << "Sub/bluerov2-3_5.params";
    }

    // The default parameter file that matches the firmware version.
    void subFrameParamFile()
    {
        QFETCH(QList<int>, version);
        QFETCH(QString, file);
        ConnectedVehicle c;
        QVERIFY(connectArduPilot(c, 93, MAV_TYPE_SUBMARINE, fullVehicle()));
        // As in the safety summary test, the version is in place before the page exists, so
        // paramFile() cannot work with one left from the connection.
        c.vehicle->setFirmwareVersion(version[0], version[1], version[2], FIRMWARE_VERSION_TYPE_OFFICIAL, 0);
        APMSubFrameComponent frame(c.vehicle, c.vehicle->autopilot());
        std::unique_ptr<QObject> page(createPage(frame.setupSource().toString(), &frame));
        QVERIFY(page);
        QObject* column = nullptr;
        QTRY_VERIFY((column = VntQmlTest::findItem(page.get(), QStringLiteral("subFrameColumn"))) != nullptr);
        QVariant result;
        // A function written in QML takes and returns QVariant when called from C++. With QString
        // in the argument macros the lookup would find no matching signature and the call would
        // return false.
        QVERIFY(QMetaObject::invokeMethod(column, "paramFile", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, QStringLiteral("bluerov2"))));
        QCOMPARE(result.toString(), file);
    }

    // A frame tile sets FRAME_CONFIG.
    void subFrameTile()
    {
        ConnectedVehicle c;
        QVERIFY(connectArduPilot(c, 94, MAV_TYPE_SUBMARINE, fullVehicle()));
        APMSubFrameComponent frame(c.vehicle, c.vehicle->autopilot());
        setupPagesQmlWarnings.clear();
        std::unique_ptr<QObject> page(createPage(frame.setupSource().toString(), &frame));
        QVERIFY(page);
        QObject* tile = nullptr;
        QTRY_VERIFY((tile = VntQmlTest::findItem(page.get(), QStringLiteral("frame4"))) != nullptr);
        // Called by name because the tile is a QML type with no C++ class to call. FRAME_CONFIG
        // starts at 1, so 4 shows that the tile wrote it.
        QVERIFY(QMetaObject::invokeMethod(tile, "select"));
        QTRY_COMPARE(vehicleValue(c, QStringLiteral("FRAME_CONFIG")), 4.0);
        // The tile's own state is waited for as well, so the picture below is taken once the
        // selection is marked.
        QTRY_VERIFY(tile->property("_selected").toBool());
        snapshot(QStringLiteral("APMSetupPage-sub-frame-selected.png"));
        QVERIFY2(setupPagesQmlWarnings.isEmpty(), qPrintable(setupPagesQmlWarnings.join('\n')));
    }
};

// The moc file is included below because the Q_OBJECT class is defined in a source file and not in
// a header; it must come after the class, whose full definition it needs.
VNT_TEST_APP_MAIN(APMSetupPagesTest)
#include "APMSetupPagesTest.moc"
