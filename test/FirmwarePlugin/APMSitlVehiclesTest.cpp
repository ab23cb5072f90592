// ArduPilot's own plane, quad plane and rover simulators (ArduPilot 4.5)
// through the station: each connects with its plugin, offers its mode list,
// downloads its parameters with the kind's metadata, and takes a mode change.
//
// The simulators are looked for where SitlPeer::directory() says (shared/sitl
// beside the source tree, or $VNT_SITL_DIR); without them the test is skipped
// with a message, or fails under CI=true. Waits are bounded and generous.

#include "../Vehicle/VehicleTestFixture.h"
#include "SitlPeer.h"

#include "APMFirmwarePlugin.h"
#include "ArduPlaneFirmwarePlugin.h"
#include "ArduRoverFirmwarePlugin.h"
#include "ParameterManager.h"
#include "TCPLink.h"
#include "Vehicle.h"
#include "VntTestApp.h"

#include "VntMavlink.h"
#include "../common/VntPeerSkip.h"

#include <QPointer>
#include <QtTest>

#include <cstdio>


// Starts real simulator processes and checks what the station makes of them, one process and one
// station per table row. A row gives the binary, model and defaults to start, then the answers to
// expect; vehicleKinds() runs them in a fixed order, because the steps build on each other. The
// TCP link needs the port of a started simulator, the vehicle exists only once it has been heard
// on that link, and the mode change waits until the parameters are in and start-up is over. The
// console capture and user interface are shared by the rows.
class APMSitlVehiclesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Both binaries are checked before a row runs, so one missing simulator stops the whole
        // class, not just its own rows.
        for (const char* binary : { "arduplane", "ardurover" }) {
            const QString path = SitlPeer::directory() + QLatin1Char('/') + QLatin1String(binary);
            if (!QFileInfo(path).isExecutable()) {
                VNT_SKIP_WITHOUT_PEER(qPrintable(QStringLiteral("ArduPilot simulator not found at %1: plane and rover integration not tested").arg(path)));
            }
        }
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        QLoggingCategory::setFilterRules(QStringLiteral("APMParameterMetaDataVerboseLog.debug=false\n"
                                                        "APMParameterMetaDataLog.debug=false\n"
                                                        "ParameterManagerVerbose1Log.debug=false"));
        StationFixture::keepDownloadsOnLoopback();
        VntTestApp::captureConsole();
        VntTestApp::startUserInterface();
    }

    void cleanupTestCase()
    {
        VntTestApp::releaseConsole();
    }

    void vehicleKinds_data()
    {
        QTest::addColumn<QString>("binary");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("defaults");
        QTest::addColumn<QString>("plugin");
        QTest::addColumn<QString>("metaData");
        QTest::addColumn<QString>("newMode");
        QTest::addColumn<int>("modeCount");
        QTest::newRow("plane")     << "arduplane" << "plane"     << "plane.parm"     << "ArduPlaneFirmwarePlugin"
                                   << "Plane.4.0" << "FBW A" << 22;
        // Same binary as the plane row, with only model and defaults changed. Plugin, metadata and
        // the 22 modes therefore stay the same, and the mode asked for is one that needs the quad
        // plane model.
        QTest::newRow("quadplane") << "arduplane" << "quadplane" << "quadplane.parm" << "ArduPlaneFirmwarePlugin"
                                   << "Plane.4.0" << "QuadPlane Hover" << 22;
        QTest::newRow("rover")     << "ardurover" << "rover"     << "rover.parm"     << "ArduRoverFirmwarePlugin"
                                   << "Rover.4.0" << "Hold" << 10;
    }

    void vehicleKinds()
    {
        QFETCH(QString, binary);
        QFETCH(QString, model);
        QFETCH(QString, defaults);
        QFETCH(QString, plugin);
        QFETCH(QString, metaData);
        QFETCH(QString, newMode);
        QFETCH(int, modeCount);

        const uint8_t systemId = 41;
        // Declared ahead of the station, so it is destroyed after it: the station is torn down
        // while its peer still exists.
        SitlPeer simulator;
        simulator.setVehicle(binary, model, defaults);
        simulator.setSystemId(systemId);
        QVERIFY2(simulator.start(), qPrintable(simulator.error()));

        StationFixture station;
        auto* config = new TCPConfiguration(QStringLiteral("sitl-%1").arg(model));
        config->setHost(QStringLiteral("127.0.0.1"));
        config->setPort(simulator.port());
        QVERIFY(station.linkManager->createConnectedLink(station.linkManager->_registerConfiguration(config)));
        Vehicle* vehicle = station.waitForVehicle(systemId, 60000);
        QVERIFY2(vehicle, "the simulator's vehicle was never heard");

        // Compares the exact class name, so a base class or a subclass of the expected plugin does
        // not pass.
        QCOMPARE(QString::fromLatin1(vehicle->firmwarePlugin()->metaObject()->className()), plugin);
        QCOMPARE(vehicle->flightModes().count(), modeCount);

        ParameterManager* parameters = vehicle->parameterManager();
        QTRY_VERIFY_WITH_TIMEOUT(parameters->parametersReady(), 240000);
        const int count = parameters->componentParameterNames(1).count();
        std::fprintf(stderr, "%s: %d parameters, firmware %d.%d, mode %s\n", qPrintable(model), count,
                     vehicle->firmwareMajorVersion(), vehicle->firmwareMinorVersion(), qPrintable(vehicle->flightMode()));
        // A floor, not an exact figure, since the number depends on the firmware and its defaults:
        // 500 fails, 501 passes.
        QVERIFY2(count > 500, qPrintable(QString::number(count)));
        QVERIFY2(vehicle->firmwarePlugin()->internalParameterMetaDataFile(vehicle).contains(metaData),
                 qPrintable(vehicle->firmwarePlugin()->internalParameterMetaDataFile(vehicle)));

        // A mode change the vehicle takes and reports.
        // Past its start-up ("Initializing"), or it overrides the change.
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->flightMode() != QLatin1String("Unknown")
                                 && vehicle->flightMode() != QLatin1String("Initializing"), 60000);
        QTest::qWait(1000);
        // Guards the last check: a vehicle already in the new mode, say a rover that starts in
        // Hold, would pass it without having changed anything.
        QVERIFY(vehicle->flightMode() != newMode);
        vehicle->setFlightMode(newMode);
        QTRY_COMPARE_WITH_TIMEOUT(vehicle->flightMode(), newMode, 30000);
    }
};

VNT_TEST_APP_MAIN(APMSitlVehiclesTest)
#include "APMSitlVehiclesTest.moc"
