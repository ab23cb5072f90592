// The ArduPilot setup plugin against simulated ArduPilot vehicles: the page
// list per vehicle kind and firmware version, the pages' prerequisites, and
// the "Frame" page's setup state.

#include "APMSetupTestSupport.h"

#include "APMAirframeComponent.h"
#include "APMAutoPilotPlugin.h"
#include "AutoPilotPlugin.h"
#include "Fact.h"
#include "VehicleComponent.h"
#include "VntTestApp.h"

#include <QSignalSpy>
#include <QTest>

namespace {

using namespace APMSetupTestSupport;

// Keeps the plugin's order and any repeated names, so a comparison with an expected list checks
// position and count as well as content. Every entry must hold a VehicleComponent pointer; any
// other type would convert to null and crash on name().
QStringList pageNames(AutoPilotPlugin* plugin)
{
    QStringList names;
    for (const QVariant& entry : plugin->vehicleComponents()) {
        names.append(entry.value<VehicleComponent*>()->name());
    }
    return names;
}

// Finds a page by name; occurrence tells apart pages sharing one, counting from 0. Returns null
// when there are not that many, which callers use to skip pages a vehicle does not have.
VehicleComponent* page(AutoPilotPlugin* plugin, const QString& name, int occurrence = 0)
{
    for (const QVariant& entry : plugin->vehicleComponents()) {
        auto* component = entry.value<VehicleComponent*>();
        // The name test comes first so that only matching pages count occurrence down. For the
        // "sub 3.5.0" list and occurrence 1, the leading "Frame" compares 1 with 0 and lowers it
        // to 0, the pages between leave it alone, and the last "Frame" matches.
        if (component->name() == name && occurrence-- == 0) {
            return component;
        }
    }
    return nullptr;
}

// Used for submarines and helicopters too, not just copters. Only the frame class varies: the
// tests pass 0 for a frame not chosen yet and 1 for a chosen one.
void copterParameters(SimulatedParameterServer* server, int frameClass)
{
    server->setInt(QStringLiteral("FRAME_CLASS"), MAV_PARAM_TYPE_INT8, frameClass);
    server->setInt(QStringLiteral("FRAME_TYPE"), MAV_PARAM_TYPE_INT8, 1);
    server->setInt(QStringLiteral("FLTMODE1"), MAV_PARAM_TYPE_INT8, 0);
}

} // namespace

