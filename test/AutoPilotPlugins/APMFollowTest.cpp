// The ArduPilot follow-me page: the station-side offsets in their settings
// group, the rover test, and the page and summary documents with a simulated
// ArduPilot rover and copter.

#include "../Vehicle/VehicleTestFixture.h"

#include "APMFollowComponentController.h"
#include "Fact.h"
#include "SetupPageTestSupport.h"
#include "SimulatedParameterServer.h"
#include "VntQmlTestHelpers.h"
#include "VntTestApp.h"

#include "VntMavlink.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSettings>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// Connects a simulated ArduPilot vehicle with a full set of follow parameters. Only the vehicle
// type and FOLL_OFS_TYPE vary between tests.
bool connectArduPilot(ConnectedVehicle& c, uint8_t systemId, int type, int offsetType = 0)
{
    return c.connectWithParameters(systemId, [type, offsetType, &c](SimulatedParameterServer* server) {
        // The simulated vehicle is fetched inside the callback, so it need not exist before
        // connectWithParameters() runs.
        SimulatedVehicle* sim = c.sim.get();
        sim->setAutopilot(MAV_AUTOPILOT_ARDUPILOTMEGA);
        sim->setVehicleType(uint8_t(type));
        sim->setBaseMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED);
        // ArduPilot sends integer parameters as ordinary float numbers, not as integer bytes
        // packed into the float field, so the simulated server has to do the same.
        server->setFloatValuesOnWire(true);
        server->setInt(QStringLiteral("FOLL_ENABLE"), MAV_PARAM_TYPE_INT8, 1);
        server->setInt(QStringLiteral("FOLL_SYSID"), MAV_PARAM_TYPE_INT16, 0);
        server->setInt(QStringLiteral("FOLL_OFS_TYPE"), MAV_PARAM_TYPE_INT8, offsetType);
        server->setInt(QStringLiteral("FOLL_ALT_TYPE"), MAV_PARAM_TYPE_INT8, 1);
        server->setInt(QStringLiteral("FOLL_YAW_BEHAVE"), MAV_PARAM_TYPE_INT8, 1);
        // X and Y differ from the 3.54 that resetToSupported() expects, so that test can tell
        // written values from these. Z is already the -5 it expects.
        server->setFloat(QStringLiteral("FOLL_OFS_X"), 3);
        server->setFloat(QStringLiteral("FOLL_OFS_Y"), 4);
        server->setFloat(QStringLiteral("FOLL_OFS_Z"), -5);
        server->setFloat(QStringLiteral("FOLL_DIST_MAX"), 100);
        server->setInt(QStringLiteral("BATT_MONITOR"), MAV_PARAM_TYPE_INT8, 4);
        server->setInt(QStringLiteral("BATT_CAPACITY"), MAV_PARAM_TYPE_INT32, 3300);
    });
}

} // namespace

