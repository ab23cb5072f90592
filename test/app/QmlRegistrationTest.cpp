// The QML vocabulary of the station: every module loads in the main window,
// creatable types instantiate, reference-only types refuse with their reason,
// the singletons resolve, and the registrations made on demand appear when
// their objects are made.

#include "AirframeComponentController.h"
#include "ADSBVehicleManager.h"
#include "AirspaceManager.h"
#include "APMFirmwarePlugin.h"
#include "LinkManager.h"
#include "MAVLinkProtocol.h"
#include "PX4FirmwarePlugin.h"
#include "SettingsManager.h"
#include "SummaryComponentController.h"
#include "VntApplication.h"
#include "VntCorePlugin.h"
#include "VntOptions.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Holds only what was logged while initTestCase had collectWarnings installed, that is, during
// startUserInterface. mainWindowLoadsEveryModule reads it later, long after the handler is gone.
QStringList      startupWarnings;
// Stays null until qInstallMessageHandler has returned in initTestCase. A message that arrives
// before then must not be forwarded, which is why collectWarnings tests the pointer.
QtMessageHandler previousHandler = nullptr;

// Installed as the Qt message handler around start-up. It keeps a copy of the text for the later
// check and takes nothing away from the normal output.
void collectWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        startupWarnings.append(message);
    }
    // Forwards whatever the type, so debug and info messages that are not kept here still reach
    // the handler installed before.
    if (previousHandler) {
        previousHandler(type, context, message);
    }
}

// One row of the tables below. Both strings go through Latin-1 conversions into a QML snippet, so
// they must be plain ASCII, and the module must offer the type in version 1.0, which _declaration
// imports.
struct TypeEntry { const char* module; const char* name; };

// Every creatable type registered up to the application's common initialisation.
const TypeEntry kCreatableTypes[] = {
    { "Vantora.Palette", "VntPalette" }, { "Vantora.Palette", "VntMapPalette" },
    { "Vantora.Templates", "HorizontalFactValueGrid" }, { "Vantora.FlightMap", "VntMapCircle" },
    { "Vantora.FlightMap", "VntMapShapeMirror" },
    { "Vantora.Controllers", "UserData" }, { "Vantora.Controllers", "DemDataController" },
    { "Vantora.Controllers", "MyDoubleValidator" }, { "Vantora.Controllers", "ParameterEditorController" },
    { "Vantora.Controllers", "ESP8266ComponentController" }, { "Vantora.Controllers", "ScreenToolsController" },
    { "Vantora.Controllers", "PlanMasterController" }, { "Vantora.Controllers", "VntFileDialogController" },
    { "Vantora.Controllers", "RCChannelMonitorController" }, { "Vantora.Controllers", "JoystickConfigController" },
    { "Vantora.Controllers", "LogDownloadController" }, { "Vantora.Controllers", "SyslinkComponentController" },
    { "Vantora.Controllers", "EditPositionDialogController" }, { "Vantora.Controllers", "RCToParamDialogController" },
    { "Vantora.Controls", "MorvikTerrainProfile" }, { "Vantora.Controls", "TerrainProfile" },
    { "Vantora.Controls", "ToolStripAction" }, { "Vantora.Controls", "ToolStripActionList" },
    { "Vantora.Controls", "VntTintedImage" },
    { "Vantora.Controllers", "FirmwareUpgradeController" }, { "Vantora.Controllers", "GeoTagController" },
    { "Vantora.Controllers", "MavlinkConsoleController" }, { "Vantora.Controllers", "MAVLinkInspectorController" },
    { "Vantora.FactSystem", "Fact" }, { "Vantora.FactSystem", "FactMetaData" },
    { "Vantora.FactSystem", "FactPanelController" },
    { "org.freedesktop.gstreamer.GLVideoItem", "GstGLVideoItem" }, { "Vantora", "LogReplayLinkController" },
};

