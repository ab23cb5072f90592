// The application settings: the save folder tree and the crash-dump folder,
// migration of older keys, first-run prompt bookkeeping, the colour scheme
// follow-up, and the map-service tokens kept out of the settings file.

#include "SettingsTestSupport.h"

#include "AppSettings.h"
#include "QBreakpadHandler.h"
#include "SettingsManager.h"
#include "VntPalette.h"

#include <QTemporaryDir>

using namespace SettingsTestSupport;

namespace {

// Checked after a fresh start and after a change of path. SrtmHgt is covered through this list
// alone, while the other folders are also checked through a getter of their own.
const QStringList kSubfolders = { "Parameters", "Telemetry", "Missions", "Logs", "Video", "Photo", "CrashLogs", "SrtmHgt", "Setting" };

// Works out the expected default independently of the settings code. init() deletes this folder
// with everything in it, so the tests need a Documents location that holds nothing worth keeping.
QString defaultSavePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(QGuiApplication::applicationDisplayName());
}

// Kept outside the class because a Qt message handler is a plain function pointer and cannot carry
// any state.
QStringList capturedMessages;
void captureMessages(QtMsgType, const QMessageLogContext&, const QString& message)
{
    capturedMessages.append(message);
}

int noChild(const QString&) { return 2; }

} // namespace