// The tests share one user interface and the APMFollow settings group. Those that depend on the
// station-side offsets therefore clear the group before they create a controller or page.
class APMFollowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        QLoggingCategory::setFilterRules(QStringLiteral("APMParameterMetaDataVerboseLog.debug=false\n"
                                                        "APMParameterMetaDataLog.debug=false"));
        StationFixture::keepDownloadsOnLoopback();
        VntTestApp::captureConsole();
        VntTestApp::startUserInterface();
        // Collection runs for the whole test case, so each test that checks warnings clears the
        // list before it creates its page.
        VntQmlTest::startCollecting();
    }

    void cleanupTestCase()
    {
        VntQmlTest::stopCollecting();
        VntTestApp::releaseConsole();
    }

    void offsetsAndRover_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("rover");
        QTest::newRow("copter") << int(MAV_TYPE_QUADROTOR) << false;
        QTest::newRow("rover")  << int(MAV_TYPE_GROUND_ROVER) << true;
        // A surface boat counts as a rover here, not only the ground rover type.
        QTest::newRow("boat")   << int(MAV_TYPE_SURFACE_BOAT) << true;
    }

    void offsetsAndRover()
    {
        QFETCH(int, type);
        QFETCH(bool, rover);
        // Settings outlive a test and even the process. Without this, 90 degrees left by an
        // interrupted run would replace the default of 45 expected below.
        QSettings().remove(QStringLiteral("APMFollow"));
        ConnectedVehicle c;
        QVERIFY(connectArduPilot(c, 71, type));
        {
            // This controller is destroyed at the end of the block, so the next one has to get its
            // values from the settings, not from a live object.
            APMFollowComponentController controller;
            QCOMPARE(controller.property("roverFirmware").toBool(), rover);
            // A fresh settings file: 45 degrees, 5 m, 5 m.
            QCOMPARE(controller.angle()->rawValue().toDouble(), 45.0);
            QCOMPARE(controller.distance()->rawValue().toDouble(), 5.0);
            QCOMPARE(controller.height()->rawValue().toDouble(), 5.0);
            QCOMPARE(controller.angle()->cookedUnits(), QStringLiteral("deg"));
            QCOMPARE(controller.angle()->shortDescription(), QStringLiteral("Angle from ground station to vehicle"));
            QCOMPARE(controller.height()->shortDescription(), QStringLiteral("Vertical distance from Launch (home) position to vehicle"));
            // Both values differ from their defaults of 45 and 5, so finding them again proves
            // that they were stored.
            controller.angle()->setRawValue(90.0);
            controller.distance()->setRawValue(12.5);
        }
        // Kept in the settings group for the next page.
        APMFollowComponentController again;
        QCOMPARE(again.angle()->rawValue().toDouble(), 90.0);
        QCOMPARE(again.distance()->rawValue().toDouble(), 12.5);
        // Reads the key directly, which also pins its group and name; renaming either would lose
        // the values users have stored.
        QCOMPARE(QSettings().value(QStringLiteral("APMFollow/angle")).toDouble(), 90.0);
        // A failed check returns before this line, which is why the tests also clear the group at
        // their start.
        QSettings().remove(QStringLiteral("APMFollow"));
    }

    // "Reset To Supported Settings" points the vehicle at this station with the
    // station-side offsets: 45 degrees and 5 m make 3.54 m north and east, 5 m up.
    void resetToSupported()
    {
        QSettings().remove(QStringLiteral("APMFollow"));
        ConnectedVehicle c;
        // Offset type 1 makes the page treat the vehicle's settings as unsupported, and that is
        // what shows the reset button.
        QVERIFY(connectArduPilot(c, 73, MAV_TYPE_QUADROTOR, 1 /* offsets relative to the lead's heading */));
        VntQmlTest::qmlWarnings().clear();
        std::unique_ptr<QObject> page(SetupPageTestSupport::createPage(QStringLiteral("qrc:/qml/APMFollowComponent.qml")));
        QVERIFY(page);
        QObject* reset = VntQmlTest::findItem(page.get(), QStringLiteral("resetFollow"));
        QVERIFY(reset);
        QTRY_VERIFY(reset->property("visible").toBool());
        // Emits the button's signal directly, with no mouse event. The call returns false if the
        // object has no such signal.
        QVERIFY(QMetaObject::invokeMethod(reset, "clicked"));
        // Reads the station's copy of a parameter, not the simulated vehicle's, so the write
        // itself is checked separately below.
        const auto value = [&c](const char* name) { return c.parameters->getParameter(-1, QString::fromLatin1(name))->rawValue().toDouble(); };
        // Only this value is waited for. The ones after it are compared at once, so the page must
        // have set them all by the time this one matches.
        QTRY_COMPARE(int(value("FOLL_SYSID")), c.station.protocol->getSystemId());
        QCOMPARE(int(value("FOLL_OFS_TYPE")), 0);
        QCOMPARE(int(value("FOLL_ALT_TYPE")), 1);
        QCOMPARE(int(value("FOLL_YAW_BEHAVE")), 1);
        // 5 m at 45 degrees is 5 × 0.7071 = 3.5355 m on both axes. The tolerance of 0.01 allows
        // for float rounding.
        QVERIFY(std::fabs(value("FOLL_OFS_X") - 3.5355) < 0.01);
        QVERIFY(std::fabs(value("FOLL_OFS_Y") - 3.5355) < 0.01);
        // The offset points down, so a height of 5 m above is stored as -5, and adding 5 must give
        // about 0.
        QVERIFY(std::fabs(value("FOLL_OFS_Z") + 5.0) < 0.01);
        // Written to the vehicle.
        QTRY_VERIFY(c.server->setRequests(QStringLiteral("FOLL_OFS_X")) >= 1);
        // The button hides once the parameters match the supported settings.
        QTRY_VERIFY(!reset->property("visible").toBool());
        // The vehicle keeps what was written: the page stays supported.
        QTest::qWait(1500);
        QVERIFY(!reset->property("visible").toBool());
        // The reset must not raise any message to the user.
        QVERIFY2(VntQmlTest::appMessages().isEmpty(), qPrintable(VntQmlTest::appMessages().join('\n')));
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            const QString folder = qEnvironmentVariable("VNT_TEST_ARTEFACTS", QDir::currentPath());
            QTest::qWait(300);
            auto* window = qobject_cast<QQuickWindow*>(VntTestApp::mainWindow());
            QVERIFY(window && window->grabWindow().save(QDir(folder).filePath(QStringLiteral("APMFollow-supported.png"))));
        }
        // Checked last, so that warnings from the click and from the redraw after it are included.
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
    }

    void documentsLoad_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("type");
        QTest::newRow("page copter")    << "qrc:/qml/APMFollowComponent.qml" << int(MAV_TYPE_QUADROTOR);
        QTest::newRow("page rover")     << "qrc:/qml/APMFollowComponent.qml" << int(MAV_TYPE_GROUND_ROVER);
        QTest::newRow("summary copter") << "qrc:/qml/APMFollowComponentSummary.qml" << int(MAV_TYPE_QUADROTOR);
    }

    void documentsLoad()
    {
        QFETCH(QString, url);
        QFETCH(int, type);
        ConnectedVehicle c;
        // The offset type stays at its default of 0 here, unlike in resetToSupported().
        QVERIFY(connectArduPilot(c, 72, type));
        VntQmlTest::qmlWarnings().clear();
        std::unique_ptr<QObject> page(SetupPageTestSupport::createPage(url));
        QVERIFY(page);
        // Lets bindings and delayed work in the document run, so that their warnings are collected
        // before the check.
        QTest::qWait(200);
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
        if (url.endsWith(QLatin1String("APMFollowComponent.qml"))) {
            QObject* enable = VntQmlTest::findItem(page.get(), QStringLiteral("enableFollow"));
            QVERIFY(enable);
            // The simulated vehicle has FOLL_ENABLE at 1, so the box must already be checked when
            // the page opens.
            QVERIFY(enable->property("checked").toBool());
            // Under an X server, a picture for review.
            if (QGuiApplication::platformName() == QLatin1String("xcb")) {
                const QString folder = qEnvironmentVariable("VNT_TEST_ARTEFACTS", QDir::currentPath());
                QVERIFY(QDir().mkpath(folder));
                QTest::qWait(300);
                auto* window = qobject_cast<QQuickWindow*>(VntTestApp::mainWindow());
                // The type number in the file name keeps the rover's picture from overwriting the
                // copter's.
                QVERIFY(window && window->grabWindow().save(QDir(folder).filePath(QStringLiteral("APMFollow-%1.png").arg(type))));
            }
        }
    }
};

VNT_TEST_APP_MAIN(APMFollowTest)
#include "APMFollowTest.moc"