// Every reference-only type with the reason "Reference only".
const TypeEntry kReferenceTypes[] = {
    { "Vantora", "MissionItem" }, { "Vantora", "VisualMissionItem" }, { "Vantora", "FlightPathSegment" },
    { "Vantora", "QmlObjectListModel" }, { "Vantora", "MissionCommandTree" }, { "Vantora", "CameraCalc" },
    { "Vantora", "LogReplayLink" }, { "Vantora", "InstrumentValueData" }, { "Vantora", "MAVLinkChart" },
    { "Vantora", "LinkManager" }, { "Vantora", "LinkConfiguration" }, { "Vantora", "LinkInterface" },
    { "Vantora", "MorvikMission" }, { "Vantora", "CameraMetaData" }, { "Vantora", "FlightPath" },
    { "Vantora", "MorvikPlanManager" }, { "Vantora", "WaypointItem" }, { "Vantora", "WaypointAction" },
    { "Vantora", "GeoFenceMission" }, { "Vantora", "MorvikMapPolygon" }, { "Vantora", "MotorOutputAction" },
    { "Vantora", "VntCorePlugin" }, { "Vantora", "VntOptions" }, { "Vantora", "VntFlyViewOptions" },
    { "Vantora", "VideoReceiver" },
    { "Vantora.Vehicle", "Vehicle" }, { "Vantora.Vehicle", "MissionManager" }, { "Vantora.Vehicle", "ParameterManager" },
    { "Vantora.Vehicle", "VehicleObjectAvoidance" }, { "Vantora.Vehicle", "VntCameraManager" },
    { "Vantora.Vehicle", "VntCameraControl" }, { "Vantora.Vehicle", "VntVideoStreamInfo" },
    { "Vantora.Vehicle", "LinkInterface" }, { "Vantora.Vehicle", "VehicleLinkManager" },
    { "Vantora.Vehicle", "VehicleEngineManager" },
    { "Vantora.Controllers", "MissionController" }, { "Vantora.Controllers", "GeoFenceController" },
    { "Vantora.Controllers", "RallyPointController" },
    { "Vantora.AutoPilotPlugin", "AutoPilotPlugin" }, { "Vantora.AutoPilotPlugin", "VehicleComponent" },
    { "Vantora.JoystickManager", "JoystickManager" }, { "Vantora.JoystickManager", "Joystick" },
    { "Vantora.VntPositionManager", "VntPositionManager" },
    { "Vantora.FactControls", "FactValueSliderListModel" },
    { "Vantora.FlightMap", "VntMapPolygon" }, { "Vantora.FlightMap", "VntGeoBoundingCube" },
    { "Vantora.FlightMap", "TrajectoryPoints" }, { "Vantora.Templates", "FactValueGrid" },
    { "Vantora.SettingsManager", "SettingsManager" }, { "Vantora.SettingsManager", "UnitsSettings" },
    { "Vantora.SettingsManager", "AppSettings" }, { "Vantora.SettingsManager", "AutoConnectSettings" },
    { "Vantora.SettingsManager", "VideoSettings" }, { "Vantora.SettingsManager", "FlightMapSettings" },
    { "Vantora.SettingsManager", "RTKSettings" }, { "Vantora.SettingsManager", "FlyViewSettings" },
    { "Vantora.SettingsManager", "PlanViewSettings" }, { "Vantora.SettingsManager", "BrandImageSettings" },
    { "Vantora.SettingsManager", "OfflineMapsSettings" }, { "Vantora.SettingsManager", "FirmwareUpgradeSettings" },
    { "Vantora.SettingsManager", "ADSBVehicleManagerSettings" }, { "Vantora.SettingsManager", "APMMavlinkStreamRateSettings" },
    { "Vantora.MultiVehicleManager", "MultiVehicleManager" },
    { "Vantora.VntMapEngineManager", "VntMapEngineManager" }, { "Vantora.VideoManager", "VideoManager" },
    { "Vantora.MAVLinkLogManager", "MAVLinkLogManager" },
    { "Vantora.MorvikFirmwareUpdateController", "MorvikFirmwareUpdateController" },
    { "Vantora.Airspace", "AirspaceManager" }, { "Vantora.MorvikTerrainController", "MorvikTerrainController" },
    { "Vantora.MorvikRadioController", "MorvikRadioController" }, { "Vantora.MorvikAirframeType", "MorvikAirframeType" },
    { "Vantora.MorvikVehicleSettingController", "MorvikVehicleSettingController" },
    { "Vantora.MorvikVehicleSettingController", "MorvikPosSensor" },
    { "Vantora.MorvikMissionController", "MorvikMissionController" },
    { "Vantora.MorvikUpdateManager", "MorvikUpdateManager" }, { "Vantora.MorvikMapItemManger", "MorvikMapItemManger" },
};

