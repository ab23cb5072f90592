// The ArduPilot setup pages against ArduPilot's own copter simulator (a quad
// in "+" frame with a calibrated radio): the page list in order, the Frame
// page's state and picture, the Radio and Flight Modes state, the page
// documents on its real parameters, and (under an X server) a screenshot of
// the setup view kept as a test artefact. Skipped with a message without the
// simulator.

#include "SitlStation.h"

#include "APMAirframeComponentController.h"
#include "APMAutoPilotPlugin.h"
#include "APMFlightModesComponentController.h"
#include "APMFrameClass.h"
#include "AutoConnectSettings.h"
#include "LinkManager.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "QmlObjectListModel.h"
#include "SetupPageTestSupport.h"
#include "SettingsManager.h"
#include "TCPLink.h"
#include "Vehicle.h"
#include "VehicleComponent.h"
#include "VntApplication.h"
#include "VntQmlTestHelpers.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include "VntMavlink.h"
#include "../common/VntPeerSkip.h"

#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QQuickWindow>
#include <QTest>

#include <memory>

namespace {

// Looks a page up by its exact name() and returns the first match, or nullptr when the plugin does
// not list it. The caller has to check the result. The component belongs to the plugin's list and
// must not be deleted.
VehicleComponent* page(AutoPilotPlugin* plugin, const QString& name)
{
    for (const QVariant& entry : plugin->vehicleComponents()) {
        auto* component = entry.value<VehicleComponent*>();
        if (component->name() == name) {
            return component;
        }
    }
    return nullptr;
}

} // namespace

