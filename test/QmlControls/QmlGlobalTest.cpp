// The QML global object: its tools, the stored flight-map position and zoom,
// the settings helpers, the firmware support rules, the segment test and the
// altitude-mode texts.

#include "FirmwarePluginManager.h"
#include "VantoraQmlGlobal.h"
#include "VntApplication.h"
#include "VntPalette.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

// Checks the QML global object against the running test application: what it exposes, when its
// setters emit signals, and what it leaves in the settings. Apart from the initial settings check
// and the static firmware rule, each test builds its own instance through _makeGlobal(), while the
// application, its toolbox and the settings file are shared by all of them. Qt Test runs the slots
// in declaration order, so a value one test stores is still there for the next. Tests that change
// shared settings therefore either use keys of their own, put the old value back, or, like the map
// position test, expect to be the first to write.
class QmlGlobalTest : public QObject
{
    Q_OBJECT

private:
    // Construction alone is not the whole setup: setToolbox() follows as a second step, and every
    // test relies on both having run. The caller owns the result, so the instance ends with the
    // test, or earlier through reset().
    static std::unique_ptr<VantoraQmlGlobal> _makeGlobal()
    {
        auto global = std::make_unique<VantoraQmlGlobal>(vntApp(), vntApp()->toolbox());
        global->setToolbox(vntApp()->toolbox());
        return global;
    }

private slots:
    // Qt Test calls this slot by its name before the others, and a failure here skips them all, so
    // no test writes settings once this check has failed.
    void initTestCase()
    {
        // Tests run against a settings file of their own.
        QVERIFY(QSettings().fileName().startsWith(qEnvironmentVariable("VNT_TEST_HOME")));
    }

    void toolsAndConstants()
    {
        auto global = _makeGlobal();
        VntToolbox* toolbox = vntApp()->toolbox();
        QCOMPARE(global->multiVehicleManager(), toolbox->multiVehicleManager());
        QCOMPARE(global->linkManager(), toolbox->linkManager());
        QCOMPARE(global->corePlugin(), toolbox->corePlugin());
        QCOMPARE(global->settingsManager(), toolbox->settingsManager());
        QVERIFY(global->globalPalette());
        // The palette is a QObject child of the global object, so it is deleted with it and must
        // not be kept beyond the instance's life.
        QCOMPARE(global->globalPalette()->parent(), global.get());
        QVERIFY(global->globalPalette()->colorGroupEnabled());
        QVERIFY(!global->taisyncManager());
        QVERIFY(!global->microhardManager());
        // Reading through property() takes the route QML takes, by name. A missing or renamed
        // property yields an invalid QVariant, which converts to 0 or an empty string and fails
        // the comparison.
        QCOMPARE(global->property("flightMapInitialZoom").toDouble(), 17.0);
        QCOMPARE(global->property("missionFileExtension").toString(), QStringLiteral("mission"));
        QCOMPARE(global->property("parameterFileExtension").toString(), QStringLiteral("params"));
        QCOMPARE(global->property("telemetryFileExtension").toString(), QStringLiteral("tlog"));
        QCOMPARE(global->property("zOrderVehicles").toDouble(), 49.0);
        QCOMPARE(global->property("zOrderWaypointLines").toDouble(), 47.0);
        QCOMPARE(global->property("appName").toString(), QCoreApplication::applicationName());
        // The type itself is compared because toInt() or toBool() would hide a change: the first
        // flag is exposed to QML as a number, the second as a bool.
        QCOMPARE(global->property("apmFirmwareSupported").userType(), int(QMetaType::Int));
        QCOMPARE(global->property("px4ProFirmwareSupported").userType(), int(QMetaType::Bool));
    }

