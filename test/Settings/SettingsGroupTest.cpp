// The settings groups as a whole: every setting of every resource is reachable
// with its name, type, default and place in the settings file; values are
// written through at once and equal writes write nothing; hand-edited values
// load as they are; hidden settings are held at their default; a name missing
// from a resource is fatal.

#include "SettingsTestSupport.h"

#include "APMMavlinkStreamRateSettings.h"
#include "AppSettings.h"
#include "AutoConnectSettings.h"
#include "FirmwareUpgradeSettings.h"
#include "FlightMapSettings.h"
#include "OfflineMapsSettings.h"
#include "PlanViewSettings.h"
#include "SettingsManager.h"
#include "VideoSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>
#include <QtQml/qqml.h>

using namespace SettingsTestSupport;

namespace {

// A group whose code asks for a setting its resource lacks.
class MissingNameGroup : public SettingsGroup
{
public:
    // The constructor names the real FlightMap resource, so the lookup of the setting name is what
    // fails and not the loading of the file. The path that missingNameIsFatal expects in the log
    // follows from this name.
    MissingNameGroup() : SettingsGroup(QStringLiteral("FlightMap"), QStringLiteral("FlightMap")) {}
    Fact* missing() { return _createSettingsFact(QStringLiteral("noSuchSetting")); }
};

// Reads the resource as plain JSON, past the settings classes, so that the tests can hold the code
// against the file itself. A file that can't be opened, text that isn't valid JSON and a missing
// key all give an empty array. The count check in everySettingExists then fails for each group
// that expects entries.
QJsonArray resourceFacts(const QString& resourceName)
{
    QFile file(SettingsGroup::resourcePath(resourceName));
    if (!file.open(QIODevice::ReadOnly)) {
        return QJsonArray();
    }
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("Vnt.MetaData.Facts")).toArray();
}

// Finds the accessors through the meta object, in order of declaration. The loop starts at index
// 0, so properties inherited from base classes count too. The match is on the exact type name: a
// property declared as SettingsFact* would be left out.
QStringList factPropertyNames(const QObject* group)
{
    QStringList names;
    const QMetaObject* meta = group->metaObject();
    for (int i = 0; i < meta->propertyCount(); i++) {
        // typeName() returns a plain char pointer. Wrapping it in a QByteArray makes the
        // comparison one of text; without it, two addresses would be compared.
        if (QByteArray(meta->property(i).typeName()) == "Fact*") {
            names.append(QString::fromLatin1(meta->property(i).name()));
        }
    }
    return names;
}

// Entry point for the child process that missingNameIsFatal starts. The results 0 for a lookup
// that came back and 2 for an unknown argument both differ from the 255 the parent expects, so
// neither can pass as the fatal exit.
int childMain(const QString& argument)
{
    if (argument == QLatin1String("--child-missing-fact")) {
        MissingNameGroup group;
        group.missing();
        return 0;   // not reached: the missing name ends the process
    }
    return 2;
}

} // namespace

class SettingsGroupTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each test function and also around each data row.
    // defaults() depends on this: it requires that its key is not stored yet, although other rows
    // and tests write settings.
    void init() { resetSettings(); }
    void cleanup() { resetSettings(); }

    void managerExposesGroupsInOrder()
    {
        // Neither an application nor a toolbox is needed here. Construction alone leaves the
        // groups null, and setToolbox() is the step that creates them, so the tests below make
        // both calls before they read a group.
        SettingsManager manager(nullptr, nullptr);
        const QStringList expected = {
            "appSettings", "unitsSettings", "autoConnectSettings", "videoSettings", "flightMapSettings",
            "rtkSettings", "flyViewSettings", "planViewSettings", "brandImageSettings", "offlineMapsSettings",
            "firmwareUpgradeSettings", "adsbVehicleManagerSettings", "apmMavlinkStreamRateSettings",
            "morvikAccountSettings", "morvikServicesSettings" };
        QStringList names;
        const QMetaObject* meta = manager.metaObject();
        // Starting at propertyOffset() skips what the base classes declare, such as objectName, so
        // the list holds the manager's own properties in the order of their declaration. Moving or
        // adding one means changing the expected list as well.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); i++) {
            names.append(QString::fromLatin1(meta->property(i).name()));
            // A constant property has no change signal, so a QML binding that reads it before
            // setToolbox() would keep the null pointer checked on the next line. The groups
            // therefore have to exist before QML looks at them.
            QVERIFY(meta->property(i).isConstant());
            QVERIFY(!manager.property(meta->property(i).name()).value<QObject*>());
        }
        QCOMPARE(names, expected);

        manager.setToolbox(nullptr);
        for (const QString& name : expected) {
            QVERIFY2(manager.property(name.toLatin1()).value<QObject*>(), qPrintable(name));
        }

        // qmlTypeId() gives -1 for a type that isn't registered under this module and version. The
        // list is the manager and its 15 groups, so a new group needs an entry here as well as in
        // the property list.
        for (const char* type : { "SettingsManager", "AppSettings", "UnitsSettings", "AutoConnectSettings", "VideoSettings",
                                  "FlightMapSettings", "RTKSettings", "FlyViewSettings", "PlanViewSettings", "BrandImageSettings",
                                  "OfflineMapsSettings", "FirmwareUpgradeSettings", "ADSBVehicleManagerSettings",
                                  "APMMavlinkStreamRateSettings", "MorvikAccountSettings", "MorvikServicesSettings" }) {
            QVERIFY2(qmlTypeId("Vantora.SettingsManager", 1, 0, type) >= 0, type);
        }
    }

    // Three names meet in each row: the manager's property, the resource that defines the
    // settings, and the section of the settings file. They can differ, as with AutoConnect, which
    // is stored under LinkManager, and BrandImage, stored under Branding. The two Morvik groups
    // have no row.
    void everySettingExists_data()
    {
        QTest::addColumn<QString>("groupProperty");
        QTest::addColumn<QString>("resourceName");
        QTest::addColumn<QString>("fileGroup");
        QTest::addColumn<int>("accessorCount");
        QTest::addColumn<QStringList>("resourceOnly");

        // 56 of the application group itself, and 19 map-service bases and keys.
        QTest::newRow("app")          << "appSettings" << "App" << "" << 79 << QStringList { "userBrandImageIndoor", "userBrandImageOutdoor" };
        // The six unit settings have no entries in a resource. For this row the test checks the
        // group's names and the number of accessors, and the loop over the resource has nothing to
        // visit.
        QTest::newRow("units")        << "unitsSettings" << "Units" << "Units" << 6 << QStringList();
        QTest::newRow("autoconnect")  << "autoConnectSettings" << "AutoConnect" << "LinkManager" << 13 << QStringList();
        // The last column lists entries the resource defines but the group offers no accessor for.
        // Here 24 accessors and one such entry make 25 entries in the resource.
        QTest::newRow("video")        << "videoSettings" << "Video" << "Video" << 24 << QStringList { "videoSavePath" };
        QTest::newRow("flight map")   << "flightMapSettings" << "FlightMap" << "FlightMap" << 2 << QStringList();
        QTest::newRow("rtk")          << "rtkSettings" << "RTK" << "RTK" << 7 << QStringList();
        QTest::newRow("fly view")     << "flyViewSettings" << "FlyView" << "FlyView" << 14 << QStringList();
        QTest::newRow("plan view")    << "planViewSettings" << "PlanView" << "PlanView" << 7 << QStringList();
        QTest::newRow("brand image")  << "brandImageSettings" << "BrandImage" << "Branding" << 2 << QStringList();
        QTest::newRow("offline maps") << "offlineMapsSettings" << "OfflineMaps" << "OfflineMaps" << 3 << QStringList();
        QTest::newRow("firmware")     << "firmwareUpgradeSettings" << "FirmwareUpgrade" << "FirmwareUpgrade" << 3 << QStringList();
        QTest::newRow("adsb")         << "adsbVehicleManagerSettings" << "ADSBVehicleManager" << "ADSBVehicleManager" << 3 << QStringList();
        QTest::newRow("apm streams")  << "apmMavlinkStreamRateSettings" << "APMMavlinkStreamRate" << "APMMavlinkStreamRate" << 7 << QStringList();
    }

    // Every accessor reads a fact whose name, type and default are those of
    // the resource, stored under the group's place in the settings file.
    void everySettingExists()
    {
        QFETCH(QString, groupProperty);
        QFETCH(QString, resourceName);
        QFETCH(QString, fileGroup);
        QFETCH(int, accessorCount);
        QFETCH(QStringList, resourceOnly);

        SettingsManager manager(nullptr, nullptr);
        manager.setToolbox(nullptr);
        // The cast gives null both when the manager has no such property and when the object isn't
        // a SettingsGroup, so the next check catches a mistyped row too.
        auto* group = qobject_cast<SettingsGroup*>(manager.property(groupProperty.toLatin1()).value<QObject*>());
        QVERIFY(group);
        QCOMPARE(group->name(), resourceName);
        QCOMPARE(group->settingsGroup(), fileGroup);

        const QStringList accessors = factPropertyNames(group);
        QCOMPARE(accessors.count(), accessorCount);

        const QJsonArray facts = resourceFacts(resourceName);
        // This count works together with the name check in the loop. The loop shows that each
        // resource entry has an accessor or is listed as having none; equal counts then leave no
        // room for an accessor without an entry, as long as the names in the resource are unique.
        QCOMPARE(facts.count(), resourceName == "Units" ? 0 : accessorCount + resourceOnly.count());
        for (const QJsonValue& value : facts) {
            const QJsonObject json = value.toObject();
            const QString name = json.value("name").toString();
            // An entry listed as having no accessor must really have none. Adding an accessor for
            // it later fails here until the row is changed, which keeps the table true.
            if (resourceOnly.contains(name)) {
                QVERIFY2(!accessors.contains(name), qPrintable(name));
                continue;
            }
            QVERIFY2(accessors.contains(name), qPrintable(name));
            // The property is declared as Fact*, but settingsGroup() is asked of the SettingsFact.
            // The cast also shows that the accessor returns a fact backed by the settings file and
            // not a plain one.
            auto* fact = qobject_cast<SettingsFact*>(group->property(name.toLatin1()).value<Fact*>());
            QVERIFY2(fact, qPrintable(name));
            QCOMPARE(fact->name(), name);
            QCOMPARE(fact->settingsGroup(), fileGroup);
            // stringToType() returns a type even for text it doesn't know and reports that through
            // the flag. Without the check on the flag, a misspelt type in the resource could match
            // if the fact had been given the same fallback.
            bool unknownType = false;
            QCOMPARE(fact->type(), FactMetaData::stringToType(json.value("type").toString(), unknownType));
            QVERIFY(!unknownType);
            QVERIFY2(fact->defaultValueAvailable(), qPrintable(name));
            // With nothing stored beforehand, a setting starts at its default. For the two names
            // left out, just this comparison is skipped; their name, type, group and default are
            // still checked above.
            if (name != "videoSource" && name != "savePath") {  // set in code at construction
                QCOMPARE(fact->rawValue(), fact->rawDefaultValue());
            }
        }
    }

    void defaults_data()
    {
        QTest::addColumn<QString>("groupProperty");
        QTest::addColumn<QString>("fact");
        // The type travels as an int because that needs no metatype registration for the
        // enumeration. The suffixes in the defaults matter: 12u, 15.0 and 1.777777f make variants
        // of different types, and defaults() compares the variant's type as well as its value.
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("defaultValue");
        QTest::addColumn<QString>("fileKey");

        QTest::newRow("firmware class")   << "appSettings" << "offlineEditingFirmwareClass" << int(FactMetaData::valueTypeUint32) << QVariant(12u) << "offlineEditingFirmwareClass";
        QTest::newRow("cruise speed")     << "appSettings" << "offlineEditingCruiseSpeed" << int(FactMetaData::valueTypeDouble) << QVariant(15.0) << "offlineEditingCruiseSpeed";
        // The default 0 lies below the minimum of 6 that limitsUnitsAndFlags_data gives for the
        // same setting. It must come through as 0 and not be raised to the limit.
        QTest::newRow("font below min")   << "appSettings" << "appFontPointSize" << int(FactMetaData::valueTypeUint32) << QVariant(0u) << "appFontPointSize";
        QTest::newRow("opacity")          << "appSettings" << "backgroundOpacity" << int(FactMetaData::valueTypeDouble) << QVariant(0.75) << "backgroundOpacity";
        // An 8-bit setting is held in a variant of type unsigned int, hence 0u here. The same goes
        // for the 16-bit video port with 5600u.
        QTest::newRow("gst level")        << "appSettings" << "gstDebugLevel" << int(FactMetaData::valueTypeUint8) << QVariant(0u) << "gstDebugLevel";
        QTest::newRow("status interval")  << "appSettings" << "vehicleStatusBroadcastInterval" << int(FactMetaData::valueTypeUint32) << QVariant(20u) << "vehicleStatusBroadcastInterval";
        QTest::newRow("follow target")    << "appSettings" << "followTarget" << int(FactMetaData::valueTypeUint32) << QVariant(2u) << "followTarget";
        QTest::newRow("telemetry save")   << "appSettings" << "telemetrySave" << int(FactMetaData::valueTypeBool) << QVariant(true) << "telemetrySave";
        // The part of the key before the slash is the group's section in the settings file, not
        // the name of its resource. The application group has no section, so the keys above stand
        // alone.
        QTest::newRow("nmea port")        << "autoConnectSettings" << "autoConnectNmeaPort" << int(FactMetaData::valueTypeString) << QVariant("Disabled") << "LinkManager/autoConnectNmeaPort";
        QTest::newRow("udp listen")       << "autoConnectSettings" << "udpListenPort" << int(FactMetaData::valueTypeUint32) << QVariant(14550u) << "LinkManager/udpListenPort";
        QTest::newRow("nmea udp")         << "autoConnectSettings" << "nmeaUdpPort" << int(FactMetaData::valueTypeUint32) << QVariant(14401u) << "LinkManager/nmeaUdpPort";
        QTest::newRow("video udp")        << "videoSettings" << "udpPort" << int(FactMetaData::valueTypeUint16) << QVariant(5600u) << "Video/udpPort";
        QTest::newRow("aspect")           << "videoSettings" << "aspectRatio" << int(FactMetaData::valueTypeFloat) << QVariant(1.777777f) << "Video/aspectRatio";
        QTest::newRow("rtsp transport")   << "videoSettings" << "rtspTransportMode" << int(FactMetaData::valueTypeUint32) << QVariant(1u) << "Video/rtspTransportMode";
        QTest::newRow("map provider")     << "flightMapSettings" << "mapProvider" << int(FactMetaData::valueTypeString) << QVariant("Bing") << "FlightMap/mapProvider";
        QTest::newRow("guided max")       << "flyViewSettings" << "guidedMaximumAltitude" << int(FactMetaData::valueTypeDouble) << QVariant(121.92) << "FlyView/guidedMaximumAltitude";
        QTest::newRow("max tiles")        << "offlineMapsSettings" << "maxTilesForDownload" << int(FactMetaData::valueTypeUint32) << QVariant(100000u) << "OfflineMaps/maxTilesForDownload";
        QTest::newRow("vtol transition")  << "planViewSettings" << "vtolTransitionDistance" << int(FactMetaData::valueTypeDouble) << QVariant(300.0) << "PlanView/vtolTransitionDistance";
        QTest::newRow("reroute length")   << "planViewSettings" << "rerouteMaxDistance" << int(FactMetaData::valueTypeDouble) << QVariant(20000.0) << "PlanView/rerouteMaxDistance";
        QTest::newRow("survey duration")  << "rtkSettings" << "surveyInMinObservationDuration" << int(FactMetaData::valueTypeUint32) << QVariant(180u) << "RTK/surveyInMinObservationDuration";
        QTest::newRow("adsb host")        << "adsbVehicleManagerSettings" << "adsbServerHostAddress" << int(FactMetaData::valueTypeString) << QVariant("127.0.0.1") << "ADSBVehicleManager/adsbServerHostAddress";
        // This port is a text setting, unlike the numeric UDP ports above, so its default is the
        // string "30003". handEditedValuesLoadAsTheyAre_data has a row for the same setting.
        QTest::newRow("adsb port text")   << "adsbVehicleManagerSettings" << "adsbServerPort" << int(FactMetaData::valueTypeString) << QVariant("30003") << "ADSBVehicleManager/adsbServerPort";
        QTest::newRow("brand indoor")     << "brandImageSettings" << "userBrandImageIndoor" << int(FactMetaData::valueTypeString) << QVariant(QString()) << "Branding/userBrandImageIndoor";
        QTest::newRow("firmware default") << "firmwareUpgradeSettings" << "defaultFirmwareType" << int(FactMetaData::valueTypeUint32) << QVariant(12u) << "FirmwareUpgrade/defaultFirmwareType";
        // The stream rates are signed because -1 is one of their choices, as
        // enumerationsFromResources shows. That is why the default is a plain 10 and not 10u.
        QTest::newRow("apm extra1")       << "apmMavlinkStreamRateSettings" << "streamRateExtra1" << int(FactMetaData::valueTypeInt32) << QVariant(10) << "APMMavlinkStreamRate/streamRateExtra1";
    }

    // A few defaults from the definitions, and the key each change lands on.
    void defaults()
    {
        QFETCH(QString, groupProperty);
        QFETCH(QString, fact);
        QFETCH(int, type);
        QFETCH(QVariant, defaultValue);
        QFETCH(QString, fileKey);

        SettingsManager manager(nullptr, nullptr);
        manager.setToolbox(nullptr);
        QObject* group = manager.property(groupProperty.toLatin1()).value<QObject*>();
        Fact* f = group->property(fact.toLatin1()).value<Fact*>();
        QVERIFY(f);
        QCOMPARE(int(f->type()), type);
        QCOMPARE(f->rawValue(), defaultValue);
        // Comparing two variants can convert between number types, so a signed 12 would equal 12u.
        // Comparing userType() pins down the type as well.
        QCOMPARE(f->rawValue().userType(), defaultValue.userType());

        // Creating the group and reading the value must not write the default to the file. The
        // check also makes sure that the value found at the end comes from the write below and
        // wasn't there before.
        QVERIFY(!storedContains(fileKey));
        // The new value only has to differ from the default, so it is built from it: true becomes
        // false, and port 14550 becomes 14551. It needn't be one of the setting's choices:
        // firmware class 12 becomes 13, which choices_data doesn't list. setRawValue() takes it
        // without validation.
        QVariant other;
        switch (f->type()) {
        case FactMetaData::valueTypeString: other = QStringLiteral("changed"); break;
        case FactMetaData::valueTypeBool:   other = !defaultValue.toBool(); break;
        default:                            other = defaultValue.toInt() + 1; break;
        }
        f->setRawValue(other);
        // Both sides are compared as text, since a settings file may hand a number or a bool back
        // as a string. The right side is read from the fact, so it has already been converted to
        // the setting's type.
        QCOMPARE(storedValue(fileKey).toString(), f->rawValue().toString());
    }

    void limitsUnitsAndFlags_data()
    {
        QTest::addColumn<QString>("groupProperty");
        QTest::addColumn<QString>("fact");
        QTest::addColumn<QString>("units");
        QTest::addColumn<QVariant>("min");      // invalid: the type's own limit
        QTest::addColumn<QVariant>("max");
        QTest::addColumn<int>("decimals");      // -1: not checked
        QTest::addColumn<bool>("reboot");

        // An invalid variant marks a limit that the resource doesn't give. A number such as 0
        // couldn't serve for this, because 0 is a real minimum in the battery row.
        const QVariant none;
        QTest::newRow("ascent speed")   << "appSettings" << "offlineEditingAscentSpeed" << "m/s" << QVariant(0.1) << none << 2 << false;
        QTest::newRow("battery")        << "appSettings" << "batteryPercentRemainingAnnounce" << "%" << QVariant(0u) << QVariant(100u) << -1 << false;
        QTest::newRow("font size")      << "appSettings" << "appFontPointSize" << "pt" << QVariant(6u) << QVariant(48u) << -1 << false;
        QTest::newRow("gst level")      << "appSettings" << "gstDebugLevel" << "" << none << none << -1 << true;
        QTest::newRow("apm streams")    << "appSettings" << "apmStartMavlinkStreams" << "" << none << none << -1 << true;
        QTest::newRow("opacity")        << "appSettings" << "backgroundOpacity" << "" << QVariant(0.2) << QVariant(1.0) << 2 << false;
        QTest::newRow("video udp")      << "videoSettings" << "udpPort" << "" << QVariant(1025u) << none << -1 << false;
        QTest::newRow("video size")     << "videoSettings" << "maxVideoSize" << "MB" << QVariant(100u) << none << -1 << false;
        QTest::newRow("rtsp transport") << "videoSettings" << "rtspTransportMode" << "" << none << none << -1 << true;
        QTest::newRow("go-to distance") << "flyViewSettings" << "maxGoToLocationDistance" << "m" << QVariant(1.0) << none << -1 << false;
        QTest::newRow("vtol")           << "planViewSettings" << "vtolTransitionDistance" << "m" << QVariant(100.0) << none << -1 << false;
        QTest::newRow("reroute")        << "planViewSettings" << "rerouteMaxDistance" << "m" << QVariant(100.0) << none << -1 << false;
        QTest::newRow("zoom")           << "offlineMapsSettings" << "minZoomLevelDownload" << "" << QVariant(1u) << QVariant(20u) << -1 << false;
        QTest::newRow("survey time")    << "rtkSettings" << "surveyInMinObservationDuration" << "secs" << QVariant(1u) << none << 0 << true;
        QTest::newRow("base latitude")  << "rtkSettings" << "fixedBasePositionLatitude" << "" << QVariant(-90.0) << QVariant(90.0) << 9 << true;
        QTest::newRow("base altitude")  << "rtkSettings" << "fixedBasePositionAltitude" << "m" << none << none << 2 << true;
        QTest::newRow("adsb enabled")   << "adsbVehicleManagerSettings" << "adsbServerConnectEnabled" << "" << none << none << -1 << true;
        // A setting with no units, limits or restart flag. The row makes sure that leaving these
        // out of the resource gives the plain values and nothing else.
        QTest::newRow("map type")       << "flightMapSettings" << "mapType" << "" << none << none << -1 << false;
    }

    // The units, limits, decimals and restart flag the resources give.
    void limitsUnitsAndFlags()
    {
        QFETCH(QString, groupProperty);
        QFETCH(QString, fact);
        QFETCH(QString, units);
        QFETCH(QVariant, min);
        QFETCH(QVariant, max);
        QFETCH(int, decimals);
        QFETCH(bool, reboot);

        SettingsManager manager(nullptr, nullptr);
        manager.setToolbox(nullptr);
        Fact* f = manager.property(groupProperty.toLatin1()).value<QObject*>()->property(fact.toLatin1()).value<Fact*>();
        QVERIFY(f);
        QCOMPARE(f->rawUnits(), units);
        if (min.isValid()) {
            // The limits are compared as doubles so that one pair of columns serves settings of
            // all number types. QCOMPARE allows for rounding in doubles, which suits limits such
            // as 0.1 and 0.2.
            QCOMPARE(f->metaData()->rawMin().toDouble(), min.toDouble());
        } else {
            // A row without a limit is a check too: if the resource gains a minimum, this fails
            // until the row names it. The same holds for the maximum below.
            QVERIFY(f->minIsDefaultForType());
        }
        if (max.isValid()) {
            QCOMPARE(f->metaData()->rawMax().toDouble(), max.toDouble());
        } else {
            QVERIFY(f->maxIsDefaultForType());
        }
        if (decimals >= 0) {
            QCOMPARE(f->decimalPlaces(), decimals);
        }
        QCOMPARE(f->vntRebootRequired(), reboot);
    }

    // Labels and values are two lists matched by position, and both orders are checked. A value
    // isn't always its position: for the palette, position 0 is "Indoor" with the value 1, and the
    // grid lines are turned round in the same way. The value is what gets stored, so code must not
    // take a list index for it.
    void choices_data()
    {
        QTest::addColumn<QString>("groupProperty");
        QTest::addColumn<QString>("fact");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QList<int>>("values");

        QTest::newRow("palette")      << "appSettings" << "indoorPalette" << QStringList { "Indoor", "Outdoor" } << QList<int> { 1, 0 };
        // The default firmware class, 12, is the second choice here, "PX4 Pro". Reordering the
        // labels without the values would give stored settings another meaning.
        QTest::newRow("firmware")     << "appSettings" << "offlineEditingFirmwareClass" << QStringList { "ArduPilot", "PX4 Pro", "Mavlink Generic" } << QList<int> { 3, 12, 0 };
        QTest::newRow("follow")       << "appSettings" << "followTarget" << QStringList { "Never", "Always", "When in Follow Me Flight Mode" } << QList<int> { 0, 1, 2 };
        QTest::newRow("forward port") << "appSettings" << "forwardPortType" << QStringList { "UDP", "TCP" } << QList<int> { 0, 1 };
        QTest::newRow("forward kind") << "appSettings" << "forwardProtocolType" << QStringList { "Mavlink", "Json" } << QList<int> { 0, 1 };
        QTest::newRow("ui type")      << "appSettings" << "mainUIType" << QStringList { "UI Type 0", "UI Type 1" } << QList<int> { 0, 1 };
        QTest::newRow("grid lines")   << "videoSettings" << "gridLines" << QStringList { "Hide", "Show" } << QList<int> { 1, 0 };
        QTest::newRow("video fit")    << "videoSettings" << "videoFit" << QStringList { "Fit Width", "Fit Height", "Stretch" } << QList<int> { 0, 1, 2 };
        QTest::newRow("recording")    << "videoSettings" << "recordingFormat" << QStringList { "mkv", "mov", "mp4" } << QList<int> { 0, 1, 2 };
        QTest::newRow("decoder")      << "videoSettings" << "decoder" << QStringList { "default", "decodebin", "decodebin3" } << QList<int> { 0, 1, 2 };
        QTest::newRow("chibios")      << "firmwareUpgradeSettings" << "apmChibiOS" << QStringList { "ChibiOS", "NuttX" } << QList<int> { 0, 1 };
        QTest::newRow("apm vehicle")  << "firmwareUpgradeSettings" << "apmVehicleType" << QStringList { "Multi-Rotor", "Helicopter", "Plane", "Rover", "Sub" } << QList<int> { 0, 1, 2, 3, 4 };
    }

    void choices()
    {
        QFETCH(QString, groupProperty);
        QFETCH(QString, fact);
        QFETCH(QStringList, labels);
        QFETCH(QList<int>, values);

        SettingsManager manager(nullptr, nullptr);
        manager.setToolbox(nullptr);
        Fact* f = manager.property(groupProperty.toLatin1()).value<QObject*>()->property(fact.toLatin1()).value<Fact*>();
        QVERIFY(f);
        QCOMPARE(f->enumStrings(), labels);
        QList<int> actual;
        // The choices are variants of the setting's own type, signed or unsigned. Turning them
        // into ints lets one column hold the expected values for each row.
        for (const QVariant& value : f->enumValues()) {
            actual.append(value.toInt());
        }
        QCOMPARE(actual, values);
    }

    void enumerationsFromResources()
    {
        SettingsManager manager(nullptr, nullptr);
        manager.setToolbox(nullptr);

        Fact* language = manager.appSettings()->language();
        QCOMPARE(language->enumStrings().count(), 21);
        // The Hebrew label shows that text outside ASCII survives the way from the resource to the
        // fact, and that the leading space is kept and not trimmed.
        QCOMPARE(language->enumStrings().at(9), QStringLiteral(" עברית (Hebrew)"));
        QCOMPARE(language->enumValues().at(20).toUInt(), 20u);

        Fact* vehicleClass = manager.appSettings()->offlineEditingVehicleClass();
        QCOMPARE(vehicleClass->enumStrings(), QStringList({ "Fixed Wing", "Multi-Rotor", "VTOL", "Rover", "Sub", "Mavlink Generic" }));
        // Position 2 is "VTOL", yet its value is 20. In the language list above, the last position
        // and its value are both 20, so that sample alone wouldn't tell a position from a value.
        QCOMPARE(vehicleClass->enumValues().at(2).toUInt(), 20u);

        // The stream-rate resource shares its choices through defines.
        Fact* rate = manager.apmMavlinkStreamRateSettings()->streamRatePosition();
        QCOMPARE(rate->enumStrings().count(), 14);
        QCOMPARE(rate->enumStrings().first(), QStringLiteral("Controlled By Vehicle"));
        // The value -1 stands first and has to stay signed. Read as unsigned, it would become a
        // huge rate.
        QCOMPARE(rate->enumValues().first().toInt(), -1);
        QCOMPARE(rate->enumStrings().last(), QStringLiteral("100 hz"));
        QCOMPARE(rate->enumValues().last().toInt(), 100);
    }

    // Changes are written at once; an equal value writes nothing, so a key
    // changed behind the fact's back keeps that change.
    void writeThroughAndNoOpWrites()
    {
        SettingsManager manager(nullptr, nullptr);
        manager.setToolbox(nullptr);
        Fact* port = manager.autoConnectSettings()->udpListenPort();

        QSignalSpy rawSpy(port, &Fact::rawValueChanged);
        port->setRawValue(14560);
        QCOMPARE(storedValue("LinkManager/udpListenPort").toUInt(), 14560u);
        QCOMPARE(rawSpy.count(), 1);

        // The file now says 1 while the fact still holds 14560. Writing 14560 again is compared
        // with the value in memory, not with the file, so there is no signal and the file still
        // says 1 afterwards.
        store("LinkManager/udpListenPort", 1);
        port->setRawValue(14560);
        QCOMPARE(rawSpy.count(), 1);
        QCOMPARE(storedValue("LinkManager/udpListenPort").toUInt(), 1u);

        // Out of the limits, bypassing validation: still written.
        Fact* zoom = manager.offlineMapsSettings()->maxZoomLevelDownload();
        zoom->setRawValue(40);
        QCOMPARE(storedValue("OfflineMaps/maxZoomLevelDownload").toUInt(), 40u);

        // QML writes cooked values; the raw value is what is stored.
        Fact* mapType = manager.flightMapSettings()->mapType();
        mapType->setCookedValue(QStringLiteral("Street"));
        QCOMPARE(storedValue("FlightMap/mapType").toString(), QStringLiteral("Street"));

        // The application group's keys stand at the top level.
        manager.appSettings()->audioMuted()->setRawValue(true);
        QCOMPARE(storedValue("audioMuted").toBool(), true);
        // The key is built from settingsGroup(), which is empty for this group, and not from
        // name(), which is "App".
        QVERIFY(!storedContains("App/audioMuted"));
    }

    // Two groups define "defaultFirmwareType": different keys, never mixed up.
    void sameNameInTwoGroupsStaysApart()
    {
        {
            // The inner block destroys the first manager before the second is built, so the values
            // read at the end can come from nowhere but the settings file. Inside the block the
            // facts are checked in memory: application 3 leaves firmware at its default 12, and
            // firmware 0 then leaves application at 3.
            SettingsManager manager(nullptr, nullptr);
            manager.setToolbox(nullptr);
            manager.appSettings()->defaultFirmwareType()->setRawValue(3);
            QCOMPARE(manager.firmwareUpgradeSettings()->defaultFirmwareType()->rawValue().toUInt(), 12u);
            manager.firmwareUpgradeSettings()->defaultFirmwareType()->setRawValue(0);
            QCOMPARE(manager.appSettings()->defaultFirmwareType()->rawValue().toUInt(), 3u);
        }
        QCOMPARE(storedValue("defaultFirmwareType").toUInt(), 3u);
        QCOMPARE(storedValue("FirmwareUpgrade/defaultFirmwareType").toUInt(), 0u);

        // A new manager stands for the next start of the program. It must load 3 and 0 from the
        // two keys, which shows that loading keeps the groups apart just as writing does.
        SettingsManager manager(nullptr, nullptr);
        manager.setToolbox(nullptr);
        QCOMPARE(manager.appSettings()->defaultFirmwareType()->rawValue().toUInt(), 3u);
        QCOMPARE(manager.firmwareUpgradeSettings()->defaultFirmwareType()->rawValue().toUInt(), 0u);
    }

    void handEditedValuesLoadAsTheyAre_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("groupProperty");
        QTest::addColumn<QString>("fact");
        QTest::addColumn<QVariant>("loaded");

        // The stored text "80" becomes the number 80, though the minimum for this port is 1025.
        // Limits aren't applied on loading, so code that uses a setting can't count on its value
        // being within them.
        QTest::newRow("below min")       << "Video/udpPort" << QVariant("80") << "videoSettings" << "udpPort" << QVariant(80u);
        // Text that isn't a number loads as 0, not as the setting's default.
        QTest::newRow("not a number")    << "Video/rtspTimeout" << QVariant("abc") << "videoSettings" << "rtspTimeout" << QVariant(0u);
        QTest::newRow("bool text")       << "FlyView/lockNoseUpCompass" << QVariant("true") << "flyViewSettings" << "lockNoseUpCompass" << QVariant(true);
        QTest::newRow("double text")     << "RTK/fixedBasePositionLatitude" << QVariant("47.123456789") << "rtkSettings" << "fixedBasePositionLatitude" << QVariant(47.123456789);
        // The setting is text, so the digits stay a string and aren't turned into a number.
        QTest::newRow("number as text")  << "ADSBVehicleManager/adsbServerPort" << QVariant("30005") << "adsbVehicleManagerSettings" << "adsbServerPort" << QVariant("30005");
        QTest::newRow("zoom above max")  << "OfflineMaps/minZoomLevelDownload" << QVariant(25) << "offlineMapsSettings" << "minZoomLevelDownload" << QVariant(25u);
    }

    void handEditedValuesLoadAsTheyAre()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QString, groupProperty);
        QFETCH(QString, fact);
        QFETCH(QVariant, loaded);

        // The value has to be in the file before the group is created, as a fact keeps its own
        // copy and doesn't follow later changes to the file.
        store(key, stored);
        SettingsManager manager(nullptr, nullptr);
        manager.setToolbox(nullptr);
        Fact* f = manager.property(groupProperty.toLatin1()).value<QObject*>()->property(fact.toLatin1()).value<Fact*>();
        // The fact holds the converted value while the file keeps the original text: after "abc"
        // has loaded as 0, the file must still say "abc".
        QCOMPARE(f->rawValue(), loaded);
        // Loading writes nothing back.
        QCOMPARE(storedValue(key).toString(), stored.toString());
    }

    // A setting the core plugin hides is rewritten to its default at every start.
    void hiddenSettingHeldAtDefault()
    {
        // The hook is static and runs while facts are being created, so it must be set before the
        // first manager is built, and it serves the second one too. An empty group name means the
        // application group; testing it as well as the name keeps a setting of the same name
        // elsewhere untouched. Returning false hides the setting, and the hook may also change its
        // default, which fixes the expected value here whatever the resource says.
        Fact::setSettingsMetaDataHook([](const QString& group, FactMetaData& metaData) {
            if (group.isEmpty() && metaData.name() == QLatin1String("usePairing")) {
                metaData.setRawDefaultValue(false);
                return false;
            }
            return true;
        });
        // The stored value is the opposite of the default, so a return to false can be seen both
        // in the fact and in the file.
        store("usePairing", true);
        {
            SettingsManager manager(nullptr, nullptr);
            manager.setToolbox(nullptr);
            auto* usePairing = qobject_cast<SettingsFact*>(manager.appSettings()->usePairing());
            QVERIFY(!usePairing->visible());
            QCOMPARE(usePairing->rawValue().toBool(), false);
            QCOMPARE(storedValue("usePairing").toBool(), false);

            // Hiding a setting doesn't lock it. A write while the program runs is accepted and
            // stored as usual, and the value goes back to its default when the next manager is
            // built.
            usePairing->setRawValue(true);
            QCOMPARE(storedValue("usePairing").toBool(), true);

            QVERIFY(qobject_cast<SettingsFact*>(manager.appSettings()->audioMuted())->visible());
        }
        // The file says true at this point, left by the write above. The second start must bring
        // the fact and the file back to false.
        SettingsManager manager(nullptr, nullptr);
        manager.setToolbox(nullptr);
        QCOMPARE(manager.appSettings()->usePairing()->rawValue().toBool(), false);
        QCOMPARE(storedValue("usePairing").toBool(), false);
    }

    void setVisibleAlwaysSignals()
    {
        SettingsManager manager(nullptr, nullptr);
        manager.setToolbox(nullptr);
        SettingsGroup* group = manager.planViewSettings();
        QSignalSpy spy(group, &SettingsGroup::visibleChanged);
        // Both calls must give a signal, the first one included, even where the group is visible
        // already. Facts behave differently: an equal value sends nothing.
        group->setVisible(true);
        group->setVisible(false);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(group->visible(), false);
    }

    void streamRatesReadAtConstructionAndAnnounced()
    {
        store("APMMavlinkStreamRate/streamRateExtra3", 50);
        // The group is built without a manager, so nothing but its own constructor can have
        // created the facts. They are counted before the first accessor is called; otherwise facts
        // made on first use couldn't be told from facts made at construction.
        APMMavlinkStreamRateSettings settings;
        QCOMPARE(settings.findChildren<SettingsFact*>().count(), 7);
        QCOMPARE(settings.streamRateExtra3()->rawValue().toInt(), 50);

        QSignalSpy spy(&settings, &APMMavlinkStreamRateSettings::streamRateChanged);
        // The first write changes the rate and is announced as stream 6 with rate -1. The second
        // is equal, so neither the fact nor the group says anything and the count stays at 1.
        settings.streamRatePosition()->setRawValue(-1);
        settings.streamRatePosition()->setRawValue(-1);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), 6);   // MAV_DATA_STREAM_POSITION
        QCOMPARE(spy.at(0).at(1).toInt(), -1);
        QCOMPARE(storedValue("APMMavlinkStreamRate/streamRatePosition").toInt(), -1);
    }

    // Runs in a child process: the process must end with status -1 after the log line.
    void missingNameIsFatal()
    {
        // The missing name ends the whole process, which would take the test run with it, so the
        // lookup happens in a child whose exit is watched from here.
        const ChildResult child = runChild(QStringLiteral("--child-missing-fact"));
        QVERIFY(child.finished);
        // NormalExit means the child ended through an exit call. An abort or a crash would be
        // reported as CrashExit, even with the right log line.
        QCOMPARE(child.exitStatus, QProcess::NormalExit);
        // On POSIX systems the parent sees only the low eight bits of the exit status, so -1
        // arrives as 255.
        QCOMPARE(child.exitCode, 255);
        // The two spaces and the quotes come from Qt's debug stream, which puts a space between
        // items and quotes around a QString. The first text ends in a space of its own, so the
        // expected line must keep both.
        QVERIFY2(child.stdErr.contains("Fact name  \"noSuchSetting\" not found in \":/json/FlightMap.SettingsGroup.json\""),
                 child.stdErr.constData());
    }
};

// childMain is handed over next to the test class because missingNameIsFatal needs a process that
// runs it in place of the tests.
VNT_SETTINGS_TEST_MAIN(QGuiApplication, SettingsGroupTest, childMain)

#include "SettingsGroupTest.moc"