// The slots run in declaration order and share the simulator's vehicle, the main window and one
// list of QML warnings. Each slot that judges warnings therefore clears the list before it starts,
// and setupViewScreenshot leaves the setup view open for the slot after it.
class APMSitlSetupTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!SitlPeer::available()) {
            VNT_SKIP_WITHOUT_PEER(qPrintable(QStringLiteral("ArduPilot simulator not found at %1 (set VNT_SITL_DIR): ArduPilot setup pages not tested against it")
                             .arg(SitlPeer::binary())));
        }
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        QLoggingCategory::setFilterRules(QStringLiteral("APMParameterMetaDataVerboseLog.debug=false\n"
                                                        "APMParameterMetaDataLog.debug=false"));
        VntTestApp::captureConsole();
        VntTestApp::startUserInterface();
        VntQmlTest::startCollecting();
        // The cast gives null if the main window is missing or is not a QQuickWindow, so it is
        // checked before the size is set. The fixed size keeps page layout and screenshots
        // independent of the window's default size.
        auto* window = qobject_cast<QQuickWindow*>(VntTestApp::mainWindow());
        QVERIFY(window);
        window->setWidth(1280);
        window->setHeight(720);
        // Only the simulator's vehicle: one that another program sends to the
        // autoconnect port must not become the active vehicle.
        vntApp()->toolbox()->settingsManager()->autoConnectSettings()->autoConnectUDP()->setRawValue(false);
        // A vehicle heard before the setting was switched off may still be listed. Waiting for 0
        // makes the simulator's vehicle the only one when it connects.
        QVERIFY(QTest::qWaitFor([]() { return vntApp()->toolbox()->multiVehicleManager()->vehicles()->count() == 0; }, kVntWaitMs));
        QVERIFY2(_sitl.start(), qPrintable(_sitl.error()));

        // Returns an error text, empty on success, and fills in _vehicle, which all later slots
        // use unchecked.
        const QString connected = VntSitlStation::connect(_sitl.port(), QStringLiteral("sitl"), _vehicle);
        QVERIFY2(connected.isEmpty(), qPrintable(connected));
        QVERIFY(_vehicle->apmFirmware());
        QVERIFY2(QTest::qWaitFor([&]() { return _vehicle->parameterManager()->parametersReady(); }, 180000),
                 "the simulator's parameters never arrived");
        // The version does not come with the parameters, so finished parameters do not mean it is
        // known. Any major version from 4 up is accepted.
        QVERIFY2(QTest::qWaitFor([&]() { return _vehicle->firmwareMajorVersion() >= 4; }, 30000), "no firmware version");
    }

    void cleanupTestCase()
    {
        // Runs after a failed initTestCase too. The links are closed before the simulator stops,
        // so the program does not see its vehicle drop out. Warnings raised meanwhile are still
        // collected, but nothing checks them any more.
        VntSitlStation::disconnectAll();
        _sitl.stop();
        VntQmlTest::stopCollecting();
        VntTestApp::releaseConsole();
    }

    // The quad's pages, in order.
    void pageList()
    {
        // The cast also proves that the vehicle was given the ArduPilot plugin; with another
        // plugin it yields null.
        auto* plugin = qobject_cast<APMAutoPilotPlugin*>(_vehicle->autopilot());
        QVERIFY(plugin);
        QStringList names;
        for (const QVariant& entry : plugin->vehicleComponents()) {
            names.append(entry.value<VehicleComponent*>()->name());
        }
        const QStringList expected{ "Frame", "Radio", "Flight Modes", "Sensors", "Power", "Motors", "Safety", "Tuning", "Camera" };
        // List equality goes by position, so a page that is added, renamed or moved fails here
        // even if the others are unchanged.
        QCOMPARE(names, expected);
    }

    // FRAME_CLASS 1 and FRAME_TYPE 0: set up, a "+" quad; the radio is
    // calibrated, so flight modes need nothing first.
    void frameAndRadio()
    {
        AutoPilotPlugin* plugin = _vehicle->autopilot();
        VehicleComponent* frame = page(plugin, QStringLiteral("Frame"));
        QVERIFY(frame);
        QVERIFY(frame->requiresSetup());
        QVERIFY(frame->setupComplete());

        APMAirframeComponentController controller;
        APMFrameClass* quad = nullptr;
        // The model is searched by class number because the position of an entry says nothing
        // about its class.
        for (int i = 0; i < controller.frameClassModel()->count(); i++) {
            auto* entry = controller.frameClassModel()->value<APMFrameClass*>(i);
            if (entry->frameClass() == 1) {
                quad = entry;
            }
        }
        QVERIFY(quad);
        // The controller has to carry the vehicle's FRAME_TYPE of 0 into the quad's entry, and the
        // picture has to follow from that type.
        QCOMPARE(quad->frameType(), 0);
        QCOMPARE(quad->imageResource(), QStringLiteral("/qmlimages/Airframe/QuadRotorPlus"));
        QVERIFY(quad->frameTypeEnumValues().contains(QVariant(0)));

        if (VehicleComponent* radio = page(plugin, QStringLiteral("Radio"))) {
            QVERIFY(radio->setupComplete());
        }
        VehicleComponent* flightModes = page(plugin, QStringLiteral("Flight Modes"));
        QVERIFY(flightModes);
        // The result names the page that has to be set up first; an empty text means that nothing
        // blocks Flight Modes.
        QCOMPARE(plugin->prerequisiteSetup(flightModes), QString());

        APMFlightModesComponentController modes;
        QCOMPARE(modes.modeParamPrefix(), QStringLiteral("FLTMODE"));
        QVERIFY(modes.simpleModesSupported());
        QCOMPARE(modes.channelOptionEnabled().count(), 11);
    }

    void documents_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("frame")          << "qrc:/qml/APMAirframeComponent.qml";
        QTest::newRow("frame summary")  << "qrc:/qml/APMAirframeComponentSummary.qml";
        QTest::newRow("modes")          << "qrc:/qml/APMFlightModesComponent.qml";
        QTest::newRow("modes summary")  << "qrc:/qml/APMFlightModesComponentSummary.qml";
    }

    void documents()
    {
        QFETCH(QString, url);
        // Drops warnings left by start-up and by earlier rows, so a failure belongs to the page of
        // this row.
        VntQmlTest::qmlWarnings().clear();
        std::unique_ptr<QObject> document(SetupPageTestSupport::createPage(url));
        QVERIFY(document);
        // Lets the event loop run, since bindings and delayed loads can warn after createPage has
        // returned.
        QTest::qWait(300);
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
    }

    // The setup view lists the simulator's pages; under an X server a
    // screenshot is kept.
    void setupViewScreenshot()
    {
        auto* window = qobject_cast<QQuickWindow*>(VntTestApp::mainWindow());
        VntQmlTest::qmlWarnings().clear();
        // The method is called by name at run time, so a renamed QML function is not a compile
        // error; invokeMethod returns false and the check fails here.
        QVERIFY(QMetaObject::invokeMethod(window, "showSetupView"));
        QObject* loader = VntQmlTest::findItem(window->contentItem(), QStringLiteral("setupViewLoader"));
        QVERIFY(loader);
        // The loader's item is null until the view has been created, so it is polled before it is
        // read.
        QTRY_VERIFY(loader->property("item").value<QObject*>());
        QObject* view = loader->property("item").value<QObject*>();
        // The view fills its own list, so the count is polled until it matches the plugin's, nine
        // for the quad.
        QTRY_COMPARE(view->property("components").toList().count(), _vehicle->autopilot()->vehicleComponents().count());
        QTest::qWait(1000);
        // Only the picture depends on the X server; the warnings below are checked on every
        // platform.
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            // Pictures go to VNT_TEST_ARTEFACTS, or to the current directory when it is not set.
            // mkpath also succeeds if the folder already exists.
            const QString folder = qEnvironmentVariable("VNT_TEST_ARTEFACTS", QDir::currentPath());
            QVERIFY(QDir().mkpath(folder));
            const QString file = QDir(folder).filePath(QStringLiteral("APMSitlSetupView.png"));
            QVERIFY(window->grabWindow().save(file));
            qInfo() << "Saved" << file;
        }
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
    }

    // Every view and every page of the window, with the simulator connected,
    // opens without a QML error (a TypeError on a page is one). Under an X
    // server each is kept as a screenshot, APMSitl-<view>-<page>.png.
    void everyPageOpensWithoutErrors()
    {
        auto* window = qobject_cast<QQuickWindow*>(VntTestApp::mainWindow());
        QVERIFY(window);
        // Cleared once for the whole walk and read only at its end, so one run reports the script
        // errors of all views together and does not stop at the first bad page.
        VntQmlTest::qmlWarnings().clear();
        const bool screenshots = QGuiApplication::platformName() == QLatin1String("xcb");
        const QString folder = qEnvironmentVariable("VNT_TEST_ARTEFACTS", QDir::currentPath());
        QVERIFY(QDir().mkpath(folder));
        // Waits even when no picture is taken, because the wait is what gives a page time to load
        // and run its scripts. Spaces in the file name become underscores: "setup" with "Flight
        // Modes" gives APMSitl-setup-Flight_Modes.png. A picture that cannot be saved does not
        // fail the test.
        const auto shoot = [&](const QString& view, const QString& page) {
            QTest::qWait(1500);
            if (screenshots) {
                QString name = QStringLiteral("APMSitl-%1-%2.png").arg(view, page);
                name.replace(QLatin1Char(' '), QLatin1Char('_'));
                window->grabWindow().save(QDir(folder).filePath(name));
            }
        };

        QVERIFY(QMetaObject::invokeMethod(window, "showFlyView"));
        shoot(QStringLiteral("fly"), QStringLiteral("map"));
        QVERIFY(QMetaObject::invokeMethod(window, "showPlanView"));
        shoot(QStringLiteral("plan"), QStringLiteral("map"));

        QVERIFY(QMetaObject::invokeMethod(window, "showSetupView"));
        QObject* loader = VntQmlTest::findItem(window->contentItem(), QStringLiteral("setupViewLoader"));
        QVERIFY(loader);
        QTRY_VERIFY(loader->property("item").value<QObject*>());
        QObject* setup = loader->property("item").value<QObject*>();
        const QVariantList components = setup->property("components").toList();
        QVERIFY(components.count() > 1);
        // The bound is inclusive on purpose: the index after the last component is the Parameters
        // page. With nine components, 0 to 8 are their pages and 9 is Parameters. The comparison
        // with count() when the name is chosen keeps components[9] from being read.
        for (int i = 0; i <= components.count(); i++) {
            setup->setProperty("currentIndex", i);
            shoot(QStringLiteral("setup"), i < components.count() ? components[i].value<VehicleComponent*>()->name() : QStringLiteral("Parameters"));
        }

        // Each pair holds the window function that opens a view and the object name of the page
        // list inside it. A new view with such a list only needs another pair.
        for (const auto& view : { qMakePair(QStringLiteral("showSettingsView"), QStringLiteral("settingsPageList")),
                                  qMakePair(QStringLiteral("showAnalyzeView"), QStringLiteral("analyzePageList")) }) {
            // The temporary byte array lives until the end of the full expression, so the char
            // pointer stays valid throughout the call.
            QVERIFY(QMetaObject::invokeMethod(window, view.first.toLatin1().constData()));
            QObject* list = nullptr;
            // The list exists only once its view has loaded, so the search is repeated and assigns
            // list on each try, until it is found or the wait runs out.
            QTRY_VERIFY((list = VntQmlTest::findItem(window->contentItem(), view.second)) != nullptr);
            const QVariantList pages = list->property("pages").toList();
            for (int i = 0; i < pages.count(); i++) {
                list->setProperty("currentIndex", i);
                QObject* pageInfo = pages[i].value<QObject*>();
                // An entry may be an object with a title property or a plain map with a title key;
                // both are read. Without a title the index names the picture, as in
                // APMSitl-analyzePageList-0.png.
                const QString title = pageInfo ? pageInfo->property("title").toString()
                                               : pages[i].toMap().value(QStringLiteral("title")).toString();
                shoot(view.second, title.isEmpty() ? QString::number(i) : title);
            }
        }
        // Leaves the last page before the warnings are read, so errors raised while it closes
        // count as well.
        QVERIFY(QMetaObject::invokeMethod(window, "showFlyView"));
        // A page's script error (a call of something that is not a function,
        // a name that is not defined) is a page that does not work.
        const QStringList scriptErrors = VntQmlTest::qmlWarnings().filter(QRegularExpression(QStringLiteral("TypeError|ReferenceError")));
        // Narrower than the check in documents(), which fails on any warning: here other warnings
        // pass, and only lines containing TypeError or ReferenceError count.
        QVERIFY2(scriptErrors.isEmpty(), qPrintable(scriptErrors.join('\n')));
    }

private:
    SitlPeer          _sitl;
    QPointer<Vehicle> _vehicle;
};

VNT_TEST_APP_MAIN(APMSitlSetupTest)
#include "APMSitlSetupTest.moc"