    // First start: latitude 0, longitude 0, zoom 2. A two-dimensional
    // position is stored once; one with an altitude never equals the stored
    // one, so every write of it is stored again.
    void flightMapPosition()
    {
        auto global = _makeGlobal();
        // Holds only while the settings contain no map position, so no earlier test may store one.
        QCOMPARE(global->flightMapPosition(), QGeoCoordinate(0, 0));
        QCOMPARE(global->flightMapZoom(), 2.0);

        QSignalSpy spy(global.get(), &VantoraQmlGlobal::flightMapPositionChanged);
        global->setFlightMapPosition(QGeoCoordinate(47.5, 8.25));
        global->setFlightMapPosition(QGeoCoordinate(47.5, 8.25));
        QCOMPARE(spy.count(), 1);
        // The stored position has no altitude, so both writes differ from it and both emit: 1 + 2
        // = 3 signals.
        global->setFlightMapPosition(QGeoCoordinate(47.5, 8.25, 100));
        global->setFlightMapPosition(QGeoCoordinate(47.5, 8.25, 100));
        QCOMPARE(spy.count(), 3);
        // The signal carries the coordinate as passed in, with its altitude of 100, while the
        // getter returns the two-dimensional position, whose altitude is NaN.
        QCOMPARE(spy.last().first().value<QGeoCoordinate>().altitude(), 100.0);
        QVERIFY(std::isnan(global->flightMapPosition().altitude()));

        QSignalSpy zoomSpy(global.get(), &VantoraQmlGlobal::flightMapZoomChanged);
        global->setFlightMapZoom(12.5);
        global->setFlightMapZoom(12.5);
        QCOMPARE(zoomSpy.count(), 1);
        // NaN compares unequal to everything, so this write emits, and so does the return to 12.5:
        // 1 + 2 = 3 signals. Ending on 12.5 also leaves a real number for the settings checks
        // below.
        global->setFlightMapZoom(std::numeric_limits<double>::quiet_NaN());
        global->setFlightMapZoom(12.5);
        QCOMPARE(zoomSpy.count(), 3);

        QSettings settings;
        settings.beginGroup("FlightMapPosition");
        QCOMPARE(settings.value("Latitude").toDouble(), 47.5);
        QCOMPARE(settings.value("Longitude").toDouble(), 8.25);
        QCOMPARE(settings.value("FlightMapZoom").toDouble(), 12.5);

        // A new instance reads what was stored.
        global.reset();
        auto fresh = _makeGlobal();
        QCOMPARE(fresh->flightMapPosition(), QGeoCoordinate(47.5, 8.25));
        QCOMPARE(fresh->flightMapZoom(), 12.5);
    }

    void globalSettings()
    {
        auto global = _makeGlobal();
        QCOMPARE(global->loadGlobalSetting("NeverWritten", "fallback"), QStringLiteral("fallback"));
        global->saveGlobalSetting("Key", "value");
        QCOMPARE(global->loadGlobalSetting("Key", "fallback"), QStringLiteral("value"));
        // The helpers put their keys under the VntQml group, so "Key" is found as "VntQml/Key"
        // from outside.
        QCOMPARE(QSettings().value("VntQml/Key").toString(), QStringLiteral("value"));

        QCOMPARE(global->loadBoolGlobalSetting("NeverWrittenBool", true), true);
        global->saveBoolGlobalSetting("Flag", false);
        // The default is the opposite of the stored value, so a load that ignored the stored false
        // would return true and fail.
        QCOMPARE(global->loadBoolGlobalSetting("Flag", true), false);

        // Visible to a later reader of the file.
        QSettings reader(QSettings().fileName(), QSettings::IniFormat);
        QCOMPARE(reader.value("VntQml/Key").toString(), QStringLiteral("value"));

        global->deleteAllSettingsNextBoot();
        QVERIFY(QSettings().value("DeleteAllSettingsNextBoot").toBool());
        // Clearing removes the key instead of storing false. It also keeps the request from
        // staying behind in the settings file.
        global->clearDeleteAllSettingsNextBoot();
        QVERIFY(!QSettings().contains("DeleteAllSettingsNextBoot"));
    }

    void skipSetupPageAndVersionCheck()
    {
        auto global = _makeGlobal();
        QSignalSpy skipSpy(global.get(), &VantoraQmlGlobal::skipSetupPageChanged);
        // A new instance starts with false, so this write changes nothing and emits nothing; only
        // the switch to true is counted.
        global->setSkipSetupPage(false);
        global->setSkipSetupPage(true);
        QCOMPARE(skipSpy.count(), 1);

        QSignalSpy versionSpy(global.get(), &VantoraQmlGlobal::isVersionCheckEnabledChanged);
        const bool enabled = global->isVersionCheckEnabled();
        // Unlike the skip flag, this setter emits even when the value stays the same.
        global->setIsVersionCheckEnabled(enabled);
        QCOMPARE(versionSpy.count(), 1);
        global->setIsVersionCheckEnabled(!enabled);
        QCOMPARE(global->isVersionCheckEnabled(), !enabled);
        // Puts the initial value back, since the setting may outlive this instance.
        global->setIsVersionCheckEnabled(enabled);

        QSignalSpy idSpy(global.get(), &VantoraQmlGlobal::mavlinkSystemIDChanged);
        const int id = global->mavlinkSystemID();
        // Writing the current ID still emits, as with the version check. The ID is restored at the
        // end of the test for the same reason.
        global->setMavlinkSystemID(id);
        QCOMPARE(idSpy.count(), 1);
        global->setMavlinkSystemID(200);
        QCOMPARE(global->mavlinkSystemID(), 200);
        global->setMavlinkSystemID(id);
    }