// Qt Test runs the private slots as tests and feeds each one from the slot of the same name ending
// in _data, if there is one. Every test connects a ConnectedVehicle of its own, so no page list
// carries over from one test or row to the next.
class APMSetupPluginTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Queued signals and signal spies can carry this type only once it is registered under the
        // name used in the signal's signature.
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        QLoggingCategory::setFilterRules(QStringLiteral("APMParameterMetaDataVerboseLog.debug=false\n"
                                                        "APMParameterMetaDataLog.debug=false"));
        StationFixture::keepDownloadsOnLoopback();
        VntTestApp::captureConsole();
        // A failure here stops Qt Test from running any of the tests.
        QVERIFY(onlyOwnVehicles());
    }

    void cleanupTestCase()
    {
        VntTestApp::releaseConsole();
    }

    // Versions need three numeric parts, since pageList() splits them at the dots. The submarine
    // rows pin where the list changes: 3.5.0 loses "Flight Modes" and gains a second "Frame" at
    // the end, and 3.5.3 adds "Motors".
    void pageList_data()
    {
        QTest::addColumn<int>("mavType");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("wifiBridge");
        QTest::addColumn<QStringList>("pages");

        const QStringList quad{ "Frame", "Radio", "Flight Modes", "Sensors", "Power", "Motors", "Safety", "Tuning", "Camera" };
        // The cast matters: a value streamed into a row must have exactly the column's type, and
        // the bare enum value is not an int.
        QTest::newRow("quad") << int(MAV_TYPE_QUADROTOR) << "4.0.0" << false << quad;
        QTest::newRow("quad with wifi bridge") << int(MAV_TYPE_QUADROTOR) << "4.0.0" << true << (QStringList(quad) << "WiFi Bridge");
        QTest::newRow("sub 3.4.9") << int(MAV_TYPE_SUBMARINE) << "3.4.9" << false
                                   << QStringList{ "Frame", "Flight Modes", "Sensors", "Power", "Safety", "Tuning", "Camera", "Lights" };
        QTest::newRow("sub 3.5.0") << int(MAV_TYPE_SUBMARINE) << "3.5.0" << false
                                   << QStringList{ "Frame", "Sensors", "Power", "Safety", "Tuning", "Camera", "Lights", "Frame" };
        QTest::newRow("sub 3.5.3") << int(MAV_TYPE_SUBMARINE) << "3.5.3" << false
                                   << QStringList{ "Frame", "Sensors", "Power", "Motors", "Safety", "Tuning", "Camera", "Lights", "Frame" };
        QTest::newRow("heli 4.0.0") << int(MAV_TYPE_HELICOPTER) << "4.0.0" << false
                                    << QStringList{ "Frame", "Radio", "Flight Modes", "Sensors", "Power", "Motors", "Safety", "Heli", "Tuning", "Camera" };
        // Before the "Heli" page came in, a helicopter gets the same list as a quad, although its
        // "Frame" page still needs no setup.
        QTest::newRow("heli 3.6.12") << int(MAV_TYPE_HELICOPTER) << "3.6.12" << false << quad;
    }

    // The pages in order for each vehicle kind and version; asked twice, the
    // same page objects come back.
    void pageList()
    {
        QFETCH(int, mavType);
        QFETCH(QString, version);
        QFETCH(bool, wifiBridge);
        QFETCH(QStringList, pages);
        // The parts are compared as numbers, not text: "3.6.12" becomes 3, 6 and 12.
        const QStringList v = version.split('.');
        ConnectedVehicle c;
        QVERIFY(connectArduPilot(c, 81, mavType, v[0].toInt(), v[1].toInt(), v[2].toInt(), [&](SimulatedParameterServer* server) {
            copterParameters(server, 1);
            if (wifiBridge) {
                // The autopilot's list takes longer than the bridge's, so the
                // bridge is known when the parameters are ready.
                server->setListBatch(1);
                // Adds SR0_EXTRA to SR99_EXTRA to the three parameters from copterParameters().
                // Only their number matters; nothing reads their values.
                for (int i = 0; i < 100; i++) {
                    server->setInt(QStringLiteral("SR%1_EXTRA").arg(i), MAV_PARAM_TYPE_INT16, 0);
                }
                c.sim->addComponent(240);
                auto* bridge = new SimulatedParameterServer(c.sim.get(), 240);
                bridge->setFloatValuesOnWire(true);
                bridge->setInt(QStringLiteral("SW_VER"), MAV_PARAM_TYPE_UINT32, 0x010203);
            }
        }));
        // The version decides which pages are built, and the list is kept once built, so it has to
        // be known before the first call to vehicleComponents().
        QVERIFY(waitForVersion(c.vehicle, v[0].toInt(), v[1].toInt(), v[2].toInt()));
        if (wifiBridge) {
            // Same reason as for the version: the "WiFi Bridge" page is expected in the first list
            // built, so the bridge's parameter must have arrived by now.
            QTRY_VERIFY(c.parameters->parameterExists(240, QStringLiteral("SW_VER")));
        }
        auto* plugin = qobject_cast<APMAutoPilotPlugin*>(c.vehicle->autopilot());
        QVERIFY(plugin);
        QCOMPARE(pageNames(plugin), pages);

        // A copy on purpose, while the next line binds a reference. Comparing the two shows that a
        // second call yields the same page pointers, and comparing addresses shows that the plugin
        // hands out one stored list rather than a fresh one per call.
        const QVariantList first = plugin->vehicleComponents();
        const QVariantList& second = plugin->vehicleComponents();
        QCOMPARE(second, first);
        QCOMPARE(&second, &plugin->vehicleComponents());

        // A helicopter's frame is the firmware's: no frame setup.
        auto* frame = qobject_cast<APMAirframeComponent*>(page(plugin, QStringLiteral("Frame")));
        QVERIFY(frame);
        // A submarine's first "Frame" page needs setup as well. Besides the vehicle kind this
        // depends on FRAME_CLASS being present, which copterParameters() sees to;
        // frameWithoutSetup() covers its absence.
        QCOMPARE(frame->requiresSetup(), mavType != MAV_TYPE_HELICOPTER);
    }

    // Asked before the parameters are in, the plugin warns and builds nothing
    // yet; asked afterwards it builds the list.
    void pageListWaitsForParameters()
    {
        ConnectedVehicle c;
        QVERIFY(c.connect(82, [](SimulatedVehicle* sim) {
            sim->setAutopilot(MAV_AUTOPILOT_ARDUPILOTMEGA);
            sim->setVehicleType(MAV_TYPE_QUADROTOR);
            auto* server = new SimulatedParameterServer(sim);
            // With its list requests unanswered the vehicle stays connected but its parameters
            // never become ready, which holds the plugin in the early state under test.
            server->setIgnoreListRequests(true);
        }));
        auto* plugin = qobject_cast<APMAutoPilotPlugin*>(c.vehicle->autopilot());
        QVERIFY(plugin);
        QVERIFY(!c.vehicle->parameterManager()->parametersReady());
        // Must come before the call that warns, and the text must match the plugin's message
        // letter for letter. The test also fails if the warning does not appear.
        QTest::ignoreMessage(QtWarningMsg, "Call to vehicleCompenents prior to parametersReady");
        QVERIFY(plugin->vehicleComponents().isEmpty());
    }

    // A view that asked early (the setup view open while the vehicle
    // connects) hears when the pages exist, and then finds them.
    void pageListAnnouncedWhenParametersArrive()
    {
        ConnectedVehicle c;
        // Declared outside the lambda and captured by reference, because the test needs the server
        // again after connecting, to let it start answering.
        SimulatedParameterServer* server = nullptr;
        QVERIFY(c.connect(83, [&server](SimulatedVehicle* sim) {
            sim->setAutopilot(MAV_AUTOPILOT_ARDUPILOTMEGA);
            sim->setVehicleType(MAV_TYPE_QUADROTOR);
            server = new SimulatedParameterServer(sim);
            copterParameters(server, 1);
            server->setIgnoreListRequests(true);
        }));
        auto* plugin = qobject_cast<APMAutoPilotPlugin*>(c.vehicle->autopilot());
        QVERIFY(plugin);
        // Set up before the early request, so that no announcement can slip by between asking and
        // listening.
        QSignalSpy announced(plugin, &AutoPilotPlugin::vehicleComponentsChanged);
        QTest::ignoreMessage(QtWarningMsg, "Call to vehicleCompenents prior to parametersReady");
        QVERIFY(plugin->vehicleComponents().isEmpty());

        // Has to precede the refresh; otherwise the new list request would be ignored like the
        // earlier ones and the parameters would never arrive.
        server->setIgnoreListRequests(false);
        c.vehicle->parameterManager()->refreshAllParameters(0);
        QTRY_VERIFY(c.vehicle->parameterManager()->parametersReady());
        QTRY_VERIFY(announced.count() >= 1);
        QVERIFY(plugin->vehicleComponents().count() > 1);
    }

    void prerequisites_data()
    {
        QTest::addColumn<int>("mavType");
        QTest::addColumn<int>("frameClass");
        QTest::addColumn<bool>("radioCalibrated");
        QTest::addColumn<QString>("flightModesPrerequisite");

        // Both frame and radio are missing here, yet "Frame" is expected: this row fixes which of
        // the two is reported first.
        QTest::newRow("quad, frame not set") << int(MAV_TYPE_QUADROTOR) << 0 << false << "Frame";
        QTest::newRow("quad, radio not calibrated") << int(MAV_TYPE_QUADROTOR) << 1 << false << "Radio";
        QTest::newRow("quad, all set") << int(MAV_TYPE_QUADROTOR) << 1 << true << "";
        QTest::newRow("sub, frame not set") << int(MAV_TYPE_SUBMARINE) << 0 << false << "Frame";
        QTest::newRow("sub, no radio page") << int(MAV_TYPE_SUBMARINE) << 1 << false << "";
    }

    // Flight modes wait for Frame, then Radio; the other pages for Frame
    // alone, or for nothing.
    void prerequisites()
    {
        QFETCH(int, mavType);
        QFETCH(int, frameClass);
        QFETCH(bool, radioCalibrated);
        QFETCH(QString, flightModesPrerequisite);
        ConnectedVehicle c;
        // Version 3.4.0 keeps "Flight Modes" on the submarine too; from 3.5.0 on that page is gone
        // and the lookup below would fail.
        QVERIFY(connectArduPilot(c, 83, mavType, 3, 4, 0, [&](SimulatedParameterServer* server) {
            copterParameters(server, frameClass);
            for (int channel = 1; channel <= 4; channel++) {
                server->setInt(QStringLiteral("RCMAP_%1").arg(channel == 1 ? "ROLL" : channel == 2 ? "PITCH" : channel == 3 ? "THROTTLE" : "YAW"),
                               MAV_PARAM_TYPE_INT8, channel);
                // The minimum is the only difference between the two radio states: 1010 counts as
                // calibrated, 1100 does not, with maximum 1900 and trim 1500 in both.
                server->setInt(QStringLiteral("RC%1_MIN").arg(channel), MAV_PARAM_TYPE_INT16, radioCalibrated ? 1010 : 1100);
                server->setInt(QStringLiteral("RC%1_MAX").arg(channel), MAV_PARAM_TYPE_INT16, 1900);
                server->setInt(QStringLiteral("RC%1_TRIM").arg(channel), MAV_PARAM_TYPE_INT16, 1500);
            }
        }));
        QVERIFY(waitForVersion(c.vehicle, 3, 4, 0));
        AutoPilotPlugin* plugin = c.vehicle->autopilot();
        VehicleComponent* flightModes = page(plugin, QStringLiteral("Flight Modes"));
        QVERIFY(flightModes);
        QCOMPARE(plugin->prerequisiteSetup(flightModes), flightModesPrerequisite);

        const QString frame = frameClass == 0 ? QStringLiteral("Frame") : QString();
        for (const char* name : { "Radio", "Camera", "Power", "Safety", "Tuning", "Sensors" }) {
            // Pages this vehicle lacks are skipped, such as "Radio" on a submarine.
            if (VehicleComponent* component = page(plugin, QString::fromLatin1(name))) {
                QCOMPARE(plugin->prerequisiteSetup(component), frame);
            }
        }
        for (const char* name : { "Frame", "Motors", "Heli", "Lights" }) {
            if (VehicleComponent* component = page(plugin, QString::fromLatin1(name))) {
                QCOMPARE(plugin->prerequisiteSetup(component), QString());
            }
        }
        if (VehicleComponent* subFrame = page(plugin, QStringLiteral("Frame"), 1)) {
            QCOMPARE(plugin->prerequisiteSetup(subFrame), QString());
        }
        // A null page is allowed and has no prerequisite.
        QCOMPARE(plugin->prerequisiteSetup(nullptr), QString());
    }

    // The Frame page of a copter: incomplete at FRAME_CLASS 0, complete (and
    // announced, also to the plugin's overall state) once a class is set.
    void frameSetupComplete()
    {
        ConnectedVehicle c;
        QVERIFY(connectArduPilot(c, 84, MAV_TYPE_QUADROTOR, 4, 0, 0, [](SimulatedParameterServer* server) {
            copterParameters(server, 0);
        }));
        AutoPilotPlugin* plugin = c.vehicle->autopilot();
        auto* frame = qobject_cast<APMAirframeComponent*>(page(plugin, QStringLiteral("Frame")));
        QVERIFY(frame);
        QVERIFY(frame->requiresSetup());
        QVERIFY(!frame->setupComplete());
        QCOMPARE(frame->setupSource(), QUrl(QStringLiteral("qrc:/qml/APMAirframeComponent.qml")));
        QCOMPARE(frame->summaryQmlSource(), QUrl(QStringLiteral("qrc:/qml/APMAirframeComponentSummary.qml")));
        QCOMPARE(frame->setupCompleteChangedTriggerList(), QStringList{ QStringLiteral("FRAME_CLASS") });
        QCOMPARE(frame->iconResource(), QStringLiteral("/qmlimages/AirframeComponentIcon.png"));
        QCOMPARE(frame->description(), QStringLiteral("Frame Setup is used to select the airframe which matches your vehicle."));
        QVERIFY(!frame->allowSetupWhileArmed());
        QVERIFY(!frame->allowSetupWhileFlying());

        // The spy must exist before the write below. FRAME_CLASS is the page's only trigger, so
        // changing it from 0 to 2 should give exactly one signal, carrying true.
        QSignalSpy spy(frame, &VehicleComponent::setupCompleteChanged);
        c.parameters->getParameter(-1, QStringLiteral("FRAME_CLASS"))->setRawValue(2);
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first().toBool(), true);
        QVERIFY(frame->setupComplete());
    }

    // Two separate reasons for having no frame setup. The helicopter row does have FRAME_CLASS, at
    // 0, which would leave a quad's page incomplete, so there the vehicle kind alone must decide.
    void frameWithoutSetup_data()
    {
        QTest::addColumn<int>("mavType");
        QTest::addColumn<bool>("hasFrameClass");
        QTest::newRow("helicopter") << int(MAV_TYPE_HELICOPTER) << true;
        QTest::newRow("no FRAME_CLASS") << int(MAV_TYPE_QUADROTOR) << false;
    }

    // Without frame setup the page is complete and has no documents and no trigger.
    void frameWithoutSetup()
    {
        QFETCH(int, mavType);
        QFETCH(bool, hasFrameClass);
        ConnectedVehicle c;
        QVERIFY(connectArduPilot(c, 85, mavType, 4, 0, 0, [&](SimulatedParameterServer* server) {
            if (hasFrameClass) {
                server->setInt(QStringLiteral("FRAME_CLASS"), MAV_PARAM_TYPE_INT8, 0);
            } else {
                // Gives the server some other parameter to list, so that only FRAME_CLASS is
                // missing and not the whole set.
                server->setInt(QStringLiteral("FLTMODE1"), MAV_PARAM_TYPE_INT8, 0);
            }
        }));
        auto* frame = qobject_cast<APMAirframeComponent*>(page(c.vehicle->autopilot(), QStringLiteral("Frame")));
        QVERIFY(frame);
        QVERIFY(!frame->requiresSetup());
        QVERIFY(frame->setupComplete());
        QVERIFY(frame->setupSource().isEmpty());
        QVERIFY(frame->summaryQmlSource().isEmpty());
        QVERIFY(frame->setupCompleteChangedTriggerList().isEmpty());
    }
};

// The moc file included next is needed because the Q_OBJECT class is defined in a source file;
// without it the class's meta-object code would be missing at link time.
VNT_TEST_APP_MAIN(APMSetupPluginTest)
#include "APMSetupPluginTest.moc"
