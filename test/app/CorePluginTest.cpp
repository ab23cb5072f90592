// The core plugin of the station: its option flags, pages, hidden settings,
// first-run prompts, toolbar indicators, the default value grid and the QML engine.

#include "AppLogModel.h"
#include "AppSettings.h"
#include "Fact.h"
#include "FactMetaData.h"
#include "HorizontalFactValueGrid.h"
#include "JoystickManager.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntCorePlugin.h"
#include "VntOptions.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

// Checks the core plugin of a running station application against fixed expected values, mostly
// through Qt properties and variant lists rather than through the concrete page classes. The
// plugin and the settings come from the application's toolbox, so the test slots share one set of
// live objects, and slots that change a setting or a switch put it back at their end. Slots with a
// matching _data function run once per row of its table. The settings tests also write to the
// application's QSettings store and read back what the plugin or the settings classes left there.
class CorePluginTest : public QObject
{
    Q_OBJECT

private:
    // Both helpers ask the toolbox on each call, so a test works on the application's own
    // instances and not on copies of its own.
    static VntCorePlugin* _plugin() { return vntApp()->toolbox()->corePlugin(); }
    static AppSettings*   _appSettings() { return vntApp()->toolbox()->settingsManager()->appSettings(); }

    // Wraps the ids as int variants, the form in which firstRunPromptsToShow() is compared. An
    // empty list of ids gives an empty list, which stands for "nothing left to ask".
    static QVariantList _ints(const QList<int>& values)
    {
        QVariantList list;
        for (int value : values) {
            list.append(value);
        }
        return list;
    }

private slots:
    void optionValues_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("expected");
        const QList<QPair<const char*, QVariant>> values = {
            { "combineSettingsAndSetup", false }, { "toolbarHeightMultiplier", 1.0 },
            { "enablePlanViewSelector", true }, { "preFlightChecklistUrl", QUrl(QStringLiteral("qrc:/qml/PreFlightCheckList.qml")) },
            { "showSensorCalibrationCompass", true }, { "showSensorCalibrationGyro", true },
            { "showSensorCalibrationAccel", true }, { "showSensorCalibrationLevel", true },
            { "showSensorCalibrationAirspeed", true }, { "sensorsHaveFixedOrientation", false },
            { "wifiReliableForCalibration", false }, { "showFirmwareUpgrade", true },
            { "firmwareUpgradeSingleURL", QString() }, { "missionWaypointsOnly", false },
            { "multiVehicleEnabled", true }, { "showOfflineMapExport", true }, { "showOfflineMapImport", true },
            { "useMobileFileDialog", false }, { "showMissionStatus", true }, { "guidedActionsRequireRCRSSI", false },
            { "showMissionAbsoluteAltitude", true }, { "showSimpleMissionStart", false },
            { "disableVehicleConnection", false }, { "devicePixelRatio", 0.0f }, { "devicePixelDensity", 0.0f },
            { "checkFirmwareVersion", true }, { "showMavlinkLogOptions", true },
            { "enableSaveMainWindowPosition", true }, { "surveyBuiltInPresetNames", QStringList() },
        };
        // Each row is named after its property, so a failing row names the option at fault.
        for (const auto& value : values) {
            QTest::newRow(value.first) << QString::fromLatin1(value.first) << value.second;
        }
    }

    void optionValues()
    {
        QFETCH(QString, property);
        QFETCH(QVariant, expected);
        // The lookup goes by name through the meta-object, as a QML binding would do it, so the
        // spelling of the property is tested along with its value. The temporary byte array lives
        // until the end of the statement, which keeps the pointer valid during the call.
        const QVariant value = _plugin()->options()->property(property.toLatin1().constData());
        // A name that is not a property gives an invalid variant. Catching it here reports the
        // name instead of a puzzling value mismatch.
        QVERIFY2(value.isValid(), qPrintable(property));
        QCOMPARE(value, expected);
    }

    void optionObjects()
    {
        VntOptions* options = _plugin()->options();
        // Asking again must give the same object, since callers may hold on to the first one.
        QCOMPARE(_plugin()->options(), options);
        QCOMPARE(options->parent(), static_cast<QObject*>(_plugin()));
        QCOMPARE(options->lightColor(), QColor(255, 255, 255));
        QCOMPARE(options->darkColor(), QColor(0, 0, 0));

        // Read through the property first: value<>() gives null when the variant does not hold
        // this pointer type, so the next check covers the type as well as the object.
        VntFlyViewOptions* flyView = options->property("flyView").value<VntFlyViewOptions*>();
        QVERIFY(flyView);
        QCOMPARE(options->flyView(), flyView);
        // The fly view options have no QObject parent, so no parent deletes them; their way back
        // to the main options is options(), checked next.
        QVERIFY(!flyView->parent());
        QCOMPARE(flyView->options(), options);
        for (const char* name : { "showMultiVehicleList", "showInstrumentPanel", "showMapScale",
                                  "guidedBarShowEmergencyStop", "guidedBarShowOrbit", "guidedBarShowROI" }) {
            // A missing property gives an invalid variant, and its toBool() is false, so a renamed
            // flag fails here just like one that is switched off.
            QVERIFY2(flyView->property(name).toBool(), name);
        }
    }

    void pluginValues()
    {
        VntCorePlugin* plugin = _plugin();
        QCOMPARE(plugin->property("defaultSettings").toInt(), 0);
        // These two ids are the ones the first-run prompt tests below expect, in the order 1, then
        // 2.
        QCOMPARE(plugin->property("unitsFirstRunPromptId").toInt(), 1);
        QCOMPARE(plugin->property("offlineVehicleFirstRunPromptId").toInt(), 2);
        QCOMPARE(plugin->brandImageIndoor(), QString());
        QCOMPARE(plugin->brandImageOutdoor(), QString());
        QVERIFY(plugin->showAdvancedUIMessage().startsWith(QStringLiteral("WARNING: You are about to enter Advanced Mode.")));
        QVERIFY(plugin->showAdvancedUIMessage().endsWith(QStringLiteral("Are you sure you want to enable Advanced Mode?")));
        // Null means that the plugin brings no position source of its own.
        QVERIFY(!plugin->newPositionSource(this));
        QCOMPARE(plugin->customMapItems()->count(), 0);
        // The model is the same object on each call, so a view bound to it is not left with an
        // outdated one.
        QCOMPARE(plugin->customMapItems(), plugin->customMapItems());
        const QStringList names = { QStringLiteral("Survey"), QStringLiteral("Corridor Scan") };
        // The names come back unchanged and in the same order, even with null as the first
        // argument.
        QCOMPARE(plugin->adjustComplexItemNames(nullptr, names), names);
        QVERIFY(!plugin->guidedActionsControllerLogging());

        // The update check reads a file over a secure address; the new-version message names a site.
        const QUrl versionFile(plugin->versionCheckFileUrl());
        // Only the scheme and the path are fixed here; the host may change without breaking the
        // test.
        QCOMPARE(versionFile.scheme(), QStringLiteral("https"));
        QCOMPARE(versionFile.path(), QStringLiteral("/vantora/latest/Vnt.version.txt"));
        QVERIFY(!plugin->downloadLocation().isEmpty());
    }

    void settingsPages()
    {
        const QVariantList pages = _plugin()->settingsPages();
        // The count is checked before the loop, because a failed QCOMPARE leaves the function and
        // so keeps the index inside the title, url and icon lists.
        QCOMPARE(pages.count(), 4);
        QCOMPARE(_plugin()->settingsPages(), pages);    // the same four objects
        const QStringList titles = { "General", "Offline Maps", "MAVLink", "Console" };
        const QStringList urls = { "qrc:/qml/GeneralSettings.qml", "qrc:/qml/OfflineMap.qml",
                                   "qrc:/qml/MavlinkSettings.qml", "qrc:/qml/Vantora/Controls/AppMessages.qml" };
        // The last page, Console, has no icon: its url is empty and turns into an empty string.
        const QStringList icons = { "qrc:/res/gear-white.svg", "qrc:/res/waves.svg", "qrc:/res/waves.svg", "" };
        for (int i = 0; i < pages.count(); i++) {
            QObject* page = pages[i].value<QObject*>();
            QCOMPARE(page->property("title").toString(), titles[i]);
            QCOMPARE(page->property("url").toUrl().toString(), urls[i]);
            QCOMPARE(page->property("icon").toUrl().toString(), icons[i]);
        }
    }

    void analyzePages()
    {
        const QVariantList pages = _plugin()->analyzePages();
        // Variants that hold object pointers compare by pointer, so equal lists mean that the
        // second call returned the same page objects and did not build new ones.
        QCOMPARE(_plugin()->analyzePages(), pages);
        const QStringList titles = { "Log Download", "GeoTag Images", "MAVLink Console", "MAVLink Inspector", "Vibration" };
        const QStringList icons = { "qrc:/qmlimages/LogDownloadIcon", "qrc:/qmlimages/GeoTagIcon", "qrc:/qmlimages/MavlinkConsoleIcon",
                                    "qrc:/qmlimages/MAVLinkInspector", "qrc:/qmlimages/VibrationPageIcon" };
        QCOMPARE(pages.count(), titles.count());
        for (int i = 0; i < pages.count(); i++) {
            QObject* page = pages[i].value<QObject*>();
            QCOMPARE(page->property("title").toString(), titles[i]);
            QCOMPARE(page->property("icon").toUrl().toString(), icons[i]);
        }
        // Index 4 is the Vibration page, the last of the five titles above.
        QCOMPARE(pages[4].value<QObject*>()->property("url").toUrl().toString(), QStringLiteral("qrc:/qml/VibrationPage.qml"));
    }

    void adjustSettingMetaData_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("defaultValue");
        // Hiding needs both the root group (an empty name) and the name usePairing. The other two
        // rows each change one of these, and then the setting stays visible with its default
        // untouched.
        QTest::newRow("root usePairing")  << QString() << "usePairing" << false << false;
        QTest::newRow("other usePairing") << "Video" << "usePairing" << true << true;
        QTest::newRow("root other")       << QString() << "useChecklist" << true << true;
    }

    void adjustSettingMetaData()
    {
        QFETCH(QString, group);
        QFETCH(QString, name);
        QFETCH(bool, visible);
        QFETCH(bool, defaultValue);
        FactMetaData metaData(FactMetaData::valueTypeBool, name);
        // Starting from true makes the plugin's change visible: the hidden row must end at false,
        // while the other rows must still read true.
        metaData.setRawDefaultValue(true);
        // Every settings fact asks the plugin through the fact system's hook.
        QCOMPARE(Fact::adjustSettingMetaData(group, metaData), visible);
        QCOMPARE(metaData.rawDefaultValue().toBool(), defaultValue);
    }

    // A plugin made and dropped later hands the settings hook back.
    void settingsHookOutlivesLaterPlugin()
    {
        // The second plugin is made and destroyed at once while the station's plugin lives on.
        // Afterwards the root usePairing must still be reported as hidden, so the hook may neither
        // be lost nor point to the deleted object.
        delete new VntCorePlugin(vntApp(), nullptr);
        FactMetaData metaData(FactMetaData::valueTypeBool, QStringLiteral("usePairing"));
        QCOMPARE(Fact::adjustSettingMetaData(QString(), metaData), false);
    }

    // A hidden setting is held at its default, whatever the file says.
    void usePairingHidden()
    {
        // The stored value has to disagree with the hidden default before the settings object is
        // built, or the checks below would prove nothing.
        QSettings().setValue(QStringLiteral("usePairing"), true);
        // A separate instance, built after the write above, so it meets the stored true; the
        // station's own settings object was built earlier.
        AppSettings settings;
        Fact* usePairing = settings.usePairing();
        QCOMPARE(usePairing->rawValue().toBool(), false);
        QCOMPARE(usePairing->property("visible").toBool(), false);
        // The stored value was replaced too, not just ignored in memory.
        QCOMPARE(QSettings().value(QStringLiteral("usePairing")).toBool(), false);
        // The station's own settings were adjusted too: the plugin's hook was
        // in place before the settings manager built its groups.
        QCOMPARE(_appSettings()->usePairing()->rawValue().toBool(), false);
        QCOMPARE(_appSettings()->usePairing()->property("visible").toBool(), false);
    }

    void firstRunPrompts_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QVariantList>("expected");
        // The expected list is 1 and 2 without the ids already shown, in ascending order. For
        // example, "1,1" removes 1 once and leaves 2, and "3,7" matches neither, so both prompts
        // remain.
        QTest::newRow("none shown")       << QString()            << _ints({ 1, 2 });
        QTest::newRow("offline shown")    << QStringLiteral("2")   << _ints({ 1 });
        QTest::newRow("both shown")       << QStringLiteral("1,2") << _ints({});
        QTest::newRow("reverse order")    << QStringLiteral("2,1") << _ints({});
        QTest::newRow("unknown ids")      << QStringLiteral("3,7") << _ints({ 1, 2 });
        QTest::newRow("repeated id")      << QStringLiteral("1,1") << _ints({ 2 });
    }

    void firstRunPrompts()
    {
        QFETCH(QString, shown);
        QFETCH(QVariantList, expected);
        _appSettings()->firstRunPromptIdsShown()->setRawValue(shown);
        QCOMPARE(_plugin()->firstRunPromptsToShow(), expected);
        // The setting belongs to the station and outlives this row, so it goes back to "none
        // shown".
        _appSettings()->firstRunPromptIdsShown()->setRawValue(QString());
    }

    void firstRunPromptResources()
    {
        // Ids 0 and 3 lie just outside the known range of 1 to 2 and give an empty path.
        QCOMPARE(_plugin()->firstRunPromptResource(0), QString());
        QCOMPARE(_plugin()->firstRunPromptResource(1), QStringLiteral("/FirstRunPromptDialogs/UnitsFirstRunPrompt.qml"));
        QCOMPARE(_plugin()->firstRunPromptResource(2), QStringLiteral("/FirstRunPromptDialogs/OfflineVehicleFirstRunPrompt.qml"));
        QCOMPARE(_plugin()->firstRunPromptResource(3), QString());
    }

    void switchesSignalOnlyChanges()
    {
        VntCorePlugin* plugin = _plugin();
        // The spies are connected before the first write, so a signal sent for an unchanged value
        // would be counted.
        QSignalSpy advancedSpy(plugin, &VntCorePlugin::showAdvancedUIChanged);
        QSignalSpy touchSpy(plugin, &VntCorePlugin::showTouchAreasChanged);
        QCOMPARE(plugin->showAdvancedUI(), true);
        QCOMPARE(plugin->showTouchAreas(), false);

        // Writes the values the switches already have. setProperty() returns true when the
        // property exists and can be written, so this also shows that both are writable by name;
        // the counts below must stay at zero.
        QVERIFY(plugin->setProperty("showAdvancedUI", true));
        QVERIFY(plugin->setProperty("showTouchAreas", false));
        QCOMPARE(advancedSpy.count(), 0);
        QCOMPARE(touchSpy.count(), 0);

        plugin->setShowAdvancedUI(false);
        plugin->setShowTouchAreas(true);
        QCOMPARE(advancedSpy.count(), 1);
        // The signal carries the new value as its argument.
        QCOMPARE(advancedSpy.first().first().toBool(), false);
        QCOMPARE(touchSpy.count(), 1);
        // Restores the state checked at the start. This comes after the counts, because these two
        // calls are changes as well and signal again.
        plugin->setShowAdvancedUI(true);
        plugin->setShowTouchAreas(false);
    }

    void toolBarIndicators()
    {
        const QVariantList indicators = _plugin()->toolBarIndicators();
        QCOMPARE(indicators.count(), 1);
        QCOMPARE(indicators.first().toUrl(), QUrl(QStringLiteral("qrc:/toolbar/GPSRTKIndicator.qml")));
        QCOMPARE(_plugin()->toolBarIndicators(), indicators);
    }

    // The default grid is written into the default group of the vehicle class.
    void defaultValueGrid()
    {
        const QString base = QStringLiteral("TelemetryBarDefaultSettings");
        // The grid object is needed only to turn the base name into the group name, so that the
        // test looks where a real grid would look.
        const QString group = HorizontalFactValueGrid(base).settingsGroupName(base);
        // Removes what an earlier run may have stored, so that everything read below was written
        // by this call.
        QSettings().remove(group);

        _plugin()->createValueGridDefaults(base);

        QSettings settings;
        // childGroups() lists the groups at the root, where the settings object stands before
        // beginGroup().
        QVERIFY(settings.childGroups().contains(group));
        settings.beginGroup(group);
        QCOMPARE(settings.value("version").toInt(), 1);
        QCOMPARE(settings.value("fontSize").toInt(), int(FactValueGrid::LargeFontSize));
        QCOMPARE(settings.value("rowCount").toInt(), 2);

        struct Cell { const char* factName; const char* icon; bool showUnits; };
        // The outer list holds columns and the inner one rows, as in the stored arrays:
        // expected[1][0] is ClimbRate and expected[1][1] is GroundSpeed below it. FlightTime is
        // the one cell without units.
        const QList<QList<Cell>> expected = {
            { { "AltitudeRelative", "arrow-thick-up.svg", true }, { "DistanceToHome", "bookmark copy 3.svg", true } },
            { { "ClimbRate", "arrow-simple-up.svg", true },       { "GroundSpeed", "arrow-simple-right.svg", true } },
            { { "FlightTime", "timer.svg", false },               { "FlightDistance", "travel-walk.svg", true } },
        };
        const int columns = settings.beginReadArray("columns");
        // beginReadArray() returns the stored size. It must match before the loop, since col also
        // indexes the expected list.
        QCOMPARE(columns, expected.count());
        for (int col = 0; col < columns; col++) {
            // The column index has to be set before the nested array is opened, because "rows" is
            // read relative to the current column.
            settings.setArrayIndex(col);
            const int rows = settings.beginReadArray("rows");
            QCOMPARE(rows, 2);
            for (int row = 0; row < rows; row++) {
                settings.setArrayIndex(row);
                const Cell& cell = expected[col][row];
                QCOMPARE(settings.value("factGroupName").toString(), QStringLiteral("Vehicle"));
                QCOMPARE(settings.value("factName").toString(), QString::fromLatin1(cell.factName));
                QCOMPARE(settings.value("icon").toString(), QString::fromLatin1(cell.icon));
                QCOMPARE(settings.value("showUnits").toBool(), cell.showUnits);
                QCOMPARE(settings.value("rangeType").toInt(), 0);
            }
            // Closes the rows of this column. Without it the next setArrayIndex() would move
            // within "rows" instead of on to the next column.
            settings.endArray();
        }
        settings.endArray();
    }

    void qmlEngine()
    {
        // The engine is created without a parent, so the test owns it; the scoped pointer deletes
        // it even when a failed check returns early.
        QScopedPointer<QQmlApplicationEngine> engine(_plugin()->createQmlApplicationEngine(nullptr));
        QVERIFY(engine->importPathList().contains(QStringLiteral("qrc:/qml")));
        // QML has to see the application's own objects under these names, so the pointers are
        // compared. The casts give both sides of QCOMPARE the same type.
        QCOMPARE(engine->rootContext()->contextProperty("joystickManager").value<QObject*>(),
                 static_cast<QObject*>(vntApp()->toolbox()->joystickManager()));
        QCOMPARE(engine->rootContext()->contextProperty("debugMessageModel").value<QObject*>(),
                 static_cast<QObject*>(AppLogModel::instance()));
    }
};

// The tests reach the plugin through vntApp(), so the application and its toolbox must exist
// before the first test function runs.
VNT_TEST_APP_MAIN(CorePluginTest)

#include "CorePluginTest.moc"