// Kept out of kCreatableTypes because these names come from the firmware plugins' constructors and
// not from the common initialisation. firmwarePluginControllers tries them once a
// PX4FirmwarePlugin has been made.
const char* const kPx4Controllers[] = {
    "MorvikTuningComponentController", "PX4AdvancedFlightModesController", "PX4SimpleFlightModesController",
    "AirframeComponentController", "SensorsComponentController", "SummaryComponentController",
    "PowerComponentController", "RadioComponentController",
};

// The counterpart for APMFirmwarePlugin, tried in the same test after the PX4 names.
const char* const kApmControllers[] = {
    "APMFlightModesComponentController", "APMAirframeComponentController", "APMSensorsComponentController",
    "APMFollowComponentController", "APMSubMotorComponentController",
};

} // namespace

// Qt Test runs the slots in the order they are declared, and this class depends on that. QML type
// registrations belong to the process, so a type registered in one slot stays known in all later
// ones. The first slot therefore checks that two names are still unknown, and the last slot checks
// the same names again once controllers have been constructed. A new slot that creates controllers
// or loads pages must not go before firmwarePluginControllers.
class QmlRegistrationTest : public QObject
{
    Q_OBJECT

private:
    // Separate from whatever engine shows the main window. It exists from the end of initTestCase
    // until cleanupTestCase, and every snippet and page below is created in it, so they all share
    // its singletons and import path.
    QQmlEngine* _engine = nullptr;

    // Compiles and creates qml in a fresh context of the test engine.
    // Returns the object (owned by the caller) or null with errors.
    QObject* _create(const QString& qml, QString* errors = nullptr)
    {
        // The component lives only for this call. The created object does not depend on it and
        // outlives it, which is why callers wrap the result in a QScopedPointer.
        QQmlComponent component(_engine);
        // The URL names no real file. It gives the snippet a base, so relative names resolve under
        // qrc:/qml/, and error texts refer to TestSnippet.qml.
        component.setData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/qml/TestSnippet.qml")));
        // A snippet that fails to compile is not ready, so create() is skipped and the result is
        // null. Creation itself can also fail and give null; callers see both cases alike.
        QObject* object = component.isReady() ? component.create() : nullptr;
        // The text has to be copied before the component goes out of scope. After a success it is
        // empty.
        if (errors) {
            *errors = component.errorString();
        }
        return object;
    }

    // Builds the smallest document that instantiates one type. For "Vantora" and "LinkManager" the
    // result is the lines "import QtQuick 2.15", "import Vantora 1.0" and "LinkManager { }". The
    // two-argument arg() fills both places in one pass.
    static QString _declaration(const char* module, const char* name)
    {
        return QStringLiteral("import QtQuick 2.15\nimport %1 1.0\n%2 { }\n").arg(QLatin1String(module), QLatin1String(name));
    }

    // QVERIFY2 returns from this helper only, not from the slot that called it. A loop over
    // several names therefore goes on after a failure and reports each missing type, with its
    // module and the QML error.
    void _expectCreatable(const char* module, const char* name)
    {
        QString errors;
        QScopedPointer<QObject> object(_create(_declaration(module, name), &errors));
        QVERIFY2(object, qPrintable(QStringLiteral("%1.%2: %3").arg(QLatin1String(module), QLatin1String(name), errors)));
    }

