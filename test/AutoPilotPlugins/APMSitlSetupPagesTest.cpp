// The ArduPilot camera, motors, power, radio, safety and tuning pages against
// ArduPilot's own copter simulator: the radio page's real completion state
// (the simulator's radio is calibrated), the sources for a quad, and every
// page and summary loaded with the simulator's real parameters and metadata
// without QML warnings. Skipped with a message without the simulator.

#include "SitlStation.h"

#include "APMCameraComponent.h"
#include "APMMotorComponent.h"
#include "APMPowerComponent.h"
#include "APMRadioComponent.h"
#include "APMSafetyComponent.h"
#include "APMTuningComponent.h"
#include "Fact.h"
#include "LinkManager.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "SetupPageTestSupport.h"
#include "TCPLink.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "AutoConnectSettings.h"
#include "SettingsManager.h"
#include "VntQmlTestHelpers.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include "VntMavlink.h"
#include "../common/VntPeerSkip.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Bound by reference, so clearing it in documentsLoad empties the very list that VntQmlTest hands
// out. A copy would keep its start-up contents, and the check there would pass whatever a page
// reported.
QStringList& sitlPagesQmlWarnings = VntQmlTest::qmlWarnings();

} // namespace

// Qt Test runs initTestCase first, then the slots in the order they are declared, then
// cleanupTestCase. All of them share one simulator and one vehicle, so a slot that writes a
// parameter has to put it back, as radioState does, or the later slots see the changed value.
class APMSitlSetupPagesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!SitlPeer::available()) {
            VNT_SKIP_WITHOUT_PEER(qPrintable(QStringLiteral("ArduPilot simulator not found at %1 (set VNT_SITL_DIR): setup pages against ArduPilot not tested")
                             .arg(SitlPeer::binary())));
        }
        // Queued signals and signal spies can carry this type only once it is registered under the
        // name used in the signal's signature.
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        QLoggingCategory::setFilterRules(QStringLiteral("APMParameterMetaDataVerboseLog.debug=false\n"
                                                        "APMParameterMetaDataLog.debug=false"));
        VntTestApp::captureConsole();
        VntTestApp::startUserInterface();
        // Collecting stays on from here to cleanupTestCase, so the list also gathers warnings that
        // belong to no page under test. That is why documentsLoad clears it before each page.
        VntQmlTest::startCollecting();
        // Only the vehicles this test makes: a vehicle that another program
        // sends to the autoconnect port must not become the active vehicle.
        vntApp()->toolbox()->settingsManager()->autoConnectSettings()->autoConnectUDP()->setRawValue(false);
        // Switching the setting off does not show that a vehicle heard earlier is gone, so the
        // count has to reach 0 before the simulator is started.
        QVERIFY(QTest::qWaitFor([]() { return vntApp()->toolbox()->multiVehicleManager()->vehicles()->count() == 0; }, kVntWaitMs));
        QVERIFY2(_sitl.start(), qPrintable(_sitl.error()));

        // The result is an error text, empty on success; _vehicle is filled in by the same call.
        // Every later slot uses _vehicle without checking it, so a failure must end the run here.
        const QString connected = VntSitlStation::connect(_sitl.port(), QStringLiteral("sitl"), _vehicle);
        QVERIFY2(connected.isEmpty(), qPrintable(connected));
        QVERIFY(_vehicle->apmFirmware());
        // Up to three minutes for the full parameter download. The slots dereference what
        // getParameter returns straight away, so none of them may run before this holds.
        QVERIFY2(QTest::qWaitFor([&]() { return _vehicle->parameterManager()->parametersReady(); }, 180000),
                 "the simulator's parameters never arrived");
    }

    void cleanupTestCase()
    {
        // Qt Test calls this even when initTestCase failed, so it can run with no vehicle
        // connected. Collecting stops first, which keeps warnings raised by the disappearing
        // vehicle out of the list.
        VntQmlTest::stopCollecting();
        VntSitlStation::disconnectAll();
        _sitl.stop();
        VntTestApp::releaseConsole();
    }

    // The simulator's radio is mapped and calibrated (1000 to 2000): complete.
    // Putting the throttle channel back to the uncalibrated values is not
    // enough while roll, pitch and yaw stay calibrated.
    void radioState()
    {
        APMRadioComponent radio(_vehicle, _vehicle->autopilot());
        ParameterManager* parameters = _vehicle->parameterManager();
        // The channel number read here becomes part of a parameter name further down: a throttle
        // on channel 3 gives RC3_MIN. A value of 0 would mean the function is mapped to no
        // channel.
        for (const char* name : { "RCMAP_ROLL", "RCMAP_PITCH", "RCMAP_YAW", "RCMAP_THROTTLE" }) {
            QVERIFY2(parameters->getParameter(-1, QString::fromLatin1(name))->rawValue().toInt() > 0, name);
        }
        QVERIFY(radio.setupComplete());

        const int throttle = parameters->getParameter(-1, QStringLiteral("RCMAP_THROTTLE"))->rawValue().toInt();
        Fact* throttleMin = parameters->getParameter(-1, QStringLiteral("RC%1_MIN").arg(throttle));
        const QVariant original = throttleMin->rawValue();
        // The spy has to exist before the write, or it would miss the signal. The write also has
        // to be a real change, here from the simulator's 1000 to 1100, for there to be something
        // to announce.
        QSignalSpy spy(&radio, &VehicleComponent::setupCompleteChanged);
        throttleMin->setRawValue(1100);
        QTRY_VERIFY(!spy.isEmpty());
        // The argument is the completion state sent with the first signal. It is still true,
        // because one changed throttle limit does not make the page incomplete.
        QCOMPARE(spy.first().at(0).toBool(), true);
        throttleMin->setRawValue(original);
        QTRY_COMPARE(throttleMin->rawValue().toInt(), original.toInt());
    }

    void quadSources()
    {
        // Checked first, so that a simulator running another vehicle type shows up as that and not
        // as a wrong page address below.
        QCOMPARE(_vehicle->vehicleType(), int(MAV_TYPE_QUADROTOR));
        QCOMPARE(APMSafetyComponent(_vehicle, _vehicle->autopilot()).setupSource(), QUrl(QStringLiteral("qrc:/qml/APMSafetyComponent.qml")));
        QCOMPARE(APMTuningComponent(_vehicle, _vehicle->autopilot()).setupSource(), QUrl(QStringLiteral("qrc:/qml/APMTuningComponentCopter.qml")));
        QCOMPARE(APMCameraComponent(_vehicle, _vehicle->autopilot()).setupSource(), QUrl(QStringLiteral("qrc:/qml/APMCameraComponent.qml")));
        QCOMPARE(APMMotorComponent(_vehicle, _vehicle->autopilot()).setupSource(), QUrl(QStringLiteral("qrc:/qml/APMMotorComponent.qml")));
    }

    void documentsLoad_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("summary");
        // Gives nine rows. Camera, power and safety get a page and a summary, motors and tuning
        // only a page, and radio only a summary.
        for (const char* page : { "camera", "motors", "power", "radio", "safety", "tuning" }) {
            // Wrapped in QByteArray to compare the text; comparing the bare char pointer with a
            // literal would compare addresses.
            if (QByteArray(page) != "radio") {
                QTest::newRow(page) << QString::fromLatin1(page) << false;
            }
            if (QByteArray(page) != "motors" && QByteArray(page) != "tuning") {
                QTest::newRow(qPrintable(QStringLiteral("%1 summary").arg(QLatin1String(page)))) << QString::fromLatin1(page) << true;
            }
        }
    }

    void documentsLoad()
    {
        QFETCH(QString, page);
        QFETCH(bool, summary);
        std::unique_ptr<VehicleComponent> component;
        if (page == QLatin1String("camera")) {
            component = std::make_unique<APMCameraComponent>(_vehicle, _vehicle->autopilot());
        } else if (page == QLatin1String("motors")) {
            component = std::make_unique<APMMotorComponent>(_vehicle, _vehicle->autopilot());
        } else if (page == QLatin1String("power")) {
            component = std::make_unique<APMPowerComponent>(_vehicle, _vehicle->autopilot());
        } else if (page == QLatin1String("radio")) {
            component = std::make_unique<APMRadioComponent>(_vehicle, _vehicle->autopilot());
        } else if (page == QLatin1String("safety")) {
            component = std::make_unique<APMSafetyComponent>(_vehicle, _vehicle->autopilot());
        } else {
            // Takes every name not matched above, so a page added to the data table needs its own
            // branch or it is tested as the tuning page.
            component = std::make_unique<APMTuningComponent>(_vehicle, _vehicle->autopilot());
        }
        const QUrl url = summary ? component->summaryQmlSource() : component->setupSource();
        sitlPagesQmlWarnings.clear();
        // Declared after component and therefore destroyed before it, so the document never
        // outlives the object its vehicleComponent property points to.
        std::unique_ptr<QObject> document(SetupPageTestSupport::createPage(url.toString(),
            { { QStringLiteral("vehicleComponent"), QVariant::fromValue<QObject*>(component.get()) } }));
        QVERIFY(document);
        // Keeps the event loop running, so that warnings from bindings and timers that act after
        // creation arrive before the list is checked.
        QTest::qWait(300);
        QVERIFY2(sitlPagesQmlWarnings.isEmpty(), qPrintable(sitlPagesQmlWarnings.join('\n')));
        if (page == QLatin1String("radio") && summary) {
            // The summary has to show the mapped channel and not a fixed text: with RCMAP_ROLL at
            // 1 the expected value is "Channel 1".
            QObject* roll = VntQmlTest::findItem(document.get(), QStringLiteral("roll"));
            QVERIFY(roll);
            QCOMPARE(roll->property("valueText").toString(),
                     QStringLiteral("Channel %1").arg(_vehicle->parameterManager()->getParameter(-1, QStringLiteral("RCMAP_ROLL"))->rawValue().toInt()));
        }
    }

private:
    // The guarded pointer below turns null when the vehicle is deleted on disconnect, where a
    // plain pointer would dangle.
    SitlPeer          _sitl;
    QPointer<Vehicle> _vehicle;
};

VNT_TEST_APP_MAIN(APMSitlSetupPagesTest)
#include "APMSitlSetupPagesTest.moc"