    // Supplies the rows for firmwareSupport(), which runs once per row. The values of a row must
    // follow the order and types of the columns.
    void firmwareSupport_data()
    {
        QTest::addColumn<QList<int>>("firmwareClasses");
        QTest::addColumn<QList<int>>("vehicleClasses");
        QTest::addColumn<bool>("singleFirmware");
        QTest::addColumn<bool>("singleVehicle");
        QTest::addColumn<bool>("px4");
        QTest::addColumn<int>("apm");

        // With no firmware class at all, nothing counts as single, even though the vehicle list
        // has exactly one entry.
        QTest::newRow("none")            << QList<int>{}          << QList<int>{ 2 }    << false << false << false << 0;
        QTest::newRow("px4 one class")   << QList<int>{ 12 }      << QList<int>{ 2 }    << true  << true  << true  << 0;
        QTest::newRow("px4 two classes") << QList<int>{ 12 }      << QList<int>{ 1, 2 } << true  << false << true  << 0;
        // Three firmware classes rule out both single flags: the one vehicle class does not make
        // the vehicle single when several firmwares are served.
        QTest::newRow("px4 apm generic") << QList<int>{ 12, 3, 0 } << QList<int>{ 2 }   << false << false << true  << 1;
    }

    void firmwareSupport()
    {
        QFETCH(QList<int>, firmwareClasses);
        QFETCH(QList<int>, vehicleClasses);
        // The rule is a static function that gets its vehicle classes from a callback, so it can
        // be tested without a firmware plugin manager. The lambda ignores its argument and gives
        // the same list for every firmware class.
        const auto support = VantoraQmlGlobal::firmwareSupport(firmwareClasses, [vehicleClasses](int) { return vehicleClasses; });
        QTEST(support.singleFirmware, "singleFirmware");
        QTEST(support.singleVehicle, "singleVehicle");
        QTEST(support.px4Pro, "px4");
        QTEST(support.apm, "apm");
    }

    // The running station's flags come from the firmware plugin manager: it
    // serves ArduPilot and PX4-type vehicles (and generic ones).
    void liveFirmwareFlags()
    {
        auto global = _makeGlobal();
        FirmwarePluginManager* manager = vntApp()->toolbox()->firmwarePluginManager();
        const QList<int> classes = manager->supportedFirmwareClasses();
        // The order counts too, as lists compare element by element. The parentheses keep the
        // macro from splitting the braced list at its commas.
        QCOMPARE(classes, (QList<int>{ 3, 12, 0 }));
        QVERIFY(global->px4ProFirmwareSupported());
        QCOMPARE(global->apmFirmwareSupported(), 1);
        // Follows from the three classes above, as in the "px4 apm generic" row.
        QVERIFY(!global->singleFirmwareSupport());
        QVERIFY(!global->singleVehicleSupport());
        QCOMPARE(global->property("px4ProFirmwareSupported").toBool(), true);
        QCOMPARE(global->property("apmFirmwareSupported").toInt(), 1);
    }