    // Being refused is not enough: the error must also contain the given reason, compared with
    // case. That tells a name nobody registered ("is not a type") from a registered type that may
    // only be referenced, since both give a null object.
    void _expectRefused(const char* module, const char* name, const QString& reason)
    {
        QString errors;
        QScopedPointer<QObject> object(_create(_declaration(module, name), &errors));
        // Checked first because an object that was created leaves the error text empty, and the
        // name then says more than the reason check could.
        QVERIFY2(!object, name);
        QVERIFY2(errors.contains(reason), qPrintable(errors));
    }

private slots:
    void initTestCase()
    {
        // Capture starts before the interface does, since later tests look for lines that are
        // printed during start-up.
        VntTestApp::captureConsole();
        // The handler surrounds only the next call, so warnings logged by later tests never enter
        // startupWarnings.
        previousHandler = qInstallMessageHandler(collectWarnings);
        // Has to come before any snippet is compiled: the application's own initialisation
        // registers the types that the tables list.
        VntTestApp::startUserInterface();
        qInstallMessageHandler(previousHandler);

        _engine = new QQmlEngine(this);
        // Lets modules that consist of a qmldir be found in the resources. Vantora.Controls, for
        // example, is looked for under qrc:/qml/Vantora/Controls.
        _engine->addImportPath(QStringLiteral("qrc:/qml"));
        // Defines the name as null in the root context, so QML that reads it gets null instead of
        // a ReferenceError.
        _engine->rootContext()->setContextProperty(QStringLiteral("debugMessageModel"), nullptr);
    }

    // The engine is deleted while the console is still captured, which keeps output from its
    // teardown inside the capture. Deleting it here also detaches it from its parent, so the test
    // object does not delete it again. If initTestCase never reached the engine, the pointer is
    // null and the delete does nothing.
    void cleanupTestCase()
    {
        delete _engine;
        _engine = nullptr;
        VntTestApp::releaseConsole();
    }

    // Runs first: the controllers must still be unregistered, and pages loaded
    // later make plugins of their own (the offline-editing vehicle's).
    void firmwarePluginControllers()
    {
        // These two refusals must precede the loops below. Creating AirframeComponentController
        // there is a first construction, after which the same names are refused with another
        // reason, as controllerTypesOnFirstConstruction expects.
        _expectRefused("Vantora.Controllers", "AiframeType", QStringLiteral("is not a type"));
        _expectRefused("Vantora.Controllers", "PosSensorType", QStringLiteral("is not a type"));
        // The controllers are registered by the firmware plugins' constructors;
        // the station's plugins exist from start-up (the mission command tree
        // asks them for their command lists), so only "once a plugin exists"
        // can be checked here.
        {
            // The plugins live only to the end of this block. The loops run after it, so they also
            // show that the registrations outlast the objects whose constructors made them.
            PX4FirmwarePlugin first;
            PX4FirmwarePlugin second;   // again: harmless
            APMFirmwarePlugin apm;
        }
        // Each name is instantiated for real, so a controller must also be constructible with no
        // arguments from QML and not merely be known by name.
        for (const char* name : kPx4Controllers) {
            _expectCreatable("Vantora.Controllers", name);
        }
        for (const char* name : kApmControllers) {
            _expectCreatable("Vantora.Controllers", name);
        }
    }