// Tests that begin with older settings write them with store() before they build a SettingsManager
// and call setToolbox(), because values are loaded and migrated while the manager starts. The
// manager is a local of the test, so a later start is imitated simply by building another one.
// Results are checked twice where it matters, once through the facts and once in what was stored.
class AppSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        resetSettings();
        // Without this, a tree left by an earlier test would hide a start that creates no folders.
        QDir(defaultSavePath()).removeRecursively();
    }
    // Qt Test runs this after a failed test as well, so leftover settings do not reach the next
    // one.
    void cleanup() { resetSettings(); }

    void freshStartCreatesSaveFolderTree()
    {
        QVERIFY(!QDir(defaultSavePath()).exists());
        SettingsManager manager(nullptr, nullptr);
        manager.setToolbox(nullptr);
        AppSettings* app = manager.appSettings();

        QCOMPARE(app->savePath()->rawValue().toString(), defaultSavePath());
        // The default is also written to the settings, not merely shown by the fact.
        QCOMPARE(storedValue("savePath").toString(), defaultSavePath());
        const QDir saveDir(defaultSavePath());
        for (const QString& sub : kSubfolders) {
            QVERIFY2(saveDir.exists(sub), qPrintable(sub));
        }
        QCOMPARE(app->missionSavePath(),   saveDir.filePath("Missions"));
        QCOMPARE(app->parameterSavePath(), saveDir.filePath("Parameters"));
        QCOMPARE(app->telemetrySavePath(), saveDir.filePath("Telemetry"));
        QCOMPARE(app->logSavePath(),       saveDir.filePath("Logs"));
        QCOMPARE(app->videoSavePath(),     saveDir.filePath("Video"));
        QCOMPARE(app->photoSavePath(),     saveDir.filePath("Photo"));
        QCOMPARE(app->crashSavePath(),     saveDir.filePath("CrashLogs"));
        QCOMPARE(app->settingSavePath(),   saveDir.filePath("Setting"));
        // The crash handler is a single shared instance, so it has to be told about the folder. It
        // does not follow the fact by itself.
        QCOMPARE(QBreakpadHandler::instance()->dumpPath(), saveDir.filePath("CrashLogs"));
        QCOMPARE(app->property("telemetryFileExtension").toString(), QStringLiteral("tlog"));
        QCOMPARE(app->property("logFileExtension").toString(), QStringLiteral("ulg"));
    }

    void changingSavePathMovesEverything()
    {
        QTemporaryDir temp;
        SettingsManager manager(nullptr, nullptr);
        manager.setToolbox(nullptr);
        AppSettings* app = manager.appSettings();
        QSignalSpy spy(app, &AppSettings::savePathsChanged);
        // What a QML binding reads when the signal arrives.
        QStringList missionPathsSeen;
        connect(app, &AppSettings::savePathsChanged, this, [&] { missionPathsSeen.append(app->missionSavePath()); });

        // The parent folder "deeper" does not exist yet, so the whole chain of folders has to be
        // created.
        const QString newPath = QDir(temp.path()).filePath("deeper/Station");
        app->savePath()->setRawValue(newPath);
        QCOMPARE(spy.count(), 1);
        // The slot read the path while the signal was being emitted. An old path here would mean
        // that the signal came before the new folders were in place.
        QCOMPARE(missionPathsSeen, QStringList { QDir(newPath).filePath("Missions") });
        for (const QString& sub : kSubfolders) {
            QVERIFY2(QDir(newPath).exists(sub), qPrintable(sub));
        }
        QCOMPARE(app->crashSavePath(), QDir(newPath).filePath("CrashLogs"));
        QCOMPARE(QBreakpadHandler::instance()->dumpPath(), QDir(newPath).filePath("CrashLogs"));
        QCOMPARE(storedValue("savePath").toString(), newPath);

        // A folder that cannot exist (below a plain file): no folders, the
        // crash dumps stay where they were.
        QFile blocker(QDir(temp.path()).filePath("plainFile"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        app->savePath()->setRawValue(QDir(temp.path()).filePath("plainFile/Station"));
        // The signal is sent for an unusable folder too, so that listeners learn that the paths
        // are now empty.
        QCOMPARE(spy.count(), 2);
        QVERIFY(app->crashSavePath().isEmpty());
        QVERIFY(app->missionSavePath().isEmpty());
        QCOMPARE(QBreakpadHandler::instance()->dumpPath(), QDir(newPath).filePath("CrashLogs"));
    }

    // With a default of its own, an empty stored save path stays empty, and
    // nothing is created in the working directory.
    void emptySavePathWithDefaultStaysEmpty()
    {
        QTemporaryDir work;
        const QString oldCurrent = QDir::currentPath();
        // An empty path resolves to the working directory, so folders created by mistake would
        // land here. An empty temporary folder makes them visible.
        QDir::setCurrent(work.path());
        // Gives savePath a default of its own, so the test can tell an empty stored value from a
        // missing one: the default must not replace what was stored.
        Fact::setSettingsMetaDataHook([](const QString&, FactMetaData& metaData) {
            if (metaData.name() == QLatin1String("savePath")) {
                metaData.setRawDefaultValue(QStringLiteral("/nonexistent/plugin/default"));
            }
            return true;
        });
        store("savePath", QString());
        {
            SettingsManager manager(nullptr, nullptr);
            manager.setToolbox(nullptr);
            QCOMPARE(manager.appSettings()->savePath()->rawValue().toString(), QString());
            QVERIFY(manager.appSettings()->crashSavePath().isEmpty());
        }
        // Restored before the final check, because a failing QVERIFY leaves the function at once.
        QDir::setCurrent(oldCurrent);
        QVERIFY(QDir(work.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    }

    // Each row pairs the old type numbers with the classes they must become. Firmware 3 and 12
    // keep their number, while 5 and 0 end as 0. Vehicle types are grouped: 13 and 4 both become
    // 2, 11 becomes 10 and 21 becomes 20. Types 1, 7 and 12 stay as they are, and the unlisted
    // type 6 becomes 0.
    void migratesOldKeys_data()
    {
        QTest::addColumn<QVariant>("firmwareType");
        QTest::addColumn<QVariant>("vehicleType");
        QTest::addColumn<uint>("firmwareClass");
        QTest::addColumn<uint>("vehicleClass");

        QTest::newRow("ardupilot quad")   << QVariant(3)  << QVariant(13) << 3u  << 2u;
        QTest::newRow("px4 plane")        << QVariant(12) << QVariant(1)  << 12u << 1u;
        QTest::newRow("other rover")      << QVariant(5)  << QVariant(11) << 0u  << 10u;
        QTest::newRow("generic vtol")     << QVariant(0)  << QVariant(21) << 0u  << 20u;
        QTest::newRow("sub")              << QVariant(3)  << QVariant(12) << 3u  << 12u;
        QTest::newRow("airship")          << QVariant(12) << QVariant(7)  << 12u << 7u;
        QTest::newRow("unlisted type")    << QVariant(12) << QVariant(6)  << 12u << 0u;
        QTest::newRow("helicopter")       << QVariant(12) << QVariant(4)  << 12u << 2u;
    }

    void migratesOldKeys()
    {
        QFETCH(QVariant, firmwareType);
        QFETCH(QVariant, vehicleType);
        QFETCH(uint, firmwareClass);
        QFETCH(uint, vehicleClass);

        store("offlineEditingFirmwareType", firmwareType);
        store("offlineEditingVehicleType", vehicleType);
        store("offlineEditingVehicleClass", 1);         // overwritten by the old key
        store("virtualJoystickCentralized", false);

        SettingsManager manager(nullptr, nullptr);
        manager.setToolbox(nullptr);

        // The old keys must be gone after the move. If they stayed, the next start would migrate
        // again and overwrite a class the user has chosen since.
        QVERIFY(!storedContains("offlineEditingFirmwareType"));
        QVERIFY(!storedContains("offlineEditingVehicleType"));
        QVERIFY(!storedContains("virtualJoystickCentralized"));
        QCOMPARE(storedValue("offlineEditingFirmwareClass").toUInt(), firmwareClass);
        QCOMPARE(storedValue("offlineEditingVehicleClass").toUInt(), vehicleClass);
        QCOMPARE(manager.appSettings()->offlineEditingFirmwareClass()->rawValue().toUInt(), firmwareClass);
        QCOMPARE(manager.appSettings()->offlineEditingVehicleClass()->rawValue().toUInt(), vehicleClass);
        // The old joystick key is carried over to the fact with the new name.
        QCOMPARE(manager.appSettings()->virtualJoystickAutoCenterThrottle()->rawValue().toBool(), false);
    }

    void firstRunPromptIds()
    {
        // Empty parts are dropped, but a part that is not a number is kept as 0, as the next line
        // shows for "x".
        QCOMPARE(AppSettings::firstRunPromptIdsVariantToList(QVariant("2,,5")), QList<int>({ 2, 5 }));
        QCOMPARE(AppSettings::firstRunPromptIdsVariantToList(QVariant("x,3")), QList<int>({ 0, 3 }));
        QCOMPARE(AppSettings::firstRunPromptIdsVariantToList(QVariant(QString())), QList<int>());

        store("firstRunPromptIdsShown", "2,,5");
        SettingsManager manager(nullptr, nullptr);
        manager.setToolbox(nullptr);
        AppSettings* app = manager.appSettings();
        QSignalSpy spy(app->firstRunPromptIdsShown(), &Fact::rawValueChanged);

        app->firstRunPromptIdsMarkIdAsShown(5);
        // Id 5 is already in the list, so nothing is written and the stored text even keeps its
        // empty part.
        QCOMPARE(spy.count(), 0);
        QCOMPARE(storedValue("firstRunPromptIdsShown").toString(), QStringLiteral("2,,5"));

        app->firstRunPromptIdsMarkIdAsShown(7);
        // Adding an id writes the parsed list back, so "2,,5" plus 7 becomes "2,5,7" and the empty
        // part disappears.
        QCOMPARE(storedValue("firstRunPromptIdsShown").toString(), QStringLiteral("2,5,7"));
    }

    void colourSchemeSwitchesEveryPalette()
    {
        store("indoorPalette", 1);
        SettingsManager manager(nullptr, nullptr);
        manager.setToolbox(nullptr);
        // The stored value 1 takes effect while the manager starts, before any palette object
        // exists.
        QCOMPARE(VntPalette::globalTheme(), VntPalette::Dark);

        VntPalette first;
        VntPalette second;
        QSignalSpy firstSpy(&first, &VntPalette::paletteChanged);
        QSignalSpy secondSpy(&second, &VntPalette::paletteChanged);

        Fact* indoor = manager.appSettings()->indoorPalette();
        // Writing the value the fact already has must not repaint anything.
        indoor->setRawValue(1);
        QCOMPARE(firstSpy.count(), 0);

        indoor->setRawValue(0);
        QCOMPARE(VntPalette::globalTheme(), VntPalette::Light);
        // The theme is shared by all palettes, and each living palette announces the change
        // exactly once.
        QCOMPARE(firstSpy.count(), 1);
        QCOMPARE(secondSpy.count(), 1);
        QCOMPARE(storedValue("indoorPalette").toUInt(), 0u);
    }

    // Tokens found in clear in an older settings file move to the credential
    // store, are removed from the file and never reach the log.
    void tokensMoveToCredentialStore()
    {
        const QString token = QStringLiteral("pk.secret-token-4711");
        store("mapboxToken", token);
        store("mapboxAccount", "account-name");

        capturedMessages.clear();
        // Installed before the manager is built, because the move of the token and anything logged
        // about it happen during its start.
        const QtMessageHandler previous = qInstallMessageHandler(captureMessages);
        {
            SettingsManager manager(nullptr, nullptr);
            manager.setToolbox(nullptr);
            QCOMPARE(manager.appSettings()->mapboxToken()->rawValue().toString(), token);
            QCOMPARE(manager.appSettings()->mapboxAccount()->rawValue().toString(), QStringLiteral("account-name"));
        }
        qInstallMessageHandler(previous);
        // The manager has been destroyed by now, so messages from its shutdown are searched as
        // well.
        for (const QString& message : qAsConst(capturedMessages)) {
            QVERIFY2(!message.contains(token), qPrintable(message));
        }

        QVERIFY(!storedContains("mapboxToken"));
        QVERIFY(storedContains("mapboxAccount"));     // not a secret
        VntCredentialStore credentials;
        QCOMPARE(credentials.value(SettingsFact::secretKey(QString(), "mapboxToken")), token);
        // Owner, group and other bits (Qt adds the "user" bits for the owner).
        QCOMPARE(QFileInfo(credentials.filePath()).permissions() & QFileDevice::Permissions(0x7077),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(QFileInfo(credentials.filePath()).absolutePath(), QFileInfo(QSettings().fileName()).absolutePath());

        // Later starts read the store; changes go there, never to the file.
        SettingsManager manager(nullptr, nullptr);
        manager.setToolbox(nullptr);
        Fact* mapboxToken = manager.appSettings()->mapboxToken();
        QCOMPARE(mapboxToken->rawValue().toString(), token);
        mapboxToken->setRawValue(QStringLiteral("pk.new"));
        // This token was never in the settings file, so here the store is filled by a change and
        // not by migration.
        manager.appSettings()->esriToken()->setRawValue(QStringLiteral("esri-1"));
        QVERIFY(!storedContains("mapboxToken"));
        QVERIFY(!storedContains("esriToken"));
        QCOMPARE(credentials.value(SettingsFact::secretKey(QString(), "mapboxToken")), QStringLiteral("pk.new"));
        QCOMPARE(credentials.value(SettingsFact::secretKey(QString(), "esriToken")), QStringLiteral("esri-1"));
        // Searching the raw file also finds a secret saved under some other key, which the
        // storedContains() checks above would miss.
        QFile settingsFile(QSettings().fileName());
        QVERIFY(settingsFile.open(QIODevice::ReadOnly));
        const QByteArray settingsText = settingsFile.readAll();
        QVERIFY(!settingsText.contains("pk.new"));
        QVERIFY(!settingsText.contains("esri-1"));

        // Clearing a token removes it from the store.
        mapboxToken->setRawValue(QString());
        QVERIFY(!credentials.contains(SettingsFact::secretKey(QString(), "mapboxToken")));
    }

    // Every secret an older settings file holds in clear leaves the file when
    // the settings load, even one that nothing reads during the run.
    void secretsMoveAtStart_data()
    {
        QTest::addColumn<QString>("settingsKey");
        QTest::addColumn<QString>("storeKey");

        QTest::newRow("mapbox token") << "mapboxToken" << SettingsFact::secretKey(QString(), "mapboxToken");
        QTest::newRow("esri token")   << "esriToken" << SettingsFact::secretKey(QString(), "esriToken");
        QTest::newRow("video push address") << "cloudVideoPushUrl" << SettingsFact::secretKey(QString(), "cloudVideoPushUrl");
        QTest::newRow("ntrip password of a link")
            << "LinkConfigurations/Link0/ntripPassword" << "LinkConfigurations/Link0/ntripPassword";
        // Beyond the saved count, so the link manager would never load it.
        QTest::newRow("ntrip password of a broken link")
            << "LinkConfigurations/Link7/ntripPassword" << "LinkConfigurations/Link7/ntripPassword";
    }

    void secretsMoveAtStart()
    {
        QFETCH(QString, settingsKey);
        QFETCH(QString, storeKey);

        const QString secret = QStringLiteral("plain-secret-0815");
        // With a count of 1 only Link0 is within the saved range, which puts the Link7 row outside
        // it.
        store("LinkConfigurations/count", 1);
        store("LinkConfigurations/Link0/type", 2);
        store("LinkConfigurations/Link0/name", "Caster");
        store(settingsKey, secret);

        SettingsManager manager(nullptr, nullptr);
        manager.setToolbox(nullptr);

        QVERIFY(!storedContains(settingsKey));
        // Only the secret may leave the file. The other entries of the same link group must
        // survive the move.
        QVERIFY(storedContains("LinkConfigurations/Link0/name"));
        QFile settingsFile(QSettings().fileName());
        QVERIFY(settingsFile.open(QIODevice::ReadOnly));
        QVERIFY(!settingsFile.readAll().contains(secret.toUtf8()));
        QCOMPARE(VntCredentialStore().value(storeKey), secret);
    }

    // A store that cannot be written keeps the secret in the file rather than losing it.
    void secretStaysWhenStoreIsNotWritable()
    {
        store("mapboxToken", "kept-token");
        QSettings settings;
        // Linux accepts no new folders below /proc, not even from root, so the store's folder
        // cannot be created whatever rights the test runs with.
        VntCredentialStore blocked(QStringLiteral("/proc/no-such-folder/test.credentials"));
        // Each call covers one warning and fails the test if it does not come, so exactly three
        // are expected. All use the same pattern, so their order does not matter.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not be created|not writable|not saved"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not be created|not writable|not saved"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not be created|not writable|not saved"));
        // The false result reports that nothing was moved. An entry may be removed from the
        // settings only after the store has saved it, otherwise the secret would be lost.
        QVERIFY(!blocked.moveFromSettings(settings, "mapboxToken", "settings/mapboxToken"));
        QCOMPARE(storedValue("mapboxToken").toString(), QStringLiteral("kept-token"));
    }
};

// A QGuiApplication is needed here, since defaultSavePath() reads the application's display name
// from it.
VNT_SETTINGS_TEST_MAIN(QGuiApplication, AppSettingsTest, noChild)

#include "AppSettingsTest.moc"