    // The rows treat the two segments differently: a crossing at an end of A does not count, one
    // at an end of B does. Swapping the arguments can therefore change the answer.
    void linesIntersect_data()
    {
        QTest::addColumn<QPointF>("a1");
        QTest::addColumn<QPointF>("a2");
        QTest::addColumn<QPointF>("b1");
        QTest::addColumn<QPointF>("b2");
        QTest::addColumn<bool>("expected");

        QTest::newRow("crossing middles")        << QPointF(0, 0)  << QPointF(10, 10) << QPointF(0, 10) << QPointF(10, 0)  << true;
        // The segments meet at (5, 0), which is inside A although it is B's end.
        QTest::newRow("B ends on A's middle")    << QPointF(0, 0)  << QPointF(10, 0)  << QPointF(5, 5)  << QPointF(5, 0)   << true;
        QTest::newRow("share A's end point")     << QPointF(0, 0)  << QPointF(10, 0)  << QPointF(10, 0) << QPointF(10, 10) << false;
        QTest::newRow("share A's start point")   << QPointF(0, 0)  << QPointF(10, 0)  << QPointF(0, 0)  << QPointF(-5, 5)  << false;
        // The crossing at (10, 0) is the middle of B, so the false comes from A's end alone and
        // not from a shared end point.
        QTest::newRow("B crosses A's end")       << QPointF(0, 0)  << QPointF(10, 0)  << QPointF(10, -5) << QPointF(10, 5) << false;
        // The segments have the stretch from x = 5 to x = 10 in common, but no single crossing
        // point, so the answer is false.
        QTest::newRow("collinear overlapping")   << QPointF(0, 0)  << QPointF(10, 0)  << QPointF(5, 0)  << QPointF(15, 0)  << false;
        QTest::newRow("parallel")                << QPointF(0, 0)  << QPointF(10, 0)  << QPointF(0, 1)  << QPointF(10, 1)  << false;
        // The lines through the segments meet at (5, 5), beyond A's end at (4, 4).
        QTest::newRow("would cross if extended") << QPointF(0, 0)  << QPointF(4, 4)   << QPointF(0, 10) << QPointF(10, 0)  << false;
        // The computed crossing is some 1e-16 off the origin: still A's end point.
        QTest::newRow("cross A's end at origin") << QPointF(0.7, 0.3) << QPointF(0, 0) << QPointF(-0.1, 0.3) << QPointF(0.1, -0.3) << false;
        // Same B and again a crossing at the origin, but here the origin is halfway along A. A
        // tolerance for A's ends must not reject a crossing merely because its coordinates are
        // close to zero.
        QTest::newRow("cross A's middle near origin") << QPointF(-0.7, -0.3) << QPointF(0.7, 0.3) << QPointF(-0.1, 0.3) << QPointF(0.1, -0.3) << true;
    }

    void linesIntersect()
    {
        QFETCH(QPointF, a1);
        QFETCH(QPointF, a2);
        QFETCH(QPointF, b1);
        QFETCH(QPointF, b2);
        auto global = _makeGlobal();
        QTEST(global->linesIntersect(a1, a2, b1, b2), "expected");
    }

    // The None mode has neither text, whereas Relative has a description but no suffix for the
    // units.
    void altitudeModes()
    {
        auto global = _makeGlobal();
        QCOMPARE(global->altitudeModeExtraUnits(VantoraQmlGlobal::AltitudeModeNone), QString());
        QCOMPARE(global->altitudeModeExtraUnits(VantoraQmlGlobal::AltitudeModeRelative), QString());
        QCOMPARE(global->altitudeModeExtraUnits(VantoraQmlGlobal::AltitudeModeAbsolute), QStringLiteral("(AMSL)"));
        QCOMPARE(global->altitudeModeExtraUnits(VantoraQmlGlobal::AltitudeModeAboveTerrain), QStringLiteral("(Abv Terr)"));
        QCOMPARE(global->altitudeModeExtraUnits(VantoraQmlGlobal::AltitudeModeTerrainFrame), QStringLiteral("(TerrF)"));
        QCOMPARE(global->altitudeModeShortDescription(VantoraQmlGlobal::AltitudeModeNone), QString());
        QCOMPARE(global->altitudeModeShortDescription(VantoraQmlGlobal::AltitudeModeRelative), QStringLiteral("Relative To Launch"));
        QCOMPARE(global->altitudeModeShortDescription(VantoraQmlGlobal::AltitudeModeAbsolute), QStringLiteral("Above Mean Sea Level"));
        QCOMPARE(global->altitudeModeShortDescription(VantoraQmlGlobal::AltitudeModeAboveTerrain), QStringLiteral("Above Terrain"));
        QCOMPARE(global->altitudeModeShortDescription(VantoraQmlGlobal::AltitudeModeTerrainFrame), QStringLiteral("Terrain Frame"));
        // Values outside the enumeration, above or below, give an empty string.
        QCOMPARE(global->altitudeModeShortDescription(9), QString());
        QCOMPARE(global->altitudeModeExtraUnits(-1), QString());
    }

    void loggingCategoriesSorted()
    {
        auto global = _makeGlobal();
        const QStringList categories = global->loggingCategories();
        QVERIFY(categories.contains("VntPaletteLog"));
        QStringList sorted = categories;
        // The sort works on a copy with case taken into account, so uppercase letters come before
        // lowercase ones. A list ordered without regard to case could fail here.
        sorted.sort(Qt::CaseSensitive);
        QCOMPARE(categories, sorted);
    }
};

// The include that follows brings in the generated meta-object code, which a Q_OBJECT class
// defined in a source file needs in order to link.
VNT_TEST_APP_MAIN(QmlGlobalTest)
#include "QmlGlobalTest.moc"