    // The main window imports every module; any missing registration or
    // qmldir shows as a warning while it loads.
    void mainWindowLoadsEveryModule()
    {
        // Without a window the warning list would say nothing about module loading, so its
        // existence is settled before the list is searched.
        QVERIFY(VntTestApp::mainWindow());
        QVERIFY(vntApp()->rootWindow());
        // Substrings, matched with case. The first three are typical QML engine texts for a
        // missing module, an unknown type and a mismatched property. The last one catches a
        // warning of any wording that is located in the main window's own file.
        const QStringList badSigns = { "is not installed", "is not a type", "Cannot assign", "MainRootWindow.qml" };
        // qAsConst keeps the range loop from detaching the list. The first offending warning ends
        // the test and is printed whole.
        for (const QString& warning : qAsConst(startupWarnings)) {
            for (const QString& sign : badSigns) {
                QVERIFY2(!warning.contains(sign), qPrintable(warning));
            }
        }
        // This line was captured during initTestCase, so the check only works while captureConsole
        // comes before startUserInterface.
        QVERIFY(!VntTestApp::consoleLines(QStringLiteral("Register Qml Singletons")).isEmpty());
    }

    // One row per type, so a failure names that type and the others still run. The bare name
    // serves as row tag, which is enough because no name occurs twice in kCreatableTypes.
    void creatableTypes_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("name");
        for (const TypeEntry& entry : kCreatableTypes) {
            QTest::newRow(entry.name) << QString::fromLatin1(entry.module) << QString::fromLatin1(entry.name);
        }
    }

    void creatableTypes()
    {
        QFETCH(QString, module);
        QFETCH(QString, name);
        // The byte arrays made by toLatin1() last until the end of the full expression, so both
        // pointers stay valid throughout the call. Storing constData() in a variable first would
        // leave it dangling.
        _expectCreatable(module.toLatin1().constData(), name.toLatin1().constData());
    }

    // Works like creatableTypes_data with a third column for the expected reason, because one type
    // words it differently from the table's entries.
    void referenceTypes_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        for (const TypeEntry& entry : kReferenceTypes) {
            // The tag includes the module because LinkInterface is listed under both Vantora and
            // Vantora.Vehicle. The bare name would give two rows with the same tag.
            QTest::newRow(QByteArray(entry.module).append('.').append(entry.name).constData())
                << QString::fromLatin1(entry.module) << QString::fromLatin1(entry.name) << QStringLiteral("Reference only");
        }
        QTest::newRow("FactGroup") << QStringLiteral("Vantora.FactSystem") << QStringLiteral("FactGroup") << QStringLiteral("ReferenceOnly");
    }

    void referenceTypes()
    {
        QFETCH(QString, module);
        QFETCH(QString, name);
        QFETCH(QString, reason);
        _expectRefused(module.toLatin1().constData(), name.toLatin1().constData(), reason);
    }

    // The double validator exposes QDoubleValidator's properties.
    void doubleValidatorProperties()
    {
        QString errors;
        // An assignment to a property the type lacks stops the snippet from compiling, so bottom
        // is covered by the creation alone, while top and decimals are also read back.
        QScopedPointer<QObject> object(_create(QStringLiteral(
            "import QtQuick 2.15\nimport Vantora.Controllers 1.0\n"
            "MyDoubleValidator { bottom: -5; top: 10.5; decimals: 2 }\n"), &errors));
        QVERIFY2(object, qPrintable(errors));
        QCOMPARE(object->property("top").toDouble(), 10.5);
        QCOMPARE(object->property("decimals").toInt(), 2);
    }

    // QML components of the qmldir modules beside and without registered types.
    void qmldirModules()
    {
        QString errors;
        // Every component is a child of a single Item, so one that is missing or broken makes the
        // whole snippet fail, and the error text tells which. The ScreenTools property
        // additionally needs a singleton to resolve through its module.
        QScopedPointer<QObject> object(_create(QStringLiteral(
            "import QtQuick 2.15\n"
            "import Vantora.FlightMap 1.0\nimport Vantora.Controls 1.0\nimport Vantora.FactControls 1.0\n"
            "import Vantora.FlightDisplay 1.0\nimport Vantora.ScreenTools 1.0\nimport Vantora.ArduPilot 1.0\nimport Vantora.PX4 1.0\n"
            "Item {\n"
            "  property bool mobile: ScreenTools.isMobile\n"
            "  VntVideoBackground { }\n  VntMapCircle { }\n  ToolStripAction { }\n  FactLabel { }\n"
            "  FlyView { }\n  APMSetupPage { }\n  PX4SetupPage { }\n"
            "}\n"), &errors));
        QVERIFY2(object, qPrintable(errors));
        QCOMPARE(object->property("mobile").toBool(), false);
    }

    // Both modules name the same link class.
    void linkInterfaceInBothModules()
    {
        QString errors;
        // The aliases V and VV keep the two equally named types apart. A reference-only type may
        // still be used as a property type, and the null value means no real link has to exist.
        QScopedPointer<QObject> object(_create(QStringLiteral(
            "import QtQuick 2.15\nimport Vantora 1.0 as V\nimport Vantora.Vehicle 1.0 as VV\n"
            "QtObject {\n"
            "  property V.LinkInterface fromVantora: null\n"
            "  property VV.LinkInterface fromVehicle: fromVantora\n"
            "}\n"), &errors));
        QVERIFY2(object, qPrintable(errors));
    }

    // Reads each singleton into a property of a plain QtObject, so the C++ side can compare what
    // QML received with what the toolbox holds. The global object is read twice to show that both
    // reads give one instance.
    void singletons()
    {
        QString errors;
        QScopedPointer<QObject> object(_create(QStringLiteral(
            "import QtQuick 2.15\nimport Vantora 1.0\nimport MAVLink 1.0\n"
            "import Vantora.ScreenToolsController 1.0\nimport Vantora.ShapeFileHelper 1.0\n"
            "QtObject {\n"
            "  property var  global1: Vantora\n"
            "  property var  global2: Vantora\n"
            "  property var  corePlugin: Vantora.corePlugin\n"
            "  property var  settingsManager: Vantora.settingsManager\n"
            "  property var  unitsConversion: Vantora.unitsConversion\n"
            "  property var  adsbVehicleManager: Vantora.adsbVehicleManager\n"
            "  property int  chargeOk: MAVLink.MAV_BATTERY_CHARGE_STATE_OK\n"
            "  property int  functionUnknown: MAVLink.MAV_BATTERY_FUNCTION_UNKNOWN\n"
            "  property bool mobile: ScreenToolsController.isMobile\n"
            "  property var  shapeFileHelper: ShapeFileHelper\n"
            "}\n"), &errors));
        QVERIFY2(object, qPrintable(errors));

        VntToolbox* toolbox = vntApp()->toolbox();
        // A name that did not resolve to an object gives null here, which the next line stops at
        // before the pointer is used.
        auto* global = object->property("global1").value<QObject*>();
        QVERIFY(global);
        // Compared by class name through the meta-object, so the test needs no header for the
        // class.
        QCOMPARE(QString::fromLatin1(global->metaObject()->className()), QStringLiteral("VantoraQmlGlobal"));
        QCOMPARE(object->property("global2").value<QObject*>(), global);
        // With the toolbox as QObject parent, the global object is destroyed along with it at the
        // latest.
        QCOMPARE(global->parent(), toolbox);
        // Already handed the toolbox when QML first sees it.
        QCOMPARE(object->property("corePlugin").value<QObject*>(), static_cast<QObject*>(toolbox->corePlugin()));
        // The cast brings both sides to QObject*, since QCOMPARE needs two values of the same
        // type.
        QCOMPARE(object->property("settingsManager").value<QObject*>(), static_cast<QObject*>(toolbox->settingsManager()));
        QVERIFY(object->property("unitsConversion").value<QObject*>());
        QCOMPARE(object->property("adsbVehicleManager").value<QObject*>(), static_cast<QObject*>(toolbox->adsbVehicleManager()));
        // Waits for the line instead of reading what has been captured so far, so output that
        // arrives a little late still counts.
        QVERIFY(VntTestApp::waitForConsoleLine(QStringLiteral("vantoraQmlGlobalSingletonFactory")));

        // These are the numbers MAVLink gives the two enum values. An int property that was never
        // set reads 0, so the 1 shows that the enum really reached QML.
        QCOMPARE(object->property("chargeOk").toInt(), 1);
        QCOMPARE(object->property("functionUnknown").toInt(), 0);
        QCOMPARE(object->property("mobile").toBool(), false);
        QVERIFY(object->property("shapeFileHelper").value<QObject*>());
    }

    // The global object forwards the protocol handler's version check and system id.
    void globalProtocolSettings()
    {
        // The global object belongs to the engine's singletons and not to this snippet, which only
        // serves to fetch it.
        QScopedPointer<QObject> object(_create(QStringLiteral(
            "import QtQuick 2.15\nimport Vantora 1.0\nQtObject { property var global: Vantora }\n")));
        QVERIFY(object);
        QObject* global = object->property("global").value<QObject*>();
        MAVLinkProtocol* protocol = vntApp()->toolbox()->mavlinkProtocol();

        // The test flips whatever value it finds instead of assuming one, so it works with either
        // stored setting and can put the old one back.
        const bool wasEnabled = protocol->versionCheckEnabled();
        // The signal is given by its signature as text because only a QObject pointer is at hand.
        // The signature must match the declared one exactly, or the spy records nothing.
        QSignalSpy checkSpy(global, SIGNAL(isVersionCheckEnabledChanged(bool)));
        // setProperty returns true only for a property the class declares. A misspelt name would
        // create a dynamic property and return false.
        QVERIFY(global->setProperty("isVersionCheckEnabled", !wasEnabled));
        QCOMPARE(protocol->versionCheckEnabled(), !wasEnabled);
        // Counted before the old value is restored, because restoring is a change too and may emit
        // again.
        QCOMPARE(checkSpy.count(), 1);
        global->setProperty("isVersionCheckEnabled", wasEnabled);

        const int oldId = protocol->getSystemId();
        QSignalSpy idSpy(global, SIGNAL(mavlinkSystemIDChanged(int)));
        // Written through the property QML uses, then read from the protocol object and from the
        // property, so both directions of the forwarding are covered.
        QVERIFY(global->setProperty("mavlinkSystemID", 42));
        QCOMPARE(protocol->getSystemId(), 42);
        QCOMPARE(global->property("mavlinkSystemID").toInt(), 42);
        QCOMPARE(idSpy.count(), 1);
        // Later tests use the same application, so they must find the system id unchanged.
        global->setProperty("mavlinkSystemID", oldId);

        // Called by name, which works only while the method is a slot or Q_INVOKABLE; otherwise
        // invokeMethod returns false. The request is withdrawn below so that it does not outlive
        // the test.
        QVERIFY(QMetaObject::invokeMethod(global, "deleteAllSettingsNextBoot"));
        QVERIFY(QSettings().value(QLatin1String(VntApplication::deleteAllSettingsKey)).toBool());
        QVERIFY(QMetaObject::invokeMethod(global, "clearDeleteAllSettingsNextBoot"));
        // Clearing has to remove the key altogether. A stored false would fail this check.
        QVERIFY(!QSettings().contains(QLatin1String(VntApplication::deleteAllSettingsKey)));
    }

    // The airspace manager reached from QML: one placeholder for every data
    // property, and region updates that change nothing.
    void airspaceThroughGlobal()
    {
        AirspaceManager* manager = vntApp()->toolbox()->airspaceManager();
        // Attached before QML touches the manager, so a change caused by reading its properties
        // would be counted as well as one caused by setROI.
        QSignalSpy visibleSpy(manager, &AirspaceManager::airspaceVisibleChanged);
        QString errors;
        // The === operator compares object identity, here for two pairs of properties.
        // Component.onCompleted runs inside create(), so both setROI calls are over before the
        // checks start. The first corner, latitude 1 and longitude 2, lies north-west of the
        // second, 0 and 3. The second call leaves out the last argument, so that argument must
        // have a default.
        QScopedPointer<QObject> object(_create(QStringLiteral(
            "import QtQuick 2.15\nimport QtPositioning 5.15\nimport Vantora 1.0\n"
            "QtObject {\n"
            "  property var manager: Vantora.airspaceManager\n"
            "  property bool samePlaceholder: manager.airspaces === manager.advisories && manager.weatherInfo === manager.flightPlan\n"
            "  property string provider: manager.providerName\n"
            "  property bool visible: manager.airspaceVisible\n"
            "  Component.onCompleted: {\n"
            "    manager.setROI(QtPositioning.coordinate(1, 2), QtPositioning.coordinate(0, 3), true, true)\n"
            "    manager.setROI(QtPositioning.coordinate(1, 2), QtPositioning.coordinate(0, 3), false)\n"
            "  }\n"
            "}\n"), &errors));
        QVERIFY2(object, qPrintable(errors));
        QCOMPARE(object->property("manager").value<QObject*>(), static_cast<QObject*>(manager));
        QVERIFY(object->property("samePlaceholder").toBool());
        QCOMPARE(object->property("provider").toString(), QStringLiteral("None"));
        QCOMPARE(object->property("visible").toBool(), false);
        QCOMPARE(visibleSpy.count(), 0);
    }

    // Every page the core plugin names loads without errors.
    void pagesLoad_data()
    {
        // Runs after initTestCase, as data functions do, so the toolbox and its core plugin
        // already exist and can be asked for their pages.
        QTest::addColumn<QUrl>("url");
        VntCorePlugin* plugin = vntApp()->toolbox()->corePlugin();
        const QVariantList pages = plugin->settingsPages() + plugin->analyzePages();
        for (const QVariant& page : pages) {
            // Settings and analyze pages are QObjects that carry their address in a "url"
            // property, whereas the toolbar indicators below hold the URL directly in the variant.
            const QUrl url = page.value<QObject*>()->property("url").toUrl();
            QTest::newRow(qPrintable(url.toString())) << url;
        }
        const QUrl mainWindow(QString::fromLatin1(VntCorePlugin::mainRootWindowUrl));
        for (int id : plugin->standardFirstRunPromptIds()) {
            // A relative prompt resource is taken from the main window's directory; an absolute
            // one passes through unchanged. With a main window at qrc:/a/Main.qml, "Prompt.qml"
            // becomes qrc:/a/Prompt.qml.
            const QUrl url = mainWindow.resolved(QUrl(plugin->firstRunPromptResource(id)));
            QTest::newRow(qPrintable(url.toString())) << url;
        }
        for (const QVariant& indicator : plugin->toolBarIndicators()) {
            QTest::newRow(qPrintable(indicator.toUrl().toString())) << indicator.toUrl();
        }
        QTest::newRow("checklist") << plugin->options()->preFlightChecklistUrl();
    }

    void pagesLoad()
    {
        QFETCH(QUrl, url);
        // Loaded from its own URL and not through _create, so relative imports and sibling files
        // resolve as they do in the application.
        QQmlComponent component(_engine, url);
        // A page that did not compile gives null here as well, so this one check covers both
        // compiling and creating, and the error text tells them apart.
        QScopedPointer<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
    }

    // Firmware plugins register their setup controllers whenever they are made.
    // The airframe and position-sensor types appear with the first controller
    // (made by QML itself above, or here) and keep their reasons.
    void controllerTypesOnFirstConstruction()
    {
        { AirframeComponentController first; AirframeComponentController second; }
        { SummaryComponentController first; SummaryComponentController second; }
        // firmwarePluginControllers saw "is not a type" for this name. The different reason now
        // proves that it has been registered since, and that it still cannot be created.
        _expectRefused("Vantora.Controllers", "AiframeType", QStringLiteral("Can only reference AirframeType"));
        _expectRefused("Vantora.Controllers", "Aiframe", QStringLiteral("Can only reference Airframe"));
        _expectRefused("Vantora.Controllers", "PosSensorType", QStringLiteral("Can only reference PosSensorType"));
    }
};

VNT_TEST_APP_MAIN(QmlRegistrationTest)

#include "QmlRegistrationTest.moc"
