// The ArduPilot sensors page against ArduPilot's own copter simulator: an
// accelerometer calibration starts (the vehicle asks for the level position
// and the page shows it) and is cancelled (the vehicle's closing answer ends
// the wait). Skipped with a message without the simulator.

#include "SitlStation.h"

#include "APMSensorsComponentController.h"
#include "LinkManager.h"
#include "MultiVehicleManager.h"
#include "TCPLink.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include "VntMavlink.h"
#include "../common/VntPeerSkip.h"

#include <QPointer>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

namespace {

// Collects what the controller appends to the status area.
class SitlStatusLog : public QQuickItem
{
    Q_OBJECT
public:
    QStringList lines;
    Q_INVOKABLE void append(const QVariant& text) { lines.append(text.toString()); }
};

} // namespace

class APMSitlSensorsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!SitlPeer::available()) {
            VNT_SKIP_WITHOUT_PEER(qPrintable(QStringLiteral("ArduPilot simulator not found at %1 (set VNT_SITL_DIR): sensor calibration against ArduPilot not tested")
                             .arg(SitlPeer::binary())));
        }
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        QLoggingCategory::setFilterRules(QStringLiteral("APMParameterMetaDataVerboseLog.debug=false\n"
                                                        "APMParameterMetaDataLog.debug=false"));
        VntTestApp::captureConsole();
        QVERIFY2(_sitl.start(), qPrintable(_sitl.error()));

        const QString connected = VntSitlStation::connect(_sitl.port(), QStringLiteral("sitl"), _vehicle);
        QVERIFY2(connected.isEmpty(), qPrintable(connected));
        QVERIFY(_vehicle->apmFirmware());
        QVERIFY2(QTest::qWaitFor([&]() { return _vehicle->parameterManager()->parametersReady(); }, 180000),
                 "the simulator's parameters never arrived");
    }

    void cleanupTestCase()
    {
        VntSitlStation::disconnectAll();
        _sitl.stop();
        VntTestApp::releaseConsole();
    }

    void accelerometerStartAndCancel()
    {
        SitlStatusLog statusLog;
        QQuickItem progressBar, nextButton, cancelButton, helpText;
        APMSensorsComponentController controller;
        controller.setProperty("statusLog", QVariant::fromValue<QQuickItem*>(&statusLog));
        controller.setProperty("progressBar", QVariant::fromValue(&progressBar));
        controller.setProperty("nextButton", QVariant::fromValue(&nextButton));
        controller.setProperty("cancelButton", QVariant::fromValue(&cancelButton));
        controller.setProperty("orientationCalAreaHelpText", QVariant::fromValue(&helpText));
        nextButton.setEnabled(false);

        // ArduPilot answers the start by asking for the level position.
        controller.calibrateAccel();
        QVERIFY(controller.showOrientationCalArea());
        QTRY_VERIFY_WITH_TIMEOUT(controller.property("orientationCalDownSideInProgress").toBool(), 30000);
        QVERIFY(nextButton.isEnabled());
        QCOMPARE(controller.activeCalType(), APMSensorsComponentController::CalTypeAccel);
        QVERIFY(!_vehicle->vehicleLinkManager()->communicationLostEnabled());

        // The cancel waits for the vehicle's answer, which ends the calibration.
        controller.cancelCalibration();
        QVERIFY(controller.waitingForCancel());
        QTRY_VERIFY_WITH_TIMEOUT(!controller.waitingForCancel(), 60000);
        QCOMPARE(controller.activeCalType(), APMSensorsComponentController::CalTypeNone);
        QVERIFY(!controller.showOrientationCalArea());
        QVERIFY(_vehicle->vehicleLinkManager()->communicationLostEnabled());
        std::fprintf(stderr, "status log after cancel: %s\n", qPrintable(statusLog.lines.join(QStringLiteral(" | "))));
    }

private:
    SitlPeer          _sitl;
    QPointer<Vehicle> _vehicle;
};

VNT_TEST_APP_MAIN(APMSitlSensorsTest)
#include "APMSitlSensorsTest.moc"
